// Times vector export and anti-aliasing on a 1404 x 1872 page of synthetic
// handwriting (3000 short strokes, 1 to 4 pixels wide).
//
// bitmapVectorization against potrace on the same bitmap, side by side per
// format: time per call and output size (counter "bytes"). potrace runs as
// its own process on a PBM file written once, so its figure includes process
// start and reading the file (about a millisecond); BM_potraceStartup shows
// that cost. The CPU column counts this process only; for potrace the
// counter "cpu_ms" is the CPU time per call of this process and of the
// potrace child together (the child's from wait4), the figure to hold
// against bitmapVectorization's CPU column.
//
// Anti-aliasing of the page as RGBA on 1 thread, 3 threads and every
// hardware thread, the count in the name (threads:N) and in the counter
// "threads"; BM_pageCopy (a copy of the page) is the baseline in the same
// run.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// Runs the program with its arguments and waits for it; false unless it
// exits with 0. Its CPU time (user and system) is added to `cpuSeconds`.
bool runChild(const std::vector<std::string>& argv, bool quiet, double& cpuSeconds) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  cpuSeconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                usage.ru_stime.tv_usec / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double processCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Runs `argv` once per iteration; "cpu_ms" is this process's and the
// child's CPU time per call.
void timeChild(benchmark::State& state, const std::vector<std::string>& argv, bool quiet) {
  double childCpu = 0.0;
  const double selfStart = processCpuSeconds();
  for (auto _ : state) {
    if (!runChild(argv, quiet, childCpu)) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  const double selfCpu = processCpuSeconds() - selfStart;
  state.counters["cpu_ms"] = benchmark::Counter((selfCpu + childCpu) * 1e3 / static_cast<double>(state.iterations()));
}

void BM_potrace(benchmark::State& state) {
  const std::string pbm = workDir() + "/page.pbm";
  cv::imwrite(pbm, page());
  const char* backend = state.range(0) == 0 ? "eps" : "svg";
  const std::string out = workDir() + "/potrace" + kSuffix[state.range(0)];
  timeChild(state, {"potrace", "-b", backend, "-o", out, pbm}, false);
  state.counters["bytes"] = static_cast<double>(fileSize(out));
}
BENCHMARK(BM_potrace)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_potraceStartup(benchmark::State& state) { timeChild(state, {"potrace", "--version"}, true); }
BENCHMARK(BM_potraceStartup)->Unit(benchmark::kMillisecond);

void BM_antialising(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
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
BENCHMARK(BM_antialising)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(3)
    ->Arg(std::max(1, static_cast<int>(std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_pageCopy(benchmark::State& state) {
  cv::Mat copy;
  for (auto _ : state) {
    rgbaPage().copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_pageCopy)->Unit(benchmark::kMillisecond);

}  // namespace
