// Bounding box of the ink of an image.
#pragma once

#include <opencv2/core.hpp>

// The bounding rectangle of the pixels that differ from the upper-left pixel
// (the background) of a 1- or 4-channel image, whole pixels compared. The
// whole image when none differs or for another channel count; (0, 0, 10, 10)
// for an empty image.
cv::Rect getMatNone0Area(const cv::Mat& image);
