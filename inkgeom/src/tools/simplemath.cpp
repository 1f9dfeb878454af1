/*
 * Fits polynomials by least squares and evaluates them, drops perpendiculars onto lines, and
 * rescales integers with rounding. polynomialFit returns a column of coefficients in ascending
 * powers, which is the layout polynomialValue reads. A failed fit is an empty matrix, and
 * polynomialValue answers 0 for that.
 */
#include "tools/simplemath.h"

#include <cmath>

#include "tools/ulog.h"

namespace {

constexpr int POLY_MAX_ORDER = 10;

}  // namespace

cv::Mat polynomialFit(const std::vector<cv::Point2f>& points, int order) {
  if (order < 1 || order > POLY_MAX_ORDER) {
    LOG(ERROR) << "Order must be 1, 2 ... 10. Got: " << order;
    return cv::Mat();
  }
  const int n = static_cast<int>(points.size());
  if (n < order + 1) {
    LOG(ERROR) << "Not enough points for fitting. Need at least " << order + 1 << " points, but got " << n;
    return cv::Mat();
  }
  // Row i holds the powers of one x: x = 2 with order 2 gives 1, 2, 4. With more rows than columns
  // the SVD solve returns the least-squares solution.
  cv::Mat A(n, order + 1, CV_32F);
  cv::Mat b(n, 1, CV_32F);
  for (int i = 0; i < n; ++i) {
    const double x = points[i].x;
    for (int k = 0; k <= order; ++k) A.at<float>(i, k) = static_cast<float>(std::pow(x, k));
    b.at<float>(i, 0) = points[i].y;
  }
  cv::Mat coefficients;
  bool solved = false;
  try {
    solved = cv::solve(A, b, coefficients, cv::DECOMP_SVD);
  } catch (const cv::Exception&) {
    solved = false;
  }
  if (!solved) {
    LOG(ERROR) << "Matrix solving failed - the system may be singular or ill-conditioned";
    return cv::Mat();
  }
  if (coefficients.empty()) {
    LOG(ERROR) << "Solution matrix is empty";
    return cv::Mat();
  }
  LOG(INFO) << "fitting completed successfully.  " << order;
  return coefficients;
}

float polynomialValue(const cv::Mat& coefficients, float x) {
  if (coefficients.empty()) {
    LOG(ERROR) << "Empty coefficients matrix";
    return 0.0f;
  }
  cv::Mat c;
  // Converting to double lets one loop read coefficients of either float type. Coefficients 1, 2,
  // 3 at x = 2 give 1 + 4 + 12 = 17.
  coefficients.convertTo(c, CV_64F);
  double sum = 0.0;
  double power = 1.0;
  for (int k = 0; k < c.rows; ++k) {
    sum += c.at<double>(k, 0) * power;
    power *= x;
  }
  return static_cast<float>(sum);
}

cv::Point2f FindFoot(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& p) {
  // A vertical line has no slope, so its foot is taken directly.
  if (a.x == b.x) return cv::Point2f(a.x, p.y);
  const float k = (b.y - a.y) / (b.x - a.x);
  const float c = a.y - k * a.x;
  const float d = k * k + 1.0f;
  // For a = (0, 0), b = (2, 2), p = (2, 0): k = 1, c = 0, d = 2, and the foot is (1, 1).
  const cv::Point2f foot((p.x + k * p.y - k * c) / d, (c + k * p.x + k * k * p.y) / d);
  if (std::isfinite(foot.x) && std::isfinite(foot.y)) return foot;
  // A line so steep, or of values so small, that the slope form overflows
  // float: the same foot as a projection in double.
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double t = ((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / (dx * dx + dy * dy);
  return cv::Point2f(static_cast<float>(a.x + t * dx), static_cast<float>(a.y + t * dy));
}

// Computes value * to / from, with halves rounded away from zero; from must not be 0.
int scaleRounded(int value, int to, int from) {
  int64_t num = static_cast<int64_t>(value) * to;
  int64_t den = from;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // |num| <= 2^62 and den <= 2^31: 2 * |num| + den fits an unsigned 64-bit value.
  const uint64_t magnitude = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
  // Adding half the divisor before dividing does the rounding: 5 * 1 / 2 becomes (10 + 2) / 4 = 3.
  // The sign is put back afterwards, so -5 gives -3.
  const uint64_t q = (2 * magnitude + static_cast<uint64_t>(den)) / (2 * static_cast<uint64_t>(den));
  return static_cast<int>(num < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q));
}
