#include "draw_line/renderimage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <type_traits>

#include "draw_line/drawpara.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::vector<FlagRect> preRecordingwriteVector;

namespace {

std::string sizeText(const cv::Mat& m) { return "[" + std::to_string(m.cols) + " x " + std::to_string(m.rows) + "]"; }

}  // namespace

namespace packedmap {

Rule makeRule(Op op, int threshold, int value) {
  Rule r;
  r.op = op;
  r.threshold = std::min(std::max(threshold, 0), 17);
  r.value = std::min(std::max(value, 0), 255);
  return r;
}

uint8_t applyRule(const Rule& rule, int c, uint8_t old, uint8_t pattern) {
  const int v = rule.value;
  switch (rule.op) {
    case OP_NONE:
      return old;
    case OP_GRAY:
      return static_cast<uint8_t>(15 * c);
    case OP_SET:
      return c >= rule.threshold ? static_cast<uint8_t>(v) : old;
    case OP_MIN:
      return c >= rule.threshold ? std::min<uint8_t>(old, static_cast<uint8_t>(v)) : old;
    case OP_SET_PATTERN:
      return c >= rule.threshold ? pattern : old;
    case OP_MIN_PATTERN:
      return c >= rule.threshold ? std::min(old, pattern) : old;
    case OP_BLEND:
      return static_cast<uint8_t>((v * c + old * (16 - c)) >> 4);
    case OP_MARKER:
      return std::min<int>(old, 255 - (((255 - v) * c) >> 4));
    case OP_MARKER_DIV:
      return std::min<int>(old, (v * c + old * (16 - c)) / 16);
  }
  return old;
}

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

// Row r of the walk: inside the view, or below it while the parent image's
// memory still holds the row's w bytes; zeros (at least w bytes) beyond.
const uint8_t* sourceRow(const cv::Mat& src, int r, int w, const uint8_t* zeros) {
  if (r < src.rows) return src.ptr<uint8_t>(r);
  const uint8_t* p = src.data + static_cast<size_t>(r) * src.step[0];
  if (src.datalimit != nullptr && p + w <= src.datalimit) return p;
  return zeros;
}

// Set bits of a nibble (0..15), by table: without a population-count
// instruction the builtin is a library call.
inline int nibbleBits(uint8_t v) { return static_cast<int>((0x4332322132212110ull >> (4 * v)) & 0xF); }

// True when the rule leaves a pixel of coverage 0 as it was, whatever its old
// value and pattern: blocks and bytes without ink can then be passed over.
bool zeroCoverageKeeps(const Rule& rule) {
  switch (rule.op) {
    case OP_NONE:
    case OP_BLEND:
    case OP_MARKER:
    case OP_MARKER_DIV:
      return true;
    case OP_SET:
    case OP_MIN:
    case OP_SET_PATTERN:
    case OP_MIN_PATTERN:
      return rule.threshold > 0;
    case OP_GRAY:
      return false;
  }
  return false;
}

// Coverage of the two pixels of byte j of a row group.
inline void byteCoverage(const uint8_t* const rows[4], int j, int& hi, int& lo) {
  hi = 0;
  lo = 0;
  for (int i = 0; i < 4; ++i) {
    hi += nibbleBits(rows[i][j] >> 4);
    lo += nibbleBits(rows[i][j] & 0x0F);
  }
}

bool rulesReadPattern(const Job& job) {
  for (int t = 0; t < job.targetCount; ++t) {
    for (const Rule* r : {&job.targets[t].block, &job.targets[t].tail}) {
      if (r->op == OP_SET_PATTERN || r->op == OP_MIN_PATTERN) return true;
    }
  }
  return false;
}

// Tail stretch of one row group (and the whole row in the per-pixel form):
// bytes j0..j1 - 1.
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
      d[2 * j] = applyRule(rule, hi, d[2 * j], pat ? pat[2 * j] : 255);
      d[2 * j + 1] = applyRule(rule, lo, d[2 * j + 1], pat ? pat[2 * j + 1] : 255);
    }
  }
}

#if defined(__SSE2__)

inline __m128i nibbleCounts(__m128i x) {
  const __m128i m55 = _mm_set1_epi8(0x55);
  const __m128i m33 = _mm_set1_epi8(0x33);
  x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi16(x, 1), m55));
  return _mm_add_epi8(_mm_and_si128(x, m33), _mm_and_si128(_mm_srli_epi16(x, 2), m33));
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// (a * c + b * (16 - c)) >> 4 or the marker formula, on 16 lanes via 16-bit
// halves.
inline __m128i blend16(__m128i c, __m128i old, int v, bool marker) {
  const __m128i zero = _mm_setzero_si128();
  __m128i out[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i c16 = h == 0 ? _mm_unpacklo_epi8(c, zero) : _mm_unpackhi_epi8(c, zero);
    const __m128i o16 = h == 0 ? _mm_unpacklo_epi8(old, zero) : _mm_unpackhi_epi8(old, zero);
    if (marker) {
      const __m128i s = _mm_srli_epi16(_mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(255 - v)), c16), 4);
      out[h] = _mm_sub_epi16(_mm_set1_epi16(255), s);
    } else {
      const __m128i a = _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(v)), c16);
      const __m128i b = _mm_mullo_epi16(o16, _mm_sub_epi16(_mm_set1_epi16(16), c16));
      out[h] = _mm_srli_epi16(_mm_add_epi16(a, b), 4);
    }
  }
  return _mm_packus_epi16(out[0], out[1]);
}

inline __m128i applyRule16(const Rule& rule, __m128i c, __m128i old, __m128i pat) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(rule.value));
  const __m128i mask = _mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(rule.threshold - 1)));
  switch (rule.op) {
    case OP_NONE:
      return old;
    case OP_GRAY: {
      const __m128i c4 = _mm_add_epi8(_mm_add_epi8(c, c), _mm_add_epi8(c, c));
      const __m128i c8 = _mm_add_epi8(c4, c4);
      return _mm_sub_epi8(_mm_add_epi8(c8, c8),
                          c);  // 16c - c: 16c wraps at c = 16, the difference does not
    }
    case OP_SET:
      return select(mask, v, old);
    case OP_MIN:
      return select(mask, _mm_min_epu8(old, v), old);
    case OP_SET_PATTERN:
      return select(mask, pat, old);
    case OP_MIN_PATTERN:
      return select(mask, _mm_min_epu8(old, pat), old);
    case OP_BLEND:
      return blend16(c, old, rule.value, false);
    case OP_MARKER:
      return _mm_min_epu8(old, blend16(c, old, rule.value, true));
    case OP_MARKER_DIV:
      return _mm_min_epu8(old, blend16(c, old, rule.value, false));
  }
  return old;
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
    if (paper == 0xFFFF) continue;
    if ((paper & 0xFF00) == 0xFF00) {
      blend(d + 2 * b, coverage16(_mm_unpacklo_epi64(a0, a1), _mm_unpacklo_epi64(a2, a3)));
    } else if ((paper & 0x00FF) == 0x00FF) {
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
      _mm_storeu_si128(p, applyRule16(rule, cov[h], old, pv));
    }
  }
}

#else

inline bool emptyBlock16(const uint8_t* const rows[4], int j) {
  for (int k = j; k < j + 16; ++k)
    if (rows[0][k] | rows[1][k] | rows[2][k] | rows[3][k]) return false;
  return true;
}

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
    const int wanted = (0xFFFF << (j0 - at)) & 0xFFFF;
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
                                     int blockBytes, int tail0, int tail1, __m128i v16) {
  const bool tail = tail0 < tail1;
  for (int k = 0; k < groups; ++k) {
    blendBlocks<kClear, kBlack>(g, step, c, d, firstBlock, endBlock, v16);
    if (tail && !emptyTail(g, g + step, g + 2 * step, g + 3 * step, blockBytes, tail0, tail1)) {
      const uint8_t* rows[4] = {g, g + step, g + 2 * step, g + 3 * step};
      mapBytes(j, rows, dstRow + k, tail0, tail1, false, true);
      for (int i = 0; i < 4 && kClear; ++i) std::memset(c + i * step + tail0, 0, tail1 - tail0);
    }
    g += 4 * step;
    if (kClear) c += 4 * step;
    d += dstStep;
  }
}
#endif

template <bool kVector>
[[gnu::always_inline]] inline void walk(const Job& job) {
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
  const int tail0 = static_cast<int>(std::max<int64_t>(blockBytes, inkX0));
  const int tail1 = static_cast<int>(std::min<int64_t>(w, inkX1));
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
  const bool skipRows = kVector && skipBlocks && skipTail;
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
  const bool blendGroups = kVector && blendOnly && skipTail;
#endif
  // The destination bytes of the ink's groups and columns, for each target.
  if (skipRows && firstRow < endRow) {
    const int span0 = 2 * firstBlock, span1 = 2 * std::max(endBlock, tail1);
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
                                                                       firstBlock, endBlock, blockBytes, tail0, tail1,
                                                                       blendValue);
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
    if (kVector) {
      for (int b = firstBlock; b < endBlock; b += 16) {
        if (skipBlocks && (!inkRows || emptyBlock16(rows, b))) continue;
        mapBlock16(j, rows, dstRow, b);
        clearBytes(b, 16);
      }
    } else {
      mapBytes(j, rows, dstRow, 0, blockBytes, true);
      clearBytes(0, blockBytes);
    }
    if (kVector && skipTail) {
      if (inkRows && tail0 < tail1 && !emptyTail(rows[0], rows[1], rows[2], rows[3], blockBytes, tail0, tail1)) {
        mapBytes(j, rows, dstRow, tail0, tail1, false, true);
        clearBytes(tail0, tail1 - tail0);
      }
    } else {
      mapBytes(j, rows, dstRow, blockBytes, w, false);
      clearBytes(blockBytes, w - blockBytes);
    }
  }
}

}  // namespace

int coverageAt(const cv::Mat& src, int x, int y) {
  int c = 0;
  const uint8_t zeros[1] = {0};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* row = sourceRow(src, 4 * y + i, src.cols, nullptr);
    const uint8_t b = row != nullptr ? row[x / 2] : zeros[0];
    c += nibbleBits(x % 2 == 0 ? b >> 4 : b & 0x0F);
  }
  return c;
}

void mapBlocks(const Job& job) { walk<true>(job); }

void mapPerPixel(const Job& job) {
  if (job.src == nullptr || job.src->empty() || job.targetCount < 1) return;
  const cv::Mat& src = *job.src;
  const int blockPixels = 2 * 16 * (src.cols / 16);
  const int dstRows = (src.rows + 3) / 4;
  for (int y = 0; y < dstRows; ++y) {
    for (int x = 0; x < 2 * src.cols; ++x) {
      const int c = coverageAt(src, x, y);
      const uint8_t p = job.pattern != nullptr ? job.pattern->at<uint8_t>(y, x) : 255;
      for (int t = 0; t < job.targetCount; ++t) {
        const Rule& rule = x < blockPixels ? job.targets[t].block : job.targets[t].tail;
        uint8_t& d = job.targets[t].dst->at<uint8_t>(y, x);
        d = applyRule(rule, c, d, p);
      }
    }
  }
}

}  // namespace packedmap

namespace packedmap {

bool walkClears(Job& job, cv::Mat& view, const cv::Rect& rect, const cv::Rect* inked) {
  if (inked == nullptr || inked->width <= 0 || inked->height <= 0 || (*inked & rect) != *inked) return false;
  job.clear = &view;
  return true;
}

bool geometryOk(const cv::Mat& view, const cv::Mat& dst) {
  return !view.empty() && !dst.empty() && dst.cols == 2 * view.cols && dst.rows == (view.rows + 3) / 4;
}

void logGeometry(const char* name, const cv::Mat& view, const cv::Mat& dst, const cv::Rect& rect,
                 const std::string& extra) {
  LOG(ERROR) << name << extra << "imageDst.cols" << dst.cols << "imageSrcRoi.cols  " << view.cols << "imageDst.rows"
             << dst.rows << "imageSrcRoi.rows  " << view.rows;
  LOG(ERROR) << name << extra << "imageSrcRoi.size()" << sizeText(view) << "imageDst.size " << sizeText(dst)
             << "roiSrc" << rectLogText(rect);
}

}  // namespace packedmap

namespace {

// Rows of width bytes from p, step apart, set to 0. In 16-byte stores where a
// row holds one, the last ending at the row's end: the band's rows are a few
// dozen bytes wide, where a call of memset a row costs more than the stores.
void zeroRows(uint8_t* p, size_t step, int rows, int width) {
#if defined(__SSE2__)
  if (width >= 16) {
    const __m128i z = _mm_setzero_si128();
    auto put = [&z](uint8_t* at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), z); };
    const int last = width - 16;
    if (width <= 32) {
      for (int y = 0; y < rows; ++y, p += step) {
        put(p);
        put(p + last);
      }
    } else if (width <= 64) {
      const int third = std::min(32, last);
      for (int y = 0; y < rows; ++y, p += step) {
        put(p);
        put(p + 16);
        put(p + third);
        put(p + last);
      }
    } else {
      for (int y = 0; y < rows; ++y, p += step) {
        for (int x = 0; x < last; x += 16) put(p + x);
        put(p + last);
      }
    }
    return;
  }
#endif
  for (int y = 0; y < rows; ++y, p += step) std::memset(p, 0, width);
}

}  // namespace

void clearWithBand(cv::Mat& image, const cv::Rect& rect, cv::Rect* inked) {
  const cv::Rect band = biggerRect(rect, 128) & cv::Rect(0, 0, image.cols, image.rows);
  if (band.area() <= 0) return;
  const cv::Rect part = inked != nullptr ? band & *inked : band;
  if (inked != nullptr && (*inked & band) == *inked) *inked = cv::Rect();
  if (part.area() <= 0) return;
  if (image.type() != CV_8UC1) {
    image(part).setTo(0);
    return;
  }
  // Row by row: plain stores are several times faster than setTo's pattern
  // copy for these wide, short rows.
  zeroRows(image.ptr<uint8_t>(part.y) + part.x, image.step[0], part.height, part.width);
}

void resizeAndClear4X4bitImage1_4(const char* name, cv::Mat& image, cv::Rect& rect, cv::Mat dst, int k, int penType,
                                  bool colorOn, bool blendOn, bool clearOn, cv::Rect* inked) {
  using namespace packedmap;
  int mode;
  if (blendOn) {
    mode = getColorBlendMode(penType, k);
  } else {
    mode = (penType == 5 || penType == 11) && k >= 1 && k <= 253 ? 4 : 0;
  }
  rect &= cv::Rect(0, 0, image.cols, image.rows);
  cv::Mat view = rect.area() > 0 ? image(rect) : cv::Mat();
  LOG_INFO_KEPT << "colorBendMode " << mode << "-----color " << k << ", penType " << penType;
  if (!geometryOk(view, dst)) {
    logGeometry(name, view, dst, rect);
    return;
  }
  Job job;
  job.src = &view;
  job.targetCount = 1;
  job.targets[0].dst = &dst;
  if (inked != nullptr) job.ink = *inked - rect.tl();
  const bool clearedByWalk = clearOn && walkClears(job, view, rect, inked);
  if (!colorOn) {
    job.targets[0].block = job.targets[0].tail = makeRule(OP_GRAY);
  } else {
    switch (mode) {
      case 1:
        job.targets[0].block = job.targets[0].tail = makeRule(OP_BLEND, 0, k);
        break;
      case 2:
        job.targets[0].block = makeRule(OP_MARKER, 0, k);
        job.targets[0].tail = makeRule(OP_MARKER_DIV, 0, k);
        break;
      case 4:
        job.targets[0].block = makeRule(OP_MIN, 1, k);
        job.targets[0].tail = makeRule(OP_MIN, 2, k);
        break;
      default:
        job.targets[0].block = makeRule(OP_SET, 1, k);
        job.targets[0].tail = makeRule(OP_SET, 2, k);
        break;
    }
  }
  mapBlocks(job);
  if (clearedByWalk) *inked = cv::Rect();
  if (clearOn) {
    clearWithBand(image, rect, inked);
    if (DEBUG_ANTI_MODE) {
      const int left = cv::countNonZero(image);
      image.setTo(0);
      if (inked != nullptr) *inked = cv::Rect();
      if (left >= 1) LOG(ERROR) << "cv::countNonZero(image4x4bitForGetRenderArray) " << left << " and set 0";
    }
  }
  LOG_INFO_KEPT << "ending";
}

void resizeAndClear4X4bitImage1_4(const char* name, DRAW_PARA& para, cv::Mat& dst, int k, int penType, bool colorOn,
                                  bool blendOn, bool clearOn) {
  if (para.dirtyRects.empty() || dst.empty()) {
    LOG_FIRST_N(ERROR, 5) << "return, dirtyRectSize (should>0)" << para.dirtyRects.size() << "dst image size"
                          << sizeText(dst);
    return;
  }
  cv::Rect u = para.dirtyRects.front();
  for (size_t i = 1; i < para.dirtyRects.size(); ++i) {
    const cv::Rect& n = para.dirtyRects[i];
    if (u.width < 1 || u.height < 1) {
      u = n;
    } else if (n.width >= 1 && n.height >= 1) {
      u |= n;
    }
  }
  std::vector<cv::Rect>().swap(para.dirtyRects);
  cv::Mat& image = para.image2drawUsingCon;
  cv::Rect r = bitRenderRect2PixRenderRect(rectStartTo4Factor(u)) & cv::Rect(0, 0, image.cols, image.rows);
  const int left = std::max(r.x, 32);
  const int top = std::max(r.y, 128);
  const int right = std::min(r.x + r.width, image.cols - 32);
  const int bottom = std::min(r.y + r.height, image.rows - 128);
  r = right - left < 1 || bottom - top < 1 ? cv::Rect(0, 0, 0, 0) : cv::Rect(left, top, right - left, bottom - top);
  const cv::Rect d =
      pixRenderRect2PixAntiRect(cv::Rect(r.x - 32, r.y - 128, r.width, r.height)) & cv::Rect(0, 0, dst.cols, dst.rows);
  cv::Mat view = d.area() > 0 ? dst(d) : cv::Mat();
  // The shared image may hold the painter's pixels, whose ink box then
  // bounds the clear.
  cv::Rect* inked = image.data != nullptr && image.data == para.painterInkImage ? &para.painterInk : nullptr;
  resizeAndClear4X4bitImage1_4(name, image, r, view, k, penType, colorOn, blendOn, clearOn, inked);
}

cv::Rect& rectStartTo4Factor(cv::Rect& rect) {
  rect.x = (rect.x + 1) / 4 * 4;
  rect.y = (rect.y + 1) / 4 * 4;
  rect.width += 4;
  rect.height += 4;
  return rect;
}

int getColorBlendMode(int penType, int colour) {
  return (penType == 5 || penType == 11) && colour >= 1 && colour <= 253 ? 2 : 1;
}

int Numberof1(int value) { return __builtin_popcount(static_cast<unsigned>(value)); }

cv::Mat resizeImage1_4(const cv::Mat& gray) {
  if (gray.empty() || gray.rows < 4 || gray.cols < 4 || gray.type() != CV_8UC1) {
    LOG(ERROR) << "bad image" << sizeText(gray) << "___" << (gray.empty() ? 1 : 0);
    return cv::Mat();
  }
  cv::Mat out(gray.rows / 4, gray.cols / 4, CV_8UC1);
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x) {
      int n = 0;
      for (int i = 0; i < 4; ++i) {
        const uint8_t* s = gray.ptr<uint8_t>(4 * y + i) + 4 * x;
        for (int j = 0; j < 4; ++j) n += s[j] > 125;
      }
      o[x] = n == 16 ? 255 : static_cast<uint8_t>(16 * n);
    }
  }
  return out;
}

cv::Mat bitImage2ByteImage(const cv::Mat& packed) {
  if (packed.empty()) return cv::Mat();
  cv::Mat out(packed.rows, packed.cols * 8, CV_8UC1, cv::Scalar(255));
  for (int y = 0; y < packed.rows; ++y) {
    const uint8_t* s = packed.ptr<uint8_t>(y);
    uint8_t* o = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x) {
      if (s[x / 8] & (0x80 >> (x % 8))) o[x] = 0;
    }
  }
  return out;
}

void map2dstMat(const cv::Mat& src, const cv::Mat& dst, int, int, bool) {
  if (!packedmap::geometryOk(src, dst)) {
    LOG_FIRST_N(ERROR, 10) << "imageSrcRoi.size()" << sizeText(src) << "imageDst.size " << sizeText(dst);
  }
}

void orPackedRows(uint8_t* dst, size_t dstStep, const uint8_t* src, size_t srcStep, int rows, int bytes) {
#if defined(__SSE2__)
  if (bytes == 16) {  // every disc narrower than about 120 sub-pixels
    for (int y = 0; y < rows; ++y, dst += dstStep, src += srcStep) {
      __m128i* p = reinterpret_cast<__m128i*>(dst);
      _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src))));
    }
    return;
  }
#endif
  for (int y = 0; y < rows; ++y, dst += dstStep, src += srcStep) {
#if defined(__SSE2__)
    for (int x = 0; x < bytes; x += 16) {
      __m128i* p = reinterpret_cast<__m128i*>(dst + x);
      _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x))));
    }
#else
    for (int x = 0; x < bytes; ++x) dst[x] |= src[x];
#endif
  }
}

namespace {
void layOutRowWords(PackedMaskRuns& r);
}  // namespace

PackedMaskRuns packedMaskRuns(const cv::Mat& mask, int bytes) {
  PackedMaskRuns r;
  r.source = mask.data;
  r.maskRows = mask.rows;
  r.maskCols = mask.cols;
  r.single = mask.type() == CV_8UC1 && bytes >= 0 && bytes <= mask.cols && 8 * bytes <= INT16_MAX;
  if (!r.single) return r;
  int first = -1, last = -1;
  std::vector<int16_t> begin(mask.rows, 0), end(mask.rows, 0);
  for (int y = 0; y < mask.rows && r.single; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(y);
    // The row's first and last byte with a set bit; its bits between its
    // first and last set bit must all be set.
    int b0 = 0, b1 = bytes - 1;
    while (b0 < bytes && row[b0] == 0) ++b0;
    if (b0 == bytes) continue;
    while (row[b1] == 0) --b1;
    const int b = 8 * b0 + __builtin_clz(static_cast<unsigned>(row[b0])) - 24;
    const int e = 8 * b1 + 8 - __builtin_ctz(static_cast<unsigned>(row[b1]));
    const uint8_t head = static_cast<uint8_t>(0xFF >> (b & 7)), tail = static_cast<uint8_t>(0xFF << ((8 - (e & 7)) & 7));
    bool full = b0 == b1 ? row[b0] == (head & tail) : row[b0] == head && row[b1] == tail;
    for (int x = b0 + 1; x < b1 && full; ++x) full = row[x] == 0xFF;
    if (!full) {
      r.single = false;  // a second run in the row
      break;
    }
    begin[y] = static_cast<int16_t>(b);
    end[y] = static_cast<int16_t>(e);
    if (first < 0) first = y;
    last = y;
  }
  if (!r.single || first < 0) return r;
  r.first = first;
  r.begin.assign(begin.begin() + first, begin.begin() + last + 1);
  r.end.assign(end.begin() + first, end.begin() + last + 1);
  r.gapless = true;
  for (size_t i = 0; i < r.begin.size(); ++i) r.gapless = r.gapless && r.begin[i] != r.end[i];
  r.linked = r.gapless;
  for (size_t i = 0; i + 1 < r.begin.size() && r.linked; ++i)
    r.linked = r.begin[i + 1] + 1 <= r.end[i] && r.begin[i] + 1 <= r.end[i + 1];
  const size_t padded = (r.begin.size() + 7) / 8 * 8;
  r.paddedBegin = r.begin;
  r.paddedEnd = r.end;
  r.paddedBegin.resize(padded, INT16_MAX);
  r.paddedEnd.resize(padded, INT16_MIN);
  r.quadGroups = static_cast<int>((r.begin.size() + 3 + 7) / 8);
  layOutRowWords(r);
  return r;
}

bool maskRunsCovered(const PackedMaskRuns& inner, int x, int y, const PackedMaskRuns& a, int ax, int ay,
                     const PackedMaskRuns& b, int bx, int by) {
  if (!inner.single || !a.single || !b.single) return false;
  // The run of `r` in image row `row`, as [begin, end); empty outside its rows.
  auto runAt = [](const PackedMaskRuns& r, int rx, int ry, int row, int& begin, int& end) {
    const int i = row - ry - r.first;
    begin = end = 0;
    if (i < 0 || i >= static_cast<int>(r.begin.size()) || r.begin[i] == r.end[i]) return false;
    begin = rx + r.begin[i];
    end = rx + r.end[i];
    return true;
  };
  for (size_t i = 0; i < inner.begin.size(); ++i) {
    if (inner.begin[i] == inner.end[i]) continue;
    const int row = y + inner.first + static_cast<int>(i);
    int from = x + inner.begin[i];
    const int to = x + inner.end[i];
    int b0, e0, b1, e1;
    const bool hasA = runAt(a, ax, ay, row, b0, e0), hasB = runAt(b, bx, by, row, b1, e1);
    if (hasB && (!hasA || b1 < b0)) {
      std::swap(b0, b1);
      std::swap(e0, e1);
    }
    // The runs in order of their starts cover [from, to) from its left end.
    if (hasA || hasB) {
      if (b0 <= from) from = std::max(from, e0);
      if (hasA && hasB && b1 <= from) from = std::max(from, e1);
    }
    if (from < to) return false;
  }
  return true;
}

namespace {

// The eight bytes from a run's first byte as a word in memory order, by the
// run's first bit in that byte (0..7) and its length (1..64 - lead):
// lead * 64 + length - 1 (unused entries 0).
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
constexpr RunWords kRunWords;  // built at compile time

void layOutRowWords(PackedMaskRuns& r) {
  const int n = static_cast<int>(r.begin.size());
  r.rowByte.assign(8 * static_cast<size_t>(n), 0);
  r.rowWord.assign(8 * static_cast<size_t>(n), 0);
  for (int ph = 0; ph < 8; ++ph) {
    int16_t* bytes = r.rowByte.data() + ph * n;
    uint64_t* words = r.rowWord.data() + ph * n;
    int reach = 0, some = 0;
    for (int i = 0; i < n; ++i) {
      if (r.begin[i] == r.end[i]) continue;
      const int b = r.begin[i] + ph, length = r.end[i] - r.begin[i];
      if ((b & 7) + length > 64) {
        reach = -1;
        break;
      }
      bytes[i] = static_cast<int16_t>(b >> 3);
      words[i] = kRunWords.word[(b & 7) * 64 + length - 1];
      reach = std::max(reach, (b >> 3) + 8);
      some = bytes[i];
    }
    if (reach < 0) continue;
    for (int i = 0; i < n; ++i)
      if (r.begin[i] == r.end[i]) bytes[i] = static_cast<int16_t>(some);
    r.rowReach[ph] = reach;
  }
}

// Sets bits [begin, end) of the packed row p of `cols` bytes; the run holds a
// bit. Inlined into the union's loops, which call it for every run they close.
[[gnu::always_inline]] inline void orRun(uint8_t* p, int cols, int begin, int end) {
  const int first = begin >> 3, lead = begin & 7, length = end - begin;
  // A run within eight bytes of the row is OR-ed as one word.
  if (lead + length <= 64 && first + 8 <= cols) {
    uint64_t w;
    std::memcpy(&w, p + first, 8);
    w |= kRunWords.word[lead * 64 + length - 1];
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

}  // namespace

bool fillPackedQuad(cv::Mat& image, const cv::Point q[4]) {
  if (image.type() != CV_8UC1 || image.empty() || image.step[0] > static_cast<size_t>(INT_MAX / 8)) return false;
  const int width = 8 * image.cols;
  int turn = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point a = q[i], b = q[(i + 1) & 3], c = q[(i + 2) & 3];
    if (static_cast<unsigned>(a.x) >= static_cast<unsigned>(width) ||
        static_cast<unsigned>(a.y) >= static_cast<unsigned>(image.rows))
      return false;
    const int64_t cross = int64_t{b.x - a.x} * (c.y - b.y) - int64_t{b.y - a.y} * (c.x - b.x);
    const int sign = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    // Four turns the same way: a convex quadrilateral, two sides on a row.
    if (sign == 0 || (turn != 0 && sign != turn)) return false;
    turn = sign;
  }
  uint8_t* const data = image.data;
  const size_t step = image.step[0];
  const int cols = image.cols;
  // The sides, each from its end before: 8-connected lines walked from the
  // left end as the contour filler's line iterator walks them (the error
  // starts at major - 2 minor; a step moves the minor axis too while it is
  // below 0), in bit addresses.
  const int64_t rowBits = 8 * static_cast<int64_t>(step);
  for (int i = 0; i < 4; ++i) {
    cv::Point a = q[(i + 3) & 3], b = q[i];
    if (b.x < a.x) std::swap(a, b);
    int major = b.x - a.x, minor = b.y - a.y;
    int64_t alongMajor = 1, alongMinor = rowBits;
    if (minor < 0) {
      minor = -minor;
      alongMinor = -rowBits;
    }
    if (minor > major) {
      std::swap(major, minor);
      std::swap(alongMajor, alongMinor);
    }
    int64_t bit = a.y * rowBits + a.x;
    for (int k = 0, err = major - 2 * minor; k <= major; ++k) {
      data[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
      if (err < 0) {
        err += 2 * major - 2 * minor;
        bit += alongMajor + alongMinor;
      } else {
        err -= 2 * minor;
        bit += alongMajor;
      }
    }
  }
  // The corners from the top one round either way: the left and the right
  // chain of sides down to the bottom corner.
  int top = 0, bottom = 0;
  for (int i = 1; i < 4; ++i) {
    if (q[i].y < q[top].y) top = i;
    if (q[i].y >= q[bottom].y) bottom = i;
  }
  if (q[top].y == q[bottom].y) return true;
  // A side from corner `from` down to the next corner of its chain (dir):
  // x in 16.16 at its top row, its step a row, and the row it ends above.
  struct Side {
    int corner, dir, endRow = 0;
    int64_t x = 0, dx = 0;
  };
  auto next = [&](Side& s, int row) {
    // The chain's next side that reaches below `row` (flat sides fill no row).
    int from = s.corner, to = (from + s.dir) & 3;
    while (q[to].y <= row) {
      from = to;
      to = (from + s.dir) & 3;
    }
    s.corner = to;
    s.endRow = q[to].y;
    s.x = int64_t{q[from].x} * 65536;
    s.dx = (int64_t{q[to].x - q[from].x} * 65536) / (q[to].y - q[from].y);
    // Started at its own top row: advanced to `row` where it starts above it.
    s.x += (row - q[from].y) * s.dx;
  };
  Side a{top, 1}, b{top, 3};
  const int y0 = q[top].y, y1 = q[bottom].y;
  next(a, y0);
  next(b, y0);
  for (int y = y0; y < y1; ++y) {
    if (y == a.endRow) next(a, y);
    if (y == b.endRow) next(b, y);
    const int64_t lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    const int x1 = static_cast<int>((lo + 65535) >> 16), x2 = static_cast<int>(hi >> 16);
    if (x1 <= x2) orRun(data + static_cast<size_t>(y) * step, cols, x1, x2 + 1);
    a.x += a.dx;
    b.x += b.dx;
  }
  return true;
}

inline void PackedRunUnion::write(int row, int begin, int end) {
  orRun(data_ + static_cast<size_t>(row) * step_, cols_, begin, end);
}

bool PackedRunUnion::begin(cv::Mat& target) {
  if (target.type() != CV_8UC1 || 8LL * target.cols > INT16_MAX || target.rows < 1) return false;
  // Rows a batch that never ended left open are emptied.
  for (int y = top_; y < bottom_; ++y) {
    lo_[y] = INT16_MAX;
    hi_[y] = INT16_MIN;
  }
  target_ = target;
  data_ = target.data;
  step_ = target.step[0];
  cols_ = target.cols;
  if (lo_.size() < static_cast<size_t>(target.rows)) {
    lo_.assign(target.rows, INT16_MAX);
    hi_.assign(target.rows, INT16_MIN);
  }
  top_ = target.rows;
  bottom_ = 0;
  return true;
}

void PackedRunUnion::add(const PackedMaskRuns& runs, int bitX, int row) {
  const RunPlace place{bitX, row};
  add(runs, &place, 1);
}

void PackedRunUnion::add(const PackedMaskRuns& runs, const RunPlace* places, int count) {
  const int n = static_cast<int>(runs.begin.size());
  for (int k = 0; k < count; ++k) addRows(runs.begin.data(), runs.end.data(), n, runs.gapless, places[k].bitX,
                                          places[k].row + runs.first);
}

namespace {

// Sets the runs [rb[i], re[i]) of rows y0 + i, i < n, of the packed image at
// data (rows step bytes apart, cols bytes each); rows with rb[i] >= re[i]
// hold none. Moved: the runs moved by x bits first (set runs stay inside the
// image; a row without one stays empty).
template <bool Moved = false>
void writeRuns(uint8_t* data, size_t step, int cols, const int16_t* rb, const int16_t* re, int n, int y0, int x = 0);

// A path's places as the union reads them: a list of places, or of dots
// with the move from a dot to its mask's place. `at(i)` is place i,
// `from(i)` the view from place i on; `four(e, steps, places)` gives the
// steps into places e .. e + 3 and the places as 16-bit lanes x, y, x, y
// (saturated: large steps stay large, negative places negative).
struct PlaceList {
  // Lists of places come from stamps every few dots as well.
  static constexpr bool kApart = true;
  const RunPlace* p;
  RunPlace at(int i) const { return p[i]; }
  PlaceList from(int i) const { return PlaceList{p + i}; }
#if defined(__SSE2__)
  void four(int e, __m128i& steps, __m128i& places) const {
    static_assert(sizeof(RunPlace) == 8, "places are read as pairs of words");
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e + 2));
    const __m128i da = _mm_sub_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e - 1)));
    const __m128i db = _mm_sub_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e + 1)));
    steps = _mm_packs_epi32(da, db);
    places = _mm_packs_epi32(a, b);
  }
#endif
};

struct DotList {
  // Dots follow one another.
  static constexpr bool kApart = false;
  const kelvoPoint* d;
  int shift, offsetY;
#if defined(__SSE2__)
  // The move in 16-bit lanes x, y, x, y, held to 16 bits: the sums saturate
  // as the places' packing does.
  __m128i move;
#endif
  DotList(const kelvoPoint* dots, int x, int y) : d(dots), shift(x), offsetY(y) {
#if defined(__SSE2__)
    const int16_t x16 = static_cast<int16_t>(std::clamp(x, INT16_MIN, INT16_MAX));
    const int16_t y16 = static_cast<int16_t>(std::clamp(y, INT16_MIN, INT16_MAX));
    move = _mm_setr_epi16(x16, y16, x16, y16, x16, y16, x16, y16);
#endif
  }
  RunPlace at(int i) const { return RunPlace{d[i].x + shift, d[i].y + offsetY}; }
  DotList from(int i) const {
    DotList v = *this;
    v.d += i;
    return v;
  }
#if defined(__SSE2__)
  void four(int e, __m128i& steps, __m128i& places) const {
    static_assert(sizeof(kelvoPoint) == 4, "dots are read as words");
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + e));
    steps = _mm_subs_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + e - 1)));
    places = _mm_adds_epi16(a, move);
  }
#endif
};

}  // namespace

#if defined(__SSE2__)
namespace {

// The shape of the four places from p: the three steps (dx + 1) * 3 + dy + 1
// as base-9 digits.
inline int quadShape(const RunPlace* p) {
  auto step = [](const RunPlace& a, const RunPlace& b) { return (b.bitX - a.bitX + 1) * 3 + (b.row - a.row + 1); };
  return (step(p[0], p[1]) * 9 + step(p[1], p[2])) * 9 + step(p[2], p[3]);
}

constexpr int kQuadShapes = 729;

// Builds the slot of `shape` from the mask's runs and returns it.
[[gnu::noinline]] int buildQuad(const PackedMaskRuns& runs, int shape) {
  if (runs.quadSlot.empty()) {
    runs.quadSlot.assign(kQuadShapes, -1);
    runs.quadTop.assign(kQuadShapes, 0);
  }
  int ox[4] = {0}, oy[4] = {0};
  for (int p = 1, digits = shape; p < 4; ++p) {
    const int step = (digits / (p == 1 ? 81 : p == 2 ? 9 : 1)) % 9;
    ox[p] = ox[p - 1] + step / 3 - 1;
    oy[p] = oy[p - 1] + step % 3 - 1;
  }
  const int top = std::min({oy[0], oy[1], oy[2], oy[3]});
  const int n = static_cast<int>(runs.begin.size()), stride = 8 * runs.quadGroups;
  const int slot = static_cast<int>(runs.quadRuns.size() / (2 * static_cast<size_t>(stride)));
  runs.quadRuns.resize(runs.quadRuns.size() + 2 * static_cast<size_t>(stride));
  int16_t* b = runs.quadRuns.data() + static_cast<size_t>(slot) * 2 * stride;
  int16_t* e = b + stride;
  for (int r = 0; r < stride; ++r) {
    int lo = INT16_MAX, hi = INT16_MIN;
    for (int p = 0; p < 4; ++p) {
      const int i = top + r - oy[p];
      if (i < 0 || i >= n) continue;
      lo = std::min(lo, ox[p] + runs.begin[i]);
      hi = std::max(hi, ox[p] + runs.end[i]);
    }
    b[r] = static_cast<int16_t>(lo);
    e[r] = static_cast<int16_t>(hi);
  }
  runs.quadSlot[shape] = static_cast<int16_t>(slot);
  runs.quadTop[shape] = static_cast<int8_t>(top);
  return slot;
}

// b, f <- min(b, rb + x), max(f, re + x) over `groups` groups of eight rows
// (saturating: runs that widen nothing stay so for an x of 0 or more).
[[gnu::always_inline]] inline void widenRows(const int16_t* __restrict rb, const int16_t* __restrict re, int groups,
                                             __m128i x, int16_t* __restrict b, int16_t* __restrict f) {
#pragma GCC unroll 5
  for (int g = 0; g < groups; ++g) {
    __m128i* pb = reinterpret_cast<__m128i*>(b + 8 * g);
    __m128i* pf = reinterpret_cast<__m128i*>(f + 8 * g);
    const __m128i a = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + 8 * g)), x);
    const __m128i z = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(re + 8 * g)), x);
    _mm_storeu_si128(pb, _mm_min_epi16(_mm_loadu_si128(pb), a));
    _mm_storeu_si128(pf, _mm_max_epi16(_mm_loadu_si128(pf), z));
  }
}

// Widens the gathered runs of a path's rows (eb, ee from row minRow) by the
// runs at each place: four places at a time by the slot of their shape
// (QG: the mask's quadGroups when it is known here, else 0), a last place
// alone by the mask's padded runs. Every place follows the one before by a
// bit and a row at most.
// codes[i]: the step into place i as (dx + 1) * 3 + dy + 1 (i from 1).
template <int QG, typename View>
void gatherPath(const PackedMaskRuns& runs, const View places, const int32_t* codes, int count, int minRow,
                int16_t* __restrict eb, int16_t* __restrict ee) {
  const int qg = QG > 0 ? QG : runs.quadGroups;
  const int16_t* slots = runs.quadRuns.data();
  const int16_t* slotOf = runs.quadSlot.empty() ? nullptr : runs.quadSlot.data();
  // The four places from p, of the shape given.
  auto gatherFour = [&](const RunPlace p, int shape) {
    int slot = slotOf != nullptr ? slotOf[shape] : -1;
    if (slot < 0) {
      slot = buildQuad(runs, shape);
      slots = runs.quadRuns.data();
      slotOf = runs.quadSlot.data();
    }
    const int16_t* __restrict qb = slots + static_cast<size_t>(slot) * 16 * qg;
    const int16_t* __restrict qe = qb + 8 * qg;
    const __m128i x = _mm_set1_epi16(static_cast<int16_t>(p.bitX));
    const int at = p.row + runs.quadTop[shape] - minRow;
    widenRows(qb, qe, qg, x, eb + at, ee + at);
  };
  int j = 0;
  for (; j + 4 <= count; j += 4) gatherFour(places.at(j), (codes[j + 1] * 9 + codes[j + 2]) * 9 + codes[j + 3]);
  if (count - j >= 2) {
    // Two or three places left: as four, the last repeated (a place taken
    // twice adds nothing).
    const RunPlace last = places.at(count - 1);
    const RunPlace four[4] = {places.at(j), places.at(j + 1), j + 2 < count ? places.at(j + 2) : last, last};
    gatherFour(four[0], quadShape(four));
  } else if (j < count) {
    const RunPlace p = places.at(j);
    const __m128i x = _mm_set1_epi16(static_cast<int16_t>(p.bitX));
    const int groups = static_cast<int>(runs.paddedBegin.size() / 8);
    widenRows(runs.paddedBegin.data(), runs.paddedEnd.data(), groups, x, eb + (p.row - minRow), ee + (p.row - minRow));
  }
}

}  // namespace
#endif

void PackedRunUnion::addPath(const PackedMaskRuns& runs, const RunPlace* places, int count) {
  addPathOf(runs, PlaceList{places}, count);
}

void PackedRunUnion::addPath(const PackedMaskRuns& runs, const kelvoPoint* dots, int count, int shift, int offsetY) {
  addPathOf(runs, DotList{dots, shift, offsetY}, count);
}

template <typename View>
void PackedRunUnion::addPathOf(const PackedMaskRuns& runs, const View& view, int count) {
  const int n = static_cast<int>(runs.begin.size());
  if (n == 0 || count <= 0) return;
  // The steps into the places, as the pieces are found: the shapes of their fours.
  if (pathCodes_.size() < static_cast<size_t>(count)) pathCodes_.resize(static_cast<size_t>(count));
  int32_t* __restrict const codes = pathCodes_.data();
  // A copy held in registers: the codes' stores would make the compiler read
  // a reference's fields again.
  const View places = view;
  for (int k = 0; k < count;) {
    // The piece [k, e): each place within a bit and a row of the one before,
    // its rows never turning back.
    int e = k + 1, turn = 0;
    // Of places that often lie apart, one followed by a place more than a
    // bit or a row away (or left of the image) stands alone.
    auto follows = [](const RunPlace& a, const RunPlace& b) {
      return static_cast<unsigned>(b.bitX - a.bitX + 1) <= 2u && static_cast<unsigned>(b.row - a.row + 1) <= 2u &&
             b.bitX >= 0;
    };
    if (runs.linked && places.at(k).bitX >= 0 &&
        (!View::kApart || (e < count && follows(places.at(k), places.at(e))))) {
#if defined(__SSE2__)
      // Four places at a time while all four go on the piece, eight at a
      // time after four did (a piece of one place, as a dash's, tries four
      // only); the place that ends it is found one at a time.
      const __m128i two = _mm_set1_epi16(2), one = _mm_set1_epi16(1), minusOne = _mm_set1_epi16(-1);
      const __m128i weights = _mm_setr_epi16(3, 1, 3, 1, 3, 1, 3, 1), four = _mm_set1_epi32(4);
      while (e + 4 <= count) {
        // Steps of a bit and a row at most (step + 1 is 0, 1 or 2), columns
        // 0 or more (and rows 0 or more: four places with a row above the
        // image are only taken one at a time).
        __m128i steps, at;
        places.four(e, steps, at);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + e), _mm_add_epi32(_mm_madd_epi16(steps, weights), four));
        const __m128i far = _mm_or_si128(_mm_subs_epu16(_mm_add_epi16(steps, one), two), _mm_srai_epi16(at, 15));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(far, _mm_setzero_si128())) != 0xFFFF) break;
        // The rows' steps (odd lanes) down and up.
        const int downs = _mm_movemask_epi8(_mm_cmpeq_epi16(steps, one)) & 0xCCCC;
        const int ups = _mm_movemask_epi8(_mm_cmpeq_epi16(steps, minusOne)) & 0xCCCC;
        if ((downs != 0 && (ups != 0 || turn < 0)) || (ups != 0 && turn > 0)) break;
        turn = downs != 0 ? 1 : ups != 0 ? -1 : turn;
        e += 4;
        // The same eight at a time; the rows' steps are odd bytes once packed.
        while (e + 8 <= count) {
          __m128i steps2, at2;
          places.four(e, steps, at);
          places.four(e + 4, steps2, at2);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + e),
                           _mm_add_epi32(_mm_madd_epi16(steps, weights), four));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + e + 4),
                           _mm_add_epi32(_mm_madd_epi16(steps2, weights), four));
          const __m128i far8 = _mm_or_si128(
              _mm_or_si128(_mm_subs_epu16(_mm_add_epi16(steps, one), two), _mm_srai_epi16(at, 15)),
              _mm_or_si128(_mm_subs_epu16(_mm_add_epi16(steps2, one), two), _mm_srai_epi16(at2, 15)));
          if (_mm_movemask_epi8(_mm_cmpeq_epi16(far8, _mm_setzero_si128())) != 0xFFFF) break;
          const int downs8 = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(steps, one),
                                                               _mm_cmpeq_epi16(steps2, one))) &
                             0xAAAA;
          const int ups8 = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(steps, minusOne),
                                                             _mm_cmpeq_epi16(steps2, minusOne))) &
                           0xAAAA;
          if ((downs8 != 0 && (ups8 != 0 || turn < 0)) || (ups8 != 0 && turn > 0)) break;
          turn = downs8 != 0 ? 1 : ups8 != 0 ? -1 : turn;
          e += 8;
        }
      }
#endif
      for (RunPlace last = places.at(e - 1); e < count; ++e) {
        const RunPlace next = places.at(e);
        const int dy = next.row - last.row;
        codes[e] = (next.bitX - last.bitX + 1) * 3 + dy + 1;
        if (static_cast<unsigned>(next.bitX - last.bitX + 1) > 2u || static_cast<unsigned>(dy + 1) > 2u ||
            (dy != 0 && dy == -turn) || next.bitX < 0)
          break;
        turn = dy != 0 ? dy : turn;
        last = next;
      }
    }
    // The rows never turn back: the first and the last place hold the extremes.
    const RunPlace start = places.at(k);
    const int minRow = std::min(start.row, places.at(e - 1).row);
    const int maxRow = std::max(start.row, places.at(e - 1).row);
    if (e - k == 1) {
      // A place alone: its runs written as they are, as a word a row where
      // the words lie in the row.
      const int phase = start.bitX & 7, byte = start.bitX >> 3;
      if (byte >= 0 && runs.rowReach[phase] >= 0 && byte + runs.rowReach[phase] <= cols_) {
        uint8_t* row = data_ + static_cast<size_t>(start.row + runs.first) * step_ + byte;
        const int16_t* at = runs.rowByte.data() + phase * n;
        const uint64_t* words = runs.rowWord.data() + phase * n;
#pragma GCC unroll 4
        for (int i = 0; i < n; ++i, row += step_) {
          uint64_t w;
          std::memcpy(&w, row + at[i], 8);
          w |= words[i];
          std::memcpy(row + at[i], &w, 8);
        }
      } else {
        writeRuns<true>(data_, step_, cols_, runs.begin.data(), runs.end.data(), n, start.row + runs.first,
                        start.bitX);
      }
      k = e;
      continue;
    }
    // A row is covered by the places of one stretch of the piece, in order
    // (their rows do not turn back), and the runs of consecutive places in
    // a row touch (a linked mask moved by at most a bit and a row), so the
    // runs a row join into one: from the leftmost start to the rightmost end.
    const int rows = maxRow - minRow + n;
    // Room for whole groups of eight rows from every place and every four.
    const size_t room = static_cast<size_t>(rows) + 16;
    if (pathBegin_.size() < room) {
      pathBegin_.resize(room);
      pathEnd_.resize(room);
    }
    int16_t* __restrict eb = pathBegin_.data();
    int16_t* __restrict ee = pathEnd_.data();
#if defined(__SSE2__)
    const __m128i none = _mm_set1_epi16(INT16_MAX), noEnd = _mm_set1_epi16(INT16_MIN);
    for (int i = 0; i < rows; i += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(eb + i), none);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ee + i), noEnd);
    }
    // Whole groups of eight rows: the padding rows' runs (moved by a bitX of
    // 0 or more, saturating) change no row's start or end.
    // The common disc sizes with their loops unrolled.
    using Gather = void (*)(const PackedMaskRuns&, View, const int32_t*, int, int, int16_t*, int16_t*);
    static constexpr Gather kGather[] = {gatherPath<0, View>, gatherPath<1, View>, gatherPath<2, View>,
                                         gatherPath<3, View>, gatherPath<4, View>, gatherPath<5, View>};
    const int qg = runs.quadGroups;
    kGather[qg <= 5 ? qg : 0](runs, places.from(k), codes + k, e - k, minRow, eb, ee);
#else
    const int16_t* rb = runs.paddedBegin.data();
    const int16_t* re = runs.paddedEnd.data();
    std::fill(eb, eb + rows, INT16_MAX);
    std::fill(ee, ee + rows, INT16_MIN);
    for (int j = k; j < e; ++j) {
      const RunPlace p = places.at(j);
      const int bitX = p.bitX;
      int16_t* b = eb + (p.row - minRow);
      int16_t* f = ee + (p.row - minRow);
      for (int i = 0; i < n; ++i) {
        b[i] = static_cast<int16_t>(std::min<int>(b[i], bitX + rb[i]));
        f[i] = static_cast<int16_t>(std::max<int>(f[i], bitX + re[i]));
      }
    }
#endif
    // The piece's rows are whole: written as they are, not joined to other
    // runs (OR-ing a run twice sets nothing more).
    writeRuns(data_, step_, cols_, eb, ee, rows, minRow + runs.first);
    k = e;
  }
}

#if defined(__SSE2__)
namespace {

// Sets the runs [l[j], h[j]) of rows row + j of the packed image at data
// (rows step bytes apart, cols bytes each) for the lanes j of the eight
// 16-bit lanes whose bits are set in `lanes` (a byte mask, as
// _mm_movemask_epi8 gives). Where a run lies within eight bytes of its row
// (most), its first byte and word are worked out for all lanes at once.
// Inlined where runs close: a call for a few lanes costs as much as they do.
[[gnu::always_inline]] inline void writeLanes(uint8_t* data, size_t step, int cols, int row, __m128i l, __m128i h,
                                              int lanes) {
  if (lanes == 0) return;
  const __m128i first = _mm_srai_epi16(l, 3), lead = _mm_and_si128(l, _mm_set1_epi16(7));
  const __m128i length = _mm_sub_epi16(h, l);
  // length <= 64 - lead, and first + 8 <= cols (cols below 4096: 16-bit columns)
  const __m128i inWord = _mm_and_si128(_mm_cmplt_epi16(length, _mm_sub_epi16(_mm_set1_epi16(65), lead)),
                                       _mm_cmplt_epi16(first, _mm_set1_epi16(static_cast<int16_t>(cols - 7))));
  const __m128i index = _mm_add_epi16(_mm_slli_epi16(lead, 6), _mm_sub_epi16(length, _mm_set1_epi16(1)));
  alignas(16) int16_t fs[8], ix[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(fs), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(ix), index);
  uint8_t* p = data + static_cast<size_t>(row) * step;
  const int words = _mm_movemask_epi8(inWord) & lanes;
  for (int m = words; m != 0; m &= m - 1) {
    const int j = __builtin_ctz(static_cast<unsigned>(m)) >> 1;
    uint8_t* at = p + static_cast<size_t>(j) * step + fs[j];
    uint64_t w;
    std::memcpy(&w, at, 8);
    w |= kRunWords.word[ix[j]];
    std::memcpy(at, &w, 8);
  }
  if ((lanes & ~words) == 0) return;
  alignas(16) int16_t ls[8], hs[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(ls), l);
  _mm_store_si128(reinterpret_cast<__m128i*>(hs), h);
  for (int m = lanes & ~words; m != 0; m &= m - 1) {
    const int j = __builtin_ctz(static_cast<unsigned>(m)) >> 1;
    uint8_t* at = p + static_cast<size_t>(j) * step;
    const int lead = ls[j] & 7, first = ls[j] >> 3, rest = hs[j] - ls[j] - (64 - lead);
    if (rest > 0 && rest <= 64 && first + 16 <= cols) {
      // Within sixteen bytes of its row: two words, the first to its end.
      uint64_t w[2];
      std::memcpy(w, at + first, 16);
      w[0] |= kRunWords.word[lead * 64 + 63 - lead];
      w[1] |= kRunWords.word[rest - 1];
      std::memcpy(at + first, w, 16);
      continue;
    }
    orRun(at, cols, ls[j], hs[j]);
  }
}

}  // namespace
#endif

void PackedRunUnion::addRows(const int16_t* rb, const int16_t* re, int n, bool gapless, int bitX, int y0) {
  if (n <= 0) return;
  top_ = std::min(top_, y0);
  bottom_ = std::max(bottom_, y0 + n);
  int16_t* __restrict lo = lo_.data() + y0;
  int16_t* __restrict hi = hi_.data() + y0;
  // One row: joined to the open run when they touch, else the open run is
  // written and the new one opens. Empty mask rows add nothing.
  auto one = [&](int i) {
    if (rb[i] == re[i]) return;
    const int a = bitX + rb[i], b = bitX + re[i];
    if (a <= hi[i] && b >= lo[i]) {
      lo[i] = static_cast<int16_t>(std::min<int>(lo[i], a));
      hi[i] = static_cast<int16_t>(std::max<int>(hi[i], b));
    } else {
      if (lo[i] < hi[i]) write(y0 + i, lo[i], hi[i]);
      lo[i] = static_cast<int16_t>(a);
      hi[i] = static_cast<int16_t>(b);
    }
  };
  int i = 0;
#if defined(__SSE2__)
  // Eight rows at a time. A row whose run touches its open run widens it; a
  // row whose run does not writes the open run and opens its own; an empty
  // mask row keeps the open run. A row taken twice is unchanged the second
  // time, so the last eight rows are taken as one group, overlapping the one
  // before. Without empty mask rows (most discs) every row apart opens.
  const __m128i x = _mm_set1_epi16(static_cast<int16_t>(bitX));
  for (; i < n && n >= 8; i += 8) {
    if (i + 8 > n) i = n - 8;
    const __m128i a = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + i)), x);
    const __m128i b = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(re + i)), x);
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i));
    const __m128i apart = _mm_or_si128(_mm_cmpgt_epi16(a, h), _mm_cmpgt_epi16(l, b));
    __m128i newLo = _mm_min_epi16(l, a), newHi = _mm_max_epi16(h, b);
    if (_mm_movemask_epi8(apart) != 0) {
      auto select = [](__m128i m, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
      };
      __m128i opens = apart;  // rows whose own run opens
      if (gapless) {
        newLo = select(opens, a, newLo);
        newHi = select(opens, b, newHi);
      } else {
        const __m128i empty = _mm_cmpeq_epi16(a, b);
        opens = _mm_andnot_si128(empty, apart);
        const __m128i keeps = _mm_and_si128(empty, apart);  // empty rows apart: unchanged
        newLo = select(opens, a, select(keeps, l, newLo));
        newHi = select(opens, b, select(keeps, h, newHi));
      }
      // The open runs that close: set (lo < hi) in a row that opens its own.
      const int closing = _mm_movemask_epi8(_mm_and_si128(opens, _mm_cmplt_epi16(l, h))) & 0x5555;
      writeLanes(data_, step_, cols_, y0 + i, l, h, closing);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + i), newLo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + i), newHi);
  }
#endif
  for (; i < n; ++i) one(i);
}

namespace {

template <bool Moved>
void writeRuns(uint8_t* data, size_t step, int cols, const int16_t* rb, const int16_t* re, int n, int y0, int x) {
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
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + i));
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(re + i));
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
    if (rb[i] < re[i]) orRun(data + static_cast<size_t>(y0 + i) * step, cols, rb[i] + x, re[i] + x);
}

}  // namespace

void PackedRunUnion::end() {
  int y = top_;
#if defined(__SSE2__)
  // Eight rows at a time: the open runs written, the rows emptied.
  const __m128i none = _mm_set1_epi16(INT16_MAX), noEnd = _mm_set1_epi16(INT16_MIN);
  for (; y + 8 <= bottom_; y += 8) {
    __m128i* pl = reinterpret_cast<__m128i*>(lo_.data() + y);
    __m128i* ph = reinterpret_cast<__m128i*>(hi_.data() + y);
    const __m128i l = _mm_loadu_si128(pl), h = _mm_loadu_si128(ph);
    const int open = _mm_movemask_epi8(_mm_cmplt_epi16(l, h)) & 0x5555;
    writeLanes(data_, step_, cols_, y, l, h, open);
    _mm_storeu_si128(pl, none);
    _mm_storeu_si128(ph, noEnd);
  }
#endif
  for (; y < bottom_; ++y) {
    if (lo_[y] < hi_[y]) write(y, lo_[y], hi_[y]);
    lo_[y] = INT16_MAX;
    hi_[y] = INT16_MIN;
  }
  top_ = bottom_ = 0;
  target_ = cv::Mat();
}

void bitwiseOr(cv::Mat target, const cv::Mat& source) {
  if (target.size() != source.size() || target.type() != CV_8UC1 || source.type() != CV_8UC1) return;
  orPackedRows(target.data, target.step[0], source.data, source.step[0], target.rows, 16 * (target.cols / 16));
}

std::vector<FlagRect> mapRectTo4bit(const std::vector<FlagRect>& areas) {
  std::vector<FlagRect> out;
  out.reserve(areas.size());
  for (const FlagRect& a : areas) {
    // Stored areas can lie anywhere: the rows are held to the page range.
    FlagRect r = a;
    r.x = a.x / 2;
    r.y = pageHeld(int64_t{a.y} * 4);
    r.width = a.width / 2;
    r.height = pageHeld(int64_t{a.height} * 4);
    r.flag = a.flag >= 1 ? -1 : 1;
    out.push_back(r);
  }
  return out;
}

namespace {

void minRow(const uint8_t* a, uint8_t* b, int n) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= n; x += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(b + x);
    _mm_storeu_si128(p, _mm_min_epu8(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x))));
  }
#endif
  for (; x < n; ++x) b[x] = std::min(a[x], b[x]);
}

}  // namespace

int get2GrayMatMinVal(const cv::Mat& a, cv::Mat& b, const cv::Rect& rect) {
  if (a.empty() || b.empty() || a.size() != b.size() || a.type() != CV_8UC1 || b.type() != CV_8UC1) {
    LOG(ERROR) << "error image";
    return 0;
  }
  if (rect.x < 0 || rect.x >= a.cols || rect.y < 0 || rect.y >= a.rows || rect.x + rect.width > a.cols ||
      rect.y + rect.height > a.rows || rect.width < 0 || rect.height < 0) {
    LOG_FIRST_N(ERROR, 1) << rectLogText(rect) << " is wrong";
    return 0;
  }
  if (a.cols <= 16) return 1;
  const int start = rect.x / 16 * 16;
  const int end = rect.x + rect.width;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    uint8_t* pb = b.ptr<uint8_t>(y);
    int x = start;
    for (; x + 16 <= end; x += 16) minRow(pa + x, pb + x, 16);
    if (x < end) {
      // The last block ends at x + width (at column 0 when that is below 16).
      const int last = std::max(end - 16, 0);
      minRow(pa + last, pb + last, std::min(16, a.cols - last));
    }
  }
  return 1;
}

int get2GrayMatMinVal(const cv::Mat& a, const cv::Rect& rectA, cv::Mat& b, const cv::Rect& rectB) {
  if (a.empty() || b.empty() || a.size() != b.size() || a.type() != CV_8UC1 || b.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 1) << "error image";
    return 0;
  }
  const cv::Rect ra = rectA & cv::Rect(0, 0, a.cols, a.rows);
  const cv::Rect rb = rectB & cv::Rect(0, 0, b.cols, b.rows);
  if (ra.size() != rb.size() || ra.area() <= 0) {
    LOG_FIRST_N(ERROR, 1) << rectLogText(ra) << "vs" << rectLogText(rb);
    return 0;
  }
  if (a.cols <= 16) return 1;
  for (int y = 0; y < ra.height; ++y) {
    minRow(a.ptr<uint8_t>(ra.y + y) + ra.x, b.ptr<uint8_t>(rb.y + y) + rb.x, ra.width);
  }
  return 1;
}

namespace {

void updateSized(std::vector<FlagRect>& pre, const char* name, cv::Mat& image, int rows, int cols, int value) {
  if (image.rows == rows && image.cols == cols) return;
  const bool endsWithSentinel =
      !pre.empty() && pre.back().x == 0 && pre.back().y == 0 && pre.back().width == 1 && pre.back().height == 1;
  if (!endsWithSentinel) {
    pre.push_back(FlagRect{0, 0, 1, 1, 1, 0});
  }
  LOG(INFO) << "update image size " << name << " old size is " << sizeText(image) << " new size"
            << "[" << cols << " x " << rows << "]"
            << " prev size" << pre.size();
  image = cv::Mat(std::max(rows, 0), std::max(cols, 0), CV_8UC1, cv::Scalar(value));
}

}  // namespace

void updateImageBySize(const char* name, cv::Mat& image, int rows, int cols, int value) {
  updateSized(preRecordingwriteVector, name, image, rows, cols, value);
}

void updateImageBySizeAndUpdatePreWriteVector(DRAW_PARA& para, const char* name, cv::Mat& image, int rows, int cols,
                                              int value) {
  updateSized(para.preWriteVector, name, image, rows, cols, value);
}
