#include "ServiceConfig.h"

#include <gtest/gtest.h>
#include <platform/hidl/Transport.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZQEink.h"
#include "support/service_fixture.h"

// A sanitizer reserves address space of its own: no limit on it then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CONFIGTEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CONFIGTEST_SANITIZED 1
#endif
#endif

namespace {

using zq::hardware::zqeink::V1_0::NvID;
using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::kConfigMaxBytes;
using zq::hardware::zqeink::V1_0::implementation::loadServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

class ServiceConfigTest : public ServiceFixture {
 protected:
  // `base` with the lines read over it from a file.
  ServiceConfig loaded(const std::string& lines, ServiceConfig base = defaultServiceConfig()) {
    writeText(path("/c.conf"), lines);
    std::string error;
    EXPECT_TRUE(loadServiceConfig(path("/c.conf"), &base, &error)) << error;
    return base;
  }
  // Whether `uid` may call the method (a method without a rule is open).
  static bool mayCall(const ServiceConfig& c, const std::string& method, uid_t uid) {
    auto rule = c.methods.find(method);
    return rule == c.methods.end() || rule->second.admits(uid);
  }
  // Whether `uid` may register the listener name (a name without a rule is open).
  static bool mayListen(const ServiceConfig& c, const std::string& name, uid_t uid) {
    auto rule = c.listenerNames.find(name);
    return rule == c.listenerNames.end() || rule->second.admits(uid);
  }
};

TEST_F(ServiceConfigTest, SettingsAreRead) {
  writeText(path("/c.conf"),
            "# test device\n"
            "root /tmp/dev\n"
            "path waveform /dev/block/wf   # moved\n"
            "allow GetVersion 10001 10002\n"
            "allow UpdateWaveFile *\n"
            "listener CLIENT 10003\n"
            "debug_root /sys/kernel/debug\n"
            "debug_root /proc/sys\n"
            "debug_max_bytes 4096\n"
            "picture_root /data/media/0/Pictures\n"
            "listener_limits 32 4 40\n");
  ServiceConfig c = defaultServiceConfig();
  std::string error;
  ASSERT_TRUE(loadServiceConfig(path("/c.conf"), &c, &error)) << error;
  EXPECT_EQ(c.paths.waveform, "/tmp/dev/dev/block/wf");
  EXPECT_EQ(c.paths.vendorStorage, "/tmp/dev/dev/vendor_storage");
  EXPECT_TRUE(mayCall(c, "GetVersion", 10002));
  EXPECT_TRUE(mayCall(c, "GetVersion", 0));
  EXPECT_TRUE(mayCall(c, "UpdateWaveFile", 12345));
  EXPECT_FALSE(mayCall(c, "WriteNVFlags", 12345));
  EXPECT_TRUE(mayListen(c, "CLIENT", 10003));
  EXPECT_EQ(c.debugRoots, (std::vector<std::string>{"/sys/kernel/debug", "/proc/sys"}));
  EXPECT_EQ(c.debugMaxBytes, 4096u);
  EXPECT_EQ(c.pictureRoots, (std::vector<std::string>{"/data/media/0/Pictures"}));
  EXPECT_EQ(c.listenerNameMax, 32u);
  EXPECT_EQ(c.listenersPerCaller, 4u);
  EXPECT_EQ(c.listenersTotal, 40u);
}

// Each line adds its uids to the shipped table: root and system keep what
// the table gives them, methods open to anyone stay open, and a name the
// table leaves open is reserved for root, system and the uids named.
TEST_F(ServiceConfigTest, LinesAddCallersToTheShippedTable) {
  constexpr uid_t kNamed = 10050, kOther = 10051;
  struct Case {
    const char* lines;
    const char* method;    // a method, or null for the listener name
    const char* listener;  // the listener name when `method` is null
    bool named, other;     // admitted: the uid the lines name, another app
  } cases[] = {
      {"allow WriteNVFlags 10050\nallow ReadNVFlags 10050\nallow EnableBatteryProtectMode 10050\n",
       "WriteNVFlags", nullptr, true, false},
      {"allow WriteNVFlags 10050\nallow ReadNVFlags 10050\nallow EnableBatteryProtectMode 10050\n",
       "ReadNVFlags", nullptr, true, false},
      {"allow WriteNVFlags 10050\nallow ReadNVFlags 10050\nallow EnableBatteryProtectMode 10050\n",
       "EnableBatteryProtectMode", nullptr, true, false},
      {"allow GetVersion 10050\n", "GetVersion", nullptr, true, true},
      {"allow RegisterEventListener 10050\n", "RegisterEventListener", nullptr, true, true},
      {"allow UpdateWaveFile *\n", "UpdateWaveFile", nullptr, true, true},
      {"allow Init 10050\nallow Init 10052\n", "Init", nullptr, true, false},
      {"listener ZQDEVMANAGERSERVICE 10050\n", nullptr, "ZQDEVMANAGERSERVICE", true, false},
      {"listener CLIENT 10050\n", nullptr, "CLIENT", true, false},
      {"listener CLIENT *\n", nullptr, "CLIENT", true, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.lines);
    const ServiceConfig c = loaded(t.lines);
    auto admits = [&](uid_t uid) {
      return t.method != nullptr ? mayCall(c, t.method, uid) : mayListen(c, t.listener, uid);
    };
    EXPECT_TRUE(admits(0));
    EXPECT_TRUE(admits(1000));
    EXPECT_EQ(admits(kNamed), t.named);
    EXPECT_EQ(admits(kOther), t.other);
  }
  // Two lines for one method both count.
  const ServiceConfig c = loaded("allow Init 10050\nallow Init 10052\n");
  EXPECT_TRUE(mayCall(c, "Init", 10052));
  // The other methods keep the shipped rule.
  EXPECT_FALSE(mayCall(c, "WriteNVFlags", kNamed));
  EXPECT_TRUE(mayCall(c, "WriteNVFlags", 1000));
}

// The service under those lines, called as root, system, the uid named and
// another app.
TEST_F(ServiceConfigTest, TheServiceAdmitsWhomTheShippedTableAndTheLinesName) {
  putItem(19, "SN-7");
  const ServiceConfig c = loaded(
      "allow WriteNVFlags 10050\n"
      "allow ReadNVFlags 10050\n"
      "allow EnableBatteryProtectMode 10050\n"
      "allow GetVersion 10050\n"
      "listener ZQDEVMANAGERSERVICE 10050\n",
      config());
  for (uid_t uid : {0u, 1000u, 10050u, 10051u}) {
    SCOPED_TRACE(uid);
    const bool admitted = uid != 10051;
    ZQEink s(c);
    platform::hidl::ScopedCallingIdentity as(uid, 300);
    EXPECT_EQ(s.WriteNVFlags(NvID::MODEL_NAME, "R8Q"), admitted);
    EXPECT_EQ(zqtest::handedBack([&](auto cb) { s.ReadNVFlags(NvID::PSN, cb); }), admitted ? "SN-7" : "err");
    EXPECT_EQ(s.EnableBatteryProtectMode(true), admitted);
    EXPECT_EQ(zqtest::handedBack([&](auto cb) { s.GetVersion(cb); }), "v_1.0.0");
    EXPECT_EQ(s.RegisterEventListener("ZQDEVMANAGERSERVICE", nullptr), admitted);
  }
}

TEST_F(ServiceConfigTest, MalformedFilesChangeNothing) {
  const char* files[] = {
      "path nowhere /x\n",         "allow GetVersion\n",       "allow GetVersion -1\n",
      "allow NoSuchMethod 1000\n", "debug_max_bytes lots\n",   "root\n",
      "unknown setting\n",         "debug_max_bytes 999999999999\n",
      "listener_limits 32 4\n",   "listener_limits 0 4 40\n",  "listener ZQDEVMANAGERSERVICE\n",
      "listener X 1 -2\n",
  };
  for (const char* text : files) {
    writeText(path("/bad.conf"), std::string("allow GetVersion 1\n") + text);
    ServiceConfig c = defaultServiceConfig();
    std::string error;
    EXPECT_FALSE(loadServiceConfig(path("/bad.conf"), &c, &error)) << text;
    EXPECT_EQ(error, path("/bad.conf") + ":2: malformed setting") << text;
    EXPECT_EQ(c.methods.count("GetVersion"), 0u) << text;
  }
  ServiceConfig c = defaultServiceConfig();
  std::string error;
  EXPECT_FALSE(loadServiceConfig(path("/none.conf"), &c, &error));
  EXPECT_EQ(error, path("/none.conf") + ": cannot be read (No such file or directory)");
}

// What loading a file over the defaults gave: whether the load returned
// within the deadline, its result and error, and whether the file's
// "allow Init 10050" line took effect.
struct LoadOutcome {
  bool returned = false;
  bool loaded = false;
  bool applied = false;
  std::string error;
};

// Loads the file in a child process, so that a load that blocks or runs away
// fails the test at the deadline instead of holding it. The child's address
// space is bounded (unless a sanitizer reserves its own) so that a runaway
// read ends in the child, not in the machine's memory.
LoadOutcome loadInChild(const std::string& file) {
  constexpr int kDeadlineMs = 30000;
  LoadOutcome outcome;
  int out[2];
  if (pipe(out) != 0) return outcome;
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
#if !defined(CONFIGTEST_SANITIZED)
    rlimit memory{1ul << 30, 1ul << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    ServiceConfig c = defaultServiceConfig();
    std::string error;
    const bool loaded = loadServiceConfig(file, &c, &error);
    auto rule = c.methods.find("Init");
    const bool applied = rule != c.methods.end() && rule->second.admits(10050);
    std::string report = std::string(loaded ? "1" : "0") + (applied ? "1" : "0") + error;
    (void)!write(out[1], report.data(), report.size());
    _exit(0);
  }
  close(out[1]);
  std::string report;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count()) + 1) != 1) break;
    char buffer[4096];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      outcome.returned = n == 0 && report.size() >= 2;
      break;
    }
    report.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (outcome.returned) {
    outcome.loaded = report[0] == '1';
    outcome.applied = report[1] == '1';
    outcome.error = report.substr(2);
  }
  return outcome;
}

// Whatever is at the configuration path, the load returns at once: a regular
// file of at most kConfigMaxBytes is read; anything else (nothing, a FIFO
// without a writer, a folder, a device, a larger file) leaves the defaults
// with an error that says why.
TEST_F(ServiceConfigTest, OnlyARegularFileUpToTheCapIsRead) {
  const std::string line = "allow Init 10050\n";
  // `line`, then comment lines up to `size` bytes in all.
  auto padded = [&](size_t size) {
    std::string text = line;
    while (text.size() < size) {
      std::string comment = "#" + std::string(std::min<size_t>(size - text.size(), 80) - 1, 'x');
      comment.back() = '\n';
      text += comment;
    }
    return text;
  };
  writeText(path("/valid.conf"), line);
  writeText(path("/at_cap.conf"), padded(kConfigMaxBytes));
  writeText(path("/over_cap.conf"), padded(kConfigMaxBytes + 1));
  ASSERT_EQ(std::filesystem::file_size(path("/at_cap.conf")), kConfigMaxBytes);
  ASSERT_EQ(mkfifo(path("/fifo.conf").c_str(), 0600), 0);
  std::filesystem::create_directory(path("/folder.conf"));
  writeText(path("/sparse.conf"), "");
  std::filesystem::resize_file(path("/sparse.conf"), 2 * kConfigMaxBytes);
  const std::string tooLarge = ": larger than " + std::to_string(kConfigMaxBytes) + " bytes";
  struct Case {
    std::string file;
    std::string error;  // empty: read and applied
  } cases[] = {
      {path("/valid.conf"), ""},
      {path("/at_cap.conf"), ""},
      {path("/none.conf"), path("/none.conf") + ": cannot be read (No such file or directory)"},
      {path("/fifo.conf"), path("/fifo.conf") + ": not a regular file"},
      {path("/folder.conf"), path("/folder.conf") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {path("/sparse.conf"), path("/sparse.conf") + tooLarge},
      {path("/over_cap.conf"), path("/over_cap.conf") + tooLarge},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.file);
    const LoadOutcome got = loadInChild(t.file);
    EXPECT_TRUE(got.returned);
    EXPECT_EQ(got.loaded, t.error.empty());
    EXPECT_EQ(got.applied, t.error.empty());
    EXPECT_EQ(got.error, t.error);
  }
}

}  // namespace
