// The finders' kept work memory: see findContoursByBit_scratch.h.
#include "findContoursByBit_scratch.h"

namespace cv {
namespace bitcontours {

namespace {

template <class T>
void dropIfGrown(std::vector<T>& v) {
  if (v.capacity() > 4 * kReservedRecords) std::vector<T>().swap(v);
}

}  // namespace

FinderScratch& finderScratch() {
  thread_local FinderScratch scratch;
  return scratch;
}

ScratchBound::~ScratchBound() {
  if (points_.size() > kRetainedPoints) std::vector<cv::Point>().swap(points_);
  dropIfGrown(scratch_.records);
  dropIfGrown(scratch_.entries);
  dropIfGrown(scratch_.order);
}

}  // namespace bitcontours
}  // namespace cv
