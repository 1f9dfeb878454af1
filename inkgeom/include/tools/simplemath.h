// Numeric helpers: least-squares polynomials and perpendicular feet.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

// Least-squares polynomial of the given order (1..10) through the points:
// a CV_32F column of the coefficients c0 (constant) .. c_order. Empty (with a
// log line) for a bad order, too few points or a failed solve.
cv::Mat polynomialFit(const std::vector<cv::Point2f>& points, int order);
// Sum of coefficient k times x to the power k; 0 for no coefficients.
float polynomialValue(const cv::Mat& coefficients, float x);

// Foot of the perpendicular from p onto the line through a and b.
cv::Point2f FindFoot(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& p);

// round(value * to / from) with halves away from zero, computed exactly in
// 64-bit integers (a double quotient to / from can put an exact half just
// below it). `from` must not be 0; the result is cut to 32 bits.
int scaleRounded(int value, int to, int from);

// std::lround of a float (halves away from zero) without the library call,
// for the coordinates a stamping loop rounds at every dot: exact below 2^22
// in magnitude (a float's fraction is exact there), the library beyond.
inline long lroundInline(float v) {
  if (!(v < 4194304.0f && v > -4194304.0f)) return std::lround(v);
  long t = static_cast<long>(v);
  const float fraction = v - static_cast<float>(t);
  if (fraction >= 0.5f) ++t;
  if (fraction <= -0.5f) --t;
  return t;
}
