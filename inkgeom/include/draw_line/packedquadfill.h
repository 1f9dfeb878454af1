// The direct quadrilateral fill of a packed image (the marker caps' and the
// segments' quadrilaterals): takes four corners, gives the bits the general
// contour filler would set, or declines and leaves the image alone.
#pragma once

#include <opencv2/core.hpp>

// Fills the quadrilateral q[0..3] of a packed image (CV_8UC1, a bit a
// pixel) as cv::drawContoursByBit fills it (thickness -1, lineType 8): its
// four sides as 8-connected lines and, on each row from its top corner to
// the row above its bottom one, the pixels from the left side's x rounded
// up to the right side's rounded down, in 16.16 fixed point. Done only for
// a strictly convex quadrilateral with every corner inside the image: true.
// Else nothing is written and false (the caller takes the general filler).
bool fillPackedQuad(cv::Mat& image, const cv::Point q[4]);
