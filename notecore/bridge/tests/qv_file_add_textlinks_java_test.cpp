// Text links made in the JVM: the frame sized around the text that Java
// measures (the fixture measures 10 pixels per character and the font size
// high), the text drawn through Java into the main layer and the picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/engine_note_test.h"
#include "support/fonts_folder.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

using TextLinkJavaTest = jvmtest::EngineNoteTest;

TEST_F(TextLinkJavaTest, FrameFollowsTheMeasuredTextFontSizeAndRotation) {
  struct Case {
    const char* text;
    float font;
    int rotation;
    cv::Size frame;
  };
  // 10 pixels per character, text height 1.5 x the font size; the icon is
  // 56 x 56 at font size 36 and scaled below it.
  const std::vector<Case> cases = {
      {"abcd", 36.0f, 1000, cv::Size(40 + 10 + 56, 56)},
      {"abcd", 72.0f, 1000, cv::Size(40 + 10 + 56, 108)},
      {"abcd", 72.0f, 2000, cv::Size(40 + 10 + 74, 108)},
      {"", 36.0f, 1000, cv::Size(10 + 56, 56)},
      {"", 9.0f, 1000, cv::Size(10 + 14, 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.font) + " " + std::to_string(c.rotation));
    ASSERT_TRUE(testsupport::writeEngineNote(path_, [] {
      testsupport::EngineNotePage page;
      page.machineType = 4;
      return page;
    }()));
    QvCommon common;
    common.ROTATION_TYPE = c.rotation;
    common.init_layer_cimage("MAINLAYER", 4, c.rotation, true);
    ASSERT_EQ(QvfileAdd().create_textlink(&common, path_, 1, path_, 1, 25000000, 3, 100, 200, c.font, "/f.ttf",
                                          "full", c.text, 1, 1, 0, "none", "none"),
              0);
    ASSERT_EQ(common.PAGETRAILS.size(), 1u);
    EXPECT_EQ(parse_shadowtrail_rect(common.PAGETRAILS[0]), cv::Rect(cv::Point(100, 200), c.frame));
  }
}

TEST_F(TextLinkJavaTest, TextIsDrawnIntoTheLayerAndThePicture) {
  jvmtest::FontsFolder fonts;
  const std::string font = fonts.font("f.ttf");
  QvCommon common;
  common.init_layer_cimage("MAINLAYER", 4, 1000, true);
  ASSERT_EQ(QvfileAdd().create_textlink(&common, path_, 1, path_, 1, 25000000, 3, 100, 200, 36.0f, font,
                                        "the full text", "abcd", 1, 1, 0, "none", "none"),
            0);
  EXPECT_EQ(jvmtest::getStaticString(env_, kNoteClass, "lastText"), "abcd");
  EXPECT_EQ(jvmtest::getStaticString(env_, kNoteClass, "lastFontPath"), font);
  // The text box of the frame, on the screen and in the picture.
  const CIMAGE* main = common.MAINLAYERCIMAGE;
  const cv::Mat layer(main->height, main->width, CV_8UC1, main->p);
  EXPECT_GT(cv::countNonZero(layer(cv::Rect(100, 200, 106, 56)) != 255), 0);
  EXPECT_EQ(cv::countNonZero(layer(cv::Rect(400, 400, 200, 200)) != 255), 0);

  Linkfeature link;
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(link, path_, 1, 1, 0, true), 0);
  EXPECT_EQ(link.LINKRECT, "100,200,106,56");
  EXPECT_EQ(link.get_showtext(), "abcd");
  EXPECT_EQ(link.get_fulltext(), "the full text");
  std::vector<unsigned char> px(106 * 56, 0);
  unsigned char* p = px.data();
  ASSERT_TRUE(link.get_uncompress_link_data(p, static_cast<int>(px.size())));
  const cv::Mat picture(56, 106, CV_8UC1, px.data());
  EXPECT_EQ(cv::countNonZero(picture != layer(cv::Rect(100, 200, 106, 56))), 0);
}

}  // namespace
