#include "draw_line/drawline.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <platform/log_capture.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/linewidth.h"
#include "draw_line/pentip.h"
#include "draw_line/pentiptables.h"
#include "draw_line/sparsetrail.h"
#include "support/frozen_lines.h"
#include "support/test_support.h"
#include "../src/draw_line/bresenham.h"
#include "../src/draw_line/packedrings.h"
#include "../src/draw_line/packedstamps.h"
#include "../src/draw_line/pencilgrain.h"
#include "../src/draw_line/pentip_internal.h"

using drawline_detail::grainRunsCached;
using drawline_detail::kGrainRunsBound;
using drawline_detail::kPackedRingsBound;
using drawline_detail::kStampScratchKept;
using drawline_detail::packedRingsCached;
using drawline_detail::packedStampsScratchKept;

namespace {

// One of the values, chosen by one draw of rng.
int pickOne(std::mt19937& rng, std::initializer_list<int> values) { return values.begin()[rng() % values.size()]; }
int pickOne(std::mt19937& rng, const std::vector<int>& values) { return values[rng() % values.size()]; }

// A one-byte image inside a guard band, with its write mask.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), buffer_(3 * w * h, 77), mask_(w * h, 0) {
    std::fill(buffer_.begin() + w * h, buffer_.begin() + 2 * w * h, 255);
    setCimageData(&image_, buffer_.data() + w * h, w, h, w, 1);
    setCimageData(&maskImage_, mask_.data(), w, h, w, 1);
  }
  CIMAGE* image() { return &image_; }
  CIMAGE* mask() { return &maskImage_; }
  void maskPixel(int x, int y) { mask_[y * w_ + x] = 1; }
  unsigned char at(int x, int y) const { return buffer_[w_ * h_ + y * w_ + x]; }
  cv::Mat mat() const { return cv::Mat(h_, w_, CV_8UC1, const_cast<unsigned char*>(buffer_.data()) + w_ * h_).clone(); }
  bool guardIntact() const {
    for (int i = 0; i < w_ * h_; ++i)
      if (buffer_[i] != 77 || buffer_[2 * w_ * h_ + i] != 77) return false;
    return true;
  }
  // Bounding box of every pixel that is no longer white.
  cv::Rect inkBox() const {
    cv::Mat m = mat() != 255;
    return cv::countNonZero(m) ? cv::boundingRect(m) : cv::Rect();
  }

 private:
  int w_, h_;
  std::vector<unsigned char> buffer_, mask_;
  CIMAGE image_{}, maskImage_{};
};

struct Sample {
  int x, y, pressure;
};

PointInfo2Draw record(const Sample& s, int index, int pen, int thickness, int colour, int emr = 26) {
  PointInfo2Draw p;
  p.x = s.x;
  p.y = s.y;
  p.pointIndex = index;
  p.pressure = s.pressure;
  p.thickness = thickness;
  p.penColor = colour;
  p.penType = pen;
  p.walcomEmrType = emr;
  return p;
}

struct StrokeStyle {
  int pen = 1;
  int thickness = 500;
  int colour = 0;
  int emr = 26;
  int scale = 1;
  double factor = 1.0;
};

// Draws the samples as a driver does: one segment per pair, the first sample
// index 0, the last -1, the marker's end reference set from the points.
// With a trail, its discs follow one another; outside, when given, marks the
// segments (by their second sample) that lie outside the redraw's clip;
// straightLine draws the marker's caps in their second form.
PointStateInfo drawStroke(DRAW_PARA& para, Canvas& c, const std::vector<Sample>& samples, const StrokeStyle& style,
                          DiscTrail* trail = nullptr, const std::vector<bool>* outside = nullptr,
                          bool straightLine = false) {
  PointStateInfo state{};
  std::vector<cv::Point> points;
  for (auto& s : samples) points.emplace_back(s.x, s.y);
  setEndPointStateInfo(style.pen, points, state);
  if (straightLine) state.straightLineFlag = 1;
  for (size_t i = 1; i < samples.size(); ++i) {
    PointInfo2Draw a = record(samples[i - 1], static_cast<int>(i - 1), style.pen, style.thickness, style.colour, style.emr);
    PointInfo2Draw b = record(samples[i], i + 1 == samples.size() ? -1 : static_cast<int>(i), style.pen,
                              style.thickness, style.colour, style.emr);
    const bool out = outside != nullptr && (*outside)[i];
    if (trail != nullptr) {
      drawLine(c.image(), &a, &b, &state, c.mask(), false, para.pointsBetween2Points, style.scale, out, style.factor,
               trail);
    } else {
      drawLine(c.image(), &a, &b, &state, c.mask(), false, para.pointsBetween2Points, style.scale, out, style.factor);
    }
  }
  return state;
}

class DrawLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLineWidthState();
    resetPencilState();
    g_markDirction = 0;
    g_ellipseDistance = 16;
    platform::logSetEcho(false);
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
  std::unique_ptr<DRAW_PARA> para = std::make_unique<DRAW_PARA>();
};

const std::vector<Sample> kStroke{{12, 20, 800}, {20, 24, 1500}, {30, 30, 2500}, {40, 34, 3500}, {50, 40, 1200}};

// Pen types x width models: ink stays inside the samples' box grown by the
// pen's margin, the image outside stays untouched, and a stroke drawn twice
// (from the same state) gives the same bytes.
TEST_F(DrawLineTest, PenTypesByWidthModels) {
  struct Model {
    const char* name;
    int emr, scale;
    double factor;
  } models[] = {{"digitiser 26", 26, 1, 1.0}, {"digitiser 2", 2, 1, 1.0}, {"other digitiser", 7, 1, 1.0},
                {"scale 2", 26, 2, 1.0},      {"factor 0.5", 26, 1, 0.5}, {"factor 1.6", 26, 1, 1.6}};
  for (int pen = 0; pen <= 16; ++pen) {
    for (const Model& m : models) {
      for (int thickness : {150, 500, 1200}) {
        StrokeStyle style{pen, thickness, 60, m.emr, m.scale, m.factor};
        Canvas a(64, 64), b(64, 64);
        resetLineWidthState();
        resetPencilState();
        drawStroke(*para, a, kStroke, style);
        resetLineWidthState();
        resetPencilState();
        drawStroke(*para, b, kStroke, style);
        SCOPED_TRACE(testing::Message() << "pen " << pen << " " << m.name << " thickness " << thickness);
        ASSERT_TRUE(a.guardIntact());
        ASSERT_EQ(cv::countNonZero(a.mat() != b.mat()), 0);
        const cv::Rect box = a.inkBox();
        if (pen > 11) {
          EXPECT_EQ(box.area(), 0);
          continue;
        }
        if (pen != 3) {
          EXPECT_GT(box.area(), 0);
        }
        const int l = static_cast<int>(std::lround(2.0 * thickness / 100)) * std::max(m.scale, 1);
        const int margin = std::max(l, 8) + 3;
        const cv::Rect allowed(12 - margin, 20 - margin, 38 + 2 * margin + 1, 20 + 2 * margin + 1);
        EXPECT_EQ((box & allowed), box) << box << " " << allowed;
      }
    }
  }
}

// The pressure pens' width stays within the model's range: 2 .. base + 3.
TEST_F(DrawLineTest, PressureWidthStaysInTheModelRange) {
  for (int emr : {26, 2}) {
    Canvas c(96, 64);
    std::vector<Sample> samples;
    for (int i = 0; i < 9; ++i) samples.push_back({8 + i * 10, 32, i * 500});
    drawStroke(*para, c, samples, {1, 1000, 0, emr});  // A = 10, base 13
    int widest = 0, narrowest = 100;
    for (int x = 12; x < 84; ++x) {
      int run = 0;
      for (int y = 0; y < 64; ++y) run += c.at(x, y) == 0;
      widest = std::max(widest, run);
      narrowest = std::min(narrowest, run);
    }
    EXPECT_LE(widest, 13 + 1) << emr;
    EXPECT_GE(narrowest, 2) << emr;
  }
}

TEST_F(DrawLineTest, DiscDiametersOfPens8And11) {
  for (int pen : {8, 11}) {
    Canvas c(64, 64);
    drawStroke(*para, c, {{30, 30, 2000}, {30, 30, 2000}}, {pen, 500, 0});
    // A single point at the last segment: the full disc, diameter 5 (pen 8) or 10 (pen 11).
    const int d = pen == 8 ? 5 : 10;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        bool inStamp = false;
        for (int k = 1; k <= d && !inStamp; ++k)
          for (int i = 0; i < circleLens[k]; ++i)
            if (circles[k][i][0] == x - 30 && circles[k][i][1] == y - 30) inStamp = true;
        if (pen == 8) {
          ASSERT_EQ(c.at(x, y) == 0, inStamp) << x << " " << y;
        } else if (inStamp) {
          ASSERT_EQ(c.at(x, y), 0) << x << " " << y;  // the caps may add around it
        }
      }
  }
}

TEST_F(DrawLineTest, SquarePenExactBytesAndEdges) {
  Canvas c(32, 32);
  // Thickness 500: l = 10, side 9, margin 5: a 9 x 9 square from (10, 10).
  PointStateInfo state = drawStroke(*para, c, {{15, 15, 2000}, {15, 15, 2000}}, {0, 500, 0});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      ASSERT_EQ(c.at(x, y), (x >= 10 && x < 19 && y >= 10 && y < 19) ? 0 : 255);
    }
  // The same point again after a previous segment: only the bottom row and right column.
  PointInfo2Draw a = record({15, 15, 2000}, 1, 0, 500, 90), b = record({15, 15, 2000}, 2, 0, 500, 90);
  drawLine(c.image(), &a, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool edge = (y == 18 && x >= 10 && x < 19) || (x == 18 && y >= 10 && y < 19);
      ASSERT_EQ(c.at(x, y) == 90, edge) << x << " " << y;
    }
}

TEST_F(DrawLineTest, DiscWidthHold) {
  struct Case {
    int count, expected;
  } cases[] = {{0, 9}, {4, 9}, {5, 8}};
  for (const Case& k : cases) {
    Canvas c(64, 64);
    PointStateInfo state{};
    state.preWidth = 9;
    state.sameWidthCount = k.count;
    PointInfo2Draw a = record({20, 30, 2000}, 3, 8, 500, 0), b = record({40, 30, 2000}, 4, 8, 500, 0);
    drawLine(c.image(), &a, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
    EXPECT_EQ(state.preWidth, k.expected) << k.count;
    EXPECT_EQ(state.sameWidthCount, k.expected == 9 ? k.count + 21 : 21) << k.count;
  }
}

TEST_F(DrawLineTest, DashesAreBlackAndSpaced) {
  Canvas c(64, 64);
  PointStateInfo state{};
  PointInfo2Draw a = record({10, 30, 2000}, 0, 4, 300, 120), b = record({50, 30, 2000}, -1, 4, 300, 120);
  drawLine(c.image(), &a, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(state.dashCount, 2);
  EXPECT_EQ(state.preStateX, 44);
  cv::Mat m = c.mat();
  EXPECT_EQ(cv::countNonZero(m == 120), 0);
  EXPECT_GT(cv::countNonZero(m == 0), 10);
}

TEST_F(DrawLineTest, MarkerBars) {
  g_markDirction = 1;
  Canvas c(64, 64);
  PointStateInfo state{};
  // Thickness 500: l = 10, N = 10, h = 5: each point a bar of 7 rows x 10 columns.
  PointInfo2Draw a = record({30, 30, 2000}, 0, 5, 500, 0), b = record({30, 30, 2000}, -1, 5, 500, 0);
  drawLine(c.image(), &a, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, true, 1.0);
  EXPECT_EQ(c.inkBox(), cv::Rect(25, 27, 10, 7));
  g_markDirction = 2;
  Canvas d(64, 64);
  drawLine(d.image(), &a, &b, &state, d.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(d.inkBox(), cv::Rect(27, 25, 7, 10));
  g_markDirction = 5;
  Canvas e(64, 64);
  drawLine(e.image(), &a, &b, &state, e.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(e.inkBox().area(), 0);
}

TEST_F(DrawLineTest, MarkerStartCapWaitsForTheLastSegment) {
  Canvas c(64, 64);
  testsupport::FileLogCapture logs;
  PointStateInfo state = drawStroke(*para, c, {{30, 30, 2000}, {32, 31, 2000}, {33, 33, 2000}}, {11, 500, 0});
  EXPECT_EQ(logs.count(" drawTangentRectangle point1 "), 2);
  EXPECT_EQ(state.difStartPointX, -1);
  EXPECT_TRUE(logs.contains(" drawTangentRectangle point1 [30, 30] point2 [33, 33]color 0"));
  Canvas d(64, 64);
  testsupport::FileLogCapture more;
  state = drawStroke(*para, d, {{10, 30, 2000}, {30, 30, 2000}, {50, 30, 2000}}, {11, 500, 0});
  EXPECT_EQ(state.difStartPointX, 30);
  EXPECT_EQ(more.count(" drawTangentRectangle point1 "), 2);
}

TEST_F(DrawLineTest, OverlongSegmentIsRefused) {
  Canvas c(64, 64);
  for (int pen : {1, 11}) {
    PointStateInfo state{};
    state.difStartPointX = state.difStartPointY = 5;
    PointInfo2Draw a = record({-30000, 30, 2000}, 2, pen, 500, 0), b = record({31441, 30, 2000}, 3, pen, 500, 0);
    drawLine(c.image(), &a, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
  }
  EXPECT_EQ(testsupport::androidLogCount(" if num >maxPointSizeBetween2Points error num   -30000, 30 , 31441 ,30"), 2);
  EXPECT_EQ(c.inkBox().area(), 0);
}

// Collectors ---------------------------------------------------------------------

// A collector's packed target and mask of one size, both empty.
struct PackedTarget {
  cv::Mat packed, mask;
  CIMAGE target, maskImage;
  PackedTarget(int rows, int bytes)
      : packed(cv::Mat::zeros(rows, bytes, CV_8UC1)),
        mask(cv::Mat::zeros(rows, bytes, CV_8UC1)),
        target(Mat2Cimage(packed)),
        maskImage(Mat2Cimage(mask)) {}
};

// Empties the dot lists and their largest width.
void emptyDots(DRAW_PARA& para) {
  para.dotPoints.clear();
  para.dotWidths.clear();
  para.maxDotWidth = 0;
}

struct Collected {
  std::vector<int> widths;
  PointStateInfo state;
};

Collected collectRun(DRAW_PARA& para, int pen, int thickness, int pressure, int preWidth, int count, int length,
                     int scale, double factor, bool v2025 = false, bool first = false) {
  emptyDots(para);
  PackedTarget t(64, 128);
  CIMAGE &target = t.target, &maskImage = t.maskImage;
  PointStateInfo state{};
  state.preWidth = preWidth;
  state.sameWidthCount = count;
  PointInfo2Draw a = record({10, 10, pressure}, first ? 0 : 5, pen, thickness, 0),
                 b = record({10 + length - 1, 10, pressure}, 6, pen, thickness, 0);
  if (v2025) {
    para.segmentLinePoints.clear();
    for (int i = 0; i < length; ++i) para.segmentLinePoints.emplace_back(10 + i, 10);
    collectDrawPoints20250328(para, &target, &a, &b, &state, &maskImage, false, para.pointsBetween2Points, scale,
                              false, factor);
  } else {
    collectDrawPoints(para, &target, &a, &b, &state, &maskImage, false, para.pointsBetween2Points, scale, false,
                      factor);
  }
  Collected out{{}, state};
  for (float w : para.dotWidths) out.widths.push_back(static_cast<int>(w));
  return out;
}

TEST_F(DrawLineTest, CollectorNarrowsOneUnitPerEightPoints) {
  // Thickness 0: base 3, full pressure: width 3, target 4 * 3 = 12.
  Collected c = collectRun(*para, 1, 0, 4000, 20, 0, 40, 1, 1.0);
  ASSERT_EQ(c.widths.size(), 40u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c.widths[i], 20) << i;
  EXPECT_EQ(c.widths[7], 19);
  for (int i = 8; i < 15; ++i) EXPECT_EQ(c.widths[i], 19) << i;
  EXPECT_EQ(c.widths[15], 18);
  EXPECT_EQ(para->maxDotWidth, 20);
}

TEST_F(DrawLineTest, CollectorWidensByScaleAndFactor) {
  // Scale 2: target 24, one unit every 3 points.
  Collected c = collectRun(*para, 1, 0, 4000, 20, 0, 12, 2, 1.0);
  EXPECT_EQ(c.widths[0], 20);
  EXPECT_EQ(c.widths[1], 20);
  EXPECT_EQ(c.widths[2], 21);
  EXPECT_EQ(c.widths[5], 22);
  // Scale x factor 1: the target at once.
  Collected d = collectRun(*para, 1, 0, 4000, 5, 0, 6, 1, 1.0);
  EXPECT_EQ(d.widths[0], 12);
}

TEST_F(DrawLineTest, Collector2025FirstSegmentAndNarrowing) {
  // Thickness 700: base 10, full pressure: 10000 thousandths, target 40.
  Collected c = collectRun(*para, 1, 700, 4000, -1, 0, 30, 1, 1.0, true, true);
  ASSERT_EQ(c.widths.size(), 30u);
  for (int w : c.widths) EXPECT_EQ(w, 40);
  EXPECT_EQ(c.state.sameWidthCount, 30);
  // Target 30 (factor 0.75, thickness 525: base 10 again), from 40: one unit after each 12 points.
  Collected d = collectRun(*para, 1, 525, 4000, 40, 0, 55, 1, 0.75, true);
  ASSERT_EQ(d.widths.size(), 55u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.widths[i], 40) << i;
  EXPECT_EQ(d.widths[12], 39);
  EXPECT_EQ(d.widths[23], 39);
  EXPECT_EQ(d.widths[24], 38);
}

TEST_F(DrawLineTest, CollectorDotsOfFixedWidthPens) {
  Collected c = collectRun(*para, 11, 520, 2000, -1, 0, 10, 1, 1.0, false, true);
  ASSERT_EQ(c.widths.size(), 10u);
  EXPECT_EQ(c.widths[0], 20);
  Collected sq = collectRun(*para, 0, 500, 2000, -1, 0, 3, 4, 1.0);
  // U = round(500 * 0.02 * 4) = 40, S = 4 * 39.
  EXPECT_EQ(sq.widths[0], 156);
  // The first dot of a segment equal to the last one: skipped (pens 0, 5, 8 .. 11), width overwritten (1, 2).
  para->dotPoints.assign(1, kelvoPoint{10, 10});
  para->dotWidths.assign(1, 3.0f);
  cv::Mat packed = cv::Mat::zeros(64, 128, CV_8UC1);
  CIMAGE target = Mat2Cimage(packed);
  PointStateInfo state{};
  PointInfo2Draw a = record({10, 10, 2000}, 3, 8, 500, 0), b = record({12, 10, 2000}, 4, 8, 500, 0);
  collectDrawPoints(*para, &target, &a, &b, &state, &target, false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(para->dotPoints.size(), 3u);
  EXPECT_EQ(para->dotWidths[0], 3.0f);
  a.penType = b.penType = 1;
  para->dotPoints.assign(1, kelvoPoint{10, 10});
  para->dotWidths.assign(1, 3.0f);
  state.preWidth = 12;
  collectDrawPoints(*para, &target, &a, &b, &state, &target, false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(para->dotPoints.size(), 3u);
  EXPECT_NE(para->dotWidths[0], 3.0f);
}

// The collectors' dot lists over generated strokes, reduced to one digest per
// case and compared with a frozen file: segments of every direction and
// length (repeated samples, single points, 16-bit and length refusals),
// pressures that swing, every dot-collecting pen, draw scales and resize
// factors. INKGEOM_FREEZE_COLLECTOR_DOTS=1 writes the file again after a
// deliberate change of the dots (and skips the comparison).
const char* const kCollectorFixture = INKGEOM_TEST_DATA "/collector_dot_digests.txt";

// A random stroke of one pen for the collectors: a thickness of 100 ..
// 999, 2 .. mostSamples + 1 samples from a start drawn in the box
// (x0, y0) + (spanX x spanY), each sample's place moved from the last by
// step(i, n, x, y) before it is taken, its pressure below 4400 and one in
// four from digitiser type 2. The values are drawn in turn, so that every
// compiler makes the same strokes.
template <typename Step>
std::vector<PointInfo2Draw> randomStroke(std::mt19937& rng, int pen, int mostSamples, int x0, int spanX, int y0,
                                         int spanY, Step&& step) {
  const int thickness = static_cast<int>(100 + rng() % 900);
  const int n = static_cast<int>(2 + rng() % static_cast<unsigned>(mostSamples));
  int x = x0 + static_cast<int>(rng() % static_cast<unsigned>(spanX));
  int y = y0 + static_cast<int>(rng() % static_cast<unsigned>(spanY));
  std::vector<PointInfo2Draw> samples;
  for (int i = 0; i < n; ++i) {
    step(i, n, x, y);
    const int pressure = static_cast<int>(rng() % 4400);
    const int emr = rng() % 4 == 0 ? 2 : 26;
    samples.push_back(record({x, y, pressure}, i == 0 ? 0 : (i == n - 1 ? -1 : i), pen, thickness, 0, emr));
  }
  return samples;
}

std::string collectorDigest(DRAW_PARA& para, std::mt19937& rng, int pen, int scale, double factor, bool v2025) {
  emptyDots(para);
  PackedTarget t(160, 64);
  cv::Mat& packed = t.packed;
  CIMAGE &target = t.target, &maskImage = t.maskImage;
  PointStateInfo state{};
  std::vector<PointInfo2Draw> samples =
      randomStroke(rng, pen, 40, 20, 400, 20, 120, [&rng](int i, int n, int& x, int& y) {
        const unsigned kind = rng() % 16;
        if (kind == 0) {
          // a repeated sample: a one-point segment
        } else if (kind == 1) {
          x += static_cast<int>(rng() % 1200) - 600;  // long, some beyond the scratch buffer
        } else if (kind == 2 && i == n / 2) {
          x = 40000;  // outside the 16-bit range
        } else {
          x += static_cast<int>(rng() % 61) - 30;
          y += static_cast<int>(rng() % 61) - 30;
          if (x > 30000) x = 400;
        }
      });
  const int n = static_cast<int>(samples.size());
  for (int i = 1; i < n; ++i) {
    if (v2025) {
      para.segmentLinePoints = getLinePoints(samples[i - 1].x, samples[i - 1].y, samples[i].x, samples[i].y);
      para.isLastSegment = i + 5 > n;
      collectDrawPoints20250328(para, &target, &samples[i - 1], &samples[i], &state, &maskImage, false,
                                para.pointsBetween2Points, scale, false, factor);
    } else {
      collectDrawPoints(para, &target, &samples[i - 1], &samples[i], &state, &maskImage, false,
                        para.pointsBetween2Points, scale, false, factor);
    }
  }
  testsupport::Fnv1a d;
  d.value(para.dotPoints.size());
  for (size_t i = 0; i < para.dotPoints.size(); ++i) {
    d.value(para.dotPoints[i].x);
    d.value(para.dotPoints[i].y);
    d.value(para.dotWidths[i]);
  }
  d.value(para.maxDotWidth);
  d.value(state.preWidth);
  d.value(state.sameWidthCount);
  for (int r = 0; r < packed.rows; ++r)
    for (int c = 0; c < packed.cols; ++c) d.value(packed.at<uint8_t>(r, c));
  return d.hex();
}

TEST_F(DrawLineTest, CollectorDotsMatchFrozenDigests) {
  std::mt19937 rng(20261228);
  std::vector<std::string> got;
  for (int v2025 = 0; v2025 < 2; ++v2025)
    for (int pen : {1, 2, 0, 5, 8, 9, 10, 11, 6, 7})
      for (int scale : {1, 2})
        for (double factor : {1.0, 0.75, 1.6})
          for (int round = 0; round < 3; ++round) {
            got.push_back(std::to_string(v2025) + " " + std::to_string(pen) + " " + std::to_string(scale) + " " +
                          std::to_string(factor) + " " + collectorDigest(*para, rng, pen, scale, factor, v2025 != 0));
          }
  testsupport::expectFrozenLines(got, kCollectorFixture, "INKGEOM_FREEZE_COLLECTOR_DOTS",
                                 "# collector generation, pen, scale, resize factor | digest of dots, state and image");
}

// The dot lists grow without writing their new elements first: whatever the
// lists' spare storage holds, the collector writes every dot it adds. Random
// strokes of the dot pens are collected over spare storage of zeros and of
// a poison pattern, and both must give the same dots, the points being the
// segments' points walked one by one (a repeated first point taking the last
// dot's place).
// A stroke within the 512 x 160 target: steps of up to 30, one in four up to
// 200, and one sample in eight repeated.
std::vector<PointInfo2Draw> spareStroke(std::mt19937& rng, int pen) {
  return randomStroke(rng, pen, 30, 100, 300, 20, 120, [&rng](int, int, int& x, int& y) {
    if (rng() % 8 != 0) {  // else a repeated sample
      const int reach = rng() % 4 == 0 ? 200 : 30;
      x = std::clamp(x + static_cast<int>(rng() % (2 * reach + 1)) - reach, 0, 511);
      y = std::clamp(y + static_cast<int>(rng() % (2 * reach + 1)) - reach, 0, 159);
    }
  });
}

void collectOverSpare(DRAW_PARA& para, std::vector<PointInfo2Draw> stroke, int scale, double factor,
                      kelvoPoint spare) {
  // Each collection from fresh tables: a digitiser type's table keeps its
  // last width from one stroke to the next.
  resetLineWidthState();
  // Fill the lists' storage, then empty them: the storage keeps the pattern.
  para.dotPoints.assign(para.dotPoints.capacity(), spare);
  para.dotWidths.assign(para.dotWidths.capacity(), static_cast<float>(spare.x));
  emptyDots(para);
  PackedTarget t(160, 64);
  CIMAGE &target = t.target, &maskImage = t.maskImage;
  PointStateInfo state{};
  for (size_t i = 1; i < stroke.size(); ++i)
    collectDrawPoints(para, &target, &stroke[i - 1], &stroke[i], &state, &maskImage, false,
                      para.pointsBetween2Points, scale, false, factor);
}

TEST_F(DrawLineTest, CollectorWritesEveryDotItAdds) {
  std::mt19937 rng(1228);
  int cases = 0;
  for (int pen : {1, 2, 0, 5, 8, 9, 10, 11})
    for (int scale : {1, 2})
      for (double factor : {1.0, 0.75, 1.6})
        for (int round = 0; round < 12; ++round, ++cases) {
          const std::vector<PointInfo2Draw> stroke = spareStroke(rng, pen);
          collectOverSpare(*para, stroke, scale, factor, kelvoPoint{0, 0});
          const std::vector<kelvoPoint> points(para->dotPoints.begin(), para->dotPoints.end());
          const std::vector<float> widths(para->dotWidths.begin(), para->dotWidths.end());
          collectOverSpare(*para, stroke, scale, factor, kelvoPoint{-12345, 31000});
          ASSERT_EQ(para->dotPoints.size(), points.size()) << cases;
          ASSERT_EQ(para->dotWidths.size(), widths.size()) << cases;
          for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(para->dotPoints[i].x, points[i].x) << cases << " " << i;
            ASSERT_EQ(para->dotPoints[i].y, points[i].y) << cases << " " << i;
            ASSERT_EQ(para->dotWidths[i], widths[i]) << cases << " " << i;
          }
          std::vector<kelvoPoint> expected;
          for (size_t i = 1; i < stroke.size(); ++i) {
            const PointInfo2Draw &a = stroke[i - 1], &b = stroke[i];
            bresenham::walk(a.x, a.y, b.x, b.y, [&](int x, int y) {
              const kelvoPoint k{static_cast<int16_t>(x), static_cast<int16_t>(y)};
              if (expected.empty() || expected.back().x != k.x || expected.back().y != k.y) expected.push_back(k);
            });
          }
          ASSERT_EQ(points.size(), expected.size()) << cases;
          for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(points[i].x, expected[i].x) << cases << " " << i;
            ASSERT_EQ(points[i].y, expected[i].y) << cases << " " << i;
          }
        }
}

TEST(GrowList, ResizeLeavesNewElementsAndOtherInsertsConstruct) {
  GrowList<int> list;
  list.assign(16, 7);
  list.clear();
  list.resize(16);
  EXPECT_EQ(std::count(list.begin(), list.end(), 7), 16);  // the storage as it was
  list.clear();
  list.insert(list.end(), 3, 5);
  list.push_back(9);
  list.emplace_back(4);
  EXPECT_EQ(list, (GrowList<int>{5, 5, 5, 9, 4}));
  GrowList<kelvoPoint> points(2, kelvoPoint{1, 2});
  EXPECT_EQ(points[1].y, 2);
}

TEST_F(DrawLineTest, CollectorMarkerCapsIntoThePackedTarget) {
  cv::Mat packed = cv::Mat::zeros(64, 16, CV_8UC1);
  CIMAGE target = Mat2Cimage(packed);
  PointStateInfo state{};
  state.fillDirFlag = 1;
  state.preStateX = 1;  // start fill direction
  state.difEndPointX = 1;  // end fill direction
  testsupport::FileLogCapture logs;
  PointInfo2Draw a = record({20, 30, 2000}, 0, 11, 520, 0), b = record({100, 30, 2000}, -1, 11, 520, 0);
  collectDrawPoints(*para, &target, &a, &b, &state, &target, false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(logs.count(" drawTangentRectangle point1 "), 2);
  EXPECT_GT(cv::countNonZero(packed), 0);
  EXPECT_EQ(para->dotWidths.size(), 81u);
}

// Pens 6 and 7 draw straight into the packed target: discs of the pen's width
// in pixels (four bits to a pixel), set as bits whatever the colour; the
// pencil keeps its grain per pixel, so a block of 4 x 4 bits inside the
// stroke is either inked or not.
TEST_F(DrawLineTest, CollectorsDrawPencilAndSpeedPenAsBits) {
  struct Case {
    int pen;
    bool v2025;
  } cases[] = {{6, false}, {7, false}, {6, true}, {7, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "pen " << k.pen << (k.v2025 ? " 2025-03" : " 2023"));
    cv::Mat byColour[2];
    int colourIndex = 0;
    for (int colour : {0, 128}) {
      resetPencilState();
      para->dotPoints.clear();
      para->dotWidths.clear();
      cv::Mat packed = cv::Mat::zeros(64, 64, CV_8UC1), mask = cv::Mat::zeros(64, 64, CV_8UC1);
      CIMAGE target = Mat2Cimage(packed), maskImage = Mat2Cimage(mask);
      // Thickness 300: 3 pixels, rings of 12 bits; a segment inside the
      // stroke that already has that width.
      PointStateInfo state{};
      state.preWidth = 3;
      PointInfo2Draw a = record({40, 30, 3000}, 5, k.pen, 300, colour),
                     b = record({400, 30, 3000}, 6, k.pen, 300, colour);
      if (k.v2025) {
        para->segmentLinePoints.clear();
        for (int x = 40; x <= 400; ++x) para->segmentLinePoints.emplace_back(x, 30);
        collectDrawPoints20250328(*para, &target, &a, &b, &state, &maskImage, false, para->pointsBetween2Points, 1,
                                  false, 1.0);
      } else {
        collectDrawPoints(*para, &target, &a, &b, &state, &maskImage, false, para->pointsBetween2Points, 1, false,
                          1.0);
      }
      EXPECT_TRUE(para->dotPoints.empty());
      EXPECT_EQ(state.preWidth, 3);
      byColour[colourIndex++] = packed;
    }
    const cv::Mat& packed = byColour[0];
    EXPECT_EQ(cv::countNonZero(packed != byColour[1]), 0);
    // Bits as pixels: one byte per bit.
    cv::Mat bits(packed.rows, packed.cols * 8, CV_8UC1);
    for (int y = 0; y < packed.rows; ++y)
      for (int x = 0; x < bits.cols; ++x) bits.at<uchar>(y, x) = (packed.at<uchar>(y, x / 8) & (128 >> (x % 8))) ? 1 : 0;
    ASSERT_GT(cv::countNonZero(bits), 0);
    const cv::Rect inked = cv::boundingRect(bits);
    EXPECT_GE(inked.y, 30 - 7);
    EXPECT_LE(inked.y + inked.height, 30 + 8);
    EXPECT_GE(inked.x, 40 - 7);
    EXPECT_LE(inked.x + inked.width, 400 + 8);
    int blocks = 0, mixed = 0;
    for (int y = 28; y + 4 <= 36; y += 4)
      for (int x = 100; x + 4 <= 300; x += 4) {
        const int set = cv::countNonZero(bits(cv::Rect(x, y, 4, 4)));
        ++blocks;
        if (set != 0 && set != 16) ++mixed;
      }
    if (k.pen == 7) {
      // A disc 12 bits wide: 12 or 13 rows of ink in every column.
      for (int x = 100; x < 300; x += 37) {
        const int rows = cv::countNonZero(bits.col(x));
        EXPECT_GE(rows, 12) << x;
        EXPECT_LE(rows, 13) << x;
      }
      EXPECT_EQ(mixed, 0);
    } else {
      EXPECT_EQ(mixed, 0);
      const int inkedBlocks = cv::countNonZero(bits(cv::Rect(100, 28, 200, 8))) / 16;
      EXPECT_GT(inkedBlocks, blocks / 4);
      EXPECT_LT(inkedBlocks, blocks);
    }
  }
}

TEST_F(DrawLineTest, CollectorRefusesTargetsTooWideFor16Bits) {
  cv::Mat packed = cv::Mat::zeros(2, 4097, CV_8UC1);
  CIMAGE target = Mat2Cimage(packed);
  PointStateInfo state{};
  PointInfo2Draw a = record({10, 1, 2000}, 0, 8, 500, 0), b = record({20, 1, 2000}, -1, 8, 500, 0);
  collectDrawPoints(*para, &target, &a, &b, &state, &target, false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_TRUE(para->dotPoints.empty());
  // Segment points beyond 16 bits are left out, never wrapped.
  cv::Mat small = cv::Mat::zeros(8, 8, CV_8UC1);
  CIMAGE smallTarget = Mat2Cimage(small);
  para->segmentLinePoints = {{5, 5}, {70000, 5}, {6, 5}};
  collectDrawPoints20250328(*para, &smallTarget, &a, &b, &state, &smallTarget, false, para->pointsBetween2Points, 1,
                            false, 1.0);
  ASSERT_EQ(para->dotPoints.size(), 2u);
  EXPECT_EQ(para->dotPoints[1].x, 6);
}

// A stroke's trail stamps only what each disc adds to the one before; the
// pixels and the width state come out as whole discs give them. Random
// strokes of the disc pens with changing pressure (so changing widths), steps
// of every direction, repeated points and jumps, points at and past the
// image's edges, masked pixels, clipped segments, draw scales, resize factors
// and plain, darker-keeping, halftone and out-of-range colours.
// Random strokes of the disc pens drawn with whole discs and with a trail
// whose discs follow one another: the same bytes, the same width hold.
// openMask: nothing is masked and the trail is told so. On a w x h canvas,
// the samples step up to `step` pixels on each axis, one in ten by up to
// `jump`; the pens are drawn from `pens`.
void expectTrailStampsWholeDiscs(DRAW_PARA& para, unsigned seed, bool openMask, int w, int h, int step, int jump,
                                 const std::vector<int>& pens) {
  std::mt19937 rng(seed);
  DiscStepCache cache;
  for (int round = 0; round < 400; ++round) {
    StrokeStyle style;
    style.pen = pickOne(rng, pens);
    style.thickness = pickOne(rng, {100, 300, 500, 900, 2000});
    style.colour = pickOne(rng, {0, 60, 200, 253, 255, HALFTONE_CHECKERBOARD, HALFTONE_SPARSE_DOTS, 300});
    style.emr = pickOne(rng, {26, 2});
    style.scale = pickOne(rng, {1, 1, 2});
    style.factor = pickOne(rng, {4, 4, 2, 6}) / 4.0;
    std::vector<Sample> samples;
    Sample at{static_cast<int>(rng() % (w + 20)) - 10, static_cast<int>(rng() % (h + 20)) - 10, 0};
    const int n = 2 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      at.pressure = static_cast<int>(rng() % 4096);
      samples.push_back(at);
      const int kind = static_cast<int>(rng() % 10);
      const int reach = kind == 0 ? jump : (kind == 1 ? 0 : step);
      at.x += reach > 0 ? static_cast<int>(rng() % (2 * reach + 1)) - reach : 0;
      at.y += reach > 0 ? static_cast<int>(rng() % (2 * reach + 1)) - reach : 0;
    }
    std::vector<bool> outside(n);
    for (int i = 0; i < n; ++i) outside[i] = rng() % 6 == 0;
    Canvas whole(w, h), trailed(w, h);
    const bool masked = rng() % 2 == 0 && !openMask;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (masked && (rng() % 30 == 0 || (x >= 20 && x < 26 && y >= 10 && y < 30))) {
          whole.maskPixel(x, y);
          trailed.maskPixel(x, y);
        }
    // Over an open mask the image holds ink of other strokes, where the
    // darker rule shows.
    for (int i = 0; openMask && i < 300; ++i) {
      const int x = static_cast<int>(rng() % w), y = static_cast<int>(rng() % h);
      const auto v = static_cast<unsigned char>(rng() % 256);
      whole.image()->p[y * w + x] = v;
      trailed.image()->p[y * w + x] = v;
    }
    resetLineWidthState();
    resetPencilState();
    const PointStateInfo expected = drawStroke(para, whole, samples, style, nullptr, &outside);
    resetLineWidthState();
    resetPencilState();
    DiscTrail trail(cache);
    if (openMask) {
      trail.openMask(trailed.mask()->p);
      trail.holdCanvas(trailed.image(), trailed.mask());
    }
    const PointStateInfo got = drawStroke(para, trailed, samples, style, &trail, &outside);
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << style.pen << " colour " << style.colour);
    ASSERT_TRUE(trailed.guardIntact());
    ASSERT_EQ(cv::countNonZero(whole.mat() != trailed.mat()), 0);
    EXPECT_EQ(got.preWidth, expected.preWidth);
    EXPECT_EQ(got.sameWidthCount, expected.sameWidthCount);
  }
}

// The cases of expectTrailStampsWholeDiscs, one test each.
struct TrailCase {
  const char* name;
  unsigned seed;
  bool openMask;
  int w, h, step, jump;
  std::vector<int> pens;
};

const std::vector<int> kDiscPens{1, 2, 6, 7, 8, 9, 10, 11};

const TrailCase kTrailCases[] = {
    // The disc pens on a small canvas, masked or not.
    {"Discs", 51, false, 64, 48, 6, 40, kDiscPens},
    // The same where the mask is known to be 0 throughout and the canvas is
    // held for the stroke: the added pixels are written without reading the
    // mask, the darker kept as before.
    {"DiscsOnAnOpenMask", 52, true, 64, 48, 6, 40, kDiscPens},
    // Long segments well inside a larger canvas, which the trail walks from
    // end to end without laying their points out: every direction and slope,
    // masked or open; on a low canvas many run near its edges, where a disc
    // the width hold keeps wider than the target would leave the image.
    {"LongSegments", 53, false, 200, 160, 30, 70, kDiscPens},
    {"LongSegmentsOnAnOpenMask", 54, true, 200, 160, 30, 70, kDiscPens},
    {"LongSegmentsOnALowCanvas", 55, false, 240, 36, 30, 70, kDiscPens},
    {"LongSegmentsOnALowOpenCanvas", 56, true, 240, 36, 30, 70, kDiscPens},
    // The square pens' squares on an open mask, written in place where they
    // lie inside the image, as the rectangle stamps write them where the mask
    // is read: whole squares and moved edges, at and past the image's edges,
    // every colour form, the darker kept by the marker.
    {"SquaresOnAnOpenMask", 57, true, 64, 48, 6, 40, {0, 5}},
    {"LongSquaresOnAnOpenMask", 58, true, 120, 40, 20, 60, {0, 5}},
};

class TrailStampsTest : public DrawLineTest, public ::testing::WithParamInterface<TrailCase> {};

TEST_P(TrailStampsTest, AsWholeStampsStamp) {
  const TrailCase& c = GetParam();
  expectTrailStampsWholeDiscs(*para, c.seed, c.openMask, c.w, c.h, c.step, c.jump, c.pens);
}

INSTANTIATE_TEST_SUITE_P(DrawLine, TrailStampsTest, ::testing::ValuesIn(kTrailCases),
                         [](const ::testing::TestParamInfo<TrailCase>& info) { return std::string(info.param.name); });

// A trail's walk on an open mask against whole discs of the same rings at
// every point of the line: rims and whole discs of every width up to 60,
// lines of every octant and slope, from a single step to 90 pixels, one
// after another so that each walk follows the last, compared after each.
TEST(DiscTrailWalk, WritesWhatWholeDiscsWriteAtEveryPoint) {
  std::mt19937 rng(4321);
  DiscStepCache cache;
  constexpr int kSide = 320;
  for (int w = 1; w <= 60; ++w) {
    for (const int k0 : {1, std::max(w, 4) - 3}) {
      Canvas walked(kSide, kSide), whole(kSide, kSide);
      const ByteCanvas wc(walked.image(), walked.mask()), dc(whole.image(), whole.mask());
      DiscTrail trail(cache);
      trail.openMask(walked.mask()->p);
      trail.begin(wc, 0, false);
      int x = kSide / 2, y = kSide / 2;
      stampDiscRings(dc, x, y, k0, w, 0, false);
      for (int segment = 0; segment < 12; ++segment) {
        const int major = segment == 0 ? 1 : static_cast<int>(1 + rng() % 90);
        const int minor = static_cast<int>(rng() % (major + 1));
        const bool alongX = rng() % 2 == 0;
        const int dx = (alongX ? major : minor) * (rng() % 2 ? 1 : -1);
        const int dy = (alongX ? minor : major) * (rng() % 2 ? 1 : -1);
        // Back toward the middle where the line would leave it.
        const int x1 = std::abs(x + dx - kSide / 2) > 100 ? x - dx : x + dx;
        const int y1 = std::abs(y + dy - kSide / 2) > 100 ? y - dy : y + dy;
        trail.follow(wc, x, y, x1, y1, k0, w);
        bresenham::walk(x, y, x1, y1, [&](int px, int py) { stampDiscRings(dc, px, py, k0, w, 0, false); });
        x = x1;
        y = y1;
        SCOPED_TRACE(testing::Message() << "width " << w << " first ring " << k0 << " segment " << segment);
        ASSERT_TRUE(walked.guardIntact());
        ASSERT_EQ(cv::countNonZero(walked.mat() != whole.mat()), 0);
      }
    }
  }
}

// The reach a trail gathers from its stroke's segments: where it is known and
// the samples' box lies its half well inside the image, every pixel the
// stroke wrote lies in that box grown by the reach; the first generation
// searches its ink only there. Pens that do not follow their reach give it up.
TEST_F(DrawLineTest, StampReachHoldsEveryWrittenPixel) {
  std::mt19937 rng(4711);
  DiscStepCache cache;
  constexpr int kW = 120, kH = 100;
  int checked = 0;
  for (int round = 0; round < 600; ++round) {
    StrokeStyle style;
    style.pen = pickOne(rng, {0, 1, 2, 5, 7, 8, 9, 10, 11, 0, 1, 5, 7, 11});
    style.thickness = pickOne(rng, {100, 300, 400, 500, 900, 2000});
    style.colour = pickOne(rng, {0, 60, 200, HALFTONE_CHECKERBOARD});
    style.emr = pickOne(rng, {26, 2});
    style.scale = pickOne(rng, {1, 1, 2});
    style.factor = pickOne(rng, {4, 4, 2, 6}) / 4.0;
    std::vector<Sample> samples;
    Sample at{10 + static_cast<int>(rng() % 100), 10 + static_cast<int>(rng() % 80), 0};
    const int n = 2 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
      at.pressure = static_cast<int>(rng() % 4096);
      samples.push_back(at);
      const int step = rng() % 8 == 0 ? 0 : 5;
      at.x = std::clamp(at.x + static_cast<int>(rng() % (2 * step + 1)) - step, 0, kW - 1);
      at.y = std::clamp(at.y + static_cast<int>(rng() % (2 * step + 1)) - step, 0, kH - 1);
    }
    std::vector<bool> outside(n);
    for (int i = 0; i < n; ++i) outside[i] = rng() % 8 == 0;
    Canvas c(kW, kH);
    resetLineWidthState();
    resetPencilState();
    DiscTrail trail(cache);
    drawStroke(*para, c, samples, style, &trail, &outside);
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << style.pen << " thickness "
                                    << style.thickness);
    ASSERT_TRUE(c.guardIntact());
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (const Sample& s : samples) {
      x0 = std::min(x0, s.x);
      y0 = std::min(y0, s.y);
      x1 = std::max(x1, s.x);
      y1 = std::max(y1, s.y);
    }
    const StampReach& r = trail.reach;
    const int half = std::min(std::max(r.half, 0), 32000);
    if (!r.known || !(x0 > half + 1 && y0 > half + 1 && x1 + half < kW - 1 && y1 + half < kH - 1)) continue;
    ++checked;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (c.at(x, y) == 255) continue;
        const bool apart = r.covers() && x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
        ASSERT_TRUE(apart || (x >= x0 - r.before && x <= x1 + r.after && y >= y0 - r.before && y <= y1 + r.after))
            << "ink at " << x << "," << y << " outside " << x0 << "," << y0 << " .. " << x1 << "," << y1
            << " grown by " << r.before << " / " << r.after;
      }
  }
  EXPECT_GT(checked, 200);
  // The pencil's grain and the marker's second cap form are not followed.
  for (const int pen : {6, 11}) {
    StrokeStyle style;
    style.pen = pen;
    Canvas c(64, 48);
    DiscTrail trail(cache);
    drawStroke(*para, c, kStroke, style, &trail, nullptr, pen == 11);
    EXPECT_FALSE(trail.reach.known) << "pen " << pen;
  }
}

// The square pens' rectangles, whole or as the edges a move uncovers, clipped
// at every side, masked or with a mask known to be 0, against the pixel rule
// kept here: each pixel of the block (or of its edge row and column) inside
// the image and writable takes the colour, or the darker of it.
TEST_F(DrawLineTest, SquareStampsWriteWhatThePixelRuleWrites) {
  std::mt19937 rng(1951);
  constexpr int kW = 40, kH = 30;
  for (int round = 0; round < 3000; ++round) {
    const bool masked = rng() % 2 == 0, keepDarker = rng() % 2 == 0, edgesOnly = rng() % 3 != 0;
    const int colour = static_cast<int>(rng() % 256);
    const int x = static_cast<int>(rng() % (kW + 20)) - 10, y = static_cast<int>(rng() % (kH + 20)) - 10;
    const int h = static_cast<int>(rng() % 12) - 1, w = static_cast<int>(rng() % 12) - 1;
    PointStateInfo state{};
    state.preStateX = x + static_cast<int>(rng() % 3) - 1;
    state.preStateY = y + static_cast<int>(rng() % 3) - 1;
    cv::Mat start(kH, kW, CV_8UC1), mask = cv::Mat::zeros(kH, kW, CV_8UC1);
    cv::randu(start, 0, 256);
    if (masked) {
      cv::randu(mask, 0, 4);
      mask.setTo(0, mask > 1);
    }
    cv::Mat expected = start.clone();
    auto put = [&](int px, int py) {
      if (px < 0 || py < 0 || px >= kW || py >= kH || mask.at<uchar>(py, px) != 0) return;
      uchar& v = expected.at<uchar>(py, px);
      v = keepDarker ? std::min<uchar>(v, static_cast<uchar>(colour)) : static_cast<uchar>(colour);
    };
    if (h > 0 && w > 0) {
      if (!edgesOnly) {
        for (int py = y; py < y + h; ++py)
          for (int px = x; px < x + w; ++px) put(px, py);
      } else {
        const int row = y < state.preStateY ? y : y + h - 1, column = x < state.preStateX ? x : x + w - 1;
        for (int px = x; px < x + w; ++px) put(px, row);
        for (int py = y; py < y + h; ++py) put(column, py);
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " at " << x << "," << y << " size " << w << "x" << h);
    cv::Mat got = start.clone();
    CIMAGE image = Mat2Cimage(got), maskImage = Mat2Cimage(mask);
    PointStateInfo s = state;
    draw_dot_rectangle(&image, &s, x, y, h, w, colour, &maskImage, keepDarker, edgesOnly, false);
    ASSERT_EQ(cv::countNonZero(got != expected), 0);
    EXPECT_EQ(s.preStateX, x);
    EXPECT_EQ(s.preStateY, y);
    if (masked) continue;
    got = start.clone();
    image = Mat2Cimage(got);
    stampRectangle(ByteCanvas(&image, &maskImage), &state, x, y, h, w, colour, keepDarker, edgesOnly, true);
    ASSERT_EQ(cv::countNonZero(got != expected), 0) << "open mask";
  }
}

// The cap polygons' sides decide a pixel only as cv::pointPolygonTest's
// distance decides it: random quadrilaterals (convex, bent, crossed,
// degenerate) at the caps' sizes and thresholds, every pixel around them.
TEST_F(DrawLineTest, CapPolygonSidesDecideAsTheMeasuredDistance) {
  std::mt19937 rng(2718);
  std::uniform_real_distribution<float> corner(-8.0f, 8.0f);
  int decided = 0, measured = 0;
  for (int round = 0; round < 1500; ++round) {
    const cv::Point2f at(400.0f + static_cast<float>(rng() % 600), 300.0f + static_cast<float>(rng() % 900));
    std::vector<cv::Point2f> polygon;
    const int kind = static_cast<int>(rng() % 4);
    if (kind == 0) {
      // A cap's parallelogram: a base through `at`, moved along its normal.
      const float angle = static_cast<float>(rng() % 6283) / 1000.0f, half = corner(rng) / 2.0f + 4.5f;
      const cv::Point2f u(std::cos(angle) * half, std::sin(angle) * half), off(std::rint(-u.y), std::rint(u.x));
      polygon = {at - u, at + u, at + u + off, at - u + off};
    } else {
      for (int i = 0; i < 4; ++i) polygon.push_back(at + cv::Point2f(corner(rng), corner(rng)));
      if (kind == 3) polygon[2] = polygon[1];
    }
    const double minDistance = rng() % 2 == 0 ? -0.9 : -0.31;
    const ConvexPolygonSides sides(polygon, minDistance);
    SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
    for (int y = static_cast<int>(at.y) - 11; y <= static_cast<int>(at.y) + 11; ++y)
      for (int x = static_cast<int>(at.x) - 11; x <= static_cast<int>(at.x) + 11; ++x) {
        const int side = sides.side(x, y);
        if (side == 0) {
          ++measured;
          continue;
        }
        ++decided;
        const double d =
            cv::pointPolygonTest(polygon, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), true);
        ASSERT_EQ(side > 0, d >= minDistance) << "pixel " << x << "," << y << " distance " << d;
      }
  }
  // Most pixels of the convex ones are decided.
  EXPECT_GT(decided, 200000) << measured << " measured";
}

// Near a cap's sides the distance worked out from the sides decides nearly
// every pixel, as pointPolygonTest's measure would: parallelograms of every
// size and angle at fractional places, both minimum distances.
TEST_F(DrawLineTest, CapPolygonSidesNearTheSidesDecideAsTheMeasure) {
  std::mt19937 rng(3141);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int band = 0, measured = 0;
  for (int round = 0; round < 2000; ++round) {
    const cv::Point2f centre(static_cast<float>(200 + 1400 * unit(rng)), static_cast<float>(200 + 1400 * unit(rng)));
    const double angle = 2 * CV_PI * unit(rng), half = 1 + 11 * unit(rng), reach = 0.5 + 6 * unit(rng);
    const cv::Point2f u(static_cast<float>(std::cos(angle) * half), static_cast<float>(std::sin(angle) * half));
    const cv::Point2f off(static_cast<float>(std::rint(-std::sin(angle) * reach)),
                          static_cast<float>(std::rint(std::cos(angle) * reach)));
    const std::vector<cv::Point2f> polygon{centre - u, centre + u, centre + u + off, centre - u + off};
    const double minDistance = round % 2 == 0 ? -0.9 : -0.31;
    const ConvexPolygonSides sides(polygon, minDistance);
    SCOPED_TRACE(testing::Message() << "round " << round);
    const cv::Rect box = cv::boundingRect(polygon);
    for (int y = box.y - 2; y < box.y + box.height + 2; ++y)
      for (int x = box.x - 2; x < box.x + box.width + 2; ++x) {
        const double d =
            cv::pointPolygonTest(polygon, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), true);
        if (std::fabs(d) > 1.5) continue;  // far from the sides
        ++band;
        const int side = sides.side(x, y);
        if (side == 0) {
          ++measured;
          continue;
        }
        ASSERT_EQ(side > 0, d >= minDistance) << "pixel " << x << "," << y << " distance " << d;
      }
  }
  EXPECT_GT(band, 50000);
  EXPECT_LT(measured, band / 100) << band << " near the sides";
}

// A cap polygon's fill writes the pixels whose measured distance is at least
// the minimum, as a plain pixel-by-pixel measure with setPixValue does:
// caps' parallelograms at every angle (along the axes and a hair off them
// too), corners on whole and half pixels, other quadrilaterals (bent,
// crossed, degenerate), boxes over the image's edges, masks with holes.
TEST_F(DrawLineTest, CapPolygonFillWritesWhatThePixelMeasureWrites) {
  std::mt19937 rng(1618);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int colours[] = {0, 96, HALFTONE_CHECKERBOARD, HALFTONE_SPARSE_DOTS};
  int written = 0;
  for (int round = 0; round < 6000; ++round) {
    const int kind = round % 6;
    cv::Point2f at(static_cast<float>(-6 + 52 * unit(rng)), static_cast<float>(-6 + 52 * unit(rng)));
    if (kind == 2) at = cv::Point2f(std::round(at.x * 2) / 2, std::round(at.y * 2) / 2);
    std::vector<cv::Point2f> polygon;
    if (kind <= 3) {
      double angle = 2 * CV_PI * unit(rng);
      if (kind == 1) angle = CV_PI / 2 * static_cast<int>(rng() % 4) + (static_cast<int>(rng() % 3) - 1) * 1e-7;
      const double half = 0.5 + 12 * unit(rng), reach = 0.5 + 6 * unit(rng);
      cv::Point2f u(static_cast<float>(std::cos(angle) * half), static_cast<float>(std::sin(angle) * half));
      if (kind == 2) u = cv::Point2f(std::round(u.x * 2) / 2, std::round(u.y * 2) / 2);
      const cv::Point2f off(static_cast<float>(std::rint(-std::sin(angle) * reach)),
                            static_cast<float>(std::rint(std::cos(angle) * reach)));
      polygon = {at - u, at + u, at + u + off, at - u + off};
      if (kind == 3) std::reverse(polygon.begin(), polygon.end());
    } else {
      for (int i = 0; i < 4; ++i)
        polygon.push_back(at + cv::Point2f(static_cast<float>(16 * unit(rng) - 8), static_cast<float>(16 * unit(rng) - 8)));
      if (kind == 5) polygon[2] = polygon[1];
    }
    const double minDistance = round % 2 == 0 ? -0.9 : -0.31;
    const int colour = colours[rng() % 4];
    cv::Mat start(48, 48, CV_8UC1, cv::Scalar(255)), mask = cv::Mat::zeros(48, 48, CV_8UC1);
    for (int i = 0; i < 40; ++i) mask.at<uchar>(static_cast<int>(rng() % 48), static_cast<int>(rng() % 48)) = 255;
    cv::Mat expected = start.clone(), got = start.clone();
    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, 48, 48);
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x)
        if (cv::pointPolygonTest(polygon, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), true) >=
            minDistance)
          setPixValue(expected, mask, x, y, colour);
    fillCapPolygon(got, mask, polygon, minDistance, colour);
    written += cv::countNonZero(expected != start);
    ASSERT_EQ(cv::countNonZero(got != expected), 0) << "round " << round << " kind " << kind;
  }
  EXPECT_GT(written, 100000);
}

// The marker's first cap form, as the trail's reach takes it: capVer1 writes
// what drawTangentRectangleVer1 writes, and nothing outside the box it
// returns. Caps of every diameter and direction, the far point on the
// centre, near it and far away, at the image's borders and beyond, masked
// pixels, plain and halftone colours.
TEST_F(DrawLineTest, FirstCapFormWritesInsideTheBoxItReturns) {
  std::mt19937 rng(2718);
  const int colours[] = {0, 60, 200, HALFTONE_CHECKERBOARD, HALFTONE_SPARSE_DOTS};
  constexpr int kW = 72, kH = 64;
  int written = 0, tight = 0;
  for (int round = 0; round < 4000; ++round) {
    const int kind = round % 5;
    const cv::Point at(-8 + static_cast<int>(rng() % (kW + 16)), -8 + static_cast<int>(rng() % (kH + 16)));
    cv::Point away = at;
    if (kind == 1) away += cv::Point(static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2);
    if (kind == 2 || kind == 3) away += cv::Point(static_cast<int>(rng() % 61) - 30, static_cast<int>(rng() % 61) - 30);
    if (kind == 4) away = cv::Point(static_cast<int>(rng() % 20001) - 10000, static_cast<int>(rng() % 20001) - 10000);
    const int diameter = pickOne(rng, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 25, 40});
    const int colour = colours[rng() % 5];
    cv::Mat start(kH, kW, CV_8UC1, cv::Scalar(255)), mask = cv::Mat::zeros(kH, kW, CV_8UC1);
    for (int i = 0; i < 60; ++i) mask.at<uchar>(static_cast<int>(rng() % kH), static_cast<int>(rng() % kW)) = 255;
    cv::Mat expected = start.clone(), got = start.clone();
    drawTangentRectangleVer1(expected, mask, at, away, diameter, colour, false);
    const cv::Rect box = capVer1(got, mask, at, away, diameter, colour);
    SCOPED_TRACE(testing::Message() << "round " << round << " at " << at << " away " << away << " diameter "
                                    << diameter);
    ASSERT_EQ(cv::countNonZero(got != expected), 0);
    ASSERT_EQ(box & cv::Rect(0, 0, kW, kH), box);
    const cv::Mat changed = got != start;
    written += cv::countNonZero(changed);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (changed.at<uchar>(y, x)) {
          ASSERT_TRUE(box.contains(cv::Point(x, y))) << x << "," << y << " " << box;
        }
    // The box is the written pixels' own where a plain colour meets no mask.
    if (colour < 256 && box.area() > 0 && cv::countNonZero(mask(box)) == 0) {
      const cv::Rect drawn = cv::boundingRect(changed);
      tight += drawn == box;
    }
  }
  EXPECT_GT(written, 100000);
  EXPECT_GT(tight, 500);
}

// Bad input: random sample lists (positions far outside, extreme pressures,
// zero and huge widths, every pen type) into a 32 x 32 image.
TEST_F(DrawLineTest, RandomSamplesNeverWriteOutsideTheImage) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> near(-40, 72), any(INT32_MIN, INT32_MAX);
  for (int round = 0; round < 400; ++round) {
    Canvas c(32, 32);
    cv::Mat packed = cv::Mat::zeros(32, 4, CV_8UC1), packedMask = cv::Mat::zeros(32, 4, CV_8UC1);
    CIMAGE target = Mat2Cimage(packed), targetMask = Mat2Cimage(packedMask);
    PointStateInfo state{}, collectState{};
    state.fillDirFlag = collectState.fillDirFlag = static_cast<int>(rng() % 2);
    const int pen = static_cast<int>(rng() % 18) - 1;
    const int thickness = pickOne(rng, {0, 1, 100, 500, 5000, 100000, -300, any(rng)});
    const int colour = pickOne(rng, {0, 128, 255, -101, -102, 300, -5});
    const int scale = pickOne(rng, {1, 2, 4});
    const double factor = pickOne(rng, {1, 0, 2, -1}) * 0.75;
    const int n = 2 + static_cast<int>(rng() % 6);
    std::vector<PointInfo2Draw> samples;
    for (int i = 0; i < n; ++i) {
      const bool wild = rng() % 5 == 0;
      Sample s{wild ? any(rng) : near(rng), wild ? any(rng) : near(rng), pickOne(rng, {0, 2000, 4095, 4096, 7000, -1, any(rng)})};
      samples.push_back(record(s, i == 0 ? 0 : (i == n - 1 ? -1 : i), pen, thickness, colour, pickOne(rng, {26, 2, 3})));
    }
    for (int i = 1; i < n; ++i) {
      drawLine(c.image(), &samples[i - 1], &samples[i], &state, c.mask(), false, para->pointsBetween2Points, scale,
               rng() % 4 == 0, factor);
      collectDrawPoints(*para, &target, &samples[i - 1], &samples[i], &collectState, &targetMask, false,
                        para->pointsBetween2Points, scale, false, factor);
    }
    ASSERT_TRUE(c.guardIntact()) << round;
    for (float w : para->dotWidths) ASSERT_TRUE(w >= 0 && w <= 872);
    para->dotPoints.clear();
    para->dotWidths.clear();
  }
  // Missing images and images of the wrong depth.
  PointStateInfo state{};
  PointInfo2Draw a = record({5, 5, 2000}, 0, 1, 500, 0), b = record({9, 9, 2000}, -1, 1, 500, 0);
  drawLine(nullptr, &a, &b, &state, nullptr, false, para->pointsBetween2Points, 1, false, 1.0);
  Canvas c(16, 16);
  CIMAGE packedView = *c.image();
  packedView.depth = 0;
  for (int pen = 0; pen <= 11; ++pen) {
    a.penType = b.penType = pen;
    drawLine(&packedView, &a, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
  }
  EXPECT_EQ(c.inkBox().area(), 0);
  drawLine(c.image(), nullptr, &b, &state, c.mask(), false, para->pointsBetween2Points, 1, false, 1.0);
}

}  // namespace

// The width a thickness gives pens 6 and 7 of the packed collectors, in
// pixels: the tip diameter l = round(2 thickness / 100), halved and held to
// 1 .. 202, times the draw scale, at most the 202 pixels of segment drawing.
int packedPenWidth(int thickness, int scale) {
  const int l = static_cast<int>(std::lround(2.0 * thickness / 100));
  return std::min(std::min(std::max(l / 2, 1), 202) * scale, 202);
}

// Pens 6 and 7 of the collectors, disc by disc and bit by bit: a segment's
// discs at the width it was drawn with, four sub-pixels to a pixel, at its
// points as the point test moves them (with the disc's width as margin),
// each disc's bits inside the target, the pencil's only where its threshold
// lies below the grain of its 4 x 4 bit block. Discs up to the ring tables'
// 202 sub-pixels are their rings as listed: the rim (the last three rings,
// the pencil's last two and one) inside a stroke, the whole disc at its last
// segment. Wider ones are whole discs: the bits whose centres lie within half
// the width of the disc's centre, a bit's centre for an odd width and the
// corner to its lower right for an even one.
struct RingByRing {
  // The rows of a whole disc of width w (sub-pixels): dx of each row's first
  // and last bit, from dy = -w / 2 - 1, found bit by bit.
  static std::vector<std::pair<int, int>> wholeDisc(int w) {
    std::vector<std::pair<int, int>> rows;
    const int64_t reach = w / 2 + 1, limit = static_cast<int64_t>(w) * w;
    for (int64_t dy = -reach; dy <= reach; ++dy) {
      std::pair<int, int> row(1, 0);
      for (int64_t dx = -reach; dx <= reach; ++dx) {
        const int64_t ax = w % 2 == 0 ? 2 * dx - 1 : 2 * dx, ay = w % 2 == 0 ? 2 * dy - 1 : 2 * dy;
        if (ax * ax + ay * ay > limit) continue;
        if (row.first > row.second) row.first = static_cast<int>(dx);
        row.second = static_cast<int>(dx);
      }
      rows.push_back(row);
    }
    return rows;
  }
  // width: the segment's, in pixels.
  void segment(CIMAGE* target, const std::vector<kelvoPoint>& points, const PointInfo2Draw& p1,
               const PointInfo2Draw& p2, int width, bool outside) {
    const int w = 4 * width;
    if (outside || w <= 0) return;
    const bool pencil = p2.penType == 6, grain = pencil && !isHalftone(p2.penColor);
    const int threshold = grain ? getThre(p1.pressure, p1.walcomEmrType) : 0;
    CIMAGE bits = *target;
    bits.width = static_cast<int16_t>(std::min(8 * target->width, 32767));
    auto set = [&](int64_t bx, int64_t by) {
      if (bx < 0 || by < 0 || bx >= 8 * target->width || by >= target->height) return;
      if (grain && !(threshold < pencilTexture[(g_pencilSeed + by / 4 + 37 * (bx / 4)) % 1824])) return;
      target->p[by * target->widthStep + bx / 8] |= static_cast<unsigned char>(128 >> (bx % 8));
    };
    if (w > 202 && discWidth != w) {
      disc = wholeDisc(w);
      discWidth = w;
    }
    for (kelvoPoint p : points) {
      short x = p.x, y = p.y;
      bool drawn = true;
      if (judgePointNotInImageAxis(x, y, w, &bits, drawn)) continue;
      if (w > 202) {
        for (size_t r = 0; r < disc.size(); ++r)
          for (int dx = disc[r].first; dx <= disc[r].second; ++dx)
            set(x + dx, y - (w / 2 + 1) + static_cast<int64_t>(r));
        continue;
      }
      const int k0 = p2.pointIndex < 1 ? 1 : (pencil ? std::max(w, 2) - 2 : std::max(w, 4) - 3);
      for (int k = k0; k <= w; ++k)
        for (int i = 0; i < circleLens[k]; ++i) set(x + circles[k][i][0], y + circles[k][i][1]);
    }
  }
  std::vector<std::pair<int, int>> disc;
  int discWidth = -1;
};

// Every set bit of the target lies inside box (bytes, rows): the stroke's
// image is searched and cleared there.
bool bitsInsideBox(const std::vector<unsigned char>& bytes, int width, int height, int step, const cv::Rect& box) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (bytes[static_cast<size_t>(y) * step + x] != 0 && !box.contains(cv::Point(x, y))) return false;
  return true;
}

// Two zeroed packed targets of `width` bytes in rows of `step` bytes, one for
// the path under test and one for its reference, and an empty write mask.
struct RowPaddedPair {
  std::vector<unsigned char> gotBytes, wantBytes, maskBytes;
  CIMAGE got{}, want{}, mask{};
  int width, height, step;
  RowPaddedPair(int width, int height, int step)
      : gotBytes(static_cast<size_t>(step) * height, 0),
        wantBytes(gotBytes),
        maskBytes(gotBytes),
        width(width),
        height(height),
        step(step) {
    setCimageData(&got, gotBytes.data(), width, height, step, 1);
    setCimageData(&want, wantBytes.data(), width, height, step, 1);
    setCimageData(&mask, maskBytes.data(), width, height, step, 1);
  }
  RowPaddedPair(const RowPaddedPair&) = delete;
  RowPaddedPair& operator=(const RowPaddedPair&) = delete;
  bool inkInside(const cv::Rect& box) const { return bitsInsideBox(gotBytes, width, height, step, box); }
};

// The collector set in got what the reference set in want, and noted a box
// (the context's stroke ink box) that holds every bit it set.
::testing::AssertionResult setAlike(const DRAW_PARA& para, const RowPaddedPair& pair) {
  size_t differing = 0;
  for (size_t i = 0; i < pair.gotBytes.size(); ++i) differing += pair.gotBytes[i] != pair.wantBytes[i];
  if (differing > 0) return ::testing::AssertionFailure() << differing << " bytes differ";
  if (!pair.inkInside(para.strokeInk)) return ::testing::AssertionFailure() << "ink outside " << para.strokeInk;
  return ::testing::AssertionSuccess();
}

// The segment's points as the collector lays them out: Bresenham's line, both ends.
std::vector<kelvoPoint> linePoints(PointInfo2Draw a, PointInfo2Draw b) {
  std::vector<kelvoPoint> points;
  for (const cv::Point& p : getLinePoints(a.x, a.y, b.x, b.y))
    points.push_back(kelvoPoint{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)});
  return points;
}

// Draws the samples' segments into the pair, none outside the redraw: with
// the collector (collectDrawPoints, or collectDrawPoints20250328 with its
// hold when v2025) into got, from `state` and a fresh stroke ink box (and
// pencil state, for a stroke from its first sample), and disc by disc into
// want at each segment's width. Returns the state the collector ends with;
// widths, when given, takes each segment's width.
PointStateInfo collectBothWays(DRAW_PARA& para, RowPaddedPair& pair, const std::vector<PointInfo2Draw>& samples,
                               int scale = 1, bool v2025 = false, PointStateInfo state = PointStateInfo{},
                               std::vector<int>* widths = nullptr) {
  if (!samples.empty() && samples.front().pointIndex == 0) resetPencilState();
  para.strokeInk = cv::Rect();
  RingByRing reference;
  for (size_t i = 1; i < samples.size(); ++i) {
    PointInfo2Draw a = samples[i - 1], b = samples[i];
    const std::vector<kelvoPoint> points = linePoints(a, b);
    if (v2025) {
      para.segmentLinePoints = getLinePoints(a.x, a.y, b.x, b.y);
      para.isLastSegment = i + 5 > samples.size();
      collectDrawPoints20250328(para, &pair.got, &a, &b, &state, &pair.mask, false, para.pointsBetween2Points, scale,
                                false, 1.0);
    } else {
      collectDrawPoints(para, &pair.got, &a, &b, &state, &pair.mask, false, para.pointsBetween2Points, scale, false,
                        1.0);
    }
    // The width settles at the segment's first point and holds for the rest
    // of it: the one the state ends with.
    reference.segment(&pair.want, points, samples[i - 1], samples[i], state.preWidth, false);
    if (widths != nullptr) widths->push_back(state.preWidth);
  }
  return state;
}

// Pens 6 and 7 of both collectors set the bits that their discs set, stamped
// disc by disc and bit by bit, and note a box holding them: random strokes
// (widths from thin to past the ring tables, changing pressures, steps of
// every direction and jumps, points at and past the edges) into small and
// large targets, with and without row padding, in plain and halftone
// colours, at draw scales 1 and 2, some segments outside the redraw. A fresh
// pencil stroke keeps its thickness's width; the speed pen's grows from
// nothing, a pixel a segment at most, never past it.
TEST_F(DrawLineTest, CollectorPackedDiscsSetWhatRingByRingSets) {
  std::mt19937 rng(6);
  for (int round = 0; round < 600; ++round) {
    const int pen = pickOne(rng, {6, 7}), thickness = pickOne(rng, {100, 300, 300, 500, 900, 2000, 5000});
    const int colour = pickOne(rng, {0, 0, 128, HALFTONE_CHECKERBOARD}), emr = pickOne(rng, {26, 2}), scale = pickOne(rng, {1, 1, 2});
    const bool v2025 = rng() % 3 == 0;
    // Targets of a few bytes, and some wide and tall enough for the stamps'
    // boxes (101 bits around the centre) to end inside.
    const bool large = rng() % 4 == 0;
    const int width = large ? 40 + static_cast<int>(rng() % 8) : 1 + static_cast<int>(rng() % 14);
    const int height = large ? 260 + static_cast<int>(rng() % 40) : 4 + static_cast<int>(rng() % 90);
    const int step = width + pickOne(rng, {0, 0, 3});
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << pen << " thickness " << thickness << " target "
                                    << width << " x " << height << " step " << step);
    RowPaddedPair pair(width, height, step);
    CIMAGE &got = pair.got, &want = pair.want, &mask = pair.mask;
    const int n = 2 + static_cast<int>(rng() % 10);
    std::vector<PointInfo2Draw> samples;
    int x = static_cast<int>(rng() % (8 * width + 20)) - 10, y = static_cast<int>(rng() % (height + 20)) - 10;
    // Strokes along the top left edges, whose points the point test moves inwards.
    const int edge = large ? static_cast<int>(rng() % 4) : 0;
    if (edge == 1) {
      x = static_cast<int>(rng() % 24) - 8;
      y = static_cast<int>(rng() % 24) - 8;
    }
    for (int i = 0; i < n; ++i) {
      // Strokes hugging the left edge: every point moved right, past the
      // others' discs.
      if (edge == 2) x = static_cast<int>(rng() % 5);
      samples.push_back(record({x, y, static_cast<int>(rng() % 4096)}, i == 0 ? 0 : (i == n - 1 ? -1 : i), pen,
                               thickness, colour, emr));
      const int reach = rng() % 8 == 0 ? 60 : 12;
      x += static_cast<int>(rng() % (2 * reach + 1)) - reach;
      y += static_cast<int>(rng() % (2 * reach + 1)) - reach;
    }
    resetPencilState();
    para->strokeInk = cv::Rect();
    PointStateInfo gotState{};
    RingByRing reference;
    const int full = packedPenWidth(thickness, scale);
    int before = -1;
    for (int i = 1; i < n; ++i) {
      const bool outside = rng() % 8 == 0;
      PointInfo2Draw a = samples[i - 1], b = samples[i];
      const std::vector<kelvoPoint> points = linePoints(a, b);
      if (v2025) {
        para->segmentLinePoints = getLinePoints(a.x, a.y, b.x, b.y);
        para->isLastSegment = i + 5 > n;
        collectDrawPoints20250328(*para, &got, &a, &b, &gotState, &mask, false, para->pointsBetween2Points, scale,
                                  outside, 1.0);
      } else {
        collectDrawPoints(*para, &got, &a, &b, &gotState, &mask, false, para->pointsBetween2Points, scale, outside,
                          1.0);
      }
      const int now = gotState.preWidth;
      if (pen == 6) {
        EXPECT_TRUE(now == -1 || now == full) << now << " for " << full;
      } else {
        EXPECT_LE(std::abs(now - before), 1);
        EXPECT_LE(now, full);
      }
      before = now;
      reference.segment(&want, points, samples[i - 1], samples[i], now, outside);
    }
    ASSERT_TRUE(setAlike(*para, pair));
  }
}

// Pens 6 and 7 of the collector set what stamping ring by ring sets along
// straight strokes of every step the line walk takes: level, steep and
// diagonal, and the slopes between them (mixing level or upright steps with
// diagonal ones), in every direction, from every bit column of a byte, at
// widths from the narrowest to the widest ring, plain and halftone.
TEST_F(DrawLineTest, CollectorPackedStraightStrokesSetWhatRingByRingSets) {
  struct Case {
    int pen, thickness, dx, dy, colour;
  };
  const Case cases[] = {{6, 300, 60, 0, 0},    {6, 300, -60, 0, 0},   {6, 500, 50, 50, 0},   {6, 500, -50, 50, 0},
                        {6, 300, 50, -50, 0},  {6, 900, -50, -50, 0}, {6, 300, 60, 19, 0},   {6, 500, -60, -41, 0},
                        {6, 300, 19, 60, 0},   {6, 300, 41, -60, 0},  {6, 100, 0, 60, 0},    {6, 2000, 60, 30, 0},
                        {6, 300, -30, -60, 128}, {6, 500, 59, 58, 0}, {6, 300, 60, 1, 0},    {6, 300, 1, -60, 0},
                        {7, 300, 60, 0, 0},    {7, 500, -50, 50, 0},  {7, 300, 60, -19, 0},  {7, 900, -41, 60, 0},
                        {6, 300, 60, 23, HALFTONE_CHECKERBOARD}, {7, 100, 37, 37, 0}};
  std::mt19937 rng(74);
  for (int round = 0; round < 220; ++round) {
    const Case& k = cases[round % (sizeof(cases) / sizeof(cases[0]))];
    const int width = 48, height = 320, emr = pickOne(rng, {26, 2});
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << k.pen << " thickness " << k.thickness
                                    << " step " << k.dx << "," << k.dy);
    RowPaddedPair pair(width, height, width);
    // From the middle, at any bit column, segment after segment along the step.
    int x = 8 * width / 2 - 2 * k.dx + static_cast<int>(rng() % 8);
    int y = height / 2 - 2 * k.dy + static_cast<int>(rng() % 8);
    std::vector<PointInfo2Draw> samples;
    const int n = 5;
    for (int i = 0; i < n; ++i, x += k.dx, y += k.dy)
      samples.push_back(record({x, y, 1000 + static_cast<int>(rng() % 3000)}, i == 0 ? 0 : (i == n - 1 ? -1 : i),
                               k.pen, k.thickness, k.colour, emr));
    collectBothWays(*para, pair, samples);
    ASSERT_TRUE(setAlike(*para, pair));
  }
}

// The pencil's segments wider than 7296 bits (912 bytes, the grain's period
// along a row) set the bits that stamping ring by ring sets: long strokes
// across wide targets, near level and steep, ending inside and at the right
// edge (where a row takes no whole words), with and without row padding.
TEST_F(DrawLineTest, CollectorPencilWideSegmentsSetWhatRingByRingSets) {
  std::mt19937 rng(912);
  for (int round = 0; round < 24; ++round) {
    const int thickness = pickOne(rng, {100, 300, 500, 900, 2000}), emr = pickOne(rng, {26, 2});
    const int width = 915 + static_cast<int>(rng() % 600), height = 40 + static_cast<int>(rng() % 60);
    const int step = width + pickOne(rng, {0, 0, 5});
    SCOPED_TRACE(testing::Message() << "round " << round << " thickness " << thickness << " target " << width << " x "
                                    << height << " step " << step);
    RowPaddedPair pair(width, height, step);
    // From near the left edge to a point past 7300 bits on, or to the right edge.
    const int right = rng() % 3 == 0 ? 8 * width - 1 - static_cast<int>(rng() % 4)
                                     : 7400 + static_cast<int>(rng() % (8 * width - 7420));
    const std::vector<Sample> path = {
        {static_cast<int>(rng() % 40), static_cast<int>(rng() % height), 1000 + static_cast<int>(rng() % 3000)},
        {right, static_cast<int>(rng() % height), 1000 + static_cast<int>(rng() % 3000)},
        {right - 300 + static_cast<int>(rng() % 200), static_cast<int>(rng() % height), static_cast<int>(rng() % 4096)}};
    std::vector<PointInfo2Draw> samples;
    for (size_t i = 0; i < path.size(); ++i)
      samples.push_back(record(path[i], i == 0 ? 0 : (i + 1 == path.size() ? -1 : static_cast<int>(i)), 6,
                               thickness, 0, emr));
    collectBothWays(*para, pair, samples);
    ASSERT_TRUE(setAlike(*para, pair));
  }
}

// Pens 6 and 7 past the ring tables (thicknesses above about 5,050, or 2,550
// at draw scale 2) set whole discs of their width, up to 808 sub-pixels (the
// 202 pixels of segment drawing): level, steep and slanted strokes, some
// jumping, through large targets and small ones that cut the discs, plain
// and halftone, by both collectors; strokes taken up mid-way at a width near
// the thickness's, which the hold narrows (and the speed pen also widens)
// a pixel a segment.
TEST_F(DrawLineTest, CollectorPackedWideDiscsSetWhatWholeDiscsSet) {
  std::mt19937 rng(808);
  int wideRounds = 0;
  for (int round = 0; round < 24; ++round) {
    const int pen = pickOne(rng, {6, 7}), scale = pickOne(rng, {1, 2});
    const int thickness = scale == 1 ? pickOne(rng, {5200, 8000, 20000, 30000}) : pickOne(rng, {2600, 4000, 12000});
    const int colour = pickOne(rng, {0, 0, 128, HALFTONE_CHECKERBOARD}), emr = pickOne(rng, {26, 2});
    const bool small = rng() % 4 == 0, v2025 = rng() % 3 == 0;
    const int width = small ? 20 + static_cast<int>(rng() % 30) : 120 + static_cast<int>(rng() % 16);
    const int height = small ? 100 + static_cast<int>(rng() % 200) : 900 + static_cast<int>(rng() % 80);
    const int step = width + pickOne(rng, {0, 3});
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << pen << " thickness " << thickness << " scale "
                                    << scale << " target " << width << " x " << height);
    RowPaddedPair pair(width, height, step);
    const int n = 2 + static_cast<int>(rng() % 4);
    int x = 4 * width + static_cast<int>(rng() % 40) - 20, y = height / 2 + static_cast<int>(rng() % 40) - 20;
    const int dx = pickOne(rng, {12, -12, 0, 9, 5}), dy = pickOne(rng, {0, 12, -10, 3, 12});
    std::vector<PointInfo2Draw> samples;
    for (int i = 0; i < n; ++i) {
      // Taken up mid-way: no first sample.
      samples.push_back(record({x, y, 1000 + static_cast<int>(rng() % 3000)}, i == n - 1 ? -1 : 5 + i, pen,
                               thickness, colour, emr));
      const bool jump = rng() % 5 == 0;
      x += jump ? 90 : dx;
      y += jump ? -60 : dy;
    }
    PointStateInfo state{};
    state.preWidth = std::min(packedPenWidth(thickness, scale) + static_cast<int>(rng() % 7) - 3, 202);
    state.sameWidthCount = static_cast<int>(rng() % 20);
    resetPencilState();
    g_pencilSeed = static_cast<int>(rng() % 100000);
    std::vector<int> widths;
    collectBothWays(*para, pair, samples, scale, v2025, state, &widths);
    ASSERT_TRUE(setAlike(*para, pair));
    if (*std::max_element(widths.begin(), widths.end()) > 50) ++wideRounds;
  }
  EXPECT_GT(wideRounds, 18);
}

// The tables the packed stamps build on first use stay within their caches'
// bounds on a thread that draws more ring ranges than they hold, and what is
// drawn with tables dropped and built again is what ring-by-ring stamping
// sets: fresh speed-pen strokes, whose width grows from nothing a sub-pixel
// ring range at a time up to the thickness's (the widest through some fifty
// ranges), and pencil strokes of every thickness up to the ring tables'
// widest, each with its rim and, at its last segment, its whole disc, at
// pressures over the whole range (every threshold of the grain). The first
// stroke drawn again at the end sets the same bits as the first time.
TEST_F(DrawLineTest, CollectorPackedDiscsKeepTheirTablesWithinTheirBounds) {
  std::mt19937 rng(64);
  struct Stroke {
    int pen, thickness;
  };
  std::vector<Stroke> strokes{{7, 5000}, {7, 3000}};
  for (int thickness = 100; thickness <= 5000; thickness += 100) strokes.push_back({6, thickness});
  strokes.push_back({7, 5000});
  strokes.push_back(strokes.front());
  const int width = 120, height = 400;
  std::vector<PointInfo2Draw> firstSamples;
  std::vector<unsigned char> firstBits;
  for (size_t round = 0; round < strokes.size(); ++round) {
    const Stroke& k = strokes[round];
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << k.pen << " thickness " << k.thickness);
    RowPaddedPair pair(width, height, width);
    // Long enough for the speed pen to reach its width (a unit every seven
    // points); pressures from light to hard.
    std::vector<PointInfo2Draw> samples;
    const int n = 14;
    int x = 150, y = 120 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i, x += 48, y += static_cast<int>(rng() % 21) - 10)
      samples.push_back(record({x, y, static_cast<int>(i * 4095 / (n - 1))}, i == 0 ? 0 : (i == n - 1 ? -1 : i),
                               k.pen, k.thickness, 0, round % 2 == 0 ? 26 : 2));
    if (round == 0) firstSamples = samples;
    if (round + 1 == strokes.size()) samples = firstSamples;
    collectBothWays(*para, pair, samples);
    ASSERT_TRUE(setAlike(*para, pair));
    ASSERT_LE(packedRingsCached(), kPackedRingsBound);
    ASSERT_LE(grainRunsCached(), kGrainRunsBound);
    if (round == 0) firstBits = pair.gotBytes;
    if (round + 1 == strokes.size()) {
      EXPECT_EQ(pair.gotBytes, firstBits);
    }
  }
  // More ranges were drawn than the cache holds.
  EXPECT_EQ(packedRingsCached(), kPackedRingsBound);
}

// The pencil's held box keeps its buffer from segment to segment up to its
// bound: a segment across most of a large target holds a box of more than
// the bound, which is let go after it, and the next usual segment's box is
// kept; both set what ring-by-ring stamping sets.
TEST_F(DrawLineTest, PencilHeldBoxKeepsItsBufferWithinItsBound) {
  const int width = 1200, height = 1100;
  RowPaddedPair pair(width, height, width);
  const std::vector<PointInfo2Draw> across{record({20, 20, 3000}, 0, 6, 300, 0), record({9500, 1080, 3000}, 1, 6, 300, 0)};
  collectBothWays(*para, pair, across);
  ASSERT_TRUE(setAlike(*para, pair));
  EXPECT_LE(packedStampsScratchKept(), kStampScratchKept);
  RowPaddedPair next(width, height, width);
  const std::vector<PointInfo2Draw> usual{record({9500, 1080, 3000}, 1, 6, 300, 0), record({9490, 1070, 3000}, 2, 6, 300, 0),
                                          record({9470, 1072, 3000}, -1, 6, 300, 0)};
  PointStateInfo state{};
  state.preWidth = 3;
  collectBothWays(*para, next, usual, 1, false, state);
  ASSERT_TRUE(setAlike(*para, next));
  EXPECT_GT(packedStampsScratchKept(), 0u);
  EXPECT_LE(packedStampsScratchKept(), kStampScratchKept);
}

// The pencil's stamp of rings k0 .. k1 on a byte image writes what drawing
// each ring with draw_pencil_circle writes: random centres inside, at and
// past the edges, ring ranges from a dot to past the widest ring, plain,
// halftone and out-of-range colours, keeping the darker or not, masked
// pixels, grain seeds and pressures.
TEST_F(DrawLineTest, PencilRingsStampWhatRingByRingStamps) {
  std::mt19937 rng(1824);
  for (int round = 0; round < 1500; ++round) {
    const int w = pickOne(rng, {8, 40, 64, 230}), h = pickOne(rng, {8, 48, 230});
    Canvas byRing(w, h), together(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rng() % 9 == 0) {
          byRing.maskPixel(x, y);
          together.maskPixel(x, y);
        }
    // A grey background, so that keeping the darker shows.
    for (Canvas* c : {&byRing, &together})
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c->image()->p[y * w + x] = static_cast<unsigned char>(100 + (x * 7 + y) % 100);
    const int cx = static_cast<int>(rng() % (w + 40)) - 20, cy = static_cast<int>(rng() % (h + 40)) - 20;
    const int k1 = pickOne(rng, {0, 1, 2, 3, 5, 12, 40, 120, 202, 230}), k0 = std::max(k1 - pickOne(rng, {-1, 0, 1, 2, 3, 300}), -2);
    const int colour = pickOne(rng, {0, 0, 80, 150, 255, HALFTONE_CHECKERBOARD, HALFTONE_SPARSE_DOTS, 300});
    const bool keepDarker = rng() % 2 == 0;
    const int pressure = static_cast<int>(rng() % 4096), emr = pickOne(rng, {26, 2});
    g_pencilSeed = static_cast<int>(rng() % 100000);
    SCOPED_TRACE(testing::Message() << "round " << round << " centre " << cx << "," << cy << " rings " << k0 << ".."
                                    << k1 << " colour " << colour);
    for (int k = k0; k <= k1; ++k)
      draw_pencil_circle(byRing.image(), cx, cy, pressure, emr, k, colour, byRing.mask(), keepDarker);
    stampPencilRings(ByteCanvas(together.image(), together.mask()), cx, cy, k0, k1, getThre(pressure, emr), colour,
                     keepDarker);
    ASSERT_TRUE(together.guardIntact());
    ASSERT_EQ(cv::countNonZero(byRing.mat() != together.mat()), 0);
  }
}

// Two canvases of one size set up alike for comparing two ways of stamping
// the pencil: the same random mask (none, or about one pixel in 5 or 40), an
// image patterned 100 + (x * xWeight + y) % period, and a stamp's rings
// (k1 and up to `inner` rings inside it), colour (plain, halftone or out of
// range), rule, threshold and grain seed.
struct PencilPair {
  int k0, k1, colour, threshold;
  bool keepDarker;
};
static PencilPair pencilPair(std::mt19937& rng, Canvas& a, Canvas& b, int k1, int inner, int xWeight, int period,
                             int halftone) {
  const int w = a.mat().cols, h = a.mat().rows;
  const int maskShare = pickOne(rng, {0, 0, 5, 40});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (maskShare > 0 && static_cast<int>(rng() % maskShare) == 0) {
        a.maskPixel(x, y);
        b.maskPixel(x, y);
      }
  for (Canvas* c : {&a, &b})
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) c->image()->p[y * w + x] = static_cast<unsigned char>(100 + (x * xWeight + y) % period);
  PencilPair p;
  p.k1 = k1;
  p.k0 = std::max(k1 - inner, -2);
  p.colour = pickOne(rng, {0, 0, 0, 80, 255, halftone, 300});
  p.keepDarker = rng() % 2 == 0;
  p.threshold = getThre(static_cast<int>(rng() % 4096), pickOne(rng, {26, 2}));
  g_pencilSeed = static_cast<int>(rng() % 100000);
  return p;
}

// A trail of pencil stamps, each after the first one pixel from the last
// (or at it) and stamped with only what its move adds, writes what stamping
// every centre's rings whole writes: random walks inside, along and past
// the edges, rings from a dot to past the widest, annuli and whole discs,
// plain, halftone and out-of-range colours, keeping the darker or not,
// masked pixels, grain seeds and thresholds.
TEST_F(DrawLineTest, PencilMovesStampWhatWholeRingsStamp) {
  struct Case {
    int w, h, k1, inner, steps;
  };
  const Case cases[] = {{64, 64, 12, 2, 60},   {230, 230, 40, 2, 120}, {48, 40, 5, 0, 80},  {230, 48, 120, 2, 40},
                        {40, 230, 3, 3, 90},   {8, 8, 1, 1, 30},       {230, 230, 202, 2, 20}, {64, 64, 230, 5, 10},
                        {100, 90, 20, 300, 70}, {90, 100, 2, -1, 60},   {230, 64, 60, 1, 50}};
  std::mt19937 rng(1823);
  for (int round = 0; round < 300; ++round) {
    const Case& k = cases[round % (sizeof(cases) / sizeof(cases[0]))];
    Canvas whole(k.w, k.h), moved(k.w, k.h);
    const PencilPair pair = pencilPair(rng, whole, moved, k.k1, k.inner, 7, 100, HALFTONE_CHECKERBOARD);
    const int k0 = pair.k0, k1 = pair.k1, colour = pair.colour, threshold = pair.threshold;
    const bool keepDarker = pair.keepDarker;
    // Start inside, or near an edge so that the walk crosses it.
    int cx = static_cast<int>(rng() % (k.w + 20)) - 10, cy = static_cast<int>(rng() % (k.h + 20)) - 10;
    if (rng() % 2 == 0) {
      cx = k.w / 2;
      cy = k.h / 2;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " rings " << k0 << ".." << k1 << " colour " << colour
                                    << " start " << cx << "," << cy);
    const ByteCanvas wholeCanvas(whole.image(), whole.mask()), movedCanvas(moved.image(), moved.mask());
    stampPencilRings(wholeCanvas, cx, cy, k0, k1, threshold, colour, keepDarker);
    stampPencilRings(movedCanvas, cx, cy, k0, k1, threshold, colour, keepDarker);
    // A heading held for a while, as along a stroke, with turns and stops.
    int mx = static_cast<int>(rng() % 3) - 1, my = static_cast<int>(rng() % 3) - 1;
    for (int step = 0; step < k.steps; ++step) {
      if (rng() % 6 == 0) {
        mx = static_cast<int>(rng() % 3) - 1;
        my = static_cast<int>(rng() % 3) - 1;
      }
      cx += mx;
      cy += my;
      stampPencilRings(wholeCanvas, cx, cy, k0, k1, threshold, colour, keepDarker);
      stampPencilMove(movedCanvas, cx, cy, (my + 1) * 3 + mx + 1, k0, k1, threshold, colour, keepDarker);
    }
    ASSERT_TRUE(moved.guardIntact());
    ASSERT_EQ(cv::countNonZero(whole.mat() != moved.mat()), 0);
  }
}

// A pencil run stamps the points that follow a stamp, one pixel apart and
// well inside the image, as whole stamps of each would, and stops at the
// first that is not: random walks with stops, turns and jumps, toward and
// past the edges, margins wider and narrower than the rings, rings from a
// dot to past the widest, masked pixels, colours and both rules.
TEST_F(DrawLineTest, PencilRunStampsWhatWholeRingsStamp) {
  struct Case {
    int w, h, k1, inner, half, points;
  };
  const Case cases[] = {{64, 64, 12, 2, 12, 60},  {230, 230, 40, 2, 40, 200}, {48, 40, 5, 0, 5, 80},
                        {230, 48, 20, 2, 20, 90},  {40, 230, 3, 3, 3, 120},   {16, 16, 1, 1, 1, 40},
                        {230, 230, 202, 2, 202, 5}, {64, 64, 230, 5, 0, 10},  {100, 90, 20, 300, 20, 70},
                        {90, 100, 2, -1, 2, 60},   {230, 64, 30, 1, 8, 90},   {120, 120, 9, 2, 0, 150}};
  std::mt19937 rng(1825);
  for (int round = 0; round < 400; ++round) {
    const Case& k = cases[round % (sizeof(cases) / sizeof(cases[0]))];
    Canvas whole(k.w, k.h), run(k.w, k.h);
    const PencilPair pair = pencilPair(rng, whole, run, k.k1, k.inner, 5, 90, HALFTONE_SPARSE_DOTS);
    const int k0 = pair.k0, k1 = pair.k1, colour = pair.colour, threshold = pair.threshold;
    const bool keepDarker = pair.keepDarker;
    int x = k.w / 2 + static_cast<int>(rng() % 11) - 5, y = k.h / 2 + static_cast<int>(rng() % 11) - 5;
    const int x0 = x, y0 = y;
    std::vector<kelvoPoint> pts;
    int mx = static_cast<int>(rng() % 3) - 1, my = static_cast<int>(rng() % 3) - 1;
    for (int i = 0; i < k.points; ++i) {
      if (rng() % 5 == 0) {
        mx = static_cast<int>(rng() % 3) - 1;
        my = static_cast<int>(rng() % 3) - 1;
      }
      const bool jump = rng() % 60 == 0;
      x += jump ? 2 : mx;
      y += my;
      pts.push_back(kelvoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
    // How far a run may go: one pixel apart, the margin well inside.
    const int half = k.half;
    int longest = 0;
    for (int px = x0, py = y0; longest < k.points; ++longest) {
      const kelvoPoint& p = pts[static_cast<size_t>(longest)];
      if (std::abs(p.x - px) > 1 || std::abs(p.y - py) > 1) break;
      if (!(p.x > half + 1 && p.y > half + 1 && p.x + half < k.w - 1 && p.y + half < k.h - 1)) break;
      px = p.x;
      py = p.y;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " rings " << k0 << ".." << k1 << " colour " << colour
                                    << " half " << half << " longest " << longest);
    // Some masks with rows longer than the image's.
    const int pad = pickOne(rng, {0, 0, 3});
    std::vector<unsigned char> padded(static_cast<size_t>((k.w + pad) * k.h), 0);
    CIMAGE paddedMask{};
    setCimageData(&paddedMask, padded.data(), k.w, k.h, k.w + pad, 1);
    for (int py = 0; py < k.h; ++py)
      for (int px = 0; px < k.w; ++px)
        padded[static_cast<size_t>(py * (k.w + pad) + px)] = whole.mask()->p[py * k.w + px];
    CIMAGE* wholeMask = pad > 0 ? &paddedMask : whole.mask();
    CIMAGE* runMask = pad > 0 ? &paddedMask : run.mask();
    const ByteCanvas wholeCanvas(whole.image(), wholeMask), runCanvas(run.image(), runMask);
    // A mask with nothing masked may be given as open (then not read).
    const bool open = std::none_of(whole.mask()->p, whole.mask()->p + k.w * k.h, [](unsigned char v) { return v != 0; }) &&
                      rng() % 2 == 0;
    stampPencilRings(wholeCanvas, x0, y0, k0, k1, threshold, colour, keepDarker);
    stampPencilRings(runCanvas, x0, y0, k0, k1, threshold, colour, keepDarker);
    const int m = stampPencilRun(runCanvas, x0, y0, pts.data(), k.points, k0, k1, threshold, colour, keepDarker,
                                 half, k.w, k.h, open);
    ASSERT_LE(m, longest);
    // Rings within the margin, plain colours: the run goes as far as it may.
    if (colour >= 0 && colour <= 255 && k0 <= k1 && k1 >= 0 && k1 <= half) {
      EXPECT_EQ(m, longest);
    }
    for (int i = 0; i < m; ++i)
      stampPencilRings(wholeCanvas, pts[static_cast<size_t>(i)].x, pts[static_cast<size_t>(i)].y, k0, k1, threshold,
                       colour, keepDarker);
    ASSERT_TRUE(run.guardIntact());
    ASSERT_EQ(cv::countNonZero(whole.mat() != run.mat()), 0);
  }
}

// The pencil's threshold, and with the first one its calibration line, is
// taken at a segment's first stamp: a segment whose points the point test
// refuses all takes none.
TEST_F(DrawLineTest, PencilCalibrationLineComesWithTheFirstStamp) {
  resetPencilState();
  cv::Mat packed = cv::Mat::zeros(40, 16, CV_8UC1), mask = cv::Mat::zeros(40, 16, CV_8UC1);
  CIMAGE target = Mat2Cimage(packed), maskImage = Mat2Cimage(mask);
  // Inside a stroke that has the width already; along the last row, which
  // the point test refuses.
  PointStateInfo state{};
  state.preWidth = 3;
  PointInfo2Draw a = record({20, 39, 2000}, 5, 6, 300, 0, 26), b = record({100, 39, 2000}, 6, 6, 300, 0, 26);
  collectDrawPoints(*para, &target, &a, &b, &state, &maskImage, false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_EQ(cv::countNonZero(packed), 0);
  PointInfo2Draw c = record({40, 20, 2000}, 6, 6, 300, 0, 2), d = record({80, 20, 2000}, 7, 6, 300, 0, 2);
  collectDrawPoints(*para, &target, &c, &d, &state, &maskImage, false, para->pointsBetween2Points, 1, false, 1.0);
  EXPECT_GT(cv::countNonZero(packed), 0);
  std::vector<std::string> calibration;
  for (const platform::LogLine& line : platform::logCapturedLines())
    if (line.text.find("min val is") != std::string::npos) calibration.push_back(line.text);
  ASSERT_EQ(calibration.size(), 1u);
  // The second segment's reader: its pressure range and type.
  EXPECT_NE(calibration[0].find("max pressure is 3800. walcom type is 2"), std::string::npos) << calibration[0];
}

// An integer rounding of a thickness against the double rounding it stands
// for: every thickness within `near` of zero, every half (period k + half)
// and its neighbours at a stride over the int range, the range's ends, and
// random thicknesses.
struct RoundingRange {
  int near, period, half, stride, ends;
  uint32_t seed;
};
void expectRoundingOverTheIntRange(int (*fast)(int), int (*exact)(int), const RoundingRange& r) {
  int64_t checked = 0, failed = 0;
  const auto check = [&](int64_t t) {
    if (t < INT32_MIN || t > INT32_MAX) return;
    ++checked;
    const int v = static_cast<int>(t);
    if (fast(v) != exact(v) && failed++ < 5)
      ADD_FAILURE() << "thickness " << t << ": " << fast(v) << " for " << exact(v);
  };
  for (int t = -r.near; t <= r.near; ++t) check(t);
  for (int64_t half = r.half - int64_t{r.period} * (int64_t{INT32_MAX} / r.period + 1); half <= INT32_MAX;
       half += int64_t{r.period} * r.stride)
    for (int d = -2; d <= 2; ++d) check(half + d);
  for (int d = 0; d < r.ends; ++d) {
    check(int64_t{INT32_MIN} + d);
    check(int64_t{INT32_MAX} - d);
  }
  std::mt19937 rng(r.seed);
  for (int i = 0; i < 1000000; ++i) check(static_cast<int32_t>(rng()));
  EXPECT_EQ(failed, 0) << "of " << checked;
}

// The tip diameter (2 t / 100) and the hundredths (t / 100) in integers.
TEST(TipDiameter, MatchesTheDoubleRoundingOverTheIntRange) {
  expectRoundingOverTheIntRange(
      tipDiameter, [](int t) { return static_cast<int>(std::round(2.0 * t / 100)); }, {100000, 50, 25, 997, 60, 7});
}

TEST(Hundredths, MatchesTheDoubleRoundingOverTheIntRange) {
  expectRoundingOverTheIntRange(
      hundredths, [](int t) { return static_cast<int>(std::round(t * 0.01)); }, {200000, 100, 50, 991, 200, 11});
}

namespace {

std::vector<std::string> capturedTexts() {
  std::vector<std::string> texts;
  for (const platform::LogLine& line : platform::logCapturedLines()) texts.push_back(line.text);
  return texts;
}

bool sameReach(const StampReach& a, const StampReach& b) {
  return a.known == b.known && a.half == b.half && a.before == b.before && a.after == b.after && a.x0 == b.x0 &&
         a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool sameState(const PointStateInfo& a, const PointStateInfo& b) {
  return a.preStateX == b.preStateX && a.preStateY == b.preStateY && a.preWidth == b.preWidth &&
         a.sameWidthCount == b.sameWidthCount && a.dashCount == b.dashCount && a.difStartPointX == b.difStartPointX &&
         a.difStartPointY == b.difStartPointY && a.difEndPointX == b.difEndPointX &&
         a.difEndPointY == b.difEndPointY && a.fillDirFlag == b.fillDirFlag &&
         a.straightLineFlag == b.straightLineFlag;
}

}  // namespace

// A whole stroke drawn in one call against the same stroke drawn segment by
// segment: with whole discs (no trail), the plain way, for the pixels, the
// state and the log lines; with a trail per segment for the reach. Every pen,
// colour form, scale and resize factor; strokes at and past the image's
// edges, long and repeated steps, pressures beyond the list; a mask open and
// known to be, or masked pixels.
TEST_F(DrawLineTest, StrokeLinesDrawWhatSegmentsDraw) {
  std::mt19937 rng(2718);
  DiscStepCache cache;
  int logged = 0;
  for (int round = 0; round < 1500; ++round) {
    StrokeStyle style;
    style.pen = pickOne(rng, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 1, 7, 8, 11});
    style.thickness = pickOne(rng, {0, 20, 100, 300, 400, 500, 900, 2000, 12000});
    style.colour = pickOne(rng, {0, 0, 60, 200, 253, 254, 255, HALFTONE_CHECKERBOARD, HALFTONE_SPARSE_DOTS, 300});
    style.emr = pickOne(rng, {26, 26, 2});
    style.scale = pickOne(rng, {1, 1, 1, 2, 3});
    style.factor = pickOne(rng, {4, 4, 4, 2, 6}) / 4.0;
    const bool big = rng() % 3 == 0;
    const int w = big ? 220 : 64, h = big ? 170 : 48, step = big ? 30 : 6;
    std::vector<Sample> samples;
    Sample at{static_cast<int>(rng() % (w + 20)) - 10, static_cast<int>(rng() % (h + 20)) - 10, 0};
    const int n = 2 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      at.pressure = static_cast<int>(rng() % 4096);
      samples.push_back(at);
      const int kind = static_cast<int>(rng() % 12);
      const int reach = kind == 0 ? 3 * step : (kind == 1 ? 0 : (kind == 2 ? 1 : step));
      at.x += reach > 0 ? static_cast<int>(rng() % (2 * reach + 1)) - reach : 0;
      at.y += reach > 0 ? static_cast<int>(rng() % (2 * reach + 1)) - reach : 0;
    }
    // The pressures of the last samples may be missing.
    const size_t given = rng() % 4 == 0 ? rng() % samples.size() : samples.size();
    std::vector<uint16_t> pressures;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (i < given) {
        pressures.push_back(static_cast<uint16_t>(samples[i].pressure));
      } else {
        samples[i].pressure = 2000;
      }
    }
    const bool open = rng() % 3 != 0;
    Canvas whole(w, h), segments(w, h), stroke(w, h);
    for (int i = 0; i < 200; ++i) {
      const int x = static_cast<int>(rng() % w), y = static_cast<int>(rng() % h);
      const auto v = static_cast<unsigned char>(rng() % 256);
      for (Canvas* c : {&whole, &segments, &stroke}) {
        c->image()->p[y * w + x] = v;
        if (!open && i % 4 == 0) c->maskPixel(x, y);
      }
    }
    const bool straightLine = style.pen == 11 && rng() % 4 == 0;
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << style.pen << " colour " << style.colour
                                    << " thickness " << style.thickness << " scale " << style.scale << " factor "
                                    << style.factor << " open " << open);
    auto fresh = [] {
      resetLineWidthState();
      resetPencilState();
      platform::logCaptureBegin();
    };
    fresh();
    const PointStateInfo expected = drawStroke(*para, whole, samples, style, nullptr, nullptr, straightLine);
    const std::vector<std::string> expectedLog = capturedTexts();
    logged += !expectedLog.empty();

    fresh();
    DiscTrail perSegment(cache);
    if (open) perSegment.openMask(segments.mask()->p);
    perSegment.holdCanvas(segments.image(), segments.mask());
    drawStroke(*para, segments, samples, style, &perSegment, nullptr, straightLine);

    fresh();
    DiscTrail trail(cache);
    if (open) trail.openMask(stroke.mask()->p);
    trail.holdCanvas(stroke.image(), stroke.mask());
    PointStateInfo state{};
    std::vector<cv::Point> points;
    for (const Sample& s : samples) points.emplace_back(s.x, s.y);
    setEndPointStateInfo(style.pen, points, state);
    if (straightLine) state.straightLineFlag = 1;
    PointInfo2Draw records[2] = {record(samples[0], 0, style.pen, style.thickness, style.colour, style.emr),
                                 record(samples[0], 0, style.pen, style.thickness, style.colour, style.emr)};
    PointInfo2Draw* prev = &records[0];
    PointInfo2Draw* cur = &records[1];
    drawStrokeLines(stroke.image(), stroke.mask(), para->pointsBetween2Points, points, pressures, 2000, prev, cur,
                    &state, style.scale, style.factor, &trail);
    const std::vector<std::string> log = capturedTexts();

    ASSERT_TRUE(stroke.guardIntact());
    ASSERT_EQ(cv::countNonZero(whole.mat() != stroke.mat()), 0);
    ASSERT_TRUE(sameState(state, expected));
    ASSERT_EQ(log, expectedLog);
    ASSERT_TRUE(sameReach(trail.reach, perSegment.reach));
    // The records as the drivers leave them: the last sample's in prev.
    EXPECT_EQ(prev->x, samples.back().x);
    EXPECT_EQ(prev->y, samples.back().y);
    EXPECT_EQ(prev->pointIndex, -1);
  }
  // The speed pen's and the marker's per-segment lines are among them.
  EXPECT_GT(logged, 100);
}

// A stroke's dots collected in one call against the same stroke collected
// segment by segment: random strokes of the pressure pens, of the pens of
// one dot width (the marker's with strokes that leave their start slowly, so
// its start cap comes late or only at the end) and of pens the call hands
// back, with repeated samples, thicknesses below zero, pressures past the table, samples
// beyond the pressure list, segments too long or outside the 16-bit range,
// digitiser types, draw scales, resize factors, targets too wide, lists
// that hold dots already (in step or not) and strokes that outgrow the
// lists' capacity, and stamping steps above one (for which the call writes
// only the dots a stamping at that step reads). The dot lists (for a step
// above one: their lengths and the dots at multiples of the step and the
// last), the largest width, the state, the target, the log lines and the
// records must all agree.
struct CollectedStroke {
  std::vector<kelvoPoint> points;
  std::vector<float> widths;
  int maxDotWidth = 0;
  PointStateInfo state{};
  cv::Mat target;
  std::vector<std::string> log;
  PointInfo2Draw last;
  bool whole = false;
};

// The lists start with `held` dots (one width fewer: out of step), their
// spare storage poisoned.
CollectedStroke collectStroke(DRAW_PARA& para, bool whole, const std::vector<Sample>& samples,
                              const std::vector<uint16_t>& pressures, int pen, int thickness, int emr, int scale,
                              double factor, int targetBytes, int held, bool outOfStep, int stampStep = 1) {
  resetLineWidthState();
  platform::logCaptureBegin();
  para.dotPoints.assign(para.dotPoints.capacity(), kelvoPoint{-777, 777});
  para.dotWidths.assign(para.dotWidths.capacity(), -777.0f);
  para.dotPoints.resize(static_cast<size_t>(held));
  para.dotWidths.resize(static_cast<size_t>(outOfStep ? held - 1 : held));
  for (int i = 0; i < held; ++i) {
    para.dotPoints[static_cast<size_t>(i)] = kelvoPoint{static_cast<int16_t>(i), static_cast<int16_t>(i % 7)};
    if (i < static_cast<int>(para.dotWidths.size())) para.dotWidths[static_cast<size_t>(i)] = 5.0f;
  }
  para.maxDotWidth = 0;
  CollectedStroke out;
  out.target = cv::Mat::zeros(64, targetBytes, CV_8UC1);
  cv::Mat mask = cv::Mat::zeros(64, targetBytes, CV_8UC1);
  CIMAGE target = Mat2Cimage(out.target), maskImage = Mat2Cimage(mask);
  std::vector<cv::Point> points;
  for (const Sample& s : samples) points.emplace_back(s.x, s.y);
  PointInfo2Draw records[2] = {record(samples[0], 0, pen, thickness, 0, emr),
                               record(samples[0], 0, pen, thickness, 0, emr)};
  records[0].pressure = pressures[0];
  PointInfo2Draw* prev = &records[0];
  PointInfo2Draw* cur = &records[1];
  if (whole)
    out.whole = collectStrokeDots(para, &target, &maskImage, para.pointsBetween2Points, points, pressures, 2000, prev,
                                  cur, &out.state, scale, factor, stampStep);
  if (!out.whole) {
    for (size_t i = 1; i < points.size(); ++i) {
      cur->x = points[i].x;
      cur->y = points[i].y;
      cur->pressure = i < pressures.size() ? pressures[i] : 2000;
      cur->pointIndex = i + 1 == points.size() ? -1 : prev->pointIndex + 1;
      collectDrawPoints(para, &target, prev, cur, &out.state, &maskImage, false, para.pointsBetween2Points, scale,
                        false, factor);
      std::swap(prev, cur);
    }
  }
  out.points.assign(para.dotPoints.begin(), para.dotPoints.end());
  out.widths.assign(para.dotWidths.begin(), para.dotWidths.end());
  out.maxDotWidth = para.maxDotWidth;
  out.log = capturedTexts();
  out.last = *prev;
  return out;
}

TEST_F(DrawLineTest, StrokeCollectorMatchesSegmentCollector) {
  std::mt19937 rng(30111);
  int whole = 0;
  size_t longest = 0;
  const int pens[] = {1, 2, 1, 2, 1, 2, 0, 5, 8, 9, 10, 11, 11, 3, 4};
  constexpr int kPens = sizeof(pens) / sizeof(pens[0]);
  const double factors[] = {1.0, 0.75, 1.6, 2.5};
  const int steps[] = {1, 1, 1, 15, 2, 7, 0};
  // Dots a step above one leaves unwritten, over all rounds.
  size_t skipped = 0;
  for (int round = 0; round < 1500; ++round) {
    const int pen = pens[round % kPens];
    const unsigned thick = rng() % 16;
    const int thickness = thick == 0   ? 0
                          : thick == 1 ? -static_cast<int>(rng() % 300)
                                       : static_cast<int>(50 + rng() % 2000);
    const int emr = rng() % 4 == 0 ? 2 : 26;
    const int scale = static_cast<int>(1 + rng() % 2);
    const double factor = factors[rng() % 4];
    const int targetBytes = rng() % 40 == 0 ? 4097 : 64;
    const int n = static_cast<int>(1 + rng() % 40);
    // Dots already held (the last one where the stroke begins, at times), and
    // strokes long enough to outgrow the lists' capacity.
    const int held = rng() % 3 == 0 ? static_cast<int>(1 + rng() % 50) : 0;
    const bool outOfStep = held > 0 && rng() % 4 == 0;
    const bool far = rng() % 10 == 0;
    const bool slow = !far && rng() % 4 == 0;
    const int step = steps[rng() % 7];
    std::vector<Sample> samples;
    std::vector<uint16_t> pressures;
    int x = static_cast<int>(20 + rng() % 400), y = static_cast<int>(10 + rng() % 40);
    if (held > 0 && rng() % 2 == 0) {
      x = held - 1;
      y = (held - 1) % 7;
    }
    for (int i = 0; i < n; ++i) {
      const unsigned kind = rng() % 24;
      if (kind == 0) {
        // a repeated sample
      } else if (kind == 1) {
        x += rng() % 2 == 0 ? 70000 : -70000;  // too long, or back again
      } else if (kind == 2) {
        y = rng() % 2 == 0 ? 40000 : 20;  // outside the 16-bit range, or back
      } else if (far) {
        x = static_cast<int>(rng() % 2) * 3000;
        y = static_cast<int>(rng() % 60);
      } else if (slow) {
        x += static_cast<int>(rng() % 5) - 1;
        y += static_cast<int>(rng() % 3) - 1;
      } else {
        x += static_cast<int>(rng() % 81) - 40;
        y += static_cast<int>(rng() % 41) - 20;
      }
      const int pressure = rng() % 16 == 0 ? static_cast<int>(4096 + rng() % 3000) : static_cast<int>(rng() % 4096);
      samples.push_back({x, y, pressure});
      if (rng() % 8 != 0 || i == 0) pressures.push_back(static_cast<uint16_t>(pressure));
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << pen << " thickness " << thickness << " emr "
                                    << emr << " scale " << scale << " factor " << factor << " target "
                                    << targetBytes << " step " << step);
    const CollectedStroke expected = collectStroke(*para, false, samples, pressures, pen, thickness, emr, scale,
                                                   factor, targetBytes, held, outOfStep);
    const CollectedStroke got = collectStroke(*para, true, samples, pressures, pen, thickness, emr, scale, factor,
                                              targetBytes, held, outOfStep, step);
    whole += got.whole;
    longest = std::max(longest, got.points.size());
    const bool oneCall = pen != 3 && pen != 4;
    ASSERT_EQ(got.whole, oneCall && n >= 3 && targetBytes == 64 && !outOfStep);
    ASSERT_EQ(got.points.size(), expected.points.size());
    ASSERT_EQ(got.widths.size(), expected.widths.size());
    // A step above one: the stamping reads the dots at its multiples and the last.
    const size_t every = got.whole ? static_cast<size_t>(std::max(step, 1)) : 1;
    for (size_t i = 0; i < got.points.size(); ++i) {
      if (i % every != 0 && i + 1 != got.points.size()) {
        skipped += got.points[i].x != expected.points[i].x || got.points[i].y != expected.points[i].y;
        continue;
      }
      ASSERT_EQ(got.points[i].x, expected.points[i].x) << i;
      ASSERT_EQ(got.points[i].y, expected.points[i].y) << i;
      if (i < got.widths.size()) {
        ASSERT_EQ(got.widths[i], expected.widths[i]) << i;
      }
    }
    ASSERT_EQ(got.maxDotWidth, expected.maxDotWidth);
    ASSERT_TRUE(sameState(got.state, expected.state));
    ASSERT_EQ(cv::countNonZero(got.target != expected.target), 0);
    ASSERT_EQ(got.log, expected.log);
    ASSERT_EQ(got.last.x, expected.last.x);
    ASSERT_EQ(got.last.y, expected.last.y);
    ASSERT_EQ(got.last.pressure, expected.last.pressure);
    ASSERT_EQ(got.last.pointIndex, expected.last.pointIndex);
  }
  EXPECT_GT(whole, 800);
  EXPECT_GT(longest, DRAW_PARA::DOT_LIST_CAPACITY);
  EXPECT_GT(skipped, 1000u);
}

// The points laid out in place, four at a time, against the walk's points
// one by one: every octant, lengths from a single point to past the
// four-at-a-time threshold and far beyond it, slopes near 0, 1/4, 1/2 and 1,
// lines through x = 0 and y = 0, ends at the 16-bit limits. The layout writes
// exactly pointCount points.
TEST(BresenhamLayout, LaysOutTheWalksPoints) {
  std::mt19937 rng(16);
  struct Case {
    int x0, y0, x1, y1;
  };
  std::vector<Case> cases;
  const int lengths[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,   15,  16,   17,  18,
                         19, 20, 31, 32, 33, 63, 64, 65, 100, 257, 1000, 4097};
  for (int major : lengths)
    for (int round = 0; round < 40; ++round) {
      const int kind = round % 5;
      int minor;
      if (kind == 0) {
        minor = major > 0 ? static_cast<int>(rng() % (major + 1)) : 0;
      } else if (kind == 1) {
        minor = std::max(0, major - static_cast<int>(rng() % 3));  // near the diagonal
      } else if (kind == 2) {
        minor = std::min(major, std::max(0, major / 4 + static_cast<int>(rng() % 3) - 1));
      } else if (kind == 3) {
        minor = std::min(major, std::max(0, major / 2 + static_cast<int>(rng() % 3) - 1));
      } else {
        minor = static_cast<int>(rng() % 2);  // near an axis
      }
      const bool alongX = rng() % 2 == 0;
      const int dx = (alongX ? major : minor) * (rng() % 2 ? 1 : -1);
      const int dy = (alongX ? minor : major) * (rng() % 2 ? 1 : -1);
      const int where = static_cast<int>(rng() % 4);
      int x0, y0;
      if (where == 0) {
        x0 = static_cast<int>(rng() % 2000);
        y0 = static_cast<int>(rng() % 2000);
      } else if (where == 1) {
        // through x = 0 or y = 0
        x0 = -dx / 2 + static_cast<int>(rng() % 3) - 1;
        y0 = -dy / 2 + static_cast<int>(rng() % 3) - 1;
      } else if (where == 2) {
        x0 = static_cast<int>(rng() % 2000) - 3000;
        y0 = static_cast<int>(rng() % 2000) - 3000;
      } else {
        // at the 16-bit limits
        x0 = dx >= 0 ? INT16_MAX - dx : INT16_MIN - dx;
        y0 = dy >= 0 ? INT16_MAX - dy : INT16_MIN - dy;
      }
      cases.push_back({x0, y0, x0 + dx, y0 + dy});
    }
  cases.push_back({INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX});
  cases.push_back({INT16_MAX, INT16_MIN, INT16_MIN, INT16_MAX});
  cases.push_back({-20, 5, 20, -6});
  cases.push_back({0, 0, 0, 0});
  std::vector<kelvoPoint> got(70000), expected;
  for (const Case& c : cases) {
    ASSERT_TRUE(c.x0 >= INT16_MIN && c.x0 <= INT16_MAX && c.x1 >= INT16_MIN && c.x1 <= INT16_MAX);
    ASSERT_TRUE(c.y0 >= INT16_MIN && c.y0 <= INT16_MAX && c.y1 >= INT16_MIN && c.y1 <= INT16_MAX);
    expected.clear();
    bresenham::walk(c.x0, c.y0, c.x1, c.y1, [&](int x, int y) {
      expected.push_back(kelvoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)});
    });
    const size_t n = static_cast<size_t>(bresenham::pointCount(c.x0, c.y0, c.x1, c.y1));
    ASSERT_EQ(expected.size(), n);
    std::fill(got.begin(), got.end(), kelvoPoint{12345, -12345});
    bresenham::layOut16(c.x0, c.y0, c.x1, c.y1, got.data());
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(got[i].x, expected[i].x) << "point " << i;
      ASSERT_EQ(got[i].y, expected[i].y) << "point " << i;
    }
    ASSERT_EQ(got[n].x, 12345) << "written past the last point";
    ASSERT_EQ(got[n].y, -12345) << "written past the last point";
  }
}

// The pressure pens' widths of a whole stroke, looked up through the table
// row it keeps, against the stroke drawn segment by segment: pressures that
// creep across a width's bounds (where the hysteresis holds or lets go),
// that jump, that lie beyond the table (logged) and beyond 16 bits, both
// digitiser types, tips whose line width passes the table, resize factors,
// and tables reset before some strokes so that the first segment lists the
// row.
TEST_F(DrawLineTest, StrokeLinesLookPressureWidthsUpAsSegmentsDo) {
  std::mt19937 rng(4096);
  DiscStepCache cache;
  int beyond = 0;
  for (int round = 0; round < 300; ++round) {
    StrokeStyle style;
    style.pen = pickOne(rng, {1, 1, 2});
    style.thickness = pickOne(rng, {100, 300, 400, 500, 700, 900, 2000, 9700, 9900, 12000});
    style.colour = pickOne(rng, {0, 0, 60});
    style.emr = pickOne(rng, {26, 2, 7});
    style.factor = pickOne(rng, {4, 4, 3, 6}) / 4.0;
    const int w = 160, h = 120;
    std::vector<Sample> samples;
    Sample at{40 + static_cast<int>(rng() % 80), 30 + static_cast<int>(rng() % 60), static_cast<int>(rng() % 4096)};
    const int n = 2 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      samples.push_back(at);
      const int kind = static_cast<int>(rng() % 20);
      if (kind == 0) {
        at.pressure = static_cast<int>(rng() % 4096);  // a jump
      } else if (kind == 1 && beyond < 200) {
        at.pressure = 4096 + static_cast<int>(rng() % 70000);  // past the table, some past 16 bits
        ++beyond;
      } else {
        at.pressure = std::min(std::max(at.pressure + static_cast<int>(rng() % 61) - 30, 0), 4095);  // a creep
      }
      at.x = std::min(std::max(at.x + static_cast<int>(rng() % 9) - 4, 10), w - 10);
      at.y = std::min(std::max(at.y + static_cast<int>(rng() % 9) - 4, 10), h - 10);
    }
    std::vector<uint16_t> pressures;
    for (Sample& s : samples) {
      s.pressure = std::min(s.pressure, 0xFFFF);
      pressures.push_back(static_cast<uint16_t>(s.pressure));
    }
    // Listed before the stroke, or by its first lookup (the row's line
    // width as the pens work it out).
    const bool listed = rng() % 2 == 0;
    const int l = style.factor != 1
                      ? static_cast<int>(std::lround(std::lround(2.0 * style.thickness / style.factor) / 100.0))
                      : tipDiameter(style.thickness);
    const int lineWidth = std::min(std::max(l / 2, 1), 202) + 3;
    const uint16_t warmPressure = static_cast<uint16_t>(rng() % 4096);
    SCOPED_TRACE(testing::Message() << "round " << round << " pen " << style.pen << " thickness " << style.thickness
                                    << " emr " << style.emr << " factor " << style.factor << " listed " << listed);
    Canvas whole(w, h), stroke(w, h);
    auto fresh = [&] {
      resetLineWidthState();
      platform::logCaptureBegin();
      if (listed) getPressureMapWidth(false, style.emr, 0, warmPressure, static_cast<uint8_t>(lineWidth));
    };
    fresh();
    const PointStateInfo expected = drawStroke(*para, whole, samples, style);
    const std::vector<std::string> expectedLog = capturedTexts();

    fresh();
    DiscTrail trail(cache);
    trail.openMask(stroke.mask()->p);
    trail.holdCanvas(stroke.image(), stroke.mask());
    PointStateInfo state{};
    std::vector<cv::Point> points;
    for (const Sample& s : samples) points.emplace_back(s.x, s.y);
    setEndPointStateInfo(style.pen, points, state);
    PointInfo2Draw records[2] = {record(samples[0], 0, style.pen, style.thickness, style.colour, style.emr),
                                 record(samples[0], 0, style.pen, style.thickness, style.colour, style.emr)};
    PointInfo2Draw* prev = &records[0];
    PointInfo2Draw* cur = &records[1];
    drawStrokeLines(stroke.image(), stroke.mask(), para->pointsBetween2Points, points, pressures, 2000, prev, cur,
                    &state, style.scale, style.factor, &trail);
    ASSERT_EQ(cv::countNonZero(whole.mat() != stroke.mat()), 0);
    ASSERT_TRUE(sameState(state, expected));
    ASSERT_EQ(capturedTexts(), expectedLog);
  }
  EXPECT_GT(beyond, 50);
}
