// Natives of PenniBrixNote for undo and redo of the open page, dropping the
// undo history, clearing a layer and taking a bracket mark back out of the
// note. The writers hold the note path's FileLock for the whole call and
// count their steps in the context's unsaved steps.
#include <jni.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// The natives act on the open page in QvCommon, mainly its strokes (PAGETRAILS), main layer image,
// undo list and unsaved steps, and leave the stroke work to qv_trail_operate. Undo and redo share
// undoOrRedo, whose result is turned into a Java object here. Taking out a bracket mark goes
// through deleteBracket, which works in the context alone when both parts lie on one page and
// otherwise rewrites the earlier page from the file. In that second case the order save, rewrite,
// reload, change, save must be kept. When the deletion fails, the open page is loaded from the
// file again.
jobject refundRestoreResult(JNIEnv* env, const RefundRestoreResult& r) {
  jobject numbers = generate_empty_jni_list(env);
  jobject boxes = generate_empty_jni_list(env);
  if (numbers == nullptr || boxes == nullptr) return nullptr;
  if (!qvjni::addNumbers(env, numbers, r.trail_nums)) return nullptr;
  for (const TextboxInfo& box : r.textboxes) {
    // The exception test comes first because JNI does not allow objects to be created while an
    // exception is pending. The break only leaves the loop; the test after it turns a pending
    // exception into a null result.
    if (env->ExceptionCheck() || !qvjni::addToList(env, boxes, convert_textboxinfo_to_java(env, box))) break;
  }
  if (env->ExceptionCheck()) return nullptr;
  // The arguments pass through a variable argument list, so the casts and their order have to
  // match the Java constructor by hand.
  jobject result = env->NewObject(g_jni_refundrestoreresult_class, g_jni_refundrestoreresult_method_init,
                                  jboolean(r.success ? 1 : 0), jint(r.step), numbers, boxes,
                                  jboolean(r.title_changed ? 1 : 0), jboolean(r.link_changed ? 1 : 0),
                                  jboolean(r.textbox_changed ? 1 : 0));
  // Deleting local references is allowed with an exception pending, so this is right even if
  // NewObject failed and result is null.
  env->DeleteLocalRef(numbers);
  env->DeleteLocalRef(boxes);
  return result;
}

// refundNoteData (undo) and restoreNoteData (redo): one step each call.
jobject undoOrRedo(JNIEnv* env, jobject note, jstring jpath, jint page, jstring jlayer, jint step, bool undo) {
  const char* native = undo ? "refundNoteData" : "restoreNoteData";
  return qvjni::withContext(env, note, native, jobject(nullptr), [&](QvCommon& common) -> jobject {
    qvjni::NativeLog log(native, true, qvjni::EndLine::kPlain);
    // Null strings are refused before they are converted and before the lock is taken.
    if (qvjni::anyNull({jpath, jlayer}, native)) return nullptr;
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " layer_name:" << layer
              << (undo ? " refund_step:" : " restore_step:") << step;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return nullptr;
    if (common.page_write_refused(native)) return nullptr;
    qv_trail_operate operate;
    const RefundRestoreResult result =
        undo ? operate.refund_note_data_process(&common, path, page, layer, step, MACHINETYPE, common.ROTATION_TYPE)
             : operate.restore_note_data_process(&common, path, page, layer, step, MACHINETYPE, common.ROTATION_TYPE);
    // The count goes up by one for each call that gets this far, whatever the size of step: a call
    // with step 3 adds 1, not 3.
    common.UNSAVED_STEPS += 1;
    return refundRestoreResult(env, result);
  });
}

// Saves the context's page strokes and MAINLAYER image as the page.
bool savePage(QvCommon& common, const std::string& path, int page) {
  // save_note_page answers true for success, while load_note_page and save_note_page_path answer
  // 0. This helper and reloadPage turn both into true for success.
  if (QvfileChange().save_note_page(&common, path, page, "MAINLAYER", common.PAGETRAILS, MACHINETYPE,
                                    common.ROTATION_TYPE, false)) {
    return true;
  }
  LOG(ERROR) << "save_note_page error";
  return false;
}

// Loads the page from the file into the context, replacing the strokes and main layer held there.
// Changes not yet saved are lost, so a caller that wants to keep them must run savePage first.
bool reloadPage(QvCommon& common, const std::string& path, int page) {
  if (QvfileLoad().load_note_page(&common, path, page, "MAINLAYER", common.ROTATION_TYPE, MACHINETYPE, true) == 0) {
    return true;
  }
  LOG(ERROR) << "load_note_page error";
  return false;
}

// A bracket mark whose first part lies on an earlier page: that page is
// rewritten from the file, the open (second) page in the context.
bool deleteTwoPageBracket(QvCommon& common, const std::string& path, int first, int second, int firstStep,
                          int secondStep) {
  qv_trail_operate operate;
  // The open page is saved first, because the reload further down would otherwise drop strokes
  // that exist only in the context.
  if (!savePage(common, path, second)) return false;
  QvfileLoad load;
  std::vector<TrailContainer> trails;
  // The earlier page's strokes go into a local vector. PAGETRAILS belongs to the open page and
  // must not be overwritten with them.
  if (load.get_page_trails(trails, path, first) != 0) {
    LOG(ERROR) << "get_page_trails error";
    return false;
  }
  Filefeature file;
  Pagefeature record;
  if (!qvjni::readFileAndPage(path, first, qvjni::orientationOnly(), file, record)) return false;
  // The size comes from the earlier page's own orientation and the file's machine type, since the
  // open page may be turned differently. The same size gives the length of the layer written
  // below.
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
  CIMAGE* image = kelvoCreateImage(size.width, size.height, 1, 255);
  if (image == nullptr) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  // Frees the image on each return below, the failing ones included. It is set up only after the
  // null test, so it always has an image to free.
  struct Free {
    CIMAGE*& image;
    ~Free() { free_cimage(image); }
  } freeImage{image};
  if (!operate.delete_mark_bracket_process_1(trails, image, firstStep)) {
    LOG(ERROR) << "delete_mark_bracket_process_1 error";
    return false;
  }
  QvfileChange change;
  // The length is one byte per pixel. A 100 x 200 page would write 20000 bytes, so image must have
  // exactly the size computed above.
  if (!change.save_note_page_layer(path, first, "MAINLAYER", image->p, size.width * size.height)) {
    LOG(ERROR) << "save_note_page_layer error";
    return false;
  }
  DIRTYDATA dirty{};
  if (change.save_note_page_path(path, first, trails, dirty, false) != 0) {
    LOG(ERROR) << "save_note_page_path error";
    return false;
  }
  // The open page is read back after the earlier page has been written to the same file. The
  // second part of the mark is then taken out of strokes that match what the file now holds.
  if (!reloadPage(common, path, second)) return false;
  if (!operate.delete_mark_bracket_process_2(common.PAGETRAILS, common.MAINLAYERCIMAGE, secondStep)) {
    LOG(ERROR) << "delete_mark_bracket_process_2 error";
    return false;
  }
  // The redrawn main layer goes to the file with the strokes.
  common.change_layer_save_flag("MAINLAYER");
  if (!savePage(common, path, second)) return false;
  // One undo entry is dropped here, where one part of the mark lies on the open page.
  // deleteBracket drops two when both parts do.
  if (!common.REFUNDLIST.empty()) common.cancel_refund_list();
  return true;
}

bool deleteBracket(QvCommon& common, const std::string& path, int first, int second, int firstStep, int secondStep) {
  if (first != second) return deleteTwoPageBracket(common, path, first, second, firstStep, secondStep);
  // With both parts on one page, their steps are undone in a single go: 2 and 3 give 5. The sum
  // cannot overflow, because deleteFileTrails has checked it beforehand.
  if (!qv_trail_operate().delete_mark_bracket_process_1(&common, firstStep + secondStep)) {
    LOG(ERROR) << "delete_mark_bracket_process_1 error";
    return false;
  }
  common.change_layer_save_flag("MAINLAYER");
  if (!savePage(common, path, second)) return false;
  // The two entries are dropped together or not at all, so a list with a single entry stays as it
  // is.
  if (common.REFUNDLIST.size() >= 2) {
    common.cancel_refund_list();
    common.cancel_refund_list();
  }
  return true;
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(refundNoteData)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                    jstring jlayer, jint step) {
  return undoOrRedo(env, note, jpath, page, jlayer, step, true);
}

JNIEXPORT jobject JNICALL QV_NATIVE(restoreNoteData)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                     jstring jlayer, jint step) {
  return undoOrRedo(env, note, jpath, page, jlayer, step, false);
}

// Works on the context only and touches no file, so it needs neither a path nor the lock.
JNIEXPORT jboolean JNICALL QV_NATIVE(clearUndoRedo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "clearUndoRedo", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("clearUndoRedo");
    qv_trail_operate().clear_refund_restore(&common);
    return JNI_TRUE;
  });
}

// Clears one layer of the page and returns the code of clean_screen. -1 also stands for a null
// argument, a lock not held and a refused write.
JNIEXPORT jint JNICALL QV_NATIVE(cleanScreen)(JNIEnv* env, jobject note, jstring jpath, jstring jjournal, jint page,
                                              jstring jlayer) {
  return qvjni::withContext(env, note, "cleanScreen", jint(-1), [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("clean_screen");
    if (qvjni::anyNull({jpath, jjournal, jlayer}, "cleanScreen")) return -1;
    const std::string path = jstring2str(env, jpath);
    const std::string journal = jstring2str(env, jjournal);
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "tmp_file_path:" << journal << "page_num:" << page << "layer_name:" << layer;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return -1;
    if (common.page_write_refused("cleanScreen")) return -1;
    const int code = qv_trail_operate().clean_screen(&common, path, journal, page, layer);
    // Only code 0 counts as an unsaved step, and only -1 is logged as an error. Any other code
    // reaches Java without either, so a caller should not treat every nonzero value as the same
    // failure.
    if (code == 0) {
      common.UNSAVED_STEPS += 1;
    } else if (code == -1) {
      LOG(ERROR) << "clean_screen error";
    }
    return code;
  });
}

// Takes both parts of a bracket mark out of the note; second must be the open page, since that is
// the one saved from and loaded into the context. The layer name is only tested for null and
// logged, as the work is done on MAINLAYER.
JNIEXPORT jboolean JNICALL QV_NATIVE(deleteFileTrails)(JNIEnv* env, jobject note, jstring jpath, jint first,
                                                       jint second, jstring jlayer, jint firstStep, jint secondStep,
                                                       jstring jjournal) {
  return qvjni::withContext(env, note, "deleteFileTrails", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("deleteFileTrails", true, qvjni::EndLine::kPlain);
    if (qvjni::anyNull({jpath, jlayer, jjournal}, "deleteFileTrails")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    const std::string journal = jstring2str(env, jjournal);
    LOG(INFO) << "file_path:" << path << " first_page_num:" << first << " second_page_num:" << second
              << " layer_name:" << jstring2str(env, jlayer) << " first_page_refund_step:" << firstStep
              << " second_page_refund_step:" << secondStep << " tmp_file_path:" << journal;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    // Pages and step counts come from Java as they are: they are held to
    // their ranges before the steps are summed or any page is touched.
    const auto pageFits = [](int page) { return page >= 1 && page <= MAX_PAGE_NUMBER; };
    // The order of the tests matters: secondStep is known to be 0 or more before it is subtracted,
    // so INT_MAX - secondStep cannot overflow. With steps 2147483647 and 1 on one page, 2147483647
    // > 2147483646 refuses the call. On different pages the steps are never added, so the sum is
    // not tested.
    if (!pageFits(first) || !pageFits(second) || firstStep < 0 || secondStep < 0 ||
        (first == second && firstStep > INT_MAX - secondStep)) {
      LOG(ERROR) << "page or step out of range";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path);
    // The && keeps deleteBracket from running without the lock.
    const bool done = lock.held() && deleteBracket(common, path, first, second, firstStep, secondStep);
    if (done) {
      // The journal is removed only after the deletion has succeeded, and stays in place when it
      // fails. Failing to remove it is logged but does not change the result, because the note
      // itself is already saved.
      if (!journal.empty() && !qv_remove_file(journal)) {
        LOG(ERROR) << "remove tmp file failed";
      }
      return JNI_TRUE;
    }
    // The open page comes back as the file holds it.
    reloadPage(common, path, second);
    // The answer is false even when the reload works, since the mark was not taken out.
    return JNI_FALSE;
  });
}

}  // extern "C"
