// Natives of PenniBrixNote that compare two files page by page, merge chosen
// pages of several files into a new file, compare covers and rebuild the
// index of a damaged file; with the builders of the Java compare records and
// the parsers of merge page lists. Compares and merges run on the caller's
// thread; other threads stop them and poll their progress through the
// operation's control record. They hold the FileLocks of every note they
// read (shared) and of the file they make, taken in one order.
#include "qv_jni/qv_jni_compare.h"

#include <jni.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>

#include "native-lib.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_jni.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace kelvo_qv_process {

namespace {

// Deletes a local reference when it goes.
struct LocalRef {
  // The holder is a plain aggregate, filled in place with braces. It must not be copied, because
  // both copies would delete the same reference.
  JNIEnv* env;
  jobject ref;
  ~LocalRef() {
    // JNI allows DeleteLocalRef while a Java exception is pending, so early returns after a failed
    // call may rely on this destructor.
    if (ref != nullptr) env->DeleteLocalRef(ref);
  }
};

// Builds a Java list from the items [first, first + count), cut off at the end of the vector. The
// result is either the complete window or null, never a list that stops at the failed item.
template <typename Item>
jobject itemList(JNIEnv* env, const std::vector<Item>& items, size_t first, size_t count,
                 jobject (*build)(JNIEnv*, const Item&)) {
  jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (list == nullptr) return nullptr;
  // Taking the minimum with what remains avoids computing first + count, which could overflow.
  // With 10 items, first 8 and count 5, end is 8 + min(5, 2) = 10, so items 8 and 9 are added.
  // With first 12, end is 12 and the list stays empty.
  const size_t end = first >= items.size() ? first : first + std::min(count, items.size() - first);
  for (size_t i = first; i < end; ++i) {
    if (!qvjni::addToList(env, list, build(env, items[i]))) {
      // The unfinished list is released at once, because the caller receives only null and could
      // not do it.
      env->DeleteLocalRef(list);
      return nullptr;
    }
  }
  return list;
}

// Shared by both result records, which differ only in class and constructor. `items` stays the
// caller's reference and is not deleted here, while the summary and the strings are released on
// return.
jobject compareResult(JNIEnv* env, jclass cls, jmethodID init, int status, const std::string& message,
                      const std::string& file1, const std::string& file2, const CompareSummary& summary, jobject items,
                      long cost_ms) {
  LocalRef jsummary{env, create_compare_summary_jobj(env, summary)};
  LocalRef jmessage{env, str2jstring(env, message)};
  LocalRef jfile1{env, str2jstring(env, file1)};
  LocalRef jfile2{env, str2jstring(env, file2)};
  // All four objects are checked together before the constructor call. The holders release
  // whichever of them were created, so a partial failure leaves no local references behind.
  if (jsummary.ref == nullptr || jmessage.ref == nullptr || jfile1.ref == nullptr || jfile2.ref == nullptr) {
    return nullptr;
  }
  // The variable arguments must have exactly the widths the Java signature expects. `long` has 32
  // bits on 32-bit Android, so the cost has to be widened to jlong.
  return env->NewObject(cls, init, static_cast<jint>(status), jmessage.ref, jfile1.ref, jfile2.ref, jsummary.ref,
                        items, static_cast<jlong>(cost_ms));
}

// What tells one kind of page source list from the other.
struct SourceListKind {
  // Logged when the parser stops because of a cancel, so that the log names the merge it belonged
  // to.
  const char* cancelText;
  // Polled before each entry. Each merge kind has its own function, so stopping one kind does not
  // end the parsing of the other.
  bool (*cancelled)();
};

// `add` converts one (path, value) pair; false when the value is not of the
// list's kind.
bool parseSourceList(JNIEnv* env, jobject list, const SourceListKind& kind,
                     const std::function<bool(JNIEnv*, jobject, jobject)>& add) {
  // The checks run from cheap to specific, and null has to come first: IsInstanceOf answers true
  // for a null reference and would let a null list pass.
  if (list == nullptr) {
    LOG(ERROR) << "page_source_list is null";
    return false;
  }
  // These cached handles are used below without further checks, so a missing one has to end the
  // parse here.
  if (g_jni_list_method_size == nullptr || g_jni_list_method_get == nullptr || g_jni_list_class == nullptr) {
    LOG(ERROR) << "jni list methods are invalid";
    return false;
  }
  if (!env->IsInstanceOf(list, g_jni_list_class)) {
    LOG(ERROR) << "page_source_list is not an ArrayList";
    return false;
  }
  const jint size = env->CallIntMethod(list, g_jni_list_method_size);
  // A pending exception must be noticed before the next JNI call, since most JNI functions may not
  // be called while one is pending. It is left pending here for the Java caller.
  if (env->ExceptionCheck()) return false;
  // An empty list counts as a failure, so a successful parse delivers at least one entry.
  if (size < 1) {
    LOG(ERROR) << "page_source_list is empty";
    return false;
  }
  LocalRef pairClass{env, env->FindClass("android/util/Pair")};
  if (pairClass.ref == nullptr) {
    env->ExceptionClear();
    LOG(ERROR) << "FindClass android/util/Pair failed";
    return false;
  }
  // The fields of Pair are generic and erased to Object at run time, hence the signature. The real
  // types of both values therefore have to be tested for each entry below.
  const jfieldID first = env->GetFieldID(static_cast<jclass>(pairClass.ref), "first", "Ljava/lang/Object;");
  // The second lookup is skipped when the first failed, because GetFieldID would then be called
  // with an exception pending.
  const jfieldID second =
      first == nullptr ? nullptr : env->GetFieldID(static_cast<jclass>(pairClass.ref), "second", "Ljava/lang/Object;");
  if (first == nullptr || second == nullptr) {
    // The failed lookup left a NoSuchFieldError. It is cleared so that Java sees only the false
    // result of the parse.
    env->ExceptionClear();
    LOG(ERROR) << "GetFieldID for Pair failed";
    return false;
  }
  LocalRef stringClass{env, env->FindClass("java/lang/String")};
  if (stringClass.ref == nullptr) return false;
  for (jint i = 0; i < size; ++i) {
    // A stop request can come from another thread while a long list is being read, so it is
    // noticed between entries rather than only after the whole list.
    if (kind.cancelled()) {
      LOG(INFO) << kind.cancelText;
      return false;
    }
    // Each entry creates three local references: the pair, its path and its value. The holders
    // free them at the end of each turn; otherwise a list of 9999 entries would pile up 29997
    // references before the native returns.
    LocalRef pair{env, env->CallObjectMethod(list, g_jni_list_method_get, i)};
    if (env->ExceptionCheck()) return false;
    // A null entry needs its own test, again because IsInstanceOf accepts null.
    if (pair.ref == nullptr || !env->IsInstanceOf(pair.ref, static_cast<jclass>(pairClass.ref))) {
      LOG(ERROR) << "get pair_obj failed at index " << i;
      return false;
    }
    LocalRef path{env, env->GetObjectField(pair.ref, first)};
    if (path.ref == nullptr || !env->IsInstanceOf(path.ref, static_cast<jclass>(stringClass.ref))) {
      LOG(ERROR) << "get first field failed at index " << i;
      return false;
    }
    LocalRef value{env, env->GetObjectField(pair.ref, second)};
    // The type of the value is left to `add`, which knows whether the list holds strings or
    // integers. `path` has already been proved a String, so `add` may cast it without a check.
    if (value.ref == nullptr || !add(env, path.ref, value.ref)) {
      LOG(ERROR) << "get second field failed at index " << i;
      return false;
    }
  }
  return true;
}

}  // namespace

jobject create_compare_summary_jobj(JNIEnv* env, const CompareSummary& s) {
  // The counts must follow the parameter order of the Java constructor. They are all ints, so two
  // swapped ones would compile and run but show wrong numbers.
  return env->NewObject(g_jni_comparesummary_class, g_jni_comparesummary_method_init, static_cast<jint>(s.file1_pages),
                        static_cast<jint>(s.file2_pages), static_cast<jint>(s.overlap_pages),
                        static_cast<jint>(s.equal_pages), static_cast<jint>(s.diff_pages),
                        static_cast<jint>(s.file1_only_pages), static_cast<jint>(s.file2_only_pages),
                        static_cast<jint>(s.error_pages));
}

jobject create_page_id_compare_item_jobj(JNIEnv* env, const PageIdCompareItem& item) {
  LocalRef id{env, str2jstring(env, item.page_id)};
  if (id.ref == nullptr) return nullptr;
  // The mask goes over as a 64-bit jlong. The cast keeps its bits, so a mask using the top bit
  // appears as a negative long in Java.
  return env->NewObject(g_jni_pageidcompareitem_class, g_jni_pageidcompareitem_method_init, id.ref,
                        static_cast<jint>(item.file1_page_no), static_cast<jint>(item.file2_page_no),
                        static_cast<jint>(item.page_orientation), static_cast<jint>(item.presence),
                        static_cast<jlong>(item.diff_mask));
}

// Pages are paired by number here, so the record carries one page number and the page id from each
// file, whereas the record above carries one id and two numbers.
jobject create_page_no_compare_item_jobj(JNIEnv* env, const PageNoCompareItem& item) {
  LocalRef id1{env, str2jstring(env, item.file1_page_id)};
  LocalRef id2{env, str2jstring(env, item.file2_page_id)};
  // Both ids are needed. If only one string was made, its holder still releases it.
  if (id1.ref == nullptr || id2.ref == nullptr) return nullptr;
  return env->NewObject(g_jni_pagenocompareitem_class, g_jni_pagenocompareitem_method_init,
                        static_cast<jint>(item.page_no), static_cast<jint>(item.page_orientation),
                        static_cast<jint>(item.presence), static_cast<jlong>(item.diff_mask), id1.ref, id2.ref);
}

// The window lets a caller convert part of a long result; collect() asks for all of it with 0 and
// the full size.
jobject create_page_id_compare_item_list_jobj(JNIEnv* env, const std::vector<PageIdCompareItem>& items, size_t first,
                                              size_t count) {
  return itemList(env, items, first, count, &create_page_id_compare_item_jobj);
}

jobject create_page_no_compare_item_list_jobj(JNIEnv* env, const std::vector<PageNoCompareItem>& items, size_t first,
                                              size_t count) {
  return itemList(env, items, first, count, &create_page_no_compare_item_jobj);
}

jobject create_page_id_compare_result_jobj(JNIEnv* env, int status, const std::string& message,
                                           const std::string& file1, const std::string& file2,
                                           const CompareSummary& summary, jobject items, long cost_ms) {
  return compareResult(env, g_jni_pageidcompareresult_class, g_jni_pageidcompareresult_method_init, status, message,
                       file1, file2, summary, items, cost_ms);
}

jobject create_page_no_compare_result_jobj(JNIEnv* env, int status, const std::string& message,
                                           const std::string& file1, const std::string& file2,
                                           const CompareSummary& summary, jobject items, long cost_ms) {
  return compareResult(env, g_jni_pagenocompareresult_class, g_jni_pagenocompareresult_method_init, status, message,
                       file1, file2, summary, items, cost_ms);
}

// Fills `out` with (file path, page id) pairs in list order. On failure `out` is empty: if the
// third of five entries is bad, the two pairs already added are dropped as well.
bool parse_page_source_list_jobj(JNIEnv* env, jobject list, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  // The class is looked up here because `add` receives only the two values and needs it to test
  // the second one. `stringRef` keeps it valid until the parse is over.
  jclass stringClass = env->FindClass("java/lang/String");
  if (stringClass == nullptr) return false;
  LocalRef stringRef{env, stringClass};
  const SourceListKind kind{"mergeFilesByPageIdList cancelled while parsing page_source_list",
                            &is_merge_files_by_page_id_list_cancelled};
  const bool ok = parseSourceList(env, list, kind, [&](JNIEnv* e, jobject path, jobject value) {
    if (!e->IsInstanceOf(value, stringClass)) return false;
    out.emplace_back(jstring2str(e, static_cast<jstring>(path)), jstring2str(e, static_cast<jstring>(value)));
    return true;
  });
  if (!ok) out.clear();
  return ok;
}

// Works like the parser above with (file path, page number) pairs, and also leaves `out` empty on
// failure.
bool parse_page_source_list_with_pagenum_jobj(JNIEnv* env, jobject list,
                                              std::vector<std::pair<std::string, int>>& out) {
  out.clear();
  // The class and the method are checked once up front, because the lambda uses both for each
  // entry.
  if (g_jni_integer_class == nullptr || g_jni_integer_method_intvalue == nullptr) {
    LOG(ERROR) << "GetMethodID intValue failed";
    return false;
  }
  const SourceListKind kind{"mergeFilesByPageNoList cancelled while parsing page_source_list with pagenum",
                            &is_merge_files_by_page_no_list_cancelled};
  const bool ok = parseSourceList(env, list, kind, [&](JNIEnv* e, jobject path, jobject value) {
    if (!e->IsInstanceOf(value, g_jni_integer_class)) return false;
    // The number is unboxed through a Java call, so an exception has to be tested for before the
    // pair is stored.
    const jint page = e->CallIntMethod(value, g_jni_integer_method_intvalue);
    if (e->ExceptionCheck()) return false;
    out.emplace_back(jstring2str(e, static_cast<jstring>(path)), page);
    return true;
  });
  if (!ok) out.clear();
  return ok;
}

}  // namespace kelvo_qv_process

namespace {

using namespace kelvo_qv_process;

double elapsed(QV_TIMER& timer) { return timer.duration(); }

// Maps the code of the API to the status in the Java record: 0 stays 0 for success, 52 (cancelled)
// becomes 1, and the rest becomes 2. Code 5, for example, gives 2.
int statusOf(int code) { return code == 0 ? 0 : code == 52 ? 1 : 2; }

// collectFileDifferencesByPageId and collectFileDifferencesByPageNo.
template <typename Result>
jobject collect(JNIEnv* env, jstring jpath1, jstring jpath2, jlong mask, bool byId) {
  // `Result` selects the API call and the item list, while `byId` selects the log name and the
  // Java record. The two must agree, or a list of one kind ends up in the record of the other.
  const char* native = byId ? "collectFileDifferencesByPageId" : "collectFileDifferencesByPageNo";
  return qvjni::guarded(env, native, jobject(nullptr), [&]() -> jobject {
    QV_TIMER timer;
    LOG(INFO) << native << " Begin.//////////";
    const std::string path1 = jstring2str(env, jpath1);
    const std::string path2 = jstring2str(env, jpath2);
    std::string message;
    Result result;
    // Starts as failure, so the branches that never reach the API need to set only the message.
    int status = 2;
    // Both files are requested in one object, which stays in scope until the lambda returns and so
    // spans the comparison and the building of the Java record.
    qvjni::NoteLocks locks({{path1, qvjni::NoteAccess::kRead}, {path2, qvjni::NoteAccess::kRead}});
    if (!locks.held()) {
      message = "file_lock error";
    } else if (path1.empty() || path2.empty()) {
      message = "file path is empty";
    } else if constexpr (std::is_same_v<Result, PageIdCompareResult>) {
      // Reset just before the run, so that a stop meant for an earlier comparison does not end
      // this one.
      reset_collect_file_differences_by_page_id_cancel();
      // The cast keeps the bits of the Java long: -1 becomes a mask with all 64 bits set.
      status = statusOf(PennibrixApi().collect_file_differences_by_page_id(path1, path2, static_cast<uint64_t>(mask),
                                                                           result, message));
    } else {
      reset_collect_file_differences_by_page_no_cancel();
      status = statusOf(PennibrixApi().collect_file_differences_by_page_no(path1, path2, static_cast<uint64_t>(mask),
                                                                           result, message));
    }
    jobject out = nullptr;
    jobject items = nullptr;
    // The choice is made at compile time because the two item vectors have different types and
    // each list builder accepts just one of them.
    if constexpr (std::is_same_v<Result, PageIdCompareResult>) {
      items = create_page_id_compare_item_list_jobj(env, result.items, 0, result.items.size());
    } else {
      items = create_page_no_compare_item_list_jobj(env, result.items, 0, result.items.size());
    }
    // A failed or cancelled comparison still gets here and returns a record with its status,
    // message and whatever items the result holds. Null is returned only when the Java objects
    // themselves could not be made.
    if (items != nullptr) {
      // Taken after the list is built, so the cost includes waiting for the locks and converting
      // the items. The fraction is cut off: 12.7 becomes 12.
      const long cost = static_cast<long>(elapsed(timer));
      out = byId ? create_page_id_compare_result_jobj(env, status, message, path1, path2, result.summary, items, cost)
                 : create_page_no_compare_result_jobj(env, status, message, path1, path2, result.summary, items, cost);
      // Only the local reference to the list goes; `out` is a reference of its own and remains
      // valid for the return.
      env->DeleteLocalRef(items);
    }
    LOG(INFO) << native << " End.////////// cost time:" << timer.duration();
    return out;
  });
}

// Shared by the progress natives of compares and merges. `progress` is a snapshot passed in by the
// caller, and null is returned when the path string cannot be created.
jobject progressObject(JNIEnv* env, const OperationProgress& progress) {
  jstring text = str2jstring(env, progress.file_path);
  if (text == nullptr) return nullptr;
  jobject out = env->NewObject(g_jni_operationprogress_class, g_jni_operationprogress_method_init, text,
                               static_cast<jint>(progress.current), static_cast<jint>(progress.total));
  env->DeleteLocalRef(text);
  return out;
}

// A merge progress native; null when the cache lacks OperationProgress.
jobject mergeProgress(JNIEnv* env, bool byId) {
  const char* native = byId ? "getMergeFilesByPageIdListProgress" : "getMergeFilesByPageNoListProgress";
  return qvjni::guarded(env, native, jobject(nullptr), [&]() -> jobject {
    // Checked before the progress is fetched, since NewObject must not be given a null class or
    // constructor.
    if (g_jni_operationprogress_class == nullptr || g_jni_operationprogress_method_init == nullptr) {
      LOG(ERROR) << native << " jni cache invalid";
      return nullptr;
    }
    return progressObject(env, byId ? get_merge_files_by_page_id_list_progress()
                                    : get_merge_files_by_page_no_list_progress());
  });
}

// mergeFilesByPageIdList and mergeFilesByPageNoList.
jboolean merge(JNIEnv* env, jstring jdestination, jobject jlist, jstring jcover, bool byId) {
  const char* native = byId ? "mergeFilesByPageIdList" : "mergeFilesByPageNoList";
  const char* operation = byId ? "merge_files_by_page_id_list" : "merge_files_by_page_no_list";
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    QV_TIMER timer;
    LOG(INFO) << native << " Begin.//////////";
    // The reset has to precede the parsing, which polls the same cancel state: a stop left from an
    // earlier merge would otherwise end this one at its first entry. This function does not reset
    // it again, so a stop during the parsing counts.
    if (byId) {
      reset_merge_files_by_page_id_list_cancel();
    } else {
      reset_merge_files_by_page_no_list_cancel();
    }
    const std::string destination = jstring2str(env, jdestination);
    // The cover source is optional. A null reference becomes an empty string and is handed to the
    // merge as such.
    const std::string cover = jcover == nullptr ? std::string() : jstring2str(env, jcover);
    LOG(INFO) << "dst_file_path: " << destination << ", cover_source_file_path: " << cover;
    if (destination.empty()) {
      LOG(ERROR) << "dst_file_path is empty";
      return JNI_FALSE;
    }
    // A merge never starts on an existing path; the caller has to choose a new name or remove the
    // old file first.
    if (qvjni::pathExists(destination)) {
      LOG(ERROR) << "dst_file_path already exists: " << destination;
      return JNI_FALSE;
    }
    // Tested before IsInstanceOf, which would accept null, and before the size is read from the
    // list.
    if (jlist == nullptr) {
      LOG(ERROR) << "page_source_list is null";
      return JNI_FALSE;
    }
    if (g_jni_list_class == nullptr || !env->IsInstanceOf(jlist, g_jni_list_class)) {
      LOG(ERROR) << "page_source_list is not an ArrayList";
      return JNI_FALSE;
    }
    const jint size = env->CallIntMethod(jlist, g_jni_list_method_size);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // 9999 entries are accepted and 10000 are refused. The limit is applied before parsing, so an
    // oversized list costs no conversion. An empty list passes here and is refused by the parser.
    if (size >= 10000) {
      LOG(ERROR) << "page_source_list size exceeds 9999, size: " << size;
      return JNI_FALSE;
    }
    int code = 0;
    // The destination is new; its lock keeps a second writer of the same
    // path in this process or another out while the merge builds it. The
    // sources are held shared, so that a save of one is waited for.
    std::vector<std::pair<std::string, qvjni::NoteAccess>> paths = {{destination, qvjni::NoteAccess::kWrite},
                                                                     {cover, qvjni::NoteAccess::kRead}};
    if (byId) {
      std::vector<std::pair<std::string, std::string>> picks;
      if (!parse_page_source_list_jobj(env, jlist, picks)) {
        LOG(ERROR) << "parse page_source_list failed";
        return JNI_FALSE;
      }
      // The sources are known only after parsing, so the locks cannot be taken earlier. A path is
      // added once per pick and may repeat: three pages from one file give five entries, namely
      // the destination, the cover and the same source three times.
      for (const auto& pick : picks) paths.emplace_back(pick.first, qvjni::NoteAccess::kRead);
      // Declared inside the branch, so the locks span the merge call and go out of scope before
      // the outcome is logged.
      qvjni::NoteLocks locks(paths);
      if (!locks.held()) return JNI_FALSE;
      code = PennibrixApi().merge_files_by_page_id_list(destination, picks, cover);
    } else {
      std::vector<std::pair<std::string, int>> picks;
      if (!parse_page_source_list_with_pagenum_jobj(env, jlist, picks)) {
        LOG(ERROR) << "parse page_source_list with pagenum failed";
        return JNI_FALSE;
      }
      for (const auto& pick : picks) paths.emplace_back(pick.first, qvjni::NoteAccess::kRead);
      // Same scope as in the branch above: the object must outlive the merge call that follows.
      qvjni::NoteLocks locks(paths);
      if (!locks.held()) return JNI_FALSE;
      code = PennibrixApi().merge_files_by_page_no_list(destination, picks, cover);
    }
    // Cancelling is logged as information because the user asked for it; the other non-zero codes
    // are errors.
    if (code == 0) {
      LOG(INFO) << operation << " success";
    } else if (code == 52) {
      LOG(INFO) << operation << " cancelled by user";
    } else if (code == 5) {
      LOG(ERROR) << operation << " failed, return_code: " << code << " (may be already running)";
    } else {
      LOG(ERROR) << operation << " failed, return_code: " << code;
    }
    LOG(INFO) << native << " End.////////// cost time:" << timer.duration();
    // Only code 0 gives true. Java cannot tell a cancelled merge from a failed one by this value;
    // the difference is only in the log.
    return code == 0 ? JNI_TRUE : JNI_FALSE;
  });
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(collectFileDifferencesByPageId)(JNIEnv* env, jclass /*cls*/, jstring jpath1,
                                                                    jstring jpath2, jlong mask) {
  // The flag has to match the template argument, as collect() relies on both.
  return collect<PageIdCompareResult>(env, jpath1, jpath2, mask, true);
}

JNIEXPORT jobject JNICALL QV_NATIVE(collectFileDifferencesByPageNo)(JNIEnv* env, jclass /*cls*/, jstring jpath1,
                                                                    jstring jpath2, jlong mask) {
  return collect<PageNoCompareResult>(env, jpath1, jpath2, mask, false);
}

// Only places the request and does not wait for the comparison. That call returns on its own
// thread, with status 1 if the API reports the cancel as 52.
JNIEXPORT void JNICALL QV_NATIVE(stopCollectFileDifferencesByPageId)(JNIEnv* /*env*/, jclass /*cls*/) {
  request_cancel_collect_file_differences_by_page_id();
  LOG(INFO) << "stopCollectFileDifferencesByPageId suc.//////////";
}

JNIEXPORT void JNICALL QV_NATIVE(stopCollectFileDifferencesByPageNo)(JNIEnv* /*env*/, jclass /*cls*/) {
  request_cancel_collect_file_differences_by_page_no();
  LOG(INFO) << "stopCollectFileDifferencesByPageNo suc.//////////";
}

// Takes no note locks, so it can be polled while a comparison holds its files.
JNIEXPORT jobject JNICALL QV_NATIVE(getCollectFileDifferencesByPageIdProgress)(JNIEnv* env, jclass /*cls*/) {
  return qvjni::guarded(env, "getCollectFileDifferencesByPageIdProgress", jobject(nullptr), [&]() -> jobject {
    return progressObject(env, get_collect_file_differences_by_page_id_progress());
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getCollectFileDifferencesByPageNoProgress)(JNIEnv* env, jclass /*cls*/) {
  return qvjni::guarded(env, "getCollectFileDifferencesByPageNoProgress", jobject(nullptr), [&]() -> jobject {
    return progressObject(env, get_collect_file_differences_by_page_no_progress());
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(mergeFilesByPageIdList)(JNIEnv* env, jclass /*cls*/, jstring jdestination,
                                                             jobject jlist, jstring jcover) {
  return merge(env, jdestination, jlist, jcover, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(mergeFilesByPageNoList)(JNIEnv* env, jclass /*cls*/, jstring jdestination,
                                                             jobject jlist, jstring jcover) {
  return merge(env, jdestination, jlist, jcover, false);
}

// The request is seen while the page list is still being parsed, as well as by the merge itself.
// It concerns merges by page id only; those by page number have their own stop.
JNIEXPORT void JNICALL QV_NATIVE(stopMergeFilesByPageIdList)(JNIEnv* /*env*/, jclass /*cls*/) {
  request_cancel_merge_files_by_page_id_list();
  LOG(INFO) << "stopMergeFilesByPageIdList suc.//////////";
}

JNIEXPORT void JNICALL QV_NATIVE(stopMergeFilesByPageNoList)(JNIEnv* /*env*/, jclass /*cls*/) {
  request_cancel_merge_files_by_page_no_list();
  LOG(INFO) << "stopMergeFilesByPageNoList suc.//////////";
}

// Like the progress of compares, this is read without note locks, so the write lock on the
// destination does not hold up a poll.
JNIEXPORT jobject JNICALL QV_NATIVE(getMergeFilesByPageIdListProgress)(JNIEnv* env, jclass /*cls*/) {
  return mergeProgress(env, true);
}

JNIEXPORT jobject JNICALL QV_NATIVE(getMergeFilesByPageNoListProgress)(JNIEnv* env, jclass /*cls*/) {
  return mergeProgress(env, false);
}

// True means that the covers were compared and found equal. False covers everything else:
// different covers, an empty path, locks that were not obtained or an error during the comparison.
JNIEXPORT jboolean JNICALL QV_NATIVE(compareFileCover)(JNIEnv* env, jclass /*cls*/, jstring jpath1, jstring jpath2) {
  return qvjni::guarded(env, "compareFileCover", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("compareFileCover");
    const std::string path1 = jstring2str(env, jpath1);
    const std::string path2 = jstring2str(env, jpath2);
    LOG(INFO) << "file_path1: " << path1 << ", file_path2: " << path2;
    if (path1.empty() || path2.empty()) {
      LOG(ERROR) << "file path is empty";
      return JNI_FALSE;
    }
    // Both files are held until the lambda returns, so the two covers are read under the same
    // locks.
    qvjni::NoteLocks locks({{path1, qvjni::NoteAccess::kRead}, {path2, qvjni::NoteAccess::kRead}});
    if (!locks.held()) return JNI_FALSE;
    if (PennibrixApi().compare_file_cover(path1, path2)) {
      LOG(INFO) << "compare_file_cover: covers are same";
      return JNI_TRUE;
    }
    LOG(INFO) << "compare_file_cover: covers are different or error occurred";
    return JNI_FALSE;
  });
}

// Appends an index of the pages that can still be found, under the file's
// lock; false when nothing could be rebuilt.
JNIEXPORT jboolean JNICALL QV_NATIVE(extractValidPagesFromCorruptFile)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "extractValidPagesFromCorruptFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    const std::string path = jstring2str(env, jpath);
    if (path.empty()) return JNI_FALSE;
    // The rebuilt index is written into the file itself, so the lock must be held before the call
    // and kept until it returns. Without it the function gives up and leaves the file as it was.
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    return PennibrixApi::extract_valid_pages_from_corrupt_file(path) ? JNI_TRUE : JNI_FALSE;
  });
}

}  // extern "C"
