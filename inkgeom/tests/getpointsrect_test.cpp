// Inclusive bounding rectangles of points, contours and strokes, and the
// recognition rectangle of points.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <random>
#include <vector>

#include "tools/getpointsrect.h"
#include "tools/pagerange.h"

namespace {

// All other fields keep their defaults, and a stroke with default fields counts in
// getContoursRect.
TrailContainer withContours(std::vector<std::vector<cv::Point2f>> contours) {
  TrailContainer t;
  t.m_contoursSrc = std::move(contours);
  return t;
}

}  // namespace

// Both end pixels belong to the rectangle, so a size is max - min + 1. In the second case x runs
// from 3 to 10, giving width 8, and y from -2 to 8, giving height 11. A single point, or the same
// point twice, gives 1 by 1.
TEST(GetPointsRectTest, IntegerPoints) {
  struct Case {
    std::vector<cv::Point> points;
    cv::Rect rect;
    int minX, minY, maxX, maxY;
  };
  const Case cases[] = {
      {{{5, 7}}, {5, 7, 1, 1}, 5, 7, 5, 7},
      {{{3, 4}, {10, -2}, {7, 8}}, {3, -2, 8, 11}, 3, -2, 10, 8},
      {{{-4, -4}, {-4, -4}}, {-4, -4, 1, 1}, -4, -4, -4, -4},
      {{{0, 0}, {1403, 1871}}, {0, 0, 1404, 1872}, 0, 0, 1403, 1871},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.points));
    EXPECT_EQ(getPointsRect(c.points), c.rect);
    // The starting 99 must be overwritten, not merged: with points at 5 and 7 a merged maximum
    // would stay 99.
    int minX = 99, minY = 99, maxX = 99, maxY = 99;
    EXPECT_EQ(getPointsRect(c.points, minX, minY, maxX, maxY), c.rect);
    EXPECT_EQ(minX, c.minX);
    EXPECT_EQ(minY, c.minY);
    EXPECT_EQ(maxX, c.maxX);
    EXPECT_EQ(maxY, c.maxY);
  }
}

TEST(GetPointsRectTest, EmptyIntegerListGivesZeroRectAndLeavesTheExtremes) {
  EXPECT_EQ(getPointsRect(std::vector<cv::Point>{}), cv::Rect(0, 0, 0, 0));
  int minX = 1, minY = 2, maxX = 3, maxY = 4;
  EXPECT_EQ(getPointsRect(std::vector<cv::Point>{}, minX, minY, maxX, maxY), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(minX, 1);
  EXPECT_EQ(minY, 2);
  EXPECT_EQ(maxX, 3);
  EXPECT_EQ(maxY, 4);
}

// The float form adds 1 as well: from 1.5 to 4.0 the width is 4.0 - 1.5 + 1 = 3.5. The fractions
// are kept.
TEST(GetPointsRectTest, FloatPoints) {
  struct Case {
    std::vector<cv::Point2f> points;
    cv::Rect2f rect;
  };
  const Case cases[] = {
      {{{1.5f, 2.5f}, {4.0f, -1.0f}}, {1.5f, -1.0f, 3.5f, 4.5f}},
      {{{0.25f, 0.75f}}, {0.25f, 0.75f, 1.0f, 1.0f}},
      {{{-2.f, -3.f}, {-1.f, 5.f}, {-2.5f, 0.f}}, {-2.5f, -3.f, 2.5f, 9.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.points));
    EXPECT_EQ(getPointsRect(c.points), c.rect);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    EXPECT_EQ(getPointsRect(c.points, minX, minY, maxX, maxY), c.rect);
    EXPECT_FLOAT_EQ(minX, c.rect.x);
    EXPECT_FLOAT_EQ(minY, c.rect.y);
    // Taking the added 1 off again gives back the largest coordinate.
    EXPECT_FLOAT_EQ(maxX, c.rect.x + c.rect.width - 1.f);
    EXPECT_FLOAT_EQ(maxY, c.rect.y + c.rect.height - 1.f);
  }
  float minX = 7.f, minY = 7.f, maxX = 7.f, maxY = 7.f;
  EXPECT_EQ(getPointsRect(std::vector<cv::Point2f>{}, minX, minY, maxX, maxY), cv::Rect2f(0, 0, 0, 0));
  EXPECT_EQ(getPointsRect(std::vector<cv::Point2f>{}), cv::Rect2f(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(minX, 7.f);
  EXPECT_FLOAT_EQ(maxY, 7.f);
}

// A stroke's contour rectangle equals the one the page's contour rectangle
// takes of the same stroke point by point: contours of every length (odd,
// even, empty), points that are not numbers, infinities and the page's edges.
TEST(GetContourRectTest, StrokeRectEqualsThePointByPointRect) {
  std::mt19937 rng(51);
  // The values of 3.0e9 lie outside the int range, where a plain float to int conversion is
  // undefined.
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 3.0e9f, -3.0e9f};
  for (int n = 0; n < 2000; ++n) {
    std::vector<std::vector<cv::Point2f>> contours(rng() % 4);
    for (auto& c : contours) {
      c.resize(rng() % 21);
      for (cv::Point2f& p : c) {
        auto coordinate = [&]() {
          // About one coordinate in twelve is special; the rest are sevenths from about -71 to
          // 500. The cast to int comes before the subtraction because the generator's result is
          // unsigned and would wrap below zero.
          return rng() % 12 == 0 ? specials[rng() % 7] : static_cast<float>(static_cast<int>(rng() % 4000) - 500) / 7.0f;
        };
        // Separate statements fix the order of the draws, so x takes its value before y.
        p.x = coordinate();
        p.y = coordinate();
      }
    }
    TrailContainer t = withContours(contours);
    SCOPED_TRACE(testing::PrintToString(contours));
    ASSERT_EQ(getContourRect(t), getContoursRect(std::vector<TrailContainer>{t}));
  }
}

// The corner is truncated toward zero, but the size is truncated only after max - min + 1 is taken
// in floats. In the second case y runs from -2.5 to 0.5: the top is -2 and the height 0.5 + 2.5 +
// 1 = 4, whereas truncated ends -2 and 0 would give 3. An empty contour beside a filled one does
// not pull the rectangle to the origin.
TEST(GetContourRectTest, StrokeContoursAreTruncated) {
  struct Case {
    std::vector<std::vector<cv::Point2f>> contours;
    cv::Rect rect;
  };
  const Case cases[] = {
      {{{{1.7f, 2.2f}, {10.9f, 3.0f}}, {{5.0f, 20.6f}}}, {1, 2, 10, 19}},
      {{{{-3.5f, -2.5f}, {-1.5f, 0.5f}}}, {-3, -2, 3, 4}},
      {{{{4.f, 4.f}}}, {4, 4, 1, 1}},
      {{{}, {{2.f, 3.f}}}, {2, 3, 1, 1}},
      {{}, {0, 0, 0, 0}},
      {{{}, {}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.contours));
    EXPECT_EQ(getContourRect(withContours(c.contours)), c.rect);
  }
}

TEST(GetContourRectTest, IntegerContours) {
  // The extremes run across both contours: x from -3 to 5 gives 9, y from 2 to 9 gives 8.
  EXPECT_EQ(getContourRect(std::vector<std::vector<cv::Point>>{{{1, 2}, {5, 9}}, {{-3, 4}}}), cv::Rect(-3, 2, 9, 8));
  EXPECT_EQ(getContourRect(std::vector<std::vector<cv::Point>>{{{6, 6}}}), cv::Rect(6, 6, 1, 1));
  EXPECT_EQ(getContourRect(std::vector<std::vector<cv::Point>>{}), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(getContourRect(std::vector<std::vector<cv::Point>>{{}}), cv::Rect(0, 0, 0, 0));
}

TEST(GetContoursRectTest, LeavesOutHelperErasedAndRemovedStrokes) {
  std::vector<TrailContainer> strokes;
  strokes.push_back(withContours({{{0.f, 0.f}, {10.f, 10.f}}}));
  // Each stroke to be left out lies well outside the first one, so counting it by mistake would
  // visibly change the rectangle.
  TrailContainer penType3 = withContours({{{-100.f, -100.f}}});
  penType3.penType = 3;
  TrailContainer penType4 = withContours({{{500.f, 500.f}}});
  penType4.penType = 4;
  TrailContainer white = withContours({{{600.f, 600.f}}});
  white.penColor = 255;
  TrailContainer removed = withContours({{{700.f, 700.f}}});
  removed.m_trailStatus = -1;
  // These values sit right beside the excluded ones: colour 254 next to 255, type 5 next to 4, and
  // a positive status. The stroke must count, which shows that the filters are not wider than
  // intended.
  TrailContainer kept = withContours({{{20.5f, 30.5f}}});
  kept.penColor = 254;
  kept.penType = 5;
  kept.m_trailStatus = 1;
  strokes.push_back(penType3);
  strokes.push_back(penType4);
  strokes.push_back(white);
  strokes.push_back(removed);
  EXPECT_EQ(getContoursRect(strokes), cv::Rect(0, 0, 11, 11));
  strokes.push_back(kept);
  // The sizes come from 20.5 - 0 + 1 = 21.5 and 30.5 - 0 + 1 = 31.5, truncated to 21 and 31.
  EXPECT_EQ(getContoursRect(strokes), cv::Rect(0, 0, 21, 31));
}

TEST(GetContoursRectTest, NothingToMeasureGivesZeroRect) {
  TrailContainer removed = withContours({{{700.f, 700.f}}});
  // A negative status other than -1 also removes a stroke.
  removed.m_trailStatus = -4;
  EXPECT_EQ(getContoursRect({removed}), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(getContoursRect({}), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(getContoursRect({TrailContainer()}), cv::Rect(0, 0, 0, 0));
}

// The lower right corner is the maximum itself, without the added 1 of the rectangles. The key
// point is the integer half of the sum of the extremes: (3 + 10) / 2 = 6 and (-2 + 8) / 2 = 3.
TEST(GetRRDPoistionTest, SetsCornersAndCentreAndKeepsTheName) {
  struct Case {
    std::vector<cv::Point> points;
    int minX, minY, maxX, maxY, keyX, keyY;
  };
  const Case cases[] = {
      {{{3, 4}, {10, -2}, {7, 8}}, 3, -2, 10, 8, 6, 3},
      {{{-3, -3}, {0, 0}}, -3, -3, 0, 0, -1, -1},  // truncated toward zero
      {{{5, 5}}, 5, 5, 5, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.points));
    RecogResultData rrd;
    // A name set beforehand must survive, as only the position fields are filled in.
    rrd.predictName = "circle";
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    getRRDPoistion(c.points, minX, minY, maxX, maxY, rrd);
    EXPECT_EQ(minX, c.minX);
    EXPECT_EQ(minY, c.minY);
    EXPECT_EQ(maxX, c.maxX);
    EXPECT_EQ(maxY, c.maxY);
    EXPECT_EQ(rrd.upLeftPointX, c.minX);
    EXPECT_EQ(rrd.upLeftPointY, c.minY);
    EXPECT_EQ(rrd.downRightPointX, c.maxX);
    EXPECT_EQ(rrd.downRightPointY, c.maxY);
    EXPECT_EQ(rrd.keyPointX, c.keyX);
    EXPECT_EQ(rrd.keyPointY, c.keyY);
    EXPECT_EQ(rrd.predictName, "circle");
  }
}

TEST(GetRRDPoistionTest, EmptyListUsesTheCallersExtremes) {
  RecogResultData rrd;
  int minX = 1, minY = 2, maxX = 5, maxY = 7;
  // With no points the passed extremes act as input: they stay as they are and the record is built
  // from them, with key point (1 + 5) / 2 = 3 and (2 + 7) / 2 = 4. Callers must therefore set them
  // before passing an empty list.
  getRRDPoistion({}, minX, minY, maxX, maxY, rrd);
  EXPECT_EQ(minX, 1);
  EXPECT_EQ(maxY, 7);
  EXPECT_EQ(rrd.upLeftPointX, 1);
  EXPECT_EQ(rrd.upLeftPointY, 2);
  EXPECT_EQ(rrd.downRightPointX, 5);
  EXPECT_EQ(rrd.downRightPointY, 7);
  EXPECT_EQ(rrd.keyPointX, 3);
  EXPECT_EQ(rrd.keyPointY, 4);
  EXPECT_EQ(rrd.predictName, "others");
}

// Damaged notes hold coordinates far past any page: the rectangles reach the
// edge of the page range and stop there.
TEST(GetPointsRectTest, PointsAtTheIntLimitsAreClippedToThePageRange) {
  constexpr int L = kPageCoordinateLimit;
  // Clipping has to come before the width is taken, as 4799 - INT_MIN + 1 does not fit an int.
  EXPECT_EQ(getPointsRect(std::vector<cv::Point>{{4799, 10}, {INT_MIN, 20}}), cv::Rect(-L, 10, 4799 + L + 1, 11));
  // A point beyond both limits lands on the edge and still gives a 1 by 1 rectangle.
  EXPECT_EQ(getPointsRect(std::vector<cv::Point>{{INT_MAX, INT_MIN}}), cv::Rect(L, -L, 1, 1));
  EXPECT_EQ(getPointsRect(std::vector<cv::Point>{{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}}),
            cv::Rect(-L, -L, 2 * L + 1, 2 * L + 1));
  // The extremes are those of the points as given.
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Only the rectangle is clipped. A caller that subtracts these extremes can overflow: INT_MAX -
  // (-5) is past the int range.
  getPointsRect(std::vector<cv::Point>{{INT_MAX, 3}, {-5, INT_MIN}}, minX, minY, maxX, maxY);
  EXPECT_EQ(minX, -5);
  EXPECT_EQ(maxX, INT_MAX);
  EXPECT_EQ(minY, INT_MIN);
  EXPECT_EQ(maxY, 3);
}

TEST(GetContourRectTest, OutlineValuesPastThePageAreClippedAndNotNumbersLeftOut) {
  constexpr int L = kPageCoordinateLimit;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<std::vector<cv::Point2f>> contours;
    cv::Rect rect;
  };
  // Infinities and huge values are held at the limit, while a value that is not a number is
  // skipped for its own coordinate only. In the third case {nan, 250} still extends y to 250,
  // giving height 51, and {120, nan} extends x to 120, giving width 21. With no usable number the
  // result is the zero rectangle.
  const Case cases[] = {
      {{{{100.f, 200.f}, {4.1587e29f, 210.f}}}, {100, 200, L - 100 + 1, 11}},
      {{{{99.f, 200.f}, {-inf, 1.85e38f}}}, {-L, 200, L + 99 + 1, L - 200 + 1}},
      {{{{100.f, 200.f}, {nan, 250.f}}, {{120.f, nan}}}, {100, 200, 21, 51}},
      {{{{nan, nan}}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.contours));
    EXPECT_EQ(getContourRect(withContours(c.contours)), c.rect);
    // Adding a stroke without contours must leave the result unchanged.
    EXPECT_EQ(getContoursRect({withContours(c.contours), TrailContainer()}), c.rect);
  }
}

// Lists of any length, two points a step and an odd one after, give the
// extremes and rectangle a point-by-point walk gives, values at the int
// limits included.
TEST(GetPointsRectTest, IntegerListsEqualAPointByPointWalk) {
  std::mt19937 rng(41);
  const int pick[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
  for (int round = 0; round < 4000; ++round) {
    // Lengths from 0 to 11 cover the empty list as well as odd and even counts.
    std::vector<cv::Point> points(static_cast<size_t>(rng() % 12));
    for (cv::Point& p : points) {
      auto value = [&] {
        return rng() % 8 == 0 ? pick[rng() % 7] : static_cast<int>(rng() % 4001) - 2000;
      };
      p = cv::Point(value(), value());
    }
    int minX = 7, minY = 7, maxX = 7, maxY = 7;
    const cv::Rect got = getPointsRect(points, minX, minY, maxX, maxY);
    if (points.empty()) {
      EXPECT_EQ(got, cv::Rect(0, 0, 0, 0));
      // The four starting values of 7 add up to 28, so the sum shows they were left alone.
      EXPECT_EQ(minX + minY + maxX + maxY, 28);
      continue;
    }
    // These inverted starting values are meaningful only once a point has been seen, which is why
    // empty lists leave the round above.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const cv::Point& p : points) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    ASSERT_EQ(cv::Vec4i(minX, minY, maxX, maxY), cv::Vec4i(x0, y0, x1, y1)) << "round " << round;
    // The extremes are held to the page range before the subtraction, because INT_MAX - INT_MIN
    // would overflow.
    const int32_t x = pageHeld(x0), y = pageHeld(y0);
    ASSERT_EQ(got, cv::Rect(x, y, pageHeld(x1) - x + 1, pageHeld(y1) - y + 1)) << "round " << round;
  }
}
