// Helpers of the pen-tip primitives shared with the segment drawers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/pentip.h"
#include "draw_line/pentiptables.h"
#include "tools/ulog.h"

// The tip diameter of a thickness: 2.0 * thickness / 100 rounded half away
// from zero, in integers. The quotient thickness / 50 is a half exactly where the division
// gives a half, and otherwise at least 1 / 50 from one, so the double's
// rounding never moves it across.
[[gnu::always_inline]] inline int tipDiameter(int thickness) {
  const int64_t t = thickness;
  return static_cast<int>(t >= 0 ? (t + 25) / 50 : -((25 - t) / 50));
}

// thickness * 0.01 rounded half away from zero, in integers. The double
// product lies within 2.1e-17 of the quotient thickness / 100 relatively,
// under half a unit in its last place: a quotient that is a half (exactly
// held) stays one, and any other lies at least 1 / 100 from one.
[[gnu::always_inline]] inline int hundredths(int thickness) {
  const int64_t t = thickness;
  return static_cast<int>(t >= 0 ? (t + 50) / 100 : -((50 - t) / 100));
}

// A byte image and its mask, checked once per call: one byte per pixel, the
// mask of the same size. Pixels outside the image are never touched.
struct ByteCanvas {
  unsigned char* p = nullptr;
  const unsigned char* m = nullptr;
  int width = 0, height = 0, step = 0, maskStep = 0;

  // logRefusal false: a refused mask leaves the canvas unusable unlogged
  // (its caller then takes the way that logs it).
  ByteCanvas(CIMAGE* image, CIMAGE* mask, bool logRefusal = true) {
    if (image == nullptr || image->p == nullptr || image->depth != 1 || image->width <= 0 || image->height <= 0)
      return;
    if (mask == nullptr || mask->p == nullptr || mask->depth != 1 || mask->width != image->width ||
        mask->height != image->height) {
      if (logRefusal) maskRefused();
      return;
    }
    p = image->p;
    m = mask->p;
    width = image->width;
    height = image->height;
    step = image->widthStep;
    maskStep = mask->widthStep;
  }
  bool ok() const { return p != nullptr; }
  bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Whether a box around a centre lies wholly inside (no per-pixel tests then).
  bool holds(int64_t cx, int64_t cy, int reach) const {
    return cx - reach >= 0 && cy - reach >= 0 && cx + reach < width && cy + reach < height;
  }
  bool writable(int x, int y) const { return m[static_cast<int64_t>(y) * maskStep + x] == 0; }
  unsigned char& at(int x, int y) const { return p[static_cast<int64_t>(y) * step + x]; }

 private:
  // Logs the refusal (out of line: the check is made for every segment).
  [[gnu::noinline, gnu::cold]] static void maskRefused() {
    LOG_FIRST_N(ERROR, 3) << "pen tip: write mask missing or of another size";
  }
};

inline bool isHalftone(int colour) { return colour == HALFTONE_CHECKERBOARD || colour == HALFTONE_SPARSE_DOTS; }

inline bool halftoneBlack(int colour, int x, int y) {
  if (colour == HALFTONE_CHECKERBOARD) return ((x + y) & 1) == 0;
  return (x & 1) && (y & 1);
}

// One pixel of a stamp; the caller has checked that it is inside.
inline void putPixel(const ByteCanvas& c, int x, int y, int colour, bool keepDarker) {
  if (!c.writable(x, y)) return;
  if (isHalftone(colour)) {
    if (halftoneBlack(colour, x, y)) c.at(x, y) = 0;
    return;
  }
  if (colour < 0 || colour > 255) return;
  unsigned char& px = c.at(x, y);
  px = keepDarker ? std::min<unsigned char>(px, static_cast<unsigned char>(colour)) : static_cast<unsigned char>(colour);
}

// draw_dot_rectangle's pixels on a canvas checked once for many rectangles
// (the caller keeps the state's previous corner); openMask: the canvas's
// mask is 0 throughout.
void stampRectangle(const ByteCanvas& c, PointStateInfo* state, int x, int y, int h, int w, int colour,
                    bool keepDarker, bool edgesOnly, bool openMask);

// value written over row[0 .. n): as two overlapping words where n fills
// them, the bytes in between written once or twice with the same value.
[[gnu::always_inline]] inline void fillRun(unsigned char* row, int n, unsigned char value) {
  if (n >= 4 && n <= 16) {
    if (n >= 8) {
      const uint64_t word = 0x0101010101010101ull * value;
      std::memcpy(row, &word, 8);
      std::memcpy(row + n - 8, &word, 8);
    } else {
      const uint32_t word = 0x01010101u * value;
      std::memcpy(row, &word, 4);
      std::memcpy(row + n - 4, &word, 4);
    }
    return;
  }
  for (int i = 0; i < n; ++i) row[i] = value;
}

// stampRectangle(c, state, x, y, n, n, value, keepDarker, edgesOnly, true),
// the state's previous corner (preX, preY), for a square that lies wholly
// inside the canvas, whose mask is 0 throughout, in a plain colour: the rows
// and column written by pointer with no clipping.
template <bool keepDarker>
[[gnu::always_inline]] inline void stampSquareInside(const ByteCanvas& c, int preX, int preY, int x, int y, int n,
                                                     unsigned char value, bool edgesOnly) {
  if (n <= 0) return;
  const int64_t step = c.step;
  unsigned char* const corner = c.p + static_cast<int64_t>(y) * step + x;
  auto run = [n, value](unsigned char* row) {
    if (keepDarker) {
      for (int i = 0; i < n; ++i) row[i] = std::min(row[i], value);
    } else {
      fillRun(row, n, value);
    }
  };
  if (!edgesOnly) {
    for (int r = 0; r < n; ++r) run(corner + r * step);
    return;
  }
  // The row and the column a one-pixel move uncovers.
  run(corner + (y < preY ? 0 : static_cast<int64_t>(n - 1) * step));
  unsigned char* column = corner + (x < preX ? 0 : n - 1);
  for (int r = 0; r < n; ++r, column += step) *column = keepDarker ? std::min(*column, value) : value;
}

// stampSquareInside for a square one step (at most one pixel on each axis)
// from the previous, whose pixels are all written (or the first square of a
// run, edgesOnly false): of the row and the column a move uncovers, only
// those on an axis the square moved along, as the rest of them lies in the
// previous square; nothing where it stays.
template <bool keepDarker>
[[gnu::always_inline]] inline void stampSquareStep(const ByteCanvas& c, int preX, int preY, int x, int y, int n,
                                                   unsigned char value, bool edgesOnly) {
  if (n <= 0) return;
  if (!edgesOnly) {
    stampSquareInside<keepDarker>(c, preX, preY, x, y, n, value, false);
    return;
  }
  const int64_t step = c.step;
  unsigned char* const corner = c.p + static_cast<int64_t>(y) * step + x;
  if (y != preY) {
    unsigned char* row = corner + (y < preY ? 0 : static_cast<int64_t>(n - 1) * step);
    if (keepDarker) {
      for (int i = 0; i < n; ++i) row[i] = std::min(row[i], value);
    } else {
      fillRun(row, n, value);
    }
  }
  if (x != preX) {
    unsigned char* column = corner + (x < preX ? 0 : n - 1);
#pragma GCC unroll 4
    for (int r = 0; r < n; ++r, column += step) *column = keepDarker ? std::min(*column, value) : value;
  }
}

// Where pixels lie against a convex polygon of up to eight corners, decided
// without measuring where that is sure: the signed distance that
// cv::pointPolygonTest measures (positive inside) is at least minDistance
// (0 or less) for a pixel inside every edge by a margin, and below it for a
// pixel outside one edge by more than -minDistance and the margin. Near the
// sides the distance is worked out here, inside as the nearest side's line
// and outside as the nearest side's segment, and decides where it lies
// clearly off minDistance. Any other polygon decides nothing.
class ConvexPolygonSides {
 public:
  ConvexPolygonSides(const std::vector<cv::Point2f>& polygon, double minDistance);
  // 1: at least minDistance, -1: below it, 0: to be measured.
  int side(int x, int y) const {
    if (count_ == 0) return 0;
    double nearest = 1e300;
    for (int i = 0; i < count_; ++i) {
      const Edge& e = edges_[i];
      nearest = std::min(nearest, (x - e.x) * e.nx + (y - e.y) * e.ny);
    }
    if (nearest > kMargin) return 1;
    if (nearest < below_) return -1;
    // Inside, the nearest line is the nearest side; outside, the nearest
    // side's segment is.
    double distance = nearest;
    if (nearest < 0) {
      // The nearest point of a convex polygon lies on a side whose line the
      // pixel is outside of.
      double squared = 1e300;
      for (int i = 0; i < count_; ++i) {
        const Edge& e = edges_[i];
        const double px = x - e.x, py = y - e.y;
        if (px * e.nx + py * e.ny >= 0) continue;
        const double t = std::min(std::max((px * e.ex + py * e.ey) * e.inverseLength2, 0.0), 1.0);
        const double dx = px - t * e.ex, dy = py - t * e.ey;
        squared = std::min(squared, dx * dx + dy * dy);
      }
      distance = -std::sqrt(squared);
    }
    if (distance >= minDistance_ + kTolerance) return 1;
    return distance < minDistance_ - kTolerance ? -1 : 0;
  }
  // Narrows lo .. hi of row y to the pixels that may lie at minDistance or
  // more (every pixel cut off lies outside an edge's line by more than
  // -minDistance and the tolerance) and sets inLo .. inHi to pixels inside
  // every edge's line by a margin, which lie at minDistance or more for sure.
  // A polygon that decides nothing keeps lo .. hi and no sure pixels.
  void rowSpan(int y, int& lo, int& hi, int& inLo, int& inHi) const;
  // The polygon's corners are finite, within 1e6, and it decides pixels.
  bool decides() const { return count_ != 0; }

 private:
  // Far beyond the float rounding of the measured distances.
  static constexpr double kMargin = 0.05;
  // Far beyond the difference of the measured distance and the one worked
  // out here.
  static constexpr double kTolerance = 1e-3;
  // Below minDistance + kRowOut on one edge's line a pixel is decided below
  // minDistance however its distance is worked out; at kRowIn or more on
  // every line it is inside the polygon and decided in.
  static constexpr double kRowOut = -2 * kTolerance, kRowIn = 0.01;
  struct Edge {
    double x, y, nx, ny;  // a corner and the unit normal into the polygon
    double ex, ey, inverseLength2;  // the side to the next corner, 1 / its squared length
    double inverseNx;  // 1 / nx, 0 where the side runs along the rows (|nx| < 1e-9)
    // Where row y crosses the line's values rowSpan bounds by: at0 + slope * y.
    double outAt0, inAt0, slope;
  };
  Edge edges_[8];
  int count_ = 0;
  double below_ = 0, minDistance_ = 0;
};

// Writes every pixel of the polygon's bounding box (clipped to the image)
// whose signed distance to the polygon, as cv::pointPolygonTest measures it,
// is at least minDistance (0 or less), through the mask as setPixValue does.
// Returns that box: no pixel outside it is written.
cv::Rect fillCapPolygon(cv::Mat& image, cv::Mat& mask, const std::vector<cv::Point2f>& polygon, double minDistance,
                        int colour);

// drawTangentRectangleVer1 without swapped axes; returns a box of the image
// outside which the cap wrote nothing (empty where it drew nothing).
cv::Rect capVer1(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour);

inline int ringIndex(int k) { return std::min(std::max(k, 0), CIRCLE_RING_COUNT - 1); }

// Stamps rings k0 .. k1 (each capped at 202) around (cx, cy): one canvas check
// for the whole disc, and a plain loop when the disc lies inside the image;
// openMask: the canvas's mask is 0 throughout.
void stampDiscRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, int colour, bool keepDarker,
                    bool openMask = false);

// draw_pencil_circle(image, cx, cy, pressure, emrType, k, colour, mask,
// keepDarker) for rings k = k0 .. k1 of one canvas, the pressure's threshold
// given: each pixel of the rings once, as their writes are all of one value.
void stampPencilRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, int threshold, int colour,
                      bool keepDarker);

// stampPencilRings(c, cx, cy, k0, k1, threshold, colour, keepDarker) where
// the last stamp into this canvas (its mask unchanged since) had the same
// rings, threshold, colour and rule around the centre less the move (index
// (dy + 1) * 3 + dx + 1, dx and dy in -1 .. 1): as the writes are all of one
// value and a pixel's grain does not depend on the centre, only the pixels
// the move adds are stamped.
void stampPencilMove(const ByteCanvas& c, int cx, int cy, int move, int k0, int k1, int threshold, int colour,
                     bool keepDarker);

// stampPencilMove for the centres of pts one after another, after a stamp
// of the same rings, threshold, colour and rule at (x0, y0), while each lies
// one pixel from the last (or at it) and well inside the image (its margin
// half within width x height, as the point test wants it); returns how many
// it stamped. openMask: the canvas's mask is 0 throughout (not read then).
int stampPencilRun(const ByteCanvas& c, int x0, int y0, const kelvoPoint* pts, int n, int k0, int k1, int threshold,
                   int colour, bool keepDarker, int half, int width, int height, bool openMask = false);

// What rings k0 .. k1 around a centre add to the same rings around a centre
// one pixel away: for each of the eight moves (index (dy + 1) * 3 + dx + 1,
// the previous centre being the centre less the move), the offsets o of the
// rings for which o + move is not one of them.
struct DiscSteps {
  int k0 = 0, k1 = 0;
  std::vector<int16_t> added[9];  // x, y pairs
  // The same as byte offsets in an image and its mask of the given row steps,
  // each list padded to a multiple of four by repeating its last offset (a
  // pixel written twice takes what it took once).
  int step = -1, maskStep = -1;
  std::vector<int32_t> image[9], mask[9];
  // image[move]'s data and end, set with it.
  const int32_t* imageBegin[9] = {};
  const int32_t* imageEnd[9] = {};
  // A line's two moves by its octant (octantOf): the straight one along the
  // major axis and the diagonal, their offset lists and byte steps.
  struct Octant {
    const int32_t* straightBegin;
    const int32_t* straightEnd;
    const int32_t* diagonalBegin;
    const int32_t* diagonalEnd;
    int64_t straightAt, diagonalAt;
  };
  Octant octants[8] = {};
  // The octant of a move (dx, dy) whose major axis is x when alongX.
  static int octantOf(bool alongX, int dx, int dy) { return (alongX ? 4 : 0) | (dx < 0 ? 2 : 0) | (dy < 0 ? 1 : 0); }
  // The pixels of these rings that the rings of `from` around the same
  // centre do not hold, as byte offsets in an image of the row step, padded
  // to a multiple of four by repeating the last: built on first use.
  struct Beyond {
    const DiscSteps* from;
    int step;
    std::vector<int32_t> image;
  };
  std::vector<Beyond> beyond;
};

// How far a stroke's stamps reach about its points, widened segment by
// segment: every pixel they wrote lies in the points' box grown by `before`
// and `after` on each axis, where that box lies `half` well inside the image
// (the point test then moves no point). Given up once a stamp whose reach is
// not followed has written.
// Stamps placed apart from the points (the marker's caps) add a box of
// their own: x0 .. x1, y0 .. y1 inclusive.
struct StampReach {
  int half = 0, before = 0, after = 0;
  bool known = true;
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  void widen(int h, int b, int a) {
    half = std::max(half, h);
    before = std::max(before, b);
    after = std::max(after, a);
  }
  void cover(int64_t bx0, int64_t by0, int64_t bx1, int64_t by1) {
    x0 = std::min(x0, bx0);
    y0 = std::min(y0, by0);
    x1 = std::max(x1, bx1);
    y1 = std::max(y1, by1);
  }
  bool covers() const { return x0 <= x1 && y0 <= y1; }
  void giveUp() { known = false; }
};

// The ring ranges seen so far and their steps, built on first use.
class DiscStepCache {
 public:
  DiscSteps& steps(int k0, int k1);

 private:
  std::vector<std::unique_ptr<DiscSteps>> byOuterRing_[CIRCLE_RING_COUNT];
};

// The discs of one stroke, stamped one after another into one image with
// one mask: a disc of the same rings one pixel away from the last needs only
// what it adds, as the union of the stamps (each writes the stroke's colour,
// or keeps the darker of it) does not depend on their order.
class DiscTrail {
 public:
  explicit DiscTrail(DiscStepCache& cache) : cache_(&cache) {}
  // Before a segment's discs: a canvas, colour or rule other than the last
  // segment's starts the trail again.
  void begin(const ByteCanvas& c, int colour, bool keepDarker) {
    // The same as the last segment's: the trail goes on as it stands.
    if (c.p == image_ && c.m == mask_ && c.step == step_ && c.maskStep == maskStep_ && colour == colour_ &&
        keepDarker == keepDarker_)
      return;
    last_ = nullptr;
    image_ = c.p;
    mask_ = c.m;
    step_ = c.step;
    maskStep_ = c.maskStep;
    colour_ = colour;
    keepDarker_ = keepDarker;
    plain_ = c.ok() && colour >= 0 && colour <= 255;
  }
  // How far the stroke's stamps reach, as their drawers widen it.
  StampReach reach;
  // A mask the caller keeps 0 (writable) throughout: where a canvas has it
  // the discs' added pixels are written without reading it.
  void openMask(const unsigned char* mask) { openMask_ = mask; }
  bool maskOpen(const unsigned char* mask) const { return mask != nullptr && mask == openMask_; }
  // An image and mask the caller keeps as they are while the trail draws
  // into them: their canvas is checked once, and segments drawn into the same
  // pair take it from heldCanvas (null for any other pair, or a refused one).
  void holdCanvas(CIMAGE* image, CIMAGE* mask) {
    held_ = ByteCanvas(image, mask, false);
    heldImage_ = image;
    heldMask_ = mask;
  }
  const ByteCanvas* heldCanvas(const CIMAGE* image, const CIMAGE* mask) const {
    return image == heldImage_ && mask == heldMask_ && held_.ok() ? &held_ : nullptr;
  }
  // stampDiscRings(c, cx, cy, k0, k1, colour, keepDarker) for the canvas,
  // colour and rule of begin; inside: the disc is known to lie in the image.
  [[gnu::always_inline]] void stamp(const ByteCanvas& c, int cx, int cy, int k0, int k1, bool inside) {
    if (!c.ok() || k1 < 0) return;
    const int64_t mx = static_cast<int64_t>(cx) - cx_ + 1, my = static_cast<int64_t>(cy) - cy_ + 1;
    if (last_ == nullptr || last_->k1 != ringIndex(k1) || last_->k0 != ringIndex(k0) ||
        static_cast<uint64_t>(mx) > 2 || static_cast<uint64_t>(my) > 2) {
      restart(c, cx, cy, k0, k1);
      return;
    }
    cx_ = cx;
    cy_ = cy;
    const int move = static_cast<int>(my * 3 + mx);
    if (move == 4) return;
    // The pixels the last disc covered are ink already (or masked, or outside
    // the image, as they are for this one).
    if (!plain_ || !(inside || c.holds(cx, cy, last_->k1 / 2 + 1))) {
      addedClipped(c, move, cx, cy);
      return;
    }
    addedAt(last_, c.p + static_cast<int64_t>(cy) * c.step + cx, c.m + static_cast<int64_t>(cy) * c.maskStep + cx,
            move, static_cast<unsigned char>(colour_), keepDarker_, c.step == c.maskStep, c.m == openMask_);
  }
  // stamp(c, x, y, k0, k1, true) for the centres of pts one after another
  // while each lies one pixel from the last and well inside the image (its
  // margin half within width x height, as the point test wants it), with the
  // last disc's rings; returns how many it stamped.
  int run(const ByteCanvas& c, const kelvoPoint* pts, int n, int k0, int k1, int half, int width, int height) {
    if (!plain_ || last_ == nullptr || last_->k1 != ringIndex(k1) || last_->k0 != ringIndex(k0)) return 0;
    // Held in locals: the pixel writes would make the compiler read the
    // members again after every pixel.
    const DiscSteps& s = *last_;
    unsigned char* const p = c.p;
    const unsigned char* const m = c.m;
    const int64_t step = c.step, maskStep = c.maskStep;
    const auto value = static_cast<unsigned char>(colour_);
    const bool darker = keepDarker_, sameStep = step == maskStep, open = m == openMask_;
    // Well inside: half + 1 < x < width - 1 - half, and the same for y.
    const int low = half + 2, spanX = width - 2 - half - low, spanY = height - 2 - half - low;
    if (spanX < 0 || spanY < 0) return 0;
    int x0 = cx_, y0 = cy_, i = 0;
    for (; i < n; ++i) {
      const int x = pts[i].x, y = pts[i].y;
      if (static_cast<unsigned>(x - low) > static_cast<unsigned>(spanX) ||
          static_cast<unsigned>(y - low) > static_cast<unsigned>(spanY))
        break;
      const unsigned mx = static_cast<unsigned>(x - x0 + 1), my = static_cast<unsigned>(y - y0 + 1);
      if (mx > 2 || my > 2) break;
      x0 = x;
      y0 = y;
      const int move = static_cast<int>(my * 3 + mx);
      if (move != 4) addedAt(&s, p + y * step + x, m + y * maskStep + x, move, value, darker, sameStep, open);
    }
    cx_ = x0;
    cy_ = y0;
    return i;
  }
  // Whether a segment's discs may take follow: plain colour, no darker rule
  // (or black, where keeping the darker writes black), and the mask open
  // where the canvas has it.
  bool follows(const ByteCanvas& c) const { return plain_ && (!keepDarker_ || colour_ == 0) && c.m == openMask_; }
  // stamp(c, x0, y0, k0, k1, true), then, where (x1, y1) is another point,
  // walk(c, x1, y1, k0, k1), for a canvas that follows: the discs of a
  // segment whose points all lie well inside the image; k1 at least 1.
  [[gnu::always_inline]] void follow(const ByteCanvas& c, int x0, int y0, int x1, int y1, int k0, int k1) {
    // The last disc where it lies with the same rings adds nothing.
    if (last_ == nullptr || x0 != cx_ || y0 != cy_ || last_->k0 != ringIndex(k0) || last_->k1 != ringIndex(k1))
      stamp(c, x0, y0, k0, k1, true);
    // The stamp leaves its disc of rings k0 .. k1 at (x0, y0) last.
    if (x1 == x0 && y1 == y0) return;
    const DiscSteps& s = *last_;
    const int ddx = x1 - x0, ddy = y1 - y0;
    const int dx = std::abs(ddx), dy = std::abs(ddy);
    const bool alongX = !(dy > dx);
    openWalk(s.octants[DiscSteps::octantOf(alongX, ddx, ddy)], c.p + static_cast<int64_t>(y0) * c.step + x0,
             alongX ? dx : dy, alongX ? dy : dx, static_cast<unsigned char>(colour_));
    cx_ = x1;
    cy_ = y1;
  }
  // run for the points of Bresenham's line (bresenham::walk) from the last
  // disc's centre to (x1, y1), after that centre, where the caller knows
  // every one of them to lie well inside the image: the walk's two moves,
  // along its major axis and diagonal, step the centre without laying the
  // points out. False, with nothing stamped, where run would stamp nothing.
  [[gnu::always_inline]] bool walk(const ByteCanvas& c, int x1, int y1, int k0, int k1) {
    if (!plain_ || last_ == nullptr || last_->k1 != ringIndex(k1) || last_->k0 != ringIndex(k0)) return false;
    const DiscSteps& s = *last_;
    const int dx = std::abs(x1 - cx_), dy = std::abs(y1 - cy_);
    const int sx = x1 >= cx_ ? 1 : -1, sy = y1 >= cy_ ? 1 : -1;
    const bool alongX = !(dy > dx);
    const int major = alongX ? dx : dy, minor = alongX ? dy : dx;
    const int64_t step = c.step, maskStep = c.maskStep;
    // Moves as run indexes them ((my + 1) * 3 + mx + 1) and as byte steps.
    const int straight = alongX ? 4 + sx : 4 + 3 * sy, diagonal = 4 + 3 * sy + sx;
    const int64_t straightAt = alongX ? sx : sy * step, diagonalAt = sx + sy * step;
    const int64_t straightMask = alongX ? sx : sy * maskStep, diagonalMask = sx + sy * maskStep;
    unsigned char* centre = c.p + static_cast<int64_t>(cy_) * step + cx_;
    const unsigned char* maskCentre = c.m + static_cast<int64_t>(cy_) * maskStep + cx_;
    const auto value = static_cast<unsigned char>(colour_);
    const bool darker = keepDarker_, sameStep = step == maskStep, open = c.m == openMask_;
    const int straightErr = 2 * minor, diagonalErr = 2 * minor - 2 * major;
    if (open && !darker) {
      openWalk(s.octants[DiscSteps::octantOf(alongX, x1 - cx_, y1 - cy_)], centre, major, minor, value);
      cx_ = x1;
      cy_ = y1;
      return true;
    }
    for (int i = 0, err = straightErr - major; i < major; ++i) {
      int move;
      if (err >= 0) {
        centre += diagonalAt;
        maskCentre += diagonalMask;
        err += diagonalErr;
        move = diagonal;
      } else {
        centre += straightAt;
        maskCentre += straightMask;
        err += straightErr;
        move = straight;
      }
      addedAt(&s, centre, maskCentre, move, value, darker, sameStep, open);
    }
    cx_ = x1;
    cy_ = y1;
    return true;
  }

 private:
  // The major steps of Bresenham's line from the disc at centre, along the
  // major axis or the diagonal of the line's octant o, each writing what its
  // move adds in a plain colour, the mask open: the two moves' offset lists
  // held apart.
  [[gnu::always_inline]] static void openWalk(const DiscSteps::Octant& o, unsigned char* centre, int major, int minor,
                                              unsigned char value) {
    const int32_t* const straightBegin = o.straightBegin;
    const int32_t* const straightEnd = o.straightEnd;
    const int32_t* const diagonalBegin = o.diagonalBegin;
    const int32_t* const diagonalEnd = o.diagonalEnd;
    const int64_t straightAt = o.straightAt, diagonalAt = o.diagonalAt;
    const int straightErr = 2 * minor, diagonalErr = 2 * minor - 2 * major;
    for (int i = 0, err = straightErr - major; i < major; ++i) {
      const int32_t* at;
      const int32_t* end;
      if (err >= 0) {
        centre += diagonalAt;
        err += diagonalErr;
        at = diagonalBegin;
        end = diagonalEnd;
      } else {
        centre += straightAt;
        err += straightErr;
        at = straightBegin;
        end = straightEnd;
      }
      for (; at != end; at += 4) {
        centre[at[0]] = value;
        centre[at[1]] = value;
        centre[at[2]] = value;
        centre[at[3]] = value;
      }
    }
  }
  // What a disc of s's rings at centre (its mask byte at maskCentre) adds to
  // the one a move away, inside the image, in a plain colour; open: the
  // mask is 0 throughout.
  [[gnu::always_inline]] static void addedAt(const DiscSteps* s, unsigned char* centre,
                                             const unsigned char* maskCentre, int move, unsigned char value,
                                             bool darker, bool sameStep, bool open) {
    const int32_t* image = s->image[move].data();
    const int32_t* end = image + s->image[move].size();
    if (open && !darker) {
      for (; image != end; image += 4) {
        centre[image[0]] = value;
        centre[image[1]] = value;
        centre[image[2]] = value;
        centre[image[3]] = value;
      }
      return;
    }
    if (open) {
      for (; image != end; image += 4) {
        centre[image[0]] = std::min(centre[image[0]], value);
        centre[image[1]] = std::min(centre[image[1]], value);
        centre[image[2]] = std::min(centre[image[2]], value);
        centre[image[3]] = std::min(centre[image[3]], value);
      }
      return;
    }
    if (!darker && sameStep) {
#pragma GCC unroll 2
      for (; image != end; ++image)
        if (!maskCentre[*image]) centre[*image] = value;
      return;
    }
    const int32_t* mask = s->mask[move].data();
    for (; image != end; ++image, ++mask)
      if (!maskCentre[*mask]) centre[*image] = darker ? std::min(centre[*image], value) : value;
  }

  // A whole disc, which the next may follow.
  void restart(const ByteCanvas& c, int cx, int cy, int k0, int k1);
  // What the disc adds, pixel by pixel, where it may leave the image.
  void addedClipped(const ByteCanvas& c, int move, int cx, int cy) const;

  DiscStepCache* cache_;
  DiscSteps* last_ = nullptr;  // null: no disc to follow
  int cx_ = 0, cy_ = 0, colour_ = 0;
  bool keepDarker_ = false, plain_ = false;
  const unsigned char* image_ = nullptr;
  const unsigned char* mask_ = nullptr;
  const unsigned char* openMask_ = nullptr;
  int step_ = 0, maskStep_ = 0;
  ByteCanvas held_{nullptr, nullptr, false};
  const CIMAGE* heldImage_ = nullptr;
  const CIMAGE* heldMask_ = nullptr;
};
