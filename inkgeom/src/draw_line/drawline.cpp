#include "draw_line/drawline.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "bresenham.h"
#include "linewidth_internal.h"
#include "pentip_internal.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/linewidth.h"
#include "draw_line/pentip.h"
#include "draw_line/renderimage.h"
#include "draw_line/sparsetrail.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

namespace {

constexpr int kMaxRing = 202;
// Widest collected dot, in sub-pixels.
constexpr int kMaxDotWidth = 872;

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

bool fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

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

// segmentPointCount's checks and their log lines, for a segment that may be refused.
[[gnu::noinline]] int refusedPointCount(const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  if (!fits16(p1->x) || !fits16(p1->y) || !fits16(p2->x) || !fits16(p2->y)) {
    LOG_FIRST_N(ERROR, 3) << "segment end outside the 16-bit range " << p1->x << "," << p1->y << " " << p2->x << ","
                          << p2->y;
    return 0;
  }
  if (bresenham::pointCount(p1->x, p1->y, p2->x, p2->y) > maxPointSizeBetween2Points) {
    int n = 0;
    getLinePoints(p1->x, p1->y, p2->x, p2->y, nullptr, &n);  // logs the refusal
    return 0;
  }
  return static_cast<int>(bresenham::pointCount(p1->x, p1->y, p2->x, p2->y));
}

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
int layOutLine(const PointInfo2Draw* p1, const PointInfo2Draw* p2, kelvoPoint* scratch) {
  if (!fits16(p1->x) || !fits16(p1->y) || !fits16(p2->x) || !fits16(p2->y)) {
    segmentPointCount(p1, p2);  // logs the refusal
    return 0;
  }
  int n = 0;
  if (scratch == nullptr || bresenham::pointCount(p1->x, p1->y, p2->x, p2->y) > maxPointSizeBetween2Points) {
    getLinePoints(p1->x, p1->y, p2->x, p2->y, scratch, &n);  // logs the refusal
    return n;
  }
  // getLinePoints' walk, here without its checks made above.
  bresenham::layOut16(p1->x, p1->y, p2->x, p2->y, scratch);
  return static_cast<int>(bresenham::pointCount(p1->x, p1->y, p2->x, p2->y));
}

// Copies the context's segment points into the scratch buffer, skipping points
// that 16 bits cannot hold.
int copySegmentPoints(const DRAW_PARA& para, kelvoPoint* scratch) {
  int n = 0;
  for (const cv::Point& p : para.segmentLinePoints) {
    if (n >= maxPointSizeBetween2Points) break;
    if (!fits16(p.x) || !fits16(p.y)) {
      LOG_FIRST_N(ERROR, 3) << "segment point outside the 16-bit range " << p.x << "," << p.y;
      continue;
    }
    scratch[n].x = static_cast<int16_t>(p.x);
    scratch[n].y = static_cast<int16_t>(p.y);
    ++n;
  }
  return n;
}

// The point moved inside the image for a stamp of half-width r; false when outside.
bool testPoint(kelvoPoint& p, int r, CIMAGE* image) {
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
int firstRing(const PointInfo2Draw* p2, int w, bool pencil) {
  if (p2->pointIndex < 1) return 1;
  return pencil ? std::max(w, 2) - 2 : std::max(w, 4) - 3;
}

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

// Step 4 of the width hold: count the points drawn at the current width.
void countWidth(int& preWidth, int& sameWidthCount, int w) {
  if (preWidth == w) {
    ++sameWidthCount;
  } else {
    preWidth = w;
    sameWidthCount = 1;
  }
}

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
void gridPoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, const Segment& s, int colour) {
  const int size = std::min(s.l, 2 * s.A + 1);
  for (int i = 0; i < n; ++i) {
    if (!testPoint(pts[i], s.A, image)) continue;
    drawGridLine(image, pts[i].x - s.A, pts[i].y - s.A, size, colour, mask != nullptr ? mask->p : nullptr);
  }
}

// Pen 4: a black dash whenever a point is farther than the spacing from the last dash point.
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

void logCap(cv::Point a, cv::Point b, int colour) {
  LOG_INFO_KEPT << " drawTangentRectangle point1 "
            << "[" << a.x << ", " << a.y << "]"
            << " point2 "
            << "[" << b.x << ", " << b.y << "]"
            << "color " << colour;
}

// Whether the marker's start cap is still to come and comes at the segment
// to p2: the stroke has left its start reference by more than 8.
[[gnu::always_inline]] inline bool startCapDue(const PointStateInfo* state, const PointInfo2Draw* p2) {
  return state->difStartPointX == -1 && state->difStartPointY == -1 &&
         (std::abs(static_cast<int64_t>(state->preStateX) - p2->x) > 8 ||
          std::abs(static_cast<int64_t>(state->preStateY) - p2->y) > 8);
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

// Pens 0 and 5: a square a point; openMask: the mask is 0 throughout.
// laidOut false: the segment's points are not in pts, and the squares of its
// ends (so of all its points) lie inside the image; written in place where
// the canvas is open and the colour plain, else laid out first. drawn: every
// square of the stroke before was stamped (no segment lay outside a clip),
// so the previous square's pixels are all written.
void squarePoints(CIMAGE* image, CIMAGE* mask, kelvoPoint* pts, int n, PointStateInfo* state, Segment& s, int h,
                  int N, int colour, bool outside, bool openMask, const PointInfo2Draw* p1, const PointInfo2Draw* p2,
                  bool laidOut, bool drawn = false) {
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

// The marker's caps of a segment drawn at width w (out of line: their views
// and polygons would weigh on every disc segment's registers).
[[gnu::noinline]] void markerSegmentCaps(CIMAGE* image, CIMAGE* mask, PointInfo2Draw* p1, PointInfo2Draw* p2,
                                         PointStateInfo* state, int w, int colour, DiscTrail* trail) {
  // The caps' views, made when a cap is drawn; at once where making them
  // logs a refusal, as it always did.
  cv::Mat imageView, maskView;
  bool viewed = false;
  auto views = [&] {
    if (viewed) return;
    imageView = cimage2Mat(image);
    maskView = cimage2Mat(mask);
    viewed = true;
  };
  if (!ByteCanvas(image, mask, false).ok()) views();
  const bool secondVariant = state->straightLineFlag == 1;
  markerCaps(p1, p2, state, p2->pointIndex == -1, state->fillDirFlag == 1, [&](cv::Point at, cv::Point away) {
    // The second cap's pixels are not followed; the first's lie in the box
    // its fill reports.
    if (trail != nullptr && secondVariant) trail->reach.giveUp();
    views();
    if (secondVariant) {
      drawTangentRectangleVer2(imageView, maskView, at, away, w, colour, false);
      return;
    }
    const cv::Rect box = capVer1(imageView, maskView, at, away, w, colour);
    if (trail != nullptr && box.width > 0 && box.height > 0)
      trail->reach.cover(box.x, box.y, int64_t{box.x} + box.width - 1, int64_t{box.y} + box.height - 1);
  });
}

// Whether markerCaps draws a cap at the segment to p2: the start cap still
// pending and p2 more than 8 from the start reference on an axis, or the
// stroke's last segment. Where it draws none it changes nothing, and over a
// canvas that is usable markerSegmentCaps makes no views: it may be skipped.
[[gnu::always_inline]] inline bool markerCapDue(const PointInfo2Draw* p2, const PointStateInfo* state) {
  if (p2->pointIndex == -1) return true;
  const bool startPending = state->difStartPointX == -1 && state->difStartPointY == -1;
  return startPending && (std::abs(static_cast<int64_t>(state->preStateX) - p2->x) > 8 ||
                          std::abs(static_cast<int64_t>(state->preStateY) - p2->y) > 8);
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

bool usable(PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state, kelvoPoint* scratch) {
  return p1 != nullptr && p2 != nullptr && state != nullptr && scratch != nullptr;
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

namespace {

// Dots of one point: a point equal to the list's last dot is skipped, or its
// width overwritten.
void addDot(DRAW_PARA& para, const kelvoPoint& p, int width, bool overwrite) {
  if (!para.dotPoints.empty() && para.dotPoints.back().x == p.x && para.dotPoints.back().y == p.y) {
    if (overwrite) para.dotWidths.back() = static_cast<float>(width);
  } else {
    para.dotPoints.push_back(p);
    para.dotWidths.push_back(static_cast<float>(width));
  }
  para.maxDotWidth = std::max(para.maxDotWidth, width);
}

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
void noteInk(DRAW_PARA& para, const CIMAGE* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (target == nullptr) return;
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, static_cast<int64_t>(target->width) - 1);
  y1 = std::min<int64_t>(y1, static_cast<int64_t>(target->height) - 1);
  if (x1 < x0 || y1 < y0) return;
  para.strokeInk = uniteRects(para.strokeInk, cv::Rect(static_cast<int>(x0), static_cast<int>(y0),
                                                       static_cast<int>(x1 - x0 + 1), static_cast<int>(y1 - y0 + 1)));
}

// The same for the sub-pixel square c +- r (8 sub-pixels a byte).
void noteSubpixelInk(DRAW_PARA& para, const CIMAGE* target, cv::Point c, int r) {
  const int64_t x = c.x, y = c.y;
  noteInk(para, target, (x - r) >> 3, y - r, (x + r) >> 3, y + r);
}

// The mean pressure of a segment as a 16-bit reading, out-of-range readings kept out of range.
uint16_t meanPressure(const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  const int64_t mean = (static_cast<int64_t>(p1->pressure) + p2->pressure) / 2;
  return mean < 0 || mean > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(mean);
}

int pressureBase(const PointInfo2Draw* p2, double factor) {
  const int t = factor > 0 && factor != 1 ? roundToInt(p2->thickness / factor) : p2->thickness;
  return std::max(hundredths(t), -2) + 3;
}

// The collectors' packed target as the point test sees it: one column per
// sub-pixel bit.
CIMAGE bitColumns(const CIMAGE* packed) {
  CIMAGE view = *packed;
  view.width = static_cast<int>(std::min<int64_t>(8LL * packed->width, INT16_MAX));
  return view;
}

// The longest run of points a row apart in one column stamped as one swept disc.
constexpr int kSweptRows = 8;

// Rings k0 .. k1 (ring indices) as rows of bytes of a packed target, for
// each of the eight sub-byte columns (cx & 7) a centre can take: a stamp is
// then one OR of a few bytes a row instead of a write a bit.
struct PackedRings {
  int k0 = 0, k1 = 0;
  int dxMin = 0, dxMax = 0, dyMin = 0, dyMax = 0;  // the rings' extent around the centre
  int rows = 0;
  int reach = 0;  // the largest |dx| or |dy|
  struct Phase {
    int first = 0;   // first byte, counted from the centre's byte
    int bytes = 0;   // bytes of a row that hold ink
    int stride = 0;  // bytes kept a row: `bytes` rounded up to whole 8-byte words
    std::vector<unsigned char> data;  // rows x stride
    // One-word rows only: swept[k] the union of the rows and the rows moved
    // down by 1 .. k - 1 (rows + k - 1 rows), the discs of k points a row
    // apart in one column; k from 2 to kSweptRows.
    std::vector<unsigned char> swept[kSweptRows + 1];
    // One-word rows only: pair[dy + 1] the union of the disc and the disc
    // of the point at (+1, dy), from the upper point's row (rows + |dy|
    // rows, and a zero row for dy 0); empty where that union leaves the
    // word.
    std::vector<unsigned char> pair[3];
    // One-word rows only: chain[0][c] the union of the discs of four points
    // a column apart from this phase's column, (j, a_j) for j = 0 .. 3, and
    // chain[1][c] that of four points a row apart, (a_j, j); the steps
    // a_j - a_(j-1) = d_j of one sign (or 0) are coded c = (d_1 + 1) +
    // 3 (d_2 + 1) + 9 (d_3 + 1). Counted from the points' top row and left
    // column (rows + 3 rows, zero past the rows they span); empty where the
    // union leaves the word or the steps change sign, and for four points
    // in one column (chain[1][13]), which the swept unions take.
    std::vector<unsigned char> chain[2][27];
  } phase[8];
};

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
  if (r.dxMin > r.dxMax) {  // no offsets at all
    r.dxMin = r.dxMax = r.dyMin = r.dyMax = 0;
    return r;
  }
  r.rows = r.dyMax - r.dyMin + 1;
  r.reach = std::max({-r.dxMin, r.dxMax, -r.dyMin, r.dyMax});
  for (int phase = 0; phase < 8; ++phase) {
    PackedRings::Phase& p = r.phase[phase];
    p.first = (phase + r.dxMin) >> 3;
    p.bytes = ((phase + r.dxMax) >> 3) - p.first + 1;
    p.stride = (p.bytes + 7) / 8 * 8;
    p.data.assign(static_cast<size_t>(r.rows) * p.stride, 0);
    for (int k = k0; k <= k1; ++k)
      for (int i = 0; i < circleLens[k]; ++i) {
        const int column = phase + circles[k][i][0] - 8 * p.first;
        p.data[static_cast<size_t>(circles[k][i][1] - r.dyMin) * p.stride + (column >> 3)] |=
            static_cast<unsigned char>(128 >> (column & 7));
      }
    if (p.stride != 8) continue;
    for (int k = 2; k <= kSweptRows; ++k) {
      std::vector<unsigned char>& out = p.swept[k];
      out.assign(static_cast<size_t>(r.rows + k - 1) * 8, 0);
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
            const int row = circles[k][i][1] - r.dyMin + (second ? std::max(dy, 0) : std::max(-dy, 0));
            if (column >= 64) {
              fits = false;
              continue;
            }
            out[static_cast<size_t>(row) * 8 + (column >> 3)] |= static_cast<unsigned char>(128 >> (column & 7));
          }
      if (fits) p.pair[dy + 1] = std::move(out);
    }
    for (int c = 0; c < 27; ++c) {
      const int d[3] = {c % 3 - 1, c / 3 % 3 - 1, c / 9 - 1};
      if (std::min({d[0], d[1], d[2]}) < 0 && std::max({d[0], d[1], d[2]}) > 0) continue;
      int a[4] = {0, 0, 0, 0};
      for (int j = 1; j < 4; ++j) a[j] = a[j - 1] + d[j - 1];
      const int low = std::min(a[0], a[3]);
      for (int across = 0; across < 2; ++across) {
        // across 0: point j at column j, row a_j; 1: at column a_j, row j,
        // but for four in one column, which go the swept way.
        if (across == 1 && c == 13) continue;
        std::vector<unsigned char> out(static_cast<size_t>(r.rows + 3) * 8, 0);
        bool fits = true;
        for (int k = k0; k <= k1; ++k)
          for (int i = 0; i < circleLens[k]; ++i)
            for (int j = 0; j < 4; ++j) {
              const int dx = across ? a[j] - low : j, dy = across ? j : a[j] - low;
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

// The pencil's grain along a row of bytes of a packed target for a
// threshold. A byte holds two blocks of 4 bits, the left one of texture index
// i and the right one of i + 37, and the next byte's left block is i + 74;
// the bits that pass are 0xF0 and 0x0F of the byte. As 37 is invertible
// mod 912, every row's grain (indices i, i + 74, ... mod 1824) is a window
// of one of two sequences, by the parity of i: run[p][k] is the byte of
// index p + 74 k, held over two of its periods of 912 so that a window of
// up to 912 bytes from any start needs no wrapping. Built on first use for
// each threshold (thresholds below 0 pass everywhere and from 255 nowhere,
// as the texture is 0 .. 255).
struct GrainRuns {
  static constexpr int kPeriod = 912;
  unsigned char run[2][2 * kPeriod];
  // The sequence and start of the window whose first byte's left block has
  // texture index i (0 .. 1823): p + 74 k = i (mod 1824) with k = i / 2
  // times 37's inverse, mod 912.
  const unsigned char* window(int i) const {
    return run[i & 1] + (static_cast<uint32_t>(i >> 1) * kInverse37) % kPeriod;
  }
  static constexpr uint32_t kInverse37 = 493;
};
static_assert(37 * GrainRuns::kInverse37 % GrainRuns::kPeriod == 1, "37's inverse mod 912");

const GrainRuns& grainRuns(int threshold) {
  thread_local std::unique_ptr<GrainRuns> byThreshold[257];
  threshold = std::min(std::max(threshold, -1), 255);
  std::unique_ptr<GrainRuns>& table = byThreshold[threshold + 1];
  if (table == nullptr) {
    table = std::make_unique<GrainRuns>();
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 2 * GrainRuns::kPeriod; ++k) {
        const int i = (p + 74 * k) % 1824;
        table->run[p][k] = static_cast<unsigned char>((threshold < pencilTexture[i] ? 0xF0 : 0) |
                                                      (threshold < pencilTexture[(i + 37) % 1824] ? 0x0F : 0));
      }
  }
  return *table;
}

// The largest |dx| or |dy| of rings 0 .. k.
int ringReach(int k) {
  static const std::vector<int> reach = [] {
    std::vector<int> r(CIRCLE_RING_COUNT, 0);
    int widest = 0;
    for (int ring = 0; ring < CIRCLE_RING_COUNT; ++ring) {
      for (int i = 0; i < circleLens[ring]; ++i)
        widest = std::max({widest, std::abs(static_cast<int>(circles[ring][i][0])),
                           std::abs(static_cast<int>(circles[ring][i][1]))});
      r[static_cast<size_t>(ring)] = widest;
    }
    return r;
  }();
  return reach[static_cast<size_t>(k)];
}

// The ring ranges stamped so far on this thread (a stroke keeps to one or
// two of them per outer ring).
const PackedRings& packedRings(int k0, int k1) {
  thread_local std::vector<std::unique_ptr<PackedRings>> byOuterRing[CIRCLE_RING_COUNT];
  std::vector<std::unique_ptr<PackedRings>>& list = byOuterRing[k1];
  for (const std::unique_ptr<PackedRings>& r : list)
    if (r->k0 == k0) return *r;
  list.push_back(std::make_unique<PackedRings>(buildPackedRings(k0, k1)));
  return *list.back();
}

// One 8-byte OR of `add` into `at`.
[[gnu::always_inline]] inline void orWord(unsigned char* at, const unsigned char* add) {
  uint64_t v, a;
  std::memcpy(&v, at, 8);
  std::memcpy(&a, add, 8);
  v |= a;
  std::memcpy(at, &v, 8);
}

// ORs rows of one word each (m: 8 bytes a row) into rows of `step` bytes from `at`.
[[gnu::always_inline]] inline void orWordRows(unsigned char* at, int64_t step, const unsigned char* m, int rows) {
  int r = 0;
  for (; r + 2 <= rows; r += 2, at += 2 * step, m += 16) {
    orWord(at, m);
    orWord(at + step, m + 8);
  }
  if (r < rows) orWord(at, m);
}

// ORs a phase's rows into rows of `step` bytes from `at` (the first row's
// first byte); whole words while `room` (the bytes the target has from `at`
// to the end of its row) holds them, else byte by byte.
[[gnu::always_inline]] inline void orRows(unsigned char* at, int64_t step, const PackedRings::Phase& p, int rows,
                                          int64_t room) {
  const unsigned char* m = p.data.data();
  if (p.stride == 8 && room >= 8) {
    orWordRows(at, step, m, rows);
    return;
  }
  if (room >= p.stride) {
    for (int r = 0; r < rows; ++r, at += step, m += p.stride)
      for (int b = 0; b < p.stride; b += 8) orWord(at + b, m + b);
    return;
  }
  for (int r = 0; r < rows; ++r, at += step, m += p.stride)
    for (int b = 0; b < p.bytes; ++b) at[b] |= m[b];
}

// Rings k0 .. k1 around (cx, cy) set as bits of a packed target: a set bit is
// ink, the colour is given when the image is mapped, and the generation masks
// the stroke as a whole. The pencil sets a bit only where its threshold lies
// below the grain, taken per pixel (each block of 4 x 4 bits) as drawLine
// takes it, so that the stroke keeps its grain and only its edges are
// anti-aliased; the halftone colours take no grain, as on byte images.
// Bit by bit: the way of discs that leave the target (PackedStamps takes the
// others).
void stampPackedRings(CIMAGE* packed, int cx, int cy, int k0, int k1, bool grain, int threshold) {
  k0 = ringIndex(k0);
  k1 = ringIndex(k1);
  const int64_t columns = 8LL * packed->width, rows = packed->height;
  for (int k = k0; k <= k1; ++k) {
    const int16_t (*offsets)[2] = circles[k];
    for (int i = 0, n = circleLens[k]; i < n; ++i) {
      const int64_t x = static_cast<int64_t>(cx) + offsets[i][0], y = static_cast<int64_t>(cy) + offsets[i][1];
      if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
      if (grain) {
        int64_t index = (g_pencilSeed + (y >> 2) + 37 * (x >> 2)) % 1824;
        if (index < 0) index += 1824;
        if (!(threshold < pencilTexture[index])) continue;
      }
      packed->p[y * packed->widthStep + (x >> 3)] |= static_cast<unsigned char>(128 >> (x & 7));
    }
  }
}

// The disc stamps of one segment into a packed target. Every stamp ORs bits
// and the pencil's grain depends on the bit's place alone (and the segment's
// threshold), so the segment's ink is the union of its discs, grained once:
// discs inside the target are ORed a row at a time, straight into it or,
// for the grain, into a scratch box that is grained and ORed in at the end.
class PackedStamps {
 public:
  // The held box's rows past its foot, which the pairs and chains may OR
  // zero rows into.
  static constexpr int kSlackRows = 3;
  // The block rows whose grain words finish holds at once.
  static constexpr int kGrainWords = 64;

  PackedStamps(CIMAGE* packed, const PointInfo2Draw* p1, int colour, bool pencil)
      : packed_(packed),
        p1_(p1),
        grain_(pencil && !isHalftone(colour)),
        usable_(packed->p != nullptr && packed->depth == 1),
        columns_(grain_ ? 0 : 8LL * packed->width),
        rows_(grain_ ? 0 : packed->height),
        step_(packed->widthStep),
        boxWidth_(packed->width),
        boxRows_(packed->height) {}

  bool grained() const { return usable_ && grain_; }

  // For the grain: the box (bit columns x0 .. x1, rows y0 .. y1 inclusive)
  // that every disc stamped a row at a time will lie in. The discs are ORed
  // into a cleared copy of the box, which finish grains and ORs into the
  // target; discs that leave the box go bit by bit, grained as they go.
  void holdBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (!usable_ || !grain_) return;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, 8LL * packed_->width - 1);
    y1 = std::min<int64_t>(y1, static_cast<int64_t>(packed_->height) - 1);
    if (x1 < x0 || y1 < y0) {
      columns_ = rows_ = 0;  // every disc bit by bit
      return;
    }
    boxX_ = x0 >> 3;
    boxY_ = y0;
    boxWidth_ = (x1 >> 3) - boxX_ + 1;
    boxRows_ = y1 - y0 + 1;
    columns_ = 8 * boxWidth_;
    rows_ = boxRows_;
    boxWords_ = (boxWidth_ + 7) / 8;
    // A word past the box's words: room for a disc's last word.
    destStep_ = 8 * boxWords_ + 8;
    destRoom_ = destStep_;
    std::vector<unsigned char>& box = scratch();
    box.assign(static_cast<size_t>(destStep_ * (boxRows_ + kSlackRows)), 0);
    dest_ = box.data();
  }

  // The rings of the stamps that follow (ring indices capped as the
  // stamps cap them).
  void rings(int k0, int k1) {
    k0_ = k0;
    k1_ = k1;
    if (!usable_ || k1 < 0) return;
    rings_ = &packedRings(ringIndex(k0), ringIndex(k1));
    // A disc lies inside the target (or the held box) when
    // 0 <= cx - 8 boxX + dxMin <= spanX_ and the same for y: one unsigned
    // compare an axis.
    spanX_ = columns_ - 1 - (rings_->dxMax - rings_->dxMin);
    spanY_ = rows_ - 1 - (rings_->dyMax - rings_->dyMin);
  }

  [[gnu::always_inline]] void stamp(int cx, int cy) {
    if (!usable_ || k1_ < 0) return;
    if (grain_ && !thresholdKnown_) {
      // Taken at the segment's first stamp, where each stamp took it before.
      threshold_ = getThre(p1_->pressure, p1_->walcomEmrType);
      thresholdKnown_ = true;
    }
    const PackedRings& r = *rings_;
    if (r.rows == 0) return;
    const int64_t x = cx - 8 * boxX_, y = cy - boxY_;
    if (spanX_ < 0 || spanY_ < 0 || static_cast<uint64_t>(x + r.dxMin) > static_cast<uint64_t>(spanX_) ||
        static_cast<uint64_t>(y + r.dyMin) > static_cast<uint64_t>(spanY_)) {
      stampPackedRings(packed_, cx, cy, k0_, k1_, grain_, threshold_);
      return;
    }
    stamped_ = true;
    const PackedRings::Phase& p = r.phase[cx & 7];
    const int64_t firstByte = (x >> 3) + p.first;
    orRows(dest_ + (y + r.dyMin) * destStep_ + firstByte, destStep_, p, r.rows, destRoom_ - firstByte);
  }

  // stamp(x, y) for pts[i], pts[i + 1], ... while each lies well inside
  // (low <= x <= low + spanX, the same for y), widening the box of their
  // centres; returns the index of the first point not taken. With the
  // grain, the points lie in the held box (their rings no wider than it
  // was made for).
  // Line: the points are one digital line (each step moves one along the
  // major axis), so four in a row take a chain's union, and the centres'
  // box is that of the run's ends.
  template <bool Line>
  [[gnu::always_inline]] int run(const kelvoPoint* pts, int i, int n, int low, int spanX, int spanY, int& xMin,
                                 int& xMax, int& yMin, int& yMax) {
    if (usable_ && k1_ >= 0 && rings_->rows > 0 && rings_->reach < low && (!grain_ || rows_ > 0)) {
      // Rings reaching no further than the margin: a point well inside has
      // its disc inside the target, and its rows go straight in.
      const PackedRings& r = *rings_;
      // A disc's first byte (x >> 3) + first, row y + dyMin of the target
      // lies at dest_ + origin + y step + that byte; its row has room to the
      // byte `room`.
      const int64_t step = destStep_, room = destRoom_ + boxX_, origin = (r.dyMin - boxY_) * step - boxX_;
      unsigned char* const dest = dest_;
      const int rows = r.rows;
      // The held box has rows to spare below: the pairs and chains OR a
      // fixed count of rows, zero past their own, and the loops' ends are
      // foreseen.
      const bool padded = grain_;
      auto wellInside = [&](int x, int y) {
        return static_cast<unsigned>(x - low) <= static_cast<unsigned>(spanX) &&
               static_cast<unsigned>(y - low) <= static_cast<unsigned>(spanY);
      };
      const int start = i;
      for (; i < n; ++i) {
        const int x = pts[i].x, y = pts[i].y;
        if (!wellInside(x, y)) break;
        if (Line && i + 3 < n && wellInside(pts[i + 3].x, pts[i + 3].y)) {
          // Four points between two well inside: all are. Three apart along
          // an axis, each step moves one along it; their steps across it,
          // taken in the rising order along it, code the chain.
          const kelvoPoint a = pts[i], b = pts[i + 1], c = pts[i + 2], d = pts[i + 3];
          const bool alongX = std::abs(d.x - a.x) == 3;
          int code = 13;
          if (alongX) {
            code = b.x > a.x ? (b.y - a.y + 1) + 3 * (c.y - b.y + 1) + 9 * (d.y - c.y + 1)
                             : (c.y - d.y + 1) + 3 * (b.y - c.y + 1) + 9 * (a.y - b.y + 1);
          } else if (std::abs(d.y - a.y) == 3) {
            code = b.y > a.y ? (b.x - a.x + 1) + 3 * (c.x - b.x + 1) + 9 * (d.x - c.x + 1)
                             : (c.x - d.x + 1) + 3 * (b.x - c.x + 1) + 9 * (a.x - b.x + 1);
          }
          // A column's run goes the swept way, which takes up to eight.
          if (alongX || code != 13) {
            const int left = std::min<int>(a.x, d.x), upper = std::min<int>(a.y, d.y);
            const PackedRings::Phase& q = r.phase[left & 7];
            const std::vector<unsigned char>& u = q.chain[alongX ? 0 : 1][code];
            const int64_t first = (left >> 3) + q.first;
            if (!u.empty() && room - first >= 8) {
              orWordRows(dest + (origin + upper * step + first), step, u.data(),
                         rows + (padded || !alongX ? 3 : std::abs(d.y - a.y)));
              i += 3;
              continue;
            }
          }
        }
        const PackedRings::Phase& p = r.phase[x & 7];
        const int64_t firstByte = (x >> 3) + p.first;
        unsigned char* const at = dest + (origin + y * step + firstByte);
        if (p.stride == 8 && room - firstByte >= 8) {
          // A run of points a row apart in one column: their discs' union
          // is one swept disc.
          if (i + 1 < n && pts[i + 1].x == x && (pts[i + 1].y == y + 1 || pts[i + 1].y == y - 1)) {
            const int dy = pts[i + 1].y - y;
            int j = i + 2;
            while (j < n && j - i < kSweptRows && pts[j].x == x && pts[j].y == pts[j - 1].y + dy) ++j;
            const int k = j - i, upper = dy > 0 ? y : y - (k - 1);
            if (wellInside(x, pts[j - 1].y)) {
              orWordRows(dest + (origin + upper * step + firstByte), step, p.swept[k].data(), rows + k - 1);
              if (!Line) {
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
                yMin = std::min(yMin, upper);
                yMax = std::max(yMax, upper + k - 1);
              }
              i = j - 1;
              continue;
            }
          }
          // A point a column from the next: the two discs' union at once.
          if (i + 1 < n) {
            const int nx = pts[i + 1].x, ny = pts[i + 1].y;
            if ((nx == x + 1 || nx == x - 1) && static_cast<unsigned>(ny - y + 1) <= 2 && wellInside(nx, ny)) {
              const int left = std::min(x, nx), dy = nx > x ? ny - y : y - ny, upper = std::min(y, ny);
              const PackedRings::Phase& q = r.phase[left & 7];
              const std::vector<unsigned char>& both = q.pair[dy + 1];
              const int64_t first = (left >> 3) + q.first;
              if (!both.empty() && room - first >= 8) {
                orWordRows(dest + (origin + upper * step + first), step, both.data(), rows + (padded ? 1 : std::abs(dy)));
                if (!Line) {
                  xMin = std::min(xMin, left);
                  xMax = std::max(xMax, left + 1);
                  yMin = std::min(yMin, upper);
                  yMax = std::max(yMax, upper + std::abs(dy));
                }
                ++i;
                continue;
              }
            }
          }
          orWordRows(at, step, p.data.data(), rows);
        } else {
          orRows(at, step, p, rows, room - firstByte);
        }
        if (!Line) {
          xMin = std::min(xMin, x);
          xMax = std::max(xMax, x);
          yMin = std::min(yMin, y);
          yMax = std::max(yMax, y);
        }
      }
      if (i > start) {
        if (Line) {
          // A line's points lie in the box of its ends.
          xMin = std::min({xMin, static_cast<int>(pts[start].x), static_cast<int>(pts[i - 1].x)});
          xMax = std::max({xMax, static_cast<int>(pts[start].x), static_cast<int>(pts[i - 1].x)});
          yMin = std::min({yMin, static_cast<int>(pts[start].y), static_cast<int>(pts[i - 1].y)});
          yMax = std::max({yMax, static_cast<int>(pts[start].y), static_cast<int>(pts[i - 1].y)});
        }
        stamped_ = true;
        if (grain_ && !thresholdKnown_) {
          // Taken after the run's first stamp, as stamp takes it.
          threshold_ = getThre(p1_->pressure, p1_->walcomEmrType);
          thresholdKnown_ = true;
        }
      }
      return i;
    }
    for (; i < n; ++i) {
      const int x = pts[i].x, y = pts[i].y;
      if (static_cast<unsigned>(x - low) > static_cast<unsigned>(spanX) ||
          static_cast<unsigned>(y - low) > static_cast<unsigned>(spanY))
        break;
      stamp(x, y);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    return i;
  }

  // With the grain: ORs the box's discs into the target where they pass the grain.
  void finish() {
    if (!grain_ || !stamped_) return;
    const int64_t width = boxWidth_, stride = 8 * boxWords_;
    const GrainRuns& runs = grainRuns(threshold_);
    // The target's rows take whole words where they have the room (the
    // box's bytes past its width are clear, whatever grain they meet).
    const bool wholeWords = boxX_ + stride <= packed_->width;
    const int64_t bytes = wholeWords ? stride : width;
    // The grain is the same for the four bit rows of a block row; its
    // texture index, t mod 1824, steps by 1 a block row.
    int64_t t = g_pencilSeed + (boxY_ >> 2) + 74 * boxX_;
    int index = static_cast<int>(t % 1824);
    unsigned char* out = packed_->p + boxY_ * step_ + boxX_;
    const unsigned char* in = dest_;
    const int64_t lead = boxY_ & 3, blockRows = (lead + boxRows_ + 3) >> 2;
    if (bytes == 8 && wholeWords && blockRows <= kGrainWords) {
      // Boxes of one word a row (the most): each block row's grain word,
      // then the rows in one loop.
      uint64_t g[kGrainWords];
      for (int64_t b = 0; b < blockRows; ++b) {
        std::memcpy(&g[b], runs.window(index), 8);
        ++t;
        index = t >= 0 && index + 1 < 1824 ? index + 1 : static_cast<int>(t % 1824);
      }
      for (int64_t y = 0; y < boxRows_; ++y, out += step_, in += destStep_) {
        uint64_t v, ink;
        std::memcpy(&v, out, 8);
        std::memcpy(&ink, in, 8);
        v |= ink & g[(y + lead) >> 2];
        std::memcpy(out, &v, 8);
      }
      return;
    }
    for (int64_t y = 0; y < boxRows_;) {
      const unsigned char* const grain = runs.window(index);
      // The box's rows in this block row end at `end`.
      const int64_t end = std::min(boxRows_, ((boxY_ + y) | 3) + 1 - boxY_);
      if (bytes == 8 && wholeWords) {
        // Boxes of one word a row (the most): the block row's grain word once.
        uint64_t g;
        std::memcpy(&g, grain, 8);
        for (; y < end; ++y, out += step_, in += destStep_) {
          uint64_t v, ink;
          std::memcpy(&v, out, 8);
          std::memcpy(&ink, in, 8);
          v |= ink & g;
          std::memcpy(out, &v, 8);
        }
      } else {
        for (; y < end; ++y, out += step_, in += destStep_) {
          if (stride > GrainRuns::kPeriod) {
            wideRow(out, in, grain, bytes, wholeWords);
          } else {
            orGrained(out, in, grain, bytes, wholeWords);
          }
        }
      }
      ++t;
      index = t >= 0 && index + 1 < 1824 ? index + 1 : static_cast<int>(t % 1824);
    }
  }

 private:
  // out |= in & grain over `bytes` bytes, a word at a time when the rows are
  // of whole words.
  [[gnu::always_inline]] static void orGrained(unsigned char* out, const unsigned char* in,
                                               const unsigned char* grain, int64_t bytes, bool wholeWords) {
    if (wholeWords) {
      for (int64_t b = 0; b < bytes; b += 8) {
        uint64_t v, ink, g;
        std::memcpy(&v, out + b, 8);
        std::memcpy(&ink, in + b, 8);
        std::memcpy(&g, grain + b, 8);
        v |= ink & g;
        std::memcpy(out + b, &v, 8);
      }
    } else {
      for (int64_t b = 0; b < bytes; ++b) out[b] |= in[b] & grain[b];
    }
  }

  // finish's row of `bytes` bytes for a box wider than a grain window: the
  // grain repeats every 912 bytes (74 * 912 = 0 mod 1824), so each 912 bytes
  // take the row's window again.
  static void wideRow(unsigned char* out, const unsigned char* in, const unsigned char* window, int64_t bytes,
                      bool wholeWords) {
    for (int64_t b0 = 0; b0 < bytes; b0 += GrainRuns::kPeriod)
      orGrained(out + b0, in + b0, window, std::min<int64_t>(bytes - b0, GrainRuns::kPeriod), wholeWords);
  }

  static std::vector<unsigned char>& scratch() {
    thread_local std::vector<unsigned char> s;
    return s;
  }

  CIMAGE* packed_;
  const PointInfo2Draw* p1_;
  bool grain_, usable_;
  // Where discs go a row at a time: the target, or the held box.
  int64_t columns_, rows_, step_;
  int64_t boxX_ = 0, boxY_ = 0, boxWidth_ = 0, boxRows_ = 0, boxWords_ = 0;
  // Where the box's first byte is ORed: the target itself, or the grain's
  // cleared copy; its row step and the bytes a row has from the box's left.
  unsigned char* dest_ = packed_->p;
  int64_t destStep_ = step_, destRoom_ = packed_->width;
  const PackedRings* rings_ = nullptr;
  int k0_ = 0, k1_ = -1;
  int64_t spanX_ = -1, spanY_ = -1;
  bool thresholdKnown_ = false, stamped_ = false;
  int threshold_ = 0;
};

// The widest disc of pens 6 and 7 in a packed target: the 202 pixels of
// segment drawing, four bits to a pixel.
constexpr int kMaxPackedDisc = 4 * kMaxRing;

// Discs wider than the ring tables (ring 202), row by row, cut by the rule
// the tables follow: disc k holds the bits whose centres lie within k / 2 of
// its centre, which is a bit's centre for an odd k and the corner to that
// bit's lower right for an even one. Each row is one span of bits.
struct WideDisc {
  int top = 0;                            // dy of rows[0]
  std::vector<std::pair<int, int>> rows;  // dx of each row's first and last bit
};

// The bits dx = left .. right of disc k in row dy (left > right when none).
void discRow(int k, int dy, int& left, int& right) {
  left = 1;
  right = 0;
  if (k <= 0) return;
  const bool even = k % 2 == 0;
  // Odd: (2 dx)^2 + (2 dy)^2 <= k^2; even: (2 dx - 1)^2 + (2 dy - 1)^2 <= k^2.
  const int64_t across = even ? 2LL * dy - 1 : 2LL * dy;
  const int64_t room = static_cast<int64_t>(k) * k - across * across;
  if (room < 0) return;
  int64_t u = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
  while (u * u > room) --u;
  while ((u + 1) * (u + 1) <= room) ++u;
  if (even) {
    const int64_t odd = u % 2 == 1 ? u : u - 1;  // |2 dx - 1| is odd
    if (odd < 0) return;
    left = static_cast<int>((1 - odd) / 2);
    right = static_cast<int>((1 + odd) / 2);
  } else {
    right = static_cast<int>(u / 2);
    left = -right;
  }
}

WideDisc wideDisc(int k) {
  WideDisc d;
  d.top = -(k / 2) - 1;
  for (int dy = d.top; dy <= k / 2 + 1; ++dy) {
    int left = 0, right = 0;
    discRow(k, dy, left, right);
    d.rows.emplace_back(left, right);
  }
  return d;
}

// ORs the bits a .. b of a packed row (`columns` bits); with the pencil's
// grain, only where it passes: `grain`'s window for the row's byte 0 is that
// of texture index grainBase (mod 1824).
void orBitSpan(unsigned char* row, int64_t a, int64_t b, int64_t columns, const GrainRuns* grain, int64_t grainBase) {
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, columns - 1);
  if (a > b) return;
  const int64_t first = a >> 3, last = b >> 3;
  const unsigned char* g = nullptr;
  if (grain != nullptr) {
    // The window of the span's first byte, whose left block has texture
    // index grainBase + 74 first; a span of a disc (102 bytes at most) fits.
    int64_t index = (grainBase + 74 * first) % 1824;
    if (index < 0) index += 1824;
    g = grain->window(static_cast<int>(index));
  }
  for (int64_t byte = first; byte <= last; ++byte) {
    unsigned mask = 0xFF;
    if (byte == first) mask &= 0xFFu >> (a & 7);
    if (byte == last) mask &= 0xFFu << (7 - (b & 7));
    if (g != nullptr) mask &= g[byte - first];
    row[byte] |= static_cast<unsigned char>(mask);
  }
}

// A wide disc around (cx, cy) set as bits of a packed target (the pencil's
// grain as stampPackedRings takes it; bits past the target left out). The
// stroke's discs are set whole, not as rims: a rim of a few bits leaves rows
// of so wide a disc that no later rim crosses. When `previous`, the disc
// around (px, py) is set already and only what this one adds is written.
void stampWideDisc(CIMAGE* packed, const WideDisc& d, int cx, int cy, bool previous, int px, int py,
                   const GrainRuns* grain) {
  if (packed->p == nullptr || packed->depth != 1) return;
  const int64_t columns = 8LL * packed->width, rows = packed->height, count = static_cast<int64_t>(d.rows.size());
  for (int64_t i = 0; i < count; ++i) {
    const std::pair<int, int>& s = d.rows[static_cast<size_t>(i)];
    const int64_t y = static_cast<int64_t>(cy) + d.top + i;
    if (s.first > s.second || y < 0 || y >= rows) continue;
    unsigned char* row = packed->p + y * packed->widthStep;
    const int64_t base = static_cast<int64_t>(g_pencilSeed) + (y >> 2);
    const int64_t a = static_cast<int64_t>(cx) + s.first, b = static_cast<int64_t>(cx) + s.second;
    const int64_t j = y - py - d.top;  // the previous disc's row here
    const std::pair<int, int>* before = previous && j >= 0 && j < count ? &d.rows[static_cast<size_t>(j)] : nullptr;
    if (before == nullptr || before->first > before->second) {
      orBitSpan(row, a, b, columns, grain, base);
      continue;
    }
    const int64_t oa = static_cast<int64_t>(px) + before->first, ob = static_cast<int64_t>(px) + before->second;
    orBitSpan(row, a, std::min(b, oa - 1), columns, grain, base);
    orBitSpan(row, std::max(a, ob + 1), b, columns, grain, base);
  }
}

// Pens 6 and 7 of the collectors: the thickness alone sets the width, which
// follows the previous width one unit per `hold` + 1 points (pen 7 both ways).
// The width is in pixels, as drawLine's, and reaches its 202; the packed
// target has four bits to a pixel, so the discs are four times as wide: the
// ring tables' up to ring 202 (about 50 pixels), WideDisc's past it.
void holdDiscPoints(DRAW_PARA& para, CIMAGE* target, kelvoPoint* pts, int n, const PointInfo2Draw* p1,
                    const PointInfo2Draw* p2, PointStateInfo* state, const Segment& s, int scale, int hold,
                    bool outside) {
  if (target == nullptr) return;
  const bool pencil = p2->penType == 6;
  CIMAGE bits = bitColumns(target);
  PackedStamps stamps(target, p1, p2->penColor, pencil);
  // Held in locals: the stamps' writes would make the compiler read them
  // again after every row.
  int preWidth = state->preWidth, sameWidthCount = state->sameWidthCount;
  int xMin = INT_MAX, xMax = INT_MIN, yMin = INT_MAX, yMax = INT_MIN;
  int boundsWidth = -1, low = 0, spanX = -1, spanY = -1;
  // The furthest the rings of the width reach from their centre, and the
  // furthest of every width stamped.
  int widthReach = 0, reach = 0;
  // The disc of a width past the ring tables, the grain for it and the last
  // point it was set at.
  WideDisc wide;
  const bool grain = pencil && !isHalftone(p2->penColor);
  const GrainRuns* wideGrain = nullptr;
  bool wideSet = false;
  int wideX = 0, wideY = 0;
  int T = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(s.A) * scale, kMaxRing));
  if (stamps.grained() && !outside && n > 0) {
    // The pencil's width only narrows from the larger of its target and the
    // width before: no disc reaches further from its point than that width's rings.
    const int widest = static_cast<int>(std::min<int64_t>(4LL * std::max(T, preWidth), kMaxRing));
    if (widest > 0) {
      int x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
      // A line lies in the box of its ends.
      for (int i = s.line ? n - 1 : 1; i < n; ++i) {
        x0 = std::min<int>(x0, pts[i].x);
        x1 = std::max<int>(x1, pts[i].x);
        y0 = std::min<int>(y0, pts[i].y);
        y1 = std::max<int>(y1, pts[i].y);
      }
      const int boxReach = ringReach(ringIndex(widest));
      stamps.holdBox(x0 - boxReach, y0 - boxReach, x1 + boxReach, y1 + boxReach);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (preWidth > T || (!pencil && preWidth < T)) {
      const int step = preWidth > T ? -1 : 1;
      T = preWidth;
      if (sameWidthCount > hold) {
        T = preWidth + step;
        preWidth = T;
        sameWidthCount = 0;
      }
    }
    const int w = static_cast<int>(std::min<int64_t>(4LL * T, kMaxPackedDisc));
    if (w != boundsWidth) {
      // wellInside's margins for this width: low <= x <= low + spanX, the
      // same for y; and the rings of its stamps.
      boundsWidth = w;
      if (w > kMaxRing) {
        wide = wideDisc(w);
        wideSet = false;
        widthReach = w / 2;
      } else if (w > 0) {
        stamps.rings(firstRing(p2, w, pencil), w);
        widthReach = ringReach(ringIndex(w));
      }
      const int half = std::min(std::max(w, 0), 32000);
      low = half + 2;
      spanX = bits.width - 2 - half - low;
      spanY = bits.height - 2 - half - low;
    }
    if (preWidth == T && !outside && w > 0 && w <= kMaxRing && spanX >= 0 && spanY >= 0) {
      // The width holds for the rest of the segment: the points well inside
      // go as one run, each counted at the width; the first that is not
      // goes the way below.
      const int end = s.line ? stamps.run<true>(pts, i, n, low, spanX, spanY, xMin, xMax, yMin, yMax)
                             : stamps.run<false>(pts, i, n, low, spanX, spanY, xMin, xMax, yMin, yMax);
      if (end > i) reach = std::max(reach, widthReach);
      sameWidthCount += end - i;
      i = end;
      if (i == n) break;
    }
    // Kept in place by the point test, the point lies well inside.
    const bool inside = spanX >= 0 && spanY >= 0 &&
                        static_cast<unsigned>(pts[i].x - low) <= static_cast<unsigned>(spanX) &&
                        static_cast<unsigned>(pts[i].y - low) <= static_cast<unsigned>(spanY);
    if (!inside && !testPoint(pts[i], w, &bits)) continue;
    if (!outside && w > 0) {
      const int x = pts[i].x, y = pts[i].y;
      if (w > kMaxRing) {
        if (grain && wideGrain == nullptr) wideGrain = &grainRuns(getThre(p1->pressure, p1->walcomEmrType));
        stampWideDisc(target, wide, x, y, wideSet, wideX, wideY, wideGrain);
        wideSet = true;
        wideX = x;
        wideY = y;
      } else {
        stamps.stamp(x, y);
      }
      reach = std::max(reach, widthReach);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    countWidth(preWidth, sameWidthCount, T);
  }
  stamps.finish();
  state->preWidth = preWidth;
  state->sameWidthCount = sameWidthCount;
  // The box of every stamp's square, each of which meets the target. The
  // rings of a pen a few pixels wide reach about a dozen sub-pixels from
  // their centre (the widest 404), and the stroke's image is searched and
  // cleared within this box.
  const int m = reach + 1;
  if (xMin <= xMax) noteInk(para, target, (xMin - m) >> 3, yMin - m, (xMax + m) >> 3, yMax + m);
}

// The dot width S of pens 0, 5, 8, 9, 10 and 11 (negative for a negative
// thickness; the dots take 0).
[[gnu::always_inline]] inline int fixedDotWidth(int pen, int thickness, int scale) {
  int S;
  if (pen == 0) {
    const int U = roundToInt(thickness * 0.02 * scale);
    S = static_cast<int>(std::min<int64_t>(4LL * (U > 3 ? U - 1 : U), kMaxDotWidth));
  } else {
    S = roundToInt(thickness * 0.04 * scale);
  }
  S = std::min(S, 869);
  if (pen == 11) S = S >= 0 ? S & ~1 : -((-S + 1) & ~1);
  return S;
}

// What both collectors share: everything but where the points come from and
// the width model of pens 1 and 2 (widthOf: the target width S, then stepping).
// dots(overwrite, widthRun) appends the segment's dots, widthRun as
// appendLineDots takes it.
template <typename Dots, typename PressurePen>
void collect(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state,
             CIMAGE* mask, Segment& s, kelvoPoint* pts, int scale, bool outside, int hold, bool isEnd, Dots&& dots,
             PressurePen&& pressurePen) {
  const int pen = p2->penType;
  if (pen < 0 || pen > 11) return;
  // Dot coordinates are 16-bit: a target whose bit rows do not fit is refused.
  if (target != nullptr && (static_cast<int64_t>(target->width) * 8 > INT16_MAX + 1)) {
    LOG_FIRST_N(ERROR, 3) << "collectDrawPoints target too wide for 16-bit dots " << target->width;
    return;
  }
  switch (pen) {
    case 1:
    case 2:
      pressurePen();
      return;
    case 3:
      gridPoints(target, mask, pts, s.n, s, p2->penColor);
      noteInk(para, target, 0, 0, INT_MAX, INT_MAX);  // anywhere, as far as the box tells
      return;
    case 4:
      dashPoints(target, mask, pts, s.n, state);
      noteInk(para, target, 0, 0, INT_MAX, INT_MAX);
      return;
    case 6:
    case 7:
      holdDiscPoints(para, target, pts, s.n, p1, p2, state, s, scale, hold, outside);
      return;
    default:
      break;
  }
  // Pens 0, 5, 8, 9, 10 and 11: dots of one width.
  const int S = fixedDotWidth(pen, p2->thickness, scale);
  const int width = std::max(S, 0);
  para.maxDotWidth = std::max(para.maxDotWidth, width);
  dots(false, [width](int remaining) { return WidthRun{width, remaining}; });
  if (pen != 11) return;
  // The views are made only for a cap: most segments draw none.
  markerCaps(p1, p2, state, isEnd, true, [&](cv::Point at, cv::Point away) {
    drawTangentRectangle4x4bit(para, cimage2Mat(target), cimage2Mat(mask), at, away, S + 1, p2->penColor, false,
                               state->straightLineFlag != 0);
    // The cap's corners lie within its diameter (and 6.4) of `at`.
    noteSubpixelInk(para, target, at, std::max(S + 1, 1) + 16);
  });
}

// Pens 1 and 2: a segment's dots for the width r that its pressure maps to:
// the target width S, stepped towards point by point from the width the
// state holds (a stroke's first segment starts at S). dots(widthRun) appends
// them, widthRun as appendLineDots takes it.
template <typename Dots>
[[gnu::always_inline]] inline void pressureDots(PointStateInfo* state, bool first, int r, int scale, double factor,
                                                Dots&& dots) {
  const int S = std::max(static_cast<int>(std::min<int64_t>(4LL * scale * scaledWidth(r, factor), INT32_MAX)), 4);
  if (first) {
    state->preWidth = S;
    state->sameWidthCount = 0;
  }
  const bool gradual = scale * factor > 1.5;
  int w = state->preWidth, same = state->sameWidthCount;
  dots([&](int remaining) {
    // One point as the hold takes it ...
    if (w > S) {
      if (same > 6) {
        --w;
        same = 0;
      } else {
        ++same;
      }
    } else if (w < S) {
      if (!gradual) {
        w = S;
      } else if (same > 1) {
        ++w;
        same = 0;
      } else {
        ++same;
      }
    }
    // ... and the points after it that keep its width: all of them at the
    // target, else those before the count passes the hold (6 narrowing, 1
    // widening gradually); none before a jump to a wider target.
    int more = 0;
    if (w == S) {
      more = remaining - 1;
    } else if (w > S || gradual) {
      more = std::min(std::max((w > S ? 7 : 2) - same, 0), remaining - 1);
      same += more;
    }
    return WidthRun{std::min(std::max(w, 0), kMaxDotWidth), 1 + more};
  });
  state->preWidth = w;
  state->sameWidthCount = same;
}

}  // namespace

void collectDrawPoints(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2,
                       PointStateInfo* state, CIMAGE* mask, bool keepDarkerSwitch, kelvoPoint* scratch, int scale,
                       bool outside, double factor) {
  if (!usable(p1, p2, state, scratch)) return;
  Segment s = beginSegment(p1, p2, state, keepDarkerSwitch);
  // The dot pens' points go straight into the dot lists; the others' into
  // the scratch buffer.
  const int pen = p2->penType;
  const bool scratchPen = pen == 3 || pen == 4 || pen == 6 || pen == 7;
  s.n = scratchPen ? layOutLine(p1, p2, scratch) : segmentPointCount(p1, p2);
  s.line = scratchPen;
  auto dots = [&](bool overwrite, auto&& widthRun) { appendLineDots(para, p1, p2, s.n, overwrite, widthRun); };
  collect(para, target, p1, p2, state, mask, s, scratch, scale, outside, 6, p2->pointIndex == -1, dots, [&]() {
    const int base = std::min(std::max(pressureBase(p2, factor), 0), 255);
    const int r = linewidth_detail::pressureMapWidth(s.first, p2->walcomEmrType, 0, meanPressure(p1, p2),
                                                     static_cast<uint8_t>(base));
    pressureDots(state, s.first, r, scale, factor, [&](auto&& widthRun) { dots(true, widthRun); });
  });
}

bool collectStrokeDots(DRAW_PARA& para, CIMAGE* target, CIMAGE* mask, kelvoPoint* scratch,
                       const std::vector<cv::Point>& points, const std::vector<uint16_t>& pressures,
                       int missingPressure, PointInfo2Draw*& prev, PointInfo2Draw*& cur, PointStateInfo* state,
                       int scale, double factor, int stampStep) {
  const size_t count = points.size();
  if (count < 3 || prev == nullptr || cur == nullptr || state == nullptr || scratch == nullptr) return false;
  // The pressure pens and the pens of one dot width, whose records differ
  // only by the point; a target too wide is refused (and logged) segment by
  // segment.
  const int pen = prev->penType;
  const bool pressurePen = pen == 1 || pen == 2;
  const bool oneWidth = pen == 0 || pen == 5 || (pen >= 8 && pen <= 11);
  if ((!pressurePen && !oneWidth) || cur->penType != pen || cur->thickness != prev->thickness ||
      cur->walcomEmrType != prev->walcomEmrType)
    return false;
  if (target != nullptr && static_cast<int64_t>(target->width) * 8 > INT16_MAX + 1) return false;
  // Lists out of step take their dots one by one.
  GrowList<kelvoPoint>& dotPoints = para.dotPoints;
  GrowList<float>& dotWidths = para.dotWidths;
  if (dotPoints.size() != dotWidths.size()) return false;
  const StrokeSamples samples{points.data(), pressures.data(), pressures.size(), count, missingPressure};
  auto take = [&samples](PointInfo2Draw* r, size_t i) { samples.take(r, i); };
  // The first segment sets the stroke's state and widths up.
  take(cur, 1);
  collectDrawPoints(para, target, prev, cur, state, mask, false, scratch, scale, false, factor);
  std::swap(prev, cur);
  PointInfo2Draw* p1 = prev;
  PointInfo2Draw* p2 = cur;
  // The lists grow a stretch at a time (up to their capacity), the first
  // `used` dots being the stroke's, and are cut back to them at the end.
  size_t used = dotPoints.size();
  // lay(repeat, n) writes a segment's n dots after the first `used` and
  // gives the new count.
  auto placeBy = [&](int n, auto&& lay) {
    if (n <= 0) return;
    const bool repeat = repeatsLastDot(para, used, p1);
    const size_t need = (repeat ? used - 1 : used) + static_cast<size_t>(n);
    if (need > dotPoints.size()) {
      const size_t room = std::max(need, std::min(dotPoints.capacity(), dotWidths.capacity()));
      dotPoints.resize(room);
      dotWidths.resize(room);
    }
    used = lay(repeat, n);
  };
  auto place = [&](int n, bool overwrite, auto&& widthRun) {
    placeBy(n, [&](bool repeat, int k) { return placeLineDots(para, used, repeat, p1, p2, k, overwrite, widthRun); });
  };
  if (oneWidth) {
    // One width for every dot (the first segment has noted it as the
    // largest). A marker's segment that draws a cap goes the whole way, the
    // lists cut back to the stroke's dots first.
    const int width = std::max(fixedDotWidth(pen, p1->thickness, scale), 0);
    const auto widthRun = [width](int remaining) { return WidthRun{width, remaining}; };
    // A stamping at a step of more than one reads only every step-th dot:
    // the segments without a cap write only those and their last.
    const size_t every = static_cast<size_t>(std::max(stampStep, 1));
    for (size_t i = 2; i < count; ++i) {
      take(p2, i);
      if (pen == 11 && (i + 1 == count || startCapDue(state, p2))) {
        dotPoints.resize(used);
        dotWidths.resize(used);
        collectDrawPoints(para, target, p1, p2, state, mask, false, scratch, scale, false, factor);
        used = dotPoints.size();
      } else if (every > 1) {
        placeBy(segmentPointCount(p1, p2), [&](bool repeat, int k) {
          return placeEveryLineDot(para, used, repeat, p1, p2, k, width, every);
        });
      } else {
        place(segmentPointCount(p1, p2), false, widthRun);
      }
      std::swap(p1, p2);
    }
  } else {
    // What the pressure pens' segments share: the pressure row of the pen's
    // line width, listed by the first lookup of it.
    const WalcomEmrType emr = p1->walcomEmrType;
    const auto base = static_cast<uint8_t>(std::min(std::max(pressureBase(p1, factor), 0), 255));
    linewidth_detail::PressureRow row = linewidth_detail::listedPressureRow(emr, base);
    for (size_t i = 2; i < count; ++i) {
      take(p2, i);
      const uint16_t pressure = meanPressure(p1, p2);
      const int r = row.slots != nullptr ? linewidth_detail::rowWidth(row, false, emr, 0, pressure, base)
                                         : linewidth_detail::pressureMapWidth(false, emr, 0, pressure, base);
      if (row.slots == nullptr) row = linewidth_detail::listedPressureRow(emr, base);
      const int n = segmentPointCount(p1, p2);
      pressureDots(state, false, r, scale, factor, [&](auto&& widthRun) { place(n, true, widthRun); });
      std::swap(p1, p2);
    }
  }
  dotPoints.resize(used);
  dotWidths.resize(used);
  prev = p1;
  cur = p2;
  return true;
}

void collectDrawPoints20250328(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2,
                               PointStateInfo* state, CIMAGE* mask, bool keepDarkerSwitch, kelvoPoint* scratch,
                               int scale, bool outside, double factor) {
  if (!usable(p1, p2, state, scratch)) return;
  Segment s = beginSegment(p1, p2, state, keepDarkerSwitch);
  s.n = copySegmentPoints(para, scratch);
  const int v = para.isLastSegment ? 3 : 11;
  const bool isEnd = p2->pointIndex == -1 || p2->pointIndex == -2;
  auto dots = [&](bool overwrite, auto&& widthRun) {
    for (int i = 0; i < s.n;) {
      const WidthRun run = widthRun(s.n - i);
      for (const int end = i + run.count; i < end; ++i) addDot(para, scratch[i], run.width, overwrite);
    }
  };
  collect(para, target, p1, p2, state, mask, s, scratch, scale, outside, v, isEnd, dots, [&]() {
    const int x = getCorvelX1000Width(p2->walcomEmrType, 0, p2->pressure, pressureBase(p2, factor));
    const int S = std::max(roundToInt(scale * 0.001 * 4 * factor * x), 4);
    int down = v, up = 1;
    if (s.first) {
      state->preWidth = S;
      state->sameWidthCount = 0;
    } else {
      const int64_t c = state->sameWidthCount, d = static_cast<int64_t>(state->preWidth) - S, n = s.n;
      if (d > 0) {
        down = static_cast<int>(std::max<int64_t>(c < v ? (c + n) / (d + 1) : n / d, v));
      } else if (d < 0) {
        up = static_cast<int>(std::max<int64_t>(c <= 0 ? (c + n) / (-d + 1) : n / -d, 1));
      }
    }
    for (int i = 0; i < s.n; ++i) {
      int w = state->preWidth;
      if (w > S && state->sameWidthCount > down) {
        --w;
        state->sameWidthCount = 1;
      } else if (w < S && state->sameWidthCount > up) {
        ++w;
        state->sameWidthCount = 1;
      } else {
        ++state->sameWidthCount;
      }
      addDot(para, scratch[i], std::min(std::max(w, 0), kMaxDotWidth), true);
      state->preWidth = w;
    }
  });
}
