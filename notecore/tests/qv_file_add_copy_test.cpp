// Page duplication within a note: the copy reads back equal to its source
// (layers, strokes, keywords, titles, links), annotation keys follow the new
// page numbers, refusals and failed writes leave the file as it was, and
// every cut of the append leaves the file reading as before or as after.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

void noSync() {}

using Entries = std::map<std::string, uint32_t>;

Entries entriesOf(const std::string& path) {
  Fileindex index;
  Entries out;
  if (QvfileLoad().load_fileindex(path, index) != 0) return out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out[e.key] = e.site;
  return out;
}

std::map<std::string, std::string> itemsOf(const PageReadBack& page) {
  return {page.pageItems.begin(), page.pageItems.end()};
}

// Keys of a page's annotations with the page part cut off, and their
// readable content.
struct Annotations {
  std::vector<std::string> keywords;  // KEYWORD text
  std::vector<std::string> titles;    // TITLERECT + bitmap bytes
  std::vector<std::string> links;     // OBJPAGE + bitmap length
  std::vector<int> keywordPages;
};

Annotations annotationsOf(const std::string& path, int page) {
  Annotations a;
  QvfileLoad load;
  const int keywords = load.get_page_keywords_num(path, page);
  for (int i = 1; i <= keywords; ++i) {
    Keywordfeature k;
    EXPECT_EQ(load.load_page_keywordfeature(k, path, page, i), 0);
    a.keywords.push_back(k.KEYWORD);
  }
  for (int i = 1; i <= load.get_page_titles_num(path, page); ++i) {
    Titlefeature t;
    EXPECT_EQ(load.load_page_titlefeature(t, path, page, i, true), 0);
    a.titles.push_back(t.TITLERECT + "|" +
                       std::string(reinterpret_cast<char*>(t.m_compress_title_data), t.m_compress_title_len));
  }
  for (int i = 1; i <= load.get_page_links_num(path, page, 0); ++i) {
    Linkfeature l;
    EXPECT_EQ(load.load_page_linkfeature(l, path, page, i, 0, true), 0);
    a.links.push_back(std::to_string(l.OBJPAGE) + "|" + std::to_string(l.m_compress_link_len));
  }
  return a;
}

bool operator==(const Annotations& x, const Annotations& y) {
  return x.keywords == y.keywords && x.titles == y.titles && x.links == y.links;
}

// Page keys whose blocks a copy renews; every other key must be equal.
const std::set<std::string> kRenewed = {"MAINLAYER", "LAYER1",   "LAYER2",  "LAYER3", "RECOGNTEXT",
                                        "RECOGNFILE", "EXTERNALLINKINFO", "IDTABLE", "TOTALPATH", "PAGEID"};

void expectCopyOf(const PageReadBack& copy, const PageReadBack& source) {
  ASSERT_EQ(copy.code, 0);
  EXPECT_EQ(copy.layers, source.layers);
  EXPECT_EQ(copy.strokes, source.strokes);
  auto a = itemsOf(copy);
  auto b = itemsOf(source);
  EXPECT_NE(a["PAGEID"], b["PAGEID"]);
  for (const auto& item : b) {
    if (kRenewed.count(item.first) == 0) {
      EXPECT_EQ(a[item.first], item.second) << item.first;
    }
  }
  EXPECT_EQ(a["BGLAYER"], b["BGLAYER"]);
}

class PageCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
    path_ = dir_.file("a.note");
    FixtureOptions o;
    o.pages = 3;
    o.strokes = 5;
    o.linkRect = "5,6,70,20";
    old_ = buildFixtureNote(path_, o);
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }
  testsupport::TempDir dir_;
  std::string path_;
  std::string old_;
};

// Copy in front of its own source: the source and every later page move up
// with their annotations; the copy's annotations carry the target number.
TEST_F(PageCopyTest, CopyOntoItsOwnNumberMovesTheSourceUp) {
  const Entries before = entriesOf(path_);
  const PageReadBack source = readPage(path_, 3, W, H);
  const Annotations sourceNotes = annotationsOf(path_, 3);
  ASSERT_EQ(sourceNotes.keywords.size(), 1u);
  ASSERT_EQ(sourceNotes.titles.size(), 1u);
  ASSERT_EQ(sourceNotes.links.size(), 1u);
  ASSERT_EQ(QvfileAdd().copy_note_page(path_, 3, 3), 0);
  EXPECT_TRUE(verify_file_useful(path_, true));
  const Entries after = entriesOf(path_);
  EXPECT_EQ(QvfileLoad().get_file_pages_num(path_), 4);
  // The source's entries now belong to page 4, with their old sites.
  EXPECT_EQ(after.at("PAGE4"), before.at("PAGE3"));
  EXPECT_EQ(after.at("KEYWORD_00040001"), before.at("KEYWORD_00030001"));
  EXPECT_EQ(after.at("TITLE_00040010001000100010"), before.at("TITLE_00030010001000100010"));
  EXPECT_EQ(after.at("LINKO_00040020002000200020"), before.at("LINKO_00030020002000200020"));
  // The copy's entries are new modules under page 3.
  EXPECT_NE(after.at("PAGE3"), before.at("PAGE3"));
  EXPECT_NE(after.at("KEYWORD_00030001"), before.at("KEYWORD_00030001"));
  EXPECT_NE(after.at("TITLE_00030010001000100010"), before.at("TITLE_00030010001000100010"));
  EXPECT_NE(after.at("LINKO_00030020002000200020"), before.at("LINKO_00030020002000200020"));
  for (const char* key : {"PAGE1", "PAGE2", "KEYWORD_00010001", "TITLE_00020010001000100010", "FILE_FEATURE"}) {
    EXPECT_EQ(after.at(key), before.at(key)) << key;
  }
  EXPECT_EQ(after.size(), before.size() + 4);
  expectCopyOf(readPage(path_, 3, W, H), source);
  const PageReadBack moved = readPage(path_, 4, W, H);
  EXPECT_EQ(moved.pageItems, source.pageItems);
  EXPECT_TRUE(annotationsOf(path_, 3) == sourceNotes);
  EXPECT_TRUE(annotationsOf(path_, 4) == sourceNotes);
  // A copied keyword keeps its sequence number and has page 0.
  FILE* fp = fopen(path_.c_str(), "rb");
  std::vector<ModuleItem> items;
  ASSERT_TRUE(read_moduleitem_from_file(fp, items, static_cast<int>(after.at("KEYWORD_00030001"))));
  fclose(fp);
  std::map<std::string, std::string> module;
  for (const ModuleItem& item : items) module[item.key] = item.value;
  EXPECT_EQ(module["KEYWORDPAGE"], "0");
  EXPECT_EQ(module["KEYWORDSEQNO"], "1");
  EXPECT_NE(module["KEYWORDSITE"], "0");
}

// Targets after the last page append the copy; nothing is renumbered.
TEST_F(PageCopyTest, CopyBeyondTheEndRenumbersNothing) {
  for (int target : {4, 10}) {
    SCOPED_TRACE(target);
    writeBytes(path_, old_);
    const Entries before = entriesOf(path_);
    const PageReadBack source = readPage(path_, 2, W, H);
    ASSERT_EQ(QvfileAdd().copy_note_page(path_, 2, target), 0);
    const Entries after = entriesOf(path_);
    for (const auto& e : before) {
      if (e.first != "FILE_FEATURE") {
        EXPECT_EQ(after.at(e.first), e.second) << e.first;
      }
    }
    ASSERT_EQ(after.count("PAGE" + std::to_string(target)), 1u);
    expectCopyOf(readPage(path_, target, W, H), source);
    EXPECT_TRUE(annotationsOf(path_, target) == annotationsOf(path_, 2));
  }
}

// A page with MAINLAYER only: the copy has no LAYER1..LAYER3 either.
TEST_F(PageCopyTest, MissingLayersStayMissing) {
  FixtureOptions o;
  o.pages = 2;
  o.strokes = 3;
  o.allLayers = false;
  buildFixtureNote(path_, o);
  const PageReadBack source = readPage(path_, 1, W, H);
  ASSERT_EQ(QvfileAdd().copy_note_page(path_, 1, 2), 0);
  const PageReadBack copy = readPage(path_, 2, W, H);
  expectCopyOf(copy, source);
  auto items = itemsOf(copy);
  EXPECT_EQ(items["LAYER1"], "0");
  EXPECT_EQ(items["LAYER2"], "0");
  EXPECT_EQ(items["LAYER3"], "0");
  EXPECT_NE(items["MAINLAYER"], "0");
}

// Refusals and failed reads write nothing.
TEST_F(PageCopyTest, BadInputLeavesTheFileAsItWas) {
  struct Case {
    int source;
    int target;
    int code;
  };
  const Case cases[] = {{1, 0, 24}, {1, -3, 24}, {1, 10000, 24}, {7, 2, 13}, {0, 2, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + "->" + std::to_string(c.target));
    EXPECT_EQ(QvfileAdd().copy_note_page(path_, c.source, c.target), c.code);
    EXPECT_EQ(fileBytes(path_), old_);
  }
  EXPECT_EQ(QvfileAdd().copy_note_page(dir_.file("missing.note"), 1, 2), 13);
  // A damaged file (its tail cut off) is not written to.
  const std::string damaged = old_.substr(0, old_.size() - 3);
  writeBytes(path_, damaged);
  EXPECT_NE(QvfileAdd().copy_note_page(path_, 1, 2), 0);
  EXPECT_EQ(fileBytes(path_), damaged);
}

// A write that fails (a full disk) is reported and cut back.
TEST_F(PageCopyTest, FailedWritesAreCutBack) {
  for (int nth : {0, 1, 3, 6, 9, 12, 15}) {
    SCOPED_TRACE(nth);
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_NE(QvfileAdd().copy_note_page(path_, 1, 1), 0);
    qv_set_io_seam(nullptr);
    EXPECT_EQ(fileBytes(path_), old_);
  }
  failOneOperation(QvIoOp::Sync, 0);
  EXPECT_NE(QvfileAdd().copy_note_page(path_, 1, 1), 0);
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), old_);
}

// Every cut of the append: the old bytes stay and the file reads as before,
// as after, or is left for repair from its old tail.
TEST_F(PageCopyTest, CrashCuts) {
  FixtureOptions o;
  o.pages = 2;
  o.strokes = 3;
  o.allLayers = false;
  const std::string note = buildFixtureNote(path_, o);
  auto run = [&] { QvfileAdd().copy_note_page(path_, 2, 1); };
  const Entries before = entriesOf(path_);
  run();
  const Entries after = entriesOf(path_);
  ASSERT_NE(after, before);
  std::set<int> seen;
  runCrashCuts(path_, note, run, [&](const CutPoint& cut) {
    const std::string now = fileBytes(path_);
    ASSERT_GE(now.size(), note.size());
    ASSERT_EQ(now.compare(0, note.size(), note), 0) << "cut at op " << cut.op << " byte " << cut.bytes;
    Fileindex index;
    if (QvfileLoad().load_fileindex(path_, index) != 0) return;
    const Entries read = entriesOf(path_);
    ASSERT_TRUE(read == before || read == after) << "cut at op " << cut.op << " byte " << cut.bytes;
    seen.insert(read == before ? 0 : 1);
  });
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

}  // namespace
