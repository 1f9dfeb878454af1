/*
 * Edits a selection in two ways: as pen strokes that are scaled, moved, turned or mirrored, and as
 * loose ink pixels lifted out of a lasso and dragged in a preview image. In stroke mode
 * begin2ShiftTrails copies the strokes and sets the body rectangles, and later calls change that
 * copy, so their effects add up. A stroke has two geometries that must change together: outlines
 * in page pixels, and sample points in digitiser units whose x runs along the page's y. In point
 * mode begin2ShiftPoints must succeed first; shiftPoints then empties the old place in the cache
 * and redraws the frame buffer at each step, and endShift writes the pixels back into the cache.
 */
#include "tools/moveoperation.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/points2line.h"
#include "draw_line/writedisable.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/simplemath.h"
#include "tools/ulog.h"

namespace {

// The smallest body rectangle a selection gets, so that it can be grabbed.
constexpr int kMinBodySide = 180;


std::string axisRectText(const AxisRect& r) {
  std::ostringstream s;
  s << "x " << r.x << " y " << r.y << " width " << r.width << " height " << r.height << " maxX " << r.maxX
    << " maxY " << r.maxY << " coorOrigin " << r.coorOrigin;
  return s.str();
}

// x and width made even (x truncated toward zero, width rounded up).
AxisRect evenAxisRect(const cv::Rect& r, const CIMAGE* page) {
  // Integer division truncates toward zero, so x 7 becomes 6 and x -5 becomes -4. A width of 181
  // becomes 182, and 180 stays.
  AxisRect a;
  a.x = r.x / 2 * 2;
  a.y = r.y;
  a.width = (r.width + 1) / 2 * 2;
  a.height = r.height;
  // The range fields hold the page size in pixels here, not a digitiser range, and are 0 when
  // there is no page.
  a.maxX = page ? page->width : 0;
  a.maxY = page ? page->height : 0;
  a.coorOrigin = 0;
  return a;
}

cv::Rect_<float> toFloatRect(const AxisRect& r) {
  return cv::Rect_<float>(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                          static_cast<float>(r.height));
}

// Rescales every copy's sample points to the first stroke's digitiser range.
// Returns false when the first stroke has no range.
bool unifyDigitiserRanges(std::vector<TrailContainer>& trails) {
  if (trails.empty() || trails.front().maxX <= 0 || trails.front().maxY <= 0) return false;
  const int maxX0 = trails.front().maxX;
  const int maxY0 = trails.front().maxY;
  LOG(INFO) << "max x y" << maxX0 << "  " << maxY0;
  for (auto& t : trails) {
    // A stroke without a range of its own cannot be scaled and keeps its points as they are.
    if (t.maxX <= 0 || t.maxY <= 0) continue;
    for (auto& p : t.m_points) {
      p.x = scaleRounded(p.x, maxX0, t.maxX);
      p.y = scaleRounded(p.y, maxY0, t.maxY);
    }
    // The new range is stored after the point loop, because the loop still divides by the stroke's
    // old range.
    t.maxX = maxX0;
    t.maxY = maxY0;
  }
  return true;
}

// Widens a side below the smallest body side to it, keeping it centred
// (the start moves back by half the difference, truncated). True when a side
// was widened.
bool widenToMinBody(cv::Rect& body) {
  bool widened = false;
  if (body.width < kMinBodySide) {
    // The start is moved before the side is overwritten, because the shift is worked out from the
    // old side. A width of 101 lacks 79, so x moves back by 39 and the right edge moves out by 40.
    body.x -= (kMinBodySide - body.width) / 2;
    body.width = kMinBodySide;
    widened = true;
  }
  if (body.height < kMinBodySide) {
    body.y -= (kMinBodySide - body.height) / 2;
    body.height = kMinBodySide;
    widened = true;
  }
  return widened;
}

cv::Rect toRect(const AxisRect& r) { return cv::Rect(r.x, r.y, r.width, r.height); }

// Copies position and size alone; the range and origin fields of the target keep their values.
void setRectPart(AxisRect& a, const cv::Rect& r) {
  a.x = r.x;
  a.y = r.y;
  a.width = r.width;
  a.height = r.height;
}

// The destinations a resize accepts: positive size inside the 16-bit page
// coordinates, so that scaled sample points stay inside int32.
bool isUsableDestination(const AxisRect& d) {
  // The limits are 64-bit so that start plus size is summed without overflow, even for a size near
  // the int maximum. With x 32000 a width of 767 is accepted, as it ends at 32767, and 768 is
  // refused.
  constexpr int64_t kLow = -32768;
  constexpr int64_t kHigh = 32767;
  return d.width >= 1 && d.height >= 1 && d.x >= kLow && d.y >= kLow &&
         static_cast<int64_t>(d.x) + d.width <= kHigh && static_cast<int64_t>(d.y) + d.height <= kHigh;
}

// Centre of the box round the outlines of the drawn strokes (those that
// getContoursRect takes).
cv::Point2d outlineCentre(const std::vector<TrailContainer>& trails) {
  // The box starts inside out, with the minimum at the largest float and the maximum at the
  // lowest. If no outline point is met it stays that way, and the test after the loops returns (0,
  // 0).
  float minX = std::numeric_limits<float>::max(), minY = minX;
  float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
  for (const auto& t : trails) {
    if (t.penType == 3 || t.penType == 4 || t.penColor == 255 || t.m_trailStatus < 0) continue;
    for (const auto& contour : t.m_contoursSrc) {
      for (const auto& p : contour) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
      }
    }
  }
  if (minX > maxX) return cv::Point2d(0, 0);
  return cv::Point2d((static_cast<double>(minX) + maxX) * 0.5, (static_cast<double>(minY) + maxY) * 0.5);
}

// Logs, once per process, a page image too small to map page pixels to the
// digitiser frame.
bool pageMapsToDigitiser(int width, int height) {
  // Callers divide by width - 1 and height - 1, so a side of 1 would divide by zero. A missing
  // page arrives here as 0 by 0 and is turned down as well.
  if (width >= 2 && height >= 2) return true;
  LOG_FIRST_N(ERROR, 1) << " width " << width << "height  " << height;
  return false;
}

}  // namespace

MOVEOBJECT::MOVEOBJECT() = default;

// The frame buffer image is created by this object in begin2ShiftPoints and so is destroyed here.
// The page image is a borrowed pointer and is left alone.
MOVEOBJECT::~MOVEOBJECT() {
  if (m_framBuffCimgae) kelvoDestroyImage(m_framBuffCimgae);
  m_framBuffCimgae = nullptr;
}

bool MOVEOBJECT::begin2ShiftTrails(std::vector<TrailContainer>& trails, const std::vector<FlagRect>&, CIMAGE* pageImage,
                                   CIMAGE*, SHIFT_TITLE_RELATION_TO_BODY_RECT) {
  // Later edits work on this copy, so the caller's strokes stay as they were unless the caller
  // passed the member itself.
  if (&trails != &m_trails) m_trails = trails;

  // The largest resize factor counts only when the first stroke has a digitiser range; otherwise
  // the factor stays 1. A factor above 5 gives a margin of 19 pixels, and exactly 5 still gives 5.
  double factor = 1.0;
  if (unifyDigitiserRanges(m_trails)) {
    for (const auto& t : m_trails) factor = std::max(factor, t.m_factorResize);
  }
  m_rectBiggerSize = factor > 5 ? 19 : 5;
  // Just the pointer is kept. The image has to outlive the selection, because rotating and
  // flipping read its size later.
  m_pageCimage = pageImage;

  // The caller's vector serves as well as the copy here: the range scaling above changed sample
  // points, not outlines.
  const cv::Rect outline = getContoursRect(trails);
  cv::Rect body = biggerRectNotSafe(outline, m_rectBiggerSize);
  // The real position is stored before the widening, which changes body in place. It stays tight
  // round the ink, while the body rectangle may grow to the smallest size that can be grabbed.
  m_axisRectShiftBodyRealPosition = evenAxisRect(body, pageImage);

  const bool widened = widenToMinBody(body);
  m_axisRectShiftBodyFirstPoition = evenAxisRect(body, pageImage);
  m_axisRectShiftBody = m_axisRectShiftBodyFirstPoition;

  LOG(INFO) << "bigger real rect length is " << m_rectBiggerSize << " pixes, real conto position is "
            << rectLogText(outline);
  LOG(INFO) << (widened ? "<180 after adjust 1.m_axisRectShiftBodyFirstPoition"
                        : ">180  no   adjust 1.m_axisRectShiftBodyFirstPoition")
            << rectLogText(body);
  LOG(INFO) << "m_axisRectShiftBodyRealPosition " << axisRectText(m_axisRectShiftBodyRealPosition);
  LOG(INFO) << "m_axisRectShiftBody " << axisRectText(m_axisRectShiftBody);
  m_shiftBegun = true;
  LOG(INFO) << "begin2shift: ending";
  return true;
}

bool MOVEOBJECT::begin2ShiftTrails(TrailContainer&, std::vector<TrailContainer>&, const double&,
                                   const std::vector<FlagRect>&, CIMAGE*, CIMAGE*, SHIFT_TITLE_RELATION_TO_BODY_RECT) {
  return false;
}

// The rectangle the user grabs: at least the smallest body side after a begin or a turn, and the
// requested destination after a resize.
cv::Rect_<float> MOVEOBJECT::getShiftTrailsPosition() const { return toFloatRect(m_axisRectShiftBody); }

// The outline's own box plus the margin, without the widening to the smallest side.
cv::Rect_<float> MOVEOBJECT::getShiftTrailsRealPosition() const {
  return toFloatRect(m_axisRectShiftBodyRealPosition);
}

// Belongs to the point mode: begin2ShiftPoints sets this rectangle and shiftPoints moves it. The
// stroke calls leave it unchanged.
cv::Rect_<float> MOVEOBJECT::getShiftBodyPosition() const { return rectShiftBody_lUp0; }

std::vector<TrailContainer> MOVEOBJECT::getTrailsInSelectedLine() const { return m_trailsInSelectedLine; }

std::vector<TrailContainer> MOVEOBJECT::getTrailsOuterSelectedLine() const { return m_trailsOuterSelectedLine; }

void MOVEOBJECT::adjustSelectedLine() {}

// A width of 0 stands for "no page", which makes rotating and flipping leave out the digitiser
// part.
int MOVEOBJECT::pageWidth() const { return m_pageCimage ? m_pageCimage->width : 0; }

int MOVEOBJECT::pageHeight() const { return m_pageCimage ? m_pageCimage->height : 0; }

// Carries the strokes from the current body rectangle to dst; a plain move is the case where both
// sizes agree. The body then becomes dst, so the next call starts from there. An equal, empty or
// refused request returns the strokes unchanged.
std::vector<TrailContainer> MOVEOBJECT::resizeTrailsContainer(const AxisRect& dst) {
  // This is a reference to the member, not a copy, so the member must keep its old value until
  // both geometries have been scaled.
  const AxisRect& body = m_axisRectShiftBody;
  if (body.x == dst.x && body.y == dst.y && body.width == dst.width && body.height == dst.height) {
    LOG(WARNING) << "same rect, no need to reszie";
    return m_trails;
  }
  if (m_trails.empty()) return m_trails;
  if (!isUsableDestination(dst)) {
    LOG(ERROR) << "MOVEOBJECT::resizeTrails refused dst rect " << rectLogText(toRect(dst));
    return m_trails;
  }
  LOG(INFO) << "MOVEOBJECT::resizeTrails  dst rect is  " << dst.x << " " << dst.y << " " << dst.width << " "
            << dst.height;
  // The outlines are in page pixels, so the two rectangles apply to them directly.
  resizeTrailsContours(m_trails, toRect(body), toRect(dst));

  // The first stroke's origin code and range stand for the whole selection, which relies on
  // begin2ShiftTrails having brought the ranges together.
  const TrailContainer& first = m_trails.front();
  // The stored origin code may be any int: judged by the int overload, as the
  // stroke resize judges it.
  const AxisRect bodyAxes = cvtRectAxes(body, first.m_emrPointAxis);
  const AxisRect dstAxes = cvtRectAxes(dst, first.m_emrPointAxis);
  // Both rectangles are converted in the same way, to the sample points' axes and then to their
  // range, so the scaling between them matches the one applied to the outlines.
  const AxisRect bodyRaw = cvtRect2NewSize(bodyAxes, first.maxX, first.maxY);
  const AxisRect dstRaw = cvtRect2NewSize(dstAxes, first.maxX, first.maxY);
  LOG(INFO) << "body " << axisRectText(body) << " dst " << axisRectText(dst) << " body raw " << axisRectText(bodyRaw)
            << " dst raw " << axisRectText(dstRaw);
  LOG(INFO) << (dst.width == body.width && dst.height == body.height ? "move   ..." : "resize ...");
  resizeTrailsSamplePoints(m_trails, toRect(bodyRaw), toRect(dstRaw));

  // Measured again from the scaled outlines with the margin chosen at the start. The sides are not
  // made even here, unlike in begin2ShiftTrails.
  setRectPart(m_axisRectShiftBodyRealPosition, biggerRectNotSafe(getContoursRect(m_trails), m_rectBiggerSize));
  LOG(INFO) << " new rect is  " << axisRectText(m_axisRectShiftBodyRealPosition);
  // This has to come after both scalings, since body refers to this member and would otherwise
  // already equal dst.
  m_axisRectShiftBody = dst;
  return m_trails;
}

// Turns both geometries in place and then builds the rectangles anew from the turned outlines.
// Without strokes, or without a digitiser range on the first one, nothing changes.
std::vector<TrailContainer> MOVEOBJECT::rotateTrails(int angle) {
  if (m_trails.empty()) {
    LOG(WARNING) << "m_trails.size()<1";
    return m_trails;
  }
  const TrailContainer& first = m_trails.front();
  if (first.maxX < 1 || first.maxY < 1) {
    LOG(ERROR) << "m_trails.at(0).maxX<1 || m_trails.at(0).maxY<1";
    return m_trails;
  }
  const double mx = first.maxX;
  const double my = first.maxY;
  // Both geometries turn about one point, the centre of the outlines' box,
  // so they stay in step and quarter turns come back to where they started.
  const cv::Point2d centre = outlineCentre(m_trails);
  // The centre was taken before this call because turning changes the outlines' box. Both
  // geometries have to use the same centre.
  rotateTrailsContours(m_trails, centre, angle);
  LOG(INFO) << "rotate contour center is " << centre << " rect is " << rectLogText(getContoursRect(m_trails));

  const int W = pageWidth();
  const int H = pageHeight();
  LOG(INFO) << "rect " << axisRectText(m_axisRectShiftBody) << "rotate central Point2d (" << centre.x << ","
            << centre.y << ")";
  LOG(INFO) << "width" << W << "height" << H << "maxY" << my << "maxX" << mx;
  // Digitiser x follows page y, and digitiser y runs against page x. On a page of 101 by 201
  // pixels with a range of 2000 by 1000, the centre (25, 50) gives x = 50 / 200 * 2000 = 500 and y
  // = 1000 - 25 / 100 * 1000 = 750.
  if (pageMapsToDigitiser(W, H)) {
    // In whole digitiser units: integer points turned by quarter turns stay whole.
    const cv::Point2d raw(std::round(centre.y / (H - 1.0) * mx), std::round(my - centre.x / (W - 1.0) * my));
    rotateTrailsSamplePoints(m_trails, raw, angle);
  }

  cv::Rect b = biggerRectNotSafe(getContoursRect(m_trails), m_rectBiggerSize);
  // Stored before widenToMinBody changes b, so the real position keeps the tight box and the body
  // gets the widened one.
  setRectPart(m_axisRectShiftBodyRealPosition, b);
  widenToMinBody(b);
  m_axisRectShiftBody = AxisRect{b.x, b.y, b.width, b.height, W, H, 0};
  return m_trails;
}

// Mirrors the strokes inside their real rectangle, which maps onto itself; neither stored
// rectangle is changed. Each stroke has its sample points, angle, fill directions, outlines and
// bounding corners updated together.
std::vector<TrailContainer> MOVEOBJECT::flipTrailsInRect(FlipType type) {
  const AxisRect& real = m_axisRectShiftBodyRealPosition;
  const int x = real.x;
  const int y = real.y;
  const int w = real.width;
  const int h = real.height;
  LOG(INFO) << "flipTrailsInRect  m_axisRectShiftBodyRealPosition " << rectLogText(cv::Rect(x, y, w, h));
  if (m_trails.empty()) return m_trails;

  const double mx = m_trails.front().maxX;
  const double my = m_trails.front().maxY;
  const int W = pageWidth();
  const int H = pageHeight();
  // These stay 0 when the page is missing or too small, and the test in the stroke loop then
  // leaves the sample points alone.
  int hX = 0, hY = 0, X0 = 0, Y0 = 0;
  if (pageMapsToDigitiser(W, H)) {
    // The page rectangle becomes a digitiser box with its sides swapped. On a page of 101 by 201
    // with a range of 2000 by 1000, x 20, y 40, w 50 and h 80 give hY 500, hX 800, X0 400 and Y0 =
    // 1000 - 200 - 500 - 1 = 299.
    hY = int32Trunc(w / (W - 1.0) * my);
    hX = int32Trunc(h / (H - 1.0) * mx);
    X0 = int32Trunc(y / (H - 1.0) * mx);
    Y0 = int32Trunc(my - x / (W - 1.0) * my - hY - 1);
  }
  // The mirror sums and the mirrored stored points are digitiser values:
  // computed in 64 bits and held to the int range.
  const int64_t A = 2 * static_cast<int64_t>(X0) + hX - 1;
  // A mirror sum is the first plus the last unit of the box, so sum - v swaps the ends. With X0
  // 400 and hX 800, A is 1599 and sends 400 to 1199; with Y0 299 and hY 500, B is 1097 and sends
  // 299 to 798.
  const int64_t B = 2 * static_cast<int64_t>(Y0) + hY - 1;
  const auto mirrored = [](int64_t sum, int v) { return int32Trunc(static_cast<double>(sum - v)); };
  // Digitiser x runs along the page's y: the sample points mirror the other axis.
  int r = type;
  // A flip of both axes needs no exchange and keeps its value in r.
  if (type == FLIP_LEFT_RIGHT) r = FLIP_TOP_BOTTOM;
  if (type == FLIP_TOP_BOTTOM) r = FLIP_LEFT_RIGHT;
  // These two follow the requested type and serve everything held in page axes, while r serves the
  // sample points and the angle.
  const bool pageX = type == FLIP_LEFT_RIGHT || type == FLIP_BOTH;
  const bool pageY = type == FLIP_TOP_BOTTOM || type == FLIP_BOTH;
  // Mirroring by first plus last pixel keeps the rectangle in place. With x 10 and w 5, cx is 24,
  // so 10 goes to 14 and 12 stays.
  const float cx = static_cast<float>(2 * x + w - 1);
  const float cy = static_cast<float>(2 * y + h - 1);

  for (auto& t : m_trails) {
    if (hX >= 1 && hY >= 1) {
      for (auto& p : t.m_points) {
        if (r == FLIP_LEFT_RIGHT || r == FLIP_BOTH) p.x = mirrored(A, p.x);
        if (r == FLIP_TOP_BOTTOM || r == FLIP_BOTH) p.y = mirrored(B, p.y);
      }
    }
    // An angle of 30 becomes 330 for a left-right flip of the page, 150 for top-bottom and 210 for
    // both. fmod keeps the sign of its input, so a negative result is raised by 360 and the stored
    // angle lies in 0 to 359.
    double a = t.m_rotateAngle;
    if (r == FLIP_BOTH) a += 180;
    if (r == FLIP_TOP_BOTTOM) a = -a;
    if (r == FLIP_LEFT_RIGHT) a = 180 - a;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
    t.m_rotateAngle = static_cast<int32_t>(a);
    // Fill directions are vectors without a position, so a mirror changes their sign and adds no
    // offset.
    for (auto& d : t.m_MarkPenDFillDir) {
      if (pageX) d.x = -d.x;
      if (pageY) d.y = -d.y;
    }
    if (w >= 1 && h >= 1) {
      for (auto& contour : t.m_contoursSrc) {
        // This local vector hides the lambda of the same name inside the loop. The points are
        // built aside and swapped in, so the point count and order are kept.
        std::vector<cv::Point2f> mirrored;
        mirrored.reserve(contour.size());
        for (const auto& p : contour) mirrored.emplace_back(pageX ? cx - p.x : p.x, pageY ? cy - p.y : p.y);
        contour.swap(mirrored);
      }
    }
    // The first entry alone changes sign, as a direction would; the remaining entries stay as they
    // are.
    if (!t.angles.empty()) {
      if (pageX) t.angles[0].x = static_cast<int16_t>(-t.angles[0].x);
      if (pageY) t.angles[0].y = static_cast<int16_t>(-t.angles[0].y);
    }
    // Has to follow the outline mirroring, as the box is measured from the new outline. The lower
    // right corner is inclusive: x 10 with width 5 gives 14.
    const cv::Rect c = getContourRect(t);
    t.rrd.upLeftPointX = c.x;
    t.rrd.upLeftPointY = c.y;
    t.rrd.downRightPointX = c.x + c.width - 1;
    t.rrd.downRightPointY = c.y + c.height - 1;
  }
  return m_trails;
}

// ---- Point-shift mode: preview images ------------------------------------------

namespace {

// Empty (254) and white (255) cache values; 0..253 is ink.
constexpr unsigned char kEmpty = 254;
constexpr unsigned char kWhite = 255;
constexpr unsigned char kInkMax = 253;
// Body frame sides are taken to the next 17k + 1 (the dotted frame's period).
constexpr int kFramePeriod = 17;
// Half the side of the square title handle, and its plus sign's inset.
constexpr int kTitleHalf = 20;
constexpr int kPlusInset = 5;

// The clipping rule: x to 0..limitX, y to 0..limitY; all zero when empty.
cv::Rect_<float> clipFloatRect(const cv::Rect_<float>& r, float limitX, float limitY) {
  // The far edge is taken from the unclipped start, so cutting the near side also shortens the
  // rectangle: x -10 with width 30 becomes x 0 with width 20.
  const float x = std::max(r.x, 0.0f);
  const float y = std::max(r.y, 0.0f);
  const float w = std::min(r.x + r.width, limitX) - x;
  const float h = std::min(r.y + r.height, limitY) - y;
  // Written as a negated test so that a NaN side, for which each comparison is false, also ends as
  // the empty rectangle.
  if (!(w > 0 && h > 0)) return cv::Rect_<float>(0, 0, 0, 0);
  return cv::Rect_<float>(x, y, w, h);
}

cv::Rect clipIntRect(const cv::Rect& r, int limitX, int limitY) {
  const int x = std::max(r.x, 0);
  const int y = std::max(r.y, 0);
  const int w = std::min(r.x + r.width, limitX) - x;
  const int h = std::min(r.y + r.height, limitY) - y;
  if (w <= 0 || h <= 0) return cv::Rect(0, 0, 0, 0);
  return cv::Rect(x, y, w, h);
}

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int roundEven(float v) { return static_cast<int>(std::nearbyint(v)); }

cv::Rect roundedRect(const cv::Rect_<float>& r) {
  return cv::Rect(roundEven(r.x), roundEven(r.y), roundEven(r.width), roundEven(r.height));
}

// A side of 18 leaves remainder 1 and stays. A side of 20 leaves 3 and becomes 20 - 3 + 17 + 1 =
// 35.
int framedSide(int s) { return s % kFramePeriod == 1 ? s : s - s % kFramePeriod + kFramePeriod + 1; }

bool inside(const cv::Mat& m, const cv::Point& q) { return q.x >= 0 && q.y >= 0 && q.x < m.cols && q.y < m.rows; }

bool isGray(const cv::Mat& m) { return !m.empty() && m.type() == CV_8UC1; }

// Pen types that every drawing generation refuses: 3 (hatch) and 4 (the
// dashes of the selection frame). Strokes of these go to the segment drawer.
bool refusedByRenderer(int penType) { return penType == 3 || penType == 4; }

// Draws a preview pen stroke outside the write-disabled areas. Ordinary pens
// go through the renderer entry with a drawing context of their own; the
// dashed frame pen goes straight to the segment drawer with the same point
// mapping and a write mask built from the list, so that the frame shows.
void drawPenStroke(CIMAGE* image, TrailContainer& stroke, const std::vector<FlagRect>& writeList) {
  if (image == nullptr || image->p == nullptr || image->depth != 1 || image->width < 1 || image->height < 1) {
    LOG_FIRST_N(ERROR, 1) << "preview stroke needs a one-byte image";
    return;
  }
  if (!refusedByRenderer(stroke.penType)) {
    const auto para = std::make_unique<DRAW_PARA>();
    draw_line_with_write_list(*para, image, stroke, writeList, true, 1, nullptr, 1, cv::Point(0, 0));
    return;
  }
  std::vector<cv::Point> points;
  mappingTrailPoints2imageSize(stroke, image->width, image->height, points, 1);
  // A segment needs two ends, so a stroke that maps to fewer points draws nothing.
  if (points.size() < 2) return;
  cv::Mat mask(image->height, image->width, CV_8UC1, cv::Scalar(0));
  updateMask(mask, writeList, 0, 0, 1);
  CIMAGE maskImage = Mat2Cimage(mask);
  std::vector<kelvoPoint> scratch(maxPointSizeBetween2Points);
  draw_on_cimage(*image, maskImage, scratch.data(), points, stroke, 1, cv::Rect());
}

// A two-sample stroke of the primitives.
TrailContainer primitiveStroke(const CIMAGE* image, const cv::Point& a, const cv::Point& b, int penType, int color,
                               int thickness) {
  TrailContainer t;
  t.penType = penType;
  t.penColor = color;
  t.m_thickness = thickness;
  t.trailNum = -10;
  // The range equals the image size, in line with points given in pixels. It is 0 for a null
  // image, which drawPenStroke rejects before the range is used.
  t.maxX = image ? image->width : 0;
  t.maxY = image ? image->height : 0;
  // The points are pixels of the image they are drawn into.
  t.m_emrPointAxis = COORDINATE_ORIGIN_LUP0;
  const kelvoPoint angle{static_cast<int16_t>(a.x), static_cast<int16_t>(a.y)};
  // The four lists grow together, one entry per sample, because they are parallel arrays. Both
  // samples get the same angle entry, made from the first end.
  for (const cv::Point& p : {a, b}) {
    t.m_points.push_back(p);
    t.flagDraw.push_back(true);
    t.pressures.push_back(1000);
    t.angles.push_back(angle);
  }
  return t;
}

}  // namespace

// Reports true whatever the conversion yields; the cache scans below check for a one-byte matrix
// themselves.
bool MOVEOBJECT::loadNoteCacheImageFromCimage(CIMAGE* image) {
  m_noteCacheMat = cimage2Mat(image);
  return true;
}

bool MOVEOBJECT::loadBackGroundImageFromCimage(CIMAGE* image) {
  m_backGroundMat = cimage2Mat(image);
  return true;
}

bool MOVEOBJECT::loadBackGroundImageFromLocal(const std::string& path) {
  LOG(INFO) << "MOVEOBJECT:: try to update background image" << path;
  cv::Mat picture;
  try {
    // An unreadable file gives an empty matrix or an exception. Both end in the size check below,
    // which turns an empty picture down.
    picture = cv::imread(path, cv::IMREAD_GRAYSCALE);
  } catch (const cv::Exception&) {
    picture.release();
  }
  LOG(INFO) << "MOVEOBJECT:: try to update background image read ok" << path;
  if (picture.rows == SCREEN_HEIGHT && picture.cols == SCREEN_WIDTH) {
    // A quarter turn counter-clockwise into the controller frame; kept as one
    // gray byte per pixel, as the composition reads it.
    cv::Mat turned;
    // Transposing and then flipping the rows makes the counter-clockwise turn. In a picture of 2
    // rows and 3 columns the top right pixel goes to row 2, column 0, and then to row 0, column 0.
    cv::transpose(picture, turned);
    cv::flip(turned, m_backGroundMat, 0);
    LOG(INFO) << "MOVEOBJECT:: update background image ending .444.....";
    return true;
  }
  // A failed load also drops the background that was there before, so the composition goes on
  // without one.
  m_backGroundMat.release();
  LOG(WARNING) << "MOVEOBJECT:: try to update fail not good size";
  return false;
}

bool MOVEOBJECT::cleanBackGroundImage() {
  LOG(INFO) << "MOVEOBJECT::cleanBackGroundImage()";
  m_backGroundMat.release();
  return true;
}

cv::Size MOVEOBJECT::getCacheMatSize() const { return m_noteCacheMat.size(); }

// The pointer is null for an empty cache and must not be kept across a reload of the cache, which
// may put other memory behind the matrix.
unsigned char* MOVEOBJECT::getCacheMatPointer() const { return m_noteCacheMat.data; }

// Scans column by column and returns the first column holding a pixel that is not white. The empty
// value 254 counts as content here, unlike in the ink tests. The result is -1 when nothing is
// found or there is no gray cache.
int MOVEOBJECT::getCacheTop0y() const {
  if (!isGray(m_noteCacheMat)) return -1;
  for (int c = 0; c < m_noteCacheMat.cols; ++c) {
    for (int r = 0; r < m_noteCacheMat.rows; ++r) {
      if (m_noteCacheMat.at<unsigned char>(r, c) != kWhite) return c;
    }
  }
  return -1;
}

bool MOVEOBJECT::judgeCacheHaveWrite(int value) const {
  if (!isGray(m_noteCacheMat)) return false;
  for (int r = 0; r < m_noteCacheMat.rows; ++r) {
    const unsigned char* row = m_noteCacheMat.ptr<unsigned char>(r);
    for (int c = 0; c < m_noteCacheMat.cols; ++c) {
      if (row[c] == value) return true;
    }
  }
  return false;
}

// An empty list gives true. A point outside the cache makes the result false, because
// judgeCachePointValueEqual fails for it.
bool MOVEOBJECT::judgeCachePointsALLValue(std::vector<cv::Point> points, int value) const {
  for (const auto& p : points) {
    if (!judgeCachePointValueEqual(p, value)) return false;
  }
  return true;
}

bool MOVEOBJECT::judgeCachePointValueEqual(cv::Point point, int value) const {
  const cv::Point q = cvtPointAxes(point);
  return isGray(m_noteCacheMat) && inside(m_noteCacheMat, q) && m_noteCacheMat.at<unsigned char>(q) == value;
}

// In these axes x runs along the cache's rows and y along its columns, so the limits are exchanged
// compared with rectCheck_rUp0.
void MOVEOBJECT::rectCheck_lUp0(cv::Rect_<float>& rect) const {
  rect = clipFloatRect(rect, static_cast<float>(m_noteCacheMat.rows), static_cast<float>(m_noteCacheMat.cols));
}

void MOVEOBJECT::rectCheck_rUp0(cv::Rect_<float>& rect) const {
  rect = clipFloatRect(rect, static_cast<float>(m_noteCacheMat.cols), static_cast<float>(m_noteCacheMat.rows));
}

void MOVEOBJECT::setMatVal(cv::Mat& mat, const cv::Rect_<float>& rect_lUp0, int value) const {
  if (mat.empty() || mat.type() != CV_8UC1) return;
  const cv::Rect r = clipIntRect(cvtRectAxes_lUp0_2_rUp0(roundedRect(rect_lUp0)), m_noteCacheMat.cols,
                                 m_noteCacheMat.rows);
  // The rectangle was clipped to the cache above, but mat may have another size, so it is cut once
  // more to what mat really holds.
  const cv::Rect inMat = r & cv::Rect(0, 0, mat.cols, mat.rows);
  // Just the low byte of the value is written: 256 would store 0.
  if (inMat.area() > 0) mat(inMat).setTo(cv::Scalar(value & 0xFF));
}

void MOVEOBJECT::setMatVal(cv::Mat& mat, const std::vector<cv::Point>& points_lUp0, int value) const {
  if (mat.empty() || mat.type() != CV_8UC1) return;
  for (const auto& p : points_lUp0) {
    const cv::Point q = cvtPointAxes(p);
    if (inside(mat, q)) mat.at<unsigned char>(q) = static_cast<unsigned char>(value & 0xFF);
  }
}

// Has two ways of composing. With a usable background and the flag set, it rewrites the unmasked
// pixels of the rectangle. Otherwise it copies ink from the whole cache and the rectangle plays no
// part. The result is true even when there is nothing to compose.
bool MOVEOBJECT::cacheUpdate2framebuff_rUp0(const cv::Rect_<float>& rectIn, const std::vector<FlagRect>& writeList,
                                           bool flagUpdateBackGround) {
  if (!isGray(m_noteCacheMat) || !isGray(m_framBuffMat) || m_framBuffMat.size() != m_noteCacheMat.size()) {
    LOG_FIRST_N(WARNING, 1) << "MOVEOBJECT::cacheUpdate2framebuff no cache or frame-buffer copy";
    return true;
  }
  cv::Rect_<float> rect = rectIn;
  rectCheck_rUp0(rect);
  const bool withBackground = isGray(m_backGroundMat) && m_backGroundMat.size() == m_noteCacheMat.size() &&
                              m_maskMat.size() == m_noteCacheMat.size();
  if (withBackground && flagUpdateBackGround) {
    LOG(INFO) << "MOVEOBJECT::cacheUpdate2fram";
    // The start is truncated and the end compared as a float, so pixels covered in part are
    // included: y 2.5 with height 3 visits rows 2 to 5. The clipping before keeps the rows inside
    // the matrices.
    for (int i = static_cast<int>(rect.y); i < rect.y + rect.height; ++i) {
      const unsigned char* mask = m_maskMat.ptr<unsigned char>(i);
      const unsigned char* bg = m_backGroundMat.ptr<unsigned char>(i);
      const unsigned char* cache = m_noteCacheMat.ptr<unsigned char>(i);
      unsigned char* out = m_framBuffMat.ptr<unsigned char>(i);
      for (int j = static_cast<int>(rect.x); j < rect.x + rect.width; ++j) {
        // The lower value is the darker one, so ink from either layer shows. An emptied cache
        // pixel of 254 lets darker background through.
        if (mask[j] == 0) out[j] = std::min(bg[j], cache[j]);
      }
    }
    return true;
  }
  LOG(INFO) << "MOVEOBJECT::cacheUpdate2framebuff start 1  flagUpdateBackGround" << flagUpdateBackGround << " "
            << rect;
  const std::clock_t start = std::clock();
  static cv::Mat work;
  // The static matrix keeps its memory between calls. It is shared by all objects of the class, so
  // calls must not overlap.
  m_noteCacheMat.copyTo(work);
  for (const auto& f : writeList) {
    const cv::Rect r = clipIntRect(cv::Rect(f.x, f.y, f.width, f.height), work.cols, work.rows);
    // Write-disabled areas become empty in the working copy, so the loop below skips them and the
    // frame there keeps its pixels.
    if (r.area() > 0) work(r).setTo(kEmpty);
  }
  for (int i = 0; i < work.rows; ++i) {
    const unsigned char* w = work.ptr<unsigned char>(i);
    unsigned char* out = m_framBuffMat.ptr<unsigned char>(i);
    for (int j = 0; j < work.cols; ++j) {
      // Ink values alone are copied; where the cache is empty or white, the frame keeps what it
      // shows.
      if (w[j] <= kInkMax) out[j] = w[j];
    }
  }
  LOG(INFO) << "MOVEOBJECT::cacheUpdate2framebuff end. time is "
            << static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  return true;
}

bool MOVEOBJECT::cacheUpdate2framebuff_lUp0(const cv::Rect_<float>& rect, const std::vector<FlagRect>& writeList,
                                           int m) {
  const cv::Rect r = cvtRectAxes_lUp0_2_rUp0(roundedRect(rect));
  const int x = std::max(r.x - m, 0);
  const int y = std::max(r.y - m, 0);
  // The far edge is counted from the clipped start, so near the border the area reaches further.
  // With r.x 10, width 40 and m 25 it runs from 0 to 90, if the cache is that wide.
  const int w = std::min(x + r.width + 2 * m, m_noteCacheMat.cols) - x;
  const int h = std::min(y + r.height + 2 * m, m_noteCacheMat.rows) - y;
  const cv::Rect_<float> grown = (w <= 0 || h <= 0) ? cv::Rect_<float>(0, 0, 0, 0)
                                                    : cv::Rect_<float>(static_cast<float>(x), static_cast<float>(y),
                                                                       static_cast<float>(w), static_cast<float>(h));
  cacheUpdate2framebuff_rUp0(grown, writeList, true);
  return true;
}

bool MOVEOBJECT::cacheUpdate2framebuff(const std::vector<cv::Point>& points_lUp0,
                                       const std::vector<FlagRect>& writeList, bool mark) {
  if (!isGray(m_noteCacheMat) || !isGray(m_framBuffMat) || m_framBuffMat.size() != m_noteCacheMat.size()) {
    return true;
  }
  const bool withBackground = isGray(m_backGroundMat) && m_backGroundMat.size() == m_noteCacheMat.size();
  for (const auto& p : points_lUp0) {
    // The point is tested as given, before its axes are exchanged, so the list has to use the same
    // axes as the points.
    if (!checkPointWritable(p, writeList)) continue;
    const cv::Point q = cvtPointAxes(p);
    if (!inside(m_noteCacheMat, q)) continue;
    unsigned char& cache = m_noteCacheMat.at<unsigned char>(q);
    unsigned char& out = m_framBuffMat.at<unsigned char>(q);
    if (withBackground) {
      const unsigned char bg = m_backGroundMat.at<unsigned char>(q);
      // A white cache pixel hides the background. Otherwise background ink wins, so background 100
      // over cache 0 shows 100, and a background of 254 or 255 lets the cache value through. This
      // differs from the darker-of-both rule used for rectangles.
      out = cache == kWhite ? kWhite : (bg < kEmpty ? bg : cache);
    } else {
      out = cache;
    }
    // Done after the output is written, because cache refers to the pixel itself. A point that
    // appears twice in the list therefore reads as empty the second time.
    if (mark) cache = kEmpty;
  }
  return true;
}

bool MOVEOBJECT::eraseClosedArea(const TrailContainer& closedTrail, const std::vector<FlagRect>& writeList,
                                 int value) {
  // The erasing works on the page image pointer stored by a begin call. The box round the lasso's
  // points, grown by 25 pixels, is composed again afterwards.
  erasaArea(closedTrail, m_pageCimage, value);
  const cv::Rect r = getPointsRect(closedTrail.m_points);
  return cacheUpdate2framebuff_lUp0(cv::Rect_<float>(r), writeList, 25);
}

void MOVEOBJECT::drawRect(CIMAGE* image, const cv::Rect& r, const std::vector<FlagRect>& writeList, int penType,
                          int thicknessUnits) {
  // The far sides lie at start plus size: x 10 with width 18 draws its vertical sides at 10 and
  // 28.
  const int x1 = r.x + r.width;
  const int y1 = r.y + r.height;
  const std::pair<cv::Point, cv::Point> sides[] = {{{r.x, r.y}, {x1, r.y}},
                                                   {{r.x, y1}, {x1, y1}},
                                                   {{r.x, r.y}, {r.x, y1}},
                                                   {{x1, r.y}, {x1, y1}}};
  for (const auto& side : sides) {
    TrailContainer t = primitiveStroke(image, side.first, side.second, penType, 0, 100 * thicknessUnits);
    drawPenStroke(image, t, writeList);
    t.clean();
  }
}

void MOVEOBJECT::drawLine(CIMAGE* image, const cv::Point& p1, const cv::Point& p2,
                          const std::vector<FlagRect>& writeList, int color, int penType) {
  TrailContainer t = primitiveStroke(image, p1, p2, penType, color, 100);
  drawPenStroke(image, t, writeList);
}

void MOVEOBJECT::drawShiftBodyRect(CIMAGE* image, const std::vector<FlagRect>& writeList) {
  const cv::Rect r = roundedRect(rectShiftBody_lUp0);
  // Pen type 4 is the dashed pen that drawPenStroke sends to the segment drawer. The rounding up
  // of the sides extends the frame to the right and downward, while its corner stays.
  drawRect(image, cv::Rect(r.x, r.y, framedSide(r.width), framedSide(r.height)), writeList, 4, 1);
}

void MOVEOBJECT::drawShiftBodyAndTitleRect(CIMAGE* image, const std::vector<FlagRect>& writeList,
                                           SHIFT_TITLE_RELATION_TO_BODY_RECT relation) {
  drawShiftBodyRect(image, writeList);
  drawShiftTitleRect(image, writeList, false, relation);
}

// Works out the handle's square and also stores it in m_rectShiftTitle. The handle is centred on
// the middle of the chosen side; a relation other than left, bottom or right puts it on top. The
// framed sides are used so that it sits on the drawn frame.
cv::Rect_<float> MOVEOBJECT::getShiftTitlePosition(SHIFT_TITLE_RELATION_TO_BODY_RECT relation) {
  const cv::Rect r = roundedRect(rectShiftBody_lUp0);
  const int X = r.x, Y = r.y, w = framedSide(r.width), h = framedSide(r.height);
  int cx = X + w / 2, cy = Y;
  if (relation == TITLE_AT_LEFT) {
    cx = X;
    cy = Y + h / 2;
  } else if (relation == TITLE_AT_BOTTOM) {
    cy = Y + h;
  } else if (relation == TITLE_AT_RIGHT) {
    cx = X + w;
    cy = Y + h / 2;
  }
  // Holding the centre at 20 or more keeps the square whole at the near borders: a centre at 5
  // moves to 20 and the square covers 0 to 40. At the far borders it is cut instead: with 100
  // columns and a centre at 95, it covers 75 to 100.
  cx = std::max(cx, kTitleHalf);
  cy = std::max(cy, kTitleHalf);
  m_rectShiftTitle = clipFloatRect(cv::Rect_<float>(static_cast<float>(cx - kTitleHalf),
                                                    static_cast<float>(cy - kTitleHalf), 2.0f * kTitleHalf,
                                                    2.0f * kTitleHalf),
                                   static_cast<float>(m_noteCacheMat.cols), static_cast<float>(m_noteCacheMat.rows));
  return m_rectShiftTitle;
}

void MOVEOBJECT::drawShiftTitleRect(CIMAGE* image, const std::vector<FlagRect>& writeList, bool inverted,
                                    SHIFT_TITLE_RELATION_TO_BODY_RECT relation) {
  const cv::Rect_<float> T = getShiftTitlePosition(relation);
  // The inverted handle is a black square with a plus in colour 255; the normal one is filled with
  // the empty value and gets an outline and a plus in colour 1.
  const unsigned char fill = inverted ? 0 : kEmpty;
  const int color = inverted ? 255 : 1;
  if (isGray(m_framBuffMat)) {
    // The square was clipped to the cache's size, so the loops check the frame buffer's own size
    // too.
    for (int i = static_cast<int>(T.y); i < T.y + T.height && i < m_framBuffMat.rows; ++i) {
      unsigned char* row = m_framBuffMat.ptr<unsigned char>(i);
      for (int j = static_cast<int>(T.x); j < T.x + T.width && j < m_framBuffMat.cols; ++j) {
        if (checkPointWritable(cv::Point(j, i), writeList)) row[j] = fill;
      }
    }
  }
  if (!inverted) drawRect(image, roundedRect(T), writeList, 0, 1);
  // A whole handle at x 0 has its middle at 20 and a horizontal bar from 5 to 35. A handle cut at
  // the border gets a shorter bar centred in what is left.
  const int midY = static_cast<int>(T.y + T.height * 0.5f);
  const int midX = static_cast<int>(T.x + T.width * 0.5f);
  drawLine(image, cv::Point(static_cast<int>(T.x + kPlusInset), midY),
           cv::Point(static_cast<int>(T.x + T.width - kPlusInset), midY), writeList, color, 0);
  drawLine(image, cv::Point(midX, static_cast<int>(T.y + kPlusInset)),
           cv::Point(midX, static_cast<int>(T.y + T.height - kPlusInset)), writeList, color, 0);
}

// ---- Point shifting of a lasso area ---------------------------------------------

namespace {

// Union of two float rectangles.
cv::Rect_<float> unionRect(const cv::Rect_<float>& a, const cv::Rect_<float>& b) {
  // An empty rectangle would still pull the union to its corner, so shiftPoints checks for an area
  // before it calls this.
  const float x = std::min(a.x, b.x);
  const float y = std::min(a.y, b.y);
  return cv::Rect_<float>(x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y);
}

bool hasArea(const cv::Rect_<float>& r) { return r.width > 0 && r.height > 0; }

cv::Rect_<float> toFloat(const cv::Rect& r) { return cv::Rect_<float>(r); }

}  // namespace

// Sets up a drag: fills the frame buffer from the cache, builds the mask and write list, draws the
// frame and handle, and collects the ink pixels inside the lasso. The cache keeps its ink until
// the first shiftPoints. The result is false when the lasso holds no ink, although the frame has
// been drawn by then.
bool MOVEOBJECT::begin2ShiftPoints(TrailContainer& lasso, const std::vector<FlagRect>& writeList, CIMAGE* noteCache,
                                   CIMAGE* background, SHIFT_TITLE_RELATION_TO_BODY_RECT relation) {
  m_noteCacheMat = cimage2Mat(noteCache);
  if (m_noteCacheMat.empty() || m_noteCacheMat.type() != CV_8UC1) {
    LOG(ERROR) << "m_noteCacheMat is empty, please load it before. return";
    m_noteCacheMat.release();
    return false;
  }
  // The frame buffer is reused between drags while width, height and depth agree, and otherwise
  // destroyed and created anew.
  const bool sameSize = m_framBuffCimgae != nullptr && m_framBuffCimgae->width == noteCache->width &&
                        m_framBuffCimgae->height == noteCache->height && m_framBuffCimgae->depth == noteCache->depth;
  if (m_framBuffCimgae == nullptr || !sameSize) {
    if (m_framBuffCimgae != nullptr) {
      kelvoDestroyImage(m_framBuffCimgae);
      LOG(WARNING) << "change new image size in begin2shift";
    }
    m_framBuffCimgae = createImage("begin2ShiftPoints", noteCache->width, noteCache->height, noteCache->depth);
    m_pageCimage = noteCache;
  }
  if (m_framBuffCimgae == nullptr || m_framBuffCimgae->p == nullptr) {
    LOG(ERROR) << "m_framBuffCimgae==NULL is " << (m_framBuffCimgae == nullptr ? 1 : 0);
    m_framBuffMat.release();
    return false;
  }
  // Copies the rows as one block of width * height * depth bytes. The cast makes the product
  // size_t from the first factor on, so it does not overflow int.
  std::memcpy(m_framBuffCimgae->p, noteCache->p,
              static_cast<size_t>(noteCache->width) * noteCache->height * noteCache->depth);
  m_framBuffMat = cimage2Mat(m_framBuffCimgae);

  // A null background keeps the one loaded earlier.
  if (background != nullptr) {
    m_backGroundMat = cimage2Mat(background);
    if (m_backGroundMat.size() != m_noteCacheMat.size()) {
      LOG(ERROR) << "m_noteCacheMat.size()!=m_backGroundMat.size() return";
      return false;
    }
  }
  if (m_maskMat.size() != m_noteCacheMat.size() || m_maskMat.type() != CV_8UC1) {
    // The clone serves to get the right size and type; its content is cleared right after.
    m_maskMat = m_noteCacheMat.clone();
    LOG(INFO) << "update mask MOVEOBJECT::begin2ShiftPoints";
  }
  m_maskMat.setTo(0);

  LOG(INFO) << "begin2shift: start" << m_shiftPoints.size();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<cv::Point>().swap(m_shiftPoints);
  LOG(INFO) << "begin2shift: start 0 " << m_shiftPointValues.size();
  std::vector<int32_t>().swap(m_shiftPointValues);
  LOG(INFO) << "begin2shift: start 1 " << m_writeList_rUp0.size();
  std::vector<FlagRect>().swap(m_writeList_rUp0);
  LOG(INFO) << "begin2shift: start 2  writeListBegin2Shift_lUp0.size()" << writeList.size();
  // The converted list is kept as a member because the later drag steps do not receive one.
  for (const auto& f : writeList) m_writeList_rUp0.push_back(cvtWriteDisableAxes_lUp0_2_rUp0(*noteCache, f));
  LOG(INFO) << "1.rectShiftBodyFirstPoition_lUp0";

  m_maskMat.setTo(0);
  if (writeList.empty()) {
    LOG(INFO) << "MOVEOBJECT::  update maskMat writeVector.size() ==  0";
  } else {
    for (const auto& f : writeList) {
      const cv::Rect r = clipIntRect(cv::Rect(f.x, f.y, f.width, f.height), m_maskMat.cols, m_maskMat.rows);
      LOG(INFO) << "MOVEOBJECT:: you are try to update writeVector,val is" << 255 << rectLogText(r);
      // A nonzero mask pixel is left out when cache and background are composed.
      if (r.area() > 0) m_maskMat(r).setTo(255);
    }
  }

  // Has to run before trailContainerChange below, which replaces the lasso's points.
  const std::vector<cv::Point> candidates = getInnerPointsOfClosedCurve(lasso, noteCache, 0);
  if (candidates.empty()) {
    LOG(ERROR) << "begin2ShiftPoints  getLinePoints size is 0 return false";
    return false;
  }
  // The body rectangle spans the candidates whether or not they are ink. The rectangle of lifted
  // ink, set further down, can be smaller.
  rectShiftBodyFirstPoition_lUp0 = toFloat(getPointsRect(candidates));
  rectShiftBody_lUp0 = rectShiftBodyFirstPoition_lUp0;
  LOG(INFO) << "1.rectShiftBodyFirstPoition_lUp0" << rectShiftBodyFirstPoition_lUp0;

  // The frame and handle are placed from rectShiftBody_lUp0, so that rectangle has to be set
  // first.
  drawShiftBodyAndTitleRect(m_framBuffCimgae, m_writeList_rUp0, relation);
  LOG(INFO) << "2end " << " m_noteCacheMat size" << m_noteCacheMat.rows << " " << m_noteCacheMat.cols;

  // Only ink is lifted: each candidate's own cache pixel decides.
  for (const auto& p : candidates) {
    const cv::Point q = cvtPointAxes(p);
    if (inside(m_noteCacheMat, q) && m_noteCacheMat.at<unsigned char>(q) <= kInkMax) {
      m_shiftPoints.push_back(p);
      // Lifted ink is recorded as 0, so it is redrawn black whatever gray it had. The entry keeps
      // this list parallel to the points.
      m_shiftPointValues.push_back(0);
    }
  }
  LOG(INFO) << "3end ";
  // The caller's lasso is overwritten: on return it holds the lifted points and their gray values
  // in place of the drawn curve.
  trailContainerChange(m_shiftPoints, lasso);
  LOG(INFO) << "3...end ";
  m_rectShiftBodyUsed_rUp0 = toFloat(getPointsRect(m_shiftPoints));
  LOG(INFO) << "rectShiftBody_lUp0 " << rectShiftBody_lUp0 << "m_rectShiftBodyUsed_rUp0 " << m_rectShiftBodyUsed_rUp0;
  m_shiftBegun = true;
  LOG(INFO) << "begin2shift: ending";
  return !m_shiftPoints.empty();
}

// The trail is cleared before the size check, so a mismatch leaves it empty. The points must pair
// up with m_shiftPointValues by index, since the grays are taken from there.
void MOVEOBJECT::trailContainerChange(const std::vector<cv::Point>& points, TrailContainer& trail) {
  trail.clean();
  if (points.size() != m_shiftPointValues.size()) {
    LOG(ERROR) << "wrong size ";
    return;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    trail.m_points.push_back(points[i]);
    trail.flagDraw.push_back(true);
    trail.angles.push_back(kelvoPoint{0, 0});
    trail.epaPoints.push_back(points[i]);
    trail.epaGrays.push_back(m_shiftPointValues[i]);
  }
}

// The distances count from the previous call, not from the start: steps of (5, 0) and (3, 0) move
// the ink by 8 in all.
bool MOVEOBJECT::shiftPoints(const int& dx, const int& dy) {
  if (m_shiftBegun) {
    // On the first step the ink is removed from the cache at its original place. This has to
    // happen while m_shiftPoints still holds those positions, and clearing the flag keeps later
    // steps from emptying cache pixels they merely pass over.
    setMatVal(m_noteCacheMat, m_shiftPoints, kEmpty);
    cacheUpdate2framebuff_rUp0(rectShiftBody_lUp0, m_writeList_rUp0, true);
    m_shiftBegun = false;
    LOG(INFO) << "MOVEOBJECT::shift setMatVal  ";
  }
  m_shiftOffset = cv::Point(dx, dy);
  const cv::Rect_<float> before = m_rectShiftBodyUsed_rUp0;
  m_rectShiftBodyUsed_rUp0.x += static_cast<float>(dx);
  m_rectShiftBodyUsed_rUp0.y += static_cast<float>(dy);
  // The union of the old and new place is refreshed, so that the old spot is restored as well as
  // the new one prepared.
  cv::Rect_<float> refresh = hasArea(before) ? unionRect(before, m_rectShiftBodyUsed_rUp0) : m_rectShiftBodyUsed_rUp0;
  rectShiftBody_lUp0.x += static_cast<float>(dx);
  rectShiftBody_lUp0.y += static_cast<float>(dy);
  const cv::Rect_<float>& body = rectShiftBody_lUp0;
  // When nothing moves, or no ink was lifted, the body rectangle is taken into the refresh too.
  if (m_shiftPoints.empty() || (dx == 0 && dy == 0)) {
    if (!hasArea(refresh)) {
      refresh = body;
    } else if (hasArea(body)) {
      refresh = unionRect(refresh, body);
    }
  }
  // The composition goes first: with a background it rewrites the unmasked pixels of the rectangle
  // and would wipe points drawn before it.
  cacheUpdate2framebuff_rUp0(refresh, m_writeList_rUp0, true);
  shiftPointsCopy(m_framBuffMat);
  return true;
}

// Moves the stored points by m_shiftOffset and draws them into dst. Calling it twice moves them
// twice, so callers that want to draw in place set the offset to zero first.
bool MOVEOBJECT::shiftPointsCopy(cv::Mat& dst) {
  const bool writable = !dst.empty() && dst.type() == CV_8UC1;
  for (size_t i = 0; i < m_shiftPoints.size(); ++i) {
    cv::Point& p = m_shiftPoints[i];
    // The move comes before the tests, so a point that is off the page or in a write-disabled area
    // still travels along and shows again later. An unusable dst does not stop the move either.
    p += m_shiftOffset;
    if (!writable || !checkPointWritable(p, m_writeList_rUp0)) continue;
    const cv::Point q = cvtPointAxes(p);
    // The controller frame's last column and row are never written.
    if (q.x >= 0 && q.x < EPDC_WIDTH - 1 && q.y >= 0 && q.y < EPDC_HEIGHT - 1 && inside(dst, q)) {
      dst.at<unsigned char>(q) = static_cast<unsigned char>(m_shiftPointValues[i] & 0xFF);
    }
  }
  return true;
}

TrailContainer MOVEOBJECT::shiftPointsCopy() {
  LOG(INFO) << " MOVEOBJECT::shiftCopy begin  ";
  // With the flag cleared, a following shiftPoints does not empty the cache under the points, so
  // the pixels stamped here remain as the copy.
  m_shiftBegun = false;
  drawShiftTitleRect(m_framBuffCimgae, m_writeList_rUp0, true, TITLE_AT_LEFT);
  LOG(INFO) << " MOVEOBJECT::shiftCopy begin 1 ";
  // Blocks the calling thread for 100 ms, so that the inverted handle stays in the frame buffer
  // for a moment as a signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  drawShiftTitleRect(m_framBuffCimgae, m_writeList_rUp0, false, TITLE_AT_LEFT);
  LOG(INFO) << " MOVEOBJECT::shiftCopy begin 2 ";
  // The offset still holds the last drag step, which would otherwise be added to the points once
  // more.
  m_shiftOffset = cv::Point(0, 0);
  shiftPointsCopy(m_noteCacheMat);
  TrailContainer copy;
  // The lifted points stay in m_shiftPoints, so the drag can go on after the copy has been stamped
  // into the cache.
  trailContainerChange(m_shiftPoints, copy);
  return copy;
}

bool MOVEOBJECT::endShift() {
  LOG(INFO) << "MOVEOBJECT::endShift() begin.";
  // As in the copy, a zero offset makes the points land where the last step left them.
  m_shiftOffset = cv::Point(0, 0);
  shiftPointsCopy(m_noteCacheMat);
  // The frame is composed from the cache after the ink is back in it, with 30 pixels added round
  // the body. The stored points are not cleared here; the next begin2ShiftPoints does that.
  cacheUpdate2framebuff_lUp0(rectShiftBody_lUp0, m_writeList_rUp0, 30);
  LOG(INFO) << "MOVEOBJECT::endShift()  end.";
  return true;
}
