// Frame conversions, rectangle growth and scaling, point and angle helpers,
// write-disable areas and stroke numbering.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "support/test_support.h"

namespace {

// The braces value-initialise the other members, so no pixel data is attached. That is enough for
// the conversions below, which need only the height. It is narrowed to int16_t and must fit in 16
// bits.
CIMAGE imageOfHeight(int height) {
  CIMAGE image{};
  image.width = 64;
  image.height = static_cast<int16_t>(height);
  return image;
}

// Sets just the stroke number, the one member the numbering functions are tested on.
TrailContainer numbered(int n) {
  TrailContainer t;
  t.m_trailNumInPage = n;
  return t;
}

// Order and duplicates are kept, which the list-range test relies on when it addresses strokes by
// position.
std::vector<TrailContainer> numberedList(const std::vector<int>& numbers) {
  std::vector<TrailContainer> out;
  for (int n : numbers) out.push_back(numbered(n));
  return out;
}

}  // namespace

// ---- Screen constants ------------------------------------------------------------

TEST(ScreenConstantsTest, InitialValues) {
  // The names ending in _1 hold the last valid index, one less than the size. The EPDC sizes are
  // the screen sizes swapped, matching a frame turned by a quarter. The expected values in the
  // conversion tests are built on 1403 and 1871.
  EXPECT_EQ(SCREEN_WIDTH, 1404);
  EXPECT_EQ(SCREEN_HEIGHT, 1872);
  EXPECT_EQ(SCREEN_WIDTH_1, 1403);
  EXPECT_EQ(SCREEN_HEIGHT_1, 1871);
  EXPECT_EQ(EPDC_WIDTH, 1872);
  EXPECT_EQ(EPDC_HEIGHT, 1404);
  EXPECT_EQ(DEFAULT_ORITENTION, 270);
}

// ---- Frame conversions -----------------------------------------------------------

TEST(FrameConversionTest, PointAxes) {
  // Left-up to right-up maps (x, y) to (y, 1403 - x), so (10, 20) becomes (20, 1393). The way back
  // maps (x, y) to (1403 - y, x). Points are not clamped: (1403, 1871) taken the wrong way gives x
  // = 1403 - 1871 = -468.
  struct Case {
    cv::Point in, lUpToRUp, rUpToLUp;
  };
  const Case cases[] = {
      {{10, 20}, {20, 1393}, {1383, 10}},
      {{0, 0}, {0, 1403}, {1403, 0}},
      {{1403, 1871}, {1871, 0}, {-468, 1403}},
      {{-5, 7}, {7, 1408}, {1396, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in);
    EXPECT_EQ(cvtPointAxes(c.in), c.lUpToRUp);
    EXPECT_EQ(cvtPointAxes_lUp0_2_rUp0(c.in), c.lUpToRUp);
    EXPECT_EQ(cvtPointAxes_rUp0_2_lUp0(c.in), c.rUpToLUp);
    // The two directions are exact inverses, even for points off the screen such as (-5, 7).
    EXPECT_EQ(cvtPointAxes_rUp0_2_lUp0(cvtPointAxes(c.in)), c.in);
  }
}

// The image's height takes the place of the screen width, so x = 10 in an image of height 100
// becomes y = 99 - 10 = 89.
TEST(FrameConversionTest, PointAxesInAnImageUseItsHeight) {
  const CIMAGE image = imageOfHeight(100);
  EXPECT_EQ(cvtPointAxes_lUp0_2_rUp0(image, cv::Point(10, 20)), cv::Point(20, 89));
  EXPECT_EQ(cvtPointAxes_lUp0_2_rUp0(image, cv::Point(0, 0)), cv::Point(0, 99));
  EXPECT_EQ(cvtPointAxes_lUp0_2_rUp0(image, cv::Point(99, 5)), cv::Point(5, 0));
}

// A rectangle maps to (y, 1404 - x - width, height, width): its right end becomes the new top, so
// {100, 50, 30, 40} gets y = 1404 - 130 = 1274. When the right end is at or left of 0 the result
// would pass the last row, and y is held at 1403. The size is not reduced in that case.
TEST(FrameConversionTest, RectAxesLeftUpToRightUp) {
  struct Case {
    cv::Rect in, out;
  };
  const Case cases[] = {
      {{0, 0, 10, 20}, {0, 1394, 20, 10}},
      {{100, 50, 30, 40}, {50, 1274, 40, 30}},
      {{-10, 5, 10, 7}, {5, 1403, 7, 10}},  // right end at 0
      {{-20, 5, 10, 7}, {5, 1403, 7, 10}},
      {{1403, 0, 1, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in);
    EXPECT_EQ(cvtRectAxes_lUp0_2_rUp0(c.in), c.out);
  }
}

// The reverse maps to (1404 - y - height, x, height, width). For {50, 1274, 40, 30} the new x is
// 1404 - 1304 = 100. A lower end at or above 0 is held at x = 1403, again with the size kept.
TEST(FrameConversionTest, RectAxesRightUpToLeftUp) {
  struct Case {
    cv::Rect in, out;
  };
  const Case cases[] = {
      {{0, 1394, 20, 10}, {0, 0, 10, 20}},
      {{50, 1274, 40, 30}, {100, 50, 30, 40}},
      {{5, -10, 7, 10}, {1403, 5, 10, 7}},  // lower end at 0
      {{5, -30, 7, 10}, {1403, 5, 10, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in);
    EXPECT_EQ(cvtRectAxes_rUp0_2_lUp0(c.in), c.out);
  }
}

// With height 100, {10, 20, 30, 40} gets y = 100 - 10 - 30 = 60. The second rectangle ends at x =
// 0, so its y of 100 is held at 99.
TEST(FrameConversionTest, RectAxesInAnImageUseItsHeight) {
  const CIMAGE image = imageOfHeight(100);
  EXPECT_EQ(cvtRectAxes_lUp0_2_rUp0(image, cv::Rect(10, 20, 30, 40)), cv::Rect(20, 60, 40, 30));
  EXPECT_EQ(cvtRectAxes_lUp0_2_rUp0(image, cv::Rect(-5, 3, 5, 2)), cv::Rect(3, 99, 2, 5));
  EXPECT_EQ(cvtRectAxes_lUp0_2_rUp0(image, cv::Rect(0, 0, 100, 64)), cv::Rect(0, 0, 64, 100));
}

// The area turns like a plain rectangle and its flag is carried over, but coorOrigin goes from 1
// to 0 to mark the new frame. cvtWriteDisable2Rect does no turning: it copies the four coordinates
// and drops the other two members.
TEST(FrameConversionTest, WriteDisableAreas) {
  const CIMAGE image = imageOfHeight(100);
  const FlagRect in{10, 20, 30, 40, 7, 1};
  const FlagRect out = cvtWriteDisableAxes_lUp0_2_rUp0(image, in);
  EXPECT_EQ(out.x, 20);
  EXPECT_EQ(out.y, 60);
  EXPECT_EQ(out.width, 40);
  EXPECT_EQ(out.height, 30);
  EXPECT_EQ(out.flag, 7);
  EXPECT_EQ(out.coorOrigin, 0);
  EXPECT_EQ(cvtWriteDisable2Rect(FlagRect{1, 2, 3, 4, 5, 6}), cv::Rect(1, 2, 3, 4));
}

TEST(FrameConversionTest, NormalPoint0upRightClampsInPlace) {
  struct Case {
    cv::Point in, out;
  };
  const Case cases[] = {
      {{-5, 2000}, {0, 1403}},
      {{1900, -1}, {1871, 0}},
      {{100, 200}, {100, 200}},
      {{1871, 1403}, {1871, 1403}},
  };
  for (const Case& c : cases) {
    // The function changes its argument as well as returning it, so it gets a copy of the const
    // table entry. The limits are those of the turned frame, x in 0..1871 and y in 0..1403.
    cv::Point p = c.in;
    EXPECT_EQ(normalPoint0upRight(p), c.out);
    EXPECT_EQ(p, c.out);
  }
}

// p1 and p2 are both input and output, while p3 and p4 are only filled in. A margin of 5 first
// moves the corners out to (5, 15) and (35, 45), then turning gives (15, 1398) and (45, 1368). p3
// combines p1.x with p2.y, and p4 combines p2.x with p1.y.
TEST(FrameConversionTest, RectangleAxesGrowsTurnsAndClamps) {
  cv::Point p1(10, 20), p2(30, 40), p3, p4;
  cvtRectangleAxes(p1, p2, p3, p4, 5);
  EXPECT_EQ(p1, cv::Point(15, 1398));
  EXPECT_EQ(p2, cv::Point(45, 1368));
  EXPECT_EQ(p3, cv::Point(15, 1368));
  EXPECT_EQ(p4, cv::Point(45, 1398));

  // Growing a full-screen rectangle by 2 pushes the turned corners to (-2, 1405) and (1873, -2),
  // and clamping brings them back to the frame's corners.
  cv::Point q1(0, 0), q2(1403, 1871), q3, q4;
  cvtRectangleAxes(q1, q2, q3, q4, 2);
  EXPECT_EQ(q1, cv::Point(0, 1403));
  EXPECT_EQ(q2, cv::Point(1871, 0));
  EXPECT_EQ(q3, cv::Point(0, 0));
  EXPECT_EQ(q4, cv::Point(1871, 1403));
}

// ---- Growing and scaling -------------------------------------------------------------

TEST(RectGrowTest, BiggerRectClampsOriginAndGrowsByTheFullMargin) {
  struct Case {
    cv::Rect in;
    int mx, my;
    cv::Rect out;
  };
  const Case cases[] = {
      {{3, 3, 10, 10}, 5, 5, {0, 0, 20, 20}},
      {{10, 20, 5, 6}, 2, 2, {8, 18, 9, 10}},
      {{10, 20, 5, 6}, 3, 1, {7, 19, 11, 8}},
      {{1, 20, 5, 6}, 3, 30, {0, 0, 11, 66}},
      {{10, 10, 20, 20}, -2, -2, {12, 12, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " " << c.mx << " " << c.my);
    EXPECT_EQ(biggerRect(c.in, c.mx, c.my), c.out);
    // The overload with one margin must agree with the other when both margins are equal.
    if (c.mx == c.my) {
      EXPECT_EQ(biggerRect(c.in, c.mx), c.out);
    }
  }
}

TEST(RectGrowTest, BiggerRectNotSafeDoesNotClamp) {
  // Here the origin may go negative: 3 - 5 = -2.
  EXPECT_EQ(biggerRectNotSafe(cv::Rect(3, 3, 10, 10), 5), cv::Rect(-2, -2, 20, 20));
  EXPECT_EQ(biggerRectNotSafe(cv::Rect(30, 40, 10, 10), 5), cv::Rect(25, 35, 20, 20));
}

TEST(RectScaleTest, RectXfactorTruncatesTowardZero) {
  struct Case {
    cv::Rect in;
    double f;
    cv::Rect out;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 1.5, {1, 3, 4, 6}},
      {{1, 2, 3, 4}, 1.0, {1, 2, 3, 4}},
      {{-3, 5, 7, 9}, 0.5, {-1, 2, 3, 4}},
      {{10, 10, 10, 10}, 0.0, {0, 0, 0, 0}},
      {{-7, 3, 2, 1}, -1.5, {10, -4, -3, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " * " << c.f);
    EXPECT_EQ(RectXfactor(c.in, c.f), c.out);
  }
}

// A factor of 0 returns the rectangle unchanged, so there is no division by zero. Otherwise each
// value is divided and truncated toward zero, as in -7 / 2 = -3.
TEST(RectScaleTest, RectDivfactorTruncatesAndKeepsRForOneAndZero) {
  struct Case {
    cv::Rect in;
    double f;
    cv::Rect out;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 0.0, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 1.0, {1, 2, 3, 4}},
      {{10, 15, 7, 9}, 2.0, {5, 7, 3, 4}},
      {{-7, 7, 9, 9}, 2.0, {-3, 3, 4, 4}},
      {{3, 3, 3, 3}, 0.5, {6, 6, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " / " << c.f);
    EXPECT_EQ(RectDivfactor(c.in, c.f), c.out);
  }
}

// The rounding differs between these functions. Those starting from bit units round the origin
// down, so x = -9 over 8 gives -2, and round sizes up plus one, since an unaligned span can touch
// one more cell: bits 9 to 16 lie in cells 1 and 2. The other two truncate toward zero: -7 / 4
// gives -1 and -7 / 2 gives -3.
TEST(RenderRectTest, Conversions) {
  struct Case {
    cv::Rect (*fn)(const cv::Rect&);
    const char* name;
    cv::Rect in, out;
  };
  const Case cases[] = {
      {bitRenderRect2PixRenderRect, "bit2pix", {9, 4, 8, 2}, {1, 4, 2, 2}},
      {bitRenderRect2PixRenderRect, "bit2pix", {-9, 4, 1, 2}, {-2, 4, 2, 2}},
      {bitRenderRect2PixAntiRect, "bit2anti", {9, 10, 8, 2}, {2, 2, 3, 2}},
      {bitRenderRect2PixAntiRect, "bit2anti", {-1, -1, 0, 0}, {-1, -1, 1, 1}},
      {pixRenderRect2PixAntiRect, "pix2anti", {3, 10, 5, 6}, {6, 2, 10, 2}},
      {pixRenderRect2PixAntiRect, "pix2anti", {-3, -7, 1, -5}, {-6, -1, 2, 0}},
      {pixAntiRect2PixRenderRect, "anti2pix", {7, 3, 4, 2}, {3, 12, 3, 8}},
      {pixAntiRect2PixRenderRect, "anti2pix", {-7, -1, -5, 1}, {-3, -4, -1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.in);
    EXPECT_EQ(c.fn(c.in), c.out);
  }
}

// ---- Points -------------------------------------------------------------------------

TEST(PointConversionTest, RoundsHalvesAwayFromZero) {
  // The halves tell this rounding from cvRound, which goes to the even neighbour and would turn
  // 0.5 into 0 and 2.5 into 2.
  const std::vector<cv::Point2f> in = {{0.5f, -0.5f}, {1.49f, 2.5f}, {-2.5f, -2.49f}, {0.f, 0.f}, {7.5f, 1e6f}};
  const std::vector<cv::Point> expected = {{1, -1}, {1, 3}, {-3, -2}, {0, 0}, {8, 1000000}};
  EXPECT_EQ(cvtPoint2f2Int(in), expected);
  EXPECT_TRUE(cvtPoint2f2Int({}).empty());

  // An empty contour keeps its place in the result, so indices still match the input.
  const std::vector<std::vector<cv::Point>> contours = cvContours2f2Int({in, {}, {{-0.4f, 0.6f}}});
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_EQ(contours[0], expected);
  EXPECT_TRUE(contours[1].empty());
  EXPECT_EQ(contours[2], (std::vector<cv::Point>{{0, 1}}));
}

TEST(PointConversionTest, EllipseFitOfPointsOnAnEllipse) {
  std::vector<cv::Point2f> points;
  for (int i = 0; i < 12; ++i) {
    const double a = i * CV_PI / 6;
    points.emplace_back(static_cast<float>(100 + 40 * std::cos(a)), static_cast<float>(50 + 20 * std::sin(a)));
  }
  // The size holds full axes, so radii of 40 and 20 give 80 and 40. Taking the larger and smaller
  // side makes the check independent of which one is reported as width.
  const cv::RotatedRect r = getEllipseRotatedRect(points);
  EXPECT_NEAR(r.center.x, 100.f, 1e-2);
  EXPECT_NEAR(r.center.y, 50.f, 1e-2);
  EXPECT_NEAR(std::max(r.size.width, r.size.height), 80.f, 1e-2);
  EXPECT_NEAR(std::min(r.size.width, r.size.height), 40.f, 1e-2);

  // The last two points are rounded from about (71.7, 35.9) and (128.3, 64.1), so this fit gets a
  // tolerance of a whole pixel.
  const std::vector<cv::Point> ints = {{60, 50}, {140, 50}, {100, 30}, {100, 70}, {72, 36}, {128, 64}};
  const cv::RotatedRect ri = getEllipseRotatedRect(ints);
  EXPECT_NEAR(ri.center.x, 100.f, 1.0);
  EXPECT_NEAR(ri.center.y, 50.f, 1.0);
}

TEST(PointConversionTest, EllipseFitOfTooFewPointsGivesAnEmptyRectAndALog) {
  testsupport::FileLogCapture capture;
  // Four points are one short of what an ellipse fit needs. The count is taken before the second
  // call, so it covers this one alone.
  const cv::RotatedRect r = getEllipseRotatedRect(std::vector<cv::Point2f>{{1, 1}, {2, 3}, {4, 1}, {0, 0}});
  EXPECT_EQ(r.center, cv::Point2f(0, 0));
  EXPECT_EQ(r.size, cv::Size2f(0, 0));
  EXPECT_EQ(capture.count("getEllipseRotatedRect needs at least 5 points, got 4"), 1);
  const cv::RotatedRect ri = getEllipseRotatedRect(std::vector<cv::Point>{});
  EXPECT_EQ(ri.size, cv::Size2f(0, 0));
}

// ---- Write-disable areas ---------------------------------------------------------------

TEST(CheckPointWritableTest, FirstAreaHoldingThePointDecides) {
  // The list is searched in order and the first area holding the point decides. (30, 30) lies in
  // the first two areas and gets the answer of the first; (31, 15) misses the first by one pixel
  // and falls through to the writable one. Flags 0 and -1 both disable, and a point in no area is
  // writable.
  const std::vector<FlagRect> areas = {
      {10, 10, 20, 20, 0, 0},   // disabled, x 10..30, y 10..30
      {0, 0, 100, 100, 1, 0},   // writable
      {200, 200, 10, 10, -1, 0} // disabled
  };
  struct Case {
    int x, y;
    bool writable;
  };
  const Case cases[] = {
      {30, 30, false},  // right and lower edges are inside
      {10, 10, false},
      {31, 15, true},
      {9, 15, true},
      {100, 100, true},
      {205, 210, false},
      {211, 205, true},  // in no area
      {-1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(checkPointWritable(areas, c.x, c.y), c.writable);
    EXPECT_EQ(checkPointWritable(cv::Point(c.x, c.y), areas), c.writable);
  }
}

TEST(CheckPointWritableTest, OverlapAndEmptyList) {
  // The same two areas in either order show that position in the list matters, not whether some
  // area disables the point.
  const std::vector<FlagRect> writableFirst = {{10, 10, 20, 20, 1, 0}, {10, 10, 20, 20, 0, 0}};
  const std::vector<FlagRect> disabledFirst = {{10, 10, 20, 20, 0, 0}, {10, 10, 20, 20, 1, 0}};
  EXPECT_TRUE(checkPointWritable(writableFirst, 15, 15));
  EXPECT_FALSE(checkPointWritable(disabledFirst, 15, 15));
  EXPECT_TRUE(checkPointWritable(std::vector<FlagRect>{}, 15, 15));
}

// ---- Angles and circles -------------------------------------------------------------

TEST(AngleTest, RadianAndDegreeOfTwoPoints) {
  const float pi = static_cast<float>(CV_PI);
  struct Case {
    float x1, y1, x2, y2, radians, degrees;
  };
  // Angles run from 0 up to a full turn, so directions with falling y give 225 or 315 degrees
  // rather than negative values. Two equal points have no direction and give 90 degrees.
  const Case cases[] = {
      {0, 0, 1, 0, 0.f, 0.f},
      {0, 0, 1, 1, pi / 4, 45.f},
      {0, 0, -1, 1, 3 * pi / 4, 135.f},
      {0, 0, -1, 0, pi, 180.f},
      {0, 0, -1, -1, 5 * pi / 4, 225.f},
      {0, 0, 0, -1, 3 * pi / 2, 270.f},
      {0, 0, 1, -1, 7 * pi / 4, 315.f},
      {0, 0, 0, 1, pi / 2, 90.f},
      {5, 5, 5, 5, pi / 2, 90.f},
      {10, 20, 10 + std::sqrt(3.f), 21, pi / 6, 30.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
    EXPECT_NEAR(radianof2points(c.x1, c.y1, c.x2, c.y2), c.radians, 1e-5);
    EXPECT_NEAR(angleof2points(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-3);
  }
}

TEST(AngleTest, CirclePointsAreTheEndsOfTheDiameter) {
  struct Case {
    int cx, cy;
    float r, angle;
    cv::Point a, b;
  };
  // The ends are the centre minus and then plus (r * cos, r * sin). For centre (100, 50), radius
  // 10 and a quarter turn that is (100, 40) followed by (100, 60). A negative radius swaps the two
  // ends.
  const Case cases[] = {
      {100, 50, 10, 0.f, {90, 50}, {110, 50}},
      {100, 50, 10, static_cast<float>(CV_PI / 2), {100, 40}, {100, 60}},
      {0, 0, 5, static_cast<float>(CV_PI / 4), {-4, -4}, {4, 4}},  // 3.54 rounds to 4
      {0, 0, 2.5f, 0.f, {-3, 0}, {3, 0}},                           // half away from zero
      {0, 0, -2.5f, 0.f, {3, 0}, {-3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " r " << c.r << " a " << c.angle);
    const std::vector<cv::Point> ends = getCirclePoint(c.cx, c.cy, c.r, c.angle);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], c.a);
    EXPECT_EQ(ends[1], c.b);
  }
}

// ---- Stroke numbering ---------------------------------------------------------------

TEST(TrailNumberingTest, UniqueNumberIsOneMoreThanTheLargest) {
  struct Case {
    std::vector<int> numbers;
    int unique;
    int max;
  };
  // The maximum starts from 0, so an empty list or one with only negative numbers has maximum 0
  // and gets 1 as its next number.
  const Case cases[] = {
      {{3, 7, 5}, 8, 7}, {{}, 1, 0}, {{-1, -1}, 1, 0}, {{-5, 2}, 3, 2}, {{0}, 1, 0}, {{41}, 42, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.numbers));
    std::vector<TrailContainer> vec = numberedList(c.numbers);
    std::list<TrailContainer> lst(vec.begin(), vec.end());
    std::vector<TrailContainer*> ptrs;
    // The pointers refer to elements of vec, so vec must not be resized while they are in use.
    for (auto& t : vec) ptrs.push_back(&t);
    EXPECT_EQ(genUniqueTrailNumInThisPage(vec), c.unique);
    EXPECT_EQ(genUniqueTrailNumInThisPage(lst), c.unique);
    EXPECT_EQ(genUniqueTrailNumInThisPage(ptrs), c.unique);
    EXPECT_EQ(getMaxTrailNumInPage(vec), c.max);
  }
}

TEST(TrailNumberingTest, PointerFormSkipsNullPointers) {
  TrailContainer a = numbered(3), b = numbered(9);
  // Null entries are passed over, and a list holding nothing else counts as empty.
  EXPECT_EQ(genUniqueTrailNumInThisPage(std::vector<TrailContainer*>{&a, nullptr, &b}), 10);
  EXPECT_EQ(genUniqueTrailNumInThisPage(std::vector<TrailContainer*>{nullptr}), 1);
}

TEST(TrailNumberingTest, ListRangeIncludesItsLastStroke) {
  const std::vector<TrailContainer> vec = numberedList({3, 7, 5, 12});
  const std::list<TrailContainer> lst(vec.begin(), vec.end());
  auto at = [&](int i) { return std::next(lst.cbegin(), i); };
  struct Case {
    int first, last, unique;
  };
  // The last position is part of the range, unlike in standard algorithms. Positions 0..2 cover 3,
  // 7 and 5 and give 8; 2..2 covers just the 5 and gives 6. Stopping before the last stroke would
  // make that case 1.
  const Case cases[] = {{0, 2, 8}, {1, 1, 8}, {2, 3, 13}, {0, 0, 4}, {2, 2, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    EXPECT_EQ(genUniqueTrailNumInThisPage(lst, at(c.first), at(c.last)), c.unique);
  }
  // A range ending at end() scans to the end of the list.
  EXPECT_EQ(genUniqueTrailNumInThisPage(lst, at(1), lst.cend()), 13);
}

TEST(TrailNumberingTest, MaxNumberIsLogged) {
  testsupport::FileLogCapture capture;
  EXPECT_EQ(getMaxTrailNumInPage(numberedList({3, 7, 5})), 7);
  EXPECT_EQ(getMaxTrailNumInPage({}), 0);
  const auto lines = capture.lines();
  // Each call writes one line, the empty list included. The size is asserted because the next
  // checks index into the lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "trail Num max In Page 7");
  EXPECT_EQ(lines[0].severity, google::GLOG_INFO);
  EXPECT_EQ(lines[1].text, "trail Num max In Page 0");
}

// Each numbering form waits for the stroke-numbering mutex and releases it.
TEST(TrailNumberingTest, NumberingWaitsForTheNumberingMutex) {
  const std::vector<TrailContainer> vec = numberedList({3, 7, 5});
  const std::list<TrailContainer> lst(vec.begin(), vec.end());
  std::vector<TrailContainer*> ptrs;
  // The pointer form takes pointers to non-const strokes, which the const vec cannot supply, so
  // they point into a copy.
  std::vector<TrailContainer> mutableVec = vec;
  for (auto& t : mutableVec) ptrs.push_back(&t);

  struct Case {
    const char* name;
    std::function<int()> call;
    int expected;
  };
  const std::vector<Case> cases = {
      {"vector", [&] { return genUniqueTrailNumInThisPage(vec); }, 8},
      {"pointers", [&] { return genUniqueTrailNumInThisPage(ptrs); }, 8},
      {"list", [&] { return genUniqueTrailNumInThisPage(lst); }, 8},
      {"range", [&] { return genUniqueTrailNumInThisPage(lst, lst.cbegin(), std::prev(lst.cend())); }, 8},
      {"max", [&] { return getMaxTrailNumInPage(vec); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the mutex held here, a call on another thread must block, so the wait below has to time
    // out. std::launch::async guarantees that separate thread; a deferred call would not start at
    // all.
    std::unique_lock<std::mutex> held(g_trailNumMutex);
    std::future<int> result = std::async(std::launch::async, c.call);
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    // The worker cannot finish until this lock is released, so it has to come before the second
    // wait.
    held.unlock();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), c.expected);
    // Released on return.
    ASSERT_TRUE(g_trailNumMutex.try_lock());
    // The successful try_lock above took the mutex, and leaving it locked would block the next
    // case.
    g_trailNumMutex.unlock();
  }
}

TEST(TrailNumberingTest, ConcurrentCallersAgree) {
  const std::vector<TrailContainer> vec = numberedList({3, 7, 5, 100, -2});
  std::vector<std::future<bool>> workers;
  for (int i = 0; i < 4; ++i) {
    workers.push_back(std::async(std::launch::async, [&] {
      bool ok = true;
      // Once a result differs, the && skips the remaining calls and the worker returns false. The
      // largest number is 100, so 101 is expected on each round.
      for (int k = 0; k < 2000; ++k) ok = ok && genUniqueTrailNumInThisPage(vec) == 101;
      return ok;
    }));
  }
  for (auto& w : workers) EXPECT_TRUE(w.get());
}
