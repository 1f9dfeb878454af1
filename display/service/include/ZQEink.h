// The display service: the implementation of IZQEink.
#pragma once

#include <zq/hardware/zqeink/1.0/IZQEink.h>

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ServiceConfig.h"

namespace zq::hardware::zqeink::V1_0::implementation {

class WaveformWriter;

class ZQEink : public IZQEink {
 public:
  // Logs the region properties and mirrors the panel VCOM item into
  // "sys.odm.brisol.einkvcom".
  explicit ZQEink(ServiceConfig config = defaultServiceConfig());
  ~ZQEink() override;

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

  // Drops the listeners registered through the transport connection
  // `connection` (see platform::hidl::getCallingConnection), which has ended.
  void connectionClosed(uint64_t connection);
  // Sends `event` to the listener registered under `name`, if any.
  void sendEvent(const std::string& name, const Event& event);
  // Waits until every picture conversion started so far has ended.
  void waitForPictureConversions();
  // The writer of waveform updates (tests: a device that drops writes).
  void setWaveformWriter(WaveformWriter* writer) { waveformWriter_ = writer; }

 private:
  // True when the calling uid may call `method`; a refusal is logged.
  bool admitted(uint32_t code) const;

  struct Listener {
    uid_t owner;
    uint64_t connection;  // 0: registered in-process, never dropped
    sp<IEventListener> listener;
  };

  const ServiceConfig config_;
  std::string version_ = "v_1.0.0";
  std::string lastMaintainCode_;
  int64_t useTimeBase_ = 0;
  std::map<std::string, Listener> listeners_;
  WaveformWriter* waveformWriter_ = nullptr;

  // Picture conversions under way (they run on detached threads).
  std::mutex conversionsMutex_;
  std::condition_variable conversionsDone_;
  int conversions_ = 0;
};

}  // namespace zq::hardware::zqeink::V1_0::implementation
