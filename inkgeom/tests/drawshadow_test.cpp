/*
 * These tests run drawShadow on a small white page and check both the pixels and what it writes
 * back to the trail: the bounding box in rrd and the outline in m_contoursSrc. The trail's type
 * number picks the behaviour: the eight-digit types used here are links with an icon and, for some
 * kinds, a dashed frame, while the seven-digit ones are titles that recolour or hatch their
 * rectangle. The icon tables are checked first, since the later pixel counts and positions rest on
 * them. The last test compares a whole page with a stored picture.
 */
#include "draw_line/drawshadow.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <limits>
#include <vector>

#include "draw_line/shadowicons.h"
#include "support/frozen_image.h"

namespace {

// A page with everything drawShadow needs. c is a view of img's pixels, so what is drawn through c
// shows up in img; img may be modified in place but must not be given a new buffer.
struct Canvas {
  cv::Mat img;
  cv::Mat mask;
  CIMAGE c{};
  // Passed as a bare pointer without a length, so drawShadow cannot check its size; do not shrink
  // it without checking what drawShadow writes there.
  std::vector<kelvoPoint> scratch = std::vector<kelvoPoint>(61440);
  explicit Canvas(int w = 128, int h = 128, int value = 255)
      : img(h, w, CV_8UC1, cv::Scalar(value)), mask(h, w, CV_8UC1, cv::Scalar(0)) {
    // The row stride equals the width because a newly allocated Mat has no padding between rows.
    setCimageData(&c, img.data, w, h, w, 1);
  }
  void draw(TrailContainer& t, std::vector<cv::Point> pts, int scale) {
    drawShadow(t, &c, mask, pts, scratch.data(), scale);
  }
};

// Only the type varies between callers, so a difference between two links comes from their type,
// points or scale, unless a test changes another field itself.
TrailContainer linkTrail(int type) {
  TrailContainer t;
  t.m_trailType = type;
  t.penType = 0;
  t.penColor = 0;
  t.m_thickness = 100;
  t.walcomEmrType = 26;
  return t;
}

// Expected figures for one icon table. A record is {row, first column, row, last column} with both
// ends inclusive; empty counts the records whose first column lies beyond the last.
struct TableCase {
  const char* name;
  const int32_t (*table)[4];
  int records;
  int rowMin, rowMax, colMin, colMax, pixels, empty;
};

TEST(ShadowIcons, TablesHaveTheirFixedExtentsCountsAndPixels) {
  const TableCase cases[] = {
      {"LinkArr1X", LinkArr1X, 84, 2, 39, 2, 39, 446, 0},
      {"LinkArr2X", LinkArr2X, 174, 2, 81, 2, 81, 2102, 0},
      {"LinkArr4X", LinkArr4X, 346, 5, 162, 5, 162, 7834, 0},
      {"toDoArr1X", toDoArr1X, 82, 3, 38, 2, 39, 578, 0},
      {"toDoArr2X", toDoArr2X, 168, 6, 78, 3, 80, 3534, 28},
      {"toDoArr4X", toDoArr4X, 337, 11, 157, 6, 161, 11913, 0},
  };
  for (const TableCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    int rmin = 1 << 30, rmax = -1, cmin = 1 << 30, cmax = -1, pix = 0, empty = 0;
    for (int k = 0; k < tc.records; ++k) {
      const int32_t* r = tc.table[k];
      if (k > 0) {
        const int32_t* q = tc.table[k - 1];
        // Records are ordered by row, then by first column; equal neighbours are allowed.
        EXPECT_TRUE(q[0] < r[0] || (q[0] == r[0] && q[1] <= r[1])) << "unsorted at " << k;
      }
      // Must come before the same-row check, because an empty record names two different rows and
      // would fail it.
      if (r[1] > r[3]) {
        ++empty;
        continue;
      }
      EXPECT_EQ(r[0], r[2]);
      rmin = std::min(rmin, r[0]);
      rmax = std::max(rmax, r[0]);
      cmin = std::min(cmin, r[1]);
      cmax = std::max(cmax, r[3]);
      // Both ends count: the first link record, 26 .. 35, adds 10 pixels.
      pix += r[3] - r[1] + 1;
    }
    EXPECT_EQ(rmin, tc.rowMin);
    EXPECT_EQ(rmax, tc.rowMax);
    EXPECT_EQ(cmin, tc.colMin);
    EXPECT_EQ(cmax, tc.colMax);
    EXPECT_EQ(pix, tc.pixels);
    EXPECT_EQ(empty, tc.empty);
  }
  const std::array<std::array<int, 4>, 6> linkHead = {
      {{2, 26, 2, 35}, {3, 25, 3, 36}, {4, 24, 4, 37}, {5, 23, 5, 38}, {6, 22, 6, 26}, {6, 34, 6, 39}}};
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(LinkArr1X[k][j], linkHead[k][j]);
  EXPECT_EQ(LinkArr1X[83][0], 39);
  EXPECT_EQ(LinkArr1X[83][1], 6);
  EXPECT_EQ(LinkArr1X[83][3], 15);
  const std::array<std::array<int, 4>, 6> todoHead = {
      {{3, 11, 3, 13}, {3, 28, 3, 30}, {4, 11, 4, 13}, {4, 28, 4, 30}, {5, 2, 5, 39}, {6, 2, 6, 39}}};
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(toDoArr1X[k][j], todoHead[k][j]);
  // r advances only when an empty record is found, so the 28 of them must sit on consecutive rows,
  // 38 .. 65, each in the form {r, 80, r + 1, 3}.
  for (int k = 0, r = 38; k < 168; ++k) {
    if (toDoArr2X[k][1] > toDoArr2X[k][3]) {
      EXPECT_EQ(toDoArr2X[k][0], r);
      EXPECT_EQ(toDoArr2X[k][1], 80);
      EXPECT_EQ(toDoArr2X[k][2], r + 1);
      EXPECT_EQ(toDoArr2X[k][3], 3);
      ++r;
    }
  }
}

// Black columns of one row, as runs [first, last].
std::vector<std::pair<int, int>> blackRuns(const cv::Mat& img, int row) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < img.cols; ++x) {
    // Any shade other than pure white counts, so a soft edge makes a run wider than the dash
    // itself.
    if (img.at<uchar>(row, x) == 255) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

TEST(DrawShadow, DashesFollowTheTypeNumberAlongASide) {
  // Type 23004006 at draw scale 2: dashes of 8 every 20 pixels from the side's start.
  Canvas cv;
  // The digits after the kind hold the dash, 004, and the gap, 006. At scale 2 they become 8 and
  // 12, a period of 20, so a side of 100 takes five dashes.
  TrailContainer t = linkTrail(23004006);
  cv.draw(t, {{10, 20}, {110, 20}}, 2);
  cv::Mat ref(128, 128, CV_8UC1, cv::Scalar(255));
  const auto runs = blackRuns(cv.img, 20);
  ASSERT_EQ(runs.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    // Bounds instead of exact ends leave room for the stroke's edges. The first dash must cover 10
    // .. 17 and end before 22, which still keeps it clear of the next one at 30.
    EXPECT_LE(runs[k].first, 10 + 20 * k);
    EXPECT_GE(runs[k].second, 10 + 20 * k + 8 - 1);
    EXPECT_LT(runs[k].second, 10 + 20 * k + 12);
  }
  // Side of 85: the last dash is cut at the side's end.
  Canvas c2;
  TrailContainer t2 = linkTrail(23004006);
  c2.draw(t2, {{10, 20}, {95, 20}}, 2);
  const auto runs2 = blackRuns(c2.img, 20);
  ASSERT_EQ(runs2.size(), 5u);
  // The fifth dash starts at 90 and would run to 97 at full length; the side ends at 95, with one
  // pixel allowed for the edge.
  EXPECT_LE(runs2[4].second, 96);
  EXPECT_EQ(t2.rrd.upLeftPointX, 10);
  EXPECT_EQ(t2.rrd.downRightPointX, 95);
  ASSERT_EQ(t2.m_contoursSrc.size(), 1u);
  EXPECT_EQ(t2.m_contoursSrc[0].size(), 2u);
  // A single outline without relatives: no next, previous, child or parent contour.
  EXPECT_EQ(t2.m_hierarchy[0], cv::Vec4i(-1, -1, -1, -1));
}

TEST(DrawShadow, ZeroLengthsTakeTheFixedDefaults) {
  // 23000000: 4-pixel dashes with 6-pixel gaps at every draw scale.
  for (int scale : {1, 2}) {
    Canvas cv;
    TrailContainer t = linkTrail(23000000);
    cv.draw(t, {{10, 20}, {110, 20}}, scale);
    // The period stays 10 at both scales, so 100 pixels hold ten dashes. If the defaults were
    // scaled, scale 2 would give five.
    EXPECT_EQ(blackRuns(cv.img, 20).size(), 10u) << scale;
  }
}

struct FrameCase {
  int type;
  bool top, right;  // which sides get ink
};

TEST(DrawShadow, FrameKindsDrawTheirSides) {
  const FrameCase cases[] = {
      {20000000, true, false}, {21000000, true, false}, {22000000, true, true},
      {23000000, true, true},  {24000000, true, true},  {25000001, false, false},
      {32000000, true, true},
  };
  // The first corner is repeated to close the outline, so the stored contour has five points.
  const std::vector<cv::Point> rect = {{10, 10}, {120, 10}, {120, 120}, {10, 120}, {10, 10}};
  for (const FrameCase& fc : cases) {
    SCOPED_TRACE(fc.type);
    Canvas cv;
    TrailContainer t = linkTrail(fc.type);
    cv.draw(t, rect, 1);
    // The span 12 .. 59 stays clear of the corner at 10 and of the icon, which begins beyond 70.
    // The local variable cv does not hide the namespace, because a name before :: is looked up
    // only among namespaces and types.
    EXPECT_EQ(cv::countNonZero(cv.img.row(10).colRange(12, 60) != 255) > 0, fc.top);
    EXPECT_EQ(cv::countNonZero(cv.img.col(120).rowRange(12, 60) != 255) > 0, fc.right);
    // The icon is stamped for every kind, framed or not.
    EXPECT_GT(cv::countNonZero(cv.img(cv::Rect(72, 72, 48, 48)) != 255), 300);
    EXPECT_EQ(t.rrd.upLeftPointX, 10);
    EXPECT_EQ(t.rrd.downRightPointY, 120);
    ASSERT_EQ(t.m_contoursSrc.size(), 1u);
    EXPECT_EQ(t.m_contoursSrc[0].size(), 5u);
  }
}

TEST(DrawShadow, IconLandsAgainstTheLowerRightCorner) {
  // Unknown kind: no frame, only the icon. First run on row y + h - 48, columns x + w - 24 .. x + w - 15.
  Canvas cv;
  TrailContainer t = linkTrail(25000000);
  cv.draw(t, {{20, 20}, {99, 99}}, 1);
  // One past the last sample, since the box includes column and row 99. The icon's square starts
  // 50 before that, at 50, so its first record (row 2, columns 26 .. 35) lands on row 52, columns
  // 76 .. 85.
  const int right = 100, bottom = 100;
  EXPECT_EQ(cv.img.at<uchar>(bottom - 48, right - 24), 0);
  EXPECT_EQ(cv.img.at<uchar>(bottom - 48, right - 15), 0);
  EXPECT_EQ(cv.img.at<uchar>(bottom - 48, right - 25), 255);
  EXPECT_EQ(cv.img.at<uchar>(bottom - 48, right - 14), 255);
  // Exactly the pixel total of LinkArr1X, so nothing but the icon was drawn.
  EXPECT_EQ(cv::countNonZero(cv.img != 255), 446);
  // m_factorResize 1.5 counts as 1.
  Canvas c2;
  TrailContainer t2 = linkTrail(25000000);
  t2.m_factorResize = 1.5;
  c2.draw(t2, {{20, 20}, {99, 99}}, 1);
  EXPECT_EQ(cv::countNonZero(c2.img != cv.img), 0);
  // 0.75: the square's offset is 38 (37.5 to the even neighbour) and positions scale.
  Canvas c3;
  TrailContainer t3 = linkTrail(25000000);
  t3.m_factorResize = 0.75;
  c3.draw(t3, {{20, 20}, {99, 99}}, 1);
  // The square now starts at 100 - 38 = 62, so row 2 goes to 63.5 and column 26 to 81.5, which
  // round to 64 and 82.
  EXPECT_EQ(c3.img.at<uchar>(static_cast<int>(std::round(0.75 * 2 + 100 - 38)),
                             static_cast<int>(std::round(0.75 * 26 + 100 - 38))),
            0);
  // Rows 0 .. 61 lie above the shrunken square and must stay white.
  EXPECT_EQ(cv::countNonZero(c3.img(cv::Rect(0, 0, 128, 62)) != 255), 0);
}

TEST(DrawShadow, SmallMaskSkipsTheFrameOnly) {
  Canvas cv;
  // Replacing the mask is allowed here because c refers only to img.
  cv.mask = cv::Mat(4, 4, CV_8UC1, cv::Scalar(0));
  TrailContainer t = linkTrail(22000000);
  cv.draw(t, {{10, 10}, {120, 10}, {120, 120}, {10, 120}, {10, 10}}, 1);
  EXPECT_EQ(cv::countNonZero(cv.img.row(10) != 255), 0);
  EXPECT_GT(cv::countNonZero(cv.img != 255), 0);
  // The bounding box is still recorded when the frame is skipped.
  EXPECT_EQ(t.rrd.downRightPointX, 120);
}

TEST(DrawShadow, TwoToneTitleRecoloursPaperAndInk) {
  struct Case {
    int type;
    int paper, ink;
  };
  // 1BBBFFF; a foreground above 255 is clamped to 255, not wrapped into a byte.
  for (const Case c : {Case{1201000, 201, 0}, Case{1100300, 100, 255}, Case{1254999, 254, 255}}) {
    SCOPED_TRACE(c.type);
    Canvas cv;
    // A gray patch stands in for writing: its 25 pixels must take the ink value and the rest of
    // the rectangle the paper value.
    cv.img(cv::Rect(30, 30, 5, 5)).setTo(40);
    TrailContainer t;
    t.m_trailType = c.type;
    cv.draw(t, {{20, 20}, {59, 49}}, 1);
    EXPECT_EQ(cv.img.at<uchar>(25, 25), c.paper);
    EXPECT_EQ(cv.img.at<uchar>(31, 31), c.ink);
    // Row 50 is the first one below the rectangle and must keep its white.
    EXPECT_EQ(cv.img.at<uchar>(50, 25), 255);
    if (c.paper != c.ink) EXPECT_EQ(cv::countNonZero(cv.img(cv::Rect(20, 20, 40, 30)) == c.paper), 40 * 30 - 25);
    EXPECT_EQ(t.rrd.upLeftPointX, 20);
    EXPECT_EQ(t.rrd.downRightPointY, 49);
    ASSERT_EQ(t.m_contoursSrc.size(), 1u);
    // Two samples went in, but the outline holds the rectangle's corners, and index 2 is the one
    // opposite the first.
    EXPECT_EQ(t.m_contoursSrc[0][2], cv::Point2f(59, 49));
  }
}

TEST(DrawShadow, BandTitleHatchesAndKeepsGrayInks) {
  Canvas cv;
  const uint8_t kept[] = {157, 158, 201, 202, 254};
  // Five gray rows inside the rectangle, 80 pixels each, cross the hatching and must come out
  // unchanged.
  for (int i = 0; i < 5; ++i) cv.img.row(40 + i).colRange(20, 100).setTo(kept[i]);
  TrailContainer t;
  t.m_trailType = 1000000;
  t.m_thickness = 100;  // 1 x 1 is below 2: period 15, band 3
  cv.draw(t, {{10, 10}, {109, 59}}, 1);
  // Row i of the rectangle: bands start at 10 + 15 - (i mod 15) and repeat every 15.
  for (int i : {0, 7, 14}) {
    const int row = 10 + i;
    // The bands move one pixel left per row, which makes them diagonal. Row 0 has one at 25 .. 27,
    // white at 28 and the next at 40; row 7 starts at 18 and row 14 at 11.
    const int v = 10 + 15 - (i % 15);
    EXPECT_EQ(cv.img.at<uchar>(row, v), 0) << i;
    EXPECT_EQ(cv.img.at<uchar>(row, v + 2), 0) << i;
    EXPECT_EQ(cv.img.at<uchar>(row, v + 3), 255) << i;
    EXPECT_EQ(cv.img.at<uchar>(row, v + 15), 0) << i;
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cv::countNonZero(cv.img.row(40 + i).colRange(20, 100) == kept[i]), 80);
  // The rectangle ends on row 59, so everything below it must be untouched.
  EXPECT_EQ(cv::countNonZero(cv.img(cv::Rect(0, 60, 128, 68)) != 255), 0);
}

TEST(DrawShadow, HatchAroundWritingSparesTheWriting) {
  Canvas empty;
  TrailContainer t;
  t.m_trailType = 1000001;
  empty.draw(t, {{10, 10}, {109, 59}}, 1);
  // With no writing there is nothing to hatch around, yet the box and outline are still recorded.
  EXPECT_EQ(cv::countNonZero(empty.img != 255), 0);
  EXPECT_EQ(t.rrd.upLeftPointX, 10);
  EXPECT_EQ(t.m_contoursSrc.size(), 1u);

  Canvas cv;
  cv.img(cv::Rect(40, 25, 20, 10)).setTo(0);
  // A deep copy is needed: drawing changes the pixels in place, and a plain Mat assignment would
  // share them and hide the change.
  cv::Mat before = cv.img.clone();
  TrailContainer t2;
  t2.m_trailType = 1000001;
  cv.draw(t2, {{10, 10}, {109, 59}}, 1);
  // Some hatching must appear, or the check below would pass on an untouched page. Its two
  // rectangles form a cross around the writing, so pixels that touch it only diagonally are not
  // covered.
  EXPECT_GT(cv::countNonZero(cv.img != before), 100);
  // Nothing is hatched on the writing or next to its sides.
  for (const cv::Rect r : {cv::Rect(40, 24, 20, 12), cv::Rect(39, 25, 22, 10)})
    EXPECT_EQ(cv::countNonZero(cv.img(r) != before(r)), 0);
}

TEST(DrawShadow, StoredBoxReplacesTheSampleRectangleWithinTwoPixels) {
  struct Case {
    int dx;
    bool exchanged;
  };
  // The stored box is shifted sideways by dx: a shift of 2 still replaces the rectangle of the
  // samples, a shift of 3 does not.
  for (const Case c : {Case{2, true}, Case{3, false}}) {
    Canvas cv;
    TrailContainer t;
    t.m_trailType = 1201000;
    t.rrd.upLeftPointX = 20 + c.dx;
    t.rrd.upLeftPointY = 20;
    t.rrd.downRightPointX = 59 + c.dx;
    t.rrd.downRightPointY = 49;
    cv.draw(t, {{20, 20}, {59, 49}}, 1);
    EXPECT_EQ(t.rrd.upLeftPointX, c.exchanged ? 20 + c.dx : 20);
    // With the stored box in use the fill starts at column 22, so column 20 stays white; otherwise
    // it takes the paper value 201.
    EXPECT_EQ(cv.img.at<uchar>(30, 20) == 201, !c.exchanged);
  }
}

// Stored boxes of any value (unset sentinels, a file's extremes) are compared
// without overflow and do not replace the samples' rectangle.
TEST(DrawShadow, ExtremeStoredBoxIsIgnored) {
  // In 32 bits these differences do not fit: 20 minus the smallest value is 2147483668, above the
  // largest int32, 2147483647.
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  const int32_t boxes[][4] = {{big, big, -2, -2}, {small, small, big, big}, {0, 0, small, small}};
  for (const auto& b : boxes) {
    Canvas cv;
    TrailContainer t;
    t.m_trailType = 1201000;
    t.rrd.upLeftPointX = b[0];
    t.rrd.upLeftPointY = b[1];
    t.rrd.downRightPointX = b[2];
    t.rrd.downRightPointY = b[3];
    cv.draw(t, {{20, 20}, {59, 49}}, 1);
    EXPECT_EQ(t.rrd.upLeftPointX, 20);
    EXPECT_EQ(t.rrd.downRightPointY, 49);
  }
}

TEST(DrawShadow, TitleOutsideTheImageShadesNothing) {
  Canvas cv;
  TrailContainer t;
  t.m_trailType = 1201000;
  cv.draw(t, {{200, 200}, {259, 249}}, 1);
  EXPECT_EQ(cv::countNonZero(cv.img != 255), 0);
  // Clipping to the page leaves nothing, and an empty box is stored as 0 .. -1. The outline is not
  // clipped and keeps its corner at (200, 200).
  EXPECT_EQ(t.rrd.upLeftPointX, 0);
  EXPECT_EQ(t.rrd.downRightPointX, -1);
  ASSERT_EQ(t.m_contoursSrc.size(), 1u);
  EXPECT_EQ(t.m_contoursSrc[0][0], cv::Point2f(200, 200));
}

TEST(DrawShadow, LinkWithoutPointsStampsAgainstTheEmptyRectangle) {
  Canvas cv;
  TrailContainer t = linkTrail(22000000);
  cv.draw(t, {}, 1);
  // The empty box ends at -1, so the icon's square starts at -50 and its ink would cover -48 ..
  // -11 on both axes.
  EXPECT_EQ(t.rrd.downRightPointX, -1);
  EXPECT_TRUE(t.m_contoursSrc.empty());
  EXPECT_EQ(cv::countNonZero(cv.img != 255), 0);  // the icon lies above and left of (0, 0)
  // Neither title nor link: untouched.
  TrailContainer ink;
  ink.rrd.upLeftPointX = 7;
  cv.draw(ink, {{1, 1}, {5, 5}}, 1);
  EXPECT_EQ(ink.rrd.upLeftPointX, 7);
}

}  // namespace

namespace {

// Frozen picture of a dashed link, a band title and a two-tone title at draw
// scale 1, checked by the tests above before it was written. Set
// INKGEOM_FREEZE_SHADOW_FIXTURE=1 to write it again after a deliberate change
// (the comparison is then skipped).
TEST(DrawShadow, FixturePageMatchesTheFrozenImage) {
  const std::string path = std::string(INKGEOM_TEST_DATA) + "/shadow_fixture_128.png";
  auto render = [] {
    Canvas cv;
    // This patch lies inside the two-tone rectangle drawn last, so it shows the ink value 80 on
    // paper of 200.
    cv.img(cv::Rect(70, 20, 10, 8)).setTo(0);
    TrailContainer link = linkTrail(23003004);
    // Dashes of 3 with gaps of 4 on the lower half of the page. The band title and the two-tone
    // title keep to rows 4 .. 40, so the three drawings do not overlap.
    cv.draw(link, {{4, 60}, {124, 60}, {124, 124}, {4, 124}, {4, 60}}, 1);
    TrailContainer band;
    band.m_trailType = 1000000;
    cv.draw(band, {{4, 4}, {60, 40}}, 1);
    TrailContainer tone;
    tone.m_trailType = 1200080;
    cv.draw(tone, {{64, 4}, {124, 40}}, 1);
    return cv.img.clone();
  };
  testsupport::expectFrozenImage(path, "INKGEOM_FREEZE_SHADOW_FIXTURE", render);
}

}  // namespace
