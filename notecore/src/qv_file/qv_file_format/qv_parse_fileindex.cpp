#include "qv_file/qv_file_format/qv_parse_fileindex.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

const char* const kPagePrefix = "PAGE";
const char* const kDirtyKey = "DIRTY";
const char* const kPdfStyleListKey = "PDFSTYLELIST";
// Width of the page field after the title, keyword and link prefixes, and
// the last page it holds.
constexpr size_t kPageFieldWidth = 4;
constexpr int kLastFieldPage = 9999;
// Result of a page-site change whose page entry names no block (site 0).
constexpr int kPageModuleMissing = 4;

int siteOf(const ModuleQvIndexItem& e) { return static_cast<int>(static_cast<int32_t>(e.site)); }

ModuleQvIndexItem makeEntry(const std::string& key, int site) {
  ModuleQvIndexItem e;
  e.key = key;
  e.site = static_cast<uint32_t>(static_cast<int32_t>(site));
  return e;
}

// An item value as a site: a leading decimal integer, 0 when there is none.
int valueAsSite(const std::string& value) {
  int v = 0;
  return parse_leading_int(value, v) ? v : 0;
}

ModuleItem entryAsItem(const ModuleQvIndexItem& e) {
  ModuleItem item;
  item.key = e.key;
  item.value = std::to_string(siteOf(e));
  return item;
}

// The whole text is a decimal integer within 32 bits as the format reads
// sites: leading white space, an optional sign, then only digits.
bool isDecimalInt32(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  int v = 0;
  return parse_leading_int(text, v);
}

// Page number of a "PAGE<n>" key; false when no number follows.
bool pageNumber(const std::string& key, int& n) {
  return key.size() > 4 && parse_leading_int(key.substr(4), n);
}

}  // namespace

bool Fileindex::get_fileindex_modulesiis(FILE*& file, int site) {
  if (file == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  if (site < 0) {
    LOG(ERROR) << "read_site is error cause it's negative";
    return false;
  }
  const int64_t size = qv_stream_size(file);
  if (size < 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  if (static_cast<int64_t>(site) + 4 > size) {
    LOG(ERROR) << "read_site is error";
    return false;
  }
  if (fseeko(file, static_cast<off_t>(site), SEEK_SET) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  unsigned char lenBytes[4];
  if (fread(lenBytes, 1, 4, file) != 4) {
    LOG(ERROR) << "content size read file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  const int32_t len = static_cast<int32_t>(qv::decodeFixed32(lenBytes));
  if (len < 0 || len > size || static_cast<int64_t>(site) + 4 + len > size) {
    LOG(ERROR) << "read_length is error cause it's negative. " << len;
    return false;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(len) + 1]());
  if (!buffer) {
    LOG(ERROR) << "malloc error";
    return false;
  }
  if (len == 0 || fread(buffer.get(), 1, static_cast<size_t>(len), file) != static_cast<size_t>(len)) {
    LOG(ERROR) << "content read file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  const std::vector<std::string> pieces = split_index(std::string(buffer.get()), ">");
  // A piece without ":" or with a site that is not a 32-bit decimal number
  // was written by no writer: refuse the whole block.
  for (const std::string& piece : pieces) {
    const size_t cut = piece.find(':');
    if (cut == std::string::npos || !isDecimalInt32(piece.substr(cut + 1))) {
      LOG(ERROR) << "index entry format error:" << piece;
      return false;
    }
  }
  std::vector<ModuleQvIndexItem> entries(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) parse_modulesii(pieces[i], ":", i, entries);
  m_fileindex_modulesiis.swap(entries);
  if (m_fileindex_modulesiis.empty()) {
    LOG(ERROR) << "m_fileindex_modulesiis is empty.";
    return false;
  }
  return true;
}

void Fileindex::set_fileindex_modulesiis(std::vector<ModuleItem>& items) {
  m_fileindex_modulesiis.clear();
  append_moduleitems_tail(items);
  sort_fileindex_modules();
}

void Fileindex::get_fileindex_moduleitems(std::vector<ModuleItem>& out) {
  sort_fileindex_modules();
  out.clear();
  out.reserve(m_fileindex_modulesiis.size());
  for (const auto& e : m_fileindex_modulesiis) out.push_back(entryAsItem(e));
}

void Fileindex::sort_fileindex_modules() { sort_modulesii_asc(m_fileindex_modulesiis); }

void Fileindex::append_modulesii_tail(const std::string& key, int site) {
  m_fileindex_modulesiis.push_back(makeEntry(key, site));
}

void Fileindex::append_moduleitems_tail(const std::vector<ModuleItem>& items) {
  for (const auto& item : items) m_fileindex_modulesiis.push_back(makeEntry(item.key, valueAsSite(item.value)));
}

int Fileindex::fetch_module_site_by_key(std::string key) {
  if (key.empty()) {
    LOG(ERROR) << "ERROR para key is null";
    return -1;
  }
  for (const auto& e : m_fileindex_modulesiis) {
    if (e.key == key) return siteOf(e);
  }
  return -1;
}

int Fileindex::fetch_modulesii_site_for_page(std::string prefix, int page) {
  if (prefix.empty()) {
    LOG(ERROR) << "ERROR para key is null";
    return -1;
  }
  return fetch_module_site_by_key(prefix + std::to_string(page));
}

int Fileindex::fetch_modulesii_site_for_style(std::string prefix, std::string name) {
  if (prefix.empty()) {
    LOG(ERROR) << "ERROR para key is null";
    return 0;
  }
  const std::string key = prefix + name;
  for (const auto& e : m_fileindex_modulesiis) {
    if (e.key == key) return siteOf(e);
  }
  return 0;
}

int Fileindex::fetch_modulesii_site_for_pdfstylelist() {
  for (const auto& e : m_fileindex_modulesiis) {
    if (e.key == kPdfStyleListKey) return siteOf(e);
  }
  return 0;
}

int Fileindex::fetch_modulesiis_totalnum(std::string prefix) {
  if (prefix.empty()) {
    LOG(ERROR) << "ERROR para key is null";
    return 0;
  }
  return static_cast<int>(std::count_if(m_fileindex_modulesiis.begin(), m_fileindex_modulesiis.end(),
                                        [&](const ModuleQvIndexItem& e) { return starts_with(e.key, prefix); }));
}

bool Fileindex::is_style_exists(std::string name) {
  const std::string key = "STYLE_" + name;
  return std::any_of(m_fileindex_modulesiis.begin(), m_fileindex_modulesiis.end(),
                     [&](const ModuleQvIndexItem& e) { return e.key == key; });
}

int Fileindex::change_modulesii_site_by_key(std::string key, int site) {
  if (key.empty()) {
    LOG(ERROR) << "ERROR para iIndexKey is null";
    return QV_ERR_INVALID_ARGUMENT;
  }
  for (auto& e : m_fileindex_modulesiis) {
    if (e.key == key) {
      e.site = static_cast<uint32_t>(static_cast<int32_t>(site));
      return QV_SUCCESS;
    }
  }
  return QV_ERR_MISSING_ELEMENT;
}

int Fileindex::change_modulesii_site_for_page(std::string prefix, int page, int site) {
  if (prefix.empty()) {
    LOG(ERROR) << "ERROR para iIndexKey is null";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (fetch_modulesii_site_for_page(prefix, page) == 0) {
    LOG(ERROR) << "page module not exist:" << page;
    return kPageModuleMissing;
  }
  const std::string key = prefix + std::to_string(page);
  for (auto& e : m_fileindex_modulesiis) {
    if (e.key == key) {
      e.site = static_cast<uint32_t>(static_cast<int32_t>(site));
      return QV_SUCCESS;
    }
  }
  return QV_ERR_MISSING_ELEMENT;
}

int Fileindex::change_modulesii_site_for_dirtypages(DIRTYDATA& dirty) {
  if (!dirty.on) {
    LOG(INFO) << "dirtydata off";
    return QV_SUCCESS;
  }
  dirty.count += 1;
  LOG(INFO) << "dirtydata on, generate dirty pages:" << dirty.count;
  for (auto& e : m_fileindex_modulesiis) {
    if (e.key == kDirtyKey) {
      e.site = dirty.count;
      return QV_SUCCESS;
    }
  }
  LOG(INFO) << "dirty moudle not exist, add one directly.";
  ModuleQvIndexItem e;
  e.key = kDirtyKey;
  e.site = dirty.count;
  m_fileindex_modulesiis.push_back(e);
  return QV_SUCCESS;
}

int Fileindex::change_modulesii_site_for_pdfstylelist(int site) {
  for (auto& e : m_fileindex_modulesiis) {
    if (e.key == kPdfStyleListKey) {
      e.site = static_cast<uint32_t>(static_cast<int32_t>(site));
      return QV_SUCCESS;
    }
  }
  LOG(INFO) << "pdf style list moudle not exist, add one directly.";
  append_modulesii_tail(kPdfStyleListKey, site);
  return QV_SUCCESS;
}

int Fileindex::insert_modulesii(std::string key, int site) {
  if (key.empty()) {
    LOG(ERROR) << "ERROR para key is null";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (!starts_with(key, kPagePrefix)) {
    append_modulesii_tail(key, site);
    sort_fileindex_modules();
    return QV_SUCCESS;
  }
  sort_fileindex_modules();
  std::vector<ModuleQvIndexItem> pages;
  std::vector<ModuleQvIndexItem> result;
  for (const auto& e : m_fileindex_modulesiis) (starts_with(e.key, kPagePrefix) ? pages : result).push_back(e);

  int inserted = 0;
  if (!pageNumber(key, inserted)) inserted = 0;
  bool taken = false;
  for (const auto& e : pages) {
    int u = 0;
    if (pageNumber(e.key, u) && u == inserted) taken = true;
  }
  bool placed = false;
  for (const auto& e : pages) {
    int u = 0;
    const bool numbered = pageNumber(e.key, u);
    if (numbered && u == inserted && !placed) {
      result.push_back(makeEntry(key, site));
      ModuleQvIndexItem moved = e;
      moved.key = kPagePrefix + std::to_string(static_cast<int64_t>(inserted) + 1);
      result.push_back(moved);
      placed = true;
    } else if (numbered && u > inserted && taken) {
      ModuleQvIndexItem moved = e;
      moved.key = kPagePrefix + std::to_string(static_cast<int64_t>(u) + 1);
      result.push_back(moved);
    } else {
      result.push_back(e);
    }
  }
  if (!placed) result.push_back(makeEntry(key, site));
  m_fileindex_modulesiis.swap(result);
  sort_fileindex_modules();
  return QV_SUCCESS;
}

// One insertion at page P renames the first page entry numbered P to P + 1
// and every entry numbered above P one up, provided some entry is numbered
// P (every insertion after the first finds the one before it there);
// entries numbered P after the first stay. A rename past INT_MAX leaves a
// key no later insertion can read a number from. Titles, keywords and
// outgoing links of page P and later move up one page at each insertion,
// up to page 9999.
void Fileindex::insert_page_modulesiis(int page, const std::vector<int>& sites) {
  if (sites.empty()) return;
  sort_fileindex_modules();
  const int64_t count = static_cast<int64_t>(sites.size());
  bool taken = false;
  for (const auto& e : m_fileindex_modulesiis) {
    int u = 0;
    if (starts_with(e.key, kPagePrefix) && pageNumber(e.key, u) && u == page) taken = true;
  }
  // A page entry above P moves up at every insertion that finds P taken.
  const int64_t shift = taken ? count : count - 1;
  const int64_t pastIntMax = static_cast<int64_t>(INT_MAX) + 1;

  struct Overflowed {
    int number;
    ModuleQvIndexItem entry;
  };
  std::vector<ModuleQvIndexItem> result;
  std::vector<Overflowed> overflowed;
  result.reserve(m_fileindex_modulesiis.size() + sites.size());
  auto addNewPages = [&] {
    for (size_t j = 0; j < sites.size(); ++j) {
      result.push_back(makeEntry(kPagePrefix + std::to_string(page + (count - 1 - static_cast<int64_t>(j))), sites[j]));
    }
  };
  bool placed = false;
  struct Annotation {
    const char* prefix;
    size_t length;
  };
  const Annotation annotations[] = {{"TITLE_", 6}, {"KEYWORD_", 8}, {"LINKO_", 6}};
  // Keys whose page digits are not digits, and keys that reach page 9999,
  // logged as each insertion would log them.
  std::vector<std::string> badField[3];
  std::vector<std::pair<int64_t, std::string>> atLastPage[3];
  for (auto& e : m_fileindex_modulesiis) {
    if (starts_with(e.key, kPagePrefix)) {
      int u = 0;
      if (!pageNumber(e.key, u) || u < page) {
        result.push_back(e);
      } else if (u == page && !placed && taken) {
        addNewPages();
        placed = true;
        ModuleQvIndexItem moved = e;
        moved.key = kPagePrefix + std::to_string(static_cast<int64_t>(page) + count);
        result.push_back(moved);
      } else if (u == page) {
        result.push_back(e);
      } else {
        ModuleQvIndexItem moved = e;
        const int64_t to = std::min(static_cast<int64_t>(u) + shift, pastIntMax);
        if (to != u) moved.key = kPagePrefix + std::to_string(to);
        if (to == pastIntMax) {
          overflowed.push_back({u, moved});
        } else {
          result.push_back(moved);
        }
      }
      continue;
    }
    for (int a = 0; a < 3; ++a) {
      const std::string prefix = annotations[a].prefix;
      if (!starts_with(e.key, prefix) || e.key.size() < prefix.size() + kPageFieldWidth) continue;
      const std::string field = e.key.substr(prefix.size(), kPageFieldWidth);
      if (!std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        badField[a].push_back(e.key);
        break;
      }
      const int p = std::stoi(field);
      if (p < page) break;
      const int64_t to = std::min<int64_t>(p + count, kLastFieldPage);
      e.key.replace(prefix.size(), kPageFieldWidth, padding_zero_page(static_cast<int>(to), false));
      // The insertions after the one that brought it to the last page leave it.
      if (p + count > kLastFieldPage) atLastPage[a].push_back({kLastFieldPage - p, e.key});
      break;
    }
    result.push_back(e);
  }
  if (!placed) addNewPages();
  // Each entry renamed past INT_MAX then sorts with the entries of no page
  // number, after those it met there: the earlier it got there, the earlier.
  std::stable_sort(overflowed.begin(), overflowed.end(),
                   [](const Overflowed& a, const Overflowed& b) { return a.number > b.number; });
  for (Overflowed& o : overflowed) result.push_back(std::move(o.entry));
  for (int64_t step = 0; step < count; ++step) {
    for (int a = 0; a < 3; ++a) {
      for (const std::string& key : badField[a]) LOG(ERROR) << "index key page field error, key:" << key;
      for (const auto& last : atLastPage[a]) {
        if (step >= last.first) LOG(ERROR) << "page number exceeds four digits, key:" << last.second;
      }
    }
  }
  m_fileindex_modulesiis.swap(result);
  sort_fileindex_modules();
}

int Fileindex::renumber_annotations(const std::string& prefix, std::vector<ModuleItem>& items, int page) {
  for (auto& e : m_fileindex_modulesiis) {
    if (!starts_with(e.key, prefix) || e.key.size() < prefix.size() + kPageFieldWidth) continue;
    const std::string field = e.key.substr(prefix.size(), kPageFieldWidth);
    if (!std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      LOG(ERROR) << "index key page field error, key:" << e.key;
      continue;
    }
    const int p = std::stoi(field);
    if (p < page) continue;
    if (p + 1 > kLastFieldPage) {
      // A fifth digit would shift the rectangle fields of the key.
      LOG(ERROR) << "page number exceeds four digits, key:" << e.key;
      continue;
    }
    e.key.replace(prefix.size(), kPageFieldWidth, padding_zero_page(p + 1, false));
  }
  append_moduleitems_tail(items);
  sort_fileindex_modules();
  return QV_SUCCESS;
}

int Fileindex::insert_titlefeature_moduleitems(std::vector<ModuleItem> items, int page) {
  return renumber_annotations("TITLE_", items, page);
}

int Fileindex::insert_keywordfeature_moduleitems(std::vector<ModuleItem> items, int page) {
  return renumber_annotations("KEYWORD_", items, page);
}

int Fileindex::insert_linkfeature_moduleitems(std::vector<ModuleItem> items, int page, int direction) {
  return renumber_annotations(direction == 1 ? "LINKI_" : "LINKO_", items, page);
}

void Fileindex::assort_fileindex_moduleitem_no_sort(std::vector<ModuleItem>& out, std::string prefix) {
  out.clear();
  for (const auto& e : m_fileindex_modulesiis) {
    if (starts_with(e.key, prefix)) out.push_back(entryAsItem(e));
  }
}

void Fileindex::assort_fileindex_moduleitem(std::vector<ModuleItem>& out, std::string prefix) {
  sort_fileindex_modules();
  assort_fileindex_moduleitem_no_sort(out, prefix);
}

void Fileindex::assort_fileindex_modulesii(std::vector<ModuleQvIndexItem>& out, std::string prefix) {
  out.clear();
  sort_fileindex_modules();
  for (const auto& e : m_fileindex_modulesiis) {
    if (starts_with(e.key, prefix)) out.push_back(e);
  }
}

void Fileindex::assort_fileindex_modulesii_not_in(std::vector<ModuleQvIndexItem>& out, std::string prefix) {
  out.clear();
  sort_fileindex_modules();
  for (const auto& e : m_fileindex_modulesiis) {
    if (!starts_with(e.key, prefix)) out.push_back(e);
  }
}

void Fileindex::assort_fileindex_module_by_key(std::vector<ModuleItem>& covers, std::vector<ModuleItem>& styles,
                                               std::vector<ModuleItem>& pages, std::vector<ModuleItem>& keywords,
                                               std::vector<ModuleItem>& titles,
                                               std::vector<ModuleItem>& filefeatures,
                                               std::vector<ModuleItem>& linkouts, std::vector<ModuleItem>& linkins,
                                               std::vector<ModuleItem>& dirties,
                                               std::vector<ModuleItem>& pdfstylelists) {
  sort_fileindex_modules();
  struct Bucket {
    const char* prefix;
    std::vector<ModuleItem>* list;
  };
  const Bucket buckets[] = {{"COVER_", &covers},       {"STYLE", &styles},         {"PAGE", &pages},
                            {"KEYWORD_", &keywords},   {"TITLE_", &titles},        {"FILE_FEATURE", &filefeatures},
                            {"LINKO_", &linkouts},     {"LINKI_", &linkins},       {"DIRTY", &dirties},
                            {"PDFSTYLELIST", &pdfstylelists}};
  for (const Bucket& b : buckets) b.list->clear();
  for (const auto& e : m_fileindex_modulesiis) {
    for (const Bucket& b : buckets) {
      if (starts_with(e.key, b.prefix)) {
        b.list->push_back(entryAsItem(e));
        break;
      }
    }
  }
}

int Fileindex::get_total_pages_count() {
  return static_cast<int>(std::count_if(m_fileindex_modulesiis.begin(), m_fileindex_modulesiis.end(),
                                        [](const ModuleQvIndexItem& e) { return starts_with(e.key, kPagePrefix); }));
}

std::vector<int> Fileindex::get_all_page_nums() {
  std::vector<int> nums;
  for (const auto& e : m_fileindex_modulesiis) {
    int n = 0;
    if (starts_with(e.key, kPagePrefix) && pageNumber(e.key, n)) nums.push_back(n);
  }
  std::sort(nums.begin(), nums.end());
  return nums;
}
