// Helpers of the binding tests: a JVM with the stand-ins, a stand-in device,
// Java bitmaps and rectangles, and calls of the static natives.
#pragma once

#include "support/epd_device_fixture.h"
#include "support/jvm_support.h"

#include <jni.h>

#include <cstdint>
#include <string>

namespace epdjnitest {

// The other helpers get their environment here, so a test never has to start the VM itself.
inline JNIEnv* env() {
  jvmtest::startVm();
  return jvmtest::mainEnv();
}

// Returns a new local reference on each call and nobody deletes it. The fixtures push a local
// frame around each test so that these references go away together.
inline jclass cls(const char* name) {
  jclass c = env()->FindClass(name);
  EXPECT_NE(nullptr, c) << name;
  return c;
}

// Loads a binding through its Java class; false when Java threw.
inline bool loadBinding(const char* javaClass, const char* library) {
  JNIEnv* e = env();
  jclass c = cls(javaClass);
  jmethodID m = e->GetStaticMethodID(c, "load", "(Ljava/lang/String;)V");
  jstring name = e->NewStringUTF(library);
  e->CallStaticVoidMethod(c, m, name);
  // The result is read before the exception is cleared. DeleteLocalRef is one of the few JNI calls
  // allowed while an exception is pending, and clearing it lets the next helper call Java again.
  const bool threw = e->ExceptionCheck();
  e->DeleteLocalRef(name);
  e->ExceptionClear();
  return !threw;
}

// A stride of 0 asks for the default row size; other values are bytes per row, so 64 for a 6 pixel
// wide bitmap leaves 10 pixels of padding. ARGB_8888 is the Java name of the RGBA_8888 format that
// registerBitmap accepts.
inline jobject newBitmap(int w, int h, int stride = 0) {
  JNIEnv* e = env();
  jclass bmp = cls("android/graphics/Bitmap");
  jclass config = cls("android/graphics/Bitmap$Config");
  jfieldID argb = e->GetStaticFieldID(config, "ARGB_8888", "Landroid/graphics/Bitmap$Config;");
  jobject cfg = e->GetStaticObjectField(config, argb);
  jobject out;
  if (stride == 0) {
    jmethodID make = e->GetStaticMethodID(bmp, "createBitmap", "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    out = e->CallStaticObjectMethod(bmp, make, w, h, cfg);
    EXPECT_FALSE(e->ExceptionCheck());
  } else {
    jmethodID make = e->GetStaticMethodID(bmp, "createBitmapWithStride",
                                          "(IIILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    out = e->CallStaticObjectMethod(bmp, make, w, h, stride, cfg);
    EXPECT_FALSE(e->ExceptionCheck());
  }
  return out;
}

// Stores the pixel with bytes R, G, B, A as the 32-bit value (A << 24 | B << 16 | G << 8 | R).
inline void setPixel(jobject bitmap, int x, int y, uint32_t rgbaValue) {
  JNIEnv* e = env();
  jclass bmp = cls("android/graphics/Bitmap");
  jmethodID set = e->GetMethodID(bmp, "setPixel", "(III)V");
  const uint32_t r = rgbaValue & 0xFF, g = (rgbaValue >> 8) & 0xFF, b = (rgbaValue >> 16) & 0xFF, a = rgbaValue >> 24;
  // Java colours are ARGB, so red and blue swap places: 0xFF0000FF, which is red 255, is passed as
  // 0xFFFF0000.
  e->CallVoidMethod(bitmap, set, x, y, static_cast<jint>((a << 24) | (r << 16) | (g << 8) | b));
  EXPECT_FALSE(e->ExceptionCheck());
}

// Shows whether a binding still holds the pixels: 1 while the bitmap sits in one slot, 0 after
// release.
inline int lockCount(jobject bitmap) {
  JNIEnv* e = env();
  jmethodID m = e->GetMethodID(cls("android/graphics/Bitmap"), "getLockCount", "()I");
  const int n = e->CallIntMethod(bitmap, m);
  EXPECT_FALSE(e->ExceptionCheck());
  return n;
}

inline void fillBytes(jobject bitmap, int value) {
  JNIEnv* e = env();
  e->CallVoidMethod(bitmap, e->GetMethodID(cls("android/graphics/Bitmap"), "fillBytes", "(I)V"), value);
  EXPECT_FALSE(e->ExceptionCheck());
}

// Rect does not sort or check its edges, so tests can send inverted or negative rectangles to the
// natives.
inline jobject newRect(int l, int t, int r, int b) {
  JNIEnv* e = env();
  jclass rc = cls("android/graphics/Rect");
  jmethodID ctor = e->GetMethodID(rc, "<init>", "(IIII)V");
  return e->NewObject(rc, ctor, l, t, r, b);
}

inline jmethodID staticMethod(const char* javaClass, const char* name, const char* sig) {
  return env()->GetStaticMethodID(cls(javaClass), name, sig);
}

}  // namespace epdjnitest
