/*
 * Implements the record, bitmap, rectangle and string helpers that a binding's natives call.
 * initRecord opens the controller into one control record, registerSlot fills that record's slots
 * with locked pixels, and setRotation gives it the screen size that clipToBitmapAndScreen needs.
 * deinitRecord gives back what the record holds. The Rect field ids are shared state of this unit,
 * so cacheRectFields has to succeed before readRect is used.
 */
#include "epd_jni_common.h"

#include "ebc_session.h"

#include <algorithm>
#include <cstring>

namespace epdjni {
namespace {

// Field ids are not references, so they stay usable after cacheRectFields drops its local class
// reference; Rect is a framework class that is not unloaded.
jfieldID gLeft, gTop, gRight, gBottom;

}  // namespace

bool cacheRectFields(JNIEnv* env) {
  jclass cls = env->FindClass("android/graphics/Rect");
  if (cls == nullptr) {
    env->ExceptionClear();
    EPD_JNI_LOGE("FindClass android/graphics/Rect is null");
    return false;
  }
  gLeft = env->GetFieldID(cls, "left", "I");
  gTop = env->GetFieldID(cls, "top", "I");
  gRight = env->GetFieldID(cls, "right", "I");
  gBottom = env->GetFieldID(cls, "bottom", "I");
  env->DeleteLocalRef(cls);
  if (gLeft == nullptr || gTop == nullptr || gRight == nullptr || gBottom == nullptr) {
    env->ExceptionClear();
    EPD_JNI_LOGE("FindClass android/graphics/Rect is null");
    return false;
  }
  return true;
}

void readRect(JNIEnv* env, jobject rect, android::hwc_rect& out) {
  // A null Rect reads as all zeros, which emptyRect treats as empty.
  out = {0, 0, 0, 0};
  if (rect == nullptr) return;
  out.left = env->GetIntField(rect, gLeft);
  out.top = env->GetIntField(rect, gTop);
  out.right = env->GetIntField(rect, gRight);
  out.bottom = env->GetIntField(rect, gBottom);
}

bool registerBitmap(JNIEnv* env, jobject bitmap, BitmapSlot& slot) {
  AndroidBitmapInfo info;
  if (bitmap == nullptr || AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    EPD_JNI_LOGE("AndroidBitmap getInfo failed");
    return false;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888 || info.stride < info.width * 4) {
    EPD_JNI_LOGE("AndroidBitmap getInfo failed");
    return false;
  }
  // The new bitmap is referenced and locked before the old one is let go, so a failure up to here
  // leaves the slot as it was. Registering the same bitmap twice also works: its lock count goes
  // from 1 to 2 and back to 1.
  jobject ref = env->NewGlobalRef(bitmap);
  void* pixels = nullptr;
  if (ref == nullptr || AndroidBitmap_lockPixels(env, ref, &pixels) != ANDROID_BITMAP_RESULT_SUCCESS ||
      pixels == nullptr) {
    EPD_JNI_LOGE("AndroidBitmap lockPixels failed");
    if (ref != nullptr) env->DeleteGlobalRef(ref);
    return false;
  }
  releaseBitmap(env, slot);
  slot.bitmap = ref;
  slot.pixels = pixels;
  // Android reports the stride in bytes and the slot keeps pixels of 4 bytes: a 6 pixel row padded
  // to 64 bytes gives 16.
  slot.stride = static_cast<int32_t>(info.stride / 4);
  slot.width = info.width;
  slot.height = info.height;
  return true;
}

void releaseBitmap(JNIEnv* env, BitmapSlot& slot) {
  if (slot.bitmap != nullptr) {
    AndroidBitmap_unlockPixels(env, slot.bitmap);
    env->DeleteGlobalRef(slot.bitmap);
  }
  slot = BitmapSlot{};
}

android::hwc_rect clipToBitmapAndScreen(const android::hwc_rect& r, uint32_t bmp_w, uint32_t bmp_h, int x_off,
                                        int y_off, int scr_w, int scr_h) {
  // Limits are worked out in bitmap coordinates. A 4 wide bitmap at x_off 6 on an 8 wide screen
  // keeps columns 0 to 2, as min(4, 8 - 6) is 2; at x_off -3 the left edge becomes at least 3.
  const long w = std::min<long>(bmp_w, scr_w - static_cast<long>(x_off));
  const long h = std::min<long>(bmp_h, scr_h - static_cast<long>(y_off));
  android::hwc_rect c{std::max<int>(r.left, std::max(0, -x_off)), std::max<int>(r.top, std::max(0, -y_off)),
                      static_cast<int>(std::min<long>(r.right, w)), static_cast<int>(std::min<long>(r.bottom, h))};
  if (emptyRect(c)) return {0, 0, 0, 0};
  return c;
}

jlong initRecord(ControlRecord*& record, ControlRecord* fresh, bool pwIntoFsb0) {
  // The caller allocates fresh before knowing whether a record exists, so ownership passes here
  // and the spare one is deleted.
  if (record != nullptr) {
    delete fresh;
    return reinterpret_cast<jlong>(record);
  }
  if (fresh == nullptr) return 0;
  record = fresh;
  record->ebi = android::initEbc(&record->width, &record->height, &record->vir_w, &record->hwrota);
  if (record->ebi == nullptr) {
    EPD_JNI_LOGE("nativePWInit:  initEbc failed!!");
    return 0;
  }
  record->rot_buf = nullptr;
  record->rot_buf_w = record->rot_w = record->rot_h = 0;
  if (pwIntoFsb0) android::set_pw_fsb(record->ebi, 0);
  return reinterpret_cast<jlong>(record);
}

void deinitRecord(JNIEnv* env, ControlRecord*& record) {
  EPD_JNI_LOGD("nativePWDeinit: will free =%p\n", static_cast<void*>(record));
  if (record == nullptr || record->ebi == nullptr) return;
  freeRotationBuffer(record);
  for (BitmapSlot& s : record->slot) releaseBitmap(env, s);
  android::deinitEbc(record->ebi);
  delete record;
  record = nullptr;
}

void registerSlot(JNIEnv* env, ControlRecord* record, int index, jobject bitmap, int x, int y) {
  // index must be 0 to 2. When registration fails, the old bitmap keeps its old position too.
  if (record == nullptr || !registerBitmap(env, bitmap, record->slot[index])) return;
  int32_t* pos[3][2] = {{&record->pw_x, &record->pw_y}, {&record->host_x, &record->host_y},
                        {&record->float_x, &record->float_y}};
  *pos[index][0] = x;
  *pos[index][1] = y;
}

void setRotation(ControlRecord* record, int rotation, int w, int h) {
  if (record == nullptr) return;
  record->rotation = rotation;
  record->scr_w = w;
  record->scr_h = h;
}

// Asks Java for real UTF-8, because JNI's own string functions give modified UTF-8, which differs
// for NUL and for characters beyond U+FFFF. An empty string returns null, just as a failure does.
char* jstringToUtf8(JNIEnv* env, jstring str) {
  if (env == nullptr || str == nullptr) return nullptr;
  jclass cls = env->FindClass("java/lang/String");
  jmethodID getBytes = cls != nullptr ? env->GetMethodID(cls, "getBytes", "(Ljava/lang/String;)[B") : nullptr;
  if (getBytes == nullptr) {
    env->ExceptionClear();
    if (cls != nullptr) env->DeleteLocalRef(cls);
    return nullptr;
  }
  jstring charset = env->NewStringUTF("utf-8");
  auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(str, getBytes, charset));
  env->DeleteLocalRef(charset);
  env->DeleteLocalRef(cls);
  if (env->ExceptionCheck() || bytes == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  char* out = nullptr;
  const jsize n = env->GetArrayLength(bytes);
  if (n > 0) {
    out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (out != nullptr) {
      env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(out));
      out[n] = '\0';
    }
  }
  env->DeleteLocalRef(bytes);
  return out;
}

JNIEnv* envOf(JavaVM* vm) {
  JNIEnv* env = nullptr;
  // GetEnv fails on a thread that is not attached to the VM; the thread is not attached here, the
  // caller just gets null.
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
  return env;
}

}  // namespace epdjni
