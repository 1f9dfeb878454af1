// Natives of PenniBrixNote for a file's identities and its per-page id
// tables, its cover, and copies and archives of files: the file and page
// ids, the page number of a page id (a search that can be stopped), the id
// table of a page (a map from int to text, stored base64-coded in one block),
// the cover picture, the head of a file, bringing a copy up to date, and
// packing a folder into a tar file and back. The natives that read a note
// hold its FileLock shared, those that change one hold it.
#include <jni.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_microtar.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

bool emptyPara(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts) {
    if (text->empty()) {
      LOG(ERROR) << "para is empty";
      return true;
    }
  }
  return false;
}

// The id-table text of a Java HashMap<Integer, String>: per entry, in key-set
// order, base64(decimal key) "," base64(value bytes) "|". False for a key
// that is not an Integer, a value that is neither null nor a String, or a
// Java failure.
bool idTableText(JNIEnv* env, jobject map, std::string& text) {
  jobject keys = env->CallObjectMethod(map, g_jni_hashmap_method_keyset);
  if (env->ExceptionCheck() || keys == nullptr) return false;
  jobject it = env->CallObjectMethod(keys, g_jni_set_method_iterator);
  env->DeleteLocalRef(keys);
  if (env->ExceptionCheck() || it == nullptr) return false;
  base64 codec;
  bool ok = true;
  while (ok) {
    const jboolean more = env->CallBooleanMethod(it, g_jni_iterator_method_hasnext);
    if (env->ExceptionCheck()) {
      ok = false;
      break;
    }
    if (more != JNI_TRUE) break;
    jobject key = env->CallObjectMethod(it, g_jni_iterator_method_next);
    if (env->ExceptionCheck() || key == nullptr || !env->IsInstanceOf(key, g_jni_integer_class)) {
      LOG(ERROR) << "id table key is not an Integer";
      if (key != nullptr) env->DeleteLocalRef(key);
      ok = false;
      break;
    }
    const jint number = env->CallIntMethod(key, g_jni_integer_method_intvalue);
    jobject value = env->ExceptionCheck() ? nullptr : env->CallObjectMethod(map, g_jni_hashmap_method_get_int_string, key);
    env->DeleteLocalRef(key);
    if (env->ExceptionCheck() || (value != nullptr && !env->IsInstanceOf(value, g_jni_string_class))) {
      LOG(ERROR) << "id table value is not a String";
      if (value != nullptr) env->DeleteLocalRef(value);
      ok = false;
      break;
    }
    const std::string bytes = jstring2str(env, static_cast<jstring>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
    text += codec.encode(std::to_string(number)) + "," + codec.encode(bytes) + "|";
  }
  env->DeleteLocalRef(it);
  return ok;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The key of a stored entry: its leading decimal number, 0 when the text
// starts with none; false for a number outside the int range.
bool idTableKey(const std::string& text, int& key) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  key = static_cast<int>(value);
  return true;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageId)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                 jboolean logOn) {
  return qvjni::guarded(env, "fetchPageId", jstring(nullptr), [&]() -> jstring {
    const bool logging = logOn == JNI_TRUE;
    qvjni::NativeLog log("get_pageid", logging, logging ? qvjni::EndLine::kWithTime : qvjni::EndLine::kNone);
    const std::string path = jstring2str(env, jpath);
    if (logging) LOG(INFO) << "page_num:" << page;
    if (qvjni::anyNull({jpath}, "fetchPageId")) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    const std::string id = PennibrixApi().fetch_pageid(path, page);
    if (logging) LOG(INFO) << "pageid:" << id;
    return id.empty() ? nullptr : str2jstring(env, id);
  });
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchFileId)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFileId", jstring(nullptr), [&]() -> jstring {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (qvjni::anyNull({jpath}, "fetchFileId")) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    const std::string id = PennibrixApi().fetch_fileid(path);
    return id.empty() ? nullptr : str2jstring(env, id);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getFilePageIdList)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "getFilePageIdList", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getFilePageIdList");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (emptyPara({&path})) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    const FilePageIdResult result = PennibrixApi().get_file_pageid_list(path);
    if (result.code != 0) {
      LOG(ERROR) << "get_file_pageid_list error, code:" << result.code;
      return nullptr;
    }
    jobject list = nullptr;
    if (g_jni_list_method_init_capacity != nullptr) {
      list = env->NewObject(g_jni_list_class, g_jni_list_method_init_capacity, static_cast<jint>(result.pages.size()));
      if (env->ExceptionCheck()) env->ExceptionClear();
    }
    if (list == nullptr) list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
    if (list == nullptr) {
      LOG(ERROR) << "create ArrayList failed";
      return nullptr;
    }
    for (const PageIdInfo& info : result.pages) {
      jstring id = str2jstring(env, info.page_id);
      jobject item = id == nullptr ? nullptr
                                   : env->NewObject(g_jni_pageidinfo_class, g_jni_pageidinfo_method_init,
                                                    info.page_no, id, info.orientation);
      if (id != nullptr) env->DeleteLocalRef(id);
      if (!qvjni::addToList(env, list, item)) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

JNIEXPORT void JNICALL QV_NATIVE(stopSearchPageNumByPageid)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "stopSearchPageNumByPageid", [&](QvCommon& common) {
    common.STOP_SEARCH_PAGEID = true;
    LOG(INFO) << "stopSeachPageNumNyPageid suc.//////////";
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(fetchPagenumByPageid)(JNIEnv* env, jobject note, jstring jpath, jstring jid,
                                                       jint hint) {
  return qvjni::withContext(env, note, "fetchPagenumByPageid", jint(0), [&](QvCommon& common) -> jint {
    if (qvjni::anyNull({jpath, jid}, "fetchPagenumByPageid")) return 0;
    common.STOP_SEARCH_PAGEID = false;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    return QvfileLoad().get_pagenum_by_pageid_with_stopflag(&common, path, jstring2str(env, jid), hint);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(saveIdTable)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                  jobject jmap) {
  return qvjni::guarded(env, "saveIdTable", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("saveIdTable");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << page;
    if (qvjni::anyNull({jpath}, "saveIdTable")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (jmap == nullptr) {
      LOG(ERROR) << "id_table_obj nullptr";
      return JNI_FALSE;
    }
    if (!env->IsInstanceOf(jmap, g_jni_hashmap_class)) {
      LOG(ERROR) << "id_table_obj is not a HashMap";
      return JNI_FALSE;
    }
    std::string text;
    if (!idTableText(env, jmap, text)) return JNI_FALSE;
    if (QvfileChange().save_idtable(path, page, text) != 0) {
      LOG(ERROR) << "saveIdTable error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getIdTable)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "getIdTable", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getIdTable");
    jobject map = env->NewObject(g_jni_hashmap_class, g_jni_hashmap_method_init);
    if (map == nullptr) return nullptr;
    if (jpath == nullptr) return map;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return map;
    const std::string text = QvfileLoad().get_idtable(path, page);
    base64 codec;
    for (const std::string& piece : split(text, '|')) {
      const std::vector<std::string> fields = split(piece, ',');
      if (fields.size() != 2) continue;
      int key = 0;
      if (!idTableKey(codec.decode(fields[0]), key)) continue;
      jobject boxed = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, key);
      if (env->ExceptionCheck()) return map;
      jstring value = str2jstring(env, codec.decode(fields[1]));
      if (value != nullptr) {
        jobject old = env->CallObjectMethod(map, g_jni_hashmap_method_put, boxed, value);
        if (old != nullptr) env->DeleteLocalRef(old);
        env->DeleteLocalRef(value);
      }
      env->DeleteLocalRef(boxed);
      if (env->ExceptionCheck()) return map;
    }
    return map;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setFileCover)(JNIEnv* env, jobject note, jstring jpath, jstring jbak,
                                                   jstring jpng, jint type, jint page) {
  return qvjni::withContext(env, note, "setFileCover", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("set_file_cover", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    const std::string bak = jstring2str(env, jbak);
    const std::string png = jstring2str(env, jpng);
    LOG(INFO) << "note_path:" << path << " bak_path:" << bak << " png_path:" << png << " cover_type:" << type
              << " cover_page:" << page;
    if (qvjni::anyNull({jpath, jbak, jpng}, "setFileCover")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held() || emptyPara({&path, &bak, &png})) return JNI_FALSE;
    if (QvfileChange().set_file_cover(&common, path, bak, png, type, page) != 0) {
      LOG(ERROR) << "set_file_cover error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(fetchFileCover)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                    jstring jdir, jint width, jint height, jint flagType,
                                                    jboolean recover) {
  return qvjni::withContext(env, note, "fetchFileCover", jobject(nullptr), [&](QvCommon& common) -> jobject {
    qvjni::NativeLog log("get_file_cover", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    const std::string dir = jstring2str(env, jdir);
    LOG(INFO) << "note_path:" << path << " page_no:" << page << " cover_dir:" << dir << " cover_width:" << width
              << " cover_height:" << height << " flag_type:" << flagType << " recover_flag:" << (recover == JNI_TRUE);
    if (emptyPara({&path, &dir})) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    const std::pair<bool, std::string> cover =
        QvfileLoad().get_file_cover(&common, path, page, dir, width, height, flagType, recover == JNI_TRUE);
    jstring text = str2jstring(env, cover.second);
    if (text == nullptr) return nullptr;
    jobject result = env->NewObject(g_jni_boolresult_class, g_jni_boolresult_method_init,
                                    cover.first ? JNI_TRUE : JNI_FALSE, text);
    env->DeleteLocalRef(text);
    return result;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkIfUserSetCover)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "checkIfUserSetCover", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("check_file_cover_setted", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (emptyPara({&path})) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    return QvfileLoad().check_file_cover_setted(path) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(copyPartOfFile)(JNIEnv* env, jclass /*cls*/, jstring jsrc, jstring jdst,
                                                     jint length) {
  return qvjni::guarded(env, "copyPartOfFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("copyPartOfFile", true, qvjni::EndLine::kNone);
    if (qvjni::anyNull({jsrc, jdst}, "copyPartOfFile")) return JNI_FALSE;
    const std::string src = jstring2str(env, jsrc);
    qvjni::NoteLock lock(src, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (!copyPartOfFile(src, jstring2str(env, jdst), length)) {
      LOG(ERROR) << "copyPartOfFile error";
      return JNI_FALSE;
    }
    LOG(INFO) << "copyPartOfFile End.//////////";
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(syncFile)(JNIEnv* env, jclass /*cls*/, jstring jsrc, jstring jdst) {
  return qvjni::guarded(env, "syncFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("syncFile");
    const std::string src = jstring2str(env, jsrc);
    const std::string dst = jstring2str(env, jdst);
    LOG(INFO) << "src_path:" << src << " dst_path:" << dst;
    if (qvjni::anyNull({jsrc, jdst}, "syncFile")) return JNI_FALSE;
    // The destination is written, the source only read. A source that is the
    // destination under another name (a second link as well as another
    // spelling) is left out, so that the one file is locked once, for writing.
    std::vector<std::pair<std::string, qvjni::NoteAccess>> paths = {{dst, qvjni::NoteAccess::kWrite}};
    if (!qvjni::sameFile(src, dst)) paths.emplace_back(src, qvjni::NoteAccess::kRead);
    qvjni::NoteLocks locks(paths);
    if (!locks.held() || emptyPara({&src, &dst})) return JNI_FALSE;
    if (!qvjni::pathExists(src)) {
      LOG(ERROR) << "src file not exist";
      return JNI_FALSE;
    }
    if (!qvjni::pathExists(dst)) {
      LOG(ERROR) << "dest file not exist";
      return JNI_FALSE;
    }
    return syncFile(src, dst) == -1 ? JNI_FALSE : JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(tarFolder)(JNIEnv* env, jclass /*cls*/, jstring jfolder, jstring jtar) {
  return qvjni::guarded(env, "tarFolder", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("tarFolder");
    const std::string folder = jstring2str(env, jfolder);
    const std::string tar = jstring2str(env, jtar);
    LOG(INFO) << "file_path_string:" << folder << " tar_dir_string:" << tar;
    if (qvjni::anyNull({jfolder, jtar}, "tarFolder")) return JNI_FALSE;
    if (tar_folder(folder.c_str(), tar.c_str()) != 0) {
      LOG(ERROR) << "tar_folder error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(untarFolder)(JNIEnv* env, jclass /*cls*/, jstring jtar, jstring jdir) {
  return qvjni::guarded(env, "untarFolder", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("untarFolder");
    const std::string tar = jstring2str(env, jtar);
    const std::string dir = jstring2str(env, jdir);
    LOG(INFO) << " tar_path_string:" << tar << "file_dir_string:" << dir;
    if (qvjni::anyNull({jtar, jdir}, "untarFolder")) return JNI_FALSE;
    if (untar_folder(tar.c_str(), dir.c_str()) != 0) {
      LOG(ERROR) << "untar_folder error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
