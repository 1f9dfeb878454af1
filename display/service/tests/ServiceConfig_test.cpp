#include "ServiceConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::loadServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;
using zqtest::ServiceFixture;

class ServiceConfigTest : public ServiceFixture {};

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
  EXPECT_TRUE(c.methods["GetVersion"].admits(10002));
  EXPECT_FALSE(c.methods["GetVersion"].admits(0));
  EXPECT_TRUE(c.methods["UpdateWaveFile"].admits(12345));
  EXPECT_FALSE(c.methods["WriteNVFlags"].admits(12345));
  EXPECT_TRUE(c.listenerNames["CLIENT"].admits(10003));
  EXPECT_EQ(c.debugRoots, (std::vector<std::string>{"/sys/kernel/debug", "/proc/sys"}));
  EXPECT_EQ(c.debugMaxBytes, 4096u);
  EXPECT_EQ(c.pictureRoots, (std::vector<std::string>{"/data/media/0/Pictures"}));
  EXPECT_EQ(c.listenerNameMax, 32u);
  EXPECT_EQ(c.listenersPerCaller, 4u);
  EXPECT_EQ(c.listenersTotal, 40u);
}

TEST_F(ServiceConfigTest, MalformedFilesChangeNothing) {
  const char* files[] = {
      "path nowhere /x\n",         "allow GetVersion\n",       "allow GetVersion -1\n",
      "allow NoSuchMethod 1000\n", "debug_max_bytes lots\n",   "root\n",
      "unknown setting\n",         "debug_max_bytes 999999999999\n",
      "listener_limits 32 4\n",   "listener_limits 0 4 40\n",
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
