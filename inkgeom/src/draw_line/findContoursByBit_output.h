// The entry stage of the contour finders: the checks of an entry's
// arguments, and the two forms the results are handed out in (OpenCV arrays
// of int points, or plain vectors of float points divided by a divisor).
// Takes the caller's outputs and, after the scan, the contour records, their
// output order and their points; gives the caller's contours and hierarchy.
// The entries and the hand-out are templates over the output form (each
// finder instantiates them); the per-contour copies are compiled in
// findContoursByBit_output.cpp.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

#include "findContoursByBit_tree.h"
#include "tools/ulog.h"

namespace cv {
namespace bitcontours {

// The finder's results handed out as OpenCV arrays: a vector of point
// vectors (CV_32SC2) and, when needed, the (next, previous, first child,
// parent) links as CV_32SC4.
struct ArrayOutput {
  cv::_OutputArray const& contours;
  cv::_OutputArray const& hierarchy;
  const char* entryName;

  void start() const {
    if (hierarchy.needed()) hierarchy.clear();
  }
  void none() const { contours.clear(); }
  void reserve(int total) const { contours.create(total, 1, 0, -1, true); }
  void add(int i, const cv::Point* from, int n, cv::Point offset) const;
  bool wantsLinks() const { return hierarchy.needed(); }
  cv::Vec4i* links(int total) const;
};

// The results appended to plain vectors as float points, each coordinate
// (p + offset) / divisor; the links replace the hierarchy's content. A
// failure while appending leaves the contours as they were.
struct FloatOutput {
  std::vector<std::vector<cv::Point2f>>& contours;
  std::vector<cv::Vec4i>& hierarchy;
  float divisor;
  size_t before;  // the contours' count when the call began

  void start() const { hierarchy.clear(); }
  void none() const {}
  void reserve(int total) const { contours.reserve(before + static_cast<size_t>(total)); }
  // The points are converted a part at a time into bytes on the stack and
  // appended to the new vector by copying (a point is trivially copied), so
  // that neither is filled with zeros first.
  void add(int, const cv::Point* from, int n, cv::Point offset) const;
  // n points, each coordinate (p + offset) / divisor.
  void convert(const cv::Point* from, cv::Point2f* to, int n, cv::Point offset) const;
  bool wantsLinks() const { return true; }
  cv::Vec4i* links(int total) const {
    hierarchy.resize(static_cast<size_t>(total));
    return hierarchy.data();
  }
  void undo() const { contours.resize(before); }
};

// Output checks shared by both entry points.
void checkContoursOutput(cv::_OutputArray const& contours, const char* entryName);

// The contours of the records in `order` (each record's points in `points`)
// handed to the output, offset added, and their links when it wants them.
template <class Output>
void handOut(const Output& output, const std::vector<ContourInfoZX>& records, const std::vector<int>& order,
             const std::vector<cv::Point>& points, cv::Point offset) {
  const int total = static_cast<int>(order.size());
  output.reserve(total);
  for (int i = 0; i < total; ++i) {
    const ContourInfoZX& r = records[order[i]];
    output.add(i, points.data() + r.first, r.count, offset);
  }
  if (output.wantsLinks()) treeLinks(records, order, output.links(total));
}

// The float entry of a finder around its body find(output, image): an empty
// image is refused with a log line before anything is touched; what a
// failing call appended is taken back.
template <class Find>
void findIntoFloats(const cv::Mat& image, std::vector<std::vector<cv::Point2f>>& contours,
                    std::vector<cv::Vec4i>& hierarchy, float divisor, Find find) {
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 1) << "empty image, return";
    return;
  }
  FloatOutput output{contours, hierarchy, divisor, contours.size()};
  try {
    find(output, image);
  } catch (...) {
    output.undo();
    throw;
  }
}

// The array entry of a finder around its body: an empty image is refused as
// by the float entry, then the output is checked.
template <class Find>
void findIntoArrays(cv::_InputArray const& image, cv::_OutputArray const& contours,
                    cv::_OutputArray const& hierarchy, const char* entryName, Find find) {
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 1) << "empty image, return";
    return;
  }
  checkContoursOutput(contours, entryName);
  ArrayOutput output{contours, hierarchy, entryName};
  find(output, image.getMat());
}

}  // namespace bitcontours
}  // namespace cv
