// Comparison of two note or mark files page by page and merging of chosen
// pages into a new file: the compare records, the listing of a file's pages
// with their page ids, the page pair comparison, the comparisons by page id
// and by page number, the cover comparison, the merges and the process-wide
// control records (cancel flag, running flag, progress) of the four long
// operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class Fileindex;
class QvfileLoad;
struct SHADOW_INFO;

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

// ---- Control records of the long operations

// The last published progress of an operation ("", 0, 0 when idle).
struct OperationProgress {
  std::string file_path;
  int32_t current = 0;
  int32_t total = 0;
};

// One per long operation, process-wide. The cancel flag is set by a stop
// request and tested between pages; the running flag makes the operation
// single-instance; the progress is only read and written under its mutex.
struct LongOperationState {
  std::atomic<uint8_t> cancel_requested{0};
  std::atomic<uint8_t> running{0};
  std::mutex progress_mutex;
  OperationProgress progress;
};

void reset_collect_file_differences_by_page_id_cancel();
void request_cancel_collect_file_differences_by_page_id();
bool is_collect_file_differences_by_page_id_cancelled();
void clear_collect_file_differences_by_page_id_progress();
OperationProgress get_collect_file_differences_by_page_id_progress();

void reset_collect_file_differences_by_page_no_cancel();
void request_cancel_collect_file_differences_by_page_no();
bool is_collect_file_differences_by_page_no_cancelled();
void clear_collect_file_differences_by_page_no_progress();
OperationProgress get_collect_file_differences_by_page_no_progress();

void reset_merge_files_by_page_id_list_cancel();
void request_cancel_merge_files_by_page_id_list();
bool is_merge_files_by_page_id_list_cancelled();
void clear_merge_files_by_page_id_list_progress();
OperationProgress get_merge_files_by_page_id_list_progress();

void reset_merge_files_by_page_no_list_cancel();
void request_cancel_merge_files_by_page_no_list();
bool is_merge_files_by_page_no_list_cancelled();
void clear_merge_files_by_page_no_list_progress();
OperationProgress get_merge_files_by_page_no_list_progress();

// ---- Page pair comparison

// Sets `diff_mask_out` to the categories of `enabled_mask` in which page1
// of file1 and page2 of file2 differ. False when a needed read failed (the
// mask is then to be ignored). The indexes are the callers', loaded.
bool compare_page_pair(const std::string& file1, int page1, const std::string& file2, int page2,
                       uint64_t enabled_mask, uint64_t& diff_mask_out, QvfileLoad& loader, Fileindex& index1,
                       Fileindex& index2);
// ORs COMPARE_KEYWORD into the mask when the pages' keyword texts differ.
bool compare_page_keywords(const std::string& file1, int page1, const std::string& file2, int page2,
                           Fileindex& index1, Fileindex& index2, uint64_t& diff_mask_inout);
// compare_page_pair over two paths; 0 when an index or the comparison fails.
uint64_t collect_page_diff_mask(const std::string& file1, int page1, const std::string& file2, int page2,
                                uint64_t enabled_mask);
// A page's external-link text; empty when the site is not positive or the
// block cannot be read or lies outside the file.
std::string read_external_linkinfo_block(const std::string& path, int site);
// The nineteen attributes equal, the two rectangles within 4.
bool shadow_info_equal(const SHADOW_INFO& a, const SHADOW_INFO& b);
// Names of the set category bits joined by "|", "NONE" for 0.
std::string diff_mask_to_string(uint64_t mask);
// What a page present in one file only carries in the categories of `mask`
// (KEYWORD excluded), as if compared with an empty page.
bool collect_single_page_diff_mask(const std::string& path, int page, Fileindex& index, uint64_t mask,
                                   uint64_t& diff_mask_out);

// ---- Comparisons and merges. Codes: 0 done, 52 cancelled, other failures.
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
// Workers of the two merges over resolved (source path, page number) picks.
// The destination is built at a work path beside it (merge_work_path), given
// its finished name beside it (merge_finished_path) once it is complete,
// verified and durable, and then renamed into place, so a failed, stopped or
// interrupted merge never leaves a file at the destination.
int merge_files_by_page_id_list(const std::string& destination, const std::vector<std::pair<std::string, int>>& picks,
                                const std::string& cover_source, const std::string& target_type);
int merge_files_by_page_no_list(const std::string& destination, const std::vector<std::pair<std::string, int>>& picks,
                                const std::string& cover_source, const std::string& target_type);
// The first cover of `cover_source` onto a finished `destination`, with a
// new index and tail. 0 (also when skipped) or 18.
int copy_cover_from_source(const std::string& cover_source, const std::string& destination);
// The work path a merge into `destination` of `target_type` builds at
// (destination + ".merging." + type). A file there may verify and still be
// unfinished: the file begin makes is already a sound empty note.
std::string merge_work_path(const std::string& destination, const std::string& target_type);
// The name the merged file has between its completion and its rename into
// place (destination + ".merged." + type): only a whole, durable file is
// ever given it.
std::string merge_finished_path(const std::string& destination, const std::string& target_type);
// Test seam: called by a merge (in its thread) once it has created the file
// it builds the destination in and before it takes that file's lock; empty
// for none.
void merge_set_created_seam(std::function<void()> seam);
// Removes the work files and finished files (note and mark) that a merge
// into `destination` stopped before its rename left. For callers that found
// a sound file at `destination` (a merge into it could never finish, so they
// are stale) or that gave up on a missing one. Only regular files and links
// are removed. A file a merge of another process still holds (its work
// file, held through the file lock while it runs) is left alone, logged.
// So is the file a merge makes under a name of its process (work path + "."
// + pid + ".new") before it locks it and renames it to the work path,
// while that process lives (for this process: while one of its merges uses
// the name); one of an ended process goes. False when a removal failed.
bool remove_stale_merge_work(const std::string& destination);
// Waits while a merge into `destination` runs in another process (it holds
// its work file or its finished file), logging the wait; a merge of this
// process is not waited for here (it holds the destination's lock, which
// its caller waits for).
void await_merge_into(const std::string& destination);
// For a `destination` with nothing at it: a finished file of the kind its
// suffix names that a merge stopped before its last rename left is put in
// place when it verifies (durably, the merge having lacked only that
// rename), and every other file such a merge left is removed; files a merge
// of another process still holds are left alone. True when a file was put
// at `destination`.
bool finish_stopped_merge(const std::string& destination);
