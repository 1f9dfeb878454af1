// Stroke editing on a page of 1404 x 1872 pixels: the lasso over 2,000
// strokes against a plain polygon test of every outline point, and the fill
// tool on a whole page against OpenCV's flood fill alone. The baselines run
// in the same program; compare time per call.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "tools/getpointsrect.h"

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

// 2,000 strokes: closed outlines of 40 points round random centres.
const std::vector<TrailContainer>& strokes() {
  static const std::vector<TrailContainer> list = [] {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(20, W - 20), y(20, H - 20), r(3, 15);
    std::vector<TrailContainer> out;
    for (int i = 0; i < 2000; ++i) {
      TrailContainer t;
      const float cx = x(rng), cy = y(rng), radius = r(rng);
      std::vector<cv::Point2f> c;
      for (int k = 0; k < 40; ++k) {
        const float a = static_cast<float>(k) * 6.2831853f / 40;
        c.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
      }
      t.m_contoursSrc = {c};
      t.m_hierarchy = {cv::Vec4i(-1, -1, -1, -1)};
      t.rrd.upLeftPointX = static_cast<int>(cx - radius);
      t.rrd.upLeftPointY = static_cast<int>(cy - radius);
      t.rrd.downRightPointX = static_cast<int>(cx + radius);
      t.rrd.downRightPointY = static_cast<int>(cy + radius);
      t.m_trailNumInPage = i + 1;
      out.push_back(t);
    }
    return out;
  }();
  return list;
}

// A concave lasso over about half of the page, in page pixels.
const std::vector<cv::Point>& lassoPoints() {
  static const std::vector<cv::Point> points = {{100, 100}, {1300, 150}, {1250, 900}, {700, 600},
                                                {650, 1700}, {150, 1750}};
  return points;
}

TrailContainer lasso() {
  TrailContainer t;
  t.m_points = lassoPoints();
  t.flagDraw.assign(t.m_points.size(), true);
  t.maxX = W - 1;
  t.maxY = H - 1;
  t.m_emrPointAxis = 0;
  t.m_redrawWidth = W;
  t.m_redrawHeight = H;
  return t;
}

void BM_findTrailsContourInBox(benchmark::State& state) {
  std::vector<TrailContainer> list = strokes();
  size_t selected = 0;
  for (auto _ : state) {
    TrailContainer l = lasso();
    std::vector<TrailContainer> notIn;
    selected = findTrailsContourInBox(list, l, 0.95, notIn, false, 2, false, false).size();
    benchmark::DoNotOptimize(selected);
  }
  state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_findTrailsContourInBox)->Unit(benchmark::kMillisecond);

// Baseline: cv::pointPolygonTest of every outline point against the lasso.
void BM_baselinePolygonTestPerPoint(benchmark::State& state) {
  const std::vector<TrailContainer>& list = strokes();
  std::vector<cv::Point2f> polygon;
  for (const auto& p : lassoPoints()) polygon.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  size_t selected = 0;
  for (auto _ : state) {
    selected = 0;
    for (const auto& t : list) {
      size_t inside = 0, total = 0;
      for (const auto& p : t.m_contoursSrc[0]) {
        ++total;
        inside += cv::pointPolygonTest(polygon, p, false) >= 0 ? 1 : 0;
      }
      selected += 0.95 * static_cast<double>(total) <= static_cast<double>(inside) ? 1 : 0;
    }
    benchmark::DoNotOptimize(selected);
  }
  state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_baselinePolygonTestPerPoint)->Unit(benchmark::kMillisecond);

// A white page with black rings: the fill from the open white region covers
// nearly the whole page, with a hole per ring.
cv::Mat& ringPage() {
  static cv::Mat page = [] {
    cv::Mat p(H, W, CV_8UC1, cv::Scalar(255));
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> x(60, W - 60), y(60, H - 60);
    for (int i = 0; i < 200; ++i) cv::circle(p, {x(rng), y(rng)}, 25, 0, 2);
    return p;
  }();
  return page;
}

void BM_fillCurveAndGenTrail(benchmark::State& state) {
  cv::Mat& page = ringPage();
  size_t contours = 0;
  for (auto _ : state) {
    const TrailContainer t = fillCurveAndGenTrail(page, {3, 3}, 100, 0, 2, false, 30, 3);
    contours = t.m_contoursSrc.size();
    benchmark::DoNotOptimize(contours);
  }
  state.counters["contours"] = static_cast<double>(contours);
}
BENCHMARK(BM_fillCurveAndGenTrail)->Unit(benchmark::kMillisecond);

// Baseline: OpenCV's mask-only flood fill of the same region alone.
void BM_baselineFloodFill(benchmark::State& state) {
  cv::Mat& page = ringPage();
  for (auto _ : state) {
    cv::Mat mask = cv::Mat::zeros(H + 2, W + 2, CV_8UC1);
    benchmark::DoNotOptimize(
        cv::floodFill(page, mask, {3, 3}, 100, nullptr, 0, 0, 4 | cv::FLOODFILL_MASK_ONLY));
  }
}
BENCHMARK(BM_baselineFloodFill)->Unit(benchmark::kMillisecond);

}  // namespace
