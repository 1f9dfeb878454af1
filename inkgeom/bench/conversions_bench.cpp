// Times the stroke-to-image conversions, the ink bounding box, run-list
// compression and the image merge on a 1404 x 1872 page with 3000 synthetic
// strokes, each against a baseline measured in the same run that computes
// the same result: BM_Baseline_Lines draws TrailsContainer2normalMat's
// lines with cv::line onto the same image (its setup checks that the two
// images are equal), BM_Baseline_BoundingRectOfInk finds the ink's box with
// OpenCV's compare, findNonZero and boundingRect, BM_Baseline_Memcpy copies
// the page. Every benchmark here runs on one thread: none of these calls
// fans out over OpenMP or OpenCV's parallel loop.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "draw_line/cimage.h"
#include "tools/compressData.h"
#include "tools/getNon0Area.h"
#include "tools/pointer2mat.h"

namespace {

constexpr int PAGE_WIDTH = 1404;
constexpr int PAGE_HEIGHT = 1872;
constexpr int STROKE_COUNT = 3000;

// Handwriting-like random walks: 20 to 80 points a stroke, inside the page.
const std::vector<TrailContainer>& pageStrokes() {
  static const std::vector<TrailContainer> strokes = [] {
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<int> startX(20, PAGE_WIDTH - 120), startY(20, PAGE_HEIGHT - 120);
    std::uniform_int_distribution<int> length(20, 80), step(-3, 5);
    std::vector<TrailContainer> list(STROKE_COUNT);
    for (auto& t : list) {
      cv::Point p(startX(rng), startY(rng));
      int n = length(rng);
      for (int i = 0; i < n; ++i) {
        p.x = std::min(std::max(p.x + step(rng), 0), PAGE_WIDTH - 1);
        p.y = std::min(std::max(p.y + step(rng) - 1, 0), PAGE_HEIGHT - 1);
        t.m_points.push_back(p);
      }
      t.flagDraw.assign(t.m_points.size(), true);
    }
    return list;
  }();
  return strokes;
}

size_t pointCount() {
  size_t n = 0;
  for (const auto& t : pageStrokes()) n += t.m_points.size();
  return n;
}

// The page with the strokes drawn black on white.
const cv::Mat& inkedPage() {
  static const cv::Mat page = [] {
    cv::Mat ink = TrailsContainer2normalMat(pageStrokes(), 2);
    cv::Mat white(PAGE_HEIGHT, PAGE_WIDTH, CV_8UC1, cv::Scalar(255));
    cv::Rect r(0, 0, std::min(ink.cols, PAGE_WIDTH), std::min(ink.rows, PAGE_HEIGHT));
    white(r).setTo(cv::Scalar(0), ink(r));
    return white;
  }();
  return page;
}

void BM_TrailsContainer2Points(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TrailsContainer2Points(pageStrokes()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointCount()));
}
BENCHMARK(BM_TrailsContainer2Points)->Unit(benchmark::kMicrosecond);

void BM_Filter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(filter(pageStrokes()));
  state.SetItemsProcessed(state.iterations() * STROKE_COUNT);
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMicrosecond);

void BM_TrailsContainer2normalMat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TrailsContainer2normalMat(pageStrokes(), 2));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointCount()));
}
BENCHMARK(BM_TrailsContainer2normalMat)->Unit(benchmark::kMicrosecond);

// The lines of the strokes as TrailsContainer2normalMat lays them out: each
// stroke's drawn points, moved so that the ink's top left lies at (0, 0), on
// an image of the ink's extent and 2 more pixels.
struct ShiftedLines {
  std::vector<std::vector<cv::Point>> lines;
  cv::Size size;
};

const ShiftedLines& shiftedLines() {
  static const ShiftedLines shifted = [] {
    ShiftedLines s;
    cv::Rect ink;
    for (const auto& t : pageStrokes()) ink = ink.empty() ? cv::boundingRect(t.m_points) : (ink | cv::boundingRect(t.m_points));
    for (const auto& t : pageStrokes()) {
      std::vector<cv::Point> line;
      for (const cv::Point& p : t.m_points) line.push_back(p - ink.tl());
      s.lines.push_back(std::move(line));
    }
    s.size = cv::Size(ink.width + 2, ink.height + 2);
    return s;
  }();
  return shifted;
}

// The baseline's image: every segment drawn with cv::line, as OpenCV draws
// a polyline without joining its segments.
cv::Mat baselineLines() {
  const ShiftedLines& s = shiftedLines();
  cv::Mat image = cv::Mat::zeros(s.size, CV_8UC1);
  for (const auto& line : s.lines) {
    for (size_t i = 1; i < line.size(); ++i) cv::line(image, line[i - 1], line[i], cv::Scalar(255), 2, cv::LINE_8);
  }
  return image;
}

// Baseline: the same lines drawn straight with OpenCV, on the same image;
// its setup checks once that both images are equal.
void BM_Baseline_Lines(benchmark::State& state) {
  const cv::Mat ours = TrailsContainer2normalMat(pageStrokes(), 2);
  const cv::Mat theirs = baselineLines();
  if (ours.size() != theirs.size() || cv::countNonZero(ours != theirs) != 0) {
    state.SkipWithError("the baseline draws another image than TrailsContainer2normalMat");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(baselineLines().data);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointCount()));
}
BENCHMARK(BM_Baseline_Lines)->Unit(benchmark::kMicrosecond);

void BM_TrailsContainer2Mat(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(TrailsContainer2Mat(pageStrokes(), side, side, 1));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointCount()));
}
BENCHMARK(BM_TrailsContainer2Mat)->Arg(128)->Arg(1404)->Unit(benchmark::kMicrosecond);

void BM_GetMatNone0Area_Gray(benchmark::State& state) {
  const cv::Mat& page = inkedPage();
  for (auto _ : state) benchmark::DoNotOptimize(getMatNone0Area(page));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total()));
}
BENCHMARK(BM_GetMatNone0Area_Gray)->Unit(benchmark::kMicrosecond);

void BM_GetMatNone0Area_Rgba(benchmark::State& state) {
  cv::Mat rgba;
  cv::cvtColor(inkedPage(), rgba, cv::COLOR_GRAY2BGRA);
  for (auto _ : state) benchmark::DoNotOptimize(getMatNone0Area(rgba));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rgba.total() * rgba.elemSize()));
}
BENCHMARK(BM_GetMatNone0Area_Rgba)->Unit(benchmark::kMicrosecond);

// Baseline: OpenCV's compare, findNonZero and boundingRect.
void BM_Baseline_BoundingRectOfInk(benchmark::State& state) {
  const cv::Mat& page = inkedPage();
  std::vector<cv::Point> points;
  auto inkBox = [&page, &points] {
    cv::Mat mask = page != page.at<unsigned char>(0, 0);
    cv::findNonZero(mask, points);
    return cv::boundingRect(points);
  };
  if (inkBox() != getMatNone0Area(page)) {
    state.SkipWithError("the baseline finds another box than getMatNone0Area");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(inkBox());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total()));
}
BENCHMARK(BM_Baseline_BoundingRectOfInk)->Unit(benchmark::kMicrosecond);

void BM_CompressData(benchmark::State& state) {
  cv::Mat page = inkedPage().clone();
  CIMAGE image = Mat2Cimage(page);
  for (auto _ : state) {
    TrailContainer t;
    compressData(&image, t);
    benchmark::DoNotOptimize(t.m_compressRows.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total()));
}
BENCHMARK(BM_CompressData)->Unit(benchmark::kMicrosecond);

void BM_UnCompressData(benchmark::State& state) {
  cv::Mat page = inkedPage().clone();
  CIMAGE image = Mat2Cimage(page);
  TrailContainer t;
  compressData(&image, t);
  t.penColor = 0;
  cv::Mat target(PAGE_HEIGHT, PAGE_WIDTH, CV_8UC1, cv::Scalar(255));
  CIMAGE out = Mat2Cimage(target);
  for (auto _ : state) {
    unCompressData(&out, t);
    benchmark::DoNotOptimize(out.p);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total()));
}
BENCHMARK(BM_UnCompressData)->Unit(benchmark::kMicrosecond);

void BM_CopyCimage_Merge(benchmark::State& state) {
  cv::Mat src = inkedPage().clone();
  cv::Mat dst(PAGE_HEIGHT, PAGE_WIDTH, CV_8UC1, cv::Scalar(128));
  CIMAGE s = Mat2Cimage(src);
  CIMAGE d = Mat2Cimage(dst);
  URegion r{0, 0, PAGE_WIDTH, PAGE_HEIGHT};
  for (auto _ : state) {
    bool changed = false;
    copyCimage(&s, &r, &d, &r, changed, 255);
    benchmark::DoNotOptimize(changed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.total()));
}
BENCHMARK(BM_CopyCimage_Merge)->Unit(benchmark::kMicrosecond);

// Baseline: a plain copy of the page.
void BM_Baseline_Memcpy(benchmark::State& state) {
  const cv::Mat& page = inkedPage();
  std::vector<unsigned char> out(page.total());
  for (auto _ : state) {
    std::memcpy(out.data(), page.data, out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total()));
}
BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
