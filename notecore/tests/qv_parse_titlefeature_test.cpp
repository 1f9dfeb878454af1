// The title record: module items, the template, the bitmap block, coding and
// copies.
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// A record written by get_titlefeature and a template that was never filled in must both give
// these seven items.
const Pairs kDefaults = {{"TITLESEQNO", "0"},      {"TITLELEVEL", "1"},  {"TITLERECT", "none"},
                         {"TITLERECTORI", "none"}, {"TITLEBITMAP", "0"}, {"TITLEPROTOCOL", "KELVO_RLE"},
                         {"TITLESTYLE", "1000000"}};

// 2 pixels of code 'd' (0x50 now, 0xC9 in the old palette), 1 of 'a' (black).
const std::string kStream(
    "d\x01"
    "a\x00",
    4);

// Compares the seven fields stored as module items. The compressed bytes and their length are left
// out, so a caller that cares about them checks them itself.
void expectSameFields(const Titlefeature& a, const Titlefeature& b) {
  EXPECT_EQ(a.TITLESEQNO, b.TITLESEQNO);
  EXPECT_EQ(a.TITLELEVEL, b.TITLELEVEL);
  EXPECT_EQ(a.TITLERECT, b.TITLERECT);
  EXPECT_EQ(a.TITLERECTORI, b.TITLERECTORI);
  EXPECT_EQ(a.TITLEBITMAP, b.TITLEBITMAP);
  EXPECT_EQ(a.TITLEPROTOCOL, b.TITLEPROTOCOL);
  EXPECT_EQ(a.TITLESTYLE, b.TITLESTYLE);
}

class TitlefeatureTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("t.note"); }
  TempDir dir_;
};

TEST_F(TitlefeatureTest, NewRecordGivesTheDefaultItemsAndParsesThemBack) {
  Titlefeature title;
  // The leftover item shows that get_titlefeature replaces the list: if it appended, OLD would
  // remain and the comparison with the defaults would fail.
  std::vector<ModuleItem> items{{"OLD", "1"}};
  title.get_titlefeature(items);
  EXPECT_EQ(kDefaults, pairsOf(items));
  MODULETITLE module;
  std::vector<ModuleItem> fromTemplate;
  title.generate_title_moduleitems_by_moduletitle(module, fromTemplate);
  EXPECT_EQ(kDefaults, pairsOf(fromTemplate));
  // The file does not exist, yet both flags give 0: the default items carry TITLEBITMAP 0, so
  // there is no block to fetch even when the bitmap is asked for.
  for (bool read : {false, true}) {
    Titlefeature back;
    EXPECT_EQ(0, back.set_titlefeature(items, dir_.file("missing.note"), read));
    expectSameFields(title, back);
    EXPECT_EQ(nullptr, back.m_compress_title_data);
  }
}

TEST_F(TitlefeatureTest, ParsedModuleIsWrittenBackByteForByte) {
  const Pairs stored = {{"TITLESEQNO", "3"},           {"TITLELEVEL", "2"},
                        {"TITLERECT", "10,20,300,40"}, {"TITLERECTORI", "11,21,301,41"},
                        {"TITLEBITMAP", "0"},          {"TITLEPROTOCOL", "KELVO_RLE"},
                        {"TITLESTYLE", "1000255"}};
  NoteFileBuilder b;
  const uint32_t site = b.module(stored);
  b.writeTo(path());
  std::vector<ModuleItem> items = notetest::moduleAt(path(), site);
  ASSERT_FALSE(items.empty());
  Titlefeature title;
  ASSERT_EQ(0, title.set_titlefeature(items, path(), true));
  EXPECT_EQ("10,20,300,40", title.TITLERECT);
  EXPECT_EQ(1000255, title.TITLESTYLE);
  std::vector<ModuleItem> out;
  title.get_titlefeature(out);
  const std::string text = moduleText(stored);
  // The block on disk is a 4-byte length followed by the item text, and the length counts the text
  // alone, not its own four bytes.
  EXPECT_EQ(notetest::le32(static_cast<uint32_t>(text.size())) + text,
            writtenModuleBlock(out, dir_.file("w.bin")));
}

TEST_F(TitlefeatureTest, ValueFormsOfIntegersAndProtocol) {
  struct Case {
    std::string key;
    std::string value;
    int expectedLevel;             // TITLELEVEL after the item (starts at 5)
    std::string expectedProtocol;  // TITLEPROTOCOL after the item (starts "P0")
  };
  // Integers are read from their leading part: "2abc" gives 2 and "abc" gives 0, while an empty
  // value leaves the field as it was. The protocol is the first word of its value, so blanks alone
  // change nothing, and an unknown key is skipped without an error.
  const std::vector<Case> cases = {
      {"TITLELEVEL", "2", 2, "P0"},
      {"TITLELEVEL", "2abc", 2, "P0"},
      {"TITLELEVEL", "abc", 0, "P0"},
      {"TITLELEVEL", "", 5, "P0"},
      {"TITLELEVEL", "  -3", -3, "P0"},
      {"TITLEPROTOCOL", "KELVO_RLE second", 5, "KELVO_RLE"},
      {"TITLEPROTOCOL", "  RLE\tx", 5, "RLE"},
      {"TITLEPROTOCOL", "", 5, "P0"},
      {"TITLEPROTOCOL", "   ", 5, "P0"},
      {"UNKNOWN", "9", 5, "P0"},
  };
  for (const Case& c : cases) {
    Titlefeature title;
    // Both starting values differ from the defaults 1 and KELVO_RLE, so a field left alone can be
    // told from one reset to its default.
    title.TITLELEVEL = 5;
    title.TITLEPROTOCOL = "P0";
    std::vector<ModuleItem> items = itemsOf({{c.key, c.value}});
    EXPECT_EQ(0, title.set_titlefeature(items, "", true));
    EXPECT_EQ(c.expectedLevel, title.TITLELEVEL) << c.key << "=" << c.value;
    EXPECT_EQ(c.expectedProtocol, title.TITLEPROTOCOL) << c.key << "=" << c.value;
  }
}

TEST_F(TitlefeatureTest, ValueFormOfTheTemplate) {
  Titlefeature title;
  title.TITLELEVEL = 9;
  MODULETITLE module;
  // The value form fills the template from its arguments, not from the title. 3000000000 is above
  // 2147483647, so the site must not pass through a signed 32-bit integer on its way to the text.
  title.set_moduletitle(module, 0, 3, "1,2,3,4", "5,6,7,8", 3000000000UL, "KELVO_RLE", 1000007);
  std::vector<ModuleItem> items;
  title.generate_title_moduleitems_by_moduletitle(module, items);
  EXPECT_EQ((Pairs{{"TITLESEQNO", "0"},
                   {"TITLELEVEL", "3"},
                   {"TITLERECT", "1,2,3,4"},
                   {"TITLERECTORI", "5,6,7,8"},
                   {"TITLEBITMAP", "3000000000"},
                   {"TITLEPROTOCOL", "KELVO_RLE"},
                   {"TITLESTYLE", "1000007"}}),
            pairsOf(items));
  EXPECT_EQ(9, title.TITLELEVEL);
  // Unlike get_titlefeature, this call appends: seven items from the first call plus seven now
  // make 14.
  title.generate_title_moduleitems_by_moduletitle(module, items);
  EXPECT_EQ(14u, items.size());

  title.TITLESEQNO = -2;
  title.TITLEBITMAP = 777;
  // The form without values copies the title's own fields, sign included, so the level is now 9
  // and no longer 3. The item values are rewritten and the keys stay.
  title.set_moduletitle(module);
  EXPECT_EQ("-2", module.TITLESEQNO.value);
  EXPECT_EQ("9", module.TITLELEVEL.value);
  EXPECT_EQ("777", module.TITLEBITMAP.value);
  EXPECT_EQ("TITLEBITMAP", module.TITLEBITMAP.key);
}

TEST_F(TitlefeatureTest, ReadsTheBitmapOnlyWhenAskedAndSiteIsSet) {
  NoteFileBuilder b;
  const uint32_t site = b.block(kStream);
  b.writeTo(path());
  unsigned char pixels[3] = {9, 9, 9};
  unsigned char* p = pixels;
  FileLogCapture log;  // nothing to decode logs nothing

  Titlefeature zeroSite;
  std::vector<ModuleItem> items = itemsOf({{"TITLEBITMAP", "0"}});
  EXPECT_EQ(0, zeroSite.set_titlefeature(items, dir_.file("missing.note"), true));
  EXPECT_FALSE(zeroSite.get_uncompress_title_data(p, 3, 0));

  Titlefeature notAsked;
  items = itemsOf({{"TITLEBITMAP", std::to_string(site)}});
  // Without the read flag the site is recorded but the file is not needed, so a missing one still
  // gives 0. The record then has a site and no bytes, and both decoders must refuse it without
  // touching the pixels.
  EXPECT_EQ(0, notAsked.set_titlefeature(items, dir_.file("missing.note"), false));
  EXPECT_EQ(static_cast<int>(site), notAsked.TITLEBITMAP);
  EXPECT_EQ(nullptr, notAsked.m_compress_title_data);
  EXPECT_FALSE(notAsked.get_uncompress_title_data(p, 3, 1));
  EXPECT_FALSE(notAsked.get_uncompress_title_data_for_rle_1_to_14(p, 3));
  EXPECT_EQ(std::string("\x09\x09\x09"), bytesOf(pixels, 3));

  Titlefeature read;
  EXPECT_EQ(0, read.set_titlefeature(items, path(), true));
  ASSERT_EQ(4, read.m_compress_title_len);
  // The fifth byte lies past m_compress_title_len: the buffer ends in an extra zero that the
  // length does not count.
  EXPECT_EQ(kStream + std::string(1, '\0'), bytesOf(read.m_compress_title_data, 5));
  // The stream is made of pairs, a code and a run length less one: 'd' with 1 gives two pixels and
  // 'a' with 0 gives one, together the three asked for. The last argument picks the palette, 0 for
  // the present one and 1 for the old one.
  EXPECT_TRUE(read.get_uncompress_title_data(p, 3, 0));
  EXPECT_EQ(std::string("\x50\x50\x00", 3), bytesOf(pixels, 3));
  EXPECT_EQ(1, log.count("RLE_VERSION::RLE_0"));
  EXPECT_TRUE(read.get_uncompress_title_data(p, 3, 1));
  EXPECT_EQ(std::string("\xc9\xc9\x00", 3), bytesOf(pixels, 3));
  EXPECT_EQ(1, log.count("RLE_VERSION::RLE_1"));
  // Wipes the previous result, which equals the one expected next; otherwise a call that wrote
  // nothing would pass.
  std::fill(pixels, pixels + 3, 0x11);
  EXPECT_TRUE(read.get_uncompress_title_data_for_rle_1_to_14(p, 3));
  EXPECT_EQ(std::string("\xc9\xc9\x00", 3), bytesOf(pixels, 3));
  EXPECT_EQ(1, log.count("RLE_VERSION::RLE_1"));  // no information line for this form
}

TEST_F(TitlefeatureTest, UndecodableBytesFailWithEitherPalette) {
  Titlefeature title;
  unsigned char image[4] = {0, 0, 0, 0};
  // The coded bytes stand for four pixels while the calls below ask for two, so decoding fails on
  // the length.
  ASSERT_EQ(0, title.set_compress_title_data(image, 4));
  // With site 0 the decoders would return false before looking at the bytes, and the error lines
  // counted below would not be logged.
  title.change_bitmapsite(100);
  unsigned char pixels[2];
  unsigned char* p = pixels;
  FileLogCapture log;
  EXPECT_FALSE(title.get_uncompress_title_data(p, 2, 0));
  EXPECT_EQ(1, log.count("uncompress_data_by_rle error"));
  EXPECT_FALSE(title.get_uncompress_title_data(p, 2, 1));
  EXPECT_EQ(1, log.count(" uncompress_data_by_rle_1_to_14 error"));
  EXPECT_FALSE(title.get_uncompress_title_data_for_rle_1_to_14(p, 2));
  // The count rises to 2 because this form logs the same text as the palette 0 decoder. The line
  // of the palette 1 call does not match, since "_1_to_14" follows "rle" there.
  EXPECT_EQ(2, log.count("uncompress_data_by_rle error"));
}

TEST_F(TitlefeatureTest, RefusesBlocksThatDoNotFitTheFile) {
  const std::string payload = "abcd";
  // The payload is 4 bytes behind a 4-byte length, so a stored length of 5 runs one byte past the
  // end, and a site at 4 + 4 - 2 = 6 leaves two bytes where the length needs four.
  const std::vector<notetest::BlockCase> cases = {
      {"stored length 0", 0, 0, false, 17, " compress data read file failed-----errno:"},
      {"length one past the end", 0, 5, false, 17, " compress data m_compress_title_len error"},
      {"length four past the end", 0, 8, false, 17, " compress data m_compress_title_len error"},
      {"length far past the end", 0, 0xFFFFFF00u, false, 17, " compress data m_compress_title_len error"},
      {"site two bytes before the end", 4 + 4 - 2, 4, false, 17, "m_titlebitmap size error"},
      {"negative site", -500, 4, false, 38, "fseek failed-----errno:22errmsg:"},
      {"missing file", 0, 4, true, 1, " open file failed-----errno:2,errmsg:"},
  };
  for (const notetest::BlockCase& c : cases) {
    int64_t site = 0;
    const std::string file = notetest::blockCaseFile(dir_, c, payload, site);
    // Items are applied in list order and parsing stops at the failing one. The level stands
    // before TITLEBITMAP and is taken as 4; the style stands after it and keeps its default
    // instead of becoming 1000003.
    std::vector<ModuleItem> items =
        itemsOf({{"TITLELEVEL", "4"}, {"TITLEBITMAP", std::to_string(site)}, {"TITLESTYLE", "1000003"}});
    FileLogCapture log;
    Titlefeature title;
    EXPECT_EQ(c.code, title.set_titlefeature(items, file, true)) << c.name;
    EXPECT_EQ(1, log.count(c.log)) << c.name;
    EXPECT_EQ(4, title.TITLELEVEL) << c.name;
    EXPECT_EQ(1000000, title.TITLESTYLE) << c.name;  // not applied after the failure
    EXPECT_EQ(0, title.m_compress_title_len) << c.name;
  }
}

TEST_F(TitlefeatureTest, ChangesOnlyPositiveSites) {
  // Pairs of the site passed in and the site expected afterwards. 77 is the value already held, so
  // 0 and -5 are ignored and 4096 replaces it.
  const std::vector<std::pair<int, int>> cases = {{0, 77}, {-5, 77}, {4096, 4096}};
  for (const auto& [site, expected] : cases) {
    Titlefeature title;
    title.TITLEBITMAP = 77;
    title.change_bitmapsite(site);
    EXPECT_EQ(expected, title.TITLEBITMAP) << site;
  }
}

TEST_F(TitlefeatureTest, CodingReplacesTheBytesAndKeepsTheSite) {
  Titlefeature title;
  title.TITLEBITMAP = 0;
  std::vector<unsigned char> image(200, 0x30);
  ASSERT_EQ(0, title.set_compress_title_data(image.data(), 200));
  unsigned char* expected = nullptr;
  int expectedLen = 0;
  // The function allocates its output and leaves it to the caller, who releases it with std::free.
  ASSERT_TRUE(compress_data_by_rle(image.data(), 200, expected, expectedLen));
  EXPECT_EQ(bytesOf(expected, expectedLen), bytesOf(title.m_compress_title_data, title.m_compress_title_len));
  std::free(expected);
  EXPECT_EQ(0, title.TITLEBITMAP);
  std::vector<unsigned char> back(200, 1);
  unsigned char* p = back.data();
  EXPECT_FALSE(title.get_uncompress_title_data(p, 200, 0));  // site 0: nothing to decode
  EXPECT_EQ(std::vector<unsigned char>(200, 1), back);
  title.change_bitmapsite(64);
  EXPECT_TRUE(title.get_uncompress_title_data(p, 200, 0));
  EXPECT_EQ(image, back);

  std::vector<unsigned char> other(10, 0x00);
  ASSERT_EQ(0, title.set_compress_title_data(other.data(), 10));
  // Ten equal pixels become one pair: 0x61 is 'a' for black, followed by 10 - 1 = 9. The earlier
  // bytes are replaced, not added to.
  EXPECT_EQ(std::string("\x61\x09", 2), bytesOf(title.m_compress_title_data, title.m_compress_title_len));
  EXPECT_EQ(64, title.TITLEBITMAP);
}

TEST_F(TitlefeatureTest, CopiesOwnTheirBytes) {
  auto source = std::make_unique<Titlefeature>();
  source->TITLERECT = "1,2,3,4";
  source->TITLEBITMAP = 500;
  std::vector<unsigned char> image(20, 0x00);
  ASSERT_EQ(0, source->set_compress_title_data(image.data(), 20));
  const std::string held = bytesOf(source->m_compress_title_data, source->m_compress_title_len);

  Titlefeature copy(*source);
  Titlefeature assigned;
  assigned = *source;
  std::vector<Titlefeature> list;
  list.push_back(*source);
  EXPECT_NE(source->m_compress_title_data, copy.m_compress_title_data);
  // Destroys the source before the copies are read: a copy that merely shared the pointer would
  // now be reading freed memory.
  source.reset();
  for (Titlefeature* t : {&copy, &assigned, &list[0]}) {
    EXPECT_EQ("1,2,3,4", t->TITLERECT);
    EXPECT_EQ(500, t->TITLEBITMAP);
    EXPECT_EQ(held, bytesOf(t->m_compress_title_data, t->m_compress_title_len));
    std::vector<unsigned char> back(20, 9);
    unsigned char* p = back.data();
    EXPECT_TRUE(t->get_uncompress_title_data(p, 20, 0));
    EXPECT_EQ(image, back);
  }
  Titlefeature empty;
  Titlefeature emptyCopy(empty);
  EXPECT_EQ(nullptr, emptyCopy.m_compress_title_data);
  EXPECT_EQ(0, emptyCopy.m_compress_title_len);
}

}  // namespace
