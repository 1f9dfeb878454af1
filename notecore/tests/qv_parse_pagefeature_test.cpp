/*
 * Checks how Pagefeature turns a page's key/value items into fields and back, and how it loads the
 * strokes that TOTALPATH points to. Helpers build sample strokes, serialise them and pack them
 * raw, with LZ4 or with zlib; NoteWithStrokes then writes them to a temporary note file and reads
 * them through set_pagefeature. Most item tests go the other way as well: they set or read a page,
 * export it with get_pagefeature and compare the result with kFreshItems or the input. The tests
 * share no mutable page, but the round trip swaps the process-wide locale and has to put it back.
 */
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdio>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Strings in pairs compare with == and gtest can print them on a mismatch, so item lists are
// compared in this shape. Order and duplicates are kept, which makes the comparisons sensitive to
// the order in which items are written.
Pairs pairsOf(const std::vector<ModuleItem>& items) {
  Pairs out;
  for (const auto& i : items) out.emplace_back(i.key, i.value);
  return out;
}

std::vector<ModuleItem> itemsOf(const Pairs& pairs) {
  std::vector<ModuleItem> out;
  for (const auto& [k, v] : pairs) out.push_back({k, v});
  return out;
}

// Includes the two stroke flags, so a test whose TOTALPATH is not a real block has to clear
// totalpath_header and totalpath_trails again before reading.
PagefeatureReadFlag allFlags() {
  PagefeatureReadFlag f;
  f.set_all(true);
  return f;
}

// The header flag is set in both cases; `decode` decides whether the strokes themselves are
// unpacked or just the form, count and length are read.
PagefeatureReadFlag strokeFlags(bool decode) {
  PagefeatureReadFlag f;
  f.totalpath = true;
  f.totalpath_header = true;
  f.totalpath_trails = decode;
  return f;
}

// A numeric locale that would spoil stored numbers if conversions followed the global locale: a
// stream using it prints 1234567 as 1.234.567.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// Builds a stroke that differs by `number` in colour, position and length, so swapped or repeated
// strokes show up. Number 1 gives 5 points from (10,500) to (14,496); number 2 gives 6 points
// starting at (20,500). The four per-point vectors grow together and stay equally long.
TrailContainer sampleTrail(int number) {
  TrailContainer t;
  t.penType = 2;
  t.penColor = number;
  t.maxX = 16224;
  t.maxY = 21632;
  t.m_trailNumInPage = number;
  for (int i = 0; i < 4 + number; ++i) {
    t.m_points.emplace_back(10 * number + i, 500 - i);
    t.pressures.push_back(static_cast<uint16_t>(900 + i));
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(i), static_cast<int16_t>(-i)});
    t.flagDraw.push_back(true);
  }
  return t;
}

// Serialises one stroke to its stored bytes. The buffer must be sized with get_trail_size first,
// since trail_to_data receives a bare pointer and no capacity. Tests compare these bytes instead
// of comparing TrailContainer field by field.
std::string recordOf(const TrailContainer& t) {
  std::string out(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&out[0]));
  return out;
}

std::vector<std::string> sampleRecords() { return {recordOf(sampleTrail(1)), recordOf(sampleTrail(2))}; }

std::vector<std::string> recordsOf(const std::vector<TrailContainer>& trails) {
  std::vector<std::string> out;
  for (const auto& t : trails) out.push_back(recordOf(t));
  return out;
}

// Allocates the worst-case size, then cuts the string to the byte count LZ4 returns. LZ4 returns 0
// on failure, which would leave an empty string here.
std::string lz4Pack(const std::string& raw) {
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw.size()))), '\0');
  out.resize(static_cast<size_t>(
      LZ4_compress_default(raw.data(), &out[0], static_cast<int>(raw.size()), static_cast<int>(out.size()))));
  return out;
}

std::string zlibPack(const std::string& raw) {
  // `n` goes in as the buffer's capacity and comes back as the compressed length, so the resize
  // after compress2 drops the unused tail.
  uLongf n = compressBound(raw.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  out.resize(n);
  return out;
}

// A note file with a file module, one stroke block and a page module.
struct NoteWithStrokes {
  testsupport::TempDir dir;
  std::string path;
  // File position of the stroke block, as the builder returned it. It is what the page module
  // stores under TOTALPATH and what read() passes on.
  uint32_t blockSite = 0;

  // `form` 0 raw, 1 LZ4, 2 zlib. A `lengthField` of 0 or more is written
  // instead of the block's true length field.
  NoteWithStrokes(int form, int32_t count, const std::vector<std::string>& records, int64_t lengthField = -1) {
    notetest::NoteFileBuilder b;
    b.module({{"FILE_TYPE", "NOTE"}});
    // Needed even for the raw form's siblings: both packed forms compress this same byte run, and
    // its size is stored as the unpacked length.
    const std::string unpacked = notetest::strokeRecords(records);
    std::string payload;
    uint32_t length = 0;
    // The raw length field covers the whole payload, which is the count followed by the records: 4
    // bytes more than strokeRecords gives. The packed forms put a marker ahead of the count
    // instead, -1 for LZ4 and -2 for zlib, which the reader reports as compress types 1 and 2.
    if (form == 0) {
      payload = notetest::rawStrokePayload(count, records);
      length = static_cast<uint32_t>(payload.size());
    } else {
      const std::string packed = form == 1 ? lz4Pack(unpacked) : zlibPack(unpacked);
      payload = notetest::packedStrokePayload(form == 1 ? -1 : -2, count, static_cast<uint32_t>(unpacked.size()),
                                              packed);
      // The stored length is the compressed size plus 20, not the size of the unpacked records.
      // The header-only test expects the same sum in totalpath_len.
      length = static_cast<uint32_t>(packed.size()) + 20;
    }
    // The block has to be written before the page module, because the module stores the block's
    // position. A `lengthField` of 0 counts as a given value; the default of -1 selects the true
    // length, which is why the parameter is a signed 64-bit type.
    blockSite = b.blockWithLength(lengthField >= 0 ? static_cast<uint32_t>(lengthField) : length, payload);
    const uint32_t page = b.module({{"TOTALPATH", std::to_string(blockSite)}});
    b.tail(b.index({{"PAGE1", page}}));
    path = dir.file("strokes.note");
    b.writeTo(path);
  }

  // Hands over TOTALPATH alone rather than parsing the page module, so a failure here comes from
  // the stroke path. Returns set_pagefeature's code, 0 on success.
  int read(Pagefeature& page, bool decode) {
    std::vector<ModuleItem> items = {{"TOTALPATH", std::to_string(blockSite)}};
    PagefeatureReadFlag flags = strokeFlags(decode);
    return page.set_pagefeature(items, path, flags);
  }
};

// What a new page exports, in export order. Tests rely on the positions: TOTALPATH is at 9,
// ORIENTATION at 20 and DISABLE at 22, so fivestar items start at 23. Adding or moving a key means
// updating those indexes and the parallel tables in EachFlagTakesExactlyItsKey.
const Pairs kFreshItems = {
    {"PAGESTYLE", "none"}, {"PAGESTYLEMD5", "0"},   {"LAYERINFO", "none"},   {"LAYERSEQ", "nolayer"},
    {"MAINLAYER", "0"},    {"LAYER1", "0"},         {"LAYER2", "0"},         {"LAYER3", "0"},
    {"BGLAYER", "0"},      {"TOTALPATH", "0"},      {"THUMBNAILTYPE", "0"},  {"RECOGNSTATUS", "0"},
    {"RECOGNTEXT", "0"},   {"RECOGNFILE", "0"},     {"PAGEID", "none"},      {"RECOGNTYPE", "0"},
    {"RECOGNFILESTATUS", "0"}, {"RECOGNLANGUAGE", "none"}, {"EXTERNALLINKINFO", "0"}, {"IDTABLE", "0"},
    {"ORIENTATION", "1000"}, {"PAGETEXTBOX", "0"},  {"DISABLE", "none"}};

// The two exporters treat their output list differently. get_pagefeature replaces what was there,
// so "stale" disappears, while the template version appends its 23 items after "kept", moving
// ORIENTATION from index 20 to 21.
TEST(PagefeatureItems, FreshRecordAndTemplate) {
  Pagefeature page;
  std::vector<ModuleItem> items = {{"stale", "1"}};
  page.get_pagefeature(items);
  EXPECT_EQ(pairsOf(items), kFreshItems);

  MODULEPAGE tmpl;
  std::vector<ModuleItem> raw = {{"kept", "1"}};
  page.generate_page_moduleitems_by_modulepage(tmpl, raw);
  ASSERT_EQ(raw.size(), 24u);
  EXPECT_EQ(raw[0].key, "kept");
  EXPECT_EQ(raw[21].key, "ORIENTATION");
  EXPECT_EQ(raw[21].value, "0");  // the template's own value
  EXPECT_EQ(raw[23].key, "DISABLE");
}

// Fivestars are exported after the 23 fixed items, one item per entry: five x,y pairs and then the
// flag. Negative coordinates and an entry with flag 0 are written like the others, giving 25 items
// for two entries.
TEST(PagefeatureItems, FivestarsFollowThePageItems) {
  Pagefeature page;
  FivestarInfo a;
  for (int i = 0; i < 5; ++i) a.points[i] = cv::Point(i + 1, -(i + 1) * 100);
  a.flag = 1;
  FivestarInfo b;
  b.flag = 0;
  page.fivestars = {a, b};
  page.ORIENTATION = 1090;
  page.TOTALPATH = -7;
  std::vector<ModuleItem> items;
  page.get_pagefeature(items);
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items[9].value, "-7");
  EXPECT_EQ(items[20].value, "1090");
  EXPECT_EQ(items[23].key, "FIVESTAR");
  EXPECT_EQ(items[23].value, "1,-100,2,-200,3,-300,4,-400,5,-500,1");
  EXPECT_EQ(items[24].value, "0,0,0,0,0,0,0,0,0,0,0");
}

// The block's length field serves the block copy only: strokes are read by
// the count and the raw and packed lengths, within the bytes the file holds.
TEST(PagefeatureRead, StrokesAreReadWhateverTheLengthFieldSays) {
  const std::vector<std::string> records = sampleRecords();
  for (int form : {0, 1, 2}) {
    // The explicit int64_t keeps the braced list to one type. Zero is among the values because it
    // must be written as given and not be taken for the "use the true length" default.
    for (int64_t lengthField : {int64_t{0}, int64_t{8}, int64_t{377}}) {
      SCOPED_TRACE("form " + std::to_string(form) + ", length field " + std::to_string(lengthField));
      NoteWithStrokes note(form, 2, records, lengthField);
      Pagefeature page;
      testsupport::FileLogCapture log;
      EXPECT_EQ(note.read(page, true), 0);
      EXPECT_EQ(recordsOf(page.trails), records);
      EXPECT_EQ(page.totalpath_trail_num, 2);
      // The field is reported as stored, even though it played no part in finding the strokes.
      EXPECT_EQ(page.totalpath_len, static_cast<uint32_t>(lengthField));
      EXPECT_FALSE(log.contains("error"));
    }
  }
}

// Turns on one flag at a time and expects one changed item, which catches a flag wired to the
// wrong key as well as one that does nothing. `values`, `flags` and kFreshItems are parallel:
// index k must mean the same key in all three.
TEST(PagefeatureRead, EachFlagTakesExactlyItsKey) {
  // One value per key that differs from the new-record value.
  const Pairs values = {
      {"PAGESTYLE", "grid"}, {"PAGESTYLEMD5", "abc"}, {"LAYERINFO", "[{info}]"}, {"LAYERSEQ", "MAINLAYER,BGLAYER"},
      {"MAINLAYER", "101"},  {"LAYER1", "102"},       {"LAYER2", "103"},         {"LAYER3", "104"},
      {"BGLAYER", "105"},    {"TOTALPATH", "106"},    {"THUMBNAILTYPE", "107"},  {"RECOGNSTATUS", "108"},
      {"RECOGNTEXT", "109"}, {"RECOGNFILE", "110"},   {"PAGEID", "P123"},        {"RECOGNTYPE", "111"},
      {"RECOGNFILESTATUS", "112"}, {"RECOGNLANGUAGE", "en"}, {"EXTERNALLINKINFO", "113"}, {"IDTABLE", "114"},
      {"ORIENTATION", "2090"}, {"PAGETEXTBOX", "115"}, {"DISABLE", "1,2,3,4"}};
  bool PagefeatureReadFlag::*const flags[] = {
      &PagefeatureReadFlag::pagestyle,       &PagefeatureReadFlag::pagestylemd5,
      &PagefeatureReadFlag::layerinfo,       &PagefeatureReadFlag::layerseq,
      &PagefeatureReadFlag::mainlayer,       &PagefeatureReadFlag::layer1,
      &PagefeatureReadFlag::layer2,          &PagefeatureReadFlag::layer3,
      &PagefeatureReadFlag::bglayer,         &PagefeatureReadFlag::totalpath,
      &PagefeatureReadFlag::thumbnailtype,   &PagefeatureReadFlag::recognstatus,
      &PagefeatureReadFlag::recogntext,      &PagefeatureReadFlag::recognfile,
      &PagefeatureReadFlag::pageid,          &PagefeatureReadFlag::recogntype,
      &PagefeatureReadFlag::recognfilestatus, &PagefeatureReadFlag::recognlanguage,
      &PagefeatureReadFlag::externallinkinfo, &PagefeatureReadFlag::idtable,
      &PagefeatureReadFlag::orientation,     &PagefeatureReadFlag::pagetextbox,
      &PagefeatureReadFlag::disable};
  std::vector<ModuleItem> items = itemsOf(values);
  for (size_t k = 0; k < values.size(); ++k) {
    SCOPED_TRACE(values[k].first);
    PagefeatureReadFlag f;
    // The subscript binds first, so this picks the k-th member pointer and sets that flag on `f`.
    // For k = 9 the page takes TOTALPATH 106, but no stroke flag is set, so the nonexistent path
    // is not opened and the call returns 0.
    f.*flags[k] = true;
    Pagefeature page;
    EXPECT_EQ(page.set_pagefeature(items, "/nonexistent/none.note", f), 0);
    std::vector<ModuleItem> out;
    page.get_pagefeature(out);
    Pairs expected = kFreshItems;
    expected[k].second = values[k].second;
    EXPECT_EQ(pairsOf(out), expected);
  }
  Pagefeature all;
  PagefeatureReadFlag f = allFlags();
  // TOTALPATH is 106 here, so with the stroke flags left on the read would go looking for a block
  // at that position and fail.
  f.totalpath_header = false;
  f.totalpath_trails = false;
  EXPECT_EQ(all.set_pagefeature(items, "", f), 0);
  std::vector<ModuleItem> out;
  all.get_pagefeature(out);
  EXPECT_EQ(pairsOf(out), values);
}

// Parsing takes the leading number: " 12ab" gives 12. A value without one, "x1", leaves the field
// as it was (77), and so does one too large for an int, 99999999999; those two account for the two
// log lines. Of repeated keys the last wins, so LAYER3 ends as 6, and "layer3" does not match
// because keys are case-sensitive.
TEST(PagefeatureRead, NumbersLastItemsAndUnknownKeys) {
  std::vector<ModuleItem> items = itemsOf({{"MAINLAYER", " 12ab"},
                                           {"LAYER1", "-40"},
                                           {"LAYER2", "x1"},
                                           {"LAYER3", "5"},
                                           {"LAYER3", "6"},
                                           {"layer3", "7"},
                                           {"OTHER", "8"},
                                           {"BGLAYER", "99999999999"}});
  Pagefeature page;
  page.LAYER2 = 77;
  PagefeatureReadFlag f = allFlags();
  f.totalpath_header = false;
  f.totalpath_trails = false;
  testsupport::FileLogCapture log;
  EXPECT_EQ(page.set_pagefeature(items, "", f), 0);
  EXPECT_EQ(page.MAINLAYER, 12);
  EXPECT_EQ(page.LAYER1, -40);
  EXPECT_EQ(page.LAYER2, 77);
  EXPECT_EQ(page.LAYER3, 6);
  EXPECT_EQ(page.BGLAYER, 0);
  EXPECT_EQ(log.count("pagefeature value is not a number"), 2);
}

// A FIVESTAR value needs eleven numbers. A value that does not parse still yields an entry, but a
// default one with all points 0 and flag 1; nothing is kept from the parts that did parse, as the
// "x" case shows. With the flag clear no entry is read at all.
TEST(PagefeatureRead, Fivestars) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    bool flag;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"none with the flag", {}, true, {}},
      {"three numbers", {"1,2,3"}, true, {"0,0,0,0,0,0,0,0,0,0,1"}},
      {"eleven numbers", {"1,2,3,4,5,6,7,8,9,10,0", "-1,-2,-3,-4,-5,-6,-7,-8,-9,-10,1"}, true,
       {"1,2,3,4,5,6,7,8,9,10,0", "-1,-2,-3,-4,-5,-6,-7,-8,-9,-10,1"}},
      {"eleven parts, one not a number", {"1,2,3,4,5,x,7,8,9,10,0"}, true, {"0,0,0,0,0,0,0,0,0,0,1"}},
      {"flag clear", {"1,2,3,4,5,6,7,8,9,10,0"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ModuleItem> items = {{"PAGESTYLE", "x"}};
    for (const auto& v : c.values) items.push_back({"FIVESTAR", v});
    Pagefeature page;
    // These three must be gone in each case, including those with no FIVESTAR item and with the
    // flag clear; otherwise repeated reads into one page would pile up entries.
    page.fivestars.resize(3);  // what an earlier read left
    PagefeatureReadFlag f;
    f.fivestar = c.flag;
    EXPECT_EQ(page.set_pagefeature(items, "", f), 0);
    std::vector<ModuleItem> out;
    page.get_pagefeature(out);
    std::vector<std::string> got;
    // Skips the 23 fixed items, leaving the fivestar values.
    for (size_t i = 23; i < out.size(); ++i) got.push_back(out[i].value);
    EXPECT_EQ(got, c.expected);
  }
}

// A TOTALPATH of 0 means the page has no stroke block. With the stroke flags on, that succeeds
// without touching the path and still clears the strokes, count and length left from an earlier
// read.
TEST(PagefeatureStrokes, NoBlockOpensNoFile) {
  Pagefeature page;
  page.trails = {sampleTrail(1)};
  page.totalpath_trail_num = 4;
  page.totalpath_len = 9;
  std::vector<ModuleItem> items = {{"TOTALPATH", "0"}};
  PagefeatureReadFlag f = strokeFlags(true);
  EXPECT_EQ(page.set_pagefeature(items, "/nonexistent/folder/x.note", f), 0);
  EXPECT_TRUE(page.trails.empty());
  EXPECT_EQ(page.totalpath_trail_num, 0);
  EXPECT_EQ(page.totalpath_len, 0u);
}

// Taking the TOTALPATH key and loading strokes are separate: the position changes to 500, while
// the strokes and count already in the page stay, even though they may belong to another block.
TEST(PagefeatureStrokes, NoStrokeFlagLeavesTheStrokeFields) {
  Pagefeature page;
  page.trails = {sampleTrail(1)};
  page.totalpath_trail_num = 4;
  std::vector<ModuleItem> items = {{"TOTALPATH", "500"}};
  PagefeatureReadFlag f;
  f.totalpath = true;
  EXPECT_EQ(page.set_pagefeature(items, "/nonexistent/x.note", f), 0);
  EXPECT_EQ(page.TOTALPATH, 500);
  EXPECT_EQ(page.trails.size(), 1u);
  EXPECT_EQ(page.totalpath_trail_num, 4);
}

TEST(PagefeatureStrokes, AllThreeFormsGiveTheSameStrokes) {
  const std::vector<std::string> records = sampleRecords();
  const uint32_t unpacked = static_cast<uint32_t>(notetest::strokeRecords(records).size());
  for (int form : {0, 1, 2}) {
    SCOPED_TRACE(form);
    NoteWithStrokes note(form, 2, records);
    Pagefeature page;
    EXPECT_EQ(note.read(page, true), 0);
    EXPECT_EQ(recordsOf(page.trails), records);
    EXPECT_EQ(page.totalpath_compress_type, form);
    EXPECT_EQ(page.totalpath_trail_num, 2);
    // The size lands in different fields. A raw block's length is the 4-byte count plus the
    // records; for a packed block the unpacked size is in m_decompress_path_len, and totalpath_len
    // holds the packed length.
    if (form == 0) {
      EXPECT_EQ(page.totalpath_len, 4 + unpacked);
    } else {
      EXPECT_EQ(page.m_decompress_path_len, static_cast<int>(unpacked));
    }
  }
}

// Without decoding, the count and lengths describe the new block, so strokes from an earlier read
// are dropped rather than left beside a header they do not match.
TEST(PagefeatureStrokes, HeaderOnlyReadsFormCountAndLength) {
  const std::vector<std::string> records = sampleRecords();
  const std::string unpacked = notetest::strokeRecords(records);
  for (int form : {1, 2}) {
    NoteWithStrokes note(form, 2, records);
    const uint32_t packed = static_cast<uint32_t>((form == 1 ? lz4Pack(unpacked) : zlibPack(unpacked)).size());
    Pagefeature page;
    page.trails = {sampleTrail(5)};
    EXPECT_EQ(note.read(page, false), 0);
    EXPECT_EQ(page.totalpath_compress_type, form);
    EXPECT_EQ(page.totalpath_trail_num, 2);
    EXPECT_EQ(page.totalpath_len, packed + 20);
    EXPECT_TRUE(page.trails.empty());
  }
}

// A count below 1 is a valid empty page, not damage: the read returns 0 and the strokes are
// cleared. The count is kept as stored, so totalpath_trail_num can be -5, and code that loops or
// allocates by it has to allow for that.
TEST(PagefeatureStrokes, RawCountOfZeroOrNegativeIsAPageWithoutStrokes) {
  for (int32_t count : {0, -5}) {
    NoteWithStrokes note(0, count, {});
    Pagefeature page;
    page.trails = {sampleTrail(5)};
    EXPECT_EQ(note.read(page, true), 0);
    EXPECT_TRUE(page.trails.empty());
    EXPECT_EQ(page.totalpath_trail_num, count);
  }
}

// One bad record fails the whole block with code 17. Strokes decoded before it are discarded and
// the count and length reset, so a caller never sees a partial page; the return code is what tells
// this from a page without strokes. A count of 3 over two records fails in the same way instead of
// giving two strokes.
TEST(PagefeatureStrokes, DamagedBlockIsReportedNotPassedOffAsEmpty) {
  struct Case {
    const char* name;
    int form;
    int32_t count;
    std::vector<std::string> records;
    const char* log;
  };
  // Twelve bytes that do not parse as a stroke record. Placing them second makes sure that one
  // good stroke has already been read when the failure comes.
  const std::string broken(12, '\x33');
  const std::vector<Case> cases = {
      {"first raw record", 0, 2, {broken, recordOf(sampleTrail(2))}, "parse_trails_directly error"},
      {"second raw record", 0, 2, {recordOf(sampleTrail(1)), broken}, "parse_trails_directly error"},
      {"raw count beyond the block", 0, 3, sampleRecords(), "parse_trails_directly error"},
      {"second lz4 record", 1, 2, {recordOf(sampleTrail(1)), broken}, "parse_trails_lz4 error"},
      {"second zlib record", 2, 2, {recordOf(sampleTrail(1)), broken}, "parse_trails_zlib error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteWithStrokes note(c.form, c.count, c.records);
    Pagefeature page;
    testsupport::FileLogCapture log;
    EXPECT_EQ(note.read(page, true), 17);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_TRUE(page.trails.empty());
    EXPECT_EQ(page.totalpath_trail_num, 0);
    EXPECT_EQ(page.totalpath_len, 0u);
  }
}

// Failures before the block's content is reached leave the page's strokes alone, unlike a damaged
// block, which clears them.
TEST(PagefeatureStrokes, HeaderOutsideTheFile) {
  testsupport::TempDir dir;
  notetest::NoteFileBuilder b;
  b.raw("abcdefgh");
  const std::string path = dir.file("short.note");
  b.writeTo(path);
  struct Case {
    int site;
    int rc;
    const char* log;
  };
  // The sites sit around the smallest space a 4-byte length field needs. At size - 3 it cannot fit
  // and the site is refused. At size - 4 and size - 6 it fits, but 0 or 2 bytes remain, so the
  // next read fails. A negative site fails in fseek with errno 22 (EINVAL) and has its own code,
  // 38.
  const int size = static_cast<int>(b.size());
  for (const Case& c : {Case{size - 3, 17, "totalpath site error"}, Case{-4, 38, "fseek failed-----errno:22errmsg:"},
                        Case{size - 4, 17, "read totalpath trailsize error-----errno:"},
                        Case{size - 6, 17, "read totalpath trailsize error-----errno:"}}) {
    SCOPED_TRACE(c.site);
    Pagefeature page;
    page.trails = {sampleTrail(1)};
    std::vector<ModuleItem> items = {{"TOTALPATH", std::to_string(c.site)}};
    PagefeatureReadFlag f = strokeFlags(true);
    testsupport::FileLogCapture log;
    EXPECT_EQ(page.set_pagefeature(items, path, f), c.rc);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(page.trails.size(), 1u);  // left as it was
  }
  Pagefeature page;
  std::vector<ModuleItem> items = {{"TOTALPATH", "30"}};
  PagefeatureReadFlag f = strokeFlags(true);
  testsupport::FileLogCapture log;
  EXPECT_EQ(page.set_pagefeature(items, dir.file("missing.note"), f), 1);
  EXPECT_TRUE(log.contains("open file failed-----errno:2,errmsg:"));
}

// A stored page must survive reading and exporting unchanged, in item order and in module text, so
// that rewriting a note does not alter pages nobody edited. TOTALPATH is 0, which lets all flags
// stay on without a stroke block in the file.
TEST(PagefeatureRoundTrip, ModuleWrittenBackByteForByte) {
  const Pairs stored = {
      {"PAGESTYLE", "style_grid"}, {"PAGESTYLEMD5", "d41d8cd98f00b204e9800998ecf8427e"},
      {"LAYERINFO", "[{\"name\"#\"MAINLAYER\"}]"}, {"LAYERSEQ", "MAINLAYER,LAYER1,BGLAYER"},
      {"MAINLAYER", "1234567"}, {"LAYER1", "2345678"}, {"LAYER2", "0"}, {"LAYER3", "0"},
      {"BGLAYER", "3456789"}, {"TOTALPATH", "0"}, {"THUMBNAILTYPE", "1"}, {"RECOGNSTATUS", "2"},
      {"RECOGNTEXT", "0"}, {"RECOGNFILE", "0"}, {"PAGEID", "P20260101120000123456abcdefghijkl"},
      {"RECOGNTYPE", "3"}, {"RECOGNFILESTATUS", "-1"}, {"RECOGNLANGUAGE", "zh_CN"},
      {"EXTERNALLINKINFO", "0"}, {"IDTABLE", "0"}, {"ORIENTATION", "2180"}, {"PAGETEXTBOX", "0"},
      {"DISABLE", "none"}, {"FIVESTAR", "16000,2,15000,3,14000,4,13000,5,12000,6,1"}};
  testsupport::TempDir dir;
  notetest::NoteFileBuilder b;
  const uint32_t site = b.module(stored);
  const std::string path = dir.file("page.note");
  b.writeTo(path);
  FILE* fp = fopen(path.c_str(), "rb");
  std::vector<ModuleItem> items;
  ASSERT_TRUE(read_moduleitem_from_file(fp, items, static_cast<int>(site)));
  fclose(fp);

  // The new locale owns the facet and deletes it, so the bare `new` needs no matching delete. The
  // swap happens after the module is read and covers both directions: parsing "1234567" and
  // writing it back without separators.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  Pagefeature page;
  PagefeatureReadFlag f = allFlags();
  EXPECT_EQ(page.set_pagefeature(items, path, f), 0);
  std::vector<ModuleItem> out;
  page.get_pagefeature(out);
  // The global locale outlives the test, so it is restored before the checks; an ASSERT placed
  // ahead of this line would return early and leave later tests running with comma decimals.
  std::locale::global(saved);
  EXPECT_EQ(pairsOf(out), stored);
  EXPECT_EQ(notetest::moduleText(pairsOf(out)), notetest::moduleText(stored));
}

// The copy needs the caller's length to equal the block's stored length field, unlike stroke
// reading, which ignores it. The caller provides a buffer of at least that size, and the copied
// bytes start after the length field.
TEST(PagefeatureBlockCopy, FetchTotalpathData) {
  const std::vector<std::string> records = sampleRecords();
  NoteWithStrokes note(0, 2, records);
  const std::string payload = notetest::rawStrokePayload(2, records);
  const int len = static_cast<int>(payload.size());
  const int site = static_cast<int>(note.blockSite);
  Pagefeature page;
  std::string buffer(payload.size(), '\x55');
  EXPECT_TRUE(page.fetch_totalpath_data(note.path, site, len, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_EQ(buffer, payload);

  testsupport::FileLogCapture log;
  // One byte too few is refused instead of giving a shortened copy. The calls below go through
  // position 0, a position too near the end for the length field, a missing file and a negative
  // position; each returns false.
  EXPECT_FALSE(page.fetch_totalpath_data(note.path, site, len - 1, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_TRUE(log.contains("totalpath_len != path_len"));
  EXPECT_FALSE(page.fetch_totalpath_data(note.path, 0, len, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_TRUE(log.contains("path_site  is 0"));
  const int size = static_cast<int>(testsupport::readFile(note.path).size());
  EXPECT_FALSE(page.fetch_totalpath_data(note.path, size - 3, len, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_TRUE(log.contains("totalpath site error"));
  EXPECT_FALSE(page.fetch_totalpath_data(note.dir.file("none"), site, len, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_FALSE(page.fetch_totalpath_data(note.path, -8, len, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_TRUE(log.contains("read path_len error-----errno:22,errmsg:"));

  // The stream form closes the caller's stream on every path.
  FILE* fp = fopen(note.path.c_str(), "rb");
  EXPECT_TRUE(page.fetch_totalpath_data(fp, site, len, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_EQ(fp, nullptr);
  fp = fopen(note.path.c_str(), "rb");
  // The length is one more than `buffer` holds, so the mismatch has to be detected before anything
  // is copied. The stream is taken by reference and set to null on failure too, so the caller must
  // not close it again.
  EXPECT_FALSE(page.fetch_totalpath_data(fp, site, len + 1, reinterpret_cast<unsigned char*>(&buffer[0])));
  EXPECT_EQ(fp, nullptr);
  FILE* none = nullptr;
  EXPECT_FALSE(page.fetch_totalpath_data(none, site, len, reinterpret_cast<unsigned char*>(&buffer[0])));
}

// Two setters with opposite argument orders and different rules: set_layer_site ignores -5 and
// leaves 0, whereas change_layerfeature_site stores it. Names are case-sensitive, so "mainlayer"
// yields 0 although MAINLAYER holds 800; a result of 0 therefore does not tell an unknown name
// from a layer without a site.
TEST(PagefeatureLayers, SitesNamesAndDisable) {
  Pagefeature page;
  page.set_layer_site("LAYER2", -5);
  EXPECT_EQ(page.LAYER2, 0);
  page.change_layerfeature_site(-5, "LAYER2");
  EXPECT_EQ(page.LAYER2, -5);
  page.set_layer_site("BGLAYER", 900);
  page.change_layerfeature_site(800, "MAINLAYER");
  page.set_layer_site("LAYER4", 5);
  EXPECT_EQ(page.fetch_layer_site("BGLAYER"), 900);
  EXPECT_EQ(page.fetch_layer_site("MAINLAYER"), 800);
  EXPECT_EQ(page.fetch_layer_site("LAYER2"), -5);
  EXPECT_EQ(page.fetch_layer_site("mainlayer"), 0);
  EXPECT_EQ(page.fetch_layer_site("TOTALPATH"), 0);
  // Matches whole names in the comma-separated list: "LAYER" is not found although it is a
  // substring of both entries.
  EXPECT_TRUE(page.check_if_page_contains_layer("MAINLAYER,BGLAYER", "BGLAYER"));
  EXPECT_FALSE(page.check_if_page_contains_layer("MAINLAYER,BGLAYER", "bglayer"));
  EXPECT_FALSE(page.check_if_page_contains_layer("MAINLAYER,BGLAYER", "LAYER"));
  page.set_disable("");
  EXPECT_EQ(page.DISABLE, "none");
  page.set_disable("0,0,10,10");
  EXPECT_EQ(page.DISABLE, "0,0,10,10");
}

// Strokes, count and length are not part of the exported items, so they are checked separately
// from the comparison with kFreshItems.
TEST(PagefeatureLayers, InitValueRestoresANewRecord) {
  Pagefeature page;
  page.PAGESTYLE = "x";
  page.ORIENTATION = 2000;
  page.LAYER3 = 4;
  page.trails = {sampleTrail(1)};
  page.fivestars.resize(2);
  page.totalpath_trail_num = 3;
  page.totalpath_len = 7;
  page.init_value();
  std::vector<ModuleItem> out;
  page.get_pagefeature(out);
  EXPECT_EQ(pairsOf(out), kFreshItems);
  EXPECT_TRUE(page.trails.empty());
  EXPECT_EQ(page.totalpath_trail_num, 0);
  EXPECT_EQ(page.totalpath_len, 0u);
}

// The old reader has no flags and its own parsing. PAGESTYLE and LAYERINFO keep their spaces,
// LAYERSEQ ends at the first space, and " 40 x" gives 40. RECOGNTYPE is not among the keys it
// takes, so the page keeps 9 rather than 3.
TEST(PagefeatureOld, OldestKeySet) {
  Pagefeature page;
  FivestarInfo kept;
  kept.flag = 4;
  page.fivestars = {kept};
  page.RECOGNTYPE = 9;
  std::vector<ModuleItem> items = itemsOf({{"PAGESTYLE", "old style"},
                                           {"LAYERINFO", "a b"},
                                           {"LAYERSEQ", "MAINLAYER,BGLAYER tail"},
                                           {"MAINLAYER", " 40 x"},
                                           {"LAYER1", "none"},
                                           {"TOTALPATH", "77"},
                                           {"FIVESTAR", "1,2,3,4,5,6,7,8,9,10,1 rest"},
                                           {"RECOGNTYPE", "3"}});
  page.set_pagefeature_old_1(items, "/nonexistent");
  EXPECT_EQ(page.PAGESTYLE, "old style");
  EXPECT_EQ(page.LAYERINFO, "a b");
  EXPECT_EQ(page.LAYERSEQ, "MAINLAYER,BGLAYER");
  EXPECT_EQ(page.MAINLAYER, 40);
  EXPECT_EQ(page.LAYER1, 0);
  EXPECT_EQ(page.TOTALPATH, 77);
  EXPECT_EQ(page.RECOGNTYPE, 9);
  // Unlike set_pagefeature, the old reader adds to the existing fivestars, so the kept entry stays
  // first. Text after the eleventh number is ignored: values 9 and 10 become the fifth point and
  // the 1 before " rest" becomes the flag.
  ASSERT_EQ(page.fivestars.size(), 2u);
  EXPECT_EQ(page.fivestars[0].flag, 4);
  EXPECT_EQ(page.fivestars[1].points[4], cv::Point(9, 10));
  EXPECT_EQ(page.fivestars[1].flag, 1);
}

}  // namespace
