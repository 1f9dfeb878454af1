// A segment's stamps into an 8-bit image: the disc and the pens drawn out of
// line (the width hold of the disc pens is inline in bytestamps.h).
#include "bytestamps.h"

#include <cstdlib>
#include <type_traits>

#include "bresenham.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/linewidth.h"
#include "draw_line/sparsetrail.h"

namespace drawline_detail {

void stampDisc(CIMAGE* image, CIMAGE* mask, const ByteCanvas& canvas, const kelvoPoint& p,
               const PointInfo2Draw* p1, const PointInfo2Draw* p2, int w, bool pencil, bool keepDarker) {
  if (w <= 0) return;
  const int k0 = firstRing(p2, w, pencil);
  if (!pencil) {
    stampDiscRings(canvas, p.x, p.y, k0, w, p2->penColor, keepDarker);
    return;
  }
  if (!canvas.ok()) {
    // Each ring checks (and logs) the canvas again.
    for (int k = k0; k <= w; ++k)
      draw_pencil_circle(image, p.x, p.y, p1->pressure, p1->walcomEmrType, k, p2->penColor, mask, keepDarker);
    return;
  }
  stampPencilRings(canvas, p.x, p.y, k0, w, getThre(p1->pressure, p1->walcomEmrType), p2->penColor, keepDarker);
}

void gridPoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, const Segment& s, int colour) {
  const int size = std::min(s.l, 2 * s.A + 1);
  for (int i = 0; i < n; ++i) {
    if (!testPoint(pts[i], s.A, image)) continue;
    drawGridLine(image, pts[i].x - s.A, pts[i].y - s.A, size, colour, mask != nullptr ? mask->p : nullptr);
  }
}

void dashPoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, PointStateInfo* state) {
  for (int i = 0; i < n; ++i) {
    if (std::abs(state->preStateX - pts[i].x) <= g_ellipseDistance &&
        std::abs(state->preStateY - pts[i].y) <= g_ellipseDistance)
      continue;
    if (!testPoint(pts[i], 3, image)) continue;
    int x1 = pts[i].x, y1 = pts[i].y, half = 6, black = 0;
    draw_line_ellipse(image, x1, y1, state->preStateX, state->preStateY, half, black, mask);
    state->preStateX = pts[i].x;
    state->preStateY = pts[i].y;
    ++state->dashCount;
  }
}

void squarePoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, PointStateInfo* state, Segment& s, int h,
                  int N, int colour, bool outside, bool openMask, const PointInfo2Draw* p1, const PointInfo2Draw* p2,
                  bool laidOut, bool drawn) {
  const int width = image != nullptr ? image->width : 0, height = image != nullptr ? image->height : 0;
  // Checked once for the segment's squares.
  const ByteCanvas canvas(image, mask, false);
  // Squares wholly inside an open canvas in a plain colour are written in
  // place.
  const bool plainOpen = openMask && !outside && canvas.ok() && colour >= 0 && colour <= 255;
  if (!laidOut && plainOpen) {
    const auto value = static_cast<unsigned char>(colour);
    // The previous corner in locals: the pixel writes would make the
    // compiler read the state again after each.
    int preX = state->preStateX, preY = state->preStateY;
    bool previous = s.previousStamp;
    auto walk = [&](auto darker, auto chained) {
      // Inline: as a call, every square would read its locals again.
      bresenham::walk16(p1->x, p1->y, p2->x, p2->y, [&](int px, int py) __attribute__((always_inline)) {
        const int x = px - h, y = py - h;
        if (chained) {
          stampSquareStep<decltype(darker)::value>(canvas, preX, preY, x, y, N, value, previous);
        } else {
          stampSquareInside<decltype(darker)::value>(canvas, preX, preY, x, y, N, value, previous);
        }
        preX = x;
        preY = y;
        previous = true;
      });
    };
    if (s.keepDarker) {
      drawn ? walk(std::true_type(), std::true_type()) : walk(std::true_type(), std::false_type());
    } else {
      drawn ? walk(std::false_type(), std::true_type()) : walk(std::false_type(), std::false_type());
    }
    state->preStateX = preX;
    state->preStateY = preY;
    s.previousStamp = previous;
    return;
  }
  if (!laidOut) n = layOutLine(p1, p2, pts);
  for (int i = 0; i < n; ++i) {
    // Kept in place by the point test, a point well inside needs no test.
    if (!(image != nullptr && wellInside(pts[i], h, width, height)) && !testPoint(pts[i], h, image)) {
      s.previousStamp = false;
      continue;
    }
    const int x = pts[i].x - h, y = pts[i].y - h;
    if (plainOpen && x >= 0 && y >= 0 && x + N <= width && y + N <= height) {
      if (s.keepDarker) {
        stampSquareInside<true>(canvas, state->preStateX, state->preStateY, x, y, N,
                                static_cast<unsigned char>(colour), s.previousStamp);
      } else {
        stampSquareInside<false>(canvas, state->preStateX, state->preStateY, x, y, N,
                                 static_cast<unsigned char>(colour), s.previousStamp);
      }
      state->preStateX = x;
      state->preStateY = y;
    } else if (outside || !canvas.ok()) {
      // Nothing drawn, or the canvas refused: draw_dot_rectangle's own way.
      draw_dot_rectangle(image, state, x, y, N, N, colour, mask, s.keepDarker, s.previousStamp, outside);
    } else {
      stampRectangle(canvas, state, x, y, N, N, colour, s.keepDarker, s.previousStamp, openMask);
      state->preStateX = x;
      state->preStateY = y;
    }
    s.previousStamp = true;
  }
}

}  // namespace drawline_detail
