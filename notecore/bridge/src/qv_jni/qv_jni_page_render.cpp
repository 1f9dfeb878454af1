// Natives of PenniBrixNote that turn pages of note files into pixels: a page
// into a bitmap, one layer through the note context, the layer-by-layer
// preview, page thumbnails and the pages for display on a computer. Each
// holds the note's FileLock shared while it reads, so that a save or a
// defragmentation of the note in progress is waited for.
#include <jni.h>

#include <opencv2/imgproc.hpp>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// Compared as text by thumbnail(), not as a number. The order holds as long as versions share this
// prefix and have the same count of digits: QV_FILE_VER_20220014 sorts below it and is refused,
// while QV_FILE_VER_20230015 itself passes.
constexpr const char* kFirstThumbnailVersion = "QV_FILE_VER_20230015";

// Mark colours for a "mark" tag; note colours for "note", "stck" and, after a
// warning, anything else.
bool isMarkTag(const std::string& tag) {
  // rfind with start 0 can match only at position 0, so this is a prefix test: "mark" followed by
  // other characters still counts as a mark, while "MARK" does not, as case matters.
  if (tag.rfind("mark", 0) == 0) return true;
  if (tag.rfind("note", 0) != 0 && tag.rfind("stck", 0) != 0) {
    LOG(WARNING) << "unknown file header type in getPageBitmap, fallback as note: " << tag;
  }
  return false;
}

// Copies the context's image of one layer, as it stands in memory, into the bitmap.
// loadNoteDataByLayer calls it after refilling that image from the file, loadBuffDataByLayer
// without any read. The image still belongs to the context and is not freed here.
jboolean showContextLayer(JNIEnv* env, QvCommon& common, const std::string& layer, jobject bitmap) {
  CIMAGE* image = common.determine_cimage(layer, MACHINETYPE, common.ROTATION_TYPE);
  if (image == nullptr) return JNI_FALSE;
  qvjni::LockedBitmap locked(env, bitmap);
  if (!locked.lock()) return JNI_FALSE;
  return qvjni::writeGray(locked, cimage2Mat(image), QV_CONVERT_NOTE) ? JNI_TRUE : JNI_FALSE;
}

// Common body of the two thumbnail natives. `forPc` picks the log name, skips the version test and
// chooses the loader; `adaptFlag` counts only when `forPc` is false.
jboolean thumbnail(JNIEnv* env, jobject note, jstring jpath, jint page, jstring jsave, jint width, jint height,
                   bool adaptFlag, bool forPc) {
  const char* name = forPc ? "generateNoteThumbnailForPC" : "generateThumbnails";
  return qvjni::withContext(env, note, name, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log(name);
    const std::string path = jstring2str(env, jpath);
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "path:" << path << " page:" << page << " width:" << width << " height:" << height
              << " save_path:" << save << (forPc ? "" : (adaptFlag ? " adapt_flag:1" : " adapt_flag:0"));
    // Taken before the existence, version and layer checks, so that these and the rendering see
    // the same state of the note.
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty() || save.empty() || !qvjni::pathExists(path)) {
      LOG(ERROR) << "para error.(empty or not exist)";
      return JNI_FALSE;
    }
    // Pictures for a computer are made from older files too; only the other thumbnails need the
    // version.
    if (!forPc && get_fileversion(path) < kFirstThumbnailVersion) {
      LOG(ERROR) << "file version less than 15, do not support generate thumbnails";
      return JNI_FALSE;
    }
    if (!ensure_directory_for_file(save)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    QvfileLoad load;
    const std::string sequence = load.get_page_layerseq(path, page);
    LOG(INFO) << "layer_seq:" << sequence;
    // "nolayer" also stands for a page that cannot be read; the picture for
    // a computer would then be written white without the file being opened.
    if (sequence == "nolayer") {
      // The record itself is thrown away; only the success of the read matters. A page that truly
      // has no layers passes this test and is still rendered.
      Pagefeature record;
      if (!qvjni::readPage(path, page, qvjni::orientationOnly(), record)) return JNI_FALSE;
    }
    const cv::Size size(width, height);
    // Both loaders write the picture to `save` themselves and report success as 0, so no bitmap is
    // needed here.
    const int code = forPc ? load.get_page_png_with_specify_size_for_pc(&common, path, page, sequence, size, save, true)
                           : load.get_page_png_with_specify_size(&common, path, page, sequence, size, save, adaptFlag);
    if (code != 0) {
      LOG(ERROR) << (forPc ? "get_page_png_with_specify_size_for_pc error" : "get_page_png_with_specify_size error");
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

bool renderPageBitmap(JNIEnv* env, const std::string& path, int page, jobject bitmap) {
  qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
  if (!lock.held()) return false;
  // Only tied to the bitmap here; the pixels are locked further down, once the page image is
  // complete. A note that cannot be read therefore leaves the bitmap as it was.
  qvjni::LockedBitmap locked(env, bitmap);
  QvfileLoad load;
  Filefeature file;
  Pagefeature record;
  // The strokes are left out of the record: what is needed from it here is the layer sequence and
  // the orientation, and get_page_mat gets the path to fetch the rest.
  if (!qvjni::readFileAndPage(path, page, qvjni::pageWithoutStrokes(), file, record)) return false;
  const bool mark = isMarkTag(get_file_type(path));
  cv::Mat image;
  // The page's own orientation is given both as the wanted and as the stored one, so the page is
  // not turned. The machine type is the file's, not this device's; the size of the bitmap is dealt
  // with afterwards.
  if (load.get_page_mat(path, page, record.LAYERSEQ, record, image, record.ORIENTATION, record.ORIENTATION, mark,
                        file.fetch_machine_type(), -1) != 0) {
    LOG(ERROR) << "get_page_mat error";
    return false;
  }
  if (!locked.lock()) return false;
  // With a page image of 1400x1800 and a bitmap of 700x900, each bitmap pixel becomes the mean of
  // a 2x2 block. Equal sizes skip the resize and take the row copy at the end.
  if (!locked.sameSize(image)) {
    // Area resize straight into the bitmap's memory, then the byte-order pass in place.
    cv::Mat view = locked.view();
    // OpenCV keeps the destination's memory only if size and type already match. `view` must thus
    // have the type of `image`; otherwise resize would allocate a new buffer and the bitmap would
    // stay unwritten.
    cv::resize(image, view, view.size(), 0, 0, cv::INTER_AREA);
    // Swaps the first and third byte of each pixel and keeps alpha: (10, 20, 30, 255) becomes (30,
    // 20, 10, 255). Size and type do not change, so the result stays in the bitmap's memory.
    cv::cvtColor(view, view, cv::COLOR_BGRA2RGBA);
    return true;
  }
  // The stride is passed along because a bitmap row may take more bytes than its width times four.
  return rgba_to_pixels(image, locked.pixels(), locked.stride());
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(getPageBitmap)(JNIEnv* env, jobject /*clazz*/, jstring jpath, jint page,
                                                    jobject bitmap) {
  return qvjni::guarded(env, "getPageBitmap", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("getPageBitmap");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_no:" << page;
    return renderPageBitmap(env, path, page, bitmap) ? JNI_TRUE : JNI_FALSE;
  });
}

// Returns 1 when the page was drawn and its layer sequence has a background layer, 0 when it was
// drawn without one, and -1 on any failure. Callers must not read 0 as an error.
JNIEXPORT jint JNICALL QV_NATIVE(loadNoteRLEDataAnti)(JNIEnv* env, jobject /*clazz*/, jstring jpath, jint page,
                                                      jint rotation, jobject bitmap) {
  return qvjni::guarded(env, "loadNoteRLEDataAnti", jint(-1), [&]() -> jint {
    qvjni::NativeLog log("loadNoteRLEDataAnti");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " rotation_type:" << rotation;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    QvfileLoad load;
    Pagefeature record;
    if (!qvjni::readPage(path, page, qvjni::pageWithoutStrokes(), record)) return -1;
    LOG(INFO) << " layers_string:" << record.LAYERSEQ;
    cv::Mat image;
    // Unlike getPageBitmap, this renders for the device: `rotation` is the wanted orientation,
    // record.ORIENTATION the stored one, and the machine type comes from MACHINETYPE instead of
    // the file.
    if (load.get_page_mat(path, page, record.LAYERSEQ, record, image, rotation, record.ORIENTATION, 0,
                          convert_machine_type(MACHINETYPE), -1) != 0) {
      LOG(ERROR) << "get_page_mat failed";
      return -1;
    }
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock() || !qvjni::writePage(locked, image)) return -1;
    return is_bglayer_exists(record.LAYERSEQ) ? 1 : 0;
  });
}

// Loads one layer from the file into the context's image for it, then shows that image. The
// context keeps the loaded content, so a later loadBuffDataByLayer can show it again without the
// file.
JNIEXPORT jboolean JNICALL QV_NATIVE(loadNoteDataByLayer)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                          jstring jlayer, jobject bitmap) {
  return qvjni::withContext(env, note, "loadNoteDataByLayer", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadNoteDataByLayer");
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << "layer_name:" << layer;
    if (layer == "BGLAYER") {
      LOG(ERROR) << "not support bglayer error";
      return JNI_FALSE;
    }
    // Asked before the file lock is taken: a layer for which the context has no image is refused
    // without waiting for a writer.
    if (common.determine_cimage(layer, MACHINETYPE, common.ROTATION_TYPE) == nullptr) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    QvfileLoad load;
    Pagefeature record;
    if (!qvjni::readPage(path, page, qvjni::orientationOnly(), record)) return JNI_FALSE;
    // Machine type and rotation must be the ones showContextLayer uses, since both look the image
    // up by them; with other values the bitmap could get a different image from the one just
    // filled.
    if (load.get_layer_cimage(&common, path, page, layer, MACHINETYPE, common.ROTATION_TYPE, record.ORIENTATION) != 0) {
      LOG(ERROR) << "get_layer_cimage error";
      return JNI_FALSE;
    }
    return showContextLayer(env, common, layer, bitmap);
  });
}

// Path and page serve the log alone. Nothing is read from the file, hence no file lock.
JNIEXPORT jboolean JNICALL QV_NATIVE(loadBuffDataByLayer)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                          jstring jlayer, jobject bitmap) {
  return qvjni::withContext(env, note, "loadBuffDataByLayer", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadBuffDataByLayer");
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "path:" << jstring2str(env, jpath) << " page:" << page << " layername:" << layer;
    return showContextLayer(env, common, layer, bitmap);
  });
}

// Returns null if the Java objects cannot be made or the lock is not held. Otherwise a result
// object comes back even when the page could not be read, and its return code tells the outcome.
JNIEXPORT jobject JNICALL QV_NATIVE(preLoadNotePage)(JNIEnv* env, jobject /*clazz*/, jstring jpath, jint page,
                                                     jint rotation, jobject rect) {
  return qvjni::guarded(env, "preLoadNotePage", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("preLoadNotePage");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " rotation_type:" << rotation;
    cv::Rect trimming(0, 0, 0, 0);
    // A null rect is allowed and leaves the zero rectangle. A rect that cannot be read skips the
    // page below, so the invalid-argument code set next is what Java receives.
    const bool usable = rect == nullptr || qvjni::rectFromJava(env, rect, trimming);
    PreLoadPageInfo info;
    if (!usable) info.code = QV_ERR_INVALID_ARGUMENT;
    jobject result = env->NewObject(g_jni_preloadpageinfo_class, g_jni_preloadpageinfo_method_init);
    jobject list = generate_empty_jni_list(env);
    if (result == nullptr || list == nullptr) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    QvfileLoad load;
    Filefeature file;
    Pagefeature record;
    if (usable && qvjni::readFileAndPage(path, page, qvjni::pageWithoutStrokes(), file, record)) {
      // Rotation 0 means "as stored": the file's machine type and the page's orientation. Any
      // other value, such as 90, is taken as the wanted orientation on this device's machine type.
      const bool ownSize = rotation == 0;
      const std::string machine = ownSize ? file.fetch_machine_type() : convert_machine_type(MACHINETYPE);
      const int target = ownSize ? record.ORIENTATION : rotation;
      info = load.get_page_matlist(path, page, record, target, record.ORIENTATION, trimming, file.FILE_TYPE == "MARK",
                                   machine);
    }
    env->SetIntField(result, g_jni_preloadpageinfo_field_return_code, info.code);
    // Each round makes three local references and frees them once the list holds the entry.
    // Without that, a page with many layers would fill the local reference table, and the bitmaps
    // would stay pinned until the native returns.
    for (const LayerInfo& layer : info.layers) {
      jobject entry = env->NewObject(g_jni_preloadlayerinfo_class, g_jni_preloadlayerinfo_method_init);
      if (entry == nullptr) break;
      jstring name = str2jstring(env, layer.layer_name);
      env->SetObjectField(entry, g_jni_preloadlayerinfo_field_layer_name, name);
      jobject picture = mat_to_bitmap(env, layer.layer_mat);
      env->SetObjectField(entry, g_jni_preloadlayerinfo_field_layer_bitmap, picture);
      env->CallBooleanMethod(list, g_jni_list_method_add, entry);
      freeRef(env, picture, false);
      freeRef(env, name, false);
      freeRef(env, entry, false);
      if (env->ExceptionCheck()) break;
    }
    env->SetObjectField(result, g_jni_preloadpageinfo_field_layerinfolist, list);
    freeRef(env, list, false);
    return result;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadNotePageBitmapForPC)(JNIEnv* env, jobject /*clazz*/, jstring jpath,
                                                              jint page, jobject bitmap) {
  return qvjni::guarded(env, "loadNotePageBitmapForPC", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("loadNotePageBitmapForPC");
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    cv::Mat image;
    // This loader answers with true for success, unlike the ones above that return 0.
    if (!QvfileLoad().get_note_page_cimage_for_pc(path, page, image)) {
      LOG(ERROR) << "get_note_page_cimage_for_pc failed";
      return JNI_FALSE;
    }
    qvjni::LockedBitmap locked(env, bitmap);
    if (!locked.lock()) return JNI_FALSE;
    // The wanted orientation is read off the bitmap's own width and height, which is why the
    // bitmap is locked before the image is turned and written.
    qvjni::turnToOrientation(image, locked.width(), locked.height());
    return qvjni::writePage(locked, image) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateThumbnails)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                         jstring jsave, jint width, jint height, jboolean adapt) {
  return thumbnail(env, note, jpath, page, jsave, width, height, adapt != 0, false);
}

// The first `true` is the adapt flag, which has no effect once the second one selects the computer
// variant.
JNIEXPORT jboolean JNICALL QV_NATIVE(generateNoteThumbnailForPC)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                                 jstring jsave, jint width, jint height) {
  return thumbnail(env, note, jpath, page, jsave, width, height, true, true);
}

// Has no result for Java: if the lock is not held, the call just returns and nothing is compared.
JNIEXPORT void JNICALL QV_NATIVE(compareDifferentDrawpathBitmap)(JNIEnv* env, jobject note, jstring jpath) {
  qvjni::withContextVoid(env, note, "compareDifferentDrawpathBitmap", [&](QvCommon& common) {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "compareDiffDrawpathVersion parameters: file_path_string:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return;
    PennibrixApi::compare_different_drawpath_bitmap(&common, path);
  });
}

}  // extern "C"
