// libepdpwcorejni: the natives of com/zqvane/eink/pw/core/EinkPWCoreController.
// One process-wide control record keeps the controller handle, the registered
// pen-write and host bitmaps with their screen positions and the rotation;
// each rectangle goes to the update library, large host rectangles through the
// 2D blitter turned into panel orientation first.
#include "epd_jni_common.h"

#include "ebc_session.h"
#include "eink_post.h"

#include <rga/RockchipRga.h>

#include <cstring>
#include <new>

namespace {

using epdjni::BitmapSlot;

constexpr long kBlitThreshold = 90001;  // host rectangles of this many pixels or more go through the blitter

}  // namespace

using ebc_ctrl_info_pw2 = epdjni::ControlRecord;

// Shared by all natives below and null until nativePWInit runs. A record can exist without an open
// controller, so nativeAddPWRect tests the pointer and ebi.
epdjni::ControlRecord* gEbcCtrlInfo = nullptr;

char* jstringTostring(JNIEnv* env, jstring str) { return epdjni::jstringToUtf8(env, str); }

void allocRgbRotationBufIfNeed(ebc_ctrl_info_pw2* info, int rotation, int w, int h) {
  epdjni::allocRotationBuffer(info, rotation, w, h);
}

namespace {

jlong nativePWInit(JNIEnv*, jobject) {
  // The parentheses zero the whole record, so the slots start empty and the screen size is 0 x 0.
  // When the allocation fails, initRecord gets null and returns 0. The last argument sends
  // pen-write posts to frame buffer 0.
  return epdjni::initRecord(gEbcCtrlInfo, new (std::nothrow) ebc_ctrl_info_pw2(), true);
}

void nativePWDeinit(JNIEnv* env, jobject) { epdjni::deinitRecord(env, gEbcCtrlInfo); }

// This binding fills slots 0 and 1 only; slot 2 stays empty, which fits nativeAddPWRect returning
// early for type 2.
void setSlot(JNIEnv* env, int index, jobject bitmap, jint x, jint y) {
  epdjni::registerSlot(env, gEbcCtrlInfo, index, bitmap, x, y);
}

void nativeSetPWViewOffset(JNIEnv* env, jobject, jobject bitmap, jint x, jint y) { setSlot(env, 0, bitmap, x, y); }
void nativeSetHostBmpOffset(JNIEnv* env, jobject, jobject bitmap, jint x, jint y) { setSlot(env, 1, bitmap, x, y); }

// The whole host bitmap turned into panel orientation by the blitter, then
// posted as a pre-turned source. False when the blit cannot be done.
int postThroughBlitter(epdjni::ControlRecord* info, android::hwc_rect& rect, int a, int b, int c) {
  const BitmapSlot& host = info->slot[1];
  // The buffer is sized for the turned screen, not for the rectangle: a 310 x 320 screen at 90
  // degrees needs 320 x 310 pixels. It is reused while that size stays the same.
  epdjni::allocRotationBuffer(info, info->rotation, info->scr_w, info->scr_h);
  // A width of 0 is how allocRotationBuffer reports a failed allocation or a screen size that is
  // not positive.
  if (info->rot_buf_w == 0) return -1;
  rga_info_t src, dst;
  std::memset(&src, 0, sizeof(src));
  std::memset(&dst, 0, sizeof(dst));
  src.fd = -1;
  src.virAddr = host.pixels;
  // The source is the top left scr_w x scr_h part of the host bitmap, read with the bitmap's own
  // row stride. The caller must have checked that the bitmap covers that area, or the blitter
  // would read past its pixels.
  src.rect = {0, 0, info->scr_w, info->scr_h, host.stride, info->scr_h, 0, 0};
  src.mmuFlag = 1;
  // Translates degrees into the blitter's rotation codes; a value other than 90, 180 or 270 means
  // no turn.
  src.rotation = info->rotation == 90 ? 4 : info->rotation == 180 ? 3 : info->rotation == 270 ? 7 : 0;
  src.blitMode = 0x5017;
  dst.fd = -1;
  dst.virAddr = info->rot_buf;
  dst.rect = {0, 0, info->rot_w, info->rot_h, info->rot_buf_w, info->rot_h, 0, 0};
  dst.mmuFlag = 1;
  const int ret = RockchipRga::get().RkRgaBlit(&src, &dst, nullptr);
  if (ret != 0) {
    EPD_JNI_LOGE("rgaRotateScale error: src[x=%d,y=%d,w=%d,h=%d,ws=%d,hs=%d,format=0x%x],dst[x=%d,y=%d,w=%d,h=%d,"
                 "ws=%d,hs=%d,format=0x%x]",
                 src.rect.xoffset, src.rect.yoffset, src.rect.width, src.rect.height, src.rect.wstride,
                 src.rect.hstride, src.rect.format, dst.rect.xoffset, dst.rect.yoffset, dst.rect.width,
                 dst.rect.height, dst.rect.wstride, dst.rect.hstride, dst.rect.format);
    return ret;  // the stale buffer is not posted
  }
  // The rectangle is still in host bitmap coordinates here. Only the pixels have been turned, so
  // rotation, position and screen size are passed along with it.
  return android::postEinkHostBmpRectRotationed(info->ebi, rect, a, b, c, info->rot_buf, info->rot_buf_w,
                                                info->rotation, info->host_x, info->host_y, info->scr_w, info->scr_h);
}

// Returns true when the post succeeded and also when there was nothing to post, so true does not
// prove that the panel was asked to update. The record must already hold a bitmap and a screen
// size: with either one missing, clipping leaves an empty rectangle.
jboolean nativeAddPWRect(JNIEnv* env, jobject, jobject jrect, jint bmpType, jint a, jint b, jint c) {
  auto* info = gEbcCtrlInfo;
  if (info == nullptr || info->ebi == nullptr) return JNI_FALSE;
  android::hwc_rect rect;
  epdjni::readRect(env, jrect, rect);
  unsigned type = static_cast<unsigned>(bmpType);
  // The cast to unsigned makes negative types large, so -1 falls back to the pen-write view just
  // as 5 does.
  if (type > 2) type = 0;
  if (type == 2) return JNI_TRUE;
  const BitmapSlot& slot = info->slot[type];
  // The unsigned comparison also catches negative edges. A right of -1 becomes 4294967295, is
  // logged, and turns into the full bitmap width rather than an empty rectangle.
  if (static_cast<uint32_t>(rect.right) > slot.width) {
    EPD_JNI_LOGE("nativeAddPWRect:Err rect.right=%d,bmpType=%d, bitmap_width=%d", rect.right, bmpType,
                 static_cast<int>(slot.width));
    rect.right = static_cast<int>(slot.width);
  }
  if (static_cast<uint32_t>(rect.bottom) > slot.height) {
    EPD_JNI_LOGE("nativeAddPWRect:Err rect.bottom=%d,bmpType=%d, bitmap_height=%d", rect.bottom, bmpType,
                 static_cast<int>(slot.height));
    rect.bottom = static_cast<int>(slot.height);
  }
  const int x_off = type == 0 ? info->pw_x : info->host_x;
  const int y_off = type == 0 ? info->pw_y : info->host_y;
  // The result stays in bitmap coordinates; the offsets only decide what is visible and are handed
  // to the post calls separately.
  rect = epdjni::clipToBitmapAndScreen(rect, slot.width, slot.height, x_off, y_off, info->scr_w, info->scr_h);
  if (epdjni::emptyRect(rect)) return JNI_TRUE;  // nothing to post
  int ret;
  if (type == 0) {
    ret = android::postEinkPWRectFastHL(info->ebi, rect, a, slot.pixels, slot.stride, info->rotation, info->pw_x,
                                        info->pw_y, info->scr_w, info->scr_h, b, c);
  } else {
    const long pixels = static_cast<long>(rect.bottom - rect.top) * (rect.right - rect.left);
    // The blitter turns the whole screen of the host bitmap; a bitmap that
    // does not cover the screen is posted directly.
    const bool covers = slot.width >= static_cast<uint32_t>(info->scr_w) && slot.height >= static_cast<uint32_t>(info->scr_h);
    // The size is taken after clipping. 300 x 300 is 90000 pixels and goes directly, while 300 x
    // 301 is 90300 and is turned by the blitter if the bitmap covers the screen.
    if (pixels < kBlitThreshold || !covers) {
      ret = android::postEinkHostBmpRect(info->ebi, rect, a, b, c, slot.pixels, slot.stride, info->rotation,
                                         info->host_x, info->host_y, info->scr_w, info->scr_h);
    } else {
      ret = postThroughBlitter(info, rect, a, b, c);
    }
  }
  return ret == 0 ? JNI_TRUE : JNI_FALSE;
}

void nativeUpdateSFSettings(JNIEnv*, jobject) {
  if (gEbcCtrlInfo != nullptr) android::updateSFSettings(gEbcCtrlInfo->ebi);
}

void nativeSetRotaion(JNIEnv*, jobject, jint rotation, jint w, jint h) {
  epdjni::setRotation(gEbcCtrlInfo, rotation, w, h);
}

void nativeSetAction(JNIEnv*, jobject, jint) {}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativePWInit"), const_cast<char*>("()J"), reinterpret_cast<void*>(nativePWInit)},
    {const_cast<char*>("nativePWDeinit"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativePWDeinit)},
    {const_cast<char*>("nativeAddPWRect"), const_cast<char*>("(Landroid/graphics/Rect;IIII)Z"),
     reinterpret_cast<void*>(nativeAddPWRect)},
    {const_cast<char*>("nativeUpdateSFSettings"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(nativeUpdateSFSettings)},
    {const_cast<char*>("nativeSetPWViewOffset"), const_cast<char*>("(Landroid/graphics/Bitmap;II)V"),
     reinterpret_cast<void*>(nativeSetPWViewOffset)},
    {const_cast<char*>("nativeSetHostBmpOffset"), const_cast<char*>("(Landroid/graphics/Bitmap;II)V"),
     reinterpret_cast<void*>(nativeSetHostBmpOffset)},
    {const_cast<char*>("nativeSetRotaion"), const_cast<char*>("(III)V"), reinterpret_cast<void*>(nativeSetRotaion)},
    {const_cast<char*>("nativeSetAction"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(nativeSetAction)},
};

}  // namespace

// Returning -1 is not a valid JNI version, so the VM refuses the library and the Java load call
// throws. The Rect fields are cached before the natives are registered, so no native can reach
// readRect without them.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  EPD_JNI_LOGD("***** JNI_OnLoad.");
  JNIEnv* env = epdjni::envOf(vm);
  if (env == nullptr) return -1;
  if (!epdjni::cacheRectFields(env)) return -1;
  jclass cls = env->FindClass("com/zqvane/eink/pw/core/EinkPWCoreController");
  if (cls == nullptr) {
    env->ExceptionClear();
    EPD_JNI_LOGE("---------clazz is null");
    return -1;
  }
  // The count comes from the table itself, so a new entry needs no second change here.
  const jint ret = env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
  env->DeleteLocalRef(cls);
  if (ret < 0) {
    env->ExceptionClear();
    EPD_JNI_LOGE("---------RegisterNatives < 0");
    return -1;
  }
  EPD_JNI_LOGD("EinkPWJni JNI_OnLoad OK");
  return JNI_VERSION_1_6;
}

// Only logs; the control record is released through nativePWDeinit.
extern "C" JNIEXPORT void JNI_OnUnload(JavaVM* vm, void*) {
  if (epdjni::envOf(vm) != nullptr) EPD_JNI_LOGD("***** JNI_OnUnload.");
}
