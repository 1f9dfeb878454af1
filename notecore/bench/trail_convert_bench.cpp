// Strokes across the Java boundary in an embedded JVM (without -Xcheck:jni):
// 100 lists of 500 strokes of 60 samples each, engine to Java and back, for
// both mirrors (JniTrailData with primitive arrays, JniTrailContainer with
// one Java object per sample). Baseline in the same run: the same lists
// copied in C++, the floor any conversion pays.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/jvm_support.h"

namespace {

constexpr int kLists = 100;
constexpr int kStrokes = 500;
constexpr int kSamples = 60;
const CIMAGESIZE kPage{1404, 1872, 1000};

std::vector<TrailContainer> strokes() {
  std::vector<TrailContainer> out(kStrokes);
  for (int s = 0; s < kStrokes; ++s) {
    TrailContainer& t = out[s];
    t.penType = 1;
    t.maxX = 1404;
    t.maxY = 1872;
    t.m_trailNumInPage = s + 1;
    for (int i = 0; i < kSamples; ++i) {
      t.m_points.emplace_back(100 + i * 3, 100 + s * 3);
      t.pressures.push_back(2000);
      t.angles.push_back(kelvoPoint{0, 0});
      t.flagDraw.push_back(true);
      t.timestamp.push_back(1000 + i);
    }
  }
  return out;
}

// The VM runs without -Xcheck:jni here: its field checks would cost more
// than the conversions.
JNIEnv* engine(benchmark::State& state) {
  jvmtest::startVm(jvmtest::defaultClassPath(), false);
  JNIEnv* env = jvmtest::mainEnv();
  std::string error;
  if (!jvmtest::loadEngineOnce(env, &error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  return env;
}

void BM_CopyBaseline(benchmark::State& state) {
  const std::vector<TrailContainer> source = strokes();
  for (auto _ : state) {
    for (int l = 0; l < kLists; ++l) {
      std::vector<TrailContainer> there = source;
      std::vector<TrailContainer> back = there;
      benchmark::DoNotOptimize(back.data());
    }
  }
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// Engine to Java and back through one mirror.
template <bool kAccessors>
void BM_RoundTrip(benchmark::State& state) {
  JNIEnv* env = engine(state);
  if (env == nullptr) return;
  std::vector<TrailContainer> source = strokes();
  size_t back = 0;
  for (auto _ : state) {
    for (int l = 0; l < kLists; ++l) {
      jvmtest::LocalFrame frame(env, 16);
      jobject list = kAccessors ? generate_jnitrails_by_trails(env, kPage, kPage, source, false, false, {}, {})
                                : generate_jnitraildatas_by_trails(env, kPage, kPage, source, false, false, {}, {});
      back += (kAccessors ? generate_trails_by_jnitrails(env, list) : generate_trails_by_jnitraildatas(env, list)).size();
    }
  }
  if (back != static_cast<size_t>(state.iterations()) * kLists * kStrokes) state.SkipWithError("strokes were lost");
}
BENCHMARK_TEMPLATE(BM_RoundTrip, false)->Name("BM_RoundTrip/JniTrailData")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_RoundTrip, true)->Name("BM_RoundTrip/JniTrailContainer")->Unit(benchmark::kMillisecond)->Iterations(3);

// One direction alone: engine to Java.
template <bool kAccessors>
void BM_ToJava(benchmark::State& state) {
  JNIEnv* env = engine(state);
  if (env == nullptr) return;
  std::vector<TrailContainer> source = strokes();
  for (auto _ : state) {
    for (int l = 0; l < kLists; ++l) {
      jvmtest::LocalFrame frame(env, 16);
      benchmark::DoNotOptimize(kAccessors ? generate_jnitrails_by_trails(env, kPage, kPage, source, false, false, {}, {})
                                          : generate_jnitraildatas_by_trails(env, kPage, kPage, source, false, false, {}, {}));
    }
  }
}
BENCHMARK_TEMPLATE(BM_ToJava, false)->Name("BM_ToJava/JniTrailData")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_ToJava, true)->Name("BM_ToJava/JniTrailContainer")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
