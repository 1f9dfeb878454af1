// Blank pages at the start, middle and end of a note (every page-numbered
// key moves up with its page), many pages in one pass and its cancellation,
// mark pages, extra layers and keywords; refusals that leave the file as it
// was, and crash cuts of every operation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "support/allocation_count.h"
#include "support/durable_write_fixture.h"
#include "support/note_digest.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

void noSync() {}

using Entries = std::vector<std::pair<std::string, uint32_t>>;

Entries entriesOf(const std::string& path) {
  Fileindex index;
  Entries out;
  if (QvfileLoad().load_fileindex(path, index) != 0) return out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out.emplace_back(e.key, e.site);
  return out;
}

std::map<std::string, uint32_t> mapOf(const Entries& entries) { return {entries.begin(), entries.end()}; }

// The key an old entry should have after `count` pages were inserted at
// `at`: pages, titles, keywords and outgoing links of later pages move up.
std::string movedKey(const std::string& key, int at, int count) {
  if (key.rfind("PAGE", 0) == 0) {
    const int page = atoi(key.c_str() + 4);
    return page >= at ? "PAGE" + std::to_string(page + count) : key;
  }
  for (const char* prefix : {"TITLE_", "KEYWORD_", "LINKO_"}) {
    const std::string p = prefix;
    if (key.rfind(p, 0) != 0) continue;
    const int page = atoi(key.substr(p.size(), 4).c_str());
    if (page < at) return key;
    char digits[16];
    snprintf(digits, sizeof(digits), "%04d", page + count);
    return p + digits + key.substr(p.size() + 4);
  }
  return key;
}

class PageInsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
    path_ = dir_.file("a.note");
    FixtureOptions o;
    o.pages = 3;
    o.strokes = 4;
    old_ = buildFixtureNote(path_, o);
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }

  // After inserting `count` pages at `at`: the old entries under their moved
  // keys with their sites (FILE_FEATURE excepted), the new pages blank with
  // the template of `stylePage`, the old pages read as before.
  void expectInserted(const Entries& before, const std::vector<PageReadBack>& oldPages, int at, int count) {
    EXPECT_TRUE(verify_file_useful(path_, true));
    const auto after = mapOf(entriesOf(path_));
    EXPECT_EQ(after.size(), before.size() + count);
    for (const auto& e : before) {
      const std::string key = movedKey(e.first, at, count);
      ASSERT_EQ(after.count(key), 1u) << e.first << " -> " << key;
      if (e.first != "FILE_FEATURE") {
        EXPECT_EQ(after.at(key), e.second) << key;
      }
    }
    for (int p = at; p < at + count; ++p) {
      const PageReadBack page = readPage(path_, p, W, H);
      ASSERT_EQ(page.code, 0) << p;
      for (unsigned char v : page.layers[0]) {
    ASSERT_EQ(v, 255);
  }
      EXPECT_TRUE(page.strokes.empty());
      std::map<std::string, std::string> items(page.pageItems.begin(), page.pageItems.end());
      EXPECT_EQ(items["PAGESTYLE"], "style_a");
    }
    for (size_t i = 0; i < oldPages.size(); ++i) {
      const int oldNumber = static_cast<int>(i) + 1;
      const int now = oldNumber >= at ? oldNumber + count : oldNumber;
      const PageReadBack page = readPage(path_, now, W, H);
      ASSERT_EQ(page.code, 0);
      EXPECT_EQ(page.strokes, oldPages[i].strokes) << oldNumber;
      EXPECT_EQ(page.layers, oldPages[i].layers) << oldNumber;
    }
  }
  std::vector<PageReadBack> readAll(int pages) {
    std::vector<PageReadBack> out;
    for (int p = 1; p <= pages; ++p) out.push_back(readPage(path_, p, W, H));
    return out;
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string old_;
};

TEST_F(PageInsertTest, OnePageAtStartMiddleAndEnd) {
  for (int at : {1, 2, 4}) {
    SCOPED_TRACE(at);
    writeBytes(path_, old_);
    const Entries before = entriesOf(path_);
    const std::vector<PageReadBack> pages = readAll(3);
    QvCommon common;
    ASSERT_EQ(QvfileAdd().create_note_page(&common, path_, at, 0, 1000, true), 0);
    expectInserted(before, pages, at, 1);
  }
}

TEST_F(PageInsertTest, ManyPagesInOnePass) {
  const Entries before = entriesOf(path_);
  const std::vector<PageReadBack> pages = readAll(3);
  QvCommon common;
  ASSERT_EQ(QvfileAdd().create_note_muti_pages(&common, path_, 2, 3, 1, 1000), 0);
  expectInserted(before, pages, 2, 3);
  std::set<std::string> ids;
  for (int p = 1; p <= 6; ++p) {
    const PageReadBack page = readPage(path_, p, W, H);
    for (const auto& item : page.pageItems) {
      if (item.first == "PAGEID") ids.insert(item.second);
    }
  }
  EXPECT_EQ(ids.size(), 6u);
}

// Rewrites the index as a damaged or hand-edited file may hold it: page 4's
// entry gone (a gap), page 2 listed twice, PAGE keys without a number, with
// letters after it or near the largest int, annotations of pages the note
// does not have (up to 9999) or whose page digits are not digits.
void makeIndexOdd(const std::string& path, bool nearIntMax) {
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  std::vector<ModuleQvIndexItem> entries;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    if (e.key != "PAGE4") entries.push_back(e);
  }
  const uint32_t page3 = static_cast<uint32_t>(index.fetch_module_site_by_key("PAGE3"));
  std::vector<std::pair<std::string, uint32_t>> odd = {
      {"PAGE2", page3},
      {"PAGE0", page3},
      {"PAGE", 0},
      {"PAGE12x", page3},
      {"TITLE_99980010001000100010", page3},
      {"TITLE_99990010001000100010", 0},
      {"TITLE_9997001000100010001A", 0},
      {"TITLE_ab120010001000100010", 0},
      {"KEYWORD_99980777", 0},
      {"LINKO_00050040004000400040", 0},
      {"LINKI_00050040004000400040", 0}};
  if (nearIntMax) odd.push_back({"PAGE2147483646", page3});
  for (const auto& [key, site] : odd) entries.push_back({key, site});
  ASSERT_TRUE(generate_fileindex(path, entries));
}

// What an insertion writes, byte for byte as the engine wrote it when it
// renumbered the whole index once for every new page (digests of the file
// with the random page ids masked): one page, several at the start and at
// the end, and several into an index with a gap, a page listed twice and
// odd keys.
TEST_F(PageInsertTest, InsertingPagesWritesTheSameBytesAsBefore) {
  struct Case {
    const char* name;
    bool oddIndex;
    bool nearIntMax;
    int at;
    int count;
    const char* md5;
  };
  const Case cases[] = {
      {"one page in the middle", false, false, 3, 1, "cf2a630b7ad94585764142b9e1744795"},
      {"four at the start", false, false, 1, 4, "4b9dce3f7b2e968bfd106757f90f5363"},
      {"three at the end", false, false, 7, 3, "30301806890d860ef4d024ec1755810a"},
      {"three into a gap", true, false, 4, 3, "0f78632d55dac317ab4fe68f1f670c5c"},
      {"three at a page listed twice", true, false, 2, 3, "49be69251271e7fe99b4c9749c6b57a2"},
      {"three before a page near the largest int", true, true, 1, 3, "0eec5cd69d366ce69f6de1bad77f0390"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureOptions o;
    o.pages = 6;
    o.strokes = 4;
    buildFixtureNote(path_, o);
    if (c.oddIndex) makeIndexOdd(path_, c.nearIntMax);
    QvCommon common;
    const int code = c.count == 1 ? QvfileAdd().create_note_page(&common, path_, c.at, 0, 1000, true)
                                  : QvfileAdd().create_note_muti_pages(&common, path_, c.at, c.count, 1, 1000);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(fileDigestWithoutPageIds(path_), c.md5);
  }
}

// Inserting many pages in one call renumbers the index once, not once a
// page: with an index of some fifty thousand entries (keys too long to be
// copied without an allocation), inserting 100 pages allocates less than
// three times what inserting one page does.
TEST_F(PageInsertTest, InsertingManyPagesWorksTheIndexOnce) {
  FixtureOptions o;
  o.pages = 40;
  o.strokes = 2;
  o.allLayers = false;
  buildFixtureNote(path_, o);
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  std::vector<ModuleQvIndexItem> entries = index.m_fileindex_modulesiis;
  for (int i = 0; i < 50000; ++i) entries.push_back({"UNUSED_INDEX_ENTRY_" + std::to_string(100000 + i), 0});
  ASSERT_TRUE(generate_fileindex(path_, entries));
  const std::string bytes = fileBytes(path_);
  QvCommon common;
  long long before = allocationCount();
  ASSERT_EQ(QvfileAdd().create_note_muti_pages(&common, path_, 2, 1, 1, 1000), 0);
  const long long one = allocationCount() - before;
  writeBytes(path_, bytes);
  before = allocationCount();
  ASSERT_EQ(QvfileAdd().create_note_muti_pages(&common, path_, 2, 100, 1, 1000), 0);
  const long long many = allocationCount() - before;
  EXPECT_LT(many, 3 * one) << "allocations: " << one << " for one page, " << many << " for 100";
}

TEST_F(PageInsertTest, CancelledPassLeavesTheFileAsItWas) {
  QvCommon common;
  common.STOP_MULTI_PAGES = true;
  EXPECT_EQ(QvfileAdd().create_note_muti_pages(&common, path_, 2, 3, 1, 1000), 52);
  EXPECT_FALSE(common.STOP_MULTI_PAGES.load());
  EXPECT_TRUE(fileBytes(path_) == old_);
}

TEST_F(PageInsertTest, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::function<int()> run;
    int code;
  };
  QvCommon common;
  const std::vector<Case> cases = {
      {"beyond total + 1", [&] { return QvfileAdd().create_note_page(&common, path_, 5, 0, 1000, true); }, 24},
      {"page 0", [&] { return QvfileAdd().create_note_page(&common, path_, 0, 0, 1000, true); }, 24},
      {"page 10000", [&] { return QvfileAdd().create_note_page(&common, path_, 10000, 0, 1000, true); }, 24},
      {"count 0", [&] { return QvfileAdd().create_note_muti_pages(&common, path_, 2, 0, 1, 1000); }, 24},
      {"style page 0", [&] { return QvfileAdd().create_note_muti_pages(&common, path_, 2, 2, 0, 1000); }, 24},
      {"past 9999", [&] { return QvfileAdd().create_note_muti_pages(&common, path_, 2, 9997, 1, 1000); }, 24},
      {"layer MAINLAYER", [&] { return QvfileAdd().create_note_page_layer(&common, path_, 1, "MAINLAYER"); }, 24},
      {"layer lower case", [&] { return QvfileAdd().create_note_page_layer(&common, path_, 1, "layer1"); }, 24},
      {"layer 4", [&] { return QvfileAdd().create_note_page_layer(&common, path_, 1, "LAYER4"); }, 24},
      {"layer of a missing page", [&] { return QvfileAdd().create_note_page_layer(&common, path_, 9, "LAYER1"); }, 26},
      {"keyword source 2", [&] { return QvfileAdd().create_keyword(&common, path_, 1, "w", 2); }, 24},
      {"keyword source -1", [&] { return QvfileAdd().create_keyword(&common, path_, 1, "w", -1); }, 24},
      {"lasso keyword without context", [&] { return QvfileAdd().create_keyword(nullptr, path_, 1, "w", 0); }, 24},
      {"empty keyword", [&] { return QvfileAdd().create_keyword(nullptr, path_, 1, "", 1); }, 18},
      {"keyword page 0", [&] { return QvfileAdd().create_keyword(nullptr, path_, 0, "w", 1); }, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.code);
    EXPECT_TRUE(fileBytes(path_) == old_);
  }
  // No file, and a file of random bytes.
  EXPECT_NE(QvfileAdd().create_note_page(&common, dir_.file("none.note"), 1, 0, 1000, true), 0);
  EXPECT_EQ(QvfileAdd().create_keyword(nullptr, dir_.file("none.note"), 1, "w", 1), 1);
  std::string noise(4096, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string junk = dir_.file("junk.note");
  writeBytes(junk, noise);
  EXPECT_NE(QvfileAdd().create_note_page(&common, junk, 1, 0, 1000, true), 0);
  EXPECT_NE(QvfileAdd().create_keyword(nullptr, junk, 1, "w", 1), 0);
  EXPECT_NE(QvfileAdd().create_mark_page(&common, junk, 1, 1000), 0);
  EXPECT_TRUE(fileBytes(junk) == noise);
}

// Page numbers and counts from Java at the ends of int are refused before
// any sum of them is formed, and before the open page is given up.
TEST_F(PageInsertTest, IntExtremesAreRefusedBeforeTheContextIsReset) {
  struct Case {
    const char* name;
    bool multi;
    int page;
    int count;
    const char* log;
  };
  const char* range = "error : page num should be less than 10000";
  const std::vector<Case> cases = {
      {"page INT_MAX", false, INT_MAX, 1, range},
      {"page INT_MIN", false, INT_MIN, 1, range},
      {"pages at INT_MAX", true, INT_MAX, 1, range},
      {"pages at INT_MIN", true, INT_MIN, 1, range},
      {"INT_MAX pages", true, 1, INT_MAX, range},
      {"INT_MAX pages at INT_MAX", true, INT_MAX, INT_MAX, range},
      {"INT_MIN pages", true, 1, INT_MIN, "num_of_create_pages error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FileLogCapture log;
    QvCommon common;
    common.PAGETRAILS.resize(2);
    const int code = c.multi ? QvfileAdd().create_note_muti_pages(&common, path_, c.page, c.count, 1, 1000)
                             : QvfileAdd().create_note_page(&common, path_, c.page, 0, 1000, true);
    EXPECT_EQ(code, 24);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(common.PAGETRAILS.size(), 2u);
    EXPECT_TRUE(fileBytes(path_) == old_);
  }
}

TEST_F(PageInsertTest, LayerIsAddedWhite) {
  FixtureOptions o;
  o.pages = 2;
  o.allLayers = false;
  old_ = buildFixtureNote(path_, o);
  QvCommon common;
  ASSERT_EQ(QvfileAdd().create_note_page_layer(&common, path_, 2, "LAYER2"), 0);
  EXPECT_TRUE(verify_file_useful(path_, true));
  const PageReadBack page = readPage(path_, 2, W, H);
  ASSERT_EQ(page.code, 0);
  ASSERT_FALSE(page.layers[2].empty());
  for (unsigned char v : page.layers[2]) {
    ASSERT_EQ(v, 255);
  }
  EXPECT_TRUE(common.SAVE_LAYER2);
}

TEST_F(PageInsertTest, MarkPages) {
  const std::string mark = dir_.file("a.mark");
  QvCommon common;
  ASSERT_EQ(QvFileCreate().create_mark(&common, mark, 4), 0);
  ASSERT_EQ(QvfileAdd().create_mark_page(&common, mark, 1, 1090), 0);
  const uint32_t first = mapOf(entriesOf(mark)).at("PAGE1");
  ASSERT_EQ(QvfileAdd().create_mark_page(&common, mark, 1, 1000), 0);
  ASSERT_EQ(QvfileAdd().create_mark_page(&common, mark, 40, 1000), 0);
  EXPECT_TRUE(verify_file_useful(mark, true));
  const auto index = mapOf(entriesOf(mark));
  EXPECT_EQ(index.at("PAGE2"), first);
  EXPECT_EQ(index.count("PAGE40"), 1u);
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  ASSERT_EQ(QvfileLoad().load_pagefeature(mark, page, 2, flags), 0);
  EXPECT_EQ(page.ORIENTATION, 1090);
  EXPECT_EQ(page.LAYERSEQ, "MAINLAYER");
}

TEST_F(PageInsertTest, KeywordsRoundTrip) {
  QvCommon common;
  ASSERT_EQ(QvfileAdd().create_keyword(nullptr, path_, 2, "first word", 1), 0);
  ASSERT_EQ(QvfileAdd().create_keyword(nullptr, path_, 2, "second", 1), 0);
  common.RECT_CV = cv::Rect(10, 452, 300, 64);
  common.SHADOW_RECT_CV = cv::Rect(12, 450, 296, 60);
  ASSERT_EQ(QvfileAdd().create_keyword(&common, path_, 3, "lasso", 0), 0);
  ASSERT_EQ(QvfileAdd().create_keyword(nullptr, path_, 12, "far page", 1), 0);
  EXPECT_TRUE(verify_file_useful(path_, true));
  const Entries entries = entriesOf(path_);
  std::map<std::string, std::vector<uint32_t>> keys;
  for (const auto& e : entries) keys[e.first].push_back(e.second);
  ASSERT_EQ(keys["KEYWORD_00020000"].size(), 2u);
  ASSERT_EQ(keys["KEYWORD_00030452"].size(), 1u);
  ASSERT_EQ(keys["KEYWORD_00120000"].size(), 1u);
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  FILE* fp = fopen(path_.c_str(), "rb");
  std::vector<ModuleItem> items;
  ASSERT_TRUE(read_moduleitem_from_file(fp, items, static_cast<int>(keys["KEYWORD_00030452"][0])));
  fclose(fp);
  std::map<std::string, std::string> module;
  for (const ModuleItem& item : items) module[item.key] = item.value;
  EXPECT_EQ(module["KEYWORDRECTORI"], "10,452,300,64");
  EXPECT_EQ(module["KEYWORDRECT"], "12,450,296,60");
  EXPECT_EQ(module["KEYWORDPAGE"], "0");
  const long textSite = atol(module["KEYWORDSITE"].c_str());
  int length = 0;
  ASSERT_TRUE(read_length_from_file(path_, textSite, length));
  ASSERT_EQ(length, 5);
  unsigned char text[8] = {};
  ASSERT_TRUE(read_data_from_file(path_, textSite, text, sizeof(text)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 5), "lasso");
}

// Every operation, cut at every durable step: the old bytes stay, and the
// file reads as before, as after, or as damaged.
TEST_F(PageInsertTest, CrashCuts) {
  const std::string mark = dir_.file("a.mark");
  QvCommon markContext;
  ASSERT_EQ(QvFileCreate().create_mark(&markContext, mark, 4), 0);
  ASSERT_EQ(QvfileAdd().create_mark_page(&markContext, mark, 1, 1000), 0);
  const std::string markBytes = fileBytes(mark);
  FixtureOptions o;
  o.pages = 2;
  o.strokes = 3;
  o.allLayers = false;
  const std::string note = buildFixtureNote(path_, o);
  struct Op {
    const char* name;
    std::string path;
    std::string bytes;
    std::function<void()> run;
  };
  const std::vector<Op> ops = {
      {"page at 1", path_, note, [&] { QvCommon c; QvfileAdd().create_note_page(&c, path_, 1, 0, 1000, true); }},
      {"pages at 3", path_, note, [&] { QvCommon c; QvfileAdd().create_note_muti_pages(&c, path_, 3, 2, 1, 1000); }},
      {"layer", path_, note, [&] { QvCommon c; QvfileAdd().create_note_page_layer(&c, path_, 1, "LAYER3"); }},
      {"keyword", path_, note, [&] { QvfileAdd().create_keyword(nullptr, path_, 2, "cut", 1); }},
      {"mark page", mark, markBytes, [&] { QvCommon c; QvfileAdd().create_mark_page(&c, mark, 1, 1000); }},
  };
  size_t states = 0;
  int damaged = 0;
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    writeBytes(op.path, op.bytes);
    const Entries before = entriesOf(op.path);
    op.run();
    const Entries after = entriesOf(op.path);
    ASSERT_NE(after, before);
    std::set<int> seen;
    states += runCrashCuts(op.path, op.bytes, op.run, [&](const CutPoint& cut) {
      const std::string now = fileBytes(op.path);
      ASSERT_GE(now.size(), op.bytes.size());
      ASSERT_EQ(now.compare(0, op.bytes.size(), op.bytes), 0) << "cut at op " << cut.op << " byte " << cut.bytes;
      Fileindex index;
      if (QvfileLoad().load_fileindex(op.path, index) != 0) {
        ++damaged;
        return;
      }
      const Entries read = entriesOf(op.path);
      ASSERT_TRUE(read == before || read == after) << "cut at op " << cut.op << " byte " << cut.bytes;
      seen.insert(read == before ? 0 : 1);
    });
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
  }
  std::printf("creation changes: %zu cut file states checked, %d left the file damaged for repair\n", states,
              damaged);
}

}  // namespace
