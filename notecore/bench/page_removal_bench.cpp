// The index work of page changes: every page-numbered index key (PAGE,
// TITLE_, LINKO_, KEYWORD_ of each later page) is renumbered and FILE_FEATURE,
// the new index and a tail are appended. Timed: removing page 1 of notes of
// 10, 100 and 1,000 pages; removing 5,000 pages (every odd one) of a
// 9,999-page note in one call; inserting 100 blank pages at page 1 of a
// 1,000-page note and 1,000 of a 5,000-page note in one call; moving page 1
// to the end of a 9,999-page note. Each page has a title, a link and a
// keyword (four index entries); the index_entries counter gives the index
// size. Baseline: reading the index alone, which every change does first.
// The system-wide sync is replaced by a no-op (hence "NoOpSync"): the
// figures are the engine's, not the disk's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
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

// Runs `change` on a fresh copy of the note of `pages` pages each iteration.
template <typename Change>
void timeChange(benchmark::State& state, int pages, Change change) {
  benchnotes::setUp();
  const std::string master = note(pages);
  const std::string path = master + ".work";
  state.counters["index_entries"] = indexEntries(master);
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master, path, false);
    state.ResumeTiming();
    if (change(path) != 0) state.SkipWithError("change failed");
  }
  unlink(path.c_str());
}

void BM_RemoveFirstPageNoOpSync(benchmark::State& state) {
  timeChange(state, static_cast<int>(state.range(0)),
             [](const std::string& path) { return QvfileChange().remove_page_of_note(nullptr, path, 1); });
}
BENCHMARK(BM_RemoveFirstPageNoOpSync)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RemoveOddPagesNoOpSync(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  std::vector<int> odd;
  for (int p = 1; p <= pages; p += 2) odd.push_back(p);
  state.counters["removed"] = static_cast<double>(odd.size());
  timeChange(state, pages, [&odd](const std::string& path) {
    return QvfileChange().remove_pages_of_note(nullptr, path, odd);
  });
}
BENCHMARK(BM_RemoveOddPagesNoOpSync)->Arg(1000)->Arg(9999)->Unit(benchmark::kMillisecond);

void BM_InsertPagesNoOpSync(benchmark::State& state) {
  const int count = static_cast<int>(state.range(1));
  state.counters["inserted"] = count;
  timeChange(state, static_cast<int>(state.range(0)), [count](const std::string& path) {
    return QvfileAdd().create_note_muti_pages(nullptr, path, 1, count, 1, 1000);
  });
}
BENCHMARK(BM_InsertPagesNoOpSync)->Args({1000, 100})->Args({5000, 1000})->Unit(benchmark::kMillisecond);

void BM_MoveFirstPageToTheEndNoOpSync(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  timeChange(state, pages, [pages](const std::string& path) { return QvfileChange().move_page(path, 1, pages); });
}
BENCHMARK(BM_MoveFirstPageToTheEndNoOpSync)->Arg(9999)->Unit(benchmark::kMillisecond);

void BM_ReadIndexBaseline(benchmark::State& state) {
  const std::string master = note(static_cast<int>(state.range(0)));
  state.counters["index_entries"] = indexEntries(master);
  for (auto _ : state) {
    Fileindex index;
    benchmark::DoNotOptimize(QvfileLoad().load_fileindex(master, index));
  }
}
BENCHMARK(BM_ReadIndexBaseline)->Arg(10)->Arg(100)->Arg(1000)->Arg(9999)->Unit(benchmark::kMillisecond);

}  // namespace
