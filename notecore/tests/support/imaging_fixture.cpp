/*
 * Writes a note file through one open handle: every block or module goes to the end of the file,
 * and its offset (the site) is stored in whatever refers to it. The order follows from that:
 * bitmaps come before the layer modules that name them, and layers and strokes before their page
 * module. Index entries gather in entries_ until finish() closes the file and has the index
 * generated, so nothing can be added after it. Two free functions supply gray test pages and a
 * pixel-by-pixel composition of layers to compare with.
 */
#include "support/imaging_fixture.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "support/note_file_builder.h"

namespace imagingtest {

namespace {

std::string four(int v) { return padding_zero_page(v, true); }

// The coder is given one flat run of total() bytes, so a matrix with gaps between its rows, such
// as a region of a larger one, is first cloned into continuous memory. The coder's buffer is
// released here once its bytes are copied.
std::string rleOf(const cv::Mat& gray) {
  cv::Mat packed = gray.isContinuous() ? gray : gray.clone();
  unsigned char* code = nullptr;
  int length = 0;
  compress_data_by_rle(packed.data, static_cast<int>(packed.total()), code, length);
  std::string bytes(reinterpret_cast<char*>(code), static_cast<size_t>(length));
  free(code);
  return bytes;
}

}  // namespace

ImagingNote::ImagingNote(const std::string& path, int machineType, const std::string& tag,
                         const std::string& version, const std::string& fileId, int recognType)
    : path_(path), machineType_(machineType) {
  fp_ = fopen(path.c_str(), "wb+");
  write_headerstr_to_file(fp_, tag + version);
  const int site = tell();
  const int kind = tag == "mark" ? QV_KIND_MARK : tag == "stck" ? QV_KIND_STICKER : QV_KIND_NOTE;
  generate_filefeature_with_fileid(fp_, machineType, fileId, kind);
  entries_.push_back({"FILE_FEATURE", static_cast<uint32_t>(site)});
  if (recognType != 0) {
    // A second FILE_FEATURE with the recognition type replaces the first.
    std::vector<ModuleItem> items;
    // The module just written is read back so that the second one keeps its other items and
    // differs only in the recognition type.
    fseek(fp_, site, SEEK_SET);
    read_moduleitem_from_file(fp_, items, site);
    for (ModuleItem& item : items) {
      if (item.key == "FILE_RECOGN_TYPE") item.value = std::to_string(recognType);
    }
    fseek(fp_, 0, SEEK_END);
    const int again = tell();
    write_moduleitem_to_file(fp_, items, false);
    // FILE_FEATURE is still the only entry, so back() is the one to redirect; the first module's
    // bytes stay in the file with no entry naming them.
    entries_.back().site = static_cast<uint32_t>(again);
  }
}

// Closes the handle only when finish() has not run; such a file gets no index.
ImagingNote::~ImagingNote() {
  if (fp_ != nullptr) fclose(fp_);
}

// Also moves the position to the end, which is what makes the write after each call an append,
// even after a read elsewhere in the file.
int ImagingNote::tell() {
  fseek(fp_, 0, SEEK_END);
  return static_cast<int>(ftell(fp_));
}

int ImagingNote::writeBlock(const std::string& bytes) {
  const int site = tell();
  if (bytes.empty()) {
    // The container writer refuses an empty block; a test may want one.
    const std::string zero = notetest::le32(0);
    fwrite(zero.data(), 1, zero.size(), fp_);
    return site;
  }
  write_data_to_file(fp_, bytes.data(), static_cast<int>(bytes.size()));
  return site;
}

int ImagingNote::writeLayer(const std::string& name, int bitmapSite) {
  const int site = tell();
  generate_layerfeature(fp_, bitmapSite, name, QV_KIND_NOTE);
  return site;
}

CIMAGESIZE ImagingNote::pageSize(int orientation) const {
  return get_cimagesize(orientation, convert_machine_type(machineType_));
}

// Site 0 stands for "no bitmap": a layer with an empty matrix still gets its module, while style
// "none" writes no BGLAYER module at all.
void ImagingNote::addPage(const FixturePage& p) {
  Pagefeature page;
  page.LAYERSEQ = p.layerseq;
  page.PAGESTYLE = p.style;
  page.ORIENTATION = p.orientation;
  page.PAGEID = p.pageid;
  page.RECOGNSTATUS = p.recognStatus;
  page.RECOGNFILESTATUS = p.recognFileStatus;
  page.fivestars = p.fivestars;
  for (const FixtureLayer& layer : p.layers) {
    const int bitmap = layer.gray.empty() ? 0 : writeBlock(rleOf(layer.gray));
    page.set_layer_site(layer.name, writeLayer(layer.name, bitmap));
  }
  if (p.style != "none") {
    int bitmap = 0;
    if (!p.systemTemplate.empty()) bitmap = writeBlock(rleOf(p.systemTemplate));
    // A user template is stored as the picture bytes given, without run-length coding. When both
    // templates are set this one wins, because its site replaces the other.
    if (!p.userTemplate.empty()) bitmap = writeBlock(p.userTemplate);
    page.set_layer_site("BGLAYER", writeLayer("BGLAYER", bitmap));
  }
  if (!p.trails.empty()) {
    std::vector<std::string> records;
    for (const TrailContainer& t : p.trails) {
      // The buffer must have its full size beforehand, as trail_to_data writes through a bare
      // pointer.
      std::string record(static_cast<size_t>(get_trail_size(t)), '\0');
      trail_to_data(t, reinterpret_cast<unsigned char*>(&record[0]));
      records.push_back(record);
    }
    page.TOTALPATH = writeBlock(notetest::rawStrokePayload(static_cast<int32_t>(records.size()), records));
  }
  std::vector<ModuleItem> items;
  page.get_pagefeature(items);
  const int site = tell();
  write_moduleitem_to_file(fp_, items, false);
  // The key follows the page's own number, not the order of the calls, so pages may be added in
  // any order.
  entries_.push_back({"PAGE" + std::to_string(p.number), static_cast<uint32_t>(site)});
}

void ImagingNote::addTitle(int page, cv::Rect rect) {
  Titlefeature title;
  title.TITLERECT = rect_to_string(rect);
  std::vector<ModuleItem> items;
  title.get_titlefeature(items);
  addModule("TITLE_", page, rect, items);
}

void ImagingNote::addLink(int page, cv::Rect rect) {
  Linkfeature link;
  link.LINKRECT = rect_to_string(rect);
  std::vector<ModuleItem> items;
  link.get_linkfeature(items);
  addModule("LINKO_", page, rect, items);
}

void ImagingNote::addModule(const std::string& prefix, int page, cv::Rect rect, std::vector<ModuleItem>& items) {
  const int site = tell();
  write_moduleitem_to_file(fp_, items, false);
  // The key holds page, y, x, height, width, which is not the order of cv::Rect: Rect(100, 400,
  // 300, 80) on page 2 gives 2, 400, 100, 80, 300.
  entries_.push_back({prefix + four(page) + four(rect.y) + four(rect.x) + four(rect.height) + four(rect.width),
                      static_cast<uint32_t>(site)});
}

void ImagingNote::addCover(const std::string& key, const std::string& bytes) { addBlock(key, bytes); }

int ImagingNote::addBlock(const std::string& key, const std::string& bytes) {
  const int site = writeBlock(bytes);
  entries_.push_back({key, static_cast<uint32_t>(site)});
  return site;
}

void ImagingNote::addEntry(const std::string& key, int site) {
  entries_.push_back({key, static_cast<uint32_t>(site)});
}

// The file must be closed first, because the index is generated by path and bytes still buffered
// in this handle would not be in the file yet. A failed close skips the index. Clearing the handle
// keeps the destructor from closing it again.
bool ImagingNote::finish() {
  const bool closed = fclose(fp_) == 0;
  fp_ = nullptr;
  return closed && generate_fileindex(path_, entries_);
}

cv::Mat inkedPage(CIMAGESIZE size, const std::vector<cv::Rect>& ink, int value) {
  cv::Mat gray(size.height, size.width, CV_8UC1, cv::Scalar(255));
  // Each rectangle is clipped to the page, since OpenCV throws on a region outside the matrix; one
  // that starts 10 pixels before the right edge and is 40 wide fills 10 columns.
  for (const cv::Rect& r : ink) gray(r & cv::Rect(0, 0, size.width, size.height)).setTo(value);
  return gray;
}

cv::Mat composeByHand(const std::vector<cv::Mat>& grayTopFirst, const cv::Mat& under) {
  // Without `under` the bottom layer is the start.
  auto it = grayTopFirst.rbegin();
  // The increment uses up the bottom layer, so the loop starts with the one above it; without a
  // template the list must hold at least one layer. The template is cloned because a plain cv::Mat
  // copy shares its pixels and would be painted over.
  cv::Mat result = under.empty() ? gray_to_bgra_note(*it++) : under.clone();
  // Bottom layer first; each upper layer over what lies below by its alpha.
  for (; it != grayTopFirst.rend(); ++it) {
    // Each layer must have the size of the result, whose rows and columns bound the loops.
    const cv::Mat upper = gray_to_bgra_note(*it);
    for (int y = 0; y < result.rows; ++y) {
      for (int x = 0; x < result.cols; ++x) {
        const cv::Vec4b u = upper.at<cv::Vec4b>(y, x);
        cv::Vec4b& l = result.at<cv::Vec4b>(y, x);
        // For example, black with alpha 128 over opaque white gives 0 + (127 / 255) * 255 = 127,
        // and the alpha stays 255.
        const double a = u[3] / 255.0;
        for (int c = 0; c < 3; ++c) l[c] = static_cast<uchar>(std::lround(a * u[c] + (1 - a) * l[c]));
        l[3] = static_cast<uchar>(std::lround(a * 255 + (1 - a) * l[3]));
      }
    }
  }
  return result;
}

}  // namespace imagingtest
