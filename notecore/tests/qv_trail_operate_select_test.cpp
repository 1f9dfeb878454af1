// Selection of titles, links, text boxes and pictures by a lasso, on the open
// page and on a stroke list read from a file, and the count of a selection by
// stroke kind.
#include <gtest/gtest.h>

#include <vector>

#include "qv_basic/qv_trail_kind.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/durable_write_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"

using namespace notetest;
using testsupport::penStroke;
using testsupport::shadowStroke;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

// For a title or link, controls holds the numbers of the strokes grouped under it. For plain ink
// it stays empty.
TrailContainer numbered(TrailContainer t, int number, std::vector<int> controls = {}) {
  t.m_trailNumInPage = number;
  t.m_controlNums = controls;
  return t;
}

TrailContainer ink(int number, cv::Point at) {
  return numbered(penStroke({at, at + cv::Point(20, 5)}, W, H), number);
}

// A closed lasso around the rectangle (page pixels).
TrailContainer lassoAround(cv::Rect r, std::vector<int> selected = {}) {
  // The first corner is repeated at the end to close the loop. Pen type 4 marks a control stroke
  // rather than ink.
  TrailContainer lasso = penStroke({{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height},
                                    {r.x, r.y + r.height}, {r.x, r.y}},
                                   W, H, 4, 0);
  // The list works both ways: it brings in the numbers already selected, and the selection call
  // replaces it with the final result.
  lasso.m_controlNums = selected;
  return lasso;
}

class SelectTest : public DurableWriteTest {
 protected:
  // Works on common_.PAGETRAILS, so a test fills that list first and then reads the outcome from
  // the lasso's m_controlNums.
  bool select(TrailContainer& lasso) {
    return qv_trail_operate().selectline_shadow_trails(&common_, lasso, true, true, true, true);
  }
  QvCommon common_;
};

TEST_F(SelectTest, LassoGrazingATitleCornerSelectsItAndTheStrokesItControls) {
  const cv::Rect title(400, 400, 200, 80);
  // The title frame is stroke 3 and owns the ink strokes 1 and 2, which lie inside it.
  common_.PAGETRAILS = {ink(1, {420, 420}), ink(2, {450, 430}),
                        numbered(shadowStroke(TRAIL_TYPE_TITLE_MIN, title, title), 3, {1, 2})};
  // The lasso ends 2 pixels short of the frame: the touch test's margin.
  TrailContainer lasso = lassoAround(cv::Rect(300, 300, 98, 98));
  // The lasso reaches 300 + 98 = 398 and the frame starts at 400, so the gap of 2 still counts as
  // a touch. The title brings its own number and those of its two strokes.
  EXPECT_TRUE(select(lasso));
  EXPECT_EQ(lasso.m_controlNums, (std::vector<int>{1, 2, 3}));
  // Further away the title is missed and its strokes are kept out.
  TrailContainer far = lassoAround(cv::Rect(300, 300, 90, 90), {1});
  // This lasso ends at 390, ten pixels short. Stroke 1 came in as selected, but it belongs to the
  // missed title and is therefore removed.
  EXPECT_FALSE(select(far));
  EXPECT_TRUE(far.m_controlNums.empty());
}

TEST_F(SelectTest, TextBoxNeedsAllCornersOnlyWhenInkIsSelected) {
  const cv::Rect box(400, 400, 200, 80);
  common_.PAGETRAILS = {ink(1, {100, 100}), numbered(shadowStroke(TRAIL_TYPE_TEXTBOX_PLAIN, box, box), 2)};
  struct Case {
    cv::Rect lasso;
    std::vector<int> selected;
    std::vector<int> expected;
  };
  // The box spans 400 to 600 across and 400 to 480 down. A lasso from 350 to 450 holds just its
  // top left corner, while the one from 350 to 650 by 350 to 550 holds all four.
  const Case cases[] = {
      {cv::Rect(350, 350, 100, 100), {}, {2}},        // touched, no ink selected
      {cv::Rect(350, 350, 100, 100), {1}, {1}},       // touched, ink selected: corners needed
      {cv::Rect(350, 350, 300, 200), {1}, {1, 2}},    // all corners inside
      {cv::Rect(900, 900, 100, 100), {}, {}},         // missed
  };
  for (const Case& c : cases) {
    TrailContainer lasso = lassoAround(c.lasso, c.selected);
    // The return value is left aside here; the numbers alone tell the cases apart.
    select(lasso);
    EXPECT_EQ(lasso.m_controlNums, c.expected) << c.lasso;
  }
}

TEST_F(SelectTest, MissedLinkTakesItsStrokesOutAndNumbersComeSortedAndUnique) {
  const cv::Rect link(800, 800, 120, 60);
  const cv::Rect picture(100, 100, 80, 80);
  common_.PAGETRAILS = {ink(5, {810, 810}), ink(6, {830, 820}),
                        numbered(shadowStroke(TRAIL_TYPE_LINK_MIN, link, link), 7, {5, 6}),
                        numbered(shadowStroke(TRAIL_TYPE_BITMAP, picture, picture), 4)};
  // The lasso covers 50 to 250, so it takes in picture 4 and misses link 7. Strokes 5 and 6 go out
  // with the link, the duplicate 5 along with them. Number 9 belongs to no stroke on the page and
  // to no missed owner, so it stays, which gives {4, 9}.
  TrailContainer lasso = lassoAround(cv::Rect(50, 50, 200, 200), {6, 5, 5, 9});
  EXPECT_TRUE(select(lasso));
  EXPECT_EQ(lasso.m_controlNums, (std::vector<int>{4, 9}));
}

TEST_F(SelectTest, OtherLayersAndHiddenStrokesNeverJoin) {
  const cv::Rect title(400, 400, 200, 80);
  TrailContainer onLayer1 = numbered(shadowStroke(TRAIL_TYPE_TITLE_MIN, title, title), 1);
  onLayer1.layer = 1;
  TrailContainer hidden = numbered(shadowStroke(TRAIL_TYPE_TITLE_MIN, title, title), 2);
  hidden.m_trailStatus = -2;
  common_.PAGETRAILS = {onLayer1, hidden};
  // This lasso encloses the whole frame of both titles, so position cannot be what keeps them out:
  // the first fails on its layer, the second on its status of -2.
  TrailContainer lasso = lassoAround(cv::Rect(350, 350, 300, 200));
  EXPECT_FALSE(select(lasso));
  EXPECT_TRUE(lasso.m_controlNums.empty());
}

TEST_F(SelectTest, FileVariantWorksOnTheGivenListWithItsOwnMask) {
  const cv::Rect title(400, 400, 200, 80);
  std::vector<TrailContainer> trails = {numbered(shadowStroke(TRAIL_TYPE_TITLE_MIN, title, title), 3, {1})};
  TrailContainer lasso = lassoAround(cv::Rect(350, 350, 100, 100));
  EXPECT_TRUE(qv_trail_operate().selectline_shadow_trails_from_file(trails, "T8", 1000, lasso, true, true, true, true));
  // Stroke 1 is not in the given list, yet its number is selected. It is taken from the title's
  // control list without looking up the stroke itself.
  EXPECT_EQ(lasso.m_controlNums, (std::vector<int>{1, 3}));
  // The file variant gets no QvCommon, so the open page's lasso image must stay unset.
  EXPECT_EQ(common_.LASSOLAYERCIMAGE, nullptr);
}

TEST(TrailKindCountTest, CountsByKindAndGroupedStrokesOnlyThroughTheirOwner) {
  // The rectangles are the same for all, since the stroke type alone decides the kind here.
  auto kind = [](int type, int number, std::vector<int> controls = {}) {
    return numbered(shadowStroke(type, cv::Rect(0, 0, 10, 10), cv::Rect(0, 0, 10, 10)), number, controls);
  };
  // These are ordinary pen strokes whose kind comes from the predicted name instead of the stroke
  // type.
  auto named = [](const char* name, int number) {
    TrailContainer t = ink(number, {10, 10});
    t.rrd.predictName = name;
    return t;
  };
  TrailContainer deleted = ink(20, {10, 10});
  deleted.m_trailStatus = -2;
  TrailContainer control = ink(21, {10, 10});
  // Like the deleted stroke above, a control stroke adds to none of the kinds, ordinary ink
  // included.
  control.penType = 4;
  const std::vector<TrailContainer> trails = {
      ink(1, {10, 10}), ink(2, {10, 10}), kind(TRAIL_TYPE_TITLE_MIN, 3, {1, 2}),
      kind(25000001, 4), kind(24000002, 5), kind(20000000, 6), kind(31000000, 7), kind(35000000, 8),
      kind(TRAIL_TYPE_BITMAP, 9), kind(TRAIL_TYPE_TEXTBOX_PLAIN, 10), kind(TRAIL_TYPE_TEXTBOX_QUOTE_DIGEST, 11),
      kind(TRAIL_TYPE_TEXTBOX_CREATE_DIGEST, 12), named("straightLine", 13), named("curveLine", 14),
      named("GEO_circle", 15), named("GEO_ellipse", 16), named("GEO_polygon", 17), named("curvePolygon", 18),
      named("fiveStarsSignal", 19), deleted, control, ink(22, {10, 10}),
      kind(TRAIL_TYPE_LINK_MIN, 23, {13, 19, 22})};
  const TrailKindCounts c = qv_trail_operate().calculate_trail_type(trails);
  EXPECT_TRUE(c.valid);
  EXPECT_EQ(c.titles, 1);
  // Five link strokes, 4 to 7 and 23, are spread over the four link counts as 1 + 1 + 2 + 1.
  EXPECT_EQ(c.text_links, 1);
  EXPECT_EQ(c.picture_links, 1);
  EXPECT_EQ(c.lasso_links, 2);
  EXPECT_EQ(c.todo_links, 1);  // 35000000 lies in no sub-range
  EXPECT_EQ(c.pictures, 1);
  EXPECT_EQ(c.plain_textboxes, 1);
  EXPECT_EQ(c.quote_digests, 1);
  EXPECT_EQ(c.create_digests, 1);
  // Stroke 13 is the grouped one, so straight_lines is 0. The curve, circle, ellipse and polygon
  // counts below add up to 4, so one of strokes 14 to 18 shows in this total without showing in
  // them.
  EXPECT_EQ(c.geometry_shapes, 5);  // six shapes, one grouped under the link
  EXPECT_EQ(c.straight_lines, 0);
  EXPECT_EQ(c.curves, 1);
  EXPECT_EQ(c.circles, 1);
  EXPECT_EQ(c.ellipses, 1);
  EXPECT_EQ(c.polygons, 1);
  EXPECT_EQ(c.five_stars, 0);
  EXPECT_EQ(c.ordinary, 0);  // 1, 2 under the title; 19 and 22 under the link
  ASSERT_EQ(c.trail_nums.size(), trails.size());
  // trail_nums keeps one entry per input stroke in input order, uncounted ones too: index 19 is
  // the deleted stroke, number 20.
  EXPECT_EQ(c.trail_nums[19], 20);
}

}  // namespace
