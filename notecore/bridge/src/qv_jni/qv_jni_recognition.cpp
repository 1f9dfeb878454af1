// Natives of PenniBrixNote for a page's handwriting recognition data: its
// status, its recognised text (kept in Base64) and a whole recognition
// result file. The page is found by its page id, the page number being the
// first guess. The writers hold the note path's FileLock for the whole call.
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "native-lib.h"
#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// The number of the page holding the id; 0 (after `failText`) when none does.
int findPage(const std::string& path, const std::string& pageId, int pageNum, const char* failText) {
  const int found = QvfileLoad().get_pagenum_by_pageid(path, pageId, pageNum);
  if (found > 0) return found;
  LOG(ERROR) << failText;
  return 0;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL QV_NATIVE(fetchPageRecognStatus)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                        jint pageNum, jboolean logOn) {
  return qvjni::guarded(env, "fetchPageRecognStatus", jint(-1), [&]() -> jint {
    const bool verbose = logOn != 0;
    qvjni::NativeLog log("get_recognstatus", verbose, verbose ? qvjni::EndLine::kWithTime : qvjni::EndLine::kNone);
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    if (verbose) LOG(INFO) << "file_path:" << path << " page_id:" << pageId << " page_num:" << pageNum;
    if (pageId.empty()) {
      LOG(ERROR) << "para page_id is empty";
      return -1;
    }
    if (path.empty()) {
      LOG(ERROR) << "para file_path is empty";
      return -1;
    }
    const int page = findPage(path, pageId, pageNum, "page_id error");
    if (page == 0) return -1;
    PagefeatureReadFlag flags;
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
    if (static_cast<unsigned>(status) > 2) {
      LOG(ERROR) << "para recogn_status error." << status;
      return JNI_FALSE;
    }
    LOG(INFO) << "path:" << path << " pageid:" << pageId << " page_num:" << pageNum << " i_recogn_status:" << status;
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    if (!QvfileChange().set_page_recogn_status(path, page, status)) {
      LOG(ERROR) << "set_page_recogn_status error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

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
    const std::string coded = base64().encode(jstring2str(env, jtext));
    if (access(path.c_str(), F_OK) != 0) {
      LOG(ERROR) << "para file_path erro, file not exist." << path;
      return JNI_FALSE;
    }
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    LOG(INFO) << "page_num:" << page;
    if (QvfileChange().save_recogn_text(path, page, coded) != 0) {
      LOG(ERROR) << "save_recogn_text error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageRecognText)(JNIEnv* env, jobject /*note*/, jstring jpath, jstring jid,
                                                         jint pageNum) {
  return qvjni::guarded(env, "fetchPageRecognText", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("get_page_recogn_text");
    const std::string path = jstring2str(env, jpath);
    const std::string pageId = jstring2str(env, jid);
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return nullptr;
    const std::string coded = QvfileLoad().get_page_recogn_text(path, page);
    const std::string text = coded.empty() ? std::string() : base64().decode(coded);
    if (text.empty()) {
      LOG(ERROR) << "recogntext empty";
      return nullptr;
    }
    return str2jstring(env, text);
  });
}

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
    if (removeSource != 0 && access(result.c_str(), F_OK) == 0 && remove(result.c_str()) != 0) {
      LOG(WARNING) << "remove exist file failed";
    }
    return JNI_TRUE;
  });
}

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
    if (!ensure_directory_for_file(output)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    const int page = findPage(path, pageId, pageNum, "pageid error");
    if (page == 0) return JNI_FALSE;
    if (access(output.c_str(), F_OK) == 0 && remove(output.c_str()) != 0) LOG(ERROR) << "remove exist file failed";
    if (!QvfileLoad().get_page_recogn_file(path, page, output)) {
      LOG(ERROR) << "get_page_recogn_file_data failed";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
