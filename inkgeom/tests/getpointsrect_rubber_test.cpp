/*
 * Checks which strokes the rubber and the area eraser mark as erased, and how the path of a
 * selection rubber is built from an erased area. The erase tests build a list of bar and box
 * strokes, often append a copy of the eraser, make the call and read the statuses back in list
 * order. Rubber calls leave -10 on an erased stroke, grid-line calls leave -1. The eraser also
 * receives the numbers of the strokes it erased, and its copy in the list has to match. The path
 * tests work on byte images, where 254 fills the area and 255 marks a seed.
 */
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

#include "draw_line/cimage.h"
#include "support/stroke_fixtures.h"
#include "support/test_support.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"

namespace {

using testsupport::bar;
using testsupport::box;

constexpr int kW = 300;
constexpr int kH = 200;

// A rubber (pen type 9) along the page points, number `number`.
TrailContainer rubberAlong(int number, const std::vector<cv::Point>& points) {
  TrailContainer r;
  r.penType = 9;
  r.penColor = 0;
  r.m_thickness = 300;
  r.layer = 0;
  r.m_trailNumInPage = number;
  r.m_redrawWidth = kW;
  r.m_redrawHeight = kH;
  // The coordinate range equals the redraw size, 300 x 200, so a point such as (100, 50) can be
  // read directly as a page pixel. Changing one pair without the other would move the path away
  // from the bars it is meant to hit.
  r.maxX = kW;
  r.maxY = kH;
  r.m_emrPointAxis = 0;
  r.m_drawVersion = 1;
  // Points, pressures, angles and draw flags run in parallel, so a point adds one entry to each of
  // the four.
  for (const cv::Point& p : points) {
    r.m_points.push_back(p);
    r.pressures.push_back(1000);
    r.angles.push_back({0, 0});
    r.flagDraw.push_back(true);
  }
  return r;
}

// Keeps list order, so an expected vector lines up with the strokes by position, with the eraser's
// copy last where one was appended.
std::vector<int> statuses(const std::vector<TrailContainer>& trails) {
  std::vector<int> s;
  for (const auto& t : trails) s.push_back(t.m_trailStatus);
  return s;
}

// A box stroke around the rubber's middle; with a hole, the rubber lies in it.
TrailContainer enclosing(int number, bool withHole) {
  TrailContainer t = bar(number, 10, 10, 290, 190);
  if (withHole) {
    t.m_contoursSrc.push_back(box(60, 40, 240, 160));
    // OpenCV's order is next, previous, first child, parent. Contour 0 is the outer edge with
    // contour 1 as its child, and contour 1 is the hole with contour 0 as its parent.
    t.m_hierarchy = {cv::Vec4i(-1, -1, 1, -1), cv::Vec4i(-1, -1, -1, 0)};
  }
  return t;
}

// A covers y 40 to 60 and B covers y 100 to 120. The first path runs down x = 100 from y = 20 to
// 80, so it crosses A and stops short of B. It starts in the ink of the holed box, between the
// outer edge at y = 10 and the hole's top at y = 40, so that box goes too. The second path stays
// between A and B and wholly inside the hole, which leaves the box without a hole as the one
// stroke erased.
TEST(Rubber, ErasesWhatItsPathTouchesOrLiesIn) {
  struct Case {
    const char* name;
    std::vector<cv::Point> path;
    std::vector<int> expected;  // statuses of A, B, enclosing, enclosing with a hole, the rubber's copy
  };
  const std::vector<Case> cases = {
      {"across A", {{100, 20}, {100, 50}, {100, 80}}, {-10, 0, -10, -10, 0}},
      {"inside the hole", {{140, 75}, {150, 78}, {160, 82}}, {0, 0, -10, 0, 0}},
      {"across A and B", {{100, 20}, {100, 70}, {100, 110}}, {-10, -10, -10, -10, 0}},
  };
  for (const Case& c : cases) {
    std::vector<TrailContainer> trails = {bar(1, 20, 40, 180, 60), bar(2, 20, 100, 180, 120), enclosing(3, false),
                                          enclosing(4, true)};
    // The outline of the box strokes is far from the paths: only the
    // reference point can erase them.
    TrailContainer rubber = rubberAlong(5, c.path);
    // The call has two records of one rubber to keep in step: the caller's object and this list
    // entry. The copy lies on its own path and must still keep status 0.
    trails.push_back(rubber);
    trails.back().penColor = 255;
    std::vector<int> indexes;
    rubberEraseTrailsAndSetTrailStatus(trails, rubber, indexes, 0.01, false, 1, false);
    EXPECT_EQ(c.expected, statuses(trails)) << c.name;
    // Gathered in list order, so the comparisons also pin down the order of m_controlNums, for
    // example {1, 3, 4} for the first path.
    std::vector<int> erased;
    for (const auto& t : trails) {
      if (t.m_trailStatus == -10) erased.push_back(t.m_trailNumInPage);
    }
    EXPECT_EQ(erased, rubber.m_controlNums) << c.name;
    EXPECT_EQ(erased, trails.back().m_controlNums) << c.name;
    EXPECT_TRUE(indexes.empty());
    EXPECT_FALSE(rubber.m_contoursSrc.empty());
  }
}

TEST(Rubber, KindsLayersAndMarks) {
  std::vector<TrailContainer> trails;
  // Nine bars, each 20 wide and starting every 30 pixels: x 10 to 30, 40 to 60, and so on to 250
  // to 270. The path at y = 100 crosses the first eight, so one of those that keeps status 0 was
  // spared for its kind, layer or pen type and not for its position.
  for (int i = 0; i < 9; ++i) trails.push_back(bar(i + 1, 10 + 30 * i, 40, 30 + 30 * i, 160));
  trails[0].m_trailType = 1000005;  // title
  trails[1].m_trailType = 20000001;  // link
  trails[2].m_trailType = 5000500;  // text that cannot be erased
  trails[3].m_trailType = 5001500;  // text box that can
  trails[4].layer = 1;
  trails[5].penType = 4;
  trails[6].m_trailStatus = 1;
  trails[7].rrd.predictName = "fiveStarsSignal";
  trails[8].m_trailStatus = 1;
  trails[8].rrd.upLeftPointY = 180;  // far from the path
  trails[8].rrd.downRightPointY = 190;
  trails[8].m_contoursSrc = {box(250, 180, 270, 190)};
  const std::vector<cv::Point> path = {{5, 100}, {150, 100}, {245, 100}};
  {
    std::vector<TrailContainer> whole = trails;
    TrailContainer rubber = rubberAlong(20, path);
    std::vector<int> indexes;
    testsupport::FileLogCapture log;
    // Passes 1.5 where the other rubber tests pass 0.01, and crossed bars are erased all the same.
    // The rubber has no copy in the list here; that is logged, but the strokes are still marked.
    rubberEraseTrailsAndSetTrailStatus(whole, rubber, indexes, 1.5, false, 1, false);
    // The last bar goes from 1 to 0: an old mark is cleared when the rubber misses the stroke. The
    // seventh bar was marked as well, but it is hit and ends at -10.
    EXPECT_EQ((std::vector<int>{0, 0, 0, -10, 0, 0, -10, -10, 0}), statuses(whole));
    // This is the zero-based list position of the five-star mark, not its page number, which is 8.
    EXPECT_EQ(std::vector<int>{7}, indexes);
    EXPECT_TRUE(log.contains("grid line is not in trailList"));
  }
  {
    std::vector<TrailContainer> part = trails;
    TrailContainer rubber = rubberAlong(20, path);
    // With the destroy function as deleter, the image is also freed when the ASSERT below fails
    // and returns early.
    std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(kW, kH, 1, 0), kelvoDestroyImage);
    std::vector<TrailContainer> erased = {bar(99, 0, 0, 1, 1)};
    partRubberEraseTrailsAndSetTrailStatus(image.get(), part, rubber, erased, 0.01, false, 1, false);
    // The partial form also erases the title, the link and the text that the whole-path form
    // spared. The bar on layer 1 and the one with pen type 4 are still left alone.
    EXPECT_EQ((std::vector<int>{-10, -10, -10, -10, 0, 0, -10, -10, 0}), statuses(part));
    // Six erased strokes are added behind the entry that was already there, so the call extends
    // the caller's list and does not clear it.
    ASSERT_EQ(7u, erased.size());
    EXPECT_EQ(99, erased[0].m_trailNumInPage);
    for (size_t i = 1; i < erased.size(); ++i) EXPECT_EQ(-10, erased[i].m_trailStatus);
  }
}

TEST(Rubber, PartialPathsAccumulateInTheCallersImage) {
  // The second part comes near A without touching it; only the first part,
  // still drawn in the caller's image, lies on A's outline.
  for (bool firstPartDrawn : {false, true}) {
    // A ends at y = 66. The second part starts at y = 72, six pixels below it, and runs into B at
    // y = 100. The image is new in each round, so the first round shows what the second part does
    // alone: A stays and B goes.
    std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(kW, kH, 1, 0), kelvoDestroyImage);
    std::vector<TrailContainer> trails = {bar(1, 20, 40, 180, 66), bar(2, 20, 100, 180, 120)};
    std::vector<TrailContainer> erased;
    if (firstPartDrawn) {
      TrailContainer first = rubberAlong(3, {{100, 20}, {100, 50}, {100, 75}});
      partRubberEraseTrailsAndSetTrailStatus(image.get(), trails, first, erased, 0.01, false, 1, false);
      EXPECT_EQ((std::vector<int>{-10, 0}), statuses(trails));
      // Without this reset A would already be at -10, and the comparison after the second call
      // could not tell whether that call had found it again.
      trails[0].m_trailStatus = 0;
    }
    TrailContainer second = rubberAlong(3, {{130, 72}, {130, 90}, {130, 110}});
    partRubberEraseTrailsAndSetTrailStatus(image.get(), trails, second, erased, 0.01, false, 1, false);
    EXPECT_EQ((std::vector<int>{firstPartDrawn ? -10 : 0, -10}), statuses(trails)) << firstPartDrawn;
    // With the first part drawn, A is added by the first call, then A and B by the second, which
    // makes 3. A is listed twice because its status was reset in between. Without the first part,
    // B is the single entry.
    EXPECT_EQ(firstPartDrawn ? 3u : 1u, erased.size());
  }
}

TEST(Rubber, BadInputChangesNothing) {
  testsupport::FileLogCapture log;
  std::vector<TrailContainer> trails = {bar(1, 20, 40, 180, 60)};
  std::vector<int> indexes;
  // This line runs straight across A, so an unchanged status shows that the whole-path call turned
  // it down for having two points.
  TrailContainer shortRubber = rubberAlong(2, {{100, 20}, {100, 80}});
  rubberEraseTrailsAndSetTrailStatus(trails, shortRubber, indexes, 0.01, false, 1, false);
  TrailContainer noPage = rubberAlong(2, {{100, 20}, {100, 50}, {100, 80}});
  noPage.m_redrawWidth = 0;
  rubberEraseTrailsAndSetTrailStatus(trails, noPage, indexes, 0.01, false, 1, false);
  std::vector<TrailContainer> erased;
  TrailContainer empty = rubberAlong(2, {});
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(kW, kH, 1, 0), kelvoDestroyImage);
  partRubberEraseTrailsAndSetTrailStatus(image.get(), trails, empty, erased, 0.01, false, 1, false);
  TrailContainer rubber = rubberAlong(2, {{100, 20}, {100, 50}, {100, 80}});
  partRubberEraseTrailsAndSetTrailStatus(nullptr, trails, rubber, erased, 0.01, false, 1, false);
  // A three-channel image of the right page size is refused like the null one. The five calls
  // share the stroke list and the outputs, so the checks below cover them together.
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> colour(kelvoCreateImage(kW, kH, 3, 0), kelvoDestroyImage);
  partRubberEraseTrailsAndSetTrailStatus(colour.get(), trails, rubber, erased, 0.01, false, 1, false);
  EXPECT_EQ(0, trails[0].m_trailStatus);
  EXPECT_TRUE(erased.empty());
  EXPECT_TRUE(indexes.empty());
  EXPECT_TRUE(log.contains("rubberTrail.m_points.size()<1  return."));
  EXPECT_TRUE(log.contains("cimage==NULL || cimage->p==NULL"));
}

// ---- Grid-line erase ---------------------------------------------------------------

// An area eraser (pen type 3) whose closed curve runs through the page points.
TrailContainer areaEraser(int number, const std::vector<cv::Point>& points) {
  // Built on the rubber's record, so both erasers have the same page size and range and differ in
  // pen type and colour.
  TrailContainer e = rubberAlong(number, points);
  e.penType = 3;
  e.penColor = 255;
  return e;
}

TEST(GridLine, SharesAndFiveStars) {
  struct Case {
    const char* name;
    double percent;
    std::vector<int> expected;  // inside, a quarter inside, five-star mark, the eraser's copy
  };
  const std::vector<Case> cases = {
      {"low share", 0.2, {-1, -1, -1, 0}},
      {"high share", 0.5, {-1, 0, -1, 0}},
      {"share above 0.99", 1.0, {-1, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    // The eraser covers x 0 to 100. The first bar is inside. The second spans x 50 to 250, so 50
    // of its 200 pixels of width are inside, which puts it between the shares 0.2 and 0.5. The
    // third, x 95 to 160, reaches in by 5 pixels and is erased at each share because of its
    // five-star name.
    std::vector<TrailContainer> trails = {bar(1, 20, 40, 80, 60), bar(2, 50, 130, 250, 150), bar(3, 95, 170, 160, 180)};
    trails[2].rrd.predictName = "fiveStarsSignal";
    TrailContainer eraser = areaEraser(4, {{0, 0}, {100, 0}, {100, 199}, {0, 199}});
    trails.push_back(eraser);
    std::vector<int> indexes;
    // A share of 1.0 must still erase the bar that lies inside. The last argument is false, so no
    // path is written and m_pointsAux stays empty.
    gridLineEraseTrailsAndSetTrailStatus(trails, eraser, indexes, c.percent, false, 1, false, false);
    EXPECT_EQ(c.expected, statuses(trails)) << c.name;
    EXPECT_EQ(std::vector<int>{2}, indexes) << c.name;
    EXPECT_EQ(eraser.m_controlNums, trails.back().m_controlNums) << c.name;
    EXPECT_TRUE(eraser.m_pointsAux.empty());
  }
}

TEST(GridLine, AStrokeAroundTheCurveByItsFirstPoint) {
  std::vector<TrailContainer> trails = {enclosing(1, false), enclosing(2, true), bar(3, 20, 40, 80, 60)};
  // The curve is a 20 x 20 square in the middle of both boxes, with no part of their outlines
  // inside it, so a share of the outline cannot decide. Its first point, (140, 90), lies in the
  // ink of the plain box but in the hole of the other, which spans x 60 to 240 and y 40 to 160.
  TrailContainer eraser = areaEraser(4, {{140, 90}, {160, 90}, {160, 110}, {140, 110}});
  trails.push_back(eraser);
  std::vector<int> indexes;
  gridLineEraseTrailsAndSetTrailStatus(trails, eraser, indexes, 0.001, false, 1, false, false);
  EXPECT_EQ((std::vector<int>{-1, 0, 0, 0}), statuses(trails));
  EXPECT_EQ(std::vector<int>{1}, eraser.m_controlNums);
  EXPECT_TRUE(indexes.empty());
}

TEST(GridLine, HitPointsAndThePath) {
  std::vector<TrailContainer> trails = {bar(1, 20, 40, 80, 60), bar(2, 30, 100, 90, 120), bar(3, 200, 40, 280, 60)};
  // Set on the bar outside the area, and expected back unchanged: a stroke that is not erased
  // keeps its hit point.
  trails[2].m_gridHitPoint = cv::Point(7, 7);
  TrailContainer eraser = areaEraser(4, {{10, 10}, {120, 10}, {120, 150}, {10, 150}});
  trails.push_back(eraser);
  std::vector<int> indexes;
  // An old path that the call must replace, since the last argument asks for a path and two
  // strokes are erased. The bounds check below would reject (1, 1).
  eraser.m_pointsAux = {{1, 1}};
  gridLineEraseTrailsAndSetTrailStatus(trails, eraser, indexes, 0.5, false, 1, false, true);
  EXPECT_EQ((std::vector<int>{-1, -1, 0, 0}), statuses(trails));
  EXPECT_EQ((std::vector<int>{1, 2}), eraser.m_controlNums);
  EXPECT_EQ(cv::Point(7, 7), trails[2].m_gridHitPoint);
  for (int i = 0; i < 2; ++i) {
    const cv::Point hit = trails[i].m_gridHitPoint;
    EXPECT_TRUE(hit.x >= trails[i].rrd.upLeftPointX && hit.x <= trails[i].rrd.downRightPointX + 1) << hit;
    EXPECT_TRUE(hit.y >= trails[i].rrd.upLeftPointY && hit.y <= trails[i].rrd.downRightPointY + 1) << hit;
  }
  // The path stays in the area and passes over both erased strokes.
  const std::vector<cv::Point>& path = eraser.m_pointsAux;
  // A path of fewer than two points draws no line, and an empty one would pass the bounds loop
  // without being tested at all.
  ASSERT_GE(path.size(), 2u);
  cv::Mat drawn = cv::Mat::zeros(kH, kW, CV_8UC1);
  for (size_t i = 1; i < path.size(); ++i) cv::line(drawn, path[i - 1], path[i], cv::Scalar(255));
  for (const cv::Point& p : path) {
    EXPECT_TRUE(p.x >= 9 && p.x <= 121 && p.y >= 9 && p.y <= 151) << p;
  }
  for (int i = 0; i < 2; ++i) {
    // With both borders a bar takes 61 x 21 pixels; 62 x 22 adds the one pixel of slack that the
    // hit points are given above.
    const cv::Rect r(trails[i].rrd.upLeftPointX, trails[i].rrd.upLeftPointY, 62, 22);
    EXPECT_GT(cv::countNonZero(drawn(r)), 0) << i;
  }

  // Without the flag, or with nothing erased, the path is left as it was.
  std::vector<TrailContainer> none = {bar(1, 200, 40, 280, 60)};
  TrailContainer other = areaEraser(2, {{10, 10}, {120, 10}, {120, 150}, {10, 150}});
  other.m_pointsAux = {{1, 1}};
  // The flag is set, but the bar at x 200 to 280 is outside the area, so nothing is erased and the
  // old path has to survive.
  gridLineEraseTrailsAndSetTrailStatus(none, other, indexes, 0.5, false, 1, false, true);
  EXPECT_EQ(std::vector<cv::Point>{cv::Point(1, 1)}, other.m_pointsAux);
}

TEST(GridLine, BadInputChangesNothing) {
  testsupport::FileLogCapture log;
  std::vector<TrailContainer> trails = {bar(1, 20, 40, 80, 60)};
  std::vector<int> indexes;
  TrailContainer twoPoints = areaEraser(2, {{10, 10}, {120, 10}});
  gridLineEraseTrailsAndSetTrailStatus(trails, twoPoints, indexes, 0.5, false, 1, false, true);
  TrailContainer noRange = areaEraser(2, {{10, 10}, {120, 10}, {120, 150}});
  noRange.maxX = 0;
  gridLineEraseTrailsAndSetTrailStatus(trails, noRange, indexes, 0.5, false, 1, false, true);
  EXPECT_EQ(0, trails[0].m_trailStatus);
  EXPECT_TRUE(indexes.empty());
  // Outline points that are no numbers are passed over.
  TrailContainer nan = areaEraser(2, {{10, 10}, {120, 10}, {120, 150}, {10, 150}});
  // One outline point is spoiled, and the others still reach the share of 0.5. This step comes
  // after the status check above because the call does erase the bar.
  trails[0].m_contoursSrc[0][2] = cv::Point2f(std::nanf(""), 1e30f);
  gridLineEraseTrailsAndSetTrailStatus(trails, nan, indexes, 0.5, false, 1, false, true);
  EXPECT_EQ(-1, trails[0].m_trailStatus);
  EXPECT_TRUE(log.contains("grid line is not in trailList"));
}


TEST(GridLine, AHierarchyWithACycleIsNotFollowed) {
  std::vector<TrailContainer> trails = {enclosing(1, true)};
  // Contour 0 names 1 as both next and child, and contour 1 names 0 as both. Following either link
  // without a limit would go 0, 1, 0 for ever, so the test finishes only if both calls stop by
  // themselves.
  trails[0].m_hierarchy = {cv::Vec4i(1, -1, 1, -1), cv::Vec4i(0, -1, 0, 0)};
  TrailContainer eraser = areaEraser(2, {{140, 90}, {160, 90}, {160, 110}, {140, 110}});
  std::vector<int> indexes;
  gridLineEraseTrailsAndSetTrailStatus(trails, eraser, indexes, 0.001, false, 1, false, false);
  EXPECT_EQ(0, trails[0].m_trailStatus);
  // This path lies in the hole, as the area eraser's curve did, so status 0 is also what the
  // geometry asks for.
  TrailContainer rubber = rubberAlong(2, {{140, 75}, {150, 78}, {160, 82}});
  rubberEraseTrailsAndSetTrailStatus(trails, rubber, indexes, 0.01, false, 1, false);
  EXPECT_EQ(0, trails[0].m_trailStatus);
}

// The work image is made at the page size of the eraser's record: a size with
// a side longer than any page image's makes none (images are counted from
// the image log) and erases nothing; one at the limit is a page.
TEST(Rubber, PageSizesLongerThanAnyPageMakeNoImage) {
  struct Case {
    cv::Size size;
    bool made;
  };
  const std::vector<Case> cases = {
      {{12000, 12000}, false}, {{kLongestPageSide + 1, kH}, false}, {{kW, kLongestPageSide + 1}, false},
      {{kLongestPageSide, kH}, true}};
  // The image log is a global switch that has to be on for images to be counted. The checks in the
  // loop are EXPECTs, which carry on after a failure; an ASSERT would return early and leave the
  // switch changed for later tests.
  const uint8_t logFlag = g_logCimageOpFlag;
  g_logCimageOpFlag = 1;
  for (const Case& c : cases) {
    for (bool area : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.size << (area ? " area eraser" : " rubber"));
      std::vector<TrailContainer> trails = {bar(1, 20, 40, 180, 60), bar(2, 20, 100, 180, 120)};
      // The curve passes through A and B, so there is something to erase, and the zeros expected
      // for a refused size come from the size check.
      const std::vector<cv::Point> path = {{100, 20}, {100, 110}, {110, 110}, {110, 20}};
      TrailContainer eraser = area ? areaEraser(3, path) : rubberAlong(3, path);
      eraser.m_redrawWidth = c.size.width;
      eraser.m_redrawHeight = c.size.height;
      trails.push_back(eraser);
      std::vector<int> indexes;
      testsupport::FileLogCapture log;
      platform::logCaptureBegin();
      if (area) {
        gridLineEraseTrailsAndSetTrailStatus(trails, eraser, indexes, 0.001, false, 1, false, false);
      } else {
        rubberEraseTrailsAndSetTrailStatus(trails, eraser, indexes, 0.01, false, 1, false);
      }
      const int images = testsupport::androidLogCount(area ? "func gridLineEraseTrailsAndSetTrailStatus"
                                                            : "func rubberEraseTrailsAndSetTrailStatus");
      platform::logCaptureEnd();
      EXPECT_EQ(images, c.made ? 1 : 0);
      EXPECT_EQ(log.contains("is larger than any page, nothing erased"), !c.made);
      if (!c.made) {
        EXPECT_EQ((std::vector<int>{0, 0, 0}), statuses(trails));
        EXPECT_TRUE(eraser.m_controlNums.empty());
      }
    }
  }
  g_logCimageOpFlag = logFlag;
}

TEST(Rubber, ZeroAndHugeWidths) {
  for (int thickness : {0, 1000000}) {
    std::vector<TrailContainer> trails = {bar(1, 20, 40, 180, 60), bar(2, 20, 100, 180, 120)};
    TrailContainer rubber = rubberAlong(3, {{100, 20}, {100, 50}, {100, 80}});
    // Width 0 must still erase the bar that the path crosses, and a huge width must leave the list
    // at two entries. B's status is not checked, so the test says nothing about how far a wide
    // rubber reaches.
    rubber.m_thickness = thickness;
    std::vector<int> indexes;
    rubberEraseTrailsAndSetTrailStatus(trails, rubber, indexes, 0.01, false, 1, false);
    EXPECT_EQ(-10, trails[0].m_trailStatus) << thickness;
    EXPECT_EQ(2u, trails.size());
  }
}

// ---- Selection rubber path ---------------------------------------------------------

TEST(SelectRubberPath, VisitRule) {
  struct Case {
    unsigned char value;
    bool flag;
    bool answer;
    unsigned char after;
    int counted;
  };
  // A 255 is accepted whatever the flag, counted and turned into 180. A 254 is overwritten with
  // the value passed in, 77, and accepted only when the flag is false. Other values are refused
  // and left as they are, so pixels that were already rewritten do not count twice.
  const std::vector<Case> cases = {
      {255, false, true, 180, 1}, {255, true, true, 180, 1}, {254, false, true, 77, 0},
      {254, true, false, 77, 0},  {0, false, false, 0, 0},   {120, false, false, 120, 0},
  };
  for (const Case& c : cases) {
    unsigned char row[3] = {9, c.value, 9};
    int count = 0;
    EXPECT_EQ(c.answer, whiteValueJudgeAndResetValue(row, 1, 77, count, c.flag)) << int(c.value);
    EXPECT_EQ(c.after, row[1]);
    EXPECT_EQ(c.counted, count);
  }
}

TEST(SelectRubberPath, SeedAtTheRightEdgeOfItsRow) {
  cv::Mat image = cv::Mat::zeros(10, 10, CV_8UC1);
  image(cv::Rect(2, 2, 6, 5)).setTo(254);
  // The area covers columns 2 to 7, so this seed sits on the last filled pixel of its row.
  image.at<uchar>(2, 7) = 255;
  int count = 0;
  std::vector<cv::Point> path;
  ASSERT_TRUE(getLinePointsInContours(image, 0, 10, 2, 8, count, path));
  EXPECT_EQ(std::vector<cv::Point>{cv::Point(2, 2)}, path);
  EXPECT_EQ(1, count);
  EXPECT_EQ(180, image.at<uchar>(2, 7));
  for (int x = 2; x < 7; ++x) EXPECT_EQ(124, image.at<uchar>(2, x));
  EXPECT_EQ(122, image.at<uchar>(3, 2));  // looked for under the single column only
  std::vector<cv::Point> again;
  // The first call has overwritten the 254s and the 255 of this row, so the same request now finds
  // nothing. The value 42 lies outside the 10 x 10 image and is refused as well.
  EXPECT_FALSE(getLinePointsInContours(image, 0, 10, 2, 8, count, again));
  EXPECT_FALSE(getLinePointsInContours(image, 0, 10, 42, 8, count, again));
}

TEST(SelectRubberPath, TinyAreasAndBadImages) {
  testsupport::FileLogCapture log;
  std::vector<TrailContainer> trails = {bar(1, 2, 2, 3, 3)};
  // Holds iterators into the vector, so the strokes must not be added to or removed while the list
  // is in use.
  TrailIterators erased = {trails.begin()};
  cv::Mat tiny = cv::Mat::zeros(20, 20, CV_8UC1);
  // One pixel wide and three high gives an area of exactly 3, the largest that the logged limit
  // still turns down.
  tiny(cv::Rect(2, 2, 1, 3)).setTo(254);
  EXPECT_TRUE(generateSelectRubberPoints(tiny, cv::Rect(0, 0, 20, 20), erased, false).empty());
  EXPECT_TRUE(log.contains("roi.area() <= 3"));
  cv::Mat empty;
  EXPECT_TRUE(generateSelectRubberPoints(empty, cv::Rect(0, 0, 20, 20), erased, false).empty());
  // The value is 254 as in a proper area, but the pixels are 16 bits wide, and the call must
  // return no path for that type.
  cv::Mat wide(20, 20, CV_16UC1, cv::Scalar(254));
  EXPECT_TRUE(generateSelectRubberPoints(wide, cv::Rect(0, 0, 20, 20), erased, false).empty());
  cv::Mat blank = cv::Mat::zeros(20, 20, CV_8UC1);
  EXPECT_TRUE(generateSelectRubberPoints(blank, cv::Rect(0, 0, 20, 20), erased, false).empty());
}

TEST(SelectRubberPath, SeedsAndImageCoordinates) {
  cv::Mat image = cv::Mat::zeros(60, 80, CV_8UC1);
  image(cv::Rect(30, 10, 40, 40)).setTo(254);
  std::vector<TrailContainer> trails = {bar(1, 40, 15, 50, 20), bar(2, 35, 40, 60, 45), bar(3, 0, 0, 5, 5)};
  // The third bar lies outside the filled area, but its hit point is inside, and it is the hit
  // point that becomes the seed.
  trails[2].m_gridHitPoint = cv::Point(33, 25);
  TrailIterators erased = {trails.begin(), trails.begin() + 1, trails.begin() + 2};
  // Seeding writes 255 into the image. Working on a clone leaves the original at 254, so the path
  // call further down has to place the seeds itself.
  cv::Mat seedsImage = image.clone();
  const std::vector<cv::Point> seeds = setTrail1ContourPointTo255(seedsImage, erased);
  ASSERT_EQ(3u, seeds.size());
  EXPECT_EQ(cv::Point(40, 20), seeds[0]);  // the contour's point m / 4
  EXPECT_EQ(cv::Point(33, 25), seeds[2]);  // the hit point
  for (const cv::Point& s : seeds) EXPECT_EQ(255, seedsImage.at<uchar>(s));

  const std::vector<cv::Point> path = generateSelectRubberPoints(image, cv::Rect(25, 5, 50, 50), erased, false);
  ASSERT_GE(path.size(), 2u);
  cv::Mat drawn = cv::Mat::zeros(image.size(), CV_8UC1);
  for (size_t i = 1; i < path.size(); ++i) cv::line(drawn, path[i - 1], path[i], cv::Scalar(255));
  // The rectangle passed in starts at (25, 5). Coordinates relative to it would put the area's
  // left edge at x = 5 instead of 30, and this check would catch that.
  for (const cv::Point& p : path) EXPECT_TRUE(p.x >= 30 && p.x < 70 && p.y >= 10 && p.y < 50) << p;
  for (const cv::Point& s : seeds) EXPECT_EQ(255, drawn.at<uchar>(s)) << s;
}

}  // namespace
