/*
 * Turns an 8-bit bitmap into filled outlines in a PDF content stream, an EPS file or an SVG file.
 * vectorizeBitmap marks the pixels that are not 255 as ink, traces their contours and passes them
 * to fitContourBezier, which offsets and smooths a contour, picks key points and fits one cubic
 * between neighbouring keys. The result is a chain: a start point, then groups of two control
 * points and an end point, which the path writers turn into text. A contour that can't be fitted
 * gives an empty chain, which the writers log and skip. Other functions here filter contour points
 * or trace pixel edges.
 */
#include "trace/tracing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/types.h>
#include <unistd.h>

#include "tools/pagerange.h"
#include "tools/simplemath.h"
#include "tools/ulog.h"
#include "vectorfile.h"

// Curves written so far to the current SVG path, used to place line breaks. curve2svgFile and the
// bitmap vectoriser share it, and the vectoriser sets it back to 0 after a path.
int stringOutCount = 0;

// dropSvgDocumentEnd compares the end of a file with exactly this text before cutting it off, so a
// file ended with different text can't be continued cleanly.
const char* const SVG_DOCUMENT_END = "\n </svg>\n";

namespace {

// Constants of the fitting pipeline.
constexpr double OFFSET_DISTANCE = 0.43;
// How far, in pixels, the contour may stray from the polygon of its key points.
constexpr double KEY_TOLERANCE = 0.8;
// In degrees. A key point with a wider angle than this is no corner and gets smoothed like
// ordinary points.
constexpr double SMOOTH_KEY_ANGLE = 150.0;
// A control point farther than this from its chord causes a second fit without fixed tangents.
constexpr double REFIT_DISTANCE = 1.0;
// A stretch that weaves across its chord but stays this close to it is drawn as a straight line.
constexpr double STRAIGHT_TOLERANCE = 0.4;
constexpr float DOT_RADIUS = 0.5f;
// How far a control point lies from the end of its quarter arc, measured along the tangent there.
constexpr float DOT_CONTROL = 0.26f;
constexpr double FALLBACK_SMOOTH = 0.5;

float norm2f(const cv::Point2f& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// Distance of p to the line through a and b.
float distanceToLine(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& p) {
  return norm2f(p - FindFoot(a, b, p));
}

// (a - p) x (b - p).
double side(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& p) {
  // The sign tells on which side of the line p lies, and 0 means on it. With a = (0, 0) and b =
  // (2, 0), p = (1, 1) gives 2 and p = (1, -1) gives -2.
  const cv::Point2f u = a - p;
  const cv::Point2f v = b - p;
  return static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x;
}

// Cosine-rule angle at q in radians, with the guards of getAngle.
double angleRadians(const cv::Point2f& p, const cv::Point2f& q, const cv::Point2f& r) {
  const float a = norm2f(q - p);
  const float b = norm2f(r - q);
  const float c = norm2f(r - p);
  const double num = static_cast<double>(a) * a + static_cast<double>(b) * b - static_cast<double>(c) * c;
  // The small term avoids 0 / 0 when two points coincide: the quotient is then 0 and the angle a
  // right angle.
  const double den = 2.0 * a * b + 1e-8;
  double angle = std::acos(num / den);
  // Rounding can push the quotient just past 1 or -1, where acos has no value; the inverse
  // quotient lies just inside the range.
  if (std::isnan(angle)) angle = std::acos(den / num);
  return angle;
}

// A size without area means no clamping. Otherwise the largest coordinate is the last pixel index,
// so a width of 100 allows x up to 99.
cv::Point2f clampPoint(cv::Point2f p, const cv::Size& size) {
  if (size.width <= 0 || size.height <= 0) return p;
  p.x = std::clamp(p.x, 0.0f, static_cast<float>(size.width - 1));
  p.y = std::clamp(p.y, 0.0f, static_cast<float>(size.height - 1));
  return p;
}

std::vector<cv::Point2f> toFloat(const std::vector<cv::Point>& points) {
  std::vector<cv::Point2f> out;
  out.reserve(points.size());
  for (const auto& p : points) out.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  return out;
}

// A negative limit allows each message and leaves the counter alone. A limit of 3 lets the first
// three calls through, since fetch_add returns the count before the call.
bool logAllowed(std::atomic<int>& counter, int limit) {
  if (limit < 0) return true;
  return counter.fetch_add(1) < limit;
}

// Returns the simplified polygon, or the contour itself when fewer than three vertices remain.
// Either way the keys are exact copies of contour points, which getKeyPointIndexAndFlag needs
// because it looks them up by equality.
std::vector<cv::Point2f> keyPointsClamped(std::vector<cv::Point2f>& contour, double tolerance, bool closed,
                                          const cv::Size& clamp, int logLimit) {
  static std::atomic<int> twoPointLogs{0};
  if (contour.empty()) {
    LOG(ERROR) << "bad points";
    return {};
  }
  std::vector<cv::Point2f> polygon;
  cv::approxPolyDP(contour, polygon, tolerance, closed);
  if (polygon.size() >= 3) return polygon;
  if (contour.size() == 2) {
    if (logAllowed(twoPointLogs, logLimit)) LOG(INFO) << "contourPoints.size() == 2, add new point";
    // Two points enclose no area, so a third is added beside their midpoint: (4, 6) and (8, 6) get
    // (7, 5). It is added to the caller's contour, not only to the result, so that the new key can
    // be found there later.
    const float mx = std::nearbyint((contour[0].x + contour[1].x) / 2.0f);
    const float my = std::nearbyint((contour[0].y + contour[1].y) / 2.0f);
    contour.push_back(clampPoint(cv::Point2f(mx + 1.0f, my - 1.0f), clamp));
  }
  return contour;
}

// The four quarter arcs of a circle of radius 0.5 around a single pixel.
std::vector<cv::Point2f> dotChain(const cv::Point2f& c, const cv::Size& clamp) {
  const float r = DOT_RADIUS;
  const float k = DOT_CONTROL;
  // One start point and four groups of three. The last offset repeats the first, which closes the
  // outline.
  const float offsets[13][2] = {{0, -r}, {-k, -r}, {-r, -k}, {-r, 0}, {-r, k}, {-k, r}, {0, r},
                                {k, r},  {r, k},   {r, 0},   {r, -k}, {k, -r}, {0, -r}};
  std::vector<cv::Point2f> chain;
  for (const auto& o : offsets) chain.push_back(clampPoint(cv::Point2f(c.x + o[0], c.y + o[1]), clamp));
  return chain;
}

// The four cubic Bernstein weights at t.
std::array<double, 4> bernstein(double t) {
  // The weights add up to 1. At t = 0 only the first is non-zero and at t = 1 only the last, so a
  // cubic starts and ends exactly on its outer points.
  const double u = 1 - t;
  return {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
}

// A closed chain at distance 0.5 around the segment between two pixel
// centres: two half circles joined by straight sides.
std::vector<cv::Point2f> capsuleChain(const cv::Point2f& a, const cv::Point2f& b, const cv::Size& clamp) {
  const cv::Point2f d = b - a;
  // Divides by the length of the segment, so a and b must differ; fitContourBezier checks that
  // before calling.
  const cv::Point2f u = d / norm2f(d) * DOT_RADIUS;
  const cv::Point2f n(-u.y, u.x);
  // A ratio here, not a length, because the vectors it multiplies already have the length
  // DOT_RADIUS.
  const float k = DOT_CONTROL / DOT_RADIUS;
  std::vector<cv::Point2f> chain{a + n};
  auto straight = [&](const cv::Point2f& from, const cv::Point2f& to) {
    // Controls at one and two thirds of the way make the cubic an exact straight line.
    chain.push_back(from + (to - from) / 3.0f);
    chain.push_back(from + (to - from) * (2.0f / 3.0f));
    chain.push_back(to);
  };
  // Quarter arc around c from c + r * p to c + r * q.
  auto arc = [&](const cv::Point2f& c, const cv::Point2f& p, const cv::Point2f& q) {
    chain.push_back(c + p + q * k);
    chain.push_back(c + q + p * k);
    chain.push_back(c + q);
  };
  // Runs along one side from a to b, around b, back along the other side and around a to the
  // start. Two sides and four quarter arcs give 1 + 6 * 3 = 19 points.
  straight(a + n, b + n);
  arc(b, n, u);
  arc(b, u, -n);
  straight(b - n, a - n);
  arc(a, -n, -u);
  arc(a, -u, n);
  for (auto& p : chain) p = clampPoint(p, clamp);
  return chain;
}

// Free least-squares cubic through v with fixed ends; false when the solve fails.
bool freeFit(const std::vector<cv::Point2f>& v, cv::Point2f& c1, cv::Point2f& c2) {
  // Needs at least two different interior parameters. Three points offer only t = 0.5, where both
  // inner weights are 0.375 and the equations are singular, so fitContourBezier expands three
  // points to five first. When the solve fails, c1 and c2 keep the values the caller passed in.
  const int m = static_cast<int>(v.size());
  const cv::Point2f p0 = v.front();
  const cv::Point2f p3 = v.back();
  cv::Mat a = cv::Mat::zeros(4, 4, CV_64F);
  cv::Mat rhs = cv::Mat::zeros(4, 1, CV_64F);
  for (int i = 0; i < m; ++i) {
    const auto [b0, b1, b2, b3] = bernstein(static_cast<double>(i) / (m - 1));
    // What remains of the point once the fixed ends have contributed; the two control points have
    // to explain this rest.
    const double ex = v[i].x - b0 * p0.x - b3 * p3.x;
    const double ey = v[i].y - b0 * p0.y - b3 * p3.y;
    a.at<double>(0, 0) += b1 * b1;
    a.at<double>(0, 1) += b1 * b2;
    a.at<double>(1, 1) += b2 * b2;
    rhs.at<double>(0) += b1 * ex;
    rhs.at<double>(1) += b2 * ex;
    rhs.at<double>(2) += b1 * ey;
    rhs.at<double>(3) += b2 * ey;
  }
  // x and y are independent but share the same weights, so the 2 x 2 block is copied for y. The
  // unknowns are ordered c1.x, c2.x, c1.y, c2.y, which is why c1 is read from entries 0 and 2.
  a.at<double>(1, 0) = a.at<double>(0, 1);
  a.at<double>(2, 2) = a.at<double>(0, 0);
  a.at<double>(2, 3) = a.at<double>(3, 2) = a.at<double>(0, 1);
  a.at<double>(3, 3) = a.at<double>(1, 1);
  cv::Mat s;
  if (!cv::solve(a, rhs, s, cv::DECOMP_LU)) {
    LOG(ERROR) << "fail to solve, size is " << m;
    return false;
  }
  c1 = cv::Point2f(static_cast<float>(s.at<double>(0)), static_cast<float>(s.at<double>(2)));
  c2 = cv::Point2f(static_cast<float>(s.at<double>(1)), static_cast<float>(s.at<double>(3)));
  return true;
}

// The checks of both chain writers; logs what is wrong.
bool chainWritable(FILE* file, const std::vector<cv::Point2f>& chain) {
  if (file == nullptr) {
    LOG(ERROR) << "file is null";
    return false;
  }
  if (chain.size() < 2) {
    LOG(ERROR) << "bezielCurvePoints.size() <2";
    return false;
  }
  return true;
}

}  // namespace

// ---- Number and colour texts -------------------------------------------------

std::string formatFixed(double value) {
  // Room for the largest double: 309 digits, a sign, a point and six decimals. to_chars ignores
  // the locale, so the decimal separator is a point, as PDF, EPS and SVG require.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return "0.000000";
  return std::string(buffer, result.ptr);
}

// The alpha is not written as a number but selects a named graphics state: 128 gives "/QVK128
// gs". The PDF that uses the stream has to define that name in its resources.
std::string pdfColourText(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return formatFixed(red / 255.0) + " " + formatFixed(green / 255.0) + " " + formatFixed(blue / 255.0) +
         " rg\n/QVK" + std::to_string(alpha) + "  gs\n";
}

std::string epsColourText(uint8_t red, uint8_t green, uint8_t blue) {
  // Black is what the brightest component lacks, and the other three inks are not reduced by it.
  // Pure red gives 0 1 1 0, and black gives 1 1 1 1.
  const int k = 255 - std::max({red, green, blue});
  return formatFixed((255 - red) / 255.0) + " " + formatFixed((255 - green) / 255.0) + " " +
         formatFixed((255 - blue) / 255.0) + " " + formatFixed(k / 255.0) + " k\n";
}

std::string svgColourText(uint8_t red, uint8_t green, uint8_t blue) {
  // Two hex digits per component, high half first: 255, 128, 0 gives "ff8000".
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : {red, green, blue}) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// ---- Headers -----------------------------------------------------------------

void writeEpsHeader(FILE* file, int width, int height) {
  // Defines the short operators that the body uses. Between *u and *U the operator f only notes
  // that a fill is wanted; *U then fills the collected path once with eofill, so inner contours
  // become holes. Where setcmykcolor does not exist, a replacement based on setrgbcolor is
  // defined.
  static const char* const prolog[] = {
      "/GSexport 100 dict def GSexport begin",
      "/h {closepath} def",
      "/m {moveto} def",
      "/c {curveto} def",
      "/l {lineto} def",
      "/k {setcmykcolor} def",
      "/K {setcmykcolor} def",
      "/*u {/oper_kind -1 def} def",
      "/*U {*U*f *U*d *U*c} def",
      "/f {/oper_kind 0 def} def",
      "/*U*f {0 oper_kind eq {eofill} if} def",
      "/s {closepath /oper_kind 1 def} def",
      "/S {/oper_kind 1 def} def",
      "/*U*d {1 oper_kind eq {stroke} if} def",
      "/W {} def",
      "/n {/oper_kind 2 def} def",
      "/*U*c {2 oper_kind eq {eoclip newpath} if} def",
      "/w {setlinewidth} def",
      "/j {setlinejoin} def",
      "/J {setlinecap} def",
      "/M {setmiterlimit} def",
      "/d {setdash} def",
      "/setcmykcolor where {pop}",
      " {/setcmykcolor {1 sub /mf exch def",
      " 3 {mf add neg dup 0 lt {pop 0} if 3 1 roll} repeat",
      " setrgbcolor} def} ifelse",
      "/q {gsave} def",
      "/Q {grestore} def",
  };
  std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 1 " + std::to_string(width - 1) + " " +
                     std::to_string(height - 1) + "\n%%EndComments  \n%%BeginProlog  \n";
  for (const char* line : prolog) text += std::string(line) + "  \n";
  text += "%%EndProlog  \n%%BeginSetup  \n%%EndSetup  \n";
  vectorFilePut(file, text);
}

void writeSvgHeader(FILE* file, int width, int height, bool xlinkNamespace) {
  std::string text = "<?xml version=\"1.0\" standalone=\"no\"?>\n";
  text += std::string("<!-- Created with pennibrix, by ") + VECTOR_MAKER_NAME + "(" + VECTOR_MAKER_ADDRESS +
          ")--> \n";
  text += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\"\n";
  text += " \"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n";
  // The xlink prefix has to be declared here if later content uses attributes such as xlink:href.
  if (xlinkNamespace) {
    text += "<svg xmlns=\"http://www.w3.org/2000/svg\"  xmlns:xlink=\"http://www.w3.org/1999/xlink\" \n";
  } else {
    text += "<svg     xmlns=\"http://www.w3.org/2000/svg\"\n";
  }
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  // The viewBox has the same numbers as the size in points, so one user unit is one point and the
  // path coordinates need no further transform.
  text += " version=\"1.0\" width=\"" + w + "pt\" height=\"" + h + "pt\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  vectorFilePut(file, text);
}

// ---- Path writers --------------------------------------------------------------

void writeBezierChain(FILE* file, float height, const std::vector<cv::Point2f>& chain, double scale) {
  if (!chainWritable(file, chain)) return;
  // PDF and EPS count y upwards from the bottom, images downwards from the top. With height 100
  // and scale 2, the point (10, 30) becomes 20 and (100 - 30) * 2 = 140.
  auto point = [&](const cv::Point2f& p) {
    return formatFixed(p.x * scale) + " " + formatFixed(static_cast<float>(height - p.y) * scale);
  };
  std::string text = point(chain[0]) + " m\n";
  // Starts at the end point of the first curve and advances by whole curves; points left over from
  // an incomplete group are not written.
  for (size_t k = 3; k < chain.size(); k += 3) {
    text += point(chain[k - 2]) + " " + point(chain[k - 1]) + " " + point(chain[k]) + " c\n";
  }
  vectorFilePut(file, text);
}

void curve2file(FILE* file, const cv::Mat& image, const cv::Rect&, const std::vector<cv::Point2f>& chain,
                double scale) {
  writeBezierChain(file, static_cast<float>(image.rows), chain, scale);
}

// A flag says how its point is reached: 0 moves there, 1 draws a line, 2 draws a curve whose
// control points come from the neighbouring points. Other flags write nothing, though the point
// still serves as a neighbour.
void writeFlaggedPath(FILE* file, int height, const std::vector<cv::Point2f>& points,
                      const std::vector<IndexAndFlag>& flags) {
  if (file == nullptr) {
    LOG(ERROR) << "file is null";
    return;
  }
  if (points.size() != flags.size()) {
    LOG(ERROR) << "bezielCurvePoints.size()!=indexAndFlags.size()";
    return;
  }
  const int n = static_cast<int>(points.size());
  auto xy = [&](const cv::Point2f& p) { return formatFixed(p.x) + " " + formatFixed(height - p.y); };
  std::string text;
  for (int i = 0; i < n; ++i) {
    switch (flags[i].flag) {
      case 0: text += xy(points[i]) + " m\n"; break;
      case 1: text += xy(points[i]) + " l\n"; break;
      case 2: {
        // The double remainder keeps a negative index inside the list: i = 0 with five points
        // gives 3.
        const cv::Point2f p0 = points[((i - 2) % n + n) % n];
        const cv::Point2f p1 = points[((i - 1) % n + n) % n];
        const cv::Point2f p2 = points[i];
        const cv::Point2f p3 = points[(i + 1) % n];
        const float a = norm2f(p1 - p0);
        const float b = norm2f(p2 - p1);
        const float c = norm2f(p3 - p2);
        const cv::Point2d m1 = (cv::Point2d(p0) + cv::Point2d(p1)) / 2.0;
        const cv::Point2d m2 = (cv::Point2d(p1) + cv::Point2d(p2)) / 2.0;
        const cv::Point2d m3 = (cv::Point2d(p2) + cv::Point2d(p3)) / 2.0;
        // The ratio divides the line between two edge midpoints according to the edge lengths; the
        // small term avoids a division by zero when points coincide.
        const double k1 = a / (a + b + 0.00001);
        const double k2 = b / (b + c + 0.00001);
        // The control leaves p1 parallel to the line between the midpoints of the two edges
        // meeting there. The curve before it uses the same line for its second control, in the
        // opposite direction, so consecutive curves join without a kink. The factor 0.3 sets how
        // far the controls reach.
        const cv::Point2d d1 = cv::Point2d(p1) + 0.3 * (m2 - (m1 + (m2 - m1) * k1));
        const cv::Point2d d2 = cv::Point2d(p2) + 0.3 * (m2 - (m2 + (m3 - m2) * k2));
        const cv::Point2f c1(static_cast<float>(d1.x), static_cast<float>(d1.y));
        const cv::Point2f c2(static_cast<float>(d2.x), static_cast<float>(d2.y));
        text += xy(c1) + " " + xy(c2) + " " + xy(p2) + " c\n";
        break;
      }
      default: break;
    }
  }
  vectorFilePut(file, text);
}

void curve2file(FILE* file, const cv::Mat& image, const cv::Rect&, const std::vector<cv::Point2f>& points,
                const std::vector<IndexAndFlag>& flags) {
  writeFlaggedPath(file, image.rows, points, flags);
}

void writeSvgChain(FILE* file, const std::vector<cv::Point2f>& chain, double scale, int& counter) {
  if (!chainWritable(file, chain)) return;
  std::string text = "M" + formatFixed(chain[0].x * scale) + "," + formatFixed(chain[0].y * scale) + " ";
  // The relative command c measures its three points from the start of the curve, so s moves on to
  // the end point after each one. SVG counts y downwards like the image, so nothing is flipped.
  cv::Point2f s = chain[0];
  auto rel = [&](const cv::Point2f& p) {
    const cv::Point2f d = p - s;
    return formatFixed(d.x * scale) + "," + formatFixed(d.y * scale);
  };
  for (size_t k = 3; k < chain.size(); k += 3) {
    text += "c" + rel(chain[k - 2]) + " " + rel(chain[k - 1]) + " " + rel(chain[k]) + " ";
    s = chain[k];
    // Breaks the line after every second curve. The counter belongs to the caller, so the rhythm
    // carries on over the several chains of one path.
    ++counter;
    if (counter % 2 == 0) text += "\n";
  }
  vectorFilePut(file, text);
}

void curve2svgFile(FILE* file, const cv::Mat&, const cv::Rect&, const std::vector<cv::Point2f>& chain, double scale) {
  writeSvgChain(file, chain, scale, stringOutCount);
}

// The leading quote closes the d attribute that the caller opened. The even-odd rule turns nested
// contours into holes, and a negative opacity leaves that property out.
std::string svgPathStyleEnd(const std::string& colour, double opacity) {
  if (opacity < 0) return "\" style=\"fill-rule:evenodd;fill:#" + colour + " \"  />\n";
  return "\" style=\"fill-rule:evenodd;fill:#" + colour + ";opacity:" + formatFixed(opacity) + "; \"  />\n";
}

// ---- Contour key points and Bezier fitting -------------------------------------

double getAngle(const cv::Point2f& p, const cv::Point2f& q, const cv::Point2f& r) {
  // Angle at the middle point q in degrees: near 180 on a straight run, near 90 at a square
  // corner.
  return angleRadians(p, q, r) * 180.0 / 3.1415;
}

// Copies the points from start forward to end, both included, across the end of the list if
// needed. With ten points, 8 to 1 gives indices 8, 9, 0, 1. Equal indices give a single point, not
// the whole contour.
std::vector<cv::Point2f> getContourPointsBetween2Points(const std::vector<cv::Point2f>& contour, int start, int end) {
  const int n = static_cast<int>(contour.size());
  if (n == 0) LOG(ERROR) << "bad  contour points size ";
  // Negative indices are refused like indices past the end.
  if (start < 0 || end < 0 || start >= n || end >= n) {
    LOG(ERROR) << "bad size and index " << n << "  start index " << start << " endindex " << end;
    return {};
  }
  std::vector<cv::Point2f> out;
  if (start <= end) {
    out.assign(contour.begin() + start, contour.begin() + end + 1);
  } else {
    out.assign(contour.begin() + start, contour.end());
    out.insert(out.end(), contour.begin(), contour.begin() + end + 1);
  }
  return out;
}

std::vector<cv::Point2f> getContourKeyPoints(std::vector<cv::Point2f>& contour, double tolerance, bool closed,
                                             const cv::Mat& image) {
  // An empty image switches clamping off. The contour is taken by non-const reference because a
  // two-point contour gains a third point.
  const cv::Size clamp = image.empty() ? cv::Size() : cv::Size(image.cols, image.rows);
  return keyPointsClamped(contour, tolerance, closed, clamp, -1);
}

// Finds each key in the contour and flags the contour points: -1 for an ordinary point, 1 for a
// corner, 0 for a key with a wide angle. A key that isn't found is skipped, so keyIndex can be
// shorter than keyPoints; callers compare the sizes before pairing them.
void getKeyPointIndexAndFlag(const std::vector<cv::Point2f>& keyPoints, const std::vector<cv::Point2f>& contour,
                             std::vector<int>& keyIndex, std::vector<int>& flags) {
  const int k = static_cast<int>(keyPoints.size());
  const int n = static_cast<int>(contour.size());
  if (k <= 0 || n <= 0) {
    LOG(ERROR) << "thisContourKeyPointsSize <= 0 || thisContourPointsSize <= 0 ";
    return;
  }
  keyIndex.clear();
  flags.assign(n, -1);
  int first = 0;
  for (int i = 0; i < k; ++i) {
    if (std::find(contour.begin(), contour.end(), keyPoints[i]) != contour.end()) {
      first = i;
      break;
    }
  }
  // The search continues from the last match instead of the start. The contour of a one-pixel-wide
  // line can pass the same pixel twice, and this way keys given in contour order get indices in
  // contour order.
  int position = 0;
  for (int v = 0; v < k; ++v) {
    const cv::Point2f& key = keyPoints[(first + v) % k];
    for (int j = 0; j < n; ++j) {
      const int at = (position + j) % n;
      if (contour[at] == key) {
        keyIndex.push_back(at);
        flags[at] = 1;
        position = at;
        break;
      }
    }
  }
  if (static_cast<int>(flags.size()) != n) {
    LOG(ERROR) << "bad size";
    return;
  }
  // The angle pass reads only indices that were found.
  const int found = static_cast<int>(keyIndex.size());
  // An angle needs three different keys; with fewer, the keys found stay corners.
  if (found < 3) return;
  for (int i = 0; i < found; ++i) {
    const cv::Point2f& prev = contour[keyIndex[(i + found - 1) % found]];
    const cv::Point2f& cur = contour[keyIndex[i]];
    const cv::Point2f& next = contour[keyIndex[(i + 1) % found]];
    if (getAngle(prev, cur, next) > SMOOTH_KEY_ANGLE) flags[keyIndex[i]] = 0;
  }
}

std::vector<cv::Point2f> smoothNonCornerPoints(const std::vector<cv::Point2f>& points, const std::vector<int>& flags) {
  std::vector<cv::Point2f> out = points;
  if (flags.size() != points.size()) {
    LOG(ERROR) << "bad para";
    return out;
  }
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    // Only corners stay fixed. The mean is read from the input and not from the output, so a point
    // already smoothed doesn't influence the next one.
    if (flags[i] >= 1) continue;
    out[i] = (points[(i + n - 1) % n] + points[i] + points[(i + 1) % n]) / 3.0f;
  }
  return out;
}

std::vector<cv::Point2f> averagePointsForward(const std::vector<cv::Point2f>& points) {
  const size_t n = points.size();
  std::vector<cv::Point2f> out(n);
  // The mean at i is centred on point i + 1, so a pass shifts the numbering by one. On a closed
  // contour this only changes where the list starts, but indices taken before the call no longer
  // match.
  for (size_t i = 0; i < n; ++i) out[i] = (points[i] + points[(i + 1) % n] + points[(i + 2) % n]) / 3.0f;
  return out;
}

std::vector<cv::Point2f> smoothContourKeepCorners(const std::vector<cv::Point2f>& points) {
  const size_t n = points.size();
  std::vector<cv::Point2f> out(n);
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f b = points[(i + 1) % n];
    const cv::Point2f m = (points[i] + b + points[(i + 2) % n]) / 3.0f;
    // When the mean would pull the middle point more than 7 away, as at a sharp tip between long
    // edges, the point itself is kept.
    out[i] = norm2f(m - b) > 7.0f ? b : m;
  }
  return out;
}

std::vector<cv::Point2f> adjustContourPoints(const std::vector<cv::Point2f>& contour, double d,
                                             const BezierFitOptions& options) {
  std::vector<cv::Point2f> pts = contour;
  if (pts.size() <= 1 || std::fabs(d) < 0.01) return pts;
  const size_t inputSize = pts.size();
  std::vector<cv::Point2f> keys = keyPointsClamped(pts, KEY_TOLERANCE, true, options.clamp, options.twoPointLogLimit);
  // More keys than input points means that a two-point contour just gained its third point; that
  // triangle is returned without a shift.
  if (keys.size() > inputSize) return keys;
  std::vector<int> index;
  std::vector<int> flags;
  getKeyPointIndexAndFlag(keys, pts, index, flags);
  std::vector<cv::Point2f> smooth = smoothNonCornerPoints(smoothNonCornerPoints(pts, flags), flags);
  // From here on keys[i] and index[i] must describe the same vertex, so a key that wasn't found
  // ends the work.
  if (index.size() != keys.size() || index.empty()) {
    LOG(ERROR) << "error size";
    return {};
  }
  const size_t n = keys.size();
  for (size_t i = 0; i < n; ++i) keys[i] = smooth[index[i]];

  std::vector<cv::Point2f> unit(n);
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f e = keys[(i + 1) % n] - keys[i];
    const float len = norm2f(e);
    // Coinciding keys get a zero direction, since a division by their distance would give
    // not-a-number.
    unit[i] = len > 0 ? e / len : cv::Point2f(0, 0);
  }
  std::vector<cv::Point2f> shifted(n);
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f u0 = unit[(i + n - 1) % n];
    const cv::Point2f u1 = unit[i];
    const float c = static_cast<float>(static_cast<double>(u0.x) * u1.y - static_cast<double>(u0.y) * u1.x);
    cv::Point2f s = keys[i];
    if (c != 0 && !std::isnan(c)) {
      // Moves the vertex to where both neighbouring edges, each shifted by d, meet again; c is the
      // sine of the turn. Directions (1, 0) and (0, 1) with d = 0.43 give c = 1 and a shift of
      // (-0.43, 0.43), which is 0.43 away from either edge. An edge running down a left side,
      // direction (0, 1), thus moves left.
      s = keys[i] + (u1 - u0) * static_cast<float>(d / c);
    } else if (u0.dot(u1) > 0) {
      // Edges in line: both shift along the same normal.
      s = keys[i] + cv::Point2f(-u1.y, u1.x) * static_cast<float>(d);
    } else if (u0.dot(u1) < 0) {
      // The contour turns back (a one-pixel-wide line): the vertex moves past
      // the end so that the two sides of the line stay apart.
      s = keys[i] + u0 * static_cast<float>(d);
    }
    // A nearly straight corner divides by a cross product near 0: a shift
    // past float (or not-a-number) keeps the corner where it is.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || s.x < 0 || s.y < 0) s = keys[i];
    const cv::Point2f move = s - keys[i];
    const float len = norm2f(move);
    // Limits the spike at sharp corners. The square corner above would move by 0.61, more than
    // 0.44, and is cut to 1.1 * 0.43 = 0.473 in the same direction.
    if (len > d + 0.01) s = keys[i] + move * static_cast<float>(1.1 * d / len);
    shifted[i] = s;
  }

  std::vector<cv::Point2f> out;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    std::vector<cv::Point2f> stretch = getContourPointsBetween2Points(smooth, index[i], index[j]);
    if (stretch.empty()) break;
    const cv::Point2f si = shifted[i];
    const cv::Point2f sj = shifted[j];
    const float sLen = norm2f(sj - si);
    // Two keys shifted onto the same place leave no direction to map onto. The walk stops there
    // and keeps the stretches collected so far.
    if (sLen == 0) {
      LOG(ERROR) << "bad distance" << pts.size();
      break;
    }
    const cv::Point2f chord = keys[j] - keys[i];
    const float kLen = norm2f(chord);
    for (size_t p = 1; p + 1 < stretch.size(); ++p) {
      // A chord without length has no direction to turn, so the inner points only follow the shift
      // of their key.
      if (kLen == 0) {
        stretch[p] += si - keys[i];
        continue;
      }
      const float s = sLen / kLen;
      // Where the end of the chord would land if it were only moved and scaled. The angle at si
      // between this point and sj is the rotation still needed for the inner points.
      const cv::Point2f e = si + chord * s;
      const cv::Point2f w = sj - si;
      double theta = angleRadians(e, si, sj);
      const cv::Point2f se = si - e;
      // The cross product counts as positive from 1 on (its integer part
      // above 0); compared as a float, so a value that is not a number or
      // far past any page is never converted.
      if (w.y * se.x - w.x * se.y >= 1.0f) theta = -theta;
      const cv::Point2f q = (stretch[p] - keys[i]) * s;
      const float ct = static_cast<float>(std::cos(theta));
      const float st = static_cast<float>(std::sin(theta));
      stretch[p] = si + cv::Point2f(ct * q.x - st * q.y, st * q.x + ct * q.y);
    }
    stretch.front() = si;
    stretch.back() = sj;
    // A stretch starts on the point where the one before it ended, so that point is left out after
    // the first round.
    out.insert(out.end(), stretch.begin() + (out.empty() ? 0 : 1), stretch.end());
  }
  // The last stretch ends on the first point again; contours are kept without that repeat because
  // the index arithmetic wraps around.
  if (!out.empty()) out.pop_back();
  // With only a few points the averaging would shrink the outline noticeably, so short results
  // skip it.
  if (out.size() > 5) {
    if (options.keepCorners) {
      out = smoothContourKeepCorners(smoothContourKeepCorners(out));
    } else {
      out = averagePointsForward(averagePointsForward(out));
    }
  }
  return out;
}

std::vector<cv::Point2f> adjustContourPoints(const std::vector<cv::Point>& contour, const cv::Mat& image,
                                             double distance) {
  BezierFitOptions options;
  if (!image.empty()) options.clamp = cv::Size(image.cols, image.rows);
  return adjustContourPoints(toFloat(contour), distance, options);
}

// Fits a cubic whose control points may only slide along the tangents at both ends, which leaves
// two unknown lengths to solve for. Returns false when the stretch has fewer than two points;
// stretch is filled before that and the caller goes on using it.
bool fitTangentialBezier(const std::vector<cv::Point2f>& contour, int start, int end, cv::Point2f& c1,
                         cv::Point2f& c2, std::vector<cv::Point2f>& stretch) {
  stretch = getContourPointsBetween2Points(contour, start, end);
  if (stretch.empty()) {
    LOG(ERROR) << "segmentLinePoints.size()<1";
    return false;
  }
  if (stretch.size() == 1) return false;
  const int n = static_cast<int>(contour.size());
  // The tangents come from the contour neighbours on both sides of an end point, also outside the
  // stretch. Neighbouring stretches therefore share the same tangent at their common key and join
  // smoothly.
  const cv::Point2d t1 = contour[(start + 1) % n] - contour[(start + n - 1) % n];
  const cv::Point2d t2 = contour[(end + 1) % n] - contour[(end + n - 1) % n];
  const cv::Point2d p0 = stretch.front();
  const cv::Point2d p3 = stretch.back();
  const int m = static_cast<int>(stretch.size());
  double a11 = 0, a12 = 0, a22 = 0, r1 = 0, r2 = 0;
  for (int i = 0; i < m; ++i) {
    const auto [b0, b1, b2, b3] = bernstein(static_cast<double>(i) / (m - 1));
    // The distance left when both control points sit on their end points; the two lengths are
    // chosen to make up for it.
    const cv::Point2d r = cv::Point2d(stretch[i]) - (b0 + b1) * p0 - (b2 + b3) * p3;
    a11 += b1 * b1 * t1.dot(t1);
    a12 += b1 * b2 * t1.dot(t2);
    a22 += b2 * b2 * t2.dot(t2);
    r1 += b1 * t1.dot(r);
    r2 += b2 * t2.dot(r);
  }
  const cv::Matx22d a(a11, a12, a12, a22);
  const cv::Vec2d rhs(r1, r2);
  cv::Vec2d alpha;
  // A stretch of two points has only t = 0 and t = 1, where the inner weights vanish and the
  // matrix is all zero. The control points then fall on the ends, which draws a straight line.
  if (cv::solve(a, rhs, alpha, cv::DECOMP_LU)) {
    c1 = cv::Point2f(p0 + alpha[0] * t1);
    c2 = cv::Point2f(p3 + alpha[1] * t2);
  } else {
    c1 = cv::Point2f(p0);
    c2 = cv::Point2f(p3);
  }
  return true;
}

// Removes an S-bend that the contour itself doesn't have. Control points on the same side of the
// chord are left alone, and without inner points there is nothing to compare with.
void adjust2ControlPoints(std::vector<cv::Point2f> stretch, cv::Point2f& c1, cv::Point2f& c2) {
  const size_t m = stretch.size();
  if (m < 3) return;
  const cv::Point2f a = stretch.front();
  const cv::Point2f b = stretch.back();
  const double s1 = side(a, b, c1);
  const double s2 = side(a, b, c2);
  if (s1 * s2 > 0) return;
  const double t = side(a, b, stretch[1]);
  bool crosses = false;
  for (size_t i = 1; i + 1 < m; ++i) {
    if (t * side(a, b, stretch[i]) < 0) crosses = true;
  }
  if (crosses) {
    // The stretch really lies on both sides of its chord. If it stays close, the curve becomes a
    // straight line; one point farther away means a true S-shape, and the fit is kept.
    for (size_t i = 1; i + 1 < m; ++i) {
      if (distanceToLine(a, b, stretch[i]) > STRAIGHT_TOLERANCE) return;
    }
    c1 = a + (b - a) / 3.0f;
    c2 = a + (b - a) * (2.0f / 3.0f);
    return;
  }
  // The stretch bends to one side only, so the control point on the other side is mirrored across
  // the chord. For a chord from (0, 0) to (4, 0), a control at (1, -1) has its foot at (1, 0) and
  // moves to (1, 1).
  if (s1 * t < 0) {
    c1 = 2.0f * FindFoot(a, b, c1) - c1;
  } else {
    c2 = 2.0f * FindFoot(a, b, c2) - c2;
  }
}

// Returns a closed chain of 1 + 3k points for k keys, or an empty one when the contour is refused.
// Single pixels and two-pixel lines have no area to fit and get ready-made shapes instead.
std::vector<cv::Point2f> fitContourBezier(std::vector<cv::Point2f> contour, const BezierFitOptions& options) {
  if (!pageHoldsPoints(contour)) {
    LOG_FIRST_N(ERROR, 10) << "contour values out of range, not fitted";
    return {};
  }
  if (contour.size() == 2 && contour[0] != contour[1]) return capsuleChain(contour[0], contour[1], options.clamp);
  std::vector<cv::Point2f> pts = adjustContourPoints(contour, OFFSET_DISTANCE, options);
  std::vector<cv::Point2f> keys;
  // The keys are searched again because the shift and the smoothing have moved the points and
  // changed their numbering.
  if (!pts.empty()) keys = keyPointsClamped(pts, KEY_TOLERANCE, true, options.clamp, options.twoPointLogLimit);
  std::vector<int> index;
  std::vector<int> flags;
  if (!keys.empty()) getKeyPointIndexAndFlag(keys, pts, index, flags);
  const int k = static_cast<int>(keys.size());
  if (k < 1 || pts.empty()) {
    LOG(ERROR) << "thisContourKeyPointsSize <= 0 || thisContourPointsSize <= 0";
    return {};
  }
  if (static_cast<int>(index.size()) != k) {
    LOG(ERROR) << "points.size()<1 || points.size() != dstIndex.size()";
    return {};
  }
  // A one-point contour passes through the shift and the key search unchanged and arrives here as
  // it came in.
  if (pts.size() == 1) return dotChain(pts[0], options.clamp);

  std::vector<cv::Point2f> chain;
  chain.reserve(1 + 3 * k);
  // Round i fits from key i + 1 to key i + 2, so the chain begins at key 1. With three keys the
  // rounds run 1 to 2, 2 to 0 and 0 to 1, ending on the starting point.
  chain.push_back(keys[1 % k]);
  for (int i = 0; i < k; ++i) {
    const int a = (i + 1) % k;
    const int b = (i + 2) % k;
    cv::Point2f c1;
    cv::Point2f c2;
    std::vector<cv::Point2f> stretch;
    const bool fitted = fitTangentialBezier(pts, index[a], index[b], c1, c2, stretch);
    // Reached when both keys have the same index, so the stretch is a single point. The controls
    // are then derived from the four surrounding keys by the midpoint construction that
    // writeFlaggedPath also uses, with a reach of 0.5.
    if (!fitted) {
      const cv::Point2f p0 = keys[i];
      const cv::Point2f p1 = keys[a];
      const cv::Point2f p2 = keys[b];
      const cv::Point2f p3 = keys[(i + 3) % k];
      const cv::Point2f m01 = (p0 + p1) / 2.0f;
      const cv::Point2f m12 = (p1 + p2) / 2.0f;
      const cv::Point2f m23 = (p2 + p3) / 2.0f;
      const float l1 = norm2f(p1 - p0);
      const float l2 = norm2f(p2 - p1);
      const float l3 = norm2f(p3 - p2);
      const float k1 = static_cast<float>(l1 / (l1 + l2 + 1e-5));
      const float k2 = static_cast<float>(l2 / (l2 + l3 + 1e-5));
      const cv::Point2f q1 = m01 + (m12 - m01) * k1;
      const cv::Point2f q2 = m12 + (m23 - m12) * k2;
      c1 = p1 + (m12 - q1) * static_cast<float>(FALLBACK_SMOOTH);
      c2 = p2 + (m12 - q2) * static_cast<float>(FALLBACK_SMOOTH);
    } else if (stretch.size() >= 3) {
      const cv::Point2f la = pts[index[a]];
      const cv::Point2f lb = pts[index[b]];
      // A control point this far off the chord may make the curve bulge, so the fit is repeated
      // with both controls free. If that solve fails, the tangential result stays.
      if (distanceToLine(la, lb, c1) > REFIT_DISTANCE || distanceToLine(la, lb, c2) > REFIT_DISTANCE) {
        // The two added midpoints give freeFit the parameters 0.25, 0.5 and 0.75; the single inner
        // point alone can't determine two controls.
        if (stretch.size() == 3) {
          const std::vector<cv::Point2f> five = {stretch[0], (stretch[0] + stretch[1]) / 2.0f, stretch[1],
                                                 (stretch[1] + stretch[2]) / 2.0f, stretch[2]};
          freeFit(five, c1, c2);
        } else {
          freeFit(stretch, c1, c2);
        }
      }
    }
    adjust2ControlPoints(stretch, c1, c2);
    chain.push_back(c1);
    chain.push_back(c2);
    chain.push_back(keys[b]);
  }
  return chain;
}

// Only the size of imageSrc enters the fit, as the limit for added points and for the ready-made
// shapes. imageWork is merely checked for being empty.
std::vector<cv::Point2f> contour2bezeirPoints(const cv::Mat& imageSrc, const cv::Mat& imageWork,
                                              const std::vector<cv::Point>& contour) {
  if (imageSrc.empty() || imageWork.empty()) {
    LOG(ERROR) << "bad image return";
    return {};
  }
  if (contour.empty()) {
    LOG(ERROR) << "contourPoints.size() < 1";
    return {};
  }
  BezierFitOptions options;
  options.clamp = cv::Size(imageSrc.cols, imageSrc.rows);
  return fitContourBezier(toFloat(contour), options);
}

// ---- Contour edge points and point filters ---------------------------------------

namespace {

// One transition of the edge tracer: the pixel step it applies to, the edge points it adds and the
// state that follows. Only the first count entries of points are used.
struct EdgeStep {
  int dx;
  int dy;
  int count;
  // Offsets from the edge point where the tracer stood before the step, not from one entry to the
  // next.
  float points[3][2];
  int next;
};

// Transitions of the pixel-edge tracer per state (0 left, 2 down, 4 right,
// 6 up); a step absent from a state's row is a reversal.
const EdgeStep EDGE_STEPS[4][7] = {
    {{-1, 0, 1, {{-1, 0}}, 0},
     {0, 1, 2, {{-0.5f, 0.5f}, {-0.5f, 1.5f}}, 2},
     {0, -1, 1, {{-0.5f, -0.5f}}, 6},
     {1, 1, 3, {{-0.5f, 0.5f}, {0, 1}, {0.5f, 1.5f}}, 2},
     {1, -1, 1, {{0.5f, -0.5f}}, 6},
     {-1, 1, 2, {{-0.5f, 0.5f}, {-1, 1}}, 0},
     {-1, -1, 1, {{-0.5f, -0.5f}}, 6}},
    {{1, 0, 2, {{0.5f, 0.5f}, {1.5f, 0.5f}}, 4},
     {-1, 0, 1, {{-0.5f, 0.5f}}, 0},
     {0, 1, 1, {{0, 1}}, 2},
     {1, 1, 2, {{0.5f, 0.5f}, {1, 1}}, 2},
     {1, -1, 3, {{0.5f, 0.5f}, {1, 0}, {1.5f, -0.5f}}, 4},
     {-1, 1, 1, {{-0.5f, 0.5f}}, 0},
     {-1, -1, 1, {{-0.5f, -0.5f}}, 0}},
    {{1, 0, 1, {{1, 0}}, 4},
     {0, 1, 1, {{0.5f, 0.5f}}, 2},
     {0, -1, 2, {{0.5f, -0.5f}, {0.5f, -1.5f}}, 6},
     {1, 1, 1, {{0.5f, 0.5f}}, 2},
     {1, -1, 2, {{0.5f, -0.5f}, {1, -1}}, 4},
     {-1, 1, 1, {{-0.5f, 0.5f}}, 2},
     {-1, -1, 3, {{0.5f, -0.5f}, {0, -1}, {-0.5f, -1.5f}}, 6}},
    {{1, 0, 1, {{0.5f, -0.5f}}, 4},
     {-1, 0, 2, {{-0.5f, -0.5f}, {-1.5f, -0.5f}}, 0},
     {0, -1, 1, {{0, -1}}, 6},
     {1, 1, 1, {{0.5f, 0.5f}}, 4},
     {1, -1, 1, {{0.5f, -0.5f}}, 4},
     {-1, 1, 3, {{-0.5f, -0.5f}, {-1, 0}, {-1.5f, 0.5f}}, 0},
     {-1, -1, 2, {{-0.5f, -0.5f}, {-1, -1}}, 6}},
};

// These counters cap the log lines over the whole run of the process, not per contour.
std::atomic<int> edgeStepLogs{0};
std::atomic<int> edgeErrorLogs[4] = {{0}, {0}, {0}, {0}};
std::atomic<int> edgeShortLogs{0};

}  // namespace

std::vector<cv::Point2f> getContour2EdgePoints(const std::vector<cv::Point>& contour, const cv::Mat&) {
  if (contour.size() < 2) return toFloat(contour);
  const size_t n = contour.size();
  // The edge starts half a pixel left of and one pixel above the first contour point.
  cv::Point2f q(contour[0].x - 0.5f, contour[0].y - 1.0f);
  std::vector<cv::Point2f> out{q};
  int state = 0;
  // Step n returns to the first point and step n + 1 repeats the first move, so the traced edge
  // overlaps its own beginning.
  for (size_t k = 1; k <= n + 1; ++k) {
    const cv::Point step = contour[k % n] - contour[(k - 1) % n];
    if (state == 0) LOG(ERROR) << "pre dir = 0";
    const EdgeStep* found = nullptr;
    // The states are the even numbers 0 to 6, so half of one is its row in the table.
    for (const EdgeStep& e : EDGE_STEPS[state / 2]) {
      if (e.dx == step.x && e.dy == step.y) found = &e;
    }
    // A step that the row doesn't list adds no point and keeps the state, and tracing goes on with
    // the next pixel.
    if (found == nullptr) {
      if (edgeErrorLogs[state / 2].fetch_add(1) < 100) {
        LOG(ERROR) << "---------------error dir" << "[" << step.x / 2.0 << ", " << step.y / 2.0 << "]";
      }
    } else {
      const cv::Point2f start = q;
      for (int i = 0; i < found->count; ++i) {
        q = start + cv::Point2f(found->points[i][0], found->points[i][1]);
        out.push_back(q);
      }
      state = found->next;
    }
    if (edgeStepLogs.fetch_add(1) < 100) LOG(ERROR) << " cur dir is " << state;
  }
  return out;
}

// Traces the pixel edges, thins them out and smooths the result. The distance doesn't set a shift
// here: it only decides whether the final smoothing that keeps corners takes place.
std::vector<cv::Point2f> adjustContour2EdgePoints(const std::vector<cv::Point>& contour, const cv::Mat& image,
                                                  double distance) {
  if (contour.size() < 2) {
    if (edgeShortLogs.fetch_add(1) < 1000) LOG(ERROR) << "contourPointsSrc.size() " << contour.size();
    return toFloat(contour);
  }
  const std::vector<cv::Point2f> edge = getContour2EdgePoints(contour, image);
  std::vector<cv::Point2f> thin;
  for (const auto& p : edge) {
    bool keep = true;
    // A point is compared with all points kept so far, not just the last one. That also removes
    // the overlap at the end of the traced edge, at a cost that grows with the square of the
    // length.
    for (const auto& k : thin) {
      const cv::Point2f d = p - k;
      if (d.x * d.x + d.y * d.y < 1.0f) {
        keep = false;
        break;
      }
    }
    if (keep) thin.push_back(p);
  }
  if (thin.size() >= 6) thin = averagePointsForward(averagePointsForward(thin));
  if (std::fabs(distance) < 0.01) return thin;
  std::vector<cv::Point2f> keys = getContourKeyPoints(thin, KEY_TOLERANCE, true, image);
  std::vector<int> index;
  std::vector<int> flags;
  getKeyPointIndexAndFlag(keys, thin, index, flags);
  return smoothNonCornerPoints(smoothNonCornerPoints(thin, flags), flags);
}

std::vector<cv::Point2f> tightenContourPoints(const cv::Mat& image, const std::vector<cv::Point>& contour,
                                              double distance) {
  std::vector<cv::Point2f> out;
  out.reserve(contour.size());
  if (image.empty() || image.type() != CV_8UC1) return toFloat(contour);
  const int rows = image.rows;
  const int cols = image.cols;
  const float d = static_cast<float>(distance);
  for (const auto& p : contour) {
    // The clamped position is only for reading pixels; the point itself starts from its own
    // coordinates.
    const int x = std::clamp(p.x, 0, cols - 1);
    const int y = std::clamp(p.y, 0, rows - 1);
    float fx = static_cast<float>(p.x);
    float fy = static_cast<float>(p.y);
    // A neighbour with any value but 255 counts as ink and draws the point d towards it. Ink both
    // above and below cancels out. At the image border the lookup reads the pixel itself in place
    // of the missing neighbour.
    if (image.at<uint8_t>(std::max(y - 1, 0), x) != 255) fy -= d;
    if (image.at<uint8_t>(std::min(y + 1, rows - 1), x) != 255) fy += d;
    if (image.at<uint8_t>(y, std::max(x - 1, 0)) != 255) fx = p.x - d;
    if (image.at<uint8_t>(y, std::min(x + 1, cols - 1)) != 255) fx = p.x + d;
    fx = std::clamp(fx, 0.0f, static_cast<float>(cols - 1));
    fy = std::clamp(fy, 0.0f, static_cast<float>(rows - 1));
    out.emplace_back(fx, fy);
  }
  return out;
}

std::vector<cv::Point2f> eroseSamePoints(const std::vector<cv::Point2f>& points) {
  const size_t n = points.size();
  if (n <= 1) return points;
  std::vector<cv::Point2f> out;
  size_t i = 0;
  while (i + 1 < n) {
    // Points that differ by at least 1 in both directions are distinct, and the first of them is
    // kept as it is.
    if (std::fabs(points[i].x - points[i + 1].x) >= 1 && std::fabs(points[i].y - points[i + 1].y) >= 1) {
      out.push_back(points[i]);
      ++i;
      continue;
    }
    size_t k = i;
    // Extends the run while neighbouring points differ by at most 1 in both directions. If the
    // very next point is farther away, the run consists of point i alone.
    while (k + 1 < n && !(std::fabs(points[k].x - points[k + 1].x) > 1 || std::fabs(points[k].y - points[k + 1].y) > 1)) {
      ++k;
    }
    if (k + 1 >= n) break;
    int sx = 0;
    int sy = 0;
    for (size_t j = i; j <= k; ++j) {
      // Sums and mean are whole numbers: x values 3, 4, 4 give 11 / 3 = 3.
      sx = static_cast<int>(sx + points[j].x);
      sy = static_cast<int>(sy + points[j].y);
    }
    const int len = static_cast<int>(k - i + 1);
    out.emplace_back(static_cast<float>(sx / len), static_cast<float>(sy / len));
    i = k + 1;
  }
  return out;
}

void filterContourPoints(std::vector<cv::Point>& contour) {
  std::vector<cv::Point> out;
  out.reserve(contour.size());
  for (const auto& p : contour) {
    out.push_back(p);
    const size_t m = out.size();
    // When the points on either side are diagonal neighbours, the middle one is only the corner of
    // a stair: (0, 0), (1, 0), (1, 1) becomes (0, 0), (1, 1). The test runs on the filtered list,
    // so a removal affects the next comparison.
    if (m >= 3 && std::abs(out[m - 1].x - out[m - 3].x) == 1 && std::abs(out[m - 1].y - out[m - 3].y) == 1) {
      out.erase(out.begin() + static_cast<long>(m - 2));
    }
  }
  contour = std::move(out);
}

// Keeps a point only if it is at least radius away from those kept before it, so the result
// depends on the order. Radius 2 reduces x = 0, 1, 2, 3 on a line to 0 and 2.
std::vector<cv::Point2f> dilutePointsSimple(const std::vector<cv::Point2f>& points, float radius) {
  std::vector<cv::Point2f> out;
  const float r2 = radius * radius;
  for (const auto& p : points) {
    bool keep = true;
    for (const auto& k : out) {
      const cv::Point2f d = p - k;
      if (d.x * d.x + d.y * d.y < r2) {
        keep = false;
        break;
      }
    }
    if (keep) out.push_back(p);
  }
  return out;
}

// Smooths a closed chain in two passes, first the control points and then the joints. Both passes
// read the unchanged input and write to a copy, so the order of the curves doesn't matter.
std::vector<cv::Point2f> adjustControlPoints(const std::vector<cv::Point2f>& chain, double a, double b) {
  const size_t n = chain.size();
  if (n < 4) {
    LOG(ERROR) << "bad size return " << n;
    return chain;
  }
  std::vector<cv::Point2f> out = chain;
  auto moveTowards = [a](const cv::Point2f& point, const cv::Point2f& foot) {
    // Closer than 1, the point lands on its foot. Beyond that the step is a times the distance
    // over its whole part: with a = 1 and a distance of 2.5 it moves about 1.25.
    const float dist = norm2f(foot - point);
    if (dist < 1.0f) return foot;
    return point + (foot - point) * static_cast<float>(a / (std::floor(dist) + 1e-5));
  };
  for (size_t j = 0; j + 3 < n; j += 3) {
    const cv::Point2f p = chain[j];
    const cv::Point2f c1 = chain[j + 1];
    const cv::Point2f c2 = chain[j + 2];
    const cv::Point2f e = chain[j + 3];
    // Both controls on one side mean a simple bow that needs no change. Otherwise the control
    // nearer the chord moves towards the line from its own end of the curve to the other control.
    if (side(p, e, c1) * side(p, e, c2) > 0) continue;
    if (distanceToLine(p, e, c1) > distanceToLine(p, e, c2)) {
      out[j + 2] = moveTowards(c2, FindFoot(e, c1, c2));
    } else {
      out[j + 1] = moveTowards(c1, FindFoot(p, c2, c1));
    }
  }
  for (size_t j = 0; j + 1 < n; j += 3) {
    // The chain is closed, so the control before the first joint is the last control of the last
    // curve.
    const cv::Point2f before = j == 0 ? chain[n - 2] : chain[j - 1];
    const cv::Point2f after = chain[j + 1];
    const cv::Point2f joint = chain[j];
    // A joint sharper than 130 degrees is a real corner. Flatter ones move towards the line
    // between their two controls, which makes the curves meet more smoothly, but by no more than b
    // along either axis.
    if (getAngle(before, joint, after) < 130.0) continue;
    const cv::Point2f foot = FindFoot(before, after, joint);
    const cv::Point2f d = foot - joint;
    if (std::fabs(d.x) <= b && std::fabs(d.y) <= b) {
      out[j] = foot;
    } else {
      const float len = norm2f(d);
      if (len > 0) out[j] = joint + d * static_cast<float>(b / len);
    }
  }
  // The first joint may have moved, and the last point must follow it to keep the chain closed.
  out[n - 1] = out[0];
  return out;
}

// Steps forward from a to b on a ring of n: from 8 to 1 with n = 10 gives 3, and equal indices
// give 0.
int getIndexDistance(int a, int b, int n) { return b < a ? b - a + n : b - a; }

// ---- Bitmap vectorisation -----------------------------------------------------------

namespace {

enum class VectorKind { PdfStream, Eps, Svg };

// Writes contour i and the contours nested in it, depth first.
void writeSvgSubtree(FILE* file, const cv::Mat& image, const cv::Mat& work,
                     const std::vector<std::vector<cv::Point>>& contours, const std::vector<cv::Vec4i>& hierarchy,
                     int i, double scale) {
  // A stack of indices instead of recursion, so deeply nested contours don't use up the call
  // stack. The whole subtree goes into one path element, where the even-odd fill turns nested
  // contours into holes and islands.
  std::vector<int> stack{i};
  while (!stack.empty()) {
    const int c = stack.back();
    stack.pop_back();
    writeSvgChain(file, contour2bezeirPoints(image, work, contours[c]), scale, stringOutCount);
    // Children pushed in reverse so that they are written in order.
    std::vector<int> children;
    // In the hierarchy of findContours, entry 2 is the first child and entry 0 the next sibling; a
    // negative value ends the list.
    for (int child = hierarchy[c][2]; child >= 0; child = hierarchy[child][0]) children.push_back(child);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

// Every call ends an SVG file as a whole document. A call that appends to
// one takes the end an earlier call wrote off again first, so a page whose
// grey levels go into one file stays one well-formed document.
void dropSvgDocumentEnd(FILE* file) {
  const off_t end = static_cast<off_t>(std::strlen(SVG_DOCUMENT_END));
  if (fseeko(file, 0, SEEK_END) != 0) return;
  const off_t size = ftello(file);
  // The tail is read back and cut only if it matches, so a file that ends in other text keeps its
  // content. The stream must therefore allow reading as well as writing.
  if (size >= end && fseeko(file, size - end, SEEK_SET) == 0) {
    std::string tail(static_cast<size_t>(end), '\0');
    if (std::fread(&tail[0], 1, tail.size(), file) == tail.size() && tail == SVG_DOCUMENT_END &&
        ftruncate(fileno(file), size - end) != 0) {
      LOG(ERROR) << "fail to take off the document end";
    }
  }
  // A stream that was just read needs a positioning call before it can be written. After a cut the
  // old position would also lie past the end and leave a gap in the file.
  fseeko(file, 0, SEEK_END);
}

// The bitmap vectoriser of both forms.
int vectorizeBitmap(const VectorTarget& target, const cv::Mat& imageSrc, cv::Rect rect, uint8_t c1, uint8_t c2,
                    uint8_t c3, uint8_t c4, bool append, bool header, double scale) {
  // Returns 1 on success and -1 otherwise. Image, scale, name and region are checked before the
  // output is opened.
  const std::clock_t started = std::clock();
  const char* fileName = target.name;
  if (fileName == nullptr || imageSrc.empty() || imageSrc.data == nullptr || imageSrc.total() == 0) {
    LOG(ERROR) << " fileName==NULL || imageSrc.empty()";
    return -1;
  }
  if (imageSrc.type() != CV_8UC1) {
    LOG(ERROR) << "bad image type " << imageSrc.type() << ", 8-bit one-channel image expected";
    return -1;
  }
  if (!std::isfinite(scale) || scale <= 0) {
    LOG(ERROR) << "bad scale " << scale;
    return -1;
  }
  const std::string name(fileName);
  if (name.size() < 4) LOG(ERROR) << "bad fileName" << name;
  // The text after the last dot chooses the format, with upper and lower case distinct: "a.b.svg"
  // is SVG. A name that only begins with a dot is refused.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    LOG(ERROR) << "bad filename " << name;
    return -1;
  }
  const std::string suffix = name.substr(dot);
  VectorKind kind;
  std::string opening;
  std::string colour;
  std::string closing;
  if (suffix == ".pdfStream") {
    kind = VectorKind::PdfStream;
    opening = "q\n";
    colour = pdfColourText(c1, c2, c3, c4);
    closing = "f\n";
  } else if (suffix == ".eps") {
    kind = VectorKind::Eps;
    opening = "q\n*u\n";
    colour = epsColourText(c1, c2, c3);
    closing = "f\n *U\n";
  } else if (suffix == ".svg") {
    kind = VectorKind::Svg;
    // SVG has no opening or colour text here, because the colour goes into the style of each path.
    closing = SVG_DOCUMENT_END;
  } else {
    LOG(ERROR) << "bad suffix " << name;
    return -1;
  }

  LOG(INFO) << "image roi " << "[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y
            << ")]";
  const cv::Rect grown(0, 0, imageSrc.cols + 2, imageSrc.rows + 2);
  // A region reaching outside the grown image is refused like an empty one.
  if (rect.width <= 0 || rect.height <= 0 || (rect & grown) != rect) {
    LOG(ERROR) << " empty image";
    return -1;
  }

  cv::Mat work;
  // The white frame keeps ink at the image edge away from the border of the searched area.
  // BORDER_ISOLATED matters when the image is a view into a larger one: the frame is then white
  // and not taken from the surrounding pixels.
  cv::copyMakeBorder(imageSrc, work, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(255));
  cv::Mat binary;
  // Anything but pure white becomes ink, so a grey of 254 is traced like black.
  cv::compare(work, cv::Scalar(255), binary, cv::CMP_NE);

  VectorFile out(target, append);
  if (!out.ok()) return -1;
  FILE* file = out.get();
  if (append && kind == VectorKind::Svg) dropSvgDocumentEnd(file);
  if (header) {
    if (kind == VectorKind::Eps) writeEpsHeader(file, imageSrc.cols, imageSrc.rows);
    if (kind == VectorKind::Svg) writeSvgHeader(file, imageSrc.cols, imageSrc.rows, false);
  }
  vectorFilePut(file, opening + colour);

  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  // The offset undoes the frame: image pixel (0, 0) sits at (1, 1) in the framed copy and comes
  // back as (0, 0). The tree form supplies the nesting that the SVG branch needs, and no contour
  // pixels are dropped, since the fitting does its own thinning.
  cv::findContours(binary, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(-1, -1));
  const cv::Mat interior = binary(cv::Rect(1, 1, imageSrc.cols, imageSrc.rows));
  const std::string fill = svgColourText(c1, c2, c3);
  const double limit = static_cast<double>(imageSrc.rows - 1) * (imageSrc.cols - 1);
  const bool skipFirst = !contours.empty() && static_cast<long long>(cv::contourArea(contours[0])) > limit;

  for (size_t i = 0; i < contours.size(); ++i) {
    if (i == 0 && skipFirst) continue;
    if (kind != VectorKind::Svg) {
      // The contours are only added to the current path; the closing text fills them together.
      // Painted one by one, a hole would be filled instead of left open.
      writeBezierChain(file, static_cast<float>(interior.rows), contour2bezeirPoints(imageSrc, interior, contours[i]),
                       scale);
      continue;
    }
    const int parent = hierarchy[i][3];
    // A nested contour was already written inside the path of its outermost ancestor.
    if (parent >= 0 && !(parent == 0 && skipFirst)) continue;
    vectorFilePut(file, "<path d=\"");
    writeSvgSubtree(file, imageSrc, interior, contours, hierarchy, static_cast<int>(i), scale);
    vectorFilePut(file, svgPathStyleEnd(fill, -1));
    // Lets the line breaks start afresh in the next path.
    stringOutCount = 0;
  }
  const double elapsed = static_cast<double>(std::clock() - started) * 1000.0 / CLOCKS_PER_SEC;
  LOG(INFO) << " time is " << elapsed;
  vectorFilePut(file, closing);
  // The closing text has to be written before this, and a failed close makes the whole call fail.
  return out.close() ? 1 : -1;
}

}  // namespace

int bitmapVectorization(const char* fileName, const cv::Mat& imageSrc, cv::Rect rect, uint8_t c1, uint8_t c2,
                        uint8_t c3, uint8_t c4, bool append, bool header, double scale) {
  return vectorizeBitmap(VectorTarget::path(fileName), imageSrc, rect, c1, c2, c3, c4, append, header, scale);
}

// Takes an open stream; the name is still needed because its suffix selects the format.
int bitmapVectorizationTo(FILE* file, const char* fileName, const cv::Mat& imageSrc, cv::Rect rect, uint8_t c1,
                          uint8_t c2, uint8_t c3, uint8_t c4, bool append, bool header, double scale) {
  return vectorizeBitmap(VectorTarget::into(file, fileName), imageSrc, rect, c1, c2, c3, c4, append, header, scale);
}
