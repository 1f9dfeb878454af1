// Interface zq.hardware.zqeink@1.0::IEventListener (IEventListener.hal).
#pragma once

#include <zq/hardware/zqeink/1.0/types.h>

namespace zq::hardware::zqeink::V1_0 {

struct IEventListener {
  static constexpr const char* descriptor = "zq.hardware.zqeink@1.0::IEventListener";
  enum : uint32_t { kOnNotify = 1 };  // one-way
  virtual ~IEventListener() = default;
  virtual void onNotify(const Event& event) = 0;
};

}  // namespace zq::hardware::zqeink::V1_0
