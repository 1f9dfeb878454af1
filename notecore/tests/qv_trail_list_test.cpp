/*
 * Exercises the operations on a page's strokes as a list: giving out numbers, dropping erasers and
 * removed strokes, cutting strokes along a line eraser, bringing coordinates to one range and
 * finding the rectangle of a selection. Most tests build strokes in memory and then compare the
 * numbers and statuses left, because the order, the survival and the state of strokes are what
 * these functions change. Several operations renumber the page, so a number is good for finding a
 * stroke only until the next such call. The last test instead writes notes to disk and reads their
 * stroke back.
 */
#include "qv_basic/qv_trail_list.h"

#include <gtest/gtest.h>

#include <climits>

#include "draw_line/cimage.h"
#include "support/altered_sample.h"
#include "tools/pagerange.h"
#include "support/test_support.h"

namespace {

// The defaults give an ordinary live ink stroke. Colour 255 with pen 0 makes the white eraser
// stroke that the deletion and defragmentation tests use.
TrailContainer stroke(int num, int colour = 0, int penType = 2, int status = 0) {
  TrailContainer t;
  t.m_trailNumInPage = num;
  t.penColor = colour;
  t.penType = penType;
  t.m_trailStatus = status;
  return t;
}

// Shows order and survival in one comparison: a dropped, moved or renumbered stroke changes this
// list.
std::vector<int> numbers(const std::vector<TrailContainer>& trails) {
  std::vector<int> n;
  for (const auto& t : trails) n.push_back(t.m_trailNumInPage);
  return n;
}

TEST(TrailList, NextFreeNumber) {
  EXPECT_EQ(1, get_max_trailnuminpage(std::vector<TrailContainer>{}));
  std::vector<TrailContainer> v = {stroke(4), stroke(9), stroke(2)};
  EXPECT_EQ(10, get_max_trailnuminpage(v));
  std::list<TrailContainer> l(v.begin(), v.end());
  EXPECT_EQ(10, get_max_trailnuminpage(l));
  std::vector<TrailContainer> negative = {stroke(-7), stroke(-3)};
  // The two overloads part ways on negative numbers: the vector form gives one above the largest,
  // here -2, while the list form counts from 0 and gives 1.
  EXPECT_EQ(-2, get_max_trailnuminpage(negative));
  EXPECT_EQ(1, get_max_trailnuminpage(std::list<TrailContainer>(negative.begin(), negative.end())));
}

// The number intake gives: as above for ordinary pages, from 1 above pages
// of negative numbers, and refused (logged, nothing given) where the numbers
// asked for would pass the int limit.
TEST(TrailList, NextNumberOfIntakeStopsAtTheIntLimit) {
  struct Case {
    const char* name;
    std::vector<int> page;
    size_t count;
    int expected;  // 0: refused
  };
  // The last number of a run is what must fit. From a largest of INT_MAX - 3, three strokes take
  // INT_MAX - 2 up to INT_MAX, while a fourth would need a number past the limit, so the whole run
  // is refused. A count of 0 is still refused on a full page because even the first number does
  // not exist.
  const std::vector<Case> cases = {
      {"empty page", {}, 1, 1},
      {"ordinary page", {4, 9, 2}, 1, 10},
      {"a run of strokes", {4, 9, 2}, 3, 10},
      {"negative numbers count as 0", {-7, -3}, 1, 1},
      {"the limit itself is given", {INT_MAX - 1}, 1, INT_MAX},
      {"a run that ends on the limit", {INT_MAX - 3}, 3, INT_MAX - 2},
      {"a run past the limit", {INT_MAX - 3}, 4, 0},
      {"a page at the limit", {1, INT_MAX, 5}, 1, 0},
      {"no strokes still need the first number", {INT_MAX}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<TrailContainer> page;
    for (int n : c.page) page.push_back(stroke(n));
    // Opened anew for each case, so a refusal logged by an earlier case cannot satisfy this one.
    testsupport::FileLogCapture log;
    // A refusal must leave the caller's variable alone, which shows as this -1 still standing.
    int next = -1;
    EXPECT_EQ(next_trailnuminpage(page, next, c.count), c.expected != 0) << c.name;
    EXPECT_EQ(next, c.expected != 0 ? c.expected : -1) << c.name;
    EXPECT_EQ(has_free_trailnuminpage(page, c.count), c.expected != 0) << c.name;
    EXPECT_EQ(log.contains("no free stroke number above"), c.expected == 0) << c.name;
  }
  // The largest number as it stands, and the old count at the limit: the
  // limit itself, never a wrapped number.
  int largest = 0;
  EXPECT_FALSE(largest_trailnuminpage(std::vector<TrailContainer>{}, largest));
  EXPECT_TRUE(largest_trailnuminpage({stroke(-7), stroke(-3)}, largest));
  EXPECT_EQ(largest, -3);
  EXPECT_EQ(INT_MAX, get_max_trailnuminpage(std::vector<TrailContainer>{stroke(INT_MAX)}));
  EXPECT_EQ(INT_MAX, get_max_trailnuminpage(std::list<TrailContainer>{stroke(INT_MAX)}));
}

TEST(TrailList, FiveStarRecords) {
  TrailContainer star = stroke(1);
  star.rrd.predictName = "fiveStarsSignal";
  // Six points, one more than a record holds: the record takes the first five, so points[4] is (4,
  // 40).
  for (int i = 0; i < 6; ++i) star.m_points.emplace_back(i, 10 * i);
  TrailContainer shortStar = star;
  shortStar.m_points.resize(4);
  TrailContainer upper = star;
  upper.layer = 1;
  TrailContainer removed = star;
  removed.m_trailStatus = -1;
  // Of these five only the first two give records. The others are on layer 1, removed, or not a
  // star.
  std::vector<TrailContainer> trails = {star, shortStar, upper, removed, stroke(5)};
  std::vector<FivestarInfo> infos;
  testsupport::FileLogCapture log;
  get_fivestars_info(trails, infos);
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ(cv::Point(4, 40), infos[0].points[4]);
  EXPECT_EQ(1, infos[0].flag);
  // A star with too few points still takes its place in the list, with its points at zero and its
  // flag set, and one line is logged. Code that reads the records must not take a record as proof
  // of real points.
  for (const auto& p : infos[1].points) EXPECT_EQ(cv::Point(0, 0), p);
  EXPECT_EQ(1, infos[1].flag);
  EXPECT_EQ(1, log.count("trail m_points num error"));
  FivestarInfo info;
  // The flag is stored even though the call reports failure.
  EXPECT_FALSE(set_fivestar_info(info, shortStar, 7));
  EXPECT_EQ(7, info.flag);
}

TEST(TrailList, DeleteTrailsWithoutErasers) {
  std::vector<TrailContainer> clean = {stroke(1), stroke(2)};
  EXPECT_FALSE(delete_trails(clean, true));
  EXPECT_EQ(2u, clean.size());
  std::vector<TrailContainer> mixed = {stroke(1), stroke(2, 0, 4), stroke(3, 0, 2, -1), stroke(4, 0, 2, -4),
                                       stroke(5, 0, 9)};
  // Runs first on the same strokes to show that the false switch leaves them in place; had it
  // removed them, the next call would find nothing to do and return false.
  EXPECT_FALSE(delete_trails(mixed, false));
  // Strokes with pens 4 and 9 go, and so does the one with status -1. Status -4 marks a stroke
  // that was split, and it stays here because the page has no white stroke.
  EXPECT_TRUE(delete_trails(mixed, true));
  EXPECT_EQ((std::vector<int>{1, 4}), numbers(mixed));
}

TEST(TrailList, DeleteTrailsKeepsWhatErasersStillExplain) {
  // Split stroke 7 stays while a live piece names it as father.
  auto page = [](bool withPiece) {
    std::vector<TrailContainer> t = {stroke(7, 0, 2, -4), stroke(8, 255, 0)};
    t[0].m_trailFather = -1;
    if (withPiece) {
      TrailContainer piece = stroke(9);
      piece.m_trailFather = 7;
      // The piece names both its father 7 and the eraser 8 that cut it. These two links are what
      // keep strokes 7 and 8 on the page; without the piece both are dropped.
      piece.eraseLineTrailNum = {8};
      t.push_back(piece);
    }
    return t;
  };
  std::vector<TrailContainer> kept = page(true);
  EXPECT_FALSE(delete_trails(kept, true));
  EXPECT_EQ((std::vector<int>{7, 8, 9}), numbers(kept));
  std::vector<TrailContainer> dropped = page(false);
  EXPECT_TRUE(delete_trails(dropped, true));
  EXPECT_TRUE(dropped.empty());  // split stroke and the eraser that explains nothing
  // Without a live white stroke the split stroke stays.
  std::vector<TrailContainer> noWhite = {stroke(7, 0, 2, -4)};
  EXPECT_FALSE(delete_trails(noWhite, true));
  EXPECT_EQ(1u, noWhite.size());
  // A white grid-line stroke is dropped anyway.
  std::vector<TrailContainer> grid = page(true);
  grid.push_back(stroke(10, 255, 3));
  EXPECT_TRUE(delete_trails(grid, true));
  EXPECT_EQ((std::vector<int>{7, 8, 9}), numbers(grid));
}

TEST(TrailList, DefragDropsLeadingErasers) {
  // The erasers 10 and 11 come before any ink and go. Eraser 13 follows ink 12, which it may
  // cover, so it stays. The three strokes left are renumbered from 0.
  std::vector<TrailContainer> page = {stroke(10, 255, 0), stroke(11, 255, 0), stroke(12), stroke(13, 255, 0),
                                      stroke(14)};
  defrag_trails(page, true);
  ASSERT_EQ(3u, page.size());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), numbers(page));
  EXPECT_EQ(0, page[0].penColor);
  EXPECT_EQ(255, page[1].penColor);
  // Pens 3 and 4 with colour 0 are not leading erasers, so nothing is dropped, and then the
  // numbers are not touched either: the gap between 6 and 8 remains.
  std::vector<TrailContainer> untouched = {stroke(5, 0, 3), stroke(6, 0, 4), stroke(8)};
  defrag_trails(untouched, true);
  EXPECT_EQ((std::vector<int>{5, 6, 8}), numbers(untouched));
  std::vector<TrailContainer> disabled = {stroke(5, 255, 0), stroke(6)};
  defrag_trails(disabled, false);
  EXPECT_EQ(2u, disabled.size());
}

TEST(TrailList, DefragDropsErasersOpeningAGroup) {
  // Layer 0: ink, then a nested group whose first stroke is an eraser.
  std::vector<TrailContainer> page = {stroke(1), stroke(2, 255, 0), stroke(3)};
  // The eraser is second on the page but first in group 5, and for an eraser inside a group only
  // the group's own earlier strokes count.
  page[1].m_groupNum = 5;
  page[1].m_groupNest = 1;
  page[2].m_groupNum = 5;
  page[2].m_groupNest = 1;
  defrag_trails(page, true);
  ASSERT_EQ(2u, page.size());
  EXPECT_EQ(0, page[1].penColor);
  EXPECT_EQ((std::vector<int>{0, 1}), numbers(page));
}

TEST(TrailList, ProcessCodes) {
  struct Case {
    int pen;
    int colour;
    const char* name;
    int code;
  };
  // Colour 255 leads to a code that depends on the pen: 7 for pen 3, 11 for pen 2, 14 for pen 9.
  // For pen 4 with colour 0 the name decides, since a star gives 0 where other strokes give 1.
  const Case cases[] = {{3, 255, "others", 7},         {2, 255, "others", 11}, {9, 255, "others", 14},
                        {4, 0, "fiveStarsSignal", 0}, {4, 0, "others", 1},    {2, 0, "others", 0}};
  for (const Case& c : cases) {
    TrailContainer t = stroke(1, c.colour, c.pen);
    t.rrd.predictName = c.name;
    EXPECT_EQ(c.code, get_file_trail_processmod(t)) << c.pen << " " << c.colour << " " << c.name;
  }
}

TEST(TrailList, RedrawSizeAndRenderFlag) {
  std::vector<TrailContainer> page(2);
  page[0].m_filterFlag = 3;
  // Starts at 0 so that the 1 found later shows the flag was raised, while the filter flag 3 of
  // the other stroke must come through unchanged.
  page[1].m_renderFlag = 0;
  change_trails_redrawwidth_redrawheight_renderflag_filterflag(page, 2808, 3744, true, true);
  for (const auto& t : page) {
    EXPECT_EQ(2808, t.m_redrawWidth);
    EXPECT_EQ(3744, t.m_redrawHeight);
    EXPECT_EQ(1, t.m_renderFlag);
  }
  EXPECT_EQ(3, page[0].m_filterFlag);
  EXPECT_EQ(0, page[1].m_filterFlag);
}

}  // namespace

namespace {

TEST(TrailList, CommonDigitiserRange) {
  std::vector<TrailContainer> trails(3);
  trails[0].maxX = 16224;
  trails[0].maxY = 21632;
  trails[1].maxX = 15819;
  trails[1].maxY = 11864;
  // The point lies on the far corner of its own range, so after scaling it must lie on the far
  // corner of the common one, whatever the two ratios are.
  trails[1].m_points = {{15819, 11864}};
  trails[2].m_points = {{5, 5}};  // no range: untouched
  adapt_trails_maxXY(trails);
  EXPECT_EQ(cv::Point(16224, 21632), trails[1].m_points[0]);
  EXPECT_EQ(16224, trails[1].maxX);
  EXPECT_EQ(21632, trails[1].maxY);
  EXPECT_EQ(cv::Point(5, 5), trails[2].m_points[0]);
  EXPECT_EQ(0, trails[2].maxX);

  std::vector<TrailContainer> small(2);
  small[0].maxX = small[0].maxY = 3;
  small[1].maxX = small[1].maxY = 2;
  small[1].m_points = {{1, 1}};
  adapt_trails_maxXY(small);
  EXPECT_EQ(cv::Point(2, 2), small[1].m_points[0]);  // 1.5 goes to 2
}

// round(x * A / maxX) exactly, halves away from zero.
TEST(TrailList, CommonRangeRoundsExactHalvesAwayFromZero) {
  // The first stroke's range a is the target here, whether larger or smaller than max. 1352 *
  // 11864 / 21632 is exactly 741.5 and must give 742, and -1352 must give -742. Arithmetic that
  // lands slightly under the half would give 741.
  const struct {
    int a, max, x, expected;
  } cases[] = {
      {11864, 21632, 1352, 742}, {11864, 21632, -1352, -742}, {21632, 11864, 741, 1351}, {3, 2, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " * " + std::to_string(c.a) + " / " + std::to_string(c.max));
    std::vector<TrailContainer> trails(2);
    trails[0].maxX = trails[0].maxY = c.a;
    trails[1].maxX = trails[1].maxY = c.max;
    trails[1].m_points = {{c.x, c.x}};
    adapt_trails_maxXY(trails);
    EXPECT_EQ(cv::Point(c.expected, c.expected), trails[1].m_points[0]);
  }
}

TEST(TrailList, PointsOnAPageImage) {
  // Upper-left frame points with a range equal to the image: unchanged by
  // the mapping, then the ones past the edge are dropped.
  TrailContainer t;
  t.m_emrPointAxis = 0;
  t.maxX = 1404;
  t.maxY = 1872;
  t.m_points = {{-1, 5}, {1404, 5}, {10, 10}};
  CIMAGESIZE size;
  size.width = 1404;
  size.height = 1872;
  const auto all = mapping_trail_points_to_cimagesize(t, size, false);
  ASSERT_EQ(3u, all.size());
  const auto kept = mapping_trail_points_to_cimagesize(t, size, true);
  // Built from the unfiltered result, so the test does not repeat the mapping. Only the right and
  // lower edges are tested, which means that a negative coordinate is no reason to drop a point.
  std::vector<cv::Point> expected;
  for (const auto& p : all) {
    if (p.x < 1404 && p.y < 1872) expected.push_back(p);
  }
  EXPECT_EQ(expected, kept);
  // Makes sure at least one point was dropped; otherwise two equal lists would prove nothing.
  EXPECT_LT(kept.size(), all.size());
}

}  // namespace

namespace {

TEST(TrailList, SelectionRectangles) {
  TrailContainer t;
  t.m_contoursSrc = {{cv::Point2f(101, 200), cv::Point2f(140, 229)}};
  std::vector<TrailContainer> trails = {t};
  CIMAGE* page = kelvoCreateImage(1404, 1872, 1, 255);
  EXPECT_EQ(cv::Rect(30, 125, 180, 180), get_shift_trails_rect(trails, page));
  // The outline covers x 101 to 140 and y 200 to 229, both ends included, so it is 40 by 30. A
  // margin of 5 on each side gives (96, 195) and 50 by 40. The other function returns a larger
  // square around the same outline.
  EXPECT_EQ(cv::Rect(96, 195, 50, 40), get_shift_trails_real_rect(trails, page));
  kelvoDestroyImage(page);
}

}  // namespace

namespace {

// An inked stroke with a box outline (page pixels) and its rectangle.
TrailContainer inked(int num, int nest, int x0, int y0, int x1, int y1, int colour = 0) {
  // Pen 1 with colour 255 makes the line eraser, and any other colour plain ink. The outline and
  // the stored rectangle describe the same box, so code that reads either one sees the same
  // stroke. The single hierarchy entry of -1 values is OpenCV's form for a contour without
  // neighbours, child or parent.
  TrailContainer t = stroke(num, colour, 1);
  t.m_groupNest = nest;
  t.layer = 0;
  t.m_contoursSrc = {{cv::Point2f(x0, y0), cv::Point2f(x0, y1), cv::Point2f(x1, y1), cv::Point2f(x1, y0)}};
  t.m_hierarchy = {cv::Vec4i(-1, -1, -1, -1)};
  t.rrd.upLeftPointX = x0;
  t.rrd.upLeftPointY = y0;
  t.rrd.downRightPointX = x1;
  t.rrd.downRightPointY = y1;
  return t;
}

std::vector<int> statuses(const std::vector<TrailContainer>& trails) {
  std::vector<int> s;
  for (const auto& t : trails) s.push_back(t.m_trailStatus);
  return s;
}

// K (nest 0), L, M (nest 1), the eraser E (nest 1) across all three, N.
std::vector<TrailContainer> eraserPage() {
  // The eraser is a narrow upright bar, x 95 to 105, crossing the middle of the wide ones. K is
  // touched but lies in nest 0, outside the eraser's group, and N comes after the eraser, so only
  // L and M may be cut.
  return {inked(1, 0, 20, 20, 180, 40), inked(2, 1, 20, 60, 180, 80), inked(3, 1, 20, 100, 180, 120),
          inked(4, 1, 95, 0, 105, 199, 255), inked(5, 1, 20, 140, 180, 160)};
}

TEST(TrailList, LineEraserCutsItsGroupAndIsDropped) {
  std::vector<TrailContainer> page = eraserPage();
  ASSERT_TRUE(line_eraser_process(page));
  // L and M stay with status -4, each followed by its two pieces. The pieces are numbered from the
  // eraser's own 4 upwards, and N moves from 5 to 8 to make room. Five strokes less the eraser
  // plus four pieces make eight.
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 3, 6, 7, 8}), numbers(page));
  EXPECT_EQ((std::vector<int>{0, -4, 0, 0, -4, 0, 0, 0}), statuses(page));
  // This is the number the eraser had before it was dropped. After the renumbering a piece bears
  // the number 4 itself, so the entry must not be used to look up a stroke.
  EXPECT_EQ(std::vector<int32_t>{4}, page[2].eraseLineTrailNum);
  // The eraser is gone after the first pass, so a second one must find no work and must not cut
  // the pieces again.
  EXPECT_FALSE(line_eraser_process(page));
  EXPECT_EQ(8u, page.size());

  std::vector<TrailContainer> listed = eraserPage();
  std::list<TrailContainer> list(listed.begin(), listed.end());
  int next = get_max_trailnuminpage(list);
  ASSERT_TRUE(line_eraser_process_list(list, next));
  const std::vector<TrailContainer> out(list.begin(), list.end());
  // The list form does not renumber: N keeps 5. The counter starts at 6 and is raised before each
  // use, so the pieces get 7 to 10 and the counter ends on the last number given.
  EXPECT_EQ((std::vector<int>{1, 2, 7, 8, 3, 9, 10, 5}), numbers(out));
  EXPECT_EQ((std::vector<int>{0, -4, 0, 0, -4, 0, 0, 0}), statuses(out));
  EXPECT_EQ(10, next);
  EXPECT_FALSE(line_eraser_process_list(list, next));
}

TEST(TrailList, LineEraserFirstOrAloneAndWhatIsNoEraser) {
  std::vector<TrailContainer> first = {inked(7, 1, 95, 0, 105, 199, 255), inked(3, 0, 20, 20, 180, 40),
                                       inked(9, 0, 20, 60, 180, 80)};
  // With no stroke before it the eraser has nothing to cut. It is dropped all the same, and the
  // strokes after it are renumbered from 1.
  ASSERT_TRUE(line_eraser_process(first));
  EXPECT_EQ((std::vector<int>{1, 2}), numbers(first));
  EXPECT_EQ((std::vector<int>{0, 0}), statuses(first));

  // Earlier strokes of equal or larger nests all belong to the range.
  std::vector<TrailContainer> deep = {inked(1, 2, 20, 20, 180, 40), inked(2, 1, 95, 0, 105, 199, 255)};
  ASSERT_TRUE(line_eraser_process(deep));
  // The eraser had number 2; it disappears and the two pieces of the cut stroke take 2 and 3.
  EXPECT_EQ((std::vector<int>{1, 2, 3}), numbers(deep));
  EXPECT_EQ(-4, deep[0].m_trailStatus);

  std::vector<TrailContainer> none = {inked(1, 0, 20, 20, 180, 40), inked(2, 0, 95, 0, 105, 199, 255),
                                      inked(3, 0, 95, 0, 105, 199, 255), inked(4, 0, 95, 0, 105, 199, 255)};
  // Three strokes shaped and coloured like the eraser, each failing in one respect: pen 3, pen 4,
  // or status -1. None may cut, and the counter of the list form must stay where it was.
  none[1].penType = 3;
  none[2].penType = 4;
  none[3].m_trailStatus = -1;
  const std::vector<TrailContainer> before = none;
  EXPECT_FALSE(line_eraser_process(none));
  EXPECT_EQ(numbers(before), numbers(none));
  std::list<TrailContainer> list(none.begin(), none.end());
  int next = 5;
  EXPECT_FALSE(line_eraser_process_list(list, next));
  EXPECT_EQ(4u, list.size());
  EXPECT_EQ(5, next);
}

TEST(TrailList, ControlNumbersOfTheStrokesInARectangle) {
  std::vector<TrailContainer> page = {inked(3, 0, 100, 100, 300, 140), inked(5, 0, 900, 1500, 1000, 1540),
                                      inked(6, 0, 120, 110, 200, 130)};
  page[2].layer = 1;
  TrailContainer control;
  control.m_controlNums = {99};
  // Stands for an earlier selection. The call replaces this vector but adds to the control
  // numbers, so 42 disappears while 99 stays in front of 3.
  std::vector<TrailContainer> selected = {inked(42, 0, 0, 0, 1, 1)};
  std::vector<TrailContainer> others;
  // The rectangle runs from (50, 50) and is 400 by 200. Stroke 3 lies inside, stroke 5 far
  // outside, and stroke 6 inside but on layer 1, so it is not selected. Status 1 marks the
  // selected stroke.
  generate_trail_controlnums_by_rect(50, 50, 400, 200, 16224, 21632, control, page, selected, others, 1000, "T8");
  EXPECT_EQ((std::vector<int>{99, 3}), control.m_controlNums);
  ASSERT_EQ(1u, selected.size());
  EXPECT_EQ(3, selected[0].m_trailNumInPage);
  EXPECT_EQ(1, page[0].m_trailStatus);
  EXPECT_EQ(0, page[1].m_trailStatus);
  EXPECT_EQ(0, page[2].m_trailStatus);

  TrailContainer empty;
  std::vector<TrailContainer> none;
  std::vector<TrailContainer> rest;
  // No stroke lies here, and stroke 3 still has status 1 from the call above; a new selection
  // takes it back to 0.
  generate_trail_controlnums_by_rect(600, 600, 100, 100, 16224, 21632, empty, page, none, rest, 1000, "T8");
  EXPECT_TRUE(empty.m_controlNums.empty());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(0, page[0].m_trailStatus);
}

}  // namespace

// A lasso move of the README's sample stroke whose stored outline reaches
// far past any page: the selection's rectangle is clipped to the range a
// page's coordinates can take, never wrapped.
TEST(TrailList, SelectionRectangleOfAnOutlineFarPastThePageIsClipped) {
  testsupport::TempDir dir;
  const std::string clean = dir.file("clean.note");
  const std::string damaged = dir.file("damaged.note");
  // Written through the same helper with no change made, so the two notes differ only in the one
  // coordinate.
  ASSERT_TRUE(notetest::writeAlteredSample(clean, [](TrailContainer&) {}));
  ASSERT_TRUE(notetest::writeAlteredSample(damaged, [](TrailContainer& t) {
    // Guards the two front() calls below, which are undefined on empty vectors. A failed ASSERT
    // leaves only this lambda, not the test.
    ASSERT_FALSE(t.m_contoursSrc.empty());
    t.m_contoursSrc.front().front().x = 4.1587e29f;
  }));
  std::vector<TrailContainer> before = {notetest::firstStoredStroke(clean)};
  std::vector<TrailContainer> after = {notetest::firstStoredStroke(damaged)};
  // Confirms that the huge value survived being written and read. If loading had altered it, the
  // checks below would pass without testing the clipping.
  ASSERT_EQ(after.front().m_contoursSrc.front().front().x, 4.1587e29f);
  CIMAGE* page = kelvoCreateImage(sample::kWidth, sample::kHeight, 1, 255);
  const cv::Rect expected = get_shift_trails_real_rect(before, page);
  const cv::Rect moved = get_shift_trails_real_rect(after, page);
  kelvoDestroyImage(page);
  // Only one x was moved, and far to the right, so the left edge, the top and the height must
  // match those of the unchanged stroke.
  EXPECT_EQ(moved.x, expected.x);
  EXPECT_EQ(moved.y, expected.y);
  EXPECT_EQ(moved.height, expected.height);
  // Out to the largest page coordinate and its margin.
  EXPECT_GE(static_cast<int64_t>(moved.x) + moved.width, int64_t{kPageCoordinateLimit});
  // Added up in 64 bits, so the check itself cannot overflow when the right edge lies near the int
  // limit.
  EXPECT_LE(static_cast<int64_t>(moved.x) + moved.width, int64_t{kPageCoordinateLimit} + 10);
}
