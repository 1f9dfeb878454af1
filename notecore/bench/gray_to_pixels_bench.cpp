// Gray layer to RGBA bitmap pixels at the page size (1x, 1404 x 1872) and at
// twice it (2x, 2808 x 3744), against a plain memcpy of the same output size
// (the memory-bandwidth limit), measured in the same run. The table forms
// into OpenCV images are measured beside them. Information lines are
// silenced so that only the conversion is timed.
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "qv_basic/qv_image.h"

namespace {

const int kSilenced = [] {
  FLAGS_minloglevel = google::GLOG_WARNING;
  return 0;
}();

// A layer with paper, black ink of every coverage and the gray inks.
cv::Mat layer(int scale) {
  cv::Mat gray(1872 * scale, 1404 * scale, CV_8UC1, cv::Scalar(255));
  std::mt19937 rng(7);
  for (int s = 0; s < 4000 * scale * scale; ++s) {
    const int x = static_cast<int>(rng() % (gray.cols - 40)), y = static_cast<int>(rng() % (gray.rows - 40));
    const uint8_t ink = static_cast<uint8_t>(rng() % 256);
    gray(cv::Rect(x, y, 1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 6))).setTo(ink);
  }
  return gray;
}

const cv::Mat& page(int scale) {
  static const cv::Mat one = layer(1);
  static const cv::Mat two = layer(2);
  return scale == 1 ? one : two;
}

void outputBytes(benchmark::State& state, const cv::Mat& gray) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gray.total() * 4);
}

void BM_gray_to_pixels(benchmark::State& state) {
  const cv::Mat& gray = page(static_cast<int>(state.range(0)));
  std::vector<uint32_t> pixels(gray.total());
  for (auto _ : state) {
    gray_to_pixels(gray, pixels.data(), QV_CONVERT_NOTE);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  outputBytes(state, gray);
}

void BM_memcpy_output_size(benchmark::State& state) {
  const cv::Mat& gray = page(static_cast<int>(state.range(0)));
  std::vector<uint32_t> source(gray.total(), 0x01020304u), pixels(gray.total());
  for (auto _ : state) {
    std::memcpy(pixels.data(), source.data(), pixels.size() * 4);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  outputBytes(state, gray);
}

void BM_gray_to_bgra_note(benchmark::State& state) {
  const cv::Mat& gray = page(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(gray_to_bgra_note(gray).data);
  outputBytes(state, gray);
}

void BM_gray_to_bgra_note_neon(benchmark::State& state) {
  const cv::Mat& gray = page(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(gray_to_bgra_note_neon(gray).data);
  outputBytes(state, gray);
}

BENCHMARK(BM_memcpy_output_size)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gray_to_pixels)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gray_to_bgra_note)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gray_to_bgra_note_neon)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

