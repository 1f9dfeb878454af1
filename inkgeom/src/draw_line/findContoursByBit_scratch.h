// The contour finders' work memory kept from call to call: each thread's
// records, parent index entries and output order (FinderScratch), and the
// bound on what a call leaves in them and in the caller's point buffer.
// Takes nothing but the call's vectors; gives them back, emptied of what a
// large image grew, when the call ends.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

#include "findContoursByBit_tree.h"

namespace cv {
namespace bitcontours {

// Everything here has hidden visibility: used within the library only, it
// is called directly rather than through the library's PLT.
#pragma GCC visibility push(hidden)

// Points of the contour buffer kept from call to call (512 KiB).
constexpr size_t kRetainedPoints = size_t{1} << 16;

// The finder's records, parent index and output order, kept on each thread
// from call to call (a call runs to its end before the next begins). Made
// anew, they would ask the allocator for blocks of kilobytes every stroke,
// and after the many small frees of a page of strokes such a request makes
// it merge and sort its free lists first. Vectors grown past four times
// their reservation (kReservedRecords) by a large image are not kept.
struct FinderScratch {
  std::vector<ContourInfoZX> records;
  std::vector<ParentIndex::Entry> entries;
  std::vector<int> order;
};

// This thread's scratch.
FinderScratch& finderScratch();

// For the length of a call: at its end, a point buffer grown past
// kRetainedPoints and scratch vectors grown past their bound are freed.
class ScratchBound {
 public:
  ScratchBound(std::vector<cv::Point>& points, FinderScratch& scratch) : points_(points), scratch_(scratch) {}
  ScratchBound(const ScratchBound&) = delete;
  ScratchBound& operator=(const ScratchBound&) = delete;
  ~ScratchBound();

 private:
  std::vector<cv::Point>& points_;
  FinderScratch& scratch_;
};

#pragma GCC visibility pop

}  // namespace bitcontours
}  // namespace cv
