// Coverage counting of the coverage mapping (draw_line/packedmap.h): takes
// the four rows of a row group of a packed image, gives each destination
// pixel's coverage (0..16, the set bits of its 4 x 4 block), a byte at a time
// and, with SSE2, 16 source bytes (32 pixels) at a time. Shared by the block
// walk and the per-pixel form, so both read rows and count bits alike.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Internal to the library: bound within it, not exported.
#pragma GCC visibility push(hidden)

namespace packedmap {

// Row r of the walk: inside the view, or below it while the parent image's
// memory still holds the row's w bytes; zeros (at least w bytes) beyond.
inline const uint8_t* sourceRow(const cv::Mat& src, int r, int w, const uint8_t* zeros) {
  if (r < src.rows) return src.ptr<uint8_t>(r);
  const uint8_t* p = src.data + static_cast<size_t>(r) * src.step[0];
  if (src.datalimit != nullptr && p + w <= src.datalimit) return p;
  return zeros;
}

// The set bits of each nibble value v (0..15), 4 bits each: nibble v of the
// word holds the count of v. A table: without a population-count instruction
// the builtin is a library call.
constexpr uint64_t kNibbleBitCounts = 0x4332322132212110ull;

// Set bits of a nibble (0..15).
inline int nibbleBits(uint8_t v) { return static_cast<int>((kNibbleBitCounts >> (4 * v)) & 0xF); }

// Coverage of the two pixels of byte j of a row group.
inline void byteCoverage(const uint8_t* const rows[4], int j, int& hi, int& lo) {
  hi = 0;
  lo = 0;
  for (int i = 0; i < 4; ++i) {
    hi += nibbleBits(rows[i][j] >> 4);
    lo += nibbleBits(rows[i][j] & 0x0F);
  }
}

#if defined(__SSE2__)

// Set bits of each nibble of the 16 bytes (0..4, kept in its nibble).
inline __m128i nibbleCounts(__m128i x) {
  const __m128i m55 = _mm_set1_epi8(0x55);
  const __m128i m33 = _mm_set1_epi8(0x33);
  x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi16(x, 1), m55));
  return _mm_add_epi8(_mm_and_si128(x, m33), _mm_and_si128(_mm_srli_epi16(x, 2), m33));
}

// True when the 16 source bytes at byte j of the four rows are all zero.
inline bool emptyBlock16(const uint8_t* const rows[4], int j) {
  __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + j));
  for (int i = 1; i < 4; ++i) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + j)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// Coverage (0..16) of the 32 destination pixels of the 16 source bytes a0..a3
// of the four rows: pixels 0..15 in cov[0], 16..31 in cov[1]. The nibble
// counts (0..4) of three rows add up to 12 at most and stay inside their
// nibbles; the fourth row's are added after the split.
inline void coverage32(__m128i a0, __m128i a1, __m128i a2, __m128i a3, __m128i cov[2]) {
  const __m128i m0f = _mm_set1_epi8(0x0F);
  const __m128i three = _mm_add_epi8(_mm_add_epi8(nibbleCounts(a0), nibbleCounts(a1)), nibbleCounts(a2));
  const __m128i fourth = nibbleCounts(a3);
  const __m128i hiSum =
      _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(three, 4), m0f), _mm_and_si128(_mm_srli_epi16(fourth, 4), m0f));
  const __m128i loSum = _mm_add_epi8(_mm_and_si128(three, m0f), _mm_and_si128(fourth, m0f));
  cov[0] = _mm_unpacklo_epi8(hiSum, loSum);
  cov[1] = _mm_unpackhi_epi8(hiSum, loSum);
}

// The same at byte j of the rows.
inline void coverage32(const uint8_t* const rows[4], int j, __m128i cov[2]) {
  auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + j)); };
  coverage32(at(0), at(1), at(2), at(3), cov);
}

// Coverage of the 16 destination pixels of 8 source bytes of the four rows,
// rows 0 and 1 in the halves of x01, rows 2 and 3 in those of x23: the
// nibble counts of two rows (0..8) fit their nibbles, and the halves are
// added after the split.
inline __m128i coverage16(__m128i x01, __m128i x23) {
  const __m128i m0f = _mm_set1_epi8(0x0F);
  const __m128i two = _mm_add_epi8(nibbleCounts(x01), nibbleCounts(x23));
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(two, 4), m0f), lo = _mm_and_si128(two, m0f);
  return _mm_unpacklo_epi8(_mm_add_epi8(hi, _mm_srli_si128(hi, 8)), _mm_add_epi8(lo, _mm_srli_si128(lo, 8)));
}

#else

inline bool emptyBlock16(const uint8_t* const rows[4], int j) {
  for (int k = j; k < j + 16; ++k)
    if (rows[0][k] | rows[1][k] | rows[2][k] | rows[3][k]) return false;
  return true;
}

#endif

}  // namespace packedmap

#pragma GCC visibility pop
