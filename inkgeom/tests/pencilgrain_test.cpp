#include "../src/draw_line/pencilgrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "draw_line/pentiptables.h"

using namespace drawline_detail;

namespace {

// The grain byte of a packed row whose left block has texture index i: the
// left four bits pass where the threshold lies below the texture at i, the
// right four where it lies below the texture at i + 37.
unsigned char grainByte(int threshold, int i) {
  return static_cast<unsigned char>((threshold < pencilTexture[i % 1824] ? 0xF0 : 0) |
                                    (threshold < pencilTexture[(i + 37) % 1824] ? 0x0F : 0));
}

// The window of every texture index against the bytes of a row from it, a
// byte spanning two pixels: byte b has index i + 74 b.
::testing::AssertionResult windowsFollowTheTexture(const GrainRuns& g, int threshold) {
  for (int i = 0; i < 1824; ++i) {
    const unsigned char* w = g.window(i);
    for (int b = 0; b < GrainRuns::kPeriod; b += (b < 16 ? 1 : 37))
      if (w[b] != grainByte(threshold, (i + 74 * b) % 1824))
        return ::testing::AssertionFailure() << "index " << i << " byte " << b;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// Every threshold's grain, from below the texture to past it, gives the
// texture's bytes along a row from every index; asking for them all keeps
// the cache within its bound, and a threshold dropped and asked for again is
// built as it was.
TEST(PencilGrain, WindowsFollowTheTextureAndTheCacheKeepsItsBound) {
  std::vector<int> thresholds;
  for (int t = -3; t <= 260; ++t) thresholds.push_back(t);
  for (int t : {20, -1, 255, 23, 17}) thresholds.push_back(t);  // again, some dropped since
  for (int t : thresholds) {
    const int held = std::min(std::max(t, -1), 255);
    ASSERT_TRUE(windowsFollowTheTexture(grainRuns(t), held)) << "threshold " << t;
    ASSERT_LE(grainRunsCached(), kGrainRunsBound);
  }
  EXPECT_EQ(grainRunsCached(), kGrainRunsBound);
  // Below the texture every bit passes, from its top none.
  EXPECT_EQ(grainRuns(-1).window(0)[0], 0xFF);
  EXPECT_EQ(grainRuns(255).window(0)[0], 0x00);
}
