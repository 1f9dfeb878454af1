// Titles, links and text links made on the open page: the module, its key,
// its picture, what is drawn into the note context, and refused input that
// leaves the file and the context as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/annotated_note.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

int darkPixels(const std::vector<unsigned char>& px) {
  return static_cast<int>(std::count_if(px.begin(), px.end(), [](unsigned char v) { return v < 128; }));
}

// Pixels that are not white (a title frame is drawn in gray).
int inkedPixels(const std::vector<unsigned char>& px) {
  return static_cast<int>(std::count_if(px.begin(), px.end(), [](unsigned char v) { return v != 255; }));
}

int inkedPixels(CIMAGE* image) {
  return inkedPixels(std::vector<unsigned char>(image->p, image->p + static_cast<size_t>(image->width) * image->height));
}

// A note whose page 1 holds three ink strokes and one title, and a page 2;
// the context has page 1 open with ink strokes 1 and 2 lassoed.
class CreateAnnotationTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    page_.titles = {cv::Rect(100, 300, 200, 60)};
    old_ = buildAnnotatedNote(path_, {page_, AnnotatedPage()});
    common_.PAGETRAILS = annotatedStrokes(1, page_);
    common_.REGIONALTRAILS = {common_.PAGETRAILS[0], common_.PAGETRAILS[1]};
    common_.REGIONALLAYER = "MAINLAYER";
    common_.init_layer_cimage("MAINLAYER", 4, 1000, true);
    selection_ = get_points_rect(common_.PAGETRAILS[0], 1000, "T8") | get_points_rect(common_.PAGETRAILS[1], 1000, "T8");
    selection_ = qv_bigger_rect(selection_, 4);
    common_.SHADOW_RECT_CV = selection_;
  }

  // The decoded picture of the n-th title of page 1.
  std::vector<unsigned char> titlePicture(int n, Titlefeature& title) {
    EXPECT_EQ(QvfileLoad().load_page_titlefeature(title, path_, 1, n, true), 0);
    const cv::Rect r = string_to_rect(title.TITLERECT);
    std::vector<unsigned char> px(static_cast<size_t>(std::max(0, r.width * r.height)), 0);
    unsigned char* p = px.data();
    EXPECT_TRUE(title.get_uncompress_title_data(p, static_cast<int>(px.size()), 0));
    return px;
  }

  AnnotatedPage page_;
  std::string path_;
  std::string old_;
  cv::Rect selection_;
  QvCommon common_;
};

TEST_F(CreateAnnotationTest, TitleIsWrittenDrawnAndSaved) {
  const size_t strokesBefore = common_.PAGETRAILS.size();
  const int inkedBefore = inkedPixels(common_.MAINLAYERCIMAGE);
  // An old style code: the module keeps it, the stroke takes the current one.
  ASSERT_EQ(QvfileAdd().create_title(&common_, path_, 1, 3, 1048254), 0);

  const cv::Rect r = selection_;
  const std::string key = "TITLE_0001" + padding_zero_page(r.y, true) + padding_zero_page(r.x, true) +
                          padding_zero_page(r.height, true) + padding_zero_page(r.width, true);
  const std::vector<std::string> keys = keysWith(path_, "TITLE_0001");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
  Titlefeature title;
  const int n = keys[0] == key ? 1 : 2;
  const std::vector<unsigned char> px = titlePicture(n, title);
  EXPECT_EQ(title.TITLERECT, rect_to_string(r));
  EXPECT_EQ(title.TITLERECTORI, rect_to_string(r));
  EXPECT_EQ(title.TITLELEVEL, 3);
  EXPECT_EQ(title.TITLESTYLE, 1048254);
  EXPECT_EQ(title.TITLEPROTOCOL, "KELVO_RLE");
  EXPECT_GT(darkPixels(px), 0);

  ASSERT_EQ(common_.PAGETRAILS.size(), strokesBefore + 1);
  const TrailContainer& frame = common_.PAGETRAILS.back();
  EXPECT_EQ(frame.m_trailType, 1157254);
  EXPECT_EQ(frame.rrd.predictName, "0003");
  EXPECT_EQ(frame.m_controlNums, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);
  EXPECT_GT(inkedPixels(common_.MAINLAYERCIMAGE), inkedBefore);

  // The page save stored the frame stroke and the main layer with it.
  std::vector<TrailContainer> stored;
  ASSERT_EQ(QvfileLoad().get_page_trails(stored, path_, 1), 0);
  ASSERT_EQ(stored.size(), strokesBefore + 1);
  EXPECT_EQ(stored.back().m_trailType, 1157254);
  const PageReadBack page = readPage(path_, 1, W, H);
  ASSERT_EQ(page.code, 0);
  const CIMAGE* main = common_.MAINLAYERCIMAGE;
  EXPECT_EQ(page.layers[0], std::vector<unsigned char>(main->p, main->p + static_cast<size_t>(W) * H));
}

TEST_F(CreateAnnotationTest, SmallSelectionGrowsToTheMinimumTitleSide) {
  struct Case {
    int rotation;
    int side;
  };
  for (const Case& c : {Case{1000, 21}, Case{2000, 28}}) {
    SCOPED_TRACE(c.rotation);
    writeBytes(path_, old_);
    common_.ROTATION_TYPE = c.rotation;
    common_.init_layer_cimage("MAINLAYER", 4, c.rotation, true);
    common_.SHADOW_RECT_CV = cv::Rect(900, 400, 5, 30);
    ASSERT_EQ(QvfileAdd().create_title(&common_, path_, 1, 1, 1000000), 0);
    EXPECT_EQ(common_.SHADOW_RECT_CV, cv::Rect(900, 400, c.side, 30));
  }
}

TEST_F(CreateAnnotationTest, TitleOverTheScreenEdgeKeepsItsFullSize) {
  common_.SHADOW_RECT_CV = cv::Rect(1300, 400, 200, 50);
  ASSERT_EQ(QvfileAdd().create_title(&common_, path_, 1, 1, 1000000), 0);
  Titlefeature title;
  const std::vector<std::string> keys = keysWith(path_, "TITLE_0001");
  const int n = keys[0] == "TITLE_00010400130000500200" ? 1 : 2;
  const std::vector<unsigned char> px = titlePicture(n, title);
  EXPECT_EQ(title.TITLERECT, "1300,400,200,50");
  EXPECT_EQ(px.size(), 200u * 50u);
}

// Refused titles: 28, nothing appended, nothing drawn, no undo entry.
TEST_F(CreateAnnotationTest, RefusedTitlesChangeNothing) {
  struct Case {
    const char* name;
    cv::Rect rect;
    int page;
  };
  const std::vector<Case> cases = {
      {"corner at the right edge", cv::Rect(W - 1, 100, 50, 50), 1},
      {"corner at the bottom edge", cv::Rect(100, H - 1, 50, 50), 1},
      {"right edge at 0", cv::Rect(-50, 100, 50, 50), 1},
      {"bottom edge at 0", cv::Rect(100, -60, 50, 60), 1},
      {"100,000 pixels wide", cv::Rect(0, 0, 100000, 60), 1},
      {"100,000 pixels high", cv::Rect(0, 0, 60, 100000), 1},
      {"page 0", selection_, 0},
      {"page 10000", selection_, 10000},
      {"a page the note does not have", selection_, 3},
  };
  const size_t strokes = common_.PAGETRAILS.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common_.SHADOW_RECT_CV = c.rect;
    EXPECT_EQ(QvfileAdd().create_title(&common_, path_, c.page, 1, 1000000), 28);
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_EQ(common_.PAGETRAILS.size(), strokes);
    EXPECT_TRUE(common_.REFUNDLIST.empty());
  }
  EXPECT_EQ(QvfileAdd().create_title(nullptr, path_, 1, 1, 1000000), 28);
  EXPECT_EQ(fileBytes(path_), old_);
}

// A page save that fails after the module: 54, the title stays in the file,
// the frame in the context, and the file reads.
TEST_F(CreateAnnotationTest, FailedPageSaveAfterTheTitle) {
  int writes = 0;
  bool synced = false;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) {
    if (op == QvIoOp::Sync) synced = true;
    if (op == QvIoOp::Write && !synced) ++writes;
    return bytes;
  });
  ASSERT_EQ(QvfileAdd().create_title(&common_, path_, 1, 1, 1000000), 0);
  const std::string titled = fileBytes(path_);
  ASSERT_GT(writes, 0);

  writeBytes(path_, old_);
  common_.PAGETRAILS = annotatedStrokes(1, page_);
  failOneOperation(QvIoOp::Write, writes);
  EXPECT_EQ(QvfileAdd().create_title(&common_, path_, 1, 1, 1000000), 54);
  qv_set_io_seam(nullptr);
  EXPECT_EQ(keysWith(path_, "TITLE_0001").size(), 2u);
  EXPECT_EQ(common_.PAGETRAILS.size(), annotatedStrokes(1, page_).size() + 1);
  EXPECT_EQ(readPage(path_, 1, W, H).code, 0);
  EXPECT_LT(fileBytes(path_).size(), titled.size());
}

// A link record as the link native fills it before the call.
Linkfeature linkRecord(int inout) {
  Linkfeature link;
  link.LINKTYPE = 1;
  link.LINKINOUT = inout;
  link.LINKSTYLE = 20000000;
  link.LINKTIMESTAMP = "20260102";
  link.set_filepath("/storage/x.pdf");
  link.LINKFILEID = "FX";
  link.PAGEID = "PX";
  link.OBJPAGE = 4;
  return link;
}

TEST_F(CreateAnnotationTest, LinkIsWrittenUnderItsDirection) {
  struct Case {
    int inout;
    const char* prefix;
  };
  for (const Case& c : {Case{0, "LINKO_"}, Case{1, "LINKI_"}}) {
    SCOPED_TRACE(c.prefix);
    writeBytes(path_, old_);
    const size_t strokes = common_.PAGETRAILS.size();
    Linkfeature link = linkRecord(c.inout);
    ASSERT_EQ(QvfileAdd().create_link(&common_, path_, link, 1), 0);
    const cv::Rect r = selection_;
    EXPECT_EQ(link.LINKRECT, rect_to_string(r));
    EXPECT_EQ(link.LINKRECTORI, rect_to_string(r));
    EXPECT_GT(link.LINKBITMAP, 0);
    const std::string key = std::string(c.prefix) + "0001" + padding_zero_page(r.y, true) +
                            padding_zero_page(r.x, true) + padding_zero_page(r.height, true) +
                            padding_zero_page(r.width, true);
    EXPECT_EQ(keysWith(path_, std::string(c.prefix) + "0001"), std::vector<std::string>{key});
    EXPECT_EQ(indexOf(path_).count(std::string(c.inout == 0 ? "LINKI_" : "LINKO_") + "0001"), 0u);

    Linkfeature read;
    ASSERT_EQ(QvfileLoad().load_page_linkfeature(read, path_, 1, 1, c.inout, true), 0);
    EXPECT_EQ(read.LINKINOUT, c.inout);
    EXPECT_EQ(read.LINKTYPE, 1);
    EXPECT_EQ(read.LINKSTYLE, 20000000);
    EXPECT_EQ(read.LINKRECT, rect_to_string(r));
    EXPECT_EQ(read.LINKBITMAP, link.LINKBITMAP);
    EXPECT_EQ(read.get_filepath(), "/storage/x.pdf");
    EXPECT_EQ(read.LINKFILEID, "FX");
    EXPECT_EQ(read.PAGEID, "PX");
    EXPECT_EQ(read.OBJPAGE, 4);
    EXPECT_EQ(read.LINKTIMESTAMP, "20260102");
    std::vector<unsigned char> px(static_cast<size_t>(r.width) * r.height, 0);
    unsigned char* p = px.data();
    ASSERT_TRUE(read.get_uncompress_link_data(p, static_cast<int>(px.size())));
    EXPECT_GT(darkPixels(px), 0);
    // The caller draws the shadow stroke.
    EXPECT_EQ(common_.PAGETRAILS.size(), strokes);
  }
}

TEST_F(CreateAnnotationTest, LinkOfAnotherModelIsStoredInTheFilesPageCoordinates) {
  MACHINETYPE = 5;
  common_.SHADOW_RECT_CV = cv::Rect(1000, 500, 410, 100);
  Linkfeature link = linkRecord(0);
  ASSERT_EQ(QvfileAdd().create_link(&common_, path_, link, 1), 0);
  EXPECT_EQ(link.LINKRECT, "731,366,300,73");
  EXPECT_EQ(keysWith(path_, "LINKO_0001"), std::vector<std::string>{"LINKO_00010366073100730300"});
}

// Refused links: the code, nothing appended, the record as it was.
TEST_F(CreateAnnotationTest, RefusedLinksChangeNothing) {
  struct Case {
    const char* name;
    cv::Rect rect;
    int page;
    int code;
  };
  const std::vector<Case> cases = {
      {"no size", cv::Rect(0, 0, 0, 0), 1, 5},
      {"100,000 pixels wide", cv::Rect(0, 0, 100000, 60), 1, 5},
      {"100,000 pixels high", cv::Rect(10, 10, 60, 100000), 1, 5},
      {"off the screen page", cv::Rect(W - 1, 100, 50, 50), 1, 5},
      {"page 0", selection_, 0, 14},
      {"page 10000", selection_, 10000, 14},
      {"a page the note does not have", selection_, 3, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common_.SHADOW_RECT_CV = c.rect;
    Linkfeature link = linkRecord(0);
    EXPECT_EQ(QvfileAdd().create_link(&common_, path_, link, c.page), c.code);
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_EQ(link.LINKRECT, "none");
    EXPECT_EQ(link.LINKBITMAP, 0);
  }
  Linkfeature link = linkRecord(0);
  EXPECT_EQ(QvfileAdd().create_link(nullptr, path_, link, 1), 24);
  EXPECT_EQ(fileBytes(path_), old_);
}

TEST_F(CreateAnnotationTest, FailedLinkWriteCutsTheFileBack) {
  failOneOperation(QvIoOp::Write, 1);
  Linkfeature link = linkRecord(0);
  EXPECT_EQ(QvfileAdd().create_link(&common_, path_, link, 1), 18);
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), old_);
  EXPECT_EQ(link.LINKRECT, "none");
}

// A text link of page 1 at (200, 900) in font size 36 to page 1 of
// `target`, with the given identifiers.
int textLink(QvCommon& common, const std::string& path, const std::string& target, int dstPage, int type,
             const std::string& fileId, const std::string& pageId, int x = 200, int y = 900, float font = 36.0f,
             int page = 1) {
  return QvfileAdd().create_textlink(&common, path, page, target, dstPage, 25000000, type, x, y, font, "/fonts/a.ttf",
                                     "the whole text", "shown", 1, 0, 1, fileId, pageId);
}

TEST_F(CreateAnnotationTest, TextLinkIsDrawnAndWritten) {
  common_.RESTORELIST.emplace_back();
  const size_t strokes = common_.PAGETRAILS.size();
  ASSERT_EQ(textLink(common_, path_, path_, 1, 0, "none", "none"), 0);

  ASSERT_EQ(common_.PAGETRAILS.size(), strokes + 1);
  TrailContainer& frame = common_.PAGETRAILS.back();
  EXPECT_EQ(frame.m_trailType, 25000000);
  EXPECT_DOUBLE_EQ(frame.m_factorResize, 1.0);
  // Without Java the text measures (0, 0): the icon width and its height.
  const cv::Rect shown = parse_shadowtrail_rect(frame);
  EXPECT_EQ(shown, cv::Rect(200, 900, 66, 56));
  EXPECT_TRUE(common_.RESTORELIST.empty());
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);

  EXPECT_EQ(keysWith(path_, "LINKO_0001"), std::vector<std::string>{"LINKO_00010900020000560066"});
  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 1, 0, true), 0);
  EXPECT_EQ(link.LINKTYPE, 0);
  EXPECT_EQ(link.LINKINOUT, 0);
  EXPECT_EQ(link.LINKSTYLE, 25000000);
  EXPECT_EQ(link.LINKRECT, "200,900,66,56");
  EXPECT_EQ(link.LINKRECTORI, "200,900,66,56");
  EXPECT_EQ(link.get_filepath(), path_);
  EXPECT_EQ(link.LINKFILEID, "FANNOT");
  Pagefeature target;
  PagefeatureReadFlag flags;
  flags.set_all(false);
  flags.pageid = true;
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, target, 1, flags), 0);
  EXPECT_EQ(link.PAGEID, target.PAGEID);
  EXPECT_EQ(link.OBJPAGE, 1);
  EXPECT_FLOAT_EQ(link.FONTSIZE, 36.0f);
  EXPECT_EQ(link.get_fontpath(), "/fonts/a.ttf");
  EXPECT_EQ(link.get_fulltext(), "the whole text");
  EXPECT_EQ(link.get_showtext(), "shown");
  EXPECT_EQ(link.ANTI, 1);
  EXPECT_EQ(link.BOLD, 0);
  EXPECT_EQ(link.ITALIC, 1);
  EXPECT_NE(link.LINKTIMESTAMP, "none");
  std::vector<unsigned char> px(66 * 56, 0);
  unsigned char* p = px.data();
  ASSERT_TRUE(link.get_uncompress_link_data(p, static_cast<int>(px.size())));
  // The frame of the new stroke alone: the page's ink lies elsewhere.
  EXPECT_GT(inkedPixels(px), 0);
}

TEST_F(CreateAnnotationTest, TextLinkIdentifiersByLinkType) {
  const std::string missing = dir_.file("missing.note");
  struct Case {
    const char* name;
    std::string target;
    int dstPage;
    int type;
    std::string fileId, pageId;
    int code;
    std::string storedFileId, storedPageId;
    int objPage;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"page link, ids given, target not read", missing, 2, 0, "F1", "P1", 0, "F1", "P1", 2, nullptr},
      {"page link, page id from a missing target", missing, 2, 0, "F1", "none", -1, "", "", 0, "load_pagefeature error"},
      {"page link, both ids from a missing target", missing, 2, 0, "", "", -1, "", "", 0, "load_filefeature error"},
      {"file link, file id from the target", path_, 2, 1, "none", "P1", 0, "FANNOT", "none", 2, nullptr},
      {"other target keeps none", path_, 2, 3, "F1", "P1", 0, "none", "none", 2, nullptr},
      {"negative type keeps none", missing, 2, -1, "none", "none", 0, "none", "none", 2, nullptr},
      {"negative target page", path_, -5, 3, "none", "none", 0, "none", "none", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path_, old_);
    common_.PAGETRAILS = annotatedStrokes(1, page_);
    testsupport::FileLogCapture capture;
    EXPECT_EQ(textLink(common_, path_, c.target, c.dstPage, c.type, c.fileId, c.pageId), c.code);
    if (c.log != nullptr) EXPECT_TRUE(capture.contains(c.log));
    if (c.code != 0) {
      EXPECT_EQ(fileBytes(path_), old_);
      EXPECT_EQ(common_.PAGETRAILS.size(), annotatedStrokes(1, page_).size());
      continue;
    }
    Linkfeature link;
    ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 1, 0, false), 0);
    EXPECT_EQ(link.LINKTYPE, c.type);
    EXPECT_EQ(link.LINKFILEID, c.storedFileId);
    EXPECT_EQ(link.PAGEID, c.storedPageId);
    EXPECT_EQ(link.OBJPAGE, c.objPage);
  }
}

// Refused text links: -1, nothing drawn, nothing appended.
TEST_F(CreateAnnotationTest, RefusedTextLinksChangeNothing) {
  struct Case {
    const char* name;
    int x, y;
    float font;
    int page;
  };
  const std::vector<Case> cases = {
      {"at 100,000 pixels", 100000, 900, 36.0f, 1},
      {"above the page", 200, -100000, 36.0f, 1},
      {"right edge at 0", -66, 900, 36.0f, 1},
      {"font size not a number", 200, 900, std::nanf(""), 1},
      {"infinite font size", 200, 900, -INFINITY, 1},
      {"page 0", 200, 900, 36.0f, 0},
      {"page 10000", 200, 900, 36.0f, 10000},
      {"a page the note does not have", 200, 900, 36.0f, 3},
  };
  const size_t strokes = common_.PAGETRAILS.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textLink(common_, path_, path_, 1, 3, "none", "none", c.x, c.y, c.font, c.page), -1);
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_EQ(common_.PAGETRAILS.size(), strokes);
    EXPECT_EQ(common_.UNSAVED_STEPS, 0);
  }
  EXPECT_EQ(QvfileAdd().create_textlink(nullptr, path_, 1, path_, 1, 25000000, 3, 200, 900, 36.0f, "", "", "", 1, 1,
                                        0, "none", "none"),
            -1);
}

// A write that fails after the stroke is drawn: -1, the file cut back, the
// stroke kept in the context.
TEST_F(CreateAnnotationTest, FailedTextLinkWriteKeepsTheStroke) {
  const size_t strokes = common_.PAGETRAILS.size();
  failOneOperation(QvIoOp::Write, 2);
  EXPECT_EQ(textLink(common_, path_, path_, 1, 3, "none", "none"), -1);
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), old_);
  EXPECT_EQ(common_.PAGETRAILS.size(), strokes + 1);
  EXPECT_EQ(common_.UNSAVED_STEPS, 0);
}

}  // namespace
