// Pieces of the change operations that the block writers of file rewrites
// share (qv_file_change.cpp defines them).
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "draw_line/cimage.h"
#include "tools/ulog.h"

class Pagefeature;
class Layerfeature;
class Filefeature;

namespace qvchange {

// Staging buffer of the raw stroke block writers.
constexpr size_t TRAIL_STAGING_BYTES = 2097152;

// Appends a raw stroke block (u32 length, u32 count, then per stroke u32 size
// and the record) through one 2 MiB staging buffer; a record larger than the
// buffer gets a buffer of its own. With `renumber` each stroke's in-page
// number becomes its position first. No strokes: nothing written, `site` 0.
// 0, 11 or 18; the stream is left open.
int write_raw_trails(FILE*& fp, std::vector<TrailContainer>& trails, bool renumber, int& site);

// The LZ4 (marker -1) or zlib (marker -2) stroke block; the stream is left
// open on every path. 0, 10, 11, 18.
int write_packed_trails(FILE*& fp, std::vector<TrailContainer>& trails, int& site, int32_t marker);

// Position of a stream that is being appended to (files stay below 2 GiB).
int stream_site(FILE* fp);

// Closes a stream that is still open; a failed close logs "fclose error".
void closeStream(FILE*& fp);
// errno and its text as the open and seek failure lines carry them.
std::string errnoText();
// Size of the file at `path`; -1 when it cannot be read.
int64_t fileLength(const std::string& path);
// Truncates a file after a failed append back to `length`, where its old
// tail ends it.
void cutBack(const std::string& path, int64_t length);

// One append step: the file opened "rb+" and placed at its end; the length
// before the step is kept so that a failure can be cut back.
class AppendStep {
 public:
  explicit AppendStep(const std::string& path) : path_(path) {}
  ~AppendStep() { closeStream(fp_); }
  AppendStep(const AppendStep&) = delete;
  AppendStep& operator=(const AppendStep&) = delete;

  // Opens and finds the end. With `checkTail` the end of a current-version
  // file must be a tail (seek_to_filetail: 17); otherwise a plain seek (38).
  int open(const char* openLog, bool checkTail) {
    fp_ = qv_fopen(path_, "rb+");
    if (fp_ == nullptr) {
      LOG(ERROR) << openLog << errnoText();
      return QV_ERR_OPEN;
    }
    int end = 0;
    if (!seek_to_filetail(fp_, end)) {
      if (checkTail) {
        LOG(ERROR) << "seek_to_filetail error";
        return QV_ERR_READ;
      }
      LOG(ERROR) << "fseek failed-----errno:" << errnoText();
      return QV_ERR_SEEK;
    }
    end_ = end;
    return QV_SUCCESS;
  }

  FILE*& fp() { return fp_; }
  int site() const { return stream_site(fp_); }

  // Closes what is still open (a failed close logs `closeLog` and, when
  // `closeCode` is not 0, gives that code) and cuts a failed step back.
  int finish(int code, int closeCode, const char* closeLog) {
    if (fp_ != nullptr && !qvfff(fp_, false, false, true)) {
      LOG(ERROR) << closeLog;
      if (closeCode != 0) code = closeCode;
    }
    fp_ = nullptr;
    if (code != QV_SUCCESS) cutBack(path_, end_);
    return code;
  }

 private:
  std::string path_;
  FILE* fp_ = nullptr;
  int64_t end_ = -1;
};

// Appends the page module; `site` gets its site.
int writePage(FILE*& fp, Pagefeature& page, int& site, const char* failLog);
// Appends the index entries sorted and the tail, then flushes, syncs and
// closes. 0, 18 or 33.
int writeIndexAndTail(FILE*& fp, const std::vector<ModuleQvIndexItem>& entries, const char* indexLog);
// The page module with its new site in the index, then index and tail.
int writePageIndexTail(FILE*& fp, Pagefeature& page, Fileindex& index, int pagenum, DIRTYDATA* dirty,
                       const char* pageLog, const char* indexLog);
// Index, FILE_FEATURE and every key of the page without its strokes.
bool loadForAppend(const std::string& path, int page, Fileindex& index, Filefeature& filefeature,
                   Pagefeature& pagefeature);


// Appends the layer module with LAYERPATH, LAYERVECTORGRAPH and LAYERRECOGN
// 0 (their blocks are never carried over); `site` gets its site.
int write_layer_module(FILE*& fp, Layerfeature& layer, int& site, const char* failLog);

// ---- Page-numbered index keys
// Highest page number the four page digits of the annotation keys hold.
constexpr int kMaxKeyPage = MAX_PAGE_NUMBER;
// "PAGE" + decimal, and "KEYWORD_", "TITLE_", "LINKO_", "LINKI_" + four page
// digits + position digits; every other key carries no page.
enum class PageKeyKind { Page, Keyword, Title, LinkOut, LinkIn, Other };
struct PageKey {
  PageKeyKind kind = PageKeyKind::Other;
  int page = -1;
  size_t prefixLength = 0;
};
// A key whose page part is not decimal is Other.
PageKey classify_page_key(const std::string& key);
// The key with its page part replaced by `page`.
std::string renumber_page_key(const std::string& key, const PageKey& kind, int page);
// The index items after page `removed` is taken out: its own entries
// dropped, the entries of later pages down by one, values unchanged.
std::vector<ModuleItem> renumber_for_removal(const std::vector<ModuleItem>& items, int removed);
// Entries whose key begins "PAGE".
int count_page_items(const std::vector<ModuleItem>& items);

// Several pages taken out of an index one after another, each by the number
// it has when its turn comes, worked out on page numbers alone so that the
// index is renumbered once: apply() gives what renumber_for_removal() for
// every removed page in turn would give. The numbers come largest first
// (so each names a page no earlier removal has moved; a number that comes
// again names the page that took its place) and lie in 1..`largest`.
class PageRemovals {
 public:
  PageRemovals(const std::vector<ModuleItem>& items, int largest, size_t count);
  // count_page_items() of the items as they stand after the removals so far.
  int pageItems() const { return pageItems_; }
  // Takes out the page that now has number `page`.
  void remove(int page);
  // The items with the removed pages' entries dropped and the entries of
  // later pages renumbered, in their order.
  std::vector<ModuleItem> apply(const std::vector<ModuleItem>& items) const;

 private:
  // The first page number at or after `n` that has not been taken out.
  int firstKept(int n);

  int pageItems_ = 0;
  // Over original page numbers 0..limit (no removal reaches past it).
  std::vector<int> pageEntries_;  // "PAGE<n>" entries of each number
  std::vector<int> next_;         // towards the first number not taken out
  std::vector<bool> removed_;
  int removedCount_ = 0;
};
// The items as the index block, sorted, the tail; flush, sync, close.
// 0, 18 or 33.
int write_items_index_tail(FILE*& fp, std::vector<ModuleItem>& items, const char* indexLog);
// The FILE_FEATURE module, then the index and tail as above.
int write_filefeature_index_tail(FILE*& fp, Filefeature& filefeature, std::vector<ModuleItem>& items);
// Opens the step (a missing tail gives 14) and points "FILE_FEATURE" at the
// append position (40 when the index has none).
int open_for_index_change(AppendStep& step, Fileindex& index);

// ---- Titles and links of a page
// A ","-separated list of 1-based ordinals (an empty text is an empty list);
// false, logged, when a piece is not a positive decimal number.
bool parse_ordinals(const std::string& text, std::vector<int>& ordinals);
// The entries without those of the `prefix` group (in key order) whose
// 1-based positions are listed.
std::vector<ModuleQvIndexItem> without_listed(const std::vector<ModuleQvIndexItem>& entries,
                                              const std::string& prefix, const std::vector<int>& listed);
// Appends the strokes as a raw stroke block, the bitmap as the main layer's
// bitmap block with the page's MAINLAYER module pointing at it, and the page
// module (TOTALPATH and MAINLAYER new) under its PAGE entry of `index`. The
// stream stays open. 0, 11, 17, 18, 40.
int append_page_strokes_and_main_layer(FILE*& fp, const std::string& path, std::vector<TrailContainer>& strokes,
                                       const unsigned char* bitmap, int bitmapLength, Pagefeature& pagefeature,
                                       Fileindex& index, int page);

// One external link as its text record: nine base64 fields each followed by
// ",", then "|"; field 2 is `pageid`.
std::string encode_external_linkinfo(const ExternalLinkInfo& link, const std::string& pageid);

}  // namespace qvchange
