// The range of coordinates a page can hold, and where stored stroke values
// are judged against it.
//
// A stroke's values are kept exactly as they were read (a save writes back
// the same int32 sample points, float32 outline points and thickness), so a
// damaged note can hold values far past any page, not-a-number and
// infinities. They are judged where geometry turns them into page
// arithmetic, always through this unit:
//  - sample points mapped onto a page image, shifted points and the
//    bounding rectangles of points and outlines are held to
//    [-kPageCoordinateLimit, kPageCoordinateLimit] (computed in 64 bits or
//    floating point first): a coordinate past the range is clipped to its
//    edge, never wrapped; other conversions of stored values to integers
//    (turned or scaled digitiser points, sizes) are held to the int32 range;
//  - a stored outline with a point outside the range (not-a-number and the
//    infinities included) is not drawn: the stroke is drawn from its samples
//    (or not at all without them), and the vector writers leave the stroke
//    out with a log line and report it.
// The limit, 2^24, is far beyond every real page (sides below 2^15 pixels,
// times 4 for the packed-bit render, times the export scale) and every
// digitiser range; float outline points are exact integers up to it; and
// sums, differences and multiples up to 64 of held coordinates and sides
// stay in int32.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class TrailContainer;

constexpr int32_t kPageCoordinateLimit = 1 << 24;

// The longest side of any page image: twice the 1920 pixels of the widest
// machine type's page. Page sizes that stroke records carry (the size their
// outline belongs to) are judged against it where images are made of them.
constexpr int32_t kLongestPageSide = 2 * 1920;

// Whether no side of a width x height image is longer than a page image's.
inline bool pageSidesHeld(int64_t width, int64_t height) {
  return width <= kLongestPageSide && height <= kLongestPageSide;
}

// Whether a page can hold the coordinate (false for not-a-number and the
// infinities).
inline bool pageHolds(double v) { return v >= -kPageCoordinateLimit && v <= kPageCoordinateLimit; }
inline bool pageHolds(const cv::Point2f& p) { return pageHolds(p.x) && pageHolds(p.y); }

// The coordinate held to the range; not-a-number becomes 0.
double pageClamped(double v);
// The nearest integer, halves away from zero (std::round's result), for v
// within the int32 range: there the truncation t and the rest v - t are
// exact, so stepping t away from zero at a rest of a half needs no library
// call.
inline int64_t roundNearSmall(double v) {
  const int64_t t = static_cast<int64_t>(v);
  const double rest = v - static_cast<double>(t);
  return rest >= 0.5 ? t + 1 : (rest <= -0.5 ? t - 1 : t);
}
// Held to the range, then toward zero or to the nearest integer (halves away
// from zero). pageRound is inline: points are mapped through it one by one.
int32_t pageTrunc(double v);
inline int32_t pageRound(double v) {
  if (v > -kPageCoordinateLimit && v < kPageCoordinateLimit) return static_cast<int32_t>(roundNearSmall(v));
  return static_cast<int32_t>(std::round(pageClamped(v)));
}
// An integer computed in 64 bits, and a sum, held to the range. Inline:
// points are moved through them one by one.
inline int32_t pageHeld(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kPageCoordinateLimit, kPageCoordinateLimit));
}
inline int32_t pageSum(int64_t a, int64_t b) { return pageHeld(a + b); }

// For values that are not page coordinates (digitiser points, sizes): held
// to the int32 range instead, not-a-number as 0; to the nearest integer
// (halves away from zero) or toward zero.
int32_t int32Round(double v);
int32_t int32Trunc(double v);

// Whether both corners of the rectangle (x, y) and (x + width, y + height),
// summed in 64 bits, lie in the range.
inline bool pageHoldsRect(const cv::Rect& r) {
  return pageHolds(r.x) && pageHolds(r.y) && pageHolds(static_cast<double>(r.x) + r.width) &&
         pageHolds(static_cast<double>(r.y) + r.height);
}

// Whether every point lies in the range.
bool pageHoldsPoints(const std::vector<cv::Point2f>& points);
bool pageHoldsContours(const std::vector<std::vector<cv::Point2f>>& contours);
// The same for the stroke's stored outline (m_contoursSrc).
bool pageHoldsOutline(const TrailContainer& trail);
