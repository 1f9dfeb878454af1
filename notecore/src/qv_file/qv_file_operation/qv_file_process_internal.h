// Pieces the sources of the block writers (qv_file_process*.cpp) share;
// qv_file_process.cpp defines the stream helpers, qv_file_process_titles.cpp
// the bitmap helpers of titles and links.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

namespace qvprocess {

// Closes the destination after a failure; `closeCode` (when not 0) replaces
// the code when that close fails too.
int failDestination(FILE*& fp, int code, int closeCode);
// u32 length, then the bytes, in append mode.
bool writeBlock(FILE*& fp, const unsigned char* data, int length);
// The page number in the four characters after a key's prefix.
int keyPage(const std::string& key, size_t prefixLength);

// A whole-page bitmap of the older formats (1404 x 1872, old palette) cut
// down to `rect`: the pixels of the page inside `rect`, clipped to the
// portrait page of the machine and to the decoded page, copied to (0, 0) of
// a white rect-sized image, which is coded anew with the current palette.
// `decode` fills the page's pixels (true on success). `coded` holds the
// result on success.
enum class CutResult { Done, Image, Decode, Code };
CutResult cutOldPageBitmap(const cv::Rect& rect, const std::string& machineName,
                           const std::function<bool(unsigned char*&, int)>& decode, MallocBytes& coded,
                           int& codedLength);

// The bitmap of a title or link stroke drawn from its members: the strokes
// of `trails` whose in-page number is among the stroke's control numbers,
// redrawn as the main layer on a white page of the orientation and machine,
// shifted so that the rectangle's corner is at the origin when the rectangle
// leaves the screen area; the region inside the page is copied to (0, 0) of
// a white rect-sized image and coded. 0, 10 (coding), 11 (page image).
int drawMembersBitmap(const TrailContainer& shadow, const cv::Rect& rect, const std::vector<TrailContainer>& trails,
                      int orientation, const std::string& machineName, MallocBytes& coded, int& codedLength);

// Codes a continuous one-byte image as KELVO_RLE; false when the coder fails.
bool codeImage(const cv::Mat& image, MallocBytes& coded, int& codedLength);

// Title and link records copied as their bitmap block (when they hold one)
// followed by their module; `keyOf` gives each record's new index key from
// its source item. 0 or 18.
template <typename Record, typename Bitmap, typename KeyOf>
int writeBitmapModules(FILE*& fp, std::vector<Record>& records, const std::vector<ModuleItem>& sourceItems,
                       std::vector<ModuleItem>& items, Bitmap bitmapOf, KeyOf keyOf,
                       void (Record::*moduleItems)(std::vector<ModuleItem>&)) {
  for (size_t i = 0; i < records.size(); ++i) {
    Record& record = records[i];
    unsigned char* data = nullptr;
    int length = 0;
    int& site = bitmapOf(record, data, length);
    int bitmapSite = 0;
    if (data != nullptr && length > 0) {
      bitmapSite = qvchange::stream_site(fp);
      if (!writeBlock(fp, data, length)) return QV_ERR_WRITE;
    }
    site = bitmapSite;
    const int moduleSite = qvchange::stream_site(fp);
    std::vector<ModuleItem> module;
    (record.*moduleItems)(module);
    if (!write_moduleitem_to_file(fp, module, false)) {
      LOG(ERROR) << "write_moduleitem_to_file failed";
      return QV_ERR_WRITE;
    }
    items.push_back({keyOf(record, sourceItems[i]), std::to_string(moduleSite)});
  }
  return QV_SUCCESS;
}

// The copying writers' common course over records read from the source
// (`loadCode` the read's result): a failed read closes the destination; no
// records log `noneLog` and write nothing; otherwise every record is
// written by writeBitmapModules. Closes the destination on a failure.
template <typename Record, typename Bitmap, typename KeyOf>
int copyRecords(FILE*& fp, int loadCode, std::vector<Record>& records, const std::vector<ModuleItem>& sourceItems,
                std::vector<ModuleItem>& items, const char* noneLog, Bitmap bitmapOf, KeyOf keyOf,
                void (Record::*moduleItems)(std::vector<ModuleItem>&)) {
  if (loadCode != QV_SUCCESS) return failDestination(fp, loadCode, 0);
  if (records.empty()) {
    LOG(INFO) << noneLog;
    return QV_SUCCESS;
  }
  const int code = writeBitmapModules(fp, records, sourceItems, items, bitmapOf, keyOf, moduleItems);
  return code == QV_SUCCESS ? code : failDestination(fp, code, 0);
}

// What the cut of whole-page bitmaps needs of one kind of record (titles,
// links): its ordinal read, its rectangle, its decoder with the old palette,
// its bitmap site, its module items and its new key, and the log lines.
template <typename Record>
struct CutBitmapKind {
  std::function<bool(Record&, int ordinal)> load;
  const char* loadLog;
  const char* rectLog;
  const char* decodeLog;
  std::function<std::string(Record&)> rectText;
  std::function<bool(Record&, unsigned char*&, int)> decode;
  std::function<void(Record&, int site)> setSite;
  std::function<void(Record&, std::vector<ModuleItem>&)> moduleItems;
  std::function<std::string(int page, const cv::Rect&)> key;
};

// For the i-th source item the i-th record by ordinal: its bitmap cut down
// (cutOldPageBitmap) and written as a block, then its module, then the
// item {key, module site}. Closes the destination on a failure. 0, 13, 18.
template <typename Record>
int writeCutBitmaps(FILE*& fp, const std::vector<ModuleItem>& sourceItems, std::vector<ModuleItem>& items,
                    const std::string& machineName, const CutBitmapKind<Record>& kind) {
  for (size_t i = 0; i < sourceItems.size(); ++i) {
    Record record;
    if (!kind.load(record, static_cast<int>(i) + 1)) {
      LOG(ERROR) << kind.loadLog;
      return failDestination(fp, QV_ERR_FILEFEATURE_LOAD, 0);
    }
    const cv::Rect rect = string_to_rect(kind.rectText(record));
    LOG(INFO) << kind.rectLog << rect;
    MallocBytes coded;
    int codedLength = 0;
    const CutResult cut = cutOldPageBitmap(
        rect, machineName, [&](unsigned char*& pixels, int size) { return kind.decode(record, pixels, size); },
        coded, codedLength);
    if (cut != CutResult::Done) {
      LOG(ERROR) << (cut == CutResult::Image    ? "kelvoCreateImage error"
                     : cut == CutResult::Decode ? kind.decodeLog
                                                : "compress_data_by_rle error");
      return failDestination(fp, QV_ERR_FILEFEATURE_LOAD, 0);
    }
    const int bitmapSite = qvchange::stream_site(fp);
    if (!writeBlock(fp, coded.get(), codedLength)) return failDestination(fp, QV_ERR_WRITE, 0);
    kind.setSite(record, bitmapSite);
    const int moduleSite = qvchange::stream_site(fp);
    std::vector<ModuleItem> module;
    kind.moduleItems(record, module);
    if (!write_moduleitem_to_file(fp, module, false)) {
      LOG(ERROR) << "write_moduleitem_to_file failed";
      return failDestination(fp, QV_ERR_WRITE, 0);
    }
    items.push_back({kind.key(keyPage(sourceItems[i].key, 6), rect), std::to_string(moduleSite)});
  }
  return QV_SUCCESS;
}

// Every live stroke of the kind on the page: its bitmap drawn from its
// members (drawMembersBitmap) and written as a data block, then the module
// `describe` gives for the bitmap site, entered in the index under the key
// it gives. The stream is left open. 0, 10, 11, 18, 24.
int writeShadowsByTrails(FILE*& fp, std::vector<TrailContainer>& trails, Fileindex& fileindex,
                         const std::string& machineName, int orientation,
                         const std::function<bool(const TrailContainer&)>& isKind,
                         const std::function<void(TrailContainer&, const cv::Rect&, int bitmapSite,
                                                  std::vector<ModuleItem>& module, std::string& key)>& describe);

}  // namespace qvprocess
