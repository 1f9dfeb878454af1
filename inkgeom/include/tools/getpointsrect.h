// Stroke geometry and editing: bounding rectangles, outer contours and
// contour scaling, closed-curve fills and the fill tool, splitting outlines
// into strokes, lasso and box selection. Bounding rectangles are inclusive:
// width = max x - min x + 1, height = max y - min y + 1.
#pragma once

#include <omp.h>
#include <opencv2/core.hpp>

#include <list>
#include <vector>

#include "basestruct.h"

struct CIMAGE;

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

// ---- Closed-curve fill and area erase ------------------------------------------
// Work images are one byte per pixel (depth 1); other depths are refused with
// a log line. The three mask functions each keep one process-wide work mask,
// so none of them may run concurrently with itself.

// Sets every pixel on or inside the closed polygon through the points (every
// enclosed region, also the lobes of a self-crossing outline) to value.
// Points outside the image are dropped. With debug the mask is written before
// and after the fill into the debug image folder.
void setCurveFilledValue(const std::vector<cv::Point>& points, CIMAGE* image, unsigned char value, int unused,
                         bool debug);
// Paints the area enclosed by the stroke's sample points (scaled to the image
// size), grown by 3 pixels, with the stroke's penColor (0 paints 255).
// flagDraw must be as long as m_points. With epaGrays not empty every point
// outlines, otherwise the flagged points inside the image.
void erasaArea(const TrailContainer& trail, CIMAGE* image, int unused = 0);
// The pixels of the same grown area (image gives only the size).
std::vector<cv::Point> getInnerPointsOfClosedCurve(const TrailContainer& trail, CIMAGE* image, const int& unused);
// The fill tool: the 4-connected region of pixels equal (within tolerance) to
// the seed's of an 8-bit one-channel image, dilated by dilateRadius, as a
// fill stroke (penType 13, penColor valueFilled) whose outline encloses it.
// Refusals (bad image or seed, a seed within edgeRadius of another value, an
// area below minArea) give a record with m_trailStatus -1. The image is only
// read. With debug the fill mask goes into the debug image folder.
TrailContainer fillCurveAndGenTrail(cv::Mat& image, const cv::Point& seedPoint, int valueFilled, int tolerance,
                                    int dilateRadius, bool debug, int minArea, int edgeRadius);
// Whether the point lies on the stroke's filled outline, holes respected.
bool judgePointIfInTrail(const cv::Point& point, const TrailContainer& trail);
// Whether the point lies inside the filled area of the contours (the edge
// counts as inside), holes and islands respected. A hierarchy with a link out
// of range or a cycle is refused: false, with a log line.
bool isPointInContourWithHierarchyFloat(const std::vector<std::vector<cv::Point2f>>& contours,
                                        const std::vector<cv::Vec4i>& hierarchy, const cv::Point2f& point);

// ---- Splitting strokes and strokes from images --------------------------------
// The hierarchy (next, previous, first child, parent per contour) lists the
// contours depth first, as contour finding gives them. Each outer contour
// with its direct holes becomes one stroke: a copy of `work` with those
// contours, a two-level hierarchy, its rectangle and m_trailStatus 0;
// m_trailFather names the stroke all pieces came from (source's
// m_trailFather, or its m_trailNumInPage when that is -1). The contours are
// consumed. Sibling links that do not point forward inside the list end the
// sibling chain. `lock` guards the shared writes (output and source).

// Appends the pieces (predictName "others") to output and a pointer to each
// to source.m_linkedTrails.
void SplitContours(TrailContainer& ignored, TrailContainer& source, TrailContainer& work,
                   std::vector<cv::Vec4i> hierarchy, std::vector<std::vector<cv::Point2f>>& contours,
                   omp_lock_t& lock, std::list<TrailContainer>& output);
// Inserts each piece (m_trailNumInPage -12345632) right after the element
// iterators[index] of output; an index outside the iterators is refused.
void SplitContours(std::list<TrailContainer>& output, const std::vector<std::list<TrailContainer>::iterator>& iterators,
                   int index, TrailContainer& ignored, TrailContainer& source, TrailContainer& work,
                   std::vector<cv::Vec4i> hierarchy, std::vector<std::vector<cv::Point2f>>& contours,
                   omp_lock_t& lock);
// Traces the non-zero pixels of an 8-bit one-channel image into strokes, one
// per outer contour with its holes, in the order of the top-level contours.
void image2trails(cv::Mat& image, std::list<TrailContainer>& output, int unused);

// ---- Lasso and box selection ------------------------------------------------------
// The selection stroke (at least 3 sample points) receives the
// m_trailNumInPage of every selected stroke in m_controlNums.

// The lasso: copies of the strokes of the lasso's layer whose outline lies in
// the filled lasso by at least `percent` (above 0.99 taken as 0.95) of its
// points; titles, links, five-star marks, straight lines and geometry shapes
// need one point. Points beyond a page edge that the lasso nearly touches
// count as inside. Strokes tested but not selected are appended to
// tContainerNotIn. Selection marks (m_trailStatus 1) of the list are cleared
// first; with markStatus the selected strokes get the mark.
std::vector<TrailContainer> findTrailsContourInBox(std::vector<TrailContainer>& trailsContainer,
                                                   TrailContainer& tContainer, const double& percent,
                                                   std::vector<TrailContainer>& tContainerNotIn, bool unusedFlag,
                                                   int unusedValue, bool debug, bool markStatus);
// Widens the selection by the image-size bands beyond each image edge it
// comes within 8 pixels of; band receives those bands.
void updateSelectRect(const CIMAGE* image, cv::Rect& selection, cv::Rect& band);
// Area selection on thinned sample points against the painted area (grown by
// 3 pixels) in a display-controller-size image. A percent below 0.01 selects
// on any point inside; outsideCounts makes points beyond the image count as
// inside. layer -1 tests every layer.
std::vector<TrailContainer> findTrailContainerInBox(std::vector<TrailContainer>& trailsContainer,
                                                    TrailContainer& tContainer, const double& percent,
                                                    std::vector<TrailContainer>& tContainerNotIn, int layer,
                                                    bool outsideCounts, int sampleStep);
// The same test, recording only the selected numbers and stopping each
// stroke as soon as its outcome is known.
void findTrailInEraseAreaFast(std::vector<TrailContainer>& trailsContainer, TrailContainer& tContainer,
                              const double& percent, int layer, bool outsideCounts, int sampleStep);
