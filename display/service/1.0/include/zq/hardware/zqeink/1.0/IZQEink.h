// Interface zq.hardware.zqeink@1.0::IZQEink (IZQEink.hal). Methods are in
// transaction-code order; string results are handed to the result callback,
// called exactly once before the method returns.
#pragma once

#include <zq/hardware/zqeink/1.0/IEventListener.h>
#include <zq/hardware/zqeink/1.0/types.h>

#include <functional>
#include <vector>

namespace zq::hardware::zqeink::V1_0 {

struct IZQEink {
  static constexpr const char* descriptor = "zq.hardware.zqeink@1.0::IZQEink";
  enum Code : uint32_t {
    kInit = 1,
    kGetVersion,
    kReadNVFlags,
    kWriteNVFlags,
    kClearNVFlags,
    kSaveBatteryUseTime,
    kGetBatteryUseTime,
    kEnableBatteryProtectMode,
    kEnableBatteryMaintainMode,
    kConfigBatteryMaintainMode,
    kRegisterEventListener,
    kUpdateLogoByUser,
    kReadSysDebugFile,
    kForceSystemSuspend,
    kUpdateWaveFile2,
    kUpdateWaveFile,
  };
  static constexpr uint32_t kFirstCode = kInit;
  static constexpr uint32_t kLastCode = kUpdateWaveFile;
  // The method's name, or null for a code no method has.
  static const char* methodName(uint32_t code);

  using string_cb = std::function<void(const std::string&)>;

  virtual ~IZQEink() = default;
  virtual bool Init() = 0;
  virtual void GetVersion(string_cb hidl_cb) = 0;
  virtual void ReadNVFlags(NvID id, string_cb hidl_cb) = 0;
  virtual bool WriteNVFlags(NvID id, const std::string& value) = 0;
  virtual bool ClearNVFlags(NvID id) = 0;
  virtual void SaveBatteryUseTime() = 0;
  virtual int64_t GetBatteryUseTime() = 0;
  virtual bool EnableBatteryProtectMode(bool enable) = 0;
  virtual bool EnableBatteryMaintainMode(bool enable) = 0;
  virtual void ConfigBatteryMaintainMode(const std::string& mode) = 0;
  virtual bool RegisterEventListener(const std::string& name, const sp<IEventListener>& listener) = 0;
  virtual void UpdateLogoByUser(LogoID logo, const std::string& path) = 0;
  virtual void ReadSysDebugFile(const std::string& path, string_cb hidl_cb) = 0;
  virtual bool ForceSystemSuspend(SuspendType type) = 0;
  virtual bool UpdateWaveFile2(const std::string& path) = 0;
  virtual bool UpdateWaveFile(const std::vector<uint8_t>& data) = 0;
};

}  // namespace zq::hardware::zqeink::V1_0
