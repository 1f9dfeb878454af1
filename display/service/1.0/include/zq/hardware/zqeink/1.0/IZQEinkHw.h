// The interface package over the transport: the service side (a stub that
// decodes each call and answers it from an IZQEink, and the proxy through
// which the service reaches a client's listener) and the client side (a proxy
// that makes every IZQEink method a call to the registered service).
#pragma once

#include <platform/hidl/Parcel.h>
#include <platform/hidl/Transport.h>
#include <zq/hardware/zqeink/1.0/IZQEink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zq::hardware::zqeink::V1_0 {

// Decodes one call to `service` and writes its results. A code no method has
// gives UNKNOWN_TRANSACTION, arguments that are short, malformed or followed
// by stray bytes give BAD_VALUE; both are logged and call nothing.
platform::hidl::Status dispatchZQEink(IZQEink& service, uint32_t code, platform::hidl::Parcel& in,
                                      platform::hidl::Parcel* out);

// Registers `service` with the transport under IZQEink's descriptor;
// `closed` hears of every caller's connection that ended.
platform::hidl::Status registerAsService(const sp<IZQEink>& service,
                                         const std::string& instance = "default",
                                         platform::hidl::ClosedHandler closed = nullptr);

// Client proxy of a registered IZQEink.
class BpHwZQEink : public IZQEink {
 public:
  static sp<BpHwZQEink> getService(const std::string& instance = "default");

  bool Init() override;
  void GetVersion(string_cb hidl_cb) override;
  void ReadNVFlags(NvID id, string_cb hidl_cb) override;
  bool WriteNVFlags(NvID id, const std::string& value) override;
  bool ClearNVFlags(NvID id) override;
  void SaveBatteryUseTime() override;
  int64_t GetBatteryUseTime() override;
  bool EnableBatteryProtectMode(bool enable) override;
  bool EnableBatteryMaintainMode(bool enable) override;
  void ConfigBatteryMaintainMode(const std::string& mode) override;
  bool RegisterEventListener(const std::string& name, const sp<IEventListener>& listener) override;
  void UpdateLogoByUser(LogoID logo, const std::string& path) override;
  void ReadSysDebugFile(const std::string& path, string_cb hidl_cb) override;
  bool ForceSystemSuspend(SuspendType type) override;
  bool UpdateWaveFile2(const std::string& path) override;
  bool UpdateWaveFile(const std::vector<uint8_t>& data) override;

  // Transport status of the last call (OK unless the transport or the stub refused it).
  platform::hidl::Status lastStatus() const { return last_; }
  // A raw call, for tests of malformed requests.
  platform::hidl::Status transactRaw(uint32_t code, const std::vector<uint8_t>& payload,
                                     platform::hidl::Parcel* reply);

 private:
  explicit BpHwZQEink(std::unique_ptr<platform::hidl::Connection> connection);
  // Sends the call; false when the transport failed (the results then stay default).
  bool call(uint32_t code, const platform::hidl::Parcel& in, platform::hidl::Parcel* reply);
  bool callBool(uint32_t code, const platform::hidl::Parcel& in);
  std::string callString(uint32_t code, const platform::hidl::Parcel& in);

  std::mutex mutex_;
  std::unique_ptr<platform::hidl::Connection> connection_;
  platform::hidl::Status last_ = platform::hidl::OK;
  // Hosts of the listeners this client registered; they live with the proxy.
  std::vector<std::unique_ptr<platform::hidl::CallbackHost>> listeners_;
};

}  // namespace zq::hardware::zqeink::V1_0
