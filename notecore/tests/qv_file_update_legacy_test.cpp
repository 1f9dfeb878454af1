// Upgrades of the note versions before "QV_FILE_VER_20200007": the stroke
// readers of the four earlier record layouts (erasing replayed, gray codes,
// five-star marks, clear markers, erasing groups, damaged blocks) and the
// four steps that rewrite those files in "QV_FILE_VER_20200007".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_md5.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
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

// Ordered by layout number, because the tests look versions up as kVersions[layout - 1]: layout 3
// is "QV_FILE_VER_20200005". Adding or moving an entry shifts that mapping.
const char* const kVersions[] = {"QV_FILE_VER_20200001", "QV_FILE_VER_20200003", "QV_FILE_VER_20200005",
                                 "QV_FILE_VER_20200006"};

// The eight points run right and down from (x, y) to (x + 84, y + 35), so pen(100, 100) ends at
// (184, 135). Two calls with the same x and y give the same path, which is how the tests lay a
// white copy exactly over a black stroke. Colour doubles as a label by which the tests recognise
// strokes after reading.
TrailContainer pen(int x, int y, int colour = 0, int penType = 1) {
  std::vector<cv::Point> points;
  for (int i = 0; i < 8; ++i) points.emplace_back(x + 12 * i, y + 5 * i);
  TrailContainer t = testsupport::digitiserPenStroke(points, 1);
  t.penColor = colour;
  t.penType = penType;
  t.m_thickness = 600;
  return t;
}

// The predictName is what marks the stroke as a five-star mark. The thickness differs from the 600
// of pen(), so a check can tell whether a reader kept it or redrew the mark thin.
TrailContainer fivestar(int layer) {
  TrailContainer t = pen(700, 300);
  t.rrd.predictName = "fiveStarsSignal";
  t.layer = layer;
  t.m_thickness = 900;
  return t;
}

// The page's stroke block site (TOTALPATH, or in version 1 the layer's
// LAYERPATH) in the fixture file.
int strokeSite(const std::string& path, int page, const char* layer) {
  // Returns -1 if the page or the named layer does not load, so callers can skip a layer the
  // fixture leaves out. A null layer asks for the page's common block, which layouts 2 to 4 use.
  QvfileLoad load;
  Pagefeature p;
  if (load.fetch_pagefeature_old1(path, p, page) != 0) return -1;
  if (layer == nullptr) return p.TOTALPATH;
  Layerfeature l;
  if (load.load_layerfeature(path, l, p, layer) != 0) return -1;
  return l.LAYERPATH;
}

// Reads the first page's strokes with the reader of the version.
int readPageStrokes(const std::string& path, int layout, std::vector<TrailContainer>& out, QvCommon* common = nullptr) {
  // Layout 1 stores strokes per layer, so its reader runs once for each layer, always in the order
  // main, 1, 2, 3, and adds to the same vector. The first code other than 0 ends the loop. The
  // other layouts need one read of the page block and ignore the common argument.
  QvfileUpdate u;
  int count = -1;
  if (layout == 1) {
    const char* names[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};
    for (int l = 0; l < 4; ++l) {
      const int site = strokeSite(path, 1, names[l]);
      if (site < 0) continue;
      const int rc = u.read_path_data_v1(common, path, site, l, out, count);
      if (rc != 0) return rc;
    }
    return 0;
  }
  const int site = strokeSite(path, 1, nullptr);
  if (layout == 2) return u.read_path_data_v2(path, site, out, count);
  if (layout == 3) return u.read_path_data_v3(path, site, out, count);
  return u.read_path_data_v4(path, site, out, count);
}

// A loop over versions or layouts writes each new file to the same path_, so a file has to be read
// before the next round replaces it.
class LegacyUpdateTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("old.note");
  }
  std::string path_;
};

}  // namespace

TEST_F(LegacyUpdateTest, ReadersReplayTheStoredErasing) {
  for (const char* version : kVersions) {
    SCOPED_TRACE(version);
    const int layout = legacyLayoutOf(version);
    LegacyPage page;
    TrailContainer erased = pen(100, 100);
    // Layouts 3 and 4 carry the erasing in the stroke's own status, so it must be set here. In
    // layouts 1 and 2 the status stays 0 and the reader has to find out from the eraser that the
    // stroke is gone.
    erased.m_trailStatus = layout >= 3 ? -1 : 0;  // later versions store the erasing
    // An eraser is the area its closed path holds.
    TrailContainer eraser = testsupport::digitiserPenStroke({{80, 80}, {220, 80}, {220, 160}, {80, 160}, {80, 82}}, 1);
    eraser.penType = 3;
    // The white stroke has the same points as this black one and comes after it, which makes it an
    // erasing copy in layouts 1 and 2.
    TrailContainer hidden = pen(400, 600);
    TrailContainer white = pen(400, 600, 255);
    page.layers[0] = {erased, eraser, hidden, white, pen(200, 900, -102), pen(200, 1200, -101), fivestar(0)};
    page.layers[1] = {fivestar(1)};
    buildLegacyNote(path_, version, {page});
    std::vector<TrailContainer> got;
    ASSERT_EQ(0, readPageStrokes(path_, layout, got));
    std::vector<int> colours;
    std::vector<int> pens;
    for (size_t i = 0; i < got.size(); ++i) {
      colours.push_back(got[i].penColor);
      pens.push_back(got[i].penType);
    }
    if (layout <= 2) {
      // The eraser took the stroke before it and stays, marked; the white
      // copy took the stroke under it and itself.
      EXPECT_EQ((std::vector<int>{0, 80, 48, 0, 0}), colours);
      EXPECT_EQ((std::vector<int>{3, 1, 1, 5, 1}), pens);  // a drawn five-star mark is a marker
      // The value -2 in preNum is the mark on an eraser that stays in the list after its effect
      // has been replayed.
      EXPECT_EQ(-2, got[0].preNum);
      EXPECT_EQ(100, got[3].m_thickness);  // the main-layer five-star mark redrawn thin
      EXPECT_EQ(900, got[4].m_thickness);
      EXPECT_EQ(1, got[4].layer);
      EXPECT_EQ(0, got[4].m_trailNumInPage);  // numbered within its layer
    } else {
      // Stored erasing only: the erased stroke and the eraser are dropped.
      EXPECT_EQ((std::vector<int>{0, 255, 80, 48, 0, 0}), colours);
      EXPECT_EQ(900, got[4].m_thickness);
      // Numbering runs through the page here: the mark on LAYER1 is number 5, where layouts 1 and
      // 2 start each layer again from 0.
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(static_cast<int>(i), got[i].m_trailNumInPage);
    }
  }
}

TEST_F(LegacyUpdateTest, ClearMarkersAndWhiteCopies) {
  struct Case {
    const char* name;
    std::vector<TrailContainer> strokes;
    std::vector<int> colours;
  };
  TrailContainer marker = pen(50, 50);
  // A preNum of -3 turns an ordinary stroke into a clear marker. It removes what comes before it
  // in the layer and does not come back itself, so black, marker, colour 7 reads as just 7.
  marker.preNum = -3;
  // Each row lists strokes in drawing order and the colours that must remain. The order decides:
  // black then white leaves nothing, while white then black leaves the black, because a white copy
  // acts only on what is already there.
  const Case cases[] = {
      {"before a clear marker nothing counts", {pen(10, 10), marker, pen(20, 400, 7)}, {7}},
      {"a clear marker last empties the layer", {pen(10, 10), marker}, {}},
      {"white after black hides both", {pen(300, 300), pen(300, 300, 255)}, {}},
      {"white before black keeps the black", {pen(300, 300, 255), pen(300, 300)}, {0}},
      {"three white copies keep the last", {pen(300, 300, 255), pen(300, 300, 255), pen(300, 300, 255)}, {255}},
  };
  // Only these two layouts replay erasing on reading; layouts 3 and 4 go by the stored status, so
  // the expected lists would not hold for them.
  for (int layout : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " layout " + std::to_string(layout));
      LegacyPage page;
      page.layers[0] = c.strokes;
      buildLegacyNote(path_, kVersions[layout - 1], {page});
      std::vector<TrailContainer> got;
      ASSERT_EQ(0, readPageStrokes(path_, layout, got));
      std::vector<int> colours;
      for (const TrailContainer& t : got) colours.push_back(t.penColor);
      EXPECT_EQ(c.colours, colours);
    }
  }
}

TEST_F(LegacyUpdateTest, WhiteStrokesOfErasingGroupsAreDropped) {
  TrailContainer black = pen(100, 100);
  TrailContainer groupWhite = pen(500, 500, 255);
  // The group is what makes the difference: in the replay test above, layouts 3 and 4 keep a white
  // stroke on which no group was set.
  groupWhite.m_groupNum = 5;
  groupWhite.m_groupNest = 1;
  TrailContainer eraser = pen(900, 900, 0, 3);
  for (int layout : {3, 4}) {
    SCOPED_TRACE(layout);
    LegacyPage page;
    page.layers[0] = {black, groupWhite};
    buildLegacyNote(path_, kVersions[layout - 1], {page});
    std::vector<TrailContainer> got;
    ASSERT_EQ(0, readPageStrokes(path_, layout, got));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0, got[0].penColor);
  }
}

TEST_F(LegacyUpdateTest, DamagedBlocksEndTheReadWithTheirCode) {
  std::vector<TrailContainer> got;
  // A starting value no read here would produce, so that finding 7 afterwards proves the count was
  // not written.
  int count = 7;
  QvfileUpdate u;
  EXPECT_EQ(0, u.read_path_data_v2(path_, 0, got, count));  // site 0 reads nothing, not even the file
  EXPECT_EQ(7, count);
  for (int layout = 1; layout <= 4; ++layout) {
    SCOPED_TRACE(layout);
    // One file holds three blocks one after another, sound, undecodable and oversized. Each site
    // is the builder's size just before its block is added, which is the offset at which the block
    // starts.
    NoteFileBuilder b("note", kVersions[layout - 1]);
    const std::string good = legacyStrokeBlock({pen(10, 10), pen(300, 300)}, layout);
    std::string undecodable = legacyStrokeBlock({pen(10, 10)}, layout);
    // The point count of the one record claims more points than it holds.
    const size_t countAt = (layout <= 2 ? 4 : 8) + 4 + 208 + (layout == 1 ? 4 : 0) + 4;
    undecodable.replace(countAt, 4, le32(1000));
    // The claimed stroke count of 2,147,483,632 still fits a positive int, so a check for negative
    // counts alone would let it through. Layouts 3 and 4 also need a length field in front.
    const std::string hugeCount = (layout <= 2 ? "" : le32(12)) + le32(0x7ffffff0u) + le32(0);
    const uint32_t goodSite = b.size();
    b.raw(good);
    const uint32_t badSite = b.size();
    b.raw(undecodable);
    const uint32_t hugeSite = b.size();
    b.raw(hugeCount);
    b.writeTo(path_);
    // Each call starts with an empty vector and its own QvCommon, so no read can depend on the
    // result of the one before.
    auto read = [&](int site) {
      std::vector<TrailContainer> out;
      int n = 0;
      QvCommon common;
      if (layout == 1) return u.read_path_data_v1(&common, path_, site, 0, out, n);
      if (layout == 2) return u.read_path_data_v2(path_, site, out, n);
      if (layout == 3) return u.read_path_data_v3(path_, site, out, n);
      return u.read_path_data_v4(path_, site, out, n);
    };
    EXPECT_EQ(0, read(static_cast<int>(goodSite)));
    // The two codes separate the failures: 46 is a record that does not decode inside a readable
    // block, and 17 a block whose count or extent does not fit the file.
    EXPECT_EQ(46, read(static_cast<int>(badSite)));
    EXPECT_EQ(17, read(static_cast<int>(hugeSite)));
    // Two bytes are left at this site, too few for a four-byte field.
    EXPECT_EQ(17, read(static_cast<int>(b.size()) - 2));  // beyond the end
    // Every cut of the file ends the read of the good block with a code.
    for (size_t cut = goodSite; cut < badSite; ++cut) {
      writeBytes(path_, b.bytes().substr(0, cut));
      const int rc = read(static_cast<int>(goodSite));
      EXPECT_TRUE(rc == 17) << cut << " gives " << rc;
    }
  }
}

TEST_F(LegacyUpdateTest, FirstVersionReaderStopsWhenCancelled) {
  LegacyPage page;
  page.layers[0] = {pen(10, 10)};
  buildLegacyNote(path_, kVersions[0], {page});
  QvCommon common;
  // The request is set before the read starts, so the reader must notice it ahead of the first
  // stroke. Of the four early readers only this one takes a QvCommon, so it alone can stop with
  // 52.
  common.STOP_FILE_UPDATE = true;
  std::vector<TrailContainer> got;
  EXPECT_EQ(52, readPageStrokes(path_, 1, got, &common));
  EXPECT_TRUE(got.empty());
}

// ---- Steps -------------------------------------------------------------------------

namespace {

// Step n takes the file from the version of layout n straight to "QV_FILE_VER_20200007"; the four
// steps are not run one after another.
int runStep(int layout, QvCommon* common, const std::string& path) {
  QvfileUpdate u;
  switch (layout) {
    case 1: return u.update_file_v1(common, path);
    case 2: return u.update_file_v2(common, path);
    case 3: return u.update_file_v3(common, path);
    default: return u.update_file_v4(common, path);
  }
}

// The colours 30, 0, 60 and 90 identify the strokes of the first page in the order the steps
// should write them. That page has LAYER3 but not LAYER2, and the second has no LAYER1, so the
// tests can check that a missing layer stays missing and a gap does not move the layer after it.
std::vector<LegacyPage> twoPages() {
  LegacyPage first;
  first.layers[0] = {pen(100, 100, 30), fivestar(0)};
  first.layers[1] = {pen(300, 300, 60)};
  first.present[3] = true;
  first.layers[3] = {pen(500, 500, 90)};
  // The stored mark starts at x 1, away from where the drawn five-star stroke starts, so a test
  // can tell a kept list from one rebuilt out of the strokes.
  first.fivestars = {"1,2,3,4,5,6,7,8,9,10,1"};
  LegacyPage second;
  second.present[1] = false;
  return {first, second};
}

}  // namespace

TEST_F(LegacyUpdateTest, EveryEarlyVersionUpgradesToVersion7WithItsStrokes) {
  for (int layout = 1; layout <= 4; ++layout) {
    SCOPED_TRACE(kVersions[layout - 1]);
    buildLegacyNote(path_, kVersions[layout - 1], twoPages());
    std::vector<TrailContainer> expected;
    // The expected strokes must be read now, because the step replaces the file at path_ and the
    // early reader no longer fits the result.
    ASSERT_EQ(0, readPageStrokes(path_, layout, expected));
    QvCommon common;
    ASSERT_EQ(0, runStep(layout, &common, path_));
    // The first 24 bytes are the four-letter type followed by the 20-character version.
    EXPECT_EQ("noteQV_FILE_VER_20200007", fileBytes(path_).substr(0, 24));
    EXPECT_FALSE(pathExists(path_ + ".update"));
    ASSERT_TRUE(verify_file_useful(path_, false));
    // The page counter ends at 2, the number of pages in the file, the empty one included.
    EXPECT_EQ(2u, common.UPDATE_PAGE.load());

    QvfileLoad load;
    Pagefeature p;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    ASSERT_EQ(0, load.load_pagefeature(path_, p, 1, flags));
    ASSERT_EQ(expected.size(), p.trails.size());
    // Main layer first, then LAYER1 and LAYER3, numbered in that order.
    const std::vector<int> colours = {30, 0, 60, 90};
    for (size_t i = 0; i < p.trails.size(); ++i) {
      EXPECT_EQ(colours[i], p.trails[i].penColor) << i;
      EXPECT_EQ(static_cast<int>(i), p.trails[i].m_trailNumInPage);
      EXPECT_EQ(expected[i].m_points, p.trails[i].m_points);
    }
    // Steps 1 to 3 rebuild the five-star list from the strokes; step 4 keeps
    // the stored one.
    ASSERT_EQ(1u, p.fivestars.size());
    if (layout <= 3) {
      EXPECT_EQ(p.trails[1].m_points[0].x, p.fivestars[0].points[0].x);
    } else {
      EXPECT_EQ(1, p.fivestars[0].points[0].x);
    }
    EXPECT_GT(p.MAINLAYER, 0);
    EXPECT_GT(p.LAYER1, 0);
    // A site of 0 stands for a layer the page does not have, so the step must not invent an empty
    // LAYER2 on the way.
    EXPECT_EQ(0, p.LAYER2);
    EXPECT_GT(p.LAYER3, 0);
    Layerfeature l;
    ASSERT_EQ(0, load.load_layerfeature(path_, l, p, "MAINLAYER"));
    EXPECT_EQ(0, l.LAYERPATH);  // the strokes moved to the page's block
    Pagefeature second;
    ASSERT_EQ(0, load.load_pagefeature(path_, second, 2, flags));
    EXPECT_TRUE(second.trails.empty());
    EXPECT_EQ(0, second.LAYER1);
    Fileindex index;
    ASSERT_EQ(0, load.load_fileindex(path_, index));
    std::vector<ModuleItem> keywords;
    index.assort_fileindex_moduleitem(keywords, "KEYWORD_");
    EXPECT_EQ(1u, keywords.size());
  }
}

TEST_F(LegacyUpdateTest, CancelledOrUnreadableStepsRollBack) {
  for (int layout = 1; layout <= 4; ++layout) {
    SCOPED_TRACE(layout);
    const std::string old = buildLegacyNote(path_, kVersions[layout - 1], twoPages());
    QvCommon common;
    common.STOP_FILE_UPDATE = true;
    EXPECT_EQ(52, runStep(layout, &common, path_));
    EXPECT_EQ(old, fileBytes(path_));
    EXPECT_FALSE(pathExists(path_ + ".update"));
    // A stroke block that does not decode fails the step with 17.
    std::string damaged = old;
    // Layout 1 keeps its strokes under the layer, so the site comes from there; the later layouts
    // have it on the page.
    const int site = strokeSite(path_, 1, layout == 1 ? "MAINLAYER" : nullptr);
    // This must hold before the replace below: with a site of 0 or -1 the damage would land in the
    // header or throw, and the test would be about something else.
    ASSERT_GT(site, 0);
    // The stroke count comes first in the block of layouts 1 and 2, and after the four-byte length
    // in layouts 3 and 4.
    damaged.replace(static_cast<size_t>(site) + (layout <= 2 ? 0 : 4), 4, le32(0x7ffffff0u));
    writeBytes(path_, damaged);
    // The cancel request has to be gone before the second run, or 52 could hide the 17 of the
    // damaged block.
    common.STOP_FILE_UPDATE = false;
    EXPECT_EQ(17, runStep(layout, &common, path_));
    // Rolling back means restoring the bytes the step was given, damage included, and not
    // repairing them.
    EXPECT_EQ(damaged, fileBytes(path_));
  }
}

TEST_F(LegacyUpdateTest, CutOffAndMutatedOldFilesEndWithACode) {
  for (int layout : {1, 2, 3, 4}) {
    SCOPED_TRACE(layout);
    const std::string old = buildLegacyNote(path_, kVersions[layout - 1], twoPages());
    const std::vector<std::string> inputs = damagedCopies(old, 7u * static_cast<uint32_t>(layout), 23, 24);
    for (const std::string& input : inputs) {
      // Every input is written afresh, since a run that succeeds leaves an upgraded file at path_.
      writeBytes(path_, input);
      QvCommon common;
      const int rc = runStep(layout, &common, path_);
      EXPECT_FALSE(pathExists(path_ + ".update"));
      // Which code comes back depends on where the damage falls, so none is fixed. The rule is all
      // or nothing: 0 comes with a file that verifies, any other code with the input byte for
      // byte, and no ".update" file remains in either case.
      if (rc == 0) {
        EXPECT_TRUE(verify_file_useful(path_, false));
      } else {
        EXPECT_EQ(input, fileBytes(path_)) << rc;  // rolled back
      }
    }
  }
}

// ---- Readers of "QV_FILE_VER_20200007" to "QV_FILE_VER_20220011" --------------------------

namespace {

using LaterReader = int (QvfileUpdate::*)(std::string, int, std::vector<TrailContainer>&, int&);

// A page stroke block with its length field: the version-6 layout for the
// readers of versions 7 to 9, the current layout for the others.
std::string laterBlock(const std::vector<TrailContainer>& trails, bool current) {
  if (!current) return legacyStrokeBlock(trails, 4);
  const std::string payload = rawStrokePayload(static_cast<int32_t>(trails.size()), strokeBytes(trails));
  // The length counts the payload alone, without its own four bytes.
  return le32(static_cast<uint32_t>(payload.size())) + payload;
}

}  // namespace

TEST_F(LegacyUpdateTest, LaterReadersConvertMarkersOrCompleteTitles) {
  struct Case {
    const char* name;
    LaterReader reader;
    bool current;
  };
  // The last column picks the record layout of the block: the older one for v5 and v9, the current
  // one for v10 and v11. The wrong choice would fail in the decoding and say nothing about the
  // conversions.
  const Case cases[] = {{"v5", &QvfileUpdate::read_path_data_v5, false},
                        {"v9", &QvfileUpdate::read_path_data_v9, false},
                        {"v10", &QvfileUpdate::read_path_data_v10, true},
                        {"v11", &QvfileUpdate::read_path_data_v11, true}};
  // Marker pen 11 with the even colour 48: v5, v9 and v10 must return 49, while v11 leaves the
  // colour alone and completes the title instead.
  TrailContainer marker = pen(10, 10, 48, 11);
  TrailContainer title = pen(10, 10);
  // A title stroke consists of two opposite corners, here a box at (100, 200) that is 200 wide and
  // 60 high.
  title.m_points = {{100, 200}, {300, 260}};
  // Replacing the points leaves the per-point lists at the old length, so they are cut to two
  // entries to match.
  title.pressures.resize(2);
  title.angles.resize(2);
  title.flagDraw.resize(2);
  title.m_trailType = 1000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool v11 = std::string(c.name) == "v11";
    NoteFileBuilder b("note", "QV_FILE_VER_20220011");
    const uint32_t site = b.size();
    b.raw(laterBlock({marker, title, pen(40, 40)}, c.current));
    const uint32_t empty = b.size();
    b.raw(laterBlock({}, c.current));
    std::string bad = laterBlock({marker, title, pen(40, 40)}, c.current);
    const uint32_t badSite = b.size();
    // The length field still states the full size, and the four bytes added after the block do not
    // make up for the 30 removed. Depending on how a reader checks, it meets a block that does not
    // fit or a record that does not decode, which is why both 17 and 46 are accepted.
    bad.resize(bad.size() - 30);  // the third record cut inside, its length kept
    b.raw(bad);
    b.raw(le32(0));
    b.writeTo(path_);
    QvfileUpdate u;
    std::vector<TrailContainer> got;
    int count = 9;
    EXPECT_EQ(0, (u.*c.reader)(path_, 0, got, count));
    // Site 0 means no block, so the count stays at its starting 9. The empty block below is a real
    // block with no strokes and does set it to 0.
    EXPECT_EQ(9, count);
    EXPECT_EQ(0, (u.*c.reader)(path_, static_cast<int>(empty), got, count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(0, (u.*c.reader)(path_, static_cast<int>(site), got, count));
    ASSERT_EQ(3, count);
    EXPECT_EQ(v11 ? 48 : 49, got[0].penColor);
    EXPECT_EQ(v11 ? 400 : 0, got[1].m_copy);
    if (v11) {
      // The expected box is computed with the same axis conversion from the title's corners. The
      // lower right corner is inclusive, hence the -1 on the bottom edge.
      const cv::Rect r = cvtRectAxes_rUp0_2_lUp0(cv::Rect(100, 200, 200, 60));
      EXPECT_EQ(r.x, got[1].rrd.upLeftPointX);
      EXPECT_EQ(r.y + r.height - 1, got[1].rrd.downRightPointY);
      EXPECT_NE("none", got[1].m_linkInfo);
    }
    // Emptied here so that the size after the failed read counts only strokes from that read.
    got.clear();
    const int rc = (u.*c.reader)(path_, static_cast<int>(badSite), got, count);
    EXPECT_TRUE(rc == 17 || rc == 46) << rc;
    // On a record that does not decode, v11 gives up the whole block. In the other outcomes the
    // two strokes before the damaged one stay in the vector although the reader returns an error,
    // so a caller has to look at the code and not at the vector.
    if (v11 && rc == 46) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(0, count);
    } else {
      EXPECT_EQ(2u, got.size());
    }
    // The site of the final four zero bytes: a length field with no stroke count behind it.
    EXPECT_EQ(17, (u.*c.reader)(path_, static_cast<int>(b.size()) - 4, got, count));
  }
}

// ---- Steps of "QV_FILE_VER_20200007" to "QV_FILE_VER_20220011" ---------------------------

TEST(LayerSequenceFix, NamesTheBackground) {
  // "none" is replaced as a whole and "nolayer" is left alone. Otherwise BGLAYER is added at the
  // end, without a second comma when the list already ends in one, and a list that names it
  // anywhere stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"none", "BGLAYER"},
      {"nolayer", "nolayer"},
      {"MAINLAYER,LAYER1", "MAINLAYER,LAYER1,BGLAYER"},
      {"MAINLAYER,", "MAINLAYER,BGLAYER"},
      {"BGLAYER,MAINLAYER", "BGLAYER,MAINLAYER"},
      {"", ",BGLAYER"},
  };
  for (const auto& c : cases) {
    Pagefeature p;
    p.LAYERSEQ = c.first;
    normalize_layerseq_bglayer(p);
    EXPECT_EQ(c.second, p.LAYERSEQ) << c.first;
  }
}

TEST_F(LegacyUpdateTest, FirstVersionClimbsThroughTheMarkerAndBackgroundSteps) {
  LegacyPage page;
  page.layers[0] = {pen(100, 100, 30)};
  // The even colour 48 with pen 11 on LAYER1 is what the marker step has to convert; the pen
  // stroke on the main layer has nothing to change.
  TrailContainer marker = pen(300, 300, 48, 11);
  marker.layer = 1;
  page.layers[1] = {marker};
  std::vector<LegacyPage> pages = {page, LegacyPage()};
  buildLegacyNote(path_, kVersions[0], pages);
  QvCommon common;
  QvfileUpdate u;
  // The first step brings the file to "QV_FILE_VER_20200007", the version from which
  // update_file_v5 starts.
  ASSERT_EQ(0, u.update_file_v1(&common, path_));
  QvfileLoad load;
  Pagefeature before;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(0, load.load_pagefeature(path_, before, 1, flags));
  Layerfeature layer1Before;
  ASSERT_EQ(0, load.load_layerfeature(path_, layer1Before, before, "LAYER1"));
  // The compressed data is copied into a string before the next step, so the later comparison is
  // of contents and needs neither the old file nor its buffer.
  const std::string layer1Bytes(reinterpret_cast<char*>(layer1Before.m_compress_layer_data),
                                static_cast<size_t>(layer1Before.m_compress_layer_len));

  ASSERT_EQ(0, u.update_file_v5(&common, path_));
  EXPECT_EQ("noteQV_FILE_VER_20200008", fileBytes(path_).substr(0, 24));
  Pagefeature p;
  ASSERT_EQ(0, load.load_pagefeature(path_, p, 1, flags));
  ASSERT_EQ(2u, p.trails.size());
  EXPECT_EQ(49, p.trails[1].penColor);  // the marker colour moved to its odd code
  Layerfeature layer1;
  ASSERT_EQ(0, load.load_layerfeature(path_, layer1, p, "LAYER1"));
  // The layer with the marker is drawn anew from the strokes.
  EXPECT_NE(layer1Bytes, std::string(reinterpret_cast<char*>(layer1.m_compress_layer_data),
                                     static_cast<size_t>(layer1.m_compress_layer_len)));

  ASSERT_EQ(0, u.update_file_v6(&common, path_, "none"));
  // From version 8 this step goes directly to "QV_FILE_VER_20210009".
  EXPECT_EQ("noteQV_FILE_VER_20210009", fileBytes(path_).substr(0, 24));
  Pagefeature after;
  ASSERT_EQ(0, load.load_pagefeature(path_, after, 1, flags));
  // Read again in the short layout of these versions: the points, colours
  // and pens stay.
  ASSERT_EQ(p.trails.size(), after.trails.size());
  for (size_t i = 0; i < p.trails.size(); ++i) {
    EXPECT_EQ(p.trails[i].m_points, after.trails[i].m_points);
    EXPECT_EQ(p.trails[i].penColor, after.trails[i].penColor);
    EXPECT_EQ(p.trails[i].penType, after.trails[i].penType);
  }
  EXPECT_TRUE(verify_file_useful(path_, false));
}

TEST_F(LegacyUpdateTest, Version11GetsItsIdentifiersFromTheOldFile) {
  FixtureOptions o;
  o.pages = 3;
  o.strokes = 4;
  std::string bytes = buildFixtureNote(path_, o);
  // The fixture is relabelled as version 11 in place. Both version strings have 20 characters, so
  // the positions in the index remain right.
  bytes.replace(4, 20, "QV_FILE_VER_20220011");
  writeBytes(path_, bytes);
  // The digest has to be taken after the relabelling and before the step, because the new
  // identifiers are built from the old file's content and the step replaces that file.
  const std::string md5 = calculateFileMD5(path_);
  ASSERT_EQ(32u, md5.size());
  QvfileLoad load;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  Pagefeature old;
  ASSERT_EQ(0, load.load_pagefeature(path_, old, 2, flags));
  QvCommon common;
  ASSERT_EQ(0, QvfileUpdate().update_file_v9(&common, path_, "none"));
  EXPECT_EQ("noteQV_FILE_VER_20220013", fileBytes(path_).substr(0, 24));
  Filefeature f;
  ASSERT_EQ(0, load.load_filefeature(path_, f));
  EXPECT_EQ(md5 + "FILEID0000", f.FILE_ID);
  for (int n = 1; n <= 3; ++n) {
    Pagefeature p;
    ASSERT_EQ(0, load.load_pagefeature(path_, p, n, flags));
    // Page 2, for example, gets the 32 digits of the digest followed by "PAGEID0002".
    EXPECT_EQ(md5 + "PAGEID000" + std::to_string(n), p.PAGEID);
    // The old strokes were loaded for page 2 only, so the comparison below is limited to it.
    if (n != 2) continue;
    ASSERT_EQ(old.trails.size(), p.trails.size());
    for (size_t i = 0; i < p.trails.size(); ++i) {
      EXPECT_EQ(old.trails[i].m_trailNumInPage, p.trails[i].m_trailNumInPage);  // numbers kept
      // Title strokes are completed with their box; the others stay as stored.
      if (!is_titletrail(old.trails[i])) EXPECT_EQ(strokeBytes({old.trails[i]}), strokeBytes({p.trails[i]}));
    }
  }
  Fileindex index;
  ASSERT_EQ(0, load.load_fileindex(path_, index));
  std::vector<ModuleItem> dirty;
  index.assort_fileindex_moduleitem(dirty, "DIRTY");
  // The step must leave exactly one DIRTY entry, and its value is the text "0".
  ASSERT_EQ(1u, dirty.size());
  EXPECT_EQ("0", dirty[0].value);
}

TEST_F(LegacyUpdateTest, Version9AppliesItsWhiteLineErasers) {
  const notetest::WhiteEraserCrossing pair = notetest::whiteEraserCrossing();
  TrailContainer crossed = pair.crossed;
  TrailContainer white = pair.white;
  TrailContainer star = fivestar(0);
  // Pen 1 and a group are set so that the later checks show the step changing them: the mark must
  // come back with pen 5 and with group and nesting 0.
  star.penType = 1;
  star.m_groupNum = 4;
  star.m_groupNest = 2;
  TrailContainer stray = pen(900, 900);
  stray.layer = 6;
  LegacyPage page;
  page.layers[0] = {star, crossed, white, stray};
  // The stroke records of version 6 are also those of version 9, so a version 6 fixture serves as
  // version 9 once its header says so. The same page is used twice, which gives the step more than
  // one page to go through.
  std::string bytes = buildLegacyNote(path_, "QV_FILE_VER_20200006", {page, page});
  bytes.replace(4, 20, "QV_FILE_VER_20210009");
  writeBytes(path_, bytes);
  QvCommon common;
  ASSERT_EQ(0, QvfileUpdate().update_file_v7(&common, path_, "none"));
  EXPECT_EQ("noteQV_FILE_VER_20210010", fileBytes(path_).substr(0, 24));
  QvfileLoad load;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  Pagefeature p;
  ASSERT_EQ(0, load.load_pagefeature(path_, p, 1, flags));
  ASSERT_GE(p.trails.size(), 2u);
  EXPECT_EQ(5, p.trails[0].penType);  // the five-star mark
  EXPECT_EQ(0, p.trails[0].m_groupNum);
  EXPECT_EQ(0, p.trails[0].m_groupNest);
  int pieces = 0;
  for (const TrailContainer& t : p.trails) {
    EXPECT_NE(255, t.penColor);  // the eraser is gone
    EXPECT_NE(6, t.layer);       // and so is the stroke of no drawing layer
    // The split stroke stays behind its pieces, marked, as the engine keeps it.
    if (t.rrd.predictName == "fiveStarsSignal" || t.m_trailStatus < 0) continue;
    ++pieces;
    EXPECT_LT(t.m_points.size(), 20u) << "status " << t.m_trailStatus << " num " << t.m_trailNumInPage << " contours "
                                      << t.m_contoursSrc.size() << " pen " << t.penType << " colour " << t.penColor;
  }
  EXPECT_GE(pieces, 2);  // what the erase leaves on both sides

  // A cancel at a page rolls back and clears the flag.
  writeBytes(path_, bytes);
  common.STOP_FILE_UPDATE = true;
  EXPECT_EQ(52, QvfileUpdate().update_file_v7(&common, path_, "none"));
  EXPECT_FALSE(common.STOP_FILE_UPDATE.load());
  EXPECT_EQ(bytes, fileBytes(path_));
}

TEST_F(LegacyUpdateTest, Version10WithoutTitlesChangesOnlyItsHeader) {
  FixtureOptions o;
  o.pages = 2;
  o.strokes = 3;
  // Without titles the step has nothing to turn into strokes, and the whole file except the
  // version must come out byte for byte the same.
  o.titlesAndLinks = false;
  o.version = "QV_FILE_VER_20210010";
  const std::string old = buildFixtureNote(path_, o);
  ASSERT_EQ(0, QvfileUpdate().update_file_v8(nullptr, path_, "none"));
  std::string expected = old;
  expected.replace(4, 20, "QV_FILE_VER_20220011");
  EXPECT_EQ(expected, fileBytes(path_));
  EXPECT_FALSE(pathExists(path_ + ".update"));
  // A file whose index does not read is left alone.
  std::string broken = old;
  // Overwriting the last four bytes is enough to make the index unreadable while the header still
  // names version 10. The test asks for some code other than 0 and leaves open which.
  broken.replace(broken.size() - 4, 4, le32(0x00fffff0u));
  writeBytes(path_, broken);
  EXPECT_NE(0, QvfileUpdate().update_file_v8(nullptr, path_, "none"));
  EXPECT_EQ(broken, fileBytes(path_));
}

TEST_F(LegacyUpdateTest, Version10TitlesBecomeTitleStrokes) {
  FixtureOptions o;
  o.pages = 3;
  o.strokes = 4;
  o.oldPageBitmaps = true;
  o.version = "QV_FILE_VER_20210010";
  const std::string old = buildFixtureNote(path_, o);
  // The step replaces path_, yet the old main layers are needed afterwards for comparison, so they
  // are read from this copy.
  const std::string copy = dir_.file("copy.note");
  writeBytes(copy, old);
  QvfileLoad load;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  // Four entries let the page number serve as the index; entry 0 stays empty.
  std::vector<Pagefeature> before(4);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(0, load.load_pagefeature(path_, before[n], n, flags));
  QvCommon common;
  ASSERT_EQ(0, QvfileUpdate().update_file_v8(&common, path_, "none"));
  EXPECT_EQ("noteQV_FILE_VER_20220011", fileBytes(path_).substr(0, 24));
  EXPECT_FALSE(pathExists(path_ + ".update"));
  ASSERT_TRUE(verify_file_useful(path_, false));
  Fileindex index;
  ASSERT_EQ(0, load.load_fileindex(path_, index));
  // One title for each of the three pages, matching the one stroke that every page gains below.
  EXPECT_EQ(3, index.fetch_modulesiis_totalnum("TITLE_"));
  EXPECT_EQ(0, index.fetch_modulesiis_totalnum("LINKO_"));  // links are not carried by this step
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Pagefeature p;
    ASSERT_EQ(0, load.load_pagefeature(path_, p, n, flags));
    ASSERT_EQ(before[n].trails.size() + 1, p.trails.size());
    for (size_t i = 0; i < before[n].trails.size(); ++i) {
      EXPECT_EQ(before[n].trails[i].m_points, p.trails[i].m_points);
      EXPECT_EQ(before[n].trails[i].m_trailNumInPage, p.trails[i].m_trailNumInPage);  // numbers kept
    }
    // The title stroke is appended at the end, so the old strokes keep their index as well as
    // their number.
    const TrailContainer& title = p.trails.back();
    EXPECT_EQ(1000000, title.m_trailType);
    EXPECT_EQ(n, title.pageNum);
    EXPECT_EQ(get_max_trailnuminpage(before[n].trails), title.m_trailNumInPage);
    EXPECT_EQ(2u, title.m_points.size());
    EXPECT_NE(std::string::npos, p.LAYERSEQ.find("BGLAYER"));
    // The main layer is drawn anew with the title frame in it.
    Layerfeature oldMain;
    Layerfeature newMain;
    // The positions in before[n] belong to the old file, so they go with the copy, while those in
    // p go with the upgraded file.
    ASSERT_EQ(0, load.load_layerfeature(copy, oldMain, before[n], "MAINLAYER"));
    ASSERT_EQ(0, load.load_layerfeature(path_, newMain, p, "MAINLAYER"));
    EXPECT_NE(std::string(reinterpret_cast<char*>(oldMain.m_compress_layer_data),
                          static_cast<size_t>(oldMain.m_compress_layer_len)),
              std::string(reinterpret_cast<char*>(newMain.m_compress_layer_data),
                          static_cast<size_t>(newMain.m_compress_layer_len)));
  }
  // Cancelled at a page: the old file comes back and the flag stays set.
  writeBytes(path_, old);
  common.STOP_FILE_UPDATE = true;
  EXPECT_EQ(52, QvfileUpdate().update_file_v8(&common, path_, "none"));
  EXPECT_TRUE(common.STOP_FILE_UPDATE.load());
  EXPECT_EQ(old, fileBytes(path_));
  EXPECT_FALSE(pathExists(path_ + ".update"));
}

TEST(TitleStrokesForAPage, OnlyThePagesTitlesWithTheirCorners) {
  TrailContainer title;
  // Three things decide whether a title is taken: this stroke type, the page number and the
  // presence of both corners.
  title.m_trailType = 1000000;
  title.pageNum = 2;
  title.m_points = {{100, 100}, {300, 200}};
  TrailContainer cornerless = title;
  cornerless.m_points = {{5, 5}};
  TrailContainer other = title;
  other.pageNum = 1;
  // For page 2 the first fails on its page number and the second has a single point, so only the
  // last is added.
  std::vector<TrailContainer> titles = {other, cornerless, title};
  std::vector<TrailContainer> strokes(2);
  strokes[0].m_trailNumInPage = 0;
  strokes[1].m_trailNumInPage = 4;
  CIMAGESIZE size;
  size.width = 1404;
  size.height = 1872;
  bool added = false;
  add_title_trails_for_page(titles, strokes, size, 2, added, "T8");
  EXPECT_TRUE(added);
  ASSERT_EQ(3u, strokes.size());
  // One past the largest number 4, and not the stroke count 2, so that gaps in the numbering do
  // not lead to a number being used twice.
  EXPECT_EQ(5, strokes[2].m_trailNumInPage);
  add_title_trails_for_page(titles, strokes, size, 3, added, "T8");
  // The flag was true going in, so the function itself sets it to false when the page has no
  // title.
  EXPECT_FALSE(added);
  EXPECT_EQ(3u, strokes.size());
}

TEST_F(LegacyUpdateTest, Version10TitleRewriteFailingAWritePutsTheOldFileBack) {
  FixtureOptions o;
  o.pages = 2;
  o.strokes = 3;
  o.oldPageBitmaps = true;
  o.version = "QV_FILE_VER_20210010";
  const std::string old = buildFixtureNote(path_, o);
  // The failing write is moved from the start of the rewrite to well inside it. Each position must
  // still fall within the step's writes, or the failure would never happen and the expected 18
  // would not come back.
  for (int nth : {0, 3, 8, 20}) {
    SCOPED_TRACE(nth);
    writeBytes(path_, old);
    failOneOperation(QvIoOp::Write, nth);
    const int rc = QvfileUpdate().update_file_v8(nullptr, path_, "none");
    // The seam is taken out before the checks and before the next round writes the file again, so
    // that only the step itself meets the failure.
    qv_set_io_seam(nullptr);
    EXPECT_EQ(18, rc);
    EXPECT_EQ(old, fileBytes(path_));
    EXPECT_FALSE(pathExists(path_ + ".update"));
  }
}
