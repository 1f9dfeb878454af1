/*
 * Reads stroke records from files and builds the strokes that the program generates itself: title
 * and link frames, pictures, text boxes and geometric shapes. The readers take records straight
 * from the stream or from an LZ4 or zlib block, and they hold each length against the bytes
 * available before memory is taken for it. The generators convert page coordinates to the
 * digitiser frame, store points with matching samples, and have the outline drawn last, because it
 * is made from those points. Geometry and text-box strokes can also be turned back into their
 * descriptions and handed to Java as objects or lists.
 */
#include "qv_file/qv_trail_operation/qv_trail_operate.h"

#include <zlib.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "native-lib.h"
#include "qv_common/qv_common.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

namespace {

// Lengths are cast to int for the decoders and for the caller's result, so this is the largest
// value that stays positive.
constexpr uint32_t kMaxLength = 0x7FFFFFFFu;
// Largest expansion of the two codings: an LZ4 block unpacks to at most 255
// times its size, a zlib stream to at most 1032 times (plus a few bytes of
// stream overhead). An unpacked length beyond that cannot be true.
constexpr int64_t kLz4MaxRatio = 255;
constexpr int64_t kZlibMaxRatio = 1032;
constexpr int64_t kRatioSlack = 64;

// Chooses the expansion limit, the unpacking call and the log texts in parseCompressed.
enum class Packing { Lz4, Zlib };

// The empty parentheses after the array set every byte to zero, and std::nothrow turns a failed
// allocation into a null pointer, which callers have to test. Callers ask for one byte more than
// the data and add it in 64 bits, so the sum cannot wrap.
std::unique_ptr<unsigned char[]> zeroedBuffer(uint64_t size) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

// errno is cleared first, so that a read cut short by the end of the file
// does not report an earlier error.
bool readU32(FILE* file, uint32_t& v) {
  errno = 0;
  return read_u32_from_stream(file, v);
}

// A length field of 2^31 or more, refused like a failed read.
bool readLength(FILE* file, uint32_t& v) {
  if (!readU32(file, v)) return false;
  if (v <= kMaxLength) return true;
  // The read itself succeeded and left no error, so this gives the caller's log line a reason to
  // print.
  errno = EOVERFLOW;
  return false;
}

// Bytes between the stream position and the end of the file, further bounded
// by the caller's knowledge of the block; `where` names the bound that
// applies ("in the file" or "in the block"). False when the stream cannot
// tell.
bool bytesLeft(FILE* file, int64_t blockLeft, int64_t& left, const char** where = nullptr) {
  // The position is saved and set again after the size query, so the next read goes on where the
  // last one stopped. At position 100 of a 500-byte file, a `blockLeft` of 50 gives 50 bytes "in
  // the block", and -1, meaning no known bound, gives 400 "in the file". A position beyond the end
  // counts as 0 bytes left.
  if (file == nullptr) return false;
  const off_t pos = ftello(file);
  if (pos < 0) return false;
  const int64_t end = qv_stream_size(file);
  if (end < 0 || fseeko(file, pos, SEEK_SET) != 0) return false;
  left = static_cast<int64_t>(end) - static_cast<int64_t>(pos);
  if (left < 0) left = 0;
  const bool blockBinds = blockLeft >= 0 && blockLeft < left;
  if (blockBinds) left = blockLeft;
  if (where != nullptr) *where = blockBinds ? "in the block" : "in the file";
  return true;
}

// Decodes one record from a zero-filled copy with a spare zero byte after it.
int decodeRecord(const unsigned char* bytes, uint32_t len, std::vector<TrailContainer>& trails) {
  std::unique_ptr<unsigned char[]> record = zeroedBuffer(static_cast<uint64_t>(len) + 1);
  if (!record) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  if (len != 0) std::memcpy(record.get(), bytes, len);
  TrailContainer trail;
  if (data_to_trail(record.get(), static_cast<int>(len), trail) != 0) {
    LOG(ERROR) << "data_to_trail error";
    return QV_ERR_READ;
  }
  // The stroke joins the list only after it has been decoded in full. A failure leaves the earlier
  // strokes in the list, so callers must go by the return code and not by the size.
  trails.push_back(std::move(trail));
  return QV_SUCCESS;
}

// Reads one packed block: the unpacked length, the packed length, then the packed bytes. Once
// unpacked, these hold `count` records, each a 4-byte length followed by its data. `rawLen` first
// takes the declared length and after unpacking the real one. After a failure it can hold either
// the declared length or the negative result of the LZ4 call, so it means something only with
// QV_SUCCESS.
int parseCompressed(Packing packing, FILE*& file, int count, std::vector<TrailContainer>& trails, int& rawLen,
                    int64_t blockLeft) {
  trails.clear();
  const auto start = std::chrono::steady_clock::now();

  uint32_t raw = 0;
  if (!readLength(file, raw)) {
    LOG(ERROR) << "read m_decompress_path_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  rawLen = static_cast<int>(raw);
  uint32_t packed = 0;
  if (!readLength(file, packed)) {
    LOG(ERROR) << "read m_compress_path_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  int64_t left = 0;
  // A packed length that is merely too large sets no errno, so an older value must not reach the
  // log line below.
  errno = 0;
  // The block's bytes after the two length fields just read.
  const int64_t blockAfter = blockLeft < 0 ? -1 : std::max<int64_t>(0, blockLeft - 8);
  if (!bytesLeft(file, blockAfter, left) || static_cast<int64_t>(packed) > left) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno)
               << " packed length:" << packed << " bytes left:" << left;
    return QV_ERR_READ;
  }
  const int64_t ratio = packing == Packing::Lz4 ? kLz4MaxRatio : kZlibMaxRatio;
  // Refuses an impossible length before a buffer of that size is requested. With 10 packed bytes,
  // LZ4 may claim at most 10 * 255 + 64 = 2614 bytes and zlib at most 10 * 1032 + 64 = 10384.
  if (static_cast<int64_t>(raw) > static_cast<int64_t>(packed) * ratio + kRatioSlack) {
    LOG(ERROR) << "unpacked length " << raw << " cannot come from " << packed << " packed bytes";
    return QV_ERR_READ;
  }
  // Each record needs at least its 4-byte length, so 100 strokes cannot come from fewer than 400
  // unpacked bytes. The product is formed in 64 bits to keep a large count from overflowing. A
  // count of 0 or less passes, and the block is then still read and unpacked, but no record is
  // decoded.
  if (count > 0 && static_cast<int64_t>(count) * 4 > static_cast<int64_t>(raw)) {
    LOG(ERROR) << "trail count " << count << " exceeds the unpacked length " << raw;
    return QV_ERR_READ;
  }

  // The extra byte also keeps the allocation from having size zero when the packed length is 0.
  std::unique_ptr<unsigned char[]> packedBytes = zeroedBuffer(static_cast<uint64_t>(packed) + 1);
  if (!packedBytes) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  errno = 0;
  if (fread(packedBytes.get(), 1, packed, file) != packed) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  std::unique_ptr<unsigned char[]> rawBytes = zeroedBuffer(static_cast<uint64_t>(raw) + 1);
  if (!rawBytes) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }

  size_t produced = 0;
  if (packing == Packing::Lz4) {
    // `raw` is passed as the room in the output buffer. The result is the number of bytes written,
    // which may be smaller, or negative on failure.
    const int n = uncompress_data_by_lz4(reinterpret_cast<const char*>(packedBytes.get()),
                                         reinterpret_cast<char*>(rawBytes.get()), static_cast<int>(packed),
                                         static_cast<int>(raw));
    rawLen = n;
    if (n < 0) {
      LOG(ERROR) << "uncompress_data_by_lz4 error";
      return QV_ERR_DECOMPRESS;
    }
    produced = static_cast<size_t>(n);
  } else {
    // destLen goes in as the room in the buffer and comes back as the bytes written. A stream that
    // unpacks to more than its declared length makes uncompress fail and does not run past the
    // buffer.
    uLongf destLen = raw;
    const int rc = uncompress(rawBytes.get(), &destLen, packedBytes.get(), packed);
    if (rc != Z_OK) {
      LOG(ERROR) << "uncompresseDataByZlib error";
      return QV_ERR_DECOMPRESS;
    }
    produced = static_cast<size_t>(destLen);
    rawLen = static_cast<int>(destLen);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  LOG(INFO) << (packing == Packing::Lz4 ? "uncompress_LZ4:解压耗时:" : "uncompress_ZLIB:解压耗时:") << ms.count()
            << " 解压前长度:" << packed << " 解压后长度:" << produced;

  // The reader is bounded by the bytes really produced and not by the declared length. Otherwise
  // the zeros behind a short result would be read as records of length 0.
  qv::ByteReader reader(rawBytes.get(), produced);
  if (count > 0) {
    // The count is tested again because the first test used the declared length. With 100 strokes,
    // 400 declared bytes and only 396 produced, the first test passes and this one fails.
    if (!reader.fits(count, 4)) {
      LOG(ERROR) << "trail count " << count << " exceeds the unpacked bytes " << produced;
      return QV_ERR_READ;
    }
    trails.reserve(static_cast<size_t>(count));
  }
  for (int i = 0; i < count; ++i) {
    uint32_t len = 0;
    // The length must be readable, must fit an int and must lie within the remaining bytes before
    // the cursor is handed to decodeRecord.
    if (!reader.readU32(len) || len > kMaxLength || !reader.fits(len, 1)) {
      LOG(ERROR) << "trail record " << i << " runs past the unpacked bytes " << produced;
      return QV_ERR_READ;
    }
    const int rc = decodeRecord(reader.cursor(), len, trails);
    if (rc != QV_SUCCESS) return rc;
    // decodeRecord works on a copy and does not move the reader, so the record has to be stepped
    // over here to reach the next length.
    reader.skip(len);
  }
  return QV_SUCCESS;
}

}  // namespace

// The ordinary form, which decodes with data_to_trail and reports a bad record as QV_ERR_READ. The
// overload below lets a caller bring another decoder with its own log text and error code.
int qv_trail_operate::parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails,
                                            int64_t block_left) {
  return parse_trails_directly(file, count, trails, data_to_trail, "data_to_trail error", QV_ERR_READ, block_left);
}

// Reads `count` records, each a 4-byte length followed by its data, from the current position of
// the stream, holding one record at a time in memory. A count of 0 or less succeeds with an empty
// list and does not touch the stream. On failure the stream stays open where reading stopped, and
// the list may hold the strokes decoded so far; read_raw_stroke_block throws those away.
int qv_trail_operate::parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails,
                                            RecordDecoderFn decoder, const char* decoder_log, int decode_failure,
                                            int64_t block_left) {
  trails.clear();
  if (count <= 0) return QV_SUCCESS;
  int64_t left = 0;
  const char* where = "";
  if (!bytesLeft(file, block_left, left, &where)) {
    LOG(ERROR) << "read trail len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return QV_ERR_READ;
  }
  // Every record takes at least its 4-byte length.
  if (static_cast<int64_t>(count) * 4 > left) {
    LOG(ERROR) << "trail count " << count << " exceeds the " << left << " bytes left " << where;
    return QV_ERR_READ;
  }
  // The count has passed the test against the bytes left, so a false one cannot reserve more
  // entries than the data could hold.
  trails.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    uint32_t len = 0;
    if (!readLength(file, len)) {
      LOG(ERROR) << "read trail len error-----errno:" << errno << ",errmsg:" << strerror(errno);
      return QV_ERR_READ;
    }
    // `left` is kept up to date by hand, 4 for the length field here and `len` after the data, so
    // the stream size is asked for only once.
    left -= 4;
    // The record and the length fields of the records after it must fit.
    const int followers = count - i - 1;
    const int64_t after = static_cast<int64_t>(followers) * 4;
    // With 3 records and 40 bytes, 36 are left after the first length field, and 8 of these belong
    // to the two length fields still to come. The first record may therefore take at most 28
    // bytes; one of 29 is refused before its buffer is made.
    if (static_cast<int64_t>(len) + after > left) {
      if (followers == 0) {
        LOG(ERROR) << "trail record " << i << " of length " << len << " exceeds the " << left << " bytes left "
                   << where;
      } else {
        LOG(ERROR) << "trail record " << i << " of length " << len << " and the " << after << " bytes of the "
                   << (followers == 1 ? "size of the 1 stroke" : "sizes of the " + std::to_string(followers) +
                                                                     " strokes")
                   << " after it exceed the " << left << " bytes left " << where;
      }
      return QV_ERR_READ;
    }
    std::unique_ptr<unsigned char[]> record = zeroedBuffer(static_cast<uint64_t>(len) + 1);
    if (!record) {
      LOG(ERROR) << "malloc failed";
      return QV_ERR_ALLOC;
    }
    errno = 0;
    // A record of length 0 skips the read but still goes to the decoder, which decides whether an
    // empty record is acceptable.
    if (len != 0 && fread(record.get(), 1, len, file) != len) {
      LOG(ERROR) << "read trail data error-----errno:" << errno << ",errmsg:" << strerror(errno);
      return QV_ERR_READ;
    }
    left -= len;
    TrailContainer trail;
    if (decoder(record.get(), static_cast<int>(len), trail) != 0) {
      LOG(ERROR) << decoder_log;
      return decode_failure;
    }
    trails.push_back(std::move(trail));
  }
  return QV_SUCCESS;
}

// On success `raw_len` receives the number of unpacked bytes. `block_left` counts from the current
// position and so includes the two length fields at the start of the block; a negative value
// leaves the end of the file as the only bound.
int qv_trail_operate::parse_trails_lz4(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len,
                                       int packed_len, int64_t block_left) {
  return parseCompressed(Packing::Lz4, file, count, trails, raw_len, block_left);
}

// Differs from parse_trails_lz4 in the unpacking call and in the higher expansion limit. The
// layout of the block and the checks are the same.
int qv_trail_operate::parse_trails_zlib(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len,
                                        int packed_len, int64_t block_left) {
  return parseCompressed(Packing::Zlib, file, count, trails, raw_len, block_left);
}

// ---- Generated strokes ----------------------------------------------------------------

namespace {

// The stroke's outline from a drawing on a white page of width x height.
// The recognition rectangle the generator set is kept: the renderer's box of
// a frame is the frame grown by its restore margin, not the frame.
void outlineOnPage(TrailContainer& trail, int width, int height) {
  // The old contours go first, so that the stroke is left with none from an earlier shape. Only
  // the four corner values are put back afterwards; whatever else the renderer sets in `rrd`
  // stays. Callers must have set the points, the samples and the recognition rectangle before this
  // call.
  trail.m_contoursSrc.clear();
  const RecogResultData kept = trail.rrd;
  generate_trail_contours_on_page(trail, width, height);
  trail.rrd.upLeftPointX = kept.upLeftPointX;
  trail.rrd.upLeftPointY = kept.upLeftPointY;
  trail.rrd.downRightPointX = kept.downRightPointX;
  trail.rrd.downRightPointY = kept.downRightPointY;
}

// Takes the page size from the rotation and the machine name, for generators that have no layer
// image to measure.
void outlineOnPage(TrailContainer& trail, int rotation, const std::string& machineName) {
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  outlineOnPage(trail, size.width, size.height);
}

// Pressure 0, tilt (0, 0) and the draw flag for every point.
void setPlainSamples(TrailContainer& trail) {
  // Has to run after the points are final, because the three lists take their length from them.
  // With no points it empties the lists.
  const size_t n = trail.m_points.size();
  trail.pressures.assign(n, 0);
  trail.angles.assign(n, kelvoPoint{0, 0});
  trail.flagDraw.assign(n, true);
}

// The closed five-point frame (R, B), (R, T), (L, T), (L, B), (R, B) of a
// digitiser rectangle.
std::vector<cv::Point> closedFrame(const cv::Rect& r) {
  // Width and height are added in full, as the rectangle comes from corners that are already
  // inclusive. For (10, 20) with 30 by 40 the frame runs (40, 60), (40, 20), (10, 20), (10, 60),
  // (40, 60).
  const cv::Point far(r.x + r.width, r.y + r.height);
  return {far, cv::Point(far.x, r.y), r.tl(), cv::Point(r.x, far.y), far};
}

// Takes the rectangle in page pixels, not in digitiser units, and stores the far corner
// inclusively: x 10 with width 30 ends at 39.
void setRecognitionRect(TrailContainer& trail, const cv::Rect& page) {
  trail.rrd.upLeftPointX = page.x;
  trail.rrd.upLeftPointY = page.y;
  trail.rrd.downRightPointX = page.x + page.width - 1;
  trail.rrd.downRightPointY = page.y + page.height - 1;
}

// The digitiser range of the machine type and rotation into the stroke, and
// the page rectangle (far corner inclusive) in the digitiser frame.
cv::Rect toDigitiserFrame(TrailContainer& trail, int machineType, int rotation, const cv::Rect& page) {
  // The range has to be stored first, since the conversion reads it back from the stroke. Taking 1
  // off width and height makes the far corner the last pixel inside the page rectangle: x 10 and
  // width 30 give 10 + 29 = 39.
  trail.maxX = get_real_maxx_by_rotation(machineType, rotation);
  trail.maxY = get_real_maxy_by_rotation(machineType, rotation);
  return get_rup0rect_by_lup0rect(cv::Rect(page.x, page.y, page.width - 1, page.height - 1), trail.maxX, trail.maxY,
                                  rotation, convert_machine_type(machineType));
}

// Fields shared by the title and link frames; `r` receives the digitiser
// frame. False, the stroke untouched, when the page has no number left.
bool fillShadowFrame(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                     TrailContainer& trail, int pageNum, SHADOW_INFO& info, cv::Rect& r) {
  // The number is fetched before the first write to the stroke, which is what leaves it untouched
  // on failure. Points, type and m_copy remain for the caller to set, and the outline has to wait
  // until then.
  int number = 0;
  if (!next_trailnuminpage(trails, number)) return false;
  const cv::Rect page = info.rect;
  r = toDigitiserFrame(trail, machineType, rotation, page);
  trail.pageNum = pageNum;
  trail.penType = trail.penColor = trail.trailNum = trail.flagSpecial = trail.preNum = trail.layer = 0;
  trail.m_trailNumInPage = number;
  trail.rrd.predictName = padding_zero_page(1, false);
  // The shadow info keeps the rectangle in page coordinates, while `r` holds the same area in
  // digitiser units for the points.
  trail.m_linkInfo = serialize_shadowinfo(info);
  setRecognitionRect(trail, page);
  trail.m_factorResize = 1.0;
  trail.m_drawVersion = drawVersion;
  return true;
}

// The text box or digest common to both generators; `digest` selects the
// digest's field 18, log text and kinds.
bool buildTextbox(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                  TrailContainer& trail, int pageNum, const std::string& layerName, int controlCode,
                  TextboxInfo& info, bool digest) {
  // Both refusals, for the text type and for a page without a free number, come before the call
  // into Java and before the stroke is changed.
  if (info.text_type > 4) {
    LOG(ERROR) << "unsupport text_type:" << info.text_type;
    return false;
  }
  int number = 0;
  if (!next_trailnuminpage(trails, number)) return false;
  QvMeasureResult measured;
  {
    // The braces end the life of the Java caller as soon as the text has been measured. Of the
    // result only the line height is used below; the rectangle stays the one the caller gave.
    QvjavaCaller caller;
    measured = caller.getTextBoxDimensions(info.text_type, info.full_text, info.font_path, info.text_color,
                                           info.text_typeface, info.font_size, info.letter_spacing,
                                           info.line_spacing_extra, info.line_spacing_multiplier, info.text_italics,
                                           info.text_align, info.text_rect.width, info.text_anti_alias,
                                           info.text_bold, info.text_frame_width_type, info.text_frame_width);
  }
  SHADOW_INFO shadow;
  shadow.link_timestamp = get_localtime_ms();
  shadow.rect = info.text_rect;
  shadow.rect_ori = info.text_rect;
  shadow.font_size = info.font_size;
  shadow.font_path = info.font_path;
  shadow.full_text = info.full_text;
  // show_text carries the whole serialized text-box description, while full_text holds the plain
  // text alone.
  shadow.show_text = serialize_textboxinfo(info);
  shadow.line_height = measured.line_height;
  if (digest) shadow.digest_text = info.digest_text;
  LOG(INFO) << (digest ? "digestinfo.text_rect :" : "textboxinfo.text_rect :") << info.text_rect;

  const cv::Rect page = info.text_rect;
  const cv::Rect r = toDigitiserFrame(trail, machineType, rotation, page);
  trail.m_linkInfo = serialize_shadowinfo(shadow);
  trail.pageNum = pageNum;
  trail.layer = convert_layer(layerName);
  trail.rrd.predictName = padding_zero_page(0, false);
  trail.m_thickness = 100;
  trail.m_drawVersion = drawVersion;
  trail.m_copy = controlCode;
  if (!digest) {
    trail.m_trailType = TRAIL_TYPE_TEXTBOX_PLAIN;
  } else if (info.text_type == 3) {
    trail.m_trailType = TRAIL_TYPE_TEXTBOX_QUOTE_DIGEST;
  } else if (info.text_type == 4) {
    trail.m_trailType = TRAIL_TYPE_TEXTBOX_CREATE_DIGEST;
  }
  trail.trailNum = trail.flagSpecial = trail.preNum = trail.penType = trail.penColor = 0;
  trail.m_trailNumInPage = number;
  trail.m_factorResize = 1.0;
  setRecognitionRect(trail, page);
  // The frame must be in place before setPlainSamples, which counts its points, and both before
  // outlineOnPage, which draws them.
  trail.m_points = closedFrame(r);
  setPlainSamples(trail);
  LOG(INFO) << "draw_shadow_trail left:" << page << " right:" << r;
  outlineOnPage(trail, rotation, convert_machine_type(machineType));
  return true;
}

// Adds a new local Java object to a Java list and drops the local reference.
void addToList(JNIEnv* env, jobject list, jobject item) {
  // A null item is skipped, so a failed conversion shortens the list and does not end the call. A
  // pending exception has to be cleared before further JNI calls are made. The list keeps its own
  // reference, so the local one is dropped at once and long lists do not fill the local reference
  // table.
  if (item == nullptr) return;
  env->CallBooleanMethod(list, g_jni_list_method_add, item);
  if (env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(item);
}

// Returns null when there is no environment, when the cached list class or constructor is missing,
// or when the constructor throws; that exception is cleared. Callers pass the null on to Java.
jobject newJavaList(JNIEnv* env) {
  if (env == nullptr || g_jni_list_class == nullptr || g_jni_list_method_init == nullptr) return nullptr;
  jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  return list;
}

// The Java text-box objects of the live text boxes, each handed to `add`.
template <typename Add>
void forEachTextbox(JNIEnv* env, std::vector<TrailContainer>& trails, Add add) {
  for (TrailContainer& trail : trails) {
    // A negative status marks a stroke that is no longer live.
    if (trail.m_trailStatus < 0 || !is_textboxtrail(trail)) continue;
    TextboxInfo info;
    if (!parse_trail_textboxinfo(trail, info)) continue;
    // `add` takes over the local reference and must release it. It may also receive null, if the
    // conversion gave no object.
    add(convert_textboxinfo_to_java(env, info));
  }
}

}  // namespace

// Builds a title stroke from two opposite corners of its rectangle, the same form
// rebuildTitleOrLink gives to titles read from older notes. Returns false when the page has no
// stroke number left. `info` is in page coordinates.
bool qv_trail_operate::generate_title_trail(std::vector<TrailContainer>& trails, int machineType, int rotation,
                                            int drawVersion, TrailContainer& trail, int pageNum, SHADOW_INFO info) {
  cv::Rect r;
  if (!fillShadowFrame(trails, machineType, rotation, drawVersion, trail, pageNum, info, r)) return false;
  trail.m_points = {r.tl(), cv::Point(r.x + r.width, r.y + r.height)};
  setPlainSamples(trail);
  trail.m_copy = 400;
  // A style that is not a title type falls back to the lowest title type, so the stroke is still
  // recognised as a title.
  trail.m_trailType = is_titletrail(info.style) ? convert_title_style(info.style) : TRAIL_TYPE_TITLE_MIN;
  // The comparison with 2 and 4 is evaluated as a whole before the choice: those two machine types
  // get 2000, all others 1500.
  trail.m_thickness = machineType == 2 || machineType == 4 ? 2000 : 1500;
  outlineOnPage(trail, rotation, convert_machine_type(machineType));
  return true;
}

// Shares its fields with the title through fillShadowFrame but is drawn as a closed frame of five
// points. The link type is taken from info.style as it is, without the conversion that titles go
// through.
bool qv_trail_operate::generate_link_trail(std::vector<TrailContainer>& trails, int machineType, int rotation,
                                           int drawVersion, TrailContainer& trail, int pageNum, SHADOW_INFO info) {
  cv::Rect r;
  if (!fillShadowFrame(trails, machineType, rotation, drawVersion, trail, pageNum, info, r)) return false;
  trail.m_points = closedFrame(r);
  setPlainSamples(trail);
  trail.m_copy = 500;
  trail.m_trailType = is_linktype(info.style) ? info.style : TRAIL_TYPE_LINK_MIN;
  outlineOnPage(trail, rotation, convert_machine_type(machineType));
  return true;
}

// Turns a picture into a framed stroke on the current layer. With `flag` set, the picture comes
// from the stroke's own shadow info and not from `info`, which lets an existing stroke be rebuilt
// with a new rectangle or angle. The tests that can fail all come before trail.clean().
bool qv_trail_operate::generate_bitmap_trail(QvCommon* common, TrailContainer& trail, BitmapInfo info, bool flag) {
  if (common == nullptr) {
    LOG(ERROR) << "generate_bitmap_trail: no note context";
    return false;
  }
  const int rotation = common->ROTATION_TYPE;
  const std::string machineName = convert_machine_type(MACHINETYPE);
  // The current layer's image gives the size of the outline page.
  const CIMAGE* layerImage = common->determine_cimage(common->CURRENTLAYER, MACHINETYPE, rotation);
  if (layerImage == nullptr) {
    LOG(ERROR) << "generate_bitmap_trail: no image for layer " << common->CURRENTLAYER;
    return false;
  }
  CIMAGESIZE page;
  page.width = layerImage->width;
  page.height = layerImage->height;
  std::string source = info.origin_bitmap;
  if (flag) {
    // This must be read before trail.clean() below. The word "none" stands for an empty field and
    // is treated as no picture, which ends in the error further down.
    source = decode_trail_shadowinfo_field(trail, 12);
    if (source == "none") source.clear();
  }
  const cv::Rect rect = info.rect;
  // The picture is made at the rectangle's size, in a place a page can hold
  // (past it the frame's corners would wrap).
  const bool fits = picture_size_fits(rect.size()) && pageHoldsRect(rect);
  // An empty source or a rectangle that does not fit skips the decoding, and the empty image then
  // leads to the common error exit.
  const cv::Mat decoded = source.empty() || !fits ? cv::Mat() : pngstring_to_mat(source);
  if (decoded.empty() || !fits) {
    LOG(ERROR) << "generate_bitmap_trail: picture of " << source.size() << " bytes not decodable or rectangle "
               << rect << " empty";
    return false;
  }
  cv::Mat resized;
  // The picture takes exactly the size of the rectangle, so its proportions change if the
  // rectangle's differ. An 800 by 600 picture in a 200 by 200 rectangle becomes 200 by 200.
  cv::resize(decoded, resized, rect.size(), 0, 0, cv::INTER_AREA);
  const std::string shown = mat_to_pngstring(resized);
  if (shown.empty()) {
    LOG(ERROR) << "generate_bitmap_trail: the resized picture cannot be encoded";
    return false;
  }
  int number = 0;
  if (!next_trailnuminpage(common->PAGETRAILS, number)) return false;

  trail.clean();
  SHADOW_INFO shadow;
  shadow.style = TRAIL_TYPE_BITMAP;
  shadow.rect = rect;
  shadow.rect_ori = rect;
  // For pictures the font_size field carries the angle. full_text keeps the picture as it came and
  // show_text the resized copy, so the full detail is not lost by shrinking.
  shadow.font_size = info.angle;
  shadow.full_text = source;
  shadow.show_text = shown;
  shadow.line_height = 0;
  trail.m_linkInfo = serialize_shadowinfo(shadow);
  trail.pageNum = info.page_num;
  trail.maxX = get_real_maxx_by_rotation(MACHINETYPE, rotation);
  trail.maxY = get_real_maxy_by_rotation(MACHINETYPE, rotation);
  trail.rrd.predictName = "bitmap";
  trail.m_copy = 20;
  trail.m_thickness = 0;
  trail.m_drawVersion = common->DRAWVERSION;
  trail.m_trailType = TRAIL_TYPE_BITMAP;
  trail.layer = convert_layer(common->CURRENTLAYER);
  setRecognitionRect(trail, rect);
  // The rectangle is converted with its full width and height, while toDigitiserFrame takes 1 off
  // each. Replacing this line by that helper would shift the far corner of the frame.
  const cv::Rect r = get_rup0rect_by_lup0rect(rect, trail.maxX, trail.maxY, rotation, machineName);
  trail.m_points = closedFrame(r);
  setPlainSamples(trail);
  trail.trailNum = trail.flagSpecial = trail.preNum = trail.penType = trail.penColor = 0;
  trail.m_trailNumInPage = number;
  trail.m_factorResize = 1.0;
  outlineOnPage(trail, page.width, page.height);
  return true;
}

// Hands over to buildTextbox with `digest` false, which gives the plain text-box type and leaves
// the digest text out of the shadow info.
bool qv_trail_operate::generate_textbox_trail(std::vector<TrailContainer>& trails, int machineType, int rotation,
                                              int drawVersion, TrailContainer& trail, int pageNum,
                                              std::string layerName, int controlCode, TextboxInfo info) {
  return buildTextbox(trails, machineType, rotation, drawVersion, trail, pageNum, layerName, controlCode, info, false);
}

// Same path as the plain text box, but the digest text is stored as well, and text types 3 and 4
// select the quote and the create digest types.
bool qv_trail_operate::generate_digest_trail(std::vector<TrailContainer>& trails, int machineType, int rotation,
                                             int drawVersion, TrailContainer& trail, int pageNum,
                                             std::string layerName, int controlCode, TextboxInfo info) {
  return buildTextbox(trails, machineType, rotation, drawVersion, trail, pageNum, layerName, controlCode, info, true);
}

namespace {

// The ellipse angle the stroke is built with: the shape's degrees, less 90,
// in radians of single precision; false when that is not a finite float.
bool ellipseRadians(double degrees, float& radians) {
  // 90 degrees give 0 and 180 degrees give half of pi. The range is tested in double precision
  // before the cast, because converting a value that a float cannot hold is undefined. On false,
  // `radians` is left unchanged.
  const double r = (degrees - 90.0) * CV_PI / 180.0;
  if (!std::isfinite(r) || std::fabs(r) > FLT_MAX) return false;
  radians = static_cast<float>(r);
  return true;
}

}  // namespace

bool geometry_info_fits(const GeometryInfo& info) {
  const auto inPage = [](const cv::Point& p) { return page_point_fits(p.x, p.y); };
  const auto radius = [](int r) { return r >= 0 && r <= MAX_PICTURE_SIDE; };
  float radians = 0.0f;
  // The ellipse fields are tested for every shape, so a polygon with a wild ellipse centre is
  // refused too, and callers should leave unused fields at small values. INT_MIN is excluded as a
  // pen width because its magnitude does not fit an int.
  bool fits = inPage(info.ellipse_center) && radius(info.ellipse_major_axis_radius) &&
              radius(info.ellipse_minor_axis_radius) && ellipseRadians(info.ellipse_angle, radians) &&
              info.pen_width != INT_MIN;
  for (const cv::Point& p : info.points) fits = fits && inPage(p);
  if (!fits) {
    LOG(ERROR) << "geometry out of range: " << info.geometry_type << " points:" << info.points.size() << " centre:"
               << info.ellipse_center << " radii:" << info.ellipse_major_axis_radius << ","
               << info.ellipse_minor_axis_radius << " angle:" << info.ellipse_angle << " width:" << info.pen_width;
  }
  return fits;
}

// Fills a stroke from a shape description. There is no return value: a description out of range or
// an unknown shape gives a stroke without points, and a caller who needs to know beforehand can
// ask geometry_info_fits.
void qv_trail_operate::generate_geometry_trail(TrailContainer& trail, std::string machineName, int rotation,
                                               int drawVersion, int pageNum, std::string layerName, int numInPage,
                                               GeometryInfo info) {
  trail.m_contoursSrc.clear();
  trail.m_points.clear();
  trail.trailNum = trail.flagSpecial = trail.preNum = 0;
  trail.penType = info.pen_type;
  trail.penColor = info.pen_color;
  trail.m_thickness = info.pen_width;
  trail.pageNum = pageNum;
  trail.layer = convert_layer(layerName);
  trail.rrd.predictName = info.geometry_type;
  const int machine = convert_machine_type(machineName);
  trail.maxX = get_real_maxx_by_rotation(machine, rotation);
  trail.maxY = get_real_maxy_by_rotation(machine, rotation);
  LOG(INFO) << "geometry_trail pentype:" << trail.penType << " thick:" << trail.m_thickness
            << " predictname:" << info.geometry_type;
  trail.m_trailNumInPage = numInPage;
  trail.m_factorResize = 1.0;
  trail.m_drawVersion = drawVersion;
  trail.m_trailType = 0;
  trail.m_trailStatus = 0;

  const std::string& shape = info.geometry_type;
  if (!geometry_info_fits(info)) {
    setPlainSamples(trail);
  } else if (shape == "curveLine" || shape == "GEO_polygon" || shape == "straightLine" || shape == "curvePolygon" ||
             shape == "fiveStarsSignal") {
    // Points are converted one by one in their given order and no closing point is added, so a
    // closed shape has to bring its first point again at the end.
    for (const cv::Point& p : info.points) {
      trail.m_points.push_back(get_rup0point_by_lup0point(p, trail.maxX, trail.maxY, rotation, machineName));
    }
    setPlainSamples(trail);
  } else if (shape == "GEO_circle" || shape == "GEO_ellipse") {
    const cv::Point centre =
        get_rup0point_by_lup0point(info.ellipse_center, trail.maxX, trail.maxY, rotation, machineName);
    const int height = get_cimagesize(rotation, machineName).height;
    // Radii come in page pixels and have to be scaled to digitiser units, as the centre already
    // is. With a maxX of 10000 and a page height of 1001 the scale is 10, and a radius of 50
    // becomes 500. A height below 2 would make the divisor zero or negative, so the scale is then
    // 1.
    const double scale = height < 2 ? 1.0 : static_cast<double>(trail.maxX) / (height - 1);
    float radians = 0.0f;
    // The result can be ignored, because geometry_info_fits has already accepted the same angle.
    ellipseRadians(info.ellipse_angle, radians);
    generate_ellipse_points(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                            static_cast<int>(std::lround(scale * info.ellipse_major_axis_radius)),
                            static_cast<int>(std::lround(scale * info.ellipse_minor_axis_radius)), radians, trail);
  } else {
    setPlainSamples(trail);
  }
  cv::Rect r = get_points_rect(trail, rotation, machineName);
  // The width is widened to 64 bits before std::abs, as a refused description with width INT_MIN
  // still reaches this line and its magnitude does not fit an int. The rectangle grows by whole
  // hundreds: 250 adds 2, and anything below 100 adds nothing.
  const int64_t m = std::abs(static_cast<int64_t>(trail.m_thickness));
  if (m >= 100) r = qv_bigger_rect(r, static_cast<int>(m / 100));
  // Set before outlineOnPage, which keeps these corners and not the ones found by the renderer.
  setRecognitionRect(trail, r);
  trail.m_renderFlag = 1;
  outlineOnPage(trail, rotation, machineName);
}

// The reverse of generate_geometry_trail: reads pen, shape and points of a geometry stroke back
// into page coordinates. For circles and ellipses the centre, radii and angle are fitted to the
// points, since the stroke does not store them. False means that the stroke is no geometry or that
// the fit failed.
bool qv_trail_operate::parse_trail_geometryinfo(TrailContainer& trail, GeometryInfo& info, int rotation,
                                                std::string machineName) {
  if (!is_geometrytrail(trail)) return false;
  const std::string& shape = trail.rrd.predictName;
  const bool ellipse = shape == "GEO_circle" || shape == "GEO_ellipse";
  // cv::fitEllipse needs at least five points, so shorter strokes are refused before any
  // conversion.
  if (ellipse && trail.m_points.size() < 5) {
    LOG(ERROR) << "parse_trail_geometryinfo: " << shape << " with " << trail.m_points.size()
               << " points, an ellipse needs 5";
    return false;
  }
  // Work is done on a copy, so `info` stays unchanged on failure. The copy keeps the points
  // already in `info` and the new ones are added behind them, so callers should pass one without
  // points.
  GeometryInfo read = info;
  read.pen_type = trail.penType;
  read.pen_color = trail.penColor;
  read.pen_width = trail.m_thickness;
  read.geometry_type = shape;
  for (const cv::Point& p : trail.m_points) {
    read.points.push_back(get_lup0point_by_rup0point(p, trail.maxX, trail.maxY, rotation, machineName));
  }
  if (ellipse) {
    cv::RotatedRect fit;
    try {
      fit = cv::fitEllipse(read.points);
    } catch (const cv::Exception& e) {
      LOG(ERROR) << "parse_trail_geometryinfo: fitEllipse failed: " << e.what();
      return false;
    }
    read.ellipse_center = cv::Point(cvRound(fit.center.x), cvRound(fit.center.y));
    const float w = fit.size.width, h = fit.size.height;
    read.ellipse_major_axis_radius = static_cast<int32_t>(std::max(w, h) / 2);
    read.ellipse_minor_axis_radius = static_cast<int32_t>(std::min(w, h) / 2);
    // The fitted angle belongs to the width side. When the height is the longer one, 90 is added
    // so that the angle follows the major axis, and the result is brought into the range from 0 up
    // to but not including 180. Width 40, height 100 and angle 120 give radii 50 and 20 and 210
    // degrees, which becomes 30.
    double angle = fit.angle + (h > w ? 90.0 : 0.0);
    angle = std::fmod(angle, 180.0);
    if (angle < 0) angle += 180.0;
    read.ellipse_angle = angle;
  }
  info = read;
  return true;
}

jobject qv_trail_operate::get_geometryinfo_from_trails(JNIEnv* env, std::vector<TrailContainer>& trails, int rotation,
                                                       std::string machineName) {
  jobject list = newJavaList(env);
  if (list == nullptr) return nullptr;
  for (TrailContainer& trail : trails) {
    if (trail.m_trailStatus < 0) continue;
    // A new description for each stroke, because parse_trail_geometryinfo adds points to those
    // already present.
    GeometryInfo info;
    if (parse_trail_geometryinfo(trail, info, rotation, machineName)) {
      addToList(env, list, convert_geometryinfo_to_java(env, info));
    }
  }
  return list;
}

// Unlike the list versions, this one logs an error and returns null if the stroke is no live text
// box. The object is returned as a local reference that the caller owns.
jobject qv_trail_operate::get_textboxinfo_from_trail(JNIEnv* env, TrailContainer& trail) {
  if (!is_textboxtrail(trail) || trail.m_trailStatus < 0) {
    LOG(ERROR) << "not textbox or status not normal";
    return nullptr;
  }
  TextboxInfo info;
  if (!parse_trail_textboxinfo(trail, info)) {
    LOG(ERROR) << "parse_trail_textboxinfo error";
    return nullptr;
  }
  return convert_textboxinfo_to_java(env, info);
}

// A page without text boxes gives an empty list. Null is returned only if the list itself could
// not be made.
jobject qv_trail_operate::get_textboxinfo_from_trails(JNIEnv* env, std::vector<TrailContainer>& trails) {
  jobject list = newJavaList(env);
  if (list == nullptr) return nullptr;
  forEachTextbox(env, trails, [&](jobject item) { addToList(env, list, item); });
  return list;
}

jobject qv_trail_operate::get_pair_1_from_trails(JNIEnv* env, int value, std::vector<TrailContainer>& trails) {
  jobject list = newJavaList(env);
  // Without the cached pair or integer class no pair can be built, so the list goes back empty.
  if (list == nullptr || g_jni_pair_1_class == nullptr || g_jni_integer_class == nullptr) return list;
  forEachTextbox(env, trails, [&](jobject item) {
    if (item == nullptr) return;
    jobject boxed = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, value);
    jobject pair = nullptr;
    // No further object may be created while an exception from the boxing call is pending, so
    // `pair` then stays null.
    if (!env->ExceptionCheck() && boxed != nullptr) {
      pair = env->NewObject(g_jni_pair_1_class, g_jni_pair_1_method_init, boxed, item);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (boxed != nullptr) env->DeleteLocalRef(boxed);
    // The pair holds its own references to both parts, so the local ones are released here whether
    // or not it was made. If it was not, addToList ignores the null and that text box is missing
    // from the list.
    env->DeleteLocalRef(item);
    addToList(env, list, pair);
  });
  return list;
}

// Turns a point about `centre`, from the x axis towards the y axis: (10, 0) about (0, 0) by 90
// degrees gives (0, 10). The casts cut off the fraction, so repeated small turns of the same point
// drift; it is better to turn the original point by the total angle.
cv::Point qv_trail_operate::rotate_point(cv::Point point, cv::Point2f centre, float degrees) {
  const float radians = degrees * static_cast<float>(CV_PI) / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  const float dx = static_cast<float>(point.x) - centre.x, dy = static_cast<float>(point.y) - centre.y;
  return cv::Point(static_cast<int>(centre.x + c * dx - s * dy), static_cast<int>(centre.y + s * dx + c * dy));
}

void qv_trail_operate::generate_ellipse_points(cv::Point2f centre, int a, int b, float angle, TrailContainer& trail) {
  trail.m_points.clear();
  const float c = std::cos(angle), s = std::sin(angle);
  // Larger ellipses get finer steps. Up to a radius of 90 the step is pi / 180, one degree, and a
  // radius of 200 gives pi / 400, about 800 steps for the full turn.
  const float step = static_cast<float>(CV_PI) / static_cast<float>(std::max(2 * std::max(a, b), 180));
  // The walk goes from two pi down to zero. The limit lies slightly below zero because repeated
  // subtraction leaves a small rounding error that could otherwise drop the last point.
  for (float t = 6.2831855f; t >= -0.001f; t -= step) {
    const float x = a * std::cos(t) * c - b * std::sin(t) * s + centre.x;
    const float y = a * std::cos(t) * s + b * std::sin(t) * c + centre.y;
    trail.m_points.emplace_back(static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y)));
  }
  // Repeating the first point closes the outline exactly, whatever rounding did to the last one.
  // The samples are set afterwards, so that they cover this point too.
  if (!trail.m_points.empty()) trail.m_points.push_back(trail.m_points.front());
  setPlainSamples(trail);
}
