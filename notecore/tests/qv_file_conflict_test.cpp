// Comparison of two copies of a note that diverged (pages added, removed,
// moved and edited on each side) by page id, of two mark files by page
// number, of single page pairs and of covers; the control records of the
// long operations (progress, stop from another thread, single instance).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "qv_c_api/pennibrix_api.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/stop_at_log.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr uint64_t kAll = 0x1FF;
constexpr uint64_t kStrokeBits = COMPARE_TRAILS | COMPARE_LINK | COMPARE_TEXTBOX | COMPARE_DIGEST;

void resetControlRecords() {
  reset_collect_file_differences_by_page_id_cancel();
  reset_collect_file_differences_by_page_no_cancel();
  reset_merge_files_by_page_id_list_cancel();
  reset_merge_files_by_page_no_list_cancel();
  clear_collect_file_differences_by_page_id_progress();
  clear_collect_file_differences_by_page_no_progress();
  clear_merge_files_by_page_id_list_progress();
  clear_merge_files_by_page_no_list_progress();
}

bool idle(const OperationProgress& p) { return p.file_path.empty() && p.current == 0 && p.total == 0; }

std::string pageIdOf(const std::string& path, int page) {
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  return QvfileLoad().get_pageid_by_pagenum(path, index, page);
}

class CompareTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    resetControlRecords();
    a_ = dir_.file("a.note");
    b_ = dir_.file("b.note");
  }
  void TearDown() override {
    resetControlRecords();
    DurableWriteTest::TearDown();
  }

  // Both copies start as six pages P1..P6. The first copy edits the strokes
  // of P2, drops P6 and gains a new last page; the second moves P5 to the
  // front, changes the layer info of P3, drops P4 and gains a page after P5.
  void buildDiverged() {
    FixtureOptions o;
    o.pages = 6;
    o.strokes = 8;
    const std::string base = buildFixtureNote(a_, o);
    writeBytes(b_, base);
    QvfileChange change;
    QvCommon common;
    std::vector<TrailContainer> edited = fixtureStrokes(2, 11);
    DIRTYDATA dirty;
    ASSERT_EQ(change.save_note_page_path(a_, 2, edited, dirty, false), 0);
    ASSERT_EQ(change.remove_page_of_note(nullptr, a_, 6), 0);
    ASSERT_EQ(QvfileAdd().create_note_page(&common, a_, 6, 0, 1000, true), 0);
    ASSERT_EQ(change.move_page(b_, 5, 1), 0);
    ASSERT_TRUE(change.set_page_layerinfo(b_, 4, "[{\"layerId\":2,\"name\":\"b\"}]"));
    ASSERT_EQ(change.remove_page_of_note(nullptr, b_, 5), 0);
    ASSERT_EQ(QvfileAdd().create_note_page(&common, b_, 2, 0, 1000, true), 0);
    x_ = pageIdOf(a_, 6);
    y_ = pageIdOf(b_, 2);
    ASSERT_EQ(pageIdOf(b_, 1), "P5");
    ASSERT_EQ(pageIdOf(b_, 6), "P6");
  }

  std::string a_, b_, x_, y_;
};

TEST_F(CompareTest, DivergedCopiesByPageId) {
  buildDiverged();
  PageIdCompareResult r;
  std::string error;
  ASSERT_EQ(PennibrixApi().collect_file_differences_by_page_id(a_, b_, kAll, r, error), 0) << error;
  EXPECT_TRUE(error.empty());
  const CompareSummary& s = r.summary;
  EXPECT_EQ(s.file1_pages, 6u);
  EXPECT_EQ(s.file2_pages, 6u);
  EXPECT_EQ(s.overlap_pages, 4u);
  EXPECT_EQ(s.file1_only_pages, 2u);
  EXPECT_EQ(s.file2_only_pages, 2u);
  EXPECT_EQ(s.equal_pages, 2u);
  EXPECT_EQ(s.diff_pages, 2u);
  EXPECT_EQ(s.error_pages, 0u);
  // File1's order, each file2-only run beside the common page it follows in
  // file2: P6 after P3, the new page of file2 after P5.
  struct Want {
    std::string id;
    uint32_t p1, p2;
    uint8_t presence;
  };
  const std::vector<Want> want = {{"P1", 1, 3, 0}, {"P2", 2, 4, 0}, {"P3", 3, 5, 0}, {"P6", 0, 6, 2},
                                  {"P4", 4, 0, 1}, {"P5", 5, 1, 0}, {y_, 0, 2, 2},   {x_, 6, 0, 1}};
  ASSERT_EQ(r.items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.items[i].page_id, want[i].id);
    EXPECT_EQ(r.items[i].file1_page_no, want[i].p1);
    EXPECT_EQ(r.items[i].file2_page_no, want[i].p2);
    EXPECT_EQ(r.items[i].presence, want[i].presence);
    EXPECT_EQ(r.items[i].page_orientation, 1000);
  }
  EXPECT_EQ(r.items[0].diff_mask, 0u);
  EXPECT_NE(r.items[1].diff_mask & COMPARE_TRAILS, 0u);
  EXPECT_EQ(r.items[1].diff_mask & ~kStrokeBits, 0u);
  EXPECT_EQ(r.items[2].diff_mask, static_cast<uint64_t>(COMPARE_LAYER));
  EXPECT_EQ(r.items[5].diff_mask, 0u);
  // Only the categories asked for are reported.
  ASSERT_EQ(PennibrixApi().collect_file_differences_by_page_id(a_, b_, COMPARE_TEMPLATE, r, error), 0);
  EXPECT_EQ(r.summary.diff_pages, 0u);
  EXPECT_EQ(r.summary.equal_pages, 4u);
  EXPECT_TRUE(idle(get_collect_file_differences_by_page_id_progress()));
}

TEST_F(CompareTest, IdenticalAndRefusedComparisons) {
  FixtureOptions o;
  o.pages = 3;
  const std::string bytes = buildFixtureNote(a_, o);
  writeBytes(b_, bytes);
  PageIdCompareResult r;
  std::string error;
  ASSERT_EQ(collect_file_differences_by_page_id(a_, b_, {kAll}, r, error), 0);
  EXPECT_EQ(r.summary.equal_pages, 3u);
  for (const PageIdCompareItem& item : r.items) EXPECT_EQ(item.diff_mask, 0u);

  EXPECT_EQ(collect_file_differences_by_page_id(a_, "", {kAll}, r, error), 24);
  EXPECT_EQ(error, "file path is empty");
  EXPECT_EQ(collect_file_differences_by_page_id(a_, dir_.file("missing.note"), {kAll}, r, error), 1);
  EXPECT_EQ(error, "load_fileindex failed");
  // Two pages carrying one id.
  QvfileChange change;
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(b_, page, 2, flags), 0);
  page.PAGEID = "P1";
  ASSERT_EQ(change.update_pagefeature(b_, page, 2), 0);
  EXPECT_EQ(collect_file_differences_by_page_id(a_, b_, {kAll}, r, error), 24);
  EXPECT_EQ(error, "page_id not unique in file2");
  EXPECT_TRUE(r.items.empty());
  // A note is no mark file.
  PageNoCompareResult n;
  EXPECT_EQ(collect_file_differences_by_page_no(a_, b_, {kAll}, n, error), 24);
  EXPECT_EQ(error, "only mark file supported");
}

class MarkCompareTest : public CompareTest {
 protected:
  // Mark A: pages 1, 3, 4, 7, and page 2's keyword without its page; mark
  // B: pages 1..5, the strokes of page 3 edited.
  void buildMarks() {
    ma_ = dir_.file("a.mark");
    mb_ = dir_.file("b.mark");
    FixtureOptions o;
    o.pages = 4;
    o.tag = "mark";
    o.strokes = 6;
    const std::string base = buildFixtureNote(ma_, o);
    writeBytes(mb_, base);
    QvCommon common;
    QvfileChange change;
    ASSERT_EQ(change.remove_page_of_mark(nullptr, ma_, 2), 0);
    ASSERT_EQ(QvfileAdd().create_mark_page(&common, ma_, 7, 1000), 0);
    std::vector<TrailContainer> edited = fixtureStrokes(3, 9);
    DIRTYDATA dirty;
    ASSERT_EQ(change.save_note_page_path(mb_, 3, edited, dirty, false), 0);
    ASSERT_EQ(QvfileAdd().create_mark_page(&common, mb_, 5, 1000), 0);
  }
  std::string ma_, mb_;
};

TEST_F(MarkCompareTest, DivergedMarksByPageNumber) {
  buildMarks();
  PageNoCompareResult r;
  std::string error;
  const uint64_t noKeyword = kAll & ~static_cast<uint64_t>(COMPARE_KEYWORD);
  ASSERT_EQ(PennibrixApi().collect_file_differences_by_page_no(ma_, mb_, noKeyword, r, error), 0) << error;
  struct Want {
    uint32_t page;
    uint8_t presence;
    bool differs;
  };
  const std::vector<Want> want = {{1, 0, false}, {2, 2, false}, {3, 0, true}, {4, 0, false}, {5, 2, false},
                                  {7, 1, false}};
  ASSERT_EQ(r.items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.items[i].page_no, want[i].page);
    EXPECT_EQ(r.items[i].presence, want[i].presence);
    EXPECT_EQ(r.items[i].diff_mask != 0, want[i].differs);
    EXPECT_EQ(r.items[i].file1_page_id.empty(), want[i].presence == 2);
    EXPECT_EQ(r.items[i].file2_page_id.empty(), want[i].presence == 1);
  }
  EXPECT_NE(r.items[2].diff_mask & COMPARE_TRAILS, 0u);
  EXPECT_EQ(r.items[0].file1_page_id, "P1");
  EXPECT_EQ(r.summary.file1_pages, 4u);
  EXPECT_EQ(r.summary.file2_pages, 5u);
  EXPECT_EQ(r.summary.overlap_pages, 3u);
  EXPECT_EQ(r.summary.file1_only_pages, 1u);
  EXPECT_EQ(r.summary.file2_only_pages, 2u);
  EXPECT_EQ(r.summary.equal_pages, 2u);
  EXPECT_EQ(r.summary.diff_pages, 1u);

  // With KEYWORD, page 2 is compared too: a real page in B, only a keyword
  // in A, with the same text.
  ASSERT_EQ(collect_file_differences_by_page_no(ma_, mb_, {kAll}, r, error), 0) << error;
  ASSERT_EQ(r.items.size(), 6u);
  EXPECT_EQ(r.items[1].page_no, 2u);
  EXPECT_EQ(r.items[1].presence, 0);
  EXPECT_EQ(r.items[1].file1_page_id, "none");
  EXPECT_EQ(r.items[1].page_orientation, 1000);
  // B's page 2 carries strokes, A's nothing.
  EXPECT_NE(r.items[1].diff_mask & COMPARE_TRAILS, 0u);
  EXPECT_EQ(r.items[1].diff_mask & COMPARE_KEYWORD, 0u);
  EXPECT_EQ(r.summary.overlap_pages, 4u);
  EXPECT_TRUE(idle(get_collect_file_differences_by_page_no_progress()));
}

TEST_F(CompareTest, PagePairCategories) {
  FixtureOptions o;
  o.pages = 2;
  buildFixtureNote(a_, o);
  o.keywordPrefix = "other";
  o.pageStyleMd5 = "";
  buildFixtureNote(b_, o);
  struct Case {
    uint64_t mask;
    uint64_t want;
  };
  // Same pages but the keyword texts; MD5 "0" and "" name one template.
  for (const Case c : {Case{0, 0}, Case{COMPARE_KEYWORD, COMPARE_KEYWORD}, Case{COMPARE_TEMPLATE, 0},
                       Case{kAll, COMPARE_KEYWORD}, Case{COMPARE_TITLE | COMPARE_LAYER, 0}}) {
    EXPECT_EQ(collect_page_diff_mask(a_, 1, b_, 1, c.mask), c.want) << c.mask;
  }
  // Page 1 against page 2: other strokes, titles at the same place.
  EXPECT_NE(collect_page_diff_mask(a_, 1, a_, 2, kAll) & COMPARE_TRAILS, 0u);
  EXPECT_EQ(collect_page_diff_mask(a_, 1, a_, 2, COMPARE_TITLE), 0u);
  EXPECT_EQ(diff_mask_to_string(0), "NONE");
  EXPECT_EQ(diff_mask_to_string(COMPARE_TRAILS | COMPARE_KEYWORD | 0x400), "TRAILS|KEYWORD");
}

TEST_F(CompareTest, CoversAndTheirStoredLengths) {
  FixtureOptions o;
  buildFixtureNote(a_, o);
  buildFixtureNote(b_, o);
  EXPECT_TRUE(PennibrixApi().compare_file_cover(a_, b_));  // both COVER_0 (none stored)
  EXPECT_FALSE(PennibrixApi().compare_file_cover(a_, ""));
  // A stored cover block appended with its index entry.
  auto addCover = [](const std::string& path, const std::string& data, uint32_t length,
                     const std::string& key = "COVER_1") { ASSERT_TRUE(appendCoverBlock(path, key, length, data)); };
  const std::string c = a_ + ".c";
  const std::string d = b_ + ".d";
  writeBytes(c, fileBytes(a_));
  writeBytes(d, fileBytes(b_));
  addCover(c, "cover-bytes", 11);
  EXPECT_FALSE(compare_file_cover(a_, c));  // COVER_0 against COVER_1
  addCover(d, "other-bytes", 11, "COVER_2");
  EXPECT_FALSE(compare_file_cover(c, d));  // COVER_1 against COVER_2
  // The smallest key counts: the same bytes at another site.
  addCover(d, "cover-bytes", 11);
  EXPECT_TRUE(compare_file_cover(c, d));
  const std::string f = b_ + ".f";
  writeBytes(f, fileBytes(b_));
  addCover(f, "cover-byteZ", 11);
  EXPECT_FALSE(compare_file_cover(c, f));
  // A stored length reaching past the end of the file is refused unread.
  const std::string e = b_ + ".e";
  writeBytes(e, fileBytes(b_));
  addCover(e, "cover-bytes", 0x7ffffff0u);
  EXPECT_FALSE(compare_file_cover(c, e));
  EXPECT_FALSE(compare_file_cover(e, c));
}

TEST_F(CompareTest, StopHalfWayFromAnotherThread) {
  FixtureOptions o;
  o.pages = 10;
  buildFixtureNote(a_, o);
  o.keywordPrefix = "other";  // every page differs, so every page is logged
  buildFixtureNote(b_, o);
  OperationProgress seen;
  StopAtLogLine stop("processed page(file1)", 3, [&] {
    seen = get_collect_file_differences_by_page_id_progress();
    request_cancel_collect_file_differences_by_page_id();
  });
  PageIdCompareResult r;
  std::string error;
  EXPECT_EQ(collect_file_differences_by_page_id(a_, b_, {kAll}, r, error), 52);
  ASSERT_TRUE(stop.stopped());
  EXPECT_EQ(error, "user cancel");
  EXPECT_EQ(seen.file_path, a_);
  EXPECT_EQ(seen.current, 2);
  EXPECT_EQ(seen.total, 10);
  EXPECT_TRUE(r.items.empty());
  EXPECT_TRUE(idle(get_collect_file_differences_by_page_id_progress()));
  EXPECT_FALSE(is_collect_file_differences_by_page_id_cancelled());
  // The next run is not stopped by the old request.
  EXPECT_EQ(collect_file_differences_by_page_id(a_, b_, {kAll}, r, error), 0);
}

TEST_F(MarkCompareTest, StopByPageNumberHalfWay) {
  buildMarks();
  QvfileChange change;
  for (int p : {1, 3, 4}) ASSERT_TRUE(change.set_page_layerinfo(mb_, p, "[{\"layerId\":9}]"));
  OperationProgress seen;
  StopAtLogLine stop("layerinfo diff detected", 2, [&] {
    seen = get_collect_file_differences_by_page_no_progress();
    request_cancel_collect_file_differences_by_page_no();
  });
  PageNoCompareResult r;
  std::string error;
  EXPECT_EQ(collect_file_differences_by_page_no(ma_, mb_, {COMPARE_LAYER}, r, error), 52);
  ASSERT_TRUE(stop.stopped());
  EXPECT_EQ(error, "user cancel");
  // Items 1 and 2 are done when page 3 is compared; 4 + 5 pages in all.
  EXPECT_EQ(seen.current, 2);
  EXPECT_EQ(seen.total, 9);
  EXPECT_EQ(r.items.size(), 3u);  // the items made before the stop stay
  EXPECT_TRUE(idle(get_collect_file_differences_by_page_no_progress()));
}

TEST_F(CompareTest, ASecondRunIsRefusedAndLeavesTheFirstAlone) {
  FixtureOptions o;
  o.pages = 1000;
  o.strokes = 20;
  buildFixtureNote(a_, o);
  o.keywordPrefix = "other";
  buildFixtureNote(b_, o);
  int first = -1;
  std::atomic<bool> finished{false};
  PageIdCompareResult r;
  std::thread runner([&] {
    std::string error;
    first = collect_file_differences_by_page_id(a_, b_, {kAll}, r, error);
    finished = true;
  });
  // Started once it has compared a page (a log sink cannot hold it here:
  // glog holds its lock while a sink runs, and the second start logs). The
  // thousand pages keep the first run going for far longer than this takes.
  while (get_collect_file_differences_by_page_id_progress().current < 1 && !finished) std::this_thread::yield();
  ASSERT_FALSE(finished) << "the first run ended before the second could start";
  PageIdCompareResult r2;
  std::string error2;
  const int second = collect_file_differences_by_page_id(a_, b_, {kAll}, r2, error2);
  runner.join();
  EXPECT_EQ(second, 5);
  EXPECT_EQ(error2, "compare already running");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(r.summary.diff_pages, 1000u);
  EXPECT_TRUE(idle(get_collect_file_differences_by_page_id_progress()));
}

TEST(ControlRecords, IdleUntilRunAndStopsOnlyWhileRunning) {
  EXPECT_TRUE(idle(get_merge_files_by_page_no_list_progress()));
  request_cancel_merge_files_by_page_no_list();
  EXPECT_TRUE(is_merge_files_by_page_no_list_cancelled());
  reset_merge_files_by_page_no_list_cancel();
  EXPECT_FALSE(is_merge_files_by_page_no_list_cancelled());
  // Each operation has its own record.
  request_cancel_collect_file_differences_by_page_no();
  EXPECT_FALSE(is_collect_file_differences_by_page_id_cancelled());
  EXPECT_TRUE(is_collect_file_differences_by_page_no_cancelled());
  reset_collect_file_differences_by_page_no_cancel();
}

}  // namespace
