// Link writers of rewrites: plain copies with rebuilt keys, shadow colours
// converted except in picture links, whole-page bitmaps of the older formats
// cut down to the link, and link modules drawn from link strokes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_rewrite_fixture.h"
#include "support/shadow_stroke.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

// The same text fills LINKRECT and LINKRECTORI, in the order left, top, width, height. The bitmap
// is not part of this list; a test attaches it as a separate block beside the module.
Items linkModule(const std::string& rect, int style) {
  return {{"LINKTYPE", "1"},       {"LINKINOUT", "0"},          {"LINKSTYLE", std::to_string(style)},
          {"LINKRECT", rect},      {"LINKRECTORI", rect},        {"LINKPROTOCAL", "KELVO_RLE"},
          {"OBJPAGE", "2"}};
}

std::vector<unsigned char> grayBlock(int w, int h, unsigned char gray) {
  return std::vector<unsigned char>(static_cast<size_t>(w) * h, gray);
}

// Holds the source and destination paths for the writers under test. A test builds a note at src_,
// collects its link entries with loadSource, runs a writer, and has readBack parse the result from
// disk, so the checks see what a reader would get rather than the writer's own state.
class LinkWriterTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    src_ = dir_.file("src.note");
    dst_ = dir_.file("dst.note");
  }
  // A failed ASSERT here returns from this helper only; the calling test carries on with whatever
  // links and index then hold.
  void loadSource(std::vector<ModuleItem>& links, Fileindex& index) {
    ASSERT_EQ(QvfileLoad().load_fileindex(src_, index), 0);
    index.assort_fileindex_moduleitem(links, "LINKO_");
  }
  // Uses EXPECT because gtest's ASSERT macros need a void function. A load failure is recorded and
  // the list returned as it stands, so callers assert its size before indexing into it.
  std::vector<Linkfeature> readBack(const std::string& path) {
    std::vector<Linkfeature> out;
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    EXPECT_EQ(QvfileLoad().load_note_linkfeature_list(out, index, path, 0), 0);
    return out;
  }
  std::string src_;
  std::string dst_;
};

}  // namespace

TEST_F(LinkWriterTest, CopiesRebuildKeysFromTheRectangleAndConvertOnlyNonPictureColours) {
  // 40 x 20 gives the 800 pixels that decodeRle is asked for below, matching the width and height
  // in the link rectangles.
  const std::string gray = rleBytes(grayBlock(40, 20, 0x30));
  // The stored keys are deliberately poor: the first lacks the size digits and the second carries
  // 0999 for both top and left. Only a writer that works from LINKRECT can produce the expected
  // keys.
  buildShadowNote(src_,
                  {{"LINKO_000100200010", linkModule("10,20,40,20", 20000000), gray, "LINKBITMAP"},
                   {"LINKO_00020999099900200040", linkModule("30,60,40,20", 24000001), gray, "LINKBITMAP"},
                   {"LINKO_00020100010000200040", linkModule("10,100,40,20", 20000000), "", "LINKBITMAP"}},
                  2);
  std::vector<ModuleItem> links;
  Fileindex index;
  loadSource(links, index);
  // Both writers take the same loaded links and index, so the only difference between the rounds
  // should be the converted colours.
  for (bool convert : {false, true}) {
    SCOPED_TRACE(convert);
    FILE* fp = openRewriteDestination(dst_);
    std::vector<ModuleItem> items;
    const int code = convert ? QvfileProcess().write_link_with_change_linkstyle(src_, fp, links, items, index)
                             : QvfileProcess().write_link(src_, fp, links, items, index);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(items.size(), 3u);
    // The digits are page, top, left, height and width, four each: rectangle 10,20,40,20 on page 1
    // gives 0001 0020 0010 0020 0040.
    EXPECT_EQ(items[0].key, "LINKO_00010020001000200040");
    // Source order; the rectangle digits follow LINKRECT.
    EXPECT_EQ(items[1].key, "LINKO_00020100001000200040");
    // The stored key with 0999 sorts after the one with 0100, so this link is written last
    // although its rebuilt key, with top 0060, is the smaller of the two.
    EXPECT_EQ(items[2].key, "LINKO_00020060003000200040");
    finishRewriteDestination(fp, items);
    const std::string bytes = fileBytes(dst_);
    const std::vector<Linkfeature> back = readBack(dst_);
    ASSERT_EQ(back.size(), 3u);
    // 0x30 (code 'c') reads as 157 once converted; the picture link keeps it.
    EXPECT_EQ(decodeRle(blockAt(bytes, back[0].LINKBITMAP), 800)[0], convert ? 157 : 0x30);
    // The list read back follows the rebuilt keys, so the picture link is second here while it was
    // third in items. Its block must match byte for byte in both rounds.
    EXPECT_EQ(blockAt(bytes, back[1].LINKBITMAP), gray);
    EXPECT_EQ(back[2].LINKBITMAP, 0);
    EXPECT_EQ(back[1].LINKSTYLE, 24000001);
    EXPECT_EQ(back[1].OBJPAGE, 2);
  }
}

TEST_F(LinkWriterTest, WholePageBitmapsAreCutDownAndClippedToTheDecodedPage) {
  // White page with a black corner of 54 x 72 pixels, from 1350,1800 to the page's right and
  // bottom edges.
  std::vector<unsigned char> page(static_cast<size_t>(W) * H, 255);
  for (int y = 1800; y < H; ++y)
    for (int x = 1350; x < W; ++x) page[static_cast<size_t>(y) * W + x] = 0;
  const std::string whole = rleBytes(page);
  // A large machine's page reaches past the decoded 1404 x 1872 page.
  for (const std::string machine : {"T8", "T7"}) {
    SCOPED_TRACE(machine);
    buildShadowNote(src_, {{"LINKO_000118001350", linkModule("1350,1800,100,100", 20000000), whole, "LINKBITMAP"}},
                    1, machine);
    std::vector<ModuleItem> links;
    Fileindex index;
    loadSource(links, index);
    FILE* fp = openRewriteDestination(dst_);
    std::vector<ModuleItem> items;
    ASSERT_EQ(QvfileProcess().write_link_with_change_linkbitmap(src_, fp, links, items), 0);
    ASSERT_EQ(items.size(), 1u);
    // The key keeps the full 100 x 100 size of the link, even though only part of that rectangle
    // lies on the page.
    EXPECT_EQ(items[0].key, "LINKO_00011800135001000100");
    finishRewriteDestination(fp, items);
    const std::vector<Linkfeature> back = readBack(dst_);
    ASSERT_EQ(back.size(), 1u);
    // The cut bitmap has the link's size, not the clipped size. Pixel 53,71 comes from page pixel
    // 1403,1871 and is black; column 54 and row 72 fall off the page and must be filled with 255.
    const std::vector<unsigned char> px = decodeRle(blockAt(fileBytes(dst_), back[0].LINKBITMAP), 100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(px[static_cast<size_t>(y) * 100 + x], x < 54 && y < 72 ? 0 : 255);
  }
}

TEST_F(LinkWriterTest, NoLinksWritesNothingAndFailuresCloseTheDestination) {
  buildShadowNote(src_, {}, 1);
  std::vector<ModuleItem> links;
  Fileindex index;
  loadSource(links, index);
  for (int writer = 0; writer < 3; ++writer) {
    SCOPED_TRACE(writer);
    // The file pointer is taken by reference because a failing writer sets it to null, which the
    // checks below need to see.
    auto run = [&](FILE*& fp, std::vector<ModuleItem>& l, std::vector<ModuleItem>& items) {
      if (writer == 0) return QvfileProcess().write_link(src_, fp, l, items, index);
      if (writer == 1) return QvfileProcess().write_link_with_change_linkstyle(src_, fp, l, items, index);
      return QvfileProcess().write_link_with_change_linkbitmap(src_, fp, l, items);
    };
    FILE* fp = openRewriteDestination(dst_);
    // Measured after the destination is opened, so whatever opening wrote does not count as output
    // of the writer.
    const long before = ftell(fp);
    std::vector<ModuleItem> items;
    ASSERT_EQ(run(fp, links, items), 0);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(ftell(fp), before);
    EXPECT_TRUE(items.empty());
    // The source holds no links, so there is no link module for any writer to read at site 99.
    std::vector<ModuleItem> phantom = {{"LINKO_000100100010", "99"}};
    EXPECT_EQ(run(fp, phantom, items), 13);
    // The writer has closed the file and cleared the pointer, so the test must not close it again.
    EXPECT_EQ(fp, nullptr);
  }
  buildShadowNote(src_, {{"LINKO_000100200010", linkModule("10,20,40,20", 20000000),
                          rleBytes(grayBlock(40, 20, 0)), "LINKBITMAP"}},
                  1);
  // The source was just rebuilt, so the sites loaded earlier no longer describe it.
  loadSource(links, index);
  for (int nth = 0; nth < 3; ++nth) {
    FILE* fp = openRewriteDestination(dst_);
    std::vector<ModuleItem> items;
    // Set after the destination is opened, so the failure hits a write made by write_link and not
    // one made while opening.
    failOneOperation(QvIoOp::Write, nth);
    const int code = QvfileProcess().write_link(src_, fp, links, items, index);
    // Removed before the checks, so that the next round can open its destination undisturbed.
    qv_set_io_seam(nullptr);
    EXPECT_EQ(code, 18) << nth;
    EXPECT_EQ(fp, nullptr);
  }
}

namespace {

// Builds a link stroke by unpacking the info of a ready-made shadow stroke, changing it and
// packing it again. Nearly every field gets a distinct value, and rect_ori differs from rect, so a
// mixed-up field shows in the module read back. members lists the strokes the link is drawn from.
TrailContainer linkStroke(cv::Rect rect, int number, std::vector<int32_t> members, int status = 0) {
  TrailContainer t = testsupport::shadowStroke(25000001, rect, rect);
  SHADOW_INFO info = testsupport::shadowInfoOf(t);
  info.link_type = 3;
  info.link_inout = 0;
  info.style = 25000001;
  info.file_path = "/notes/target.note";
  info.file_id = "FID";
  info.page_id = "PID";
  info.obj_page = 7;
  info.font_size = 24.0f;
  info.font_path = "/fonts/a.ttf";
  info.full_text = "full text";
  info.show_text = "shown";
  info.anti = 0;
  info.bold = 0;
  info.italic = 1;
  info.rect_ori = cv::Rect(1, 2, 3, 4);
  t.m_linkInfo = serialize_shadowinfo(info);
  t.m_trailNumInPage = number;
  t.m_controlNums = std::move(members);
  t.m_trailStatus = status;
  return t;
}

}  // namespace

TEST_F(LinkWriterTest, LinkStrokesBecomeModulesWithDrawnBitmaps) {
  ROTATION_VERT_RECT_CV = cv::Rect(0, 0, W, H);
  buildShadowNote(src_, {}, 1);
  Fileindex index;
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(src_, index, file), 0);
  Pagefeature page;
  page.ORIENTATION = 1000;
  // The first link covers the pen stroke and names it as member 0. The second differs in number
  // and in its status of -11, and must yield no module. The third starts 30 pixels left of the
  // page and names a member 42 that is not on it.
  std::vector<TrailContainer> strokes = {
      testsupport::penStroke({{220, 220}, {300, 260}}, W, H, 1, 0, 1, 600),
      linkStroke(cv::Rect(200, 200, 120, 80), 1, {0}),
      linkStroke(cv::Rect(200, 200, 120, 80), 2, {0}, -11),
      linkStroke(cv::Rect(-30, 500, 60, 40), 3, {42}),
  };
  // Opened without truncating, since the modules are appended to the existing note.
  FILE* fp = fopen(src_.c_str(), "rb+");
  ASSERT_EQ(fseek(fp, 0, SEEK_END), 0);
  ASSERT_EQ(QvfileProcess().write_links_by_trails(fp, 2, strokes, index, file, page), 0);
  // The tail must hold the position where the module table starts, so it is taken before the table
  // is written; the tail itself goes last.
  const long site = ftell(fp);
  ASSERT_TRUE(write_modulesii_to_file(fp, index.m_fileindex_modulesiis, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(site)));
  // Closing flushes the buffered data, which readBack needs as it opens the file by path.
  ASSERT_EQ(fclose(fp), 0);
  std::vector<ModuleItem> links;
  // Taken from the index in memory, which shows that the writer itself registered the new modules
  // there.
  index.assort_fileindex_moduleitem(links, "LINKO_");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].key, "LINKO_00020200020000800120");
  // The left edge of -30 becomes 0000 in the key, while the width stays 60.
  EXPECT_EQ(links[1].key, "LINKO_00020500000000400060");
  const std::vector<Linkfeature> back = readBack(src_);
  ASSERT_EQ(back.size(), 2u);
  Linkfeature l = back[0];
  EXPECT_EQ(l.LINKTYPE, 3);
  EXPECT_EQ(l.LINKSTYLE, 25000001);
  EXPECT_EQ(l.LINKRECT, "200,200,120,80");
  EXPECT_EQ(l.LINKRECTORI, "1,2,3,4");
  EXPECT_EQ(l.LINKPROTOCAL, "KELVO_RLE");
  EXPECT_EQ(l.get_filepath(), "/notes/target.note");
  EXPECT_EQ(l.LINKFILEID, "FID");
  EXPECT_EQ(l.PAGEID, "PID");
  EXPECT_EQ(l.OBJPAGE, 7);
  EXPECT_FLOAT_EQ(l.FONTSIZE, 24.0f);
  EXPECT_EQ(l.get_fontpath(), "/fonts/a.ttf");
  EXPECT_EQ(l.get_fulltext(), "full text");
  EXPECT_EQ(l.get_showtext(), "shown");
  EXPECT_EQ(l.ANTI, 0);
  EXPECT_EQ(l.BOLD, 0);
  EXPECT_EQ(l.ITALIC, 1);
  const std::string bytes = fileBytes(src_);
  const std::vector<unsigned char> drawn = decodeRle(blockAt(bytes, l.LINKBITMAP), 120 * 80);
  // At least one pixel darker than white proves that the pen stroke was drawn into the link.
  EXPECT_LT(*std::min_element(drawn.begin(), drawn.end()), 255);
  const std::vector<unsigned char> empty = decodeRle(blockAt(bytes, back[1].LINKBITMAP), 60 * 40);
  // A minimum of 255 means that the whole bitmap is white: a link without a matching member still
  // gets a block of its full size.
  EXPECT_EQ(*std::min_element(empty.begin(), empty.end()), 255);
}
