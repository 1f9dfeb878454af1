/*
 * Pins down the rectangle arithmetic used to merge, clip and turn update areas, along with the
 * rules for combining display modes. Right and bottom edges are exclusive, so rectangles that only
 * touch do not overlap. Many of the functions change their first argument and return a small code
 * that names the case, so the tests check both. Rotation expectations use a fixed 1404 x 1872
 * frame.
 */
#include "eink_rect.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace android;

// Unset fields are zero. Edges are stored in 16 bits, so arguments must stay within -32768 to
// 32767; the 32101 used below fits.
eink_rect_t er(int l, int t, int r, int b, int mode = 0) {
  eink_rect_t e{};
  e.disp_mode = static_cast<uint8_t>(mode);
  e.left = static_cast<int16_t>(l);
  e.top = static_cast<int16_t>(t);
  e.right = static_cast<int16_t>(r);
  e.bottom = static_cast<int16_t>(b);
  return e;
}

bool same(const hwc_rect& a, int l, int t, int r, int b) {
  return a.left == l && a.top == t && a.right == r && a.bottom == b;
}

TEST(EinkRect, DisplayModeMerge) {
  // Each triple is two modes and the winner. The winner is not simply the larger number: 2 beats 9
  // and 5 beats 9, yet 12 beats 7.
  const std::tuple<int, int, int> cases[] = {{13, 2, 13}, {2, 9, 2}, {9, 5, 5}, {7, 12, 12}, {4, 4, 4},
                                             {1, 2, 1},   {2, 3, 3}, {11, 4, 11}, {0, 6, 6}};
  for (auto [a, b, want] : cases) EXPECT_EQ(want, getBestDisplayMode(a, b)) << a << "," << b;
  EXPECT_EQ(1, getEinkDataModeByDispMode(2));
  EXPECT_EQ(1, getEinkDataModeByDispMode(5));
  EXPECT_EQ(3, getEinkDataModeByDispMode(4));
  EXPECT_EQ(5, getBestDataMode(5, 1));
  EXPECT_EQ(5, getBestDataMode(1, 5));
  EXPECT_EQ(1, getBestDataMode(1, 1));
  // Two different modes can merge into a third: 1 and 2 give 3. Mode 5 wins over 1 in either
  // order.
  EXPECT_EQ(3, getBestDataMode(1, 2));
}

TEST(EinkRect, UnionTakesTheMergedModeAndClearsTheOther) {
  eink_rect_t e = er(0, 0, 10, 10, 7), f = er(5, 5, 20, 30, 7);
  // The first rectangle grows to cover both and the second loses its mode, which marks it as
  // absorbed.
  EXPECT_EQ(0, einkrect_union(e, f, true));
  EXPECT_EQ(7, e.disp_mode);
  EXPECT_EQ(0, f.disp_mode);
  EXPECT_EQ(20, e.right);
  EXPECT_EQ(30, e.bottom);
}

TEST(EinkRect, Reduce) {
  hwc_rect a{0, 0, 100, 100}, b{0, 0, 100, 50};
  // The second rectangle covers the full width of the top half, so what is left is still a
  // rectangle and the code is 1.
  EXPECT_EQ(1, hwrect_reduce(a, b));
  EXPECT_TRUE(same(a, 0, 50, 100, 100));
  hwc_rect c{0, 0, 100, 100}, d{10, 10, 90, 90};
  // Taking out the middle would leave a ring, which one rectangle cannot describe, so the first
  // stays whole and the code is 2.
  EXPECT_EQ(2, hwrect_reduce(c, d));
  EXPECT_TRUE(same(c, 0, 0, 100, 100));
  hwc_rect e{10, 10, 20, 20}, cover{0, 0, 30, 30};
  // A fully covered rectangle is zeroed and reported as 0.
  EXPECT_EQ(0, hwrect_reduce(e, cover));
  EXPECT_TRUE(same(e, 0, 0, 0, 0));
}

TEST(EinkRect, Connect) {
  eink_rect_t a = er(0, 0, 10, 10), b = er(13, 0, 20, 10), c = er(14, 0, 20, 10), d = er(0, 12, 10, 20);
  // A gap of 3 still joins, 10 to 13, while a gap of 4 does not. The order of the arguments does
  // not matter, and vertical gaps count too.
  EXPECT_EQ(1, einkrect_connect(a, b));
  EXPECT_EQ(0, einkrect_connect(a, c));
  EXPECT_EQ(1, einkrect_connect(b, a));
  EXPECT_EQ(1, einkrect_connect(a, d));
}

TEST(EinkRect, RotationOfRectanglesAndPoints) {
  struct Case {
    int angle, l, t, r, b;
  };
  // Frame 1404 x 1872, screen rectangle [0, 0 - 100, 50].
  const Case cases[] = {{0, 0, 0, 100, 50}, {90, 1822, 0, 1872, 100}, {180, 1304, 1822, 1404, 1872},
                        {270, 0, 1304, 50, 1404}, {45, 0, 0, 100, 50}};
  for (const Case& c : cases) {
    hwc_rect in{0, 0, 100, 50}, out{};
    hwrect_rotation(in, out, c.angle, 1404, 1872);
    EXPECT_TRUE(same(out, c.l, c.t, c.r, c.b)) << c.angle;
    // Input and output may be the same object, so the function must not overwrite an edge it still
    // has to read.
    hwrect_rotation(in, in, c.angle, 1404, 1872);  // in place
    EXPECT_TRUE(same(in, c.l, c.t, c.r, c.b)) << c.angle;
    eink_rect_t e = er(0, 0, 100, 50, 9), eo = er(0, 0, 0, 0, 3);
    einkrect_rotation(e, eo, c.angle, 1404, 1872);
    EXPECT_EQ(c.l, eo.left);
    EXPECT_EQ(c.b, eo.bottom);
    // Only the edges are written; the target keeps its own mode.
    EXPECT_EQ(3, eo.disp_mode);
  }
  eink_point p{10, 20};
  rotation_point(p, 90, 100, 200);
  // Points turn like edges, not like pixels: x is 200 - 20 = 180, with no further 1 taken off.
  EXPECT_EQ(180, p.x);
  EXPECT_EQ(10, p.y);
  int x = 10, y = 20;
  rotation_point(x, y, 270, 100, 200);
  EXPECT_EQ(20, x);
  EXPECT_EQ(90, y);
}

// Only the three right angles turn (and sort) the edges; any other angle
// copies them as they are, an inverted start rectangle included.
TEST(EinkRect, RotationByAnotherAngleCopiesInvertedEdges) {
  struct Case {
    int angle, l, t, r, b;
  };
  // {32101, 32101, -1, -1} is the empty start value set by hwrect_reset. Sorting its edges would
  // turn it into a huge valid rectangle. Note that -90 is not taken as 270.
  const Case cases[] = {{0, 32101, 32101, -1, -1}, {45, 32101, 32101, -1, -1}, {-90, 32101, 32101, -1, -1},
                        {0, 100, 10, 50, 60},      {360, 10, 80, 40, 20},        {-90, 50, 60, 100, 10}};
  for (const Case& c : cases) {
    hwc_rect in{c.l, c.t, c.r, c.b}, out{1, 2, 3, 4};
    hwrect_rotation(in, out, c.angle, 1404, 1872);
    EXPECT_TRUE(same(out, c.l, c.t, c.r, c.b)) << c.angle << " " << c.l;
    hwrect_rotation(in, in, c.angle, 1404, 1872);
    EXPECT_TRUE(same(in, c.l, c.t, c.r, c.b)) << c.angle << " " << c.l;
    eink_rect_t e = er(c.l, c.t, c.r, c.b, 9), eo = er(0, 0, 0, 0, 3);
    einkrect_rotation(e, eo, c.angle, 1404, 1872);
    EXPECT_EQ(eo.left, static_cast<int16_t>(c.l)) << c.angle;
    EXPECT_EQ(eo.top, static_cast<int16_t>(c.t)) << c.angle;
    EXPECT_EQ(eo.right, static_cast<int16_t>(c.r)) << c.angle;
    EXPECT_EQ(eo.bottom, static_cast<int16_t>(c.b)) << c.angle;
    EXPECT_EQ(eo.disp_mode, 3);
  }
  // The right angles still give normalised edges for an inverted input.
  hwc_rect inverted{100, 50, 0, 0}, out{};
  hwrect_rotation(inverted, out, 180, 1404, 1872);
  EXPECT_TRUE(same(out, 1304, 1822, 1404, 1872));
}

TEST(EinkRect, RotateGrayBitmap) {
  char src[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  char dst[6] = {};
  disp_rect out{};
  // Argument 4 turns clockwise: the left column read upwards, 4 then 1, becomes the first row. The
  // return value equals the new row width.
  EXPECT_EQ(2, rotationBmpGray8(src, 3, 2, dst, 4, out));
  EXPECT_EQ(2, out.w);
  EXPECT_EQ(3, out.h);
  const char want90[6] = {4, 1, 5, 2, 6, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(want90[i], dst[i]);
  EXPECT_EQ(2, rotationBmpGray8(src, 3, 2, dst, 7, out));
  const char want270[6] = {3, 6, 2, 5, 1, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(want270[i], dst[i]);
  EXPECT_EQ(3, rotationBmpGray8(src, 3, 2, dst, 3, out));
  // A half turn is the same as reading the bytes backwards.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(src[5 - i], dst[i]);
}

TEST(EinkRect, FamilyOfTests) {
  hwc_rect a{0, 0, 10, 10}, inner{2, 2, 5, 5}, touching{10, 0, 20, 10}, part{5, 5, 15, 15};
  // The code is 1 if the first contains the second, 2 for the reverse, 3 for a partial overlap and
  // 0 for none.
  EXPECT_EQ(1, hwrect_include(a, inner));
  EXPECT_EQ(2, hwrect_include(inner, a));
  EXPECT_EQ(3, hwrect_include(a, part));
  EXPECT_EQ(0, hwrect_include(a, touching));
  EXPECT_EQ(0, hwrect_intersect(a, touching));
  hwc_rect out{7, 7, 7, 7};
  EXPECT_EQ(0, hwrect_Intersect(out, a, touching));
  // Without an overlap the output keeps its earlier content, so callers must look at the return
  // value.
  EXPECT_TRUE(same(out, 7, 7, 7, 7));
  EXPECT_EQ(1, hwrect_Intersect(out, a, part));
  EXPECT_TRUE(same(out, 5, 5, 10, 10));
  disp_rect d{10, 0, 5, 5};
  // A disp_rect holds a position and a size, here x from 10 to 15. It only touches the right edge
  // of a, yet this test says 1 where hwrect_intersect says 0.
  EXPECT_EQ(1, hwrect_insec_disprect(a, d));
  EXPECT_EQ(0, hwrect_include_disprect(a, d));
  hwrect_union_disprect(a, d);
  EXPECT_TRUE(same(a, 0, 0, 15, 10));
  hwc_rect r;
  hwrect_reset(r);
  EXPECT_TRUE(same(r, 32101, 32101, -1, -1));
  EXPECT_EQ(1, hwrect_empty(r));
  // The reset value is made for this: the smaller of 32101 and 2 is 2 and the larger of -1 and 5
  // is 5, so the first union yields the other rectangle unchanged.
  hwrect_union(r, inner);
  EXPECT_TRUE(same(r, 2, 2, 5, 5));
  hwrect_ext(r, 2);
  EXPECT_TRUE(same(r, 0, 0, 7, 7));
  eink_rect_t e = er(0, 0, 4, 4), f = er(0, 0, 4, 4);
  f.flag3 = 1;
  EXPECT_EQ(1, einkrect_equal(e, f));
  EXPECT_EQ(0, einkrect_equal_all(e, f));
  // Coinciding edges do not count as inclusion for these two, while the larger rectangle below
  // gives 1 or 2 depending on the order.
  EXPECT_EQ(0, einkrect_include(e, f));
  eink_rect_t big = er(-1, -1, 9, 9);
  EXPECT_EQ(1, einkrect_include(big, e));
  EXPECT_EQ(2, einkrect_include(e, big));
  hwc_rect clipTo{0, 0, 5, 5};
  // The second argument is the one that gets cut: -1 rises to 0 and 9 drops to 5.
  hwrect_constrain_eink(clipTo, big);
  EXPECT_EQ(0, big.left);
  EXPECT_EQ(5, big.right);
  disp_rect dd{};
  disp_rect_copy(dd, part);
  EXPECT_EQ(10, dd.w);
  hwc_rect back{};
  disprect_to_hwcrect(dd, back);
  EXPECT_TRUE(same(back, 5, 5, 15, 15));
}

TEST(EinkRect, Substract) {
  hwc_rect a{0, 0, 100, 100};
  hwc_rect b{0, 0, 100, 40};
  // The angle decides which side is cut: 0 trims the top, 90 the left and 270 the right.
  EXPECT_EQ(1, hwrect_substract(a, b, 0));
  EXPECT_EQ(40, a.top);
  hwc_rect c{0, 0, 100, 100}, far{0, 0, 30, 100};
  EXPECT_EQ(1, hwrect_substract(c, far, 90));
  EXPECT_EQ(30, c.left);
  // The second rectangle reaches past the first, to 120; only the overlap from 60 on is taken off.
  hwc_rect d{0, 0, 100, 100}, tail{60, 0, 120, 100};
  EXPECT_EQ(1, hwrect_substract(d, tail, 270));
  EXPECT_EQ(60, d.right);
  hwc_rect e{0, 0, 100, 100}, apart{0, 200, 100, 300};
  EXPECT_EQ(0, hwrect_substract(e, apart, 0));
  EXPECT_TRUE(same(e, 0, 0, 100, 100));
}

TEST(EinkRect, ClearKeepsAnAlreadyClearedCorner) {
  hwc_rect a{5, 5, 0, 0};
  hwrect_clear(a);
  // With right and bottom already 0 the rectangle counts as cleared and its left and top are not
  // touched.
  EXPECT_TRUE(same(a, 5, 5, 0, 0));
  hwc_rect b{5, 5, 6, 6};
  hwrect_clear(b);
  EXPECT_TRUE(same(b, 0, 0, 0, 0));
}

}  // namespace
