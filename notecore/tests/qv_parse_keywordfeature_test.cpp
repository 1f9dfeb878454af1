// The keyword record: module items, the text block, the text form and copies.
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/record_items.h"
#include "support/test_support.h"

using notetest::bytesOf;
using notetest::itemsOf;
using notetest::moduleText;
using notetest::NoteFileBuilder;
using notetest::Pairs;
using notetest::pairsOf;
using notetest::writtenModuleBlock;
using testsupport::FileLogCapture;
using testsupport::TempDir;

namespace {

// The five items the keyword creator writes.
Pairs createdModule(int64_t site) {
  // KEYWORDLEN and KEYWORD are left out on purpose: a record parsed from this module can get them
  // only from the text block at site. The stored page "0" differs from the page numbers the tests
  // pass in, so the source of the final page is visible.
  return {{"KEYWORDPAGE", "0"},
          {"KEYWORDSEQNO", "0"},
          {"KEYWORDRECT", "10,200,300,40"},
          {"KEYWORDRECTORI", "10,200,300,40"},
          {"KEYWORDSITE", std::to_string(site)}};
}

class KeywordfeatureTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("k.note"); }
  TempDir dir_;
};

TEST_F(KeywordfeatureTest, NewRecordWritesTheSevenItems) {
  Keywordfeature keyword;
  // The old item must be gone afterwards: get_keywordfeature replaces the contents of the vector
  // and does not append to them.
  std::vector<ModuleItem> items{{"OLD", "x"}};
  keyword.get_keywordfeature(items);
  EXPECT_EQ((Pairs{{"KEYWORDPAGE", "0"},
                   {"KEYWORDSEQNO", "0"},
                   {"KEYWORDRECT", "none"},
                   {"KEYWORDRECTORI", "none"},
                   {"KEYWORDSITE", "0"},
                   {"KEYWORDLEN", "0"},
                   {"KEYWORD", "none"}}),
            pairsOf(items));
}

TEST_F(KeywordfeatureTest, CreatorModuleTakesPageAndTextBlock) {
  NoteFileBuilder b;
  // The text block has to be added before the module, because its offset goes into the module as
  // KEYWORDSITE.
  const uint32_t text = b.block("meeting");
  const uint32_t module = b.module(createdModule(text));
  b.writeTo(path());
  std::vector<ModuleItem> items = notetest::moduleAt(path(), module);
  ASSERT_FALSE(items.empty());

  Keywordfeature keyword;
  // The page argument wins over the stored item: the module says "0", the call says 7, and the
  // record ends with 7.
  ASSERT_EQ(0, keyword.set_keywordfeature(items, path(), 7));
  EXPECT_EQ(7, keyword.KEYWORDPAGE);
  EXPECT_EQ(0, keyword.KEYWORDSEQNO);
  EXPECT_EQ("10,200,300,40", keyword.KEYWORDRECT);
  EXPECT_EQ(static_cast<int>(text), keyword.KEYWORDSITE);
  // This 7 is the byte length of "meeting" as stored in front of the block. It only happens to
  // equal the page number above.
  EXPECT_EQ(7, keyword.KEYWORDLEN);
  EXPECT_EQ("meeting", keyword.KEYWORD);

  std::vector<ModuleItem> out;
  keyword.get_keywordfeature(out);
  // Five items went in and seven come out, since the record adds the length and text it took from
  // the block.
  const Pairs expected = {{"KEYWORDPAGE", "7"},
                          {"KEYWORDSEQNO", "0"},
                          {"KEYWORDRECT", "10,200,300,40"},
                          {"KEYWORDRECTORI", "10,200,300,40"},
                          {"KEYWORDSITE", std::to_string(text)},
                          {"KEYWORDLEN", "7"},
                          {"KEYWORD", "meeting"}};
  EXPECT_EQ(expected, pairsOf(out));
  // A module block is a four-byte length followed by the text. The length counts the text alone,
  // not its own four bytes.
  const std::string body = moduleText(expected);
  EXPECT_EQ(notetest::le32(static_cast<uint32_t>(body.size())) + body,
            writtenModuleBlock(out, dir_.file("w.bin")));
}

TEST_F(KeywordfeatureTest, TextComesFromTheBlockNotTheModule) {
  NoteFileBuilder b;
  // The explicit size 5 keeps the zero byte and "cd" in the payload. Built from the bare literal,
  // the string would end after "ab".
  const uint32_t text = b.block(std::string("ab\0cd", 5));
  b.writeTo(path());
  Pairs module = createdModule(text);
  // These come after the items of createdModule, so KEYWORDSEQNO now occurs twice, as "0" and then
  // "4x". The later one counts and its leading digits give 4, while the length 99 and the text
  // "stale" lose to the block.
  module.emplace_back("KEYWORDLEN", "99");
  module.emplace_back("KEYWORD", "stale");
  module.emplace_back("KEYWORDSEQNO", "4x");
  std::vector<ModuleItem> items = itemsOf(module);
  Keywordfeature keyword;
  ASSERT_EQ(0, keyword.set_keywordfeature(items, path(), 2));
  EXPECT_EQ("ab", keyword.KEYWORD);  // up to the zero byte
  EXPECT_EQ(5, keyword.KEYWORDLEN);  // the stored length
  EXPECT_EQ(4, keyword.KEYWORDSEQNO);
}

TEST_F(KeywordfeatureTest, ModuleWithoutPageItemOrSiteReadsNoFile) {
  Keywordfeature keyword;
  // A start value other than 0 or 9 shows that the page argument is applied only when a
  // KEYWORDPAGE item is present.
  keyword.KEYWORDPAGE = 3;
  std::vector<ModuleItem> items = itemsOf({{"KEYWORDSEQNO", "abc"}, {"KEYWORDSITE", "0"}});
  // Opening the missing file would return 1, as the refusal cases below show. The 0 here therefore
  // means that site 0 stops the record from reaching for the file.
  EXPECT_EQ(0, keyword.set_keywordfeature(items, dir_.file("missing.note"), 9));
  EXPECT_EQ(3, keyword.KEYWORDPAGE);
  EXPECT_EQ(0, keyword.KEYWORDSEQNO);
  EXPECT_EQ(0, keyword.KEYWORDLEN);
  EXPECT_EQ("none", keyword.KEYWORD);
  // An empty item list is accepted as well: the call returns 0 and leaves the page as it was.
  std::vector<ModuleItem> none;
  EXPECT_EQ(0, keyword.set_keywordfeature(none, dir_.file("missing.note"), 9));
  EXPECT_EQ(3, keyword.KEYWORDPAGE);
}

TEST_F(KeywordfeatureTest, RefusesBlocksThatDoNotFitTheFile) {
  // With its four length bytes the block is 10 bytes long. The offset 6 + 4 - 2 = 8 then leaves
  // two bytes, too few to hold even the length.
  const std::string payload = "abcdef";
  // Each case with the KEYWORDLEN it leaves: the length read stays.
  const std::vector<std::pair<notetest::BlockCase, int>> cases = {
      {{"stored length 0", 0, 0, false, 17, " compress data read file failed-----errno:"}, 0},
      {{"length one past the end", 0, 7, false, 17, " compress data m_compress_title_len error"}, 7},
      {{"length above 2 GiB", 0, 0x90000000u, false, 17, " compress data m_compress_title_len error"},
       static_cast<int>(0x90000000u)},
      {{"site two bytes before the end", 6 + 4 - 2, 6, false, 17, " compress data m_siteCompressTitle error"},
       0},
      {{"negative site", -300, 6, false, 38, "fseek failed-----errno:22errmsg:"}, 0},
      {{"missing file", 0, 6, true, 1, " open file failed-----errno:2,errmsg:"}, 0},
  };
  for (const auto& [c, expectedLen] : cases) {
    int64_t site = 0;
    // blockCaseFile fills in site, so it has to run before the items that quote it are built.
    const std::string file = notetest::blockCaseFile(dir_, c, payload, site);
    // The order matters: items are applied one after another, and the failure comes at
    // KEYWORDSITE. KEYWORDPAGE in front of it is kept, KEYWORDRECT behind it is not reached.
    std::vector<ModuleItem> items =
        itemsOf({{"KEYWORDPAGE", "0"}, {"KEYWORDSITE", std::to_string(site)}, {"KEYWORDRECT", "1,1,1,1"}});
    // A new capture for each case, opened before the call, keeps the count of 1 from including
    // messages of earlier cases.
    FileLogCapture log;
    Keywordfeature keyword;
    EXPECT_EQ(c.code, keyword.set_keywordfeature(items, file, 5)) << c.name;
    EXPECT_EQ(1, log.count(c.log)) << c.name;
    EXPECT_EQ(5, keyword.KEYWORDPAGE) << c.name;
    EXPECT_EQ("none", keyword.KEYWORDRECT) << c.name;  // not applied after the failure
    EXPECT_EQ("none", keyword.KEYWORD) << c.name;
    // 0x90000000 does not fit an int, so that case leaves the wrapped value -1879048192. Callers
    // should not take KEYWORDLEN as valid after a nonzero return.
    EXPECT_EQ(expectedLen, keyword.KEYWORDLEN) << c.name;
  }
}

TEST_F(KeywordfeatureTest, TextFormTakesTheGivenTextOnlyWithASite) {
  struct Case {
    std::string site;
    int expectedLen;
    std::string expectedText;
  };
  const std::vector<Case> cases = {{"0", 2, "old"}, {"4096", 5, "hello"}};
  for (const Case& c : cases) {
    Keywordfeature keyword;
    keyword.KEYWORDLEN = 2;
    keyword.KEYWORD = "old";
    // The "x" in the KEYWORD item matches neither expected text, which shows that this form does
    // not take the text from the items either.
    std::vector<ModuleItem> items =
        itemsOf({{"KEYWORDPAGE", "1"}, {"KEYWORDSITE", c.site}, {"KEYWORD", "x"}});
    // This overload gets page, length and text from the caller instead of a path. With site "0"
    // the page still changes to 12, but the old length and text stay.
    EXPECT_EQ(0, keyword.set_keywordfeature(items, 12, 5, "hello"));
    EXPECT_EQ(12, keyword.KEYWORDPAGE);
    EXPECT_EQ(c.expectedLen, keyword.KEYWORDLEN) << c.site;
    EXPECT_EQ(c.expectedText, keyword.KEYWORD) << c.site;
  }
}

TEST_F(KeywordfeatureTest, ChangesOnlyPositiveSitesAndCopiesEveryField) {
  Keywordfeature keyword;
  keyword.KEYWORDSITE = 40;
  keyword.change_keywordsite(0);
  keyword.change_keywordsite(-8);
  EXPECT_EQ(40, keyword.KEYWORDSITE);
  keyword.change_keywordsite(900);
  EXPECT_EQ(900, keyword.KEYWORDSITE);

  // Each field gets a value of its own, so a copy that dropped or swapped one would show up in the
  // written items.
  keyword.KEYWORDPAGE = 3;
  keyword.KEYWORDSEQNO = 1;
  keyword.KEYWORDRECT = "1,2,3,4";
  keyword.KEYWORDRECTORI = "5,6,7,8";
  keyword.KEYWORDLEN = 4;
  keyword.KEYWORD = "todo";
  const Keywordfeature copy(keyword);
  Keywordfeature assigned;
  assigned = keyword;
  std::vector<ModuleItem> a, b, c;
  keyword.get_keywordfeature(a);
  // copy is const, so the items are taken from a temporary made from it. The values in b have thus
  // passed through the copy constructor twice.
  Keywordfeature(copy).get_keywordfeature(b);
  assigned.get_keywordfeature(c);
  EXPECT_EQ(pairsOf(a), pairsOf(b));
  EXPECT_EQ(pairsOf(a), pairsOf(c));
}

}  // namespace
