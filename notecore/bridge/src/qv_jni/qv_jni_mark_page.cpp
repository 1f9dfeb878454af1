// Natives of PenniBrixNote for mark pages and page orientation: add and
// remove mark pages, list and count them, test pages for visible strokes,
// read orientations, and rewrite a mark file so that chosen pages lie
// horizontal. The writers hold the mark path's FileLock for the whole call,
// the readers hold it shared.
#include <jni.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_jni.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// Only these exact values pass, so createPageForMark turns away 0, 90 and 1001 alike without
// touching the mark file.
bool isOrientation(int code) { return code == 1000 || code == 1090 || code == 1180 || code == 1270; }

// The two rewrites of a mark file's orientation; a null page list stands for
// no pages.
jboolean rewriteOrientation(JNIEnv* env, jobject note, jstring jsrc, jstring jbak, jobject jpages, bool horizontal) {
  const char* native = horizontal ? "generateHorizontalMarkPage" : "generateMarkPageOrientation";
  return qvjni::withContext(env, note, native, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log(native, true, qvjni::EndLine::kPlain);
    const std::string src = jstring2str(env, jsrc);
    const std::string bak = jstring2str(env, jbak);
    LOG(INFO) << "src_path:" << src << " bak_path:" << bak;
    if (qvjni::anyNull({jsrc, jbak}, native)) return JNI_FALSE;
    // Resets the published path and page however the lambda is left, by a return or by an
    // exception. It acts only for the horizontal rewrite, since the other one does not set these
    // fields and would wipe values it does not own. Being declared before the lock, it is
    // destroyed after it: the context names src until the lock has been released. STOP_FILE_UPDATE
    // is not restored.
    struct Published {
      QvCommon& common;
      bool on;
      ~Published() {
        if (!on) return;
        common.UPDATE_FILE_PATH = std::string();
        common.UPDATE_PAGE = 1;
      }
    } published{common, horizontal};
    if (horizontal) {
      // STOP_FILE_UPDATE is lowered first, so a value left true by an earlier call is not carried
      // into this rewrite. The fields are set before the lock is asked for, so the context already
      // names src at that point; if the lock is refused, Published clears the path again.
      common.STOP_FILE_UPDATE = false;
      common.UPDATE_FILE_PATH = src;
      common.UPDATE_PAGE = 1;
    }
    qvjni::NoteLock lock(src);
    if (!lock.held() || qvjni::emptyPath(src)) return JNI_FALSE;
    std::vector<int> pages;
    // A null element fails the whole request: [2, null, 5] does not become a rewrite of pages 2
    // and 5. The list is read to its end before the update starts, so a bad element leaves the
    // file as it was.
    if (jpages != nullptr && !qvjni::readIntList(env, jpages, pages, native, true)) return JNI_FALSE;
    QvfileUpdate update;
    const int code = horizontal ? update.generate_mark_horizontal_page(&common, src, bak, pages)
                                : update.generate_mark_page_orientation(&common, src, bak, pages);
    if (code != 0) {
      LOG(ERROR) << (horizontal ? "generate_mark_horizontal_page error" : "generate_mark_page_orientation error");
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(createPageForMark)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                        jint orientation) {
  return qvjni::withContext(env, note, "createPageForMark", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("createPageForMark");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " page_orientation:" << orientation;
    if (qvjni::anyNull({jpath}, "createPageForMark")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held() || qvjni::emptyPath(path)) return JNI_FALSE;
    if (!isOrientation(orientation)) {
      LOG(ERROR) << "page_orientation error";
      return JNI_FALSE;
    }
    if (QvfileAdd().create_mark_page(&common, path, page, orientation) != 0) {
      LOG(ERROR) << "create_mark_page error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// An answer of 0 may also mean an empty path or a lock that was not obtained; a caller cannot tell
// these from a count of 0 except through the log.
JNIEXPORT jint JNICALL QV_NATIVE(fetchTotalPageNumOfMark)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchTotalPageNumOfMark", jint(0), [&]() -> jint {
    qvjni::NativeLog log("fetchTotalPageNumOfMark", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return 0;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    const int total = QvfileLoad().get_file_pages_num(path);
    LOG(INFO) << "total page num:" << total;
    return total;
  });
}

// Null means failure, while a list without elements means that no page was found. The log lines of
// this native appear under the name get_file_pages.
JNIEXPORT jobject JNICALL QV_NATIVE(fetchPagesOfMark)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchPagesOfMark", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("get_file_pages", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path;
    if (qvjni::emptyPath(path)) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
    if (list == nullptr) return nullptr;
    for (int page : QvfileLoad().get_file_pages(path)) {
      jobject boxed = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, page);
      // The exception test comes first because list calls may not be made while a Java exception
      // is pending. addToList frees each boxed number, so a mark with many pages does not pile up
      // local references. A failure at the third of five pages drops the two already added instead
      // of returning a short list.
      if (env->ExceptionCheck() || !qvjni::addToList(env, list, boxed)) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeMarkPage)(JNIEnv* env, jobject note, jstring jpath, jint page) {
  return qvjni::withContext(env, note, "removeMarkPage", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("removeMarkPage", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page;
    if (qvjni::anyNull({jpath}, "removeMarkPage")) return JNI_FALSE;
    // One lock covers both the page lookup and the removal, so the page list cannot be changed by
    // another lock holder between them. With pages 1, 2 and 4, a request for page 3 ends in
    // JNI_FALSE and leaves the file alone.
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Only a page the mark holds is removed: another number would rewrite
    // the file for nothing and answer success.
    const std::vector<int> pages = QvfileLoad().get_file_pages(path);
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) {
      LOG(ERROR) << "mark page not exist:" << page;
      return JNI_FALSE;
    }
    if (QvfileChange().remove_page_of_mark(&common, path, page) != 0) {
      LOG(ERROR) << "removeMarkPage error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkMarkPageEmpty)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  // A missing path counts as an empty page; so does a null one.
  return qvjni::guarded(env, "checkMarkPageEmpty", jboolean(JNI_TRUE), [&]() -> jboolean {
    qvjni::NativeLog log("checkMarkPageEmpty", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return JNI_TRUE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    // A mark that cannot be locked is not reported as empty, so JNI_FALSE means "not shown to be
    // empty" rather than proof of strokes.
    if (!lock.held()) return JNI_FALSE;
    if (QvfileLoad().check_page_trails_empty(path, page)) return JNI_TRUE;
    LOG(INFO) << "markPageData is not empty";
    log.noEnd();
    return JNI_FALSE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(countNonEmptyPages)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "countNonEmptyPages", jint(0), [&]() -> jint {
    // kNone is chosen because this native writes its own End line with the count and the time;
    // another kind would add a second one. The early returns therefore log no End line.
    qvjni::NativeLog log("countNonEmptyPages", true, qvjni::EndLine::kNone);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (qvjni::emptyPath(path)) return 0;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    const int count = QvfileLoad().count_nonempty_pages(path);
    LOG(INFO) << "countNonEmptyPages End.////////// nonempty:" << count << " cost time:" << log.elapsedMs();
    return count;
  });
}

// A lock that is not obtained answers -1, and a -1 from get_page_orientation is passed on
// unchanged, unlike in loadNotePageOrientationForPC, which replaces it by 1000.
JNIEXPORT jint JNICALL QV_NATIVE(fetchPageOrientation)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "fetchPageOrientation", jint(-1), [&]() -> jint {
    qvjni::NativeLog log("get_page_orientation", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << page;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    const int orientation = QvfileLoad().get_page_orientation(path, page);
    LOG(INFO) << "PageOrientation:" << orientation;
    return orientation;
  });
}

// A file whose features cannot be loaded answers JNI_FALSE, the same as one with a
// HORIZONTAL_CHECK other than 1.
JNIEXPORT jboolean JNICALL QV_NATIVE(checkIfNeedGenerateHorizontalMarkPage)(JNIEnv* env, jclass /*cls*/,
                                                                            jstring jpath) {
  return qvjni::guarded(env, "checkIfNeedGenerateHorizontalMarkPage", jboolean(JNI_FALSE), [&]() -> jboolean {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    Filefeature file;
    if (QvfileLoad().load_filefeature(path, file) != 0) {
      LOG(ERROR) << "load_filefeature error";
      return JNI_FALSE;
    }
    return file.HORIZONTAL_CHECK == 1 ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateHorizontalMarkPage)(JNIEnv* env, jobject note, jstring jsrc,
                                                                 jstring jbak, jobject jpages) {
  return rewriteOrientation(env, note, jsrc, jbak, jpages, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateMarkPageOrientation)(JNIEnv* env, jobject note, jstring jsrc,
                                                                  jstring jbak, jobject jpages) {
  return rewriteOrientation(env, note, jsrc, jbak, jpages, false);
}

// Failures differ in their answer: a refused lock or a missing file gives an empty list, while an
// unreadable page list or a pair that cannot be built gives null. For pages [3, 1] the pair of 3
// comes first, then that of 1; a page asked for twice appears twice.
JNIEXPORT jobject JNICALL QV_NATIVE(fetchPagesOrientation)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                           jobject jpages) {
  return qvjni::guarded(env, "fetchPagesOrientation", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("fetchPagesOrientation");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
    if (list == nullptr) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    if (!qvjni::pathExists(path)) {
      // errno is copied at once, since building the log line may change it.
      const int err = errno;
      LOG(ERROR) << "file note exists.errno:" << err << ",errmsg:" << strerror(err);
      return list;
    }
    std::vector<int> pages;
    if (jpages != nullptr && !qvjni::readIntList(env, jpages, pages, "fetchPagesOrientation", true)) {
      env->DeleteLocalRef(list);
      return nullptr;
    }
    const std::vector<int> orientations = QvfileLoad().get_pages_orientation(path, pages);
    // orientations is read with the index of pages, so get_pages_orientation has to answer one
    // entry per requested page, in the same order. With a null jpages the loop does not run and
    // the list stays empty.
    for (size_t i = 0; i < pages.size(); ++i) {
      jobject pair = env->NewObject(g_jni_twointegers_class, g_jni_twointegers_method_init, pages[i],
                                    orientations[i]);
      if (!qvjni::addToList(env, list, pair)) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(loadNotePageOrientationForPC)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                               jint page) {
  return qvjni::guarded(env, "loadNotePageOrientationForPC", jint(1000), [&]() -> jint {
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jint(1000);
    int answer = 1000;
    // Versions are compared as text, which orders them correctly while prefix and digit count
    // agree: one ending in 0014 sorts below one ending in 0015. An older file keeps 1000 without
    // its page being read, and a -1 from a newer file keeps 1000 too.
    if (get_fileversion(path) >= std::string("QV_FILE_VER_20230015")) {
      const int orientation = QvfileLoad().get_page_orientation(path, page);
      if (orientation != -1) answer = orientation;
    }
    LOG(INFO) << "page orientation:" << answer;
    return answer;
  });
}

}  // extern "C"
