#include <zq/hardware/zqeink/1.0/IZQEinkHw.h>

#include <android/log.h>
#include <unistd.h>

namespace zq::hardware::zqeink::V1_0 {

using platform::hidl::Parcel;
using platform::hidl::Status;

namespace {

constexpr char kTag[] = "ZQEink-hal";

const char* const kMethodNames[] = {
    nullptr,
    "Init",
    "GetVersion",
    "ReadNVFlags",
    "WriteNVFlags",
    "ClearNVFlags",
    "SaveBatteryUseTime",
    "GetBatteryUseTime",
    "EnableBatteryProtectMode",
    "EnableBatteryMaintainMode",
    "ConfigBatteryMaintainMode",
    "RegisterEventListener",
    "UpdateLogoByUser",
    "ReadSysDebugFile",
    "ForceSystemSuspend",
    "UpdateWaveFile2",
    "UpdateWaveFile",
};

void writeEvent(Parcel* p, const Event& event) {
  p->writeInt64(static_cast<int64_t>(event.type));
  p->writeString(event.data);
}

bool readEvent(Parcel& p, Event* event) {
  int64_t type;
  if (!p.readInt64(&type) || !p.readString(&event->data)) return false;
  event->type = static_cast<uint64_t>(type);
  return true;
}

// The service's reference to a client's listener: the callback descriptor the
// client passed. Events are sent one-way; a gone client drops them. The
// descriptor is the client's: it is closed by the transport, apart from the
// serving thread.
class BpHwEventListener : public IEventListener {
 public:
  explicit BpHwEventListener(int fd) : fd_(fd) {}
  ~BpHwEventListener() override { platform::hidl::closePassedDescriptor(fd_); }
  void onNotify(const Event& event) override {
    Parcel p;
    writeEvent(&p, event);
    (void)platform::hidl::sendOneway(fd_, kOnNotify, p);
  }

 private:
  int fd_;
};

// Reads a listener argument: a presence flag and, when present, a descriptor.
bool readListener(Parcel& in, sp<IEventListener>* listener) {
  bool present;
  if (!in.readBool(&present)) return false;
  if (!present) {
    listener->reset();
    return true;
  }
  int fd;
  if (!in.readFd(&fd)) return false;
  *listener = std::make_shared<BpHwEventListener>(fd);
  return true;
}

bool readEnum(Parcel& in, int32_t* v) { return in.readInt32(v); }

}  // namespace

const char* IZQEink::methodName(uint32_t code) {
  return code >= kFirstCode && code <= kLastCode ? kMethodNames[code] : nullptr;
}

Status dispatchZQEink(IZQEink& s, uint32_t code, Parcel& in, Parcel* out) {
  const char* name = IZQEink::methodName(code);
  if (name == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Unknown transaction code %u from uid %d pid %d",
                        code, static_cast<int>(platform::hidl::getCallingUid()),
                        static_cast<int>(platform::hidl::getCallingPid()));
    return platform::hidl::UNKNOWN_TRANSACTION;
  }
  // Arguments first, all of them; nothing runs unless they are whole.
  int32_t number = 0;
  bool flag = false;
  std::string text;
  std::vector<uint8_t> bytes;
  sp<IEventListener> listener;
  bool ok = true;
  switch (code) {
    case IZQEink::kReadNVFlags:
    case IZQEink::kClearNVFlags:
    case IZQEink::kForceSystemSuspend:
      ok = readEnum(in, &number);
      break;
    case IZQEink::kWriteNVFlags:
    case IZQEink::kUpdateLogoByUser:
      ok = readEnum(in, &number) && in.readString(&text);
      break;
    case IZQEink::kEnableBatteryProtectMode:
    case IZQEink::kEnableBatteryMaintainMode:
      ok = in.readBool(&flag);
      break;
    case IZQEink::kConfigBatteryMaintainMode:
    case IZQEink::kReadSysDebugFile:
    case IZQEink::kUpdateWaveFile2:
      ok = in.readString(&text);
      break;
    case IZQEink::kRegisterEventListener:
      ok = in.readString(&text) && readListener(in, &listener);
      break;
    case IZQEink::kUpdateWaveFile:
      ok = in.readBytes(&bytes);
      break;
    default:
      break;
  }
  if (!ok || in.bytesLeft() != 0) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Bad arguments for %s from uid %d pid %d", name,
                        static_cast<int>(platform::hidl::getCallingUid()),
                        static_cast<int>(platform::hidl::getCallingPid()));
    return platform::hidl::BAD_VALUE;
  }
  auto writeText = [out](const std::string& t) { out->writeString(t); };
  switch (code) {
    case IZQEink::kInit: out->writeBool(s.Init()); break;
    case IZQEink::kGetVersion: s.GetVersion(writeText); break;
    case IZQEink::kReadNVFlags: s.ReadNVFlags(static_cast<NvID>(number), writeText); break;
    case IZQEink::kWriteNVFlags: out->writeBool(s.WriteNVFlags(static_cast<NvID>(number), text)); break;
    case IZQEink::kClearNVFlags: out->writeBool(s.ClearNVFlags(static_cast<NvID>(number))); break;
    case IZQEink::kSaveBatteryUseTime: s.SaveBatteryUseTime(); break;
    case IZQEink::kGetBatteryUseTime: out->writeInt64(s.GetBatteryUseTime()); break;
    case IZQEink::kEnableBatteryProtectMode: out->writeBool(s.EnableBatteryProtectMode(flag)); break;
    case IZQEink::kEnableBatteryMaintainMode: out->writeBool(s.EnableBatteryMaintainMode(flag)); break;
    case IZQEink::kConfigBatteryMaintainMode: s.ConfigBatteryMaintainMode(text); break;
    case IZQEink::kRegisterEventListener: out->writeBool(s.RegisterEventListener(text, listener)); break;
    case IZQEink::kUpdateLogoByUser: s.UpdateLogoByUser(static_cast<LogoID>(number), text); break;
    case IZQEink::kReadSysDebugFile: s.ReadSysDebugFile(text, writeText); break;
    case IZQEink::kForceSystemSuspend: out->writeBool(s.ForceSystemSuspend(static_cast<SuspendType>(number))); break;
    case IZQEink::kUpdateWaveFile2: out->writeBool(s.UpdateWaveFile2(text)); break;
    case IZQEink::kUpdateWaveFile: out->writeBool(s.UpdateWaveFile(bytes)); break;
  }
  return platform::hidl::OK;
}

Status registerAsService(const sp<IZQEink>& service, const std::string& instance,
                         platform::hidl::ClosedHandler closed) {
  return platform::hidl::registerService(
      IZQEink::descriptor, instance,
      [service](uint32_t code, Parcel& in, Parcel* out) { return dispatchZQEink(*service, code, in, out); },
      std::move(closed));
}

sp<BpHwZQEink> BpHwZQEink::getService(const std::string& instance) {
  auto connection = platform::hidl::Connection::connect(IZQEink::descriptor, instance);
  if (connection == nullptr) return nullptr;
  return sp<BpHwZQEink>(new BpHwZQEink(std::move(connection)));
}

BpHwZQEink::BpHwZQEink(std::unique_ptr<platform::hidl::Connection> connection)
    : connection_(std::move(connection)) {}

bool BpHwZQEink::call(uint32_t code, const Parcel& in, Parcel* reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = connection_->transact(code, in, reply);
  return last_ == platform::hidl::OK;
}

Status BpHwZQEink::transactRaw(uint32_t code, const std::vector<uint8_t>& payload, Parcel* reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = connection_->transactRaw(code, payload, reply);
  return last_;
}

bool BpHwZQEink::callBool(uint32_t code, const Parcel& in) {
  Parcel reply;
  bool result = false;
  if (call(code, in, &reply) && !reply.readBool(&result)) result = false;
  return result;
}

std::string BpHwZQEink::callString(uint32_t code, const Parcel& in) {
  Parcel reply;
  std::string result;
  if (call(code, in, &reply) && !reply.readString(&result)) result.clear();
  return result;
}

bool BpHwZQEink::Init() { return callBool(kInit, Parcel()); }

void BpHwZQEink::GetVersion(string_cb hidl_cb) { hidl_cb(callString(kGetVersion, Parcel())); }

void BpHwZQEink::ReadNVFlags(NvID id, string_cb hidl_cb) {
  Parcel in;
  in.writeInt32(static_cast<int32_t>(id));
  hidl_cb(callString(kReadNVFlags, in));
}

bool BpHwZQEink::WriteNVFlags(NvID id, const std::string& value) {
  Parcel in;
  in.writeInt32(static_cast<int32_t>(id));
  in.writeString(value);
  return callBool(kWriteNVFlags, in);
}

bool BpHwZQEink::ClearNVFlags(NvID id) {
  Parcel in;
  in.writeInt32(static_cast<int32_t>(id));
  return callBool(kClearNVFlags, in);
}

void BpHwZQEink::SaveBatteryUseTime() {
  Parcel reply;
  call(kSaveBatteryUseTime, Parcel(), &reply);
}

int64_t BpHwZQEink::GetBatteryUseTime() {
  Parcel reply;
  int64_t result = 0;
  if (call(kGetBatteryUseTime, Parcel(), &reply) && !reply.readInt64(&result)) result = 0;
  return result;
}

bool BpHwZQEink::EnableBatteryProtectMode(bool enable) {
  Parcel in;
  in.writeBool(enable);
  return callBool(kEnableBatteryProtectMode, in);
}

bool BpHwZQEink::EnableBatteryMaintainMode(bool enable) {
  Parcel in;
  in.writeBool(enable);
  return callBool(kEnableBatteryMaintainMode, in);
}

void BpHwZQEink::ConfigBatteryMaintainMode(const std::string& mode) {
  Parcel in, reply;
  in.writeString(mode);
  call(kConfigBatteryMaintainMode, in, &reply);
}

bool BpHwZQEink::RegisterEventListener(const std::string& name, const sp<IEventListener>& listener) {
  Parcel in;
  in.writeString(name);
  std::unique_ptr<platform::hidl::CallbackHost> host;
  if (listener != nullptr) {
    host = platform::hidl::CallbackHost::create([listener](uint32_t code, Parcel& p) {
      Event event;
      if (code == IEventListener::kOnNotify && readEvent(p, &event) && p.bytesLeft() == 0) {
        listener->onNotify(event);
      }
    });
    if (host == nullptr) return false;
    in.writeBool(true);
    if (!in.writeFd(host->remoteFd())) return false;
  } else {
    in.writeBool(false);
  }
  bool result = callBool(kRegisterEventListener, in);
  if (host != nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.push_back(std::move(host));
  }
  return result;
}

void BpHwZQEink::UpdateLogoByUser(LogoID logo, const std::string& path) {
  Parcel in, reply;
  in.writeInt32(static_cast<int32_t>(logo));
  in.writeString(path);
  call(kUpdateLogoByUser, in, &reply);
}

void BpHwZQEink::ReadSysDebugFile(const std::string& path, string_cb hidl_cb) {
  Parcel in;
  in.writeString(path);
  hidl_cb(callString(kReadSysDebugFile, in));
}

bool BpHwZQEink::ForceSystemSuspend(SuspendType type) {
  Parcel in;
  in.writeInt32(static_cast<int32_t>(type));
  return callBool(kForceSystemSuspend, in);
}

bool BpHwZQEink::UpdateWaveFile2(const std::string& path) {
  Parcel in;
  in.writeString(path);
  return callBool(kUpdateWaveFile2, in);
}

bool BpHwZQEink::UpdateWaveFile(const std::vector<uint8_t>& data) {
  Parcel in;
  in.writeBytes(data);
  return callBool(kUpdateWaveFile, in);
}

}  // namespace zq::hardware::zqeink::V1_0
