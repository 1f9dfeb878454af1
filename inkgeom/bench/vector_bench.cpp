// Vector export and anti-aliasing on a 1404 x 1872 page of synthetic
// handwriting (3000 short strokes, 1 to 4 pixels wide).
//
// bitmapVectorization against potrace on the same bitmap, side by side per
// format: time per call and output size (counter "bytes"). potrace runs as
// its own process on a PBM file written once, so its figure includes process
// start and reading the file (about a millisecond); BM_potraceStartup shows that cost.
//
// Anti-aliasing of the page as RGBA with 1 thread and with every hardware
// thread; BM_pageCopy (a copy of the page) is the baseline in the same run.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../tests/support/packed_bits.h"
#include "antialising/antialising.h"
#include "trace/tracing.h"

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

// Black ink on white.
const cv::Mat& page() {
  static const cv::Mat p = 255 - packedtest::strokePage(W, H, 3000, 7, 8);
  return p;
}

const cv::Mat& rgbaPage() {
  static cv::Mat p = [] {
    cv::Mat m;
    cv::cvtColor(page(), m, cv::COLOR_GRAY2BGRA);
    return m;
  }();
  return p;
}

std::string workDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vector_bench_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

long fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

const char* const kSuffix[] = {".eps", ".svg", ".pdfStream"};

void BM_bitmapVectorization(benchmark::State& state) {
  const std::string path = workDir() + "/ours" + kSuffix[state.range(0)];
  for (auto _ : state) {
    const int r = bitmapVectorization(path.c_str(), page(), cv::Rect(0, 0, W, H), 0, 0, 0, 255, false, true, 1.0);
    if (r != 1) state.SkipWithError("bitmapVectorization failed");
  }
  state.counters["bytes"] = static_cast<double>(fileSize(path));
}
BENCHMARK(BM_bitmapVectorization)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_potrace(benchmark::State& state) {
  const std::string pbm = workDir() + "/page.pbm";
  cv::imwrite(pbm, page());
  const char* backend = state.range(0) == 0 ? "eps" : "svg";
  const std::string out = workDir() + "/potrace" + kSuffix[state.range(0)];
  const std::string command = std::string("potrace -b ") + backend + " -o " + out + " " + pbm;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("potrace failed");
  }
  state.counters["bytes"] = static_cast<double>(fileSize(out));
}
BENCHMARK(BM_potrace)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_potraceStartup(benchmark::State& state) {
  for (auto _ : state) {
    if (std::system("potrace --version > /dev/null") != 0) state.SkipWithError("potrace missing");
  }
}
BENCHMARK(BM_potraceStartup)->Unit(benchmark::kMillisecond);

void BM_antialising(benchmark::State& state) {
  // 0: every hardware thread.
  const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                                          : static_cast<int>(state.range(0));
  setAntialisingThreads(threads);
  const bool go = false;
  cv::Mat fg;
  cv::Mat bg;
  for (auto _ : state) {
    state.PauseTiming();
    rgbaPage().copyTo(fg);
    rgbaPage().copyTo(bg);
    state.ResumeTiming();
    benchmark::DoNotOptimize(rgbaImageAntialising(fg, bg, false, &go).data);
  }
  setAntialisingThreads(0);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_antialising)->Arg(1)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_pageCopy(benchmark::State& state) {
  cv::Mat copy;
  for (auto _ : state) {
    rgbaPage().copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_pageCopy)->Unit(benchmark::kMillisecond);

}  // namespace
