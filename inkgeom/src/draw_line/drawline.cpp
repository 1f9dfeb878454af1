// The byte drawer: a segment of a stroke stamped with its pen's tip straight
// into an 8-bit image (drawLine), and a whole stroke's segments one after
// another (drawStrokeLines). Takes the segment's (or the stroke's) sample
// records, the stroke's state, the image and its write mask, and the trail
// that lets a disc stamp only what it adds to the last; gives the pixels and
// the state the next segment starts from. Works out each pen's tip and
// target width here; the stamps are bytestamps.h's, the marker's caps
// markercaps.h's.
#include "draw_line/drawline.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bytestamps.h"
#include "linewidth_internal.h"
#include "markercaps.h"
#include "pentip_internal.h"
#include "segmentstart.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/linewidth.h"
#include "draw_line/pentip.h"
#include "draw_line/sparsetrail.h"

using namespace drawline_detail;

namespace {

// Square side and margin of pens 0 and 5 at the draw scale.
void squareSize(int side, int A, int scale, int& h, int& N) {
  if (scale == 1) {
    h = A;
    N = std::max(side, 1);
    return;
  }
  const int64_t L = static_cast<int64_t>(side) * scale;
  const int64_t E = std::max<int64_t>(L / 2, 1);
  if (E > 100) {
    h = 100;
    N = 200;
  } else {
    h = static_cast<int>(E);
    N = std::max(static_cast<int>(L), 1);
  }
}

// Whether the square of a point (x - h .. x - h + N - 1 on each axis) lies
// inside the image, the point well inside for h (the point test keeps it).
[[gnu::always_inline]] inline bool squareInside(int x, int y, int h, int N, int width, int height) {
  const kelvoPoint p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  return wellInside(p, h, width, height) && x - h >= 0 && y - h >= 0 && x - h + N <= width && y - h + N <= height;
}

// The pressure pens' tip under a resize factor other than 1.
void resizePressureTip(Segment& s, int thickness, double factor) {
  if (factor > 0 && factor != 1) {
    s.l = roundToInt(roundToInt(2.0 * thickness / factor) / 100.0);
    s.m = s.l / 2;
    s.A = std::min(std::max(s.m, 1), kMaxRing);
  }
}

// A disc pen's target width from its width W (tip length l for pen 11).
int discTarget(int W, int pen, int l, int scale) {
  if (W <= 0) W = 1;
  if (W >= kMaxRing + 1) W = kMaxRing;
  if (pen == 11) W = std::min(l, kMaxRing);
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(W) * scale, kMaxRing));
}

}  // namespace

void drawLine(CIMAGE* image, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state, CIMAGE* mask,
              bool keepDarkerSwitch, kelvoPoint* scratch, int scale, bool outside, double factor) {
  drawLine(image, p1, p2, state, mask, keepDarkerSwitch, scratch, scale, outside, factor, nullptr);
}

void drawLine(CIMAGE* image, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state, CIMAGE* mask,
              bool keepDarkerSwitch, kelvoPoint* scratch, int scale, bool outside, double factor, DiscTrail* trail) {
  if (!usable(p1, p2, state, scratch)) return;
  Segment s = beginSegment(p1, p2, state, keepDarkerSwitch);
  const int pen = p2->penType;
  // A trail's disc and square pens may walk the segment instead of laying it
  // out, where laying it out would log nothing (the log lines keep their
  // order).
  // Pens 0, 1, 2, 5, 7 and 8 to 11 as bits; ends within 16 bits, so at most
  // 65536 points a segment.
  constexpr unsigned kWalkingPens = 0xFA7;
  auto in16 = [](int v) { return static_cast<unsigned>(v - INT16_MIN) <= static_cast<unsigned>(UINT16_MAX); };
  const bool walkable = trail != nullptr && !outside && image != nullptr && static_cast<unsigned>(pen) < 12 &&
                        ((kWalkingPens >> pen) & 1) && in16(p1->x) && in16(p1->y) && in16(p2->x) && in16(p2->y) &&
                        std::max(std::abs(p1->x - p2->x), std::abs(p1->y - p2->y)) < maxPointSizeBetween2Points;
  // Whether the segment's points stand laid out in scratch; if not, its
  // first point does, and s.n counts them.
  bool laidOut = !walkable;
  if (walkable) {
    s.n = std::max(std::abs(p1->x - p2->x), std::abs(p1->y - p2->y)) + 1;
    scratch[0].x = static_cast<int16_t>(p1->x);
    scratch[0].y = static_cast<int16_t>(p1->y);
  } else {
    s.n = layOutLine(p1, p2, scratch);
  }
  // The walk needs every point well inside for the widest disc the hold may
  // take: its ends are, as the points lie in their box.
  auto walkOrLayOut = [&](int target, bool pencilMargin) __attribute__((always_inline)) {
    if (laidOut) return;
    const int half = widestHalf(target, state, pencilMargin);
    if (wellInside(kelvoPoint{static_cast<int16_t>(p1->x), static_cast<int16_t>(p1->y)}, half, image->width,
                   image->height) &&
        wellInside(kelvoPoint{static_cast<int16_t>(p2->x), static_cast<int16_t>(p2->y)}, half, image->width,
                   image->height))
      return;
    layOutLine(p1, p2, scratch);
    laidOut = true;
  };
  const int colour = p2->penColor;
  if (pen < 0 || pen > 11) return;
  switch (pen) {
    case 0:
    case 5: {
      const int side = pen == 0 ? (s.l > 3 ? s.l - 1 : s.l) : s.l;
      int h, N;
      squareSize(side, s.A, scale, h, N);
      if (pen == 0 || g_markDirction == MARK_PEN_DIRECTION_DOT) {
        // A square's pixels: x - h .. x - h + N - 1, the same for y.
        if (trail != nullptr) trail->reach.widen(h, h, N - h - 1);
        if (!laidOut && !(squareInside(p1->x, p1->y, h, N, image->width, image->height) &&
                          squareInside(p2->x, p2->y, h, N, image->width, image->height))) {
          layOutLine(p1, p2, scratch);
          laidOut = true;
        }
        squarePoints(image, mask, scratch, s.n, state, s, h, N, colour, outside,
                     trail != nullptr && mask != nullptr && trail->maskOpen(mask->p), p1, p2, laidOut);
        return;
      }
      if (!laidOut) {
        layOutLine(p1, p2, scratch);
        laidOut = true;
      }
      if (trail != nullptr) trail->reach.giveUp();
      if (g_markDirction == MARK_PEN_DIRECTION_BAR_1) {
        for (int i = 0; i < s.n; ++i)
          draw_dot_rectangle(image, state, scratch[i].x - h, scratch[i].y - 3, 7, N, colour, mask, s.keepDarker,
                             outside, false);
      } else if (g_markDirction == MARK_PEN_DIRECTION_BAR_2) {
        for (int i = 0; i < s.n; ++i)
          draw_dot_rectangle(image, state, scratch[i].x - 3, scratch[i].y - h, N, 7, colour, mask, s.keepDarker,
                             outside, false);
      }
      return;
    }
    case 3:
      if (trail != nullptr) trail->reach.giveUp();
      gridPoints(image, mask, scratch, s.n, s, colour);
      return;
    case 4:
      if (trail != nullptr) trail->reach.giveUp();
      dashPoints(image, mask, scratch, s.n, state);
      return;
    case 6:
    case 7: {
      const int W = std::min(std::max(scaledWidth(get_line_width(s.first, s.A, p1, p2), factor), 1), kMaxRing);
      const int T = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(W) * scale, kMaxRing));
      int last;
      walkOrLayOut(T, true);
      discPoints(image, mask, scratch, s.n, p1, p2, state, T, pen == 6, true, false, outside, last, trail, laidOut);
      return;
    }
    default:
      break;
  }
  // Disc pens 1, 2, 8, 9, 10 and 11.
  int W = s.A;
  if (pen == 1 || pen == 2) {
    resizePressureTip(s, p2->thickness, factor);
    W = scaledWidth(linewidth_detail::pressurePenWidth(s.first, s.A, p1, p2), factor);
  }
  const int T = discTarget(W, pen, s.l, scale);
  int w = T;
  walkOrLayOut(T, false);
  discPoints(image, mask, scratch, s.n, p1, p2, state, T, false, false, s.keepDarker, outside, w, trail, laidOut);
  if (pen != 11) return;
  markerSegmentCaps(image, mask, p1, p2, state, w, colour, trail);
}

namespace {

// What drawLine works out alike for every segment of a disc pen's stroke
// after its first: the tip, the width of the pens whose width is their tip's,
// the canvas the trail holds and the colour's rule.
struct DiscStroke {
  int pen = 0;
  int A = 1;       // drawLine's s.A, after the resize for pens 1 and 2
  int fixed = 0;   // the target width of pens 8 to 11
  bool keepDarker = false;
  const ByteCanvas* canvas = nullptr;
  int width = 0, height = 0;  // the image's
  int minWidthCount = 0;      // controlMinWidth, which no stamp changes
  bool follows = false;       // the trail's follow stamps the discs
  // Pens 1 and 2: the lookup's line width, and its table row once listed,
  // where both records are of one digitiser type.
  uint8_t lineWidth = 0;
  bool rowFits = false;
  linewidth_detail::PressureRow row;
};

// Whether the stroke's later segments may take discSegment: a disc pen drawn
// through a trail that holds the canvas, in a plain colour, every later
// segment's first point not the stroke's first.
bool discStroke(CIMAGE* image, CIMAGE* mask, const PointInfo2Draw* p2, PointStateInfo* state, kelvoPoint* scratch,
                int scale, double factor, DiscTrail* trail, DiscStroke& d) {
  const int pen = p2->penType;
  if (trail == nullptr || image == nullptr || state == nullptr || scratch == nullptr) return false;
  if (!(pen == 1 || pen == 2 || (pen >= 7 && pen <= 11))) return false;
  d.canvas = trail->heldCanvas(image, mask);
  if (d.canvas == nullptr || p2->penColor < 0 || p2->penColor > 255) return false;
  Segment s;
  tipSize(p2->thickness, s);
  d.pen = pen;
  d.keepDarker = (pen == 5 || pen == 11) && p2->penColor < 254;
  if (pen == 1 || pen == 2) resizePressureTip(s, p2->thickness, factor);
  d.A = s.A;
  d.lineWidth = linewidth_detail::pressureLineWidth(s.A);
  d.fixed = discTarget(s.A, pen, s.l, scale);
  // Every target at least 1: the discs are stamped.
  if (scale < 1 || scale > kMaxRing || d.fixed < 1) return false;
  d.width = image->width;
  d.height = image->height;
  d.minWidthCount = controlMinWidth;
  trail->begin(*d.canvas, p2->penColor, d.keepDarker);
  d.follows = trail->follows(*d.canvas);
  return true;
}

// drawLine(image, p1, p2, state, mask, false, scratch, scale, false, factor,
// trail) for the segment of a discStroke from p1, not the stroke's first
// point, to p2, whose ends lie within 16 bits and less than the scratch
// buffer apart (major: the longer axis's distance). preWidth and
// sameWidthCount: the state's, held by the caller; boxMargin: the largest
// half for which every point of the stroke lies well inside.
[[gnu::always_inline]] inline void discSegment(DiscStroke& d, CIMAGE* image, CIMAGE* mask, PointInfo2Draw* p1,
                                               PointInfo2Draw* p2, PointStateInfo* state, kelvoPoint* scratch,
                                               int scale, double factor, DiscTrail* trail, int major, int& preWidth,
                                               int& sameWidthCount, int& widestWalked, int64_t boxMargin) {
  const bool speed = d.pen == 7;
  int T = d.fixed;
  if (d.pen <= 2) {
    const uint16_t pressure = linewidth_detail::segmentPressure(p1, p2);
    int W = d.row.slots != nullptr
                ? linewidth_detail::rowWidth(d.row, false, p2->walcomEmrType, 0, pressure, d.lineWidth)
                : linewidth_detail::pressureMapWidth(false, p2->walcomEmrType, 0, pressure, d.lineWidth);
    // The row is listed by the first lookup of it.
    if (d.row.slots == nullptr && d.rowFits)
      d.row = linewidth_detail::listedPressureRow(p2->walcomEmrType, d.lineWidth);
    W = scaledWidth(W, factor);
    W = std::min(std::max(W, 1), kMaxRing);
    T = std::min(W * scale, kMaxRing);
  } else if (speed) {
    // d.A is 1 .. 202 and the ends lie within 16 bits.
    const int W = std::min(std::max(scaledWidth(linewidth_detail::speedSegmentWidth(d.A, p1, p2), factor), 1), kMaxRing);
    T = std::min(W * scale, kMaxRing);
  }
  const int widest = std::max(T, preWidth), half = speed ? widest : (widest + 1) / 2;
  // The ends, within 16 bits.
  const int ax = p1->x, ay = p1->y, bx = p2->x, by = p2->y;
  // wellInside for both ends (half is 1 .. 202): half + 1 < x < width - 1 - half,
  // and the same for y.
  const int low = half + 2, spanX = d.width - 2 - half - low, spanY = d.height - 2 - half - low;
  auto within = [&](int x, int y) {
    return static_cast<unsigned>(x - low) <= static_cast<unsigned>(spanX) &&
           static_cast<unsigned>(y - low) <= static_cast<unsigned>(spanY);
  };
  if (!(half <= boxMargin || (spanX >= 0 && spanY >= 0 && within(ax, ay) && within(bx, by)))) {
    // Some point may leave the image's margin: laid out and tested one by one.
    state->preWidth = preWidth;
    state->sameWidthCount = sameWidthCount;
    layOutLine(p1, p2, scratch);
    int w = T;
    discPoints(image, mask, scratch, major + 1, p1, p2, state, T, false, speed, d.keepDarker, false, w, trail, true,
               d.canvas);
    preWidth = state->preWidth;
    sameWidthCount = state->sameWidthCount;
    if (d.pen == 11) markerSegmentCaps(image, mask, p1, p2, state, w, p2->penColor, trail);
    return;
  }
  // discPoints' steps where every point lies well inside: the hold at the
  // first point, its disc, and the walk at the width it holds. The reach
  // grows with the widest width, so the caller widens it once by the
  // widest of these segments.
  widestWalked = std::max(widestWalked, widest);
  int w = T;
  if (preWidth > w) {
    w = preWidth;
    if (sameWidthCount > d.minWidthCount) {
      w = preWidth - 1;
      preWidth = w;
      sameWidthCount = 0;
    }
  }
  const int k0 = firstRing(p2, w, false);
  if (d.follows) {
    trail->follow(*d.canvas, ax, ay, bx, by, k0, w);
  } else {
    trail->stamp(*d.canvas, ax, ay, k0, w, true);
    if (major > 0) trail->walk(*d.canvas, bx, by, k0, w);
  }
  countWidth(preWidth, sameWidthCount, w);
  sameWidthCount += major;
  if (d.pen == 11 && markerCapDue(p2, state)) {
    state->preWidth = preWidth;
    state->sameWidthCount = sameWidthCount;
    markerSegmentCaps(image, mask, p1, p2, state, w, p2->penColor, trail);
  }
}

// What drawLine works out alike for every segment of a square pen's stroke
// (pen 0, or pen 5 drawing squares) after its first: the square, the colour's
// rule, whether the mask is open. The first segment widened the trail's
// reach by the square.
struct SquareStroke {
  Segment s;
  int h = 0, N = 0;
  bool openMask = false;
};

bool squareStroke(CIMAGE* image, CIMAGE* mask, const PointInfo2Draw* p2, PointStateInfo* state, kelvoPoint* scratch,
                  int scale, DiscTrail* trail, SquareStroke& q) {
  const int pen = p2->penType;
  if (trail == nullptr || image == nullptr || state == nullptr || scratch == nullptr) return false;
  if (!(pen == 0 || (pen == 5 && g_markDirction == MARK_PEN_DIRECTION_DOT))) return false;
  tipSize(p2->thickness, q.s);
  // The darker of black is black: black squares are written as they are.
  q.s.keepDarker = pen == 5 && p2->penColor < 254 && p2->penColor != 0;
  const int side = pen == 0 ? (q.s.l > 3 ? q.s.l - 1 : q.s.l) : q.s.l;
  squareSize(side, q.s.A, scale, q.h, q.N);
  q.openMask = mask != nullptr && trail->maskOpen(mask->p);
  return true;
}

// drawLine(image, p1, p2, state, mask, false, scratch, scale, false, factor,
// trail) for the segment of a squareStroke from p1, not the stroke's first
// point, to p2, whose ends lie within 16 bits and less than the scratch
// buffer apart (major: the longer axis's distance).
[[gnu::always_inline]] inline void squareSegment(const SquareStroke& q, CIMAGE* image, CIMAGE* mask,
                                                 PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state,
                                                 kelvoPoint* scratch, int major) {
  bool laidOut = false;
  if (!(squareInside(p1->x, p1->y, q.h, q.N, image->width, image->height) &&
        squareInside(p2->x, p2->y, q.h, q.N, image->width, image->height))) {
    layOutLine(p1, p2, scratch);
    laidOut = true;
  }
  Segment s = q.s;
  squarePoints(image, mask, scratch, major + 1, state, s, q.h, q.N, p2->penColor, false, q.openMask, p1, p2,
               laidOut, true);
}

}  // namespace

void drawStrokeLines(CIMAGE* image, CIMAGE* mask, kelvoPoint* scratch, const std::vector<cv::Point>& points,
                     const std::vector<uint16_t>& pressures, int missingPressure, PointInfo2Draw*& prev,
                     PointInfo2Draw*& cur, PointStateInfo* state, int scale, double factor, DiscTrail* trail) {
  const size_t count = points.size();
  const StrokeSamples samples{points.data(), pressures.data(), pressures.size(), count, missingPressure};
  auto take = [&samples](PointInfo2Draw* r, size_t i) { samples.take(r, i); };
  size_t i = 1;
  // The first segment sets the stroke's state up and begins the trail.
  if (i < count) {
    take(cur, i);
    drawLine(image, prev, cur, state, mask, false, scratch, scale, false, factor, trail);
    std::swap(prev, cur);
    ++i;
  }
  auto in16 = [](int v) { return static_cast<unsigned>(v - INT16_MIN) <= static_cast<unsigned>(UINT16_MAX); };
  DiscStroke d;
  if (i < count && discStroke(image, mask, prev, state, scratch, scale, factor, trail, d)) {
    d.rowFits = (d.pen == 1 || d.pen == 2) && prev->walcomEmrType == cur->walcomEmrType;
    if (d.rowFits) d.row = linewidth_detail::listedPressureRow(prev->walcomEmrType, d.lineWidth);
    int preWidth = state->preWidth, sameWidthCount = state->sameWidthCount, widestWalked = 0;
    // The records in locals: the pixel writes would make the compiler read
    // the caller's pointers again.
    PointInfo2Draw* p1 = prev;
    PointInfo2Draw* p2 = cur;
    // The box of the points from the segment's first: within 16 bits and
    // less than the scratch buffer wide, every segment may be walked; a disc
    // of half-width up to the box's margin lies well inside at each point.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (size_t k = i - 1; k < count; ++k) {
      minX = std::min(minX, points[k].x);
      maxX = std::max(maxX, points[k].x);
      minY = std::min(minY, points[k].y);
      maxY = std::max(maxY, points[k].y);
    }
    const bool boxWalkable = minX >= INT16_MIN && minY >= INT16_MIN && maxX <= INT16_MAX && maxY <= INT16_MAX &&
                             maxX - minX < maxPointSizeBetween2Points && maxY - minY < maxPointSizeBetween2Points;
    const int64_t boxMargin = std::min(std::min<int64_t>(minX - 2, int64_t{d.width} - 2 - maxX),
                                       std::min<int64_t>(minY - 2, int64_t{d.height} - 2 - maxY));
    for (; i < count; ++i) {
      take(p2, i);
      const int major = std::max(std::abs(p1->x - p2->x), std::abs(p1->y - p2->y));
      if (boxWalkable ||
          (in16(p1->x) && in16(p1->y) && in16(p2->x) && in16(p2->y) && major < maxPointSizeBetween2Points)) {
        discSegment(d, image, mask, p1, p2, state, scratch, scale, factor, trail, major, preWidth, sameWidthCount,
                    widestWalked, boxMargin);
      } else {
        // Laying the segment out logs: drawLine's way.
        state->preWidth = preWidth;
        state->sameWidthCount = sameWidthCount;
        drawLine(image, p1, p2, state, mask, false, scratch, scale, false, factor, trail);
        preWidth = state->preWidth;
        sameWidthCount = state->sameWidthCount;
      }
      std::swap(p1, p2);
    }
    prev = p1;
    cur = p2;
    state->preWidth = preWidth;
    state->sameWidthCount = sameWidthCount;
    if (widestWalked > 0) {
      const int reach = std::min(widestWalked, kMaxRing) / 2;
      trail->reach.widen(d.pen == 7 ? widestWalked : (widestWalked + 1) / 2, reach, reach);
    }
    return;
  }
  SquareStroke q;
  if (i < count && squareStroke(image, mask, prev, state, scratch, scale, trail, q)) {
    for (; i < count; ++i) {
      take(cur, i);
      const int major = std::max(std::abs(prev->x - cur->x), std::abs(prev->y - cur->y));
      if (in16(prev->x) && in16(prev->y) && in16(cur->x) && in16(cur->y) && major < maxPointSizeBetween2Points) {
        squareSegment(q, image, mask, prev, cur, state, scratch, major);
      } else {
        drawLine(image, prev, cur, state, mask, false, scratch, scale, false, factor, trail);
      }
      std::swap(prev, cur);
    }
    return;
  }
  for (; i < count; ++i) {
    take(cur, i);
    drawLine(image, prev, cur, state, mask, false, scratch, scale, false, factor, trail);
    std::swap(prev, cur);
  }
}
