#include "eink_dirty_gate.h"

#include <gtest/gtest.h>

namespace {

using android::Rect;
using android::Region;

TEST(DirtyGate, PacksEveryField) {
  Region region;
  Rect gate(-1, 2, 300, 0x12345);
  EXPECT_EQ(1, android::addEinkDirtyGateToRegion(region, gate, 0x1FF, 0x22, 0x33, 7, -5));
  ASSERT_EQ(1u, region.size());
  const Rect& p = *region.begin();
  EXPECT_EQ(0x3322FF07, p.left);
  EXPECT_EQ(0x0002FFFF, p.top);          // left -1 packs as 0xFFFF
  EXPECT_EQ(0x2345012C, p.right);        // right 300, bottom low half 0x2345
  EXPECT_EQ(-5, p.bottom);
  EXPECT_EQ(-1, gate.left);              // the gate rectangle is only read
}

TEST(DirtyGate, ModeFourReplacesOtherModesAppend) {
  Region region(Rect(1, 2, 3, 4));
  region.addRectUnchecked(5, 6, 7, 8);
  Rect gate(0, 0, 10, 10);
  android::addEinkDirtyGateToRegion(region, gate, 0, 0, 0, 4, 0);
  ASSERT_EQ(1u, region.size());
  EXPECT_EQ(4, region.begin()->left);
  // 260 packs as mode byte 4 but appends.
  android::addEinkDirtyGateToRegion(region, gate, 0, 0, 0, 260, 9);
  ASSERT_EQ(2u, region.size());
  EXPECT_EQ(4, region.begin()[1].left);
  EXPECT_EQ(9, region.begin()[1].bottom);
  // Appending keeps even an inverted rectangle unchecked.
  Rect inverted(10, 10, 0, 0);
  android::addEinkDirtyGateToRegion(region, inverted, 0, 0, 0, 1, 0);
  EXPECT_EQ(3u, region.size());
}

}  // namespace
