// Stroke intake from the handwriting client, end to end: the Binder exchange
// with the Java test client (TestHandwritingService in an embedded JVM, with
// -Xcheck:jni), the transforms and the journal append of one 60-sample stroke
// on a page of 3,000 drawn strokes; aim under 1 ms. Baseline in the same run:
// the same stroke given straight to the transforms and the journal, so the
// difference is the exchange (one transaction: the client reports the stroke
// as the last one queued). The client's parsing of its reply scripts is Java
// work of the fixture and counts in.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "open_page_bench.h"
#include "qv_basic/qv_jni.h"
#include "support/jvm_support.h"
#include "support/stroke_replies.h"

namespace {

using namespace benchpage;

constexpr const char* kService = "com/example/libpennibrix/TestHandwritingService";

void BM_TransformJournalBaseline(benchmark::State& state) {
  setUp();
  const std::string note = emptyNote();
  const std::string journal = benchDir() + "/baseline.tmp";
  QvCommon common;
  openPage(common);
  int n = 3000;
  for (auto _ : state) takeIn(common, {written(n++)}, note, journal);
  unlink(journal.c_str());
}
BENCHMARK(BM_TransformJournalBaseline)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ClientIntake(benchmark::State& state) {
  JNIEnv* env = jvmtest::mainEnv();
  std::string error;
  if (!jvmtest::loadEngineOnce(env, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  jvmtest::callStaticVoid(env, kService, "install");
  deleteGlobalBinder(env);
  jclass service = env->FindClass(kService);
  jmethodID queue = env->GetStaticMethodID(service, "queueStrokeReply", "(Ljava/lang/String;)V");
  setUp();
  const std::string note = emptyNote();
  const std::string journal = benchDir() + "/client.tmp";
  QvCommon common;
  openPage(common);
  int n = 3000;
  size_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& part : jvmtest::strokeReplies(written(n++), 1)) {
      jstring script = env->NewStringUTF(part.c_str());
      env->CallStaticVoidMethod(service, queue, script);
      if (env->ExceptionCheck()) env->ExceptionDescribe();
      env->DeleteLocalRef(script);
    }
    state.ResumeTiming();
    std::vector<int> codes;
    taken += qv_trail_operate()
                 .get_trailcontainer(env, &common, journal, "MAINLAYER", codes, "penniBrixNote", note, 1, 0)
                 .size();
  }
  if (taken != state.iterations()) state.SkipWithError("a stroke was not taken in");
  unlink(journal.c_str());
}
BENCHMARK(BM_ClientIntake)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
