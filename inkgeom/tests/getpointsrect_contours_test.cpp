/*
 * Checks the outline helpers and both forms of resizeTrailsContours: one maps a source rectangle
 * onto a target, the other takes a single factor. The outline tests compare returned points with
 * fixed lists or with OpenCV's own hull, order included. The scaling tests start from strokes that
 * hold little more than a float contour, then read back the contour, bounding rectangle, page
 * size, disabled areas and flags. Refused input is recognised by captured log lines, so rewording
 * a message breaks these tests as well.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <climits>

#include "support/test_support.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"

namespace {

// Each point yields four neighbours at the given distance, in the order left, right, up, down; the
// comparison depends on that order.
TEST(OuterContours, AroundPoints) {
  std::vector<cv::Point> one = {{10, 20}};
  EXPECT_EQ((std::vector<cv::Point>{{7, 20}, {13, 20}, {10, 17}, {10, 23}}), genAroundPoints(one, 3));
  std::vector<cv::Point> none;
  EXPECT_TRUE(genAroundPoints(none, 3).empty());
}

TEST(OuterContours, HullOfPoints) {
  // (5, 5) lies inside the square, so five points must come back as four corners.
  const std::vector<cv::Point> square = {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}};
  const auto hull = getPointsOuterContoursPoints(square);
  std::vector<cv::Point> expected;
  cv::convexHull(square, expected, true, true);
  ASSERT_EQ(4u, hull.size());
  EXPECT_EQ(expected, hull);
  testsupport::FileLogCapture log;
  EXPECT_TRUE(getPointsOuterContoursPoints({}).empty());
  EXPECT_EQ(1, log.count(" zx: getPointsOuterContoursPoints wrong m_points num<1, return "));
}

TEST(OuterContours, StrokeOutlineEndsOnItsLongestEdge) {
  TrailContainer t;
  t.m_points = {{0, 0}, {100, 0}, {100, 10}, {0, 10}, {50, 5}};
  t.flagDraw = std::vector<bool>(t.m_points.size(), true);
  const auto outline = getTrailsOuterContoursPoints({t}, 2);
  ASSERT_GE(outline.size(), 3u);
  EXPECT_EQ(outline.front(), outline.back());
  auto length = [](cv::Point a, cv::Point b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); };
  const int last = length(outline[outline.size() - 2], outline.back());
  // The bound i + 2 leaves out the closing edge, which is the one held in last.
  for (size_t i = 0; i + 2 < outline.size(); ++i) EXPECT_LE(length(outline[i], outline[i + 1]), last) << i;
  testsupport::FileLogCapture log;
  EXPECT_TRUE(getTrailsOuterContoursPoints({}, 2).empty());
  // One call without strokes writes this message twice.
  EXPECT_EQ(2, log.count("getPointsOuterContoursPoints wrong m_points num<1"));
}

// Leaves m_points empty, which the m_filterFlag checks depend on: a stroke with samples keeps 0
// even when enlarged.
TrailContainer outlined(std::vector<cv::Point2f> contour) {
  TrailContainer t;
  t.m_contoursSrc = {std::move(contour)};
  return t;
}

TEST(ContourScaling, RectangleFormMoves) {
  std::vector<TrailContainer> trails = {outlined({{10, 10}, {20, 30}})};
  trails[0].disableAreaList = {FlagRect{10, 10, 5, 5, 0, 0}};
  // Equal sizes make this a pure shift by 50, so (20, 30) becomes (70, 80) and the factor stays 1.
  resizeTrailsContours(trails, cv::Rect(0, 0, 100, 100), cv::Rect(50, 50, 100, 100));
  EXPECT_EQ(cv::Point2f(60, 60), trails[0].m_contoursSrc[0][0]);
  EXPECT_EQ(cv::Point2f(70, 80), trails[0].m_contoursSrc[0][1]);
  EXPECT_EQ(60, trails[0].rrd.upLeftPointX);
  EXPECT_EQ(70, trails[0].rrd.downRightPointX);
  EXPECT_EQ(80, trails[0].rrd.downRightPointY);
  EXPECT_EQ(60, trails[0].disableAreaList[0].x);
  EXPECT_EQ(1.0, trails[0].m_factorResize);
  EXPECT_EQ(0, trails[0].m_filterFlag);
}

TEST(ContourScaling, RectangleFormScales) {
  std::vector<TrailContainer> trails = {outlined({{10, 10}, {20, 30}}), outlined({{0, 0}})};
  trails[0].m_points = {{1, 1}};
  trails[1].rrd.predictName = "fiveStarsSignal";
  trails[1].m_renderFlag = 0;
  // x doubles and y halves, so (20, 30) becomes (40, 15). The single m_factorResize records 2.0,
  // the width ratio.
  resizeTrailsContours(trails, cv::Rect(0, 0, 100, 100), cv::Rect(0, 0, 200, 50));
  EXPECT_EQ(cv::Point2f(20, 5), trails[0].m_contoursSrc[0][0]);
  EXPECT_EQ(cv::Point2f(40, 15), trails[0].m_contoursSrc[0][1]);
  EXPECT_EQ(2.0, trails[0].m_factorResize);
  EXPECT_EQ(0, trails[0].m_filterFlag);  // has sample points
  EXPECT_EQ(1, trails[1].m_filterFlag);
  EXPECT_EQ(1, trails[1].m_renderFlag);
}

TEST(ContourScaling, RectangleFormRefusals) {
  std::vector<TrailContainer> trails = {outlined({{10, 10}})};
  testsupport::FileLogCapture log;
  resizeTrailsContours(trails, cv::Rect(0, 0, 100, 100), cv::Rect(0, 0, 100, 100));
  resizeTrailsContours(trails, cv::Rect(0, 0, 0, 100), cv::Rect(0, 0, 100, 100));
  resizeTrailsContours(trails, cv::Rect(0, 0, 100, 0), cv::Rect(0, 0, 100, 100));
  EXPECT_EQ(cv::Point2f(10, 10), trails[0].m_contoursSrc[0][0]);
  EXPECT_EQ(1, log.count("same rect, no need to resize, return src"));
  EXPECT_EQ(1, log.count("rectSrc.width<1 || rectSrc.height<1"));  // only the first time
}

TEST(ContourScaling, FactorForm) {
  std::vector<TrailContainer> trails = {outlined({{10, 10}, {20, 30}})};
  trails[0].m_redrawWidth = 1404;
  trails[0].m_redrawHeight = 1872;
  trails[0].disableAreaList = {FlagRect{100, 200, 10, 20, 0, 0}};
  testsupport::FileLogCapture log;
  // A factor below 0.1 changes nothing, and the repeated refusal is logged once. The later 2808
  // therefore comes from 1404 doubled a single time.
  resizeTrailsContours(trails, 0.05);
  resizeTrailsContours(trails, 0.05);
  EXPECT_EQ(1404, trails[0].m_redrawWidth);
  EXPECT_EQ(1, log.count("k<0.1"));
  resizeTrailsContours(trails, 2.0);
  EXPECT_EQ(2808, trails[0].m_redrawWidth);
  EXPECT_EQ(3744, trails[0].m_redrawHeight);
  EXPECT_EQ(200, trails[0].disableAreaList[0].x);
  EXPECT_EQ(20, trails[0].disableAreaList[0].width);
  EXPECT_EQ(2.0, trails[0].m_factorResize);
  EXPECT_EQ(cv::Point2f(40, 60), trails[0].m_contoursSrc[0][1]);
  EXPECT_EQ(1, trails[0].m_filterFlag);  // no sample points, scaled up
  std::vector<TrailContainer> shrink = {outlined({{10, 10}})};
  resizeTrailsContours(shrink, 0.5);
  EXPECT_EQ(0, shrink[0].m_filterFlag);
}

TEST(ContourScaling, StrokeWithoutContoursGetsTheEmptyRectangle) {
  // Without contours the rectangle comes back inverted, minimum INT32_MAX and maximum -2.
  // Subtracting those corners as int would overflow, so a width must not be taken from it
  // unchecked.
  std::vector<TrailContainer> trails(1);
  resizeTrailsContours(trails, 2.0);
  EXPECT_EQ(INT32_MAX, trails[0].rrd.upLeftPointX);
  EXPECT_EQ(INT32_MAX, trails[0].rrd.upLeftPointY);
  EXPECT_EQ(-2, trails[0].rrd.downRightPointX);
  EXPECT_EQ(-2, trails[0].rrd.downRightPointY);
  std::vector<TrailContainer> moved(1);
  resizeTrailsContours(moved, cv::Rect(0, 0, 10, 10), cv::Rect(5, 5, 10, 10));
  EXPECT_EQ(-2, moved[0].rrd.downRightPointY);
}

}  // namespace

// A damaged note's stored page size of a stroke, scaled for a redraw at twice
// the page: held to the page range instead of wrapping.
TEST(ResizeTrailsContours, StoredPageSizesPastAnyPageAreHeldToThePageRange) {
  std::vector<TrailContainer> trails(1);
  trails[0].m_contoursSrc = {{{10.f, 10.f}, {20.f, 30.f}}};
  trails[0].m_redrawWidth = INT_MAX;
  // A negative size is held at the negative limit, not at zero, while the contour is still scaled
  // by 2.
  trails[0].m_redrawHeight = INT_MIN;
  resizeTrailsContours(trails, 2.0);
  EXPECT_EQ(trails[0].m_redrawWidth, kPageCoordinateLimit);
  EXPECT_EQ(trails[0].m_redrawHeight, -kPageCoordinateLimit);
  EXPECT_EQ(trails[0].m_contoursSrc[0][1], cv::Point2f(40.f, 60.f));
}
