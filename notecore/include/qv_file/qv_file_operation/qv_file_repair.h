// Repair of damaged note and mark files (class QvFileRepair): a file whose
// end is damaged is brought back to the latest earlier state that verifies
// by copying an earlier tail record over its last 8 bytes, with a copy of
// the file at path + ".repair" while it works; and the page modules of a
// file whose index cannot be trusted are made reachable again by a new
// index and tail. No lock inside: the callers hold the path's FileLock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Suffix of the copy a repair keeps while it works.
constexpr const char* QV_REPAIR_SIDE_SUFFIX = ".repair";

class QvFileRepair {
 public:
  // True when the file verifies again (the side copy removed); false with
  // the file as it was. Only note and mark files from "QV_FILE_VER_20220013"
  // on. A copy left by an interrupted repair is put back first when the file
  // does not verify.
  static bool repair_qv_file(const std::string& path);

  // Offsets of the page modules of a "QV_FILE_VER_20230015"-layout file
  // (4 bytes before each "<PAGESTYLE:"), in file order; false when the file
  // cannot be read.
  static bool scan_page_offsets_from_file_for_fileversion_15(const std::string& path, std::vector<int64_t>& sites);
  // Appends an index of every page module found and the file module at 24,
  // then a tail, durably. False when nothing is found, the file cannot be
  // read or written, or the append fails (the file is then cut back).
  static bool extract_valid_pages_from_corrupt_file_for_fileversion_15(const std::string& path);
};
