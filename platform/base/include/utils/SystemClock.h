// Stand-in for the system clock of the Android utilities library.
#pragma once

#include <cstdint>

namespace android {

// Milliseconds since boot, time spent suspended included.
int64_t elapsedRealtime();

}  // namespace android
