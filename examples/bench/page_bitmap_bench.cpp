// Times getPageBitmap of the last page of realistic notes of 10, 100 and 500
// pages (300 handwritten words of 60 samples a page, a title and a link on
// each: sample::benchNote) into a 1404 x 1872 bitmap, called from Java in
// this process; the goal is a time flat in the number of pages. Baseline in
// the same run: BM_BitmapPixelsBaseline, writing the 1404 x 1872 RGBA
// pixels of a bitmap once (the least any render into it costs).
//
// Memory: call_peak_MB is the peak growth of the resident set during one
// getPageBitmap call, measured in a fresh process of its own (this program
// with --one-call), which starts the JVM, loads the engine, makes the bitmap
// and then resets the kernel's high-water mark before the call, so neither
// the repetitions nor the JVM's start count. note_MB is the size of the note.
// The notes are written once into INKNOTE_BENCH_DIR (default
// /tmp/inknote-bench). The whole-process figure is the README command's
// (scripts/render NOTE PAGE OUT.png) under /usr/bin/time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sample_note.h"
#include "support/jvm_support.h"
#include "support/native_support.h"

namespace {

JNIEnv* engine() {
  static JNIEnv* env = [] {
    jvmtest::startVm();
    JNIEnv* e = jvmtest::mainEnv();
    jvmtest::loadEngine(e);
    return e;
  }();
  return env;
}

bool pageBitmap(JNIEnv* env, jstring path, int page, jobject bitmap) {
  return jvmtest::callStaticBoolean(env, "getPageBitmap", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", path,
                                    page, bitmap);
}

// A "kB" line of /proc/self/status in bytes; -1 when missing.
long long statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1) * 1024;
  }
  return -1;
}

// The child's part: one call, its peak growth of the resident set printed
// in bytes.
int oneCall(const char* path, int page) {
  JNIEnv* env = engine();
  jvmtest::LocalFrame frame(env);
  jobject bitmap = jvmtest::newBitmap(env, 1404, 1872);
  jstring jpath = env->NewStringUTF(path);
  // Writing 5 to clear_refs resets the peak resident set to the present one.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long before = statusBytes("VmRSS");
  const bool done = pageBitmap(env, jpath, page, bitmap);
  const long long peak = statusBytes("VmHWM");
  if (!done || before < 0 || peak < 0) return 1;
  std::printf("%lld\n", peak - before);
  return 0;
}

// Runs oneCall in a fresh process; the growth in bytes, or -1.
double oneCallInFreshProcess(const std::string& path, int page) {
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --one-call '" + path + "' " +
                              std::to_string(page) + " 2>/dev/null";
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  long long bytes = -1;
  if (std::fscanf(child, "%lld", &bytes) != 1) bytes = -1;
  return pclose(child) == 0 ? static_cast<double>(bytes) : -1;
}

void LastPageBitmap(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string path = sample::benchNote(pages);
  if (path.empty()) {
    state.SkipWithError("the note cannot be written");
    return;
  }
  JNIEnv* env = engine();
  jvmtest::LocalFrame frame(env);
  jobject bitmap = jvmtest::newBitmap(env, 1404, 1872);
  jstring jpath = env->NewStringUTF(path.c_str());
  for (auto _ : state) {
    if (!pageBitmap(env, jpath, pages, bitmap)) state.SkipWithError("getPageBitmap failed");
  }
  struct stat st {};
  stat(path.c_str(), &st);
  state.counters["note_MB"] = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
  const double growth = oneCallInFreshProcess(path, pages);
  if (growth < 0) state.SkipWithError("the one-call process failed");
  state.counters["call_peak_MB"] = growth / (1024.0 * 1024.0);
}

// Baseline: the RGBA pixels of a 1404 x 1872 bitmap written once.
void BM_BitmapPixelsBaseline(benchmark::State& state) {
  std::vector<unsigned char> pixels(1404 * 1872 * 4);
  unsigned char value = 0;
  for (auto _ : state) {
    std::memset(pixels.data(), value++, pixels.size());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(LastPageBitmap)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapPixelsBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--one-call") == 0) return oneCall(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
