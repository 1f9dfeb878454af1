#include "qv_file/qv_file_format/qv_parse_filefeature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const std::vector<ModuleItem>& items) {
  Pairs out;
  for (const auto& i : items) out.emplace_back(i.key, i.value);
  return out;
}

std::vector<ModuleItem> itemsOf(const Pairs& pairs) {
  std::vector<ModuleItem> out;
  for (const auto& [k, v] : pairs) out.push_back({k, v});
  return out;
}

struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

const Pairs kFreshRecord = {
    {"MODULE_LABEL", "none"},      {"FILE_TYPE", "none"},        {"APPLY_EQUIPMENT", "none"},
    {"FINALOPERATION_PAGE", "0"},  {"FINALOPERATION_LAYER", "none"}, {"DEVICE_DPI", "none"},
    {"SOFT_DPI", "none"},          {"FILE_PARSE_TYPE", "0"},     {"KELVO_ETMD", "none"},
    {"APP_VERSION", "0"},          {"FILE_ID", "none"},          {"FILE_RECOGN_TYPE", "0"},
    {"FILE_RECOGN_LANGUAGE", "none"}, {"PDFSTYLE", "none"},      {"PDFSTYLEMD5", "0"},
    {"STYLEUSAGETYPE", "0"},       {"HIGHLIGHTINFO", "0"},       {"HORIZONTAL_CHECK", "0"},
    {"IS_OLD_APPLY_EQUIPMENT", "0"}, {"ANTIALIASING_CONVERT", "1"}};

TEST(FilefeatureWrite, FreshRecordGivesTwentyItemsInWritingOrder) {
  Filefeature record;
  std::vector<ModuleItem> items;
  record.get_filefeature(items, 0);
  EXPECT_EQ(pairsOf(items), kFreshRecord);
}

TEST(FilefeatureWrite, StickerModeGivesSixItemsOnly) {
  Filefeature record;
  record.FILE_TYPE = "STICKER";
  record.FILE_ID = "F1";
  std::vector<ModuleItem> items = {{"stale", "1"}};
  record.get_filefeature(items, 2);
  EXPECT_EQ(pairsOf(items), (Pairs{{"FILE_TYPE", "STICKER"},
                                   {"APPLY_EQUIPMENT", "none"},
                                   {"FILE_PARSE_TYPE", "0"},
                                   {"KELVO_ETMD", "none"},
                                   {"FILE_ID", "F1"},
                                   {"ANTIALIASING_CONVERT", "1"}}));
}

TEST(FilefeatureRead, ValuesAndSpellings) {
  Filefeature record;
  std::vector<ModuleItem> items = itemsOf({{"APP_VERTION", "7"},
                                           {"FINALOPERATION_PAGE", " 12ab"},
                                           {"HIGHLIGHTINFO", "-40"},
                                           {"FILE_TYPE", "MARK"},
                                           {"FILE_TYPE", "NOTE"},
                                           {"file_type", "lower"},
                                           {"UNKNOWN", "x"},
                                           {"FILE_RECOGN_TYPE", "abc"},
                                           {"STYLEUSAGETYPE", "99999999999"}});
  record.FILE_RECOGN_TYPE = 3;
  testsupport::FileLogCapture log;
  record.set_filefeature(items);
  EXPECT_EQ(record.APP_VERSION, 7);
  EXPECT_EQ(record.FINALOPERATION_PAGE, 12);
  EXPECT_EQ(record.HIGHLIGHTINFO, -40);
  EXPECT_EQ(record.FILE_TYPE, "NOTE");
  EXPECT_EQ(record.FILE_RECOGN_TYPE, 3);  // not a number: kept
  EXPECT_EQ(record.STYLEUSAGETYPE, 0);    // beyond 32 bits: kept
  EXPECT_EQ(log.count("filefeature value is not a number"), 2);
  std::vector<ModuleItem> out;
  record.get_filefeature(out, 0);
  EXPECT_EQ(out[9].key, "APP_VERSION");
  EXPECT_EQ(out[9].value, "7");
  EXPECT_EQ(out.size(), 20u);
}

TEST(FilefeatureRead, EmptyListChangesNothing) {
  Filefeature record;
  record.PDFSTYLE = "grid";
  std::vector<ModuleItem> none;
  record.set_filefeature(none);
  EXPECT_EQ(record.PDFSTYLE, "grid");
}

TEST(FilefeatureRead, MachineType) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"none", "T8"}, {"NULL", "T8"}, {"r7q", "T8"}, {"T7 ", "T8"}, {"R7Q", "R7Q"},
      {"R8Q", "R8Q"}, {"T7", "T7"},   {"T8", "T8"},  {"", "T8"}};
  for (const auto& [stored, expected] : cases) {
    Filefeature record;
    record.APPLY_EQUIPMENT = stored;
    EXPECT_EQ(record.fetch_machine_type(), expected) << stored;
  }
}

TEST(FilefeatureRoundTrip, GeneratorModuleGainsTheMissingKeys) {
  // The first module of a new note file, as written at creation.
  testsupport::TempDir dir;
  notetest::NoteFileBuilder b;
  const uint32_t site = b.module({{"FILE_TYPE", "NOTE"},
                                  {"APPLY_EQUIPMENT", "R7Q"},
                                  {"FINALOPERATION_PAGE", "1"},
                                  {"FINALOPERATION_LAYER", "1"},
                                  {"DEVICE_DPI", "0"},
                                  {"SOFT_DPI", "0"},
                                  {"FILE_PARSE_TYPE", "0"},
                                  {"KELVO_ETMD", "0"},
                                  {"FILE_ID", "F20260101120000123456abcdefghijkl"},
                                  {"FILE_RECOGN_TYPE", "2"},
                                  {"FILE_RECOGN_LANGUAGE", "zh_CN"},
                                  {"HORIZONTAL_CHECK", "1"},
                                  {"IS_OLD_APPLY_EQUIPMENT", "1"},
                                  {"ANTIALIASING_CONVERT", "2"}});
  const std::string path = dir.file("a.note");
  b.writeTo(path);
  FILE* fp = fopen(path.c_str(), "rb");
  std::vector<ModuleItem> items;
  ASSERT_TRUE(read_moduleitem_from_file(fp, items, static_cast<int>(site)));
  fclose(fp);

  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  Filefeature record;
  record.set_filefeature(items);
  record.HIGHLIGHTINFO = 1234567;
  std::vector<ModuleItem> out;
  record.get_filefeature(out, 0);
  std::locale::global(saved);
  EXPECT_EQ(pairsOf(out), (Pairs{{"MODULE_LABEL", "none"},
                                 {"FILE_TYPE", "NOTE"},
                                 {"APPLY_EQUIPMENT", "R7Q"},
                                 {"FINALOPERATION_PAGE", "1"},
                                 {"FINALOPERATION_LAYER", "1"},
                                 {"DEVICE_DPI", "0"},
                                 {"SOFT_DPI", "0"},
                                 {"FILE_PARSE_TYPE", "0"},
                                 {"KELVO_ETMD", "0"},
                                 {"APP_VERSION", "0"},
                                 {"FILE_ID", "F20260101120000123456abcdefghijkl"},
                                 {"FILE_RECOGN_TYPE", "2"},
                                 {"FILE_RECOGN_LANGUAGE", "zh_CN"},
                                 {"PDFSTYLE", "none"},
                                 {"PDFSTYLEMD5", "0"},
                                 {"STYLEUSAGETYPE", "0"},
                                 {"HIGHLIGHTINFO", "1234567"},
                                 {"HORIZONTAL_CHECK", "1"},
                                 {"IS_OLD_APPLY_EQUIPMENT", "1"},
                                 {"ANTIALIASING_CONVERT", "2"}}));
}

}  // namespace
