// The painter's width pipeline: interpolation, widths per pen type, ramps,
// the speed, direction and calligraphy models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include <random>

#include "draw_line/linewidth.h"
#include "draw_line/wpainter.h"

namespace {

// Gives n points one pixel apart on the row y = 300, starting at x = 300, so run(3) ends at (302,
// 300).
std::vector<cv::Point2f> run(int n) {
  std::vector<cv::Point2f> r;
  for (int i = 0; i < n; ++i) r.emplace_back(300.0f + i, 300.0f);
  return r;
}

TEST(PainterWidth, IntegerLines) {
  std::vector<cv::Point2f> out;
  wd::getLinePoints(0, 0, 3, 1, out);
  // The error starts at 2 * 1 - 3 = -1, so the first step keeps y and raises the error to 1. The
  // second step moves y and lowers it to -3, the third keeps y, which gives the rows 0, 0, 1, 1.
  EXPECT_EQ(out, (std::vector<cv::Point2f>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  wd::getLinePoints(0, 0, 2, 2, out);
  EXPECT_EQ(out, (std::vector<cv::Point2f>{{0, 0}, {1, 1}, {2, 2}}));
  wd::getLinePoints(2, 2, 2, 2, out);
  EXPECT_EQ(out.size(), 1u);
  // 61439 steps make exactly 61440 points, the longest line accepted. One step more empties the
  // output, so the points of the previous call do not survive a refusal.
  wd::getLinePoints(0, 0, 61439, 5, out);
  EXPECT_EQ(out.size(), 61440u);
  wd::getLinePoints(0, 0, 61440, 5, out);
  EXPECT_TRUE(out.empty()) << "more than 61440 points are refused";
  // The ends are 4000000000 apart, more than a 32-bit int can hold, so the length must be computed
  // in a wider type for the limit to catch it.
  wd::getLinePoints(-2000000000, 0, 2000000000, 0, out);
  EXPECT_TRUE(out.empty());
}

// The integer walk of a line as floats, point by point: the major axis
// steps every point, the minor one when the error is not negative.
std::vector<cv::Point2f> referenceLine(int x0, int y0, int x1, int y1) {
  // The coordinates are widened to long before the subtraction, so that the difference is taken in
  // the wider type.
  const long a = std::labs(static_cast<long>(x1) - x0), b = std::labs(static_cast<long>(y1) - y0);
  const long g = std::max(a, b), k = 2 * std::min(a, b);
  long err = k - g;
  long x = x0, y = y0;
  const long sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  std::vector<cv::Point2f> out;
  for (long i = 0; i <= g; ++i) {
    out.emplace_back(static_cast<float>(x), static_cast<float>(y));
    // The decision is taken once and used both for the minor step here and for the error update
    // below. Testing the error again after changing it would let the two disagree.
    const bool step = err >= 0;
    if (a >= b) {
      x += sx;
      y += step ? sy : 0;
    } else {
      y += sy;
      x += step ? sx : 0;
    }
    // A minor step takes back 2 * g from the error. On a diagonal k equals 2 * g, so the error
    // stays at g and both axes step at each point.
    err += step ? k - 2 * g : k;
  }
  return out;
}

// Lines in every direction, short and long, near the origin, around 2^24
// (where floats stop holding every integer) and far beyond it, written over
// a longer and a shorter kept vector.
TEST(PainterWidth, IntegerLinesMatchTheWalkPointByPoint) {
  cv::RNG rng(24);
  // The output starts with 500 points that no expected line is likely to contain, so leftovers
  // show up when a shorter line is written over them.
  std::vector<cv::Point2f> out(500, cv::Point2f(-1, -1));
  // Seven centres against a long line on every fifth trial: 7 and 5 share no factor, so within 35
  // trials each centre meets both reaches. With a reach of 3000 a line has at most 3001 points,
  // well below the limit, so none of these is refused.
  const int centres[] = {0, 700, -5000, (1 << 24) - 40, -(1 << 24) + 3, (1 << 24) + 1, 1 << 30};
  for (int trial = 0; trial < 4000; ++trial) {
    const int c = centres[trial % 7];
    const int reach = trial % 5 == 0 ? 3000 : 60;
    const int x0 = c + rng.uniform(-reach, reach), y0 = -c + rng.uniform(-reach, reach);
    const int x1 = x0 + rng.uniform(-reach, reach), y1 = y0 + rng.uniform(-reach, reach);
    wd::getLinePoints(x0, y0, x1, y1, out);
    ASSERT_EQ(out, referenceLine(x0, y0, x1, y1)) << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
  }
}

// A segment drawn without smoothing is the walk between its rounded ends,
// whether or not the ends are rounded four at a time: ends with fractions
// at and around a half, near the origin, around 2^22 (past which they are
// rounded one by one), around 2^24 and beyond, into the segment's points.
TEST(PainterWidth, SegmentsWalkBetweenTheirRoundedEnds) {
  struct Case {
    float centre;
    float reach;
  };
  const Case cases[] = {{0.0f, 40.0f},          {0.0f, 2.0f},           {650.25f, 300.0f},
                        {-4000.0f, 80.0f},       {4194200.0f, 60.0f},    {-4194250.0f, 60.0f},
                        {4194400.0f, 30.0f},     {16777000.0f, 200.0f},  {-16777300.0f, 200.0f},
                        {30000000.0f, 50.0f}};
  // 0.49999997f is the largest float below a half. Adding 0.5 to it in float arithmetic gives 1,
  // so rounding by adding a half and cutting off would turn it into 1 instead of 0. It survives as
  // a coordinate where the whole part is 0, which the cases around the origin produce.
  const float fractions[] = {0.0f, 0.5f, -0.5f, 0.25f, 0.49999997f, 0.75f};
  cv::RNG rng(2222);
  wd::wPainter p;
  // Without smoothing the segment is a straight walk, so the control point passed below has no
  // influence on the expected points.
  p.m_smooth = false;
  cv::Point2f control(0, 0);
  for (int trial = 0; trial < 6000; ++trial) {
    const Case& c = cases[trial % (sizeof(cases) / sizeof(cases[0]))];
    auto coordinate = [&](float base) {
      const float f = trial % 3 == 0 ? fractions[rng.uniform(0, 6)] : rng.uniform(-1.0f, 1.0f);
      return std::floor(base + rng.uniform(-c.reach, c.reach)) + f;
    };
    p.m_lastSample.position = cv::Point2f(coordinate(c.centre), coordinate(-c.centre));
    // The second end is centred on the first one rather than on the case's centre, so the length
    // of the segment depends on the reach alone, at most about 300 here, however far from the
    // origin it lies.
    p.m_curSample.position = cv::Point2f(coordinate(p.m_lastSample.position.x), coordinate(p.m_lastSample.position.y));
    const cv::Point2f a = p.m_lastSample.position, b = p.m_curSample.position;
    p.getPointsOf2Points(control, p.m_segmentPoints);
    std::vector<cv::Point2f> want;
    if (std::fabs(b.x - a.x) < 60000 && std::fabs(b.y - a.y) < 60000) {
      // std::lround rounds halves away from zero, 0.5 to 1 and -0.5 to -1, and the painter's
      // rounding has to agree with it at exact halves.
      want = referenceLine(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)),
                           static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)));
    }
    ASSERT_EQ(p.m_segmentPoints, want) << trial << " (" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ")";
  }
}

// One row of the table: the pen type and the thickness that go in, and the width in bits that must
// come out.
struct PlainCase {
  int pen, thickness, width;
};

class PlainPens : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainPens, TargetWidth) {
  const PlainCase& c = GetParam();
  wd::wPainter p;
  cv::Mat dst;
  p.m_penType = c.pen;
  p.m_tmpLineWidth = c.thickness;
  std::vector<cv::Point2f> r = run(3);
  // The target width is the same for the whole run, so checking the first stored width and
  // m_lineWidthBit against one number is enough.
  p.getLinePointsAndWidth2draw(dst, r, true);
  ASSERT_EQ(p.m_lineWidths.size(), 3u);
  EXPECT_EQ(p.m_lineWidths[0], c.width);
  EXPECT_EQ(p.m_lineWidthBit, c.width);
}

// The pens do not share one rule: thickness 250 gives 16 on pen 0 but 10 on pen 11. Zero thickness
// must give zero, and a huge thickness ends at 869, within the widest stamp of 872.
INSTANTIATE_TEST_SUITE_P(Cases, PlainPens,
                         ::testing::Values(PlainCase{0, 125, 12}, PlainCase{0, 250, 16}, PlainCase{0, 100, 8},
                                           PlainCase{5, 300, 12}, PlainCase{11, 225, 8}, PlainCase{11, 250, 10},
                                           PlainCase{9, 100000, 869}, PlainCase{0, 0, 0}));

TEST(PainterWidth, PlainRunsSkipRepeatedPoints) {
  wd::wPainter p;
  cv::Mat dst;
  p.m_penType = 0;
  p.m_tmpLineWidth = 300;
  // The second run begins with (302, 300), where the first one ended. That point must not be
  // stored twice, so 3 + 2 points leave 4.
  std::vector<cv::Point2f> a = run(3), b = {{302, 300}, {303, 300}};
  p.getLinePointsAndWidth2draw(dst, a, true);
  p.getLinePointsAndWidth2draw(dst, b, false);
  EXPECT_EQ(p.m_linePoints.size(), 4u);
}

// These pen types get no points from this method, but it still returns true, so a caller cannot
// take the return value as a sign that something was appended.
TEST(PainterWidth, OtherPensAppendNothing) {
  for (int pen : {3, 4, 6, 7, 13, 99}) {
    wd::wPainter p;
    cv::Mat dst;
    p.m_penType = pen;
    p.m_tmpLineWidth = 300;
    std::vector<cv::Point2f> r = run(5);
    EXPECT_TRUE(p.getLinePointsAndWidth2draw(dst, r, true));
    EXPECT_TRUE(p.m_linePoints.empty()) << pen;
  }
}

TEST(PainterWidth, RampParameters) {
  wd::wPainter p;
  p.m_pointStateInfo.preWidth = 10;
  p.m_pointStateInfo.sameWidthCount = 0;
  // The step is the number of points at the old width plus those of the run, divided by the width
  // difference plus one. From 10 to 13 over 12 points that is (0 + 12) / 4 = 3, and over 20 points
  // 20 / 4 = 5. The ramp is thereby spread over the run.
  p.adjustLineWidthChangeSmoothPara(13, 12);
  EXPECT_EQ(p.m_widthStepUpScaled, 3);
  p.adjustLineWidthChangeSmoothPara(13, 20);
  EXPECT_EQ(p.m_widthStepUpScaled, 5);
  EXPECT_EQ(p.m_widthStepDownScaled, 3);
  // The size factor scales both steps: the 8 computed for the way down becomes 16, and the
  // unadjusted 3 for the way up becomes 6.
  p.m_sizeFactor = 2;
  p.adjustLineWidthChangeSmoothPara(4, 60);  // down by 6: k = (0 + 60) / 7 = 8
  EXPECT_EQ(p.m_widthStepDownScaled, 16);
  EXPECT_EQ(p.m_widthStepUpScaled, 6);
  EXPECT_EQ(p.m_widthStepUp, 3) << "the adjusted steps are not stored back";
}

TEST(PainterWidth, IncreaseIsImmediateNearTheStartAndDecreaseIsRamped) {
  wd::wPainter p;
  p.m_pointStateInfo.preWidth = 10;
  std::vector<cv::Point2f> r = run(4);
  // Near the start of a stroke a larger width applies from the first point on, without a ramp.
  p.rampWidths(r, 20, 0);
  EXPECT_EQ(p.m_lineWidths, (std::vector<float>{20, 20, 20, 20}));
  p.m_linePoints.clear();
  p.m_lineWidths.clear();
  p.m_widthStepDownScaled = 2;
  // The first run left a count of 4, which is above the step of 2. Without this reset the first
  // point below would already drop to 19. The width itself, 20, is carried over from that run on
  // purpose.
  p.m_pointStateInfo.sameWidthCount = 0;
  std::vector<cv::Point2f> r2 = run(6);
  p.rampWidths(r2, 17, 0);
  // The count goes 0, 1, 2 while the width stays 20. On the third point it has reached the step,
  // so the width drops to 19 and the count restarts at 1. Six points therefore end at 18, short of
  // the target 17, and the next run would continue from there.
  EXPECT_EQ(p.m_lineWidths, (std::vector<float>{20, 20, 19, 19, 18, 18}));
  p.m_nearStart = false;
  p.m_linePoints.clear();
  p.m_lineWidths.clear();
  p.m_pointStateInfo.preWidth = 10;
  p.m_pointStateInfo.sameWidthCount = 0;
  p.m_widthStepUpScaled = 3;
  std::vector<cv::Point2f> r3 = run(7);
  p.rampWidths(r3, 12, 8);
  // Starting from a count of 0, three points keep 10. The fourth steps to 11 and itself counts as
  // the first point at that width, so two more follow before 12. The lower clamp of 8 has no
  // effect here.
  EXPECT_EQ(p.m_lineWidths, (std::vector<float>{10, 10, 10, 11, 11, 11, 12}));
}

// The ramp point by point, as a plain reference: the width steps by one
// toward w when its count has reached the step, else the count runs on; a
// point equal to the last one kept replaces that one's width.
struct RampState {
  // The level is the width before clamping, and count is the number of points since its last
  // single step. Both carry over from one run to the next.
  int level, count;
};
void referenceRamp(RampState& st, std::vector<cv::Point2f>& points, std::vector<float>& widths,
                   const std::vector<cv::Point2f>& run, int w, int minClamp, bool nearStart, int up, int down) {
  for (const cv::Point2f& p : run) {
    int& l = st.level;
    int& c = st.count;
    if (l == w) {
      ++c;
    } else if (l < w && nearStart) {
      l = w;
      ++c;
    } else if (l < w) {
      if (c >= up) {
        ++l;
        c = 1;
      } else {
        ++c;
      }
    } else if (c >= down) {
      --l;
      c = 1;
    } else {
      ++c;
    }
    // The clamp affects the stored width and not the level. A level of -2 is stored as 0 but still
    // has to climb from -2, and with a lower clamp of 8 a level of 3 is stored as 8.
    const float width = static_cast<float>(std::min(std::max(l, minClamp), 872));
    // By now the state has already advanced, so a repeated point adds no entry yet still counts
    // toward the next step.
    if (!points.empty() && points.back() == p) {
      widths.back() = width;
    } else {
      points.push_back(p);
      widths.push_back(width);
    }
  }
}

TEST(PainterWidth, RampsMatchThePointByPointRampOnRandomRuns) {
  cv::RNG rng(51);
  wd::wPainter p;
  for (int trial = 0; trial < 3000; ++trial) {
    // The ranges go past ordinary use: negative levels, and counts that may already exceed the
    // step. Steps of -1, 0 and 1 all mean a change at each point once the ramp has begun, because
    // the count restarts at 1.
    RampState st{rng.uniform(-2, 40), rng.uniform(0, 12)};
    const int w = rng.uniform(0, 40), minClamp = rng.uniform(0, 2) * 8;
    const bool nearStart = rng.uniform(0, 4) == 0;
    const int up = rng.uniform(-1, 10), down = rng.uniform(-1, 10);
    // Points kept from before (the last one possibly repeated by the run) and
    // a run of 0 to 80 points, some of them repeating the one before.
    std::vector<cv::Point2f> points, run;
    std::vector<float> widths;
    for (int i = rng.uniform(0, 3); i > 0; --i) {
      points.emplace_back(static_cast<float>(rng.uniform(0, 9)), 5.0f);
      widths.push_back(static_cast<float>(rng.uniform(0, 30)));
    }
    const bool repeats = rng.uniform(0, 3) == 0;
    for (int i = rng.uniform(0, 81); i > 0; --i) {
      // Three kinds of repetition are produced: a point equal to its predecessor in the run, a run
      // that starts on the last kept point, and chance matches from a small grid of 9 by 4
      // positions.
      if (repeats && !run.empty() && rng.uniform(0, 5) == 0) {
        run.push_back(run.back());
      } else if (repeats && run.empty() && !points.empty() && rng.uniform(0, 2) == 0) {
        run.push_back(points.back());
      } else if (repeats) {
        run.emplace_back(static_cast<float>(rng.uniform(0, 9)), static_cast<float>(rng.uniform(0, 4)));
      } else {
        // Here i counts down, so the x values fall strictly from at most 180 to 101. They cannot
        // repeat, nor match a kept point, whose x is at most 8.
        run.emplace_back(static_cast<float>(100 + i), 5.0f);
      }
    }
    p.m_linePoints = points;
    p.m_lineWidths = widths;
    p.m_pointStateInfo.preWidth = st.level;
    p.m_pointStateInfo.sameWidthCount = st.count;
    p.m_nearStart = nearStart;
    p.m_widthStepUpScaled = up;
    p.m_widthStepDownScaled = down;
    p.rampWidths(run, w, minClamp);
    // The reference changes points, widths and st in place, so it has to run after they were
    // copied into the painter.
    referenceRamp(st, points, widths, run, w, minClamp, nearStart, up, down);
    ASSERT_EQ(p.m_linePoints, points) << trial;
    ASSERT_EQ(p.m_lineWidths, widths) << trial;
    // Level and count are compared as well as the output, since an error in them would only show
    // in the widths of the following run.
    ASSERT_EQ(p.m_pointStateInfo.preWidth, st.level) << trial;
    ASSERT_EQ(p.m_pointStateInfo.sameWidthCount, st.count) << trial;
  }
}

// The walk between two points is the step-by-step line of a plain
// reference: the major axis steps every point, the minor one when the error
// is not negative; for every direction, short and long lines, ends near
// 2^24 and beyond, into a list longer or shorter than before, and lines too
// long to walk.
TEST(PainterWidth, WalkMatchesAPlainStepByStepLine) {
  auto reference = [](int x0, int y0, int x1, int y1) {
    std::vector<cv::Point2f> out;
    const long a = std::labs(static_cast<long>(x1) - x0), b = std::labs(static_cast<long>(y1) - y0);
    const long g = std::max(a, b);
    // A line of more than 61440 points is returned empty, the same limit the painter's walk
    // applies.
    if (g + 1 > 61440) return out;
    const long k = 2 * std::min(a, b);
    long err = k - g;
    // This reference walks along a major and a minor axis and swaps them back when storing, so one
    // loop serves flat and steep lines. For equal lengths x counts as the major axis.
    long major = a >= b ? x0 : y0, minor = a >= b ? y0 : x0;
    const int sMajor = (a >= b ? x1 >= x0 : y1 >= y0) ? 1 : -1;
    const int sMinor = (a >= b ? y1 >= y0 : x1 >= x0) ? 1 : -1;
    for (long i = 0; i <= g; ++i) {
      const float p = static_cast<float>(major), q = static_cast<float>(minor);
      out.push_back(a >= b ? cv::Point2f(p, q) : cv::Point2f(q, p));
      major += sMajor;
      if (err >= 0) {
        minor += sMinor;
        err += k - 2 * g;
      } else {
        err += k;
      }
    }
    return out;
  };
  cv::RNG rng(24);
  std::vector<cv::Point2f> walk;
  for (int trial = 0; trial < 5000; ++trial) {
    const int kind = trial % 5;
    // With a reach of 40000 a line has at most 40001 points and is accepted. With 70000 some lines
    // pass the limit of 61440 and others do not, so both outcomes are tested.
    const int reach = kind == 0 ? 3 : kind == 1 ? 40 : kind == 2 ? 700 : kind == 3 ? 40000 : 70000;
    const int base = trial % 7 == 0 ? (1 << 24) - 20 : trial % 11 == 0 ? -(1 << 24) - 5 : rng.uniform(-5000, 5000);
    const int x0 = base + rng.uniform(-reach, reach + 1), y0 = rng.uniform(-5000, 5000);
    const int x1 = x0 + rng.uniform(-reach, reach + 1), y1 = y0 + rng.uniform(-reach, reach + 1);
    wd::getLinePoints(x0, y0, x1, y1, walk);
    ASSERT_EQ(walk, reference(x0, y0, x1, y1)) << trial << ": (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                               << ")";
  }
}

// A walk between two samples ramps as the same points in any other list:
// its own points never repeat, the point before it may.
TEST(PainterWidth, WalkRampsAsTheSamePointsElsewhere) {
  cv::RNG rng(52);
  // Both painters ramp equal points. The first ramps the vector its own walk has filled and marked
  // through m_segmentWalk, the second an ordinary list, so a shortcut taken for walks must give
  // the same result as the general way.
  wd::wPainter walk, list;
  for (int trial = 0; trial < 2000; ++trial) {
    walk.m_lastSample.position = cv::Point2f(static_cast<float>(rng.uniform(0, 400)), static_cast<float>(rng.uniform(0, 400)));
    walk.m_curSample.position =
        walk.m_lastSample.position + cv::Point2f(static_cast<float>(rng.uniform(-30, 31)), static_cast<float>(rng.uniform(-30, 31)));
    cv::Point2f control = walk.m_lastSample.position;
    walk.getPointsOf2Points(control, walk.m_segmentPoints);
    ASSERT_TRUE(walk.m_segmentWalk);
    // A copy is taken so that the second painter gets a vector which is not the segment buffer of
    // the first.
    const std::vector<cv::Point2f> run = walk.m_segmentPoints;
    // Points kept from before: none, others, or the walk's first point last.
    std::vector<cv::Point2f> before;
    // Kind 0 keeps nothing, kind 1 keeps one point that differs from the walk's first, and kind 2
    // also keeps that first point. In the last case the walk must replace the width 9 of the kept
    // point instead of appending the point again.
    const int kind = rng.uniform(0, 3);
    if (kind > 0) before.emplace_back(-5.0f, -5.0f);
    if (kind == 2) before.push_back(run.front());
    for (wd::wPainter* p : {&walk, &list}) {
      p->m_linePoints = before;
      p->m_lineWidths.assign(before.size(), 9.0f);
      // Level, count, start flag and steps are set alike in both painters, since the previous
      // trial has changed them.
      p->m_pointStateInfo.preWidth = trial % 40;
      p->m_pointStateInfo.sameWidthCount = trial % 5;
      p->m_nearStart = trial % 3 == 0;
      p->m_widthStepUpScaled = trial % 4;
      p->m_widthStepDownScaled = trial % 6;
    }
    const int w = rng.uniform(0, 50);
    walk.rampWidths(walk.m_segmentPoints, w, 0);
    list.rampWidths(run, w, 0);
    ASSERT_EQ(walk.m_linePoints, list.m_linePoints) << trial;
    ASSERT_EQ(walk.m_lineWidths, list.m_lineWidths) << trial;
    ASSERT_EQ(walk.m_pointStateInfo.preWidth, list.m_pointStateInfo.preWidth) << trial;
    ASSERT_EQ(walk.m_pointStateInfo.sameWidthCount, list.m_pointStateInfo.sameWidthCount) << trial;
  }
  // Ends beyond 2^24, where neighbouring points may round to one float, are
  // no walk of distinct points.
  walk.m_lastSample.position = cv::Point2f(16777000.0f, 0.0f);
  walk.m_curSample.position = cv::Point2f(16777400.0f, 0.0f);
  cv::Point2f control = walk.m_lastSample.position;
  walk.getPointsOf2Points(control, walk.m_segmentPoints);
  EXPECT_FALSE(walk.m_segmentWalk);
}

// The painter's nib model gives what the model gives and leaves its stored
// preset as the model leaves it, for every reading (out of range ones
// included) and nib, the nib changing now and then, whatever preset other
// calls stored between.
TEST(PainterWidth, RememberedNibModelMatchesTheModel) {
  struct Other {
    const char* name;
    void (*call)(int pressure);
  };
  // These calls may change the shared globals offset and factor_X1000 between two calls of the
  // painter. If the painter remembers a result, it must still leave those globals as a real model
  // call would.
  const Other others[] = {
      {"none", [](int) {}},
      {"float preset 1", [](int p) { getCorvelX1000Width(1, p, 9.0f); }},
      {"int preset 2", [](int p) { getCorvelX1000Width(26, 2, p, 12); }},
      {"pixel preset 1", [](int p) { getCorvelWidth(2, 1, p, 30); }},
      {"float preset 0", [](int p) { getCorvelX1000Width(0, p, 3.0f); }},
      {"reset", [](int) { resetLineWidthState(); }},
  };
  // The nib 7 comes twice in a row and again after other nibs, so a remembered nib is tested when
  // it stays, when it changes and when it returns.
  const int nibs[] = {1, 2, 7, 7, 20, 55, 7, 300};
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> reading(-20, 4200), few(0, 9), near(2990, 3010);
  std::uniform_int_distribution<size_t> other(0, sizeof others / sizeof others[0] - 1);
  wd::wPainter p;
  p.m_factorResize = 1.0f;
  for (int nib : nibs) {
    SCOPED_TRACE(nib);
    for (int i = 0; i < 3000; ++i) {
      // Readings again and again, now and then far out of range.
      int pressure = few(rng) < 6 ? near(rng) : reading(rng);
      if (few(rng) == 0) pressure = few(rng) < 5 ? -100000 : 9000 + few(rng);
      const Other& o = others[few(rng) < 4 ? 0 : other(rng)];
      o.call(pressure / 2 + 100);
      // The painter and the model must start from the same globals. They are saved before the
      // painter's call, its result is noted in left, and they are put back before the model runs.
      // Without this the model would start from what the painter left behind.
      const int saved[3] = {offset, factor_X1000[0], factor_X1000[1]};
      const int got = p.nibModelX1000(pressure, nib);
      const int left[3] = {offset, factor_X1000[0], factor_X1000[1]};
      offset = saved[0];
      factor_X1000[0] = saved[1];
      factor_X1000[1] = saved[2];
      const int want = getCorvelX1000Width(0, pressure, static_cast<float>(nib));
      ASSERT_EQ(got, want) << o.name << " " << pressure << " " << i;
      ASSERT_EQ(left[0], offset) << o.name;
      ASSERT_EQ(left[1], factor_X1000[0]) << o.name;
      ASSERT_EQ(left[2], factor_X1000[1]) << o.name;
      // The model gives thousandths, so the width is a thousandth of its value times the resize
      // factor, the size factor and the scale, rounded to the nearest integer.
      ASSERT_EQ(p.nibModelWidth(pressure, nib),
                static_cast<int>(std::lround(0.001 * p.m_factorResize * p.m_sizeFactor * p.m_scale * want)));
    }
  }
}

TEST(PainterWidth, NibPensAddThreeToTheNibExceptPen16) {
  int widths[3];
  const int pens[3] = {1, 2, 16};
  for (int i = 0; i < 3; ++i) {
    wd::wPainter p;
    cv::Mat dst;
    p.m_penType = pens[i];
    p.m_tmpLineWidth = 300;
    p.m_curSample.pressure = p.m_lastSample.pressure = 3000;
    std::vector<cv::Point2f> r = run(2);
    p.getLinePointsAndWidth2draw(dst, r, true);
    widths[i] = p.m_lineWidthBit;
    // Thickness 300 is a nib of 3. Pens 1 and 2 add three and ask the model for 6, pen 16 asks for
    // 3, and no result may fall below 4.
    EXPECT_EQ(widths[i], std::max(p.nibModelWidth(3000, i < 2 ? 6 : 3), 4));
  }
  EXPECT_EQ(widths[0], widths[1]);
  EXPECT_GT(widths[0], widths[2]);
}

TEST(PainterWidth, SpeedModel) {
  wd::wPainter p;
  p.m_curBrush.speedAdjustOn = 1;
  p.m_curBrush.speedSmoothOn = 1;
  // With an alpha of 1 the new distance replaces the smoothed one entirely, so each call can be
  // checked without regard to the one before.
  p.m_speedAlpha = 1.0f;
  std::vector<cv::Point2f> fast = {{0, 0}, {250, 0}};
  p.m_tmpLineWidth = 1000;
  p.adjustLineWidthBySpeed(fast);
  // At a distance of 250 the factor is 0.2, while just below, at 249.9, it is still about 0.28.
  // The model therefore jumps at 250, and the two inputs pin down the side to which the limit
  // itself belongs. A distance of 10 leaves the width as it is.
  EXPECT_EQ(p.m_tmpLineWidth, 200);
  EXPECT_FLOAT_EQ(p.m_speedDistance, 250);
  std::vector<cv::Point2f> almost = {{0, 0}, {249.9f, 0}};
  p.m_tmpLineWidth = 1000;
  p.adjustLineWidthBySpeed(almost);
  EXPECT_NEAR(p.m_tmpLineWidth, 276, 2);  // factor about 0.28
  std::vector<cv::Point2f> slow = {{0, 0}, {10, 0}};
  p.m_tmpLineWidth = 1000;
  p.adjustLineWidthBySpeed(slow);
  EXPECT_EQ(p.m_tmpLineWidth, 1000);
  p.m_curBrush.speedAdjustOn = 0;
  p.adjustLineWidthBySpeed(fast);
  EXPECT_FLOAT_EQ(p.m_speedDistance, 10) << "switch off: untouched";
}

TEST(PainterWidth, TiltAndDirectionModels) {
  wd::wPainter p;
  p.m_thickness = 1000;
  p.m_curBrush.tiltFactor = 1.0f;
  // The width is computed from m_thickness and not from the last m_tmpLineWidth: (1 - 0.5) * 1000
  // = 500. The reduction stops at 0.8, so a full tilt still leaves about a fifth, and a tilt
  // factor of 0 gives the whole thickness again.
  p.adjustLineWidthByTiltAngle(0.5f);
  EXPECT_EQ(p.m_tmpLineWidth, 500);
  p.adjustLineWidthByTiltAngle(1.0f);
  EXPECT_EQ(p.m_tmpLineWidth, 199);  // (1 - 0.8) * 1000 truncated
  p.m_curBrush.tiltFactor = 0.0f;
  p.adjustLineWidthByTiltAngle(1.0f);
  EXPECT_EQ(p.m_tmpLineWidth, 1000);

  // The movement and the tilt point the same way, so their agreement is 1 and the width becomes
  // 1000 * (1 + 0.5 * 1) = 1500. Modes 1 and 2 agree for this input, while an unknown mode leaves
  // the width as it was.
  std::vector<cv::Point2f> right = {{0, 0}, {10, 0}};
  cv::Point2f tilt(1, 0);
  p.m_curBrush.moveDirFactor = 0.5f;
  p.m_curBrush.moveDirMode = 2;
  p.m_tmpLineWidth = 1000;
  p.adjustLineWidthByMoveDir(right, tilt);
  EXPECT_EQ(p.m_tmpLineWidth, 1500);
  p.m_curBrush.moveDirMode = 1;
  p.m_tmpLineWidth = 1000;
  p.adjustLineWidthByMoveDir(right, tilt);
  EXPECT_EQ(p.m_tmpLineWidth, 1500);
  p.m_curBrush.moveDirMode = 7;
  p.adjustLineWidthByMoveDir(right, tilt);
  EXPECT_EQ(p.m_tmpLineWidth, 1500);
  EXPECT_FLOAT_EQ(p.m_curSample.dirX, 1.0f);
}

TEST(PainterWidth, CalligraphyFlipAfterRunningAgainstTheNib) {
  wd::wPainter p;
  p.m_penType = 14;
  p.m_nibDir = cv::Point2f(1, 0);
  p.m_calliMinWidth = 6;
  std::vector<cv::Point2f> against = {{10, 0}, {0, 0}}, with = {{0, 0}, {10, 0}};
  for (int i = 0; i < 4; ++i) {
    p.m_lastSample.dirX = -1;
    p.m_lastSample.dirY = 0;
    p.calligraphyWidth(against, 20, 2000, 3, false);
    // The nib direction is put back to (1, 0) after each call, so that all four samples are
    // measured against the same nib.
    p.m_nibDir = cv::Point2f(1, 0);
  }
  EXPECT_EQ(p.m_pointStateInfo.dirAgainstCount, 4);
  p.m_lastSample.dirX = 1;
  // The first sample along the nib must not flip yet. The second one does, and it also clears the
  // count of samples that ran against the nib.
  p.calligraphyWidth(with, 20, 2000, 3, false);
  EXPECT_FALSE(p.m_dirFlipped);
  p.calligraphyWidth(with, 20, 2000, 3, false);
  EXPECT_TRUE(p.m_dirFlipped) << "on the second with-nib sample";
  EXPECT_EQ(p.m_pointStateInfo.dirAgainstCount, 0);
}

TEST(PainterWidth, InterpolationBezierOrLine) {
  wd::wPainter p;
  p.m_lastSample.position = cv::Point2f(0, 0);
  p.m_curSample.position = cv::Point2f(10, 0);
  cv::Point2f control(5, 10);
  const auto line = p.getPointsOf2Points(control);
  // Without smoothing the control point is ignored, and ten steps along x give eleven points.
  EXPECT_EQ(line.size(), 11u);
  p.m_smooth = true;
  p.m_samplePoints = {{0, 0}, {1, 1}, {2, 2}};
  const auto curve = p.getPointsOf2Points(control);
  EXPECT_EQ(curve.front(), cv::Point2f(0, 0));
  bool bent = false;
  // The straight line stays at y = 0, while a quadratic curve with the control point (5, 10)
  // reaches y = 5 in the middle, so a point above 1 proves that the curve was used.
  for (const auto& q : curve) bent |= q.y > 1;
  EXPECT_TRUE(bent);
  for (size_t i = 1; i < curve.size(); ++i) {
    // Neighbouring curve points must be at least one pixel apart in x or y, so the curve carries
    // no crowded or repeated points.
    EXPECT_TRUE(std::fabs(curve[i].x - curve[i - 1].x) >= 1 || std::fabs(curve[i].y - curve[i - 1].y) >= 1);
  }
}

// The straight line between two samples runs between their positions
// rounded half away from zero: whole and half sub-pixels, either sign, near
// 2^22 (where the fraction stops being exact) and beyond.
TEST(PainterWidth, LineBetweenSamplesRoundsItsEnds) {
  cv::RNG rng(22);
  wd::wPainter p;
  cv::Point2f control(0, 0);
  std::vector<cv::Point2f> out, expected;
  const float centres[] = {0.0f, 300.0f, -700.0f, 4194300.0f, -4194302.0f, 4194304.0f, 9.0e6f};
  for (int trial = 0; trial < 3000; ++trial) {
    const float c = centres[trial % 7];
    auto near = [&](float at) {
      // Steps of a half land on exact ties in rounding and steps of a quarter next to them. Above
      // 2^22 floats are at least 0.5 apart, so quarters are already lost when the position is
      // stored, and at nine million each value is whole.
      const float step = rng.uniform(0, 3) == 0 ? 0.5f : rng.uniform(0, 2) == 0 ? 0.25f : 1.0f;
      return at + step * static_cast<float>(rng.uniform(-80, 80));
    };
    p.m_lastSample.position = cv::Point2f(near(c), near(-c));
    p.m_curSample.position = cv::Point2f(near(p.m_lastSample.position.x), near(p.m_lastSample.position.y));
    p.getPointsOf2Points(control, out);
    const cv::Point2f a = p.m_lastSample.position, b = p.m_curSample.position;
    // The expected line is built from the stored float positions, after any loss of precision,
    // because those are what the painter sees.
    wd::getLinePoints(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)),
                      static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)), expected);
    ASSERT_EQ(out, expected) << "(" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ")";
  }
}

TEST(PainterWidth, EnergyMinimisingCurveKeepsTheEnds) {
  const std::vector<cv::Point> pts = {{0, 0}, {5, 10}, {10, 0}};
  const auto out = wd::energyMinimizingCurve(pts, 0.0f, 0.25f, 1);
  EXPECT_EQ(out.front(), cv::Point(0, 0));
  EXPECT_EQ(out.back(), cv::Point(10, 0));
  // One pass moves the middle point by 0.25 * (previous + next - 2 * current). In y that is 0.25 *
  // (0 + 0 - 20) = -5, so 10 becomes 5, and in x the sum is 0. The two ends have no neighbour on
  // one side and stay where they are.
  EXPECT_EQ(out[1], cv::Point(5, 5));
  EXPECT_TRUE(wd::energyMinimizingCurve({}, 0.1f, 0.1f, 3).empty());
}

}  // namespace
