// Contour and polygon drawer on packed 1-bit images (8 pixels a byte,
// leftmost pixel in the most significant bit). cv::drawContours rewritten so
// that lines and fill spans address bits; drawing only ever sets bits.
#pragma once

#include <opencv2/core.hpp>

namespace cv {

// Bresenham walk over the pixels of a segment of a packed image. Positions
// are bit addresses (image data + y x bits per row + x x element size),
// carried in a byte pointer that is never dereferenced. The segment is
// clipped to the 8 x cols by rows pixels of the image.
class LineIteratorZX {
 public:
  LineIteratorZX(const cv::Mat& image, cv::Point pt1, cv::Point pt2, int connectivity = 8,
                 bool leftToRight = false);

  // Next pixel of the walk.
  LineIteratorZX& operator++();
  // Bit offset of the current pixel from the image data.
  int64_t bitOffset() const;
  // Pixel of the current position.
  cv::Point pos() const;

  uchar* ptr;
  const uchar* ptr0;
  int step;  // bits per row
  int elemSize;
  int err;
  int count;  // pixels left
  int minusDelta;
  int plusDelta;
  int minusStep;
  int plusStep;
};

// Draws contours into a packed image (CV_8UC1, cols counting bytes).
// contourIdx: -1 for all, else that one; thickness < 0 fills (even-odd, holes
// stay empty but for their outline), 0 or 1 draws thin outlines, above 1
// thick ones; lineType 4 or 8 (0 as 8, 1 as 4), 16 anti-aliased (drawn as an
// 8-connected line); hierarchy optional (next, previous, first child,
// parent); maxLevel: depth of nested contours; offset added to every point.
// The colour does not choose the bits written: drawing sets them. Failures
// raise cv::Exception with OpenCV's codes.
void drawContoursByBit(cv::_InputOutputArray const& image, cv::_InputArray const& contours, int contourIdx,
                       cv::Scalar const& color, int thickness = 1, int lineType = 8,
                       cv::_InputArray const& hierarchy = cv::noArray(), int maxLevel = INT_MAX,
                       cv::Point offset = cv::Point());

}  // namespace cv
