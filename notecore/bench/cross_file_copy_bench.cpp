// Pages copied between notes: 100 pages inserted into a note of the same page
// size (every block copied as stored) and into a note of the other page size
// (machine type 5: strokes rescaled, layers redrawn), and a merge session of
// 1,000 pages into a new note. Baseline in the same run: a plain copy of the
// source file's bytes (copyFile), which reads and writes what the direct copy
// moves without looking into it.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "bench_notes.h"
#include "support/note_fixture.h"

namespace {

// A source of `pages` pages of 12 strokes and four layers, or, for the merge,
// small pages (two strokes, MAINLAYER only).
std::string source(int pages, bool small) {
  notetest::FixtureOptions o;
  o.pages = pages;
  o.strokes = small ? 2 : 12;
  o.allLayers = !small;
  o.linkRect = "40,60,200,80";
  return benchnotes::note("x" + std::to_string(pages) + (small ? "s" : "") + ".note", o);
}

std::string destination(const std::string& machine) {
  notetest::FixtureOptions o;
  o.pages = 1;
  o.machine = machine;
  return benchnotes::note("d" + machine + ".note", o);
}

void quiet() {
  benchnotes::setUp();
  FLAGS_minloglevel = 2;
}

std::vector<int> firstPages(int n) {
  std::vector<int> pages(static_cast<size_t>(n));
  std::iota(pages.begin(), pages.end(), 1);
  return pages;
}

void copyPages(benchmark::State& state, const std::string& machine) {
  quiet();
  const std::string src = source(100, false);
  const std::string master = destination(machine);
  const std::string work = master + ".work.note";
  const std::vector<int> pages = firstPages(100);
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master, work, false);
    state.ResumeTiming();
    if (QvfileAdd().copy_pages_cross_file(src, pages, work, 1, true, "") != 0) state.SkipWithError("copy failed");
  }
  state.counters["pages"] = 100;
  unlink(work.c_str());
}

void BM_CopyPagesSameSize(benchmark::State& state) { copyPages(state, "T8"); }
BENCHMARK(BM_CopyPagesSameSize)->Unit(benchmark::kMillisecond);

void BM_CopyPagesOtherSize(benchmark::State& state) { copyPages(state, "T7"); }
BENCHMARK(BM_CopyPagesOtherSize)->Unit(benchmark::kMillisecond);

void BM_MergeSession1000Pages(benchmark::State& state) {
  quiet();
  const std::string src = source(1000, true);
  const std::string merged = src + ".merged.note";
  Fileindex index;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(src, index, filefeature) != 0) state.SkipWithError("no source");
  index.sort_fileindex_modules();
  for (auto _ : state) {
    state.PauseTiming();
    unlink(merged.c_str());
    state.ResumeTiming();
    QvfileAdd add;
    CrossFileMergeSession session;
    int code = add.begin_cross_file_merge_session(merged, filefeature, "note", session);
    for (int page = 1; code == 0 && page <= 1000; ++page) {
      code = add.append_cross_file_merge_page(session, src, index, page, page, false, nullptr);
    }
    if (code == 0) code = add.finish_cross_file_merge_session(session);
    if (code != 0) {
      add.abort_cross_file_merge_session(session);
      state.SkipWithError("merge failed");
    }
  }
  state.counters["pages"] = 1000;
  unlink(merged.c_str());
}
BENCHMARK(BM_MergeSession1000Pages)->Unit(benchmark::kMillisecond);

// The same bytes moved as one plain file copy: the 100-page source (arg 0)
// or the 1,000-page one (arg 1).
void BM_PlainFileCopyBaseline(benchmark::State& state) {
  quiet();
  const std::string src = state.range(0) == 0 ? source(100, false) : source(1000, true);
  const std::string copy = src + ".copy";
  for (auto _ : state) {
    if (!copyFile(src, copy, false)) state.SkipWithError("copy failed");
  }
  unlink(copy.c_str());
}
BENCHMARK(BM_PlainFileCopyBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
