/*
 * Works on the geometry of strokes: it bounds points, scales contours, fills and erases closed
 * curves in one-byte images, cuts contour forests into strokes, and picks the strokes a lasso or
 * area covers. Filling and selecting share one path: an outline is drawn into a mask, the outside
 * is flooded, and the result decides which pixels or points count. Masks and some work images are
 * function-local statics that live as long as the process. A mask must be all 0 again when its
 * function returns, and calls sharing one must not overlap.
 */
#include "tools/getpointsrect.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/sparsetrail.h"
#include "getpointsrect_shared.h"
#include "tools/pagerange.h"
#include "tools/pointer2mat.h"
#include "tools/ulog.h"
#include "tools/uwriteimage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace pointsrect;

namespace {

// Running extremes of a point set; `any` tells whether a point was seen.
template <typename T>
struct Extremes {
  // Starting at the opposite limits lets the first ordinary point replace all four values. The
  // maxima need lowest(), because min() of a float type is its smallest positive normal value.
  T minX = std::numeric_limits<T>::max();
  T minY = std::numeric_limits<T>::max();
  T maxX = std::numeric_limits<T>::lowest();
  T maxY = std::numeric_limits<T>::lowest();
  bool any = false;

  template <typename P>
  void add(const P& p) {
    // The running value comes first on purpose: std::min and std::max return their first argument
    // when a comparison with NaN is false. Swapping the arguments would let a NaN become an
    // extreme.
    minX = std::min(minX, static_cast<T>(p.x));
    minY = std::min(minY, static_cast<T>(p.y));
    maxX = std::max(maxX, static_cast<T>(p.x));
    maxY = std::max(maxY, static_cast<T>(p.y));
    any = true;
  }

  template <typename Contours>
  void addContours(const Contours& contours) {
    for (const auto& contour : contours) {
      for (const auto& p : contour) add(p);
    }
  }
};

// Inclusive rectangle of the extremes; all zero when no point was seen.
cv::Rect2f inclusiveRect(const Extremes<float>& e) {
  if (!e.any) return cv::Rect2f(0, 0, 0, 0);
  // The added 1 counts both ends: x from 2 to 5 gives width 4, and a single point gives 1 x 1.
  return cv::Rect2f(e.minX, e.minY, e.maxX - e.minX + 1, e.maxY - e.minY + 1);
}

// Integer extremes are held to the page range first, so the sides of a
// damaged note's points at the int32 limits cannot wrap.
cv::Rect inclusiveRect(const Extremes<int>& e) {
  if (!e.any) return cv::Rect(0, 0, 0, 0);
  const int32_t x = pageHeld(e.minX), y = pageHeld(e.minY);
  return cv::Rect(x, y, pageHeld(e.maxX) - x + 1, pageHeld(e.maxY) - y + 1);
}

// The inclusive rectangle of the points and their extremes; the extremes are
// left as they are for no points.
template <typename T>
cv::Rect_<T> pointsRect(const std::vector<cv::Point_<T>>& points, T& minX, T& minY, T& maxX, T& maxY) {
  if (points.empty()) return cv::Rect_<T>(0, 0, 0, 0);
  Extremes<T> e;
  for (const auto& p : points) e.add(p);
  minX = e.minX;
  minY = e.minY;
  maxX = e.maxX;
  maxY = e.maxY;
  return inclusiveRect(e);
}

// Inclusive rectangle of float extremes, each field truncated to int. The
// extremes are held to the page range first (points that are not numbers
// never become extremes); all zero when no point was seen in either axis.
cv::Rect truncatedRect(const Extremes<float>& e) {
  // `any` is also set by NaN points, so it is not enough alone. After nothing but NaN in x, minX
  // is still the largest float and maxX the lowest, which the range test catches.
  if (!e.any || !(e.minX <= e.maxX) || !(e.minY <= e.maxY)) return cv::Rect(0, 0, 0, 0);
  const float minX = static_cast<float>(pageClamped(e.minX)), maxX = static_cast<float>(pageClamped(e.maxX));
  const float minY = static_cast<float>(pageClamped(e.minY)), maxY = static_cast<float>(pageClamped(e.maxY));
  // The size comes from the float difference, not from the truncated corners. Extremes 2.6 and 5.2
  // within the page range give x = 2 and width 3, from 5.2 - 2.6 + 1 = 3.6.
  return cv::Rect(static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX + 1.0f),
                  static_cast<int>(maxY - minY + 1.0f));
}

// The extremes of float contours two points at a time. minps(p, m) is
// (p < m ? p : m), std::min(m, p) to the bit, and maxps likewise, so a point
// that is not a number never becomes an extreme; the lanes may end on
// zeros of other signs than the one-by-one walk, which the truncation to int
// cannot tell apart.
Extremes<float> floatContourExtremes(const std::vector<std::vector<cv::Point2f>>& contours) {
  Extremes<float> e;
#if defined(__SSE2__)
  static_assert(sizeof(cv::Point2f) == 2 * sizeof(float), "points of two packed floats");
  // _mm_set_ps takes the highest lane first, so lanes 0 to 3 hold x, y, x, y, the order of two
  // points in memory.
  __m128 lo = _mm_set_ps(e.minY, e.minX, e.minY, e.minX), hi = _mm_set_ps(e.maxY, e.maxX, e.maxY, e.maxX);
  // Eight points a step into two pairs of extremes (a NaN coordinate is
  // passed over: the extremes are the second operand), joined after.
  __m128 lo2 = lo, hi2 = hi;
  for (const auto& contour : contours) {
    const float* f = reinterpret_cast<const float*>(contour.data());
    // A pair is two points, or four floats, and fills one register. With 15 points there are 7
    // pairs: the loop takes 8 points, the next block 4, the one after it 2, and the last point
    // goes through add().
    const size_t pairs = contour.size() / 2;
    size_t i = 0;
    for (; i + 4 <= pairs; i += 4) {
      const __m128 p = _mm_loadu_ps(f + 4 * i), q = _mm_loadu_ps(f + 4 * i + 4);
      const __m128 r = _mm_loadu_ps(f + 4 * i + 8), s = _mm_loadu_ps(f + 4 * i + 12);
      // The running extreme must remain the second operand, since minps and maxps return the
      // second operand when either one is NaN.
      lo = _mm_min_ps(r, _mm_min_ps(p, lo));
      hi = _mm_max_ps(r, _mm_max_ps(p, hi));
      lo2 = _mm_min_ps(s, _mm_min_ps(q, lo2));
      hi2 = _mm_max_ps(s, _mm_max_ps(q, hi2));
    }
    if (i + 2 <= pairs) {
      const __m128 p = _mm_loadu_ps(f + 4 * i), q = _mm_loadu_ps(f + 4 * i + 4);
      lo = _mm_min_ps(p, lo);
      hi = _mm_max_ps(p, hi);
      lo2 = _mm_min_ps(q, lo2);
      hi2 = _mm_max_ps(q, hi2);
      i += 2;
    }
    if (i < pairs) {
      const __m128 p = _mm_loadu_ps(f + 4 * i);
      lo = _mm_min_ps(p, lo);
      hi = _mm_max_ps(p, hi);
    }
    // This point enters e directly and not the lanes, which is why the final step merges the lanes
    // with e rather than overwriting it.
    if (contour.size() % 2 != 0) e.add(contour.back());
    e.any = e.any || !contour.empty();
  }
  lo = _mm_min_ps(lo2, lo);
  hi = _mm_max_ps(hi2, hi);
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo);
  _mm_store_ps(h, hi);
  // Lanes 0 and 2 hold x and lanes 1 and 3 hold y. Without any points all values are still the
  // starting limits and `any` stays false.
  e.minX = std::min({e.minX, l[0], l[2]});
  e.minY = std::min({e.minY, l[1], l[3]});
  e.maxX = std::max({e.maxX, h[0], h[2]});
  e.maxY = std::max({e.maxY, h[1], h[3]});
#else
  e.addContours(contours);
#endif
  return e;
}

// Any one of the four conditions leaves the stroke out. findTrailsContourInBox repeats the same
// tests beside its layer check.
bool isLeftOutOfContoursRect(const TrailContainer& t) {
  return t.penType == 3 || t.penType == 4 || t.penColor == 255 || t.m_trailStatus < 0;
}

}  // namespace

cv::Rect getPointsRect(const std::vector<cv::Point>& points) {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  return getPointsRect(points, minX, minY, maxX, maxY);
}

cv::Rect getPointsRect(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY) {
#if defined(__SSE2__)
  // Two points a step: lanes x, y, x, y; signed compares pick the extremes.
  static_assert(sizeof(cv::Point) == 2 * sizeof(int), "points of two packed ints");
  const size_t pairs = points.size() / 2;
  // Fewer than four points go to the plain walk at the end, which also handles an empty list.
  if (pairs >= 2) {
    const __m128i* p = reinterpret_cast<const __m128i*>(points.data());
    // The first pair seeds both registers, so the loop starts at the second and no artificial
    // limits are needed.
    __m128i lo = _mm_loadu_si128(p), hi = lo;
    for (size_t i = 1; i < pairs; ++i) {
      const __m128i v = _mm_loadu_si128(p + i);
      const __m128i below = _mm_cmplt_epi32(v, lo), above = _mm_cmpgt_epi32(v, hi);
      // SSE2 has no minimum or maximum for signed 32-bit lanes, so the compare result serves as a
      // mask: lanes of all ones take v, the others keep the running value.
      lo = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, lo));
      hi = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, hi));
    }
    alignas(16) int l[4], h[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
    Extremes<int> e;
    e.minX = std::min(l[0], l[2]);
    e.minY = std::min(l[1], l[3]);
    e.maxX = std::max(h[0], h[2]);
    e.maxY = std::max(h[1], h[3]);
    e.any = true;
    // With an odd count the last point belongs to no pair and has to be added alone.
    if (points.size() % 2 != 0) e.add(points.back());
    // The caller receives the extremes as they are, while the rectangle is built from values held
    // to the page range. For points far off the page the two can differ.
    minX = e.minX;
    minY = e.minY;
    maxX = e.maxX;
    maxY = e.maxY;
    return inclusiveRect(e);
  }
#endif
  return pointsRect(points, minX, minY, maxX, maxY);
}

cv::Rect2f getPointsRect(const std::vector<cv::Point2f>& points) {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  return getPointsRect(points, minX, minY, maxX, maxY);
}

cv::Rect2f getPointsRect(const std::vector<cv::Point2f>& points, float& minX, float& minY, float& maxX,
                         float& maxY) {
  return pointsRect(points, minX, minY, maxX, maxY);
}

// Takes the contours of this one stroke whatever its pen type, colour or status, unlike
// getContoursRect, which leaves some strokes out.
cv::Rect getContourRect(const TrailContainer& trail) { return truncatedRect(floatContourExtremes(trail.m_contoursSrc)); }

cv::Rect getContourRect(const std::vector<std::vector<cv::Point>>& contours) {
  Extremes<int> e;
  e.addContours(contours);
  return inclusiveRect(e);
}

cv::Rect getContoursRect(const std::vector<TrailContainer>& trails) {
  Extremes<float> e;
  for (const auto& t : trails) {
    if (!isLeftOutOfContoursRect(t)) e.addContours(t.m_contoursSrc);
  }
  return truncatedRect(e);
}

void getRRDPoistion(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY,
                    RecogResultData& rrd) {
  // For an empty list the four extremes keep the values the caller passed in, and rrd is filled
  // from those.
  getPointsRect(points, minX, minY, maxX, maxY);
  rrd.upLeftPointX = minX;
  rrd.upLeftPointY = minY;
  rrd.downRightPointX = maxX;
  rrd.downRightPointY = maxY;
  // Integer midpoint of the inclusive corners: 3 and 8 give 5.
  rrd.keyPointX = (minX + maxX) / 2;
  rrd.keyPointY = (minY + maxY) / 2;
}

// ---- Outer contours and contour scaling --------------------------------------

namespace {

// Truncation toward zero that saturates at the int32 limits.
int64_t truncSaturated(float v) {
  if (std::isnan(v)) return 0;
  // As a float 2147483647 rounds to 2147483648, so this test catches every value that would not
  // fit. Converting such a value to an integer type too small for it is undefined, hence the
  // checks before the cast.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int64_t>(v);
}

// The inclusive outline rectangle of the stroke's contours into rrd. A stroke
// without contour points gets (INT32_MAX, INT32_MAX) to (-2, -2).
void setRectFromContours(TrailContainer& t) {
  // Without points minX is the largest float and becomes INT32_MAX, while the width overflows to
  // minus infinity and becomes INT32_MIN. The right edge is then 2147483647 - 2147483648 - 1 = -2,
  // and the sum needs the 64-bit type.
  Extremes<float> e;
  e.addContours(t.m_contoursSrc);
  const int64_t x = truncSaturated(e.minX);
  const int64_t y = truncSaturated(e.minY);
  t.rrd.upLeftPointX = static_cast<int32_t>(x);
  t.rrd.upLeftPointY = static_cast<int32_t>(y);
  // The width is truncated before it is added, in step with truncatedRect. For x from 2.6 to 5.2
  // the right edge is 2 + 3 - 1 = 4, not 5.
  t.rrd.downRightPointX = static_cast<int32_t>(x + truncSaturated(e.maxX - e.minX + 1) - 1);
  t.rrd.downRightPointY = static_cast<int32_t>(y + truncSaturated(e.maxY - e.minY + 1) - 1);
}


}  // namespace

// Replaces a point by its four neighbours at the given distance, left, right, above and below. The
// point itself is left out and duplicates are kept, which the convex hull taken afterwards does
// not mind.
std::vector<cv::Point> genAroundPoints(std::vector<cv::Point>& points, int distance) {
  std::vector<cv::Point> around;
  around.reserve(points.size() * 4);
  for (const auto& p : points) {
    around.emplace_back(p.x - distance, p.y);
    around.emplace_back(p.x + distance, p.y);
    around.emplace_back(p.x, p.y - distance);
    around.emplace_back(p.x, p.y + distance);
  }
  return around;
}

std::vector<cv::Point> getPointsOuterContoursPoints(const std::vector<cv::Point>& points) {
  if (points.empty()) {
    LOG(ERROR) << " zx: getPointsOuterContoursPoints wrong m_points num<1, return ";
    return {};
  }
  std::vector<int> indices;
  // The hull is requested as indices, so the points returned are exact copies of input points in
  // hull order.
  cv::convexHull(cv::Mat(points), indices, true, false);
  std::vector<cv::Point> hull;
  hull.reserve(indices.size());
  for (int i : indices) hull.push_back(points[static_cast<size_t>(i)]);
  return hull;
}

std::vector<cv::Point> getTrailsOuterContoursPoints(const std::vector<TrailContainer>& trails, int distance) {
  // Growing just the hull corners is enough: the outermost grown points come from corners of the
  // hull, so inner points would add work without changing the second hull.
  std::vector<cv::Point> hull = getPointsOuterContoursPoints(TrailsContainer2Points(trails));
  std::vector<cv::Point> grown = genAroundPoints(hull, distance);
  const std::vector<cv::Point> h = getPointsOuterContoursPoints(grown);
  const size_t n = h.size();
  if (n == 0) return {};
  size_t longest = 0;
  uint32_t best = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    // Length is |dx| + |dy|, summed unsigned so that two large differences do not overflow. Of
    // equally long edges the first wins, because the comparison below is strict.
    const uint32_t len = static_cast<uint32_t>(std::abs(h[i + 1].x - h[i].x)) +
                         static_cast<uint32_t>(std::abs(h[i + 1].y - h[i].y));
    if (len > best) {
      best = len;
      longest = i;
    }
  }
  std::vector<cv::Point> outline;
  outline.reserve(n + 1);
  // The outline starts at the far end of the longest edge found, so that edge comes last and
  // closes the curve. With n = 4 and longest = 1 the order is 2, 3, 0, 1 and then 2 again.
  for (size_t j = 0; j < n; ++j) outline.push_back(h[(longest + 1 + j) % n]);
  outline.push_back(outline.front());
  return outline;
}

void resizeTrailsContours(std::vector<TrailContainer>& trails, const cv::Rect& rectSrc, const cv::Rect& rectDst) {
  // Both sides of the source rectangle are divisors below, so an empty one leaves the strokes
  // untouched.
  if (rectSrc.width < 1 || rectSrc.height < 1) {
    LOG_FIRST_N(ERROR, 1) << "rectSrc.width<1 || rectSrc.height<1";
    return;
  }
  if (rectSrc == rectDst) {
    LOG(WARNING) << "same rect, no need to resize, return src";
    return;
  }
  // Equal sizes mean a plain shift: contours, rectangle and write-disable area move, but
  // m_factorResize and the filter and render flags stay as they are.
  if (rectSrc.size() == rectDst.size()) {
    const float dx = static_cast<float>(rectDst.x - rectSrc.x);
    const float dy = static_cast<float>(rectDst.y - rectSrc.y);
    for (auto& t : trails) {
      for (auto& contour : t.m_contoursSrc) {
        for (auto& p : contour) {
          p.x += dx;
          p.y += dy;
        }
      }
      // The rectangle is derived from the contours, so it must be set after all their points have
      // moved.
      setRectFromContours(t);
      resizeTrailWriteDisableArea(t, rectSrc, rectDst);
    }
  } else {
    const double fx = static_cast<double>(rectDst.width) / rectSrc.width;
    const double fy = static_cast<double>(rectDst.height) / rectSrc.height;
    for (auto& t : trails) {
      for (auto& contour : t.m_contoursSrc) {
        for (auto& p : contour) {
          // The point is taken relative to the source corner, scaled, and placed at the
          // destination corner. With source x = 10, destination x = 20 and fx = 2, a point at 15
          // goes to 2 * 5 + 20 = 30.
          p.x = static_cast<float>(fx * static_cast<double>(p.x - static_cast<float>(rectSrc.x)) + rectDst.x);
          p.y = static_cast<float>(fy * static_cast<double>(p.y - static_cast<float>(rectSrc.y)) + rectDst.y);
        }
      }
      // Enlarging along one axis is enough to set the flag, but a stroke that has sample points is
      // never flagged here.
      if ((fx > 1 || fy > 1) && t.m_points.empty()) t.m_filterFlag = 1;
      setRectFromContours(t);
      resizeTrailWriteDisableArea(t, rectSrc, rectDst);
      if (t.rrd.predictName == "fiveStarsSignal") t.m_renderFlag = 1;
    }
    // The stored factor follows the width alone. A destination of width 0 counts as ratio 1, since
    // multiplying by 0 would wipe out the factor for later resizes.
    const double widthRatio = rectDst.width == 0 ? 1.0 : static_cast<double>(rectDst.width) / rectSrc.width;
    for (auto& t : trails) t.m_factorResize *= widthRatio;
  }
  LOG(INFO) << " resize ending, src " << rectLogText(rectSrc) << "dst " << rectLogText(rectDst);
}

// Scales about the page origin, so positions and sizes both change by k. Factors below 0.1 are
// refused before any stroke is touched.
void resizeTrailsContours(std::vector<TrailContainer>& trails, double k) {
  if (k < 0.1) {
    LOG_FIRST_N(ERROR, 1) << "k<0.1" << k;
    return;
  }
  for (auto& t : trails) {
    for (auto& contour : t.m_contoursSrc) {
      for (auto& p : contour) {
        p.x = static_cast<float>(k * static_cast<double>(p.x));
        p.y = static_cast<float>(k * static_cast<double>(p.y));
      }
    }
    setRectFromContours(t);
    // Both page rectangles must be taken from the old m_redrawWidth and m_redrawHeight, so they
    // are built before those fields are scaled.
    const cv::Rect from(0, 0, t.m_redrawWidth, t.m_redrawHeight);
    // The stored page size of the stroke, scaled within the page range.
    const cv::Rect to(0, 0, pageTrunc(t.m_redrawWidth * k), pageTrunc(t.m_redrawHeight * k));
    resizeTrailWriteDisableArea(t, from, to);
    t.m_redrawWidth = pageRound(t.m_redrawWidth * k);
    t.m_redrawHeight = pageRound(t.m_redrawHeight * k);
  }
  for (auto& t : trails) {
    t.m_factorResize *= k;
    if (k > 1 && t.m_points.empty()) t.m_filterFlag = 1;
    if (t.rrd.predictName == "fiveStarsSignal") t.m_renderFlag = 1;
  }
  LOG(INFO) << " resize ending, " << k;
}

// ---- Closed-curve fill and area erase ------------------------------------------

namespace {

// A one-byte-per-pixel image with pixels, or false with a log line naming the
// caller (once per caller).
bool isUsableGrayImage(const CIMAGE* image) {
  return image != nullptr && image->p != nullptr && image->depth == 1 && image->width > 0 && image->height > 0;
}

// The process-wide mask of a function, re-created filled with 0 when the
// image's size differs from it.
void fitMask(cv::Mat& mask, int width, int height, const char* name, const char* imageName) {
  // A mask that already fits is returned without being cleared. Its users therefore have to set
  // the part they drew on back to 0, or old outlines would show up in the next call.
  if (mask.rows == height && mask.cols == width) return;
  ulog(ULOG_INFO, "update mask,%s.rows is %d ,%s->height is %d, %s.cols is %d ,%s->width is %d", name, mask.rows,
       imageName, height, name, mask.cols, imageName, width);
  mask = cv::Mat::zeros(height, width, CV_8UC1);
}

// Lines of colour 255 between consecutive points and from the first point to
// the last: the closed outline.
void drawClosedOutline(cv::Mat& target, const std::vector<cv::Point>& points) {
  if (points.empty()) return;
  for (size_t i = 0; i + 1 < points.size(); ++i) cv::line(target, points[i], points[i + 1], 255, 1, cv::LINE_8);
  // For a single point the loop draws nothing, and this line from the point to itself marks its
  // pixel.
  cv::line(target, points.front(), points.back(), 255, 1, cv::LINE_8);
}

// In `area` (all 0 on entry): the outline through the points, the region
// enclosed by it (flood from the corner, inverted) grown by 3 pixels with a
// 7 x 7 ellipse. Non-zero marks the area.
void markGrownClosedArea(cv::Mat area, const std::vector<cv::Point>& points) {
  // `area` is passed by value, but the header shares its pixels with the caller's mask, so all
  // steps here write into that mask.
  drawClosedOutline(area, points);
  // The corner must lie outside the outline. Four-way flooding matters because an 8-connected line
  // touches itself only diagonally at steps, and an 8-way flood would slip through there.
  cv::floodFill(area, cv::Point(0, 0), 255, nullptr, 0, 0, 4);
  // Outline and outside are both 255 by now and turn to 0, so just the enclosed pixels remain. The
  // dilation then brings the outline back. A curve that encloses nothing marks nothing.
  cv::bitwise_not(area, area);
  static const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
  // The isolated border keeps the dilation from reading mask pixels beyond the rectangle, which
  // OpenCV would otherwise use for a submatrix.
  cv::dilate(area, area, ellipse, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
}

// The stroke's sample points scaled to the image size and their draw flags;
// false (logged) when the flags do not match the points.
bool scaledOutlinePoints(const TrailContainer& trail, int width, int height, bool allPoints, bool insideOnly,
                         std::vector<cv::Point>& out) {
  const TrailContainer scaled = cvtRawEmr2EpdcSize(trail, width, height);
  if (scaled.flagDraw.size() != scaled.m_points.size()) return false;
  out.clear();
  out.reserve(scaled.m_points.size());
  for (size_t i = 0; i < scaled.m_points.size(); ++i) {
    const cv::Point& p = scaled.m_points[i];
    if (!allPoints && !scaled.flagDraw[i]) continue;
    // Dropping a point joins its two neighbours by a straight line once the outline is drawn.
    if (insideOnly && (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height)) continue;
    out.push_back(p);
  }
  return true;
}

// Whether a point lies in the filled area of contours with a hierarchy:
// inside(i) starts as the polygon test of contour i and is negated by every
// child of i that holds the point. Walked without recursion; a link out of
// range, or a contour met a second time as a child (a cycle), makes the
// hierarchy malformed.
class HierarchyInsideTest {
 public:
  static constexpr int kMalformed = 0;

  // Contours and hierarchy are held by reference and must outlive the object. The remembered
  // answers hold for this one point, so another point needs a new object.
  HierarchyInsideTest(const std::vector<std::vector<cv::Point2f>>& contours, const std::vector<cv::Vec4i>& hierarchy,
                      const cv::Point2f& point)
      : contours_(contours), hierarchy_(hierarchy), point_(point), memo_(contours.size(), kUnknown),
        listed_(contours.size(), 0) {}

  // +1 inside, -1 outside, kMalformed.
  int inside(int root) {
    if (memo_[static_cast<size_t>(root)] != kUnknown) return memo_[static_cast<size_t>(root)];
    std::vector<Frame> stack;
    if (!open(root, stack)) return kMalformed;
    // The top frame works through its children one by one. When none is left, its value is
    // remembered and handed to the frame below, whose `child` still names the contour just
    // finished.
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.child == -1) {
        const int done = f.value;
        memo_[static_cast<size_t>(f.node)] = done;
        stack.pop_back();
        if (stack.empty()) return done;
        if (!advance(stack.back(), done)) return kMalformed;
        continue;
      }
      const size_t c = static_cast<size_t>(f.child);
      // The first mark catches a contour reached twice as a child. The second catches a link back
      // to a contour still on the stack, such as the root, which is never marked as listed on its
      // own account.
      if (listed_[c] != 0 || memo_[c] == kInProgress) return kMalformed;
      listed_[c] = 1;
      // A contour answered earlier as a root can turn up here as a child; its stored value is used
      // without walking it again.
      if (memo_[c] != kUnknown) {
        if (!advance(f, memo_[c])) return kMalformed;
        continue;
      }
      // Opening a child may move the stack's storage, so `f` must not be used after this call.
      if (!open(static_cast<int>(c), stack)) return kMalformed;
    }
    return kMalformed;
  }

 private:
  static constexpr int kUnknown = -2;
  static constexpr int kInProgress = 2;

  struct Frame {
    int node;
    int value;
    int child;
  };

  bool validLink(int v) const { return v >= -1 && v < static_cast<int>(hierarchy_.size()); }

  int polygonTest(size_t i) const {
    const auto& contour = contours_[i];
    if (contour.empty()) return -1;
    try {
      // A point on the contour line itself counts as inside.
      return cv::pointPolygonTest(contour, point_, false) >= 0 ? 1 : -1;
    } catch (const cv::Exception&) {
      return -1;
    }
  }

  bool open(int node, std::vector<Frame>& stack) {
    const size_t n = static_cast<size_t>(node);
    memo_[n] = kInProgress;
    // OpenCV orders an entry as next sibling, previous sibling, first child, parent, with -1 for
    // none.
    const int child = hierarchy_[n][2];
    if (!validLink(child)) return false;
    stack.push_back(Frame{node, polygonTest(n), child});
    return true;
  }

  // The child of f just answered `childValue`; go on with its next sibling.
  bool advance(Frame& f, int childValue) {
    // A point inside a hole makes the outer contour +1 and then flips it to -1. If it also lies on
    // an island in that hole, the hole itself flips to -1 first, and the outer contour stays +1.
    if (childValue == 1) f.value = -f.value;
    f.child = hierarchy_[static_cast<size_t>(f.child)][0];
    return validLink(f.child);
  }

  const std::vector<std::vector<cv::Point2f>>& contours_;
  const std::vector<cv::Vec4i>& hierarchy_;
  cv::Point2f point_;
  std::vector<int> memo_;
  std::vector<uint8_t> listed_;
};

}  // namespace

// Paints the closed curve and its interior with `value`. The outline is drawn into a mask,
// everything outside it is flooded with 200, and the remaining pixels are painted. Points off the
// image are dropped, so their neighbours are joined directly.
void setCurveFilledValue(const std::vector<cv::Point>& points, CIMAGE* image, unsigned char value, int, bool debug) {
  if (image == nullptr || image->p == nullptr || points.empty()) {
    LOG_FIRST_N(ERROR, 1) << "samplePointsAtImageSize.size() " << points.size()
                          << " erasaArea wrong  cimage null  return " << (image == nullptr ? 1 : 0);
    return;
  }
  if (!isUsableGrayImage(image)) {
    LOG_FIRST_N(ERROR, 1) << "setCurveFilledValue needs a one-byte image, depth " << static_cast<int>(image->depth);
    return;
  }
  const int width = image->width;
  const int height = image->height;
  std::vector<cv::Point> kept;
  kept.reserve(points.size());
  Extremes<int> e;
  for (const auto& p : points) {
    if (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height) {
      LOG_FIRST_N(ERROR, 1) << " not in image size ";
      continue;
    }
    kept.push_back(p);
    e.add(p);
  }
  if (kept.empty()) {
    LOG_FIRST_N(ERROR, 1) << "points.size()<1 " << points.size() << " rect " << "[" << width << " x " << height
                          << " from (" << 0 << ", " << 0 << ")]";
    return;
  }
  const cv::Rect roi = clipRect(cv::Rect(e.minX, e.minY, e.maxX - e.minX + 1, e.maxY - e.minY + 1), width, height);
  if (roi.width < 1 || roi.height < 1) {
    LOG_FIRST_N(ERROR, 1) << "rectROI " << rectLogText(roi);
    return;
  }
  static cv::Mat tempMaskMat;
  fitMask(tempMaskMat, width, height, "tempMaskMat", "cimage");
  cv::Mat area = tempMaskMat(roi);
  // The points must be relative to the rectangle, because the outline is drawn into `area` and not
  // into the full mask.
  for (auto& p : kept) p -= roi.tl();
  drawClosedOutline(area, kept);
  if (debug) uWriteImage("beforeFill.png", tempMaskMat, -1);

  // Flood from outside the curve, through a one-pixel frame of 0 round the
  // rectangle, so that an outline along the rectangle's edge still closes.
  cv::Mat framed;
  cv::copyMakeBorder(area, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(framed, cv::Point(0, 0), 200, nullptr, 0, 0, 4);
  // The frame is cut off again; size and type match, so the copy lands in the shared mask.
  framed(cv::Rect(1, 1, roi.width, roi.height)).copyTo(area);
  if (debug) uWriteImage("afterFill.png", tempMaskMat, -1);

  cv::Mat target = cimage2Mat(image);
  for (int y = 0; y < roi.height; ++y) {
    const unsigned char* m = area.ptr<unsigned char>(y);
    unsigned char* row = target.ptr<unsigned char>(roi.y + y) + roi.x;
    for (int x = 0; x < roi.width; ++x) {
      // Values other than 200 are the interior, still 0, and the outline, 255. Both are painted.
      if (m[x] != 200) row[x] = value;
    }
  }
  // fitMask does not clear a mask that fits, so the drawn part has to go back to 0 here.
  area.setTo(0);
}

void erasaArea(const TrailContainer& trail, CIMAGE* image, int) {
  if (trail.m_points.empty()) {
    LOG(ERROR) << " erasaArea wrong m_points num, return";
    return;
  }
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << " erasaArea wrong  image null  return ";
    return;
  }
  if (!isUsableGrayImage(image)) {
    LOG_FIRST_N(ERROR, 1) << "erasaArea needs a one-byte image, depth " << static_cast<int>(image->depth);
    return;
  }
  const int color = trail.penColor;
  const int width = image->width;
  const int height = image->height;
  std::vector<cv::Point> outline;
  // Without epaGrays, just the points flagged as drawn and inside the image form the outline. With
  // epaGrays, all points do, including those off the image.
  if (!scaledOutlinePoints(trail, width, height, !trail.epaGrays.empty(), trail.epaGrays.empty(), outline)) {
    LOG(ERROR) << "bad size of flag and points";
    return;
  }
  if (outline.empty()) return;
  Extremes<int> e;
  for (const auto& p : outline) e.add(p);
  // The rectangle leaves a margin round the points: x from 10 to 20 gives a start of 9 and a width
  // of 14, so columns 9 to 22. The 64-bit sums cannot overflow before the clipping below.
  const int64_t rx = e.minX <= 0 ? 0 : static_cast<int64_t>(e.minX) - 1;
  const int64_t ry = e.minY <= 0 ? 0 : static_cast<int64_t>(e.minY) - 1;
  const int64_t rw = static_cast<int64_t>(e.maxX) - e.minX + 4;
  const int64_t rh = static_cast<int64_t>(e.maxY) - e.minY + 4;
  const int64_t x0 = std::max<int64_t>(rx, 0);
  const int64_t y0 = std::max<int64_t>(ry, 0);
  const int64_t w = std::min<int64_t>(rx + rw, width) - x0;
  const int64_t h = std::min<int64_t>(ry + rh, height) - y0;
  if (w < 1 || h < 1) {
    LOG(ERROR) << "zx: erasaArea rectROI.width<1&&rectROI.height<1";
    return;
  }
  const cv::Rect roi(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h));
  static cv::Mat tempMaskMat_rU0;
  fitMask(tempMaskMat_rU0, width, height, "tempMaskMat_rU0", "image_rUp0");
  cv::Mat area = tempMaskMat_rU0(roi);
  // The rectangle's first row and column stay free, so the flood starts outside.
  const cv::Point shift(1 - e.minX, 1 - e.minY);
  for (auto& p : outline) p += shift;
  markGrownClosedArea(area, outline);

  // Colour 0 paints 255; other colours paint their own value.
  const unsigned char paint = static_cast<unsigned char>(color == 0 ? 255 : color);
  const cv::Mat target = cimage2Mat(image);
  target(roi).setTo(paint, area);
  // The mask outlives the call and the next user expects zeros, so the marks are removed once the
  // image is painted.
  area.setTo(0);
}

std::vector<cv::Point> getInnerPointsOfClosedCurve(const TrailContainer& trail, CIMAGE* image, const int&) {
  LOG(INFO) << "function getLinePoints";
  const std::clock_t start = std::clock();
  std::vector<cv::Point> inner;
  if (trail.m_points.empty()) {
    LOG(ERROR) << " zx: getLinePoints wrong m_points num<1, return ";
    return inner;
  }
  if (trail.m_points.size() != trail.flagDraw.size()) {
    LOG(ERROR) << "trailContainer.m_points.size()!=trailContainer.flagDraw.size()";
    return inner;
  }
  // The image supplies no more than its width and height here; its pixels are not read, so p may
  // be null.
  if (image == nullptr || image->width < 1 || image->height < 1) {
    LOG(ERROR) << "getInnerPointsOfClosedCurve needs an image size";
    return inner;
  }
  const int width = image->width;
  const int height = image->height;
  inner.reserve(500000);
  std::vector<cv::Point> outline;
  scaledOutlinePoints(trail, width, height, false, false, outline);
  Extremes<int> e;
  for (const auto& p : outline) e.add(p);
  // If no point is flagged as drawn, the fallback rectangle clips to the single pixel (0, 0), and
  // the size test below ends the call with an empty result.
  const cv::Rect wanted = e.any ? cv::Rect(e.minX - 1, e.minY - 1, e.maxX - e.minX + 3, e.maxY - e.minY + 3)
                                : cv::Rect(-1, -1, 2, 2);
  // A function-local static, so this mask is separate from the one of the same name in erasaArea.
  static cv::Mat tempMaskMat_rU0;
  fitMask(tempMaskMat_rU0, width, height, "tempMaskMat_rU0", "image_rUp0");
  const cv::Rect roi = clipRect(wanted, tempMaskMat_rU0.cols, tempMaskMat_rU0.rows);
  LOG(INFO) << " tempMaskMat_rU0.cols, tempMaskMat_rU0.rows" << tempMaskMat_rU0.cols << "  " << tempMaskMat_rU0.rows;
  std::printf("...................the point size is %d,%d,%d,%d\n", roi.x, roi.y, roi.width, roi.height);
  if (roi.width <= 1 && roi.height <= 1) {
    std::printf(" zx: getLinePoints wrong rectROI rectROI.width<2 && rectROI.height<2, return \n");
    return inner;
  }
  LOG(INFO) << " image.cols, image.rows" << roi.width << "  " << roi.height;
  cv::Mat area = tempMaskMat_rU0(roi);
  const cv::Point shift(1 - e.minX, 1 - e.minY);
  for (auto& p : outline) p += shift;
  std::printf("...................the point size is %d,%d,%d,%d\n", roi.x, roi.y, roi.width, roi.height);
  markGrownClosedArea(area, outline);
  for (int y = 0; y < roi.height; ++y) {
    const unsigned char* m = area.ptr<unsigned char>(y);
    for (int x = 0; x < roi.width; ++x) {
      // Mask positions are relative to the rectangle; adding its corner gives image coordinates.
      if (m[x] != 0) inner.emplace_back(roi.x + x, roi.y + y);
    }
  }
  area.setTo(0);
  LOG(INFO) << "func getLinePoints time:  " << static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC
            << "dst size is " << inner.size();
  return inner;
}

// Floods from the seed and returns the region as a stroke of pen type 13, with contours in image
// coordinates. The image itself is not painted: valueFilled becomes the stroke's pen colour.
// Refusals are reported by m_trailStatus = -1.
TrailContainer fillCurveAndGenTrail(cv::Mat& image, const cv::Point& seedPoint, int valueFilled, int tolerance,
                                    int dilateRadius, bool debug, int minArea, int edgeRadius) {
  TrailContainer fill;
  // The seed's pixel is read further down, so a seed off the image has to be refused first.
  const bool seedInside = seedPoint.x >= 0 && seedPoint.x < image.cols && seedPoint.y >= 0 && seedPoint.y < image.rows;
  if (image.data == nullptr || image.empty() || !seedInside || valueFilled < 0 || valueFilled > 255) {
    LOG(ERROR) << "[" << image.cols << " x " << image.rows << "]" << "seedPoint " << "[" << seedPoint.x << ", "
               << seedPoint.y << "]" << " valueFilled_" << valueFilled;
    fill.m_trailStatus = -1;
    return fill;
  }
  if (image.type() != CV_8UC1 || tolerance < 0 || dilateRadius < 0 ||
      dilateRadius > std::max(image.rows, image.cols)) {
    LOG(ERROR) << "fillCurveAndGenTrail refused: type " << image.type() << " tolerance " << tolerance
               << " dilate radius " << dilateRadius;
    fill.m_trailStatus = -1;
    return fill;
  }
  if (edgeRadius > 1) {
    const unsigned char seedValue = image.at<unsigned char>(seedPoint);
    // Capping the radius at the longer image side loses nothing and keeps seed plus radius from
    // overflowing. Radius 3 checks a square of 7 x 7 pixels, cut at the image edges, and one
    // differing pixel refuses the fill.
    const int r = std::min(edgeRadius, std::max(image.rows, image.cols));
    const int y0 = std::max(seedPoint.y - r, 0);
    const int y1 = std::min(seedPoint.y + r, image.rows - 1);
    const int x0 = std::max(seedPoint.x - r, 0);
    const int x1 = std::min(seedPoint.x + r, image.cols - 1);
    for (int y = y0; y <= y1; ++y) {
      const unsigned char* row = image.ptr<unsigned char>(y);
      for (int x = x0; x <= x1; ++x) {
        if (row[x] != seedValue) {
          LOG(ERROR) << "this is trail edge not fill";
          fill.m_trailStatus = -1;
          return fill;
        }
      }
    }
  }
  // floodFill needs a mask two pixels larger each way; image pixel (x, y) is mask pixel (x + 1, y
  // + 1).
  cv::Mat mask = cv::Mat::zeros(image.rows + 2, image.cols + 2, CV_8UC1);
  cv::Rect filled;
  // Without the fixed-range flag the tolerance applies between neighbouring pixels, so the fill
  // can follow a slow gradient far from the seed's value. MASK_ONLY leaves the image unchanged and
  // marks filled pixels with 1.
  const int area = cv::floodFill(image, mask, seedPoint, cv::Scalar(valueFilled), &filled, cv::Scalar(tolerance),
                                 cv::Scalar(tolerance), 4 | cv::FLOODFILL_MASK_ONLY);
  if (area < minArea) {
    LOG(ERROR) << "no fill, area is " << area;
    fill.m_trailStatus = -1;
    return fill;
  }
  // The shift by one turns the filled rectangle into mask coordinates before it is enlarged.
  const cv::Rect grown = biggerRect(filled + cv::Point(1, 1), 2);
  // The limits 1 and cols + 1 (exclusive) keep the rectangle off the mask's outer frame.
  const int x0 = std::max(grown.x, 1);
  const int y0 = std::max(grown.y, 1);
  const int w = std::min(grown.x + grown.width, image.cols + 1) - x0;
  const int h = std::min(grown.y + grown.height, image.rows + 1) - y0;
  const cv::Rect roi = (w < 1 || h < 1) ? cv::Rect(0, 0, 0, 0) : cv::Rect(x0, y0, w, h);
  if (debug) {
    LOG(ERROR) << " debugMode is open! ";
    uWriteImage("mask.png", cv::Mat(mask * 255), -1);
  }
  if (roi.width < 1 || roi.height < 1) {
    LOG_FIRST_N(ERROR, 10) << " not find any con";
    fill.penColor = valueFilled;
    fill.penType = 13;
    return fill;
  }
  // The rectangle alone: the mask's frame of 1s, which the flood fill sets,
  // must not grow into it.
  cv::Mat region = mask(roi).clone();
  // Radius 0 gives a 1 x 1 kernel, which changes nothing; radius 3 gives 7 x 7.
  const int k = 2 * dilateRadius + 1;
  cv::dilate(region, region, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)), cv::Point(-1, -1), 1,
             cv::BORDER_CONSTANT);
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(region, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  if (contours.empty()) {
    LOG_FIRST_N(ERROR, 10) << " not find any con";
  } else {
    // Takes off the mask's one-pixel offset as well: with roi.x = 5, contour column 0 is image
    // column 4.
    const cv::Point back(roi.x - 1, roi.y - 1);
    for (auto& c : contours) {
      for (auto& p : c) p += back;
    }
    fill.m_contoursSrc = changeContourPointsType(contours);
    // Contours and hierarchy must keep the same order and length, since judgePointIfInTrail
    // refuses a stroke whose counts differ.
    fill.m_hierarchy = std::move(hierarchy);
    setRectFromContours(fill);
  }
  fill.penColor = valueFilled;
  fill.penType = 13;
  return fill;
}

bool judgePointIfInTrail(const cv::Point& point, const TrailContainer& trail) {
  if (trail.m_contoursSrc.empty() || trail.m_contoursSrc.size() != trail.m_hierarchy.size()) return false;
  // The stored rectangle includes its corners and rejects distant points before the costlier
  // contour walk. It must match the contours, or points inside them would be turned away.
  if (point.x < trail.rrd.upLeftPointX || point.x > trail.rrd.downRightPointX || point.y < trail.rrd.upLeftPointY ||
      point.y > trail.rrd.downRightPointY) {
    return false;
  }
  return isPointInContourWithHierarchyFloat(trail.m_contoursSrc, trail.m_hierarchy,
                                            cv::Point2f(static_cast<float>(point.x), static_cast<float>(point.y)));
}

bool isPointInContourWithHierarchyFloat(const std::vector<std::vector<cv::Point2f>>& contours,
                                        const std::vector<cv::Vec4i>& hierarchy, const cv::Point2f& point) {
  if (contours.empty() || contours.size() != hierarchy.size()) {
    LOG_FIRST_N(ERROR, 10) << contours.size() << "__________" << hierarchy.size();
    return false;
  }
  HierarchyInsideTest test(contours, hierarchy, point);
  for (size_t i = 0; i < contours.size(); ++i) {
    // The walk starts at contours without a parent; nested ones are taken into account through the
    // sign flips in inside().
    if (hierarchy[i][3] != -1) continue;
    const int answer = test.inside(static_cast<int>(i));
    // One malformed branch makes the whole answer false, even if a later contour would hold the
    // point.
    if (answer == HierarchyInsideTest::kMalformed) {
      LOG_FIRST_N(ERROR, 10) << "contour hierarchy refused: a link out of range or a cycle";
      return false;
    }
    if (answer == 1) return true;
  }
  return false;
}

// ---- Splitting strokes and strokes from images --------------------------------

namespace {

// Passes one cutting takes at most.
constexpr int kMaxSplitPasses = 500000;
// The in-page number of a piece inserted by the list form, renumbered later.
constexpr int32_t kSplitPieceNumber = -12345632;

// The two-level hierarchy of a piece of m contours: the outer contour, then
// its holes as one sibling chain.
std::vector<cv::Vec4i> twoLevelHierarchy(size_t m) {
  std::vector<cv::Vec4i> h(m);
  const int last = static_cast<int>(m) - 1;
  // For m = 3 the entries are (-1, -1, 1, -1), (2, -1, -1, 0) and (-1, 1, -1, 0). m must be at
  // least 1, because entry 0 is always written.
  h[0] = cv::Vec4i(-1, -1, m > 1 ? 1 : -1, -1);
  for (int i = 1; i <= last; ++i) h[static_cast<size_t>(i)] = cv::Vec4i(i == last ? -1 : i + 1, i == 1 ? -1 : i - 1, -1, 0);
  return h;
}

// Cuts pieces off the front of the contour forest until it is empty; for each
// piece (in work's m_contoursSrc and m_hierarchy, rectangle and status set)
// calls emit(work) under the lock.
template <typename Emit>
void cutContourForest(TrailContainer& work, std::vector<cv::Vec4i>& hierarchy,
                      std::vector<std::vector<cv::Point2f>>& contours, omp_lock_t& lock, Emit emit) {
  if (contours.size() != hierarchy.size()) {
    LOG_FIRST_N(ERROR, 2) << "--" << hierarchy.size() << "---" << contours.size();
    return;
  }
  // Each pass takes entry 0 with its direct children, and deeper contours go back to the rest,
  // where they become outer contours of later pieces. With outer 0, holes 1 and 3, and islands 2
  // and 4 in those holes, the pieces are {0, 1, 3}, {2} and {4}.
  for (int pass = 0; pass < kMaxSplitPasses && !hierarchy.empty(); ++pass) {
    const size_t n = hierarchy.size();
    std::vector<size_t> piece;
    std::vector<std::vector<cv::Point2f>> restContours;
    std::vector<cv::Vec4i> restHierarchy;
    restContours.reserve(n);
    restHierarchy.reserve(n);
    // Entries first..last - 1 go to the rest, their sibling links shifted by
    // the size of the piece so far.
    auto toRest = [&](size_t first, size_t last) {
      // All piece members found so far stand before this range, so their count is how far the
      // sibling links move down. Child and parent links are not adjusted: later passes merely ask
      // whether a child link is -1.
      const int shift = static_cast<int>(piece.size());
      for (size_t k = first; k < last; ++k) {
        cv::Vec4i e = hierarchy[k];
        if (e[0] != -1) e[0] -= shift;
        if (e[1] != -1) e[1] -= shift;
        restHierarchy.push_back(e);
        restContours.push_back(std::move(contours[k]));
      }
    };
    piece.push_back(0);
    if (n < 2 || hierarchy[0][2] == -1) {
      toRest(1, n);
    } else {
      // The first child is taken to be entry 1, so the forest must list a contour's descendants
      // directly after it.
      size_t i = 1;
      piece.push_back(i);
      while (true) {
        const int s = hierarchy[i][0];
        // Sibling links have to move forward and stay in range. That guarantees the loop ends, and
        // a link that breaks the rule closes the piece and sends the remaining entries to the
        // rest.
        if (s == -1 || s <= static_cast<int>(i) || s >= static_cast<int>(n)) {
          if (s != -1) {
            LOG_FIRST_N(ERROR, 1) << "sibling link " << s << " of contour " << i << " refused";
          }
          toRest(i + 1, n);
          break;
        }
        toRest(i + 1, static_cast<size_t>(s));
        i = static_cast<size_t>(s);
        piece.push_back(i);
      }
    }
    std::vector<std::vector<cv::Point2f>> pieceContours;
    pieceContours.reserve(piece.size());
    // An index goes either to the piece or to the rest, so no contour is moved from twice.
    for (size_t k : piece) pieceContours.push_back(std::move(contours[k]));
    std::vector<cv::Vec4i> pieceHierarchy = twoLevelHierarchy(pieceContours.size());

    std::swap(work.m_contoursSrc, pieceContours);
    std::swap(work.m_hierarchy, pieceHierarchy);
    std::swap(contours, restContours);
    std::swap(hierarchy, restHierarchy);

    if (work.m_contoursSrc.size() != work.m_hierarchy.size()) {
      LOG_FIRST_N(ERROR, 1) << "size " << work.m_contoursSrc.size() << " size" << work.m_hierarchy.size();
      continue;
    }
    setRectFromContours(work);
    work.m_trailStatus = 0;
    // The lock guards the output, which other threads may share, and is held just while emit runs.
    // The caller must have initialised it.
    omp_set_lock(&lock);
    emit(work);
    omp_unset_lock(&lock);
  }
}

int32_t splitFatherOf(const TrailContainer& source) {
  // A piece of a piece takes over the existing father number, so all pieces point to the first
  // stroke and no chain of fathers builds up.
  return source.m_trailFather != -1 ? source.m_trailFather : source.m_trailNumInPage;
}

}  // namespace

// `hierarchy` is a copy, but `contours` is used up: the pieces move the points out of it. A caller
// that needs the contours afterwards must pass a copy.
void SplitContours(TrailContainer&, TrailContainer& source, TrailContainer& work, std::vector<cv::Vec4i> hierarchy,
                   std::vector<std::vector<cv::Point2f>>& contours, omp_lock_t& lock,
                   std::list<TrailContainer>& output) {
  cutContourForest(work, hierarchy, contours, lock, [&](TrailContainer& piece) {
    piece.m_trailFather = splitFatherOf(source);
    piece.rrd.predictName = "others";
    output.push_back(piece);
    // List elements do not move when others are added, so this pointer stays valid until the
    // element is erased or the list ends.
    source.m_linkedTrails.push_back(&output.back());
  });
}

void SplitContours(std::list<TrailContainer>& output, const std::vector<std::list<TrailContainer>::iterator>& iterators,
                   int index, TrailContainer&, TrailContainer& source, TrailContainer& work,
                   std::vector<cv::Vec4i> hierarchy, std::vector<std::vector<cv::Point2f>>& contours,
                   omp_lock_t& lock) {
  if (index < 0 || static_cast<size_t>(index) >= iterators.size()) {
    LOG(ERROR) << "SplitContours index " << index << " outside " << iterators.size() << " iterators";
    return;
  }
  const std::list<TrailContainer>::iterator after = iterators[static_cast<size_t>(index)];
  cutContourForest(work, hierarchy, contours, lock, [&](TrailContainer& piece) {
    piece.m_trailNumInPage = kSplitPieceNumber;
    piece.m_trailFather = splitFatherOf(source);
    // Insertion is always directly behind the same element, so pieces cut in the order A, B, C end
    // up as C, B, A. List iterators held by the caller stay valid.
    output.insert(std::next(after), piece);
  });
}

void image2trails(cv::Mat& image, std::list<TrailContainer>& output, int) {
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 1) << "image is empty";
    return;
  }
  if (image.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 1) << "image2trails needs an 8-bit one-channel image, type " << image.type();
    return;
  }
  std::vector<std::vector<cv::Point>> found;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(image, found, hierarchy, cv::RETR_TREE, MY_CHOOSE_MODEL);
  std::vector<int> tops;
  for (size_t i = 0; i < hierarchy.size(); ++i) {
    if (hierarchy[i][3] == -1) tops.push_back(static_cast<int>(i));
  }
  // The end position serves as a last boundary. Five contours with top-level ones at 0 and 3 give
  // 0, 3, 5, and so the groups 0 to 2 and 3 to 4.
  tops.push_back(static_cast<int>(hierarchy.size()));

  TrailContainer ignored;
  TrailContainer source;
  TrailContainer work;
  std::vector<std::vector<cv::Point2f>> contours = changeContourPointsType(found);
  omp_lock_t lock;
  omp_init_lock(&lock);
  for (size_t t = 0; t + 1 < tops.size(); ++t) {
    const int start = tops[t];
    const int end = tops[t + 1];
    if (end <= start) continue;
    std::vector<std::vector<cv::Point2f>> group(contours.begin() + start, contours.begin() + end);
    std::vector<cv::Vec4i> groupHierarchy(hierarchy.begin() + start, hierarchy.begin() + end);
    for (auto& e : groupHierarchy) {
      // Links become relative to the group. With start = 3, parent 3 turns into 0 and child 4 into
      // 1; -1 and links to earlier groups turn into -1.
      for (int k = 0; k < 4; ++k) e[k] = e[k] < start ? -1 : e[k] - start;
    }
    SplitContours(ignored, source, work, groupHierarchy, group, lock, output);
  }
  omp_destroy_lock(&lock);
}

// ---- Lasso and box selection ------------------------------------------------------

namespace {

// Pixels from a page edge within which the lasso snaps to it and counts the
// band beyond it.
constexpr int kEdgeSnap = 8;
// Below this percentage the area selections select on any point inside.
constexpr double kAnyPointPercent = 0.01;
// Size of the area selections' work image: the display controller's frame.
constexpr int kAreaImageWidth = 1872;
constexpr int kAreaImageHeight = 1404;

bool isGeometryShape(const TrailContainer& t) {
  return t.rrd.predictName == "straightLine" || t.rrd.predictName.find("GEO_") != std::string::npos;
}

// Titles, links, five-star marks and geometry shapes need a single point in
// the lasso.
bool selectedOnOnePoint(const TrailContainer& t) {
  return isFiveStar(t) || isGeometryShape(t) || isTitleTrail(t) || isLinkTrail(t);
}

bool inBand(const cv::Rect& band, double x, double y) {
  // The band includes its first row and column and excludes its end. Adding in double avoids
  // integer overflow, and NaN fails the comparisons.
  return x >= band.x && x < static_cast<double>(band.x) + band.width && y >= band.y &&
         y < static_cast<double>(band.y) + band.height;
}

// Counts of one stroke's outline against the lasso image.
struct OutlineCounts {
  // `inside` counts positions on a selected pixel, `beyond` those in the band past a page edge,
  // and `total` all that were looked at. One position never counts in both of the first two.
  int64_t inside = 0;
  int64_t beyond = 0;
  int64_t total = 0;
};

// Sorts outline positions into selected, beyond the page edge, or neither. The image is borrowed
// and must outlive the object, and its pixels must be filled before the first count.
class LassoImage {
 public:
  LassoImage(const CIMAGE* image, const cv::Rect& band) : image_(image), band_(band) {}

  // One integer position of an outline.
  void countPixel(int x, int y, OutlineCounts& c) const {
    ++c.total;
    if (x >= 0 && x < image_->width && y >= 0 && y < image_->height) {
      const unsigned char v = image_->p[static_cast<size_t>(y) * image_->width + x];
      if (v != kOutsideValue) {
        if (v == kSelectedValue) ++c.inside;
        // A pixel on the page that is not selected ends the matter here. Without this return it
        // could still count as beyond, because a band joined from two sides also covers the page.
        return;
      }
    }
    if (inBand(band_, x, y)) ++c.beyond;
  }

  // A float outline point: its pixel is the point truncated toward zero, its
  // band position the point rounded half to even. NaN lies nowhere.
  void countPoint(const cv::Point2f& p, OutlineCounts& c) const {
    ++c.total;
    // The limit is -1 and not 0 because truncation moves -0.4 to pixel 0. The comparisons come
    // before the cast, so it sees neither NaN nor a value too large.
    if (p.x > -1.0f && p.x < image_->width && p.y > -1.0f && p.y < image_->height) {
      const unsigned char v =
          image_->p[static_cast<size_t>(static_cast<int>(p.y)) * image_->width + static_cast<int>(p.x)];
      if (v != kOutsideValue) {
        if (v == kSelectedValue) ++c.inside;
        return;
      }
    }
    if (inBand(band_, std::nearbyint(p.x), std::nearbyint(p.y))) ++c.beyond;
  }

  OutlineCounts countOutline(const TrailContainer& t) const {
    OutlineCounts c;
    if (!isGeometryShape(t)) {
      for (const auto& contour : t.m_contoursSrc) {
        for (const auto& p : contour) countPoint(p, c);
      }
      return c;
    }
    // Straight lines and geometry shapes: along their outline segments, until
    // a segment reaches inside.
    for (const auto& contour : t.m_contoursSrc) {
      for (size_t k = 0; k + 1 < contour.size(); ++k) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!toInt(contour[k], x0, y0) || !toInt(contour[k + 1], x1, y1)) continue;
        for (const auto& p : getLinePoints(x0, y0, x1, y1)) countPixel(p.x, p.y, c);
        // Stopping early leaves `total` incomplete. That does no harm: these shapes are selected
        // on a single inside position, whatever the share.
        if (c.inside >= 1) return c;
      }
    }
    return c;
  }

 private:
  static bool toInt(const cv::Point2f& p, int& x, int& y) {
    constexpr float kLimit = 1.0e9f;
    // Written as a negated range test so that NaN is refused as well. The limit keeps the
    // conversion to int defined.
    if (!(p.x > -kLimit && p.x < kLimit && p.y > -kLimit && p.y < kLimit)) return false;
    x = static_cast<int>(p.x);
    y = static_cast<int>(p.y);
    return true;
  }

  const CIMAGE* image_;
  cv::Rect band_;
};

// The process-wide work image of an area selection, cleared and painted with
// the selection area; null (logged) when it cannot be had.
CIMAGE* paintedAreaImage(CIMAGE*& image, const char* name, const TrailContainer& area) {
  // The caller's static pointer keeps the image, so it is allocated on the first call and reused
  // later.
  if (image == nullptr) image = createImage(name, kAreaImageWidth, kAreaImageHeight, 1);
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << name << " work image cannot be allocated";
    return nullptr;
  }
  setCimageValue(image, 0);
  // erasaArea paints in the stroke's own colour, so a copy gets the selected value and the
  // caller's stroke keeps its colour.
  TrailContainer painted = area;
  painted.penColor = kSelectedValue;
  erasaArea(painted, image);
  return image;
}

bool isSameStroke(const TrailContainer& a, const TrailContainer& b) {
  // Compares three values rather than addresses, so a copy of the selecting stroke in the list is
  // recognised too.
  return a.penType == b.penType && a.trailNum == b.trailNum && a.m_points.size() == b.m_points.size();
}

unsigned char areaValue(const CIMAGE* image, const cv::Point& p) {
  if (p.x < 0 || p.x >= image->width || p.y < 0 || p.y >= image->height) return kOutsideValue;
  return image->p[static_cast<size_t>(p.y) * image->width + p.x];
}

bool areaHit(unsigned char v, bool outsideCounts) {
  // Positions off the image count as hits just when outsideCounts asks for it.
  return v == kSelectedValue || (v == kOutsideValue && outsideCounts);
}

// Share mode of the area selections: hits >= percent x points, or a hit of a
// five-star mark; a stroke without points is selected.
bool shareSelected(const CIMAGE* image, const TrailContainer& sampled, double percent, bool fiveStar,
                   bool outsideCounts) {
  int64_t hits = 0;
  for (const auto& p : sampled.m_points) hits += areaHit(areaValue(image, p), outsideCounts) ? 1 : 0;
  const double n = static_cast<double>(sampled.m_points.size());
  // With 10 points and percent 0.5, five hits are needed. Without points 0 >= 0 holds, which is
  // why such a stroke is selected.
  return static_cast<double>(hits) >= percent * n || (fiveStar && hits > 0);
}

}  // namespace

void updateSelectRect(const CIMAGE* image, cv::Rect& selection, cv::Rect& band) {
  if (image == nullptr) {
    LOG(ERROR) << "updateSelectRect image null";
    return;
  }
  const int w = image->width;
  const int h = image->height;
  const cv::Rect s = selection;
  // A selection within 8 pixels of an edge gains a page-sized band past that edge. On a page 1000
  // wide, x = 5 adds columns -1000 to -1. Touching opposite edges joins both bands into one
  // rectangle that spans the page as well.
  if (s.x <= kEdgeSnap) band |= cv::Rect(-w, 0, w, h);
  if (s.y <= kEdgeSnap) band |= cv::Rect(0, -h, w, h);
  if (static_cast<int64_t>(s.x) + s.width >= w - kEdgeSnap) band |= cv::Rect(w, 0, w, h);
  if (static_cast<int64_t>(s.y) + s.height >= h - kEdgeSnap) band |= cv::Rect(0, h, w, h);
  // Widening the selection lets strokes that lie past the edge reach the outline count instead of
  // failing the overlap test.
  selection |= band;
}

// Selects strokes by the share of outline points inside the lasso: the lasso is filled into a
// page-sized image and each candidate's outline is counted against it. Selected strokes are
// returned as copies, their page numbers are appended to tContainer.m_controlNums, and rejected
// ones go to tContainerNotIn.
std::vector<TrailContainer> findTrailsContourInBox(std::vector<TrailContainer>& trailsContainer,
                                                   TrailContainer& tContainer, const double& percentIn,
                                                   std::vector<TrailContainer>& tContainerNotIn, bool, int,
                                                   bool debug, bool markStatus) {
  const std::clock_t start = std::clock();
  std::vector<TrailContainer> selected;
  if (tContainer.m_points.size() < 3) {
    LOG(ERROR) << "tContainer.m_points.size()<3  return .";
    return selected;
  }
  const double percent = checkedPercent(percentIn);
  if (!recordPageSizeHeld(tContainer, "lasso", "nothing selected")) return selected;
  std::unique_ptr<CIMAGE, CImageDeleter> image(
      createImage("findTrailsContourInBox", tContainer.m_redrawWidth, tContainer.m_redrawHeight, 1, 0));
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "cimage==NULL || cimage->p==NULL";
    return selected;
  }
  if (image->width < 1 || image->height < 1) {
    LOG(ERROR) << "findTrailsContourInBox lasso page size " << tContainer.m_redrawWidth << " x "
               << tContainer.m_redrawHeight;
    return selected;
  }
  const int width = image->width;
  const int height = image->height;
  std::vector<cv::Point> points;
  mappingTrailPoints2imageSize(tContainer, width, height, points, 1);
  // The points are counted again because the mapped ones draw the curve, and fewer than three
  // enclose no area.
  if (points.size() < 3) {
    LOG(ERROR) << "findTrailsContourInBox lasso has no points on the page";
    return selected;
  }
  for (auto& p : points) {
    // Near an edge the lasso is pulled onto it, so no unselected strip remains there. On a page
    // 1000 wide, x from 0 to 7 becomes 0, and 992 to 1000 becomes 999.
    if (p.x >= 0 && p.x <= kEdgeSnap - 1) p.x = 0;
    if (p.y >= 0 && p.y <= kEdgeSnap - 1) p.y = 0;
    if (p.x >= width - kEdgeSnap && p.x <= width) p.x = width - 1;
    if (p.y >= height - kEdgeSnap && p.y <= height) p.y = height - 1;
  }
  setCurveFilledValue(points, image.get(), kSelectedValue, 3, debug);
  if (debug) uWriteImage("findTrailsContourFindImage.png", image.get(), -1);

  // The box is computed from the snapped points and widened before clipping; it is a coarse
  // filter, and the filled image decides.
  cv::Rect selection = clipRect(biggerRect(getPointsRect(points), 7), width, height);
  cv::Rect band(0, 0, 0, 0);
  updateSelectRect(image.get(), selection, band);

  const LassoImage lasso(image.get(), band);
  for (auto& s : trailsContainer) {
    // Removes the mark of an earlier selection. It comes before the filters, so strokes that are
    // skipped lose it too.
    if (s.m_trailStatus == 1) s.m_trailStatus = 0;
    // Strokes skipped here appear in neither result list.
    if (s.layer != tContainer.layer || s.m_trailStatus < 0 || s.penType == 3 || s.penType == 4 ||
        s.penColor == 255) {
      continue;
    }
    if (!rectangleOverlaps(s, selection)) {
      tContainerNotIn.push_back(s);
      continue;
    }
    const OutlineCounts c = lasso.countOutline(s);
    // Without the test for total, a stroke with no outline points would pass, since 0 <= 0. With
    // percent 0.5 and 10 points, 3 inside and 2 beyond are just enough.
    const bool share = c.total > 0 && percent * static_cast<double>(c.total) <= static_cast<double>(c.inside + c.beyond);
    const bool isSelected = share || (selectedOnOnePoint(s) && c.inside > 0);
    if (isSelected) {
      // The copy is taken before the status is set, so the mark appears in the caller's list and
      // not in the returned stroke.
      selected.push_back(s);
      if (markStatus) s.m_trailStatus = 1;
      tContainer.m_controlNums.push_back(s.m_trailNumInPage);
    } else {
      tContainerNotIn.push_back(s);
    }
  }
  const double ms = elapsedMs(start);
  ulog(ULOG_INFO, "findTrailsContourInBox  total size is  %d . in size is %d. time is %f ms",
       static_cast<int>(trailsContainer.size()), static_cast<int>(selected.size()), ms);
  LOG(INFO) << "findTrailsContourInBox time:  ms " << ms << " total size is " << trailsContainer.size()
            << " in size is " << selected.size();
  return selected;
}

// Selects strokes by their sample points instead of their outlines. The area is painted into a
// fixed-size work image, and each stroke's points are scaled to that size and looked up.
std::vector<TrailContainer> findTrailContainerInBox(std::vector<TrailContainer>& trailsContainer,
                                                    TrailContainer& tContainer, const double& percentIn,
                                                    std::vector<TrailContainer>& tContainerNotIn, int layer,
                                                    bool outsideCounts, int sampleStep) {
  const std::clock_t start = std::clock();
  std::vector<TrailContainer> selected;
  if (tContainer.m_points.size() < 3) {
    ulog(ULOG_ERROR, "tContainer.m_points.size()<3  return .");
    return selected;
  }
  const double percent = checkedPercent(percentIn);
  static CIMAGE* areaImage = nullptr;
  const CIMAGE* image = paintedAreaImage(areaImage, "findTrailContainerInBox", tContainer);
  if (image == nullptr) return selected;
  // The mode depends on the percentage as passed in, while the share test uses the checked one.
  const bool anyPoint = percentIn < kAnyPointPercent;

  for (size_t i = 0; i < trailsContainer.size(); ++i) {
    const TrailContainer& s = trailsContainer[i];
    const bool self = isSameStroke(s, tContainer);
    bool isSelected = false;
    // Layer -1 accepts all layers. A stroke of another layer stays unselected and so lands in
    // tContainerNotIn.
    if (layer == -1 || s.layer == layer) {
      // In share mode a single hit is enough for a five-star mark, so all its points are looked at
      // and none is skipped by the step.
      const int step = (!anyPoint && isFiveStar(s)) ? 1 : sampleStep;
      const TrailContainer sampled = cvtRawEmr2EpdcSizeAndSample(s, kAreaImageWidth, kAreaImageHeight, step);
      if (anyPoint) {
        for (const auto& p : sampled.m_points) {
          if (areaHit(areaValue(image, p), outsideCounts)) {
            isSelected = true;
            break;
          }
        }
      } else {
        isSelected = shareSelected(image, sampled, percent, isFiveStar(s), outsideCounts);
      }
    }
    // The selecting stroke itself goes into neither list, whether or not its points were hit.
    if (self) {
      ulog(ULOG_WARN, anyPoint ? "findTrailContainerInBox. this is selected line will not push in tContainerNotIn"
                               : "findTrailContainerInBox. selected line ignore push");
    } else if (!isSelected) {
      tContainerNotIn.push_back(s);
    } else if (s.penType == 3 || s.penType == 4 || s.m_trailStatus < 0) {
      // Strokes hit by the area but of pen type 3 or 4, or with a negative status, are also kept
      // out of both lists.
      if (anyPoint) {
        ulog(ULOG_WARN, "findTrailContainerInBox. trailsContainer.at(i).m_trailStatus!=0 ignore");
      } else {
        ulog(ULOG_WARN, "findTrailContainerInBox. trailsContainer.at(i).m_trailStatus!=0 ignore %d ",
             static_cast<int>(i));
      }
    } else {
      selected.push_back(s);
      tContainer.m_controlNums.push_back(s.m_trailNumInPage);
    }
  }
  ulog(ULOG_INFO, "findTrailContainerInBox  total size is  %d . in size is %d. time is %d ms",
       static_cast<int>(trailsContainer.size()), static_cast<int>(selected.size()), static_cast<int>(elapsedMs(start)));
  return selected;
}

// Records just the page numbers of the covered strokes in tContainer.m_controlNums. It copies no
// selected strokes and maps most points directly, stopping as soon as a stroke is decided.
void findTrailInEraseAreaFast(std::vector<TrailContainer>& trailsContainer, TrailContainer& tContainer,
                              const double& percentIn, int layer, bool outsideCounts, int sampleStep) {
  const std::clock_t start = std::clock();
  // The step advances the loops below, so a value of 0 would never finish.
  if (sampleStep < 1 || tContainer.m_points.size() < 3) {
    ulog(ULOG_ERROR, "tContainer.m_points.size()<3  return .%d", sampleStep);
    return;
  }
  const double percent = checkedPercent(percentIn);
  static CIMAGE* areaImage = nullptr;
  const CIMAGE* image = paintedAreaImage(areaImage, "findTrailInEraseAreaFast", tContainer);
  if (image == nullptr) return;
  const bool anyPoint = percentIn < kAnyPointPercent;
  const size_t step = static_cast<size_t>(sampleStep);

  // A sample point's value: its pixel when it maps into the image, else 255.
  auto mappedValue = [&](const TrailContainer& s, const cv::Point& p) {
    // Scales by the stroke's own range: with maxX = 20000, x = 10000 falls on column 936 of 1872.
    // Callers exclude strokes with maxX or maxY of 0 before getting here.
    const double column = static_cast<double>(p.x) * (static_cast<double>(kAreaImageWidth) / s.maxX);
    const double row = static_cast<double>(p.y) * (static_cast<double>(kAreaImageHeight) / s.maxY);
    // The test runs on doubles before the casts, so values too large for an int never reach them.
    if (!(column > -1.0 && column < kAreaImageWidth && row > -1.0 && row < kAreaImageHeight)) return kOutsideValue;
    return areaValue(image, cv::Point(static_cast<int>(column), static_cast<int>(row)));
  };
  auto record = [&](const TrailContainer& s, size_t i) {
    if (isSameStroke(s, tContainer)) {
      ulog(ULOG_WARN, anyPoint ? "findTrailContainerInBox. this is selected line will not push in tContainerNotIn"
                               : "findTrailContainerInBox. selected line ignore push");
    } else if (s.penType == 3 || s.penType == 4 || s.m_trailStatus < 0) {
      if (!anyPoint) {
        ulog(ULOG_WARN, "findTrailContainerInBox. trailsContainer.at(i).m_trailStatus!=0 ignore %d ",
             static_cast<int>(i));
      }
    } else {
      tContainer.m_controlNums.push_back(s.m_trailNumInPage);
    }
  };

  for (size_t i = 0; i < trailsContainer.size(); ++i) {
    const TrailContainer& s = trailsContainer[i];
    if (layer != -1 && s.layer != layer) continue;
    if (anyPoint) {
      if (s.maxX == 0 || s.maxY == 0) {
        LOG(ERROR) << "error ,   trailContainer.maxX==0 || trailContainer.maxY==0";
        continue;
      }
      for (size_t k = 0; k < s.m_points.size(); k += step) {
        if (mappedValue(s, s.m_points[k]) == kSelectedValue) {
          record(s, i);
          // One hit decides, and leaving the loop also keeps the stroke's number from being
          // recorded more than once.
          break;
        }
      }
      continue;
    }
    bool isSelected = false;
    if (isFiveStar(s)) {
      const TrailContainer sampled = cvtRawEmr2EpdcSizeAndSample(s, kAreaImageWidth, kAreaImageHeight, 1);
      isSelected = shareSelected(image, sampled, percent, true, outsideCounts);
    } else if (s.maxX == 0 || s.maxY == 0) {
      LOG(ERROR) << "error ,   trailContainer.maxX==0 || trailContainer.maxY==0";
    } else {
      const size_t n = s.m_points.size();
      // The number of misses at which a stroke fails, counted in sampled points. With 100 points,
      // percent 0.75 and step 5, 0.25 * 100 / 5 = 5, so of 20 samples the fifth miss rejects. An
      // allowance of 0 rejects at the first miss.
      const int64_t allowance = static_cast<int64_t>((1.0 - percent) * static_cast<double>(n) / sampleStep);
      int64_t misses = 0;
      // The stroke counts as covered until misses prove otherwise, so one without points stays
      // selected, as in shareSelected.
      isSelected = true;
      for (size_t k = 0; k < n; k += step) {
        const unsigned char v = mappedValue(s, s.m_points[k]);
        if (v < kSelectedValue || (v == kOutsideValue && !outsideCounts)) {
          if (++misses >= allowance) {
            isSelected = false;
            break;
          }
        }
      }
    }
    if (isSelected) {
      record(s, i);
    } else if (isSameStroke(s, tContainer)) {
      ulog(ULOG_WARN, "findTrailContainerInBox. selected line ignore push");
    }
  }
  // The second number is the length of m_controlNums, so it includes entries that were there
  // before the call.
  ulog(ULOG_INFO, "findTrailInEraseAreaFast  total size is  %d . in size is %d. time is %d ms",
       static_cast<int>(trailsContainer.size()), static_cast<int>(tContainer.m_controlNums.size()),
       static_cast<int>(elapsedMs(start)));
}
