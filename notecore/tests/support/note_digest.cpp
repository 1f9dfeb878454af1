/*
 * Walks a note from its index and turns each page, file module, link, title, keyword, cover and
 * PDF style list into one line of text. Items that name a place in the file have that offset
 * replaced by a digest of what lies there, by following modules recursively and hashing blocks, so
 * moving a block changes nothing. The lines are sorted before they are returned. A separate
 * function hashes the raw bytes instead, where the position of everything does count.
 */
#include "support/note_digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"

namespace notetest {
namespace {

// Lower-case hex, high half of each byte first: the byte 10 becomes "0a".
std::string md5Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    s += hex[out[i] >> 4];
    s += hex[out[i] & 15];
  }
  return s;
}

// Sites of modules and of data blocks, by key.
const std::set<std::string> kModuleSites = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3", "BGLAYER"};
// A key in neither set keeps its stored text in the digest. An offset under a key missing here
// would therefore make two equal notes differ as soon as their blocks lie apart.
const std::set<std::string> kBlockSites = {"TOTALPATH", "RECOGNTEXT",  "RECOGNFILE",   "EXTERNALLINKINFO",
                                           "IDTABLE",   "LAYERBITMAP", "KEYWORDSITE",  "TITLEBITMAP",
                                           "LINKBITMAP", "HIGHLIGHTINFO", "LAYERPATH", "LAYERVECTORGRAPH",
                                           "LAYERRECOGN"};

// An absent block, a block that cannot be read and an empty block give three different results:
// "none", "unreadable" and the MD5 of no bytes. A value that is not a number becomes site 0
// through atol and counts as absent.
std::string blockDigest(const std::string& path, long site) {
  if (site <= 0) return "none";
  int length = 0;
  if (!read_length_from_file(path, site, length) || length < 0) return "unreadable";
  // The buffer is one byte longer than the block; the resize below removes that byte so that it
  // does not enter the hash.
  std::string bytes(static_cast<size_t>(length) + 1, '\0');
  if (length > 0 &&
      !read_data_from_file(path, site, reinterpret_cast<unsigned char*>(&bytes[0]), length)) {
    return "unreadable";
  }
  bytes.resize(static_cast<size_t>(length));
  return md5Hex(bytes);
}

// Declared ahead because this function and moduleDigest call each other.
std::string itemsDigest(const std::string& path, const std::vector<ModuleItem>& items, int depth);

// Opens the file anew for each module and closes it before descending, so nested modules do not
// hold several handles at once.
std::string moduleDigest(const std::string& path, long site, int depth) {
  if (site <= 0) return "none";
  FILE* fp = fopen(path.c_str(), "rb");
  std::vector<ModuleItem> items;
  const bool ok = fp != nullptr && read_moduleitem_from_file(fp, items, static_cast<int>(site));
  if (fp != nullptr) fclose(fp);
  return ok ? itemsDigest(path, items, depth + 1) : "unreadable";
}

std::string itemsDigest(const std::string& path, const std::vector<ModuleItem>& items, int depth) {
  std::string text;
  for (const ModuleItem& item : items) {
    std::string value = item.value;
    const long site = std::atol(item.value.c_str());
    // The depth limit ends the recursion when damaged modules name each other in a circle. A
    // page's items are at depth 0 and its layers' items at depth 1; at depth 3 the stored value is
    // kept as it is.
    if (kModuleSites.count(item.key) != 0 && depth < 3) value = moduleDigest(path, site, depth);
    if (kBlockSites.count(item.key) != 0) value = blockDigest(path, site);
    text += "<" + item.key + ":" + value + ">";
  }
  return md5Hex(text);
}

}  // namespace

// Index entries of other kinds, such as "STYLE_" ones, get no line. A style bitmap still counts
// when a layer names it as its LAYERBITMAP.
std::vector<std::string> noteDigest(const std::string& path) {
  QvfileLoad load;
  Fileindex index;
  if (load.load_fileindex(path, index) != 0) return {};
  std::vector<ModuleItem> entries;
  index.get_fileindex_moduleitems(entries);
  std::vector<std::string> out;
  for (const ModuleItem& e : entries) {
    const long site = std::atol(e.value.c_str());
    if (starts_with(e.key, "PAGE")) {
      // Through the page record, so that keys the writer fills in compare
      // equal to their defaults.
      Pagefeature pf;
      PagefeatureReadFlag flags;
      flags.set_all(true);
      // The strokes are compared as the bytes of the TOTALPATH block, so they need not be read
      // into the page record.
      flags.totalpath_trails = false;
      if (load.load_pagefeature(path, pf, index, std::atoi(e.key.c_str() + 4), flags) != 0) {
        out.push_back(e.key + ":unreadable");
        continue;
      }
      std::vector<ModuleItem> items;
      pf.get_pagefeature(items);
      out.push_back(e.key + ":" + itemsDigest(path, items, 0));
    } else if (e.key == "FILE_FEATURE") {
      Filefeature ff;
      std::vector<ModuleItem> items;
      if (load.load_filefeature(path, index, ff) == 0) ff.get_filefeature(items, 0);
      out.push_back(e.key + ":" + itemsDigest(path, items, 0));
    } else if (starts_with(e.key, "LINKO_")) {
      // Through the link record: it writes every link key.
      FILE* fp = fopen(path.c_str(), "rb");
      std::vector<ModuleItem> items;
      const bool ok = fp != nullptr && read_moduleitem_from_file(fp, items, static_cast<int>(site));
      if (fp != nullptr) fclose(fp);
      Linkfeature link;
      if (ok) {
        link.set_linkfeature(items, path, false);
        link.get_linkfeature(items);
      }
      out.push_back("LINKO_:" + (ok ? itemsDigest(path, items, 0) : std::string("unreadable")));
    } else if (starts_with(e.key, "KEYWORD_") || starts_with(e.key, "TITLE_")) {
      // Cuts the key behind its first underscore: "KEYWORD_00010001" is listed as "KEYWORD_".
      out.push_back(e.key.substr(0, e.key.find('_') + 1) + ":" + moduleDigest(path, site, 0));
    } else if (e.key == "PDFSTYLELIST" || e.key == "COVER_1" || e.key == "COVER_2" || e.key == "COVER_3") {
      out.push_back(e.key + ":" + blockDigest(path, site));
    }
  }
  // Sorting removes the influence of the index order. Equal lines are kept, so a lost or doubled
  // keyword still shows.
  std::sort(out.begin(), out.end());
  return out;
}

std::string fileDigestWithoutPageIds(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return "";
  std::string bytes;
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) bytes.append(buffer, n);
  fclose(fp);
  const std::string tag = "<PAGEID:";
  for (size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1)) {
    // Overwriting in place keeps the length and all offsets: "<PAGEID:P1>" becomes "<PAGEID:**>".
    // A value without a closing '>' is masked to the end of the file.
    for (size_t k = at + tag.size(); k < bytes.size() && bytes[k] != '>'; ++k) bytes[k] = '*';
  }
  return md5Hex(bytes);
}

}  // namespace notetest
