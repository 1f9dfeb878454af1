// Natives of PenniBrixNote for handwriting recognition data: a page's
// status, its recognised text (kept in Base64) and a whole recognition
// result file; the recognition bookkeeping of files and pages (types,
// result-file status, languages), the page recognition takes next, the
// recognition data of the page clipboard and the strokes recognition needs.
// Pages named by id are found by their page id, the page number being the
// first guess. The writers hold the note path's FileLock for the whole call,
// the readers of a note hold it shared.
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_clipboard.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// The number of the page holding the id; 0 (after `failText`) when none does.
int findPage(const std::string& path, const std::string& pageId, int pageNum, const char* failText) {
  // Page numbers count from 1 here: a result of 0 or less from the search is a miss. That leaves 0
  // free as the failure value, and each caller tests for it before it passes the page on. The
  // search opens the note, so callers take their NoteLock first and keep it while they use the
  // number.
  const int found = QvfileLoad().get_pagenum_by_pageid(path, pageId, pageNum);
  if (found > 0) return found;
  LOG(ERROR) << failText;
  return 0;
}

// FILE_FEATURE of the first page clipboard file that exists; false when
// none exists (no line), or it is not a sound regular file or cannot be read.
bool clipboardFileFeature(Filefeature& file) {
  // The order decides which clipboard file wins: a copy goes before a cut, and within each the
  // unused file before the used one.
  for (const char* name : {qvjni::kCopyUnused, qvjni::kCopyUsed, qvjni::kCutUnused, qvjni::kCutUsed}) {
    const std::string path = qvjni::specifyFile(name);
    // Only absence moves the search on. If kCopyUnused is missing and kCopyUsed exists but fails
    // to load, the answer is false and the two cut files are not looked at.
    if (access(path.c_str(), F_OK) != 0) continue;
    // The check of the file stands left of the && so that load_filefeature is not run on a file it
    // has refused. A load result of 0 means success.
    if (qvjni::usableSpecifyFile(path) && QvfileLoad().load_filefeature(path, file) == 0) return true;
    LOG(ERROR) << "load_filefeature error";
    return false;
  }
  return false;
}

// True means "refuse": callers leave at once when this holds, and the line is logged here so that
// they need not log it themselves.
bool emptyFilePath(const std::string& path) {
  if (!path.empty()) return false;
  LOG(ERROR) << "para file_path is empty";
  return true;
}

// A writer's frame: null strings refused, then the path's lock for the rest
// of the call.
template <typename Body>
jboolean lockedWriter(JNIEnv* env, const char* native, std::initializer_list<jstring> strings, jstring jpath,
                      Body&& body) {
  // The JNI_FALSE handed to guarded is the same value every refusal below gives, so Java sees one
  // failure value whatever went wrong.
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    // The null test comes before any conversion and covers every string the native lists, so a
    // body may convert its own jstrings without testing them again. A native that adds a string
    // parameter has to add it to this list too.
    if (qvjni::anyNull(strings, native)) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    // The lock is a local of this lambda and therefore outlives body(path). A page number that
    // findPage gives inside the body is still the right one when the body writes to that page.
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // The body gets the same path string that was locked and answers with a plain bool, which is
    // turned into a jboolean only here.
    return body(path) ? JNI_TRUE : JNI_FALSE;
  });
}

}  // namespace

extern "C" {

// The answer is 0 when there is no readable clipboard file and also when the file's own type is 0,
// so a caller cannot tell the two apart. Unlike the natives that work on a note, this one takes no
// NoteLock.
JNIEXPORT jint JNICALL QV_NATIVE(fetchSpecifyFileRecognType)(JNIEnv* env, jobject /*note*/) {
  return qvjni::guarded(env, "fetchSpecifyFileRecognType", jint(0), [&]() -> jint {
    Filefeature file;
    return clipboardFileFeature(file) ? file.FILE_RECOGN_TYPE : 0;
  });
}

// Uses the same file choice as fetchSpecifyFileRecognType, so both natives describe one clipboard
// file as long as the files do not change between the calls. Null stands for no readable clipboard
// file.
JNIEXPORT jstring JNICALL QV_NATIVE(fetchSpecifyFileRecognLanguage)(JNIEnv* env, jobject /*note*/) {
  return qvjni::guarded(env, "fetchSpecifyFileRecognLanguage", jstring(nullptr), [&]() -> jstring {
    Filefeature file;
    return clipboardFileFeature(file) ? str2jstring(env, file.FILE_RECOGN_LANGUAGE) : nullptr;
  });
}

// Takes the page by number and does no search by id; the number goes on unchecked. A null path and
// a refused lock both give -1, which is also the value handed to guarded.
JNIEXPORT jint JNICALL QV_NATIVE(fetchPageRecognType)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "fetchPageRecognType", jint(-1), [&]() -> jint {
    if (qvjni::anyNull({jpath}, "fetchPageRecognType")) return -1;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    return PennibrixApi().fetch_page_recogn_type(path, page);
  });
}

// Both page and type are passed on as they come, with no range test here, so the Java caller
// learns of a bad value only through the result of set_page_recogn_type.
JNIEXPORT jboolean JNICALL QV_NATIVE(setPageRecognType)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                        jint type) {
  return lockedWriter(env, "setPageRecognType", {jpath}, jpath, [&](const std::string& path) {
    return PennibrixApi().set_page_recogn_type(path, page, type);
  });
}

// The path is tested for emptiness rather than with anyNull, and before the lock is made, so no
// lock is asked for on an empty name. Every refusal gives -1.
JNIEXPORT jint JNICALL QV_NATIVE(fetchFileRecognType)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFileRecognType", jint(-1), [&]() -> jint {
    const std::string path = jstring2str(env, jpath);
    if (emptyFilePath(path)) return -1;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    return PennibrixApi().fetch_file_recogn_type(path);
  });
}

// Here the empty path is tested inside the frame, after the lock. The && keeps
// set_file_recogn_type from running on an empty path.
JNIEXPORT jboolean JNICALL QV_NATIVE(setFileRecognType)(JNIEnv* env, jobject /*note*/, jstring jpath, jint type) {
  return lockedWriter(env, "setFileRecognType", {jpath}, jpath, [&](const std::string& path) {
    return !emptyFilePath(path) && PennibrixApi().set_file_recogn_type(path, type);
  });
}

// logOn does not change the answer; it is only handed on to the API call. A null path or a refused
// lock gives -1.
JNIEXPORT jint JNICALL QV_NATIVE(fetchPageRecognFileStatus)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                            jboolean logOn) {
  return qvjni::guarded(env, "fetchPageRecognFileStatus", jint(-1), [&]() -> jint {
    if (qvjni::anyNull({jpath}, "fetchPageRecognFileStatus")) return -1;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    return PennibrixApi().get_page_recogn_file_status(path, page, logOn != 0);
  });
}

// Writes by page number, trusting the caller's number to be current.
// setPageRecognFileStatusByPageid ends in the same API call but finds the page by its id first,
// which suits callers whose page may have moved.
JNIEXPORT jboolean JNICALL QV_NATIVE(setPageRecognFileStatus)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                              jint page, jint status) {
  return lockedWriter(env, "setPageRecognFileStatus", {jpath}, jpath, [&](const std::string& path) {
    return PennibrixApi().set_page_recogn_file_status(path, page, status);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setPageRecognFileStatusByPageid)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                      jstring jid, jint expectedPage, jint status) {
  return lockedWriter(env, "setPageRecognFileStatusByPageid", {jpath, jid}, jpath, [&](const std::string& path) {
    // expectedPage only starts the search. If the caller expects page 4 but the id is found on
    // page 6, the status goes to page 6; if the id is found nowhere, page is 0 and the && stops
    // the call before anything is written.
    const int page = findPage(path, jstring2str(env, jid), expectedPage, "pageid error");
    return page != 0 && PennibrixApi().set_page_recogn_file_status(path, page, status);
  });
}

// Two kinds of failure look different to Java: a null path still gives an object, built from a
// default PageInfoForRecogn, while a refused lock gives null.
JNIEXPORT jobject JNICALL QV_NATIVE(fetchPageInfoForRecogn)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                            jint mode) {
  return qvjni::guarded(env, "fetchPageInfoForRecogn", jobject(nullptr), [&]() -> jobject {
    PageInfoForRecogn info;
    // The lock lives only in this block. It is released before the Java objects are built, which
    // need nothing but the copied info.
    if (!qvjni::anyNull({jpath}, "fetchPageInfoForRecogn")) {
      const std::string path = jstring2str(env, jpath);
      qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
      if (!lock.held()) return jobject(nullptr);
      info = PennibrixApi().fetch_pageinfo_for_recogn(path, mode);
    }
    jstring fileId = str2jstring(env, info.file_id);
    jstring pageId = str2jstring(env, info.page_id);
    // The argument order file id, page id, page number has to match the constructor behind
    // g_jni_pageinfoforrecogn_method_init, since NewObject does not check variable arguments
    // against the signature.
    jobject result =
        env->NewObject(g_jni_pageinfoforrecogn_class, g_jni_pageinfoforrecogn_method_init, fileId, pageId, info.page_num);
    // The new object keeps its own references to the strings. DeleteLocalRef is among the few JNI
    // calls allowed while an exception is pending, so this cleanup is also valid after a failed
    // NewObject.
    env->DeleteLocalRef(fileId);
    env->DeleteLocalRef(pageId);
    return result;
  });
}

// Three outcomes must be kept apart: the word "none" for a null argument or an id that is not
// found, null for a refused lock, and otherwise whatever language the page holds.
JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageRecognLanguage)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                             jstring jid, jint expectedPage) {
  return qvjni::guarded(env, "fetchPageRecognLanguage", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("get_page_recogn_language");
    if (qvjni::anyNull({jpath, jid}, "fetchPageRecognLanguage")) return str2jstring(env, "none");
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jstring(nullptr);
    const int page = findPage(path, jstring2str(env, jid), expectedPage, "pageid error");
    if (page == 0) return str2jstring(env, "none");
    const std::string language = QvfileLoad().get_page_recogn_language(path, page);
    // An empty language is logged but is not an error for the caller: it is returned as it is and
    // not replaced by "none".
    if (language.empty()) LOG(ERROR) << "RecognLanguage empty";
    return str2jstring(env, language);
  });
}

// A null language is refused by the frame, while an empty one goes on to set_page_recogn_language.
// The file-wide setter differs in that it refuses an empty language itself.
JNIEXPORT jboolean JNICALL QV_NATIVE(setPageRecognLanguage)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                            jstring jid, jint expectedPage, jstring jlanguage) {
  return lockedWriter(env, "setPageRecognLanguage", {jpath, jid, jlanguage}, jpath, [&](const std::string& path) {
    const int page = findPage(path, jstring2str(env, jid), expectedPage, "pageid error");
    if (page == 0) return false;
    if (!PennibrixApi().set_page_recogn_language(path, page, jstring2str(env, jlanguage))) {
      LOG(ERROR) << "set_page_recogn_language error";
      return false;
    }
    return true;
  });
}

// Null covers both an empty path and a refused lock. The path is tested first, so the lock is not
// asked for on an empty name.
JNIEXPORT jstring JNICALL QV_NATIVE(fetchFileRecognLanguage)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFileRecognLanguage", jstring(nullptr), [&]() -> jstring {
    const std::string path = jstring2str(env, jpath);
    if (emptyFilePath(path)) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jstring(nullptr);
    return str2jstring(env, PennibrixApi().fetch_file_recogn_language(path));
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setFileRecognLanguage)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                            jstring jlanguage) {
  return lockedWriter(env, "setFileRecognLanguage", {jpath, jlanguage}, jpath, [&](const std::string& path) {
    if (emptyFilePath(path)) return false;
    const std::string language = jstring2str(env, jlanguage);
    // An empty language is turned away before the API call, so the file's present language stays
    // as it is and the caller gets false.
    if (language.empty()) {
      LOG(ERROR) << "para recogn_language is empty";
      return false;
    }
    return PennibrixApi().set_file_recogn_language(path, language);
  });
}

// Gives the in-page numbers of the strokes that recognition should get, as a Java list of boxed
// integers. A stroke counts if is_need_recognize_trail accepts it and at least one of its points
// remains on the page. Most failures give an empty list, which therefore does not prove that the
// page has nothing to recognise.
JNIEXPORT jobject JNICALL QV_NATIVE(getPageRecognitionTrailId)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                               jint page) {
  return qvjni::guarded(env, "getPageRecognitionTrailId", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getPageRecognitionTrailId");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << page;
    // The list is made first so that each later refusal has something to return. If making it
    // fails, the null goes out through the same return.
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr || qvjni::anyNull({jpath}, "getPageRecognitionTrailId")) return list;
    // One shared lock spans both the reading of the strokes and the reading of the features, so
    // the orientation used for mapping belongs to the same state of the note as the strokes.
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    std::vector<TrailContainer> trails;
    if (QvfileLoad().get_page_trails(trails, path, page) != 0) {
      LOG(ERROR) << "get_page_trails error";
      return list;
    }
    Filefeature file;
    Pagefeature record;
    // Only the page's orientation is asked for, so the other fields of record should not be relied
    // on below. The file record is needed for its machine type.
    if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record)) return list;
    // The pixel size depends on both the page's orientation and the machine the note was made for,
    // not on the machine running now.
    const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
    for (TrailContainer& trail : trails) {
      if (!is_need_recognize_trail(trail)) continue;
      // Points have to be mapped to pixels before the bounds test, because width and height are in
      // pixels. The work is done on a separate vector whose only use is the emptiness test; the
      // points themselves are not returned.
      std::vector<cv::Point> points = mapping_trail_points_to_cimagesize(trail, size, false);
      remove_outbound_points(points, size.width, size.height);
      // A stroke lying partly off the page is kept: if one of its 50 points remains, its number is
      // added, and only when none remains is it skipped.
      if (points.empty()) continue;
      jobject number = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof,
                                                   trail.m_trailNumInPage);
      // ExceptionCheck comes first because further ordinary JNI calls are not allowed while an
      // exception is pending. On failure the half-filled list is dropped and null returned, so
      // Java does not take a partial list for the full one.
      if (env->ExceptionCheck() || !qvjni::addToList(env, list, number)) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

// Every failure gives -1, which setPageRecognStatus cannot store since it accepts only 0 to 2.
// logOn governs the ordinary log lines; error lines are written regardless.
JNIEXPORT jint JNICALL QV_NATIVE(fetchPageRecognStatus)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                        jint pageNum, jboolean logOn) {
  return qvjni::guarded(env, "fetchPageRecognStatus", jint(-1), [&]() -> jint {
    const bool verbose = logOn != 0;
    qvjni::NativeLog log("get_recognstatus", verbose, verbose ? qvjni::EndLine::kWithTime : qvjni::EndLine::kNone);
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    if (verbose) LOG(INFO) << "file_path:" << path << " page_id:" << pageId << " page_num:" << pageNum;
    // The id is tested before the path, so with both empty only the id is reported. Both tests
    // precede the lock.
    if (pageId.empty()) {
      LOG(ERROR) << "para page_id is empty";
      return -1;
    }
    if (path.empty()) {
      LOG(ERROR) << "para file_path is empty";
      return -1;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    const int page = findPage(path, pageId, pageNum, "page_id error");
    if (page == 0) return -1;
    PagefeatureReadFlag flags;
    // All flags are cleared before the one wanted is set; the other way round would clear it as
    // well. After this load only RECOGNSTATUS in record is meaningful.
    flags.set_all(false);
    flags.recognstatus = true;
    Pagefeature record;
    if (QvfileLoad().load_pagefeature(path, record, page, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error." << page;
      return -1;
    }
    if (verbose) LOG(INFO) << "RecognStatus:" << record.RECOGNSTATUS;
    return record.RECOGNSTATUS;
  });
}

// Does not use lockedWriter because it logs each refusal by parameter. The lock is taken before
// the tests, so even a bad argument is reported only once the lock is held.
JNIEXPORT jboolean JNICALL QV_NATIVE(setPageRecognStatus)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                          jint pageNum, jint status) {
  return qvjni::guarded(env, "setPageRecognStatus", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("set_page_recogn_status");
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "para file_path is empty";
      return JNI_FALSE;
    }
    if (pageId.empty()) {
      LOG(ERROR) << "para page_id is empty";
      return JNI_FALSE;
    }
    // The cast folds two tests into one: 0, 1 and 2 pass, 3 fails, and -1 becomes 4294967295 and
    // fails as well.
    if (static_cast<unsigned>(status) > 2) {
      LOG(ERROR) << "para recogn_status error." << status;
      return JNI_FALSE;
    }
    LOG(INFO) << "path:" << path << " pageid:" << pageId << " page_num:" << pageNum << " i_recogn_status:" << status;
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    // The write uses the page that was found, not pageNum, which may be out of date. Here true
    // means success, whereas save_recogn_text further down reports success as 0.
    if (!QvfileChange().set_page_recogn_status(path, page, status)) {
      LOG(ERROR) << "set_page_recogn_status error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// Stores the text of a page as Base64; fetchPageRecognText undoes the coding, so the two must keep
// using the same coder.
JNIEXPORT jboolean JNICALL QV_NATIVE(savePageRecognText)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                         jint pageNum, jstring jtext) {
  return qvjni::guarded(env, "savePageRecognText", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("savePageRecognText");
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    LOG(INFO) << "path:" << path << " pageid:" << pageId << " page_num:" << pageNum;
    if (qvjni::anyNull({jpath, jid, jtext}, "savePageRecognText")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Text "Hi", for example, is stored as "SGk=". Whatever line breaks or other signs the text
    // holds, the stored form has only the Base64 alphabet.
    const std::string coded = base64().encode(jstring2str(env, jtext));
    // Tested under the lock and before the search, so a missing note is logged as such and not as
    // a wrong page id.
    if (access(path.c_str(), F_OK) != 0) {
      LOG(ERROR) << "para file_path erro, file not exist." << path;
      return JNI_FALSE;
    }
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    LOG(INFO) << "page_num:" << page;
    // Success is 0 here, not true; treating the result as a bool would turn the answer round.
    if (QvfileChange().save_recogn_text(path, page, coded) != 0) {
      LOG(ERROR) << "save_recogn_text error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// Null stands for a refused lock, an id that is not found and a page without text alike, so a
// caller cannot read it as an error alone.
JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageRecognText)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                         jint pageNum) {
  return qvjni::guarded(env, "fetchPageRecognText", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("get_page_recogn_text");
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jstring(nullptr);
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return nullptr;
    const std::string coded = QvfileLoad().get_page_recogn_text(path, page);
    // Empty stored text skips the decoder. An empty decoded result is treated the same way below,
    // so text that cannot be told from "no text" also comes back as null.
    const std::string text = coded.empty() ? std::string() : base64().decode(coded);
    if (text.empty()) {
      LOG(ERROR) << "recogntext empty";
      return nullptr;
    }
    return str2jstring(env, text);
  });
}

// Puts a finished result file into the note. The path in jresult is the source, and it can be
// deleted afterwards if the caller asks for that.
JNIEXPORT jboolean JNICALL QV_NATIVE(savePageRecognFile)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                         jint pageNum, jstring jresult, jboolean removeSource) {
  return qvjni::guarded(env, "savePageRecognFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("savePageRecognFile");
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    const std::string result = jstring2str(env, jresult);
    LOG(INFO) << "path:" << path << " pageid:" << pageId << " page_num:" << pageNum << " recogn_file:" << result;
    if (qvjni::anyNull({jpath, jid, jresult}, "savePageRecognFile")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    const int page = findPage(path, pageId, pageNum, "page_id error");
    if (page == 0) return JNI_FALSE;
    if (!QvfileChange().save_page_recogn_file(path, page, result)) {
      LOG(ERROR) << "save_page_recogn_file error";
      return JNI_FALSE;
    }
    // The source goes only after the save has succeeded, so a failed save leaves it there for
    // another try. A failed removal is just a warning: the note already has the data and the
    // answer stays true. With removeSource at 0 the && skips the removal altogether.
    if (removeSource != 0 && !qv_remove_file(result)) {
      LOG(WARNING) << "remove exist file failed";
    }
    return JNI_TRUE;
  });
}

// An unknown page id gives false with the note unchanged. What is removed is the result held in
// the note; no outside file is touched by this native directly.
JNIEXPORT jboolean JNICALL QV_NATIVE(removePageRecognFile)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                           jint pageNum) {
  return qvjni::guarded(env, "removePageRecognFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("remove_page_recogn_file");
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    LOG(INFO) << "path:" << path << " pageid:" << pageId << " page_num:" << pageNum;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    if (!QvfileChange().remove_page_recogn_file(path, page)) {
      LOG(ERROR) << "remove_page_recogn_file error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// The reverse of savePageRecognFile: writes the result held in the note to the file named by
// joutput. The note is only read, hence the shared lock, which does not cover the output file; two
// calls with the same output are not kept apart here.
JNIEXPORT jboolean JNICALL QV_NATIVE(generatePageRecognFile)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                             jstring jid, jint pageNum, jstring joutput,
                                                             jboolean logOn) {
  return qvjni::guarded(env, "generatePageRecognFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    const bool verbose = logOn != 0;
    qvjni::NativeLog log("get_page_recogn_file_data", verbose,
                         verbose ? qvjni::EndLine::kWithTime : qvjni::EndLine::kNone);
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    const std::string output = jstring2str(env, joutput);
    if (verbose) LOG(INFO) << "s_file_path:" << path << "page num:" << pageNum;
    // Done before the lock since it concerns only the output side. The directory therefore stays
    // even if the page is not found afterwards.
    if (!ensure_directory_for_file(output)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    // The old output is removed only once the page is known, so a wrong id leaves an earlier
    // result in place. If the removal fails it is logged and the export is still tried. If the
    // export then fails, the earlier result may already be gone.
    if (!qv_remove_file(output)) LOG(ERROR) << "remove exist file failed";
    if (!QvfileLoad().get_page_recogn_file(path, page, output)) {
      LOG(ERROR) << "get_page_recogn_file_data failed";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
