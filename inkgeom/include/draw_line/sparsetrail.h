// Sample thinning and point helpers: thinning a stroke's parallel per-sample
// lists (points, pressures, tilt angles, draw flags, time stamps) or its
// outline contours, the integer points of a segment, the end reference point
// of a marker stroke, the marker direction and the dotted pen's spacing.
// Failures are logged and leave the stroke unchanged.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

struct PointStateInfo;

// Marker-pen direction: a square dot, or a 7-pixel bar along one axis or the other.
enum markPenDircetion {
  MARK_PEN_DIRECTION_DOT = 0,
  MARK_PEN_DIRECTION_BAR_1 = 1,
  MARK_PEN_DIRECTION_BAR_2 = 2,
};

// Marker-pen direction (0 at load) and dotted-pen spacing in pixels of
// Chebyshev distance (16 at load); shared by every drawing call.
extern int g_markDirction;
extern int g_ellipseDistance;

// Thins an unrecognised stroke ("others") of 11 or more samples: every k-th
// sample is kept when it lies more than near (or far) from the last kept one,
// the others when more than far; the last 5 samples are always kept.
void sparse_trailcontainer_points(TrailContainer& trail, int k, int nearDistance, int farDistance, bool skip);
// Keeps the Douglas-Peucker key points of the stroke (marker pens unchanged).
void sparseTrail(TrailContainer& trail, int tolerance);
// Keeps the samples farther than the distance from the last kept one.
void sparseTrailByDis(TrailContainer& trail, int distance);
// Simplifies every outline contour as a closed polygon.
void sparseConByDis(TrailContainer& trail, double tolerance, bool logSwitch);
// Bresenham points from (x0, y0) to (x1, y1), both ends included; empty (and
// one log line) beyond 61440 points.
std::vector<cv::Point> getLinePoints(int& x0, int& y0, int& x1, int& y1);
// Pen 11: the end reference point, the last point more than 9 from the end
// walking backwards (else the first point).
void setEndPointStateInfo(int penType, const std::vector<cv::Point>& points, PointStateInfo& state);
void setMarkPenDirection(markPenDircetion direction);
// Pen 4: the spacing 16..21 whose last dot ends nearest the stroke's end.
void updateEllipseLineDistance(const TrailContainer& trail);
