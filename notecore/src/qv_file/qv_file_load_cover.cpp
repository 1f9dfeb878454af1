// The reader's pictures for use outside the open note: the file's cover as
// an image file, a page as an image file of a requested size, and a page at
// its own size for a desktop viewer.
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file_load_image_internal.h"
#include "qv_file_load_internal.h"
#include "tools/ulog.h"

using namespace qv_image_load;
using qv_load::logErrno;
using qv_load::readU32;
using qv_load::ReadStream;

namespace {

// Tests for presence alone: neither size nor content is looked at, so get_file_cover takes an
// existing file as a finished cover unless recover_flag asks for a new one.
bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Every page key but the stroke block.
PagefeatureReadFlag drawing_read_flags() {
  PagefeatureReadFlag flags;
  flags.set_all(true);
  // Has to follow set_all, which would switch the three stroke flags on again. Drawing does not
  // need them here: get_page_mat fetches the strokes itself through get_page_trails when it has to
  // redraw.
  flags.totalpath = flags.totalpath_header = flags.totalpath_trails = false;
  return flags;
}

// Index, FILE_FEATURE and the page record for drawing in one open; false
// after its error line.
bool load_drawing_page(QvfileLoad& loader, const std::string& path, int page, Filefeature& filefeature,
                       Pagefeature& record) {
  // Needed just to satisfy the combined load; the index is dropped on return, while filefeature
  // and record go back to the caller.
  Fileindex fileindex;
  PagefeatureReadFlag flags = drawing_read_flags();
  if (loader.load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, record, page, flags) ==
      QV_SUCCESS) {
    return true;
  }
  LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
  return false;
}

bool page_argument_ok(int page) {
  if (page >= 1) return true;
  LOG(ERROR) << "illegal para pagenum:" << page;
  return false;
}

bool positive(cv::Size size) { return size.width > 0 && size.height > 0; }

// The page resized to `size` with area interpolation and written.
int refuse_size(cv::Size size) {
  // Logging and the error code sit together so that a caller can refuse a size in a single return
  // statement.
  LOG(ERROR) << "illegal picture size:" << size.width << "x" << size.height;
  return QV_ERR_INVALID_ARGUMENT;
}

// The size comes from Java: a picture of it is made only when it fits.
int write_resized(const cv::Mat& page, cv::Size size, const std::string& save_path) {
  // Checked before cv::resize, which throws on an empty size and otherwise allocates whatever is
  // asked for.
  if (!picture_size_fits(size)) return refuse_size(size);
  cv::Mat picture;
  if (page.size() == size) {
    // This shares the pixels of `page` instead of copying them, which is enough because the
    // picture is only written out afterwards.
    picture = page;
  } else {
    // With both scale factors 0, OpenCV derives them from `size`, separately for width and height,
    // so the proportions of the page are not kept. Area interpolation averages the source pixels
    // when shrinking, which keeps thin strokes from dropping out.
    cv::resize(page, picture, size, 0, 0, cv::INTER_AREA);
  }
  return write_image(save_path, picture);
}

// Reads the stored picture block at `site` of the note file: its length is
// checked against the file before anything is read. False after an error
// line.
bool read_cover_block(const std::string& path, int site, std::vector<unsigned char>& bytes) {
  ReadStream in;
  if (!in.open(path)) {
    LOG(ERROR) << "qvfopen error";
    return false;
  }
  const int64_t size = qv_stream_size(in.fp());
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return false;
  }
  // The block starts with a four-byte length, so a site of 100 needs a file of at least 104 bytes.
  // Site 0, the value get_file_cover starts from, is refused as well. The sum is made in 64 bits
  // because a site near the int limit would overflow.
  if (site < 1 || static_cast<int64_t>(site) + 4 > size) {
    LOG(ERROR) << "cover site error:" << site << " file_size:" << size;
    return false;
  }
  if (fseek(in.fp(), site, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return false;
  }
  // A read that merely hits the end of the file may leave errno alone; clearing it first keeps an
  // older, unrelated error out of the log line.
  errno = 0;
  uint32_t raw = 0;
  if (!readU32(in.fp(), raw)) {
    logErrno("content size read file failed-----errno:", ",errmsg:");
    return false;
  }
  // The four bytes are read unsigned and reinterpreted: 0xFFFFFFFF becomes -1 and is refused by
  // the next test.
  const int32_t length = static_cast<int32_t>(raw);
  if (length < 0) {
    LOG(ERROR) << "cover_len is error cause it's negative:" << length;
    return false;
  }
  // Site 100 with length 5000 needs a file of at least 5104 bytes. The test stands before the
  // buffer is sized, so a damaged length cannot cause an allocation larger than the file.
  if (static_cast<int64_t>(site) + 4 + length > size) {
    LOG(ERROR) << "cover length error:" << length << " site:" << site << " file_size:" << size;
    return false;
  }
  bytes.assign(static_cast<size_t>(length), 0);
  errno = 0;
  // An empty block counts as a failed read. Its test comes first, so fread is not called with the
  // pointer of an empty vector.
  if (length == 0 || fread(bytes.data(), 1, bytes.size(), in.fp()) != bytes.size()) {
    logErrno("content read file failed-----errno:", ",errmsg:");
    return false;
  }
  if (!in.close()) {
    LOG(ERROR) << "fclose fp error";
    return false;
  }
  return true;
}

}  // namespace

std::pair<bool, std::string> QvfileLoad::get_file_cover(QvCommon* /*common*/, std::string note_path, int page_no,
                                                        std::string cover_dir, int cover_width, int cover_height,
                                                        int flag_type, bool recover_flag) {
  // The early returns below hand back this pair, false with no path; it is replaced at the very
  // end, and only when `ok` holds.
  std::pair<bool, std::string> result(false, "");
  Fileindex fileindex;
  Filefeature filefeature;
  if (load_fileindex_filefeature(note_path, fileindex, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return result;
  }
  // An index without a COVER_ entry is treated like one with COVER_0: the cover is then drawn from
  // a page and `site` is not used.
  std::string key = "COVER_0";
  int site = 0;
  // The first COVER_ entry decides and later ones are not looked at; check_file_cover_setted
  // follows the same rule.
  for (const ModuleQvIndexItem& item : fileindex.m_fileindex_modulesiis) {
    if (starts_with(item.key, "COVER_")) {
      key = item.key;
      site = static_cast<int32_t>(item.site);
      break;
    }
  }
  std::string out = cover_dir;
  if (!ends_with(out, "/")) out += "/";
  const std::string device = convert_machine_type(MACHINETYPE);
  const CIMAGESIZE portrait = get_cimagesize(1000, device);
  const CIMAGESIZE landscape = get_cimagesize(1090, device);
  // A request that matches a screen size of this device in both width and height gets its own name
  // prefix, so a full-screen cover and a smaller one can lie side by side: page 3 gives
  // full_screen_3.png in one case and 3.png in the other.
  if ((cover_width == portrait.width && cover_height == portrait.height) ||
      (cover_width == landscape.width && cover_height == landscape.height)) {
    out += "full_screen_";
  }
  // Copied after the prefix is added, so the temporary name differs from the final one in its last
  // part only.
  std::string tmp = out;
  if (!ensure_directory_for_file(out)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return result;
  }
  const cv::Size request(cover_width, cover_height);
  bool ok = false;
  if (key == "COVER_0") {
    LOG(INFO) << "cover source: last page";
    // With flag_type 0 just a picture stored in the note counts as its cover, so the call ends
    // here before a page is read.
    if (flag_type == 0) {
      LOG(ERROR) << " last page, do not generate png as cover";
      return result;
    }
    // Page numbers may have gaps: the last page is the highest number.
    const std::vector<int> pages = get_file_pages(note_path);
    const int last = pages.empty() ? 0 : pages.back();
    // With 12 as the last page, a page_no of 0 or 15 becomes 12 and 5 stays 5. A number that falls
    // into a gap is not moved, and a note without pages gives 0.
    const int page = page_no < 1 || page_no > last ? last : page_no;
    Pagefeature record;
    PagefeatureReadFlag flags;
    flags.orientation = true;
    if (load_pagefeature(note_path, record, page, flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature error";
      return result;
    }
    const std::string layerseq = get_page_layerseq(note_path, page);
    const CIMAGESIZE pageSize = get_cimagesize(record.ORIENTATION, filefeature.fetch_machine_type());
    // A request of 300x400 for a page that is wider than high becomes 400x300. The drawing calls
    // below fit again, which changes nothing because the orientations already agree.
    const cv::Size size = fit_orientation(request, pageSize.width, pageSize.height);
    LOG(INFO) << "cover_size.width:" << size.width << " cover_size.height:" << size.height;
    out += std::to_string(page) + ".png";
    tmp += std::to_string(page) + "_tmp.png";
    // The name carries the page number but not the requested size, so a caller who wants a changed
    // page or another size has to set recover_flag.
    if (!recover_flag && file_exists(out)) {
      ok = true;
    } else if (get_fileversion(note_path) < OLD_PALETTE_VERSION) {
      // For files below OLD_PALETTE_VERSION this path ends in get_page_mat_1_to_14, which decodes
      // the stored layer bitmaps without considering a redraw from strokes.
      ok = get_page_png_with_specify_size_for_pc(nullptr, note_path, page, layerseq, size, out, true) == QV_SUCCESS;
      if (!ok) LOG(ERROR) << "get_page_png_with_specify_size_for_pc error";
    } else {
      ok = get_page_png_with_specify_size(nullptr, note_path, page, layerseq, size, out, true) == QV_SUCCESS;
      if (!ok) LOG(ERROR) << "get_page_png_with_specify_size error";
    }
  } else if (key == "COVER_1" || key == "COVER_2" || key == "COVER_3") {
    const bool jpeg = key == "COVER_3";
    out += jpeg ? "cover.jpg" : "cover.png";
    tmp += jpeg ? "coverTmp.jpg" : "coverTmp.png";
    std::vector<unsigned char> bytes;
    if (!recover_flag && file_exists(out)) {
      ok = true;
    } else if (read_cover_block(note_path, site, bytes)) {
      // Decoded from memory by content; no temporary file is written.
      cv::Mat picture;
      try {
        // imdecode reports bad data by an empty picture or by an exception. Catching the latter
        // leaves `picture` empty, so both end in the same branch below.
        picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
      } catch (const cv::Exception& e) {
        LOG(ERROR) << "imdecode exception:" << e.what();
      }
      if (picture.empty()) {
        LOG(ERROR) << "cover data is not a picture";
      } else {
        cv::Size size = fit_orientation(request, picture.cols, picture.rows);
        // A request with a zero or negative side means the stored picture's own size: 0x0 for a
        // 600x800 picture writes 600x800.
        if (!positive(size)) size = picture.size();
        ok = write_resized(picture, size, out) == QV_SUCCESS;
      }
    }
  } else {
    LOG(ERROR) << "unknown cover type";
    return result;
  }
  // A leftover temporary file of an earlier version of the reader goes.
  if (!qv_remove_file(tmp)) {
    logErrno("file remove failed-----errno:", "errmsg:");
    // A temporary file that cannot be removed fails the whole call, even when the cover itself has
    // been written.
    ok = false;
  }
  if (ok) result = {true, out};
  return result;
}

// True when the first COVER_ entry names something other than COVER_0, the key for which
// get_file_cover draws a page. An index that cannot be loaded gives false, the same answer as a
// note with no cover entry.
bool QvfileLoad::check_file_cover_setted(std::string note_path) {
  Fileindex fileindex;
  if (load_fileindex(note_path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return false;
  }
  for (const ModuleQvIndexItem& item : fileindex.m_fileindex_modulesiis) {
    if (starts_with(item.key, "COVER_")) return item.key != "COVER_0";
  }
  return false;
}

int QvfileLoad::get_page_png_with_specify_size(QvCommon* /*common*/, std::string path, int page,
                                               std::string layer_seq, cv::Size size, std::string save_path,
                                               bool adapt_flag) {
  if (!page_argument_ok(page)) return QV_ERR_INVALID_ARGUMENT;
  // "none" asks for the template alone: get_rle_mat_directly strips BGLAYER, finds no drawing
  // layer left and supplies a transparent page, under which the template is then laid.
  if (layer_seq == "none") layer_seq = "BGLAYER";
  Filefeature filefeature;
  Pagefeature record;
  if (!load_drawing_page(*this, path, page, filefeature, record)) return QV_ERR_PAGE_LOAD;
  const std::string machine = filefeature.fetch_machine_type();
  const CIMAGESIZE pageSize = get_cimagesize(record.ORIENTATION, machine);
  // 0x0 stands for the page's own size and has to be replaced before the positive() test, which
  // would refuse it.
  if (size.width == 0 && size.height == 0) size = cv::Size(pageSize.width, pageSize.height);
  if (adapt_flag) size = fit_orientation(size, pageSize.width, pageSize.height);
  if (!positive(size)) return refuse_size(size);
  // Stands after the page record is read because the size of the white picture may depend on the
  // page's size and orientation.
  if (layer_seq == "nolayer") return write_image(save_path, cv::Mat(size, CV_8UC1, cv::Scalar(255)));
  cv::Mat composed;
  // Source and target share the rotation and the file's own machine, so the widths agree and the
  // stored bitmaps are decoded, not redrawn. Scaling to the request is left to write_resized.
  if (get_page_mat(path, page, layer_seq, record, composed, record.ORIENTATION, record.ORIENTATION, 0, machine, -1) !=
      QV_SUCCESS) {
    LOG(ERROR) << "get_page_mat error";
    return QV_ERR_PAGE_PICTURE;
  }
  return write_resized(composed, size, save_path);
}

int QvfileLoad::get_page_png_with_specify_size_for_pc(QvCommon* /*common*/, std::string path, int page,
                                                      std::string layer_seq, cv::Size size, std::string save_path,
                                                      bool adapt_flag) {
  if (!page_argument_ok(page)) return QV_ERR_INVALID_ARGUMENT;
  if (layer_seq == "none") layer_seq = "BGLAYER";
  // The white picture is made before the file is opened, so here the size must already be positive
  // and is not turned to the page's orientation.
  if (layer_seq == "nolayer") {
    if (!positive(size)) return refuse_size(size);
    return write_image(save_path, cv::Mat(size, CV_8UC1, cv::Scalar(255)));
  }
  Filefeature filefeature;
  Pagefeature record;
  if (!load_drawing_page(*this, path, page, filefeature, record)) return QV_ERR_PAGE_LOAD;
  const CIMAGESIZE pageSize = get_cimagesize(record.ORIENTATION, filefeature.fetch_machine_type());
  if (adapt_flag) size = fit_orientation(size, pageSize.width, pageSize.height);
  if (!positive(size)) return refuse_size(size);
  cv::Mat composed;
  // From here on layer_seq has no influence: the page is composed from the layer list in its own
  // record.
  if (!get_note_page_cimage_for_pc(path, page, composed)) {
    LOG(ERROR) << "get_note_page_cimage_for_pc failed";
    return QV_ERR_MISSING_ELEMENT;
  }
  return write_resized(composed, size, save_path);
}

namespace {

// Both desktop-viewer page images: the page at its own size, by the
// composition of its file version.
bool page_image_for_pc(QvfileLoad& loader, const std::string& path, int page, cv::Mat& out, bool mark,
                       int mark_colour) {
  const std::string version = get_fileversion(path);
  Fileindex fileindex;
  Filefeature filefeature;
  Pagefeature record;
  PagefeatureReadFlag flags = drawing_read_flags();
  if (loader.load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, record, page, flags) !=
      QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature failed";
    return false;
  }
  const std::string machine = filefeature.fetch_machine_type();
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, machine);
  // A mark picture takes the main layer alone. Without BGLAYER in the list no template is added,
  // so the marks can be laid over something else.
  const std::string layerseq = mark ? "MAINLAYER" : record.LAYERSEQ;
  const int markFlag = mark ? 1 : 0;
  if (version < OLD_PALETTE_VERSION) {
    // This form takes the finished size and loads no strokes, whereas get_page_mat works out both
    // sizes from the two rotations.
    if (loader.get_page_mat_1_to_14(path, page, layerseq, record, out, size, markFlag, machine, mark_colour) !=
        QV_SUCCESS) {
      LOG(ERROR) << "get_page_mat_1_to_14 error";
      return false;
    }
  } else if (loader.get_page_mat(path, page, layerseq, record, out, record.ORIENTATION, record.ORIENTATION, markFlag,
                                 machine, mark_colour) != QV_SUCCESS) {
    LOG(ERROR) << "get_page_mat error";
    return false;
  }
  return true;
}

}  // namespace

bool QvfileLoad::get_note_page_cimage_for_pc(std::string path, int page, cv::Mat& out) {
  return page_image_for_pc(*this, path, page, out, false, -1);
}

bool QvfileLoad::get_mark_page_cimage_for_pc(std::string path, int page, cv::Mat& out, int mark_colour) {
  return page_image_for_pc(*this, path, page, out, true, mark_colour);
}
