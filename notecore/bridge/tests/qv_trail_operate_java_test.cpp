// The Java readers of generated strokes: text boxes and geometry shapes as
// Java lists, in the JVM.
#include <gtest/gtest.h>

#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/engine_test.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

class TrailOperateJavaTest : public jvmtest::EngineTest {
 protected:
  int listSize(jobject list) {
    jclass cls = env_->FindClass("java/util/List");
    const int n = env_->CallIntMethod(list, env_->GetMethodID(cls, "size", "()I"));
    EXPECT_FALSE(env_->ExceptionCheck());
    return n;
  }
  jobject listGet(jobject list, int i) {
    jclass cls = env_->FindClass("java/util/List");
    jobject item = env_->CallObjectMethod(list, env_->GetMethodID(cls, "get", "(I)Ljava/lang/Object;"), i);
    EXPECT_FALSE(env_->ExceptionCheck());
    return item;
  }
  std::string className(jobject object) {
    jclass cls = env_->GetObjectClass(object);
    jclass meta = env_->FindClass("java/lang/Class");
    auto name = static_cast<jstring>(env_->CallObjectMethod(cls, env_->GetMethodID(meta, "getName", "()Ljava/lang/String;")));
    EXPECT_FALSE(env_->ExceptionCheck());
    const char* chars = env_->GetStringUTFChars(name, nullptr);
    std::string text(chars);
    env_->ReleaseStringUTFChars(name, chars);
    return text;
  }
};

std::vector<TrailContainer> boxesAndInk() {
  qv_trail_operate op;
  std::vector<TrailContainer> page;
  for (int i = 0; i < 3; ++i) {
    TextboxInfo info;
    info.full_text = "box";
    info.text_rect = cv::Rect(10 + 100 * i, 10, 80, 40);
    TrailContainer t;
    op.generate_textbox_trail(page, 3, 1000, 3, t, 1, "MAINLAYER", 30, info);
    page.push_back(t);
  }
  page[1].m_trailStatus = -2;
  page.emplace_back();
  return page;
}

TEST_F(TrailOperateJavaTest, LiveTextBoxesBecomeJavaObjects) {
  jvmtest::LocalFrame frame(env_);
  qv_trail_operate op;
  auto page = boxesAndInk();
  jobject list = op.get_textboxinfo_from_trails(env_, page);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2, listSize(list));
  EXPECT_EQ("com.example.libpennibrix.JniTextboxInfo", className(listGet(list, 0)));

  jobject pairs = op.get_pair_1_from_trails(env_, 9, page);
  ASSERT_EQ(2, listSize(pairs));
  EXPECT_EQ("android.util.Pair", className(listGet(pairs, 1)));

  EXPECT_NE(nullptr, op.get_textboxinfo_from_trail(env_, page[0]));
  testsupport::FileLogCapture log;
  EXPECT_EQ(nullptr, op.get_textboxinfo_from_trail(env_, page[1]));
  EXPECT_EQ(nullptr, op.get_textboxinfo_from_trail(env_, page[3]));
  EXPECT_EQ(2, log.count("not textbox or status not normal"));
}

TEST_F(TrailOperateJavaTest, GeometryShapesBecomeJavaObjects) {
  jvmtest::LocalFrame frame(env_);
  qv_trail_operate op;
  GeometryInfo line;
  line.geometry_type = "straightLine";
  line.points = {cv::Point(10, 10), cv::Point(200, 10)};
  std::vector<TrailContainer> page(3);
  op.generate_geometry_trail(page[0], "R7Q", 1000, 3, 1, "MAINLAYER", 1, line);
  op.generate_geometry_trail(page[1], "R7Q", 1000, 3, 1, "MAINLAYER", 2, line);
  page[1].m_trailStatus = -1;
  page[2].rrd.predictName = "GEO_circle";  // no points: refused, skipped
  jobject list = op.get_geometryinfo_from_trails(env_, page, 1000, "R7Q");
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1, listSize(list));
  EXPECT_EQ("com.example.libpennibrix.JniGeometryInfo", className(listGet(list, 0)));
}

}  // namespace
