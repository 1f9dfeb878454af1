// The rasteriser on a page of 3000 strokes of 60 pressure samples, 1404 x 1872
// gray, single-threaded.
// BM_DrawLinePage: the segment drawer drawLine alone, straight into the page,
// for the square pen (0), the pressure pen (1), the marker square (5) and the
// marker disc with flat caps (11).
// BM_StrokePage: whole strokes through the renderer entry
// draw_line_with_write_list (rasterise, trace and store the outline, map into
// the page) for draw versions 1, 3 and 4; the pressure pen (1) and the other
// pens. Each iteration draws fresh copies of the strokes (no stored outlines;
// neither the copy nor the freeing of the strokes drawn is timed).
// Baseline: the same polylines drawn with cv::polylines at the pen's width in
// the same run. Report: seconds per stroke ("stroke" counter).
// BM_HandwritingPage: the same entry on a page of 3000 handwritten words (ten
// pages of 300 words of 60 pressure samples from the sample generator, laid
// over one another as a dense page): the short strokes a note is made of,
// where a stroke's fixed costs weigh more. Pen 1 in draw versions 1, 3 and 4,
// then the other pens. Baseline: BM_OpenCvPolylinesHandwriting, cv::polylines
// of the same points at the pen's width.
// BM_OpenCvTraceFillHandwriting: of BM_HandwritingPage/1/<pen>, the OpenCV
// calls alone (cv::findContours on each stroke's inverted ink, just copied
// into a work image, and cv::drawContours filling its outline), less the
// copy's own time: about the floor under draw version 1, whose trace and
// fill are those calls. BM_OpenCvTraceFillPage: the same of
// BM_StrokePage/1/<pen>/300.
// BM_TraceHandwriting: of BM_HandwritingPage/<3 or 4>/<pen>, the outline trace
// alone, by the engine's packed finder against cv::findContours on the same
// quarter-pixel ink. BM_TracePage: the same of BM_StrokePage/<3 or 4>/<pen>/300.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <android/log.h>
#include <platform/log_capture.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/drawline.h"
#include "draw_line/drawpara.h"
#include "draw_line/findContoursByBit.h"
#include "draw_line/points2line.h"
#include "draw_line/sparsetrail.h"
#include "basestruct.h"
#include "handwriting.h"

namespace {

constexpr int kWidth = 1404, kHeight = 1872, kStrokes = 3000, kSamples = 60, kThickness = 400;

struct Stroke {
  std::vector<cv::Point> points;
  std::vector<int> pressures;
  std::vector<kelvoPoint> tilts;
};

const std::vector<Stroke>& page() {
  static const std::vector<Stroke> strokes = [] {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> startX(40, kWidth - 240), startY(40, kHeight - 240), step(-2, 6),
        pressure(500, 3500);
    // Tilts (degrees) come from a generator of their own, so that the points
    // and pressures stay those of the earlier runs of this benchmark.
    std::mt19937 tilts(7);
    std::uniform_int_distribution<int> tilt(-60, 60);
    std::vector<Stroke> out(kStrokes);
    for (Stroke& s : out) {
      cv::Point p(startX(rng), startY(rng));
      for (int i = 0; i < kSamples; ++i) {
        s.points.push_back(p);
        s.pressures.push_back(pressure(rng));
        p += cv::Point(step(rng), step(rng) / 2);
      }
      for (int i = 0; i < kSamples; ++i)
        s.tilts.push_back({static_cast<int16_t>(tilt(tilts)), static_cast<int16_t>(tilt(tilts))});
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

void quietLogs() {
  // A fixed time zone spares the C library a look at /etc/localtime for every log line.
  setenv("TZ", "UTC", 1);
  tzset();
  google::SetStderrLogging(google::GLOG_FATAL);
  FLAGS_minloglevel = google::GLOG_ERROR;  // the drawers log every stroke and marker cap at information level
  // The speed pen logs most of its segments at information priority too.
  platform::logSetMinPriority(ANDROID_LOG_ERROR);
}

// Seconds per stroke of `strokes` iterations: the "stroke" counter.
void countStrokes(benchmark::State& state, size_t strokes) {
  state.counters["stroke"] = benchmark::Counter(static_cast<double>(strokes),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_DrawLinePage(benchmark::State& state) {
  const int pen = static_cast<int>(state.range(0));
  auto para = std::make_unique<DRAW_PARA>();
  Page pg;
  quietLogs();
  for (auto _ : state) {
    for (const Stroke& s : page()) drawStroke(*para, pg, s, pen);
    benchmark::DoNotOptimize(pg.pixels.data());
  }
  countStrokes(state, kStrokes);
}
BENCHMARK(BM_DrawLinePage)->Arg(0)->Arg(1)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

// The page's strokes as stored strokes of one pen and draw version; the
// digitiser frame equals the page, so samples map one to one.
std::vector<TrailContainer> trails(int version, int pen, int thickness) {
  std::vector<TrailContainer> out(kStrokes);
  for (int k = 0; k < kStrokes; ++k) {
    const Stroke& s = page()[k];
    TrailContainer& t = out[k];
    t.m_points = s.points;
    for (int p : s.pressures) t.pressures.push_back(static_cast<uint16_t>(p));
    t.angles = s.tilts;
    t.maxX = kWidth;
    t.maxY = kHeight;
    t.m_emrPointAxis = 0;
    t.walcomEmrType = 26;
    t.m_drawVersion = version;
    t.penType = pen;
    t.penColor = 0;
    t.m_thickness = thickness;
    t.rrd.predictName = "others";
  }
  return out;
}

// Draws fresh copies of the strokes (the copy not timed) through the entry
// with one context into one page, every iteration.
void drawThroughEntry(benchmark::State& state, const std::vector<TrailContainer>& fresh, int version) {
  quietLogs();
  auto para = std::make_unique<DRAW_PARA>();
  Page pg;
  std::vector<TrailContainer> strokes;
  for (auto _ : state) {
    // The last page's strokes are freed, and the fresh copies made, untimed:
    // the figure is the drawing alone.
    state.PauseTiming();
    strokes.clear();
    strokes = fresh;
    state.ResumeTiming();
    for (TrailContainer& t : strokes)
      draw_line_with_write_list(*para, &pg.image, t, {}, false, 1, nullptr, version, cv::Point(0, 0));
    benchmark::DoNotOptimize(pg.pixels.data());
  }
  countStrokes(state, fresh.size());
}

void BM_StrokePage(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0)), pen = static_cast<int>(state.range(1));
  drawThroughEntry(state, trails(version, pen, static_cast<int>(state.range(2))), version);
}
// Arguments: draw version, pen type, thickness (hundredths of the tip
// diameter in pixels: 300 is the usual 6-pixel pen). The pressure pen first.
BENCHMARK(BM_StrokePage)
    ->ArgsProduct({{1, 3, 4}, {1}, {300, 400}})
    ->ArgsProduct({{1, 3}, {0, 2, 5, 6, 7, 8, 10, 11}, {300}})
    ->ArgsProduct({{4}, {12, 14}, {300}})
    ->Unit(benchmark::kMillisecond);

void BM_OpenCvPolylinesPage(benchmark::State& state) {
  cv::Mat image(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  const int width = 2 * kThickness / 100;
  for (auto _ : state) {
    for (const Stroke& s : page()) cv::polylines(image, s.points, false, cv::Scalar(0), width, cv::LINE_8);
    benchmark::DoNotOptimize(image.data);
  }
  countStrokes(state, kStrokes);
}
BENCHMARK(BM_OpenCvPolylinesPage)->Unit(benchmark::kMillisecond);

// Ten pages of 300 handwritten words of 60 samples (seeds 1 to 10; seed 1 is
// the sample generator's realistic page without its title and link) in one
// pen and draw version.
constexpr int kHandwritingPages = 10, kHandwritingWords = 300;
std::vector<TrailContainer> handwriting(int version, int pen) {
  sample::Pen p;
  p.type = pen;
  p.drawVersion = version;
  std::vector<TrailContainer> out;
  for (uint32_t seed = 1; seed <= kHandwritingPages; ++seed)
    for (TrailContainer& t : sample::handwrittenPage(kHandwritingWords, 60, p, seed)) out.push_back(std::move(t));
  return out;
}

void BM_HandwritingPage(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0)), pen = static_cast<int>(state.range(1));
  drawThroughEntry(state, handwriting(version, pen), version);
}
// Arguments: draw version, pen type.
BENCHMARK(BM_HandwritingPage)
    ->ArgsProduct({{1, 3, 4}, {1}})
    ->ArgsProduct({{1, 3}, {0, 2, 5, 6, 7, 8, 10, 11}})
    ->ArgsProduct({{4}, {12, 14}})
    ->Unit(benchmark::kMillisecond);

void BM_OpenCvPolylinesHandwriting(benchmark::State& state) {
  cv::Mat image(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  const std::vector<TrailContainer> strokes = handwriting(3, 1);
  const int width = 2 * sample::Pen().thickness / 100;
  for (auto _ : state) {
    for (const TrailContainer& t : strokes) cv::polylines(image, t.m_points, false, cv::Scalar(0), width, cv::LINE_8);
    benchmark::DoNotOptimize(image.data);
  }
  countStrokes(state, strokes.size());
}
BENCHMARK(BM_OpenCvPolylinesHandwriting)->Unit(benchmark::kMillisecond);

// The ink of each stroke drawn through the engine in `version`, rebuilt by
// filling its stored outline scaled by `scale` (255 on 0, in the outline's
// box), with the box's place; strokes without an outline are left out.
struct RebuiltInk {
  cv::Mat ink;
  cv::Point at;
};

std::vector<RebuiltInk> rebuiltInk(const std::vector<TrailContainer>& fresh, int version, float scale) {
  std::vector<TrailContainer> strokes = fresh;
  auto para = std::make_unique<DRAW_PARA>();
  Page pg;
  std::vector<RebuiltInk> out;
  for (TrailContainer& t : strokes) {
    draw_line_with_write_list(*para, &pg.image, t, {}, false, 1, nullptr, version, cv::Point(0, 0));
    std::vector<std::vector<cv::Point>> outline;
    std::vector<cv::Point> all;
    for (const std::vector<cv::Point2f>& c : t.m_contoursSrc) {
      outline.emplace_back();
      for (const cv::Point2f& q : c) outline.back().emplace_back(cvRound(scale * q.x), cvRound(scale * q.y));
      all.insert(all.end(), outline.back().begin(), outline.back().end());
    }
    if (all.empty() || t.m_hierarchy.size() != outline.size()) continue;
    const cv::Rect box = cv::boundingRect(all);
    RebuiltInk r{cv::Mat::zeros(box.size(), CV_8UC1), box.tl()};
    cv::drawContours(r.ink, outline, -1, cv::Scalar(255), cv::FILLED, 8, t.m_hierarchy, INT_MAX, -box.tl());
    out.push_back(std::move(r));
  }
  return out;
}

// What draw version 1 hands to OpenCV, alone: for each stroke of a page
// (`fresh`, drawn in version 1), cv::findContours (tree, simple chains) on the stroke's
// inverted ink region, then cv::drawContours filling each outer outline with
// its holes into the page (a lone outline without links), as the engine
// calls them. The regions are rebuilt once, untimed, from the outlines that a
// first drawing through the engine stored. The engine traces a region it has
// just written, so each region is first copied into one work image (second
// argument 0: the copy alone; 1: the copy and the calls). The difference is
// the calls' time, which the page's drawing in version 1 pays within its own
// beside the engine's own work (stamping, inverting, storing); there, with
// the engine's heap and caches, the same calls run a few percent faster.
void openCvTraceFill(benchmark::State& state, const std::vector<TrailContainer>& fresh) {
  quietLogs();
  const bool calls = state.range(1) != 0;
  // Ink 255 on 0, as the finder is given it.
  const std::vector<RebuiltInk> regions = rebuiltInk(fresh, 1, 1.0f);
  cv::Mat image(kHeight, kWidth, CV_8UC1, cv::Scalar(255)), work(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  std::vector<cv::Mat> lone(1);
  for (auto _ : state) {
    for (const RebuiltInk& r : regions) {
      const cv::Rect place(r.at, r.ink.size());
      cv::Mat region = work(place & cv::Rect(0, 0, kWidth, kHeight));
      if (region.size() != r.ink.size()) continue;
      r.ink.copyTo(region);
      benchmark::DoNotOptimize(region.data);
      if (!calls) continue;
      cv::findContours(region, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
      for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] >= 0) continue;
        if (hierarchy[i][2] < 0) {
          lone[0] = cv::Mat(contours[i], false);
          cv::drawContours(image, lone, 0, cv::Scalar(0), cv::FILLED, 8, cv::noArray(), INT_MAX, r.at);
        } else {
          cv::drawContours(image, contours, static_cast<int>(i), cv::Scalar(0), cv::FILLED, 8, hierarchy, INT_MAX,
                           r.at);
        }
      }
    }
    benchmark::DoNotOptimize(image.data);
  }
  countStrokes(state, fresh.size());
}

void BM_OpenCvTraceFillHandwriting(benchmark::State& state) {
  openCvTraceFill(state, handwriting(1, static_cast<int>(state.range(0))));
}
// Arguments: pen type, as BM_HandwritingPage/1/<pen>; the copy alone (0) or
// with the calls (1).
BENCHMARK(BM_OpenCvTraceFillHandwriting)
    ->ArgsProduct({{0, 1, 2, 5, 6, 7, 8, 10, 11}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_OpenCvTraceFillPage(benchmark::State& state) {
  openCvTraceFill(state, trails(1, static_cast<int>(state.range(0)), 300));
}
// Arguments: pen type, as BM_StrokePage/1/<pen>/300; the copy alone (0) or
// with the calls (1).
BENCHMARK(BM_OpenCvTraceFillPage)
    ->ArgsProduct({{0, 1, 2, 5, 6, 7, 8, 10, 11}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The outline trace of draw versions 3 and 4 on its own, against OpenCV's:
// each stroke's ink, traced as these versions trace it (a quarter-pixel bit
// image), by the engine's finder on the packed bits (findContoursByBitScaled
// into the stored float outline, tree, simple chains: argument 1) or by
// cv::findContours on the same ink as bytes (argument 0). The regions are
// rebuilt once, untimed, from the outlines that a first drawing stored.
struct QuarterInk {
  cv::Mat bytes;   // ink 255 on 0, one byte a quarter pixel
  cv::Mat packed;  // the same, eight quarter pixels a byte
};

std::vector<QuarterInk> quarterInk(const std::vector<TrailContainer>& fresh, int version) {
  std::vector<QuarterInk> out;
  for (RebuiltInk& b : rebuiltInk(fresh, version, 4.0f)) {
    QuarterInk r{std::move(b.ink), cv::Mat()};
    r.packed = cv::Mat::zeros(r.bytes.rows, (r.bytes.cols + 7) / 8, CV_8UC1);
    for (int y = 0; y < r.bytes.rows; ++y)
      for (int x = 0; x < r.bytes.cols; ++x)
        if (r.bytes.at<uchar>(y, x) != 0) r.packed.at<uchar>(y, x / 8) |= static_cast<uchar>(0x80 >> (x % 8));
    out.push_back(std::move(r));
  }
  return out;
}

void traceOutlines(benchmark::State& state, const std::vector<TrailContainer>& fresh, int version) {
  quietLogs();
  const bool engine = state.range(0) != 0;
  const std::vector<QuarterInk> regions = quarterInk(fresh, version);
  cv::FIND_C_COMMEN_PARA para;
  para.retainLabelStore = true;  // as the drawing context keeps it
  std::vector<std::vector<cv::Point>> contours;
  std::vector<std::vector<std::vector<cv::Point2f>>> outlines(regions.size());
  std::vector<cv::Vec4i> hierarchy;
  for (auto _ : state) {
    // Each stroke's outline goes into an empty list, as a new stroke's does;
    // the last iteration's are freed untimed.
    state.PauseTiming();
    for (auto& o : outlines) std::vector<std::vector<cv::Point2f>>().swap(o);
    state.ResumeTiming();
    for (size_t k = 0; k < regions.size(); ++k) {
      if (engine) {
        cv::findContoursByBitScaled(regions[k].packed, para, outlines[k], hierarchy, cv::RETR_TREE,
                                    cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0), 4.0f);
      } else {
        cv::findContours(regions[k].bytes, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
      }
    }
    benchmark::DoNotOptimize(hierarchy.data());
  }
  countStrokes(state, fresh.size());
}

void BM_TraceHandwriting(benchmark::State& state) {
  const int version = static_cast<int>(state.range(1));
  traceOutlines(state, handwriting(version, static_cast<int>(state.range(2))), version);
}
// Arguments: OpenCV (0) or the engine's finder (1); draw version and pen
// type, as BM_HandwritingPage/<version>/<pen>.
BENCHMARK(BM_TraceHandwriting)
    ->ArgsProduct({{0, 1}, {3}, {1, 6, 11}})
    ->ArgsProduct({{0, 1}, {4}, {1, 14}})
    ->Unit(benchmark::kMillisecond);

void BM_TracePage(benchmark::State& state) {
  const int version = static_cast<int>(state.range(1));
  traceOutlines(state, trails(version, static_cast<int>(state.range(2)), 300), version);
}
// Arguments: OpenCV (0) or the engine's finder (1); draw version and pen
// type, as BM_StrokePage/<version>/<pen>/300.
BENCHMARK(BM_TracePage)
    ->ArgsProduct({{0, 1}, {3}, {1, 6, 11}})
    ->ArgsProduct({{0, 1}, {4}, {1, 14}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
