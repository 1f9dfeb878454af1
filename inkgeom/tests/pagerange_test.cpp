// The range of coordinates a page can hold: clamps, conversions and the
// outline test that every drawing and export path goes through.
#include "tools/pagerange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "basestruct.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t L = kPageCoordinateLimit;

TEST(PageRange, ConversionsHoldTheRangeAndRoundAsNamed) {
  struct Case {
    double v;
    bool held;
    double clamped;
    int32_t trunc;
    int32_t round;
  };
  // Halves round away from zero (2.5 to 3, -2.5 to -3), so the two integer columns differ there
  // and agree at -0.4. The limit itself is held, half a unit past it is not, and NaN becomes 0
  // rather than either end.
  const Case cases[] = {
      {0.0, true, 0.0, 0, 0},
      {2.5, true, 2.5, 2, 3},
      {-2.5, true, -2.5, -2, -3},
      {-0.4, true, -0.4, 0, 0},
      {L, true, L, L, L},
      {L + 0.5, false, L, L, L},
      {-L - 0.5, false, -L, -L, -L},
      {INT_MAX, false, L, L, L},
      {INT_MIN, false, -L, -L, -L},
      {4.1587e29, false, L, L, L},
      {-1.85e38, false, -L, -L, -L},
      {kInf, false, L, L, L},
      {-kInf, false, -L, -L, -L},
      {kNaN, false, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(pageHolds(c.v), c.held);
    EXPECT_EQ(pageClamped(c.v), c.clamped);
    EXPECT_EQ(pageTrunc(c.v), c.trunc);
    EXPECT_EQ(pageRound(c.v), c.round);
  }
}

TEST(PageRange, Int32ConversionsHoldTheIntRange) {
  EXPECT_EQ(int32Round(10000002.5), 10000003);
  EXPECT_EQ(int32Round(-2.5), -3);
  EXPECT_EQ(int32Trunc(-2.5), -2);
  EXPECT_EQ(int32Round(4.1587e29), INT_MAX);
  EXPECT_EQ(int32Trunc(-kInf), INT_MIN);
  EXPECT_EQ(int32Round(kNaN), 0);
  EXPECT_EQ(int32Trunc(2147483647.9), INT_MAX);
}

TEST(PageRange, SumsAreHeldInsteadOfWrapping) {
  // The product is -2^33, whose low 32 bits are all zero: narrowing it before the clamp would give
  // 0 instead of -L.
  EXPECT_EQ(pageHeld(int64_t{INT_MIN} * 4), -L);
  EXPECT_EQ(pageSum(100, -256), -156);
  EXPECT_EQ(pageSum(INT_MAX, 256), L);
  EXPECT_EQ(pageSum(INT_MIN, -256), -L);
  EXPECT_EQ(pageSum(L, 1), L);
  // The operands must go in unclamped. Clamping each first would give L + -L = 0, not -1.
  EXPECT_EQ(pageSum(INT_MAX, INT_MIN), -1);
}

TEST(PageRange, AnOutlineIsHeldOnlyWhenEveryPointIs) {
  TrailContainer t;
  EXPECT_TRUE(pageHoldsOutline(t));
  t.m_contoursSrc = {{{0.f, 0.f}, {1404.f, 1872.f}}, {{-20.5f, 7.f}}};
  EXPECT_TRUE(pageHoldsOutline(t));
  // NaN fails every ordered comparison, so a check written as "below -L or above L" would let it
  // through.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1.85e38f, 3.0e7f}) {
    SCOPED_TRACE(bad);
    TrailContainer x = t;
    // The bad value sits in the last contour's x, then in a later point's y, so a check that stops
    // at the first contour, first point or one axis fails.
    x.m_contoursSrc[1][0].x = bad;
    EXPECT_FALSE(pageHoldsOutline(x));
    TrailContainer y = t;
    y.m_contoursSrc[0][1].y = bad;
    EXPECT_FALSE(pageHoldsContours(y.m_contoursSrc));
  }
}

}  // namespace
