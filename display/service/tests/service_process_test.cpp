// Starts the service program and calls it through the transport as another
// process would.
#include <android/log.h>
#include <fcntl.h>
#include <platform/ebc_standin.h>
#include <platform/hidl/Transport.h>
#include <platform/vendor_storage_standin.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zq/hardware/zqeink/1.0/IZQEinkHw.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::BpHwZQEink;
using zq::hardware::zqeink::V1_0::Event;
using zq::hardware::zqeink::V1_0::IEventListener;
using zq::hardware::zqeink::V1_0::IZQEink;
using zq::hardware::zqeink::V1_0::LogoID;
using zq::hardware::zqeink::V1_0::NvID;
using zq::hardware::zqeink::V1_0::SuspendType;
using zq::hardware::zqeink::V1_0::implementation::kRootUid;
using zq::hardware::zqeink::V1_0::implementation::kSystemUid;
using zqtest::handedBack;
using zqtest::ServiceFixture;

// How long a test waits for something the service does before it calls it
// missing: far beyond what any load makes of it.
constexpr std::chrono::seconds kDeadline(30);

// Asks `done` again and again until it holds or the deadline has passed;
// whether it held.
bool eventually(const std::function<bool()>& done) {
  // The steady clock doesn't jump when the system time is set, so the wait can be neither cut
  // short nor stretched by that.
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    // Asked before the clock is looked at, so the condition is tried at least once, and once more
    // after a sleep that crosses the deadline.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Events arrive on the callback thread.
struct WaitingListener : IEventListener {
  void onNotify(const Event& e) override {
    // Guards `events` against the test thread, which counts them in waitFor.
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
    arrived.notify_all();
  }
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before waiting, so an event that came earlier is not missed, and a
    // spurious wake-up just waits on. False means fewer than n events came within the deadline.
    return arrived.wait_for(lock, kDeadline, [&] { return events.size() >= n; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Event> events;
};

// Runs the real program in a child process on a folder made for the test and talks to it over its
// socket. SetUp writes a configuration; a test may still change it, along with items and files,
// until it calls start. At most one program is tracked, in pid_, and what it did is read from its
// log and from the folder.
class ServiceProcessTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    std::filesystem::create_directories(path("/sock"));
    // Sets the directory for the test's own side of the transport; execService gives the program
    // the same one through its environment, and the two must agree for getService to find it.
    platform::hidl::setSocketDirectory(path("/sock"));
    std::string uid = std::to_string(getuid());
    // Every privileged method admits the test's own uid.
    std::string conf = "root " + root() + "\n";
    // Takes the method names from the default rules, so a method that gains a rule is admitted
    // here without a change to the test.
    for (const auto& rule : zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig().methods) {
      conf += "allow " + rule.first + " " + uid + "\n";
    }
    writeText(path("/zqeink.conf"), conf +
              "listener ZQDEVMANAGERSERVICE " + uid + "\n"
              "debug_root " + root() + "/sys\n"
              "picture_root " + root() + "\n");
  }
  void TearDown() override {
    // The program goes first, so that nothing works on the folder while the fixture is torn down.
    stop();
    ServiceFixture::TearDown();
  }
  void stop() {
    // The guard makes repeated calls harmless, and it matters: kill with pid -1 would signal every
    // process the test is permitted to signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child and waits until it has really ended, so the next start doesn't meet the
      // old instance.
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Lets callers of every uid reach the service's socket (the test runs as root).
  void openSocketToAll() {
    namespace fs = std::filesystem;
    // Execute permission alone lets others pass through the folder to a path they know, without
    // listing it. The socket itself needs write permission for a connect, hence the full set on
    // it.
    fs::permissions(root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(path("/sock"), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(platform::hidl::socketPath(IZQEink::descriptor, "default"), fs::perms::all);
  }
  // A connection made with the effective uid `uid`: the transport knows the
  // caller by the credentials it connected with.
  std::shared_ptr<BpHwZQEink> connectAs(uid_t uid) {
    // Changes just the effective uid and leaves the real one at root, which is what lets the test
    // switch back. A null result means either the switch or the connection failed.
    if (seteuid(uid) != 0) return nullptr;
    auto service = BpHwZQEink::getService("default");
    // Switched back before returning, so the test's own file access runs as root while the
    // connection keeps the uid it was made with.
    EXPECT_EQ(seteuid(0), 0);
    return service;
  }
  // Every regular file of the device folder but the logs, with its bytes.
  std::map<std::string, std::string> deviceState() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
      // Logs are left out because a refusal writes a line there, which would count as a change.
      // The socket is no regular file and drops out as well.
      if (!entry.is_regular_file() || entry.path().extension() == ".log") continue;
      files[entry.path().string()] = readText(entry.path().string());
    }
    return files;
  }
  static std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                               const std::map<std::string, std::string>& after) {
    // Two passes: the first finds new and altered files, the second finds deleted ones. From {a:1,
    // b:2} to {a:1, c:3} the result is c, then b.
    std::vector<std::string> changed;
    for (const auto& file : after) {
      auto was = before.find(file.first);
      if (was == before.end() || was->second != file.second) changed.push_back(file.first);
    }
    for (const auto& file : before) {
      if (after.count(file.first) == 0) changed.push_back(file.first);
    }
    return changed;
  }
  // In a forked child: runs the program on the folder, its log in `log`.
  [[noreturn]] void execService(const std::string& log) {
    // Truncates, so each start begins an empty log and text from an earlier run can't satisfy a
    // later search.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program writes its log lines to stderr, which from here on is this file.
    dup2(fd, 2);
    setenv("PLATFORM_HIDL_SOCKET_DIR", path("/sock").c_str(), 1);
    setenv("INKNOTE_PROPERTY_FILE", path("/properties/store").c_str(), 1);
    setenv("ZQEINK_CONFIG", path("/zqeink.conf").c_str(), 1);
    // Memory a sanitized service frees goes back at once, as it would unsanitized.
    if (const char* asan = getenv("ASAN_OPTIONS")) {
      setenv("ASAN_OPTIONS", (std::string(asan) + ":quarantine_size_mb=0").c_str(), 1);
    }
    // Returns only on failure. The child then leaves with _exit, which skips the exit handlers and
    // buffered output copied from the test process; 127 is the shell's code for a command that
    // could not be run.
    execl(ZQEINK_SERVICE_PROGRAM, ZQEINK_SERVICE_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Starts the program and connects to it.
  std::shared_ptr<BpHwZQEink> start() {
    // The child never comes back from execService, so the rest runs in the parent alone.
    pid_ = fork();
    if (pid_ == 0) execService(path("/service.log"));
    // The program registers before it serves; wait for its socket to answer.
    std::shared_ptr<BpHwZQEink> service;
    eventually([&] {
      service = BpHwZQEink::getService("default");
      int status;
      // Notices a program that ended early and stops the wait at once instead of using up the 30
      // seconds. Setting pid_ to -1 also keeps stop from signalling a pid that has been reaped and
      // may belong to another process.
      if (service == nullptr && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
      return service != nullptr || pid_ < 0;
    });
    // Doesn't end the test by itself, so each caller has to check the returned pointer with a
    // fatal assertion.
    if (service == nullptr) ADD_FAILURE() << "the service did not start:\n" << readText(path("/service.log"));
    return service;
  }
  bool alive(BpHwZQEink& s) {
    // A round trip on this very connection: it needs the program running and the connection still
    // accepted. The status is checked too, so that a failed transport isn't mistaken for an
    // answer.
    std::string v = handedBack([&](auto cb) { s.GetVersion(cb); });
    return v == "v_1.0.0" && s.lastStatus() == platform::hidl::OK;
  }
  std::string serviceLog() { return readText(path("/service.log")); }
  // The service's resident memory in kB.
  long serviceRssKb() {
    std::string status = readText("/proc/" + std::to_string(pid_) + "/status");
    size_t at = status.find("VmRSS:");
    // Skips the 6 characters of "VmRSS:"; stol then passes over the blanks and stops at the unit.
    // If the line is missing the result is -1.
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
  }
  // Waits until the file exists and is `size` bytes.
  bool waitForFile(const std::string& file, size_t size) {
    return eventually([&] {
      std::error_code e;
      // The overload with an error code doesn't throw while the file is still missing, so the wait
      // simply goes on.
      return std::filesystem::file_size(file, e) == size && !e;
    });
  }
  // The running program's pid, or -1 when there is none to stop.
  pid_t pid_ = -1;
};

// Calls all 16 methods in one session and checks each effect in the folder, not just the returned
// value. The order counts: the listener must be registered before the mode change that notifies
// it, and the saved usage time before it is read back.
TEST_F(ServiceProcessTest, EveryMethodAnswersThroughTheTransport) {
  putItem(17, "-1850");
  putItem(19, "SN-1");
  setProperty("ro.build.display.id", "V9");
  putItem(5, "V9");
  writeText(path("/sys/status"), "fine");
  writePng(path("/white.png"), 64, 48, 4, [](int, int, int) { return 255; });
  auto s = start();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(serviceLog().find("I/zq.hardware.zqeink@1.0-service: ZQeink HAL is being started."),
            std::string::npos);
  // Said once registered, so perhaps only after the socket first answers.
  EXPECT_TRUE(eventually([&] {
    return serviceLog().find("I/zq.hardware.zqeink@1.0-service: zqeink HAL has started successfully.") !=
           std::string::npos;
  })) << serviceLog();
  // Checked before Init is called, so start-up itself has published item 17 as this property.
  EXPECT_EQ(property("sys.odm.brisol.einkvcom"), "-1850");

  EXPECT_TRUE(s->Init());                                                              // 1
  EXPECT_EQ(property("ro.odm.brisol.psn"), "SN-1");
  EXPECT_TRUE(alive(*s));                                                              // 2
  EXPECT_EQ(handedBack([&](auto cb) { s->ReadNVFlags(NvID::EINK_VCOM, cb); }), "-1850");  // 3
  EXPECT_TRUE(s->WriteNVFlags(NvID::MODEL_NAME, "R8Q"));                               // 4
  std::string v;
  ASSERT_TRUE(item(7, &v));
  EXPECT_EQ(v, "R8Q");
  EXPECT_TRUE(s->ClearNVFlags(NvID::MODEL_NAME));                                      // 5
  setProperty("persist.sys.batt.usetime", "123456");
  s->SaveBatteryUseTime();                                                             // 6
  ASSERT_TRUE(item(23, &v));
  EXPECT_EQ(v, "123456");
  // The answer must lie above the stored 123456, so it is more than that value read back.
  EXPECT_GT(s->GetBatteryUseTime(), 123456);                                           // 7
  EXPECT_TRUE(s->EnableBatteryProtectMode(true));                                      // 8
  EXPECT_EQ(readText(path("/sys/class/power_supply/battery/batt_protect")), "1");
  EXPECT_TRUE(s->EnableBatteryMaintainMode(true));                                     // 9
  auto listener = std::make_shared<WaitingListener>();
  EXPECT_TRUE(s->RegisterEventListener("ZQDEVMANAGERSERVICE", listener));              // 11
  EXPECT_FALSE(s->RegisterEventListener("ZQDEVMANAGERSERVICE", listener));
  s->ConfigBatteryMaintainMode("L95");                                                 // 10
  // Fatal, since events[0] doesn't exist until the callback thread has delivered it.
  ASSERT_TRUE(listener->waitFor(1));
  EXPECT_EQ(listener->events[0].type, 1u);
  EXPECT_EQ(listener->events[0].data, "2");
  // "L95" becomes the value 2, both in the battery node and in the event's data.
  EXPECT_EQ(readText(path("/sys/class/power_supply/battery/batt_maintain")), "2");
  s->UpdateLogoByUser(LogoID::STANDBY, path("/white.png"));                            // 12
  // One byte per pixel: 64 times 48 is 3072 bytes. The method returns before the picture is ready,
  // so the size is waited for.
  EXPECT_TRUE(waitForFile(path("/data/vendor/eink/standby.bmp"), 64 * 48));
  EXPECT_EQ(handedBack([&](auto cb) { s->ReadSysDebugFile(path("/sys/status"), cb); }), "fine");  // 13
  EXPECT_TRUE(s->ForceSystemSuspend(SuspendType::LITE));                               // 14
  EXPECT_EQ(readText(path("/sys/power/mem_sleep")), "lite");
  EXPECT_EQ(readText(path("/sys/power/state")), "mem");
  EXPECT_FALSE(s->UpdateWaveFile2(path("/wave.bin")));                                 // 15
  std::vector<uint8_t> wave(3000, 0x42);
  // Writes the length least significant byte first: 3000 is 0x0bb8, so byte 4 is 0xb8 and byte 5
  // is 0x0b. The two upper bytes must be cleared of the 0x42 fill, or the length would not match.
  wave[4] = 3000 & 0xff;
  wave[5] = 3000 >> 8;
  wave[6] = wave[7] = 0;
  EXPECT_TRUE(s->UpdateWaveFile(wave));                                                // 16
  std::vector<uint8_t> partition = readBytes(path("/dev/block/by-name/waveform"));
  EXPECT_TRUE(std::equal(wave.begin(), wave.end(), partition.begin()));
  EXPECT_EQ(s->lastStatus(), platform::hidl::OK);
  // The serial was read and published by Init, yet it must not appear in the log.
  EXPECT_EQ(serviceLog().find("SN-1"), std::string::npos);
}

TEST_F(ServiceProcessTest, BadRequestsAreRefusedAndTheServiceStaysUp) {
  auto s = start();
  ASSERT_NE(s, nullptr);
  platform::hidl::Parcel reply;
  // Payloads are the raw argument bytes, integers least significant byte first. The truncated id
  // has 2 of its 4 bytes, the truncated string announces 9 characters and brings one, and the huge
  // length is 0x7fffffff with nothing behind it. Left-over bytes and a bool other than 0 or 1 are
  // errors too.
  struct Raw {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> payload;
    platform::hidl::Status status;
  } raws[] = {
      {"code 0", 0, {}, platform::hidl::UNKNOWN_TRANSACTION},
      {"code 17", 17, {}, platform::hidl::UNKNOWN_TRANSACTION},
      {"code 99999", 99999, {}, platform::hidl::UNKNOWN_TRANSACTION},
      {"truncated id", IZQEink::kReadNVFlags, {7, 0}, platform::hidl::BAD_VALUE},
      {"truncated string", IZQEink::kWriteNVFlags, {7, 0, 0, 0, 9, 0, 0, 0, 'a'}, platform::hidl::BAD_VALUE},
      {"huge string length", IZQEink::kReadSysDebugFile, {0xff, 0xff, 0xff, 0x7f}, platform::hidl::BAD_VALUE},
      {"stray bytes", IZQEink::kGetVersion, {1, 2, 3}, platform::hidl::BAD_VALUE},
      {"bool of 2", IZQEink::kEnableBatteryProtectMode, {2, 0, 0, 0}, platform::hidl::BAD_VALUE},
      {"listener without descriptor", IZQEink::kRegisterEventListener,
       {1, 0, 0, 0, 'x', 1, 0, 0, 0, 0, 0, 0, 0}, platform::hidl::BAD_VALUE},
  };
  for (const Raw& r : raws) {
    // Sends the bytes as they are, past the proxy methods, which would build well-formed
    // arguments.
    EXPECT_EQ(s->transactRaw(r.code, r.payload, &reply), r.status) << r.what;
    // Asked on the same connection, so a request with bad arguments must not cost the client its
    // connection.
    EXPECT_TRUE(alive(*s)) << r.what;
  }
  EXPECT_NE(serviceLog().find("E/ZQEink-hal: Unknown transaction code 17 from uid"), std::string::npos);
  EXPECT_NE(serviceLog().find("E/ZQEink-hal: Bad arguments for WriteNVFlags from uid"), std::string::npos);

  writeText(path("/secret"), "keep out");
  std::filesystem::create_symlink(path("/secret"), path("/sys/link"));
  // Three ways out of the configured debug folder: a path that climbs with "..", a link inside it
  // that points outside, and a plain path elsewhere. The refusal looks like an empty file.
  for (const std::string& p : {path("/sys/../secret"), path("/sys/link"), path("/secret")}) {
    EXPECT_EQ(handedBack([&](auto cb) { s->ReadSysDebugFile(p, cb); }), "") << p;
    EXPECT_TRUE(alive(*s)) << p;
  }
  writeText(path("/data/vendor/eink/standby.bmp"), "old");
  writeText(path("/text.png"), "not a picture");
  writePng(path("/big.png"), 2000, 10, 3, [](int, int, int) { return 0; });
  for (const std::string& p : {path("/text.png"), path("/big.png"), path("/none.png")}) {
    // Returns before the file has been judged, so the outcomes are counted in the log further
    // down.
    s->UpdateLogoByUser(LogoID::STANDBY, p);
    EXPECT_TRUE(alive(*s)) << p;
  }
  // The length field says 0 and the image has 100 bytes, so it is refused.
  EXPECT_FALSE(s->UpdateWaveFile(std::vector<uint8_t>(100, 0)));
  EXPECT_FALSE(s->WriteNVFlags(NvID::PSN, std::string(500, 'x')));
  // A client that breaks the framing loses its connection; others go on.
  auto broken = platform::hidl::Connection::connect(IZQEink::descriptor, "default");
  ASSERT_NE(broken, nullptr);
  // Written straight to the socket, so the program reads text where it expects a message frame.
  ASSERT_GT(write(broken->fd(), "garbage garbage garbage", 23), 0);
  EXPECT_TRUE(alive(*s));
  // The three picture threads end with outcome 0 and the old file in place.
  EXPECT_TRUE(eventually([&] {
    const std::string log = serviceLog();
    size_t n = 0;
    // Counts the matches one by one; the line end in the pattern keeps a longer number that starts
    // with 0 from matching.
    for (size_t at = log.find("logo transfer: 0\n"); at != std::string::npos;
         at = log.find("logo transfer: 0\n", at + 1)) {
      ++n;
    }
    return n >= 3;
  }));
  // Means something only after all three threads have ended, since a later one could still replace
  // the file.
  EXPECT_EQ(readText(path("/data/vendor/eink/standby.bmp")), "old");
  EXPECT_NE(serviceLog().find("read png from file:" + path("/text.png")), std::string::npos);
  EXPECT_NE(serviceLog().find("Png size 2000x10 exceeds the panel"), std::string::npos);
  EXPECT_TRUE(alive(*s));
}

TEST_F(ServiceProcessTest, CallersOutsideTheListsAreRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to call as another uid";
  writeText(path("/sys/status"), "fine");
  auto s = start();
  ASSERT_NE(s, nullptr);
  // Closes the test's own connection before the fork, so the child doesn't inherit it.
  s.reset();
  // Let the other uid reach the socket.
  namespace fs = std::filesystem;
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(path("/sock"), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(platform::hidl::socketPath(IZQEink::descriptor, "default"), fs::perms::all);
  pid_t child = fork();
  if (child == 0) {
    // As root this gives up the real, effective and saved uid for good, unlike connectAs. It must
    // come before getService, because the caller is known by the credentials it connects with.
    if (setuid(10057) != 0) _exit(2);
    auto app = BpHwZQEink::getService("default");
    if (app == nullptr) _exit(3);
    // The image is 8 bytes long and its length field says 8, so only the caller can be the reason
    // for the refusal.
    bool refused = !app->WriteNVFlags(NvID::MODEL_NAME, "x") && !app->ClearNVFlags(NvID::PSN) &&
                   !app->ForceSystemSuspend(SuspendType::DEEP) && !app->UpdateWaveFile({1, 2, 3, 4, 8, 0, 0, 0}) &&
                   handedBack([&](auto cb) { app->ReadSysDebugFile(path("/sys/status"), cb); }).empty() &&
                   !app->RegisterEventListener("ZQDEVMANAGERSERVICE", nullptr);
    std::string version = handedBack([&](auto cb) { app->GetVersion(cb); });
    // An assertion failing in the child would not reach the parent's test result, so the exit code
    // carries the verdict: 0 passed, 1 a wrong answer, 2 no uid change, 3 no connection.
    _exit(refused && version == "v_1.0.0" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The pid must be the child's own, which shows that the log names the real peer and not the
  // test.
  EXPECT_NE(serviceLog().find("Refused WriteNVFlags: caller uid 10057 pid " + std::to_string(child) +
                              " is not permitted"),
            std::string::npos);
  EXPECT_EQ(readText(path("/sys/power/state")), "");
}

// Every method of the interface, called as root, as system and as an
// unprivileged uid, under the shipped rules (no allow line) and with allow
// lines that name the unprivileged uid too: each call is served or refused as
// its rule says, and a refused call changes nothing on the device.
TEST_F(ServiceProcessTest, EveryMethodAdmitsTheCallersItsRuleNames) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to call as other uids";
  constexpr uid_t kNobody = 65534;
  writeText(path("/sys/status"), "fine");
  std::vector<uint8_t> wave(3000, 0x42);
  wave[4] = 3000 & 0xff;
  wave[5] = 3000 >> 8;
  wave[6] = wave[7] = 0;
  using Call = std::function<std::string(BpHwZQEink&)>;
  auto text = [](bool b) { return std::string(b ? "true" : "false"); };
  auto read = [](NvID id) {
    return Call([id](BpHwZQEink& s) { return handedBack([&](auto cb) { s.ReadNVFlags(id, cb); }); });
  };
  struct Method {
    const char* name;
    bool open;            // anyone may call it under the shipped rules
    Call call;            // the result as text
    std::string served;   // the result of a served call
    std::string refused;  // the result of a refused call
  };
  // Gives each registration a new name, so that none fails because an earlier caller holds it.
  int listeners = 0;
  // ReadNVFlags has five rows because its rule depends on the item. The id 65536 + 19 is served as
  // item 19, so it has to be refused like item 19 as well. An item without a stored value reads
  // "null" when served, which differs from the refused "err". Rows open to everyone leave the
  // refused result empty, as it is never used.
  const Method methods[] = {
      {"Init", false, [&](BpHwZQEink& s) { return text(s.Init()); }, "true", "false"},
      {"GetVersion", true, [](BpHwZQEink& s) { return handedBack([&](auto cb) { s.GetVersion(cb); }); },
       "v_1.0.0", ""},
      {"ReadNVFlags", false, read(NvID::PSN), "SN-1", "err"},
      {"ReadNVFlags", false, read(static_cast<NvID>(65536 + 19)), "SN-1", "err"},
      {"ReadNVFlags", false, read(static_cast<NvID>(1)), "null", "err"},
      {"ReadNVFlags", true, read(NvID::EINK_VCOM), "-1850", ""},
      {"ReadNVFlags", true, read(NvID::MODEL_NAME), "R8Q", ""},
      {"WriteNVFlags", false, [&](BpHwZQEink& s) { return text(s.WriteNVFlags(NvID::MODEL_NAME, "R8Q")); },
       "true", "false"},
      {"ClearNVFlags", false, [&](BpHwZQEink& s) { return text(s.ClearNVFlags(NvID::HW_BOARD_ID)); }, "true",
       "false"},
      {"SaveBatteryUseTime", false, [](BpHwZQEink& s) { s.SaveBatteryUseTime(); return std::string(); }, "", ""},
      {"GetBatteryUseTime", false,
       [](BpHwZQEink& s) { return std::string(s.GetBatteryUseTime() > 0 ? ">0" : "0"); }, ">0", "0"},
      {"EnableBatteryProtectMode", false, [&](BpHwZQEink& s) { return text(s.EnableBatteryProtectMode(false)); },
       "true", "false"},
      {"EnableBatteryMaintainMode", false, [&](BpHwZQEink& s) { return text(s.EnableBatteryMaintainMode(true)); },
       "true", "false"},
      {"ConfigBatteryMaintainMode", false,
       [](BpHwZQEink& s) { s.ConfigBatteryMaintainMode("L80"); return std::string(); }, "", ""},
      {"RegisterEventListener", true,
       [&](BpHwZQEink& s) { return text(s.RegisterEventListener("client" + std::to_string(++listeners), nullptr)); },
       "true", ""},
      {"UpdateLogoByUser", false,
       [](BpHwZQEink& s) { s.UpdateLogoByUser(LogoID::STANDBY, "default"); return std::string(); }, "", ""},
      {"ReadSysDebugFile", false,
       [&](BpHwZQEink& s) { return handedBack([&](auto cb) { s.ReadSysDebugFile(path("/sys/status"), cb); }); },
       "fine", ""},
      {"ForceSystemSuspend", false, [&](BpHwZQEink& s) { return text(s.ForceSystemSuspend(SuspendType::LITE)); },
       "true", "false"},
      {"UpdateWaveFile2", false, [&](BpHwZQEink& s) { return text(s.UpdateWaveFile2(path("/wave.bin"))); },
       "false", "false"},
      {"UpdateWaveFile", false, [&](BpHwZQEink& s) { return text(s.UpdateWaveFile(wave)); }, "true", "false"},
  };
  // Each pass starts a new program on a rewritten configuration, first without allow lines and
  // then with them.
  for (bool widened : {false, true}) {
    std::string conf = "root " + root() + "\ndebug_root " + root() + "/sys\n";
    if (widened) {
      for (const Method& m : methods) {
        if (!m.open) conf += std::string("allow ") + m.name + " 0 1000 65534\n";
      }
    }
    writeText(path("/zqeink.conf"), conf);
    // Set anew in each pass, because served calls of the pass before have written and cleared
    // items.
    putItem(17, "-1850");
    putItem(19, "SN-1");
    putItem(7, "R8Q");
    putItem(5, "V9");
    setProperty("ro.build.display.id", "V9");
    setProperty("ro.product.vendor.model", "R8Q");
    // From here on `root` is the connection and hides the fixture's root(), so paths below go
    // through path().
    auto root = start();
    ASSERT_NE(root, nullptr);
    // Has to follow the start, as the socket file it opens up exists only then.
    openSocketToAll();
    for (uid_t uid : {kRootUid, kSystemUid, kNobody}) {
      auto s = uid == kRootUid ? root : connectAs(uid);
      ASSERT_NE(s, nullptr) << uid;
      for (const Method& m : methods) {
        std::string where = std::string(m.name) + " as uid " + std::to_string(uid) +
                            (widened ? " with allow lines" : " under the shipped rules");
        // For example, WriteNVFlags from 65534 is refused in the first pass and served in the
        // second, while root and system are served in both.
        bool admitted = m.open || uid != kNobody || widened;
        // A served UpdateLogoByUser removes this file, so it is put back to make the removal
        // visible for the next caller too.
        if (!std::filesystem::exists(path("/data/vendor/eink/standby.bmp"))) {
          writeText(path("/data/vendor/eink/standby.bmp"), "old");
        }
        auto before = deviceState();
        // The log keeps growing, so the search starts at this offset and can't find the refusal of
        // an earlier call.
        size_t logged = serviceLog().size();
        std::string result = m.call(*s);
        // A refusal is an ordinary answer; the transport reports success either way.
        EXPECT_EQ(s->lastStatus(), platform::hidl::OK) << where;
        std::string refusal = std::string("Refused ") + m.name + ": caller uid " + std::to_string(uid) + " pid ";
        bool refusedLogged = serviceLog().find(refusal, logged) != std::string::npos;
        EXPECT_EQ(refusedLogged, !admitted) << where;
        EXPECT_EQ(result, admitted ? m.served : m.refused) << where;
        if (!admitted) {
          // The comparison covers content and existence, so a file that was created or deleted
          // counts as well.
          EXPECT_EQ(changedFiles(before, deviceState()), std::vector<std::string>()) << where;
        } else if (std::string(m.name) == "UpdateLogoByUser") {
          // The picture is removed on a thread of its own.
          EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(path("/data/vendor/eink/standby.bmp")); }))
              << where;
        }
      }
    }
    EXPECT_EQ(serviceLog().find("SN-1"), std::string::npos);
    stop();
  }
}

// The client leaves without unregistering, so the service is left with a listener whose other end
// is gone and then has to send an event to it.
TEST_F(ServiceProcessTest, AListenerWhoseProcessDiedDoesNotDisturbTheService) {
  auto s = start();
  ASSERT_NE(s, nullptr);
  pid_t client = fork();
  if (client == 0) {
    auto mine = BpHwZQEink::getService("default");
    bool ok = mine != nullptr &&
              mine->RegisterEventListener("ZQDEVMANAGERSERVICE", std::make_shared<WaitingListener>());
    // Ends the process without running destructors, so no orderly goodbye is sent for the proxy or
    // the listener.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // Waiting here makes sure that the client is dead before the event is sent.
  ASSERT_EQ(waitpid(client, &status, 0), client);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  s->ConfigBatteryMaintainMode("L95");
  EXPECT_TRUE(alive(*s));
  // The mode is applied although its event had no living receiver.
  EXPECT_EQ(readText(path("/sys/class/power_supply/battery/batt_maintain")), "2");
  // The dead client's connection has ended, and its listener with it: the
  // name is free again.
  EXPECT_TRUE(s->RegisterEventListener("ZQDEVMANAGERSERVICE", std::make_shared<WaitingListener>()));
  EXPECT_TRUE(alive(*s));
}

TEST_F(ServiceProcessTest, ListenersAreBoundedAndEndWithTheirConnection) {
  writeText(path("/zqeink.conf"), readText(path("/zqeink.conf")) + "listener_limits 64 2 4\n");
  auto s = start();
  ASSERT_NE(s, nullptr);
  // Names beyond the bound are refused and not kept.
  long before = serviceRssKb();
  // Each name is 8 MiB, so keeping all of them would add 160 MiB to the program.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(s->RegisterEventListener(std::string(8 << 20, static_cast<char>('a' + i)), nullptr)) << i;
  }
  // Leaves room for buffers and allocator growth, yet lies far below those 160 MiB.
  EXPECT_LT(serviceRssKb() - before, 32 * 1024) << "kB kept after 20 names of 8 MiB";
  EXPECT_TRUE(alive(*s));
  // Two listeners per caller, over all its connections; when a connection
  // ends, the listeners registered through it go.
  {
    auto other = BpHwZQEink::getService("default");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->RegisterEventListener("one", std::make_shared<WaitingListener>()));
    EXPECT_TRUE(other->RegisterEventListener("two", nullptr));
    EXPECT_FALSE(other->RegisterEventListener("three", nullptr));
    // `s` has registered nothing, but it has the same uid as `other`, and the limit of 2 counts
    // per caller and not per connection.
    EXPECT_FALSE(s->RegisterEventListener("three", nullptr));
  }
  // Leaving the block closes `other`, and the service notices that in its own time, so the first
  // attempts may still fail. The attempt that succeeds ends the loop, so the name is registered
  // once.
  EXPECT_TRUE(eventually([&] { return s->RegisterEventListener("one", nullptr); }));
  EXPECT_TRUE(s->RegisterEventListener("two", nullptr));
  EXPECT_TRUE(alive(*s));
}

// A FIFO or a folder at the configuration path neither holds start-up nor
// passes for a configuration: the service starts on the defaults and says
// why in one ERROR line.
TEST_F(ServiceProcessTest, AConfigurationPathWithoutARegularFileLeavesTheDefaults) {
  const std::string conf = path("/zqeink.conf");
  const std::string line = "E/zq.hardware.zqeink@1.0-service: configuration not used (" + conf +
                           ": not a regular file); the defaults apply";
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "folder");
    // Clears what SetUp wrote in the first pass and the FIFO in the second, since neither mkfifo
    // nor create_directory replaces an existing file.
    std::filesystem::remove_all(conf);
    if (fifo) {
      // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
      // here, so a program that just opened its configuration would hang in start-up.
      ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(conf));
    }
    auto s = start();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(alive(*s));
    // The next start truncates the log, so each pass must bring out this line itself.
    EXPECT_NE(serviceLog().find(line), std::string::npos) << serviceLog();
    stop();
  }
}

TEST_F(ServiceProcessTest, ASecondInstanceFailsToRegister) {
  auto s = start();
  ASSERT_NE(s, nullptr);
  pid_t second = fork();
  // Has a log of its own and is not tracked in pid_, so the first instance's log stays intact and
  // stop still refers to that one.
  if (second == 0) execService(path("/second.log"));
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status));
  // The value 1 is the program's own report; 127 would mean that it was never run.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readText(path("/second.log")).find("E/zq.hardware.zqeink@1.0-service: Error starting the zqeink HAL."),
            std::string::npos);
  // The failed attempt must not have taken over or removed the first instance's socket.
  EXPECT_TRUE(alive(*s));
}

}  // namespace
