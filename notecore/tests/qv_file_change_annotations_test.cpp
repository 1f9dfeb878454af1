// Titles and links taken off pages: the index entries each removal drops and
// keeps, the strokes it marks (in the file or in the note context), its undo
// control stroke, the page rewrite of a removal by the note's ordinal and of
// clean screen, new link targets, and bad input that leaves file and note
// context as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/annotated_note.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

// Page 1: titles at y 300, 600, 900 (strokes 4, 5, 6), outgoing links at
// y 400, 700, 1000 (strokes 7, 8, 9; the third a picture link) and one
// incoming link; page 2: one title and one link; page 3: nothing.
AnnotatedPage firstPage() {
  AnnotatedPage p;
  p.titles = {cv::Rect(100, 300, 200, 60), cv::Rect(100, 600, 200, 60), cv::Rect(100, 900, 200, 60)};
  p.linksOut = {cv::Rect(500, 400, 240, 50), cv::Rect(500, 700, 240, 50), cv::Rect(500, 1000, 240, 50)};
  p.pictureLinks = {false, false, true};
  p.linksIn = {cv::Rect(50, 1500, 100, 40)};
  p.fivestar = true;
  return p;
}

AnnotatedPage secondPage() {
  AnnotatedPage p;
  p.titles = {cv::Rect(10, 100, 50, 30)};
  p.linksOut = {cv::Rect(10, 200, 50, 30)};
  return p;
}

class AnnotationChangeTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    old_ = buildAnnotatedNote(path_, {firstPage(), secondPage(), AnnotatedPage()});
    before_ = indexOf(path_);
    common_.PAGETRAILS = annotatedStrokes(1, firstPage());
    common_.ROTATION_TYPE = 1000;
    strokesBefore_ = strokeBytes(common_.PAGETRAILS);
  }
  std::vector<int> statuses() const {
    std::vector<int> out;
    for (const TrailContainer& t : common_.PAGETRAILS) out.push_back(t.m_trailStatus);
    return out;
  }
  // The index without the listed keys.
  std::map<std::string, uint32_t> beforeWithout(const std::vector<std::string>& keys) const {
    std::map<std::string, uint32_t> out = before_;
    for (const std::string& k : keys) out.erase(k);
    return out;
  }
  std::vector<std::string> keys(const std::string& prefix) const { return keysWith(path_, prefix); }
  std::string titleKey(int n) const { return keysOf(before_, "TITLE_0001").at(static_cast<size_t>(n) - 1); }
  std::string linkKey(const char* prefix, int n) const {
    return keysOf(before_, prefix).at(static_cast<size_t>(n) - 1);
  }
  static std::vector<std::string> keysOf(const std::map<std::string, uint32_t>& index, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& [k, v] : index) {
      if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(k);
    }
    return out;
  }

  std::string path_;
  std::string old_;
  std::map<std::string, uint32_t> before_;
  std::vector<std::string> strokesBefore_;
  QvCommon common_;
};

// ---- Removal by the page's ordinals

TEST_F(AnnotationChangeTest, PageRemovalsDropTheirEntriesAndMarkTheirStrokesUnderOneControlStroke) {
  struct Case {
    const char* name;
    std::function<int(QvCommon*)> run;
    std::vector<std::string> dropped;
    std::vector<int> marks;  // status of strokes 1..9
    int copy;
  };
  const std::vector<Case> cases = {
      {"second title", [&](QvCommon* c) { return QvfileChange().remove_titles_by_page(c, path_, "2", 1); },
       {titleKey(2)}, {0, 0, 0, 0, -8, 0, 0, 0, 0}, 200},
      {"titles 3 and 1", [&](QvCommon* c) { return QvfileChange().remove_titles_by_page(c, path_, "3,1", 1); },
       {titleKey(1), titleKey(3)}, {0, 0, 0, -8, 0, -8, 0, 0, 0}, 200},
      {"a repeated title", [&](QvCommon* c) { return QvfileChange().remove_titles_by_page(c, path_, "2,2", 1); },
       {titleKey(2)}, {0, 0, 0, 0, -8, 0, 0, 0, 0}, 200},
      {"links 1 and 2", [&](QvCommon* c) { return QvfileChange().remove_links_by_page(c, path_, "1,2", 1, 0); },
       {linkKey("LINKO_0001", 1), linkKey("LINKO_0001", 2)}, {0, 0, 0, 0, 0, 0, -11, -11, 0}, 300},
      {"an incoming link", [&](QvCommon* c) { return QvfileChange().remove_links_by_page(c, path_, "1", 1, 1); },
       {linkKey("LINKI_0001", 1)}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 300},
      {"title 1 and link 3",
       [&](QvCommon* c) { return QvfileChange().remove_titles_and_links_by_page(c, path_, "1", "3", 1, 0); },
       {titleKey(1), linkKey("LINKO_0001", 3)}, {0, 0, 0, -8, 0, 0, 0, 0, -11}, 301},
      {"links only, both kinds",
       [&](QvCommon* c) { return QvfileChange().remove_titles_and_links_by_page(c, path_, "", "2", 1, 0); },
       {linkKey("LINKO_0001", 2)}, {0, 0, 0, 0, 0, 0, 0, -11, 0}, 301},
      {"nothing listed", [&](QvCommon* c) { return QvfileChange().remove_titles_by_page(c, path_, "", 1); }, {},
       {0, 0, 0, 0, 0, 0, 0, 0, 0}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path_, old_);
    QvCommon common;
    common.PAGETRAILS = annotatedStrokes(1, firstPage());
    const PageReadBack page = readPage(path_, 1, W, H);
    ASSERT_EQ(c.run(&common), 0);
    EXPECT_EQ(indexOf(path_), beforeWithout(c.dropped));
    // No page data is written: the caller saves the page.
    EXPECT_EQ(readPage(path_, 1, W, H).strokes, page.strokes);
    ASSERT_EQ(common.PAGETRAILS.size(), 10u);
    std::vector<int> marks;
    std::vector<int32_t> named;
    for (size_t i = 0; i < 9; ++i) {
      marks.push_back(common.PAGETRAILS[i].m_trailStatus);
      if (common.PAGETRAILS[i].m_trailStatus < 0) named.push_back(common.PAGETRAILS[i].m_trailNumInPage);
    }
    EXPECT_EQ(marks, c.marks);
    const TrailContainer& control = common.PAGETRAILS.back();
    EXPECT_EQ(control.m_trailType, 4000000);
    EXPECT_EQ(control.penType, 4);
    EXPECT_EQ(control.m_copy, c.copy);
    EXPECT_EQ(control.m_trailNumInPage, 10);
    EXPECT_EQ(control.pageNum, 1);
    EXPECT_EQ(control.m_controlNums, named);
    EXPECT_EQ(control.m_points.size(), 2u);
    // Titles alone: the page image's height and width; with links the
    // strokes' digitiser range.
    EXPECT_EQ(control.maxX, c.copy == 200 ? H : 15819);
    EXPECT_EQ(control.maxY, c.copy == 200 ? W : 11864);
  }
}

TEST_F(AnnotationChangeTest, PageRemovalCountsTheChangeAndRedrawsTheMainLayer) {
  common_.DIRTY_DATA.on = true;
  common_.DIRTY_DATA.count = 4;
  CIMAGE* main = common_.determine_cimage("MAINLAYER", MACHINETYPE, 1000);
  setCimageValue(main, 0);
  ASSERT_EQ(QvfileChange().remove_titles_by_page(&common_, path_, "1", 1), 0);
  EXPECT_EQ(common_.DIRTY_DATA.count, 5u);
  EXPECT_EQ(indexOf(path_).count("DIRTY"), 1u);
  EXPECT_EQ(main->p[0], 255);
}

TEST_F(AnnotationChangeTest, TwoStrokesOfOneRectangleAnswerOneListedTitleEach) {
  TrailContainer twin = common_.PAGETRAILS[3];
  twin.m_trailNumInPage = 20;
  common_.PAGETRAILS.push_back(twin);
  ASSERT_EQ(QvfileChange().remove_titles_by_page(&common_, path_, "1", 1), 0);
  EXPECT_EQ(common_.PAGETRAILS[3].m_trailStatus, -8);
  EXPECT_EQ(common_.PAGETRAILS[9].m_trailStatus, 0);
}

// ---- Bad input and failed writes

TEST_F(AnnotationChangeTest, RefusedInputChangesNeitherFileNorContext) {
  struct Case {
    const char* name;
    std::function<int()> run;
    int code;
  };
  QvfileChange change;
  const std::vector<Case> cases = {
      {"title ordinal beyond the page", [&] { return change.remove_titles_by_page(&common_, path_, "1,4", 1); }, 47},
      {"title ordinal 0", [&] { return change.remove_titles_by_page(&common_, path_, "0", 1); }, 24},
      {"an empty piece", [&] { return change.remove_titles_by_page(&common_, path_, "1,,2", 1); }, 24},
      {"no number", [&] { return change.remove_links_by_page(&common_, path_, "x", 1, 0); }, 24},
      {"link ordinal beyond the page", [&] { return change.remove_links_by_page(&common_, path_, "4", 1, 0); }, 56},
      {"incoming link beyond the page", [&] { return change.remove_links_by_page(&common_, path_, "2", 1, 1); }, 56},
      {"page out of range", [&] { return change.remove_titles_by_page(&common_, path_, "1", 7); }, 17},
      {"links of a page out of range", [&] { return change.remove_links_by_page(&common_, path_, "1", 0, 0); }, 17},
      {"both, page out of range",
       [&] { return change.remove_titles_and_links_by_page(&common_, path_, "1", "1", 9, 0); }, 14},
      {"both, a link the page lacks",
       [&] { return change.remove_titles_and_links_by_page(&common_, path_, "1", "5", 1, 0); }, 56},
      {"no context", [&] { return change.remove_titles_by_page(nullptr, path_, "1", 1); }, 24},
      {"note title beyond the note", [&] { return change.remove_title_by_note(&common_, path_, 5, 1, 1); }, 47},
      {"note title 0", [&] { return change.remove_title_by_note(&common_, path_, 0, 1, 1); }, 47},
      {"note link beyond the note", [&] { return change.remove_link_by_note(&common_, path_, 5, 1, 1, 0); }, 47},
      {"note title on a page out of range", [&] { return change.remove_title_by_note(&common_, path_, 1, 8, 1); },
       14},
      {"clean screen of a page out of range", [&] { return change.clean_screen_titles_and_linkos(&common_, path_, 4); },
       26},
      {"link target, link beyond the page",
       [&] { return change.change_lasso_linkinfo(&common_, path_, 1, 4, 3, "/x", 1); }, 6},
      {"link target, page without links",
       [&] { return change.change_lasso_linkinfo(&common_, path_, 3, 1, 3, "/x", 1); }, 4},
      {"link target, page out of range",
       [&] { return change.change_lasso_linkinfo(&common_, path_, 6, 1, 3, "/x", 1); }, 17},
      {"picture target on a lasso link", [&] { return change.change_png_linkinfo(&common_, path_, 1, 1, 3, "/x", 1); },
       55},
      {"internal target that cannot be read",
       [&] { return change.change_lasso_linkinfo(&common_, path_, 1, 1, 0, dir_.file("none.note"), 1); }, 13},
      {"internal target page out of range",
       [&] { return change.change_lasso_linkinfo(&common_, path_, 1, 1, 0, path_, 9); }, 13},
  };
  common_.DIRTY_DATA.on = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FileLogCapture log;
    EXPECT_EQ(c.run(), c.code);
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokesBefore_);
    EXPECT_EQ(common_.DIRTY_DATA.count, 0u);
    EXPECT_GT(log.count("error") + log.count("No Link") + log.count("incorrect") + log.count("not png") +
                  log.count("context"),
              0);
  }
}

TEST_F(AnnotationChangeTest, AFailedWriteCutsBackAndLeavesTheContext) {
  struct Case {
    const char* name;
    std::function<int()> run;
  };
  QvfileChange change;
  const std::vector<Case> cases = {
      {"titles by page", [&] { return change.remove_titles_by_page(&common_, path_, "1", 1); }},
      {"links by page", [&] { return change.remove_links_by_page(&common_, path_, "1", 1, 0); }},
      {"both by page", [&] { return change.remove_titles_and_links_by_page(&common_, path_, "1", "1", 1, 0); }},
      {"title by note", [&] { return change.remove_title_by_note(&common_, path_, 1, 1, 1); }},
      {"link by note", [&] { return change.remove_link_by_note(&common_, path_, 1, 1, 1, 0); }},
      {"clean screen", [&] { return change.clean_screen_titles_and_linkos(&common_, path_, 1); }},
      {"link target", [&] { return change.change_lasso_linkinfo(&common_, path_, 1, 1, 4, "http://x", -1); }},
      {"picture link target", [&] { return change.change_png_linkinfo(&common_, path_, 1, 3, 4, "http://x", -1); }},
  };
  common_.DIRTY_DATA.on = true;
  CIMAGE* main = common_.determine_cimage("MAINLAYER", MACHINETYPE, 1000);
  setCimageValue(main, 0);
  for (const Case& c : cases) {
    int failed = 0;
    for (int nth : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " write " + std::to_string(nth));
      writeBytes(path_, old_);
      failOneOperation(QvIoOp::Write, nth);
      const int code = c.run();
      qv_set_io_seam(nullptr);
      if (code == 0) {  // fewer writes than that
        common_.PAGETRAILS = annotatedStrokes(1, firstPage());
        common_.DIRTY_DATA.count = 0;
        setCimageValue(main, 0);
        continue;
      }
      ++failed;
      EXPECT_EQ(fileBytes(path_), old_);
      EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokesBefore_);
      EXPECT_EQ(common_.DIRTY_DATA.count, 0u);
      EXPECT_EQ(main->p[0], 0);
    }
    EXPECT_GT(failed, 0) << c.name;
  }
}

// ---- Removal by the note's ordinal

TEST_F(AnnotationChangeTest, NoteTitleRemovalRewritesItsPageAndRefreshesTheShownPage) {
  common_.PAGETRAILS.clear();
  // The note's second title is page 1's second.
  ASSERT_EQ(QvfileChange().remove_title_by_note(&common_, path_, 2, 1, 1), 0);
  EXPECT_EQ(indexOf(path_).size(), before_.size() - 1);
  EXPECT_EQ(indexOf(path_).count(titleKey(2)), 0u);
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
  ASSERT_EQ(page.trails.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(page.trails[i].m_trailStatus, i == 4 ? -99 : 0) << i;
  ASSERT_EQ(common_.PAGETRAILS.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(common_.PAGETRAILS[i].m_trailNumInPage, page.trails[i].m_trailNumInPage);
    EXPECT_EQ(common_.PAGETRAILS[i].m_trailStatus, page.trails[i].m_trailStatus);
  }
  // The stored main layer is the strokes' drawing, and the context shows it.
  const PageReadBack back = readPage(path_, 1, W, H);
  ASSERT_EQ(back.code, 0);
  CIMAGE* main = common_.MAINLAYERCIMAGE;
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(main->p, main->p + W * H), back.layers[0]);
  EXPECT_TRUE(std::any_of(back.layers[0].begin(), back.layers[0].end(), [](unsigned char v) { return v < 255; }));
}

TEST_F(AnnotationChangeTest, NoteRemovalOfAnotherPageLeavesTheContext) {
  // The note's fourth title is page 2's only one.
  ASSERT_EQ(QvfileChange().remove_title_by_note(&common_, path_, 4, 2, 1), 0);
  EXPECT_EQ(keys("TITLE_0002").size(), 0u);
  EXPECT_EQ(keys("TITLE_0001").size(), 3u);
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokesBefore_);
  EXPECT_EQ(common_.MAINLAYERCIMAGE, nullptr);
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 2, flags), 0);
  EXPECT_EQ(page.trails[3].m_trailStatus, -99);
}

TEST_F(AnnotationChangeTest, NoteLinkRemovalCountsInItsDirection) {
  // Incoming: the note's only LINKI_ entry; no stroke stands for it.
  ASSERT_EQ(QvfileChange().remove_link_by_note(&common_, path_, 1, 1, 3, 1), 0);
  EXPECT_EQ(indexOf(path_).count(linkKey("LINKI_0001", 1)), 0u);
  EXPECT_EQ(keys("LINKO_").size(), 4u);
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
  EXPECT_EQ(strokeBytes(page.trails), strokesBefore_);
  // Outgoing: the note's fourth is page 2's.
  ASSERT_EQ(QvfileChange().remove_link_by_note(&common_, path_, 4, 2, 3, 0), 0);
  EXPECT_EQ(keys("LINKO_0002").size(), 0u);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 2, flags), 0);
  EXPECT_EQ(page.trails[4].m_trailStatus, -99);
}

TEST_F(AnnotationChangeTest, NoteRemovalOfAPageWithoutStrokesWritesNoStrokeBlock) {
  AnnotatedPage bare = firstPage();
  bare.inkStrokes = 0;
  bare.withoutShadowStrokes = true;
  buildAnnotatedNote(path_, {bare});
  ASSERT_EQ(QvfileChange().remove_title_by_note(&common_, path_, 1, 1, 2), 0);
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
  EXPECT_EQ(page.TOTALPATH, 0);
  EXPECT_EQ(keys("TITLE_").size(), 2u);
}

// ---- Clean screen

TEST_F(AnnotationChangeTest, CleanScreenStoresTheContextStrokesAWhiteLayerAndDropsTitlesAndOutgoingLinks) {
  for (size_t i = 0; i < 6; ++i) common_.PAGETRAILS[i].m_trailStatus = -99;
  CIMAGE* main = common_.determine_cimage("MAINLAYER", MACHINETYPE, 1000);
  setCimageValue(main, 0);
  const PageReadBack fixture = readPage(path_, 1, W, H);
  ASSERT_TRUE(std::any_of(fixture.pageItems.begin(), fixture.pageItems.end(),
                          [](const auto& item) { return item.first == "FIVESTAR"; }));
  ASSERT_EQ(QvfileChange().clean_screen_titles_and_linkos(&common_, path_, 1), 0);
  std::vector<std::string> dropped = keysOf(before_, "TITLE_0001");
  for (const std::string& k : keysOf(before_, "LINKO_0001")) dropped.push_back(k);
  dropped.push_back("PAGE1");
  std::map<std::string, uint32_t> after = indexOf(path_);
  EXPECT_NE(after.at("PAGE1"), before_.at("PAGE1"));
  after.erase("PAGE1");
  EXPECT_EQ(after, beforeWithout(dropped));
  const PageReadBack back = readPage(path_, 1, W, H);
  ASSERT_EQ(back.code, 0);
  EXPECT_EQ(back.strokes, strokeBytes(common_.PAGETRAILS));
  EXPECT_EQ(back.layers[0], std::vector<unsigned char>(W * H, 255));
  EXPECT_EQ(main->p[0], 255);
  for (const auto& [key, value] : back.pageItems) EXPECT_NE(key, "FIVESTAR");
  // Without strokes the page has no stroke block.
  common_.PAGETRAILS.clear();
  ASSERT_EQ(QvfileChange().clean_screen_titles_and_linkos(&common_, path_, 2), 0);
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 2, flags), 0);
  EXPECT_EQ(page.TOTALPATH, 0);
}

// ---- Link target changes

TEST_F(AnnotationChangeTest, LassoLinkGetsANewModuleAndItsStrokeAChangedCopy) {
  common_.PAGETRAILS.push_back(common_.PAGETRAILS[7]);  // a second stroke of the same rectangle
  common_.PAGETRAILS.back().m_trailNumInPage = 30;
  Linkfeature old;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(old, path_, 1, 2, 0, false), 0);
  ASSERT_EQ(QvfileChange().change_lasso_linkinfo(&common_, path_, 1, 2, 4, "http://example.org", -1), 0);
  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 2, 0, false), 0);
  EXPECT_EQ(link.LINKTYPE, 4);
  EXPECT_EQ(link.get_filepath(), "http://example.org");
  EXPECT_EQ(link.LINKFILEID, "none");
  EXPECT_EQ(link.PAGEID, "none");
  EXPECT_EQ(link.OBJPAGE, 2);
  EXPECT_EQ(link.LINKBITMAP, old.LINKBITMAP);
  EXPECT_EQ(link.LINKRECT, old.LINKRECT);
  EXPECT_NE(indexOf(path_).at(linkKey("LINKO_0001", 2)), before_.at(linkKey("LINKO_0001", 2)));
  ASSERT_EQ(common_.PAGETRAILS.size(), 11u);
  EXPECT_EQ(common_.PAGETRAILS[7].m_trailStatus, -13);
  EXPECT_EQ(common_.PAGETRAILS[9].m_trailStatus, 0);
  TrailContainer copy = common_.PAGETRAILS.back();
  EXPECT_EQ(copy.m_trailNumInPage, 31);
  SHADOW_INFO info = testsupport::shadowInfoOf(copy);
  EXPECT_EQ(info.link_type, 4);
  EXPECT_EQ(info.file_path, "http://example.org");
  EXPECT_EQ(info.rect, cv::Rect(500, 700, 240, 50));
  EXPECT_EQ(info.style, 20000000);
}

TEST_F(AnnotationChangeTest, InternalTargetTakesTheFileAndPageIds) {
  ASSERT_EQ(QvfileChange().change_lasso_linkinfo(&common_, path_, 1, 1, 0, path_, 2), 0);
  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 1, 0, false), 0);
  EXPECT_EQ(link.LINKTYPE, 0);
  EXPECT_EQ(link.LINKFILEID, "FANNOT");
  EXPECT_EQ(link.PAGEID, "P2");
  EXPECT_EQ(link.OBJPAGE, 2);
  EXPECT_EQ(testsupport::shadowInfoOf(common_.PAGETRAILS.back()).page_id, "P2");
  // The same target again: nothing written, strokes untouched.
  const std::string bytes = fileBytes(path_);
  const std::vector<std::string> strokes = strokeBytes(common_.PAGETRAILS);
  ASSERT_EQ(QvfileChange().change_lasso_linkinfo(&common_, path_, 1, 1, 0, path_, 2), 0);
  EXPECT_EQ(fileBytes(path_), bytes);
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokes);
}

TEST_F(AnnotationChangeTest, SameTargetWritesNothingAndAnotherTypeIsAChange) {
  ASSERT_EQ(QvfileChange().change_lasso_linkinfo(&common_, path_, 1, 1, 3, kAnnotatedTarget, 5), 0);
  EXPECT_EQ(fileBytes(path_), old_);
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokesBefore_);
  ASSERT_EQ(QvfileChange().change_lasso_linkinfo(&common_, path_, 1, 1, 4, kAnnotatedTarget, 5), 0);
  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 1, 0, false), 0);
  EXPECT_EQ(link.LINKTYPE, 4);
  EXPECT_EQ(link.OBJPAGE, 5);
}

TEST_F(AnnotationChangeTest, PictureLinkIsChangedInPlaceKeepingItsBaseRectangle) {
  ASSERT_EQ(QvfileChange().change_png_linkinfo(&common_, path_, 1, 3, 2, "/other.pdf", 7), 0);
  ASSERT_EQ(common_.PAGETRAILS.size(), 9u);
  TrailContainer& stroke = common_.PAGETRAILS[8];
  EXPECT_EQ(stroke.m_trailStatus, 0);
  EXPECT_EQ(stroke.m_trailNumInPage, 9);
  SHADOW_INFO info = testsupport::shadowInfoOf(stroke);
  EXPECT_EQ(info.link_type, 2);
  EXPECT_EQ(info.obj_page, 7);
  EXPECT_EQ(info.rect_ori, cv::Rect(1, 2, 3, 4));
  EXPECT_EQ(info.style, 24000000);
}

TEST_F(AnnotationChangeTest, NoMatchingStrokeChangesTheFileOnly) {
  common_.PAGETRAILS.resize(3);
  const std::vector<std::string> strokes = strokeBytes(common_.PAGETRAILS);
  ASSERT_EQ(QvfileChange().change_lasso_linkinfo(&common_, path_, 1, 1, 4, "http://x", -1), 0);
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokes);
  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 1, 0, false), 0);
  EXPECT_EQ(link.LINKTYPE, 4);
}

// ---- Removed and put back

// Every module of a prefix as its items, the picture site left out.
std::vector<std::vector<std::pair<std::string, std::string>>> modulesOf(const std::string& path,
                                                                        const std::string& prefix) {
  std::vector<std::vector<std::pair<std::string, std::string>>> out;
  Fileindex index;
  QvfileLoad().load_fileindex(path, index);
  for (const std::string& key : keysWith(path, prefix)) {
    FILE* fp = fopen(path.c_str(), "rb");
    std::vector<ModuleItem> items;
    for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
      if (e.key == key) read_moduleitem_from_file(fp, items, static_cast<int>(e.site));
    }
    fclose(fp);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const ModuleItem& i : items) {
      if (i.key != "TITLEBITMAP" && i.key != "LINKBITMAP") fields.emplace_back(i.key, i.value);
    }
    out.push_back(fields);
  }
  return out;
}

TEST_F(AnnotationChangeTest, RemovedTitlesAndLinksPutBackFromTheirStrokesReadAsBefore) {
  const auto titles = modulesOf(path_, "TITLE_0001");
  const auto links = modulesOf(path_, "LINKO_0001");
  ASSERT_EQ(QvfileChange().remove_titles_and_links_by_page(&common_, path_, "1,3", "2", 1, 0), 0);
  EXPECT_EQ(keys("TITLE_0001").size(), 1u);
  const TrailContainer control = common_.PAGETRAILS.back();
  for (int32_t n : control.m_controlNums) {
    TrailContainer& stroke = common_.PAGETRAILS[static_cast<size_t>(n) - 1];
    stroke.m_trailStatus = 0;
    const int code = stroke.m_trailType < 20000000
                         ? QvfileAdd().restore_title(&common_, path_, 1, stroke, MACHINETYPE, 1000)
                         : QvfileAdd().restore_link(&common_, path_, 1, stroke, MACHINETYPE, 1000);
    ASSERT_EQ(code, 0) << n;
  }
  EXPECT_EQ(indexOf(path_).size(), before_.size());
  for (const auto& [key, site] : before_) EXPECT_EQ(indexOf(path_).count(key), 1u) << key;
  EXPECT_EQ(modulesOf(path_, "TITLE_0001"), titles);
  EXPECT_EQ(modulesOf(path_, "LINKO_0001"), links);
}

}  // namespace
