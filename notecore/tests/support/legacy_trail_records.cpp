/*
 * Writes stroke records in four numbered older layouts by taking the shared head from the engine's
 * current serialiser and appending every later field by hand. The block writer calls the record
 * writer for each stroke and adds the lengths and the count. The layout number, looked up from a
 * version string, is what decides element widths, where a record ends and whether a block starts
 * with its length.
 */
#include "legacy_trail_records.h"

#include "qv_basic/qv_trail.h"

namespace notetest {

namespace {

// Appends values in the host's byte order; each call returns the object, so the fields of a record
// can be chained in file order.
class Out {
 public:
  Out& i32(int32_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Out& u16(uint16_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 2);
    return *this;
  }
  Out& u8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  std::string bytes;
};

}  // namespace

std::string legacyTrailRecord(const TrailContainer& t, int layout) {
  // The head (twelve numbers, two names and their neighbours) is the same in
  // every layout.
  std::string current(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&current[0]));
  Out o;
  o.bytes = current.substr(0, 208);
  // Layouts 1 to 3 store a pressure, an angle half or a draw flag in four bytes. Layout 4 uses
  // two, two and one, so three pressures take 12 bytes in the first case and 6 in the last.
  const bool wide = layout <= 3;
  if (layout == 1) o.i32(0);
  o.i32(static_cast<int32_t>(t.disableAreaList.size()));
  for (const FlagRect& r : t.disableAreaList) o.i32(r.x).i32(r.y).i32(r.width).i32(r.height).i32(r.flag).i32(r.coorOrigin);
  o.i32(static_cast<int32_t>(t.m_points.size()));
  for (const cv::Point& p : t.m_points) o.i32(p.x).i32(p.y);
  o.i32(static_cast<int32_t>(t.pressures.size()));
  for (uint16_t p : t.pressures) wide ? o.i32(p) : o.u16(p);
  o.i32(static_cast<int32_t>(t.angles.size()));
  for (const kelvoPoint& a : t.angles) {
    if (wide) {
      o.i32(a.x).i32(a.y);
    } else {
      o.u16(static_cast<uint16_t>(a.x)).u16(static_cast<uint16_t>(a.y));
    }
  }
  o.i32(static_cast<int32_t>(t.flagDraw.size()));
  for (bool f : t.flagDraw) wide ? o.i32(f ? 1 : 0) : o.u8(f ? 1 : 0);
  o.i32(0).i32(0);  // epaPoints, epaGrays
  // The tails nest: each later layout adds its fields after those of the one before, so returning
  // early is what ends the record.
  if (layout == 1) return o.bytes;
  o.i32(t.m_trailStatus).i32(t.m_copy).i32(t.m_trailNumInPage).i32(0).i32(0);
  for (int i = 0; i < 8; ++i) o.i32(0);
  o.i32(static_cast<int32_t>(t.m_controlNums.size()));
  for (int32_t n : t.m_controlNums) o.i32(n);
  if (layout == 2) return o.bytes;
  o.i32(t.m_groupNum).i32(t.m_groupNest).u8(t.m_groupEnd ? 1 : 0);
  return o.bytes;
}

std::string legacyStrokeBlock(const std::vector<TrailContainer>& trails, int layout) {
  Out o;
  o.i32(static_cast<int32_t>(trails.size()));
  for (const TrailContainer& t : trails) {
    const std::string r = legacyTrailRecord(t, layout);
    o.i32(static_cast<int32_t>(r.size()));
    o.bytes += r;
  }
  if (layout <= 2) return o.bytes;
  Out block;
  // The length covers the count and the records but not itself: an empty list gives the words 4
  // and 0.
  block.i32(static_cast<int32_t>(o.bytes.size()));
  return block.bytes + o.bytes;
}

int legacyLayoutOf(const std::string& version) {
  if (version == "QV_FILE_VER_20200001" || version == "QV_FILE_VER_20200002") return 1;
  if (version == "QV_FILE_VER_20200003") return 2;
  if (version == "QV_FILE_VER_20200005") return 3;
  if (version == "QV_FILE_VER_20200006") return 4;
  // "...04" also ends here.
  return 0;
}

}  // namespace notetest
