// Titles and links put back from their shadow strokes: the module, its key,
// its picture and the change counter, and refused input that leaves the file
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "qv_basic/qv_shadowinfo.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/annotated_note.h"
#include "support/durable_write_fixture.h"
#include "support/shadow_stroke.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Sets up a two-page note with one title and one outgoing link on page 1 and no annotations on
// page 2, together with the matching strokes in memory. old_ holds the file's original bytes,
// against which refused and failed calls are compared.
class RestoreAnnotationTest : public DurableWriteTest {
 protected:
  // The base class must be set up first, before its directory is used. The file and the strokes
  // come from the same page description, so they agree. The change counter starts at 7, so that
  // one successful restore shows as 8 and a refused one as 7.
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    AnnotatedPage page;
    page.titles = {cv::Rect(100, 300, 200, 60)};
    page.linksOut = {cv::Rect(120, 600, 240, 50)};
    old_ = buildAnnotatedNote(path_, {page, AnnotatedPage()});
    strokes_ = annotatedStrokes(1, page);
    common_.PAGETRAILS = strokes_;
    common_.DIRTY_DATA.on = true;
    common_.DIRTY_DATA.count = 7;
  }
  // The indices depend on the order in which annotatedStrokes lists the strokes. A reference is
  // returned, so tests copy the stroke before changing it.
  TrailContainer& titleStroke() { return strokes_[3]; }
  TrailContainer& linkStroke() { return strokes_[4]; }

  std::string path_;
  std::string old_;
  std::vector<TrailContainer> strokes_;
  QvCommon common_;
};

TEST_F(RestoreAnnotationTest, TitleComesBackUnderItsRectangleWithLevelStyleAndPicture) {
  TrailContainer stroke = titleStroke();
  stroke.m_trailType = 1201000;
  SHADOW_INFO info = testsupport::shadowInfoOf(stroke);
  // The new place differs from the original title's, so the restored entry gets a key of its own.
  // After the page number the key holds top, left, height and width, four digits each: 0900, 0040,
  // 0020, 0030.
  info.rect = cv::Rect(40, 900, 30, 20);
  stroke.m_linkInfo = serialize_shadowinfo(info);
  ASSERT_EQ(QvfileAdd().restore_title(&common_, path_, 1, stroke, 4, 1000), 0);

  const std::vector<std::string> keys = keysWith(path_, "TITLE_0001");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], "TITLE_00010900004000200030");
  Titlefeature title;
  ASSERT_EQ(QvfileLoad().load_page_titlefeature(title, path_, 1, 2, true), 0);
  EXPECT_EQ(title.TITLERECT, "40,900,30,20");
  EXPECT_EQ(title.TITLERECTORI, "40,900,30,20");
  EXPECT_EQ(title.TITLELEVEL, 2);
  EXPECT_EQ(title.TITLESTYLE, 1201000);
  EXPECT_EQ(title.TITLEPROTOCOL, "KELVO_RLE");
  // Prefilled with 0, so the check for white can't pass unless the decoder really wrote all 600
  // pixels.
  std::vector<unsigned char> px(30 * 20, 0);
  unsigned char* p = px.data();
  ASSERT_TRUE(title.get_uncompress_title_data(p, static_cast<int>(px.size()), 0));
  // The framed ink stroke lies elsewhere: the picture is white.
  EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](unsigned char v) { return v == 255; }));
  EXPECT_EQ(indexOf(path_).at("DIRTY") > 0, true);
  EXPECT_EQ(common_.DIRTY_DATA.count, 8u);
}

TEST_F(RestoreAnnotationTest, TitlePictureShowsTheFramedStrokes) {
  TrailContainer stroke = titleStroke();
  SHADOW_INFO info = testsupport::shadowInfoOf(stroke);
  // The frame covers the whole page, so any stroke named in m_controlNums falls inside the
  // picture.
  info.rect = cv::Rect(0, 0, 1404, 1872);
  stroke.m_linkInfo = serialize_shadowinfo(info);
  auto darkPixels = [&](std::vector<int32_t> framed) {
    // Puts the original file back before each run, so the second restore doesn't meet the title
    // left by the first. The new title starts at row 0 and is loaded as number 1, whereas the one
    // at row 900 above was number 2.
    writeBytes(path_, old_);
    stroke.m_controlNums = framed;
    EXPECT_EQ(QvfileAdd().restore_title(&common_, path_, 1, stroke, 4, 1000), 0);
    Titlefeature title;
    EXPECT_EQ(QvfileLoad().load_page_titlefeature(title, path_, 1, 1, true), 0);
    std::vector<unsigned char> px(1404 * 1872, 0);
    unsigned char* p = px.data();
    EXPECT_TRUE(title.get_uncompress_title_data(p, static_cast<int>(px.size()), 0));
    return std::count_if(px.begin(), px.end(), [](unsigned char v) { return v < 128; });
  };
  // The same page is drawn both times and just the list of framed strokes differs, so the dark
  // pixels must come from strokes 1 and 2.
  EXPECT_EQ(darkPixels({}), 0);
  EXPECT_GT(darkPixels({1, 2}), 0);
}

TEST_F(RestoreAnnotationTest, LinkComesBackOutgoingWithTheAttributesOfItsStroke) {
  TrailContainer stroke = linkStroke();
  SHADOW_INFO info = testsupport::shadowInfoOf(stroke);
  info.link_inout = 1;
  info.link_type = 0;
  info.rect = cv::Rect(500, 1000, 80, 40);
  // Differs from rect on purpose, to show that the two rectangles are stored separately. The key
  // is built from rect: 1000, 0500, 0040, 0080.
  info.rect_ori = cv::Rect(1, 2, 3, 4);
  info.file_id = "FID";
  info.page_id = "PID";
  info.obj_page = 5;
  info.link_timestamp = "stamp";
  info.show_text = "shown";
  info.italic = 1;
  stroke.m_linkInfo = serialize_shadowinfo(info);
  ASSERT_EQ(QvfileAdd().restore_link(&common_, path_, 2, stroke, 4, 1000), 0);
  EXPECT_EQ(keysWith(path_, "LINKI_").size(), 0u);
  // Page 2 had no links before, so the restored one must be the sole match.
  ASSERT_EQ(keysWith(path_, "LINKO_0002"), std::vector<std::string>{"LINKO_00021000050000400080"});
  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 2, 1, 0, true), 0);
  EXPECT_EQ(link.LINKINOUT, 1);
  EXPECT_EQ(link.LINKTYPE, 0);
  EXPECT_EQ(link.LINKSTYLE, 20000000);
  EXPECT_EQ(link.LINKRECT, "500,1000,80,40");
  EXPECT_EQ(link.LINKRECTORI, "1,2,3,4");
  EXPECT_EQ(link.get_filepath(), kAnnotatedTarget);
  EXPECT_EQ(link.get_showtext(), "shown");
  EXPECT_EQ(link.LINKFILEID, "FID");
  EXPECT_EQ(link.PAGEID, "PID");
  EXPECT_EQ(link.OBJPAGE, 5);
  EXPECT_EQ(link.LINKTIMESTAMP, "stamp");
  EXPECT_EQ(link.ITALIC, 1);
  EXPECT_GT(link.m_compress_link_len, 0);
  EXPECT_EQ(common_.DIRTY_DATA.count, 8u);
}

// Refused input: the file keeps its bytes and the change counter stays.
TEST_F(RestoreAnnotationTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<int()> run;
    int code;
  };
  TrailContainer empty = titleStroke();
  SHADOW_INFO info = testsupport::shadowInfoOf(empty);
  // A rectangle with a position but no area, so there is no picture to make, and the restore is
  // refused with 24.
  info.rect = cv::Rect(10, 10, 0, 0);
  empty.m_linkInfo = serialize_shadowinfo(info);
  // The lambdas capture by reference and run later, in the loop, so the strokes and the context
  // must outlive this table. Pages 9 and 0 don't exist in the two-page note; titles report this as
  // 17 and links as 14.
  const std::vector<Case> cases = {
      {"title on a missing page", [&] { return QvfileAdd().restore_title(&common_, path_, 9, titleStroke(), 4, 1000); },
       17},
      {"link on a missing page", [&] { return QvfileAdd().restore_link(&common_, path_, 0, linkStroke(), 4, 1000); },
       14},
      {"title without a context", [&] { return QvfileAdd().restore_title(nullptr, path_, 1, titleStroke(), 4, 1000); },
       24},
      {"title of no size", [&] { return QvfileAdd().restore_title(&common_, path_, 1, empty, 4, 1000); }, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.code);
    // Checked after each case, which also ensures that the next one starts from the unchanged
    // file.
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_EQ(common_.DIRTY_DATA.count, 7u);
  }
}

TEST_F(RestoreAnnotationTest, FailedWriteCutsTheFileBackAndKeepsTheCounter) {
  // Fails a later write rather than the first, so part of the new data can already be in the file
  // and has to be cut off again.
  failOneOperation(QvIoOp::Write, 2);
  EXPECT_NE(QvfileAdd().restore_link(&common_, path_, 1, linkStroke(), 4, 1000), 0);
  // Removes the injected failure before the file is read back for the comparison.
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), old_);
  EXPECT_EQ(common_.DIRTY_DATA.count, 7u);
}

}  // namespace
