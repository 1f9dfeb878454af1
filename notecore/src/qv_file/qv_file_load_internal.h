// Stream and logging helpers shared by the note-file reader's sources: the
// file unit's owned read-only stream, errno log lines,
// zeroed buffers, zero-terminated text, the u32 field read, the opening of a
// stroke block, the module read through an open stream and the index load
// with its failure line.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_file/qv_file_load.h"
#include "tools/ulog.h"

namespace qv_load {

// Logs `text`, the current errno, `second` and the system's text for it.
inline void logErrno(const char* text, const char* second) {
  const int err = errno;
  LOG(ERROR) << text << err << second << strerror(err);
}

// Closes a stream that is still open; a failed close logs `line` and gives 25
// in place of `code`.
inline int closeStream(FILE*& fp, int code, const char* line = "fclose error") {
  return qv_finish_stream(fp, code, line);
}

// The reader's owned read-only stream is the file unit's.
using ReadStream = QvReadStream;

// Opens `path` and places the stream at the stroke block at `site`, once the
// file's size shows that the block's first four bytes are there. 0; else,
// after the block readers' log lines: `openFail` when the file cannot be
// opened (`openLine` logged alone when given), 38 when the size cannot be
// taken or the seek fails (a negative site), 17 when the site lies past the
// end.
inline int openStrokeBlock(ReadStream& in, const std::string& path, int64_t site, int openFail = QV_ERR_OPEN,
                           const char* openLine = nullptr) {
  if (openLine != nullptr ? !in.open(path) : !in.openLogged(path)) {
    if (openLine != nullptr) LOG(ERROR) << openLine;
    return openFail;
  }
  const int64_t size = qv_stream_size(in.fp());
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
  if (site + 4 > size) {
    LOG(ERROR) << "totalpath site error";
    return QV_ERR_READ;
  }
  if (site < 0 || fseeko(in.fp(), static_cast<off_t>(site), SEEK_SET) != 0) {
    errno = site < 0 ? EINVAL : errno;
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
  return QV_SUCCESS;
}

// Zeroed buffer of n bytes, or null.
inline std::unique_ptr<char[]> zeroed(size_t n) { return std::unique_ptr<char[]>(new (std::nothrow) char[n]()); }

// Text of `bytes` up to its first zero byte.
inline std::string textUpToZero(const char* bytes, size_t n) { return std::string(bytes, strnlen(bytes, n)); }

// Reads a little-endian u32. errno is left as fread leaves it: a caller that
// logs it after a short read at the end clears it first.
inline bool readU32(FILE* fp, uint32_t& v) { return read_u32_from_stream(fp, v); }

// Reads the module at `site` through the open stream, logging
// "read_moduleitem_from_file error" when it fails (the module reader then
// closes the stream).
inline bool readModuleItems(FILE*& fp, std::vector<ModuleItem>& items, int site) {
  if (read_moduleitem_from_file(fp, items, site)) return true;
  LOG(ERROR) << "read_moduleitem_from_file error";
  return false;
}

// Loads the index of the note at `path`, logging "load_fileindex error" when
// that fails.
inline bool loadIndexLogged(QvfileLoad& loader, const std::string& path, Fileindex& index) {
  if (loader.load_fileindex(path, index) == QV_SUCCESS) return true;
  LOG(ERROR) << "load_fileindex error";
  return false;
}

}  // namespace qv_load
