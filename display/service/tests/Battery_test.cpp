#include <android/log.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZQEink.h"
#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::Event;
using zq::hardware::zqeink::V1_0::IEventListener;
using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

using zqtest::RecordingListener;

class BatteryTest : public ServiceFixture {
 protected:
  ServiceConfig clocked() {
    ServiceConfig c = config();
    c.clock = [this] { return now_; };
    return c;
  }
  std::string maintainNode() { return readText(path("/sys/class/power_supply/battery/batt_maintain")); }
  int64_t now_ = 5000;
};

TEST_F(BatteryTest, UseTimeBaseAndProperty) {
  struct Case {
    const char* what;
    const char* stored;  // persist.sys.batt.usetime before SaveBatteryUseTime, null: missing
    const char* item;    // item 23 afterwards
    int64_t total;       // GetBatteryUseTime afterwards
  } cases[] = {
      {"missing", nullptr, "0", 5000},
      {"number", "70000", "70000", 75000},
      {"letter", "12a", "0", 5000},
      {"minus sign", "-5", "0", 5000},
      {"too many digits", "99999999999999999999", "0", 5000},
      {"near the largest", "9223372036854770000", "9223372036854770000", 9223372036854775000},
      {"largest saturates", "9223372036854775807", "9223372036854775807", INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(path("/properties/store"), "");
    if (c.stored != nullptr) setProperty("persist.sys.batt.usetime", c.stored);
    ZQEink s(clocked());
    s.SaveBatteryUseTime();
    std::string v;
    ASSERT_TRUE(item(23, &v));
    EXPECT_EQ(v, c.item);
    EXPECT_EQ(s.GetBatteryUseTime(), c.total);
    EXPECT_EQ(property("persist.sys.batt.usetime"), std::to_string(c.total));
  }
}

TEST_F(BatteryTest, GetBeforeSaveOverwritesThePersistedTotal) {
  setProperty("persist.sys.batt.usetime", "100000");
  ZQEink s(clocked());
  clearLog();
  EXPECT_EQ(s.GetBatteryUseTime(), 5000);
  EXPECT_EQ(property("persist.sys.batt.usetime"), "5000");
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Get battery use time"));
  // Save after get raises the base to that total, so time since boot counts twice.
  s.SaveBatteryUseTime();
  now_ = 6000;
  EXPECT_EQ(s.GetBatteryUseTime(), 11000);
}

TEST_F(BatteryTest, FailedUseTimeWriteIsLoggedAndTheBaseStays) {
  setProperty("persist.sys.batt.usetime", "700");
  std::filesystem::remove(path("/dev/vendor_storage"));
  ZQEink s(clocked());
  s.SaveBatteryUseTime();
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "write battery use time error!"));
  EXPECT_EQ(s.GetBatteryUseTime(), 5700);
}

TEST_F(BatteryTest, ProtectModeWritesTheNode) {
  struct Case {
    bool enable;
    bool nodePresent;
    bool result;
    const char* node;
    const char* log;
  } cases[] = {
      {true, true, true, "1", "config battery protect: 1"},
      {false, true, true, "0", "config battery protect: 0"},
      {true, false, false, nullptr, "Could not enable protect mode!!!"},
      {false, false, false, nullptr, "Could not disable protect mode!!!"},
  };
  std::string node = path("/sys/class/power_supply/battery/batt_protect");
  for (const Case& c : cases) {
    std::filesystem::remove(node);
    if (c.nodePresent) writeText(node, "");
    // A node the service cannot open for writing: a folder in its place.
    if (!c.nodePresent) std::filesystem::create_directory(node);
    ZQEink s(config());
    clearLog();
    EXPECT_EQ(s.EnableBatteryProtectMode(c.enable), c.result);
    EXPECT_GE(logCount(c.log), 1) << c.log;
    if (c.node != nullptr) {
      EXPECT_EQ(readText(node), c.node);
    }
    std::filesystem::remove_all(node);
  }
}

TEST_F(BatteryTest, MaintainModeSetsThePropertyAndOnDisableTheNode) {
  ZQEink s(config());
  writeText(path("/sys/class/power_supply/battery/batt_maintain"), "3");
  EXPECT_TRUE(s.EnableBatteryMaintainMode(true));
  EXPECT_EQ(property("persist.sys.batt.maintain"), "1");
  EXPECT_EQ(maintainNode(), "3");
  EXPECT_TRUE(s.EnableBatteryMaintainMode(false));
  EXPECT_EQ(property("persist.sys.batt.maintain"), "0");
  EXPECT_EQ(maintainNode(), "0");
  std::filesystem::remove(path("/sys/class/power_supply/battery/batt_maintain"));
  std::filesystem::create_directory(path("/sys/class/power_supply/battery/batt_maintain"));
  clearLog();
  EXPECT_TRUE(s.EnableBatteryMaintainMode(false));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Could not write sys node 0"));
}

TEST_F(BatteryTest, ConfigMaintainModeMapsTextsToCodes) {
  struct Case {
    const char* mode;
    const char* code;  // null: nothing written
  } cases[] = {
      {"On", "1"},   {"L95", "2"}, {"L90", "3"},          {"L80", "4"},
      {"xSTOPx", "5"}, {"START now", "0"}, {"START STOP", "5"}, {"on", nullptr},
      {"L70", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    ZQEink s(config());
    writeText(path("/sys/class/power_supply/battery/batt_maintain"), "untouched");
    clearLog();
    s.ConfigBatteryMaintainMode(c.mode);
    EXPECT_EQ(maintainNode(), c.code != nullptr ? c.code : "untouched") << c.mode;
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, std::string("Set battery maintain mode: ") + c.mode));
  }
}

TEST_F(BatteryTest, CodeTwoIsSentOnceToTheDeviceManager) {
  ZQEink s(config());
  auto manager = std::make_shared<RecordingListener>();
  auto other = std::make_shared<RecordingListener>();
  ASSERT_TRUE(s.RegisterEventListener("ZQDEVMANAGERSERVICE", manager));
  ASSERT_TRUE(s.RegisterEventListener("zqdevmanagerservice", other));
  s.ConfigBatteryMaintainMode("L95");
  s.ConfigBatteryMaintainMode("L95");
  ASSERT_EQ(manager->events.size(), 1u);
  EXPECT_EQ(manager->events[0].type, 1u);
  EXPECT_EQ(manager->events[0].data, "2");
  EXPECT_TRUE(other->events.empty());
  // Disabling writes "0" but keeps the remembered code, so "L95" writes nothing.
  EXPECT_TRUE(s.EnableBatteryMaintainMode(false));
  s.ConfigBatteryMaintainMode("L95");
  EXPECT_EQ(maintainNode(), "0");
  EXPECT_EQ(manager->events.size(), 1u);
}

TEST_F(BatteryTest, FailedMaintainWriteSendsNothingAndIsRetried) {
  ZQEink s(config());
  auto manager = std::make_shared<RecordingListener>();
  ASSERT_TRUE(s.RegisterEventListener("ZQDEVMANAGERSERVICE", manager));
  std::string node = path("/sys/class/power_supply/battery/batt_maintain");
  std::filesystem::remove(node);
  std::filesystem::create_directory(node);
  s.ConfigBatteryMaintainMode("L95");
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Could not write sys node 2"));
  EXPECT_TRUE(manager->events.empty());
  std::filesystem::remove(node);
  writeText(node, "");
  s.ConfigBatteryMaintainMode("L95");
  EXPECT_EQ(maintainNode(), "2");
  EXPECT_EQ(manager->events.size(), 1u);
}

TEST_F(BatteryTest, WithoutAListenerTheCodeIsStillWritten) {
  ZQEink s(config());
  s.ConfigBatteryMaintainMode("L95");
  EXPECT_EQ(maintainNode(), "2");
}

}  // namespace
