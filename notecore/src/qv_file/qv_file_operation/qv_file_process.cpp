// Block writers of whole-file rewrites.
#include "qv_file/qv_file_operation/qv_file_process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file_change_internal.h"
#include "qv_file_process_internal.h"
#include "tools/ulog.h"

// Copies blocks of a source note file, read by path, to the end of an open destination stream and
// redirects the sites that name them. A writer takes stream_site before writing, then stores that
// position in the page or file record or pushes a {key, site} item for the new index. Blocks go
// out before the records that name them, and styles must be in `items` before background layers
// look them up. On failure the page, style and cover writers close the stream through
// failDestination, which nulls fp; the keyword and sticker writers and write_layer_module do not
// call it.
int qvprocess::failDestination(FILE*& fp, int code, int closeCode) {
  // A null fp skips the close, so a call made after the stream is gone just hands the code back.
  if (fp != nullptr && !qvfff(fp, false, false, true)) {
    LOG(ERROR) << "fclose error";
    // With (QV_ERR_WRITE, 0) a failed close still returns QV_ERR_WRITE; with (QV_ERR_WRITE,
    // QV_ERR_CLOSE) it returns QV_ERR_CLOSE.
    if (closeCode != 0) code = closeCode;
  }
  // fp refers to the caller's own pointer, so the null tells the caller that the stream is gone.
  // It is set even when the close failed, because a stream must not be closed twice.
  fp = nullptr;
  return code;
}

// The length word takes four bytes whatever the length, so 300 bytes of data occupy 304 in the
// file. `length` must not be negative, since it is converted to unsigned types for both writes.
// The stream stays open on failure; closing it is left to the caller.
bool qvprocess::writeBlock(FILE*& fp, const unsigned char* data, int length) {
  unsigned char len[4];
  qv::encodeFixed32(len, static_cast<uint32_t>(length));
  // The data is written only once the length word went out. If the second write fails, a length
  // without its complete data stays in the file, so nothing useful can be appended after a false.
  if (!qvfwrite(len, 4, 1, fp, QV_WRITE_APPEND) ||
      !qvfwrite(data, static_cast<size_t>(length), 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    return false;
  }
  return true;
}

// For a key "TITLE_00120034" and prefix length 6 the characters "0012" are read, giving page 12. A
// key that ends at or before the prefix gives 0, which also keeps substr from throwing on a start
// beyond the end.
int qvprocess::keyPage(const std::string& key, size_t prefixLength) {
  return key.size() > prefixLength ? record_int_value(key.substr(prefixLength, 4)) : 0;
}

namespace {

using qvchange::stream_site;
using qvprocess::failDestination;
using qvprocess::keyPage;
using qvprocess::writeBlock;

// Copies the data block at `site` of the source to the destination's end.
// An empty block is not copied and gives new site 0.
bool copyBlockByPath(const std::string& path, int site, FILE*& fp, int& newSite) {
  // Set before the first read, so a caller finds 0 after an empty block and after a failed read
  // alike.
  newSite = 0;
  int length = 0;
  if (!read_length_from_file(path, site, length)) {
    LOG(ERROR) << "read_length_from_file error";
    return false;
  }
  if (length == 0) return true;
  MallocBytes buffer(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1)));
  if (!buffer) {
    LOG(ERROR) << "malloc error";
    return false;
  }
  if (!read_data_from_file(path, site, buffer.get(), length)) {
    LOG(ERROR) << "read_data_from_file error";
    return false;
  }
  // Taken before the write, because the site has to name the start of the block and the write
  // moves the end of the stream.
  newSite = stream_site(fp);
  if (!write_data_to_file(fp, buffer.get(), length)) {
    LOG(ERROR) << "write_data_to_file error";
    return false;
  }
  return true;
}

// The "STYLE_" key built from this name is used to drop the source's white style, to enter the new
// one and to find it again for a background layer. All three must agree, or the lookup in the item
// list finds nothing.
std::string whiteStyleName(Filefeature& filefeature) {
  return determine_white_style_name(filefeature.fetch_machine_type());
}

// One source style block copied; an item for it only when bytes were
// written. 0, 18, 32.
int copyStyle(const std::string& path, FILE*& fp, const ModuleItem& style, std::vector<ModuleItem>& items) {
  const int site = record_int_value(style.value);
  // Items of another kind and styles with site 0 count as success, so the loop over the source's
  // styles goes on to the next one.
  if (!starts_with(style.key, "STYLE_") || site == 0) return QV_SUCCESS;
  Stylefeature holder;
  if (holder.get_style(path, site) != 0) {
    LOG(ERROR) << "fetch style data error";
    return QV_ERR_STYLE_SITE;
  }
  if (holder.m_style_data == nullptr || holder.m_style_len <= 0) {
    LOG(WARNING) << "style block is empty, not copied:" << style.key;
    return QV_SUCCESS;
  }
  // The item is built first because stream_site must be read before writeBlock moves the end. If
  // the write then fails, the item stays in the list, but the callers abandon the destination.
  items.push_back({style.key, std::to_string(stream_site(fp))});
  return writeBlock(fp, holder.m_style_data, holder.m_style_len) ? QV_SUCCESS : QV_ERR_WRITE;
}

// The machine's white page made anew, as the last style block.
int writeWhiteStyle(FILE*& fp, std::vector<ModuleItem>& items, Filefeature& filefeature) {
  LOG(INFO) << "generate prepare_bitmap_site" << stream_site(fp);
  int length = 0;
  unsigned char* data = nullptr;
  const int site = stream_site(fp);
  // The short circuit keeps a failed generation from writing anything; `data` is written only
  // after generate_white_style has filled it in.
  const bool ok = generate_white_style(length, data, convert_machine_type(filefeature.fetch_machine_type())) &&
                  write_data_to_file(fp, data, length);
  // The buffer belongs to this function and is released before the result is looked at, so both
  // the error return and the normal one are covered.
  free(data);
  if (!ok) {
    LOG(ERROR) << "write_data_to_file failed";
    return QV_ERR_WRITE;
  }
  items.push_back({"STYLE_" + whiteStyleName(filefeature), std::to_string(site)});
  return QV_SUCCESS;
}

// Removes every item with the key, not just the first, and keeps the order of the others. The
// caller's vector itself is changed.
void dropKey(std::vector<ModuleItem>& items, const std::string& key) {
  std::vector<ModuleItem> kept;
  for (ModuleItem& item : items) {
    if (item.key != key) kept.push_back(std::move(item));
  }
  items.swap(kept);
}

bool hasKey(const std::vector<ModuleItem>& items, const std::string& key) {
  for (const ModuleItem& item : items) {
    if (item.key == key) return true;
  }
  return false;
}

// Empties a layer record's bitmap (no bytes held, no sites of the source).
void clearLayerBitmap(Layerfeature& layer) {
  // The pointer is nulled right after the free and the length zeroed with it, so that neither a
  // later free nor a check of the length meets the old bytes.
  free(layer.m_compress_layer_data);
  layer.m_compress_layer_data = nullptr;
  layer.m_compress_layer_len = 0;
  layer.LAYERPATH = 0;
  layer.LAYERBITMAP = 0;
}


// Gives -1 when stat fails, which differs from the 0 of an empty file; write_original_trails
// treats any negative size as an error.
int64_t fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

int qvchange::write_layer_module(FILE*& fp, Layerfeature& layer, int& site, const char* failLog) {
  // The blocks these sites name are not copied into the new file.
  layer.LAYERPATH = layer.LAYERVECTORGRAPH = layer.LAYERRECOGN = 0;
  // The module's site is handed back through `site` even when the write below fails, so a caller
  // must look at the return code before storing it. LAYERBITMAP is written as it stands and has to
  // hold the new file's site before the call.
  site = stream_site(fp);
  std::vector<ModuleItem> items;
  layer.get_layerfeature(items);
  if (!write_moduleitem_to_file(fp, items, false)) {
    LOG(ERROR) << failLog;
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

using qvchange::write_layer_module;

// A missing list (site 0 or below) and an empty block both return true without an item, so true
// does not mean that PDFSTYLELIST is in the new index. A failed copy closes the stream and returns
// false.
bool QvfileProcess::write_pdfstylelist(std::string path, Fileindex& fileindex, FILE*& fp,
                                       std::vector<ModuleItem>& items) {
  QV_TIMER timer;
  const int site = fileindex.fetch_modulesii_site_for_pdfstylelist();
  bool ok = true;
  if (site > 0) {
    int newSite = 0;
    ok = copyBlockByPath(path, site, fp, newSite);
    if (ok && newSite > 0) items.push_back({"PDFSTYLELIST", std::to_string(newSite)});
    if (!ok) failDestination(fp, 0, 0);
  }
  LOG(INFO) << "write_pdfstylelist cost time:" << timer.duration();
  return ok;
}

// Copies the source's styles in their order and adds a freshly generated white style at the end.
// `styles` is the caller's list and loses its white entry here. Any failure closes the
// destination.
int QvfileProcess::write_style(std::string path, FILE*& fp, std::vector<ModuleItem>& styles,
                               std::vector<ModuleItem>& items, Filefeature& filefeature) {
  // Without this the source's white style would be copied too, and the index would hold two items
  // with the same key.
  dropKey(styles, "STYLE_" + whiteStyleName(filefeature));
  for (const ModuleItem& style : styles) {
    const int code = copyStyle(path, fp, style, items);
    if (code != QV_SUCCESS) return failDestination(fp, code, QV_ERR_CLOSE);
  }
  const int code = writeWhiteStyle(fp, items, filefeature);
  return code == QV_SUCCESS ? code : failDestination(fp, code, QV_ERR_CLOSE);
}

// Works in two passes: the first reads each page's style and collects the keys in use, the second
// copies just the source styles among those keys. A style no page refers to is thereby left out of
// the new file, except the white one, which is generated in every successful run.
int QvfileProcess::write_style_with_dedup(std::string path, FILE*& fp, std::vector<ModuleItem>& styles,
                                          std::vector<ModuleItem>& pages, std::vector<ModuleItem>& items,
                                          Fileindex& fileindex, Filefeature& filefeature) {
  QV_TIMER timer;
  const std::string whiteKey = "STYLE_" + whiteStyleName(filefeature);
  int code = QV_SUCCESS;
  std::vector<std::string> used;
  // Pages are loaded by number starting at 1; of `pages` only the count is used.
  for (size_t n = 1; n <= pages.size() && code == QV_SUCCESS; ++n) {
    Pagefeature page;
    PagefeatureReadFlag flags;
    // Only the style name and its MD5 are requested, since nothing else of the page is needed to
    // build the key.
    flags.pagestyle = flags.pagestylemd5 = true;
    if (m_load.load_pagefeature(path, page, fileindex, static_cast<int>(n), flags) != 0) {
      LOG(ERROR) << "load_pagefeature failed";
      code = QV_ERR_FILEFEATURE_LOAD;
      break;
    }
    const bool md5 = !page.PAGESTYLEMD5.empty() && page.PAGESTYLEMD5 != "0";
    // PAGESTYLE "user_a" with MD5 "9f" gives "STYLE_user_a9f"; with an empty MD5 or "0" it gives
    // "STYLE_user_a". The text must match the source's style key exactly, or the style is not
    // copied.
    used.push_back("STYLE_" + page.PAGESTYLE + (md5 ? page.PAGESTYLEMD5 : ""));
  }
  if (code == QV_SUCCESS) {
    dropKey(styles, whiteKey);
    for (const ModuleItem& style : styles) {
      // The check against `items` looks at what the destination already holds, so a key listed
      // twice in the source is copied once.
      if (std::find(used.begin(), used.end(), style.key) == used.end() || hasKey(items, style.key)) continue;
      code = copyStyle(path, fp, style, items);
      if (code != QV_SUCCESS) break;
    }
  }
  if (code == QV_SUCCESS) code = writeWhiteStyle(fp, items, filefeature);
  LOG(INFO) << "write_style_with_dedup cost time:" << timer.duration();
  return code == QV_SUCCESS ? code : failDestination(fp, code, QV_ERR_CLOSE);
}

// Carries one layer over: the bitmap is either the source's compressed bytes or, with `redraw`, a
// new drawing of `trails` at `size`. The bitmap block is written first, then the layer's module
// that names it, and the module's site goes into the page record. That record therefore has to be
// written after this call.
int QvfileProcess::write_layer_bitmap(std::string path, FILE*& fp, Pagefeature& pagefeature,
                                      Layerfeature& layerfeature, std::vector<TrailContainer>& trails,
                                      CIMAGESIZE size, std::string layerName, bool redraw) {
  // A background layer's bitmap is a style block shared between pages, not a block of its own, so
  // write_bglayer_bitmap handles it.
  if (layerName == "BGLAYER") {
    LOG(ERROR) << "wrong layer_name error";
    return failDestination(fp, QV_ERR_INVALID_ARGUMENT, 0);
  }
  const int site = pagefeature.fetch_layer_site(layerName);
  // The record is reused from layer to layer: nothing of the last one stays.
  layerfeature = Layerfeature();
  // A page without this layer is no error: nothing is written and the layer keeps site 0. A
  // negative site, in contrast, is reported as a load error below.
  if (site == 0) {
    clearLayerBitmap(layerfeature);
    pagefeature.set_layer_site(layerName, 0);
    return QV_SUCCESS;
  }
  int code = QV_SUCCESS;
  if (site < 0 || m_load.load_layerfeature(path, layerfeature, pagefeature, layerName) != 0) {
    LOG(ERROR) << "load_layerfeature error";
    code = QV_ERR_LAYER_LOAD;
  }
  // Only a redrawn bitmap is owned here and freed at the end; the source's bytes stay with
  // layerfeature.
  unsigned char* redrawn = nullptr;
  int redrawnLength = 0;
  if (code == QV_SUCCESS && redraw) {
    // One byte per pixel, filled with 255, so the coder gets width * height bytes: 100 x 50 gives
    // 5000.
    CIMAGE* image = kelvoCreateImage(size.width, size.height, 1, 255);
    if (image == nullptr || image->p == nullptr) {
      LOG(ERROR) << "kelvoCreateImage failed";
      code = QV_ERR_ALLOC;
    } else {
      redrawTrails(image, trails, layerName, nullptr, cv::Point(0, 0), false, true);
      if (!compress_data_by_rle(image->p, size.width * size.height, redrawn, redrawnLength)) {
        LOG(ERROR) << "compress_data_by_rle error";
        code = QV_ERR_COMPRESS;
      }
    }
    free_cimage(image);
  }
  int moduleSite = 0;
  if (code == QV_SUCCESS) {
    const unsigned char* bytes = redraw ? redrawn : layerfeature.m_compress_layer_data;
    const int length = redraw ? redrawnLength : layerfeature.m_compress_layer_len;
    int bitmapSite = 0;
    // A layer without bitmap bytes still gets its module, with LAYERBITMAP 0, so the page keeps
    // the layer.
    if (bytes == nullptr || length < 1) {
      LOG(INFO) << "layer has no bitmap data";
    } else {
      bitmapSite = stream_site(fp);
      if (!writeBlock(fp, bytes, length)) code = QV_ERR_WRITE;
    }
    if (code == QV_SUCCESS) {
      // Replaces the source's site before the module is written; otherwise the new file would hold
      // a position that is valid only in the old one.
      layerfeature.LAYERBITMAP = bitmapSite;
      code = write_layer_module(fp, layerfeature, moduleSite, "write_moduleitem_to_file error");
    }
  }
  free(redrawn);
  // After a failure the page gets 0 instead of the position of a module that was not completely
  // written.
  pagefeature.set_layer_site(layerName, code == QV_SUCCESS ? moduleSite : 0);
  return code == QV_SUCCESS ? code : failDestination(fp, code, 0);
}

// Loads the file record only for its machine type, which decides the white fallback style, and
// passes everything on. A caller that already holds the Filefeature can use the other overload and
// spare this read for each page.
int QvfileProcess::write_bglayer_bitmap(std::string path, FILE*& fp, Pagefeature& pagefeature,
                                        Layerfeature& layerfeature, std::string layerName,
                                        std::vector<ModuleItem>& items) {
  Filefeature filefeature;
  if (m_load.load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << "get file machine type error";
    pagefeature.set_layer_site(layerName, 0);
    return failDestination(fp, QV_ERR_READ, 0);
  }
  return write_bglayer_bitmap(path, fp, pagefeature, layerfeature, layerName, items, filefeature);
}

// Writes only the layer's module and points it at a style block already in the destination, so
// pages with one style share its bytes. `items` must hold the new file's styles by now. Three
// cases follow from the page's site: a loadable layer keeps its style, a negative site or failed
// load falls back to the white style, and site 0 writes nothing.
int QvfileProcess::write_bglayer_bitmap(std::string path, FILE*& fp, Pagefeature& pagefeature,
                                        Layerfeature& layerfeature, std::string layerName,
                                        std::vector<ModuleItem>& items, Filefeature& filefeature) {
  const int site = pagefeature.fetch_layer_site(layerName);
  layerfeature = Layerfeature();
  int code = QV_SUCCESS;
  int moduleSite = 0;
  if (site >= 1 && m_load.load_layerfeature(path, layerfeature, pagefeature, layerName) == 0) {
    std::vector<std::string> keys;
    // For "user_a" with MD5 "0" the keys are "STYLE_user_a0" and "STYLE_user_a". The plain key is
    // needed too, because write_style_with_dedup leaves an MD5 of "0" out of its keys.
    if (starts_with(pagefeature.PAGESTYLE, "user_")) {
      keys.push_back("STYLE_" + pagefeature.PAGESTYLE + pagefeature.PAGESTYLEMD5);
    }
    keys.push_back("STYLE_" + pagefeature.PAGESTYLE);
    // A style the destination does not hold gives no site rather than one
    // of the source's.
    int styleSite = 0;
    // Searched from the end, so the latest item wins if a key occurs twice. Either key is accepted
    // as it comes; their order in `keys` gives no preference.
    for (auto it = items.rbegin(); it != items.rend() && styleSite == 0; ++it) {
      if (std::find(keys.begin(), keys.end(), it->key) != keys.end()) styleSite = record_int_value(it->value);
    }
    if (styleSite == 0) LOG(WARNING) << "bglayer style not in the new file:" << pagefeature.PAGESTYLE;
    layerfeature.LAYERBITMAP = styleSite;
    code = write_layer_module(fp, layerfeature, moduleSite, "bglayer write_moduleitem_to_file error");
  } else if (site != 0) {
    LOG(ERROR) << "bglayer load_layerfeature error, user style_white instead";
    const std::string white = whiteStyleName(filefeature);
    int whiteSite = 0;
    for (const ModuleItem& item : items) {
      if (item.key == "STYLE_" + white) whiteSite = record_int_value(item.value);
    }
    moduleSite = stream_site(fp);
    if (!generate_layerfeature(fp, whiteSite, layerName, QV_KIND_NOTE)) {
      LOG(ERROR) << "write moudle into file failed";
      code = QV_ERR_WRITE;
    } else {
      // The page's style is changed together with its layer and only after the write succeeded, so
      // the name and the bitmap keep matching. The page record must be written afterwards to carry
      // the change.
      pagefeature.PAGESTYLE = white;
      pagefeature.PAGESTYLEMD5 = "0";
    }
  } else {
    clearLayerBitmap(layerfeature);
  }
  pagefeature.set_layer_site(layerName, code == QV_SUCCESS ? moduleSite : 0);
  return code == QV_SUCCESS ? code : failDestination(fp, code, 0);
}

// Copies the stored stroke block byte for byte, without parsing it. The page must have been loaded
// with its totalpath_len, as the length is taken from the record here. A page with TOTALPATH 0
// writes nothing.
int QvfileProcess::write_original_trails(FILE*& fp, Pagefeature& pagefeature, std::string path) {
  if (pagefeature.TOTALPATH == 0) return QV_SUCCESS;
  const int newSite = stream_site(fp);
  const uint32_t length = pagefeature.totalpath_len;
  // The stored length must lie inside the source before anything is held.
  const int64_t size = fileSize(path);
  int code = QV_SUCCESS;
  MallocBytes buffer;
  // The 4 is the length word in front of the data. The sum is made in 64 bits: a site of
  // 2000000000 and a length of 300000000 give 2300000004, which would overflow an int.
  if (pagefeature.TOTALPATH < 0 || size < 0 ||
      static_cast<int64_t>(pagefeature.TOTALPATH) + 4 + static_cast<int64_t>(length) > size) {
    LOG(ERROR) << "fetch_totalpath_data error";
    code = QV_ERR_MISSING_ELEMENT;
  } else {
    buffer.reset(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1)));
    if (!buffer) {
      LOG(ERROR) << "malloc failed";
      code = QV_ERR_MISSING_ELEMENT;
    } else if (!pagefeature.fetch_totalpath_data(path, pagefeature.TOTALPATH, static_cast<int>(length),
                                                 buffer.get())) {
      LOG(ERROR) << "fetch_totalpath_data error";
      code = QV_ERR_MISSING_ELEMENT;
    } else if (!writeBlock(fp, buffer.get(), static_cast<int>(length))) {
      code = QV_ERR_WRITE;
    }
  }
  // Replaced only at this point, since the range check and the fetch above still need the source's
  // site.
  pagefeature.TOTALPATH = newSite;
  return code == QV_SUCCESS ? code : failDestination(fp, code, 0);
}

// Codes the strokes anew from memory instead of copying the source's block. An empty list writes
// nothing and sets TOTALPATH to 0, so the page no longer refers to any stroke block.
int QvfileProcess::write_unoriginal_trails(FILE*& fp, Pagefeature& pagefeature, std::vector<TrailContainer>& trails,
                                           bool renumber) {
  if (trails.empty()) {
    LOG(INFO) << "no trails";
    pagefeature.TOTALPATH = 0;
    return QV_SUCCESS;
  }
  const int attempted = stream_site(fp);
  int site = 0;
  const int code = qvchange::write_raw_trails(fp, trails, renumber, site);
  pagefeature.TOTALPATH = code == QV_SUCCESS ? site : attempted;
  return code == QV_SUCCESS ? code : failDestination(fp, code, 0);
}

// ---- Page and file blocks ----------------------------------------------------------

namespace {

using BlockLength = int (QvfileLoad::*)(std::string, Pagefeature&);
using BlockRead = int (QvfileLoad::*)(std::string, Pagefeature&, unsigned char*, int);

// Copies one page block whose site `field` names; a length of 0 (or a site
// of 0) gives new site 0 with nothing written. The reader checks the stored
// length against the source file before it is used. 0, 11, 13, 18.
int copyPageBlock(QvfileLoad& loader, const std::string& path, FILE*& fp, Pagefeature& page, int& field,
                  BlockLength lengthOf, BlockRead readOf, const char* mallocLog, const char* readLog) {
  // `field` is a member of `page` itself, passed by reference. It must keep the source's site
  // until the read is done, because the loader functions receive only the page to find the block.
  if (field == 0) return QV_SUCCESS;
  const int length = (loader.*lengthOf)(path, page);
  if (length <= 0) {
    field = 0;
    return QV_SUCCESS;
  }
  MallocBytes buffer(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1)));
  if (!buffer) {
    LOG(ERROR) << mallocLog;
    return QV_ERR_ALLOC;
  }
  if ((loader.*readOf)(path, page, buffer.get(), length) != 0) {
    LOG(ERROR) << readLog;
    return QV_ERR_FILEFEATURE_LOAD;
  }
  const int site = stream_site(fp);
  if (!writeBlock(fp, buffer.get(), length)) return QV_ERR_WRITE;
  // Changed last, so a failed read or write leaves the source's site in the record.
  field = site;
  return QV_SUCCESS;
}

// The text records of an external-link block, each split into its fields;
// false when a record has fewer than nine.
bool splitLinkRecords(const std::string& text, std::vector<std::vector<std::string>>& records) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    const std::string record = text.substr(start, end - start);
    start = end + 1;
    // Lets a text end in two bars: "a||" yields the one record "a". An empty record anywhere else
    // has no fields and makes the function return false.
    if (record.empty() && start >= text.size()) break;
    std::vector<std::string> fields;
    size_t at = 0;
    // A comma at the end opens no further field, so "a,b," gives two fields while "a,,b" gives
    // three, the middle one empty.
    while (at < record.size()) {
      size_t comma = record.find(',', at);
      if (comma == std::string::npos) comma = record.size();
      fields.push_back(record.substr(at, comma - at));
      at = comma + 1;
    }
    if (fields.size() < 9) return false;
    records.push_back(fields);
  }
  return true;
}

}  // namespace

// The two recognition blocks are independent, and either may be absent. The text block is tried
// only when the first copy succeeded, since a failure ends in the destination being closed.
int QvfileProcess::write_recogn(std::string path, FILE*& fp, Pagefeature& pagefeature) {
  int code = copyPageBlock(m_load, path, fp, pagefeature, pagefeature.RECOGNFILE, &QvfileLoad::get_page_recogn_file_len,
                           &QvfileLoad::get_page_recogn_file_data, "malloc error", "get_page_recogn_file_data failed");
  if (code == QV_SUCCESS) {
    code = copyPageBlock(m_load, path, fp, pagefeature, pagefeature.RECOGNTEXT, &QvfileLoad::get_page_recogn_text_len,
                         &QvfileLoad::get_page_recogn_text, "malloc error", "get_page_recogn_text failed");
  }
  return code == QV_SUCCESS ? code : failDestination(fp, code, QV_ERR_CLOSE);
}

int QvfileProcess::write_idtable(std::string path, FILE*& fp, Pagefeature& pagefeature) {
  const int code = copyPageBlock(m_load, path, fp, pagefeature, pagefeature.IDTABLE, &QvfileLoad::get_page_idtable_len,
                                 &QvfileLoad::get_page_idtable, "malloc failed", "get_page_idtable failed");
  return code == QV_SUCCESS ? code : failDestination(fp, code, QV_ERR_CLOSE);
}

// Copies the file-wide highlight block and moves HIGHLIGHTINFO to its new site, so the file record
// must be written after this. Site 0 or below becomes 0 and counts as success. Unlike
// copyBlockByPath, a block of length 0 is passed to the write as well.
bool QvfileProcess::write_highlightinfo(std::string path, Filefeature& filefeature, FILE*& fp) {
  QV_TIMER timer;
  bool ok = true;
  if (filefeature.HIGHLIGHTINFO <= 0) {
    filefeature.HIGHLIGHTINFO = 0;
  } else {
    int length = 0;
    if (!read_length_from_file(path, filefeature.HIGHLIGHTINFO, length)) {
      LOG(ERROR) << "read_length_from_file error";
      ok = false;
    }
    MallocBytes buffer;
    if (ok) {
      // The extra byte keeps the request above zero for an empty block; calloc of zero bytes may
      // return null, which would look like a lack of memory here.
      buffer.reset(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1)));
      if (!buffer) {
        LOG(ERROR) << "malloc error";
        ok = false;
      }
    }
    if (ok && !read_data_from_file(path, filefeature.HIGHLIGHTINFO, buffer.get(), length)) {
      LOG(ERROR) << "read_data_from_file error";
      ok = false;
    }
    const int site = ok ? stream_site(fp) : 0;
    if (ok && !write_data_to_file(fp, buffer.get(), length)) {
      LOG(ERROR) << "write_data_to_file error";
      ok = false;
    }
    if (ok) {
      filefeature.HIGHLIGHTINFO = site;
    } else {
      failDestination(fp, 0, 0);
    }
  }
  LOG(INFO) << "write_highlightinfo cost time:" << timer.duration();
  return ok;
}

// At scale 1 the block is copied unchanged. At any other scale it is taken apart, each link's
// rectangle on the note page is resized, and the whole text is coded again, which can change its
// length. EXTERNALLINKINFO ends up at the new site, or at 0 for an empty block.
int QvfileProcess::write_external_linkinfo(std::string path, FILE*& fp, Pagefeature& pagefeature, float scale) {
  if (pagefeature.EXTERNALLINKINFO == 0) return QV_SUCCESS;
  if (scale == 1.0f) {
    const int code =
        copyPageBlock(m_load, path, fp, pagefeature, pagefeature.EXTERNALLINKINFO,
                      &QvfileLoad::get_page_external_linkinfo_len, &QvfileLoad::get_page_external_linkinfo,
                      "malloc failed", "get_page_external_linkinfo failed");
    return code == QV_SUCCESS ? code : failDestination(fp, code, QV_ERR_CLOSE);
  }
  const int length = m_load.get_page_external_linkinfo_len(path, pagefeature);
  if (length <= 0) {
    pagefeature.EXTERNALLINKINFO = 0;
    return QV_SUCCESS;
  }
  MallocBytes buffer(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1)));
  if (!buffer) {
    LOG(ERROR) << "malloc failed";
    return failDestination(fp, QV_ERR_ALLOC, QV_ERR_CLOSE);
  }
  if (m_load.get_page_external_linkinfo(path, pagefeature, buffer.get(), length) != 0) {
    LOG(ERROR) << "get_page_external_linkinfo failed";
    return failDestination(fp, QV_ERR_FILEFEATURE_LOAD, QV_ERR_CLOSE);
  }
  std::vector<std::vector<std::string>> records;
  // Building the string from a bare pointer depends on the zero byte that the one extra calloc
  // byte leaves behind the data.
  if (!splitLinkRecords(std::string(reinterpret_cast<const char*>(buffer.get())), records)) {
    LOG(ERROR) << "wrong external_linkinfo";
    return failDestination(fp, QV_ERR_PATH, QV_ERR_CLOSE);
  }
  base64 codec;
  std::string text;
  for (const std::vector<std::string>& f : records) {
    // Fields are decoded only after the split, because a decoded URL may itself contain commas or
    // bars. atoi gives 0 for text that is not a number.
    auto number = [&](size_t i) { return atoi(codec.decode(f[i]).c_str()); };
    ExternalLinkInfo link;
    link.link_pagenum = number(0);
    link.note_pagenum = number(2);
    // Fields 3 to 6 are x, y, width and height. They are the only values the scale touches; page
    // numbers, type and URL pass through unchanged.
    const cv::Rect r = resize_rect(cv::Rect(number(3), number(4), number(5), number(6)), scale);
    link.note_rect_x = r.x;
    link.note_rect_y = r.y;
    link.note_rect_width = r.width;
    link.note_rect_height = r.height;
    link.external_link_type = number(7);
    link.external_link_url = codec.decode(f[8]);
    // Field 1 has no place in `link` and is handed to the encoder separately.
    text += qvchange::encode_external_linkinfo(link, codec.decode(f[1]));
  }
  const int site = stream_site(fp);
  if (!writeBlock(fp, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()))) {
    return failDestination(fp, QV_ERR_WRITE, QV_ERR_CLOSE);
  }
  pagefeature.EXTERNALLINKINFO = site;
  return QV_SUCCESS;
}

// Only the first cover item counts; an empty list is taken as COVER_0. COVER_0 enters site 0
// without a block, while COVER_1 to COVER_3 have their block copied and keep their key. Any other
// key is an error and closes the destination.
int QvfileProcess::write_cover(std::string path, FILE*& fp, std::vector<ModuleItem>& covers,
                               std::vector<ModuleItem>& items) {
  QV_TIMER timer;
  const ModuleItem cover = covers.empty() ? ModuleItem{"COVER_0", "0"} : covers.front();
  int code = QV_SUCCESS;
  if (cover.key != "COVER_0" && cover.key != "COVER_1" && cover.key != "COVER_2" && cover.key != "COVER_3") {
    LOG(ERROR) << "wrong cover Type";
    code = QV_ERR_MISSING_ELEMENT;
  } else if (cover.key == "COVER_0") {
    items.push_back({"COVER_0", "0"});
  } else {
    const int source = record_int_value(cover.value);
    int length = 0;
    MallocBytes buffer;
    if (!read_length_from_file(path, source, length)) {
      LOG(ERROR) << "read_length_from_file error";
      code = QV_ERR_READ;
    } else if (!(buffer = MallocBytes(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1))))) {
      LOG(ERROR) << "malloc error";
      code = QV_ERR_ALLOC;
    } else if (!read_data_from_file(path, source, buffer.get(), length)) {
      LOG(ERROR) << "read_data_from_file error";
      code = QV_ERR_READ;
    } else {
      const int site = stream_site(fp);
      if (!write_data_to_file(fp, buffer.get(), length)) {
        LOG(ERROR) << "write_data_to_file error";
        code = QV_ERR_WRITE;
      } else {
        items.push_back({cover.key, std::to_string(site)});
      }
    }
  }
  if (code != QV_SUCCESS) failDestination(fp, code, 0);
  LOG(INFO) << "write_cover cost time:" << timer.duration();
  return code;
}

// ---- Keywords --------------------------------------------------------------------------

int QvfileProcess::write_keyword(std::string path, FILE*& fp, std::vector<ModuleItem>& keywords,
                                 std::vector<ModuleItem>& items, Fileindex& fileindex) {
  QV_TIMER timer;
  std::vector<Keywordfeature> records;
  int code = QV_SUCCESS;
  if (m_load.load_note_keywordfeature_list(path, fileindex, records) != 0) {
    LOG(ERROR) << "load_note_keywordfeature_list error";
    code = 51;
  } else if (records.empty()) {
    LOG(INFO) << "current file have no keyword";
  }
  for (size_t i = 0; code == QV_SUCCESS && i < records.size(); ++i) {
    Keywordfeature& k = records[i];
    // The stored length must lie within the text that was read.
    if (k.KEYWORDLEN < 0 || static_cast<size_t>(k.KEYWORDLEN) > k.KEYWORD.size() || i >= keywords.size()) {
      LOG(ERROR) << "keyword length error:" << k.KEYWORDLEN;
      code = QV_ERR_READ;
      break;
    }
    const int textSite = stream_site(fp);
    if (!writeBlock(fp, reinterpret_cast<const unsigned char*>(k.KEYWORD.data()), k.KEYWORDLEN)) {
      code = QV_ERR_WRITE;
      break;
    }
    // Has to come before get_keywordfeature, which turns the record into the items that are
    // written.
    k.change_keywordsite(textSite);
    const int moduleSite = stream_site(fp);
    std::vector<ModuleItem> module;
    k.get_keywordfeature(module);
    if (!write_moduleitem_to_file(fp, module, false)) {
      LOG(ERROR) << "write_moduleitem_to_file failed";
      code = QV_ERR_WRITE;
      break;
    }
    const std::string& key = keywords[i].key;
    // "KEYWORD_" is eight characters long, so "KEYWORD_00120345" gives page "0012". The rest of
    // the new key comes from the y of the keyword's rectangle, not from the old key.
    const std::string page = key.size() > 8 ? key.substr(8, 4) : std::string("0");
    const cv::Rect rect = string_to_rect(k.KEYWORDRECTORI);
    items.push_back({"KEYWORD_" + padding_zero_page(page, false) + padding_zero_page(rect.y, false),
                     std::to_string(moduleSite)});
  }
  LOG(INFO) << "write_keyword cost time:" << timer.duration();
  return code;
}

// ---- Sticker blocks ----------------------------------------------------------------------

int QvfileProcess::write_sticker_bitmap(FILE*& fp, cv::Mat& image, std::vector<ModuleItem>& items) {
  const int64_t bytes = static_cast<int64_t>(image.rows) * image.cols;
  // rows * cols equals the byte count only with one byte per pixel and no gap between rows. 200
  // rows of 300 columns are then 60000 bytes that the coder can read in one run from image.data.
  if (!image.empty() && (image.type() != CV_8UC1 || !image.isContinuous())) {
    LOG(ERROR) << "sticker image is not one continuous byte plane";
    return QV_ERR_COMPRESS;
  }
  unsigned char* coded = nullptr;
  int codedLength = 0;
  if (bytes > 0 && !compress_data_by_rle(image.data, static_cast<int>(bytes), coded, codedLength)) {
    LOG(ERROR) << "compress_data_by_rle error";
    return QV_ERR_COMPRESS;
  }
  // Takes over the coder's buffer, so the early return on a failed write releases it too.
  MallocBytes holder(coded);
  int site = 0;
  if (codedLength <= 0) {
    LOG(INFO) << "sticker has no bitmap data";
  } else {
    site = stream_site(fp);
    if (!writeBlock(fp, coded, codedLength)) return QV_ERR_WRITE;
  }
  items.push_back({"STICKERBITMAP", std::to_string(site)});
  return QV_SUCCESS;
}

// The global G_TRAILS_COMPRESS_TYPE decides between raw, LZ4 and zlib form. An unknown value
// returns before anything is written.
int QvfileProcess::write_sticker_trails(FILE*& fp, std::vector<TrailContainer>& trails, std::vector<ModuleItem>& items) {
  // Runs on the caller's own list and before the coding, so what is written is the list as this
  // call leaves it.
  delete_trails(trails, true);
  int site = 0;
  int code = QV_SUCCESS;
  switch (G_TRAILS_COMPRESS_TYPE) {
    case TOTALPATH_RAW:
      code = qvchange::write_raw_trails(fp, trails, false, site);
      if (code != QV_SUCCESS) LOG(ERROR) << "savePathDirectly error";
      break;
    case TOTALPATH_LZ4:
      code = qvchange::write_packed_trails(fp, trails, site, TOTALPATH_LZ4_MARKER);
      if (code != QV_SUCCESS) LOG(ERROR) << "savePathLZ4 error";
      break;
    case TOTALPATH_ZLIB:
      code = qvchange::write_packed_trails(fp, trails, site, TOTALPATH_ZLIB_MARKER);
      if (code != QV_SUCCESS) LOG(ERROR) << "save_trails_zlib error";
      break;
    default:
      LOG(ERROR) << "wrong G_TRAILS_COMPRESS_TYPE" << G_TRAILS_COMPRESS_TYPE;
      return QV_ERR_INVALID_ARGUMENT;
  }
  // Whatever code the chosen writer gave, the caller sees 54.
  if (code != QV_SUCCESS) return 54;
  items.push_back({"STICKERTRAILS", std::to_string(site)});
  return QV_SUCCESS;
}

// The rectangle is stored as text. Its length word counts the characters alone, without a closing
// zero byte, so a reader has to rely on that length.
int QvfileProcess::write_sticker_rect(FILE*& fp, cv::Rect rect, std::vector<ModuleItem>& items) {
  const std::string text = rect_to_string(rect);
  const int site = stream_site(fp);
  if (!writeBlock(fp, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()))) {
    return QV_ERR_WRITE;
  }
  items.push_back({"STICKERRECT", std::to_string(site)});
  return QV_SUCCESS;
}
