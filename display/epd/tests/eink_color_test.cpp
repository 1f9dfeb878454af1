/*
 * Runs the colour-panel helpers on small inputs whose results can be worked out by hand:
 * dithering, the choice of a matrix by position, and the reduction of RGBA pixels to one channel
 * each. The conversion tests use flat-coloured sources, so the channel found in the output depends
 * on position alone. Log checks need capture to be on before the calls they count.
 */
#include "eink_color.h"

#include <platform/log_capture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace android;

int logCount(const std::string& needle) {
  int n = 0;
  for (const auto& l : platform::logCapturedLines()) n += l.text.find(needle) != std::string::npos;
  return n;
}

TEST(ColorEink, Dithers) {
  EXPECT_EQ(15, rgb_dither(255, 0, 0));
  EXPECT_EQ(1, rgb_dither(6, 1, 1));
  EXPECT_EQ(0, rgb_dither(6, 0, 0));
  // Over a 2 x 2 cell the value is the number of positions switched on: 3 sets three of the four,
  // 1 sets one.
  int ones3 = 0, ones1 = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      ones3 += color_dither(x, y, 3);
      ones1 += color_dither(x, y, 1);
    }
  EXPECT_EQ(3, ones3);
  EXPECT_EQ(1, ones1);
}

TEST(ColorEink, MatricesAndTheirSelection) {
  platform::logCaptureBegin();
  // The five picks fit index (y1 - x1) mod 3 with x1 = x / 16: (33, 2) gives x1 = 2, y1 = 2 and so
  // v0.
  EXPECT_EQ(wf_color_v2, get_wf_color_matrix(16, 0));
  EXPECT_EQ(1, logCount("get_wf_color_matrix: x=16,y=0,x1=1,y1=0,return wf_color_v2."));
  EXPECT_EQ(wf_color_v0, get_wf_color_matrix(33, 2));
  EXPECT_EQ(wf_color_v1, get_wf_color_matrix(0, 1));
  EXPECT_EQ(wf_color_v1, get_wf_color_matrix(32, 0));
  EXPECT_EQ(wf_color_v1, get_wf_color_matrix(16, 2));
  zqva_eink_test_simd();
  // One of the two lines comes from the (0, 1) call above, the other from zqva_eink_test_simd.
  EXPECT_EQ(2, logCount("get_wf_color_matrix: x=0,y=1,x1=0,y1=1,return wf_color_v1."));
  platform::logCaptureEnd();
  // Matrix 1, group 0 is S1, S2, S0.
  EXPECT_EQ(0, wf_color_v1[0]);
  EXPECT_EQ(255, wf_color_v1[1]);
  EXPECT_EQ(255, wf_color_v1[16 + 2]);
  EXPECT_EQ(255, wf_color_v1[32 + 0]);
  EXPECT_EQ(255, wf_color_v2[3 * 16 + 0]);  // matrix 2, group 1 starts with S0
}

TEST(ColorEink, CfaChannelStripes) {
  const int w = 9, h = 3;
  std::vector<uint8_t> src(w * h * 4), dst(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    src[4 * i] = 10;
    src[4 * i + 1] = 20;
    src[4 * i + 2] = 30;
    src[4 * i + 3] = 99;
  }
  EXPECT_EQ(h, image_to_cfa_grayscale(w, h, src.data(), dst.data()));
  // The channel is (y + x / 3) % 3: pixel (4, 1) lies in stripe 1 and takes channel 2, which is
  // 30.
  const int want[3][3] = {{10, 20, 30}, {20, 30, 10}, {30, 10, 20}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* d = &dst[4 * (y * w + x)];
      EXPECT_EQ(want[y][x / 3], d[0]) << x << "," << y;
      EXPECT_EQ(d[0], d[2]);
      EXPECT_EQ(99, d[3]);
    }
}

TEST(ColorEink, SamplingAndPackingOfOddWidths) {
  const int w = 7, h = 2;
  std::vector<int> src(w * h);
  // In memory the low byte comes first, so as RGBA this pixel has red 50, green 100 and blue 200.
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<int>(0xFF000000u | (200u << 16) | (100u << 8) | 50u);
  std::vector<char> buf(w * h, 0x11);
  Rgb888_to_color_eink2x(buf.data(), src.data(), h, 0, w);
  // Row 0 samples R, B, G per group: 50, 200, 100; packs pairs (a, b) as
  // (dither(b) << 4) | dither(a).
  auto pack = [](int a, int b, int row) { return static_cast<uint8_t>((rgb_dither(b, 1, row) << 4) | rgb_dither(a, 0, row)); };
  // Pixels 0 to 5 sample 50, 200, 100, 50, 200, 100 and fill three bytes; the seventh pixel has no
  // partner and gets no byte of its own.
  EXPECT_EQ(pack(50, 200, 0), static_cast<uint8_t>(buf[0]));
  EXPECT_EQ(pack(100, 50, 0), static_cast<uint8_t>(buf[1]));
  EXPECT_EQ(pack(200, 100, 0), static_cast<uint8_t>(buf[2]));
  // Row 1 (G, R, B) starts at byte 3.
  EXPECT_EQ(pack(100, 50, 1), static_cast<uint8_t>(buf[3]));
}

}  // namespace
