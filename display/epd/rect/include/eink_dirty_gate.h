// Packs an e-paper update gate (mode, three parameter bytes, a rectangle and
// one extra word) into the four integers of one region rectangle, for the
// compositor's dirty-region path.
#pragma once

#include <ui/Rect.h>
#include <ui/Region.h>

namespace android {

// Mode 4 replaces the region by the packed rectangle; any other mode appends
// it unchecked. Returns 1.
int addEinkDirtyGateToRegion(Region& region, Rect& rect, int par1, int par2, int par3, int mode, int extra);

}  // namespace android
