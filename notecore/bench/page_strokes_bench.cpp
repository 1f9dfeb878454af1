// Rewriting one page's strokes (every drawable layer redrawn, strokes,
// titles, links, page module, index, tail) of a 1-page and of a 500-page
// note: the append is the same whatever the note holds (only the index
// grows). Baseline: appending the same strokes alone (no layer redrawn).
// And the fill pen on a page of 2,000 strokes: creating a fill redraws only
// the strokes that overlap it; baseline: a redraw of the whole layer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "qv_basic/qv_drawing.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/note_fixture.h"
#include "support/rewrite_driver.h"

namespace {

constexpr int kStrokes = 1000;

// Page 1 gets two strokes whatever the page count, so the page being rewritten is the same size in
// the 1-page and the 500-page note. The count is part of the file name, which keeps the two
// masters apart.
std::string note(int pages) {
  notetest::FixtureOptions o;
  o.pages = pages;
  o.strokes = 20;
  o.firstPageStrokes = 2;
  o.machine = "T7";
  return benchnotes::note("s" + std::to_string(pages) + ".note", o);
}

// Numbers the strokes from 1 in list order: index 0 gets 1, index 999 gets 1000.
std::vector<TrailContainer> strokes(int count) {
  std::vector<TrailContainer> out;
  for (int n = 0; n < count; ++n) {
    out.push_back(benchnotes::writtenStroke(n));
    out.back().m_trailNumInPage = n + 1;
  }
  return out;
}

void BM_WritePageTrails(benchmark::State& state) {
  benchnotes::setUp();
  MACHINETYPE = 4;
  const std::string master = note(static_cast<int>(state.range(0)));
  std::string path = master + ".work";
  // Copied once, before the loop: each iteration writes to the file the previous one left, and the
  // master stays as it was.
  copyFile(master, path, false);
  const std::vector<TrailContainer> page = strokes(kStrokes);
  PennibrixApi api;
  for (auto _ : state) {
    // The baseline makes the same copy inside its own timed loop, so this cost is in both figures.
    std::vector<TrailContainer> trails = page;
    if (!api.write_page_trails_to_file(path, 1, trails, {"MAINLAYER"})) {
      state.SkipWithError("write failed");
      // Leaves the loop but not the function, so the working file is still deleted below.
      break;
    }
  }
  unlink(path.c_str());
}
BENCHMARK(BM_WritePageTrails)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_AppendStrokesOnlyBaseline(benchmark::State& state) {
  benchnotes::setUp();
  MACHINETYPE = 4;
  const std::string master = note(static_cast<int>(state.range(0)));
  const std::string path = master + ".strokes";
  copyFile(master, path, false);
  const std::vector<TrailContainer> page = strokes(kStrokes);
  for (auto _ : state) {
    std::vector<TrailContainer> trails = page;
    DIRTYDATA dirty;
    if (QvfileChange().save_note_page_path(path, 1, trails, dirty, false) != 0) {
      state.SkipWithError("save failed");
      break;
    }
  }
  unlink(path.c_str());
}
BENCHMARK(BM_AppendStrokesOnlyBaseline)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

// An open page with a closed square (300..700) and 2,000 strokes elsewhere.
struct FillPage {
  FillPage() {
    MACHINETYPE = 4;
    common.init_layer_cimage("MAINLAYER", 4, 1000, true);
    // The first corner is repeated at the end, so the loop makes four edges. Each has 21 points 20
    // apart: the top one runs (300, 300), (320, 300) and on to (700, 300), where the next begins,
    // leaving no gap.
    const std::vector<cv::Point> corners = {{300, 300}, {700, 300}, {700, 700}, {300, 700}, {300, 300}};
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
      std::vector<cv::Point> edge;
      for (int k = 0; k <= 20; ++k) edge.push_back(corners[i] + (corners[i + 1] - corners[i]) * k / 20);
      TrailContainer t = testsupport::penStroke(edge, 1404, 1872);
      t.pageNum = 1;
      common.PAGETRAILS.push_back(t);
    }
    for (int n = 0; n < 2000; ++n) {
      TrailContainer t = benchnotes::writtenStroke(n);
      // Only the first point is tested, and both coordinates must be below 760: a stroke starting
      // at (800, 100) stays, one at (100, 100) is left out.
      if (t.m_points.front().x < 760 && t.m_points.front().y < 760) continue;
      common.PAGETRAILS.push_back(t);
    }
    // Numbered after the filter, so the numbers run from 1 without gaps, the four edges first.
    for (size_t i = 0; i < common.PAGETRAILS.size(); ++i) common.PAGETRAILS[i].m_trailNumInPage = int(i) + 1;
    redrawTrails(common.MAINLAYERCIMAGE, common.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    // Both snapshots follow the redraw, so the pixels show these strokes. The image is taken as
    // 1404 * 1872 = 2,628,288 bytes, one per pixel, without row padding.
    trails = common.PAGETRAILS;
    pixels.assign(common.MAINLAYERCIMAGE->p, common.MAINLAYERCIMAGE->p + 1404 * 1872);
  }
  // Strokes and pixels must go back together, or the next fill would start from a layer that does
  // not match its list. The pixels are copied into the existing buffer, so p stays the same.
  void reset() {
    common.PAGETRAILS = trails;
    std::memcpy(common.MAINLAYERCIMAGE->p, pixels.data(), pixels.size());
    common.free_refunds();
  }
  QvCommon common;
  std::vector<TrailContainer> trails;
  std::vector<unsigned char> pixels;
};

void BM_FillCreate(benchmark::State& state) {
  FillPage page;
  PennibrixApi api;
  for (auto _ : state) {
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
    // (500, 500) is the centre of the square, so the four edges enclose the fill.
    if (!api.generate_fill_trail(&page.common, 1, "MAINLAYER", cv::Point(500, 500), 90)) {
      state.SkipWithError("fill failed");
      break;
    }
  }
}
BENCHMARK(BM_FillCreate)->Unit(benchmark::kMillisecond);

void BM_FullLayerRedrawBaseline(benchmark::State& state) {
  FillPage page;
  for (auto _ : state) {
    // Needs no reset between iterations, because a redraw starts by filling the layer white.
    redrawTrails(page.common.MAINLAYERCIMAGE, page.common.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false,
                 true);
  }
}
BENCHMARK(BM_FullLayerRedrawBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
