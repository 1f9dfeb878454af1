// Text boxes of a stroke list refitted for export and located.
#include "qv_basic/qv_textbox_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_basic/qv_shadowinfo.h"
#include "support/jvm_support.h"

namespace {

// Builds text box strokes by hand and checks two operations on a stroke list: writing the
// rectangles of live text boxes into one string, and refitting the font of text boxes to their
// rectangles for export. The box settings are serialized into the show_text of a SHADOW_INFO,
// which is serialized in turn into the stroke's m_linkInfo, so the refit test parses both layers
// to read the result. Listing uses plain tests; refitting runs in a fixture that loads the engine
// into a JVM first.
constexpr const char* kNote = "com/example/libpennibrix/PenniBrixNote";

// The values rect_ori 1,1,1,1, render flag 0, anti-alias 1 and font size 10 all differ from what
// the refit must leave behind, so a field it fails to rewrite shows up.
TrailContainer textBox(const cv::Rect& rect, int status, int antiAlias = 1) {
  TextboxInfo box;
  box.text_anti_alias = antiAlias;
  box.text_type = 1;
  SHADOW_INFO shadow;
  shadow.rect = rect;
  shadow.rect_ori = cv::Rect(1, 1, 1, 1);
  shadow.font_size = 10;
  shadow.full_text = "abc";
  shadow.show_text = serialize_textboxinfo(box);
  TrailContainer trail;
  trail.m_trailType = 5000000;
  trail.m_trailStatus = status;
  trail.m_renderFlag = 0;
  trail.m_linkInfo = serialize_shadowinfo(shadow);
  return trail;
}

TEST(TextboxRects, ListWithoutTextBoxesGivesNothing) {
  std::vector<TrailContainer> trails(2);
  // Both outputs start with stale values, so the test also proves that they are reset when nothing
  // is found.
  std::string rects = "old";
  bool has = true;
  get_textbox_rects_from_trails(trails, rects, has);
  EXPECT_EQ(rects, "");
  EXPECT_FALSE(has);
}

TEST(TextboxRects, LiveTextBoxesAreListedInOrder) {
  std::vector<TrailContainer> trails{textBox(cv::Rect(10, 20, 300, 40), 0), TrailContainer(),
                                     textBox(cv::Rect(7, 7, 7, 7), -1), textBox(cv::Rect(0, 0, 5, 5), 0)};
  std::string rects;
  bool has = false;
  get_textbox_rects_from_trails(trails, rects, has);
  // An entry is x,y,width,height and ends with a bar, the last one too. The stroke of status -1
  // and the default stroke leave no gap.
  EXPECT_EQ(rects, "10,20,300,40|0,0,5,5|");
  EXPECT_TRUE(has);
}

class TextboxExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jvmtest::mainEnv();
    std::string error;
    ASSERT_TRUE(jvmtest::loadEngine(env_, &error)) << error;
    jvmtest::LocalFrame frame(env_);
    jobject context = jvmtest::newWithString(env_, "android/content/Context", "app");
    jclass note = env_->FindClass(kNote);
    // Despite its name this Java method is a setter: its signature takes a Context and returns
    // void.
    jmethodID set = env_->GetStaticMethodID(note, "getApplicationContext", "(Landroid/content/Context;)V");
    env_->CallStaticVoidMethod(note, set, context);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  void TearDown() override {
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
  }
  JNIEnv* env_ = nullptr;
};

TEST_F(TextboxExportTest, TextBoxesAreRefittedAndRewritten) {
  // The third stroke has status -2 and is still refitted, whereas the listing above leaves out a
  // box of status -1.
  std::vector<TrailContainer> trails{textBox(cv::Rect(4, 5, 300, 60), 0), TrailContainer(),
                                     textBox(cv::Rect(0, 0, 100, 60), -2)};
  const std::string untouched = trails[1].m_linkInfo;
  recalculate_textboxtrail_for_export(trails);
  for (int i : {0, 2}) {
    SHADOW_INFO shadow;
    ASSERT_TRUE(parse_trail_shadowinfo(trails[i], shadow));
    TextboxInfo box;
    ASSERT_TRUE(parse_trail_textboxinfo(trails[i], box));
    EXPECT_EQ(box.text_anti_alias, 0);
    EXPECT_EQ(shadow.rect_ori, shadow.rect);
    EXPECT_EQ(trails[i].m_renderFlag, 1);
    // The fixture's "abc" fits a height of 60 up to 30.625 (stored truncated).
    EXPECT_FLOAT_EQ(shadow.font_size, 30.0f);
    EXPECT_EQ(shadow.line_height, 20);
  }
  SHADOW_INFO first;
  parse_trail_shadowinfo(trails[0], first);
  EXPECT_EQ(first.rect, cv::Rect(4, 5, 300, 60));
  EXPECT_EQ(trails[1].m_linkInfo, untouched);
}

}  // namespace
