// Pen strokes built for tests, in page pixels of a width x height page
// (digitiser range equal to the page, origin at the upper left).
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_utility.h"

namespace testsupport {

inline TrailContainer penStroke(std::vector<cv::Point> points, int width, int height, int penType = 1,
                                int colour = 0, int drawVersion = 3, int thickness = 300) {
  TrailContainer t;
  t.m_points = std::move(points);
  t.pressures.assign(t.m_points.size(), 2000);
  t.angles.assign(t.m_points.size(), kelvoPoint{0, 0});
  t.flagDraw.assign(t.m_points.size(), true);
  t.maxX = width;
  t.maxY = height;
  t.m_emrPointAxis = 0;
  t.penType = penType;
  t.penColor = colour;
  t.m_thickness = thickness;
  t.m_drawVersion = drawVersion;
  t.walcomEmrType = 26;
  return t;
}

// A pen stroke through page points of an upright page of the machine type,
// stored in the digitiser frame as the handwriting client hands it over.
inline TrailContainer digitiserPenStroke(const std::vector<cv::Point>& page, int drawVersion, int machineType = 3) {
  TrailContainer t;
  t.maxX = get_real_maxx_by_rotation(machineType, 1000);
  t.maxY = get_real_maxy_by_rotation(machineType, 1000);
  const std::string name = convert_machine_type(machineType);
  for (const cv::Point& p : page) t.m_points.push_back(get_rup0point_by_lup0point(p, t.maxX, t.maxY, 1000, name));
  t.pressures.assign(t.m_points.size(), 2000);
  t.angles.assign(t.m_points.size(), kelvoPoint{0, 0});
  t.flagDraw.assign(t.m_points.size(), true);
  t.penType = 1;
  t.penColor = 0;
  t.m_thickness = 300;
  t.m_drawVersion = drawVersion;
  t.walcomEmrType = 26;
  return t;
}

// Number of pixels below 255 inside the rectangle (clipped to the image).
inline int inkedPixels(const CIMAGE* image, cv::Rect r) {
  r &= cv::Rect(0, 0, image->width, image->height);
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const unsigned char* row = image->p + static_cast<size_t>(y) * image->widthStep;
    for (int x = r.x; x < r.x + r.width; ++x) n += row[x] < 255;
  }
  return n;
}

}  // namespace testsupport
