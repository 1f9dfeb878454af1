// Upgrade of a 100-page note of the first version ("QV_FILE_VER_20200001"),
// each page with strokes on two layers (an eraser stroke and a white copy
// among them): its first step alone and the whole climb to the current
// version through the note driver; and of a 10-page file of the oldest
// tag-less format, whose pages are screen frames to trace. Baseline
// in the same run: copying the file whole (copyFile). Machine type 3 with
// the system-wide sync stood in for: the figures are the engine's, not the
// disk's.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_notes.h"
#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/legacy_note.h"
#include "support/oldest_note.h"

namespace {

constexpr int kPages = 100;

std::string master() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/legacy_upgrade_bench_XXXXXX";
    const std::string p = std::string(mkdtemp(tmpl)) + "/v1.note";
    std::vector<notetest::LegacyPage> pages(kPages);
    for (int n = 0; n < kPages; ++n) {
      for (int l = 0; l < 2; ++l) {
        for (int k = 0; k < 20; ++k) {
          TrailContainer t = benchnotes::writtenStroke(n * 40 + l * 20 + k, 1);
          if (k == 10) t.penType = 3;
          if (k == 15) t.penColor = 255;
          t.layer = l;
          pages[static_cast<size_t>(n)].layers[l].push_back(t);
        }
      }
    }
    notetest::buildLegacyNote(p, "QV_FILE_VER_20200001", pages);
    return p;
  }();
  return path;
}

void setUp() {
  benchnotes::setUp();
  FLAGS_minloglevel = 2;
}

void BM_UpgradeVersion1Note(benchmark::State& state) {
  setUp();
  const std::string from = master();
  const std::string path = from + ".work";
  QvCommon common;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(from, path, false);
    state.ResumeTiming();
    if (QvfileUpdate().update_file_v1(&common, path) != 0) state.SkipWithError("upgrade failed");
  }
  state.counters["MB"] = static_cast<double>(get_file_content_size(from)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_UpgradeVersion1Note)->Unit(benchmark::kMillisecond);

void BM_UpgradeVersion1NoteToCurrent(benchmark::State& state) {
  setUp();
  const std::string from = master();
  const std::string path = from + ".climb.note";
  QvCommon common;
  PennibrixApi api;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(from, path, false);
    state.ResumeTiming();
    if (!api.update_note_file(&common, path, "none")) state.SkipWithError("upgrade failed");
  }
}
BENCHMARK(BM_UpgradeVersion1NoteToCurrent)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string oldestMaster() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/legacy_upgrade_bench_XXXXXX";
    const std::string p = std::string(mkdtemp(tmpl)) + "/oldest.note";
    std::vector<notetest::OldestPage> pages(10);
    for (int n = 0; n < 10; ++n) {
      notetest::OldestPage& page = pages[static_cast<size_t>(n)];
      page.number = n + 1;
      page.frame = notetest::oldestWhiteFrame();
      for (int k = 0; k < 30; ++k) {
        notetest::oldestFillRect(page.frame, 40 + 55 * k, 100 + 40 * (k % 25) + n, 30, 6,
                                 k % 3 == 0 ? notetest::kOldBlack : k % 3 == 1 ? notetest::kOldLightGray
                                                                               : notetest::kOldDarkGray);
      }
      page.fivestars = {"100,200,60,60"};
    }
    notetest::buildOldestNote(p, pages);
    return p;
  }();
  return path;
}

void BM_UpgradeOldestFormatNote(benchmark::State& state) {
  setUp();
  const std::string from = oldestMaster();
  const std::string path = from + ".work.note";
  QvCommon common;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(from, path, false);
    state.ResumeTiming();
    if (QvfileUpdate().upgrade_non_q_format_file(&common, path) != 0) state.SkipWithError("upgrade failed");
  }
}
BENCHMARK(BM_UpgradeOldestFormatNote)->Unit(benchmark::kMillisecond);

void BM_CopyBaseline(benchmark::State& state) {
  setUp();
  const std::string from = master();
  const std::string path = from + ".copy";
  for (auto _ : state) copyFile(from, path, false);
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
