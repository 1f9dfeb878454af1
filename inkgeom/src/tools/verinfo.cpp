#include "tools/verinfo.h"

#include <opencv2/core/version.hpp>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "tools/ulog.h"

#ifndef INKGEOM_BRANCH
#define INKGEOM_BRANCH "libnew"
#endif

const char* RECOGNITION_LIB_INFO =
    "libinkgeom version: 2022-12-16-01, contour finder works on packed bits";

namespace {

char g_dateDashed[11];
char g_dateCompact[9];
std::once_flag g_dateOnce;

// __DATE__ is "Mmm dd yyyy" with a blank-padded day.
void fillDates() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* date = __DATE__;
  int month = 1;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(date, kMonths[i], 3) == 0) month = i + 1;
  }
  int day = 0;
  int year = 0;
  std::sscanf(date + 4, "%d %d", &day, &year);
  std::snprintf(g_dateDashed, sizeof g_dateDashed, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
  std::snprintf(g_dateCompact, sizeof g_dateCompact, "%04d%02d%02d", year % 10000, month % 100, day % 100);
}

}  // namespace

void showLibRecgVersion() {
  LOG(INFO) << "lib compile data is " << __DATE__ << " " << __TIME__ << ", cv " << CV_VERSION
            << ", branch " << INKGEOM_BRANCH;
}

const char* get_compiled_date_yyyy_mm_dd() {
  std::call_once(g_dateOnce, fillDates);
  return g_dateDashed;
}

const char* get_compiled_date_yyyymmdd() {
  std::call_once(g_dateOnce, fillDates);
  return g_dateCompact;
}
