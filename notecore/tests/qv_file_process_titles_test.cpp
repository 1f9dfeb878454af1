// Title writers of rewrites: plain copies with short keys, style and colour
// conversion, generated title strokes, whole-page bitmaps of the older
// formats cut down to the title, and title modules drawn from title strokes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_rewrite_fixture.h"
#include "support/shadow_stroke.h"

using namespace notetest;

namespace {

// Page width in pixels, and the row stride when a whole-page bitmap is indexed as y * W + x. The
// generated title strokes see the sides swapped, with maxX 1872 and maxY 1404.
constexpr int W = 1404;
constexpr int H = 1872;

// The rectangle text is x, y, width, height and goes into both rectangle fields. The bitmap entry
// is left out here because each test hands the encoded block to buildShadowNote beside the module.
Items titleModule(const std::string& rect, int style) {
  return {{"TITLESEQNO", "1"},      {"TITLELEVEL", "1"},         {"TITLERECT", rect},
          {"TITLERECTORI", rect},   {"TITLEPROTOCOL", "KELVO_RLE"}, {"TITLESTYLE", std::to_string(style)}};
}

// Pixels of a title bitmap with the given gray in its left half.
std::vector<unsigned char> halfGray(int w, int h, unsigned char gray) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h, 255);
  // Only columns below w / 2 are painted. With w = 64 these are columns 0 to 31, so pixel 0 is
  // gray and pixel 63, the last of the first row, stays 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) px[static_cast<size_t>(y) * w + x] = gray;
  return px;
}

// The tests share one order of steps: build src_, load its titles and index, open dst_, run one
// writer, finish the destination with the items the writer reported, then read the titles back
// from dst_. Reading back needs the finished file, since it starts from the index.
class TitleWriterTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    src_ = dir_.file("src.note");
    dst_ = dir_.file("dst.note");
  }
  // Title items and index of the source.
  void loadSource(std::vector<ModuleItem>& titles, Fileindex& index) {
    // An ASSERT in a helper returns from the helper only, so after a failed load the calling test
    // carries on with titles as it passed them in.
    ASSERT_EQ(QvfileLoad().load_fileindex(src_, index), 0);
    index.assort_fileindex_moduleitem(titles, "TITLE_");
  }
  // The function returns a value, which rules out ASSERT macros, so failures are only recorded and
  // the list is returned anyway. Callers therefore assert its size again before they index into
  // it.
  std::vector<Titlefeature> readBack(const std::vector<ModuleItem>& items) {
    std::vector<Titlefeature> out;
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(dst_, index), 0);
    EXPECT_EQ(QvfileLoad().load_note_titlefeature_list(out, index, dst_), 0);
    EXPECT_EQ(out.size(), items.size());
    return out;
  }
  std::string src_;
  std::string dst_;
};

}  // namespace

TEST_F(TitleWriterTest, PlainCopyShortensKeysAndKeepsBitmaps) {
  const std::string a = rleBytes(halfGray(900, 80, 0x30));
  const std::string b = rleBytes(halfGray(64, 32, 0));
  // The long source keys hold page, y, x, height and width with four digits each, so 0001 0020
  // 0010 0032 0064 is the 64 by 32 title at 10,20 on page 1.
  buildShadowNote(src_,
                  {{"TITLE_00010020001000320064", titleModule("10,20,64,32", 1000000), b, "TITLEBITMAP"},
                   {"TITLE_00030250010000800900", titleModule("100,250,900,80", 1048254), a, "TITLEBITMAP"},
                   // Rectangle digits of the key that disagree with TITLERECT.
                   {"TITLE_00030999099900800900", titleModule("7,300,90,40", 1201000), b, "TITLEBITMAP"}},
                  3);
  std::vector<ModuleItem> titles;
  Fileindex index;
  loadSource(titles, index);
  FILE* fp = openRewriteDestination(dst_);
  std::vector<ModuleItem> items;
  ASSERT_EQ(QvfileProcess().write_title(src_, fp, titles, items, index), 0);
  // The writer takes the FILE pointer by reference and sets it to null when it fails, so a live
  // pointer here means the destination is still open for finishRewriteDestination.
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(items.size(), 3u);
  // The short key keeps page, y and x and drops the size: page 1 with rectangle 10,20,64,32
  // becomes 0001 0020 0010.
  EXPECT_EQ(items[0].key, "TITLE_000100200010");
  EXPECT_EQ(items[1].key, "TITLE_000302500100");
  // The position comes from TITLERECT and not from the old key. Rectangle 7,300 gives 0300 0007,
  // whereas the digits of the old key would have given 0999 0999.
  EXPECT_EQ(items[2].key, "TITLE_000303000007");
  finishRewriteDestination(fp, items);
  const std::string bytes = fileBytes(dst_);
  const std::vector<Titlefeature> back = readBack(items);
  ASSERT_EQ(back.size(), 3u);
  // The stored blocks are compared in their encoded form, so a copy that decoded the bitmap and
  // encoded it differently would fail even with equal pixels.
  EXPECT_EQ(blockAt(bytes, back[0].TITLEBITMAP), b);
  EXPECT_EQ(blockAt(bytes, back[1].TITLEBITMAP), a);
  EXPECT_EQ(back[1].TITLERECT, "100,250,900,80");
  EXPECT_EQ(back[1].TITLESTYLE, 1048254);
}

TEST_F(TitleWriterTest, StyleConversionChangesOldStylesAndShadowColours) {
  const std::string gray = rleBytes(halfGray(64, 32, 0x30));
  buildShadowNote(src_,
                  {{"TITLE_000100100010", titleModule("10,10,64,32", 1048254), gray, "TITLEBITMAP"},
                   {"TITLE_000100500010", titleModule("10,50,64,32", 1080000), gray, "TITLEBITMAP"},
                   {"TITLE_000100900010", titleModule("10,90,64,32", 1157254), gray, "TITLEBITMAP"}},
                  1);
  std::vector<ModuleItem> titles;
  Fileindex index;
  loadSource(titles, index);
  FILE* fp = openRewriteDestination(dst_);
  std::vector<ModuleItem> items;
  ASSERT_EQ(QvfileProcess().write_title_with_change_titlestyle(src_, fp, titles, items, index), 0);
  finishRewriteDestination(fp, items);
  const std::vector<Titlefeature> back = readBack(items);
  ASSERT_EQ(back.size(), 3u);
  // Two old styles are mapped, 1048254 to 1157254 and 1080000 to 1201000. The third title already
  // has 1157254 and must keep it.
  EXPECT_EQ(back[0].TITLESTYLE, 1157254);
  EXPECT_EQ(back[1].TITLESTYLE, 1201000);
  EXPECT_EQ(back[2].TITLESTYLE, 1157254);
  // 0x30 (code 'c') reads as 157 now.
  const std::vector<unsigned char> px = decodeRle(blockAt(fileBytes(dst_), back[0].TITLEBITMAP), 64 * 32);
  EXPECT_EQ(px[0], 157);
  // This pixel lies in the white half, so the colour conversion must change the gray and leave 255
  // alone.
  EXPECT_EQ(px[63], 255);
}

TEST_F(TitleWriterTest, GeneratedTitleStrokesCarryTheTurnedRectangle) {
  for (const std::string machine : {"T8", "R7Q"}) {
    SCOPED_TRACE(machine);
    buildShadowNote(src_,
                    {{"TITLE_000302500100", titleModule("100,250,900,80", 1000000), rleBytes(halfGray(900, 80, 0)),
                      "TITLEBITMAP"}},
                    3, machine);
    std::vector<ModuleItem> titles;
    Fileindex index;
    loadSource(titles, index);
    Filefeature file;
    ASSERT_EQ(QvfileLoad().load_filefeature(src_, file), 0);
    FILE* fp = openRewriteDestination(dst_);
    std::vector<ModuleItem> items;
    // The list starts with one stroke to show that the writer appends: the size becomes 2 and the
    // generated stroke is at index 1, with the earlier one still in front.
    std::vector<TrailContainer> strokes(1);
    ASSERT_EQ(QvfileProcess().write_title_with_generate_titletrails(src_, fp, titles, items, index, file, strokes), 0);
    finishRewriteDestination(fp, items);
    ASSERT_EQ(strokes.size(), 2u);
    const TrailContainer& t = strokes[1];
    EXPECT_EQ(t.m_trailType, 1000000);
    EXPECT_EQ(t.pageNum, 3);
    // Thickness is the one expectation that depends on the machine the source was built for; the
    // others are the same in both rounds.
    EXPECT_EQ(t.m_thickness, machine == "R7Q" ? 1500 : 2000);
    // The limits are those of the turned page, so the long side is now along x. The points below
    // are in the same turned coordinates.
    EXPECT_EQ(t.maxX, 1872);
    EXPECT_EQ(t.maxY, 1404);
    EXPECT_EQ(t.preNum, 0);
    // The four digits match TITLELEVEL 1 of the source module. In the other direction, a stroke
    // with 0003 gives a module of level 3 further down.
    EXPECT_EQ(t.rrd.predictName, "0001");
    // x' = 250, y' = 1404 - (100 + 900), width' = 80, height' = 900.
    ASSERT_EQ(t.m_points.size(), 2u);
    EXPECT_EQ(t.m_points[0], cv::Point(250, 404));
    // The two points are opposite corners of the turned rectangle: 250 + 80 = 330 and 404 + 900 =
    // 1304.
    EXPECT_EQ(t.m_points[1], cv::Point(330, 1304));
    EXPECT_EQ(t.pressures, std::vector<uint16_t>(2, 0));
    // The stroke comes in addition to the title module, which is still written and reported as an
    // item.
    EXPECT_EQ(items.size(), 1u);
  }
}

TEST_F(TitleWriterTest, WholePageBitmapsAreCutDownToTheTitle) {
  // The old format keeps a whole page per title: black inside the title,
  // and black elsewhere that must not be carried over.
  std::vector<unsigned char> page(static_cast<size_t>(W) * H, 255);
  // Nothing is clipped here, so a rectangle must lie inside the page. The one at x = 1300 is 104
  // wide and ends exactly at W; a wider one would spill into the start of the next row.
  auto fill = [&page](cv::Rect r) {
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) page[static_cast<size_t>(y) * W + x] = 0;
  };
  fill(cv::Rect(100, 250, 900, 80));
  fill(cv::Rect(1300, 1000, 104, 50));
  fill(cv::Rect(0, 0, 50, 50));
  const std::string whole = rleBytes(page);
  // Both titles hold the same page bitmap, so any difference between the two results comes from
  // their rectangles alone.
  buildShadowNote(src_,
                  {{"TITLE_000302500100", titleModule("100,250,900,80", 1000000), whole, "TITLEBITMAP"},
                   // Reaches past the right edge of the page.
                   {"TITLE_000310001300", titleModule("1300,1000,200,50", 1000000), whole, "TITLEBITMAP"}},
                  3);
  std::vector<ModuleItem> titles;
  Fileindex index;
  loadSource(titles, index);
  FILE* fp = openRewriteDestination(dst_);
  std::vector<ModuleItem> items;
  // Unlike the other rewriting writers, this one is not given the source index.
  ASSERT_EQ(QvfileProcess().write_title_with_change_titlebitmap(src_, fp, titles, items), 0);
  ASSERT_EQ(items.size(), 2u);
  // This writer makes the long form of the key, with height and width after the position: 0003
  // 0250 0100 0080 0900.
  EXPECT_EQ(items[0].key, "TITLE_00030250010000800900");
  // The size in the key is that of the full rectangle, 50 by 200, even though only 104 of the 200
  // columns lie on the page.
  EXPECT_EQ(items[1].key, "TITLE_00031000130000500200");
  finishRewriteDestination(fp, items);
  const std::string bytes = fileBytes(dst_);
  const std::vector<Titlefeature> back = readBack(items);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].TITLERECT, "100,250,900,80");
  // The black area on the page is exactly as large as this title, so a cut shifted by a single row
  // or column would bring in white pixels and fail.
  EXPECT_EQ(decodeRle(blockAt(bytes, back[0].TITLEBITMAP), 900 * 80), std::vector<unsigned char>(900 * 80, 0));
  const std::vector<unsigned char> edge = decodeRle(blockAt(bytes, back[1].TITLEBITMAP), 200 * 50);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Column x of the cut is page column 1300 + x, which exists while x < 1404 - 1300 = 104. The
      // columns beyond the page must be filled with white.
      ASSERT_EQ(edge[static_cast<size_t>(y) * 200 + x], x < 104 ? 0 : 255) << x << "," << y;
    }
  }
}

TEST_F(TitleWriterTest, NoTitlesWritesNothingAndCountMismatchFails) {
  buildShadowNote(src_, {}, 1);
  Fileindex index;
  std::vector<ModuleItem> titles;
  loadSource(titles, index);
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, file), 0);
  std::vector<TrailContainer> strokes;
  // The wrappers give the four writers one signature, so a single loop can put the same two cases
  // to each. Index, file features and strokes are captured by reference.
  const std::vector<std::function<int(FILE*&, std::vector<ModuleItem>&, std::vector<ModuleItem>&)>> writers = {
      [&](FILE*& fp, auto& t, auto& items) { return QvfileProcess().write_title(src_, fp, t, items, index); },
      [&](FILE*& fp, auto& t, auto& items) {
        return QvfileProcess().write_title_with_change_titlestyle(src_, fp, t, items, index);
      },
      [&](FILE*& fp, auto& t, auto& items) {
        return QvfileProcess().write_title_with_generate_titletrails(src_, fp, t, items, index, file, strokes);
      },
      [&](FILE*& fp, auto& t, auto& items) {
        return QvfileProcess().write_title_with_change_titlebitmap(src_, fp, t, items);
      }};
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(i);
    FILE* fp = openRewriteDestination(dst_);
    // The position is taken after opening, so the check below does not depend on whether the
    // opened destination already holds bytes.
    const long before = ftell(fp);
    // The item put in beforehand must survive, which shows that a writer with nothing to do
    // neither adds to the list nor clears it.
    std::vector<ModuleItem> items = {{"KEPT", "1"}};
    ASSERT_EQ(writers[i](fp, titles, items), 0);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(ftell(fp), before);
    EXPECT_EQ(items.size(), 1u);
    // An item the source does not hold: the counts differ (the bitmap cut
    // reads by ordinal and finds no title).
    std::vector<ModuleItem> phantom = {{"TITLE_000100100010", "77"}};
    EXPECT_EQ(writers[i](fp, phantom, items), 13);
    // After a failure the caller has no handle left to close, and the next round opens the same
    // path again.
    EXPECT_EQ(fp, nullptr);
  }
  // The stroke-generating writer ran with no titles and with a mismatched one, and neither run may
  // leave a stroke behind.
  EXPECT_TRUE(strokes.empty());
}

TEST_F(TitleWriterTest, FailedWriteClosesTheDestination) {
  buildShadowNote(src_,
                  {{"TITLE_000100100010", titleModule("10,10,64,32", 1000000), rleBytes(halfGray(64, 32, 0)),
                    "TITLEBITMAP"}},
                  1);
  std::vector<ModuleItem> titles;
  Fileindex index;
  loadSource(titles, index);
  for (int nth = 0; nth < 3; ++nth) {
    SCOPED_TRACE(nth);
    FILE* fp = openRewriteDestination(dst_);
    std::vector<ModuleItem> items;
    // The failure is armed after the destination has been opened, so the count starts with the
    // title writer's own writes. Each of the three rounds makes a different one of them fail.
    failOneOperation(QvIoOp::Write, nth);
    const int code = QvfileProcess().write_title_with_change_titlestyle(src_, fp, titles, items, index);
    // The seam is removed before the checks and before the next round opens its destination, which
    // would otherwise run under the injected failure.
    qv_set_io_seam(nullptr);
    EXPECT_EQ(code, 18);
    EXPECT_EQ(fp, nullptr);
  }
}

// ---- Titles from title strokes -----------------------------------------------------------

namespace {

// The members are the page numbers of the strokes the title covers. Status 0 is a live title,
// while the tests pass negative values for removed ones; 0003 in the predict name becomes title
// level 3.
TrailContainer titleStroke(cv::Rect rect, int number, std::vector<int32_t> members, int status = 0) {
  TrailContainer t = testsupport::shadowStroke(1201000, rect, rect);
  t.m_trailNumInPage = number;
  t.m_controlNums = std::move(members);
  t.m_trailStatus = status;
  t.rrd.predictName = "0003";
  return t;
}

TrailContainer member(std::vector<cv::Point> points, int number, int layer = 0) {
  TrailContainer t = testsupport::penStroke(std::move(points), W, H, 1, 0, 1, 600);
  t.m_trailNumInPage = number;
  t.layer = layer;
  return t;
}

// Anything darker than 255 counts, so gray edge pixels of a drawn line are ink too and the tests
// need not know the exact drawing.
int inked(const std::vector<unsigned char>& px) {
  int n = 0;
  for (unsigned char v : px) n += v < 255;
  return n;
}

}  // namespace

TEST_F(TitleWriterTest, TitleStrokesBecomeModulesWithDrawnBitmaps) {
  // This is a global, set here to the whole page; the title at x = -20 reaches out of it.
  ROTATION_VERT_RECT_CV = cv::Rect(0, 0, W, H);
  buildShadowNote(src_, {}, 1);
  Fileindex index;
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(src_, index, file), 0);
  Pagefeature page;
  page.ORIENTATION = 1000;
  // Each stroke's number equals its position in this list, and the titles name their members by
  // that number, so inserting a stroke means renumbering those after it.
  std::vector<TrailContainer> strokes = {
      member({{220, 220}, {300, 260}}, 0),
      member({{620, 620}, {700, 660}}, 1, 1),  // another layer: not drawn
      member({{20, 40}, {60, 60}}, 2),
      titleStroke(cv::Rect(200, 200, 120, 80), 3, {0}),
      titleStroke(cv::Rect(600, 600, 120, 80), 4, {1}),
      titleStroke(cv::Rect(200, 200, 120, 80), 5, {0}, -8),  // removed
      titleStroke(cv::Rect(900, 900, 50, 40), 6, {}),
      // Off the screen area on the left: drawn shifted to the origin.
      titleStroke(cv::Rect(-20, 30, 100, 40), 7, {2}),
  };
  FILE* fp = fopen(src_.c_str(), "rb+");
  ASSERT_NE(fp, nullptr);
  // The modules are written at the current file position, so the file is moved to its end first to
  // append and not overwrite the existing note.
  ASSERT_EQ(fseek(fp, 0, SEEK_END), 0);
  const size_t entriesBefore = index.m_fileindex_modulesiis.size();
  ASSERT_EQ(QvfileProcess().write_titles_by_trails(fp, 1, strokes, index, file, page), 0);
  ASSERT_NE(fp, nullptr);
  // The offset has to be taken before the index is written, because the tail that follows the
  // index must point back to where the index starts.
  const long site = ftell(fp);
  ASSERT_TRUE(write_modulesii_to_file(fp, index.m_fileindex_modulesiis, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(site)));
  ASSERT_EQ(fclose(fp), 0);
  // Five of the eight strokes are titles and one of those is removed, which leaves four new
  // entries.
  EXPECT_EQ(index.m_fileindex_modulesiis.size(), entriesBefore + 4);
  std::vector<ModuleItem> titles;
  index.assort_fileindex_moduleitem(titles, "TITLE_");
  ASSERT_EQ(titles.size(), 4u);
  // The titles come back in key order, not stroke order, so the one at y = 30 is first although
  // its stroke was last. Its x of -20 is written as 0000, while the width stays 100.
  EXPECT_EQ(titles[0].key, "TITLE_00010030000000400100");
  EXPECT_EQ(titles[1].key, "TITLE_00010200020000800120");
  EXPECT_EQ(titles[2].key, "TITLE_00010600060000800120");
  EXPECT_EQ(titles[3].key, "TITLE_00010900090000400050");
  std::vector<Titlefeature> back;
  ASSERT_EQ(QvfileLoad().load_note_titlefeature_list(back, index, src_), 0);
  ASSERT_EQ(back.size(), 4u);
  const std::string bytes = fileBytes(src_);
  auto pixels = [&](const Titlefeature& t, cv::Rect r) {
    return decodeRle(blockAt(bytes, t.TITLEBITMAP), r.width * r.height);
  };
  EXPECT_EQ(back[1].TITLELEVEL, 3);
  EXPECT_EQ(back[1].TITLESTYLE, 1201000);
  EXPECT_EQ(back[1].TITLERECT, "200,200,120,80");
  EXPECT_EQ(back[1].TITLERECTORI, "200,200,120,80");
  EXPECT_EQ(back[1].TITLEPROTOCOL, "KELVO_RLE");
  // Member 0 runs from 220,220 to 300,260, well inside this title's rectangle, so its bitmap must
  // contain ink.
  EXPECT_GT(inked(pixels(back[1], {200, 200, 120, 80})), 0);
  EXPECT_EQ(inked(pixels(back[2], {600, 600, 120, 80})), 0);
  // A title without members still gets a module, with an entirely white bitmap.
  EXPECT_EQ(inked(pixels(back[3], {900, 900, 50, 40})), 0);
  EXPECT_GT(inked(pixels(back[0], {-20, 30, 100, 40})), 0);
}

TEST_F(TitleWriterTest, NoLiveTitleStrokeWritesNothing) {
  buildShadowNote(src_, {}, 1);
  Fileindex index;
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(src_, index, file), 0);
  Pagefeature page;
  // The only title here has a negative status, and the pen stroke alone gives no reason for a
  // module.
  std::vector<TrailContainer> strokes = {member({{20, 40}, {60, 60}}, 0),
                                         titleStroke(cv::Rect(10, 10, 50, 50), 1, {0}, -1)};
  FILE* fp = fopen(src_.c_str(), "rb+");
  ASSERT_EQ(fseek(fp, 0, SEEK_END), 0);
  const long before = ftell(fp);
  const size_t entries = index.m_fileindex_modulesiis.size();
  EXPECT_EQ(QvfileProcess().write_titles_by_trails(fp, 1, strokes, index, file, page), 0);
  EXPECT_EQ(ftell(fp), before);
  EXPECT_EQ(index.m_fileindex_modulesiis.size(), entries);
  // A title whose rectangle has no area is refused before anything is made.
  strokes.push_back(titleStroke(cv::Rect(10, 10, 0, 50), 2, {0}));
  EXPECT_EQ(QvfileProcess().write_titles_by_trails(fp, 1, strokes, index, file, page), 24);
  // The pointer is used again after the refusal: unlike the rewriting writers, this one leaves the
  // file open on this error, and the test closes it.
  EXPECT_EQ(ftell(fp), before);
  fclose(fp);
}
