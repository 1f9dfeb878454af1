// Strokes with box outlines for the eraser and selection tests.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"
#include "tools/getpointsrect.h"

namespace testsupport {

inline std::vector<cv::Point2f> box(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// One outline with one hierarchy record, and its inclusive rectangle.
inline void setOutline(TrailContainer& t, const std::vector<cv::Point2f>& corners) {
  t.m_contoursSrc = {corners};
  t.m_hierarchy = {cv::Vec4i(-1, -1, -1, -1)};
  const cv::Rect2f r = getPointsRect(corners);
  t.rrd.upLeftPointX = static_cast<int>(r.x);
  t.rrd.upLeftPointY = static_cast<int>(r.y);
  t.rrd.downRightPointX = static_cast<int>(r.x + r.width - 1);
  t.rrd.downRightPointY = static_cast<int>(r.y + r.height - 1);
}

// A black pen stroke of a width x height page whose outline is the box
// x0..x1 by y0..y1, with two samples.
inline TrailContainer bar(int number, int x0, int y0, int x1, int y1, int width = 300, int height = 200) {
  TrailContainer t;
  t.penType = 1;
  t.penColor = 0;
  t.m_thickness = 300;
  t.layer = 0;
  t.m_trailNumInPage = number;
  t.m_redrawWidth = width;
  t.m_redrawHeight = height;
  t.m_points = {{x0, y0}, {x1, y1}};
  t.pressures = {1000, 1000};
  t.angles = {{0, 0}, {0, 0}};
  t.flagDraw = {true, true};
  setOutline(t, box(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)));
  return t;
}

}  // namespace testsupport
