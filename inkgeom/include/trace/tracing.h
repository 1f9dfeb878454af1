// Tracing of closed pixel contours into cubic Bezier chains, the path writers
// of the vector formats (PDF content-stream fragment, EPS, SVG) and the
// bitmap vectoriser that traces every ink region of a grey image into them.
//
// A Bezier chain is P0, C1, C2, P1, C1, C2, P2, ...: a start point, then per
// cubic segment its two control points and its end point. Points are in image
// space: x to the right, y downwards, a pixel's centre at integer coordinates.
// Every number written into a file is formatted in the C locale.
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

// One entry per point of the flag-driven path writer. flag 0: move to the
// point; 1: straight line to it; 2: smooth cubic segment ending at it; any
// other value skips the point.
struct IndexAndFlag {
  int index = 0;
  int flag = 0;
};

// Line-break counter of the bitmap form of the SVG curve writer: a line break
// follows every second segment of one path element.
extern int stringOutCount;

// ---- Number and colour texts -------------------------------------------------

// `value` as printf's "%f" prints it in the C locale (six decimals, a point).
std::string formatFixed(double value);
// "r g b rg\n/QVKa  gs\n" with r, g, b = channel / 255.
std::string pdfColourText(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// "c m y k k\n" with c = (255 - red) / 255 .. and k = (255 - max) / 255.
std::string epsColourText(uint8_t red, uint8_t green, uint8_t blue);
// Six lower-case hex digits, "ff0000" for red.
std::string svgColourText(uint8_t red, uint8_t green, uint8_t blue);

// ---- Headers -----------------------------------------------------------------

// The EPSF 3.0 header with its GSexport prolog; the bounding box is
// 1 1 (width - 1) (height - 1).
void writeEpsHeader(FILE* file, int width, int height);
// The SVG 1.0 document start with width and height in pt and the view box;
// `xlinkNamespace` adds the XLink namespace the stroke writers' pictures need.
void writeSvgHeader(FILE* file, int width, int height, bool xlinkNamespace);
// The document end "\n </svg>\n".
extern const char* const SVG_DOCUMENT_END;

// ---- Path writers --------------------------------------------------------------

// PDF and EPS path operators of a chain: "x y m" and per segment "... c",
// each point written as x * scale, (height - y) * scale. Logs and writes
// nothing for a null file or fewer than 2 points.
void writeBezierChain(FILE* file, float height, const std::vector<cv::Point2f>& chain, double scale);
// The chain form of the bitmap vectoriser: the height is the image's row count.
void curve2file(FILE* file, const cv::Mat& image, const cv::Rect& rect, const std::vector<cv::Point2f>& chain,
                double scale);
// The path that the flags describe, y flipped against `height`, unscaled.
void writeFlaggedPath(FILE* file, int height, const std::vector<cv::Point2f>& points,
                      const std::vector<IndexAndFlag>& flags);
void curve2file(FILE* file, const cv::Mat& image, const cv::Rect& rect, const std::vector<cv::Point2f>& points,
                const std::vector<IndexAndFlag>& flags);
// SVG path data of a chain: "Mx,y " then relative "c..." segments, times
// scale, y not flipped; `counter` counts segments of the path element.
void writeSvgChain(FILE* file, const std::vector<cv::Point2f>& chain, double scale, int& counter);
// The bitmap form, counting in stringOutCount.
void curve2svgFile(FILE* file, const cv::Mat& image, const cv::Rect& rect, const std::vector<cv::Point2f>& chain,
                   double scale);
// "\" style=\"fill-rule:evenodd;fill:#rrggbb \"  />\n", or with
// ";opacity:a;" when `opacity` is 0..1 (a negative value leaves it out).
std::string svgPathStyleEnd(const std::string& colour, double opacity);

// ---- Contour key points and Bezier fitting -------------------------------------

// Angle at q of the triangle p, q, r in degrees.
double getAngle(const cv::Point2f& p, const cv::Point2f& q, const cv::Point2f& r);
// The points from `start` to `end` inclusive, wrapping past the end; empty
// (logged) for an index outside the contour.
std::vector<cv::Point2f> getContourPointsBetween2Points(const std::vector<cv::Point2f>& contour, int start, int end);
// Douglas-Peucker vertices of the contour; a two-point contour gets a third
// point appended (to the caller's list too), clamped into `image` when given.
std::vector<cv::Point2f> getContourKeyPoints(std::vector<cv::Point2f>& contour, double tolerance, bool closed,
                                             const cv::Mat& image);
// Index of every key point in the contour, and a flag per contour point:
// -1 ordinary, 1 corner key point, 0 key point flatter than 150 degrees.
void getKeyPointIndexAndFlag(const std::vector<cv::Point2f>& keyPoints, const std::vector<cv::Point2f>& contour,
                             std::vector<int>& keyIndex, std::vector<int>& flags);
// Every point whose flag is below 1 becomes the mean of itself and its two
// neighbours (closed list).
std::vector<cv::Point2f> smoothNonCornerPoints(const std::vector<cv::Point2f>& points, const std::vector<int>& flags);
// Point i becomes the mean of points i, i + 1, i + 2 (closed list).
std::vector<cv::Point2f> averagePointsForward(const std::vector<cv::Point2f>& points);
// The contour moved `distance` pixels to one side along its key-point edges.
std::vector<cv::Point2f> adjustContourPoints(const std::vector<cv::Point>& contour, const cv::Mat& image,
                                             double distance);
// Least-squares cubic from contour[start] to contour[end] with its end
// tangents fixed; `stretch` receives the points in between.
bool fitTangentialBezier(const std::vector<cv::Point2f>& contour, int start, int end, cv::Point2f& c1,
                         cv::Point2f& c2, std::vector<cv::Point2f>& stretch);
// Corrects control points that lie on opposite sides of the stretch's chord.
void adjust2ControlPoints(std::vector<cv::Point2f> stretch, cv::Point2f& c1, cv::Point2f& c2);
// A closed Bezier chain around one contour of pixel centres; empty on
// failure. A single pixel becomes a circle of radius 0.5, two pixels a
// capsule of radius 0.5 around both.
std::vector<cv::Point2f> contour2bezeirPoints(const cv::Mat& imageSrc, const cv::Mat& imageWork,
                                              const std::vector<cv::Point>& contour);

// Settings of the shared fitting pipeline; the stroke vectoriser fits float
// contours without an image, clamped to its own drawing size.
struct BezierFitOptions {
  cv::Size clamp;                // points clamped into [0, w - 1] x [0, h - 1]; empty: no clamp
  bool keepCorners = false;      // closing smoothing keeps far points (stroke outlines)
  int twoPointLogLimit = -1;     // occurrences of the two-point info line; -1: every time
};
std::vector<cv::Point2f> fitContourBezier(std::vector<cv::Point2f> contour, const BezierFitOptions& options);
// The contour offset of the pipeline on float points.
std::vector<cv::Point2f> adjustContourPoints(const std::vector<cv::Point2f>& contour, double distance,
                                             const BezierFitOptions& options);
// Closed three-point mean that keeps the middle point where the mean is
// farther than 7 from it.
std::vector<cv::Point2f> smoothContourKeepCorners(const std::vector<cv::Point2f>& points);

// ---- Contour edge points and point filters ---------------------------------------

// The boundary along pixel edges around a contour of pixel centres.
std::vector<cv::Point2f> getContour2EdgePoints(const std::vector<cv::Point>& contour, const cv::Mat& image);
// The pixel-edge boundary thinned to unit spacing and smoothed.
std::vector<cv::Point2f> adjustContour2EdgePoints(const std::vector<cv::Point>& contour, const cv::Mat& image,
                                                  double distance);
// Each point moved `distance` towards neighbouring ink (pixels other than 255).
std::vector<cv::Point2f> tightenContourPoints(const cv::Mat& image, const std::vector<cv::Point>& contour,
                                              double distance);
// Runs of points closer than one pixel merged into one.
std::vector<cv::Point2f> eroseSamePoints(const std::vector<cv::Point2f>& points);
// Removes the middle point of every diagonal corner.
void filterContourPoints(std::vector<cv::Point>& contour);
// Keeps a point only when it is at least `radius` from every point kept.
std::vector<cv::Point2f> dilutePointsSimple(const std::vector<cv::Point2f>& points, float radius);
// Pulls crossed control points and sharp joints of a chain into line.
std::vector<cv::Point2f> adjustControlPoints(const std::vector<cv::Point2f>& chain, double controlStep,
                                             double jointStep);
// b - a, plus n when b < a.
int getIndexDistance(int a, int b, int n);

// ---- Bitmap vectorisation -----------------------------------------------------------

// Traces every ink region (pixels other than 255) of an 8-bit one-channel
// image and writes the outlines as filled paths to a ".pdfStream", ".eps" or
// ".svg" file. 1 on success, -1 on every refusal (logged).
// The file is opened by its name ("a+" when appending, else "w"), never
// through a link at its last name and only as a regular file.
int bitmapVectorization(const char* fileName, const cv::Mat& imageSrc, cv::Rect rect, uint8_t c1, uint8_t c2,
                        uint8_t c3, uint8_t c4, bool append, bool header, double scale);
// The same into a stream the caller opened and keeps (flushed, not closed);
// `fileName` names the stream's file and chooses the format by its suffix,
// nothing is opened by it. Appending writes after what the stream's file
// holds; otherwise a regular file behind the stream is cut first.
int bitmapVectorizationTo(FILE* file, const char* fileName, const cv::Mat& imageSrc, cv::Rect rect, uint8_t c1,
                          uint8_t c2, uint8_t c3, uint8_t c4, bool append, bool header, double scale);
