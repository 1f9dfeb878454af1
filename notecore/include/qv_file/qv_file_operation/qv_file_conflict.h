// Comparison of two note or mark files page by page and merging of chosen
// pages into a new file: the compare records and the listing of a file's
// pages with their page ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Fileindex;
class QvfileLoad;

// Category bits of a comparison and of a page's difference mask.
enum CompareCategory : uint64_t {
  COMPARE_TRAILS = 0x1,
  COMPARE_LINK = 0x2,
  COMPARE_TEXTBOX = 0x4,
  COMPARE_DIGEST = 0x8,
  COMPARE_TITLE = 0x10,
  COMPARE_EXTERNAL_LINK = 0x20,
  COMPARE_KEYWORD = 0x40,
  COMPARE_TEMPLATE = 0x80,
  COMPARE_LAYER = 0x100,
};

struct CompareOption {
  uint64_t enabled_mask = 0;
};

struct CompareSummary {
  uint32_t file1_pages = 0;
  uint32_t file2_pages = 0;
  uint32_t overlap_pages = 0;
  uint32_t file1_only_pages = 0;
  uint32_t file2_only_pages = 0;
  uint32_t equal_pages = 0;
  uint32_t diff_pages = 0;
  uint32_t error_pages = 0;
};

// One page of a file: its number, PAGEID and ORIENTATION ("none" and -1 when
// its module could not be read).
struct PageIdInfo {
  int32_t page_no = 0;
  std::string page_id = "none";
  int32_t orientation = -1;
};

struct PageIdCompareItem {
  std::string page_id;
  uint32_t file1_page_no = 0;
  uint32_t file2_page_no = 0;
  int32_t page_orientation = -1;
  // 0 in both files, 1 only in the first, 2 only in the second.
  uint8_t presence = 0;
  uint64_t diff_mask = 0;
};

struct PageNoCompareItem {
  uint32_t page_no = 0;
  int32_t page_orientation = -1;
  uint8_t presence = 0;
  uint64_t diff_mask = 0;
  std::string file1_page_id;
  std::string file2_page_id;
};

struct PageIdCompareResult {
  CompareSummary summary;
  std::vector<PageIdCompareItem> items;
};

struct PageNoCompareResult {
  CompareSummary summary;
  std::vector<PageNoCompareItem> items;
};

// The file's pages in ascending page number, through the caller's index;
// the module of each page is read through one stream (or, when the file
// cannot be opened, page by page). An empty `is_cancelled` never cancels;
// a cancel stops with the entries made so far.
std::vector<PageIdInfo> get_file_pageid_pairs(const std::string& file_path, Fileindex& index, QvfileLoad& loader,
                                              const std::function<bool()>& is_cancelled);

// Entry points of the comparison and the merges; their bodies come with the
// comparison and merge units. Codes: 0 done, 52 cancelled, other failures.
int collect_file_differences_by_page_id(const std::string& file1, const std::string& file2,
                                        const CompareOption& option, PageIdCompareResult& result,
                                        std::string& error);
int collect_file_differences_by_page_no(const std::string& file1, const std::string& file2,
                                        const CompareOption& option, PageNoCompareResult& result,
                                        std::string& error);
bool compare_file_cover(const std::string& file1, const std::string& file2);
int merge_files_by_page_id_list_process(const std::string& destination,
                                        const std::vector<std::pair<std::string, std::string>>& picks,
                                        const std::string& cover_source);
int merge_files_by_page_no_list_process(const std::string& destination,
                                        const std::vector<std::pair<std::string, int>>& picks,
                                        const std::string& cover_source);
