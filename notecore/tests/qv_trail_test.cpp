/*
 * Pins down the byte layout of a stroke record and how its decoders treat damaged or older data. A
 * TrailContainer is turned into bytes by encode(), read back by decode(), and compared with
 * expectSavedEqual(), so encoder and decoder check each other. RecordBuilder breaks that circle:
 * it produces expected bytes by hand for the current layout and input bytes for the legacy
 * decoders. Other cases cut or patch encoded bytes at fixed offsets, which depend on the 208-byte
 * head, the element widths and the default values; a change to any of these means recomputing the
 * offsets.
 */
#include "qv_basic/qv_trail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes record bytes field by field, independently of the encoder.
class RecordBuilder {
 public:
  // Low byte first. The cast to uint32_t makes the right shift of negative values a plain bit
  // shift: -3 gives FD FF FF FF.
  RecordBuilder& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  RecordBuilder& u16(uint16_t v) {
    bytes.push_back(v & 0xFF);
    bytes.push_back(v >> 8);
    return *this;
  }
  RecordBuilder& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Stores the bit pattern, not a converted number; memcpy reads it without breaking aliasing
  // rules.
  RecordBuilder& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return i32(static_cast<int32_t>(u));
  }
  // The low 32-bit half goes first, so that together with i32() the eight bytes run from least to
  // most significant.
  RecordBuilder& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    i32(static_cast<int32_t>(u));
    return i32(static_cast<int32_t>(u >> 32));
  }
  // A name field takes 52 bytes whatever the text: 50 characters filled up with zeros, then two
  // zero bytes. Text beyond 50 characters is dropped, and a name of exactly 50 has no terminator
  // inside its field.
  RecordBuilder& name(const std::string& s) {
    for (int i = 0; i < 50; ++i) bytes.push_back(i < static_cast<int>(s.size()) ? s[i] : 0);
    return u16(0);
  }
  // Length-prefixed with no terminator, so "abc" takes 4 + 3 = 7 bytes and zero bytes inside the
  // text survive.
  RecordBuilder& text(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // The head with the given pen type and page, the rest from a default stroke.
  RecordBuilder& head(int penType, int pageNum, int emrAxis = 1, const std::string& predict = "others") {
    // The head adds up to 208 bytes: 12 words (48), a name (52), 9 words (36), a name (52) and 5
    // words (20). Hence the first name starts at 48 and the second at 136.
    i32(penType).i32(0).i32(0).i32(0).i32(32).i32(32).i32(0).i32(pageNum).i32(0).i32(0).i32(5000).i32(0);
    name(predict);
    i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(-1).i32(16224).i32(21632);
    name("name is not set");
    return i32(emrAxis).i32(0).i32(0).i32(0).i32(0);
  }
  // Status block with the given in-page number and no control numbers.
  RecordBuilder& statusBlock(int numInPage) {
    // Thirteen int32 values, 52 bytes in all, with the in-page number third.
    i32(0).i32(0).i32(numInPage).i32(0).i32(0);
    i32(0).i32(0).i32(1).i32(1).i32(0).i32(0).i32(1).i32(1);
    return *this;
  }
  // Public so that tests can pass the raw buffer to a decoder, shorten it or append part of
  // another record.
  Bytes bytes;
};

// The buffer gets exactly the size that get_trail_size() announces, so the two functions must
// agree. The 0xEE fill makes a byte that trail_to_data() leaves unwritten stand out, where a zero
// fill could pass for a real value.
Bytes encode(const TrailContainer& t) {
  Bytes out(static_cast<size_t>(get_trail_size(t)), 0xEE);
  trail_to_data(t, out.data());
  return out;
}

// Takes the bytes by value because data_to_trail() wants a non-const pointer. A negative length
// means the whole buffer; a smaller one presents a record that ends early although more bytes
// follow in memory.
int decode(Bytes b, TrailContainer& out, int length = -1) {
  return data_to_trail(b.data(), length < 0 ? static_cast<int>(b.size()) : length, out);
}

// Every member the record holds.
void expectSavedEqual(const TrailContainer& a, const TrailContainer& b) {
  // When a new member is added to the record it needs a line here, otherwise the round-trip tests
  // can't notice its loss. The timestamp member is not compared.
  EXPECT_EQ(a.penType, b.penType);
  EXPECT_EQ(a.penColor, b.penColor);
  EXPECT_EQ(a.m_thickness, b.m_thickness);
  EXPECT_EQ(a.recMod, b.recMod);
  EXPECT_EQ(a.fontWidth, b.fontWidth);
  EXPECT_EQ(a.fontHeight, b.fontHeight);
  EXPECT_EQ(a.flagPenUp, b.flagPenUp);
  EXPECT_EQ(a.pageNum, b.pageNum);
  EXPECT_EQ(a.trailNum, b.trailNum);
  EXPECT_EQ(a.flagSpecial, b.flagSpecial);
  EXPECT_EQ(a.preNum, b.preNum);
  EXPECT_EQ(a.layer, b.layer);
  EXPECT_EQ(a.rrd.predictName, b.rrd.predictName);
  EXPECT_EQ(a.rrd.upLeftPointX, b.rrd.upLeftPointX);
  EXPECT_EQ(a.rrd.upLeftPointY, b.rrd.upLeftPointY);
  EXPECT_EQ(a.rrd.keyPointX, b.rrd.keyPointX);
  EXPECT_EQ(a.rrd.keyPointY, b.rrd.keyPointY);
  EXPECT_EQ(a.rrd.downRightPointX, b.rrd.downRightPointX);
  EXPECT_EQ(a.rrd.downRightPointY, b.rrd.downRightPointY);
  EXPECT_EQ(a.walcomEmrType, b.walcomEmrType);
  EXPECT_EQ(a.maxX, b.maxX);
  EXPECT_EQ(a.maxY, b.maxY);
  EXPECT_EQ(a.writeAppName, b.writeAppName);
  EXPECT_EQ(a.m_emrPointAxis, b.m_emrPointAxis);
  EXPECT_EQ(a.m_mupdfChapter, b.m_mupdfChapter);
  EXPECT_EQ(a.m_mupdfPosition, b.m_mupdfPosition);
  EXPECT_EQ(a.m_mupdfOffsetX, b.m_mupdfOffsetX);
  EXPECT_EQ(a.m_mupdfOffsetY, b.m_mupdfOffsetY);
  // The size check must be an ASSERT, as the loop indexes both lists. It leaves this helper only;
  // the calling test runs on.
  ASSERT_EQ(a.disableAreaList.size(), b.disableAreaList.size());
  for (size_t i = 0; i < a.disableAreaList.size(); ++i) {
    // Compares raw bytes, which would include padding if FlagRect ever gained any.
    EXPECT_EQ(0, std::memcmp(&a.disableAreaList[i], &b.disableAreaList[i], sizeof(FlagRect)));
  }
  EXPECT_EQ(a.m_points, b.m_points);
  EXPECT_EQ(a.pressures, b.pressures);
  ASSERT_EQ(a.angles.size(), b.angles.size());
  for (size_t i = 0; i < a.angles.size(); ++i) {
    EXPECT_EQ(a.angles[i].x, b.angles[i].x);
    EXPECT_EQ(a.angles[i].y, b.angles[i].y);
  }
  EXPECT_EQ(a.flagDraw, b.flagDraw);
  EXPECT_EQ(a.epaPoints, b.epaPoints);
  EXPECT_EQ(a.epaGrays, b.epaGrays);
  EXPECT_EQ(a.m_trailStatus, b.m_trailStatus);
  EXPECT_EQ(a.m_copy, b.m_copy);
  EXPECT_EQ(a.m_trailNumInPage, b.m_trailNumInPage);
  EXPECT_EQ(a.m_beforeShiftAngle, b.m_beforeShiftAngle);
  EXPECT_EQ(a.m_afterShiftAngle, b.m_afterShiftAngle);
  EXPECT_EQ(a.m_beforeShiftRect, b.m_beforeShiftRect);
  EXPECT_EQ(a.m_afterShiftRect, b.m_afterShiftRect);
  EXPECT_EQ(a.m_controlNums, b.m_controlNums);
  EXPECT_EQ(a.m_groupNum, b.m_groupNum);
  EXPECT_EQ(a.m_groupNest, b.m_groupNest);
  EXPECT_EQ(a.m_groupEnd, b.m_groupEnd);
  EXPECT_EQ(a.m_renderFlag, b.m_renderFlag);
  EXPECT_EQ(a.m_contoursSrc, b.m_contoursSrc);
  EXPECT_EQ(a.m_hierarchy, b.m_hierarchy);
  EXPECT_EQ(a.m_trailFather, b.m_trailFather);
  EXPECT_EQ(a.m_factorResize, b.m_factorResize);
  EXPECT_EQ(a.m_filterFlag, b.m_filterFlag);
  EXPECT_EQ(a.m_rotateAngle, b.m_rotateAngle);
  EXPECT_EQ(a.eraseLineTrailNum, b.eraseLineTrailNum);
  EXPECT_EQ(a.m_redrawWidth, b.m_redrawWidth);
  EXPECT_EQ(a.m_redrawHeight, b.m_redrawHeight);
  EXPECT_EQ(a.m_trailType, b.m_trailType);
  EXPECT_EQ(a.m_recognFlag, b.m_recognFlag);
  EXPECT_EQ(a.m_linkInfo, b.m_linkInfo);
  EXPECT_EQ(a.m_linkImageString, b.m_linkImageString);
  EXPECT_EQ(a.m_customString, b.m_customString);
  EXPECT_EQ(a.m_drawVersion, b.m_drawVersion);
  EXPECT_EQ(a.m_MarkPenDFillDir, b.m_MarkPenDFillDir);
  EXPECT_EQ(a.m_userData, b.m_userData);
  EXPECT_EQ(a.m_flagDrawUseCont, b.m_flagDrawUseCont);
}

// Builds a stroke whose values differ from element to element, so swapped or shifted elements show
// up. With 0 points the four per-point arrays stay empty, but contours, hierarchy, factor and draw
// version are still set.
TrailContainer inkStroke(int points) {
  TrailContainer t;
  t.penType = 2;
  t.penColor = 0;
  t.m_thickness = 3;
  t.pageNum = 7;
  t.layer = 2;
  t.maxX = 16224;
  t.maxY = 21632;
  t.m_trailNumInPage = 41;
  for (int i = 0; i < points; ++i) {
    t.m_points.emplace_back(100 + i * 3, 2000 - i);
    // Starts at 1000 so that both bytes of the 16-bit value matter.
    t.pressures.push_back(static_cast<uint16_t>(1000 + i));
    // The x values go negative from the second point on, which exercises sign handling in 16 bits.
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(-i), static_cast<int16_t>(i * 2)});
    // False for points 0, 3, 6 and so on, true for the rest.
    t.flagDraw.push_back(i % 3 != 0);
  }
  // Two contours of different length, three points and one, check that the inner counts are kept
  // apart. The coordinates are exact in binary, and equality after a round trip is therefore a
  // fair demand.
  t.m_contoursSrc = {{{1.5f, 2.25f}, {3.0f, 4.0f}, {5.0f, 1.0f}}, {{10.0f, 10.0f}}};
  t.m_hierarchy = {cv::Vec4i(1, -1, -1, -1), cv::Vec4i(-1, 0, -1, -1)};
  t.rrd = RecogResultData{"line", 1, 2, 3, 4, 5, 6};
  t.m_factorResize = 1.75;
  t.m_rotateAngle = 90;
  t.m_drawVersion = 3;
  return t;
}

TEST(StrokeRecord, DefaultStrokeIs377BytesAndRoundTrips) {
  const TrailContainer t;
  // Head 208, seven zero counts 28, status block 52 and control number count 4 make 292; the
  // remaining fields with their default values take 85 more.
  EXPECT_EQ(377, get_trail_size(t));
  const Bytes b = encode(t);
  TrailContainer back;
  EXPECT_EQ(0, decode(b, back));
  expectSavedEqual(t, back);
}

// A round trip would still pass if encoder and decoder shared the same mistake, so this compares
// against bytes assembled by hand. Members not set on the stroke also appear in the expected
// record, such as 32, 32, 5000 and "none", which fixes the defaults too.
TEST(StrokeRecord, EncoderWritesTheDocumentedBytes) {
  TrailContainer t;
  t.penType = 13;
  t.pageNum = 9;
  t.rrd = RecogResultData{"fiveStarsSignal", 1, 2, 3, 4, 5, 6};
  t.walcomEmrType = -1;
  t.maxX = 16224;
  t.maxY = 21632;
  // 70000 does not fit in 16 bits and -1 needs the sign, so points have to be stored as full int32
  // pairs.
  t.m_points = {{7, 8}, {-1, 70000}};
  t.pressures = {1, 65535};
  t.angles = {kelvoPoint{-2, 3}, kelvoPoint{4, -5}};
  t.flagDraw = {true, false};
  t.m_trailNumInPage = 12;
  t.m_controlNums = {-3};
  t.m_groupNum = 4;
  t.m_groupEnd = true;
  t.m_contoursSrc = {{{0.5f, -1.0f}}};
  t.m_factorResize = 2.5;
  t.m_filterFlag = 1;
  t.m_rotateAngle = 180;
  t.eraseLineTrailNum = {5, 6};
  t.m_trailType = 5000001;
  t.m_recognFlag = 2;
  t.m_linkInfo = "abc";
  t.m_customString = "";
  t.m_drawVersion = 3;
  t.m_MarkPenDFillDir = {{1.0f, 0.0f}};
  t.m_userData = "u";
  t.m_flagDrawUseCont = 1;

  RecordBuilder e;
  e.i32(13).i32(0).i32(0).i32(0).i32(32).i32(32).i32(0).i32(9).i32(0).i32(0).i32(5000).i32(0);
  e.name("fiveStarsSignal");
  e.i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(-1).i32(16224).i32(21632);
  e.name("name is not set");
  e.i32(1).i32(0).i32(0).i32(0).i32(0);
  // Confirms the head length before the body is appended; the offsets used in the other tests
  // start from this number.
  ASSERT_EQ(208u, e.bytes.size());
  e.i32(0);                                           // rectangles
  e.i32(2).i32(7).i32(8).i32(-1).i32(70000);          // points
  e.i32(2).u16(1).u16(65535);                         // pressures
  // 0xFFFE and 0xFFFB are -2 and -5 as 16-bit two's complement.
  e.i32(2).u16(0xFFFE).u16(3).u16(4).u16(0xFFFB);     // angles
  e.i32(2).u8(1).u8(0);                               // draw flags
  e.i32(0).i32(0);                                    // epaPoints, epaGrays
  e.i32(0).i32(0).i32(12).i32(0).i32(0);              // status
  e.i32(0).i32(0).i32(1).i32(1).i32(0).i32(0).i32(1).i32(1);
  e.i32(1).i32(-3);                                   // control numbers
  e.i32(4).i32(0).u8(1).u8(1);                        // group, render flag
  e.i32(1).i32(1).f32(0.5f).f32(-1.0f);               // contours
  e.i32(0);                                           // hierarchy
  e.i32(-1).f64(2.5).u8(1).i32(180);                  // father, factor, filter, rotate
  e.i32(2).i32(5).i32(6);                             // erase-line numbers
  e.i32(1404).i32(1872).i32(5000001).u8(2);           // redraw size, type, recognition flag
  e.text("abc").text("none").text("");                // texts
  e.i32(3);                                           // draw version
  e.i32(1).f32(1.0f).f32(0.0f);                       // fill directions
  e.text("u").u8(1);

  const Bytes b = encode(t);
  EXPECT_EQ(e.bytes, b);
  EXPECT_EQ(static_cast<int>(e.bytes.size()), get_trail_size(t));
}

// Varies which arrays are filled and which texts are long. Array lengths are independent of each
// other: the box stroke has no points yet two rectangles and two epaPoints.
TEST(StrokeRecord, RoundTripsStrokesOfEveryKind) {
  std::vector<TrailContainer> strokes;
  strokes.push_back(inkStroke(1));
  strokes.push_back(inkStroke(300));
  TrailContainer title = inkStroke(2);
  title.m_trailType = 1000123;
  title.m_linkInfo = "dGl0bGU=";
  strokes.push_back(title);
  TrailContainer link = inkStroke(5);
  link.m_trailType = 20000001;
  link.m_linkImageString = std::string(2000, 'x');
  strokes.push_back(link);
  TrailContainer picture = inkStroke(2);
  picture.m_trailType = 2000000;
  // The explicit length 7 keeps the part after the embedded zero byte; without it the string would
  // stop at "bin".
  picture.m_customString = std::string("bin\0ary", 7);
  picture.m_userData = "{\"k\":1}";
  strokes.push_back(picture);
  TrailContainer box = inkStroke(0);
  box.m_trailType = 5000000;
  box.disableAreaList = {FlagRect{1, 2, 3, 4, 0, 1}, FlagRect{-5, -6, 7, 8, 1, 0}};
  box.epaPoints = {{1, 1}, {2, 2}};
  box.epaGrays = {0, 255};
  box.m_MarkPenDFillDir = {{0.25f, -0.75f}};
  box.m_groupEnd = true;
  box.m_groupNest = 3;
  box.m_flagDrawUseCont = 1;
  strokes.push_back(box);
  TrailContainer removed = inkStroke(10);
  removed.m_trailStatus = -99;
  removed.m_controlNums = {1, -2, 3};
  removed.eraseLineTrailNum = {9};
  strokes.push_back(removed);

  for (const auto& t : strokes) {
    // Adds the type number to failure messages, since all strokes share the same assertions.
    SCOPED_TRACE(t.m_trailType);
    const Bytes b = encode(t);
    ASSERT_EQ(static_cast<size_t>(get_trail_size(t)), b.size());
    TrailContainer back;
    ASSERT_EQ(0, decode(b, back));
    expectSavedEqual(t, back);
  }
}

// Guards memory use: arrays must be sized from the stored count. Growing one element at a time
// usually overshoots, for instance to a capacity of 32 for 20 elements.
TEST(StrokeRecord, DecodedStrokesHoldNoReserve) {
  const Bytes b = encode(inkStroke(20));
  TrailContainer back;
  ASSERT_EQ(0, decode(b, back));
  EXPECT_EQ(20u, back.m_points.capacity());
  EXPECT_EQ(20u, back.pressures.capacity());
  EXPECT_EQ(20u, back.angles.capacity());
  EXPECT_EQ(0u, back.timestamp.capacity());
  // vector<bool> packs bits and may round its capacity up to whole words, so an exact 20 can't be
  // expected here.
  EXPECT_LT(back.flagDraw.capacity(), 100u);
}

// Offsets of the body: after the head and the empty arrays of a default
// stroke the status block starts at 236 and the control numbers end at 292.
constexpr int kAfterControls = 208 + 7 * 4 + 52 + 4;

// A record may stop at certain field boundaries and still count as complete, with later members
// keeping their defaults. The stroke has no points because the fixed offset 292 holds only while
// the arrays before the control numbers are empty.
TEST(StrokeRecord, EarlierRecordEndsAreComplete) {
  const TrailContainer t = inkStroke(0);
  const Bytes b = encode(t);
  {
    testsupport::FileLogCapture log;
    TrailContainer back;
    // The buffer still holds contours and a factor of 1.75 after byte 292, so a decoder that
    // ignored the length would fail the checks below.
    EXPECT_EQ(0, decode(b, back, kAfterControls));
    EXPECT_EQ(t.m_trailNumInPage, back.m_trailNumInPage);
    const TrailContainer fresh;
    EXPECT_EQ(fresh.m_groupNum, back.m_groupNum);
    EXPECT_TRUE(back.m_contoursSrc.empty());
    EXPECT_EQ(fresh.m_factorResize, back.m_factorResize);
    EXPECT_EQ(0, log.count("render_flag empty"));
  }
  {
    TrailContainer withGroup = t;
    withGroup.m_groupNum = 77;
    withGroup.m_groupNest = 2;
    withGroup.m_groupEnd = true;
    const Bytes g = encode(withGroup);
    testsupport::FileLogCapture log;
    TrailContainer back;
    // Nine more bytes cover two int32 group values and the end flag, 301 in total. The record then
    // stops right before the render flag, which is logged but is not an error.
    EXPECT_EQ(0, decode(g, back, kAfterControls + 9));
    EXPECT_EQ(77, back.m_groupNum);
    EXPECT_EQ(2, back.m_groupNest);
    EXPECT_TRUE(back.m_groupEnd);
    EXPECT_EQ(1, log.count("render_flag empty"));
  }
}

// Another accepted end, this time without any log entry. The flag 9 and the link text are set to
// non-default values so that reading past the cut would be visible.
TEST(StrokeRecord, RecordEndingAfterTrailTypeDecodesSilently) {
  TrailContainer t = inkStroke(3);
  t.m_trailType = 5000002;
  t.m_recognFlag = 9;
  t.m_linkInfo = "kept out";
  const Bytes b = encode(t);
  // The texts, draw version, fill directions, user data and the last flag
  // follow m_recognFlag (1 byte) at the end of the record.
  const int tailBytes = 1 + (4 + 8) + (4 + 4) + 4 + 4 + 4 + 4 + 1;
  // The tail is 1 + 12 + 8 + 4 + 4 + 4 + 4 + 1 = 38 bytes, which leaves m_trailType as the last
  // field. A longer link text or a new trailing field changes this sum.
  const int cut = static_cast<int>(b.size()) - tailBytes;
  testsupport::FileLogCapture log;
  TrailContainer back;
  EXPECT_EQ(0, decode(b, back, cut));
  EXPECT_EQ(5000002, back.m_trailType);
  EXPECT_EQ(0, back.m_recognFlag);
  EXPECT_EQ("none", back.m_linkInfo);
  EXPECT_EQ(1, back.m_drawVersion);
  EXPECT_TRUE(log.lines().empty());
}

// An axis value other than 1 is reported once but neither rejected nor corrected.
TEST(StrokeRecord, OtherAxisIsLoggedAndKept) {
  TrailContainer t;
  t.m_emrPointAxis = 2;
  testsupport::FileLogCapture log;
  TrailContainer back;
  EXPECT_EQ(0, decode(encode(t), back));
  EXPECT_EQ(2, back.m_emrPointAxis);
  EXPECT_EQ(1, log.count("m_emrPointAxis != 1"));
}

// Overwrites the int32 at `offset`.
void patch(Bytes& b, size_t offset, int32_t v) {
  // Same byte order as RecordBuilder::i32(). The vector keeps its size and the index is unchecked,
  // so offset + 4 must not exceed it.
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

// Counts come from the data and must be checked against the bytes left. The large values also
// probe the arithmetic: 0x10000000 rectangles of 24 bytes, or 0x7FFFFFFF points of 8, overflow a
// 32-bit byte total.
TEST(StrokeRecord, BadCountsFailBeforeAllocating) {
  TrailContainer t;
  t.disableAreaList = {FlagRect{1, 2, 3, 4, 5, 6}};
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    const char* logged;
  };
  // One rectangle of 24 bytes follows its count, so the point count sits at 236. The pressure,
  // angle and flag counts follow at 240, 244 and 248 because the arrays are empty.
  const size_t points = 208 + 4 + 24;
  const Case cases[] = {
      {"negative point count", points, -1, "m_points"},
      {"huge point count", points, 0x7FFFFFFF, "m_points"},
      {"huge rectangle count", 208, 0x10000000, "disableAreaList"},
      {"negative pressure count", points + 4, -5, "pressures"},
      {"huge flag count", points + 12, 1 << 30, "flag_draw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Encoded afresh for each case, so that an earlier patch can't cause the failure.
    Bytes b = encode(t);
    patch(b, c.offset, c.value);
    testsupport::FileLogCapture log;
    TrailContainer back;
    EXPECT_EQ(-1, decode(b, back));
    EXPECT_TRUE(log.contains(c.logged));
  }
  // The head and the rectangles were filled before the failing point count.
  Bytes b = encode(t);
  patch(b, points, -1);
  TrailContainer back;
  // A failed decode leaves the output partly filled; callers can't take it as untouched after -1.
  ASSERT_EQ(-1, decode(b, back));
  ASSERT_EQ(1u, back.disableAreaList.size());
  EXPECT_EQ(6, back.disableAreaList[0].coorOrigin);
}

TEST(StrokeRecord, TextLengthsAreBounded) {
  TrailContainer t;
  t.m_userData = "0123456789";
  Bytes b = encode(t);
  // m_userData's length sits 15 bytes before the end (length, 10 bytes, flag).
  const size_t at = b.size() - 15;
  Bytes cut(b.begin(), b.end() - 6);  // the length says 10, 5 bytes are left
  testsupport::FileLogCapture log;
  TrailContainer back;
  EXPECT_EQ(-1, decode(cut, back));
  EXPECT_TRUE(log.contains("m_userData"));
  // Uses the full record again, so the negative length is the sole reason for this failure.
  patch(b, at, -1);
  TrailContainer back2;
  EXPECT_EQ(-1, decode(b, back2));
}

TEST(StrokeRecord, EveryPrefixDecodesWithoutOverrun) {
  TrailContainer t = inkStroke(4);
  t.m_userData = "data";
  t.m_customString = "custom";
  const Bytes b = encode(t);
  // Runs from the empty record, where data() may be a null pointer, up to and including the full
  // one.
  for (size_t n = 0; n <= b.size(); ++n) {
    // An exact-size copy so that a read past the end is caught by tools.
    Bytes prefix(b.begin(), b.begin() + n);
    TrailContainer back;
    const int rc = data_to_trail(prefix.data(), static_cast<int>(n), back);
    EXPECT_TRUE(rc == 0 || rc == -1) << n;
    // Below 212 bytes the 208-byte head or the rectangle count after it is incomplete, and no such
    // record is acceptable. Longer prefixes may end at a valid boundary, so either result is
    // allowed there.
    if (n < 212) {
      EXPECT_EQ(-1, rc) << n;
    }
  }
}

TEST(StrokeRecord, DrawFlagsAreOneBytePerFlag) {
  TrailContainer t;
  t.flagDraw = {true, false, true};
  const Bytes b = encode(t);
  // The counts of rectangles, points, pressures and angles take 16 bytes after the head, which
  // puts the flag count at 224 and the first flag at 228.
  const size_t at = 208 + 4 + 4 + 4 + 4;
  EXPECT_EQ(3, b[at]);
  EXPECT_EQ(1, b[at + 4]);
  EXPECT_EQ(0, b[at + 5]);
  EXPECT_EQ(1, b[at + 6]);
}

// The encoder keeps at most 49 characters so that the 50th byte stays zero, and the record size
// does not depend on the name. The 60-character case therefore comes back as 49.
TEST(StrokeRecord, NameFields) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const Case cases[] = {
      {std::string(49, 'a'), std::string(49, 'a')},
      {std::string(60, 'b'), std::string(49, 'b')},
      {"", ""},
  };
  for (const Case& c : cases) {
    TrailContainer t;
    t.rrd.predictName = c.name;
    t.writeAppName = c.name;
    const Bytes b = encode(t);
    EXPECT_EQ(377, static_cast<int>(b.size()));
    EXPECT_EQ(0, b[48 + 49]);
    EXPECT_EQ(0, b[136 + 49]);
    TrailContainer back;
    ASSERT_EQ(0, decode(b, back));
    EXPECT_EQ(c.stored, back.rrd.predictName);
    EXPECT_EQ(c.stored, back.writeAppName);
  }
  // A stored field without a terminator is taken whole.
  Bytes b = encode(TrailContainer());
  // Covers the 50 characters and the two bytes after them. The decoder must stop at 50 by itself,
  // as no zero marks the end.
  std::memset(b.data() + 48, 'z', 52);
  TrailContainer back;
  ASSERT_EQ(0, decode(b, back));
  EXPECT_EQ(std::string(50, 'z'), back.rrd.predictName);
}

// ---- Earlier layouts -----------------------------------------------------------

TEST(LegacyStrokeRecord, FirstLayoutSkipsAWordAndNarrowsWideElements) {
  // The word at 208 must have no effect. Taken as a rectangle count, -1 or 123456 would make the
  // decode fail.
  for (int32_t skipped : {0, -1, 123456}) {
    RecordBuilder r;
    r.head(2, 3).i32(skipped);
    r.i32(0);                                    // rectangles at 212
    r.i32(1).i32(10).i32(20);                    // points
    r.i32(1).i32(74565);                         // pressure in an int32
    r.i32(1).i32(0x12345).i32(-2);               // angle in two int32
    r.i32(2).i32(0).i32(7);                      // draw flags in int32
    r.i32(0).i32(0);                             // epaPoints, epaGrays
    TrailContainer t;
    ASSERT_EQ(0, data_to_trail_001(r.bytes.data(), static_cast<int>(r.bytes.size()), t));
    ASSERT_EQ(1u, t.pressures.size());
    // 74565 is 0x12345; keeping the low 16 bits gives 0x2345, or 9029. The angle x below is
    // narrowed the same way.
    EXPECT_EQ(9029, t.pressures[0]);
    EXPECT_EQ(0x2345, t.angles[0].x);
    EXPECT_EQ(-2, t.angles[0].y);
    // Any non-zero word counts as true, here 7.
    EXPECT_EQ((std::vector<bool>{false, true}), t.flagDraw);
    EXPECT_EQ(cv::Point(10, 20), t.m_points[0]);
    EXPECT_EQ(3, t.pageNum);
  }
}

TEST(LegacyStrokeRecord, FirstLayoutFailsSilentlyOnAMissingElement) {
  RecordBuilder r;
  // Three points are announced, 24 bytes, but just one of 8 bytes follows.
  r.head(2, 3).i32(0).i32(0).i32(3).i32(1).i32(2);
  testsupport::FileLogCapture log;
  TrailContainer t;
  EXPECT_EQ(-1, data_to_trail_001(r.bytes.data(), static_cast<int>(r.bytes.size()), t));
  EXPECT_TRUE(log.lines().empty());
}

// Builds a body shared by the short layouts: one point, one pressure, one angle, one draw flag,
// the status block and two control numbers. With oldWidths the pressure, both angle parts and the
// flag take an int32 each; otherwise they use 2, 2 and 1 bytes. Unlike the first layout, there is
// no extra word after the head.
RecordBuilder layoutUpToControls(bool oldWidths) {
  RecordBuilder r;
  r.head(2, 3).i32(0).i32(1).i32(5).i32(6);
  if (oldWidths) {
    r.i32(1).i32(300).i32(1).i32(4).i32(5).i32(1).i32(1);
  } else {
    r.i32(1).u16(300).i32(1).u16(4).u16(5).i32(1).u8(1);
  }
  r.i32(0).i32(0).statusBlock(88).i32(2).i32(11).i32(-12);
  return r;
}

// Appends 0, 3 or 9 bytes of a 9-byte group block. An incomplete group is not an error and leaves
// the group members at their defaults, while decoder 002 ignores even a complete one.
TEST(LegacyStrokeRecord, ShortLayoutsEndAfterControlsOrGroup) {
  struct Case {
    const char* name;
    int (*decoder)(unsigned char*, int, TrailContainer&);
    bool oldWidths;
    bool readsGroup;
  };
  const Case cases[] = {
      {"002", data_to_trail_002, true, false},
      {"016", data_to_trail_016, true, true},
      {"007", data_to_trail_007, false, true},
      {"009", data_to_trail_009, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int extra : {0, 3, 9}) {
      RecordBuilder r = layoutUpToControls(c.oldWidths);
      RecordBuilder group;
      group.i32(21).i32(22).u8(1);
      r.bytes.insert(r.bytes.end(), group.bytes.begin(), group.bytes.begin() + extra);
      TrailContainer t;
      ASSERT_EQ(0, c.decoder(r.bytes.data(), static_cast<int>(r.bytes.size()), t)) << extra;
      EXPECT_EQ(88, t.m_trailNumInPage);
      EXPECT_EQ((std::vector<int32_t>{11, -12}), t.m_controlNums);
      // 300 needs two bytes, so a decoder using the wrong element width can't get it by chance.
      EXPECT_EQ(300, t.pressures[0]);
      EXPECT_EQ(4, t.angles[0].x);
      EXPECT_EQ(5, t.angles[0].y);
      const bool grouped = c.readsGroup && extra == 9;
      EXPECT_EQ(grouped ? 21 : 0, t.m_groupNum);
      EXPECT_EQ(grouped ? 22 : 0, t.m_groupNest);
      EXPECT_EQ(grouped, t.m_groupEnd);
    }
  }
}

TEST(LegacyStrokeRecord, ShortLayoutsLogTheFailingField) {
  RecordBuilder r = layoutUpToControls(true);
  // Leaves two of the four bytes of the last control number, so its count is readable but the data
  // falls short.
  r.bytes.resize(r.bytes.size() - 2);  // the last control number is cut
  testsupport::FileLogCapture log;
  TrailContainer t;
  EXPECT_EQ(-1, data_to_trail_002(r.bytes.data(), static_cast<int>(r.bytes.size()), t));
  EXPECT_EQ(1, log.count("m_controlNums"));
  RecordBuilder neg;
  // A point count of -1 right after an empty rectangle list must be refused and logged under the
  // field's name.
  neg.head(2, 3).i32(0).i32(-1);
  TrailContainer t2;
  EXPECT_EQ(-1, data_to_trail_016(neg.bytes.data(), static_cast<int>(neg.bytes.size()), t2));
  EXPECT_EQ(1, log.count("m_points"));
}

// Decoder 010 and the current one must agree on a record that ends after m_trailType; they part
// ways when more data follows.
TEST(LegacyStrokeRecord, LastOldLayoutEndsAfterTrailType) {
  TrailContainer t = inkStroke(6);
  t.m_trailType = 20000005;
  t.m_recognFlag = 4;
  t.m_linkInfo = "later";
  t.m_drawVersion = 3;
  const Bytes full = encode(t);
  // 35 bytes here, against 38 in the similar test above, because "later" is three characters
  // shorter than "kept out".
  const int tailBytes = 1 + (4 + 5) + (4 + 4) + 4 + 4 + 4 + 4 + 1;
  Bytes b(full.begin(), full.end() - tailBytes);
  TrailContainer viaOld;
  TrailContainer viaCurrent;
  ASSERT_EQ(0, data_to_trail_010(b.data(), static_cast<int>(b.size()), viaOld));
  ASSERT_EQ(0, data_to_trail(b.data(), static_cast<int>(b.size()), viaCurrent));
  EXPECT_EQ(20000005, viaOld.m_trailType);
  EXPECT_EQ(0, viaOld.m_recognFlag);
  EXPECT_EQ("none", viaOld.m_linkInfo);
  EXPECT_EQ(1, viaOld.m_drawVersion);
  expectSavedEqual(viaCurrent, viaOld);
  // Given the whole current record it still stops after m_trailType.
  TrailContainer whole;
  Bytes f = full;
  ASSERT_EQ(0, data_to_trail_010(f.data(), static_cast<int>(f.size()), whole));
  // The full record holds 4 here, so 0 shows that the old decoder did not read on.
  EXPECT_EQ(0, whole.m_recognFlag);
  EXPECT_EQ(t.m_contoursSrc, whole.m_contoursSrc);
  EXPECT_EQ(t.m_rotateAngle, whole.m_rotateAngle);
}

TEST(LegacyStrokeRecord, LastOldLayoutLogsOtherAxis) {
  TrailContainer t;
  t.m_emrPointAxis = 0;
  Bytes b = encode(t);
  testsupport::FileLogCapture log;
  TrailContainer back;
  EXPECT_EQ(0, data_to_trail_010(b.data(), static_cast<int>(b.size()), back));
  // This decoder announces the unusual axis with a run of 90 'S' characters instead of the message
  // that data_to_trail() writes.
  EXPECT_EQ(1, log.count(std::string(90, 'S')));
  EXPECT_EQ(0, back.m_emrPointAxis);
}

// Feeds two kinds of record to each listed decoder, so several of them read element widths they
// were not made for. Misread counts are likely then; the result may be 0 or -1, but no read may
// pass the end.
TEST(LegacyStrokeRecord, EveryPrefixOfEveryLayoutIsSafe) {
  TrailContainer t = inkStroke(5);
  const Bytes b = encode(t);
  RecordBuilder old = layoutUpToControls(true);
  int (*const decoders[])(unsigned char*, int, TrailContainer&) = {
      data_to_trail_001, data_to_trail_002, data_to_trail_016, data_to_trail_007, data_to_trail_010};
  for (auto* decoder : decoders) {
    const Bytes* const sources[] = {&b, &old.bytes};
    for (const Bytes* src : sources) {
      for (size_t n = 0; n <= src->size(); ++n) {
        // A separate copy of n bytes for each run lets a memory checker spot a read beyond the
        // given length, which a longer buffer would hide.
        Bytes prefix(src->begin(), src->begin() + n);
        TrailContainer back;
        const int rc = decoder(prefix.data(), static_cast<int>(n), back);
        EXPECT_TRUE(rc == 0 || rc == -1);
      }
    }
  }
}

}  // namespace
