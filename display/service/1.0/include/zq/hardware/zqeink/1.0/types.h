// Types of the interface package zq.hardware.zqeink@1.0 (types.hal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zq::hardware::zqeink::V1_0 {

template <typename T>
using sp = std::shared_ptr<T>;

enum class NvID : int32_t {
  DISPLAY_ID = 5,
  MODEL_NAME = 7,
  HW_BOARD_ID = 9,
  EINK_VCOM = 17,
  PSN = 19,
  BATTERY_USE_TIME = 23,
};

enum class LogoID : int32_t {
  STANDBY = 1,
  POWEROFF = 2,
};

enum class SuspendType : int32_t {
  LITE = 1,
  DEEP = 2,
  ULTRA = 3,
};

struct Event {
  uint64_t type = 0;
  std::string data;
};

}  // namespace zq::hardware::zqeink::V1_0
