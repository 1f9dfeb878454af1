#include "tools/moveoperation.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "draw_line/cimage.h"
#include "tools/getpointsrect.h"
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
    for (auto& p : t.m_points) {
      p.x = scaleRounded(p.x, maxX0, t.maxX);
      p.y = scaleRounded(p.y, maxY0, t.maxY);
    }
    t.maxX = maxX0;
    t.maxY = maxY0;
  }
  return true;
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
