#include "draw_line/packedquadfill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "draw_line/drawContoursByBit.h"

namespace {

// The direct quadrilateral fill sets the bits the general contour filler
// sets: caps' parallelograms of every direction and size, thin slivers,
// random convex quadrilaterals either way round, corners on the image's
// edges, over old ink; quadrilaterals it does not take (concave, crossed,
// with three corners on a line or a corner outside) leave the image as it is.
TEST(RenderHelpers, QuadFillEqualsTheContourFiller) {
  std::mt19937 rng(31);
  const cv::Mat old = [] {
    cv::Mat m(90, 20, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < m.rows; y += 3) m.at<uchar>(y, (y * 7) % m.cols) = 0x24;
    return m;
  }();
  const int width = 8 * old.cols;
  auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int filled = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    cv::Point q[4];
    const int kind = round % 4;
    if (kind < 2) {
      // A parallelogram from a base a-b and an offset, as a cap is.
      const cv::Point a(any(width), any(old.rows));
      const int reach = kind == 0 ? 40 : 4;
      const cv::Point b = a + cv::Point(any(2 * reach + 1) - reach, any(2 * reach + 1) - reach);
      const cv::Point off(any(2 * reach + 1) - reach, any(2 * reach + 1) - reach);
      q[0] = a;
      q[1] = b;
      q[2] = b + off;
      q[3] = a + off;
    } else if (kind == 2) {
      // Four points round a centre in order of angle: convex or not.
      const cv::Point c(any(width), any(old.rows));
      double angle[4];
      for (double& t : angle) t = (rng() % 6283) / 1000.0;
      std::sort(angle, angle + 4);
      if (rng() % 2) std::reverse(angle, angle + 4);
      for (int i = 0; i < 4; ++i) {
        const double r = 1 + any(50);
        q[i] = c + cv::Point(static_cast<int>(r * std::cos(angle[i])), static_cast<int>(r * std::sin(angle[i])));
      }
    } else {
      for (cv::Point& p : q) p = cv::Point(any(width + 20) - 10, any(old.rows + 20) - 10);
      // Corners on the edges now and then.
      if (rng() % 4 == 0) q[any(4)].x = rng() % 2 ? 0 : width - 1;
      if (rng() % 4 == 0) q[any(4)].y = rng() % 2 ? 0 : old.rows - 1;
    }
    cv::Mat got = old.clone(), want = old.clone();
    if (!fillPackedQuad(got, q)) {
      ASSERT_EQ(cv::countNonZero(got != old), 0) << "round " << round;
      ++refused;
      continue;
    }
    ++filled;
    const std::vector<std::vector<cv::Point>> polygon{{q[0], q[1], q[2], q[3]}};
    cv::drawContoursByBit(want, polygon, 0, cv::Scalar(255), -1, 8);
    ASSERT_EQ(cv::countNonZero(got != want), 0)
        << "round " << round << " " << q[0] << q[1] << q[2] << q[3];
  }
  EXPECT_GT(filled, 6000);
  EXPECT_GT(refused, 2000);
}

}  // namespace
