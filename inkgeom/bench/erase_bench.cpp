// The stroke eraser on a page of 1404 x 1872 pixels with 2,000 strokes: one
// eraser move that touches 10 or 100 of them, byte against packed-bit
// images, one against three threads, with and without releasing the kept
// work images after the move (the note engine releases them every time).
// Baseline in the same run: copying the page's stroke vector, which each
// iteration does untimed to start from the same page.
#include <benchmark/benchmark.h>

#include <vector>

#include "tools/getpointsrect.h"

namespace {

constexpr int W = 1404;
constexpr int H = 1872;
constexpr int kColumns = 40;
constexpr int kRows = 50;
constexpr int kCellW = 35;
constexpr int kCellH = 37;

void setBox(TrailContainer& t, float x0, float y0, float x1, float y1) {
  t.m_contoursSrc = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
  t.m_hierarchy = {cv::Vec4i(-1, -1, -1, -1)};
  t.rrd.upLeftPointX = static_cast<int>(x0);
  t.rrd.upLeftPointY = static_cast<int>(y0);
  t.rrd.downRightPointX = static_cast<int>(x1);
  t.rrd.downRightPointY = static_cast<int>(y1);
}

// 2,000 bars of 28 x 8 pixels, one per cell of a 40 x 50 grid.
const std::vector<TrailContainer>& page() {
  static const std::vector<TrailContainer> strokes = [] {
    std::vector<TrailContainer> out;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        TrailContainer t;
        t.penType = 1;
        t.penColor = 0;
        t.layer = 0;
        t.m_trailNumInPage = r * kColumns + c + 1;
        const float x = static_cast<float>(c * kCellW + 3), y = static_cast<float>(r * kCellH + 10);
        setBox(t, x, y, x + 28, y + 8);
        out.push_back(t);
      }
    }
    return out;
  }();
  return strokes;
}

// 10 hits: a band 8 wide down one column over 10 rows. 100 hits: a band
// from the middle of one column to the middle of the column two further on,
// over 34 rows (68 strokes cut, 34 covered).
TrailContainer eraseLine(int hits, int drawVersion) {
  TrailContainer t;
  t.penColor = 255;
  t.penType = 1;
  t.layer = 0;
  t.m_trailNumInPage = kRows * kColumns + 1;
  t.m_drawVersion = drawVersion;
  t.m_redrawWidth = W;
  t.m_redrawHeight = H;
  const float x0 = 5 * kCellW + 14;
  if (hits == 10) {
    setBox(t, x0, 5, x0 + 8, 10 * kCellH);
  } else {
    setBox(t, x0, 5, x0 + 2 * kCellW, 34 * kCellH);
  }
  return t;
}

void BM_CopyPage(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<TrailContainer> trails = page();
    benchmark::DoNotOptimize(trails.data());
  }
}
BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond);

// Arguments: hits, draw version (1 byte images, 3 packed), threads, release after the move.
void BM_EraseTrail(benchmark::State& state) {
  const int hits = static_cast<int>(state.range(0));
  const int version = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const bool release = state.range(3) != 0;
  size_t pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TrailContainer> trails = page();
    TrailContainer line = eraseLine(hits, version);
    trails.push_back(line);
    std::vector<int> fiveStars;
    std::vector<TrailContainer> unused;
    state.ResumeTiming();
    eraseTrail(line, trails, fiveStars, unused, threads);
    if (release) releaseEraseTrailBigImageFindByBit();
    state.PauseTiming();
    pieces = trails.size() - page().size() - 1;
    trails.clear();
    state.ResumeTiming();
  }
  state.counters["pieces"] = static_cast<double>(pieces);
  releaseEraseTrailBigImageFindByBit();
}
BENCHMARK(BM_EraseTrail)
    ->ArgNames({"hits", "version", "threads", "release"})
    ->ArgsProduct({{10, 100}, {1, 3}, {1, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
