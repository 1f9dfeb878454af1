// The engine facade: a stateless class that the Java bridge makes on its
// stack for one call. Members check their arguments first (a failed check
// logs its text and returns the failure value without opening a file), make
// the reader and writer objects they need on their own stack, and take no
// file lock: the natives that change a file hold its FileLock around the
// call. Results: bool for changes, -1 for a failed int, fixed defaults for
// strings, plain records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qv_file/qv_file_operation/qv_file_conflict.h"

class QvCommon;

struct FilePageIdResult {
  int32_t code = 0;
  std::vector<PageIdInfo> pages;
};

// The page chosen for background recognition; "none", "none", -1 when none.
struct PageInfoForRecogn {
  std::string file_id = "none";
  std::string page_id = "none";
  int32_t page_num = -1;
};

class PennibrixApi {
 public:
  PennibrixApi() {}

  // ---- Recognition metadata
  int fetch_page_recogn_type(std::string path, int page);
  int get_page_recogn_file_status(std::string path, int page, bool log);
  int fetch_file_recogn_type(std::string path);
  std::string fetch_file_recogn_language(std::string path);
  // Setters: true when written or already set; arguments are checked first
  // (page types 0 or 1, file statuses 0 to 3, languages not empty), then
  // the attribute writers of QvfileChange write them.
  bool set_page_recogn_type(std::string path, int page, int type);
  bool set_page_recogn_file_status(std::string path, int page, int status);
  bool set_page_recogn_language(std::string path, int page, std::string language);
  bool set_file_recogn_type(std::string path, int type);
  bool set_file_recogn_language(std::string path, std::string language);

  // ---- Identifiers
  // FILE_ID; empty when unreadable or not set.
  std::string fetch_fileid(std::string path);
  // PAGEID of the page; empty when unreadable or not set.
  std::string fetch_pageid(std::string path, int page);
  // Every page with its page id: code 0, 2 (empty path) or the index load's.
  FilePageIdResult get_file_pageid_list(std::string path);
  // The first page of a recognition file (FILE_RECOGN_TYPE 1) whose
  // RECOGNFILESTATUS is 1 and whose RECOGNSTATUS is 1 (mode 1) or not 1
  // (mode 0).
  PageInfoForRecogn fetch_pageinfo_for_recogn(std::string path, int mode);

  // ---- Compare and merge: handed to the comparison and merge operations,
  // whose codes come back unchanged (0 done, 52 cancelled, other failures).
  // Their bodies come with those operations.
  int collect_file_differences_by_page_id(std::string path1, std::string path2, uint64_t enabled_mask,
                                          PageIdCompareResult& result, std::string& error);
  int collect_file_differences_by_page_no(std::string path1, std::string path2, uint64_t enabled_mask,
                                          PageNoCompareResult& result, std::string& error);
  bool compare_file_cover(std::string path1, std::string path2);
  int merge_files_by_page_id_list(std::string destination, std::vector<std::pair<std::string, std::string>> picks,
                                  std::string cover_source);
  int merge_files_by_page_no_list(std::string destination, std::vector<std::pair<std::string, int>> picks,
                                  std::string cover_source);

  // Frees the stroke library's shared eraser work images.
  void free_zx_eraser_cimage();
};
