// Java mirrors of the compare records and the page source lists of merges,
// for the compare and merge natives of PenniBrixNote. Every builder returns
// a local reference the caller owns (null when Java failed).
#pragma once

#include <jni.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "qv_file/qv_file_operation/qv_file_conflict.h"

namespace kelvo_qv_process {

jobject create_compare_summary_jobj(JNIEnv* env, const CompareSummary& summary);
jobject create_page_id_compare_item_jobj(JNIEnv* env, const PageIdCompareItem& item);
jobject create_page_no_compare_item_jobj(JNIEnv* env, const PageNoCompareItem& item);
// A new java.util.ArrayList of the items [first, first + count), clamped to
// the vector; empty when first is at or past its end.
jobject create_page_id_compare_item_list_jobj(JNIEnv* env, const std::vector<PageIdCompareItem>& items, size_t first,
                                              size_t count);
jobject create_page_no_compare_item_list_jobj(JNIEnv* env, const std::vector<PageNoCompareItem>& items, size_t first,
                                              size_t count);
// The item list stays owned by the caller.
jobject create_page_id_compare_result_jobj(JNIEnv* env, int status, const std::string& message,
                                           const std::string& file1, const std::string& file2,
                                           const CompareSummary& summary, jobject items, long cost_ms);
jobject create_page_no_compare_result_jobj(JNIEnv* env, int status, const std::string& message,
                                           const std::string& file1, const std::string& file2,
                                           const CompareSummary& summary, jobject items, long cost_ms);
// A java.util.ArrayList of android.util.Pair (String path, String page id)
// or (String path, Integer page number) into the engine's pick list, in list
// order. True only when every element was converted; a null element or
// value, a value of another class, a Java exception or a stop request of the
// merge fails.
bool parse_page_source_list_jobj(JNIEnv* env, jobject list, std::vector<std::pair<std::string, std::string>>& out);
bool parse_page_source_list_with_pagenum_jobj(JNIEnv* env, jobject list, std::vector<std::pair<std::string, int>>& out);

}  // namespace kelvo_qv_process
