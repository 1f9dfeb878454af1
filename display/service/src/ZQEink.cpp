#include "ZQEink.h"

#include <android-base/properties.h>
#include <platform/hidl/Transport.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <thread>

#include "Logo.h"
#include "SysNodes.h"
#include "VendorStorage.h"
#include "Waveform.h"
#include "zqeink_log.h"

namespace zq::hardware::zqeink::V1_0::implementation {

namespace {

constexpr char kDevManager[] = "ZQDEVMANAGERSERVICE";

// The maintain code of a mode text, or "" when the text has none.
std::string maintainCode(const std::string& mode) {
  if (mode == "On") return "1";
  if (mode == "L95") return "2";
  if (mode == "L90") return "3";
  if (mode == "L80") return "4";
  if (mode.find("STOP") != std::string::npos) return "5";
  if (mode.find("START") != std::string::npos) return "0";
  return "";
}

// A text of decimal digits only that fits a signed 64-bit number.
bool parseUseTime(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    if (v > (INT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

ZQEink::ZQEink(ServiceConfig config) : config_(std::move(config)) {
  std::string target = android::base::GetProperty("ro.boot.target.region", "UNSET");
  std::string nv = android::base::GetProperty("vendor.radio.nv.region", "UNSET");
  ZLOGD("Region info nv: %s target: %s", nv.c_str(), target.c_str());
  std::string vcom;
  if (VendorStorageRead(config_.paths.vendorStorage, NvID::EINK_VCOM, vcom)) {
    android::base::SetProperty("sys.odm.brisol.einkvcom", vcom);
  } else {
    ZLOGE("Get eink vcom error!");
  }
}

ZQEink::~ZQEink() { waitForPictureConversions(); }

bool ZQEink::admitted(uint32_t code) const {
  const char* method = IZQEink::methodName(code);
  auto rule = config_.methods.find(method);
  uid_t uid = platform::hidl::getCallingUid();
  if (rule == config_.methods.end() || rule->second.admits(uid)) return true;
  ZLOGE("Refused %s: caller uid %d pid %d is not permitted", method, static_cast<int>(uid),
        static_cast<int>(platform::hidl::getCallingPid()));
  return false;
}

bool ZQEink::Init() {
  if (!admitted(kInit)) return false;
  const std::string& node = config_.paths.vendorStorage;
  std::string psn;
  if (!VendorStorageRead(node, NvID::PSN, psn)) {
    ZLOGE("Get Psn error!");
  } else if (psn != "null") {
    android::base::SetProperty("ro.odm.brisol.psn", psn);
  }
  std::string board = android::base::GetProperty("ro.boot.hwboardid", "UNSET");
  if (board != "UNSET") VendorStorageWrite(node, NvID::HW_BOARD_ID, board);
  std::string model = android::base::GetProperty("ro.product.vendor.model", "UNSET");
  std::string stored;
  if (!VendorStorageRead(node, NvID::MODEL_NAME, stored)) {
    ZLOGE("Get modlename error!");
    VendorStorageWrite(node, NvID::MODEL_NAME, model);
  } else if (stored != model) {
    VendorStorageWrite(node, NvID::MODEL_NAME, model);
  }
  std::string display = android::base::GetProperty("ro.build.display.id", "UNSET");
  stored.clear();
  bool result = VendorStorageRead(node, NvID::DISPLAY_ID, stored);
  if (!result) {
    ZLOGE("Get diaplay id error!");
    VendorStorageWrite(node, NvID::DISPLAY_ID, display);
  } else if (stored != display) {
    VendorStorageWrite(node, NvID::DISPLAY_ID, display);
  }
  ZLOGD("ZQEink init sucess.");
  return result;
}

void ZQEink::GetVersion(string_cb hidl_cb) {
  hidl_cb(admitted(kGetVersion) ? version_ : std::string());
}

void ZQEink::ReadNVFlags(NvID id, string_cb hidl_cb) {
  if (!readableByAnyone(id) && !admitted(kReadNVFlags)) {
    hidl_cb("err");
    return;
  }
  ZLOGD("Check id: %d is valid.", static_cast<int>(id));
  ZLOGD("Check id value: %s is valid.", "");
  std::string text;
  VendorStorageRead(config_.paths.vendorStorage, id, text);
  ZLOGD("Read Value: %s, id: %d", loggableValue(id, text).c_str(), static_cast<int>(id));
  hidl_cb(text);
}

bool ZQEink::WriteNVFlags(NvID id, const std::string& value) {
  if (!admitted(kWriteNVFlags)) return false;
  std::string shown = loggableValue(id, value);
  ZLOGD("Check id: %d is valid.", static_cast<int>(id));
  ZLOGD("Check id value: %s is valid.", shown.c_str());
  ZLOGD("ZQEink write flag: %d value: %s", static_cast<int>(id), shown.c_str());
  bool ok = VendorStorageWrite(config_.paths.vendorStorage, id, value);
  if (!ok) ZLOGD("ZQEink write flag: %d value: %s error!", static_cast<int>(id), shown.c_str());
  return ok;
}

bool ZQEink::ClearNVFlags(NvID id) {
  if (!admitted(kClearNVFlags)) return false;
  ZLOGD("Check id: %d is valid.", static_cast<int>(id));
  ZLOGD("Check id value: %s is valid.", "");
  ZLOGD("Clear flag: %d", static_cast<int>(id));
  return VendorStorageClearID(config_.paths.vendorStorage, id);
}

void ZQEink::SaveBatteryUseTime() {
  if (!admitted(kSaveBatteryUseTime)) return;
  std::string stored = android::base::GetProperty("persist.sys.batt.usetime", "UNSET");
  int64_t value;
  if (stored != "UNSET" && parseUseTime(stored, &value) && value > useTimeBase_) {
    useTimeBase_ = value;
  }
  if (!VendorStorageWrite(config_.paths.vendorStorage, NvID::BATTERY_USE_TIME,
                          std::to_string(useTimeBase_))) {
    ZLOGE("write battery use time error!");
  }
}

int64_t ZQEink::GetBatteryUseTime() {
  if (!admitted(kGetBatteryUseTime)) return 0;
  // A stored total near the largest number saturates instead of wrapping.
  int64_t now = config_.clock();
  int64_t total = useTimeBase_ > INT64_MAX - now ? INT64_MAX : now + useTimeBase_;
  android::base::SetProperty("persist.sys.batt.usetime", std::to_string(total));
  ZLOGD("Get battery use time");
  return total;
}

bool ZQEink::EnableBatteryProtectMode(bool enable) {
  if (!admitted(kEnableBatteryProtectMode)) return false;
  ZLOGD("config battery protect: %d", enable ? 1 : 0);
  if (!writeSysNode(config_.paths.battProtect, enable ? "1" : "0")) {
    ZLOGE("%s", enable ? "Could not enable protect mode!!!" : "Could not disable protect mode!!!");
    return false;
  }
  return true;
}

bool ZQEink::EnableBatteryMaintainMode(bool enable) {
  if (!admitted(kEnableBatteryMaintainMode)) return false;
  ZLOGD("config battery maintain: %d", enable ? 1 : 0);
  android::base::SetProperty("persist.sys.batt.maintain", enable ? "1" : "0");
  if (!enable && !writeSysNode(config_.paths.battMaintain, "0")) {
    ZLOGE("Could not write sys node %s", "0");
  }
  return true;
}

void ZQEink::ConfigBatteryMaintainMode(const std::string& mode) {
  if (!admitted(kConfigBatteryMaintainMode)) return;
  ZLOGD("Set battery maintain mode: %s", mode.c_str());
  std::string code = maintainCode(mode);
  if (code.empty() || code == lastMaintainCode_) return;
  if (!writeSysNode(config_.paths.battMaintain, code)) {
    ZLOGE("Could not write sys node %s", code.c_str());
    return;
  }
  lastMaintainCode_ = code;
  if (code == "2") {
    Event event;
    event.type = 1;
    event.data = "2";
    sendEvent(kDevManager, event);
  }
}

bool ZQEink::RegisterEventListener(const std::string& name, const sp<IEventListener>& listener) {
  if (!admitted(kRegisterEventListener)) return false;
  ZLOGD("register event listener.");
  uid_t uid = platform::hidl::getCallingUid();
  if (name.size() > config_.listenerNameMax) {
    ZLOGE("Refused listener: caller uid %d pid %d gave a name of %zu bytes (at most %zu)",
          static_cast<int>(uid), static_cast<int>(platform::hidl::getCallingPid()), name.size(),
          config_.listenerNameMax);
    return false;
  }
  auto reserved = config_.listenerNames.find(name);
  if (reserved != config_.listenerNames.end() && !reserved->second.admits(uid)) {
    ZLOGE("Refused listener %s: caller uid %d pid %d is not permitted", name.c_str(),
          static_cast<int>(uid), static_cast<int>(platform::hidl::getCallingPid()));
    return false;
  }
  auto it = listeners_.find(name);
  if (it != listeners_.end()) {
    ZLOGD("The client has registed listener.");
    if (it->second.owner != uid) {
      ZLOGE("Listener %s belongs to uid %d, not to uid %d", name.c_str(),
            static_cast<int>(it->second.owner), static_cast<int>(uid));
    }
    return false;
  }
  size_t held = 0;
  for (const auto& entry : listeners_) held += entry.second.owner == uid ? 1 : 0;
  if (held >= config_.listenersPerCaller) {
    ZLOGE("Refused listener %s: caller uid %d pid %d holds %zu listeners already", name.c_str(),
          static_cast<int>(uid), static_cast<int>(platform::hidl::getCallingPid()), held);
    return false;
  }
  // Root and system are bounded by their own count only, so that other
  // callers filling the total cannot keep them out.
  if (!isSystemCaller(uid)) {
    size_t counted = 0;
    for (const auto& entry : listeners_) counted += isSystemCaller(entry.second.owner) ? 0 : 1;
    if (counted >= config_.listenersTotal) {
      ZLOGE("Refused listener %s: %zu listeners are registered already", name.c_str(), counted);
      return false;
    }
  }
  // The listener lives as long as the connection it came through; that
  // connection is kept open while idle for it.
  uint64_t connection = platform::hidl::getCallingConnection();
  if (connection != 0) platform::hidl::keepCallingConnection();
  listeners_.emplace(name, Listener{uid, connection, listener});
  return true;
}

void ZQEink::connectionClosed(uint64_t connection) {
  if (connection == 0) return;
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    it = it->second.connection == connection ? listeners_.erase(it) : std::next(it);
  }
}

void ZQEink::sendEvent(const std::string& name, const Event& event) {
  auto it = listeners_.find(name);
  if (it == listeners_.end() || it->second.listener == nullptr) return;
  it->second.listener->onNotify(event);
}

void ZQEink::UpdateLogoByUser(LogoID logo, const std::string& path) {
  if (!admitted(kUpdateLogoByUser)) return;
  ZLOGD("Set logo by user custom: %s", path.c_str());
  {
    std::lock_guard<std::mutex> lock(conversionsMutex_);
    ++conversions_;
  }
  ServicePaths paths = config_.paths;
  std::vector<std::string> roots = config_.pictureRoots;
  try {
    std::thread([this, logo, path, paths, roots] {
      Transfer(logo, path, paths, roots);
      std::lock_guard<std::mutex> lock(conversionsMutex_);
      if (--conversions_ == 0) conversionsDone_.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    ZLOGE("Could not start the picture conversion: %s", e.what());
    std::lock_guard<std::mutex> lock(conversionsMutex_);
    --conversions_;
  }
}

void ZQEink::waitForPictureConversions() {
  std::unique_lock<std::mutex> lock(conversionsMutex_);
  conversionsDone_.wait(lock, [this] { return conversions_ == 0; });
}

void ZQEink::ReadSysDebugFile(const std::string& path, string_cb hidl_cb) {
  std::string content;
  if (admitted(kReadSysDebugFile)) {
    readDebugFile(path, config_.debugRoots, config_.debugMaxBytes, &content);
  }
  hidl_cb(content);
}

bool ZQEink::ForceSystemSuspend(SuspendType type) {
  if (!admitted(kForceSystemSuspend)) return false;
  const char* word = nullptr;
  switch (type) {
    case SuspendType::LITE: word = "lite"; break;
    case SuspendType::DEEP: word = "deep"; break;
    case SuspendType::ULTRA: word = "ultra"; break;
  }
  bool result = false;
  if (word != nullptr) {
    if (!writeSysNode(config_.paths.memSleep, word)) {
      ZLOGE("Could not write sys node %s", word);
    } else if (!writeSysNode(config_.paths.powerState, "mem")) {
      ZLOGE("Could not write sys node %s", "mem");
    } else {
      result = true;
    }
  }
  ZLOGD("Set system force suspend: %d ret: %d", static_cast<int>(type), result ? 1 : 0);
  return result;
}

bool ZQEink::UpdateWaveFile2(const std::string& path) {
  if (!admitted(kUpdateWaveFile2)) return false;
  std::string copy = path;
  return WaveformUpdate2(copy);
}

bool ZQEink::UpdateWaveFile(const std::vector<uint8_t>& data) {
  if (!admitted(kUpdateWaveFile)) return false;
  return WaveformUpdate(data, config_.paths.waveform, waveformWriter_);
}

}  // namespace zq::hardware::zqeink::V1_0::implementation
