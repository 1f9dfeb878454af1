// The reader's file opening, index and module loading, page lookups and
// file-level queries. Every operation opens its own read-only stream and
// closes it on every path; a failed final close turns the result into 25.
#include "qv_file/qv_file_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <unordered_map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file_load_internal.h"
#include "tools/ulog.h"

namespace {

// First version whose files end with the "tail" tag.
const char* const TAIL_TAG_VERSION = "QV_FILE_VER_20230015";
// Code of a layer record that refused its items or bitmap block.
constexpr int QV_ERR_LAYER_RECORD = 34;

using qv_load::loadIndexLogged;
using qv_load::logErrno;
using qv_load::readModuleItems;
using qv_load::ReadStream;
using qv_load::readU32;
using qv_load::textUpToZero;
using qv_load::zeroed;

// The tail rule of every loader: read the version after the type tag; when
// `requireKnown`, refuse versions outside QVFILE_HISTORY_VERSIONS; when the
// version is not below `tagFrom`, the 4 bytes at end - 8 must be "tail";
// then read the index site from the last 4 bytes and the index block there.
// The stream stays open for the caller.
int readIndexThroughTail(FILE*& fp, char* tailBuf, char* versionBuf, bool requireKnown, const std::string& tagFrom,
                         Fileindex& fileindex) {
  // Skips the 4-byte type tag at the start of the file; the version text follows it.
  if (fseeko(fp, 4, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
  // The current version's length is used for old files too, so version texts must all have the
  // same length. The caller's buffer must hold at least this many bytes.
  const size_t versionLen = QVFILE_VERSION.size();
  errno = 0;  // a short read at the end sets none
  if (fread(versionBuf, 1, versionLen, fp) != versionLen) {
    logErrno("read file version failed-----errno:", "errmsg:");
    return QV_ERR_READ;
  }
  const std::string version = textUpToZero(versionBuf, versionLen);
  if (requireKnown && !is_element_exists_string(QVFILE_HISTORY_VERSIONS, version)) {
    LOG(ERROR) << "not q series file";
    return QV_ERR_READ;
  }
  // A plain text comparison, which orders versions correctly as long as they share a prefix and a
  // digit count: "QV_FILE_VER_20220001" sorts below "QV_FILE_VER_20230015" at the fourth digit.
  if (version < tagFrom) {
    if (fseeko(fp, -4, SEEK_END) != 0) {
      logErrno("fseek failed-----errno:", "errmsg:");
      return QV_ERR_SEEK;
    }
  } else {
    // In a file of 1000 bytes this goes to 992. Reading the four tag bytes leaves the stream at
    // 996, the same place the other branch seeks to, so the site is read from there in both cases.
    if (fseeko(fp, -8, SEEK_END) != 0) {
      logErrno("fseek failed-----errno:", "errmsg:");
      return QV_ERR_SEEK;
    }
    errno = 0;
    if (fread(tailBuf, 1, 4, fp) != 4) {
      logErrno("read file tail failed-----errno:", "errmsg:");
      return QV_ERR_READ;
    }
    if (textUpToZero(tailBuf, 4) != QVFILETAIL) {
      LOG(ERROR) << "file tail str error";
      // A code of its own, so callers can tell a bad tail from a failed read.
      return QV_ERR_INDEX_OR_TAIL;
    }
  }
  uint32_t site = 0;
  errno = 0;  // a short read at the end sets none
  if (!readU32(fp, site)) {
    logErrno("site read file failed-----errno:", ",errmsg:");
    return QV_ERR_READ;
  }
  if (!fileindex.get_fileindex_modulesiis(fp, static_cast<int32_t>(site))) {
    LOG(ERROR) << "get_fileindex_modulesiis error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

}  // namespace

// ---- File opening and index loading

int QvfileLoad::load_fileindex(std::string path, Fileindex& fileindex) {
  // Four tag bytes and a closing zero. Both buffers are made before the file is opened, so a
  // failed allocation has no stream to close.
  std::unique_ptr<char[]> tailBuf = zeroed(5);
  if (!tailBuf) {
    LOG(ERROR) << "malloc tail_pointer error";
    return QV_ERR_ALLOC;
  }
  std::unique_ptr<char[]> versionBuf = zeroed(QVFILE_VERSION.size() + 1);
  if (!versionBuf) {
    LOG(ERROR) << "malloc verify_pointer error";
    return QV_ERR_ALLOC;
  }
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_OPEN;
  // This loader insists on a version from the known list; the one-open loaders pass false here and
  // accept others.
  const int code = readIndexThroughTail(in.fp(), tailBuf.get(), versionBuf.get(), true, TAIL_TAG_VERSION, fileindex);
  return in.finish(code);
}

int QvfileLoad::get_fileheader(std::string path, std::string& header) {
  ReadStream in;
  if (!in.open(path)) {
    LOG(ERROR) << "file open failed";
    return QV_ERR_OPEN;
  }
  if (fseeko(in.fp(), 0, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return in.finish(QV_ERR_SEEK);
  }
  std::unique_ptr<char[]> buf = zeroed(QV_FILE_HEADER_SIZE + 1);
  if (!buf) {
    LOG(ERROR) << "malloc error";
    return in.finish(QV_ERR_ALLOC);
  }
  errno = 0;
  if (fread(buf.get(), 1, QV_FILE_HEADER_SIZE, in.fp()) != static_cast<size_t>(QV_FILE_HEADER_SIZE)) {
    logErrno("read file failed-----errno:", "errmsg:");
    return in.finish(QV_ERR_HEADER_READ);
  }
  // The header is handed out only after a clean close; on any error the caller's string stays as
  // it was.
  const int code = in.finish(QV_SUCCESS);
  if (code == QV_SUCCESS) header = textUpToZero(buf.get(), QV_FILE_HEADER_SIZE);
  return code;
}

// ---- Module loading

int QvfileLoad::load_filefeature(std::string path, Filefeature& filefeature) {
  Fileindex fileindex;
  // Any index error is folded into one code here. The file is opened twice, once for the index and
  // once more for the module.
  if (load_fileindex(path, fileindex) != QV_SUCCESS) return QV_ERR_INDEX_LOAD;
  return load_filefeature(path, fileindex, filefeature);
}

// The index must come from the same file: the site is taken from it, but the bytes are read from
// path.
int QvfileLoad::load_filefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature) {
  const int site = fileindex.fetch_module_site_by_key("FILE_FEATURE");
  if (site < 1) {
    LOG(ERROR) << "filefeature not exist";
    return QV_ERR_NO_FILEFEATURE;
  }
  ReadStream in;
  if (!in.openLogged(path, "errmsg:")) return QV_ERR_OPEN;
  std::vector<ModuleItem> items;
  if (!readModuleItems(in.fp(), items, site)) return in.finish(QV_ERR_READ);
  // The record is filled before the close, so a failed close returns an error with the fields
  // already set.
  filefeature.set_filefeature(items);
  return in.finish(QV_SUCCESS);
}

namespace {

// Reads the page module at `site` into the record, which reads the stroke
// block itself when the flags ask for it.
int readPageModule(const std::string& path, int site, Pagefeature& pagefeature, PagefeatureReadFlag& flags) {
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_OPEN;
  std::vector<ModuleItem> items;
  if (!readModuleItems(in.fp(), items, site)) return in.finish(QV_ERR_READ);
  // The record's own error code is not passed on; callers see a read error for any refusal.
  if (pagefeature.set_pagefeature(items, path, flags) != QV_SUCCESS) {
    LOG(ERROR) << "set_pagefeature error";
    return in.finish(QV_ERR_READ);
  }
  return in.finish(QV_SUCCESS);
}

// What a one-open loader reads after the index.
struct OneOpenPlan {
  const char* tagFrom;           // versions not below it must end with "tail"
  Filefeature* filefeature;      // null: no file module
  Pagefeature* pagefeature;      // null: no page module
  PagefeatureReadFlag* flags;    // for the page module
  const char* pageAbsentLine;    // followed by the page number
};

// Reads the index, then the file module, then the page module through one stream, skipping a
// module whose pointer is null. The outputs fill up as it goes: when the page is missing, the
// index and the file record are already loaded although an error is returned.
int loadOneOpen(const std::string& path, Fileindex& fileindex, int pagenum, const OneOpenPlan& plan) {
  std::unique_ptr<char[]> tailBuf = zeroed(5);
  std::unique_ptr<char[]> versionBuf = zeroed(QVFILE_VERSION.size() + 1);
  if (!tailBuf || !versionBuf) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_OPEN;
  int code = readIndexThroughTail(in.fp(), tailBuf.get(), versionBuf.get(), false, plan.tagFrom, fileindex);
  if (code != QV_SUCCESS) return in.finish(code);
  std::vector<ModuleItem> items;
  if (plan.filefeature != nullptr) {
    // A missing file module ends the load before the page is looked at, even when the page exists.
    const int site = fileindex.fetch_module_site_by_key("FILE_FEATURE");
    if (site < 1) {
      LOG(ERROR) << "filefeature not exist";
      return in.finish(QV_ERR_NO_FILEFEATURE);
    }
    if (!readModuleItems(in.fp(), items, site)) return in.finish(QV_ERR_READ);
    plan.filefeature->set_filefeature(items);
  }
  if (plan.pagefeature != nullptr) {
    const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
    if (site < 1) {
      LOG(ERROR) << plan.pageAbsentLine << pagenum;
      return in.finish(QV_ERR_MISSING_ELEMENT);
    }
    if (!readModuleItems(in.fp(), items, site)) return in.finish(QV_ERR_READ);
    // The record reads the stroke block through a stream of its own.
    if (plan.pagefeature->set_pagefeature(items, path, *plan.flags) != QV_SUCCESS) {
      LOG(ERROR) << "set_pagefeature error";
      return in.finish(QV_ERR_READ);
    }
  }
  return in.finish(QV_SUCCESS);
}

// Starts from everything and takes away the two stroke flags, so a page loaded with false keeps
// its other fields but gets no stroke data.
PagefeatureReadFlag allFlags(bool strokes) {
  PagefeatureReadFlag flags;
  flags.set_all(true);
  if (!strokes) {
    flags.totalpath_header = false;
    flags.totalpath_trails = false;
  }
  return flags;
}

}  // namespace

// Loads the index itself on each call. A caller with several pages to read saves that work by
// keeping an index and using the overload below.
int QvfileLoad::load_pagefeature(std::string path, Pagefeature& pagefeature, int pagenum, PagefeatureReadFlag& flags) {
  Fileindex fileindex;
  if (!loadIndexLogged(*this, path, fileindex)) return QV_ERR_INDEX_LOAD;
  const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
  if (site < 1) {
    LOG(ERROR) << "page moudle not exist:" << pagenum;
    // A missing page gives a different code here than in the overload that takes an index; callers
    // that test for it must know which one they called.
    return QV_ERR_MODULE_READ;
  }
  return readPageModule(path, site, pagefeature, flags);
}

int QvfileLoad::load_pagefeature(std::string path, Pagefeature& pagefeature, Fileindex& fileindex, int pagenum,
                                 PagefeatureReadFlag& flags) {
  const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
  if (site < 1) {
    LOG(ERROR) << "page moudle not exist:" << pagenum;
    return QV_ERR_MISSING_ELEMENT;
  }
  return readPageModule(path, site, pagefeature, flags);
}

// Like load_pagefeature, but the items go to the old_1 reader of the record, which takes no flags,
// and a missing page is reported as a missing element.
int QvfileLoad::fetch_pagefeature_old1(std::string path, Pagefeature& pagefeature, int pagenum) {
  Fileindex fileindex;
  if (!loadIndexLogged(*this, path, fileindex)) return QV_ERR_INDEX_LOAD;
  const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
  if (site < 1) {
    LOG(ERROR) << "page data not exist:" << pagenum;
    return QV_ERR_MISSING_ELEMENT;
  }
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_OPEN;
  std::vector<ModuleItem> items;
  if (!readModuleItems(in.fp(), items, site)) return in.finish(QV_ERR_READ);
  pagefeature.set_pagefeature_old_1(items, path);
  return in.finish(QV_SUCCESS);
}

int QvfileLoad::load_fileindex_filefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature) {
  // The page number 0 and the null flags are never used, since the plan names no page record.
  return loadOneOpen(path, fileindex, 0, {TAIL_TAG_VERSION, &filefeature, nullptr, nullptr, ""});
}

int QvfileLoad::load_fileindex_pagefeature(std::string path, Fileindex& fileindex, Pagefeature& pagefeature,
                                           int pagenum) {
  PagefeatureReadFlag flags = allFlags(true);
  // The tag is checked only from the current version on, not from TAIL_TAG_VERSION as in
  // load_fileindex. For older files the site is still read from the last four bytes; only the
  // check is skipped.
  return loadOneOpen(path, fileindex, pagenum,
                     {QVFILE_VERSION.c_str(), nullptr, &pagefeature, &flags, "no page data find:"});
}

int QvfileLoad::load_fileindex_filefeature_pagefeature(std::string path, Fileindex& fileindex,
                                                       Filefeature& filefeature, Pagefeature& pagefeature,
                                                       int pagenum) {
  // Asks for the whole page, strokes included, and leaves the work to the overload with flags.
  PagefeatureReadFlag flags = allFlags(true);
  return load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, pagefeature, pagenum, flags);
}

int QvfileLoad::load_fileindex_filefeature_pagefeature(std::string path, Fileindex& fileindex,
                                                       Filefeature& filefeature, Pagefeature& pagefeature,
                                                       int pagenum, PagefeatureReadFlag& flags) {
  return loadOneOpen(path, fileindex, pagenum,
                     {QVFILE_VERSION.c_str(), &filefeature, &pagefeature, &flags, "no page data find "});
}

int QvfileLoad::load_fileindex_filefeature_pagefeature_without_parsetrail(std::string path, Fileindex& fileindex,
                                                                          Filefeature& filefeature,
                                                                          Pagefeature& pagefeature, int pagenum) {
  // The stroke flags are off, so the page's strokes are neither read nor parsed.
  PagefeatureReadFlag flags = allFlags(false);
  return load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, pagefeature, pagenum, flags);
}

// The page record must already be loaded, because the layer's site is read from its field of that
// name. An unknown name is refused before the file is opened.
int QvfileLoad::load_layerfeature(std::string path, Layerfeature& layerfeature, Pagefeature& pagefeature,
                                  std::string layer_name) {
  int site = 0;
  if (layer_name == "MAINLAYER") {
    site = pagefeature.MAINLAYER;
  } else if (layer_name == "LAYER1") {
    site = pagefeature.LAYER1;
  } else if (layer_name == "LAYER2") {
    site = pagefeature.LAYER2;
  } else if (layer_name == "LAYER3") {
    site = pagefeature.LAYER3;
  } else if (layer_name == "BGLAYER") {
    site = pagefeature.BGLAYER;
  } else {
    LOG(ERROR) << "Unknown Layer Name.Please check para layer_name first. layer_name:" << layer_name;
    return QV_ERR_READ;
  }
  // Success without touching the record: callers cannot tell an absent layer from a loaded one by
  // the code and must look at the page's site or at the record.
  if (site == 0) return QV_SUCCESS;  // the page has no such layer
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_OPEN;
  std::vector<ModuleItem> items;
  if (!readModuleItems(in.fp(), items, site)) return in.finish(QV_ERR_READ);
  if (layerfeature.set_layerfeature(items, path) != QV_SUCCESS) {
    LOG(ERROR) << "set_layerfeature error";
    return in.finish(QV_ERR_LAYER_RECORD);
  }
  return in.finish(QV_SUCCESS);
}

namespace {

// The five layers of a page in loading order, with the line of a failed load.
struct LayerStep {
  const char* name;
  const char* failure;
};
// The order is shared with the records arrays of both layer loaders, which pair by index, and the
// redraw loop counts on the background being at index 4. The names must match those
// load_layerfeature compares with.
constexpr LayerStep kLayerSteps[5] = {{"MAINLAYER", "load mainlayer error"},
                                      {"LAYER1", "load layer1 error"},
                                      {"LAYER2", "load layer2 error"},
                                      {"LAYER3", "load layer3 error"},
                                      {"BGLAYER", "load bglayer error"}};

}  // namespace

int QvfileLoad::load_layersfeature(std::string path, Layerfeature& mainlayer, Layerfeature& layer1,
                                   Layerfeature& layer2, Layerfeature& layer3, Layerfeature& bglayer,
                                   Pagefeature pagefeature) {
  Layerfeature* records[5] = {&mainlayer, &layer1, &layer2, &layer3, &bglayer};
  for (int i = 0; i < 5; ++i) {
    // Stops at the first layer that fails; the ones before it stay loaded.
    if (load_layerfeature(path, *records[i], pagefeature, kLayerSteps[i].name) != QV_SUCCESS) {
      LOG(ERROR) << kLayerSteps[i].failure;
      return QV_ERR_LAYER_LOAD;
    }
  }
  return QV_SUCCESS;
}

namespace {

// Byte count of a layer image's pixels: width x height x bytes per pixel, or
// width x height / 8 for a 1-bit image; -1 when the rows are not packed back
// to back (the coder takes one run of bytes).
int64_t layerImageBytes(const CIMAGE* image) {
  // Taken in 64 bits so that large sizes cannot overflow. For 1000 x 800, a depth of 0 gives rows
  // of 125 bytes and 100000 in all, a depth of 3 gives rows of 3000 and 2400000 in all.
  const int64_t w = image->width, h = image->height;
  const int64_t row = image->depth == 0 ? w / 8 : w * image->depth;
  if (image->widthStep != row) return -1;
  return row * h;
}

}  // namespace

// Loads the five layers, then gives them new bitmaps of the image's size: the first four are drawn
// again from the trails, the background is scaled. The image serves as the canvas for each drawn
// layer in turn, so its old content is lost and it ends up holding the LAYER3 drawing.
int QvfileLoad::load_layersfeature_by_redraw(std::string path, Layerfeature& mainlayer, Layerfeature& layer1,
                                             Layerfeature& layer2, Layerfeature& layer3, Layerfeature& bglayer,
                                             Pagefeature pagefeature, std::vector<TrailContainer>& trails,
                                             CIMAGE* image) {
  // Rows that are not packed give -1 and fail the lower bound; the upper bound makes the cast to
  // int below exact.
  if (image == nullptr || image->p == nullptr || image->width < 1 || image->height < 1 ||
      layerImageBytes(image) < 1 || layerImageBytes(image) > INT32_MAX) {
    LOG(ERROR) << "load_layersfeature_by_redraw: no target image";
    return QV_ERR_INVALID_ARGUMENT;
  }
  const int imageBytes = static_cast<int>(layerImageBytes(image));
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  // The four drawing layers are redrawn; the template is resized below.
  Layerfeature* records[5] = {&mainlayer, &layer1, &layer2, &layer3, &bglayer};
  for (int i = 0; i < 5; ++i) {
    // The layer is loaded first for its remaining fields; its stored bitmap is then replaced by
    // the redrawn one.
    if (load_layerfeature(path, *records[i], pagefeature, kLayerSteps[i].name) != QV_SUCCESS) {
      LOG(ERROR) << kLayerSteps[i].failure;
      return QV_ERR_LAYER_LOAD;
    }
    if (i == 4) break;
    // The canvas is reused, so without this the strokes of the layer before would show up in the
    // next one.
    setCimageValue(image, 255);
    redrawTrails(image, trails, kLayerSteps[i].name, nullptr, cv::Point(0, 0), false, true);
    records[i]->set_compress_layer_data(image->p, imageBytes);
  }
  const cv::Size target(image->width, image->height);
  // True only when the name begins with "style_": "style_x" matches, "my_style_x" does not. Such a
  // background is stored as coded pixels, any other as an encoded picture.
  if (pagefeature.PAGESTYLE.rfind("style_", 0) == 0) {
    // The size of the stored background comes from the page's orientation and the machine type,
    // not from the target image, which may differ.
    const CIMAGESIZE source = get_cimagesize(pagefeature.ORIENTATION, filefeature.fetch_machine_type());
    std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> background(kelvoCreateImage(source.width, source.height, 1, 255),
                                                          free_cimage_for_unique_ptr);
    if (background == nullptr || background->p == nullptr) {
      LOG(ERROR) << "bg_cimage malloc fail";
      return QV_ERR_ALLOC;
    }
    // The decoder takes the pointer by reference; a local one keeps background->p intact for the
    // resize and for the deleter.
    unsigned char* pixels = background->p;
    if (bglayer.get_uncompress_layer_data(pixels, source.width * source.height, 0) != QV_SUCCESS) {
      LOG(ERROR) << "uncompress bglayer error";
      return QV_ERR_DECOMPRESS;
    }
    cv::Mat resized;
    cv::resize(cimage2Mat(background.get()), resized, target, 0, 0, cv::INTER_AREA);
    // The coder reads one run of bytes, and clone packs the rows. The total counts pixels, which
    // equals bytes only while the matrix has one byte per pixel.
    if (!resized.isContinuous()) resized = resized.clone();
    bglayer.set_compress_layer_data(resized.data, static_cast<int>(resized.total()));
    return QV_SUCCESS;
  }
  cv::Mat picture;
  if (bglayer.m_compress_layer_data != nullptr && bglayer.m_compress_layer_len > 0) {
    // Wraps the layer's bytes without copying them, so it must not be used after the layer's block
    // is replaced further down.
    const cv::Mat bytes(1, bglayer.m_compress_layer_len, CV_8UC1, bglayer.m_compress_layer_data);
    try {
      picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
      // An exception ends in the same state as data that cannot be decoded: an empty picture,
      // refused below.
      picture.release();
    }
  }
  if (picture.empty()) {
    std::cerr << "Failed to decode PNG data" << std::endl;
    return QV_ERR_MISSING_ELEMENT;
  }
  cv::Mat resized;
  cv::resize(picture, resized, target, 0, 0, cv::INTER_AREA);
  // Encoded again as PNG, because this kind of background is kept as a picture file. The size is
  // passed along since the bytes may contain zeros.
  std::string png = mat_to_pngstring(resized);
  bglayer.set_compress_layer_data_for_userstyle(reinterpret_cast<unsigned char*>(png.data()),
                                                static_cast<int>(png.size()));
  return QV_SUCCESS;
}

// ---- Page lookups and page lists

namespace {

// Page number of a "PAGE<n>" key; false when no decimal number follows.
bool pageNumberOfKey(const std::string& key, int& number) {
  // One to nine digits may follow the four letters, so the largest result, 999999999, fits an int.
  // The letters themselves are not checked; callers pass keys collected under "PAGE".
  if (key.size() <= 4 || key.size() > 4 + 9) return false;
  int n = 0;
  for (size_t i = 4; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    // For "PAGE12" n goes from 0 to 1 to 12.
    n = n * 10 + (key[i] - '0');
  }
  number = n;
  return true;
}

// PAGEID of a page read through the index into a fresh record.
int loadPageId(QvfileLoad& loader, const std::string& path, Fileindex& fileindex, int pagenum, std::string& pageid) {
  // Only the id is requested, which keeps the load small, as a search may go through the whole
  // file. On failure the caller's string is left alone.
  PagefeatureReadFlag flags;
  flags.pageid = true;
  Pagefeature pagefeature;
  const int code = loader.load_pagefeature(path, pagefeature, fileindex, pagenum, flags);
  if (code == QV_SUCCESS) pageid = pagefeature.PAGEID;
  return code;
}

// The search behind both page-id lookups: the start page first, then every
// page of the index from the highest number down. `cancelled` is tested
// before each scan step; `loadFailLine` starts the line of a failed load.
int searchPageId(QvfileLoad& loader, Fileindex& fileindex, const std::string& path, const std::string& pageid,
                 int pagenum, QvCommon* common, const char* loadFailLine) {
  // Numbers below 1 start the search at page 1. A result of 0 can therefore never be a page and
  // stands for not found, stopped, or a page that failed to load.
  const int start = pagenum > 1 ? pagenum : 1;
  std::string found;
  // A start page that cannot be loaded does not end the search, unlike a failed load in the scan
  // below. The caller's guess is tried first because a right one saves the scan.
  if (loadPageId(loader, path, fileindex, start, found) == QV_SUCCESS && found == pageid) return start;
  std::vector<ModuleItem> pages;
  fileindex.assort_fileindex_moduleitem(pages, "PAGE");
  sort_moduleitem_asc(pages);
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    // The exchange clears the request while reading it, so one stop ends one search and does not
    // cancel the next. A null common means the search cannot be stopped.
    if (common != nullptr && common->STOP_SEARCH_PAGEID.exchange(false)) {
      LOG(ERROR) << "stop seach pageid";
      return 0;
    }
    int number = 0;
    if (!pageNumberOfKey(it->key, number)) continue;  // not a page key the engine writes
    if (loadPageId(loader, path, fileindex, number, found) != QV_SUCCESS) {
      LOG(ERROR) << loadFailLine << number;
      return 0;
    }
    if (found == pageid) return number;
  }
  return 0;
}

// Loads the page with only the field `flag` names, logging "load_pagefeature
// error" when that fails.
bool pageFieldLoaded(QvfileLoad& loader, const std::string& path, int pagenum, bool PagefeatureReadFlag::*flag,
                     Pagefeature& pagefeature) {
  PagefeatureReadFlag flags;
  // The member pointer picks the one flag to raise, so each getter below names its field in the
  // call and shares the loading and logging here.
  flags.*flag = true;
  if (loader.load_pagefeature(path, pagefeature, pagenum, flags) == QV_SUCCESS) return true;
  LOG(ERROR) << "load_pagefeature error";
  return false;
}

}  // namespace

int QvfileLoad::get_pagenum_by_pageid(std::string path, std::string pageid, int pagenum) {
  if (pageid.empty()) {
    LOG(ERROR) << "pageid empty";
    return 0;
  }
  Fileindex fileindex;
  if (!loadIndexLogged(*this, path, fileindex)) return 0;
  return searchPageId(*this, fileindex, path, pageid, pagenum, nullptr, "load_pagefeature error ");
}

int QvfileLoad::get_pagenum_by_pageid(Fileindex& fileindex, std::string path, std::string pageid, int pagenum) {
  if (pageid.empty()) {
    LOG(ERROR) << "pageid empty";
    return 0;
  }
  // Works on the caller's index, which must belong to the file at path, and so avoids loading it
  // again for each lookup.
  return searchPageId(*this, fileindex, path, pageid, pagenum, nullptr, "load_pagefeature error ");
}

int QvfileLoad::get_pagenum_by_pageid_with_stopflag(QvCommon* common, std::string path, std::string pageid,
                                                    int pagenum) {
  // The format is tested before the index is read, so a foreign file is reported as such and not
  // as a broken index.
  if (!is_q_series_note(path)) {
    LOG(ERROR) << "not Qseries Note Format";
    return 0;
  }
  Fileindex fileindex;
  if (!loadIndexLogged(*this, path, fileindex)) return 0;
  // The only lookup that passes a common object, and so the only one that can be stopped from
  // outside while it scans.
  return searchPageId(*this, fileindex, path, pageid, pagenum, common, "load_pagefeature error");
}

std::string QvfileLoad::get_pageid_by_pagenum(std::string path, Fileindex& fileindex, int pagenum) {
  std::string pageid = "none";
  // No page has such a number, so the file is not opened.
  if (pagenum <= 0) return pageid;
  if (loadPageId(*this, path, fileindex, pagenum, pageid) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error " << pagenum;
    return "none";
  }
  return pageid;
}

int QvfileLoad::get_file_pages_num(std::string path) {
  Fileindex fileindex;
  // The value -1 marks an index that could not be read, so callers must test for it before using
  // the result as a count.
  if (!loadIndexLogged(*this, path, fileindex)) return -1;
  return fileindex.fetch_modulesiis_totalnum("PAGE");
}

std::vector<int> QvfileLoad::get_file_pages(std::string path) {
  Fileindex fileindex;
  // An unreadable index gives an empty list, so the caller cannot tell it from a file without
  // pages by the result alone.
  if (!loadIndexLogged(*this, path, fileindex)) return {};
  return fileindex.get_all_page_nums();
}

std::string QvfileLoad::get_page_layerinfo(std::string path, int pagenum) {
  if (pagenum < 1) {
    LOG(ERROR) << "illegal para pagenum:" << pagenum;
    return "none";
  }
  Pagefeature pagefeature;
  if (!pageFieldLoaded(*this, path, pagenum, &PagefeatureReadFlag::layerinfo, pagefeature)) return "none";
  return pagefeature.LAYERINFO;
}

std::string QvfileLoad::get_page_layerseq(std::string path, int pagenum) {
  Pagefeature pagefeature;
  // The failure text differs from the "none" of get_page_layerinfo; callers must compare with the
  // right one.
  if (!pageFieldLoaded(*this, path, pagenum, &PagefeatureReadFlag::layerseq, pagefeature)) return "nolayer";
  return pagefeature.LAYERSEQ;
}

int QvfileLoad::get_page_orientation(std::string path, int pagenum) {
  Pagefeature pagefeature;
  // A failed load gives -1, the same mark that get_pages_orientation uses.
  if (!pageFieldLoaded(*this, path, pagenum, &PagefeatureReadFlag::orientation, pagefeature)) return -1;
  return pagefeature.ORIENTATION;
}

// Answers many pages with one index load and, as long as reads succeed, one open stream. The
// result has one entry per requested page in the same order; a page that cannot be read keeps -1
// and does not stop the others.
std::vector<int> QvfileLoad::get_pages_orientation(const std::string& path, const std::vector<int>& pages) {
  std::vector<int> out(pages.size(), -1);
  if (pages.empty()) return out;
  // The first page as get_page_orientation reads it: an index that cannot be
  // read is logged, and every page then as one lookup logs it.
  Fileindex fileindex;
  if (!loadIndexLogged(*this, path, fileindex)) {
    LOG(ERROR) << "load_pagefeature error";
    // Starts at 1 because the failed load above already stood for the first page, whose entry
    // stays -1. Each further call tries the index again and may succeed.
    for (size_t i = 1; i < pages.size(); ++i) out[i] = get_page_orientation(path, pages[i]);
    return out;
  }
  // The first entry of each key, as the index lookup finds it.
  std::unordered_map<std::string, int> sites;
  sites.reserve(fileindex.m_fileindex_modulesiis.size());
  for (const ModuleQvIndexItem& e : fileindex.m_fileindex_modulesiis) {
    // emplace ignores a key that is already there, which keeps the first entry. A site of
    // 0xFFFFFFFF becomes -1 in the cast and is refused by the check for sites below 1.
    sites.emplace(e.key, static_cast<int>(static_cast<int32_t>(e.site)));
  }
  std::unordered_map<int, int> known;
  ReadStream in;
  PagefeatureReadFlag flags;
  flags.orientation = true;
  for (size_t i = 0; i < pages.size(); ++i) {
    const int page = pages[i];
    // Holds successes only: a page asked for twice is read once, while one that failed is tried
    // and logged again.
    if (const auto hit = known.find(page); hit != known.end()) {
      out[i] = hit->second;
      continue;
    }
    const auto found = sites.find("PAGE" + std::to_string(page));
    if (found == sites.end() || found->second < 1) {
      LOG(ERROR) << "page moudle not exist:" << page;
      LOG(ERROR) << "load_pagefeature error";
      continue;
    }
    // A failed module read closes the stream; the next page opens it again.
    if (!in.isOpen() && !in.openLogged(path)) {
      LOG(ERROR) << "load_pagefeature error";
      continue;
    }
    // New for each page, so no item or field of one page can end up in the result of the next.
    std::vector<ModuleItem> items;
    Pagefeature pagefeature;
    if (!readModuleItems(in.fp(), items, found->second)) {
      LOG(ERROR) << "load_pagefeature error";
      continue;
    }
    if (pagefeature.set_pagefeature(items, path, flags) != QV_SUCCESS) {
      LOG(ERROR) << "set_pagefeature error";
      LOG(ERROR) << "load_pagefeature error";
      continue;
    }
    out[i] = pagefeature.ORIENTATION;
    known.emplace(page, out[i]);
  }
  return out;
}


// ---- File-level queries

namespace {

// A log line of a block-read stage: the text, then (when `errmsg` is set) the
// errno, `errmsg` and the system's text.
struct StageLine {
  const char* text;
  const char* errmsg;  // null: the text alone
};

// The lines a file-level query logs for the failed stages of a block read.
// Seeks and a failed close are worded alike for every query.
struct BlockReadLines {
  StageLine open;
  StageLine shortFile;
  StageLine lengthRead;
  const char* alloc;
  StageLine bytes;  // the stored length reaches past the end, or the bytes could not be read
};

// A file too short for the length field and a failed read of that field share one text, so the log
// does not tell them apart.
const BlockReadLines PDFSTYLE_LINES = {{"open file failed-----errno:", "errmsg:"},
                                       {"read pdfstyle_len error-----errno:", ",errmsg:"},
                                       {"read pdfstyle_len error-----errno:", ",errmsg:"},
                                       "malloc error",
                                       {"read pdfstyle_buff_ptr error-----errno:", ",errmsg:"}};
const BlockReadLines HIGHLIGHT_LINES = {{"open file failed-----errno:", ",errmsg:"},
                                        {"highlightinfo site error", nullptr},
                                        {"read totalpath length error-----errno:", ",errmsg:"},
                                        "pHighLighInfo malloc error",
                                        {"read highlightinfo error", nullptr}};

void logStageLine(const StageLine& line, int err) {
  if (line.errmsg == nullptr) {
    LOG(ERROR) << line.text;
  } else {
    LOG(ERROR) << line.text << record_errno_text(err, line.errmsg);
  }
}

// Logs a failed stage of the read by `lines`, then a failed close; true when
// the bytes were read.
bool blockReadLogged(const RecordBlockRead& r, const BlockReadLines& lines) {
  // A file that is too short and a length that reaches past the end are found by comparison, not
  // by a system call, so the reader stores no errno for them.
  switch (r.stage) {
    case RecordBlockStage::Open:
      logStageLine(lines.open, r.err);
      break;
    case RecordBlockStage::SeekEnd:
    case RecordBlockStage::SeekSite:
      logStageLine({"fseek failed-----errno:", "errmsg:"}, r.err);
      break;
    case RecordBlockStage::ShortFile:
      logStageLine(lines.shortFile, r.err);
      break;
    case RecordBlockStage::LengthRead:
      logStageLine(lines.lengthRead, r.err);
      break;
    case RecordBlockStage::Alloc:
      LOG(ERROR) << lines.alloc;
      break;
    case RecordBlockStage::LengthPastEnd:
    case RecordBlockStage::BytesRead:
      logStageLine(lines.bytes, r.err);
      break;
    case RecordBlockStage::Done:
      break;
  }
  if (r.closeFailed) LOG(ERROR) << "fclose error";  // never set when the open failed
  // A failed close is logged but does not count: the bytes are complete, so the query still
  // answers. This differs from report_record_block, which turns it into an error.
  return r.stage == RecordBlockStage::Done;
}

// Loads the file module, logging `failLine` when that fails.
bool fileFeatureLoaded(QvfileLoad& loader, const std::string& path, Filefeature& filefeature, const char* failLine) {
  if (loader.load_filefeature(path, filefeature) == QV_SUCCESS) return true;
  LOG(ERROR) << failLine;
  return false;
}

}  // namespace

int QvfileLoad::get_file_dirtypages(std::string path) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) return 0;
  // The index entry holds the value itself in the place where others keep a site, so nothing is
  // read from the file. A value of -1 becomes 0, the same answer as for an unreadable index.
  const int value = fileindex.fetch_module_site_by_key("DIRTY");
  return value == -1 ? 0 : value;
}

// Goes from the index to the block's site, from there to its text, and splits the first word at
// the commas. Every failure gives an empty list.
std::vector<std::string> QvfileLoad::get_pdfstyle_list(std::string path) {
  std::vector<std::string> names;
  struct stat st;
  // Tested first so that a missing file gets a log line of its own and not one about the index.
  if (stat(path.c_str(), &st) != 0) {
    LOG(ERROR) << "file not exist";
    return names;
  }
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) return names;
  const int site = fileindex.fetch_module_site_by_key("PDFSTYLELIST");
  if (site < 1) {
    LOG(ERROR) << "PDFSTYLELIST not exist";
    return names;
  }
  // The block is bounded by the file size before anything is allocated; a
  // length field past the end reads as a failed length or byte read.
  const RecordBlockRead r = read_record_block(path, site, true);
  if (!blockReadLogged(r, PDFSTYLE_LINES)) return names;
  // The length is found by the closing zero that read_record_block adds; text after an earlier
  // zero byte is dropped.
  const std::string text(reinterpret_cast<const char*>(r.data.get()));
  // Only the first word counts.
  const size_t begin = text.find_first_not_of(" \t\n\v\f\r");
  if (begin != std::string::npos) {
    // For " a,b c" begin is 1 and end is 4, so "a,b" is split into "a" and "b".
    const size_t end = text.find_first_of(" \t\n\v\f\r", begin);
    names = split_string(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin), ",");
  }
  return names;
}

std::string QvfileLoad::get_highlight_info(std::string path) {
  Filefeature filefeature;
  if (!fileFeatureLoaded(*this, path, filefeature, "load_filefeature error")) return "none";
  const int site = filefeature.HIGHLIGHTINFO;
  // The site comes from the file record, not from the index; 0 or less means the file has no
  // highlight block, which is no error and is not logged.
  if (site <= 0) return "none";
  const RecordBlockRead r = read_record_block(path, site, true);
  if (!blockReadLogged(r, HIGHLIGHT_LINES)) return "none";
  // The block holds base64 text. The string stops at its first zero byte, at the latest the one
  // added after the block.
  return base64().decode(std::string(reinterpret_cast<const char*>(r.data.get())));
}

int QvfileLoad::get_final_operate_pagenum(std::string path) {
  Filefeature filefeature;
  // Falls back to the first page, so callers get a usable page number even when the file cannot be
  // read.
  if (load_filefeature(path, filefeature) != QV_SUCCESS) return 1;
  return filefeature.FINALOPERATION_PAGE;
}

int QvfileLoad::get_mark_file_parse_type(std::string path) {
  Filefeature filefeature;
  // A failed load gives 0, which callers cannot tell from a stored 0 except by the log.
  if (!fileFeatureLoaded(*this, path, filefeature, "load_filefeature failed")) return 0;
  return filefeature.FILE_PARSE_TYPE;
}

int QvfileLoad::get_app_file_version(std::string path) {
  Filefeature filefeature;
  if (!fileFeatureLoaded(*this, path, filefeature, "load_filefeature error")) return 0;
  return filefeature.APP_VERSION;
}

int QvfileLoad::get_file_recogn_type(std::string path) {
  Filefeature filefeature;
  // Failure is -1 here, not 0 as in the two queries above.
  if (!fileFeatureLoaded(*this, path, filefeature, "load_filefeature failed")) return -1;
  return filefeature.FILE_RECOGN_TYPE;
}

std::string QvfileLoad::get_file_recogn_language(std::string path) {
  Filefeature filefeature;
  if (!fileFeatureLoaded(*this, path, filefeature, "load_filefeature failed")) return "none";
  return filefeature.FILE_RECOGN_LANGUAGE;
}

std::string QvfileLoad::get_final_pdfstyle(std::string path) {
  Filefeature filefeature;
  // Returns "none" without a line of its own, unlike the language query above.
  if (load_filefeature(path, filefeature) != QV_SUCCESS) return "none";
  return filefeature.PDFSTYLE;
}
