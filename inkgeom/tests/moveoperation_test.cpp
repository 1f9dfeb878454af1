/*
 * Checks what begin2ShiftTrails sets up before a selection of strokes is moved: the real position,
 * the wider body, the margin, and the common digitiser range of the copied strokes. The outline
 * drives the rectangles, while m_points, maxX and maxY drive the rescaling, so a test fills in
 * just the part it needs. Results are read from the move object because the caller's list is left
 * as it was.
 */
#include "tools/moveoperation.h"

#include <gtest/gtest.h>

#include "draw_line/cimage.h"

namespace {

// A stroke whose outline spans (x, y) to (x + w - 1, y + h - 1).
TrailContainer outlined(int x, int y, int w, int h) {
  TrailContainer t;
  // Both corners are inclusive, hence the - 1: outlined(101, 200, 40, 30) ends at (140, 229), and
  // its bounding rectangle is 40 x 30 again.
  t.m_contoursSrc = {{cv::Point2f(x, y), cv::Point2f(x + w - 1, y + h - 1)}};
  return t;
}

struct Page {
  Page() : image(kelvoCreateImage(1404, 1872, 1, 255)) {}
  ~Page() { kelvoDestroyImage(image); }
  CIMAGE* image;
};

TEST(MoveObject, StartsEmpty) {
  MOVEOBJECT move;
  EXPECT_EQ(cv::Rect_<float>(0, 0, 0, 0), move.getShiftTrailsPosition());
  EXPECT_EQ(cv::Rect_<float>(0, 0, 0, 0), move.getShiftTrailsRealPosition());
  EXPECT_EQ(nullptr, move.m_framBuffCimgae);
  EXPECT_FALSE(move.m_shiftBegun);
}

TEST(MoveObject, SmallSelectionGetsA180Body) {
  Page page;
  std::vector<TrailContainer> trails = {outlined(101, 200, 40, 30)};
  MOVEOBJECT move;
  ASSERT_TRUE(move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT));
  EXPECT_EQ(5, move.m_rectBiggerSize);
  EXPECT_EQ(cv::Rect_<float>(96, 195, 50, 40), move.getShiftTrailsRealPosition());
  // The 180 x 180 body shares the centre (121, 215) of the real position. That gives x = 121 - 90
  // = 31, made even as 30, and y = 215 - 90 = 125, which stays odd.
  EXPECT_EQ(cv::Rect_<float>(30, 125, 180, 180), move.getShiftTrailsPosition());
  EXPECT_EQ(1404, move.m_axisRectShiftBody.maxX);
  EXPECT_EQ(1872, move.m_axisRectShiftBody.maxY);
  EXPECT_EQ(page.image, move.m_pageCimage);
  EXPECT_TRUE(move.m_shiftBegun);
}

TEST(MoveObject, OddPositionsBecomeEven) {
  Page page;
  // Outline from x = -2 of width 41: grown by 5 gives x -7, width 51.
  std::vector<TrailContainer> trails = {outlined(-2, 0, 41, 300)};
  MOVEOBJECT move;
  move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
  const auto real = move.getShiftTrailsRealPosition();
  // An odd x moves towards zero, -7 to -6, while an odd width grows, 51 to 52.
  EXPECT_EQ(-6, real.x);
  EXPECT_EQ(52, real.width);
  EXPECT_EQ(310, real.height);
}

TEST(MoveObject, MarginFollowsEnlargement) {
  Page page;
  struct Case {
    int firstMaxX;
    double factor;
    int margin;
  };
  // The wider margin needs both conditions: a stroke enlarged by 6, and a digitiser range on the
  // first stroke. The factor sits on the second stroke, so looking at the first alone would miss
  // it.
  const Case cases[] = {{16224, 6.0, 19}, {16224, 5.0, 5}, {0, 6.0, 5}};
  for (const Case& c : cases) {
    std::vector<TrailContainer> trails = {outlined(500, 500, 300, 300), outlined(600, 600, 10, 10)};
    trails[0].maxX = c.firstMaxX;
    trails[0].maxY = 21632;
    trails[1].m_factorResize = c.factor;
    MOVEOBJECT move;
    move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
    EXPECT_EQ(c.margin, move.m_rectBiggerSize) << c.firstMaxX << " " << c.factor;
  }
}

TEST(MoveObject, CopiesShareTheFirstDigitiserRange) {
  Page page;
  std::vector<TrailContainer> trails = {outlined(0, 0, 10, 10), outlined(0, 0, 10, 10), outlined(0, 0, 10, 10)};
  trails[0].maxX = 16224;
  trails[0].maxY = 21632;
  trails[1].maxX = 15819;
  trails[1].maxY = 11864;
  // The first point is the far end of its own range and must land on the far end of the new one. X
  // and y are scaled separately, each by its own pair of maxima.
  trails[1].m_points = {{15819, 11864}, {1, 1}};
  trails[2].m_points = {{7, 7}};
  MOVEOBJECT move;
  move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
  EXPECT_EQ(cv::Point(16224, 21632), move.m_trails[1].m_points[0]);
  EXPECT_EQ(cv::Point(1, 2), move.m_trails[1].m_points[1]);  // 1.0256 and 1.823
  EXPECT_EQ(16224, move.m_trails[1].maxX);
  EXPECT_EQ(cv::Point(7, 7), move.m_trails[2].m_points[0]);  // no range: untouched
  EXPECT_EQ(0, move.m_trails[2].maxX);
  EXPECT_EQ(cv::Point(15819, 11864), trails[1].m_points[0]);  // the caller's list stays
}

// The rescaled coordinate is round(x * max0 / max) exactly: products that
// land on a half go away from zero, even where a double quotient max0 / max
// would put them just below the half.
TEST(MoveObject, RescaledPointsRoundExactHalvesAwayFromZero) {
  const struct {
    int max0, max, x, expected;
  } cases[] = {
      {11864, 21632, 1352, 742},    // 741.5
      {11864, 21632, -1352, -742},  // -741.5
      {11864, 21632, 21632, 11864},
      {3, 2, 1, 2},                 // 1.5
      {16224, 15819, 15819, 16224},
      {21632, 11864, 741, 1351},    // 1351.09
  };
  Page page;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " * " + std::to_string(c.max0) + " / " + std::to_string(c.max));
    std::vector<TrailContainer> trails = {outlined(0, 0, 10, 10), outlined(0, 0, 10, 10)};
    // Giving both axes the same range lets one value test x and y together.
    trails[0].maxX = trails[0].maxY = c.max0;
    trails[1].maxX = trails[1].maxY = c.max;
    trails[1].m_points = {{c.x, c.x}};
    MOVEOBJECT move;
    move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
    EXPECT_EQ(cv::Point(c.expected, c.expected), move.m_trails[1].m_points[0]);
  }
}

TEST(MoveObject, LineFormAndStubs) {
  MOVEOBJECT move;
  TrailContainer line;
  std::vector<TrailContainer> trails = {outlined(0, 0, 10, 10)};
  // The overload for a selection line returns false and takes over no strokes, so the queries
  // after it find empty lists and a zero body.
  EXPECT_FALSE(move.begin2ShiftTrails(line, trails, 0.5, {}, nullptr, nullptr, TITLE_AT_TOP));
  EXPECT_TRUE(move.m_trails.empty());
  EXPECT_TRUE(move.getTrailsInSelectedLine().empty());
  EXPECT_TRUE(move.getTrailsOuterSelectedLine().empty());
  move.adjustSelectedLine();
  EXPECT_EQ(cv::Rect_<float>(0, 0, 0, 0), move.getShiftBodyPosition());
}

}  // namespace
