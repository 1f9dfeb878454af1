// Text-box font fitting, font-size conversion, geometry points and their Java mirror.
#include "qv_basic/qv_textbox_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_jni.h"
#include "support/fonts_folder.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

// Checks the numeric side of text boxes and geometry strokes, then the Java objects made from
// them. The font fit takes its measurer as a function, so the FontFit tests feed it simple
// formulas and can predict which sizes are tried: it doubles while the text fits and narrows the
// last interval down to a step. JavaGeometryTest loads the engine once per process, because the
// conversions rely on JNI IDs cached by that load, and then repeats the fit with text measured in
// Java.
constexpr const char* kNote = "com/example/libpennibrix/PenniBrixNote";

// A text whose height is `perPoint` times the font size, truncated; counts calls.
struct FakeMeasurer {
  double perPoint = 1.0;
  int calls = 0;
  std::vector<float> sizes;
  // The returned function captures this object, so the measurer must outlive it, and calls and
  // sizes accumulate here. Width 100 and the last value 7 are constant; only the height depends on
  // the font size.
  QvTextMeasurer fn() {
    return [this](float s) {
      ++calls;
      sizes.push_back(s);
      return QvMeasureResult{100, static_cast<int32_t>(s * perPoint), 7};
    };
  }
};

TEST(FontFit, FitsAtMaxByDoublingWhenEverythingFits) {
  FakeMeasurer m;
  m.perPoint = 0.0001;
  float size = 0;
  QvMeasureResult r;
  // After the start size and the rectangle come the width, the smallest size, the largest size and
  // the step. At 80 the height is 0.008, truncated to 0, so no size is too big and doubling from
  // 10 lands exactly on the maximum.
  ASSERT_TRUE(fit_fontsize_to_rect(m.fn(), 10, cv::Rect(0, 0, 200, 100), 200, 1, 80, 1, size, r));
  EXPECT_FLOAT_EQ(size, 80);
  EXPECT_EQ(m.sizes, (std::vector<float>{10, 20, 40, 80}));
}

TEST(FontFit, TooBigEvenAtTheMinimumGivesTheMinimum) {
  FakeMeasurer m;
  m.perPoint = 10;
  float size = 0;
  QvMeasureResult r;
  // Size 30 measures 300 high and the minimum 2 still measures 20, against a height of 5. The fit
  // reports success although the text overflows, and it stops after these two measurements without
  // bisecting.
  ASSERT_TRUE(fit_fontsize_to_rect(m.fn(), 30, cv::Rect(0, 0, 200, 5), 200, 2, 99, 1, size, r));
  EXPECT_FLOAT_EQ(size, 2);
  EXPECT_EQ(r.height, 20);  // the measurement at the minimum
  EXPECT_EQ(m.calls, 2);
}

TEST(FontFit, ShrinkBisectsDownToTheStep) {
  FakeMeasurer m;  // height == size: fits up to 50
  float size = 0;
  QvMeasureResult r;
  // Heights are truncated, so any size below 51 measures at most 50 and fits. That is why the
  // result may exceed 50 and the upper bound is 50.999.
  ASSERT_TRUE(fit_fontsize_to_rect(m.fn(), 90, cv::Rect(0, 0, 200, 50), 200, 10, 100, 0, size, r));
  // Step 0 counts as 1: the answer lies within 1 below the largest fitting size.
  EXPECT_LE(size, 50.999f);
  EXPECT_GT(size, 49.999f);
  EXPECT_LE(r.height, 50);
}

TEST(FontFit, GrowBisectsTheLastInterval) {
  FakeMeasurer m;
  float size = 0;
  QvMeasureResult r;
  // Sizes 10 and 20 fit and 40 does not, so the answer is sought between 20 and 40. Sizes just
  // below 34 still truncate to 33, and a step of 2 lets the search stop a little short of that.
  ASSERT_TRUE(fit_fontsize_to_rect(m.fn(), 10, cv::Rect(0, 0, 200, 33), 200, 1, 1000, 2, size, r));
  EXPECT_LE(r.height, 33);
  EXPECT_GT(size, 31.0f);
  EXPECT_LT(size, 34.0f);
}

TEST(FontFit, InvalidFirstMeasurementKeepsEverything) {
  testsupport::FileLogCapture log;
  float size = -1;
  QvMeasureResult r{1, 2, 3};
  // A default QvMeasureResult counts as a failed measurement. With no valid first value there is
  // nothing to fall back on, so the call returns false and leaves both outputs as they were.
  EXPECT_FALSE(fit_fontsize_to_rect([](float) { return QvMeasureResult{}; }, 12, cv::Rect(0, 0, 10, 10), 10, 1, 99,
                                    1, size, r));
  EXPECT_FLOAT_EQ(size, -1);
  EXPECT_EQ(r.width, 1);
  EXPECT_TRUE(log.contains("adjust_fontsize_to_fit_rect measure failed, keep font_size:12"));
}

TEST(FontFit, InvalidMeasurementDuringGrowthKeepsTheBestSoFar) {
  float size = 0;
  QvMeasureResult r;
  int calls = 0;
  auto measure = [&](float s) {
    // Sizes 10 and 20 are measured and the third call, at the doubled size 40, fails. Unlike a
    // failure on the first call, this still returns true, with the last size that fitted.
    return ++calls <= 2 ? QvMeasureResult{5, static_cast<int32_t>(s), 1} : QvMeasureResult{};
  };
  ASSERT_TRUE(fit_fontsize_to_rect(measure, 10, cv::Rect(0, 0, 10, 1000), 10, 1, 1000, 1, size, r));
  EXPECT_FLOAT_EQ(size, 20);
}

TEST(FontSize, StandardFontSizeFollowsThePageWidth) {
  // 36 * 1920 / 1404 is about 49.23, while the next call's arguments leave 36 unchanged.
  EXPECT_DOUBLE_EQ(convert_to_standard_fontsize(36, 1000, 1000, 3, 5, cv::Rect()), 36.0 * 1920 / 1404);
  EXPECT_DOUBLE_EQ(convert_to_standard_fontsize(36, 1000, 1180, 3, 2, cv::Rect()), 36.0);
  // A non-empty rectangle takes part in the scaling: 36 * 702 / 1404 = 18.
  EXPECT_DOUBLE_EQ(convert_to_standard_fontsize(36, 1000, 1000, 3, 3, cv::Rect(0, 0, 702, 936)), 18.0);
  EXPECT_DOUBLE_EQ(resize_fontsize(36, 0.5), 18.0);
}

TEST(GeometryPoints, PointsMoveToTheNearestInk) {
  cv::Mat image(20, 20, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  // Pixels are addressed as row, column, so this ink is the point (8, 5). It lies exactly 3 from
  // (5, 5), which shows that the search distance of 3 is inclusive.
  image.at<cv::Vec4b>(5, 8) = cv::Vec4b(0, 0, 0, 255);
  image.at<cv::Vec4b>(12, 12) = cv::Vec4b(0, 0, 0, 0);  // transparent: no ink
  std::vector<cv::Point> points{{5, 5}, {12, 12}, {1, 1}};
  adjust_geometry_points("GEO_polygon", image, points, 3);
  EXPECT_EQ(points[0], cv::Point(8, 5));
  EXPECT_EQ(points[1], cv::Point(12, 12));
  EXPECT_EQ(points[2], cv::Point(1, 1));
  std::vector<cv::Point> onInk{{8, 5}, {2, 2}};
  // With distance 0 a point on ink stays and a point on blank paper, (2, 2), is not moved either.
  adjust_geometry_points("GEO_polygon", image, onInk, 0);
  EXPECT_EQ(onInk, (std::vector<cv::Point>{{8, 5}, {2, 2}}));
}

TEST(GeometryPoints, NearlyAxisParallelLinesAreSquared) {
  std::vector<cv::Point> flat{{0, 0}, {100, 3}};
  // The ends differ by 3 in y, within the tolerance of 5, so the second point takes the y of the
  // first. The upright case does the same with x.
  adjust_geometry_points_parallel_to_axis("straightLine", flat, 5);
  EXPECT_EQ(flat[1], cv::Point(100, 0));
  std::vector<cv::Point> upright{{0, 0}, {3, 100}};
  adjust_geometry_points_parallel_to_axis("straightLine", upright, 5);
  EXPECT_EQ(upright[1], cv::Point(0, 100));
  std::vector<cv::Point> diagonal{{0, 0}, {100, 100}};
  adjust_geometry_points_parallel_to_axis("straightLine", diagonal, 5);
  EXPECT_EQ(diagonal[1], cv::Point(100, 100));
  // These are the same points as in the flat case; only the type name differs, and it alone
  // prevents the squaring.
  std::vector<cv::Point> curve{{0, 0}, {100, 3}};
  adjust_geometry_points_parallel_to_axis("curveLine", curve, 5);
  EXPECT_EQ(curve[1], cv::Point(100, 3));
  // One point has no second end to align, so the list must come back with its single entry.
  std::vector<cv::Point> single{{4, 4}};
  adjust_geometry_points_parallel_to_axis("straightLine", single, 5);
  EXPECT_EQ(single.size(), 1u);
}

class JavaGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jvmtest::mainEnv();
    // The null result can be checked only before the engine is loaded, hence once per process, in
    // whichever test of this fixture runs first. The flag is set after a successful load, so a
    // failed load is tried again by the next test.
    static bool loaded = false;
    if (!loaded) {
      GeometryInfo info;
      EXPECT_EQ(convert_geometryinfo_to_java(env_, info), nullptr);  // cache not filled yet
      std::string error;
      ASSERT_TRUE(jvmtest::loadEngine(env_, &error)) << error;
      loaded = true;
    }
    jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
  }
  void TearDown() override {
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
  }
  JNIEnv* env_ = nullptr;
};

TEST_F(JavaGeometryTest, GeometryInfoReachesJavaWithItsPointsInOrder) {
  jvmtest::LocalFrame frame(env_);
  GeometryInfo info;
  info.pen_type = 11;
  info.pen_color = 3;
  info.pen_width = 4;
  info.geometry_type = "GEO_ellipse";
  info.points = {{1, 2}, {3, 4}, {5, 6}};
  info.ellipse_center = {7, 8};
  info.ellipse_major_axis_radius = 30;
  info.ellipse_minor_axis_radius = 20;
  info.ellipse_angle = 12.5;
  jobject java = convert_geometryinfo_to_java(env_, info);
  ASSERT_NE(java, nullptr);
  EXPECT_EQ(env_->CallIntMethod(java, g_jni_geometryinfo_method_get_geometry_pentype), 11);
  // JNI forbids most calls while an exception is pending, so each upcall is checked before the
  // next one is made.
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(env_->CallIntMethod(java, g_jni_geometryinfo_method_get_geometry_ellipse_minor_axis_radius), 20);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_DOUBLE_EQ(env_->CallDoubleMethod(java, g_jni_geometryinfo_method_get_geometry_ellipse_angle), 12.5);
  ASSERT_FALSE(env_->ExceptionCheck());
  auto name = static_cast<jstring>(env_->CallObjectMethod(java, g_jni_geometryinfo_method_get_geometry_type));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(jstring2str(env_, name), "GEO_ellipse");
  jobject list = env_->CallObjectMethod(java, g_jni_geometryinfo_method_get_geometry_points);
  ASSERT_FALSE(env_->ExceptionCheck());
  const jint size = env_->CallIntMethod(list, g_jni_list_method_size);
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_EQ(size, 3);
  // Index 2 must hold the last point put in, (5, 6), which catches a reversed or shifted list.
  jobject third = env_->CallObjectMethod(list, g_jni_list_method_get, 2);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(env_->GetIntField(third, g_jni_point_field_x), 5);
  EXPECT_EQ(env_->GetIntField(third, g_jni_point_field_y), 6);
  jobject center = env_->CallObjectMethod(java, g_jni_geometryinfo_method_get_geometry_ellipse_center_point);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(env_->GetIntField(center, g_jni_point_field_y), 8);
}

TEST_F(JavaGeometryTest, TextBoxFitsThroughTheJavaMeasurer) {
  {
    jvmtest::LocalFrame frame(env_);
    jobject context = jvmtest::newWithString(env_, "android/content/Context", "app");
    jclass note = env_->FindClass(kNote);
    jmethodID set = env_->GetStaticMethodID(note, "getApplicationContext", "(Landroid/content/Context;)V");
    env_->CallStaticVoidMethod(note, set, context);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  // The fixture's text is round(2/3 of the size) tall per character: "abc"
  // fits a height of 60 up to a size just below 30.75.
  TextboxInfo box;
  box.full_text = "abc";
  box.font_path = "/missing/font.ttf";
  box.font_size = 10;
  box.text_rect = cv::Rect(4, 5, 1, 1);
  box.line_height = 0;
  // Sizes 10 and 20 fit at heights 21 and 39, and 40 is too tall at 81. Bisecting then gives 30
  // (60, fits), 35 (69), 32.5 (66), 31.25 (63) and 30.625 (60, fits), where the interval is 0.625,
  // below the step of 1.
  adjust_fontsize_to_fit_rect(box, cv::Rect(4, 5, 300, 60), 300.9f, 1, 9999999, 1);
  EXPECT_FLOAT_EQ(box.font_size, 30.625f);
  EXPECT_EQ(box.text_rect, cv::Rect(4, 5, 300, 60));
  // The line height comes from the chosen size: 2/3 of 30.625 is 20.4, rounded to 20.
  EXPECT_EQ(box.line_height, 20);
  // The missing font is replaced in the box itself as well as in the call to Java, so later users
  // of the box see the font that was measured.
  EXPECT_EQ(box.font_path, "/system/fonts/Roboto-Regular.ttf");
  EXPECT_EQ(jvmtest::getStaticString(env_, kNote, "lastFontPath"), "/system/fonts/Roboto-Regular.ttf");
}

TEST_F(JavaGeometryTest, TextboxInfoReachesJavaWithItsRectAsARect) {
  jvmtest::LocalFrame frame(env_);
  jvmtest::FontsFolder fonts;
  TextboxInfo box;
  box.font_size = 17.5f;
  box.font_path = fonts.font("\xC3\xA4.ttf");
  box.full_text = "full";
  box.digest_text = "digest";
  box.text_type = 2;
  box.text_editable = 1;
  box.letter_spacing = 0.25f;
  box.text_frame_fill_color = 0x123456;
  box.text_rect = cv::Rect(10, 20, 300, 40);
  box.line_height = 22;
  box.layer = 3;
  jobject java = convert_textboxinfo_to_java(env_, box);
  ASSERT_NE(java, nullptr);
  jclass cls = env_->GetObjectClass(java);
  // The Java object exposes its values as fields named arg plus a position. The type letter must
  // match the field, since GetFieldID raises NoSuchFieldError otherwise.
  auto intArg = [&](int i) { return env_->GetIntField(java, env_->GetFieldID(cls, ("arg" + std::to_string(i)).c_str(), "I")); };
  auto floatArg = [&](int i) {
    return env_->GetFloatField(java, env_->GetFieldID(cls, ("arg" + std::to_string(i)).c_str(), "F"));
  };
  EXPECT_FLOAT_EQ(floatArg(0), 17.5f);
  EXPECT_EQ(intArg(4), 2);             // text_type
  EXPECT_FLOAT_EQ(floatArg(7), 0.25f);  // letter_spacing
  EXPECT_EQ(intArg(20), 0x123456);     // text_frame_fill_color
  EXPECT_EQ(intArg(21), 1);            // text_editable
  EXPECT_EQ(intArg(23), 22);           // line_height
  EXPECT_EQ(intArg(24), 3);            // layer
  jobject rect = env_->GetObjectField(java, env_->GetFieldID(cls, "arg22", "Landroid/graphics/Rect;"));
  EXPECT_EQ(env_->GetIntField(rect, g_jni_rect_field_left), 10);
  // An Android Rect stores edges, not a size: right is 10 + 300 and bottom is 20 + 40.
  EXPECT_EQ(env_->GetIntField(rect, g_jni_rect_field_right), 310);
  EXPECT_EQ(env_->GetIntField(rect, g_jni_rect_field_bottom), 60);
  auto font = static_cast<jstring>(env_->GetObjectField(java, env_->GetFieldID(cls, "arg1", "Ljava/lang/String;")));
  EXPECT_EQ(jstring2str(env_, font), box.font_path);
  // The UTF-8 'ä' (two bytes) is one character.
  EXPECT_EQ(env_->GetStringLength(font), static_cast<jsize>(box.font_path.size()) - 1);
  auto digest = static_cast<jstring>(env_->GetObjectField(java, env_->GetFieldID(cls, "arg3", "Ljava/lang/String;")));
  EXPECT_EQ(jstring2str(env_, digest), "digest");

  // A stored font outside the fonts folder, or one holding a NUL, reaches
  // Java as the default font; an empty one stays empty.
  for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::string>>{
           {"/fonts/elsewhere.ttf", QvjavaCaller::defaultFontPath()},
           {fonts.path() + "/../escape.ttf", QvjavaCaller::defaultFontPath()},
           {box.font_path + std::string(1, '\0') + "/../../escape.ttf", QvjavaCaller::defaultFontPath()},
           {"", ""}}) {
    // Only the font changes between rounds. The second path begins with the fonts folder but
    // leaves it through "..", so comparing prefixes alone would not give the expected default.
    box.font_path = stored;
    jobject other = convert_textboxinfo_to_java(env_, box);
    ASSERT_NE(other, nullptr);
    auto path = static_cast<jstring>(env_->GetObjectField(other, env_->GetFieldID(cls, "arg1", "Ljava/lang/String;")));
    EXPECT_EQ(jstring2str(env_, path), expected) << stored;
  }
}

}  // namespace
