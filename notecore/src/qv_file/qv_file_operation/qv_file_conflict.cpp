#include "qv_file/qv_file_operation/qv_file_conflict.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "../qv_file_load_internal.h"
#include "qv_file_conflict_internal.h"

using qv_conflict::StageClock;

std::vector<PageIdInfo> get_file_pageid_pairs(const std::string& file_path, Fileindex& index, QvfileLoad& loader,
                                              const std::function<bool()>& is_cancelled) {
  LOG(INFO) << "get_file_pageid_pairs begin file_path=" << file_path;
  StageClock clock("get_file_pageid_pairs");
  clock.stage("init");
  const std::vector<int> pages = index.get_all_page_nums();
  clock.stage("get_all_pages");
  qv_load::ReadStream in;
  // Without the stream the pages are read one by one through the reader.
  in.openLogged(file_path);
  clock.stage("open_file");
  std::vector<PageIdInfo> list;
  int fallbacks = 0;
  int loadFailures = 0;
  int missingSites = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (is_cancelled && is_cancelled()) {
      LOG(INFO) << "get_file_pageid_pairs cancelled at processed=" << i << "/" << pages.size();
      break;
    }
    const int n = pages[i];
    PageIdInfo info;
    info.page_no = n;
    if (in.isOpen()) {
      const int site = index.fetch_modulesii_site_for_page("PAGE", n);
      if (site < 1) {
        LOG(ERROR) << "page moudle not exist:" << n;
        ++missingSites;
      } else {
        std::vector<ModuleItem> items;
        Pagefeature page;
        PagefeatureReadFlag flags;
        flags.pageid = flags.orientation = true;
        if (read_moduleitem_from_file(in.fp(), items, site) &&
            page.set_pagefeature(items, file_path, flags) == QV_SUCCESS) {
          info.page_id = page.PAGEID;
          info.orientation = page.ORIENTATION;
        } else {
          LOG(ERROR) << "load_pagefeature error " << n;
          ++loadFailures;
          // A failed module read closes the stream; the rest go page by page.
        }
      }
    } else {
      info.page_id = loader.get_pageid_by_pagenum(file_path, index, n);
      info.orientation = loader.get_page_orientation(file_path, n);
      ++fallbacks;
    }
    list.push_back(info);
  }
  clock.stage("process_all_pages");
  if (in.isOpen() && !in.close()) LOG(ERROR) << "fclose error";
  clock.stage("close_file");
  LOG(INFO) << "get_file_pageid_pairs end total_cost_ms=" << clock.total() << " total_pages=" << pages.size()
            << " result_pages=" << list.size() << " fallback_count=" << fallbacks
            << " load_fail_count=" << loadFailures << " missing_site_count=" << missingSites;
  return list;
}

namespace {

// Orders the items of a comparison by page id: file1's pages in file1's
// order, each run of file2-only pages placed next to the common page it
// follows (or, at file2's start, precedes) in file2. False when the result
// does not hold every item.
bool build_target_order(const std::vector<PageIdInfo>& pages2, const std::vector<PageIdCompareItem>& made,
                        size_t n1, std::vector<PageIdCompareItem>& out) {
  std::unordered_set<std::string> common;
  for (size_t i = 0; i < n1; ++i) {
    if (made[i].presence == 0) common.insert(made[i].page_id);
  }
  std::unordered_map<std::string, const PageIdCompareItem*> only2;
  for (size_t i = n1; i < made.size(); ++i) only2[made[i].page_id] = &made[i];
  std::unordered_map<std::string, std::vector<const PageIdCompareItem*>> before, after;
  std::vector<const PageIdCompareItem*> tail, run;
  std::string previousCommon;
  auto place = [&](const std::string& nextCommon) {
    if (run.empty()) return;
    if (!previousCommon.empty()) {
      auto& slot = after[previousCommon];
      slot.insert(slot.end(), run.begin(), run.end());
    } else if (!nextCommon.empty()) {
      auto& slot = before[nextCommon];
      slot.insert(slot.end(), run.begin(), run.end());
    } else {
      tail.insert(tail.end(), run.begin(), run.end());
    }
    run.clear();
  };
  for (const PageIdInfo& page : pages2) {
    if (common.count(page.page_id) != 0) {
      place(page.page_id);
      previousCommon = page.page_id;
      continue;
    }
    auto it = only2.find(page.page_id);
    if (it != only2.end()) run.push_back(it->second);
  }
  place(std::string());
  out.clear();
  out.reserve(made.size());
  for (size_t i = 0; i < n1; ++i) {
    const std::string& id = made[i].page_id;
    auto b = before.find(id);
    if (made[i].presence == 0 && b != before.end()) {
      for (const PageIdCompareItem* item : b->second) out.push_back(*item);
    }
    out.push_back(made[i]);
    auto a = after.find(id);
    if (made[i].presence == 0 && a != after.end()) {
      for (const PageIdCompareItem* item : a->second) out.push_back(*item);
    }
  }
  for (const PageIdCompareItem* item : tail) out.push_back(*item);
  return out.size() == made.size();
}

}  // namespace

int collect_file_differences_by_page_id(const std::string& file1, const std::string& file2,
                                        const CompareOption& option, PageIdCompareResult& result,
                                        std::string& error) {
  using namespace qv_conflict;
  LongOperationState& state = compare_by_page_id_state();
  LOG(INFO) << "collect_file_differences_by_page_id begin file1=" << file1 << " file2=" << file2
            << " enabled_mask=" << option.enabled_mask;
  StageClock clock("collect_file_differences_by_page_id");
  publish(state, file1, 0, 0);
  result = PageIdCompareResult();
  error.clear();
  const int begun = begin_compare(state, file1, file2, error, clock);
  if (begun == QV_ERR_INVALID_ARGUMENT) clear_progress(state);
  if (begun != QV_SUCCESS) return begun;
  RunningGuard guard(state);
  auto fail = [&](int code, const char* message, const char* stage) {
    error = message;
    if (stage != nullptr) clock.stage(stage);
    return code;
  };

  QvfileLoad loader;
  Fileindex index1, index2;
  const int rc1 = loader.load_fileindex(file1, index1);
  const int rc2 = loader.load_fileindex(file2, index2);
  if (rc1 != QV_SUCCESS || rc2 != QV_SUCCESS) {
    return fail(rc1 != QV_SUCCESS ? rc1 : rc2, "load_fileindex failed", "load_fileindex_failed");
  }
  publish(state, file1, 0, 0);
  clock.stage("load_fileindex");
  const std::function<bool()> stop = is_collect_file_differences_by_page_id_cancelled;
  const std::vector<PageIdInfo> pages1 = get_file_pageid_pairs(file1, index1, loader, stop);
  publish(state, file2, 0, 0);
  const std::vector<PageIdInfo> pages2 = get_file_pageid_pairs(file2, index2, loader, stop);
  const int n1 = static_cast<int>(pages1.size());
  if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_after_load_pageid_pairs");
  publish(state, file1, 0, n1);
  clock.stage("load_pageid_pairs");

  std::unordered_set<std::string> ids1;
  ids1.reserve(pages1.size());
  for (const PageIdInfo& page : pages1) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_build_pageid_index");
    if (page.page_id.empty()) return fail(QV_ERR_INVALID_ARGUMENT, "pageid is empty in file1", nullptr);
    if (!ids1.insert(page.page_id).second) {
      return fail(QV_ERR_INVALID_ARGUMENT, "page_id not unique in file1", "validate_file1_pageids_failed");
    }
  }
  std::unordered_map<std::string, int> map2;
  map2.reserve(pages2.size());
  for (const PageIdInfo& page : pages2) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_build_pageid_index");
    if (page.page_id.empty()) {
      return fail(QV_ERR_INVALID_ARGUMENT, "pageid is empty in file2", "validate_file2_pageids_failed");
    }
    if (!map2.emplace(page.page_id, page.page_no).second) {
      return fail(QV_ERR_INVALID_ARGUMENT, "page_id not unique in file2", "validate_file2_pageids_failed");
    }
  }
  publish(state, file1, 0, n1);
  clock.stage("build_pageid_index");

  const AnnotationTable table1(index1), table2(index2);
  CompareSummary& sum = result.summary;
  std::vector<PageIdCompareItem> made;
  made.reserve(pages1.size() + pages2.size());
  for (int k = 0; k < n1; ++k) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_compare_file1_pages");
    const PageIdInfo& page = pages1[k];
    PageIdCompareItem item;
    item.page_id = page.page_id;
    item.file1_page_no = static_cast<uint32_t>(page.page_no);
    item.page_orientation = page.orientation;
    auto other = map2.find(page.page_id);
    if (other != map2.end()) {
      item.file2_page_no = static_cast<uint32_t>(other->second);
      item.presence = 0;
      uint64_t mask = 0;
      if (compare_page_pair_in(file1, page.page_no, file2, other->second, option.enabled_mask, mask, loader, index1,
                               index2, table1, table2)) {
        item.diff_mask = mask;
        ++(mask != 0 ? sum.diff_pages : sum.equal_pages);
      } else {
        ++sum.error_pages;
      }
      ++sum.overlap_pages;
    } else {
      item.presence = 1;
      ++sum.file1_only_pages;
    }
    made.push_back(item);
    if (item.diff_mask != 0) {
      LOG(INFO) << "collect_file_differences_by_page_id processed page(file1): page_id=" << item.page_id
                << ", file1_page_no=" << item.file1_page_no << ", file2_page_no=" << item.file2_page_no
                << ", page_orientation=" << item.page_orientation << ", presence=" << int(item.presence)
                << ", enabled_mask=" << option.enabled_mask << "(" << diff_mask_to_string(option.enabled_mask)
                << "), diff_mask=" << item.diff_mask << "(" << diff_mask_to_string(item.diff_mask) << ")";
    }
    publish(state, file1, k + 1, n1);
  }
  clock.stage("compare_file1_pages");
  for (const PageIdInfo& page : pages2) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_collect_file2_only_pages");
    if (ids1.count(page.page_id) != 0) continue;
    PageIdCompareItem item;
    item.page_id = page.page_id;
    item.file2_page_no = static_cast<uint32_t>(page.page_no);
    item.page_orientation = page.orientation;
    item.presence = 2;
    made.push_back(item);
    ++sum.file2_only_pages;
    LOG(INFO) << "collect_file_differences_by_page_id processed page(file2_only): page_id=" << item.page_id
              << ", file1_page_no=0, file2_page_no=" << item.file2_page_no
              << ", page_orientation=" << item.page_orientation << ", presence=2, diff_mask=0";
  }
  clock.stage("collect_file2_only_pages");
  sum.file1_pages = static_cast<uint32_t>(pages1.size());
  sum.file2_pages = static_cast<uint32_t>(pages2.size());
  if (sum.overlap_pages + sum.file1_only_pages != sum.file1_pages) {
    return fail(QV_ERR_MISSING_ELEMENT, "summary invariant violated for file1", "summary_check_failed");
  }
  if (sum.overlap_pages + sum.file2_only_pages != sum.file2_pages) {
    return fail(QV_ERR_MISSING_ELEMENT, "summary invariant violated for file2", "summary_check_failed");
  }
  if (sum.overlap_pages != sum.equal_pages + sum.diff_pages + sum.error_pages) {
    return fail(QV_ERR_MISSING_ELEMENT, "summary invariant violated for overlap", "summary_check_failed");
  }
  clock.stage("summary_check");
  if (!build_target_order(pages2, made, pages1.size(), result.items)) {
    LOG(WARNING) << "build target order failed, fallback to raw records";
    result.items = std::move(made);
  }
  clock.stage("build_result_items");
  LOG(INFO) << "collect_file_differences_by_page_id end total_cost_ms=" << clock.total()
            << " file1_pages=" << sum.file1_pages << " file2_pages=" << sum.file2_pages
            << " overlap_pages=" << sum.overlap_pages << " equal_pages=" << sum.equal_pages
            << " diff_pages=" << sum.diff_pages << " error_pages=" << sum.error_pages;
  publish(state, file1, n1, n1);
  return QV_SUCCESS;
}
