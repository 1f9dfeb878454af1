/*
 * Builds stroke blocks byte by byte, writes each into a temporary file and lets qv_trail_operate
 * parse it in its raw, LZ4 or zlib form. Sample strokes are encoded to records, framed into a
 * payload, and BlockFile leaves an open stream at the point where the parser takes over. Parsed
 * strokes are encoded again and compared as bytes with the records that went in. The failure tests
 * expect 17 for reads, lengths, counts and records that do not fit and 9 for data that does not
 * unpack, and they also check which strokes were kept.
 */
#include "qv_file/qv_trail_operation/qv_trail_operate.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_trail.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

namespace {

// The fields depend on the number, so a stroke that is lost, repeated or swapped shows up in the
// comparison. Stroke 1, for example, gets pen type 3, colour 10 and layer 1.
TrailContainer sampleTrail(int number, int points) {
  TrailContainer t;
  t.penType = 2 + number % 3;
  t.penColor = number * 10;
  t.m_thickness = 3;
  t.pageNum = 4;
  t.layer = number % 4;
  t.maxX = 16224;
  t.maxY = 21632;
  t.m_trailNumInPage = number;
  // Pressures, angles and draw flags run parallel to the points, one entry each. The angles take
  // both signs, so a lost sign would change the bytes.
  for (int i = 0; i < points; ++i) {
    t.m_points.emplace_back(100 * number + i * 3, 2000 - i);
    t.pressures.push_back(static_cast<uint16_t>(1000 + i));
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(-i), static_cast<int16_t>(i * 2)});
    t.flagDraw.push_back(i % 3 != 0);
  }
  return t;
}

// trail_to_data writes into memory the caller provides, so the string must first have the full
// size that get_trail_size reports.
std::string recordOf(const TrailContainer& t) {
  std::string out(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&out[0]));
  return out;
}

// Stroke i has 5 + i points, which makes the records differ in length. A parser that stepped by a
// fixed size would lose its place at the second one.
std::vector<std::string> sampleRecords(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(recordOf(sampleTrail(i, 5 + i)));
  return out;
}

// A record that no decoder accepts: far shorter than the fixed fields.
const std::string kBrokenRecord(16, '\x7f');

// The buffer starts at the worst-case size and is then cut to what was written. An LZ4 block does
// not store its unpacked size, so the payload around it has to carry that.
std::string lz4Pack(const std::string& raw) {
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw.size()))), '\0');
  const int n = LZ4_compress_default(raw.data(), &out[0], static_cast<int>(raw.size()), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string zlibPack(const std::string& raw) {
  // n goes in as the room available and comes back as the bytes used.
  uLongf n = compressBound(raw.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  out.resize(n);
  return out;
}

// A file holding one block; the stream is opened and positioned `skip` bytes
// after the block's length field.
class BlockFile {
 public:
  // The length is passed separately from the payload so that a test can store one that does not
  // match. The bytes in `after` follow the block and make the file longer than the block.
  BlockFile(const std::string& payload, uint32_t length, long skip, const std::string& after = "") {
    notetest::NoteFileBuilder b;
    site_ = b.blockWithLength(length, payload);
    b.raw(after);
    path_ = dir_.file("block.note");
    b.writeTo(path_);
    fp = fopen(path_.c_str(), "rb");
    // site_ is the position of the length field, so 4 steps over it. A skip of 4 then passes the
    // count word of a raw block, and 8 passes the marker and count of a packed one.
    fseek(fp, static_cast<long>(site_) + 4 + skip, SEEK_SET);
  }
  ~BlockFile() {
    if (fp != nullptr) fclose(fp);
  }
  // Owned by this object and closed in its destructor. Tests hand it to the parser and must not
  // close it themselves.
  FILE* fp = nullptr;

 private:
  // Members are destroyed after the destructor body has run, so the stream is closed before the
  // directory goes.
  testsupport::TempDir dir_;
  std::string path_;
  uint32_t site_ = 0;
};

// The count is stored as given and need not match the number of records, which the tests for bad
// counts use.
BlockFile rawBlock(int32_t count, const std::vector<std::string>& records) {
  const std::string payload = notetest::rawStrokePayload(count, records);
  return BlockFile(payload, static_cast<uint32_t>(payload.size()), 4);
}

// Encoding the strokes again lets a single comparison cover every field that is part of the
// record.
std::vector<std::string> recordsOf(const std::vector<TrailContainer>& trails) {
  std::vector<std::string> out;
  for (const auto& t : trails) out.push_back(recordOf(t));
  return out;
}

TEST(StrokeBlockParse, RawLz4AndZlibFormsGiveTheSameStrokes) {
  const std::vector<std::string> records = sampleRecords(3);
  const std::string unpacked = notetest::strokeRecords(records);
  qv_trail_operate op;

  BlockFile raw = rawBlock(3, records);
  std::vector<TrailContainer> fromRaw;
  // The stream already stands behind the count word, so the count is handed over as an argument.
  ASSERT_EQ(op.parse_trails_directly(raw.fp, 3, fromRaw), 0);
  EXPECT_EQ(recordsOf(fromRaw), records);
  ASSERT_EQ(fromRaw.size(), 3u);
  EXPECT_EQ(fromRaw[1].m_trailNumInPage, 2);
  // The third sample has 5 + 3 = 8 points.
  EXPECT_EQ(fromRaw[2].m_points.size(), 8u);

  struct Packed {
    const char* name;
    int32_t marker;
    std::string bytes;
  };
  for (const Packed& p : {Packed{"lz4", -1, lz4Pack(unpacked)}, Packed{"zlib", -2, zlibPack(unpacked)}}) {
    SCOPED_TRACE(p.name);
    const std::string payload =
        notetest::packedStrokePayload(p.marker, 3, static_cast<uint32_t>(unpacked.size()), p.bytes);
    // The length of a packed block counts its own field: 4 bytes for it, 16 for marker, count and
    // the two sizes, then the packed data. The raw form above stores the payload size alone.
    BlockFile f(payload, static_cast<uint32_t>(p.bytes.size()) + 20, 8);
    // The list starts with a stroke that is not in the file, so the comparison below fails unless
    // the parser clears it first.
    std::vector<TrailContainer> trails = {sampleTrail(9, 1)};
    int rawLen = -1;
    testsupport::FileLogCapture log;
    const int rc = p.marker == -1 ? op.parse_trails_lz4(f.fp, 3, trails, rawLen, 0)
                                  : op.parse_trails_zlib(f.fp, 3, trails, rawLen, 0);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(rawLen, static_cast<int>(unpacked.size()));
    EXPECT_EQ(recordsOf(trails), records);
    EXPECT_TRUE(log.contains(p.marker == -1 ? "uncompress_LZ4:解压耗时:" : "uncompress_ZLIB:解压耗时:"));
    EXPECT_TRUE(log.contains(" 解压前长度:" + std::to_string(p.bytes.size()) + " 解压后长度:" +
                             std::to_string(unpacked.size())));
  }
}

TEST(StrokeBlockParse, RawCountOfZeroOrLessReadsNothing) {
  for (int32_t count : {0, -3}) {
    // The block does hold a record, so an unmoved stream shows that the count alone stopped the
    // read.
    BlockFile f = rawBlock(count, sampleRecords(1));
    const long before = ftell(f.fp);
    std::vector<TrailContainer> trails = {sampleTrail(1, 2)};
    qv_trail_operate op;
    EXPECT_EQ(op.parse_trails_directly(f.fp, count, trails), 0);
    EXPECT_TRUE(trails.empty());
    // The list is emptied even though nothing is read.
    EXPECT_EQ(ftell(f.fp), before);
  }
}

TEST(StrokeBlockParse, RawUndecodableRecordFailsAndKeepsTheStrokesBeforeIt) {
  std::vector<std::string> records = sampleRecords(2);
  records.push_back(kBrokenRecord);
  // A good record follows the broken one. It must not turn up, since parsing stops at the first
  // failure instead of skipping ahead.
  records.push_back(recordOf(sampleTrail(4, 3)));
  BlockFile f = rawBlock(4, records);
  std::vector<TrailContainer> trails;
  qv_trail_operate op;
  testsupport::FileLogCapture log;
  EXPECT_EQ(op.parse_trails_directly(f.fp, 4, trails), 17);
  EXPECT_TRUE(log.contains("data_to_trail error"));
  EXPECT_EQ(recordsOf(trails), sampleRecords(2));
}

// Raw blocks whose counts or lengths do not fit; every one fails with 17
// before anything of that size is allocated.
TEST(StrokeBlockParse, RawCountsAndLengthsAreBoundedByTheBlockAndTheFile) {
  const std::string one = recordOf(sampleTrail(1, 4));
  struct Case {
    const char* name;
    std::string payload;  // after the count word
    int32_t count;
    // Bytes left in the block after the count word; -1 sets no block limit, so only the file's end
    // counts.
    int64_t blockLeft;
    const char* log;
    size_t kept;
  };
  // Two strokes need at least 8 bytes for their size fields, so 7 bytes left are refused at once.
  // In the block case with n + 8 bytes left for records of n bytes, the first takes 4 + n and the
  // second size field the last 4. Nothing remains for record 1, and one stroke is kept.
  const std::vector<Case> cases = {
      {"count beyond the file", notetest::strokeRecords({one}), 100000000, -1, "exceeds the", 0},
      {"count beyond the block", notetest::strokeRecords({one, one}), 2, 7, "exceeds the 7 bytes left", 0},
      {"length of 2^31", notetest::le32(0x80000000u) + one, 1, -1, "read trail len error-----errno:", 0},
      {"length of 2^32-1", notetest::le32(0xFFFFFFFFu) + one, 1, -1, "read trail len error-----errno:", 0},
      {"length past the file", notetest::le32(400000) + one, 1, -1, "of length 400000 exceeds", 0},
      {"length past the block", notetest::strokeRecords({one, one}), 2,
       static_cast<int64_t>(one.size()) + 8, "trail record 1 of length", 1},
      {"length leaves no room for the next", notetest::le32(static_cast<uint32_t>(one.size()) + 4) + one, 2, -1,
       "trail record 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string payload = notetest::le32(static_cast<uint32_t>(c.count)) + c.payload;
    BlockFile f(payload, static_cast<uint32_t>(payload.size()), 4);
    std::vector<TrailContainer> trails;
    qv_trail_operate op;
    testsupport::FileLogCapture log;
    EXPECT_EQ(op.parse_trails_directly(f.fp, c.count, trails, c.blockLeft), 17);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(trails.size(), c.kept);
  }
}

// A record that fits by itself but leaves no room for the size fields of the
// strokes after it: the log line names both parts of what was checked.
TEST(StrokeBlockParse, RecordWithoutRoomForTheSizesAfterItSaysWhatDidNotFit) {
  const std::string one = recordOf(sampleTrail(1, 4));
  const std::string n = std::to_string(one.size());
  struct Case {
    int32_t count;
    int64_t blockLeft;
    std::string log;
  };
  // After its size field, record 0 of n bytes has exactly n bytes left in the file. With a count
  // of 2 it needs n + 4, with a count of 3 it needs n + 8. In the block case n + 7 less the size
  // field leaves n + 3, one byte short.
  const std::vector<Case> cases = {
      {2, -1, "trail record 0 of length " + n + " and the 4 bytes of the size of the 1 stroke after it exceed the " +
                  n + " bytes left in the file"},
      {3, -1, "trail record 0 of length " + n + " and the 8 bytes of the sizes of the 2 strokes after it exceed the " +
                  n + " bytes left in the file"},
      {2, static_cast<int64_t>(one.size()) + 4 + 3,
       "trail record 0 of length " + n + " and the 4 bytes of the size of the 1 stroke after it exceed the " +
           std::to_string(one.size() + 3) + " bytes left in the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // The count word, one record and room for the second record's size only
    // when the file holds it.
    const std::string payload = notetest::le32(static_cast<uint32_t>(c.count)) + notetest::strokeRecords({one});
    // With a block limit, 64 more bytes follow in the file, so the block is what runs out and the
    // message has to name it.
    BlockFile f(payload, static_cast<uint32_t>(payload.size()), 4, c.blockLeft >= 0 ? std::string(64, 'x') : "");
    std::vector<TrailContainer> trails;
    qv_trail_operate op;
    testsupport::FileLogCapture log;
    EXPECT_EQ(op.parse_trails_directly(f.fp, c.count, trails, c.blockLeft), 17);
    EXPECT_TRUE(log.contains(c.log));
    // The record alone does fit, so the shorter message would claim that n exceeds n.
    EXPECT_FALSE(log.contains("of length " + n + " exceeds the " + n + " bytes left"));
  }
}

TEST(StrokeBlockParse, CompressedUndecodableRecordKeepsTheStrokesBefore) {
  // The broken record stands between two good ones, so the result shows both that the first is
  // kept and that the third is not reached.
  const std::vector<std::string> records = {recordOf(sampleTrail(1, 4)), kBrokenRecord, recordOf(sampleTrail(3, 4))};
  const std::string unpacked = notetest::strokeRecords(records);
  for (int32_t marker : {-1, -2}) {
    const std::string packed = marker == -1 ? lz4Pack(unpacked) : zlibPack(unpacked);
    BlockFile f(notetest::packedStrokePayload(marker, 3, static_cast<uint32_t>(unpacked.size()), packed),
                static_cast<uint32_t>(packed.size()) + 20, 8);
    std::vector<TrailContainer> trails;
    int rawLen = 0;
    qv_trail_operate op;
    testsupport::FileLogCapture log;
    const int rc = marker == -1 ? op.parse_trails_lz4(f.fp, 3, trails, rawLen, 0)
                                : op.parse_trails_zlib(f.fp, 3, trails, rawLen, 0);
    EXPECT_EQ(rc, 17);
    EXPECT_TRUE(log.contains("data_to_trail error"));
    EXPECT_EQ(recordsOf(trails), std::vector<std::string>{records[0]});
  }
}

TEST(StrokeBlockParse, CompressedFailures) {
  const std::vector<std::string> records = sampleRecords(2);
  const std::string unpacked = notetest::strokeRecords(records);
  const uint32_t R = static_cast<uint32_t>(unpacked.size());
  const std::string lz = lz4Pack(unpacked);
  const std::string zl = zlibPack(unpacked);
  struct Case {
    const char* name;
    int32_t marker;
    int32_t count;
    std::string payload;  // from the raw length on
    int64_t blockLeft;
    int rc;
    const char* log;
    size_t kept;
    int rawLen;  // expected raw length afterwards, -2 to skip
  };
  // Lays out what follows marker and count: unpacked size, packed size, packed data. The sizes can
  // be made wrong one at a time.
  auto tail = [](uint32_t r, const std::string& packed) {
    return notetest::le32(r) + notetest::le32(static_cast<uint32_t>(packed.size())) + packed;
  };
  // A block with packed size + 7 bytes left loses 8 to the two size fields and is one byte short.
  // A raw length of R - 1 gives zlib one byte too little room. The value 0x7FFFFFF0 is still a
  // positive int, so a sign check lets it through and it has to be refused against the packed
  // size. With R + 100 stored and a count of 3, the walk ends after the R bytes really unpacked,
  // with two strokes kept.
  const std::vector<Case> cases = {
      {"lz4 packed data cut short", -1, 2, tail(R, lz).substr(0, 8 + lz.size() / 2), -1, 17,
       "read totalpath trailsize error-----errno:", 0, static_cast<int>(R)},
      {"zlib packed data cut short", -2, 2, tail(R, zl).substr(0, 8 + zl.size() - 1), -1, 17,
       "read totalpath trailsize error-----errno:", 0, -2},
      {"packed length beyond the block", -2, 2, tail(R, zl), static_cast<int64_t>(zl.size()) + 7, 17,
       "read totalpath trailsize error-----errno:", 0, -2},
      {"zlib inflates past R", -2, 2, tail(R - 1, zl), -1, 9, "uncompresseDataByZlib error", 0, -2},
      {"lz4 garbage", -1, 2, tail(R, std::string(40, '\xf0')), -1, 9, "uncompress_data_by_lz4 error", 0, -2},
      {"raw length missing", -1, 2, std::string("\x01\x02", 2), -1, 17, "read m_decompress_path_len error-----errno:",
       0, -2},
      {"packed length missing", -2, 2, notetest::le32(R), -1, 17, "read m_compress_path_len error-----errno:", 0,
       -2},
      {"raw length of 2^31", -1, 2, tail(0x80000000u, lz), -1, 17, "read m_decompress_path_len error", 0, -2},
      {"packed length of 2^31", -1, 2, notetest::le32(R) + notetest::le32(0x80000000u) + lz, -1, 17,
       "read m_compress_path_len error", 0, -2},
      {"raw length no packing can give", -2, 2, tail(0x7FFFFFF0u, zl), -1, 17, "cannot come from", 0, -2},
      {"count beyond the raw length", -1, 1000, tail(R, lz), -1, 17, "exceeds the unpacked length", 0, -2},
      {"count beyond the records", -2, 3, tail(R + 100, zl), -1, 17, "trail record 2 runs past the unpacked bytes",
       2, static_cast<int>(R)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string payload = notetest::le32(static_cast<uint32_t>(c.marker)) +
                                notetest::le32(static_cast<uint32_t>(c.count)) + c.payload;
    // The 4 added is the length field, which a packed block counts in its own length.
    BlockFile f(payload, static_cast<uint32_t>(payload.size()) + 4, 8);
    // Cases that keep 0 strokes show that the list is cleared on failure too, because it does not
    // start out empty.
    std::vector<TrailContainer> trails = {sampleTrail(7, 2)};
    // No case expects -5, so where rawLen is checked, the value must have been set by the parser.
    int rawLen = -5;
    qv_trail_operate op;
    testsupport::FileLogCapture log;
    const int rc = c.marker == -1 ? op.parse_trails_lz4(f.fp, c.count, trails, rawLen, 0, c.blockLeft)
                                  : op.parse_trails_zlib(f.fp, c.count, trails, rawLen, 0, c.blockLeft);
    EXPECT_EQ(rc, c.rc);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(trails.size(), c.kept);
    if (c.rawLen != -2) {
      EXPECT_EQ(rawLen, c.rawLen);
    }
  }
}

TEST(StrokeBlockParse, ZlibRawLengthIsWhatWasUnpacked) {
  // A stored raw length larger than the payload: the walk uses what was unpacked.
  const std::vector<std::string> records = sampleRecords(2);
  const std::string unpacked = notetest::strokeRecords(records);
  const std::string zl = zlibPack(unpacked);
  // The stored size is 50 too large, which still leaves zlib enough room, so this is accepted.
  BlockFile f(notetest::packedStrokePayload(-2, 2, static_cast<uint32_t>(unpacked.size()) + 50, zl),
              static_cast<uint32_t>(zl.size()) + 20, 8);
  std::vector<TrailContainer> trails;
  int rawLen = 0;
  qv_trail_operate op;
  EXPECT_EQ(op.parse_trails_zlib(f.fp, 2, trails, rawLen, 0), 0);
  // The caller gets the number of bytes really unpacked, not the stored one.
  EXPECT_EQ(rawLen, static_cast<int>(unpacked.size()));
  EXPECT_EQ(recordsOf(trails), records);
}

// A file cut at any byte of its stroke block (a writer that died mid-write)
// never gives success and never more than the strokes stored before the cut.
TEST(StrokeBlockParse, BlockCutAtEveryByteFailsCleanly) {
  const std::vector<std::string> records = sampleRecords(3);
  const std::string unpacked = notetest::strokeRecords(records);
  struct Form {
    int32_t marker;  // 0 for the raw form
    std::string payload;
    uint32_t length;
  };
  const std::string lz = lz4Pack(unpacked);
  const std::string zl = zlibPack(unpacked);
  const std::string raw = notetest::rawStrokePayload(3, records);
  const std::vector<Form> forms = {
      {0, raw, static_cast<uint32_t>(raw.size())},
      {-1, notetest::packedStrokePayload(-1, 3, static_cast<uint32_t>(unpacked.size()), lz),
       static_cast<uint32_t>(lz.size()) + 20},
      {-2, notetest::packedStrokePayload(-2, 3, static_cast<uint32_t>(unpacked.size()), zl),
       static_cast<uint32_t>(zl.size()) + 20}};
  for (const Form& form : forms) {
    // These bytes come before the stream position the parser is given, so the cuts start right
    // behind them.
    const size_t header = form.marker == 0 ? 4 : 8;
    // The full payload is left out, as it would parse without error.
    for (size_t cut = header; cut < form.payload.size(); ++cut) {
      SCOPED_TRACE(std::to_string(form.marker) + " cut at " + std::to_string(cut));
      // The length field keeps its full value, so the block promises more than the file holds, as
      // after an interrupted write.
      BlockFile f(form.payload.substr(0, cut), form.length, static_cast<long>(header));
      std::vector<TrailContainer> trails;
      int rawLen = 0;
      qv_trail_operate op;
      int rc = 0;
      if (form.marker == 0) {
        rc = op.parse_trails_directly(f.fp, 3, trails);
      } else if (form.marker == -1) {
        rc = op.parse_trails_lz4(f.fp, 3, trails, rawLen, 0);
      } else {
        rc = op.parse_trails_zlib(f.fp, 3, trails, rawLen, 0);
      }
      ASSERT_NE(rc, 0);
      const std::vector<std::string> got = recordsOf(trails);
      // Every cut removes at least the last byte, so the third stroke can never be whole.
      ASSERT_LE(got.size(), 2u);
      // What was kept must be the first strokes in order, with no gap and no altered bytes.
      EXPECT_EQ(got, std::vector<std::string>(records.begin(), records.begin() + static_cast<long>(got.size())));
    }
  }
}

}  // namespace
