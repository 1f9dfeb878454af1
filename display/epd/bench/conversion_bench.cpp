// RGBA to 16 gray levels on a 1404 x 1872 rectangle: the vector kernels
// against OpenCV (cvtColor to gray plus a 16-level lookup) and a scalar loop.
#include "neon_kernels.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1404, kH = 1872;

struct Frame {
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> gray;
  uint8_t mask[16] = {};
  uint8_t tbl[16];
  Frame() : rgba(static_cast<size_t>(kW) * kH * 4), gray(static_cast<size_t>(kW) * kH) {
    std::mt19937 rng(1);
    for (auto& b : rgba) b = static_cast<uint8_t>(rng());
    for (int k = 0; k < kW % 16; ++k) mask[k] = 0xFF;
    for (int i = 0; i < 16; ++i) tbl[i] = static_cast<uint8_t>(15 - i);
  }
};

Frame& frame() {
  static Frame f;
  return f;
}

void setPixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void BM_Kernel_Gray16(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    neon_rgba8888_to_gray8bit16(f.gray.data(), f.rgba.data(), kH, kW, kW, kW, f.mask);
    benchmark::DoNotOptimize(f.gray.data());
  }
  setPixels(state);
}

void BM_Kernel_Gray16Table(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    neon_rgba_to_gray8bit16_tbl(f.gray.data(), f.rgba.data(), kH, kW, kW, kW, f.mask, f.tbl);
    benchmark::DoNotOptimize(f.gray.data());
  }
  setPixels(state);
}

// state.range(0): OpenCV's thread count (0 = its default).
void BM_OpenCV_CvtColorLut(benchmark::State& state) {
  Frame& f = frame();
  const int threads = cv::getNumThreads();
  if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
  cv::Mat src(kH, kW, CV_8UC4, f.rgba.data()), gray(kH, kW, CV_8UC1), out(kH, kW, CV_8UC1);
  cv::Mat lut(1, 256, CV_8UC1);
  for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = static_cast<uint8_t>(i >> 4);
  for (auto _ : state) {
    cv::cvtColor(src, gray, cv::COLOR_RGBA2GRAY);
    cv::LUT(gray, lut, out);
    benchmark::DoNotOptimize(out.data);
  }
  cv::setNumThreads(threads);
  setPixels(state);
}

void BM_Scalar_Gray16(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    const uint8_t* s = f.rgba.data();
    uint8_t* d = f.gray.data();
    for (int i = 0; i < kW * kH; ++i, s += 4)
      d[i] = static_cast<uint8_t>((static_cast<uint16_t>(77 * s[0] + 150 * s[1] + 29 * s[2]) >> 8) >> 4);
    benchmark::DoNotOptimize(f.gray.data());
    benchmark::ClobberMemory();
  }
  setPixels(state);
}

void BM_Scalar_Gray16Table(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    const uint8_t* s = f.rgba.data();
    uint8_t* d = f.gray.data();
    for (int i = 0; i < kW * kH; ++i, s += 4)
      d[i] = f.tbl[(static_cast<uint16_t>(77 * s[0] + 150 * s[1] + 29 * s[2]) >> 8) >> 4];
    benchmark::DoNotOptimize(f.gray.data());
    benchmark::ClobberMemory();
  }
  setPixels(state);
}

BENCHMARK(BM_Kernel_Gray16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kernel_Gray16Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_CvtColorLut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scalar_Gray16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scalar_Gray16Table)->Unit(benchmark::kMillisecond);

}  // namespace
