// The pencil's grain over packed rows: each threshold's byte sequences, built
// from the texture, and the thread's cache of them.
#include "pencilgrain.h"

#include <algorithm>
#include <memory>

#include "draw_line/pentiptables.h"

namespace drawline_detail {

const GrainRuns& grainRuns(int threshold) {
  thread_local std::unique_ptr<GrainRuns> byThreshold[257];
  threshold = std::min(std::max(threshold, -1), 255);
  std::unique_ptr<GrainRuns>& table = byThreshold[threshold + 1];
  if (table == nullptr) {
    table = std::make_unique<GrainRuns>();
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 2 * GrainRuns::kPeriod; ++k) {
        const int i = (p + kGrainByteStep * k) % kGrainIndices;
        table->run[p][k] = static_cast<unsigned char>(
            (threshold < pencilTexture[i] ? 0xF0 : 0) |
            (threshold < pencilTexture[(i + kGrainColumnStep) % kGrainIndices] ? 0x0F : 0));
      }
  }
  return *table;
}

}  // namespace drawline_detail
