// The start of a segment, shared by the three segment drawers (drawLine and
// the two collectors). Takes the segment's sample records p1 and p2 and the
// stroke's state; gives the tip sizes and the first-segment state (Segment),
// the segment's points (Bresenham's line from p1 to p2 laid out into the
// scratch buffer, or only counted; refusals logged), the point test against
// the target, the first ring a disc stamps, the width count of the hold and
// the samples of a stroke as segment records.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "pentip_internal.h"
#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/pentip.h"
#include "draw_line/pentiptables.h"
#include "draw_line/segmentrecords.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

namespace drawline_detail {

// The widest ring of the pen-tip tables: the widest disc of segment drawing,
// in pixels.
constexpr int kMaxRing = CIRCLE_RING_COUNT - 1;

// Rounds half away from zero into the int range.
[[gnu::always_inline]] inline int roundToInt(double v) {
  if (!(v == v)) return 0;
  if (v > -2147483648.0 && v < 2147483647.0) return static_cast<int>(roundNearSmall(v));
  v = std::round(v);
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A width times the resize factor, rounded; a factor of exactly 1 leaves it
// as it is, as the product would.
[[gnu::always_inline]] inline int scaledWidth(int width, double factor) {
  return factor == 1 ? width : roundToInt(width * factor);
}

inline bool fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// What every segment drawer works out first.
struct Segment {
  int l = 0;  // nominal tip diameter
  int m = 0;  // half of it
  int A = 1;  // m clamped to 1..202
  bool first = false;
  bool keepDarker = false;
  // The previous-stamp flag of the square pens: false at a stroke's first segment.
  bool previousStamp = true;
  int n = 0;  // points of the segment
  bool line = false;  // the points are one digital line, from the first to the last
};

[[gnu::always_inline]] inline void tipSize(int thickness, Segment& s) {
  s.l = tipDiameter(thickness);
  s.m = s.l / 2;
  s.A = std::min(std::max(s.m, 1), kMaxRing);
}

// Steps 1, 2 and 4 of every segment: tip size, a stroke's first-segment state,
// the keep-darker rule.
[[gnu::always_inline]] inline Segment beginSegment(PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state,
                                                  bool keepDarkerSwitch) {
  Segment s;
  tipSize(p2->thickness, s);
  s.first = p1->pointIndex == 0;
  const int pen = p2->penType;
  if (s.first) {
    state->preWidth = -1;
    state->sameWidthCount = 0;
    s.previousStamp = false;
    if (pen == 4 || pen == 11) {
      if (state->fillDirFlag == 0) {
        state->preStateX = p1->x;
        state->preStateY = p1->y;
      }
      state->difStartPointX = -1;
      state->difStartPointY = -1;
      LOG_INFO_KEPT << "pPointStateInfo->preStateX " << state->preStateX << "_" << state->preStateY;
    }
    if (pen == 6) {
      srand(static_cast<unsigned>(static_cast<int64_t>(p1->x) * p1->y));
      g_pencilSeed = rand();
    }
  }
  s.keepDarker = !keepDarkerSwitch && (pen == 5 || pen == 11) && p2->penColor < 254;
  return s;
}

// Whether a drawer may take the segment at all: both records, the state and
// the scratch buffer are there.
inline bool usable(PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state, kelvoPoint* scratch) {
  return p1 != nullptr && p2 != nullptr && state != nullptr && scratch != nullptr;
}

// segmentPointCount's checks and their log lines, for a segment that may be refused.
[[gnu::noinline]] int refusedPointCount(const PointInfo2Draw* p1, const PointInfo2Draw* p2);

// Points of Bresenham's line from p1 to p2 (getLinePoints' count); 0 for a
// segment beyond the scratch buffer or with ends outside the 16-bit range,
// both logged.
[[gnu::always_inline]] inline int segmentPointCount(const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  auto in16 = [](int v) { return static_cast<unsigned>(v) + 32768u <= 65535u; };
  if (in16(p1->x) && in16(p1->y) && in16(p2->x) && in16(p2->y)) {
    const int major = std::max(std::abs(p1->x - p2->x), std::abs(p1->y - p2->y));
    if (major < maxPointSizeBetween2Points) return major + 1;
  }
  return refusedPointCount(p1, p2);
}

// Lays Bresenham's line from p1 to p2 into the scratch buffer; 0 points for a
// segment beyond the buffer (logged) or with ends outside the 16-bit range.
int layOutLine(const PointInfo2Draw* p1, const PointInfo2Draw* p2, kelvoPoint* scratch);

// Copies the context's segment points into the scratch buffer, skipping points
// that 16 bits cannot hold.
int copySegmentPoints(const DRAW_PARA& para, kelvoPoint* scratch);

// The point moved inside the image for a stamp of half-width r; false when outside.
inline bool testPoint(kelvoPoint& p, int r, CIMAGE* image) {
  short x = p.x, y = p.y;
  bool drawn = true;
  if (judgePointNotInImageAxis(x, y, r, image, drawn)) return false;
  p.x = x;
  p.y = y;
  return true;
}

// Whether testPoint would keep the point where it is: its stamp of
// half-width r lies inside the image (width x height) with the margin the
// test asks for.
[[gnu::always_inline]] inline bool wellInside(const kelvoPoint& p, int r, int width, int height) {
  const int half = std::min(std::max(r, 0), 32000);
  return p.x > half + 1 && p.y > half + 1 && p.x + half < width - 1 && p.y + half < height - 1;
}

// First ring of a disc stamp: only the rim inside a stroke, the whole disc at its last segment.
inline int firstRing(const PointInfo2Draw* p2, int w, bool pencil) {
  if (p2->pointIndex < 1) return 1;
  return pencil ? std::max(w, 2) - 2 : std::max(w, 4) - 3;
}

// Step 4 of the width hold: count the points drawn at the current width.
inline void countWidth(int& preWidth, int& sameWidthCount, int w) {
  if (preWidth == w) {
    ++sameWidthCount;
  } else {
    preWidth = w;
    sameWidthCount = 1;
  }
}

// A stroke's samples, taken into segment records: sample i as a segment's
// second point, with its pressure or the missing one where the pressures
// end, and the last sample marked by the index -1.
struct StrokeSamples {
  const cv::Point* at;
  const uint16_t* given;
  size_t givenCount, count;
  int missingPressure;
  void take(PointInfo2Draw* r, size_t i) const {
    r->x = at[i].x;
    r->y = at[i].y;
    r->pressure = i < givenCount ? given[i] : missingPressure;
    r->pointIndex = i + 1 == count ? -1 : static_cast<int>(i);
  }
};

}  // namespace drawline_detail
