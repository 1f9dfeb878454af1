/*
 * Checks the ways a stroke is thinned: by step, by Douglas-Peucker and by distance, and the same
 * idea on contours. A stroke keeps points, pressures, angles, draw flags and timestamps in
 * parallel lists, so a dropped sample has to leave all of them together; several tests pass uneven
 * lists and expect the stroke untouched. The remaining tests cover line rasterising, the end
 * reference point and the global mark pen settings, which outlive a call.
 */
#include "draw_line/sparsetrail.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include "draw_line/drawline.h"
#include "support/test_support.h"

namespace {

// Each value encodes its sample's index, so a survivor can be identified after thinning: pressure
// 103, timestamp 1003 and angle x 3 all belong to sample 3.
TrailContainer strokeOf(const std::vector<cv::Point>& points, bool withAngles = true) {
  TrailContainer t;
  for (size_t i = 0; i < points.size(); ++i) {
    t.m_points.push_back(points[i]);
    t.pressures.push_back(static_cast<uint16_t>(100 + i));
    if (withAngles) t.angles.push_back(kelvoPoint{static_cast<int16_t>(i), static_cast<int16_t>(-1)});
    t.flagDraw.push_back(i % 2 == 0);
    t.timestamp.push_back(1000 + static_cast<int64_t>(i));
  }
  return t;
}

std::vector<cv::Point> row(int n, int spacing) {
  std::vector<cv::Point> p;
  for (int i = 0; i < n; ++i) p.emplace_back(i * spacing, 0);
  return p;
}

TEST(SparseTrail, StepRuleAndTheLastFive) {
  TrailContainer t = strokeOf(row(20, 12));
  // Step 3 keeps samples 0, 3, 6, 9 and 12, and the last five, 15 to 19, stay whatever the step.
  sparse_trailcontainer_points(t, 3, 10, 60, false);
  std::vector<cv::Point> expected;
  for (int i : {0, 3, 6, 9, 12, 15, 16, 17, 18, 19}) expected.emplace_back(i * 12, 0);
  EXPECT_EQ(t.m_points, expected);
  EXPECT_EQ(t.pressures[1], 103);
  EXPECT_EQ(t.timestamp[2], 1006);
  EXPECT_EQ(t.angles[3].x, 9);
  EXPECT_EQ(t.flagDraw.size(), 10u);
  // Without angles the list stays empty.
  TrailContainer bare = strokeOf(row(20, 12), false);
  sparse_trailcontainer_points(bare, 3, 10, 60, false);
  EXPECT_EQ(bare.m_points.size(), 10u);
  EXPECT_TRUE(bare.angles.empty());
}

TEST(SparseTrail, LeftAlone) {
  // Each row gives one reason to leave the stroke as it is: too few samples, an empty or
  // differently capitalised name, a step of 1, the skip argument, or a timestamp list one entry
  // short.
  struct Case {
    int count, k;
    std::string name;
    bool skip;
    bool shortStamps;
  } cases[] = {{10, 3, "others", false, false}, {20, 3, "", false, false},   {20, 3, "Others", false, false},
               {20, 1, "others", false, false}, {20, 3, "others", true, false}, {20, 3, "others", false, true}};
  for (const Case& c : cases) {
    TrailContainer t = strokeOf(row(c.count, 12));
    t.rrd.predictName = c.name;
    if (c.shortStamps) t.timestamp.pop_back();
    const auto before = t.m_points;
    sparse_trailcontainer_points(t, c.k, 10, 60, c.skip);
    EXPECT_EQ(t.m_points, before) << c.count << " " << c.name;
  }
}

TEST(SparseTrail, DroppedNearSamplesRaiseTheKeptPressure) {
  // Samples 1 and 2 lie within 2 pixels of the first and are dropped, so sample 3 at x 300 comes
  // next although the step is 2. The pressure 900 of sample 1 moves to sample 0, which would
  // otherwise keep 100.
  std::vector<cv::Point> p{{0, 0}, {1, 1}, {2, 0}};
  for (int i = 3; i < 15; ++i) p.emplace_back(i * 100, 0);
  TrailContainer t = strokeOf(p);
  t.pressures[1] = 900;
  sparse_trailcontainer_points(t, 2, 10, 60, false);
  EXPECT_EQ(t.m_points[0], cv::Point(0, 0));
  EXPECT_EQ(t.m_points[1], cv::Point(300, 0));
  EXPECT_EQ(t.pressures[0], 900);
}

TEST(SparseTrail, DouglasPeucker) {
  // Only the ends and the corner matter to the shape, so samples 0, 2 and 4 remain with their own
  // pressures.
  TrailContainer t = strokeOf({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}});
  sparseTrail(t, 1);
  EXPECT_EQ(t.m_points, (std::vector<cv::Point>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(t.pressures, (std::vector<uint16_t>{100, 102, 104}));
  TrailContainer marker = strokeOf({{0, 0}, {5, 0}, {10, 0}});
  // The same kind of straight run would lose its middle point, but pen type 11 is exempt.
  marker.penType = 11;
  sparseTrail(marker, 1);
  EXPECT_EQ(marker.m_points.size(), 3u);
  testsupport::FileLogCapture logs;
  TrailContainer uneven = strokeOf({{0, 0}, {5, 0}, {10, 0}});
  uneven.timestamp.pop_back();
  sparseTrail(uneven, 1);
  EXPECT_EQ(uneven.m_points.size(), 3u);
  EXPECT_TRUE(logs.contains("3flagDraw3timestamp2angles3"));
}

TEST(SparseTrail, ByDistance) {
  // A point must be more than 5 away from the last kept one: (3, 4) is exactly 5 away and goes,
  // (6, 8) is 10 away and stays. The final point gets no exception, so (7, 8) goes too.
  TrailContainer t = strokeOf({{0, 0}, {3, 4}, {6, 8}, {7, 8}});
  sparseTrailByDis(t, 5);
  EXPECT_EQ(t.m_points, (std::vector<cv::Point>{{0, 0}, {6, 8}}));
  testsupport::FileLogCapture logs;
  TrailContainer small = strokeOf({{0, 0}, {30, 0}, {60, 0}});
  // Nothing can be dropped at a spacing of 30, and two such calls leave a single message in the
  // log.
  sparseTrailByDis(small, 5);
  sparseTrailByDis(small, 5);
  EXPECT_EQ(small.m_points.size(), 3u);
  EXPECT_EQ(logs.count("bad, not sparse"), 1);
}

TEST(SparseTrail, Contours) {
  TrailContainer t;
  t.penType = 1;
  // The point 0.2 off the top edge is within the tolerance of 0.5 and goes, leaving the four
  // corners. The small triangle must remain in the list as a contour.
  t.m_contoursSrc = {{{0, 0}, {5, 0.2f}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {1, 0}, {1, 1}}};
  sparseConByDis(t, 0.5, true);
  ASSERT_EQ(t.m_contoursSrc.size(), 2u);
  EXPECT_EQ(t.m_contoursSrc[0].size(), 4u);
  t.penType = 0;
  t.m_contoursSrc = {{{0, 0}, {5, 0.8f}, {10, 0}, {10, 10}, {0, 10}}};
  // At the passed 0.1 the point 0.8 off the edge would survive.
  sparseConByDis(t, 0.1, false);  // tolerance 1 for pen 0
  EXPECT_EQ(t.m_contoursSrc[0].size(), 4u);
}

TEST(SparseTrail, LinePointsVectorForm) {
  int a = 0, b = 0, c = 3, d = 1;
  // Both ends are included and the longer axis sets the count, here 3 + 1 points, in order from
  // start to end.
  EXPECT_EQ(getLinePoints(a, b, c, d), (std::vector<cv::Point>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  int z = 0;
  EXPECT_EQ(getLinePoints(z, z, z, z), (std::vector<cv::Point>{{0, 0}}));
  int two = 2;
  EXPECT_EQ(getLinePoints(two, two, z, z), (std::vector<cv::Point>{{2, 2}, {1, 1}, {0, 0}}));
  int e = 0, f = 0, g = 2000000000, h = 0;
  platform::logSetEcho(false);
  platform::logCaptureBegin();
  // An excessive length gives an empty vector and a log message instead of billions of points.
  EXPECT_TRUE(getLinePoints(e, f, g, h).empty());
  EXPECT_EQ(testsupport::androidLogCount(" if num >maxPointSizeBetween2Points error num"), 1);
  int big = 61439;
  EXPECT_EQ(getLinePoints(z, z, big, z).size(), 61440u);
  platform::logCaptureEnd();
}

TEST(SparseTrail, EndReferencePoint) {
  PointStateInfo s{};
  setEndPointStateInfo(11, {{0, 0}, {5, 0}, {20, 0}, {25, 0}}, s);
  EXPECT_EQ(s.difEndPointX, 5);
  // A stroke this short overwrites the earlier 5 with 0.
  setEndPointStateInfo(11, {{0, 0}, {3, 0}}, s);
  EXPECT_EQ(s.difEndPointX, 0);
  // The marker value 77 shows that another pen type and an empty point list both leave the field
  // unwritten.
  s.difEndPointX = 77;
  setEndPointStateInfo(5, {{0, 0}, {30, 0}}, s);
  setEndPointStateInfo(11, {}, s);
  EXPECT_EQ(s.difEndPointX, 77);
}

TEST(SparseTrail, MarkDirectionAndDotSpacing) {
  // These starting values hold only if nothing earlier in the same process has changed the
  // globals, and the test does not put them back.
  EXPECT_EQ(g_markDirction, 0);
  setMarkPenDirection(MARK_PEN_DIRECTION_BAR_2);
  EXPECT_EQ(g_markDirction, 2);
  EXPECT_EQ(g_ellipseDistance, 16);
  TrailContainer other = strokeOf({{0, 0}, {100, 0}});
  other.penType = 3;
  updateEllipseLineDistance(other);
  EXPECT_EQ(g_ellipseDistance, 16);
  // A run of 100 pixels: spacing s puts dots every s + 1 pixels; 19 ends on 100 (5 x 20).
  TrailContainer dotted = strokeOf({{0, 0}, {50, 0}, {100, 0}});
  dotted.penType = 4;
  platform::logSetEcho(false);
  platform::logCaptureBegin();
  // The starting spacing of 16 would put dots every 17 pixels, at 85 and then 102, missing the end
  // of the run at 100.
  updateEllipseLineDistance(dotted);
  EXPECT_EQ(g_ellipseDistance, 19);
  EXPECT_EQ(testsupport::androidLogCount(" bad pen type, g_ellipseDistance is   19"), 1);
  EXPECT_GE(testsupport::androidLogCount(" (length  is)   is   "), 1);
  platform::logCaptureEnd();
}

}  // namespace
