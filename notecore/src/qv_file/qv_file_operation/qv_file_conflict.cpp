#include "qv_file/qv_file_operation/qv_file_conflict.h"

#include <chrono>
#include <cstdio>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "../qv_file_load_internal.h"
#include "tools/ulog.h"

namespace {

// Stage timing of the listing and the comparisons: every stage logs its own
// and the running milliseconds of a monotonic clock.
class StageClock {
 public:
  explicit StageClock(const char* operation)
      : operation_(operation), start_(Clock::now()), stage_(start_) {}
  void stage(const char* name) {
    const Clock::time_point now = Clock::now();
    LOG(INFO) << operation_ << " stage=" << name << " stage_cost_ms=" << ms(stage_, now)
              << " total_cost_ms=" << ms(start_, now);
    stage_ = now;
  }
  long long total() const { return ms(start_, Clock::now()); }

 private:
  using Clock = std::chrono::steady_clock;
  static long long ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
  }
  const char* operation_;
  Clock::time_point start_;
  Clock::time_point stage_;
};

}  // namespace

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
