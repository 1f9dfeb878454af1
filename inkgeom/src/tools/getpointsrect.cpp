#include "tools/getpointsrect.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "draw_line/adjusttrailcontainer.h"
#include "tools/pointer2mat.h"
#include "tools/ulog.h"

namespace {

// Running extremes of a point set; `any` tells whether a point was seen.
template <typename T>
struct Extremes {
  T minX = std::numeric_limits<T>::max();
  T minY = std::numeric_limits<T>::max();
  T maxX = std::numeric_limits<T>::lowest();
  T maxY = std::numeric_limits<T>::lowest();
  bool any = false;

  template <typename P>
  void add(const P& p) {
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
template <typename T>
cv::Rect_<T> inclusiveRect(const Extremes<T>& e) {
  if (!e.any) return cv::Rect_<T>(0, 0, 0, 0);
  return cv::Rect_<T>(e.minX, e.minY, e.maxX - e.minX + 1, e.maxY - e.minY + 1);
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

// Inclusive rectangle of float extremes, each field truncated to int.
cv::Rect truncatedRect(const Extremes<float>& e) {
  if (!e.any) return cv::Rect(0, 0, 0, 0);
  return cv::Rect(static_cast<int>(e.minX), static_cast<int>(e.minY), static_cast<int>(e.maxX - e.minX + 1.0f),
                  static_cast<int>(e.maxY - e.minY + 1.0f));
}

bool isLeftOutOfContoursRect(const TrailContainer& t) {
  return t.penType == 3 || t.penType == 4 || t.penColor == 255 || t.m_trailStatus < 0;
}

}  // namespace

cv::Rect getPointsRect(const std::vector<cv::Point>& points) {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  return getPointsRect(points, minX, minY, maxX, maxY);
}

cv::Rect getPointsRect(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY) {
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

cv::Rect getContourRect(const TrailContainer& trail) {
  Extremes<float> e;
  e.addContours(trail.m_contoursSrc);
  return truncatedRect(e);
}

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
  getPointsRect(points, minX, minY, maxX, maxY);
  rrd.upLeftPointX = minX;
  rrd.upLeftPointY = minY;
  rrd.downRightPointX = maxX;
  rrd.downRightPointY = maxY;
  rrd.keyPointX = (minX + maxX) / 2;
  rrd.keyPointY = (minY + maxY) / 2;
}

// ---- Outer contours and contour scaling --------------------------------------

namespace {

// Truncation toward zero that saturates at the int32 limits.
int64_t truncSaturated(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int64_t>(v);
}

// The inclusive outline rectangle of the stroke's contours into rrd. A stroke
// without contour points gets (INT32_MAX, INT32_MAX) to (-2, -2).
void setRectFromContours(TrailContainer& t) {
  Extremes<float> e;
  e.addContours(t.m_contoursSrc);
  const int64_t x = truncSaturated(e.minX);
  const int64_t y = truncSaturated(e.minY);
  t.rrd.upLeftPointX = static_cast<int32_t>(x);
  t.rrd.upLeftPointY = static_cast<int32_t>(y);
  t.rrd.downRightPointX = static_cast<int32_t>(x + truncSaturated(e.maxX - e.minX + 1) - 1);
  t.rrd.downRightPointY = static_cast<int32_t>(y + truncSaturated(e.maxY - e.minY + 1) - 1);
}


}  // namespace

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
  cv::convexHull(cv::Mat(points), indices, true, false);
  std::vector<cv::Point> hull;
  hull.reserve(indices.size());
  for (int i : indices) hull.push_back(points[static_cast<size_t>(i)]);
  return hull;
}

std::vector<cv::Point> getTrailsOuterContoursPoints(const std::vector<TrailContainer>& trails, int distance) {
  std::vector<cv::Point> hull = getPointsOuterContoursPoints(TrailsContainer2Points(trails));
  std::vector<cv::Point> grown = genAroundPoints(hull, distance);
  const std::vector<cv::Point> h = getPointsOuterContoursPoints(grown);
  const size_t n = h.size();
  if (n == 0) return {};
  size_t longest = 0;
  uint32_t best = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint32_t len = static_cast<uint32_t>(std::abs(h[i + 1].x - h[i].x)) +
                         static_cast<uint32_t>(std::abs(h[i + 1].y - h[i].y));
    if (len > best) {
      best = len;
      longest = i;
    }
  }
  std::vector<cv::Point> outline;
  outline.reserve(n + 1);
  for (size_t j = 0; j < n; ++j) outline.push_back(h[(longest + 1 + j) % n]);
  outline.push_back(outline.front());
  return outline;
}

void resizeTrailsContours(std::vector<TrailContainer>& trails, const cv::Rect& rectSrc, const cv::Rect& rectDst) {
  if (rectSrc.width < 1 || rectSrc.height < 1) {
    LOG_FIRST_N(ERROR, 1) << "rectSrc.width<1 || rectSrc.height<1";
    return;
  }
  if (rectSrc == rectDst) {
    LOG(WARNING) << "same rect, no need to resize, return src";
    return;
  }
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
      setRectFromContours(t);
      resizeTrailWriteDisableArea(t, rectSrc, rectDst);
    }
  } else {
    const double fx = static_cast<double>(rectDst.width) / rectSrc.width;
    const double fy = static_cast<double>(rectDst.height) / rectSrc.height;
    for (auto& t : trails) {
      for (auto& contour : t.m_contoursSrc) {
        for (auto& p : contour) {
          p.x = static_cast<float>(fx * static_cast<double>(p.x - static_cast<float>(rectSrc.x)) + rectDst.x);
          p.y = static_cast<float>(fy * static_cast<double>(p.y - static_cast<float>(rectSrc.y)) + rectDst.y);
        }
      }
      if ((fx > 1 || fy > 1) && t.m_points.empty()) t.m_filterFlag = 1;
      setRectFromContours(t);
      resizeTrailWriteDisableArea(t, rectSrc, rectDst);
      if (t.rrd.predictName == "fiveStarsSignal") t.m_renderFlag = 1;
    }
    const double widthRatio = rectDst.width == 0 ? 1.0 : static_cast<double>(rectDst.width) / rectSrc.width;
    for (auto& t : trails) t.m_factorResize *= widthRatio;
  }
  LOG(INFO) << " resize ending, src " << rectLogText(rectSrc) << "dst " << rectLogText(rectDst);
}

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
    const cv::Rect from(0, 0, t.m_redrawWidth, t.m_redrawHeight);
    const cv::Rect to(0, 0, static_cast<int>(t.m_redrawWidth * k), static_cast<int>(t.m_redrawHeight * k));
    resizeTrailWriteDisableArea(t, from, to);
    t.m_redrawWidth = static_cast<int32_t>(std::round(t.m_redrawWidth * k));
    t.m_redrawHeight = static_cast<int32_t>(std::round(t.m_redrawHeight * k));
  }
  for (auto& t : trails) {
    t.m_factorResize *= k;
    if (k > 1 && t.m_points.empty()) t.m_filterFlag = 1;
    if (t.rrd.predictName == "fiveStarsSignal") t.m_renderFlag = 1;
  }
  LOG(INFO) << " resize ending, " << k;
}
