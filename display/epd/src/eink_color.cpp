/*
 * Reduces RGBA images to one channel per pixel, the one that the colour filter passes at that
 * position; the dithering and gray converters also cut it to 4 bits. cfaChannel and ditherLevel
 * depend on the position alone, so the region converters pass destination coordinates, not source
 * offsets, and neighbouring regions join without a break in the pattern. On ARM32 the two region
 * converters only log and write no pixels.
 */
#include "eink_color.h"

#include "eink_log.h"


namespace android {
namespace {

using u8 = unsigned char;

// Ordered-dither matrix by column parity and row parity.
int ditherLevel(int x, int y) {
  // Level 0 never rounds up, level 1 rounds by bit 0 of the value and level 2 by bit 1. Two of the
  // four cells have level 2, which gives bit 1 twice the weight of bit 0.
  static const int kD[2][2] = {{0, 2}, {2, 1}};
  return kD[x & 1][y & 1];
}



// The channel (0 R, 1 G, 2 B) a pixel's filter passes: three-pixel stripes
// that shift by one channel per row.
inline int cfaChannel(int x, int y) { return ((x % 9) / 3 + y % 3) % 3; }

}  // namespace

// Matrix k, group g: the filter masks S((g + k) mod 3), S((g + k + 1) mod 3),
// S((g + k + 2) mod 3); S(s) is 255 at the byte positions p with p mod 3 = s.
const unsigned char wf_color_v0[144] = {
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
};
const unsigned char wf_color_v1[144] = {
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
};
const unsigned char wf_color_v2[144] = {
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
};


int image_to_cfa_grayscale(int w, int h, unsigned char* src, unsigned char* dst) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const u8* s = src + 4L * (static_cast<long>(y) * w + x);
      u8* d = dst + 4L * (static_cast<long>(y) * w + x);
      // At x = 4, y = 1 the stripe is 4 / 3 = 1, plus row 1 gives channel 2, blue. The value is
      // read before d is written, so src and dst may be the same buffer.
      const u8 v = s[cfaChannel(x, y)];
      d[0] = d[1] = d[2] = v;
      d[3] = s[3];
    }
  return h;
}

void color_eink_xchange_for_rgba(unsigned char* dst, unsigned char* src, int w, int h) {
  // The argument order flips: this function takes the destination first, the callee takes the
  // source first.
  image_to_cfa_grayscale(w, h, src, dst);
}

const unsigned char* get_wf_color_matrix(int x, int y) {
  // 16 leaves remainder 1 when divided by 3, so each 16-pixel block starts one filter position
  // later than the one before, and cx follows that shift.
  const int cx = (x >> 4) % 3, cy = y % 3;
  // In C++ the remainder of a negative number is negative, hence the + 3. For x = 32, y = 0, cx is
  // 2 and cy is 0: -2 becomes 1 and wf_color_v1 is chosen.
  const int k = ((cy - cx) % 3 + 3) % 3;
  EINK_LOGE("get_wf_color_matrix: x=%d,y=%d,x1=%d,y1=%d,return wf_color_v%d.", x, y, cx, cy, k);
  return k == 0 ? wf_color_v0 : k == 1 ? wf_color_v1 : wf_color_v2;
}

// Treats v as a remainder from 0 to 3 and returns the round-up. Over a 2x2 cell, 1 rounds up at
// one position, 2 at two and 3 at three.
int color_dither(int x, int y, unsigned char v) {
  const int d = ditherLevel(x, y);
  if ((v == 2 || v == 3) && d == 2) return 1;
  if (d == 1) return v & 1;
  return 0;
}

// Goes from 8 to 6 to 4 bits and dithers the two dropped bits each time. For v = 135 at (0, 1) the
// level is 2: 33 + 1 = 34, then 8 + 1 = 9; at (0, 0) the result is 8. The limits at 252 and 60
// stop a round-up from passing 63 or 15, since a 16 would not fit the half byte it is packed into.
int rgb_dither(unsigned char v, int x, int y) {
  const int d = ditherLevel(x, y);
  auto step = [d](int value) { return (d == 1 ? (value & 1) : 0) + (d == 2 ? ((value >> 1) & 1) : 0); };
  const int m = v >= 252 ? 63 : v / 4 + step(v);
  return m >= 60 ? 15 : m / 4 + step(m);
}

void Rgb888_to_color_eink2x(char* buf, int* src, int fb_height, int, int vir_width) {
  EINK_LOGE("Rgb888_to_color_eink21 start fb_height:%d vir_width:%d,w_div3=%d", fb_height, vir_width, vir_width / 3);
  // The stripes here are one pixel wide, unlike the three-pixel ones of cfaChannel. Column 4 of
  // row 1 is k = 1, so it takes kPhase[1][1] = 0, red.
  static const int kPhase[3][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  auto* out = reinterpret_cast<u8*>(buf);
  for (int i = 0; i < fb_height; ++i) {
    const u8* row = reinterpret_cast<const u8*>(src + static_cast<long>(i) * vir_width);
    u8* d = out + static_cast<long>(i) * vir_width;
    for (int g = 0; g < vir_width / 3; ++g)
      for (int k = 0; k < 3; ++k) d[3 * g + k] = row[4 * (3 * g + k) + kPhase[i % 3][k]];
  }
  EINK_LOGE("Rgb888_to_color_eink2x: get RGBA done,start dither-01!");
  // The second pass packs two pixels into a byte within the same buffer. This works because the
  // write position never gets ahead of the pair being read. buf must still hold vir_width *
  // fb_height bytes for the first pass, although the result fills only half of that.
  long at = 0;
  for (int i = 0; i < fb_height; ++i) {
    const u8* row = out + static_cast<long>(i) * vir_width;
    for (int c = 0; c + 1 < vir_width; c += 2) {
      const u8 a = row[c], b = row[c + 1];
      // The earlier pixel goes into the low half: levels 9 and 4 become 0x49. Passing 0 and 1 as x
      // is enough, since dithering looks only at column parity.
      out[at++] = static_cast<u8>((rgb_dither(b, 1, i) << 4) | rgb_dither(a, 0, i));
    }
  }
  EINK_LOGE("Rgb888_to_color_eink2x over,20241226-1");
}

void rgba888_to_wf_color_dither(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                                int dst_stride, int gammax) {
#if EINK_ARM32
  const int x0 = x / 16 * 16, x1 = (x + w + 15) / 16 * 16;
  EINK_LOGE("rgba888_to_wf_color_dither: x=%d,w=%d,x0=%d,x1=%d,y=%d,src_vir_w=%d,gammax=%d", x, w, x0, x1, y,
            src_stride, (gammax >= 0 && gammax <= 3) ? gammax : 0);
  get_wf_color_matrix(x0, y);
  EINK_LOGE("rgba888_to_wf_color_dither: Not Support neon funtion!!");
  EINK_LOGE("rgba888_to_wf_color_dither: done, w1=%d,h1=%d", x1 - x0, h);
#else
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const u8* s = src + 4L * (static_cast<long>(j) * src_stride + i);
      // The source is read from its own origin, while x and y place the result in dst. src_stride
      // counts pixels, dst_stride bytes, and each output byte holds a level from 0 to 15.
      dst[static_cast<long>(y + j) * dst_stride + x + i] =
          static_cast<u8>(rgb_dither(s[cfaChannel(x + i, y + j)], x + i, y + j));
    }
#endif
}

void rgba888_to_color_gray8bit16(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                                 int dst_stride) {
#if EINK_ARM32
  EINK_LOGE("%s: Unsupport for ARM32-NEON now!!", "rgba888_to_color_gray8bit16");
#else
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const u8* s = src + 4L * (static_cast<long>(j) * src_stride + i);
      // Plain truncation without dithering: 0x9F becomes 9.
      dst[static_cast<long>(y + j) * dst_stride + x + i] = static_cast<u8>(s[cfaChannel(x + i, y + j)] >> 4);
    }
#endif
}

void zqva_eink_test_simd() { get_wf_color_matrix(0, 1); }

}  // namespace android
