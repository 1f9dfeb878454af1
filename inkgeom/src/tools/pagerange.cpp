#include "tools/pagerange.h"

#include <algorithm>
#include <cmath>

#include "basestruct.h"

double pageClamped(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, static_cast<double>(-kPageCoordinateLimit), static_cast<double>(kPageCoordinateLimit));
}

int32_t pageTrunc(double v) { return static_cast<int32_t>(pageClamped(v)); }

int32_t pageRound(double v) { return static_cast<int32_t>(std::round(pageClamped(v))); }

int32_t pageHeld(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kPageCoordinateLimit, kPageCoordinateLimit));
}

int32_t pageSum(int64_t a, int64_t b) { return pageHeld(a + b); }

namespace {

double int32Clamped(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
}

}  // namespace

int32_t int32Round(double v) { return static_cast<int32_t>(int32Clamped(std::round(v))); }

int32_t int32Trunc(double v) { return static_cast<int32_t>(int32Clamped(v)); }

bool pageHoldsPoints(const std::vector<cv::Point2f>& points) {
  return std::all_of(points.begin(), points.end(), [](const cv::Point2f& p) { return pageHolds(p); });
}

bool pageHoldsContours(const std::vector<std::vector<cv::Point2f>>& contours) {
  return std::all_of(contours.begin(), contours.end(), [](const auto& c) { return pageHoldsPoints(c); });
}

bool pageHoldsOutline(const TrailContainer& trail) { return pageHoldsContours(trail.m_contoursSrc); }
