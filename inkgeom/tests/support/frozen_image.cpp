// Compares a drawing test's picture with its frozen PNG, or writes the PNG
// again when the test's switch is set.
#include "support/frozen_image.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>

namespace testsupport {

void expectFrozenImage(const std::string& path, const char* freeze, const std::function<cv::Mat()>& render) {
  const cv::Mat a = render();
  EXPECT_EQ(cv::countNonZero(a != render()), 0);
  if (std::getenv(freeze) != nullptr) {
    ASSERT_TRUE(cv::imwrite(path, a));
    GTEST_SKIP() << "wrote " << path;
  }
  const cv::Mat expected = cv::imread(path, cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(expected.empty()) << path;
  EXPECT_EQ(cv::countNonZero(a != expected), 0);
}

}  // namespace testsupport
