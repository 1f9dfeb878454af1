/*
 * Squeezes an update gate into one Rect: left holds the mode and parameter bytes, top and right
 * hold the gate's corners as 16-bit halves, and bottom carries the extra word.
 */
#include "eink_dirty_gate.h"

#include <cstdint>

namespace android {
namespace {

// Masking before the shift keeps a negative low half from spilling upwards: (-1, 2) gives
// 0x0002FFFF.
int32_t packHalves(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

}  // namespace

int addEinkDirtyGateToRegion(Region& region, Rect& rect, int par1, int par2, int par3, int mode, int extra) {
  const uint32_t head = (static_cast<uint32_t>(mode) & 0xFFu) | ((static_cast<uint32_t>(par1) & 0xFFu) << 8) |
                        ((static_cast<uint32_t>(par2) & 0xFFu) << 16) | ((static_cast<uint32_t>(par3) & 0xFFu) << 24);
  const Rect packed(static_cast<int32_t>(head), packHalves(rect.left, rect.top), packHalves(rect.right, rect.bottom),
                    extra);
  if (mode == 4) {
    region.set(packed);
  } else {
    // The four words are not real coordinates, so an ordinary union could merge or drop them.
    region.addRectUnchecked(packed.left, packed.top, packed.right, packed.bottom);
  }
  return 1;
}

}  // namespace android
