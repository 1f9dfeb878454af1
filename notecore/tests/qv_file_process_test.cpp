// Block writers of file rewrites: a rewrite driver built from them copies a
// fixture note into a new file that reads back equal; styles are copied once
// (or every one), the white style made anew; layer, background and stroke
// writers with their edge cases.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <cstdio>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/rewrite_driver.h"

using namespace notetest;
using testsupport::FileLogCapture;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

class RewriteTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    src_ = dir_.file("src.note");
    dst_ = dir_.file("dst.note");
    FixtureOptions o;
    o.pages = 3;
    old_ = buildFixtureNote(src_, o);
  }
  // A destination with its header, positioned for appending.
  FILE* openDestination() {
    FILE* fp = fopen(dst_.c_str(), "wb+");
    EXPECT_TRUE(write_headerstr_to_file(fp, "noteQV_FILE_VER_20260016"));
    return fp;
  }
  Pagefeature sourcePage(int n) {
    Pagefeature pf;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(QvfileLoad().load_pagefeature(src_, pf, n, flags), 0);
    return pf;
  }
  std::string src_;
  std::string dst_;
  std::string old_;
};

TEST_F(RewriteTest, RewrittenNoteReadsBackEqual) {
  for (const RewriteOptions& o : {RewriteOptions{false, false, true}, RewriteOptions{false, true, false}}) {
    SCOPED_TRACE(o.dedup);
    ASSERT_EQ(rewriteNote(src_, dst_, o), 0);
    EXPECT_EQ(fileBytes(src_), old_);
    EXPECT_TRUE(verify_file_useful(dst_, false));
    for (int page = 1; page <= 3; ++page) {
      const PageReadBack a = readPage(src_, page, W, H);
      const PageReadBack b = readPage(dst_, page, W, H);
      ASSERT_EQ(b.code, 0);
      EXPECT_EQ(a.layers, b.layers);
      EXPECT_EQ(a.strokes, b.strokes);
    }
    Fileindex index;
    ASSERT_EQ(QvfileLoad().load_fileindex(dst_, index), 0);
    // The page style and the white style; the unused one only without dedup.
    EXPECT_GT(index.fetch_modulesii_site_for_style("STYLE_", "style_a"), 0);
    EXPECT_GT(index.fetch_modulesii_site_for_style("STYLE_", "style_white"), 0);
    EXPECT_EQ(index.fetch_modulesii_site_for_style("STYLE_", "unused_style") > 0, !o.dedup);
    EXPECT_EQ(index.fetch_modulesiis_totalnum("STYLE_"), o.dedup ? 2 : 3);
    EXPECT_EQ(QvfileLoad().get_pdfstyle_list(dst_), QvfileLoad().get_pdfstyle_list(src_));
    // The background points at the style block of the new file.
    Pagefeature pf;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    ASSERT_EQ(QvfileLoad().load_pagefeature(dst_, pf, 2, flags), 0);
    Layerfeature bg;
    ASSERT_EQ(QvfileLoad().load_layerfeature(dst_, bg, pf, "BGLAYER"), 0);
    EXPECT_EQ(bg.LAYERBITMAP, index.fetch_modulesii_site_for_style("STYLE_", "style_a"));
  }
}

TEST_F(RewriteTest, RenumberedStrokes) {
  RewriteOptions o;
  o.unoriginal = true;
  o.renumber = true;
  ASSERT_EQ(rewriteNote(src_, dst_, o), 0);
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(dst_, pf, 1, flags), 0);
  ASSERT_FALSE(pf.trails.empty());
  for (size_t i = 0; i < pf.trails.size(); ++i) EXPECT_EQ(pf.trails[i].m_trailNumInPage, static_cast<int>(i));
}

TEST_F(RewriteTest, StyleWritersEdgeCases) {
  QvfileProcess process;
  Filefeature ff;
  ff.APPLY_EQUIPMENT = "T8";
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(src_, index), 0);
  // Only the white style, and an item whose site is 0: one block, the new white.
  std::vector<ModuleItem> styles = {{"STYLE_style_white", "30"}, {"STYLE_zero", "0"}, {"OTHER", "40"}};
  std::vector<ModuleItem> items;
  FILE* fp = openDestination();
  ASSERT_EQ(process.write_style(src_, fp, styles, items, ff), 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].key, "STYLE_style_white");
  EXPECT_EQ(styles.size(), 2u);  // the white entry was dropped from the source list
  // No pages: no style copied, still the white one.
  std::vector<ModuleItem> pages;
  std::vector<ModuleItem> sourceStyles;
  index.assort_fileindex_moduleitem(sourceStyles, "STYLE");
  items.clear();
  ASSERT_EQ(process.write_style_with_dedup(src_, fp, sourceStyles, pages, items, index, ff), 0);
  ASSERT_EQ(items.size(), 1u);
  // No PDFSTYLELIST in the source: true, nothing added.
  Fileindex empty;
  EXPECT_TRUE(process.write_pdfstylelist(src_, empty, fp, items));
  EXPECT_EQ(items.size(), 1u);
  // A style whose site points past the end of the source: 32, destination closed.
  std::vector<ModuleItem> bad = {{"STYLE_bad", "99999999"}};
  EXPECT_EQ(process.write_style(src_, fp, bad, items, ff), 32);
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(qvfff(fp, false, false, true));  // closing again is a no-op
}

TEST_F(RewriteTest, LayerWritersEdgeCases) {
  QvfileProcess process;
  FILE* fp = openDestination();
  Pagefeature pf = sourcePage(1);
  Layerfeature layer;
  std::vector<TrailContainer> none;
  const CIMAGESIZE size = get_cimagesize(1000, "T8");
  // An absent layer: nothing written, site 0.
  pf.LAYER3 = 0;
  const long before = ftell(fp);
  EXPECT_EQ(process.write_layer_bitmap(src_, fp, pf, layer, none, size, "LAYER3", false), 0);
  EXPECT_EQ(ftell(fp), before);
  EXPECT_EQ(pf.LAYER3, 0);
  // Redrawn without strokes: a block of the white page.
  EXPECT_EQ(process.write_layer_bitmap(src_, fp, pf, layer, none, size, "LAYER1", true), 0);
  EXPECT_GT(pf.LAYER1, 0);
  EXPECT_GT(layer.LAYERBITMAP, 0);
  // A site pointing past the source: 27, the page site 0, destination closed.
  pf.LAYER2 = 50000000;
  FileLogCapture log;
  EXPECT_EQ(process.write_layer_bitmap(src_, fp, pf, layer, none, size, "LAYER2", false), 27);
  EXPECT_EQ(pf.LAYER2, 0);
  EXPECT_EQ(fp, nullptr);
  fp = openDestination();
  EXPECT_EQ(process.write_layer_bitmap(src_, fp, pf, layer, none, size, "BGLAYER", false), 24);
  EXPECT_EQ(fp, nullptr);
}

TEST_F(RewriteTest, BackgroundLayerCases) {
  QvfileProcess process;
  Layerfeature layer;
  // A user style found under the key with its MD5.
  {
    FILE* fp = openDestination();
    Pagefeature pf = sourcePage(1);
    pf.PAGESTYLE = "user_pic";
    pf.PAGESTYLEMD5 = "abc";
    std::vector<ModuleItem> items = {{"STYLE_user_picabc", "500"}, {"STYLE_user_pic", "400"}};
    ASSERT_EQ(process.write_bglayer_bitmap(src_, fp, pf, layer, "BGLAYER", items), 0);
    EXPECT_EQ(layer.LAYERBITMAP, 400);  // newest first: the plain key came last
    items = {{"STYLE_user_picabc", "500"}};
    ASSERT_EQ(process.write_bglayer_bitmap(src_, fp, pf, layer, "BGLAYER", items), 0);
    EXPECT_EQ(layer.LAYERBITMAP, 500);
    // A system style is looked up under the plain key only: not found gives 0.
    pf.PAGESTYLE = "sys";
    items = {{"STYLE_sysabc", "500"}};
    ASSERT_EQ(process.write_bglayer_bitmap(src_, fp, pf, layer, "BGLAYER", items), 0);
    EXPECT_EQ(layer.LAYERBITMAP, 0);
    fclose(fp);
  }
  // An unreadable background: the white style.
  {
    FILE* fp = openDestination();
    Pagefeature pf = sourcePage(1);
    pf.BGLAYER = -5;
    std::vector<ModuleItem> items = {{"STYLE_style_white", "77"}};
    ASSERT_EQ(process.write_bglayer_bitmap(src_, fp, pf, layer, "BGLAYER", items), 0);
    EXPECT_EQ(pf.PAGESTYLE, "style_white");
    EXPECT_EQ(pf.PAGESTYLEMD5, "0");
    EXPECT_GT(pf.BGLAYER, 0);
    // No background at all: nothing.
    pf.BGLAYER = 0;
    const long before = ftell(fp);
    ASSERT_EQ(process.write_bglayer_bitmap(src_, fp, pf, layer, "BGLAYER", items), 0);
    EXPECT_EQ(ftell(fp), before);
    EXPECT_EQ(pf.BGLAYER, 0);
    fclose(fp);
  }
}

TEST_F(RewriteTest, StrokeWritersEdgeCases) {
  QvfileProcess process;
  FILE* fp = openDestination();
  Pagefeature pf = sourcePage(1);
  std::vector<TrailContainer> none;
  EXPECT_EQ(process.write_unoriginal_trails(fp, pf, none, true), 0);
  EXPECT_EQ(pf.TOTALPATH, 0);
  // Loaded without the block's head: the stored length does not match.
  Pagefeature noHead;
  PagefeatureReadFlag flags;
  flags.totalpath = true;
  ASSERT_EQ(QvfileLoad().load_pagefeature(src_, noHead, 1, flags), 0);
  EXPECT_EQ(process.write_original_trails(fp, noHead, src_), 5);
  EXPECT_EQ(fp, nullptr);
  // A stored length that reaches past the source is refused before anything
  // is allocated.
  fp = openDestination();
  Pagefeature huge = sourcePage(1);
  huge.totalpath_len = 0xFFFFFF00u;
  EXPECT_EQ(process.write_original_trails(fp, huge, src_), 5);
  EXPECT_EQ(fp, nullptr);
}

}  // namespace
