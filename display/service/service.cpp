// zq.hardware.zqeink@1.0-service: serves IZQEink as instance "default" on
// one RPC thread, the main thread.
//
// The configuration is read from the file named by the environment variable
// ZQEINK_CONFIG, else from "/vendor/etc/zqeink/zqeink.conf"; without a file
// the shipped defaults apply, and a file that cannot be used (no regular
// file, too large, unreadable or malformed) is ignored with a line that says
// why.
#include <android/log.h>
#include <platform/hidl/Transport.h>
#include <zq/hardware/zqeink/1.0/IZQEinkHw.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "ServiceConfig.h"
#include "ZQEink.h"

using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;

namespace {

constexpr char kTag[] = "zq.hardware.zqeink@1.0-service";

ServiceConfig serviceConfig() {
  ServiceConfig config = zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig();
  const char* env = std::getenv("ZQEINK_CONFIG");
  std::string path = env != nullptr && env[0] != '\0'
                         ? env
                         : zq::hardware::zqeink::V1_0::implementation::kDefaultConfigPath;
  std::string error;
  if (!zq::hardware::zqeink::V1_0::implementation::loadServiceConfig(path, &config, &error)) {
    // No file at the built-in path is the usual case; a file named by the
    // setting, or anything but a missing file at the built-in path, is a fault.
    struct stat st;
    const bool usual = env == nullptr && lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    __android_log_print(usual ? ANDROID_LOG_INFO : ANDROID_LOG_ERROR, kTag,
                        "configuration not used (%s); the defaults apply", error.c_str());
  }
  return config;
}

}  // namespace

int main() {
  __android_log_print(ANDROID_LOG_INFO, kTag, "ZQeink HAL is being started.");
  platform::hidl::configureRpcThreadpool(1, true);
  auto service = std::make_shared<ZQEink>(serviceConfig());
  // A caller's listeners end with its connection.
  auto closed = [service](uint64_t connection) { service->connectionClosed(connection); };
  if (zq::hardware::zqeink::V1_0::registerAsService(service, "default", closed) != platform::hidl::OK) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Error starting the zqeink HAL.");
    return 1;
  }
  __android_log_print(ANDROID_LOG_INFO, kTag, "zqeink HAL has started successfully.");
  platform::hidl::joinRpcThreadpool();
  __android_log_print(ANDROID_LOG_INFO, kTag, "zqeink HAL is terminating.");
  service.reset();
  return 1;
}
