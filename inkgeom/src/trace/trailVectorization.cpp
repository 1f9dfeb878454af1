/*
 * Writes one pen stroke per call as PDF fragment, EPS or SVG text. The entry points wrap a path or
 * an open FILE in a VectorTarget and pass it to writePdfStream, to writeStroke, or, for the
 * trailVectorization pair, to the first and then the second if that one does not return 1. Both
 * writers check size, scale and suffix before they open the target, and they answer 1 or -1. A
 * stroke is drawn either as a polyline through its mapped samples or from its outline, where each
 * contour is fitted with Bezier curves, on a reduced copy if a resize factor applies. SVG outlines
 * share strokeSvgCount, which writeStroke sets back to 0 after each one.
 */
#include "trace/trailVectorization.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/sparsetrail.h"
#include "tools/fileoperation.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"
#include "vectorfile.h"

namespace {

// Line-break counter of the stroke form of the SVG curve writer.
int strokeSvgCount = 0;

// Largest height or width commonChecks accepts; 9999 passes and 10000 is refused.
constexpr int MAX_DRAWING_SIDE = 9999;
// writePdfStream resizes only for factors above MIN_RESIZE and up to and including MAX_RESIZE:
// 0.0625 itself is out, 16 is in. The SVG stream form does not use these limits and takes any
// finite factor above zero.
constexpr double MIN_RESIZE = 0.0625;
constexpr double MAX_RESIZE = 16.0;
constexpr int TITLE_HATCHED = 1000000;

// Counters that cap repeated log lines through firstN. The two contour counters keep the caps of
// writePdfStream and writeStroke apart, while denseLogs and curveLogs are each shared by two
// geometry functions, so messages from one use up the allowance of the other.
std::atomic<int> contourEmptyLogsPdf{0};
std::atomic<int> contourEmptyLogsOwn{0};
std::atomic<int> resizeLogs{0};
std::atomic<int> denseLogs{0};
std::atomic<int> curveLogs{0};

// fetch_add returns the value before the increment, so with n = 10 the calls that see 0 to 9 get
// true and the eleventh gets false. As the step is atomic, two threads cannot both take the same
// slot.
bool firstN(std::atomic<int>& counter, int n) { return counter.fetch_add(1) < n; }

bool isFiveStar(const TrailContainer& t) { return t.rrd.predictName == "fiveStarsSignal"; }
bool isPolylinePen(const TrailContainer& t) { return t.penType == 0 || t.penType == 10; }

enum class Format { PdfStream, Eps, Svg };

// The drawing size, path and scale checks every entry point makes first.
bool commonChecks(const char* path, int height, int width, double scale) {
  // The null test has to come first, since the callers build a string from the path or read its
  // suffix right after these checks.
  if (path == nullptr || height < 1 || height > MAX_DRAWING_SIDE || width < 1 || width > MAX_DRAWING_SIDE) {
    LOG(ERROR) << " fileName==NULL || " << height << " _ " << width;
    return false;
  }
  // A NaN scale compares false with 0, so the sign test alone would let it through into the
  // written coordinates.
  if (!std::isfinite(scale) || scale <= 0) {
    LOG(ERROR) << "bad scale " << scale << " to vectorization";
    return false;
  }
  return true;
}

// True when the stroke has outline contours to draw; logs (first 10 by the
// caller's counter) otherwise. An outline with a point no page can hold (not
// a number, infinite or far past the page) cannot be written as numbers: the
// stroke is left out, with a line for each.
bool contoursUsable(const TrailContainer& t, std::atomic<int>& counter) {
  const size_t n = t.m_contoursSrc.size();
  // Contours and hierarchy entries must match in number, so a stroke whose two lists differ in
  // length is refused just like one with no contour.
  if (n < 1 || n != t.m_hierarchy.size()) {
    if (firstN(counter, 10)) {
      LOG(WARNING) << "contour is  empty" << t.penType << " " << t.penColor << "_" << t.m_hierarchy.size() << "_"
                   << n;
    }
    return false;
  }
  if (!pageHoldsOutline(t)) {
    LOG(ERROR) << "outline values out of range, stroke " << t.m_trailNumInPage << " left out";
    return false;
  }
  return true;
}

// Takes width before height, the reverse of the order used by the writers. Both are int, so
// swapped arguments would compile without a word.
std::vector<cv::Point2f> mappedPoints(const TrailContainer& t, int width, int height) {
  std::vector<cv::Point2f> mapped;
  mappingTrailPoints2imageSize(t, width, height, mapped, 1);
  return mapped;
}

// trail2pdfStream draws pens 0 and 10 and five-star marks from their mapped
// samples when there are any, every other stroke from its outline.
bool pdfStreamPolyline(const TrailContainer& t, const std::vector<cv::Point2f>& mapped) {
  // With samples present but nothing mapped, the answer is false and the stroke falls back to its
  // outline.
  return (isPolylinePen(t) || isFiveStar(t)) && !t.m_points.empty() && !mapped.empty();
}

// The chain is taken by value, so the caller's points stay as they are. The product is formed in
// double and narrowed once at the end.
std::vector<cv::Point2f> scaledChain(std::vector<cv::Point2f> chain, double factor) {
  for (auto& p : chain) p = cv::Point2f(static_cast<float>(p.x * factor), static_cast<float>(p.y * factor));
  return chain;
}

// The outline chain of one contour with the stroke's resize factor: the
// contour reduced by 1 / factor, fitted, and scaled back.
std::vector<cv::Point2f> resizedChain(const std::vector<cv::Point2f>& contour, int height, int width, double factor) {
  // With factor 2, k is 0.5: a contour on a 1000 by 800 page is reduced to half size, fitted
  // against 500 by 400, and the chain is multiplied by 2 to return to page coordinates. The caller
  // must pass a factor above zero.
  const double k = 1.0 / factor;
  const std::vector<cv::Point2f> reduced = keyPoints2ContourPoints(contour, static_cast<float>(k));
  // keyPoints2ContourPoints gives an empty list when the factor is unusable or the contour would
  // get too many points. The contour is then fitted at its own size, so the stroke is not lost.
  if (reduced.empty()) return contour2bezeirPoints(height, width, contour);
  return scaledChain(contour2bezeirPoints(static_cast<int>(k * height), static_cast<int>(k * width), reduced), factor);
}

// Polyline text of the PDF fragment: the path is stroked with the fill colour
// as stroke colour and round ends and joins.
std::string pdfPolyline(const std::vector<cv::Point2f>& points, int height, double lineWidth, double scale,
                        uint8_t red, uint8_t green, uint8_t blue) {
  // Channels go from 0..255 to 0..1, so 255 is written as 1. The returned text only builds the
  // path; it shows nothing until the caller adds the S operator.
  std::string text = formatFixed(lineWidth) + " w\n" + formatFixed(red / 255.0) + " " + formatFixed(green / 255.0) +
                     " " + formatFixed(blue / 255.0) + " RG\n1 J\n1 j\n";
  for (size_t i = 0; i < points.size(); ++i) {
    // PDF counts y upwards from the bottom while the samples count down from the top, hence height
    // - y. On a page of height 1000 with scale 0.5, the point (100, 200) lands at x 50, y 400. The
    // first point moves the pen, the later ones draw lines.
    text += formatFixed(points[i].x * scale) + " " + formatFixed(static_cast<float>(height - points[i].y) * scale) +
            (i == 0 ? " m\n" : " l\n");
  }
  return text;
}

// Accepts only the base64 alphabet in whole groups of four, so no quote or angle bracket can end
// the attribute that svgPicture puts the data in. "QQ==" passes; "Q=Q=" fails, because its first
// padding sign is not in the last two places. The pointer must not be null.
bool base64Text(const char* data) {
  const size_t n = std::strlen(data);
  if (n == 0 || n % 4 != 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = data[i];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || c == '+' || c == '/') continue;
    // Padding only in the last two places.
    if (c == '=' && i + 2 >= n && (i + 1 == n || data[i + 1] == '=')) continue;
    return false;
  }
  return true;
}

// Returns an empty string when the type or data is refused, so the caller still writes the rest of
// the document, just without the picture. imageData must not be null; writeStroke tests that
// before the call.
std::string svgPicture(const char* imageData, const std::string& imageType, int height, int width) {
  if (imageType != "png" && imageType != "jpeg") {
    LOG(ERROR) << "bad image type, picture left out";
    return "";
  }
  if (!base64Text(imageData)) {
    LOG(ERROR) << "bad image data, picture left out";
    return "";
  }
  return "<image xlink:href=\"data:image/" + imageType + ";base64," + imageData + "\" height=\"" +
         std::to_string(height) + "\" width=\"" + std::to_string(width) + "\" />\n";
}

const char* const LINK_STYLE =
    "<style type = \"text/css\"> \n.st0{ fill:none;stroke:#000000; stroke-width:4; stroke-linecap:round; "
    "stroke-miterlimit:10; }\n.st1{ fill:none; }\n</style>\n";
// Holds two closing group tags: the first ends the group opened in this text, the second ends the
// one linkIcon opens just before it. The two strings must be changed together or the SVG is no
// longer well formed.
const char* const LINK_ICON =
    "<g id = \"link1\" transform = \"translate(3.52 3.52)\"> \n<path id = \"strokeLink1\" class = \"st0\" d = "
    "\"M19.5,19.5  c-3.1,3.1 -8,3.1 -11,0 l-3.1,-3.1 l-3.1,-3.1 c-3.1,-3.1 -3.1,-8 0,-11 l0, 0 c3.1, -3.1 8, -3.1 "
    "11, 0 l3.1,3.1 l3.1,3.1\"/>\n<path id = \"strokeLink2\" class = \"st0\" d = \"M15.7,15.7  "
    "c3.1-3.1,8-3.1,11,0l3.1,3.1l3.1,3.1c3.1,3.1,3.1,8,0,11l0,0c -3.1, 3.1 -8, 3.1 -11, 0 l -3.1 -3.1 l -3.1 "
    "-3.1\"/>\n</g>\n</g>";

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int rintInt(float v) { return static_cast<int>(std::nearbyint(v)); }

std::string linkIcon(const std::vector<cv::Point2f>& mapped) {
  const cv::Rect2f r = getPointsRect(mapped);
  // The icon is placed from the lower right corner of the stroke's bounds. For a rectangle at
  // (100, 200) of size 60 by 40, x is 100 + 60 - 50 = 110 and y is 200 + 40 - 8 = 232.
  const int x = rintInt(r.x) + rintInt(r.width) - 50;
  const int y = rintInt(r.y) + rintInt(r.height) - 8;
  return std::string(LINK_STYLE) + "<g id = \"groupLink\" transform = \"translate(" + std::to_string(x) + " " +
         std::to_string(y) + ")  rotate(-90)\">\n" + LINK_ICON;
}

// Draws the shadow of a title as hatching or as a half transparent grey rectangle, depending on
// m_trailType. The bounds of the mapped samples are first clipped to the page.
std::string titleShadow(const TrailContainer& t, const std::vector<cv::Point2f>& mapped, int width, int height) {
  const cv::Rect2f r = getPointsRect(mapped);
  int x0 = std::max(rintInt(r.x), 0);
  int y0 = std::max(rintInt(r.y), 0);
  int x1 = std::min(rintInt(r.x) + rintInt(r.width), width);
  int y1 = std::min(rintInt(r.y) + rintInt(r.height), height);
  int w = x1 - x0;
  int h = y1 - y0;
  const bool degenerate = w < 1 || h < 1;
  // A rectangle with no area left after clipping becomes 0 by 0 at the origin, so the rectangle
  // form never gets a negative width or height.
  if (degenerate) x0 = y0 = w = h = 0;
  LOG(INFO) << "rectShadow" << "[" << w << " x " << h << " from (" << x0 << ", " << y0 << ")]";
  std::string text;
  if (t.m_trailType == TITLE_HATCHED) {
    // With all four corner values at 0 the bound is 0 as well, so the loop does not run and the
    // hatching is empty.
    if (degenerate) x1 = y1 = 0;
    const int bound = 2 * (x1 + y1) - (x0 + y0);
    LOG(INFO) << x0 + y0 << "_____" << bound;
    // Each d stands for the slanted line x + y = d, and the lines are 10 apart. For corners (0, 0)
    // and (100, 25), d = 10 joins (0, 10) to (10, 0) and d = 30 joins (30, 0) to (5, 25). At d =
    // 130 no edge is hit and the loop ends, well before the bound of 250.
    for (int d = x0 + y0; d < bound; d += 10) {
      std::vector<cv::Point> hits;
      // The four tests cut the line with the left, right, top and bottom edge in turn. The ends
      // are inclusive, so a corner counts for both edges that meet there: the first line, d = x0 +
      // y0, gets the same corner twice and has no length.
      if (y0 <= d - x0 && d - x0 <= y1 && x0 <= x1) hits.emplace_back(x0, d - x0);
      if (y0 <= d - x1 && d - x1 <= y1 && x0 <= x1) hits.emplace_back(x1, d - x1);
      if (x0 <= d - y0 && d - y0 <= x1 && y0 <= y1) hits.emplace_back(d - y0, y0);
      if (x0 <= d - y1 && d - y1 <= x1 && y0 <= y1) hits.emplace_back(d - y1, y1);
      if (hits.size() != 2) break;
      text += "<line x1=\"" + std::to_string(hits[0].x) + "\" y1=\"" + std::to_string(hits[0].y) + "\" x2=\"" +
              std::to_string(hits[1].x) + "\" y2=\"" + std::to_string(hits[1].y) +
              "\" style=\"stroke: black;stroke-width:2;fill-opacity:0.5\"/>\n";
    }
    return text;
  }
  // The grey level sits in the thousands of the type: 1128000 % 1000000 is 128000, and divided by
  // 1000 that gives 128. The clamp keeps larger or negative results within a byte.
  const int grey = std::clamp((t.m_trailType % 1000000) / 1000, 0, 255);
  const std::string hex = svgColourText(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey),
                                        static_cast<uint8_t>(grey));
  return "<rect x=\"" + std::to_string(x0) + "\" y=\"" + std::to_string(y0) + "\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\" style=\"fill:#" + hex + ";fill-opacity:0.5\"/>\n";
}

enum class Variant { Vectorization, SvgStream };

// The stroke writer behind trailVectorization and trail2svgStream.
int writeStroke(Variant variant, const VectorTarget& target, const TrailContainer& trail, int height, int width,
                uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op,
                double scale, const char* imageData, const std::string& imageType) {
  const char* path = target.name;
  if (!commonChecks(path, height, width, scale)) return -1;
  const std::string name(path);
  Format format;
  // The general form picks its format from the suffix, while the SVG stream form takes only .svg.
  if (variant == Variant::Vectorization) {
    if (name.size() < 4) {
      LOG(ERROR) << "bad fileName" << name;
      return -1;
    }
    const size_t dot = name.rfind('.');
    // Refuses names without a dot, with their only dot in first place, or ending in a dot, so the
    // suffix has at least one character after the dot.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
      LOG(ERROR) << "bad filename " << name;
      return -1;
    }
    const std::string suffix = name.substr(dot);
    if (suffix == ".pdfStream") {
      format = Format::PdfStream;
    } else if (suffix == ".eps") {
      format = Format::Eps;
    } else if (suffix == ".svg") {
      format = Format::Svg;
    } else {
      LOG(ERROR) << "bad suffix " << name;
      return -1;
    }
  } else {
    if (getFileNameSuffix(name) != ".svg") {
      LOG(ERROR) << "bad suffix " << name;
      return -1;
    }
    format = Format::Svg;
    // Needed in this form only, because resizedChain divides by the factor; the other form fits
    // contours at their own size.
    if (!std::isfinite(trail.m_factorResize) || trail.m_factorResize <= 0) {
      LOG(ERROR) << trail.m_factorResize << " bad  resize factor to vectorization";
      return -1;
    }
  }

  std::string head;
  std::string colour;
  std::string tail;
  // For SVG all three strings stay empty, as its colour goes into the style of each element
  // instead.
  if (format == Format::PdfStream) {
    head = "q\n";
    colour = pdfColourText(red, green, blue, alpha);
    tail = "f\n";
  } else if (format == Format::Eps) {
    head = "q\n*u\n";
    colour = epsColourText(red, green, blue);
    tail = "f\n *U\n";
  }
  const std::vector<cv::Point2f> mapped = mappedPoints(trail, width, height);
  const bool svg = format == Format::Svg;
  // A title is drawn from its bounds alone, so it needs no usable outline and is let past the
  // contour check below.
  const bool title = svg && isTitleTrail(trail);
  // EPS has no polyline form here: pens 0 and 10 are drawn from their outline in that format and
  // need usable contours.
  const bool polyline = isPolylinePen(trail) && !trail.m_points.empty() && format != Format::Eps;
  // A stroke with nothing to draw is refused before the file is touched.
  if (op != WRITE_FOOTER && !title && !polyline && !contoursUsable(trail, contourEmptyLogsOwn)) return -1;

  VectorFile out(target, append);
  if (!out.ok()) return -1;
  FILE* file = out.get();
  // A footer call draws no stroke and ignores the colours. Only SVG has text to write here; for
  // the other formats the target is opened and closed with nothing added. Path, size and scale
  // must still pass the checks above.
  if (op == WRITE_FOOTER) {
    if (svg) vectorFilePut(file, SVG_DOCUMENT_END);
    return out.close() ? 1 : -1;
  }
  // A header call goes on to write the stroke as well, so the first stroke of a document travels
  // with its header.
  if (op == WRITE_HEADER) {
    if (format == Format::Eps) writeEpsHeader(file, width, height);
    if (svg) {
      print_text(file, width, height);
      // SVG paints in document order, so placing the picture straight after the header puts it
      // beneath the strokes.
      if (imageData != nullptr) vectorFilePut(file, svgPicture(imageData, imageType, height, width));
    }
  }
  vectorFilePut(file, head + colour);
  const std::string fill = svgColourText(red, green, blue);
  const std::string rgb = "(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")";

  // The icon comes in addition to the stroke: a link trail still runs through the branches below.
  if (svg && isLinkTrail(trail) && !mapped.empty()) vectorFilePut(file, linkIcon(mapped));
  // Returning here leaves the title's own line undrawn; only the shadow is written.
  if (title) {
    vectorFilePut(file, titleShadow(trail, mapped, width, height));
    return out.close() ? 1 : -1;
  }
  if (polyline) {
    if (svg && !mapped.empty()) {
      // Integer division keeps the millions of the type, so 21000005 counts as 21 and is dashed.
      const bool dashed = isLinkTrail(trail) && (trail.m_trailType / 1000000 == 21 || trail.m_trailType / 1000000 == 23);
      std::string text = "<polyline points=\"";
      for (const auto& p : mapped) text += formatFixed(p.x) + "," + formatFixed(p.y) + " ";
      text += dashed ? "\" style=\"fill:none;stroke-dasharray:4 6;stroke:rgb" + rgb + ";"
                     : "\" style=\"fill:none;stroke:rgb" + rgb + "; ";
      // Thickness is kept in hundredths: 250 gives a stroke width of 2.5.
      text += "stroke-width:" + formatFixed(trail.m_thickness / 100.0) + "\" />\n";
      vectorFilePut(file, text);
    } else if (format == Format::PdfStream) {
      vectorFilePut(file, pdfPolyline(mapped, height, trail.m_thickness / 100.0 * scale, scale, red, green, blue));
      // Replaces the fill operator set earlier, since an open line has to be stroked rather than
      // filled.
      tail = "S\n";
    }
  } else {
    const size_t n = trail.m_contoursSrc.size();
    for (size_t i = 0; i < n; ++i) {
      const std::vector<cv::Point2f>& contour = trail.m_contoursSrc[i];
      const std::vector<cv::Point2f> chain = variant == Variant::SvgStream
                                                 ? resizedChain(contour, height, width, trail.m_factorResize)
                                                 : contour2bezeirPoints(height, width, contour);
      if (svg) {
        // The path element is opened once, on the first contour, and ended after the loop, so all
        // contours share one element and one style. contoursUsable has made sure that there is at
        // least one; otherwise the end would be written without a start.
        if (i == 0) vectorFilePut(file, "<path d=\"");
        curve2svgFile(file, chain, scale);
      } else {
        curve2file(file, static_cast<float>(height), static_cast<float>(width), chain, scale);
      }
    }
    if (svg) {
      // For these two pens alpha becomes an opacity, 128 giving about 0.5; the others pass -1 in
      // its place.
      const bool marker = trail.penType == 5 || trail.penType == 11;
      vectorFilePut(file, svgPathStyleEnd(fill, marker ? alpha / 255.0 : -1));
      // The count runs on across the contours of one stroke. Starting the next stroke from 0 keeps
      // its line breaks independent of what was written before it.
      strokeSvgCount = 0;
    }
  }
  vectorFilePut(file, tail);
  // The result hangs on close(), so a target that fails there is reported as -1 even though all
  // the text was handed over.
  return out.close() ? 1 : -1;
}

}  // namespace

// ---- Stroke writers' path forms -------------------------------------------------------

void curve2file(FILE* file, float height, float, const std::vector<cv::Point2f>& chain, double scale) {
  writeBezierChain(file, height, chain, scale);
}

// The overloads are told apart by their last argument: a scale goes with a fitted chain, a list of
// flags with a flagged path.
void curve2file(FILE* file, int height, int, const std::vector<cv::Point2f>& points,
                const std::vector<IndexAndFlag>& flags) {
  writeFlaggedPath(file, height, points, flags);
}

void curve2svgFile(FILE* file, const std::vector<cv::Point2f>& chain, double scale) {
  // Advances the count shared with writeStroke, so calls from elsewhere shift the line breaks of
  // the next stroke.
  writeSvgChain(file, chain, scale, strokeSvgCount);
}

void print_text(FILE* file, int width, int height) { writeSvgHeader(file, width, height, true); }

// ---- Entry points ------------------------------------------------------------------------

namespace {

// The fragment writer of both forms.
int writePdfStream(const VectorTarget& target, const TrailContainer& trail, int height, int width, uint8_t red,
                   uint8_t green, uint8_t blue, uint8_t alpha, bool append, double scale) {
  const char* path = target.name;
  if (!commonChecks(path, height, width, scale)) return -1;
  // This refusal comes before the target is opened. vectorizeStroke relies on that when it tries
  // this writer first with .eps and .svg names.
  if (getFileNameSuffix(path) != ".pdfStream") {
    LOG(ERROR) << "bad suffix " << path;
    return -1;
  }
  const std::vector<cv::Point2f> mapped = mappedPoints(trail, width, height);
  const bool polyline = pdfStreamPolyline(trail, mapped);
  // A stroke with nothing to draw is refused before the file is touched.
  if (!polyline && !contoursUsable(trail, contourEmptyLogsPdf)) return -1;

  VectorFile out(target, append);
  if (!out.ok()) return -1;
  FILE* file = out.get();
  vectorFilePut(file, "q\n" + pdfColourText(red, green, blue, alpha));
  if (polyline) {
    double lineWidth;
    // The mark is tested before the pen, so a five-star mark made with pen 0 takes this width too.
    // It is 2 for draw version 3, otherwise thickness 200 gives 200 * 1.8 / 100 = 3.6.
    if (isFiveStar(trail)) {
      lineWidth = trail.m_drawVersion == 3 ? 2.0 : trail.m_thickness * 1.8 / 100;
    } else {
      lineWidth = trail.m_thickness / 100.0 * scale;
    }
    vectorFilePut(file, pdfPolyline(mapped, height, lineWidth, scale, red, green, blue) + "S\n");
    return out.close() ? 1 : -1;
  }
  const double f = trail.m_factorResize;
  // A NaN factor fails both comparisons and counts as out of range. Such strokes are still
  // written, with their contours fitted at full size; the bad factor is only logged, at most ten
  // times.
  const bool reduce = f > MIN_RESIZE && f <= MAX_RESIZE;
  if (!reduce && firstN(resizeLogs, 10)) LOG(ERROR) << f << " bad  resize size  to vectorization";
  for (const auto& contour : trail.m_contoursSrc) {
    const std::vector<cv::Point2f> chain =
        reduce ? resizedChain(contour, height, width, f) : contour2bezeirPoints(height, width, contour);
    curve2file(file, static_cast<float>(height), static_cast<float>(width), chain, scale);
  }
  // One fill operator serves all contours written by the loop.
  vectorFilePut(file, "f\n");
  return out.close() ? 1 : -1;
}

// trailVectorization of both forms: the fragment writer first, then the
// stroke writer on the same target.
int vectorizeStroke(const VectorTarget& target, const TrailContainer& trail, int height, int width, uint8_t red,
                    uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                    const char* imageData, const std::string& imageType) {
  // The header operation and the picture are not passed on here, so they have no effect on a
  // fragment written by this call. Any result other than 1 leads to writeStroke, which repeats its
  // own checks from the start.
  if (writePdfStream(target, trail, height, width, red, green, blue, alpha, append, scale) == 1) return 1;
  return writeStroke(Variant::Vectorization, target, trail, height, width, red, green, blue, alpha, append, op, scale,
                     imageData, imageType);
}

}  // namespace

// The unnamed parameters are ignored: the fragment has no header, footer or picture. They keep the
// argument list in line with the other entry points.
int trail2pdfStream(const char* path, const TrailContainer& trail, int height, int width, uint8_t red,
                    uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION, double scale,
                    const char*, const std::string&) {
  return writePdfStream(VectorTarget::path(path), trail, height, width, red, green, blue, alpha, append, scale);
}

// Writes into a stream the caller has already opened; name still has to end in .pdfStream.
int trail2pdfStreamTo(FILE* file, const char* name, const TrailContainer& trail, int height, int width, uint8_t red,
                      uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION, double scale,
                      const char*, const std::string&) {
  return writePdfStream(VectorTarget::into(file, name), trail, height, width, red, green, blue, alpha, append, scale);
}

// Tells ahead of writing whether a stroke would be dropped for its outline's values. The outline
// matters only if the stroke is not drawn from samples. Other refusals, such as a contour count
// that does not match the hierarchy, are not looked at here.
bool pdfStreamLeavesOut(const TrailContainer& trail, int height, int width) {
  return !pdfStreamPolyline(trail, mappedPoints(trail, width, height)) && !pageHoldsOutline(trail);
}

// The suffix of the path picks PDF fragment, EPS or SVG. Returns 1 when the text was written and
// -1 otherwise.
int trailVectorization(const char* path, const TrailContainer& trail, int height, int width, uint8_t red,
                       uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                       const char* imageData, const std::string& imageType) {
  return vectorizeStroke(VectorTarget::path(path), trail, height, width, red, green, blue, alpha, append, op, scale,
                         imageData, imageType);
}

int trailVectorizationTo(FILE* file, const char* name, const TrailContainer& trail, int height, int width,
                         uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op,
                         double scale, const char* imageData, const std::string& imageType) {
  return vectorizeStroke(VectorTarget::into(file, name), trail, height, width, red, green, blue, alpha, append, op,
                         scale, imageData, imageType);
}

// Goes straight to the stroke writer, takes only .svg, and applies the stroke's resize factor,
// which trailVectorization does not do for SVG.
int trail2svgStream(const char* path, const TrailContainer& trail, int height, int width, uint8_t red,
                    uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                    const char* imageData, const std::string& imageType) {
  return writeStroke(Variant::SvgStream, VectorTarget::path(path), trail, height, width, red, green, blue, alpha,
                     append, op, scale, imageData, imageType);
}

int trail2svgStreamTo(FILE* file, const char* name, const TrailContainer& trail, int height, int width, uint8_t red,
                      uint8_t green, uint8_t blue, uint8_t alpha, bool append, HEADER_OPERATION op, double scale,
                      const char* imageData, const std::string& imageType) {
  return writeStroke(Variant::SvgStream, VectorTarget::into(file, name), trail, height, width, red, green, blue,
                     alpha, append, op, scale, imageData, imageType);
}

// ---- Geometry ------------------------------------------------------------------------------

std::vector<cv::Point2f> getLinePoints(const cv::Point2f& from, const cv::Point2f& to) {
  const cv::Point2f delta = to - from;
  const double d = std::sqrt(static_cast<double>(delta.x) * delta.x + static_cast<double>(delta.y) * delta.y);
  // Written as a negated test so that a NaN length also ends here. Short edges give back just
  // their two ends.
  if (!(d > 2)) return {from, to};
  if (!std::isfinite(d) || d > static_cast<double>(VECTOR_MAX_CONTOUR_POINTS)) {
    LOG(ERROR) << "bad line length " << d;
    return {from, to};
  }
  // Adding 0.5 before rounding keeps n at or above d, so neighbouring points are at most 1 apart.
  // A length of 5 gives round(5.5) = 6 points, each 5/6 from the next.
  const int n = static_cast<int>(std::round(d + 0.5));
  std::vector<cv::Point2f> out;
  out.reserve(n);
  // The index stops at n - 1, so a walked line starts exactly on from and ends one step short of
  // to. From (0, 0) to (5, 0) the last x is about 4.17.
  for (int i = 0; i < n; ++i) out.push_back(from + delta * (static_cast<float>(i) / n));
  return out;
}

// Scales the points, then walks the closed polygon through getLinePoints to get a dense contour.
// An empty result means no input, a bad factor or too many points, and resizedChain falls back on
// it.
std::vector<cv::Point2f> keyPoints2ContourPoints(const std::vector<cv::Point2f>& keyPoints, float factor) {
  if (!std::isfinite(factor) || factor <= 0) {
    LOG(ERROR) << "bad factor " << factor;
    return {};
  }
  std::vector<cv::Point2f> scaled;
  scaled.reserve(keyPoints.size());
  for (const auto& p : keyPoints) scaled.push_back(p * factor);
  std::vector<cv::Point2f> out;
  const size_t n = scaled.size();
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f& a = scaled[i];
    // The modulo joins the last point back to the first.
    const cv::Point2f& b = scaled[(i + 1) % n];
    // The edge's point count is known before it is walked.
    const cv::Point2f delta = b - a;
    const double d = std::sqrt(static_cast<double>(delta.x) * delta.x + static_cast<double>(delta.y) * delta.y);
    // Has to predict the size of what getLinePoints returns, so its threshold and rounding must be
    // changed together with that function.
    const double count = d > 2 ? std::round(d + 0.5) : 2.0;
    // The sum is done in double, so a huge edge cannot overflow it. One is taken off for later
    // edges because their first point is skipped on insertion. Failure drops the whole contour,
    // not just the edge.
    if (!std::isfinite(d) || out.size() + count - (i == 0 ? 0 : 1) > VECTOR_MAX_CONTOUR_POINTS) {
      if (firstN(denseLogs, 5)) LOG(ERROR) << "bad size";
      return {};
    }
    const std::vector<cv::Point2f> line = getLinePoints(a, b);
    out.insert(out.end(), line.begin() + (i == 0 ? 0 : 1), line.end());
  }
  return out;
}

std::vector<cv::Point2f> contour2bezeirPoints(int height, int width, const std::vector<cv::Point2f>& contour) {
  if (contour.empty()) {
    LOG(ERROR) << "contourPoints.size() < 1";
    return {};
  }
  BezierFitOptions options;
  // cv::Size takes width first, the parameters have height first. The lower limit of 1 matters for
  // reduced pages: a side of 9 at factor 16 is cut to 0 by resizedChain.
  options.clamp = cv::Size(std::max(width, 1), std::max(height, 1));
  options.keepCorners = true;
  options.twoPointLogLimit = 3;
  return fitContourBezier(contour, options);
}

// Scales the contour by factor, rounds it to whole pixels, fills in the edges, runs the given fit
// on the scaled page and divides the chain by factor again.
std::vector<cv::Point2f> resizeContour2bezierPoints(int height, int width, const std::vector<cv::Point2f>& contour,
                                                    ContourFit fit, double factor) {
  if (!std::isfinite(factor) || factor <= 0 || fit == nullptr) {
    LOG(ERROR) << "bad factor " << factor;
    return {};
  }
  std::vector<cv::Point> corners;
  corners.reserve(contour.size());
  for (const auto& p : contour) {
    const double x = std::round(p.x * factor);
    const double y = std::round(p.y * factor);
    // Half the int range for each coordinate keeps the differences between two corners, taken
    // below, from overflowing.
    if (std::fabs(x) > INT32_MAX / 2 || std::fabs(y) > INT32_MAX / 2) {
      if (firstN(denseLogs, 10)) LOG(ERROR) << "bad cont";
      return {};
    }
    corners.emplace_back(static_cast<int>(x), static_cast<int>(y));
  }
  std::vector<cv::Point2f> dense;
  const size_t n = corners.size();
  for (size_t i = 0; i < n; ++i) {
    int x0 = corners[i].x;
    int y0 = corners[i].y;
    int x1 = corners[(i + 1) % n].x;
    int y1 = corners[(i + 1) % n].y;
    // The edge's point count is known before it is walked.
    const size_t count = static_cast<size_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    // An edge has as many points as its longer side plus one: (0, 0) to (7, 3) gives 8. The shared
    // corner is counted once.
    if (dense.size() + count - (i == 0 ? 0 : 1) > VECTOR_MAX_CONTOUR_POINTS) {
      if (firstN(curveLogs, 10)) LOG(ERROR) << "bad cont";
      // Unlike the corner check, this does not return: fit is still called, with an empty contour,
      // so it must cope with one. contour2bezeirPoints answers with an empty chain.
      dense.clear();
      break;
    }
    const std::vector<cv::Point> line = getLinePoints(x0, y0, x1, y1);
    for (size_t k = i == 0 ? 0 : 1; k < line.size(); ++k) dense.emplace_back(line[k]);
  }
  std::vector<cv::Point2f> chain =
      fit(static_cast<int>(height * factor), static_cast<int>(width * factor), dense);
  if (factor != 1) {
    for (auto& p : chain) p = cv::Point2f(static_cast<float>(p.x / factor), static_cast<float>(p.y / factor));
  }
  return chain;
}

std::vector<cv::Point2f> contour2bezierCurve(const std::vector<cv::Point2f>& p) {
  const size_t n = p.size();
  // Fewer than four points come back unchanged and do not form a chain; bezierCurve2con refuses
  // lists that short.
  if (n < 4) return p;
  auto trunc2 = [](const cv::Point2f& v) { return cv::Point2f(std::trunc(v.x), std::trunc(v.y)); };
  std::vector<cv::Point2f> m(n);
  for (size_t i = 0; i < n; ++i) m[i] = (p[i] + p[(i + 1) % n]) / 2.0f;
  // One start point plus three for each input point gives 3n + 1, so four points make 13. That is
  // the length bezierCurve2con asks for.
  std::vector<cv::Point2f> out{m[0]};
  for (size_t j = 0; j < n; ++j) {
    // Adding n before taking 1 away keeps the unsigned index from wrapping at j = 0, where the
    // midpoint before is the last one.
    const cv::Point2f& before = m[(j + n - 1) % n];
    const cv::Point2f o = trunc2(p[j] - (m[j] + before) / 2.0f);
    const cv::Point2f c1 = p[j] + trunc2((before + o - p[j]) / 2.0f);
    const cv::Point2f c2 = p[j] + trunc2((m[j] + o - p[j]) / 2.0f);
    out.push_back(c1);
    out.push_back(c2);
    out.push_back(c2);
  }
  return out;
}

// Samples a Bezier chain into whole pixel positions. The chain holds a start point and then three
// points for each segment, so its length must be 4, 7, 10 and so on; other lengths give an empty
// result.
std::vector<cv::Point> bezierCurve2con(const std::vector<cv::Point2f>& chain) {
  const size_t n = chain.size();
  if (n < 4 || (n - 1) % 3 != 0) {
    if (firstN(curveLogs, 10)) LOG(ERROR) << "bezierPointsSize " << n;
    return {};
  }
  std::vector<cv::Point> out;
  out.reserve(50000);
  auto nearest = [](const cv::Point2f& p) {
    return cv::Point(static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y)));
  };
  // Steps by three because the end of one segment is also the start of the next.
  for (size_t k = 0; k + 3 < n; k += 3) {
    const cv::Point p0 = nearest(chain[k]);
    const cv::Point c1 = nearest(chain[k + 1]);
    const cv::Point c2 = nearest(chain[k + 2]);
    const cv::Point p3 = nearest(chain[k + 3]);
    // t runs downwards because bezier3funcX and bezier3funcY give p0 at t = 1; this way the
    // samples follow the order of the chain.
    for (float t = 1.0f; t >= 0; t = static_cast<float>(t - 0.01)) {
      const cv::Point q(static_cast<int>(std::round(bezier3funcX(t, p0, c1, c2, p3))),
                        static_cast<int>(std::round(bezier3funcY(t, p0, c1, c2, p3))));
      // Steps that round to the same pixel as the one before are dropped, also where two segments
      // meet. Only neighbours are compared, so a curve that crosses itself keeps both visits.
      if (out.empty() || out.back() != q) out.push_back(q);
    }
  }
  return out;
}

// Here t weights p0, so t = 1 gives p0 and t = 0 gives p3. For x values 0, 0, 8, 8 and t = 0.5 the
// sum is 0 + 0 + 3 + 1 = 4.
float bezier3funcX(float t, const cv::Point& p0, const cv::Point& p1, const cv::Point& p2, const cv::Point& p3) {
  const float u = 1 - t;
  return p0.x * t * t * t + 3 * p1.x * t * t * u + 3 * p2.x * t * u * u + p3.x * u * u * u;
}

// Must run in the same direction of t as bezier3funcX, since bezierCurve2con pairs the two results
// into one point.
float bezier3funcY(float t, const cv::Point& p0, const cv::Point& p1, const cv::Point& p2, const cv::Point& p3) {
  const float u = 1 - t;
  return p0.y * t * t * t + 3 * p1.y * t * t * u + 3 * p2.y * t * u * u + p3.y * u * u * u;
}

// All four edges count as inside, unlike cv::Rect::contains, which leaves out the right and bottom
// ones. For a 10 by 10 rectangle at the origin, (10, 10) is in.
bool judgePointInRect(const cv::Point& point, const cv::Rect& rect) {
  return rect.x <= point.x && point.x <= rect.x + rect.width && rect.y <= point.y && point.y <= rect.y + rect.height;
}
