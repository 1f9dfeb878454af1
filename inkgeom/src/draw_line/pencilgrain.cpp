// The pencil's grain over packed rows: each threshold's byte sequences, built
// from the texture, and the thread's bounded cache of them.
#include "pencilgrain.h"

#include <algorithm>

#include "boundedcache.h"
#include "draw_line/pentiptables.h"

namespace drawline_detail {

namespace {

// One slot a threshold, -1 .. 255.
using GrainCache = BoundedCache<GrainRuns, 257, kGrainRunsBound>;

GrainCache& grainCache() {
  thread_local GrainCache cache;
  return cache;
}

}  // namespace

const GrainRuns& grainRuns(int threshold) {
  threshold = std::min(std::max(threshold, -1), 255);
  return grainCache().find(
      threshold + 1, [](const GrainRuns&) { return true; },
      [threshold](GrainRuns& table) {
        for (int p = 0; p < 2; ++p)
          for (int k = 0; k < 2 * GrainRuns::kPeriod; ++k) {
            const int i = (p + kGrainByteStep * k) % kGrainIndices;
            table.run[p][k] = static_cast<unsigned char>(
                (threshold < pencilTexture[i] ? 0xF0 : 0) |
                (threshold < pencilTexture[(i + kGrainColumnStep) % kGrainIndices] ? 0x0F : 0));
          }
      });
}

size_t grainRunsCached() { return grainCache().size(); }

}  // namespace drawline_detail
