// Removing page 1 of a note renumbers every page-numbered index key (PAGE,
// TITLE_, LINKO_, KEYWORD_ of each later page) and appends FILE_FEATURE, the
// new index and a tail. Timed against the size of the index: notes of 10,
// 100 and 1,000 pages, four index entries a page. Baseline: reading the
// index alone, which every removal does first.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "bench_notes.h"
#include "support/note_fixture.h"

namespace {

// A note of `pages` small pages (one layer, two strokes a page).
std::string note(int pages) {
  notetest::FixtureOptions o;
  o.pages = pages;
  o.strokes = 2;
  o.allLayers = false;
  return benchnotes::note("r" + std::to_string(pages) + ".note", o);
}

int indexEntries(const std::string& path) {
  Fileindex index;
  QvfileLoad().load_fileindex(path, index);
  return static_cast<int>(index.m_fileindex_modulesiis.size());
}

void BM_RemoveFirstPage(benchmark::State& state) {
  benchnotes::setUp();
  const std::string master = note(static_cast<int>(state.range(0)));
  const std::string path = master + ".work";
  state.counters["index_entries"] = indexEntries(master);
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master, path, false);
    state.ResumeTiming();
    if (QvfileChange().remove_page_of_note(nullptr, path, 1) != 0) state.SkipWithError("remove failed");
  }
  unlink(path.c_str());
}
BENCHMARK(BM_RemoveFirstPage)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReadIndexBaseline(benchmark::State& state) {
  const std::string master = note(static_cast<int>(state.range(0)));
  state.counters["index_entries"] = indexEntries(master);
  for (auto _ : state) {
    Fileindex index;
    benchmark::DoNotOptimize(QvfileLoad().load_fileindex(master, index));
  }
}
BENCHMARK(BM_ReadIndexBaseline)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
