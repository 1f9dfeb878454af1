// Layer info, layer removal and layer merge; page comparison.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"

using namespace notetest;
using testsupport::FileLogCapture;

namespace {

// Builds a new note file for each test and keeps its original bytes in old_, so a test can show
// that a call left the file untouched.
class LayerTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    old_ = buildFixtureNote(path_, FixtureOptions());
  }
  // Reloads page 1 from disk on each call, so checks see what was stored and not what a
  // QvfileChange object holds. EXPECT is used because gtest's ASSERT macros cannot be used in a
  // function that returns a value; after a failed load the test goes on with whatever pf contains.
  Pagefeature page() {
    Pagefeature pf;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(QvfileLoad().load_pagefeature(path_, pf, 1, flags), 0);
    return pf;
  }
  std::string path_;
  std::string old_;
};

TEST_F(LayerTest, LayerInfoIsStoredWithHashesOnce) {
  QvfileChange c;
  ASSERT_TRUE(c.set_page_layerinfo(path_, 1, "[{\"layerId\":1,\"name\":\"a\"}]"));
  // Colons are stored as hashes, while quotes, commas and brackets stay as given.
  EXPECT_EQ(page().LAYERINFO, "[{\"layerId\"#1,\"name\"#\"a\"}]");
  const std::string once = fileBytes(path_);
  // Capture starts after the first save, so the message can only come from the second. Unchanged
  // bytes alone would not tell a skipped save from a rewrite of the same content.
  FileLogCapture log;
  EXPECT_TRUE(c.set_page_layerinfo(path_, 1, "[{\"layerId\":1,\"name\":\"a\"}]"));
  EXPECT_TRUE(log.contains("same layerinfo, no need save, return directly"));
  EXPECT_EQ(fileBytes(path_), once);
  EXPECT_FALSE(c.set_page_layerinfo(path_, 4, "x"));
}

TEST_F(LayerTest, LayerInfoAndOrder) {
  QvfileChange c;
  const Pagefeature before = page();
  // 1 means that info and order both match the page already, so nothing is written. The info
  // matches although it is passed with a colon and stored with a hash.
  EXPECT_EQ(c.set_page_layerinfo_layerseq(path_, 1, "[{\"layerId\":0}]", before.LAYERSEQ), 1);
  EXPECT_EQ(fileBytes(path_), old_);
  // A new order alone is enough to cause a save, which returns 0.
  EXPECT_EQ(c.set_page_layerinfo_layerseq(path_, 1, "[{\"layerId\":0}]", "LAYER1,MAINLAYER"), 0);
  EXPECT_EQ(page().LAYERSEQ, "LAYER1,MAINLAYER");
  EXPECT_EQ(readPage(path_, 1, 1404, 1872).strokes, readPage(path_, 1, 1404, 1872).strokes);
  EXPECT_EQ(c.set_page_layerinfo_layerseq(dir_.file("missing"), 1, "x", "y"), -1);
  // Page numbers start at 1, so page 0 fails with -1 just as a missing file does.
  EXPECT_EQ(c.set_page_layerinfo_layerseq(path_, 0, "x", "y"), -1);
}

TEST_F(LayerTest, RemoveLayerClearsTheSiteAndTheImage) {
  QvCommon common;
  CIMAGE* bg = common.determine_cimage("BGLAYER", 4, 1000);
  // Any value other than 255 would do here; it makes the later whitening visible.
  setCimageValue(bg, 3);
  const Pagefeature before = page();
  ASSERT_EQ(underFileLock(path_, [&] { return QvfileChange().remove_layer_of_page(&common, path_, 1, "BGLAYER"); }),
            0);
  const Pagefeature after = page();
  EXPECT_EQ(after.BGLAYER, 0);
  // Only the removed layer's own field goes to 0. The layer also stays listed in LAYERINFO and
  // LAYERSEQ, because removal clears content and not the layer's entry.
  EXPECT_EQ(after.MAINLAYER, before.MAINLAYER);
  EXPECT_EQ(after.LAYERINFO, before.LAYERINFO);
  EXPECT_EQ(after.LAYERSEQ, before.LAYERSEQ);
  EXPECT_EQ(bg->p[0], 255);
  EXPECT_TRUE(verify_file_useful(path_, false));
  // Failures leave the file and the image alone.
  setCimageValue(bg, 3);
  const std::string now = fileBytes(path_);
  EXPECT_EQ(QvfileChange().remove_layer_of_page(&common, path_, 7, "BGLAYER"), 14);
  failOneOperation(QvIoOp::Write, 1);
  EXPECT_EQ(QvfileChange().remove_layer_of_page(&common, path_, 1, "LAYER1"), 18);
  // Taken out before the file is read back, so the checks below run on normal file access.
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), now);
  EXPECT_EQ(bg->p[0], 3);
}

TEST_F(LayerTest, MergeMovesLiveStrokesWithAControlStroke) {
  QvCommon common;
  MACHINETYPE = 4;
  common.PAGETRAILS = fixtureStrokes(1, 12);
  common.PAGETRAILS[5].m_trailStatus = -99;  // layer 1, not live
  // Must be read before the merge adds strokes: n is the number that the first copy will get.
  int n = get_max_trailnuminpage(common.PAGETRAILS);
  std::vector<int> moved;
  for (const TrailContainer& t : common.PAGETRAILS) {
    if (t.layer == 1 && t.m_trailStatus >= 0) moved.push_back(t.m_trailNumInPage);
  }
  // With nothing to move, the loops over the copies would pass without checking anything.
  ASSERT_FALSE(moved.empty());
  const size_t count = common.PAGETRAILS.size();
  CIMAGE* src = common.determine_cimage("LAYER1", 4, 1000);
  setCimageValue(src, 0);
  // Read before the merge replaces it on the page; the control stroke has to carry this old order.
  const std::string oldSeq = page().LAYERSEQ;
  ASSERT_EQ(underFileLock(path_, [&] {
              return QvfileChange().merge_layers(&common, path_, 1, "LAYER1", "MAINLAYER", "[{\"a\":1}]", "MAINLAYER");
            }),
            0);
  EXPECT_EQ(src->p[0], 255);
  EXPECT_EQ(common.REFUNDLIST.size(), 1u);
  // The originals stay in the list, followed by one copy per moved stroke and then the control
  // stroke. Copy i is therefore found at index count + i.
  ASSERT_EQ(common.PAGETRAILS.size(), count + moved.size() + 1);
  std::vector<int32_t> control;
  for (size_t i = 0; i < moved.size(); ++i) {
    const TrailContainer& copy = common.PAGETRAILS[count + i];
    EXPECT_EQ(copy.layer, 0);
    EXPECT_EQ(copy.m_trailStatus, 0);
    EXPECT_EQ(copy.m_trailNumInPage, n + static_cast<int>(i));
    // Numbers are kept in pairs, new before old. If n were 13 and strokes 2 and 10 moved, the list
    // would be 13, 2, 14, 10.
    control.push_back(n + static_cast<int>(i));
    control.push_back(moved[i]);
  }
  for (const TrailContainer& t : common.PAGETRAILS) {
    // Source strokes are not erased but end with a negative status, including the one that was
    // already at -99 and got no copy.
    if (t.layer == 1) EXPECT_LT(t.m_trailStatus, 0);
  }
  const TrailContainer& merge = common.PAGETRAILS.back();
  EXPECT_EQ(merge.m_copy, 800);
  EXPECT_EQ(merge.penType, 4);
  EXPECT_EQ(merge.trailNum, -6);
  EXPECT_EQ(merge.m_trailNumInPage, n + static_cast<int>(moved.size()));
  EXPECT_EQ(merge.m_controlNums, control);
  base64 b;
  // Six base64 fields, each closed by a comma: source, target, old info, old order, new info, new
  // order. Base64 text contains no comma, so an order such as LAYER1,MAINLAYER cannot break the
  // split. The old info is in its stored form with hashes, the new info as passed in with colons.
  EXPECT_EQ(merge.m_customString, b.encode("LAYER1") + "," + b.encode("MAINLAYER") + "," +
                                      b.encode("[{\"layerId\"#0}]") + "," + b.encode(oldSeq) + "," +
                                      b.encode("[{\"a\":1}]") + "," + b.encode("MAINLAYER") + ",");
  EXPECT_EQ(page().LAYERINFO, "[{\"a\"#1}]");
  EXPECT_EQ(page().LAYERSEQ, "MAINLAYER");
}

TEST_F(LayerTest, MergeOfAnEmptyLayerAndIntoNoLayer) {
  QvCommon common;
  common.PAGETRAILS = fixtureStrokes(1, 3);  // layers 0, 1, 2
  // No stroke lies on layer 3, yet the merge succeeds and still adds its control stroke, so 3
  // strokes become 4.
  ASSERT_EQ(QvfileChange().merge_layers(&common, path_, 1, "LAYER3", "MAINLAYER", "[]", "MAINLAYER"), 0);
  EXPECT_EQ(common.PAGETRAILS.size(), 4u);
  EXPECT_TRUE(common.PAGETRAILS.back().m_controlNums.empty());
  CIMAGE* src = common.determine_cimage("LAYER2", MACHINETYPE, common.ROTATION_TYPE);
  setCimageValue(src, 0);
  const std::string before = fileBytes(path_);
  // Layer names are case-sensitive: the lower-case target is refused with 17.
  EXPECT_EQ(QvfileChange().merge_layers(&common, path_, 1, "LAYER2", "mainlayer", "[]", "X"), 17);
  EXPECT_EQ(src->p[0], 255);  // whitened before the failure
  // A failed merge keeps the file as it was but not the image in memory, unlike the failed
  // removals tested above.
  EXPECT_EQ(fileBytes(path_), before);
  EXPECT_EQ(QvfileChange().merge_layers(&common, path_, 5, "LAYER2", "MAINLAYER", "[]", "X"), 3);
}

class CompareTest : public DurableWriteTest {
 protected:
  std::string make(const std::string& name, const FixtureOptions& o) {
    const std::string path = dir_.file(name);
    buildFixtureNote(path, o);
    return path;
  }
};

TEST_F(CompareTest, ComparesStrokesKeywordsAndTemplates) {
  FixtureOptions o;
  const std::string a = make("a.note", o);
  const std::string same = make("b.note", o);
  FixtureOptions md5 = o;
  md5.pageStyleMd5 = "ff00";
  const std::string otherStyle = make("c.note", md5);
  FixtureOptions words = o;
  words.keywordPrefix = "other";
  const std::string otherWords = make("d.note", words);
  FixtureOptions fewer = o;
  fewer.strokes = 11;
  const std::string otherStrokes = make("e.note", fewer);
  QvCommon common;
  QvfileChange c;
  struct Case {
    std::string path;
    bool trails, keywords, bglayer;
  };
  // Each variant differs from the first note in one option and turns exactly one result false. The
  // true return only says that the comparison ran. The 11-stroke note must stay last, since the
  // size check after the loop counts its strokes.
  for (const Case& k : {Case{same, true, true, true}, Case{otherStyle, true, true, false},
                        Case{otherWords, true, false, true}, Case{otherStrokes, false, true, true}}) {
    SCOPED_TRACE(k.path);
    bool t = false, kw = false, bg = false;
    ASSERT_TRUE(c.compare_note_pages(&common, a, k.path, 1, t, kw, bg));
    EXPECT_EQ(t, k.trails);
    EXPECT_EQ(kw, k.keywords);
    EXPECT_EQ(bg, k.bglayer);
  }
  // The context holds the second file's page.
  EXPECT_EQ(common.PAGETRAILS.size(), 11u);
  // A missing page: false, all outputs false.
  bool t = true, kw = true, bg = true;
  // The outputs start as true, so this shows that the call resets them even when it fails.
  EXPECT_FALSE(c.compare_note_pages(&common, a, same, 2, t, kw, bg));
  EXPECT_FALSE(t || kw || bg);
}

TEST_F(CompareTest, StrokeComparisonLooksAtSixValues) {
  QvfileChange c;
  std::vector<TrailContainer> a = fixtureStrokes(1, 4);
  std::vector<TrailContainer> b = a;
  for (TrailContainer& t : b) t.m_points[0].x += 5;  // points differ: still equal
  EXPECT_TRUE(c.compare_trails(a, b));
  // Both lists still hold the same strokes, so this shows that they are compared position by
  // position.
  std::swap(b[0], b[1]);
  FileLogCapture log;
  EXPECT_FALSE(c.compare_trails(a, b));
  EXPECT_TRUE(log.contains("trail[0] not equal: m_trailNumInPage: 1 vs 2"));
  b.pop_back();
  EXPECT_FALSE(c.compare_trails(a, b));
  EXPECT_TRUE(log.contains("trails size not equal: 4 vs 3"));
  std::vector<TrailContainer> none1, none2;
  // Two empty lists count as equal.
  EXPECT_TRUE(c.compare_trails(none1, none2));
}

}  // namespace
