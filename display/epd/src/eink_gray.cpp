/*
 * Turns RGBA or gray pixels into one gray byte per pixel for the panel buffers, and copies,
 * compares, rotates and packs such buffers. A tone curve has 64 entries of 0 to 63. It is chosen
 * from the call's selection or from the configuration, then reduced to a 64-entry table of 16
 * levels, which is indexed with a pixel's luminance divided by 4. Most conversions walk their
 * rectangle through the templates forRect, forRgbaRect or forRotated and differ only in the
 * operation on a pixel, while the plain 16-level ones go to the NEON kernels. Strides count
 * pixels, so RGBA offsets are multiplied by 4. The functions keep no state between calls, but
 * choosing a configured curve can write a clamped index back into the caller's configuration.
 */
#include "eink_gray.h"

#include "eink_log.h"
#include "neon_kernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace android {
namespace {

using u8 = unsigned char;

// A2, gamma 1..6, user 1..7, identity. The entries between the leading zeros
// and the trailing values of gamma 2..6 and user 2..7 are the panel's tuning.
const u8 kCurves[EINK_CURVE_COUNT][64] = {
    // A2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 60, 60, 60, 60, 60, 60},
    // gamma1
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 48, 50, 52, 54, 55, 60, 60, 62, 62, 63, 63},
    // gamma2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 63, 63, 63},
    // gamma3
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 26, 27, 28, 30, 31, 32, 34, 35, 36, 38, 40, 42, 44, 46, 48, 51, 53, 55, 57, 59, 62, 63, 63, 63, 63},
    // gamma4
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 23, 25, 27, 28, 30, 31, 33, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 63, 63, 63},
    // gamma5
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 19, 21, 23, 25, 27, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 63, 63, 63},
    // gamma6
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 19, 21, 23, 25, 27, 28, 30, 32, 34, 36, 38, 39, 41, 43, 45, 47, 49, 50, 52, 54, 56, 58, 60, 62, 63, 63},
    // user1
    {0, 0, 0, 0, 0, 0, 0, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 32, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 60, 62, 62, 63, 63, 63, 63},
    // user2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 32, 33, 34, 35, 37, 38, 39, 40, 42, 43, 44, 45, 47, 48, 49, 50, 52, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 63, 63, 63},
    // user3
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 9, 10, 12, 13, 15, 16, 18, 19, 20, 22, 23, 25, 26, 28, 29, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 50, 51, 52, 54, 55, 56, 58, 59, 60, 62, 63, 63, 63, 63, 63, 63},
    // user4
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 27, 29, 31, 33, 35, 37, 39, 40, 42, 44, 46, 48, 50, 52, 54, 54, 55, 56, 56, 57, 58, 59, 59, 60, 61, 62, 63, 63, 63, 63},
    // user5
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 41, 43, 45, 47, 49, 51, 53, 55, 58, 58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 62, 63, 63, 63, 63},
    // user6
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 18, 20, 21, 22, 24, 26, 28, 30, 33, 35, 37, 39, 42, 44, 46, 48, 51, 53, 55, 57, 60, 60, 60, 60, 60, 60, 61, 61, 61, 61, 61, 62, 63, 63, 63, 63},
    // user7
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 15, 16, 18, 19, 21, 22, 24, 26, 28, 31, 33, 35, 38, 40, 43, 45, 47, 50, 52, 54, 57, 59, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 63, 63, 63, 63},
    // identity
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63},
};

// The weights add up to 256, so the shift by 8 brings the sum back to 0..255. White gives 255 *
// 256 = 65280, which still fits the 16-bit cast; heavier weights would wrap there.
inline int luminance256(const u8* p) { return static_cast<uint16_t>(77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8; }

// The curve steps 1 to 3 and 5 to 7 of the selection rule (step 4, an
// explicit table, belongs to the dispatch). Returns null for "no curve" and
// for the threshold selection, which has no curve.
const u8* selectCurve(zqeink_config& cfg, int sel_type, int curve_index, bool& threshold) {
  // Cleared first because a null result has two meanings: with threshold set the caller builds a
  // step table, otherwise it goes on to its next source of a curve.
  threshold = false;
  if (sel_type == EINK_SEL_A2) return kCurves[EINK_CURVE_A2];
  if (sel_type == EINK_SEL_THRESHOLD) {
    threshold = true;
    return nullptr;
  }
  // Index 1 maps to the first gamma row and 6 to the last. Values outside 1..6 are not clamped
  // here but count as no choice, so the configuration can decide.
  if (curve_index >= 1 && curve_index <= 6) return kCurves[EINK_CURVE_GAMMA1 + curve_index - 1];
  return nullptr;
}

// Picks the configured curve in a fixed order: custom, then user, then gamma, with 0 meaning not
// set. Null means that nothing is configured. The custom curve is returned as a pointer into cfg,
// so it is valid only as long as cfg is.
const u8* configCurve(zqeink_config& cfg) {
  if (cfg.custom != 0) return cfg.custom_curve;
  if (cfg.user_index != 0) {
    // The clamp is stored in cfg, not just used locally. An index of 9 becomes 7, selects the last
    // user row, and later readers of cfg see 7 as well.
    if (cfg.user_index > 7) cfg.user_index = 7;
    return kCurves[EINK_CURVE_USER1 + cfg.user_index - 1];
  }
  if (cfg.gamma_index != 0) {
    if (cfg.gamma_index > 6) cfg.gamma_index = 6;
    return kCurves[EINK_CURVE_GAMMA1 + cfg.gamma_index - 1];
  }
  return nullptr;
}

// Builds a black and white step. curve_index is on the 0..255 luminance scale and is divided by 4
// to match the table index: 128 gives 32, so entries 0 to 31 become 0 and 32 to 63 become 15. An
// index of 0 to 3 makes every entry 15, and 256 makes every entry 0.
void thresholdTable(u8* tbl, int curve_index) {
  for (int i = 0; i < 64; ++i) tbl[i] = i >= (curve_index >> 2) ? 15 : 0;
}

// Drops the two low bits, which takes curve values 0..63 to levels 0..15. The A2 row with its
// values 0, 20, 40 and 60 therefore yields just the four levels 0, 5, 10 and 15.
void curveTable(u8* tbl, const u8* curve) {
  for (int i = 0; i < 64; ++i) tbl[i] = static_cast<u8>(curve[i] >> 2);
}

// Here src already points at the rectangle's first pixel, while dst is the start of the buffer and
// is advanced by x and y.
void rgbaToGray16(u8* dst, u8* src, int x, int y, int h, int w, int src_stride, int dst_stride) {
  if (w <= 0 || h <= 0) return;
  u8 mask[16] = {};
  // Marks the pixels left over after the full groups of 16. A width of 35 sets the first 3 bytes;
  // a width that is a multiple of 16 leaves the mask all zero.
  for (int k = 0; k < w % 16; ++k) mask[k] = 0xFF;
  neon_rgba8888_to_gray8bit16(dst + static_cast<long>(y) * dst_stride + x, src, h, w, src_stride, dst_stride, mask);
}

// Runs op(dst_byte, src_byte) over a w x h rectangle at (x, y) of two byte
// buffers (src points at the rectangle's first byte).
template <class Op>
void forRect(u8* dst, const u8* src, int x, int y, int h, int w, int src_stride, int dst_stride, Op op) {
  for (int j = 0; j < h; ++j) {
    u8* d = dst + static_cast<long>(y + j) * dst_stride + x;
    const u8* s = src + static_cast<long>(j) * src_stride;
    // The destination byte goes to op by reference, so an operation may also leave it as it was.
    // The transparent drawing functions rely on this.
    for (int i = 0; i < w; ++i) op(d[i], s[i]);
  }
}

// The same with RGBA source pixels.
template <class Op>
void forRgbaRect(u8* dst, const u8* src, int x, int y, int h, int w, int src_stride, int dst_stride, Op op) {
  for (int j = 0; j < h; ++j) {
    u8* d = dst + static_cast<long>(y + j) * dst_stride + x;
    const u8* s = src + 4L * j * src_stride;
    for (int i = 0; i < w; ++i) op(d[i], s + 4 * i);
  }
}

// Visits every source pixel of [x0, x1) x [y0, y1) with its panel position.
template <class Op>
void forRotated(int x0, int y0, int x1, int y1, int rotation, int scr_w, int scr_h, Op op) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      int col = 0, row = 0;
      eink_panel_position(x, y, rotation, scr_w, scr_h, col, row);
      // op gets two positions: the offset within the rectangle for reading a source that starts at
      // the rectangle's first pixel, and the absolute panel column and row for writing.
      op(x - x0, y - y0, col, row);
    }
  }
}

}  // namespace

const unsigned char* eink_curve(int index) {
  return index >= 0 && index < EINK_CURVE_COUNT ? kCurves[index] : nullptr;
}

// Fills all 64 entries in every case. A threshold selection ends the search, then comes a curve
// named by the call, then the configuration, and last the identity curve, which after the division
// by 4 is an even 16-level ramp.
int get_config_tbl(unsigned char* tbl, zqeink_config& cfg, int sel_type, int curve_index) {
  bool threshold = false;
  const u8* curve = selectCurve(cfg, sel_type, curve_index, threshold);
  if (threshold) {
    thresholdTable(tbl, curve_index);
    return 0;
  }
  if (curve == nullptr) curve = configCurve(cfg);
  curveTable(tbl, curve != nullptr ? curve : kCurves[EINK_CURVE_IDENTITY]);
  return 0;
}

// Chooses the table for one conversion, with the caller's selection first, then the ready table
// tbl, then the configuration. Unlike get_config_tbl it does not fall back to the identity curve:
// with no table at all it uses the direct 16-level conversion.
int rgba888_to_gray8bitx_functions(unsigned char* dst, unsigned char* src, int src_stride, int dst_stride, int x,
                                   int y, int w, int h, zqeink_config& cfg, int sel_type, int curve_index,
                                   bool quiet, unsigned char* tbl) {
  u8 table[64];
  bool threshold = false;
  const u8* curve = selectCurve(cfg, sel_type, curve_index, threshold);
  const u8* use = nullptr;
  if (threshold) {
    thresholdTable(table, curve_index);
    use = table;
  } else if (curve != nullptr) {
    curveTable(table, curve);
    use = table;
  } else if (tbl != nullptr) {
    // tbl is used as it is, without the division by 4, so its 64 entries must already be the gray
    // levels to store. It also keeps configCurve from running, and so cfg from being clamped.
    use = tbl;
  } else if ((curve = configCurve(cfg)) != nullptr) {
    curveTable(table, curve);
    use = table;
  }
  if (use != nullptr) {
    rgba888_to_gray8bit16ARM_tbl64x_user(dst, src, x, y, h, w, src_stride, dst_stride, use);
  } else if (quiet) {
    // Both remaining branches convert the same way; quiet only leaves out the debug line.
    rgbaToGray16(dst, src, x, y, h, w, src_stride, dst_stride);
  } else {
    rgba888_to_gray8bit16ARM_new(dst, src, x, y, h, w, src_stride, dst_stride);
  }
  return 1;
}

void rgba888_to_gray8bit16ARM_new(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                  int src_stride, int dst_stride) {
  rgbaToGray16(dst, src, x, y, h, w, src_stride, dst_stride);
  EINK_LOGD("gray8bit16: x=%d,y=%d,w=%d,h=%d,s_vir_w=%d,d_vir_w=%d,sw=%d", x, y, w, h, src_stride, dst_stride,
            w % 16);
}

int rgba888_to_gray8bit16ARM_tbl64x_user(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                         int src_stride, int dst_stride, const unsigned char* tbl64) {
#if EINK_ARM32
  EINK_LOGE("tbl32x_user: Not Support neon for ARM32!!");
#else
  // The luminance 0..255 is shifted down to 0..63, so the index cannot leave the table. A gray
  // pixel of 100, 100, 100 has luminance 100 and takes entry 25.
  forRgbaRect(dst, src, x, y, h, w, src_stride, dst_stride,
              [tbl64](u8& d, const u8* p) { d = tbl64[luminance256(p) >> 2]; });
#endif
  return 1;
}

void rgba888_to_gray8b16_fastmode(unsigned char* dst, int* src, int x, int y, int h, int w, int src_stride,
                                  int dst_stride) {
  // Colour is ignored: a pixel with any alpha other than 0 becomes black, and a fully transparent
  // one keeps the gray that is already in dst.
  forRgbaRect(dst, reinterpret_cast<const u8*>(src), x, y, h, w, src_stride, dst_stride, [](u8& d, const u8* p) {
    if (p[3] != 0) d = 0;
  });
}

void rgba888_to_gray8b16_fastmode_rotation(unsigned char* dst, int* src, int x0, int y0, int x1, int y1,
                                           int src_stride, int dst_stride, int rotation, int scr_w, int scr_h,
                                           const unsigned char* tbl) {
  forRotated(x0, y0, x1, y1, rotation, scr_w, scr_h, [&](int i, int j, int col, int row) {
    // The cast to unsigned matters, since an opaque pixel is a negative int and would fail the
    // comparison below.
    const uint32_t v = static_cast<uint32_t>(src[static_cast<long>(j) * src_stride + i]);
    // Only pixels with a top byte, the alpha, of at least 0xC1 are drawn. The table index is the
    // upper six bits of the second lowest byte, one colour channel instead of a full luminance:
    // 0xFF808080 gives 0x80 >> 2 = 32.
    if (v > 0xC0FFFFFFu) dst[static_cast<long>(row) * dst_stride + col] = tbl[(v >> 10) & 63];
  });
}

void rgba888_to_gray8b16_HL_rotation(unsigned char* dst, int* src, int x0, int y0, int x1, int y1,
                                     int src_stride, int dst_stride, int rotation, int scr_w, int scr_h, int key) {
  forRotated(x0, y0, x1, y1, rotation, scr_w, scr_h, [&](int i, int j, int col, int row) {
    // The whole 32-bit value must match, alpha included, so blended edge pixels are skipped and
    // dst keeps its content there. The low four bits of the key are the level written: 0xFF000000
    // writes 0 and 0xFFFFFFFF writes 15.
    if (src[static_cast<long>(j) * src_stride + i] == key)
      dst[static_cast<long>(row) * dst_stride + col] = static_cast<u8>(key & 15);
  });
}

void gray8b16_fastmode_rotation(unsigned char* dst, unsigned char* src, int x0, int y0, int x1, int y1,
                                int src_stride, int dst_stride, int rotation, int scr_w, int scr_h) {
  // Any rotation other than these three counts as unrotated, so whole rows can be copied. The
  // width is held at 0 or more because a negative one would turn into a huge size_t in memcpy.
  if (rotation != 90 && rotation != 180 && rotation != 270) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(dst + static_cast<long>(y) * dst_stride + x0, src + static_cast<long>(y - y0) * src_stride,
                  static_cast<size_t>(std::max(0, x1 - x0)));
    return;
  }
  forRotated(x0, y0, x1, y1, rotation, scr_w, scr_h, [&](int i, int j, int col, int row) {
    dst[static_cast<long>(row) * dst_stride + col] = src[static_cast<long>(j) * src_stride + i];
  });
}

// Works in two modes on the same source. With replay 0 it lays a black checkerboard into src and
// dst; with replay set it leaves src alone and copies its black pixels to dst, which can repeat a
// pattern laid earlier.
void grba_draw_for_pwhl(int* dst, int* src, int x0, int y0, int x1, int y1, int src_stride, int dst_stride,
                        int x_off, int y_off, int replay) {
  const int black = static_cast<int>(0xFF000000u);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      int& s = src[x + static_cast<long>(y) * src_stride];
      int& d = dst[(x + x_off) + static_cast<long>(y + y_off) * dst_stride];
      if (replay) {
        // Pixels that are not black are not copied, so dst shows through between them.
        if (s == black) d = black;
      } else if ((x + y) & 1) {
        // The pattern follows the source coordinates, not the shifted ones: (1, 0) becomes black
        // and (0, 0) is cleared. Clearing changes only src; dst keeps its pixel there.
        s = black;
        d = black;
      } else {
        s = 0;
      }
    }
  }
}

void gray8bit16_to_gray4bit16(unsigned char* dst, unsigned char* src, int x, int y, int h, int n, int stride) {
  for (int j = 0; j < h; ++j) {
    const u8* s = src + x + static_cast<long>(y + j) * stride;
    u8* d = dst + x + static_cast<long>(y + j) * (stride / 2);
    // n counts output bytes, so 2 * n source pixels are read per row. The first pixel of a pair
    // goes to the high half: levels 3 and 12 become 0x3C.
    for (int k = 0; k < n; ++k) d[k] = static_cast<u8>((s[2 * k] << 4) | (s[2 * k + 1] & 0x0F));
  }
}

void gray256_to_gray16_8bit(unsigned char* src, unsigned char* dst, int x, int y, int h, int w, int stride) {
  // The callee takes the destination first, so the two buffers change places here. One stride
  // serves both.
  copy_gray256_to_16_buffer_rect(dst, src, x, y, h, w, stride, stride);
}

void copy_gray256_to_16_buffer_rect(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                    int src_stride, int dst_stride) {
  if (w <= 0 || h <= 0) return;
  u8 mask[16] = {};
  for (int k = 0; k < w % 16; ++k) mask[k] = 0xFF;
  // Unlike in rgbaToGray16, both pointers are buffer starts and both are moved to (x, y).
  neon_gray256_to_gray8bit16(dst + static_cast<long>(y) * dst_stride + x, src + static_cast<long>(y) * src_stride + x,
                             h, w, src_stride, dst_stride, mask);
}

void copy_gray8bit16_buffer_rect(unsigned char* a, unsigned char* b, int x, int y, int h, int w, int stride_a,
                                 int stride_b) {
  // a is the destination and b the source. Without this check a negative width would reach memcpy
  // as a huge size.
  if (w <= 0 || h <= 0) return;
  u8* d = a + static_cast<long>(y) * stride_a + x;
  const u8* s = b + static_cast<long>(y) * stride_b + x;
  for (int j = 0; j < h; ++j) std::memcpy(d + static_cast<long>(j) * stride_a, s + static_cast<long>(j) * stride_b, w);
}

void copy_rgba_buffer_rect(unsigned char* a, unsigned char* b, int x, int y, int h, int w, int stride_a,
                           int stride_b) {
  if (w <= 0 || h <= 0) return;
  // Strides count pixels, hence the factor 4 on the offsets. The kernel takes the source stride
  // before the destination stride, the reverse of this function's own order.
  neon_rgba8888_rect_copy(a + 4L * (static_cast<long>(y) * stride_a + x), b + 4L * (static_cast<long>(y) * stride_b + x),
                          h, w, stride_b, stride_a);
}

void rgba888_to_gray2ARM_new(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                             int dst_stride) {
#if EINK_ARM32
  EINK_LOGE("tbl32x_user: Not Support neon for ARM32!!");
#else
  // A fixed threshold at half scale: luminance 127 gives 0 and 128 gives 15, with no curve or
  // configuration involved.
  forRgbaRect(dst, src, x, y, h, w, src_stride, dst_stride,
              [](u8& d, const u8* p) { d = luminance256(p) >= 128 ? 15 : 0; });
#endif
}

void rgba888_to_gray8bit256_new(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                int src_stride, int dst_stride) {
#if EINK_ARM32
  EINK_LOGD("gray8bit256_new: x=%d,y=%d,w=%d,h=%d,s_vir_w=%d,d_vir_w=%d,sw=%d", x, y, w, h, src_stride, dst_stride,
            w % 16);
  EINK_LOGE("rgba888_to_gray8bit256: Not Support for Neon!!");
#else
  forRgbaRect(dst, src, x, y, h, w, src_stride, dst_stride,
              [](u8& d, const u8* p) { d = static_cast<u8>(luminance256(p)); });
#endif
}

void gray8bit16_to_gray8bit256_x(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                 int src_stride, int dst_stride) {
#if EINK_ARM32
  EINK_LOGE("gray8bit16_to_gray8bit256-neno: Not support!!");
#else
  // Multiplying by 17 spreads 0..15 evenly over 0..255, for example 8 to 136. Inputs above 15 are
  // held at 255, since 16 * 17 = 272 would wrap to 16 in a byte.
  forRect(dst, src, x, y, h, w, src_stride, dst_stride,
          [](u8& d, u8 s) { d = s >= 15 ? 255 : static_cast<u8>(s * 17); });
#endif
}

void gray64_to_gray256(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                       int dst_stride) {
#if EINK_ARM32
  EINK_LOGE("gray64_to_gray256-neno: Not support!!");
#else
  // Adding s / 16 to s * 4 lets the top reach full white: 63 gives 252 + 3 = 255 and 32 gives 128
  // + 2 = 130. Values above 63 would overflow the byte and are held at 255.
  forRect(dst, src, x, y, h, w, src_stride, dst_stride,
          [](u8& d, u8 s) { d = s >= 63 ? 255 : static_cast<u8>(s * 4 + s / 16); });
#endif
}

void gray16_alpha_draw(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                       int dst_stride) {
#if EINK_ARM32
  EINK_LOGE("gray16_alpha_draw: Not support at ARM32 now!!");
#else
  forRgbaRect(dst, src, x, y, h, w, src_stride, dst_stride, [](u8& d, const u8* p) {
    // Alpha is only a switch and nothing is blended: any alpha above 0 replaces the gray with the
    // pixel's level 0..15, and alpha 0 keeps what lies below.
    if (p[3] != 0) d = static_cast<u8>(luminance256(p) >> 4);
  });
#endif
}

void gray256_clear_low4bit(unsigned char* buf, int x, int y, int h, int w, int stride) {
#if EINK_ARM32
  EINK_LOGE("gray256_clear_low4bit-neno: Not support!!");
#else
  for (int j = 0; j < h; ++j) {
    u8* row = buf + static_cast<long>(y + j) * stride + x;
    // Keeps the value on the 256 scale but only in steps of 16, so 0xAB becomes 0xA0.
    for (int i = 0; i < w; ++i) row[i] &= 0xF0;
  }
#endif
}

int gray_change_check(const unsigned char* a, const unsigned char* b, int w, int h, int vir_w) {
#if EINK_ARM32
  EINK_LOGD("gray_change_check: Unsupport for AMR32,w=%d,h=%d,vir_w=%d", (w + 15) / 16 * 16, h, vir_w);
  return 0;
#else
  for (int j = 0; j < h; ++j) {
    // Only the first w bytes of each row are compared, so differences in the padding up to vir_w
    // do not count. The first differing row ends the search.
    if (w > 0 && std::memcmp(a + static_cast<long>(j) * vir_w, b + static_cast<long>(j) * vir_w, w) != 0) return 1;
  }
  return 0;
#endif
}

void rotation180_gray_buffer_rect(unsigned char* buf, int x, int y, int h, int w, int stride) {
#if !EINK_ARM32
  // Rounding up takes in the middle row of an odd height: with h = 5 the pairs are rows 0 and 4, 1
  // and 3, and row 2 with itself.
  for (int j = 0; j < (h + 1) / 2; ++j) {
    u8* top = buf + static_cast<long>(y + j) * stride + x;
    u8* bottom = buf + static_cast<long>(y + h - 1 - j) * stride + x;
    // When a row is paired with itself, only half of it may be swapped. Going over the full width
    // would swap each pair twice and restore the old row.
    const int n = top == bottom ? w / 2 : w;
    for (int i = 0; i < n; ++i) std::swap(top[i], bottom[w - 1 - i]);
  }
#endif
}

}  // namespace android
