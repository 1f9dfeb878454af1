#include "support/native_support.h"

#include <gtest/gtest.h>

#include "support/jvm_support.h"

namespace jvmtest {

namespace {
constexpr const char* kBitmapClass = "android/graphics/Bitmap";

int bitmapInt(JNIEnv* env, jobject bitmap, const char* field) {
  jclass cls = env->FindClass(kBitmapClass);
  const int value = env->GetIntField(bitmap, env->GetFieldID(cls, field, "I"));
  env->DeleteLocalRef(cls);
  return value;
}
}  // namespace

jobject newBitmap(JNIEnv* env, int width, int height, const char* config, int stride) {
  jclass cls = env->FindClass(kBitmapClass);
  jobject cfg = getStaticObject(env, "android/graphics/Bitmap$Config", config, "Landroid/graphics/Bitmap$Config;");
  jobject bitmap = nullptr;
  if (stride == 0) {
    jmethodID make = env->GetStaticMethodID(
        cls, "createBitmap", "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    bitmap = env->CallStaticObjectMethod(cls, make, width, height, cfg);
  } else {
    jmethodID make = env->GetStaticMethodID(
        cls, "createBitmapWithStride", "(IIILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
    bitmap = env->CallStaticObjectMethod(cls, make, width, height, stride, cfg);
  }
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(cfg);
  env->DeleteLocalRef(cls);
  return bitmap;
}

cv::Mat bitmapBytes(JNIEnv* env, jobject bitmap) {
  jclass cls = env->FindClass(kBitmapClass);
  jobject buffer = env->GetObjectField(bitmap, env->GetFieldID(cls, "pixels", "Ljava/nio/ByteBuffer;"));
  env->DeleteLocalRef(cls);
  void* address = env->GetDirectBufferAddress(buffer);
  env->DeleteLocalRef(buffer);
  return cv::Mat(bitmapInt(env, bitmap, "height"), bitmapInt(env, bitmap, "stride"), CV_8UC1, address);
}

cv::Mat bitmapRgba(JNIEnv* env, jobject bitmap) {
  cv::Mat bytes = bitmapBytes(env, bitmap);
  return cv::Mat(bytes.rows, bitmapInt(env, bitmap, "width"), CV_8UC4, bytes.data, bytes.cols);
}

int bitmapLockCount(JNIEnv* env, jobject bitmap) { return bitmapInt(env, bitmap, "lockCount"); }

jclass noteClass(JNIEnv* env) {
  static jclass cls = static_cast<jclass>(env->NewGlobalRef(env->FindClass(kNoteClassName)));
  return cls;
}

jmethodID staticNative(JNIEnv* env, const char* name, const char* signature) {
  jmethodID id = env->GetStaticMethodID(noteClass(env), name, signature);
  EXPECT_NE(id, nullptr) << name << signature;
  if (env->ExceptionCheck()) env->ExceptionClear();
  return id;
}

jmethodID instanceNative(JNIEnv* env, const char* name, const char* signature) {
  jmethodID id = env->GetMethodID(noteClass(env), name, signature);
  EXPECT_NE(id, nullptr) << name << signature;
  if (env->ExceptionCheck()) env->ExceptionClear();
  return id;
}

jvalue callNativeA(JNIEnv* env, jobject receiver, const char* name, const char* signature, char kind,
                   const jvalue* args) {
  jvalue out{};
  jclass cls = noteClass(env);
  jmethodID id = receiver != nullptr ? instanceNative(env, name, signature) : staticNative(env, name, signature);
  if (id == nullptr) return out;
  const bool instance = receiver != nullptr;
  switch (kind) {
    case 'Z':
      out.z = instance ? env->CallBooleanMethodA(receiver, id, args) : env->CallStaticBooleanMethodA(cls, id, args);
      break;
    case 'I':
      out.i = instance ? env->CallIntMethodA(receiver, id, args) : env->CallStaticIntMethodA(cls, id, args);
      break;
    case 'L':
      out.l = instance ? env->CallObjectMethodA(receiver, id, args) : env->CallStaticObjectMethodA(cls, id, args);
      break;
    default:
      if (instance) {
        env->CallVoidMethodA(receiver, id, args);
      } else {
        env->CallStaticVoidMethodA(cls, id, args);
      }
      break;
  }
  expectNoException(env, name);
  return out;
}

void expectNoException(JNIEnv* env, const char* what) {
  if (!env->ExceptionCheck()) return;
  jthrowable error = env->ExceptionOccurred();
  env->ExceptionClear();
  ADD_FAILURE() << what << " left a Java exception: " << describeThrowable(env, error);
  env->DeleteLocalRef(error);
}

jobject newNote(JNIEnv* env, jlong pointer) {
  jobject note = env->NewObject(noteClass(env), env->GetMethodID(noteClass(env), "<init>", "(J)V"), pointer);
  expectNoException(env, "new PenniBrixNote");
  return note;
}

jlong notePointer(JNIEnv* env, jobject note) {
  return env->GetLongField(note, env->GetFieldID(noteClass(env), "pointer", "J"));
}

jstring jstr(JNIEnv* env, const char* text) { return text == nullptr ? nullptr : env->NewStringUTF(text); }

jobject newRect(JNIEnv* env, int left, int top, int right, int bottom) {
  jclass cls = env->FindClass("android/graphics/Rect");
  jobject rect = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(IIII)V"), left, top, right, bottom);
  expectNoException(env, "new Rect");
  env->DeleteLocalRef(cls);
  return rect;
}

int intField(JNIEnv* env, jobject object, const char* name) {
  jclass cls = env->GetObjectClass(object);
  const int value = env->GetIntField(object, env->GetFieldID(cls, name, "I"));
  env->DeleteLocalRef(cls);
  return value;
}

jlong longField(JNIEnv* env, jobject object, const char* name) {
  jclass cls = env->GetObjectClass(object);
  const jlong value = env->GetLongField(object, env->GetFieldID(cls, name, "J"));
  env->DeleteLocalRef(cls);
  return value;
}

jobject objectField(JNIEnv* env, jobject object, const char* name, const char* signature) {
  jclass cls = env->GetObjectClass(object);
  jobject value = env->GetObjectField(object, env->GetFieldID(cls, name, signature));
  env->DeleteLocalRef(cls);
  return value;
}

}  // namespace jvmtest
