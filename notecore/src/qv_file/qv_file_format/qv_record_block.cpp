/*
 * Reads a block stored as a 4-byte length followed by that many bytes, and offers helpers to
 * report, take over, copy, code and decode such blocks. The reader sets the stage before each
 * step, so an early return leaves the name of the step that failed. Callers then turn the result
 * into a log line and an error code, and may move the bytes into a pointer and length of their
 * own, which are released with std::free.
 */
#include "qv_file/qv_file_format/qv_record_block.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "tools/ulog.h"

namespace {

// Closes the stream (close only) and records a failed close.
void finish(FILE*& fp, RecordBlockRead& r) {
  if (!qvfff(fp, false, false, true)) r.closeFailed = true;
}

// The stage failed with the current errno.
void failWithErrno(FILE*& fp, RecordBlockRead& r) {
  // Saved before the close, which may change errno.
  r.err = errno;
  finish(fp, r);
}

}  // namespace

RecordBlockRead read_record_block(const std::string& path, int64_t site, bool emptyIsFailure) {
  RecordBlockRead r;
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    r.err = errno;
    return r;
  }
  r.stage = RecordBlockStage::SeekEnd;
  r.fileSize = qv_stream_size(fp);
  if (r.fileSize < 0) {
    failWithErrno(fp, r);
    return r;
  }
  r.stage = RecordBlockStage::ShortFile;
  // At least the length field must fit: in a file of 100 bytes site 96 passes and 97 stops here.
  if (r.fileSize < site + 4) {
    finish(fp, r);
    return r;
  }
  r.stage = RecordBlockStage::SeekSite;
  if (fseeko(fp, static_cast<off_t>(site), SEEK_SET) != 0) {
    failWithErrno(fp, r);
    return r;
  }
  r.stage = RecordBlockStage::LengthRead;
  unsigned char field[4];
  // A short read at the end of the file sets no errno, so an old value would be reported without
  // this.
  errno = 0;
  if (std::fread(field, 1, sizeof field, fp) != sizeof field) {
    failWithErrno(fp, r);
    return r;
  }
  r.length = qv::decodeFixed32(field);
  // The records keep lengths as 32-bit signed values: a larger one is as
  // wrong as one that reaches past the end.
  r.stage = RecordBlockStage::LengthPastEnd;
  // The sum is taken in 64 bits and cannot wrap. With 100 bytes and site 90, a length of 6 ends
  // exactly at 100 and passes, 7 does not.
  if (r.length > static_cast<uint32_t>(INT_MAX) || site + 4 + static_cast<int64_t>(r.length) > r.fileSize) {
    finish(fp, r);
    return r;
  }
  r.stage = RecordBlockStage::Alloc;
  // The extra zero byte ends the data, so callers can read it as a C string, and keeps the request
  // above 0 bytes.
  r.data.reset(static_cast<unsigned char*>(std::calloc(static_cast<size_t>(r.length) + 1, 1)));
  if (!r.data) {
    finish(fp, r);
    return r;
  }
  r.stage = RecordBlockStage::BytesRead;
  errno = 0;
  if (std::fread(r.data.get(), 1, r.length, fp) != r.length || (emptyIsFailure && r.length == 0)) {
    failWithErrno(fp, r);
    return r;
  }
  // Set before the close, so a failed close leaves the bytes usable and shows only in closeFailed.
  r.stage = RecordBlockStage::Done;
  finish(fp, r);
  return r;
}

std::string record_errno_text(int err, const char* separator) {
  return std::to_string(err) + separator + std::strerror(err);
}

int report_record_block(const RecordBlockRead& r, const RecordBlockLog& log) {
  const auto errnoText = [&r](const char* separator) { return record_errno_text(r.err, separator); };
  int code = QV_SUCCESS;
  switch (r.stage) {
    case RecordBlockStage::Open:
      LOG(ERROR) << log.open << errnoText(log.errmsg);
      return QV_ERR_OPEN;
    case RecordBlockStage::SeekEnd:
    case RecordBlockStage::SeekSite:
      LOG(ERROR) << "fseek failed-----errno:" << errnoText("errmsg:");
      code = QV_ERR_SEEK;
      break;
    case RecordBlockStage::ShortFile:
      if (log.shortFile != nullptr) LOG(ERROR) << log.shortFile;
      code = QV_ERR_READ;
      break;
    case RecordBlockStage::LengthRead:
      LOG(ERROR) << log.lengthRead << errnoText(log.errmsg);
      code = QV_ERR_READ;
      break;
    case RecordBlockStage::LengthPastEnd:
      if (log.lengthPastEnd != nullptr) LOG(ERROR) << log.lengthPastEnd;
      code = QV_ERR_READ;
      break;
    case RecordBlockStage::Alloc:
      LOG(ERROR) << log.alloc;
      code = QV_ERR_ALLOC;
      break;
    case RecordBlockStage::BytesRead:
      LOG(ERROR) << log.bytesRead << errnoText(log.errmsg);
      code = QV_ERR_READ;
      break;
    case RecordBlockStage::Done:
      break;
  }
  if (r.closeFailed) {
    LOG(ERROR) << log.close;
    // Relies on the stages being declared in reading order. Under ReplaceBeforeAlloc a failed
    // length read becomes the close error, while a failed byte read keeps its own code.
    const bool replace =
        code == QV_SUCCESS || log.closeRule == RecordCloseRule::Replace ||
        (log.closeRule == RecordCloseRule::ReplaceBeforeAlloc && r.stage < RecordBlockStage::Alloc);
    if (replace) code = QV_ERR_CLOSE;
  }
  return code;
}

void take_record_bytes(RecordBlockRead& r, unsigned char*& data, int& len) {
  // Before the allocation stage the caller's old block stays. Later stages free it, and a failed
  // allocation leaves null and 0.
  if (r.stage < RecordBlockStage::Alloc) return;
  std::free(data);
  data = r.data.release();
  len = data == nullptr ? 0 : static_cast<int>(r.length);
}

int record_int_value(const std::string& text) {
  int v = 0;
  return parse_leading_int(text, v) ? v : 0;
}

unsigned char* copy_record_bytes(const unsigned char* data, int len) {
  if (data == nullptr || len <= 0) return nullptr;
  auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(len)));
  if (copy != nullptr) std::memcpy(copy, data, static_cast<size_t>(len));
  return copy;
}

int code_record_bytes(unsigned char* pixels, int size, unsigned char*& data, int& len, bool oldPalette) {
  // Freed before coding starts, so the pixels must not lie inside this block.
  std::free(data);
  data = nullptr;
  len = 0;
  unsigned char* coded = nullptr;
  int codedLen = 0;
  const bool ok = oldPalette ? compress_data_by_rle_1_to_14(pixels, size, coded, codedLen)
                             : compress_data_by_rle(pixels, size, coded, codedLen);
  if (!ok) {
    std::free(coded);
    LOG(ERROR) << "compress_data_by_rle error";
    return QV_ERR_COMPRESS;
  }
  data = coded;
  len = coded == nullptr ? 0 : codedLen;
  return QV_SUCCESS;
}

bool decode_record_bytes(unsigned char*& pixels, int size, unsigned char* data, int len, bool oldPalette,
                         const char* failure) {
  const bool ok = oldPalette ? uncompress_data_by_rle_1_to_14(pixels, size, data, len)
                             : uncompress_data_by_rle(pixels, size, data, len);
  if (!ok) LOG(ERROR) << failure;
  return ok;
}
