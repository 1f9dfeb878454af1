// Strokes taken in applied to the open page: ink, the three erasers,
// five-star marks, control and geometry strokes, their process-mode codes,
// the undo list and the page strokes; then a whole session journaled, cut
// off and replayed.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

using namespace notetest;
using testsupport::penStroke;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

TrailContainer ink(std::vector<cv::Point> points, int penType = 1, int colour = 0) {
  TrailContainer t = penStroke(std::move(points), W, H, penType, colour, 1, 300);
  t.pageNum = 1;
  return t;
}

std::vector<unsigned char> pixels(const CIMAGE* image) {
  return std::vector<unsigned char>(image->p, image->p + static_cast<size_t>(image->widthStep) * image->height);
}

class TransformTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    note_ = dir_.file("a.note");
    FixtureOptions options;
    options.firstPageStrokes = 0;
    options.allLayers = false;
    options.linkRect = "200,300,120,60";
    noteBytes_ = buildFixtureNote(note_, options);
    common_.ROTATION_TYPE = 1000;
  }
  std::vector<TrailContainer> take(const std::vector<TrailContainer>& batch, std::vector<int>& codes,
                                   const std::string& layer = "MAINLAYER") {
    std::vector<TrailContainer> in = batch;
    return qv_trail_operate().transform_trails(&common_, in, layer, codes, note_, 1, 4, 1000);
  }
  CIMAGE* main() { return common_.MAINLAYERCIMAGE; }

  std::string note_;
  std::string noteBytes_;
  QvCommon common_;
};

TEST_F(TransformTest, EmptyBatchMakesTheLayerOnly) {
  std::vector<int> codes;
  EXPECT_TRUE(take({}, codes).empty());
  EXPECT_TRUE(codes.empty());
  ASSERT_NE(main(), nullptr);
  EXPECT_EQ(main()->width, W);
}

TEST_F(TransformTest, InkIsDrawnNumberedAndUndoable) {
  std::vector<int> codes;
  TrailContainer negative = ink({{100, 500}, {300, 520}});
  negative.m_thickness = -3;
  const auto out = take({ink({{100, 100}, {300, 120}}), negative}, codes);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(codes, (std::vector<int>{0, 4}));
  EXPECT_EQ(out[0].m_trailNumInPage, 1);
  EXPECT_EQ(out[1].m_trailNumInPage, 2);
  EXPECT_EQ(out[1].m_thickness, 3);
  EXPECT_EQ(common_.PAGETRAILS.size(), 2u);
  EXPECT_EQ(common_.REFUNDLIST.size(), 2u);
  EXPECT_GT(testsupport::inkedPixels(main(), cv::Rect(90, 90, 220, 40)), 0);
}

// Stroke numbers stored in the page are outside input: a page whose numbers
// have reached the int limit takes no stroke in (a log line each), the next
// stroke after one at the limit-1 takes the limit itself.
TEST_F(TransformTest, PageAtTheIntLimitTakesNoStrokeIn) {
  std::vector<int> codes;
  ASSERT_EQ(take({ink({{100, 100}, {300, 120}})}, codes).size(), 1u);
  common_.PAGETRAILS.back().m_trailNumInPage = INT_MAX - 1;
  codes.clear();
  auto out = take({ink({{100, 300}, {300, 320}})}, codes);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].m_trailNumInPage, INT_MAX);
  const size_t strokes = common_.PAGETRAILS.size();
  const size_t undo = common_.REFUNDLIST.size();
  const std::vector<unsigned char> before = pixels(main());
  testsupport::FileLogCapture log;
  codes.clear();
  out = take({ink({{100, 500}, {300, 520}}), ink({{900, 1200}, {1000, 1210}}, 1, 255),
              ink({{900, 1500}, {950, 1505}, {1000, 1510}}, 9, 0)},
             codes);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(common_.PAGETRAILS.size(), strokes);
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  EXPECT_EQ(pixels(main()), before);
  EXPECT_EQ(log.count("transform_trails stroke not taken in"), 3);
}

// Erasers that erase nothing leave no trace: over empty paper, and over ink
// with a page size longer than any page image's (the size comes from the
// handwriting client's record), which makes no eraser image (counted from
// the image log) and is logged.
TEST_F(TransformTest, ErasersOverEmptyPaperLeaveNoTrace) {
  std::vector<int> first;
  take({ink({{100, 100}, {300, 120}})}, first);
  const std::vector<unsigned char> before = pixels(main());
  const size_t undo = common_.REFUNDLIST.size();
  struct Case {
    TrailContainer eraser;
    int code;
    cv::Size page;  // (0, 0): the stroke's own
  };
  TrailContainer loop = ink({{900, 900}, {1000, 900}, {1000, 1000}, {900, 1000}, {900, 900}}, 3, 0);
  TrailContainer white = ink({{900, 1200}, {1000, 1210}}, 1, 255);
  TrailContainer area = ink({{900, 1500}, {950, 1505}, {1000, 1510}}, 9, 0);
  // Over the ink stroke (each of them erases it at the stroke's own size).
  TrailContainer loopOver = ink({{80, 80}, {320, 80}, {320, 140}, {80, 140}, {80, 80}}, 3, 0);
  TrailContainer whiteOver = ink({{200, 60}, {210, 160}}, 1, 255);
  whiteOver.m_thickness = 3000;
  TrailContainer packedOver = whiteOver;
  packedOver.m_drawVersion = 3;
  TrailContainer areaOver = ink({{200, 60}, {205, 110}, {210, 160}}, 9, 0);
  const cv::Size huge(12000, 12000);
  const uint8_t logFlag = g_logCimageOpFlag;
  g_logCimageOpFlag = 1;
  for (Case c : {Case{loop, 7, {}}, Case{white, 12, {}}, Case{area, 15, {}}, Case{loopOver, 7, huge},
                 Case{whiteOver, 12, huge}, Case{packedOver, 12, {12000, 8000}}, Case{areaOver, 15, huge}}) {
    const bool sized = c.page.width > 0;
    if (sized) {
      c.eraser.m_redrawWidth = c.page.width;
      c.eraser.m_redrawHeight = c.page.height;
    }
    SCOPED_TRACE(testing::Message() << c.code << " " << c.page);
    std::vector<int> codes;
    testsupport::FileLogCapture log;
    platform::logCaptureBegin();
    const auto out = take({c.eraser}, codes);
    const int images = testsupport::androidLogCount("func eraseTrail") +
                       testsupport::androidLogCount("func rubberEraseTrailsAndSetTrailStatus") +
                       testsupport::androidLogCount("func gridLineEraseTrailsAndSetTrailStatus");
    platform::logCaptureEnd();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(codes, std::vector<int>{c.code});
    EXPECT_EQ(common_.PAGETRAILS.size(), 1u);
    EXPECT_EQ(common_.PAGETRAILS[0].m_trailStatus, 0);
    EXPECT_EQ(common_.REFUNDLIST.size(), undo);
    EXPECT_EQ(pixels(main()), before);
    EXPECT_EQ(images == 0, sized);
    EXPECT_EQ(log.contains("is larger than any page, nothing erased"), sized);
  }
  g_logCimageOpFlag = logFlag;
}

TEST_F(TransformTest, AreaEraserOverInkErasesIt) {
  std::vector<int> codes;
  take({ink({{100, 100}, {300, 100}})}, codes);
  common_.RESTORELIST.emplace_back();
  codes.clear();
  const auto out = take({ink({{80, 100}, {200, 102}, {320, 100}}, 9, 0)}, codes);
  ASSERT_EQ(codes, std::vector<int>{14});
  EXPECT_EQ(out[0].m_controlNums, std::vector<int>{1});
  EXPECT_EQ(out[0].m_copy, 603);
  // Marked -10, then dropped for good (-99) as the redo list is emptied.
  EXPECT_EQ(common_.PAGETRAILS[0].m_trailStatus, -99);
  EXPECT_TRUE(common_.RESTORELIST.empty());
  EXPECT_EQ(testsupport::inkedPixels(main(), cv::Rect(0, 0, W, H)), 0);
}

TEST_F(TransformTest, TrailEraserOverTitleDeletesItAndSavesThePage) {
  common_.PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, {10, 10, 64, 32}, {10, 10, 64, 32}));
  common_.PAGETRAILS.back().m_trailNumInPage = 1;
  std::vector<int> codes;
  const auto out = take({ink({{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}, 3, 0)}, codes);
  ASSERT_EQ(codes, std::vector<int>{5});
  EXPECT_EQ(out[0].m_controlNums, std::vector<int>{1});
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
  EXPECT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 0);
  std::vector<TrailContainer> saved;
  ASSERT_EQ(QvfileLoad().get_page_trails(saved, note_, 1), 0);
  EXPECT_EQ(saved.size(), 2u);
}

TEST_F(TransformTest, EraserOnAnotherLayerLeavesTitles) {
  common_.PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, {10, 10, 64, 32}, {10, 10, 64, 32}));
  common_.PAGETRAILS.back().m_trailNumInPage = 1;
  TrailContainer loop = ink({{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}, 3, 0);
  loop.layer = 1;
  std::vector<int> codes;
  take({loop}, codes, "LAYER1");
  EXPECT_EQ(codes, std::vector<int>{7});
  EXPECT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 1);
  EXPECT_EQ(testsupport::readFile(note_), noteBytes_);
}

TEST_F(TransformTest, FiveStarControlAndGeometry) {
  TrailContainer star = ink({{500, 500}, {520, 520}, {540, 500}});
  star.rrd.predictName = "fiveStarsSignal";
  TrailContainer control = ink({{10, 10}, {20, 20}}, 4, 0);
  TrailContainer line = ink({{600, 600}, {700, 700}});
  line.rrd.predictName = "straightLine";
  std::vector<int> codes;
  auto out = take({star, control, line, line}, codes);
  ASSERT_EQ(codes, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(out[0].m_thickness, 100);
  EXPECT_EQ(out[1].m_copy, 604);
  EXPECT_EQ(common_.CONTROL_TRAIL.preNum, -5);
  // The geometry stroke inside the batch is ink; the last one is set aside.
  EXPECT_EQ(common_.PAGETRAILS.size(), 3u);
  EXPECT_EQ(common_.GEOMETRY_TRAIL.rrd.predictName, "straightLine");
  // Off the main layer a star is ordinary ink named "others".
  codes.clear();
  out = take({star}, codes, "LAYER1");
  EXPECT_EQ(codes, std::vector<int>{0});
  EXPECT_EQ(out[0].rrd.predictName, "others");
}

TEST_F(TransformTest, StrokesWithoutOrWithVeryManySamples) {
  TrailContainer none = ink({});
  std::vector<cv::Point> many;
  for (int i = 0; i < 100000; ++i) many.emplace_back(100 + i % 1000, 100 + (i / 1000) * 10);
  TrailContainer unknown = ink({{400, 400}, {450, 450}}, 99, 0);
  unknown.m_trailType = 77777777;
  std::vector<int> codes;
  const auto out = take({none, ink(many), unknown}, codes);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
  // They travel through the journal and the replay as well.
  const std::string journal = dir_.file("a.tmp");
  ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&common_, note_, 1, out, journal));
  QvCommon fresh;
  ASSERT_TRUE(QvfileChange().load_notedata_from_tmpfile(&fresh, note_, journal));
  std::vector<TrailContainer> back;
  ASSERT_EQ(QvfileLoad().get_page_trails(back, note_, 1), 0);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].m_points.size(), 100000u);
}

// A session: ink of several pen types, an eraser over a title and another
// over a link, a five-star mark, each batch journaled; then the process is
// gone and the journal is replayed into the note. The page read back equals
// the page a save of the session would have written.
TEST_F(TransformTest, SessionReplayedAfterACrashEqualsTheSavedSession) {
  const std::string journal = dir_.file("a.tmp");
  common_.PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, {10, 10, 64, 32}, {10, 10, 64, 32}));
  common_.PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_LINK_MIN, {200, 300, 120, 60}, {200, 300, 120, 60}));
  common_.PAGETRAILS[0].m_trailNumInPage = 1;
  common_.PAGETRAILS[1].m_trailNumInPage = 2;
  for (TrailContainer& t : common_.PAGETRAILS) t.pageNum = 1;
  DIRTYDATA dirty{};
  std::vector<TrailContainer> shadows = common_.PAGETRAILS;
  ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, shadows, dirty, false), 0);

  TrailContainer star = ink({{500, 500}, {520, 520}, {540, 500}});
  star.rrd.predictName = "fiveStarsSignal";
  const std::vector<std::vector<TrailContainer>> batches = {
      {ink({{100, 700}, {300, 720}}, 1), ink({{100, 800}, {300, 820}}, 5, 48), ink({{100, 900}, {300, 920}}, 7)},
      {ink({{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}, 3, 0)},
      {ink({{190, 330}, {260, 332}, {330, 330}}, 9, 255)},
      {star, ink({{100, 1000}, {300, 1020}}, 2)},
      {ink({{80, 700}, {200, 710}, {320, 720}}, 9, 0)},
  };
  for (const auto& batch : batches) {
    std::vector<int> codes;
    std::vector<TrailContainer> in = batch;
    const auto out = qv_trail_operate().transform_trails(&common_, in, "MAINLAYER", codes, note_, 1, 4, 1000);
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&common_, note_, 1, out, journal));
  }
  EXPECT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 0);
  EXPECT_EQ(QvfileLoad().get_page_links_num(note_, 1, 0), 0);

  // What an ordinary save of the session would have written, in a copy.
  const std::string crashed = testsupport::readFile(note_);
  const std::string saved = dir_.file("saved.note");
  writeBytes(saved, crashed);
  common_.SAVE_MAINLAYER = true;
  std::vector<TrailContainer> sessionStrokes = common_.PAGETRAILS;
  ASSERT_TRUE(QvfileChange().save_note_page(&common_, saved, 1, "MAINLAYER", sessionStrokes, 4, 1000, true));

  QvCommon fresh;
  ASSERT_TRUE(QvfileChange().load_notedata_from_tmpfile(&fresh, note_, journal));
  const PageReadBack replayed = readPage(note_, 1, W, H);
  const PageReadBack expected = readPage(saved, 1, W, H);
  ASSERT_EQ(replayed.code, 0);
  ASSERT_EQ(expected.code, 0);
  EXPECT_EQ(replayed.strokes.size(), expected.strokes.size());
  std::vector<TrailContainer> a;
  std::vector<TrailContainer> b;
  ASSERT_EQ(QvfileLoad().get_page_trails(a, note_, 1), 0);
  ASSERT_EQ(QvfileLoad().get_page_trails(b, saved, 1), 0);
  EXPECT_TRUE(QvfileChange().compare_trails(a, b));
  EXPECT_EQ(replayed.layers[0], expected.layers[0]);
}

}  // namespace
