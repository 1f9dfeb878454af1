// The reader's page imaging: page images composed from the stored layers and
// the template, per-layer image lists for preloading, pages loaded into the
// note context, and the mark readers that run on worker threads.
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <memory>
#include <new>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file_load_image_internal.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace qv_image_load {

// Versions are compared as text, which orders them properly as long as they share the prefix and
// the number of digits: QV_FILE_VER_20230014 sorts below and counts as old, QV_FILE_VER_20230015
// itself does not.
const char* const OLD_PALETTE_VERSION = "QV_FILE_VER_20230015";

// The result is handed to get_uncompress_layer_data to tell it which kind of file the bytes come
// from. It asks for the file's version on each call, so the loops below fetch it once before the
// first layer.
int old_palette_flag(const std::string& path) { return get_fileversion(path) < OLD_PALETTE_VERSION ? 1 : 0; }

std::vector<std::string> layer_names(const std::string& layerseq) { return split_string(layerseq, ","); }

// The template is not decoded as a drawing layer; it is added separately through get_page_style.
// "BGLAYER,MAINLAYER,LAYER1" becomes MAINLAYER, LAYER1. Returning right after erase matters,
// because the iterator is no longer valid.
void remove_first_bglayer(std::vector<std::string>& names) {
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (*it == "BGLAYER") {
      names.erase(it);
      return;
    }
  }
}

CimagePtr white_image(int width, int height) {
  CimagePtr image(kelvoCreateImage(width, height, 1, 255), free_cimage_for_unique_ptr);
  // An image whose pixel buffer is missing is released and turned into null, so callers need to
  // test one pointer only.
  if (image != nullptr && image->p == nullptr) image.reset();
  return image;
}

// Depth 0 packs eight pixels into a byte, other depths count bytes per pixel: 800x600 gives 60000
// bytes at depth 0 and 480000 at depth 1. The decoders take the result as the limit of what they
// may write, so it has to match the real buffer.
int image_bytes(const CIMAGE* image) {
  const int64_t pixels = static_cast<int64_t>(image->width) * image->height;
  return static_cast<int>(image->depth == 0 ? pixels / 8 : pixels * image->depth);
}

// The callers use one work image again for the next layer, so the coloured picture returned here
// must own its pixels and not point into `image`.
cv::Mat colour_layer(const CIMAGE* image, int mark_flag, int mark_colour) {
  const cv::Mat gray = cimage2Mat(image);
  return mark_flag != 0 ? gray_to_bgra_mark(gray, mark_colour) : gray_to_bgra_note(gray);
}

// Changes the strokes in place: points, outlines and shadow data get the same factor, then the new
// page size is recorded in them. A page going from 1000 to 1500 wide gets 1.5 for both axes.
// Calling it twice on one list would scale twice.
void scale_trails_to_width(std::vector<TrailContainer>& trails, double factor, CIMAGESIZE target,
                           int machine_type) {
  resizeTrailsSamplePoints(trails, factor);
  resizeTrailsContours(trails, factor);
  resize_trails_shadow(trails, target, machine_type, factor);
  change_trails_redrawwidth_redrawheight_renderflag_filterflag(trails, target.width, target.height, true, false);
}

// Enlarges the part of the page inside `trimming` to the whole page. The rectangle is measured in
// pixels of the target page, so strokes from a page of another width must go through
// scale_trails_to_width first.
void trim_trails(std::vector<TrailContainer>& trails, cv::Rect trimming, CIMAGESIZE target, int machine_type) {
  LOG(INFO) << "need TRIMMING_RECT_CV process";
  // Runs before the range is read, since get_trails_maxxy takes its values from the strokes this
  // call adjusts.
  adapt_trails_maxXY(trails);
  CIMAGE range{};
  get_trails_maxxy(range, trails);
  const int maxX = range.width;
  const int maxY = range.height;
  const cv::Rect page(0, 0, target.width, target.height);
  CIMAGE digitiser{};
  digitiser.width = static_cast<int16_t>(maxX);
  digitiser.height = static_cast<int16_t>(maxY);
  // Sample points live in digitiser units, not page pixels. The trimmed area and the full page
  // pass through the same two conversions, so that the mapping between them is made in a single
  // coordinate system.
  const cv::Rect trimEmr =
      cvtRectAxes_lUp0_2_rUp0(digitiser, cvtRect2EmrSize(trimming, target.width, target.height, maxX, maxY));
  const cv::Rect pageEmr =
      cvtRectAxes_lUp0_2_rUp0(digitiser, cvtRect2EmrSize(page, target.width, target.height, maxX, maxY));
  // Without a digitiser range the sample points cannot be placed; the
  // outlines still are.
  if (maxX > 0 && maxY > 0) resizeTrailsSamplePoints(trails, trimEmr, pageEmr);
  // The outlines are mapped with the plain pixel rectangles, independent of the digitiser range.
  resizeTrailsContours(trails, trimming, page);
  // Guards the division. A trimmed area 800 wide on a page 1200 wide gives a factor of 1.5.
  if (trimming.width > 0) {
    resize_trails_shadow(trails, target, machine_type, static_cast<double>(target.width) / trimming.width);
  }
  change_trails_redrawwidth_redrawheight_renderflag_filterflag(trails, target.width, target.height, true, false);
}

cv::Mat transparent_page(CIMAGESIZE size) {
  // White with alpha 0: the page covers nothing when laid over a template, yet it has the full
  // size. cv::Mat takes rows before columns, hence height first.
  return cv::Mat(size.height, size.width, CV_8UC4, cv::Scalar(255, 255, 255, 0));
}

}  // namespace qv_image_load

using namespace qv_image_load;

namespace {

// Step shared by both page-image forms: the layers alone, or laid over the
// page template; a template that cannot be built leaves the layers alone.
void lay_over_template(QvfileLoad& loader, const std::string& path, int pagenum, bool with_template,
                       const cv::Mat& layers, cv::Mat& out, int rotation, const std::string& machine_name) {
  if (!with_template) {
    out = layers;
    return;
  }
  cv::Mat style;
  if (loader.get_page_style(path, pagenum, style, rotation, 0, machine_name) != QV_SUCCESS) {
    LOG(WARNING) << "get_page_style failed";
    // A missing template is not an error for the caller: the page picture is still delivered, only
    // without its background.
    out = layers;
    return;
  }
  // The template is the base and the layers are laid into it, so `style` and not `layers` holds
  // the finished page.
  overlay_image_back(layers, style);
  out = style;
}

}  // namespace

// ---- Page images ----------------------------------------------------------------

int QvfileLoad::get_page_mat(std::string path, int pagenum, std::string layerseq, Pagefeature& page, cv::Mat& out,
                             int target_rotation, int source_rotation, int mark_flag, std::string machine_name,
                             int mark_colour) {
  // Taken from the full list, because the functions that decode or redraw the layers strip BGLAYER
  // from their own copies.
  const bool with_template = is_bglayer_exists(layerseq);
  if (pagenum < 1) {
    LOG(ERROR) << "illegal para pagenum";
    return QV_ERR_INVALID_ARGUMENT;
  }
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  // The source size follows the machine the file was written on, the target size the machine the
  // caller names; the two differ when a note is opened on another device.
  const CIMAGESIZE source = get_cimagesize(source_rotation, filefeature.fetch_machine_type());
  const CIMAGESIZE target = get_cimagesize(target_rotation, machine_name);
  // Only the widths are compared. When they agree the stored bitmaps can be used as they are;
  // otherwise the strokes are loaded and drawn anew at the target width, 1000 to 1500 for example
  // with a factor of 1.5.
  const bool redraw = source.width != target.width;
  std::vector<TrailContainer> trails;
  if (redraw) {
    if (get_page_trails(trails, path, pagenum) != QV_SUCCESS) {
      LOG(ERROR) << "get_page_trails error";
      return QV_ERR_READ;
    }
    scale_trails_to_width(trails, static_cast<double>(target.width) / source.width, target,
                          convert_machine_type(machine_name));
  }
  cv::Mat layers;
  if (get_rle_mat(redraw, layers, target, layerseq, path, page, trails, mark_flag, mark_colour) != QV_SUCCESS) {
    LOG(ERROR) << "get_rle_mat error";
    return QV_ERR_READ;
  }
  lay_over_template(*this, path, pagenum, with_template, layers, out, target_rotation, machine_name);
  return QV_SUCCESS;
}

// Decodes the stored bitmaps at the `size` given and has no stroke fallback, so `size` must be the
// page's own. The rotation for the template comes out of size.rotationType.
int QvfileLoad::get_page_mat_1_to_14(std::string path, int pagenum, std::string layerseq, Pagefeature& page,
                                     cv::Mat& out, CIMAGESIZE size, int mark_flag, std::string machine_name,
                                     int mark_colour) {
  const bool with_template = is_bglayer_exists(layerseq);
  if (pagenum < 1) {
    LOG(ERROR) << "illegal para pagenum";
    return QV_ERR_INVALID_ARGUMENT;
  }
  cv::Mat layers;
  if (get_rle_mat_directly(path, page, layerseq, size, layers, mark_flag, mark_colour) != QV_SUCCESS) {
    LOG(ERROR) << "get_rle_mat_directly error";
    return QV_ERR_READ;
  }
  lay_over_template(*this, path, pagenum, with_template, layers, out, size.rotationType, machine_name);
  return QV_SUCCESS;
}

int QvfileLoad::get_rle_mat(bool redraw, cv::Mat& out, CIMAGESIZE size, std::string layerseq, std::string path,
                            Pagefeature& page, std::vector<TrailContainer>& trails, int mark_flag, int mark_colour) {
  // A redraw uses `trails` and ignores `path` and `page`; direct decoding does the opposite. The
  // caller must therefore have scaled the strokes to `size` before asking for a redraw.
  if (redraw) {
    if (get_rle_mat_redraw(trails, layerseq, size, out, mark_flag, mark_colour) != QV_SUCCESS) {
      LOG(ERROR) << "get_rle_mat_redraw error";
      return QV_ERR_READ;
    }
  } else if (get_rle_mat_directly(path, page, layerseq, size, out, mark_flag, mark_colour) != QV_SUCCESS) {
    LOG(ERROR) << "get_rle_mat_directly error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

namespace {

// One stored layer decoded into the call's work image, made on first use at
// `size` and filled white for every later layer. 0; 27 when the layer
// module cannot be loaded; 11 (after `create_fail`) when the image cannot
// be made. A layer without a bitmap stays white; a bitmap that does not fit
// contributes what was decoded before the refused run.
int decode_stored_layer(QvfileLoad& loader, const std::string& path, Pagefeature& page, const std::string& name,
                        CimagePtr& work, CIMAGESIZE size, int old, const char* create_fail) {
  Layerfeature layer;
  if (loader.load_layerfeature(path, layer, page, name) != QV_SUCCESS) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  if (work == nullptr) {
    work = white_image(size.width, size.height);
    if (work == nullptr) {
      LOG(ERROR) << create_fail;
      return QV_ERR_ALLOC;
    }
  } else {
    // Without this refill, a layer that has no bitmap, or one that stops early, would show the
    // pixels of the layer before it.
    setCimageValue(work.get(), 255);
  }
  // The decoder gets a local copy of the pointer, so work->p, which the image needs until it is
  // freed, cannot be changed through the call.
  unsigned char* pixels = work->p;
  // The result is dropped so that one damaged layer does not cost the whole page; get_layer_cimage
  // and get_page_style treat the same failure as an error.
  layer.get_uncompress_layer_data(pixels, image_bytes(work.get()), old);
  return QV_SUCCESS;
}

}  // namespace

int QvfileLoad::get_rle_mat_directly(std::string path, Pagefeature& page, std::string layerseq, CIMAGESIZE size,
                                     cv::Mat& out, int mark_flag, int mark_colour) {
  std::vector<std::string> names = layer_names(layerseq);
  if (names.empty()) {
    LOG(ERROR) << "no layer open";
    // An empty list ends in success with `out` left as the caller passed it; no transparent page
    // is made in this case.
    return QV_SUCCESS;
  }
  remove_first_bglayer(names);
  // Read once for all layers of the page, as it depends on the file alone.
  const int old = old_palette_flag(path);
  LOG(INFO) << "cimage_size width:" << size.width << " height:" << size.height;
  CimagePtr work(nullptr, free_cimage_for_unique_ptr);
  cv::Mat composite;
  for (const std::string& name : names) {
    const int rc = decode_stored_layer(*this, path, page, name, work, size, old, "kelvoCreateImage failed");
    if (rc != QV_SUCCESS) return rc;
    cv::Mat coloured = colour_layer(work.get(), mark_flag, mark_colour);
    if (!composite.empty()) {
      // The picture built so far is copied into the new layer's image, and that image then becomes
      // the composite. The first layer has nothing to take in and is used as it is.
      if (!copy_mat(composite, coloured, cv::Rect(0, 0, composite.cols, composite.rows))) {
        LOG(ERROR) << "copy_mat failed";
        return QV_ERR_COPY_MAT;
      }
    }
    composite = coloured;
  }
  if (!composite.empty()) {
    out = composite;
  } else if (out.empty()) {
    // Reached when the list held nothing but BGLAYER. A picture the caller already has in `out` is
    // kept; an empty one becomes a transparent page, ready for the template.
    out = transparent_page(size);
  }
  return QV_SUCCESS;
}

namespace {

// Start of both redraw forms: the names with the first BGLAYER removed and
// the white work image. 0; 1 when no layer is named ("no layers open");
// 2 when the work image cannot be made ("kelvoCreateImage error").
int prepare_redraw(const std::string& layerseq, bool nolayer_names_none, CIMAGESIZE size,
                   std::vector<std::string>& names, CimagePtr& work) {
  names = layer_names(layerseq);
  // The flag decides about the word "nolayer": the list form passes true and treats it as an empty
  // list, the picture form passes false and keeps it as a layer name.
  if (names.empty() || (nolayer_names_none && layerseq == "nolayer")) {
    LOG(ERROR) << "no layers open";
    return 1;
  }
  work = white_image(size.width, size.height);
  if (work == nullptr) {
    LOG(ERROR) << "kelvoCreateImage error";
    return 2;
  }
  // Removed only after the empty test, so a list of BGLAYER alone is valid: it gives 0 with no
  // names left, and the caller's loop does not run.
  remove_first_bglayer(names);
  return 0;
}

}  // namespace

int QvfileLoad::get_rle_mat_redraw(std::vector<TrailContainer>& trails, std::string layerseq, CIMAGESIZE size,
                                   cv::Mat& out, int mark_flag, int mark_colour) {
  std::vector<std::string> names;
  CimagePtr work(nullptr, free_cimage_for_unique_ptr);
  const int start = prepare_redraw(layerseq, false, size, names, work);
  // No named layer counts as success with `out` untouched; a work image that cannot be made is an
  // error.
  if (start != 0) return start == 1 ? QV_SUCCESS : QV_ERR_REDRAW_IMAGE;
  bool first = true;
  for (const std::string& name : names) {
    redrawTrails(work.get(), trails, name, nullptr, cv::Point(0, 0), false, true);
    cv::Mat coloured = colour_layer(work.get(), mark_flag, mark_colour);
    // The first layer is the base, and the others are laid over it in the order of the list. An
    // own flag is used because `out` may arrive with an old picture in it.
    if (first) {
      out = coloured;
      first = false;
    } else {
      overlay_image_fore(out, coloured);
    }
  }
  if (out.empty()) out = transparent_page(size);
  return QV_SUCCESS;
}

int QvfileLoad::get_page_style(std::string path, int pagenum, cv::Mat& out, int target_rotation, int /*unused*/,
                               std::string machine_name) {
  Fileindex fileindex;
  Filefeature filefeature;
  Pagefeature page;
  PagefeatureReadFlag flags;
  // Just what the template needs: the style name, the site of the background layer and the
  // orientation that gives its stored size.
  flags.pagestyle = flags.bglayer = flags.orientation = true;
  if (load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, page, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_READ;
  }
  // The size the background was stored at, from the file's own machine and page orientation. It
  // sizes the decode buffer; the size the caller wants comes in at the end.
  const CIMAGESIZE stored = get_cimagesize(page.ORIENTATION, filefeature.fetch_machine_type());
  // The prefix of PAGESTYLE tells how the background is stored: "user_" means an encoded picture
  // for imdecode, "style_" a compressed gray bitmap. Other names are refused before the layer is
  // loaded.
  const bool user = starts_with(page.PAGESTYLE, "user_");
  if (!user && !starts_with(page.PAGESTYLE, "style_")) {
    LOG(ERROR) << "unknown style type";
    return QV_ERR_INVALID_ARGUMENT;
  }
  Layerfeature layer;
  if (load_layerfeature(path, layer, page, "BGLAYER") != QV_SUCCESS) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  cv::Mat style;
  if (user) {
    cv::Mat decoded;
    if (layer.m_compress_layer_data != nullptr && layer.m_compress_layer_len > 0) {
      // The matrix borrows the compressed bytes without copying, so `layer` has to stay alive
      // until imdecode has returned.
      const cv::Mat bytes(1, layer.m_compress_layer_len, CV_8UC1, layer.m_compress_layer_data);
      try {
        decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
      } catch (const cv::Exception& e) {
        LOG(ERROR) << "imdecode exception:" << e.what();
      }
    }
    // Catches three cases at once: a layer without data, bytes that are no picture, and an
    // exception from the decoder.
    if (decoded.empty()) {
      std::cerr << "Failed to decode PNG data" << std::endl;
      return QV_ERR_MISSING_ELEMENT;
    }
    mat_to_argbmat(decoded, style);
    if (style.empty()) {
      LOG(ERROR) << "convertTo CV_8UC4 failed";
      return QV_ERR_MISSING_ELEMENT;
    }
  } else {
    const size_t bytes = static_cast<size_t>(stored.width) * static_cast<size_t>(stored.height);
    // A failed allocation gives null here instead of an exception, and a page size of zero still
    // asks for one byte.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    if (buffer == nullptr) {
      LOG(ERROR) << "malloc error";
      return QV_ERR_ALLOC;
    }
    // White is the background of a style without a bitmap: with LAYERBITMAP at 0 nothing is
    // decoded and the template stays blank.
    std::fill(buffer.get(), buffer.get() + bytes, 255);
    if (layer.LAYERBITMAP > 0) {
      unsigned char* pixels = buffer.get();
      if (layer.get_uncompress_layer_data(pixels, static_cast<int>(bytes), old_palette_flag(path)) != QV_SUCCESS) {
        LOG(ERROR) << "get_uncompress_layer_data error";
        return QV_ERR_DECOMPRESS;
      }
    }
    // Borrows `buffer`, which is freed at the end of this block, so the coloured picture kept in
    // `style` must own its pixels.
    const cv::Mat gray(stored.height, stored.width, CV_8UC1, buffer.get());
    style = gray_to_bgra_style(gray);
    if (style.empty()) {
      LOG(ERROR) << "gray_to_bgra_note failed";
      return QV_ERR_MISSING_ELEMENT;
    }
  }
  const CIMAGESIZE target = get_cimagesize(target_rotation, machine_name);
  // Both sides have to match, unlike the width test used for strokes. A template from another
  // device or rotation is stretched to the target, each axis by its own factor.
  if (style.cols == target.width && style.rows == target.height) {
    out = style;
  } else {
    cv::resize(style, out, cv::Size(target.width, target.height), 0, 0, cv::INTER_AREA);
  }
  return QV_SUCCESS;
}

namespace {

// The page's site of a drawing layer and the warning of a layer without one.
struct LayerSite {
  const char* name;
  // A pointer to a member: `page.*s.site` reads the field of whichever row is at hand, so one loop
  // serves all five layers.
  int Pagefeature::*site;
  const char* missing;
};
const LayerSite LAYER_SITES[] = {
    {"MAINLAYER", &Pagefeature::MAINLAYER, "mainlayer have no data"},
    {"LAYER1", &Pagefeature::LAYER1, "layer1 have no data"},
    {"LAYER2", &Pagefeature::LAYER2, "layer2 have no data"},
    {"LAYER3", &Pagefeature::LAYER3, "layer3 have no data"},
    {"BGLAYER", &Pagefeature::BGLAYER, "bglayer have no data"},
};

}  // namespace

// Decodes one stored layer into an image the caller owns. It must have the size the layer was
// stored at, as nothing is scaled here, and `page` must have been read with the site of that
// layer.
int QvfileLoad::get_layer_cimage(std::string path, Pagefeature& page, std::string layer, CIMAGE* image) {
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "layer_cimage nullptr";
    return QV_ERR_INVALID_ARGUMENT;
  }
  const int old = old_palette_flag(path);
  for (const LayerSite& s : LAYER_SITES) {
    // A site below 1 means the page has no such layer. A name missing from the table passes the
    // loop and is left to load_layerfeature.
    if (layer == s.name && page.*s.site < 1) {
      LOG(WARNING) << s.missing;
      return QV_ERR_LAYER_LOAD;
    }
  }
  Layerfeature record;
  if (load_layerfeature(path, record, page, layer) != QV_SUCCESS) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  // Success without touching the image, so the caller must have filled it beforehand or old pixels
  // remain visible.
  if (record.LAYERBITMAP < 1) return QV_SUCCESS;
  unsigned char* pixels = image->p;
  if (record.get_uncompress_layer_data(pixels, image_bytes(image), old) != QV_SUCCESS) {
    LOG(ERROR) << "get_uncompress_layer_data error";
    return QV_ERR_DECOMPRESS;
  }
  return QV_SUCCESS;
}

int QvfileLoad::get_layer_cimage(std::string path, int pagenum, std::string layer, CIMAGE* image) {
  // The overload called below makes the same test; doing it here as well avoids reading the page
  // record for an image that cannot be used.
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "layer_cimage nullptr";
    return QV_ERR_INVALID_ARGUMENT;
  }
  Pagefeature page;
  PagefeatureReadFlag flags;
  // The sites of the five layers are requested together, because `layer` may name any of them and
  // the other overload looks at its site first.
  flags.mainlayer = flags.layer1 = flags.layer2 = flags.layer3 = flags.bglayer = true;
  if (load_pagefeature(path, page, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return QV_ERR_PAGE_LOAD;
  }
  return get_layer_cimage(path, page, layer, image);
}

namespace {

PagefeatureReadFlag stroke_read_flags() {
  PagefeatureReadFlag flags;
  // The same three keys that drawing_read_flags leaves out: strokes are read on their own, when a
  // redraw or the note context needs them.
  flags.totalpath = flags.totalpath_header = flags.totalpath_trails = true;
  return flags;
}

}  // namespace

int QvfileLoad::get_page_trails(std::vector<TrailContainer>& trails, std::string path, int pagenum) {
  Pagefeature page;
  PagefeatureReadFlag flags = stroke_read_flags();
  if (load_pagefeature(path, page, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return QV_ERR_PAGE_LOAD;
  }
  // Moved rather than copied, as the page record is dropped on return. On failure the caller's
  // list keeps what it held.
  trails = std::move(page.trails);
  LOG(INFO) << "page trails size:" << trails.size();
  return QV_SUCCESS;
}

// ---- Layer image lists and preloading -------------------------------------------

namespace {

// Builds the template entry after the layers: code 17 (layers kept) when the
// template fails, else 0.
void append_template_entry(QvfileLoad& loader, PreLoadPageInfo& info, const std::string& path, int pagenum,
                           int rotation, const std::string& machine_name) {
  cv::Mat style;
  if (loader.get_page_style(path, pagenum, style, rotation, 0, machine_name) != QV_SUCCESS) {
    LOG(ERROR) << "get_page_style failed";
    info.code = QV_ERR_READ;
    return;
  }
  // The template goes to the end of the list, wherever BGLAYER stands in the page's layer
  // sequence, so readers should find it by name.
  info.layers.emplace_back("BGLAYER", style);
  info.code = QV_SUCCESS;
}

}  // namespace

PreLoadPageInfo QvfileLoad::get_page_matlist(std::string path, int pagenum, Pagefeature& page, int target_rotation,
                                             int source_rotation, cv::Rect trimming, int mark_flag,
                                             std::string machine_name) {
  PreLoadPageInfo info;
  const bool with_template = is_bglayer_exists(page.LAYERSEQ);
  if (pagenum < 1) {
    LOG(ERROR) << "illegal para pagenum";
    info.code = QV_ERR_INVALID_ARGUMENT;
    return info;
  }
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    info.code = QV_ERR_FILEFEATURE_LOAD;
    return info;
  }
  const CIMAGESIZE source = get_cimagesize(source_rotation, filefeature.fetch_machine_type());
  const CIMAGESIZE target = get_cimagesize(target_rotation, machine_name);
  const bool rescale = source.width != target.width;
  const bool trim = is_trimming(trimming);
  std::vector<TrailContainer> trails;
  // The stored bitmaps show the full page at the source width, so a new width or a trimmed area
  // each requires drawing from the strokes. In the remaining case the list stays empty and the
  // bitmaps are decoded.
  if (rescale || trim) {
    if (get_page_trails(trails, path, pagenum) != QV_SUCCESS) {
      LOG(ERROR) << "get_page_trails error";
      info.code = QV_ERR_READ;
      return info;
    }
  }
  // Scaling has to come before trimming, since the trimming rectangle is measured on the target
  // page. Going from 1000 to 1500 wide scales by 1.5; a trimmed area 750 wide then enlarges by a
  // further 2.
  if (rescale) {
    scale_trails_to_width(trails, static_cast<double>(target.width) / source.width, target,
                          convert_machine_type(machine_name));
  }
  if (trim) trim_trails(trails, trimming, target, convert_machine_type(machine_name));
  info = get_layers_matlist(rescale || trim, target, page.LAYERSEQ, path, page, trails, mark_flag);
  if (with_template) {
    append_template_entry(*this, info, path, pagenum, target_rotation, machine_name);
  } else {
    info.code = QV_SUCCESS;
  }
  return info;
}

PreLoadPageInfo QvfileLoad::get_page_matlist_1_to_14(std::string path, int pagenum, Pagefeature& page,
                                                     CIMAGESIZE size, int mark_flag, std::string machine_name) {
  PreLoadPageInfo info;
  const bool with_template = is_bglayer_exists(page.LAYERSEQ);
  if (pagenum < 1) {
    LOG(ERROR) << "illegal para pagenum";
    info.code = QV_ERR_INVALID_ARGUMENT;
    return info;
  }
  // No strokes are loaded for this form, so neither another width nor a trimmed area is possible;
  // `size` must be that of the stored layers.
  info = get_layers_matlist_directly(path, page, page.LAYERSEQ, size, mark_flag);
  if (with_template) {
    append_template_entry(*this, info, path, pagenum, size.rotationType, machine_name);
  } else {
    info.code = QV_SUCCESS;
  }
  return info;
}

PreLoadPageInfo QvfileLoad::get_layers_matlist(bool redraw, CIMAGESIZE size, std::string layerseq,
                                               std::string path, Pagefeature& page,
                                               std::vector<TrailContainer>& trails, int mark_flag) {
  // `trails` matters for the redraw only and has to be scaled already; `path` and `page` serve the
  // direct form.
  return redraw ? get_layers_matlist_redraw(trails, layerseq, size, mark_flag)
                : get_layers_matlist_directly(path, page, layerseq, size, mark_flag);
}

PreLoadPageInfo QvfileLoad::get_layers_matlist_directly(std::string path, Pagefeature& page, std::string layerseq,
                                                        CIMAGESIZE size, int mark_flag) {
  PreLoadPageInfo info;
  std::vector<std::string> names = layer_names(layerseq);
  // Returns an empty list whose code is still the one PreLoadPageInfo starts with; the code is set
  // to success only after the last layer.
  if (names.empty() || layerseq == "nolayer") {
    LOG(ERROR) << "no layers open";
    return info;
  }
  remove_first_bglayer(names);
  const int old = old_palette_flag(path);
  LOG(INFO) << "cimage_size width:" << size.width << " height:" << size.height;
  CimagePtr work(nullptr, free_cimage_for_unique_ptr);
  for (const std::string& name : names) {
    // A layer that fails ends the list: entries made before it stay in `info`, while the code is
    // not set to success.
    if (decode_stored_layer(*this, path, page, name, work, size, old, "malloc failed") != QV_SUCCESS) return info;
    // Each layer is kept as its own coloured picture instead of being merged as in
    // get_rle_mat_directly, so they can be shown or replaced one by one.
    info.layers.emplace_back(name, colour_layer(work.get(), mark_flag, -1));
  }
  info.code = QV_SUCCESS;
  return info;
}

PreLoadPageInfo QvfileLoad::get_layers_matlist_redraw(std::vector<TrailContainer>& trails, std::string layerseq,
                                                      CIMAGESIZE size, int mark_flag) {
  PreLoadPageInfo info;
  std::vector<std::string> names;
  CimagePtr work(nullptr, free_cimage_for_unique_ptr);
  // Both failures of prepare_redraw, no layer and no work image, give the same empty list here.
  if (prepare_redraw(layerseq, true, size, names, work) != 0) return info;
  for (const std::string& name : names) {
    redrawTrails(work.get(), trails, name, nullptr, cv::Point(0, 0), false, true);
    info.layers.emplace_back(name, colour_layer(work.get(), mark_flag, -1));
  }
  info.code = QV_SUCCESS;
  return info;
}

// ---- Page loading into the note context ---------------------------------------------

int QvfileLoad::get_page_trails(QvCommon* common, std::string path, int pagenum) {
  std::vector<TrailContainer> trails;
  const int rc = get_page_trails(trails, path, pagenum);
  if (rc != QV_SUCCESS) return rc;
  // Replaced only after a successful read, so a failure leaves the strokes of the earlier page in
  // the context.
  common->PAGETRAILS = std::move(trails);
  return QV_SUCCESS;
}

int QvfileLoad::load_note_page(QvCommon* common, std::string path, int pagenum, std::string layerseq,
                               int target_rotation, int machine_type, bool trimming) {
  // Whatever fails below leaves the context marked as holding no page.
  common->PAGE_LOAD_FAILED = true;
  const std::vector<std::string> names = layer_names(layerseq);
  bool trim = false;
  // Trimming needs both the caller's wish and a rectangle in the context that is_trimming accepts;
  // otherwise the page is shown whole.
  if (trimming) {
    trim = is_trimming(common->TRIMMING_RECT_CV);
    if (!trim) LOG(INFO) << "切边区域与CIMAGE大小一致，视为不切边处理";
  }
  // The strokes are loaded even when the bitmaps can be used directly, because the context keeps
  // them as the strokes of the open page.
  if (get_page_trails(common, path, pagenum) != QV_SUCCESS) {
    LOG(ERROR) << "get_page_trails error";
    return QV_ERR_LOAD_PAGE_TRAILS;
  }
  Fileindex fileindex;
  Filefeature filefeature;
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.orientation = true;
  if (load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, page, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_READ;
  }
  const CIMAGESIZE source = get_cimagesize(page.ORIENTATION, filefeature.fetch_machine_type());
  const CIMAGESIZE target = get_cimagesize(target_rotation, convert_machine_type(machine_type));
  const bool rescale = source.width != target.width;
  // Works on the context's own list, so PAGETRAILS afterwards holds strokes in the target page's
  // measure and not in the one stored in the file.
  if (rescale) {
    scale_trails_to_width(common->PAGETRAILS, static_cast<double>(target.width) / source.width, target,
                          machine_type);
  }
  // Stands after the scaling because TRIMMING_RECT_CV is measured on the target page.
  if (trim) trim_trails(common->PAGETRAILS, common->TRIMMING_RECT_CV, target, machine_type);
  const bool redraw = rescale || trim;
  for (const std::string& name : names) {
    if (name != "BGLAYER") {
      // The layer's image is set up and reset before the pointer is fetched, so that
      // determine_cimage finds the image for this machine and rotation. The context keeps
      // ownership; the pointer is not freed here.
      common->init_layer_cimage(name, machine_type, target_rotation, false);
      common->reset_cimage_by_layer(name);
      CIMAGE* image = common->determine_cimage(name, machine_type, target_rotation);
      if (image == nullptr) {
        LOG(ERROR) << "get_layer_cimage error";
        return QV_ERR_LOAD_LAYER_IMAGE;
      }
      if (redraw) {
        // The redraw puts down strokes only, so the white ground has to be there first.
        setCimageValue(image, 255);
        redrawTrails(image, common->PAGETRAILS, name, nullptr, cv::Point(0, 0), false, true);
      } else if (get_layer_cimage(path, pagenum, name, image) != QV_SUCCESS) {
        LOG(ERROR) << "get_layer_cimage error";
        return QV_ERR_LOAD_LAYER_IMAGE;
      }
    }
    // Also runs for BGLAYER, which gets no image in this loop.
    common->change_layer_save_flag(name);
  }
  // Cleared as the very last step, so the early returns above leave the mark in place.
  common->PAGE_LOAD_FAILED = false;
  return QV_SUCCESS;
}

int QvfileLoad::get_layer_cimage(QvCommon* common, std::string path, int pagenum, std::string layer,
                                 int machine_type, int target_rotation, int source_rotation) {
  common->init_layer_cimage(layer, machine_type, target_rotation, false);
  common->reset_cimage_by_layer(layer);
  CIMAGE* image = common->determine_cimage(layer, machine_type, target_rotation);
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_READ;
  }
  if (image == nullptr) {
    LOG(ERROR) << "get_layer_cimage error";
    return QV_ERR_READ;
  }
  const CIMAGESIZE source = get_cimagesize(source_rotation, filefeature.fetch_machine_type());
  const CIMAGESIZE target = get_cimagesize(target_rotation, convert_machine_type(machine_type));
  // With equal widths the stored bitmap fits as it is, and no strokes have to be read.
  if (source.width == target.width) {
    if (get_layer_cimage(path, pagenum, layer, image) != QV_SUCCESS) {
      LOG(ERROR) << "get_layer_cimage error";
      return QV_ERR_READ;
    }
    return QV_SUCCESS;
  }
  std::vector<TrailContainer> trails;
  if (get_page_trails(trails, path, pagenum) != QV_SUCCESS) {
    LOG(ERROR) << "get_page_trails error";
    return QV_ERR_READ;
  }
  // A private list is scaled here, so the strokes held in the context are not changed by loading a
  // single layer.
  scale_trails_to_width(trails, static_cast<double>(target.width) / source.width, target, machine_type);
  redrawTrails(image, trails, layer, nullptr, cv::Point(0, 0), false, true);
  return QV_SUCCESS;
}

// ---- Mark pictures on worker threads -----------------------------------------------

namespace {

// Steps shared by both mark readers: the page's main layer decoded at the
// page size with the current code table. On success `gray` holds the page.
int read_mark_main_layer(QvfileLoad& loader, const std::string& path, int pagenum, PagefeatureReadFlag flags,
                         CimagePtr& gray, CIMAGESIZE& size, int create_fail_code, const char* decode_fail,
                         int decode_fail_code) {
  // Tested first so that a missing file gets its own code and is not reported as a page that
  // cannot be loaded.
  if (access(path.c_str(), F_OK) != 0) {
    LOG(ERROR) << "file not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex fileindex;
  Filefeature filefeature;
  Pagefeature page;
  if (loader.load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, page, pagenum, flags) !=
      QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_PAGE_LOAD;
  }
  Layerfeature layer;
  // Uses the layer site in `page`, so the caller's flags must include mainlayer, and orientation
  // as well for the size below.
  if (loader.load_layerfeature(path, layer, page, "MAINLAYER") != QV_SUCCESS) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  size = get_cimagesize(page.ORIENTATION, filefeature.fetch_machine_type());
  gray = white_image(size.width, size.height);
  if (gray == nullptr) {
    LOG(ERROR) << "kelvoCreateImage failed";
    return create_fail_code;
  }
  // A main layer without data leaves the page white and still succeeds; the callers then recognise
  // it with is_blank.
  if (layer.m_compress_layer_data != nullptr && layer.m_compress_layer_len > 0) {
    unsigned char* pixels = gray->p;
    if (!uncompress_data_by_rle(pixels, image_bytes(gray.get()), layer.m_compress_layer_data,
                                layer.m_compress_layer_len)) {
      LOG(ERROR) << decode_fail;
      return decode_fail_code;
    }
  }
  return QV_SUCCESS;
}

// Blank means each byte still has the white value 255 that white_image filled in. The scan stops
// at the first other byte, so a marked page is usually recognised early.
bool is_blank(const CIMAGE* image) {
  const int n = image_bytes(image);
  for (int i = 0; i < n; ++i) {
    if (image->p[i] != 255) return false;
  }
  return true;
}

}  // namespace

namespace qv_image_load {

cv::Size fit_orientation(cv::Size request, int reference_width, int reference_height) {
  // Swaps the sides only when request and reference clearly disagree: 300x400 for a reference of
  // 1600x1200 becomes 400x300. A square on either side leaves the request as it is, and so does a
  // second call on the result.
  if ((request.width < request.height && reference_width > reference_height) ||
      (request.width > request.height && reference_width < reference_height)) {
    return cv::Size(request.height, request.width);
  }
  return request;
}

int write_image(const std::string& path, const cv::Mat& image) {
  bool written = false;
  // The picture writer may return false or throw; both are turned into QV_ERR_WRITE, so callers
  // need no handler of their own.
  try {
    written = qv_imwrite(path, image);
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "imwrite exception:" << e.what();
  }
  if (!written) {
    LOG(ERROR) << "imwrite failed:" << path;
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

}  // namespace qv_image_load

int QvfileLoad::get_mark_thum_by_thread(std::string path, int pagenum, cv::Size size, std::string out_path,
                                        bool match_orientation) {
  PagefeatureReadFlag flags;
  flags.mainlayer = flags.orientation = true;
  CimagePtr gray(nullptr, free_cimage_for_unique_ptr);
  CIMAGESIZE pageSize;
  // The two mark readers report the same failures by different codes: here a failed image is
  // QV_ERR_ALLOC and failed decoding QV_ERR_MISSING_ELEMENT, in get_mark_page_mat_by_thread
  // QV_ERR_MISSING_ELEMENT and QV_ERR_DECOMPRESS.
  const int rc = read_mark_main_layer(*this, path, pagenum, flags, gray, pageSize, QV_ERR_ALLOC,
                                      "uncompress_data_by_rle error", QV_ERR_MISSING_ELEMENT);
  if (rc != QV_SUCCESS) return rc;
  if (match_orientation) size = fit_orientation(size, pageSize.width, pageSize.height);
  // A page without marks is reported as an error and no thumbnail file is written.
  if (is_blank(gray.get())) {
    LOG(ERROR) << "current page color is empty";
    return QV_ERR_MISSING_ELEMENT;
  }
  // The size comes from Java: the thumbnail is made only at a size that fits.
  if (!picture_size_fits(size)) {
    LOG(ERROR) << "illegal thumbnail size:" << size.width << "x" << size.height;
    return QV_ERR_INVALID_ARGUMENT;
  }
  // Colouring comes before shrinking: averaging the gray page first would create in-between values
  // that the stored page does not contain, and these would then be coloured.
  const cv::Mat colour = gray_to_bgra_mark(cimage2Mat(gray.get()), -1);
  cv::Mat thumb;
  cv::resize(colour, thumb, size, 0, 0, cv::INTER_AREA);
  return write_image(out_path, thumb);
}

int QvfileLoad::get_mark_page_mat_by_thread(cv::Mat& out, std::string path, int pagenum) {
  PagefeatureReadFlag flags;
  // Reads the sites of all layers, though just the main layer is decoded for the picture.
  flags.mainlayer = flags.layer1 = flags.layer2 = flags.layer3 = flags.bglayer = flags.orientation = true;
  CimagePtr gray(nullptr, free_cimage_for_unique_ptr);
  CIMAGESIZE pageSize;
  const int rc = read_mark_main_layer(*this, path, pagenum, flags, gray, pageSize, QV_ERR_MISSING_ELEMENT,
                                      "uncompress_data_by_rle failed", QV_ERR_DECOMPRESS);
  if (rc != QV_SUCCESS) return rc;
  if (is_blank(gray.get())) {
    LOG(ERROR) << "current page is empty";
    return QV_ERR_MISSING_ELEMENT;
  }
  // `out` is set on success only; a failed or blank page leaves the caller's picture untouched.
  out = gray_to_bgra_mark(cimage2Mat(gray.get()), -1);
  return QV_SUCCESS;
}

bool QvfileLoad::is_file_contain_bitmap_trail(std::string path, std::vector<int> pages) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return false;
  }
  // Page numbers may have gaps: an empty list means every page the index names.
  if (pages.empty()) pages = fileindex.get_all_page_nums();
  for (int pagenum : pages) {
    Pagefeature page;
    PagefeatureReadFlag flags = stroke_read_flags();
    // Takes the index loaded above, so it is read once for the whole list of pages.
    if (load_pagefeature(path, page, fileindex, pagenum, flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature error";
      // One page that cannot be read ends the search, so false means either that nothing was found
      // or that reading failed.
      return false;
    }
    for (const TrailContainer& trail : page.trails) {
      // Strokes with a negative m_trailStatus do not count. The first match settles the answer and
      // the remaining pages are not read.
      if (is_bitmaptrail(trail) && trail.m_trailStatus >= 0) return true;
    }
  }
  return false;
}
