/*
 * Checks the packing of a stroke list into one byte string and its unpacking. The string is a
 * prefix, a 12-byte header holding the count and two caller values, then the records, each behind
 * its 4-byte size. Expected bytes are assembled here independently of the packer, so a layout
 * error shared by packer and parser still shows. Damaged strings must give the strokes before the
 * damage and no error of their own.
 */
#include "qv_file/qv_file_format/qv_parse_trailsbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_basic/qv_trail.h"
#include "support/note_file_builder.h"

namespace {

TrailContainer sampleTrail(int number) {
  TrailContainer t;
  t.penType = 1 + number;
  t.penColor = 200 - number;
  t.maxX = 16224;
  t.maxY = 21632;
  t.m_trailNumInPage = number;
  t.m_linkInfo = "info" + std::to_string(number);
  for (int i = 0; i < 3 + number; ++i) {
    t.m_points.emplace_back(number * 1000 + i, i);
    t.pressures.push_back(static_cast<uint16_t>(i * 7));
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(i), 0});
    t.flagDraw.push_back(i % 2 == 0);
  }
  return t;
}

std::string recordOf(const TrailContainer& t) {
  std::string out(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&out[0]));
  return out;
}

// Trails are compared through their serialized bytes, so a field that trail_to_data does not write
// would go unnoticed here.
std::vector<std::string> recordsOf(const std::vector<TrailContainer>& trails) {
  std::vector<std::string> out;
  for (const auto& t : trails) out.push_back(recordOf(t));
  return out;
}

// The buffer bytes as laid out, built field by field.
std::string expectedBuffer(const std::string& prefix, int32_t count, int32_t v1, int32_t v2,
                           const std::vector<std::string>& records) {
  // The count is a separate argument, not records.size(), so that a damaged buffer can claim more
  // records than it holds. The casts keep the bits of negative values: -7 is stored as 0xFFFFFFF9.
  return prefix + notetest::le32(static_cast<uint32_t>(count)) + notetest::le32(static_cast<uint32_t>(v1)) +
         notetest::le32(static_cast<uint32_t>(v2)) + notetest::strokeRecords(records);
}

TEST(TrailsBuffer, EmptyListPacksToTheHeader) {
  std::vector<TrailContainer> none;
  const std::string buffer = generate_trails_buffer(none, "TEXTBOX_TRAILS", 1090, 4);
  // 14 bytes of prefix plus 12 of header.
  EXPECT_EQ(buffer.size(), 26u);
  EXPECT_EQ(buffer, expectedBuffer("TEXTBOX_TRAILS", 0, 1090, 4, {}));
  int v1 = -1, v2 = -1;
  EXPECT_TRUE(parse_trails_buffer(buffer, "TEXTBOX_TRAILS", v1, v2).empty());
  EXPECT_EQ(v1, 1090);
  EXPECT_EQ(v2, 4);
}

TEST(TrailsBuffer, PacksTheDocumentedBytesAndUnpacksThem) {
  std::vector<TrailContainer> trails = {sampleTrail(1), sampleTrail(2), sampleTrail(3)};
  const std::string buffer = generate_trails_buffer(trails, "TEXTBOX_TRAILS", -7, 2000000);
  EXPECT_EQ(buffer, expectedBuffer("TEXTBOX_TRAILS", 3, -7, 2000000, recordsOf(trails)));
  int v1 = 0, v2 = 0;
  const std::vector<TrailContainer> back = parse_trails_buffer(buffer, "TEXTBOX_TRAILS", v1, v2);
  EXPECT_EQ(recordsOf(back), recordsOf(trails));
  EXPECT_EQ(back[2].m_linkInfo, "info3");
  EXPECT_EQ(v1, -7);
  EXPECT_EQ(v2, 2000000);
}

TEST(TrailsBuffer, DamagedBuffers) {
  const std::vector<std::string> r = {recordOf(sampleTrail(1)), recordOf(sampleTrail(2)), recordOf(sampleTrail(3))};
  const std::string whole = expectedBuffer("P", 3, 5, 6, r);
  // Offset of the third record's size field: one prefix byte, the header, then two records with
  // their sizes. Cutting at third + 2 splits that size, and cutting past third + 4 splits the
  // record itself.
  const size_t third = 1 + 12 + 4 + r[0].size() + 4 + r[1].size();
  struct Case {
    const char* name;
    std::string buffer;
    std::string prefix;
    size_t strokes;
    int v1;
  };
  // A wrong prefix or a short header gives no strokes and zeroed values; later damage keeps the
  // header values and the records before it. With the empty prefix the header starts at the 'P',
  // so the second value is read from bytes 00 05 00 00, which is 0x500.
  const std::vector<Case> cases = {
      {"other prefix", whole, "Q", 0, 0},
      {"too short for the header", whole.substr(0, 12), "P", 0, 0},
      {"cut in the third record", whole.substr(0, third + 4 + r[2].size() / 2), "P", 2, 5},
      {"cut in the third size", whole.substr(0, third + 2), "P", 2, 5},
      {"count beyond the records", expectedBuffer("P", 9, 5, 6, {r[0]}), "P", 1, 5},
      {"huge count", expectedBuffer("P", 0x7FFFFFFF, 5, 6, {r[0]}), "P", 1, 5},
      {"negative size", expectedBuffer("P", 2, 5, 6, {r[0]}) + notetest::le32(0xFFFFFFFEu) + r[1], "P", 1, 5},
      {"undecodable record", expectedBuffer("P", 3, 5, 6, {r[0], std::string(20, '\x01'), r[2]}), "P", 1, 5},
      {"negative count", expectedBuffer("P", -1, 5, 6, {r[0]}), "P", 0, 5},
      {"empty prefix takes any header", whole, "", 0, 0x500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int v1 = -1, v2 = -1;
    const std::vector<TrailContainer> back = parse_trails_buffer(c.buffer, c.prefix, v1, v2);
    EXPECT_EQ(back.size(), c.strokes);
    EXPECT_EQ(v1, c.v1);
  }
}

TEST(TrailsBuffer, EmptyPrefixPutsTheHeaderAtOffsetZero) {
  std::vector<TrailContainer> trails = {sampleTrail(4)};
  const std::string buffer = generate_trails_buffer(trails, "", 1, 2);
  EXPECT_EQ(buffer, expectedBuffer("", 1, 1, 2, recordsOf(trails)));
  int v1 = 0, v2 = 0;
  EXPECT_EQ(recordsOf(parse_trails_buffer(buffer, "", v1, v2)), recordsOf(trails));
  EXPECT_EQ(v2, 2);
  // Eleven bytes are one short of the header, so v1, which held 1 from the call above, is reset to
  // 0.
  EXPECT_TRUE(parse_trails_buffer(std::string(11, '\0'), "", v1, v2).empty());
  EXPECT_EQ(v1, 0);
}

}  // namespace
