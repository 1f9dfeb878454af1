// Lasso steps on an open annotated page: transforms, pastes, copy, cut and
// delete, the undo list each leaves, the strokes and control strokes they
// append, what reaches the file, and the bad requests refused unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "draw_line/cimage.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// The title rectangle in page pixels. SetUp stores it in the note and derives the title stroke's
// outline from it, so both describe the same place.
const cv::Rect kTitle(100, 300, 200, 60);

// Opens a one-title page for each test. PAGETRAILS then starts with ink strokes 1, 2 and 3,
// followed by the title at index 3 with number 4. The tests rely on this order when they select by
// number or index the list directly.
class LassoTest : public OpenPageTest {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    page.titles = {kTitle};
    open(page);
    // The title's outline: its rectangle's corners in digitiser units.
    TrailContainer& title = common_.PAGETRAILS[3];
    // The conversion takes the stroke's own maxX and maxY, so the outline is in the units that
    // this stroke's points use. Code 1000 is the same rotation that select() records for the
    // region.
    const cv::Rect r = get_rup0rect_by_lup0rect(kTitle, title.maxX, title.maxY, 1000, "T8");
    title.m_points = {cv::Point(r.x, r.y), cv::Point(r.x + r.width, r.y + r.height)};
  }
  // The selection natives' set-up: the region of the listed page strokes
  // and the layer image as undo will bring it back.
  void select(const std::vector<int>& numbers) {
    // Cleared first because the crash tests call select() again before every cut. Without this the
    // region would grow by one selection each time.
    common_.REGIONALTRAILS.clear();
    // The page is the outer loop, so the region keeps page order whatever order the numbers come
    // in. A number that no stroke holds adds nothing, and select({}) leaves an empty region. The
    // strokes are copied, so a later change to the region does not touch the page.
    for (const TrailContainer& t : common_.PAGETRAILS) {
      for (int n : numbers)
        if (t.m_trailNumInPage == n) common_.REGIONALTRAILS.push_back(t);
    }
    // The control stroke lists the numbers as they were passed, without checking them against the
    // page.
    common_.REGIONAL_LASSO_TRAIL = generate_control_trail(0, 0, 1, "MAINLAYER", numbers);
    common_.REGIONALLAYER = "MAINLAYER";
    common_.REGIONALROTATIONTYPE = 1000;
    // Allocated on the first selection and reused afterwards. The copy below refreshes its pixels
    // each time, so it holds the main layer as it looks just before the step.
    if (common_.REFUNDCIMAGE == nullptr) common_.REFUNDCIMAGE = kelvoCreateImage(main()->width, main()->height, 1, 255);
    copy_cimage(main(), common_.REFUNDCIMAGE, 0);
  }
  // Builds a step for page 1 of the open note. The default empty rectangle serves steps that need
  // no target, such as copy, cut and delete.
  LassoOperate request(int code, cv::Rect rect = cv::Rect(0, 0, 0, 0)) {
    LassoOperate op;
    op.sFilePath = path_;
    op.ipage = 1;
    op.slayer = "MAINLAYER";
    op.operation = code;
    op.rect = rect;
    return op;
  }
  // Takes the request by value, so nothing a step does to it reaches the test. A new
  // QvlassoProcess is used per call, which means that whatever carries over from one step to the
  // next must live in common_.
  bool run(LassoOperate op) { return QvlassoProcess().qv_lasso_process(&common_, op); }
  // Counts the strokes that carry the given m_copy value. Control strokes (penType 4) are left out
  // because they keep a step code in the same field: a placed copy has 97, while its control
  // stroke has 9.
  int withCopy(int copy) const {
    int n = 0;
    for (const TrailContainer& t : common_.PAGETRAILS) n += t.m_copy == copy && t.penType != 4 ? 1 : 0;
    return n;
  }
  // After a successful step that appends to the page, this is its control stroke. The reference
  // goes stale once PAGETRAILS grows, so call it afresh after each step.
  const TrailContainer& last() const { return common_.PAGETRAILS.back(); }
};

TEST_F(LassoTest, CodesThatAreNoStepsChangeNothing) {
  select({1, 2, 3});
  const size_t trails = common_.PAGETRAILS.size();
  const size_t undo = common_.REFUNDLIST.size();
  // The codes lie on both sides of the accepted range and between accepted values. For example, 8
  // sits between 7 and 9, which the crash test runs as steps, so a plain range check would not be
  // enough.
  for (int code : {0, 8, 22, 67, -1, 1000}) {
    EXPECT_FALSE(run(request(code))) << code;
    EXPECT_EQ(common_.PAGETRAILS.size(), trails) << code;
    EXPECT_EQ(common_.REFUNDLIST.size(), undo) << code;
  }
  LassoOperate op = request(1);
  EXPECT_FALSE(QvlassoProcess().qv_lasso_process(nullptr, op));
}

TEST_F(LassoTest, PlacingACopyAddsRenumberedStrokesAndOneControlStroke) {
  select({1, 2, 3});
  // Despite its name the result is the first free number, not the highest one used. If the page's
  // highest number is 4, next is 5: the copies get 5, 6 and 7, and the control stroke gets 8.
  const int next = get_max_trailnuminpage(common_.PAGETRAILS);
  const size_t before = common_.PAGETRAILS.size();
  ASSERT_TRUE(run(request(9, cv::Rect(400, 800, 300, 200))));
  // Three copies plus one control stroke, in that order, are appended behind the existing strokes.
  ASSERT_EQ(common_.PAGETRAILS.size(), before + 4);
  for (size_t i = 0; i < 3; ++i) {
    const TrailContainer& t = common_.PAGETRAILS[before + i];
    EXPECT_EQ(t.m_copy, 97);
    EXPECT_EQ(t.m_trailNumInPage, next + static_cast<int>(i));
    EXPECT_EQ(t.m_trailStatus, 0);
  }
  EXPECT_EQ(last().penType, 4);
  EXPECT_EQ(last().m_copy, 9);
  EXPECT_EQ(last().m_trailNumInPage, next + 3);
  // Only the copies are listed, because the selected strokes stay visible with status 0. A move
  // lists the hidden originals as well.
  EXPECT_EQ(last().m_controlNums, (std::vector<int32_t>{next, next + 1, next + 2}));
  for (int n : {1, 2, 3}) EXPECT_EQ(status(n), 0);
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
}

// A page whose stored strokes hold the int limit (here a removed one): the
// steps that number copies or control strokes are refused with a log line,
// and the page, the region, the undo list and the file stay as they were.
TEST_F(LassoTest, StepsOnAPageAtTheIntLimitAreRefused) {
  // A copy of a real stroke, so that just its number and status set it apart. Status -99 shows
  // that a stroke no longer in use still counts when the highest number is sought. One above
  // INT_MAX would overflow an int.
  TrailContainer removed = common_.PAGETRAILS.front();
  removed.m_trailNumInPage = INT_MAX;
  removed.m_trailStatus = -99;
  common_.PAGETRAILS.push_back(removed);
  select({1, 2, 3});
  ASSERT_TRUE(run(request(16)));  // the copy buffer, which numbers nothing
  // Whole strokes are compared, not just counts, so a step that had already changed a status, for
  // example to -3 for a cut, before it was refused would be noticed.
  const std::vector<std::string> page = strokeBytes(common_.PAGETRAILS);
  const std::vector<std::string> region = strokeBytes(common_.REGIONALTRAILS);
  const std::vector<int32_t> listed = common_.REGIONAL_LASSO_TRAIL.m_controlNums;
  const size_t undo = common_.REFUNDLIST.size();
  const cv::Rect to(400, 800, 300, 200);
  struct Step {
    const char* name;
    int code;
    cv::Rect rect;
  };
  // Cut and delete make no copies, yet they need a number too: each ends by appending a control
  // stroke, which takes one.
  const std::vector<Step> steps = {{"move", 1, to},   {"place a copy", 9, to}, {"paste", 2, to},
                                   {"transform", 25, to}, {"cut", 4, to},      {"delete", 14, to}};
  for (const Step& s : steps) {
    // A new capture for each step, so that a message logged by an earlier step cannot satisfy the
    // check for this one.
    testsupport::FileLogCapture log;
    EXPECT_FALSE(run(request(s.code, s.rect))) << s.name;
    EXPECT_TRUE(log.contains("no free stroke number above 2147483647")) << s.name;
    EXPECT_EQ(strokeBytes(common_.PAGETRAILS), page) << s.name;
    EXPECT_EQ(strokeBytes(common_.REGIONALTRAILS), region) << s.name;
    EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_controlNums, listed) << s.name;
    EXPECT_EQ(common_.REFUNDLIST.size(), undo) << s.name;
  }
  EXPECT_EQ(fileBytes(path_), bytes_);
}

TEST_F(LassoTest, MovingHidesTheOldStrokesAndMakesTheCopiesTheRegion) {
  select({1, 2, 3});
  const std::vector<unsigned char> drawn = imagePixels(main());
  ASSERT_TRUE(run(request(1, cv::Rect(500, 1000, 200, 150))));
  // The originals stay in PAGETRAILS and are hidden by status -5, which leaves them there for
  // undo.
  for (int n : {1, 2, 3}) EXPECT_EQ(status(n), -5);
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 3u);
  // The control stroke lists the three hidden originals first and then their three copies. Index 3
  // is therefore the first copy, and the next check finds that number in the region, so a
  // following step acts on the moved strokes.
  EXPECT_EQ(last().m_controlNums.size(), 6u);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, last().m_controlNums[3]);
  EXPECT_NE(imagePixels(main()), drawn);
  EXPECT_GT(common_.SHADOW_RECT_CV.width, 0);
  EXPECT_EQ(fileBytes(path_), bytes_) << "ink moves reach the file with the next page save";
}

TEST_F(LassoTest, MovingATitleReplacesItsModuleInTheFile) {
  const int titleNumber = 4;  // three ink strokes, then the title
  // Confirms the order that titleNumber depends on before anything is moved.
  ASSERT_TRUE(is_titletrail(common_.PAGETRAILS[3]));
  select({titleNumber});
  ASSERT_TRUE(run(request(1, cv::Rect(600, 1200, 200, 60))));
  // The file grows because the new title module is written behind the old bytes. The count of
  // titles stays at 1, since the old module is no longer listed.
  EXPECT_GT(fileBytes(path_).size(), bytes_.size());
  EXPECT_EQ(titles(), 1);
}

TEST_F(LassoTest, CopyThenPasteTwiceKeepsTheCopyBuffer) {
  select({1, 2});
  const size_t undo = common_.REFUNDLIST.size();
  ASSERT_TRUE(run(request(16)));
  // Copying changes nothing on the page, so it leaves no undo entry.
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  ASSERT_EQ(common_.COPYTRAILS.size(), 2u);
  const size_t before = common_.PAGETRAILS.size();
  ASSERT_TRUE(run(request(2, cv::Rect(300, 1300, 200, 100))));
  ASSERT_TRUE(run(request(2, cv::Rect(700, 1300, 200, 100))));
  // Each paste adds two copies and one control stroke, so two pastes add 6. withCopy() skips the
  // two control strokes and finds 4.
  EXPECT_EQ(common_.PAGETRAILS.size(), before + 6);
  EXPECT_EQ(withCopy(97), 4);
  EXPECT_EQ(common_.COPYTRAILS.size(), 2u);
  // A set drops duplicates, so equal sizes prove that no two strokes share a number. Control
  // strokes are included, since they draw from the same sequence.
  std::set<int> numbers;
  for (const TrailContainer& t : common_.PAGETRAILS) numbers.insert(t.m_trailNumInPage);
  EXPECT_EQ(numbers.size(), common_.PAGETRAILS.size()) << "every stroke keeps a number of its own";
}

TEST_F(LassoTest, CopyAsForACutLeavesPageAndUndoAlone) {
  select({1, 2});
  const size_t trails = common_.PAGETRAILS.size();
  // Code 15 fills the same buffer as code 16. The selected strokes keep status 0, because hiding
  // them is left to the cut itself.
  ASSERT_TRUE(run(request(15)));
  EXPECT_EQ(common_.PAGETRAILS.size(), trails);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
  EXPECT_EQ(common_.COPYTRAILS.size(), 2u);
  EXPECT_EQ(status(1), 0);
}

TEST_F(LassoTest, CutOfInkMarksTheStrokesAndWritesNothing) {
  select({1, 2});
  ASSERT_TRUE(run(request(4)));
  // Cut strokes remain in PAGETRAILS with status -3. The change is in memory only, so the file
  // must still hold the bytes it was opened with.
  EXPECT_EQ(status(1), -3);
  EXPECT_EQ(status(2), -3);
  EXPECT_EQ(last().m_copy, 4);
  EXPECT_EQ(common_.COPYTRAILS.size(), 2u);
  EXPECT_EQ(fileBytes(path_), bytes_);
}

TEST_F(LassoTest, CutOfATitleRemovesItsModuleAndSavesThePage) {
  // One ink stroke and the title. The title makes this cut write to the file, unlike the cut of
  // ink alone.
  select({1, 4});
  ASSERT_TRUE(run(request(4)));
  EXPECT_EQ(titles(), 0);
  EXPECT_EQ(status(4), -3);
}

TEST_F(LassoTest, DeleteMarksTheStrokesAndDropsTheTitle) {
  select({2, 4});
  ASSERT_TRUE(run(request(14)));
  // Delete uses its own status, -16, where cut uses -3, so the two can be told apart afterwards.
  EXPECT_EQ(status(2), -16);
  EXPECT_EQ(status(4), -16);
  EXPECT_EQ(last().m_copy, 14);
  EXPECT_EQ(titles(), 0);
}

TEST_F(LassoTest, CutThenUndoGivesBackTheSameStrokes) {
  select({1, 2, 3});
  std::vector<TrailContainer> live;
  // Taken before the cut, while every stroke on the page is still live, so that the undone page
  // can be compared with it.
  for (const TrailContainer& t : common_.PAGETRAILS) live.push_back(t);
  ASSERT_TRUE(run(request(4)));
  for (int n : {1, 2, 3}) ASSERT_EQ(status(n), -3);
  const RefundRestoreResult back = undo();
  EXPECT_TRUE(back.success);
  std::vector<int> numbers;
  // Control strokes are skipped, since they record steps and are not ink. Hidden strokes are
  // skipped as well, so one that undo failed to bring back would be absent from the list.
  for (const TrailContainer& t : common_.PAGETRAILS)
    if (t.m_trailStatus == 0 && t.penType != 4) numbers.push_back(t.m_trailNumInPage);
  std::vector<int> expected;
  for (const TrailContainer& t : live) expected.push_back(t.m_trailNumInPage);
  // Vectors are compared, so the strokes must come back in their old order and not just in the
  // same number.
  EXPECT_EQ(numbers, expected);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(common_.PAGETRAILS[i].m_points, live[i].m_points);
}

// Bad input: the step fails, its undo entry goes, the file stays.
struct BadCase {
  const char* name;
  int code;
  cv::Rect rect;
  int angle;
  bool emptySelection;
};

// Runs one body over the BadCase table on the same page that LassoTest opens.
class LassoBadInputTest : public LassoTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(LassoBadInputTest, RefusedWithUndoListAndFileUnchanged) {
  const BadCase& c = GetParam();
  if (c.emptySelection) {
    select({});
  } else {
    select({1, 4});  // a title cannot be rotated
  }
  // Read after the selection, so the comparison covers the step alone.
  const size_t undo = common_.REFUNDLIST.size();
  LassoOperate op = request(c.code, c.rect);
  op.angle = c.angle;
  EXPECT_FALSE(run(op));
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  EXPECT_EQ(fileBytes(path_), bytes_);
}

// Each entry breaks one rule. TitleTurned has an empty rectangle, so the 90 degree angle is what
// gets it refused. NegativeHeightCopy shows that the rectangle is checked even for code 16. The
// names become test name suffixes, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LassoBadInputTest,
                         ::testing::Values(BadCase{"EmptyMove", 1, cv::Rect(10, 10, 100, 100), 0, true},
                                           BadCase{"EmptyCopy", 16, cv::Rect(0, 0, 0, 0), 0, true},
                                           BadCase{"EmptyCut", 4, cv::Rect(0, 0, 0, 0), 0, true},
                                           BadCase{"TitleTurned", 1, cv::Rect(0, 0, 0, 0), 90, false},
                                           BadCase{"NegativeWidth", 9, cv::Rect(100, 100, -50, 40), 0, false},
                                           BadCase{"NegativeHeightCopy", 16, cv::Rect(100, 100, 50, -40), 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LassoTest, ZeroSizedTargetKeepsTheSizeAndAMissingLayerIsRefused) {
  select({1, 2});
  // A width and height of 0 are accepted and mean that the strokes keep their size, whereas a
  // negative size is refused.
  EXPECT_TRUE(run(request(9, cv::Rect(100, 100, 0, 0))));
  // Counted after the accepted step, which has added an entry of its own.
  const size_t undo = common_.REFUNDLIST.size();
  LassoOperate op = request(9, cv::Rect(100, 100, 50, 50));
  op.slayer = "NOLAYER";
  EXPECT_FALSE(run(op));
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
}

TEST_F(LassoTest, PasteIntoAMissingPageIsRefusedAndTheNoteUnchanged) {
  select({4});  // a title: pasting it writes a module to the page
  ASSERT_TRUE(run(request(16)));
  LassoOperate op = request(2, cv::Rect(300, 600, 200, 60));
  // The buffer is filled and the target is valid, so the page number is the one thing wrong with
  // this request.
  op.ipage = 9;
  EXPECT_FALSE(run(op));
  EXPECT_EQ(fileBytes(path_), bytes_);
}

TEST_F(LassoTest, HundredThousandStrokesAreCopiedWithNumbersAfterThePage) {
  std::vector<TrailContainer> many(100000, common_.PAGETRAILS[0]);
  // The source numbers run from 1000 to 100999. The expected results depend on the page's numbers
  // alone, so a copy that kept or continued its source number would be caught.
  for (size_t i = 0; i < many.size(); ++i) many[i].m_trailNumInPage = static_cast<int>(i) + 1000;
  common_.COPYTRAILS = many;
  common_.COPY_LASSO_TRAIL = generate_control_trail(0, 0, 1, "MAINLAYER", {});
  // select() is not used here, so the undo image it would have created has to be made by hand.
  common_.REFUNDCIMAGE = kelvoCreateImage(main()->width, main()->height, 1, 255);
  const int next = get_max_trailnuminpage(common_.PAGETRAILS);
  ASSERT_TRUE(run(request(6)));
  EXPECT_EQ(common_.REGIONALTRAILS.size(), 100000u);
  // The copies take next to next + 99999, which is 100000 numbers, and the control stroke takes
  // the one after them.
  EXPECT_EQ(common_.REGIONALTRAILS.back().m_trailNumInPage, next + 99999);
  EXPECT_EQ(last().m_trailNumInPage, next + 100000);
}

// Renumbering.

TEST(LassoRenumber, ShadowStrokesFollowTheirStrokesOnlyWhenTheyComeAfterThem) {
  TrailContainer ink;
  ink.m_trailNumInPage = 5;
  TrailContainer title;
  title.m_trailType = 1000000;
  title.m_trailNumInPage = 9;
  // 5 is the ink stroke's old number, while 77 belongs to no stroke in the selection. The first
  // should be translated and the second dropped.
  title.m_controlNums = {5, 77};
  title.m_renderFlag = 0;

  QvCommon common;
  TrailContainer page;
  page.m_trailNumInPage = 57;
  common.PAGETRAILS = {page};
  std::vector<TrailContainer> after = {ink, title};
  TrailContainer control;
  std::vector<int32_t> numbers;
  // The page's highest number is 57, so the ink becomes 58, the title 59 and the control stroke
  // 60. The title's list {5, 77} turns into {58}, and its render flag is set because the list
  // changed.
  std::vector<TrailContainer> out = generate_new_lasso_trails(&common, after, control, 2, 1, numbers, 97, 0, 9);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].m_trailNumInPage, 58);
  EXPECT_EQ(out[1].m_trailNumInPage, 59);
  EXPECT_EQ(out[1].m_controlNums, std::vector<int32_t>{58});
  EXPECT_EQ(out[1].m_renderFlag, 1);
  EXPECT_EQ(control.m_trailNumInPage, 60);
  EXPECT_EQ(control.m_copy, 9);
  EXPECT_EQ(out[0].pageNum, 2);

  // With the title first, the ink has no new number yet when the title is handled. Neither 5 nor
  // 77 can be translated, and the list ends up empty.
  std::vector<TrailContainer> before = {title, ink};
  // The call adds to this list and does not clear it, so numbers from the first run would
  // otherwise be carried into the control stroke.
  numbers.clear();
  out = generate_new_lasso_trails(&common, before, control, 1, 0, numbers, 97, 0, 9);
  EXPECT_TRUE(out[0].m_controlNums.empty());

  std::vector<TrailContainer> selection = {title, ink};
  int counter = 1;
  // Here order does not matter. The title gets 1 and the ink 2, and the title's 5 is still
  // translated to 2 although the ink comes later. The counter ends at 3, the next free number.
  generate_new_selection_trails(selection, control, counter);
  EXPECT_EQ(selection[0].m_controlNums, std::vector<int32_t>{2});
  EXPECT_EQ(control.m_controlNums, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(counter, 3);
}

TEST(LassoRenumber, EmptySelectionAndControlStroke) {
  QvCommon common;
  std::vector<TrailContainer> none;
  TrailContainer control;
  std::vector<int32_t> numbers = {4};
  // With nothing to copy, the caller's list {4} passes unchanged into the control stroke. On an
  // empty page the control stroke takes number 1.
  EXPECT_TRUE(generate_new_lasso_trails(&common, none, control, 1, 0, numbers, 97, 0, 2).empty());
  EXPECT_EQ(control.m_controlNums, std::vector<int32_t>{4});
  EXPECT_EQ(control.m_trailNumInPage, 1);
  const TrailContainer c = generate_control_trail(12, 14, 3, "LAYER2", {1, 2});
  EXPECT_EQ(c.penType, 4);
  EXPECT_EQ(c.layer, 2);
  EXPECT_EQ(c.m_copy, 14);
  EXPECT_EQ(c.pageNum, 3);
  TrailContainer ink;
  ink.m_controlNums = {1};
  ink.m_renderFlag = 0;
  // The stroke is plain ink and not a shadow stroke, so its list is left alone even though the
  // tables map 1 to 2.
  generate_shadowtrail_controlnums(ink, {1}, {2});
  EXPECT_EQ(ink.m_controlNums, std::vector<int32_t>{1});
  EXPECT_EQ(ink.m_renderFlag, 0);
}

// Every writing step through the crash-cut seam: the old bytes stay a
// prefix and the file reads, or reports damage.
class LassoCrashTest : public LassoTest {};

TEST_F(LassoCrashTest, WritingStepsKeepTheOldBytesAtEveryCut) {
  struct Writer {
    int code;
    std::vector<int> region;
  };
  // Every region holds the title, because steps on ink alone do not write to the file. Code 1 also
  // has an ink stroke, which covers a mixed selection.
  const Writer writers[] = {{1, {1, 4}}, {2, {4}}, {3, {4}}, {4, {4}}, {5, {4}}, {6, {4}}, {7, {4}},
                            {9, {4}},    {10, {4}}, {11, {4}}, {12, {4}}, {13, {4}}, {14, {4}}, {25, {4}}};
  const std::vector<TrailContainer> opened = common_.PAGETRAILS;
  size_t states = 0;
  for (const Writer& w : writers) {
    auto step = [&] {
      // The step is run again for each cut. The driver puts the file back, but the strokes in
      // memory must be reset here, or a later run would start from strokes already moved or
      // deleted.
      common_.PAGETRAILS = opened;
      select(w.region);
      // The copy buffer is filled from the region, so the codes that paste and those that use the
      // selection can share one set-up.
      common_.COPYTRAILS = common_.REGIONALTRAILS;
      common_.COPY_LASSO_TRAIL = common_.REGIONAL_LASSO_TRAIL;
      underFileLock(path_, [&] { return run(request(w.code, cv::Rect(500, 900, 220, 80))); });
    };
    states += runCrashCuts(path_, bytes_, step, [&](const CutPoint& cut) {
      const std::string now = fileBytes(path_);
      // The size is checked first so that the comparison below covers the full length of the old
      // bytes. Together they allow writing behind the old content but no change within it.
      ASSERT_GE(now.size(), bytes_.size()) << "code " << w.code << " op " << cut.op;
      ASSERT_EQ(now.compare(0, bytes_.size(), bytes_), 0) << "code " << w.code << " op " << cut.op;
    });
  }
  // There are 14 writers, so a higher total means at least one of them was checked at more than
  // one state.
  EXPECT_GT(states, 14u);
}

TEST_F(LassoCrashTest, TextBoxAndDigestStepsKeepTheOldBytesAtEveryCut) {
  const std::vector<TrailContainer> opened = common_.PAGETRAILS;
  size_t states = 0;
  for (int code : {30, 31, 50, 51, 52}) {
    // Reset for each code, so a success of one code cannot stand in for another.
    bool uncut = false;
    auto step = [&] {
      common_.PAGETRAILS = opened;
      select({1, 2});
      LassoOperate op = request(code, cv::Rect(300, 900, 400, 200));
      op.sFullText = "lasso text";
      op.sShowText = "lasso text";
      op.fontSize = 30.0f;
      op.text_type = code == 52 ? 4 : (code >= 50 ? 3 : 0);
      // The lock call stands on the left of the || so that it runs every time. The other way
      // round, the step would be skipped once uncut is true.
      uncut = underFileLock(path_, [&] { return run(op); }) || uncut;
    };
    states += runCrashCuts(path_, bytes_, step, [&](const CutPoint& cut) {
      const std::string now = fileBytes(path_);
      ASSERT_GE(now.size(), bytes_.size()) << "code " << code << " op " << cut.op;
      ASSERT_EQ(now.compare(0, bytes_.size(), bytes_), 0) << "code " << code << " op " << cut.op;
    });
    // Without this, a code that refused the request would pass the checks above simply by writing
    // nothing.
    EXPECT_TRUE(uncut) << "code " << code << " did not succeed uncut";
  }
  EXPECT_GT(states, 5u);
}

// The crash-cut driver puts the old bytes at the path before every cut. When
// the file system refuses them (a disk full for longer than a moment; here a
// folder at the path), it reports that and checks no state, instead of
// checking an empty file as one the operation left.
TEST(CrashCutDriver, OldBytesThatCannotBePutAreReportedAndNoStateIsChecked) {
  testsupport::TempDir dir;
  const std::string path = dir.file("a.note");
  // A folder at the path makes writing a file there fail every time, without needing a full disk.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  int operations = 0;
  int checks = 0;
  std::string reported;
  try {
    runCrashCuts(path, "old bytes", [&] { ++operations; }, [&](const CutPoint&) { ++checks; });
  } catch (const std::runtime_error& e) {
    reported = e.what();
  }
  // If the driver throws nothing, reported stays empty and this check fails, so a silent return
  // does not pass either.
  EXPECT_NE(reported.find("the old bytes could not be put at " + path), std::string::npos) << reported;
  EXPECT_EQ(operations, 0);
  EXPECT_EQ(checks, 0);
}

}  // namespace

namespace {

// Shadow strokes.

TrailContainer pictureLink(const std::vector<unsigned char>& pixels, int rectOriHeight) {
  TrailContainer t;
  t.m_trailType = 24000000;
  // A copy, because the compressor takes a non-const pointer and the parameter is const.
  std::vector<unsigned char> src = pixels;
  unsigned char* code = nullptr;
  int length = 0;
  EXPECT_TRUE(compress_data_by_rle(src.data(), static_cast<int>(src.size()), code, length));
  // The length is passed explicitly because compressed data may contain zero bytes. The string
  // keeps its own copy, so the compressor's buffer can be freed right after.
  t.m_linkImageString.assign(reinterpret_cast<char*>(code), static_cast<size_t>(length));
  free(code);
  SHADOW_INFO info;
  info.rect_ori = cv::Rect(0, 0, 10, rectOriHeight);
  t.m_linkInfo = serialize_shadowinfo(info);
  return t;
}

TEST(LassoShadow, PictureLinkStyleCountsDarkBytesOfTheFirstRowsHeldToTheImage) {
  std::vector<unsigned char> white(400, 255);
  std::vector<unsigned char> dark(400, 0);
  std::vector<unsigned char> mixed(400, 255);
  // A single dark byte within the first row, so any positive height in the table reaches it.
  mixed[3] = 0;
  struct Case {
    std::vector<unsigned char> pixels;
    int height;
    int style;
  } cases[] = {{white, 20, 24000000}, {dark, 20, 24000002}, {mixed, 20, 24000003},
               {dark, 0, 24000000},   {dark, 1 << 30, 24000002}, {mixed, -7, 24000000}};
  // At height 20, all light gives the base style, all dark adds 2 and a mixture adds 3. Heights 0
  // and -7 leave no rows to count, hence the base style. Width 10 times a height of 1 << 30 does
  // not fit in an int, so the count has to be held to the 400 bytes there are.
  for (const Case& c : cases) {
    TrailContainer t = pictureLink(c.pixels, c.height);
    EXPECT_EQ(get_pnglink_style(t), c.style) << c.height;
  }
  TrailContainer ink;
  EXPECT_EQ(get_pnglink_style(ink), 0);
}

}  // namespace
