// Page redraw of a dense page: 3,000 pen strokes of mixed draw versions (1, 3
// and 4) and pen types at the 1404 x 1872 page ("R7Q") and the 1920 x 2560
// page ("T7"), and of a uniform page (the same strokes all written with one
// version-3 pen in one colour, so that they form one batch). Measured:
// - redrawTrails from the samples (fresh strokes every iteration, as after a
//   change of page size) and from the stored outlines (the strokes as a page
//   read back from its file holds them);
// - the same strokes drawn one by one through draw_line_hw (every stroke
//   resolved on its own), from samples and from outlines, the baselines the
//   batching of redrawTrails is measured against;
// - filling the page white, the floor of any redraw.
// Information lines are silenced so that only the drawing is timed.
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_utility.h"

namespace {

const int kSilenced = [] {
  FLAGS_minloglevel = google::GLOG_WARNING;
  return 0;
}();

constexpr int kStrokes = 3000;

// Machine type 3 for the 1404-wide page, 5 for the 1920-wide one.
int machineOf(int width) { return width == 1920 ? 5 : 3; }

// Strokes of 20 to 60 samples wandering over the page, in the digitiser
// frame of the machine type; a third each of draw versions 1, 3 and 4, pen
// types among the ballpoint, fountain, marker, speed and brush pens.
std::vector<TrailContainer> densePage(int width, bool uniform) {
  const int machine = machineOf(width);
  const std::string name = convert_machine_type(machine);
  const CIMAGESIZE size = get_cimagesize(1000, name);
  const int maxX = get_real_maxx_by_rotation(machine, 1000), maxY = get_real_maxy_by_rotation(machine, 1000);
  const int versions[] = {1, 3, 4};
  const int pens[] = {1, 2, 5, 7, 12, 14};
  std::mt19937 rng(11);
  std::vector<TrailContainer> trails;
  trails.reserve(kStrokes);
  for (int s = 0; s < kStrokes; ++s) {
    TrailContainer t;
    t.maxX = maxX;
    t.maxY = maxY;
    t.penType = pens[rng() % 6];
    t.penColor = s % 7 == 0 ? 100 : 0;
    t.m_thickness = 200 + static_cast<int>(rng() % 400);
    t.m_drawVersion = versions[s % 3];
    if (uniform) {
      t.penType = 2;
      t.penColor = 0;
      t.m_drawVersion = 3;
    }
    t.walcomEmrType = 26;
    t.m_trailNumInPage = s + 1;
    int x = 20 + static_cast<int>(rng() % (size.width - 40)), y = 20 + static_cast<int>(rng() % (size.height - 40));
    const int n = 20 + static_cast<int>(rng() % 41);
    for (int i = 0; i < n; ++i) {
      x = std::min(std::max(x + static_cast<int>(rng() % 9) - 3, 0), size.width - 1);
      y = std::min(std::max(y + static_cast<int>(rng() % 7) - 3, 0), size.height - 1);
      t.m_points.push_back(get_rup0point_by_lup0point(cv::Point(x, y), maxX, maxY, 1000, name));
      t.pressures.push_back(1000 + static_cast<int>(rng() % 3000));
      t.angles.push_back(kelvoPoint{0, 0});
      t.flagDraw.push_back(true);
    }
    trails.push_back(std::move(t));
  }
  return trails;
}

using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

Image pageImage(int width) {
  const CIMAGESIZE size = get_cimagesize(1000, convert_machine_type(machineOf(width)));
  return Image(kelvoCreateImage(size.width, size.height, 1, 255), kelvoDestroyImage);
}

// Draws fresh copies of the dense page with `draw` every iteration.
template <typename Draw>
void drawFreshPage(benchmark::State& state, Draw draw) {
  const int width = static_cast<int>(state.range(0));
  const std::vector<TrailContainer> page = densePage(width, state.range(1) != 0);
  Image image = pageImage(width);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TrailContainer> trails = page;
    setCimageValue(image.get(), 255);
    state.ResumeTiming();
    draw(image.get(), trails);
    benchmark::DoNotOptimize(image->p);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStrokes);
}

void BM_redrawTrails_from_samples(benchmark::State& state) {
  drawFreshPage(state, [](CIMAGE* image, std::vector<TrailContainer>& trails) {
    redrawTrails(image, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  });
}

// Draws the dense page with `draw` every iteration, its strokes holding the
// outlines of a first redraw.
template <typename Draw>
void drawStoredPage(benchmark::State& state, Draw draw) {
  const int width = static_cast<int>(state.range(0));
  std::vector<TrailContainer> trails = densePage(width, state.range(1) != 0);
  Image image = pageImage(width);
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  for (auto _ : state) {
    draw(image.get(), trails);
    benchmark::DoNotOptimize(image->p);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStrokes);
}

void BM_redrawTrails_from_outlines(benchmark::State& state) {
  drawStoredPage(state, [](CIMAGE* image, std::vector<TrailContainer>& trails) {
    redrawTrails(image, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  });
}

void BM_draw_line_hw_each_from_samples(benchmark::State& state) {
  drawFreshPage(state, [](CIMAGE* image, std::vector<TrailContainer>& trails) {
    for (TrailContainer& t : trails) draw_line_hw(image, t, 0, nullptr, cv::Point(0, 0), false);
  });
}

void BM_draw_line_hw_each_from_outlines(benchmark::State& state) {
  drawStoredPage(state, [](CIMAGE* image, std::vector<TrailContainer>& trails) {
    setCimageValue(image, 255);
    for (TrailContainer& t : trails) draw_line_hw(image, t, 0, nullptr, cv::Point(0, 0), false);
  });
}

void BM_fill_page_white(benchmark::State& state) {
  Image image = pageImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    setCimageValue(image.get(), 255);
    benchmark::DoNotOptimize(image->p);
    benchmark::ClobberMemory();
  }
}

// Arguments: page width, and 1 for the uniform page (0 mixed).
BENCHMARK(BM_redrawTrails_from_samples)->ArgsProduct({{1404, 1920}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_redrawTrails_from_outlines)->ArgsProduct({{1404, 1920}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_draw_line_hw_each_from_samples)->ArgsProduct({{1404, 1920}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_draw_line_hw_each_from_outlines)->ArgsProduct({{1404, 1920}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fill_page_white)->Arg(1404)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace
