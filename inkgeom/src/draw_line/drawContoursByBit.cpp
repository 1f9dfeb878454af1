/*
 * Draws polygon contours into an image whose bytes each hold eight horizontal pixels, so every x
 * here counts bits and a row is 8 * cols pixels wide. The entry point wraps the caller's point
 * arrays in CvSeq headers, links them into a tree from the hierarchy, and hands the first selected
 * one to a tree walk. With a thickness of 0 or more, the walk strokes each segment as it reads it.
 * With a negative thickness it outlines each contour, gathers the sides of all visited contours in
 * one edge list and fills that list once at the end. Geometry is in 16.16 fixed point from the
 * edge collection on, and coordinates are clamped when narrowed to int. Lines step through bit
 * addresses, while discs and filled rows are written as spans.
 */
#include "draw_line/drawContoursByBit.h"

#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packedspan.h"

namespace cv {
namespace {

// Fraction bits of the fixed-point coordinates: 3.5 is held as 3.5 * 65536 = 229376.
constexpr int XY_SHIFT = 16;
constexpr int64_t XY_ONE = int64_t(1) << XY_SHIFT;
constexpr int MAX_THICKNESS = 32767;
constexpr size_t kEdgeReserve = 500000;

// cv::error throws, so the code after an INK_ASSERT may rely on the condition. The do/while makes
// the macro a single statement, usable in an unbraced if.
#define INK_ASSERT(expr, func)                                                       \
  do {                                                                               \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, (func), __FILE__, __LINE__); \
  } while (0)

// One non-horizontal polygon side, covering rows y0 to y1 - 1. x is its 16.16 position on row y0,
// then on the current row as the filler advances it by dx a row. next links the filler's active
// list and points into the edge vector, which therefore must not grow during the scan.
struct PolyEdge {
  int y0 = 0, y1 = 0;
  int64_t x = 0, dx = 0;
  PolyEdge* next = nullptr;
};

// Orders edges by starting row, then x, then slope. The filler takes new edges with a single
// advancing index and merges them by x, so it depends on this order.
struct CmpEdges {
  bool operator()(const PolyEdge& e1, const PolyEdge& e2) const {
    return e1.y0 - e2.y0 ? e1.y0 < e2.y0 : e1.x - e2.x ? e1.x < e2.x : e1.dx < e2.dx;
  }
};

// Clamps instead of wrapping, so a far-off coordinate stays on its own side of the image:
// 3000000000 becomes 2147483647, not a negative number.
int saturateInt(int64_t v) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX));
}

// The colour in the image's depth, each of at most 4 channels rounded and saturated.
void scalarToRawData(const cv::Scalar& s, void* buf, int type) {
  const int depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
  // A cv::Scalar has four values, and the caller's buffers are four doubles, enough for four
  // channels of any depth.
  INK_ASSERT(cn <= 4, "scalarToRawData");
  for (int i = 0; i < cn; ++i) {
    switch (depth) {
      case CV_8U: static_cast<uchar*>(buf)[i] = cv::saturate_cast<uchar>(s[i]); break;
      case CV_8S: static_cast<schar*>(buf)[i] = cv::saturate_cast<schar>(s[i]); break;
      case CV_16U: static_cast<ushort*>(buf)[i] = cv::saturate_cast<ushort>(s[i]); break;
      case CV_16S: static_cast<short*>(buf)[i] = cv::saturate_cast<short>(s[i]); break;
      case CV_32S: static_cast<int*>(buf)[i] = cv::saturate_cast<int>(s[i]); break;
      case CV_32F: static_cast<float*>(buf)[i] = cv::saturate_cast<float>(s[i]); break;
      default: static_cast<double*>(buf)[i] = s[i]; break;
    }
  }
}

using packedspan::setBit;

// Thin line; connectivity 0 counts as 8 and 1 as 4.
void LineZX(cv::Mat& img, cv::Point p1, cv::Point p2, int connectivity) {
  if (connectivity == 0)
    connectivity = 8;
  else if (connectivity == 1)
    connectivity = 4;
  // Walking left to right makes a side between two points inside the image set the same pixels
  // whichever end comes first.
  LineIteratorZX it(img, p1, p2, connectivity, true);
  // A line wholly outside the image has a count of 0, so nothing is set and its null ptr0 is not
  // used.
  for (int i = 0, n = it.count; i < n; ++i, ++it) setBit(img.data, it.bitOffset());
}

// Scanline fill of the collected edges by the even-odd rule.
void FillEdgeCollectionZX(cv::Mat& img, std::vector<PolyEdge>& edges) {
  int total = static_cast<int>(edges.size());
  // A span needs an edge on each side, so fewer than two edges enclose nothing.
  if (total < 2) return;
  const int64_t width = 8 * static_cast<int64_t>(img.cols);
  const int height = img.rows;
  int y_max = INT_MIN, y_min = INT_MAX;
  int64_t x_max = INT64_MIN, x_min = INT64_MAX;
  for (const PolyEdge& e1 : edges) {
    // Where the edge ends when stepped by its truncated dx, which can fall just short of the
    // vertex: from x 0 to 1 over 3 rows, dx is 21845 and the end 65535, not 65536.
    const int64_t x1 = e1.x + (static_cast<int64_t>(e1.y1) - e1.y0) * e1.dx;
    y_min = std::min(y_min, e1.y0);
    y_max = std::max(y_max, e1.y1);
    x_min = std::min({x_min, e1.x, x1});
    x_max = std::max({x_max, e1.x, x1});
  }
  // Nothing to fill when the edges' box misses the image. x is fixed point, so the pixel width is
  // scaled up before comparing.
  if (y_max < 0 || y_min >= height || x_max < 0 || x_min >= width * XY_ONE) return;

  // Rows above the image would only advance the edges, one row at a time:
  // start every edge at row 0 instead, so that huge negative coordinates do
  // not cost billions of empty rows. Spans depend only on the edges' x order
  // on each row, so the pixels set are the same.
  if (y_min < 0) {
    size_t kept = 0;
    for (PolyEdge e1 : edges) {
      // y1 is exclusive, so an edge with y1 = 0 ends on row -1 and has no row in the image.
      if (e1.y1 <= 0) continue;
      if (e1.y0 < 0) {
        // Moves the edge along by the rows skipped: with y0 = -5 and a dx of half a pixel, x grows
        // by 2.5 pixels.
        e1.x += (0 - static_cast<int64_t>(e1.y0)) * e1.dx;
        e1.y0 = 0;
      }
      // Compacts in place: kept cannot pass the element being read, which was copied into e1
      // first.
      edges[kept++] = e1;
    }
    edges.resize(kept);
    total = static_cast<int>(kept);
    if (total == 0) return;
  }

  // Sorted only after the move to row 0, which changes the y0 and x that the order is built on.
  std::sort(edges.begin(), edges.end(), CmpEdges());
  PolyEdge tmp;
  // The sentinel's y0 is beyond any row scanned, so once the real edges are used up the test for
  // an edge starting on this row fails without a bounds check.
  tmp.y0 = INT_MAX;
  edges.push_back(tmp);  // sentinel; no more growth, so pointers stay valid
  int i = 0;
  // The vector holds its own copy of the sentinel, so tmp now serves as the head of the active
  // list: tmp.next is the leftmost active edge.
  tmp.next = nullptr;
  PolyEdge* e = &edges[0];
  y_max = std::min(y_max, height);

  for (int y = e->y0; y < y_max; y++) {
    PolyEdge *last, *prelast, *keep_prelast;
    int sort_flag = 0;
    // Toggles at each edge met from left to right. The second edge of a pair closes a span with
    // the first, which gives the even-odd rule.
    int draw = 0;
    const bool clipline = y < 0;
    prelast = &tmp;
    last = tmp.next;
    while (last || e->y0 == y) {
      if (last && last->y1 == y) {
        // the edge ends above this row
        prelast->next = last->next;
        last = last->next;
        continue;
      }
      keep_prelast = prelast;
      // Merges two x-ordered sequences: the active edge goes first if the next new edge starts on
      // a later row or lies further right; otherwise the new edge is linked in before it.
      if (last && (e->y0 > y || last->x < e->x)) {
        prelast = last;
        last = last->next;
      } else if (i < total) {
        // the edge starts on this row
        prelast->next = e;
        e->next = last;
        prelast = e;
        e = &edges[++i];
      } else {
        break;
      }
      if (draw) {
        if (!clipline) {
          int64_t x1, x2;
          // Edges that crossed since the list was last sorted may be in reverse order, so the
          // smaller x is taken as the left end.
          if (keep_prelast->x > prelast->x) {
            // The left end rounds up and the right end down, so only pixels between the edges are
            // set: edges at 2.25 and 5.75 give pixels 3 to 5.
            x1 = (prelast->x + XY_ONE - 1) >> XY_SHIFT;
            x2 = keep_prelast->x >> XY_SHIFT;
          } else {
            x1 = (keep_prelast->x + XY_ONE - 1) >> XY_SHIFT;
            x2 = prelast->x >> XY_SHIFT;
          }
          if (x1 < width && x2 >= 0) {
            if (x1 < 0) x1 = 0;
            if (x2 >= width) x2 = width - 1;
            // The span can be empty: edges at 2.25 and 2.75 round to 3 and 2. The clipping above
            // keeps both ends within the row.
            if (x1 <= x2) packedspan::setSpan(img.ptr(y), static_cast<int>(x1), static_cast<int>(x2));
          }
        }
        // Both edges move to the next row only after their span is drawn, since the merge and the
        // span need their x on this row.
        keep_prelast->x += keep_prelast->dx;
        prelast->x += prelast->dx;
      }
      draw ^= 1;
    }

    // bubble sort of the active list by x
    keep_prelast = nullptr;
    // Advancing can make edges cross, and the next row pairs neighbours, so their order must be
    // restored here. A first pass without a swap ends the sort; keep_prelast lets later passes
    // stop short of the tail already in place.
    do {
      prelast = &tmp;
      last = tmp.next;
      while (last != keep_prelast && last->next != nullptr) {
        PolyEdge* te = last->next;
        if (last->x > te->x) {
          prelast->next = te;
          last->next = te->next;
          te->next = last;
          prelast = te;
          sort_flag = 1;
        } else {
          prelast = last;
          last = te;
        }
      }
      keep_prelast = prelast;
    } while (sort_flag && keep_prelast != tmp.next && keep_prelast != &tmp);
  }
}

// Anti-aliased lines are drawn as 8-connected lines between the rounded ends
// (16.16 fixed point in).
void LineAAZX(cv::Mat& img, cv::Point2l p0, cv::Point2l p1) {
  // Adding half a unit before the shift rounds to the nearest pixel, halves upwards: 2.5 gives 3
  // and -2.5 gives -2.
  LineZX(img, cv::Point(saturateInt((p0.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt((p0.y + (XY_ONE >> 1)) >> XY_SHIFT)),
         cv::Point(saturateInt((p1.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt((p1.y + (XY_ONE >> 1)) >> XY_SHIFT)), 8);
}

// Outline of a polygon plus its edges; points have `shift` fraction bits.
void CollectPolyEdgesZX(cv::Mat& img, const cv::Point2l* v, int count, std::vector<PolyEdge>& edges, int lineType,
                        int shift, cv::Point offset) {
  // The half unit rounds y to a whole row, while x keeps its fraction. With shift 16, a y of 2.5
  // becomes row 3; with shift 0 the half is 0 and only the offset is added.
  const int64_t delta = offset.y + ((int64_t(1) << shift) >> 1);
  // Starting from the last point makes the first side the closing one. count must be at least 1.
  cv::Point2l pt0 = v[count - 1], pt1;
  pt0.x = (pt0.x + offset.x) * (int64_t(1) << (XY_SHIFT - shift));
  pt0.y = (pt0.y + delta) >> shift;
  // Grow geometrically past the initial reservation, not edge list by edge list.
  if (edges.size() + count > edges.capacity()) edges.reserve(std::max(edges.size() + count, 2 * edges.capacity()));
  for (int i = 0; i < count; i++, pt0 = pt1) {
    pt1 = v[i];
    pt1.x = (pt1.x + offset.x) * (int64_t(1) << (XY_SHIFT - shift));
    pt1.y = (pt1.y + delta) >> shift;
    // Below LINE_AA the line type is passed on as the connectivity. The outline also covers
    // boundary pixels that the filler's inward rounding leaves out.
    if (lineType < cv::LINE_AA) {
      LineZX(img, cv::Point(saturateInt((pt0.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt(pt0.y)),
             cv::Point(saturateInt((pt1.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt(pt1.y)), lineType);
    } else {
      LineAAZX(img, cv::Point2l(pt0.x, pt0.y * XY_ONE), cv::Point2l(pt1.x, pt1.y * XY_ONE));
    }
    // A horizontal side crosses no row, and would divide by zero in the slope below.
    if (pt0.y == pt1.y) continue;
    PolyEdge edge;
    // The upper end becomes the start, so y0 < y1 whichever way the polygon runs.
    if (pt0.y < pt1.y) {
      edge.y0 = saturateInt(pt0.y);
      edge.y1 = saturateInt(pt1.y);
      edge.x = pt0.x;
    } else {
      edge.y0 = saturateInt(pt1.y);
      edge.y1 = saturateInt(pt0.y);
      edge.x = pt1.x;
    }
    // Both differences change sign together, so the slope is always per row downwards. From x 2 on
    // row 10 to x 5 on row 4 it is 3 / -6, half a pixel left a row: starting at 5 on row 4, the
    // edge reaches 2 on row 10.
    edge.dx = (pt1.x - pt0.x) / (pt1.y - pt0.y);
    edges.push_back(edge);
  }
}

// Filled disc of the given radius: pixels with dx^2 + dy^2 <= r^2 + r.
void DiscZX(cv::Mat& img, cv::Point c, int r) {
  const int64_t width = 8 * static_cast<int64_t>(img.cols);
  for (int64_t dy = -r; dy <= r; ++dy) {
    const int64_t y = c.y + dy;
    if (y < 0 || y >= img.rows) continue;
    // At dy = r the root is still taken of r, so it is not negative. For r = 2 the half-widths are
    // 2 on the middle row, 2 at one row away and 1 at two, giving rows of 3, 5, 5, 5 and 3 pixels.
    const int64_t dx = static_cast<int64_t>(std::sqrt(static_cast<double>(int64_t(r) * r + r - dy * dy)));
    const int64_t x1 = std::max<int64_t>(c.x - dx, 0), x2 = std::min<int64_t>(c.x + dx, width - 1);
    // Clipping leaves x1 > x2 when the row's span lies wholly left or right of the image.
    if (x1 <= x2) packedspan::setSpan(img.ptr(static_cast<int>(y)), static_cast<int>(x1), static_cast<int>(x2));
  }
}

// Segment of any thickness, with a round cap at its second end.
void ThickLineZX(cv::Mat& img, cv::Point2l p0, cv::Point2l p1, int thickness, int lineType) {
  // To 16.16 fixed point (multiplied: the values may be negative).
  p0.x *= XY_ONE;
  p0.y *= XY_ONE;
  p1.x *= XY_ONE;
  p1.y *= XY_ONE;
  if (thickness <= 1) {
    if (lineType < cv::LINE_AA) {
      LineZX(img, cv::Point(saturateInt((p0.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt((p0.y + (XY_ONE >> 1)) >> XY_SHIFT)),
             cv::Point(saturateInt((p1.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt((p1.y + (XY_ONE >> 1)) >> XY_SHIFT)),
             lineType);
    } else {
      LineAAZX(img, p0, p1);
    }
    return;
  }
  // The quadrilateral of half-width thickness / 2 around the segment, filled
  // as a polygon in fixed point, and the cap as a disc.
  const double inv = 1.0 / static_cast<double>(XY_ONE);
  // dx is taken backwards and dy forwards, which makes (dy, dx) perpendicular to the segment.
  const double dx = (p0.x - p1.x) * inv, dy = (p1.y - p0.y) * inv;
  double r = dx * dx + dy * dy;
  const int odd = thickness & 1;
  const int64_t half = int64_t(thickness) << (XY_SHIFT - 1);
  const int fillType = lineType < cv::LINE_AA ? lineType : 8;
  // A segment of no length has no normal to scale; only the disc is drawn, so a single point still
  // leaves a dot.
  if (std::fabs(r) > DBL_EPSILON) {
    // Scales the normal to half the thickness, an odd one gaining half a pixel: thickness 3 gives
    // 1.5 + 0.5 = 2 pixels to each side, as does 4.
    r = (static_cast<double>(half) + odd * XY_ONE * 0.5) / std::sqrt(r);
    const int64_t ox = static_cast<int64_t>(std::llround(dy * r)), oy = static_cast<int64_t>(std::llround(dx * r));
    // The corners run around the quadrilateral, so its sides do not cross and the even-odd fill
    // covers it whole.
    const cv::Point2l pt[4] = {{p0.x + ox, p0.y + oy}, {p0.x - ox, p0.y - oy}, {p1.x - ox, p1.y - oy},
                               {p1.x + ox, p1.y + oy}};
    // Each quadrilateral has its own edge list and is filled at once; in a shared list,
    // overlapping segments would cancel under the even-odd rule.
    std::vector<PolyEdge> quad;
    CollectPolyEdgesZX(img, pt, 4, quad, fillType, XY_SHIFT, cv::Point());
    FillEdgeCollectionZX(img, quad);
  }
  const cv::Point center(saturateInt((p1.x + (XY_ONE >> 1)) >> XY_SHIFT), saturateInt((p1.y + (XY_ONE >> 1)) >> XY_SHIFT));
  // The cap covers the joint with the segment that starts here. In a closed contour the last
  // segment ends at the first point, so every corner gets one. Thickness 3 gives radius 2, and 5
  // gives 3.
  DiscZX(img, center, static_cast<int>((half + (XY_ONE >> 1)) >> XY_SHIFT));
}

// Added in 64 bits and clamped, so a large offset cannot wrap a point round to the other side.
cv::Point addOffset(const CvPoint& p, cv::Point offset) {
  return cv::Point(saturateInt(int64_t(p.x) + offset.x), saturateInt(int64_t(p.y) + offset.y));
}

// Tree walk over the contour headers and dispatch to lines or the filler.
void cvDrawContoursZX(cv::Mat& img, CvSeq* contour, const cv::Scalar& externalColor, const cv::Scalar& holeColor,
                      int maxLevel, int thickness, int lineType, cv::Point offset) {
  static const char* const kName = "cvDrawContoursZX";
  std::vector<PolyEdge> edges;
  edges.reserve(kEdgeReserve);
  std::vector<cv::Point2l> pts;
  if (lineType == cv::LINE_AA && img.depth() != CV_8U) lineType = 8;
  if (!contour) return;
  INK_ASSERT(thickness <= MAX_THICKNESS, kName);
  double extBuf[4], holeBuf[4];
  scalarToRawData(externalColor, extBuf, img.type());
  scalarToRawData(holeColor, holeBuf, img.type());

  // Keeps the negation below within int: -(INT_MIN + 2) + 1 is exactly INT_MAX.
  maxLevel = std::max(maxLevel, INT_MIN + 2);
  maxLevel = std::min(maxLevel, INT_MAX - 1);
  CvSeq* contour0 = contour;
  CvSeq* h_next = nullptr;
  // A negative level means this contour and its descendants only, so its link to the next sibling
  // is cut for the walk. The contour itself counts as a level: -1 becomes 2, the contour and its
  // children.
  if (maxLevel < 0) {
    h_next = contour->h_next;
    contour->h_next = nullptr;
    maxLevel = -maxLevel + 1;
  }
  // Puts the cut link back on every way out, including an exception from an assertion. A null next
  // means there is nothing to restore.
  struct RestoreLink {
    CvSeq* c;
    CvSeq* next;
    ~RestoreLink() {
      if (next && c) c->h_next = next;
    }
  } restore{contour0, h_next};

  CvTreeNodeIterator iterator;
  cvInitTreeNodeIterator(&iterator, contour, maxLevel);
  while ((contour = static_cast<CvSeq*>(cvNextTreeNode(&iterator))) != nullptr) {
    CvSeqReader reader;
    int count = contour->total;
    const int elemType = CV_MAT_TYPE(contour->flags);
    cvStartReadSeq(contour, &reader, 0);
    INK_ASSERT(reader.ptr != NULL, kName);
    if (thickness < 0) pts.resize(0);
    if (CV_IS_SEQ_POLYLINE(contour)) {
      INK_ASSERT(elemType == CV_32SC2, kName);
      // A closed contour has as many segments as points, an open one has one fewer.
      count -= !CV_IS_SEQ_CLOSED(contour);
      CvPoint raw;
      CV_READ_SEQ_ELEM(raw, reader);
      cv::Point pt1 = addOffset(raw, offset);
      if (thickness < 0) pts.emplace_back(pt1.x, pt1.y);
      // The reader wraps round at the end of the sequence, so a closed triangle reads p0, then p1,
      // p2, p0. When filling, the repeated p0 adds no edge, as its side has no height.
      for (int i = 0; i < count; i++) {
        CV_READ_SEQ_ELEM(raw, reader);
        const cv::Point pt2 = addOffset(raw, offset);
        if (thickness >= 0)
          ThickLineZX(img, cv::Point2l(pt1.x, pt1.y), cv::Point2l(pt2.x, pt2.y), thickness, lineType);
        else
          pts.emplace_back(pt2.x, pt2.y);
        pt1 = pt2;
      }
      if (thickness < 0) CollectPolyEdgesZX(img, pts.data(), static_cast<int>(pts.size()), edges, lineType, 0, cv::Point());
    }
  }
  // Filled once for all contours together, so that a contour inside another cuts a hole by the
  // even-odd rule.
  if (thickness < 0) FillEdgeCollectionZX(img, edges);
}

// Links the children of a selected contour from the hierarchy. Indices
// outside the list end a chain, and a contour met a second time (a cycle in
// the hierarchy) is not followed again.
void addChildContour(cv::_InputArray const& contours, size_t ncontours, const cv::Vec4i* hierarchy, int i,
                     std::vector<CvSeq>& seq, std::vector<CvSeqBlock>& block, std::vector<char>& seen) {
  // Follows the siblings in this loop and goes down to the children by recursion. seen is shared
  // by all levels, so each contour is entered at most once.
  for (; i >= 0 && (size_t)i < ncontours && !seen[i]; i = hierarchy[i][0]) {
    seen[i] = 1;
    cv::Mat ci = contours.getMat(i);
    if (!ci.empty()) {
      const int npoints = ci.checkVector(2, CV_32S);
      INK_ASSERT(npoints > 0, "drawContoursByBit");
      // The header refers to the points where they lie, so the contours must stay in place until
      // drawing ends.
      cvMakeSeqHeaderForArray(CV_SEQ_POLYGON, sizeof(CvSeq), sizeof(cv::Point), ci.ptr(), npoints, &seq[i],
                              &block[i]);
    }
    const int h_next = hierarchy[i][0], h_prev = hierarchy[i][1], v_next = hierarchy[i][2], v_prev = hierarchy[i][3];
    // A negative index becomes huge as size_t and so gives no link. Forward links to contours
    // already seen are dropped too, or the tree walk could go round in a cycle.
    seq[i].h_next = (size_t)h_next < ncontours && !seen[h_next] ? &seq[h_next] : 0;
    seq[i].h_prev = (size_t)h_prev < ncontours ? &seq[h_prev] : 0;
    seq[i].v_next = (size_t)v_next < ncontours && !seen[v_next] ? &seq[v_next] : 0;
    seq[i].v_prev = (size_t)v_prev < ncontours ? &seq[v_prev] : 0;
    if (seq[i].v_next) addChildContour(contours, ncontours, hierarchy, v_next, seq, block, seen);
  }
}

}  // namespace

// Bresenham's line over bit addresses: one pixel is one address unit and a row is 8 * step of
// them, so ptr is a position to subtract ptr0 from, not a pointer to read through.
LineIteratorZX::LineIteratorZX(const cv::Mat& img, cv::Point pt1, cv::Point pt2, int connectivity,
                               bool leftToRight) {
  count = -1;
  if (!(connectivity == 8 || connectivity == 4))
    cv::error(cv::Error::StsAssert, "connectivity == 8 || connectivity == 4", "LineIteratorZX", __FILE__, __LINE__);
  const int64_t width = 8 * static_cast<int64_t>(img.cols);
  const int64_t rowBits = 8 * static_cast<int64_t>(img.step[0]);
  // The unsigned comparisons catch negative and too large coordinates in one test; only then is
  // the line clipped.
  if (static_cast<uint64_t>(static_cast<int64_t>(pt1.x)) >= static_cast<uint64_t>(width) ||
      static_cast<uint64_t>(static_cast<int64_t>(pt2.x)) >= static_cast<uint64_t>(width) ||
      static_cast<unsigned>(pt1.y) >= static_cast<unsigned>(img.rows) ||
      static_cast<unsigned>(pt2.y) >= static_cast<unsigned>(img.rows)) {
    cv::Point2l a(pt1.x, pt1.y), b(pt2.x, pt2.y);
    if (!cv::clipLine(cv::Size2l(width, img.rows), a, b)) {
      ptr = img.data;
      ptr0 = nullptr;
      // A line that misses the image has no points, and the zero step tells pos() so.
      step = elemSize = err = count = minusDelta = plusDelta = minusStep = plusStep = 0;
      return;
    }
    pt1 = cv::Point(static_cast<int>(a.x), static_cast<int>(a.y));
    pt2 = cv::Point(static_cast<int>(b.x), static_cast<int>(b.y));
  }
  const int bt_pix0 = static_cast<int>(img.elemSize());
  int bt_pix = bt_pix0;
  int istep = static_cast<int>(rowBits);

  int dx = pt2.x - pt1.x;
  int dy = pt2.y - pt1.y;
  // s is 0 or -1, and (v ^ s) - s then gives v or -v: for v = 5 and s = -1, -6 + 1 = -5. The same
  // masks swap values without branches.
  int s = dx < 0 ? -1 : 0;
  if (leftToRight) {
    dx = (dx ^ s) - s;
    dy = (dy ^ s) - s;
    pt1.x ^= (pt1.x ^ pt2.x) & s;
    pt1.y ^= (pt1.y ^ pt2.y) & s;
  } else {
    dx = (dx ^ s) - s;
    bt_pix = (bt_pix ^ s) - s;
  }
  ptr = reinterpret_cast<uchar*>(reinterpret_cast<uintptr_t>(img.data) + pt1.y * rowBits + int64_t(pt1.x) * bt_pix0);

  s = dy < 0 ? -1 : 0;
  dy = (dy ^ s) - s;
  istep = (istep ^ s) - s;
  // For a steep line the distances and steps are exchanged, so that dx and bt_pix belong to the
  // longer axis from here on.
  s = dy > dx ? -1 : 0;
  // conditional swaps
  dx ^= dy & s;
  dy ^= dx & s;
  dx ^= dy & s;
  bt_pix ^= istep & s;
  istep ^= bt_pix & s;
  bt_pix ^= istep & s;

  if (connectivity == 8) {
    err = dx - (dy + dy);
    plusDelta = dx + dx;
    minusDelta = -(dy + dy);
    plusStep = istep;
    minusStep = bt_pix;
    count = dx + 1;
  } else {
    err = 0;
    plusDelta = (dx + dx) + (dy + dy);
    minusDelta = -(dy + dy);
    // Taking off bt_pix cancels the step that every move makes, so a move goes along one axis
    // only. A line of 2 by 1 thus takes 2 + 1 + 1 = 4 points.
    plusStep = istep - bt_pix;
    minusStep = bt_pix;
    count = dx + dy + 1;
  }
  ptr0 = img.data;
  step = static_cast<int>(rowBits);
  elemSize = bt_pix0;
}

// Always steps along the longer axis, and adds plusStep when err is negative. For (0,0) to (4,1)
// with connectivity 8, err runs 2, 0, -2, 4, so the points are (0,0), (1,0), (2,0), (3,1), (4,1).
LineIteratorZX& LineIteratorZX::operator++() {
  const int mask = err < 0 ? -1 : 0;
  err += minusDelta + (plusDelta & mask);
  ptr = reinterpret_cast<uchar*>(reinterpret_cast<uintptr_t>(ptr) +
                                 static_cast<intptr_t>(minusStep + (plusStep & mask)));
  return *this;
}

int64_t LineIteratorZX::bitOffset() const {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr) - reinterpret_cast<uintptr_t>(ptr0));
}

cv::Point LineIteratorZX::pos() const {
  // Avoids dividing by the zero step of a line clipped away. Otherwise, with rows of 80 bits,
  // offset 165 is row 2, x 5.
  if (step == 0) return cv::Point();
  const int64_t o = bitOffset();
  const int64_t y = o / step;
  return cv::Point(static_cast<int>((o - y * step) / elemSize), static_cast<int>(y));
}

void drawContoursByBit(cv::_InputOutputArray const& _image, cv::_InputArray const& _contours, int contourIdx,
                       cv::Scalar const& color, int thickness, int lineType, cv::_InputArray const& _hierarchy,
                       int maxLevel, cv::Point offset) {
  static const char* const kName = "drawContoursByBit";
  cv::Mat image = _image.getMat(), hierarchy = _hierarchy.getMat();
  const size_t ncontours = _contours.total();
  size_t i = 0, first = 0, last = ncontours;
  if (!last) return;
  // Bit addresses of rows are int; refuse images whose rows do not fit.
  if (static_cast<int64_t>(image.step[0]) > INT_MAX / 8 || static_cast<int64_t>(image.rows) * image.step[0] > INT64_MAX / 16)
    cv::error(cv::Error::StsOutOfRange, "packed image too wide", kName, __FILE__, __LINE__);
  // Sized once and not grown afterwards: the links and headers hold pointers into both vectors.
  std::vector<CvSeq> seq(last);
  std::vector<CvSeqBlock> block(last);
  for (i = first; i < last; i++) seq[i].first = 0;

  if (contourIdx >= 0) {
    INK_ASSERT(0 <= contourIdx && contourIdx < (int)last, kName);
    first = contourIdx;
    last = contourIdx + 1;
  }
  for (i = first; i < last; i++) {
    cv::Mat ci = _contours.getMat(static_cast<int>(i));
    if (ci.empty()) continue;
    const int npoints = ci.checkVector(2, CV_32S);
    INK_ASSERT(npoints > 0, kName);
    cvMakeSeqHeaderForArray(CV_SEQ_POLYGON, sizeof(CvSeq), sizeof(cv::Point), ci.ptr(), npoints, &seq[i], &block[i]);
  }

  // Without a hierarchy, or at level 0, the selected contours form one flat chain of siblings with
  // no children.
  if (hierarchy.empty() || maxLevel == 0) {
    for (i = first; i < last; i++) {
      seq[i].h_next = i < last - 1 ? &seq[i + 1] : 0;
      seq[i].h_prev = i > first ? &seq[i - 1] : 0;
    }
  } else {
    const size_t count = last - first;
    INK_ASSERT(hierarchy.total() == ncontours && hierarchy.type() == CV_32SC4, kName);
    const cv::Vec4i* h = hierarchy.ptr<cv::Vec4i>();
    if (count == ncontours) {
      for (i = first; i < last; i++) {
        const int h_next = h[i][0], h_prev = h[i][1], v_next = h[i][2], v_prev = h[i][3];
        seq[i].h_next = (size_t)h_next < count ? &seq[h_next] : 0;
        seq[i].h_prev = (size_t)h_prev < count ? &seq[h_prev] : 0;
        seq[i].v_next = (size_t)v_next < count ? &seq[v_next] : 0;
        seq[i].v_prev = (size_t)v_prev < count ? &seq[v_prev] : 0;
      }
    } else {
      // For a single contour only the child link is needed; its sibling links stay null, so the
      // walk cannot leave its subtree.
      const int child = h[first][2];
      if (child >= 0 && (size_t)child < ncontours) {
        std::vector<char> seen(ncontours, 0);
        // Marked before descending, so a hierarchy that leads back to the selected contour stops
        // there.
        seen[first] = 1;
        addChildContour(_contours, ncontours, h, child, seq, block, seen);
        seq[first].v_next = &seq[child];
      }
    }
  }
  // Negating the level for a selected contour asks the walk for that contour's subtree alone;
  // otherwise it starts at the first contour and follows the siblings.
  cvDrawContoursZX(image, &seq[first], color, color, contourIdx >= 0 ? -maxLevel : maxLevel, thickness, lineType,
                   offset);
}

}  // namespace cv
