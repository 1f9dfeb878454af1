// The row kernels work in blocks of 16 pixels with the vector unit; the w mod
// 16 pixels at a row's end go through a 16-pixel local block that holds only
// the row's own pixels, so no kernel touches memory past the row.
#include "neon_kernels.h"

#include <cstdint>
#include <cstring>

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
// At most one of the two macros is defined. An undefined name counts as 0 in the later #if tests,
// so a build with neither takes the scalar loops.
#define EPD_NEON 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#define EPD_SSE2 1
#endif

namespace {

using u8 = unsigned char;

constexpr int kBlock = 16;

// The weights add up to 256, so the sum peaks at 255 * 256 = 65280 and fits 16 bits. Pure red
// gives 77 * 255 = 19635, then 76 after the shift by 8 and level 4 after the shift by 4. The
// fourth byte is not read.
inline int luminanceLevel(const u8* p) {
  const uint16_t y = static_cast<uint16_t>(77 * p[0] + 150 * p[1] + 29 * p[2]);
  return (y >> 8) >> 4;
}

// The guard gives the scalar path the same answer as the vector tables, 0 for indexes past the 16
// entries.
inline u8 lookup(const u8* tbl, int index) { return index < 16 ? tbl[index] : 0; }

// Runs `block` (16 outputs from 16 inputs of Bpp bytes) over h rows of w
// pixels; the last partial block reads and writes only the row's pixels and
// merges its outputs under the tail mask.
template <int Bpp, class Block>
void forRows(u8* dst, const u8* src, int h, int w, long src_step, long dst_step, const u8* mask, Block block) {
  // Both steps are in bytes. A width of 50 splits into full = 48 and rest = 2: one pass of the
  // paired loop, one single block, then the tail.
  if (w <= 0 || h <= 0) return;
  const int full = w / kBlock * kBlock;
  const int rest = w - full;
  for (int y = 0; y < h; ++y) {
    int x = 0;
    for (; x + 2 * kBlock <= full; x += 2 * kBlock) {
      block(dst + x, src + static_cast<long>(x) * Bpp);
      block(dst + x + kBlock, src + static_cast<long>(x + kBlock) * Bpp);
    }
    for (; x < full; x += kBlock) block(dst + x, src + static_cast<long>(x) * Bpp);
    if (rest != 0) {
      // Zero filled so that the block computes on defined bytes; outputs beyond rest are dropped
      // by the merge loop.
      u8 in[kBlock * Bpp] = {};
      u8 out[kBlock];
      std::memcpy(in, src + static_cast<long>(x) * Bpp, static_cast<size_t>(rest) * Bpp);
      block(out, in);
      u8* d = dst + x;
      for (int k = 0; k < rest; ++k) {
        // The mask is indexed from the start of the tail, not of the row, and must hold at least
        // rest entries. Full blocks ignore it. A null mask replaces the tail pixels outright.
        const u8 m = mask != nullptr ? mask[k] : 0xFF;
        // The merge is per bit: 0xFF takes the new byte and 0 keeps what dst held.
        d[k] = static_cast<u8>((out[k] & m) | (d[k] & ~m));
      }
    }
    src += src_step;
    dst += dst_step;
  }
}

#if EPD_SSE2

inline __m128i load(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Levels of four RGBA pixels in the 32-bit lanes.
inline __m128i levels4(__m128i v) {
  // On this little-endian load R is the lowest byte of each lane, so the mask leaves R in the low
  // and B in the high 16 bits.
  const __m128i low = _mm_set1_epi32(0x00FF00FF);
  const __m128i rb = _mm_and_si128(v, low);   // R, B as 16-bit lanes
  const __m128i ga = _mm_srli_epi16(v, 8);    // G, A
  // The first multiply-add yields 77 * R + 29 * B per pixel. The second has 150 in the low half
  // and 0 in the high half, which adds G and drops alpha.
  const __m128i y = _mm_add_epi32(_mm_madd_epi16(rb, _mm_set1_epi32((29 << 16) | 77)),
                                  _mm_madd_epi16(ga, _mm_set1_epi32(150)));
  // One shift by 12 equals the shifts by 8 and 4 in luminanceLevel, so both paths agree.
  return _mm_srli_epi32(y, 12);
}

inline __m128i rgbaLevels16(const u8* src) {
  // The levels are 0..15, so the saturating packs never alter a value; they only narrow it and
  // keep the pixel order.
  const __m128i a = _mm_packs_epi32(levels4(load(src)), levels4(load(src + 16)));
  const __m128i b = _mm_packs_epi32(levels4(load(src + 32)), levels4(load(src + 48)));
  return _mm_packus_epi16(a, b);
}

// SSE2 has no byte shift, so 16-bit lanes are shifted and the bits that cross over from the upper
// byte are masked off: 0x3412 becomes 0x0341, then 0x0301.
inline __m128i high4(const u8* src) { return _mm_and_si128(_mm_srli_epi16(load(src), 4), _mm_set1_epi8(0x0F)); }

// A 16-entry table as compare-and-select terms (SSE2 has no byte shuffle).
struct Table16 {
  __m128i key[16];
  __m128i val[16];
  // Reads 16 bytes from tbl. Spreading each key and value over a vector once keeps that work out
  // of the per-block lookup.
  explicit Table16(const u8* tbl) {
    for (int i = 0; i < 16; ++i) {
      key[i] = _mm_set1_epi8(static_cast<char>(i));
      val[i] = _mm_set1_epi8(static_cast<char>(tbl[i]));
    }
  }
  __m128i operator()(__m128i idx) const {
    __m128i acc = _mm_setzero_si128();
    // At most one key equals a given index byte, so the OR gathers a single value. An index of 16
    // or more matches none and stays 0.
    for (int i = 0; i < 16; ++i) acc = _mm_or_si128(acc, _mm_and_si128(_mm_cmpeq_epi8(idx, key[i]), val[i]));
    return acc;
  }
};

#elif EPD_NEON


inline uint8x16_t rgbaLevels16(const u8* src) {
  // Splits 64 interleaved bytes into one vector per channel; the alpha vector val[3] goes unused.
  const uint8x16x4_t p = vld4q_u8(src);
  uint16x8_t lo = vmull_u8(vget_low_u8(p.val[0]), vdup_n_u8(77));
  lo = vmlal_u8(lo, vget_low_u8(p.val[1]), vdup_n_u8(150));
  lo = vmlal_u8(lo, vget_low_u8(p.val[2]), vdup_n_u8(29));
  uint16x8_t hi = vmull_u8(vget_high_u8(p.val[0]), vdup_n_u8(77));
  hi = vmlal_u8(hi, vget_high_u8(p.val[1]), vdup_n_u8(150));
  hi = vmlal_u8(hi, vget_high_u8(p.val[2]), vdup_n_u8(29));
  // The narrowing shift takes the high byte of each 16-bit sum, and the final shift by 4 leaves
  // the level, as in luminanceLevel.
  return vshrq_n_u8(vcombine_u8(vshrn_n_u16(lo, 8), vshrn_n_u16(hi, 8)), 4);
}

inline uint8x16_t high4(const u8* src) { return vshrq_n_u8(vld1q_u8(src), 4); }

// Table lookup; indexes of 16 or more give 0.
struct Table16 {
#if defined(__aarch64__)
  uint8x16_t t;
  explicit Table16(const u8* tbl) : t(vld1q_u8(tbl)) {}
  uint8x16_t operator()(uint8x16_t idx) const { return vqtbl1q_u8(t, idx); }
#else
  uint8x8x2_t t;
  explicit Table16(const u8* tbl) {
    // The 32-bit table instruction takes its 16 entries as two 8-byte halves and looks up 8
    // indexes at a time, hence the split and recombined index vector.
    t.val[0] = vld1_u8(tbl);
    t.val[1] = vld1_u8(tbl + 8);
  }
  uint8x16_t operator()(uint8x16_t idx) const {
    return vcombine_u8(vtbl2_u8(t, vget_low_u8(idx)), vtbl2_u8(t, vget_high_u8(idx)));
  }
#endif
};

#endif

}  // namespace

extern "C" void neon_rgba8888_to_gray8bit16(unsigned char* dst, const unsigned char* src, int h, int w,
                                            int src_stride, int dst_stride, const unsigned char* mask) {
  // src_stride counts pixels and is scaled to bytes here, while dst_stride already is in bytes
  // because the output has one byte per pixel.
  forRows<4>(dst, src, h, w, 4L * src_stride, dst_stride, mask, [](u8* d, const u8* s) {
#if EPD_SSE2
    store(d, rgbaLevels16(s));
#elif EPD_NEON
    vst1q_u8(d, rgbaLevels16(s));
#else
    for (int k = 0; k < kBlock; ++k) d[k] = static_cast<u8>(luminanceLevel(s + 4 * k));
#endif
  });
}

extern "C" void neon_rgba_to_gray8bit16_tbl(unsigned char* dst, const unsigned char* src, int h, int w,
                                            int src_stride, int dst_stride, const unsigned char* mask,
                                            const unsigned char* tbl) {
#if EPD_SSE2 || EPD_NEON
  // Built once per call, ahead of the rows, and captured by reference; tbl must hold 16 entries.
  const Table16 table(tbl);
#endif
  forRows<4>(dst, src, h, w, 4L * src_stride, dst_stride, mask, [&](u8* d, const u8* s) {
#if EPD_SSE2
    store(d, table(rgbaLevels16(s)));
#elif EPD_NEON
    vst1q_u8(d, table(rgbaLevels16(s)));
#else
    for (int k = 0; k < kBlock; ++k) d[k] = lookup(tbl, luminanceLevel(s + 4 * k));
#endif
  });
}

extern "C" void neon_gray256_to_gray8bit16(unsigned char* dst, const unsigned char* src, int h, int w,
                                           int src_stride, int dst_stride, const unsigned char* mask) {
  forRows<1>(dst, src, h, w, src_stride, dst_stride, mask, [](u8* d, const u8* s) {
#if EPD_SSE2
    store(d, high4(s));
#elif EPD_NEON
    vst1q_u8(d, high4(s));
#else
    for (int k = 0; k < kBlock; ++k) d[k] = static_cast<u8>(s[k] >> 4);
#endif
  });
}

extern "C" void neon_gray256_to_gray8bit16_tlb(unsigned char* dst, const unsigned char* src, int h, int w,
                                               int src_stride, int dst_stride, const unsigned char* mask,
                                               const unsigned char* tbl) {
#if EPD_SSE2 || EPD_NEON
  const Table16 table(tbl);
#endif
  forRows<1>(dst, src, h, w, src_stride, dst_stride, mask, [&](u8* d, const u8* s) {
#if EPD_SSE2
    store(d, table(high4(s)));
#elif EPD_NEON
    vst1q_u8(d, table(high4(s)));
#else
    // A byte shifted right by 4 is at most 15, so this index needs no range check.
    for (int k = 0; k < kBlock; ++k) d[k] = tbl[s[k] >> 4];
#endif
  });
}

extern "C" void neon_gray8bit16_tlb_exchange(unsigned char* dst, const unsigned char* src, int h, int w,
                                             int src_stride, int dst_stride, const unsigned char* mask,
                                             const unsigned char* tbl) {
#if EPD_SSE2 || EPD_NEON
  const Table16 table(tbl);
#endif
  forRows<1>(dst, src, h, w, src_stride, dst_stride, mask, [&](u8* d, const u8* s) {
#if EPD_SSE2
    store(d, table(load(s)));
#elif EPD_NEON
    vst1q_u8(d, table(vld1q_u8(s)));
#else
    // The source byte itself is the index here, with no shift, so a pixel of 16 or more turns into
    // 0 on every path.
    for (int k = 0; k < kBlock; ++k) d[k] = lookup(tbl, s[k]);
#endif
  });
}

extern "C" unsigned char* neon_gray8bit16_a2(const unsigned char* src, unsigned char* dst, int w, int h,
                                             int stride, int threshold) {
  // With nothing to convert the result is dst itself, which also keeps h - 1 in the final return
  // from going negative.
  if (w <= 0 || h <= 0) return dst;
  // Only the low 8 bits of the threshold count: 256 acts as 0.
  const u8 thr = static_cast<u8>(threshold);
  u8 mask[kBlock];
  std::memset(mask, 0xFF, sizeof(mask));
  forRows<1>(dst, src, h, w, stride, stride, mask, [thr](u8* d, const u8* s) {
#if EPD_SSE2
    // SSE2 compares bytes as signed. Flipping the top bit keeps the unsigned order: 200 against
    // 100 becomes 72 against -28, whereas unflipped 200 would read as -56 and lose.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i over = _mm_cmpgt_epi8(_mm_xor_si128(load(s), bias),
                                        _mm_xor_si128(_mm_set1_epi8(static_cast<char>(thr)), bias));
    store(d, _mm_and_si128(over, _mm_set1_epi8(15)));
#elif EPD_NEON
    vst1q_u8(d, vandq_u8(vcgtq_u8(vld1q_u8(s), vdupq_n_u8(thr)), vdupq_n_u8(15)));
#else
    for (int k = 0; k < kBlock; ++k) d[k] = s[k] > thr ? 15 : 0;
#endif
  });
  // Points just past the last pixel of the last row, not past its padding.
  return dst + static_cast<long>(h - 1) * stride + w;
}

extern "C" void neon_rgba8888_rect_copy(unsigned char* dst, const unsigned char* src, int h, int w,
                                        int src_stride, int dst_stride) {
  // A negative width would turn into a huge size_t in memcpy. Here both strides count pixels,
  // unlike the gray kernels.
  if (w <= 0) return;
  for (int y = 0; y < h; ++y) {
    std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    src += 4L * src_stride;
    dst += 4L * dst_stride;
  }
}

extern "C" void neon_copy_screen_rect(unsigned char* dst, const unsigned char* src, int h, int w, int src_stride) {
  if (w <= 0) return;
  for (int y = 0; y < h; ++y) {
    std::memcpy(dst, src, static_cast<size_t>(w));
    src += src_stride;
    // The destination is packed: its rows follow each other without padding, whatever src_stride
    // is.
    dst += w;
  }
}

namespace {

// Rounds towards minus infinity where plain division rounds towards zero: floorDiv(-6, 4) is -2,
// not -1. b must be positive.
inline int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

extern "C" void neon_dither_8bit_gray16(unsigned char* buf, int w, int h, int stride) {
  if (w <= 0 || h <= 0) return;
  // Works in place and stops before the last row, since each step also writes to the row below.
  for (int y = 0; y + 1 < h; ++y) {
    u8* row = buf + static_cast<long>(y) * stride;
    u8* below = row + stride;
    int carry = 0;
    int prevQ = 0;  // what the pixel to the left passes below-right
    for (int x = 0; x < w; ++x) {
      // Bytes are read as signed, so a stored value of 128 or more counts as negative.
      const int v = static_cast<signed char>(row[x]) + carry;
      const int out = v >= 9 ? 15 : 0;
      row[x] = static_cast<u8>(out);
      // A quarter of the error goes right, below and below-right. A pixel of 8 gives out = 0 and q
      // = 2; a following 8 becomes 10, turns into 15 and passes on floorDiv(-5, 4) = -2.
      const int q = floorDiv(v - out, 4);
      carry = q;
      // The pixel below takes this pixel's share and the left pixel's
      // below-right share; the row below is stored clamped to 0..15.
      below[x] = static_cast<u8>(clampInt(static_cast<signed char>(below[x]) + q + prevQ, 0, 15));
      // Updated only after the pixel below has used the left neighbour's share.
      prevQ = q;
    }
  }
  u8* last = buf + static_cast<long>(h - 1) * stride;
  // This row already holds the shares from above; with no row beneath, it is thresholded without
  // spreading error.
  for (int x = 0; x < w; ++x) last[x] = static_cast<signed char>(last[x]) >= 9 ? 15 : 0;
}

extern "C" void neon_dither_gray256(const unsigned char* src, unsigned char* dst, int w, int h, int stride) {
  if (w <= 0 || h <= 0) return;
  // What a row passes downwards is replaced by the next row's own result, so
  // each row diffuses its error along itself only.
  for (int y = 0; y + 1 < h; ++y) {
    const u8* s = src + static_cast<long>(y) * stride;
    u8* d = dst + static_cast<long>(y) * stride;
    int carry = 0;
    for (int x = 0; x < w; ++x) {
      const int v = clampInt(s[x] + carry, 0, 255);
      const int out = v >= 150 ? 255 : 0;
      // Passes on about a quarter of the error in multiples of 4: v = 100 carries 4 * 6 = 24, and
      // v = 200 has error -55 and carries 4 * -4 = -16.
      carry = 4 * floorDiv(v - out, 16);
      d[x] = static_cast<u8>(out >> 4);
    }
  }
  const u8* s = src + static_cast<long>(h - 1) * stride;
  u8* d = dst + static_cast<long>(h - 1) * stride;
  // The last row uses a plain cut without carry, and 141 is the first value to become 15.
  for (int x = 0; x < w; ++x) d[x] = s[x] > 140 ? 15 : 0;
}
