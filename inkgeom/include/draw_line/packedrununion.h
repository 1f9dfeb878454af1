// The run union of the packed stampers: takes the runs of a mask (a pen-tip
// disc) at many places of a stroke, gives the target packed image the bits
// that OR-ing the mask at every place would set, row by row as the union of
// the runs. Single masks go into open runs, one a row, that widen while the
// runs added touch them; a path of places a bit and a row apart is gathered
// a piece at a time into one run a row (packedpathgather.h) and written
// beside the open runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "basestruct.h"
#include "draw_line/packedmaskruns.h"

// Where a mask's first byte lands: bit column and row of the target.
struct RunPlace {
  int bitX;
  int row;
};

// Stamps many masks into one packed image as the union of their runs, row
// by row: consecutive dots of a stroke overlap, so each row of the image
// keeps one open run that grows while the runs added to it touch it, and
// only a run that does not touch it writes the open one into the image.
// The bits written are those that OR-ing every mask would set.
class PackedRunUnion {
 public:
  // Starts a batch into target (CV_8UC1); false when its rows are too wide
  // for 16-bit columns (the caller then ORs the masks itself).
  bool begin(cv::Mat& target);
  // The runs of a mask whose first byte lands at bit column bitX of target
  // row `row`; the mask lies inside the target.
  void add(const PackedMaskRuns& runs, int bitX, int row);
  // The same mask at `count` places, in their order: the same as adding
  // each in turn.
  void add(const PackedMaskRuns& runs, const RunPlace* places, int count);
  // The same bits, for places that mostly follow one another a bit or a row
  // apart (the dots of a stroke): a stretch of them is gathered into one run
  // a row first, and the row is written once, beside the open runs.
  void addPath(const PackedMaskRuns& runs, const RunPlace* places, int count);
  // The same for the dots from `dots` (sub-pixel column x, row y) whose
  // masks land at bit column x + shift of row y + offsetY.
  void addPath(const PackedMaskRuns& runs, const kelvoPoint* dots, int count, int shift, int offsetY);
  // Writes the open runs into the target and ends the batch.
  void end();

 private:
  // addPath over a view of the places (packedpathgather.h).
  template <typename View>
  void addPathOf(const PackedMaskRuns& runs, const View& places, int count);
  // The runs [runBegin[i], runEnd[i]) of rows y0 + i, i < n, moved by bitX,
  // joined to the open runs.
  void addRows(const int16_t* runBegin, const int16_t* runEnd, int n, bool gapless, int bitX, int y0);
  void write(int row, int begin, int end);
  std::vector<int16_t> pathBegin_, pathEnd_;  // the run of each row of a piece of a path
  std::vector<int32_t> pathCodes_;            // the steps into a path's places
  cv::Mat target_;
  uint8_t* data_ = nullptr;  // target_'s rows, step_ bytes apart, cols_ bytes each
  size_t step_ = 0;
  int cols_ = 0;
  // The open run of each row, empty when openBegin_ >= openEnd_.
  std::vector<int16_t> openBegin_, openEnd_;
  int top_ = 0, bottom_ = 0;  // rows with an open run lie in [top_, bottom_)
};
