// The run of a contour finder's call once its label store is ready: the
// scan of the bordered image for border starts, which files a record for
// each border and has the border walked (traceBorders, compiled once for
// each label store in findContoursByBit_scan.cpp), then the contour tree in
// output order handed to the caller's outputs. Takes the bordered copy, the
// label store and the caller's record; gives the contours and hierarchy.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc/types_c.h>

#include <vector>

#include "draw_line/findContoursByBit.h"
#include "findContoursByBit_labels.h"
#include "findContoursByBit_output.h"
#include "findContoursByBit_scratch.h"
#include "findContoursByBit_tree.h"

namespace cv {
namespace bitcontours {

// The borders of the bordered image traced into scratch.records (the frame
// first, then each border as found, linked into the tree) and their points
// into para.contourPoints, with the store's labels. Raises OpenCV's errors
// of a refused type, mode or method; the record's label map is emptied on
// every way out by an error.
template <class Store>
void traceBorders(const Store& store, const cv::Mat& bordered, int inputType, int mode, int method,
                  cv::FIND_C_COMMEN_PARA& para, FinderScratch& scratch);

// The link-runs method, which finds nothing: an offset other than (0, 0) is
// refused, else "TESTING BAD" is logged (once a process).
void linkRuns(cv::Point offset);

// Everything after the label store is ready: scan, then hand the tree out.
template <class Store, class Output>
void runFinder(const Store& store, const cv::Mat& bordered, int inputType, cv::FIND_C_COMMEN_PARA& para,
               Output& output, int mode, int method, cv::Point offset) {
  FinderScratch& scratch = finderScratch();
  const ScratchBound bound(para.contourPoints, scratch);
  output.start();

  std::vector<ContourInfoZX>& records = scratch.records;
  records.clear();
  if (method == CV_LINK_RUNS)
    linkRuns(offset);
  else
    traceBorders(store, bordered, inputType, mode, method, para, scratch);
  if (!para.labelMap.empty()) para.labelMap.clear();

  if (records.empty() || records[0].vNext == kNone) {
    output.none();
    return;
  }
  preOrder(records, scratch.order);
  handOut(output, records, scratch.order, para.contourPoints, offset);
}

}  // namespace bitcontours
}  // namespace cv
