// EPS exports of note and mark pages: the bitmap route (gray levels of the
// layer image traced one by one) and the stroke route (stroke outlines).
// The InkML export is in qv_file_export_inkml.cpp.
#include "qv_file/qv_file_operation/qv_file_export.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <array>
#include <functional>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_textbox_export.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "../qv_file_load_image_internal.h"
#include "tools/getpointsrect.h"
#include "trace/tracing.h"
#include "trace/trailVectorization.h"
#include "tools/ulog.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Gray levels of the colour tables.
enum Level { kBlack = 0, kDarkGray = 1, kLightGray = 2, kWhite = 3 };

constexpr Rgba kWhiteInk{255, 255, 255, 255};

Rgba noteColour(int colourType, Level level) {
  static const std::array<Rgba, 4> blue{{{0, 0, 255, 255}, {56, 108, 255, 255}, {133, 176, 248, 255}, kWhiteInk}};
  static const std::array<Rgba, 4> red{{{228, 0, 0, 255}, {255, 79, 79, 255}, {255, 143, 143, 255}, kWhiteInk}};
  static const std::array<Rgba, 4> gray{{{0, 0, 0, 255}, {157, 157, 157, 255}, {201, 201, 201, 255}, kWhiteInk}};
  return colourType == 0 ? blue[level] : colourType == 1 ? red[level] : gray[level];
}

Rgba markColour(int colourType, Level level, bool strokeRoute) {
  static const std::array<Rgba, 4> red{{{255, 0, 0, 255}, {255, 0, 0, 128}, {255, 96, 96, 128}, kWhiteInk}};
  static const std::array<Rgba, 4> blue{{{0, 0, 255, 255}, {0, 0, 255, 128}, {96, 96, 255, 128}, kWhiteInk}};
  static const std::array<Rgba, 4> blackBitmap{{{0, 0, 0, 255}, {0, 0, 0, 98}, {0, 0, 0, 54}, kWhiteInk}};
  static const std::array<Rgba, 4> blackStrokes{{{0, 0, 0, 255}, {0, 0, 0, 128}, {0, 0, 0, 72}, kWhiteInk}};
  if (colourType == 0) return red[level];
  if (colourType == 1) return blue[level];
  return strokeRoute ? blackStrokes[level] : blackBitmap[level];
}

// The output of one export and its writer flags. The file is opened through
// the file unit at the first write, which starts it anew (and carries the
// header); every later write appends to the same stream. Nothing reopens the
// file by its name, so every write goes into the file that was checked.
class ExportOutput {
 public:
  ExportOutput(std::string path, bool addHeader) : header(addHeader), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // The stream to write through, opened at the first call; null when the
  // path cannot be opened.
  FILE* stream() {
    if (!file_) file_ = std::make_unique<QvOutputFile>(path_);
    return file_->stream();
  }
  // A write succeeded: the file stays, and the next write appends.
  void written() {
    file_->keep();
    append = true;
    header = false;
  }
  // Closes the file at the end of the export; false (logged with `failText`)
  // when the close failed.
  bool finish(const char* failText) {
    if (!file_ || file_->close()) return true;
    LOG(ERROR) << failText;
    return false;
  }

  bool append = false;
  bool header;
  // False once a stroke was left out.
  bool complete = true;

 private:
  std::string path_;
  std::unique_ptr<QvOutputFile> file_;
};

using qv_image_load::CimagePtr;
using qv_image_load::white_image;

cv::Mat viewOf(const CIMAGE* image) {
  return cv::Mat(image->height, image->width, CV_8UC1, image->p, static_cast<size_t>(image->widthStep));
}

// One level pass: the pixels of `values` become values[0] (or `as`), every
// other pixel 255; nothing is written when no pixel belongs to the level.
// False only when the vectoriser refuses.
bool levelPass(const cv::Mat& page, std::initializer_list<int> values, int as, const char* text, Rgba colour,
               ExportOutput& output, double scale) {
  cv::Mat pass(page.size(), CV_8UC1, cv::Scalar(255));
  bool any = false;
  for (int y = 0; y < page.rows; ++y) {
    const uint8_t* src = page.ptr<uint8_t>(y);
    uint8_t* dst = pass.ptr<uint8_t>(y);
    for (int x = 0; x < page.cols; ++x) {
      for (int v : values) {
        if (src[x] == v) {
          dst[x] = static_cast<uint8_t>(as);
          any = true;
          break;
        }
      }
    }
  }
  if (!any) return true;
  LOG(INFO) << text;
  FILE* stream = output.stream();
  if (stream == nullptr ||
      bitmapVectorizationTo(stream, output.path().c_str(), pass, cv::Rect(0, 0, pass.cols, pass.rows), colour.r,
                            colour.g, colour.b, colour.a, output.append, output.header, scale) != 1) {
    LOG(ERROR) << "bitmap2eps error";
    return false;
  }
  output.written();
  return true;
}

// The drawing layers of a page, last named first; empty when none is left.
std::vector<std::string> exportLayers(const Pagefeature& page) {
  std::vector<std::string> layers;
  if (page.LAYERSEQ == "nolayer") {
    LOG(INFO) << "current page no layer open. generate a white png directly";
  } else {
    layers = split_string(page.LAYERSEQ, ",");
  }
  delete_specify_layer_from_layers(layers, "BGLAYER");
  if (layers.empty()) LOG(INFO) << "no layer need generate eps data";
  return layers;
}

CIMAGESIZE pageSize(Filefeature& file, const Pagefeature& page) {
  return get_cimagesize(page.ORIENTATION, file.fetch_machine_type());
}

bool needsRedraw(const std::vector<TrailContainer>& trails) {
  for (const TrailContainer& t : trails) {
    if (is_antialiasing_trail_version(t.m_drawVersion) || is_bitmaptrail(t) || is_textboxtrail(t)) return true;
  }
  return false;
}

void flattenFivestars(std::vector<TrailContainer>& trails) {
  for (TrailContainer& t : trails) {
    if (is_fivestar_trail(t)) {
      t.m_drawVersion = 1;
      t.m_renderFlag = true;
    }
  }
}

// A scale that may divide a page side or multiply coordinates.
bool usableScale(double scale) { return std::isfinite(scale) && scale > 0; }

// Output sides of page sides times `factor`, truncated; false for a factor
// that is not a positive finite number and for sides outside 1..32767 (the
// range of the image buffer and of the stroke writer).
bool outputSides(const CIMAGESIZE& size, double factor, int& width, int& height) {
  if (!usableScale(factor)) {
    LOG(ERROR) << "bad export scale:" << factor;
    return false;
  }
  const double w = std::trunc(size.width * factor);
  const double h = std::trunc(size.height * factor);
  if (!(w >= 1 && w <= 32767 && h >= 1 && h <= 32767)) {
    LOG(ERROR) << "export size out of range, factor:" << factor;
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

PagefeatureReadFlag exportReadFlags(bool layerSites) {
  PagefeatureReadFlag flags;
  flags.totalpath = flags.totalpath_header = flags.totalpath_trails = true;
  flags.layerseq = true;
  flags.orientation = true;
  if (layerSites) flags.mainlayer = flags.layer1 = flags.layer2 = flags.layer3 = flags.bglayer = true;
  return flags;
}

bool loadPage(const std::string& path, int pagenum, bool layerSites, Filefeature& file, Pagefeature& page) {
  Fileindex index;
  PagefeatureReadFlag flags = exportReadFlags(layerSites);
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, page, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return false;
  }
  return true;
}

// Pen-0 strokes other than five-star marks are written 1.8 times as thick;
// a stored thickness past any pen stays within the int range.
void widenPenZero(TrailContainer& t) {
  if (t.penType != 0 || is_fivestar_trail(t)) return;
  t.m_thickness = static_cast<int>(std::clamp(t.m_thickness * 1.8, static_cast<double>(INT_MIN),
                                              static_cast<double>(INT_MAX)));
}

// The gray level of a stroke colour (0 black, 157 dark gray, 201 light gray,
// 254 white; with `markerShades` also the marker pens' 1, 158 and 202), -1
// for any other colour.
int strokeLevel(int penColor, bool markerShades) {
  switch (penColor) {
    case 0:
      return kBlack;
    case 157:
      return kDarkGray;
    case 201:
      return kLightGray;
    case 254:
      return kWhite;
    case 1:
      return markerShades ? kBlack : -1;
    case 158:
      return markerShades ? kDarkGray : -1;
    case 202:
      return markerShades ? kLightGray : -1;
    default:
      return -1;
  }
}

// Writes one stroke of a page; false (logged with `failText`) when the
// writer refused it. A stroke whose stored outline the writer cannot put into
// numbers is left out instead: logged, `output.complete` cleared, true, so
// one damaged stroke does not cost the rest of the page.
bool writeStroke(const TrailContainer& t, int height, int width, Rgba c, ExportOutput& output, double scale,
                 const char* failText) {
  if (pdfStreamLeavesOut(t, height, width)) {
    LOG(ERROR) << "stroke " << t.m_trailNumInPage << " left out: outline values out of range";
    output.complete = false;
    return true;
  }
  const HEADER_OPERATION op = output.header ? WRITE_HEADER : WRITE_BODY;
  FILE* stream = output.stream();
  if (stream == nullptr || trail2pdfStreamTo(stream, output.path().c_str(), t, height, width, c.r, c.g, c.b, c.a,
                                             output.append, op, scale, nullptr, "png") != 1) {
    LOG(ERROR) << failText;
    return false;
  }
  output.written();
  return true;
}

}  // namespace

bool redraw_scaled_layer(CIMAGE* image, std::vector<TrailContainer>& trails, const std::string& layer,
                         CIMAGESIZE page, int machine_type) {
  CIMAGESIZE target = page;
  target.width = image->width;
  target.height = image->height;
  if (target.width != page.width || target.height != page.height) {
    qv_image_load::scale_trails_to_width(trails, static_cast<double>(target.width) / page.width, target,
                                         machine_type);
  }
  if (get_draw_times(image) == 1) {
    redrawTrails(image, trails, layer, nullptr, cv::Point(0, 0), false, true);
    return true;
  }
  // The page redraw scales line widths and stored outlines by the image's
  // draw times (2 or 4 for an image of exactly that many page sizes). These
  // strokes are already scaled to the image, so they are drawn at draw
  // times 1, into an image a pixel wider and higher, and cut out of it.
  CimagePtr padded = white_image(image->width + 1, image->height + 1);
  if (!padded) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  redrawTrails(padded.get(), trails, layer, nullptr, cv::Point(0, 0), false, true);
  viewOf(padded.get())(cv::Rect(0, 0, image->width, image->height)).copyTo(viewOf(image));
  return true;
}

bool QvfileExport::stroke_route_serves(const std::string& out_path) { return ends_with(out_path, ".pdfStream"); }

// ---- Notes -----------------------------------------------------------------

bool QvfileExport::export_note_epsfile_by_bitmap(std::string path, int pagenum, int colour_type, bool add_header,
                                                 std::string out_path, bool /*redraw_flag*/) {
  Filefeature file;
  Pagefeature page;
  if (!loadPage(path, pagenum, true, file, page)) return false;
  return export_note_epsfile_by_bitmap(path, pagenum, colour_type, add_header, out_path, file, page);
}

bool QvfileExport::export_note_epsfile_by_bitmap(std::string path, int /*unused*/, int colour_type, bool add_header,
                                                 std::string out_path, Filefeature& file, Pagefeature& page) {
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return false;
  }
  std::vector<std::string> layers = exportLayers(page);
  if (layers.empty()) return true;
  std::reverse(layers.begin(), layers.end());
  const CIMAGESIZE size = pageSize(file, page);
  CimagePtr image = white_image(size.width, size.height);
  if (!image) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  const bool redraw = needsRedraw(page.trails);
  std::vector<TrailContainer> trails;
  if (redraw) {
    trails = page.trails;
    flattenFivestars(trails);
    ignore_bitmaptrail(trails);
    recalculate_textboxtrail_for_export(trails);
  }
  ExportOutput output(out_path, add_header);
  const cv::Mat view = viewOf(image.get());
  for (const std::string& layer : layers) {
    LOG(INFO) << "current layer:" << layer;
    setCimageValue(image.get(), 255);
    if (redraw) {
      redrawTrails(image.get(), trails, layer, nullptr, cv::Point(0, 0), false, true);
    } else if (QvfileLoad().get_layer_cimage(path, page, layer, image.get()) != QV_SUCCESS) {
      LOG(ERROR) << "fetch layer bitmap error";
      return false;
    }
    if (!levelPass(view, {201, 202}, 201, "lightgrey_flag process", noteColour(colour_type, kLightGray), output,
                   1.0) ||
        !levelPass(view, {157, 158}, 157, "darkgrey_flag process", noteColour(colour_type, kDarkGray), output, 1.0) ||
        !levelPass(view, {0, 1}, 0, "black_flag process", noteColour(colour_type, kBlack), output, 1.0) ||
        !levelPass(view, {254}, 254, "white_flag process", noteColour(colour_type, kWhite), output, 1.0)) {
      return false;
    }
  }
  return output.finish("bitmap2eps error");
}

bool QvfileExport::export_note_epsfile_by_trails(std::string path, int pagenum, int colour_type, bool add_header,
                                                 std::string out_path, double scale) {
  Filefeature file;
  Pagefeature page;
  if (!loadPage(path, pagenum, false, file, page)) return false;
  return export_note_epsfile_by_trails(colour_type, add_header, out_path, scale, file, page);
}

bool QvfileExport::export_note_epsfile_by_trails(int colour_type, bool add_header, std::string out_path,
                                                 double scale, Filefeature& file, Pagefeature& page) {
  const CIMAGESIZE size = pageSize(file, page);
  const std::vector<std::string> layers = exportLayers(page);
  if (layers.empty()) return true;
  std::vector<TrailContainer> trails = page.trails;
  if (trails.empty()) {
    LOG(ERROR) << "no page trails exist";
    return false;
  }
  ignore_bitmaptrail(trails);
  LOG(INFO) << "eps_trails size:" << trails.size();
  int width = 0, height = 0;
  if (!outputSides(size, scale, width, height)) return false;
  ExportOutput output(out_path, add_header);
  for (const std::string& layer : layers) {
    const int number = convert_layer(layer);
    for (const TrailContainer& source : trails) {
      if (source.layer != number || source.m_trailStatus < 0 || !is_write_trail(source)) continue;
      TrailContainer t = source;
      widenPenZero(t);
      // The marker shades have fixed colours whatever the colour type.
      const int level = strokeLevel(t.penColor, true);
      Rgba colour;
      if (t.penColor == 158) {
        colour = {0, 0, 0, 48};
      } else if (t.penColor == 202) {
        colour = {0, 0, 0, 80};
      } else if (level >= 0) {
        colour = noteColour(colour_type, static_cast<Level>(level));
      } else {
        continue;
      }
      if (!writeStroke(t, height, width, colour, output, scale, "trail2pdfStream error")) return false;
    }
  }
  return output.finish("trail2pdfStream error") && output.complete;
}

// ---- Marks -----------------------------------------------------------------

bool QvfileExport::export_mark_epsfile_by_bitmap(std::string path, int pagenum, int colour_type, bool add_header,
                                                 std::string out_path, double scale, bool redraw, int angle) {
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return false;
  }
  if (!usableScale(scale)) {
    LOG(ERROR) << "bad export scale:" << scale;
    return false;
  }
  QvfileLoad load;
  if (load.check_page_trails_empty(path, pagenum)) {
    LOG(ERROR) << "check_page_trails_empty is empty";
    return false;
  }
  Filefeature file;
  Pagefeature page;
  if (!loadPage(path, pagenum, true, file, page)) return false;
  const CIMAGESIZE size = pageSize(file, page);
  int width = 0, height = 0;
  if (!outputSides(size, 1.0 / scale, width, height)) return false;
  if (!redraw && (width != size.width || height != size.height)) {
    // The stored bitmap exists at page size only.
    LOG(ERROR) << "stored bitmap export needs scale 1, scale:" << scale;
    return false;
  }
  CimagePtr image = white_image(width, height);
  if (!image) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  if (redraw) {
    std::vector<TrailContainer> trails = page.trails;
    flattenFivestars(trails);
    if (!redraw_scaled_layer(image.get(), trails, "MAINLAYER", size, convert_machine_type(file.fetch_machine_type()))) {
      return false;
    }
  } else if (load.get_layer_cimage(path, pagenum, "MAINLAYER", image.get()) != QV_SUCCESS) {
    LOG(ERROR) << "fetch bglayer bitmap error";
    return false;
  }
  cv::Mat turned = viewOf(image.get());
  switch (normalize_angle(angle)) {
    case 90:
      cv::rotate(turned.clone(), turned, cv::ROTATE_90_CLOCKWISE);
      break;
    case 180:
      cv::rotate(turned.clone(), turned, cv::ROTATE_180);
      break;
    case 270:
      cv::rotate(turned.clone(), turned, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      break;
  }
  LOG(INFO) << "rectori:" << turned.cols << " " << turned.rows << " 0 0";
  ExportOutput output(out_path, add_header);
  struct Pass {
    int value;
    Level level;
    const char* text;
  };
  static const Pass passes[] = {{202, kLightGray, "mark_lightgrey_flag process"},
                                {158, kDarkGray, "mark_darkgrey_flag process"},
                                {1, kBlack, "mark_black_flag process"},
                                {201, kLightGray, "lightgrey_flag process"},
                                {157, kDarkGray, "darkgrey_flag process"},
                                {0, kBlack, "black_flag process"},
                                {254, kWhite, "white_flag process"}};
  for (const Pass& p : passes) {
    if (!levelPass(turned, {p.value}, p.value, p.text, markColour(colour_type, p.level, false), output, scale)) {
      return false;
    }
  }
  return output.finish("bitmap2eps error");
}

bool QvfileExport::export_mark_epsfile_by_bitmap(std::string path, int pagenum, int colour_type, bool add_header,
                                                 std::string out_path, double scale, bool redraw, int angle,
                                                 Filefeature& /*file*/, Pagefeature& /*page*/) {
  return export_mark_epsfile_by_bitmap(path, pagenum, colour_type, add_header, out_path, scale, redraw, angle);
}

bool QvfileExport::export_mark_epsfile_by_trails(std::string path, int pagenum, int colour_type, bool add_header,
                                                 std::string out_path, double scale, int angle) {
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return false;
  }
  if (QvfileLoad().check_page_trails_empty(path, pagenum)) {
    LOG(ERROR) << "markPageData is empty";
    return false;
  }
  Filefeature file;
  Pagefeature page;
  if (!loadPage(path, pagenum, false, file, page)) return false;
  return export_mark_epsfile_by_trails(colour_type, add_header, out_path, scale, angle, file, page);
}

bool QvfileExport::export_mark_epsfile_by_trails(int colour_type, bool add_header, std::string out_path,
                                                 double scale, int angle, Filefeature& file, Pagefeature& page) {
  CIMAGESIZE size = pageSize(file, page);
  std::vector<TrailContainer> trails = page.trails;
  switch (normalize_angle(angle)) {
    case 270:
      change_trails_from_rup0_to_lup0(trails, true);
      std::swap(size.width, size.height);
      break;
    case 180:
      change_trails_from_rup0_to_lup0(trails, false);
      change_trails_from_rup0_to_lup0(trails, false);
      break;
    case 90:
      change_trails_from_rup0_to_lup0(trails, false);
      std::swap(size.width, size.height);
      break;
    default:
      break;
  }
  LOG(INFO) << "cimagesize.width:" << size.width << " height:" << size.height;
  if (trails.empty()) return true;
  int width = 0, height = 0;
  if (!outputSides(size, scale, width, height)) return false;
  ExportOutput output(out_path, add_header);
  Rgba colour = markColour(colour_type, kBlack, true);
  for (const TrailContainer& source : trails) {
    if (source.m_trailStatus < 0 || !is_write_trail(source) || source.penColor == 255) continue;
    TrailContainer t = source;
    widenPenZero(t);
    const bool marker = (t.penType == 5 || t.penType == 11) && !is_fivestar_trail(t);
    const int level = strokeLevel(t.penColor, marker);
    // An unknown colour keeps the colour of the stroke written before it.
    if (level >= 0) colour = markColour(colour_type, static_cast<Level>(level), true);
    if (!writeStroke(t, height, width, colour, output, scale, "bitmap2eps error")) return false;
  }
  return output.finish("bitmap2eps error") && output.complete;
}

// ---- Batches ---------------------------------------------------------------

namespace {

// The shared frame of both batches: the parameter check, the file module
// read once, per page its strokes and the route test; `exportPage` gets the
// page, its output path and whether it goes by strokes.
std::vector<bool> runBatch(const char* name, const char* emptyText, const std::string& path,
                           const std::vector<int>& pages, const std::vector<std::string>& outs,
                           const std::function<bool(int, const std::string&, bool, Filefeature&, Pagefeature&)>&
                               exportPage) {
  QV_TIMER timer;
  if (path.empty() || pages.empty() || pages.size() != outs.size()) {
    LOG(ERROR) << name << " para error, pages:" << pages.size() << " paths:" << outs.size();
    return {};
  }
  std::vector<bool> results(pages.size(), false);
  QvfileLoad load;
  Fileindex index;
  Filefeature file;
  if (load.load_fileindex_filefeature(path, index, file) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return results;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    Pagefeature page;
    PagefeatureReadFlag flags = exportReadFlags(true);
    if (load.load_pagefeature(path, page, index, pages[i], flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature error, page:" << pages[i];
      continue;
    }
    bool empty = true, black = false;
    QvfileLoad::check_trails_empty_and_color_black(page.trails, empty, black);
    if (empty) {
      LOG(ERROR) << emptyText << pages[i];
      continue;
    }
    const bool byStrokes = black && QvfileExport::stroke_route_serves(outs[i]);
    results[i] = exportPage(pages[i], outs[i], byStrokes, file, page);
  }
  LOG(INFO) << name << " End. pages:" << pages.size() << " cost time:" << timer.duration();
  return results;
}

}  // namespace

std::vector<bool> QvfileExport::export_note_epsfile_batch(std::string path, std::vector<int> pages,
                                                          std::vector<std::string> out_paths, int colour_type,
                                                          bool add_header, bool /*unused*/) {
  return runBatch("export_note_epsfile_batch", "note page empty, page:", path, pages, out_paths,
                  [&](int pagenum, const std::string& out, bool byStrokes, Filefeature& file, Pagefeature& page) {
                    return byStrokes
                               ? export_note_epsfile_by_trails(colour_type, add_header, out, 1.0, file, page)
                               : export_note_epsfile_by_bitmap(path, pagenum, colour_type, add_header, out, file,
                                                               page);
                  });
}

std::vector<bool> QvfileExport::export_mark_epsfile_batch(std::string path, std::vector<int> pages,
                                                          std::vector<std::string> out_paths, int colour_type,
                                                          bool add_header, double scale, bool redraw, int angle) {
  return runBatch("export_mark_epsfile_batch", "mark page empty, page:", path, pages, out_paths,
                  [&](int pagenum, const std::string& out, bool byStrokes, Filefeature& file, Pagefeature& page) {
                    return byStrokes ? export_mark_epsfile_by_trails(colour_type, add_header, out, 1.0, angle, file,
                                                                     page)
                                     : export_mark_epsfile_by_bitmap(path, pagenum, colour_type, add_header, out,
                                                                     scale, redraw, angle);
                  });
}
