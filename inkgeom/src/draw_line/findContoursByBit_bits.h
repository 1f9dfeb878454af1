// Reading packed 1-bit rows, the first stage of the contour finders: the
// bordered packed image (PackedBits: a pixel's bit, its 3 x 3 window) and
// the word-at-a-time searches along a row (the next pixel of a kind, the next
// byte that differs). Takes packed rows that are followed by 8 readable
// bytes (the bordered copies hold them); gives pixels and pixel indices.
// Header only: every function here runs inside the scan's and the walk's
// loops and must inline there.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>

namespace cv {
namespace bitcontours {

// Everything here is inline or a template over the store and has hidden
// visibility: a copy the compiler keeps out of line is called directly
// rather than through the library's PLT, and each binary keeps its own.
#pragma GCC visibility push(hidden)

// The bordered packed image, rowPixels = 8 x its row step.
struct PackedBits {
  const uchar* data;
  int64_t rowPixels;
  int bit(int64_t b) const { return (data[b >> 3] >> (7 - (b & 7))) & 1; }
  // The 3 x 3 neighbourhood of pixel b as nine bits, up << 6 | middle << 3
  // | down, pixels b - 1, b, b + 1 of a row as bits 2, 1, 0 (the index of the
  // border walk's neighbour codes), each row read as one 16-bit word.
  // rowPixels is 8 x the row step, so the three rows share the bit offset.
  // b must not lie in the frame rows, and the byte right of b's own byte
  // must exist (the right border byte does).
  unsigned window(int64_t b) const {
    const int64_t s = b - 1;
    return windowOf(rowsWord(data + (s >> 3), rowPixels >> 3), 13 - static_cast<int>(s & 7));
  }
  // The 16 pixels from byte q of a row and those of the rows above and below
  // it (rowBytes apart) as one word: the row above in bits 48-63, q's row in
  // 32-47 and the row below in 16-31, each row's leftmost pixel highest.
  static uint64_t rowsWord(const uchar* q, int64_t rowBytes) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The three byte pairs in one word, swapped once.
    uint16_t up, mid, down;
    std::memcpy(&up, q - rowBytes, 2);
    std::memcpy(&mid, q, 2);
    std::memcpy(&down, q + rowBytes, 2);
    return __builtin_bswap64(uint64_t{up} | uint64_t{mid} << 16 | uint64_t{down} << 32);
#else
    return uint64_t{load16(q - rowBytes)} << 48 | uint64_t{load16(q)} << 32 | uint64_t{load16(q + rowBytes)} << 16;
#endif
  }
  // The window (as window() gives it) of pixel 14 - shift (0 to 13) of a
  // rowsWord.
  static unsigned windowOf(uint64_t rows, int shift) {
    // One multiply moves the three 3-bit fields next to each other at bit 55
    // (up << 13, middle << 26, down << 39); the other partial products fall
    // on bits below 48 or past the word, apart from each other, so nothing
    // carries into them.
    return static_cast<unsigned>((((rows >> shift) & 0x0007000700070000ull) * 0x0000008004002000ull) >> 55);
  }
  static unsigned load16(const uchar* q) {
    uint16_t v;
    std::memcpy(&v, q, 2);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap16(v);
#endif
    return v;
  }
  // Whether pixel x of the packed row starting at `row` is ink.
  static int bitAt(const uchar* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
};

// Up to 8 bytes as one word, the first byte in the most significant place;
// bytes past n (1 to 8) read as 0. The 8 bytes from p are read: the finder's
// rows lie in bordered copies, which hold 8 readable bytes past any byte.
inline uint64_t loadBigEndian(const uchar* p, int n) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return n >= 8 ? w : w & ~(~0ull >> (8 * n));
}

// Index in memory order of the first non-zero byte of a word loaded with
// memcpy; w must not be 0.
inline int firstNonzeroByte(uint64_t w) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(w) >> 3;
#else
  return __builtin_clzll(w) >> 3;
#endif
}

// First pixel from x below width (a multiple of 8) of the packed row whose bit
// is `ink`; width when there is none. Reads up to 7 bytes past width / 8
// (the bordered copy holds them) and ignores them.
inline int nextBitRun(const uchar* row, int x, int width, bool ink) {
  const int rowBytes = width >> 3;
  while (x < width) {
    const int byte = x >> 3;
    const int n = rowBytes - byte;
    if (ink && n >= 8 && (x & 7) == 0) {
      // Whole words of paper are passed over without reordering their bytes.
      uint64_t raw;
      std::memcpy(&raw, row + byte, 8);
      if (raw == 0) {
        x = (byte + 8) << 3;
        continue;
      }
    }
    uint64_t w = loadBigEndian(row + byte, n);
    if (!ink) {
      w = ~w;
      if (n < 8) w &= ~0ull << (64 - 8 * n);
    }
    w &= ~0ull >> (x & 7);
    if (w) return (byte << 3) + __builtin_clzll(w);
    x = (byte + 8) << 3;
  }
  return width;
}

// First index from x below end whose byte differs from c; end when none.
// Reads up to 7 bytes past end, which the caller's row must hold.
inline int firstByteNot(const uchar* bytes, int x, int end, uchar c) {
  const uint64_t pattern = 0x0101010101010101ull * c;
  for (; x < end; x += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + x, 8);
    w ^= pattern;
    if (w) {
      const int i = x + firstNonzeroByte(w);
      return i < end ? i : end;
    }
  }
  return end;
}

#pragma GCC visibility pop

}  // namespace bitcontours
}  // namespace cv
