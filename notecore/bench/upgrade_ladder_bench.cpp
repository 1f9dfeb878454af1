// The full upgrade ladder of a 100-page note of version 13: every step on
// its own (the input of each made by the steps before it, once), reported
// per page, and the whole climb through the note driver. Baseline in the
// same run: copying the file whole, which every whole-file step's rewrite
// has to beat by nothing less than its own work. Machine type 3 with the
// system-wide sync stood in for.
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <functional>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/note_fixture.h"

namespace {

constexpr int kPages = 100;

using Step = std::function<int(QvCommon*, const std::string&)>;

const std::vector<std::pair<const char*, Step>>& ladder() {
  static const std::vector<std::pair<const char*, Step>> steps = {
      {"update_notefile_v14",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_notefile_v14(c, p, "none"); }},
      {"update_notefile_v15",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_notefile_v15(c, p, "none"); }},
      {"antialiasing_convert_note_15",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().antialiasing_convert_note_15(c, p, "none"); }},
      {"update_file_v16", [](QvCommon*, const std::string& p) { return QvfileUpdate().update_file_v16(p, "none"); }},
  };
  return steps;
}

std::string master() {
  notetest::FixtureOptions o;
  o.pages = kPages;
  o.strokes = 40;
  o.version = "QV_FILE_VER_20220013";
  o.linkRect = "20,20,40,40";
  o.oldPageBitmaps = true;
  o.sideBlocks = true;
  return benchnotes::note("ladder13.note", o);
}

void setUp() {
  benchnotes::setUp();
  FLAGS_minloglevel = 2;
}

// The input of step `k`: the master raised by the steps before it.
std::string inputOf(size_t k) {
  const std::string path = master() + ".in" + std::to_string(k);
  if (access(path.c_str(), F_OK) == 0) return path;
  copyFile(master(), path, false);
  QvCommon common;
  for (size_t i = 0; i < k; ++i) ladder()[i].second(&common, path);
  return path;
}

void BM_WholeFileCopy(benchmark::State& state) {
  setUp();
  const std::string from = master();
  const std::string to = from + ".copy";
  for (auto _ : state) copyFile(from, to, false);
  state.counters["s_per_page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
  state.counters["MB"] = static_cast<double>(get_file_content_size(from)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WholeFileCopy)->Unit(benchmark::kMillisecond);

void BM_LadderStep(benchmark::State& state) {
  setUp();
  const size_t k = static_cast<size_t>(state.range(0));
  const std::string input = inputOf(k);
  const std::string path = input + ".work";
  state.SetLabel(ladder()[k].first);
  QvCommon common;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(input, path, false);
    state.ResumeTiming();
    if (ladder()[k].second(&common, path) != 0) state.SkipWithError("step failed");
  }
  state.counters["s_per_page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_LadderStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_FullLadderThroughDriver(benchmark::State& state) {
  setUp();
  const std::string path = master() + ".drive.note";
  QvCommon common;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master(), path, false);
    state.ResumeTiming();
    if (!PennibrixApi().update_note_file(&common, path, "none")) state.SkipWithError("ladder failed");
  }
  state.counters["s_per_page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullLadderThroughDriver)->Unit(benchmark::kMillisecond);

}  // namespace
