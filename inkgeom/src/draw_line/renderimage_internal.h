// Log texts shared by the render image units (renderimage.cpp,
// renderimageops.cpp, packedmap.cpp).
#pragma once

#include <opencv2/core.hpp>
#include <string>

// Internal to the library: bound within it, not exported.
#pragma GCC visibility push(hidden)

// An image's size as the log lines print it: "[" cols " x " rows "]".
inline std::string matSizeText(const cv::Mat& m) {
  return "[" + std::to_string(m.cols) + " x " + std::to_string(m.rows) + "]";
}

#pragma GCC visibility pop
