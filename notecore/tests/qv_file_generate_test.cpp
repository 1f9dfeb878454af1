// The first modules of new files, a fresh index and tail, and whole-file blocks.
#include <gtest/gtest.h>

#include <cstdio>

#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// The count sits at namespace scope because countingSync takes no argument that could carry it.
// SetUp zeroes it, so a test that reads it sees its own calls and none from an earlier test.
int g_systemSyncs = 0;
void countingSync() { ++g_systemSyncs; }

using Items = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and a file
// that holds just the header. That header is 24 bytes long, a 4-character tag and a 20-character
// version, so the first thing a test appends starts at offset 24.
class GenerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MACHINETYPE outlives a single test, so it is set before each one. The generators below still
    // write the equipment of their own machine argument: 3 gives "R7Q" while this value is 4.
    MACHINETYPE = 4;
    g_systemSyncs = 0;
    qv_set_system_sync(countingSync);
    path_ = dir_.file("n.note");
    FILE* fp = fopen(path_.c_str(), "wb");
    // fputs leaves out the terminating zero, so the file ends directly after the version text.
    fputs("noteQV_FILE_VER_20260016", fp);
    fclose(fp);
  }
  // Takes countingSync out again, so the hook does not stay installed for tests that run later in
  // the same process.
  void TearDown() override { qv_set_system_sync(nullptr); }

  // Runs a generator on the file and reads back the module it wrote.
  template <typename Fn>
  Items generate(Fn fn) {
    // "rb+" allows both writing and reading back on one stream and keeps the present content; "wb"
    // would cut the header away.
    FILE* fp = fopen(path_.c_str(), "rb+");
    fseek(fp, 0, SEEK_END);
    // The end of the file has to be measured before the generator runs, because that is where its
    // module will start. Several calls in one test therefore append one module after another, and
    // each call reads back just its own.
    const int site = static_cast<int>(ftell(fp));
    EXPECT_TRUE(fn(fp));
    // A generator takes the stream by reference and can hand it back as null when it fails, so
    // after a success the pointer must still be usable for the read and the fclose that follow.
    EXPECT_NE(fp, nullptr);
    std::vector<ModuleItem> items;
    EXPECT_TRUE(read_moduleitem_from_file(fp, items, site));
    fclose(fp);
    // Reducing the items to key and value pairs lets the tests compare against plain brace lists,
    // order included.
    Items out;
    for (const auto& i : items) out.emplace_back(i.key, i.value);
    return out;
  }

  TempDir dir_;
  std::string path_;
};

// Keeps the order of the items, so a comparison of keys also fails when two of them change places.
std::vector<std::string> keysOf(const Items& items) {
  std::vector<std::string> k;
  for (const auto& i : items) k.push_back(i.first);
  return k;
}

}  // namespace

// The 14 items are checked in three parts: 8 at the head, FILE_ID at index 8, and 5 at the tail.
// The identifier cannot be compared with a fixed text: with an empty stem it is a newly made one
// of 33 characters, so its size, its first letter and its log line are checked instead. The last
// argument, 2, comes back as ANTIALIASING_CONVERT.
TEST_F(GenerateTest, NoteFileFeature) {
  FileLogCapture log;
  const Items items = generate([](FILE*& fp) { return generate_filefeature(fp, 3, 0, 0, "none", 0, "", 2); });
  ASSERT_EQ(items.size(), 14u);
  const Items expectHead = {{"FILE_TYPE", "NOTE"},        {"APPLY_EQUIPMENT", "R7Q"}, {"FINALOPERATION_PAGE", "1"},
                            {"FINALOPERATION_LAYER", "1"}, {"DEVICE_DPI", "0"},        {"SOFT_DPI", "0"},
                            {"FILE_PARSE_TYPE", "0"},      {"KELVO_ETMD", "0"}};
  EXPECT_EQ(Items(items.begin(), items.begin() + 8), expectHead);
  EXPECT_EQ(items[8].first, "FILE_ID");
  EXPECT_EQ(items[8].second.size(), 33u);
  EXPECT_EQ(items[8].second[0], 'F');
  EXPECT_TRUE(log.contains("fileid:" + items[8].second));
  const Items expectTail = {{"FILE_RECOGN_TYPE", "0"}, {"FILE_RECOGN_LANGUAGE", "none"}, {"HORIZONTAL_CHECK", "0"},
                            {"IS_OLD_APPLY_EQUIPMENT", "1"}, {"ANTIALIASING_CONVERT", "2"}};
  EXPECT_EQ(Items(items.begin() + 9, items.end()), expectTail);
}

TEST_F(GenerateTest, FileFeatureValuesFollowArguments) {
  struct Case {
    int machine;
    int kind;
    const char* equipment;
    const char* type;
    size_t count;
  };
  // The machine number picks the equipment and the kind picks the type, independently of each
  // other. Values outside the known ones do not fail: machine 7 gives the text "NULL", and kind 3
  // gives an empty type but still the full 14 items. Kind 2 gives the short form with 6.
  const Case cases[] = {{2, 1, "R8Q", "MARK", 14}, {4, 0, "T8", "NOTE", 14}, {5, 0, "T7", "NOTE", 14},
                        {7, 0, "NULL", "NOTE", 14}, {3, 3, "R7Q", "", 14},   {5, 2, "T7", "STICKER", 6}};
  for (const Case& c : cases) {
    const Items items = generate([&](FILE*& fp) {
      // 4000000000 is above 2147483647, the largest signed 32-bit value, so a passage through a
      // signed int would show as a negative number in item 9. The -1 checks the opposite case, a
      // value that must keep its sign.
      return generate_filefeature(fp, c.machine, c.kind, 4000000000UL, "zh_CN", -1, "STEM", 1);
    });
    // ASSERT leaves the test at a wrong count, which protects the fixed indexes below, up to
    // items[13].
    ASSERT_EQ(items.size(), c.count);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"FILE_TYPE", c.type}));
    EXPECT_EQ(items[1].second, c.equipment);
    if (c.count == 14) {
      // A stem that is not empty replaces the generated identifier: "STEM" is followed by the
      // fixed text "FILEID0000", so the value can be compared exactly.
      EXPECT_EQ(items[8].second, "STEMFILEID0000");
      EXPECT_EQ(items[9].second, "4000000000");
      EXPECT_EQ(items[10].second, "zh_CN");
      EXPECT_EQ(items[11].second, "-1");
      EXPECT_EQ(items[13].second, "1");
    }
  }
}

// The short form leaves out the page, layer, DPI and recognition items, so FILE_ID stands at index
// 4 here and not at 8. Code that looks for it must go by key.
TEST_F(GenerateTest, StickerFileFeatureHasSixItems) {
  const Items items = generate([](FILE*& fp) { return generate_filefeature(fp, 4, 2, 0, "none", 0, "S", 3); });
  EXPECT_EQ(items, (Items{{"FILE_TYPE", "STICKER"}, {"APPLY_EQUIPMENT", "T8"}, {"FILE_PARSE_TYPE", "0"},
                          {"KELVO_ETMD", "0"}, {"FILE_ID", "SFILEID0000"}, {"ANTIALIASING_CONVERT", "3"}}));
}

// Here the caller gives the whole identifier, and "Fid" is stored with nothing added. The
// recognition type, language and horizontal check have no arguments in this call and come back as
// "0", "none" and "0". Kind 2 again leads to the six keys of the short form, in the same order.
TEST_F(GenerateTest, FileFeatureWithFileId) {
  const Items note = generate([](FILE*& fp) { return generate_filefeature_with_fileid(fp, 5, "Fid", 1); });
  ASSERT_EQ(note.size(), 14u);
  EXPECT_EQ(note[0].second, "MARK");
  EXPECT_EQ(note[1].second, "T7");
  EXPECT_EQ(note[8], (std::pair<std::string, std::string>{"FILE_ID", "Fid"}));
  EXPECT_EQ(note[9].second, "0");
  EXPECT_EQ(note[10].second, "none");
  EXPECT_EQ(note[11].second, "0");
  EXPECT_EQ(note[13].second, "0");
  const Items sticker = generate([](FILE*& fp) { return generate_filefeature_with_fileid(fp, 3, "Fs", 2); });
  EXPECT_EQ(keysOf(sticker), (std::vector<std::string>{"FILE_TYPE", "APPLY_EQUIPMENT", "FILE_PARSE_TYPE",
                                                        "KELVO_ETMD", "FILE_ID", "ANTIALIASING_CONVERT"}));
}

// The number 1234 lands in LAYERBITMAP, and the last argument picks LAYERTYPE: 0 gives "NOTE", 2
// gives "STICKER", and 9, which has no name, gives an empty value that still reads back as an
// item.
TEST_F(GenerateTest, LayerFeature) {
  const Items items = generate([](FILE*& fp) { return generate_layerfeature(fp, 1234, "MAINLAYER", 0); });
  EXPECT_EQ(items, (Items{{"LAYERTYPE", "NOTE"}, {"LAYERPROTOCOL", "KELVO_RLE"}, {"LAYERNAME", "MAINLAYER"},
                          {"LAYERPATH", "0"}, {"LAYERBITMAP", "1234"}, {"LAYERVECTORGRAPH", "0"},
                          {"LAYERRECOGN", "0"}}));
  EXPECT_EQ(generate([](FILE*& fp) { return generate_layerfeature(fp, 0, "BG", 2); })[0].second, "STICKER");
  EXPECT_EQ(generate([](FILE*& fp) { return generate_layerfeature(fp, 0, "BG", 9); })[0].second, "");
}

// A ">" inside a value is refused before a byte reaches the file, which still holds its bare
// header afterwards. The stream pointer comes back null, which is why this test has no fclose of
// its own.
TEST_F(GenerateTest, LayerNameThatBreaksFramingIsRefused) {
  FileLogCapture log;
  FILE* fp = fopen(path_.c_str(), "rb+");
  fseek(fp, 0, SEEK_END);
  EXPECT_FALSE(generate_layerfeature(fp, 0, "a>b", 0));
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("write_moduleitem_to_file failed"));
  EXPECT_EQ(readFile(path_), "noteQV_FILE_VER_20260016");
}

// The arguments 100, 200 and 1090 arrive as MAINLAYER, BGLAYER and ORIENTATION. LAYERSEQ names
// just the two layers that have a site, while LAYER1 to LAYER3 stay "0".
TEST_F(GenerateTest, PageFeature) {
  FileLogCapture log;
  const Items items =
      generate([](FILE*& fp) { return generate_pagefeature(fp, "grid_01", "d41d8cd9", 100, 200, 1090); });
  ASSERT_EQ(items.size(), 21u);
  EXPECT_EQ(keysOf(items),
            (std::vector<std::string>{"PAGESTYLE", "PAGESTYLEMD5", "LAYERSEQ", "PAGEID", "MAINLAYER", "LAYER1",
                                      "LAYER2", "LAYER3", "BGLAYER", "TOTALPATH", "THUMBNAILTYPE", "RECOGNSTATUS",
                                      "RECOGNTEXT", "RECOGNFILE", "LAYERINFO", "RECOGNTYPE", "RECOGNFILESTATUS",
                                      "RECOGNLANGUAGE", "ORIENTATION", "PAGETEXTBOX", "DISABLE"}));
  EXPECT_EQ(items[0].second, "grid_01");
  EXPECT_EQ(items[1].second, "d41d8cd9");
  EXPECT_EQ(items[2].second, "MAINLAYER,BGLAYER");
  EXPECT_EQ(items[3].second.size(), 33u);
  EXPECT_TRUE(log.contains("pageid:" + items[3].second));
  EXPECT_EQ(items[4].second, "100");
  EXPECT_EQ(items[8].second, "200");
  // These 11 indexes together with the 10 checked one by one cover all 21 items, so an added or
  // moved item makes the test fail.
  for (int i : {5, 6, 7, 9, 10, 11, 12, 13, 15, 16, 19}) EXPECT_EQ(items[i].second, "0") << items[i].first;
  EXPECT_EQ(items[14].second, DEFAULT_LAYERINFO);
  EXPECT_EQ(items[17].second, "none");
  EXPECT_EQ(items[18].second, "1090");
  EXPECT_EQ(items[20].second, "none");
}

// The expected file is built beside the real one, piece by piece, and the two are compared byte by
// byte. That fixes the header, the module, the index and the tail in one check.
TEST_F(GenerateTest, FileIndexAppendsSortedIndexAndTail) {
  NoteFileBuilder expect;
  const uint32_t file = expect.module({{"A", "1"}});
  {
    FILE* fp = fopen(path_.c_str(), "rb+");
    fseek(fp, 0, SEEK_END);
    std::vector<ModuleItem> items = {{"A", "1"}};
    ASSERT_TRUE(write_moduleitem_to_file(fp, items, false));
    fclose(fp);
  }
  // The size has to be taken after the module and before the index is added, because the tail must
  // name the place where the index starts.
  const uint32_t site = expect.size();
  // The entries are handed over as FILE_FEATURE, PAGE2, PAGE1 and must come out as PAGE1, PAGE2,
  // FILE_FEATURE, so the stored order does not follow the caller's.
  ASSERT_TRUE(generate_fileindex(path_, {{"FILE_FEATURE", file}, {"PAGE2", 0}, {"PAGE1", 0}}));
  expect.index({{"PAGE1", 0}, {"PAGE2", 0}, {"FILE_FEATURE", file}});
  expect.tail(site);
  EXPECT_EQ(readFile(path_), expect.bytes());
  // Neither writing the module nor appending the index and tail may go through the system sync
  // hook.
  EXPECT_EQ(g_systemSyncs, 0);
  FileLogCapture log;
  // A missing file is an error here and is not created. An index without entries is refused as
  // well, at the writing step, even though the file exists.
  EXPECT_FALSE(generate_fileindex(dir_.file("none"), {{"A", 1}}));
  EXPECT_TRUE(log.contains("file open error"));
  EXPECT_FALSE(generate_fileindex(path_, {}));
  EXPECT_TRUE(log.contains("write_modulesii_to_file failed"));
}

TEST_F(GenerateTest, WholeFileAsOneBlock) {
  const std::string src = dir_.file("cover.png");
  // The content is ten bytes longer than 1 MiB, so a copy that works in pieces of that size has to
  // write a short last piece too.
  const std::string content(1048576 + 10, 'c');
  {
    FILE* fp = fopen(src.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), fp);
    fclose(fp);
  }
  int site = -1;
  ASSERT_TRUE(write_file_data_to_objfile(src, path_, site));
  // The site is the offset of the length word and not of the first content byte; it equals the
  // size of the target before the call, here 24. The stored length is 1048586.
  EXPECT_EQ(site, 24);
  EXPECT_EQ(readFile(path_), "noteQV_FILE_VER_20260016" + le32(static_cast<uint32_t>(content.size())) + content);
}

// An empty source is a success and not an error: the target gains a length word of zero with
// nothing behind it, and the site is still reported.
TEST_F(GenerateTest, WholeFileEmptySource) {
  const std::string src = dir_.file("empty");
  fclose(fopen(src.c_str(), "wb"));
  int site = -1;
  ASSERT_TRUE(write_file_data_to_objfile(src, path_, site));
  EXPECT_EQ(site, 24);
  EXPECT_EQ(readFile(path_), "noteQV_FILE_VER_20260016" + le32(0));
}

// The source comes first and the target second, and both must already exist; the target is not
// created on demand. A failed call leaves site at the caller's -1.
TEST_F(GenerateTest, WholeFileMissingPaths) {
  FileLogCapture log;
  int site = -1;
  EXPECT_FALSE(write_file_data_to_objfile(path_, dir_.file("none"), site));
  EXPECT_TRUE(log.contains("obj_file_path not exist"));
  EXPECT_FALSE(write_file_data_to_objfile(dir_.file("none"), path_, site));
  EXPECT_TRUE(log.contains("src_file_path not exist"));
  EXPECT_EQ(site, -1);
}
