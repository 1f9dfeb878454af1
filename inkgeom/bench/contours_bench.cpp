// Packed-image contour finder (fast and small-memory entry points) against
// cv::findContours on byte images, and the packed polygon filler against
// cv::drawContours on bytes, on pages of 1404 x 1872 and 1920 x 2560 pixels:
// a page of 3000 short synthetic strokes and the same page with salt noise. The baselines
// run in the same program; compare time per call.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <map>
#include <vector>

#include "../tests/support/packed_bits.h"
#include "draw_line/drawContoursByBit.h"
#include "draw_line/findContoursByBit.h"
#include "draw_line/findContoursByBit_smallMem.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;

struct Page {
  cv::Mat bytes;   // pixel width as named
  cv::Mat packed;  // pixel width rounded up to a multiple of 8
};

// args: 0 = 1404 x 1872, 1 = 1920 x 2560; scene 0 = strokes, 1 = noise.
const Page& page(int sizeCode, int scene) {
  static std::map<int, Page> pages;
  const int key = sizeCode * 2 + scene;
  auto it = pages.find(key);
  if (it != pages.end()) return it->second;
  const int w = sizeCode ? 1920 : 1404, h = sizeCode ? 2560 : 1872;
  // A few thousand short strokes; the noisy page adds 0.5 % salt noise.
  cv::Mat bytes = packedtest::strokePage(w, h, 3000, 7 + sizeCode, 8);
  if (scene == 1) bytes |= packedtest::noise(w, h, 1, 9 + key) & packedtest::noise(w, h, 50, 11 + key);
  cv::Mat padded(h, (w + 7) / 8 * 8, CV_8UC1, cv::Scalar(0));
  bytes.copyTo(padded.colRange(0, w));
  Page p{bytes, packedtest::pack(padded)};
  return pages.emplace(key, p).first->second;
}

void label(benchmark::State& state, const Page& p) {
  Contours c;
  cv::findContours(p.bytes, c, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  state.counters["contours"] = static_cast<double>(c.size());
}

void BM_FindContoursOpenCvBytes(benchmark::State& state) {
  const Page& p = page(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Contours c;
  std::vector<cv::Vec4i> h;
  for (auto _ : state) {
    cv::findContours(p.bytes, c, h, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    benchmark::DoNotOptimize(c.data());
  }
  label(state, p);
}

void BM_FindContoursByBit(benchmark::State& state) {
  const Page& p = page(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::FIND_C_COMMEN_PARA para;
  Contours c;
  std::vector<cv::Vec4i> h;
  for (auto _ : state) {
    cv::findContoursByBit(p.packed, para, c, h, 3, 2, cv::Point());
    benchmark::DoNotOptimize(c.data());
  }
  label(state, p);
}

void BM_FindContoursByBitSmallMem(benchmark::State& state) {
  const Page& p = page(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::FIND_C_COMMEN_PARA para;
  Contours c;
  std::vector<cv::Vec4i> h;
  for (auto _ : state) {
    cv::findContoursByBit_samllMem(p.packed, para, c, h, 3, 2, cv::Point());
    benchmark::DoNotOptimize(c.data());
  }
  label(state, p);
}

// Outlines of the stroke page, filled into an empty page.
const Contours& strokeOutlines(int sizeCode) {
  static std::map<int, Contours> outlines;
  auto it = outlines.find(sizeCode);
  if (it != outlines.end()) return it->second;
  Contours c;
  cv::findContours(page(sizeCode, 0).bytes, c, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  return outlines.emplace(sizeCode, c).first->second;
}

void BM_FillOpenCvBytes(benchmark::State& state) {
  const Page& p = page(static_cast<int>(state.range(0)), 0);
  const Contours& c = strokeOutlines(static_cast<int>(state.range(0)));
  cv::Mat target(p.bytes.size(), CV_8UC1);
  for (auto _ : state) {
    target.setTo(0);
    cv::drawContours(target, c, -1, 255, cv::FILLED, cv::LINE_8);
    benchmark::DoNotOptimize(target.data);
  }
  state.counters["contours"] = static_cast<double>(c.size());
}

void BM_FillByBit(benchmark::State& state) {
  const Page& p = page(static_cast<int>(state.range(0)), 0);
  const Contours& c = strokeOutlines(static_cast<int>(state.range(0)));
  cv::Mat target(p.packed.size(), CV_8UC1);
  for (auto _ : state) {
    target.setTo(0);
    cv::drawContoursByBit(target, c, -1, cv::Scalar::all(255), -1, 8, cv::noArray(), INT_MAX, cv::Point());
    benchmark::DoNotOptimize(target.data);
  }
  state.counters["contours"] = static_cast<double>(c.size());
}

void findArgs(benchmark::internal::Benchmark* b) {
  for (int size : {0, 1})
    for (int scene : {0, 1}) b->Args({size, scene});
  b->ArgNames({"size", "scene"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FindContoursOpenCvBytes)->Apply(findArgs);
BENCHMARK(BM_FindContoursByBit)->Apply(findArgs);
BENCHMARK(BM_FindContoursByBitSmallMem)->Apply(findArgs);
BENCHMARK(BM_FillOpenCvBytes)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillByBit)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond);

}  // namespace
