// The row stage of the contour finders' scan: which rows can hold a border
// start at all (the opening rows, marked once per call from the packed
// bits), and within a row where the scan meets the next border start and
// what it leaves as the last border met on its way there. Takes the
// bordered packed image and a label store; gives row marks, pixel columns
// and the last border met. The marking runs once a call and is compiled in
// findContoursByBit_rows.cpp; the row searches are templates over the store
// that inline into the scan.
#pragma once

#include <opencv2/core.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "findContoursByBit_bits.h"
#include "findContoursByBit_labels.h"

namespace cv {
namespace bitcontours {

// Marks the rows 1 to height - 1 of a packed image (rows rowBytes apart)
// that may open a region or a hole within their first `width` pixels: bit
// y & 63 of rows[y >> 6]. The pixels from width on read as paper in every
// row (the bordered copy holds 8 readable bytes past any pixel). The image
// is read a column of words at a time, each word once; a word that equals
// the one above is compared as loaded.
void markOpeningRowsByColumns(const uchar* data, int64_t rowBytes, int width, int height,
                              std::vector<uint64_t>& rows);

// markOpeningRowsByColumns, the same marks, a row at a time: the row's words
// are tested two to a register without branches, and only the row's mark is
// taken from the results. Each row is loaded once and kept as the row above
// of the next; rows wider than the registers kept are done in strips. A
// strip's last register holds its bytes from the last multiple of 16 on,
// masked to the width (read as 8 bytes where they are 8 or fewer, so that no
// read goes further past the width than the words').
// Without SSE2 it is markOpeningRowsByColumns.
void markOpeningRows(const uchar* data, int64_t rowBytes, int width, int height, std::vector<uint64_t>& rows);

// The searches below are inline or templates over the store and have
// hidden visibility: a copy the compiler keeps out of line is called
// directly rather than through the library's PLT, and each binary keeps its
// own. The three row searches run for every row the scan enters and are
// always inlined into it.
#pragma GCC visibility push(hidden)

// Whether a run of `in` holds no pixel of `touched` (a part of in), in a
// word of a packed row (pixel x0 + i in bit 63 - i): adding touched to in
// carries out of each run that holds one, into the pixel left of it, or out
// of the word from a run at its left end.
inline bool wordHasUntouchedRun(uint64_t in, uint64_t touched) {
  uint64_t sum;
  const bool out = __builtin_add_overflow(in, touched, &sum);
  // The pixel left of each run's leftmost one, where no carry came.
  return ((in << 1) & ~(in | sum)) != 0 || ((in >> 63) != 0 && !out);
}

// Whether a word of a packed row (pixel x0 + i in bit 63 - i) holds the
// first pixel, in scan order, of an ink region or of a hole, given the same
// word u of the row above. Where every border is followed (all modes but the
// external one), borders start only there: the first ink pixel of a region
// that the scan meets starts its outer border, the first paper pixel of a
// hole its hole border, and every other change between paper and ink lies
// on a border that the scan has followed before it reaches the change.
// Such a first pixel's run along the row touches nothing of its kind in the
// row above: an ink run no ink from one column left of it to one right (ink
// connects diagonally), a paper run no paper straight above. A run that goes
// on past the word is taken as ending there, so that the test errs only
// towards true.
inline bool wordMayOpenRegion(uint64_t w, uint64_t u) {
  if (w == u) return false;  // each run lies under one of its kind
  // Each kind's runs are tested only where a pixel of that kind is not
  // touched itself (ink by ink above or diagonally above, paper by paper
  // straight above): else every run of it is.
  const uint64_t near = u | u << 1 | u >> 1;
  if ((w & ~near) != 0 && wordHasUntouchedRun(w, w & near)) return true;
  // An untouched paper run ends in an untouched paper pixel whose right
  // neighbour is ink or lies past the word.
  return (u & ~w & (w << 1 | 1)) != 0 && wordHasUntouchedRun(~w, ~(w | u));
}

// The first row from y below height that markOpeningRows marked; height
// when none is.
inline int nextOpeningRow(const std::vector<uint64_t>& rows, int y, int height) {
  size_t k = static_cast<size_t>(y) >> 6;
  uint64_t w = rows[k] & (~0ull << (y & 63));
  while (w == 0) {
    if (++k >= rows.size()) return height;
    w = rows[k];
  }
  return std::min(height, static_cast<int>(64 * k) + __builtin_ctzll(w));
}

// Whether the scan of a row from its start can meet a border start: an ink
// run whose first pixel has no label (an outer border not followed yet), or
// one whose last pixel is not labelled as a right side (a hole border not
// followed yet) with the paper after it inside the scanned width. Where
// neither is found, scanning the row changes nothing but lnbd, which the next
// row sets anew, so the row can be passed over. Words of 64 pixels are read
// from the row's packed bits; the run ends are found by bit operations.
template <class Store>
[[gnu::always_inline]] inline bool rowMayStartBorder(const Store& st, int64_t rowB, int64_t rowL, int width) {
  const uchar* row = st.bits.data + (rowB >> 3);
  const int bytes = width >> 3;
  uint64_t carry = 0;  // the last pixel of the previous word, as the top bit
  // Whether the word of pixels from 8 x byte holds a start; `valid` marks
  // its pixels inside the scanned width (the others are masked from w).
  auto wordMayStart = [&](uint64_t w, int byte, uint64_t valid) [[gnu::always_inline]] {
    const uint64_t left = (w >> 1) | carry;  // each pixel's left neighbour
    carry = w << 63;
    if ((w | left) == 0) return false;
    // Pixel x0 + i is bit 63 - i; the order the set bits are taken in does
    // not matter. Each change is a run's first pixel or the paper after its
    // last; pixels past the scanned width are not scanned (they read as
    // paper here, and no change is taken there).
    const int64_t x0 = 8 * static_cast<int64_t>(byte) + 63;
    for (uint64_t changes = (w ^ left) & valid; changes != 0; changes &= changes - 1) {
      const int64_t x = x0 - __builtin_ctzll(changes);
      if (st.changeMayStart(PixelPos{rowB + x, rowL + x})) return true;
    }
    return false;
  };
  int byte = 0;
  for (; byte + 8 <= bytes; byte += 8)
    if (wordMayStart(loadBigEndian(row + byte, 8), byte, ~0ull)) return true;
  if (byte < bytes) {
    // The bordered copy holds 8 readable bytes past any pixel; those past
    // the scanned width are masked.
    const uint64_t valid = ~0ull << (64 - 8 * (bytes - byte));
    if (wordMayStart(loadBigEndian(row + byte, 8) & valid, byte, valid)) return true;
  }
  return false;
}

// The first pixel from `from` (1 or more) below width of the row starting at
// bit rowB and label rowL where the scan meets a border start: an ink run's
// first pixel that has no label (an outer border not followed yet), or the
// paper after a run whose last pixel is not labelled as a right side (a hole
// border not followed yet) inside the scanned width; width when there is
// none. Scanning the pixels before it changes nothing but lnbd (see
// lastLabelChange), so the scan may go there at once. Words of 64 pixels are
// read from the row's packed bits; the changes between paper and ink are
// found by bit operations, each checked by changeMayStart.
template <class Store>
[[gnu::always_inline]] inline int firstBorderStart(const Store& st, int64_t rowB, int64_t rowL, int width, int from) {
  const uchar* row = st.bits.data + (rowB >> 3);
  const int bytes = width >> 3;
  int byte = (from >> 6) << 3;  // the word holding pixel from
  // The last pixel of the previous word, as the top bit.
  uint64_t carry = byte > 0 ? static_cast<uint64_t>(PackedBits::bitAt(row, 8 * int64_t{byte} - 1)) << 63 : 0;
  // The first start in the word of pixels from 8 x byte among the changes
  // that `mask` keeps, or -1. Pixel x0 - i is bit i. Pixels past the scanned
  // width read as paper, and the mask takes no change there.
  auto wordStart = [&](uint64_t w, uint64_t mask) [[gnu::always_inline]] {
    const uint64_t left = (w >> 1) | carry;  // each pixel's left neighbour
    carry = w << 63;
    uint64_t changes = (w ^ left) & mask;
    const int64_t x0 = 8 * int64_t{byte} + 63;
    for (uint64_t c = changes; c != 0; c &= c - 1) {
      const int64_t any = x0 - __builtin_ctzll(c);
      if (!st.changeMayStart(PixelPos{rowB + any, rowL + any})) continue;
      // A start is there: the first one, taken from the word's top.
      for (;;) {
        const int i = __builtin_clzll(changes);
        const int64_t x = x0 - 63 + i;
        if (st.changeMayStart(PixelPos{rowB + x, rowL + x})) return static_cast<int>(x);
        changes &= ~(uint64_t{1} << (63 - i));
      }
    }
    return -1;
  };
  // The bordered copy holds 8 readable bytes past any pixel; those past the
  // scanned width are masked.
  auto inWidth = [bytes](int b) { return bytes - b >= 8 ? ~0ull : ~0ull << (64 - 8 * (bytes - b)); };
  if (byte < bytes) {
    const uint64_t valid = inWidth(byte);
    // Changes before pixel from are not taken.
    const int x = wordStart(loadBigEndian(row + byte, 8) & valid, valid & (~0ull >> (from & 63)));
    if (x >= 0) return x;
    byte += 8;
  }
  for (; byte + 8 <= bytes; byte += 8) {
    const int x = wordStart(loadBigEndian(row + byte, 8), ~0ull);
    if (x >= 0) return x;
  }
  if (byte < bytes) {
    const uint64_t valid = inWidth(byte);
    const int x = wordStart(loadBigEndian(row + byte, 8) & valid, valid);
    if (x >= 0) return x;
  }
  return width;
}

// What the scan of a row from `from` up to `to` (not included) leaves in
// lnbd.x, given its value before: the last pixel there whose value differs
// from its left neighbour's and is a label (the scan stops at each change of
// value, and notes lnbd at labelled ones), else lnbd.x unchanged. A label
// byte that differs from its left one's is such a change: the byte of paper
// and of unlabelled ink is 0.
template <class Store>
[[gnu::always_inline]] inline int lastLabelChange(const Store& st, int64_t rowB, int64_t rowL, int from, int to,
                                                  int lnbdX) {
  if constexpr (Store::kKeyedByBit) {
    for (int x = to - 1; x >= from; --x) {
      const int v = st.value(PixelPos{rowB + x, rowL + x});
      if (isLabel(v) && v != st.value(PixelPos{rowB + x - 1, rowL + x - 1})) return x;
    }
  } else {
    const uchar* lab = st.labels + rowL;
    int x = to - 1;
#ifdef __SSE2__
    // Sixteen bytes a step, each with its left one (from is 1 or more).
    const __m128i zero = _mm_setzero_si128();
    for (; x - 15 >= from; x -= 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + x - 15));
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + x - 16));
      const int changes =
          ~(_mm_movemask_epi8(_mm_cmpeq_epi8(here, left)) | _mm_movemask_epi8(_mm_cmpeq_epi8(here, zero))) & 0xFFFF;
      if (changes != 0) return x - 15 + (31 - __builtin_clz(static_cast<unsigned>(changes)));
    }
#endif
    while (x >= from) {
      if (x - 7 >= from) {
        // Eight bytes of no label passed at once.
        uint64_t w;
        std::memcpy(&w, lab + x - 7, 8);
        if (w == 0) {
          x -= 8;
          continue;
        }
      }
      if (lab[x] != 0 && lab[x] != lab[x - 1]) return x;
      --x;
    }
  }
  return lnbdX;
}

#pragma GCC visibility pop

}  // namespace bitcontours
}  // namespace cv
