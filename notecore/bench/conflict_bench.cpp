// Comparing two 2,000-page copies of a note that differ on 1% of the pages
// (20 pages with edited strokes), by page id with every category and with
// the page modules only, and merging 1,000 chosen pages into a new note.
// Baselines in the same run: reading both files' bytes once (what any
// comparison must at least read), and a plain copy of the source's bytes.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "bench_notes.h"
#include "support/note_fixture.h"

namespace {

constexpr int kPages = 2000;

// Has to run before first() or second(), because building the notes relies on the machine type and
// the no-op sync set here. Level 2 drops glog's info and warning lines, which would otherwise add
// to the timings.
void quiet() {
  benchnotes::setUp();
  FLAGS_minloglevel = 2;
}

std::string first() {
  notetest::FixtureOptions o;
  o.pages = kPages;
  o.strokes = 12;
  return benchnotes::note("compare_a.note", o);
}

// The same note with every 100th page's strokes edited.
std::string second() {
  // The static runs the build once per process, so later benchmarks get the same path back and
  // must leave this file unchanged.
  static const std::string path = [] {
    const std::string a = first();
    const std::string b = a + ".b.note";
    if (access(b.c_str(), F_OK) != 0) {
      copyFile(a, b, false);
      // Visits pages 50, 150, ... 1950, which makes 20 edited pages, the kPages / 100 that
      // compare() expects.
      for (int page = 50; page <= kPages; page += 100) {
        std::vector<TrailContainer> strokes = notetest::fixtureStrokes(page, 13);
        DIRTYDATA dirty;
        QvfileChange().save_note_page_path(b, page, strokes, dirty, false);
      }
    }
    return b;
  }();
  return path;
}

void compare(benchmark::State& state, uint64_t mask) {
  quiet();
  const std::string a = first();
  const std::string b = second();
  for (auto _ : state) {
    // A fresh result for each iteration keeps one comparison's counts out of the next.
    PageIdCompareResult result;
    std::string error;
    if (collect_file_differences_by_page_id(a, b, {mask}, result, error) != 0) state.SkipWithError(error.c_str());
    // Guards the timing against a comparison that finishes quickly but misses pages or reports too
    // many.
    if (result.summary.diff_pages != kPages / 100) state.SkipWithError("unexpected difference count");
  }
  // The rate flag multiplies kPages by the iteration count before dividing by time, so the figure
  // is pages per second over the whole run.
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CompareByPageIdAllCategories(benchmark::State& state) { compare(state, 0x1FF); }
BENCHMARK(BM_CompareByPageIdAllCategories)->Unit(benchmark::kMillisecond);

void BM_CompareByPageIdStrokesOnly(benchmark::State& state) { compare(state, COMPARE_TRAILS); }
BENCHMARK(BM_CompareByPageIdStrokesOnly)->Unit(benchmark::kMillisecond);

void BM_ReadBothFilesOnceBaseline(benchmark::State& state) {
  quiet();
  const std::string a = first();
  const std::string b = second();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& path : {a, b}) {
      FILE* fp = fopen(path.c_str(), "rb");
      size_t n;
      while ((n = fread(buffer.data(), 1, buffer.size(), fp)) > 0) total += n;
      fclose(fp);
    }
    // Keeps the optimiser from discarding the byte count, which nothing else reads.
    benchmark::DoNotOptimize(total);
  }
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadBothFilesOnceBaseline)->Unit(benchmark::kMillisecond);

void BM_MergeOf1000ChosenPages(benchmark::State& state) {
  quiet();
  const std::string a = first();
  const std::string b = second();
  std::vector<std::pair<std::string, std::string>> picks;
  // Takes the 1,000 odd pages, alternating the source: 1, 5, 9 come from a and 3, 7, 11 from b.
  // The edited pages of b have even numbers, so none of them is picked.
  for (int page = 1; page <= kPages; page += 2) picks.emplace_back(page % 4 == 1 ? a : b, "P" + std::to_string(page));
  const std::string merged = a + ".merged.note";
  for (auto _ : state) {
    // Each merge must start without an output file, and removing the previous one is kept out of
    // the measured time.
    state.PauseTiming();
    unlink(merged.c_str());
    state.ResumeTiming();
    if (merge_files_by_page_id_list_process(merged, picks, "") != 0) state.SkipWithError("merge failed");
  }
  state.counters["pages"] = static_cast<double>(picks.size());
  unlink(merged.c_str());
}
BENCHMARK(BM_MergeOf1000ChosenPages)->Unit(benchmark::kMillisecond);

void BM_PlainFileCopyBaseline(benchmark::State& state) {
  quiet();
  const std::string a = first();
  const std::string copy = a + ".copy";
  for (auto _ : state) {
    // Every iteration writes to the same target, which is removed once after the loop.
    if (!copyFile(a, copy, false)) state.SkipWithError("copy failed");
  }
  unlink(copy.c_str());
}
BENCHMARK(BM_PlainFileCopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
