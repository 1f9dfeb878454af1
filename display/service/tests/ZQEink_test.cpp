/*
 * Calls the service object directly, inside the test process, and plays different callers by
 * setting the calling identity around a call. The tests cover who may register a listener under
 * which name, how many listeners are kept and when they go, and which methods a caller may use. A
 * refusal is checked three ways: by the value handed back, by the log line naming uid and pid, and
 * by device files, items and properties that stay as they were. Limits and rules come from the
 * configuration given to the constructor, so a test changes its copy before it creates the
 * service.
 */
#include "ZQEink.h"

#include <android/log.h>
#include <platform/hidl/Transport.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::Event;
using zq::hardware::zqeink::V1_0::IEventListener;
using zq::hardware::zqeink::V1_0::LogoID;
using zq::hardware::zqeink::V1_0::NvID;
using zq::hardware::zqeink::V1_0::SuspendType;
using zq::hardware::zqeink::V1_0::implementation::CallerRule;
using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

using zqtest::RecordingListener;

// Two uids in Android's range for apps, which starts at 10000; neither is root or system.
constexpr uid_t kApp = 10057;
constexpr uid_t kOtherApp = 10058;

class ZQEinkTest : public ServiceFixture {};

TEST_F(ZQEinkTest, GetVersionAlwaysGivesTheVersionText) {
  ZQEink s(config());
  clearLog();
  for (int i = 0; i < 3; ++i) {
    // Counted anew in each round, so a callback that is skipped or run twice shows up.
    int calls = 0;
    s.GetVersion([&calls](const std::string& v) {
      EXPECT_EQ(v, "v_1.0.0");
      ++calls;
    });
    EXPECT_EQ(calls, 1);
  }
  // An open method called by an admitted caller leaves no log line.
  EXPECT_TRUE(logTexts().empty());
}

TEST_F(ZQEinkTest, ANameIsRegisteredOnceAndKeepsItsFirstListener) {
  ZQEink s(config());
  auto first = std::make_shared<RecordingListener>();
  auto second = std::make_shared<RecordingListener>();
  clearLog();
  EXPECT_TRUE(s.RegisterEventListener("client", first));
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "register event listener."));
  EXPECT_FALSE(s.RegisterEventListener("client", second));
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "The client has registed listener."));
  Event e;
  e.type = 1;
  e.data = "2";
  s.sendEvent("client", e);
  // Names are compared exactly, so a different case reaches nobody. Of the three sends, just the
  // first arrives.
  s.sendEvent("Client", e);
  s.sendEvent("nobody", e);
  EXPECT_EQ(first->events.size(), 1u);
  EXPECT_TRUE(second->events.empty());
}

// A null listener is still a registration: the name is taken, and events for it go nowhere. The
// mode change sends an event to this name, so the call has to cope with the null entry.
TEST_F(ZQEinkTest, ANullListenerHoldsTheNameSilently) {
  ZQEink s(config());
  EXPECT_TRUE(s.RegisterEventListener("ZQDEVMANAGERSERVICE", nullptr));
  clearLog();
  s.ConfigBatteryMaintainMode("L95");
  auto late = std::make_shared<RecordingListener>();
  EXPECT_FALSE(s.RegisterEventListener("ZQDEVMANAGERSERVICE", late));
  EXPECT_TRUE(late->events.empty());
}

TEST_F(ZQEinkTest, ANameBelongsToTheCallerThatRegisteredItFirst) {
  ZQEink s(config());
  auto mine = std::make_shared<RecordingListener>();
  {
    // The identity ends with this block, but the registration stays, bound to uid 10057 and not to
    // the scope.
    platform::hidl::ScopedCallingIdentity as(kApp, 100);
    EXPECT_TRUE(s.RegisterEventListener("shared", mine));
  }
  platform::hidl::ScopedCallingIdentity as(kOtherApp, 101);
  clearLog();
  // A second registration by the owner is merely reported as a repeat; from another uid it is an
  // error that names both uids.
  EXPECT_FALSE(s.RegisterEventListener("shared", std::make_shared<RecordingListener>()));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Listener shared belongs to uid 10057, not to uid 10058"));
  // The device manager's name is kept for the system callers.
  EXPECT_FALSE(s.RegisterEventListener("ZQDEVMANAGERSERVICE", std::make_shared<RecordingListener>()));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR,
                     "Refused listener ZQDEVMANAGERSERVICE: caller uid 10058 pid 101 is not permitted"));
}

TEST_F(ZQEinkTest, ListenersAreBoundedAndEndWithTheirConnection) {
  auto c = config();
  // With a name of at most 16 bytes, 2 listeners per caller and 3 in total, each limit can be
  // reached on its own below.
  c.listenerNameMax = 16;
  c.listenersPerCaller = 2;
  c.listenersTotal = 3;
  ZQEink s(c);
  const std::string longest(16, 'n');
  {
    // The third argument is the connection the calls arrive on, which connectionClosed later
    // refers to.
    platform::hidl::ScopedCallingIdentity as(kApp, 100, 1);
    clearLog();
    EXPECT_FALSE(s.RegisterEventListener(longest + "x", nullptr));
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Refused listener: caller uid 10057 pid 100 gave a name of 17 bytes (at most 16)"));
    // Exactly 16 bytes still fits; the 17 bytes before did not.
    EXPECT_TRUE(s.RegisterEventListener(longest, nullptr));
    EXPECT_TRUE(s.RegisterEventListener("b", nullptr));
    clearLog();
    EXPECT_FALSE(s.RegisterEventListener("c", nullptr));
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Refused listener c: caller uid 10057 pid 100 holds 2 listeners already"));
  }
  {
    platform::hidl::ScopedCallingIdentity as(kOtherApp, 200, 2);
    EXPECT_TRUE(s.RegisterEventListener("d", nullptr));
    clearLog();
    // This caller holds one of its two places, so it is the total of 3 that refuses it, as the log
    // line confirms.
    EXPECT_FALSE(s.RegisterEventListener("e", nullptr));
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Refused listener e: 3 listeners are registered already"));
  }
  // The first caller's connection ends: its names and places are free again.
  s.connectionClosed(1);
  {
    platform::hidl::ScopedCallingIdentity as(kOtherApp, 200, 2);
    EXPECT_TRUE(s.RegisterEventListener("e", nullptr));
    // The name "b" is free again, but this caller now holds "d" and "e", which is its limit of 2.
    EXPECT_FALSE(s.RegisterEventListener("b", nullptr));
  }
  platform::hidl::ScopedCallingIdentity as(kApp, 101, 3);
  // Needs both the name and a place freed by connection 1: the total goes from 2 back to 3.
  EXPECT_TRUE(s.RegisterEventListener(longest, nullptr));
  // A listener registered in-process stays whatever connection ends.
  s.connectionClosed(0);
  s.connectionClosed(3);
  // "d" came in on connection 2, so closing 0 and 3 leaves it with its owner, and uid 10057 can't
  // take it.
  EXPECT_FALSE(s.RegisterEventListener("d", nullptr));
}

// Eight apps with eight listeners each fill the 64 of the total: other apps
// are refused, root and system are not, each of them bounded by its own 8.
TEST_F(ZQEinkTest, OtherCallersFillingTheListenerTotalDoNotKeepOutRootOrSystem) {
  ZQEink s(config());
  // The uids 10100 to 10107 each use up their own limit, 8 times 8 being 64. The assertion is
  // fatal because the rest means nothing unless the total is full.
  for (uid_t app = 10100; app < 10108; ++app) {
    platform::hidl::ScopedCallingIdentity as(app, 100);
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(s.RegisterEventListener(std::to_string(app) + "-" + std::to_string(i), nullptr));
    }
  }
  {
    platform::hidl::ScopedCallingIdentity as(10108, 101);
    clearLog();
    EXPECT_FALSE(s.RegisterEventListener("late", nullptr));
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Refused listener late: 64 listeners are registered already"));
  }
  for (uid_t uid : {1000u, 0u}) {
    SCOPED_TRACE(uid);
    platform::hidl::ScopedCallingIdentity as(uid, 102);
    // System takes the device manager's name, the one that matters most when the table is full;
    // root takes an ordinary one.
    const std::string mine = uid == 1000 ? "ZQDEVMANAGERSERVICE" : "root-0";
    EXPECT_TRUE(s.RegisterEventListener(mine, nullptr));
    // Seven more after the one above make 8, so the next registration meets the caller's own limit
    // and not the total.
    for (int i = 1; i < 8; ++i) {
      EXPECT_TRUE(s.RegisterEventListener(std::to_string(uid) + "-" + std::to_string(i), nullptr));
    }
    clearLog();
    EXPECT_FALSE(s.RegisterEventListener(std::to_string(uid) + "-8", nullptr));
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Refused listener " + std::to_string(uid) + "-8: caller uid " +
                                              std::to_string(uid) + " pid 102 holds 8 listeners already"));
  }
  // Their listeners took no place of the others'.
  platform::hidl::ScopedCallingIdentity as(10108, 101);
  // Sixteen listeners of root and system have been added, and the apps' total is still at 64: no
  // place was opened for them either.
  EXPECT_FALSE(s.RegisterEventListener("late", nullptr));
}

TEST_F(ZQEinkTest, PrivilegedMethodsRefuseOtherCallers) {
  putItem(7, "R8Q");
  writeText(path("/sys/readable"), "text");
  ZQEink s(config());
  platform::hidl::ScopedCallingIdentity as(kApp, 4242);
  std::vector<uint8_t> img(64);
  img[4] = 64;
  // Each call returns true if it had an effect or handed back something other than a refusal's
  // answer. Methods without a result return false, so for them the log line and the device state
  // after the loop decide. The lambdas capture nothing, as a plain function pointer requires,
  // which is why the path is passed in.
  struct Case {
    const char* method;
    bool (*call)(ZQEink& s, const std::string& sys);
  } cases[] = {
      {"UpdateWaveFile", [](ZQEink& s, const std::string&) {
         // 64 bytes whose length field says 64 are well formed, so the caller is the reason for
         // the refusal and not the size.
         std::vector<uint8_t> i(64);
         i[4] = 64;
         return s.UpdateWaveFile(i);
       }},
      {"WriteNVFlags", [](ZQEink& s, const std::string&) { return s.WriteNVFlags(NvID::MODEL_NAME, "x"); }},
      {"ClearNVFlags", [](ZQEink& s, const std::string&) { return s.ClearNVFlags(NvID::MODEL_NAME); }},
      {"ForceSystemSuspend", [](ZQEink& s, const std::string&) { return s.ForceSystemSuspend(SuspendType::DEEP); }},
      {"ReadSysDebugFile", [](ZQEink& s, const std::string& sys) {
         // Starts as "unset" so that a callback that never runs counts as a failure too: a refusal
         // must still hand back an empty string.
         std::string out = "unset";
         s.ReadSysDebugFile(sys, [&out](const std::string& v) { out = v; });
         return !out.empty();
       }},
      {"UpdateLogoByUser", [](ZQEink& s, const std::string&) {
         s.UpdateLogoByUser(LogoID::STANDBY, "default");
         // The picture work runs on its own thread; without the wait, a wrongful change could come
         // after standby.bmp is checked.
         s.waitForPictureConversions();
         return false;
       }},
      {"Init", [](ZQEink& s, const std::string&) { return s.Init(); }},
      {"ReadNVFlags", [](ZQEink& s, const std::string&) {
         std::string out;
         s.ReadNVFlags(NvID::PSN, [&out](const std::string& v) { out = v; });
         // "err" is what a refused read hands back. An untouched `out` stays empty and fails the
         // check as well.
         return out != "err";
       }},
      {"SaveBatteryUseTime", [](ZQEink& s, const std::string&) {
         s.SaveBatteryUseTime();
         return false;
       }},
      {"GetBatteryUseTime", [](ZQEink& s, const std::string&) { return s.GetBatteryUseTime() != 0; }},
      {"EnableBatteryProtectMode", [](ZQEink& s, const std::string&) { return s.EnableBatteryProtectMode(false); }},
      {"EnableBatteryMaintainMode", [](ZQEink& s, const std::string&) { return s.EnableBatteryMaintainMode(true); }},
      {"ConfigBatteryMaintainMode", [](ZQEink& s, const std::string&) {
         s.ConfigBatteryMaintainMode("L80");
         return false;
       }},
      {"UpdateWaveFile2", [](ZQEink& s, const std::string&) { return s.UpdateWaveFile2("/x"); }},
  };
  // Taken before the calls, to be compared byte for byte after them.
  std::vector<uint8_t> partition = readBytes(path("/dev/block/by-name/waveform"));
  writeText(path("/data/vendor/eink/standby.bmp"), "old");
  for (const Case& c : cases) {
    clearLog();
    EXPECT_FALSE(c.call(s, path("/sys/readable"))) << c.method;
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, std::string("Refused ") + c.method +
                                              ": caller uid 10057 pid 4242 is not permitted"))
        << c.method;
  }
  std::string v;
  ASSERT_TRUE(item(7, &v));
  EXPECT_EQ(v, "R8Q");
  EXPECT_EQ(readBytes(path("/dev/block/by-name/waveform")), partition);
  EXPECT_EQ(readText(path("/sys/power/state")), "");
  EXPECT_EQ(readText(path("/data/vendor/eink/standby.bmp")), "old");
  EXPECT_EQ(readText(path("/sys/class/power_supply/battery/batt_protect")), "");
  EXPECT_EQ(readText(path("/sys/class/power_supply/battery/batt_maintain")), "");
  EXPECT_EQ(property("persist.sys.batt.usetime"), "<missing>");
  EXPECT_EQ(property("persist.sys.batt.maintain"), "<missing>");
  // Item 23 is where SaveBatteryUseTime keeps its value, so its absence shows that the call
  // stopped before storing anything.
  EXPECT_FALSE(item(23, &v));
  // The version, listeners and the items that identify no single device stay
  // open to every caller.
  std::string read;
  // The same method refused the serial above: for ReadNVFlags the item decides whether the caller
  // matters.
  s.ReadNVFlags(NvID::MODEL_NAME, [&read](const std::string& t) { read = t; });
  EXPECT_EQ(read, "R8Q");
  s.GetVersion([&read](const std::string& t) { read = t; });
  EXPECT_EQ(read, "v_1.0.0");
  EXPECT_TRUE(s.RegisterEventListener("app", nullptr));
}

// A rule can also close a method that is open without one, such as GetVersion. The refused answers
// are fixed per method: an empty string, "err" and 0. Starting from "unset" proves that the
// callback ran.
TEST_F(ZQEinkTest, AConfiguredAllowListAppliesToAnyMethod) {
  auto c = config();
  CallerRule only;
  only.anyone = false;
  only.uids = {kApp};
  c.methods["GetVersion"] = only;
  c.methods["ReadNVFlags"] = only;
  c.methods["GetBatteryUseTime"] = only;
  ZQEink s(c);
  platform::hidl::ScopedCallingIdentity as(kOtherApp, 7);
  std::string version = "unset", flags = "unset";
  s.GetVersion([&version](const std::string& v) { version = v; });
  s.ReadNVFlags(NvID::PSN, [&flags](const std::string& v) { flags = v; });
  EXPECT_EQ(version, "");
  EXPECT_EQ(flags, "err");
  EXPECT_EQ(s.GetBatteryUseTime(), 0);
  // Nested inside the other identity and in force while it lives, so the same service now answers
  // the one uid on the list.
  platform::hidl::ScopedCallingIdentity back(kApp, 8);
  s.GetVersion([&version](const std::string& v) { version = v; });
  EXPECT_EQ(version, "v_1.0.0");
}

TEST_F(ZQEinkTest, TheShippedConfigurationAdmitsTheSystemCallers) {
  auto c = defaultServiceConfig();
  for (const char* m : {"UpdateWaveFile", "WriteNVFlags", "ClearNVFlags", "ForceSystemSuspend",
                        "ReadSysDebugFile", "UpdateLogoByUser"}) {
    // Checked before the subscripts below, because operator[] on a map inserts an entry for a
    // missing key and would hide that the rule is absent.
    ASSERT_EQ(c.methods.count(m), 1u) << m;
    EXPECT_TRUE(c.methods[m].admits(0)) << m;
    EXPECT_TRUE(c.methods[m].admits(1000)) << m;
    EXPECT_FALSE(c.methods[m].admits(kApp)) << m;
  }
  // A method without an entry is open to everyone, so absence is the expected state here.
  EXPECT_EQ(c.methods.count("GetVersion"), 0u);
  EXPECT_TRUE(c.listenerNames["ZQDEVMANAGERSERVICE"].admits(1000));
  EXPECT_FALSE(c.listenerNames["ZQDEVMANAGERSERVICE"].admits(kApp));
  EXPECT_EQ(c.paths.vendorStorage, "/dev/vendor_storage");
  EXPECT_EQ(c.paths.standbyPicture, "/data/vendor/eink/standby.bmp");
  EXPECT_EQ(c.paths.waveform, "/dev/block/by-name/waveform");
}

}  // namespace
