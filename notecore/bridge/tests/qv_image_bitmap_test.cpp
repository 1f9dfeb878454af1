// The image unit's Java bitmap helpers and the shadow-stroke paths that
// measure text, in the JVM with the Android stand-ins.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_javacaller/qv_javacaller.h"
#include "support/engine_test.h"
#include "support/fonts_folder.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

constexpr const char* kNote = "com/example/libpennibrix/PenniBrixNote";
constexpr const char* kBitmap = "android/graphics/Bitmap";

class QvImageBitmapTest : public jvmtest::EngineTest {
 protected:
  // A stand-in bitmap of the configuration, rows `stride` bytes apart.
  jobject newBitmap(int w, int h, const char* config, int stride) {
    jclass cls = env_->FindClass(kBitmap);
    jobject cfg = jvmtest::getStaticObject(env_, "android/graphics/Bitmap$Config", config,
                                           "Landroid/graphics/Bitmap$Config;");
    jmethodID make = env_->GetStaticMethodID(cls, "createBitmapWithStride",
                                             "(IIILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    jobject bitmap = env_->CallStaticObjectMethod(cls, make, w, h, stride, cfg);
    EXPECT_FALSE(env_->ExceptionCheck());
    return bitmap;
  }
  void setByte(jobject bitmap, int x, int y, int v) {
    jmethodID m = env_->GetMethodID(env_->FindClass(kBitmap), "setByte", "(III)V");
    env_->CallVoidMethod(bitmap, m, x, y, v);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  int getByte(jobject bitmap, int x, int y) {
    jmethodID m = env_->GetMethodID(env_->FindClass(kBitmap), "getByte", "(II)I");
    const int v = env_->CallIntMethod(bitmap, m, x, y);
    EXPECT_FALSE(env_->ExceptionCheck());
    return v;
  }
  int lockCount(jobject bitmap) {
    jmethodID m = env_->GetMethodID(env_->FindClass(kBitmap), "getLockCount", "()I");
    const int n = env_->CallIntMethod(bitmap, m);
    EXPECT_FALSE(env_->ExceptionCheck());
    return n;
  }
  // Sets the RGBA bytes of pixel (x, y) of an ARGB_8888 bitmap.
  void setRgba(jobject bitmap, int x, int y, cv::Vec4b rgba) {
    for (int k = 0; k < 4; ++k) setByte(bitmap, 4 * x + k, y, rgba[k]);
  }

};

TEST_F(QvImageBitmapTest, RgbaBitmapToMatHonoursTheStride) {
  jvmtest::LocalFrame frame(env_);
  jobject bitmap = newBitmap(3, 2, "ARGB_8888", 20);
  setRgba(bitmap, 2, 1, cv::Vec4b(10, 20, 30, 40));
  cv::Mat out;
  ASSERT_TRUE(bitmap_to_mat(env_, bitmap, out));
  ASSERT_EQ(CV_8UC4, out.type());
  EXPECT_EQ(cv::Size(3, 2), out.size());
  EXPECT_EQ(cv::Vec4b(10, 20, 30, 40), out.at<cv::Vec4b>(1, 2));
  EXPECT_EQ(0, lockCount(bitmap));
}

TEST_F(QvImageBitmapTest, Rgb565BitmapToRgbAndOtherFormatsRefused) {
  jvmtest::LocalFrame frame(env_);
  jobject rgb = newBitmap(2, 2, "RGB_565", 4);
  // Full red in 5-6-5: 0xF800, little-endian bytes 00 F8 (248 in 8 bits).
  setByte(rgb, 2, 1, 0x00);
  setByte(rgb, 3, 1, 0xF8);
  cv::Mat out;
  ASSERT_TRUE(bitmap_to_mat(env_, rgb, out));
  ASSERT_EQ(CV_8UC3, out.type());
  EXPECT_EQ(cv::Vec3b(248, 0, 0), out.at<cv::Vec3b>(1, 1));

  testsupport::FileLogCapture log;
  jobject other = newBitmap(2, 2, "ARGB_4444", 4);
  cv::Mat none;
  EXPECT_FALSE(bitmap_to_mat(env_, other, none));
  EXPECT_EQ(1, log.count("Bitmap format error"));
  EXPECT_EQ(0, lockCount(other));
  EXPECT_FALSE(bitmap_to_mat(env_, nullptr, none));
  EXPECT_EQ(1, log.count("bitmap_parser process failed"));
}

TEST_F(QvImageBitmapTest, MatToBitmapSwapsRedAndBlueInBothForms) {
  cv::Mat bgra(3, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  bgra.at<cv::Vec4b>(2, 3) = cv::Vec4b(50, 60, 70, 80);
  for (bool openmp : {false, true}) {
    jvmtest::LocalFrame frame(env_);
    jobject bitmap = openmp ? mat_to_bitmap_openmp(env_, bgra) : mat_to_bitmap(env_, bgra);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(70, getByte(bitmap, 12, 2));
    EXPECT_EQ(60, getByte(bitmap, 13, 2));
    EXPECT_EQ(50, getByte(bitmap, 14, 2));
    EXPECT_EQ(80, getByte(bitmap, 15, 2));
    EXPECT_EQ(3, getByte(bitmap, 0, 0));
    EXPECT_EQ(0, lockCount(bitmap));
  }
  EXPECT_EQ(nullptr, mat_to_bitmap(env_, cv::Mat()));
  testsupport::FileLogCapture log;
  EXPECT_EQ(nullptr, mat_to_bitmap(env_, cv::Mat(2, 2, CV_8UC3)));
  EXPECT_EQ(1, log.count("mat_to_bitmap only supports CV_8UC4 format"));
}

TEST_F(QvImageBitmapTest, GrayPngOfABitmapWeightsByColourOverWhite) {
  jvmtest::LocalFrame frame(env_);
  jobject bitmap = newBitmap(3, 1, "ARGB_8888", 16);
  setRgba(bitmap, 0, 0, cv::Vec4b(255, 0, 0, 255));   // red: 0.299 x 255 = 76
  setRgba(bitmap, 1, 0, cv::Vec4b(0, 0, 255, 255));   // blue: 0.114 x 255 = 29
  setRgba(bitmap, 2, 0, cv::Vec4b(0, 0, 0, 0));       // transparent: white
  const cv::Mat gray = gray_pngstring_to_mat(bitmap_to_gray_pngstring(env_, bitmap));
  ASSERT_EQ(cv::Size(3, 1), gray.size());
  EXPECT_EQ(76, gray.at<uint8_t>(0, 0));
  EXPECT_EQ(29, gray.at<uint8_t>(0, 1));
  EXPECT_EQ(255, gray.at<uint8_t>(0, 2));
  EXPECT_EQ(0, lockCount(bitmap));

  testsupport::FileLogCapture log;
  jobject alpha = newBitmap(3, 1, "ALPHA_8", 3);
  EXPECT_TRUE(bitmap_to_gray_pngstring(env_, alpha).empty());
  EXPECT_EQ(1, log.count("Bitmap 格式非 RGBA_8888 error"));
}

TEST_F(QvImageBitmapTest, GrayLayerStraightIntoAPaddedBitmap) {
  jvmtest::LocalFrame frame(env_);
  jobject bitmap = newBitmap(2, 2, "ARGB_8888", 12);
  BITMAP_PARSER parser(env_, bitmap);
  ASSERT_TRUE(parser.process());
  cv::Mat gray = (cv::Mat_<uint8_t>(2, 2) << 0, 157, 255, 100);
  ASSERT_TRUE(gray_to_pixels(gray, static_cast<uint32_t*>(parser.pixels), QV_CONVERT_NOTE, parser.info.stride));
  parser.unlock();
  EXPECT_EQ(1, getByte(bitmap, 0, 0));
  EXPECT_EQ(255, getByte(bitmap, 3, 0));
  EXPECT_EQ(157, getByte(bitmap, 4, 0));
  EXPECT_EQ(0, getByte(bitmap, 3, 1));    // paper: transparent
  EXPECT_EQ(155, getByte(bitmap, 7, 1));  // ink 100: black with alpha 155
  EXPECT_EQ(0, getByte(bitmap, 8, 0));    // the padding is left alone
}

SHADOW_INFO infoOf(TrailContainer& t) {
  SHADOW_INFO info;
  parse_trail_shadowinfo(t, info);
  return info;
}

// A text link whose fourth point sits at page point (100, 200) of the R7Q page.
TrailContainer textLink(const std::string& font = "/fonts/x.ttf") {
  TrailContainer t;
  t.m_trailType = 25000000;
  t.maxX = 15819;
  t.maxY = 11864;
  t.m_emrPointAxis = 1;
  for (int i = 0; i < 4; ++i) t.m_points.push_back(get_rup0point_by_lup0point(cv::Point(100, 200), t.maxX, t.maxY, 1000, "R7Q"));
  SHADOW_INFO info;
  info.rect = cv::Rect(100, 200, 300, 56);
  info.font_size = 36.0f;
  info.show_text = "abcd";
  info.font_path = font;
  t.m_linkInfo = serialize_shadowinfo(info);
  return t;
}

TEST_F(QvImageBitmapTest, TextLinkFrameIsRebuiltAroundTheMeasuredText) {
  // R7Q -> T7: k = 1920 / 1404, font 49; text 40 x 49 measured; g = 49 / 49
  // = 1 (not above 1): w = 40 + 14 + 77 = 131, h = max(56, 73) = 73.
  const int machine = MACHINETYPE;
  jvmtest::FontsFolder fonts;
  const std::string font = fonts.font("x.ttf");
  MACHINETYPE = 5;  // the running device is the T7 the page is shown on
  const cv::Rect shown = convert_shadowrect_to_rotation_rect(textLink(font), 1000, 1000, "R7Q", "T7");
  MACHINETYPE = machine;
  EXPECT_EQ("abcd", jvmtest::getStaticString(env_, kNote, "lastText"));
  EXPECT_EQ(font, jvmtest::getStaticString(env_, kNote, "lastFontPath"));
  EXPECT_EQ(1, jvmtest::getStaticInt(env_, kNote, "upcallCount"));
  EXPECT_NEAR(131, shown.width, 1);
  EXPECT_NEAR(73, shown.height, 1);

  // A title between the same pages is not measured.
  TrailContainer title = textLink();
  title.m_trailType = 1201000;
  EXPECT_EQ(cv::Rect(100, 200, 300, 56), convert_shadowrect_to_rotation_rect(title, 1000, 1000, "R7Q", "T7"));
  EXPECT_EQ(1, jvmtest::getStaticInt(env_, kNote, "upcallCount"));
}

TEST_F(QvImageBitmapTest, SplitPageFrameOfAGrowingFontIsAtLeast74High) {
  // Onto the split page: k = 2496 / 1404, font round(k x 24) = 43 > 36, text
  // height 43 gives h15 = 64, so the frame takes 56 x 4 / 3 = 74.
  TrailContainer link = textLink();
  SHADOW_INFO info = infoOf(link);
  info.font_size = 24.0f;
  info.show_text = "a";
  link.m_linkInfo = serialize_shadowinfo(info);
  const cv::Rect shown = convert_shadowrect_to_rotation_rect(link, 1000, 2000, "R7Q", "R7Q");
  EXPECT_NEAR(74, shown.height, 1);
  // w = 10 + 10 + 56 x 4 / 3 = 94.67, truncated.
  EXPECT_NEAR(94, shown.width, 1);
}

TEST_F(QvImageBitmapTest, TextBoxWithAnOutlineIsFittedThroughJava) {
  jvmtest::LocalFrame frame(env_);
  jobject context = jvmtest::newWithString(env_, "android/content/Context", "app");
  jclass note = env_->FindClass(kNote);
  env_->CallStaticVoidMethod(note, env_->GetStaticMethodID(note, "getApplicationContext", "(Landroid/content/Context;)V"),
                             context);
  ASSERT_FALSE(env_->ExceptionCheck());
  TrailContainer box;
  box.m_trailType = 5000000;
  box.m_contoursSrc = {{cv::Point2f(10, 20), cv::Point2f(109, 20), cv::Point2f(109, 79), cv::Point2f(10, 79)}};
  SHADOW_INFO info;
  info.rect = cv::Rect(5, 5, 50, 30);
  info.font_size = 36.0f;
  info.line_height = 40;
  info.full_text = "xy";
  TextboxInfo text;
  info.show_text = serialize_textboxinfo(text);
  box.m_linkInfo = serialize_shadowinfo(info);
  box.m_renderFlag = 0;
  std::vector<TrailContainer> trails = {box};
  resize_trails_shadow(trails, CIMAGESIZE{}, 3, 2.0);
  const SHADOW_INFO fitted = infoOf(trails[0]);
  EXPECT_EQ(cv::Rect(10, 20, 100, 60), fitted.rect);
  EXPECT_EQ(fitted.rect, fitted.rect_ori);
  EXPECT_GT(jvmtest::getStaticInt(env_, kNote, "upcallCount"), 0);
  // The fixture measures round(2/3 size) per character: two characters within 60 rows.
  EXPECT_LE(std::lround(fitted.font_size * 2 / 3) * 2, 60);
  EXPECT_EQ(20, fitted.line_height);
  EXPECT_EQ(0, trails[0].m_renderFlag);
}

}  // namespace
