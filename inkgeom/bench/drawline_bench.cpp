// Segment drawer on a page: 3000 strokes of 60 pressure samples drawn with
// drawLine into a 1404 x 1872 gray image, for the square pen (0), the marker
// square (5) and the marker disc with flat caps (11). The baseline draws the
// same polylines with cv::polylines at the pen's width in the same run.
// Report: seconds per stroke ("stroke" counter).
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/drawline.h"
#include "draw_line/drawpara.h"
#include "draw_line/sparsetrail.h"

namespace {

constexpr int kWidth = 1404, kHeight = 1872, kStrokes = 3000, kSamples = 60, kThickness = 400;

struct Stroke {
  std::vector<cv::Point> points;
  std::vector<int> pressures;
};

const std::vector<Stroke>& page() {
  static const std::vector<Stroke> strokes = [] {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> startX(40, kWidth - 240), startY(40, kHeight - 240), step(-2, 6),
        pressure(500, 3500);
    std::vector<Stroke> out(kStrokes);
    for (Stroke& s : out) {
      cv::Point p(startX(rng), startY(rng));
      for (int i = 0; i < kSamples; ++i) {
        s.points.push_back(p);
        s.pressures.push_back(pressure(rng));
        p += cv::Point(step(rng), step(rng) / 2);
      }
    }
    return out;
  }();
  return strokes;
}

struct Page {
  std::vector<unsigned char> pixels, maskPixels;
  CIMAGE image{}, mask{};
  Page() : pixels(kWidth * kHeight, 255), maskPixels(kWidth * kHeight, 0) {
    setCimageData(&image, pixels.data(), kWidth, kHeight, kWidth, 1);
    setCimageData(&mask, maskPixels.data(), kWidth, kHeight, kWidth, 1);
  }
};

void drawStroke(DRAW_PARA& para, Page& pg, const Stroke& s, int pen) {
  PointStateInfo state{};
  setEndPointStateInfo(pen, s.points, state);
  PointInfo2Draw a, b;
  for (size_t i = 1; i < s.points.size(); ++i) {
    a.x = s.points[i - 1].x;
    a.y = s.points[i - 1].y;
    a.pointIndex = static_cast<int>(i - 1);
    a.pressure = s.pressures[i - 1];
    b.x = s.points[i].x;
    b.y = s.points[i].y;
    b.pointIndex = i + 1 == s.points.size() ? -1 : static_cast<int>(i);
    b.pressure = s.pressures[i];
    a.thickness = b.thickness = kThickness;
    a.penType = b.penType = pen;
    a.penColor = b.penColor = 0;
    drawLine(&pg.image, &a, &b, &state, &pg.mask, false, para.pointsBetween2Points, 1, false, 1.0);
  }
}

void BM_DrawLinePage(benchmark::State& state) {
  const int pen = static_cast<int>(state.range(0));
  auto para = std::make_unique<DRAW_PARA>();
  Page pg;
  // A fixed time zone spares the C library a look at /etc/localtime for every log line.
  setenv("TZ", "UTC", 1);
  tzset();
  google::SetStderrLogging(google::GLOG_FATAL);
  FLAGS_minloglevel = google::GLOG_ERROR;  // the marker caps log every cap at information level
  for (auto _ : state) {
    for (const Stroke& s : page()) drawStroke(*para, pg, s, pen);
    benchmark::DoNotOptimize(pg.pixels.data());
  }
  state.counters["stroke"] =
      benchmark::Counter(kStrokes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawLinePage)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_OpenCvPolylinesPage(benchmark::State& state) {
  cv::Mat image(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  const int width = 2 * kThickness / 100;
  for (auto _ : state) {
    for (const Stroke& s : page()) cv::polylines(image, s.points, false, cv::Scalar(0), width, cv::LINE_8);
    benchmark::DoNotOptimize(image.data);
  }
  state.counters["stroke"] =
      benchmark::Counter(kStrokes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenCvPolylinesPage)->Unit(benchmark::kMillisecond);

}  // namespace
