// A segment's stamps into an 8-bit image, pen by pen, as drawLine makes them
// (and the collectors for pens 3 and 4, whose target they take as bytes).
// Takes the segment's points (laid out in the scratch buffer, or for a trail
// only its first one), its records and the stroke's state; writes the
// stamps into the image where the mask is 0 and carries the width hold and
// the previous stamp in the state. The disc pens' width hold and discs
// (discPoints), the square pens' squares (squarePoints), the cross-hatch
// (gridPoints) and the dashes (dashPoints).
#pragma once

#include <algorithm>

#include "pentip_internal.h"
#include "segmentstart.h"
#include "draw_line/pentip.h"
#include "draw_line/segmentrecords.h"

namespace drawline_detail {

// One disc of rings firstRing .. w at p, pencil rings for the pencil.
void stampDisc(CIMAGE* image, CIMAGE* mask, const ByteCanvas& canvas, const kelvoPoint& p,
               const PointInfo2Draw* p1, const PointInfo2Draw* p2, int w, bool pencil, bool keepDarker);

// The widest half-width discPoints may stamp a segment with: its width stays
// within the larger of the target and the held width.
[[gnu::always_inline]] inline int widestHalf(int target, const PointStateInfo* state, bool pencilMargin) {
  const int widest = std::max(target, state->preWidth);
  return pencilMargin ? widest : (widest + 1) / 2;
}

// The width hold of drawLine's disc pens: a wider target at once, a narrower
// one a pixel per segment after more than controlMinWidth points. laidOut
// false: only the first of the n points is in pts, all of them lying well
// inside the image for widestHalf; a trail walks the rest from p1 to p2, or
// they are laid out when it does not.
[[gnu::always_inline]] inline void discPoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n,
                                              const PointInfo2Draw* p1, const PointInfo2Draw* p2,
                                              PointStateInfo* state, int target, bool pencil, bool pencilMargin,
                                              bool keepDarker, bool outside, int& lastWidth, DiscTrail* trail,
                                              bool laidOut = true, const ByteCanvas* begun = nullptr) {
  // begun: the trail's held canvas, begun with p2's colour and keepDarker.
  const ByteCanvas* held = begun != nullptr ? begun : trail != nullptr ? trail->heldCanvas(image, mask) : nullptr;
  const ByteCanvas canvas = held != nullptr ? *held : ByteCanvas(image, mask);
  if (trail != nullptr && begun == nullptr) trail->begin(canvas, p2->penColor, keepDarker);
  // Held in locals: the stamps' pixel writes would make the compiler read
  // them again after every pixel.
  const int width = image != nullptr ? image->width : 0, height = image != nullptr ? image->height : 0;
  int preWidth = state->preWidth, sameWidthCount = state->sameWidthCount;
  const bool follow = trail != nullptr && !pencil && !outside;
  if (trail != nullptr && !outside) {
    // No width below exceeds the larger of the target and the held width;
    // a disc of rings up to w (diameter w) lies within w / 2 of its centre.
    const int widest = std::max(target, preWidth), reach = std::min(widest, kMaxRing) / 2;
    if (pencil) {
      trail->reach.giveUp();
    } else if (widest > 0) {
      trail->reach.widen(pencilMargin ? widest : (widest + 1) / 2, reach, reach);
    }
  }
  int w = target;
  // The pencil's last stamp in this segment: its centre and width, and the
  // segment's threshold (the same for all its stamps).
  int pencilX = 0, pencilY = 0, pencilW = -1, threshold = 0;
  for (int i = 0; i < n; ++i) {
    if (!laidOut && i > 0) {
      layOutLine(p1, p2, pts);
      laidOut = true;
    }
    if (preWidth > w) {
      w = preWidth;
      if (sameWidthCount > controlMinWidth) {
        w = preWidth - 1;
        preWidth = w;
        sameWidthCount = 0;
      }
    }
    const int half = pencilMargin ? w : (w + 1) / 2;
    // Kept in place by the point test, the disc lies inside the image; the
    // points not laid out are known to.
    const bool inside = !laidOut || (image != nullptr && wellInside(pts[i], half, width, height));
    if (!inside && !testPoint(pts[i], half, image)) continue;
    if (follow) {
      if (w > 0) trail->stamp(canvas, pts[i].x, pts[i].y, firstRing(p2, w, false), w, inside);
    } else if (pencil && !outside && w > 0 && w == pencilW && canvas.ok() &&
               static_cast<unsigned>(pts[i].x - pencilX + 1) <= 2 &&
               static_cast<unsigned>(pts[i].y - pencilY + 1) <= 2) {
      // One pixel from the last stamp with the same rings: only what the move adds.
      stampPencilMove(canvas, pts[i].x, pts[i].y, (pts[i].y - pencilY + 1) * 3 + pts[i].x - pencilX + 1,
                      firstRing(p2, w, true), w, threshold, p2->penColor, keepDarker);
      pencilX = pts[i].x;
      pencilY = pts[i].y;
    } else if (pencil && !outside && w > 0 && canvas.ok()) {
      // The segment's threshold taken at its first stamp.
      if (pencilW < 0) threshold = getThre(p1->pressure, p1->walcomEmrType);
      stampPencilRings(canvas, pts[i].x, pts[i].y, firstRing(p2, w, true), w, threshold, p2->penColor, keepDarker);
      pencilX = pts[i].x;
      pencilY = pts[i].y;
      pencilW = w;
    } else if (!outside) {
      stampDisc(image, mask, canvas, pts[i], p1, p2, w, pencil, keepDarker);
    }
    countWidth(preWidth, sameWidthCount, w);
    // After a segment's first dot the width holds (preWidth is w): the dots
    // that follow one pixel apart, well inside the image, go as one run,
    // each counted at the width.
    if (follow && w > 0 && preWidth == w && i + 1 < n) {
      if (!laidOut && i == 0 && trail->walk(canvas, p2->x, p2->y, firstRing(p2, w, false), w)) {
        sameWidthCount += n - 1;
        break;
      }
      if (!laidOut) {
        layOutLine(p1, p2, pts);
        laidOut = true;
      }
      const int m = trail->run(canvas, pts + i + 1, n - i - 1, firstRing(p2, w, false), w, half, width, height);
      sameWidthCount += m;
      i += m;
    }
    // The pencil's the same way, the stamps after the last one pixel apart.
    if (pencil && w > 0 && w == pencilW && preWidth == w && i + 1 < n && pts[i].x == pencilX &&
        pts[i].y == pencilY) {
      if (!laidOut) {
        layOutLine(p1, p2, pts);
        laidOut = true;
      }
      const int m = stampPencilRun(canvas, pencilX, pencilY, pts + i + 1, n - i - 1, firstRing(p2, w, true), w,
                                   threshold, p2->penColor, keepDarker, std::min(half, 32000), width, height,
                                   trail != nullptr && trail->maskOpen(canvas.m));
      sameWidthCount += m;
      i += m;
      pencilX = pts[i].x;
      pencilY = pts[i].y;
    }
  }
  state->preWidth = preWidth;
  state->sameWidthCount = sameWidthCount;
  lastWidth = w;
}

// Pen 3: the cross-hatch, each stamp no larger than its margin allows.
void gridPoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, const Segment& s, int colour);

// Pen 4: a black dash whenever a point is farther than the spacing from the last dash point.
void dashPoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, PointStateInfo* state);

// Pens 0 and 5: a square a point; openMask: the mask is 0 throughout.
// laidOut false: the segment's points are not in pts, and the squares of its
// ends (so of all its points) lie inside the image; written in place where
// the canvas is open and the colour plain, else laid out first. drawn: every
// square of the stroke before was stamped (no segment lay outside a clip),
// so the previous square's pixels are all written.
void squarePoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, PointStateInfo* state, Segment& s, int h,
                  int N, int colour, bool outside, bool openMask, const PointInfo2Draw* p1, const PointInfo2Draw* p2,
                  bool laidOut, bool drawn = false);

}  // namespace drawline_detail
