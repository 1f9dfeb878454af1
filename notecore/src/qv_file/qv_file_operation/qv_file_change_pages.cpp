// Page-level changes of note and mark files: page removal (with the reset of
// a note's only page), page move, mark page deletion and keyword removal.
// Each appends a FILE_FEATURE module (and, for the reset, the blank page's
// blocks), a new index and a tail; the pages' own blocks stay where they are.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace qvchange {

namespace {

struct KeyPrefix {
  const char* text;
  size_t length;
  PageKeyKind kind;
};

// Tested in this order: "PAGE" first.
constexpr KeyPrefix kPrefixes[] = {
    {"PAGE", 4, PageKeyKind::Page},       {"KEYWORD_", 8, PageKeyKind::Keyword}, {"TITLE_", 6, PageKeyKind::Title},
    {"LINKO_", 6, PageKeyKind::LinkOut}, {"LINKI_", 6, PageKeyKind::LinkIn},
};

bool allDigits(const std::string& s, size_t from, size_t count) {
  if (count == 0 || from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

// The items in their order with each page-numbered key moved to the page
// `to` gives for it (its own page: the key as it is; below 0: dropped); keys
// of no page stay.
template <typename To>
std::vector<ModuleItem> renumber_items(const std::vector<ModuleItem>& items, To to) {
  std::vector<ModuleItem> out;
  out.reserve(items.size());
  for (const ModuleItem& item : items) {
    const PageKey k = classify_page_key(item.key);
    if (k.kind == PageKeyKind::Other) {
      out.push_back(item);
      continue;
    }
    const int n = to(k);
    if (n < 0) continue;
    out.push_back(n == k.page ? item : ModuleItem{renumber_page_key(item.key, k, n), item.value});
  }
  return out;
}

PageKey classify_page_key(const std::string& key) {
  PageKey out;
  for (const KeyPrefix& p : kPrefixes) {
    if (key.compare(0, p.length, p.text) != 0) continue;
    out.prefixLength = p.length;
    if (p.kind == PageKeyKind::Page) {
      // "PAGE" + decimal; anything else after it carries no page number.
      const size_t digits = key.size() - p.length;
      if (digits > 0 && digits <= 9 && allDigits(key, p.length, digits)) {
        out.kind = p.kind;
        out.page = atoi(key.c_str() + p.length);
      }
    } else if (allDigits(key, p.length, 4)) {
      out.kind = p.kind;
      out.page = atoi(key.substr(p.length, 4).c_str());
    }
    return out;
  }
  return out;
}

std::string renumber_page_key(const std::string& key, const PageKey& kind, int page) {
  if (kind.kind == PageKeyKind::Page) return "PAGE" + std::to_string(page);
  return key.substr(0, kind.prefixLength) + padding_zero_page(page, false) + key.substr(kind.prefixLength + 4);
}

std::vector<ModuleItem> renumber_for_removal(const std::vector<ModuleItem>& items, int removed) {
  return renumber_items(items, [removed](const PageKey& k) {
    return k.page < removed ? k.page : k.page == removed ? -1 : k.page - 1;
  });
}

int count_page_items(const std::vector<ModuleItem>& items) {
  int n = 0;
  for (const ModuleItem& item : items) n += starts_with(item.key, "PAGE") ? 1 : 0;
  return n;
}

// Removing a page moves only the numbers above it down, and the numbers come
// largest first, so every number taken out so far is at or above the one
// whose turn it is: the page now numbered m is the first original number at
// or after m not yet taken out, and a kept number p ends as p minus the
// numbers taken out below it.
PageRemovals::PageRemovals(const std::vector<ModuleItem>& items, int largest, size_t count)
    : pageItems_(count_page_items(items)) {
  const size_t limit = static_cast<size_t>(std::max(largest, 0)) + count;
  pageEntries_.assign(limit + 1, 0);
  next_.resize(limit + 2);
  for (size_t n = 0; n < next_.size(); ++n) next_[n] = static_cast<int>(n);
  removed_.assign(limit + 1, false);
  for (const ModuleItem& item : items) {
    const PageKey k = classify_page_key(item.key);
    if (k.kind == PageKeyKind::Page && static_cast<size_t>(k.page) <= limit) ++pageEntries_[k.page];
  }
}

int PageRemovals::firstKept(int n) {
  int root = n;
  while (next_[root] != root) root = next_[root];
  while (next_[n] != root) {
    const int up = next_[n];
    next_[n] = root;
    n = up;
  }
  return root;
}

void PageRemovals::remove(int page) {
  const int original = firstKept(page);
  removed_[original] = true;
  next_[original] = original + 1;
  ++removedCount_;
  pageItems_ -= pageEntries_[original];
}

std::vector<ModuleItem> PageRemovals::apply(const std::vector<ModuleItem>& items) const {
  // below[n]: numbers taken out that are smaller than n.
  std::vector<int> below(removed_.size() + 1, 0);
  for (size_t n = 0; n < removed_.size(); ++n) below[n + 1] = below[n] + (removed_[n] ? 1 : 0);
  return renumber_items(items, [&](const PageKey& k) {
    const size_t page = static_cast<size_t>(k.page);
    if (page < removed_.size() && removed_[page]) return -1;
    return k.page - (page < removed_.size() ? below[page] : removedCount_);
  });
}

int write_items_index_tail(FILE*& fp, std::vector<ModuleItem>& items, const char* indexLog) {
  Fileindex index;
  index.set_fileindex_modulesiis(items);
  return writeIndexAndTail(fp, index.m_fileindex_modulesiis, indexLog);
}

int write_filefeature_index_tail(FILE*& fp, Filefeature& filefeature, std::vector<ModuleItem>& items) {
  std::vector<ModuleItem> module;
  filefeature.get_filefeature(module, FILEFEATURE_ALL_KEYS);
  if (!write_moduleitem_to_file(fp, module, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  return write_items_index_tail(fp, items, "write_moduleitem_to_file error");
}

int open_for_index_change(AppendStep& step, Fileindex& index) {
  int code = step.open(" open file failed-----errno:", true);
  // A missing tail counts as an unreadable index here.
  if (code == QV_ERR_READ) return QV_ERR_INDEX_LOAD;
  if (code != QV_SUCCESS) return code;
  if (index.change_modulesii_site_by_key("FILE_FEATURE", step.site()) != 0) {
    LOG(ERROR) << "change_modulesii_site_by_key error";
    return QV_ERR_SITE_CHANGE;
  }
  return QV_SUCCESS;
}

}  // namespace qvchange

namespace {


bool pageInKeyRange(int page) { return page >= 1 && page <= kMaxKeyPage; }

struct ResetLogs {
  const char* info;
  const char* mainLayerWrite;
  const char* bgLayerWrite;
  const char* pageWrite;
  const char* indexWrite;
  bool styleWithZero;  // also try the template name followed by "0"
};

const ResetLogs kSingleReset = {"ONLY ONE PAGE, Waiting.", "mainlayerfeature write_moduleitem_to_file error",
                                "bglayerfeature write_moduleitem_to_file error",
                                "pagefeature write_moduleitem_to_file error",
                                "fileindex write_moduleitem_to_file error", true};
const ResetLogs kListReset = {"ONLY ONE PAGE, Waiting", "write_moduleitem_to_file error",
                              "deletePage write_moduleitem_to_file error", "deletePage write_moduleitem_to_file error",
                              "deletePage write_moduleitem_to_file error", false};

int writeLayer(FILE*& fp, Layerfeature& layer, int bitmap, int& site, const char* failLog) {
  layer.LAYERBITMAP = bitmap;
  return write_layer_module(fp, layer, site, failLog);
}

int findStyleSite(const std::vector<ModuleItem>& items, const std::string& name, bool withZero) {
  for (const std::string& key : {"STYLE_" + name, withZero ? "STYLE_" + name + "0" : std::string()}) {
    if (key.empty()) continue;
    for (const ModuleItem& item : items) {
      if (item.key == key) return atoi(item.value.c_str());
    }
  }
  return 0;
}

// The note's only page becomes a blank page: FILE_FEATURE, a white bitmap,
// MAINLAYER and BGLAYER modules, the page's external links, the page module,
// then the index without page 1's annotations and the tail.
int resetOnlyPage(const std::string& path, FILE*& fp, Filefeature& filefeature, std::vector<ModuleItem>& items,
                  const ResetLogs& logs) {
  LOG(INFO) << logs.info;
  QvfileLoad loader;
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  if (loader.load_pagefeature(path, page, 1, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return QV_ERR_PAGE_LOAD;
  }
  Layerfeature mainLayer;
  if (loader.load_layerfeature(path, mainLayer, page, "MAINLAYER") != 0) {
    LOG(ERROR) << "mainlayer load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  Layerfeature bgLayer;
  if (loader.load_layerfeature(path, bgLayer, page, "BGLAYER") != 0) {
    LOG(ERROR) << "bglayer load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  int whiteLength = 0;
  unsigned char* white = nullptr;
  const bool madeWhite = generate_white_style(whiteLength, white, convert_machine_type(filefeature.fetch_machine_type()));
  MallocBytes whiteHolder(white);
  std::string styleName = page.PAGESTYLE;
  if (!page.PAGESTYLEMD5.empty() && page.PAGESTYLEMD5 != "0") styleName += page.PAGESTYLEMD5;
  filefeature.STYLEUSAGETYPE = starts_with(styleName, "user_") ? 1 : 0;
  filefeature.FINALOPERATION_PAGE = 1;

  std::vector<ModuleItem> module;
  filefeature.get_filefeature(module, FILEFEATURE_ALL_KEYS);
  if (!write_moduleitem_to_file(fp, module, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  const int bitmapSite = stream_site(fp);
  if (!madeWhite || !write_data_to_file(fp, white, whiteLength)) {
    LOG(ERROR) << "write_data_to_file failed";
    return QV_ERR_WRITE;
  }
  int mainSite = 0;
  int code = writeLayer(fp, mainLayer, bitmapSite, mainSite, logs.mainLayerWrite);
  if (code != QV_SUCCESS) return code;
  const int styleSite = findStyleSite(items, styleName, logs.styleWithZero);
  if (styleSite <= 0) {
    LOG(ERROR) << "style data lost. ";
    return QV_ERR_MISSING_ELEMENT;
  }
  int bgSite = 0;
  code = writeLayer(fp, bgLayer, styleSite, bgSite, logs.bgLayerWrite);
  if (code != QV_SUCCESS) return code;
  if (page.EXTERNALLINKINFO != 0 && QvfileProcess().write_external_linkinfo(path, fp, page, 1.0f) != 0) {
    LOG(ERROR) << "write_external_linkinfo error";
    return QV_ERR_WRITE;
  }
  page.LAYERINFO = DEFAULT_LAYERINFO;
  page.LAYERSEQ = "MAINLAYER,BGLAYER";
  page.MAINLAYER = mainSite;
  page.LAYER1 = page.LAYER2 = page.LAYER3 = 0;
  page.BGLAYER = bgSite;
  page.TOTALPATH = 0;
  page.RECOGNSTATUS = page.RECOGNTEXT = page.RECOGNFILE = page.RECOGNFILESTATUS = 0;
  page.PAGEID = generate_pageid(true);
  page.fivestars.clear();
  int pageSite = 0;
  code = writePage(fp, page, pageSite, logs.pageWrite);
  if (code != QV_SUCCESS) return code;

  std::vector<ModuleItem> kept;
  bool pageFound = false;
  const std::string own = padding_zero_page(1, false);
  for (ModuleItem& item : items) {
    if (item.key == "PAGE1") {
      item.value = std::to_string(pageSite);
      pageFound = true;
    }
    if (starts_with(item.key, "TITLE_" + own)) {
      LOG(INFO) << "delete title:" << item.key;
    } else if (starts_with(item.key, "KEYWORD_" + own)) {
      LOG(INFO) << "delete keyword:" << item.key;
    } else if (starts_with(item.key, "LINKO_" + own)) {
      LOG(INFO) << "delete linko:" << item.key;
    } else if (starts_with(item.key, "LINKI_" + own)) {
      LOG(INFO) << "delete linki:" << item.key;
    } else {
      kept.push_back(item);
    }
  }
  if (!pageFound) {
    LOG(ERROR) << "change_modulesii_site_for_page error";
    return QV_ERR_WRITE;
  }
  return write_items_index_tail(fp, kept, logs.indexWrite);
}

// Loads the index and FILE_FEATURE (`loadCode` when that fails), opens the
// step with FILE_FEATURE pointing at the append position and lets `change`
// append; a failure is cut back.
int runIndexChange(const std::string& path, int loadCode,
                   const std::function<int(FILE*&, Fileindex&, Filefeature&)>& change,
                   const char* closeLog = "fclose error") {
  Fileindex index;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return loadCode;
  }
  AppendStep step(path);
  int code = open_for_index_change(step, index);
  if (code == QV_SUCCESS) code = change(step.fp(), index, filefeature);
  return step.finish(code, QV_ERR_CLOSE, closeLog);
}

}  // namespace

// ---- Page removal ----------------------------------------------------------------

int QvfileChange::remove_page_of_note(QvCommon* common, std::string path, int page_num) {
  if (!pageInKeyRange(page_num)) {
    LOG(ERROR) << "remove page error, pagenum out of range:" << page_num;
    return QV_ERR_MISSING_ELEMENT;
  }
  // The change counter is raised once the file is open and stays raised when
  // the removal fails later.
  DIRTYDATA unused;
  DIRTYDATA& counter = common != nullptr ? common->DIRTY_DATA : unused;
  return runIndexChange(path, QV_ERR_FILEFEATURE_LOAD, [&](FILE*& fp, Fileindex& index, Filefeature& file) {
    index.change_modulesii_site_for_dirtypages(counter);
    std::vector<ModuleItem> items;
    index.get_fileindex_moduleitems(items);
    const int count = count_page_items(items);
    if (count < page_num) {
      LOG(ERROR) << "page_num:" << page_num << " > " << "totalpage_size:" << count;
      return static_cast<int>(QV_ERR_INDEX_OR_TAIL);
    }
    if (page_num == 1 && count == 1) return resetOnlyPage(path, fp, file, items, kSingleReset);
    std::vector<ModuleItem> renumbered = renumber_for_removal(items, page_num);
    if (file.FINALOPERATION_PAGE == count) file.FINALOPERATION_PAGE = count - 1;
    return write_filefeature_index_tail(fp, file, renumbered);
  });
}

int QvfileChange::remove_pages_of_note(QvCommon* common, std::string path, std::vector<int> page_nums) {
  // Taken from the largest down, each distinct number names the page it had
  // when the call began; a number listed twice removes that page and then the
  // one that took its number. A number below 1 or beyond what the keys can
  // hold is refused.
  std::vector<int> sorted = page_nums;
  std::sort(sorted.begin(), sorted.end());
  for (int page : sorted) {
    if (!pageInKeyRange(page)) {
      LOG(ERROR) << "remove pages error, page number out of range:" << page;
      return QV_ERR_MISSING_ELEMENT;
    }
  }
  // The counter takes the list's length - 1 (tracking on or not) and then
  // the usual step, so with tracking on it ends higher by the length; it
  // stays so when the removal fails later.
  DIRTYDATA unused;
  DIRTYDATA& counter = common != nullptr ? common->DIRTY_DATA : unused;
  return runIndexChange(path, QV_ERR_FILEFEATURE_LOAD, [&](FILE*& fp, Fileindex& index, Filefeature& file) {
    counter.count += static_cast<uint32_t>(sorted.size()) - 1u;
    index.change_modulesii_site_for_dirtypages(counter);
    std::vector<ModuleItem> items;
    index.get_fileindex_moduleitems(items);
    PageRemovals removals(items, sorted.empty() ? 0 : sorted.back(), sorted.size());
    int finalPage = file.FINALOPERATION_PAGE;
    while (!sorted.empty()) {
      const int m = sorted.back();
      sorted.pop_back();
      const int count = removals.pageItems();
      if (count < m) {
        LOG(INFO) << "pagenum:" << m << " totalpagesize：" << count << " continue";
        continue;
      }
      if (count == 1 && m == 1) {
        std::vector<ModuleItem> running = removals.apply(items);
        return resetOnlyPage(path, fp, file, running, kListReset);
      }
      removals.remove(m);
      if (finalPage >= count) --finalPage;
    }
    file.FINALOPERATION_PAGE = finalPage;
    std::vector<ModuleItem> renumbered = removals.apply(items);
    return write_filefeature_index_tail(fp, file, renumbered);
  });
}

// ---- Page move -----------------------------------------------------------------------

int QvfileChange::move_page(std::string path, int src_page_num, int dst_page_num) {
  if (src_page_num < 1 || dst_page_num < 1) {
    LOG(ERROR) << "movepage error, pagenum smaller than 1";
    return QV_ERR_MISSING_ELEMENT;
  }
  if (src_page_num > kMaxKeyPage || dst_page_num > kMaxKeyPage) {
    LOG(ERROR) << "movepage error, pagenum larger than " << kMaxKeyPage;
    return QV_ERR_MISSING_ELEMENT;
  }
  const int s = src_page_num;
  const int d = dst_page_num;
  return runIndexChange(path, QV_ERR_INDEX_LOAD, [&](FILE*& fp, Fileindex& index, Filefeature& file) {
    std::vector<ModuleItem> items;
    index.get_fileindex_moduleitems(items);
    const int count = count_page_items(items);
    if (s == d || s > count || d > count) {
      LOG(ERROR) << "para error";
      return static_cast<int>(QV_ERR_INDEX_OR_TAIL);
    }
    QV_TIMER timer;
    auto moved = [&](int n) {
      if (n == s) return d;
      if (s < d && n > s && n <= d) return n - 1;
      if (s > d && n >= d && n < s) return n + 1;
      return n;
    };
    std::vector<bool> isPage(static_cast<size_t>(count) + 2, false);
    for (const ModuleItem& item : items) {
      const PageKey k = classify_page_key(item.key);
      if (k.kind == PageKeyKind::Page && k.page >= 0 && k.page <= count + 1) isPage[k.page] = true;
    }
    // Annotation entries whose page digits name no page are dropped.
    std::vector<ModuleItem> out = renumber_items(items, [&](const PageKey& k) {
      if (k.kind != PageKeyKind::Page && (k.page > count + 1 || !isPage[k.page])) return -1;
      return moved(k.page);
    });
    if (s < d) LOG(INFO) << "后移 End.////////// cost time:" << timer.duration();
    file.FINALOPERATION_PAGE = s;
    return write_filefeature_index_tail(fp, file, out);
  });
}

// ---- Mark page deletion -----------------------------------------------------------

int QvfileChange::remove_page_of_mark(QvCommon* common, std::string path, int page) {
  return delete_mark_page(common, path, page);
}

int QvfileChange::delete_mark_page(QvCommon* /*common*/, std::string path, int page) {
  return runIndexChange(path, QV_ERR_INDEX_LOAD, [&](FILE*& fp, Fileindex& index, Filefeature& file) {
    std::vector<ModuleItem> items;
    index.get_fileindex_moduleitems(items);
    const int count = count_page_items(items);
    const std::string titles = "TITLE_" + padding_zero_page(page, false);
    std::vector<ModuleItem> kept;
    for (const ModuleItem& item : items) {
      if (starts_with(item.key, "PAGE")) {
        if (item.key == "PAGE" + std::to_string(page)) {
          LOG(INFO) << "delete page:" << page;
          continue;
        }
      } else if (starts_with(item.key, titles)) {
        LOG(INFO) << "delete Title:" << item.key;
        continue;
      }
      kept.push_back(item);
    }
    int& f = file.FINALOPERATION_PAGE;
    if (f > page || (f == page && f == count)) f -= 1;
    return write_filefeature_index_tail(fp, file, kept);
  });
}

// ---- Keyword removal --------------------------------------------------------------

namespace {

int removeKeyword(const std::string& path, const std::string& prefix, int ordinal, bool pageForm) {
  auto change = [&](FILE*& fp, Fileindex& index, Filefeature& file) {
    std::vector<ModuleItem> items;
    index.get_fileindex_moduleitems(items);
    std::vector<ModuleItem> keywords;
    std::vector<ModuleItem> kept;
    for (const ModuleItem& item : items) (starts_with(item.key, prefix) ? keywords : kept).push_back(item);
    // Compared unsigned: a negative ordinal is beyond every count.
    if (keywords.size() < static_cast<size_t>(static_cast<unsigned int>(ordinal))) {
      if (!pageForm) LOG(ERROR) << "keyword_num > pagesize, error";
      return static_cast<int>(QV_ERR_INDEX_OR_TAIL);
    }
    sort_moduleitem_asc(keywords);
    for (size_t i = 0; i < keywords.size(); ++i) {
      if (static_cast<int>(i) != ordinal - 1) kept.push_back(keywords[i]);
    }
    return write_filefeature_index_tail(fp, file, kept);
  };
  return runIndexChange(path, QV_ERR_INDEX_LOAD, change, pageForm ? "qvfff error" : "fclose error");
}

}  // namespace

int QvfileChange::remove_keyword_of_note(std::string path, int keyword_num) {
  return removeKeyword(path, "KEYWORD_", keyword_num, false);
}

int QvfileChange::remove_keyword_of_page(std::string path, int page, int keyword_num) {
  return removeKeyword(path, "KEYWORD_" + padding_zero_page(page, false), keyword_num, true);
}
