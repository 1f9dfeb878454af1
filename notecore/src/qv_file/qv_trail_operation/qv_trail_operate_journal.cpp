// The stroke journal writer: every batch of strokes applied to the open page
// is appended as [u32 length][stroke record] entries to a side file, so that
// a crash before the next page save loses nothing. docs/stroke-journal.md
// holds the layout.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/ulog.h"

namespace {

bool isEraser(const TrailContainer& trail) {
  return trail.penType == 3 || trail.penType == 9 || trail.penColor == 255;
}

int64_t lengthOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Cuts a failed append back to the end of the last whole entry, so that the
// journal never ends in a torn record.
void cutBackJournal(const std::string& path, int64_t wholeEnd) {
  if (lengthOf(path) <= wholeEnd) return;
  if (!qvtruncate(path, wholeEnd)) LOG(ERROR) << "journal cut back failed, length:" << wholeEnd;
}

bool journalPathIsSet(const std::string& journalPath) {
  return !journalPath.empty() && journalPath != "NULL" && journalPath != "nullptr";
}

}  // namespace

bool qv_trail_operate::save_trails_to_tmpfile(QvCommon* common, std::string path, int pageNum,
                                              std::vector<TrailContainer> trails, std::string journalPath) {
  if (!journalPathIsSet(journalPath)) {
    LOG(INFO) << "no need temp path";
    return true;
  }
  if (common == nullptr) return false;
  std::vector<TrailContainer> kept;
  kept.reserve(trails.size());
  for (TrailContainer& trail : trails) {
    if (trail.m_controlNums.empty() && isEraser(trail)) continue;
    kept.push_back(std::move(trail));
  }
  if (kept.empty()) {
    LOG(INFO) << "no trails need save";
    return true;
  }
  if (!ensure_directory_for_file(journalPath)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return false;
  }
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, pageNum) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return false;
  }
  convert_to_standard_trails(kept, common->ROTATION_TYPE, pagefeature.ORIENTATION, convert_machine_type(MACHINETYPE),
                             filefeature.fetch_machine_type(), common->TRIMMING_RECT_CV);

  const int64_t before = lengthOf(journalPath);
  FILE* fp = qv_fopen(journalPath, "ab+");
  if (fp == nullptr) {
    LOG(ERROR) << "open tmpfile error:" << journalPath;
    return false;
  }
  int64_t wholeEnd = before;
  std::vector<unsigned char> buffer;
  bool ok = true;
  for (const TrailContainer& trail : kept) {
    const int size = get_trail_size(trail);
    if (size <= 0) {
      LOG(ERROR) << "malloc error";
      ok = false;
      break;
    }
    const size_t need = static_cast<size_t>(size) + 1;
    if (buffer.size() < need) buffer.assign(need, 0);
    else std::fill(buffer.begin(), buffer.begin() + static_cast<long>(need), 0);
    trail_to_data(trail, buffer.data());
    unsigned char prefix[4];
    qv::encodeFixed32(prefix, static_cast<uint32_t>(size));
    if (!qvfwrite(prefix, 1, 4, fp, QV_WRITE_ANYWHERE) ||
        !qvfwrite(buffer.data(), 1, static_cast<size_t>(size), fp, QV_WRITE_ANYWHERE)) {
      LOG(ERROR) << "qvfwrite error";
      ok = false;
      break;
    }
    wholeEnd += 4 + size;
  }
  if (!ok) {
    if (fp != nullptr && !qvfff(fp, true, false, true)) LOG(ERROR) << "fclose error";
    cutBackJournal(journalPath, wholeEnd);
    return false;
  }
  bool closed;
  if (common->TMPFILE_SYNC_COUNT < 9) {
    common->TMPFILE_SYNC_COUNT += 1;
    closed = qvfff(fp, true, false, true);
  } else {
    common->TMPFILE_SYNC_COUNT = 0;
    closed = qvfff(fp, true, true, true);
  }
  if (!closed) {
    LOG(ERROR) << "fclose error";
    cutBackJournal(journalPath, before);
    return false;
  }
  return true;
}
