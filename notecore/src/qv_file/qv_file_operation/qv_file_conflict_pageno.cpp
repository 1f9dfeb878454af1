// Comparison of two mark files with pages matched by page number (pages that
// only carry keywords included when KEYWORD is compared) and the comparison
// of two files' covers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "../qv_file_load_internal.h"
#include "qv_file_conflict_internal.h"

namespace {

// The defaults stand for "nothing read": a keyword-only page, or a page whose module cannot be
// read, keeps "none" and -1, and these values travel unchanged into the result item.
struct PageMeta {
  std::string page_id = "none";
  int orientation = -1;
};
using PageMetaMap = std::unordered_map<int, PageMeta>;

// Returns a copy, and the defaults for a page that is not in the map, so callers need no lookup of
// their own before using the fields.
PageMeta metaOf(const PageMetaMap& map, int page) {
  auto it = map.find(page);
  return it == map.end() ? PageMeta() : it->second;
}

// Compares neighbours only, so the input has to be sorted: 3, 3, 5 is caught, 3, 5, 3 is not.
bool hasRepeat(const std::vector<int>& sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The page list, with KEYWORD also the pages of the keyword entries. A key
// whose four characters after the prefix are not a number adds nothing.
std::vector<int> comparePages(Fileindex& index, const std::vector<int>& pages, bool keywords) {
  std::vector<int> list = pages;
  if (keywords) {
    for (const ModuleQvIndexItem& entry : index.m_fileindex_modulesiis) {
      // The size test comes first so that the four characters taken at offset 8 exist. A key that
      // starts with KEYWORD_0012 passes and adds page 12.
      if (entry.key.size() < 12 || entry.key.compare(0, 8, "KEYWORD_") != 0) continue;
      const std::string digits = entry.key.substr(8, 4);
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      list.push_back(std::atoi(digits.c_str()));
    }
    // The union: a keyword page repeats once per keyword and may be a real page.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  // Without keywords this is an unchanged copy of `pages`, in the order the index gave. The merge
  // in the caller walks both lists with two cursors and depends on ascending order.
  return list;
}

// PAGEID and ORIENTATION of every page of `list`; false when stopped.
bool build_page_meta_map(const std::string& path, Fileindex& index, const std::vector<int>& list,
                         LongOperationState& state, PageMetaMap& map) {
  qv_load::ReadStream in;
  // One stream serves all pages. If this first open fails, every page takes the loader branch
  // below instead, which goes by path and page number.
  const bool opened = in.open(path);
  QvfileLoad loader;
  map.reserve(list.size());
  for (int n : list) {
    // Checked once per page, and the only way this function returns false; an unreadable page is
    // not an error here and just keeps its default meta.
    if (qv_conflict::cancelled(state)) return false;
    PageMeta meta;
    if (opened) {
      const int site = index.fetch_modulesii_site_for_page("PAGE", n);
      std::vector<ModuleItem> items;
      Pagefeature page;
      PagefeatureReadFlag flags;
      // Asks for the id and orientation alone, so the rest of the page feature need not be read
      // for this map.
      flags.pageid = flags.orientation = true;
      // A read that failed on an earlier page may have left the stream closed. Opening it again
      // keeps one bad page from costing all later pages their meta.
      if (!in.isOpen()) in.open(path);
      // A site of 0 or less means the index has no PAGE module for this number, as with a page
      // that merely carries keywords. The order matters: the site and stream are checked before
      // the read, and the items are parsed only after it succeeded.
      if (site > 0 && in.isOpen() && read_moduleitem_from_file(in.fp(), items, site) &&
          page.set_pagefeature(items, path, flags) == QV_SUCCESS) {
        meta.page_id = page.PAGEID;
        meta.orientation = page.ORIENTATION;
      }
    } else if (index.fetch_modulesii_site_for_page("PAGE", n) > 0) {
      meta.page_id = loader.get_pageid_by_pagenum(path, index, n);
      meta.orientation = loader.get_page_orientation(path, n);
    }
    // Stored for every page, read or not, so the map ends up with one entry per page of the list.
    map[n] = meta;
  }
  if (in.isOpen() && !in.close()) LOG(ERROR) << "fclose error";
  return true;
}

}  // namespace

int collect_file_differences_by_page_no(const std::string& file1, const std::string& file2,
                                        const CompareOption& option, PageNoCompareResult& result,
                                        std::string& error) {
  using namespace qv_conflict;
  LongOperationState& state = compare_by_page_no_state();
  LOG(INFO) << "collect_file_differences_by_page_no begin file1=" << file1 << " file2=" << file2
            << " enabled_mask=" << option.enabled_mask;
  StageClock clock("collect_file_differences_by_page_no");
  // Both outputs are cleared before anything can fail, so a refused start does not leave the
  // previous run's items or message with the caller.
  result = PageNoCompareResult();
  error.clear();
  const int begun = begin_compare(state, file1, file2, error, clock);
  if (begun != QV_SUCCESS) return begun;
  // Created after begin_compare has succeeded; the early return above therefore never runs the
  // guard's cleanup for a run that did not start. From here on each return path passes through it.
  RunningGuard guard(state);
  // Sets the caller's message, records the stage and hands the code back, so that each failure
  // below is a single return statement.
  auto fail = [&](int code, const char* message, const char* stage) {
    error = message;
    clock.stage(stage);
    return code;
  };
  if (get_file_type(file1).compare(0, 4, QVMARKFILE) != 0 || get_file_type(file2).compare(0, 4, QVMARKFILE) != 0) {
    return fail(QV_ERR_INVALID_ARGUMENT, "only mark file supported", "invalid_file_type");
  }
  QvfileLoad loader;
  Fileindex index1, index2;
  // Both indexes are loaded before either code is looked at; when both fail, the code of file1 is
  // the one returned.
  const int rc1 = loader.load_fileindex(file1, index1);
  const int rc2 = loader.load_fileindex(file2, index2);
  if (rc1 != QV_SUCCESS || rc2 != QV_SUCCESS) {
    return fail(rc1 != QV_SUCCESS ? rc1 : rc2, "load_fileindex failed", "load_fileindex_failed");
  }
  publish(state, file1, 0, 0);
  clock.stage("load_fileindex");
  const std::vector<int> pages1 = index1.get_all_page_nums();
  const std::vector<int> pages2 = index2.get_all_page_nums();
  // Pages are matched by number, so a number that occurs twice in one file would have no single
  // partner in the other. Such a file is refused before any page is read.
  if (hasRepeat(pages1) || hasRepeat(pages2)) {
    return fail(QV_ERR_INVALID_ARGUMENT, "duplicate page_no detected", "validate_page_nums_failed");
  }
  if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_after_validate_page_nums");
  clock.stage("validate_page_nums");
  const bool keywords = (option.enabled_mask & COMPARE_KEYWORD) != 0;
  // From here c1 and c2 drive the merge and may hold keyword-only pages, while pages1 and pages2
  // keep the real ones for the sets and page counts below.
  const std::vector<int> c1 = comparePages(index1, pages1, keywords);
  const std::vector<int> c2 = comparePages(index2, pages2, keywords);
  if (hasRepeat(c1) || hasRepeat(c2)) {
    return fail(QV_ERR_INVALID_ARGUMENT, "duplicate page_no detected in compare pages",
                "validate_compare_page_nums_failed");
  }
  clock.stage("build_compare_pages");
  publish(state, file1, 0, 0);
  PageMetaMap meta1, meta2;
  if (!build_page_meta_map(file1, index1, c1, state, meta1)) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_build_page_meta_map_file1");
    return fail(QV_ERR_MISSING_ELEMENT, "build_page_meta_map failed for file1", "build_page_meta_map_file1_failed");
  }
  if (!build_page_meta_map(file2, index2, c2, state, meta2)) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_build_page_meta_map_file2");
    return fail(QV_ERR_MISSING_ELEMENT, "build_page_meta_map failed for file2", "build_page_meta_map_file2_failed");
  }
  clock.stage("build_page_meta_map");
  // These sets tell a real page from one that is in the compare list just because a keyword entry
  // names it; the branches in the merge depend on that difference.
  const std::unordered_set<int> real1(pages1.begin(), pages1.end());
  const std::unordered_set<int> real2(pages2.begin(), pages2.end());
  // An upper bound for the number of items, since a page found in both lists uses up two entries
  // but yields one item. Lists 1, 2, 3 and 2, 3, 4 give a total of 6 and four items.
  const int total = static_cast<int>(c1.size() + c2.size());
  result.items.reserve(c1.size() + c2.size());
  publish(state, file1, 0, total);

  // Built once and passed to each page comparison, so the index entries are not scanned and sorted
  // again for every page.
  const AnnotationTable table1(index1), table2(index2);
  CompareSummary& sum = result.summary;
  const uint64_t mask = option.enabled_mask;
  const uint64_t withoutKeyword = mask & ~static_cast<uint64_t>(COMPARE_KEYWORD);
  size_t i = 0, j = 0;
  // A two-cursor merge: equal numbers advance both cursors, otherwise the smaller number advances
  // alone. With 1, 3 and 2, 3 it yields page 1 from file1, page 2 from file2, then page 3 from
  // both.
  while (i < c1.size() || j < c2.size()) {
    if (cancelled(state)) return fail(QV_ERR_CANCELLED, "user cancel", "cancelled_in_merge");
    PageNoCompareItem item;
    if (i < c1.size() && j < c2.size() && c1[i] == c2[j]) {
      const int n = c1[i++];
      ++j;
      const PageMeta m1 = metaOf(meta1, n), m2 = metaOf(meta2, n);
      item.page_no = static_cast<uint32_t>(n);
      // Presence is 0 for a page in both lists, 1 for file1 only and 2 for file2 only. Being in
      // both lists does not mean being a real page in both files.
      item.presence = 0;
      item.file1_page_id = m1.page_id;
      item.file2_page_id = m2.page_id;
      const bool in1 = real1.count(n) != 0, in2 = real2.count(n) != 0;
      // Takes the orientation from file1 when the page is real there, otherwise from file2; if it
      // is real in neither, this is the default -1.
      item.page_orientation = in1 ? m1.orientation : m2.orientation;
      uint64_t diff = 0;
      bool ok = true;
      if (in1 && in2) {
        ok = compare_page_pair_in(file1, n, file2, n, mask, diff, loader, index1, index2, table1, table2);
      } else if (in1 || in2) {
        // The page is real on one side only, so whatever content it has counts as a difference.
        // This call resets `diff`, while the keyword comparison after it adds its bit; swapping
        // the two would lose the keyword result.
        if (withoutKeyword & 0x1FF) {
          ok = collect_single_page_diff_mask_in(in1 ? file1 : file2, n, in1 ? index1 : index2, in1 ? table1 : table2,
                                                withoutKeyword, diff);
        }
        if (ok && keywords) ok = compare_page_keywords_in(file1, n, file2, n, table1, table2, diff);
      } else if (keywords) {
        ok = compare_page_keywords_in(file1, n, file2, n, table1, table2, diff);
      }
      // A page that could not be compared counts as an error and its partial mask is not copied
      // into the item.
      if (ok) {
        item.diff_mask = diff;
        ++(diff != 0 ? sum.diff_pages : sum.equal_pages);
      } else {
        ++sum.error_pages;
      }
      ++sum.overlap_pages;
    } else {
      // Once one list is used up the other supplies the rest. The size tests come before the
      // comparison so that neither list is read past its end.
      const bool first = j >= c2.size() || (i < c1.size() && c1[i] < c2[j]);
      const int n = first ? c1[i++] : c2[j++];
      const PageMeta m = metaOf(first ? meta1 : meta2, n);
      item.page_no = static_cast<uint32_t>(n);
      item.presence = first ? 1 : 2;
      item.page_orientation = m.orientation;
      (first ? item.file1_page_id : item.file2_page_id) = m.page_id;
      // A real page found in one file gets no mask and is counted neither equal nor different; its
      // presence value says enough. A keyword-only page is still compared, to report its keywords
      // as a difference.
      if ((first ? real1 : real2).count(n) == 0 && keywords) {
        uint64_t diff = 0;
        if (compare_page_keywords_in(file1, n, file2, n, table1, table2, diff)) {
          item.diff_mask = diff;
          if (diff != 0) ++sum.diff_pages;
        } else {
          ++sum.error_pages;
        }
      }
      ++(first ? sum.file1_only_pages : sum.file2_only_pages);
    }
    result.items.push_back(std::move(item));
    publish(state, file1, static_cast<int>(result.items.size()), total);
  }
  clock.stage("merge_compare");
  // Counts real pages, so with keywords enabled these can be smaller than the list sizes used in
  // the checks below.
  sum.file1_pages = static_cast<uint32_t>(pages1.size());
  sum.file2_pages = static_cast<uint32_t>(pages2.size());
  if (sum.overlap_pages + sum.file1_only_pages != c1.size()) {
    return fail(QV_ERR_MISSING_ELEMENT, "summary invariant violated for compare_pages1", "summary_check_failed");
  }
  if (sum.overlap_pages + sum.file2_only_pages != c2.size()) {
    return fail(QV_ERR_MISSING_ELEMENT, "summary invariant violated for compare_pages2", "summary_check_failed");
  }
  // Holds only without keywords: with them, a keyword-only page in one file also raises diff_pages
  // or error_pages although it is not an overlap page.
  if (!keywords && sum.overlap_pages != sum.equal_pages + sum.diff_pages + sum.error_pages) {
    return fail(QV_ERR_MISSING_ELEMENT, "summary invariant violated for overlap", "summary_check_failed");
  }
  clock.stage("summary_check");
  LOG(INFO) << "collect_file_differences_by_page_no end total_cost_ms=" << clock.total()
            << " file1_pages=" << sum.file1_pages << " file2_pages=" << sum.file2_pages
            << " overlap_pages=" << sum.overlap_pages << " equal_pages=" << sum.equal_pages
            << " diff_pages=" << sum.diff_pages << " error_pages=" << sum.error_pages;
  publish(state, file1, static_cast<int>(result.items.size()), total);
  return QV_SUCCESS;
}

namespace {

// A file without a cover entry is treated as COVER_0. When there are several entries, the one with
// the smallest key as text wins, whatever their order in the index.
ModuleItem coverEntry(Fileindex& index) {
  std::vector<ModuleItem> covers;
  index.assort_fileindex_moduleitem(covers, "COVER_");
  if (covers.empty()) return ModuleItem{"COVER_0", "0"};
  return *std::min_element(covers.begin(), covers.end(),
                           [](const ModuleItem& a, const ModuleItem& b) { return a.key < b.key; });
}

// The cover block at the entry's site; its stored length is checked against
// the file (read_length_from_file refuses a block past the end) before the
// buffer is made.
bool readCover(const std::string& path, const std::string& site, const char* which, std::vector<unsigned char>& data) {
  int at = -1;
  int length = -1;
  if (!parse_leading_int(site, at) || at < 0 || !read_length_from_file(path, at, length) || length < 0) {
    LOG(ERROR) << "Failed to read cover length from " << which;
    return false;
  }
  // The buffer and the read are one byte longer than the stored length, and the resize below drops
  // that byte again, so the later comparison sees the block alone. A length of 0 is valid and
  // gives empty data.
  data.assign(static_cast<size_t>(length) + 1, 0);
  if (!read_data_from_file(path, at, data.data(), length + 1)) {
    LOG(ERROR) << "Failed to read cover data from " << which;
    return false;
  }
  data.resize(static_cast<size_t>(length));
  return true;
}

}  // namespace

// False means "different" as well as "could not be read"; the log is what separates the two cases.
bool compare_file_cover(const std::string& file1, const std::string& file2) {
  QvfileLoad loader;
  Fileindex index1, index2;
  if (loader.load_fileindex(file1, index1) != QV_SUCCESS) {
    LOG(ERROR) << "Failed to load fileindex from file1: " << file1;
    return false;
  }
  if (loader.load_fileindex(file2, index2) != QV_SUCCESS) {
    LOG(ERROR) << "Failed to load fileindex from file2: " << file2;
    return false;
  }
  const ModuleItem c1 = coverEntry(index1);
  const ModuleItem c2 = coverEntry(index2);
  LOG(INFO) << "File1 cover: key=" << c1.key << ", value=" << c1.value;
  LOG(INFO) << "File2 cover: key=" << c2.key << ", value=" << c2.value;
  // Tested before the keys are compared in general, because COVER_0 has no block to read. The last
  // pages themselves are not compared here.
  if (c1.key == "COVER_0" && c2.key == "COVER_0") {
    LOG(INFO) << "Both files use last page as cover, considered same";
    return true;
  }
  // Also catches a file with COVER_0 against one with a stored cover. Past this point both keys
  // are equal, so testing c1 alone is enough below.
  if (c1.key != c2.key) {
    LOG(INFO) << "Cover types are different: " << c1.key << " vs " << c2.key;
    return false;
  }
  if (c1.key != "COVER_1" && c1.key != "COVER_2" && c1.key != "COVER_3") {
    LOG(WARNING) << "Unknown cover type or comparison case: " << c1.key;
    return false;
  }
  std::vector<unsigned char> d1, d2;
  if (!readCover(file1, c1.value, "file1", d1) || !readCover(file2, c2.value, "file2", d2)) return false;
  if (d1.size() != d2.size()) {
    LOG(INFO) << "Cover data length is different: " << d1.size() << " vs " << d2.size();
    return false;
  }
  if (d1 != d2) {
    LOG(INFO) << "Cover data content is different, length: " << d1.size();
    return false;
  }
  LOG(INFO) << "Cover data is identical, length: " << d1.size();
  return true;
}
