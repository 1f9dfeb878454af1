// Bresenham's walk over the integer points of a segment, shared by the point
// helpers and the segment drawers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basestruct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bresenham {

// max(|dx|, |dy|) + 1, in 64 bits.
inline int64_t pointCount(int x0, int y0, int x1, int y1) {
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
  return (dx > dy ? dx : dy) + 1;
}

// Calls emit(x, y) for every point from (x0, y0) to (x1, y1), both ends
// included. The major axis is x unless |dy| > |dx|; the error term starts at
// 2 min - max, and the minor coordinate moves when it is 0 or more before a step.
template <typename Emit>
void walk(int x0, int y0, int x1, int y1, Emit&& emit) {
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  const bool alongX = !(dy > dx);
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  int64_t err = 2 * minor - major;
  int64_t x = x0, y = y0;
  emit(static_cast<int>(x), static_cast<int>(y));
  for (int64_t i = 0; i < major; ++i) {
    if (err >= 0) {
      if (alongX) {
        y += sy;
      } else {
        x += sx;
      }
      err += 2 * minor - 2 * major;
    } else {
      err += 2 * minor;
    }
    if (alongX) {
      x += sx;
    } else {
      y += sy;
    }
    emit(static_cast<int>(x), static_cast<int>(y));
  }
}

// walk for ends within the 16-bit range: the same points in 32-bit
// arithmetic (no term can overflow), with one loop per major axis.
template <typename Emit>
void walk16(int x0, int y0, int x1, int y1, Emit&& emit) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int x = x0, y = y0;
  emit(x, y);
  // major: the coordinate that moves every step, by sMajor over dMajor steps.
  auto steps = [&](int& major, int sMajor, int dMajor, int& minor, int sMinor, int dMinor)
                   __attribute__((always_inline)) {
    for (int i = 0, err = 2 * dMinor - dMajor; i < dMajor; ++i) {
      if (err >= 0) {
        minor += sMinor;
        err += 2 * dMinor - 2 * dMajor;
      } else {
        err += 2 * dMinor;
      }
      major += sMajor;
      emit(x, y);
    }
  };
  if (!(dy > dx)) {
    steps(x, sx, dx, y, sy, dy);
  } else {
    steps(y, sy, dy, x, sx, dx);
  }
}

// walk16's points stored to out[0 .. pointCount) as 16-bit x, y pairs, for
// ends within the 16-bit range. Each point is one 32-bit word, x in its low
// half: a step adds the move's x and y to both halves at once. Where x runs
// through 0 the low half would borrow from (or carry into) y, so such lines
// are walked point by point.
// After s steps the minor coordinate has moved c = floor((2 minor s + major)
// / (2 major)) times (walk's error term is 2 minor (s + 1) - major - 2 major c),
// so four steps on move it q or q + 1 times, q = floor(4 minor / major): the
// points go four at a time, each lane keeping its remainder (2 minor s +
// major) mod 2 major.
[[gnu::always_inline]] inline void layOut16(int x0, int y0, int x1, int y1, kelvoPoint* out) {
  static_assert(sizeof(kelvoPoint) == 4, "a point is two 16-bit halves");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (!((x0 < 0) != (x1 < 0))) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const uint32_t sx = x1 >= x0 ? 1u : ~0u, sy = y1 >= y0 ? 0x10000u : ~0xFFFFu;
    const bool alongX = !(dy > dx);
    const int major = alongX ? dx : dy, minor = alongX ? dy : dx;
    const uint32_t straight = alongX ? sx : sy, across = alongX ? sy : sx;
    uint32_t at = static_cast<uint16_t>(x0) | static_cast<uint32_t>(static_cast<uint16_t>(y0)) << 16;
    std::memcpy(static_cast<void*>(out), &at, 4);
    // r: the remainder after s steps; the minor coordinate moves at a step
    // that takes it to 2 major or beyond.
    const int twiceMajor = 2 * major, twiceMinor = 2 * minor;
    int r = major, s = 1;
#if defined(__SSE2__)
    if (major >= 16) {
      alignas(16) uint32_t lanes[4], rests[4];
      for (; s <= 4; ++s) {
        r += twiceMinor;
        const bool up = r >= twiceMajor;
        r -= up ? twiceMajor : 0;
        at += straight + (up ? across : 0);
        lanes[s - 1] = at;
        rests[s - 1] = static_cast<uint32_t>(r);
      }
      std::memcpy(static_cast<void*>(out + 1), lanes, 16);
      const int fourMinor = 4 * minor;
      const int q = (fourMinor >= major) + (fourMinor >= 2 * major) + (fourMinor >= 3 * major) +
                    (fourMinor >= 4 * major);
      const int rest = 2 * fourMinor - q * twiceMajor;
      __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
      __m128i left = _mm_load_si128(reinterpret_cast<const __m128i*>(rests));
      const __m128i four = _mm_set1_epi32(static_cast<int>(4 * straight + static_cast<uint32_t>(q) * across));
      const __m128i move = _mm_set1_epi32(static_cast<int>(across));
      const __m128i add = _mm_set1_epi32(rest), wrap = _mm_set1_epi32(twiceMajor);
      const __m128i below = _mm_set1_epi32(twiceMajor - 1);
      for (; s + 3 <= major; s += 4) {
        left = _mm_add_epi32(left, add);
        const __m128i up = _mm_cmpgt_epi32(left, below);
        left = _mm_sub_epi32(left, _mm_and_si128(up, wrap));
        p = _mm_add_epi32(_mm_add_epi32(p, four), _mm_and_si128(up, move));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s), p);
      }
      if (s <= major) {
        // The last one to three points: one more step of the lanes.
        left = _mm_add_epi32(left, add);
        const __m128i up = _mm_cmpgt_epi32(left, below);
        p = _mm_add_epi32(_mm_add_epi32(p, four), _mm_and_si128(up, move));
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), p);
        std::memcpy(static_cast<void*>(out + s), lanes, static_cast<size_t>(major + 1 - s) * 4);
      }
      return;
    }
#endif
    for (; s <= major; ++s) {
      r += twiceMinor;
      const bool up = r >= twiceMajor;
      r -= up ? twiceMajor : 0;
      at += straight + (up ? across : 0);
      std::memcpy(static_cast<void*>(out + s), &at, 4);
    }
    return;
  }
#endif
  walk16(x0, y0, x1, y1, [&out](int x, int y) {
    out->x = static_cast<int16_t>(x);
    out->y = static_cast<int16_t>(y);
    ++out;
  });
}

}  // namespace bresenham
