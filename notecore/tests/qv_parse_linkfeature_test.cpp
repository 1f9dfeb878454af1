// The link record: module items, the template, number forms in any locale,
// the Base64 fields, the bitmap block, coding and copies.
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_compression.h"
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

// The tests below change single entries by position: 2 is LINKBITMAP, 3 is LINKSTYLE, 12 is
// FONTSIZE and 15 is SHOWTEXT. An item inserted here or in kStored moves these positions.
const Pairs kDefaults = {{"LINKTYPE", "0"},
                         {"LINKINOUT", "0"},
                         {"LINKBITMAP", "0"},
                         {"LINKSTYLE", "0"},
                         {"LINKTIMESTAMP", "none"},
                         {"LINKRECT", "none"},
                         {"LINKRECTORI", "none"},
                         {"LINKPROTOCAL", "KELVO_RLE"},
                         {"LINKFILE", "none"},
                         {"LINKFILEID", "none"},
                         {"PAGEID", "none"},
                         {"OBJPAGE", "0"},
                         {"FONTSIZE", "0.000000"},
                         {"FONTPATH", "none"},
                         {"FULLTEXT", "none"},
                         {"SHOWTEXT", "none"},
                         {"ANTI", "1"},
                         {"BOLD", "1"},
                         {"ITALIC", "0"}};

// A link module as a writer leaves it, in writing order.
const Pairs kStored = {{"LINKTYPE", "0"},
                       {"LINKINOUT", "1"},
                       {"LINKBITMAP", "0"},
                       {"LINKSTYLE", "24000002"},
                       {"LINKTIMESTAMP", "20260101120000123456"},
                       {"LINKRECT", "100,200,64,32"},
                       {"LINKRECTORI", "100,200,64,32"},
                       {"LINKPROTOCAL", "KELVO_RLE"},
                       {"LINKFILE", "L3NkY2FyZC9hLm5vdGU="},
                       {"LINKFILEID", "F20260101120000123456abcdefghijkl"},
                       {"PAGEID", "P20260101120000123456abcdefghijkl"},
                       {"OBJPAGE", "-4"},
                       {"FONTSIZE", "12.500000"},
                       {"FONTPATH", "none"},
                       {"FULLTEXT", "aGVsbG8gd29ybGQ="},
                       {"SHOWTEXT", "aGVsbG8="},
                       {"ANTI", "0"},
                       {"BOLD", "1"},
                       {"ITALIC", "1"}};

// 2 pixels of code 'g' (0x31 now, 0x9E in the old palette).
const std::string kStream("g\x01", 2);

class LinkfeatureTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("k.note"); }

  // Builds the bytes a written module block should have: the text of the pairs behind its
  // four-byte length. It does not use the record, so the expected value is independent of what is
  // tested.
  static std::string block(const Pairs& pairs) {
    const std::string text = moduleText(pairs);
    return notetest::le32(static_cast<uint32_t>(text.size())) + text;
  }

  TempDir dir_;
};

TEST_F(LinkfeatureTest, NewRecordGivesTheNineteenItemsInWritingOrder) {
  Linkfeature link;
  std::vector<ModuleItem> items{{"OLD", "1"}};
  link.get_linkfeature(items);
  EXPECT_EQ(kDefaults, pairsOf(items));

  MODULELINK module;
  std::vector<ModuleItem> fromTemplate;
  // The template keeps its values as text, so its defaults need not look like those of a record:
  // LINKSTYLE is "1000000" and FONTSIZE is a bare "0" without decimals.
  link.generate_link_moduleitems_by_modulelink(module, fromTemplate);
  Pairs templateDefaults = kDefaults;
  templateDefaults[3].second = "1000000";
  templateDefaults[12].second = "0";
  EXPECT_EQ(templateDefaults, pairsOf(fromTemplate));
  // The second call brings the vector to 2 x 19 = 38 items. This method appends, whereas
  // get_linkfeature replaces, so a caller who wants one module has to pass an empty vector.
  link.generate_link_moduleitems_by_modulelink(module, fromTemplate);
  EXPECT_EQ(38u, fromTemplate.size());
}

TEST_F(LinkfeatureTest, ParsedModuleIsWrittenBackByteForByte) {
  NoteFileBuilder b;
  const uint32_t site = b.module(kStored);
  b.writeTo(path());
  std::vector<ModuleItem> items = notetest::moduleAt(path(), site);
  ASSERT_FALSE(items.empty());

  Linkfeature link;
  // The last argument asks for the bitmap too, but LINKBITMAP is "0" in kStored, so there is no
  // block to read.
  ASSERT_EQ(0, link.set_linkfeature(items, path(), true));
  EXPECT_EQ(1, link.LINKINOUT);
  EXPECT_EQ(24000002, link.LINKSTYLE);
  EXPECT_EQ(-4, link.OBJPAGE);
  // 12.5 has an exact binary form, which is why a direct comparison of floats holds here.
  EXPECT_EQ(12.5f, link.FONTSIZE);
  EXPECT_EQ(0, link.ANTI);
  EXPECT_EQ(1, link.ITALIC);
  EXPECT_EQ("L3NkY2FyZC9hLm5vdGU=", link.LINKFILE);  // kept in Base64
  EXPECT_EQ("/sdcard/a.note", link.get_filepath());
  EXPECT_EQ("hello world", link.get_fulltext());
  EXPECT_EQ("hello", link.get_showtext());
  // "none" consists of valid Base64 characters and would decode to other bytes. The getter
  // therefore has to recognise it as the mark for an empty field before decoding.
  EXPECT_EQ("none", link.get_fontpath());

  std::vector<ModuleItem> out;
  link.get_linkfeature(out);
  EXPECT_EQ(block(kStored), writtenModuleBlock(out, dir_.file("w.bin")));
}

// A process whose locale writes numbers with a decimal comma.
struct CommaPoint : std::numpunct<char> {
  // Replaces only the decimal point; the other number rules stay those of the classic locale.
  char do_decimal_point() const override { return ','; }
};

TEST_F(LinkfeatureTest, FontSizeFormIgnoresTheLocale) {
  // The locale takes over the facet and deletes it, so the new has no matching delete here. The
  // former global locale is kept for the end of the test.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // Also the C locale, when the system has one with a decimal comma.
  const std::string cPrevious = std::setlocale(LC_NUMERIC, nullptr);
  // Returns null when the system lacks this locale. The test then still runs, with only the C++
  // locale changed.
  const bool commaC = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  struct Case {
    float value;
    std::string text;
  };
  const std::vector<Case> cases = {{12.5f, "12.500000"},
                                   {0.0f, "0.000000"},
                                   {-3.25f, "-3.250000"},
                                   {0.1f, "0.100000"},
                                   {1234567.0f, "1234567.000000"}};
  for (const Case& c : cases) {
    Linkfeature link;
    link.FONTSIZE = c.value;
    MODULELINK module;
    // Two paths produce the text: the template filled here and the items written below. The point
    // has to stay a point in both, and again when the items are read back.
    link.set_modulelink(module);
    EXPECT_EQ(c.text, module.FONTSIZE.value);
    std::vector<ModuleItem> items;
    link.get_linkfeature(items);
    Linkfeature back;
    // A start value that is not among the cases shows that the number really was read from the
    // items.
    back.FONTSIZE = 99.0f;
    EXPECT_EQ(0, back.set_linkfeature(items, "", false));
    // Exact equality works for these values: six decimals are enough to get the same float back,
    // even for 0.1, and 1234567 is small enough for a float to hold exactly.
    EXPECT_EQ(c.value, back.FONTSIZE) << c.text;
  }
  // Both locales belong to the whole process and would affect later tests. The loop uses EXPECT
  // and not ASSERT, so a failed check does not return before this point.
  if (commaC) std::setlocale(LC_NUMERIC, cPrevious.c_str());
  std::locale::global(previous);
}

TEST_F(LinkfeatureTest, NumberValuesAreReadFromTheirLeadingNumber) {
  struct Case {
    std::string value;
    int integer;
    float real;
  };
  // Integers and reals read the same text differently. "1e2" is 1 as an integer, because reading
  // stops at the 'e', but 100 as a real. 99999999999 overflows an int and gives 0, while the float
  // takes it.
  const std::vector<Case> cases = {{"12", 12, 12.0f},    {"  -7", -7, -7.0f},
                                   {"+3", 3, 3.0f},      {"5px", 5, 5.0f},
                                   {"2.75em", 2, 2.75f}, {"none", 0, 0.0f},
                                   {"", 0, 0.0f},        {"+-1", 0, 0.0f},
                                   {"1e2", 1, 100.0f},   {"99999999999", 0, 99999999999.0f}};
  for (const Case& c : cases) {
    Linkfeature link;
    // The 50s prove that text without a number overwrites the field with 0 and does not leave it
    // alone.
    link.OBJPAGE = 50;
    link.ANTI = 50;
    link.FONTSIZE = 50.0f;
    std::vector<ModuleItem> items = itemsOf({{"OBJPAGE", c.value}, {"ANTI", c.value}, {"FONTSIZE", c.value}});
    EXPECT_EQ(0, link.set_linkfeature(items, "", true)) << c.value;
    EXPECT_EQ(c.integer, link.OBJPAGE) << c.value;
    EXPECT_EQ(c.integer, link.ANTI) << c.value;
    EXPECT_EQ(c.real, link.FONTSIZE) << c.value;
  }
  Linkfeature link;
  link.LINKTYPE = 6;
  // With no items at all nothing is reset: the call succeeds and LINKTYPE keeps its 6.
  std::vector<ModuleItem> none;
  EXPECT_EQ(0, link.set_linkfeature(none, "", true));
  EXPECT_EQ(6, link.LINKTYPE);
}

TEST_F(LinkfeatureTest, Base64Fields) {
  Linkfeature link;
  EXPECT_EQ("none", link.get_filepath());
  link.set_filepath("/sdcard/note/b.note");
  EXPECT_EQ("L3NkY2FyZC9ub3RlL2Iubm90ZQ==", link.LINKFILE);
  EXPECT_EQ("/sdcard/note/b.note", link.get_filepath());
  // The setter encodes "none" like other text, so LINKFILE now differs from its default, yet the
  // getter returns "none" for both. Code that looks for an empty field in LINKFILE directly has to
  // know about the two forms.
  link.set_filepath("none");
  EXPECT_EQ("bm9uZQ==", link.LINKFILE);
  EXPECT_EQ("none", link.get_filepath());
  link.set_fontpath("/system/fonts/a.ttf");
  link.set_fulltext("full");
  link.set_showtext("sh");
  EXPECT_EQ("ZnVsbA==", link.FULLTEXT);
  EXPECT_EQ("c2g=", link.SHOWTEXT);
  EXPECT_EQ("/system/fonts/a.ttf", link.get_fontpath());
  EXPECT_EQ("full", link.get_fulltext());
  EXPECT_EQ("sh", link.get_showtext());
}

TEST_F(LinkfeatureTest, ReadsTheBitmapOnlyWhenAskedAndSiteIsSet) {
  NoteFileBuilder b;
  const uint32_t site = b.block(kStream);
  b.writeTo(path());
  unsigned char pixels[2] = {5, 5};
  unsigned char* p = pixels;

  FileLogCapture log;
  Linkfeature zeroSite;
  std::vector<ModuleItem> items = itemsOf({{"LINKBITMAP", "0"}});
  // Neither record up to the log check may open the missing file. This one has site 0 although the
  // bitmap is asked for.
  EXPECT_EQ(0, zeroSite.set_linkfeature(items, dir_.file("missing.note"), true));
  EXPECT_FALSE(zeroSite.get_uncompress_link_data(p, 2));
  EXPECT_FALSE(zeroSite.get_uncompress_link_data_for_rle_1_to_14(p, 2));
  Linkfeature notAsked;
  items = itemsOf({{"LINKBITMAP", std::to_string(site)}});
  // Here the site is positive, but the flag is false, so the block is left unread and the call
  // still succeeds.
  EXPECT_EQ(0, notAsked.set_linkfeature(items, dir_.file("missing.note"), false));
  EXPECT_FALSE(notAsked.get_uncompress_link_data(p, 2));
  EXPECT_EQ(std::string("\x05\x05"), bytesOf(pixels, 2));
  // Decoding without data returns false and writes no log line, unlike the layer record, which
  // returns 0 and logs.
  EXPECT_TRUE(log.lines().empty());

  Linkfeature read;
  ASSERT_EQ(0, read.set_linkfeature(items, path(), true));
  EXPECT_EQ(kStream, bytesOf(read.m_compress_link_data, read.m_compress_link_len));
  // The stream is code 'g' with count byte 1, so 1 + 1 = 2 pixels, which fill the buffer exactly.
  EXPECT_TRUE(read.get_uncompress_link_data(p, 2));
  EXPECT_EQ(std::string("\x31\x31"), bytesOf(pixels, 2));
  EXPECT_TRUE(read.get_uncompress_link_data_for_rle_1_to_14(p, 2));
  EXPECT_EQ(std::string("\x9e\x9e"), bytesOf(pixels, 2));
  // One byte is too small for two pixels. Both decoders fail with the same log text, hence the
  // count of 2 below.
  EXPECT_FALSE(read.get_uncompress_link_data(p, 1));
  EXPECT_FALSE(read.get_uncompress_link_data_for_rle_1_to_14(p, 1));
  EXPECT_EQ(2, log.count("uncompress_data_by_rle error"));
}

TEST_F(LinkfeatureTest, RefusesBlocksThatDoNotFitTheFile) {
  const std::string payload = "abcd";
  // A stored length of 0 is an error for a link, while a layer accepts it. In the fourth case the
  // block is 4 + 4 = 8 bytes long and offset 6 leaves two of them, fewer than the length needs.
  const std::vector<notetest::BlockCase> cases = {
      {"stored length 0", 0, 0, false, 17, " m_compress_link_data read failed-----errno:"},
      {"length one past the end", 0, 5, false, 17, " m_compress_link_len error"},
      {"length far past the end", 0, 0xFFFFFFFFu, false, 17, " m_compress_link_len error"},
      {"site two bytes before the end", 4 + 4 - 2, 4, false, 17, "m_linkbitmap size error"},
      {"negative site", -100, 4, false, 38, "fseek failed-----errno:22errmsg:"},
      {"missing file", 0, 4, true, 1, " open file failed-----errno:2,errmsg:"},
  };
  for (const notetest::BlockCase& c : cases) {
    int64_t site = 0;
    const std::string file = notetest::blockCaseFile(dir_, c, payload, site);
    // LINKTYPE comes before the site and OBJPAGE after it, which shows where the failure stops the
    // items from being applied.
    std::vector<ModuleItem> items =
        itemsOf({{"LINKTYPE", "1"}, {"LINKBITMAP", std::to_string(site)}, {"OBJPAGE", "8"}});
    FileLogCapture log;
    Linkfeature link;
    EXPECT_EQ(c.code, link.set_linkfeature(items, file, true)) << c.name;
    EXPECT_EQ(1, log.count(c.log)) << c.name;
    EXPECT_EQ(1, link.LINKTYPE) << c.name;
    EXPECT_EQ(0, link.OBJPAGE) << c.name;  // not applied after the failure
    EXPECT_EQ(0, link.m_compress_link_len) << c.name;
  }
}

TEST_F(LinkfeatureTest, ChangesOnlyPositiveSitesAndCodingKeepsTheSite) {
  Linkfeature link;
  link.LINKBITMAP = 30;
  // Zero and negative sites are ignored, so a caller can pass 0 for "not moved" without losing the
  // old value.
  link.change_bitmapsite(0);
  link.change_bitmapsite(-1);
  EXPECT_EQ(30, link.LINKBITMAP);
  link.change_bitmapsite(8192);
  EXPECT_EQ(8192, link.LINKBITMAP);

  std::vector<unsigned char> image(130, 0x00);
  ASSERT_EQ(0, link.set_compress_link_data(image.data(), 130));
  // 130 pixels need two pairs of the same code. In the second, count byte 1 means 1 + 1 = 2
  // pixels; the first, with the high bit set in its count byte, stands for the other 128.
  EXPECT_EQ(std::string("\x61\x80\x61\x01", 4), bytesOf(link.m_compress_link_data, link.m_compress_link_len));
  EXPECT_EQ(8192, link.LINKBITMAP);
  std::vector<unsigned char> back(130, 7);
  unsigned char* p = back.data();
  EXPECT_TRUE(link.get_uncompress_link_data(p, 130));
  EXPECT_EQ(image, back);
}

TEST_F(LinkfeatureTest, CopiesOwnTheirBytesAndCodec) {
  auto source = std::make_unique<Linkfeature>();
  // No bitmap is read here. The site is set by hand and the bytes are coded from memory, so the
  // copies below have both to carry over.
  std::vector<ModuleItem> items = itemsOf(kStored);
  ASSERT_EQ(0, source->set_linkfeature(items, "", false));
  source->change_bitmapsite(64);
  std::vector<unsigned char> image(16, 0x00);
  ASSERT_EQ(0, source->set_compress_link_data(image.data(), 16));
  const std::string held = bytesOf(source->m_compress_link_data, source->m_compress_link_len);

  Linkfeature copy(*source);
  Linkfeature assigned;
  assigned = *source;
  std::vector<Linkfeature> list;
  list.push_back(*source);
  // Growing the vector may relocate the first element, so list[0] can have gone through one more
  // transfer than the other copies.
  list.push_back(std::move(*source));
  EXPECT_EQ(nullptr, source->m_compress_link_data);
  // The source is destroyed before the copies are used. A copy that shared its buffer or its
  // Base64 helper would now refer to freed memory.
  source.reset();
  for (Linkfeature* l : {&copy, &assigned, &list[0], &list[1]}) {
    EXPECT_EQ(held, bytesOf(l->m_compress_link_data, l->m_compress_link_len));
    EXPECT_EQ("/sdcard/a.note", l->get_filepath());
    // Encoding new text in each copy uses that copy's own codec. It starts from the stored
    // "hello", so a change leaking between copies would not go unnoticed in the items below.
    l->set_showtext("again");
    EXPECT_EQ("again", l->get_showtext());
    std::vector<unsigned char> back(16, 9);
    unsigned char* p = back.data();
    EXPECT_TRUE(l->get_uncompress_link_data(p, 16));
    EXPECT_EQ(image, back);
    std::vector<ModuleItem> out;
    l->get_linkfeature(out);
    Pairs expected = kStored;
    // Only these two entries differ from kStored: the site set to 64 before copying and the Base64
    // form of "again".
    expected[2].second = "64";
    expected[15].second = "YWdhaW4=";
    EXPECT_EQ(expected, pairsOf(out));
  }
  // Copying a record without data must keep null and length 0, and not allocate an empty buffer.
  Linkfeature empty;
  Linkfeature emptyCopy(empty);
  EXPECT_EQ(nullptr, emptyCopy.m_compress_link_data);
  EXPECT_EQ(0, emptyCopy.m_compress_link_len);
}

}  // namespace
