// The container pieces: header, tail, module and index blocks, data blocks,
// the tail seek before an append, whole-file blocks and item ordering.
#include <gtest/gtest.h>

#include <cstdio>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

using notetest::le32;
using notetest::moduleText;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

int g_systemSyncs = 0;
void countingSync() { ++g_systemSyncs; }

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    // The hook is set through a free function and so outlives the fixture object, which is why
    // TearDown clears it with nullptr.
    qv_set_system_sync(countingSync);
    path_ = dir_.file("t.note");
  }
  void TearDown() override { qv_set_system_sync(nullptr); }

  // Mode "wb" truncates, so the file afterwards holds exactly these bytes. The size is passed
  // explicitly, which lets embedded zero bytes through.
  void write(const std::string& bytes) {
    FILE* fp = fopen(path_.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
  }
  // The default mode "rb+" neither creates nor truncates the file and starts at offset 0. Tests
  // therefore call write first, and those that append must seek to the end themselves.
  FILE* open(const char* mode = "rb+") { return fopen(path_.c_str(), mode); }

  // Reads the module at `site` of a file holding `bytes`.
  bool readModule(const std::string& bytes, int site, std::vector<ModuleItem>& items) {
    write(bytes);
    FILE* fp = open("rb");
    const bool ok = read_moduleitem_from_file(fp, items, site);
    // The reader takes the handle by reference. On success it stays open and the caller closes it;
    // on refusal it comes back null, so an fclose here would be wrong.
    if (ok) {
      EXPECT_NE(fp, nullptr);
      fclose(fp);
    } else {
      EXPECT_EQ(fp, nullptr);
    }
    return ok;
  }

  TempDir dir_;
  std::string path_;
};

using Items = std::vector<std::pair<std::string, std::string>>;

// Flattens the items into plain pairs, so a whole list, including its order and duplicates, can be
// compared in one EXPECT_EQ.
Items pairs(const std::vector<ModuleItem>& items) {
  Items out;
  for (const ModuleItem& i : items) out.emplace_back(i.key, i.value);
  return out;
}

std::vector<std::string> keys(const std::vector<ModuleQvIndexItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.key);
  return out;
}

}  // namespace

// Each block is a 4-byte length followed by its content, and a site is the offset of that length.
// The module starts at 24, behind the header, and its text takes 37 bytes, so the data block lands
// at 24 + 4 + 37 = 65 and the index at 65 + 4 + 3 = 72.
TEST_F(ContainerTest, WritesHeaderModulesIndexAndTailByteForByte) {
  write("");
  FILE* fp = open();
  ASSERT_TRUE(write_headerstr_to_file(fp, QVNOTEFILE + QVFILE_VERSION));
  std::vector<ModuleItem> file = {{"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", "R7Q"}};
  const long fileSite = ftell(fp);
  ASSERT_TRUE(write_moduleitem_to_file(fp, file, false));
  const long dataSite = ftell(fp);
  // The length has to be given because the data begins with a zero byte; taken as a C string it
  // would be empty.
  ASSERT_TRUE(write_data_to_file(fp, "\x00\x01\x02", 3));
  std::vector<ModuleQvIndexItem> index = {{"PAGE1", static_cast<uint32_t>(dataSite)},
                                          {"FILE_FEATURE", static_cast<uint32_t>(fileSite)},
                                          {"DIRTY", 0xFFFFFFFFu}};
  const long indexSite = ftell(fp);
  // This also reorders the caller's vector: DIRTY goes in last and comes out ahead of
  // FILE_FEATURE, as the final key check confirms. The site 0xFFFFFFFF is written as the text -1.
  ASSERT_TRUE(write_modulesii_to_file(fp, index, true));
  // Bit 32 is set on purpose. The tail has room for 32 bits only, so the expected bytes carry the
  // plain index offset and the high bit must be dropped.
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite) | 0x100000000UL));
  // The file is read back below without an fclose, so this call has to bring the buffered bytes
  // out to the file.
  ASSERT_TRUE(qvfff(fp, true, true, true));

  NoteFileBuilder expect;
  EXPECT_EQ(expect.module({{"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", "R7Q"}}), fileSite);
  EXPECT_EQ(expect.block(std::string("\x00\x01\x02", 3)), dataSite);
  expect.index({{"PAGE1", dataSite}, {"DIRTY", -1}, {"FILE_FEATURE", fileSite}});
  expect.tail(static_cast<uint32_t>(indexSite));
  EXPECT_EQ(readFile(path_), expect.bytes());
  EXPECT_EQ(fileSite, 24);
  EXPECT_EQ(keys(index), (std::vector<std::string>{"PAGE1", "DIRTY", "FILE_FEATURE"}));
}

TEST_F(ContainerTest, HeaderAndTailRefusals) {
  write("");
  FileLogCapture log;
  FILE* fp = open();
  EXPECT_FALSE(write_headerstr_to_file(fp, ""));
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("file header string error"));
  fp = open();
  EXPECT_FALSE(write_tailstr_to_file(fp, 24));  // at offset 0: append mode refuses
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("qvfwrite tail error"));
  write("x");
  fp = open();
  fseek(fp, 1, SEEK_SET);
  EXPECT_FALSE(write_headerstr_to_file(fp, "notes"));  // not at offset 0
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("qvfwrite error"));
}

TEST_F(ContainerTest, ModuleWriterRefusals) {
  write("header");
  FileLogCapture log;
  std::vector<ModuleItem> none;
  FILE* fp = nullptr;
  EXPECT_FALSE(write_moduleitem_to_file(fp, none, false));
  EXPECT_TRUE(log.contains("ERROR para fp is null"));
  struct Case {
    std::vector<ModuleItem> items;
    const char* message;
  };
  // A key may not hold ':' or '>', and a value may not hold '>' or a zero byte, since the reader
  // would cut the text there: key "A:B" with value "1" would come back as key "A" with value
  // "B:1". The last case has a good item before the bad one, so all items must be checked before a
  // byte is written. An empty list is refused too; its null message means that no log text is
  // checked.
  const Case cases[] = {
      {{}, nullptr},
      {{{"A:B", "1"}}, "module key holds a reserved character, key:A:B"},
      {{{"A>", "1"}}, "module key holds a reserved character"},
      {{{"A", "1>2"}}, "module value holds a reserved character, key:A"},
      {{{"A", std::string("1\0" "2", 3)}}, "module value holds a reserved character, key:A"},
      {{{"OK", "1"}, {"B", "x>"}}, "module value holds a reserved character, key:B"},
  };
  for (const Case& c : cases) {
    fp = open();
    // A file opened with "rb+" stands at offset 0, so without this seek a write that went through
    // would land on top of "header" instead of behind it.
    fseek(fp, 0, SEEK_END);
    std::vector<ModuleItem> items = c.items;
    EXPECT_FALSE(write_moduleitem_to_file(fp, items, false));
    EXPECT_EQ(fp, nullptr);
    if (c.message != nullptr) {
      EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
  }
  // Index keys follow the same rule. "PAGE:1" with site 24 would be stored as "PAGE:1:24" and read
  // back as key "PAGE" with site 1.
  std::vector<ModuleQvIndexItem> index = {{"PAGE:1", 24}};
  fp = open();
  fseek(fp, 0, SEEK_END);
  EXPECT_FALSE(write_modulesii_to_file(fp, index, true));
  EXPECT_EQ(fp, nullptr);
  EXPECT_EQ(readFile(path_), "header");  // nothing was appended
}

TEST_F(ContainerTest, ValuesMayHoldColonsAndOpeningSigns) {
  write("");
  FILE* fp = open();
  ASSERT_TRUE(write_headerstr_to_file(fp, QVNOTEFILE + QVFILE_VERSION));
  // An item ends at '>' and its key ends at the first ':', so later colons and any '<' belong to
  // the value. An item with empty key and empty value must survive the round trip as well.
  std::vector<ModuleItem> items = {{"A", "x:y<z"}, {"", ""}, {"B", "http://h:80/<p"}};
  ASSERT_TRUE(write_moduleitem_to_file(fp, items, false));
  fclose(fp);
  fp = open("rb");
  std::vector<ModuleItem> back;
  ASSERT_TRUE(read_moduleitem_from_file(fp, back, 24));
  fclose(fp);
  EXPECT_EQ(pairs(back), (Items{{"A", "x:y<z"}, {"", ""}, {"B", "http://h:80/<p"}}));
}

TEST_F(ContainerTest, ReadModuleTexts) {
  struct Case {
    std::string text;
    Items items;
  };
  // A piece without a colon serves as both key and value, and duplicate keys are both kept, in
  // order. In the last case a zero byte ends the text, so the item behind it is not read although
  // the stored length of 11 covers it.
  const Case cases[] = {
      {"<A:1><B:x:y>", {{"A", "1"}, {"B", "x:y"}}},
      {"<A>", {{"A", "A"}}},
      {"<A:>", {{"A", ""}}},
      {"<:>", {{"", ""}}},
      {"<A:1><B:2>", {{"A", "1"}, {"B", "2"}}},
      {"<A:1><A:2>", {{"A", "1"}, {"A", "2"}}},
      {std::string("<A:1>\0<B:2>", 11), {{"A", "1"}}},
  };
  for (const Case& c : cases) {
    NoteFileBuilder b;
    const uint32_t site = b.block(c.text);
    // The list starts with a leftover item to show that a successful read replaces the content
    // rather than adding to it.
    std::vector<ModuleItem> items = {{"old", "old"}};
    ASSERT_TRUE(readModule(b.bytes(), static_cast<int>(site), items)) << c.text;
    EXPECT_EQ(pairs(items), c.items) << c.text;
  }
}

TEST_F(ContainerTest, ReadModuleRefusals) {
  struct Case {
    std::string bytes;
    int site;
    std::string message;
  };
  // This file is 24 + 4 + 5 = 33 bytes long, which makes the sites derived from its end 30 and 29.
  NoteFileBuilder ok;
  ok.block("<A:1>");
  NoteFileBuilder noOpen;
  noOpen.block("A:1>");
  NoteFileBuilder noClose;
  noClose.block("<A:1");
  NoteFileBuilder pastEnd;
  pastEnd.blockWithLength(6, "<A:1>");  // one byte short
  NoteFileBuilder negative;
  negative.blockWithLength(0x80000000u, "<A:1>");
  // A length of 0 passes the size check and fails only at the content read, hence the different
  // message. Four zero bytes are read, but count as an empty text and fail the format check.
  NoteFileBuilder empty;
  empty.block("");
  NoteFileBuilder zeros;
  zeros.block(std::string(4, '\0'));
  const int end = static_cast<int>(ok.size());
  // Site 30 leaves 3 bytes, too few for a length field, so the site itself is refused. Site 29
  // leaves exactly 4 and passes that check, but the bytes "A:1>" are then taken as a length of
  // 1043413569, which reaches past the end. The message says "negative" for any size that does not
  // fit, even a positive 6.
  const Case cases[] = {
      {ok.bytes(), -1, "moduleitem_site is error cause it's negative"},
      {ok.bytes(), end - 3, "moduleitem_site is error. moduleitem_site:" + std::to_string(end - 3) +
                                " file_size:" + std::to_string(end)},
      {noOpen.bytes(), 24, "module format error"},
      {noClose.bytes(), 24, "module format error"},
      {pastEnd.bytes(), 24, "read_size is error cause it's negative:6"},
      {negative.bytes(), 24, "read_size is error cause it's negative:-2147483648"},
      {empty.bytes(), 24, "content read file failed-----errno:"},
      {zeros.bytes(), 24, "module format error"},
      {ok.bytes(), end - 4, "read_size is error cause it's negative:"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case makes sure the message comes from this read and not from an
    // earlier one.
    FileLogCapture log;
    // A refused read must leave the caller's list as it was, unlike a successful one, which
    // replaces it.
    std::vector<ModuleItem> items = {{"keep", "me"}};
    EXPECT_FALSE(readModule(c.bytes, c.site, items)) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, "keep");
  }
  FileLogCapture log;
  FILE* none = nullptr;
  std::vector<ModuleItem> items;
  EXPECT_FALSE(read_moduleitem_from_file(none, items, 24));
  EXPECT_TRUE(log.contains("ERROR para fp is null"));
}

// The block fills the file to its last byte: 24 + 4 + 5 = 33. Together with the case that is one
// byte short, this pins the bound check on both sides.
TEST_F(ContainerTest, ReadModuleEndingExactlyAtFileEnd) {
  NoteFileBuilder b;
  const uint32_t site = b.block("<Z:9>");
  std::vector<ModuleItem> items;
  ASSERT_TRUE(readModule(b.bytes(), static_cast<int>(site), items));
  EXPECT_EQ(pairs(items), (Items{{"Z", "9"}}));
}

TEST_F(ContainerTest, ParseModuleItemAndIndexPieces) {
  // The parser fills an existing slot and does not grow the list, so the list is sized beforehand.
  std::vector<ModuleItem> items(2);
  parse_moduleitem("K:v:w", ":", 0, items);
  parse_moduleitem("solo", ":", 1, items);
  parse_moduleitem("X:1", ":", 5, items);  // outside the list: ignored
  EXPECT_EQ(pairs(items), (Items{{"K", "v:w"}, {"solo", "solo"}}));

  struct Case {
    std::string piece;
    std::string key;
    uint32_t site;
  };
  // Sites are read as signed 32-bit numbers and kept as unsigned, so -1 becomes 0xFFFFFFFF.
  // Leading blanks, a plus sign and trailing letters are tolerated. Text without a number gives 0,
  // and so does a number out of range, which is not clamped to the maximum.
  const Case cases[] = {
      {"PAGE1:120", "PAGE1", 120},        {"DIRTY:-1", "DIRTY", 0xFFFFFFFFu},
      {"A: +42xyz", "A", 42},             {"A:abc", "A", 0},
      {"A:99999999999", "A", 0},          {"A:2147483647", "A", 2147483647u},
      {"A:-2147483648", "A", 0x80000000u}, {"77", "77", 77},
  };
  for (const Case& c : cases) {
    std::vector<ModuleQvIndexItem> index(1);
    parse_modulesii(c.piece, ":", 0, index);
    EXPECT_EQ(index[0].key, c.key) << c.piece;
    EXPECT_EQ(index[0].site, c.site) << c.piece;
  }
}

TEST_F(ContainerTest, SeekToTailByVersion) {
  struct Case {
    std::string version;
    bool withTail;
    bool ok;
  };
  // Version 20230015 is accepted with or without a tail, while 20260016 and the higher 20270001
  // are refused when it is missing.
  const Case cases[] = {
      {"QV_FILE_VER_20260016", true, true},  {"QV_FILE_VER_20260016", false, false},
      {"QV_FILE_VER_20230015", false, true}, {"QV_FILE_VER_20230015", true, true},
      {"QV_FILE_VER_20270001", false, false},
  };
  for (const Case& c : cases) {
    NoteFileBuilder b("note", c.version);
    const uint32_t index = b.index({{"PAGE1", 0}});
    if (c.withTail) {
      b.tail(index);
    } else {
      // The wrong mark has the same 8 bytes as a real tail and differs only in letter case, so the
      // refusal comes from comparing the mark and not from the file size.
      b.raw("TAIL" + le32(index));
    }
    write(b.bytes());
    FileLogCapture log;
    FILE* fp = open();
    int end = -1;
    EXPECT_EQ(seek_to_filetail(fp, end), c.ok) << c.version << c.withTail;
    if (c.ok) {
      EXPECT_EQ(end, static_cast<int>(b.size()));
      EXPECT_EQ(ftell(fp), static_cast<long>(b.size()));
      fclose(fp);
    } else {
      EXPECT_EQ(fp, nullptr);
      EXPECT_TRUE(log.contains("file tail str error"));
    }
  }
}

TEST_F(ContainerTest, SeekToTailShortFileAndNull) {
  FileLogCapture log;
  // These 11 bytes are shorter than the 24-byte header, and the failure is logged as a failed read
  // rather than as a wrong tail mark.
  write("noteQV_FILE");
  FILE* fp = open();
  EXPECT_FALSE(seek_to_filetail(fp));
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("read file tail failed-----errno:"));
  FILE* none = nullptr;
  EXPECT_FALSE(seek_to_filetail(none));
  EXPECT_TRUE(log.contains("ERROR para fp is null"));
}

TEST_F(ContainerTest, DataBlockRefusals) {
  write("head");
  FileLogCapture log;
  FILE* fp = open();
  fseek(fp, 0, SEEK_END);
  EXPECT_FALSE(write_data_to_file(fp, "x", 0));
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("data_len is 0"));
  // Each refusal nulls the handle, so every case needs a newly opened file and a new seek to its
  // end.
  fp = open();
  fseek(fp, 0, SEEK_END);
  EXPECT_FALSE(write_data_to_file(fp, nullptr, 3));
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("data_write is nullptr"));
  fp = open();
  fseek(fp, 0, SEEK_END);
  EXPECT_FALSE(write_data_to_file(fp, "x", -5));
  EXPECT_EQ(fp, nullptr);
  FILE* none = nullptr;
  EXPECT_FALSE(write_data_to_file(none, "x", 1));
  // Not even the 4-byte length may reach the file before the arguments are checked; a stray prefix
  // would shift whatever is appended next.
  EXPECT_EQ(readFile(path_), "head");
}

TEST_F(ContainerTest, ReadLengthAndData) {
  NoteFileBuilder b;
  const uint32_t site = b.block("payload");
  const uint32_t zero = b.block("");
  const uint32_t bad = b.blockWithLength(100, "xy");
  write(b.bytes());
  int length = -1;
  ASSERT_TRUE(read_length_from_file(path_, site, length));
  EXPECT_EQ(length, 7);
  // An empty block is a valid answer here, although the module reader refuses one.
  ASSERT_TRUE(read_length_from_file(path_, zero, length));
  EXPECT_EQ(length, 0);
  unsigned char buffer[16] = {0};
  ASSERT_TRUE(read_data_from_file(path_, site, buffer, sizeof buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "payload");
  FileLogCapture log;
  // The stored length is 7 and the buffer holds 6, so the read is refused instead of being cut
  // short.
  EXPECT_FALSE(read_data_from_file(path_, site, buffer, 6));
  EXPECT_TRUE(log.contains("data_len is larger than the buffer:7 capacity:6"));
  EXPECT_FALSE(read_length_from_file(path_, bad, length));
  // A refused length is not handed out: the caller sees 0 and not the stored 100.
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(log.contains("data_len is error cause it reaches past the end of file. 100"));
  // With 200 bytes the buffer would hold the claimed 100, so the refusal can only come from the
  // end of the file.
  unsigned char big[200];
  EXPECT_FALSE(read_data_from_file(path_, bad, big, sizeof big));
  EXPECT_FALSE(read_data_from_file(path_, site, nullptr, 16));
  EXPECT_TRUE(log.contains("data_buff is nullptr"));
  EXPECT_FALSE(read_length_from_file(dir_.file("none"), 24, length));
  EXPECT_TRUE(log.contains("file unuseful"));
  // Only 2 bytes are left at this site, too few for the 4-byte length.
  EXPECT_FALSE(read_length_from_file(path_, b.size() - 2, length));
  EXPECT_TRUE(log.contains("content size read file failed-----errno:"));
  NoteFileBuilder neg;
  const uint32_t n = neg.blockWithLength(0xFFFFFFF0u, "");
  write(neg.bytes());
  EXPECT_FALSE(read_length_from_file(path_, n, length));
  EXPECT_TRUE(log.contains("data_len is error cause it's negative. -16"));
}

TEST_F(ContainerTest, UserStyleDataCopiedAsOneBlock) {
  const std::string src = dir_.file("style.png");
  std::string content(2621440, '\0');  // 2.5 MiB: three chunks
  // The term i * 7 repeats every 256 bytes, which would make every full MiB identical. Adding i >>
  // 20 shifts each MiB by one, so a chunk copied twice or in the wrong order shows up in the
  // comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + (i >> 20));
  {
    FILE* s = fopen(src.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), s);
    fclose(s);
  }
  write("head");
  FILE* dst = open();
  fseek(dst, 0, SEEK_END);
  FILE* in = fopen(src.c_str(), "rb");
  ASSERT_TRUE(write_user_styledata_to_file(dst, in));
  // The source handle is used up even on success, while the destination stays open at the caller's
  // charge.
  EXPECT_EQ(in, nullptr);
  ASSERT_NE(dst, nullptr);
  fclose(dst);
  EXPECT_EQ(readFile(path_), "head" + le32(static_cast<uint32_t>(content.size())) + content);
}

TEST_F(ContainerTest, UserStyleDataEmptySource) {
  const std::string src = dir_.file("empty");
  fclose(fopen(src.c_str(), "wb"));
  write("head");
  FILE* dst = open();
  fseek(dst, 0, SEEK_END);
  FILE* in = fopen(src.c_str(), "rb");
  FileLogCapture log;
  EXPECT_FALSE(write_user_styledata_to_file(dst, in));
  EXPECT_EQ(in, nullptr);
  // On failure both handles come back null, so neither may be closed here. The call below with a
  // null destination uses up its source in the same way.
  EXPECT_EQ(dst, nullptr);
  EXPECT_TRUE(log.contains("wrong content length 0"));
  EXPECT_EQ(readFile(path_), "head");
  FILE* none = nullptr;
  FILE* other = open();
  EXPECT_FALSE(write_user_styledata_to_file(none, other));
  EXPECT_EQ(other, nullptr);
}

TEST_F(ContainerTest, SortOrder) {
  std::vector<ModuleQvIndexItem> index = {{"TITLE_2", 1}, {"PAGE10", 2},      {"DIRTY", 3},  {"PAGE2", 4},
                                          {"FILE_FEATURE", 5}, {"LINKI_1", 6}, {"KEYWORD_3", 7}};
  // Keys are ranked by kind first and by page number within PAGE, so PAGE2 precedes PAGE10
  // although plain text order would reverse them.
  sort_modulesii_asc(index);
  EXPECT_EQ(keys(index), (std::vector<std::string>{"PAGE2", "PAGE10", "TITLE_2", "KEYWORD_3", "LINKI_1", "DIRTY",
                                                   "FILE_FEATURE"}));
  std::vector<ModuleItem> items = {{"PAGE10", ""}, {"PAGE9", ""}};
  sort_moduleitem_asc(items);
  EXPECT_EQ(items[0].key, "PAGE9");
  items = {{"LINKO_0002", ""}, {"LINKI_0001", ""}, {"TITLE_B", ""}, {"TITLE_", ""}, {"TITLE_A", ""}};
  sort_moduleitem_asc(items);
  EXPECT_EQ(pairs(items), (Items{{"TITLE_", ""}, {"TITLE_A", ""}, {"TITLE_B", ""}, {"LINKO_0002", ""},
                                 {"LINKI_0001", ""}}));
  items = {{"PAGEx", ""}, {"PAGE", ""}, {"PAGE3", ""}};  // keys without a number do not crash
  sort_moduleitem_asc(items);
  EXPECT_EQ(items.back().key, "PAGE3");
}

TEST_F(ContainerTest, ChangeFrontPart) {
  std::vector<ModuleItem> items = {{"PAGE6", "a"}, {"PAGE12", "b"}, {"PAG", "c"}, {"", "d"}};
  // Replaces 5 characters from position 0 without looking at what they are: "PAGE12" loses "PAGE1"
  // and becomes "PAGE72". Keys shorter than 5 characters, even the empty one, are replaced whole.
  change_frontpart_moduleitem(items, "PAGE7", 0, 5);
  EXPECT_EQ(pairs(items), (Items{{"PAGE7", "a"}, {"PAGE72", "b"}, {"PAGE7", "c"}, {"PAGE7", "d"}}));
  items = {{"TITLE_0003_1", "x"}, {"AB", "y"}};
  // Position 6 is where the number starts in "TITLE_0003_1", and the "_1" behind it is kept. "AB"
  // ends before position 6 and stays unchanged.
  change_frontpart_moduleitem(items, "0009", 6, 4);
  EXPECT_EQ(pairs(items), (Items{{"TITLE_0009_1", "x"}, {"AB", "y"}}));
}

TEST_F(ContainerTest, AppendProtocolKeepsOldTailAndAddsNew) {
  NoteFileBuilder b;
  const uint32_t firstIndex = notetest::buildSimpleNote(b);
  write(b.bytes());
  FILE* fp = open();
  int end = 0;
  ASSERT_TRUE(seek_to_filetail(fp, end));
  ASSERT_EQ(end, static_cast<int>(b.size()));
  // The order of the writes is fixed by the offsets: the page module names the data site, the
  // index names the page site, and the tail names the index site. Each block has to be written
  // before the one that refers to it.
  const long dataSite = ftell(fp);
  ASSERT_TRUE(write_data_to_file(fp, "strokes", 7));
  const long pageSite = ftell(fp);
  std::vector<ModuleItem> page = {{"PAGESTYLE", "grid"}, {"TOTALPATH", std::to_string(dataSite)}};
  ASSERT_TRUE(write_moduleitem_to_file(fp, page, false));
  const long indexSite = ftell(fp);
  // PAGE1 now points at the appended module, while FILE_FEATURE keeps site 24 and so reuses the
  // module already in the file.
  std::vector<ModuleQvIndexItem> index = {{"PAGE1", static_cast<uint32_t>(pageSite)}, {"FILE_FEATURE", 24}};
  ASSERT_TRUE(write_modulesii_to_file(fp, index, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite)));
  ASSERT_TRUE(qvfff(fp, true, true, true));

  NoteFileBuilder expect;
  notetest::buildSimpleNote(expect);
  expect.block("strokes");
  expect.module({{"PAGESTYLE", "grid"}, {"TOTALPATH", std::to_string(dataSite)}});
  expect.index({{"PAGE1", pageSite}, {"FILE_FEATURE", 24}});
  expect.tail(static_cast<uint32_t>(indexSite));
  const std::string bytes = readFile(path_);
  EXPECT_EQ(bytes, expect.bytes());
  // The earlier tail stays in place, naming the earlier index.
  EXPECT_EQ(bytes.substr(end - 8, 8), "tail" + le32(firstIndex));
}
