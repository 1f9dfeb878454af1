// The page renderer's unit: the elapsed-time timer of the engine's "cost
// time" lines, the records of the shadow strokes it draws (pictures and
// geometry shapes) and the title and link frames.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"


// Elapsed time since construction, from gettimeofday.
struct QV_TIMER {
  QV_TIMER();
  // Reads the clock into the end time and returns (and keeps) the
  // milliseconds since the start.
  double duration();

  int64_t start_sec = 0;
  int64_t start_usec = 0;
  int64_t end_sec = 0;
  int64_t end_usec = 0;
  double duration_ms = 0.0;
};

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

// Paints a title into the layer image (`view` is an OpenCV view of it) at
// the stroke's shadow rectangle moved by `offset`: a hatched band for style
// 1000000, otherwise the paper inside becomes the style's AAA gray and
// everything else its BBB gray (style 1AAABBB; values above 255 are 255).
void draw_title_trail(CIMAGE* image, cv::Mat& view, TrailContainer& trail, cv::Point offset);
// Paints a link's frame (underline, box or dashed box by its type) and the
// chain-link icon at the lower right corner; false when the icon could not
// be placed (the frame is drawn).
bool draw_link_trail(CIMAGE* image, cv::Mat& view, TrailContainer& trail, cv::Point offset);
// The chain-link icon (CV_8UC4, black on transparent) for draw scale 1, 2 or 4.
const cv::Mat& link_icon_image(int drawTimes);

class QvCommon;
struct SHADOW_INFO;

// Adds one stroke to a layer image that holds the others, under
// REDRAW_MUTEX with the shared drawing context: a picture at its own
// rectangle, a title or link frame (and a text link's text) at `offset`.
// `mode` and `flag` select nothing; `clip` is handed to the stroke renderer.
void draw_line_hw(CIMAGE* image, TrailContainer& trail, int mode, cv::Rect* clip, cv::Point offset, bool flag);

// Builds the shadow stroke of a new title (kind 0), link (1), text box (2) or
// quoted-digest text box (3) over `rect` of the screen page, draws it into
// the context's MAINLAYER image and appends it to the page's strokes. False,
// with the page unchanged, for another kind.
bool draw_shadow_trail(QvCommon* common, int pageNum, int style, int titleLevel, cv::Rect rect, int kind,
                       SHADOW_INFO info, int thickness, double resizeFactor);
