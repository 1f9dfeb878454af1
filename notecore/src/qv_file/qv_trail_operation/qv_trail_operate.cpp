#include "qv_file/qv_trail_operation/qv_trail_operate.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "tools/ulog.h"

namespace {

constexpr uint32_t kMaxLength = 0x7FFFFFFFu;
// Largest expansion of the two codings: an LZ4 block unpacks to at most 255
// times its size, a zlib stream to at most 1032 times (plus a few bytes of
// stream overhead). An unpacked length beyond that cannot be true.
constexpr int64_t kLz4MaxRatio = 255;
constexpr int64_t kZlibMaxRatio = 1032;
constexpr int64_t kRatioSlack = 64;

enum class Packing { Lz4, Zlib };

std::unique_ptr<unsigned char[]> zeroedBuffer(uint64_t size) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

// errno is cleared first, so that a read cut short by the end of the file
// does not report an earlier error.
bool readU32(FILE* file, uint32_t& v) {
  errno = 0;
  return read_u32_from_stream(file, v);
}

// A length field of 2^31 or more, refused like a failed read.
bool readLength(FILE* file, uint32_t& v) {
  if (!readU32(file, v)) return false;
  if (v <= kMaxLength) return true;
  errno = EOVERFLOW;
  return false;
}

// Bytes between the stream position and the end of the file, further bounded
// by the caller's knowledge of the block; `where` names the bound that
// applies ("in the file" or "in the block"). False when the stream cannot
// tell.
bool bytesLeft(FILE* file, int64_t blockLeft, int64_t& left, const char** where = nullptr) {
  if (file == nullptr) return false;
  const off_t pos = ftello(file);
  if (pos < 0) return false;
  const int64_t end = qv_stream_size(file);
  if (end < 0 || fseeko(file, pos, SEEK_SET) != 0) return false;
  left = static_cast<int64_t>(end) - static_cast<int64_t>(pos);
  if (left < 0) left = 0;
  const bool blockBinds = blockLeft >= 0 && blockLeft < left;
  if (blockBinds) left = blockLeft;
  if (where != nullptr) *where = blockBinds ? "in the block" : "in the file";
  return true;
}

// Decodes one record from a zero-filled copy with a spare zero byte after it.
int decodeRecord(const unsigned char* bytes, uint32_t len, std::vector<TrailContainer>& trails) {
  std::unique_ptr<unsigned char[]> record = zeroedBuffer(static_cast<uint64_t>(len) + 1);
  if (!record) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  if (len != 0) std::memcpy(record.get(), bytes, len);
  TrailContainer trail;
  if (data_to_trail(record.get(), static_cast<int>(len), trail) != 0) {
    LOG(ERROR) << "data_to_trail error";
    return QV_ERR_READ;
  }
  trails.push_back(std::move(trail));
  return QV_SUCCESS;
}

int parseCompressed(Packing packing, FILE*& file, int count, std::vector<TrailContainer>& trails, int& rawLen,
                    int64_t blockLeft) {
  trails.clear();
  const auto start = std::chrono::steady_clock::now();

  uint32_t raw = 0;
  if (!readLength(file, raw)) {
    LOG(ERROR) << "read m_decompress_path_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  rawLen = static_cast<int>(raw);
  uint32_t packed = 0;
  if (!readLength(file, packed)) {
    LOG(ERROR) << "read m_compress_path_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  int64_t left = 0;
  errno = 0;
  // The block's bytes after the two length fields just read.
  const int64_t blockAfter = blockLeft < 0 ? -1 : std::max<int64_t>(0, blockLeft - 8);
  if (!bytesLeft(file, blockAfter, left) || static_cast<int64_t>(packed) > left) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno)
               << " packed length:" << packed << " bytes left:" << left;
    return QV_ERR_READ;
  }
  const int64_t ratio = packing == Packing::Lz4 ? kLz4MaxRatio : kZlibMaxRatio;
  if (static_cast<int64_t>(raw) > static_cast<int64_t>(packed) * ratio + kRatioSlack) {
    LOG(ERROR) << "unpacked length " << raw << " cannot come from " << packed << " packed bytes";
    return QV_ERR_READ;
  }
  if (count > 0 && static_cast<int64_t>(count) * 4 > static_cast<int64_t>(raw)) {
    LOG(ERROR) << "trail count " << count << " exceeds the unpacked length " << raw;
    return QV_ERR_READ;
  }

  std::unique_ptr<unsigned char[]> packedBytes = zeroedBuffer(static_cast<uint64_t>(packed) + 1);
  if (!packedBytes) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  errno = 0;
  if (fread(packedBytes.get(), 1, packed, file) != packed) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  std::unique_ptr<unsigned char[]> rawBytes = zeroedBuffer(static_cast<uint64_t>(raw) + 1);
  if (!rawBytes) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }

  size_t produced = 0;
  if (packing == Packing::Lz4) {
    const int n = uncompress_data_by_lz4(reinterpret_cast<const char*>(packedBytes.get()),
                                         reinterpret_cast<char*>(rawBytes.get()), static_cast<int>(packed),
                                         static_cast<int>(raw));
    rawLen = n;
    if (n < 0) {
      LOG(ERROR) << "uncompress_data_by_lz4 error";
      return QV_ERR_DECOMPRESS;
    }
    produced = static_cast<size_t>(n);
  } else {
    uLongf destLen = raw;
    const int rc = uncompress(rawBytes.get(), &destLen, packedBytes.get(), packed);
    if (rc != Z_OK) {
      LOG(ERROR) << "uncompresseDataByZlib error";
      return QV_ERR_DECOMPRESS;
    }
    produced = static_cast<size_t>(destLen);
    rawLen = static_cast<int>(destLen);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  LOG(INFO) << (packing == Packing::Lz4 ? "uncompress_LZ4:解压耗时:" : "uncompress_ZLIB:解压耗时:") << ms.count()
            << " 解压前长度:" << packed << " 解压后长度:" << produced;

  qv::ByteReader reader(rawBytes.get(), produced);
  if (count > 0) {
    if (!reader.fits(count, 4)) {
      LOG(ERROR) << "trail count " << count << " exceeds the unpacked bytes " << produced;
      return QV_ERR_READ;
    }
    trails.reserve(static_cast<size_t>(count));
  }
  for (int i = 0; i < count; ++i) {
    uint32_t len = 0;
    if (!reader.readU32(len) || len > kMaxLength || !reader.fits(len, 1)) {
      LOG(ERROR) << "trail record " << i << " runs past the unpacked bytes " << produced;
      return QV_ERR_READ;
    }
    const int rc = decodeRecord(reader.cursor(), len, trails);
    if (rc != QV_SUCCESS) return rc;
    reader.skip(len);
  }
  return QV_SUCCESS;
}

}  // namespace

int qv_trail_operate::parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails,
                                            int64_t block_left) {
  trails.clear();
  if (count <= 0) return QV_SUCCESS;
  int64_t left = 0;
  const char* where = "";
  if (!bytesLeft(file, block_left, left, &where)) {
    LOG(ERROR) << "read trail len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  // Every record takes at least its 4-byte length.
  if (static_cast<int64_t>(count) * 4 > left) {
    LOG(ERROR) << "trail count " << count << " exceeds the " << left << " bytes left " << where;
    return QV_ERR_READ;
  }
  trails.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    uint32_t len = 0;
    if (!readLength(file, len)) {
      LOG(ERROR) << "read trail len error-----errno:" << errno << ",errmsg:" << strerror(errno);
      return QV_ERR_READ;
    }
    left -= 4;
    // The record and the length fields of the records after it must fit.
    const int followers = count - i - 1;
    const int64_t after = static_cast<int64_t>(followers) * 4;
    if (static_cast<int64_t>(len) + after > left) {
      if (followers == 0) {
        LOG(ERROR) << "trail record " << i << " of length " << len << " exceeds the " << left << " bytes left "
                   << where;
      } else {
        LOG(ERROR) << "trail record " << i << " of length " << len << " and the " << after << " bytes of the "
                   << (followers == 1 ? "size of the 1 stroke" : "sizes of the " + std::to_string(followers) +
                                                                     " strokes")
                   << " after it exceed the " << left << " bytes left " << where;
      }
      return QV_ERR_READ;
    }
    std::unique_ptr<unsigned char[]> record = zeroedBuffer(static_cast<uint64_t>(len) + 1);
    if (!record) {
      LOG(ERROR) << "malloc failed";
      return QV_ERR_ALLOC;
    }
    errno = 0;
    if (len != 0 && fread(record.get(), 1, len, file) != len) {
      LOG(ERROR) << "read trail data error-----errno:" << errno << ",errmsg:" << strerror(errno);
      return QV_ERR_READ;
    }
    left -= len;
    TrailContainer trail;
    if (data_to_trail(record.get(), static_cast<int>(len), trail) != 0) {
      LOG(ERROR) << "data_to_trail error";
      return QV_ERR_READ;
    }
    trails.push_back(std::move(trail));
  }
  return QV_SUCCESS;
}

int qv_trail_operate::parse_trails_lz4(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len,
                                       int packed_len, int64_t block_left) {
  return parseCompressed(Packing::Lz4, file, count, trails, raw_len, block_left);
}

int qv_trail_operate::parse_trails_zlib(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len,
                                        int packed_len, int64_t block_left) {
  return parseCompressed(Packing::Zlib, file, count, trails, raw_len, block_left);
}
