// Images exchanged as PNG bytes held in byte strings.
#pragma once

#include <opencv2/core.hpp>

#include <string>

// PNG bytes (compression level 3) of the image; empty, with a log line, when
// it cannot be encoded.
std::string mat_to_pngstring(const cv::Mat& image);
// The decoded image with its channels as stored; empty, with a log line, for
// bytes that are not a PNG image.
cv::Mat pngstring_to_mat(const std::string& png);
