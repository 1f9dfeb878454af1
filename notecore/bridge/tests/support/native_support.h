// Calls into the natives of the fixture PenniBrixNote and stand-in bitmaps
// whose pixels the tests read and write directly.
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <string>

namespace jvmtest {

constexpr const char* kNoteClassName = "com/example/libpennibrix/PenniBrixNote";

// A stand-in android.graphics.Bitmap ("ARGB_8888", "RGB_565", "ALPHA_8",
// "ARGB_4444"); a stride of 0 packs the rows.
jobject newBitmap(JNIEnv* env, int width, int height, const char* config = "ARGB_8888", int stride = 0);
// The bitmap's pixel memory: rows of `stride` bytes.
cv::Mat bitmapBytes(JNIEnv* env, jobject bitmap);
// An ARGB_8888 bitmap's pixels as CV_8UC4 (R, G, B, A), rows at the stride.
cv::Mat bitmapRgba(JNIEnv* env, jobject bitmap);
int bitmapLockCount(JNIEnv* env, jobject bitmap);

// The fixture class and a method of it (static or not); a missing method fails the test.
jclass noteClass(JNIEnv* env);
jmethodID staticNative(JNIEnv* env, const char* name, const char* signature);
jmethodID instanceNative(JNIEnv* env, const char* name, const char* signature);

// Fails the test on (and clears) an exception that a call left pending.
void expectNoException(JNIEnv* env, const char* what);

// Calls of natives of the fixture class, each checked for a pending exception.
template <typename R, typename... Args>
R callStaticAs(JNIEnv* env, R (JNIEnv::*call)(jclass, jmethodID, ...), const char* name, const char* signature,
               Args... args) {
  const R r = (env->*call)(noteClass(env), staticNative(env, name, signature), args...);
  expectNoException(env, name);
  return r;
}
template <typename R, typename... Args>
R callAs(JNIEnv* env, R (JNIEnv::*call)(jobject, jmethodID, ...), jobject note, const char* name,
         const char* signature, Args... args) {
  const R r = (env->*call)(note, instanceNative(env, name, signature), args...);
  expectNoException(env, name);
  return r;
}
template <typename... Args>
jboolean callStaticBoolean(JNIEnv* env, const char* name, const char* signature, Args... args) {
  return callStaticAs(env, &JNIEnv::CallStaticBooleanMethod, name, signature, args...);
}
template <typename... Args>
jint callStaticInt(JNIEnv* env, const char* name, const char* signature, Args... args) {
  return callStaticAs(env, &JNIEnv::CallStaticIntMethod, name, signature, args...);
}
template <typename... Args>
jlong callStaticLong(JNIEnv* env, const char* name, const char* signature, Args... args) {
  return callStaticAs(env, &JNIEnv::CallStaticLongMethod, name, signature, args...);
}
template <typename... Args>
jobject callStaticObject(JNIEnv* env, const char* name, const char* signature, Args... args) {
  return callStaticAs(env, &JNIEnv::CallStaticObjectMethod, name, signature, args...);
}
template <typename... Args>
void callStaticVoidNative(JNIEnv* env, const char* name, const char* signature, Args... args) {
  env->CallStaticVoidMethod(noteClass(env), staticNative(env, name, signature), args...);
  expectNoException(env, name);
}
template <typename... Args>
jboolean callBoolean(JNIEnv* env, jobject note, const char* name, const char* signature, Args... args) {
  return callAs(env, &JNIEnv::CallBooleanMethod, note, name, signature, args...);
}
template <typename... Args>
jint callInt(JNIEnv* env, jobject note, const char* name, const char* signature, Args... args) {
  return callAs(env, &JNIEnv::CallIntMethod, note, name, signature, args...);
}
template <typename... Args>
jobject callObject(JNIEnv* env, jobject note, const char* name, const char* signature, Args... args) {
  return callAs(env, &JNIEnv::CallObjectMethod, note, name, signature, args...);
}
template <typename... Args>
void callVoid(JNIEnv* env, jobject note, const char* name, const char* signature, Args... args) {
  env->CallVoidMethod(note, instanceNative(env, name, signature), args...);
  expectNoException(env, name);
}

// Calls a native of the fixture class with an argument array: an instance
// native on `receiver`, a static one when `receiver` is null. `kind` is the
// result's JNI type letter ('Z', 'I', 'L' or 'V'); the answer is in the
// matching member. Checked for a pending exception.
jvalue callNativeA(JNIEnv* env, jobject receiver, const char* name, const char* signature, char kind,
                   const jvalue* args);

// A PenniBrixNote holding `pointer` (no context for 0).
jobject newNote(JNIEnv* env, jlong pointer = 0);
jlong notePointer(JNIEnv* env, jobject note);

// A new Java string (null for a null text).
jstring jstr(JNIEnv* env, const char* text);
// new android.graphics.Rect(left, top, right, bottom).
jobject newRect(JNIEnv* env, int left, int top, int right, int bottom);
// An int field of a Java object.
int intField(JNIEnv* env, jobject object, const char* name);
// A long field, and an object field of the signature.
jlong longField(JNIEnv* env, jobject object, const char* name);
jobject objectField(JNIEnv* env, jobject object, const char* name, const char* signature);

}  // namespace jvmtest
