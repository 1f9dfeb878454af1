// The eraser over titles, links, text boxes and pictures, and the five-star
// marks that belong to titles and links, on a fixture note whose page 1 has
// one title (10,10,64,32) and one outgoing link (200,300,120,60).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/annotated_note.h"
#include "support/durable_write_fixture.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"

using namespace notetest;
using testsupport::penStroke;
using testsupport::shadowStroke;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;
const cv::Rect kTitle(10, 10, 64, 32);
const cv::Rect kLink(200, 300, 120, 60);
const cv::Rect kTextbox(600, 600, 100, 50);
const cv::Rect kPicture(900, 900, 80, 80);

TrailContainer numbered(TrailContainer t, int number) {
  t.m_trailNumInPage = number;
  t.pageNum = 1;
  return t;
}

// A closed eraser path around the rectangle, in page pixels.
TrailContainer loopAround(cv::Rect r) {
  return penStroke({{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height},
                    {r.x, r.y}},
                   W, H, 3, 255, 1, 300);
}

class ShadowEraserTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    FixtureOptions options;
    options.firstPageStrokes = 0;
    options.linkRect = "200,300,120,60";
    bytes_ = buildFixtureNote(path_, options);
    common_.PAGETRAILS = {numbered(shadowStroke(TRAIL_TYPE_TITLE_MIN, kTitle, kTitle), 1),
                          numbered(shadowStroke(TRAIL_TYPE_LINK_MIN, kLink, kLink), 2),
                          numbered(shadowStroke(TRAIL_TYPE_TEXTBOX_PLAIN, kTextbox, kTextbox), 3),
                          numbered(shadowStroke(TRAIL_TYPE_BITMAP, kPicture, kPicture), 4)};
  }

  struct Hits {
    std::vector<TitleRedoUndo> titles;
    std::vector<LinkRedoUndo> links;
    std::vector<TextboxRedoUndo> textboxes;
    std::vector<BitmapRedoUndo> bitmaps;
    bool touched = false;
  };
  Hits erase(const TrailContainer& eraser, int kind, int erasedCount = 0, bool erasePictures = false) {
    Hits hits;
    ERASER_DELETE_TYPE type;
    type.kind = kind;
    type.erase_pictures = erasePictures;
    qv_trail_operate().eraser_delete_shadow(&common_, path_, 1, eraser, 4, 1000, erasedCount, hits.titles, hits.links,
                                            hits.textboxes, hits.bitmaps, type, hits.touched);
    return hits;
  }
  int status(int number) {
    for (const TrailContainer& t : common_.PAGETRAILS)
      if (t.m_trailNumInPage == number) return t.m_trailStatus;
    return 1000;
  }

  std::string path_;
  std::string bytes_;
  QvCommon common_;
};

TEST_F(ShadowEraserTest, LoopOverTitleDropsItsModule) {
  const Hits hits = erase(loopAround(cv::Rect(0, 0, 100, 60)), 0);
  ASSERT_EQ(hits.titles.size(), 1u);
  EXPECT_EQ(hits.titles[0].ordinal, 1);
  EXPECT_EQ(hits.titles[0].trailNumInPage, 1);
  EXPECT_EQ(cv::Rect(hits.titles[0].x, hits.titles[0].y, hits.titles[0].width, hits.titles[0].height), kTitle);
  EXPECT_TRUE(hits.links.empty());
  EXPECT_EQ(status(1), -1);
  EXPECT_EQ(status(2), 0);
  EXPECT_EQ(QvfileLoad().get_page_titles_num(path_, 1), 0);
  EXPECT_EQ(QvfileLoad().get_page_links_num(path_, 1, 0), 1);
}

TEST_F(ShadowEraserTest, LoopOverLinkDropsItsModule) {
  const Hits hits = erase(loopAround(cv::Rect(190, 290, 140, 80)), 0);
  EXPECT_TRUE(hits.titles.empty());
  ASSERT_EQ(hits.links.size(), 1u);
  EXPECT_EQ(hits.links[0].trailNumInPage, 2);
  EXPECT_EQ(status(2), -1);
  EXPECT_EQ(QvfileLoad().get_page_links_num(path_, 1, 0), 0);
  EXPECT_EQ(QvfileLoad().get_page_titles_num(path_, 1), 1);
}

TEST_F(ShadowEraserTest, EraserOverEmptyPaperChangesNothing) {
  const Hits hits = erase(loopAround(cv::Rect(1100, 1500, 50, 50)), 0);
  EXPECT_TRUE(hits.titles.empty() && hits.links.empty() && hits.textboxes.empty() && hits.bitmaps.empty());
  EXPECT_EQ(testsupport::readFile(path_), bytes_);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(status(n), 0);
}

TEST_F(ShadowEraserTest, HiddenTitleStrokeIsPassedOver) {
  common_.PAGETRAILS[0].m_trailStatus = -2;
  common_.PAGETRAILS.push_back(numbered(shadowStroke(TRAIL_TYPE_TITLE_MIN, kTitle, kTitle), 5));
  const Hits hits = erase(loopAround(cv::Rect(0, 0, 100, 60)), 0);
  ASSERT_EQ(hits.titles.size(), 1u);
  EXPECT_EQ(hits.titles[0].trailNumInPage, 5);
  EXPECT_EQ(status(1), -2);
  EXPECT_EQ(status(5), -1);
}

TEST_F(ShadowEraserTest, PicturesAreReportedAndMarkedOnlyWhenAsked) {
  const TrailContainer loop = loopAround(cv::Rect(890, 890, 100, 100));
  Hits hits = erase(loop, 0, 0, false);
  ASSERT_EQ(hits.bitmaps.size(), 1u);
  EXPECT_EQ(hits.bitmaps[0].ordinal, 0);
  EXPECT_EQ(hits.bitmaps[0].trailNumInPage, 4);
  EXPECT_EQ(status(4), 0);
  hits = erase(loop, 0, 0, true);
  ASSERT_EQ(hits.bitmaps.size(), 1u);
  EXPECT_EQ(status(4), -1);
}

TEST_F(ShadowEraserTest, TextboxCornerRuleDependsOnErasedCount) {
  // A loop over the left part of the text box: touched, corners not all erased.
  const TrailContainer partial = loopAround(cv::Rect(590, 590, 40, 70));
  struct Case {
    int erasedCount;
    size_t reported;
  };
  for (const Case c : {Case{3, 0u}, Case{0, 1u}}) {
    common_.PAGETRAILS[2].m_trailStatus = 0;
    const Hits hits = erase(partial, 0, c.erasedCount);
    EXPECT_EQ(hits.textboxes.size(), c.reported) << "erased count " << c.erasedCount;
  }
  // A loop over the whole box erases it whatever the count.
  common_.PAGETRAILS[2].m_trailStatus = 0;
  const Hits hits = erase(loopAround(cv::Rect(590, 590, 120, 70)), 0, 3);
  ASSERT_EQ(hits.textboxes.size(), 1u);
  EXPECT_EQ(status(3), -1);
}

TEST_F(ShadowEraserTest, WhiteLineTouchingTextboxRaisesTheFlag) {
  TrailContainer line = penStroke({{580, 610}, {640, 610}}, W, H, 1, 255, 1, 300);
  const Hits hits = erase(line, 1, 5);
  EXPECT_TRUE(hits.touched);
  EXPECT_TRUE(hits.textboxes.empty());  // corners stay: kept
  EXPECT_EQ(status(3), 0);
}

TEST_F(ShadowEraserTest, UnknownKindDoesNothing) {
  const Hits hits = erase(loopAround(cv::Rect(0, 0, 100, 60)), 7);
  EXPECT_TRUE(hits.titles.empty());
  EXPECT_EQ(testsupport::readFile(path_), bytes_);
}

// ---- Five-star marks

TrailContainer starAt(cv::Point centre, int number) {
  TrailContainer t = penStroke({{centre.x - 5, centre.y - 5}, {centre.x + 5, centre.y + 5}, {centre.x, centre.y - 5}},
                               W, H, 0, 0, 1, 300);
  t.rrd.predictName = "fiveStarsSignal";
  return numbered(t, number);
}

TEST_F(ShadowEraserTest, StarInsideTitleIsFoundAndKept) {
  std::vector<TrailContainer> strokes = {starAt({40, 25}, 1), starAt({700, 1200}, 2)};
  DIRTYDATA dirty{};
  ASSERT_EQ(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, false), 0);
  qv_trail_operate op;
  EXPECT_FALSE(op.check_page_shadow_rect_contain_fivestar(path_, {}));
  EXPECT_FALSE(op.check_page_shadow_rect_contain_fivestar(dir_.file("missing.note"), {1}));
  EXPECT_TRUE(op.check_page_shadow_rect_contain_fivestar(path_, {1}));

  EXPECT_FALSE(op.clear_pages_fivestar(&common_, path_, {}, 1));
  EXPECT_FALSE(op.clear_pages_fivestar(&common_, path_, {1}, 0));
  ASSERT_TRUE(op.clear_pages_fivestar(&common_, path_, {1}, 1));
  std::vector<TrailContainer> back;
  ASSERT_EQ(QvfileLoad().get_page_trails(back, path_, 1), 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].m_trailStatus, 0);   // inside the title: kept
  EXPECT_EQ(back[1].m_trailStatus, -7);  // free star: cleared
  EXPECT_EQ(common_.PAGETRAILS.size(), 2u);  // the page was loaded again
}

TEST_F(ShadowEraserTest, StarOutsideEveryRectangleIsNotFound) {
  std::vector<TrailContainer> strokes = {starAt({700, 1200}, 1)};
  DIRTYDATA dirty{};
  ASSERT_EQ(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, false), 0);
  EXPECT_FALSE(qv_trail_operate().check_page_shadow_rect_contain_fivestar(path_, {1}));
}

// Page 1's title entry pointed at a module that cannot be read, or at a copy
// of the title whose TITLERECT is no rectangle.
void damageTitle(const std::string& path, bool unreadable) {
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  uint32_t site = 0x7FFFFFF0u;
  if (!unreadable) {
    const std::string text = moduleText({{"TITLESEQNO", "1"}, {"TITLELEVEL", "1"}, {"TITLERECT", "none"},
                                         {"TITLERECTORI", "none"}, {"TITLEBITMAP", "0"},
                                         {"TITLEPROTOCOL", "KELVO_RLE"}, {"TITLESTYLE", "1000000"}});
    site = static_cast<uint32_t>(testsupport::readFile(path).size());
    std::ofstream(path, std::ios::binary | std::ios::app) << le32(static_cast<uint32_t>(text.size())) << text;
  }
  for (ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    if (e.key.rfind("TITLE_0001", 0) == 0) e.site = site;
  }
  ASSERT_TRUE(generate_fileindex(path, index.m_fileindex_modulesiis));
}

// Which stars belong to a title that cannot be read is unknown: both
// operations fail and leave the file as it is.
TEST_F(ShadowEraserTest, UnreadableTitleStopsTheStarOperations) {
  for (bool unreadable : {true, false}) {
    SCOPED_TRACE(unreadable ? "module unreadable" : "TITLERECT no rectangle");
    SetUp();
    std::vector<TrailContainer> strokes = {starAt({40, 25}, 1), starAt({700, 1200}, 2)};
    DIRTYDATA dirty{};
    ASSERT_EQ(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, false), 0);
    damageTitle(path_, unreadable);
    const std::string bytes = testsupport::readFile(path_);
    qv_trail_operate op;
    EXPECT_FALSE(op.check_page_shadow_rect_contain_fivestar(path_, {1}));
    EXPECT_FALSE(op.clear_pages_fivestar(&common_, path_, {1}, 1));
    EXPECT_TRUE(testsupport::readFile(path_) == bytes) << "the file was changed";
    std::vector<TrailContainer> back;
    ASSERT_EQ(QvfileLoad().get_page_trails(back, path_, 1), 0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].m_trailStatus, 0);
    EXPECT_EQ(back[1].m_trailStatus, 0);
  }
}

// A note whose page 1 holds three titles or three outgoing links, one
// above the other (the index orders them so), with their shadow strokes in
// the context, and an intake eraser (it holds no lock of the note) over the
// middle one.
class ShadowEraserUnderOneHoldTest : public DurableWriteTest {
 protected:
  enum class Kind { kTitles, kLinks };
  const std::vector<cv::Rect> kRects = {cv::Rect(100, 100, 60, 30), cv::Rect(100, 400, 60, 30),
                                        cv::Rect(100, 700, 60, 30)};

  void make(Kind kind) {
    path_ = dir_.file(kind == Kind::kTitles ? "titles.note" : "links.note");
    AnnotatedPage page;
    page.inkStrokes = 1;
    (kind == Kind::kTitles ? page.titles : page.linksOut) = kRects;
    buildAnnotatedNote(path_, {page});
    common_.PAGETRAILS = annotatedStrokes(1, page);
  }
  // The intake eraser's title and link step over the middle rectangle.
  ShadowEraseHits eraseMiddle() {
    ERASER_DELETE_TYPE type;
    type.lock_note = true;
    ShadowEraseHits hits;
    const cv::Rect r = kRects[1];
    qv_trail_operate().eraser_delete_shadow(&common_, path_, 1,
                                            loopAround(cv::Rect(r.x - 10, r.y - 10, r.width + 20, r.height + 20)),
                                            4, 1000, 0, type, hits);
    return hits;
  }
  std::vector<cv::Rect> left(Kind kind) {
    return kind == Kind::kTitles ? QvfileLoad().get_page_titles_rect(path_, 1)
                                 : QvfileLoad().get_page_links_rect(path_, 1, 0);
  }

  std::string path_;
  QvCommon common_;
};

// Another holder of the note removes the first title (or link) while the
// eraser is on its way: the eraser, waiting for the note, decides and
// erases under one hold, so it erases the middle one by its place after
// that removal, never the one that took the middle place.
TEST_F(ShadowEraserUnderOneHoldTest, AChangeOfAnotherHolderMeetsTheEraserBeforeItDecides) {
  for (Kind kind : {Kind::kTitles, Kind::kLinks}) {
    SCOPED_TRACE(kind == Kind::kTitles ? "titles" : "links");
    make(kind);
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool go = false;
    std::thread other([&] {
      FileLock note(path_);
      ASSERT_TRUE(note.lock());
      {
        std::lock_guard<std::mutex> g(m);
        held = true;
      }
      cv.notify_all();
      std::unique_lock<std::mutex> g(m);
      cv.wait(g, [&] { return go; });
      QvCommon own;
      EXPECT_EQ(kind == Kind::kTitles ? QvfileChange().erase_titles_by_page(&own, path_, 1, "1")
                                      : QvfileChange().erase_links_by_page(&own, path_, 1, "1", 0),
                0);
    });
    {
      std::unique_lock<std::mutex> g(m);
      cv.wait(g, [&] { return held; });
    }
    ShadowEraseHits hits;
    std::thread eraser([&] { hits = eraseMiddle(); });
    // The eraser waits for the note (polled with a generous deadline).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FileLock::view_of(path_).waiting == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_EQ(FileLock::view_of(path_).waiting, 1u);
    {
      std::lock_guard<std::mutex> g(m);
      go = true;
    }
    cv.notify_all();
    other.join();
    eraser.join();
    EXPECT_EQ(left(kind), std::vector<cv::Rect>{kRects[2]});
    EXPECT_EQ(hits.titles.size() + hits.links.size(), 1u);
  }
}

// An eraser that meets no title or link does not wait for the note: it
// ends while another thread holds the note (waited for with a generous
// deadline, then the hold ends either way).
TEST_F(ShadowEraserUnderOneHoldTest, AnEraserOverNoTitleOrLinkDoesNotWaitForTheNote) {
  make(Kind::kTitles);
  FileLock note(path_);
  ASSERT_TRUE(note.lock());
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread eraser([&] {
    ERASER_DELETE_TYPE type;
    type.lock_note = true;
    ShadowEraseHits hits;
    qv_trail_operate().eraser_delete_shadow(&common_, path_, 1, loopAround(cv::Rect(900, 1500, 50, 50)), 4, 1000, 0,
                                            type, hits);
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> g(m);
    EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return done; }));
  }
  note.unlock();
  eraser.join();
  EXPECT_EQ(left(Kind::kTitles), kRects);
}

// An eraser inside a hold of the note by its own thread (a writer's Java
// up-call that takes strokes in) erases under that hold instead of being
// refused.
TEST_F(ShadowEraserUnderOneHoldTest, AnEraserInsideItsThreadsHoldErasesUnderIt) {
  for (Kind kind : {Kind::kTitles, Kind::kLinks}) {
    SCOPED_TRACE(kind == Kind::kTitles ? "titles" : "links");
    make(kind);
    FileLock note(path_);
    ASSERT_TRUE(note.lock());
    const ShadowEraseHits hits = eraseMiddle();
    EXPECT_EQ(hits.titles.size() + hits.links.size(), 1u);
    EXPECT_EQ(left(kind), (std::vector<cv::Rect>{kRects[0], kRects[2]}));
    note.unlock();
    // A shared hold is no hold to write under: the step is left out.
    make(kind);
    FileLock reading(path_, FileLock::Mode::kShared);
    ASSERT_TRUE(reading.lock());
    const ShadowEraseHits none = eraseMiddle();
    EXPECT_EQ(none.titles.size() + none.links.size(), 0u);
    EXPECT_EQ(left(kind), kRects);
  }
}

}  // namespace
