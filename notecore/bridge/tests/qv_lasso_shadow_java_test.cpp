// Text links refitted by the lasso in the JVM: the frame is rebuilt around
// the text that Java measures (the fixture measures 10 pixels per character
// and the font size high), one pixel off while the target stays.
#include <gtest/gtest.h>

#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/engine_note_test.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

class LassoShadowJavaTest : public jvmtest::EngineNoteTest {
 protected:
  // A text link showing "abcd" at font size 36 made on the page of `rotation`.
  TrailContainer textLink(QvCommon& common, int rotation) {
    common.ROTATION_TYPE = rotation;
    common.init_layer_cimage("MAINLAYER", 4, rotation, true);
    EXPECT_EQ(QvfileAdd().create_textlink(&common, path_, 1, path_, 1, 25000000, 3, 100, 200, 36.0f, "/f.ttf",
                                          "full", "abcd", 1, 1, 0, "none", "none"),
              0);
    EXPECT_EQ(common.PAGETRAILS.size(), 1u);
    return common.PAGETRAILS.empty() ? TrailContainer() : common.PAGETRAILS.back();
  }
  static void setShownText(TrailContainer& trail, const std::string& text) {
    SHADOW_INFO info;
    ASSERT_TRUE(parse_trail_shadowinfo(trail, info));
    info.show_text = text;
    trail.m_linkInfo = serialize_shadowinfo(info);
  }
  static ModiShadow retarget() {
    ModiShadow shadow;
    shadow.linkchange = 2;
    shadow.linkStyle = 25000000;
    shadow.linkType = 3;
    shadow.fontPath = "/f.ttf";
    shadow.fullText = "full";
    shadow.showText = "abcdefgh";
    return shadow;
  }
};

TEST_F(LassoShadowJavaTest, RefitMeasuresTheShownTextAndKeepsTheTargetOnePixelOff) {
  QvCommon common;
  TrailContainer kept = textLink(common, 1000);
  setShownText(kept, "abcdefgh");
  TrailContainer moved = kept;
  TrailContainer before, after;
  ModiShadow same;
  ASSERT_TRUE(generate_shadow_process_trail(&common, nullptr, kept, before, after, same));
  EXPECT_EQ(jvmtest::getStaticString(env_, kNoteClass, "lastText"), "abcdefgh");
  ModiShadow target = retarget();
  ASSERT_TRUE(generate_shadow_process_trail(&common, nullptr, moved, before, after, target));
  // Eight characters: 80 + 10 + the icon of 56, 56 high.
  EXPECT_EQ(parse_shadowtrail_rect(moved).size(), cv::Size(146, 56));
  ASSERT_EQ(kept.m_points.size(), 5u);
  ASSERT_EQ(moved.m_points.size(), 5u);
  for (size_t i = 0; i < kept.m_points.size(); ++i) {
    EXPECT_EQ(kept.m_points[i], moved.m_points[i] - cv::Point(0, SINGLE_PIXEL_RELATIVE_OFFSET)) << i;
  }
}

TEST_F(LassoShadowJavaTest, FullIconAtFontRatioOneOnAWidePageOnlyWhileTheTargetStays) {
  QvCommon common;
  TrailContainer kept = textLink(common, 2000);
  TrailContainer moved = kept;
  TrailContainer before, after;
  ModiShadow same;
  ASSERT_TRUE(generate_shadow_process_trail(&common, nullptr, kept, before, after, same));
  ModiShadow target = retarget();
  target.showText = "abcd";
  ASSERT_TRUE(generate_shadow_process_trail(&common, nullptr, moved, before, after, target));
  // 40 + 10 + the icon: 4/3 of 56 while the target stays, 56 otherwise.
  EXPECT_EQ(parse_shadowtrail_rect(kept).width, 40 + 10 + 74);
  EXPECT_EQ(parse_shadowtrail_rect(moved).width, 40 + 10 + 56);
}

TEST_F(LassoShadowJavaTest, ResizedTextLinkIsMeasuredAtTheScaledFontAndOutlinedAgain) {
  QvCommon common;
  TrailContainer trail = textLink(common, 1000);
  // The stored rectangle twice as high as the outline: half the font size.
  SHADOW_INFO info;
  ASSERT_TRUE(parse_trail_shadowinfo(trail, info));
  info.rect.height *= 2;
  trail.m_linkInfo = serialize_shadowinfo(info);
  trail.m_contoursSrc.clear();
  ASSERT_TRUE(resize_shadowtrail(&common, trail));
  ASSERT_TRUE(parse_trail_shadowinfo(trail, info));
  EXPECT_FLOAT_EQ(info.font_size, 18.0f);
  // 40 + 10 + half the icon, 28 high.
  EXPECT_EQ(info.rect.size(), cv::Size(40 + 10 + 28, 28));
  EXPECT_FALSE(trail.m_contoursSrc.empty());
  EXPECT_EQ(trail.m_renderFlag, 1);
}

TEST_F(LassoShadowJavaTest, TextLinkOfTooFewPointsIsNotRefitted) {
  QvCommon common;
  TrailContainer trail = textLink(common, 1000);
  trail.m_points.resize(3);
  TrailContainer before, after;
  ModiShadow same;
  EXPECT_FALSE(generate_shadow_process_trail(&common, nullptr, trail, before, after, same));
  trail = common.PAGETRAILS.back();
  trail.m_points.resize(3);
  EXPECT_FALSE(resize_shadowtrail(&common, trail));
}

}  // namespace
