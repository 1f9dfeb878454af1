// Clean screen of a 3,000-stroke page with titles and links: the rewrite that
// stores the note context's strokes, a white main layer and the index without
// the page's titles and outgoing links. Baseline in the same run: the page
// save of the same strokes and main layer, which clean screen stands in for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "bench_notes.h"
#include "support/annotated_note.h"

namespace {

notetest::AnnotatedPage densePage() {
  notetest::AnnotatedPage p;
  p.inkStrokes = 3000 - 6;
  for (int i = 0; i < 3; ++i) {
    p.titles.push_back(cv::Rect(100, 200 + 300 * i, 300, 60));
    p.linksOut.push_back(cv::Rect(600, 250 + 300 * i, 300, 60));
  }
  p.linksIn = {cv::Rect(100, 1500, 200, 50)};
  p.fivestar = true;
  return p;
}

std::string master() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/annotation_change_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string p = dir + "/dense.note";
    notetest::buildAnnotatedNote(p, {densePage()});
    return p;
  }();
  return path;
}

// Runs `change` on a fresh copy of the note each iteration (the copy untimed).
template <typename Change>
void run(benchmark::State& state, Change change) {
  benchnotes::setUp();
  const std::string path = master() + ".work";
  QvCommon common;
  common.determine_cimage("MAINLAYER", MACHINETYPE, 1000);
  common.change_layer_save_flag("MAINLAYER");
  const std::vector<TrailContainer> strokes = notetest::annotatedStrokes(1, densePage());
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(master(), path, false);
    common.PAGETRAILS = strokes;
    state.ResumeTiming();
    if (!change(common, path)) {
      state.SkipWithError("change failed");
      break;
    }
  }
  unlink(path.c_str());
}

void BM_CleanScreenRewrite(benchmark::State& state) {
  run(state, [](QvCommon& common, const std::string& path) {
    return QvfileChange().clean_screen_titles_and_linkos(&common, path, 1) == 0;
  });
}
BENCHMARK(BM_CleanScreenRewrite)->Unit(benchmark::kMillisecond);

void BM_SavePageBaseline(benchmark::State& state) {
  run(state, [](QvCommon& common, const std::string& path) {
    return QvfileChange().save_note_page(&common, path, 1, "MAINLAYER", common.PAGETRAILS, MACHINETYPE, 1000, false);
  });
}
BENCHMARK(BM_SavePageBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
