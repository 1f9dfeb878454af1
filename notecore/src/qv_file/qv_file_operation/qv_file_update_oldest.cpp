// The upgrade of the oldest note and mark files ("QV_FILE_RSR_20190529", no
// type tag): each page's compressed 16-bit screen frame becomes a run-length
// main layer and strokes traced from it, written into a complete file of
// "QV_FILE_VER_20230015". The old file waits at path + ".update" until the
// new one verifies.
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

// Exactly 20 characters, the number of bytes convertFile reads from the start of the file and
// compares with it.
constexpr const char* kOldestVersion = "QV_FILE_RSR_20190529";
constexpr const char* kFivestar = "fiveStarsSignal";
constexpr int kFrameRows = 1404;
constexpr int kFrameCols = 1888;
// Two bytes per pixel. decodeFrame uses it both as the allocation size and as the limit handed to
// uncompress, so a block that inflates to more than this fails instead of running past the buffer.
constexpr size_t kFrameBytes = static_cast<size_t>(kFrameRows) * kFrameCols * 2;  // 5,301,504
constexpr int kPageRows = 1872;
constexpr int kPageCols = 1404;
constexpr int kMaxX = 15819;
constexpr int kMaxY = 11864;

std::string errnoText(int err) { return std::to_string(err) + ",errmsg:" + strerror(err); }

// A whole decimal number (sign allowed) of the old file's module text.
bool parseDecimal(const std::string& text, long long& out) {
  // strtoll alone would turn an empty text into 0, so it is refused first. errno is cleared
  // because a value out of range shows only there, and the test of *end refuses trailing
  // characters: "-12" gives -12, while "12a" fails and leaves out unchanged.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

// One old page while it is converted.
struct PAGEFEATUREFORR7R8 {
  int PAGE = 0;
  std::string TYPE;
  std::string STYLE;
  std::string PROTOCOL;
  // Offset of the compressed frame in the old file. 0 means that the page has no frame, and
  // convertPage then stores the white picture.
  int DATA = 0;
  // The key may occur several times in one page module, and each occurrence adds an entry here.
  std::vector<std::string> FIVESTAR;
};

// The state of one call; the exit closes and frees whatever is left.
struct OldestRun {
  QvCommon* common = nullptr;
  std::string path;
  // Where the old file lies during the conversion. It is read from here while the new file is
  // written under path.
  std::string side;
  bool mark = false;
  FILE* in = nullptr;
  // Null before the new file is opened and again once it has been closed successfully, so the exit
  // can tell whether a stream is left to close.
  FILE* out = nullptr;
  // Taken once, after the header matched. The range checks on offsets and block lengths depend on
  // it, so it must be set before readOldIndex runs.
  int64_t inSize = 0;
  // Encoded white picture, allocated once per file and written for pages without a frame and for
  // note backgrounds. It is released with free at the exit, so no page may free it.
  unsigned char* white = nullptr;
  int whiteLength = 0;
  std::string styleName;
  std::string idBase;
  // Grows by two items per converted page and is written as the index module after the last page,
  // when the offsets in the new file are known.
  std::vector<ModuleItem> indexItems;
};

bool seekIn(OldestRun& r, int64_t offset, int whence) {
  if (fseeko(r.in, static_cast<off_t>(offset), whence) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

int readModule(OldestRun& r, int64_t site, std::vector<ModuleItem>& items) {
  // A negative offset is refused here before any read. That also covers an index without
  // FILE_FEATURE, whose offset is still -1 when it arrives.
  if (site < 0 || site > r.inSize || !read_moduleitem_from_file(r.in, items, static_cast<int>(site))) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

// The index's PAGE offsets in order and the file module's device name.
int readOldIndex(OldestRun& r, std::vector<int64_t>& pages, std::string& equipment) {
  // The last four bytes of the old file hold the offset of its index module, so reading starts
  // from the end.
  if (!seekIn(r, -4, SEEK_END)) return QV_ERR_SEEK;
  uint32_t raw = 0;
  if (!read_u32_from_stream(r.in, raw)) {
    LOG(ERROR) << "site read file failed-----errno:" << errnoText(errno);
    return QV_ERR_READ;
  }
  std::vector<ModuleItem> items;
  // The cast makes an offset above 0x7fffffff negative, so that readModule refuses it: 0xFFFFFFFF
  // becomes -1. Here and below, the short form of the test relies on QV_SUCCESS being zero.
  if (const int rc = readModule(r, static_cast<int32_t>(raw), items)) return rc;
  int64_t fileSite = -1;
  for (const ModuleItem& item : items) {
    long long site = 0;
    if (item.key != "PAGE" && item.key != "FILE_FEATURE") continue;
    if (!parseDecimal(item.value, site)) {
      LOG(ERROR) << "read_moduleitem_from_file error";
      return QV_ERR_READ;
    }
    // Pages keep the order of the index, and that order later gives the page numbers. If
    // FILE_FEATURE is repeated, the last one counts.
    if (item.key == "PAGE") pages.push_back(site);
    if (item.key == "FILE_FEATURE") fileSite = site;
  }
  if (pages.empty()) {
    LOG(ERROR) << "no page in the ori file";
    return QV_ERR_MISSING_ELEMENT;
  }
  std::vector<ModuleItem> file;
  if (const int rc = readModule(r, fileSite, file)) return rc;
  // Stands when the file module names no device.
  equipment = "R7";
  for (const ModuleItem& item : file) {
    if (item.key == "APPLY_EQUIPMENT") equipment = item.value;
  }
  return QV_SUCCESS;
}

int writeBlock(OldestRun& r, const unsigned char* data, int length, int& site) {
  // The position is taken before the write because the layer modules and the index refer to the
  // start of the block. Missing data is reported as a write error.
  site = static_cast<int>(ftell(r.out));
  if (data == nullptr || !write_data_to_file(r.out, data, length)) {
    LOG(ERROR) << "write_data_to_file failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// The page's frame inflated and converted to gray (0 black, 157 dark gray,
// 201 light gray, 255 white), turned a quarter clockwise and cut to the page.
int decodeFrame(OldestRun& r, int site, cv::Mat& page) {
  if (!seekIn(r, site, SEEK_SET)) return QV_ERR_SEEK;
  uint32_t length = 0;
  if (!read_u32_from_stream(r.in, length)) {
    LOG(ERROR) << "read file failed-----errno:" << errnoText(errno);
    return QV_ERR_READ;
  }
  // The stored length is checked against the bytes present before it is
  // trusted (and before the one byte more is added).
  if (static_cast<int64_t>(length) > r.inSize - site - 4) {
    LOG(ERROR) << "read file failed-----errno: block length " << length << " beyond the file";
    return QV_ERR_READ;
  }
  // The extra byte keeps the request above zero for an empty block, since malloc(0) may return
  // null and would then look like a lack of memory.
  std::unique_ptr<unsigned char, decltype(&free)> data(
      static_cast<unsigned char*>(malloc(static_cast<size_t>(length) + 1)), &free);
  if (!data) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  if (length > 0 && fread(data.get(), 1, length, r.in) != length) {
    LOG(ERROR) << "read file failed-----errno:" << errnoText(errno);
    return QV_ERR_READ;
  }
  std::unique_ptr<unsigned char, decltype(&free)> frame(static_cast<unsigned char*>(malloc(kFrameBytes)), &free);
  if (!frame) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  // uncompress also succeeds when the data inflates to less than a full frame. The bytes it did
  // not fill stay 0xFF, and a pixel of 0xFFFF matches none of the codes below, so the rest of the
  // page is white.
  memset(frame.get(), 0xFF, kFrameBytes);
  uLongf frameLength = kFrameBytes;
  const int z = uncompress(frame.get(), &frameLength, data.get(), length);
  if (z != Z_OK) {
    LOG(ERROR) << "uncompress error:" << z;
    return QV_ERR_DECOMPRESS;
  }
  // Every pixel of the frame is converted: its last rows become the page's
  // left edge.
  cv::Mat gray(kFrameRows, kFrameCols, CV_8UC1, cv::Scalar(255));
  const unsigned char* px = frame.get();
  for (int y = 0; y < kFrameRows; ++y) {
    unsigned char* row = gray.ptr<unsigned char>(y);
    for (int x = 0; x < kFrameCols; ++x, px += 2) {
      // The low byte comes first: the bytes 0x04, 0x21 give 0x2104 and so gray 157. A value other
      // than the three tested leaves the pixel at the 255 set above.
      const uint16_t v = static_cast<uint16_t>(px[0] | (px[1] << 8));
      if (v == 0x0000) row[x] = 0;
      else if (v == 0x2104) row[x] = 157;
      else if (v == 0xE1E2) row[x] = 201;
    }
  }
  cv::Mat turned;
  warp_affine(gray, turned, 270);
  // Turned, the frame is 1404 wide and 1888 high, so the cut drops the bottom 16 rows, which were
  // columns 1872 to 1887 of the frame. The copy gives page a continuous buffer, which convertPage
  // needs when it compresses page.data as one run of bytes.
  turned(cv::Rect(0, 0, kPageCols, kPageRows)).copyTo(page);
  return QV_SUCCESS;
}

// Strokes traced from the page image, black first, then light and dark
// gray, numbered on from the page's strokes. False, with the strokes traced
// so far added, when the numbers reach the int limit.
bool traceStrokes(const cv::Mat& page, int number, std::vector<TrailContainer>& strokes) {
  const int grays[] = {0, 201, 157};
  for (int gray : grays) {
    cv::Mat ink = page == gray;  // 255 where the gray is, else 0
    if (cv::countNonZero(ink) == 0) continue;
    std::list<TrailContainer> traced;
    image2trails(ink, traced, 0);
    for (TrailContainer& t : traced) {
      t.pageNum = number;
      // The number is derived from the strokes already in the list, five-star marks included, so
      // each stroke must be pushed before the next one is numbered.
      if (!next_trailnuminpage(strokes, t.m_trailNumInPage)) return false;
      t.layer = 0;
      t.maxX = kMaxX;
      t.maxY = kMaxY;
      t.m_renderFlag = 0;
      t.penColor = gray;
      // Strokes of these two pen types carry the gray plus one, so 201 becomes 202 and 157 becomes
      // 158. Five-star marks keep the plain gray.
      if ((t.penType == 5 || t.penType == 11) && t.rrd.predictName != kFivestar) t.penColor = gray + 1;
      strokes.push_back(std::move(t));
    }
  }
  return true;
}

int convertPage(OldestRun& r, int64_t moduleSite, int number) {
  LOG(INFO) << "current process page " << number;
  // Starts white so that a page without a frame gives traceStrokes nothing to find: none of its
  // three grays equals 255.
  cv::Mat page(kPageRows, kPageCols, CV_8UC1, cv::Scalar(255));
  Pagefeature record;
  PAGEFEATUREFORR7R8 old;
  std::vector<ModuleItem> items;
  if (const int rc = readModule(r, moduleSite, items)) return rc;
  for (const ModuleItem& item : items) {
    long long v = 0;
    if (item.key == "PAGE" || item.key == "DATA") {
      // Both values are kept as int, so a number that parses but does not fit must be refused
      // before the cast.
      if (!parseDecimal(item.value, v) || v < INT32_MIN || v > INT32_MAX) {
        LOG(ERROR) << "read_moduleitem_from_file error";
        return QV_ERR_READ;
      }
      (item.key == "PAGE" ? old.PAGE : old.DATA) = static_cast<int>(v);
    } else if (item.key == "TYPE") {
      old.TYPE = item.value;
    } else if (item.key == "STYLE") {
      old.STYLE = item.value;
    } else if (item.key == "PROTOCOL") {
      old.PROTOCOL = item.value;
    } else if (item.key == "FIVESTAR") {
      old.FIVESTAR.push_back(item.value);
    }
  }
  LOG(INFO) << "PAGEFEATUREFORR7R8  PAGE:" << old.PAGE << " TYPE:" << old.TYPE << " STYLE:" << old.STYLE
            << " PROTOCOL:" << old.PROTOCOL << " DATA:" << old.DATA;
  std::vector<TrailContainer> strokes;
  for (const std::string& text : old.FIVESTAR) {
    const std::vector<std::string> fields = split_string(text, ",");
    long long f[4] = {0, 0, 0, 0};
    bool numbers = fields.size() >= 4;
    // Stops at the first field that is not a number in the int range. Such a mark is logged and
    // skipped, and the page is still converted.
    for (int k = 0; numbers && k < 4; ++k) numbers = parseDecimal(fields[k], f[k]) && f[k] >= INT32_MIN && f[k] <= INT32_MAX;
    if (!numbers) {
      LOG(ERROR) << "fivestar info error";
      continue;
    }
    // The text holds x, width, y, height, while cv::Rect takes x, y, width, height: "10,50,20,60"
    // becomes x 10, y 20, width 50, height 60.
    const cv::Rect rect(static_cast<int>(f[0]), static_cast<int>(f[2]), static_cast<int>(f[1]), static_cast<int>(f[3]));
    const int drawVersion = r.common != nullptr ? r.common->DRAWVERSION : 3;
    // The list itself is passed along, so the marks have to be generated and added one at a time.
    strokes.push_back(generate_fivestar_trail(number, 0, rect, strokes, kMaxX, kMaxY, drawVersion));
  }
  int mainSite = 0;
  if (old.DATA == 0) {
    if (const int rc = writeBlock(r, r.white, r.whiteLength, mainSite)) return rc;
  } else {
    if (const int rc = decodeFrame(r, old.DATA, page)) return rc;
    unsigned char* coded = nullptr;
    int codedLength = 0;
    if (!compress_data_by_rle(page.data, kPageRows * kPageCols, coded, codedLength)) {
      LOG(ERROR) << "compress_data_by_rle failed";
      return QV_ERR_COMPRESS;
    }
    // Takes over the compressed buffer so that it is freed on the error return of the write as
    // well.
    std::unique_ptr<unsigned char, decltype(&free)> owned(coded, &free);
    if (const int rc = writeBlock(r, coded, codedLength, mainSite)) return rc;
  }
  const int kind = r.mark ? QV_KIND_MARK : QV_KIND_NOTE;
  // The page record points to the layer module, and the layer module points to the picture at
  // mainSite. The position must therefore be read after the picture is written and before the
  // module is.
  record.MAINLAYER = static_cast<int>(ftell(r.out));
  if (!generate_layerfeature(r.out, mainSite, "MAINLAYER", kind)) {
    LOG(ERROR) << "write mainlayer moudle into file failed";
    return QV_ERR_WRITE;
  }
  // Stays 0 for a mark file, which gets no background layer.
  int bgSite = 0;
  if (!r.mark) {
    if (const int rc = writeBlock(r, r.white, r.whiteLength, bgSite)) return rc;
    record.BGLAYER = static_cast<int>(ftell(r.out));
    if (!generate_layerfeature(r.out, bgSite, "BGLAYER", QV_KIND_NOTE)) {
      LOG(ERROR) << "write moudle into file failed";
      return QV_ERR_WRITE;
    }
  }
  if (!traceStrokes(page, number, strokes)) {
    LOG(ERROR) << "traced trails not numbered";
    return QV_ERR_WRITE;
  }
  // Runs over the strokes made from the FIVESTAR texts and the traced ones alike, and must come
  // before get_pagefeature turns the record into the items that are written.
  for (TrailContainer& t : strokes) {
    if (t.rrd.predictName != kFivestar || t.m_trailStatus < 0 || t.layer != 0) continue;
    FivestarInfo info;
    if (set_fivestar_info(info, t, 1)) record.fivestars.push_back(info);
  }
  if (QvfileProcess().write_unoriginal_trails(r.out, record, strokes, false) != 0) {
    LOG(ERROR) << "write_unoriginal_trails failed";
    return QV_ERR_WRITE;
  }
  record.PAGESTYLE = r.styleName;
  record.PAGESTYLEMD5 = "0";
  record.LAYERINFO = r.mark ? "none" : DEFAULT_LAYERINFO;
  record.LAYERSEQ = r.mark ? "MAINLAYER" : "MAINLAYER,BGLAYER";
  record.LAYER1 = record.LAYER2 = record.LAYER3 = 0;
  record.THUMBNAILTYPE = record.RECOGNTEXT = record.RECOGNFILE = record.RECOGNTYPE = record.RECOGNFILESTATUS = 0;
  // A negative page number from the old file is replaced by 0 before it is padded into the
  // identifier.
  record.PAGEID = r.idBase + "PAGEID" + padding_zero_page(old.PAGE < 0 ? 0 : old.PAGE, true);
  record.RECOGNLANGUAGE = "none";
  record.ORIENTATION = 1000;
  const long moduleAt = ftell(r.out);
  std::vector<ModuleItem> pageItems;
  record.get_pagefeature(pageItems);
  if (!write_moduleitem_to_file(r.out, pageItems, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  // Mark pages keep the number stored in the old file, note pages are counted by position. Old
  // pages 3 and 7 become PAGE3 and PAGE7 in a mark file, but PAGE1 and PAGE2 in a note.
  const int key = r.mark ? old.PAGE : number;
  r.indexItems.push_back({"PAGE" + std::to_string(key), std::to_string(moduleAt)});
  r.indexItems.push_back({"STYLE_" + r.styleName, std::to_string(r.mark ? 0 : bgSite)});
  return QV_SUCCESS;
}

// From the open side file to the verified new file.
int convertFile(OldestRun& r) {
  char header[21] = {0};
  r.in = qv_fopen(r.side, "rb");
  if (r.in == nullptr) {
    LOG(ERROR) << "open file failed.errno:" << errnoText(errno);
    return QV_ERR_OPEN;
  }
  if (!seekIn(r, 0, SEEK_SET)) return QV_ERR_SEEK;
  if (fread(header, 1, 20, r.in) != 20) {
    LOG(ERROR) << "read file header failed-----errno:" << errnoText(errno);
    return QV_ERR_READ;
  }
  // Another version is turned away before the new file is created, and the caller then renames the
  // side file back.
  if (std::string(header, 20) != kOldestVersion) {
    LOG(ERROR) << "current file not the latest function.need update";
    return QV_ERR_NEEDS_UPDATE;
  }
  r.inSize = qv_stream_size(r.in);
  // 24 bytes are the 20 of the header plus the 4 of the index offset. With fewer, the two would
  // overlap.
  if (r.inSize < 24) {
    LOG(ERROR) << "site read file failed-----errno: file of " << r.inSize << " bytes";
    return QV_ERR_READ;
  }
  std::vector<int64_t> pages;
  std::string equipment;
  if (const int rc = readOldIndex(r, pages, equipment)) return rc;
  const int machine = convert_machine_type(equipment);
  // Not tested here: the first block write of missing data fails with 18.
  generate_white_style(r.whiteLength, r.white, machine);
  // Creates the new file under the original name, which is free only because the caller has moved
  // the old file aside. Opening it earlier would truncate the old content.
  r.out = qv_fopen(r.path, "wb+");
  if (r.out == nullptr) {
    LOG(ERROR) << "open file failed.errno:" << errnoText(errno);
    return QV_ERR_WRITE;
  }
  r.styleName = machine == 2 || machine == 4 ? "style_white" : "style_white_r7q";
  if (!write_headerstr_to_file(r.out, (r.mark ? QVMARKFILE : QVNOTEFILE) + "QV_FILE_VER_20230015")) {
    LOG(ERROR) << "write_headerstr_to_file error";
    return QV_ERR_WRITE;
  }
  const long fileAt = ftell(r.out);
  if (!generate_filefeature(r.out, machine, r.mark ? QV_KIND_MARK : QV_KIND_NOTE, 0, "none", r.mark ? 1 : 0, "", 1)) {
    LOG(ERROR) << "generate_filefeature failed";
    return QV_ERR_WRITE;
  }
  // Must be set before the first convertPage, which builds each PAGEID from it.
  r.idBase = update_identifier_base(r.side);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (const int rc = convertPage(r, pages[i], static_cast<int>(i + 1))) return rc;
  }
  r.indexItems.push_back({"DIRTY", "0"});
  r.indexItems.push_back({"FILE_FEATURE", std::to_string(fileAt)});
  const long indexAt = ftell(r.out);
  if (!write_moduleitem_to_file(r.out, r.indexItems, true)) {
    LOG(ERROR) << "write index moudle into file failed";
    return QV_ERR_WRITE;
  }
  // The tail records where the index begins, so it can be written only after the index position is
  // known.
  if (!write_tailstr_to_file(r.out, static_cast<unsigned long>(indexAt))) {
    LOG(ERROR) << "write_tailstr_to_file error";
    return QV_ERR_WRITE;
  }
  if (!qvfff(r.out, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return QV_ERR_FINISH_STREAM;
  }
  // The stream is closed at this point. Clearing the pointer keeps the exit of
  // upgrade_non_q_format_file from closing it again.
  r.out = nullptr;
  // Checks the closed file by its path. A failure here still leads to the rollback, because the
  // old file has not been removed yet.
  if (!verify_file_useful(r.path, false)) {
    LOG(ERROR) << "upgraded file not useful";
    return QV_ERR_NOT_SOUND;
  }
  return QV_SUCCESS;
}

}  // namespace

int QvfileUpdate::upgrade_non_q_format_file(QvCommon* common, std::string path) {
  LOG(INFO) << "upgrade_non_q_format_file Begin";
  QV_TIMER timer;
  OldestRun r;
  r.common = common;
  r.path = path;
  r.side = path + QV_UPDATE_SIDE_SUFFIX;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    LOG(ERROR) << "file_path not exists";
    return QV_ERR_PATH;
  }
  // An existing side file may be the only copy of an old file left by an interrupted run, so it
  // must not be overwritten. lstat also notices a symbolic link whose target is gone.
  if (lstat(r.side.c_str(), &st) == 0) {
    LOG(ERROR) << "upgrade_path already exists";
    return QV_ERR_PATH;
  }
  // The kind is decided by the name alone, ignoring case, and before the rename, so a refused name
  // leaves the disk untouched.
  const std::string lower = string_to_lower(path);
  if (ends_with(lower, ".note")) {
    LOG(INFO) << "is Note";
  } else if (ends_with(lower, ".mark")) {
    LOG(INFO) << "is Mark";
    r.mark = true;
  } else {
    LOG(ERROR) << "neither a note nor a mark file name";
    return QV_ERR_PATH;
  }
  if (!qvrename(path.c_str(), r.side.c_str())) {
    LOG(ERROR) << "note file rename error.errno:" << errnoText(errno);
    // The rename may have happened with only its sync failing: the file is
    // put back under its own name.
    if (stat(path.c_str(), &st) != 0 && stat(r.side.c_str(), &st) == 0 && !qvrename(r.side.c_str(), path.c_str())) {
      LOG(ERROR) << "rollback rename error.errno:" << errnoText(errno);
    }
    return QV_ERR_RENAME;
  }
  int code = convertFile(r);
  // Fixed before the streams are closed. If closing the old file fails after a successful
  // conversion, the call returns QV_ERR_CLOSE but the new file stays in place.
  const bool rollback = code != QV_SUCCESS;
  // Still null when the conversion stopped before the white picture was made, and free accepts
  // that.
  free(r.white);
  if (r.in != nullptr && !qvfff(r.in, false, false, true)) {
    LOG(ERROR) << "fclose error";
    code = QV_ERR_CLOSE;
  }
  if (r.out != nullptr && !qvfff(r.out, false, false, true)) {
    LOG(ERROR) << "fclose error";
    code = QV_ERR_CLOSE;
  }
  if (rollback) {
    // A failed rename back leaves the side file, then the only copy of the
    // old file, for crash recovery.
    if (!qvrename(r.side.c_str(), path.c_str())) LOG(ERROR) << "rollback rename error.errno:" << errnoText(errno);
  } else {
    // The caller's lock of the note moves onto the new file while the side
    // file still keeps other processes waiting.
    if (!FileLock::hold_rewritten(path)) return QV_ERR_OPEN;
    // Deletes the old content, so it comes last, after the new file was verified and the lock
    // moved. A failure is only logged and does not change the returned code.
    if (!qvremove(r.side.c_str())) LOG(ERROR) << "update file remove error.errno:" << errnoText(errno);
  }
  LOG(INFO) << "upgrade_non_q_format_file End. cost time:" << timer.duration();
  return code;
}
