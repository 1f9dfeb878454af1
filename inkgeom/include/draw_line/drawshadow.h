// Title and link strokes: their samples are the corners of a rectangle, not
// ink. drawShadow shades a title's rectangle by its style, or draws a link's
// solid or dashed frame and its link or to-do icon, straight into the
// destination, and stores the stroke's box and a one-contour outline.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"

// destination: 8-bit gray. mask: at least width x height bytes, viewed as the
// frame's write mask (0 writable). points: the samples in destination pixels.
// scratch: the segment drawer's buffer. scale: the draw scale (1, 2, 4).
void drawShadow(TrailContainer& trail, CIMAGE* destination, const cv::Mat& mask, std::vector<cv::Point>& points,
                kelvoPoint* scratch, int scale);
