// The marking of the opening rows: see findContoursByBit_rows.h.
#include "findContoursByBit_rows.h"

namespace cv {
namespace bitcontours {

namespace {

// markOpeningRows for the column of words from `column` down, each word
// masked with `valid` (in memory order) where kMasked; two rows a step.
template <bool kMasked>
void markOpeningRowsOfColumn(const uchar* column, int64_t rowBytes, int height, uint64_t valid,
                             std::vector<uint64_t>& rows) {
  auto load = [valid](const uchar* q) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    return kMasked ? w & valid : w;
  };
  auto ordered = [](uint64_t w) { return loadBigEndian(reinterpret_cast<const uchar*>(&w), 8); };
  auto mark = [&rows](int y) { rows[static_cast<size_t>(y) >> 6] |= uint64_t{1} << (y & 63); };
  const uchar* p = column;
  uint64_t u = load(p);
  int y = 1;
  for (; y + 1 < height; y += 2) {
    const uint64_t w1 = load(p + rowBytes), w2 = load(p + 2 * rowBytes);
    p += 2 * rowBytes;
    if (w1 != u && wordMayOpenRegion(ordered(w1), ordered(u))) mark(y);
    if (w2 != w1 && wordMayOpenRegion(ordered(w2), ordered(w1))) mark(y + 1);
    u = w2;
  }
  if (y < height) {
    const uint64_t w = load(p + rowBytes);
    if (w != u && wordMayOpenRegion(ordered(w), ordered(u))) mark(y);
  }
}

#ifdef __SSE2__
// The bytes of each 64-bit lane in reverse order: a lane loaded from a packed
// row becomes the word loadBigEndian gives.
__m128i swapLaneBytes(__m128i x) {
  x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// wordMayOpenRegion of words, two to a register, without branches: add()
// takes each lane's word w under the lane's word u, and any() tells whether
// the test held for one of the words added. The two wordHasUntouchedRun
// tests are written out; they need no pre-tests, since where every pixel of
// a kind is touched no bit is left. A run at a word's left end holds none of
// `touched` where in & ~touched & sum has the top bit (no carry out): those
// bits are kept apart, and their top bits taken once in any().
struct LanesOpening {
  __m128i left = _mm_setzero_si128();  // pixels left of an untouched run (and bit 0, see add)
  __m128i top = _mm_setzero_si128();   // top bits: an untouched run at the word's left end

  void add(__m128i w, __m128i u) {
    const __m128i wLeft = _mm_slli_epi64(w, 1);  // each pixel's right neighbour
    // Ink runs, touched by ink above or diagonally above.
    const __m128i near = _mm_or_si128(u, _mm_or_si128(_mm_slli_epi64(u, 1), _mm_srli_epi64(u, 1)));
    const __m128i inkTouched = _mm_and_si128(w, near);
    const __m128i inkSum = _mm_add_epi64(w, inkTouched);
    const __m128i inkLeft = _mm_andnot_si128(_mm_or_si128(w, inkSum), wLeft);
    const __m128i inkTop = _mm_and_si128(_mm_andnot_si128(inkTouched, w), inkSum);
    // Paper runs ~w, touched by paper straight above, ~(w | u): their sum
    // ~w + ~(w | u) is ~q for q = w + (w | u) + 1. The ink pixels left of a
    // paper run are ~w << 1 & w, which is w & ~wLeft but for bit 0: any()
    // leaves bit 0 out (no ink run puts a bit there).
    const __m128i q = _mm_sub_epi64(_mm_add_epi64(w, _mm_or_si128(w, u)), _mm_set1_epi32(-1));
    const __m128i paperLeft = _mm_and_si128(_mm_andnot_si128(wLeft, w), q);
    const __m128i paperTop = _mm_andnot_si128(q, _mm_andnot_si128(w, u));
    left = _mm_or_si128(left, _mm_or_si128(inkLeft, paperLeft));
    top = _mm_or_si128(top, _mm_or_si128(inkTop, paperTop));
  }
  bool any() const {
    const __m128i found = _mm_or_si128(_mm_and_si128(left, _mm_set1_epi64x(-2)),
                                       _mm_and_si128(top, _mm_set1_epi64x(INT64_MIN)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(found, _mm_setzero_si128())) != 0xFFFF;
  }
};

#endif

}  // namespace

void markOpeningRowsByColumns(const uchar* data, int64_t rowBytes, int width, int height,
                              std::vector<uint64_t>& rows) {
  rows.assign(static_cast<size_t>(height + 63) / 64, 0);
  const int bytes = width >> 3;
  int byte = 0;
  for (; byte + 8 <= bytes; byte += 8) markOpeningRowsOfColumn<false>(data + byte, rowBytes, height, 0, rows);
  if (byte < bytes) {
    // The word's bytes inside the width, as loaded from memory.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t valid = (uint64_t{1} << (8 * (bytes - byte))) - 1;
#else
    const uint64_t valid = ~0ull << (64 - 8 * (bytes - byte));
#endif
    markOpeningRowsOfColumn<true>(data + byte, rowBytes, height, valid, rows);
  }
}

#ifdef __SSE2__
void markOpeningRows(const uchar* data, int64_t rowBytes, int width, int height,
                     std::vector<uint64_t>& rows) {
  rows.assign(static_cast<size_t>(height + 63) / 64, 0);
  constexpr int kKept = 8;  // registers of the row above kept
  const int bytes = width >> 3;
  for (int from = 0; from < bytes; from += 16 * kKept) {
    const int stripBytes = std::min(bytes - from, 16 * kKept);
    const int whole = stripBytes >> 4, tail = stripBytes & 15;
    const __m128i valid = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                         _mm_set1_epi8(static_cast<char>(tail)));
    // Registers as loaded; put in word order only where they differ from
    // the ones above, as words equal to those above open nothing (as
    // wordMayOpenRegion finds) and a stroke's box is mostly such paper.
    auto load = [](const uchar* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    auto loadTail = [tail, valid](const uchar* q) {
      const __m128i v = tail > 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))
                                 : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
      return _mm_and_si128(v, valid);
    };
    auto differ = [](__m128i a, __m128i b) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) != 0xFFFF; };
    __m128i above[kKept];
    const uchar* row = data + from;
    for (int k = 0; k < whole; ++k) above[k] = load(row + 16 * k);
    if (tail) above[whole] = loadTail(row + 16 * whole);
    uint64_t marks = 0;  // the strip's marks of rows 64 x (y >> 6) to y
    for (int y = 1; y < height; ++y) {
      row += rowBytes;
      LanesOpening opening;
      for (int k = 0; k < whole; ++k) {
        const __m128i w = load(row + 16 * k);
        if (differ(w, above[k])) opening.add(swapLaneBytes(w), swapLaneBytes(above[k]));
        above[k] = w;
      }
      if (tail) {
        const __m128i w = loadTail(row + 16 * whole);
        if (differ(w, above[whole])) opening.add(swapLaneBytes(w), swapLaneBytes(above[whole]));
        above[whole] = w;
      }
      marks |= uint64_t{opening.any()} << (y & 63);
      if ((y & 63) == 63 || y + 1 == height) {
        rows[static_cast<size_t>(y) >> 6] |= marks;
        marks = 0;
      }
    }
  }
}
#else
void markOpeningRows(const uchar* data, int64_t rowBytes, int width, int height,
                     std::vector<uint64_t>& rows) {
  markOpeningRowsByColumns(data, rowBytes, width, height, rows);
}
#endif

}  // namespace bitcontours
}  // namespace cv
