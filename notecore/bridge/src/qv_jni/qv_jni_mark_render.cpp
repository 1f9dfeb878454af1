// Natives of PenniBrixNote that show the drawing layer MAINLAYER of mark
// pages: through the note context (with or without trimming), in the
// coloured mark palettes, as thumbnails, for worker threads and for display
// on a computer. Each holds the mark's FileLock shared while it reads.
#include <jni.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

constexpr const char* kMain = "MAINLAYER";

using qvjni::rectText;

// Steps shared by loadMarkData and loadMarkDataTrimmingTest: a fresh page in
// the context, the bitmap of the device's page, MAINLAYER loaded and shown.
jboolean loadMarkPage(JNIEnv* env, QvCommon& common, const std::string& path, int page, jobject bitmap,
                      bool trimming, bool logTrimming) {
  // The lock comes before any change to the context, so a refused lock leaves the page loaded
  // earlier in place. A failure between the reset below and the load does not: the old images are
  // gone and PAGE_LOAD_FAILED stays true.
  qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
  if (!lock.held()) return JNI_FALSE;
  qvjni::LockedBitmap locked(env, bitmap);
  // Emptied here: until the load succeeds the context holds no page.
  common.PAGE_LOAD_FAILED = true;
  common.reset_cimages();
  common.change_layer_save_flag(kMain);
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return JNI_FALSE;
  }
  if (trimming && logTrimming) {
    LOG(INFO) << "parameter trimming_flag is true. TRIMMING_RECT_CV is " << rectText(common.TRIMMING_RECT_CV);
  }
  if (!locked.lock()) return JNI_FALSE;
  // The bitmap is measured against the device's page under the current rotation before the file is
  // read, so a wrong size is refused without the cost of a load. The context has been emptied by
  // then all the same.
  if (check_bitmap_size_by_rotation(locked.info(), common.ROTATION_TYPE, convert_machine_type(MACHINETYPE)) != 0) {
    LOG(ERROR) << "bitmap size error";
    return JNI_FALSE;
  }
  if (QvfileLoad().load_note_page(&common, path, page, kMain, common.ROTATION_TYPE, MACHINETYPE, trimming) != 0) {
    LOG(ERROR) << "load_note_page error";
    return JNI_FALSE;
  }
  // The return code alone is not relied on: cimage2Mat is reached only with an image present.
  if (common.MAINLAYERCIMAGE == nullptr) return JNI_FALSE;
  return qvjni::writeGray(locked, cimage2Mat(common.MAINLAYERCIMAGE), QV_CONVERT_BLACK_MARK) ? JNI_TRUE : JNI_FALSE;
}

// The mark page at the file's own size, turned to the target's orientation.
bool pcPage(const std::string& path, int page, int colour, int targetWidth, int targetHeight, cv::Mat& image) {
  // The lock ends with this helper, so callers convert, resize and write their picture after the
  // mark has been released. The target sides only decide whether the image is turned; they do not
  // scale it. A 1404 x 1872 image with a 1920 x 1080 target comes back as 1872 x 1404.
  qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
  if (!lock.held()) return false;
  QvfileLoad load;
  if (!load.get_mark_page_cimage_for_pc(path, page, image, colour)) {
    LOG(ERROR) << "get_mark_page_cimage_for_pc failed";
    return false;
  }
  Pagefeature record;
  if (!qvjni::readPage(path, page, qvjni::orientationOnly(), record, "load_pagefeature failed")) return false;
  qvjni::turnToOrientation(image, targetWidth, targetHeight);
  return true;
}

// The image at width x height (area resize when it differs) as a PNG file.
bool writePng(cv::Mat& image, int width, int height, const std::string& pngPath) {
  // The size is tested first because cv::resize raises an error for an empty target. Width and
  // height are applied separately, so proportions are not kept: 1404 x 1872 asked for at 702 x
  // 1000 shrinks to 0.5 across and about 0.53 down. The resize replaces the caller's image.
  if (!picture_size_fits(cv::Size(width, height))) {
    LOG(ERROR) << "png size error: " << width << " x " << height;
    return false;
  }
  if (image.cols != width || image.rows != height) cv::resize(image, image, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  if (pngPath.empty() || !qv_imwrite(pngPath, image)) {
    LOG(ERROR) << "cannot write " << pngPath;
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkData)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                   jobject bitmap, jboolean trimming) {
  return qvjni::withContext(env, note, "loadMarkData", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadMarkData");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " layers_name:" << kMain
              << " trimming_flag:" << (trimming != 0 ? 1 : 0) << " rotationType:" << common.ROTATION_TYPE;
    return loadMarkPage(env, common, path, page, bitmap, trimming != 0, true);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkDataTrimmingTest)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                               jobject rect, jobject bitmap) {
  return qvjni::withContext(env, note, "loadMarkDataTrimmingTest", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadMarkDataTrimmingTest");
    // The rectangle is stored in the context before the load that trims by it, and nothing here
    // puts the former one back. A null rect reuses the one already stored. A rectangle whose width
    // or height overflows an int ends the call before loadMarkPage, so both the stored rectangle
    // and the loaded page stay as they were.
    if (rect != nullptr && !qvjni::rectFromJava(env, rect, common.TRIMMING_RECT_CV)) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " layers_name:" << kMain
              << " rotationType:" << common.ROTATION_TYPE << " TRIMMING_RECT_CV:" << rectText(common.TRIMMING_RECT_CV);
    return loadMarkPage(env, common, path, page, bitmap, true, false);
  });
}

// Repaints the bitmap from the MAINLAYER image the context already holds, without reading the file
// or taking the note lock. It needs an earlier load such as loadMarkData: page and trimming are
// only logged, so the picture is that of whatever page the context holds. Without an image it
// answers JNI_FALSE.
JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkBuffData)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                       jobject bitmap, jboolean trimming) {
  return qvjni::withContext(env, note, "loadMarkBuffData", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadMarkBuffData");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " layer_name:" << kMain
              << " trimming_flag:" << (trimming != 0 ? 1 : 0);
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock() || common.MAINLAYERCIMAGE == nullptr) return JNI_FALSE;
    return qvjni::writeGray(locked, cimage2Mat(common.MAINLAYERCIMAGE), QV_CONVERT_BLACK_MARK, "cimage.width:")
               ? JNI_TRUE
               : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkDataWithColor)(JNIEnv* env, jobject /*clazz*/, jstring jpath,
                                                            jint page, jobject bitmap, jint colour) {
  return qvjni::guarded(env, "loadMarkDataWithColor", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("loadMarkDataWithColor");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " color_type:" << colour;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    qvjni::LockedBitmap locked(env, bitmap);
    QvfileLoad load;
    // An empty page gives JNI_FALSE just as an error does, and the bitmap's pixels are not
    // written. The caller has to read false as "nothing drawn".
    if (load.check_page_trails_empty(path, page)) {
      LOG(INFO) << "markPageData is empty";
      return JNI_FALSE;
    }
    Filefeature file;
    Pagefeature record;
    if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record,
                                "load_fileindex_filefeature_pagefeature error", true)) {
      return JNI_FALSE;
    }
    // The image size follows from the page's orientation and the machine type stored in the file,
    // not from the running device, and writePage refuses a bitmap of any other size.
    const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
    CIMAGE* gray = kelvoCreateImage(size.width, size.height, 1, 255);
    if (gray == nullptr) {
      LOG(ERROR) << "create cimage error";
      return JNI_FALSE;
    }
    // The branches below set this result instead of returning, so that control reaches free_cimage
    // once the image exists.
    jboolean result = JNI_FALSE;
    if (load.get_layer_cimage(path, page, kMain, gray) != 0) {
      LOG(ERROR) << "get_layer_cimage error";
    } else if (locked.lock()) {
      // The bitmap receives each colour table entry's bytes in their stored order.
      cv::Mat coloured = gray_to_bgra_mark(cimage2Mat(gray), colour);
      // Exchanges the first and third channel and keeps alpha: a pixel (10, 20, 30, 255) becomes
      // (30, 20, 10, 255).
      cv::cvtColor(coloured, coloured, cv::COLOR_BGRA2RGBA);
      result = qvjni::writePage(locked, coloured) ? JNI_TRUE : JNI_FALSE;
    }
    free_cimage(gray);
    return result;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateMarkThumbnails)(JNIEnv* env, jobject /*clazz*/, jstring jpath, jint page,
                                                             jstring jsave, jint width, jint height, jboolean adapt) {
  return qvjni::guarded(env, "generateMarkThumbnails", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generateMarkThumbnails");
    const std::string path = jstring2str(env, jpath);
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "mark_path:" << path << "page_num:" << page << " save_path:" << save << " width:" << width
              << " height:" << height << " adapt_flag:" << (adapt != 0 ? 1 : 0);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (!qvjni::pathExists(path)) {
      LOG(ERROR) << "mark_path not exist";
      return JNI_FALSE;
    }
    // The directory is seen to before the page is drawn, so an unusable save path fails early.
    if (!ensure_directory_for_file(save)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    // The test is for equality, so a file of any version but QVFILE_VERSION is refused, whether
    // lower or higher.
    if (get_file_version(path) != QVFILE_VERSION) {
      LOG(ERROR) << "old file version. not supported";
      return JNI_FALSE;
    }
    if (QvfileLoad().get_mark_thum_by_thread(path, page, cv::Size(width, height), save, adapt != 0) != 0) {
      LOG(ERROR) << "get_mark_thum_by_thread failed";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// Takes only the rotation from the context. Unlike loadMarkData it neither resets the loaded page
// nor sets PAGE_LOAD_FAILED, so showing a page this way does not disturb the one held there.
JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkPageBitmap)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                         jobject bitmap) {
  return qvjni::withContext(env, note, "loadMarkPageBitmap", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadMarkPageBitmap");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " layer_name:" << kMain
              << " rotationType:" << common.ROTATION_TYPE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    QvfileLoad load;
    Pagefeature record;
    // The record is read with its totalpath parts switched off, so code added here must not rely
    // on them. ORIENTATION is loaded and goes to get_page_mat next to the context's rotation.
    if (!qvjni::readPage(path, page, qvjni::pageWithoutStrokes(), record)) return JNI_FALSE;
    cv::Mat image;
    if (load.get_page_mat(path, page, kMain, record, image, common.ROTATION_TYPE, record.ORIENTATION, 0,
                          convert_machine_type(MACHINETYPE), -1) != 0) {
      LOG(ERROR) << "get_page_mat error";
      return JNI_FALSE;
    }
    // The bitmap is locked last, so its pixels are held only for the copy and not while the page
    // is being drawn.
    qvjni::LockedBitmap locked(env, bitmap);
    return locked.lock() && qvjni::writePage(locked, image) ? JNI_TRUE : JNI_FALSE;
  });
}

// Works from path and page alone, without a note context. The bitmap is locked before the page is
// drawn, so an unusable one is refused without that cost. A page of another size than the bitmap
// is refused by writePage, not scaled.
JNIEXPORT jboolean JNICALL QV_NATIVE(fetchMarkDataForThread)(JNIEnv* env, jobject /*clazz*/, jstring jpath, jint page,
                                                             jobject bitmap) {
  return qvjni::guarded(env, "fetchMarkDataForThread", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("get_mark_page_mat_by_thread");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (!qvjni::pathExists(path)) {
      LOG(ERROR) << "file not exist";
      return JNI_FALSE;
    }
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock()) return JNI_FALSE;
    cv::Mat image;
    if (QvfileLoad().get_mark_page_mat_by_thread(image, path, page) != 0) return JNI_FALSE;
    return qvjni::writePage(locked, image) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkPageBitmapForPC)(JNIEnv* env, jobject /*clazz*/, jstring jpath,
                                                              jint page, jobject bitmap) {
  return qvjni::guarded(env, "loadMarkPageBitmapForPC", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("loadMarkPageBitmapForPC");
    const std::string path = jstring2str(env, jpath);
    qvjni::LockedBitmap locked(env, bitmap);
    // The bitmap's sides are needed before the page is turned.
    if (!locked.lock()) return JNI_FALSE;
    cv::Mat image;
    // The page is turned to the bitmap's shape but not scaled, so its sides must then equal the
    // bitmap's: a 1404 x 1872 image fits a bitmap of 1404 x 1872 or 1872 x 1404 and no other.
    if (!pcPage(path, page, -1, locked.width(), locked.height(), image)) return JNI_FALSE;
    return qvjni::writePage(locked, image) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkPagePngForPC)(JNIEnv* env, jobject /*clazz*/, jstring jpath, jint page,
                                                           jint width, jint height, jstring jpng) {
  return qvjni::guarded(env, "loadMarkPagePngForPC", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("loadMarkPagePngForPC");
    cv::Mat image;
    if (!pcPage(jstring2str(env, jpath), page, -1, width, height, image)) return JNI_FALSE;
    // The canvas has the size of the turned page, not the requested width and height; writePng
    // scales it afterwards. The PNG is made from this opaque white canvas with the page copied
    // onto it.
    cv::Mat page_over_white(image.size(), CV_8UC4, cv::Scalar(255, 255, 255, 255));
    if (!copy_mat(image, page_over_white, cv::Rect(0, 0, image.cols, image.rows))) {
      LOG(ERROR) << "copy_mat failed";
      return JNI_FALSE;
    }
    return writePng(page_over_white, width, height, jstring2str(env, jpng)) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkPageWithColorPngForPC)(JNIEnv* env, jobject /*clazz*/, jstring jpath,
                                                                    jint page, jint colour, jint width, jint height,
                                                                    jstring jpng) {
  return qvjni::guarded(env, "loadMarkPageWithColorPngForPC", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("loadMarkPageWithColorPngForPC");
    cv::Mat image;
    // The caller's colour goes to the page reader here, where the two other natives using pcPage
    // pass -1. No white canvas is laid under the page, so the image's own alpha channel goes on to
    // writePng.
    if (!pcPage(jstring2str(env, jpath), page, colour, width, height, image)) return JNI_FALSE;
    // The PNG's red channel holds each colour table entry's lowest byte.
    cv::cvtColor(image, image, cv::COLOR_BGRA2RGBA);
    return writePng(image, width, height, jstring2str(env, jpng)) ? JNI_TRUE : JNI_FALSE;
  });
}

}  // extern "C"
