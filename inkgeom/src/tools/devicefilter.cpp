#include "tools/devicefilter.h"

#include <cstring>

bool isAcceptedInputDeviceName(const char* name) {
  if (name == nullptr) return false;
  // Keyboards, motion sensors and the SoC's own inputs share the i2c bus
  // with the digitiser and are told apart by these words.
  static const char* const kRejected[] = {"key", "gsensor", "rockchip"};
  for (const char* word : kRejected) {
    if (std::strstr(name, word) != nullptr) return false;
  }
  return std::strstr(name, "Wacom") != nullptr || std::strstr(name, "i2c") != nullptr;
}
