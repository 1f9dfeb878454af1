/*
 * Checks the helpers that wrap raw pixels as an image, pick strokes by size, collect their points
 * and draw them. The drawing tests build strokes with strokeOf, call one helper, and compare the
 * result pixel by pixel with an image that expectedLines draws from hand-worked coordinates.
 * Expected points are therefore final positions, after the move, stretch and scaling. Refused
 * input is recognised by an empty Mat, and for pointer2Mat by its log lines too.
 */
#include "tools/pointer2mat.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::FileLogCapture;

// A stroke through the points, every point drawn unless flags say otherwise.
TrailContainer strokeOf(const std::vector<cv::Point>& points, std::vector<bool> flags = {}) {
  TrailContainer t;
  t.m_points = points;
  // An empty list means every point is drawn. A list of another length than the points is passed
  // on as it is, which lets a test build a stroke whose flags don't match.
  t.flagDraw = flags.empty() ? std::vector<bool>(points.size(), true) : flags;
  return t;
}

// An image of the given size with lines of 255 through each polyline.
cv::Mat expectedLines(int rows, int cols, const std::vector<std::vector<cv::Point>>& polylines, int thickness) {
  cv::Mat image = cv::Mat::zeros(rows, cols, CV_8UC1);
  for (const auto& line : polylines) {
    // Starting at 1 means a polyline of no points or one point draws nothing, and separate
    // polylines are never joined.
    for (size_t j = 1; j < line.size(); ++j) cv::line(image, line[j - 1], line[j], cv::Scalar(255), thickness, cv::LINE_8);
  }
  return image;
}

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
  // Size and type come first because the element-wise comparison needs two images of the same
  // shape; && stops before it otherwise.
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// ---- pointer2Mat -----------------------------------------------------------

TEST(Pointer2MatTest, ViewsThePixelsWithoutCopying) {
  std::vector<unsigned char> pixels(60, 0);
  cv::Mat view = pointer2Mat(pixels.data(), 10, 6);
  EXPECT_EQ(view.type(), CV_8UC1);
  EXPECT_EQ(view.rows, 6);
  EXPECT_EQ(view.cols, 10);
  EXPECT_EQ(view.step[0], 10u);
  EXPECT_EQ(view.data, pixels.data());
  // Row 2, column 3 with rows of 10 bytes is byte 2 * 10 + 3 = 23, so the write must show up in
  // the vector.
  view.at<unsigned char>(2, 3) = 9;
  EXPECT_EQ(pixels[23], 9);

  // The fourth argument is the row length in bytes: row 1, column 1 is byte 12 + 1 = 13. Passing 0
  // below means packed rows, here 4 bytes.
  cv::Mat strided = pointer2Mat(pixels.data(), 4, 5, 12);
  EXPECT_EQ(strided.step[0], 12u);
  strided.at<unsigned char>(1, 1) = 8;
  EXPECT_EQ(pixels[13], 8);
  EXPECT_EQ(pointer2Mat(pixels.data(), 4, 5, 0).step[0], 4u);
}

TEST(Pointer2MatTest, NullPixelsGiveAnEmptyMat) {
  // Must exist before the calls whose log lines it counts.
  FileLogCapture capture;
  EXPECT_TRUE(pointer2Mat(nullptr, 10, 6).empty());
  EXPECT_TRUE(pointer2Mat(nullptr, 0, 0).empty());
  unsigned char pixel = 0;
  EXPECT_TRUE(pointer2Mat(&pixel, -1, 1).empty());
  // Three calls give an empty Mat but only two lines are expected, so an empty result is not
  // always logged.
  EXPECT_EQ(capture.count("pointer2Mat bad pixels or size"), 2);
}

// ---- filter ----------------------------------------------------------------

TEST(FilterTest, KeepsStrokesLargerThanSeventeenPixels) {
  struct Case {
    std::vector<cv::Point> points;
    bool kept;
  };
  // Sizes count both end pixels, so 0 to 17 is 18. One side above 17 is enough: 18 x 2 is kept, 17
  // x 17 is not.
  const Case cases[] = {
      {{{0, 0}, {17, 1}}, true},      // 18 wide, 2 high
      {{{5, 5}, {21, 21}}, false},    // 17 x 17
      {{{0, 0}, {0, 17}}, true},      // 1 wide, 18 high
      {{{3, 3}}, false},              // a single point
      {{}, false},                    // no points
      {{{-10, 0}, {7, 0}}, true},     // 18 wide at negative x
  };
  std::vector<TrailContainer> trails;
  for (size_t i = 0; i < std::size(cases); ++i) {
    trails.push_back(strokeOf(cases[i].points));
    // The case index travels with the stroke, so the survivors and their order can be read from
    // the result.
    trails.back().m_trailNumInPage = static_cast<int>(i);
  }
  std::vector<TrailContainer> kept = filter(trails);
  std::vector<int> keptNums;
  for (const auto& t : kept) keptNums.push_back(t.m_trailNumInPage);
  EXPECT_EQ(keptNums, (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(kept[0].m_points, cases[0].points);
}

// ---- TrailsContainer2Points ------------------------------------------------

TEST(TrailsContainer2PointsTest, TakesDrawnPointsOfConsistentStrokes) {
  std::vector<TrailContainer> trails;
  trails.push_back(strokeOf({{1, 1}, {2, 2}, {3, 3}}, {true, false, true}));
  // The mismatch drops the whole stroke, not just the point without a flag.
  trails.push_back(strokeOf({{4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}, {true, true, true, true}));  // 5 points, 4 flags
  trails.push_back(strokeOf({}));
  trails.push_back(strokeOf({{9, 9}}));
  EXPECT_EQ(TrailsContainer2Points(trails), (std::vector<cv::Point>{{1, 1}, {3, 3}, {9, 9}}));
  EXPECT_TRUE(TrailsContainer2Points({}).empty());
}

// ---- TrailsContainer2normalMat ---------------------------------------------

TEST(TrailsContainer2normalMatTest, DrawsEachStrokeAtItsOwnSize) {
  std::vector<TrailContainer> trails{strokeOf({{10, 20}, {14, 20}, {14, 23}})};
  // x runs from 10 to 14 and y from 20 to 23, so the image has 4 + 3 = 7 columns and 3 + 3 = 6
  // rows.
  cv::Mat image = TrailsContainer2normalMat(trails, 1);
  // 4 + 3 rows by 4 + 3 columns, moved to the origin.
  cv::Mat expected = expectedLines(6, 7, {{{0, 0}, {4, 0}, {4, 3}}}, 1);
  EXPECT_TRUE(sameImage(image, expected));
  // Five pixels across and four down share the corner: 5 + 4 - 1 = 8.
  EXPECT_EQ(cv::countNonZero(image), 8);

  cv::Mat thick = TrailsContainer2normalMat(trails, 3);
  EXPECT_TRUE(sameImage(thick, expectedLines(6, 7, {{{0, 0}, {4, 0}, {4, 3}}}, 3)));
}

TEST(TrailsContainer2normalMatTest, NoLineBetweenStrokes) {
  // The size comes from the extent of both strokes together: 10 + 3 columns, 20 + 3 rows. A line
  // joining them would leave nonzero pixels.
  std::vector<TrailContainer> singles{strokeOf({{10, 10}}), strokeOf({{20, 30}})};
  cv::Mat image = TrailsContainer2normalMat(singles, 1);
  EXPECT_EQ(image.rows, 23);
  EXPECT_EQ(image.cols, 13);
  EXPECT_EQ(cv::countNonZero(image), 0);

  std::vector<TrailContainer> two{strokeOf({{0, 0}, {5, 0}}), strokeOf({{0, 5}, {5, 5}})};
  EXPECT_TRUE(sameImage(TrailsContainer2normalMat(two, 1),
                        expectedLines(8, 8, {{{0, 0}, {5, 0}}, {{0, 5}, {5, 5}}}, 1)));
}

TEST(TrailsContainer2normalMatTest, UndrawnPointsDoNotJoinStrokes) {
  // The first stroke's middle point is not drawn; the second stroke still
  // gets its own line and none joins the two.
  std::vector<TrailContainer> trails{strokeOf({{0, 0}, {3, 3}, {6, 0}}, {true, false, true}),
                                     strokeOf({{0, 8}, {6, 8}})};
  // Skipping (3, 3) joins its neighbours directly, from (0, 0) to (6, 0).
  EXPECT_TRUE(sameImage(TrailsContainer2normalMat(trails, 1),
                        expectedLines(11, 9, {{{0, 0}, {6, 0}}, {{0, 8}, {6, 8}}}, 1)));
}

TEST(TrailsContainer2normalMatTest, RefusedInputsGiveAnEmptyMat) {
  std::vector<TrailContainer> trails{strokeOf({{0, 0}, {5, 5}})};
  EXPECT_TRUE(TrailsContainer2normalMat({}, 1).empty());
  EXPECT_TRUE(TrailsContainer2normalMat(trails, -1).empty());
  EXPECT_TRUE(TrailsContainer2normalMat(trails, 0).empty());
  // A stroke with no drawn point counts as nothing to draw.
  EXPECT_TRUE(TrailsContainer2normalMat({strokeOf({{1, 1}}, {false})}, 1).empty());
}

// ---- TrailsContainer2Mat ---------------------------------------------------

TEST(TrailsContainer2MatTest, ScalesIntoTheGivenSize) {
  struct Case {
    const char* name;
    std::vector<cv::Point> points;
    int size;
    std::vector<cv::Point> expected;
  };
  // W and H count both end pixels. In these rows S is the longer side plus 4, and points are
  // scaled by size / S. Wide strokes move right by 2; the tall ones move right by D = (H - W) / 2
  // and down by 2. The stretch multiplies y and drops the fraction. Zigzag's middle point: x = (20
  // + 2) * 50 / 25 = 44, y = 2 * 4 * 2 = 16.
  const Case cases[] = {
      // W 11, H 1: straight line, no stretch; S 15, D 2.
      {"flat line", {{100, 40}, {110, 40}}, 30, {{4, 0}, {24, 0}}},
      // W 21, H 5, ends at the same x: stretch 21 / 5 = 4; S 25, D 2.
      {"zigzag", {{0, 0}, {20, 2}, {0, 4}}, 50, {{4, 0}, {44, 16}, {4, 32}}},
      // W 1, H 11: S 15, D 5, y moved down by 2.
      {"vertical", {{7, 3}, {7, 13}}, 15, {{5, 2}, {5, 12}}},
      // W 1, H 4: D = round(1.5) = 2.
      {"half rounds up", {{0, 0}, {0, 3}}, 8, {{2, 2}, {2, 5}}},
      // W 61, H 21, ends far apart but a vertical jump at the start: stretch 2.
      {"vertical jump", {{0, 0}, {2, 20}, {60, 0}}, 65, {{2, 0}, {4, 40}, {62, 0}}},
      // Same extent without the jump: no stretch.
      {"no jump", {{0, 0}, {30, 20}, {60, 0}}, 65, {{2, 0}, {32, 20}, {62, 0}}},
  };
  for (const auto& c : cases) {
    cv::Mat image = TrailsContainer2Mat({strokeOf(c.points)}, c.size, c.size, 1);
    EXPECT_TRUE(sameImage(image, expectedLines(c.size, c.size, {c.expected}, 1))) << c.name;
  }
}

TEST(TrailsContainer2MatTest, WidthAndHeightScaleSeparately) {
  // W 1, H 11: S 15, D 5.
  cv::Mat image = TrailsContainer2Mat({strokeOf({{0, 0}, {0, 10}})}, 30, 15, 2);
  EXPECT_TRUE(sameImage(image, expectedLines(15, 30, {{{10, 2}, {10, 12}}}, 2)));
}

TEST(TrailsContainer2MatTest, StrokesStaySeparate) {
  // Extent 11 x 11: S 15, D 0.
  std::vector<TrailContainer> trails{strokeOf({{0, 0}, {10, 0}}), strokeOf({{0, 10}, {10, 10}})};
  cv::Mat image = TrailsContainer2Mat(trails, 15, 15, 1);
  // With equal sides nothing moves sideways, and y still goes down by 2.
  EXPECT_TRUE(sameImage(image, expectedLines(15, 15, {{{0, 2}, {10, 2}}, {{0, 12}, {10, 12}}}, 1)));
}

TEST(TrailsContainer2MatTest, RefusedOrEmptyInputs) {
  std::vector<TrailContainer> trails{strokeOf({{0, 0}, {5, 5}})};
  EXPECT_TRUE(TrailsContainer2Mat(trails, -1, 10, 1).empty());
  EXPECT_TRUE(TrailsContainer2Mat(trails, 10, -1, 1).empty());
  EXPECT_TRUE(TrailsContainer2Mat(trails, 10, 10, -1).empty());
  EXPECT_TRUE(TrailsContainer2Mat(trails, 10, 10, 0).empty());
  // Unlike TrailsContainer2normalMat, no strokes here give a black image of the requested size,
  // not an empty Mat.
  cv::Mat blank = TrailsContainer2Mat({}, 12, 9, 1);
  EXPECT_EQ(blank.rows, 9);
  EXPECT_EQ(blank.cols, 12);
  EXPECT_EQ(cv::countNonZero(blank), 0);
}

}  // namespace
