// Title and keyword reading: selection through the index keys, numbering in
// key order, the per-page and note-wide lists and their export variants,
// and the keyword text blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_text.h"
#include "support/note_reader_fixture.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<std::pair<std::string, int64_t>>;

// Builds notes byte by byte and checks how titles and keywords are found in them. Blocks and
// modules are written first and their places collected as index entries; the index and tail come
// last, because they refer to those places. The loaders then select entries by key, read the
// module behind each one and, for keywords, a separate text block. Numbers in keys are padded to
// four digits, so that sorting keys as text also sorts by page and then by top. Single loads,
// lists and export lists are compared, mainly in how they number items and how they fail.
std::string four(int v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// ---- Titles -------------------------------------------------------------------

struct TitleDef {
  // The defaults for the last two let the tables leave out the bitmap and the broken mark.
  TitleDef(int page_, int x_, int y_, int w_, int h_, int style_, std::string bitmap_ = "", bool broken_ = false)
      : page(page_), x(x_), y(y_), w(w_), h(h_), style(style_), bitmap(std::move(bitmap_)), broken(broken_) {}
  int page;
  int x, y, w, h;
  int style;
  std::string bitmap;  // bytes of the bitmap block; none when empty
  bool broken;         // the index names a block that is no module
  std::string rect;    // TITLERECT text; the rectangle's text when empty
};

// The key holds page, top, left, height and width: page 2 with the rectangle 10,500,200,40 gives
// TITLE_00020500001000400200. Page and top come first, so key order is reading order from the top
// of each page.
std::string titleKey(const TitleDef& t) {
  return "TITLE_" + four(t.page) + four(t.y) + four(t.x) + four(t.h) + four(t.w);
}

// Here the order is left, top, width, height, unlike the key, which puts top before left and
// height before width.
std::string rectText(int x, int y, int w, int h) {
  return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
}

// A note of `pages` pages with the titles in the given index order.
NoteFileBuilder buildTitles(int pages, const std::vector<TitleDef>& titles) {
  NoteFileBuilder b;
  Entries entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}, {"FILE_ID", "Fnote"}})}};
  for (int p = 1; p <= pages; ++p) entries.emplace_back("PAGE" + std::to_string(p), b.module({{"PAGEID", "P" + std::to_string(p)}}));
  // Written in any case; only a title marked broken has its index entry pointed here.
  const uint32_t garbage = b.block("not a module");
  for (const TitleDef& t : titles) {
    // A title without a bitmap stores 0 as the block's place.
    const uint32_t bitmap = t.bitmap.empty() ? 0 : b.block(t.bitmap);
    // Only the stored text is replaced; the key is still made from the numbers, so a title with a
    // bad rectangle keeps its position and is counted.
    const std::string rect = t.rect.empty() ? rectText(t.x, t.y, t.w, t.h) : t.rect;
    const uint32_t site = t.broken ? garbage
                                   : b.module({{"TITLESEQNO", "0"},
                                               {"TITLELEVEL", "1"},
                                               {"TITLERECT", rect},
                                               {"TITLERECTORI", rect},
                                               {"TITLEBITMAP", std::to_string(bitmap)},
                                               {"TITLEPROTOCOL", "KELVO_RLE"},
                                               {"TITLESTYLE", std::to_string(t.style)}});
    // Entries keep the order of the table, so a test can give the loader an index that is not
    // sorted by key.
    entries.emplace_back(titleKey(t), site);
  }
  b.tail(b.index(entries));
  return b;
}

// Page 2 holds two titles, the lower one first in the index; page 1 one.
const std::vector<TitleDef> kThreeTitles = {
    {2, 10, 500, 200, 40, 1000005, "\x11\x22\x33"},
    {1, 5, 300, 100, 20, 1000001, ""},
    {2, 30, 100, 150, 30, 1000007, "\x44\x55"},
};

struct TitleSeen {
  std::string rect;
  int style;
  bool operator==(const TitleSeen& o) const { return rect == o.rect && style == o.style; }
};

// Puts the fields in one row so that a whole title can be compared at once. The order is x, y,
// width, height, page_num, list_seq, page_index, title_num, style.
std::vector<int> asInts(const TitleInfo& t) {
  return {t.x, t.y, t.width, t.height, t.page_num, t.list_seq, t.page_index, t.title_num, t.style};
}

class TitleReadTest : public notetest::ReaderTest {};

}  // namespace

TEST_F(TitleReadTest, PageTitlesCountInKeyOrderWithBothForms) {
  const std::string path = make("t.note", buildTitles(3, kThreeTitles));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  struct Case {
    int page, n, code;
    std::string rect;
    int style;
  };
  // On page 2 the title at top 100 is number 1, although the index names the one at top 500 first.
  // Numbers start at 1, so 0 and 3 give 6, while a page without titles gives 4. In both failures
  // the record keeps its initial "none" and 1000000.
  const std::vector<Case> cases = {
      {2, 1, 0, "30,100,150,30", 1000007}, {2, 2, 0, "10,500,200,40", 1000005}, {1, 1, 0, "5,300,100,20", 1000001},
      {2, 0, 6, "none", 1000000},          {2, 3, 6, "none", 1000000},          {3, 1, 4, "none", 1000000},
  };
  for (const Case& c : cases) {
    // Form 0 lets the loader read the index from the path, form 1 passes the index loaded above;
    // both must agree in code and content.
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE("page " + std::to_string(c.page) + " n " + std::to_string(c.n) + " form " + std::to_string(form));
      FileLogCapture log;
      // A new record for each pass, so that the initial values are visible after a failure.
      Titlefeature title;
      const int code = form == 0 ? loader.load_page_titlefeature(title, path, c.page, c.n, false)
                                 : loader.load_page_titlefeature(title, index, path, c.page, c.n, false);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(title.TITLERECT, c.rect);
      EXPECT_EQ(title.TITLESTYLE, c.style);
      if (c.code == 6) {
        EXPECT_TRUE(log.contains("Title title_num incorrect"));
      }
      if (c.code == 4) {
        EXPECT_TRUE(log.contains("No Title"));
      }
    }
  }
}

TEST_F(TitleReadTest, BitmapIsReadOnlyWhenAsked) {
  const std::string path = make("t.note", buildTitles(3, kThreeTitles));
  QvfileLoad loader;
  Titlefeature without;
  ASSERT_EQ(loader.load_page_titlefeature(without, path, 2, 2, false), 0);
  // The title does have a three-byte bitmap; with the flag off its length stays 0.
  EXPECT_EQ(without.m_compress_title_len, 0);
  Titlefeature with;
  ASSERT_EQ(loader.load_page_titlefeature(with, path, 2, 2, true), 0);
  ASSERT_EQ(with.m_compress_title_len, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(with.m_compress_title_data), 3), "\x11\x22\x33");
  Titlefeature note;
  // Title 2 of the note is the first one on page 2, after the single title of page 1, so the two
  // bytes of the title at top 100 are expected.
  ASSERT_EQ(loader.load_note_titlefeature(note, path, 2, true), 0);
  ASSERT_EQ(note.m_compress_title_len, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(note.m_compress_title_data), 2), "\x44\x55");
}

TEST_F(TitleReadTest, MissingFileAndUnreadableIndex) {
  const std::string missing = dir_.file("missing.note");
  // Starts like a note but has no index, so the file opens and the failure comes one step later
  // than for the missing file.
  const std::string bad = make("bad.note", std::string("note") + "QV_FILE_VER_20260016" + "no index here");
  QvfileLoad loader;
  for (const std::string& path : {missing, bad}) {
    SCOPED_TRACE(path);
    FileLogCapture log;
    Titlefeature title;
    Fileindex index;
    std::vector<TitleInfo> infos;
    std::vector<int> pages = {1};
    const bool exists = path == bad;
    // The single loads tell the cases apart, 2 for the missing file and 3 for the unreadable
    // index. The counts turn both into 0 and the lists turn both into 5.
    EXPECT_EQ(loader.load_page_titlefeature(title, path, 1, 1, false), exists ? 3 : 2);
    EXPECT_EQ(loader.load_note_titlefeature(title, path, 1, false), exists ? 3 : 2);
    EXPECT_EQ(loader.get_note_title_pagenum(title, path, 1), 0);
    EXPECT_EQ(loader.get_file_titles_num(path), 0);
    EXPECT_EQ(loader.get_page_titles_num(path, 1), 0);
    EXPECT_EQ(loader.load_note_title_list(path, infos), 5);
    EXPECT_EQ(loader.load_note_title_list_for_export(path, pages, infos), 5);
    EXPECT_TRUE(loader.get_page_titles_titleinfo(path, 1).empty());
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(log.contains(exists ? "load_fileindex error" : "file_path not exist"));
    EXPECT_TRUE(log.contains("no title exist"));
  }
}

TEST_F(TitleReadTest, NoteTitlesAndTheirPages) {
  const std::string path = make("t.note", buildTitles(3, kThreeTitles));
  QvfileLoad loader;
  EXPECT_EQ(loader.get_file_titles_num(path), 3);
  EXPECT_EQ(loader.get_page_titles_num(path, 2), 2);
  EXPECT_EQ(loader.get_page_titles_num(path, 1), 1);
  EXPECT_EQ(loader.get_page_titles_num(path, 3), 0);
  // Pages come in ascending order and titles by top within a page, although the table starts with
  // page 2's lower title.
  const std::vector<std::pair<int, std::string>> expected = {{1, "5,300,100,20"}, {2, "30,100,150,30"}, {2, "10,500,200,40"}};
  for (int n = 1; n <= 3; ++n) {
    Titlefeature title;
    EXPECT_EQ(loader.load_note_titlefeature(title, path, n, false), 0);
    // Title numbers start at 1 and the table at 0, hence n - 1.
    EXPECT_EQ(title.TITLERECT, expected[n - 1].second);
    EXPECT_EQ(loader.get_note_title_pagenum(title, path, n), expected[n - 1].first);
  }
  Titlefeature title;
  EXPECT_EQ(loader.load_note_titlefeature(title, path, 0, false), 6);
  EXPECT_EQ(loader.load_note_titlefeature(title, path, 4, false), 6);
  // Where the load reports 6 for a number out of range, the page lookup gives 0, which no title's
  // page has here.
  EXPECT_EQ(loader.get_note_title_pagenum(title, path, 0), 0);
  EXPECT_EQ(loader.get_note_title_pagenum(title, path, 4), 0);
}

TEST_F(TitleReadTest, TitleListOfTheNote) {
  const std::string path = make("t.note", buildTitles(3, kThreeTitles));
  QvfileLoad loader;
  std::vector<TitleInfo> infos(1);  // kept: lists are appended to
  infos[0].x = 77;
  ASSERT_EQ(loader.load_note_title_list(path, infos), 0);
  ASSERT_EQ(infos.size(), 4u);
  EXPECT_EQ(infos[0].x, 77);
  // list_seq runs from 1 over the whole note and does not count the entry already in the list.
  // page_index and title_num stay 0, as they are filled only for exports.
  EXPECT_EQ(asInts(infos[1]), (std::vector<int>{5, 300, 100, 20, 1, 1, 0, 0, 1000001}));
  EXPECT_EQ(asInts(infos[2]), (std::vector<int>{30, 100, 150, 30, 2, 2, 0, 0, 1000007}));
  EXPECT_EQ(asInts(infos[3]), (std::vector<int>{10, 500, 200, 40, 2, 3, 0, 0, 1000005}));
}

TEST_F(TitleReadTest, ExportListFollowsKeyOrderAndCountsWithinPages) {
  // Page 5 has two titles, page 2 two, page 3 one (not exported).
  const std::vector<TitleDef> titles = {
      {5, 1, 700, 10, 10, 1000051, ""}, {2, 2, 900, 20, 20, 1000021, ""}, {3, 3, 50, 30, 30, 1000031, ""},
      {5, 4, 100, 40, 40, 1000052, ""}, {2, 5, 10, 50, 50, 1000022, ""},
  };
  const std::string path = make("t.note", buildTitles(5, titles));
  QvfileLoad loader;
  // page_index is the position in this list, so page 5 gets 0 and page 2 gets 1, yet the titles of
  // page 2 still come first.
  std::vector<int> pages = {5, 2};
  std::vector<TitleInfo> infos;
  ASSERT_EQ(loader.load_note_title_list_for_export(path, pages, infos), 0);
  ASSERT_EQ(infos.size(), 4u);
  // Listed in key order; title_num counts in the (here unsorted) index order.
  EXPECT_EQ(asInts(infos[0]), (std::vector<int>{5, 10, 50, 50, 2, 1, 1, 2, 1000022}));
  // The title at top 900 is second in the list but has title_num 1, because its entry precedes the
  // one at top 10 in the index.
  EXPECT_EQ(asInts(infos[1]), (std::vector<int>{2, 900, 20, 20, 2, 2, 1, 1, 1000021}));
  // list_seq goes on from 2 to 3: the title of page 3, which is not exported, leaves no gap.
  EXPECT_EQ(asInts(infos[2]), (std::vector<int>{4, 100, 40, 40, 5, 3, 0, 2, 1000052}));
  EXPECT_EQ(asInts(infos[3]), (std::vector<int>{1, 700, 10, 10, 5, 4, 0, 1, 1000051}));

  // Page 4 exists but has no title. The four entries from the call before stay in the list.
  std::vector<int> none = {4};
  FileLogCapture log;
  EXPECT_EQ(loader.load_note_title_list_for_export(path, none, infos), 4);
  EXPECT_TRUE(log.contains("No Title"));
  EXPECT_EQ(infos.size(), 4u);
}

TEST_F(TitleReadTest, ExportTitleNumbersRestartPerPageInAWrittenIndex) {
  // Index in the order the writers leave it: sorted by key.
  const std::vector<TitleDef> titles = {
      {2, 5, 10, 50, 50, 1000022, ""}, {2, 2, 900, 20, 20, 1000021, ""}, {5, 4, 100, 40, 40, 1000052, ""},
      {5, 1, 700, 10, 10, 1000051, ""}};
  const std::string path = make("t.note", buildTitles(5, titles));
  QvfileLoad loader;
  std::vector<int> pages = {5, 2};
  std::vector<TitleInfo> infos;
  ASSERT_EQ(loader.load_note_title_list_for_export(path, pages, infos), 0);
  ASSERT_EQ(infos.size(), 4u);
  // The columns are page_num, list_seq, page_index and title_num. list_seq continues across pages,
  // while title_num begins again at 1 on page 5.
  const std::vector<std::vector<int>> expected = {{2, 1, 1, 1}, {2, 2, 1, 2}, {5, 3, 0, 1}, {5, 4, 0, 2}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((std::vector<int>{infos[i].page_num, infos[i].list_seq, infos[i].page_index, infos[i].title_num}),
              expected[i]);
  }
}

TEST_F(TitleReadTest, NoteWithoutTitles) {
  const std::string path = make("t.note", buildTitles(2, {}));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  std::vector<Titlefeature> records(1);
  FileLogCapture log;
  // For the record list a note without titles is a success that leaves the records alone; the info
  // list gives 5 and the single loads give 4.
  EXPECT_EQ(loader.load_note_titlefeature_list(records, index, path), 0);
  EXPECT_EQ(records.size(), 1u);
  bool info = false;
  // The severity is checked along with the text, since here the line must be information and not
  // an error.
  for (const auto& line : log.lines()) info |= line.text == "No Title" && line.severity == google::GLOG_INFO;
  EXPECT_TRUE(info);
  std::vector<TitleInfo> infos;
  EXPECT_EQ(loader.load_note_title_list(path, infos), 5);
  Titlefeature title;
  EXPECT_EQ(loader.load_page_titlefeature(title, path, 1, 1, false), 4);
  EXPECT_EQ(loader.load_note_titlefeature(title, path, 1, false), 4);
  EXPECT_TRUE(loader.get_page_titles_titleinfo(path, 1).empty());
}

TEST_F(TitleReadTest, RecordListHoldsEveryTitleWithItsBitmap) {
  const std::string path = make("t.note", buildTitles(3, kThreeTitles));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  std::vector<Titlefeature> records;
  // No flag is passed, but the bitmaps are read; a title without one keeps length 0.
  ASSERT_EQ(loader.load_note_titlefeature_list(records, index, path), 0);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].TITLERECT, "5,300,100,20");
  EXPECT_EQ(records[0].m_compress_title_len, 0);
  EXPECT_EQ(records[1].TITLERECT, "30,100,150,30");
  ASSERT_EQ(records[1].m_compress_title_len, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(records[1].m_compress_title_data), 2), "\x44\x55");
  EXPECT_EQ(records[2].m_compress_title_len, 3);
  // The file is checked even though the index is already loaded.
  EXPECT_EQ(loader.load_note_titlefeature_list(records, index, dir_.file("missing")), 2);
}

TEST_F(TitleReadTest, UnreadableTitleAmongThree) {
  // Page 1: titles at tops 100, 200 (broken), 300.
  const std::vector<TitleDef> titles = {
      {1, 1, 100, 10, 10, 1000001, ""}, {1, 2, 200, 20, 20, 1000002, "", true}, {1, 3, 300, 30, 30, 1000003, ""}};
  const std::string path = make("t.note", buildTitles(1, titles));
  QvfileLoad loader;
  FileLogCapture log;
  // The page's list passes over the broken title and goes on to the third, with one log line that
  // names it by its number, 2.
  const std::vector<TitleInfo> perPage = loader.get_page_titles_titleinfo(path, 1);
  ASSERT_EQ(perPage.size(), 2u);
  // Only the rectangle and the style are filled in; page_num stays 0 too, so the caller has to
  // remember the page.
  EXPECT_EQ(asInts(perPage[0]), (std::vector<int>{1, 100, 10, 10, 0, 0, 0, 0, 1000001}));
  EXPECT_EQ(asInts(perPage[1]), (std::vector<int>{3, 300, 30, 30, 0, 0, 0, 0, 1000003}));
  EXPECT_EQ(log.count("load_page_titlefeature error. title_index:2"), 1);

  std::vector<TitleInfo> infos;
  // The note's list stops at the broken title instead: it gives 6 and keeps only the title before
  // it, so a caller can hold a partial list after an error.
  EXPECT_EQ(loader.load_note_title_list(path, infos), 6);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].y, 100);
  EXPECT_TRUE(log.contains("read_moduleitem_from_file error"));
}

TEST_F(TitleReadTest, RectangleThatIsNoRectangle) {
  std::vector<TitleDef> titles = {{1, 1, 100, 10, 10, 1000001, ""}, {1, 2, 200, 20, 20, 1000002, ""}};
  // The module can be read and the key is sound; only the rectangle's text fails to parse. The
  // outcome is the same as for a broken module: the page's list skips it and the note's list stops
  // with 6.
  titles[1].rect = "none";
  const std::string path = make("t.note", buildTitles(1, titles));
  QvfileLoad loader;
  FileLogCapture log;
  const std::vector<TitleInfo> perPage = loader.get_page_titles_titleinfo(path, 1);
  ASSERT_EQ(perPage.size(), 1u);
  EXPECT_EQ(perPage[0].y, 100);
  std::vector<TitleInfo> infos;
  EXPECT_EQ(loader.load_note_title_list(path, infos), 6);
  EXPECT_EQ(infos.size(), 1u);
  EXPECT_TRUE(log.contains("TITLERECT error"));
}

TEST_F(TitleReadTest, KeyWithoutPageDigits) {
  NoteFileBuilder b;
  // The module itself can be read; only its key, TITLE_ab, has no digits for a page.
  const uint32_t t = b.module({{"TITLERECT", "1,2,3,4"}, {"TITLESTYLE", "1000009"}});
  b.tail(b.index({{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}})}, {"PAGE1", b.module({{"PAGEID", "P1"}})},
                  {"TITLE_ab", t}}));
  const std::string path = make("t.note", b);
  QvfileLoad loader;
  Titlefeature title;
  EXPECT_EQ(loader.get_file_titles_num(path), 1);
  // The prefix is enough for the title to be counted, but without digits its page is 0.
  EXPECT_EQ(loader.get_note_title_pagenum(title, path, 1), 0);
  std::vector<TitleInfo> infos;
  // The note's list needs the page and fails with 6, while the export finds no title on page 1 and
  // gives 4.
  EXPECT_EQ(loader.load_note_title_list(path, infos), 6);
  EXPECT_TRUE(infos.empty());
  std::vector<int> pages = {1};
  EXPECT_EQ(loader.load_note_title_list_for_export(path, pages, infos), 4);
  // Loading by number uses only the entry's position and its module, so it works without a page.
  EXPECT_EQ(loader.load_note_titlefeature(title, path, 1, false), 0);
  EXPECT_EQ(title.TITLESTYLE, 1000009);
}

// ---- Keywords -----------------------------------------------------------------

namespace {

struct KeywordDef {
  int page;
  int top;
  std::string text;
};

// Keyword modules as the creator writes them (five items) and their text
// blocks, in the given index order.
NoteFileBuilder buildKeywords(int pages, const std::vector<KeywordDef>& keywords) {
  NoteFileBuilder b;
  Entries entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}})}};
  for (int p = 1; p <= pages; ++p) entries.emplace_back("PAGE" + std::to_string(p), b.module({{"PAGEID", "P" + std::to_string(p)}}));
  for (const KeywordDef& k : keywords) {
    // The text block comes first, because the module stores its place in KEYWORDSITE.
    const uint32_t text = b.block(k.text);
    const std::string rect = "10," + std::to_string(k.top) + ",50,20";
    // The stored page is 0 in each module, yet the tests expect 3, 1 and 7, so the page has to
    // come from the key.
    const uint32_t site = b.module({{"KEYWORDPAGE", "0"},
                                    {"KEYWORDSEQNO", "0"},
                                    {"KEYWORDRECT", rect},
                                    {"KEYWORDRECTORI", rect},
                                    {"KEYWORDSITE", std::to_string(text)}});
    // Page 3 and top 200 give KEYWORD_00030200, which sorts before the keyword at top 800.
    entries.emplace_back("KEYWORD_" + four(k.page) + four(k.top), site);
  }
  b.tail(b.index(entries));
  return b;
}

// The last text has a zero byte inside. Its length, 3 + 1 + 4 = 8, must be given, or the string
// would end at "cut".
const std::vector<KeywordDef> kKeywords = {
    {3, 800, "lower"}, {1, 50, "first"}, {3, 200, "higher"}, {7, 10, std::string("cut\0rest", 8)}};

// Writes each keyword as text/length/page/index, so that a whole list is compared in one line.
std::vector<std::string> describe(const std::vector<KeywordInfo>& infos) {
  std::vector<std::string> out;
  for (const KeywordInfo& k : infos) {
    out.push_back(k.keyword + "/" + std::to_string(k.keyword_len) + "/" + std::to_string(k.page_num) + "/" +
                  std::to_string(k.keyword_index));
  }
  return out;
}

class KeywordReadTest : public notetest::ReaderTest {};

TEST_F(TitleReadTest, PageTitleRectangles) {
  const std::vector<TitleDef> titles = {
      {1, 1, 100, 10, 10, 1000001, ""}, {1, 2, 200, 20, 20, 1000002, "", true}, {1, 3, 300, 30, 30, 1000003, ""},
      {2, 7, 50, 5, 6, 1000004, ""}};
  std::vector<TitleDef> withNone = titles;
  // Entry 3 is the only title of page 2, so that page ends up with no rectangle at all.
  withNone[3].rect = "none";
  const std::string path = make("t.note", buildTitles(2, withNone));
  QvfileLoad loader;
  FileLogCapture log;
  // The broken second title is left out and the third still follows. The page with only a bad
  // rectangle, the page without titles and the missing file all give an empty list.
  EXPECT_EQ(loader.get_page_titles_rect(path, 1), (std::vector<cv::Rect>{{1, 100, 10, 10}, {3, 300, 30, 30}}));
  EXPECT_EQ(log.count("load_page_titlefeature error. title_index:2"), 1);
  EXPECT_TRUE(loader.get_page_titles_rect(path, 2).empty());
  EXPECT_TRUE(loader.get_page_titles_rect(path, 3).empty());
  EXPECT_TRUE(loader.get_page_titles_rect(dir_.file("missing"), 1).empty());
}

}  // namespace

TEST_F(KeywordReadTest, PageKeywordsInKeyOrder) {
  const std::string path = make("k.note", buildKeywords(7, kKeywords));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  struct Case {
    int page, n, code;
    std::string text;
    int page_field;
  };
  // Numbering follows the keys as for titles: "higher" is number 1 on page 3 although "lower"
  // stands first in the index. After 6 or 4 the record still has its initial text "none" and page
  // 0.
  const std::vector<Case> cases = {{3, 1, 0, "higher", 3}, {3, 2, 0, "lower", 3}, {1, 1, 0, "first", 1},
                                   {3, 0, 6, "none", 0},   {3, 3, 6, "none", 0},  {2, 1, 4, "none", 0}};
  for (const Case& c : cases) {
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE("page " + std::to_string(c.page) + " n " + std::to_string(c.n) + " form " + std::to_string(form));
      FileLogCapture log;
      Keywordfeature keyword;
      const int code = form == 0 ? loader.load_page_keywordfeature(keyword, path, c.page, c.n)
                                 : loader.load_page_keywordfeature(keyword, index, path, c.page, c.n);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(keyword.KEYWORD, c.text);
      EXPECT_EQ(keyword.KEYWORDPAGE, c.page_field);
      if (c.code == 4) {
        EXPECT_TRUE(log.contains("No Keyword"));
      }
    }
  }
  Keywordfeature keyword;
  EXPECT_EQ(loader.load_note_keywordfeature(keyword, path, 4), 0);
  // The text ends at the zero byte, but KEYWORDLEN keeps the stored 8, so the length can be
  // greater than the text's own.
  EXPECT_EQ(keyword.KEYWORD, "cut");
  EXPECT_EQ(keyword.KEYWORDLEN, 8);
  EXPECT_EQ(keyword.KEYWORDPAGE, 7);
  EXPECT_EQ(loader.load_note_keywordfeature(keyword, path, 5), 6);
  EXPECT_EQ(loader.load_page_keywordfeature(keyword, dir_.file("missing"), 1, 1), 2);
}

TEST_F(KeywordReadTest, CountsAndMissingFile) {
  const std::string path = make("k.note", buildKeywords(7, kKeywords));
  QvfileLoad loader;
  EXPECT_EQ(loader.get_note_keywords_num(path), 4);
  EXPECT_EQ(loader.get_page_keywords_num(path, 3), 2);
  EXPECT_EQ(loader.get_page_keywords_num(path, 2), 0);
  const std::string missing = dir_.file("missing.note");
  // A missing file gives -1 here, where the title counts give 0, so a caller can tell it from a
  // page without keywords.
  EXPECT_EQ(loader.get_note_keywords_num(missing), -1);
  EXPECT_EQ(loader.get_page_keywords_num(missing, 1), -1);
  std::vector<KeywordInfo> infos;
  FileLogCapture log;
  EXPECT_EQ(loader.load_note_keyword_list(missing, infos), 5);
  EXPECT_TRUE(log.contains("no keyword exist"));
  std::vector<int> pages = {1};
  EXPECT_EQ(loader.load_note_keyword_list_for_export(missing, pages, infos), 5);
}

TEST_F(KeywordReadTest, NoteListAndExportList) {
  const std::string path = make("k.note", buildKeywords(7, kKeywords));
  QvfileLoad loader;
  std::vector<KeywordInfo> infos;
  ASSERT_EQ(loader.load_note_keyword_list(path, infos), 0);
  // The last number, keyword_index, counts from 1 over the whole note, in key order.
  EXPECT_EQ(describe(infos),
            (std::vector<std::string>{"first/5/1/1", "higher/6/3/2", "lower/5/3/3", "cut/8/7/4"}));
  std::vector<int> pages = {7, 3};
  std::vector<KeywordInfo> exported;
  ASSERT_EQ(loader.load_note_keyword_list_for_export(path, pages, exported), 0);
  // In an export the last number is the position in pages: both keywords of page 3 have 1 and the
  // one of page 7 has 0. The order is still that of the keys, not of the list.
  EXPECT_EQ(describe(exported), (std::vector<std::string>{"higher/6/3/1", "lower/5/3/1", "cut/8/7/0"}));
  std::vector<int> none = {2};
  // Page 2 has no keyword, and the three entries already exported are kept.
  EXPECT_EQ(loader.load_note_keyword_list_for_export(path, none, exported), 4);
  EXPECT_EQ(exported.size(), 3u);
}

TEST_F(KeywordReadTest, RecordListReadsTextsThroughOneStream) {
  const std::string path = make("k.note", buildKeywords(7, kKeywords));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  std::vector<Keywordfeature> records;
  // The caller supplies the index, and the texts are filled in along with the modules.
  ASSERT_EQ(loader.load_note_keywordfeature_list(path, index, records), 0);
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::pair<std::string, int>> expected = {{"first", 1}, {"higher", 3}, {"lower", 3}, {"cut", 7}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].KEYWORD, expected[i].first);
    EXPECT_EQ(records[i].KEYWORDPAGE, expected[i].second);
  }
  EXPECT_EQ(records[3].KEYWORDLEN, 8);

  const std::string empty = make("e.note", buildKeywords(1, {}));
  Fileindex emptyIndex;
  ASSERT_EQ(loader.load_fileindex(empty, emptyIndex), 0);
  std::vector<KeywordInfo> infos;
  EXPECT_EQ(loader.load_note_keyword_list(empty, infos), 5);
  // A note without keywords is a success for the record list, which leaves the four records in
  // place, but the info list gives 5.
  EXPECT_EQ(loader.load_note_keywordfeature_list(empty, emptyIndex, records), 0);
  EXPECT_EQ(records.size(), 4u);
}

TEST_F(KeywordReadTest, RecordListStopsAtAnUnreadableText) {
  // A keyword whose text block has length 0: the list keeps the keywords
  // before it and gives 17.
  std::vector<KeywordDef> keywords = {{1, 10, "ok"}, {1, 20, ""}, {1, 30, "after"}};
  const std::string path = make("k.note", buildKeywords(1, keywords));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  std::vector<Keywordfeature> records;
  FileLogCapture log;
  EXPECT_EQ(loader.load_note_keywordfeature_list(path, index, records), 17);
  // The third keyword is sound but is not reached, since reading ends at the empty text.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].KEYWORD, "ok");
  EXPECT_TRUE(log.contains("get_keyword_by_site error"));
  std::vector<KeywordInfo> infos;
  // The info list turns the 17 into 6 and likewise keeps the keyword before the failure.
  EXPECT_EQ(loader.load_note_keyword_list(path, infos), 6);
  EXPECT_EQ(infos.size(), 1u);
  EXPECT_TRUE(log.contains("set_keywordfeature error"));
}

TEST_F(KeywordReadTest, TextBlockBounds) {
  NoteFileBuilder b;
  const uint32_t good = b.block("hello");
  // Five bytes with a zero in the third place: the text becomes "ab" and the length stays 5.
  const uint32_t zeroInside = b.block(std::string("ab\0cd", 5));
  const uint32_t empty = b.block("");
  // Read as a signed 32-bit number this length is negative, -2147483647.
  const uint32_t negative = b.blockWithLength(0x80000001u, "xx");
  // Claims 1000 bytes, far more than remain in the file after it.
  const uint32_t pastEnd = b.blockWithLength(1000, "short");
  // Two bytes at the very end, so that at size - 2 there is no room for a four-byte length.
  b.raw("zz");
  const std::string path = make("b.bin", b);
  const int size = static_cast<int>(b.size());
  struct Case {
    int site;
    int code;
    std::string text;
    int len;
    const char* line;
  };
  // The text changes only on success. The length is written as soon as it has been read, so 0, the
  // negative value and 1000 reach the caller even with code 17. It stays -7 where no length could
  // be read: near the end of the file, and at -5, where the seek itself fails with 38.
  const std::vector<Case> cases = {
      {static_cast<int>(good), 0, "hello", 5, nullptr},
      {static_cast<int>(zeroInside), 0, "ab", 5, nullptr},
      {static_cast<int>(empty), 17, "keep", 0, "fread failed-----errno:"},
      {static_cast<int>(negative), 17, "keep", static_cast<int>(0x80000001u), "keywordlen_site error"},
      {static_cast<int>(pastEnd), 17, "keep", 1000, "keywordlen_site error"},
      {size - 2, 17, "keep", -7, "keywordlen_site error"},
      {-5, 38, "keep", -7, "fseek failed-----errno:"},
  };
  QvfileLoad loader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    // Each case opens the file again, so neither position nor error state passes from one to the
    // next.
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    FileLogCapture log;
    // No block here has the length -7 or the text "keep", so either one still present afterwards
    // shows that the call did not write it.
    int len = -7;
    std::string text = "keep";
    EXPECT_EQ(loader.get_keyword_by_site(fp, c.site, len, text), c.code);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(len, c.len);
    if (c.line != nullptr) {
      EXPECT_TRUE(log.contains(c.line));
    }
    EXPECT_NE(fp, nullptr);  // the handle stays open
    // The caller owns the handle and closes it, after failures as well.
    fclose(fp);
  }
  FILE* none = nullptr;
  int len = 0;
  std::string text;
  // A null handle is reported as 17, the same code as a failed read.
  EXPECT_EQ(loader.get_keyword_by_site(none, 24, len, text), 17);
}
