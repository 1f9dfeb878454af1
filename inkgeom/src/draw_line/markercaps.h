// The marker's flat caps (pen 11) of a segment: whether the segment draws the
// stroke's start cap and its end cap, where each goes (the position form, or
// the direction form where the state holds the two fill directions) and the
// line each logs. Takes the segment's records and the stroke's state (whose
// start-cap mark it sets); gives each cap's point and the point it lies away
// from to the caller's cap drawer. The byte drawer's caps (markerSegmentCaps)
// draw them into an 8-bit image with the two cap forms.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "pentip_internal.h"
#include "basestruct.h"
#include "draw_line/segmentrecords.h"

namespace drawline_detail {

// The line every cap logs: the cap's two points and the colour.
void logCap(cv::Point a, cv::Point b, int colour);

// Whether the marker's start cap is still to come and comes at the segment
// to p2: the stroke has left its start reference by more than 8.
[[gnu::always_inline]] inline bool startCapDue(const PointStateInfo* state, const PointInfo2Draw* p2) {
  return state->difStartPointX == -1 && state->difStartPointY == -1 &&
         (std::abs(static_cast<int64_t>(state->preStateX) - p2->x) > 8 ||
          std::abs(static_cast<int64_t>(state->preStateY) - p2->y) > 8);
}

// Whether markerCaps, with isEnd at the stroke's last segment (p2's index
// -1), draws a cap at the segment to p2: the start cap due, or the last
// segment. Where it draws none it changes nothing, and over a canvas that is
// usable markerSegmentCaps makes no views: it may be skipped.
[[gnu::always_inline]] inline bool markerCapDue(const PointInfo2Draw* p2, const PointStateInfo* state) {
  return p2->pointIndex == -1 || startCapDue(state, p2);
}

// The marker's start and end caps: the start cap once the stroke has left its
// start reference by more than 8, or at the end; the end cap at the last segment.
// cap(first, second) draws one cap at first, away from second.
template <typename Cap>
void markerCaps(const PointInfo2Draw* p1, const PointInfo2Draw* p2, PointStateInfo* state, bool isEnd,
                bool directionForm, Cap&& cap) {
  const cv::Point S0(state->preStateX, state->preStateY), E0(state->difEndPointX, state->difEndPointY);
  const cv::Point a(p1->x, p1->y), b(p2->x, p2->y);
  auto startCap = [&]() {
    if (directionForm) {
      cap(a, a - S0);
    } else {
      cap(S0, b);
    }
    logCap(S0, b, p2->penColor);
  };
  auto endCap = [&]() {
    if (directionForm) {
      cap(b, b + E0);
    } else {
      cap(b, E0);
    }
    logCap(b, E0, p2->penColor);
  };
  if (startCapDue(state, p2)) {
    state->difStartPointX = b.x;
    state->difStartPointY = b.y;
    startCap();
  }
  if (isEnd) {
    if (state->difStartPointX == -1 && state->difStartPointY == -1) startCap();
    endCap();
  }
}

// The marker's caps of a segment drawn at width w into an 8-bit image: the
// second cap form for a straight-line stroke, else the first, whose box the
// trail's reach covers (out of line: their views and polygons would weigh on
// every disc segment's registers).
[[gnu::noinline]] void markerSegmentCaps(CIMAGE* image, CIMAGE* mask, PointInfo2Draw* p1, PointInfo2Draw* p2,
                                         PointStateInfo* state, int w, int colour, DiscTrail* trail);

}  // namespace drawline_detail
