// The live-path painter library (libwPainter): the stroke library's
// real-time painter wd::wPainter built from the same sources, with its own
// live path. Against the stroke library's painter it
//  - saves the drawing state before the widths of every segment, so that a
//    repeated sample with another pressure redraws that segment
//    (realTimeDrawBackUpSamePointDraw2Para);
//  - sums the widths it stamps, so getLineMeanWidth gives the stroke's mean;
//  - stamps every stamp point (every fifth for pen type 11) and takes the
//    dirty rectangle from OpenCV's bounding rectangle of the points;
//  - takes the calligraphy direction from the tilt's quadrant alone (no
//    canvas rotation), turning the nib by 90 degrees when the calligraphy
//    flag is clear, and keeps the tilt's offset from the quadrant's middle
//    (calligraphyDirOffset);
//  - logs every pressure of 4096 or more in the width lookup with its value;
//  - offers a smoothed speed factor (calculateSmoothedSpeedFactor);
//  - has a wd::tiltXY_to_azAlt that does nothing.
//
// The library binds biggerRect of libinkgeom when it is loaded, so
// libinkgeom must be in the process first (dlopen with RTLD_GLOBAL or linked
// by the program); without it the load fails. It exports the painter's
// interface only, and its own calls bind to its own definitions, so the
// two painters can live in one process.
#pragma once

#ifndef INKNOTE_LIVE_PAINTER_VARIANT
#error "kPainter.h belongs to the wPainter target (INKNOTE_LIVE_PAINTER_VARIANT)"
#endif

#include "draw_line/linewidth.h"
#include "draw_line/wpainter.h"
