#include "ServiceConfig.h"

#include <gtest/gtest.h>
#include <platform/hidl/Transport.h>

#include <memory>
#include <string>
#include <vector>

#include "ZQEink.h"
#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::NvID;
using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;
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
  EXPECT_EQ(error, path("/none.conf") + ": cannot be read");
}

}  // namespace
