/*
 * Checks the conversions between the page frame and the turned frame, with and without scaling to
 * digitiser units, and the rectangle, text and point helpers around them. Turning swaps the axes:
 * page y becomes the new x, and the new y is counted back from the right edge of the page.
 * Expected values are literals, so they also fix how each helper rounds, clamps and treats its
 * limits.
 */
#include "qv_basic/qv_coordinate.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "draw_line/cimage.h"
#include "qv_javacaller/qv_javacaller.h"

namespace {

TEST(Coordinate, FramesWithoutScaling) {
  // With width 1404 a point (x, y) turns into (y, 1403 - x), so the page's top left corner lands
  // at y = 1403.
  EXPECT_EQ(cv::Point(0, 1403), cvt_point_lup0_to_rup0(cv::Point(0, 0), 1404));
  EXPECT_EQ(cv::Point(0, 0), cvt_point_rup0_to_lup0(cv::Point(0, 1403), 1404));
  for (const cv::Point p : {cv::Point(5, 9), cv::Point(1403, 1871), cv::Point(-3, 7)}) {
    EXPECT_EQ(p, cvt_point_rup0_to_lup0(cvt_point_lup0_to_rup0(p, 1404), 1404));
  }
  // The sides swap, and the new y comes from the right edge: 1403 - (10 + 30) = 1363.
  EXPECT_EQ(cv::Rect(20, 1363, 40, 30), cvt_rect_lup0_to_rup0(cv::Rect(10, 20, 30, 40), 1404));
}

TEST(Coordinate, FramesWithScaling) {
  EXPECT_EQ(cv::Point(0, 0), get_rup0point_by_lup0point(cv::Point(1403, 0), 15819, 11864, 1000, "R7Q"));
  EXPECT_EQ(cv::Point(15819, 11864), get_rup0point_by_lup0point(cv::Point(0, 1871), 15819, 11864, 1000, "R7Q"));
  // The way back lands within a pixel of the source point.
  for (const cv::Point p : {cv::Point(100, 200), cv::Point(1403, 1871), cv::Point(700, 3)}) {
    const cv::Point digitiser = get_rup0point_by_lup0point(p, 15819, 11864, 1000, "T8");
    const cv::Point back = get_lup0point_by_rup0point(digitiser, 15819, 11864, 1000, "T8");
    // One page pixel is about 8.5 digitiser units (15819 / 1871), so rounding may shift the way
    // back slightly and exact equality isn't asked for.
    EXPECT_LE(std::abs(back.x - p.x), 1) << p;
    EXPECT_LE(std::abs(back.y - p.y), 1) << p;
  }
  const cv::Rect r = get_rup0rect_by_lup0rect(cv::Rect(0, 0, 1403, 1871), 15819, 11864, 1000, "R7Q");
  EXPECT_EQ(cv::Rect(0, 0, 15819, 11864), r);
}

// Page values far past any page scale to digitiser values held to the int
// range instead of wrapping.
TEST(Coordinate, ScaledFramesHoldTheIntRange) {
  const cv::Rect r = get_rup0rect_by_lup0rect(cv::Rect(-700000000, 700000000, 10, 700000000), 15819, 11864, 1000, "R7Q");
  // Only the height fits: 10 x 11864 / 1403 is 84.56, rounded to 85. The other three scale to
  // about 5.9 billion and stop at INT32_MAX.
  EXPECT_EQ(cv::Rect(INT32_MAX, INT32_MAX, INT32_MAX, 85), r);
  EXPECT_EQ(cv::Point(INT32_MAX, INT32_MIN),
            get_rup0point_by_lup0point(cv::Point(700000000, 700000000), 15819, 11864, 1000, "R7Q"));
}

TEST(Coordinate, StrokeRangeIntoRecord) {
  std::vector<TrailContainer> trails(3);
  trails[0].maxX = 100;
  // The largest range sits in the middle stroke, so taking the first or the last one wouldn't
  // pass.
  trails[1].maxX = 16224;
  trails[1].maxY = 21632;
  CIMAGE record{};
  get_trails_maxxy(record, trails);
  EXPECT_EQ(16224, record.width);
  EXPECT_EQ(21632, static_cast<unsigned short>(record.height));
  CIMAGE untouched{};
  untouched.width = 7;
  std::vector<TrailContainer> none(1);
  get_trails_maxxy(untouched, none);
  EXPECT_EQ(7, untouched.width);
}

TEST(Coordinate, RectangleOperations) {
  EXPECT_EQ(cv::Rect(-5, -5, 30, 30), qv_bigger_rect(cv::Rect(5, 5, 10, 10), 10));
  EXPECT_EQ(cv::Rect(0, 0, 21, 21), qv_adapt_rect(cv::Rect(0, 0, 21, 21), 21));
  // The numbers fit a margin of min / 2 - side / 2 on each side, in whole numbers: 10 - 5 = 5
  // turns 10 into 20, one short of 21, while 11 - 5 = 6 turns 11 into 23 for a minimum of 22.
  EXPECT_EQ(cv::Rect(95, 0, 20, 30), qv_adapt_rect(cv::Rect(100, 0, 10, 30), 21));
  EXPECT_EQ(cv::Rect(95, 0, 21, 30), qv_adapt_rect(cv::Rect(100, 0, 11, 30), 21));
  EXPECT_EQ(cv::Rect(0, 94, 30, 23), qv_adapt_rect(cv::Rect(0, 100, 30, 11), 22));
  // Both results keep the whole-number centre 10 + 11 / 2 = 15: 15 - 22 / 2 = 4 and 15 - 6 / 2 =
  // 12.
  EXPECT_EQ(cv::Rect(4, 4, 22, 22), resize_rect_from_center(cv::Rect(10, 10, 11, 11), 2.0f));
  EXPECT_EQ(cv::Rect(12, 12, 6, 6), resize_rect_from_center(cv::Rect(10, 10, 11, 11), 0.5f));
  EXPECT_EQ(cv::Rect(2, 3, 5, -3), resize_rect(cv::Rect(3, 5, 9, -5), 0.5f));  // 1.5->2, 2.5->3, 4.5->5, -2.5->-3
  EXPECT_EQ(cv::Rect(3, -2, 5, 8), mapping_rect(cv::Rect(2, -1, 3, 4), 1.5, 2.0));
  EXPECT_EQ(cv::Point(-2, 3), mapping_point(cv::Point(-3, 2), 0.5, 1.5));
  cv::Rect small(1, 2, 3, 40);
  resize_rect_by_leftpoint_with_min(small, 10, 10);
  EXPECT_EQ(cv::Rect(1, 2, 10, 40), small);
  // Every field differs by exactly 2, so the tolerance itself still counts as equal.
  EXPECT_TRUE(is_rects_approx_equal(cv::Rect(0, 0, 10, 10), cv::Rect(2, -2, 12, 8), 2));
  EXPECT_FALSE(is_rects_approx_equal(cv::Rect(0, 0, 10, 10), cv::Rect(3, 0, 10, 10), 2));
}

TEST(Coordinate, RectangleText) {
  EXPECT_EQ("-1,2,30,40", rect_to_string(cv::Rect(-1, 2, 30, 40)));
  EXPECT_EQ(cv::Rect(-1, 2, 30, 40), string_to_rect("-1,2,30,40"));
  EXPECT_EQ(cv::Rect(-1, 2, 30, 40), string_to_rect("-1,2,30,40,99"));
  // A leading space, a plus sign and trailing letters are accepted, but a missing field or one
  // beyond int makes the whole result the zero rectangle.
  EXPECT_EQ(cv::Rect(1, 2, 3, 4), string_to_rect(" 1,+2,3px,4"));
  const char* refused[] = {"1,2,3", "a,2,3,4", "1,2,,4", "1,2,3,99999999999", ""};
  for (const char* text : refused) EXPECT_EQ(cv::Rect(0, 0, 0, 0), string_to_rect(text)) << text;
}

TEST(Coordinate, MeasureAboveMinimum) {
  MeasureText m;
  m.width = 50;
  m.height = 20;
  // A size equal to the minimum isn't enough: 50 becomes 50 + 1. The second call starts from that
  // 51.
  resize_measuretext_with_min(m, 50, 10);
  EXPECT_EQ(51, m.width);
  EXPECT_EQ(20, m.height);
  resize_measuretext_with_min(m, 10, 30);
  EXPECT_EQ(51, m.width);
  EXPECT_EQ(31, m.height);
}

TEST(Coordinate, OutboundPoints) {
  // Only the upper limits remove points: x = 100 and y = 200 go, while the negative x stays. Order
  // is kept.
  std::vector<cv::Point> points = {{100, 5}, {99, 5}, {-3, 5}, {5, 200}, {0, 0}};
  remove_outbound_points(points, 100, 200);
  EXPECT_EQ((std::vector<cv::Point>{{99, 5}, {-3, 5}, {0, 0}}), points);
}

}  // namespace
