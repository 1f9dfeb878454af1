#include "draw_line/pentip.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bresenham.h"
#include "pentip_internal.h"
#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "draw_line/drawContoursByBit.h"
#include "draw_line/drawpara.h"
#include "draw_line/pentiptables.h"
#include "draw_line/renderimage.h"
#include "draw_line/segmentrecords.h"
#include "tools/simplemath.h"
#include "tools/ulog.h"

int g_pencilSeed = 0;

namespace {

// Pencil calibration, taken from the grain on the first threshold query.
struct PencilCalibration {
  bool ready = false;
  int minValue = 0;
  int maxValue = 0;
  int step = 0;
};
PencilCalibration g_pencil;

// Scratch rims of the two byte-image cap variants.
std::vector<cv::Point2f> g_capRimVer1;
std::vector<cv::Point2f> g_capRimVer2;

// Non-negative remainder.
int modulo(int64_t v, int n) {
  int64_t r = v % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

// Walks the rows of a block, or the edges a one-pixel move uncovers, as
// runs: row(py, x0, x1, edge) for pixels x0 .. x1 - 1 of row py, column(px,
// y0, y1, edge) for rows y0 .. y1 - 1 of column px, each clipped to the
// image; edge is 0 inside a whole block, 1 / 2 for the top / bottom row, 3 /
// 4 for the left / right column.
template <typename Row, typename Column>
void forBlockRuns(const ByteCanvas& c, PointStateInfo* state, int x, int y, int h, int w, bool edgesOnly, Row&& row,
                  Column&& column) {
  if (h <= 0 || w <= 0) return;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, c.width);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, c.height);
  if (!edgesOnly || state == nullptr) {
    for (int64_t py = y0; py < y1; ++py) row(py, x0, x1, 0);
    return;
  }
  const int64_t edgeRow = y < state->preStateY ? y : static_cast<int64_t>(y) + h - 1;
  const int64_t edgeColumn = x < state->preStateX ? x : static_cast<int64_t>(x) + w - 1;
  if (edgeRow >= 0 && edgeRow < c.height) row(edgeRow, x0, x1, edgeRow == y ? 1 : 2);
  if (edgeColumn >= 0 && edgeColumn < c.width) column(edgeColumn, y0, y1, edgeColumn == x ? 3 : 4);
}

// Walks the pixels of a block, or of the edges a one-pixel move uncovers:
// put(x, y, edge) for each.
template <typename Put>
void forBlock(const ByteCanvas& c, PointStateInfo* state, int x, int y, int h, int w, bool edgesOnly, Put&& put) {
  forBlockRuns(
      c, state, x, y, h, w, edgesOnly,
      [&](int64_t py, int64_t x0, int64_t x1, int edge) {
        for (int64_t px = x0; px < x1; ++px) put(static_cast<int>(px), static_cast<int>(py), edge);
      },
      [&](int64_t px, int64_t y0, int64_t y1, int edge) {
        for (int64_t py = y0; py < y1; ++py) put(static_cast<int>(px), static_cast<int>(py), edge);
      });
}

// forBlock with putPixel in a plain colour (0 .. 255), walked by pointers
// along each run: the mask test and the write, nothing else; open: the mask
// is 0 throughout, and not read.
template <bool keepDarker, bool open>
void plainBlock(const ByteCanvas& c, PointStateInfo* state, int x, int y, int h, int w, bool edgesOnly,
                unsigned char value) {
  auto put = [value](unsigned char* px, const unsigned char* m) {
    if (open || *m == 0) *px = keepDarker ? std::min(*px, value) : value;
  };
  forBlockRuns(
      c, state, x, y, h, w, edgesOnly,
      [&](int64_t py, int64_t x0, int64_t x1, int) {
        unsigned char* p = c.p + py * c.step;
        const unsigned char* m = c.m + py * c.maskStep;
        for (int64_t px = x0; px < x1; ++px) put(p + px, m + px);
      },
      [&](int64_t px, int64_t y0, int64_t y1, int) {
        unsigned char* p = c.p + y0 * c.step + px;
        const unsigned char* m = c.m + y0 * c.maskStep + px;
        for (int64_t py = y0; py < y1; ++py, p += c.step, m += c.maskStep) put(p, m);
      });
}

}  // namespace

namespace {

// Rings k0..k1 as byte offsets from the centre in an image and its mask of
// the given row steps, in ring order; the segment drawers stamp the same few
// ring ranges into the same images point after point.
struct RingOffsets {
  int k0 = -1, k1 = -1, step = 0, maskStep = 0;
  std::vector<int32_t> image, mask;
};

const RingOffsets& ringOffsets(int k0, int k1, int step, int maskStep) {
  thread_local RingOffsets cache[203];
  RingOffsets& r = cache[k1];
  if (r.k0 != k0 || r.step != step || r.maskStep != maskStep) {
    r.image.clear();
    r.mask.clear();
    for (int k = k0; k <= k1; ++k) {
      const int16_t (*offsets)[2] = circles[k];
      for (int i = 0, n = circleLens[k]; i < n; ++i) {
        r.image.push_back(offsets[i][1] * step + offsets[i][0]);
        r.mask.push_back(offsets[i][1] * maskStep + offsets[i][0]);
      }
    }
    r.k0 = k0;
    r.k1 = k1;
    r.step = step;
    r.maskStep = maskStep;
  }
  return r;
}

// Plain colours inside the image: the mask test and the write, nothing else;
// open: the mask is 0 throughout, and not read.
template <bool keepDarker, bool open>
void plainRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, unsigned char value) {
  unsigned char* centre = c.p + static_cast<int64_t>(cy) * c.step + cx;
  const unsigned char* maskCentre = c.m + static_cast<int64_t>(cy) * c.maskStep + cx;
  const RingOffsets& rings = ringOffsets(k0, k1, c.step, c.maskStep);
  const int32_t* image = rings.image.data();
  const int32_t* mask = rings.mask.data();
  for (size_t i = 0, n = rings.image.size(); i < n; ++i) {
    if (!open && maskCentre[mask[i]]) continue;
    unsigned char& px = centre[image[i]];
    px = keepDarker ? std::min(px, value) : value;
  }
}

}  // namespace

void stampDiscRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, int colour, bool keepDarker, bool openMask) {
  if (!c.ok() || k1 < 0) return;
  k0 = ringIndex(k0);
  k1 = ringIndex(k1);
  if (c.holds(cx, cy, k1 / 2 + 1) && colour >= 0 && colour <= 255) {
    const auto value = static_cast<unsigned char>(colour);
    if (openMask) {
      if (keepDarker) {
        plainRings<true, true>(c, cx, cy, k0, k1, value);
      } else {
        plainRings<false, true>(c, cx, cy, k0, k1, value);
      }
    } else if (keepDarker) {
      plainRings<true, false>(c, cx, cy, k0, k1, value);
    } else {
      plainRings<false, false>(c, cx, cy, k0, k1, value);
    }
    return;
  }
  for (int k = k0; k <= k1; ++k) {
    const int16_t (*offsets)[2] = circles[k];
    for (int i = 0; i < circleLens[k]; ++i) {
      const int64_t x = static_cast<int64_t>(cx) + offsets[i][0], y = static_cast<int64_t>(cy) + offsets[i][1];
      if (c.inside(x, y)) putPixel(c, static_cast<int>(x), static_cast<int>(y), colour, keepDarker);
    }
  }
}

namespace {

// Offsets of the rings lie within 102 of their centre; a move reaches one further.
constexpr int kStepReach = 104, kStepSide = 2 * kStepReach + 1;

void buildSteps(DiscSteps& s) {
  std::vector<uint8_t> in(kStepSide * kStepSide, 0);
  std::vector<int16_t> all;  // x, y pairs, each offset once
  for (int k = s.k0; k <= s.k1; ++k) {
    const int16_t (*offsets)[2] = circles[k];
    for (int i = 0, n = circleLens[k]; i < n; ++i) {
      uint8_t& seen = in[(offsets[i][1] + kStepReach) * kStepSide + offsets[i][0] + kStepReach];
      if (seen) continue;
      seen = 1;
      all.push_back(offsets[i][0]);
      all.push_back(offsets[i][1]);
    }
  }
  for (int move = 0; move < 9; ++move) {
    const int mx = move % 3 - 1, my = move / 3 - 1;
    if (mx == 0 && my == 0) continue;
    for (size_t i = 0; i < all.size(); i += 2) {
      const int x = all[i] + mx, y = all[i + 1] + my;
      if (in[(y + kStepReach) * kStepSide + x + kStepReach]) continue;
      s.added[move].push_back(all[i]);
      s.added[move].push_back(all[i + 1]);
    }
  }
}

void byteOffsets(DiscSteps& s, int step, int maskStep) {
  if (s.step == step && s.maskStep == maskStep) return;
  for (int move = 0; move < 9; ++move) {
    s.image[move].clear();
    s.mask[move].clear();
    for (size_t i = 0; i < s.added[move].size(); i += 2) {
      s.image[move].push_back(s.added[move][i + 1] * step + s.added[move][i]);
      s.mask[move].push_back(s.added[move][i + 1] * maskStep + s.added[move][i]);
    }
    while (s.image[move].size() % 4 != 0) {
      s.image[move].push_back(s.image[move].back());
      s.mask[move].push_back(s.mask[move].back());
    }
    s.imageBegin[move] = s.image[move].data();
    s.imageEnd[move] = s.image[move].data() + s.image[move].size();
  }
  for (int o = 0; o < 8; ++o) {
    const bool alongX = (o & 4) != 0;
    const int sx = (o & 2) != 0 ? -1 : 1, sy = (o & 1) != 0 ? -1 : 1;
    // Moves as the trail indexes them ((my + 1) * 3 + mx + 1).
    const int straight = alongX ? 4 + sx : 4 + 3 * sy, diagonal = 4 + 3 * sy + sx;
    s.octants[o] = DiscSteps::Octant{s.imageBegin[straight], s.imageEnd[straight], s.imageBegin[diagonal],
                                     s.imageEnd[diagonal], alongX ? sx : int64_t{sy} * step,
                                     sx + int64_t{sy} * step};
  }
  s.step = step;
  s.maskStep = maskStep;
}

}  // namespace

DiscSteps& DiscStepCache::steps(int k0, int k1) {
  k0 = ringIndex(k0);
  k1 = ringIndex(k1);
  std::vector<std::unique_ptr<DiscSteps>>& known = byOuterRing_[k1];
  for (const auto& s : known)
    if (s->k0 == k0) return *s;
  auto s = std::make_unique<DiscSteps>();
  s->k0 = k0;
  s->k1 = k1;
  buildSteps(*s);
  known.push_back(std::move(s));
  return *known.back();
}

ConvexPolygonSides::ConvexPolygonSides(const std::vector<cv::Point2f>& polygon, double minDistance) {
  const int n = static_cast<int>(polygon.size());
  if (n < 3 || n > 8 || !(minDistance <= 0) || !(minDistance > -1e6)) return;
  double area = 0;
  for (int i = 0; i < n; ++i) {
    const cv::Point2f& p = polygon[i];
    const cv::Point2f& q = polygon[(i + 1) % n];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e6 || std::fabs(p.y) > 1e6) return;
    area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  if (std::fabs(area) < 1e-6) return;
  const double turn = area > 0 ? 1 : -1;
  for (int i = 0; i < n; ++i) {
    const cv::Point2d p(polygon[i]), q(polygon[(i + 1) % n]), r(polygon[(i + 2) % n]);
    const cv::Point2d e = q - p, f = r - q;
    const double length = std::sqrt(e.x * e.x + e.y * e.y);
    // Every corner turns the same way, clearly: the polygon is convex.
    if (length < 1e-6 || turn * (e.x * f.y - e.y * f.x) < 1e-6) return;
    const double nx = -turn * e.y / length;
    edges_[i] = Edge{p.x, p.y, nx, turn * e.x / length, e.x, e.y, 1.0 / (e.x * e.x + e.y * e.y),
                     std::fabs(nx) < 1e-9 ? 0.0 : 1.0 / nx, 0, 0, 0};
  }
  count_ = n;
  below_ = minDistance - kMargin;
  minDistance_ = minDistance;
  // A row's crossing of the value v: e.x + (v - (y - e.y) * ny) / nx.
  for (int i = 0; i < n; ++i) {
    Edge& e = edges_[i];
    e.slope = -e.ny * e.inverseNx;
    e.outAt0 = e.x + (kRowOut + minDistance + e.y * e.ny) * e.inverseNx;
    e.inAt0 = e.x + (kRowIn + e.y * e.ny) * e.inverseNx;
  }
}

namespace {

// The greatest integer at or below v and the least at or above it, for v
// above -64 and within the int range.
inline int floorToInt(double v) { return static_cast<int>(v + 64.0) - 64; }
inline int ceilToInt(double v) {
  const int f = floorToInt(v);
  return f + (f < v ? 1 : 0);
}

}  // namespace

void ConvexPolygonSides::rowSpan(int y, int& lo, int& hi, int& inLo, int& inHi) const {
  inLo = lo;
  inHi = lo - 1;
  if (count_ == 0 || lo > hi) return;
  // The crossings' rounding moves a line's value far less than either margin.
  const double out = minDistance_ + kRowOut, in = kRowIn;
  double left = lo, right = hi, sureLeft = lo, sureRight = hi;
  for (int i = 0; i < count_; ++i) {
    const Edge& e = edges_[i];
    if (e.inverseNx == 0) {
      const double base = (y - e.y) * e.ny;  // the line's value at x = e.x
      // Along the row the value moves by less than 1e-9 a pixel.
      const double spread = 1e-9 * (std::fabs(lo - e.x) + std::fabs(hi - e.x)) + 1e-9;
      if (base + spread < out) {
        hi = lo - 1;
        return;
      }
      if (base - spread < in) sureRight = sureLeft - 1;
      continue;
    }
    const double crossOut = e.outAt0 + e.slope * y, crossIn = e.inAt0 + e.slope * y;
    if (e.nx > 0) {
      left = std::max(left, crossOut);
      sureLeft = std::max(sureLeft, crossIn);
    } else {
      right = std::min(right, crossOut);
      sureRight = std::min(sureRight, crossIn);
    }
  }
  const double low = lo - 2.0, high = hi + 2.0;
  auto within = [low, high](double v) { return std::min(std::max(v, low), high); };
  // Pixels left of `left` or right of `right` are out, those from sureLeft
  // to sureRight in.
  lo = std::max(lo, ceilToInt(within(left)));
  hi = std::min(hi, floorToInt(within(right)));
  if (sureLeft > sureRight) return;
  const int from = std::max(lo, ceilToInt(within(sureLeft))), to = std::min(hi, floorToInt(within(sureRight)));
  if (from <= to) {
    inLo = from;
    inHi = to;
  }
}

namespace {

// s.beyond's offsets for the rings of `from` and the row step.
const std::vector<int32_t>& beyondOffsets(DiscSteps& s, const DiscSteps& from, int step) {
  for (const DiscSteps::Beyond& b : s.beyond)
    if (b.from == &from && b.step == step) return b.image;
  std::vector<uint8_t> held(kStepSide * kStepSide, 0);
  for (int k = from.k0; k <= from.k1; ++k)
    for (int i = 0, n = circleLens[k]; i < n; ++i)
      held[(circles[k][i][1] + kStepReach) * kStepSide + circles[k][i][0] + kStepReach] = 1;
  std::vector<int32_t> image;
  for (int k = s.k0; k <= s.k1; ++k)
    for (int i = 0, n = circleLens[k]; i < n; ++i) {
      uint8_t& seen = held[(circles[k][i][1] + kStepReach) * kStepSide + circles[k][i][0] + kStepReach];
      if (seen) continue;
      seen = 1;
      image.push_back(circles[k][i][1] * step + circles[k][i][0]);
    }
  while (!image.empty() && image.size() % 4 != 0) image.push_back(image.back());
  s.beyond.push_back(DiscSteps::Beyond{&from, step, std::move(image)});
  return s.beyond.back().image;
}

}  // namespace

void DiscTrail::restart(const ByteCanvas& c, int cx, int cy, int k0, int k1) {
  DiscSteps& next = cache_->steps(k0, k1);
  // Other rings around the last disc's centre, inside the image, in a
  // plain colour over an open mask: the last disc's pixels are ink (its
  // stamp wrote them, or they lie in the disc before it, which were), so
  // only the pixels beyond them are written.
  if (last_ != nullptr && cx == cx_ && cy == cy_ && follows(c) && c.holds(cx, cy, next.k1 / 2 + 1)) {
    const std::vector<int32_t>& beyond = beyondOffsets(next, *last_, c.step);
    unsigned char* const centre = c.p + static_cast<int64_t>(cy) * c.step + cx;
    const auto value = static_cast<unsigned char>(colour_);
    for (size_t i = 0, n = beyond.size(); i < n; i += 4) {
      centre[beyond[i]] = value;
      centre[beyond[i + 1]] = value;
      centre[beyond[i + 2]] = value;
      centre[beyond[i + 3]] = value;
    }
  } else {
    stampDiscRings(c, cx, cy, k0, k1, colour_, keepDarker_, c.m == openMask_);
  }
  last_ = &next;
  byteOffsets(*last_, c.step, c.maskStep);
  cx_ = cx;
  cy_ = cy;
}

void DiscTrail::addedClipped(const ByteCanvas& c, int move, int cx, int cy) const {
  const std::vector<int16_t>& added = last_->added[move];
  for (size_t i = 0; i < added.size(); i += 2) {
    const int64_t x = static_cast<int64_t>(cx) + added[i], y = static_cast<int64_t>(cy) + added[i + 1];
    if (c.inside(x, y)) putPixel(c, static_cast<int>(x), static_cast<int>(y), colour_, keepDarker_);
  }
}

void draw_dot_circle(CIMAGE* image, int cx, int cy, int k, int colour, CIMAGE* mask, bool keepDarker) {
  if (k < 0) return;
  const int ring = ringIndex(k);
  stampDiscRings(ByteCanvas(image, mask), cx, cy, ring, ring, colour, keepDarker);
}

namespace {

// Ring `ring` with the pencil grain, pixel by pixel, where it may leave the image.
void pencilRingClipped(const ByteCanvas& c, int cx, int cy, int ring, int threshold, int colour, bool keepDarker) {
  const int16_t (*offsets)[2] = circles[ring];
  for (int i = 0; i < circleLens[ring]; ++i) {
    const int64_t x = static_cast<int64_t>(cx) + offsets[i][0], y = static_cast<int64_t>(cy) + offsets[i][1];
    if (!c.inside(x, y)) continue;
    if (!isHalftone(colour)) {
      const int index = modulo(static_cast<int64_t>(g_pencilSeed) + y + 37 * x, 1824);
      if (!(threshold < pencilTexture[index])) continue;
    }
    putPixel(c, static_cast<int>(x), static_cast<int>(y), colour, keepDarker);
  }
}

// Rings k0..k1 as byte offsets from the centre in an image and its mask of
// the given row steps, each pixel once, with its grain offset: the texture
// index of centre + (dx, dy) is the centre's plus dy + 37 dx (mod 1824).
struct PencilRingOffsets {
  int k0 = -1, k1 = -1, step = 0, maskStep = 0;
  int reach = 0;  // the largest |dx| or |dy|
  std::vector<int32_t> image, mask;
  std::vector<int16_t> grain;
  // For each of the eight moves (index (dy + 1) * 3 + dx + 1) the same for
  // the offsets o of the rings for which o + move is not one of them: what
  // the rings around a centre add to those around the centre less the move.
  std::vector<int32_t> addedImage[9], addedMask[9];
  std::vector<int16_t> addedGrain[9];
};

void buildPencilRingOffsets(PencilRingOffsets& r, int k0, int k1, int step, int maskStep) {
  r.reach = 0;
  for (int k = k0; k <= k1; ++k)
    for (int i = 0; i < circleLens[k]; ++i)
      r.reach = std::max({r.reach, std::abs(static_cast<int>(circles[k][i][0])),
                          std::abs(static_cast<int>(circles[k][i][1]))});
  const int side = 2 * r.reach + 1;
  std::vector<uint8_t> seen(static_cast<size_t>(side) * side, 0);
  r.image.clear();
  r.mask.clear();
  r.grain.clear();
  for (int k = k0; k <= k1; ++k)
    for (int i = 0; i < circleLens[k]; ++i) {
      const int dx = circles[k][i][0], dy = circles[k][i][1];
      uint8_t& s = seen[static_cast<size_t>(dy + r.reach) * side + dx + r.reach];
      if (s) continue;
      s = 1;
      r.image.push_back(dy * step + dx);
      r.mask.push_back(dy * maskStep + dx);
      r.grain.push_back(static_cast<int16_t>(modulo(dy + 37 * dx, 1824)));
    }
  auto held = [&](int x, int y) {
    return std::abs(x) <= r.reach && std::abs(y) <= r.reach &&
           seen[static_cast<size_t>(y + r.reach) * side + x + r.reach] != 0;
  };
  for (int move = 0; move < 9; ++move) {
    r.addedImage[move].clear();
    r.addedMask[move].clear();
    r.addedGrain[move].clear();
    const int mx = move % 3 - 1, my = move / 3 - 1;
    if (mx == 0 && my == 0) continue;
    for (int y = -r.reach; y <= r.reach; ++y)
      for (int x = -r.reach; x <= r.reach; ++x) {
        if (!held(x, y) || held(x + mx, y + my)) continue;
        r.addedImage[move].push_back(y * step + x);
        r.addedMask[move].push_back(y * maskStep + x);
        r.addedGrain[move].push_back(static_cast<int16_t>(modulo(y + 37 * x, 1824)));
      }
  }
  r.k0 = k0;
  r.k1 = k1;
  r.step = step;
  r.maskStep = maskStep;
}

// The ring ranges seen so far on this thread, a few for each outer ring (the
// first ring of a stroke's ends differs from its inner points').
const PencilRingOffsets& pencilRingOffsets(int k0, int k1, int step, int maskStep) {
  thread_local std::vector<std::unique_ptr<PencilRingOffsets>> byOuterRing[CIRCLE_RING_COUNT];
  std::vector<std::unique_ptr<PencilRingOffsets>>& known = byOuterRing[k1];
  for (const std::unique_ptr<PencilRingOffsets>& r : known)
    if (r->k0 == k0) {
      if (r->step != step || r->maskStep != maskStep) buildPencilRingOffsets(*r, k0, k1, step, maskStep);
      return *r;
    }
  known.push_back(std::make_unique<PencilRingOffsets>());
  buildPencilRingOffsets(*known.back(), k0, k1, step, maskStep);
  return *known.back();
}

// The grain's texture over two of its periods: index i + g for i and g
// below 1824 without wrapping.
struct TwoPeriods {
  uint8_t at[2 * 1824];
  TwoPeriods() {
    for (int i = 0; i < 2 * 1824; ++i) at[i] = pencilTexture[i % 1824];
  }
};
const TwoPeriods g_grainTwice;

// The n offsets' pixels around a centre (its byte and mask byte, its
// texture index base) that pass the grain test, in a plain colour.
// sameStep: the image and mask rows are of one step, the mask offsets the
// image's. Without branches: the grain passes about half the pixels at
// random, so every pixel is written, with its own value where it does not
// pass.
// open: the mask is 0 throughout, and not read.
template <bool keepDarker, bool sameStep = false, bool open = false>
[[gnu::always_inline]] inline void grainedAt(unsigned char* centre, const unsigned char* maskCentre, int base,
                                             const int32_t* image, const int32_t* mask, const int16_t* grain,
                                             size_t n, int threshold, unsigned char value) {
  const uint8_t* texture = g_grainTwice.at + base;
  for (size_t i = 0; i < n; ++i) {
    const unsigned pass = static_cast<unsigned>(threshold < texture[grain[i]]) &
                          (open ? 1u : static_cast<unsigned>(maskCentre[sameStep ? image[i] : mask[i]] == 0));
    unsigned char& px = centre[image[i]];
    const unsigned char old = px, ink = keepDarker ? std::min(old, value) : value;
    px = pass ? ink : old;
  }
}

template <bool keepDarker>
void grainedOffsets(const ByteCanvas& c, int cx, int cy, const int32_t* image, const int32_t* mask,
                    const int16_t* grain, size_t n, int threshold, unsigned char value) {
  grainedAt<keepDarker>(c.p + static_cast<int64_t>(cy) * c.step + cx, c.m + static_cast<int64_t>(cy) * c.maskStep + cx,
                        modulo(static_cast<int64_t>(g_pencilSeed) + cy + 37LL * cx, 1824), image, mask, grain, n,
                        threshold, value);
}

template <bool keepDarker, bool sameStep, bool open>
int grainedRun(const ByteCanvas& c, int x0, int y0, const kelvoPoint* pts, int n, const PencilRingOffsets& r,
               int threshold, unsigned char value, int low, int highX, int highY) {
  unsigned char* const p = c.p;
  const unsigned char* const m = c.m;
  const int64_t step = c.step, maskStep = c.maskStep;
  int base = modulo(static_cast<int64_t>(g_pencilSeed) + y0 + 37LL * x0, 1824);
  int i = 0;
  for (; i < n; ++i) {
    const int x = pts[i].x, y = pts[i].y;
    if (x < low || y < low || x > highX || y > highY) break;
    const unsigned mx = static_cast<unsigned>(x - x0 + 1), my = static_cast<unsigned>(y - y0 + 1);
    if (mx > 2 || my > 2) break;
    const int move = static_cast<int>(my * 3 + mx);
    if (move == 4) continue;
    base += (y - y0) + 37 * (x - x0);
    if (base < 0) base += 1824;
    if (base >= 1824) base -= 1824;
    x0 = x;
    y0 = y;
    grainedAt<keepDarker, sameStep, open>(p + y * step + x, m + y * maskStep + x, base, r.addedImage[move].data(),
                          r.addedMask[move].data(), r.addedGrain[move].data(), r.addedImage[move].size(), threshold,
                          value);
  }
  return i;
}

}  // namespace

void draw_pencil_circle(CIMAGE* image, int cx, int cy, int pressure, int emrType, int k, int colour, CIMAGE* mask,
                        bool keepDarker) {
  const ByteCanvas c(image, mask);
  if (!c.ok() || k < 0) return;
  pencilRingClipped(c, cx, cy, ringIndex(k), getThre(pressure, emrType), colour, keepDarker);
}

void stampPencilRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, int threshold, int colour,
                      bool keepDarker) {
  if (!c.ok() || k1 < 0 || k0 > k1) return;
  k0 = ringIndex(std::max(k0, 0));
  k1 = ringIndex(k1);
  if (colour >= 0 && colour <= 255 && k0 <= k1) {
    const PencilRingOffsets& r = pencilRingOffsets(k0, k1, c.step, c.maskStep);
    if (c.holds(cx, cy, r.reach)) {
      if (keepDarker) {
        grainedOffsets<true>(c, cx, cy, r.image.data(), r.mask.data(), r.grain.data(), r.image.size(), threshold,
                             static_cast<unsigned char>(colour));
      } else {
        grainedOffsets<false>(c, cx, cy, r.image.data(), r.mask.data(), r.grain.data(), r.image.size(), threshold,
                              static_cast<unsigned char>(colour));
      }
      return;
    }
  }
  for (int k = k0; k <= k1; ++k) pencilRingClipped(c, cx, cy, k, threshold, colour, keepDarker);
}

int stampPencilRun(const ByteCanvas& c, int x0, int y0, const kelvoPoint* pts, int n, int k0, int k1, int threshold,
                   int colour, bool keepDarker, int half, int width, int height, bool openMask) {
  if (!c.ok() || k1 < 0 || k0 > k1 || colour < 0 || colour > 255) return 0;
  const int r0 = ringIndex(std::max(k0, 0)), r1 = ringIndex(k1);
  if (r0 > r1) return 0;
  const PencilRingOffsets& r = pencilRingOffsets(r0, r1, c.step, c.maskStep);
  // Well inside (half + 1 < x < width - 1 - half, the same for y) with the
  // rings inside the canvas.
  const int64_t low = std::max(half + 2, r.reach);
  const int64_t highX = std::min<int64_t>(static_cast<int64_t>(width) - 2 - half, c.width - 1 - r.reach);
  const int64_t highY = std::min<int64_t>(static_cast<int64_t>(height) - 2 - half, c.height - 1 - r.reach);
  if (highX < low || highY < low) return 0;
  const auto value = static_cast<unsigned char>(colour);
  const int lo = static_cast<int>(low), hx = static_cast<int>(highX), hy = static_cast<int>(highY);
  if (openMask)
    return keepDarker ? grainedRun<true, false, true>(c, x0, y0, pts, n, r, threshold, value, lo, hx, hy)
                      : grainedRun<false, false, true>(c, x0, y0, pts, n, r, threshold, value, lo, hx, hy);
  if (c.step == c.maskStep)
    return keepDarker ? grainedRun<true, true, false>(c, x0, y0, pts, n, r, threshold, value, lo, hx, hy)
                      : grainedRun<false, true, false>(c, x0, y0, pts, n, r, threshold, value, lo, hx, hy);
  return keepDarker ? grainedRun<true, false, false>(c, x0, y0, pts, n, r, threshold, value, lo, hx, hy)
                    : grainedRun<false, false, false>(c, x0, y0, pts, n, r, threshold, value, lo, hx, hy);
}

void stampPencilMove(const ByteCanvas& c, int cx, int cy, int move, int k0, int k1, int threshold, int colour,
                     bool keepDarker) {
  if (!c.ok() || k1 < 0 || k0 > k1) return;
  const int r0 = ringIndex(std::max(k0, 0)), r1 = ringIndex(k1);
  if (move < 0 || move > 8 || r0 > r1 || colour < 0 || colour > 255) {
    stampPencilRings(c, cx, cy, k0, k1, threshold, colour, keepDarker);
    return;
  }
  if (move == 4) return;
  const PencilRingOffsets& r = pencilRingOffsets(r0, r1, c.step, c.maskStep);
  // The pixels the last stamp's rings held are written already (or masked,
  // or outside the image, as they are for this one).
  if (!c.holds(cx, cy, r.reach)) {
    stampPencilRings(c, cx, cy, k0, k1, threshold, colour, keepDarker);
    return;
  }
  const std::vector<int32_t>& image = r.addedImage[move];
  if (keepDarker) {
    grainedOffsets<true>(c, cx, cy, image.data(), r.addedMask[move].data(), r.addedGrain[move].data(), image.size(),
                         threshold, static_cast<unsigned char>(colour));
  } else {
    grainedOffsets<false>(c, cx, cy, image.data(), r.addedMask[move].data(), r.addedGrain[move].data(),
                          image.size(), threshold, static_cast<unsigned char>(colour));
  }
}

void stampRectangle(const ByteCanvas& c, PointStateInfo* state, int x, int y, int h, int w, int colour,
                    bool keepDarker, bool edgesOnly, bool openMask) {
  if (!c.ok()) return;
  const auto value = static_cast<unsigned char>(colour);
  if (colour < 0 || colour > 255) {
    forBlock(c, state, x, y, h, w, edgesOnly, [&](int px, int py, int) { putPixel(c, px, py, colour, keepDarker); });
  } else if (openMask) {
    if (keepDarker) {
      plainBlock<true, true>(c, state, x, y, h, w, edgesOnly, value);
    } else {
      plainBlock<false, true>(c, state, x, y, h, w, edgesOnly, value);
    }
  } else if (keepDarker) {
    plainBlock<true, false>(c, state, x, y, h, w, edgesOnly, value);
  } else {
    plainBlock<false, false>(c, state, x, y, h, w, edgesOnly, value);
  }
}

void draw_dot_rectangle(CIMAGE* image, PointStateInfo* state, int x, int y, int h, int w, int colour, CIMAGE* mask,
                        bool keepDarker, bool edgesOnly, bool noDraw) {
  if (!noDraw) stampRectangle(ByteCanvas(image, mask), state, x, y, h, w, colour, keepDarker, edgesOnly, false);
  if (state != nullptr) {
    state->preStateX = x;
    state->preStateY = y;
  }
}

void draw_pencil_rectangle(CIMAGE* image, PointInfo2Draw* sample, PointStateInfo* state, int h, int w, int colour,
                           CIMAGE* mask, bool keepDarker, bool edgesOnly) {
  if (sample == nullptr) return;
  const int X = sample->x, Y = sample->y;
  const ByteCanvas c(image, mask);
  if (c.ok()) {
    const int threshold = getThre(sample->pressure, sample->walcomEmrType);
    forBlock(c, state, X, Y, h, w, edgesOnly, [&](int px, int py, int edge) {
      int64_t index;
      switch (edge) {
        case 1:  // top row
          index = modulo(37LL * py * px, 1871);
          break;
        case 2:  // bottom row
          index = modulo(static_cast<int64_t>(py) + 720 + 79LL * px, 1800);
          break;
        case 3:  // left column
          index = modulo(static_cast<int64_t>(px) + 97LL * py, 600);
          break;
        case 4:  // right column
          index = modulo(static_cast<int64_t>(w) - 1 + 37LL * X * py, 1824);
          break;
        default:  // full fill
          index = modulo(static_cast<int64_t>(py) + px, 833);
      }
      if (threshold < pencilTexture[index]) putPixel(c, px, py, colour, keepDarker);
    });
  }
  if (state != nullptr) {
    state->preStateX = X;
    state->preStateY = Y;
  }
}

int getThre(int pressure, int emrType) {
  const int pmax = emrType == 26 ? 2600 : 3800;
  const int floorPressure = emrType == 2 ? 900 : 500;
  if (!g_pencil.ready) {
    const auto range = std::minmax_element(pencilTexture, pencilTexture + PENCIL_TEXTURE_SIZE);
    ulog(ULOG_INFO, "min val is %d, max val is %d, max pressure is %d. walcom type is %d", *range.first,
         *range.second, pmax, emrType);
    g_pencil.minValue = *range.first + 5;
    g_pencil.maxValue = *range.second - 5;
    g_pencil.step = static_cast<int>(pmax / (g_pencil.maxValue - g_pencil.minValue + 0.00001));
    g_pencil.ready = true;
  }
  const int p = std::max(pressure, floorPressure);
  const double above = std::max(pmax - p, 0);
  return static_cast<int>(above / (g_pencil.step + 0.000001) + g_pencil.minValue);
}

void draw_line_ellipse(CIMAGE* image, int& x1, int& y1, int& x2, int& y2, int& halfLength, int& colour, CIMAGE* mask) {
  if (image == nullptr || image->p == nullptr) {
    ulog(ULOG_ERROR, "cimage ==NULL .");
    return;
  }
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1), fx2 = static_cast<float>(x2),
              fy2 = static_cast<float>(y2);
  const float angle = angleof2points(fx1, fy1, fx2, fy2);
  const cv::Point centre(static_cast<int>((static_cast<int64_t>(x1) + x2) / 2),
                         static_cast<int>((static_cast<int64_t>(y1) + y2) / 2));
  cv::Mat view = image->depth == 1 ? cimage2Mat(image) : cv::Mat();
  if (view.empty()) {
    ulog(ULOG_ERROR, "please init bufferImage, only can write in bufferimage");
    return;
  }
  const ByteCanvas c(image, mask);
  if (!c.ok()) return;
  // Ends outside the image have no mask byte and count as unmasked.
  auto unmasked = [&](int x, int y) { return !c.inside(x, y) || c.writable(x, y); };
  if (!unmasked(x1, y1) || !unmasked(x2, y2)) return;
  cv::ellipse(view, centre, cv::Size(1, std::max(halfLength, 0)), angle + 90.0, 0, 360, cv::Scalar(colour), -1,
              cv::LINE_8);
}

namespace {
template <typename Black>
void halftonePixel(CIMAGE* image, CIMAGE* mask, int x, int y, Black&& black) {
  const ByteCanvas c(image, mask);
  if (c.ok() && c.inside(x, y) && c.writable(x, y) && black(x, y)) c.at(x, y) = 0;
}
}  // namespace

void draw_dot_4pix_fill_3white(CIMAGE* image, CIMAGE* mask, int x, int y) {
  halftonePixel(image, mask, x, y, [](int px, int py) { return (px & 1) && (py & 1); });
}

void draw_dot_4pix_fill_2white(CIMAGE* image, CIMAGE* mask, int x, int y) {
  halftonePixel(image, mask, x, y, [](int px, int py) { return ((px + py) & 1) == 0; });
}

void draw_dot_4pix_fill_1white(CIMAGE* image, CIMAGE* mask, int x, int y) {
  halftonePixel(image, mask, x, y, [](int px, int py) { return !((px & 1) == 0 && (py & 1)); });
}

namespace {

// putViewPixel's write for views it accepts, the pixel inside them.
inline void putCheckedPixel(cv::Mat& image, const cv::Mat& mask, int x, int y, int colour) {
  if (mask.ptr<uchar>(y)[x] != 0) return;
  if (isHalftone(colour)) {
    if (halftoneBlack(colour, x, y)) image.ptr<uchar>(y)[x] = 0;
  } else if (colour >= 0 && colour <= 255) {
    image.ptr<uchar>(y)[x] = static_cast<uchar>(colour);
  }
}

// setPixValue on views the caller holds (no copy of their headers a pixel).
void putViewPixel(cv::Mat& image, const cv::Mat& mask, int x, int y, int colour) {
  if (image.size() != mask.size() || image.type() != CV_8UC1 || mask.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 1) << "[" << image.cols << " x " << image.rows << "]"
                          << " size "
                          << "[" << mask.cols << " x " << mask.rows << "]";
    return;
  }
  if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) return;
  putCheckedPixel(image, mask, x, y, colour);
}

}  // namespace

void setPixValue(cv::Mat image, cv::Mat mask, int x, int y, int colour) { putViewPixel(image, mask, x, y, colour); }

void set4x4BitValue(cv::Mat image, int x, int y, int colour) {
  if (image.empty() || image.data == nullptr || image.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 1) << "[" << image.cols << " x " << image.rows << "]";
    return;
  }
  // Halftone codes have no packed form: the bit is set as for any colour.
  (void)colour;
  if (x < 0 || y < 0 || x / 8 >= image.cols || y >= image.rows) return;
  image.at<uchar>(y, x / 8) |= static_cast<uchar>(128 >> (x % 8));
}

namespace {

bool capInputsUsable(const cv::Mat& image, const cv::Mat& mask, int& diameter) {
  if (image.empty() || mask.empty() || image.size() != mask.size()) {
    LOG_FIRST_N(ERROR, 3) << "image empty" << image.empty() << "-" << mask.empty();
    return false;
  }
  if (diameter < 1) {
    LOG_FIRST_N(ERROR, 3) << "r is " << diameter;
    diameter = 1;
  }
  return true;
}

// The disc's rim at p1: rings max(d - 2, 0) .. d.
void collectRim(std::vector<cv::Point2f>& rim, cv::Point p1, int diameter) {
  rim.clear();
  for (int k = std::max(diameter - 2, 0); k <= diameter; ++k) {
    const int ring = ringIndex(k);
    for (int i = 0; i < circleLens[ring]; ++i)
      rim.emplace_back(static_cast<float>(p1.x + circles[ring][i][0]), static_cast<float>(p1.y + circles[ring][i][1]));
  }
}

// The two ends of the cap's base: the diameter across the stroke at p1.
void capBase(cv::Point p1, cv::Point p2, double half, cv::Point2d& a, cv::Point2d& b) {
  float x1 = static_cast<float>(p1.x), y1 = static_cast<float>(p1.y), x2 = static_cast<float>(p2.x),
        y2 = static_cast<float>(p2.y);
  const double angle = radianof2points(x1, y1, x2, y2) + CV_PI / 2;
  const cv::Point2d c(p1.x, p1.y);
  // rotatePoint's rotation of both ends, its sine and cosine taken once.
  const double s = std::sin(angle), k = std::cos(angle);
  auto rotated = [&](const cv::Point2d& p) {
    return cv::Point2d(c.x + (k * (p.x - c.x) - s * (p.y - c.y)), c.y + (s * (p.x - c.x) + k * (p.y - c.y)));
  };
  a = rotated(cv::Point2d(p1.x - half, p1.y));
  b = rotated(cv::Point2d(p1.x + half, p1.y));
}

// cv::boundingRect of the corners: from the floor of the least coordinates
// to the floor of the greatest. Worked out here for corners that are finite
// and within 1e6 (`plain`).
cv::Rect cornersBox(const std::vector<cv::Point2f>& corners, bool plain) {
  if (!plain || corners.empty()) return cv::boundingRect(corners);
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const cv::Point2f& q : corners) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
  return cv::Rect(left, top, static_cast<int>(std::floor(x1)) - left + 1, static_cast<int>(std::floor(y1)) - top + 1);
}

}  // namespace

cv::Rect fillCapPolygon(cv::Mat& image, cv::Mat& mask, const std::vector<cv::Point2f>& polygon, double minDistance,
                        int colour) {
  const ConvexPolygonSides sides(polygon, minDistance);
  const cv::Rect box = cornersBox(polygon, sides.decides()) & cv::Rect(0, 0, image.cols, image.rows);
  // Views putViewPixel accepts: its checks made once, the box lying in the
  // image; any other pair goes pixel by pixel its way (and logs).
  const bool checked = image.size() == mask.size() && image.type() == CV_8UC1 && mask.type() == CV_8UC1;
  const bool plainColour = checked && !isHalftone(colour) && colour >= 0 && colour <= 255;
  auto put = [&](int x, int y) {
    if (checked) {
      putCheckedPixel(image, mask, x, y, colour);
    } else {
      putViewPixel(image, mask, x, y, colour);
    }
  };
  // A pixel's own decision: the sides where they are sure, else the measure.
  auto decide = [&](int x, int y) {
    const int side = sides.side(x, y);
    if (side > 0 ||
        (side == 0 && cv::pointPolygonTest(polygon, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), true) >=
                          minDistance))
      put(x, y);
  };
  // A row: only the pixels between its span's ends and its sure run decided
  // one by one, the sure run written as it is.
  for (int y = box.y; y < box.y + box.height; ++y) {
    int lo = box.x, hi = box.x + box.width - 1, inLo = 0, inHi = -1;
    sides.rowSpan(y, lo, hi, inLo, inHi);
    if (inLo > inHi) {
      inLo = hi + 1;
      inHi = hi;
    }
    for (int x = lo; x < inLo; ++x) decide(x, y);
    if (plainColour && inLo <= inHi) {
      // putCheckedPixel's write of a plain colour.
      unsigned char* row = image.ptr<uchar>(y);
      const unsigned char* maskRow = mask.ptr<uchar>(y);
      for (int x = inLo; x <= inHi; ++x)
        if (maskRow[x] == 0) row[x] = static_cast<uchar>(colour);
    } else {
      for (int x = inLo; x <= inHi; ++x) put(x, y);
    }
    for (int x = inHi + 1; x <= hi; ++x) decide(x, y);
  }
  return box;
}

namespace {

// Returns the box it fills.
cv::Rect fillRimBox(cv::Mat& image, cv::Mat& mask, const std::vector<cv::Point2f>& rim, int colour) {
  if (rim.empty()) return cv::Rect();
  cv::Rect box = cv::boundingRect(rim) & cv::Rect(0, 0, image.cols, image.rows);
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) putViewPixel(image, mask, x, y, colour);
  return box;
}

// Checks the inputs, converts the points when asked, collects the rim and the
// cap's base; false when nothing can be drawn.
bool startByteCap(const cv::Mat& image, const cv::Mat& mask, cv::Point& p1, cv::Point& p2, int& diameter,
                  bool swapAxes, std::vector<cv::Point2f>& rim, cv::Point2d& a, cv::Point2d& b, double& m) {
  if (!capInputsUsable(image, mask, diameter)) return false;
  LOG_INFO_KEPT << "circleCenterPointSrc" << p1 << p2;
  if (swapAxes) {
    p1 = cvtPointAxes(p1);
    p2 = cvtPointAxes(p2);
  }
  collectRim(rim, p1, diameter);
  m = diameter * 0.5 + 0.1;
  capBase(p1, p2, m, a, b);
  return true;
}

bool nearRim(const std::vector<cv::Point2f>& rim, const cv::Point2d& q) {
  for (const auto& r : rim)
    if (std::fabs(r.x - q.x) <= 0.5 && std::fabs(r.y - q.y) <= 0.5) return true;
  return false;
}

cv::Point2d snapOntoRim(const std::vector<cv::Point2f>& rim, cv::Point2d q, cv::Point p1) {
  for (int i = 0; i < 3 && !nearRim(rim, q); ++i) {
    const cv::Point2d d(q.x - p1.x, q.y - p1.y);
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length <= 1.0) {
      LOG(ERROR) << "cap corner reached the centre";
      return cv::Point2d(p1.x, p1.y);
    }
    const double s = (length - 1) / length;
    q = cv::Point2d(p1.x + d.x * s, p1.y + d.y * s);
  }
  return q;
}

}  // namespace

namespace {

// drawTangentRectangleVer1; returns the box its fill wrote in (in swapped
// axes where swapAxes).
cv::Rect tangentRectangleVer1(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                              bool swapAxes) {
  cv::Point2d a, b;
  double m;
  if (!startByteCap(image, mask, p1, p2, diameter, swapAxes, g_capRimVer1, a, b, m)) return cv::Rect();
  a = snapOntoRim(g_capRimVer1, a, p1);
  b = snapOntoRim(g_capRimVer1, b, p1);
  const double d = std::hypot(static_cast<double>(p2.x) - p1.x, static_cast<double>(p2.y) - p1.y);
  if (d > 0) {
    const double k = (m + 1.3) / d;
    const cv::Point2d off(std::rint(k * (p1.x - p2.x)), std::rint(k * (p1.y - p2.y)));
    const std::vector<cv::Point2f> polygon{cv::Point2f(a), cv::Point2f(b), cv::Point2f(b + off), cv::Point2f(a + off)};
    return fillCapPolygon(image, mask, polygon, -0.9, colour);
  }
  return fillRimBox(image, mask, g_capRimVer1, colour);
}

}  // namespace

void drawTangentRectangleVer1(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                              bool swapAxes) {
  tangentRectangleVer1(image, mask, p1, p2, diameter, colour, swapAxes);
}

cv::Rect capVer1(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour) {
  return tangentRectangleVer1(image, mask, p1, p2, diameter, colour, false);
}

void drawTangentRectangleVer2(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                              bool swapAxes) {
  cv::Point2d a, b;
  double m;
  if (!startByteCap(image, mask, p1, p2, diameter, swapAxes, g_capRimVer2, a, b, m)) return;
  // The rim projected onto the base line; its extreme feet become the corners.
  const bool vertical = std::fabs(a.x - b.x) < 1e-9;
  std::vector<cv::Point2f> feet;
  feet.reserve(g_capRimVer2.size());
  for (const auto& q : g_capRimVer2) feet.push_back(FindFoot(cv::Point2f(a), cv::Point2f(b), q));
  if (feet.size() < 2) {
    LOG_FIRST_N(ERROR, 5) << "bad size " << feet.size();
  } else {
    auto less = [vertical](const cv::Point2f& u, const cv::Point2f& v) { return vertical ? u.y < v.y : u.x < v.x; };
    const auto range = std::minmax_element(feet.begin(), feet.end(), less);
    a = cv::Point2d(*range.first);
    b = cv::Point2d(*range.second);
  }
  const double d = std::hypot(static_cast<double>(p2.x) - p1.x, static_cast<double>(p2.y) - p1.y);
  if (d > 0) {
    const double k = (m + 0.3) / d;
    const cv::Point2d off(std::rint(k * (p1.x - p2.x)), std::rint(k * (p1.y - p2.y)));
    auto rounded = [](const cv::Point2d& q) { return cv::Point2f(static_cast<float>(std::rint(q.x)),
                                                                 static_cast<float>(std::rint(q.y))); };
    const std::vector<cv::Point2f> polygon{cv::Point2f(a), cv::Point2f(b), rounded(b + off), rounded(a + off)};
    fillCapPolygon(image, mask, polygon, -0.31, colour);
  } else {
    fillRimBox(image, mask, g_capRimVer2, colour);
  }
}

void drawTangentRectangle(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                          bool swapAxes, int version) {
  if (version == 1) {
    drawTangentRectangleVer1(image, mask, p1, p2, diameter, colour, swapAxes);
  } else {
    drawTangentRectangleVer2(image, mask, p1, p2, diameter, colour, swapAxes);
  }
}

void drawTangentRectangle4x4bit(DRAW_PARA&, cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter,
                                int colour, bool swapAxes, bool shortCap) {
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 3) << "image empty" << image.empty() << "-" << mask.empty();
    return;
  }
  if (diameter < 1) {
    LOG_FIRST_N(ERROR, 3) << "r is " << diameter;
    diameter = 1;
  }
  if (swapAxes) {
    p1 = cvtPointAxes(p1);
    p2 = cvtPointAxes(p2);
  }
  const int c = static_cast<int>(diameter * 0.5);
  cv::Point2d a, b;
  capBase(p1, p2, c, a, b);
  auto rounded = [](const cv::Point2d& q) {
    return cv::Point(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
  };
  const double d = std::hypot(static_cast<double>(p2.x) - p1.x, static_cast<double>(p2.y) - p1.y);
  if (d > 0) {
    const double k = (shortCap ? c : c + 6.4) / d;
    const cv::Point2d off(std::rint(k * (p1.x - p2.x)), std::rint(k * (p1.y - p2.y)));
    const cv::Point ra = rounded(a), rb = rounded(b);
    const cv::Point quad[4] = {ra, rb, rounded(cv::Point2d(rb) + off), rounded(cv::Point2d(ra) + off)};
    // Most caps lie inside the image: filled directly, else by the general filler.
    if (fillPackedQuad(image, quad)) return;
    std::vector<std::vector<cv::Point>> polygon{{quad[0], quad[1], quad[2], quad[3]}};
    try {
      cv::drawContoursByBit(image, polygon, 0, cv::Scalar(255), -1, 8);
    } catch (const cv::Exception& e) {
      LOG(ERROR) << "zx: drawTangentRectangle4x4bit " << e.what();
    }
  } else {
    const int64_t x0 = static_cast<int64_t>(p1.x) - diameter / 2 - 2, y0 = static_cast<int64_t>(p1.y) - diameter / 2 - 2;
    const int64_t xEnd = std::min<int64_t>(x0 + diameter + 4, static_cast<int64_t>(image.cols) * 8);
    const int64_t yEnd = std::min<int64_t>(y0 + diameter + 4, image.rows);
    for (int64_t y = std::max<int64_t>(y0, 0); y < yEnd; ++y)
      for (int64_t x = std::max<int64_t>(x0, 0); x < xEnd; ++x)
        set4x4BitValue(image, static_cast<int>(x), static_cast<int>(y), colour);
  }
}

std::vector<cv::Point> getCircleEdgePoints(cv::Point centre, int r) {
  std::vector<cv::Point> points;
  if (r < 0) return points;
  int x = r, y = 0, err = 1 - r;
  while (y <= x) {
    const int cx = centre.x, cy = centre.y;
    points.insert(points.end(), {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                                 {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}});
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
  return points;
}

void getLinePoints(int x0, int y0, int x1, int y1, kelvoPoint* out, int* count) {
  if (count == nullptr) return;
  *count = 0;
  auto fits16 = [](int v) { return v >= INT16_MIN && v <= INT16_MAX; };
  if (out == nullptr || !fits16(x0) || !fits16(y0) || !fits16(x1) || !fits16(y1) ||
      bresenham::pointCount(x0, y0, x1, y1) > maxPointSizeBetween2Points) {
    ulog(ULOG_INFO, " if num >maxPointSizeBetween2Points error num   %d, %d , %d ,%d \n ", x0, y0, x1, y1);
    return;
  }
  int n = 0;
  bresenham::walk(x0, y0, x1, y1, [&](int x, int y) {
    out[n].x = static_cast<int16_t>(x);
    out[n].y = static_cast<int16_t>(y);
    ++n;
  });
  *count = n;
}

bool judgePointNotInImageAxis(short& x, short& y, int const& r, CIMAGE* image, bool& drawn) {
  if (image == nullptr || x < 0 || x >= image->width || y < 0 || y >= image->height - 1) {
    drawn = false;
    return true;
  }
  const int half = std::min(std::max(r, 0), 32000);
  if (half + 1 >= x) x = static_cast<short>(half + 1);
  if (x + half >= image->width - 1) x = static_cast<short>(image->width - 1 - half);
  if (half + 1 >= y) y = static_cast<short>(half + 1);
  if (y + half >= image->height - 1) y = static_cast<short>(image->height - 1 - half);
  return false;
}

void resetPencilState() {
  g_pencilSeed = 0;
  g_pencil = PencilCalibration();
}
