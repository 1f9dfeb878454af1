// Bounding rectangles of points, contours and strokes. All are inclusive:
// width = max x - min x + 1, height = max y - min y + 1.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

// (0, 0, 0, 0) for an empty list.
cv::Rect getPointsRect(const std::vector<cv::Point>& points);
// Also writes the extremes; an empty list leaves them untouched.
cv::Rect getPointsRect(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY);
cv::Rect2f getPointsRect(const std::vector<cv::Point2f>& points);
cv::Rect2f getPointsRect(const std::vector<cv::Point2f>& points, float& minX, float& minY, float& maxX,
                         float& maxY);

// Over every point of m_contoursSrc, fields truncated to int; (0, 0, 0, 0)
// without contour points.
cv::Rect getContourRect(const TrailContainer& trail);
cv::Rect getContourRect(const std::vector<std::vector<cv::Point>>& contours);
// Over the contours of the strokes that are drawn ink: strokes with penType 3
// or 4, penColor 255 or a negative m_trailStatus are left out.
cv::Rect getContoursRect(const std::vector<TrailContainer>& trails);

// Writes the extremes of the points (untouched for an empty list) and sets the
// rectangle and its centre as key point in rrd; predictName stays.
void getRRDPoistion(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY,
                    RecogResultData& rrd);

// ---- Outer contours and contour scaling --------------------------------------

// For every point (x, y) the four points (x - d, y), (x + d, y), (x, y - d),
// (x, y + d); the point itself is not included.
std::vector<cv::Point> genAroundPoints(std::vector<cv::Point>& points, int distance);
// The convex hull (clockwise) of the points; empty, with a log line, for no points.
std::vector<cv::Point> getPointsOuterContoursPoints(const std::vector<cv::Point>& points);
// The hull of the strokes' drawn points grown by `distance`, closed, starting
// right after its longest edge so that the closing segment is that edge.
std::vector<cv::Point> getTrailsOuterContoursPoints(const std::vector<TrailContainer>& trails, int distance);
// Moves or scales the outline contours, rectangles and write-disable areas
// of the strokes from rectSrc to rectDst. Sample points are not touched.
void resizeTrailsContours(std::vector<TrailContainer>& trails, const cv::Rect& rectSrc, const cv::Rect& rectDst);
// Scales outlines, rectangles, write-disable areas and redraw sizes by k
// (k >= 0.1).
void resizeTrailsContours(std::vector<TrailContainer>& trails, double k);
