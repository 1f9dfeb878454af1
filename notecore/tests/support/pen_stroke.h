// Pen strokes built for tests, in page pixels of a width x height page
// (digitiser range equal to the page, origin at the upper left).
#pragma once

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"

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
