// A call's round trip through the transport stand-in (GetVersion on a served
// ZQEink in a child process), against the same call made directly and a bare
// socket-pair ping-pong of one frame's size.
#include <benchmark/benchmark.h>
#include <platform/hidl/Transport.h>
#include <platform/log_capture.h>
#include <platform/property_store.h>
#include <platform/vendor_storage_standin.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zq/hardware/zqeink/1.0/IZQEinkHw.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ZQEink.h"

namespace {

using zq::hardware::zqeink::V1_0::BpHwZQEink;
using zq::hardware::zqeink::V1_0::implementation::applyRoot;
using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;

struct Device {
  std::string root;
  pid_t server = -1;
  Device() {
    char name[] = "/tmp/zqeink_bench.XXXXXX";
    root = mkdtemp(name);
    platform::logSetEcho(false);
    platform::hidl::setSocketDirectory(root);
    platform::propertySetStoreFile(root + "/properties");
    std::filesystem::create_directories(root + "/dev");
    platform::vendorStorageStandinCreate(root + "/dev/vendor_storage");
  }
  ~Device() {
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
    }
    std::filesystem::remove_all(root);
  }
  ServiceConfig config() const {
    ServiceConfig c = defaultServiceConfig();
    applyRoot(root, &c.paths);
    return c;
  }
  std::shared_ptr<BpHwZQEink> serve() {
    server = fork();
    if (server == 0) {
      auto service = std::make_shared<ZQEink>(config());
      zq::hardware::zqeink::V1_0::registerAsService(service);
      platform::hidl::joinRpcThreadpool();
      _exit(1);
    }
    for (int i = 0; i < 1000; ++i) {
      if (auto s = BpHwZQEink::getService()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
  }
};

void BM_TransportGetVersion(benchmark::State& state) {
  Device device;
  auto s = device.serve();
  if (s == nullptr) {
    state.SkipWithError("service did not start");
    return;
  }
  for (auto _ : state) {
    s->GetVersion([](const std::string& v) { benchmark::DoNotOptimize(v.data()); });
  }
}
BENCHMARK(BM_TransportGetVersion);

void BM_DirectGetVersion(benchmark::State& state) {
  Device device;
  ZQEink s(device.config());
  for (auto _ : state) {
    s.GetVersion([](const std::string& v) { benchmark::DoNotOptimize(v.data()); });
  }
}
BENCHMARK(BM_DirectGetVersion);

// Baseline: 16 bytes there and 27 back over a socket pair between two processes.
void BM_SocketPairPingPong(benchmark::State& state) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  pid_t child = fork();
  if (child == 0) {
    char buffer[64];
    while (read(pair[1], buffer, 16) == 16) {
      if (write(pair[1], buffer, 27) != 27) break;
    }
    _exit(0);
  }
  char buffer[64] = {};
  for (auto _ : state) {
    if (write(pair[0], buffer, 16) != 16 || read(pair[0], buffer, 27) <= 0) break;
  }
  close(pair[0]);
  close(pair[1]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_SocketPairPingPong);

}  // namespace
