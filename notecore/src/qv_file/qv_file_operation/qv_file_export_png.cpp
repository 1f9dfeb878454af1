// PNG export of a note page: the layers redrawn from the strokes at a
// multiple of the page size, laid over each other and over the template.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_export.h"
#include "tools/ulog.h"
#include "../qv_file_load_image_internal.h"

namespace {

// Sides of an exported picture: within the image buffer's 16-bit range.
constexpr int kMaxPictureSide = 32767;

// OpenCV's failures (a refused path or format) are reported.
bool writePicture(const std::string& path, const cv::Mat& picture) {
  return qv_image_load::write_image(path, picture) == QV_SUCCESS;
}

// White of alpha 255 (opaque) or 0 at the size.
cv::Mat whitePicture(cv::Size size, bool opaque) {
  return cv::Mat(size, CV_8UC4, cv::Scalar(255, 255, 255, opaque ? 255 : 0));
}

}  // namespace

// Refuses bad arguments, reads the page, then composes in memory; the picture is written only as
// the last step, so a failure before that writes none. A false return covers bad arguments, a
// failed load, a failed redraw and a failed write alike. noBgType counts only when the page's
// layer list has no BGLAYER, or is "nolayer".
bool QvfileExport::export_note_png(std::string path, int page, int times, std::string png, int noBgType) {
  if (page < 1) {
    LOG(ERROR) << "wrong page_num para:" << page;
    return false;
  }
  if (times < 1) {
    LOG(ERROR) << "wrong png_times para:" << times;
    return false;
  }
  if (!ensure_directory_for_file(png)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return false;
  }
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  // Strokes are left out of this read because get_page_trails fetches them below.
  flags.totalpath = flags.totalpath_header = flags.totalpath_trails = false;
  QvfileLoad load;
  if (load.load_fileindex_filefeature_pagefeature(path, index, file, record, page, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return false;
  }
  std::vector<TrailContainer> trails;
  if (load.get_page_trails(trails, path, page) != QV_SUCCESS) {
    LOG(ERROR) << "get_page_trails error";
    return false;
  }
  const std::string machine = file.fetch_machine_type();
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, machine);
  // Bounded before any image is made: the image buffer's sides are 16-bit.
  if (size.width < 1 || size.height < 1 || static_cast<int64_t>(size.width) * times > kMaxPictureSide ||
      static_cast<int64_t>(size.height) * times > kMaxPictureSide) {
    LOG(ERROR) << "png size out of range, png_times:" << times;
    return false;
  }
  // The bound above was worked out in 64 bits, so these int products cannot overflow. A 1404 x
  // 1872 page at times 17 gives 23868 x 31824; at 18 the height would be 33696 and is refused.
  const cv::Size out(size.width * times, size.height * times);
  // "none" becomes a list holding just the background, so no layer is drawn and the template goes
  // under a blank picture.
  const std::string seq = record.LAYERSEQ == "none" ? "BGLAYER" : record.LAYERSEQ;
  if (seq == "nolayer") return writePicture(png, whitePicture(out, noBgType != 0));
  std::vector<std::string> layers = split_string(seq, ",");
  const bool background = delete_specify_layer_from_layers(layers, "BGLAYER");
  qv_image_load::CimagePtr gray = qv_image_load::white_image(out.width, out.height);
  if (!gray) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  cv::Mat composed = gray_to_bgra_note(cimage2Mat(gray.get()));
  const int machineType = convert_machine_type(machine);
  // Walked from the back, because each overlay lands on top of what is already composed: for
  // "A,B,BGLAYER", B is drawn first and A ends uppermost.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    // A fresh copy for each layer, so changes made to the strokes while drawing one cannot reach
    // the next.
    std::vector<TrailContainer> work = trails;
    if (!redraw_scaled_layer(gray.get(), work, *it, size, machineType)) return false;
    const cv::Mat layer = gray_to_bgra_note(cimage2Mat(gray.get()));
    // A lone layer has nothing beneath it to blend with, so its picture replaces the blank one.
    if (layers.size() == 1) {
      composed = layer.clone();
    } else {
      overlay_image_back(layer, composed);
    }
  }
  if (background) {
    cv::Mat style;
    if (load.get_page_style(path, page, style, record.ORIENTATION, 0, machine) != QV_SUCCESS || style.empty()) {
      LOG(ERROR) << "get_page_style failed";
      return false;
    }
    cv::Mat under;
    // Strokes are redrawn at the output size; only the template is resampled, to match them before
    // the overlay.
    cv::resize(style, under, out, 0, 0, cv::INTER_AREA);
    overlay_image_back(composed, under);
    return writePicture(png, under);
  }
  LOG(INFO) << "no bglayer process";
  // Zero keeps the alpha of the composed layers; other values lay them over opaque white.
  if (noBgType == 0) return writePicture(png, composed);
  cv::Mat under = whitePicture(out, true);
  overlay_image_back(composed, under);
  return writePicture(png, under);
}

