// A call's round trip through the transport stand-in (GetVersion on a served
// ZQEink in a child process), against the same call made directly and a bare
// socket-pair ping-pong of one frame's size; and the same round trip while
// other callers hold stalled connections (a frame header begun, never ended).
#include <benchmark/benchmark.h>
#include <platform/hidl/Transport.h>
#include <platform/log_capture.h>
#include <platform/property_store.h>
#include <platform/vendor_storage_standin.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zq/hardware/zqeink/1.0/IZQEinkHw.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
      if (auto s = BpHwZQEink::getService()) {
        // Callers of other uids reach the socket too.
        chmod(root.c_str(), 0711);
        chmod(platform::hidl::socketPath(zq::hardware::zqeink::V1_0::IZQEink::descriptor, "default").c_str(), 0777);
        return s;
      }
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

// Processes that hold stalled connections to the service: each has its own
// uid (20000 + its number) when the benchmark runs as root, else the
// benchmark's, and keeps up to 10 connections that have sent 7 of a frame
// header's 16 bytes. On each byte read from its pipe it closes them and opens
// fresh ones, then answers with one byte.
class Stallers {
 public:
  explicit Stallers(int connections) {
    for (int n = 0; connections > 0; ++n, connections -= kEach) {
      int command[2], answer[2];
      if (pipe(command) != 0 || pipe(answer) != 0) return;
      pid_t child = fork();
      if (child == 0) {
        close(command[1]);
        close(answer[0]);
        if (getuid() == 0 && setuid(static_cast<uid_t>(20000 + n)) != 0) _exit(2);
        stall(std::min(connections, kEach), command[0], answer[1]);
      }
      close(command[0]);
      close(answer[1]);
      children_.push_back({child, command[1], answer[0]});
    }
  }
  ~Stallers() {
    for (const Child& c : children_) {
      close(c.command);
      close(c.answer);
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
  }
  // Replaces every stalled connection with a fresh one; false when a child failed.
  bool restall() {
    char go = 's';
    for (const Child& c : children_) {
      if (write(c.command, &go, 1) != 1) return false;
    }
    for (const Child& c : children_) {
      char done;
      if (read(c.answer, &done, 1) != 1 || done != 'y') return false;
    }
    return true;
  }

 private:
  static constexpr int kEach = 10;
  struct Child {
    pid_t pid;
    int command;
    int answer;
  };
  [[noreturn]] static void stall(int count, int command, int answer) {
    std::vector<std::unique_ptr<platform::hidl::Connection>> held;
    const uint8_t header[7] = {'H', 'W', 'C', 'L', 2, 0, 0};
    char go;
    while (read(command, &go, 1) == 1) {
      held.clear();
      bool ok = true;
      for (int i = 0; i < count && ok; ++i) {
        auto c = platform::hidl::Connection::connect(
            zq::hardware::zqeink::V1_0::IZQEink::descriptor, "default");
        ok = c != nullptr && send(c->fd(), header, sizeof header, MSG_NOSIGNAL) == sizeof header;
        held.push_back(std::move(c));
      }
      char done = ok ? 'y' : 'n';
      if (write(answer, &done, 1) != 1) break;
    }
    _exit(0);
  }
  std::vector<Child> children_;
};

// One GetVersion round trip, timed alone, with range(0) stalled connections
// freshly opened before it by other callers (their set-up is not timed).
void BM_TransportGetVersionStalled(benchmark::State& state) {
  Device device;
  auto s = device.serve();
  if (s == nullptr) {
    state.SkipWithError("service did not start");
    return;
  }
  Stallers stallers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    bool ready = stallers.restall();
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("stalled connections could not be opened");
      break;
    }
    std::string version;
    s->GetVersion([&version](const std::string& v) { version = v; });
    if (version != "v_1.0.0") {
      state.SkipWithError("GetVersion failed");
      break;
    }
  }
}
BENCHMARK(BM_TransportGetVersionStalled)->Arg(0)->Arg(100)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
