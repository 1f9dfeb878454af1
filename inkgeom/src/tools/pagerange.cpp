/*
 * Narrows doubles to int32 by clamping them before the cast, and tests point lists, contours and
 * trails against the page limits, each test built on the one below it.
 */
#include "tools/pagerange.h"

#include <algorithm>
#include <cmath>

#include "basestruct.h"

namespace {

// v held to [lo, hi]; not-a-number as 0.
double held(double v, double lo, double hi) { return std::isnan(v) ? 0.0 : std::clamp(v, lo, hi); }

}  // namespace

double pageClamped(double v) { return held(v, -kPageCoordinateLimit, kPageCoordinateLimit); }

int32_t pageTrunc(double v) { return static_cast<int32_t>(pageClamped(v)); }

// Rounds halves away from zero before clamping: 2.5 gives 3, -2.5 gives -3, and 1e12 ends at
// INT32_MAX.
int32_t int32Round(double v) { return static_cast<int32_t>(held(std::round(v), INT32_MIN, INT32_MAX)); }

int32_t int32Trunc(double v) { return static_cast<int32_t>(held(v, INT32_MIN, INT32_MAX)); }

// An empty list passes, and so does a trail without contours.
bool pageHoldsPoints(const std::vector<cv::Point2f>& points) {
  return std::all_of(points.begin(), points.end(), [](const cv::Point2f& p) { return pageHolds(p); });
}

bool pageHoldsContours(const std::vector<std::vector<cv::Point2f>>& contours) {
  return std::all_of(contours.begin(), contours.end(), [](const auto& c) { return pageHoldsPoints(c); });
}

bool pageHoldsOutline(const TrailContainer& trail) { return pageHoldsContours(trail.m_contoursSrc); }
