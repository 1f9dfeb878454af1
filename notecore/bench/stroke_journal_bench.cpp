// One written stroke of 60 samples taken in on a page of 3,000 strokes:
// transforms (undo snapshot, drawing) and the journal append; the pen gives a
// stroke every few hundred milliseconds, the aim is under 1 ms. Baseline: a
// copy of the layer image, the size of the undo snapshot's source. Also a
// trail eraser that erases on that page (the layer is redrawn from all its
// strokes) and the replay of a journal of 10,000 strokes into the note after
// a crash. The undo snapshot's run-length coding and the drawing of the
// stroke share the ink intake; every tenth journal append waits for fsync.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "open_page_bench.h"

namespace {

using namespace benchpage;

void BM_LayerCopyBaseline(benchmark::State& state) { benchnotes::layerCopyBaseline(state); }
BENCHMARK(BM_LayerCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_IntakeTransformJournal(benchmark::State& state) {
  setUp();
  const std::string note = emptyNote();
  const std::string journal = benchDir() + "/intake.tmp";
  QvCommon common;
  openPage(common);
  int n = 3000;
  for (auto _ : state) takeIn(common, {written(n++, static_cast<int>(state.range(0)))}, note, journal);
  unlink(journal.c_str());
}
// Argument: draw version of the new stroke (3 the packed-bit generation, 1 the first).
BENCHMARK(BM_IntakeTransformJournal)->Unit(benchmark::kMillisecond)->Iterations(300)->Arg(3)->Arg(1);

// A trail eraser (pen type 3) crossing the page's strokes: the erase and the
// redraw of the layer from the 3,000 strokes, as the eraser step asks.
void BM_IntakeTrailEraser(benchmark::State& state) {
  setUp();
  const std::string note = emptyNote();
  const std::string journal = benchDir() + "/eraser.tmp";
  QvCommon common;
  openPage(common);
  int n = 3000;
  int erasing = 0;
  for (auto _ : state) {
    // A written stroke's path, drawn with the trail eraser's pen.
    TrailContainer eraser = written(n++);
    eraser.penType = 3;
    erasing += takeIn(common, {eraser}, note, journal) == std::vector<int>{6} ? 1 : 0;
  }
  // Share of the erasers that erased (and so redrew the layer).
  state.counters["erasing"] = static_cast<double>(erasing) / static_cast<double>(state.iterations());
  unlink(journal.c_str());
}
BENCHMARK(BM_IntakeTrailEraser)->Unit(benchmark::kMillisecond)->Iterations(20);

// The journal's share alone: one append of one stroke.
void BM_JournalAppend(benchmark::State& state) {
  setUp();
  const std::string note = emptyNote();
  const std::string journal = benchDir() + "/append.tmp";
  QvCommon common;
  int n = 0;
  for (auto _ : state) {
    TrailContainer t = written(n);
    t.m_trailNumInPage = ++n;
    qv_trail_operate().save_trails_to_tmpfile(&common, note, 1, {t}, journal);
  }
  unlink(journal.c_str());
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kMillisecond);

// The undo snapshot every stroke pushes: the layer run-length coded.
void BM_UndoSnapshot(benchmark::State& state) {
  setUp();
  QvCommon common;
  CIMAGE* image = common.determine_cimage("MAINLAYER", 4, 1000);
  for (auto _ : state) common.add_refund_list(image);
}
BENCHMARK(BM_UndoSnapshot)->Unit(benchmark::kMillisecond);

// The same snapshot of the layer of the 3,000-stroke page.
void BM_UndoSnapshotOpenPage(benchmark::State& state) {
  setUp();
  QvCommon common;
  openPage(common);
  CIMAGE* image = common.determine_cimage("MAINLAYER", 4, 1000);
  for (auto _ : state) common.add_refund_list(image);
  state.counters["coded_bytes"] = common.REFUNDLIST.empty() ? 0 : common.REFUNDLIST.back().length;
}
BENCHMARK(BM_UndoSnapshotOpenPage)->Unit(benchmark::kMillisecond);

void BM_Replay10000(benchmark::State& state) {
  setUp();
  const std::string master = emptyNote();
  const std::string note = benchDir() + "/replay.note";
  const std::string journalMaster = benchDir() + "/replay.master.tmp";
  const std::string journal = benchDir() + "/replay.tmp";
  {
    QvCommon writer;
    std::vector<TrailContainer> all;
    for (int n = 0; n < 10000; ++n) {
      all.push_back(written(n));
      all.back().m_trailNumInPage = n + 1;
    }
    unlink(journalMaster.c_str());
    qv_trail_operate().save_trails_to_tmpfile(&writer, master, 1, all, journalMaster);
  }
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master, note, false);
    copyFile(journalMaster, journal, false);
    state.ResumeTiming();
    QvCommon common;
    if (!QvfileChange().load_notedata_from_tmpfile(&common, note, journal)) state.SkipWithError("replay failed");
  }
}
BENCHMARK(BM_Replay10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
