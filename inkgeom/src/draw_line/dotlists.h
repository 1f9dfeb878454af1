// What the packed generations' collectors leave in the drawing context: the
// dot lists (sub-pixel centres and their diameters, which the driver stamps
// once the stroke is collected) and the box of the stroke's ink in the
// target. Takes a segment's records and its point count, with the widths as
// runs; gives the segment's Bresenham points appended as dots (in place, a
// run of widths at a time, or only the dots a stamping step reads) and the
// box widened by what a stamp wrote.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bresenham.h"
#include "linewidth_internal.h"
#include "basestruct.h"
#include "draw_line/drawpara.h"
#include "draw_line/segmentrecords.h"

namespace drawline_detail {

// Dots of one point: a point equal to the list's last dot is skipped, or its
// width overwritten.
void addDot(DRAW_PARA& para, const kelvoPoint& p, int width, bool overwrite);

// A width and the number of a segment's next points drawn at it.
struct WidthRun {
  int width;
  int count;
};

// Whether p1 repeats the last of the first m dots.
[[gnu::always_inline]] inline bool repeatsLastDot(const DRAW_PARA& para, size_t m, const PointInfo2Draw* p1) {
  return m > 0 && para.dotPoints[m - 1].x == p1->x && para.dotPoints[m - 1].y == p1->y;
}

// appendLineDots' dots of n > 0 points into lists in step whose first m
// dots are kept (but for a repeated point's: repeat, repeatsLastDot's) and
// which hold room for the segment's: the new count of dots.
template <typename Runs>
[[gnu::always_inline]] inline size_t placeLineDots(DRAW_PARA& para, size_t m, bool repeat, const PointInfo2Draw* p1,
                                                   const PointInfo2Draw* p2, int n, bool overwrite,
                                                   Runs&& widthRun) {
  kelvoPoint* const points = para.dotPoints.data();
  float* const widths = para.dotWidths.data();
  const float kept = repeat ? widths[m - 1] : 0.0f;
  // A repeated first point takes the last dot's place; the points are laid
  // out in place and the widths filled run by run (a run gives 1 to the
  // remaining points).
  const size_t base = repeat ? m - 1 : m;
  bresenham::layOut16(p1->x, p1->y, p2->x, p2->y, points + base);
  float* w = widths + base;
  int top = para.maxDotWidth;
  for (int i = 0; i < n;) {
    const WidthRun run = widthRun(n - i);
    top = std::max(top, run.width);
    const int count = std::min(std::max(run.count, 1), n - i);
    linewidth_detail::fillWidths(w + i, static_cast<size_t>(count), static_cast<float>(run.width));
    i += count;
  }
  para.maxDotWidth = top;
  if (repeat && !overwrite) widths[m - 1] = kept;
  return base + static_cast<size_t>(n);
}

// placeLineDots' dots of one width for a stamping that reads every
// `every`-th dot of the lists: only the points at an index that is a
// multiple of `every`, and the last (the next segment's repeat test and the
// stamping's tail read it), are written; the others are left unwritten.
// After s steps Bresenham's minor coordinate has moved floor((2 minor s +
// major) / (2 major)) times, so each point is found without the walk.
[[gnu::always_inline]] inline size_t placeEveryLineDot(DRAW_PARA& para, size_t m, bool repeat,
                                                       const PointInfo2Draw* p1, const PointInfo2Draw* p2, int n,
                                                       int width, size_t every) {
  kelvoPoint* const points = para.dotPoints.data();
  float* const widths = para.dotWidths.data();
  const size_t base = repeat ? m - 1 : m;
  const int dx = std::abs(p2->x - p1->x), dy = std::abs(p2->y - p1->y);
  const int sx = p2->x >= p1->x ? 1 : -1, sy = p2->y >= p1->y ? 1 : -1;
  const bool alongX = !(dy > dx);
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  const auto w = static_cast<float>(width);
  const size_t last = static_cast<size_t>(n) - 1;
  // A repeated first point keeps the last dot's place and width.
  size_t s = (every - base % every) % every;
  if (repeat && s == 0) s = every;
  for (; s < last; s += every) {
    const int64_t along = static_cast<int64_t>(s), across = (2 * minor * along + major) / (2 * major);
    const int64_t x = p1->x + sx * (alongX ? along : across), y = p1->y + sy * (alongX ? across : along);
    points[base + s] = kelvoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    widths[base + s] = w;
  }
  if (!(repeat && last == 0)) {
    points[base + last] = kelvoPoint{static_cast<int16_t>(p2->x), static_cast<int16_t>(p2->y)};
    widths[base + last] = w;
  }
  para.maxDotWidth = std::max(para.maxDotWidth, width);
  return base + static_cast<size_t>(n);
}

// The dots of the segment's n Bresenham points (segmentPointCount) from p1 to
// p2, appended as addDot appends them point by point; widthRun(remaining)
// gives the width of the next points and how many of them (1 to remaining)
// take it, called in order until the n points are given. Bresenham's points
// never repeat their predecessor (every step moves along the major axis), so
// only the first point can equal the list's last dot, and it then takes that
// dot's place, its width overwritten or kept. The lists grow once a segment.
template <typename Runs>
void appendLineDots(DRAW_PARA& para, const PointInfo2Draw* p1, const PointInfo2Draw* p2, int n, bool overwrite,
                    Runs&& widthRun) {
  if (n <= 0) return;
  GrowList<kelvoPoint>& points = para.dotPoints;
  GrowList<float>& widths = para.dotWidths;
  if (points.size() != widths.size()) {
    // Lists out of step: addDot's own rule.
    WidthRun run{0, 0};
    int remaining = n;
    bresenham::walk(p1->x, p1->y, p2->x, p2->y, [&](int x, int y) {
      if (run.count == 0) run = widthRun(remaining);
      addDot(para, kelvoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, run.width, overwrite);
      --run.count;
      --remaining;
    });
    return;
  }
  const size_t m = points.size();
  const bool repeat = repeatsLastDot(para, m, p1);
  const size_t size = (repeat ? m - 1 : m) + static_cast<size_t>(n);
  points.resize(size);
  widths.resize(size);
  placeLineDots(para, m, repeat, p1, p2, n, overwrite, widthRun);
}

// Widens the stroke's written box by a box of the target (bytes, bit rows):
// x0..x1, y0..y1 inclusive, clipped to the target, where every write lands.
void noteInk(DRAW_PARA& para, const CIMAGE* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// The same for the sub-pixel square c +- r (8 sub-pixels a byte).
void noteSubpixelInk(DRAW_PARA& para, const CIMAGE* target, cv::Point c, int r);

}  // namespace drawline_detail
