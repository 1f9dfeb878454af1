// Pieces shared by the two JNI bindings over the e-paper update library:
// logging, the cached android.graphics.Rect fields, bitmap slots registered
// with locked pixels, rectangle clipping and the rotation buffer.
#pragma once

#include "eink_rect.h"

#include <android/bitmap.h>
#include <android/log.h>
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#define EPD_JNI_TAG "ZQVAEINKJNI"
#define EPD_JNI_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, EPD_JNI_TAG, __VA_ARGS__)
#define EPD_JNI_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, EPD_JNI_TAG, __VA_ARGS__)

namespace epdjni {

// One registered bitmap: a global reference, its locked pixels and size.
struct BitmapSlot {
  jobject bitmap;
  void* pixels;
  int32_t stride;  // pixels per row
  uint32_t width;
  uint32_t height;
};

// The control record of a binding: the controller handle, the panel values,
// the registered bitmaps (slots 0 pen-write view, 1 host, 2 floating) with
// their screen positions, the rotation and the rotation buffer.
struct ControlRecord {
  void* ebi;
  int32_t width, height, vir_w, hwrota;
  BitmapSlot slot[3];
  int32_t rotation, scr_w, scr_h;
  int32_t pw_x, pw_y;
  int32_t float_x, float_y;
  int32_t host_x, host_y;
  unsigned char* rot_buf;
  int32_t rot_buf_w;
  int32_t rot_w, rot_h;
};

// nativePWInit: the existing record, or a new one with the controller opened
// (0 when that fails; the record stays). pwIntoFsb0 points pen-write posts at
// frame buffer 0.
jlong initRecord(ControlRecord*& record, ControlRecord* fresh, bool pwIntoFsb0);
// nativePWDeinit: frees the rotation buffer, releases the bitmaps, closes the
// controller and frees the record.
void deinitRecord(JNIEnv* env, ControlRecord*& record);
// Registers slot `index` and its position.
void registerSlot(JNIEnv* env, ControlRecord* record, int index, jobject bitmap, int x, int y);
void setRotation(ControlRecord* record, int rotation, int w, int h);

// Looks up android/graphics/Rect and its four int fields; false when missing.
bool cacheRectFields(JNIEnv* env);
void readRect(JNIEnv* env, jobject rect, android::hwc_rect& out);

// Registers a bitmap in a slot: reads its information (logs
// "AndroidBitmap getInfo failed" and keeps the slot), takes a global
// reference and keeps its pixels locked; the previous bitmap is released.
bool registerBitmap(JNIEnv* env, jobject bitmap, BitmapSlot& slot);
void releaseBitmap(JNIEnv* env, BitmapSlot& slot);

// Clips a rectangle of a slot's bitmap to the bitmap and to the part that,
// moved by (x_off, y_off), lies on the scr_w x scr_h screen.
android::hwc_rect clipToBitmapAndScreen(const android::hwc_rect& r, uint32_t bmp_w, uint32_t bmp_h, int x_off,
                                        int y_off, int scr_w, int scr_h);
inline bool emptyRect(const android::hwc_rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The rotation buffer of a control record (fields rot_buf, rot_buf_w, rot_w,
// rot_h): kept while the turned screen size is unchanged, else reallocated.
template <class Record>
void allocRotationBuffer(Record* info, int rotation, int w, int h) {
  android::hwc_rect screen{0, 0, w, h}, turned{};
  android::hwrect_rotation(screen, turned, rotation, w, h);
  const int tw = turned.right - turned.left, th = turned.bottom - turned.top;
  if (info->rot_buf_w != 0 && info->rot_w == tw && info->rot_h == th) return;
  if (info->rot_buf_w >= 1) std::free(info->rot_buf);
  info->rot_buf = nullptr;
  info->rot_buf_w = 0;
  if (tw <= 0 || th <= 0) return;
  info->rot_buf = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(tw) * th * 4));
  if (info->rot_buf == nullptr) return;
  info->rot_w = tw;
  info->rot_h = th;
  info->rot_buf_w = tw;
}

template <class Record>
void freeRotationBuffer(Record* info) {
  if (info->rot_buf_w >= 1) std::free(info->rot_buf);
  info->rot_buf = nullptr;
  info->rot_buf_w = 0;
}

// The string's UTF-8 bytes as a new NUL-terminated copy (free it), or null.
char* jstringToUtf8(JNIEnv* env, jstring str);

// Gets the JNI 1.6 environment of a VM; null when unavailable.
JNIEnv* envOf(JavaVM* vm);

}  // namespace epdjni

