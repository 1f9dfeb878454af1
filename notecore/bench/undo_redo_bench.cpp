// One undo and one redo step on a page of 3,000 strokes (the aim is one
// frame, 16 ms), and clean screen of such a page with titles and links,
// including the page rewrite that drops them. Baselines in the same run: a
// copy of the layer image (the unit of work of a step: one coding and one
// decoding of a whole layer) and the page save of the same strokes and main
// layer, which the clean-screen rewrite stands in for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/annotated_note.h"
#include "support/pen_stroke.h"

namespace {

TrailContainer written(int n, int drawVersion = 3) { return benchnotes::writtenStroke(n, drawVersion); }

notetest::AnnotatedPage densePage() {
  notetest::AnnotatedPage p;
  p.inkStrokes = 0;
  for (int i = 0; i < 3; ++i) {
    p.titles.push_back(cv::Rect(100, 200 + 300 * i, 300, 60));
    p.linksOut.push_back(cv::Rect(600, 250 + 300 * i, 300, 60));
  }
  return p;
}

std::string master() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/undo_redo_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string p = dir + "/dense.note";
    notetest::buildAnnotatedNote(p, {densePage()});
    return p;
  }();
  return path;
}

// The dense page: 3,000 pen strokes, then the titles and links, the main
// layer drawn from them.
void openDensePage(QvCommon& common, std::vector<unsigned char>& drawn) {
  common.ROTATION_TYPE = 1000;
  common.PAGETRAILS.clear();
  for (int n = 0; n < 3000 - 6; ++n) {
    common.PAGETRAILS.push_back(written(n));
    common.PAGETRAILS.back().m_trailNumInPage = n + 1;
  }
  for (TrailContainer t : notetest::annotatedStrokes(1, densePage())) {
    t.m_trailNumInPage = static_cast<int>(common.PAGETRAILS.size()) + 1;
    common.PAGETRAILS.push_back(t);
  }
  CIMAGE* image = common.determine_cimage("MAINLAYER", MACHINETYPE, 1000);
  redrawTrails(image, common.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  common.change_layer_save_flag("MAINLAYER");
  drawn.assign(image->p, image->p + static_cast<size_t>(image->widthStep) * image->height);
}

void BM_LayerCopyBaseline(benchmark::State& state) { benchnotes::layerCopyBaseline(state); }
BENCHMARK(BM_LayerCopyBaseline)->Unit(benchmark::kMillisecond);

// Undo (argument 0) or redo (1) of the newest stroke on the dense page; the
// other direction runs untimed between steps.
void BM_UndoRedoStep(benchmark::State& state) {
  benchnotes::setUp();
  const std::string path = master();
  QvCommon common;
  std::vector<unsigned char> drawn;
  openDensePage(common, drawn);
  std::vector<TrailContainer> batch = {written(3001)};
  std::vector<int> codes;
  qv_trail_operate().transform_trails(&common, batch, "MAINLAYER", codes, path, 1, MACHINETYPE, 1000);
  const bool undoTimed = state.range(0) == 0;
  qv_trail_operate op;
  for (auto _ : state) {
    if (!undoTimed) {
      state.PauseTiming();
      op.refund_note_data_process(&common, path, 1, "MAINLAYER", 1, MACHINETYPE, 1000);
      state.ResumeTiming();
    }
    const RefundRestoreResult r = undoTimed
                                      ? op.refund_note_data_process(&common, path, 1, "MAINLAYER", 1, MACHINETYPE, 1000)
                                      : op.restore_note_data_process(&common, path, 1, "MAINLAYER", 1, MACHINETYPE, 1000);
    if (!r.success || r.step != 0) {
      state.SkipWithError("no step");
      break;
    }
    if (undoTimed) {
      state.PauseTiming();
      op.restore_note_data_process(&common, path, 1, "MAINLAYER", 1, MACHINETYPE, 1000);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_UndoRedoStep)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Runs `change` on a fresh copy of the note and the dense page each
// iteration (the copies untimed).
template <typename Change>
void runOnDensePage(benchmark::State& state, Change change) {
  benchnotes::setUp();
  const std::string path = master() + ".work";
  const std::string journal = master() + ".journal";
  QvCommon common;
  std::vector<unsigned char> drawn;
  openDensePage(common, drawn);
  const std::vector<TrailContainer> strokes = common.PAGETRAILS;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master(), path, false);
    unlink(journal.c_str());
    common.PAGETRAILS = strokes;
    std::memcpy(common.MAINLAYERCIMAGE->p, drawn.data(), drawn.size());
    common.free_refunds();
    state.ResumeTiming();
    if (!change(common, path, journal)) {
      state.SkipWithError("change failed");
      break;
    }
  }
  unlink(path.c_str());
  unlink(journal.c_str());
}

void BM_CleanScreen(benchmark::State& state) {
  runOnDensePage(state, [](QvCommon& common, const std::string& path, const std::string& journal) {
    return qv_trail_operate().clean_screen(&common, path, journal, 1, "MAINLAYER") == 0;
  });
}
BENCHMARK(BM_CleanScreen)->Unit(benchmark::kMillisecond);

void BM_SavePageBaseline(benchmark::State& state) {
  runOnDensePage(state, [](QvCommon& common, const std::string& path, const std::string&) {
    return QvfileChange().save_note_page(&common, path, 1, "MAINLAYER", common.PAGETRAILS, MACHINETYPE, 1000, false);
  });
}
BENCHMARK(BM_SavePageBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
