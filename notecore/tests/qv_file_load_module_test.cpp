// Module loading: the file, page and layer modules, per module and through
// the one-open loaders, with their version and tail rules.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_trail.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/note_reader_fixture.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<std::pair<std::string, int64_t>>;

// Raw stroke block of two strokes numbered 5 and 6.
std::string strokeBlock() {
  // The block starts with the stroke count, then holds each stroke as a byte length followed by
  // its record. The 2 written here has to match the number of strokes the loop appends.
  std::string payload = le32(2);
  for (int n : {5, 6}) {
    TrailContainer t;
    t.m_trailNumInPage = n;
    // For n = 6 the points are (60, 20) and (63, 24); StrokesAreReadOnlyWhenAsked looks for that
    // second point after a round trip through the file.
    t.m_points = {cv::Point(10 * n, 20), cv::Point(10 * n + 3, 24)};
    t.pressures = {100, 200};
    // trail_to_data writes through a bare pointer and is given no length, so the string must have
    // its full size first. The size is taken from the trail, so points and pressures are set
    // before this line.
    std::string record(static_cast<size_t>(get_trail_size(t)), '\0');
    trail_to_data(t, reinterpret_cast<unsigned char*>(&record[0]));
    // The length prefix comes from the record just written, so it stays right when the points or
    // pressures above change.
    payload += le32(static_cast<uint32_t>(record.size())) + record;
  }
  return payload;
}

// Sites of the blocks of a built note.
struct Built {
  explicit Built(const std::string& version) : b("note", version) {}
  NoteFileBuilder b;
  // Stays 0 when the shape asks for no file module, since build() fills it only in that branch.
  uint32_t file = 0;
  uint32_t index = 0;
  std::vector<uint32_t> layers;  // MAINLAYER, LAYER1, LAYER2 modules of page 1
  std::string mainBitmap;
};

// The defaults give a note the loaders accept. Pages 1, 2 and 7 leave a gap on purpose: tests ask
// for pages 3 and 5 to get the absent-page codes.
struct FileShape {
  std::string version = "QV_FILE_VER_20260016";
  std::string tagBytes = "tail";  // empty: no tag (older files)
  std::vector<int> pages = {1, 2, 7};
  bool fileModule = true;
  // Compared with the three names written in build(); a value that equals none of them leaves the
  // three layers readable.
  std::string brokenLayer;  // "LAYER2": that layer's module site points at garbage
};

// Writes the note bottom up. A reference is the site returned when a block was appended, so a
// block must exist before the one that names it: bitmap before layers, layers and strokes before
// pages, pages before the index, and the index before the tail that points to it.
Built build(const FileShape& shape) {
  Built out(shape.version);
  NoteFileBuilder& b = out.b;
  Entries entries;
  // Without this branch the index has no FILE_FEATURE entry, which is how tests reach code 16.
  if (shape.fileModule) {
    out.file = b.module({{"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", "T7"}, {"FILE_ID", "F123"},
                         {"FINALOPERATION_PAGE", "7"}});
    entries.emplace_back("FILE_FEATURE", out.file);
  }
  // The explicit length 5 keeps the zero byte at position 3; built from the literal alone, the
  // string would stop after three bytes.
  out.mainBitmap = std::string("\x10\x20\x30\x00\x40", 5);
  const uint32_t bitmap = b.block(out.mainBitmap);
  // A block that exists but does not parse as a module. Page 1 uses it as LAYER3, and brokenLayer
  // puts it in place of a chosen layer, so loaders reach a valid offset and then fail on the
  // content.
  const uint32_t garbage = b.block("not a module");
  for (const char* name : {"MAINLAYER", "LAYER1", "LAYER2"}) {
    const std::string n = name;
    // Pushed in loop order, so positions 0, 1 and 2 match the MAINLAYER, LAYER1 and LAYER2 entries
    // of page 1 below. Only the main layer names a bitmap; the other two write 0.
    out.layers.push_back(n == shape.brokenLayer ? garbage
                                               : b.module({{"LAYERTYPE", "NOTE"},
                                                           {"LAYERPROTOCOL", "KELVO_RLE"},
                                                           {"LAYERNAME", n},
                                                           {"LAYERBITMAP", n == "MAINLAYER" ? std::to_string(bitmap) : "0"}}));
  }
  const uint32_t strokes = b.block(strokeBlock());
  for (int page : shape.pages) {
    // The style and the orientation 1090 differ from the record defaults, none and 1000, so a test
    // can tell a key that was read from one that was skipped.
    Items items = {{"PAGESTYLE", "style_" + std::to_string(page)},
                   {"PAGEID", "P" + std::to_string(page)},
                   {"LAYERSEQ", "MAINLAYER,BGLAYER"},
                   {"ORIENTATION", "1090"}};
    // Layers and strokes belong to page 1 alone. Tests about version, tail or page lookup can use
    // page 2 or 7 and not depend on those blocks.
    if (page == 1) {
      items.emplace_back("MAINLAYER", std::to_string(out.layers[0]));
      items.emplace_back("LAYER1", std::to_string(out.layers[1]));
      items.emplace_back("LAYER2", std::to_string(out.layers[2]));
      items.emplace_back("LAYER3", std::to_string(garbage));
      items.emplace_back("TOTALPATH", std::to_string(strokes));
    }
    // The entry name carries the page number, so page 7 is stored as PAGE7 although it is the
    // third page written.
    entries.emplace_back("PAGE" + std::to_string(page), b.module(items));
  }
  out.index = b.index(entries);
  // The tag goes before the index site, so the site takes the last four bytes of the file whether
  // or not a tag is present.
  b.raw(shape.tagBytes);
  b.raw(le32(out.index));
  return out;
}

class ModuleLoadTest : public notetest::ReaderTest {
 protected:
  // Builds and writes a new note at each call and returns its path. A test that needs two notes
  // side by side passes its own name, as with bare.note.
  std::string file(const FileShape& shape, const std::string& name = "m.note") { return make(name, build(shape).b); }
};

// Sets one flag on a default object. PageFeatureTakesOnlyTheFlaggedKeys shows that PAGESTYLE and
// ORIENTATION then stay at their defaults.
PagefeatureReadFlag onlyPageId() {
  PagefeatureReadFlag flags;
  flags.pageid = true;
  return flags;
}

}  // namespace

// One overload finds the index itself from the path, the other takes an index loaded earlier. Both
// have to give the same record for the same file.
TEST_F(ModuleLoadTest, FileFeatureByPathAndByIndex) {
  const std::string path = file(FileShape());
  Filefeature byPath;
  EXPECT_EQ(QvfileLoad().load_filefeature(path, byPath), 0);
  EXPECT_EQ(byPath.FILE_ID, "F123");
  EXPECT_EQ(byPath.APPLY_EQUIPMENT, "T7");
  EXPECT_EQ(byPath.FINALOPERATION_PAGE, 7);
  EXPECT_EQ(byPath.PDFSTYLE, "none");  // missing key keeps the default

  Fileindex index;
  // Asserted rather than expected, because the second overload has nothing to look up if the index
  // did not load.
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  Filefeature byIndex;
  EXPECT_EQ(QvfileLoad().load_filefeature(path, index, byIndex), 0);
  EXPECT_EQ(byIndex.FILE_ID, "F123");
}

// Four failures keep four codes: 14 for a version the path form does not take, 16 for an index
// without FILE_FEATURE, 17 for an entry that leads to no module, and 1 for a file that does not
// open.
TEST_F(ModuleLoadTest, FileFeatureFailures) {
  FileShape old;
  old.version = "QV_FILE_RSR_20190529";
  old.tagBytes = "";
  FileShape noModule;
  noModule.fileModule = false;
  {
    FileLogCapture log;
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_filefeature(file(old), f), 14);
    EXPECT_TRUE(log.contains("not q series file"));
    // load_pagefeature logs this line for the same code 14, so its absence pins down that the file
    // form reports the refusal in its own words.
    EXPECT_FALSE(log.contains("load_fileindex error"));
  }
  {
    FileLogCapture log;
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_filefeature(file(noModule), f), 16);
    EXPECT_EQ(log.count("filefeature not exist"), 1);
  }
  {
    FileLogCapture log;
    // A hand-made index lets the test choose the site freely. The note itself is sound, so code 17
    // can come only from the site.
    Fileindex index;
    index.append_modulesii_tail("FILE_FEATURE", 30);  // inside the header: not a module
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_filefeature(file(FileShape()), index, f), 17);
    EXPECT_TRUE(log.contains("read_moduleitem_from_file error"));
  }
  {
    FileLogCapture log;
    // The index has the entry, so the call gets as far as opening the file. This overload logs
    // errno and errmsg without a comma between them, unlike the one-open and layer loaders checked
    // further down.
    Fileindex index;
    index.append_modulesii_tail("FILE_FEATURE", 30);
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_filefeature(dir_.file("missing.note"), index, f), 1);
    EXPECT_TRUE(log.contains("open file failed-----errno:2errmsg:No such file or directory"));
  }
}

// The page modules do hold PAGESTYLE and ORIENTATION, for example style_1 and 1090 on page 1.
// Finding none and 1000 in the record therefore shows that keys without a flag are skipped, not
// that they were absent.
TEST_F(ModuleLoadTest, PageFeatureTakesOnlyTheFlaggedKeys) {
  const std::string path = file(FileShape());
  for (int page : {1, 2, 7}) {
    Pagefeature p;
    PagefeatureReadFlag flags = onlyPageId();
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, p, page, flags), 0) << page;
    EXPECT_EQ(p.PAGEID, "P" + std::to_string(page));
    EXPECT_EQ(p.PAGESTYLE, "none");
    EXPECT_EQ(p.ORIENTATION, 1000);
  }
}

// The two overloads of load_pagefeature log the same line for an absent page but return different
// codes, so a caller has to know which one it used. fetch_pagefeature_old1 takes a path and still
// gives 5, with a line of its own.
TEST_F(ModuleLoadTest, AbsentPageGives6ByPathAnd5ByIndex) {
  const std::string path = file(FileShape());
  PagefeatureReadFlag flags = onlyPageId();
  {
    FileLogCapture log;
    Pagefeature p;
    // Page 3 is absent, but the third page entry is page 7. A lookup that went by position instead
    // of by number would succeed here.
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, p, 3, flags), 6);
    EXPECT_EQ(log.count("page moudle not exist:3"), 1);
  }
  {
    FileLogCapture log;
    Fileindex index;
    ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, p, index, 3, flags), 5);
    EXPECT_EQ(log.count("page moudle not exist:3"), 1);
  }
  {
    FileLogCapture log;
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().fetch_pagefeature_old1(path, p, 3), 5);
    EXPECT_EQ(log.count("page data not exist:3"), 1);
  }
}

// One file is read in two ways: the path forms stop at the version with 14, while the one-open
// loader returns 0 and fills index, file record and page record.
TEST_F(ModuleLoadTest, PathFormsRefuseUnlistedVersionsThatOneOpenLoadersRead) {
  FileShape old;
  old.version = "QV_FILE_RSR_20190529";
  old.tagBytes = "";
  const std::string path = file(old);
  PagefeatureReadFlag flags = onlyPageId();
  {
    FileLogCapture log;
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, p, 1, flags), 14);
    EXPECT_TRUE(log.contains("load_fileindex error"));
  }
  {
    FileLogCapture log;
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().fetch_pagefeature_old1(path, p, 1), 14);
    EXPECT_TRUE(log.contains("load_fileindex error"));
  }
  Fileindex index;
  Filefeature f;
  Pagefeature p;
  EXPECT_EQ(QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, f, p, 7), 0);
  EXPECT_EQ(f.FILE_ID, "F123");
  EXPECT_EQ(p.PAGEID, "P7");
  // The total counts the PAGE entries, 3 for pages 1, 2 and 7; it is not the highest page number.
  EXPECT_EQ(index.fetch_modulesiis_totalnum("PAGE"), 3);
}

// For this version fetch_pagefeature_old1 takes PAGESTYLE, LAYERSEQ, MAINLAYER and TOTALPATH from
// the module and passes over PAGEID. The odd values also fix how text is converted.
TEST_F(ModuleLoadTest, OldestKeySet) {
  NoteFileBuilder b("note", "QV_FILE_VER_20200001");
  const uint32_t page = b.module({{"PAGESTYLE", "style_a"},
                                  {"LAYERSEQ", "MAINLAYER,BGLAYER trailing"},
                                  {"MAINLAYER", " 120"},
                                  {"TOTALPATH", "x"},
                                  {"PAGEID", "ignored"}});
  const uint32_t index = b.index({{"PAGE1", page}});
  notetest::oldTail(b, index);
  Pagefeature p;
  EXPECT_EQ(QvfileLoad().fetch_pagefeature_old1(make("o.note", b), p, 1), 0);
  EXPECT_EQ(p.PAGESTYLE, "style_a");
  // The sequence ends at the first space, so the word after it is dropped.
  EXPECT_EQ(p.LAYERSEQ, "MAINLAYER,BGLAYER");
  // Leading space before a number is accepted, while the text x in TOTALPATH below turns into 0
  // and does not fail the load.
  EXPECT_EQ(p.MAINLAYER, 120);
  EXPECT_EQ(p.TOTALPATH, 0);
  // The module has a PAGEID, so the default here means the key was not read.
  EXPECT_EQ(p.PAGEID, "none");
}

// The tail rule of each one-open loader, over files of several versions and
// tail states. Codes in the order: index+file, index+page, index+file+page
// (five arguments), with flags, without strokes.
TEST_F(ModuleLoadTest, OneOpenTailRules) {
  struct Case {
    std::string version;
    std::string tagBytes;
    // Position k belongs to the k-th loader call in the loop below; a new loader needs a new
    // column here and a new entry in wanted.
    std::vector<int> codes;
  };
  // Code 3 is a refused tail tag. With 20260016 a wrong tag stops all five loaders; with 20230015
  // it stops only the index+file loader, and the others read on. The three older versions have no
  // tag and load everywhere.
  const std::vector<Case> cases = {
      {"QV_FILE_VER_20260016", "tail", {0, 0, 0, 0, 0}},
      {"QV_FILE_VER_20260016", "tall", {3, 3, 3, 3, 3}},
      {"QV_FILE_VER_20230015", "tail", {0, 0, 0, 0, 0}},
      {"QV_FILE_VER_20230015", "tall", {3, 0, 0, 0, 0}},
      {"QV_FILE_VER_20220013", "", {0, 0, 0, 0, 0}},
      {"QV_FILE_VER_20200001", "", {0, 0, 0, 0, 0}},
      {"QV_FILE_RSR_20190529", "", {0, 0, 0, 0, 0}},
      {"QV_FILE_VER_20260017", "tal!", {3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    FileShape shape;
    shape.version = c.version;
    shape.tagBytes = c.tagBytes;
    // Version and tag are part of the name, so the cases do not share a file.
    const std::string path = file(shape, "o" + c.version + c.tagBytes + ".note");
    // One loader serves the five calls, but the records are new in each block, so an id found in
    // one must have been filled by the call just above it.
    QvfileLoad loader;
    std::vector<int> got;
    std::vector<std::string> ids;
    {
      Fileindex i;
      Filefeature f;
      got.push_back(loader.load_fileindex_filefeature(path, i, f));
      // Pushed even when the call failed, to keep ids in step with got and wanted.
      ids.push_back(f.FILE_ID);
    }
    {
      Fileindex i;
      Pagefeature p;
      // Page 2 has neither layers nor strokes, so the code reflects the tail rule and not the
      // reading of those blocks.
      got.push_back(loader.load_fileindex_pagefeature(path, i, p, 2));
      ids.push_back(p.PAGEID);
    }
    {
      Fileindex i;
      Filefeature f;
      Pagefeature p;
      got.push_back(loader.load_fileindex_filefeature_pagefeature(path, i, f, p, 2));
      ids.push_back(f.FILE_ID + p.PAGEID);
    }
    {
      Fileindex i;
      Filefeature f;
      Pagefeature p;
      PagefeatureReadFlag flags = onlyPageId();
      got.push_back(loader.load_fileindex_filefeature_pagefeature(path, i, f, p, 2, flags));
      ids.push_back(f.FILE_ID + p.PAGEID);
    }
    {
      Fileindex i;
      Filefeature f;
      Pagefeature p;
      got.push_back(loader.load_fileindex_filefeature_pagefeature_without_parsetrail(path, i, f, p, 2));
      ids.push_back(f.FILE_ID + p.PAGEID);
    }
    EXPECT_EQ(got, c.codes) << c.version << " " << c.tagBytes;
    const std::vector<std::string> wanted = {"F123", "P2", "F123P2", "F123P2", "F123P2"};
    for (size_t k = 0; k < got.size(); ++k) {
      // After a refused tail the content of the records is not part of the rule, so ids are
      // compared only for code 0.
      if (got[k] == 0) {
        EXPECT_EQ(ids[k], wanted[k]) << c.version << " loader " << k;
      }
    }
  }
}

// An absent page gives 5 from both loaders, but the log texts differ by a colon. A missing file
// module gives 16, the same code as the path form of load_filefeature.
TEST_F(ModuleLoadTest, OneOpenPageAbsentAndFileModuleAbsent) {
  const std::string path = file(FileShape());
  {
    FileLogCapture log;
    Fileindex i;
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().load_fileindex_pagefeature(path, i, p, 5), 5);
    EXPECT_EQ(log.count("no page data find:5"), 1);
  }
  {
    FileLogCapture log;
    Fileindex i;
    Filefeature f;
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().load_fileindex_filefeature_pagefeature(path, i, f, p, 5), 5);
    EXPECT_EQ(log.count("no page data find 5"), 1);
    EXPECT_EQ(f.FILE_ID, "F123");  // filled before the page step failed
    // The index was filled as well, so after code 5 a caller can still see which pages exist.
    EXPECT_EQ(i.fetch_modulesiis_totalnum("PAGE"), 3);
  }
  FileShape noModule;
  noModule.fileModule = false;
  const std::string bare = file(noModule, "bare.note");
  {
    FileLogCapture log;
    Fileindex i;
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_fileindex_filefeature(bare, i, f), 16);
    EXPECT_TRUE(log.contains("filefeature not exist"));
  }
  {
    // The page-only loader does not need the file module.
    Fileindex i;
    Pagefeature p;
    EXPECT_EQ(QvfileLoad().load_fileindex_pagefeature(bare, i, p, 7), 0);
    EXPECT_EQ(p.PAGEID, "P7");
  }
  {
    FileLogCapture log;
    Fileindex i;
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_fileindex_filefeature(dir_.file("missing.note"), i, f), 1);
    EXPECT_TRUE(log.contains("open file failed-----errno:2,errmsg:No such file or directory"));
  }
}

// The page record starts with values the file cannot produce, three strokes and a count of 99,
// while the block holds two. Untouched and replaced strokes can therefore be told apart.
TEST_F(ModuleLoadTest, StrokesAreReadOnlyWhenAsked) {
  const std::string path = file(FileShape());
  auto primed = [] {
    Pagefeature p;
    p.trails.resize(3);
    p.totalpath_trail_num = 99;
    return p;
  };
  {
    Fileindex i;
    Filefeature f;
    Pagefeature p = primed();
    EXPECT_EQ(QvfileLoad().load_fileindex_filefeature_pagefeature_without_parsetrail(path, i, f, p, 1), 0);
    EXPECT_EQ(p.trails.size(), 3u);
    EXPECT_EQ(p.totalpath_trail_num, 99);
    EXPECT_EQ(p.PAGESTYLE, "style_1");
    // The site of the stroke block is still read; only the step that follows it is left out.
    EXPECT_GT(p.TOTALPATH, 0);
  }
  // The first round uses the index+file+page loader, the second the index+page loader; both must
  // parse the strokes.
  for (int which = 0; which < 2; ++which) {
    Fileindex i;
    Filefeature f;
    Pagefeature p = primed();
    const int code = which == 0 ? QvfileLoad().load_fileindex_filefeature_pagefeature(path, i, f, p, 1)
                                : QvfileLoad().load_fileindex_pagefeature(path, i, p, 1);
    EXPECT_EQ(code, 0);
    // Two, not five: the strokes read replace the three already there. The assert also guards the
    // element accesses below.
    ASSERT_EQ(p.trails.size(), 2u);
    EXPECT_EQ(p.trails[0].m_trailNumInPage, 5);
    EXPECT_EQ(p.trails[1].m_trailNumInPage, 6);
    EXPECT_EQ(p.trails[1].m_points[1], cv::Point(63, 24));
    EXPECT_EQ(p.totalpath_trail_num, 2);
  }
}

// Calls build() directly instead of file(), because the bitmap bytes in Built are needed for the
// comparison.
TEST_F(ModuleLoadTest, LayerByName) {
  const Built built = build(FileShape());
  const std::string path = make("l.note", built.b);
  Fileindex i;
  Filefeature f;
  Pagefeature page;
  // The page record supplies the layer sites for the calls below, and strokes play no part, so the
  // loader that skips them is enough.
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature_pagefeature_without_parsetrail(path, i, f, page, 1), 0);
  {
    Layerfeature main;
    EXPECT_EQ(QvfileLoad().load_layerfeature(path, main, page, "MAINLAYER"), 0);
    EXPECT_EQ(main.LAYERNAME, "MAINLAYER");
    // The length is asserted first because the next line reads five bytes from the pointer.
    // Building the string with a length keeps the zero byte inside the bitmap.
    ASSERT_EQ(main.m_compress_layer_len, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(main.m_compress_layer_data), 5), built.mainBitmap);
  }
  // Names must match exactly: lower case and a trailing space are refused. The code is 17, the
  // same as for a site that is no module, so the log line is what separates the two.
  for (const char* bad : {"layer1", "MAINLAYER ", "LASSOLAYER", ""}) {
    FileLogCapture log;
    Layerfeature l;
    EXPECT_EQ(QvfileLoad().load_layerfeature(path, l, page, bad), 17) << bad;
    EXPECT_TRUE(log.contains(std::string("Unknown Layer Name.Please check para layer_name first. layer_name:") + bad));
  }
  {
    // No LAYER3 on page 2: nothing is opened and the record is left alone.
    Pagefeature p2;
    p2.PAGEID = "x";
    Layerfeature l;
    l.LAYERNAME = "kept";
    // The path does not exist, so a result of 0 proves that no open was tried. With a site set,
    // the same path gives 1 in the last block.
    EXPECT_EQ(QvfileLoad().load_layerfeature(dir_.file("missing.note"), l, p2, "LAYER3"), 0);
    EXPECT_EQ(l.LAYERNAME, "kept");
  }
  {
    FileLogCapture log;
    Layerfeature l;
    // Page 1 names the garbage block as LAYER3, so the file opens and the failure comes from
    // reading the module.
    EXPECT_EQ(QvfileLoad().load_layerfeature(path, l, page, "LAYER3"), 17);
    EXPECT_TRUE(log.contains("read_moduleitem_from_file error"));
  }
  {
    FileLogCapture log;
    Layerfeature l;
    EXPECT_EQ(QvfileLoad().load_layerfeature(dir_.file("missing.note"), l, page, "LAYER1"), 1);
    EXPECT_TRUE(log.contains("open file failed-----errno:2,errmsg:"));
  }
}

// The layer module parses, so code 17 is not reached. Its bitmap block claims 1000 bytes for a
// payload of 5, and filling the record from it fails with 34.
TEST_F(ModuleLoadTest, LayerRecordRefusingItsBitmapGives34) {
  NoteFileBuilder b;
  const uint32_t bitmap = b.blockWithLength(1000, "short");
  const uint32_t layer = b.module({{"LAYERNAME", "LAYER1"}, {"LAYERBITMAP", std::to_string(bitmap)}});
  // The inner module call is an argument, so it runs before index() and the page module is written
  // ahead of the index that names it.
  const uint32_t index = b.index({{"PAGE1", b.module({{"LAYER1", std::to_string(layer)}})}});
  b.tail(index);
  const std::string path = make("r.note", b);
  Pagefeature page;
  // Filled by hand: load_layerfeature needs just the site of the requested layer from the page
  // record.
  page.LAYER1 = static_cast<int>(layer);
  FileLogCapture log;
  Layerfeature l;
  EXPECT_EQ(QvfileLoad().load_layerfeature(path, l, page, "LAYER1"), 34);
  EXPECT_TRUE(log.contains("set_layerfeature error"));
}

// Layers load in the order main, 1, 2, 3, background. Page 1 has garbage as LAYER3, so the call
// ends with 27 in place of the single-layer code 17, the first three records stay filled and the
// background record is untouched.
TEST_F(ModuleLoadTest, FiveLayersStopAtTheFirstFailure) {
  FileShape shape;
  shape.pages = {1};
  const std::string path = file(shape);
  Fileindex i;
  Filefeature f;
  Pagefeature page;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature_pagefeature_without_parsetrail(path, i, f, page, 1), 0);
  page.BGLAYER = page.MAINLAYER;  // would load if it were reached
  Layerfeature main, l1, l2, l3, bg;
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().load_layersfeature(path, main, l1, l2, l3, bg, page), 27);
  EXPECT_EQ(log.count("load layer3 error"), 1);
  EXPECT_EQ(main.LAYERNAME, "MAINLAYER");
  EXPECT_EQ(l1.LAYERNAME, "LAYER1");
  EXPECT_EQ(l2.LAYERNAME, "LAYER2");
  EXPECT_EQ(bg.LAYERNAME, "none");
  EXPECT_EQ(bg.m_compress_layer_len, 0);

  // Without the broken layer all five load; absent layers stay as made.
  page.LAYER3 = 0;
  // New records, so names left by the failed call cannot satisfy the checks.
  Layerfeature m2, a1, a2, a3, b2;
  EXPECT_EQ(QvfileLoad().load_layersfeature(path, m2, a1, a2, a3, b2, page), 0);
  // BGLAYER still holds the site of the main layer set above, hence this name in the background
  // record.
  EXPECT_EQ(b2.LAYERNAME, "MAINLAYER");
  EXPECT_EQ(a3.LAYERNAME, "none");
}

// LAYER3 of page 1 is garbage here too. Seeing only the line for layer 2 shows that the loader
// stopped there and did not go on to the next failure.
TEST_F(ModuleLoadTest, BrokenSecondLayerNamesItsLine) {
  FileShape shape;
  shape.brokenLayer = "LAYER2";
  const std::string path = file(shape);
  Fileindex i;
  Filefeature f;
  Pagefeature page;
  // The page loads although two of its layer sites are bad, because this loader stores the sites
  // without following them.
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature_pagefeature_without_parsetrail(path, i, f, page, 1), 0);
  Layerfeature main, l1, l2, l3, bg;
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().load_layersfeature(path, main, l1, l2, l3, bg, page), 27);
  EXPECT_EQ(log.count("load layer2 error"), 1);
  EXPECT_FALSE(log.contains("load layer3 error"));
}
