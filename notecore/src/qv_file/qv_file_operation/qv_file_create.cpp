/*
 * Creates note, mark and sticker files from nothing. Each public method checks its arguments,
 * opens the path exclusively through a NewFile holder, writes the header, the file feature and the
 * blocks of its kind in stream order, and ends with the index and tail. The index records where
 * blocks start, so it can only be written once they are in place. finishNewFile then decides the
 * outcome: the holder keeps the file on success and removes it otherwise, so a half-written file
 * does not stay behind.
 */
#include "qv_file/qv_file_operation/qv_file_create.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_change_internal.h"
#include "qv_file_create_internal.h"
#include "tools/ulog.h"

using qvcreate::NewFile;

namespace {

// lstat does not follow symbolic links, so a link whose target is gone still counts as existing. A
// failed lstat for another reason, such as a directory that may not be searched, reads as "not
// there"; the exclusive open then has the last word.
bool pathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Only the tail of the path is lowered, so the suffix must be passed in lower case: "A.NOTE"
// matches ".note", but nothing matches ".NOTE". The lambda takes unsigned char because tolower is
// undefined for negative char values, which UTF-8 bytes can be.
bool endsWithLower(const std::string& path, const std::string& suffix) {
  if (path.size() < suffix.size()) return false;
  std::string tail = path.substr(path.size() - suffix.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == suffix;
}

// The suffix of the file kind (any case) and a machine type of 2 to 5; 24
// otherwise.
int checkKind(const std::string& path, const std::string& suffix, const char* suffixLog, int machineType) {
  if (!endsWithLower(path, suffix)) {
    LOG(ERROR) << suffixLog;
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (machineType < 2 || machineType > 5) {
    LOG(ERROR) << "ERROR para machine_type";
    return QV_ERR_INVALID_ARGUMENT;
  }
  return QV_SUCCESS;
}

// Flush, sync, close (already done when the tail was written); then the
// close of a stream an earlier step left open.
int finishNewFile(NewFile& file, int code, int closeCode) {
  if (code == QV_SUCCESS && !qvfff(file.fp(), true, true, true)) {
    LOG(ERROR) << "qvfff error";
    code = QV_ERR_FINISH_STREAM;
  }
  // After a failed step the call above was skipped, so this one only closes, without flush or
  // sync.
  if (file.fp() != nullptr && !qvfff(file.fp(), false, false, true)) {
    LOG(ERROR) << "fclose error";
    // A nonzero closeCode replaces even an earlier error, so the caller then sees the close
    // failure; 0 leaves the code as it was.
    if (closeCode != 0) code = closeCode;
  }
  if (code == QV_SUCCESS) file.keep();
  return code;
}

// A file that appears between the caller's pathExists test and this open is reported as
// QV_ERR_OPEN, not QV_ERR_ALREADY_EXISTS. The spaces argument only pads the log line.
int openNew(NewFile& file, const char* spaces) {
  if (file.open()) return QV_SUCCESS;
  LOG(ERROR) << "open file failed-----errno:" << errno << spaces << "errmsg:" << strerror(errno);
  return QV_ERR_OPEN;
}

bool writeHeader(FILE*& fp, const std::string& tag) {
  if (write_headerstr_to_file(fp, tag + QVFILE_VERSION)) return true;
  LOG(ERROR) << "write_headerstr_to_file error";
  return false;
}

// Must directly follow writeHeader: the callers index this block at the fixed offset
// QV_FILE_HEADER_SIZE instead of asking the stream for its position.
bool writeFileFeature(FILE*& fp, int machineType, int kind) {
  if (generate_filefeature(fp, machineType, kind, 0, "none", 0, "", 2)) return true;
  LOG(ERROR) << "generate_filefeature failed";
  return false;
}

uint32_t site32(int site) { return static_cast<uint32_t>(site); }

// Writes the blocks so that each one refers only to offsets already known: style, white bitmap,
// the two layers, then the page. Each site is read just before its block is written, since it must
// be the block's start. Moving a write without its stream_site call would make the layers, the
// page or the index point into the wrong block.
int writeNote(FILE*& fp, const std::string& stylePath, int machineType, const std::string& styleName,
              const std::string& styleMd5, int orientation) {
  if (!writeHeader(fp, QVNOTEFILE) || !writeFileFeature(fp, machineType, QV_KIND_NOTE)) return QV_ERR_WRITE;
  const int styleSite = qvchange::stream_site(fp);
  if (!QvfileAdd().generate_styledata(fp, styleName, styleMd5, stylePath)) {
    LOG(ERROR) << "styleDataInit error";
    return QV_ERR_WRITE;
  }
  int whiteLength = 0;
  unsigned char* white = nullptr;
  const bool madeWhite = generate_white_style(whiteLength, white, machineType);
  // The holder takes the buffer before madeWhite is tested, so the error return below releases it
  // too.
  MallocBytes whiteHolder(white);
  const int whiteSite = qvchange::stream_site(fp);
  if (!madeWhite || !write_data_to_file(fp, white, whiteLength)) {
    LOG(ERROR) << "write_data_to_file failed";
    return QV_ERR_WRITE;
  }
  const int mainSite = qvchange::stream_site(fp);
  // A new page has no strokes, so its main layer points at the white bitmap, while the background
  // layer below points at the style block.
  if (!generate_layerfeature(fp, whiteSite, "MAINLAYER", QV_KIND_NOTE)) {
    LOG(ERROR) << "write mainlayer moudle into file failed";
    return QV_ERR_WRITE;
  }
  const int bgSite = qvchange::stream_site(fp);
  if (!generate_layerfeature(fp, styleSite, "BGLAYER", QV_KIND_NOTE)) {
    LOG(ERROR) << "write moudle into file failed";
    return QV_ERR_WRITE;
  }
  const int pageSite = qvchange::stream_site(fp);
  if (!generate_pagefeature(fp, styleName, styleMd5, mainSite, bgSite, orientation)) {
    LOG(ERROR) << "write page moudle into file failed";
    return QV_ERR_WRITE;
  }
  // DIRTY holds a count, not an offset; the other entries are block positions. The style key is
  // built from the same name and md5 that went into the style and page blocks.
  std::vector<ModuleQvIndexItem> entries = {{"PAGE1", site32(pageSite)},
                                            {"DIRTY", 0},
                                            {"FILE_FEATURE", site32(QV_FILE_HEADER_SIZE)},
                                            {"STYLE_" + style_key(styleName, styleMd5), site32(styleSite)}};
  return qvchange::writeIndexAndTail(fp, entries, "write_moduleitem_to_file failed");
}

}  // namespace

// The context's layer images are set up before any check, so they are reset even when the creation
// is then refused. The order of the checks also fixes which error wins: an empty style name or a
// bad suffix is reported before an existing file.
int QvFileCreate::create_note(QvCommon* context, std::string note_path, std::string style_path, int machine_type,
                              std::string style_name, std::string style_md5, int page_orientation) {
  if (context != nullptr) {
    context->init_layer_cimage("MAINLAYER", MACHINETYPE, context->ROTATION_TYPE, false);
    context->init_layer_cimage("BGLAYER", MACHINETYPE, context->ROTATION_TYPE, false);
  }
  if (!ensure_directory_for_file(note_path)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return QV_ERR_MISSING_ELEMENT;
  }
  if (style_name.empty()) {
    LOG(ERROR) << "ERROR para strStyle is null";
    return QV_ERR_INVALID_ARGUMENT;
  }
  int code = checkKind(note_path, ".note", "para file_path format error. must end with '.note'", machine_type);
  if (code != QV_SUCCESS) return code;
  // Has to come before writeNote, which uses the md5 in the style block, the page block and the
  // index key; all three must carry the same "0".
  if (style_md5.empty()) style_md5 = "0";
  if (pathExists(note_path)) {
    LOG(ERROR) << "this note file had been created";
    return QV_ERR_ALREADY_EXISTS;
  }
  NewFile file(note_path);
  code = openNew(file, "    ");
  if (code != QV_SUCCESS) return code;
  code = writeNote(file.fp(), style_path, machine_type, style_name, style_md5, page_orientation);
  return finishNewFile(file, code, QV_ERR_CLOSE);
}

// A new mark file has no pages, so its index holds just the dirty count and the file feature.
// Without a context the count is 0.
int QvFileCreate::create_mark(QvCommon* context, std::string mark_path, int machine_type) {
  if (context != nullptr) context->init_layer_cimage("MAINLAYER", MACHINETYPE, context->ROTATION_TYPE, false);
  if (!ensure_directory_for_file(mark_path)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return QV_ERR_MISSING_ELEMENT;
  }
  int code = checkKind(mark_path, ".mark", "para sMarkName format error. must end with '.mark'", machine_type);
  if (code != QV_SUCCESS) return code;
  if (pathExists(mark_path)) {
    LOG(ERROR) << "this mark file had been created";
    return QV_ERR_ALREADY_EXISTS;
  }
  NewFile file(mark_path);
  code = openNew(file, " ");
  if (code != QV_SUCCESS) return code;
  // Preset so that a failed header or feature write still reaches finishNewFile with an error.
  code = QV_ERR_WRITE;
  const uint32_t dirty = context != nullptr ? context->DIRTY_DATA.count : 0;
  std::vector<ModuleQvIndexItem> entries = {{"DIRTY", dirty}, {"FILE_FEATURE", site32(QV_FILE_HEADER_SIZE)}};
  if (writeHeader(file.fp(), QVMARKFILE) && writeFileFeature(file.fp(), machine_type, QV_KIND_MARK)) {
    code = qvchange::writeIndexAndTail(file.fp(), entries, "write_moduleitem_to_file failed");
  }
  code = finishNewFile(file, code, QV_ERR_CLOSE);
  if (code == QV_SUCCESS) {
    // Measured by path after the stream is closed, and used for the log only.
    const int64_t size = qvchange::fileLength(mark_path);
    LOG(INFO) << "mark file offset:" << size;
    LOG(INFO) << "create mark file size:" << size;
    LOG(INFO) << "create mark machine type:" << machine_type;
  }
  return code;
}

// Unlike the other two creations, this tests for an existing file first, so an existing path with
// a bad machine type gives QV_ERR_ALREADY_EXISTS.
int QvFileCreate::create_sticker(std::string sticker_path, int machine_type, cv::Mat& bitmap,
                                 std::vector<TrailContainer>& trails, cv::Rect rect, int rotation) {
  if (pathExists(sticker_path)) {
    LOG(ERROR) << "this sticker file had been created";
    return QV_ERR_ALREADY_EXISTS;
  }
  if (!ensure_directory_for_file(sticker_path)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return QV_ERR_MISSING_ELEMENT;
  }
  int code = checkKind(sticker_path, ".sticker", "para sticker_path format error. must end with '.sticker'", machine_type);
  if (code != QV_SUCCESS) return code;
  NewFile file(sticker_path);
  code = openNew(file, "    ");
  if (code != QV_SUCCESS) return code;
  code = QV_ERR_WRITE;
  // This list is handed to each sticker writer in turn and turned into index entries only after
  // all of them succeeded.
  std::vector<ModuleItem> items = {{"FILE_FEATURE", std::to_string(QV_FILE_HEADER_SIZE)},
                                   {"STICKERROTATION", std::to_string(rotation)}};
  QvfileProcess process;
  // The branch is empty because both helpers have logged their failure; code stays QV_ERR_WRITE.
  if (!writeHeader(file.fp(), QVSTICKERFILE) || !writeFileFeature(file.fp(), machine_type, QV_KIND_STICKER)) {
  } else if (process.write_sticker_bitmap(file.fp(), bitmap, items) != 0) {
    LOG(ERROR) << "write_sticker_bitmap error";
  } else if (process.write_sticker_trails(file.fp(), trails, items) != 0) {
    LOG(ERROR) << "write_sticker_trails error";
  } else if (process.write_sticker_rect(file.fp(), rect, items) != 0) {
    LOG(ERROR) << "write_sticker_rect error";
  } else {
    // STICKERROTATION is a value; it goes into the index as its 32-bit form.
    std::vector<ModuleQvIndexItem> entries;
    for (const ModuleItem& item : items) {
      // Negative values survive as two's complement: a rotation of -90 is stored as 4294967206 and
      // reads back as -90 when cast to int32_t.
      entries.push_back({item.key, static_cast<uint32_t>(static_cast<int32_t>(strtol(item.value.c_str(), nullptr, 10)))});
    }
    code = qvchange::writeIndexAndTail(file.fp(), entries, "index write_moduleitem_to_file error");
  }
  return finishNewFile(file, code, 0);
}
