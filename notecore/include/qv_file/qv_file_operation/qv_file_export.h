// Page exports of note and mark files (class QvfileExport, stateless, built
// on the stack per call): EPS, PDF content-stream or SVG files of one page
// (by the suffix of the output path) and InkML documents of a note's
// strokes, one per page and layer. They only read the source file and take
// no lock; what an export wrote before a failure stays in its output file.
//
// Two EPS routes: by bitmap (the page's gray layer image, stored or redrawn,
// split into one image per gray level and traced by the stroke library's
// bitmap vectoriser: ".eps", ".pdfStream" or ".svg") and by strokes (every
// visible stroke's outline through the stroke writer: ".pdfStream" only).
// Removed strokes (negative status) are never exported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"

class Filefeature;
class Pagefeature;

class QvfileExport {
 public:
  QvfileExport() {}

  // ---- Notes
  // Every layer of LAYERSEQ but the background, last named first; each level
  // (light gray, dark gray, black, white) traced in the colour of
  // `colour_type` (0 blue tones, 1 red tones, other gray). True when every
  // level was written or there was nothing to write. `redraw_flag` is not used.
  bool export_note_epsfile_by_bitmap(std::string path, int pagenum, int colour_type, bool add_header,
                                     std::string out_path, bool redraw_flag);
  // The same on a page the caller loaded (strokes, LAYERSEQ, ORIENTATION and
  // the layer sites); the int is not used.
  bool export_note_epsfile_by_bitmap(std::string path, int unused, int colour_type, bool add_header,
                                     std::string out_path, Filefeature& file, Pagefeature& page);
  // Every visible stroke of the layers, layer by layer, at `scale`.
  bool export_note_epsfile_by_trails(std::string path, int pagenum, int colour_type, bool add_header,
                                     std::string out_path, double scale);
  bool export_note_epsfile_by_trails(int colour_type, bool add_header, std::string out_path, double scale,
                                     Filefeature& file, Pagefeature& page);

  // ---- Marks (colour type 0 red, 1 blue, other black with transparency)
  // The main layer (redrawn at page size / scale when `redraw`, else the
  // stored bitmap, which must then be at page size: scale 1) turned by
  // `angle`, seven levels traced with coordinates times `scale`. A scale
  // that is not a positive finite number is refused.
  bool export_mark_epsfile_by_bitmap(std::string path, int pagenum, int colour_type, bool add_header,
                                     std::string out_path, double scale, bool redraw, int angle);
  // Forwards the first eight arguments to the path form (which reloads the page).
  bool export_mark_epsfile_by_bitmap(std::string path, int pagenum, int colour_type, bool add_header,
                                     std::string out_path, double scale, bool redraw, int angle, Filefeature& file,
                                     Pagefeature& page);
  bool export_mark_epsfile_by_trails(std::string path, int pagenum, int colour_type, bool add_header,
                                     std::string out_path, double scale, int angle);
  bool export_mark_epsfile_by_trails(int colour_type, bool add_header, std::string out_path, double scale, int angle,
                                     Filefeature& file, Pagefeature& page);

  // ---- Batches: one output path per page, one result per page (empty on a
  // parameter error). A page whose visible strokes are all plain black goes
  // by strokes when its output path is one the stroke writer serves, every
  // other page by bitmap; an empty page gives false.
  std::vector<bool> export_note_epsfile_batch(std::string path, std::vector<int> pages,
                                              std::vector<std::string> out_paths, int colour_type, bool add_header,
                                              bool unused);
  std::vector<bool> export_mark_epsfile_batch(std::string path, std::vector<int> pages,
                                              std::vector<std::string> out_paths, int colour_type, bool add_header,
                                              double scale, bool redraw, int angle);

  // Whether the stroke route can write this output path (".pdfStream"); the
  // bitmap route writes the other formats.
  static bool stroke_route_serves(const std::string& out_path);

  // ---- PNG
  // The page at `times` (1 or more) its size: its layers redrawn from the
  // strokes (the first named on top) over the template when BGLAYER is
  // named, else over white (no_bg_type not 0) or transparent. Sides are
  // bounded to the image buffer's 16-bit range; a failed write is reported.
  bool export_note_png(std::string path, int page, int times, std::string png, int no_bg_type);

  // ---- InkML
  // Documents under save_path + <note name> + "_inkml/", named
  // "page_<nnnn>_layer_<l>.inkml", for the pen strokes of layers 0..3 (no
  // titles, links, pictures or text boxes, no removed strokes). True when
  // every page was handled; false on the first page that cannot be read or
  // document that cannot be saved (earlier documents stay).
  bool export_note_inkml_by_trails(std::string note_path, std::string save_path);
};

// Redraws the strokes of one layer (of a page of size `page`) into `image`
// at the image's size, which may be any multiple of the page; the image is
// filled white first. False when a work image cannot be made.
bool redraw_scaled_layer(CIMAGE* image, std::vector<TrailContainer>& trails, const std::string& layer,
                         CIMAGESIZE page, int machine_type);

// One InkML document of the strokes (those without points give no trace);
// false when it cannot be saved.
bool write_inkml_document(const std::vector<TrailContainer>& trails, const std::string& file_path, int emr_width,
                          int emr_height, int page_width, int page_height);

// The source of the seed of each document's identifier generator: empty
// (the default) reads one value from "/dev/urandom" per document.
using InkmlSeedSource = std::function<uint32_t()>;
void set_inkml_seed_source(InkmlSeedSource source);
