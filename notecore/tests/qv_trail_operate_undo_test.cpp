// Undo and redo of the open page, step kind by step kind, and the title,
// link and merged-layer modules they drop and put back, on an annotated page
// with one title (100,300,200,60) and one outgoing link (120,600,240,50).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

const cv::Rect kTitle(100, 300, 200, 60);
const cv::Rect kLink(120, 600, 240, 50);
// Numbers in the page, counted from 1. The stroke's place in PAGETRAILS is one less, so the title
// stroke is PAGETRAILS[3].
constexpr int kTitleStroke = 4;
constexpr int kLinkStroke = 5;

// Expands a run-length coded list entry to one byte per pixel of the page, so that it can be
// compared with imagePixels().
std::vector<unsigned char> decoded(const RefundEntry& entry) {
  std::vector<unsigned char> px(static_cast<size_t>(kPageW) * kPageH);
  unsigned char* p = px.data();
  EXPECT_TRUE(uncompress_data_by_rle(p, static_cast<int>(px.size()), entry.data, entry.length));
  return px;
}

// A control stroke of a step, naming strokes.
TrailContainer control(int code, int number, std::vector<int> nums) {
  // The points only make it a valid stroke. Its step code, number and list of named strokes are
  // then set by hand, so a test can build a step without performing it.
  TrailContainer t = pageInk({{0, 0}, {1, 1}}, 4);
  t.m_copy = code;
  t.m_trailNumInPage = number;
  t.m_controlNums = nums;
  return t;
}

class UndoTest : public OpenPageTest {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    page.titles = {kTitle};
    page.linksOut = {kLink};
    open(page);
  }
  // Pushes a step's snapshot and appends its step stroke, as a lasso step would.
  void step(TrailContainer stroke) {
    // The image goes on the list before the stroke is appended, one entry per step. Without the
    // entry undo would see an empty REFUNDLIST and report no step. The statuses of the named
    // strokes are left to the caller, who must set them as the step would have.
    common_.add_refund_list(main());
    common_.PAGETRAILS.push_back(stroke);
  }
};

// An empty list is a success with step -1, which sets it apart from step 0, the code of an
// ordinary stroke. The two log texts show which of the two calls gave the result.
TEST_F(UndoTest, EmptyListsSucceedWithNoStepAndChangeNothing) {
  const std::vector<int> before = statuses();
  const std::vector<unsigned char> image = imagePixels(main());
  for (bool undoing : {true, false}) {
    testsupport::FileLogCapture log;
    const RefundRestoreResult r = undoing ? undo() : redo();
    EXPECT_TRUE(log.contains(undoing ? "no steps can refund" : "RESTORELIST is 0"));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.step, -1);
    EXPECT_EQ(statuses(), before);
    EXPECT_EQ(imagePixels(main()), image);
    EXPECT_TRUE(common_.REFUNDLIST.empty() && common_.RESTORELIST.empty());
  }
  EXPECT_EQ(fileBytes(path_), bytes_);
}

TEST_F(UndoTest, OrdinaryStrokeUndoneAndRedoneWithItsImagesAndRecognition) {
  // With recognition on, the undo result also carries the undone stroke and its number, which the
  // checks on u.trails and u.trail_nums rely on.
  common_.REALTIMERECOGN = true;
  const std::vector<unsigned char> before = imagePixels(main());
  take({pageInk({{600, 1000}, {900, 1020}})});
  const std::vector<unsigned char> after = imagePixels(main());
  ASSERT_NE(after, before);
  const int number = common_.PAGETRAILS.back().m_trailNumInPage;

  // The step count is not used: 5 still undoes one step.
  const RefundRestoreResult u = qv_trail_operate().refund_note_data_process(&common_, path_, 1, "MAINLAYER", 5, 4, 1000);
  ASSERT_TRUE(u.success);
  EXPECT_EQ(u.step, 0);
  EXPECT_EQ(status(number), -2);
  EXPECT_EQ(status(1), 0);
  EXPECT_EQ(imagePixels(main()), before);
  ASSERT_EQ(common_.RESTORELIST.size(), 1u);
  // Undo first codes the current image onto RESTORELIST; this is the picture that redo shows again
  // below.
  EXPECT_EQ(decoded(common_.RESTORELIST.back()), after);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
  EXPECT_EQ(u.trail_nums, std::vector<int>{number});
  ASSERT_EQ(u.trails.size(), 1u);
  EXPECT_EQ(u.trails[0].m_trailStatus, 0);  // as the walk found it
  EXPECT_FALSE(u.title_changed || u.link_changed || u.textbox_changed);
  EXPECT_EQ(fileBytes(path_), bytes_);  // nothing to save

  const RefundRestoreResult r = redo();
  ASSERT_TRUE(r.success);
  EXPECT_EQ(status(number), 0);
  EXPECT_EQ(imagePixels(main()), after);
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);
  EXPECT_TRUE(common_.RESTORELIST.empty());
}

// The same stroke as in the test above but with pen type 5: the undo succeeds, yet both
// recognition lists stay empty although recognition is on.
TEST_F(UndoTest, MarkerStrokesAreNotSentBackToRecognition) {
  common_.REALTIMERECOGN = true;
  take({pageInk({{600, 1000}, {900, 1020}}, 5)});
  const RefundRestoreResult u = undo();
  ASSERT_TRUE(u.success);
  EXPECT_TRUE(u.trails.empty() && u.trail_nums.empty());
}

// One undo call handles two strokes here. The newest, code 604, goes to -99 and does not count as
// the step, so the walk carries on to the ink stroke and sets it to -2.
TEST_F(UndoTest, LassoStrokeThatSelectedNothingIsDiscardedAndTheStepBeforeUndone) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  const int ink = common_.PAGETRAILS.back().m_trailNumInPage;
  take({pageInk({{600, 1200}, {900, 1220}}, 4)});
  const int lasso = common_.PAGETRAILS.back().m_trailNumInPage;
  ASSERT_EQ(common_.PAGETRAILS.back().m_copy, 604);
  ASSERT_TRUE(undo().success);
  EXPECT_EQ(status(lasso), -99);
  EXPECT_EQ(status(ink), -2);
  // Redo never takes the discarded lasso stroke.
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(status(ink), 0);
  EXPECT_EQ(status(lasso), -99);
}

// Redo takes the first stroke in page order with status -2, not the last one added. The statuses
// of the two strokes go (0,0), (0,-2), (-2,-2) and then (0,-2).
TEST_F(UndoTest, TwoUndosThenRedoTakesTheOlderStep) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  const int first = common_.PAGETRAILS.back().m_trailNumInPage;
  take({pageInk({{600, 1300}, {900, 1320}})});
  const int second = common_.PAGETRAILS.back().m_trailNumInPage;
  undo();
  EXPECT_EQ(status(second), -2);
  EXPECT_EQ(status(first), 0);
  undo();
  EXPECT_EQ(status(first), -2);
  redo();
  EXPECT_EQ(status(first), 0);
  EXPECT_EQ(status(second), -2);
}

TEST_F(UndoTest, StrokesOfOtherCodesAreNeverSteps) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  const int ink = common_.PAGETRAILS.back().m_trailNumInPage;
  int n = ink;
  // Four live strokes newer than the ink, numbered right after it. Undo must pass over them to
  // reach the ink, and must also leave alone stroke 1, which they all name.
  for (int code : {15, 22, 100, 700}) common_.PAGETRAILS.push_back(control(code, ++n, {1}));
  const RefundRestoreResult u = undo();
  EXPECT_EQ(u.step, 0);
  EXPECT_EQ(status(ink), -2);
  for (int k = ink + 1; k <= n; ++k) EXPECT_EQ(status(k), 0);
  EXPECT_EQ(status(1), 0);
}

TEST_F(UndoTest, WithoutALiveStepTheImageIsStillRestored) {
  const std::vector<unsigned char> before = imagePixels(main());
  common_.add_refund_list(main());
  // Blanking the layer after the snapshot makes the restored image visible. With the strokes
  // cleared as well, undo has only the list entry to work from and reports step 0.
  setCimageValue(main(), 0);
  common_.PAGETRAILS.clear();
  RefundRestoreResult u = undo();
  EXPECT_TRUE(u.success);
  EXPECT_EQ(u.step, 0);
  EXPECT_EQ(imagePixels(main()), before);
  EXPECT_TRUE(common_.REFUNDLIST.empty());

  // Strokes, none of them a live step: the step is the first stroke's code.
  common_.PAGETRAILS = {control(15, 1, {}), control(22, 2, {})};
  common_.add_refund_list(main());
  u = undo();
  EXPECT_TRUE(u.success);
  EXPECT_EQ(u.step, 15);
  u = redo();  // no -2 step: the last stroke's code
  EXPECT_TRUE(u.success);
  EXPECT_EQ(u.step, 22);
}

// The new stroke ends the redo chain: the undone stroke goes from -2 to -99, and redo answers with
// step -1 as it does for an empty list.
TEST_F(UndoTest, RedoAfterANewStrokeFindsNothing) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  const int undone = common_.PAGETRAILS.back().m_trailNumInPage;
  undo();
  take({pageInk({{600, 1300}, {900, 1320}})});
  const std::vector<int> before = statuses();
  const std::vector<unsigned char> image = imagePixels(main());
  const RefundRestoreResult r = redo();
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.step, -1);
  EXPECT_EQ(status(undone), -99);
  EXPECT_EQ(statuses(), before);
  EXPECT_EQ(imagePixels(main()), image);
}

TEST_F(UndoTest, ControlStrokeNamingNoStrokeIsUndoneAlone) {
  for (int code : {601, 602, 1, 800}) {
    // Numbers such as 651 for code 601 lie above those of the page's strokes. 90, 91 and 92 belong
    // to no stroke, so the control stroke is the only one that can change.
    TrailContainer stroke = control(code, 50 + code, {90, 91, -92});
    if (code == 800) {
      base64 codec;
      // A merge step carries six base64 pieces, each followed by a comma; a description of five is
      // refused, as a later test shows. The two pairs of layer texts are equal here, so it does
      // not matter which pair the undo picks.
      for (const char* piece : {"LAYER1", "MAINLAYER", "[]", "MAINLAYER,BGLAYER", "[]", "MAINLAYER,BGLAYER"}) {
        stroke.m_customString += codec.encode(piece) + ",";
      }
    }
    step(stroke);
    const std::vector<int> before = statuses();
    const RefundRestoreResult u = undo();
    EXPECT_TRUE(u.success) << code;
    EXPECT_EQ(u.step, code);
    EXPECT_FALSE(u.title_changed || u.link_changed || u.textbox_changed) << code;
    std::vector<int> expected = before;
    // Only the control stroke, the last one, may change.
    expected.back() = -2;
    EXPECT_EQ(statuses(), expected) << code;
    // Discards the step and empties RESTORELIST, so the next code starts with neither an undone
    // step nor a redo image left from this one.
    common_.PAGETRAILS.back().m_trailStatus = -99;
    common_.free_restores();
  }
  EXPECT_EQ(titles(), 1);
  EXPECT_EQ(links(), 1);
}

// "PAPER" names no layer of the page. The failure must come before anything is changed: the image
// entry stays on REFUNDLIST, so the step is not lost, and nothing is pushed for redo.
TEST_F(UndoTest, UnknownLayerFailsAndChangesNothing) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  const std::vector<int> before = statuses();
  const RefundRestoreResult r = undo("PAPER");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(statuses(), before);
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);
  EXPECT_TRUE(common_.RESTORELIST.empty());
}

TEST_F(UndoTest, LineEraserUndoDiscardsThePiecesAndRedoCutsAgain) {
  take({pageInk({{400, 1000}, {1000, 1000}})});
  const int cut = common_.PAGETRAILS.back().m_trailNumInPage;
  // This vertical stroke at x 700 crosses the line that runs from 400 to 1000, so what is left of
  // the line becomes new pieces.
  take({pageInk({{700, 900}, {700, 1100}}, 1, 255)});
  const TrailContainer eraser = common_.PAGETRAILS.back();
  ASSERT_EQ(eraser.m_copy, 602);
  std::vector<int> pieces;
  // The eraser's list holds both kinds: positive numbers are the pieces it made, negative ones are
  // the strokes it cut.
  for (int n : eraser.m_controlNums)
    if (n > 0) pieces.push_back(n);
  ASSERT_FALSE(pieces.empty());
  ASSERT_EQ(status(cut), -4);

  ASSERT_TRUE(undo().success);
  EXPECT_EQ(status(cut), 0);
  // The pieces go to -99 and not to -2; only the eraser stroke itself is marked as the undone
  // step. After redo the same numbers are live again.
  for (int n : pieces) EXPECT_EQ(status(n), -99) << n;
  EXPECT_EQ(status(eraser.m_trailNumInPage), -2);
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(status(cut), -4);
  for (int n : pieces) EXPECT_EQ(status(n), 0) << n;
  EXPECT_EQ(status(eraser.m_trailNumInPage), 0);
}

// A line eraser step lists each cut stroke as minus its number, never
// INT_MIN (whose negation no int holds); a stored step that lists it anyway
// names no stroke: undo and redo leave a stroke of that number alone.
TEST_F(UndoTest, ALineEraserStepListingIntMinNamesNoStroke) {
  TrailContainer stored = pageInk({{100, 1500}, {300, 1500}});
  stored.m_trailNumInPage = INT_MIN;
  common_.PAGETRAILS.insert(common_.PAGETRAILS.begin(), stored);
  take({pageInk({{400, 1000}, {1000, 1000}})});
  const int cut = common_.PAGETRAILS.back().m_trailNumInPage;
  take({pageInk({{700, 900}, {700, 1100}}, 1, 255)});
  TrailContainer& eraser = common_.PAGETRAILS.back();
  ASSERT_EQ(eraser.m_copy, 602);
  ASSERT_EQ(status(cut), -4);
  // Put first in the list, so undo and redo meet it before the entry of the stroke that was really
  // cut and must still go on to that one.
  eraser.m_controlNums.insert(eraser.m_controlNums.begin(), INT_MIN);

  ASSERT_TRUE(undo().success);
  EXPECT_EQ(status(cut), 0);
  EXPECT_EQ(status(INT_MIN), 0);
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(status(cut), -4);
  EXPECT_EQ(status(INT_MIN), 0);
}

TEST_F(UndoTest, TrailEraserOverTheTitlePutsItBackAndRedoDropsItAgain) {
  // The loop encloses the title rectangle with 20 pixels to spare, so the eraser hides the title
  // stroke and drops its module from the file in the same step.
  take({pageInk({{80, 280}, {320, 280}, {320, 380}, {80, 380}, {80, 280}}, 3)});
  ASSERT_EQ(common_.PAGETRAILS.back().m_copy, 601);
  ASSERT_EQ(titles(), 0);
  const RefundRestoreResult u = undo();
  ASSERT_TRUE(u.success);
  EXPECT_TRUE(u.title_changed);
  EXPECT_FALSE(u.link_changed);
  EXPECT_EQ(status(kTitleStroke), 0);
  EXPECT_EQ(titles(), 1);
  EXPECT_EQ(QvfileLoad().get_page_titles_rect(path_, 1), std::vector<cv::Rect>{kTitle});
  // The page was saved with the title stroke live again.
  std::vector<TrailContainer> saved;
  ASSERT_EQ(QvfileLoad().get_page_trails(saved, path_, 1), 0);
  // Compares all strokes read back from the file with those in memory, so an undo that put back
  // the module without saving the page would fail here.
  EXPECT_EQ(strokeBytes(saved), strokeBytes(common_.PAGETRAILS));

  const RefundRestoreResult r = redo();
  ASSERT_TRUE(r.success);
  EXPECT_TRUE(r.title_changed);
  EXPECT_EQ(status(kTitleStroke), -1);
  EXPECT_EQ(titles(), 0);
  // The link lies below the loop, and its module must survive both directions.
  EXPECT_EQ(links(), 1);
}

TEST_F(UndoTest, PasteOfATitleDropsItsModuleAndRedoPutsItBack) {
  // The pasted strokes carry no step code of their own.
  common_.PAGETRAILS[0].m_copy = common_.PAGETRAILS[kTitleStroke - 1].m_copy = 15;
  // Step code 2 is undone the other way round from an eraser: the strokes it names are hidden with
  // -2 and the title module is dropped. The module is in the file from the start, so undo has
  // something to remove.
  step(control(2, 6, {kTitleStroke, 1}));
  const RefundRestoreResult u = undo();
  ASSERT_TRUE(u.success);
  EXPECT_EQ(u.step, 2);
  EXPECT_TRUE(u.title_changed);
  EXPECT_EQ(status(kTitleStroke), -2);
  EXPECT_EQ(status(1), -2);
  EXPECT_EQ(status(6), -2);
  EXPECT_EQ(titles(), 0);
  EXPECT_EQ(links(), 1);
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(status(kTitleStroke), 0);
  EXPECT_EQ(titles(), 1);
}

TEST_F(UndoTest, SortedStepsGiveTheirOwnStatuses) {
  struct Case {
    int code;
    int undone;  // status of the named stroke after undo
    int redone;  // after redo
  };
  // The named stroke carries no step code of its own, so that redo takes the
  // control stroke.
  common_.PAGETRAILS[1].m_copy = 15;
  for (const Case& c : {Case{4, 0, -3}, Case{14, 0, -16}, Case{600, 0, -6}, Case{601, 0, -1}, Case{603, 0, -10},
                        Case{200, 0, -8}, Case{300, 0, -11}, Case{3, -2, 0}}) {
    // The named stroke starts from what the undo should change. Where undo shows it, it starts at
    // -9, a status that no case expects, so a step that did nothing is noticed. Code 14 gives -9,
    // 0, -16; code 3, which undo hides, gives 0, -2, 0.
    common_.PAGETRAILS[1].m_trailStatus = c.undone == 0 ? -9 : 0;
    step(control(c.code, 100 + c.code, {2}));
    ASSERT_TRUE(undo().success) << c.code;
    EXPECT_EQ(status(2), c.undone) << c.code;
    ASSERT_TRUE(redo().success) << c.code;
    EXPECT_EQ(status(2), c.redone) << c.code;
    EXPECT_EQ(status(100 + c.code), 0) << c.code;
    // Ends the round: the step is discarded and the image entry that redo put back is freed, so
    // the next case has one entry and one live step.
    common_.PAGETRAILS.back().m_trailStatus = -99;
    common_.free_refunds();
  }
}

TEST_F(UndoTest, JointRemovalRedoneGivesTitlesAndLinksTheirStatuses) {
  // The state after a joint removal is built by hand: statuses here, then both modules erased from
  // the file. One step covers both kinds, so redo has to choose by stroke: -8 for the title, as
  // code 200 gives, and -11 for the link, as code 300 gives.
  common_.PAGETRAILS[kTitleStroke - 1].m_trailStatus = -8;
  common_.PAGETRAILS[kLinkStroke - 1].m_trailStatus = -11;
  ASSERT_EQ(QvfileChange().erase_titles_by_page(&common_, path_, 1, "1"), 0);
  ASSERT_EQ(QvfileChange().erase_links_by_page(&common_, path_, 1, "1", 0), 0);
  step(control(301, 6, {kTitleStroke, kLinkStroke}));
  ASSERT_TRUE(undo().success);
  EXPECT_EQ(status(kTitleStroke), 0);
  EXPECT_EQ(status(kLinkStroke), 0);
  EXPECT_EQ(titles(), 1);
  EXPECT_EQ(links(), 1);
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(status(kTitleStroke), -8);
  EXPECT_EQ(status(kLinkStroke), -11);
  EXPECT_EQ(titles(), 0);
  EXPECT_EQ(links(), 0);
}

// The title stroke itself carries the step code 400 and there is no control stroke. That is why
// only the image is pushed here and step() is not used.
TEST_F(UndoTest, StrokeSetAsTitleIsDroppedAndPutBack) {
  common_.PAGETRAILS[kTitleStroke - 1].m_copy = 400;
  common_.PAGETRAILS[kLinkStroke - 1].m_copy = 15;  // not a step: the title is the newest
  common_.add_refund_list(main());
  const RefundRestoreResult u = undo();
  ASSERT_TRUE(u.success);
  EXPECT_TRUE(u.title_changed);
  EXPECT_EQ(status(kTitleStroke), -2);
  EXPECT_EQ(titles(), 0);
  const RefundRestoreResult r = redo();
  ASSERT_TRUE(r.success);
  EXPECT_EQ(status(kTitleStroke), 0);
  EXPECT_EQ(titles(), 1);
}

TEST_F(UndoTest, MoveSwapShowsTheOriginalAndHidesTheCopy) {
  // The link moved: the original hidden (-5), the moved copy live.
  TrailContainer moved = common_.PAGETRAILS[kLinkStroke - 1];
  // The copy was taken before the original is hidden, so it stays live. It becomes stroke 6 and
  // the control stroke 7.
  moved.m_trailNumInPage = 6;
  common_.PAGETRAILS[kLinkStroke - 1].m_trailStatus = -5;
  common_.PAGETRAILS.push_back(moved);
  // The list names the original and then the copy. Undo turns their statuses from (-5,0) into
  // (0,-5), and redo turns them back.
  step(control(1, 7, {kLinkStroke, 6}));
  const RefundRestoreResult u = undo();
  ASSERT_TRUE(u.success);
  EXPECT_TRUE(u.link_changed);
  EXPECT_EQ(status(kLinkStroke), 0);
  EXPECT_EQ(status(6), -5);
  EXPECT_EQ(links(), 1);  // the moved copy's module dropped, the original's put back
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(status(kLinkStroke), -5);
  EXPECT_EQ(status(6), 0);
  EXPECT_EQ(links(), 1);
}

TEST_F(UndoTest, MergeUndoneAndRedoneWithItsLayerTexts) {
  TrailContainer onLayer1 = pageInk({{600, 1000}, {900, 1020}});
  onLayer1.layer = 1;
  onLayer1.m_trailNumInPage = 6;
  common_.PAGETRAILS.push_back(onLayer1);
  const std::string oldSeq = "MAINLAYER,BGLAYER";
  ASSERT_EQ(QvfileChange().merge_layers(&common_, path_, 1, "LAYER1", "MAINLAYER", "[{\"merged\":1}]", "MAINLAYER"),
            0);
  const std::vector<int> merged = statuses();
  // Reads the layer sequence from the file on each call, so the checks see what undo and redo
  // wrote and not what the context holds.
  auto layerSeq = [&] {
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
    return page.LAYERSEQ;
  };
  ASSERT_EQ(layerSeq(), "MAINLAYER");
  ASSERT_TRUE(undo().success);
  EXPECT_EQ(status(6), 0);
  // By index and not by number: stroke 6 is at index 5, and the copy that the merge appended
  // follows it at index 6. Undo hides the copy with -15 while the original is shown again.
  EXPECT_EQ(common_.PAGETRAILS[6].m_trailStatus, -15);  // the copy on the main layer
  EXPECT_EQ(layerSeq(), oldSeq);
  ASSERT_TRUE(redo().success);
  EXPECT_EQ(statuses(), merged);
  EXPECT_EQ(layerSeq(), "MAINLAYER");
}

TEST_F(UndoTest, RedoAfterAMergeFindsNothing) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  const int undone = common_.PAGETRAILS.back().m_trailNumInPage;
  undo();
  // Makes sure that there is something to redo, so the empty list after the merge is the merge's
  // doing.
  ASSERT_FALSE(common_.RESTORELIST.empty());
  TrailContainer onLayer1 = pageInk({{600, 1300}, {900, 1320}});
  onLayer1.layer = 1;
  onLayer1.m_trailNumInPage = 7;
  common_.PAGETRAILS.push_back(onLayer1);
  ASSERT_EQ(QvfileChange().merge_layers(&common_, path_, 1, "LAYER1", "MAINLAYER", "[{\"merged\":1}]", "MAINLAYER"),
            0);
  EXPECT_TRUE(common_.RESTORELIST.empty());
  EXPECT_EQ(status(undone), -99);
  const std::vector<int> before = statuses();
  const std::vector<unsigned char> image = imagePixels(main());
  const RefundRestoreResult r = redo();
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.step, -1);
  EXPECT_EQ(statuses(), before);
  EXPECT_EQ(imagePixels(main()), image);
}

// Undoing this step has to drop the title module, which cannot work on a file that does not exist.
// The current image is already on RESTORELIST by then, so a failed undo leaves one entry in each
// list, with the pixels unchanged.
TEST_F(UndoTest, FailedTitleOperationStopsTheWalkAndKeepsTheImageEntry) {
  step(control(2, 6, {kTitleStroke}));
  const std::vector<unsigned char> image = imagePixels(main());
  path_ = dir_.file("missing.note");
  const RefundRestoreResult u = undo();
  EXPECT_FALSE(u.success);
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);   // not consumed
  EXPECT_EQ(common_.RESTORELIST.size(), 1u);  // the coded image stays pushed
  EXPECT_EQ(imagePixels(main()), image);
}

TEST_F(UndoTest, ClearEmptiesBothLists) {
  take({pageInk({{600, 1000}, {900, 1020}})});
  take({pageInk({{600, 1300}, {900, 1320}})});
  // Two steps and one undo leave one entry in each list, so the clearing of both is really tested.
  undo();
  qv_trail_operate().clear_refund_restore(&common_);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
  EXPECT_TRUE(common_.RESTORELIST.empty());
}

// ---- Title, link and merge modules matched to strokes -----------------------------

class ModuleMatchTest : public OpenPageTest {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    // The two titles have the same x and size and differ only in y, so a drop must match the whole
    // rectangle to hit the right one.
    page.titles = {cv::Rect(100, 300, 200, 60), cv::Rect(100, 900, 200, 60)};
    page.linksOut = {kLink};
    open(page);
  }
  TrailContainer titleAt(cv::Rect r, int status = 0) {
    TrailContainer t = testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, r, r);
    t.m_trailStatus = status;
    return t;
  }
  bool dropTitle(const TrailContainer& t) {
    // The argument 0 after the stroke means drop; the link test below passes 1 to put a module
    // back.
    return qv_trail_operate().process_title_by_trail(&common_, path_, 1, t, 0, false, 4, 1000);
  }
};

TEST_F(ModuleMatchTest, SingleDropMatchesWithinOnePixel) {
  struct Case {
    cv::Rect rect;
    int status;
    int titlesLeft;
  };
  // The first case is off by one in all four values and still drops the title. The second is off
  // by two in x and drops nothing. The third fits exactly, but its stroke has status -2 and is not
  // matched. Finding no match still returns true.
  for (const Case& c : {Case{cv::Rect(101, 301, 201, 61), 0, 1}, Case{cv::Rect(102, 300, 200, 60), 0, 2},
                        Case{cv::Rect(100, 300, 200, 60), -2, 2}}) {
    // Starts each case with both titles, as an earlier case may have dropped one.
    writeBytes(path_, bytes_);
    EXPECT_TRUE(dropTitle(titleAt(c.rect, c.status))) << c.rect;
    EXPECT_EQ(titles(), c.titlesLeft) << c.rect;
  }
  // The rectangle ordinal chooses which title goes.
  writeBytes(path_, bytes_);
  EXPECT_TRUE(dropTitle(titleAt(cv::Rect(100, 900, 200, 60))));
  EXPECT_EQ(QvfileLoad().get_page_titles_rect(path_, 1), std::vector<cv::Rect>{cv::Rect(100, 300, 200, 60)});
}

TEST_F(ModuleMatchTest, ListDropListsEachPageTitleOnce) {
  // Both strokes lie within one pixel of the second title. It must be dropped once, and the first
  // title must stay.
  const std::vector<TrailContainer> two = {titleAt(cv::Rect(100, 900, 200, 60)), titleAt(cv::Rect(101, 900, 200, 60))};
  EXPECT_TRUE(qv_trail_operate().process_title_by_trails(&common_, path_, 1, two, 0, 4, 1000));
  EXPECT_EQ(QvfileLoad().get_page_titles_rect(path_, 1), std::vector<cv::Rect>{cv::Rect(100, 300, 200, 60)});
  // No title stroke in the list: nothing dropped (an unchanged index appended).
  const size_t size = fileBytes(path_).size();
  EXPECT_TRUE(qv_trail_operate().process_title_by_trails(&common_, path_, 1, {pageInk({{1, 1}, {2, 2}})}, 0, 4, 1000));
  EXPECT_EQ(titles(), 1);
  EXPECT_GT(fileBytes(path_).size(), size);
}

TEST_F(ModuleMatchTest, LinkDropAndPutBack) {
  TrailContainer link = common_.PAGETRAILS.back();
  ASSERT_TRUE(is_linktrail(link));
  // The single-stroke call drops the module and the list call puts it back, so the two forms must
  // agree on which link the stroke stands for.
  EXPECT_TRUE(qv_trail_operate().process_link_by_trail(&common_, path_, 1, link, 0, false, 4, 1000));
  EXPECT_EQ(links(), 0);
  EXPECT_TRUE(qv_trail_operate().process_link_by_trails(&common_, path_, 1, {link}, 1, 4, 1000));
  EXPECT_EQ(QvfileLoad().get_page_links_rect(path_, 1, 0), std::vector<cv::Rect>{kLink});
}

TEST_F(ModuleMatchTest, MergeDescriptionOfFivePiecesIsRefused) {
  base64 codec;
  TrailContainer merge = control(800, 9, {1});
  for (int i = 0; i < 5; ++i) merge.m_customString += codec.encode("MAINLAYER") + ",";
  // Removes the last comma, which leaves exactly five pieces. The refusal comes before the
  // statuses are touched, so the strokes and the file both stay as they were.
  merge.m_customString.pop_back();
  const std::vector<int> before = statuses();
  EXPECT_FALSE(qv_trail_operate().process_merge_layers(&common_, path_, 1, merge, 0));
  EXPECT_EQ(statuses(), before);
  EXPECT_EQ(fileBytes(path_), bytes_);
  // Another operation value toggles the statuses and stops there.
  merge.m_customString += ",x,";
  // A false result does not always mean that nothing changed. With a sixth piece the description
  // is accepted, and stroke 1 goes to -15 before operation 7 is turned down; only the file is left
  // as it was.
  EXPECT_FALSE(qv_trail_operate().process_merge_layers(&common_, path_, 1, merge, 7));
  EXPECT_EQ(status(1), -15);
  EXPECT_EQ(fileBytes(path_), bytes_);
}

}  // namespace
