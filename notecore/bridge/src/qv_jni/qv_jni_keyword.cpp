// Natives of PenniBrixNote for keywords: make one, count them per page or
// note, fetch one, list them (all, or those of chosen pages for export) and
// remove one. The writers hold the note path's FileLock for the whole call,
// the readers hold it shared.
#include <jni.h>

#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_jni.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_text.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// A record default or an empty text means the keyword has no content.
bool hasContent(const std::string& text, int length) { return length != 0 && text != "none"; }

// Returns null when either the string or the object cannot be made, so callers have one value to
// test or pass on. The result is a local reference that the caller owns.
jobject keywordInfo(JNIEnv* env, const std::string& text, int page, int number) {
  jstring jtext = str2jstring(env, text);
  if (jtext == nullptr) return nullptr;
  jobject info = env->NewObject(g_jni_keywordinfo_class, g_jni_keywordinfo_method_init, jtext, page, number);
  // Released on success and failure alike, because fillKeywordList calls this once per record and
  // the text references would otherwise pile up until the native returns. JNI allows this call
  // even while an exception from NewObject is pending.
  env->DeleteLocalRef(jtext);
  return info;
}

// One keyword of the note, for loadNoteKeywordData and loadNoteKeywordAndPage
// (`endOnlyWithResult`: the End line only when an object is returned).
jobject noteKeyword(JNIEnv* env, jstring jpath, jint number, const char* native, bool endOnlyWithResult) {
  // Both callers share the lookup and the failure rules and differ in the log alone. The native's
  // name is passed in, so that guarded and the log carry the name of the Java method that was
  // called.
  return qvjni::guarded(env, native, jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log(native, true, qvjni::EndLine::kPlain);
    // A small callable, run on the paths that return no object. With on false it does nothing, so
    // those paths need no test of their own. It holds a reference to log, which is declared before
    // it and therefore outlives it.
    struct Failure {
      qvjni::NativeLog& log;
      bool on;
      void operator()() const {
        if (on) log.noEnd();
      }
    } noEnd{log, endOnlyWithResult};
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " keyword_num:" << number;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) {
      noEnd();
      return nullptr;
    }
    Keywordfeature keyword;
    if (QvfileLoad().load_note_keywordfeature(keyword, path, number) != 0) {
      LOG(ERROR) << "load_note_keywordfeature error";
      noEnd();
      return nullptr;
    }
    // A record that loads can still yield null: a length of 0 is enough whatever the text says,
    // and the text none is enough whatever the length.
    if (!hasContent(keyword.KEYWORD, keyword.KEYWORDLEN)) {
      LOG(WARNING) << "keyword_string has no content";
      noEnd();
      return nullptr;
    }
    LOG(INFO) << "keyword:" << keyword.KEYWORD << " page:" << keyword.KEYWORDPAGE << " index:" << number;
    // The page comes from the stored record, since the caller knows the number alone; the number
    // is the caller's own, handed back unchanged.
    jobject info = keywordInfo(env, keyword.KEYWORD, keyword.KEYWORDPAGE, number);
    // The object can still fail to be made after a good load, and that counts as a call without a
    // result too.
    if (info == nullptr) noEnd();
    return info;
  });
}

// The list natives' common part: one JniKeywordInfo per record, up to the
// first keyword without content.
void fillKeywordList(JNIEnv* env, jobject list, const std::vector<KeywordInfo>& infos) {
  // The loop stops at such a record instead of skipping it: with the texts a, none and b, the list
  // receives a alone.
  for (const KeywordInfo& info : infos) {
    if (!hasContent(info.keyword, info.keyword_len)) {
      LOG(WARNING) << "keyword_string has no content";
      return;
    }
    // A failed add ends the filling but keeps what was added before. Nothing is reported back, so
    // the list natives return the shorter list.
    if (!qvjni::addToList(env, list, keywordInfo(env, info.keyword, info.page_num, info.keyword_index))) return;
  }
}

// removeKeyword (the n-th keyword of the note) and removeKeywordByPage (of
// one page), under the path's lock.
jboolean removeKeyword(JNIEnv* env, jstring jpath, int page, int number, bool byPage) {
  const char* native = byPage ? "removeKeywordByPage" : "removeKeyword";
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log(native, true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    // The page is logged for the removal by page alone, because removeKeyword passes a fixed 0 in
    // its place.
    LOG(INFO) << "note_path:" << path << (byPage ? " page_num:" + std::to_string(page) : std::string())
              << " keyword_num:" << number;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    QvfileChange change;
    // The number has a different meaning in each branch. Page 3 with number 2 addresses keyword 2
    // of page 3; without byPage, number 2 addresses keyword 2 of the whole note and page is not
    // used.
    const int code =
        byPage ? change.remove_keyword_of_page(path, page, number) : change.remove_keyword_of_note(path, number);
    if (code != 0) {
      LOG(ERROR) << (byPage ? "removeKeywordByPage error" : "removeKeywordOfNote error");
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(setAsKeyword)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                   jstring jtext, jint source) {
  return qvjni::guarded(env, "setAsKeyword", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("setAsKeyword", true, qvjni::EndLine::kPlain);
    QvCommon* common = get_common_pointer(env, note);
    const std::string path = jstring2str(env, jpath);
    const std::string text = jstring2str(env, jtext);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " keyword_string:" << text
              << " keyword_source:" << source;
    if (qvjni::anyNull({jpath}, "setAsKeyword")) return JNI_FALSE;
    // Taken without kRead, since create_keyword writes to the note, and held until the lambda
    // returns.
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // A keyword must have text; an empty one is refused here, before create_keyword can store it.
    if (text.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    // One comparison covers both bounds. A negative source becomes a very large unsigned value, so
    // -1 is refused just as 2 is, and 0 and 1 pass.
    if (static_cast<unsigned>(source) > 1) {
      LOG(ERROR) << "invalid keyword_source: " << source;
      return JNI_FALSE;
    }
    if (QvfileAdd().create_keyword(common, path, page, text, source) != 0) {
      LOG(ERROR) << "create_keyword error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(fetchPageKeywordNum)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page) {
  // Failure is reported as 0 here, the same value as a page without keywords, while
  // fetchNoteKeywordNum uses -1. Callers must not treat the two counts alike.
  return qvjni::guarded(env, "fetchPageKeywordNum", jint(0), [&]() -> jint {
    qvjni::NativeLog log("get_page_keywords_num", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return 0;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    const int count = QvfileLoad().get_page_keywords_num(path, page);
    LOG(INFO) << "Page keyword num:" << count;
    return count;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(fetchNoteKeywordNum)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  // The failures caught here give -1, which leaves 0 free to mean a note without keywords.
  return qvjni::guarded(env, "fetchNoteKeywordNum", jint(-1), [&]() -> jint {
    qvjni::NativeLog log("get_note_keywords_num");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return -1;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    // The file is checked under the lock and before the count, so a path that does not pass is
    // answered with -1 and is not counted.
    if (!verify_file_useful(path, false)) {
      LOG(ERROR) << "note_path is not normal";
      return -1;
    }
    const int count = QvfileLoad().get_note_keywords_num(path);
    LOG(INFO) << "Note KEYWORD num:" << count;
    return count;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadPageKeywordData)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                         jint number) {
  return qvjni::guarded(env, "loadPageKeywordData", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("loadPageKeywordData", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " keyword_num:" << number;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    // Unlike noteKeyword, this native does not test the content: a record that loads is turned
    // into an object even when its text is empty or none.
    Keywordfeature keyword;
    if (QvfileLoad().load_page_keywordfeature(keyword, path, page, number) != 0) {
      LOG(ERROR) << "load_page_keywordfeature error";
      return nullptr;
    }
    LOG(INFO) << "keyword:" << keyword.KEYWORD << " page:" << page << " index:" << number;
    // Page and number are the caller's arguments, not values read from the record, because they
    // were the key of the lookup.
    return keywordInfo(env, keyword.KEYWORD, page, number);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteKeywordData)(JNIEnv* env, jobject /*note*/, jstring jpath, jint number) {
  return noteKeyword(env, jpath, number, "loadNoteKeywordData", false);
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteKeywordAndPage)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                            jint number) {
  return noteKeyword(env, jpath, number, "loadNoteKeywordAndPage", true);
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteKeywordList)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return qvjni::guarded(env, "loadNoteKeywordList", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("loadNoteKeywordList");
    // Made first, so that a refused lock, a note without keywords and a failed load can all return
    // an empty list. Callers get null when the list itself cannot be made.
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    QvfileLoad load;
    // Zero and negative counts are treated alike, so a count that failed also ends in an empty
    // list, and load_note_keyword_list runs for a positive count alone.
    if (load.get_note_keywords_num(path) <= 0) {
      LOG(INFO) << "no keyword exist";
      return list;
    }
    std::vector<KeywordInfo> infos;
    if (load.load_note_keyword_list(path, infos) != 0) {
      LOG(ERROR) << "load_note_keyword_list error";
      return list;
    }
    fillKeywordList(env, list, infos);
    return list;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteKeywordListForExport)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                  jobject jpages) {
  return qvjni::guarded(env, "loadNoteKeywordListForExport", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("loadNoteKeywordListForExport");
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    std::vector<int> pages;
    // The chosen pages are converted before the note is read, so a list that cannot be read costs
    // no file access and gives an empty result.
    if (!qvjni::readIntList(env, jpages, pages, "loadNoteKeywordListForExport")) return list;
    QvfileLoad load;
    // The count covers the whole note, not the chosen pages. With keywords on page 5 alone and
    // page 1 chosen, the call passes this test and the loader does the choosing.
    if (load.get_note_keywords_num(path) <= 0) {
      LOG(ERROR) << "no keyword exist";
      return list;
    }
    std::vector<KeywordInfo> infos;
    if (load.load_note_keyword_list_for_export(path, pages, infos) != 0) {
      LOG(ERROR) << "load_note_keyword_list_for_export error";
      return list;
    }
    fillKeywordList(env, list, infos);
    return list;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeKeyword)(JNIEnv* env, jobject /*note*/, jstring jpath, jint number) {
  // The 0 fills the page argument, which is not used when byPage is false.
  return removeKeyword(env, jpath, 0, number, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeKeywordByPage)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                          jint number) {
  // Here number is counted within the given page, so a number obtained from a note-wide list must
  // not be passed in as it is.
  return removeKeyword(env, jpath, page, number, true);
}

}  // extern "C"
