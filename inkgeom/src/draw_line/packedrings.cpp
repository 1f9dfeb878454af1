// The pen rings as packed rows: their tables built from the ring tables, the
// thread's bounded cache of them, and the rings' reach.
#include "packedrings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "boundedcache.h"
#include "pentip_internal.h"
#include "draw_line/pentiptables.h"

namespace drawline_detail {

namespace {

// The ring ranges stamped so far on this thread, by outer ring.
using RingCache = BoundedCache<PackedRings, CIRCLE_RING_COUNT, kPackedRingsBound>;

// One cache a thread, so lookups and builds need no lock; a reference got from it belongs to the
// calling thread's cache.
RingCache& ringCache() {
  thread_local RingCache cache;
  return cache;
}

}  // namespace

// Goes over the ring offsets first for their extent, which fixes the byte layout, then once a
// phase to set the bits, and again for each union of moved discs.
PackedRings buildPackedRings(int k0, int k1) {
  PackedRings r;
  r.k0 = k0;
  r.k1 = k1;
  r.dxMin = r.dyMin = INT_MAX;
  r.dxMax = r.dyMax = INT_MIN;
  for (int k = k0; k <= k1; ++k)
    for (int i = 0; i < circleLens[k]; ++i) {
      r.dxMin = std::min<int>(r.dxMin, circles[k][i][0]);
      r.dxMax = std::max<int>(r.dxMax, circles[k][i][0]);
      r.dyMin = std::min<int>(r.dyMin, circles[k][i][1]);
      r.dyMax = std::max<int>(r.dyMax, circles[k][i][1]);
    }
  // The extent still stands inverted, so no offset was met: rows stays 0 and the tables of every
  // phase stay empty.
  if (r.dxMin > r.dxMax) {  // no offsets at all
    r.dxMin = r.dxMax = r.dyMin = r.dyMax = 0;
    return r;
  }
  r.rows = r.dyMax - r.dyMin + 1;
  r.reach = std::max({-r.dxMin, r.dxMax, -r.dyMin, r.dyMax});
  for (int phase = 0; phase < kPhases; ++phase) {
    PackedRings::Phase& p = r.phase[phase];
    // The shift rounds down for negative columns too: phase 2 with dx from -3 to 3 gives first =
    // -1 / 8 rounded down = -1, last byte 5 >> 3 = 0, so 2 bytes and a stride of 8.
    p.first = (phase + r.dxMin) >> 3;
    p.bytes = ((phase + r.dxMax) >> 3) - p.first + 1;
    p.stride = (p.bytes + 7) / 8 * 8;
    p.data.assign(static_cast<size_t>(r.rows) * p.stride, 0);
    for (int k = k0; k <= k1; ++k)
      for (int i = 0; i < circleLens[k]; ++i) {
        // Never negative, since first is the byte of the leftmost offset: phase 2, dx -3, first -1
        // gives column 7, the lowest bit of byte 0.
        const int column = phase + circles[k][i][0] - 8 * p.first;
        p.data[static_cast<size_t>(circles[k][i][1] - r.dyMin) * p.stride + (column >> 3)] |=
            static_cast<unsigned char>(128 >> (column & 7));
      }
    // The unions below index rows as 8 bytes each, so wider discs leave them empty.
    if (p.stride != 8) continue;
    for (int k = 2; k <= kSweptRows; ++k) {
      std::vector<unsigned char>& out = p.swept[k];
      out.assign(static_cast<size_t>(r.rows + k - 1) * 8, 0);
      // Each disc row is ORed into k successive rows, from its own down to k - 1 below.
      for (int row = 0; row < r.rows; ++row)
        for (int down = 0; down < k; ++down)
          for (int b = 0; b < 8; ++b)
            out[static_cast<size_t>(row + down) * 8 + b] |= p.data[static_cast<size_t>(row) * 8 + b];
    }
    for (int dy = -1; dy <= 1; ++dy) {
      // A zero row more for dy 0: every pair may take rows + 1.
      std::vector<unsigned char> out(static_cast<size_t>(r.rows + 1) * 8, 0);
      bool fits = true;
      for (int k = k0; k <= k1; ++k)
        for (int i = 0; i < circleLens[k]; ++i)
          for (int second = 0; second < 2; ++second) {
            const int column = phase + second + circles[k][i][0] - 8 * p.first;
            // Rows count from the upper point: for dy -1 the first disc moves down a row and the
            // second stays, for dy 1 the other way round.
            const int row = circles[k][i][1] - r.dyMin + (second ? std::max(dy, 0) : std::max(-dy, 0));
            // A bit past column 63 would land in the next row's first byte, so it is skipped and
            // the whole union is dropped.
            if (column >= 64) {
              fits = false;
              continue;
            }
            out[static_cast<size_t>(row) * 8 + (column >> 3)] |= static_cast<unsigned char>(128 >> (column & 7));
          }
      if (fits) p.pair[pairIndex(dy)] = std::move(out);
    }
    for (int c = 0; c < kChainCodes; ++c) {
      const int d[3] = {chainStep(c, 1), chainStep(c, 2), chainStep(c, 3)};
      // Steps of both signs get no table, which leaves the a_j rising or falling throughout.
      if (std::min({d[0], d[1], d[2]}) < 0 && std::max({d[0], d[1], d[2]}) > 0) continue;
      int a[4] = {0, 0, 0, 0};
      for (int j = 1; j < 4; ++j) a[j] = a[j - 1] + d[j - 1];
      // With no turn back, an end point holds the least a_j: code 0 has steps -1, -1, -1, a = 0,
      // -1, -2, -3 and low -3, so the points lie at 3, 2, 1, 0.
      const int low = std::min(a[0], a[3]);
      for (int across = kChainAlongX; across < kChainAxes; ++across) {
        // Along x: point j at column j, row a_j; along y: at column a_j,
        // row j, but for four in one column, which go the swept way.
        if (across == kChainAlongY && c == kChainStraight) continue;
        const bool alongY = across == kChainAlongY;
        std::vector<unsigned char> out(static_cast<size_t>(r.rows + 3) * 8, 0);
        bool fits = true;
        for (int k = k0; k <= k1; ++k)
          for (int i = 0; i < circleLens[k]; ++i)
            for (int j = 0; j < 4; ++j) {
              const int dx = alongY ? a[j] - low : j, dy = alongY ? j : a[j] - low;
              const int column = phase + dx + circles[k][i][0] - 8 * p.first;
              const int row = circles[k][i][1] - r.dyMin + dy;
              if (column >= 64) {
                fits = false;
                continue;
              }
              out[static_cast<size_t>(row) * 8 + (column >> 3)] |= static_cast<unsigned char>(128 >> (column & 7));
            }
        if (fits) p.chain[across][c] = std::move(out);
      }
    }
  }
  return r;
}

const PackedRings& packedRings(int k0, int k1) {
  // Entries are keyed by the outer ring k1; ranges that share it are told apart by k0.
  return ringCache().find(
      k1, [k0](const PackedRings& r) { return r.k0 == k0; },
      [k0, k1](PackedRings& r) { r = buildPackedRings(k0, k1); });
}

size_t packedRingsCached() { return ringCache().size(); }

// The largest |dx| or |dy| of rings 0 .. k.
int ringReach(int k) {
  static const std::vector<int> reach = [] {
    std::vector<int> r(CIRCLE_RING_COUNT, 0);
    int widest = 0;
    for (int ring = 0; ring < CIRCLE_RING_COUNT; ++ring) {
      for (int i = 0; i < circleLens[ring]; ++i)
        widest = std::max({widest, std::abs(static_cast<int>(circles[ring][i][0])),
                           std::abs(static_cast<int>(circles[ring][i][1]))});
      // The running maximum, not this ring's own reach, so the table never falls as k grows.
      r[static_cast<size_t>(ring)] = widest;
    }
    return r;
  }();
  // Here k must be a ring index, 0 to CIRCLE_RING_COUNT - 1.
  return reach[static_cast<size_t>(k)];
}

}  // namespace drawline_detail
