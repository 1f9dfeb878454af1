/*
 * Checks which strokes a lasso or an area eraser selects, and how a selection rectangle near the
 * page edge is widened. The lasso tests give strokes an outline in m_contoursSrc, while the area
 * tests give them samples in m_points, so each group has its own stroke builder. The lasso and box
 * calls return the selected strokes, put the others they judged in notIn and leave the selected
 * numbers in m_controlNums. These calls also write to the records passed in, so cases start from
 * new or copied ones unless a status carried over is what the test is about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <platform/log_capture.h>

#include "draw_line/cimage.h"
#include "support/test_support.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/uwriteimage.h"

namespace {

using testsupport::androidLogCount;
using testsupport::FileLogCapture;

constexpr int kPage = 200;

// A stroke whose outline is the rectangle's border, one point per pixel.
TrailContainer boxStroke(int number, int x0, int y0, int x1, int y1) {
  TrailContainer t;
  std::vector<cv::Point2f> c;
  // Walks the border once and takes each corner once, so the outline has 2 * (width + height)
  // points: 80 for a 20 x 20 box. With one point per pixel, a share of the points equals a share
  // of the border's length, which the percent tests rely on.
  for (int x = x0; x <= x1; ++x) c.emplace_back(x, y0);
  for (int y = y0 + 1; y <= y1; ++y) c.emplace_back(x1, y);
  for (int x = x1 - 1; x >= x0; --x) c.emplace_back(x, y1);
  for (int y = y1 - 1; y > y0; --y) c.emplace_back(x0, y);
  t.m_contoursSrc = {c};
  t.m_hierarchy = {cv::Vec4i(-1, -1, -1, -1)};
  t.rrd.upLeftPointX = x0;
  t.rrd.upLeftPointY = y0;
  t.rrd.downRightPointX = x1;
  t.rrd.downRightPointY = y1;
  t.m_trailNumInPage = number;
  t.m_points = {{x0, y0}};
  return t;
}

// The fixed page: A, B, C squares, a straight line D, a stroke E running off
// the left edge, a title F.
std::vector<TrailContainer> page() {
  std::vector<TrailContainer> list = {boxStroke(1, 20, 20, 40, 40), boxStroke(2, 100, 20, 140, 40),
                                      boxStroke(3, 20, 100, 40, 140)};
  TrailContainer line = boxStroke(4, 60, 150, 180, 151);
  line.rrd.predictName = "straightLine";
  // Replaces the dense border with four corners, so a lasso across the middle of the line holds
  // none of its outline points.
  line.m_contoursSrc = {{{60, 150}, {180, 150}, {180, 151}, {60, 151}}};
  list.push_back(line);
  list.push_back(boxStroke(5, -30, 60, 10, 80));
  TrailContainer title = boxStroke(6, 150, 100, 190, 140);
  title.m_trailType = 1000000;
  list.push_back(title);
  return list;
}

// A lasso in page pixels: its digitiser range maps each point onto itself.
TrailContainer lasso(const std::vector<cv::Point>& points) {
  TrailContainer t;
  t.m_points = points;
  t.flagDraw.assign(points.size(), true);
  t.maxX = kPage - 1;
  t.maxY = kPage - 1;
  t.m_emrPointAxis = 0;
  t.m_redrawWidth = kPage;
  t.m_redrawHeight = kPage;
  t.penType = 9;
  return t;
}

// Sorted, so the tests compare which strokes were selected and not the order in which they were
// returned.
std::vector<int> numbers(const std::vector<TrailContainer>& list) {
  std::vector<int> n;
  for (const auto& t : list) n.push_back(t.m_trailNumInPage);
  std::sort(n.begin(), n.end());
  return n;
}

TEST(Lasso, SelectionTable) {
  struct Case {
    const char* name;
    std::vector<cv::Point> lasso;
    std::vector<int> selected;
  };
  // Some rows go beyond a plain share of 0.95. The lasso over the title holds 61 of its 160
  // outline points, and the one over the straight line holds none of its four corners, yet both
  // strokes are selected. The one near the left edge holds 35 of E's 120 points, while 79 of the
  // others lie at negative x, and E is selected too. The lasso inside B touches no outline point
  // and selects nothing.
  const std::vector<Case> cases = {
      {"convex", {{10, 10}, {50, 10}, {50, 50}, {10, 50}}, {1}},
      {"concave", {{10, 10}, {150, 10}, {150, 50}, {95, 50}, {95, 15}, {45, 15}, {45, 50}, {10, 50}}, {1, 2}},
      {"self-touching",
       {{10, 50}, {10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 150}, {50, 150}, {50, 90}, {10, 90}},
       {1, 3}},
      {"smaller than a stroke", {{110, 25}, {130, 25}, {130, 35}, {110, 35}}, {}},
      {"box over part of a title", {{145, 95}, {160, 95}, {160, 145}, {145, 145}}, {6}},
      {"across a straight line", {{100, 140}, {110, 140}, {110, 160}, {100, 160}}, {4}},
      {"near the left edge", {{3, 55}, {30, 55}, {30, 85}, {3, 85}}, {5}},
      {"whole page", {{0, 0}, {199, 0}, {199, 199}, {0, 199}}, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    std::vector<TrailContainer> strokes = page();
    TrailContainer l = lasso(c.lasso);
    std::vector<TrailContainer> notIn;
    const auto selected = findTrailsContourInBox(strokes, l, 0.95, notIn, false, 2, false, false);
    EXPECT_EQ(c.selected, numbers(selected)) << c.name;
    EXPECT_EQ(c.selected, [&] {
      auto n = l.m_controlNums;
      std::sort(n.begin(), n.end());
      return n;
    }()) << c.name;
    // This sum holds because the page has no stroke that the call skips. Skipped strokes land in
    // neither list, as the status test below shows.
    EXPECT_EQ(strokes.size(), selected.size() + notIn.size()) << c.name;
  }
}

TEST(Lasso, ShareOfTheOutline) {
  // A lasso over 215 of the 240 outline points (0.896).
  std::vector<TrailContainer> strokes = {boxStroke(1, 20, 20, 120, 40)};
  // The lasso's right side is at x = 117, so it misses the 21 points of the side at x = 120 and
  // two more on each of the top and bottom edges, 25 in all. The share left lies between the two
  // thresholds tried.
  const TrailContainer l0 = lasso({{10, 10}, {117, 10}, {117, 50}, {10, 50}});
  for (const auto& [percent, count] : std::vector<std::pair<double, size_t>>{{0.85, 1}, {0.9, 0}}) {
    // The call writes the selected numbers into the lasso, so each threshold gets its own copy.
    TrailContainer l = l0;
    std::vector<TrailContainer> notIn;
    EXPECT_EQ(count, findTrailsContourInBox(strokes, l, percent, notIn, false, 2, false, false).size()) << percent;
  }
}

TEST(Lasso, StatusMarksAndSkippedStrokes) {
  std::vector<TrailContainer> strokes = page();
  // The lasso below covers the whole page, so these strokes can be left out only for their layer,
  // colour, pen type or status and not for where they lie.
  strokes[1].layer = 2;
  strokes[1].m_trailStatus = 1;
  strokes[2].penColor = 255;
  strokes[3].penType = 3;
  strokes[4].m_trailStatus = -1;
  TrailContainer noOutline = boxStroke(7, 60, 60, 70, 70);
  // Without an outline nothing can be measured. The stroke counts as judged but not selected, even
  // under a lasso over the whole page and with a five-star name.
  noOutline.m_contoursSrc.clear();
  noOutline.rrd.predictName = "fiveStarsSignal";
  strokes.push_back(noOutline);
  TrailContainer l = lasso({{0, 0}, {199, 0}, {199, 199}, {0, 199}});
  std::vector<TrailContainer> notIn;
  const auto selected = findTrailsContourInBox(strokes, l, 0.95, notIn, false, 2, false, true);
  EXPECT_EQ((std::vector<int>{1, 6}), numbers(selected));
  EXPECT_EQ((std::vector<int>{7}), numbers(notIn));
  // The stroke on layer 2 is skipped, yet its old mark is cleared. The stroke with status -1 is
  // skipped too, and keeps that status.
  EXPECT_EQ(0, strokes[1].m_trailStatus);
  EXPECT_EQ(1, strokes[0].m_trailStatus);
  EXPECT_EQ(1, strokes[5].m_trailStatus);
  EXPECT_EQ(-1, strokes[4].m_trailStatus);
  // The next lasso clears the marks.
  TrailContainer small = lasso({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
  // The last argument is false here, so stroke 1, which lies inside this lasso, is selected
  // without being marked, and its earlier mark goes as well.
  findTrailsContourInBox(strokes, small, 0.95, notIn, false, 2, false, false);
  EXPECT_EQ(0, strokes[5].m_trailStatus);
  EXPECT_EQ(0, strokes[0].m_trailStatus);
}

TEST(Lasso, RefusedLassosChangeNothing) {
  FileLogCapture log;
  std::vector<TrailContainer> strokes = page();
  // An accepted lasso clears old marks, so a 1 that is still there at the end shows that the
  // refusals came before that step.
  strokes[0].m_trailStatus = 1;
  std::vector<TrailContainer> notIn;
  for (const auto& points : std::vector<std::vector<cv::Point>>{{}, {{10, 10}}, {{10, 10}, {50, 50}}}) {
    TrailContainer l = lasso(points);
    EXPECT_TRUE(findTrailsContourInBox(strokes, l, 0.95, notIn, false, 2, false, true).empty());
  }
  EXPECT_EQ(3, log.count("tContainer.m_points.size()<3  return ."));
  EXPECT_EQ(1, strokes[0].m_trailStatus);
  EXPECT_TRUE(notIn.empty());

  TrailContainer noPage = lasso({{10, 10}, {50, 10}, {50, 50}});
  noPage.m_redrawWidth = 0;
  EXPECT_TRUE(findTrailsContourInBox(strokes, noPage, 0.95, notIn, false, 2, false, true).empty());
  TrailContainer noRange = lasso({{10, 10}, {50, 10}, {50, 50}});
  noRange.maxX = 0;
  EXPECT_TRUE(findTrailsContourInBox(strokes, noRange, 0.95, notIn, false, 2, false, true).empty());
  EXPECT_TRUE(notIn.empty());
  EXPECT_EQ(1, strokes[0].m_trailStatus);
}

// The lasso's page size is read from its record. One with a side longer
// than any page image's makes no work image (the images made are counted
// from the image log), selects nothing and leaves the list as it was; one at
// the limit selects as any page does.
TEST(Lasso, PageSizesLongerThanAnyPageMakeNoImageAndSelectNothing) {
  struct Case {
    cv::Size size;
    bool selects;
  };
  const std::vector<Case> cases = {{{12000, 12000}, false},
                                   {{30000, 200}, false},
                                   {{kLongestPageSide + 1, kPage}, false},
                                   {{kPage, kLongestPageSide + 1}, false},
                                   {{kLongestPageSide, kLongestPageSide}, true},
                                   {{kPage, kPage}, true}};
  const uint8_t logFlag = g_logCimageOpFlag;
  // Images are counted from log lines, so the image log must be on. It is a global switch, and the
  // saved value is put back after the loop.
  g_logCimageOpFlag = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size);
    std::vector<TrailContainer> strokes = page();
    // Layer 2 keeps this stroke out of the selection, and its mark tells whether the call ran: an
    // accepted lasso clears it to 0, a refused one leaves it at 1.
    strokes[1].m_trailStatus = 1;
    strokes[1].layer = 2;
    // The lasso spans its whole coordinate range of 0 to 199, so it still covers the page when the
    // redraw size is raised to the limit, and the strokes stay inside it.
    TrailContainer l = lasso({{0, 0}, {199, 0}, {199, 199}, {0, 199}});
    l.m_redrawWidth = c.size.width;
    l.m_redrawHeight = c.size.height;
    std::vector<TrailContainer> notIn;
    FileLogCapture log;
    platform::logCaptureBegin();
    const auto selected = findTrailsContourInBox(strokes, l, 0.95, notIn, false, 2, false, true);
    const int images = androidLogCount("func findTrailsContourInBox createImage");
    platform::logCaptureEnd();
    EXPECT_EQ(log.contains("lasso page size " + std::to_string(c.size.width) + " x " +
                           std::to_string(c.size.height) + " is larger than any page, nothing selected"),
              !c.selects);
    if (c.selects) {
      EXPECT_EQ(1, images);
      EXPECT_EQ((std::vector<int>{1, 3, 4, 5, 6}), numbers(selected));
      EXPECT_EQ(5u, l.m_controlNums.size());
      EXPECT_EQ(1, strokes[0].m_trailStatus);
      EXPECT_EQ(0, strokes[1].m_trailStatus);
    } else {
      EXPECT_EQ(0, images);
      EXPECT_TRUE(selected.empty());
      EXPECT_TRUE(notIn.empty());
      EXPECT_TRUE(l.m_controlNums.empty());
      EXPECT_EQ(0, strokes[0].m_trailStatus);
      EXPECT_EQ(1, strokes[1].m_trailStatus);
    }
  }
  g_logCimageOpFlag = logFlag;
}

TEST(Lasso, PercentAboveTheLimitAndNanOutlines) {
  FileLogCapture log;
  std::vector<TrailContainer> strokes = page();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 3.0e38f;
  // One bad point next to 80 good ones would leave 80 of 81, or 0.988, inside. The straight line
  // is the harder case, with two bad points beside its four corners, and it must still be
  // selected.
  strokes[0].m_contoursSrc[0].push_back({nan, nan});
  strokes[3].m_contoursSrc[0].push_back({huge, -huge});
  strokes[3].m_contoursSrc[0].push_back({nan, 10});
  TrailContainer l = lasso({{0, 0}, {199, 0}, {199, 199}, {0, 199}});
  std::vector<TrailContainer> notIn;
  const auto selected = findTrailsContourInBox(strokes, l, 1.0, notIn, false, 2, false, false);
  EXPECT_EQ(1, log.count("percent>0.99 fix to 0.95"));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), numbers(selected));
  TrailContainer again = lasso({{0, 0}, {199, 0}, {199, 199}, {0, 199}});
  // A plain comparison of NaN with 0.99 is false, so this value needs to be caught in its own way.
  // The expected count is 2 because the log still holds the message from the first call.
  findTrailsContourInBox(strokes, again, std::numeric_limits<double>::quiet_NaN(), notIn, false, 2, false, false);
  EXPECT_EQ(2, log.count("percent>0.99 fix to 0.95"));
}

TEST(Lasso, DebugImageOnlyInDebugMode) {
  testsupport::TempDir dir;
  setDebugImageFolder(dir.path() + "/");
  std::vector<TrailContainer> strokes = page();
  std::vector<TrailContainer> notIn;
  TrailContainer l = lasso({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
  findTrailsContourInBox(strokes, l, 0.95, notIn, false, 2, false, false);
  EXPECT_TRUE(testsupport::readFile(dir.file("findTrailsContourFindImage0.png")).empty());
  // The same lasso and strokes as before; just the seventh argument differs, and with it set an
  // image has to appear in the folder.
  findTrailsContourInBox(strokes, l, 0.95, notIn, false, 2, true, false);
  EXPECT_FALSE(testsupport::readFile(dir.file("findTrailsContourFindImage2.png")).empty());
}

TEST(UpdateSelectRect, EdgeBands) {
  CIMAGE* image = kelvoCreateImage(1404, 1872, 1, 0);
  cv::Rect whole(0, 0, 1404, 1872);
  cv::Rect band(0, 0, 0, 0);
  updateSelectRect(image, whole, band);
  // A rectangle that touches all four edges gets a band one page wide on every side: it starts at
  // minus one page and measures three, 3 * 1404 = 4212 by 3 * 1872 = 5616.
  EXPECT_EQ(cv::Rect(-1404, -1872, 4212, 5616), band);
  EXPECT_EQ(band, whole);
  cv::Rect inner(100, 100, 50, 50);
  cv::Rect none(0, 0, 0, 0);
  updateSelectRect(image, inner, none);
  EXPECT_EQ(cv::Rect(100, 100, 50, 50), inner);
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), none);
  cv::Rect left(8, 100, 50, 50);
  cv::Rect leftBand(0, 0, 0, 0);
  // Starting at x = 8 already counts as being at the left edge, while x = 100 above did not. The
  // result is the union of the rectangle and the band: from -1404 to the old right side at 58
  // makes a width of 1462, and the height becomes the full page.
  updateSelectRect(image, left, leftBand);
  EXPECT_EQ(cv::Rect(-1404, 0, 1404, 1872), leftBand);
  EXPECT_EQ(cv::Rect(-1404, 0, 1462, 1872), left);
  kelvoDestroyImage(image);
  cv::Rect untouched(1, 2, 3, 4);
  updateSelectRect(nullptr, untouched, none);
  EXPECT_EQ(cv::Rect(1, 2, 3, 4), untouched);
}

// Area selections work in the 1872 x 1404 controller frame; strokes in that
// range map onto pixels.
TrailContainer areaStroke(int number, const std::vector<cv::Point>& points, int layer = 0) {
  TrailContainer t;
  t.m_points = points;
  t.flagDraw.assign(points.size(), true);
  // The range equals the frame's 1872 x 1404. The tests that need an invalid range set maxX to 0
  // afterwards.
  t.maxX = 1872;
  t.maxY = 1404;
  t.m_trailNumInPage = number;
  t.trailNum = number;
  t.layer = layer;
  return t;
}

std::vector<cv::Point> row(int x0, int x1, int y) {
  std::vector<cv::Point> p;
  // Both ends are included, so row(110, 190, 150) gives 81 samples.
  for (int x = x0; x <= x1; ++x) p.emplace_back(x, y);
  return p;
}

std::vector<TrailContainer> areaPage(const TrailContainer& eraser) {
  // Stroke 2 has 251 samples, of which 51 lie at x 150 to 200, a share of 0.203. That counts the
  // sample on the eraser's border at x = 200; without it the share would be 50 of 251, or 0.199,
  // and fall below the 0.2 used in one case. The eraser closes the list and is expected in neither
  // result.
  return {areaStroke(1, row(110, 190, 150)),       // inside
          areaStroke(2, row(150, 400, 160)),       // a quarter inside
          areaStroke(3, row(500, 600, 500)),       // outside
          areaStroke(4, row(110, 190, 170), 1),    // other layer
          areaStroke(5, {}),                       // no samples
          eraser};
}

TEST(AreaSelection, AnyPointAndShareModes) {
  const TrailContainer eraser = areaStroke(9, {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
  struct Case {
    double percent;
    int layer;
    std::vector<int> selected;
    std::vector<int> notIn;
  };
  // At 0.001 a single sample inside is enough, so stroke 2 is selected and stroke 5, which has no
  // samples, is not. At the larger shares stroke 5 is selected, as it has no sample outside. Layer
  // -1 takes strokes from any layer and so adds stroke 4.
  const std::vector<Case> cases = {
      {0.001, 0, {1, 2}, {3, 4, 5}},
      {0.001, -1, {1, 2, 4}, {3, 5}},
      {0.95, 0, {1, 5}, {2, 3, 4}},
      {0.2, 0, {1, 2, 5}, {3, 4}},
  };
  for (const auto& c : cases) {
    std::vector<TrailContainer> strokes = areaPage(eraser);
    TrailContainer area = eraser;
    std::vector<TrailContainer> notIn;
    const auto selected = findTrailContainerInBox(strokes, area, c.percent, notIn, c.layer, false, 2);
    EXPECT_EQ(c.selected, numbers(selected)) << c.percent << " " << c.layer;
    EXPECT_EQ(c.notIn, numbers(notIn)) << c.percent << " " << c.layer;
    auto nums = area.m_controlNums;
    std::sort(nums.begin(), nums.end());
    EXPECT_EQ(c.selected, nums);
    EXPECT_EQ(eraser.penColor, area.penColor);

    // The fast form reports through m_controlNums, so it gets an unused eraser and a new page;
    // numbers left by the first call could hide a difference.
    TrailContainer fast = eraser;
    std::vector<TrailContainer> fastStrokes = areaPage(eraser);
    findTrailInEraseAreaFast(fastStrokes, fast, c.percent, c.layer, false, 1);
    auto fastNums = fast.m_controlNums;
    std::sort(fastNums.begin(), fastNums.end());
    // The fast form has no stroke without samples in any-point mode.
    std::vector<int> expected = c.selected;
    if (c.percent < 0.01) expected.erase(std::remove(expected.begin(), expected.end(), 5), expected.end());
    EXPECT_EQ(expected, fastNums) << c.percent << " " << c.layer;
  }
}

TEST(AreaSelection, OutsideCountsAndRemovedStrokes) {
  const TrailContainer eraser = areaStroke(9, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  // One of the first stroke's three samples is in the area and the other two have negative x.
  // Counted as they are, the share is 1 of 3, below 0.9; when outside samples count as inside, it
  // is 3 of 3.
  std::vector<TrailContainer> strokes = {areaStroke(1, {{50, 50}, {-40, 50}, {-50, 50}}),
                                         areaStroke(2, {{50, 60}})};
  // Its one sample is inside the area, yet a stroke with status -1 must appear in neither list,
  // whatever the flag.
  strokes[1].m_trailStatus = -1;
  for (bool outside : {false, true}) {
    TrailContainer area = eraser;
    std::vector<TrailContainer> s = strokes;
    std::vector<TrailContainer> notIn;
    const auto selected = findTrailContainerInBox(s, area, 0.9, notIn, 0, outside, 1);
    EXPECT_EQ(outside ? std::vector<int>{1} : std::vector<int>{}, numbers(selected)) << outside;
    EXPECT_EQ(outside ? std::vector<int>{} : std::vector<int>{1}, numbers(notIn)) << outside;
  }
}

TEST(AreaSelection, RefusedInput) {
  FileLogCapture log;
  platform::logCaptureBegin();
  std::vector<TrailContainer> strokes = areaPage(areaStroke(9, {{1, 1}, {5, 5}}));
  TrailContainer twoPoints = areaStroke(9, {{1, 1}, {5, 5}});
  std::vector<TrailContainer> notIn;
  EXPECT_TRUE(findTrailContainerInBox(strokes, twoPoints, 0.5, notIn, 0, false, 2).empty());
  EXPECT_TRUE(notIn.empty());
  TrailContainer area = areaStroke(9, {{100, 100}, {200, 100}, {200, 200}});
  // Stroke 1 runs through this triangle from x = 150 on, so it would be found at such a low share.
  // With 0 as the last argument nothing may be selected.
  findTrailInEraseAreaFast(strokes, area, 0.001, 0, false, 0);
  EXPECT_TRUE(area.m_controlNums.empty());
  EXPECT_EQ(1, androidLogCount("tContainer.m_points.size()<3  return .0"));
  std::vector<TrailContainer> zeroRange = {areaStroke(1, row(110, 120, 150))};
  // A zero range gives no scale from samples to the frame, so the stroke is passed over with one
  // logged error and is not selected.
  zeroRange[0].maxX = 0;
  findTrailInEraseAreaFast(zeroRange, area, 0.5, 0, false, 1);
  EXPECT_TRUE(area.m_controlNums.empty());
  EXPECT_EQ(1, log.count("error ,   trailContainer.maxX==0 || trailContainer.maxY==0"));
}

}  // namespace
