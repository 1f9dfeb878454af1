// Segment drawing between two samples of a stroke: the three segment
// drawers, drawLine, straight into an 8-bit image (here), and the packed-bit
// generations' collectors of dots (collectdrawpoints.h, included here), over
// the per-sample records the drivers fill and the state carried from segment
// to segment (segmentrecords.h, included here).
#pragma once

#include <cstdint>
#include <vector>

#include "basestruct.h"
#include "draw_line/collectdrawpoints.h"
#include "draw_line/segmentrecords.h"

struct CIMAGE;
struct DRAW_PARA;

// Stamps the segment from p1 to p2 with p2's pen tip straight into the 8-bit
// image (mask: the write mask of the same geometry); updates the state.
// scratch: a buffer of 61440 points (the context's pointsBetween2Points).
// scale: the draw scale; outside: the segment lies outside the redraw's clip;
// factor: the stroke's resize factor.
void drawLine(CIMAGE* image, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state, CIMAGE* mask,
              bool keepDarkerSwitch, kelvoPoint* scratch, int scale, bool outside, double factor);
// The same for the segments of one stroke into one image and mask, one after
// another: the disc pens stamp only what each disc adds to the trail's last.
struct DiscTrail;
void drawLine(CIMAGE* image, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state, CIMAGE* mask,
              bool keepDarkerSwitch, kelvoPoint* scratch, int scale, bool outside, double factor, DiscTrail* trail);
// That drawLine (keepDarkerSwitch and outside false) for the segments of one
// stroke: before the i-th (i from 1), cur takes points[i], pressures[i]
// (missingPressure beyond them) and the index i (-1 for the last point),
// prev then being the record of the point before; the records swap after each.
void drawStrokeLines(CIMAGE* image, CIMAGE* mask, kelvoPoint* scratch, const std::vector<cv::Point>& points,
                     const std::vector<uint16_t>& pressures, int missingPressure, PointInfo2Draw*& prev,
                     PointInfo2Draw*& cur, PointStateInfo* state, int scale, double factor, DiscTrail* trail);
