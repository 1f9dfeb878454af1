// The layer record (module items, bitmap block, coding) and the style block.
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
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

// Current-palette stream: 3 pixels of 0x30 ('c'), 2 black ('a'), 1 white ('b').
const std::string kStream(
    "c\x02"
    "a\x01"
    "b\x00",
    6);

// Each test gets its own temporary directory through dir_, so the files it writes cannot meet
// those of another test.
class LayerfeatureTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("l.note"); }
  TempDir dir_;
};

TEST_F(LayerfeatureTest, NewRecordWritesTheSevenItemsInOrder) {
  Layerfeature layer;
  // The stale item must not survive: get_layerfeature replaces what the vector held.
  std::vector<ModuleItem> items{{"STALE", "x"}};
  layer.get_layerfeature(items);
  EXPECT_EQ((Pairs{{"LAYERTYPE", "none"},
                   {"LAYERPROTOCOL", "none"},
                   {"LAYERNAME", "none"},
                   {"LAYERPATH", "0"},
                   {"LAYERBITMAP", "0"},
                   {"LAYERVECTORGRAPH", "0"},
                   {"LAYERRECOGN", "0"}}),
            pairsOf(items));
  EXPECT_EQ(nullptr, layer.m_compress_layer_data);
  EXPECT_EQ(0, layer.m_compress_layer_len);
  EXPECT_EQ(0, layer.m_compress_layer_site);
  // These are checked while compiling. The record holds its bytes through a pointer, and a plain
  // member-wise copy would leave two records pointing at the same buffer, so only moves are
  // allowed.
  static_assert(!std::is_copy_constructible_v<Layerfeature>, "a layer record is not copied");
  static_assert(!std::is_copy_assignable_v<Layerfeature>, "a layer record is not copied");
}

TEST_F(LayerfeatureTest, ModuleWithoutBitmapReadsNoFileAndDecodesNothing) {
  std::vector<ModuleItem> items = itemsOf({{"LAYERTYPE", "NOTE"},
                                           {"LAYERPROTOCOL", "KELVO_RLE"},
                                           {"LAYERNAME", "LAYER2"},
                                           {"LAYERPATH", "0"},
                                           {"LAYERBITMAP", "0"},
                                           {"LAYERVECTORGRAPH", "0"},
                                           {"LAYERRECOGN", "0"}});
  Layerfeature layer;
  // The file does not exist, and trying to open it would return 1. A LAYERBITMAP of 0 therefore
  // has to end the work before the path is used.
  EXPECT_EQ(0, layer.set_layerfeature(items, dir_.file("missing.note")));
  EXPECT_EQ("NOTE", layer.LAYERTYPE);
  EXPECT_EQ("KELVO_RLE", layer.LAYERPROTOCOL);
  EXPECT_EQ("LAYER2", layer.LAYERNAME);
  EXPECT_EQ(nullptr, layer.m_compress_layer_data);

  FileLogCapture log;
  unsigned char pixels[4] = {7, 7, 7, 7};
  unsigned char* p = pixels;
  // With no bitmap held the call still returns 0. The log line and the untouched 7s are what tell
  // this apart from a real decode, so a caller cannot rely on the code alone to know that pixels
  // were written.
  EXPECT_EQ(0, layer.get_uncompress_layer_data(p, 4, 0));
  EXPECT_EQ(1, log.count(" m_compress_layer_data null"));
  EXPECT_EQ(std::string(4, '\x07'), bytesOf(pixels, 4));
}

TEST_F(LayerfeatureTest, ValuesAreReadOneByOne) {
  struct Case {
    std::string value;
    int expected;
  };
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit, so "12abc" gives 12. Text without a leading number gives 0, and so does 99999999999,
  // which is too large for an int and is not clamped.
  const std::vector<Case> cases = {{"512", 512}, {" -7", -7}, {"+9", 9},         {"12abc", 12},
                                   {"abc", 0},   {"", 0},     {"99999999999", 0}};
  for (const Case& c : cases) {
    Layerfeature layer;
    // The start value 3 proves that an unreadable value is stored as 0 and does not leave the old
    // number in place. LAYERRECOGN starts at 0 and could not show this.
    layer.LAYERPATH = 3;
    std::vector<ModuleItem> items = itemsOf({{"LAYERPATH", c.value}, {"LAYERRECOGN", c.value}});
    EXPECT_EQ(0, layer.set_layerfeature(items, "")) << c.value;
    EXPECT_EQ(c.expected, layer.LAYERPATH) << c.value;
    EXPECT_EQ(c.expected, layer.LAYERRECOGN) << c.value;
  }
  // A repeated key takes its last value; unknown keys are ignored.
  Layerfeature layer;
  std::vector<ModuleItem> items =
      itemsOf({{"LAYERNAME", "LAYER1"}, {"OTHER", "5"}, {"LAYERNAME", "LAYER3"}, {"LAYERVECTORGRAPH", "8"}});
  EXPECT_EQ(0, layer.set_layerfeature(items, ""));
  EXPECT_EQ("LAYER3", layer.LAYERNAME);
  EXPECT_EQ(8, layer.LAYERVECTORGRAPH);
}

TEST_F(LayerfeatureTest, ParsedModuleIsWrittenBackByteForByte) {
  // The pairs stand in the order get_layerfeature writes them, which the byte comparison at the
  // end depends on. The -3 in LAYERVECTORGRAPH is accepted and written back, whereas a negative
  // LAYERBITMAP is refused.
  const Pairs stored = {{"LAYERTYPE", "MARK"},  {"LAYERPROTOCOL", "KELVO_RLE"}, {"LAYERNAME", "BGLAYER"},
                        {"LAYERPATH", "0"},     {"LAYERBITMAP", "0"},           {"LAYERVECTORGRAPH", "-3"},
                        {"LAYERRECOGN", "4096"}};
  NoteFileBuilder b;
  const uint32_t site = b.module(stored);
  b.writeTo(path());

  std::vector<ModuleItem> items = notetest::moduleAt(path(), site);
  // Stops here if the module could not be read, so that the comparison below is not made with a
  // record that was never filled.
  ASSERT_FALSE(items.empty());
  Layerfeature layer;
  ASSERT_EQ(0, layer.set_layerfeature(items, path()));
  std::vector<ModuleItem> out;
  layer.get_layerfeature(out);

  const std::string text = moduleText(stored);
  // The expected bytes are built from the stored pairs, not cut out of the file, so reader and
  // writer are both checked against the same independent text.
  EXPECT_EQ(notetest::le32(static_cast<uint32_t>(text.size())) + text,
            writtenModuleBlock(out, dir_.file("w.bin")));
}

TEST_F(LayerfeatureTest, WritesFirstWordOfNameAndNumbersAsDecimal) {
  Layerfeature layer;
  // The written value ends at the blank, so " extra" is lost in the module although the record
  // itself was given the whole string.
  layer.LAYERNAME = "LAYER1 extra";
  layer.LAYERPATH = -12;
  layer.LAYERBITMAP = 2048;
  std::vector<ModuleItem> items;
  layer.get_layerfeature(items);
  // The size is asserted first because the lines below index into the vector. Positions 2, 3 and 4
  // are LAYERNAME, LAYERPATH and LAYERBITMAP in writing order.
  ASSERT_EQ(7u, items.size());
  EXPECT_EQ("LAYER1", items[2].value);
  EXPECT_EQ("-12", items[3].value);
  EXPECT_EQ("2048", items[4].value);
}

TEST_F(LayerfeatureTest, ChangesOnlyPositiveSites) {
  Layerfeature layer;
  layer.LAYERPATH = 11;
  layer.LAYERVECTORGRAPH = 22;
  layer.LAYERRECOGN = 33;
  layer.m_compress_layer_site = 44;
  // The arguments go bitmap, path, graph, recogn, which is not the order of the items in the
  // module. Zero and negative arguments mean "leave this one as it is".
  layer.change_sites_for_bitmap_path_graph_recogn(512, 0, -1, 0);
  EXPECT_EQ(512, layer.LAYERBITMAP);
  EXPECT_EQ(11, layer.LAYERPATH);
  EXPECT_EQ(22, layer.LAYERVECTORGRAPH);
  EXPECT_EQ(33, layer.LAYERRECOGN);
  // Only LAYERBITMAP moves to 512. The site kept beside the compressed bytes is a separate field,
  // and this call does not touch it.
  EXPECT_EQ(44, layer.m_compress_layer_site);
  // The reverse of the first call: now the bitmap is kept and the other three change, with 1 as
  // the smallest value that counts as a site.
  layer.change_sites_for_bitmap_path_graph_recogn(0, 1, 2, 3);
  EXPECT_EQ(512, layer.LAYERBITMAP);
  EXPECT_EQ(1, layer.LAYERPATH);
  EXPECT_EQ(2, layer.LAYERVECTORGRAPH);
  EXPECT_EQ(3, layer.LAYERRECOGN);
}

TEST_F(LayerfeatureTest, ReadsBitmapBlockAndDecodesWithEitherPalette) {
  NoteFileBuilder b;
  // The block in front moves the bitmap away from the first block position, so a read that ignored
  // the site would return the wrong bytes.
  b.block("padding");
  const uint32_t site = b.block(kStream);
  b.writeTo(path());
  std::vector<ModuleItem> items =
      itemsOf({{"LAYERNAME", "MAINLAYER"}, {"LAYERBITMAP", std::to_string(site)}, {"LAYERRECOGN", "5"}});
  Layerfeature layer;
  ASSERT_EQ(0, layer.set_layerfeature(items, path()));
  EXPECT_EQ(static_cast<int>(site), layer.LAYERBITMAP);
  EXPECT_EQ(static_cast<int>(site), layer.m_compress_layer_site);
  EXPECT_EQ(5, layer.LAYERRECOGN);
  // Asserted, not just expected, because the next lines read six and then seven bytes from the
  // buffer.
  ASSERT_EQ(6, layer.m_compress_layer_len);
  EXPECT_EQ(kStream, bytesOf(layer.m_compress_layer_data, 6));
  EXPECT_EQ(0, layer.m_compress_layer_data[6]);  // the extra byte stays 0

  unsigned char pixels[8];
  unsigned char* p = pixels;
  EXPECT_EQ(0, layer.get_uncompress_layer_data(p, 8, 0));
  // The stream gives 3 + 2 + 1 = 6 pixels for a buffer of 8, since each count byte is one less
  // than its run. The last two bytes come out as 0xFF, so a short stream is filled up with white.
  EXPECT_EQ(std::string("\x30\x30\x30\x00\x00\xff\xff\xff", 8), bytesOf(pixels, 8));
  // The last argument picks the palette. Code 'c' becomes 0x30 with 0 and 0x9D with 1, while black
  // and white are the same in both.
  EXPECT_EQ(0, layer.get_uncompress_layer_data(p, 8, 1));
  EXPECT_EQ(std::string("\x9d\x9d\x9d\x00\x00\xff\xff\xff", 8), bytesOf(pixels, 8));

  FileLogCapture log;
  // Five bytes cannot take the six pixels of the stream. Both decoders then return 9, each with
  // its own log text.
  EXPECT_EQ(9, layer.get_uncompress_layer_data(p, 5, 0));
  EXPECT_EQ(1, log.count(" uncompress_data_by_rle error"));
  EXPECT_EQ(9, layer.get_uncompress_layer_data(p, 5, 1));
  EXPECT_EQ(1, log.count(" uncompress_data_by_rle_1_to_14 error"));
}

// Each damaged or missing block: code, log text, and what is left applied.
TEST_F(LayerfeatureTest, RefusesBlocksThatDoNotFitTheFile) {
  const std::string payload = "abcdef";
  // A stored length of 0 is not listed, because a layer accepts an empty block. The expected texts
  // also fix how a length is printed: 0xFFFFFFF0 has to appear as 4294967280, not as a negative
  // number.
  const std::vector<notetest::BlockCase> cases = {
      {"length one past the end", 0, 7, false, 17, "compress data m_compress_layer_site error. file_size:"},
      {"length far past the end", 0, 0xFFFFFFF0u, false, 17, " m_compress_layer_len:4294967280"},
      {"length above 2 GiB", 0, 0x80000000u, false, 17, " m_compress_layer_len:2147483648"},
      {"site two bytes before the end", 6 + 4 - 2, 6, false, 17,
       "compress data m_compress_layer_site error.file_size:"},
      {"negative site", -1000, 6, false, 38, "fseek failed-----errno:22errmsg:"},
      {"missing file", 0, 6, true, 1, "open file failed-----errno:2,errmsg:"},
  };
  for (const notetest::BlockCase& c : cases) {
    int64_t site = 0;
    const std::string file = notetest::blockCaseFile(dir_, c, payload, site);
    const int64_t bitmap = site;
    // LAYERBITMAP stands between the other two items, so each case shows both sides of the
    // failure: LAYERTYPE is already applied, LAYERNAME is not.
    std::vector<ModuleItem> items =
        itemsOf({{"LAYERTYPE", "NOTE"}, {"LAYERBITMAP", std::to_string(bitmap)}, {"LAYERNAME", "LAYER1"}});
    FileLogCapture log;
    Layerfeature layer;
    EXPECT_EQ(c.code, layer.set_layerfeature(items, file)) << c.name;
    EXPECT_EQ(1, log.count(c.log)) << c.name;
    EXPECT_EQ("NOTE", layer.LAYERTYPE) << c.name;
    EXPECT_EQ("none", layer.LAYERNAME) << c.name;  // not applied after the failure
    // The site is recorded even when the file cannot be opened, while the data pointer and length
    // stay empty. A site in the record is therefore no sign that bytes were read.
    EXPECT_EQ(bitmap, layer.m_compress_layer_site) << c.name;
    EXPECT_EQ(nullptr, layer.m_compress_layer_data) << c.name;
    EXPECT_EQ(0, layer.m_compress_layer_len) << c.name;
  }
}

TEST_F(LayerfeatureTest, LyingLengthMessageCarriesSizeLengthAndSite) {
  NoteFileBuilder b;
  // The block claims 100 bytes but holds three, so its end would lie beyond the end of the file.
  const uint32_t site = b.blockWithLength(100, "xyz");
  b.writeTo(path());
  std::vector<ModuleItem> items = itemsOf({{"LAYERBITMAP", std::to_string(site)}});
  FileLogCapture log;
  Layerfeature layer;
  EXPECT_EQ(17, layer.set_layerfeature(items, path()));
  // The message must carry the real file size, the claimed length and the site, which together
  // show why the block was refused.
  EXPECT_TRUE(
      log.contains("compress data m_compress_layer_site error. file_size:" + std::to_string(b.size()) +
                   " m_compress_layer_len:100 m_compress_layer_site:" + std::to_string(site)));
}

TEST_F(LayerfeatureTest, BlockEndingExactlyAtTheEndAndEmptyBlockAreRead) {
  NoteFileBuilder b;
  const uint32_t empty = b.block("");
  // Added last, so its final byte is also the final byte of the file. The size check has to accept
  // an end equal to the file size and refuse only what goes beyond it.
  const uint32_t last = b.block(kStream);
  b.writeTo(path());
  Layerfeature layer;
  std::vector<ModuleItem> items = itemsOf({{"LAYERBITMAP", std::to_string(last)}});
  ASSERT_EQ(0, layer.set_layerfeature(items, path()));
  EXPECT_EQ(kStream, bytesOf(layer.m_compress_layer_data, layer.m_compress_layer_len));
  // The same record is read again, so its length has to drop from 6 to 0. The buffer is still
  // allocated, holding just the extra zero byte, which keeps an empty block distinct from no
  // bitmap at all.
  items = itemsOf({{"LAYERBITMAP", std::to_string(empty)}});
  ASSERT_EQ(0, layer.set_layerfeature(items, path()));
  EXPECT_EQ(0, layer.m_compress_layer_len);
  ASSERT_NE(nullptr, layer.m_compress_layer_data);
  EXPECT_EQ(0, layer.m_compress_layer_data[0]);
}

TEST_F(LayerfeatureTest, CodesPixelsAndKeepsUserTemplateBytes) {
  // 100 black pixels followed by 200 white ones: two runs, both much longer than those in kStream.
  std::vector<unsigned char> image(300, 0x00);
  for (size_t i = 100; i < 300; ++i) image[i] = 0xFF;
  Layerfeature layer;
  ASSERT_EQ(0, layer.set_compress_layer_data(image.data(), 300));
  unsigned char* expected = nullptr;
  int expectedLen = 0;
  // The record is compared with the plain coder instead of fixed bytes. The coder allocates
  // expected and the caller has to release it with free.
  ASSERT_TRUE(compress_data_by_rle(image.data(), 300, expected, expectedLen));
  EXPECT_EQ(bytesOf(expected, expectedLen), bytesOf(layer.m_compress_layer_data, layer.m_compress_layer_len));
  std::free(expected);

  layer.m_compress_layer_site = 100;
  std::vector<unsigned char> back(300, 7);
  unsigned char* p = back.data();
  ASSERT_EQ(0, layer.get_uncompress_layer_data(p, 300, 0));
  EXPECT_EQ(image, back);

  // Both sizes are given because the second part starts with zero bytes, which would otherwise end
  // the string at once. The total is 8 + 6 = 14 bytes.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0data", 6);
  ASSERT_EQ(0, layer.set_compress_layer_data_for_userstyle(reinterpret_cast<unsigned char*>(&png[0]), 14));
  // Changing the source after the call shows that the record holds a copy: its first byte is still
  // 0x89, and the caller may reuse its own buffer.
  png[0] = 'X';
  EXPECT_EQ(14, layer.m_compress_layer_len);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n\0\0data", 14), bytesOf(layer.m_compress_layer_data, 14));

  FileLogCapture log;
  // A null source returns 11 and also drops the 14 bytes held before, so a failed call leaves the
  // record without data.
  EXPECT_EQ(11, layer.set_compress_layer_data_for_userstyle(nullptr, 5));
  EXPECT_EQ(1, log.count("malloc error"));
  EXPECT_EQ(nullptr, layer.m_compress_layer_data);
  EXPECT_EQ(0, layer.m_compress_layer_len);
}

TEST_F(LayerfeatureTest, MoveHandsTheBytesOver) {
  Layerfeature a;
  unsigned char bytes[3] = {1, 2, 3};
  ASSERT_EQ(0, a.set_compress_layer_data_for_userstyle(bytes, 3));
  a.LAYERNAME = "LAYER3";
  // The pointer passes to b, and a is left with null and length 0. Were a to keep the pointer,
  // both records would refer to the same bytes.
  Layerfeature b(std::move(a));
  EXPECT_EQ(nullptr, a.m_compress_layer_data);
  EXPECT_EQ(0, a.m_compress_layer_len);
  EXPECT_EQ("LAYER3", b.LAYERNAME);
  EXPECT_EQ(std::string("\x01\x02\x03", 3), bytesOf(b.m_compress_layer_data, b.m_compress_layer_len));
  Layerfeature c;
  // Move assignment follows the same rule as move construction and leaves b without data.
  c = std::move(b);
  EXPECT_EQ(std::string("\x01\x02\x03", 3), bytesOf(c.m_compress_layer_data, c.m_compress_layer_len));
  EXPECT_EQ(nullptr, b.m_compress_layer_data);
}

// Derived only to reuse path() and dir_, while the style tests keep a suite name of their own.
class StylefeatureTest : public LayerfeatureTest {};

TEST_F(StylefeatureTest, ReadsTheBlockWithAFinalZero) {
  NoteFileBuilder b;
  // The size 6 keeps the zero byte and the "x" after it, so the read has to go by the stored
  // length and not stop at a zero.
  const uint32_t site = b.block(std::string("\x89PNG\0x", 6));
  b.writeTo(path());
  Stylefeature style;
  EXPECT_EQ(0, style.m_style_site);
  EXPECT_EQ(nullptr, style.m_style_data);
  ASSERT_EQ(0, style.get_style(path(), static_cast<int>(site)));
  EXPECT_EQ(static_cast<int>(site), style.m_style_site);
  ASSERT_EQ(6, style.m_style_len);
  // Seven bytes are compared although m_style_len is 6: the buffer has one more byte, a zero,
  // which the length does not count.
  EXPECT_EQ(std::string("\x89PNG\0x\0", 7), bytesOf(style.m_style_data, 7));
}

TEST_F(StylefeatureTest, RefusesBadSitesAndLengths) {
  NoteFileBuilder b;
  const uint32_t good = b.block("ok");
  // The largest int is positive, so a check on the sign alone would let it pass. Adding it to the
  // site in int arithmetic would overflow, and the claimed length still has to be refused by file
  // size.
  const uint32_t lying = b.blockWithLength(0x7FFFFFFF, "abcd");
  b.writeTo(path());
  struct Case {
    std::string file;
    int site;
    int code;
    std::string log;
  };
  // The first case pairs site 0 with a missing file and expects 32, not the 1 of a failed open, so
  // the site is checked before the file is touched. In the third, two bytes are left where the
  // length needs four.
  const std::vector<Case> cases = {
      {dir_.file("missing.note"), 0, 32, "wrong m_style_site value:0"},
      {path(), -4, 32, "wrong m_style_site value:-4"},
      {path(), static_cast<int>(b.size()) - 2, 17, "file size error"},
      {path(), static_cast<int>(lying), 17, "file size error"},
      {dir_.file("missing.note"), static_cast<int>(good), 1, "open file failed-----errno:2errmsg:"},
  };
  for (const Case& c : cases) {
    FileLogCapture log;
    Stylefeature style;
    EXPECT_EQ(c.code, style.get_style(c.file, c.site)) << c.site;
    EXPECT_EQ(1, log.count(c.log)) << c.site;
    // The refused site stays in the record. After a failure m_style_site tells what was asked for,
    // not what was loaded.
    EXPECT_EQ(c.site, style.m_style_site);
    EXPECT_EQ(nullptr, style.m_style_data);
    EXPECT_EQ(0, style.m_style_len);
  }
}

TEST_F(StylefeatureTest, AFailedReadKeepsTheBytesHeldBefore) {
  NoteFileBuilder b;
  const uint32_t good = b.block("first");
  const uint32_t lying = b.blockWithLength(50, "x");
  b.writeTo(path());
  Stylefeature style;
  ASSERT_EQ(0, style.get_style(path(), static_cast<int>(good)));
  // The second block claims 50 bytes and is refused. Data and length have to stay together as
  // "first" and 5, so neither may be replaced before the new length has passed its check.
  EXPECT_EQ(17, style.get_style(path(), static_cast<int>(lying)));
  EXPECT_EQ(5, style.m_style_len);
  EXPECT_EQ("first", bytesOf(style.m_style_data, style.m_style_len));
}

}  // namespace
