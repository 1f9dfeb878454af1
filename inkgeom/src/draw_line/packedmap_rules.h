// The colour rules of the coverage mapping (draw_line/packedmap.h) applied
// to pixels: takes a rule, the coverage, the old value and the pattern byte,
// gives the new value; one pixel at a time and, with SSE2, 16 lanes at a
// time with the same results. Shared by the block walk and the per-pixel form.
#pragma once

#include <algorithm>
#include <cstdint>

#include "draw_line/packedmap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Internal to the library: bound within it, not exported.
#pragma GCC visibility push(hidden)

namespace packedmap {

// One pixel (applyRule, inlined where the walk maps a row's tail).
inline uint8_t ruleResult(const Rule& rule, int c, uint8_t old, uint8_t pattern) {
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

// True when the rule leaves a pixel of coverage 0 as it was, whatever its old
// value and pattern: blocks and bytes without ink can then be passed over.
inline bool zeroCoverageKeeps(const Rule& rule) {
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

// True when a rule of the job reads the pattern.
inline bool rulesReadPattern(const Job& job) {
  for (int t = 0; t < job.targetCount; ++t) {
    for (const Rule* r : {&job.targets[t].block, &job.targets[t].tail}) {
      if (r->op == OP_SET_PATTERN || r->op == OP_MIN_PATTERN) return true;
    }
  }
  return false;
}

#if defined(__SSE2__)

// Lanes of a where mask is set, of b elsewhere.
inline __m128i laneSelect(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// (v * c + old * (16 - c)) >> 4, or with marker 255 - (((255 - v) * c) >> 4),
// on 16 lanes via 16-bit halves.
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

// ruleResult on 16 pixels: coverage c, old values, pattern bytes pat.
inline __m128i ruleResult16(const Rule& rule, __m128i c, __m128i old, __m128i pat) {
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
      return laneSelect(mask, v, old);
    case OP_MIN:
      return laneSelect(mask, _mm_min_epu8(old, v), old);
    case OP_SET_PATTERN:
      return laneSelect(mask, pat, old);
    case OP_MIN_PATTERN:
      return laneSelect(mask, _mm_min_epu8(old, pat), old);
    case OP_BLEND:
      return blend16(c, old, rule.value, false);
    case OP_MARKER:
      return _mm_min_epu8(old, blend16(c, old, rule.value, true));
    case OP_MARKER_DIV:
      return _mm_min_epu8(old, blend16(c, old, rule.value, false));
  }
  return old;
}

#endif

}  // namespace packedmap

#pragma GCC visibility pop
