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
#include "draw_line/drawpara.h"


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
  // Page the picture is placed on (1-based).
  int32_t page_num = 0;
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

// ---- Per-stroke renderer and page redraw ---------------------------------------------

// True when the lists differ in length or in any field of an element.
bool write_lists_differ(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b);

// Draws one stroke of layer `layerName` into the layer image; the caller holds
// REDRAW_MUTEX and lends the drawing context. Pen strokes of the
// anti-aliasing draw versions are left in the context's packed render image
// (when its mapEachTrailToDst is clear) and resolved once per run of like
// strokes: the run ("batch") lives in the caller's blendMode .. writeList,
// which start as -1, -1, -1, 1, false, empty. `closeAtEnd` resolves the run
// after this stroke; `blend` is the resolve's blend-mode switch. `clip` is
// handed to the stroke renderer, `flag` selects nothing. Deleted strokes,
// strokes of other layers, eraser and dash pens and white ink of pen types
// 1, 16 and erased pen-0 strokes are skipped.
void draw_line_process(DRAW_PARA& para, CIMAGE* image, TrailContainer& trail, std::string layerName, cv::Rect* clip,
                       cv::Point offset, bool flag, int& blendMode, int& colour, int& penType, int& drawVersion,
                       bool& pending, std::vector<FlagRect>& writeList, bool closeAtEnd, bool blend);

// Repaints a layer image from the page's strokes of that layer, under
// REDRAW_MUTEX with the redraw's own drawing context (built on the first call,
// kept for the process): white, then pen-13 strokes, pictures, text boxes and
// everything else, each group in list order. "BGLAYER" is left untouched.
void redrawTrails(CIMAGE* image, std::vector<TrailContainer>& trails, std::string layerName, cv::Rect* clip,
                  cv::Point offset, bool flag, bool blend);

// Adds one stroke to a layer image that holds the others, under
// REDRAW_MUTEX with the shared drawing context G_DRAW_PARA: a picture at its
// own rectangle, a title or link frame (and a text link's text) at `offset`,
// a text box's outline only, any other stroke through the stroke renderer at
// draw scale 1. `mode` and `flag` select nothing; `clip` is not used.
void draw_line_hw(CIMAGE* image, TrailContainer& trail, int mode, cv::Rect* clip, cv::Point offset, bool flag);

// Builds the shadow stroke of a new title (kind 0), link (1), text box (2) or
// quoted-digest text box (3) over `rect` of the screen page, draws it into
// the context's MAINLAYER image and appends it to the page's strokes. False,
// with the page unchanged, for another kind.
bool draw_shadow_trail(QvCommon* common, int pageNum, int style, int titleLevel, cv::Rect rect, int kind,
                       SHADOW_INFO info, int thickness, double resizeFactor);
