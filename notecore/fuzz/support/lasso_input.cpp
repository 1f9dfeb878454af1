/*
 * Converts lasso requests and the strokes of their region to a flat byte string and back. One
 * field visitor serves both directions: encoding runs it with a writer, decoding with a reader, so
 * the number fields cannot drift apart. The counts, flags and points around them are coded by hand
 * in each function and must be kept in step.
 */
#include "support/lasso_input.h"

#include <algorithm>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "support/stroke_record_input.h"

namespace fuzzsupport {

// The input stores an index into this table, taken modulo its size: byte 8 gives 8 % 6 = 2,
// GEO_ellipse. Reordering or adding entries changes what existing inputs mean.
const char* const kLassoShapes[] = {"straightLine", "GEO_circle", "GEO_ellipse", "GEO_polygon", "fiveStarsSignal",
                                    ""};
const size_t kLassoShapeCount = sizeof kLassoShapes / sizeof kLassoShapes[0];

namespace {

constexpr size_t kMaxRequests = 4;
constexpr size_t kMaxPoints = 16;
constexpr size_t kMaxRegion = 8;

// The number fields of a request, in their order in the input.
template <typename Visit>
void visitNumbers(LassoOperate& op, Visit& v) {
  // Together with the floats and the double below, this makes 36 * 4 + 6 * 4 + 8 = 176 bytes per
  // request. Inserting a field shifts everything after it in existing inputs.
  for (int32_t* i : {&op.angle, &op.flipType, &op.rect.x, &op.rect.y, &op.rect.width, &op.rect.height, &op.ipage,
                     &op.titlechange, &op.titleStyle, &op.linkchange, &op.linkStyle, &op.linkDstPage, &op.linkType,
                     &op.linkThickness, &op.linkRect.x, &op.linkRect.y, &op.linkRect.width, &op.linkRect.height,
                     &op.bitmapRect.x, &op.bitmapRect.y, &op.bitmapRect.width, &op.bitmapRect.height,
                     &op.text_type, &op.text_color, &op.text_typeface, &op.text_align, &op.text_frame_width_type,
                     &op.text_frame_width, &op.text_frame_style, &op.geometry_pentype, &op.geometry_pencolor,
                     &op.geometry_penwidth, &op.ellipseCenter.x, &op.ellipseCenter.y, &op.ellipseMajorRadius,
                     &op.ellipseMinorRadius}) {
    v.i32(*i);
  }
  for (float* f : {&op.bitmapAngle, &op.linkFontSize, &op.fontSize, &op.letter_spacing, &op.line_spacing_extra,
                   &op.line_spacing_multiplier}) {
    v.f32(*f);
  }
  v.f64(op.ellipseAngle);
}

// Appends to a string it only refers to. Its i32, f32 and f64 must keep the names the visitor
// calls on either side.
struct Writer {
  std::string& out;
  void bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  void u8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void u32(uint32_t v) {
    unsigned char b[4];
    qv::ByteWriter(b).putU32(v);
    bytes(b, 4);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    unsigned char b[4];
    qv::ByteWriter(b).putF32(v);
    bytes(b, 4);
  }
  void f64(double v) {
    unsigned char b[8];
    qv::ByteWriter(b).putF64(v);
    bytes(b, 8);
  }
};

// The first failed read latches ok to false and the short circuit skips all later reads, so one
// check after the visitor is enough. It shares the caller's cursor.
struct Reader {
  qv::ByteReader& in;
  bool ok = true;
  void i32(int32_t& v) { ok = ok && in.readI32(v); }
  void f32(float& v) { ok = ok && in.readF32(v); }
  void f64(double& v) { ok = ok && in.readF64(v); }
};

}  // namespace

std::string encodeLassoInput(const LassoInput& input) {
  std::string out;
  Writer w{out};
  const size_t requests = std::min(input.requests.size(), kMaxRequests);
  // Stored as count minus one, since the decoder adds one back: 4 requests are written as 3, read
  // as 3 % 4 + 1 = 4.
  w.u8(static_cast<uint8_t>(requests == 0 ? 0 : requests - 1));
  for (size_t r = 0; r < std::max<size_t>(requests, 1); ++r) {
    // An empty list still writes one default request, because the decoder reads at least one. The
    // copy is needed as the visitor takes a non-const reference.
    LassoRequest request = r < input.requests.size() ? input.requests[r] : LassoRequest{};
    w.u8(static_cast<uint8_t>(request.op.operation));
    w.u8(static_cast<uint8_t>((request.withPicture ? 1 : 0) | (request.onLayer1 ? 2 : 0)));
    visitNumbers(request.op, w);
    // Only the index is written; a geometry_type set on the request is not encoded.
    w.u8(request.shape);
    const size_t points = std::min(request.op.geometry_points.size(), kMaxPoints);
    w.u8(static_cast<uint8_t>(points));
    for (size_t i = 0; i < points; ++i) {
      w.i32(request.op.geometry_points[i].x);
      w.i32(request.op.geometry_points[i].y);
    }
  }
  const size_t strokes = std::min(input.region.size(), kMaxRegion);
  w.u8(static_cast<uint8_t>(strokes));
  for (size_t i = 0; i < strokes; ++i) appendStrokeRecord(out, input.region[i]);
  return out;
}

bool decodeLassoInput(const uint8_t* data, size_t size, LassoInput& input) {
  qv::ByteReader in(data, size);
  input = LassoInput();
  uint8_t count = 0;
  if (!in.readU8(count)) return false;
  Reader numbers{in};
  for (size_t r = 0; r < count % kMaxRequests + 1; ++r) {
    LassoRequest request;
    uint8_t code = 0, flags = 0, shape = 0, points = 0;
    if (!in.readU8(code) || !in.readU8(flags)) return false;
    request.op.operation = code;
    request.withPicture = (flags & 1) != 0;
    request.onLayer1 = (flags & 2) != 0;
    visitNumbers(request.op, numbers);
    if (!numbers.ok || !in.readU8(shape) || !in.readU8(points)) return false;
    request.shape = shape;
    request.op.geometry_type = kLassoShapes[shape % kLassoShapeCount];
    // Modulo 17 keeps 0..16 as they are, while 20 becomes 3.
    for (size_t i = 0; i < points % (kMaxPoints + 1); ++i) {
      cv::Point p;
      if (!in.readI32(p.x) || !in.readI32(p.y)) return false;
      request.op.geometry_points.push_back(p);
    }
    input.requests.push_back(std::move(request));
  }
  uint8_t strokes = 0;
  if (!in.readU8(strokes)) return false;
  for (size_t i = 0; i < strokes % (kMaxRegion + 1); ++i) {
    TrailContainer trail;
    // A failure here leaves the requests and strokes decoded so far in input, so callers must go
    // by the result.
    if (!readStrokeRecord(in, trail)) return false;
    input.region.push_back(std::move(trail));
  }
  return true;
}

}  // namespace fuzzsupport
