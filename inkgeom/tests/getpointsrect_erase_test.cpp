/*
 * Runs the eraser over small pages of rectangular bars and compares the stroke lists it leaves.
 * Pages are built with the erase line last, then passed to the byte, packed or dispatching vector
 * form, or to the list form that cuts in place. In the expected results a cut stroke stays in the
 * list with status -4, its pieces follow it as new strokes, and the erase line's m_controlNums
 * names both. The eraser keeps work images between calls, so tests that cut strokes call
 * releaseEraseTrailBigImageFindByBit when done.
 */
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <algorithm>
#include <climits>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "support/stroke_fixtures.h"
#include "support/test_support.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"

namespace {

// Default page size of the erase lines. The bars of twoBars end at x 180 and y 120, so they lie
// wholly inside it.
constexpr int kPageW = 300;
constexpr int kPageH = 200;

using testsupport::bar;
using testsupport::box;

// Turns a bar into an erase line. penColor 255 is required for a cut: the same line with colour 0
// is refused in RefusedCallsChangeNothing. The tests use drawVersion 3 for packed images and 1 for
// byte images, and w and h give the size of the page to erase on.
TrailContainer eraseLine(int number, int x0, int y0, int x1, int y1, int drawVersion, int w = kPageW, int h = kPageH) {
  TrailContainer t = bar(number, x0, y0, x1, y1);
  t.penColor = 255;
  t.penType = 1;
  t.m_drawVersion = drawVersion;
  t.m_redrawWidth = w;
  t.m_redrawHeight = h;
  return t;
}

// The vector forms take the erase line as an argument besides the list that also ends with it, so
// line and trails.back() are two copies. A test that changes one must copy it to the other before
// erasing.
struct Page {
  std::vector<TrailContainer> trails;
  TrailContainer line;
};

// Bars 1 (20..180 x 40..60) and 2 (20..180 x 100..120), the erase line's
// copy (number 3) last.
Page twoBars(int x0, int y0, int x1, int y1, int drawVersion) {
  Page p;
  p.trails = {bar(1, 20, 40, 180, 60), bar(2, 20, 100, 180, 120)};
  p.line = eraseLine(3, x0, y0, x1, y1, drawVersion);
  p.trails.push_back(p.line);
  return p;
}

// What a rebuilt list looks like: numbers and statuses in order.
struct Row {
  int number;
  int status;
};

std::vector<Row> rows(const std::vector<TrailContainer>& trails) {
  std::vector<Row> r;
  for (const auto& t : trails) r.push_back({t.m_trailNumInPage, t.m_trailStatus});
  return r;
}

// Both operators are there for gtest: EXPECT_EQ on vectors of Row needs the comparison, and the
// stream form makes a failed list readable.
bool operator==(const Row& a, const Row& b) { return a.number == b.number && a.status == b.status; }
std::ostream& operator<<(std::ostream& o, const Row& r) { return o << "(" << r.number << ", " << r.status << ")"; }

struct EraseCase {
  const char* name;
  cv::Rect line;  // inclusive corners as x0, y0, x1, y1 in the fields
  std::vector<Row> expected;
  // A cut stroke is listed as minus its number and a piece by its own number, so {-1, 4, 5} says
  // that stroke 1 was replaced by 4 and 5. Order does not matter, as checkCase sorts both sides.
  std::vector<int> controlNums;
  // x extents of the pieces, in order (within 2 pixels): the contour finder
  // gives the right part of a stroke first.
  std::vector<std::pair<int, int>> pieceX;
};

const std::vector<EraseCase>& eraseCases() {
  static const std::vector<EraseCase> cases = {
      {"crosses one stroke", {95, 20, 105, 80}, {{1, -4}, {4, 0}, {5, 0}, {2, 0}, {3, 0}}, {-1, 4, 5}, {{106, 180}, {20, 94}}},
      {"touches an end", {170, 30, 190, 70}, {{1, -4}, {4, 0}, {2, 0}, {3, 0}}, {-1, 4}, {{20, 169}}},
      {"covers a stroke whole", {10, 30, 190, 70}, {{1, -4}, {2, 0}, {3, 0}}, {-1}, {}},
      {"crosses both", {95, 20, 105, 150}, {{1, -4}, {4, 0}, {5, 0}, {2, -4}, {6, 0}, {7, 0}, {3, 0}}, {-1, -2, 4, 5, 6, 7}, {{106, 180}, {20, 94}, {106, 180}, {20, 94}}},
      {"misses everything", {95, 140, 105, 190}, {{1, 0}, {2, 0}, {3, 0}}, {}, {}},
  };
  return cases;
}

// Compares one result with its table row. It relies on the numbering of twoBars: 1 and 2 are bars
// and 3 is the erase line, so a number above 3 must be a piece.
void checkCase(const EraseCase& c, const std::vector<TrailContainer>& out, const std::vector<int>& controlNums,
               const std::string& form) {
  SCOPED_TRACE(std::string(c.name) + " / " + form);
  EXPECT_EQ(c.expected, rows(out));
  std::vector<int> got = controlNums;
  std::vector<int> want = c.controlNums;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, got);
  std::vector<std::pair<int, int>> pieces;
  for (const auto& t : out) {
    if (t.m_trailNumInPage <= 3) continue;
    pieces.push_back({t.rrd.upLeftPointX, t.rrd.downRightPointX});
    // A piece is described by its outline alone: it has no sample points, and it remembers the
    // number of the erase line that made it.
    EXPECT_TRUE(t.m_points.empty());
    EXPECT_EQ(std::vector<int32_t>{3}, t.eraseLineTrailNum);
    EXPECT_EQ(0, t.m_trailStatus);
    EXPECT_FALSE(t.m_contoursSrc.empty());
    // The hierarchy has one entry per contour, so the two must be equally long.
    EXPECT_EQ(t.m_contoursSrc.size(), t.m_hierarchy.size());
  }
  // Must hold before the loop indexes both vectors. A failed ASSERT leaves only this function, so
  // the caller goes on with its next case.
  ASSERT_EQ(c.pieceX.size(), pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_NEAR(c.pieceX[i].first, pieces[i].first, 2) << i;
    EXPECT_NEAR(c.pieceX[i].second, pieces[i].second, 2) << i;
  }
  for (const auto& t : out) EXPECT_TRUE(t.m_linkedTrails.empty());
}

// The parameter is the draw version, which selects the image kind under test.
class EraseTable : public ::testing::TestWithParam<int> {};

TEST_P(EraseTable, VectorFormsCutAsExpected) {
  const int drawVersion = GetParam();
  for (const EraseCase& c : eraseCases()) {
    Page p = twoBars(c.line.x, c.line.y, c.line.width, c.line.height, drawVersion);
    std::vector<int> fiveStars;
    std::vector<TrailContainer> unused;
    // The two forms are called directly, not through eraseTrail, so that each is tested whatever
    // the dispatcher would choose.
    const bool ok = drawVersion == 3 ? eraseTrailBit(p.line, p.trails, fiveStars, unused, 3)
                                     : eraseTrailByte(p.line, p.trails, fiveStars, unused, 3);
    ASSERT_TRUE(ok) << c.name;
    checkCase(c, p.trails, p.trails.back().m_controlNums, drawVersion == 3 ? "packed" : "byte");
    // The control numbers must reach both copies of the erase line, the one passed in and the one
    // in the list; the passed one also gives up its contours.
    EXPECT_EQ(p.line.m_controlNums, p.trails.back().m_controlNums);
    EXPECT_TRUE(p.line.m_contoursSrc.empty());
    EXPECT_TRUE(fiveStars.empty());
    EXPECT_TRUE(unused.empty());
  }
  releaseEraseTrailBigImageFindByBit();
}

INSTANTIATE_TEST_SUITE_P(ByteAndPacked, EraseTable, ::testing::Values(1, 3));

TEST(EraseList, CutsInPlaceAndNumbersFromTheCounter) {
  for (const EraseCase& c : eraseCases()) {
    Page p = twoBars(c.line.x, c.line.y, c.line.width, c.line.height, 1);
    std::list<TrailContainer> list(p.trails.begin(), p.trails.end());
    // The counter holds the last number in use, so the first piece gets 4. After a case with four
    // pieces it stands at 7.
    int counter = 3;
    std::vector<int> indexes;
    std::vector<TrailContainer> unused;
    // The erase line is passed as a reference to the list's own element. Inserting pieces into a
    // std::list leaves that reference valid, so the control numbers can be read through it
    // afterwards.
    TrailContainer& line = list.back();
    ASSERT_TRUE(eraseTrail(line, list, counter, list.begin(), std::prev(list.end()), indexes, unused, 3));
    const std::vector<TrailContainer> out(list.begin(), list.end());
    // The list form numbers the pieces in list order; the pieces of one
    // stroke come in the reverse order of cutting.
    std::vector<Row> expected = c.expected;
    EXPECT_EQ(static_cast<int>(3 + c.pieceX.size()), counter) << c.name;
    EXPECT_EQ(expected.size(), out.size()) << c.name;
    // Both lengths bound the loop because the size check above is an EXPECT and does not stop the
    // test.
    for (size_t i = 0; i < out.size() && i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].status, out[i].m_trailStatus) << c.name << " " << i;
      EXPECT_EQ(expected[i].number, out[i].m_trailNumInPage) << c.name << " " << i;
    }
    std::vector<int> got = line.m_controlNums;
    std::vector<int> want = c.controlNums;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got) << c.name;
    EXPECT_TRUE(indexes.empty());
  }
  releaseEraseTrailBigImageFindByBit();
}

// Stored numbers are outside input: pieces are numbered above the largest
// one only while the numbers stay within the int limit; a cut whose pieces
// would pass it is taken back whole, in both forms.
TEST(EraseNumbers, PiecesPastTheIntLimitLeaveTheStrokesUncut) {
  // With INT_MAX - 2 as the largest number, only INT_MAX - 1 and INT_MAX are left. Cutting one bar
  // needs exactly those two. Cutting both needs four, so even the first bar, whose pieces would
  // have fitted, must stay uncut.
  struct Case {
    const char* name;
    cv::Rect line;  // inclusive corners as in eraseCases()
    int lineNumber;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"two pieces on the last two numbers", {95, 20, 105, 80}, INT_MAX - 2, true},
      {"four pieces on two numbers", {95, 20, 105, 150}, INT_MAX - 2, false},
      {"two pieces on none", {95, 20, 105, 80}, INT_MAX, false},
      {"a whole stroke needs no number", {10, 30, 190, 70}, INT_MAX, true},
  };
  for (const Case& c : cases) {
    for (int drawVersion : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + (drawVersion == 3 ? " / packed" : " / byte"));
      std::vector<TrailContainer> trails = {bar(7, 20, 40, 180, 60), bar(8, 20, 100, 180, 120)};
      TrailContainer line = eraseLine(c.lineNumber, c.line.x, c.line.y, c.line.width, c.line.height, drawVersion);
      trails.push_back(line);
      std::vector<int> fiveStars;
      std::vector<TrailContainer> unused;
      testsupport::FileLogCapture log;
      const bool ok = drawVersion == 3 ? eraseTrailBit(line, trails, fiveStars, unused, 3)
                                       : eraseTrailByte(line, trails, fiveStars, unused, 3);
      EXPECT_EQ(ok, c.cut);
      // The message has to appear exactly when the cut is refused, so a refusal for some other
      // reason would fail here.
      EXPECT_EQ(log.contains("erase: no stroke numbers left"), !c.cut);
      if (c.cut) {
        EXPECT_EQ(trails[0].m_trailStatus, -4);
        // The smallest number on the page is 7, so a piece number that wrapped round to a negative
        // value would be caught.
        for (const TrailContainer& t : trails) EXPECT_GE(t.m_trailNumInPage, 7);
      } else {
        EXPECT_EQ((std::vector<Row>{{7, 0}, {8, 0}, {c.lineNumber, 0}}), rows(trails));
        EXPECT_TRUE(trails.back().m_controlNums.empty());
        EXPECT_TRUE(line.m_controlNums.empty());
      }
    }
    // The list form numbers from the counter on.
    std::list<TrailContainer> list = {bar(7, 20, 40, 180, 60), bar(8, 20, 100, 180, 120),
                                      eraseLine(9, c.line.x, c.line.y, c.line.width, c.line.height, 1)};
    // The erase line itself is numbered 9 here and only the counter stands near the limit, so the
    // result shows that the list form does not look for the largest stored number. A refused cut
    // must also leave the counter where it was.
    int counter = c.lineNumber;
    std::vector<int> indexes;
    std::vector<TrailContainer> unused;
    testsupport::FileLogCapture log;
    EXPECT_EQ(eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, 3), c.cut)
        << c.name;
    if (!c.cut) {
      EXPECT_EQ((std::vector<Row>{{7, 0}, {8, 0}, {9, 0}}), rows(std::vector<TrailContainer>(list.begin(), list.end())))
          << c.name;
      EXPECT_EQ(counter, c.lineNumber) << c.name;
      EXPECT_TRUE(list.back().m_controlNums.empty()) << c.name;
      EXPECT_TRUE(log.contains("erase: no stroke numbers left")) << c.name;
    }
  }
  releaseEraseTrailBigImageFindByBit();
}

TEST(EraseList, GridLinesAreRefusedAndNothingChanges) {
  Page p = twoBars(95, 20, 105, 80, 1);
  // Set before the list is built from trails, since the list takes copies. The refused call still
  // returns true, so the unchanged size, counter and statuses are what show that nothing was
  // erased.
  p.trails.back().penType = 3;
  std::list<TrailContainer> list(p.trails.begin(), p.trails.end());
  int counter = 3;
  std::vector<int> indexes;
  std::vector<TrailContainer> unused;
  EXPECT_TRUE(eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, 3));
  EXPECT_EQ(3u, list.size());
  EXPECT_EQ(3, counter);
  for (const auto& t : list) EXPECT_EQ(0, t.m_trailStatus);
}

TEST(EraseList, WorkImagesFollowThePageSize) {
  // A small page first, then a larger one whose stroke lies beyond the first
  // page: the kept mask and work images are remade for it.
  for (const auto& size : std::vector<cv::Size>{{300, 200}, {600, 500}, {300, 200}}) {
    std::list<TrailContainer> list;
    // The bar sits in the bottom right corner. On the 600 x 500 page it covers 520..590 x
    // 470..490, outside anything sized for 300 x 200. The last round returns to the small page, so
    // shrinking is tried as well as growing.
    list.push_back(bar(1, size.width - 80, size.height - 30, size.width - 10, size.height - 10));
    TrailContainer line = eraseLine(2, size.width - 50, size.height - 40, size.width - 40, size.height - 1, 1,
                                    size.width, size.height);
    list.back().m_redrawWidth = size.width;
    list.back().m_redrawHeight = size.height;
    list.push_back(line);
    int counter = 2;
    std::vector<int> indexes;
    std::vector<TrailContainer> unused;
    ASSERT_TRUE(eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, 2));
    // Bar, erase line and two pieces: the band is 10 pixels wide inside a 70 pixel bar, so a part
    // remains on either side.
    ASSERT_EQ(4u, list.size()) << size;
    EXPECT_EQ(-4, list.front().m_trailStatus) << size;
    EXPECT_EQ(4, counter);
  }
  releaseEraseTrailBigImageFindByBit();
}

TEST(EraseImages, KeptImagesAreRemadeForANewSizeAndReleased) {
  g_logCimageOpFlag = 1;
  releaseEraseTrailBigImageFindByBit();
  // The baseline is read after a release, so images kept by an earlier test do not count in it.
  const int before = numOfCimages.load();
  for (int version : {1, 3}) {
    for (const auto& size : std::vector<cv::Size>{{300, 200}, {500, 400}}) {
      std::vector<TrailContainer> trails = {bar(1, size.width - 80, size.height - 30, size.width - 10, size.height - 10)};
      trails.back().m_redrawWidth = size.width;
      trails.back().m_redrawHeight = size.height;
      TrailContainer line = eraseLine(2, size.width - 50, size.height - 40, size.width - 40, size.height - 1, version,
                                      size.width, size.height);
      trails.push_back(line);
      std::vector<int> five;
      std::vector<TrailContainer> unused;
      // Goes through the dispatching form, with the draw version stored in the line, so both kinds
      // of kept image are made at both sizes.
      ASSERT_TRUE(eraseTrail(line, trails, five, unused, 3));
      ASSERT_EQ(4u, trails.size()) << version << " " << size;
      EXPECT_EQ(-4, trails[0].m_trailStatus);
    }
  }
  // Images must still be held here, or the return to the baseline below would prove nothing. The
  // second release checks that releasing with nothing kept leaves the count alone.
  EXPECT_GT(numOfCimages.load(), before);
  releaseEraseTrailBigImageFindByBit();
  EXPECT_EQ(before, numOfCimages.load());
  releaseEraseTrailBigImageFindByBit();
  EXPECT_EQ(before, numOfCimages.load());
}

// ---- Random pages: thread counts and the two image kinds agree ----------------

struct RandomPage {
  std::vector<TrailContainer> trails;
  TrailContainer line;
};

// Bars on a 10-pixel grid, erase bands at 3..7 past it, so that every bar
// edge keeps at least 3 pixels from every band edge.
RandomPage randomPage(std::mt19937& rng, int drawVersion) {
  // Draws a multiple of 10 between lo * 10 and hi * 10. Each call moves the generator on, so an
  // added or reordered draw changes the pages that follow from the same seed. The standard does
  // not fix the values a distribution gives, so pages may differ between standard libraries.
  auto grid = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng) * 10; };
  RandomPage p;
  const int n = std::uniform_int_distribution<int>(5, 30)(rng);
  for (int i = 0; i < n; ++i) {
    const bool across = rng() % 2 == 0;
    // Bars are 10 pixels thick and run either across or down. The longer side is cut off at x 290
    // or y 190, which keeps a bar inside the 300 x 200 page.
    const int x0 = grid(0, 25), y0 = grid(0, 16);
    const int x1 = across ? std::min(x0 + grid(3, 12), 290) : x0 + 10;
    const int y1 = across ? y0 + 10 : std::min(y0 + grid(3, 10), 190);
    p.trails.push_back(bar(i + 1, x0, y0, x1, y1));
    // Picks bars 4, 11, 18 and 25, as far as the page has that many.
    if (i % 7 == 3) p.trails.back().layer = 1;
  }
  const bool vertical = rng() % 2 == 0;
  // The band starts at 13 to 273 when vertical and is 4 to 24 pixels wide, so it ends at 297 at
  // most, still on the page. For a horizontal band the same sum gives at most 197 of 200.
  const int a = grid(1, vertical ? 27 : 17) + 3;
  const int b0 = grid(0, 8), b1 = grid(9, vertical ? 19 : 29);
  p.line = vertical ? eraseLine(n + 1, a, b0, a + 4 + grid(0, 2), b1, drawVersion)
                    : eraseLine(n + 1, b0, a, b1, a + 4 + grid(0, 2), drawVersion);
  p.trails.push_back(p.line);
  return p;
}

// A copy of what two runs must agree on. Control numbers are sorted because their order is not
// part of the comparison, while rows, rectangles and contours stay in list order.
struct Outcome {
  std::vector<Row> rows;
  std::vector<int> controlNums;  // sorted
  std::vector<cv::Rect> rects;
  std::vector<std::vector<std::vector<cv::Point2f>>> contours;
};

Outcome outcomeOf(const std::vector<TrailContainer>& trails) {
  Outcome o;
  o.rows = rows(trails);
  // Expects the erase line to be the last stroke still; its control numbers are read from the list
  // and not from the copy passed to the eraser.
  o.controlNums = trails.back().m_controlNums;
  std::sort(o.controlNums.begin(), o.controlNums.end());
  for (const auto& t : trails) {
    // The corners are inclusive, hence the + 1: a piece from 20 to 94 is 75 pixels wide.
    o.rects.push_back(cv::Rect(t.rrd.upLeftPointX, t.rrd.upLeftPointY, t.rrd.downRightPointX - t.rrd.upLeftPointX + 1,
                               t.rrd.downRightPointY - t.rrd.upLeftPointY + 1));
    o.contours.push_back(t.m_contoursSrc);
  }
  return o;
}

// Works on copies because erasing changes both the list and the line, and the same page is erased
// again with another thread count or image kind.
Outcome eraseVectorCopy(const RandomPage& page, int threads) {
  std::vector<TrailContainer> trails = page.trails;
  TrailContainer line = page.line;
  std::vector<int> five;
  std::vector<TrailContainer> unused;
  eraseTrail(line, trails, five, unused, threads);
  return outcomeOf(trails);
}

Outcome eraseListCopy(const RandomPage& page, int threads) {
  std::list<TrailContainer> list(page.trails.begin(), page.trails.end());
  // randomPage numbers the strokes from 1 and the erase line last, so the list length is also the
  // largest number in use.
  int counter = static_cast<int>(page.trails.size());
  std::vector<int> indexes;
  std::vector<TrailContainer> unused;
  eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, threads);
  return outcomeOf(std::vector<TrailContainer>(list.begin(), list.end()));
}

TEST(EraseRandom, OneAndThreeThreadsGiveTheSameLists) {
  std::mt19937 rng(1234);
  int cut = 0;
  for (int round = 0; round < 40; ++round) {
    // Even rounds use byte images and odd rounds packed ones. Only the thread count differs
    // between the two runs compared, so even the contours must match exactly.
    const int version = round % 2 == 0 ? 1 : 3;
    const RandomPage page = randomPage(rng, version);
    const Outcome one = eraseVectorCopy(page, 1);
    const Outcome three = eraseVectorCopy(page, 3);
    EXPECT_EQ(one.rows, three.rows) << round;
    EXPECT_EQ(one.controlNums, three.controlNums) << round;
    EXPECT_EQ(one.contours, three.contours) << round;
    const Outcome listOne = eraseListCopy(page, 1);
    const Outcome listThree = eraseListCopy(page, 5);
    EXPECT_EQ(listOne.rows, listThree.rows) << round;
    EXPECT_EQ(listOne.controlNums, listThree.controlNums) << round;
    EXPECT_EQ(listOne.contours, listThree.contours) << round;
    cut += static_cast<int>(one.rows.size() - page.trails.size());
  }
  // cut adds up the extra strokes in the results. Without a lower bound the test would also pass
  // if no page were ever cut, since unchanged lists agree trivially.
  EXPECT_GT(cut, 20);
  releaseEraseTrailBigImageFindByBit();
}

TEST(EraseRandom, ByteAndPackedImagesGiveTheSameLists) {
  std::mt19937 rng(99);
  int touched = 0;
  for (int round = 0; round < 60; ++round) {
    RandomPage page = randomPage(rng, 1);
    const Outcome byte = eraseVectorCopy(page, 3);
    // The page stays the same and only the draw version changes, in both copies of the erase line,
    // so a difference comes from the image kind.
    page.line.m_drawVersion = 3;
    page.trails.back().m_drawVersion = 3;
    const Outcome packed = eraseVectorCopy(page, 3);
    EXPECT_EQ(byte.rows, packed.rows) << round;
    EXPECT_EQ(byte.controlNums, packed.controlNums) << round;
    ASSERT_EQ(byte.rects.size(), packed.rects.size()) << round;
    // The two kinds may place an edge a pixel or two apart, so the rectangles are compared with a
    // tolerance and the contours not at all. Numbers, statuses and control numbers must still be
    // equal.
    for (size_t i = 0; i < byte.rects.size(); ++i) {
      EXPECT_NEAR(byte.rects[i].x, packed.rects[i].x, 1) << round << " " << i;
      EXPECT_NEAR(byte.rects[i].y, packed.rects[i].y, 1) << round << " " << i;
      EXPECT_NEAR(byte.rects[i].br().x, packed.rects[i].br().x, 2) << round << " " << i;
      EXPECT_NEAR(byte.rects[i].br().y, packed.rects[i].br().y, 2) << round << " " << i;
    }
    for (const Row& r : byte.rows) touched += r.status == -4 ? 1 : 0;
  }
  EXPECT_GT(touched, 30);
  releaseEraseTrailBigImageFindByBit();
}


TEST(EraseShapes, ARingCutOnceOrTwice) {
  struct Case {
    const char* name;
    cv::Rect line;  // x0, y0, x1, y1
    size_t pieces;
  };
  // The ring's walls are 20 pixels thick. The band 0..45 cuts only the left wall at 20..40, which
  // leaves a single open shape. The band 0..299 cuts both walls and leaves an upper and a lower
  // half.
  const std::vector<Case> cases = {{"once", {0, 95, 45, 105}, 1}, {"twice", {0, 95, 299, 105}, 2}};
  for (int version : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(version));
      TrailContainer ring = bar(1, 20, 40, 180, 160);
      ring.m_contoursSrc.push_back(box(40, 60, 160, 140));
      // In OpenCV's order of next, previous, first child and parent, contour 0 has contour 1 as
      // its child and contour 1 has 0 as its parent. That marks the inner box as a hole.
      ring.m_hierarchy = {cv::Vec4i(-1, -1, 1, -1), cv::Vec4i(-1, -1, -1, 0)};
      TrailContainer line = eraseLine(2, c.line.x, c.line.y, c.line.width, c.line.height, version);
      std::vector<TrailContainer> trails = {ring, line};
      std::vector<int> five;
      std::vector<TrailContainer> unused;
      ASSERT_TRUE(eraseTrail(line, trails, five, unused, 3));
      ASSERT_EQ(2 + c.pieces, trails.size());
      EXPECT_EQ(-4, trails[0].m_trailStatus);
      // The pieces stand directly after the ring. Each has one contour because the cut joins the
      // hole to the outside, and m_trailFather holds the number of the stroke it came from.
      for (size_t i = 1; i <= c.pieces; ++i) {
        EXPECT_EQ(1u, trails[i].m_contoursSrc.size()) << "no hole left";
        EXPECT_EQ(1, trails[i].m_trailFather);
      }
    }
  }
  releaseEraseTrailBigImageFindByBit();
}

// ---- Kinds that are never cut ----------------------------------------------------

TEST(EraseKinds, UntouchedStrokesAndFiveStarMarks) {
  for (int version : {1, 3}) {
    SCOPED_TRACE(version);
    std::vector<TrailContainer> trails;
    // Eight bars, each 10 pixels high with 10 pixels between them, the last at y 150..160. The
    // band runs the full height of the page and crosses them all, so a bar left at its old status
    // was spared for its kind and not for its place.
    for (int i = 0; i < 8; ++i) trails.push_back(bar(i + 1, 20, 10 + 20 * i, 180, 20 + 20 * i));
    trails[0].layer = 2;
    trails[1].penColor = 255;
    trails[2].penType = 4;
    trails[3].m_trailStatus = -16;
    trails[4].m_trailType = 1000005;   // title
    trails[5].m_trailType = 5000500;   // text that cannot be erased
    trails[6].rrd.predictName = "fiveStarsSignal";
    TrailContainer line = eraseLine(9, 95, 0, 105, 199, version);
    trails.push_back(line);
    std::vector<int> five;
    std::vector<TrailContainer> unused;
    ASSERT_TRUE(eraseTrail(line, trails, five, unused, 3));
    // Eight bars, the erase line and two pieces. Only bar 8 is an ordinary stroke that gets cut in
    // two; the five-star mark is removed whole and leaves no piece.
    ASSERT_EQ(11u, trails.size());
    EXPECT_EQ(0, trails[0].m_trailStatus);
    EXPECT_EQ(0, trails[1].m_trailStatus);
    EXPECT_EQ(0, trails[2].m_trailStatus);
    EXPECT_EQ(-16, trails[3].m_trailStatus);
    EXPECT_EQ(0, trails[4].m_trailStatus);
    EXPECT_EQ(0, trails[5].m_trailStatus);
    EXPECT_EQ(-4, trails[6].m_trailStatus);
    EXPECT_EQ("fiveStarsSignal", trails[6].rrd.predictName);
    // The mark is reported by its index in the list, 6, while the control numbers list it by its
    // stroke number, as -7.
    EXPECT_EQ(std::vector<int>{6}, five);
    EXPECT_EQ(-4, trails[7].m_trailStatus);
    EXPECT_EQ(10, trails[8].m_trailNumInPage);
    EXPECT_EQ(11, trails[9].m_trailNumInPage);
    std::vector<int> nums = trails.back().m_controlNums;
    std::sort(nums.begin(), nums.end());
    EXPECT_EQ((std::vector<int>{-8, -7, 10, 11}), nums);
  }
  releaseEraseTrailBigImageFindByBit();
}

TEST(EraseKinds, TheListFormCutsTitlesAndKeepsFiveStarNames) {
  // Unlike the vector forms, the list form does cut a stroke of the title type. The title and its
  // two pieces take places 0 to 2, so the five-star mark moves to index 3 and, leaving no pieces,
  // is followed by the erase line.
  std::list<TrailContainer> list = {bar(1, 20, 10, 180, 20), bar(2, 20, 30, 180, 40)};
  list.front().m_trailType = 1000005;
  list.back().rrd.predictName = "fiveStarsSignal";
  list.push_back(eraseLine(3, 95, 0, 105, 199, 1));
  int counter = 3;
  std::vector<int> indexes;
  std::vector<TrailContainer> unused;
  ASSERT_TRUE(eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, 3));
  const std::vector<TrailContainer> out(list.begin(), list.end());
  ASSERT_EQ(5u, out.size());
  EXPECT_EQ(-4, out[0].m_trailStatus);
  EXPECT_EQ(-4, out[3].m_trailStatus);
  EXPECT_EQ("fiveStarsSignal", out[3].rrd.predictName);
  releaseEraseTrailBigImageFindByBit();
}

// ---- Refusals and bad input ---------------------------------------------------------

TEST(EraseBadInput, RefusedCallsChangeNothing) {
  testsupport::FileLogCapture log;
  std::vector<TrailContainer> empty;
  TrailContainer line = eraseLine(3, 95, 20, 105, 80, 1);
  std::vector<int> five;
  std::vector<TrailContainer> unused;
  // With an empty list the direct forms report failure, while the dispatching form returns true.
  // Its result therefore does not tell whether anything was erased.
  EXPECT_FALSE(eraseTrailByte(line, empty, five, unused, 3));
  EXPECT_FALSE(eraseTrailBit(line, empty, five, unused, 3));
  EXPECT_TRUE(eraseTrail(line, empty, five, unused, 3));
  EXPECT_TRUE(empty.empty());

  struct Bad {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The two
    // results are kept apart since the forms differ: for a line without outline the byte form
    // returns true and the packed form false.
    void (*spoil)(TrailContainer&);
    bool byteResult;
    bool bitResult;
  };
  const std::vector<Bad> bad = {
      {"not white", [](TrailContainer& t) { t.penColor = 0; }, false, false},
      {"no outline", [](TrailContainer& t) { t.m_contoursSrc.clear(); t.m_hierarchy.clear(); }, true, false},
      {"no page size", [](TrailContainer& t) { t.m_redrawWidth = 0; t.m_redrawHeight = 0; }, false, false},
      {"huge page size", [](TrailContainer& t) { t.m_redrawWidth = 1 << 30; t.m_redrawHeight = 1 << 30; }, false, false},
      {"no samples", [](TrailContainer& t) { t.m_points.clear(); t.pressures.clear(); }, true, true},
      {"NaN outline", [](TrailContainer& t) { t.m_contoursSrc[0][1].x = std::nanf(""); }, true, true},
  };
  for (const Bad& b : bad) {
    for (int version : {1, 3}) {
      Page p = twoBars(95, 20, 105, 150, version);
      b.spoil(p.line);
      // The list's copy must be spoiled too, so it is replaced after the change to p.line.
      p.trails.back() = p.line;
      const std::vector<Row> before = rows(p.trails);
      const bool ok = version == 3 ? eraseTrailBit(p.line, p.trails, five, unused, 3)
                                   : eraseTrailByte(p.line, p.trails, five, unused, 3);
      EXPECT_EQ(version == 3 ? b.bitResult : b.byteResult, ok) << b.name << " " << version;
      // The unchanged list is required when the call fails and for the line without outline, which
      // the byte form accepts but which erases nothing. The lines without samples or with a NaN
      // corner are accepted, and only their result is checked.
      if (!ok || std::string(b.name) == "no outline") EXPECT_EQ(before, rows(p.trails)) << b.name << " " << version;
    }
  }
  EXPECT_TRUE(log.contains(" wrong para to erase"));
  EXPECT_TRUE(log.contains(" fail to create image"));
  releaseEraseTrailBigImageFindByBit();
}

// The erase line's page size is read from its record. One with a side longer
// than any page image's makes no image (the images an eraser makes are
// counted from the image log) and erases nothing, in every form; one at the
// limit erases as any page does.
TEST(EraseBadInput, PageSizesLongerThanAnyPageMakeNoImagesAndEraseNothing) {
  // The cases put each side in turn one pixel past kLongestPageSide, and the last stands exactly
  // on it, so the limit itself is still allowed.
  struct Case {
    cv::Size size;
    bool erases;
  };
  const std::vector<Case> cases = {{{12000, 12000}, false},
                                   {{12000, 8000}, false},
                                   {{kLongestPageSide + 1, kPageH}, false},
                                   {{kPageW, kLongestPageSide + 1}, false},
                                   {{kLongestPageSide, kPageH}, true}};
  enum Form { kByte, kPacked, kDispatch, kList };
  // The flag is global, so its old value is put back at the end of the test. It is switched on
  // because images are counted from the lines they log.
  const uint8_t logFlag = g_logCimageOpFlag;
  g_logCimageOpFlag = 1;
  for (const Case& c : cases) {
    for (Form form : {kByte, kPacked, kDispatch, kList}) {
      SCOPED_TRACE(testing::Message() << c.size << " form " << form);
      Page p = twoBars(95, 20, 105, 150, form == kPacked ? 3 : 1);
      p.line.m_redrawWidth = c.size.width;
      p.line.m_redrawHeight = c.size.height;
      p.trails.back() = p.line;
      const std::vector<Row> before = rows(p.trails);
      std::vector<int> five;
      std::vector<TrailContainer> unused;
      testsupport::FileLogCapture log;
      platform::logCaptureBegin();
      bool ok = false;
      std::vector<TrailContainer> out;
      if (form == kList) {
        std::list<TrailContainer> list(p.trails.begin(), p.trails.end());
        int counter = 3;
        std::vector<int> indexes;
        ok = eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, 3);
        out.assign(list.begin(), list.end());
        // Cutting both bars makes four pieces, which takes the counter from 3 to 7; a refused page
        // must not use up any number.
        EXPECT_EQ(counter, c.erases ? 7 : 3);
      } else {
        ok = form == kByte     ? eraseTrailByte(p.line, p.trails, five, unused, 3)
             : form == kPacked ? eraseTrailBit(p.line, p.trails, five, unused, 3)
                               : eraseTrail(p.line, p.trails, five, unused, 3);
        out = p.trails;
      }
      const int images = testsupport::androidLogCount("func eraseTrail");
      platform::logCaptureEnd();
      // The dispatching form returns true even for a refused page, so for it only the log, the
      // list and the image count show the refusal.
      EXPECT_EQ(ok, c.erases || form == kDispatch);
      EXPECT_EQ(log.contains("is larger than any page, nothing erased"), !c.erases);
      if (c.erases) {
        EXPECT_EQ((std::vector<Row>{{1, -4}, {4, 0}, {5, 0}, {2, -4}, {6, 0}, {7, 0}, {3, 0}}), rows(out));
        EXPECT_GT(images, 0);
      } else {
        EXPECT_EQ(before, rows(out));
        EXPECT_TRUE(out.back().m_controlNums.empty());
        EXPECT_EQ(images, 0);
      }
      // Released after every form, so that the next one cannot reuse kept images and the image
      // count belongs to that form alone.
      releaseEraseTrailBigImageFindByBit();
    }
  }
  g_logCimageOpFlag = logFlag;
}

// The erase line lists a cut stroke as minus its number, which INT_MIN has
// not: such a stroke is left as it was (and logged) while the strokes beside
// it are cut and listed as ever, in every form.
TEST(EraseNumbers, AStrokeNumberedIntMinIsLeftAsItWas) {
  // Form 0 uses byte images, 1 packed images and 2 the list form.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    Page p = twoBars(95, 20, 105, 150, form == 1 ? 3 : 1);
    p.trails[0].m_trailNumInPage = INT_MIN;
    // As a five-star mark, bar 2 is removed whole. No pieces appear, which leaves -2 as the only
    // control number and makes the expected list the same in all three forms.
    p.trails[1].rrd.predictName = "fiveStarsSignal";
    std::vector<int> five;
    std::vector<TrailContainer> unused;
    testsupport::FileLogCapture log;
    std::vector<TrailContainer> out;
    std::vector<int> controlNums;
    if (form == 2) {
      std::list<TrailContainer> list(p.trails.begin(), p.trails.end());
      int counter = 3;
      std::vector<int> indexes;
      ASSERT_TRUE(eraseTrail(list.back(), list, counter, list.begin(), std::prev(list.end()), indexes, unused, 3));
      out.assign(list.begin(), list.end());
      controlNums = list.back().m_controlNums;
    } else {
      ASSERT_TRUE(eraseTrail(p.line, p.trails, five, unused, 3));
      out = p.trails;
      controlNums = p.line.m_controlNums;
      // The index of the mark in the list, not its number 2.
      EXPECT_EQ(std::vector<int>{1}, five);
    }
    EXPECT_EQ((std::vector<Row>{{INT_MIN, 0}, {2, -4}, {3, 0}}), rows(out));
    EXPECT_EQ(std::vector<int>{-2}, controlNums);
    EXPECT_TRUE(log.contains("erase: stroke number -2147483648 cannot be listed as cut"));
  }
  releaseEraseTrailBigImageFindByBit();
}

TEST(EraseBadInput, StrokesWithoutOutlineOrFarOutAreKept) {
  for (int version : {1, 3}) {
    // The erase line covers the whole page, so both bars would be erased if their data were in
    // order. One has no outline; the other has a rectangle whose width, INT32_MAX minus INT32_MIN,
    // does not fit an int.
    Page p = twoBars(0, 0, 299, 199, version);
    p.trails[0].m_contoursSrc.clear();
    p.trails[0].m_hierarchy.clear();
    p.trails[1].rrd.upLeftPointX = INT32_MIN;
    p.trails[1].rrd.downRightPointX = INT32_MAX;
    std::vector<int> five;
    std::vector<TrailContainer> unused;
    EXPECT_TRUE(eraseTrail(p.line, p.trails, five, unused, 3));
    EXPECT_EQ((std::vector<Row>{{1, 0}, {2, 0}, {3, 0}}), rows(p.trails)) << version;
  }
  releaseEraseTrailBigImageFindByBit();
}

TEST(EraseBadInput, AnEraseLineNotLastIsLoggedAndTheCutsStay) {
  testsupport::FileLogCapture log;
  Page p = twoBars(95, 20, 105, 80, 1);
  // With the erase line gone the largest number in the list is 2, so the pieces become 3 and 4.
  // The call still returns true and the cuts remain. The thread count of 0 is accepted here too.
  p.trails.pop_back();
  std::vector<int> five;
  std::vector<TrailContainer> unused;
  EXPECT_TRUE(eraseTrailByte(p.line, p.trails, five, unused, 0));
  EXPECT_EQ((std::vector<Row>{{1, -4}, {3, 0}, {4, 0}, {2, 0}}), rows(p.trails));
  EXPECT_TRUE(log.contains("erase line is not in trailList"));
  releaseEraseTrailBigImageFindByBit();
}


// The wide line has a fixed result. For the thin one the test leaves open whether a bar is split,
// and only asks that the erase line stays last and that new strokes have status 0.
TEST(EraseBadInput, ZeroWidthAndPageWideEraseLines) {
  for (int version : {1, 3}) {
    SCOPED_TRACE(version);
    // Wider and taller than the page: every stroke is covered, no piece.
    Page wide = twoBars(-500, -500, 5000, 5000, version);
    std::vector<int> five;
    std::vector<TrailContainer> unused;
    EXPECT_TRUE(eraseTrail(wide.line, wide.trails, five, unused, 3));
    EXPECT_EQ((std::vector<Row>{{1, -4}, {2, -4}, {3, 0}}), rows(wide.trails));
    // No width: a line of pixels at most; nothing but the two bars changes.
    Page thin = twoBars(100, 0, 100, 199, version);
    EXPECT_TRUE(eraseTrail(thin.line, thin.trails, five, unused, 3));
    ASSERT_GE(thin.trails.size(), 3u);
    EXPECT_EQ(3, thin.trails.back().m_trailNumInPage);
    for (const TrailContainer& t : thin.trails) {
      if (t.m_trailNumInPage > 3) EXPECT_EQ(0, t.m_trailStatus);
    }
  }
  releaseEraseTrailBigImageFindByBit();
}

// A line with penType 3 selects by its closed path and cuts nothing. The path spans 10..190 x
// 30..70, which encloses bar 1 at y 40..60 but not bar 2 at y 100..120. The selected stroke gets
// status -1 instead of -4 and is listed as plain 1, not as -1.
TEST(EraseGridLine, DeletesWhatTheBoxSelectionTakes) {
  for (int version : {1, 3}) {
    Page p = twoBars(0, 0, 0, 0, version);
    TrailContainer& line = p.trails.back();
    line.penType = 3;
    // Colour 0 makes an ordinary erase line fail, but it is accepted for this pen type.
    line.penColor = 0;
    line.m_points = {{10, 30}, {190, 30}, {190, 70}, {10, 70}};
    line.flagDraw.assign(4, true);
    line.maxX = kPageW;
    line.maxY = kPageH;
    line.m_emrPointAxis = 0;
    // The changes above went into the list's copy through the reference, so the separate copy is
    // brought in step before the call.
    p.line = line;
    std::vector<int> five;
    std::vector<TrailContainer> unused;
    const bool ok = version == 3 ? eraseTrailBit(p.line, p.trails, five, unused, 3)
                                 : eraseTrailByte(p.line, p.trails, five, unused, 3);
    EXPECT_TRUE(ok);
    EXPECT_EQ((std::vector<Row>{{1, -1}, {2, 0}, {3, 0}}), rows(p.trails)) << version;
    EXPECT_EQ(std::vector<int>{1}, p.line.m_controlNums);
  }
}

// The result goes into the second image, and the return value says whether that image changed. 255
// & 15 is 15 again, so the first call returns false. A 7 in the first image turns one 15 into 7
// and gives true, and repeating the call gives false.
TEST(BitWiseAnd, ReportsChangesAndRefusesOtherSizes) {
  cv::Mat a(3, 20, CV_8UC1, cv::Scalar(255));
  cv::Mat b(3, 20, CV_8UC1, cv::Scalar(15));
  EXPECT_FALSE(bitWiseAnd(a, b));
  // Column 17 of 20 lies past the last full group of 8 or 16 bytes in the row, so the row's
  // remainder is checked as well.
  a.at<uchar>(1, 17) = 7;
  EXPECT_TRUE(bitWiseAnd(a, b));
  EXPECT_EQ(7, b.at<uchar>(1, 17));
  EXPECT_FALSE(bitWiseAnd(a, b));
  a.at<uchar>(2, 3) = 0;
  EXPECT_TRUE(bitWiseAnd(a, b));
  EXPECT_EQ(0, b.at<uchar>(2, 3));
  testsupport::FileLogCapture log;
  // One column wider than the other image. A refusal also returns false, the same as an unchanged
  // image, so the log line is what tells the two apart.
  cv::Mat c(3, 21, CV_8UC1, cv::Scalar(0));
  EXPECT_FALSE(bitWiseAnd(a, c));
  EXPECT_FALSE(bitWiseAnd(cv::Mat(), c));
  EXPECT_TRUE(log.contains("bad size[20 x 3]---[21 x 3]"));
  // The setter returns the value just set, and the last call leaves the flag false for later
  // tests.
  EXPECT_TRUE(setAppIsOnStop(true));
  EXPECT_FALSE(setAppIsOnStop(false));
}

}  // namespace
