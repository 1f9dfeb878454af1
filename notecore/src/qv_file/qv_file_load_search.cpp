// Questions about whole pages that need no image: which pages carry
// five-star marks, whether pages, layers or stroke lists hold visible
// content and whether it is plain dark ink, how many pages are not empty,
// and whether a file holds a template. Page numbers may have gaps: pages
// are always taken from the index, never counted up to a total.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "tools/ulog.h"

namespace {

// A page module of the search could not be loaded.
constexpr int QV_ERR_PAGE_MODULE = 13;

// Asks for the five-star marks and leaves the other flags at their defaults. A fresh record is
// built per call because the loader receives a named flags variable of its own at each use.
PagefeatureReadFlag fivestar_flags() {
  PagefeatureReadFlag flags;
  flags.fivestar = true;
  return flags;
}

// The checks below read record.trails, so totalpath_trails is set together with the flags for the
// stroke block and its header.
PagefeatureReadFlag stroke_flags() {
  PagefeatureReadFlag flags;
  flags.totalpath = flags.totalpath_header = flags.totalpath_trails = true;
  return flags;
}

// A stroke that shows on the page: live, a drawing pen, not a box marker and
// not white.
bool is_content(const TrailContainer& t) {
  // The six tests must hold together. A stroke with status 0, penType 1, preNum 0 and penColor 0
  // counts; the same stroke with penColor 255, or with status -1, does not.
  return t.m_trailStatus >= 0 && t.penType != 3 && t.penType != 4 && t.penType != 9 && t.preNum != -3 &&
         t.penColor != 255;
}

// The page numbers of the index carrying five-star marks, ascending; only
// those in `wanted` when it is given. 0, 14 or 13.
int pages_with_fivestars(QvfileLoad& loader, const std::string& path, const std::vector<int>* wanted,
                         std::vector<int>& found) {
  // The index is loaded once and handed to the page reads in the loop.
  Fileindex fileindex;
  if (loader.load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex failed";
    return QV_ERR_INDEX_LOAD;
  }
  for (int page : fileindex.get_all_page_nums()) {
    // A null `wanted` lets the whole index through. The loop runs over the index, so the order of
    // `wanted` and repeats in it do not affect `found`.
    if (wanted != nullptr && std::find(wanted->begin(), wanted->end(), page) == wanted->end()) continue;
    Pagefeature record;
    PagefeatureReadFlag flags = fivestar_flags();
    // One unreadable page ends the search with 13. Pages found before it are already in `found`,
    // so a caller must look at the code before using the list.
    if (loader.load_pagefeature(path, record, fileindex, page, flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature failed";
      return QV_ERR_PAGE_MODULE;
    }
    if (!record.fivestars.empty()) found.push_back(page);
  }
  return QV_SUCCESS;
}

// The page's stroke list; false after "load_pagefeature error".
bool page_trails(QvfileLoad& loader, const std::string& path, int page, std::vector<TrailContainer>& trails) {
  Pagefeature record;
  PagefeatureReadFlag flags = stroke_flags();
  if (loader.load_pagefeature(path, record, page, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  // The record is local and ends here, so its strokes are moved out instead of copied. On the
  // failure path `trails` is left as the caller passed it.
  trails = std::move(record.trails);
  return true;
}

}  // namespace

int QvfileLoad::search_fivestars(std::string path, std::vector<int>& pages) {
  return pages_with_fivestars(*this, path, nullptr, pages);
}

int QvfileLoad::search_fivestars_with_pagelist(std::string path, std::vector<int>& pagelist,
                                               std::vector<PageContainFivestar>& found) {
  std::vector<int> pages;
  // Hits go into a local list first, so a failed search adds nothing to `found`.
  const int rc = pages_with_fivestars(*this, path, &pagelist, pages);
  if (rc != QV_SUCCESS) return rc;
  // std::unique drops equal neighbours, which is enough because the hits arrive in the index's
  // ascending order.
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  for (int page : pages) {
    // Results follow the index, not the caller's list: with pagelist {7, 3} and marks on both
    // pages, page 3 comes first. The second field is the page's place in pagelist, and the filter
    // above ensured that it is there.
    found.push_back({page, get_element_index_int(pagelist, page)});
  }
  return QV_SUCCESS;
}

int QvfileLoad::check_pages_contain_fivestar(std::string path, std::vector<int>& pages, std::vector<bool>& answers) {
  if (access(path.c_str(), F_OK) != 0) {
    LOG(ERROR) << "searching path not exist";
    return QV_ERR_NOT_EXIST_OR_OPEN;
  }
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex failed";
    return QV_ERR_INDEX_LOAD;
  }
  // Goes through the caller's pages in their own order, repeats included, so the n-th answer
  // pushed here belongs to pages[n]. After a failure the answers stop short of the pages.
  for (int page : pages) {
    Pagefeature record;
    PagefeatureReadFlag flags = fivestar_flags();
    if (load_pagefeature(path, record, fileindex, page, flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature failed";
      return QV_ERR_PAGE_MODULE;
    }
    answers.push_back(!record.fivestars.empty());
  }
  return QV_SUCCESS;
}

bool QvfileLoad::check_file_contain_style(std::string path, std::string style) {
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex failed";
    // False covers both a missing style and an index that could not be loaded; the log line is the
    // difference.
    return false;
  }
  return fileindex.is_style_exists(style);
}

bool QvfileLoad::check_trails_empty(const std::vector<TrailContainer>& trails) {
  // An empty list has no content stroke and therefore counts as empty.
  return std::none_of(trails.begin(), trails.end(), is_content);
}

bool QvfileLoad::check_page_trails_empty(std::string path, int page) {
  std::vector<TrailContainer> trails;
  // A page that cannot be read is reported as empty, so true does not prove that the page was
  // seen.
  if (!page_trails(*this, path, page, trails)) return true;
  return check_trails_empty(trails);
}

int QvfileLoad::count_nonempty_pages(std::string path) {
  QV_TIMER timer;
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return 0;
  }
  Fileindex fileindex;
  if (load_fileindex(path, fileindex) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return 0;
  }
  const std::vector<int> pages = fileindex.get_all_page_nums();
  int count = 0;
  for (int page : pages) {
    Pagefeature record;
    PagefeatureReadFlag flags = stroke_flags();
    // Unlike the five-star search, an unreadable page is logged and skipped. With pages 1, 2 and
    // 5, where 2 fails and the others hold ink, the result is 2 while the logged total is 3.
    if (load_pagefeature(path, record, fileindex, page, flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature error, page:" << page;
      continue;
    }
    if (!check_trails_empty(record.trails)) ++count;
  }
  LOG(INFO) << "count_nonempty_pages End. path:" << path << " total:" << pages.size() << " nonempty:" << count
            << " cost time:" << timer.duration();
  return count;
}

void QvfileLoad::check_trails_empty_and_color_black(const std::vector<TrailContainer>& trails, bool& empty,
                                                    bool& black) {
  // Both answers start as true, so a list with no strokes, or with nothing but pictures, comes out
  // as empty and black.
  empty = true;
  black = true;
  for (const TrailContainer& t : trails) {
    // Pictures never count.
    if (is_bitmaptrail(t) || !is_content(t)) continue;
    empty = false;
    // Pen colours 0 and 1 keep `black`. A title, link or text box clears it whatever its colour.
    if (is_linktrail(t) || is_titletrail(t) || is_textboxtrail(t) || t.penColor > 1) black = false;
    // Both flags can go from true to false but not back, so nothing later in the list can change
    // the answer.
    if (!empty && !black) return;
  }
}

void QvfileLoad::check_page_trails_empty_and_color_black(std::string path, int page, bool& empty, bool& black) {
  std::vector<TrailContainer> trails;
  if (!page_trails(*this, path, page, trails)) {
    // An unreadable page gives empty with not black. The stroke check clears `black` after it has
    // cleared `empty`, so it does not produce this pair itself.
    empty = true;
    black = false;
    return;
  }
  check_trails_empty_and_color_black(trails, empty, black);
}

bool QvfileLoad::check_layer_trails_empty(std::string path, int page, std::string layer) {
  std::vector<TrailContainer> trails;
  if (!page_trails(*this, path, page, trails)) return true;
  // The layer name is turned into its number once, and strokes of other layers are then ignored.
  // An unreadable page has already been answered as empty.
  const int number = convert_layer(layer);
  return std::none_of(trails.begin(), trails.end(),
                      [number](const TrailContainer& t) { return t.layer == number && is_content(t); });
}

bool QvfileLoad::check_pages_contain_fivestar_keyword_title(std::string path, std::vector<int>& pages,
                                                            int flag_type) {
  if (pages.empty()) return false;
  if (flag_type == 0 || flag_type == 1) {
    Fileindex fileindex;
    if (load_fileindex(path, fileindex) != QV_SUCCESS) {
      LOG(ERROR) << "load_fileindex error";
      return false;
    }
    // Titles and keywords have index keys of their own, so types 0 and 1 are answered from the
    // index without reading a page record.
    const std::string prefix = flag_type == 0 ? "TITLE_" : "KEYWORD_";
    for (int page : pages) {
      if (fileindex.fetch_modulesiis_totalnum(prefix + padding_zero_page(page, false)) > 0) {
        LOG(INFO) << (flag_type == 0 ? "find title module" : "find keyword module");
        return true;
      }
    }
    return false;
  }
  // Five-star marks are taken from the page record, so this type loads pages one by one and stops
  // at the first mark. A page that fails to load ends the search with false, even if later pages
  // carry marks.
  if (flag_type == 2) {
    for (int page : pages) {
      Pagefeature record;
      PagefeatureReadFlag flags = fivestar_flags();
      if (load_pagefeature(path, record, page, flags) != QV_SUCCESS) {
        LOG(ERROR) << "load_pagefeature error";
        return false;
      }
      if (!record.fivestars.empty()) {
        LOG(INFO) << "find five star";
        return true;
      }
    }
    return false;
  }
  LOG(ERROR) << "unknown flag_type";
  return false;
}
