// Pages copied from one note file into another: the two page copiers (every
// block as stored between files of one page size; strokes rescaled, layers
// redrawn and bitmaps resized between page sizes), their source readers, and
// the page copies that insert a list of pages into a destination. The
// destination keeps its index and tail until the new ones are written after
// the copied blocks; a failure cuts it back to its old length.
#include <sys/stat.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_add_internal.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

using namespace qvchange;
using namespace qvadd;

namespace {

// Result of a layer module whose record cannot be filled.
constexpr int kLayerRecordUnreadable = 34;

using CimagePtr = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

bool pathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool destinationPageFits(int page) {
  if (page >= 1 && page <= kMaxKeyPage) return true;
  LOG(ERROR) << "destination page out of range:" << page;
  return false;
}

// `count` pages inserted at `page`: every page number afterwards must still
// fit the four page digits of the annotation keys.
bool insertionFits(Fileindex& index, int page, size_t count) {
  const std::vector<int> existing = index.get_all_page_nums();
  const int highest = existing.empty() ? 0 : existing.back();
  const int64_t last = std::max<int64_t>(highest, static_cast<int64_t>(page) - 1) + static_cast<int64_t>(count);
  if (page >= 1 && last <= kMaxKeyPage) return true;
  LOG(ERROR) << "destination page out of range:" << page;
  return false;
}

// Style key of a copied page: a system template ("style_") by its name, any
// other by name and MD5.
std::string copyStyleKey(const Pagefeature& page) {
  return starts_with(page.PAGESTYLE, "style_") ? page.PAGESTYLE : style_key(page.PAGESTYLE, page.PAGESTYLEMD5);
}

bool hasStyleData(const Pagefeature& page) { return !page.PAGESTYLE.empty() && page.PAGESTYLE != "none"; }

// Sites of blocks that a copy into another file does not carry over.
void dropSourceOnlySites(Layerfeature& layer) {
  layer.LAYERPATH = 0;
  layer.LAYERVECTORGRAPH = 0;
  layer.LAYERRECOGN = 0;
}

// The template block (once per destination: an entry already in the index
// is used as it is) and the BGLAYER module pointing at it, which becomes the
// page's BGLAYER. A page whose background holds no bytes fails before any
// byte is written. 0, 3, 18, 38.
int copyTemplate(FILE*& dst_fp, Fileindex& dst_index, Pagefeature& page, Layerfeature& bglayer, bool append) {
  const std::string key = copyStyleKey(page);
  LOG(INFO) << "src_page_stylename:" << page.PAGESTYLE;
  LOG(INFO) << "src_page_stylemd5:" << page.PAGESTYLEMD5;
  LOG(INFO) << "stylename_with_md5:" << key;
  if (dst_fp == nullptr || fseek(dst_fp, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek error.-----errno:" << errnoText();
    return QV_ERR_SEEK;
  }
  const std::string entry = "STYLE_" + key;
  int site = 0;
  if (dst_index.is_style_exists(key)) {
    LOG(INFO) << entry << " exists";
    site = dst_index.fetch_module_site_by_key(entry);
  } else {
    LOG(INFO) << entry << " not exists";
    if (bglayer.m_compress_layer_data == nullptr || bglayer.m_compress_layer_len <= 0) {
      LOG(ERROR) << "qvfwrite error";
      return QV_ERR_WRITE;
    }
    site = stream_site(dst_fp);
    if (!write_data_to_file(dst_fp, bglayer.m_compress_layer_data, bglayer.m_compress_layer_len)) {
      LOG(ERROR) << "qvfwrite error";
      return QV_ERR_WRITE;
    }
    if (append) {
      dst_index.append_modulesii_tail(entry, site);
    } else if (dst_index.insert_modulesii(entry, site) != 0) {
      LOG(ERROR) << "insert_modulesii error";
      return QV_ERR_INDEX_OR_TAIL;
    }
  }
  LOG(INFO) << "dst_bgstyle_data_site:" << site;
  // The destination's site in any case, never the source's.
  bglayer.LAYERBITMAP = site;
  dropSourceOnlySites(bglayer);
  std::vector<ModuleItem> items;
  bglayer.get_layerfeature(items);
  page.BGLAYER = stream_site(dst_fp);
  if (!write_moduleitem_to_file(dst_fp, items, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// The drawing layers of the page record, written through the layer copier.
int copyDrawingLayers(FILE*& dst_fp, Pagefeature& page, Layerfeature* layers[4]) {
  for (int i = 0; i < 4; ++i) {
    dropSourceOnlySites(*layers[i]);
    // A layer without bitmap bytes gets no block in the destination.
    if (layers[i]->m_compress_layer_data == nullptr || layers[i]->m_compress_layer_len <= 0) {
      layers[i]->LAYERBITMAP = 0;
    }
  }
  if (QvfileAdd().copy_layersfeature(dst_fp, page, *layers[0], *layers[1], *layers[2], *layers[3]) != 0) {
    LOG(ERROR) << "copy_layersfeature error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

// Annotations copied into another file: a record that holds no text or
// bitmap gets site 0 (its old site names a block of the source).
void dropUnheldSites(PageAnnotations& a) {
  for (Keywordfeature& k : a.keywords) {
    if (k.KEYWORD.empty() || k.KEYWORDLEN <= 0) k.KEYWORDSITE = 0;
  }
  for (Titlefeature& t : a.titles) {
    if (t.m_compress_title_data == nullptr || t.m_compress_title_len <= 0) t.TITLEBITMAP = 0;
  }
  for (Linkfeature& l : a.links[0]) {
    if (l.m_compress_link_data == nullptr || l.m_compress_link_len <= 0) l.LINKBITMAP = 0;
  }
}

// The new entries of one annotation kind: appended (append mode) or inserted
// at the destination page, which first moves that page's and later pages'
// entries of the kind up by one.
enum class Kind { Keyword, Title, LinkOut };
int addEntries(Fileindex& index, Kind kind, std::vector<ModuleItem>& entries, int dst_page, bool append) {
  if (append) {
    if (!entries.empty()) index.append_moduleitems_tail(entries);
    return QV_SUCCESS;
  }
  switch (kind) {
    case Kind::Keyword:
      if (index.insert_keywordfeature_moduleitems(entries, dst_page) == 0) return QV_SUCCESS;
      LOG(ERROR) << "insert_keywordfeature_moduleitems failed";
      break;
    case Kind::Title:
      if (index.insert_titlefeature_moduleitems(entries, dst_page) == 0) return QV_SUCCESS;
      LOG(ERROR) << "insert_titlefeature_moduleitems failed";
      break;
    case Kind::LinkOut:
      if (index.insert_linkfeature_moduleitems(entries, dst_page, 0) == 0) return QV_SUCCESS;
      LOG(ERROR) << "insert_linkfeature_moduleitems failed";
      break;
  }
  return QV_ERR_WRITE;
}

int addPageEntry(Fileindex& index, int dst_page, int site, bool append) {
  const std::string key = "PAGE" + std::to_string(dst_page);
  if (append) {
    index.append_modulesii_tail(key, site);
    return QV_SUCCESS;
  }
  if (index.insert_modulesii(key, site) != 0) {
    LOG(ERROR) << "insert_modulesii failed";
    return QV_ERR_INDEX_OR_TAIL;
  }
  return QV_SUCCESS;
}

// Keywords, titles and outgoing links with their entries (keys already set
// to their source form; the page part becomes the destination page).
int appendAnnotations(FILE*& dst_fp, Fileindex& dst_index, PageAnnotations& a, int dst_page, bool append) {
  std::vector<ModuleItem> entries;
  int code = appendKeywordCopies(dst_fp, a.keywords, a.keywordKeys, dst_page, entries);
  if (code == QV_SUCCESS) code = addEntries(dst_index, Kind::Keyword, entries, dst_page, append);
  if (code != QV_SUCCESS) return code;
  entries.clear();
  code = appendTitleCopies(dst_fp, a.titles, a.titleKeys, dst_page, entries);
  if (code == QV_SUCCESS) code = addEntries(dst_index, Kind::Title, entries, dst_page, append);
  if (code != QV_SUCCESS) return code;
  entries.clear();
  code = appendLinkCopies(dst_fp, a.links[0], a.linkKeys[0], dst_page, entries);
  if (code == QV_SUCCESS) code = addEntries(dst_index, Kind::LinkOut, entries, dst_page, append);
  return code;
}

// Page module (a new PAGEID when asked), the annotations and the PAGE entry.
int finishPageCopy(FILE*& dst_fp, Fileindex& dst_index, Pagefeature& page, PageAnnotations& a, int dst_page,
                   bool renew_pageid, std::string* out_pageid, bool append) {
  if (renew_pageid) page.PAGEID = generate_pageid(true);
  int pageSite = 0;
  int code = writePage(dst_fp, page, pageSite, "write_moduleitem_to_file error");
  if (code == QV_SUCCESS) code = appendAnnotations(dst_fp, dst_index, a, dst_page, append);
  if (code == QV_SUCCESS) code = addPageEntry(dst_index, dst_page, pageSite, append);
  if (code == QV_SUCCESS && out_pageid != nullptr) *out_pageid = page.PAGEID;
  return code;
}

// ---- Rescaling of the redraw copy

// A rectangle text scaled by `u`; a text that is not a rectangle stays.
std::string scaledRectText(const std::string& text, float u) {
  cv::Rect r;
  if (!parse_rect_text(text, r)) return text;
  return rect_to_string(resize_rect(r, u));
}

// Key of a title or link copied by redraw: prefix, destination page, then
// the rectangle's y, x, height and width (negative as 0).
std::string rectKey(const std::string& prefix, int dst_page, const cv::Rect& r) {
  return prefix + padding_zero_page(dst_page, false) + padding_zero_page(r.y, true) + padding_zero_page(r.x, true) +
         padding_zero_page(r.height, true) + padding_zero_page(r.width, true);
}

// The held bitmap of a title or link, an image of `from`'s size, resized to
// `to` and coded again. 0, 9, 10, 11.
template <typename Decode, typename Encode>
int resizeBitmap(const cv::Rect& from, const cv::Rect& to, Decode decode, Encode encode, const char* decodeLog,
                 const char* encodeLog) {
  // The image sizes come from the file: they must fit the image buffer's
  // 16-bit sides before a buffer is made for them.
  if (from.width < 1 || from.height < 1 || from.width > 32767 || from.height > 32767 || to.width < 1 ||
      to.height < 1 || to.width > 32767 || to.height > 32767) {
    LOG(ERROR) << decodeLog;
    return QV_ERR_DECOMPRESS;
  }
  CimagePtr image(kelvoCreateImage(from.width, from.height, 1, 255), free_cimage_for_unique_ptr);
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "kelvoCreateImage error";
    return QV_ERR_ALLOC;
  }
  unsigned char* pixels = image->p;
  if (!decode(pixels, from.width * from.height)) {
    LOG(ERROR) << decodeLog;
    return QV_ERR_DECOMPRESS;
  }
  cv::Mat resized;
  cv::resize(cimage2Mat(image.get()), resized, cv::Size(to.width, to.height), 0, 0, cv::INTER_AREA);
  if (!resized.isContinuous()) resized = resized.clone();
  if (encode(resized.data, static_cast<int>(resized.total())) != 0) {
    LOG(ERROR) << encodeLog;
    return QV_ERR_COMPRESS;
  }
  return QV_SUCCESS;
}

// Titles, links and keywords of a page copied by redraw: rectangles, font
// sizes and bitmaps scaled by `u`, title and link keys rebuilt from the
// scaled rectangles (a rectangle that does not parse keeps its source key).
int rescaleAnnotations(PageAnnotations& a, float u, int dst_page) {
  for (Keywordfeature& k : a.keywords) {
    k.KEYWORDRECT = scaledRectText(k.KEYWORDRECT, u);
    k.KEYWORDRECTORI = scaledRectText(k.KEYWORDRECTORI, u);
  }
  for (size_t i = 0; i < a.titles.size(); ++i) {
    Titlefeature& t = a.titles[i];
    cv::Rect r0;
    if (!parse_rect_text(t.TITLERECT, r0)) continue;
    const cv::Rect r1 = resize_rect(r0, u);
    if (t.m_compress_title_data != nullptr && t.m_compress_title_len > 0) {
      const int code = resizeBitmap(
          r0, r1, [&](unsigned char*& p, int n) { return t.get_uncompress_title_data(p, n, 0); },
          [&](unsigned char* p, int n) { return t.set_compress_title_data(p, n); }, "get_uncompress_title_data error",
          "set_compress_title_data error");
      if (code != QV_SUCCESS) return code;
    }
    t.TITLERECT = rect_to_string(r1);
    t.TITLERECTORI = scaledRectText(t.TITLERECTORI, u);
    a.titleKeys[i].key = rectKey("TITLE_", dst_page, r1);
  }
  for (size_t i = 0; i < a.links[0].size(); ++i) {
    Linkfeature& l = a.links[0][i];
    l.FONTSIZE = static_cast<float>(resize_fontsize(l.FONTSIZE, u));
    cv::Rect r0;
    if (!parse_rect_text(l.LINKRECT, r0)) continue;
    const cv::Rect r1 = resize_rect(r0, u);
    if (l.m_compress_link_data != nullptr && l.m_compress_link_len > 0) {
      const int code = resizeBitmap(
          r0, r1, [&](unsigned char*& p, int n) { return l.get_uncompress_link_data(p, n); },
          [&](unsigned char* p, int n) { return l.set_compress_link_data(p, n); }, "get_uncompress_link_data error",
          "set_compress_link_data error");
      if (code != QV_SUCCESS) return code;
    }
    l.LINKRECT = rect_to_string(r1);
    l.LINKRECTORI = scaledRectText(l.LINKRECTORI, u);
    a.linkKeys[0][i].key = rectKey("LINKO_", dst_page, r1);
  }
  return QV_SUCCESS;
}

// The machine type number of a FILE_FEATURE record.
int machineTypeOf(Filefeature& filefeature) { return convert_machine_type(filefeature.fetch_machine_type()); }

}  // namespace

// ---- Source readers

bool open_cross_file_source(FILE*& src_fp, const std::string& src_file_path) {
  if (src_fp != nullptr) return true;
  src_fp = qv_fopen(src_file_path, "rb");
  if (src_fp == nullptr) {
    LOG(ERROR) << "open src file failed.-----errno:" << errno << " errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

int load_cross_file_pagefeature_from_index(FILE*& src_fp, const std::string& src_file_path, Fileindex& src_index,
                                           Pagefeature& page, int page_num) {
  if (!open_cross_file_source(src_fp, src_file_path)) return QV_ERR_OPEN;
  page.init_value();
  const int site = src_index.fetch_modulesii_site_for_page("PAGE", page_num);
  if (site <= 0) {
    LOG(ERROR) << "no page data find:" << page_num;
    return QV_ERR_MISSING_ELEMENT;
  }
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(src_fp, items, site)) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return QV_ERR_READ;
  }
  PagefeatureReadFlag flags;
  flags.set_all(true);
  if (page.set_pagefeature(items, src_file_path, flags) != 0) {
    LOG(ERROR) << "set_pagefeature error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

int load_cross_file_layersfeature_from_page(FILE*& src_fp, const std::string& src_file_path, Pagefeature& page,
                                            Layerfeature& layer, const std::string& layer_name) {
  if (!open_cross_file_source(src_fp, src_file_path)) return QV_ERR_OPEN;
  if (layer_name != "MAINLAYER" && layer_name != "LAYER1" && layer_name != "LAYER2" && layer_name != "LAYER3" &&
      layer_name != "BGLAYER") {
    LOG(ERROR) << "Unknown layer name: " << layer_name;
    return QV_ERR_READ;
  }
  const int site = page.fetch_layer_site(layer_name);
  if (site == 0) return QV_SUCCESS;
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(src_fp, items, site)) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return QV_ERR_READ;
  }
  if (layer.set_layerfeature(items, src_file_path) != 0) {
    LOG(ERROR) << "set_layerfeature error";
    return kLayerRecordUnreadable;
  }
  return QV_SUCCESS;
}

// ---- The page copiers

int QvfileAdd::copy_cross_file_merge_page_by_redraw(FILE*& dst_fp, FILE*& src_fp, Fileindex& src_index,
                                                    Fileindex& dst_index, Filefeature& src_filefeature,
                                                    Filefeature& dst_filefeature, std::string src_file_path,
                                                    int src_page_num, int dst_page_num, bool renew_pageid,
                                                    std::string* out_pageid, bool append_mode) {
  LOG(INFO) << "PAGE:" << src_page_num;
  if (!destinationPageFits(dst_page_num)) return QV_ERR_INVALID_ARGUMENT;
  Pagefeature page;
  if (load_cross_file_pagefeature_from_index(src_fp, src_file_path, src_index, page, src_page_num) != 0) {
    LOG(ERROR) << "load_cross_file_pagefeature_from_index error";
    return QV_ERR_READ;
  }
  const std::string srcName = src_filefeature.fetch_machine_type();
  const std::string dstName = dst_filefeature.fetch_machine_type();
  const CIMAGESIZE source = get_cimagesize(page.ORIENTATION, srcName);
  const CIMAGESIZE target = get_cimagesize(page.ORIENTATION, dstName);
  // Points, outlines and shadow attributes onto the destination page, whose
  // size becomes the strokes' redraw size.
  convert_to_rotation_trails(page.trails, page.ORIENTATION, page.ORIENTATION, srcName, dstName);
  const float u = source.width == target.width ? 1.0f : static_cast<float>(target.width) / source.width;

  // Everything that can fail without writing comes first: the source's
  // annotations, their rescaled bitmaps, the redrawn layers.
  PageAnnotations annotations;
  int code = readAnnotations(src_file_path, src_index, src_page_num, annotations, false, kLinkUnreadable);
  if (code != QV_SUCCESS) return code;
  dropUnheldSites(annotations);
  code = rescaleAnnotations(annotations, u, dst_page_num);
  if (code != QV_SUCCESS) return code;

  CimagePtr image(kelvoCreateImage(target.width, target.height, 1, 255), free_cimage_for_unique_ptr);
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "redraw_cimage malloc fail";
    return QV_ERR_ALLOC;
  }
  Layerfeature mainlayer, layer1, layer2, layer3, bglayer;
  const bool style = hasStyleData(page);
  // The redraw works on a copy: drawing settles some stroke fields (pen type
  // of generated kinds, bounding corners) that the stored strokes must not
  // take over.
  std::vector<TrailContainer> drawn = page.trails;
  code = QvfileLoad().load_layersfeature_by_redraw(src_file_path, mainlayer, layer1, layer2, layer3, bglayer, page,
                                                   drawn, image.get());
  // A page without template data has no background to resize; its four
  // drawing layers are redrawn all the same.
  if (code != QV_SUCCESS && !(code == QV_ERR_MISSING_ELEMENT && !style)) {
    LOG(ERROR) << "load_layersfeature_by_redraw error";
    return QV_ERR_READ;
  }
  image.reset();
  drawn.clear();

  Layerfeature* layers[4] = {&mainlayer, &layer1, &layer2, &layer3};
  code = copyDrawingLayers(dst_fp, page, layers);
  if (code != QV_SUCCESS) return code;
  if (style) {
    code = copyTemplate(dst_fp, dst_index, page, bglayer, append_mode);
    if (code != QV_SUCCESS) return code;
  } else {
    LOG(INFO) << "skip style copy for page without style data";
    page.BGLAYER = 0;
  }
  code = appendRecognLinkIdBlocks(src_file_path, dst_fp, page, u);
  if (code != QV_SUCCESS) return code;
  if (QvfileProcess().write_unoriginal_trails(dst_fp, page, page.trails, false) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return QV_ERR_WRITE;
  }
  page.fivestars.clear();
  get_fivestars_info(page.trails, page.fivestars);
  return finishPageCopy(dst_fp, dst_index, page, annotations, dst_page_num, renew_pageid, out_pageid, append_mode);
}

int QvfileAdd::copy_cross_file_merge_page_directly(FILE*& dst_fp, FILE*& src_fp, Fileindex& src_index,
                                                   Fileindex& dst_index, std::string src_file_path, int src_page_num,
                                                   int dst_page_num, bool renew_pageid, std::string target_file_type,
                                                   std::string* out_pageid, bool append_mode) {
  if (!destinationPageFits(dst_page_num)) return QV_ERR_INVALID_ARGUMENT;
  Pagefeature page;
  if (load_cross_file_pagefeature_from_index(src_fp, src_file_path, src_index, page, src_page_num) != 0) {
    LOG(ERROR) << "load_cross_file_pagefeature_from_index error";
    return QV_ERR_READ;
  }
  Layerfeature mainlayer, layer1, layer2, layer3, bglayer;
  struct Load {
    Layerfeature& layer;
    const char* name;
    const char* failLog;
  };
  const Load loads[] = {{mainlayer, "MAINLAYER", "load mainlayer error"},
                        {layer1, "LAYER1", "load layer1 error"},
                        {layer2, "LAYER2", "load layer2 error"},
                        {layer3, "LAYER3", "load layer3 error"},
                        {bglayer, "BGLAYER", "load bglayer error"}};
  for (const Load& load : loads) {
    if (load_cross_file_layersfeature_from_page(src_fp, src_file_path, page, load.layer, load.name) != 0) {
      LOG(ERROR) << load.failLog;
      LOG(ERROR) << "load_cross_file_layersfeature_from_page error";
      return QV_ERR_READ;
    }
  }
  PageAnnotations annotations;
  int code = readAnnotations(src_file_path, src_index, src_page_num, annotations, false, kLinkUnreadable);
  if (code != QV_SUCCESS) return code;
  dropUnheldSites(annotations);

  Layerfeature* layers[4] = {&mainlayer, &layer1, &layer2, &layer3};
  code = copyDrawingLayers(dst_fp, page, layers);
  if (code != QV_SUCCESS) return code;
  if (starts_with(target_file_type, "mark")) {
    LOG(INFO) << "skip style copy for mark target file";
    page.BGLAYER = 0;
  } else {
    code = copyTemplate(dst_fp, dst_index, page, bglayer, append_mode);
    if (code != QV_SUCCESS) return code;
  }
  code = appendRecognLinkIdBlocks(src_file_path, dst_fp, page, 1.0f);
  if (code != QV_SUCCESS) return code;
  if (QvfileProcess().write_original_trails(dst_fp, page, src_file_path) != 0) {
    LOG(ERROR) << "write_original_trails error";
    return QV_ERR_WRITE;
  }
  return finishPageCopy(dst_fp, dst_index, page, annotations, dst_page_num, renew_pageid, out_pageid, append_mode);
}

// ---- Page copies between files

int QvfileAdd::copy_pages_cross_file(std::string src_file_path, std::vector<int> pages, std::string dst_file_path,
                                     int dst_page_num, bool renew_pageid, std::string target_file_type) {
  bool redraw = false;
  if (pathExists(dst_file_path)) {
    Filefeature src, dst;
    if (QvfileLoad().load_filefeature(src_file_path, src) != 0 || QvfileLoad().load_filefeature(dst_file_path, dst) != 0) {
      LOG(ERROR) << "load_filefeature error";
      return QV_ERR_FILEFEATURE_LOAD;
    }
    redraw = is_diff_machine_type(machineTypeOf(src), machineTypeOf(dst)) != 0;
  }
  LOG(INFO) << (redraw ? "diff machine size" : "same machine size");
  if (pages.empty()) {
    LOG(ERROR) << "iPages empty";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (!destinationPageFits(dst_page_num)) return QV_ERR_INVALID_ARGUMENT;
  Fileindex src_index;
  Filefeature src_filefeature;
  if (QvfileLoad().load_fileindex_filefeature(src_file_path, src_index, src_filefeature) != 0) {
    LOG(ERROR) << "src_file_path load_fileindex_filefeature error";
    return QV_ERR_READ;
  }
  src_index.sort_fileindex_modules();
  if (!pathExists(dst_file_path)) {
    const int code = create_merge_destination_file(dst_file_path, src_filefeature, redraw ? "note" : target_file_type);
    if (code != QV_SUCCESS) return code;
  }
  Fileindex dst_index;
  Filefeature dst_filefeature;
  if (QvfileLoad().load_fileindex_filefeature(dst_file_path, dst_index, dst_filefeature) != 0) {
    LOG(ERROR) << "dst_file_path load_fileindex_filefeature error";
    return QV_ERR_READ;
  }
  if (!insertionFits(dst_index, dst_page_num, pages.size())) return QV_ERR_INVALID_ARGUMENT;

  AppendStep step(dst_file_path);
  int code = step.open(" open file failed.-----errno:", true);
  if (code == QV_ERR_READ) {
    LOG(ERROR) << "strip_file_index_tail_for_append error";
    code = QV_ERR_WRITE;
  }
  FILE* src_fp = nullptr;
  std::sort(pages.begin(), pages.end());
  while (code == QV_SUCCESS && !pages.empty()) {
    const int n = pages.back();
    pages.pop_back();
    LOG(INFO) << "PAGE:" << n;
    code = redraw ? copy_cross_file_merge_page_by_redraw(step.fp(), src_fp, src_index, dst_index, src_filefeature,
                                                         dst_filefeature, src_file_path, n, dst_page_num, renew_pageid,
                                                         nullptr, false)
                  : copy_cross_file_merge_page_directly(step.fp(), src_fp, src_index, dst_index, src_file_path, n,
                                                        dst_page_num, renew_pageid, target_file_type, nullptr, false);
  }
  if (code == QV_SUCCESS) code = finalize_cross_file_index_write(step.fp(), dst_index, false);
  if (src_fp != nullptr && !qvfff(src_fp, false, false, true)) {
    LOG(ERROR) << "src_fp fclose error";
    if (code == QV_SUCCESS) code = QV_ERR_CLOSE;
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

int QvfileAdd::copy_note_pages_bitmap_cross_file(std::string src_file_path, std::vector<int> pages,
                                                 std::string dst_file_path, int dst_page_num, bool renew_pageid) {
  if (pages.empty()) {
    LOG(ERROR) << "iPages empty";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (!destinationPageFits(dst_page_num)) return QV_ERR_INVALID_ARGUMENT;
  Filefeature src_filefeature;
  if (QvfileLoad().load_filefeature(src_file_path, src_filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_READ;
  }
  const int machine = machineTypeOf(src_filefeature);
  if (!pathExists(dst_file_path)) {
    if (!ensure_directory_for_file(dst_file_path)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return QV_ERR_MISSING_ELEMENT;
    }
    if (!ends_with(string_to_lower(dst_file_path), ".note")) {
      LOG(ERROR) << "para dst_file_path format error. must end with '.note'";
      return QV_ERR_INVALID_ARGUMENT;
    }
    if (machine < 2 || machine > 5) {
      LOG(ERROR) << "ERROR para iMachineType";
      return QV_ERR_INVALID_ARGUMENT;
    }
    const std::string fileId = src_filefeature.FILE_ID;
    const int code = write_new_destination(
        dst_file_path, QVNOTEFILE,
        [&](FILE*& fp) { return generate_filefeature_with_fileid(fp, machine, fileId, QV_KIND_NOTE); },
        "generate_filefeature failed");
    if (code != QV_SUCCESS) return code;
  }
  Fileindex dst_index;
  if (QvfileLoad().load_fileindex(dst_file_path, dst_index) != 0) {
    LOG(ERROR) << "fetch dstfile IndexFilefeaPagefea error";
    return QV_ERR_READ;
  }
  // The source index is read once: every page is then read through it.
  Fileindex src_index;
  if (QvfileLoad().load_fileindex(src_file_path, src_index) != 0) {
    LOG(ERROR) << "fetch srcfile IndexFilefeaPagefea error";
    return QV_ERR_READ;
  }
  if (!insertionFits(dst_index, dst_page_num, pages.size())) return QV_ERR_INVALID_ARGUMENT;

  AppendStep step(dst_file_path);
  int code = step.open(" open file failed.-----errno:", true);
  QvfileLoad load;
  std::sort(pages.begin(), pages.end());
  while (code == QV_SUCCESS && !pages.empty()) {
    const int n = pages.back();
    pages.pop_back();
    LOG(INFO) << "PAGE:" << n;
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    flags.totalpath_header = false;
    flags.totalpath_trails = false;
    if (load.load_pagefeature(src_file_path, page, src_index, n, flags) != 0) {
      LOG(ERROR) << "fetch srcfile IndexFilefeaPagefea error";
      code = QV_ERR_READ;
      break;
    }
    Layerfeature mainlayer, layer1, layer2, layer3, bglayer;
    if (load.load_layersfeature(src_file_path, mainlayer, layer1, layer2, layer3, bglayer, page) != 0) {
      LOG(ERROR) << "load_layersfeature error";
      code = QV_ERR_READ;
      break;
    }
    PageAnnotations links;
    links.linkKeys[0] = annotationEntries(src_index, "LINKO_", n);
    for (size_t i = 0; i < links.linkKeys[0].size(); ++i) {
      Linkfeature link;
      if (load.load_page_linkfeature(link, src_index, src_file_path, n, static_cast<int>(i) + 1, 0, true) != 0) {
        LOG(ERROR) << "load_page_linkfeature error";
        code = kLinkUnreadable;
        break;
      }
      links.links[0].push_back(std::move(link));
    }
    if (code != QV_SUCCESS) break;
    dropUnheldSites(links);
    Layerfeature* layers[4] = {&mainlayer, &layer1, &layer2, &layer3};
    code = copyDrawingLayers(step.fp(), page, layers);
    if (code != QV_SUCCESS) break;
    if (hasStyleData(page)) {
      code = copyTemplate(step.fp(), dst_index, page, bglayer, false);
      if (code != QV_SUCCESS) break;
    } else {
      LOG(INFO) << "skip style copy for page without style data";
      page.BGLAYER = 0;
    }
    if (QvfileProcess().write_external_linkinfo(src_file_path, step.fp(), page, 1.0f) != 0) {
      LOG(ERROR) << "write_external_linkinfo error";
      code = QV_ERR_WRITE;
      break;
    }
    // Blocks the bitmap copy leaves in the source: their sites are 0 here.
    page.RECOGNFILE = 0;
    page.RECOGNTEXT = 0;
    page.IDTABLE = 0;
    page.TOTALPATH = 0;
    if (renew_pageid) page.PAGEID = generate_pageid(true);
    int pageSite = 0;
    code = writePage(step.fp(), page, pageSite, "write_moduleitem_to_file error");
    std::vector<ModuleItem> entries;
    if (code == QV_SUCCESS) code = appendLinkCopies(step.fp(), links.links[0], links.linkKeys[0], dst_page_num, entries);
    if (code == QV_SUCCESS) code = addEntries(dst_index, Kind::LinkOut, entries, dst_page_num, false);
    if (code == QV_SUCCESS) code = addPageEntry(dst_index, dst_page_num, pageSite, false);
  }
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), dst_index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}
