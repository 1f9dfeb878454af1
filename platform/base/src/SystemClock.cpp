#include <utils/SystemClock.h>

#include <time.h>

namespace android {

int64_t elapsedRealtime() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace android
