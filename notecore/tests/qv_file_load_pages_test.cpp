// Page lookups: page numbers by page id (with and without a cancel flag),
// page ids by number, page counts and lists, single page values.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "support/note_reader_fixture.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// One page: its number and module items; `broken` pages name a block that
// is not a module.
struct PageDef {
  // Becomes the number in the PAGE entry of the index; it need not follow the position in the
  // vector, as the tests with gaps and with reversed pages show.
  int number;
  Items items;
  bool broken = false;
};

// Gives pages 1 to count with ids P1, P2 and so on. Page n sits at position n - 1, so a test that
// changes pages[4] changes page 5.
std::vector<PageDef> numbered(int count) {
  std::vector<PageDef> pages;
  for (int n = 1; n <= count; ++n) pages.push_back({n, {{"PAGEID", "P" + std::to_string(n)}}});
  return pages;
}

// Writes the file module, one garbage block and the page modules, then the index and a tail that
// suits the version. Index entries follow the order of the vector.
NoteFileBuilder buildPages(const std::vector<PageDef>& pages, const std::string& version = "QV_FILE_VER_20260016") {
  NoteFileBuilder b("note", version);
  std::vector<std::pair<std::string, int64_t>> entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}})}};
  const uint32_t garbage = b.block("garbage");
  for (const PageDef& p : pages) {
    // A broken page keeps its index entry, so it is counted and found, and fails only when its
    // module is read. Its items are ignored.
    entries.emplace_back("PAGE" + std::to_string(p.number), p.broken ? garbage : b.module(p.items));
  }
  const uint32_t index = b.index(entries);
  // This is a text comparison. Versions with the same prefix and eight digits sort by number, and
  // QV_FILE_RSR_20190529 sorts below because R comes before V, so it gets the old tail.
  if (version >= "QV_FILE_VER_20230015") {
    b.tail(index);
  } else {
    notetest::oldTail(b, index);
  }
  return b;
}

class PageLookupTest : public notetest::ReaderTest {};

}  // namespace

// A start page that matches wins; otherwise the scan runs from the last page down. DUP is on pages
// 3 and 8, so start 3 gives 3 while start 0 gives 8. A start such as -4 or 50 names no page and
// simply leads to the scan.
TEST_F(PageLookupTest, SearchTriesTheStartPageThenScansDown) {
  std::vector<PageDef> pages = numbered(10);
  pages[2].items = {{"PAGEID", "DUP"}};  // page 3
  pages[7].items = {{"PAGEID", "DUP"}};  // page 8
  const std::string path = make("ten.note", buildPages(pages));
  struct Case {
    std::string id;
    int start;
    int expected;
  };
  // DUP from 5 gives 8, so the scan begins at the last page and not at the start page, which would
  // lead to 3. Ids are compared exactly: p2 and P2 with a trailing space give 0, the value for not
  // found.
  const std::vector<Case> cases = {
      {"P2", 0, 2},   {"P2", -4, 2}, {"P2", 2, 2},  {"P10", 1, 10}, {"P1", 0, 1},  {"P1", 9, 1},
      {"DUP", 3, 3},  {"DUP", 0, 8}, {"DUP", 1, 8}, {"DUP", 5, 8},  {"P4", 50, 4}, {"nothere", 1, 0},
      {"p2", 2, 0},   {"P2 ", 2, 0},
  };
  for (const Case& c : cases) {
    // The path form, the form with a loaded index and the form with a cancel flag have to agree on
    // every case.
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, c.id, c.start), c.expected) << c.id << " from " << c.start;
    Fileindex index;
    ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(index, path, c.id, c.start), c.expected) << c.id;
    QvCommon common;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, c.id, c.start), c.expected) << c.id;
  }
}

TEST_F(PageLookupTest, StartPageBeyondTheLastLogsTheLoaderLine) {
  const std::string path = make("p.note", buildPages(numbered(3)));
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "P3", 12), 3);
  // One line means that just the probe of page 12 failed; the scan that then found page 3 added
  // none.
  EXPECT_EQ(log.count("page moudle not exist:12"), 1);
}

// Three pages exist but the highest number is 7, so a scan that started from the page count would
// miss G. Missing numbers 3 to 6 are passed over on the way down to B, unlike an unreadable page,
// which ends the scan.
TEST_F(PageLookupTest, GapsInPageNumbers) {
  std::vector<PageDef> pages = {{1, {{"PAGEID", "A"}}}, {2, {{"PAGEID", "B"}}}, {7, {{"PAGEID", "G"}}}};
  const std::string path = make("gap.note", buildPages(pages));
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "G", 0), 7);
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "B", 0), 2);
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "A", 5), 1);
  QvCommon common;
  // The start page 3 is itself missing; the search goes on to the scan as it does for a number
  // beyond the end.
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, "B", 3), 2);
  EXPECT_EQ(QvfileLoad().get_file_pages_num(path), 3);
  EXPECT_EQ(QvfileLoad().get_file_pages(path), (std::vector<int>{1, 2, 7}));
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  EXPECT_EQ(QvfileLoad().get_pageid_by_pagenum(path, index, 7), "G");
}

// The scan goes down from page 10, fails on page 5 and gives up with 0, so P2 is not found
// although it exists. A result of 0 can therefore mean a read failure as well as an unknown id.
TEST_F(PageLookupTest, UnreadablePageStopsTheScan) {
  std::vector<PageDef> pages = numbered(10);
  pages[4].broken = true;  // page 5
  const std::string path = make("b.note", buildPages(pages));
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "P2", 0), 0);
    EXPECT_EQ(log.count("load_pagefeature error 5"), 1);
  }
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "P7", 0), 7);   // found before page 5
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "P2", 2), 2);   // the start page matches
  {
    FileLogCapture log;
    QvCommon common;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, "P2", 0), 0);
    // The cancel-flag form writes its line without a space before the number, so the two texts
    // cannot be swapped in these checks.
    EXPECT_EQ(log.count("load_pagefeature error5"), 1);
  }
}

// The path and index forms turn an empty id down before searching, even though the start page 2
// would match. The cancel-flag form has no such check and finds page 2.
TEST_F(PageLookupTest, EmptyPageIdAndUnreadableFiles) {
  std::vector<PageDef> pages = numbered(3);
  pages[1].items = {{"PAGEID", ""}};
  const std::string path = make("e.note", buildPages(pages));
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "", 2), 0);
    EXPECT_EQ(log.count("pageid empty"), 1);
    Fileindex index;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(index, path, "", 2), 0);
    EXPECT_EQ(log.count("pageid empty"), 2);
  }
  QvCommon common;
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, "", 0), 2);

  // Both forms refuse this version with 0. The path form reports the failed index load, while the
  // cancel-flag form logs its own format line.
  const std::string old = make("old.note", buildPages(numbered(3), "QV_FILE_RSR_20190529"));
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(old, "P1", 1), 0);
    EXPECT_TRUE(log.contains("load_fileindex error"));
  }
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, old, "P1", 1), 0);
    EXPECT_EQ(log.count("not Qseries Note Format"), 1);
  }
  {
    // A known version but an unknown type tag is not a note file.
    NoteFileBuilder b = buildPages(numbered(1));
    std::string bytes = b.bytes();
    // Overwrites only the first four bytes, so version, index and tail stay valid and the refusal
    // must come from the type tag.
    bytes.replace(0, 4, "NOTE");
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, make("tag.note", bytes), "P1", 1), 0);
    EXPECT_EQ(log.count("not Qseries Note Format"), 1);
  }
}

// The three searches share one QvCommon and their order matters: the first leaves the flag set,
// the second uses it up, and the third runs without it.
TEST_F(PageLookupTest, CancelFlag) {
  const std::string path = make("c.note", buildPages(numbered(6)));
  QvCommon common;
  {
    // Set before the search: the start page is still probed and matches.
    common.STOP_SEARCH_PAGEID = true;
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, "P4", 4), 4);
    EXPECT_FALSE(log.contains("stop seach pageid"));
    EXPECT_TRUE(common.STOP_SEARCH_PAGEID);
  }
  {
    FileLogCapture log;
    // Page 1 does not match, so the search reaches the scan, sees the flag left from the block
    // above and stops. The result 0 looks like an unknown id; the log line is the difference.
    EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, "P6", 1), 0);
    EXPECT_EQ(log.count("stop seach pageid"), 1);
    // The cancelled search clears the flag itself. A search that ends at its start page does not,
    // so the flag then carries over to the next search with the same object.
    EXPECT_FALSE(common.STOP_SEARCH_PAGEID);
  }
  // Cleared: the same search now finds the page.
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, "P6", 1), 6);
}

// The text none stands for a page without PAGEID, a number below 1 and an absent page. Only the
// last of these logs an error.
TEST_F(PageLookupTest, PageIdByNumber) {
  std::vector<PageDef> pages = numbered(3);
  pages[1].items = {{"PAGESTYLE", "style_x"}};  // no PAGEID
  const std::string path = make("id.note", buildPages(pages));
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  QvfileLoad loader;
  EXPECT_EQ(loader.get_pageid_by_pagenum(path, index, 1), "P1");
  EXPECT_EQ(loader.get_pageid_by_pagenum(path, index, 2), "none");
  {
    FileLogCapture log;
    EXPECT_EQ(loader.get_pageid_by_pagenum(path, index, 0), "none");
    EXPECT_EQ(loader.get_pageid_by_pagenum(path, index, -3), "none");
    EXPECT_EQ(notetest::errorLines(log), 0);
  }
  {
    FileLogCapture log;
    EXPECT_EQ(loader.get_pageid_by_pagenum(path, index, 4), "none");
    EXPECT_EQ(log.count("load_pagefeature error 4"), 1);
  }
}

// Page 10 is written before page 2, and the list comes back as 2, 10. That is order by number:
// order of entry would put 10 first, and so would comparing PAGE10 and PAGE2 as text.
TEST_F(PageLookupTest, CountsAndListsFollowTheIndex) {
  std::vector<PageDef> pages = {{10, {{"PAGEID", "x"}}}, {2, {{"PAGEID", "y"}}}};
  const std::string path = make("l.note", buildPages(pages));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(path), 2);
  EXPECT_EQ(QvfileLoad().get_file_pages(path), (std::vector<int>{2, 10}));

  // A current-version file whose tail tag is damaged cannot be read.
  std::string bytes = buildPages(pages).bytes();
  // The last eight bytes are the four-byte tag and the four-byte index site. The replacement hits
  // the tag and leaves the site intact, so the tag alone causes the refusal.
  bytes.replace(bytes.size() - 8, 4, "tai!");
  const std::string damaged = make("d.note", bytes);
  FileLogCapture log;
  // The count reports failure as -1, while the list can only come back empty. Each call logs once,
  // which makes the two lines counted below.
  EXPECT_EQ(QvfileLoad().get_file_pages_num(damaged), -1);
  EXPECT_TRUE(QvfileLoad().get_file_pages(damaged).empty());
  EXPECT_EQ(log.count("load_fileindex error"), 2);
  EXPECT_EQ(QvfileLoad().get_file_pages_num(dir_.file("missing.note")), -1);
}

// Page 2 lacks the three keys and gives none, nolayer and 1000. For a page that cannot be read the
// first two values are the same, and only the orientation, with -1, tells failure from a missing
// key.
TEST_F(PageLookupTest, SinglePageValues) {
  std::vector<PageDef> pages = {
      {1, {{"LAYERINFO", "[{#a}]"}, {"LAYERSEQ", "LAYER1,MAINLAYER,BGLAYER"}, {"ORIENTATION", "2090"}}},
      {2, {{"PAGEID", "bare"}}},
  };
  const std::string path = make("v.note", buildPages(pages));
  QvfileLoad loader;
  EXPECT_EQ(loader.get_page_layerinfo(path, 1), "[{#a}]");
  EXPECT_EQ(loader.get_page_layerseq(path, 1), "LAYER1,MAINLAYER,BGLAYER");
  EXPECT_EQ(loader.get_page_orientation(path, 1), 2090);
  EXPECT_EQ(loader.get_page_layerinfo(path, 2), "none");
  EXPECT_EQ(loader.get_page_layerseq(path, 2), "nolayer");
  EXPECT_EQ(loader.get_page_orientation(path, 2), 1000);
  {
    FileLogCapture log;
    // The layer info getter rejects page 0 itself, so the loader line must not appear. The layer
    // sequence getter in the next block passes 0 on and the loader reports it.
    EXPECT_EQ(loader.get_page_layerinfo(path, 0), "none");
    EXPECT_EQ(log.count("illegal para pagenum:0"), 1);
    EXPECT_FALSE(log.contains("page moudle not exist:"));
  }
  {
    FileLogCapture log;
    EXPECT_EQ(loader.get_page_layerseq(path, 0), "nolayer");
    EXPECT_EQ(log.count("page moudle not exist:0"), 1);
    EXPECT_EQ(log.count("load_pagefeature error"), 1);
  }
  {
    FileLogCapture log;
    EXPECT_EQ(loader.get_page_orientation(path, 3), -1);
    EXPECT_EQ(log.count("page moudle not exist:3"), 1);
    EXPECT_EQ(loader.get_page_layerinfo(path, 3), "none");
    // One line from the orientation call and one from the layer info call.
    EXPECT_EQ(log.count("load_pagefeature error"), 2);
  }
}

// Lookups share no state: several threads reading one file agree.
TEST_F(PageLookupTest, ConcurrentLookupsOnOneFile) {
  const std::string path = make("mt.note", buildPages(numbered(40)));
  // The threads count mismatches here, and the one expectation runs on the main thread after the
  // joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      QvfileLoad loader;
      // Each thread has its own object because the cancel flag lives in it; a shared one would let
      // threads affect each other's searches.
      QvCommon common;
      for (int k = 0; k < 20; ++k) {
        // Threads 0 and 2 cover pages 1 to 20 and threads 1 and 3 cover pages 21 to 40, so each
        // page is looked up by two threads.
        const int page = 1 + (t * 20 + k) % 40;
        const std::string id = "P" + std::to_string(page);
        if (loader.get_pagenum_by_pageid(path, id, 0) != page) ++wrong;
        // The start varies with the page: page 20 starts at 20 and is found by the probe, page 40
        // starts at 0, and the other pages are found by the scan.
        if (loader.get_pagenum_by_pageid_with_stopflag(&common, path, id, 40 - page) != page) ++wrong;
        if (loader.get_file_pages_num(path) != 40) ++wrong;
      }
    });
  }
  // The lambdas refer to path and wrong on this stack frame, so the threads must end before the
  // count is read and the test returns.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}
