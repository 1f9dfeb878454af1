#include "tools/simplemath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::FileLogCapture;

TEST(PolynomialFitTest, CollinearPointsGiveTheLine) {
  FileLogCapture capture;
  cv::Mat c = polynomialFit({{0, 1}, {1, 3}, {2, 5}}, 1);
  ASSERT_EQ(c.rows, 2);
  ASSERT_EQ(c.cols, 1);
  ASSERT_EQ(c.type(), CV_32F);
  EXPECT_NEAR(c.at<float>(0), 1.0f, 1e-5);
  EXPECT_NEAR(c.at<float>(1), 2.0f, 1e-5);
  EXPECT_EQ(capture.count("fitting completed successfully.  1"), 1);
}

TEST(PolynomialFitTest, LeastSquaresAndHigherOrders) {
  struct Case {
    std::vector<cv::Point2f> points;
    int order;
    std::vector<float> expected;
  };
  const Case cases[] = {
      // Mean of x 1.5, of y 0.5: slope 1 / 5, intercept 0.2.
      {{{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 1, {0.2f, 0.2f}},
      // y = 2 - x + 0.5 x^2 exactly.
      {{{-2, 6}, {-1, 3.5f}, {0, 2}, {1, 1.5f}, {2, 2}}, 2, {2.0f, -1.0f, 0.5f}},
      // y = x^3 through four points.
      {{{-1, -1}, {0, 0}, {1, 1}, {2, 8}}, 3, {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    cv::Mat coefficients = polynomialFit(c.points, c.order);
    ASSERT_EQ(coefficients.rows, c.order + 1);
    for (int k = 0; k <= c.order; ++k) EXPECT_NEAR(coefficients.at<float>(k), c.expected[k], 1e-4) << k;
  }
}

TEST(PolynomialFitTest, RefusedOrdersAndTooFewPoints) {
  FileLogCapture capture;
  const std::vector<cv::Point2f> three{{0, 1}, {1, 3}, {2, 5}};
  EXPECT_TRUE(polynomialFit(three, 3).empty());
  EXPECT_EQ(capture.count("Not enough points for fitting. Need at least 4 points, but got 3"), 1);
  EXPECT_TRUE(polynomialFit(three, 0).empty());
  EXPECT_EQ(capture.count("Order must be 1, 2 ... 10. Got: 0"), 1);
  EXPECT_TRUE(polynomialFit(three, 11).empty());
  EXPECT_EQ(capture.count("Order must be 1, 2 ... 10. Got: 11"), 1);
  EXPECT_TRUE(polynomialFit({}, 1).empty());
  EXPECT_EQ(capture.count("fitting completed"), 0);
  for (const auto& line : capture.lines()) EXPECT_EQ(line.severity, google::GLOG_ERROR);
}

TEST(PolynomialValueTest, SumsThePowers) {
  cv::Mat c = (cv::Mat_<float>(3, 1) << 1.0f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(polynomialValue(c, 2.0f), 17.0f);
  EXPECT_FLOAT_EQ(polynomialValue(c, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(polynomialValue(c, -1.0f), 2.0f);
  cv::Mat d = (cv::Mat_<double>(2, 1) << 0.5, -1.0);
  EXPECT_FLOAT_EQ(polynomialValue(d, 4.0f), -3.5f);
  // The fit and its value agree.
  cv::Mat fit = polynomialFit({{-2, 6}, {-1, 3.5f}, {0, 2}, {1, 1.5f}, {2, 2}}, 2);
  EXPECT_NEAR(polynomialValue(fit, 4.0f), 6.0f, 1e-3);
}

TEST(PolynomialValueTest, EmptyCoefficientsGiveZero) {
  FileLogCapture capture;
  EXPECT_EQ(polynomialValue(cv::Mat(), 3.0f), 0.0f);
  EXPECT_EQ(capture.count("Empty coefficients matrix"), 1);
}

TEST(FindFootTest, FeetOfPerpendiculars) {
  struct Case {
    cv::Point2f a, b, p, foot;
  };
  const Case cases[] = {
      {{0, 0}, {0, 5}, {3, 2}, {0, 2}},        // vertical line
      {{0, 0}, {4, 4}, {4, 0}, {2, 2}},        // diagonal
      {{0, 1}, {2, 1}, {5, 7}, {5, 1}},        // horizontal line
      {{1, 0}, {3, 4}, {0, 5}, {2.8f, 3.6f}},  // y = 2x - 2
      {{1, 0}, {3, 4}, {2, 2}, {2, 2}},        // a point on the line
  };
  for (const auto& c : cases) {
    cv::Point2f f = FindFoot(c.a, c.b, c.p);
    EXPECT_NEAR(f.x, c.foot.x, 1e-5) << c.p;
    EXPECT_NEAR(f.y, c.foot.y, 1e-5) << c.p;
  }
}

// A line so steep that its slope squared overflows float, and a line of
// denormal values (an outline the vector exports fit): the foot is still the
// finite projection, not the not-a-number of the slope form.
TEST(FindFootTest, SteepAndTinyLinesGiveFiniteFeet) {
  const cv::Point2f steep = FindFoot({0, 0}, {1e-30f, 1}, {1, 1e10f});
  EXPECT_NEAR(steep.x, 0, 1e-6);
  EXPECT_FLOAT_EQ(steep.y, 1e10f);
  const cv::Point2f a(6.17208074e-39f, 6.12625268e-39f), b(6.17000682e-39f, 6.12791182e-39f);
  const cv::Point2f tiny = FindFoot(a, b, {2, 3});
  ASSERT_TRUE(std::isfinite(tiny.x) && std::isfinite(tiny.y)) << tiny;
  // The foot lies on the line: its offset from a is parallel to b - a.
  const double cross = (static_cast<double>(tiny.x) - a.x) * (static_cast<double>(b.y) - a.y) -
                       (static_cast<double>(tiny.y) - a.y) * (static_cast<double>(b.x) - a.x);
  EXPECT_NEAR(cross, 0, 1e-40);
  // The line runs through the origin's neighbourhood along (-0.7809, 0.6247):
  // the foot is p's component along it.
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double along = (2 * dx + 3 * dy) / (dx * dx + dy * dy);
  EXPECT_NEAR(tiny.x, along * dx, 1e-6);
  EXPECT_NEAR(tiny.y, along * dy, 1e-6);
}

}  // namespace

TEST(ScaleRounded, ExactQuotientWithHalvesAwayFromZero) {
  const struct {
    int value, to, from, expected;
  } cases[] = {
      {1352, 11864, 21632, 742},  {-1352, 11864, 21632, -742}, {1352, -11864, 21632, -742},
      {1352, 11864, -21632, -742}, {1, 1, 3, 0},               {2, 1, 3, 1},
      {0, 5, 7, 0},                {2147483647, 2147483647, 2147483647, 2147483647},
      {-2147483647 - 1, 1, 2, -1073741824}, {5, 1, 2, 3}, {-5, 1, 2, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaleRounded(c.value, c.to, c.from), c.expected) << c.value << " * " << c.to << " / " << c.from;
  }
}

namespace {

// The inline rounding equals std::lround on halves, their neighbours, random
// coordinates and values beyond its exact range.
TEST(LroundInline, EqualsTheLibrary) {
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                               4194303.5f, -4194303.5f, 4194304.0f, 1e9f, -1e9f, 8388607.0f, 16777217.0f};
  for (float h = 0.5f; h < 40000.0f; h += 1.0f) {
    values.push_back(h);
    values.push_back(-h);
    values.push_back(std::nextafter(h, 0.0f));
    values.push_back(std::nextafter(h, 1e9f));
    values.push_back(-std::nextafter(h, 0.0f));
  }
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> any(-9000.0f, 9000.0f);
  for (int i = 0; i < 100000; ++i) values.push_back(any(rng));
  for (float v : values) ASSERT_EQ(lroundInline(v), std::lround(v)) << v;
}

}  // namespace
