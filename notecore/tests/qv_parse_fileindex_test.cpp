#include "qv_file/qv_file_format/qv_parse_fileindex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "support/note_file_builder.h"
#include "support/test_support.h"

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

Entries entriesOf(const Fileindex& index) {
  Entries out;
  for (const auto& e : index.m_fileindex_modulesiis) out.emplace_back(e.key, static_cast<int32_t>(e.site));
  return out;
}

Fileindex indexOf(const Entries& entries) {
  Fileindex index;
  for (const auto& [key, site] : entries) index.append_modulesii_tail(key, site);
  return index;
}

// Opens the built file for reading; the caller closes it.
FILE* openBuilt(const testsupport::TempDir& dir, const notetest::NoteFileBuilder& b) {
  const std::string path = dir.file("index.note");
  b.writeTo(path);
  return fopen(path.c_str(), "rb");
}

// Decimal point ',' and grouping by threes, as some device locales have.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(FileindexRead, KeepsBlockOrderWithoutSorting) {
  testsupport::TempDir dir;
  notetest::NoteFileBuilder b;
  const uint32_t site = b.index({{"FILE_FEATURE", 24}, {"PAGE1", 180}, {"DIRTY", -3}});
  b.tail(site);
  FILE* fp = openBuilt(dir, b);
  ASSERT_NE(fp, nullptr);
  Fileindex index;
  index.append_modulesii_tail("OLD", 1);
  EXPECT_TRUE(index.get_fileindex_modulesiis(fp, static_cast<int>(site)));
  EXPECT_EQ(entriesOf(index), (Entries{{"FILE_FEATURE", 24}, {"PAGE1", 180}, {"DIRTY", -3}}));
  EXPECT_NE(fp, nullptr);  // the stream stays open
  fclose(fp);
}

struct BadBlock {
  const char* name;
  std::string payload;  // block text; empty means a block of length 0
  int64_t length;       // length field, -1 for the payload's size
  int siteShift;        // added to the block's site
  const char* log;
  bool emptied;  // the entries are cleared rather than kept
};

TEST(FileindexRead, RefusesDamagedBlocksWithTheirLogLine) {
  const std::vector<BadBlock> cases = {
      {"zero length", "", -1, 0, "content read file failed-----errno:", false},
      {"length past the end", "<PAGE1:9>", 4000, 0, "read_length is error cause it's negative. 4000", false},
      {"negative length", "<PAGE1:9>", 0xFFFFFFF0LL, 0, "read_length is error cause it's negative. -16", false},
      {"site in the last bytes", "<PAGE1:9>", -1, 11, "read_site is error", false},
      {"piece without colon", "<PAGE1:9><DIRTY>", -1, 0, "index entry format error:DIRTY", false},
      {"site not a number", "<PAGE1:x9>", -1, 0, "index entry format error:PAGE1:x9", false},
      {"site beyond 32 bits", "<PAGE1:4294967296>", -1, 0, "index entry format error", false},
      {"trailing digits text", "<PAGE1:9z>", -1, 0, "index entry format error", false},
      {"no entry at all", ">>", -1, 0, "m_fileindex_modulesiis is empty.", true},
  };
  for (const BadBlock& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    notetest::NoteFileBuilder b;
    const uint32_t site =
        c.length < 0 ? b.block(c.payload) : b.blockWithLength(static_cast<uint32_t>(c.length), c.payload);
    FILE* fp = openBuilt(dir, b);
    ASSERT_NE(fp, nullptr);
    Fileindex index = indexOf({{"PAGE7", 70}});
    testsupport::FileLogCapture log;
    EXPECT_FALSE(index.get_fileindex_modulesiis(fp, static_cast<int>(site) + c.siteShift));
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(entriesOf(index), c.emptied ? Entries{} : (Entries{{"PAGE7", 70}}));
    fclose(fp);
  }
}

// Reads an index block of the given text into `index`.
bool readIndexText(const std::string& text, Fileindex& index) {
  testsupport::TempDir dir;
  notetest::NoteFileBuilder b;
  const uint32_t at = b.block(text);
  b.tail(at);
  FILE* fp = openBuilt(dir, b);
  if (fp == nullptr) return false;
  const bool ok = index.get_fileindex_modulesiis(fp, static_cast<int>(at));
  fclose(fp);
  return ok;
}

// Sites are read as decimal integers: leading white space skipped, an
// optional sign, then digits to the end of the value.
TEST(FileindexRead, SitesWithLeadingWhiteSpaceOrSignAreRead) {
  const std::vector<std::pair<std::string, int>> cases = {
      {" 24", 24}, {"\t24", 24}, {"  +24", 24}, {" -3", -3}, {"\n\v\f\r 7", 7}, {"+0", 0},
  };
  for (const auto& [text, site] : cases) {
    SCOPED_TRACE("site text \"" + text + "\"");
    Fileindex index;
    testsupport::FileLogCapture log;
    EXPECT_TRUE(readIndexText("<FILE_FEATURE:24><PAGE1:" + text + ">", index));
    EXPECT_FALSE(log.contains("index entry format error"));
    EXPECT_EQ(entriesOf(index), (Entries{{"FILE_FEATURE", 24}, {"PAGE1", site}}));
  }
  // White space alone, a sign without digits, or white space after the sign
  // is no integer.
  for (const std::string text : {" ", " +", "+ 24", "- 3"}) {
    SCOPED_TRACE("site text \"" + text + "\"");
    Fileindex index;
    testsupport::FileLogCapture log;
    EXPECT_FALSE(readIndexText("<PAGE1:" + text + ">", index));
    EXPECT_TRUE(log.contains("index entry format error"));
  }
}

TEST(FileindexRead, RefusesNullStreamAndNegativeSite) {
  Fileindex index;
  testsupport::FileLogCapture log;
  FILE* none = nullptr;
  EXPECT_FALSE(index.get_fileindex_modulesiis(none, 24));
  EXPECT_TRUE(log.contains("ERROR para fp is null"));
  testsupport::TempDir dir;
  notetest::NoteFileBuilder b;
  b.index({{"PAGE1", 24}});
  FILE* fp = openBuilt(dir, b);
  EXPECT_FALSE(index.get_fileindex_modulesiis(fp, -1));
  EXPECT_TRUE(log.contains("read_site is error cause it's negative"));
  fclose(fp);
}

TEST(FileindexInsert, PageInsertionRenumbersOnlyWhenThePageExists) {
  struct Case {
    Entries before;
    std::string key;
    Entries after;
  };
  const std::vector<Case> cases = {
      {{{"PAGE1", 100}, {"PAGE2", 200}, {"PAGE3", 300}, {"FILE_FEATURE", 24}},
       "PAGE2",
       {{"PAGE1", 100}, {"PAGE2", 999}, {"PAGE3", 200}, {"PAGE4", 300}, {"FILE_FEATURE", 24}}},
      {{{"PAGE1", 100}, {"PAGE2", 200}, {"PAGE3", 300}},
       "PAGE4",
       {{"PAGE1", 100}, {"PAGE2", 200}, {"PAGE3", 300}, {"PAGE4", 999}}},
      {{{"PAGE7", 700}, {"PAGE1", 100}, {"PAGE2", 200}},
       "PAGE5",
       {{"PAGE1", 100}, {"PAGE2", 200}, {"PAGE5", 999}, {"PAGE7", 700}}},
      {{{"PAGE9", 900}, {"PAGE10", 1000}},
       "PAGE9",
       {{"PAGE9", 999}, {"PAGE10", 900}, {"PAGE11", 1000}}},
      {{{"PAGE1", 100}}, "STYLE_grid", {{"PAGE1", 100}, {"STYLE_grid", 999}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Fileindex index = indexOf(c.before);
    EXPECT_EQ(index.insert_modulesii(c.key, 999), 0);
    EXPECT_EQ(entriesOf(index), c.after);
  }
}

TEST(FileindexInsert, EmptyKeyIsRefused) {
  Fileindex index = indexOf({{"PAGE1", 100}});
  testsupport::FileLogCapture log;
  EXPECT_EQ(index.insert_modulesii("", 5), 24);
  EXPECT_TRUE(log.contains("ERROR para key is null"));
  EXPECT_EQ(entriesOf(index), (Entries{{"PAGE1", 100}}));
}

TEST(FileindexInsert, AnnotationKeysFollowTheirPages) {
  Fileindex index = indexOf({{"TITLE_00120001000200030004", 12},
                             {"TITLE_00030010001000100010", 3},
                             {"TITLE_00020010001000100010", 2},
                             {"KEYWORD_00050001", 5}});
  EXPECT_EQ(index.insert_titlefeature_moduleitems({{"TITLE_00030000000000000000", "77"}}, 3), 0);
  EXPECT_EQ(entriesOf(index), (Entries{{"TITLE_00020010001000100010", 2},
                                       {"TITLE_00030000000000000000", 77},
                                       {"TITLE_00040010001000100010", 3},
                                       {"TITLE_00130001000200030004", 12},
                                       {"KEYWORD_00050001", 5}}));
  EXPECT_EQ(index.insert_keywordfeature_moduleitems({}, 5), 0);
  EXPECT_EQ(index.fetch_module_site_by_key("KEYWORD_00060001"), 5);
}

TEST(FileindexInsert, LinkInsertionRenumbersOneDirection) {
  const Entries before = {{"LINKO_00030000000000000000", 30}, {"LINKI_00030000000000000000", 31}};
  Fileindex out = indexOf(before);
  out.insert_linkfeature_moduleitems({}, 3, 0);
  EXPECT_EQ(entriesOf(out), (Entries{{"LINKO_00040000000000000000", 30}, {"LINKI_00030000000000000000", 31}}));
  Fileindex in = indexOf(before);
  in.insert_linkfeature_moduleitems({}, 1, 1);
  EXPECT_EQ(entriesOf(in), (Entries{{"LINKO_00030000000000000000", 30}, {"LINKI_00040000000000000000", 31}}));
}

TEST(FileindexInsert, KeysWithoutDigitsOrAtTheLastPageStay) {
  Fileindex index = indexOf({{"TITLE_ab120000000000000000", 1}, {"TITLE_9999", 2}, {"TITLE_", 3}});
  testsupport::FileLogCapture log;
  index.insert_titlefeature_moduleitems({}, 1);
  EXPECT_EQ(index.fetch_module_site_by_key("TITLE_ab120000000000000000"), 1);
  EXPECT_EQ(index.fetch_module_site_by_key("TITLE_9999"), 2);
  EXPECT_EQ(index.fetch_module_site_by_key("TITLE_"), 3);
  EXPECT_TRUE(log.contains("page number exceeds four digits"));
}

TEST(FileindexLookup, AbsentEntriesAnswerTheirOwnValue) {
  Fileindex index = indexOf({{"PAGE1", 100}, {"STYLE_grid", 40}, {"PAGE1", 555}});
  EXPECT_EQ(index.fetch_module_site_by_key("PAGE1"), 100);  // the first wins
  EXPECT_EQ(index.fetch_module_site_by_key("PAGE2"), -1);
  EXPECT_EQ(index.fetch_modulesii_site_for_page("PAGE", 1), 100);
  EXPECT_EQ(index.fetch_modulesii_site_for_page("PAGE", 3), -1);
  EXPECT_EQ(index.fetch_modulesii_site_for_style("STYLE_", "grid"), 40);
  EXPECT_EQ(index.fetch_modulesii_site_for_style("STYLE_", "dots"), 0);
  EXPECT_EQ(index.fetch_modulesii_site_for_pdfstylelist(), 0);
  EXPECT_EQ(index.fetch_modulesiis_totalnum("PAGE"), 2);
  EXPECT_TRUE(index.is_style_exists("grid"));
  EXPECT_FALSE(index.is_style_exists("gri"));
  testsupport::FileLogCapture log;
  EXPECT_EQ(index.fetch_module_site_by_key(""), -1);
  EXPECT_EQ(index.fetch_modulesii_site_for_page("", 1), -1);
  EXPECT_EQ(index.fetch_modulesii_site_for_style("", "grid"), 0);
  EXPECT_EQ(index.fetch_modulesiis_totalnum(""), 0);
  EXPECT_EQ(log.count("ERROR para key is null"), 4);
}

TEST(FileindexChange, PageSiteChangeResults) {
  Fileindex index = indexOf({{"PAGE1", 100}, {"PAGE9", 0}});
  testsupport::FileLogCapture log;
  EXPECT_EQ(index.change_modulesii_site_for_page("PAGE", 3, 5), 5);
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(index.change_modulesii_site_for_page("PAGE", 9, 5), 4);
  EXPECT_TRUE(log.contains("page module not exist:9"));
  EXPECT_EQ(index.change_modulesii_site_for_page("PAGE", 1, 123), 0);
  EXPECT_EQ(index.fetch_module_site_by_key("PAGE1"), 123);
  EXPECT_EQ(index.change_modulesii_site_for_page("", 1, 1), 24);
  EXPECT_EQ(index.change_modulesii_site_by_key("", 1), 24);
  EXPECT_EQ(log.count("ERROR para iIndexKey is null"), 2);
  EXPECT_EQ(index.change_modulesii_site_by_key("PAGE2", 1), 5);
  EXPECT_EQ(index.change_modulesii_site_by_key("PAGE9", 90), 0);
  EXPECT_EQ(index.fetch_module_site_by_key("PAGE9"), 90);
}

TEST(FileindexChange, DirtyCounter) {
  Fileindex index = indexOf({{"PAGE1", 100}});
  DIRTYDATA off;
  off.count = 4;
  testsupport::FileLogCapture log;
  EXPECT_EQ(index.change_modulesii_site_for_dirtypages(off), 0);
  EXPECT_EQ(off.count, 4u);
  EXPECT_EQ(entriesOf(index), (Entries{{"PAGE1", 100}}));
  EXPECT_TRUE(log.contains("dirtydata off"));

  DIRTYDATA on;
  on.on = true;
  on.count = 6;
  EXPECT_EQ(index.change_modulesii_site_for_dirtypages(on), 0);
  EXPECT_EQ(on.count, 7u);
  EXPECT_EQ(entriesOf(index), (Entries{{"PAGE1", 100}, {"DIRTY", 7}}));
  EXPECT_TRUE(log.contains("dirtydata on, generate dirty pages:7"));
  EXPECT_TRUE(log.contains("dirty moudle not exist, add one directly."));
  EXPECT_EQ(index.change_modulesii_site_for_dirtypages(on), 0);
  EXPECT_EQ(entriesOf(index), (Entries{{"PAGE1", 100}, {"DIRTY", 8}}));
}

TEST(FileindexChange, PdfStyleListIsAddedWhenMissing) {
  Fileindex index;
  testsupport::FileLogCapture log;
  EXPECT_EQ(index.change_modulesii_site_for_pdfstylelist(300), 0);
  EXPECT_TRUE(log.contains("pdf style list moudle not exist, add one directly."));
  EXPECT_EQ(index.change_modulesii_site_for_pdfstylelist(400), 0);
  EXPECT_EQ(entriesOf(index), (Entries{{"PDFSTYLELIST", 400}}));
  EXPECT_EQ(index.fetch_modulesii_site_for_pdfstylelist(), 400);
}

TEST(FileindexAssort, TenListsByPrefix) {
  Fileindex index = indexOf({{"STICKERRECT", 1},  {"PDFSTYLELIST", 2}, {"STYLE_grid", 3}, {"STYLEX", 4},
                             {"COVER_0", 0},      {"PAGE2", 5},        {"PAGE10", 6},     {"KEYWORD_00010002", 7},
                             {"TITLE_0001", 8},   {"FILE_FEATURE", 9}, {"LINKO_0001", 10}, {"LINKI_0001", 11},
                             {"DIRTY", 12}});
  std::vector<ModuleItem> l[10];
  index.assort_fileindex_module_by_key(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9]);
  auto keys = [](const std::vector<ModuleItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.key + "=" + i.value);
    return out;
  };
  using K = std::vector<std::string>;
  EXPECT_EQ(keys(l[0]), (K{"COVER_0=0"}));
  EXPECT_EQ(keys(l[1]), (K{"STYLEX=4", "STYLE_grid=3"}));
  EXPECT_EQ(keys(l[2]), (K{"PAGE2=5", "PAGE10=6"}));
  EXPECT_EQ(keys(l[3]), (K{"KEYWORD_00010002=7"}));
  EXPECT_EQ(keys(l[4]), (K{"TITLE_0001=8"}));
  EXPECT_EQ(keys(l[5]), (K{"FILE_FEATURE=9"}));
  EXPECT_EQ(keys(l[6]), (K{"LINKO_0001=10"}));
  EXPECT_EQ(keys(l[7]), (K{"LINKI_0001=11"}));
  EXPECT_EQ(keys(l[8]), (K{"DIRTY=12"}));
  EXPECT_EQ(keys(l[9]), (K{"PDFSTYLELIST=2"}));
  size_t total = 0;
  for (const auto& list : l) total += list.size();
  EXPECT_EQ(total, 12u);  // STICKERRECT in none
}

TEST(FileindexAssort, PrefixSelections) {
  Fileindex index = indexOf({{"PAGE10", 1}, {"FILE_FEATURE", 2}, {"PAGE2", 3}});
  std::vector<ModuleItem> items = {{"stale", "x"}};
  index.assort_fileindex_moduleitem_no_sort(items, "PAGE");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "PAGE10");
  index.assort_fileindex_moduleitem(items, "PAGE");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "PAGE2");
  EXPECT_EQ(items[1].value, "1");
  std::vector<ModuleQvIndexItem> in, notIn;
  index.assort_fileindex_modulesii(in, "PAGE");
  index.assort_fileindex_modulesii_not_in(notIn, "PAGE");
  EXPECT_EQ(in.size(), 2u);
  ASSERT_EQ(notIn.size(), 1u);
  EXPECT_EQ(notIn[0].key, "FILE_FEATURE");
}

TEST(FileindexPages, CountsAndNumbers) {
  Fileindex a = indexOf({{"PAGE10", 1}, {"PAGE2", 2}, {"DIRTY", 3}});
  EXPECT_EQ(a.get_all_page_nums(), (std::vector<int>{2, 10}));
  EXPECT_EQ(a.get_total_pages_count(), 2);
  EXPECT_EQ(a.m_fileindex_modulesiis[0].key, "PAGE10");  // not sorted
  Fileindex b = indexOf({{"PAGE3", 1}, {"PAGE1", 2}});
  EXPECT_EQ(b.get_all_page_nums(), (std::vector<int>{1, 3}));
}

TEST(FileindexItems, ItemsInAndOutAreLocaleIndependent) {
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  Fileindex index;
  std::vector<ModuleItem> in = {{"PAGE2", " 123456abc"}, {"PAGE1", "-5"}, {"DIRTY", "none"}};
  index.set_fileindex_modulesiis(in);
  EXPECT_EQ(entriesOf(index), (Entries{{"PAGE1", -5}, {"PAGE2", 123456}, {"DIRTY", 0}}));
  index.append_moduleitems_tail({{"FILE_FEATURE", "1234567"}});
  std::vector<ModuleItem> out;
  index.get_fileindex_moduleitems(out);
  std::locale::global(saved);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].value, "-5");
  EXPECT_EQ(out[1].value, "123456");
  EXPECT_EQ(out[2].key, "DIRTY");
  EXPECT_EQ(out[3].value, "1234567");
}

}  // namespace
