// Stroke outlines into the shared packed bit image (the layout of
// renderimage.h: 8 sub-pixels a byte, most significant bit leftmost).
//
// fillOutlines is the filled form of cv::drawContoursByBit that the outline
// drawer uses, pixel for pixel, built for the outlines the tracer gives: the
// edges collected as each chain is walked have their crossings bucketed by
// row, and only each row's few crossings are put in order, so nothing is
// sorted as a whole; the chain's steps and straight runs (rows, columns,
// diagonals) are set without a line walk.
//
// An outline just traced from a stroke's bits, filled unsmoothed where it was
// traced, gives back exactly those bits: its vertices are the centres of the
// border pixels, so the runs between them set the borders, and every other
// pixel lies off the edges and is enclosed by an odd number of borders
// exactly when it is ink (a component's outer border encloses its ink and its
// holes, a hole's border the hole and what lies in it). The deferred drawing then puts the stroke's bits into the shared
// image as they are (putStrokeBits) instead of filling their outline.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

namespace packedfill {

// cv::drawContoursByBit(image, contours, -1, cv::Scalar(255), -1, 8,
// cv::noArray(), INT_MAX, offset) with the same pixels, the same partial
// drawing and the same exceptions: every contour's outline (8-connected lines
// between its points, the last back to the first) and the even-odd fill of
// all of them together. Images that drawContoursByBit refuses, and lists
// holding an empty contour, go to drawContoursByBit itself.
void fillOutlines(cv::Mat& image, const std::vector<std::vector<cv::Point>>& contours, cv::Point offset);

// The touched rectangle that draw4x4bitContoursOnCimage reports for the
// stroke's outline drawn at draw scale 1 without smoothing at `offset`: the
// box of the points scaled by 4 and rounded, moved by 4 x offset and aligned
// with rectStartTo4Factor. Empty (all zero, then moved and aligned) for no
// points. For finite points, as the tracer gives them.
cv::Rect outlineBitRect(const TrailContainer& trail, cv::Point offset);

// ORs `bytes` (byte columns, rows; clipped to both images, which have one
// size) of the stroke's own bit image into the shared one, and with `clear`
// sets them to 0 in the stroke's image. One image given twice is left as it
// is.
void putStrokeBits(cv::Mat& shared, cv::Mat& stroke, const cv::Rect& bytes, bool clear);

}  // namespace packedfill
