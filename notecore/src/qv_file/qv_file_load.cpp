// The reader's file opening, index and module loading, page lookups and
// file-level queries. Every operation opens its own read-only stream and
// closes it on every path; a failed final close turns the result into 25.
#include "qv_file/qv_file_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "tools/ulog.h"

namespace {

// First version whose files end with the "tail" tag.
const char* const TAIL_TAG_VERSION = "QV_FILE_VER_20230015";
// Code of a layer record that refused its items or bitmap block.
constexpr int QV_ERR_LAYER_RECORD = 34;

// Text of `bytes` up to its first zero byte.
std::string textUpToZero(const char* bytes, size_t n) { return std::string(bytes, strnlen(bytes, n)); }

// Closes a stream that is still open; a failed close logs and gives 25 in
// place of `code`.
int closeStream(FILE*& fp, int code) {
  if (fp == nullptr) return code;
  const int rc = fclose(fp);
  fp = nullptr;
  if (rc != 0) {
    LOG(ERROR) << "fclose error";
    return QV_ERR_CLOSE;
  }
  return code;
}

// Owns a stream for one operation: whatever path leaves the scope, the
// stream is closed (the explicit close of the success path reports failure).
class ReadStream {
 public:
  ReadStream() = default;
  ~ReadStream() {
    if (fp_ != nullptr) fclose(fp_);
  }
  ReadStream(const ReadStream&) = delete;
  ReadStream& operator=(const ReadStream&) = delete;
  bool open(const std::string& path) {
    fp_ = fopen(path.c_str(), "rb");
    return fp_ != nullptr;
  }
  FILE*& fp() { return fp_; }
  // Close at the end of an operation; 25 when the close fails.
  int finish(int code) { return closeStream(fp_, code); }

 private:
  FILE* fp_ = nullptr;
};

// Zeroed buffer of n bytes, or null.
std::unique_ptr<char[]> zeroed(size_t n) { return std::unique_ptr<char[]>(new (std::nothrow) char[n]()); }

void logErrno(const char* text, const char* second) {
  const int err = errno;
  LOG(ERROR) << text << err << second << strerror(err);
}

bool readU32(FILE* fp, uint32_t& v) {
  unsigned char raw[4];
  errno = 0;
  if (fread(raw, 1, 4, fp) != 4) return false;
  v = qv::decodeFixed32(raw);
  return true;
}

// The tail rule of every loader: read the version after the type tag; when
// `requireKnown`, refuse versions outside QVFILE_HISTORY_VERSIONS; when the
// version is not below `tagFrom`, the 4 bytes at end - 8 must be "tail";
// then read the index site from the last 4 bytes and the index block there.
// The stream stays open for the caller.
int readIndexThroughTail(FILE*& fp, char* tailBuf, char* versionBuf, bool requireKnown, const std::string& tagFrom,
                         Fileindex& fileindex) {
  if (fseeko(fp, 4, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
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
  if (version < tagFrom) {
    if (fseeko(fp, -4, SEEK_END) != 0) {
      logErrno("fseek failed-----errno:", "errmsg:");
      return QV_ERR_SEEK;
    }
  } else {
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
      return QV_ERR_INDEX_OR_TAIL;
    }
  }
  uint32_t site = 0;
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
  if (!in.open(path)) {
    logErrno("open file failed-----errno:", ",errmsg:");
    return QV_ERR_OPEN;
  }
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
  const int code = in.finish(QV_SUCCESS);
  if (code == QV_SUCCESS) header = textUpToZero(buf.get(), QV_FILE_HEADER_SIZE);
  return code;
}

// ---- Module loading

int QvfileLoad::load_filefeature(std::string path, Filefeature& filefeature) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) return QV_ERR_INDEX_LOAD;
  return load_filefeature(path, fileindex, filefeature);
}

int QvfileLoad::load_filefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature) {
  const int site = fileindex.fetch_module_site_by_key("FILE_FEATURE");
  if (site < 1) {
    LOG(ERROR) << "filefeature not exist";
    return QV_ERR_NO_FILEFEATURE;
  }
  ReadStream in;
  if (!in.open(path)) {
    logErrno("open file failed-----errno:", "errmsg:");
    return QV_ERR_OPEN;
  }
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(in.fp(), items, site)) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return in.finish(QV_ERR_READ);
  }
  filefeature.set_filefeature(items);
  return in.finish(QV_SUCCESS);
}

namespace {

// Reads the page module at `site` into the record, which reads the stroke
// block itself when the flags ask for it.
int readPageModule(const std::string& path, int site, Pagefeature& pagefeature, PagefeatureReadFlag& flags) {
  ReadStream in;
  if (!in.open(path)) {
    logErrno("open file failed-----errno:", ",errmsg:");
    return QV_ERR_OPEN;
  }
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(in.fp(), items, site)) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return in.finish(QV_ERR_READ);
  }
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

int loadOneOpen(const std::string& path, Fileindex& fileindex, int pagenum, const OneOpenPlan& plan) {
  std::unique_ptr<char[]> tailBuf = zeroed(5);
  std::unique_ptr<char[]> versionBuf = zeroed(QVFILE_VERSION.size() + 1);
  if (!tailBuf || !versionBuf) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  ReadStream in;
  if (!in.open(path)) {
    logErrno("open file failed-----errno:", ",errmsg:");
    return QV_ERR_OPEN;
  }
  int code = readIndexThroughTail(in.fp(), tailBuf.get(), versionBuf.get(), false, plan.tagFrom, fileindex);
  if (code != QV_SUCCESS) return in.finish(code);
  std::vector<ModuleItem> items;
  if (plan.filefeature != nullptr) {
    const int site = fileindex.fetch_module_site_by_key("FILE_FEATURE");
    if (site < 1) {
      LOG(ERROR) << "filefeature not exist";
      return in.finish(QV_ERR_NO_FILEFEATURE);
    }
    if (!read_moduleitem_from_file(in.fp(), items, site)) {
      LOG(ERROR) << "read_moduleitem_from_file error";
      return in.finish(QV_ERR_READ);
    }
    plan.filefeature->set_filefeature(items);
  }
  if (plan.pagefeature != nullptr) {
    const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
    if (site < 1) {
      LOG(ERROR) << plan.pageAbsentLine << pagenum;
      return in.finish(QV_ERR_MISSING_ELEMENT);
    }
    if (!read_moduleitem_from_file(in.fp(), items, site)) {
      LOG(ERROR) << "read_moduleitem_from_file error";
      return in.finish(QV_ERR_READ);
    }
    // The record reads the stroke block through a stream of its own.
    if (plan.pagefeature->set_pagefeature(items, path, *plan.flags) != QV_SUCCESS) {
      LOG(ERROR) << "set_pagefeature error";
      return in.finish(QV_ERR_READ);
    }
  }
  return in.finish(QV_SUCCESS);
}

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

int QvfileLoad::load_pagefeature(std::string path, Pagefeature& pagefeature, int pagenum, PagefeatureReadFlag& flags) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
  if (site < 1) {
    LOG(ERROR) << "page moudle not exist:" << pagenum;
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

int QvfileLoad::fetch_pagefeature_old1(std::string path, Pagefeature& pagefeature, int pagenum) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  const int site = fileindex.fetch_modulesii_site_for_page("PAGE", pagenum);
  if (site < 1) {
    LOG(ERROR) << "page data not exist:" << pagenum;
    return QV_ERR_MISSING_ELEMENT;
  }
  ReadStream in;
  if (!in.open(path)) {
    logErrno("open file failed-----errno:", ",errmsg:");
    return QV_ERR_OPEN;
  }
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(in.fp(), items, site)) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return in.finish(QV_ERR_READ);
  }
  pagefeature.set_pagefeature_old_1(items, path);
  return in.finish(QV_SUCCESS);
}

int QvfileLoad::load_fileindex_filefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature) {
  return loadOneOpen(path, fileindex, 0, {TAIL_TAG_VERSION, &filefeature, nullptr, nullptr, ""});
}

int QvfileLoad::load_fileindex_pagefeature(std::string path, Fileindex& fileindex, Pagefeature& pagefeature,
                                           int pagenum) {
  PagefeatureReadFlag flags = allFlags(true);
  return loadOneOpen(path, fileindex, pagenum,
                     {QVFILE_VERSION.c_str(), nullptr, &pagefeature, &flags, "no page data find:"});
}

int QvfileLoad::load_fileindex_filefeature_pagefeature(std::string path, Fileindex& fileindex,
                                                       Filefeature& filefeature, Pagefeature& pagefeature,
                                                       int pagenum) {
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
  PagefeatureReadFlag flags = allFlags(false);
  return load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, pagefeature, pagenum, flags);
}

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
  if (site == 0) return QV_SUCCESS;  // the page has no such layer
  ReadStream in;
  if (!in.open(path)) {
    logErrno("open file failed-----errno:", ",errmsg:");
    return QV_ERR_OPEN;
  }
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(in.fp(), items, site)) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return in.finish(QV_ERR_READ);
  }
  if (layerfeature.set_layerfeature(items, path) != QV_SUCCESS) {
    LOG(ERROR) << "set_layerfeature error";
    return in.finish(QV_ERR_LAYER_RECORD);
  }
  return in.finish(QV_SUCCESS);
}

int QvfileLoad::load_layersfeature(std::string path, Layerfeature& mainlayer, Layerfeature& layer1,
                                   Layerfeature& layer2, Layerfeature& layer3, Layerfeature& bglayer,
                                   Pagefeature pagefeature) {
  struct Step {
    const char* name;
    Layerfeature& record;
    const char* failure;
  };
  const Step steps[] = {{"MAINLAYER", mainlayer, "load mainlayer error"},
                        {"LAYER1", layer1, "load layer1 error"},
                        {"LAYER2", layer2, "load layer2 error"},
                        {"LAYER3", layer3, "load layer3 error"},
                        {"BGLAYER", bglayer, "load bglayer error"}};
  for (const Step& step : steps) {
    if (load_layerfeature(path, step.record, pagefeature, step.name) != QV_SUCCESS) {
      LOG(ERROR) << step.failure;
      return QV_ERR_LAYER_LOAD;
    }
  }
  return QV_SUCCESS;
}

// ---- Page lookups and page lists

namespace {

// Page number of a "PAGE<n>" key; false when no decimal number follows.
bool pageNumberOfKey(const std::string& key, int& number) {
  if (key.size() <= 4 || key.size() > 4 + 9) return false;
  int n = 0;
  for (size_t i = 4; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    n = n * 10 + (key[i] - '0');
  }
  number = n;
  return true;
}

// PAGEID of a page read through the index into a fresh record.
int loadPageId(QvfileLoad& loader, const std::string& path, Fileindex& fileindex, int pagenum, std::string& pageid) {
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
  const int start = pagenum > 1 ? pagenum : 1;
  std::string found;
  if (loadPageId(loader, path, fileindex, start, found) == QV_SUCCESS && found == pageid) return start;
  std::vector<ModuleItem> pages;
  fileindex.assort_fileindex_moduleitem(pages, "PAGE");
  sort_moduleitem_asc(pages);
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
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

}  // namespace

int QvfileLoad::get_pagenum_by_pageid(std::string path, std::string pageid, int pagenum) {
  if (pageid.empty()) {
    LOG(ERROR) << "pageid empty";
    return 0;
  }
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return 0;
  }
  return searchPageId(*this, fileindex, path, pageid, pagenum, nullptr, "load_pagefeature error ");
}

int QvfileLoad::get_pagenum_by_pageid(Fileindex& fileindex, std::string path, std::string pageid, int pagenum) {
  if (pageid.empty()) {
    LOG(ERROR) << "pageid empty";
    return 0;
  }
  return searchPageId(*this, fileindex, path, pageid, pagenum, nullptr, "load_pagefeature error ");
}

int QvfileLoad::get_pagenum_by_pageid_with_stopflag(QvCommon* common, std::string path, std::string pageid,
                                                    int pagenum) {
  if (!is_q_series_note(path)) {
    LOG(ERROR) << "not Qseries Note Format";
    return 0;
  }
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return 0;
  }
  return searchPageId(*this, fileindex, path, pageid, pagenum, common, "load_pagefeature error");
}

std::string QvfileLoad::get_pageid_by_pagenum(std::string path, Fileindex& fileindex, int pagenum) {
  std::string pageid = "none";
  if (pagenum <= 0) return pageid;
  if (loadPageId(*this, path, fileindex, pagenum, pageid) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error " << pagenum;
    return "none";
  }
  return pageid;
}

int QvfileLoad::get_file_pages_num(std::string path) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return -1;
  }
  return fileindex.fetch_modulesiis_totalnum("PAGE");
}

std::vector<int> QvfileLoad::get_file_pages(std::string path) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return {};
  }
  return fileindex.get_all_page_nums();
}

std::string QvfileLoad::get_page_layerinfo(std::string path, int pagenum) {
  if (pagenum < 1) {
    LOG(ERROR) << "illegal para pagenum:" << pagenum;
    return "none";
  }
  PagefeatureReadFlag flags;
  flags.layerinfo = true;
  Pagefeature pagefeature;
  if (load_pagefeature(path, pagefeature, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return "none";
  }
  return pagefeature.LAYERINFO;
}

std::string QvfileLoad::get_page_layerseq(std::string path, int pagenum) {
  PagefeatureReadFlag flags;
  flags.layerseq = true;
  Pagefeature pagefeature;
  if (load_pagefeature(path, pagefeature, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return "nolayer";
  }
  return pagefeature.LAYERSEQ;
}

int QvfileLoad::get_page_orientation(std::string path, int pagenum) {
  PagefeatureReadFlag flags;
  flags.orientation = true;
  Pagefeature pagefeature;
  if (load_pagefeature(path, pagefeature, pagenum, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return -1;
  }
  return pagefeature.ORIENTATION;
}


// ---- File-level queries

namespace {

void logBlockErrno(const char* text, const RecordBlockRead& r, const char* separator) {
  LOG(ERROR) << text << record_errno_text(r.err, separator);
}

}  // namespace

int QvfileLoad::get_file_dirtypages(std::string path) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) return 0;
  const int value = fileindex.fetch_module_site_by_key("DIRTY");
  return value == -1 ? 0 : value;
}

std::vector<std::string> QvfileLoad::get_pdfstyle_list(std::string path) {
  std::vector<std::string> names;
  struct stat st;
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
  switch (r.stage) {
    case RecordBlockStage::Open:
      logBlockErrno("open file failed-----errno:", r, "errmsg:");
      return names;
    case RecordBlockStage::SeekEnd:
    case RecordBlockStage::SeekSite:
      logBlockErrno("fseek failed-----errno:", r, "errmsg:");
      break;
    case RecordBlockStage::ShortFile:
    case RecordBlockStage::LengthRead:
      logBlockErrno("read pdfstyle_len error-----errno:", r, ",errmsg:");
      break;
    case RecordBlockStage::Alloc:
      LOG(ERROR) << "malloc error";
      break;
    case RecordBlockStage::LengthPastEnd:
    case RecordBlockStage::BytesRead:
      logBlockErrno("read pdfstyle_buff_ptr error-----errno:", r, ",errmsg:");
      break;
    case RecordBlockStage::Done: {
      const std::string text(reinterpret_cast<const char*>(r.data.get()));
      // Only the first word counts.
      const size_t begin = text.find_first_not_of(" \t\n\v\f\r");
      if (begin != std::string::npos) {
        const size_t end = text.find_first_of(" \t\n\v\f\r", begin);
        names = split_string(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin), ",");
      }
      break;
    }
  }
  if (r.closeFailed) LOG(ERROR) << "fclose error";
  return names;
}

std::string QvfileLoad::get_highlight_info(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    return "none";
  }
  const int site = filefeature.HIGHLIGHTINFO;
  if (site <= 0) return "none";
  const RecordBlockRead r = read_record_block(path, site, true);
  std::string answer = "none";
  switch (r.stage) {
    case RecordBlockStage::Open:
      logBlockErrno("open file failed-----errno:", r, ",errmsg:");
      return answer;
    case RecordBlockStage::SeekEnd:
    case RecordBlockStage::SeekSite:
      logBlockErrno("fseek failed-----errno:", r, "errmsg:");
      break;
    case RecordBlockStage::ShortFile:
      LOG(ERROR) << "highlightinfo site error";
      break;
    case RecordBlockStage::LengthRead:
      logBlockErrno("read totalpath length error-----errno:", r, ",errmsg:");
      break;
    case RecordBlockStage::Alloc:
      LOG(ERROR) << "pHighLighInfo malloc error";
      break;
    case RecordBlockStage::LengthPastEnd:
    case RecordBlockStage::BytesRead:
      LOG(ERROR) << "read highlightinfo error";
      break;
    case RecordBlockStage::Done:
      answer = base64().decode(std::string(reinterpret_cast<const char*>(r.data.get())));
      break;
  }
  if (r.closeFailed) LOG(ERROR) << "fclose error";
  return answer;
}

int QvfileLoad::get_final_operate_pagenum(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) return 1;
  return filefeature.FINALOPERATION_PAGE;
}

int QvfileLoad::get_mark_file_parse_type(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature failed";
    return 0;
  }
  return filefeature.FILE_PARSE_TYPE;
}

int QvfileLoad::get_app_file_version(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    return 0;
  }
  return filefeature.APP_VERSION;
}

int QvfileLoad::get_file_recogn_type(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature failed";
    return -1;
  }
  return filefeature.FILE_RECOGN_TYPE;
}

std::string QvfileLoad::get_file_recogn_language(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature failed";
    return "none";
  }
  return filefeature.FILE_RECOGN_LANGUAGE;
}

std::string QvfileLoad::get_final_pdfstyle(std::string path) {
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != QV_SUCCESS) return "none";
  return filefeature.PDFSTYLE;
}
