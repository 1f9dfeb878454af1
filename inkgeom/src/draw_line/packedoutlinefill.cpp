// The outline fill of the packed bit image: each outline's edges walked into
// row buckets of crossings and each row's spans filled even-odd, with the
// straight runs set directly; the bit rectangle an outline's drawing reports;
// and a stroke's own bits put into the shared image.
#include "packedoutlinefill.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "draw_line/drawContoursByBit.h"
#include "draw_line/renderimage.h"
#include "packedspan.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"

namespace packedfill {
namespace {

// Fixed point of the edges' x: 16 fraction bits, as drawContoursByBit's.
constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

// Rows ahead whose shared-image bytes putStrokeBits asks the memory for: a
// stroke's rows in the page-sized shared image are seldom in cache, and they
// lie a page row apart.
constexpr int kPrefetchRows = 8;

int saturated(int64_t v) { return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX)); }

using packedspan::setBit;
using packedspan::setSpan;

// A non-horizontal edge: rows y0 .. y1 - 1, x (fixed point) at row y0 and its
// change a row.
struct Edge {
  int y0, y1;
  int64_t x, dx;
};

// The work lists of one thread, kept from call to call for their memory.
struct Scratch {
  std::vector<Edge> edges;
  std::vector<int> perRow;      // crossings a row, then where each row's start
  std::vector<int> next;        // the next free place of each row's crossings
  std::vector<int64_t> crossings;  // x (fixed point) of the edges, row by row
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// The image's pixel box, which both the lines and the spans are clipped to.
struct Plane {
  cv::Mat& image;
  int64_t width;
  int height;
  uchar* row(int y) const { return image.ptr(y); }
  bool inside(const cv::Point& p) const { return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height; }
};

// The 8-connected line from p to q, as drawContoursByBit's line walk sets it:
// a row, a column or a diagonal inside the image is set run by run (a step
// to a neighbour, the tracer's commonest, is its two pixels), anything else
// is walked.
inline void line(const Plane& plane, cv::Point p, cv::Point q) {
  if (plane.inside(p) && plane.inside(q)) {
    const int dx = q.x - p.x, dy = q.y - p.y;
    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
      setBit(plane.row(p.y), p.x);
      setBit(plane.row(q.y), q.x);
      return;
    }
    if (dy == 0) {
      setSpan(plane.row(p.y), std::min(p.x, q.x), std::max(p.x, q.x));
      return;
    }
    if (dx == 0 || dx == dy || dx == -dy) {
      if (dy < 0) std::swap(p, q);
      const int step = dx == 0 ? 0 : (q.x > p.x ? 1 : -1);
      for (int y = p.y, x = p.x; y <= q.y; ++y, x += step) setBit(plane.row(y), x);
      return;
    }
  }
  cv::LineIteratorZX it(plane.image, p, q, 8, true);
  for (int i = 0, n = it.count; i < n; ++i, ++it) setBit(plane.image.data, it.bitOffset());
}

// The lines of one contour (from its first point to itself, then point to
// point and back to the first) and its non-horizontal edges, appended; the
// edges' row range widens [yMin, yMax).
void walkContour(const Plane& plane, const std::vector<cv::Point>& contour, cv::Point offset, std::vector<Edge>& edges,
                 int& yMin, int& yMax) {
  auto at = [&](size_t i) {
    return cv::Point(saturated(int64_t{contour[i].x} + offset.x), saturated(int64_t{contour[i].y} + offset.y));
  };
  const cv::Point first = at(0);
  cv::Point from = first;
  line(plane, first, first);
  const size_t n = contour.size();
  for (size_t i = 1; i <= n; ++i) {
    const cv::Point to = i < n ? at(i) : first;
    line(plane, from, to);
    if (from.y != to.y) {
      const int64_t rise = int64_t{to.y} - from.y, run = int64_t{to.x} - from.x;
      Edge e;
      // The change of x a row, truncated toward zero; runs of the tracer's
      // rows, columns and diagonals need no division.
      e.dx = run == 0 ? 0 : run == rise ? kOne : run == -rise ? -kOne : run * kOne / rise;
      if (rise > 0) {
        e.y0 = from.y;
        e.y1 = to.y;
        e.x = from.x * kOne;
      } else {
        e.y0 = to.y;
        e.y1 = from.y;
        e.x = to.x * kOne;
      }
      yMin = std::min(yMin, e.y0);
      yMax = std::max(yMax, e.y1);
      edges.push_back(e);
    }
    from = to;
  }
}

// Fills by the even-odd rule: on each row the edges that cross it (rows y0 ..
// y1 - 1 of each, at x = its top x + rows down x its change a row), in x
// order, pair off left to right, and a pair sets the pixels from its left x
// rounded up to its right x rounded down, clipped to the image. The order
// among equal x does not matter. The crossings are bucketed by row (counted,
// then placed), and each row's few are put in order on their own.
void fillRows(const Plane& plane, Scratch& s, int yMin, int yMax) {
  const int top = std::max(yMin, 0), bottom = std::min(yMax, plane.height);
  if (top >= bottom) return;
  const size_t rows = static_cast<size_t>(bottom - top);
  // Rows above the image only advance an edge; rows below it are not drawn.
  auto span = [top, bottom](const Edge& e, int& a, int& b) {
    a = std::max(e.y0, top) - top;
    b = std::min(e.y1, bottom) - top;
    return a < b;
  };
  std::vector<int>& perRow = s.perRow;
  perRow.assign(rows + 1, 0);
  for (const Edge& e : s.edges) {
    int a, b;
    if (!span(e, a, b)) continue;
    ++perRow[static_cast<size_t>(a)];
    --perRow[static_cast<size_t>(b)];
  }
  // Crossings of each row, then where each row's crossings start.
  int crossing = 0, total = 0;
  for (size_t r = 0; r < rows; ++r) {
    crossing += perRow[r];
    perRow[r] = total;
    total += crossing;
  }
  perRow[rows] = total;
  s.next.assign(perRow.begin(), perRow.end());
  s.crossings.resize(static_cast<size_t>(total));
  int64_t* xs = s.crossings.data();
  int* next = s.next.data();
  for (const Edge& e : s.edges) {
    int a, b;
    if (!span(e, a, b)) continue;
    int64_t x = e.x + (int64_t{a} + top - e.y0) * e.dx;
    for (int r = a; r < b; ++r, x += e.dx) xs[next[r]++] = x;
  }
  const int64_t width = plane.width;
  for (size_t r = 0; r < rows; ++r) {
    int64_t* row = xs + perRow[r];
    const int k = perRow[r + 1] - perRow[r];
    if (k < 2) continue;
    if (k <= 16) {
      for (int i = 1; i < k; ++i) {
        const int64_t v = row[i];
        int j = i;
        for (; j > 0 && row[j - 1] > v; --j) row[j] = row[j - 1];
        row[j] = v;
      }
    } else {
      std::sort(row, row + k);
    }
    uchar* pixels = plane.row(top + static_cast<int>(r));
    for (int i = 0; i + 1 < k; i += 2) {
      int64_t x1 = (row[i] + kOne - 1) >> kShift, x2 = row[i + 1] >> kShift;
      if (x1 >= width || x2 < 0) continue;
      x1 = std::max<int64_t>(x1, 0);
      x2 = std::min<int64_t>(x2, width - 1);
      if (x1 <= x2) setSpan(pixels, static_cast<int>(x1), static_cast<int>(x2));
    }
  }
}

// The smallest and largest x and y of finite points. With SSE2 two points
// (x, y, x, y) at a time, in independent lanes; the minimum and maximum of
// finite values do not depend on the order they are taken in.
struct PointExtremes {
  float minX, minY, maxX, maxY;
  explicit PointExtremes(const cv::Point2f& p) : minX(p.x), minY(p.y), maxX(p.x), maxY(p.y) {}
  void add(const cv::Point2f* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    if (n >= 2) {
      const float* f = &p[0].x;
      __m128 lo = _mm_loadu_ps(f), hi = lo;
      for (i = 2; i + 2 <= n; i += 2) {
        const __m128 v = _mm_loadu_ps(f + 2 * i);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
      }
      alignas(16) float l[4], h[4];
      _mm_store_ps(l, lo);
      _mm_store_ps(h, hi);
      minX = std::min({minX, l[0], l[2]});
      minY = std::min({minY, l[1], l[3]});
      maxX = std::max({maxX, h[0], h[2]});
      maxY = std::max({maxY, h[1], h[3]});
    }
#endif
    for (; i < n; ++i) {
      minX = std::min(minX, p[i].x);
      maxX = std::max(maxX, p[i].x);
      minY = std::min(minY, p[i].y);
      maxY = std::max(maxY, p[i].y);
    }
  }
};

}  // namespace

void fillOutlines(cv::Mat& image, const std::vector<std::vector<cv::Point>>& contours, cv::Point offset) {
  if (contours.empty()) return;
  // What drawContoursByBit refuses or draws in part (an empty contour ends
  // its walk with an exception), it does itself.
  const bool refused = image.empty() || image.type() != CV_8UC1 || static_cast<int64_t>(image.step[0]) > INT_MAX / 8 ||
                       static_cast<int64_t>(image.rows) * static_cast<int64_t>(image.step[0]) > INT64_MAX / 16;
  const bool emptyContour =
      std::any_of(contours.begin(), contours.end(), [](const std::vector<cv::Point>& c) { return c.empty(); });
  if (refused || emptyContour) {
    cv::drawContoursByBit(image, contours, -1, cv::Scalar(255), -1, 8, cv::noArray(), INT_MAX, offset);
    return;
  }
  const Plane plane{image, 8 * static_cast<int64_t>(image.cols), image.rows};
  Scratch& s = scratch();
  s.edges.clear();
  int yMin = INT_MAX, yMax = INT_MIN;
  for (const std::vector<cv::Point>& c : contours) walkContour(plane, c, offset, s.edges, yMin, yMax);
  if (s.edges.size() >= 2) fillRows(plane, s, yMin, yMax);
}

cv::Rect outlineBitRect(const TrailContainer& trail, cv::Point offset) {
  // Scaling by 4 is exact and rounding keeps the order of values, so the box
  // of the rounded points is that of the extremes rounded.
  std::vector<std::vector<cv::Point>> corners;
  const std::vector<std::vector<cv::Point2f>>& contours = trail.m_contoursSrc;
  auto c = std::find_if(contours.begin(), contours.end(), [](const std::vector<cv::Point2f>& v) { return !v.empty(); });
  if (c != contours.end()) {
    PointExtremes e(c->front());
    for (; c != contours.end(); ++c) e.add(c->data(), c->size());
    corners.push_back({cv::Point(int32Round(4.0f * e.minX), int32Round(4.0f * e.minY)),
                       cv::Point(int32Round(4.0f * e.maxX), int32Round(4.0f * e.maxY))});
  }
  cv::Rect r = getContourRect(corners) + cv::Point(4 * offset.x, 4 * offset.y);
  return rectStartTo4Factor(r);
}

void putStrokeBits(cv::Mat& shared, cv::Mat& stroke, const cv::Rect& bytes, bool clear) {
  if (shared.size() != stroke.size() || shared.type() != CV_8UC1 || stroke.type() != CV_8UC1 ||
      shared.data == stroke.data)
    return;
  const cv::Rect r = bytes & cv::Rect(0, 0, shared.cols, shared.rows);
  if (r.width < 1 || r.height < 1) return;
  // Word by word: a stroke's ink covers a small part of its box, and the
  // words without ink touch neither image.
  const size_t step = shared.step[0];
  for (int y = r.y; y < r.y + r.height; ++y) {
    uchar* to = shared.ptr(y) + r.x;
    uchar* from = stroke.ptr(y) + r.x;
    if (y + kPrefetchRows < r.y + r.height) {
      __builtin_prefetch(to + kPrefetchRows * step, 1);
      __builtin_prefetch(to + kPrefetchRows * step + r.width - 1, 1);
    }
    int x = 0;
    for (; x + 8 <= r.width; x += 8) {
      uint64_t ink, old;
      std::memcpy(&ink, from + x, 8);
      if (ink == 0) continue;
      std::memcpy(&old, to + x, 8);
      old |= ink;
      std::memcpy(to + x, &old, 8);
      if (clear) std::memset(from + x, 0, 8);
    }
    for (; x < r.width; ++x) {
      to[x] |= from[x];
      if (clear) from[x] = 0;
    }
  }
}

}  // namespace packedfill
