/*
 * Checks the painting of closed strokes into 8-bit images, the flood fill that turns a page region
 * into a trail, and the hit test on nested contours. Painting tests build a stroke or point list,
 * run it on an image they own, then compare pixels with an OpenCV drawing or with hand-computed
 * limits. Fill tests feed the resulting trail to the same hit test that the contour tests call
 * directly. Refusal tests start a log capture before the refused call, then count the messages and
 * check that nothing was painted.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <dirent.h>

#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "support/test_support.h"
#include "tools/getpointsrect.h"
#include "tools/uwriteimage.h"

namespace {

using testsupport::FileLogCapture;

// A depth-1 image filled with value, freed with the test.
struct Image {
  // The struct owns p and the destructor releases it, so keep one Image per buffer and hand out
  // image.p.
  explicit Image(int w, int h, int value = 0, int depth = 1) : p(kelvoCreateImage(w, h, depth, value)) {}
  ~Image() { kelvoDestroyImage(p); }
  cv::Mat mat() const { return cimage2Mat(p); }
  // The comparison yields a 255/0 mask, and countNonZero accepts a single channel only, so this
  // works for depth 1. Colour images go through reshape(1) instead.
  int count(int value) const { return cv::countNonZero(mat() == value); }
  CIMAGE* p;
};

// A closed stroke through the points in a range equal to the image size, so
// that the points are pixels.
TrailContainer closedStroke(const std::vector<cv::Point>& points, int w, int h, int color) {
  TrailContainer t;
  t.m_points = points;
  // One flag per point: painting and inner-point lookup both refuse a stroke whose two counts
  // differ.
  t.flagDraw.assign(points.size(), true);
  t.maxX = w;
  t.maxY = h;
  t.penColor = color;
  return t;
}

// Pixels on or inside a polygon, drawn by OpenCV.
cv::Mat polygonOracle(const std::vector<cv::Point>& points, int w, int h) {
  // zeros takes rows first, so the height precedes the width. The outline is drawn again after the
  // fill so that border pixels count as part of the polygon.
  cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
  cv::fillPoly(m, std::vector<std::vector<cv::Point>>{points}, 255, cv::LINE_8);
  cv::polylines(m, std::vector<std::vector<cv::Point>>{points}, true, 255, 1, cv::LINE_8);
  return m;
}

// Counts directory entries other than the two dot entries. A folder that cannot be opened counts
// as 0.
int countFiles(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    }
    closedir(d);
  }
  return n;
}

TEST(PolygonFill, ConvexAndConcaveShapesMatchOpenCvPolygon) {
  const std::vector<std::vector<cv::Point>> shapes = {
      {{10, 10}, {20, 10}, {20, 20}},
      {{5, 5}, {60, 5}, {60, 50}, {30, 20}, {5, 50}},
      {{0, 0}, {63, 0}, {63, 63}, {0, 63}},
  };
  for (const auto& shape : shapes) {
    Image image(64, 64);
    setCurveFilledValue(shape, image.p, 254, 3, false);
    const cv::Mat oracle = polygonOracle(shape, 64, 64);
    EXPECT_EQ(cv::countNonZero(oracle), image.count(254)) << shape.size();
    // Both sides are 255/0 masks, so a non-zero result marks a pixel that differs. Equal totals
    // alone would miss a shifted shape. The printed vertex count (3, 5 or 4) tells which shape
    // failed.
    EXPECT_EQ(0, cv::countNonZero((image.mat() == 254) != oracle)) << shape.size();
  }
}

TEST(PolygonFill, FigureEightFillsBothLobes) {
  Image image(80, 40);
  // The two diagonals cross at (40, 20), leaving a left and a right triangle. Pixels are read as
  // (row, column): (20, 15) and (20, 65) lie in the lobes, while (12, 40) lies above the crossing
  // and stays 0.
  setCurveFilledValue({{10, 10}, {70, 30}, {70, 10}, {10, 30}}, image.p, 7, 3, false);
  EXPECT_EQ(7, image.mat().at<uchar>(20, 15));
  EXPECT_EQ(7, image.mat().at<uchar>(20, 65));
  EXPECT_EQ(0, image.mat().at<uchar>(12, 40));
}

TEST(PolygonFill, SinglePointAndRefusals) {
  Image image(32, 32);
  setCurveFilledValue({{5, 6}}, image.p, 9, 3, false);
  EXPECT_EQ(1, image.count(9));
  EXPECT_EQ(9, image.mat().at<uchar>(6, 5));

  FileLogCapture log;
  Image outside(32, 32);
  // Neither point fits in the 32 x 32 image. The call is made twice, yet one log message is
  // expected.
  setCurveFilledValue({{-5, 6}, {40, 40}}, outside.p, 9, 3, false);
  setCurveFilledValue({{-5, 6}, {40, 40}}, outside.p, 9, 3, false);
  EXPECT_EQ(0, outside.count(9));
  EXPECT_EQ(1, log.count("points.size()<1 "));

  setCurveFilledValue({}, outside.p, 9, 3, false);
  // A null image has no expectation of its own; the call just has to return.
  setCurveFilledValue({{1, 1}}, nullptr, 9, 3, false);
  Image colour(32, 32, 0, 3);
  setCurveFilledValue({{1, 1}, {10, 1}, {10, 10}}, colour.p, 9, 3, false);
  // reshape(1) views the three channels as one wide channel, so a change in any channel is
  // noticed.
  EXPECT_EQ(0, cv::countNonZero(colour.mat().reshape(1)));
}

TEST(PolygonFill, DebugImagesGoToTheDebugFolderOnlyInDebugMode) {
  testsupport::TempDir dir;
  setDebugImageFolder(dir.path() + "/");
  Image image(32, 32);
  setCurveFilledValue({{1, 1}, {20, 1}, {20, 20}}, image.p, 9, 3, false);
  EXPECT_EQ(0, countFiles(dir.path()));
  // Files stay in the folder between calls, so the quiet call has to come first for the counts 0
  // and then 2 to hold.
  setCurveFilledValue({{1, 1}, {20, 1}, {20, 20}}, image.p, 9, 3, true);
  EXPECT_EQ(2, countFiles(dir.path()));
}

TEST(AreaPaint, PaintsTheGrownEnclosedArea) {
  const std::vector<cv::Point> square = {{20, 20}, {40, 20}, {40, 40}, {20, 40}};
  struct Case {
    int color;
    int painted;
  };
  // Colour 0 is painted as 255, since a 0 would not show on the zero-filled image; other colours
  // are painted as given.
  for (const Case c : {Case{0, 255}, Case{254, 254}, Case{5, 5}}) {
    Image image(64, 64);
    erasaArea(closedStroke(square, 64, 64, c.color), image.p);
    // The enclosed 19 x 19 square grown within the work rectangle, which
    // starts one pixel before the outline and ends three after it.
    EXPECT_EQ(c.painted, image.mat().at<uchar>(30, 19)) << c.color;
    // The outline spans 20 to 40, so column 19 (20 - 1) is the first painted one and column 18
    // stays clear. At the far side 42 is the last painted index and 43 (40 + 3) the exclusive end,
    // for columns and rows alike.
    EXPECT_EQ(0, image.mat().at<uchar>(30, 18)) << c.color;
    EXPECT_EQ(c.painted, image.mat().at<uchar>(30, 42)) << c.color;
    EXPECT_EQ(0, image.mat().at<uchar>(30, 43)) << c.color;
    EXPECT_EQ(c.painted, image.mat().at<uchar>(42, 30)) << c.color;
    EXPECT_EQ(0, image.mat().at<uchar>(43, 30)) << c.color;
  }
}

TEST(AreaPaint, InnerPointsAreThePaintedPixels) {
  const TrailContainer t = closedStroke({{20, 20}, {40, 22}, {38, 45}, {30, 30}, {18, 40}}, 64, 64, 254);
  Image image(64, 64);
  erasaArea(t, image.p);
  const std::vector<cv::Point> inner = getInnerPointsOfClosedCurve(t, image.p, 0);
  // The pixel rectangle ends one pixel after the outline (40, 45).
  EXPECT_EQ(static_cast<size_t>(cv::countNonZero(image.mat()(cv::Rect(0, 0, 42, 47)) == 254)), inner.size());
  // Together with the equal count above, this shows that the list holds painted pixels rather than
  // just the right number of points.
  for (const auto& p : inner) EXPECT_EQ(254, image.mat().at<uchar>(p)) << p;
}

TEST(AreaPaint, ScalesFromTheDigitiserRange) {
  // The range is 640 for a 64-pixel image, a factor of 10, so 200 to 400 becomes 20 to 40. Pixel
  // (30, 30) is then inside and (10, 10) outside.
  TrailContainer t = closedStroke({{200, 200}, {400, 200}, {400, 400}, {200, 400}}, 640, 640, 254);
  Image image(64, 64);
  erasaArea(t, image.p);
  EXPECT_EQ(254, image.mat().at<uchar>(30, 30));
  EXPECT_EQ(0, image.mat().at<uchar>(10, 10));
}

TEST(AreaPaint, RefusesBadStrokesAndImages) {
  FileLogCapture log;
  TrailContainer shortFlags = closedStroke({{2, 2}, {20, 2}, {20, 20}}, 32, 32, 254);
  // Leaves three points with two flags; each of the two functions reports this with its own
  // message.
  shortFlags.flagDraw.pop_back();
  Image image(32, 32);
  erasaArea(shortFlags, image.p);
  EXPECT_EQ(1, log.count("bad size of flag and points"));
  EXPECT_TRUE(getInnerPointsOfClosedCurve(shortFlags, image.p, 0).empty());
  EXPECT_EQ(1, log.count("trailContainer.m_points.size()!=trailContainer.flagDraw.size()"));
  erasaArea(TrailContainer(), image.p);
  EXPECT_EQ(1, log.count(" erasaArea wrong m_points num, return"));
  const TrailContainer good = closedStroke({{2, 2}, {20, 2}, {20, 20}}, 32, 32, 254);
  erasaArea(good, nullptr);
  Image colour(32, 32, 0, 4);
  erasaArea(good, colour.p);
  // Checked after all the calls, so it covers each refused stroke that was aimed at this image.
  EXPECT_EQ(0, image.count(254));
  EXPECT_EQ(0, cv::countNonZero(colour.mat().reshape(1)));
  EXPECT_TRUE(getInnerPointsOfClosedCurve(TrailContainer(), image.p, 0).empty());
  EXPECT_TRUE(getInnerPointsOfClosedCurve(good, nullptr, 0).empty());
}

// White page with a black closed ring of radius 20 round (50, 50).
cv::Mat ringPage() {
  cv::Mat page(100, 100, CV_8UC1, cv::Scalar(255));
  cv::circle(page, {50, 50}, 20, 0, 2);
  return page;
}

TEST(FillTool, InsideARingGivesOneOuterContour) {
  cv::Mat page = ringPage();
  // Assigning a cv::Mat shares its pixels, so a clone is needed to notice a change to the page.
  const cv::Mat before = page.clone();
  const TrailContainer fill = fillCurveAndGenTrail(page, {50, 50}, 77, 0, 2, false, 30, 3);
  EXPECT_EQ(0, cv::countNonZero(page != before));
  // A failed fill has no contours worth reading, so stop here instead of indexing into them.
  ASSERT_EQ(0, fill.m_trailStatus);
  EXPECT_EQ(13, fill.penType);
  EXPECT_EQ(77, fill.penColor);
  ASSERT_EQ(1u, fill.m_contoursSrc.size());
  ASSERT_EQ(1u, fill.m_hierarchy.size());
  // The inner disc (radius about 19) grown by 2.
  EXPECT_NEAR(50 - 21, fill.rrd.upLeftPointX, 1);
  EXPECT_NEAR(50 + 21, fill.rrd.downRightPointX, 1);
  EXPECT_TRUE(judgePointIfInTrail({50, 50}, fill));
  EXPECT_FALSE(judgePointIfInTrail({5, 5}, fill));
  // A fill is described by its contours and hierarchy; it carries no stroke points.
  EXPECT_TRUE(fill.m_points.empty());
}

TEST(FillTool, AroundAnIslandGivesAHole) {
  cv::Mat page(100, 100, CV_8UC1, cv::Scalar(255));
  cv::rectangle(page, cv::Rect(40, 40, 20, 20), 0, cv::FILLED);
  const TrailContainer fill = fillCurveAndGenTrail(page, {10, 10}, 3, 0, 2, false, 30, 3);
  ASSERT_EQ(0, fill.m_trailStatus);
  ASSERT_EQ(2u, fill.m_contoursSrc.size());
  // Element 3 of a hierarchy entry is the parent index: contour 0 has none, and contour 1 is the
  // hole inside it.
  EXPECT_EQ(-1, fill.m_hierarchy[0][3]);
  EXPECT_EQ(0, fill.m_hierarchy[1][3]);
  EXPECT_FALSE(judgePointIfInTrail({50, 50}, fill));
  EXPECT_TRUE(judgePointIfInTrail({10, 10}, fill));
  // The page corner lies on the outer contour itself, and the border counts as inside.
  EXPECT_TRUE(judgePointIfInTrail({0, 99}, fill));
}

TEST(FillTool, EdgeFullImageIsFilledWithoutTheMaskFrame) {
  cv::Mat page(60, 80, CV_8UC1, cv::Scalar(255));
  cv::line(page, {40, 0}, {40, 59}, 0, 1);
  const TrailContainer fill = fillCurveAndGenTrail(page, {10, 30}, 3, 0, 2, false, 30, 3);
  ASSERT_EQ(1u, fill.m_contoursSrc.size());
  EXPECT_EQ(0, fill.rrd.upLeftPointX);
  EXPECT_EQ(0, fill.rrd.upLeftPointY);
  // The black line at column 40 limits the region to columns 0 to 39, and growing by 2 gives 41.
  // The other three sides are already at the page edge and stay there.
  EXPECT_EQ(41, fill.rrd.downRightPointX);
  EXPECT_EQ(59, fill.rrd.downRightPointY);
}

TEST(FillTool, Refusals) {
  FileLogCapture log;
  cv::Mat page = ringPage();
  // The seed lies on the black ring, not in the white disc it encloses.
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {50, 31}, 5, 0, 2, false, 30, 3).m_trailStatus);
  EXPECT_EQ(1, log.count("this is trail edge not fill"));

  cv::Mat region(20, 40, CV_8UC1, cv::Scalar(0));
  // A white strip of 29 x 1 pixels: refused with a minimum area of 30, accepted with 29. The
  // reported area is 29, so growth is not counted in it.
  region(cv::Rect(1, 1, 29, 1)).setTo(255);
  EXPECT_EQ(-1, fillCurveAndGenTrail(region, {10, 1}, 5, 0, 2, false, 30, 0).m_trailStatus);
  EXPECT_EQ(1, log.count("no fill, area is 29"));
  EXPECT_EQ(0, fillCurveAndGenTrail(region, {10, 1}, 5, 0, 2, false, 29, 0).m_trailStatus);

  cv::Mat empty;
  cv::Mat colour(20, 20, CV_8UC3, cv::Scalar(255, 255, 255));
  // The minimum area is 1 from here on, so the area limit is not what refuses these calls.
  EXPECT_EQ(-1, fillCurveAndGenTrail(empty, {1, 1}, 5, 0, 2, false, 1, 3).m_trailStatus);
  // The page is 100 wide, so x = 100 is the first column past the edge.
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {100, 1}, 5, 0, 2, false, 1, 3).m_trailStatus);
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {-1, 1}, 5, 0, 2, false, 1, 3).m_trailStatus);
  // 256 does not fit in an 8-bit pixel.
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {50, 50}, 256, 0, 2, false, 1, 3).m_trailStatus);
  EXPECT_EQ(-1, fillCurveAndGenTrail(colour, {5, 5}, 5, 0, 2, false, 1, 3).m_trailStatus);
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {50, 50}, 5, -1, 2, false, 1, 3).m_trailStatus);
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {50, 50}, 5, 0, -2, false, 1, 3).m_trailStatus);
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {50, 50}, 5, 0, 1 << 30, false, 1, 3).m_trailStatus);
  EXPECT_EQ(-1, fillCurveAndGenTrail(page, {50, 50}, 5, 0, 2, false, 1, 1 << 30).m_trailStatus);
  cv::Mat uniform(20, 20, CV_8UC1, cv::Scalar(255));
  // The last argument refused on the ring page just above is accepted here, so the refusal does
  // not depend on that value alone.
  EXPECT_EQ(0, fillCurveAndGenTrail(uniform, {5, 5}, 5, 0, 2, false, 1, 1 << 30).m_trailStatus);
}

TEST(FillTool, DebugMaskOnlyInDebugMode) {
  testsupport::TempDir dir;
  setDebugImageFolder(dir.path() + "/");
  cv::Mat page = ringPage();
  fillCurveAndGenTrail(page, {50, 50}, 5, 0, 2, false, 30, 3);
  EXPECT_EQ(0, countFiles(dir.path()));
  fillCurveAndGenTrail(page, {50, 50}, 5, 0, 2, true, 30, 3);
  EXPECT_EQ(1, countFiles(dir.path()));
}

std::vector<cv::Point2f> square(float x, float y, float side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

TEST(PointInContours, HolesAndIslands) {
  const std::vector<std::vector<cv::Point2f>> contours = {square(0, 0, 100), square(20, 20, 60), square(40, 40, 20),
                                                          square(200, 0, 10)};
  // Each entry is {next, previous, child, parent}, with -1 for none. Contour 0 contains hole 1,
  // which contains island 2; contour 3 is a separate outer shape beside 0.
  const std::vector<cv::Vec4i> hierarchy = {{3, -1, 1, -1}, {-1, -1, 2, 0}, {-1, -1, -1, 1}, {-1, 0, -1, -1}};
  struct Case {
    cv::Point2f p;
    bool inside;
  };
  // Nesting decides the result: (10, 10) is in one contour and filled, (30, 30) in two and so in
  // the hole, (50, 50) in three and filled again. (0, 50) sits on an edge, which counts as inside.
  for (const Case c : {Case{{10, 10}, true}, Case{{30, 30}, false}, Case{{50, 50}, true}, Case{{0, 50}, true},
                       Case{{205, 5}, true}, Case{{150, 5}, false}}) {
    EXPECT_EQ(c.inside, isPointInContourWithHierarchyFloat(contours, hierarchy, c.p)) << c.p;
  }
  TrailContainer t;
  t.m_contoursSrc = contours;
  t.m_hierarchy = hierarchy;
  t.rrd.upLeftPointX = 0;
  t.rrd.upLeftPointY = 0;
  t.rrd.downRightPointX = 210;
  t.rrd.downRightPointY = 100;
  EXPECT_TRUE(judgePointIfInTrail({50, 50}, t));
  EXPECT_FALSE(judgePointIfInTrail({30, 30}, t));
  // With the box cut off at x = 45, the point is rejected although the contours still contain it,
  // so the box matters as well as the contours.
  t.rrd.downRightPointX = 45;
  EXPECT_FALSE(judgePointIfInTrail({50, 50}, t));
}

TEST(PointInContours, MismatchedCountsAreRefused) {
  FileLogCapture log;
  const std::vector<std::vector<cv::Point2f>> contours = {square(0, 0, 10), square(1, 1, 2), square(5, 5, 2)};
  const std::vector<cv::Vec4i> hierarchy = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
  // The point is within the first square, so false comes from the 3 to 2 mismatch and not from the
  // geometry.
  EXPECT_FALSE(isPointInContourWithHierarchyFloat(contours, hierarchy, {5, 5}));
  EXPECT_EQ(1, log.count("3__________2"));
  TrailContainer t;
  t.m_contoursSrc = contours;
  t.m_hierarchy = hierarchy;
  t.rrd.downRightPointX = 100;
  t.rrd.downRightPointY = 100;
  EXPECT_FALSE(judgePointIfInTrail({5, 5}, t));
  EXPECT_FALSE(isPointInContourWithHierarchyFloat({}, {}, {5, 5}));
}

TEST(PointInContours, BadLinksAndCyclesAreRefused) {
  const std::vector<std::vector<cv::Point2f>> contours = {square(0, 0, 100), square(20, 20, 60), square(40, 40, 20)};
  // Valid indices are 0 to 2, plus -1 for none. In the last three rows the links never reach -1,
  // so a plain walk along them would not end.
  const std::vector<std::vector<cv::Vec4i>> bad = {
      {{-1, -1, 7, -1}, {-1, -1, -1, 0}, {-1, -1, -1, 0}},   // child out of range
      {{-1, -1, 1, -1}, {-9, -1, -1, 0}, {-1, -1, -1, 0}},   // sibling out of range
      {{-1, -1, 1, -1}, {1, -1, -1, 0}, {-1, -1, -1, 0}},    // sibling is itself
      {{-1, -1, 1, -1}, {2, -1, -1, 0}, {1, -1, -1, 0}},     // sibling loop
      {{-1, -1, 1, -1}, {-1, -1, 0, 0}, {-1, -1, -1, 0}},    // child is the ancestor
  };
  FileLogCapture log;
  for (size_t i = 0; i < bad.size(); ++i) {
    // (10, 10) lies only in the outermost square and would be inside with sound links, so false
    // here means the hierarchy was refused.
    EXPECT_FALSE(isPointInContourWithHierarchyFloat(contours, bad[i], {10, 10})) << i;
  }
  EXPECT_GE(log.count("contour hierarchy refused"), 1);
}

TEST(PointInContours, DeepNestingNeedsNoRecursion) {
  const int depth = 20000;
  std::vector<std::vector<cv::Point2f>> contours;
  std::vector<cv::Vec4i> hierarchy;
  for (int i = 0; i < depth; ++i) {
    const float d = static_cast<float>(i);
    // Contour i runs from i to 40001 - i, so each square lies strictly within the one before. The
    // innermost spans 19999 to 20002 and still contains the centre 20000.
    contours.push_back(square(d, d, 2.0f * depth - 2 * d + 1));
    // The links form a single chain: no siblings, child i + 1 except at the last, and parent i -
    // 1, which is -1 for the first.
    hierarchy.emplace_back(-1, -1, i + 1 < depth ? i + 1 : -1, i - 1);
  }
  // Inside all contours: an odd number of levels below the outermost.
  const float c = static_cast<float>(depth);
  // The depth is even, so the centre is in a hole and false is expected.
  EXPECT_EQ(depth % 2 == 1, isPointInContourWithHierarchyFloat(contours, hierarchy, {c, c}));
  // Contour 1 starts at 1, so this point is in the outermost square alone.
  EXPECT_TRUE(isPointInContourWithHierarchyFloat(contours, hierarchy, {0.5f, 0.5f}));
}

}  // namespace
