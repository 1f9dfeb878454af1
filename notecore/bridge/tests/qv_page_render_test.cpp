// A page of shadow strokes (title, dashed link, text link, picture) drawn
// stroke by stroke into a gray layer, turned into colour and checked against
// the stated colours, positions and the stored rectangles; Java draws the
// text link's text.
#include <gtest/gtest.h>

#include <memory>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "shadow_stroke.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace {

using Bgra = cv::Vec4b;

class PageRenderTest : public jvmtest::EngineTest {};

SHADOW_INFO frame(int style, cv::Rect rect) {
  SHADOW_INFO info;
  info.style = style;
  info.rect = rect;
  info.rect_ori = rect;
  info.show_text = "link";
  return info;
}

TEST_F(PageRenderTest, ShadowStrokesOfEveryDrawnKindLandWhereStated) {
  qv_trail_operate op;
  std::vector<TrailContainer> page;
  const cv::Rect titleRect(100, 100, 300, 80), linkRect(100, 400, 300, 100), textRect(600, 400, 200, 60),
      pictureRect(600, 100, 40, 30);
  TrailContainer title, link, text;
  ASSERT_TRUE(op.generate_title_trail(page, 3, 1000, 3, title, 1, frame(1201000, titleRect)));
  page.push_back(title);
  ASSERT_TRUE(op.generate_link_trail(page, 3, 1000, 3, link, 1, frame(23004006, linkRect)));
  page.push_back(link);
  ASSERT_TRUE(op.generate_link_trail(page, 3, 1000, 3, text, 1, frame(25000000, textRect)));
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
  TrailContainer bad = testsupport::shadowStroke(2000000, cv::Rect(10, 10, 20, 20), cv::Rect(10, 10, 20, 20));
  SHADOW_INFO info = testsupport::shadowInfoOf(bad);
  info.show_text = "\x89PNG\r\n\x1a\n truncated";
  bad.m_linkInfo = serialize_shadowinfo(info);
  page.push_back(bad);
  TrailContainer inconsistent;
  inconsistent.m_trailType = 1201000;
  inconsistent.m_linkInfo = "@@@,###";
  page.push_back(inconsistent);
  TrailContainer title;
  op.generate_title_trail(page, 3, 1000, 3, title, 1, frame(1157254, cv::Rect(100, 100, 50, 50)));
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

}  // namespace
