// Path, folder, list and string helpers of the basic unit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/durable_write_fixture.h"
#include "support/test_support.h"

using testsupport::FileLogCapture;
using notetest::writeBytes;
using testsupport::TempDir;

namespace {

using Strings = std::vector<std::string>;

bool isDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ExternalLinkInfo linkOnPage(int page, const std::string& url) {
  ExternalLinkInfo info;
  info.link_pagenum = page;
  info.external_link_url = url;
  return info;
}

}  // namespace

// ---- Searches -----------------------------------------------------------------

TEST(QvUtilityPaths, ElementSearches) {
  std::vector<int> ints = {3, 7, 7};
  EXPECT_EQ(get_element_index_int(ints, 7), 1);
  EXPECT_EQ(get_element_index_int(ints, 3), 0);
  EXPECT_EQ(get_element_index_int(ints, 8), -1);
  EXPECT_TRUE(is_element_exists_int(ints, 7));
  EXPECT_FALSE(is_element_exists_int(ints, 8));
  std::vector<int> none;
  EXPECT_EQ(get_element_index_int(none, 0), -1);
  EXPECT_FALSE(is_element_exists_int(none, 0));

  // Strings compare by length and bytes, an embedded zero included.
  Strings texts = {"ab", std::string("a\0b", 3), "a", "ab"};
  EXPECT_EQ(get_element_index_string(texts, "ab"), 0);
  EXPECT_EQ(get_element_index_string(texts, std::string("a\0b", 3)), 1);
  EXPECT_EQ(get_element_index_string(texts, "a"), 2);
  EXPECT_EQ(get_element_index_string(texts, "A"), -1);
  EXPECT_EQ(get_element_index_string(texts, ""), -1);
  EXPECT_TRUE(is_element_exists_string(texts, "a"));
  EXPECT_FALSE(is_element_exists_string(texts, "b"));
  Strings empty;
  EXPECT_EQ(get_element_index_string(empty, "a"), -1);
}

TEST(QvUtilityPaths, AssortModuleItemsByPrefix) {
  std::vector<ModuleItem> source = {{"PAGE1", "10"}, {"LAYER1", "20"}, {"PAGESTYLE", "grid"}, {"PAG", "1"}};
  std::vector<ModuleItem> destination = {{"OLD", "x"}};
  assort_moduleitem_vector(source, destination, "PAGE");
  ASSERT_EQ(destination.size(), 2u);
  EXPECT_EQ(destination[0].key, "PAGE1");
  EXPECT_EQ(destination[0].value, "10");
  EXPECT_EQ(destination[1].key, "PAGESTYLE");
  EXPECT_EQ(destination[1].value, "grid");
  EXPECT_EQ(source.size(), 4u);  // the source keeps its items

  assort_moduleitem_vector(source, destination, "");
  EXPECT_TRUE(destination.empty());
  EXPECT_EQ(destination.capacity(), 0u);  // storage released
}

TEST(QvUtilityPaths, ExternalLinkOrders) {
  std::vector<ExternalLinkInfo> links = {linkOnPage(5, "e"), linkOnPage(-2, "m"), linkOnPage(9, "n"),
                                         linkOnPage(0, "z")};
  std::sort(links.begin(), links.end(), compare_external_linkinfo_asc);
  std::vector<int> pages;
  for (const auto& l : links) pages.push_back(l.link_pagenum);
  EXPECT_EQ(pages, (std::vector<int>{-2, 0, 5, 9}));
  std::sort(links.begin(), links.end(), compare_external_linkinfo_desc);
  pages.clear();
  for (const auto& l : links) pages.push_back(l.link_pagenum);
  EXPECT_EQ(pages, (std::vector<int>{9, 5, 0, -2}));
  // Strict: equal page numbers are not ordered either way, whatever else differs.
  EXPECT_FALSE(compare_external_linkinfo_asc(linkOnPage(3, "a"), linkOnPage(3, "b")));
  EXPECT_FALSE(compare_external_linkinfo_desc(linkOnPage(3, "a"), linkOnPage(3, "b")));
}

TEST(QvUtilityPaths, ExternalLinkInfoDefaults) {
  const ExternalLinkInfo info;
  EXPECT_EQ(info.link_pagenum, 0);
  EXPECT_EQ(info.note_pageid, "none");
  EXPECT_EQ(info.external_link_url, "none");
  EXPECT_EQ(info.note_pagenum, 0);
  EXPECT_EQ(info.external_link_type, 0);
  EXPECT_EQ(info.note_rect_x + info.note_rect_y + info.note_rect_width + info.note_rect_height, 0);
  EXPECT_EQ(info.link_index, 0);
  EXPECT_EQ(info.link_objpage, 0);
}

// ---- Layers -------------------------------------------------------------------

TEST(QvUtilityPaths, ConvertLayer) {
  const struct {
    const char* name;
    int number;
  } names[] = {{"MAINLAYER", 0}, {"LAYER1", 1}, {"LAYER2", 2}, {"LAYER3", 3}, {"BGLAYER", 4},
               {"LAYER4", 0},    {"bglayer", 0}, {"", 0},      {"BGLAYER ", 0}};
  for (const auto& c : names) EXPECT_EQ(convert_layer(std::string(c.name)), c.number) << c.name;

  const struct {
    int number;
    const char* name;
  } numbers[] = {{0, "MAINLAYER"}, {1, "LAYER1"}, {2, "LAYER2"}, {3, "LAYER3"},
                 {4, "BGLAYER"},   {9, "MAINLAYER"}, {-1, "MAINLAYER"}};
  for (const auto& c : numbers) EXPECT_EQ(convert_layer(c.number), c.name) << c.number;
}

TEST(QvUtilityPaths, BackgroundLayerTests) {
  const struct {
    const char* text;
    bool found;
  } cases[] = {{"MAINLAYER,BGLAYER", true}, {"MAINLAYER, BGLAYER", false}, {"BGLAYER", true},
               {"", false},                 {"MAINLAYER,LAYER1", false},   {"BGLAYER,", true},
               {"BGLAYERS", false}};
  for (const auto& c : cases) EXPECT_EQ(is_bglayer_exists(std::string(c.text)), c.found) << c.text;
  EXPECT_TRUE(is_bglayer_exists(Strings{"LAYER1", "BGLAYER"}));
  EXPECT_FALSE(is_bglayer_exists(Strings{"LAYER1", "bglayer"}));
  EXPECT_FALSE(is_bglayer_exists(Strings{}));
}

TEST(QvUtilityPaths, DeleteLayerFromLayers) {
  Strings layers = {"LAYER1", "MAINLAYER", "LAYER1"};
  EXPECT_TRUE(delete_specify_layer_from_layers(layers, "LAYER1"));
  EXPECT_EQ(layers, Strings{"MAINLAYER"});
  EXPECT_FALSE(delete_specify_layer_from_layers(layers, "LAYER1"));
  EXPECT_EQ(layers, Strings{"MAINLAYER"});
  Strings order = {"A", "B", "C", "B", "D"};
  EXPECT_TRUE(delete_specify_layer_from_layers(order, "B"));
  EXPECT_EQ(order, (Strings{"A", "C", "D"}));
}

// ---- Strings ------------------------------------------------------------------

TEST(QvUtilityPaths, StringToLower) {
  EXPECT_EQ(string_to_lower("Page.NOTE"), "page.note");
  EXPECT_EQ(string_to_lower("@[`{AZaz09"), "@[`{azaz09");
  EXPECT_EQ(string_to_lower(""), "");
  // UTF-8 bytes stay as they are ("Ä" stays, so does "É").
  EXPECT_EQ(string_to_lower("\xC3\x84X\xC3\x89"), "\xC3\x84x\xC3\x89");
  EXPECT_EQ(string_to_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

// ---- Paths --------------------------------------------------------------------

TEST(QvUtilityPaths, SplitPath) {
  const struct {
    const char* full;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/a/b/page.note", "/a/b/", "page", "note"},
      {"a.b/c", "a.b/", "c", ""},
      {"/a/b/", "/a/b/", "", ""},
      {".hidden", "", "", "hidden"},
      {"page.v2.note", "", "page.v2", "note"},
      {"name", "", "name", ""},
      {"/x.", "/", "x", ""},
  };
  for (const auto& c : cases) {
    std::string directory = "?";
    std::string name = "?";
    std::string extension = "?";
    split_path(c.full, directory, name, extension);
    EXPECT_EQ(directory, c.directory) << c.full;
    EXPECT_EQ(name, c.name) << c.full;
    EXPECT_EQ(extension, c.extension) << c.full;
    EXPECT_EQ(get_filename_by_split_path(c.full), c.name) << c.full;
  }
}

TEST(QvUtilityPaths, SplitEmptyPathLeavesOutputs) {
  FileLogCapture log;
  std::string directory = "d";
  std::string name = "n";
  std::string extension = "e";
  split_path("", directory, name, extension);
  EXPECT_EQ(directory, "d");
  EXPECT_EQ(name, "n");
  EXPECT_EQ(extension, "e");
  EXPECT_EQ(get_filename_by_split_path(""), "");
  EXPECT_EQ(log.count("para fullpath empty"), 2);
}

TEST(QvUtilityPaths, CreateDirectories) {
  TempDir dir;
  FileLogCapture log;
  EXPECT_FALSE(create_directories(dir.path() + "/a/b"));
  EXPECT_TRUE(log.contains("file_path format error. not end with /"));
  EXPECT_FALSE(isDir(dir.path() + "/a"));
  EXPECT_FALSE(create_directories(""));
  EXPECT_EQ(log.count("file_path format error. not end with /"), 2);

  EXPECT_TRUE(create_directories(dir.path() + "/a/b/c/"));
  EXPECT_TRUE(isDir(dir.path() + "/a/b/c"));
  EXPECT_TRUE(create_directories(dir.path() + "/a/b/c/"));  // all there: nothing to do
  EXPECT_TRUE(create_directories(dir.path() + "/a//d/"));    // a doubled slash tests an existing prefix
  EXPECT_TRUE(isDir(dir.path() + "/a/d"));
}

TEST(QvUtilityPaths, CreateDirectoriesLengthLimit) {
  TempDir dir;
  FileLogCapture log;
  // 4096 characters are refused before anything is made.
  std::string tooLong = dir.path() + "/";
  tooLong += std::string(4095 - tooLong.size(), 'x') + "/";
  ASSERT_EQ(tooLong.size(), 4096u);
  EXPECT_FALSE(create_directories(tooLong));
  EXPECT_TRUE(log.contains("file_path length belong to MAX_PATH_LEN"));
  // 4095 characters pass the length test (the kernel then refuses the long name).
  std::string longest = tooLong.substr(0, 4094) + "/";
  ASSERT_EQ(longest.size(), 4095u);
  EXPECT_FALSE(create_directories(longest));
  EXPECT_TRUE(log.contains("create path failed. mkdir_ret:-1"));
  EXPECT_EQ(log.count("file_path length belong to MAX_PATH_LEN"), 1);
}

TEST(QvUtilityPaths, CreateDirectoriesKeepsLevelsMadeBeforeFailure) {
  TempDir dir;
  FileLogCapture log;
  // The level after "new" is longer than a name may be: "new" stays made.
  EXPECT_FALSE(create_directories(dir.path() + "/a/new/" + std::string(300, 'n') + "/x/"));
  EXPECT_TRUE(isDir(dir.file("a/new")));
  EXPECT_TRUE(log.contains("create path failed. mkdir_ret:-1"));
  // A file where a level is needed: it exists, so the next level's mkdir fails.
  writeBytes(dir.file("a/file"), "x");
  EXPECT_FALSE(create_directories(dir.path() + "/a/file/deeper/"));
  EXPECT_EQ(log.count("create path failed. mkdir_ret:-1"), 2);
}

TEST(QvUtilityPaths, EnsureDirectoryForFile) {
  TempDir dir;
  FileLogCapture log;
  EXPECT_FALSE(ensure_directory_for_file(""));
  EXPECT_TRUE(log.contains("file_path empty"));
  EXPECT_TRUE(ensure_directory_for_file(dir.file("x/y/page.note")));
  EXPECT_TRUE(isDir(dir.file("x/y")));
  EXPECT_FALSE(isDir(dir.file("x/y/page.note")));
  EXPECT_TRUE(ensure_directory_for_file(dir.file("x/y/other.note")));  // folder exists
  // A bare name has the empty folder, which fails the format test.
  EXPECT_FALSE(ensure_directory_for_file("page.note"));
  EXPECT_TRUE(log.contains("file_path format error. not end with /"));
  EXPECT_TRUE(log.contains("mkdir error"));
}

// ---- File sizes ---------------------------------------------------------------

TEST(QvUtilityPaths, FileContentSize) {
  TempDir dir;
  FileLogCapture log;
  EXPECT_EQ(get_file_content_size(dir.file("missing")), -1);
  EXPECT_TRUE(log.contains("open file failed-----errno:2,errmsg:"));
  EXPECT_FALSE(log.contains("fclose error"));
  writeBytes(dir.file("empty"), "");
  EXPECT_EQ(get_file_content_size(dir.file("empty")), 0);
  writeBytes(dir.file("some"), std::string(70000, 'q'));
  EXPECT_EQ(get_file_content_size(dir.file("some")), 70000);
}

TEST(QvUtilityPaths, CompareFileSize) {
  TempDir dir;
  writeBytes(dir.file("a"), "abcdef");
  writeBytes(dir.file("b"), "uvwxyz");
  writeBytes(dir.file("c"), "uvwxy");
  FileLogCapture log;
  EXPECT_TRUE(compare_file_size(dir.file("a"), dir.file("b")));
  EXPECT_FALSE(compare_file_size(dir.file("a"), dir.file("c")));
  EXPECT_FALSE(log.contains("stat"));
  EXPECT_FALSE(compare_file_size(dir.file("none"), dir.file("a")));
  EXPECT_TRUE(log.contains("stat source_path error"));
  EXPECT_FALSE(compare_file_size(dir.file("a"), dir.file("none")));
  EXPECT_TRUE(log.contains("stat target_path error"));
}
