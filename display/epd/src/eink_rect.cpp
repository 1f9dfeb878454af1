/*
 * Compares, joins, clips, turns and converts screen rectangles held in three layouts: hwc_rect and
 * eink_rect_t store four edges, disp_rect an origin and a size. The shared route reads the
 * arguments into Edges values with edges(), works on those with a small helper such as inside,
 * unite or clip, and writes the result back through setEdges. The helpers return by value, so a
 * rectangle written this way may overwrite its own input. Nothing is kept between calls.
 */
#include "eink_rect.h"

#include <algorithm>
#include <cstring>

namespace android {
namespace {

// Edge views so that one set of templates serves all three shapes.
struct Edges {
  // r and b lie one past the last pixel, so the width is r - l, and two rectangles that share only
  // an edge do not overlap.
  int l, t, r, b;
};
inline Edges edges(const hwc_rect& a) { return {a.left, a.top, a.right, a.bottom}; }
inline Edges edges(const eink_rect_t& e) { return {e.left, e.top, e.right, e.bottom}; }
inline Edges edges(const disp_rect& d) { return {d.x, d.y, d.x + d.w, d.y + d.h}; }
inline void setEdges(hwc_rect& a, const Edges& e) { a = {e.l, e.t, e.r, e.b}; }
inline void setEdges(eink_rect_t& o, const Edges& e) {
  // The casts keep 16 bits, so edges have to stay within -32768..32767; the 32101 of hwrect_reset
  // fits. Only the edges are written, and the mode and flags of o survive.
  o.left = static_cast<int16_t>(e.l);
  o.top = static_cast<int16_t>(e.t);
  o.right = static_cast<int16_t>(e.r);
  o.bottom = static_cast<int16_t>(e.b);
}
inline void setEdges(disp_rect& d, const Edges& e) { d = {e.l, e.t, e.r - e.l, e.b - e.t}; }

inline bool inside(const Edges& outer, const Edges& in) {
  // Equal rectangles count as inside each other. A reset rectangle passes too: against 0,0,100,100
  // its 32101 >= 0 and its -1 <= 100.
  return in.l >= outer.l && in.t >= outer.t && in.r <= outer.r && in.b <= outer.b;
}
inline bool overlap(const Edges& a, const Edges& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }
inline bool equal(const Edges& a, const Edges& b) { return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b; }
inline Edges unite(const Edges& a, const Edges& b) {
  // Empty inputs are not skipped: {0,0,0,0} joined with {10,20,30,40} gives {0,0,30,40}. An
  // accumulator therefore starts from hwrect_reset.
  return {std::min(a.l, b.l), std::min(a.t, b.t), std::max(a.r, b.r), std::max(a.b, b.b)};
}
inline Edges clip(const Edges& a, const Edges& by) {
  // Rectangles that lie apart come out inverted: 0..10 clipped by 20..30 gives l = 20 and r = 10,
  // which hwrect_empty reports as empty.
  return {std::max(a.l, by.l), std::max(a.t, by.t), std::min(a.r, by.r), std::min(a.b, by.b)};
}
// 1 b inside a, 2 a inside b, 3 overlap, 0 apart.
inline int includeCode(const Edges& a, const Edges& b) {
  // Tested first, so two equal rectangles answer 1 and not 2.
  if (inside(a, b)) return 1;
  if (inside(b, a)) return 2;
  return overlap(a, b) ? 3 : 0;
}

Edges normalised(Edges e) {
  if (e.l > e.r) std::swap(e.l, e.r);
  if (e.t > e.b) std::swap(e.t, e.b);
  return e;
}

// The edges turned by 90, 180 or 270 degrees and sorted; any other angle
// leaves them as they are, an inverted (reset) rectangle included.
Edges turn(const Edges& e, int angle, int W, int H) {
  switch (angle) {
    // With H = 100, {10,20,30,50} becomes {50,10,80,30}: the 20 by 30 box is now 30 by 20.
    case 90: return normalised({H - e.b, e.l, H - e.t, e.r});
    case 180: return normalised({W - e.r, H - e.b, W - e.l, H - e.t});
    case 270: return normalised({e.t, W - e.r, e.b, W - e.l});
    default: return e;
  }
}

}  // namespace

int hwrect_rotation(hwc_rect& in, hwc_rect& out, int angle, int W, int H) {
  setEdges(out, turn(edges(in), angle, W, H));
  return 0;
}

int einkrect_rotation(eink_rect_t& in, eink_rect_t& out, int angle, int W, int H) {
  setEdges(out, turn(edges(in), angle, W, H));
  return 0;
}

void rotation_point(int& x, int& y, int angle, int W, int H) {
  // Both coordinates are saved because x is overwritten before y is worked out from it. The
  // formulas have no -1, so they map edge positions like turn() does, not pixel indexes.
  const int px = x, py = y;
  switch (angle) {
    case 90: x = H - py; y = px; break;
    case 180: x = W - px; y = H - py; break;
    case 270: x = py; y = W - px; break;
    default: break;
  }
}

void rotation_point(eink_point& p, int angle, int W, int H) { rotation_point(p.x, p.y, angle, W, H); }

int rotationBmpGray8(char* src, int w, int h, char* dst, int transform, disp_rect& out) {
  // 4 and 7 are quarter turns that swap width and height, 3 is the half turn, and other values
  // copy straight. In a 3 by 2 image the first pixel lands at index 1 under 4, at 4 under 7 and at
  // 5 under 3. Both bitmaps are packed without row padding and must not overlap.
  const bool turned = transform == 4 || transform == 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char v = src[static_cast<long>(y) * w + x];
      long at;
      if (transform == 3) at = static_cast<long>(h - 1 - y) * w + (w - 1 - x);
      else if (transform == 4) at = static_cast<long>(x) * h + (h - 1 - y);
      else if (transform == 7) at = static_cast<long>(w - 1 - x) * h + y;
      else at = static_cast<long>(y) * w + x;
      dst[at] = v;
    }
  }
  // Only the size is filled in; the x and y of out stay as the caller left them.
  out.w = turned ? h : w;
  out.h = turned ? w : h;
  return out.w;
}

void hwrect_clear(hwc_rect& a) {
  if (a.right == 0 && a.bottom == 0) return;
  a = {0, 0, 0, 0};
}

// Acts as the neutral start for unions: min with 32101 and max with -1 both yield the other
// rectangle's edge, for edges within that range.
void hwrect_reset(hwc_rect& a) { a = {32101, 32101, -1, -1}; }

int hwrect_empty(hwc_rect& a) { return a.left >= a.right || a.top >= a.bottom; }

void hwrect_ext(hwc_rect& a, int n) { a = {a.left - n, a.top - n, a.right + n, a.bottom + n}; }

int hwrect_reduce(hwc_rect& a, hwc_rect& b) {
  // Each flag marks a side where a sticks out beyond b. None means b covers a, which is then
  // cleared; exactly one leaves a single strip that still is a rectangle.
  const bool left = b.left > a.left, top = b.top > a.top, right = b.right < a.right, bottom = b.bottom < a.bottom;
  const int sides = left + top + right + bottom;
  if (sides == 0) {
    hwrect_clear(a);
    return 0;
  }
  // With two or more strips left the rest is no single rectangle, so a stays unchanged.
  if (sides > 1) return 2;
  // For a = {0,0,100,50} and b = {40,0,100,50} only left is set, and a shrinks to {0,0,40,50}.
  if (left) a.right = b.left;
  if (top) a.bottom = b.top;
  if (right) a.left = b.right;
  if (bottom) a.top = b.bottom;
  return 1;
}

int hwrect_equal(hwc_rect& a, hwc_rect& b) { return equal(edges(a), edges(b)); }
int hwrect_intersect(hwc_rect& a, hwc_rect& b) { return overlap(edges(a), edges(b)); }
int hwrect_include(hwc_rect& a, hwc_rect& b) { return includeCode(edges(a), edges(b)); }
int check_hwrect_include(hwc_rect& a, hwc_rect& b) { return inside(edges(a), edges(b)); }

void hwrect_get_intersect_rect(hwc_rect& out, hwc_rect& a, hwc_rect& b) { setEdges(out, clip(edges(a), edges(b))); }

int hwrect_Intersect(hwc_rect& out, hwc_rect& a, hwc_rect& b) {
  // Leaves out untouched when there is no overlap, unlike hwrect_get_intersect_rect, which would
  // store an inverted rectangle.
  if (!overlap(edges(a), edges(b))) return 0;
  hwrect_get_intersect_rect(out, a, b);
  return 1;
}

int hwrect_include_disprect(const hwc_rect& a, const disp_rect& d) { return inside(edges(a), edges(d)); }

int hwrect_insec_disprect(hwc_rect& a, disp_rect& d) {
  // The comparisons include equality, so touching counts: a.right = 10 with d.x = 10 passes here
  // but fails in hwrect_intersect.
  return d.x + d.w >= a.left && a.right >= d.x && d.y + d.h >= a.top && a.bottom >= d.y;
}

void hwrect_union_disprect(hwc_rect& a, disp_rect& d) { setEdges(a, unite(edges(a), edges(d))); }

int hwrect_substract(hwc_rect& a, const hwc_rect& b, int angle) {
  // The angle picks the axis to cut: x for 90 and 270, y otherwise. The other axis is not
  // compared.
  if (angle == 90 || angle == 270) {
    // Trims the low end first: a spanning 0..100 with b spanning 0..30 leaves 30..100. If b covers
    // the whole span, neither test holds and a is kept with result 0.
    if (a.left <= b.right && b.right < a.right) {
      a.left = b.right;
      return 1;
    }
    if (a.left < b.left && b.left < a.right) {
      a.right = b.left;
      return 1;
    }
    return 0;
  }
  if (a.top <= b.bottom && b.bottom < a.bottom) {
    a.top = b.bottom;
    return 1;
  }
  if (a.top < b.top && b.top < a.bottom) {
    a.bottom = b.top;
    return 1;
  }
  return 0;
}

void hwrect_union(hwc_rect& a, hwc_rect& b) { setEdges(a, unite(edges(a), edges(b))); }
void einkrect_to_hwrect(hwc_rect& out, eink_rect_t& e) { setEdges(out, edges(e)); }
void hwrect_to_einkrect(eink_rect_t& out, hwc_rect& a) { setEdges(out, edges(a)); }
void hwrect_union_eink(hwc_rect& a, eink_rect_t& e) { setEdges(a, unite(edges(a), edges(e))); }
// The second argument is the one clipped here; a only supplies the bounds.
void hwrect_constrain_eink(hwc_rect& a, eink_rect_t& e) { setEdges(e, clip(edges(e), edges(a))); }
int hwrect_include_einkrect(const hwc_rect& a, eink_rect_t& e) { return inside(edges(a), edges(e)); }
int hwrect_include_einkrect(hwc_rect& a, eink_rect_t& e) { return inside(edges(a), edges(e)); }
int hwrect_intersect_einkrect(hwc_rect& a, eink_rect_t& e) { return overlap(edges(a), edges(e)); }
int hwrect_overlay_einkrect(hwc_rect& a, eink_rect_t& e) { return includeCode(edges(a), edges(e)); }
int hwrect_equal_einkrect(hwc_rect& a, eink_rect_t& e) { return equal(edges(a), edges(e)); }
int einkrect_equal(eink_rect_t& e, eink_rect_t& f) { return equal(edges(e), edges(f)); }

int einkrect_equal_all(eink_rect_t& e, eink_rect_t& f) {
  return equal(edges(e), edges(f)) && e.flag0 == f.flag0 && e.flag1 == f.flag1 && e.disp_mode == f.disp_mode &&
         e.flag3 == f.flag3;
}

int einkrect_include(eink_rect_t& e, eink_rect_t& f) {
  // These codes differ from includeCode: equal rectangles give 0 and everything that is not nested
  // gives -1, overlapping or not.
  if (equal(edges(e), edges(f))) return 0;
  if (inside(edges(e), edges(f))) return 1;
  if (inside(edges(f), edges(e))) return 2;
  return -1;
}

void einkrect_union_only(eink_rect_t& e, eink_rect_t& f) { setEdges(e, unite(edges(e), edges(f))); }

int einkrect_adjust_mode(eink_rect_t& e, eink_rect_t& f) {
  // The merged mode has to be computed before f's mode is zeroed, since it reads both.
  e.disp_mode = static_cast<uint8_t>(getBestDisplayMode(e.disp_mode, f.disp_mode));
  f.disp_mode = 0;
  return 0;
}

int einkrect_union(eink_rect_t& e, eink_rect_t& f, bool) {
  einkrect_union_only(e, f);
  return einkrect_adjust_mode(e, f);
}

int getBestDisplayMode(int a, int b) {
  if (a == b) return a;
  // Order of precedence, not of value: for 7 and 4 the result is 4, because 4 is listed earlier.
  static const int kOrder[] = {1, 3, 11, 4, 12, 7, 13, 2};
  for (int m : kOrder) {
    if (a == m || b == m) return m;
  }
  // With neither mode in the list the second argument wins, so the order of arguments matters: (0,
  // 5) gives 5 and (5, 0) gives 0.
  return b;
}

void einkrect_union_hwc(hwc_rect& out, eink_rect_t& e, eink_rect_t& f) { setEdges(out, unite(edges(e), edges(f))); }
int einkrect_intersect(eink_rect_t& e, eink_rect_t& f) { return overlap(edges(e), edges(f)); }

int einkrect_connect(eink_rect_t& e, eink_rect_t& f) {
  // Allows a gap of 0 to 3 pixels: with e.right = 100, f.left may be 100..103, while 99 and 104
  // fail. The edges on the other axis must match exactly.
  auto within = [](int v, int from) { return v >= from && v < from + 4; };
  if (e.top == f.top && e.bottom == f.bottom && (within(f.left, e.right) || within(e.left, f.right))) return 1;
  if (e.left == f.left && e.right == f.right && (within(f.top, e.bottom) || within(e.top, f.bottom))) return 1;
  return 0;
}

void einkrect_intersect_hwrect(eink_rect_t& e, hwc_rect& a) { setEdges(e, clip(edges(e), edges(a))); }
int einkrect_include_hwrect(eink_rect_t& e, hwc_rect& a) { return inside(edges(e), edges(a)); }
void disp_rect_copy(disp_rect& d, hwc_rect& a) { setEdges(d, edges(a)); }
void disp_rect_union(disp_rect& d, disp_rect& g) { setEdges(d, unite(edges(d), edges(g))); }
void disprect_to_hwcrect(disp_rect& d, hwc_rect& a) { setEdges(a, edges(d)); }

int disprect_include(disp_rect& d, disp_rect& g) {
  if (inside(edges(d), edges(g))) return 1;
  return inside(edges(g), edges(d)) ? 2 : 0;
}

int getEinkDataModeByDispMode(int m) { return (m == 2 || m == 5) ? 1 : 3; }

int getBestDataMode(int a, int b) {
  // 5 wins over everything, equal modes stay, and any other mix falls back to 3, as 1 with 3 does.
  if (a == b || a == 5) return a;
  return b == 5 ? 5 : 3;
}

}  // namespace android
