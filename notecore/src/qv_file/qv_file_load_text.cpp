// The reader's titles, keywords and links (found through their index keys)
// and the page data blocks (recognition text and file, external links, ID
// table). Every operation opens its own read-only stream and closes it on
// every path; a failed final close turns the result into 25. Stored sites and
// lengths are checked against the file's size, in 64-bit arithmetic, before
// anything is allocated or read.
#include "qv_file/qv_file_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file/qv_file_load_text.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file_load_internal.h"
#include "tools/ulog.h"

namespace {

// Annotation keys start with one of these prefixes, followed by four page characters and the rest
// of the key. In a key that starts with TITLE_0012 the page is 12.
const char* const TITLE_PREFIX = "TITLE_";
const char* const KEYWORD_PREFIX = "KEYWORD_";
const char* const LINKO_PREFIX = "LINKO_";
const char* const LINKI_PREFIX = "LINKI_";
// Width of the page field that follows the prefix of an annotation key.
constexpr size_t PAGE_FIELD_WIDTH = 4;
// Chunk of the recognition-file copy.
constexpr size_t RECOGN_COPY_CHUNK = 1024 * 1024;

bool pathExists(const std::string& path) {
  // An empty path is refused without asking the system. The test shows that the name exists, not
  // that it is a regular file or can be read.
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

using qv_load::closeStream;
using qv_load::logErrno;
using qv_load::ReadStream;
using qv_load::readU32;
using qv_load::textUpToZero;
using qv_load::zeroed;

// Size of an open stream (its end position), or -1.
int64_t streamSize(FILE* fp) { return qv_stream_size(fp); }

// Site written in an index pair's value; -1 (which every reader refuses) when
// the text is not a 32-bit decimal number.
int pairSite(const ModuleItem& pair) {
  // The value is text from the file, so it is parsed and not assumed to be a number.
  int site = -1;
  if (!parse_leading_int(pair.value, site)) return -1;
  return site;
}

// Page number in the four characters after the prefix of an annotation key.
bool keyPage(const std::string& key, size_t prefixLen, int& page) {
  // The key must reach the end of the page field: with the eight characters of KEYWORD_ it needs
  // at least twelve. A shorter key has no page, and `page` is then left alone.
  if (key.size() < prefixLen + PAGE_FIELD_WIDTH) return false;
  return parse_leading_int(key.substr(prefixLen, PAGE_FIELD_WIDTH), page);
}

// The four page characters of an annotation key, as stored.
std::string keyPageField(const std::string& key, size_t prefixLen) {
  // A key that is too short gives an empty field, so positionInPage would then compare by prefix
  // alone.
  return key.size() < prefixLen + PAGE_FIELD_WIDTH ? std::string() : key.substr(prefixLen, PAGE_FIELD_WIDTH);
}


// Index pairs whose key begins with `prefix`, in index order.
std::vector<ModuleItem> selectPairs(Fileindex& index, const std::string& prefix) {
  // The pairs are copies, so callers can sort or filter them without disturbing the index.
  std::vector<ModuleItem> pairs;
  index.assort_fileindex_moduleitem_no_sort(pairs, prefix);
  return pairs;
}

// The padded number has to match the page field as stored in the keys. Without the zeros a search
// for page 1 would not find the keys of TITLE_0001.
std::string pagePrefix(const std::string& prefix, int page) { return prefix + padding_zero_page(page, false); }

// Flag 0 means outgoing links; other values select the incoming ones.
std::string linkPrefix(int inoutFlag) { return inoutFlag == 0 ? LINKO_PREFIX : LINKI_PREFIX; }

// 1-based position of `key` among the entries of `all` that share its prefix
// and page field; 0 when it is not there.
int positionInPage(std::vector<ModuleItem>& all, const std::string& prefix, const std::string& key) {
  // Counts in the order in which `all` is given. With entries for pages 1, 2 and 2, the third
  // entry gets position 2, because the entry of page 1 is filtered out first.
  std::vector<ModuleItem> samePage;
  assort_moduleitem_vector(all, samePage, prefix + keyPageField(key, prefix.size()));
  for (size_t i = 0; i < samePage.size(); ++i) {
    if (samePage[i].key == key) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Reads the module at the pair's site through the open stream. The stream is
// closed by the module reader when it fails.
bool readPairModule(FILE*& fp, const ModuleItem& pair, std::vector<ModuleItem>& items) {
  // `fp` is the owner's own handle, passed by reference through to the module reader, because that
  // reader closes the stream when it fails.
  if (!read_moduleitem_from_file(fp, items, pairSite(pair))) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return false;
  }
  return true;
}

// Closes a stream read to the end: QV_ERR_CLOSE when the close fails.
int closeRead(ReadStream& in) {
  // Used on the success path, where a failed close has to become the result. Failure paths go
  // through ReadStream::finish with the code they already have.
  if (!in.close()) {
    LOG(ERROR) << "fclose error";
    return QV_ERR_CLOSE;
  }
  return QV_SUCCESS;
}

// Opens `path` and hands each pair to `read(fp, i, pair)`; a code other than
// QV_SUCCESS closes the stream and ends the walk with that code.
template <typename Read>
int readEachPair(const std::string& path, const std::vector<ModuleItem>& pairs, Read read) {
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_NOT_EXIST_OR_OPEN;
  // `i` counts from 0 in the order of `pairs`, so callers that number their results must sort
  // first. What `read` stored for earlier pairs stays with the caller when a later pair fails.
  for (size_t i = 0; i < pairs.size(); ++i) {
    const int rc = read(in.fp(), i, pairs[i]);
    if (rc != QV_SUCCESS) return in.finish(rc);
  }
  return closeRead(in);
}

// The pairs of `all` (keys under `prefix`) whose page is one of `pages`.
std::vector<ModuleItem> selectPagePairs(const std::vector<ModuleItem>& all, const char* prefix,
                                        std::vector<int>& pages) {
  // The result follows the order of `all`, not that of `pages`, and a page listed twice does not
  // select a pair twice. A key without a readable page is left out silently.
  std::vector<ModuleItem> selected;
  for (const ModuleItem& pair : all) {
    int page = 0;
    if (keyPage(pair.key, strlen(prefix), page) && is_element_exists_int(pages, page)) {
      selected.push_back(pair);
    }
  }
  return selected;
}

// Start of a note-wide list: `count` items of the kind exist, the file
// exists and its index loads.
int loadListIndex(QvfileLoad& loader, int count, const char* noneLine, const std::string& path, Fileindex& index) {
  // The count was worked out by the caller before this runs. A count of 0 or the -1 of a failed
  // keyword count ends here, ahead of the check for the file itself.
  if (count < 1) {
    LOG(ERROR) << noneLine;
    return QV_ERR_MISSING_ELEMENT;
  }
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  if (!qv_load::loadIndexLogged(loader, path, index)) return QV_ERR_INDEX_OR_TAIL;
  return QV_SUCCESS;
}

// Sorts `pairs` for picking the `n`th (from 1); an error code when there are
// none (`noneLine`) or `n` is out of range (`rangeLine`).
int sortedSeq(std::vector<ModuleItem>& pairs, int n, const char* noneLine, const char* rangeLine) {
  if (pairs.empty()) {
    LOG(ERROR) << noneLine;
    return QV_ERR_NO_TITLE_OR_LINK;
  }
  // Callers index with n - 1 right after this, so 0 must not get through: converted to size_t it
  // would wrap to a huge index. With three pairs, 1 to 3 are accepted.
  if (n < 1 || static_cast<size_t>(n) > pairs.size()) {
    LOG(ERROR) << rangeLine;
    return QV_ERR_MODULE_READ;
  }
  // Numbering follows the sorted keys, not the order of the index, so the functions that pick by
  // number agree on which item is the n-th.
  sort_moduleitem_asc(pairs);
  return QV_SUCCESS;
}

// Sorts `pairs` for a list; QV_ERR_NO_TITLE_OR_LINK (logging `noneLine`)
// when there are none.
int sortedAny(std::vector<ModuleItem>& pairs, const char* noneLine) {
  if (pairs.empty()) {
    LOG(ERROR) << noneLine;
    return QV_ERR_NO_TITLE_OR_LINK;
  }
  // List callers number their entries by position, which is why the sort comes before the walk
  // over the file.
  sort_moduleitem_asc(pairs);
  return QV_SUCCESS;
}

// Reads the module of `pair` from `path` into `items`; the stream is closed
// again before this returns.
int readOneModule(const std::string& path, const ModuleItem& pair, std::vector<ModuleItem>& items) {
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_NOT_EXIST_OR_OPEN;
  // The module reader has already closed the stream at this point; finish settles the owner's side
  // and passes the code on.
  if (!readPairModule(in.fp(), pair, items)) return in.finish(QV_ERR_MODULE_READ);
  return closeRead(in);
}

// Reads the module of `pair` from `path` and hands it to `set(items)` while
// the stream is still open; `set` giving false ends with QV_ERR_MODULE_READ.
template <typename Set>
int readModuleWith(const std::string& path, const ModuleItem& pair, Set set) {
  ReadStream in;
  if (!in.openLogged(path)) return QV_ERR_NOT_EXIST_OR_OPEN;
  std::vector<ModuleItem> items;
  if (!readPairModule(in.fp(), pair, items)) return in.finish(QV_ERR_MODULE_READ);
  // `items` ends with this function, so `set` has to take what it needs from it now.
  if (!set(items)) return in.finish(QV_ERR_MODULE_READ);
  return closeRead(in);
}

// ---- Titles -------------------------------------------------------------------

// The n-th title of the selected pairs, parsed into `title`.
int loadTitleFromPairs(Titlefeature& title, std::vector<ModuleItem>& pairs, const std::string& path, int n,
                       bool readBitmap) {
  // sortedSeq also checks the range, so the n - 1 below is a valid index.
  if (const int rc = sortedSeq(pairs, n, "No Title", "Title title_num incorrect"); rc != QV_SUCCESS) return rc;
  return readModuleWith(path, pairs[static_cast<size_t>(n) - 1], [&](std::vector<ModuleItem>& items) {
    // The path goes along with the items because the record may need the file again for its
    // bitmap; readBitmap decides that.
    if (title.set_titlefeature(items, path, readBitmap) == 0) return true;
    LOG(ERROR) << "set_titlefeature error";
    return false;
  });
}

// ---- Keywords -----------------------------------------------------------------

int loadKeywordFromPairs(Keywordfeature& keyword, std::vector<ModuleItem>& pairs, const std::string& path, int n) {
  if (const int rc = sortedSeq(pairs, n, "No Keyword", "Keyword keyword_num incorrect"); rc != QV_SUCCESS) return rc;
  const ModuleItem& pair = pairs[static_cast<size_t>(n) - 1];
  int page = 0;
  // The page comes from the key and is checked before the file is opened, because the keyword
  // record is built with it.
  if (!keyPage(pair.key, strlen(KEYWORD_PREFIX), page)) {
    LOG(ERROR) << "keyword key page error:" << pair.key;
    return QV_ERR_MODULE_READ;
  }
  return readModuleWith(path, pair, [&](std::vector<ModuleItem>& items) {
    if (keyword.set_keywordfeature(items, path, page) == 0) return true;
    LOG(ERROR) << "set_keywordfeature error";
    return false;
  });
}

// ---- Links --------------------------------------------------------------------

int loadLinkFromPairs(Linkfeature& link, std::vector<ModuleItem>& pairs, const std::string& path, int linkSeq,
                      bool readBitmap) {
  // linkSeq counts within whatever the caller selected: one page's links when the pairs came from
  // a page prefix, the whole note's when they did not.
  if (const int rc = sortedSeq(pairs, linkSeq, "No Link", "Link link_seq incorrect"); rc != QV_SUCCESS) return rc;
  return readModuleWith(path, pairs[static_cast<size_t>(linkSeq) - 1], [&](std::vector<ModuleItem>& items) {
    if (link.set_linkfeature(items, path, readBitmap) == 0) return true;
    LOG(ERROR) << "set_linkfeature error";
    return false;
  });
}

// ---- Data blocks --------------------------------------------------------------

// Page keys of the data blocks and the lines their readers log.
struct DataBlock {
  // The names and lines below are filled in by position, so a new field needs a matching string in
  // the four tables that follow.
  const char* name;          // key name in the length-check lines
  const char* lenSiteZero;   // length reader: site 0
  const char* lenShort;      // length reader: file shorter than site + 4
  const char* lenRead;       // length reader: length not read
  const char* dataSiteBad;   // data reader: site not above 0
  const char* dataShort;     // data reader: file shorter than site + 4
};

// The length reader uses the first four strings and the data reader the last two, plus the name
// for a refused length.
const DataBlock RECOGNTEXT_BLOCK = {"RecognText", "RecognText is 0", "RecognTextSite site error",
                                    "read RecognText length error-----errno:", "RecognText site error",
                                    "RecognTextSite site error"};
const DataBlock RECOGNFILE_BLOCK = {"RecognFile", "m_recognfile is 0", "RecognFile site error",
                                    "read RecognFile length error-----errno:", "recogn_file_site error",
                                    "RecognFile site error"};
const DataBlock EXTERNALLINK_BLOCK = {"ExternalLinkInfo", "ExternalLinkInfo is 0", "ExternalLinkInfo site error",
                                      "read ExternalLinkInfo length error-----errno:",
                                      "external_linkinfo_site error", "ExternalLinkInfo site error"};
const DataBlock IDTABLE_BLOCK = {"IdTable", "IdTable is 0", "IdTable site error",
                                 "read IdTable length error-----errno:", "IdTable error", "IdTable site error"};

// Lines of the text readers.
struct TextBlock {
  const char* siteZero;
  // True logs an absent block as information, false as an error. Recognition text is the one of
  // the three tables that uses false.
  bool siteZeroIsInfo;
  const char* shortFile;
  const char* lenRead;
  // Logged with the saved errno when the length was read but the bytes were not.
  const char* bytesRead;
  // Logged together with the length that would run past the end of the file.
  const char* lenBad;
};

const TextBlock RECOGNTEXT_TEXT = {"no recogntext saved", false, "recogntext site error",
                                   "read recogntextlen error-----errno:", "read recogntext error-----errno:",
                                   "recogntext len error:"};
const TextBlock EXTERNALLINK_TEXT = {"no ExternalLinkInfo", true, "ExternalLinkInfo site error",
                                     "read ExternalLinkInfo len error-----errno:",
                                     "read ExternalLinkInfo error-----errno:", "ExternalLinkInfo len error:"};
const TextBlock IDTABLE_TEXT = {"no idtable saved", true, "IdTable site error", "read IdTable len error-----errno:",
                                "read IdTable error-----errno:", "IdTable len error:"};

// Bytes of the block at `site` as text up to the first zero byte; empty on
// any failure. The block must lie wholly in the file before it is read.
std::string readTextBlock(const std::string& path, int site, const TextBlock& lines) {
  // A site of 0 stands for a block that was not saved. The caller gets an empty text, the same as
  // after a failed read.
  if (site == 0) {
    if (lines.siteZeroIsInfo) {
      LOG(INFO) << lines.siteZero;
    } else {
      LOG(ERROR) << lines.siteZero;
    }
    return std::string();
  }
  // The reading is done in one call that reports the stage it reached. The switch turns that stage
  // into this block's log line, and `text` stays empty unless the stage is Done.
  const RecordBlockRead block = read_record_block(path, site, false);
  std::string text;
  switch (block.stage) {
    case RecordBlockStage::Open:
      LOG(ERROR) << "file open error";
      break;
    case RecordBlockStage::SeekEnd:
    case RecordBlockStage::SeekSite:
      // Uses the error number kept in the result, since errno itself may have been changed by
      // calls made after the failing one.
      LOG(ERROR) << "fseek failed-----errno:" << record_errno_text(block.err, "errmsg:");
      break;
    case RecordBlockStage::ShortFile:
      LOG(ERROR) << lines.shortFile;
      break;
    case RecordBlockStage::LengthRead:
      LOG(ERROR) << lines.lenRead << record_errno_text(block.err, ",errmsg:");
      break;
    case RecordBlockStage::LengthPastEnd:
      LOG(ERROR) << lines.lenBad << block.length;
      break;
    case RecordBlockStage::Alloc:
      LOG(ERROR) << "malloc failed";
      break;
    case RecordBlockStage::BytesRead:
      LOG(ERROR) << lines.bytesRead << record_errno_text(block.err, ",errmsg:");
      break;
    case RecordBlockStage::Done:
      // The bytes need no terminator of their own, because the search for a zero byte stops at
      // block.length.
      text = textUpToZero(reinterpret_cast<const char*>(block.data.get()), block.length);
      break;
  }
  // A failed close is reported; the text read stays the result.
  if (block.closeFailed) LOG(ERROR) << "fclose error";
  return text;
}

// Length field of the block at `site`; 0 when there is none or it cannot be
// read. A length that does not fit in the file after its field counts as
// unreadable.
int readBlockLength(const std::string& path, int site, const DataBlock& block) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return 0;
  }
  if (site == 0) {
    LOG(ERROR) << block.lenSiteZero;
    return 0;
  }
  ReadStream in;
  // The failed open is not logged here. The caller sees 0, as for the other failures.
  if (!in.open(path)) return 0;
  // Stays 0 through the failing branches below, so they can share one close and one return.
  int length = 0;
  const int64_t size = streamSize(in.fp());
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
  } else if (size < static_cast<int64_t>(site) + 4) {
    // The four bytes of the length field must be there: a site of 100 needs a file of 104 bytes.
    LOG(ERROR) << block.lenShort;
  } else if (fseeko(in.fp(), site, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
  } else {
    // Kept unsigned and compared in 64 bits, so FF FF FF FF is seen as a huge length and not as
    // -1. In a file of 200 bytes with the site at 100, the largest length accepted is 96.
    uint32_t raw = 0;
    if (!readU32(in.fp(), raw)) {
      logErrno(block.lenRead, ",errmsg:");
    } else if (static_cast<int64_t>(raw) > size - site - 4) {
      LOG(ERROR) << block.name << " length error:" << raw;
    } else {
      length = static_cast<int>(raw);
    }
  }
  // A failed close is logged but does not take back a length that was read correctly.
  if (!in.close()) LOG(ERROR) << "fclose error";
  return length;
}

// First `len` bytes of the block at `site` into `buf`. 0, 1, 5, 6, 17, 21,
// 25, 33, 38.
int readBlockData(const std::string& path, int site, unsigned char* buf, int len, const DataBlock& block) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return QV_ERR_FILE_NOT_EXIST;
  }
  // A negative site is refused along with 0, before the file is opened.
  if (site <= 0) {
    LOG(ERROR) << block.dataSiteBad;
    return QV_ERR_MODULE_READ;
  }
  ReadStream in;
  if (!in.open(path)) {
    logErrno("file open error-----errno:", ",errmsg:");
    return QV_ERR_OPEN;
  }
  const int64_t size = streamSize(in.fp());
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return in.finish(QV_ERR_SEEK, "fp close error");
  }
  // Covers the length field and no more. If the file ends inside the data, the short read further
  // down reports it.
  if (size < static_cast<int64_t>(site) + 4) {
    LOG(ERROR) << block.dataShort;
    return in.finish(QV_ERR_MISSING_ELEMENT, "fp close error");
  }
  // Skips the four-byte length field, so `buf` receives data from its first byte. The stored
  // length is not read again: the caller brings `len`, which the matching length function
  // supplies.
  if (fseeko(in.fp(), static_cast<off_t>(site) + 4, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return in.finish(QV_ERR_SEEK, "fp close error");
  }
  // A null buffer is accepted for a length of 0; that reads nothing and succeeds.
  if (len < 0 || (len > 0 && buf == nullptr)) {
    LOG(ERROR) << block.name << " read length error:" << len;
    return in.finish(QV_ERR_READ, "fp close error");
  }
  if (fread(buf, 1, static_cast<size_t>(len), in.fp()) != static_cast<size_t>(len)) {
    logErrno("read data error-----errno:", ",errmsg:");
    return in.finish(QV_ERR_READ, "fp close error");
  }
  // On success the stream is closed by hand so that a failed close can be returned, although `buf`
  // is already filled.
  if (!in.close()) {
    LOG(ERROR) << "fclose error";
    return QV_ERR_FINISH_STREAM;
  }
  return QV_SUCCESS;
}

// Unique name beside `target` for a file that is renamed into place once it
// is whole.
std::string siblingTempPath(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls within one. For a target
  // a.bin in process 4321 the first name is a.bin.tmp.4321.0. Keeping the name beside the target
  // keeps both in one directory, so the later rename does not have to cross file systems.
  return target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
}

// Removes the half-written copy of a failed recognition-file copy.
class TempFileGuard {
 public:
  // To be made once the file exists: from then on, leaving the scope removes the file unless
  // release was called.
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    // An empty path means released, and there is nothing to remove.
    if (!path_.empty()) qv_remove_file(path_);
  }
  // Two guards with the same path would both try to remove the file, so copying is ruled out.
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  // Called after the rename, when the temporary name no longer belongs to the copy.
  void release() { path_.clear(); }

 private:
  std::string path_;
};

// One external-link record: nine Base64 fields; false when it does not hold
// nine fields or a numeric field is not a decimal number.
bool parseExternalLinkRecord(const std::string& record, base64& codec, ExternalLinkInfo& info) {
  // The record is split before decoding. Base64 text contains no comma, so a comma inside a
  // decoded address does not break the fields.
  const std::vector<std::string> fields = split_string(record, ",");
  // Fields after the ninth are ignored, which lets longer records through.
  if (fields.size() < 9) return false;
  std::string v[9];
  for (size_t i = 0; i < 9; ++i) v[i] = codec.decode(fields[i]);
  // Pairs up with numberFields by position: numbers[1], the note page, is filled from field 2.
  // Fields 1 and 8 are text and are set after the loop.
  int32_t* const numbers[7] = {&info.link_pagenum, &info.note_pagenum, &info.note_rect_x, &info.note_rect_y,
                               &info.note_rect_width, &info.note_rect_height, &info.external_link_type};
  const size_t numberFields[7] = {0, 2, 3, 4, 5, 6, 7};
  for (size_t i = 0; i < 7; ++i) {
    int value = 0;
    // A bad number ends the parse with the earlier ones already written, so `info` must be thrown
    // away when the result is false.
    if (!parse_leading_int(v[numberFields[i]], value)) return false;
    *numbers[i] = value;
  }
  info.note_pageid = v[1];
  info.external_link_url = v[8];
  return true;
}

}  // namespace

// ---- Titles -------------------------------------------------------------------

int QvfileLoad::load_page_titlefeature(Titlefeature& title, std::string path, int page_num, int title_num,
                                       bool read_bitmap) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  // The page prefix narrows the pairs to one page, so title_num counts from 1 within that page.
  std::vector<ModuleItem> pairs = selectPairs(index, pagePrefix(TITLE_PREFIX, page_num));
  return loadTitleFromPairs(title, pairs, path, title_num, read_bitmap);
}

int QvfileLoad::load_page_titlefeature(Titlefeature& title, Fileindex& fileindex, std::string path, int page_num,
                                       int title_num, bool read_bitmap) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  // Spares the index load for callers that hold one. The index must be that of the file at `path`,
  // because its sites are used as positions in that file.
  std::vector<ModuleItem> pairs = selectPairs(fileindex, pagePrefix(TITLE_PREFIX, page_num));
  return loadTitleFromPairs(title, pairs, path, title_num, read_bitmap);
}

int QvfileLoad::load_note_titlefeature(Titlefeature& title, std::string path, int title_num, bool read_bitmap) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  // Without a page in the prefix the titles of the whole note are selected, and title_num counts
  // across pages.
  std::vector<ModuleItem> pairs = selectPairs(index, TITLE_PREFIX);
  if (const int rc = sortedSeq(pairs, title_num, "No Title", "Title title_num incorrect"); rc != QV_SUCCESS) return rc;
  std::vector<ModuleItem> items;
  // The stream is closed before the record (and its bitmap read) opens one
  // of its own.
  const int rc = readOneModule(path, pairs[static_cast<size_t>(title_num) - 1], items);
  if (rc != QV_SUCCESS) return rc;
  if (title.set_titlefeature(items, path, read_bitmap) != 0) {
    LOG(ERROR) << "set_titlefeature error";
    return QV_ERR_MODULE_READ;
  }
  return QV_SUCCESS;
}

// The page is read out of the index key alone, without opening the title's module. The result 0
// stands for a failure of whatever kind.
int QvfileLoad::get_note_title_pagenum(Titlefeature& title, std::string path, int title_num) {
  (void)title;
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return 0;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return 0;
  std::vector<ModuleItem> pairs = selectPairs(index, TITLE_PREFIX);
  if (pairs.empty()) {
    LOG(ERROR) << "no title";
    return 0;
  }
  if (title_num < 1 || static_cast<size_t>(title_num) > pairs.size()) {
    LOG(ERROR) << "Title title_num incorrect";
    return 0;
  }
  // Same selection and same sort as load_note_titlefeature, so one title_num means the same title
  // in both.
  sort_moduleitem_asc(pairs);
  int page = 0;
  if (!keyPage(pairs[static_cast<size_t>(title_num) - 1].key, strlen(TITLE_PREFIX), page)) {
    LOG(ERROR) << "title key page error:" << pairs[static_cast<size_t>(title_num) - 1].key;
    return 0;
  }
  return page;
}

int QvfileLoad::get_file_titles_num(std::string path) {
  Fileindex index;
  // An index that cannot be loaded gives 0, the same as a note without titles.
  if (!qv_load::loadIndexLogged(*this, path, index)) return 0;
  return index.fetch_modulesiis_totalnum(TITLE_PREFIX);
}

int QvfileLoad::get_page_titles_num(std::string path, int page_num) {
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return 0;
  // Counts keys of the index; whether the titles behind them can be read is not tested.
  return index.fetch_modulesiis_totalnum(pagePrefix(TITLE_PREFIX, page_num));
}

int QvfileLoad::load_note_titlefeature_list(std::vector<Titlefeature>& titles, Fileindex& fileindex,
                                            std::string path) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  std::vector<ModuleItem> pairs = selectPairs(fileindex, TITLE_PREFIX);
  // Having no titles is a success with nothing added here, whereas load_note_title_list returns an
  // error for it.
  if (pairs.empty()) {
    LOG(INFO) << "No Title";
    return QV_SUCCESS;
  }
  sort_moduleitem_asc(pairs);
  return readEachPair(path, pairs, [&](FILE*& fp, size_t, const ModuleItem& pair) {
    std::vector<ModuleItem> items;
    if (!readPairModule(fp, pair, items)) return QV_ERR_MODULE_READ;
    Titlefeature title;
    // The bitmaps are read as well, which the lists of TitleInfo further down leave out.
    if (title.set_titlefeature(items, path, true) != 0) {
      LOG(ERROR) << "set_titlefeature error";
      return QV_ERR_MODULE_READ;
    }
    // Titles are added as they are read, so a failure halfway leaves the earlier ones in the list.
    titles.push_back(title);
    return QV_SUCCESS;
  });
}

namespace {

// Parses one title module of a list into `info`; false (logged) when the
// module cannot be read or parsed or its rectangle or key page is unusable.
bool readTitleInfo(FILE*& fp, const ModuleItem& pair, const std::string& path, TitleInfo& info) {
  std::vector<ModuleItem> items;
  if (!readPairModule(fp, pair, items)) return false;
  Titlefeature title;
  // The list needs the rectangle and the style, so the bitmap is not read.
  if (title.set_titlefeature(items, path, false) != 0) {
    LOG(ERROR) << "set_titlefeature error";
    return false;
  }
  cv::Rect rect;
  // The rectangle is stored as text. If it does not parse, the title is refused, and in the list
  // functions that ends the whole list.
  if (!parse_rect_text(title.TITLERECT, rect)) {
    LOG(ERROR) << "TITLERECT error:" << title.TITLERECT;
    return false;
  }
  if (!keyPage(pair.key, strlen(TITLE_PREFIX), info.page_num)) {
    LOG(ERROR) << "title key page error:" << pair.key;
    return false;
  }
  // Page, rectangle and style are filled in here; the numbering depends on the list and is left to
  // the caller.
  info.x = rect.x;
  info.y = rect.y;
  info.width = rect.width;
  info.height = rect.height;
  info.style = title.TITLESTYLE;
  return true;
}

}  // namespace

int QvfileLoad::load_note_title_list(std::string path, std::vector<TitleInfo>& infos) {
  Fileindex index;
  // The count is an argument and so is taken first, with an index load of its own; loadListIndex
  // then loads the index that the rest works on.
  const int rc = loadListIndex(*this, get_file_titles_num(path), "no title exist", path, index);
  if (rc != QV_SUCCESS) return rc;
  std::vector<ModuleItem> pairs = selectPairs(index, TITLE_PREFIX);
  if (const int code = sortedAny(pairs, "No Title"); code != QV_SUCCESS) return code;
  return readEachPair(path, pairs, [&](FILE*& fp, size_t i, const ModuleItem& pair) {
    TitleInfo info;
    if (!readTitleInfo(fp, pair, path, info)) return QV_ERR_MODULE_READ;
    // `i` counts from 0 over the sorted pairs, so the first title of the note gets 1.
    info.list_seq = static_cast<int32_t>(i) + 1;
    infos.push_back(info);
    return QV_SUCCESS;
  });
}

int QvfileLoad::load_note_title_list_for_export(std::string path, std::vector<int>& pages,
                                                std::vector<TitleInfo>& infos) {
  Fileindex index;
  const int rc = loadListIndex(*this, get_file_titles_num(path), "no title exist", path, index);
  if (rc != QV_SUCCESS) return rc;
  // `all` is kept next to the selection because a title's number within its page is looked up in
  // it.
  std::vector<ModuleItem> all = selectPairs(index, TITLE_PREFIX);
  std::vector<ModuleItem> selected = selectPagePairs(all, TITLE_PREFIX, pages);
  if (const int code = sortedAny(selected, "No Title"); code != QV_SUCCESS) return code;
  return readEachPair(path, selected, [&](FILE*& fp, size_t i, const ModuleItem& pair) {
    TitleInfo info;
    if (!readTitleInfo(fp, pair, path, info)) return QV_ERR_MODULE_READ;
    // Three numbers with different meanings: list_seq runs over the exported titles, page_index is
    // the place of the title's page in `pages`, and title_num is the title's position among those
    // of its own page.
    info.list_seq = static_cast<int32_t>(i) + 1;
    info.page_index = get_element_index_int(pages, info.page_num);
    info.title_num = positionInPage(all, TITLE_PREFIX, pair.key);
    infos.push_back(info);
    return QV_SUCCESS;
  });
}

std::vector<TitleInfo> QvfileLoad::get_page_titles_titleinfo(std::string path, int page_num) {
  std::vector<TitleInfo> infos;
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return infos;
  const int count = index.fetch_modulesiis_totalnum(pagePrefix(TITLE_PREFIX, page_num));
  // Goes through the page's titles by number, and each load takes the index and the module from
  // the file again.
  for (int n = 1; n <= count; ++n) {
    Titlefeature title;
    cv::Rect rect;
    if (load_page_titlefeature(title, path, page_num, n, false) != 0) {
      // An unusable title is logged and left out, so the result may be shorter than the count and
      // its positions need not equal title numbers.
      LOG(ERROR) << "load_page_titlefeature error. title_index:" << n;
    } else if (!parse_rect_text(title.TITLERECT, rect)) {
      LOG(ERROR) << "TITLERECT error. title_index:" << n;
    } else {
      // The page and the sequence number are not set here; the caller already knows the page it
      // asked for.
      TitleInfo info;
      info.x = rect.x;
      info.y = rect.y;
      info.width = rect.width;
      info.height = rect.height;
      info.style = title.TITLESTYLE;
      infos.push_back(info);
    }
  }
  return infos;
}

// ---- Keywords -----------------------------------------------------------------

int QvfileLoad::load_page_keywordfeature(Keywordfeature& keyword, std::string path, int page_num, int keyword_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  // keyword_num counts within the page, after the shared helper has sorted the pairs.
  std::vector<ModuleItem> pairs = selectPairs(index, pagePrefix(KEYWORD_PREFIX, page_num));
  return loadKeywordFromPairs(keyword, pairs, path, keyword_num);
}

int QvfileLoad::load_page_keywordfeature(Keywordfeature& keyword, Fileindex& fileindex, std::string path,
                                         int page_num, int keyword_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  // As with titles, the index passed in has to belong to `path`.
  std::vector<ModuleItem> pairs = selectPairs(fileindex, pagePrefix(KEYWORD_PREFIX, page_num));
  return loadKeywordFromPairs(keyword, pairs, path, keyword_num);
}

int QvfileLoad::load_note_keywordfeature(Keywordfeature& keyword, std::string path, int keyword_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  // The whole note's keywords are selected, and the helper takes the page of the chosen one from
  // its key.
  std::vector<ModuleItem> pairs = selectPairs(index, KEYWORD_PREFIX);
  return loadKeywordFromPairs(keyword, pairs, path, keyword_num);
}

int QvfileLoad::get_note_keywords_num(std::string path) {
  Fileindex index;
  // Failure gives -1, so unlike the title count it can be told from a note without keywords.
  if (!qv_load::loadIndexLogged(*this, path, index)) return -1;
  return index.fetch_modulesiis_totalnum(KEYWORD_PREFIX);
}

int QvfileLoad::get_page_keywords_num(std::string path, int page_num) {
  Fileindex index;
  // Also -1 on failure; a page without keywords gives 0.
  if (!qv_load::loadIndexLogged(*this, path, index)) return -1;
  return index.fetch_modulesiis_totalnum(pagePrefix(KEYWORD_PREFIX, page_num));
}

namespace {

bool readKeywordInfo(FILE*& fp, const ModuleItem& pair, const std::string& path, KeywordInfo& info) {
  // The page is settled before the module is read because set_keywordfeature takes it as an
  // argument.
  if (!keyPage(pair.key, strlen(KEYWORD_PREFIX), info.page_num)) {
    LOG(ERROR) << "keyword key page error:" << pair.key;
    return false;
  }
  std::vector<ModuleItem> items;
  if (!readPairModule(fp, pair, items)) return false;
  Keywordfeature keyword;
  if (keyword.set_keywordfeature(items, path, info.page_num) != 0) {
    LOG(ERROR) << "set_keywordfeature error";
    return false;
  }
  // The length is copied from the record and not measured from the text.
  info.keyword = keyword.KEYWORD;
  info.keyword_len = keyword.KEYWORDLEN;
  return true;
}

}  // namespace

int QvfileLoad::load_note_keyword_list(std::string path, std::vector<KeywordInfo>& infos) {
  Fileindex index;
  const int rc = loadListIndex(*this, get_note_keywords_num(path), "no keyword exist", path, index);
  if (rc != QV_SUCCESS) return rc;
  std::vector<ModuleItem> pairs = selectPairs(index, KEYWORD_PREFIX);
  if (const int code = sortedAny(pairs, "No Keyword"); code != QV_SUCCESS) return code;
  return readEachPair(path, pairs, [&](FILE*& fp, size_t i, const ModuleItem& pair) {
    KeywordInfo info;
    if (!readKeywordInfo(fp, pair, path, info)) return QV_ERR_MODULE_READ;
    // A running number over the note's sorted keywords, starting at 1.
    info.keyword_index = static_cast<int32_t>(i) + 1;
    infos.push_back(info);
    return QV_SUCCESS;
  });
}

int QvfileLoad::load_note_keyword_list_for_export(std::string path, std::vector<int>& pages,
                                                  std::vector<KeywordInfo>& infos) {
  Fileindex index;
  const int rc = loadListIndex(*this, get_note_keywords_num(path), "no keyword exist", path, index);
  if (rc != QV_SUCCESS) return rc;
  // Filters by page first and sorts afterwards, so what is sorted is no more than what will be
  // exported.
  std::vector<ModuleItem> selected = selectPagePairs(selectPairs(index, KEYWORD_PREFIX), KEYWORD_PREFIX, pages);
  if (const int code = sortedAny(selected, "No Keyword"); code != QV_SUCCESS) return code;
  return readEachPair(path, selected, [&](FILE*& fp, size_t, const ModuleItem& pair) {
    KeywordInfo info;
    if (!readKeywordInfo(fp, pair, path, info)) return QV_ERR_MODULE_READ;
    // Here the field holds the place of the keyword's page in `pages`, not the running number that
    // load_note_keyword_list stores in it.
    info.keyword_index = get_element_index_int(pages, info.page_num);
    infos.push_back(info);
    return QV_SUCCESS;
  });
}

int QvfileLoad::load_note_keywordfeature_list(std::string path, Fileindex& fileindex,
                                              std::vector<Keywordfeature>& keywords) {
  std::vector<ModuleItem> pairs = selectPairs(fileindex, KEYWORD_PREFIX);
  // A note without keywords is a success, and the file is not opened for it.
  if (pairs.empty()) {
    LOG(INFO) << "No Keyword";
    return QV_SUCCESS;
  }
  sort_moduleitem_asc(pairs);
  return readEachPair(path, pairs, [&](FILE*& fp, size_t, const ModuleItem& pair) {
    int page = 0;
    if (!keyPage(pair.key, strlen(KEYWORD_PREFIX), page)) {
      LOG(ERROR) << "keyword key page error:" << pair.key;
      return QV_ERR_MODULE_READ;
    }
    std::vector<ModuleItem> items;
    if (!readPairModule(fp, pair, items)) return QV_ERR_MODULE_READ;
    for (const ModuleItem& item : items) {
      // The module's KEYWORDSITE entry says where the text lies. The first one is used and the
      // loop ends; a module without one adds nothing and is not an error.
      if (item.key != "KEYWORDSITE") continue;
      int site = -1;
      // A value that is not a number is set to -1, which the seek in get_keyword_by_site refuses,
      // so the walk ends with QV_ERR_READ.
      if (!parse_leading_int(item.value, site)) site = -1;
      int len = 0;
      std::string text;
      // Reads through the stream that the walk already has open and moves its position. That does
      // no harm, because the next module is read from a site of its own.
      if (get_keyword_by_site(fp, site, len, text) != 0) {
        LOG(ERROR) << "get_keyword_by_site error";
        return QV_ERR_READ;
      }
      Keywordfeature keyword;
      // This form takes the text already read, so the record needs no path.
      keyword.set_keywordfeature(items, page, len, text);
      keywords.push_back(keyword);
      break;
    }
    return QV_SUCCESS;
  });
}

int QvfileLoad::get_keyword_by_site(FILE*& fp, int site, int& len, std::string& text) {
  // The stream belongs to the caller: it is neither opened nor closed here, on success or on
  // failure.
  if (fp == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    return QV_ERR_READ;
  }
  const int64_t size = streamSize(fp);
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
  // Makes sure that the length field lies in the file. A negative site can pass this sum and is
  // then stopped by the failing seek.
  if (size < static_cast<int64_t>(site) + 4) {
    LOG(ERROR) << "keywordlen_site error";
    return QV_ERR_READ;
  }
  if (fseeko(fp, site, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return QV_ERR_SEEK;
  }
  uint32_t raw = 0;
  if (!readU32(fp, raw)) {
    logErrno("fread failed-----errno:", ",errmsg:");
    return QV_ERR_READ;
  }
  // Written to the caller's `len` before it is checked, so it has no meaning unless the result is
  // 0.
  len = static_cast<int32_t>(raw);
  if (len < 0 || size < static_cast<int64_t>(site) + len) {
    LOG(ERROR) << "keywordlen_site error";
    return QV_ERR_READ;
  }
  // One byte more than the text, zeroed, and freed on the ways out by its owner.
  std::unique_ptr<char[]> buf = zeroed(static_cast<size_t>(len) + 1);
  if (!buf) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  // A length of 0 reads nothing and counts as a short read.
  if (len == 0 || fread(buf.get(), 1, static_cast<size_t>(len), fp) != static_cast<size_t>(len)) {
    logErrno("fread failed-----errno:", ",errmsg:");
    return QV_ERR_READ;
  }
  // The text ends at its first zero byte while `len` keeps the stored length, so `len` may be
  // larger than the text's size.
  text = textUpToZero(buf.get(), static_cast<size_t>(len));
  return QV_SUCCESS;
}

// ---- Links --------------------------------------------------------------------

void fill_linkinfo_from_record(LinkInfo& info, Linkfeature& link) {
  // Copies the fields that both link lists share. The rectangle and page come from readLinkInfo,
  // and the callers work out the sequence numbers and the target page.
  info.link_style = link.LINKSTYLE;
  info.link_inout = link.LINKINOUT;
  info.link_type = link.LINKTYPE;
  info.link_timestamp = link.LINKTIMESTAMP;
  // File path, font path and the two texts are taken through the record's getters, not from its
  // raw fields.
  info.link_file = link.get_filepath();
  info.link_fileid = link.LINKFILEID;
  info.link_pageid = link.PAGEID;
  info.font_size = link.FONTSIZE;
  info.font_path = link.get_fontpath();
  info.full_text = link.get_fulltext();
  info.show_text = link.get_showtext();
  info.anti = link.ANTI;
  info.bold = link.BOLD;
  info.italic = link.ITALIC;
}

int QvfileLoad::load_page_linkfeature(Linkfeature& link, std::string path, int page_num, int link_seq,
                                      int inout_flag, bool read_bitmap) {
  Fileindex index;
  // There is no separate test for the file here: a missing one shows up as a failed index load,
  // with that code.
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  // Direction and page are both part of the prefix, so link_seq counts among the page's links of
  // one direction.
  std::vector<ModuleItem> pairs = selectPairs(index, pagePrefix(linkPrefix(inout_flag), page_num));
  return loadLinkFromPairs(link, pairs, path, link_seq, read_bitmap);
}

int QvfileLoad::load_page_linkfeature(Linkfeature& link, Fileindex& fileindex, std::string path, int page_num,
                                      int link_seq, int inout_flag, bool read_bitmap) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  // Same choice as above, from an index that the caller has already loaded for this file.
  std::vector<ModuleItem> pairs = selectPairs(fileindex, pagePrefix(linkPrefix(inout_flag), page_num));
  return loadLinkFromPairs(link, pairs, path, link_seq, read_bitmap);
}

int QvfileLoad::load_note_linkfeature(Linkfeature& link, std::string path, int link_seq, int inout_flag,
                                      bool read_bitmap) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  std::vector<ModuleItem> pairs = selectPairs(index, linkPrefix(inout_flag));
  // The check and the sort come before the file is opened, so a wrong number costs no file access
  // beyond the index.
  if (const int rc = sortedSeq(pairs, link_seq, "No Link", "Link link_seq incorrect"); rc != QV_SUCCESS) return rc;
  std::vector<ModuleItem> items;
  const int rc = readOneModule(path, pairs[static_cast<size_t>(link_seq) - 1], items);
  if (rc != QV_SUCCESS) return rc;
  // The module's stream has been closed by now, and the record can open the file itself if
  // read_bitmap asks for it.
  if (link.set_linkfeature(items, path, read_bitmap) != 0) {
    LOG(ERROR) << "set_linkfeature error";
    return QV_ERR_MODULE_READ;
  }
  return QV_SUCCESS;
}

int QvfileLoad::load_note_linkfeature_list(std::vector<Linkfeature>& links, Fileindex& fileindex, std::string path,
                                           int inout_flag) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  std::vector<ModuleItem> pairs = selectPairs(fileindex, linkPrefix(inout_flag));
  // No links of this direction is a success that adds nothing.
  if (pairs.empty()) {
    LOG(INFO) << "No Link";
    return QV_SUCCESS;
  }
  sort_moduleitem_asc(pairs);
  return readEachPair(path, pairs, [&](FILE*& fp, size_t, const ModuleItem& pair) {
    std::vector<ModuleItem> items;
    if (!readPairModule(fp, pair, items)) return QV_ERR_MODULE_READ;
    Linkfeature link;
    // The bitmaps are read too, as in the list of title records.
    if (link.set_linkfeature(items, path, true) != 0) {
      LOG(ERROR) << "set_linkfeature error";
      return QV_ERR_MODULE_READ;
    }
    links.push_back(link);
    return QV_SUCCESS;
  });
}

int QvfileLoad::get_note_links_num(std::string path, int inout_flag) {
  Fileindex index;
  // A failed index load counts as no links, which makes load_note_linkinfo_list report a missing
  // element in that case.
  if (!qv_load::loadIndexLogged(*this, path, index)) return 0;
  return index.fetch_modulesiis_totalnum(linkPrefix(inout_flag));
}

int QvfileLoad::get_page_links_num(std::string path, int page_num, int inout_flag) {
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return 0;
  // The count matches the range of link_seq that load_page_linkfeature accepts for the same page
  // and flag.
  return index.fetch_modulesiis_totalnum(pagePrefix(linkPrefix(inout_flag), page_num));
}

namespace {

// Reads and parses the link module of `pair` (no bitmap) and starts its
// LinkInfo with the rectangle and the key's page; false (logged) when the
// module is unusable.
bool readLinkInfo(FILE*& fp, const ModuleItem& pair, const std::string& path, Linkfeature& link, LinkInfo& info) {
  // The outgoing prefix gives the offset of the page field; both link prefixes are six characters
  // long.
  if (!keyPage(pair.key, strlen(LINKO_PREFIX), info.page_num)) {
    LOG(ERROR) << "link key page error:" << pair.key;
    return false;
  }
  std::vector<ModuleItem> items;
  if (!readPairModule(fp, pair, items)) return false;
  // No bitmap is read. The parsed record goes back to the caller, which still needs its type and
  // target.
  if (link.set_linkfeature(items, path, false) != 0) {
    LOG(ERROR) << "set_linkfeature error";
    return false;
  }
  cv::Rect rect;
  if (!parse_rect_text(link.LINKRECT, rect)) {
    LOG(ERROR) << "LINKRECT error:" << link.LINKRECT;
    return false;
  }
  info.rect_x = rect.x;
  info.rect_y = rect.y;
  info.rect_width = rect.width;
  info.rect_height = rect.height;
  return true;
}

}  // namespace

int QvfileLoad::load_note_linkinfo_list(std::string path, std::vector<LinkInfo>& infos) {
  // This list covers outgoing links, hence the fixed 0.
  if (get_note_links_num(path, 0) < 1) {
    LOG(ERROR) << "no linko exist";
    return QV_ERR_MISSING_ELEMENT;
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  std::vector<ModuleItem> pairs = selectPairs(index, LINKO_PREFIX);
  if (const int code = sortedAny(pairs, "No LinkO"); code != QV_SUCCESS) return code;
  return readEachPair(path, pairs, [&](FILE*& fp, size_t i, const ModuleItem& pair) {
    Linkfeature link;
    LinkInfo info;
    if (!readLinkInfo(fp, pair, path, link, info)) return QV_ERR_MODULE_READ;
    // Must come before the target search, which reads info.link_file and may replace it.
    fill_linkinfo_from_record(info, link);
    info.list_seq = static_cast<int32_t>(i) + 1;
    // Type 2 has its target page stored, while type 0 stores a page id that has to be searched
    // for. For other types target_page keeps the value that LinkInfo starts with.
    if (link.LINKTYPE == 2) {
      info.target_page = link.OBJPAGE;
    } else if (link.LINKTYPE == 0) {
      // The stored target path is searched only when it names a regular file
      // (no symbolic link, device or FIFO); anything else counts as a file
      // without the page.
      const StoredPathFile target(info.link_file);
      // 0 stands for not found, whether the target file was refused or does not hold the page.
      int found = target.ok() ? get_pagenum_by_pageid(target.read_path(), link.PAGEID, 1) : 0;
      if (found == 0) {
        LOG(WARNING) << "objfile can't find page according to pageid";
        // Second try in the note being read. If the page is here, link_file is changed to this
        // note, so that the file and the page number in the entry belong together.
        found = get_pagenum_by_pageid(path, link.PAGEID, 1);
        if (found != 0) {
          info.link_file = path;
        } else {
          LOG(WARNING) << "current file can't find page according to pageid";
        }
      }
      // May still be 0 when neither file has the page; the link is listed all the same.
      info.target_page = found;
    }
    infos.push_back(info);
    return QV_SUCCESS;
  });
}

int QvfileLoad::load_note_linkinfo_list_for_export(std::string path, std::vector<int>& pages,
                                                   std::vector<LinkInfo>& infos) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  if (get_note_links_num(path, 0) < 1) {
    LOG(ERROR) << "no linko exist";
    return QV_ERR_MISSING_ELEMENT;
  }
  Filefeature filefeature;
  if (load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  // The note's own id is what tells a link into this note from a link into another one, so the
  // export cannot go on without it.
  if (filefeature.FILE_ID == "none") {
    LOG(ERROR) << "fileid not set, error";
    return QV_ERR_READ;
  }
  // Runs parallel to `pages`: the position of an id here is the position of its page in the
  // export.
  std::vector<std::string> pageIds;
  for (int page : pages) {
    Pagefeature pagefeature;
    PagefeatureReadFlag flags;
    flags.pageid = true;
    if (load_pagefeature(path, pagefeature, page, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error " << page;
      return QV_ERR_FILEFEATURE_LOAD;
    }
    if (pagefeature.PAGEID == "none") {
      LOG(WARNING) << "pageid not set " << page;
      // An empty entry holds the place of a page without an id. Leaving it out would shift the
      // positions of the pages after it.
      pageIds.emplace_back();
    } else {
      pageIds.push_back(pagefeature.PAGEID);
    }
  }
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return QV_ERR_INDEX_OR_TAIL;
  std::vector<ModuleItem> all = selectPairs(index, LINKO_PREFIX);
  std::vector<ModuleItem> selected = selectPagePairs(all, LINKO_PREFIX, pages);
  if (const int code = sortedAny(selected, "No LinkO"); code != QV_SUCCESS) return code;
  // Counts the links accepted so far. Links may be skipped below, so the walk's own index would
  // leave gaps: of three links with the second skipped, the others get 1 and 2.
  int taken = 0;
  return readEachPair(path, selected, [&](FILE*& fp, size_t, const ModuleItem& pair) {
    Linkfeature link;
    LinkInfo info;
    if (!readLinkInfo(fp, pair, path, link, info)) return QV_ERR_MODULE_READ;
    // Other types are passed over with a success code, because an error code would end the walk.
    if (link.LINKTYPE != 0 && link.LINKTYPE != 4) {
      LOG(INFO) << "neither internal link nor web link";
      return QV_SUCCESS;
    }
    fill_linkinfo_from_record(info, link);
    info.list_seq = taken + 1;
    info.page_index = get_element_index_int(pages, info.page_num);
    if (link.LINKTYPE == 0 && link.LINKFILEID == filefeature.FILE_ID) {
      // A link into this same note is given the place of its target among the exported pages,
      // since the page numbers of the note do not apply to the export.
      const int position = get_element_index_string(pageIds, link.PAGEID);
      if (position < 0) return QV_SUCCESS;  // target page not exported
      info.target_page = position;
    } else {
      // Web links and links into other notes keep the stored page number.
      info.target_page = link.OBJPAGE;
    }
    // Looked up in the full list, so it counts the page's links that were skipped as well, unlike
    // list_seq.
    info.link_seq = positionInPage(all, LINKO_PREFIX, pair.key);
    infos.push_back(info);
    // Raised after the entry has been stored, so that skipped links do not use up a number.
    ++taken;
    return QV_SUCCESS;
  });
}

// ---- Data blocks --------------------------------------------------------------

namespace {

// Loads one page's record with only the flag that `select` sets.
template <typename Select>
bool loadPageKey(QvfileLoad& loader, const std::string& path, int page_num, Pagefeature& page, Select select) {
  PagefeatureReadFlag flags;
  // The caller switches on the one field it needs, and the other fields of `page` are not to be
  // relied on.
  select(flags);
  if (loader.load_pagefeature(path, page, page_num, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  return true;
}

}  // namespace

std::string QvfileLoad::get_page_recogn_text(std::string path, int page_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return std::string();
  }
  Pagefeature page;
  // The flag loads the field that holds the site of the text, not the text itself; readTextBlock
  // fetches that in a second step.
  if (!loadPageKey(*this, path, page_num, page, [](PagefeatureReadFlag& f) { f.recogntext = true; })) {
    return std::string();
  }
  return readTextBlock(path, page.RECOGNTEXT, RECOGNTEXT_TEXT);
}

std::string QvfileLoad::get_page_external_linkinfo(std::string path, int page_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return std::string();
  }
  Pagefeature page;
  // Same two steps as for the recognition text, with the external-link field.
  if (!loadPageKey(*this, path, page_num, page, [](PagefeatureReadFlag& f) { f.externallinkinfo = true; })) {
    return std::string();
  }
  return readTextBlock(path, page.EXTERNALLINKINFO, EXTERNALLINK_TEXT);
}

std::string QvfileLoad::get_idtable(std::string path, int page_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return std::string();
  }
  Pagefeature page;
  // Must ask for the field that is read below: without the flag the site would not have been
  // loaded.
  if (!loadPageKey(*this, path, page_num, page, [](PagefeatureReadFlag& f) { f.idtable = true; })) {
    return std::string();
  }
  return readTextBlock(path, page.IDTABLE, IDTABLE_TEXT);
}

std::string QvfileLoad::get_page_recogn_language(std::string path, int page_num) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return "none";
  }
  Pagefeature page;
  if (!loadPageKey(*this, path, page_num, page, [](PagefeatureReadFlag& f) { f.recognlanguage = true; })) {
    // A failure gives the word none, while a page read without a stored language gives what the
    // record holds, which may be empty.
    return "none";
  }
  if (page.RECOGNLANGUAGE.empty()) LOG(ERROR) << "no RecognLanguage saved";
  return page.RECOGNLANGUAGE;
}

bool QvfileLoad::get_page_recogn_file(std::string path, int page_num, std::string recogn_path) {
  if (!pathExists(path)) {
    LOG(ERROR) << "file not exist";
    return false;
  }
  Pagefeature page;
  if (!loadPageKey(*this, path, page_num, page, [](PagefeatureReadFlag& f) { f.recognfile = true; })) {
    return false;
  }
  // Position of the block: four bytes of length, then the file's bytes.
  const int site = page.RECOGNFILE;
  if (site == 0) {
    LOG(WARNING) << "m_recognfile is 0";
    return false;
  }
  ReadStream in;
  if (!in.open(path)) {
    LOG(ERROR) << "file open error";
    return false;
  }
  // Early failures: the input is closed on the way out.
  auto fail = [&in]() {
    // The result is false in this case whatever the close gives, so its code is not used.
    in.finish(QV_SUCCESS, "fp close error");
    return false;
  };
  const int64_t size = streamSize(in.fp());
  if (size < 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return fail();
  }
  if (size < static_cast<int64_t>(site) + 4) {
    LOG(ERROR) << "recognfile site error";
    return fail();
  }
  if (fseeko(in.fp(), site, SEEK_SET) != 0) {
    logErrno("fseek failed-----errno:", "errmsg:");
    return fail();
  }
  uint32_t raw = 0;
  if (!readU32(in.fp(), raw)) {
    logErrno("read recognfile len error-----errno:", ",errmsg:");
    return fail();
  }
  // Taken as signed, so a stored length above the int range turns negative and fails the test
  // below. In a file of 1000 bytes with the site at 200, the largest length accepted is 796.
  const int32_t length = static_cast<int32_t>(raw);
  // The block must lie whole in the file before anything is created.
  if (length < 1 || static_cast<int64_t>(length) > size - site - 4) {
    LOG(ERROR) << "recognfile length error" << length;
    return fail();
  }
  // The copy goes to a file beside the target that replaces it only when
  // whole, so a failed copy never leaves a partial file at recogn_path.
  const std::string tempPath = siblingTempPath(recogn_path);
  // O_EXCL makes the open fail if the name is already taken, so an existing file is not
  // overwritten.
  const int fd = qv_open(tempPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (out == nullptr) {
    // The descriptor was opened but got no stream. The guard does not exist yet, so the descriptor
    // and the new file are cleaned up by hand.
    if (fd >= 0) {
      close(fd);
      qv_remove_file(tempPath);
    }
    LOG(ERROR) << "open recogn_path error:" << recogn_path;
    return fail();
  }
  // From here on a return removes the temporary file unless the rename has succeeded and the guard
  // was released.
  TempFileGuard temp(tempPath);
  // Later failures clear this flag instead of returning, so that both streams pass through the
  // closing steps at the end.
  bool ok = true;
  std::unique_ptr<char[]> buf = zeroed(RECOGN_COPY_CHUNK + 1);
  if (!buf) {
    LOG(ERROR) << "malloc failed";
    ok = false;
  }
  int64_t copied = 0;
  while (ok && copied < length) {
    // The last piece is smaller: a file of 2.5 MiB is copied as 1 MiB, 1 MiB and 0.5 MiB. The
    // minimum is taken in 64 bits because `copied` is.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(RECOGN_COPY_CHUNK, length - copied));
    std::memset(buf.get(), 0, RECOGN_COPY_CHUNK + 1);
    // Both positions are worked out from `copied` for each piece, so a read that returns less than
    // asked is simply continued where it stopped.
    if (fseeko(in.fp(), static_cast<off_t>(site) + 4 + copied, SEEK_SET) != 0 ||
        fseeko(out, static_cast<off_t>(copied), SEEK_SET) != 0) {
      logErrno("fseek failed-----errno:", "errmsg:");
      ok = false;
      break;
    }
    const size_t got = fread(buf.get(), 1, chunk, in.fp());
    // An early end leaves the loop with `ok` still set; the comparison after the loop turns it
    // into a failure.
    if (got == 0) break;
    if (!qvfwrite(buf.get(), 1, got, out, QV_WRITE_ANYWHERE)) {
      LOG(ERROR) << "qvfwrite error";
      ok = false;
      break;
    }
    copied += static_cast<int64_t>(got);
  }
  buf.reset();
  if (ok && copied != length) {
    LOG(ERROR) << "recognfile copy incomplete:" << copied << " of " << length;
    ok = false;
  }
  // The input is closed before the target is replaced, so a failure here still leaves the old file
  // at recogn_path.
  if (ok && !in.close()) {
    LOG(ERROR) << "fclose error";
    ok = false;
  }
  // The copy has to be finished before the rename; otherwise the target's name could stand for
  // data not yet written out.
  if (ok && !qvfff(out, true, true, true)) {
    LOG(ERROR) << "fclose error";
    ok = false;
  }
  // Puts the whole copy in place of the target in one step. If it fails, the guard removes the
  // temporary file and the old target stays.
  if (ok && !qv_rename_over(tempPath, recogn_path)) {
    logErrno("rename recogn_path error-----errno:", ",errmsg:");
    ok = false;
  }
  if (ok) {
    temp.release();
    // Makes the rename itself lasting on these two machine types. The result is ignored: the copy
    // is already in place and counts as done.
    if (MACHINETYPE == 4 || MACHINETYPE == 5) (void)qvsync_parent_dir(recogn_path, nullptr);
  }
  // Takes care of the input on the failure paths, where it has not been closed yet.
  if (in.finish(QV_SUCCESS, "fp close error") != QV_SUCCESS) ok = false;
  if (closeStream(out, QV_SUCCESS, "rp close error") != QV_SUCCESS) ok = false;
  return ok;
}

int QvfileLoad::get_page_recogn_text_len(std::string path, Pagefeature& page) {
  // The record must have been loaded with the recogntext flag, since its field is used as the
  // site. The result is the size to allow for the matching data function.
  return readBlockLength(path, page.RECOGNTEXT, RECOGNTEXT_BLOCK);
}

int QvfileLoad::get_page_recogn_file_len(std::string path, Pagefeature& page) {
  // A 0 means no stored file, an empty one or a failed read; the log tells them apart.
  return readBlockLength(path, page.RECOGNFILE, RECOGNFILE_BLOCK);
}

int QvfileLoad::get_page_external_linkinfo_len(std::string path, Pagefeature& page) {
  // Needs a record loaded with externallinkinfo set.
  return readBlockLength(path, page.EXTERNALLINKINFO, EXTERNALLINK_BLOCK);
}

int QvfileLoad::get_page_idtable_len(std::string path, Pagefeature& page) {
  // Needs a record loaded with idtable set.
  return readBlockLength(path, page.IDTABLE, IDTABLE_BLOCK);
}

int QvfileLoad::get_page_recogn_text(std::string path, Pagefeature& page, unsigned char* buf, int len) {
  // `buf` must have room for `len` bytes. No terminating zero is added, so a caller that wants
  // text has to add it.
  return readBlockData(path, page.RECOGNTEXT, buf, len, RECOGNTEXT_BLOCK);
}

int QvfileLoad::get_page_recogn_file_data(std::string path, Pagefeature& page, unsigned char* buf, int len) {
  // Hands over the raw bytes in memory, where get_page_recogn_file copies them to a file instead.
  return readBlockData(path, page.RECOGNFILE, buf, len, RECOGNFILE_BLOCK);
}

int QvfileLoad::get_page_external_linkinfo(std::string path, Pagefeature& page, unsigned char* buf, int len) {
  // Gives the records still encoded and joined; the export function below is what splits and
  // decodes them.
  return readBlockData(path, page.EXTERNALLINKINFO, buf, len, EXTERNALLINK_BLOCK);
}

int QvfileLoad::get_page_idtable(std::string path, Pagefeature& page, unsigned char* buf, int len) {
  // The site comes from the record passed in, so that record must describe a page of the file at
  // `path`.
  return readBlockData(path, page.IDTABLE, buf, len, IDTABLE_BLOCK);
}

int QvfileLoad::get_external_linkinfo_for_export(std::string path, std::vector<int>& pages,
                                                 std::vector<ExternalLinkInfo>& infos) {
  // The ids of the exported pages are gathered in a first pass, because a link may point to a page
  // that comes later in the list.
  std::vector<std::string> pageIds;
  std::vector<bool> withBackground;
  for (int page_num : pages) {
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.layerseq = true;
    flags.pageid = true;
    if (load_pagefeature(path, page, page_num, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error " << page_num;
      return QV_ERR_READ;
    }
    withBackground.push_back(is_bglayer_exists(page.LAYERSEQ));
    if (page.PAGEID == "none") {
      LOG(WARNING) << "pageid not set " << page_num;
      // Keeps the ids in step with `pages`, so that a position found here is a position in the
      // export.
      pageIds.emplace_back();
    } else {
      pageIds.push_back(page.PAGEID);
    }
  }
  base64 codec;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Links are taken from pages that have a background layer; the others still count as possible
    // targets.
    if (!withBackground[i]) continue;
    const std::string text = get_page_external_linkinfo(path, pages[i]);
    if (text.empty()) continue;
    // Records are joined by bars, which cannot occur inside the Base64 fields. A record that does
    // not parse is logged and skipped, and the rest of the page is kept.
    for (const std::string& record : split_string(text, "|")) {
      ExternalLinkInfo info;
      if (!parseExternalLinkRecord(record, codec, info)) {
        LOG(ERROR) << "external linkinfo record error, page:" << pages[i];
        continue;
      }
      info.link_index = get_element_index_int(pages, pages[i]);
      // Type 0 names its target by page id and is given the target's place in the export. Other
      // types keep the page number stored in the record.
      if (info.external_link_type == 0) {
        const int position = get_element_index_string(pageIds, info.note_pageid);
        if (position < 0) continue;  // target page not exported
        info.link_objpage = position;
      } else {
        info.link_objpage = info.note_pagenum;
      }
      infos.push_back(info);
    }
  }
  // Having no external links is a success with nothing added; the error return above is for a page
  // record that cannot be loaded.
  return QV_SUCCESS;
}

std::vector<cv::Rect> QvfileLoad::get_page_titles_rect(std::string path, int page_num) {
  std::vector<cv::Rect> rects;
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return rects;
  const int count = index.fetch_modulesiis_totalnum(pagePrefix(TITLE_PREFIX, page_num));
  for (int n = 1; n <= count; ++n) {
    Titlefeature title;
    cv::Rect rect;
    // Loaded by number without the bitmap, as the rectangle is what is wanted. A title that fails
    // is left out, so positions in the result need not match title numbers.
    if (load_page_titlefeature(title, path, page_num, n, false) != 0) {
      LOG(ERROR) << "load_page_titlefeature error. title_index:" << n;
    } else if (!parse_rect_text(title.TITLERECT, rect)) {
      LOG(ERROR) << "TITLERECT error. title_index:" << n;
    } else {
      rects.push_back(rect);
    }
  }
  return rects;
}

std::vector<cv::Rect> QvfileLoad::get_page_links_rect(std::string path, int page_num, int inout_flag) {
  std::vector<cv::Rect> rects;
  Fileindex index;
  if (!qv_load::loadIndexLogged(*this, path, index)) return rects;
  // The same direction flag is used for the count and for the loads below, so the numbers 1 to
  // `count` refer to the same set of links.
  const int count = index.fetch_modulesiis_totalnum(pagePrefix(linkPrefix(inout_flag), page_num));
  for (int n = 1; n <= count; ++n) {
    Linkfeature link;
    cv::Rect rect;
    if (load_page_linkfeature(link, path, page_num, n, inout_flag, false) != 0) {
      LOG(ERROR) << "load_page_linkfeature error. link_index:" << n;
    } else if (!parse_rect_text(link.LINKRECT, rect)) {
      // The rectangle's text did not parse. The link is skipped and the remaining ones are still
      // read.
      LOG(ERROR) << "LINKRECT error. link_index:" << n;
    } else {
      rects.push_back(rect);
    }
  }
  return rects;
}
