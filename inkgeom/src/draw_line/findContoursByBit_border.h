// The input stage of the contour finders: the checks of a packed input and
// its bordered copy, the packed image with one zero byte left and right and
// one zero row above and below, which the scan and the walk read (the frame
// spares them every bounds test). Takes the caller's packed image (any view)
// and, for a kept copy, the record's memory; gives the bordered copy.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace cv {
namespace bitcontours {

// Refuses inputs whose bordered pixel width (8 x (cols + 2)) or pixel row
// step does not fit the int pixel coordinates of the scanner.
void checkPackedWidth(const cv::Mat& in, const char* entryName);

// A rectangle (0, 0, width, height) as "[width x height from (0, 0)]".
std::string rectText(int width, int height);

// The input copied with one zero byte left and right and one zero row on top
// and at the bottom; nothing outside the input's own view is read.
// Both copies are followed by at least 8 readable bytes, so that a row scan
// may read a whole word from any byte of the copy.
cv::Mat borderedCopy(const cv::Mat& in);

// The same copy in kept memory (a continuous header over `bytes`, which
// grows as needed): only the frame is zeroed, the rest is overwritten.
cv::Mat borderedCopy(const cv::Mat& in, std::vector<uchar>& bytes);

// The kept bordered copy (see borderedCopy) cut to the input's columns that
// hold ink: a view of the copy over them and one byte either side, which is
// zero (a paper column of the input or the copy's frame), so that the view is
// the bordered copy of the input cut to those columns; `cut` gets the count
// of input columns left of them. Their ink is found while copying: in
// registers for rows of 16 to 128 bytes with SSE2, else in the copy's top
// frame row, cleared again after. An input without ink is copied whole
// (cut 0).
cv::Mat borderedInkCopy(const cv::Mat& in, std::vector<uchar>& bytes, int& cut);

}  // namespace bitcontours
}  // namespace cv
