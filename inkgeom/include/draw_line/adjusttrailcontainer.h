// Stroke transforms: moving strokes and rectangles between the digitizer's
// frame, the display controller's frame and page images; scaling, turning and
// mirroring strokes; the five-star normalisation, sample thinning and a
// stroke built from points.
//
// Frames: m_points are raw digitizer integers in 0..maxX by 0..maxY, their
// origin corner given by m_emrPointAxis (0 upper left, 1 upper right,
// 2 lower right, 3 lower left); m_contoursSrc are float pixels of the
// m_redrawWidth by m_redrawHeight image. "Rounded" below is to the nearest
// integer with halves away from zero, "truncated" toward zero.
//
// None of these throws; a refused input is logged and left unchanged (or a
// neutral result returned).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

// ---- Small helpers -----------------------------------------------------------

// 1, -1 or 0 by the sign of v.
int sgn(int v);
// Moves (x2, y2) one pixel toward (x1, y1) and then sets (x1, y1) to it; with
// `flag` set only copies (x2, y2) into (x1, y1).
void correct_point_with_1_pix(int* x1, int* y1, int* x2, int* y2, bool flag);
// A copy of the stroke.
TrailContainer adjustTrailContainer(TrailContainer& trail);

// ---- Origin changes ----------------------------------------------------------

// Quarter turn of the raw frame from the upper-right to the upper-left origin:
// points, contours, ranges and redraw size; the recognition rectangle is
// rebuilt from the contours. `flag` picks the direction of the turn.
void changeRawTrailOriginFromUpRight2UpLeft(TrailContainer& trail, bool flag);
void changeRawTrailOriginFromUpRight2UpLeft(std::vector<TrailContainer>& trails, bool flag);

// Re-bases raw upper-right-frame points of a screen-size image into a total
// image holding the screen image at (originX, originY), turned clockwise by
// 0, 90, 180 or 270 degrees. Sizes of 0, or a screen size of 1, are refused.
void changeRawRightUpZeroTrailContainerAxisOrigin(TrailContainer& trail, int clockwiseRotateDegrees,
                                                  int screenSizeImageWidth, int screenSizeImageHeight,
                                                  int totalImageWidth, int totalImageHeight, int originX,
                                                  int originY, int debug);

// ---- Digitizer to display-controller frame ---------------------------------

// Scales the points to a width by height range, axis by axis, and the
// write-disable areas by the whole multiple of the display-controller size.
TrailContainer cvtRawEmr2EpdcSize(TrailContainer trail, int width, int height);
// Stops at the first stroke with a zero range, leaving it and later ones as
// they are.
std::vector<TrailContainer> cvtRawEmr2EpdcSize(std::vector<TrailContainer> trails, int width, int height);
// A new stroke holding only every step-th scaled point and the new range. A
// step below 1 is taken as 1.
TrailContainer cvtRawEmr2EpdcSizeAndSample(const TrailContainer& trail, int width, int height, int step);

// ---- Digitizer to page image -------------------------------------------------

// Fills `out` with the stroke's points in pixels of a width by height image,
// by m_emrPointAxis. A nonzero `flag` maps the range onto the last pixel
// instead of one past it. Returns 0 in every case.
int mappingTrailPoints2imageSize(const TrailContainer& trail, int width, int height, std::vector<cv::Point>& out,
                                 int flag);
// The same without rounding.
int mappingTrailPoints2imageSize(const TrailContainer& trail, int width, int height,
                                 std::vector<cv::Point2f>& out, int flag);

// Rectangle of the stroke on a width by height page image: its mapped points'
// bounding box grown by round(m_thickness * 2 / 100), or the contour
// rectangle when it has no points.
cv::Rect getTrailRectByMPointsFisrt(const TrailContainer& trail, int width, int height);
// Union of the non-empty stroke rectangles; (0, 0, 0, 0) for none.
cv::Rect getTrailsRectByMPointsFisrt(const std::vector<TrailContainer>& trails, int width, int height);

// ---- Rectangles ----------------------------------------------------------------

// Page-pixel rectangle of a pageWidth by pageHeight page to digitizer units
// of a maxX by maxY range (the page's x runs along the digitizer's y).
cv::Rect cvtRect2EmrSize(cv::Rect rect, int pageWidth, int pageHeight, int maxX, int maxY);
// Rescales the rectangle from its stored range to newMaxX by newMaxY. A zero
// new or stored range is refused.
AxisRect cvtRect2NewSize(AxisRect rect, int newMaxX, int newMaxY);
// The rectangle in the frame `to`; only upper left to upper right is done.
AxisRect cvtRectAxes(const AxisRect& rect, COORDINATE_ORIGIN to);
// The same for a stored origin code, which may be any int: a code other than
// the rectangle's own and 1 (from 0) logs and returns the rectangle.
AxisRect cvtRectAxes(const AxisRect& rect, int to);

// ---- Resize ----------------------------------------------------------------------

// Maps the write-disable areas from src to dst.
void resizeTrailWriteDisableArea(TrailContainer& trail, const cv::Rect& src, const cv::Rect& dst);
// Maps the points from src to dst and scales the thickness by the mean factor.
void resizeTrailSamplePoints(TrailContainer& trail, const cv::Rect& src, const cv::Rect& dst);
// Maps every stroke's points from src to dst (a shift when the sizes are
// equal); thickness scales by the smaller factor, except for titles and links.
void resizeTrailsSamplePoints(std::vector<TrailContainer>& trails, const cv::Rect& src, const cv::Rect& dst);
// Scales every stroke's points, range and thickness (titles and links keep
// theirs) by one factor.
void resizeTrailsSamplePoints(std::vector<TrailContainer>& trails, double factor);
// Brings both rectangles into the first stroke's frame and range, then maps
// as the cv::Rect form.
std::vector<TrailContainer> resizeTrailsSamplePoints(std::vector<TrailContainer> trails, const AxisRect& src,
                                                     const AxisRect& dst);

// ---- Rotate and flip --------------------------------------------------------------
// Whole degrees; with y pointing down a positive angle turns clockwise.

// p turned about c by `radians`.
cv::Point2d rotatePoint(const cv::Point2d& p, const cv::Point2d& c, double radians);
// Turns one stroke's points, tilt angles and fill directions about the centre
// of its points.
void rotateTrailSamplePoints(TrailContainer& trail, int degrees);
// Turns every stroke about `centre` (raw units), first bringing each into the
// first stroke's range.
void rotateTrailsSamplePoints(std::vector<TrailContainer>& trails, cv::Point2d centre, int degrees);
// The same about the centre of the list's drawn points.
void rotateTrailsSamplePoints(std::vector<TrailContainer>& trails, int degrees);
// Turns every stroke's contours about `centre` (redraw pixels) and rebuilds
// the recognition rectangle.
void rotateTrailsContours(std::vector<TrailContainer>& trails, const cv::Point2d& centre, int degrees);
// Mirrors points and contours: a nonzero direction in y, zero in x.
void flipTrail(TrailContainer& trail, int direction);
void flipTrails(std::vector<TrailContainer>& trails, int direction);

// ---- Stroke builders ----------------------------------------------------------------

// Replaces a five-star mark's points ("fiveStarsSignal") by the standard
// six-point star of the same size, turned by -90 degrees, and sets its pen.
void fiveStarTrail2StandTrail(TrailContainer& trail);
// A copy keeping only points 8 or more units (on either axis) from the last
// kept point.
TrailContainer reduceSamplePoints(const TrailContainer& trail);
// A lasso-pen stroke of the points with the given range.
TrailContainer points2TrailContainer(const std::vector<cv::Point>& points, int maxX, int maxY);
