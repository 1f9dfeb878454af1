// The block walk of the coverage mapping (mapBlocks, draw_line/packedmap.h):
// takes a mapping job, gives the destination pixels of every row group, 16
// source bytes (32 pixels) at a time over the block stretch and byte by byte
// over the tail. Where every rule keeps paper it passes over rows, blocks and
// bytes without ink, and walks the common blend of one target in a loop of
// its own; the per-pixel form (packedmap.cpp) gives the same bytes.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "draw_line/packedmap.h"
#include "packedmap_coverage.h"
#include "packedmap_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packedmap {

namespace {

// A cache hint for the line holding p. Written as a statement the compiler
// keeps: the call of a function of prefetch builtins alone is taken for one
// without effects and dropped.
inline void prefetchLine(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Asks for bytes x0..x1 - 1 of the n rows from row, step apart, to be brought
// into cache; nothing is read or written. A page's rows are seldom in cache
// where a stroke lands: asked for at once, their fetches overlap.
void askForRows(const uint8_t* row, size_t step, int n, int x0, int x1) {
  if (x0 >= x1) return;
  for (int k = 0; k < n; ++k, row += step) {
    for (int x = x0; x < x1; x += 64) prefetchLine(row + x);
    prefetchLine(row + x1 - 1);
  }
}

// Bytes j0..j1 - 1 of one row group by their stretch's rules (block or tail),
// a byte at a time: the tail stretch, and the block stretch without SSE2.
// skipEmpty: bytes without ink are passed over.
void mapBytes(const Job& job, const uint8_t* const rows[4], int dstRow, int j0, int j1, bool block,
              bool skipEmpty = false) {
  const uint8_t* pat = job.pattern != nullptr ? job.pattern->ptr<uint8_t>(dstRow) : nullptr;
  for (int j = j0; j < j1; ++j) {
    if (skipEmpty && (rows[0][j] | rows[1][j] | rows[2][j] | rows[3][j]) == 0) continue;
    int hi, lo;
    byteCoverage(rows, j, hi, lo);
    for (int t = 0; t < job.targetCount; ++t) {
      const Rule& rule = block ? job.targets[t].block : job.targets[t].tail;
      if (rule.op == OP_NONE) continue;
      uint8_t* d = job.targets[t].dst->ptr<uint8_t>(dstRow);
      d[2 * j] = ruleResult(rule, hi, d[2 * j], pat ? pat[2 * j] : 255);
      d[2 * j + 1] = ruleResult(rule, lo, d[2 * j + 1], pat ? pat[2 * j + 1] : 255);
    }
  }
}

#if defined(__SSE2__)

// Masks of _mm_movemask_epi8 over 16 bytes: all of them, the first eight and
// the last eight.
constexpr int kAllBytes = 0xFFFF, kFirstEight = 0x00FF, kLastEight = 0xFF00;

// OP_BLEND of value v (v16: v in every 16-bit lane) on the 16 pixels at d of
// coverage cov: (v c + old (16 - c)) >> 4 taken as old + (((v - old) c) >> 4),
// an arithmetic shift: 16 old is a multiple of 16, so the floor is the same.
inline void blend16Pixels(uint8_t* d, __m128i cov, __m128i v16) {
  const __m128i zero = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(d);
  const __m128i old = _mm_loadu_si128(p);
  const __m128i oLo = _mm_unpacklo_epi8(old, zero), oHi = _mm_unpackhi_epi8(old, zero);
  const __m128i cLo = _mm_unpacklo_epi8(cov, zero), cHi = _mm_unpackhi_epi8(cov, zero);
  const __m128i rLo = _mm_add_epi16(oLo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(v16, oLo), cLo), 4));
  const __m128i rHi = _mm_add_epi16(oHi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(v16, oHi), cHi), 4));
  _mm_storeu_si128(p, _mm_packus_epi16(rLo, rHi));
}

// The same blend of value 0 (black, most strokes): (old (16 - c)) >> 4,
// neither the difference nor the sum taken.
inline void darken16Pixels(uint8_t* d, __m128i cov) {
  const __m128i zero = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(d);
  const __m128i old = _mm_loadu_si128(p);
  const __m128i keep = _mm_sub_epi8(_mm_set1_epi8(16), cov);
  const __m128i rLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), _mm_unpacklo_epi8(keep, zero)), 4);
  const __m128i rHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(old, zero), _mm_unpackhi_epi8(keep, zero)), 4);
  _mm_storeu_si128(p, _mm_packus_epi16(rLo, rHi));
}

// OP_BLEND over the blocks b0, b0 + 16, .. before b1 of one row group into
// the destination row d: blocks without ink are passed over, and a block
// whose ink lies in one half of its bytes blends only that half's 16 pixels.
// The group's rows start at g, step bytes apart; kClear: so do those of the
// clearing view at c, whose bytes read are zeroed. kBlack: the value is 0.
template <bool kClear, bool kBlack>
[[gnu::always_inline]] inline void blendBlocks(const uint8_t* g, size_t step, uint8_t* c, uint8_t* d, int b0, int b1,
                                               __m128i v16) {
  const uint8_t *r0 = g, *r1 = g + step, *r2 = g + 2 * step, *r3 = g + 3 * step;
  uint8_t* const c0 = c;
  uint8_t* const c1 = kClear ? c + step : nullptr;
  uint8_t* const c2 = kClear ? c + 2 * step : nullptr;
  uint8_t* const c3 = kClear ? c + 3 * step : nullptr;
  const __m128i zero = _mm_setzero_si128();
  auto blend = [v16](uint8_t* at, __m128i cov) __attribute__((always_inline)) {
    if (kBlack) {
      darken16Pixels(at, cov);
    } else {
      blend16Pixels(at, cov, v16);
    }
  };
  for (int b = b0; b < b1; b += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + b));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + b));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + b));
    const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + b));
    const int paper =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, a3)), zero));
    if (paper == kAllBytes) continue;
    if ((paper & kLastEight) == kLastEight) {
      blend(d + 2 * b, coverage16(_mm_unpacklo_epi64(a0, a1), _mm_unpacklo_epi64(a2, a3)));
    } else if ((paper & kFirstEight) == kFirstEight) {
      blend(d + 2 * b + 16, coverage16(_mm_unpackhi_epi64(a0, a1), _mm_unpackhi_epi64(a2, a3)));
    } else {
      __m128i cov[2];
      coverage32(a0, a1, a2, a3, cov);
      blend(d + 2 * b, cov[0]);
      blend(d + 2 * b + 16, cov[1]);
    }
    if (kClear) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c0 + b), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c1 + b), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c2 + b), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c3 + b), zero);
    }
  }
}

// 16 source bytes (32 destination pixels) starting at byte j.
void mapBlock16(const Job& job, const uint8_t* const rows[4], int dstRow, int j) {
  __m128i cov[2];
  coverage32(rows, j, cov);
  const uint8_t* pat = job.pattern != nullptr ? job.pattern->ptr<uint8_t>(dstRow) + 2 * j : nullptr;
  for (int t = 0; t < job.targetCount; ++t) {
    const Rule& rule = job.targets[t].block;
    if (rule.op == OP_NONE) continue;
    uint8_t* d = job.targets[t].dst->ptr<uint8_t>(dstRow) + 2 * j;
    for (int h = 0; h < 2; ++h) {
      __m128i* p = reinterpret_cast<__m128i*>(d + 16 * h);
      const __m128i old = _mm_loadu_si128(p);
      const __m128i pv =
          pat ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(pat + 16 * h)) : _mm_set1_epi8(static_cast<char>(255));
      _mm_storeu_si128(p, ruleResult16(rule, cov[h], old, pv));
    }
  }
}

#else

void mapBlock16(const Job& job, const uint8_t* const rows[4], int dstRow, int j) {
  mapBytes(job, rows, dstRow, j, j + 16, true);
}

#endif

// True when bytes j0..j1 - 1 of the tail stretch (bytes blockBytes..w - 1)
// of the four rows are all zero: with a block before the tail, as the end of
// the 16 bytes ending at j1.
inline bool emptyTail(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, int blockBytes,
                      int j0, int j1) {
  const uint8_t* const rows[4] = {r0, r1, r2, r3};
#if defined(__SSE2__)
  if (blockBytes >= 16) {
    const int at = j1 - 16;
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + at));
    for (int i = 1; i < 4; ++i)
      any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + at)));
    const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128()));
    const int wanted = (kAllBytes << (j0 - at)) & kAllBytes;
    return (zero & wanted) == wanted;
  }
#endif
  (void)blockBytes;
  for (int k = j0; k < j1; ++k)
    if (rows[0][k] | rows[1][k] | rows[2][k] | rows[3][k]) return false;
  return true;
}

#if defined(__SSE2__)
// The common walk: one blending target whose tail keeps paper, over the
// groups of four rows of the view from the one at g (destination row dstRow
// at d) on, all inside the view. Rows without ink were passed over before
// (the blend keeps paper too), so every group holds ink rows. Its own loop
// keeps the few pointers and bounds in registers.
template <bool kClear, bool kBlack>
[[gnu::noinline]] void blendGroupRun(const Job& j, const uint8_t* g, size_t step, uint8_t* c, uint8_t* d,
                                     size_t dstStep, int dstRow, int groups, int firstBlock, int endBlock,
                                     int blockBytes, int tailBegin, int tailEnd, __m128i v16) {
  const bool tail = tailBegin < tailEnd;
  for (int k = 0; k < groups; ++k) {
    blendBlocks<kClear, kBlack>(g, step, c, d, firstBlock, endBlock, v16);
    if (tail && !emptyTail(g, g + step, g + 2 * step, g + 3 * step, blockBytes, tailBegin, tailEnd)) {
      const uint8_t* rows[4] = {g, g + step, g + 2 * step, g + 3 * step};
      mapBytes(j, rows, dstRow + k, tailBegin, tailEnd, false, true);
      for (int i = 0; i < 4 && kClear; ++i) std::memset(c + i * step + tailBegin, 0, tailEnd - tailBegin);
    }
    g += 4 * step;
    if (kClear) c += 4 * step;
    d += dstStep;
  }
}
#endif

}  // namespace

void mapBlocks(const Job& job) {
  if (job.src == nullptr || job.src->empty() || job.targetCount < 1) return;
  const cv::Mat& src = *job.src;
  const int w = src.cols;
  const int blockBytes = 16 * (w / 16);
  const bool withPattern = job.pattern != nullptr && rulesReadPattern(job);
  Job j = job;
  if (!withPattern) j.pattern = nullptr;
  // Where every rule keeps a pixel without ink, source bytes without ink are
  // passed over (most of a stroke's rectangle is paper).
  bool skipBlocks = true, skipTail = true;
  for (int t = 0; t < j.targetCount; ++t) {
    skipBlocks = skipBlocks && zeroCoverageKeeps(j.targets[t].block);
    skipTail = skipTail && zeroCoverageKeeps(j.targets[t].tail);
  }
  // Ink columns and rows, in 64-bit arithmetic (the default box is unbounded).
  const int64_t inkX0 = j.ink.x, inkX1 = static_cast<int64_t>(j.ink.x) + j.ink.width;
  const int64_t inkY0 = j.ink.y, inkY1 = static_cast<int64_t>(j.ink.y) + j.ink.height;
  // The tail's bytes inside the ink box.
  const int tailBegin = static_cast<int>(std::max<int64_t>(blockBytes, inkX0));
  const int tailEnd = static_cast<int>(std::min<int64_t>(w, inkX1));
  // Never written: kept from walk to walk, grown to the widest view.
  thread_local std::vector<uint8_t> zeros;
  if (src.rows % 4 != 0 && zeros.size() < static_cast<size_t>(w)) zeros.assign(w, 0);
#if defined(__SSE2__)
  // One blending target (most pens): its blocks by the blend alone.
  const bool blendOnly = j.targetCount == 1 && j.targets[0].block.op == OP_BLEND;
  const __m128i blendValue = _mm_set1_epi16(static_cast<int16_t>(j.targets[0].block.value));
#endif
  // Where rows and blocks without ink are passed over, the walk starts at
  // the first group of rows and block holding ink and ends after the last.
  const bool skipRows = skipBlocks && skipTail;
  const int firstRow = skipRows ? static_cast<int>(std::clamp<int64_t>(inkY0 / 4 * 4, 0, src.rows)) : 0;
  const int endRow = skipRows ? static_cast<int>(std::clamp<int64_t>(inkY1, 0, src.rows)) : src.rows;
  const int firstBlock = skipBlocks ? static_cast<int>(std::clamp<int64_t>(inkX0 / 16 * 16, 0, blockBytes)) : 0;
  const int endBlock = skipBlocks ? static_cast<int>(std::clamp<int64_t>(inkX1, 0, blockBytes)) : blockBytes;
  const bool clearing = j.clear != nullptr && j.clear->data == src.data && j.clear->step[0] == src.step[0] &&
                        j.clear->size() == src.size() && j.clear->type() == src.type();
  // Held in locals: the byte stores of the walk may alias any member.
  const size_t step = src.step[0];
  uint8_t* const clearData = clearing ? j.clear->data : nullptr;
  const int srcRows = src.rows;
#if defined(__SSE2__)
  const uint8_t* const srcData = src.data;
  uint8_t* const dst0 = j.targets[0].dst->data;
  const size_t dstStep = j.targets[0].dst->step[0];
  const bool blendGroups = blendOnly && skipTail;
#endif
  // The destination bytes of the ink's groups and columns, for each target.
  if (skipRows && firstRow < endRow) {
    const int span0 = 2 * firstBlock, span1 = 2 * std::max(endBlock, tailEnd);
    const int groups = (endRow - firstRow + 3) / 4;
    for (int t = 0; t < j.targetCount; ++t) {
      const cv::Mat& dst = *j.targets[t].dst;
      const int n = std::min(groups, dst.rows - firstRow / 4);
      if (n > 0) askForRows(dst.ptr<uint8_t>(firstRow / 4), dst.step[0], n, span0, std::min(span1, dst.cols));
    }
  }
  int r = firstRow;
#if defined(__SSE2__)
  // The common groups: one blend, four rows of the view, a tail that keeps
  // paper; the last group when it passes the view's end takes the loop below.
  if (blendGroups && r < endRow) {
    const int groups = (std::min(endRow, srcRows - 3) - r + 3) / 4;
    if (groups > 0) {
      const uint8_t* g = srcData + r * step;
      uint8_t* d = dst0 + (r / 4) * dstStep;
      uint8_t* c = clearing ? clearData + r * step : nullptr;
      auto run = [&](auto clear, auto black) {
        blendGroupRun<decltype(clear)::value, decltype(black)::value>(j, g, step, c, d, dstStep, r / 4, groups,
                                                                       firstBlock, endBlock, blockBytes, tailBegin,
                                                                       tailEnd, blendValue);
      };
      using Yes = std::true_type;
      using No = std::false_type;
      const bool black = j.targets[0].block.value == 0;
      if (clearing) {
        black ? run(Yes(), Yes()) : run(Yes(), No());
      } else {
        black ? run(No(), Yes()) : run(No(), No());
      }
      r += 4 * groups;
    }
  }
#endif
  for (; r < endRow; r += 4) {
    const bool inkRows = r + 4 > inkY0 && r < inkY1;
    if (skipRows && !inkRows) continue;
    const int dstRow = r / 4;
    const uint8_t* rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = sourceRow(src, r + i, w, zeros.data());
    // The group's rows inside the view, which a clearing walk zeroes.
    uint8_t* cleared[4] = {nullptr, nullptr, nullptr, nullptr};
    const int clearRows = clearing ? std::min(4, srcRows - r) : 0;
    for (int i = 0; i < clearRows; ++i) cleared[i] = clearData + (r + i) * step;
    auto clearBytes = [&](int j0, int n) {
      for (int i = 0; i < clearRows && n > 0; ++i) std::memset(cleared[i] + j0, 0, n);
    };
    for (int b = firstBlock; b < endBlock; b += 16) {
      if (skipBlocks && (!inkRows || emptyBlock16(rows, b))) continue;
      mapBlock16(j, rows, dstRow, b);
      clearBytes(b, 16);
    }
    if (skipTail) {
      if (inkRows && tailBegin < tailEnd &&
          !emptyTail(rows[0], rows[1], rows[2], rows[3], blockBytes, tailBegin, tailEnd)) {
        mapBytes(j, rows, dstRow, tailBegin, tailEnd, false, true);
        clearBytes(tailBegin, tailEnd - tailBegin);
      }
    } else {
      mapBytes(j, rows, dstRow, blockBytes, w, false);
      clearBytes(blockBytes, w - blockBytes);
    }
  }
}

}  // namespace packedmap
