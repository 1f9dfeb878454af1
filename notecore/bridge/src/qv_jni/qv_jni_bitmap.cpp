// Natives of PenniBrixNote that work on Java bitmaps alone: the inked area,
// laying one bitmap over another, saving as PNG, anti-aliasing, resizing and
// clearing the intermediate pixels of anti-aliased edges.
#include <jni.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "antialising/antialising.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/getNon0Area.h"
#include "tools/ulog.h"

namespace {

// Runs `work` on the pixels of a view as one continuous image (the
// anti-aliasing walks rows of exactly width pixels): padded rows are copied
// out and back.
template <typename Work>
void onContinuous(cv::Mat& view, Work&& work) {
  // Without padding the work runs directly on the bitmap's pixels and nothing is copied. At four
  // bytes a pixel, a row of 100 pixels takes 400 bytes; with a stride of 416 the view is not
  // continuous and takes the copying path below.
  if (view.isContinuous()) {
    work(view);
    return;
  }
  // clone() allocates its own rows without gaps, so the stride of the copy equals width times
  // pixel size whatever the stride of the bitmap is.
  cv::Mat packed = view.clone();
  work(packed);
  // copyTo keeps the target's buffer only while size and type match, so `work` must change pixels
  // in place. If it gave `packed` another size or type, `view` would be reallocated and the bitmap
  // would keep its old pixels.
  packed.copyTo(view);
}

// The Java constructor gets x, y, width and height in this order, not the right and bottom edges.
// NewObject does not check its variable arguments, so a change of order would go unnoticed here.
jobject newJniRect(JNIEnv* env, const cv::Rect& rect) {
  return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, rect.x, rect.y, rect.width, rect.height);
}

// Convert types 0 (note pages) and 1 (mark pages); negative values are refused too.
bool knownConvertType(jint type) { return static_cast<unsigned>(type) <= 1u; }

}  // namespace

extern "C" {

// Returns the rectangle found by getMatNone0Area for the bitmap's pixels. A bitmap that cannot be
// converted gives the whole page instead of null, with its origin at (0, 0).
JNIEXPORT jobject JNICALL QV_NATIVE(getMatNone0Area)(JNIEnv* env, jobject /*clazz*/, jobject bitmap) {
  return qvjni::guarded(env, "getMatNone0Area", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getMatNone0Area");
    // The page size is worked out before the conversion because only the failure branch uses it.
    const CIMAGESIZE page = get_cimagesize(1000, convert_machine_type(MACHINETYPE));
    cv::Mat image;
    if (!bitmap_to_mat(env, bitmap, image)) {
      LOG(ERROR) << "bitmap_to_mat error";
      log.noEnd();
      return newJniRect(env, cv::Rect(0, 0, page.width, page.height));
    }
    const cv::Rect rect = getMatNone0Area(image);
    LOG(INFO) << "getMatNone0Area rect:"
              << "[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y << ")]";
    return newJniRect(env, rect);
  });
}

// Writes into `base`; `overlay` is only the source. False means that a lock or the copy failed.
JNIEXPORT jboolean JNICALL QV_NATIVE(combine2Bitmaps)(JNIEnv* env, jobject /*clazz*/, jobject base,
                                                      jobject overlay) {
  return qvjni::guarded(env, "combine2Bitmaps", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("combine2Bitmaps");
    qvjni::LockedBitmap baseBitmap(env, base);
    qvjni::LockedBitmap overlayBitmap(env, overlay);
    // Both bitmaps must be locked before either view is taken, because the views refer to the
    // locked pixels.
    if (!overlayBitmap.lock() || !baseBitmap.lock()) return JNI_FALSE;
    cv::Mat baseView = baseBitmap.view();
    if (!copy_four_channel_mat(overlayBitmap.view(), baseView)) {
      LOG(ERROR) << "copy_mat error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(bitmapSaveAsPng)(JNIEnv* env, jobject /*clazz*/, jobject bitmap,
                                                      jstring pngPath) {
  return qvjni::guarded(env, "bitmapSaveAsPng", jboolean(JNI_FALSE), [&]() -> jboolean {
    QV_TIMER timer;
    const std::string path = jstring2str(env, pngPath);
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock()) return JNI_FALSE;
    // The byte order is turned on a copy: the caller's bitmap keeps its pixels.
    cv::Mat bgra;
    cv::cvtColor(locked.view(), bgra, cv::COLOR_RGBA2BGRA);
    // An empty path skips the write through the short circuit and is reported as a failed save,
    // like an error from qv_imwrite.
    const bool written = !path.empty() && qv_imwrite(path, bgra);
    if (!written) LOG(ERROR) << "bitmapSaveAsPng: cannot write " << path;
    LOG(INFO) << "save " << path << ".////////// cost time:" << timer.duration();
    return written ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(bitmapAntiAliasing)(JNIEnv* env, jobject note, jobject bitmap) {
  return qvjni::guarded(env, "bitmapAntiAliasing", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("bitmapAntiAliasing", true, qvjni::EndLine::kPlain);
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock()) return JNI_FALSE;
    cv::Mat view = locked.view();
    // The routine takes a stop flag by address. This one is local and constant, so a call from
    // here cannot be cancelled.
    const bool stop = false;
    onContinuous(view, [&](cv::Mat& image) { rgbaGrayImageAntialisingOnlyChangeApha(image, false, true, &stop); });
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(antiAliasingWith2Bitmaps)(JNIEnv* env, jobject note, jobject first,
                                                               jobject second, jint convertType) {
  return qvjni::guarded(env, "antiAliasingWith2Bitmaps", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("antiAliasingWith2Bitmaps", true, qvjni::EndLine::kPlain);
    // The type is checked before any bitmap is locked, so a refused call leaves both bitmaps
    // untouched.
    if (!knownConvertType(convertType)) {
      LOG(ERROR) << "Unknown convert type";
      return JNI_FALSE;
    }
    qvjni::LockedBitmap firstBitmap(env, first);
    qvjni::LockedBitmap secondBitmap(env, second);
    if (!firstBitmap.lock() || !secondBitmap.lock()) return JNI_FALSE;
    // The anti-aliasing reads both images over the same rows.
    if (firstBitmap.width() != secondBitmap.width() || firstBitmap.height() != secondBitmap.height()) {
      LOG(ERROR) << "antiAliasingWith2Bitmaps: bitmaps of different sizes";
      return JNI_FALSE;
    }
    cv::Mat firstView = firstBitmap.view();
    cv::Mat secondView = secondBitmap.view();
    const bool stop = false;
    // The calls are nested so that both images are free of padding at the same time, even if just
    // one bitmap has it. A padded background is copied back first, when the inner call ends, and a
    // padded foreground after it.
    onContinuous(firstView, [&](cv::Mat& foreground) {
      onContinuous(secondView, [&](cv::Mat& background) { rgbaImageAntialising(foreground, background, false, &stop); });
    });
    return JNI_TRUE;
  });
}

// Scales `source` to fill `destination`. Width and height are scaled independently, so a 200 x 100
// source in a 100 x 100 destination is squeezed to half its width and keeps its height.
JNIEXPORT jboolean JNICALL QV_NATIVE(resizeBitmap)(JNIEnv* env, jobject /*clazz*/, jobject source,
                                                   jobject destination) {
  return qvjni::guarded(env, "resizeBitmap", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("resizeBitmap", true, qvjni::EndLine::kPlain);
    qvjni::LockedBitmap src(env, source);
    qvjni::LockedBitmap dst(env, destination);
    if (!src.lock("BITMAP_PARSE src failed") || !dst.lock("BITMAP_PARSE dst failed")) return JNI_FALSE;
    cv::Mat dstView = dst.view();
    // The destination view has the target size and type, so the resize
    // writes straight into the destination's pixels.
    cv::resize(src.view(), dstView, dstView.size(), 0, 0, cv::INTER_AREA);
    return JNI_TRUE;
  });
}

// Returns 1 when the colours looked for are still present after the removal, 0 when they are not,
// and -1 for an unknown type or a bitmap that cannot be locked.
JNIEXPORT jint JNICALL QV_NATIVE(removeAntiAliasingFillPoints)(JNIEnv* env, jobject /*clazz*/, jobject bitmap,
                                                               jint convertType) {
  return qvjni::guarded(env, "removeAntiAliasingFillPoints", jint(-1), [&]() -> jint {
    qvjni::NativeLog log("removeAntiAliasingFillPoints");
    if (!knownConvertType(convertType)) {
      LOG(ERROR) << "convert_type_int error";
      return -1;
    }
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock()) return -1;
    remove_bitmap_anti_fill_points(locked.pixels(), locked.info(), convertType);
    // The scan has to follow the removal and use the same type: it reports what is left in the
    // bitmap, not what was there before.
    return contains_specific_colors(locked.pixels(), locked.info(), convertType) ? 1 : 0;
  });
}

}  // extern "C"
