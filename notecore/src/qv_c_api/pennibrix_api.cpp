#include "qv_c_api/pennibrix_api.h"

#include <string>

#include "qv_basic/qv_drawing.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "pennibrix_api_internal.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

// One page key of page `page`, through a page read that asks only for it;
// false after "load_pagefeature error." and the page number.
bool read_page_keys(const std::string& path, int page, PagefeatureReadFlag flags, Pagefeature& record) {
  if (QvfileLoad().load_pagefeature(path, record, page, flags) == QV_SUCCESS) return true;
  LOG(ERROR) << "load_pagefeature error." << page;
  return false;
}

}  // namespace

using qvapi::MemberLog;

int PennibrixApi::fetch_page_recogn_type(std::string path, int page) {
  MemberLog log("fetch_page_recogn_type");
  if (page < 1) {
    LOG(ERROR) << "para page_num error";
    return -1;
  }
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.recogntype = true;
  if (!read_page_keys(path, page, flags, record)) return -1;
  LOG(INFO) << "recogn type:" << record.RECOGNTYPE;
  return record.RECOGNTYPE;
}

int PennibrixApi::get_page_recogn_file_status(std::string path, int page, bool log) {
  MemberLog member("get_page_recogn_file_status", log);
  if (page < 1) {
    LOG(ERROR) << "para page_num error";
    return -1;
  }
  if (log) LOG(INFO) << "page_num:" << page;
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.recognfilestatus = true;
  if (!read_page_keys(path, page, flags, record)) return -1;
  if (log) LOG(INFO) << "recogn file status:" << record.RECOGNFILESTATUS;
  return record.RECOGNFILESTATUS;
}

int PennibrixApi::fetch_file_recogn_type(std::string path) {
  MemberLog log("fetch_file_recogn_type");
  LOG(INFO) << "file_path:" << path;
  const int type = QvfileLoad().get_file_recogn_type(path);
  LOG(INFO) << "file recogn type:" << type;
  return type;
}

std::string PennibrixApi::fetch_file_recogn_language(std::string path) {
  MemberLog log("fetch_file_recogn_language");
  LOG(INFO) << "file_path:" << path;
  const std::string language = QvfileLoad().get_file_recogn_language(path);
  LOG(INFO) << "file recogn language:" << language;
  return language;
}

std::string PennibrixApi::fetch_fileid(std::string path) {
  Filefeature filefeature;
  if (QvfileLoad().load_filefeature(path, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_filefeature error";
    return "";
  }
  if (filefeature.FILE_ID == "none") {
    LOG(ERROR) << "fileid not set.";
    return "";
  }
  LOG(INFO) << "fileid:" << filefeature.FILE_ID;
  return filefeature.FILE_ID;
}

std::string PennibrixApi::fetch_pageid(std::string path, int page) {
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.pageid = true;
  if (!read_page_keys(path, page, flags, record)) return "";
  if (record.PAGEID == "none") {
    LOG(ERROR) << "pageid not set." << page;
    return "";
  }
  return record.PAGEID;
}

FilePageIdResult PennibrixApi::get_file_pageid_list(std::string path) {
  FilePageIdResult result;
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    result.code = QV_ERR_NOT_EXIST_OR_OPEN;
    return result;
  }
  QvfileLoad loader;
  Fileindex fileindex;
  const int rc = loader.load_fileindex(path, fileindex);
  if (rc != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error, code:" << rc;
    result.code = rc;
    return result;
  }
  result.pages = get_file_pageid_pairs(path, fileindex, loader, {});
  return result;
}

PageInfoForRecogn PennibrixApi::fetch_pageinfo_for_recogn(std::string path, int mode) {
  QV_TIMER timer;
  PageInfoForRecogn result;
  QvfileLoad loader;
  Fileindex fileindex;
  Filefeature filefeature;
  if (loader.load_fileindex_filefeature(path, fileindex, filefeature) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature error";
  } else if (filefeature.FILE_RECOGN_TYPE != 1) {
    LOG(ERROR) << "this is not a recogn file, just a normal file";
  } else {
    // Page numbers may have gaps: the walk takes the pages the index names.
    for (int page : fileindex.get_all_page_nums()) {
      Pagefeature record;
      PagefeatureReadFlag flags;
      flags.recognstatus = flags.pageid = flags.recognfilestatus = true;
      if (loader.load_pagefeature(path, record, fileindex, page, flags) != QV_SUCCESS) {
        LOG(ERROR) << "load_pagefeature error." << page;
        break;
      }
      const bool chosen = record.RECOGNFILESTATUS == 1 &&
                          ((mode == 1 && record.RECOGNSTATUS == 1) || (mode == 0 && record.RECOGNSTATUS != 1));
      if (chosen) {
        result = {filefeature.FILE_ID, record.PAGEID, page};
        break;
      }
    }
  }
  LOG(INFO) << "fetch_pageinfo_for_recogn cost time:" << timer.duration();
  return result;
}

void PennibrixApi::free_zx_eraser_cimage() { releaseEraseTrailBigImageFindByBit(); }

// ---- Recognition setters -------------------------------------------------------

namespace {

// The path and page checks the page setters share.
bool page_args_ok(const std::string& path, int page) {
  if (path.empty()) {
    LOG(ERROR) << "para file_path empty";
    return false;
  }
  if (page < 1) {
    LOG(ERROR) << "para page_num error";
    return false;
  }
  return true;
}

}  // namespace

bool PennibrixApi::set_page_recogn_type(std::string path, int page, int type) {
  MemberLog log("set_page_recogn_type");
  if (!page_args_ok(path, page)) return false;
  if (type != 0 && type != 1) {
    LOG(ERROR) << "para recogn_type error " << type;
    return false;
  }
  LOG(INFO) << "file_path:" << path << " page_num:" << page << " recogn_type:" << type;
  if (!QvfileChange().set_page_recogn_type(path, page, type)) {
    LOG(ERROR) << "set_page_recogn_type error";
    return false;
  }
  return true;
}

bool PennibrixApi::set_page_recogn_file_status(std::string path, int page, int status) {
  MemberLog log("set_page_recogn_file_status");
  if (!page_args_ok(path, page)) return false;
  if (status < 0 || status > 3) {
    LOG(ERROR) << "para recogn_file_status error " << status;
    return false;
  }
  LOG(INFO) << "file_path:" << path << " page_num:" << page << " recogn_file_status:" << status;
  if (!QvfileChange().set_page_recogn_file_status(path, page, status)) {
    LOG(ERROR) << "set_page_recogn_file_status error";
    return false;
  }
  return true;
}

bool PennibrixApi::set_page_recogn_language(std::string path, int page, std::string language) {
  MemberLog log("set_page_recogn_language");
  if (!page_args_ok(path, page)) return false;
  if (language.empty()) {
    LOG(ERROR) << "para recogn_language error ";
    return false;
  }
  LOG(INFO) << "file_path:" << path << " page_num:" << page << " recogn_language:" << language;
  if (!QvfileChange().set_page_recogn_language(path, page, language)) {
    LOG(ERROR) << "set_page_recogn_language error";
    return false;
  }
  return true;
}

bool PennibrixApi::set_file_recogn_type(std::string path, int type) {
  MemberLog log("set_file_recogn_type");
  if (path.empty()) {
    LOG(ERROR) << "file path empty";
    return false;
  }
  LOG(INFO) << " file_path:" << path << " recogn_type:" << type;
  return QvfileChange().set_file_recogn_type(path, type);
}

bool PennibrixApi::set_file_recogn_language(std::string path, std::string language) {
  MemberLog log("set_file_recogn_language");
  if (path.empty()) {
    LOG(ERROR) << "file path empty";
    return false;
  }
  if (language.empty()) {
    LOG(ERROR) << "recogn language empty";
    return false;
  }
  LOG(INFO) << " file_path:" << path << " recogn_language:" << language;
  return QvfileChange().set_file_recogn_language(path, language);
}

int PennibrixApi::collect_file_differences_by_page_id(std::string path1, std::string path2, uint64_t enabled_mask,
                                                      PageIdCompareResult& result, std::string& error) {
  CompareOption option;
  option.enabled_mask = enabled_mask;
  return ::collect_file_differences_by_page_id(path1, path2, option, result, error);
}

int PennibrixApi::collect_file_differences_by_page_no(std::string path1, std::string path2, uint64_t enabled_mask,
                                                      PageNoCompareResult& result, std::string& error) {
  CompareOption option;
  option.enabled_mask = enabled_mask;
  return ::collect_file_differences_by_page_no(path1, path2, option, result, error);
}

bool PennibrixApi::compare_file_cover(std::string path1, std::string path2) {
  if (path1.empty() || path2.empty()) {
    LOG(ERROR) << "file path is empty";
    return false;
  }
  LOG(INFO) << "compare_file_cover Begin.//////////";
  QV_TIMER timer;
  const bool same = ::compare_file_cover(path1, path2);
  LOG(INFO) << "compare_file_cover End.////////// cost time:" << timer.duration()
            << ", result: " << (same ? "true" : "false");
  return same;
}

int PennibrixApi::merge_files_by_page_id_list(std::string destination,
                                              std::vector<std::pair<std::string, std::string>> picks,
                                              std::string cover_source) {
  return merge_files_by_page_id_list_process(destination, picks, cover_source);
}

int PennibrixApi::merge_files_by_page_no_list(std::string destination, std::vector<std::pair<std::string, int>> picks,
                                              std::string cover_source) {
  return merge_files_by_page_no_list_process(destination, picks, cover_source);
}
