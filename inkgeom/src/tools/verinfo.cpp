/*
 * Reports how the library was built: a log line with compile time, OpenCV version and branch, and
 * the compile date as text in two layouts. Both date getters go through the same once-only fill,
 * so the static buffers are complete before a pointer to them is returned. Callers must not free
 * those pointers.
 */
#include "tools/verinfo.h"

#include <opencv2/core/version.hpp>

#include <cstring>
#include <mutex>

#include "tools/ulog.h"

#ifndef INKGEOM_BRANCH
// Stands in when the build does not define a branch name.
#define INKGEOM_BRANCH "libnew"
#endif

const char* RECOGNITION_LIB_INFO =
    "libinkgeom version: 2022-12-16-01, contour finder works on packed bits";

namespace {

char g_dateDashed[11];
char g_dateCompact[9];
std::once_flag g_dateOnce;

// __DATE__ is "Mmm dd yyyy" with a blank-padded day; the digits are copied
// as they stand.
void fillDates() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* date = __DATE__;
  int month = 1;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(date, kMonths[i], 3) == 0) month = i + 1;
  }
  // Ordered as year, month, day. A day of " 3" in March gives the month digits 0, 3 and the day
  // digits 0, 3.
  const char digits[8] = {date[7], date[8], date[9], date[10],
                          static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10),
                          date[4] == ' ' ? '0' : date[4], date[5]};
  // Both layouts are cut from the same eight digits: year at 0, month at 4, day at 6.
  std::memcpy(g_dateCompact, digits, 8);
  g_dateCompact[8] = '\0';
  std::memcpy(g_dateDashed, digits, 4);
  g_dateDashed[4] = '-';
  std::memcpy(g_dateDashed + 5, digits + 4, 2);
  g_dateDashed[7] = '-';
  std::memcpy(g_dateDashed + 8, digits + 6, 2);
  g_dateDashed[10] = '\0';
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
