// Packed render images: strokes are drawn at four times the destination's
// resolution, one bit per sub-pixel, and the touched rectangle is then mapped
// down into the 8-bit gray destination by coverage and cleared. This header
// is the entry to the stages; each has its unit:
//
// - the coverage mapping, its rules, the block walk and its per-pixel twin:
//   draw_line/packedmap.h (packedmap.cpp, packedmap_blockwalk.cpp);
// - the mapping forms on a render image (the free form, the drawing
//   context's form, the clear of the band) and the re-allocation of work
//   images: here (renderimage.cpp);
// - the small operations on packed and gray images: draw_line/renderimageops.h;
// - stamping pen-tip masks: their runs (draw_line/packedmaskruns.h), the
//   union of runs that stamps them along a stroke (draw_line/packedrununion.h,
//   with the path gathering of src/draw_line/packedpathgather.h and the run
//   writer of src/draw_line/packedrunwriter.h), and the direct
//   quadrilateral fill (draw_line/packedquadfill.h).
#pragma once

#include <climits>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/packedmap.h"
#include "draw_line/packedmaskruns.h"
#include "draw_line/packedquadfill.h"
#include "draw_line/packedrununion.h"
#include "draw_line/renderimageops.h"

struct DRAW_PARA;

// The write list the current write-disable masks were built for (see
// updateImageBySize: a size change appends the sentinel (0, 0, 1, 1, 1, 0)).
extern std::vector<FlagRect> preRecordingwriteVector;

// Maps rect (bytes, sub-pixel rows; clipped to the image in place) of the
// packed render image into dst (a view of 2 * rect.width columns and
// (rect.height + 3) / 4 rows) with colour k, then clears the rectangle and a
// band of 128 around it when clearOn (inked: as clearWithBand's). colorOn
// off: gray mapping (15 * c).
// blendOn picks the blend modes 1/2 (getColorBlendMode), else 0/4.
void resizeAndClear4X4bitImage1_4(const char* name, cv::Mat& image, cv::Rect& rect, cv::Mat dst, int k, int penType,
                                  bool colorOn, bool blendOn, bool clearOn, cv::Rect* inked = nullptr);
// Maps the union of the context's dirty rectangles (bit units) of its render
// image image2drawUsingCon into dst and empties the list. An empty list or
// destination logs and leaves the list as it is.
void resizeAndClear4X4bitImage1_4(const char* name, DRAW_PARA& para, cv::Mat& dst, int k, int penType, bool colorOn,
                                  bool blendOn, bool clearOn);

// Sets the rectangle grown by 128 on every side (clipped to the image) to 0:
// what a mapping that clears leaves of the area it mapped. inked, when given,
// is a box outside which the image holds no set byte: only its part of the
// band is written, and it becomes empty when the band covers it.
void clearWithBand(cv::Mat& image, const cv::Rect& rect, cv::Rect* inked = nullptr);
// The smallest rectangle holding both (an empty one adds nothing). Inline:
// the stampers note their ink boxes with it a segment or a point at a time.
inline cv::Rect uniteRects(const cv::Rect& a, const cv::Rect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  return a | b;
}
// x <- (x + 1) / 4 * 4, y likewise (truncating), width and height + 4.
cv::Rect& rectStartTo4Factor(cv::Rect& rect);
// 2 for the marker pens (5, 11) with a colour of 1..253, else 1.
int getColorBlendMode(int penType, int colour);

// Re-creates the image (rows x cols, filled with value) when its size
// differs, first appending the sentinel rectangle to preRecordingwriteVector
// unless it already ends with one.
void updateImageBySize(const char* name, cv::Mat& image, int rows, int cols, int value);
// The same with the context's own pre-write vector.
void updateImageBySizeAndUpdatePreWriteVector(DRAW_PARA& para, const char* name, cv::Mat& image, int rows, int cols,
                                              int value);
