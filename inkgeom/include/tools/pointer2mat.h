// OpenCV views over raw pixels, and conversions of stroke lists into point
// lists and plain 8-bit images of their ink.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

// CV_8UC1 header of height rows and width columns over the pixels, row step
// width (or step when it is not 0). No copy. Null pixels with a non-zero
// size, or negative sizes, give an empty Mat and a log line.
cv::Mat pointer2Mat(unsigned char* pixels, int width, int height);
cv::Mat pointer2Mat(unsigned char* pixels, int width, int height, size_t step);

// Copies of the strokes whose sample points span more than 17 pixels in x
// or in y (inclusive extent), in order; strokes without points are dropped.
std::vector<TrailContainer> filter(const std::vector<TrailContainer>& trails);

// The sample points whose draw flag is set, stroke after stroke; a stroke
// whose flag count differs from its point count (or is 0) adds nothing.
std::vector<cv::Point> TrailsContainer2Points(const std::vector<TrailContainer>& trails);

// The ink of the strokes at their own size: CV_8UC1 of (maxY - minY + 3) x
// (maxX - minX + 3), 0 with lines of 255 between successive points of each
// stroke. Empty for no strokes, no drawn points or a thickness below 1.
cv::Mat TrailsContainer2normalMat(const std::vector<TrailContainer>& trails, int thickness);

// The ink of the strokes scaled into a CV_8UC1 image of height rows and
// width columns, wide flat writing stretched vertically. Empty for negative
// sizes or a thickness below 1; all 0 when no point is drawn.
cv::Mat TrailsContainer2Mat(const std::vector<TrailContainer>& trails, int width, int height, int thickness);
