// Random byte images of the rasteriser's tests (packed images, old gray values).
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>

namespace testsupport {

// A rows x cols byte image whose bits are set with `density` percent
// likelihood each, from `seed`.
inline cv::Mat randomBytes(int rows, int cols, unsigned seed, int density = 50) {
  std::mt19937 rng(seed);
  cv::Mat m(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      uint8_t v = 0;
      for (int b = 0; b < 8; ++b)
        if (static_cast<int>(rng() % 100) < density) v |= static_cast<uint8_t>(1 << b);
      m.at<uint8_t>(y, x) = v;
    }
  return m;
}

}  // namespace testsupport
