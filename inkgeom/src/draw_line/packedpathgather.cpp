// The quad slots of the path gathering (packedpathgather.h).
#include "packedpathgather.h"

#if defined(__SSE2__)

// Merges the runs of four copies of the mask, one at each place of the path, into a new slot,
// recorded by shape; -1 marks a shape not built yet.
int buildQuad(const PackedMaskRuns& runs, int shape) {
  if (runs.quadSlot.empty()) {
    runs.quadSlot.assign(kQuadShapes, -1);
    runs.quadTop.assign(kQuadShapes, 0);
  }
  // The places' offsets from the first one.
  int placeX[4] = {0}, placeY[4] = {0};
  for (int p = 1; p < 4; ++p) {
    const int step = quadStep(shape, p - 1);
    placeX[p] = placeX[p - 1] + stepDx(step);
    placeY[p] = placeY[p - 1] + stepDy(step);
  }
  const int top = std::min({placeY[0], placeY[1], placeY[2], placeY[3]});
  const int n = static_cast<int>(runs.begin.size()), stride = 8 * runs.quadGroups;
  // Each slot holds stride begins, then stride ends, so the old size gives the next index. The
  // resize can move the storage, ending earlier pointers into it.
  const int slot = static_cast<int>(runs.quadRuns.size() / (2 * static_cast<size_t>(stride)));
  runs.quadRuns.resize(runs.quadRuns.size() + 2 * static_cast<size_t>(stride));
  int16_t* quadBegin = runs.quadRuns.data() + static_cast<size_t>(slot) * 2 * stride;
  int16_t* quadEnd = quadBegin + stride;
  for (int r = 0; r < stride; ++r) {
    // A row that no copy reaches keeps these values, begin above end, and so reads as empty.
    int lo = INT16_MAX, hi = INT16_MIN;
    for (int p = 0; p < 4; ++p) {
      // With top = -2, a copy at placeY = -1 skips r = 0 (i = -1) and starts at r = 1.
      const int i = top + r - placeY[p];
      if (i < 0 || i >= n) continue;
      lo = std::min(lo, placeX[p] + runs.begin[i]);
      hi = std::max(hi, placeX[p] + runs.end[i]);
    }
    quadBegin[r] = static_cast<int16_t>(lo);
    quadEnd[r] = static_cast<int16_t>(hi);
  }
  runs.quadSlot[shape] = static_cast<int16_t>(slot);
  runs.quadTop[shape] = static_cast<int8_t>(top);
  return slot;
}

#endif
