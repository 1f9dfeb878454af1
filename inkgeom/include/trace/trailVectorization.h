// Vector export of pen strokes: one call per stroke writes the stroke's
// outline (fitted cubic Bezier paths) or its polyline into a ".pdfStream",
// ".eps" or ".svg" file; a drawing of many strokes is made by appending.
// Every entry point returns 1 on success and -1 on every failure (logged).
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "trace/tracing.h"

// What a stroke writer call writes of the file's frame. Any value other than
// WRITE_HEADER and WRITE_FOOTER acts as WRITE_BODY.
enum HEADER_OPERATION {
  WRITE_HEADER = 0,  // the format's header, then the stroke
  WRITE_BODY = 1,    // the stroke alone
  WRITE_FOOTER = 2,  // only the format's end
};

// Largest point count of a dense contour.
constexpr size_t VECTOR_MAX_CONTOUR_POINTS = 100000;

// ---- Stroke writers' path forms -------------------------------------------------------

// The chain as PDF or EPS path operators, y flipped against `height`; the
// second float is not read.
void curve2file(FILE* file, float height, float unused, const std::vector<cv::Point2f>& chain, double scale);
// The path that the flags describe, y flipped against `height`, unscaled.
void curve2file(FILE* file, int height, int unused, const std::vector<cv::Point2f>& points,
                const std::vector<IndexAndFlag>& flags);
// SVG path data of the chain, counting line breaks in the stroke writers' own counter.
void curve2svgFile(FILE* file, const std::vector<cv::Point2f>& chain, double scale);
// The stroke writers' SVG header (with the XLink namespace for pictures).
void print_text(FILE* file, int width, int height);

// ---- Entry points ------------------------------------------------------------------------

// ".pdfStream" only: pens 0 and 10 and five-star marks as stroked polylines,
// every other stroke as its outline with the stroke's resize factor.
int trail2pdfStream(const char* path, const TrailContainer& trail, int height, int width, uint8_t red,
                    uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                    const char* imageData, const std::string& imageType);
// Whether trail2pdfStream, on a width x height drawing, would draw the
// stroke's stored outline while a point of it lies outside the page range
// (not a number, infinite or far past any page): it refuses such a stroke
// (-1, nothing written), and a caller writing a whole page leaves the stroke
// out and goes on.
bool pdfStreamLeavesOut(const TrailContainer& trail, int height, int width);
// All three formats: tries trail2pdfStream first, then writes the stroke
// itself with the format's header or end on request, an embedded picture
// (types "png" and "jpeg", Base64 data), link icons and title shadows.
int trailVectorization(const char* path, const TrailContainer& trail, int height, int width, uint8_t red,
                       uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                       const char* imageData, const std::string& imageType);
// ".svg" only: as trailVectorization, outlines fitted with the resize factor.
int trail2svgStream(const char* path, const TrailContainer& trail, int height, int width, uint8_t red,
                    uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                    const char* imageData, const std::string& imageType);

// The entry points above open their file by its path ("a+" when appending,
// else "w"), never through a link at its last name and only as a regular
// file. Their stream forms below write into a stream the caller opened and
// keeps (flushed, not closed); `name` names the stream's file and chooses the
// format by its suffix, nothing is opened by it. Appending writes after what
// the stream's file holds; otherwise a regular file behind the stream is cut
// first.
int trail2pdfStreamTo(FILE* file, const char* name, const TrailContainer& trail, int height, int width, uint8_t red,
                      uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                      const char* imageData, const std::string& imageType);
int trailVectorizationTo(FILE* file, const char* name, const TrailContainer& trail, int height, int width,
                         uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op,
                         double scale, const char* imageData, const std::string& imageType);
int trail2svgStreamTo(FILE* file, const char* name, const TrailContainer& trail, int height, int width, uint8_t red,
                      uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                      const char* imageData, const std::string& imageType);

// ---- Geometry ------------------------------------------------------------------------------

// The closed polygon times `factor`, joined into a dense contour; empty
// (logged) above VECTOR_MAX_CONTOUR_POINTS points or for a factor that is not
// a positive finite number.
std::vector<cv::Point2f> keyPoints2ContourPoints(const std::vector<cv::Point2f>& keyPoints, float factor);
// Points spaced about one unit from `from` towards `to` (`to` left out); the
// two points themselves for a distance of 2 or less.
std::vector<cv::Point2f> getLinePoints(const cv::Point2f& from, const cv::Point2f& to);
// The outline fit on a float contour, clamped into a width x height drawing.
std::vector<cv::Point2f> contour2bezeirPoints(int height, int width, const std::vector<cv::Point2f>& contour);
// The form of the outline fits that resizeContour2bezierPoints takes.
using ContourFit = std::vector<cv::Point2f> (*)(int height, int width, const std::vector<cv::Point2f>& contour);
// The contour times `factor` on integer points, joined into a dense contour,
// fitted by `fit` in the resized drawing and scaled back; empty (logged) for
// a factor that is not a positive finite number.
std::vector<cv::Point2f> resizeContour2bezierPoints(int height, int width, const std::vector<cv::Point2f>& contour,
                                                    ContourFit fit, double factor);
// A chain through the midpoints of a polygon's edges.
std::vector<cv::Point2f> contour2bezierCurve(const std::vector<cv::Point2f>& polygon);
// Integer points sampled along a chain; empty (logged) for a chain that is not 3k + 1 points.
std::vector<cv::Point> bezierCurve2con(const std::vector<cv::Point2f>& chain);
// x (y) of P0 t^3 + 3 P1 t^2 (1 - t) + 3 P2 t (1 - t)^2 + P3 (1 - t)^3.
float bezier3funcX(float t, const cv::Point& p0, const cv::Point& p1, const cv::Point& p2, const cv::Point& p3);
float bezier3funcY(float t, const cv::Point& p0, const cv::Point& p1, const cv::Point& p2, const cv::Point& p3);
// True when the point lies in the rectangle, both far borders included.
bool judgePointInRect(const cv::Point& point, const cv::Rect& rect);
