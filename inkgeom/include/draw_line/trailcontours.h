// Stroke outlines: a rendered stroke keeps its outline as float contours
// (m_contoursSrc, destination pixels) with OpenCV's contour tree
// (m_hierarchy: next, previous, first child, parent; -1 for none). This unit
// traces outlines from byte and packed images, draws stored outlines back
// into gray and packed images (smoothed when drawn scaled or filtered), draws
// marker strokes translucently, and holds the small geometric helpers that go
// with them.
//
// A stored outline reaches the drawing only when it is valid: as many
// hierarchy records as contours, every index in -1 .. n - 1, and no cycle
// through the next and child links. Anything else is logged and drawn as
// nothing.
//
// The marker scratch image is process-wide: calls must not overlap (the note
// engine serialises drawing).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "basestruct.h"
#include "draw_line/findContoursByBit.h"

struct CIMAGE;

// Most points filterContourPoints makes of one contour when it densifies it;
// a contour that would need more is left at its (scaled) corner points.
constexpr size_t FILTER_CONTOUR_MAX_POINTS = 1u << 20;

// Traces rect of the 8-bit image (inverted in place first with invert) and
// appends the outline to the stroke, shifted by rect's corner.
void getTrailContours(cv::Mat& image, const cv::Rect& rect, TrailContainer& trail, bool invert);
// getTrailContours(image, rect, trail, true) on a work image whose paper is
// 255, then rect made paper again, with the contours moved by `move` as
// well: only the bytes and rows of rect that hold ink are inverted, traced
// and cleared, which finds the same outlines in the same order. traced
// receives the appended contours in int points. inkWithin, when given, is a
// box of the image outside which the image is known to be paper: the ink is
// searched for only there.
void traceInkAndClear(cv::Mat& image, const cv::Rect& rect, TrailContainer& trail, cv::Point move,
                      std::vector<std::vector<cv::Point>>& traced, const cv::Rect* inkWithin = nullptr);
// Traces rect (byte columns, rows) of a packed image; points come out in
// destination pixels: ((bit x + offset.x) / 4, (bit y + offset.y) / 4).
// fullMemory picks the fast finder, else the small-memory one. inkWithin,
// when given, is a box (byte columns, rows) outside which the image holds no
// set bit: what lies beyond it is not read.
void getTrailContoursByBit(cv::Mat& bitImage, cv::FIND_C_COMMEN_PARA& para, const cv::Rect& rect, TrailContainer& trail,
                           bool invert, cv::Point offset, bool fullMemory, const cv::Rect* inkWithin = nullptr);

// True when the outline can be drawn: as many hierarchy records as contours,
// indexes in -1 .. n - 1, no cycle through next and child links. Logs why not.
bool checkContourHierarchy(const TrailContainer& trail);

// Fills the stroke's outer contours (holes cut out) in penColor (255 - penColor
// with invertColour) into an 8-bit image; smooths them first when the stroke's
// filter flag is set or drawScale is not 1.
void drawContoursOnCimage(CIMAGE* image, TrailContainer& trail, bool invertColour, double drawScale, cv::Point offset);
void drawContoursOnCimage(cv::Mat& image, TrailContainer& trail, bool invertColour, double drawScale, cv::Point offset);
// drawContoursOnCimage(image, trail, false, 1, offset) where traced holds the
// stroke's contours in int points (traceInkAndClear's), drawn as they are
// unless the stroke's filter flag asks for smoothing.
void drawTracedContours(CIMAGE* image, TrailContainer& trail, const std::vector<std::vector<cv::Point>>& traced,
                        cv::Point offset);
// Fills every contour, scaled by 4 into bit pixels, into a packed image at
// 4 * offset; rect receives the touched rectangle (bit pixels, aligned with
// rectStartTo4Factor). The flag is not read.
void draw4x4bitContoursOnCimage(CIMAGE* image, TrailContainer& trail, cv::Rect& rect, bool unused, double drawScale,
                                cv::Point offset);
void draw4x4bitContoursOnCimage(cv::Mat& image, TrailContainer& trail, cv::Rect& rect, bool unused, double drawScale,
                                cv::Point offset);
// cv::drawContours, except for marker pens (5, 11) with a colour of 1..253:
// those go through the scratch image and keep the darker pixel, so
// overlapping marker ink never gets darker than its colour. The contours
// come as drawn: drawScale is not read.
void drawAllowMarkContours(const TrailContainer& trail, cv::Mat& dst,
                           const std::vector<std::vector<cv::Point>>& contours, int contourIdx,
                           const cv::Scalar& colour, int thickness, int lineType,
                           const std::vector<cv::Vec4i>& hierarchy, int maxLevel, cv::Point offset, double drawScale);

// Scales the closed contour by drawScale, densifies it to unit spacing and
// smooths it (twice Gaussian, then a 3-point mean, keeping every second point).
void filterContourPoints(std::vector<cv::Point2f>& contour, double resizeFactor, double drawScale);
// Gaussian blur of the closed contour's x and y with half-width a (kernel
// max(2a + 1, 5)); a copy when a >= n.
std::vector<cv::Point2f> GaussianSmoothContour(const std::vector<cv::Point2f>& contour, int a, double sigma);
// Point i: mean of points i - 1, i, i + 1 of the closed contour.
std::vector<cv::Point2f> mean3pointsContourPoins(const std::vector<cv::Point2f>& contour);

std::vector<cv::Point> movePoints(const std::vector<cv::Point>& points, int dx, int dy);
std::vector<cv::Point2f> movePoints(const std::vector<cv::Point2f>& points, float dx, float dy);
void movePoints(std::vector<std::vector<cv::Point2f>>& contours, float dx, float dy);

// Blurs more than 80 widths in place: kernel 21 for factors in (0.25, 1),
// 2 * int(21 * factor / 2) + 1 above 1; others unchanged.
void adjustDotsWidth(std::vector<float>& widths, double factor, double sigma);

// Each point followed by the integer midpoint with the next; ends with the last.
std::vector<cv::Point> getQadraticSmoothPoints(const std::vector<cv::Point>& points);
// Smooth cubic curves through the points (8 samples between each pair);
// fewer than four points are copied.
std::vector<cv::Point> getCubicSmoothPoints(const std::vector<cv::Point>& points);
// (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2, truncated toward zero.
cv::Point quadraticBezier(const cv::Point2f& p0, const cv::Point2f& p1, const cv::Point2f& p2, float t);
