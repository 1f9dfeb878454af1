// Sticker reading: the rectangle, orientation, gray picture and strokes of a
// sticker file ("stck"), and its picture as an image file. Every length read
// from the file is checked against the file, and the rectangle against the
// largest picture a page can hold, before anything is allocated or made.
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_file_load_image_internal.h"
#include "qv_file_load_internal.h"
#include "tools/ulog.h"

using namespace qv_image_load;
using qv_load::logErrno;
using qv_load::readU32;
using qv_load::ReadStream;

namespace {

// Opens the file and takes its size; 0, or `open_fail` / 38 after the log line.
int open_with_size(ReadStream& in, const std::string& path, int64_t& size, int open_fail) {
  if (!in.openLogged(path)) return open_fail;
  size = qv_stream_size(in.fp());
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
  return QV_SUCCESS;
}

bool seek_to(ReadStream& in, int site) {
  // A negative site is refused without a seek. No call has set errno in that case, so EINVAL is
  // put there to give the log line a matching reason.
  if (site >= 0 && fseek(in.fp(), site, SEEK_SET) == 0) return true;
  errno = site < 0 ? EINVAL : errno;
  logErrno("fseek failed-----errno:", "errmsg:");
  return false;
}

// Reads a signed 32-bit value; logs `line` with errno when it is not there.
bool read_i32(ReadStream& in, int32_t& value, const char* line) {
  // A read that ends at the end of the file need not set errno, so it is cleared to keep an older
  // error out of the log.
  errno = 0;
  uint32_t raw = 0;
  if (!readU32(in.fp(), raw)) {
    logErrno(line, ",errmsg:");
    return false;
  }
  // The bits are kept and the sign may change: FF FF FF FF becomes -1, which the callers' length
  // checks refuse.
  value = static_cast<int32_t>(raw);
  return true;
}

}  // namespace

bool sticker_rect_fits(const cv::Rect& rect) {
  // Limits the two sides one by one. get_sticker_mat relies on it before it multiplies them and
  // allocates the picture.
  return rect.width >= 1 && rect.height >= 1 && rect.width <= STICKER_MAX_SIDE && rect.height <= STICKER_MAX_SIDE;
}

bool QvfileLoad::get_sticker_rect(std::string path, Fileindex fileindex, cv::Rect& rect) {
  // The site of the length field. A 0 is treated as no rectangle stored, and a negative value is
  // refused with a line of its own.
  const int site = fileindex.fetch_module_site_by_key("STICKERRECT");
  if (site == 0) {
    LOG(ERROR) << "no STICKERRECT";
    return false;
  }
  if (site < 1) {
    LOG(ERROR) << "no sticker rect";
    return false;
  }
  ReadStream in;
  int64_t size = 0;
  if (open_with_size(in, path, size, QV_ERR_OPEN) != QV_SUCCESS) return false;
  // The sum is taken in 64 bits so that a site near the int limit cannot wrap. A site of 100 needs
  // a file of at least 104 bytes.
  if (static_cast<int64_t>(site) + 4 > size) {
    LOG(ERROR) << "sticker_rect_site error:" << site << " file_size:" << size;
    return false;
  }
  if (!seek_to(in, site)) return false;
  int32_t length = 0;
  if (!read_i32(in, length, "read sticker rect length error-----errno:")) return false;
  // The text must end within the file before its length is used for the allocation. At site 100 a
  // length of 20 needs 124 bytes.
  if (length < 0 || static_cast<int64_t>(site) + 4 + length > size) {
    LOG(ERROR) << "sticker_rect_length error:" << length << " site:" << site << " file_size:" << size;
    return false;
  }
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(length) + 1]());
  if (text == nullptr) {
    LOG(ERROR) << "sticker_rect_ptr malloc error";
    return false;
  }
  // A length of 0 passes the bounds check, and reading 0 bytes would look like success, so it is
  // refused here by name.
  if (length == 0 || fread(text.get(), 1, static_cast<size_t>(length), in.fp()) != static_cast<size_t>(length)) {
    LOG(ERROR) << "read sticker_rect_ptr error";
    return false;
  }
  // The side limits are not applied here: a caller that makes a picture from the rectangle has to
  // call sticker_rect_fits first.
  rect = string_to_rect(std::string(text.get(), static_cast<size_t>(length)));
  // Closing by hand lets a failed close be reported. `rect` has already been set by then, so it
  // counts for nothing when the result is false.
  if (!in.close()) {
    LOG(ERROR) << "fclose error";
    return false;
  }
  return true;
}

bool QvfileLoad::get_sticker_rect(std::string path, cv::Rect& rect) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return false;
  }
  return get_sticker_rect(path, fileindex, rect);
}

int QvfileLoad::get_sticker_rotation(Fileindex fileindex) {
  for (const ModuleQvIndexItem& item : fileindex.m_fileindex_modulesiis) {
    // For this key the index's site field carries the orientation itself and not a position in the
    // file. The first such entry wins, and -1 means that there is none.
    if (item.key == "STICKERROTATION") return static_cast<int32_t>(item.site);
  }
  return -1;
}

int QvfileLoad::get_sticker_mat(std::string path, Fileindex fileindex, cv::Mat& out) {
  cv::Rect rect;
  // The rectangle comes first because it gives the picture its size. Whatever went wrong in
  // reading it, the caller sees QV_ERR_READ.
  if (!get_sticker_rect(path, fileindex, rect)) {
    LOG(ERROR) << "get_sticker_rect error";
    return QV_ERR_READ;
  }
  const int site = fileindex.fetch_module_site_by_key("STICKERBITMAP");
  if (site == 0) {
    LOG(ERROR) << "no STICKEBITMAP";
    return QV_ERR_NOTHING_STORED;
  }
  ReadStream in;
  int64_t size = 0;
  const int opened = open_with_size(in, path, size, QV_ERR_NOT_EXIST_OR_OPEN);
  if (opened != QV_SUCCESS) return opened;
  if (static_cast<int64_t>(site) + 4 > size) {
    LOG(ERROR) << "sticker_bitmap_site error:" << site << "file_size:" << size;
    return QV_ERR_READ;
  }
  if (!seek_to(in, site)) return QV_ERR_SEEK;
  int32_t length = 0;
  if (!read_i32(in, length, "compress data len read file failed-----errno:")) return QV_ERR_READ;
  if (length < 0 || static_cast<int64_t>(site) + 4 + length > size) {
    LOG(ERROR) << "sticker_bitmap_site error:" << site << " file_size:" << size << " sticker_bitmap_length:" << length;
    return QV_ERR_READ;
  }
  std::vector<unsigned char> code;
  try {
    // The length has been checked against the file but may still be large, so a failed allocation
    // is turned into a code instead of an exception leaving the reader.
    code.assign(static_cast<size_t>(length) + 1, 255);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  errno = 0;
  if (fread(code.data(), 1, static_cast<size_t>(length), in.fp()) != static_cast<size_t>(length) || length == 0) {
    logErrno("read sticker_bitmap_ptr failed-----errno:", ",errmsg:");
    return QV_ERR_READ;
  }
  // The compressed bytes are in memory now, so the file is closed before the picture is made.
  if (!in.close()) {
    LOG(ERROR) << "fclose error";
    return QV_ERR_CLOSE;
  }
  // The picture is made only for a rectangle a page can hold.
  if (!sticker_rect_fits(rect)) {
    LOG(ERROR) << "sticker_rect error:" << rect.x << "," << rect.y << "," << rect.width << "," << rect.height;
    return QV_ERR_READ;
  }
  // The picture starts out white. A newly made matrix has its rows end to end, which lets the
  // decoder fill width times height bytes through one pointer. A failed decode leaves `out`
  // allocated, so the code must be checked.
  out = cv::Mat(rect.height, rect.width, CV_8UC1, cv::Scalar(255));
  unsigned char* pixels = out.data;
  if (!uncompress_data_by_rle(pixels, rect.width * rect.height, code.data(), length)) {
    LOG(ERROR) << "uncompress_data_by_rle failed";
    return QV_ERR_DECOMPRESS;
  }
  return QV_SUCCESS;
}

int QvfileLoad::get_sticker_trails(std::string path, Fileindex fileindex, std::vector<TrailContainer>& trails) {
  const int site = fileindex.fetch_module_site_by_key("STICKERTRAILS");
  if (site == 0) {
    LOG(ERROR) << "no STICKETRAILS";
    return QV_ERR_NOTHING_STORED;
  }
  // Cleared after the key check: with no stroke block stored the caller's list stays as it was,
  // while later failures leave it empty.
  trails.clear();
  ReadStream in;
  const int opened = qv_load::openStrokeBlock(in, path, site);
  if (opened != QV_SUCCESS) return opened;
  int32_t blockLength = 0;
  int32_t marker = 0;
  // The block length is read to move past it; the parsers are not given it.
  if (!read_i32(in, blockLength, "read totalpath length error-----errno:")) return QV_ERR_READ;
  if (!read_i32(in, marker, "read totalpath trailsize error-----errno:")) return QV_ERR_READ;
  qv_trail_operate parser;
  int rc = QV_SUCCESS;
  // The second field has two uses. If it equals one of the two markers, the strokes are compressed
  // and the count follows as a third field; otherwise the field is itself the count and goes to
  // the direct parser.
  if (marker == TOTALPATH_ZLIB_MARKER || marker == TOTALPATH_LZ4_MARKER) {
    int32_t count = 0;
    if (!read_i32(in, count, "read totalpath trailsize error-----errno:")) return QV_ERR_READ;
    int rawLength = 0;
    if (marker == TOTALPATH_ZLIB_MARKER) {
      rc = parser.parse_trails_zlib(in.fp(), count, trails, rawLength, 0);
      if (rc != QV_SUCCESS) LOG(ERROR) << "parse_trails_zlib error";
    } else {
      rc = parser.parse_trails_lz4(in.fp(), count, trails, rawLength, 0);
      if (rc != QV_SUCCESS) LOG(ERROR) << "parse_trails_lz4 error";
    }
  } else {
    rc = parser.parse_trails_directly(in.fp(), marker, trails);
    if (rc != QV_SUCCESS) LOG(ERROR) << "parse_trails_directly error";
  }
  if (rc != QV_SUCCESS) {
    // Strokes parsed before the failure are dropped, so the caller does not receive part of a
    // sticker.
    trails.clear();
    return in.finish(QV_ERR_READ);
  }
  return in.finish(QV_SUCCESS);
}

int QvfileLoad::generate_sticker_png_with_specify_size(std::string path, cv::Size size, std::string save_path) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  cv::Mat picture;
  if (get_sticker_mat(path, fileindex, picture) != QV_SUCCESS) {
    LOG(ERROR) << "get_sticker_mat error";
    return QV_ERR_READ;
  }
  // If either side is 0 the stored size is kept, so 0 by 200 does not scale by height alone.
  if (size.width != 0 && size.height != 0) {
    if (!picture_size_fits(size)) {
      LOG(ERROR) << "illegal picture size:" << size.width << "x" << size.height;
      return QV_ERR_INVALID_ARGUMENT;
    }
    cv::Mat resized;
    // Area interpolation averages the source pixels when shrinking, which keeps thin strokes
    // visible. The result goes into a separate matrix and then takes the place of the first.
    cv::resize(picture, resized, size, 0, 0, cv::INTER_AREA);
    picture = resized;
  }
  return write_image(save_path, picture);
}
