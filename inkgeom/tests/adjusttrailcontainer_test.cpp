/*
 * Pins down the numeric behaviour of the stroke geometry functions: changes of origin, scaling to
 * a display or page image, resizing, rotating, flipping and building strokes. Most tests build
 * small strokes with makeTrail or makeFullTrail, call one function and compare with numbers worked
 * out by hand, often from a table of cases. The rounding mode differs from function to function,
 * so many inputs are chosen to land on a half. Messages are checked through two channels: the
 * fixture captures the platform log for androidLogCount, and a test that needs the other log
 * creates its own FileLogCapture before the call.
 */
#include "draw_line/adjusttrailcontainer.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/pagerange.h"

namespace {

using testsupport::androidLogCount;
using testsupport::FileLogCapture;

using Points = std::vector<cv::Point>;

// Leaves pressures, angles and draw flags empty, which some functions treat as a case of its own.
// The render flag starts at 0 so that a test can tell whether the function raised it.
TrailContainer makeTrail(const Points& points, int maxX, int maxY, int axis = 0) {
  TrailContainer t;
  t.m_points = points;
  t.maxX = maxX;
  t.maxY = maxY;
  t.m_emrPointAxis = axis;
  t.m_renderFlag = 0;
  return t;
}

// A stroke with one draw flag, pressure and angle pair per point.
TrailContainer makeFullTrail(const Points& points, int maxX, int maxY) {
  TrailContainer t = makeTrail(points, maxX, maxY);
  for (size_t i = 0; i < points.size(); ++i) {
    // Every value is derived from the index, so a test that drops samples can tell from a pressure
    // or an angle which sample was kept.
    t.pressures.push_back(static_cast<uint16_t>(100 + i));
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(i), static_cast<int16_t>(-static_cast<int>(i))});
    t.flagDraw.push_back(i % 2 == 0);
    t.timestamp.push_back(static_cast<int64_t>(1000 + i));
  }
  return t;
}

// Compares side by side, so a failure shows which of the four numbers is off.
void expectRect(const cv::Rect& r, int x, int y, int w, int h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

// Includes the range and the origin, because a conversion has to keep those in step with the four
// sides.
void expectAxisRect(const AxisRect& r, const AxisRect& e) {
  EXPECT_EQ(r.x, e.x);
  EXPECT_EQ(r.y, e.y);
  EXPECT_EQ(r.width, e.width);
  EXPECT_EQ(r.height, e.height);
  EXPECT_EQ(r.maxX, e.maxX);
  EXPECT_EQ(r.maxY, e.maxY);
  EXPECT_EQ(r.coorOrigin, e.coorOrigin);
}

AxisRect axisRect(int x, int y, int w, int h, int maxX, int maxY, int origin) {
  AxisRect r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.maxX = maxX;
  r.maxY = maxY;
  r.coorOrigin = origin;
  return r;
}

FlagRect flagRect(int x, int y, int w, int h, int flag, int origin) {
  FlagRect f;
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  f.flag = flag;
  f.coorOrigin = origin;
  return f;
}

// Starts a new platform log capture for each test, so a count covers only the lines logged since
// SetUp or since a later logCaptureBegin in the test itself.
class AdjustTrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::logSetEcho(false);
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
};

// ---- Small helpers -----------------------------------------------------------

TEST_F(AdjustTrailTest, SgnGivesTheSign) {
  // The value -300 shows that the result is -1 and not the number itself.
  const struct {
    int v;
    int expected;
  } cases[] = {{5, 1}, {1, 1}, {0, 0}, {-1, -1}, {-300, -1}};
  for (const auto& c : cases) EXPECT_EQ(sgn(c.v), c.expected) << c.v;
}

// With the flag clear the second point steps one unit per axis toward the first, and the first is
// then set to the same place: from (10, 0) and (5, 5) both end at (6, 4). With the flag set there
// is no step and both end at (5, 5).
TEST_F(AdjustTrailTest, CorrectPointMovesSecondPointOnePixelTowardFirst) {
  const struct {
    int x1, y1, x2, y2;
    bool flag;
    int ex, ey;  // both points end here
    int ex2, ey2;
  } cases[] = {
      {10, 0, 5, 5, false, 6, 4, 6, 4},
      {5, 5, 5, 5, false, 5, 5, 5, 5},
      {-3, 9, 0, 9, false, -1, 9, -1, 9},
      {10, 0, 5, 5, true, 5, 5, 5, 5},
  };
  for (const auto& c : cases) {
    int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    correct_point_with_1_pix(&x1, &y1, &x2, &y2, c.flag);
    EXPECT_EQ(x1, c.ex);
    EXPECT_EQ(y1, c.ey);
    EXPECT_EQ(x2, c.ex2);
    EXPECT_EQ(y2, c.ey2);
  }
}

// The last check looks at the argument, which must stay as it was.
TEST_F(AdjustTrailTest, AdjustTrailContainerReturnsAnUnchangedCopy) {
  TrailContainer t = makeTrail({{1, 2}, {3, 4}}, 10, 20);
  t.penType = 7;
  const TrailContainer copy = adjustTrailContainer(t);
  EXPECT_EQ(copy.m_points, t.m_points);
  EXPECT_EQ(copy.penType, 7);
  EXPECT_EQ(t.m_points, (Points{{1, 2}, {3, 4}}));
}

// ---- Upper-right to upper-left origin -----------------------------------------------

TEST_F(AdjustTrailTest, OriginTurnMapsPointsContoursRangeAndRecognitionRect) {
  // For a stroke of range 100 x 200, a set flag maps (x, y) to (y, 100 - x), so (10, 20) becomes
  // (20, 90); a clear flag gives (200 - y, x) = (180, 10). Contours live in the redraw size of 50
  // x 80 and count from its last pixel: 50 - 1 - 5.5 = 43.5 and 80 - 1 - 7.25 = 71.75.
  const struct {
    bool flag;
    cv::Point point;
    cv::Point2f contour;
    int upLeftX, upLeftY;
  } cases[] = {
      {true, {20, 90}, {7.25f, 43.5f}, 7, 43},
      {false, {180, 10}, {71.75f, 5.5f}, 71, 5},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail({{10, 20}}, 100, 200);
    t.m_redrawWidth = 50;
    t.m_redrawHeight = 80;
    t.m_contoursSrc = {{{5.5f, 7.25f}}};
    t.rrd.keyPointX = 77;
    changeRawTrailOriginFromUpRight2UpLeft(t, c.flag);
    EXPECT_EQ(t.m_points[0], c.point);
    EXPECT_FLOAT_EQ(t.m_contoursSrc[0][0].x, c.contour.x);
    EXPECT_FLOAT_EQ(t.m_contoursSrc[0][0].y, c.contour.y);
    // The recognition rectangle is rebuilt from the turned contours with its corner truncated. A
    // single contour point gives equal corners, so the lower right one is inclusive. The key point
    // is not part of the rebuild.
    EXPECT_EQ(t.rrd.upLeftPointX, c.upLeftX);
    EXPECT_EQ(t.rrd.upLeftPointY, c.upLeftY);
    EXPECT_EQ(t.rrd.downRightPointX, c.upLeftX);
    EXPECT_EQ(t.rrd.downRightPointY, c.upLeftY);
    EXPECT_EQ(t.rrd.keyPointX, 77);
    EXPECT_EQ(t.maxX, 200);
    EXPECT_EQ(t.maxY, 100);
    EXPECT_EQ(t.m_redrawWidth, 80);
    EXPECT_EQ(t.m_redrawHeight, 50);
    EXPECT_EQ(t.m_renderFlag, 1);
  }
}

// The two flag values are inverse quarter turns. The second call works because the first one
// swapped the range and the redraw size; without the swap it would subtract from the wrong side.
TEST_F(AdjustTrailTest, OriginTurnWithFlagSetThenClearRestoresTheStroke) {
  TrailContainer t = makeTrail({{0, 0}, {10, 20}, {100, 200}, {37, 151}}, 100, 200);
  t.m_redrawWidth = 50;
  t.m_redrawHeight = 80;
  t.m_contoursSrc = {{{5.5f, 7.25f}, {0.0f, 79.0f}}, {{49.0f, 0.0f}}};
  const TrailContainer before = t;
  changeRawTrailOriginFromUpRight2UpLeft(t, true);
  // Guards against a function that does nothing, which would pass the comparisons below.
  ASSERT_NE(t.m_points, before.m_points);
  changeRawTrailOriginFromUpRight2UpLeft(t, false);
  EXPECT_EQ(t.m_points, before.m_points);
  ASSERT_EQ(t.m_contoursSrc.size(), 2u);
  EXPECT_EQ(t.m_contoursSrc[0], before.m_contoursSrc[0]);
  EXPECT_EQ(t.m_contoursSrc[1], before.m_contoursSrc[1]);
  EXPECT_EQ(t.maxX, 100);
  EXPECT_EQ(t.maxY, 200);
  EXPECT_EQ(t.m_redrawWidth, 50);
  EXPECT_EQ(t.m_redrawHeight, 80);
}

// The frame is turned even when there is nothing in it, so that the stroke keeps agreeing with its
// neighbours. The render flag stays 0 as no point was changed.
TEST_F(AdjustTrailTest, OriginTurnWithoutPointsSwapsRangeAndKeepsRenderFlag) {
  TrailContainer t = makeTrail({}, 100, 200);
  t.m_redrawWidth = 50;
  t.m_redrawHeight = 80;
  t.rrd.upLeftPointX = 9;
  changeRawTrailOriginFromUpRight2UpLeft(t, true);
  EXPECT_EQ(t.maxX, 200);
  EXPECT_EQ(t.maxY, 100);
  EXPECT_EQ(t.m_redrawWidth, 80);
  EXPECT_EQ(t.m_redrawHeight, 50);
  EXPECT_EQ(t.m_renderFlag, 0);
  EXPECT_EQ(t.rrd.upLeftPointX, 9);  // no contours: rectangle left alone
}

// Each stroke is turned by its own range: the second has a height range of 40, so (1, 2) becomes
// (40 - 2, 1).
TEST_F(AdjustTrailTest, OriginTurnOfListTurnsEveryStroke) {
  std::vector<TrailContainer> list = {makeTrail({{10, 20}}, 100, 200), makeTrail({{1, 2}}, 30, 40)};
  changeRawTrailOriginFromUpRight2UpLeft(list, false);
  EXPECT_EQ(list[0].m_points[0], cv::Point(180, 10));
  EXPECT_EQ(list[1].m_points[0], cv::Point(38, 1));
  EXPECT_EQ(list[1].maxX, 40);
  EXPECT_EQ(list[1].maxY, 30);
}

// ---- Re-basing into a total image ------------------------------------------------------

TEST_F(AdjustTrailTest, RebaseMapsPointsAndRangeForEveryAngle) {
  // At 0 degrees x runs down the image: 100 units over 21 - 1 = 20 pixel steps are 5 a step, so an
  // origin 20 rows down gives 30 + 20 * 5 = 130 and the new range is 40 * 5 = 200. Along the width
  // a step is 200 / 10 = 20 units, and 20 - 10 - 10 = 0 steps remain on the right, so y stays 50.
  // A turn by 90 or 270 swaps the two ranges.
  const struct {
    int degrees;
    cv::Point expected;
    int maxX, maxY;
  } cases[] = {
      {0, {130, 50}, 200, 400},
      {90, {250, -30}, 400, 200},
      {180, {170, -50}, 200, 400},
      {270, {350, -70}, 400, 200},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail({{30, 50}}, 100, 200, 1);
    changeRawRightUpZeroTrailContainerAxisOrigin(t, c.degrees, 11, 21, 21, 41, 10, 20, 0);
    EXPECT_EQ(t.m_points[0], c.expected) << c.degrees;
    EXPECT_EQ(t.maxX, c.maxX) << c.degrees;
    EXPECT_EQ(t.maxY, c.maxY) << c.degrees;
    EXPECT_EQ(t.m_redrawWidth, 21);
    EXPECT_EQ(t.m_redrawHeight, 41);
  }
}

TEST_F(AdjustTrailTest, RebaseTruncatesTowardZero) {
  // Offsets of 7/3: -2.33 truncates to -2, 5.33 to 5; the range 7*3/2 to 10.
  TrailContainer t = makeTrail({{0, 0}, {3, 4}}, 7, 7, 1);
  changeRawRightUpZeroTrailContainerAxisOrigin(t, 0, 4, 4, 4, 4, 1, 1, 0);
  EXPECT_EQ(t.m_points, (Points{{2, -2}, {5, 1}}));
  TrailContainer u = makeTrail({{1, 1}}, 7, 7, 1);
  // Going from 3 pixels to 4 makes a step 7 / 2 = 3.5 units. One free step on the right moves y to
  // 1 + 3.5 = 4.5, which is cut to 4.
  changeRawRightUpZeroTrailContainerAxisOrigin(u, 0, 3, 3, 4, 4, 0, 0, 0);
  EXPECT_EQ(u.maxX, 10);
  EXPECT_EQ(u.maxY, 10);
  EXPECT_EQ(u.m_points[0], cv::Point(1, 4));
}

// Points at both ends of the range are included, since an error of one in the pixel steps would
// show there first.
TEST_F(AdjustTrailTest, RebaseIntoAnEqualImageAtZeroIsIdentity) {
  TrailContainer t = makeTrail({{0, 0}, {16224, 21632}, {500, 7000}}, 16224, 21632, 1);
  changeRawRightUpZeroTrailContainerAxisOrigin(t, 0, 1404, 1872, 1404, 1872, 0, 0, 0);
  EXPECT_EQ(t.m_points, (Points{{0, 0}, {16224, 21632}, {500, 7000}}));
  EXPECT_EQ(t.maxX, 16224);
  EXPECT_EQ(t.maxY, 21632);
}

// The redraw size is stored although the angle is refused, while points and range are left alone.
// Five calls give three lines, so the message is capped.
TEST_F(AdjustTrailTest, RebaseWithUnsupportedAngleChangesOnlyRedrawSizeAndLogsThreeTimes) {
  FileLogCapture log;
  for (int i = 0; i < 5; ++i) {
    TrailContainer t = makeTrail({{30, 50}}, 100, 200, 1);
    changeRawRightUpZeroTrailContainerAxisOrigin(t, 45, 11, 21, 31, 51, 0, 0, 0);
    EXPECT_EQ(t.m_points[0], cv::Point(30, 50));
    EXPECT_EQ(t.maxX, 100);
    EXPECT_EQ(t.maxY, 200);
    EXPECT_EQ(t.m_redrawWidth, 31);
    EXPECT_EQ(t.m_redrawHeight, 51);
  }
  EXPECT_EQ(log.count("not support angle 45"), 3);
}

// A screen size of 1 is refused together with 0 because the scale divides by the size minus one.
// Unlike the unsupported angle, this refusal also leaves the redraw size at its old 7 x 8.
TEST_F(AdjustTrailTest, RebaseRefusesZeroSizesAndScreenSizesOfOne) {
  const struct {
    int sw, sh, tw, th;
  } cases[] = {{0, 21, 21, 41}, {11, 0, 21, 41}, {11, 21, 0, 41}, {11, 21, 21, 0}, {1, 21, 21, 41}, {11, 1, 21, 41}};
  for (const auto& c : cases) {
    FileLogCapture log;
    TrailContainer t = makeTrail({{30, 50}}, 100, 200, 1);
    t.m_redrawWidth = 7;
    t.m_redrawHeight = 8;
    changeRawRightUpZeroTrailContainerAxisOrigin(t, 90, c.sw, c.sh, c.tw, c.th, 10, 20, 0);
    EXPECT_EQ(t.m_points[0], cv::Point(30, 50));
    EXPECT_EQ(t.maxX, 100);
    EXPECT_EQ(t.maxY, 200);
    EXPECT_EQ(t.m_redrawWidth, 7);
    EXPECT_EQ(t.m_redrawHeight, 8);
    // The arguments are logged without separators, so the expected text has to be joined in
    // exactly this order.
    const std::string line = "clockwiseRotateDegrees90screenSizeImageWidth" + std::to_string(c.sw) +
                             "screenSizeImageHeight" + std::to_string(c.sh) + "totalImageWidth" +
                             std::to_string(c.tw) + "totalImageHeight" + std::to_string(c.th) +
                             "originX10originY20";
    ASSERT_EQ(log.count(line), 1) << line;
    EXPECT_EQ(log.lines()[0].severity, google::GLOG_ERROR);
  }
}

// The last argument switches the debug lines on. They contain the same argument text as a refusal,
// and only the severity tells the two apart, which is why it is checked for each line.
TEST_F(AdjustTrailTest, RebaseDebugFlagLogsArgumentsAndEveryPoint) {
  FileLogCapture log;
  TrailContainer t = makeTrail({{30, 50}}, 100, 200, 1);
  changeRawRightUpZeroTrailContainerAxisOrigin(t, 90, 11, 21, 21, 41, 10, 20, 1);
  EXPECT_EQ(log.count("clockwiseRotateDegrees90screenSizeImageWidth11screenSizeImageHeight21totalImageWidth21"
                      "totalImageHeight41originX10originY20"),
            1);
  EXPECT_EQ(log.count("x 250y 130new x 250new y -30tmpMaxX100tmpMaxY200"), 1);
  EXPECT_EQ(log.count("trailContainer.maxX 400trailContainer.maxY 200"), 1);
  for (const auto& l : log.lines()) EXPECT_EQ(l.severity, google::GLOG_INFO);
}

// ---- Digitizer to display-controller frame ----------------------------------------

TEST_F(AdjustTrailTest, EpdcScalingRoundsPointsHalfAwayFromZero) {
  // The products are 1.872 and 2.106, then 936 and 702, then 1870.128 and 1403.298, so none of
  // these is a half; the halves follow below.
  TrailContainer t = makeTrail({{1, 3}, {500, 1000}, {999, 1999}}, 1000, 2000);
  t = cvtRawEmr2EpdcSize(t, 1872, 1404);
  EXPECT_EQ(t.m_points, (Points{{2, 2}, {936, 702}, {1870, 1403}}));
  EXPECT_EQ(t.maxX, 1872);
  EXPECT_EQ(t.maxY, 1404);

  // x * 1872 / 3744 = 0.5 and 2.5, y * 1404 / 2808 the same.
  TrailContainer h = makeTrail({{1, 1}, {5, 5}}, 3744, 2808);
  h = cvtRawEmr2EpdcSize(h, 1872, 1404);
  // The value 2.5 has to become 3. Rounding to even would give 2, and 0.5 would give 0.
  EXPECT_EQ(h.m_points, (Points{{1, 1}, {3, 3}}));
}

// Areas do not scale with the points. They are multiplied by the whole number of times the target
// holds 1872 x 1404: once, twice for 3744 x 2808, and 0 times for 936 x 702, where the sides
// become 0 while flag and origin stay.
TEST_F(AdjustTrailTest, EpdcScalingMultipliesAreasByWholeMultiple) {
  const struct {
    int width, height;
    FlagRect expected;
    Points points;
  } cases[] = {
      {1872, 1404, flagRect(10, 20, 30, 40, -1, 1), {{936, 702}}},
      {936, 702, flagRect(0, 0, 0, 0, -1, 1), {{468, 351}}},
      {3744, 2808, flagRect(20, 40, 60, 80, -1, 1), {{1872, 1404}}},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail({{8112, 10816}}, 16224, 21632);
    t.disableAreaList = {flagRect(10, 20, 30, 40, -1, 1)};
    t = cvtRawEmr2EpdcSize(t, c.width, c.height);
    const FlagRect& a = t.disableAreaList[0];
    EXPECT_EQ(a.x, c.expected.x);
    EXPECT_EQ(a.y, c.expected.y);
    EXPECT_EQ(a.width, c.expected.width);
    EXPECT_EQ(a.height, c.expected.height);
    EXPECT_EQ(a.flag, -1);
    EXPECT_EQ(a.coorOrigin, 1);
    EXPECT_EQ(t.m_points, c.points);
  }
}

// Two reasons to leave a stroke alone: a range of 0, which is logged as an error because nothing
// can be divided by it, and a range already equal to the target, which adds no line to this log.
TEST_F(AdjustTrailTest, EpdcScalingLeavesZeroRangeAndConvertedStrokesAlone) {
  FileLogCapture log;
  TrailContainer zero = makeTrail({{5, 5}}, 0, 100);
  zero = cvtRawEmr2EpdcSize(zero, 1872, 1404);
  EXPECT_EQ(zero.m_points[0], cv::Point(5, 5));
  EXPECT_EQ(zero.maxX, 0);
  EXPECT_EQ(log.count("error ,   trailContainer.maxX==0 || trailContainer.maxY==0"), 1);

  TrailContainer done = makeTrail({{5, 5}}, 1872, 1404);
  done.disableAreaList = {flagRect(10, 20, 30, 40, 0, 0)};
  done = cvtRawEmr2EpdcSize(done, 1872, 1404);
  EXPECT_EQ(done.m_points[0], cv::Point(5, 5));
  EXPECT_EQ(done.disableAreaList[0].width, 30);
  // Still the one line from the zero range.
  EXPECT_EQ(log.lines().size(), 1u);
}

// The third stroke has no range and ends the loop, so the fourth keeps its old coordinates
// although it could be scaled. Strokes before it stay converted.
TEST_F(AdjustTrailTest, EpdcListScalingStopsAtZeroRange) {
  FileLogCapture log;
  std::vector<TrailContainer> list = {makeTrail({{1000, 1000}}, 2000, 2000), makeTrail({{7, 7}}, 1872, 1404),
                                      makeTrail({{9, 9}}, 0, 0), makeTrail({{1000, 1000}}, 2000, 2000)};
  list = cvtRawEmr2EpdcSize(list, 1872, 1404);
  EXPECT_EQ(list[0].m_points[0], cv::Point(936, 702));
  EXPECT_EQ(list[1].m_points[0], cv::Point(7, 7));
  EXPECT_EQ(list[2].m_points[0], cv::Point(9, 9));
  EXPECT_EQ(list[3].m_points[0], cv::Point(1000, 1000));
  EXPECT_EQ(list[3].maxX, 2000);
  EXPECT_EQ(log.count("error ,   trailContainer.maxX==0 || trailContainer.maxY==0"), 1);
  // The early stop also leaves out the closing report, even though the second stroke was already
  // in the target range.
  EXPECT_EQ(androidLogCount("have convert"), 0);
}

// The report comes once for the whole list and not once per stroke. The stroke that needed scaling
// is scaled all the same.
TEST_F(AdjustTrailTest, EpdcListScalingReportsAlreadyConvertedStrokes) {
  std::vector<TrailContainer> list = {makeTrail({{1000, 1000}}, 2000, 2000), makeTrail({{7, 7}}, 1872, 1404)};
  list = cvtRawEmr2EpdcSize(list, 1872, 1404);
  EXPECT_EQ(list[0].m_points[0], cv::Point(936, 702));
  EXPECT_EQ(list[1].m_points[0], cv::Point(7, 7));
  EXPECT_EQ(androidLogCount("cvtRawEmr2EpdcSize  TrailsContainer  have convert, no need to do again"), 1);
  const auto lines = platform::logCapturedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 5);

  std::vector<TrailContainer> fresh = {makeTrail({{1000, 1000}}, 2000, 2000)};
  // Starts the capture again, as the line from the first list would otherwise still be counted.
  platform::logCaptureBegin();
  fresh = cvtRawEmr2EpdcSize(fresh, 1872, 1404);
  EXPECT_EQ(platform::logCapturedLines().size(), 0u);
}

// Takes indices 0, step, 2 * step and so on: 10 points with step 3 leave 0, 3, 6 and 9. Steps of 0
// and -2 act like 1, and a step longer than the stroke leaves the first point only.
TEST_F(AdjustTrailTest, EpdcSampleKeepsEveryStepthPoint) {
  const struct {
    int count;
    int step;
    std::vector<int> indices;
  } cases[] = {
      {10, 3, {0, 3, 6, 9}}, {9, 3, {0, 3, 6}}, {4, 1, {0, 1, 2, 3}}, {3, 0, {0, 1, 2}}, {3, -2, {0, 1, 2}}, {5, 9, {0}},
  };
  for (const auto& c : cases) {
    Points points;
    // One index step is half the range on both axes, so sample i must land on exactly (936 * i,
    // 702 * i) and rounding plays no part.
    for (int i = 0; i < c.count; ++i) points.emplace_back(i * 1000, i * 2000);
    TrailContainer t = makeTrail(points, 2000, 4000);
    t.penType = 9;
    const TrailContainer out = cvtRawEmr2EpdcSizeAndSample(t, 1872, 1404, c.step);
    Points expected;
    for (int i : c.indices) expected.emplace_back(i * 936, i * 702);
    EXPECT_EQ(out.m_points, expected) << c.count << " step " << c.step;
    EXPECT_EQ(out.maxX, 1872);
    EXPECT_EQ(out.maxY, 1404);
    EXPECT_EQ(out.penType, 0);  // a new stroke: only points and range
  }
}

// A refusal returns the whole stroke, with its pen type and without sampling: both points come
// back even though the step is 2. A successful call returns a new stroke with pen type 0 instead.
TEST_F(AdjustTrailTest, EpdcSampleRefusalsReturnCopies) {
  FileLogCapture log;
  TrailContainer zero = makeTrail({{5, 5}}, 100, 0);
  zero.penType = 9;
  const TrailContainer a = cvtRawEmr2EpdcSizeAndSample(zero, 1872, 1404, 1);
  EXPECT_EQ(a.m_points[0], cv::Point(5, 5));
  EXPECT_EQ(a.penType, 9);
  EXPECT_EQ(log.count("error ,   trailContainer.maxX==0 || trailContainer.maxY==0"), 1);

  TrailContainer done = makeTrail({{5, 5}, {6, 6}}, 1872, 1404);
  done.penType = 9;
  const TrailContainer b = cvtRawEmr2EpdcSizeAndSample(done, 1872, 1404, 2);
  EXPECT_EQ(b.m_points, done.m_points);
  EXPECT_EQ(b.penType, 9);
  EXPECT_EQ(androidLogCount("cvtRawEmr2EpdcSize  have convert, no need to do again"), 1);
}

// ---- Digitizer to page image -------------------------------------------------------------

TEST_F(AdjustTrailTest, MappingToImageForEveryOriginAndFlag) {
  // Flag 0 scales by the full size of 101 x 201 and flag 1 by the size minus one. With flag 0 the
  // far corner (1000, 2000) therefore lands on (101, 201), one past the last pixel, and for origin
  // 1 on 101 - 1 - 101 = -1. Origins 1 and 3 swap the axes: the stored y runs along the width.
  const Points raw = {{0, 0}, {1000, 2000}, {500, 1000}, {5, 5}};
  const struct {
    int axis;
    int flag;
    Points expected;
  } cases[] = {
      {0, 0, {{0, 0}, {101, 201}, {51, 101}, {1, 1}}},
      {0, 1, {{0, 0}, {100, 200}, {50, 100}, {1, 1}}},
      {1, 0, {{100, 0}, {-1, 201}, {49, 101}, {100, 1}}},
      {1, 1, {{100, 0}, {0, 200}, {50, 100}, {100, 1}}},
      {2, 0, {{101, 201}, {0, 0}, {50, 100}, {100, 200}}},
      {2, 1, {{100, 200}, {0, 0}, {50, 100}, {99, 199}}},
      {3, 0, {{0, 201}, {101, 0}, {51, 100}, {0, 200}}},
      {3, 1, {{0, 200}, {100, 0}, {50, 100}, {0, 199}}},
  };
  for (const auto& c : cases) {
    const TrailContainer t = makeTrail(raw, 1000, 2000, c.axis);
    std::vector<cv::Point> out;
    EXPECT_EQ(mappingTrailPoints2imageSize(t, 101, 201, out, c.flag), 0);
    EXPECT_EQ(out, c.expected) << "axis " << c.axis << " flag " << c.flag;
  }
}

TEST_F(AdjustTrailTest, MappingRoundsHalvesAwayFromZeroAndHoldsToThePage) {
  // Halves either side of zero, a rest just under a half, and values at and
  // past the page range: each as pageRound gives it.
  const struct {
    Points raw;
    int maxX, maxY, width, height;
  } cases[] = {
      {{{1, 3}, {3, 5}, {-1, -3}, {-3, -5}, {5, 7}, {0, -1}}, 2, 2, 1, 1},
      {{{1, 1}, {-1, -1}, {7, 9}, {-7, -9}}, 2, 2, 3, 3},
      {{{1, 2}, {2, 3}, {-1, -2}}, 3, 3, 4, 5},
      {{{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {(1 << 24) - 1, -(1 << 24) + 1}, {1 << 24, -(1 << 24)}}, 1, 1, 2, 2},
      {{{33554431, -33554431}, {33554433, -33554433}, {16777215, -16777215}}, 2, 2, 1, 1},
      {{{1000000007, -999999937}, {123456789, 987654321}}, 16224, 21632, 1404, 1872},
  };
  for (const auto& c : cases) {
    for (int flag : {0, 1}) {
      const TrailContainer t = makeTrail(c.raw, c.maxX, c.maxY, 0);
      std::vector<cv::Point> out;
      mappingTrailPoints2imageSize(t, c.width, c.height, out, flag);
      // The product is formed in double, so INT_MAX times 2 does not overflow before pageRound
      // brings it back to an int.
      Points expected;
      for (const cv::Point& p : c.raw)
        expected.emplace_back(pageRound(p.x * static_cast<double>(c.width - flag) / c.maxX),
                              pageRound(p.y * static_cast<double>(c.height - flag) / c.maxY));
      EXPECT_EQ(out, expected) << c.raw[0] << " flag " << flag;
    }
  }
}

// Random strokes mapped as the plain formula maps each point: every origin
// and flag, ranges that scale up, down, by one and by negative ranges, rests
// of exactly a half, points whose mapped coordinates reach past the range
// pageRound rounds without holding (the mapping goes on point by point
// from there) and back inside.
TEST_F(AdjustTrailTest, MappingMatchesThePlainFormulaForRandomStrokes) {
  // A fixed seed: std::mt19937 yields the same sequence everywhere, so a failing round can be run
  // again.
  std::mt19937 rng(777);
  const struct {
    int maxX, maxY, width, height;
  } frames[] = {
      {16224, 21632, 1404, 1872}, {1404, 1872, 1404, 1872}, {2, 2, 3, 5},      {2, 4, 7, 9},
      {1000, 2000, 101, 201},     {-300, 700, 640, 480},    {512, -512, 5616, 7488},
      {1, 1, 32767, 32767},       {3, 7, 1, 1},
  };
  for (const auto& f : frames) {
    for (int axis = 0; axis < 4; ++axis) {
      for (int flag : {0, 1}) {
        for (int round = 0; round < 20; ++round) {
          Points raw;
          // Between 0 and 69 points, so the empty stroke and lengths that are not a multiple of
          // any small block size occur as well.
          const int n = static_cast<int>(rng() % 70);
          // The four kinds of input take turns, which gives each of them five of the twenty rounds
          // in every combination of frame, origin and flag.
          const int kind = round % 4;
          for (int i = 0; i < n; ++i) {
            int x, y;
            if (kind == 0) {
              x = static_cast<int>(rng() % 40000) - 20000;
              y = static_cast<int>(rng() % 40000) - 20000;
            } else if (kind == 1) {
              x = static_cast<int>(rng() % 21) - 10;  // small: many rests of a half
              y = static_cast<int>(rng() % 21) - 10;
            } else if (kind == 2) {
              x = static_cast<int>(rng());  // anywhere in the int range
              y = static_cast<int>(rng());
            } else {
              // Mostly inside, now and then far past the range.
              const bool far = rng() % 10 == 0;
              // A single far point among ordinary ones checks that the points after it are still
              // mapped correctly.
              x = far ? INT_MAX - static_cast<int>(rng() % 100) : static_cast<int>(rng() % 3000);
              y = far ? INT_MIN + static_cast<int>(rng() % 100) : static_cast<int>(rng() % 3000);
            }
            raw.emplace_back(x, y);
          }
          const TrailContainer t = makeTrail(raw, f.maxX, f.maxY, axis);
          std::vector<cv::Point> out;
          EXPECT_EQ(mappingTrailPoints2imageSize(t, f.width, f.height, out, flag), 0);
          const int w1 = f.width - flag, h1 = f.height - flag;
          Points expected;
          for (const cv::Point& p : raw) {
            // For origins 1 and 3 the stored y is measured along the image width, so the
            // coordinate and the range it is divided by have to be swapped together.
            const bool swapped = axis == 1 || axis == 3;
            const int rx = pageRound((swapped ? p.y : p.x) * static_cast<double>(w1) / (swapped ? f.maxY : f.maxX));
            const int ry = pageRound((swapped ? p.x : p.y) * static_cast<double>(h1) / (swapped ? f.maxX : f.maxY));
            if (axis == 0) expected.emplace_back(rx, ry);
            // Origin 1 counts back from the last pixel whatever the flag is, whereas origins 2 and
            // 3 count back from the scaled size, which depends on the flag.
            if (axis == 1) expected.emplace_back(f.width - 1 - rx, ry);
            if (axis == 2) expected.emplace_back(w1 - rx, h1 - ry);
            if (axis == 3) expected.emplace_back(rx, h1 - ry);
          }
          // Stops the test at the first mismatch, since one wrong formula would fail in a great
          // many rounds. The message holds what is needed to find the round.
          ASSERT_EQ(out, expected) << "frame " << f.maxX << " x " << f.maxY << " onto " << f.width << " x "
                                   << f.height << " axis " << axis << " flag " << flag << " round " << round;
        }
      }
    }
  }
}

// The stored ranges are swapped against the page: 21632 belongs to the width of 1404. The far
// corner gives x = 1404 - 1 - 1404 = -1 and y = 1872, both just outside the page.
TEST_F(AdjustTrailTest, MappingUpperRightStrokeOntoPortraitPage) {
  const TrailContainer t = makeTrail({{0, 0}, {16224, 21632}}, 16224, 21632, 1);
  std::vector<cv::Point> out;
  mappingTrailPoints2imageSize(t, 1404, 1872, out, 0);
  EXPECT_EQ(out, (Points{{1403, 0}, {-1, 1872}}));
}

// The same formulas as for integers, left unrounded: the middle point with origin 1 stays at 100 -
// 50.5 = 49.5, where the integer form gives 49.
TEST_F(AdjustTrailTest, MappingToImageInFloatsIsNotRounded) {
  const Points raw = {{500, 1000}, {5, 5}};
  const struct {
    int axis;
    int flag;
    float x0, y0, x1, y1;
  } cases[] = {
      {0, 0, 50.5f, 100.5f, 0.505f, 0.5025f},
      {1, 0, 49.5f, 100.5f, static_cast<float>(100 - 5 * 101.0 / 2000), static_cast<float>(5 * 201.0 / 1000)},
      {2, 1, 50.0f, 100.0f, 99.5f, 199.5f},
      {3, 0, 50.5f, 100.5f, static_cast<float>(5 * 101.0 / 2000), static_cast<float>(201 - 5 * 201.0 / 1000)},
  };
  for (const auto& c : cases) {
    const TrailContainer t = makeTrail(raw, 1000, 2000, c.axis);
    std::vector<cv::Point2f> out;
    EXPECT_EQ(mappingTrailPoints2imageSize(t, 101, 201, out, c.flag), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].x, c.x0) << c.axis;
    EXPECT_FLOAT_EQ(out[0].y, c.y0) << c.axis;
    EXPECT_FLOAT_EQ(out[1].x, c.x1) << c.axis;
    EXPECT_FLOAT_EQ(out[1].y, c.y1) << c.axis;
  }
}

TEST_F(AdjustTrailTest, MappingRefusesBadImageAndRangeOncePerProcess) {
  FileLogCapture log;
  const TrailContainer t = makeTrail({{1, 1}}, 100, 100, 0);
  const TrailContainer zero = makeTrail({{1, 1}}, 0, 100, 0);
  std::vector<cv::Point> out = {{9, 9}, {8, 8}, {7, 7}};
  std::vector<cv::Point2f> outf = {{9.0f, 9.0f}};
  // The second round repeats the same calls to show that they refuse again but log nothing new.
  for (int i = 0; i < 2; ++i) {
    mappingTrailPoints2imageSize(t, 0, 10, out, 0);
    mappingTrailPoints2imageSize(t, 10, 0, outf, 0);
    mappingTrailPoints2imageSize(zero, 10, 10, out, 0);
    mappingTrailPoints2imageSize(zero, 10, 10, outf, 0);
  }
  // A refusal comes before the output is resized, so the old contents are still there in both
  // lists.
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], cv::Point(9, 9));
  EXPECT_EQ(outf.size(), 1u);
  // Each form has its own first-occurrence counter.
  EXPECT_EQ(log.count("cimage==NULL || cimage->p==NULL"), 2);
  EXPECT_EQ(log.count("error ,   trailContainer.maxX==0 || trailContainer.maxY==0"), 2);
}

// Here, unlike in the refusals above, the output has already been resized to the two points when
// the origin is found to be bad. Shrinking keeps the first two old values and growing adds (0, 0).
// The return value is 0 in this case too.
TEST_F(AdjustTrailTest, MappingWithBadOriginResizesOutputWithoutValues) {
  FileLogCapture log;
  const TrailContainer t = makeTrail({{1, 1}, {2, 2}}, 100, 100, 7);
  std::vector<cv::Point> shrink = {{9, 9}, {8, 8}, {7, 7}};
  EXPECT_EQ(mappingTrailPoints2imageSize(t, 10, 10, shrink, 0), 0);
  EXPECT_EQ(shrink, (Points{{9, 9}, {8, 8}}));
  std::vector<cv::Point> grow = {{9, 9}};
  mappingTrailPoints2imageSize(t, 10, 10, grow, 1);
  EXPECT_EQ(grow, (Points{{9, 9}, {0, 0}}));
  EXPECT_EQ(log.count("bad coordinateOrigin"), 1);
}

// Without thickness the points span x 10 to 50 and y 20 to 100, which is 41 x 81 pixels with both
// ends counted. The margin is the thickness divided by 50 and is added on each side: 250 gives 5,
// so the rectangle starts at (5, 15) and is 51 x 91. Clamping the corner to 0 does not shorten the
// sides, as the 1000 case shows with 41 + 40 = 81.
TEST_F(AdjustTrailTest, TrailRectOnImageGrowsByThicknessMargin) {
  const struct {
    int thickness;
    cv::Rect expected;
  } cases[] = {
      {250, {5, 15, 51, 91}},   // margin 5
      {125, {7, 17, 47, 87}},   // 2.5 rounds to 3
      {1000, {0, 0, 81, 121}},  // margin 20, clamped at 0
      {0, {10, 20, 41, 81}},
      // A damaged note's thickness: the margin is taken in double, not wrapped.
      {INT32_MAX, {0, 0, 41 + 2 * 42949673, 81 + 2 * 42949673}},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail({{100, 200}, {500, 1000}}, 1000, 2000, 0);
    t.m_thickness = c.thickness;
    EXPECT_EQ(getTrailRectByMPointsFisrt(t, 101, 201), c.expected) << c.thickness;
  }
}

// The contours are used only when there are no points, and no margin is added even with a
// thickness of 500. The corner (3.5, 4.5) is cut to (3, 4); the spans of 6.75 and 4.25 give 7 and
// 5 pixels.
TEST_F(AdjustTrailTest, TrailRectWithoutPointsIsContourRect) {
  TrailContainer t = makeTrail({}, 1000, 2000, 0);
  t.m_thickness = 500;
  t.m_contoursSrc = {{{3.5f, 4.5f}, {10.25f, 8.75f}}};
  expectRect(getTrailRectByMPointsFisrt(t, 101, 201), 3, 4, 7, 5);
  t.m_contoursSrc.clear();
  expectRect(getTrailRectByMPointsFisrt(t, 101, 201), 0, 0, 0, 0);
}

// The union reaches from (5, 15) to the end of the second rectangle at (91, 181), so it is 86 x
// 166. Strokes without content are skipped, as their rectangle at (0, 0) would pull the union to
// the corner. The reversed list shows that the order does not matter.
TEST_F(AdjustTrailTest, TrailsRectIsUnionOfNonEmptyRects) {
  TrailContainer empty = makeTrail({}, 1000, 2000, 0);
  TrailContainer a = makeTrail({{100, 200}, {500, 1000}}, 1000, 2000, 0);
  a.m_thickness = 250;  // (5, 15, 51, 91)
  TrailContainer b = makeTrail({{900, 1800}}, 1000, 2000, 0);  // (90, 180, 1, 1)
  EXPECT_EQ(getTrailsRectByMPointsFisrt({empty, a, empty, b}, 101, 201), cv::Rect(5, 15, 86, 166));
  EXPECT_EQ(getTrailsRectByMPointsFisrt({b, a}, 101, 201), cv::Rect(5, 15, 86, 166));
  EXPECT_EQ(getTrailsRectByMPointsFisrt({empty}, 101, 201), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(getTrailsRectByMPointsFisrt({}, 101, 201), cv::Rect(0, 0, 0, 0));
}

// ---- Rectangles ------------------------------------------------------------------------

TEST_F(AdjustTrailTest, RectToEmrSizeRoundsHalvesToEven) {
  // The new ranges are crossed: the width goes with the last argument and the height with the one
  // before it. For the second case the width is 5 * 2 / 4 = 2.5, which gives 2, and the height 3 *
  // 6 / 4 = 4.5, which gives 4. Rounding away from zero would give 3 and 5.
  const struct {
    cv::Rect in;
    int a, b, c, d;
    cv::Rect expected;
  } cases[] = {
      {{0, 0, 1404, 1872}, 1404, 1872, 16224, 21632, {0, 0, 21632, 16224}},
      {{1, 1, 5, 3}, 4, 4, 6, 2, {0, 2, 2, 4}},  // 0.5, 1.5, 2.5, 4.5
      {{3, 3, 1, 1}, 4, 4, 6, 2, {2, 4, 0, 2}},  // 1.5, 4.5, 0.5, 1.5
  };
  for (const auto& c : cases) EXPECT_EQ(cvtRect2EmrSize(c.in, c.a, c.b, c.c, c.d), c.expected);
}

// The page sides are divisors, so a 0 in either place returns the rectangle as it came, with one
// message per call.
TEST_F(AdjustTrailTest, RectToEmrSizeRefusesZeroPage) {
  EXPECT_EQ(cvtRect2EmrSize(cv::Rect(1, 2, 3, 4), 0, 10, 100, 100), cv::Rect(1, 2, 3, 4));
  EXPECT_EQ(cvtRect2EmrSize(cv::Rect(1, 2, 3, 4), 10, 0, 100, 100), cv::Rect(1, 2, 3, 4));
  EXPECT_EQ(androidLogCount("cvtRect2EmrSize newMaxX==0 || newMaxY==0. no cvt return"), 2);
}

// Each axis has its own factor, here 0.5 and 1.5. The ratio is formed before the multiplication,
// and the second rectangle depends on that: computing 11 * 15 / 11 instead would give 15 and fail.
TEST_F(AdjustTrailTest, RectToNewSizeScalesAndTruncates) {
  expectAxisRect(cvtRect2NewSize(axisRect(10, 20, 30, 40, 100, 200, 1), 50, 300),
                 axisRect(5, 30, 15, 60, 50, 300, 1));
  // 11 * (15 / 11) falls just short of 15.
  expectAxisRect(cvtRect2NewSize(axisRect(1, 11, 11, 3, 11, 11, 0), 15, 15), axisRect(1, 14, 14, 4, 14, 14, 0));
}

// Two separate checks with separate messages: first the new range, then the range stored in the
// rectangle, which is the divisor.
TEST_F(AdjustTrailTest, RectToNewSizeRefusesZeroRanges) {
  const AxisRect r = axisRect(10, 20, 30, 40, 100, 200, 1);
  expectAxisRect(cvtRect2NewSize(r, 0, 300), r);
  expectAxisRect(cvtRect2NewSize(r, 50, 0), r);
  EXPECT_EQ(androidLogCount("cvtRect2NewSize newMaxX==0 || newMaxY==0. no cvt return"), 2);
  const AxisRect noRangeX = axisRect(10, 20, 30, 40, 0, 200, 1);
  const AxisRect noRangeY = axisRect(10, 20, 30, 40, 100, 0, 1);
  expectAxisRect(cvtRect2NewSize(noRangeX, 50, 300), noRangeX);
  expectAxisRect(cvtRect2NewSize(noRangeY, 50, 300), noRangeY);
  EXPECT_EQ(androidLogCount("cvtRect2NewSize rect.maxX==0 || rect.maxY==0. no cvt return"), 2);
}

// Going to the upper right origin, the old y becomes x, and the new y is the distance from the
// right edge: 100 - 10 - 30 = 60. Sides and ranges swap. A rectangle that already has the wanted
// origin returns silently, while the opposite conversion is refused with a message.
TEST_F(AdjustTrailTest, RectAxesConvertsUpperLeftToUpperRightOnly) {
  const AxisRect r = axisRect(10, 20, 30, 40, 100, 200, 0);
  expectAxisRect(cvtRectAxes(r, COORDINATE_ORIGIN_RUP0), axisRect(20, 60, 40, 30, 200, 100, 1));
  expectAxisRect(cvtRectAxes(r, COORDINATE_ORIGIN_LUP0), r);
  EXPECT_EQ(androidLogCount("cvtRectAxis"), 0);
  const AxisRect u = axisRect(20, 60, 40, 30, 200, 100, 1);
  expectAxisRect(cvtRectAxes(u, COORDINATE_ORIGIN_LUP0), u);
  EXPECT_EQ(androidLogCount("cvtRectAxis  the fuction is not complete, error"), 1);
}

// ---- Resize ------------------------------------------------------------------------------

TEST_F(AdjustTrailTest, WriteDisableAreasMapBetweenRects) {
  // The factors are 200 / 100 = 2 and 50 / 100 = 0.5. Positions are rounded and sides truncated,
  // so an area can shrink to a height of 0, as the second one does. Flag and origin pass through.
  TrailContainer t = makeTrail({}, 100, 100);
  t.disableAreaList = {flagRect(5, 7, 11, 9, 3, 1), flagRect(-5, 1, 1, 1, 0, 0)};
  resizeTrailWriteDisableArea(t, cv::Rect(0, 0, 100, 100), cv::Rect(10, 20, 200, 50));
  const FlagRect& a = t.disableAreaList[0];
  EXPECT_EQ(a.x, 20);
  EXPECT_EQ(a.y, 24);  // 3.5 rounds to 4
  EXPECT_EQ(a.width, 22);
  EXPECT_EQ(a.height, 4);  // 4.5 truncates to 4
  EXPECT_EQ(a.flag, 3);
  EXPECT_EQ(a.coorOrigin, 1);
  const FlagRect& b = t.disableAreaList[1];
  EXPECT_EQ(b.x, 0);   // -10 + 10
  EXPECT_EQ(b.y, 21);  // 0.5 rounds to 1
  EXPECT_EQ(b.height, 0);
}

// Either side being 0 is enough, since both are divisors; nothing is changed before the check.
TEST_F(AdjustTrailTest, WriteDisableAreasRefuseEmptySource) {
  TrailContainer t = makeTrail({}, 100, 100);
  t.disableAreaList = {flagRect(5, 7, 11, 9, 3, 1)};
  resizeTrailWriteDisableArea(t, cv::Rect(0, 0, 0, 100), cv::Rect(10, 20, 200, 50));
  resizeTrailWriteDisableArea(t, cv::Rect(0, 0, 100, 0), cv::Rect(10, 20, 200, 50));
  EXPECT_EQ(t.disableAreaList[0].x, 5);
  EXPECT_EQ(t.disableAreaList[0].width, 11);
  EXPECT_EQ(androidLogCount("rectSrc.width<1 || rectSrc.height<1"), 2);
}

TEST_F(AdjustTrailTest, SampleResizeOfOneStrokeMapsPointsAndThickness) {
  const struct {
    cv::Rect src, dst;
    Points in, out;
    int thickness, expectedThickness;
  } cases[] = {
      {{10, 10, 50, 50}, {0, 0, 100, 50}, {{11, 13}, {60, 60}}, {{2, 3}, {100, 50}}, 10, 15},
      {{0, 0, 2, 2}, {0, 0, 1, 1}, {{1, 3}, {-1, -3}}, {{1, 2}, {-1, -2}}, 7, 3},
      {{0, 0, 4, 4}, {5, -5, 4, 4}, {{1, 1}}, {{6, -4}}, 9, 9},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail(c.in, 100, 100);
    t.m_thickness = c.thickness;
    resizeTrailSamplePoints(t, c.src, c.dst);
    EXPECT_EQ(t.m_points, c.out);
    EXPECT_EQ(t.m_thickness, c.expectedThickness);
    EXPECT_EQ(t.maxX, 100);
    EXPECT_EQ(t.m_renderFlag, 0);
  }
  TrailContainer none = makeTrail({}, 100, 100);
  none.m_thickness = 10;
  resizeTrailSamplePoints(none, cv::Rect(0, 0, 10, 10), cv::Rect(0, 0, 20, 10));
  EXPECT_EQ(none.m_thickness, 15);
}

// A negative width is refused in the same way as 0, and the thickness stays too.
TEST_F(AdjustTrailTest, SampleResizeOfOneStrokeRefusesEmptySource) {
  TrailContainer t = makeTrail({{1, 1}}, 100, 100);
  t.m_thickness = 10;
  resizeTrailSamplePoints(t, cv::Rect(0, 0, -1, 5), cv::Rect(0, 0, 20, 10));
  EXPECT_EQ(t.m_points[0], cv::Point(1, 1));
  EXPECT_EQ(t.m_thickness, 10);
  EXPECT_EQ(androidLogCount("rectSrc.width<1 || rectSrc.height<1"), 1);
}

// With equal sizes the points move by the difference of the corners, (10, -5), and the render flag
// is not raised.
TEST_F(AdjustTrailTest, ListResizeOfEqualSizesOnlyShifts) {
  std::vector<TrailContainer> list = {makeTrail({{0, 0}, {50, 60}}, 100, 200), makeTrail({{7, 8}}, 100, 200)};
  list[0].m_thickness = 100;
  resizeTrailsSamplePoints(list, cv::Rect(0, 0, 100, 100), cv::Rect(10, -5, 100, 100));
  EXPECT_EQ(list[0].m_points, (Points{{10, -5}, {60, 55}}));
  EXPECT_EQ(list[1].m_points, (Points{{17, 3}}));
  EXPECT_EQ(list[0].m_thickness, 100);
  EXPECT_EQ(list[0].m_renderFlag, 0);
  EXPECT_EQ(list[0].maxX, 100);
  EXPECT_EQ(list[0].maxY, 200);
}

TEST_F(AdjustTrailTest, ListResizeScalesThicknessBySmallerFactorExceptTitlesAndLinks) {
  const struct {
    cv::Rect dst;
    cv::Point point;
    int thickness;
    int flag;
  } cases[] = {
      {{0, 0, 200, 300}, {20, 30}, 200, 1},
      {{0, 0, 50, 50}, {5, 5}, 50, 0},
      {{0, 0, 50, 300}, {5, 30}, 50, 1},
  };
  for (const auto& c : cases) {
    TrailContainer plain = makeTrail({{10, 10}}, 100, 100);
    TrailContainer title = makeTrail({{10, 10}}, 100, 100);
    TrailContainer link = makeTrail({{10, 10}}, 100, 100);
    TrailContainer none = makeTrail({}, 100, 100);
    title.m_trailType = 1000000;
    link.m_trailType = 20000000;
    for (TrailContainer* t : {&plain, &title, &link, &none}) t->m_thickness = 100;
    std::vector<TrailContainer> list = {plain, title, link, none};
    resizeTrailsSamplePoints(list, cv::Rect(0, 0, 100, 100), c.dst);
    EXPECT_EQ(list[0].m_points[0], c.point);
    EXPECT_EQ(list[0].m_thickness, c.thickness);
    EXPECT_EQ(list[0].m_renderFlag, c.flag);
    EXPECT_EQ(list[1].m_points[0], c.point);
    EXPECT_EQ(list[1].m_thickness, 100);
    EXPECT_EQ(list[2].m_thickness, 100);
    // A stroke without points still has its thickness scaled, yet its render flag stays 0.
    EXPECT_EQ(list[3].m_thickness, c.thickness);
    EXPECT_EQ(list[3].m_renderFlag, 0);
    EXPECT_EQ(list[0].maxX, 100);
  }
}

// Stored points at the ends of int are held to the int range, never wrapped,
// when a list is scaled or shifted to another rectangle.
TEST_F(AdjustTrailTest, ListResizeHoldsPointsAtTheIntLimits) {
  // Scaling sends 30 to (30 - 20) * 2 + 20 = 40. The shift is (-70, 130), so INT_MIN - 70 and
  // INT_MAX + 130 stop at the limits, while INT_MIN + 130 and INT_MAX - 70 fit and must be exact.
  const struct {
    cv::Rect dst;
    Points expected;
  } cases[] = {
      {{20, 20, 200, 200}, {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {40, 40}}},  // scaled
      {{-50, 150, 100, 100}, {{INT_MIN, INT_MIN + 130}, {INT_MAX - 70, INT_MAX}, {-40, 160}}},  // shifted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dst);
    std::vector<TrailContainer> list = {makeTrail({{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {30, 30}}, 100, 100)};
    resizeTrailsSamplePoints(list, cv::Rect(20, 20, 100, 100), c.dst);
    EXPECT_EQ(list[0].m_points, c.expected);
  }
}

// The second call is refused like the first but logs nothing more. The text depends on how OpenCV
// prints a rectangle.
TEST_F(AdjustTrailTest, ListResizeRefusesEmptySourceAndLogsOnce) {
  FileLogCapture log;
  std::vector<TrailContainer> list = {makeTrail({{10, 10}}, 100, 100)};
  resizeTrailsSamplePoints(list, cv::Rect(1, 2, 0, 10), cv::Rect(3, 4, 5, 6));
  resizeTrailsSamplePoints(list, cv::Rect(1, 2, 0, 10), cv::Rect(3, 4, 5, 6));
  EXPECT_EQ(list[0].m_points[0], cv::Point(10, 10));
  EXPECT_EQ(log.count("rectSrc [0 x 10 from (1, 2)]---rectDst [5 x 6 from (3, 4)]"), 1);
}

// The factor applies to the range as well as to the points, so the frame grows with its contents.
// Points and range round away from zero, 1.5 to 2 and 2.5 to 3, but the thickness is truncated
// from 3.5 to 3. The stroke with the special type keeps its 7.
TEST_F(AdjustTrailTest, ListResizeByFactor) {
  TrailContainer a = makeTrail({{3, 5}, {-3, -5}}, 16224, 21632);
  a.m_thickness = 7;
  TrailContainer title = makeTrail({{3, 5}}, 16224, 21632);
  title.m_trailType = 1255255;
  title.m_thickness = 7;
  TrailContainer none = makeTrail({}, 101, 3);
  none.m_thickness = 7;
  std::vector<TrailContainer> list = {a, title, none};
  resizeTrailsSamplePoints(list, 0.5);
  EXPECT_EQ(list[0].m_points, (Points{{2, 3}, {-2, -3}}));
  EXPECT_EQ(list[0].maxX, 8112);
  EXPECT_EQ(list[0].maxY, 10816);
  EXPECT_EQ(list[0].m_thickness, 3);
  EXPECT_EQ(list[0].m_renderFlag, 0);
  EXPECT_EQ(list[1].m_thickness, 7);
  EXPECT_EQ(list[2].maxX, 51);  // 50.5 rounds away from zero
  EXPECT_EQ(list[2].maxY, 2);
  EXPECT_EQ(list[2].m_thickness, 3);

  // Doubling the rounded points gives 4 and 6 rather than the original 3 and 5. The flag goes up
  // only now, because the factor is above 1, and not for the stroke without points.
  resizeTrailsSamplePoints(list, 2.0);
  EXPECT_EQ(list[0].m_points, (Points{{4, 6}, {-4, -6}}));
  EXPECT_EQ(list[0].m_renderFlag, 1);
  EXPECT_EQ(list[2].m_renderFlag, 0);
}

// Values that halve unevenly, such as 3, 5 and 7, must come back exactly, and the render flag
// stays clear.
TEST_F(AdjustTrailTest, ListResizeByFactorOneChangesNothing) {
  std::vector<TrailContainer> list = {makeTrail({{3, 5}}, 16224, 21632)};
  list[0].m_thickness = 7;
  resizeTrailsSamplePoints(list, 1.0);
  EXPECT_EQ(list[0].m_points[0], cv::Point(3, 5));
  EXPECT_EQ(list[0].maxX, 16224);
  EXPECT_EQ(list[0].m_thickness, 7);
  EXPECT_EQ(list[0].m_renderFlag, 0);
}

// The rectangles pass through two steps before the resize, first to the stroke's origin and then
// to its range. The source goes from (10, 20, 30, 40) to (20, 60, 40, 30) and then, doubled, to
// (40, 120, 80, 60); the destination ends as (40, 60, 160, 120). The point follows as (50 - 40) *
// 2 + 40 = 60 and (130 - 120) * 2 + 60 = 80.
TEST_F(AdjustTrailTest, AxisRectResizeBringsRectsIntoFirstStrokesFrame) {
  TrailContainer t = makeTrail({{50, 130}}, 400, 200, 1);
  t.m_thickness = 100;
  std::vector<TrailContainer> out = resizeTrailsSamplePoints({t}, axisRect(10, 20, 30, 40, 100, 200, 0),
                                                             axisRect(10, 20, 60, 80, 100, 200, 0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].m_points[0], cv::Point(60, 80));
  EXPECT_EQ(out[0].m_thickness, 200);
  EXPECT_EQ(out[0].m_renderFlag, 1);
  EXPECT_EQ(androidLogCount("rectSrcTrailAxes  is x y widht height 20, 60, 40,30 "), 1);
  EXPECT_EQ(androidLogCount("rectSrcTrailAxesAndSize  is x y widht height 40, 120, 80,60 "), 1);
  EXPECT_EQ(androidLogCount("rectDstTrailAxes  is x y widht height 20, 30, 80,60 "), 1);
  EXPECT_EQ(androidLogCount("rectDstTrailAxesAndSize  is x y widht height 40, 60, 160,120 "), 1);
}

// The first stroke supplies the frame for the rectangles, so an empty list has none and returns at
// once.
TEST_F(AdjustTrailTest, AxisRectResizeOfEmptyListOrZeroRange) {
  EXPECT_TRUE(resizeTrailsSamplePoints(std::vector<TrailContainer>{}, axisRect(0, 0, 1, 1, 1, 1, 0),
                                       axisRect(0, 0, 1, 1, 1, 1, 0))
                  .empty());
  EXPECT_EQ(androidLogCount("resizeTrails  trails.size()<1. return trails;"), 1);

  // A source rectangle without a stored range is used as given.
  TrailContainer t = makeTrail({{5, 5}}, 400, 200, 1);
  std::vector<TrailContainer> out = resizeTrailsSamplePoints({t}, axisRect(0, 0, 10, 10, 0, 0, 1),
                                                             axisRect(0, 0, 20, 20, 400, 200, 1));
  // The rectangle is used unscaled: 10 to 20 is a factor of 2, which takes 5 to 10. One message
  // only, as the destination does have a range.
  EXPECT_EQ(out[0].m_points[0], cv::Point(10, 10));
  EXPECT_EQ(androidLogCount("cvtRect2NewSize rect.maxX==0 || rect.maxY==0. no cvt return"), 1);

  // A stroke frame other than 0 or 1 leaves the rectangles' frame alone.
  TrailContainer lowerRight = makeTrail({{5, 5}}, 100, 100, 2);
  out = resizeTrailsSamplePoints({lowerRight}, axisRect(0, 0, 10, 10, 100, 100, 0),
                                 axisRect(0, 0, 30, 30, 100, 100, 0));
  EXPECT_EQ(out[0].m_points[0], cv::Point(15, 15));
  // Once for each of the two rectangles.
  EXPECT_EQ(androidLogCount("cvtRectAxis  the fuction is not complete, error"), 2);
}

// ---- Rotate and flip ------------------------------------------------------------------

TEST_F(AdjustTrailTest, RotatePointAboutCentre) {
  // A positive angle carries the x axis to the y axis, which looks clockwise where y points down.
  // The third argument is in radians, unlike the degrees the stroke functions take.
  const double pi = 3.141592653589793;
  const struct {
    cv::Point2d p, c;
    double a;
    cv::Point2d expected;
  } cases[] = {
      {{1, 0}, {0, 0}, pi / 2, {0, 1}},
      {{2, 1}, {1, 1}, pi, {0, 1}},
      {{2, 1}, {1, 1}, -pi / 2, {1, 0}},
      {{5, 7}, {5, 7}, 1.0, {5, 7}},
  };
  for (const auto& c : cases) {
    const cv::Point2d r = rotatePoint(c.p, c.c, c.a);
    // Compared with a tolerance because the cosine of pi / 2 is not exactly 0 in double.
    EXPECT_NEAR(r.x, c.expected.x, 1e-12);
    EXPECT_NEAR(r.y, c.expected.y, 1e-12);
  }
}

TEST_F(AdjustTrailTest, RotateOneStrokeAboutItsCentre) {
  // Bounding box (0, 0, 11, 6): centre (5.5, 3).
  const struct {
    // A quarter turn sends (x, y) to (5.5 - (y - 3), 3 + (x - 5.5)). The corner (0, 0) gives (8.5,
    // -2.5), cut toward zero to (8, -2). The pen angles turn as vectors, without the centre: (10,
    // -20) becomes (20, 10).
    int degrees;
    Points expected;
    kelvoPoint angle;
  } cases[] = {
      {90, {{8, -2}, {8, 7}, {3, 7}}, {20, 10}},
      {-90, {{2, 8}, {2, -1}, {7, -1}}, {-20, -10}},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail({{0, 0}, {10, 0}, {10, 5}}, 100, 200);
    t.angles = {kelvoPoint{10, -20}, kelvoPoint{0, 0}, kelvoPoint{1, 1}};
    t.m_MarkPenDFillDir = {{1.0f, 0.0f}};
    t.m_contoursSrc = {{{1.0f, 2.0f}}};
    t.m_rotateAngle = 30;
    rotateTrailSamplePoints(t, c.degrees);
    EXPECT_EQ(t.m_points, c.expected) << c.degrees;
    EXPECT_EQ(t.angles[0].x, c.angle.x);
    EXPECT_EQ(t.angles[0].y, c.angle.y);
    EXPECT_EQ(t.m_rotateAngle, 30 + c.degrees);
    EXPECT_NEAR(t.m_MarkPenDFillDir[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(t.m_MarkPenDFillDir[0].y, c.degrees > 0 ? 1.0f : -1.0f, 1e-6);
    // Contours are not turned here; rotateTrailsContours does that. The stored angle adds up, and
    // the render flag is not raised.
    EXPECT_EQ(t.m_contoursSrc[0][0], cv::Point2f(1.0f, 2.0f));
    EXPECT_EQ(t.maxX, 100);
    EXPECT_EQ(t.m_renderFlag, 0);
  }
}

TEST_F(AdjustTrailTest, RotateOneStrokeFormsCentreInSinglePrecision) {
  // 2 * 10000001 + 1 is not a float: the centre x becomes 10000002, not
  // 10000001.5, and a half turn sends x to 2 * 10000002 - x.
  TrailContainer t = makeTrail({{10000001, 0}}, 1 << 30, 1 << 30);
  // With a centre in double the result would be 2 * 10000001.5 - 10000001 = 10000002, so the check
  // below tells the two apart.
  rotateTrailSamplePoints(t, 180);
  EXPECT_EQ(t.m_points[0].x, 10000003);
}

// The sine of a full turn is not exactly 0 in double, and the result is truncated, so a value just
// below a whole number loses one unit. The angle is kept as 360 and not brought back to 0.
TEST_F(AdjustTrailTest, RotateOneStrokeFullTurnStaysWithinOneUnit) {
  const Points points = {{0, 0}, {10, 0}, {10, 5}, {123, 456}, {7, 99}};
  TrailContainer t = makeTrail(points, 1000, 1000);
  rotateTrailSamplePoints(t, 360);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_LE(std::abs(t.m_points[i].x - points[i].x), 1);
    EXPECT_LE(std::abs(t.m_points[i].y - points[i].y), 1);
  }
  EXPECT_EQ(t.m_rotateAngle, 360);
}

TEST_F(AdjustTrailTest, RotateListBringsStrokesIntoFirstRangeAndSetsFlags) {
  FileLogCapture log;
  // The first stroke sets the range for the list. The second has half of it and is doubled before
  // the turn, so (1, 1) is rotated as (2, 2) to (6.5, -0.5). The last has no range, is turned
  // without scaling and keeps its 0.
  TrailContainer first = makeTrail({{0, 0}}, 16224, 21632);
  TrailContainer half = makeTrail({{1, 1}}, 8112, 10816);
  TrailContainer v3 = makeTrail({{10, 5}}, 16224, 21632);
  v3.m_drawVersion = 3;
  TrailContainer none = makeTrail({}, 16224, 21632);
  TrailContainer noRange = makeTrail({{10, 0}}, 0, 0);
  first.m_MarkPenDFillDir = {{1.0f, 0.0f}};
  std::vector<TrailContainer> list = {first, half, v3, none, noRange};
  rotateTrailsSamplePoints(list, cv::Point2d(5.5, 3), 90);
  EXPECT_EQ(list[0].m_points[0], cv::Point(8, -2));
  EXPECT_EQ(list[1].m_points[0], cv::Point(6, 0));  // (2, 2) after doubling; -0.5 truncates to 0
  EXPECT_EQ(list[1].maxX, 16224);
  EXPECT_EQ(list[1].maxY, 21632);
  EXPECT_EQ(list[2].m_points[0], cv::Point(3, 7));
  EXPECT_EQ(list[4].m_points[0], cv::Point(8, 7));
  EXPECT_EQ(list[4].maxX, 0);
  // Strokes with points get the render flag, except the one with draw version 3. The stroke
  // without points gets the filter flag instead.
  EXPECT_EQ(list[0].m_renderFlag, 1);
  EXPECT_EQ(list[1].m_renderFlag, 1);
  EXPECT_EQ(list[2].m_renderFlag, 0);
  EXPECT_EQ(list[3].m_renderFlag, 0);
  EXPECT_EQ(list[3].m_filterFlag, 1);
  EXPECT_EQ(list[0].m_filterFlag, 0);
  for (const auto& t : list) EXPECT_EQ(t.m_rotateAngle, 90);
  EXPECT_EQ(log.count("max x y16224  21632rotate center point [5.5, 3]"), 1);
  EXPECT_EQ(log.count("trail.m_MarkPenDFillDir.at(numPoints) before rotate [1, 0]"), 1);
  EXPECT_EQ(log.count("trail.m_MarkPenDFillDir.at(numPoints) after  rotate ["), 1);
}

// Only the first stroke's range is looked at: one 0 in it stops the whole list, even though the
// second stroke has a good range. The repeated call adds no second message, and an empty list
// passes through.
TEST_F(AdjustTrailTest, RotateListRefusesBadFirstRangeOncePerProcess) {
  FileLogCapture log;
  std::vector<TrailContainer> list = {makeTrail({{1, 1}}, 0, 21632), makeTrail({{2, 2}}, 100, 100)};
  rotateTrailsSamplePoints(list, cv::Point2d(5.5, 3), 90);
  rotateTrailsSamplePoints(list, cv::Point2d(5.5, 3), 90);
  EXPECT_EQ(list[0].m_points[0], cv::Point(1, 1));
  EXPECT_EQ(list[1].m_points[0], cv::Point(2, 2));
  EXPECT_EQ(list[0].m_rotateAngle, 0);
  EXPECT_EQ(log.count("bad maxX 0 maxY 21632rotate center point [5.5, 3]"), 1);
  std::vector<TrailContainer> empty;
  rotateTrailsSamplePoints(empty, cv::Point2d(0, 0), 90);
  EXPECT_TRUE(empty.empty());
}

// Only points whose draw flag is set shape the centre, so the box is (0, 0) to (10, 5), 11 x 6
// units, with its centre at (5.5, 3). All points are turned about it, including the undrawn one:
// (100, 100) gives 5.5 - 97 = -91.5, cut to -91.
TEST_F(AdjustTrailTest, RotateListAboutCentreOfDrawnPoints) {
  TrailContainer a = makeTrail({{0, 0}, {10, 0}}, 1000, 1000);
  a.flagDraw = {true, true};
  TrailContainer b = makeTrail({{10, 5}, {100, 100}}, 1000, 1000);
  b.flagDraw = {true, false};
  TrailContainer c = makeTrail({{200, 200}}, 1000, 1000);  // no flags: not counted
  std::vector<TrailContainer> list = {a, b, c};
  rotateTrailsSamplePoints(list, 90);  // centre (5.5, 3)
  EXPECT_EQ(list[0].m_points, (Points{{8, -2}, {8, 7}}));
  EXPECT_EQ(list[1].m_points, (Points{{3, 7}, {-91, 97}}));
  EXPECT_EQ(list[2].m_points, (Points{{-191, 197}}));
}

// A stored turn near the end of int plus a requested one: the sum is kept
// as the same angle within one turn instead of wrapping.
TEST_F(AdjustTrailTest, RotateSumPastIntKeepsTheAngle) {
  // The first sum is 3254779738, above the int limit of 2147483647, and is stored as its remainder
  // of 298 degrees. The second fits and must be kept in full, so the reduction happens only when
  // it is needed.
  std::vector<TrailContainer> list = {makeTrail({{0, 0}}, 1000, 1000), makeTrail({{0, 0}}, 1000, 1000)};
  list[0].m_rotateAngle = 2130706266;
  list[1].m_rotateAngle = 30;
  rotateTrailsSamplePoints(list, cv::Point2d(0, 0), 1124073472);
  EXPECT_EQ(list[0].m_rotateAngle, 3254779738LL % 360);
  EXPECT_EQ(list[1].m_rotateAngle, 1124073502);
}

// The contours turn to (8.5, -2.5) and (3.5, 7.5). The recognition rectangle takes the truncated
// corner (3, -2) and the spans of 5 and 10 to its inclusive far corner (8, 8).
TEST_F(AdjustTrailTest, RotateContoursAndRebuildRecognitionRect) {
  TrailContainer withPoints = makeTrail({{1, 1}}, 100, 100);
  withPoints.m_contoursSrc = {{{0.0f, 0.0f}, {10.0f, 5.0f}}};
  TrailContainer onlyContours = withPoints;
  onlyContours.m_points.clear();
  TrailContainer nothing = makeTrail({}, 100, 100);
  nothing.rrd.upLeftPointX = 50;
  std::vector<TrailContainer> list = {withPoints, onlyContours, nothing};
  rotateTrailsContours(list, cv::Point2d(5.5, 3), 90);
  for (int i = 0; i < 2; ++i) {
    const auto& c = list[i].m_contoursSrc[0];
    EXPECT_NEAR(c[0].x, 8.5f, 1e-5);
    EXPECT_NEAR(c[0].y, -2.5f, 1e-5);
    EXPECT_NEAR(c[1].x, 3.5f, 1e-5);
    EXPECT_NEAR(c[1].y, 7.5f, 1e-5);
    EXPECT_EQ(list[i].rrd.upLeftPointX, 3);
    EXPECT_EQ(list[i].rrd.upLeftPointY, -2);
    EXPECT_EQ(list[i].rrd.downRightPointX, 8);
    EXPECT_EQ(list[i].rrd.downRightPointY, 8);
  }
  // Sample points are left alone, the reverse of rotateTrailsSamplePoints, so a caller who wants
  // both turned needs both calls. The filter flag goes to the stroke that has contours but no
  // points, not to the one with neither.
  EXPECT_EQ(list[0].m_points[0], cv::Point(1, 1));
  EXPECT_EQ(list[0].m_filterFlag, 0);
  EXPECT_EQ(list[1].m_filterFlag, 1);
  EXPECT_EQ(list[2].m_filterFlag, 0);
  // Without contours the rectangle is the empty one.
  EXPECT_EQ(list[2].rrd.upLeftPointX, 0);
  EXPECT_EQ(list[2].rrd.downRightPointX, -1);
}

// Direction 0 mirrors x, 1 and -1 mirror y. Points are taken from the range, 100 - 10 = 90, and
// contours from the last redraw pixel, 50 - 1 - 5.5 = 43.5. Unlike the change of origin, the range
// is not swapped, and the pen angles stay as they are.
TEST_F(AdjustTrailTest, FlipMirrorsPointsAndContoursForEachDirection) {
  const struct {
    int direction;
    cv::Point point;
    cv::Point2f contour;
  } cases[] = {
      {0, {90, 20}, {43.5f, 7.0f}},
      {1, {10, 180}, {5.5f, 72.0f}},
      {-1, {10, 180}, {5.5f, 72.0f}},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeTrail({{10, 20}}, 100, 200);
    t.m_redrawWidth = 50;
    t.m_redrawHeight = 80;
    t.m_contoursSrc = {{{5.5f, 7.0f}}};
    t.angles = {kelvoPoint{3, 4}};
    flipTrail(t, c.direction);
    EXPECT_EQ(t.m_points[0], c.point) << c.direction;
    EXPECT_EQ(t.m_contoursSrc[0][0], c.contour) << c.direction;
    EXPECT_EQ(t.rrd.upLeftPointX, static_cast<int>(c.contour.x));
    EXPECT_EQ(t.rrd.upLeftPointY, static_cast<int>(c.contour.y));
    EXPECT_EQ(t.rrd.downRightPointX, static_cast<int>(c.contour.x));
    EXPECT_EQ(t.m_renderFlag, 1);
    EXPECT_EQ(t.angles[0].x, 3);
    EXPECT_EQ(t.maxX, 100);
  }
}

// The contour values are exact in binary, so mirroring twice can be compared for equality without
// a tolerance.
TEST_F(AdjustTrailTest, FlipTwiceRestoresAndListFormFlipsAll) {
  for (int direction : {0, 1}) {
    TrailContainer t = makeTrail({{10, 20}, {0, 200}}, 100, 200);
    t.m_contoursSrc = {{{5.5f, 7.0f}, {0.25f, 1871.0f}}};
    const TrailContainer before = t;
    flipTrail(t, direction);
    ASSERT_NE(t.m_points, before.m_points);
    flipTrail(t, direction);
    EXPECT_EQ(t.m_points, before.m_points);
    EXPECT_EQ(t.m_contoursSrc[0], before.m_contoursSrc[0]);
  }
  std::vector<TrailContainer> list = {makeTrail({{10, 20}}, 100, 200), makeTrail({}, 100, 200)};
  flipTrails(list, 0);
  EXPECT_EQ(list[0].m_points[0], cv::Point(90, 20));
  // A stroke without points is passed over without raising its flag.
  EXPECT_EQ(list[1].m_renderFlag, 0);
}

// ---- Stroke builders --------------------------------------------------------------------

TrailContainer fiveStar(const Points& points) {
  // Pen type, thickness and resize factor are set to values the conversion must replace, so a call
  // that does nothing is noticed.
  TrailContainer t = makeFullTrail(points, 16224, 21632);
  t.rrd.predictName = "fiveStarsSignal";
  t.penType = 1;
  t.m_thickness = 33;
  t.m_factorResize = 4.5;
  return t;
}

TEST_F(AdjustTrailTest, FiveStarBecomesStandardStarTurnedBackQuarter) {
  // Bounding box (100, 200, 101, 81): s = 81. Before the turn the path is
  // (140,204) (164,281) (100,232) (181,232) (116,281) (140,204); turning by
  // -90 about (141, 243) maps (x, y) to (y - 102, 384 - x).
  TrailContainer t = fiveStar({{100, 200}, {150, 240}, {200, 280}});
  t.m_contoursSrc = {{{1.0f, 1.0f}}};
  t.rrd.upLeftPointX = 77;
  fiveStarTrail2StandTrail(t);
  // The first path point shows the mapping: (140, 204) becomes (204 - 102, 384 - 140) = (102,
  // 244). The sixth point repeats the first and closes the star.
  EXPECT_EQ(t.m_points, (Points{{102, 244}, {179, 220}, {130, 284}, {130, 203}, {179, 268}, {102, 244}}));
  // Pressures, draw flags and angles are rebuilt with six entries to match the new points, not
  // carried over from the three old samples.
  EXPECT_EQ(t.pressures, (std::vector<uint16_t>(6, 1000)));
  EXPECT_EQ(t.flagDraw, (std::vector<bool>(6, true)));
  ASSERT_EQ(t.angles.size(), 6u);
  for (const auto& a : t.angles) {
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
  }
  EXPECT_EQ(t.timestamp.size(), 3u);
  EXPECT_EQ(t.m_rotateAngle, -90);
  EXPECT_EQ(t.penType, 5);
  EXPECT_EQ(t.m_thickness, 100);
  EXPECT_DOUBLE_EQ(t.m_factorResize, 1.0);
  // The contours, the recognition corner and the range are not touched by the rebuild.
  EXPECT_EQ(t.m_contoursSrc[0][0], cv::Point2f(1.0f, 1.0f));
  EXPECT_EQ(t.rrd.upLeftPointX, 77);
  EXPECT_EQ(t.maxX, 16224);
}

// Six points mark a stroke as already converted. Without that rule a second call would build a
// star from the star's own box and turn it back by another quarter.
TEST_F(AdjustTrailTest, FiveStarSecondCallLeavesStarAlone) {
  TrailContainer t = fiveStar({{100, 200}, {150, 240}, {200, 280}});
  fiveStarTrail2StandTrail(t);
  const TrailContainer once = t;
  fiveStarTrail2StandTrail(t);
  EXPECT_EQ(t.m_points, once.m_points);
  EXPECT_EQ(t.m_rotateAngle, -90);
  EXPECT_EQ(t.penType, 5);
}

// The points need not look like a star, as the count alone decides. The pen values are set even
// so, and the thickness depends on the draw version: 200 for version 3 and 100 for version 1.
TEST_F(AdjustTrailTest, FiveStarWithSixPointsKeepsPointsAndGetsPen) {
  for (int version : {1, 3}) {
    const Points six = {{0, 0}, {1, 5}, {9, 9}, {3, 3}, {4, 40}, {0, 0}};
    TrailContainer t = fiveStar(six);
    t.m_drawVersion = version;
    fiveStarTrail2StandTrail(t);
    EXPECT_EQ(t.m_points, six);
    EXPECT_EQ(t.pressures.size(), 6u);
    EXPECT_EQ(t.pressures[0], 100);
    EXPECT_EQ(t.m_rotateAngle, 0);
    EXPECT_EQ(t.penType, 5);
    EXPECT_EQ(t.m_thickness, version == 3 ? 200 : 100);
    EXPECT_DOUBLE_EQ(t.m_factorResize, 1.0);
  }
}

// The same thickness rule when the star itself is built.
TEST_F(AdjustTrailTest, FiveStarDrawVersionThreeGetsThickerPen) {
  TrailContainer t = fiveStar({{100, 200}, {200, 280}});
  t.m_drawVersion = 3;
  fiveStarTrail2StandTrail(t);
  EXPECT_EQ(t.m_thickness, 200);
  EXPECT_EQ(t.m_points.size(), 6u);
}

// Covers a longer name, a shorter one, a bare prefix and no name at all, so neither a prefix
// comparison nor a substring search would pass.
TEST_F(AdjustTrailTest, FiveStarNeedsTheExactName) {
  for (const char* name : {"fiveStarsSignalX", "fiveStarsSigna", "fiveStars", "others", ""}) {
    TrailContainer t = fiveStar({{100, 200}, {200, 280}});
    t.rrd.predictName = name;
    fiveStarTrail2StandTrail(t);
    EXPECT_EQ(t.m_points, (Points{{100, 200}, {200, 280}})) << name;
    EXPECT_EQ(t.penType, 1) << name;
    EXPECT_EQ(t.m_thickness, 33) << name;
    EXPECT_DOUBLE_EQ(t.m_factorResize, 4.5) << name;
  }
}

// A point is kept when x or y differs by at least 8 from the last kept point, not from its
// neighbour. The second case shows that the axes are judged apart: (7, -7) is almost 10 away in a
// straight line and is still dropped.
TEST_F(AdjustTrailTest, ReduceSamplePointsKeepsPointsEightAwayFromLastKept) {
  const struct {
    Points in;
    std::vector<size_t> kept;
  } cases[] = {
      {{{0, 0}, {3, 4}, {8, 0}, {10, 5}, {17, 9}}, {0, 2, 4}},
      {{{0, 0}, {7, -7}, {-8, 0}, {-8, 7}}, {0, 2}},
      {{{5, 5}}, {0}},
      {{{0, 0}, {0, 8}, {0, 16}}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    TrailContainer t = makeFullTrail(c.in, 100, 100);
    t.penType = 6;
    const TrailContainer out = reduceSamplePoints(t);
    ASSERT_EQ(out.m_points.size(), c.kept.size());
    for (size_t k = 0; k < c.kept.size(); ++k) {
      const size_t i = c.kept[k];
      EXPECT_EQ(out.m_points[k], c.in[i]);
      EXPECT_EQ(out.pressures[k], t.pressures[i]);
      EXPECT_EQ(out.angles[k].x, t.angles[i].x);
      EXPECT_EQ(out.angles[k].y, t.angles[i].y);
      EXPECT_EQ(out.flagDraw[k], t.flagDraw[i]);
    }
    // Timestamps are not thinned: the list comes back in full and can be longer than the points.
    EXPECT_EQ(out.timestamp, t.timestamp);
    EXPECT_EQ(out.penType, 6);
  }
}

// The points lie one unit apart, so a reduction would leave only 0 and 8. Getting all ten back
// proves that one missing pressure, angle or flag stops the thinning.
TEST_F(AdjustTrailTest, ReduceSamplePointsReturnsUnchangedCopyForMismatchedLists) {
  Points ten;
  for (int i = 0; i < 10; ++i) ten.emplace_back(i, 0);
  const struct {
    int dropPressures, dropAngles, dropFlags;
  } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& c : cases) {
    TrailContainer t = makeFullTrail(ten, 100, 100);
    t.pressures.resize(t.pressures.size() - c.dropPressures);
    t.angles.resize(t.angles.size() - c.dropAngles);
    t.flagDraw.resize(t.flagDraw.size() - c.dropFlags);
    const TrailContainer out = reduceSamplePoints(t);
    EXPECT_EQ(out.m_points, ten);
    EXPECT_EQ(out.pressures.size(), t.pressures.size());
  }
  const TrailContainer empty = reduceSamplePoints(makeTrail({}, 100, 100));
  EXPECT_TRUE(empty.m_points.empty());
  EXPECT_EQ(empty.maxX, 100);
}

// The angles take the first point's coordinates cut to 16 bits, for every sample: 70000 - 65536 =
// 4464. The points themselves keep the full value.
TEST_F(AdjustTrailTest, PointsToTrailContainerBuildsLassoPenStroke) {
  const TrailContainer t = points2TrailContainer({{5, 70000}, {6, 7}}, 16224, 21632);
  EXPECT_EQ(t.m_points, (Points{{5, 70000}, {6, 7}}));
  ASSERT_EQ(t.angles.size(), 2u);
  for (const auto& a : t.angles) {
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.y, 4464);
  }
  EXPECT_EQ(t.pressures, (std::vector<uint16_t>{1000, 1000}));
  EXPECT_EQ(t.flagDraw, (std::vector<bool>{true, true}));
  EXPECT_EQ(t.trailNum, -10);
  EXPECT_EQ(t.m_thickness, 100);
  EXPECT_EQ(t.penType, 4);
  EXPECT_EQ(t.penColor, 0);
  EXPECT_EQ(t.maxX, 16224);
  EXPECT_EQ(t.maxY, 21632);

  // Without points there is no first point to take angles from, yet pen, trail number and range
  // are set as usual.
  const TrailContainer e = points2TrailContainer({}, 3, 4);
  EXPECT_TRUE(e.m_points.empty());
  EXPECT_TRUE(e.angles.empty());
  EXPECT_EQ(e.penType, 4);
  EXPECT_EQ(e.trailNum, -10);
  EXPECT_EQ(e.maxX, 3);
  EXPECT_EQ(e.maxY, 4);
}

}  // namespace
