// The cross-file merge session: pages and keywords of any number of source
// files appended to one destination that stays open for the whole session,
// with its index kept in memory and written once at the end. The
// destination's old index and tail stay in place until then, so the file
// reads as before until finish has written the new ones; abort and a failed
// finish cut it back to its length at begin. Also the destination creation
// and the index writer that the page copies between files share.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file_add_internal.h"
#include "qv_file_change_internal.h"
#include "qv_file_create_internal.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace {

// Any failure of stat counts as "does not exist", a missing parent directory as much as a missing
// file. A directory of that name counts as existing.
bool pathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Guards the operations that need an open destination. Abort does not call it, because it must
// also work on a session that is only partly set up.
bool sessionOpen(const CrossFileMergeSession& session) {
  if (session.active && session.dst_fp != nullptr) return true;
  LOG(ERROR) << "cross file merge session not active";
  return false;
}

}  // namespace

namespace qvadd {

// The order is fixed: header, FILE_FEATURE module, index, tail. Every return before `keep()` is a
// failure, so a new file is kept only once its index and tail are written.
int write_new_destination(const std::string& path, const std::string& kind,
                          const std::function<bool(FILE*&)>& writeFeature, const char* featureLog) {
  qvcreate::NewFile file(path);
  if (!file.open()) {
    LOG(ERROR) << " open file failed.-----errno:" << errnoText();
    return QV_ERR_OPEN;
  }
  if (!write_headerstr_to_file(file.fp(), kind + QVFILE_VERSION)) {
    LOG(ERROR) << "write_headerstr_to_file error";
    return QV_ERR_WRITE;
  }
  if (!writeFeature(file.fp())) {
    LOG(ERROR) << featureLog;
    return QV_ERR_WRITE;
  }
  // The site is a constant rather than a measured one: the header must fill exactly
  // QV_FILE_HEADER_SIZE bytes, and `writeFeature` must start its module right after it. Writing
  // anything in between would make this entry point to the wrong place.
  const std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", static_cast<uint32_t>(QV_FILE_HEADER_SIZE)}};
  const int code = writeIndexAndTail(file.fp(), entries, "write_moduleitem_to_file failed");
  if (code == QV_SUCCESS) file.keep();
  return code;
}

}  // namespace qvadd

// ---- Supporting functions

int create_merge_destination_file(std::string dst_file_path, Filefeature& filefeature, std::string target_file_type) {
  // An existing destination is accepted as it is; its kind, model and suffix are not compared with
  // the arguments. Otherwise the file is created under its final name.
  if (pathExists(dst_file_path)) return QV_SUCCESS;
  return create_merge_destination_file(dst_file_path, filefeature, target_file_type, dst_file_path);
}

// The directory and the suffix are checked on `dst_file_path`, while the file is written at
// `created_path`, so a caller can build it under another name and still have the final name
// checked.
int create_merge_destination_file(const std::string& dst_file_path, Filefeature& filefeature,
                                  const std::string& target_file_type, const std::string& created_path) {
  // Only a type that starts with "mark" gives a mark file; anything else, an empty string
  // included, gives a note.
  const std::string kind = starts_with(target_file_type, "mark") ? "mark" : "note";
  const int machine = convert_machine_type(filefeature.fetch_machine_type());
  if (!ensure_directory_for_file(dst_file_path)) {
    LOG(ERROR) << "ensure_directory_for_file error";
    return QV_ERR_MISSING_ELEMENT;
  }
  // The path is lowered first, so "/a/B.NOTE" passes for a note, while "/a/b.mark" is refused for
  // one.
  if (!ends_with(string_to_lower(dst_file_path), "." + kind)) {
    LOG(ERROR) << "para dst_file_path format error. must end with '." << kind << "'";
    return QV_ERR_INVALID_ARGUMENT;
  }
  // Accepts the machine codes 2 to 5; 1 and 6 are both refused.
  if (machine < 2 || machine > 5) {
    LOG(ERROR) << "ERROR para file_machine_type";
    return QV_ERR_INVALID_ARGUMENT;
  }
  // The source's record as it is, but for the site of its highlight block,
  // which the new file does not hold.
  Filefeature record = filefeature;
  record.HIGHLIGHTINFO = 0;
  return qvadd::write_new_destination(
      created_path, kind,
      [&](FILE*& fp) {
        std::vector<ModuleItem> items;
        record.get_filefeature(items, FILEFEATURE_ALL_KEYS);
        return write_moduleitem_to_file(fp, items, false);
      },
      "write_moduleitem_to_file failed");
}

// "rb+" opens an existing file for reading and writing without emptying it. `old_length` is set
// only on success; it is the length to which an abort later cuts the file back.
int open_file_for_cross_file_append(const std::string& path, FILE*& fp, int64_t& old_length) {
  fp = qv_fopen(path, "rb+");
  if (fp == nullptr) {
    LOG(ERROR) << "open merge dst file failed";
    return QV_ERR_OPEN;
  }
  int end = 0;
  if (!seek_to_filetail(fp, end)) {
    LOG(ERROR) << "read_fileindex_site_from_fp failed";
    closeStream(fp);
    return QV_ERR_WRITE;
  }
  old_length = end;
  return QV_SUCCESS;
}

// Ends an append: the index goes behind everything written so far, followed by its tail. Until
// this has run, nothing in the file refers to the appended modules.
int finalize_cross_file_index_write(FILE*& fp, Fileindex& index, bool sort) {
  if (fp == nullptr) {
    LOG(ERROR) << "finalize_cross_file_index_write fp is null";
    return QV_ERR_WRITE;
  }
  // Earlier reads through this stream may have left it anywhere; without the seek the index could
  // overwrite stored data.
  if (fseek(fp, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek end before index write failed";
    return QV_ERR_SEEK;
  }
  // Entries added during a session stand at the end of the index in the order of the calls, so key
  // order has to be restored before the write.
  if (sort) index.sort_fileindex_modules();
  return writeIndexAndTail(fp, index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
}

// Carries on after a failed close so that every source gets its turn, and logs the failure without
// returning it. The cached file records go too, so a later session reads them afresh.
void close_cross_file_merge_src_resources(CrossFileMergeSession& session) {
  for (auto& source : session.src_fp_by_path) {
    // An entry can hold null, because looking a path up in append_cross_file_merge_page creates it
    // before any stream is stored.
    if (source.second != nullptr && !qvfff(source.second, false, false, true)) {
      LOG(ERROR) << "close_cross_file_merge_src_resources fclose error";
    }
    source.second = nullptr;
  }
  session.src_fp_by_path.clear();
  session.src_filefeature_by_path.clear();
}

// ---- Session operations

int QvfileAdd::begin_cross_file_merge_session(std::string dst_file_path, Filefeature& filefeature,
                                              std::string target_file_type, CrossFileMergeSession& session) {
  // Starting over an active session would lose its open stream and the old length that abort
  // needs.
  if (session.active) {
    LOG(ERROR) << "cross file merge session already active";
    return QV_ERR_MISSING_ELEMENT;
  }
  // When this creates the file, the length taken below is that of the new, pageless file. An abort
  // then cuts back to that state and does not delete the file.
  int code = create_merge_destination_file(dst_file_path, filefeature, target_file_type);
  if (code != QV_SUCCESS) return code;
  Fileindex index;
  Filefeature destination;
  // The index is loaded while the file still ends in its old tail; from here on the session works
  // on the copy in memory.
  if (QvfileLoad().load_fileindex_filefeature(dst_file_path, index, destination) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_READ;
  }
  int64_t length = -1;
  code = open_file_for_cross_file_append(dst_file_path, session.dst_fp, length);
  if (code != QV_SUCCESS) {
    if (code == QV_ERR_WRITE) LOG(ERROR) << "strip_file_index_tail_for_append error";
    return code;
  }
  session.dst_index = index;
  session.dst_filefeature = destination;
  session.target_file_type = target_file_type;
  session.dst_file_path = dst_file_path;
  session.dst_old_length = length;
  // Set last, when path, length and index are all in place. A begin that fails earlier leaves the
  // session inactive, so an abort after it closes streams but cuts nothing.
  session.active = true;
  return QV_SUCCESS;
}

// Adds one page to the open destination. Its index entry is meant for `dst_index` in memory, so
// the page becomes visible in the file only after finish.
int QvfileAdd::append_cross_file_merge_page(CrossFileMergeSession& session, std::string src_file_path,
                                            Fileindex& src_index, int src_page_num, int dst_page_num,
                                            bool renew_pageid, std::string* out_pageid) {
  if (!sessionOpen(session)) return QV_ERR_MISSING_ELEMENT;
  // A second entry of one PAGE key would hide one of the two pages.
  if (session.dst_index.fetch_modulesii_site_for_page("PAGE", dst_page_num) >= 0) {
    LOG(ERROR) << "destination page already exists:" << dst_page_num;
    return QV_ERR_INVALID_ARGUMENT;
  }
  auto known = session.src_filefeature_by_path.find(src_file_path);
  if (known == session.src_filefeature_by_path.end()) {
    // Read through the caller's index of the source: the source's tail is
    // not needed (and is no tail while the source is this destination).
    Filefeature source;
    if (QvfileLoad().load_filefeature(src_file_path, src_index, source) != 0) {
      LOG(ERROR) << "load_filefeature error";
      return QV_ERR_FILEFEATURE_LOAD;
    }
    known = session.src_filefeature_by_path.emplace(src_file_path, source).first;
  }
  // A reference into the map, null on first use of this path. A stream stored through it stays
  // there for further pages of the same source, until finish or abort closes it.
  FILE*& src_fp = session.src_fp_by_path[src_file_path];
  const int srcMachine = convert_machine_type(known->second.fetch_machine_type());
  const int dstMachine = convert_machine_type(session.dst_filefeature.fetch_machine_type());
  // Different models mean different page sizes, so the page is redrawn, which needs the file
  // records of both sides. With matching models its blocks are copied directly.
  if (is_diff_machine_type(srcMachine, dstMachine) != 0) {
    return copy_cross_file_merge_page_by_redraw(session.dst_fp, src_fp, src_index, session.dst_index, known->second,
                                                session.dst_filefeature, src_file_path, src_page_num, dst_page_num,
                                                renew_pageid, out_pageid, true);
  }
  return copy_cross_file_merge_page_directly(session.dst_fp, src_fp, src_index, session.dst_index, src_file_path,
                                             src_page_num, dst_page_num, renew_pageid, session.target_file_type,
                                             out_pageid, true);
}

// Adds to a destination page those keywords of a source page whose text it does not have yet. The
// index in memory gets its entries in one go at the end, so a failure on the way leaves it without
// a partial set.
int QvfileAdd::append_cross_file_merge_keywords_only(CrossFileMergeSession& session, std::string dst_file_path,
                                                     std::string src_file_path, Fileindex& src_index,
                                                     int src_page_num, int dst_page_num, bool* added) {
  // Cleared first, so each early return reports that nothing was added, including the successful
  // ones.
  if (added != nullptr) *added = false;
  if (!sessionOpen(session)) return QV_ERR_MISSING_ELEMENT;
  // Only the destination page has an upper limit here, because it is written into new keys with a
  // fixed number of digits.
  if (src_page_num <= 0 || dst_page_num <= 0 || dst_page_num > kMaxKeyPage) {
    LOG(ERROR) << "invalid page num src=" << src_page_num << " dst=" << dst_page_num;
    return QV_ERR_INVALID_ARGUMENT;
  }
  // Page 12 gives "KEYWORD_0012". The rest of a key follows this prefix, so it can be carried over
  // below.
  const std::string srcPrefix = "KEYWORD_" + padding_zero_page(src_page_num, false);
  const std::string dstPrefix = "KEYWORD_" + padding_zero_page(dst_page_num, false);
  const int n = src_index.fetch_modulesiis_totalnum(srcPrefix);
  if (n <= 0) {
    LOG(WARNING) << "append_cross_file_merge_keywords_only: no keyword on source page " << src_page_num
                 << " file=" << src_file_path;
    return QV_SUCCESS;
  }
  // The destination's keyword texts are read by path: what this session
  // wrote must be in the file first.
  if (fflush(session.dst_fp) != 0) {
    LOG(ERROR) << "fflush before keyword read failed, errno=" << errno;
    return QV_ERR_WRITE;
  }
  // Holds the keyword texts known on the destination page, first those already there, then each
  // one copied.
  std::set<std::string> texts;
  std::vector<ModuleQvIndexItem> present;
  session.dst_index.assort_fileindex_modulesii(present, dstPrefix);
  for (const ModuleQvIndexItem& entry : present) {
    std::vector<ModuleItem> items;
    if (!read_moduleitem_from_file(session.dst_fp, items, static_cast<int>(entry.site))) {
      LOG(ERROR) << "read_moduleitem_from_file error for keyword on page " << dst_page_num;
      return QV_ERR_READ;
    }
    Keywordfeature keyword;
    // "KEYWORD_" has 8 characters, so the four after it are the page: "KEYWORD_00120345" gives
    // "0012" and then 12.
    if (keyword.set_keywordfeature(items, dst_file_path, atoi(entry.key.substr(8, 4).c_str())) != 0) {
      LOG(ERROR) << "set_keywordfeature error for keyword on page " << dst_page_num;
      return QV_ERR_MODULE_READ;
    }
    texts.insert(keyword.KEYWORD);
  }
  std::vector<ModuleItem> sourceKeys;
  src_index.assort_fileindex_moduleitem_no_sort(sourceKeys, srcPrefix);
  // The loop pairs keyword number i with sourceKeys[i - 1], so the keys must stand in the order by
  // which the loader counts.
  sort_moduleitem_asc(sourceKeys);
  if (sourceKeys.empty()) {
    LOG(WARNING) << "append_cross_file_merge_keywords_only: keyword index empty on source page " << src_page_num;
    return QV_SUCCESS;
  }
  // With fewer keys than `n` the loop would index past the end of `sourceKeys`; with another count
  // of either kind, a keyword could get a wrong key.
  if (static_cast<int>(sourceKeys.size()) != n) {
    LOG(ERROR) << "append_cross_file_merge_keywords_only: keyword index count mismatch page=" << src_page_num;
    return QV_ERR_MODULE_READ;
  }
  std::vector<ModuleItem> entries;
  QvfileLoad load;
  for (int i = 1; i <= n; ++i) {
    Keywordfeature keyword;
    if (load.load_page_keywordfeature(keyword, src_index, src_file_path, src_page_num, i) != 0) {
      LOG(ERROR) << "load_page_keywordfeature error src_page=" << src_page_num << " keyword_num=" << i;
      return qvadd::kKeywordUnreadable;
    }
    // Compares text only, not position. With "b" on the destination and "a", "b", "a" on the
    // source, just the first "a" is copied: "b" was there before, and the second "a" finds the
    // first in `texts`.
    if (texts.count(keyword.KEYWORD) != 0) continue;
    // The keywords above were read through this same stream. C requires a positioning call between
    // reading and writing on an update stream, and the new block must go at the end.
    if (session.dst_fp == nullptr || fseek(session.dst_fp, 0, SEEK_END) != 0) {
      LOG(ERROR) << "fseek error";
      return QV_ERR_SEEK;
    }
    // Taken before the write, since the module that follows must name where the text block starts.
    const int textSite = stream_site(session.dst_fp);
    if (!write_data_to_file(session.dst_fp, keyword.KEYWORD.data(), keyword.KEYWORDLEN)) {
      LOG(ERROR) << "write_data_to_file failed for keyword";
      return QV_ERR_WRITE;
    }
    // The record keeps 0 as its page, as create_keyword writes it; the real page is in the index
    // key.
    keyword.KEYWORDPAGE = 0;
    keyword.KEYWORDSITE = textSite;
    std::vector<ModuleItem> items;
    keyword.get_keywordfeature(items);
    const int site = stream_site(session.dst_fp);
    if (!write_moduleitem_to_file(session.dst_fp, items, false)) {
      LOG(ERROR) << "write_moduleitem_to_file failed for keyword";
      return QV_ERR_WRITE;
    }
    // Only the page part changes: "KEYWORD_00030456" copied to page 12 becomes "KEYWORD_00120456".
    // The value is the site of the module, not that of the text.
    const std::string& key = sourceKeys[static_cast<size_t>(i) - 1].key;
    entries.push_back({dstPrefix + key.substr(srcPrefix.size()), std::to_string(site)});
    texts.insert(keyword.KEYWORD);
  }
  if (fseek(session.dst_fp, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek error";
    return QV_ERR_SEEK;
  }
  if (entries.empty()) {
    LOG(INFO) << "append_cross_file_merge_keywords_only: all keywords already exist on dst page " << dst_page_num
              << ", skip";
    return QV_SUCCESS;
  }
  // Reached only when every new keyword has been written. Bytes from a call that failed earlier
  // stay in the file without an entry, until an abort cuts them off.
  session.dst_index.append_moduleitems_tail(entries);
  if (added != nullptr) *added = true;
  return QV_SUCCESS;
}

// Writes the index kept in memory and ends the session. The sources are closed whatever the
// result, as no more pages can follow.
int QvfileAdd::finish_cross_file_merge_session(CrossFileMergeSession& session) {
  if (!sessionOpen(session)) return QV_ERR_MISSING_ELEMENT;
  const int code = finalize_cross_file_index_write(session.dst_fp, session.dst_index, true);
  close_cross_file_merge_src_resources(session);
  if (code != QV_SUCCESS) {
    // Undoes all that the session appended, not just the index. Its own call to close the sources
    // then finds empty maps. `code` still holds the reason and is what the caller gets.
    abort_cross_file_merge_session(session);
    return code;
  }
  session.dst_fp = nullptr;
  session.active = false;
  return QV_SUCCESS;
}

// Also accepts a session that never became active: streams are closed if there are any, and the
// file is left alone.
void QvfileAdd::abort_cross_file_merge_session(CrossFileMergeSession& session) {
  close_cross_file_merge_src_resources(session);
  // Closing comes before the cut, because it flushes buffered bytes; a stream closed afterwards
  // could write them behind the old tail again.
  if (session.dst_fp != nullptr && !qvfff(session.dst_fp, false, false, true)) {
    LOG(ERROR) << "abort_cross_file_merge_session fclose error";
  }
  session.dst_fp = nullptr;
  // What the session appended goes again: the file ends in its old tail.
  if (session.active) cutBack(session.dst_file_path, session.dst_old_length);
  // A second abort therefore cuts nothing, which matters if the file has since grown by other
  // means.
  session.active = false;
}
