// Clean screen of one layer of the open page (one undoable step, journaled
// before anything changes; the main layer's titles and links dropped) and
// bracket deletion, on an annotated page with one title (100,300,200,60) and
// one outgoing link (120,600,240,50).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "qv_basic/qv_trail_kind.h"
#include "support/journal_entries.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Opens a page with one title and one link before each test. The helper clean() passes the shared
// page state, the note's path and the journal's path to the operation; the journal path is a
// member so that a test can point it elsewhere before the call.
class CleanScreenTest : public OpenPageTest {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    page.titles = {cv::Rect(100, 300, 200, 60)};
    page.linksOut = {cv::Rect(120, 600, 240, 50)};
    open(page);
    journal_ = dir_.file("journal/a.tmp");
  }
  int clean(const std::string& layer = "MAINLAYER") {
    return qv_trail_operate().clean_screen(&common_, path_, journal_, 1, layer);
  }
  std::string journal_;
};

TEST_F(CleanScreenTest, MainLayerIsClearedInOneUndoableStep) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  // Turns stroke 2 into an undone one. Clean screen must leave it out of its control numbers and
  // give it -99, while the live strokes get -6.
  common_.PAGETRAILS[1].m_trailStatus = -2;
  // An entry waiting for redo, so that the empty list found later shows it was thrown away.
  common_.RESTORELIST.emplace_back();
  const size_t undoEntries = common_.REFUNDLIST.size();
  const std::vector<unsigned char> before = imagePixels(main());
  const size_t count = common_.PAGETRAILS.size();
  ASSERT_EQ(clean(), 0);

  ASSERT_EQ(common_.PAGETRAILS.size(), count + 1);
  const TrailContainer& control = common_.PAGETRAILS.back();
  EXPECT_EQ(control.m_copy, 600);
  EXPECT_EQ(control.penType, 0);
  EXPECT_EQ(control.penColor, 255);
  EXPECT_EQ(control.preNum, -3);
  EXPECT_EQ(control.trailNum, -3);
  EXPECT_EQ(control.layer, 0);
  EXPECT_EQ(control.m_points.size(), 1u);
  EXPECT_EQ(control.m_trailNumInPage, 7);
  EXPECT_EQ(control.m_controlNums, (std::vector<int>{1, 3, 4, 5, 6}));
  for (int n : {1, 3, 4, 5, 6}) EXPECT_EQ(status(n), -6) << n;
  EXPECT_EQ(status(2), -99);  // undone before: no longer redoable
  EXPECT_TRUE(common_.RESTORELIST.empty());
  // Five strokes were cleared, but a single undo entry was added: the control stroke lists them
  // all, and one undo brings them back.
  EXPECT_EQ(common_.REFUNDLIST.size(), undoEntries + 1);
  EXPECT_EQ(testsupport::inkedPixels(main(), cv::Rect(0, 0, kPageW, kPageH)), 0);
  // The main layer held a title and a link: their modules go, and the page
  // counts one more unsaved change.
  EXPECT_EQ(titles(), 0);
  EXPECT_EQ(links(), 0);
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
  std::vector<JournalEntry> journaled;
  ASSERT_TRUE(journalEntries(testsupport::readFile(journal_), journaled));
  ASSERT_EQ(journaled.size(), 1u);
  EXPECT_EQ(journaled[0].trail.m_copy, 600);
  // The journal entry has to carry the same control numbers as the stroke in memory, since they
  // are what says which strokes this step cleared.
  EXPECT_EQ(journaled[0].trail.m_controlNums, control.m_controlNums);

  // Nothing undone before it can be redone any more.
  EXPECT_EQ(redo().step, -1);
  // Switched on before the undo so that it reports which strokes need recognition again.
  common_.REALTIMERECOGN = true;
  const RefundRestoreResult u = undo();
  ASSERT_TRUE(u.success);
  EXPECT_EQ(u.step, 600);
  EXPECT_TRUE(u.title_changed && u.link_changed);
  // Recognition again for the main-layer ink it brought back, not the title and link.
  EXPECT_EQ(u.trail_nums, (std::vector<int>{1, 3, 6}));
  for (int n : {1, 3, 4, 5, 6}) EXPECT_EQ(status(n), 0) << n;
  EXPECT_EQ(imagePixels(main()), before);
  EXPECT_EQ(titles(), 1);
  EXPECT_EQ(links(), 1);
}

TEST_F(CleanScreenTest, AnotherLayerKeepsTheTitlesAndTheCounter) {
  // Moves stroke 4 to the other layer so that a title stroke is among those cleared. The title
  // must survive even then, because titles are dropped only when the main layer is cleaned.
  common_.PAGETRAILS[3].layer = 1;  // the title stroke
  TrailContainer ink = pageInk({{600, 1000}, {900, 1020}});
  ink.layer = 1;
  ink.m_trailNumInPage = 6;
  common_.PAGETRAILS.push_back(ink);
  CIMAGE* layer1 = common_.determine_cimage("LAYER1", 4, 1000);
  // The strokes were placed on the layer directly in memory, so its image has to be drawn by hand.
  // The ASSERT after it makes sure there is ink to remove.
  redrawTrails(layer1, common_.PAGETRAILS, "LAYER1", nullptr, cv::Point(0, 0), false, true);
  ASSERT_GT(testsupport::inkedPixels(layer1, cv::Rect(0, 0, kPageW, kPageH)), 0);
  ASSERT_EQ(clean("LAYER1"), 0);
  EXPECT_EQ(common_.PAGETRAILS.back().m_controlNums, (std::vector<int>{4, 6}));
  EXPECT_EQ(common_.PAGETRAILS.back().layer, 1);
  EXPECT_EQ(testsupport::inkedPixels(layer1, cv::Rect(0, 0, kPageW, kPageH)), 0);
  EXPECT_EQ(status(1), 0);
  EXPECT_EQ(titles(), 1);
  EXPECT_EQ(common_.UNSAVED_STEPS, 0);
  EXPECT_EQ(fileBytes(path_), bytes_);
}

TEST_F(CleanScreenTest, NothingToClearChangesNothing) {
  // Leaves only undone strokes, and the one added below with m_copy 601 does not count as
  // something to clear either. The call then answers 1, apart from 0 for done and -1 for refused,
  // and writes no journal.
  for (TrailContainer& t : common_.PAGETRAILS) t.m_trailStatus = -2;
  TrailContainer eraser = pageInk({{1, 1}, {2, 2}}, 3);
  eraser.m_copy = 601;
  eraser.m_trailNumInPage = 6;
  common_.PAGETRAILS.push_back(eraser);
  const std::vector<int> before = statuses();
  EXPECT_EQ(clean(), 1);
  EXPECT_EQ(statuses(), before);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
  EXPECT_EQ(access(journal_.c_str(), F_OK), -1);
}

TEST_F(CleanScreenTest, RefusalsLeaveThePageAsItWas) {
  const std::vector<int> before = statuses();
  const std::vector<unsigned char> image = imagePixels(main());
  EXPECT_EQ(clean("PAPER"), -1);
  // A journal that cannot be written: its folder would be a file.
  writeBytes(dir_.file("blocked"), "x");
  // The path treats an ordinary file as a folder, so creating the journal fails whatever the
  // user's rights are. As the journal comes before any change, strokes, image, undo list and note
  // must all be as they were.
  journal_ = dir_.file("blocked/a.tmp");
  EXPECT_EQ(clean(), -1);
  EXPECT_EQ(statuses(), before);
  EXPECT_EQ(imagePixels(main()), image);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
  EXPECT_EQ(common_.PAGETRAILS.size(), before.size());
  EXPECT_EQ(fileBytes(path_), bytes_);
}

// ---- Bracket deletion ------------------------------------------------------------

TrailContainer gesture(int number, int status = 0) {
  // The number sets the height, 40 pixels apart, so strokes do not cover each other and each one
  // left live shows on the image.
  TrailContainer t = pageInk({{600, 1000 + 40 * number}, {900, 1000 + 40 * number}});
  t.rrd.predictName = "bracketSignal_page_12";
  t.m_trailNumInPage = number;
  t.m_trailStatus = status;
  return t;
}

TrailContainer plain(int number) {
  TrailContainer t = gesture(number);
  // Same stroke as the gesture except for the name, so a difference in outcome comes from the name
  // alone.
  t.rrd.predictName = "others";
  return t;
}

TEST(BracketTest, RulesByFormAndCount) {
  struct Case {
    std::vector<TrailContainer> trails;
    int count;
    bool formOne;
    std::vector<int> expected;
  };
  // In the third row count 2 removes gesture 2 and stroke 1 before it and leaves the newer stroke
  // 3. The last two rows delete nothing and still expect true, so the return value says that the
  // process ran, not that a stroke was removed.
  const Case cases[] = {
      {{gesture(1), plain(2)}, 1, true, {0, -99}},          // form 1: the newest, whatever it is
      {{gesture(1), plain(2)}, 1, false, {-99, 0}},         // form 2: the newest live gesture
      {{plain(1), gesture(2), plain(3)}, 2, true, {-99, -99, 0}},
      {{gesture(1), plain(2)}, 2, false, {0, 0}},           // the first stroke is never looked at
      {{plain(1), gesture(2, 1), plain(3)}, 1, false, {0, 1, 0}},  // status 1 is not live here
  };
  for (const Case& c : cases) {
    // A copy, because the process changes statuses in place and the table is constant.
    std::vector<TrailContainer> trails = c.trails;
    CIMAGE* image = kelvoCreateImage(kPageW, kPageH, 1, 255);
    const bool done = c.formOne ? qv_trail_operate().delete_mark_bracket_process_1(trails, image, c.count)
                                : qv_trail_operate().delete_mark_bracket_process_2(trails, image, c.count);
    EXPECT_TRUE(done);
    std::vector<int> got;
    for (const TrailContainer& t : trails) got.push_back(t.m_trailStatus);
    EXPECT_EQ(got, c.expected);
    // The image is redrawn from the strokes left live.
    int live = 0;
    // Status 1 counts as live for drawing although form 2 does not accept it as a live gesture.
    // The image starts blank, so ink on it can only come from the redraw.
    for (const TrailContainer& t : trails) live += t.m_trailStatus >= 0;
    EXPECT_EQ(testsupport::inkedPixels(image, cv::Rect(0, 0, kPageW, kPageH)) > 0, live > 0);
    free_cimage(image);
  }
}

TEST(BracketTest, TooFewStrokesOrNoImageChangeNothing) {
  std::vector<TrailContainer> trails = {plain(1), gesture(2)};
  CIMAGE* image = kelvoCreateImage(kPageW, kPageH, 1, 255);
  // Two strokes cannot satisfy a count of 3, and the next call has enough strokes but no image.
  // Both are refused before any status changes.
  EXPECT_FALSE(qv_trail_operate().delete_mark_bracket_process_1(trails, image, 3));
  EXPECT_FALSE(qv_trail_operate().delete_mark_bracket_process_2(trails, nullptr, 2));
  for (const TrailContainer& t : trails) EXPECT_EQ(t.m_trailStatus, 0);
  free_cimage(image);
  QvCommon common;
  common.PAGETRAILS = trails;
  EXPECT_FALSE(qv_trail_operate().delete_mark_bracket_process_1(&common, 1));  // no main-layer image
  // Creates the main-layer image whose absence made the call above fail; with it the same strokes
  // are processed and the gesture gets -99.
  common.determine_cimage("MAINLAYER", 4, 1000);
  EXPECT_TRUE(qv_trail_operate().delete_mark_bracket_process_2(&common, 1));
  EXPECT_EQ(common.PAGETRAILS[1].m_trailStatus, -99);
}

}  // namespace
