// Times redrawTrails of one dense page of handwriting: 3,000 words of 60
// pressure samples (ten pages of 300 words from the sample generator, seeds 1
// to 10, laid over one another) in the pressure pen (pen type 1, draw version
// 3, thickness 300, black), redrawn into the 1404 x 1872 main layer from the
// samples (fresh copies of the strokes every iteration, made and freed
// untimed, as after a change of page size), with the blend flag off
// (argument 0: the bitmap exports' redraw) and on (1: every other redraw).
// All the strokes form one batch, so the figure is the page redraw's own
// per-stroke cost: rasterising, tracing and keeping the outline, collecting
// the stroke in the shared bit image, and the one mapping at the end.
// BM_redrawTrailsHandwritingOutlines: the same page redrawn from the outlines
// a first redraw kept, the samples taken away (as strokes kept only as
// outlines are drawn): the outline fill's share of a redraw.
// Baseline in the same run: BM_fillPageWhite, the white fill every redraw
// starts with. Single thread (cv::setNumThreads(1); run with
// OMP_NUM_THREADS=1 and taskset). Report: seconds per stroke ("stroke").
// Information lines are silenced so that only the drawing is timed.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "handwriting.h"
#include "qv_basic/qv_drawing.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_utility.h"

namespace {

const int kSilenced = [] {
  FLAGS_minloglevel = google::GLOG_WARNING;
  cv::setNumThreads(1);
  return 0;
}();

constexpr int kPages = 10, kWordsPerPage = 300, kSamples = 60;

const std::vector<TrailContainer>& handwritingPage() {
  static const std::vector<TrailContainer> page = [] {
    sample::Pen pen;
    pen.type = 1;
    pen.drawVersion = 3;
    std::vector<TrailContainer> out;
    for (uint32_t seed = 1; seed <= kPages; ++seed)
      for (TrailContainer& t : sample::handwrittenPage(kWordsPerPage, kSamples, pen, seed)) out.push_back(std::move(t));
    return out;
  }();
  return page;
}

using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

Image pageImage() { return Image(kelvoCreateImage(sample::kPageWidth, sample::kPageHeight, 1, 255), kelvoDestroyImage); }

void countStrokes(benchmark::State& state, size_t strokes) {
  state.counters["stroke"] = benchmark::Counter(
      static_cast<double>(strokes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Redraws fresh copies of `page` (copied and freed untimed) every iteration.
void redrawCopies(benchmark::State& state, const std::vector<TrailContainer>& page, CIMAGE* image, bool blend) {
  std::vector<TrailContainer> trails;
  for (auto _ : state) {
    state.PauseTiming();
    trails.clear();
    trails = page;
    state.ResumeTiming();
    redrawTrails(image, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, blend);
    benchmark::DoNotOptimize(image->p);
  }
  countStrokes(state, page.size());
}

void BM_redrawTrailsHandwriting(benchmark::State& state) {
  Image image = pageImage();
  redrawCopies(state, handwritingPage(), image.get(), state.range(0) != 0);
}
// Argument: the blend flag.
BENCHMARK(BM_redrawTrailsHandwriting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_redrawTrailsHandwritingOutlines(benchmark::State& state) {
  const bool blend = state.range(0) != 0;
  Image image = pageImage();
  std::vector<TrailContainer> outlined = handwritingPage();
  redrawTrails(image.get(), outlined, "MAINLAYER", nullptr, cv::Point(0, 0), false, blend);
  for (TrailContainer& t : outlined) {
    t.m_points.clear();
    t.pressures.clear();
    t.angles.clear();
    t.flagDraw.clear();
    t.timestamp.clear();
  }
  redrawCopies(state, outlined, image.get(), blend);
}
// Argument: the blend flag.
BENCHMARK(BM_redrawTrailsHandwritingOutlines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_fillPageWhite(benchmark::State& state) {
  Image image = pageImage();
  for (auto _ : state) {
    setCimageValue(image.get(), 255);
    benchmark::DoNotOptimize(image->p);
    benchmark::ClobberMemory();
  }
  countStrokes(state, handwritingPage().size());
}
BENCHMARK(BM_fillPageWhite)->Unit(benchmark::kMillisecond);

}  // namespace
