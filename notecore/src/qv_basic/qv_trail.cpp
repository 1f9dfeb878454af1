/*
 * Converts a stroke (TrailContainer) to and from its binary record, and reads several older
 * layouts of it. trail_to_data writes the fields in a fixed order, and get_trail_size computes how
 * many bytes that takes. The data_to_trail functions share RecordDecoder, which walks the record
 * once from front to back; they differ in element widths, in where the record ends, and in whether
 * arrays are replaced or appended to. They return 0 on success and -1 on failure, and a failed
 * decode leaves the fields read so far in the output.
 */
#include "qv_basic/qv_trail.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "tools/ulog.h"

// Arrays move between memory and record as raw element images, which needs
// the record's little-endian element layouts to be the in-memory ones.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stroke records are little-endian");
// These sizes also enter the byte totals and the decoder's bounds checks, so a padded type would
// shift every field stored behind its array.
static_assert(sizeof(FlagRect) == 24, "FlagRect is six int32");
static_assert(sizeof(cv::Point) == 8, "cv::Point is two int32");
static_assert(sizeof(cv::Point2f) == 8, "cv::Point2f is two float32");
static_assert(sizeof(kelvoPoint) == 4, "kelvoPoint is two int16");
static_assert(sizeof(cv::Vec4i) == 16, "cv::Vec4i is four int32");

namespace {

using qv::ByteReader;
using qv::ByteWriter;

// The product is formed in 64 bits, so large arrays do not overflow while the sizes are added up.
template <typename T>
int64_t bytesOf(const std::vector<T>& v) {
  return static_cast<int64_t>(v.size()) * static_cast<int64_t>(sizeof(T));
}

template <typename T>
void putArray(ByteWriter& w, const std::vector<T>& v) {
  // An empty vector still writes its count of 0, which the reader needs to stay in step.
  w.putI32(static_cast<int32_t>(v.size()));
  w.putBytes(static_cast<const void*>(v.data()), v.size() * sizeof(T));
}

void putText(ByteWriter& w, const std::string& s) {
  // The length counts bytes, not characters, and no terminator is written.
  w.putI32(static_cast<int32_t>(s.size()));
  w.putBytes(s.data(), s.size());
}

// A name field: at most 49 bytes of text, then zeros to the field's end.
void putName(ByteWriter& w, const std::string& s) {
  unsigned char field[TRAIL_RECORD_NAME_FIELD] = {};
  std::memcpy(field, s.data(), std::min<size_t>(s.size(), TRAIL_RECORD_NAME_FIELD - 1));
  w.putBytes(field, sizeof field);
}

// Without a zero byte the whole field is the name, so the scan never runs past it. The caller must
// have made sure that the full field is there.
std::string nameFromField(const unsigned char* field) {
  const void* zero = std::memchr(field, 0, TRAIL_RECORD_NAME_FIELD);
  const size_t n = zero ? static_cast<const unsigned char*>(zero) - field : TRAIL_RECORD_NAME_FIELD;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// Replaces a member with a vector sized exactly to the stored elements, so a
// decoded stroke carries no reserve of its own.
template <typename T>
void moveIn(std::vector<T>& member, std::vector<T>&& values, bool append) {
  // Append mode keeps what the member already holds and adds the stored elements behind it, so
  // decoding two records into one stroke joins their arrays. Replace mode drops the earlier
  // contents.
  if (append && !member.empty()) {
    member.insert(member.end(), values.begin(), values.end());
  } else {
    member = std::move(values);
  }
}

// Widths of the arrays whose element layout changed over the versions.
struct Widths {
  // Each number is the bytes one stored element takes; an angle is a pair, so its width covers x
  // and y together.
  int pressure;
  int angle;
  int flag;
};
constexpr Widths kCurrentWidths{2, 4, 1};
constexpr Widths kOldWidths{4, 8, 4};

enum class Failures { Logged, Silent };

// Reads one record in a single forward pass straight into the caller's stroke. The calls must
// follow the record's order: head, sampleArrays, statusAndControls, then groupFields or tail.
// Nothing is rolled back on failure.
class RecordDecoder {
 public:
  // A negative length is treated as an empty record, where the cast alone would turn it into a
  // huge size.
  RecordDecoder(const unsigned char* data, int length, TrailContainer& out, Failures failures, bool append)
      : r_(data, length > 0 ? static_cast<size_t>(length) : 0),
        out_(out),
        logFailures_(failures == Failures::Logged),
        append_(append) {}

  // Returns the failure result itself, so that a caller can log and leave in one statement; the
  // silent mode only drops the log line.
  int fail(const char* field) {
    if (logFailures_) LOG(ERROR) << field;
    return -1;
  }

  size_t left() const { return r_.left(); }

  // The 208-byte head. `skipWord` skips the extra word the first layout has.
  bool head(bool skipWord) {
    // This one check covers all reads below, which is why their results are ignored. The size adds
    // up as 12 numbers (48), a name with padding (52), 9 numbers (36), a second name (52) and 5
    // numbers (20): 208 bytes.
    if (r_.left() < static_cast<size_t>(TRAIL_RECORD_HEAD_SIZE) + (skipWord ? 4 : 0)) return false;
    TrailContainer& t = out_;
    int32_t* const front[] = {&t.penType, &t.penColor, &t.m_thickness, &t.recMod,  &t.fontWidth, &t.fontHeight,
                              &t.flagPenUp, &t.pageNum, &t.trailNum,  &t.flagSpecial, &t.preNum, &t.layer};
    for (int32_t* v : front) r_.readI32(*v);
    t.rrd.predictName = nameFromField(r_.cursor());
    // The two extra bytes are the zero word the writer puts after each name; they bring the next
    // number back to a multiple of four.
    r_.skip(TRAIL_RECORD_NAME_FIELD + 2);
    int32_t* const middle[] = {&t.rrd.upLeftPointX,    &t.rrd.upLeftPointY,    &t.rrd.keyPointX,
                               &t.rrd.keyPointY,       &t.rrd.downRightPointX, &t.rrd.downRightPointY,
                               &t.walcomEmrType,       &t.maxX,                &t.maxY};
    for (int32_t* v : middle) r_.readI32(*v);
    t.writeAppName = nameFromField(r_.cursor());
    r_.skip(TRAIL_RECORD_NAME_FIELD + 2);
    int32_t* const back[] = {&t.m_emrPointAxis, &t.m_mupdfChapter, &t.m_mupdfPosition, &t.m_mupdfOffsetX,
                             &t.m_mupdfOffsetY};
    for (int32_t* v : back) r_.readI32(*v);
    if (skipWord) r_.skip(4);
    return true;
  }

  // A count followed by that many raw element images.
  template <typename T>
  bool rawArray(std::vector<T>& member) {
    // The count is checked against the bytes left before the vector is allocated, so a damaged
    // count can't ask for memory the record could not fill.
    int32_t count;
    if (!r_.readI32(count) || !r_.fits(count, sizeof(T))) return false;
    std::vector<T> values(static_cast<size_t>(count));
    r_.readBytes(static_cast<void*>(values.data()), values.size() * sizeof(T));
    moveIn(member, std::move(values), append_);
    return true;
  }

  bool pressures(int width) {
    if (width == 2) return rawArray(out_.pressures);
    int32_t count;
    if (!r_.readI32(count) || !r_.fits(count, 4)) return false;
    std::vector<uint16_t> values(static_cast<size_t>(count));
    for (auto& p : values) {
      uint32_t v = 0;
      r_.readU32(v);
      // The older layout stores a pressure in 32 bits; the low 16 are kept, so 0x00010005 becomes
      // 5.
      p = static_cast<uint16_t>(v & 0xFFFFu);
    }
    moveIn(out_.pressures, std::move(values), append_);
    return true;
  }

  bool angles(int width) {
    if (width == 4) return rawArray(out_.angles);
    int32_t count;
    if (!r_.readI32(count) || !r_.fits(count, 8)) return false;
    std::vector<kelvoPoint> values(static_cast<size_t>(count));
    for (auto& a : values) {
      uint32_t x = 0, y = 0;
      r_.readU32(x);
      r_.readU32(y);
      // Keeping the low 16 bits preserves small negative angles: 0xFFFFFFF6 becomes 0xFFF6, which
      // is -10.
      a.x = static_cast<int16_t>(x & 0xFFFFu);
      a.y = static_cast<int16_t>(y & 0xFFFFu);
    }
    moveIn(out_.angles, std::move(values), append_);
    return true;
  }

  bool flags(int width) {
    int32_t count;
    if (!r_.readI32(count) || !r_.fits(count, width)) return false;
    // vector<bool> packs its elements and has no plain array to copy into, so flags are read one
    // at a time. A nonzero value of either width counts as true.
    std::vector<bool> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i) {
      if (width == 1) {
        uint8_t v = 0;
        r_.readU8(v);
        values[i] = v != 0;
      } else {
        uint32_t v = 0;
        r_.readU32(v);
        values[i] = v != 0;
      }
    }
    moveIn(out_.flagDraw, std::move(values), append_);
    return true;
  }

  // Body fields 1 to 7. Returns 0 or the failure result.
  int sampleArrays(const Widths& w, const char* flagText) {
    // The order is the record's own, and the first array that fails ends the decode, since the
    // start of the next one is then unknown.
    if (!rawArray(out_.disableAreaList)) return fail("disableAreaList");
    if (!rawArray(out_.m_points)) return fail("m_points");
    if (!pressures(w.pressure)) return fail("pressures");
    if (!angles(w.angle)) return fail("angles");
    if (!flags(w.flag)) return fail(flagText);
    if (!rawArray(out_.epaPoints)) return fail("epaPoints");
    if (!rawArray(out_.epaGrays)) return fail("epaGrays");
    return 0;
  }

  // Body fields 8 to 11: the status block and the control numbers.
  int statusAndControls() {
    TrailContainer& t = out_;
    // Five numbers (20 bytes) and two rectangles of four numbers (32 bytes) make 52, so the reads
    // below need no checks of their own. A short block is logged under the name of the array that
    // follows it.
    if (r_.left() < 52) return fail("m_controlNums");
    r_.readI32(t.m_trailStatus);
    r_.readI32(t.m_copy);
    r_.readI32(t.m_trailNumInPage);
    r_.readI32(t.m_beforeShiftAngle);
    r_.readI32(t.m_afterShiftAngle);
    for (cv::Rect* rect : {&t.m_beforeShiftRect, &t.m_afterShiftRect}) {
      r_.readI32(rect->x);
      r_.readI32(rect->y);
      r_.readI32(rect->width);
      r_.readI32(rect->height);
    }
    if (!rawArray(t.m_controlNums)) return fail("m_controlNums");
    return 0;
  }

  // m_groupNum, m_groupNest and m_groupEnd, each read only when it is there.
  void groupFields() {
    uint8_t end = 0;
    // The reads stop at the first one that fails, and m_groupEnd is assigned only when all three
    // succeed.
    if (r_.readI32(out_.m_groupNum) && r_.readI32(out_.m_groupNest) && r_.readU8(end)) out_.m_groupEnd = end != 0;
  }

  // Body field 13.
  bool contours() {
    int32_t count;
    // A contour takes at least the four bytes of its own count, so that is the smallest size to
    // test the outer count against.
    if (!r_.readI32(count) || !r_.fits(count, 4)) return false;
    std::vector<std::vector<cv::Point2f>> values(static_cast<size_t>(count));
    for (auto& contour : values) {
      int32_t n;
      if (!r_.readI32(n) || !r_.fits(n, sizeof(cv::Point2f))) {
        // The contours read before the damaged one are kept, and the entries after it stay empty;
        // the outer vector has the full stored count.
        moveIn(out_.m_contoursSrc, std::move(values), append_);
        return false;
      }
      contour.resize(static_cast<size_t>(n));
      r_.readBytes(static_cast<void*>(contour.data()), contour.size() * sizeof(cv::Point2f));
    }
    moveIn(out_.m_contoursSrc, std::move(values), append_);
    return true;
  }

  // From the group fields on, as the current layout stores them. The last
  // layout before the current one (`lastOld`) stops after m_trailType and
  // reads m_filterFlag and m_rotateAngle under tests of their own.
  int tail(bool lastOld) {
    TrailContainer& t = out_;
    // Earlier writers ended the record after the control numbers or after
    // m_groupEnd; a record that ends inside the group fields keeps the
    // fields that are whole.
    const size_t afterControls = r_.left();
    if (afterControls < 4) return 0;
    groupFields();
    // The group fields take 9 bytes and the render flag 1. A record with 4 to 9 bytes here is an
    // accepted short form, so the result is still success.
    if (afterControls < 10) {
      LOG(WARNING) << "render_flag empty";
      return 0;
    }
    r_.readU8(t.m_renderFlag);
    if (!contours()) return fail("PointContour");
    if (!rawArray(t.m_hierarchy)) return fail("m_hierarchy");

    // From here on, a record that ends between fields is complete: the result is 0 and the fields
    // not reached keep the values they had. Only an array or text that starts but does not fit its
    // bytes fails.
    if (r_.left() < 4) return 0;
    r_.readI32(t.m_trailFather);
    if (r_.left() < 8) return 0;
    r_.readF64(t.m_factorResize);
    if (r_.left() < 8) return 0;
    r_.readU8(t.m_filterFlag);
    // The older layout needs 8 bytes again after the flag. For the current one the test before the
    // flag is enough: of 8 bytes 7 remain, and the angle takes 4.
    if (lastOld && r_.left() < 8) return 0;
    r_.readI32(t.m_rotateAngle);
    if (r_.left() < 4) return 0;
    if (!rawArray(t.eraseLineTrailNum)) return fail("eraseLineTrailNum");

    if (r_.left() < 4) return 0;
    r_.readI32(t.m_redrawWidth);
    // A record that ends between the two numbers keeps the width alone.
    if (!r_.readI32(t.m_redrawHeight)) return 0;
    if (r_.left() < 4) return 0;
    r_.readI32(t.m_trailType);
    if (lastOld) return 0;
    if (r_.left() < 4) return 0;
    r_.readU8(t.m_recognFlag);
    if (r_.left() < 4) return 0;

    if (!text(t.m_linkInfo)) return fail("m_linkInfo");
    if (r_.left() < 4) return 0;
    if (!text(t.m_linkImageString)) return fail("m_linkImageString");
    if (r_.left() < 4) return 0;
    if (!text(t.m_customString)) return fail("m_customString");

    if (r_.left() < 4) return 0;
    r_.readI32(t.m_drawVersion);
    if (r_.left() < 4) return 0;
    if (!rawArray(t.m_MarkPenDFillDir)) return fail("m_MarkPenDFillDir");
    if (r_.left() < 4) return 0;
    if (!text(t.m_userData)) return fail("m_userData");
    if (r_.left() >= 1) r_.readU8(t.m_flagDrawUseCont);
    return 0;
  }

  bool text(std::string& member) {
    int32_t n;
    // A negative length has to be refused before the cast, which would make it a huge unsigned
    // size.
    if (!r_.readI32(n) || n < 0) return false;
    return r_.readText(member, static_cast<size_t>(n));
  }

 private:
  ByteReader r_;
  TrailContainer& out_;
  bool logFailures_;
  bool append_;
};

// A decoded stroke holds no time stamps; give back the constructor's reserve.
void releaseUnstoredReserve(TrailContainer& t) {
  // Swapping with an empty temporary frees the capacity, which clear() does not have to do. A
  // stroke that already has time stamps keeps them.
  if (t.timestamp.empty()) std::vector<int64_t>().swap(t.timestamp);
}

// The three layouts that end after the control numbers or the group fields.
int decodeShortLayout(unsigned char* data, int length, TrailContainer& out, const Widths& w, bool withGroup) {
  RecordDecoder d(data, length, out, Failures::Logged, true);
  releaseUnstoredReserve(out);
  if (!d.head(false)) return d.fail("disableAreaList");
  if (int rc = d.sampleArrays(w, "flagDraw")) return rc;
  if (int rc = d.statusAndControls()) return rc;
  // A record that ends right after the control numbers is valid too, and its group fields stay as
  // they were.
  if (withGroup && d.left() >= 4) d.groupFields();
  return 0;
}

}  // namespace

// Must count exactly what trail_to_data writes, so a field added there has to be added here. The
// single counts and both name fields have a constant size and belong to the fixed part.
int get_trail_size(const TrailContainer& t) {
  int64_t size = TRAIL_RECORD_FIXED_SIZE;
  size += bytesOf(t.disableAreaList) + bytesOf(t.m_points) + bytesOf(t.pressures) + bytesOf(t.angles);
  size += static_cast<int64_t>(t.flagDraw.size());
  size += bytesOf(t.epaPoints) + bytesOf(t.epaGrays) + bytesOf(t.m_controlNums);
  // The number of contours varies, so their own counts can't be in the fixed part: contours of 3
  // and 0 points add 4 + 24 and 4 + 0, 32 bytes.
  for (const auto& contour : t.m_contoursSrc) size += 4 + bytesOf(contour);
  size += bytesOf(t.m_hierarchy) + bytesOf(t.eraseLineTrailNum);
  size += static_cast<int64_t>(t.m_linkInfo.size() + t.m_linkImageString.size() + t.m_customString.size() +
                               t.m_userData.size());
  size += bytesOf(t.m_MarkPenDFillDir);
  return static_cast<int>(size);
}

// The buffer must have room for get_trail_size(t) bytes, as no length is passed in to check
// against. The order of the writes is the record format, and data_to_trail reads the fields in the
// same order.
void trail_to_data(const TrailContainer& t, unsigned char* out) {
  ByteWriter w(out);
  for (int32_t v : {t.penType, t.penColor, t.m_thickness, t.recMod, t.fontWidth, t.fontHeight, t.flagPenUp,
                    t.pageNum, t.trailNum, t.flagSpecial, t.preNum, t.layer}) {
    w.putI32(v);
  }
  putName(w, t.rrd.predictName);
  w.putU16(0);
  for (int32_t v : {t.rrd.upLeftPointX, t.rrd.upLeftPointY, t.rrd.keyPointX, t.rrd.keyPointY,
                    t.rrd.downRightPointX, t.rrd.downRightPointY, t.walcomEmrType, t.maxX, t.maxY}) {
    w.putI32(v);
  }
  putName(w, t.writeAppName);
  w.putU16(0);
  for (int32_t v : {t.m_emrPointAxis, t.m_mupdfChapter, t.m_mupdfPosition, t.m_mupdfOffsetX, t.m_mupdfOffsetY}) {
    w.putI32(v);
  }

  putArray(w, t.disableAreaList);
  putArray(w, t.m_points);
  putArray(w, t.pressures);
  putArray(w, t.angles);
  w.putI32(static_cast<int32_t>(t.flagDraw.size()));
  // Written as one byte per flag, since the packed vector<bool> has no element array for putArray.
  for (bool f : t.flagDraw) w.putU8(f ? 1 : 0);
  putArray(w, t.epaPoints);
  putArray(w, t.epaGrays);
  for (int32_t v : {t.m_trailStatus, t.m_copy, t.m_trailNumInPage, t.m_beforeShiftAngle, t.m_afterShiftAngle}) {
    w.putI32(v);
  }
  for (const cv::Rect& r : {t.m_beforeShiftRect, t.m_afterShiftRect}) {
    w.putI32(r.x);
    w.putI32(r.y);
    w.putI32(r.width);
    w.putI32(r.height);
  }
  putArray(w, t.m_controlNums);
  w.putI32(t.m_groupNum);
  w.putI32(t.m_groupNest);
  w.putU8(t.m_groupEnd ? 1 : 0);
  w.putU8(t.m_renderFlag);
  // The outer count comes first, then each contour with a count of its own, as contours() reads
  // them.
  w.putI32(static_cast<int32_t>(t.m_contoursSrc.size()));
  for (const auto& contour : t.m_contoursSrc) putArray(w, contour);
  putArray(w, t.m_hierarchy);
  w.putI32(t.m_trailFather);
  w.putF64(t.m_factorResize);
  w.putU8(t.m_filterFlag);
  w.putI32(t.m_rotateAngle);
  putArray(w, t.eraseLineTrailNum);
  w.putI32(t.m_redrawWidth);
  w.putI32(t.m_redrawHeight);
  w.putI32(t.m_trailType);
  w.putU8(t.m_recognFlag);
  putText(w, t.m_linkInfo);
  putText(w, t.m_linkImageString);
  putText(w, t.m_customString);
  w.putI32(t.m_drawVersion);
  putArray(w, t.m_MarkPenDFillDir);
  putText(w, t.m_userData);
  w.putU8(t.m_flagDrawUseCont);
}

// Reads the layout trail_to_data writes. It replaces the arrays of the output, while the older
// decoders append to them.
int data_to_trail(unsigned char* data, int length, TrailContainer& out) {
  RecordDecoder d(data, length, out, Failures::Logged, false);
  releaseUnstoredReserve(out);
  if (!d.head(false)) return d.fail("disableAreaList");
  // Another axis value is only logged; decoding goes on.
  if (out.m_emrPointAxis != 1) LOG(ERROR) << "m_emrPointAxis != 1";
  if (int rc = d.sampleArrays(kCurrentWidths, "flag_draw")) return rc;
  if (int rc = d.statusAndControls()) return rc;
  return d.tail(false);
}

// The only layout with the extra word after the head and the only silent decoder. It ends after
// the sample arrays, so the status block, control numbers and group fields keep their earlier
// values.
int data_to_trail_001(unsigned char* data, int length, TrailContainer& out) {
  RecordDecoder d(data, length, out, Failures::Silent, true);
  releaseUnstoredReserve(out);
  if (!d.head(true)) return -1;
  return d.sampleArrays(kOldWidths, "flagDraw");
}

// Wide elements, ending after the control numbers.
int data_to_trail_002(unsigned char* data, int length, TrailContainer& out) {
  return decodeShortLayout(data, length, out, kOldWidths, false);
}

// Adds the optional group fields to the layout with wide elements.
int data_to_trail_016(unsigned char* data, int length, TrailContainer& out) {
  return decodeShortLayout(data, length, out, kOldWidths, true);
}

// Has the group fields as well, but with the narrow elements of the current layout.
int data_to_trail_007(unsigned char* data, int length, TrailContainer& out) {
  return decodeShortLayout(data, length, out, kCurrentWidths, true);
}

int data_to_trail_009(unsigned char* data, int length, TrailContainer& out) {
  return data_to_trail_007(data, length, out);
}

// Uses the current widths and most of the current tail, but stops after m_trailType, so the link
// texts, m_userData and the other fields behind it are not read.
int data_to_trail_010(unsigned char* data, int length, TrailContainer& out) {
  RecordDecoder d(data, length, out, Failures::Logged, true);
  releaseUnstoredReserve(out);
  if (!d.head(false)) return d.fail("disableAreaList");
  if (out.m_emrPointAxis != 1) {
    LOG(ERROR) << "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS";
  }
  if (int rc = d.sampleArrays(kCurrentWidths, "flagDraw")) return rc;
  if (int rc = d.statusAndControls()) return rc;
  return d.tail(true);
}
