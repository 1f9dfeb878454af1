#include "draw_line/trailcontours.h"
#include "tools/pagerange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <opencv2/imgproc.hpp>

#include "draw_line/cimage.h"
#include "draw_line/renderimage.h"
#include "support/packed_bits.h"
#include "support/test_support.h"

namespace {

std::vector<cv::Point2f> square(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TrailContainer strokeWith(std::vector<std::vector<cv::Point2f>> contours, std::vector<cv::Vec4i> hierarchy,
                          int penType = 0, int colour = 0) {
  TrailContainer t;
  t.m_contoursSrc = std::move(contours);
  t.m_hierarchy = std::move(hierarchy);
  t.penType = penType;
  t.penColor = colour;
  return t;
}

TEST(TrailContours, StoredOutlineIsDrawnAsStoredAtScaleOne) {
  TrailContainer t = strokeWith({square(10, 10, 30, 25), square(15, 15, 20, 20)}, {{-1, -1, 1, -1}, {-1, -1, -1, 0}});
  cv::Mat img(50, 60, CV_8UC1, cv::Scalar(255));
  drawContoursOnCimage(img, t, false, 1.0, cv::Point(2, 3));
  cv::Mat expect(50, 60, CV_8UC1, cv::Scalar(255));
  std::vector<std::vector<cv::Point>> ints = {cvtPoint2f2Int(t.m_contoursSrc[0]), cvtPoint2f2Int(t.m_contoursSrc[1])};
  cv::drawContours(expect, ints, 0, cv::Scalar(0), -1, 8, t.m_hierarchy, INT_MAX, cv::Point(2, 3));
  EXPECT_EQ(cv::countNonZero(img != expect), 0);
  EXPECT_EQ(img.at<uint8_t>(13, 12), 0);
  EXPECT_EQ(img.at<uint8_t>(20, 19), 255) << "the hole stays";
}

TEST(TrailContours, InvertedColourAndCimageForm) {
  TrailContainer t = strokeWith({square(1, 1, 5, 5)}, {{-1, -1, -1, -1}}, 0, 40);
  CIMAGE* img = kelvoCreateImage(10, 10, 1, 0);
  drawContoursOnCimage(img, t, true, 1.0, cv::Point(0, 0));
  EXPECT_EQ(img->p[3 * 10 + 3], 215);
  EXPECT_EQ(img->p[9 * 10 + 9], 0);
  kelvoDestroyImage(img);
}

struct BadOutline {
  const char* what;
  std::vector<std::vector<cv::Point2f>> contours;
  std::vector<cv::Vec4i> hierarchy;
  int status;
  const char* log;
};

class BadOutlines : public ::testing::TestWithParam<BadOutline> {};

TEST_P(BadOutlines, DrawNothingAndLog) {
  const BadOutline& b = GetParam();
  testsupport::FileLogCapture logs;
  TrailContainer t = strokeWith(b.contours, b.hierarchy);
  t.m_trailStatus = b.status;
  cv::Mat img(40, 40, CV_8UC1, cv::Scalar(255));
  drawContoursOnCimage(img, t, false, 1.0, cv::Point(0, 0));
  EXPECT_EQ(cv::countNonZero(img != 255), 0);
  cv::Mat bits(40, 40, CV_8UC1, cv::Scalar(0));
  cv::Rect r(7, 7, 7, 7);
  draw4x4bitContoursOnCimage(bits, t, r, false, 1.0, cv::Point(0, 0));
  EXPECT_EQ(cv::countNonZero(bits), 0);
  EXPECT_EQ(r, cv::Rect(7, 7, 7, 7));
  EXPECT_TRUE(logs.contains(b.log)) << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOutlines,
    ::testing::Values(BadOutline{"three contours, two records",
                                 {square(1, 1, 3, 3), square(5, 5, 7, 7), square(9, 9, 11, 11)},
                                 {{1, -1, -1, -1}, {-1, 0, -1, -1}},
                                 0,
                                 "trail.m_contoursSrc.size()"},
                      BadOutline{"deleted stroke", {square(1, 1, 3, 3)}, {{-1, -1, -1, -1}}, -1, "|| -1"},
                      BadOutline{"index past the end",
                                 {square(1, 1, 3, 3), square(5, 5, 7, 7)},
                                 {{5, -1, -1, -1}, {-1, 0, -1, -1}},
                                 0,
                                 "bad contour hierarchy: record 0"},
                      BadOutline{
                          "index below -1", {square(1, 1, 3, 3)}, {{-1, -1, -1, -7}}, 0, "bad contour hierarchy"},
                      BadOutline{"next cycle",
                                 {square(1, 1, 3, 3), square(5, 5, 7, 7)},
                                 {{1, -1, -1, -1}, {0, 0, -1, -1}},
                                 0,
                                 "form a cycle"},
                      BadOutline{"child is itself", {square(1, 1, 3, 3)}, {{-1, -1, 0, -1}}, 0, "form a cycle"},
                      // A hole whose parent link disagrees with the child list
                      // that holds it: the fill would climb out of the tree.
                      BadOutline{"hole naming no parent",
                                 {square(2, 2, 20, 20), square(6, 6, 12, 12)},
                                 {{-1, -1, 1, -1}, {-1, -1, -1, -1}},
                                 0,
                                 "bad contour hierarchy: contour 1"},
                      BadOutline{"hole naming another parent",
                                 {square(2, 2, 20, 20), square(30, 4, 40, 14), square(6, 6, 12, 12)},
                                 {{1, -1, 2, -1}, {-1, 0, -1, -1}, {-1, -1, -1, 1}},
                                 0,
                                 "bad contour hierarchy: contour 2"},
                      BadOutline{"sibling naming another parent",
                                 {square(2, 2, 20, 20), square(4, 4, 8, 8), square(10, 10, 14, 14)},
                                 {{-1, -1, 1, -1}, {2, -1, -1, 0}, {-1, 1, -1, -1}},
                                 0,
                                 "bad contour hierarchy: contour 2"}));

// Outlines OpenCV traced from random rings and islands, kept or with one
// link set to a value in or out of range: the stroke is drawn exactly when
// the full hierarchy check passes it, and then as from the traced vector.
TEST(TrailContours, OutlineIsDrawnExactlyWhenItsHierarchyChecksOut) {
  std::mt19937 rng(5150);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int drawn = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    cv::Mat ink(64, 96, CV_8UC1, cv::Scalar(0));
    for (int k = 0, parts = 1 + draw(6); k < parts; ++k) {
      const cv::Rect r(draw(80), draw(50), 4 + draw(30), 4 + draw(20));
      cv::rectangle(ink, r, 255, -1);
      if (draw(2) == 0) cv::rectangle(ink, cv::Rect(r.x + 2, r.y + 2, r.width - 4, r.height - 4), 0, -1);
      if (draw(3) == 0) cv::rectangle(ink, cv::Rect(r.x + 4, r.y + 4, 2, 2), 255, -1);
    }
    std::vector<std::vector<cv::Point>> traced;
    TrailContainer t;
    cv::findContours(ink, traced, t.m_hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    for (const auto& c : traced) {
      std::vector<cv::Point2f> f;
      for (const cv::Point& p : c) f.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
      t.m_contoursSrc.push_back(f);
    }
    const int n = static_cast<int>(t.m_hierarchy.size());
    const bool changed = round % 4 != 0 && n > 0;
    if (changed) {
      const int values[] = {-7, -2, -1, 0, 1, 2, n - 1, n, n + 3, INT_MAX, INT_MIN, draw(n)};
      t.m_hierarchy[draw(n)][draw(4)] = values[draw(12)];
    }
    const bool sound = checkContourHierarchy(t);
    cv::Mat got(64, 96, CV_8UC1, cv::Scalar(255)), want = got.clone();
    drawContoursOnCimage(got, t, false, 1.0, cv::Point(0, 0));
    if (changed) {
      // A changed tree that still checks out may fill otherwise, or not at
      // all (no contour left outermost); one that does not is never drawn.
      if (!sound) {
        ASSERT_EQ(cv::countNonZero(got != 255), 0);
      }
    } else {
      ASSERT_TRUE(sound);
      cv::drawContours(want, traced, -1, cv::Scalar(0), -1, 8, t.m_hierarchy, INT_MAX);
      ASSERT_EQ(cv::countNonZero(got != want), 0);
    }
    ++(sound ? drawn : refused);
  }
  EXPECT_GT(drawn, 150);
  EXPECT_GT(refused, 40);
}

TEST(TrailContours, MarkerOverlapNeverGetsDarkerThanItsColour) {
  TrailContainer t = strokeWith({square(5, 5, 40, 20)}, {{-1, -1, -1, -1}}, 11, 128);
  cv::Mat img(60, 80, CV_8UC1, cv::Scalar(255));
  drawContoursOnCimage(img, t, false, 1.0, cv::Point(0, 0));
  drawContoursOnCimage(img, t, false, 1.0, cv::Point(3, 3));
  EXPECT_EQ(img.at<uint8_t>(15, 20), 128);
  EXPECT_EQ(img.at<uint8_t>(6, 6), 128);
  EXPECT_EQ(img.at<uint8_t>(50, 70), 255);
  // Darker ink underneath stays.
  img.at<uint8_t>(10, 10) = 30;
  drawContoursOnCimage(img, t, false, 1.0, cv::Point(0, 0));
  EXPECT_EQ(img.at<uint8_t>(10, 10), 30);
  // Opaque for colours outside 1..253.
  for (int colour : {254, 0}) {
    TrailContainer o = strokeWith({square(5, 5, 40, 20)}, {{-1, -1, -1, -1}}, 11, colour);
    cv::Mat dark(60, 80, CV_8UC1, cv::Scalar(100));
    drawContoursOnCimage(dark, o, false, 1.0, cv::Point(0, 0));
    EXPECT_EQ(dark.at<uint8_t>(15, 20), colour);
  }
}

TEST(TrailContours, MarkerScratchComesBackWhiteWhenScaledAndShifted) {
  // Scale 2 with an offset: the drawn contour lies away from the scaled,
  // shifted region; no ink may linger for the next stroke.
  TrailContainer t = strokeWith({square(100, 100, 120, 110)}, {{-1, -1, -1, -1}}, 5, 90);
  cv::Mat img(400, 400, CV_8UC1, cv::Scalar(255));
  drawContoursOnCimage(img, t, false, 2.0, cv::Point(-150, -150));
  EXPECT_LT(cv::countNonZero(img != 255), 400 * 400);
  EXPECT_GT(cv::countNonZero(img != 255), 0);
  TrailContainer other = strokeWith({square(0, 300, 10, 310)}, {{-1, -1, -1, -1}}, 5, 90);
  cv::Mat fresh(400, 400, CV_8UC1, cv::Scalar(255));
  drawContoursOnCimage(fresh, other, false, 1.0, cv::Point(0, 0));
  EXPECT_EQ(cv::countNonZero(fresh(cv::Rect(0, 0, 400, 280)) != 255), 0);
}

TEST(TrailContours, FilterDoublesPointsAtScaleTwo) {
  std::vector<cv::Point2f> tri = {{1, 1}, {4, 1}, {2, 5}};
  filterContourPoints(tri, 1.0, 2.0);
  ASSERT_EQ(tri.size(), 3u);
  EXPECT_EQ(tri[1], cv::Point2f(8, 2));
  // Four or more points: densified to unit spacing, then smoothed and halved.
  std::vector<cv::Point2f> sq = square(0, 0, 20, 20);
  filterContourPoints(sq, 1.0, 1.0);
  EXPECT_EQ(sq.size(), 40u);
  for (const auto& p : sq) {
    EXPECT_GE(p.x, -0.01f);
    EXPECT_LE(p.x, 20.01f);
  }
  // Large smoothing width: only densified.
  std::vector<cv::Point2f> small = square(0, 0, 3, 3);
  filterContourPoints(small, 100.0, 1.0);
  EXPECT_EQ(small.size(), 12u);
}

TEST(TrailContours, FilterCapsThePointsItMakes) {
  std::vector<cv::Point2f> huge = square(0, 0, 1e9f, 1e9f);
  const std::vector<cv::Point2f> before = huge;
  filterContourPoints(huge, 1.0, 1.0);
  EXPECT_EQ(huge, before);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<cv::Point2f> bad = {{0, 0}, {nan, 1}, {3, 3}, {0, 3}};
  filterContourPoints(bad, 1.0, 1.0);
  EXPECT_EQ(bad.size(), 4u);
}

TEST(TrailContours, GaussianSmoothKernelSizes) {
  std::vector<cv::Point2f> c;
  for (int i = 0; i < 30; ++i) c.emplace_back(static_cast<float>(i * i % 17), static_cast<float>(i % 5));
  for (int a : {2, 7}) {
    const auto out = GaussianSmoothContour(c, a, 3.0);
    const int len = 30 + 2 * a;
    cv::Mat xs(1, len, CV_32F);
    for (int i = 0; i < len; ++i) xs.at<float>(0, i) = c[((i - a) % 30 + 30) % 30].x;
    cv::Mat bx;
    const int k = a == 2 ? 5 : 15;
    cv::GaussianBlur(xs, bx, cv::Size(k, k), 3.0, 3.0, cv::BORDER_REFLECT_101);
    for (int i = 0; i < 30; ++i) EXPECT_FLOAT_EQ(out[i].x, bx.at<float>(0, i + a)) << a;
  }
  const std::vector<cv::Point2f> four = square(0, 0, 1, 1);
  EXPECT_EQ(GaussianSmoothContour(four, 4, 10), four);
}

TEST(TrailContours, MeanOfThreeOnASquare) {
  const auto out = mean3pointsContourPoins(square(0, 0, 3, 3));
  const std::vector<cv::Point2f> expect = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  ASSERT_EQ(out.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out[i].x, expect[i].x);
    EXPECT_FLOAT_EQ(out[i].y, expect[i].y);
  }
}

TEST(TrailContours, AdjustDotsWidthKernels) {
  std::vector<float> w(100);
  for (int i = 0; i < 100; ++i) w[i] = static_cast<float>(i % 7);
  std::vector<float> blurred = w;
  adjustDotsWidth(blurred, 1.5, 4.0);
  cv::Mat row(1, 100, CV_32F, w.data()), expect;
  cv::GaussianBlur(row, expect, cv::Size(31, 31), 4.0, 4.0, cv::BORDER_REFLECT_101);
  for (int i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(blurred[i], expect.at<float>(0, i));
  for (double f : {1.0, 0.25, 0.1}) {
    std::vector<float> same = w;
    adjustDotsWidth(same, f, 4.0);
    EXPECT_EQ(same, w);
  }
  std::vector<float> few(80, 1.0f);
  few[3] = 9;
  adjustDotsWidth(few, 0.5, 4.0);
  EXPECT_EQ(few[3], 9);
}

TEST(TrailContours, SmallGeometry) {
  EXPECT_EQ(movePoints(std::vector<cv::Point>{{1, 2}}, 3, -4), (std::vector<cv::Point>{{4, -2}}));
  // Held to the page range, never wrapped.
  constexpr int kLimit = 1 << 24;
  EXPECT_EQ(movePoints(std::vector<cv::Point>{{kLimit - 2, -kLimit + 2}, {INT_MAX, INT_MIN}, {-3, 3}}, 5, -5),
            (std::vector<cv::Point>{{kLimit, -kLimit}, {kLimit, -kLimit}, {2, -2}}));
  EXPECT_EQ(movePoints(std::vector<cv::Point>{{INT_MIN, INT_MAX}}, INT_MIN, INT_MAX),
            (std::vector<cv::Point>{{-kLimit, kLimit}}));
  std::vector<std::vector<cv::Point2f>> cs = {{{0.5f, 1}}};
  movePoints(cs, 1, 1);
  EXPECT_EQ(cs[0][0], cv::Point2f(1.5f, 2));
  EXPECT_EQ(getQadraticSmoothPoints({{0, 0}, {3, -3}, {4, 4}}),
            (std::vector<cv::Point>{{0, 0}, {1, -1}, {3, -3}, {3, 0}, {4, 4}}));
  EXPECT_EQ(getQadraticSmoothPoints({{5, 5}}), (std::vector<cv::Point>{{5, 5}}));
  EXPECT_EQ(quadraticBezier({0, 0}, {10, 0}, {10, 10}, 0.5f), cv::Point(7, 2));
  const auto cubic = getCubicSmoothPoints({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  EXPECT_EQ(cubic.front(), cv::Point(0, 0));
  EXPECT_EQ(cubic.back(), cv::Point(30, 0));
  for (const auto& p : cubic) EXPECT_EQ(p.y, 0);
}

TEST(TrailContours, TraceByteImageThenDrawBack) {
  cv::Mat img(60, 60, CV_8UC1, cv::Scalar(0));
  cv::rectangle(img, cv::Rect(20, 15, 10, 8), 255, -1);
  TrailContainer t;
  getTrailContours(img, cv::Rect(10, 10, 40, 40), t, false);
  ASSERT_EQ(t.m_contoursSrc.size(), 1u);
  ASSERT_EQ(t.m_hierarchy.size(), 1u);
  const cv::Rect r = cv::boundingRect(t.m_contoursSrc[0]);
  EXPECT_EQ(r, cv::Rect(20, 15, 10, 8));
  cv::Mat back(60, 60, CV_8UC1, cv::Scalar(255));
  drawContoursOnCimage(back, t, false, 1.0, cv::Point(0, 0));
  EXPECT_EQ(cv::countNonZero(back == 0), 80);
}

// Rows of ink whose ends move out by one to three pixels a row, as a stroke's
// edges do.
std::vector<cv::Rect> slantedRows() {
  std::vector<cv::Rect> rows;
  for (int y = 4; y < 34; ++y) {
    const int left = 50 - (y - 4) * (1 + y % 3) / 2, right = 52 + (y - 4) * (1 + (y + 1) % 3) / 2;
    rows.emplace_back(std::max(left, 3), y, std::min(right, 96) - std::max(left, 3) + 1, 1);
  }
  return rows;
}

// Tracing only the ink of a work region (paper 255) and clearing it gives the
// outline, hierarchy and cleared region that tracing the inverted region
// whole, moving the points and clearing the region gives: ink at the
// region's edges and corners, holes, several parts, widths around the word
// sizes of the ink search, a region without ink, a region reaching outside
// the image and moves far off; the int contours are the stored ones rounded.
// The filled outline is the same drawn from either form.
TEST(TrailContours, TracingTheInkTracesWhatTheWholeRegionGives) {
  struct Case {
    const char* name;
    cv::Size image;
    cv::Rect region;
    cv::Point move;
    std::vector<cv::Rect> ink, holes;
  } cases[] = {
      {"one blob", {80, 60}, {10, 10, 50, 40}, {-7, 3}, {{20, 15, 10, 8}}, {}},
      {"ring and island", {80, 60}, {5, 5, 70, 50}, {0, 0}, {{10, 10, 40, 30}, {24, 20, 4, 4}}, {{15, 15, 20, 18}}},
      {"touching every edge", {64, 40}, {8, 4, 33, 31}, {128, -128}, {{8, 4, 33, 2}, {8, 4, 1, 31}, {40, 4, 1, 31},
                                                                      {8, 34, 33, 1}}, {}},
      {"corners only", {50, 50}, {0, 0, 50, 50}, {3, 3}, {{0, 0, 1, 1}, {49, 49, 1, 1}, {49, 0, 1, 1}}, {}},
      {"width of a word", {40, 20}, {0, 0, 8, 20}, {0, 0}, {{7, 3, 1, 5}}, {}},
      {"width past 32", {90, 20}, {1, 1, 37, 18}, {0, 0}, {{37, 2, 1, 3}, {1, 10, 1, 1}}, {}},
      {"no ink", {30, 30}, {2, 2, 20, 20}, {5, 5}, {}, {}},
      {"wider below a gap", {100, 40}, {0, 0, 100, 40}, {0, 0}, {{40, 5, 9, 3}, {30, 12, 30, 2}, {2, 20, 95, 1},
                                                                 {50, 30, 1, 1}}, {}},
      {"narrow region", {12, 12}, {3, 0, 5, 12}, {0, 0}, {{4, 2, 1, 8}, {6, 9, 2, 2}}, {}},
      {"edges widening a pixel a row", {100, 40}, {2, 1, 96, 38}, {0, 0}, slantedRows(), {}},
      {"lower rows a little wider", {80, 30}, {0, 0, 64, 20}, {0, 0}, {{10, 5, 41, 3}, {10, 8, 43, 1}, {8, 12, 30, 1}},
       {}},
      {"region past the image", {40, 30}, {-10, -5, 40, 30}, {1, 1}, {{0, 0, 5, 5}, {20, 10, 8, 8}}, {}},
      {"moved far", {40, 30}, {0, 0, 40, 30}, {-2000000000, 1999999000}, {{5, 5, 9, 7}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat work(c.image, CV_8UC1, cv::Scalar(255));
    for (const cv::Rect& r : c.ink) cv::rectangle(work, r, 0, -1);
    for (const cv::Rect& r : c.holes) cv::rectangle(work, r, 255, -1);
    cv::rectangle(work, cv::Rect(1, 1, 3, 3) + cv::Point(c.image.width - 6, c.image.height - 6), 90, -1);
    cv::Mat whole = work.clone(), inked = work.clone();
    TrailContainer expected, got;
    getTrailContours(whole, c.region, expected, true);
    for (auto& contour : expected.m_contoursSrc)
      contour = movePoints(contour, static_cast<float>(c.move.x), static_cast<float>(c.move.y));
    const cv::Rect inside = c.region & cv::Rect(cv::Point(0, 0), c.image);
    whole(inside).setTo(255);
    std::vector<std::vector<cv::Point>> traced;
    traceInkAndClear(inked, c.region, got, c.move, traced);
    EXPECT_EQ(got.m_hierarchy, expected.m_hierarchy);
    ASSERT_EQ(got.m_contoursSrc.size(), expected.m_contoursSrc.size());
    ASSERT_EQ(traced.size(), expected.m_contoursSrc.size());
    for (size_t i = 0; i < traced.size(); ++i) {
      EXPECT_EQ(got.m_contoursSrc[i], expected.m_contoursSrc[i]) << i;
      EXPECT_EQ(traced[i], cvtPoint2f2Int(expected.m_contoursSrc[i])) << i;
    }
    EXPECT_EQ(cv::countNonZero(whole != inked), 0);
    if (c.move.x != 0 || c.move.y != 0 || expected.m_contoursSrc.empty()) continue;
    for (int filter : {0, 1}) {
      got.m_filterFlag = expected.m_filterFlag = filter;
      cv::Mat a(c.image, CV_8UC1, cv::Scalar(255)), b = a.clone();
      CIMAGE image = Mat2Cimage(b);
      drawContoursOnCimage(a, expected, false, 1.0, cv::Point(2, 1));
      drawTracedContours(&image, got, traced, cv::Point(2, 1));
      EXPECT_GT(cv::countNonZero(a == 0), 0);
      EXPECT_EQ(cv::countNonZero(a != b), 0) << "filter " << filter;
    }
  }
}

// One traced vector kept from region to region, as a caller keeps it from
// stroke to stroke: it holds each time exactly the contours that region
// appended, in int points, however many the region before held.
TEST(TrailContours, TracedVectorKeptAcrossRegionsHoldsEachRegionsContours) {
  const std::vector<std::vector<cv::Rect>> inks = {
      {{5, 5, 6, 4}, {20, 5, 3, 9}, {5, 20, 12, 3}}, {{8, 8, 10, 10}}, {}, {{3, 3, 2, 2}, {30, 25, 4, 4}},
      {{2, 2, 30, 20}, {12, 30, 5, 1}, {25, 28, 8, 3}, {2, 30, 2, 2}}, {{10, 10, 1, 1}}};
  std::vector<std::vector<cv::Point>> traced;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < inks.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << " region " << k);
      cv::Mat work(40, 50, CV_8UC1, cv::Scalar(255));
      for (const cv::Rect& r : inks[k]) cv::rectangle(work, r, 0, -1);
      TrailContainer got;
      got.m_contoursSrc.push_back({cv::Point2f(1, 1)});  // appended to, not replaced
      traceInkAndClear(work, cv::Rect(0, 0, 50, 40), got, cv::Point(3, -2), traced);
      ASSERT_EQ(traced.size() + 1, got.m_contoursSrc.size());
      EXPECT_EQ(traced.size(), inks[k].size());
      for (size_t i = 0; i < traced.size(); ++i) EXPECT_EQ(traced[i], cvtPoint2f2Int(got.m_contoursSrc[i + 1])) << i;
      EXPECT_EQ(cv::countNonZero(work != 255), 0);
    }
}

// A box outside which the image is paper, tight on the ink, loose, cut by
// the region or holding it, with ink of several parts and holes: the region
// traced with it gives the outline, hierarchy, int contours and cleared
// image that tracing the region without it gives.
TEST(TrailContours, TracingWithinAPaperBoundTracesWhatTheRegionGives) {
  std::mt19937 rng(8080);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int narrowed = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    cv::Mat work(60, 80, CV_8UC1, cv::Scalar(255));
    const cv::Rect area(5 + draw(20), 5 + draw(15), 20 + draw(30), 15 + draw(20));
    for (int k = 0, parts = 1 + draw(5); k < parts; ++k) {
      const cv::Rect r(area.x + draw(area.width), area.y + draw(area.height), 1 + draw(12), 1 + draw(10));
      cv::rectangle(work, r & area, draw(3) == 0 ? 90 : 0, -1);
      if (draw(3) == 0) cv::rectangle(work, cv::Rect(r.x + 2, r.y + 2, r.width - 4, r.height - 4) & area, 255, -1);
    }
    std::vector<cv::Point> inked;
    cv::findNonZero(work != 255, inked);
    cv::Rect bound = inked.empty() ? cv::Rect(area.x, area.y, 1, 1) : cv::boundingRect(inked);
    // Grown by 0 to 3 on each side.
    const int left = draw(4), top = draw(4);
    bound = cv::Rect(bound.x - left, bound.y - top, bound.width + left + draw(4), bound.height + top + draw(4));
    bound &= cv::Rect(0, 0, 80, 60);
    const cv::Rect region = draw(4) == 0 ? cv::Rect(0, 0, 80, 60)
                                         : cv::Rect(draw(40), draw(30), 10 + draw(70), 10 + draw(50));
    const cv::Point move(draw(7) - 3, draw(7) - 3);
    cv::Mat a = work.clone(), b = work.clone();
    TrailContainer whole, within;
    std::vector<std::vector<cv::Point>> tracedWhole, tracedWithin;
    traceInkAndClear(a, region, whole, move, tracedWhole);
    traceInkAndClear(b, region, within, move, tracedWithin, &bound);
    const cv::Rect r = region & cv::Rect(0, 0, 80, 60);
    if ((r & bound).area() > 0 && (r & bound) != r) ++narrowed;
    EXPECT_EQ(within.m_hierarchy, whole.m_hierarchy);
    EXPECT_EQ(within.m_contoursSrc, whole.m_contoursSrc);
    EXPECT_EQ(tracedWithin, tracedWhole);
    EXPECT_EQ(cv::countNonZero(a != b), 0);
  }
  EXPECT_GT(narrowed, 150);
}

// The inverting trace turns every byte v of the region into 255 - v and
// nothing beside it, for regions of every width around the sizes it takes at
// once (1 to 130 bytes) at every place of a row, in images of random bytes;
// its outline is that of the region inverted by OpenCV and traced as it is.
TEST(TrailContours, InvertedRegionIsTheComplementOfEveryByte) {
  std::mt19937 rng(4242);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int width = round < 130 ? round + 1 : 1 + draw(130);
    const cv::Size size(width + draw(40), 1 + draw(30));
    cv::Mat image(size, CV_8UC1);
    cv::randu(image, 0, 256);
    // Blocks of 0 and 255 among the noise give the trace outlines to find.
    for (int k = 0; k < 4; ++k)
      cv::rectangle(image, cv::Rect(draw(size.width), draw(size.height), 1 + draw(12), 1 + draw(6)),
                    draw(2) == 0 ? 0 : 255, -1);
    const cv::Rect region(draw(size.width - width + 1), draw(size.height), width, 1 + draw(size.height));
    const cv::Rect inside = region & cv::Rect(cv::Point(0, 0), size);
    cv::Mat want = image.clone();
    cv::Mat part = want(inside);
    cv::subtract(cv::Scalar(255), part, part);
    cv::Mat plain = want.clone();
    TrailContainer got, expected;
    getTrailContours(image, region, got, true);
    getTrailContours(plain, region, expected, false);
    ASSERT_EQ(cv::countNonZero(image != want), 0);
    EXPECT_EQ(got.m_hierarchy, expected.m_hierarchy);
    EXPECT_EQ(got.m_contoursSrc, expected.m_contoursSrc);
  }
}

// Random ink, holes and gray specks in random regions, moved by small
// offsets and by ones far off: tracing the ink and clearing gives the outline,
// hierarchy, int points and cleared image of the region inverted whole,
// traced and moved as floats.
TEST(TrailContours, TracingRandomInkGivesTheMovedOutlineOfTheWholeRegion) {
  std::mt19937 rng(9090);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const cv::Size size(8 + draw(150), 8 + draw(60));
    cv::Mat work(size, CV_8UC1, cv::Scalar(255));
    for (int k = 0, parts = draw(7); k < parts; ++k) {
      const cv::Rect r(draw(size.width), draw(size.height), 1 + draw(40), 1 + draw(20));
      cv::rectangle(work, r, draw(4) == 0 ? 90 : 0, -1);
      if (draw(2) == 0) cv::rectangle(work, cv::Rect(r.x + 2, r.y + 2, r.width - 4, r.height - 4), 255, -1);
    }
    // Some part of it inside the image (one wholly outside only logs).
    const cv::Rect region(draw(size.width) - 5, draw(size.height) - 5, 6 + draw(size.width + 10),
                          6 + draw(size.height + 10));
    const cv::Point move = round % 10 == 9 ? cv::Point(2000000000 - draw(1000), -1999999000 + draw(1000))
                                           : cv::Point(draw(601) - 300, draw(601) - 300);
    cv::Mat whole = work.clone(), inked = work.clone();
    TrailContainer expected, got;
    getTrailContours(whole, region, expected, true);
    for (auto& contour : expected.m_contoursSrc)
      contour = movePoints(contour, static_cast<float>(move.x), static_cast<float>(move.y));
    whole(region & cv::Rect(cv::Point(0, 0), size)).setTo(255);
    std::vector<std::vector<cv::Point>> traced;
    traceInkAndClear(inked, region, got, move, traced);
    EXPECT_EQ(got.m_hierarchy, expected.m_hierarchy);
    ASSERT_EQ(got.m_contoursSrc.size(), expected.m_contoursSrc.size());
    ASSERT_EQ(traced.size(), expected.m_contoursSrc.size());
    for (size_t i = 0; i < traced.size(); ++i) {
      ASSERT_EQ(got.m_contoursSrc[i], expected.m_contoursSrc[i]) << i;
      ASSERT_EQ(traced[i], cvtPoint2f2Int(expected.m_contoursSrc[i])) << i;
    }
    EXPECT_EQ(cv::countNonZero(whole != inked), 0);
  }
}

TEST(TrailContours, TraceEmptyRectangleLogsAndStops) {
  testsupport::FileLogCapture logs;
  cv::Mat img(10, 10, CV_8UC1, cv::Scalar(0));
  TrailContainer t;
  getTrailContours(img, cv::Rect(20, 20, 5, 5), t, false);
  EXPECT_TRUE(t.m_contoursSrc.empty());
  EXPECT_TRUE(logs.contains("[5 x 5 from (20, 20)] [10 x 10 from (0, 0)]"));
}

TEST(TrailContours, TraceBitImageInDestinationPixels) {
  // A block of 8 x 8 destination pixels at (10, 6) in a render image with the usual border.
  cv::Mat bytes(4 * 20 + 256, 8 * (20 / 2 + 64), CV_8UC1, cv::Scalar(0));
  cv::rectangle(bytes, cv::Rect(256 + 40, 128 + 24, 32, 32), 255, -1);
  cv::Mat bits = packedtest::pack(bytes);
  cv::FIND_C_COMMEN_PARA para;
  for (bool full : {true, false}) {
    TrailContainer t;
    getTrailContoursByBit(bits, para, cv::Rect(30, 100, 20, 100), t, false, cv::Point(-256, -128), full);
    ASSERT_EQ(t.m_contoursSrc.size(), 1u);
    const cv::Rect2f r = cv::boundingRect(t.m_contoursSrc[0]);
    EXPECT_FLOAT_EQ(t.m_contoursSrc[0][0].x, 10.0f);
    EXPECT_FLOAT_EQ(t.m_contoursSrc[0][0].y, 6.0f);
    EXPECT_EQ(r.width, 8);
  }
  testsupport::FileLogCapture logs;
  TrailContainer none;
  getTrailContoursByBit(bits, para, cv::Rect(0, 0, 4, 4), none, false, cv::Point(0, 0), true);
  EXPECT_TRUE(none.m_contoursSrc.empty());
  EXPECT_TRUE(logs.contains("empty image, return"));
}

TEST(TrailContours, PackedOutlineScaledByFourAtTheOffset) {
  TrailContainer t = strokeWith({square(2, 3, 5, 6)}, {{-1, -1, -1, -1}});
  cv::Mat bits(60, 8, CV_8UC1, cv::Scalar(0));
  cv::Rect r;
  draw4x4bitContoursOnCimage(bits, t, r, false, 1.0, cv::Point(1, 2));
  const cv::Mat px = packedtest::unpack(bits);
  // Bit pixels 12..24 by 20..32 (4 x the square plus 4 x the offset).
  EXPECT_EQ(px.at<uint8_t>(20, 12), 255);
  EXPECT_EQ(px.at<uint8_t>(32, 24), 255);
  EXPECT_EQ(px.at<uint8_t>(19, 12), 0);
  EXPECT_EQ(px.at<uint8_t>(20, 25), 0);
  EXPECT_EQ(cv::countNonZero(px), 13 * 13);
  cv::Rect expect(12, 20, 13, 13);
  EXPECT_EQ(r, rectStartTo4Factor(expect));
  // The CIMAGE form over a packed record.
  CIMAGE* img = kelvoCreate1bitPerPixImage(64, 60);
  std::memset(img->p, 0, 8 * 60);
  draw4x4bitContoursOnCimage(img, t, r, false, 1.0, cv::Point(1, 2));
  EXPECT_EQ(std::memcmp(img->p, bits.data, 8 * 60), 0);
  kelvoDestroyImage(img);
}

}  // namespace

TEST(TrailContours, ShiftedPointsAreHeldToThePageRange) {
  // Sample points at the int32 limits of a damaged note, shifted by a margin.
  const std::vector<cv::Point> moved = movePoints(std::vector<cv::Point>{{INT_MAX, 0}, {INT_MIN, 5}, {7, 8}}, 256, -256);
  EXPECT_EQ(moved, (std::vector<cv::Point>{{kPageCoordinateLimit, -256},
                                           {-kPageCoordinateLimit, -251},
                                           {263, -248}}));
}

namespace {

// The packed trace searches only the bytes and rows that hold ink: ink in any
// row and byte (the first or last of the region, one past the box of the rows
// above, a single speck) gives OpenCV's outlines and tree of the whole
// region, in quarter pixels at the offset.
TEST(TrailContours, PackedTraceOfTheInkBoxIsTheWholeRegions) {
  std::mt19937 rng(77);
  for (int i = 0; i < 600; ++i) {
    SCOPED_TRACE(i);
    // Mostly narrow rows; now and then wider than one band of the search.
    const int bytes = i % 50 == 0 ? 500 + static_cast<int>(rng() % 600) : 1 + static_cast<int>(rng() % (i % 3 ? 6 : 100));
    const int rows = 1 + static_cast<int>(rng() % 40);
    cv::Mat px(rows, 8 * bytes, CV_8UC1, cv::Scalar(0));
    const int specks = static_cast<int>(rng() % 8);
    for (int k = 0; k < specks; ++k) {
      const cv::Point c(static_cast<int>(rng() % px.cols), static_cast<int>(rng() % px.rows));
      if (k % 3)
        px.at<uint8_t>(c) = 255;
      else
        cv::circle(px, c, 1 + static_cast<int>(rng() % 5), 255, -1);
    }
    cv::Mat bits = packedtest::pack(px);
    const cv::Rect rect(static_cast<int>(rng() % 3) - 1, static_cast<int>(rng() % 3) - 1, bytes, rows);
    const cv::Rect r = rect & cv::Rect(0, 0, bits.cols, bits.rows);
    std::vector<std::vector<cv::Point>> want;
    std::vector<cv::Vec4i> wantTree;
    cv::findContours(packedtest::unpack(bits(r)), want, wantTree, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE,
                     cv::Point(8 * r.x, r.y));
    cv::FIND_C_COMMEN_PARA para;
    TrailContainer t;
    getTrailContoursByBit(bits, para, rect, t, false, cv::Point(3, -5), true);
    ASSERT_EQ(t.m_contoursSrc.size(), want.size());
    for (size_t c = 0; c < want.size(); ++c) {
      ASSERT_EQ(t.m_contoursSrc[c].size(), want[c].size()) << c;
      for (size_t j = 0; j < want[c].size(); ++j) {
        EXPECT_EQ(t.m_contoursSrc[c][j], cv::Point2f((want[c][j].x + 3) / 4.0f, (want[c][j].y - 5) / 4.0f));
      }
    }
    if (!want.empty()) {
      EXPECT_EQ(t.m_hierarchy, wantTree);
    }
  }
}

// A speck of ink in any column of regions of widths around the bands the ink
// search reads (8, 16, 32 and 64 bytes), with a second speck anywhere, is
// traced as from the whole region: in a work region (paper 255) and in a
// packed one (paper 0).
TEST(TrailContours, InkInAnyColumnAroundTheSearchBandsIsTraced) {
  std::mt19937 rng(5);
  std::vector<int> widths;
  for (int w = 1; w <= 20; ++w) widths.push_back(w);
  for (int band : {32, 48, 64, 80, 128, 192})
    for (int w = band - 2; w <= band + 2; ++w) widths.push_back(w);
  for (int w : widths) {
    for (int c = 0; c < w; ++c) {
      SCOPED_TRACE(testing::Message() << "width " << w << " column " << c);
      const int other = static_cast<int>(rng() % w), row = 1 + static_cast<int>(rng() % 3);
      cv::Mat work(5, w, CV_8UC1, cv::Scalar(255));
      work.at<uint8_t>(2, c) = 0;
      work.at<uint8_t>(row, other) = 0;
      cv::Mat whole = work.clone();
      TrailContainer expected, got;
      getTrailContours(whole, cv::Rect(0, 0, w, 5), expected, true);
      std::vector<std::vector<cv::Point>> traced;
      traceInkAndClear(work, cv::Rect(0, 0, w, 5), got, cv::Point(0, 0), traced);
      ASSERT_EQ(got.m_contoursSrc, expected.m_contoursSrc);
      ASSERT_EQ(got.m_hierarchy, expected.m_hierarchy);

      cv::Mat px(5, 8 * w, CV_8UC1, cv::Scalar(0));
      px.at<uint8_t>(2, 8 * c + static_cast<int>(rng() % 8)) = 255;
      px.at<uint8_t>(row, 8 * other + static_cast<int>(rng() % 8)) = 255;
      cv::Mat bits = packedtest::pack(px);
      std::vector<std::vector<cv::Point>> want;
      std::vector<cv::Vec4i> wantTree;
      cv::findContours(packedtest::unpack(bits), want, wantTree, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
      cv::FIND_C_COMMEN_PARA para;
      TrailContainer t;
      getTrailContoursByBit(bits, para, cv::Rect(0, 0, w, 5), t, false, cv::Point(0, 0), true);
      ASSERT_EQ(t.m_contoursSrc.size(), want.size());
      for (size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(t.m_contoursSrc[k].size(), want[k].size());
        for (size_t j = 0; j < want[k].size(); ++j)
          ASSERT_EQ(t.m_contoursSrc[k][j], cv::Point2f(want[k][j].x / 4.0f, want[k][j].y / 4.0f));
      }
      ASSERT_EQ(t.m_hierarchy, wantTree);
    }
  }
}

}  // namespace

// Random images of many blobs (holes with islands in them, one-pixel spurs,
// single points, blobs cut by the image edge) traced as the drawing path
// traces them, and some stored outlines whose parent links were damaged:
// filled through the stroke drawing, which hands each outer contour's call
// only that contour and its descendants, the pixels are those of drawing
// each outer contour from the whole vector; at offsets that push contours
// past the image, for an opaque pen and the translucent marker.
TEST(TrailContours, EachOuterContourFilledAloneAsFromTheWholeVector) {
  std::mt19937 rng(20261228);
  auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int grouped = 0, damaged = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const cv::Size size(uniform(32, 140), uniform(20, 100));
    cv::Mat ink(size, CV_8UC1, cv::Scalar(0));
    const int blobs = uniform(1, 30);
    for (int b = 0; b < blobs; ++b) {
      const cv::Point c(uniform(-5, size.width + 4), uniform(-5, size.height + 4));
      const int r = uniform(0, 14);
      switch (uniform(0, 4)) {
        case 0:
          ink.at<uint8_t>(std::clamp(c.y, 0, size.height - 1), std::clamp(c.x, 0, size.width - 1)) = 255;
          break;
        case 1:
          cv::line(ink, c, c + cv::Point(uniform(-9, 9), uniform(-9, 9)), 255, 1, 8);
          break;
        default:
          cv::circle(ink, c, r, 255, -1, 8);
          // A hole, sometimes with an island in it.
          if (r > 3) cv::circle(ink, c + cv::Point(uniform(-1, 1), uniform(-1, 1)), uniform(1, r - 2), 0, -1, 8);
          if (r > 6 && uniform(0, 1) == 1) cv::circle(ink, c, uniform(0, 1), 255, -1, 8);
          break;
      }
    }
    std::vector<std::vector<cv::Point>> traced;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(ink.clone(), traced, hierarchy, cv::RETR_TREE,
                     uniform(0, 3) == 0 ? cv::CHAIN_APPROX_NONE : cv::CHAIN_APPROX_SIMPLE);
    if (traced.empty()) continue;
    // A damaged note: an outer contour's parent link naming another
    // contour. Where a sibling's link then disagrees the outline is refused
    // (a child's wrong parent link can send OpenCV's tree walk round for
    // ever); a first outer contour is just no longer drawn as one.
    if (uniform(0, 5) == 0) {
      const int n = static_cast<int>(hierarchy.size());
      const int at = uniform(0, n - 1);
      if (hierarchy[at][3] == -1 && n > 1) {
        hierarchy[at][3] = (at + uniform(1, n - 1)) % n;
        ++damaged;
      }
    }
    int outer = 0;
    for (const cv::Vec4i& h : hierarchy) outer += h[3] == -1 ? 1 : 0;
    grouped += outer > 1 ? 1 : 0;
    std::vector<std::vector<cv::Point2f>> stored;
    for (const auto& c : traced) {
      stored.emplace_back();
      for (const cv::Point& p : c) stored.back().emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    const bool marker = uniform(0, 3) == 0;
    TrailContainer t = strokeWith(stored, hierarchy, marker ? 5 : 0, marker ? 128 : uniform(0, 200));
    const cv::Point offset(uniform(-12, 12), uniform(-12, 12));
    const cv::Size canvas(size.width + uniform(-8, 8), size.height + uniform(-8, 8));
    cv::Mat under(canvas, CV_8UC1);
    cv::randu(under, 100, 256);
    cv::Mat expected = under.clone();
    // A damaged outline whose links disagree is not drawn at all.
    const bool sound = checkContourHierarchy(t);
    for (size_t i = 0; sound && i < traced.size(); ++i) {
      if (hierarchy[i][3] != -1) continue;
      drawAllowMarkContours(t, expected, traced, static_cast<int>(i), cv::Scalar(t.penColor), -1, 8, hierarchy,
                            INT_MAX, offset, 1.0);
    }
    cv::Mat stroked = under.clone(), tracedInto = under.clone();
    drawContoursOnCimage(stroked, t, false, 1.0, offset);
    CIMAGE image = Mat2Cimage(tracedInto);
    drawTracedContours(&image, t, traced, offset);
    ASSERT_EQ(cv::countNonZero(stroked != expected), 0) << traced.size() << " contours, " << outer << " outer";
    ASSERT_EQ(cv::countNonZero(tracedInto != expected), 0);
    if (!marker) continue;
    // The marker keeps the darker of the destination and its ink drawn on
    // white, and leaves its scratch image white: a dot drawn next into a
    // white image of the same size is all that image gets.
    cv::Mat onWhite(canvas, CV_8UC1, cv::Scalar(255));
    for (size_t i = 0; sound && i < traced.size(); ++i) {
      if (hierarchy[i][3] == -1) cv::drawContours(onWhite, traced, i, 128, -1, 8, hierarchy, INT_MAX, offset);
    }
    cv::Mat darker;
    cv::min(under, onWhite, darker);
    ASSERT_EQ(cv::countNonZero(stroked != darker), 0);
    TrailContainer dot = strokeWith({{{1, 1}}}, {{-1, -1, -1, -1}}, 5, 128);
    cv::Mat white(canvas, CV_8UC1, cv::Scalar(255));
    drawContoursOnCimage(white, dot, false, 1.0, cv::Point(0, 0));
    ASSERT_EQ(cv::countNonZero(white != 255), 1);
  }
  EXPECT_GT(grouped, 150);
  EXPECT_GT(damaged, 10);
}

