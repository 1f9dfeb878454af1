#include "tools/moveoperation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "tools/getpointsrect.h"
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
  AxisRect a;
  a.x = r.x / 2 * 2;
  a.y = r.y;
  a.width = (r.width + 1) / 2 * 2;
  a.height = r.height;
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
    if (t.maxX <= 0 || t.maxY <= 0) continue;
    const double fx = static_cast<double>(maxX0) / t.maxX;
    const double fy = static_cast<double>(maxY0) / t.maxY;
    for (auto& p : t.m_points) {
      p.x = static_cast<int>(std::round(p.x * fx));
      p.y = static_cast<int>(std::round(p.y * fy));
    }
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

void setRectPart(AxisRect& a, const cv::Rect& r) {
  a.x = r.x;
  a.y = r.y;
  a.width = r.width;
  a.height = r.height;
}

// The destinations a resize accepts: positive size inside the 16-bit page
// coordinates, so that scaled sample points stay inside int32.
bool isUsableDestination(const AxisRect& d) {
  constexpr int64_t kLow = -32768;
  constexpr int64_t kHigh = 32767;
  return d.width >= 1 && d.height >= 1 && d.x >= kLow && d.y >= kLow &&
         static_cast<int64_t>(d.x) + d.width <= kHigh && static_cast<int64_t>(d.y) + d.height <= kHigh;
}

// Centre of the box round the outlines of the drawn strokes (those that
// getContoursRect takes).
cv::Point2d outlineCentre(const std::vector<TrailContainer>& trails) {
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
  if (width >= 2 && height >= 2) return true;
  LOG_FIRST_N(ERROR, 1) << " width " << width << "height  " << height;
  return false;
}

}  // namespace

MOVEOBJECT::MOVEOBJECT() = default;

MOVEOBJECT::~MOVEOBJECT() {
  if (m_framBuffCimgae) kelvoDestroyImage(m_framBuffCimgae);
  m_framBuffCimgae = nullptr;
}

bool MOVEOBJECT::begin2ShiftTrails(std::vector<TrailContainer>& trails, const std::vector<FlagRect>&, CIMAGE* pageImage,
                                   CIMAGE*, SHIFT_TITLE_RELATION_TO_BODY_RECT) {
  if (&trails != &m_trails) m_trails = trails;

  double factor = 1.0;
  if (unifyDigitiserRanges(m_trails)) {
    for (const auto& t : m_trails) factor = std::max(factor, t.m_factorResize);
  }
  m_rectBiggerSize = factor > 5 ? 19 : 5;
  m_pageCimage = pageImage;

  const cv::Rect outline = getContoursRect(trails);
  cv::Rect body = biggerRectNotSafe(outline, m_rectBiggerSize);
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

cv::Rect_<float> MOVEOBJECT::getShiftTrailsPosition() const { return toFloatRect(m_axisRectShiftBody); }

cv::Rect_<float> MOVEOBJECT::getShiftTrailsRealPosition() const {
  return toFloatRect(m_axisRectShiftBodyRealPosition);
}

cv::Rect_<float> MOVEOBJECT::getShiftBodyPosition() const { return rectShiftBody_lUp0; }

std::vector<TrailContainer> MOVEOBJECT::getTrailsInSelectedLine() const { return m_trailsInSelectedLine; }

std::vector<TrailContainer> MOVEOBJECT::getTrailsOuterSelectedLine() const { return m_trailsOuterSelectedLine; }

void MOVEOBJECT::adjustSelectedLine() {}

int MOVEOBJECT::pageWidth() const { return m_pageCimage ? m_pageCimage->width : 0; }

int MOVEOBJECT::pageHeight() const { return m_pageCimage ? m_pageCimage->height : 0; }

std::vector<TrailContainer> MOVEOBJECT::resizeTrailsContainer(const AxisRect& dst) {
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
  resizeTrailsContours(m_trails, toRect(body), toRect(dst));

  const TrailContainer& first = m_trails.front();
  const COORDINATE_ORIGIN axis = static_cast<COORDINATE_ORIGIN>(first.m_emrPointAxis);
  const AxisRect bodyAxes = cvtRectAxes(body, axis);
  const AxisRect dstAxes = cvtRectAxes(dst, axis);
  const AxisRect bodyRaw = cvtRect2NewSize(bodyAxes, first.maxX, first.maxY);
  const AxisRect dstRaw = cvtRect2NewSize(dstAxes, first.maxX, first.maxY);
  LOG(INFO) << "body " << axisRectText(body) << " dst " << axisRectText(dst) << " body raw " << axisRectText(bodyRaw)
            << " dst raw " << axisRectText(dstRaw);
  LOG(INFO) << (dst.width == body.width && dst.height == body.height ? "move   ..." : "resize ...");
  resizeTrailsSamplePoints(m_trails, toRect(bodyRaw), toRect(dstRaw));

  setRectPart(m_axisRectShiftBodyRealPosition, biggerRectNotSafe(getContoursRect(m_trails), m_rectBiggerSize));
  LOG(INFO) << " new rect is  " << axisRectText(m_axisRectShiftBodyRealPosition);
  m_axisRectShiftBody = dst;
  return m_trails;
}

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
  rotateTrailsContours(m_trails, centre, angle);
  LOG(INFO) << "rotate contour center is " << centre << " rect is " << rectLogText(getContoursRect(m_trails));

  const int W = pageWidth();
  const int H = pageHeight();
  LOG(INFO) << "rect " << axisRectText(m_axisRectShiftBody) << "rotate central Point2d (" << centre.x << ","
            << centre.y << ")";
  LOG(INFO) << "width" << W << "height" << H << "maxY" << my << "maxX" << mx;
  if (pageMapsToDigitiser(W, H)) {
    // In whole digitiser units: integer points turned by quarter turns stay whole.
    const cv::Point2d raw(std::round(centre.y / (H - 1.0) * mx), std::round(my - centre.x / (W - 1.0) * my));
    rotateTrailsSamplePoints(m_trails, raw, angle);
  }

  cv::Rect b = biggerRectNotSafe(getContoursRect(m_trails), m_rectBiggerSize);
  setRectPart(m_axisRectShiftBodyRealPosition, b);
  widenToMinBody(b);
  m_axisRectShiftBody = AxisRect{b.x, b.y, b.width, b.height, W, H, 0};
  return m_trails;
}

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
  int hX = 0, hY = 0, X0 = 0, Y0 = 0;
  if (pageMapsToDigitiser(W, H)) {
    hY = static_cast<int>(w / (W - 1.0) * my);
    hX = static_cast<int>(h / (H - 1.0) * mx);
    X0 = static_cast<int>(y / (H - 1.0) * mx);
    Y0 = static_cast<int>(my - x / (W - 1.0) * my - hY - 1);
  }
  const int A = 2 * X0 + hX - 1;
  const int B = 2 * Y0 + hY - 1;
  // Digitiser x runs along the page's y: the sample points mirror the other axis.
  int r = type;
  if (type == FLIP_LEFT_RIGHT) r = FLIP_TOP_BOTTOM;
  if (type == FLIP_TOP_BOTTOM) r = FLIP_LEFT_RIGHT;
  const bool pageX = type == FLIP_LEFT_RIGHT || type == FLIP_BOTH;
  const bool pageY = type == FLIP_TOP_BOTTOM || type == FLIP_BOTH;
  const float cx = static_cast<float>(2 * x + w - 1);
  const float cy = static_cast<float>(2 * y + h - 1);

  for (auto& t : m_trails) {
    if (hX >= 1 && hY >= 1) {
      for (auto& p : t.m_points) {
        if (r == FLIP_LEFT_RIGHT || r == FLIP_BOTH) p.x = A - p.x;
        if (r == FLIP_TOP_BOTTOM || r == FLIP_BOTH) p.y = B - p.y;
      }
    }
    double a = t.m_rotateAngle;
    if (r == FLIP_BOTH) a += 180;
    if (r == FLIP_TOP_BOTTOM) a = -a;
    if (r == FLIP_LEFT_RIGHT) a = 180 - a;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
    t.m_rotateAngle = static_cast<int32_t>(a);
    for (auto& d : t.m_MarkPenDFillDir) {
      if (pageX) d.x = -d.x;
      if (pageY) d.y = -d.y;
    }
    if (w >= 1 && h >= 1) {
      for (auto& contour : t.m_contoursSrc) {
        std::vector<cv::Point2f> mirrored;
        mirrored.reserve(contour.size());
        for (const auto& p : contour) mirrored.emplace_back(pageX ? cx - p.x : p.x, pageY ? cy - p.y : p.y);
        contour.swap(mirrored);
      }
    }
    if (!t.angles.empty()) {
      if (pageX) t.angles[0].x = static_cast<int16_t>(-t.angles[0].x);
      if (pageY) t.angles[0].y = static_cast<int16_t>(-t.angles[0].y);
    }
    const cv::Rect c = getContourRect(t);
    t.rrd.upLeftPointX = c.x;
    t.rrd.upLeftPointY = c.y;
    t.rrd.downRightPointX = c.x + c.width - 1;
    t.rrd.downRightPointY = c.y + c.height - 1;
  }
  return m_trails;
}
