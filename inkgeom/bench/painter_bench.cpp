// Real-time painter: drawPoint per sample for pen types 0, 5 and 11 on a
// 1404 x 1872 page (a live pen at 240 samples per second leaves 4 ms per
// sample; the aim is below 0.05 ms), and the packed mapping of a dirty
// rectangle, the block walk against the per-pixel form, with a memcpy of the
// destination rectangle as the baseline of the same run.
// Report: time per sample ("sample" counter) and per mapping.
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <cstring>
#include <random>
#include <vector>

#include "draw_line/renderimage.h"
#include "draw_line/wpainter.h"
#include "painter_strokes.h"

namespace {

using painter_bench::kHeight;
using painter_bench::kWidth;
using painter_bench::strokes;

void BM_DrawPoint(benchmark::State& state) {
  FLAGS_minloglevel = google::GLOG_ERROR;
  const int pen = static_cast<int>(state.range(0));
  cv::Mat page(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  wd::wPainter painter;
  painter.setImage2paint(page);
  painter.m_penType = pen;
  painter.m_thickness = 400;
  painter.m_penColor = pen == 0 ? 0 : 100;
  const auto all = strokes();
  long samples = 0, t = 0;
  for (auto _ : state) {
    for (const auto& s : all) {
      for (size_t i = 0; i < s.size(); ++i) {
        painter.drawPoint(page, s[i], 2000, 0, 0, true, i + 1 == s.size(), false, ++t, false);
      }
      state.PauseTiming();
      painter.dirtyRectMap2dst("bench", page, painter.m_strokeDirtyRect, false, false);
      wd::setImageRectColor(painter.imageForGetSingleTrailC, painter.m_strokeDirtyRect, cv::Scalar(0));
      painter.clearNotImagePara();
      state.ResumeTiming();
      samples += static_cast<long>(s.size());
    }
  }
  state.counters["sample"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawPoint)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

// A dirty rectangle of 48 bytes (96 destination pixels) by 64 destination rows.
struct MappingFixture {
  cv::Mat bits, dst, pattern;
  cv::Mat srcView, dstView, patView;
  packedmap::Job job;
  MappingFixture() {
    bits = cv::Mat(4 * kHeight + 256, kWidth / 2 + 64, CV_8UC1);
    cv::randu(bits, 0, 256);
    dst = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
    pattern = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
    srcView = bits(cv::Rect(32 + 200, 128 + 4 * 500, 48, 4 * 64));
    dstView = dst(cv::Rect(400, 500, 96, 64));
    patView = pattern(cv::Rect(400, 500, 96, 64));
    job.src = &srcView;
    job.pattern = &patView;
    job.targetCount = 1;
    job.targets[0].dst = &dstView;
    job.targets[0].block = packedmap::makeRule(packedmap::OP_SET, 9, 0);
    job.targets[0].tail = packedmap::makeRule(packedmap::OP_SET, 10, 0);
  }
};

void BM_MapBlocks(benchmark::State& state) {
  MappingFixture f;
  for (auto _ : state) {
    packedmap::mapBlocks(f.job);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MapBlocks)->Unit(benchmark::kMicrosecond);

void BM_MapPerPixel(benchmark::State& state) {
  MappingFixture f;
  for (auto _ : state) {
    packedmap::mapPerPixel(f.job);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MapPerPixel)->Unit(benchmark::kMicrosecond);

void BM_MemcpyDirtyRect(benchmark::State& state) {
  MappingFixture f;
  cv::Mat copy(64, 96, CV_8UC1);
  for (auto _ : state) {
    for (int y = 0; y < 64; ++y) std::memcpy(copy.ptr(y), f.dstView.ptr(y), 96);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyDirtyRect)->Unit(benchmark::kMicrosecond);

}  // namespace
