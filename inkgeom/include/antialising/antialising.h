// Morphological anti-aliasing (MLAA) of rendered ink on 8-bit four-channel
// images: colour discontinuities between neighbouring pixels are marked, the
// runs of marked pixels are followed along the rows and, on a transposed
// copy, along the columns, and the pixels on both sides of a run are blended
// with linear ramps. The work is split into blocks of 16 rows (columns)
// shared by a few OpenMP threads; the result does not depend on their number.
//
// Four-channel inputs are processed in place. The functions never throw and
// always return an image: the input itself when they cannot work.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

// Edge flags carried in byte 3 of the work image's pixel words.
constexpr uint32_t MLAA_EDGE_BELOW = 0x80000000u;  // differs from the pixel below
constexpr uint32_t MLAA_EDGE_RIGHT = 0x40000000u;  // differs from the pixel to the right

// What the three parallel phases share.
struct MLAAData {
  uint32_t* image = nullptr;  // the work image's pixel words, row-major
  uint32_t* work = nullptr;   // a buffer of the same size: the transposed image
  int width = 0;
  int height = 0;
  int stride = 0;  // pixel words per row (equal to width)
};

// A four-channel image: grey and three-channel images converted (alpha 255),
// a four-channel image shared without a copy; empty (logged) for another
// channel count.
cv::Mat cvtMat2rgba(const cv::Mat& src);
// Finds the edges on `foreground`, blends with the colours of `background`
// and writes the anti-aliased pixels into the background, which is returned.
// Both must be 8-bit images of the same size with 1, 3 or 4 channels.
cv::Mat rgbaImageAntialisingPart(cv::Mat& foreground, cv::Mat& background, bool skip, const bool* stop);
// The same for any height: the bottom 16 rows are also run on their own.
cv::Mat rgbaImageAntialising(cv::Mat& foreground, cv::Mat& background, bool skip, const bool* stop);
// Anti-aliases one image in place and rewrites its alpha: with
// whiteToTransparent untouched white becomes transparent and every other
// pixel opaque, else alpha = 255 - the largest colour byte.
cv::Mat rgbaGrayImageAntialisingOnlyChangeApha(cv::Mat& image, bool skip, bool whiteToTransparent, const bool* stop);
// A four-channel view of the work image (debugging).
cv::Mat MLAAData2Mat(const MLAAData* data);

// Threads of the parallel phases (default 3); a value below 1 restores the default.
void setAntialisingThreads(int threads);
int getAntialisingThreads();
