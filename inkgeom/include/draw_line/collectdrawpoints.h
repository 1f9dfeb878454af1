// The packed-bit generations' segment collectors: each segment's dots (the
// disc and square pens' sub-pixel centres and diameters) appended to the
// drawing context's dot lists, which the driver stamps once the stroke is
// collected; pens 3, 4, 6 and 7 and the marker's caps drawn into the packed
// target. The sample records and the stroke's state are segmentrecords.h's.
#pragma once

#include <cstdint>
#include <vector>

#include "basestruct.h"

struct CIMAGE;
struct DRAW_PARA;
struct PointInfo2Draw;
struct PointStateInfo;

// Packed-bit generation: appends the disc and square pens' dots (sub-pixel
// centres and diameters) to the context's dot lists; draws pens 3, 4, 6, 7
// and the marker caps into the target.
void collectDrawPoints(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2,
                       PointStateInfo* state, CIMAGE* mask, bool keepDarkerSwitch, kelvoPoint* scratch, int scale,
                       bool outside, double factor);
// collectDrawPoints (keepDarkerSwitch and outside false) for the segments of
// one stroke of pen 0, 1, 2, 5, 8, 9, 10 or 11, the records filled as
// drawStrokeLines fills them; false, with nothing done, for any other stroke
// (its segments then go one by one). With a stampStep above 1, for the dots
// of a stamping that reads only the dots at indices that are multiples of it:
// the pens of one dot width write just those and each segment's last (and a
// cap segment's all), leaving the others unwritten.
bool collectStrokeDots(DRAW_PARA& para, CIMAGE* target, CIMAGE* mask, kelvoPoint* scratch,
                       const std::vector<cv::Point>& points, const std::vector<uint16_t>& pressures,
                       int missingPressure, PointInfo2Draw*& prev, PointInfo2Draw*& cur, PointStateInfo* state,
                       int scale, double factor, int stampStep = 1);
// 2025-03 generation: as collectDrawPoints over the context's segmentLinePoints,
// with the nib model for pens 1 and 2 and a width change spread over the segment.
void collectDrawPoints20250328(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2,
                               PointStateInfo* state, CIMAGE* mask, bool keepDarkerSwitch, kelvoPoint* scratch,
                               int scale, bool outside, double factor);
