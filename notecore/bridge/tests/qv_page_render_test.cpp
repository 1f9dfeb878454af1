// A page of shadow strokes (title, dashed link, text link, picture) drawn
// stroke by stroke into a gray layer, and a page with a stroke of every kind
// (also pen, text box, geometry and five-star strokes) redrawn whole, from
// memory and from a note file written by the engine's writers; each turned
// into colour and checked against the stated colours, positions and the
// stored rectangles. Java draws the text of text links and text boxes.
#include <gtest/gtest.h>

#include <memory>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "engine_note_writer.h"
#include "every_kind_page.h"
#include "shadow_stroke.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace {

using Bgra = cv::Vec4b;

class PageRenderTest : public jvmtest::EngineTest {};

using testsupport::frameInfo;

TEST_F(PageRenderTest, ShadowStrokesOfEveryDrawnKindLandWhereStated) {
  qv_trail_operate op;
  std::vector<TrailContainer> page;
  const cv::Rect titleRect(100, 100, 300, 80), linkRect(100, 400, 300, 100), textRect(600, 400, 200, 60),
      pictureRect(600, 100, 40, 30);
  TrailContainer title, link, text;
  ASSERT_TRUE(op.generate_title_trail(page, 3, 1000, 3, title, 1, frameInfo(1201000, titleRect)));
  page.push_back(title);
  ASSERT_TRUE(op.generate_link_trail(page, 3, 1000, 3, link, 1, frameInfo(23004006, linkRect)));
  page.push_back(link);
  ASSERT_TRUE(op.generate_link_trail(page, 3, 1000, 3, text, 1, frameInfo(25000000, textRect)));
  page.push_back(text);
  TrailContainer picture = testsupport::shadowStroke(2000000, pictureRect, pictureRect);
  SHADOW_INFO pinfo = testsupport::shadowInfoOf(picture);
  pinfo.show_text = mat_to_pngstring(cv::Mat(30, 40, CV_8UC1, cv::Scalar(157)));
  picture.m_linkInfo = serialize_shadowinfo(pinfo);
  page.push_back(picture);

  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> layer(kelvoCreateImage(1404, 1872, 1, 255), kelvoDestroyImage);
  for (TrailContainer& t : page) draw_line_hw(layer.get(), t, 0, nullptr, cv::Point(0, 0), false);
  const cv::Mat colour = gray_to_bgra_note(cimage2Mat(layer.get()));
  ASSERT_EQ(cv::Size(1404, 1872), colour.size());

  // Title: paper inside turns light gray (opaque 201); outside stays transparent.
  EXPECT_EQ(Bgra(201, 201, 201, 255), colour.at<Bgra>(140, 250));
  EXPECT_EQ(Bgra(0, 0, 0, 0), colour.at<Bgra>(90, 250));
  // Dashed link: top line at row 398 starting at column 98, 8 on and 2 off.
  EXPECT_EQ(Bgra(1, 1, 1, 255), colour.at<Bgra>(398, 98));
  EXPECT_EQ(Bgra(0, 0, 0, 0), colour.at<Bgra>(398, 106));
  // Its icon sits in the lower right corner.
  int iconInk = 0;
  for (int y = 450; y < 492; ++y)
    for (int x = 350; x < 392; ++x) iconInk += colour.at<Bgra>(y, x)[3] != 0;
  EXPECT_GT(iconInk, 50);
  // Text link: Java's coverage inside the box is black ink; an underline below.
  EXPECT_EQ(Bgra(1, 1, 1, 255), colour.at<Bgra>(420, 650));
  EXPECT_EQ(Bgra(1, 1, 1, 255), colour.at<Bgra>(461, 700));
  EXPECT_EQ("link", jvmtest::getStaticString(env_, kNoteClass, "lastText"));
  // Picture: the gray ink 157 stays opaque gray.
  EXPECT_EQ(Bgra(157, 157, 157, 255), colour.at<Bgra>(110, 610));
  EXPECT_EQ(Bgra(0, 0, 0, 0), colour.at<Bgra>(131, 610));

  // The stored rectangles are the ones the strokes were made for.
  EXPECT_EQ(titleRect, parse_shadowtrail_rect(page[0]));
  EXPECT_EQ(linkRect, parse_shadowtrail_rect(page[1]));
  EXPECT_EQ(textRect, parse_shadowtrail_rect(page[2]));
  EXPECT_EQ(pictureRect, parse_shadowtrail_rect(page[3]));
}

TEST_F(PageRenderTest, BadStrokesAreLoggedAndTheRestOfThePageDrawn) {
  testsupport::FileLogCapture log;
  qv_trail_operate op;
  std::vector<TrailContainer> page;
  page.push_back(testsupport::brokenPicture(cv::Rect(10, 10, 20, 20)));
  page.push_back(testsupport::inconsistentTitle());
  TrailContainer title;
  op.generate_title_trail(page, 3, 1000, 3, title, 1, frameInfo(1157254, cv::Rect(100, 100, 50, 50)));
  page.push_back(title);
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> layer(kelvoCreateImage(1404, 1872, 1, 255), kelvoDestroyImage);
  for (TrailContainer& t : page) draw_line_hw(layer.get(), t, 0, nullptr, cv::Point(0, 0), false);
  const cv::Mat colour = gray_to_bgra_note(cimage2Mat(layer.get()));
  EXPECT_EQ(Bgra(157, 157, 157, 255), colour.at<Bgra>(120, 120));
  EXPECT_EQ(Bgra(0, 0, 0, 0), colour.at<Bgra>(15, 15));
  EXPECT_EQ(1, log.count("copy_mat failed"));
  // A zero-sized page draws nothing and does not crash.
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> empty(kelvoCreateImage(0, 0, 1, 255), kelvoDestroyImage);
  draw_line_hw(empty.get(), title, 0, nullptr, cv::Point(0, 0), false);
  EXPECT_TRUE(gray_to_bgra_note(cimage2Mat(empty.get())).empty());
}

class FullPageTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    jvmtest::LocalFrame frame(env_);
    jobject context = jvmtest::newWithString(env_, "android/content/Context", "app");
    jclass note = env_->FindClass(kNoteClass);
    jmethodID set = env_->GetStaticMethodID(note, "getApplicationContext", "(Landroid/content/Context;)V");
    env_->CallStaticVoidMethod(note, set, context);
    ASSERT_FALSE(env_->ExceptionCheck());
  }

  std::vector<TrailContainer> page() { return testsupport::everyKindPage(true, at_); }

  // The redrawn page in colour, checked kind by kind.
  void expectEveryKind(const cv::Mat& colour) {
    ASSERT_EQ(cv::Size(1404, 1872), colour.size());
    const Bgra paper(0, 0, 0, 0);
    auto ink = [&](cv::Rect r) {
      int n = 0;
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += colour.at<Bgra>(y, x)[3] != 0;
      return n;
    };
    EXPECT_EQ(Bgra(201, 201, 201, 255), colour.at<Bgra>(140, 250));  // title paper
    EXPECT_EQ(Bgra(1, 1, 1, 255), colour.at<Bgra>(398, 98));         // first dash of the link
    EXPECT_EQ(paper, colour.at<Bgra>(398, 106));                      // and its gap
    EXPECT_EQ(Bgra(1, 1, 1, 255), colour.at<Bgra>(461, 700));         // text link underline
    EXPECT_GT(ink(cv::Rect(kBox.x + kBox.width / 4, kBox.y + kBox.height / 4, kBox.width / 2, kBox.height / 2)),
              kBox.area() / 4 - 10);                                  // text box text
    EXPECT_EQ(paper, colour.at<Bgra>(kBox.y + 2, kBox.x + 2));
    EXPECT_EQ(Bgra(157, 157, 157, 255), colour.at<Bgra>(110, 610));  // picture
    EXPECT_GT(ink(cv::Rect(100, 695, 400, 11)), 1500);                 // version-3 pen stroke
    EXPECT_GT(ink(cv::Rect(100, 795, 400, 11)), 1500);                 // version-1 pen stroke
    EXPECT_GT(ink(cv::Rect(100, 995, 400, 11)), 1000);                 // straight line
    EXPECT_GT(ink(kStar), 300);                                        // five-star mark
    EXPECT_EQ(0, ink(cv::Rect(0, 1200, 1404, 672)));                   // nothing below them
  }

  testsupport::EveryKindLayout at_{};
  cv::Rect kTitle = at_.title, kLink = at_.link, kTextLink = at_.textLink, kBox = at_.box, kPicture = at_.picture,
           kStar = at_.star;
};

TEST_F(FullPageTest, EveryKindOfStrokeIsRedrawnWhereStated) {
  std::vector<TrailContainer> strokes = page();
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> layer(kelvoCreateImage(1404, 1872, 1, 255), kelvoDestroyImage);
  redrawTrails(layer.get(), strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  expectEveryKind(gray_to_bgra_note(cimage2Mat(layer.get())));
  // Text boxes are drawn before the text link, which lies over them.
  EXPECT_EQ("link", jvmtest::getStaticString(env_, kNoteClass, "lastText"));
  EXPECT_EQ(kTitle, parse_shadowtrail_rect(strokes[2]));
  EXPECT_EQ(kLink, parse_shadowtrail_rect(strokes[3]));
  EXPECT_EQ(kTextLink, parse_shadowtrail_rect(strokes[4]));
  EXPECT_EQ(kBox, parse_shadowtrail_rect(strokes[5]));
  EXPECT_EQ(kPicture, parse_shadowtrail_rect(strokes[6]));
  // A text box keeps its kind and gets its outline.
  EXPECT_EQ(5000000, strokes[5].m_trailType);
  EXPECT_FALSE(strokes[5].m_contoursSrc.empty());
}

TEST_F(FullPageTest, PageReadFromAnEngineNoteIsRedrawnAsWritten) {
  testsupport::TempDir dir;
  testsupport::EngineNotePage note;
  note.strokes = page();
  const std::string path = dir.file("page.note");
  ASSERT_TRUE(testsupport::writeEngineNote(path, note));
  Fileindex index;
  Filefeature file;
  Pagefeature read;
  ASSERT_EQ(0, QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, read, 1));
  ASSERT_EQ(note.strokes.size(), read.trails.size());
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> fromFile(kelvoCreateImage(1404, 1872, 1, 255), kelvoDestroyImage);
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> fromList(kelvoCreateImage(1404, 1872, 1, 255), kelvoDestroyImage);
  redrawTrails(fromFile.get(), read.trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  redrawTrails(fromList.get(), note.strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  expectEveryKind(gray_to_bgra_note(cimage2Mat(fromFile.get())));
  EXPECT_EQ(0, cv::countNonZero(cimage2Mat(fromFile.get()) != cimage2Mat(fromList.get())));
}

}  // namespace
