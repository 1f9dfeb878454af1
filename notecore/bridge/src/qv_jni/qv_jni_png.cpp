// Natives of PenniBrixNote for picture handling around signatures, trimmed
// page exports and small gray pictures: the inked area of a page's main
// layer, a rectangle of it copied into a Java bitmap, a page cut down to its
// written part, a rectangle of a picture file copied into another, and gray
// PNG bytes to and from picture files. They only read note files, under
// the note's FileLock held shared.
#include <jni.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/getNon0Area.h"
#include "tools/ulog.h"

namespace {

// Picture files come from shared storage: larger ones are not read.
constexpr int64_t kMaxPictureBytes = 64LL * 1024 * 1024;

bool pictureWithinBound(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size > kMaxPictureBytes) {
    LOG(ERROR) << "picture file too large: " << path << " size:" << st.st_size;
    return false;
  }
  return true;
}

// The main layer of a page decoded at the file's page size; false after the
// failing step's line.
bool mainLayerAtFileSize(const std::string& path, int page, cv::Mat& out) {
  qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
  if (!lock.held()) return false;
  Filefeature file;
  Pagefeature record;
  if (!qvjni::readFileAndPage(path, page, qvjni::pageWithoutStrokes(), file, record)) return false;
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
  if (QvfileLoad().get_rle_mat_directly(path, record, "MAINLAYER", size, out, 0, -1) != 0 || out.empty()) {
    LOG(ERROR) << "get_rle_mat_directly error";
    return false;
  }
  return true;
}

// Whether the rectangle lies inside an image of the size, without overflow.
bool insideImage(int x, int y, int width, int height, const cv::Mat& image) {
  if (x < 0 || y < 0 || width < 1 || height < 1) return false;
  return static_cast<int64_t>(x) + width <= image.cols && static_cast<int64_t>(y) + height <= image.rows;
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(autographGetNone0Area)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "autographGetNone0Area", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("autographGetNone0Area", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    cv::Rect area(0, 0, 0, 0);
    cv::Mat layer;
    if (mainLayerAtFileSize(path, page, layer)) area = getMatNone0Area(layer);
    return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, area.x, area.y, area.width, area.height);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(autographTrimming)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page, jint x,
                                                        jint y, jint width, jint height, jobject jbitmap) {
  return qvjni::guarded(env, "autographTrimming", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("autographTrimming", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    LOG(INFO) << "width:" << width << " height:" << height;
    qvjni::LockedBitmap bitmap(env, jbitmap);
    if (jbitmap == nullptr) return JNI_FALSE;
    cv::Mat layer;
    if (!mainLayerAtFileSize(path, page, layer)) return JNI_FALSE;
    if (!insideImage(x, y, width, height, layer)) {
      LOG(ERROR) << "trimming rect out of page: " << qvjni::rectText(cv::Rect(x, y, width, height));
      return JNI_FALSE;
    }
    cv::Mat region = layer(cv::Rect(x, y, width, height)).clone();
    if (!bitmap.lock()) return JNI_FALSE;
    return qvjni::writePage(bitmap, region) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(pngTrimming)(JNIEnv* env, jobject note, jstring jpath, jint page, jobject jrect,
                                              jint trimmingType, jstring jsave) {
  return qvjni::withContext(env, note, "pngTrimming", jint(0), [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("PNGTrimming", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    const std::string save = jstring2str(env, jsave);
    if (jrect == nullptr) {
      LOG(ERROR) << "pngTrimming: rect is null";
      return 0;
    }
    const int left = env->GetIntField(jrect, g_jni_rect_field_left);
    const int top = env->GetIntField(jrect, g_jni_rect_field_top);
    const int right = env->GetIntField(jrect, g_jni_rect_field_right);
    const int bottom = env->GetIntField(jrect, g_jni_rect_field_bottom);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " left:" << left << " top:" << top
              << " right:" << right << " bottom:" << bottom << " trimming_type:" << trimmingType
              << " save_path:" << save;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    Filefeature file;
    Pagefeature record;
    if (!qvjni::readFileAndPage(path, page, qvjni::pageWithoutStrokes(), file, record)) return 0;
    if (save.empty() || !ensure_directory_for_file(save)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return 0;
    }
    QvfileLoad load;
    const std::string machine = convert_machine_type(MACHINETYPE);
    cv::Mat main;
    if (load.get_page_mat(path, page, "MAINLAYER", record, main, common.ROTATION_TYPE, record.ORIENTATION, 0, machine,
                          -1) != 0) {
      LOG(ERROR) << "get_page_mat failed";
      return 255;
    }
    const cv::Rect content = getMatNone0Area(main);
    LOG(INFO) << "mat_rect:" << qvjni::rectText(content);
    if (content == cv::Rect(0, 0, 1, 1)) {
      LOG(ERROR) << "getMatNone0Area error";
      return 0;
    }
    cv::Mat whole;
    if (load.get_page_mat(path, page, record.LAYERSEQ, record, whole, common.ROTATION_TYPE, record.ORIENTATION, 0,
                          machine, -1) != 0) {
      LOG(ERROR) << "get_page_mat failed";
      return 255;
    }
    if (trimmingType != 1) {
      LOG(ERROR) << "not support trimmingtype";
      return 0;
    }
    // From the given top down to 20 rows below the writing, never past the
    // page's bottom, over the whole width.
    const int64_t below = static_cast<int64_t>(content.y) + content.height - top + 20;
    const int64_t rest = static_cast<int64_t>(whole.rows) - top;
    const int64_t height = std::min(below, rest);
    const int width = whole.cols;
    if (width < 1 || height < 1 || top < 0) {
      LOG(ERROR) << "ERROR TRIMMING RECT";
      return 0;
    }
    LOG(INFO) << "trimming_rect:x " << 0 << " y " << top << " w " << width << " h " << height;
    cv::Mat cut = whole(cv::Rect(0, top, width, static_cast<int>(height))).clone();
    if (!qv_imwrite(save, cut)) {
      LOG(ERROR) << "imwrite error";
      return 0;
    }
    return 1;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(pngRectCopy)(JNIEnv* env, jclass /*cls*/, jstring jpng, jint x, jint y,
                                                  jint width, jint height, jstring jsave) {
  return qvjni::guarded(env, "pngRectCopy", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("pngRectCopy", true, qvjni::EndLine::kPlain);
    const std::string png = jstring2str(env, jpng);
    const std::string save = jstring2str(env, jsave);
    auto fail = [&] {
      log.noEnd();
      return JNI_FALSE;
    };
    LOG(INFO) << "png_path:" << png << " save_path:" << save;
    if (png.empty()) {
      LOG(ERROR) << "para is empty";
      return fail();
    }
    if (!qvjni::pathExists(png)) {
      LOG(ERROR) << "pngRectCopy:file not exist";
      return fail();
    }
    cv::Mat picture;
    if (pictureWithinBound(png)) picture = qv_imread(png, cv::IMREAD_GRAYSCALE);
    if (picture.empty()) {
      LOG(ERROR) << "png_mat is empty";
      return fail();
    }
    LOG(INFO) << "copy_rect:" << qvjni::rectText(cv::Rect(x, y, width, height));
    // Clamped to the device's portrait page; a rectangle that then reaches
    // past the picture is refused.
    const CIMAGESIZE pageSize = get_cimagesize(1000, convert_machine_type(MACHINETYPE));
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, pageSize.width);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, pageSize.height);
    if (x1 - x0 < 1 || y1 - y0 < 1 || x1 > picture.cols || y1 > picture.rows || save.empty()) {
      LOG(ERROR) << "imwrite error";
      return fail();
    }
    const cv::Rect region(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                          static_cast<int>(y1 - y0));
    if (!qv_imwrite(save, picture(region).clone())) {
      LOG(ERROR) << "imwrite error";
      return fail();
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jbyteArray JNICALL QV_NATIVE(imageFileToGrayPngString)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                                 jint width, jint height) {
  return qvjni::guarded(env, "imageFileToGrayPngString", jbyteArray(nullptr), [&]() -> jbyteArray {
    LOG(INFO) << "imageFileToGrayPngString Begin.//////////";
    QV_TIMER timer;
    size_t size = 0;
    struct End {
      QV_TIMER& timer;
      size_t& size;
      bool on = false;
      ~End() {
        if (on) LOG(INFO) << "imageFileToGrayPngString End.////////// cost time:" << timer.duration()
                          << " data_size:" << size;
      }
    } end{timer, size};
    if (jpath == nullptr) {
      LOG(ERROR) << "image_path is null";
      return nullptr;
    }
    end.on = true;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "image_path: " << path << " target_size: " << width << "x" << height;
    std::string data;
    if (pictureWithinBound(path)) data = PennibrixApi::image_file_to_gray_pngstring(path, cv::Size(width, height));
    if (data.empty()) {
      LOG(ERROR) << "Failed to convert image to gray PNG";
      return nullptr;
    }
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(data.size()));
    if (bytes == nullptr) {
      LOG(ERROR) << "Failed to create jbyteArray";
      return nullptr;
    }
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(data.size()), reinterpret_cast<const jbyte*>(data.data()));
    size = data.size();
    return bytes;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(grayPngStringToImageFile)(JNIEnv* env, jclass /*cls*/, jbyteArray jdata,
                                                               jstring jpath) {
  return qvjni::guarded(env, "grayPngStringToImageFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    LOG(INFO) << "grayPngStringToImageFile Begin.//////////";
    if (jdata == nullptr) {
      LOG(ERROR) << "gray_png_data is null";
      return JNI_FALSE;
    }
    if (jpath == nullptr) {
      LOG(ERROR) << "out_image_path is null";
      return JNI_FALSE;
    }
    const jsize length = env->GetArrayLength(jdata);
    if (length <= 0) {
      LOG(ERROR) << "gray_png_data is empty";
      return JNI_FALSE;
    }
    if (length > kMaxPictureBytes) {
      LOG(ERROR) << "gray_png_data too large: " << length;
      return JNI_FALSE;
    }
    QV_TIMER timer;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "out_image_path: " << path << " data_size: " << length;
    std::string bytes(static_cast<size_t>(length), '\0');
    env->GetByteArrayRegion(jdata, 0, length, reinterpret_cast<jbyte*>(&bytes[0]));
    if (env->ExceptionCheck()) {
      LOG(ERROR) << "Failed to get byte array elements";
      return JNI_FALSE;
    }
    const bool ok = PennibrixApi::gray_pngstring_to_image_file(bytes, path);
    if (!ok) LOG(ERROR) << "Failed to write gray PNG to image file";
    LOG(INFO) << "grayPngStringToImageFile End.////////// cost time:" << timer.duration() << " success:" << (ok ? 1 : 0);
    return ok ? JNI_TRUE : JNI_FALSE;
  });
}

}  // extern "C"
