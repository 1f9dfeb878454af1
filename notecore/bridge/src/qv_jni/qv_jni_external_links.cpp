// Natives of PenniBrixNote for the external links of pages: a page's list
// with rectangles turned for display, the lists of an export, the whole
// set replaced (cancellable between pages) and one link re-targeted. The
// writers hold the note path's FileLock while they write, the readers hold
// it shared.
#include <jni.h>

#include <atomic>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// Fields of a stored record: link page, page id, page number, x, y, width,
// height, link type, URL.
constexpr size_t kRecordFields = 9;

// A decimal field as atoi reads it: a text that is no number reads 0.
int32_t numberField(const std::string& text) {
  int value = 0;
  return parse_leading_int(text, value) ? value : 0;
}

// The records of a page's block in block order, stored as they are and with
// their rectangles turned from the file's page to the device's at `rotation`
// (0: the page's own orientation). False, with "wrong external_linkinfo_string",
// at the first record of fewer than nine fields.
bool parseBlock(const std::string& text, Filefeature& file, const Pagefeature& page, int rotation,
                std::vector<ExternalLinkInfo>& stored, std::vector<ExternalLinkInfo>& shown) {
  if (text.empty()) return true;
  base64 codec;
  const int target = rotation == 0 ? page.ORIENTATION : rotation;
  const std::string fileModel = file.fetch_machine_type();
  for (const std::string& record : split_string(text, "|")) {
    const std::vector<std::string> fields = split_string(record, ",");
    if (fields.size() < kRecordFields) {
      LOG(ERROR) << "wrong external_linkinfo_string";
      return false;
    }
    std::string v[kRecordFields];
    for (size_t i = 0; i < kRecordFields; ++i) v[i] = codec.decode(fields[i]);
    ExternalLinkInfo info;
    info.link_pagenum = numberField(v[0]);
    info.note_pageid = v[1];
    info.note_pagenum = numberField(v[2]);
    info.note_rect_x = numberField(v[3]);
    info.note_rect_y = numberField(v[4]);
    info.note_rect_width = numberField(v[5]);
    info.note_rect_height = numberField(v[6]);
    info.external_link_type = numberField(v[7]);
    info.external_link_url = v[8];
    stored.push_back(info);
    const cv::Rect turned = convert_to_rotation_rect(
        cv::Rect(info.note_rect_x, info.note_rect_y, info.note_rect_width, info.note_rect_height),
        page.ORIENTATION, target, fileModel, convert_machine_type(MACHINETYPE));
    info.note_rect_x = turned.x;
    info.note_rect_y = turned.y;
    info.note_rect_width = turned.width;
    info.note_rect_height = turned.height;
    shown.push_back(info);
  }
  return true;
}

// A page's stored and shown records; false when the page or its block
// cannot be read or holds a malformed record.
bool readPageLinks(const std::string& path, int pageNum, int rotation, std::vector<ExternalLinkInfo>& stored,
                   std::vector<ExternalLinkInfo>& shown) {
  Filefeature file;
  Pagefeature page;
  if (!qvjni::readFileAndPage(path, pageNum, qvjni::pageWithoutStrokes(), file, page)) return false;
  return parseBlock(QvfileLoad().get_page_external_linkinfo(path, pageNum), file, page, rotation, stored, shown);
}

jobject javaLink(JNIEnv* env, const ExternalLinkInfo& l) {
  jstring pageId = str2jstring(env, l.note_pageid);
  jstring url = str2jstring(env, l.external_link_url);
  jobject object = nullptr;
  if (pageId != nullptr && url != nullptr) {
    object = env->NewObject(g_jni_externallinkinfo_class, g_jni_externallinkinfo_method_init, l.link_pagenum, pageId,
                            l.note_pagenum, l.note_rect_x, l.note_rect_y, l.note_rect_width, l.note_rect_height,
                            l.external_link_type, url, l.link_index, l.link_objpage);
  }
  if (pageId != nullptr) env->DeleteLocalRef(pageId);
  if (url != nullptr) env->DeleteLocalRef(url);
  return object;
}

// A new ArrayList of the records; null when Java fails.
jobject javaList(JNIEnv* env, const std::vector<ExternalLinkInfo>& links) {
  jobject list = generate_empty_jni_list(env);
  if (list == nullptr) return nullptr;
  for (const ExternalLinkInfo& link : links) {
    if (!qvjni::addToList(env, list, javaLink(env, link))) {
      env->DeleteLocalRef(list);
      return nullptr;
    }
  }
  return list;
}

// A Java String as text; false for null or when Java fails.
bool javaText(JNIEnv* env, jobject value, std::string& out) {
  if (env->ExceptionCheck() || value == nullptr) return false;
  out = jstring2str(env, static_cast<jstring>(value));
  env->DeleteLocalRef(value);
  return !env->ExceptionCheck();
}

// One JniExternalLinkInfo read through its getters; false when Java fails or
// a text is null.
bool readThroughGetters(JNIEnv* env, jobject element, ExternalLinkInfo& info) {
  const auto number = [&](jmethodID getter, int32_t& out) {
    if (env->ExceptionCheck()) return false;
    out = env->CallIntMethod(element, getter);
    return !env->ExceptionCheck();
  };
  return number(g_jni_externallinkinfo_method_get_link_pagenum, info.link_pagenum) &&
         javaText(env, env->CallObjectMethod(element, g_jni_externallinkinfo_method_get_note_pageid),
                  info.note_pageid) &&
         number(g_jni_externallinkinfo_method_get_note_pagenum, info.note_pagenum) &&
         number(g_jni_externallinkinfo_method_get_note_rect_x, info.note_rect_x) &&
         number(g_jni_externallinkinfo_method_get_note_rect_y, info.note_rect_y) &&
         number(g_jni_externallinkinfo_method_get_note_rect_width, info.note_rect_width) &&
         number(g_jni_externallinkinfo_method_get_note_rect_height, info.note_rect_height) &&
         number(g_jni_externallinkinfo_method_get_external_link_type, info.external_link_type) &&
         javaText(env, env->CallObjectMethod(element, g_jni_externallinkinfo_method_get_external_link_url),
                  info.external_link_url);
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(getExternalLinkInfo)(JNIEnv* env, jobject /*note*/, jstring jpath, jint pageNum,
                                                         jint rotation) {
  return qvjni::guarded(env, "getExternalLinkInfo", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getExternalLinkInfo");
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jobject(nullptr);
    std::vector<ExternalLinkInfo> stored;
    std::vector<ExternalLinkInfo> shown;
    if (!readPageLinks(path, pageNum, rotation, stored, shown)) shown.clear();
    return javaList(env, shown);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getExternalLinkInfoForExport)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                  jobject jpages) {
  return qvjni::guarded(env, "getExternalLinkInfoForExport", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("get_external_linkinfo_for_export");
    std::string path;
    std::vector<int> pages;
    if (!qvjni::readListRequest(env, jpath, jpages, "getExternalLinkInfoForExport", path, &pages)) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    std::vector<ExternalLinkInfo> links;
    if (QvfileLoad().get_external_linkinfo_for_export(path, pages, links) != 0) {
      LOG(ERROR) << "get_external_linkinfo_for_export error";
      return nullptr;
    }
    return javaList(env, links);
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(setExternalLinkInfo)(JNIEnv* env, jobject note, jstring jpath, jobject jlinks) {
  return qvjni::withContext(env, note, "setExternalLinkInfo", jint(-1), [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("setExternalLinkInfo");
    common.STOP_EXTERNAL_LINK.store(false, std::memory_order_relaxed);
    if (qvjni::anyNull({jpath}, "setExternalLinkInfo")) return -1;
    if (jlinks == nullptr || !env->IsInstanceOf(jlinks, g_jni_list_class)) {
      LOG(ERROR) << "setExternalLinkInfo: not a list";
      return -1;
    }
    const jint n = env->CallIntMethod(jlinks, g_jni_list_method_size);
    if (env->ExceptionCheck()) return -1;
    LOG(INFO) << "external_linkinfo_num:" << n;
    std::vector<ExternalLinkInfo> links(static_cast<size_t>(n > 0 ? n : 0));
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path);
    if (!lock.held()) return -1;
    jint read = 0;
    const bool whole = qvjni::forEachElement(env, jlinks, "setExternalLinkInfo", [&](jint i, jobject element) {
      if (i != read || static_cast<size_t>(i) >= links.size()) return false;  // a null element or a grown list
      if (!env->IsInstanceOf(element, g_jni_externallinkinfo_class)) {
        LOG(ERROR) << "setExternalLinkInfo: element " << i << " is not a JniExternalLinkInfo";
        return false;
      }
      ++read;
      return readThroughGetters(env, element, links[static_cast<size_t>(i)]);
    });
    if (!whole || static_cast<size_t>(read) != links.size()) {
      LOG(ERROR) << "setExternalLinkInfo: list not read whole";
      return -1;
    }
    return QvfileChange().save_external_linkinfo(&common, path, links);
  });
}

JNIEXPORT void JNICALL QV_NATIVE(stopSetExternalLinkInfo)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "stopSetExternalLinkInfo", [&](QvCommon& common) {
    common.STOP_EXTERNAL_LINK.store(true, std::memory_order_relaxed);
    LOG(INFO) << "stopSetExternalLinkInfo suc.//////////";
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(modiExternalLinkInfo)(JNIEnv* env, jobject note, jstring jpath,
                                                           jint linkPageNum, jint rotation, jobject jlink) {
  return qvjni::withContext(env, note, "modiExternalLinkInfo", jboolean(JNI_FALSE), [&](QvCommon&) -> jboolean {
    qvjni::NativeLog log("modiExternalLinkInfo");
    if (qvjni::anyNull({jpath}, "modiExternalLinkInfo")) return JNI_FALSE;
    if (jlink == nullptr || !env->IsInstanceOf(jlink, g_jni_externallinkinfo_class)) {
      LOG(ERROR) << "modiExternalLinkInfo: no JniExternalLinkInfo";
      return JNI_FALSE;
    }
    ExternalLinkInfo wanted;
    wanted.link_pagenum = env->GetIntField(jlink, g_jni_externallinkinfo_field_link_pagenum);
    wanted.note_pagenum = env->GetIntField(jlink, g_jni_externallinkinfo_field_note_pagenum);
    wanted.note_rect_x = env->GetIntField(jlink, g_jni_externallinkinfo_field_note_rect_x);
    wanted.note_rect_y = env->GetIntField(jlink, g_jni_externallinkinfo_field_note_rect_y);
    wanted.note_rect_width = env->GetIntField(jlink, g_jni_externallinkinfo_field_note_rect_width);
    wanted.note_rect_height = env->GetIntField(jlink, g_jni_externallinkinfo_field_note_rect_height);
    wanted.external_link_type = env->GetIntField(jlink, g_jni_externallinkinfo_field_external_link_type);
    if (!javaText(env, env->GetObjectField(jlink, g_jni_externallinkinfo_field_note_pageid), wanted.note_pageid) ||
        !javaText(env, env->GetObjectField(jlink, g_jni_externallinkinfo_field_external_link_url),
                  wanted.external_link_url)) {
      LOG(ERROR) << "modiExternalLinkInfo: a text field is null";
      return JNI_FALSE;
    }
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "linkpagenum:" << linkPageNum << "pageid:" << wanted.note_pageid << "pagenum:" << wanted.note_pagenum
              << "x :" << wanted.note_rect_x << "y:" << wanted.note_rect_y << "width:" << wanted.note_rect_width
              << "height:" << wanted.note_rect_height << "linktype:" << wanted.external_link_type
              << "linkurl:" << wanted.external_link_url;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    std::vector<ExternalLinkInfo> stored;
    std::vector<ExternalLinkInfo> shown;
    if (!readPageLinks(path, linkPageNum, rotation, stored, shown)) return JNI_FALSE;
    for (size_t i = 0; i < shown.size(); ++i) {
      const ExternalLinkInfo& s = shown[i];
      if (s.note_rect_x != wanted.note_rect_x || s.note_rect_y != wanted.note_rect_y ||
          s.note_rect_width != wanted.note_rect_width || s.note_rect_height != wanted.note_rect_height) {
        continue;
      }
      ExternalLinkInfo& target = stored[i];
      target.link_pagenum = linkPageNum;
      target.note_pageid = wanted.note_pageid;
      target.note_pagenum = wanted.note_pagenum;
      target.external_link_type = wanted.external_link_type;
      target.external_link_url = wanted.external_link_url;
      break;
    }
    if (!QvfileChange().save_external_linkinfo_by_page(path, linkPageNum, stored)) {
      LOG(ERROR) << "save_external_linkinfo_by_page error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
