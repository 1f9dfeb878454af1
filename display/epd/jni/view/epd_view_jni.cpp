// libepdviewjni: the natives of zqvane/penwrite/ctrl/EinkPwInternalY. Beside
// pen-write and host posts it offers erase posts, a floating-layer bitmap,
// the pen-write layer clear and window-sync control.
#include "epd_jni_common.h"

#include "ebc_session.h"
#include "eink_post.h"

#include <new>

namespace {

using epdjni::BitmapSlot;

}  // namespace

using ebc_ctrl_info = epdjni::ControlRecord;

// The one record shared by the natives below. nativePWInit hands it to initRecord together with a
// fresh allocation and nativePWDeinit hands it to deinitRecord. Natives that dereference it
// themselves check for null first; the others pass it on to the epdjni helpers as it is.
epdjni::ControlRecord* gEbcCtrlInfo = nullptr;

char* jstringTostring(JNIEnv* env, jstring str) { return epdjni::jstringToUtf8(env, str); }

void allocRgbRotationBufIfNeed(ebc_ctrl_info* info, int rotation, int w, int h) {
  epdjni::allocRotationBuffer(info, rotation, w, h);
}

namespace {

jlong nativePWInit(JNIEnv*, jobject) {
  // The nothrow form turns a failed allocation into a null argument for initRecord, so no C++
  // exception crosses into the Java runtime.
  return epdjni::initRecord(gEbcCtrlInfo, new (std::nothrow) ebc_ctrl_info(), false);
}

void nativePWDeinit(JNIEnv* env, jobject) { epdjni::deinitRecord(env, gEbcCtrlInfo); }

// The index is a contract with nativeAddPWRect: slot 0 holds the pen-write bitmap, slot 1 the host
// bitmap and slot 2 the floating one. Changing a number here means changing the s[...] uses there.
void setSlot(JNIEnv* env, int index, jobject bitmap, jint x, jint y) {
  epdjni::registerSlot(env, gEbcCtrlInfo, index, bitmap, x, y);
}

void nativeSetPWViewOffset(JNIEnv* env, jobject, jobject bitmap, jint x, jint y) { setSlot(env, 0, bitmap, x, y); }
void nativeSetHostBmpOffset(JNIEnv* env, jobject, jobject bitmap, jint x, jint y) { setSlot(env, 1, bitmap, x, y); }
void nativeSetFloatBmpOffset(JNIEnv* env, jobject, jobject bitmap, jint x, jint y) { setSlot(env, 2, bitmap, x, y); }

// The rectangle clipped to a slot's bitmap and the screen; empty when
// nothing of it is to be posted.
android::hwc_rect clipped(const epdjni::ControlRecord* info, const android::hwc_rect& r, const BitmapSlot& slot, int x, int y) {
  return epdjni::clipToBitmapAndScreen(r, slot.width, slot.height, x, y, info->scr_w, info->scr_h);
}

// dataMode chooses the bitmap, its position and the kind of post; 4 to 8 and anything above 12 are
// refused. A rectangle that clips to nothing counts as success, so Java sees false only for a
// missing record or session, an unknown mode or a post that returned nonzero.
jboolean nativeAddPWRect(JNIEnv* env, jobject, jobject jrect, jint a, jint dataMode, jint c) {
  auto* info = gEbcCtrlInfo;
  if (info == nullptr || info->ebi == nullptr) return JNI_FALSE;
  android::hwc_rect rect;
  epdjni::readRect(env, jrect, rect);
  const BitmapSlot* s = info->slot;
  int ret;
  // The comparison is signed and has no lower bound, so negative modes take the host path too.
  if (dataMode <= 3) {
    // Bit 0x100 of c together with a right edge of 0 asks for a clear of the pen-write layer, not
    // a post. The test needs the rectangle as Java passed it, so it stands before the clipping.
    // clearFsb1 ignores the 10 and c, and its result is not looked at: JNI_TRUE means the clear
    // was requested, not that the device accepted it.
    if ((c & 0x100) && rect.right == 0) {
      android::clearFsb1(info->ebi, 10, c);
      return JNI_TRUE;
    }
    rect = clipped(info, rect, s[1], info->host_x, info->host_y);
    if (epdjni::emptyRect(rect)) return JNI_TRUE;
    // The callee names do not describe the split: rotation 0 goes to the Rotationed variant, every
    // other rotation to the Fast one. Both get the same arguments.
    if (info->rotation == 0) {
      ret = android::postEinkHostBmpRectRotationed(info->ebi, rect, a, dataMode, c, s[1].pixels, s[1].stride,
                                                   info->rotation, info->host_x, info->host_y, info->scr_w,
                                                   info->scr_h);
    } else {
      ret = android::postEinkHostBmpRectFast(info->ebi, rect, a, dataMode, c, s[1].pixels, s[1].stride, info->rotation,
                                             info->host_x, info->host_y, info->scr_w, info->scr_h);
    }
  } else if (dataMode == 9 || dataMode == 10) {
    // Slot and position have to come from the same source, pw for 9 and float for 10, because both
    // the clipping and the post use them together. dataMode itself is passed on as well.
    const BitmapSlot& slot = dataMode == 9 ? s[0] : s[2];
    const int x = dataMode == 9 ? info->pw_x : info->float_x;
    const int y = dataMode == 9 ? info->pw_y : info->float_y;
    rect = clipped(info, rect, slot, x, y);
    if (epdjni::emptyRect(rect)) return JNI_TRUE;
    ret = android::postEinkPWRectFastHL(info->ebi, rect, a, slot.pixels, slot.stride, info->rotation, x, y,
                                        info->scr_w, info->scr_h, dataMode, c);
  } else if (dataMode == 11) {
    rect = clipped(info, rect, s[0], info->pw_x, info->pw_y);
    if (epdjni::emptyRect(rect)) return JNI_TRUE;
    ret = android::postEinkRectFastErase(info->ebi, rect, a, s[0].pixels, s[0].stride, info->rotation, info->pw_x,
                                         info->pw_y, info->scr_w, info->scr_h);
  } else if (dataMode == 12) {
    // Both bitmaps are read at the pen-write position, each with its own row
    // length, within the smaller of the two.
    rect = clipped(info, rect, s[0], info->pw_x, info->pw_y);
    // The second clip works on the result of the first, so the remaining rectangle fits both
    // bitmaps. The floating bitmap's own float_x and float_y play no part in this mode.
    rect = clipped(info, rect, s[2], info->pw_x, info->pw_y);
    if (epdjni::emptyRect(rect)) return JNI_TRUE;
    ret = android::postEinkRectFastFloatX2(info->ebi, rect, a, s[0].pixels, s[2].pixels, s[0].stride, s[2].stride,
                                           info->rotation, info->pw_x, info->pw_y, info->scr_w, info->scr_h);
  } else {
    EPD_JNI_LOGE("nativeAddPWRect: unknow dataMode %d!", dataMode);
    return JNI_FALSE;
  }
  return ret == 0 ? JNI_TRUE : JNI_FALSE;
}

void nativeUpdateSFSettings(JNIEnv*, jobject) {
  // Only the record needs a check here: updateSFSettings tests the session handle itself and logs
  // a null one.
  if (gEbcCtrlInfo != nullptr) android::updateSFSettings(gEbcCtrlInfo->ebi);
}

void nativeSetRotaion(JNIEnv*, jobject, jint rotation, jint w, jint h) {
  epdjni::setRotation(gEbcCtrlInfo, rotation, w, h);
}

// The answer mixes several sources: 0 without a record or when the device request fails,
// EBC_BAD_HANDLE for a bad session, 3 when the frame buffer has no window sync, 4 after a
// snapshot, and otherwise the word the driver wrote back.
jint nativeSetOrCheckSyncStatus(JNIEnv*, jobject, jint state) {
  if (gEbcCtrlInfo == nullptr) return 0;
  return android::checkOrSetSyncWinStatus(gEbcCtrlInfo->ebi, state);
}

// Names and signatures must match the Java declarations exactly, including the spelling
// nativeSetRotaion. RegisterNatives fails if the class lacks one of them, and then the whole
// library fails to load.
const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativePWInit"), const_cast<char*>("()J"), reinterpret_cast<void*>(nativePWInit)},
    {const_cast<char*>("nativePWDeinit"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativePWDeinit)},
    {const_cast<char*>("nativeAddPWRect"), const_cast<char*>("(Landroid/graphics/Rect;III)Z"),
     reinterpret_cast<void*>(nativeAddPWRect)},
    {const_cast<char*>("nativeUpdateSFSettings"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(nativeUpdateSFSettings)},
    {const_cast<char*>("nativeSetPWViewOffset"), const_cast<char*>("(Landroid/graphics/Bitmap;II)V"),
     reinterpret_cast<void*>(nativeSetPWViewOffset)},
    {const_cast<char*>("nativeSetHostBmpOffset"), const_cast<char*>("(Landroid/graphics/Bitmap;II)V"),
     reinterpret_cast<void*>(nativeSetHostBmpOffset)},
    {const_cast<char*>("nativeSetFloatBmpOffset"), const_cast<char*>("(Landroid/graphics/Bitmap;II)V"),
     reinterpret_cast<void*>(nativeSetFloatBmpOffset)},
    {const_cast<char*>("nativeSetRotaion"), const_cast<char*>("(III)V"), reinterpret_cast<void*>(nativeSetRotaion)},
    {const_cast<char*>("nativeSetOrCheckSyncStatus"), const_cast<char*>("(I)I"),
     reinterpret_cast<void*>(nativeSetOrCheckSyncStatus)},
};

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  EPD_JNI_LOGD("***** EinkPwInternalY JNI_OnLoad.");
  JNIEnv* env = epdjni::envOf(vm);
  if (env == nullptr) return -1;
  // This runs before RegisterNatives, so none of the natives can be reached until the Rect fields
  // are cached.
  if (!epdjni::cacheRectFields(env)) return -1;
  jclass cls = env->FindClass("zqvane/penwrite/ctrl/EinkPwInternalY");
  if (cls == nullptr) {
    // A failed FindClass leaves a Java exception pending. It is cleared so that the -1, which
    // makes the library load fail, is the only report.
    env->ExceptionClear();
    EPD_JNI_LOGE("---------clazz is null");
    return -1;
  }
  const jint ret = env->RegisterNatives(cls, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
  // Released before ret is examined, so the success and failure paths both drop the reference;
  // DeleteLocalRef is allowed while an exception is pending.
  env->DeleteLocalRef(cls);
  if (ret < 0) {
    env->ExceptionClear();
    EPD_JNI_LOGE("-----EinkPwInternalY RegisterNatives < 0");
    return -1;
  }
  return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNI_OnUnload(JavaVM* vm, void*) {
  // Unloading only logs. The record is given back through nativePWDeinit.
  if (epdjni::envOf(vm) != nullptr) EPD_JNI_LOGD("***** EinkPwInternalY JNI_OnUnload.");
}
