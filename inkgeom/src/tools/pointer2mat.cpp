#include "tools/pointer2mat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "tools/ulog.h"

namespace {

// Strokes narrower and lower than this (inclusive extent) are filtered out.
constexpr int FILTER_MIN_EXTENT = 17;

// Vertical-jump test of TrailsContainer2Mat: partners are points at most
// this far apart in x; a jump is more than max(3 dx, JUMP_MIN_DY) in y.
constexpr int JUMP_NEAR_X = 9;
constexpr int JUMP_MIN_DY = 16;

struct Extremes {
  int minX = INT_MAX;
  int minY = INT_MAX;
  int maxX = INT_MIN;
  int maxY = INT_MIN;
};

Extremes extremesOf(const std::vector<cv::Point>& points) {
  Extremes e;
  for (const auto& p : points) {
    e.minX = std::min(e.minX, p.x);
    e.minY = std::min(e.minY, p.y);
    e.maxX = std::max(e.maxX, p.x);
    e.maxY = std::max(e.maxY, p.y);
  }
  return e;
}

// The drawn points of the strokes and, per point, whether it starts a new
// stroke: the running sums of the points each stroke contributed.
void collectDrawnPoints(const std::vector<TrailContainer>& trails, std::vector<cv::Point>& points,
                        std::vector<char>& isBoundary) {
  size_t total = 0;
  for (const auto& t : trails) total += t.m_points.size();
  points.clear();
  points.reserve(total);
  isBoundary.clear();
  isBoundary.reserve(total);
  for (const auto& t : trails) {
    if (t.m_points.empty() || t.flagDraw.size() != t.m_points.size()) continue;
    bool first = true;
    for (size_t i = 0; i < t.m_points.size(); ++i) {
      if (!t.flagDraw[i]) continue;
      points.push_back(t.m_points[i]);
      isBoundary.push_back(first ? 1 : 0);
      first = false;
    }
  }
}

// Lines of 255 between successive points, none across a stroke boundary.
void drawStrokeLines(cv::Mat& image, const std::vector<cv::Point>& points, const std::vector<char>& isBoundary,
                     int thickness) {
  for (size_t j = 1; j < points.size(); ++j) {
    if (isBoundary[j]) continue;
    cv::line(image, points[j - 1], points[j], cv::Scalar(255), thickness, cv::LINE_8);
  }
}

// Whether some point j has a partner k (the first point from index 1 on with
// |x_j - x_k| <= JUMP_NEAR_X) lying more than max(3 |dx|, JUMP_MIN_DY) above
// or below it.
bool hasVerticalJump(const std::vector<cv::Point>& points) {
  // For every x value the first index (from 1 on) that has it, sorted by x.
  std::vector<std::pair<int, size_t>> firstAt;
  firstAt.reserve(points.size());
  for (size_t k = 1; k < points.size(); ++k) firstAt.emplace_back(points[k].x, k);
  std::sort(firstAt.begin(), firstAt.end());
  firstAt.erase(std::unique(firstAt.begin(), firstAt.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                firstAt.end());

  for (const auto& pj : points) {
    auto it = std::lower_bound(firstAt.begin(), firstAt.end(), std::make_pair(pj.x - JUMP_NEAR_X, size_t{0}));
    size_t k = SIZE_MAX;
    for (; it != firstAt.end() && it->first <= pj.x + JUMP_NEAR_X; ++it) k = std::min(k, it->second);
    if (k == SIZE_MAX) continue;
    const cv::Point& pk = points[k];
    int dx = std::abs(pj.x - pk.x);
    int dy = std::abs(pj.y - pk.y);
    if (dy > std::max(3 * dx, JUMP_MIN_DY)) return true;
  }
  return false;
}

}  // namespace

cv::Mat pointer2Mat(unsigned char* pixels, int width, int height) { return pointer2Mat(pixels, width, height, 0); }

cv::Mat pointer2Mat(unsigned char* pixels, int width, int height, size_t step) {
  if (width < 0 || height < 0 || (pixels == nullptr && width > 0 && height > 0)) {
    LOG(ERROR) << "pointer2Mat bad pixels or size " << width << " x " << height;
    return cv::Mat();
  }
  return cv::Mat(height, width, CV_8UC1, pixels, step == 0 ? static_cast<size_t>(width) : step);
}

std::vector<TrailContainer> filter(const std::vector<TrailContainer>& trails) {
  std::vector<TrailContainer> kept;
  for (const auto& t : trails) {
    if (t.m_points.empty()) continue;
    Extremes e = extremesOf(t.m_points);
    int64_t w = int64_t{e.maxX} - e.minX + 1;
    int64_t h = int64_t{e.maxY} - e.minY + 1;
    if (w > FILTER_MIN_EXTENT || h > FILTER_MIN_EXTENT) kept.push_back(t);
  }
  return kept;
}

std::vector<cv::Point> TrailsContainer2Points(const std::vector<TrailContainer>& trails) {
  std::vector<cv::Point> points;
  std::vector<char> isBoundary;
  collectDrawnPoints(trails, points, isBoundary);
  return points;
}

cv::Mat TrailsContainer2normalMat(const std::vector<TrailContainer>& trails, int thickness) {
  // cv::line refuses thickness 0, so it is refused here like a negative one.
  if (trails.empty() || thickness < 1) return cv::Mat();
  try {
    std::vector<cv::Point> points;
    std::vector<char> isBoundary;
    collectDrawnPoints(trails, points, isBoundary);
    if (points.empty()) return cv::Mat();
    Extremes e = extremesOf(points);
    cv::Mat image = cv::Mat::zeros(e.maxY - e.minY + 3, e.maxX - e.minX + 3, CV_8UC1);
    for (auto& p : points) p -= cv::Point(e.minX, e.minY);
    drawStrokeLines(image, points, isBoundary, thickness);
    return image;
  } catch (const std::exception& ex) {
    LOG(ERROR) << "TrailsContainer2normalMat failed: " << ex.what();
    return cv::Mat();
  }
}

cv::Mat TrailsContainer2Mat(const std::vector<TrailContainer>& trails, int width, int height, int thickness) {
  if (width < 0 || height < 0 || thickness < 1) return cv::Mat();
  try {
    cv::Mat image = cv::Mat::zeros(height, width, CV_8UC1);
    std::vector<cv::Point> points;
    std::vector<char> isBoundary;
    collectDrawnPoints(trails, points, isBoundary);
    if (points.empty()) return image;

    Extremes e = extremesOf(points);
    const int64_t spanX = int64_t{e.maxX} - e.minX;
    const int64_t spanY = int64_t{e.maxY} - e.minY;
    const int64_t W = spanX + 1;
    const int64_t H = spanY + 1;

    // Wide, flat writing is stretched vertically unless it is a single line
    // running from left to right.
    int64_t g = 1;
    if (1.5 * static_cast<double>(H) < static_cast<double>(W) &&
        (0.6 * static_cast<double>(W) > std::abs(points.front().x - points.back().x) || hasVerticalJump(points))) {
      g = std::max<int64_t>(W / H, 1);
    }
    const bool wide = spanX > spanY;
    const double S = static_cast<double>(std::max(W, H) + 4);
    const double D = wide ? 2.0 : std::round(static_cast<double>(std::llabs(W - H)) / 2.0);

    for (auto& p : points) {
      double Y = wide ? static_cast<double>(int64_t{p.y} - e.minY) * static_cast<double>(g)
                      : static_cast<double>(int64_t{p.y} - e.minY + 2);
      double x = std::round(width * (static_cast<double>(int64_t{p.x} - e.minX) + D) / S);
      double y = std::round(height * Y / S);
      p = cv::Point(static_cast<int>(x), static_cast<int>(y));
    }
    drawStrokeLines(image, points, isBoundary, thickness);
    return image;
  } catch (const std::exception& ex) {
    LOG(ERROR) << "TrailsContainer2Mat failed: " << ex.what();
    return cv::Mat();
  }
}
