// Natives of PenniBrixNote for five-star marks: the pages that carry them,
// whether marks lie inside title or link rectangles, the clearing of the
// marks that do not, and the five-star pages of an export. Only the clearing
// changes the note; it holds the path's FileLock for the whole call and
// reloads the open page into the note context. The others hold the lock
// shared while they read. Page lists must be
// java.util.ArrayLists of Integer without null elements.
#include <jni.h>

#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_jni.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_image.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// Drops a list being built and answers null (the failure of the list natives).
jobject dropList(JNIEnv* env, jobject list) {
  // Both callers write return dropList(...), so a list that was only partly filled never reaches
  // Java. The local reference is given up here rather than left until the native returns.
  if (list != nullptr) env->DeleteLocalRef(list);
  return nullptr;
}


}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(searchFiveStars)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  // Null means the list could not be made or filled. A refused lock, a null path or a failed
  // search gives an empty list instead, which Java receives just as it does for a note without
  // marks.
  return qvjni::guarded(env, "searchFiveStars", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("search_fivestars");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    // Made ahead of the lock, so that the failures further down have an empty list to return.
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    std::vector<int> pages;
    QvfileLoad load;
    // The null test stands first, so the short circuit keeps search_fivestars from running for a
    // null jpath. A result of 0 is success here.
    if (qvjni::anyNull({jpath}, "searchFiveStars") || load.search_fivestars(path, pages) != 0) {
      LOG(ERROR) << "search_fivestars error";
      return list;
    }
    for (int page : pages) {
      // The orientation is read from the note page by page, still under the shared lock, since the
      // lock object lives until the lambda returns. The pair takes the page first: page 4 with
      // orientation 1 becomes (4, 1).
      const int orientation = load.get_page_orientation(path, page);
      jobject pair = env->NewObject(g_jni_twointegers_class, g_jni_twointegers_method_init, page, orientation);
      // A failed add gives up the whole answer. If the third of three pairs fails, Java gets null
      // and not a list of two.
      if (!qvjni::addToList(env, list, pair)) return dropList(env, list);
    }
    return list;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkPageShadowRectContainFivestar)(JNIEnv* env, jobject /*note*/,
                                                                         jstring jpath, jobject jpages) {
  return qvjni::guarded(env, "checkPageShadowRectContainFivestar", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("check_page_shadow_rect_contain_fivestar");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    // Null and empty paths end the call before a lock is asked for on them.
    if (qvjni::anyNull({jpath}, "checkPageShadowRectContainFivestar") || qvjni::emptyPath(path)) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    std::vector<int> pages;
    if (!qvjni::readIntList(env, jpages, pages, "checkPageShadowRectContainFivestar", true)) return JNI_FALSE;
    // False stands for no mark inside a rectangle as well as for the refusals above, so Java
    // cannot tell these apart from the return value; the log line below marks the first case.
    if (!qv_trail_operate().check_page_shadow_rect_contain_fivestar(path, pages)) {
      LOG(INFO) << "shadow rect not contain fivestar";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(clearPageFiveStars)(JNIEnv* env, jobject note, jstring jpath, jobject jpages,
                                                         jint reloadPage) {
  return qvjni::guarded(env, "clearPageFiveStars", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("clearPageFiveStars");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << reloadPage;
    // The context is needed because clear_pages_fivestar is handed it together with the path. It
    // is fetched before the lock, so a missing context ends the call without touching the lock.
    QvCommon* common = qvjni::noteContext(env, note, "clearPageFiveStars");
    if (common == nullptr || qvjni::anyNull({jpath}, "clearPageFiveStars")) return JNI_FALSE;
    // No kRead here, unlike in the other natives of this group, because the clearing writes. The
    // lock must stay in scope until clear_pages_fivestar has returned.
    qvjni::NoteLock lock(path);
    if (!lock.held() || qvjni::emptyPath(path)) return JNI_FALSE;
    std::vector<int> pages;
    if (!qvjni::readIntList(env, jpages, pages, "clearPageFiveStars", true)) return JNI_FALSE;
    // The pages to clear and the page to reload are separate arguments, and reloadPage is passed
    // on as Java gave it, with no range check at this level.
    if (!qv_trail_operate().clear_pages_fivestar(common, path, pages, reloadPage)) {
      LOG(ERROR) << "clear fivestar failed";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkIfPagesContainFivestarKeywordTitle)(JNIEnv* env, jobject /*note*/,
                                                                              jstring jpath, jobject jpages,
                                                                              jint flagType) {
  return qvjni::guarded(env, "checkIfPagesContainFivestarKeywordTitle", jboolean(JNI_FALSE), [&]() -> jboolean {
    // The log is given a name with Page in the singular, while guarded and the argument checks use
    // the native's own spelling with Pages. Search the logs for both.
    qvjni::NativeLog log("checkIfPageContainFivestarKeywordTitle", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " flag_type:" << flagType;
    if (qvjni::anyNull({jpath}, "checkIfPagesContainFivestarKeywordTitle") || qvjni::emptyPath(path)) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    std::vector<int> pages;
    if (!qvjni::readIntList(env, jpages, pages, "checkIfPagesContainFivestarKeywordTitle", true)) return JNI_FALSE;
    // This check answers with a bool, so true is the good result, whereas the loader calls that
    // return a code use 0 for it. flagType goes through unchanged.
    if (!QvfileLoad().check_pages_contain_fivestar_keyword_title(path, pages, flagType)) {
      LOG(ERROR) << "check_pages_contain_fivestar_keyword_title error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(checkPagesContainFivestar)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                               jobject jpages) {
  return qvjni::guarded(env, "checkPagesContainFivestar", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("checkPagesContainFivestar");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    // The failures of this native give null, not the empty list of searchFiveStars, so a caller
    // must test for null before reading answers.
    if (qvjni::anyNull({jpath}, "checkPagesContainFivestar") || qvjni::emptyPath(path)) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    std::vector<int> pages;
    if (!qvjni::readIntList(env, jpages, pages, "checkPagesContainFivestar", true)) return nullptr;
    std::vector<bool> answers;
    if (QvfileLoad().check_pages_contain_fivestar(path, pages, answers) != 0) {
      LOG(ERROR) << "check_pages_contain_fivestar error";
      return nullptr;
    }
    // The Java list is made after the check has succeeded, so the earlier failures have no
    // reference to release.
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    // The order of answers is kept. Copying into a plain bool turns the vector's packed bit into a
    // value that casts to jboolean: {true, false} becomes a Boolean true followed by a Boolean
    // false.
    for (bool answer : answers) {
      jobject boxed = env->NewObject(g_jni_boolean_class, g_jni_boolean_method_init, jboolean(answer));
      if (!qvjni::addToList(env, list, boxed)) return dropList(env, list);
    }
    return list;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteFivestarListForExport)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                   jobject jpages) {
  return qvjni::guarded(env, "loadNoteFivestarListForExport", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("loadNoteFivestarListForExport", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (qvjni::anyNull({jpath}, "loadNoteFivestarListForExport") || qvjni::emptyPath(path)) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    std::vector<int> pages;
    if (!qvjni::readIntList(env, jpages, pages, "loadNoteFivestarListForExport", true)) return nullptr;
    // The version is read under the lock and before the search. A note below QVFILE_VERSION gets
    // null; an equal or higher version goes on.
    if (get_file_version(path) < QVFILE_VERSION) {
      LOG(ERROR) << "old file version. not supported";
      return nullptr;
    }
    std::vector<PageContainFivestar> found;
    if (QvfileLoad().search_fivestars_with_pagelist(path, pages, found) != 0) {
      LOG(ERROR) << "search_fivestars_with_pagelist error";
      return nullptr;
    }
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    // An empty result still gives a list, with no records in it, so null is kept for failure. The
    // constructor takes the page number first and the list index second.
    for (const PageContainFivestar& item : found) {
      jobject record =
          env->NewObject(g_jni_pagecontainfivestar_class, g_jni_pagecontainfivestar_method_init, item.page_num,
                         item.list_index);
      if (!qvjni::addToList(env, list, record)) return dropList(env, list);
    }
    return list;
  });
}

}  // extern "C"
