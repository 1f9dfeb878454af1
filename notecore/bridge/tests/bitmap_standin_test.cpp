// The Android bitmap interface stand-in over the Java Bitmap stand-in.
#include <android/bitmap.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/jvm_support.h"

namespace {

// Exercises the native AndroidBitmap calls on Java Bitmap objects built with an explicit row
// stride. Bodies make a bitmap with padded(), pass it through the native interface and read the
// result back through javaByte() or the info struct. TearDown fails a test that leaves a Java
// exception pending or a JNI problem reported.
class BitmapStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jvmtest::mainEnv();
    cls_ = env_->FindClass("android/graphics/Bitmap");
    ASSERT_NE(cls_, nullptr);
  }
  void TearDown() override {
    env_->DeleteLocalRef(cls_);
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
  }

  jobject config(const char* name) {
    return jvmtest::getStaticObject(env_, "android/graphics/Bitmap$Config", name, "Landroid/graphics/Bitmap$Config;");
  }

  // The stride is in bytes and may exceed the row: 5 x 4 ALPHA_8 with stride 8 leaves 3 padding
  // bytes per row. The result is a local reference that the caller owns.
  jobject padded(int w, int h, int stride, const char* cfg) {
    jmethodID make = env_->GetStaticMethodID(cls_, "createBitmapWithStride",
                                             "(IIILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    jobject c = config(cfg);
    jobject b = env_->CallStaticObjectMethod(cls_, make, w, h, stride, c);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(c);
    return b;
  }

  int javaByte(jobject bitmap, int x, int y) {
    jmethodID get = env_->GetMethodID(cls_, "getByte", "(II)I");
    const jint v = env_->CallIntMethod(bitmap, get, x, y);
    EXPECT_FALSE(env_->ExceptionCheck());
    return v;
  }

  JNIEnv* env_ = nullptr;
  jclass cls_ = nullptr;
};

TEST_F(BitmapStandinTest, InfoReportsSizeStrideAndFormat) {
  jvmtest::LocalFrame frame(env_);
  AndroidBitmapInfo info{};
  ASSERT_EQ(AndroidBitmap_getInfo(env_, padded(5, 4, 8, "ALPHA_8"), &info), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.stride, 8u);
  EXPECT_EQ(info.format, static_cast<uint32_t>(ANDROID_BITMAP_FORMAT_A_8));
  ASSERT_EQ(AndroidBitmap_getInfo(env_, padded(3, 2, 12, "RGB_565"), &info), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(info.format, static_cast<uint32_t>(ANDROID_BITMAP_FORMAT_RGB_565));
}

TEST_F(BitmapStandinTest, LockedPixelsAreTheJavaPixels) {
  jvmtest::LocalFrame frame(env_);
  jobject bitmap = padded(5, 4, 8, "ALPHA_8");
  void* pixels = nullptr;
  ASSERT_EQ(AndroidBitmap_lockPixels(env_, bitmap, &pixels), ANDROID_BITMAP_RESULT_SUCCESS);
  ASSERT_NE(pixels, nullptr);
  // The offset is 2 * 8 + 3 = 19. A version that took the width as the stride would address 2 * 5
  // + 3 = 13 and miss this pixel.
  static_cast<uint8_t*>(pixels)[2 * 8 + 3] = 77;  // row 2, column 3
  EXPECT_EQ(AndroidBitmap_unlockPixels(env_, bitmap), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(javaByte(bitmap, 3, 2), 77);
}

TEST_F(BitmapStandinTest, UnlockWithoutLockAndBadArgumentsAreRefused) {
  jvmtest::LocalFrame frame(env_);
  jobject bitmap = padded(2, 2, 2, "ALPHA_8");
  // This bitmap has never been locked, so there is no lock to give back.
  EXPECT_EQ(AndroidBitmap_unlockPixels(env_, bitmap), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  AndroidBitmapInfo info{};
  EXPECT_EQ(AndroidBitmap_getInfo(env_, nullptr, &info), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  EXPECT_EQ(AndroidBitmap_getInfo(env_, bitmap, nullptr), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  void* pixels = nullptr;
  EXPECT_EQ(AndroidBitmap_lockPixels(env_, nullptr, &pixels), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  // An object of another class has none of the fields.
  jstring other = env_->NewStringUTF("not a bitmap");
  EXPECT_EQ(AndroidBitmap_getInfo(env_, other, &info), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  // A failed JNI field lookup raises NoSuchFieldError, so the refusal must not leave it pending
  // for the caller.
  EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
