// Run lists of a stroke's pixels, kept in the stroke (m_compressRows).
// A row's list is its row number followed by (first, last) column pairs of
// the runs of non-white (not 255) pixels, left to right, both inclusive.
#pragma once

#include <opencv2/core.hpp>

#include "basestruct.h"

struct CIMAGE;

enum COMPRESS_TYPE : int {
  COMPRESS_TYPE_RUN_LIST = 0,
};

// Appends the run lists of the rows of a one-byte-per-pixel image inside
// region (the whole image when null; clipped to the image) to the stroke's
// m_compressRows; rows without ink add nothing. False for a missing image or
// an unknown type.
bool compressData(const CIMAGE* image, TrailContainer& trail, const cv::Rect* region = nullptr,
                  COMPRESS_TYPE type = COMPRESS_TYPE_RUN_LIST);

// Paints the stroke's run lists into the image with its penColor; with the
// colours 49 and 81 only pixels lighter than the colour are painted. Pixels
// outside the image are skipped, lists of even length too. Returns 0.
int unCompressData(CIMAGE* image, const TrailContainer& trail, COMPRESS_TYPE type = COMPRESS_TYPE_RUN_LIST);
