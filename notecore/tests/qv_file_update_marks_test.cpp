// Upgrades of mark files from the first versions to "QV_FILE_VER_20220013":
// each version's file rewritten with its pages under their own numbers, the
// main layer, the strokes and the keywords carried and nothing else; marker
// redraw, line-eraser cut, identifiers, cancels and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_md5.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/durable_write_fixture.h"
#include "support/legacy_note.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// The eight points run in a straight line, so pen(100, 100) goes from (100, 100) to (184, 135).
// The shape depends on x and y alone, which lets a test rebuild the expected points without
// repeating the colour or pen type.
TrailContainer pen(int x, int y, int colour = 0, int penType = 1) {
  std::vector<cv::Point> points;
  for (int i = 0; i < 8; ++i) points.emplace_back(x + 12 * i, y + 5 * i);
  TrailContainer t = testsupport::digitiserPenStroke(points, 1);
  t.penColor = colour;
  t.penType = penType;
  t.m_thickness = 600;
  return t;
}

// Only predictName sets this mark apart from a pen stroke, and the line-eraser test tells the two
// apart by that name. The start at x = 700 matters as well: it is far from the stored item's first
// number, 1.
TrailContainer fivestar() {
  TrailContainer t = pen(700, 300);
  t.rrd.predictName = "fiveStarsSignal";
  return t;
}

// One upgrade step with its input version and expected result. The number matches the suffix of
// the update_markfile method and selects the layout to build and the checks to run.
struct MarkStep {
  int number;
  const char* version;  // the version the step reads
  // Version expected in the header after the run. Steps 1 to 4 all lead to the same one, so a step
  // does not simply produce the next step's input version.
  const char* target;
  // Returns the step's own code, 0 for success. The step 5 test passes a null QvCommon, so that
  // wrapper has to hand the pointer on without touching it.
  std::function<int(QvCommon*, const std::string&)> run;
};

// The list is built once and returned by reference, so tests can keep a reference to an entry.
// Entries are also picked by position: index 4 is step 5 and index 6 is step 7. There is no step
// 8, so step 9 sits at index 7; inserting an entry earlier would shift those picks.
const std::vector<MarkStep>& markSteps() {
  static const std::vector<MarkStep> steps = {
      {1, "QV_FILE_VER_20200002", "QV_FILE_VER_20200007",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v1(c, p); }},
      {2, "QV_FILE_VER_20200003", "QV_FILE_VER_20200007",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v2(c, p); }},
      {3, "QV_FILE_VER_20200005", "QV_FILE_VER_20200007",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v3(c, p); }},
      {4, "QV_FILE_VER_20200006", "QV_FILE_VER_20200007",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v4(c, p); }},
      {5, "QV_FILE_VER_20200007", "QV_FILE_VER_20200008",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v5(c, p); }},
      {6, "QV_FILE_VER_20200008", "QV_FILE_VER_20210009",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v6(c, p, "none"); }},
      {7, "QV_FILE_VER_20210009", "QV_FILE_VER_20210010",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v7(c, p, "none"); }},
      {9, "QV_FILE_VER_20220011", "QV_FILE_VER_20220013",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v9(c, p, "none"); }},
  };
  return steps;
}

// Pages 1, 2 and 5; the first with a pen stroke and a five-star mark and a
// stored five-star item, the others with one stroke each.
std::vector<LegacyPage> markPages() {
  LegacyPage first;
  first.layers[0] = {pen(100, 100, 30), fivestar()};
  // The first number ends up as the x of the first five-star point. A value of 1 there means the
  // stored item was kept, while a value from the mark drawn near x = 700 means the item was
  // rebuilt from the stroke.
  first.fivestars = {"1,2,3,4,5,6,7,8,9,10,1"};
  LegacyPage second;
  second.layers[0] = {pen(300, 300, 60)};
  second.number = 2;
  LegacyPage fifth;
  fifth.layers[0] = {pen(500, 500, 90)};
  // The gap after page 2 is deliberate: a step that numbered pages by position would write this
  // one as page 3, and reading page 5 back would fail.
  fifth.number = 5;
  return {first, second, fifth};
}

// A mark file of the version the step reads: the record layouts of the
// first versions, the version-6 layout for the readers of versions 7 to 9,
// the current layout for version 11.
std::string buildMark(const std::string& path, const MarkStep& s, const std::vector<LegacyPage>& pages) {
  if (s.number <= 4) return buildLegacyNote(path, s.version, pages, "mark");
  if (s.number <= 7) {
    std::string bytes = buildLegacyNote(path, "QV_FILE_VER_20200006", pages, "mark");
    // The tag "mark" fills bytes 0 to 3 and the version the next 20. Old and new version strings
    // are equally long, so nothing behind the header moves and positions stored in the file still
    // hold.
    bytes.replace(4, 20, s.version);
    writeBytes(path, bytes);
    return bytes;
  }
  // This branch does not use the pages argument. The fixture builder makes its own three pages,
  // which is why the tests expect 1, 2 and 3 for step 9 instead of 1, 2 and 5.
  FixtureOptions o;
  o.tag = "mark";
  o.pages = 3;
  o.strokes = 4;
  o.allLayers = false;
  o.version = s.version;
  std::string bytes = buildFixtureNote(path, o);
  return bytes;
}

// Returns the main layer as stored, still compressed, so that two files can be compared byte for
// byte. Failures come back as the short texts "no page" and "no layer"; two failures would compare
// equal, so a caller that expects equality should also check the size.
std::string layerBytes(const std::string& path, int page) {
  QvfileLoad load;
  Pagefeature p;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  // The strokes are not needed to find the layer, so both stroke parts are switched off. This has
  // to follow set_all, which would turn them on again.
  flags.totalpath_header = false;
  flags.totalpath_trails = false;
  if (load.load_pagefeature(path, p, page, flags) != 0) return "no page";
  Layerfeature l;
  if (load.load_layerfeature(path, l, p, "MAINLAYER") != 0) return "no layer";
  // The explicit length matters because compressed data can contain zero bytes, which would end a
  // plain C string early.
  return std::string(reinterpret_cast<char*>(l.m_compress_layer_data), static_cast<size_t>(l.m_compress_layer_len));
}

class MarkUpdateTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("old.mark");
    copy_ = dir_.file("copy.mark");
  }
  // The file a step rewrites in place.
  std::string path_;
  // Holds the bytes from before the step, so old and new layers can be read with the same loader.
  std::string copy_;
};

}  // namespace

// Runs every step on a fresh file and compares the result with the copy taken beforehand. Checks
// common to all steps come first; those that depend on the step number follow, with early exits
// for pages that have less to compare.
TEST_F(MarkUpdateTest, EveryStepKeepsPagesKeywordsLayerAndStrokes) {
  for (const MarkStep& s : markSteps()) {
    SCOPED_TRACE(s.number);
    const std::string old = buildMark(path_, s, markPages());
    writeBytes(copy_, old);
    const std::vector<int> numbers = s.number == 9 ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2, 5};
    QvCommon common;
    ASSERT_EQ(0, s.run(&common, path_));
    // 24 characters cover the 4-byte tag and the 20-byte version.
    EXPECT_EQ(std::string("mark") + s.target, fileBytes(path_).substr(0, 24));
    EXPECT_FALSE(pathExists(path_ + ".update"));
    ASSERT_TRUE(verify_file_useful(path_, false));
    // Exactly the file module, the keywords and the pages (and DIRTY).
    int keywords = 0;
    for (const std::string& key : fileIndexKeys(path_)) {
      // rfind with position 0 can match only at the start, so this is a prefix test and not a
      // search through the whole key.
      if (key.rfind("KEYWORD_", 0) == 0) {
        ++keywords;
        continue;
      }
      const bool page = key.rfind("PAGE", 0) == 0;
      EXPECT_TRUE(page || key == "FILE_FEATURE" || (s.number == 9 && key == "DIRTY")) << key;
    }
    EXPECT_GE(keywords, 1);
    QvfileLoad load;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    for (int n : numbers) {
      SCOPED_TRACE(n);
      Pagefeature p;
      ASSERT_EQ(0, load.load_pagefeature(path_, p, n, flags));
      // Without this check, a page missing from both files would give "no page" twice and pass the
      // comparison below.
      EXPECT_GT(layerBytes(copy_, n).size(), 100u);
      EXPECT_EQ(layerBytes(copy_, n), layerBytes(path_, n));  // copied byte for byte
      EXPECT_EQ(0, p.BGLAYER);
      EXPECT_EQ(0, p.RECOGNTEXT);
      EXPECT_EQ(0, p.IDTABLE);
      if (s.number == 1) {
        // No stroke reader for these versions: no strokes, no five-star marks.
        EXPECT_TRUE(p.trails.empty());
        EXPECT_EQ(0, p.TOTALPATH);
        EXPECT_TRUE(p.fivestars.empty());
        continue;
      }
      ASSERT_FALSE(p.trails.empty());
      // These steps number strokes from 0 in stored order, unlike the upgrade of the oldest files,
      // whose traced page starts at 1.
      for (size_t i = 0; i < p.trails.size(); ++i) EXPECT_EQ(static_cast<int>(i), p.trails[i].m_trailNumInPage);
      // The exact stroke checks fit only page 1 of the hand-made pages. Step 9 reads the fixture
      // builder's pages, and pages 2 and 5 hold a single stroke and no five-star mark.
      if (s.number == 9 || n != 1) continue;
      ASSERT_EQ(2u, p.trails.size());
      EXPECT_EQ(pen(100, 100).m_points, p.trails[0].m_points);
      ASSERT_EQ(1u, p.fivestars.size());
      // Step 1 has already left the loop, so this branch covers steps 2 and 3. Index 1 is the
      // five-star stroke, because the page was built with the pen stroke first.
      if (s.number <= 3) {
        EXPECT_EQ(p.trails[1].m_points[0].x, p.fivestars[0].points[0].x);  // rebuilt from the strokes
      } else {
        EXPECT_EQ(1, p.fivestars[0].points[0].x);  // kept as stored
      }
      // The stroke was built with pen type 1, so a 5 here was set by step 7.
      if (s.number == 7) EXPECT_EQ(5, p.trails[1].penType);
    }
  }
}

// Each case adds one stroke of pen type 11 to page 2 and looks at whether the compressed main
// layer changed. Page 1 gets no such stroke and serves as the control, so its layer has to stay
// identical in every case.
TEST_F(MarkUpdateTest, MarkerStrokesRedrawTheMainLayerInStep5Only) {
  const MarkStep& step5 = markSteps()[4];
  struct Case {
    const char* name;
    TrailContainer stroke;
    bool redrawn;
  };
  // Same place, colour and pen type as the first case, so the layer number alone accounts for the
  // different outcome.
  TrailContainer onLayer1 = pen(300, 300, 49, 11);
  onLayer1.layer = 1;
  const Case cases[] = {{"marker of colour 49", pen(300, 300, 49, 11), true},
                        {"marker of colour 200", pen(300, 300, 200, 11), false},
                        {"marker on another layer", onLayer1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LegacyPage> pages = markPages();
    pages[1].layers[0].push_back(c.stroke);
    buildMark(path_, step5, pages);
    writeBytes(copy_, fileBytes(path_));
    ASSERT_EQ(0, step5.run(nullptr, path_));
    EXPECT_EQ(layerBytes(copy_, 1), layerBytes(path_, 1));
    // Equal bytes are expected exactly when no redraw is: for colour 49 the left side is false, so
    // the two layers must differ.
    EXPECT_EQ(!c.redrawn, layerBytes(copy_, 2) == layerBytes(path_, 2));
  }
}

// A page with a five-star mark, a stroke and a white stroke crossing it goes through step 7. The
// white stroke must be gone afterwards and the crossed one left in at least two pieces.
TEST_F(MarkUpdateTest, Step7AppliesWhiteLineErasers) {
  const notetest::WhiteEraserCrossing pair = notetest::whiteEraserCrossing();
  TrailContainer crossed = pair.crossed;
  TrailContainer white = pair.white;
  TrailContainer star = fivestar();
  // Group values other than 0 make the reset to 0 visible after the step.
  star.m_groupNum = 4;
  star.m_groupNest = 2;
  LegacyPage page;
  // The mark is placed first so that it can be checked as trails[0], whatever number of pieces the
  // cut produces behind it.
  page.layers[0] = {star, crossed, white};
  const MarkStep& step7 = markSteps()[6];
  const std::string old = buildMark(path_, step7, {page, page});
  QvCommon common;
  ASSERT_EQ(0, step7.run(&common, path_));
  QvfileLoad load;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  Pagefeature p;
  ASSERT_EQ(0, load.load_pagefeature(path_, p, 1, flags));
  ASSERT_GE(p.trails.size(), 2u);
  EXPECT_EQ(5, p.trails[0].penType);
  EXPECT_EQ(0, p.trails[0].m_groupNum);
  EXPECT_EQ(0, p.trails[0].m_groupNest);
  int pieces = 0;
  for (const TrailContainer& t : p.trails) {
    EXPECT_NE(255, t.penColor);
    // Strokes with a negative status do not count as pieces. One remaining piece would mean that
    // the stroke was never cut, hence the minimum of two below.
    if (t.rrd.predictName != "fiveStarsSignal" && t.m_trailStatus >= 0) ++pieces;
  }
  EXPECT_GE(pieces, 2);
  // Step 7 ends at 2 for the two pages built here, whereas the cancel test expects 1 from the
  // first six steps for three pages. The value is therefore not a page count in every step.
  EXPECT_EQ(2u, common.UPDATE_PAGE.load());
}

TEST_F(MarkUpdateTest, CancelsOfTheLastTwoStepsRollBackAndClearTheFlag) {
  for (const MarkStep& s : markSteps()) {
    SCOPED_TRACE(s.number);
    const std::string old = buildMark(path_, s, markPages());
    QvCommon common;
    // Set before the run, so a step that looks at the flag finds the cancel already waiting.
    common.STOP_FILE_UPDATE = true;
    const int rc = s.run(&common, path_);
    if (s.number <= 6) {
      // The first six steps do not look at the flag.
      EXPECT_EQ(0, rc);
      EXPECT_TRUE(common.STOP_FILE_UPDATE.load());
      EXPECT_EQ(1u, common.UPDATE_PAGE.load());
      continue;
    }
    // A cancelled step returns 52, clears the flag so that the next run is not stopped too, and
    // leaves the old file byte for byte at its path without a side file.
    EXPECT_EQ(52, rc);
    EXPECT_FALSE(common.STOP_FILE_UPDATE.load());
    EXPECT_EQ(old, fileBytes(path_));
    EXPECT_FALSE(pathExists(path_ + ".update"));
  }
}

// Both kinds of identifier begin with the MD5 of the file as it was before the step, so the test
// has to hash the file itself before it is rewritten.
TEST_F(MarkUpdateTest, Step9DerivesIdentifiersFromTheOldFile) {
  FixtureOptions o;
  o.tag = "mark";
  o.pages = 2;
  o.strokes = 3;
  o.allLayers = false;
  o.version = "QV_FILE_VER_20220011";
  buildFixtureNote(path_, o);
  // Page 2 listed as page 12 by a later index: the number is kept.
  QvfileLoad load;
  Fileindex index;
  ASSERT_EQ(0, load.load_fileindex(path_, index));
  std::vector<ModuleItem> items;
  index.get_fileindex_moduleitems(items);
  std::string text;
  // Copies each index entry as <key:value> and changes only the key PAGE2. Its value still points
  // at the same page data, so page 12 is the old page 2 under a new number.
  for (ModuleItem& item : items) text += "<" + (item.key == "PAGE2" ? std::string("PAGE12") : item.key) + ":" +
                                         item.value + ">";
  std::string bytes = fileBytes(path_);
  // The new index starts where the old file ended. With a file of 5000 bytes, the length word goes
  // to 5000 and the text to 5004, and the last four bytes of the file hold 5000 so that a reader
  // finds this index first.
  const uint32_t site = static_cast<uint32_t>(bytes.size());
  bytes += le32(static_cast<uint32_t>(text.size())) + text + "tail" + le32(site);
  writeBytes(path_, bytes);
  // Confirms that the hand-written index is accepted, so a later failure points at the step and
  // not at the setup.
  ASSERT_TRUE(verify_file_useful(path_, false));
  // Taken after the new index is appended, since the step sees those bytes too.
  const std::string md5 = calculateFileMD5(path_);
  ASSERT_EQ(32u, md5.size());
  QvCommon common;
  ASSERT_EQ(0, QvfileUpdate().update_markfile_v9(&common, path_, "none"));
  Filefeature f;
  ASSERT_EQ(0, load.load_filefeature(path_, f));
  EXPECT_EQ(md5 + "FILEID0000", f.FILE_ID);
  PagefeatureReadFlag flags;
  flags.set_all(true);
  for (int n : {1, 12}) {
    Pagefeature p;
    ASSERT_EQ(0, load.load_pagefeature(path_, p, n, flags));
    EXPECT_EQ(md5 + "PAGEID" + padding_zero_page(n, true), p.PAGEID);
  }
  Fileindex after;
  ASSERT_EQ(0, load.load_fileindex(path_, after));
  std::vector<ModuleItem> dirty;
  after.assort_fileindex_moduleitem(dirty, "DIRTY");
  ASSERT_EQ(1u, dirty.size());
  EXPECT_EQ("0", dirty[0].value);
}

// Damage may or may not hit something the step needs, so no fixed code is expected. The rule is
// all or nothing: code 0 comes with a file that verifies, any other code with the input unchanged,
// and neither leaves a side file.
TEST_F(MarkUpdateTest, CutOffAndMutatedOldFilesEndWithACode) {
  for (const MarkStep& s : markSteps()) {
    SCOPED_TRACE(s.number);
    const std::string old = buildMark(path_, s, markPages());
    const std::vector<std::string> inputs = damagedCopies(old, 11u * static_cast<uint32_t>(s.number), 17, 16);
    for (const std::string& input : inputs) {
      // Written anew for each input because a successful run replaces the file.
      writeBytes(path_, input);
      QvCommon common;
      const int rc = s.run(&common, path_);
      EXPECT_FALSE(pathExists(path_ + ".update"));
      if (rc == 0) {
        EXPECT_TRUE(verify_file_useful(path_, false));
      } else {
        EXPECT_EQ(input, fileBytes(path_)) << rc;
      }
    }
  }
}
