/*
 * Checks the grey curves, the 64-entry tables built from them, and the pixel conversions that use
 * those tables. A curve maps a 6-bit luminance to 0..63, and a table keeps its top four bits as a
 * panel level of 0..15. Conversion tests prefill the target with a marker value, so a comparison
 * also shows which bytes were left alone. Some kernels only log on 32-bit ARM, and the
 * expectations branch on that.
 */
#include "eink_gray.h"

#include "support/kernel_reference.h"

#include <platform/log_capture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace android;
using u8 = unsigned char;

#if defined(__arm__) && !defined(__aarch64__)
// On this target the table and 256-level conversions below write nothing and log a message
// instead.
constexpr bool kArm32 = true;
#else
constexpr bool kArm32 = false;
#endif

// Counts lines with the tag EinkRect only, so equal text logged under another tag does not disturb
// the result.
int logCount(const std::string& needle) {
  int n = 0;
  for (const auto& l : platform::logCapturedLines()) n += l.tag == "EinkRect" && l.text.find(needle) != std::string::npos;
  return n;
}

// Fingerprint of a curve: its number of leading zeros, its first nonzero value, its entries 32 and
// 48, and its number of trailing 63s. Row {0, 25, 20, 20, 40, 0} means that entries 0 to 24 are 0,
// entry 25 jumps to 20, entry 48 is 40, and the curve never ends in 63.
struct CurveShape {
  int index, zeros, first, e32, e48, n63;
};

TEST(GrayCurves, EveryCurveHasItsShape) {
  const CurveShape shapes[] = {
      {0, 25, 20, 20, 40, 0}, {1, 8, 1, 25, 41, 2},   {2, 12, 1, 21, 38, 3},  {3, 16, 1, 17, 38, 4},
      {4, 20, 1, 13, 38, 3},  {5, 24, 1, 9, 38, 3},   {6, 24, 1, 9, 38, 2},   {7, 8, 8, 36, 52, 4},
      {8, 12, 8, 32, 52, 4},  {9, 16, 8, 31, 50, 6},  {10, 20, 8, 24, 54, 4}, {11, 24, 8, 24, 58, 4},
      {12, 14, 1, 24, 60, 4}, {13, 16, 1, 24, 62, 4},
  };
  for (const CurveShape& s : shapes) {
    const u8* c = eink_curve(s.index);
    ASSERT_NE(nullptr, c);
    int zeros = 0;
    while (zeros < 64 && c[zeros] == 0) ++zeros;
    int n63 = 0;
    while (n63 < 64 && c[63 - n63] == 63) ++n63;
    EXPECT_EQ(s.zeros, zeros) << s.index;
    EXPECT_EQ(s.first, c[zeros]) << s.index;
    EXPECT_EQ(s.e32, c[32]) << s.index;
    EXPECT_EQ(s.e48, c[48]) << s.index;
    EXPECT_EQ(s.n63, n63) << s.index;
    // Curves never fall, so a brighter pixel cannot come out darker than a dimmer one.
    for (int i = 1; i < 64; ++i) EXPECT_LE(c[i - 1], c[i]) << s.index << " at " << i;
  }
  // Gamma 1 and user 1 in full.
  const u8* g1 = eink_curve(EINK_CURVE_GAMMA1);
  for (int i = 8; i <= 51; ++i) EXPECT_EQ(i - 7, g1[i]);
  // Entries 52 to 63. They agree with shape row 1 above, which asks for two 63s at the end.
  const u8 g1Tail[12] = {46, 48, 50, 52, 54, 55, 60, 60, 62, 62, 63, 63};
  EXPECT_EQ(0, std::memcmp(g1 + 52, g1Tail, 12));
  const u8* u1 = eink_curve(EINK_CURVE_USER1);
  for (int i = 8; i <= 28; ++i) EXPECT_EQ(i, u1[i]);
  EXPECT_EQ(30, u1[29]);
  EXPECT_EQ(34, u1[31]);
  for (int i = 32; i <= 55; ++i) EXPECT_EQ(i + 4, u1[i]);
  const u8 u1Tail[8] = {60, 60, 62, 62, 63, 63, 63, 63};
  EXPECT_EQ(0, std::memcmp(u1 + 56, u1Tail, 8));
}

TEST(GrayTable, SelectionRule) {
  u8 tbl[64];
  zqeink_config cfg{};
  // The last argument is a luminance threshold here and a gamma index in configuration mode. Table
  // index i covers luminances 4 * i to 4 * i + 3, so 128 splits the table at 32.
  get_config_tbl(tbl, cfg, EINK_SEL_THRESHOLD, 128);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(i < 32 ? 0 : 15, tbl[i]);
  get_config_tbl(tbl, cfg, EINK_SEL_CONFIG, 0);
  // With nothing configured the table is the plain reduction from six bits to four.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(i >> 2, tbl[i]);
  get_config_tbl(tbl, cfg, EINK_SEL_A2, 0);
  // The A2 table has just four levels, 0, 5, 10 and 15.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(i < 25 ? 0 : i < 42 ? 5 : i < 58 ? 10 : 15, tbl[i]);
  cfg.user_index = 9;
  get_config_tbl(tbl, cfg, EINK_SEL_CONFIG, 0);
  // An index that is too large is clamped inside the caller's configuration. User index 7 selects
  // curve 13, the last one.
  EXPECT_EQ(7, cfg.user_index);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(eink_curve(13)[i] >> 2, tbl[i]);
  cfg = zqeink_config{};
  cfg.gamma_index = 200;
  get_config_tbl(tbl, cfg, EINK_SEL_CONFIG, 0);
  EXPECT_EQ(6, cfg.gamma_index);
  // An explicit gamma index wins over the configuration; custom wins over user.
  cfg.custom = 1;
  // A falling curve cannot be mistaken for a built-in one: entry 0 gives 63 >> 2 = 15 and entry 63
  // gives 0.
  for (int i = 0; i < 64; ++i) cfg.custom_curve[i] = static_cast<u8>(63 - i);
  cfg.user_index = 2;
  get_config_tbl(tbl, cfg, EINK_SEL_CONFIG, 0);
  EXPECT_EQ(15, tbl[0]);
  EXPECT_EQ(0, tbl[63]);
  get_config_tbl(tbl, cfg, EINK_SEL_CONFIG, 3);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(eink_curve(3)[i] >> 2, tbl[i]);
}

std::vector<u8> randomRgba(int n, unsigned seed) {
  // A fixed seed makes the generator repeat the same bytes, so a failure can be reproduced.
  std::mt19937 rng(seed);
  std::vector<u8> v(static_cast<size_t>(n) * 4);
  for (auto& b : v) b = static_cast<u8>(rng());
  return v;
}

TEST(GrayConversion, DispatchWithoutCurveIsTheLevelAndWithCurveTheTable) {
  // 21 pixels are 16 plus a remainder of 5, the sw=5 of the log line. Both strides are wider than
  // the row, so mixing them up would shift rows.
  const int w = 21, h = 3, ss = 25, ds = 40, x = 4, y = 2;
  auto src = randomRgba(ss * h, 3);
  zqeink_config cfg{};
  // Both buffers start at 0xAB, and comparing them whole also catches writes before, after or
  // between the rows.
  std::vector<u8> got(ds * (h + y), 0xAB), want(got);
  platform::logCaptureBegin();
  EXPECT_EQ(1, rgba888_to_gray8bitx_functions(got.data(), src.data(), ss, ds, x, y, w, h, cfg, EINK_SEL_CONFIG, 0,
                                              false, nullptr));
  epdref::rgbaToGray16(want.data() + y * ds + x, src.data(), h, w, ss, ds, nullptr);
  EXPECT_EQ(want, got);
  EXPECT_EQ(1, logCount("gray8bit16: x=4,y=2,w=21,h=3,s_vir_w=25,d_vir_w=40,sw=5"));
  // Quiet: the same bytes, no line.
  std::vector<u8> quiet(ds * (h + y), 0xAB);
  rgba888_to_gray8bitx_functions(quiet.data(), src.data(), ss, ds, x, y, w, h, cfg, EINK_SEL_CONFIG, 0, true, nullptr);
  EXPECT_EQ(want, quiet);
  EXPECT_EQ(1, logCount("gray8bit16:"));
  // A2: the table of the A2 curve indexed by luminance >> 2.
  std::vector<u8> a2(ds * (h + y), 0xAB), a2want(a2);
  rgba888_to_gray8bitx_functions(a2.data(), src.data(), ss, ds, x, y, w, h, cfg, EINK_SEL_A2, 0, true, nullptr);
  if (kArm32) {
    EXPECT_EQ(a2want, a2);
    EXPECT_EQ(1, logCount("tbl32x_user: Not Support neon for ARM32!!"));
  } else {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const u8* p = &src[4 * (j * ss + i)];
        // The weights add up to 256, so white gives 255 * 256 = 65280, which still fits 16 bits,
        // and the shift returns 255.
        int l = static_cast<uint16_t>(77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
        a2want[(y + j) * ds + x + i] = eink_curve(EINK_CURVE_A2)[l >> 2] >> 2;
      }
    EXPECT_EQ(a2want, a2);
  }
  platform::logCaptureEnd();
}

TEST(GrayConversion, FastModeWritesOpaqueEnoughPixels) {
  u8 tbl[64];
  for (int i = 0; i < 64; ++i) tbl[i] = static_cast<u8>(i / 4);
  // Alpha 0xC0 leaves the byte, 0xC1 writes tbl[green >> 2].
  int src[2] = {static_cast<int>(0xC0FFFFFFu), static_cast<int>(0xC100A000u)};
  u8 dst[2] = {0x55, 0x55};
  // The second pixel has green 0xA0, index 40, and therefore level 10.
  rgba888_to_gray8b16_fastmode_rotation(dst, src, 0, 0, 2, 1, 2, 2, 0, 2, 1, tbl);
  EXPECT_EQ(0x55, dst[0]);
  EXPECT_EQ(tbl[0xA0 >> 2], dst[1]);
  // Plain fast mode: nonzero alpha sets 0.
  int px[3] = {0x01000000, 0x00FFFFFF, static_cast<int>(0xFF000000u)};
  u8 d2[3 + 4] = {9, 9, 9, 9, 9, 9, 9};
  // The target starts at row 1, column 1 of a 3-wide buffer, which is byte 4. The middle pixel has
  // alpha 0 and keeps its 9.
  rgba888_to_gray8b16_fastmode(d2, px, 1, 1, 1, 3, 3, 3);
  const u8 want[7] = {9, 9, 9, 9, 0, 9, 0};
  EXPECT_EQ(0, std::memcmp(want, d2, 7));
}

TEST(GrayConversion, InkPixelsMatchTheKeyExactly) {
  int src[3] = {static_cast<int>(0xFF000000u), static_cast<int>(0xFF000001u), -1};
  u8 dst[3] = {7, 7, 7};
  // The key colour also decides the level written: black writes 0 and white writes 15. 0xFF000001
  // differs from black in one bit and is not ink.
  rgba888_to_gray8b16_HL_rotation(dst, src, 0, 0, 3, 1, 3, 3, 0, 3, 1, static_cast<int>(0xFF000000u));
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(7, dst[1]);
  EXPECT_EQ(7, dst[2]);
  rgba888_to_gray8b16_HL_rotation(dst, src, 0, 0, 3, 1, 3, 3, 0, 3, 1, -1);
  EXPECT_EQ(15, dst[2]);
}

// Panel positions of the four rotations on a 5 x 3 screen.
TEST(GrayConversion, RotatedCopyPlacesEveryPixel) {
  const int sw = 5, sh = 3;
  std::vector<u8> src(sw * sh);
  // Values start at 1, so a position that was never written stays 0 and fails. The 45 in the list
  // must behave like 0.
  for (int i = 0; i < sw * sh; ++i) src[i] = static_cast<u8>(i + 1);
  for (int rot : {0, 90, 180, 270, 45}) {
    const bool turned = rot == 90 || rot == 270;
    const int pw = turned ? sh : sw, ph = turned ? sw : sh;
    std::vector<u8> dst(pw * ph, 0);
    gray8b16_fastmode_rotation(dst.data(), src.data(), 0, 0, sw, sh, sw, pw, rot, sw, sh);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        int col = x, row = y;
        // Top-right pixel (4, 0) of the 5 x 3 screen goes to column 2, row 4 of the 3 x 5 panel.
        if (rot == 90) { col = sh - 1 - y; row = x; }
        if (rot == 180) { col = sw - 1 - x; row = sh - 1 - y; }
        if (rot == 270) { col = y; row = sw - 1 - x; }
        EXPECT_EQ(src[y * sw + x], dst[row * pw + col]) << rot << " " << x << "," << y;
      }
  }
}

TEST(GrayConversion, HighlightCheckerboardAndReplay) {
  int src[4] = {5, 5, 5, 5}, dst[4] = {1, 1, 1, 1};
  // The first call blackens pixels where x + y is odd and records the pattern in src: black where
  // it drew, 0 elsewhere. The call with last argument 1 replays that record at an offset on a
  // target with another stride.
  grba_draw_for_pwhl(dst, src, 0, 0, 2, 2, 2, 2, 0, 0, 0);
  const int black = static_cast<int>(0xFF000000u);
  EXPECT_EQ(1, dst[0]);
  EXPECT_EQ(black, dst[1]);
  EXPECT_EQ(black, dst[2]);
  EXPECT_EQ(1, dst[3]);
  EXPECT_EQ(0, src[0]);
  EXPECT_EQ(black, src[1]);
  int again[9] = {};
  grba_draw_for_pwhl(again, src, 0, 0, 2, 2, 2, 3, 1, 1, 1);
  EXPECT_EQ(black, again[1 + 1 + 3]);  // (1,0) moved by (1,1)
  EXPECT_EQ(0, again[1 + 3]);
}

TEST(GrayConversion, PackingAndReductions) {
  u8 src[8] = {1, 2, 3, 4, 15, 0, 7, 8};
  u8 dst[4] = {};
  gray8bit16_to_gray4bit16(dst, src, 0, 0, 1, 4, 8);
  const u8 want[4] = {0x12, 0x34, 0xF0, 0x78};
  EXPECT_EQ(0, std::memcmp(want, dst, 4));
  u8 g[6] = {0xFF, 0x10, 0x0F, 0x80, 0x00, 0x77}, o[6] = {9, 9, 9, 9, 9, 9};
  // Only columns 1 and 2 of the two 3-wide rows are converted, each to its high nibble: 0x77
  // becomes 7 and 0x0F becomes 0. Column 0 keeps its 9.
  gray256_to_gray16_8bit(g, o, 1, 0, 2, 2, 3);
  const u8 w2[6] = {9, 1, 0, 9, 0, 7};
  EXPECT_EQ(0, std::memcmp(w2, o, 6));
}

TEST(GrayConversion, Arm32LogOnlyEntries) {
  u8 src[16 * 4] = {}, dst[16] = {};
  std::memset(src, 200, sizeof(src));
  platform::logCaptureBegin();
  rgba888_to_gray8bit256_new(dst, src, 0, 0, 1, 16, 16, 16);
  gray_change_check(dst, src, 5, 1, 16);
  platform::logCaptureEnd();
  if (kArm32) {
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ(1, logCount("rgba888_to_gray8bit256: Not Support for Neon!!"));
    EXPECT_EQ(1, logCount("gray_change_check: Unsupport for AMR32,w=16,h=1,vir_w=16"));
  } else {
    // Equal channels of 200 give a luminance of 200, since the weights add up to 256.
    EXPECT_EQ(200, dst[0]);
    EXPECT_EQ(0, logCount("Not Support"));
  }
}

}  // namespace
