// Records of the shadow strokes that the page renderer draws: pictures and
// geometry shapes.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// The picture of a picture stroke.
struct BitmapInfo {
  BitmapInfo() = default;
  BitmapInfo(const BitmapInfo&) = default;
  BitmapInfo& operator=(const BitmapInfo&) = default;
  BitmapInfo(BitmapInfo&&) noexcept = default;
  // Moves both pictures; copies rectangle and angle.
  BitmapInfo& operator=(BitmapInfo&& other) noexcept;
  ~BitmapInfo();

  // PNG bytes of the picture as inserted.
  std::string origin_bitmap;
  // PNG bytes of the picture as shown.
  std::string resize_bitmap;
  cv::Rect rect{0, 0, 0, 0};
  float angle = 0.0f;
};

// One geometry-shape stroke.
struct GeometryInfo {
  int32_t pen_type = 0;
  int32_t pen_color = 0;
  int32_t pen_width = 0;
  // "straightLine", "curveLine", "GEO_circle", "GEO_ellipse", "GEO_polygon"
  // or "curvePolygon".
  std::string geometry_type = "others";
  // Page pixels.
  std::vector<cv::Point> points;
  cv::Point ellipse_center{0, 0};
  int32_t ellipse_major_axis_radius = 0;
  int32_t ellipse_minor_axis_radius = 0;
  double ellipse_angle = 0.0;
};
