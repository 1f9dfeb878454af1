// Renderer entry on a dense page: 3000 strokes of 60 samples, draw versions
// 1, 3 and 4 in turn (first, packed-bit and brush generations; pens 1, 11, 0
// and 5 for versions 1 and 3, pens 12 and 14 for version 4), drawn through
// draw_line_with_write_list into a gray page of 1404 x 1872 or 1920 x 2560.
// Each iteration draws fresh copies (no stored outlines). The second figure
// redraws the same strokes from the outlines the first pass stored. The
// baseline draws the same polylines with cv::polylines in the same run.
// Report: seconds per stroke ("stroke" counter).
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/points2line.h"

namespace {

constexpr int kStrokes = 3000, kSamples = 60;

cv::Size pageSize(int64_t index) { return index == 0 ? cv::Size(1404, 1872) : cv::Size(1920, 2560); }

// Handwriting-like strokes; the digitiser frame equals the page, so samples
// map one to one.
// version 0: versions 1, 3 and 4 in turn; else that version for every stroke.
std::vector<TrailContainer> page(cv::Size size, int version = 0) {
  std::mt19937 rng(2025);
  std::uniform_int_distribution<int> startX(40, size.width - 240), startY(40, size.height - 240), step(-2, 6),
      pressure(500, 3500);
  const int versions[] = {1, 3, 4};
  const int pens[3][4] = {{1, 11, 0, 5}, {1, 11, 0, 5}, {12, 14, 12, 14}};
  std::vector<TrailContainer> out(kStrokes);
  for (int k = 0; k < kStrokes; ++k) {
    TrailContainer& t = out[k];
    cv::Point p(startX(rng), startY(rng));
    for (int i = 0; i < kSamples; ++i) {
      t.m_points.push_back(p);
      t.pressures.push_back(static_cast<uint16_t>(pressure(rng)));
      p += cv::Point(step(rng), step(rng) / 2);
    }
    t.maxX = size.width;
    t.maxY = size.height;
    t.m_emrPointAxis = 0;
    t.walcomEmrType = 26;
    const int v = version == 0 ? k % 3 : (version == 1 ? 0 : (version == 3 ? 1 : 2));
    t.m_drawVersion = versions[v];
    t.penType = pens[v][(k / 3) % 4];
    t.penColor = 0;
    t.m_thickness = 300;
    t.rrd.predictName = "others";
  }
  return out;
}

struct Page {
  cv::Mat img;
  CIMAGE c{};
  explicit Page(cv::Size s) : img(s, CV_8UC1, cv::Scalar(255)) {
    setCimageData(&c, img.data, img.cols, img.rows, static_cast<int>(img.step), 1);
  }
};

void quietLogs() {
  // A fixed time zone spares the C library a look at /etc/localtime for every log line.
  setenv("TZ", "UTC", 1);
  tzset();
  google::SetStderrLogging(google::GLOG_FATAL);
  FLAGS_minloglevel = google::GLOG_ERROR;  // the generations log every stroke at information level
}

void drawAll(DRAW_PARA& para, Page& pg, std::vector<TrailContainer>& strokes) {
  for (TrailContainer& t : strokes)
    draw_line_with_write_list(para, &pg.c, t, {}, false, 1, nullptr, t.m_drawVersion, cv::Point(0, 0));
}

void perStroke(benchmark::State& state) {
  state.counters["stroke"] =
      benchmark::Counter(kStrokes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RendererEntryPage(benchmark::State& state) {
  quietLogs();
  const cv::Size size = pageSize(state.range(0));
  auto para = std::make_unique<DRAW_PARA>();
  Page pg(size);
  const std::vector<TrailContainer> fresh = page(size, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TrailContainer> strokes = fresh;
    state.ResumeTiming();
    drawAll(*para, pg, strokes);
    benchmark::DoNotOptimize(pg.img.data);
  }
  perStroke(state);
}
// Arguments: page size (0: 1404 x 1872, 1: 1920 x 2560), draw version (0: mixed).
BENCHMARK(BM_RendererEntryPage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond);

void BM_RendererEntryFromOutlines(benchmark::State& state) {
  quietLogs();
  const cv::Size size = pageSize(state.range(0));
  auto para = std::make_unique<DRAW_PARA>();
  Page pg(size);
  std::vector<TrailContainer> strokes = page(size);
  drawAll(*para, pg, strokes);
  for (auto _ : state) {
    drawAll(*para, pg, strokes);
    benchmark::DoNotOptimize(pg.img.data);
  }
  perStroke(state);
}
BENCHMARK(BM_RendererEntryFromOutlines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenCvPolylinesPage(benchmark::State& state) {
  const cv::Size size = pageSize(state.range(0));
  cv::Mat image(size, CV_8UC1, cv::Scalar(255));
  const std::vector<TrailContainer> strokes = page(size);
  for (auto _ : state) {
    for (const TrailContainer& t : strokes) cv::polylines(image, t.m_points, false, cv::Scalar(0), 6, cv::LINE_8);
    benchmark::DoNotOptimize(image.data);
  }
  perStroke(state);
}
BENCHMARK(BM_OpenCvPolylinesPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
