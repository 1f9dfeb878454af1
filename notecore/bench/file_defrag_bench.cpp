// Defragmentation (compaction only) of notes of 250, 500, 1,000 and 2,000
// pages, each page with 40 strokes, four layers, a title and a link, and
// dead bytes from page-module rewrites. Reported: wall time per run and
// per_page (wall time a page), which stays flat when the work a page takes
// does not grow with the note. Baseline: the same file copied whole
// (copyFile), as a safe copy costs at least that. Machine type 3 with the
// system-wide sync replaced by a no-op (hence "NoOpSync"): the figures are
// the engine's, not the disk's. Bytes processed are the size of the file
// before the run, so the rate reads as time per MB of note.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "qv_backup/qv_file_defrag.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "bench_notes.h"
#include "support/note_fixture.h"

namespace {

// A note of `pages` pages with dead bytes: every tenth page's module
// written again.
std::string note(int pages) {
  notetest::FixtureOptions o;
  o.pages = pages;
  o.strokes = 40;
  const std::string name = "n" + std::to_string(pages) + ".note";
  static std::set<std::string> aged;
  const std::string path = benchnotes::note(name, o);
  if (aged.insert(path).second) {
    for (int p = 1; p <= pages; p += 10) QvfileChange().set_page_recogn_language(path, p, "de");
  }
  return path;
}

void setUp() { benchnotes::setUp(); }

void setCounters(benchmark::State& state, long size) {
  const int pages = static_cast<int>(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
  // Wall time per page of one run.
  state.counters["per_page"] = benchmark::Counter(
      pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DefragNoOpSync(benchmark::State& state) {
  setUp();
  const std::string master = note(static_cast<int>(state.range(0)));
  const std::string path = master + ".work";
  const long size = get_file_content_size(master);
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master, path, false);
    state.ResumeTiming();
    if (QvFileDefrag().defrag_note_file(path, "none", 0) != 0) state.SkipWithError("defrag failed");
  }
  setCounters(state, size);
}
BENCHMARK(BM_DefragNoOpSync)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CopyBaseline(benchmark::State& state) {
  setUp();
  const std::string master = note(static_cast<int>(state.range(0)));
  const std::string path = master + ".copy";
  const long size = get_file_content_size(master);
  for (auto _ : state) copyFile(master, path, false);
  setCounters(state, size);
}
BENCHMARK(BM_CopyBaseline)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
