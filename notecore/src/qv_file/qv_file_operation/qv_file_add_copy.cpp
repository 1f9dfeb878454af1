// Page duplication within a note file and the layer copier that the page
// copies share. Everything is appended; a failure cuts the file back to its
// old tail, so the file reads as it did before.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_add_internal.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace qvadd {

std::vector<ModuleItem> annotationEntries(Fileindex& index, const std::string& prefix, int page) {
  // Filtered first, then ordered: the index itself is left unsorted.
  std::vector<ModuleItem> out;
  index.assort_fileindex_moduleitem_no_sort(out, prefix + padding_zero_page(page, false));
  sort_moduleitem_asc(out);
  return out;
}

}  // namespace qvadd

using namespace qvadd;

namespace {

// Site of a drawing layer in the page record; -1 for any other name.
int drawingLayerSite(const Pagefeature& page, const std::string& name) {
  if (name == "MAINLAYER") return page.MAINLAYER;
  if (name == "LAYER1") return page.LAYER1;
  if (name == "LAYER2") return page.LAYER2;
  if (name == "LAYER3") return page.LAYER3;
  return -1;
}

// The entry of a copied annotation: the source key with its page part set to
// `target`, valued by the copy's module site.
ModuleItem renumberedEntry(const std::string& key, int target, int site) {
  const PageKey kind = classify_page_key(key);
  return ModuleItem{renumber_page_key(key, kind, target), std::to_string(site)};
}

// A held bitmap or text as one block; nothing held keeps the old site.
int appendHeldBlock(FILE*& fp, const void* data, int length, int& site) {
  if (data == nullptr || length <= 0) return QV_SUCCESS;
  site = stream_site(fp);
  if (!write_data_to_file(fp, data, length)) {
    LOG(ERROR) << " write_data_to_file failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

int appendModule(FILE*& fp, std::vector<ModuleItem>& items, int& site) {
  site = stream_site(fp);
  if (!write_moduleitem_to_file(fp, items, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// The bitmap site, held bytes and module items of a title or a link.
int& bitmapSite(Titlefeature& t) { return t.TITLEBITMAP; }
int& bitmapSite(Linkfeature& l) { return l.LINKBITMAP; }
const unsigned char* heldBytes(Titlefeature& t, int& length) {
  length = t.m_compress_title_len;
  return t.m_compress_title_data;
}
const unsigned char* heldBytes(Linkfeature& l, int& length) {
  length = l.m_compress_link_len;
  return l.m_compress_link_data;
}
void moduleItems(Titlefeature& t, std::vector<ModuleItem>& items) { t.get_titlefeature(items); }
void moduleItems(Linkfeature& l, std::vector<ModuleItem>& items) { l.get_linkfeature(items); }

// Title or link copies: bitmap block, module, entry under the target page.
template <typename Record>
int appendBitmapAnnotations(FILE*& fp, std::vector<Record>& records, const std::vector<ModuleItem>& keys,
                            int target, std::vector<ModuleItem>& entries, bool logKeys) {
  for (size_t i = 0; i < records.size(); ++i) {
    Record& record = records[i];
    int length = 0;
    const unsigned char* bytes = heldBytes(record, length);
    int code = appendHeldBlock(fp, bytes, length, bitmapSite(record));
    if (code != QV_SUCCESS) return code;
    std::vector<ModuleItem> items;
    moduleItems(record, items);
    int site = 0;
    code = appendModule(fp, items, site);
    if (code != QV_SUCCESS) return code;
    entries.push_back(renumberedEntry(keys[i].key, target, site));
    if (logKeys) LOG(INFO) << "link_index_moduleitem.strKey:" << entries.back().key;
  }
  return QV_SUCCESS;
}

// Keyword copies into the index under the target page.
int appendKeywords(FILE*& fp, Fileindex& index, PageAnnotations& a, int target) {
  std::vector<ModuleItem> entries;
  const int code = appendKeywordCopies(fp, a.keywords, a.keywordKeys, target, entries);
  if (code != QV_SUCCESS) return code;
  index.insert_keywordfeature_moduleitems(entries, target);
  LOG(INFO) << "keyword process";
  return QV_SUCCESS;
}

int appendTitles(FILE*& fp, Fileindex& index, PageAnnotations& a, int target) {
  std::vector<ModuleItem> entries;
  const int code = appendTitleCopies(fp, a.titles, a.titleKeys, target, entries);
  if (code != QV_SUCCESS) return code;
  index.insert_titlefeature_moduleitems(entries, target);
  return QV_SUCCESS;
}

int appendLinks(FILE*& fp, Fileindex& index, PageAnnotations& a, int target, int direction) {
  std::vector<ModuleItem> entries;
  const int code = appendLinkCopies(fp, a.links[direction], a.linkKeys[direction], target, entries);
  if (code != QV_SUCCESS) return code;
  index.insert_linkfeature_moduleitems(entries, target, direction);
  LOG(INFO) << "link process";
  return QV_SUCCESS;
}

// Copies of the page's recognition, external link, id table and stroke
// blocks, their sites renewed in the record.
int appendPageBlocks(const std::string& path, FILE*& fp, Pagefeature& page) {
  const int code = appendRecognLinkIdBlocks(path, fp, page, 1.0f);
  if (code != QV_SUCCESS) return code;
  if (QvfileProcess().write_original_trails(fp, page, path) != 0) {
    LOG(ERROR) << "write_original_trails failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

}  // namespace

namespace qvadd {

int readAnnotations(const std::string& path, Fileindex& index, int page, PageAnnotations& a, bool incoming,
                    int linkCode) {
  QvfileLoad load;
  a.keywordKeys = annotationEntries(index, "KEYWORD_", page);
  for (size_t i = 0; i < a.keywordKeys.size(); ++i) {
    Keywordfeature keyword;
    if (load.load_page_keywordfeature(keyword, index, path, page, static_cast<int>(i) + 1) != 0) {
      LOG(ERROR) << "load_page_keywordfeature error";
      return kKeywordUnreadable;
    }
    a.keywords.push_back(keyword);
  }
  a.titleKeys = annotationEntries(index, "TITLE_", page);
  for (size_t i = 0; i < a.titleKeys.size(); ++i) {
    Titlefeature title;
    if (load.load_page_titlefeature(title, index, path, page, static_cast<int>(i) + 1, true) != 0) {
      LOG(ERROR) << "load_page_titlefeature error";
      return kTitleOrLinkUnreadable;
    }
    a.titles.push_back(std::move(title));
  }
  for (int direction = 0; direction < (incoming ? 2 : 1); ++direction) {
    a.linkKeys[direction] = annotationEntries(index, direction == 0 ? "LINKO_" : "LINKI_", page);
    for (size_t i = 0; i < a.linkKeys[direction].size(); ++i) {
      Linkfeature link;
      if (load.load_page_linkfeature(link, index, path, page, static_cast<int>(i) + 1, direction, true) != 0) {
        LOG(ERROR) << "load_page_linkfeature error";
        return linkCode;
      }
      a.links[direction].push_back(std::move(link));
    }
  }
  return QV_SUCCESS;
}

int appendKeywordCopies(FILE*& fp, std::vector<Keywordfeature>& keywords, const std::vector<ModuleItem>& keys,
                        int target, std::vector<ModuleItem>& entries) {
  for (size_t i = 0; i < keywords.size(); ++i) {
    Keywordfeature& keyword = keywords[i];
    const int length = std::min(keyword.KEYWORDLEN, static_cast<int>(keyword.KEYWORD.size()));
    int textSite = keyword.KEYWORDSITE;
    int code = appendHeldBlock(fp, keyword.KEYWORD.data(), length, textSite);
    if (code != QV_SUCCESS) return code;
    keyword.KEYWORDSITE = textSite;
    keyword.KEYWORDPAGE = 0;
    std::vector<ModuleItem> items;
    keyword.get_keywordfeature(items);
    int site = 0;
    code = appendModule(fp, items, site);
    if (code != QV_SUCCESS) return code;
    entries.push_back(renumberedEntry(keys[i].key, target, site));
  }
  return QV_SUCCESS;
}

int appendTitleCopies(FILE*& fp, std::vector<Titlefeature>& titles, const std::vector<ModuleItem>& keys, int target,
                      std::vector<ModuleItem>& entries) {
  return appendBitmapAnnotations(fp, titles, keys, target, entries, false);
}

int appendLinkCopies(FILE*& fp, std::vector<Linkfeature>& links, const std::vector<ModuleItem>& keys, int target,
                     std::vector<ModuleItem>& entries) {
  return appendBitmapAnnotations(fp, links, keys, target, entries, true);
}

int appendRecognLinkIdBlocks(const std::string& path, FILE*& fp, Pagefeature& page, float scale) {
  QvfileProcess process;
  if (process.write_recogn(path, fp, page) != 0) {
    LOG(ERROR) << "write_recogn error";
    return QV_ERR_WRITE;
  }
  if (process.write_external_linkinfo(path, fp, page, scale) != 0) {
    LOG(ERROR) << "write_external_linkinfo error";
    return QV_ERR_WRITE;
  }
  if (process.write_idtable(path, fp, page) != 0) {
    LOG(ERROR) << "write_idtable error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

}  // namespace qvadd

int QvfileAdd::copy_note_page_layer(Pagefeature& page, Layerfeature& layer, FILE*& file, std::string layer_name) {
  const int existing = drawingLayerSite(page, layer_name);
  if (existing != -1 && existing <= 0) return QV_SUCCESS;
  if (file == nullptr) {
    LOG(ERROR) << "open file failed-----errno:" << errno;
    return QV_ERR_OPEN;
  }
  if (fseek(file, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek error.-----errno:" << errno;
    return QV_ERR_SEEK;
  }
  if (layer.m_compress_layer_data != nullptr && layer.m_compress_layer_len > 0) {
    layer.m_compress_layer_site = 0;
    const int bitmap = stream_site(file);
    if (!write_data_to_file(file, layer.m_compress_layer_data, layer.m_compress_layer_len)) {
      LOG(ERROR) << "qvfwrite error";
      return QV_ERR_WRITE;
    }
    layer.m_compress_layer_site = bitmap;
    layer.change_sites_for_bitmap_path_graph_recogn(bitmap, 0, 0, 0);
  }
  std::vector<ModuleItem> items;
  layer.get_layerfeature(items);
  const int site = stream_site(file);
  if (!write_moduleitem_to_file(file, items, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  page.change_layerfeature_site(site, layer_name);
  return QV_SUCCESS;
}

int QvfileAdd::copy_layersfeature(FILE*& file, Pagefeature& page, Layerfeature& mainlayer, Layerfeature& layer1,
                                  Layerfeature& layer2, Layerfeature& layer3) {
  struct Step {
    Layerfeature& layer;
    const char* name;
    const char* failLog;
  };
  const Step steps[] = {{mainlayer, "MAINLAYER", "copy_note_page_layer mainlayer error"},
                        {layer1, "LAYER1", "copy_note_page_layer layer1 error"},
                        {layer2, "LAYER2", "copy_note_page_layer layer2 error"},
                        {layer3, "LAYER3", "copy_note_page_layer layer3 error"}};
  for (const Step& step : steps) {
    if (copy_note_page_layer(page, step.layer, file, step.name) != QV_SUCCESS) {
      LOG(ERROR) << step.failLog;
      return QV_ERR_MISSING_ELEMENT;
    }
  }
  return QV_SUCCESS;
}

int QvfileAdd::copy_note_page(std::string path, int source_page, int target_page) {
  // A page number outside the four key digits would leave the copy's
  // annotations, and the page entry, unreadable.
  if (target_page < 1 || target_page > kMaxKeyPage) {
    LOG(ERROR) << "copy target page out of range:" << target_page;
    return QV_ERR_INVALID_ARGUMENT;
  }
  Fileindex index;
  Filefeature filefeature;
  Pagefeature page;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, filefeature, page, source_page) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  PageAnnotations annotations;
  int code = readAnnotations(path, index, source_page, annotations, true, kTitleOrLinkUnreadable);
  if (code != QV_SUCCESS) return code;
  Layerfeature mainlayer, layer1, layer2, layer3, bglayer;
  if (QvfileLoad().load_layersfeature(path, mainlayer, layer1, layer2, layer3, bglayer, page) != 0) {
    LOG(ERROR) << "load_layersfeature error";
    return QV_ERR_READ;
  }

  AppendStep step(path);
  code = step.open(" open file failed-----errno:", false);
  if (code == QV_SUCCESS && copy_layersfeature(step.fp(), page, mainlayer, layer1, layer2, layer3) != QV_SUCCESS) {
    LOG(ERROR) << "copy_layersfeature error";
    code = QV_ERR_READ;
  }
  if (code == QV_SUCCESS) code = appendPageBlocks(path, step.fp(), page);
  int pageSite = 0;
  if (code == QV_SUCCESS) {
    page.PAGEID = generate_pageid(true);
    code = writePage(step.fp(), page, pageSite, "write_moduleitem_to_file error");
  }
  if (code == QV_SUCCESS) code = appendKeywords(step.fp(), index, annotations, target_page);
  if (code == QV_SUCCESS) code = appendTitles(step.fp(), index, annotations, target_page);
  if (code == QV_SUCCESS) code = appendLinks(step.fp(), index, annotations, target_page, 0);
  if (code == QV_SUCCESS) code = appendLinks(step.fp(), index, annotations, target_page, 1);
  if (code == QV_SUCCESS && index.insert_modulesii("PAGE" + std::to_string(target_page), pageSite) != 0) {
    LOG(ERROR) << "insert_modulesii failed";
    code = QV_ERR_INDEX_OR_TAIL;
  }
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}
