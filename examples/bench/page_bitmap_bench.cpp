// getPageBitmap of the last page of notes of 10, 100 and 500 pages (300
// strokes of 60 points a page) into a 1404 x 1872 bitmap, called from Java in
// this process. The notes are written once into INKNOTE_BENCH_DIR (default
// /tmp/inknote-bench). The whole-process figure is the README command's
// (scripts/render NOTE PAGE OUT.png) under /usr/bin/time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "sample_note.h"
#include "support/jvm_support.h"
#include "support/native_support.h"

namespace {

std::string benchNote(int pages) {
  const char* dir = std::getenv("INKNOTE_BENCH_DIR");
  const std::string folder = dir != nullptr ? dir : "/tmp/inknote-bench";
  mkdir(folder.c_str(), 0777);
  const std::string path = folder + "/dense-" + std::to_string(pages) + ".note";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) sample::writeSampleNote(path, pages, 300, 60);
  return path;
}

JNIEnv* engine() {
  static JNIEnv* env = [] {
    jvmtest::startVm();
    JNIEnv* e = jvmtest::mainEnv();
    jvmtest::loadEngine(e);
    return e;
  }();
  return env;
}

void LastPageBitmap(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string path = benchNote(pages);
  JNIEnv* env = engine();
  jvmtest::LocalFrame frame(env);
  jobject bitmap = jvmtest::newBitmap(env, 1404, 1872);
  jstring jpath = env->NewStringUTF(path.c_str());
  for (auto _ : state) {
    const bool done = jvmtest::callStaticBoolean(env, "getPageBitmap", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z",
                                                 jpath, pages, bitmap);
    if (!done) state.SkipWithError("getPageBitmap failed");
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(LastPageBitmap)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
