// Fixed-width little-endian values and one bounded cursor over a byte buffer.
// Every decoder of stored bytes reads through ByteReader, so no decoder does
// its own pointer arithmetic: a read that would run past the end fails and
// leaves the cursor where it was. Counts are checked with fits() before
// anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qv {

inline void encodeFixed32(unsigned char* dst, uint32_t v) {
  dst[0] = static_cast<unsigned char>(v);
  dst[1] = static_cast<unsigned char>(v >> 8);
  dst[2] = static_cast<unsigned char>(v >> 16);
  dst[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t decodeFixed32(const unsigned char* src) {
  return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
         (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
}

inline void encodeFixed16(unsigned char* dst, uint16_t v) {
  dst[0] = static_cast<unsigned char>(v);
  dst[1] = static_cast<unsigned char>(v >> 8);
}

inline uint16_t decodeFixed16(const unsigned char* src) {
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}

inline void encodeFixed64(unsigned char* dst, uint64_t v) {
  encodeFixed32(dst, static_cast<uint32_t>(v));
  encodeFixed32(dst + 4, static_cast<uint32_t>(v >> 32));
}

inline uint64_t decodeFixed64(const unsigned char* src) {
  return static_cast<uint64_t>(decodeFixed32(src)) | (static_cast<uint64_t>(decodeFixed32(src + 4)) << 32);
}

class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  const unsigned char* cursor() const { return data_ + pos_; }

  // True when `count` elements of `width` bytes each are still there.
  // A negative count never fits.
  bool fits(int64_t count, size_t width) const {
    if (count < 0) return false;
    if (width == 0) return true;
    return static_cast<uint64_t>(count) <= left() / width;
  }

  bool skip(size_t n) {
    if (n > left()) return false;
    pos_ += n;
    return true;
  }

  bool readU8(uint8_t& v) {
    if (left() < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool readU16(uint16_t& v) {
    if (left() < 2) return false;
    v = decodeFixed16(data_ + pos_);
    pos_ += 2;
    return true;
  }
  bool readI16(int16_t& v) {
    uint16_t u;
    if (!readU16(u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  bool readU32(uint32_t& v) {
    if (left() < 4) return false;
    v = decodeFixed32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool readI32(int32_t& v) {
    uint32_t u;
    if (!readU32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool readF32(float& v) {
    uint32_t u;
    if (!readU32(u)) return false;
    std::memcpy(&v, &u, sizeof v);
    return true;
  }
  bool readF64(double& v) {
    if (left() < 8) return false;
    const uint64_t u = decodeFixed64(data_ + pos_);
    std::memcpy(&v, &u, sizeof v);
    pos_ += 8;
    return true;
  }
  // Copies n raw bytes.
  bool readBytes(void* out, size_t n) {
    if (n > left()) return false;
    if (n != 0) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool readText(std::string& out, size_t n) {
    if (n > left()) return false;
    out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Appends fixed-width little-endian values to a caller's buffer that is known
// to be large enough (its size computed beforehand).
class ByteWriter {
 public:
  explicit ByteWriter(unsigned char* out) : out_(out) {}

  size_t pos() const { return pos_; }

  void putU8(uint8_t v) { out_[pos_++] = v; }
  void putU16(uint16_t v) {
    encodeFixed16(out_ + pos_, v);
    pos_ += 2;
  }
  void putU32(uint32_t v) {
    encodeFixed32(out_ + pos_, v);
    pos_ += 4;
  }
  void putI32(int32_t v) { putU32(static_cast<uint32_t>(v)); }
  void putF32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    putU32(u);
  }
  void putF64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    encodeFixed64(out_ + pos_, u);
    pos_ += 8;
  }
  void putBytes(const void* p, size_t n) {
    if (n != 0) std::memcpy(out_ + pos_, p, n);
    pos_ += n;
  }

 private:
  unsigned char* out_;
  size_t pos_ = 0;
};

}  // namespace qv
