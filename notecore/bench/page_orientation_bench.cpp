// Times the orientations of a list of pages of a 100-page mark, as the
// native fetchPagesOrientation asks for them: the native itself in an
// embedded JVM (without -Xcheck:jni; the Java list read and the answer list
// made included), QvfileLoad::get_pages_orientation (the index read once),
// and the baseline of one get_page_orientation per list entry (the index read
// again for every entry: the native's former loop), all in this run, for
// lists of 2,000, 20,000 and 200,000 entries cycling over the mark's pages.
// The system-wide sync of the mark's creation is a no-op; only the reads are
// timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "support/jvm_support.h"

namespace {

constexpr int kPages = 100;

void noSync() {}

// The mark, made once per process in a temporary folder.
const std::string& mark() {
  static const std::string path = [] {
    qv_set_system_sync(&noSync);
    MACHINETYPE = 3;
    char folder[] = "/tmp/orientation-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    const std::string file = std::string(folder) + "/bench.mark";
    QvCommon common;
    if (QvFileCreate().create_mark(&common, file, 3) != 0) std::abort();
    for (int page = 1; page <= kPages; ++page) {
      if (QvfileAdd().create_mark_page(&common, file, page, page % 2 == 0 ? 1090 : 1000) != 0) std::abort();
    }
    return file;
  }();
  return path;
}

std::vector<int> pageList(int64_t length) {
  std::vector<int> pages(static_cast<size_t>(length));
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<int>(i % kPages) + 1;
  return pages;
}

void BM_OrientationsIndexReadOnce(benchmark::State& state) {
  const std::vector<int> pages = pageList(state.range(0));
  for (auto _ : state) {
    std::vector<int> out = QvfileLoad().get_pages_orientation(mark(), pages);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrientationsIndexReadOnce)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_OrientationsOneLookupPerEntryBaseline(benchmark::State& state) {
  const std::vector<int> pages = pageList(state.range(0));
  for (auto _ : state) {
    std::vector<int> out;
    out.reserve(pages.size());
    QvfileLoad load;
    for (int page : pages) out.push_back(load.get_page_orientation(mark(), page));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrientationsOneLookupPerEntryBaseline)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_FetchPagesOrientationNative(benchmark::State& state) {
  jvmtest::startVm(jvmtest::defaultClassPath(), false);
  JNIEnv* env = jvmtest::mainEnv();
  std::string error;
  if (!jvmtest::loadEngineOnce(env, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  jclass note = env->FindClass("com/example/libpennibrix/PenniBrixNote");
  jmethodID fetch = env->GetStaticMethodID(note, "fetchPagesOrientation",
                                           "(Ljava/lang/String;Ljava/util/ArrayList;)Ljava/util/ArrayList;");
  jclass listClass = env->FindClass("java/util/ArrayList");
  jclass integerClass = env->FindClass("java/lang/Integer");
  jmethodID init = env->GetMethodID(listClass, "<init>", "(I)V");
  jmethodID add = env->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  jmethodID valueOf = env->GetStaticMethodID(integerClass, "valueOf", "(I)Ljava/lang/Integer;");
  jobject list = env->NewObject(listClass, init, static_cast<jint>(state.range(0)));
  for (int page : pageList(state.range(0))) {
    jobject boxed = env->CallStaticObjectMethod(integerClass, valueOf, page);
    env->CallBooleanMethod(list, add, boxed);
    env->DeleteLocalRef(boxed);
  }
  jstring path = env->NewStringUTF(mark().c_str());
  for (auto _ : state) {
    jobject answer = env->CallStaticObjectMethod(note, fetch, path, list);
    benchmark::DoNotOptimize(answer);
    env->DeleteLocalRef(answer);
  }
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    state.SkipWithError("the native threw");
  }
  env->DeleteLocalRef(path);
  env->DeleteLocalRef(list);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchPagesOrientationNative)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
