// The run writer of the packed stampers: takes runs of bit columns [begin,
// end) on rows of a packed image (8 bits a byte, most significant bit
// leftmost) and sets their bits; a run within eight bytes of its row (most)
// as one 64-bit word from a table, others byte by byte. One run, eight rows'
// runs from 16-bit lanes, a list of rows' runs, and a mask's runs at a place.
// Inline: the run union, the path gathering and the quadrilateral fill call
// it for every run they close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "draw_line/packedmaskruns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Internal to the library: bound within it, not exported.
#pragma GCC visibility push(hidden)

// The eight bytes from a run's first byte as a word in memory order, by the
// run's first bit in that byte (lead, 0..7) and its length (1..64 - lead), at
// index lead * 64 + length - 1 (unused entries 0).
struct RunWords {
  uint64_t word[8 * 64] = {};
  constexpr RunWords() {
    for (int lead = 0; lead < 8; ++lead)
      for (int length = 1; lead + length <= 64; ++length) {
        const uint64_t bits = (~0ull << (64 - length)) >> lead;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        word[lead * 64 + length - 1] = __builtin_bswap64(bits);
#else
        word[lead * 64 + length - 1] = bits;
#endif
      }
  }
};
// Built at compile time.
inline constexpr RunWords kRunWords{};

// The word of a run of `length` bits from bit `lead` of its first byte.
[[gnu::always_inline]] inline uint64_t runWord(int lead, int length) { return kRunWords.word[lead * 64 + length - 1]; }

// Sets bits [begin, end) of the packed row p of `cols` bytes; the run holds a
// bit.
[[gnu::always_inline]] inline void orRun(uint8_t* p, int cols, int begin, int end) {
  const int first = begin >> 3, lead = begin & 7, length = end - begin;
  // A run within eight bytes of the row is OR-ed as one word.
  if (lead + length <= 64 && first + 8 <= cols) {
    uint64_t w;
    std::memcpy(&w, p + first, 8);
    w |= runWord(lead, length);
    std::memcpy(p + first, &w, 8);
    return;
  }
  const int last = (end - 1) >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFF >> lead);
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (first == last) {
    p[first] |= head & tail;
    return;
  }
  p[first] |= head;
  if (last > first + 1) std::memset(p + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  p[last] |= tail;
}

#if defined(__SSE2__)

// _mm_movemask_epi8 of a comparison of 16-bit lanes gives two bits a lane:
// this keeps one of each lane's.
constexpr int kOneBitPerLane = 0x5555;

// Sets the runs [begins[j], ends[j]) of rows row + j of the packed image at
// data (rows step bytes apart, cols bytes each) for the lanes j of the eight
// 16-bit lanes whose bits are set in `lanes` (a byte mask, as
// _mm_movemask_epi8 gives). Where a run lies within eight bytes of its row
// (most), its first byte and word are worked out for all lanes at once.
// Inlined where runs close: a call for a few lanes costs as much as they do.
[[gnu::always_inline]] inline void writeLanes(uint8_t* data, size_t step, int cols, int row, __m128i begins,
                                              __m128i ends, int lanes) {
  if (lanes == 0) return;
  const __m128i first = _mm_srai_epi16(begins, 3), lead = _mm_and_si128(begins, _mm_set1_epi16(7));
  const __m128i length = _mm_sub_epi16(ends, begins);
  // length <= 64 - lead, and first + 8 <= cols (cols below 4096: 16-bit columns)
  const __m128i inWord = _mm_and_si128(_mm_cmplt_epi16(length, _mm_sub_epi16(_mm_set1_epi16(65), lead)),
                                       _mm_cmplt_epi16(first, _mm_set1_epi16(static_cast<int16_t>(cols - 7))));
  // The index of each lane's word in kRunWords.
  const __m128i index = _mm_add_epi16(_mm_slli_epi16(lead, 6), _mm_sub_epi16(length, _mm_set1_epi16(1)));
  alignas(16) int16_t firstByte[8], wordIndex[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(firstByte), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(wordIndex), index);
  uint8_t* p = data + static_cast<size_t>(row) * step;
  const int words = _mm_movemask_epi8(inWord) & lanes;
  for (int m = words; m != 0; m &= m - 1) {
    const int j = __builtin_ctz(static_cast<unsigned>(m)) >> 1;
    uint8_t* at = p + static_cast<size_t>(j) * step + firstByte[j];
    uint64_t w;
    std::memcpy(&w, at, 8);
    w |= kRunWords.word[wordIndex[j]];
    std::memcpy(at, &w, 8);
  }
  if ((lanes & ~words) == 0) return;
  alignas(16) int16_t runBegin[8], runEnd[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(runBegin), begins);
  _mm_store_si128(reinterpret_cast<__m128i*>(runEnd), ends);
  for (int m = lanes & ~words; m != 0; m &= m - 1) {
    const int j = __builtin_ctz(static_cast<unsigned>(m)) >> 1;
    uint8_t* at = p + static_cast<size_t>(j) * step;
    const int lead = runBegin[j] & 7, first = runBegin[j] >> 3, rest = runEnd[j] - runBegin[j] - (64 - lead);
    if (rest > 0 && rest <= 64 && first + 16 <= cols) {
      // Within sixteen bytes of its row: two words, the first to its end.
      uint64_t w[2];
      std::memcpy(w, at + first, 16);
      w[0] |= runWord(lead, 64 - lead);
      w[1] |= runWord(0, rest);
      std::memcpy(at + first, w, 16);
      continue;
    }
    orRun(at, cols, runBegin[j], runEnd[j]);
  }
}

#endif

// Sets the runs [runBegin[i], runEnd[i]) of rows y0 + i, i < n, of the packed
// image at data (rows step bytes apart, cols bytes each); rows with
// runBegin[i] >= runEnd[i] hold none. Moved: the runs moved by x bits first
// (set runs stay inside the image; a row without one stays empty).
template <bool Moved = false>
void writeRuns(uint8_t* data, size_t step, int cols, const int16_t* runBegin, const int16_t* runEnd, int n, int y0,
               int x = 0) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i move = _mm_set1_epi16(static_cast<int16_t>(Moved ? x : 0));
  // Eight rows at a time; the last eight rows are taken as one group,
  // overlapping the one before (a run set twice sets the same bits). Eight
  // runs each within eight bytes of its row (most) are OR-ed as words
  // straight away; other groups go lane by lane.
  const __m128i seven = _mm_set1_epi16(7), one = _mm_set1_epi16(1), reach = _mm_set1_epi16(65);
  const __m128i lastFirst = _mm_set1_epi16(static_cast<int16_t>(cols - 7));
  for (; i < n && n >= 8; i += 8) {
    if (i + 8 > n) i = n - 8;
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runBegin + i));
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runEnd + i));
    if (Moved) {
      l = _mm_add_epi16(l, move);
      h = _mm_add_epi16(h, move);
    }
    const __m128i first = _mm_srai_epi16(l, 3), lead = _mm_and_si128(l, seven), length = _mm_sub_epi16(h, l);
    // Set (l < h), length <= 64 - lead and first + 8 <= cols.
    const __m128i inWord = _mm_and_si128(_mm_and_si128(_mm_cmplt_epi16(l, h), _mm_cmplt_epi16(first, lastFirst)),
                                         _mm_cmplt_epi16(length, _mm_sub_epi16(reach, lead)));
    if (_mm_movemask_epi8(inWord) != 0xFFFF) {
      writeLanes(data, step, cols, y0 + i, l, h, _mm_movemask_epi8(_mm_cmplt_epi16(l, h)));
      continue;
    }
    const __m128i index = _mm_add_epi16(_mm_slli_epi16(lead, 6), _mm_sub_epi16(length, one));
    uint8_t* p = data + static_cast<size_t>(y0 + i) * step;
    // Lanes 0 .. 7 (non-negative: the runs lie in the image) as unsigned words.
    auto orLane = [&](int at, int word) {
      uint64_t w;
      std::memcpy(&w, p + at, 8);
      w |= kRunWords.word[word];
      std::memcpy(p + at, &w, 8);
      p += step;
    };
    orLane(_mm_extract_epi16(first, 0), _mm_extract_epi16(index, 0));
    orLane(_mm_extract_epi16(first, 1), _mm_extract_epi16(index, 1));
    orLane(_mm_extract_epi16(first, 2), _mm_extract_epi16(index, 2));
    orLane(_mm_extract_epi16(first, 3), _mm_extract_epi16(index, 3));
    orLane(_mm_extract_epi16(first, 4), _mm_extract_epi16(index, 4));
    orLane(_mm_extract_epi16(first, 5), _mm_extract_epi16(index, 5));
    orLane(_mm_extract_epi16(first, 6), _mm_extract_epi16(index, 6));
    orLane(_mm_extract_epi16(first, 7), _mm_extract_epi16(index, 7));
  }
#endif
  for (; i < n; ++i)
    if (runBegin[i] < runEnd[i]) orRun(data + static_cast<size_t>(y0 + i) * step, cols, runBegin[i] + x, runEnd[i] + x);
}

// The runs of a mask whose first byte lands at bit column bitX of row `row`
// (inside the image): as a word a row where the words lie in the row, else
// run by run.
[[gnu::always_inline]] inline void writeMaskRuns(uint8_t* data, size_t step, int cols, const PackedMaskRuns& runs,
                                                 int bitX, int row) {
  const int n = static_cast<int>(runs.begin.size());
  const int phase = bitX & 7, byte = bitX >> 3;
  if (byte >= 0 && runs.rowReach[phase] >= 0 && byte + runs.rowReach[phase] <= cols) {
    uint8_t* p = data + static_cast<size_t>(row + runs.first) * step + byte;
    const int16_t* at = runs.rowByte.data() + phase * n;
    const uint64_t* words = runs.rowWord.data() + phase * n;
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i, p += step) {
      uint64_t w;
      std::memcpy(&w, p + at[i], 8);
      w |= words[i];
      std::memcpy(p + at[i], &w, 8);
    }
  } else {
    writeRuns<true>(data, step, cols, runs.begin.data(), runs.end.data(), n, row + runs.first, bitX);
  }
}

#pragma GCC visibility pop
