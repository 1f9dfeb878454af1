// The small operations on packed render images and gray images that the
// drawing generations use: bit counts, quarter-size and eight-times-wide
// conversions, the OR of packed rows, the write-list conversion into packed
// units, and the minimum of two gray images. Each takes images (views share
// their parents' pixels) and gives its result in place or as a new image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "basestruct.h"

int Numberof1(int value);
// Quarter-size image: each pixel counts the bytes above 125 of its 4 x 4
// block, n, and becomes 255 for n = 16, else 16 * n. Empty (and a log line)
// for a source smaller than 4 x 4. Edge rows and columns beyond whole blocks
// are dropped.
cv::Mat resizeImage1_4(const cv::Mat& gray);
// Packed image -> gray image eight times as wide: 0 at set bits, else 255.
cv::Mat bitImage2ByteImage(const cv::Mat& packed);
// Checks the geometry of a mapping (dst twice as wide, (rows + 3) / 4 high)
// and logs when it is wrong; writes nothing.
void map2dstMat(const cv::Mat& src, const cv::Mat& dst, int colour, int unused, bool unusedSwitch);
// target |= source over the first 16 * (cols / 16) bytes of every row, when
// both have the same size; the rest of each row is left as it is.
void bitwiseOr(cv::Mat target, const cv::Mat& source);
// The same on raw rows: dst |= src over `bytes` (a multiple of 16) bytes of
// each of `rows` rows, the rows `dstStep` and `srcStep` bytes apart. The
// stamping loops call it for every dot, so no image header is built.
void orPackedRows(uint8_t* dst, size_t dstStep, const uint8_t* src, size_t srcStep, int rows, int bytes);

// Destination pixels to bytes and sub-pixel rows: (x / 2, 4y, width / 2,
// 4 height), flag -1 for writable areas (flag >= 1), else 1.
std::vector<FlagRect> mapRectTo4bit(const std::vector<FlagRect>& areas);
// b <- min(a, b) over the rectangle, in 16-byte blocks starting at x rounded
// down to a multiple of 16 (the last block ends at x + width). 1 on success
// (also for images of 16 columns or fewer, left alone), 0 on failure.
int get2GrayMatMinVal(const cv::Mat& a, cv::Mat& b, const cv::Rect& rect);
// b(rectB) <- min(a(rectA), b(rectB)) with both rectangles clipped; 1 or 0.
int get2GrayMatMinVal(const cv::Mat& a, const cv::Rect& rectA, cv::Mat& b, const cv::Rect& rectB);
