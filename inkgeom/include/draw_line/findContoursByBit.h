// Contour finder on packed 1-bit images (8 pixels a byte, leftmost pixel in
// the most significant bit, a set bit is ink). The border following is
// Suzuki and Abe's, as cv::findContours does it, but the packed bits are read
// directly and the border labels live in a caller-owned work record.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cv {

// Work buffers of the finder, kept by the caller from call to call so that
// images of similar size do not reallocate the label store. One record serves
// one call at a time.
struct FIND_C_COMMEN_PARA {
  // The part of imageContoursSet1 used by the current call: its top-left
  // corner, or with a retained continuous store its first bytes as rows of
  // the call's row length.
  cv::Mat labelView;
  // Retained label store (CV_8U): one byte per pixel for the fast finder, one
  // flag bit per pixel for the small-memory finder.
  cv::Mat imageContoursSet1;
  // Row step of labelView in bytes and its first byte; set by each call
  // (0 and null before the first).
  int32_t labelStep;
  unsigned char* labelData;
  // Never filled; the small-memory finder empties it at its end.
  std::vector<std::unordered_map<uint64_t, int8_t>> rowLabelMaps;
  // Border labels of the small-memory finder, keyed by y * labelMapRowPixels + x.
  std::unordered_map<uint64_t, int8_t> labelMap;
  // Pixels per row of the labelMap keys: 8 x the bordered image's row step.
  int32_t labelMapRowPixels;
  // Set by an owner that traces one image after another with this record
  // (the drawing context). The fast finder then keeps the label store at the
  // largest width and height met, clears after each call only the labels
  // the call set, and keeps the bordered copy's memory; the results are the
  // same. Off: the store is replaced by one of exactly the needed size when
  // too small, and cleared whole before each call.
  bool retainLabelStore = false;
  // The label store's data when it is known to hold no label (retained
  // store only), else null. Code that writes into imageContoursSet1 itself
  // sets this to null; a copy of the record, which shares the store, sets it
  // to null in both.
  mutable const unsigned char* cleanLabelStore = nullptr;
  // Memory of the retained bordered copies.
  std::vector<unsigned char> borderedBytes;
  // The points of a call's contours before they are handed out (kept for
  // its memory).
  std::vector<cv::Point> contourPoints;

  FIND_C_COMMEN_PARA();
  // Member by member; the two images are shared with the source (whose
  // store is no longer known to be clean).
  FIND_C_COMMEN_PARA(const FIND_C_COMMEN_PARA& other);
  // Images and maps move; labelStep, labelData and labelMapRowPixels are copied.
  FIND_C_COMMEN_PARA& operator=(FIND_C_COMMEN_PARA&& other) noexcept;
  ~FIND_C_COMMEN_PARA();
};

void swap(FIND_C_COMMEN_PARA& a, FIND_C_COMMEN_PARA& b) noexcept;

// Contours of the ink regions of a packed image (CV_8UC1, cols counting
// bytes, 8 x cols pixels a row). contours: vector of point vectors
// (CV_32SC2); hierarchy (optional): (next, previous, first child, parent) per
// contour, -1 for none; offset is added to every point. Modes 2 (two levels)
// and 3 (tree); methods 1 (every border pixel) and 2 (end points of straight
// runs). Failures raise cv::Exception with OpenCV's codes. One label byte per
// pixel of work memory.
void findContoursByBit(cv::_InputArray const& image, cv::FIND_C_COMMEN_PARA& para,
                       cv::_OutputArray const& contours, cv::_OutputArray const& hierarchy,
                       int mode, int method, cv::Point offset = cv::Point());

// The same contours appended to `contours` as float points, each coordinate
// of a point p as findContoursByBit gives it taken as p / divisor; hierarchy
// is replaced by the contours' links (as findContoursByBit gives them, the
// indices counting from the first contour appended). Without the arrays'
// per-contour creation. On failure nothing is appended. With a record that
// retains its label store, the columns of paper left and right of the ink
// are left out as the image is copied, so that an image need only be cut to
// the rows that hold ink.
void findContoursByBitScaled(const cv::Mat& image, cv::FIND_C_COMMEN_PARA& para,
                             std::vector<std::vector<cv::Point2f>>& contours, std::vector<cv::Vec4i>& hierarchy,
                             int mode, int method, cv::Point offset, float divisor);

}  // namespace cv
