/*
 * Exercises the scan that opens the files of an input folder and keeps the descriptors whose
 * device name is accepted, the query for a device's largest X and Y, and the release of what was
 * kept. Most tests go through FakeEvdev, so real descriptors can be counted while the device
 * answers come from a table. init_getevent publishes its result in the globals g_ufds and g_nfds;
 * these, the configured paths and the interface pointer are shared by the whole process. The
 * fixture therefore sets the fake and the folder before each of its tests and releases kept
 * descriptors before removing the fake. The last test takes the same route with a virtual uinput
 * pen where the system allows one.
 */
#include "tools/getemrinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::FileLogCapture;
using testsupport::TempDir;

// The descriptor that opendir itself uses is counted too, so a single result is one too high;
// comparing two results cancels this out. Gives -1 when the folder cannot be read.
int openFdCount() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n;
}

// A closed number fails with EBADF, but a number that a later open has reused counts as open
// again.
bool fdIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// What a fake input device answers.
struct FakeDevice {
  std::string name;
  // Each fail flag breaks one request, so a test can choose the step at which a scan gives up on
  // the device.
  bool failOpen = false;
  bool failVersion = false;
  bool failId = false;
  bool failName = false;
  bool hasAbs = true;
  bool hasX = true;
  bool hasY = true;
  int maxX = 16224;
  int maxY = 21632;
};

// Opens the real files of a temporary folder (so descriptors are real and
// countable) and answers the evdev requests from a table keyed by file name.
class FakeEvdev : public EvdevInterface {
 public:
  std::map<std::string, FakeDevice> devices;
  std::map<int, std::string> openByFd;    // descriptor -> file name
  // Entries stay after the descriptor is closed, unlike those of openByFd, so tests can look up
  // which number a rejected file had.
  std::map<std::string, int> lastFd;      // file name -> last descriptor
  std::map<std::string, int> lastFlags;   // file name -> flags of the last open
  std::vector<int> closed;

  int openDevice(const char* path, int flags) override {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    std::string base = std::string(path).substr(std::string(path).rfind('/') + 1);
    auto it = devices.find(base);
    if (it != devices.end() && it->second.failOpen) {
      errno = EACCES;
      return -1;
    }
    // The files are plain files: open them read-only whatever was asked.
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return fd;
    openByFd[fd] = base;
    lastFd[base] = fd;
    // Keeps the flags the caller asked for, since the real open ignores them; tests check O_RDWR
    // for the scan and O_RDONLY for do_capture.
    lastFlags[base] = flags;
    return fd;
  }

  int closeDevice(int fd) override {
    closed.push_back(fd);
    // The system may hand the same number to the next file, so the old name must not stay attached
    // to it.
    openByFd.erase(fd);
    return ::close(fd);
  }

  int ioctlDevice(int fd, unsigned long request, void* arg) override {
    auto open = openByFd.find(fd);
    // A file without a table entry opens normally but answers like something that is not a device.
    // The check also keeps the devices[] lookup below from inserting a default entry.
    if (open == openByFd.end() || devices.count(open->second) == 0) {
      errno = ENOTTY;
      return -1;
    }
    const FakeDevice& d = devices[open->second];
    if (request == EVIOCGVERSION) {
      if (d.failVersion) return fail();
      *static_cast<int*>(arg) = EV_VERSION;
      return 0;
    }
    if (request == EVIOCGID) {
      if (d.failId) return fail();
      *static_cast<input_id*>(arg) = input_id{BUS_I2C, 0x056a, 0x0001, 1};
      return 0;
    }
    if (_IOC_TYPE(request) != 'E' || _IOC_DIR(request) != _IOC_READ) return fail();
    unsigned nr = _IOC_NR(request);
    size_t size = _IOC_SIZE(request);
    // The caller's buffer length is encoded in the request, so EVIOCGNAME(0) and EVIOCGNAME(80)
    // are different values. Comparing only the number part matches any length.
    if (nr == _IOC_NR(EVIOCGNAME(0))) {
      if (d.failName) return fail();
      return copyText(d.name, arg, size);
    }
    if (nr == _IOC_NR(EVIOCGPHYS(0))) return copyText("i2c-4/input0", arg, size);
    if (nr == _IOC_NR(EVIOCGUNIQ(0))) return fail();
    if (nr == _IOC_NR(EVIOCGBIT(0, 0))) {
      auto* bits = static_cast<uint8_t*>(arg);
      std::memset(bits, 0, size);
      // Bits are numbered by event type: SYN 0, KEY 1 and ABS 3, so the byte is 0x0b with absolute
      // axes and 0x03 without.
      bits[0] = (1u << EV_SYN) | (1u << EV_KEY) | (d.hasAbs ? 1u << EV_ABS : 0u);
      return 4;
    }
    if (nr == _IOC_NR(EVIOCGBIT(EV_ABS, 0))) {
      auto* bits = static_cast<uint8_t*>(arg);
      std::memset(bits, 0, size);
      bits[0] = (d.hasX ? 1u << ABS_X : 0u) | (d.hasY ? 1u << ABS_Y : 0u) | (1u << ABS_PRESSURE);
      return 8;
    }
    // Answers even when hasAbs, hasX or hasY is false, so code that ignored the capability bits
    // would report 16224 or 21632 where the tests expect 0.
    if (nr == _IOC_NR(EVIOCGABS(ABS_X)) || nr == _IOC_NR(EVIOCGABS(ABS_Y))) {
      input_absinfo info{};
      info.maximum = nr == _IOC_NR(EVIOCGABS(ABS_X)) ? d.maxX : d.maxY;
      *static_cast<input_absinfo*>(arg) = info;
      return 0;
    }
    return fail();
  }

 private:
  static int fail() {
    errno = EINVAL;
    return -1;
  }
  // Copies like the kernel: at most `size` bytes, the zero included when it fits.
  static int copyText(const std::string& text, void* arg, size_t size) {
    // A text of 106 characters requested with size 79 fills all 79 bytes and leaves no terminating
    // zero, so the caller has to provide one.
    size_t n = std::min(size, text.size() + 1);
    std::memcpy(arg, text.c_str(), n);
    return static_cast<int>(n);
  }
};

class GetEmrInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::logSetEcho(false);
    platform::logCaptureBegin();
    setEvdevInterface(&fake_);
    setInputDeviceDir(tmp_.path());
  }
  void TearDown() override {
    // Must come before the fake is removed, so that descriptors opened through it are also closed
    // through it. The null pointer then goes back to the system's calls, because fake_ is
    // destroyed with the fixture.
    uninit_getevent();
    setEvdevInterface(nullptr);
    platform::logCaptureEnd();
  }
  // The file lets the scan find the device and the table entry supplies its answers; the two are
  // linked only by the file name.
  void addDevice(const std::string& file, const FakeDevice& device) {
    std::ofstream(tmp_.file(file)) << "";
    fake_.devices[file] = device;
  }
  static FakeDevice named(const std::string& name) {
    FakeDevice d;
    d.name = name;
    return d;
  }

  TempDir tmp_;
  FakeEvdev fake_;
};

// The defaults are read before they are changed, so this has to run before any test in the same
// process that sets the paths or scans.
TEST(GetEmrInfoDefaultsTest, FixedPathsAreDefaultsAndSettable) {
  EXPECT_EQ(getInputDeviceDir(), "/dev/input");
  EXPECT_EQ(getEmrDevicePath(), "/dev/input/emr_tp0");
  EXPECT_EQ(g_ufds, nullptr);
  EXPECT_EQ(g_nfds, 0);
  setInputDeviceDir("/tmp/elsewhere");
  setEmrDevicePath("/tmp/elsewhere/pen");
  EXPECT_EQ(getInputDeviceDir(), "/tmp/elsewhere");
  EXPECT_EQ(getEmrDevicePath(), "/tmp/elsewhere/pen");
}

TEST_F(GetEmrInfoTest, KeepsOneWacomDevice) {
  FileLogCapture log;
  addDevice("event0", named("Wacom I2C Digitizer"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(init_getevent(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 can match only at the start, so this checks a prefix and lets other
  // output follow.
  EXPECT_EQ(err.rfind("init_getevent\n", 0), 0u) << err;
  ASSERT_EQ(g_nfds, 1);
  ASSERT_NE(g_ufds, nullptr);
  EXPECT_EQ(g_ufds[0].fd, fake_.lastFd["event0"]);
  EXPECT_EQ(g_ufds[0].events, POLLIN);
  EXPECT_EQ(g_ufds[0].revents, 0);
  EXPECT_EQ(fake_.lastFlags["event0"], O_RDWR);
  EXPECT_TRUE(fdIsOpen(g_ufds[0].fd));
  EXPECT_EQ(log.count("accept devices name is =Wacom I2C Digitizer"), 1);
  // The count is not logged for a single device; the next test sees it for two.
  EXPECT_EQ(log.count("nfds is "), 0);
}

// Only event0 and event6 are kept. event1 is turned down although its name contains i2c, and the
// others fail on their name or on one of the requests.
TEST_F(GetEmrInfoTest, ScanSkipsRejectedAndFailingDevices) {
  FileLogCapture log;
  addDevice("event0", named("Wacom pen"));
  addDevice("event1", named("rockchip,i2c touch"));
  addDevice("event2", named("gpio-keys"));
  FakeDevice noVersion = named("Wacom a");
  noVersion.failVersion = true;
  addDevice("event3", noVersion);
  FakeDevice noId = named("Wacom b");
  noId.failId = true;
  addDevice("event4", noId);
  FakeDevice locked = named("Wacom c");
  locked.failOpen = true;
  addDevice("event5", locked);
  addDevice("event6", named("i2c digitiser"));
  FakeDevice noName = named("Wacom d");
  noName.failName = true;
  addDevice("event7", noName);
  std::ofstream(tmp_.file("mice")) << "";  // not a device at all

  int before = openFdCount();
  EXPECT_EQ(init_getevent(), 0);
  ASSERT_EQ(g_nfds, 2);
  // Compared as a set because readdir promises no order.
  std::set<int> kept = {g_ufds[0].fd, g_ufds[1].fd};
  EXPECT_EQ(kept, (std::set<int>{fake_.lastFd["event0"], fake_.lastFd["event6"]}));
  // Everything not kept was closed again.
  EXPECT_EQ(openFdCount(), before + 2);
  // event5 is left out because its open failed and there was no descriptor to close.
  for (const char* f : {"event1", "event2", "event3", "event4", "event7", "mice"}) {
    EXPECT_NE(std::find(fake_.closed.begin(), fake_.closed.end(), fake_.lastFd[f]), fake_.closed.end()) << f;
  }
  EXPECT_EQ(log.count("fail to open device"), 1);
  EXPECT_EQ(log.count("fail to EVIOCGVERSION"), 2);  // event3 and the plain file
  EXPECT_EQ(log.count("fail to EVIOCGID"), 1);
  EXPECT_EQ(log.count("accept devices name is ="), 2);
  EXPECT_EQ(log.count("nfds is 2"), 1);
}

TEST_F(GetEmrInfoTest, NameIsCutToItsBuffer) {
  FileLogCapture log;
  std::string longName = "Wacom " + std::string(100, 'n');
  addDevice("event0", named(longName));
  EXPECT_EQ(init_getevent(), 0);
  EXPECT_EQ(g_nfds, 1);
  // Of the 106 characters 79 survive; the next line shows that the 80th is gone.
  EXPECT_EQ(log.count("accept devices name is =" + longName.substr(0, 79)), 1);
  EXPECT_EQ(log.count(longName.substr(0, 80)), 0);
}

TEST_F(GetEmrInfoTest, MissingFolderReturnsOneAndKeepsPreviousDevices) {
  FileLogCapture log;
  addDevice("event0", named("Wacom pen"));
  ASSERT_EQ(init_getevent(), 0);
  ASSERT_EQ(g_nfds, 1);
  pollfd* published = g_ufds;
  int fd = g_ufds[0].fd;

  std::string missing = tmp_.file("absent");
  setInputDeviceDir(missing);
  // A failed scan must leave the published list untouched, with the same pointer, count and open
  // descriptor, so code already polling it can carry on.
  EXPECT_EQ(init_getevent(), 1);
  EXPECT_EQ(g_nfds, 1);
  EXPECT_EQ(g_ufds, published);
  EXPECT_EQ(g_ufds[0].fd, fd);
  EXPECT_TRUE(fdIsOpen(fd));
  EXPECT_EQ(log.count("error to opendir=" + missing), 1);
  EXPECT_EQ(testsupport::androidLogCount("error to opendir=" + missing + " "), 1);
}

TEST_F(GetEmrInfoTest, MissingFolderBeforeAnyScanKeepsNothing) {
  setInputDeviceDir(tmp_.file("absent"));
  EXPECT_EQ(init_getevent(), 1);
  EXPECT_EQ(g_nfds, 0);
  EXPECT_EQ(g_ufds, nullptr);
  // Called directly, scan_dir reports the same failure as -1, and a null path counts as a failure
  // too.
  EXPECT_EQ(scan_dir(tmp_.file("absent").c_str()), -1);
  EXPECT_EQ(scan_dir(nullptr), -1);
}

TEST_F(GetEmrInfoTest, RepeatedScanReleasesPreviousDevices) {
  addDevice("event0", named("Wacom pen"));
  ASSERT_EQ(init_getevent(), 0);
  int firstFd = g_ufds[0].fd;
  int afterFirst = openFdCount();

  ASSERT_EQ(init_getevent(), 0);
  EXPECT_EQ(g_nfds, 1);
  EXPECT_EQ(g_ufds[0].fd, fake_.lastFd["event0"]);
  // open gives out the lowest free number, so a different one means the new descriptor was opened
  // while the first was still held.
  EXPECT_NE(g_ufds[0].fd, firstFd);
  EXPECT_FALSE(fdIsOpen(firstFd));
  EXPECT_EQ(openFdCount(), afterFirst);

  // A leak of one descriptor per scan would show up here as 20 extra.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(init_getevent(), 0);
  EXPECT_EQ(g_nfds, 1);
  EXPECT_EQ(openFdCount(), afterFirst);
}

TEST_F(GetEmrInfoTest, RepeatedScanWithRealCallsLeaksNothing) {
  // The system's calls on plain files: every open succeeds and every device
  // query fails, so nothing is kept and every descriptor is closed again.
  setEvdevInterface(nullptr);
  for (int i = 0; i < 5; ++i) std::ofstream(tmp_.file("event" + std::to_string(i))) << "";
  FileLogCapture log;
  int before = openFdCount();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(init_getevent(), 0);
  EXPECT_EQ(g_nfds, 0);
  EXPECT_EQ(openFdCount(), before);
  // Five files in each of three scans.
  EXPECT_EQ(log.count("fail to EVIOCGVERSION"), 15);
}

TEST_F(GetEmrInfoTest, DirectScanKeepsPublishedListValid) {
  addDevice("event0", named("Wacom pen"));
  ASSERT_EQ(init_getevent(), 0);
  int firstFd = g_ufds[0].fd;
  pollfd* published = g_ufds;

  TempDir more;
  // Enough accepted devices to make the list outgrow its storage. The fake looks devices up by
  // file name alone, so files in a second folder work as well.
  for (int i = 0; i < 20; ++i) {
    std::string file = "extra" + std::to_string(i);
    std::ofstream(more.file(file)) << "";
    fake_.devices[file] = named("Wacom extra");
  }
  EXPECT_EQ(scan_dir(more.path().c_str()), 0);
  // The list grew and moved; the published pointer follows it.
  EXPECT_NE(g_ufds, published);
  // scan_dir adds to the list without publishing a new count, so the extra entries stay invisible.
  // The init_getevent below replaces them all and finds just event0 again.
  EXPECT_EQ(g_nfds, 1);
  EXPECT_EQ(g_ufds[0].fd, firstFd);
  ASSERT_EQ(init_getevent(), 0);
  EXPECT_EQ(g_nfds, 1);
  EXPECT_FALSE(fdIsOpen(firstFd));
}

TEST_F(GetEmrInfoTest, UninitClosesEverything) {
  FileLogCapture log;
  addDevice("event0", named("Wacom pen"));
  addDevice("event1", named("i2c pen"));
  int before = openFdCount();
  ASSERT_EQ(init_getevent(), 0);
  ASSERT_EQ(g_nfds, 2);
  int a = g_ufds[0].fd;
  int b = g_ufds[1].fd;
  uninit_getevent();
  EXPECT_EQ(g_ufds, nullptr);
  EXPECT_EQ(g_nfds, 0);
  EXPECT_FALSE(fdIsOpen(a));
  EXPECT_FALSE(fdIsOpen(b));
  EXPECT_EQ(openFdCount(), before);
  EXPECT_EQ(log.count("uninit_getevent"), 1);
}

TEST_F(GetEmrInfoTest, DeviceInfoReadsAbsoluteAxisMaxima) {
  // An axis is reported only when both EV_ABS and its own bit are set: the last row has both axis
  // bits but no EV_ABS and expects 0, 0.
  struct Case {
    bool hasAbs, hasX, hasY;
    int wantX, wantY;
  } cases[] = {
      {true, true, true, 16224, 21632},
      {true, true, false, 16224, 0},
      {true, false, true, 0, 21632},
      {true, false, false, 0, 0},
      {false, true, true, 0, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string file = "dev" + std::to_string(i++);
    FakeDevice d = named("Wacom");
    d.hasAbs = c.hasAbs;
    d.hasX = c.hasX;
    d.hasY = c.hasY;
    addDevice(file, d);
    // Opened through the fake because it answers requests only for descriptors it handed out
    // itself.
    int fd = fake_.openDevice(tmp_.file(file).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A value no device here reports, so a 0 afterwards proves that the call wrote it.
    int maxX = -5;
    int maxY = -5;
    EXPECT_EQ(print_device_info(fd, maxX, maxY), 0);
    EXPECT_EQ(maxX, c.wantX) << file;
    EXPECT_EQ(maxY, c.wantY) << file;
    fake_.closeDevice(fd);
  }
}

TEST_F(GetEmrInfoTest, DeviceInfoOfNonDeviceIsZero) {
  setEvdevInterface(nullptr);
  std::ofstream(tmp_.file("plain")) << "x";
  int fd = ::open(tmp_.file("plain").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int maxX = 3;
  int maxY = 4;
  // The result is 0 even though the queries fail, so the return value cannot tell a device from a
  // plain file; the outputs are reset from 3 and 4 to 0.
  EXPECT_EQ(print_device_info(fd, maxX, maxY), 0);
  EXPECT_EQ(maxX, 0);
  EXPECT_EQ(maxY, 0);
  ::close(fd);
}

TEST_F(GetEmrInfoTest, CaptureReadsFixedNode) {
  FakeDevice d = named("emr");
  d.maxX = 20966;
  d.maxY = 15725;
  addDevice("emr_tp0", d);
  setEmrDevicePath(tmp_.file("emr_tp0"));
  int before = openFdCount();
  int maxX = 0;
  int maxY = 0;
  EXPECT_EQ(do_capture(maxX, maxY), 0);
  EXPECT_EQ(maxX, 20966);
  EXPECT_EQ(maxY, 15725);
  EXPECT_EQ(fake_.lastFlags["emr_tp0"], O_RDONLY);
  // do_capture closes the node itself, so the caller has nothing to release.
  EXPECT_EQ(openFdCount(), before);
}

TEST_F(GetEmrInfoTest, CaptureWithoutNodeLeavesOutputs) {
  FileLogCapture log;
  std::string node = tmp_.file("emr_tp0");
  setEmrDevicePath(node);
  int maxX = 7;
  int maxY = 9;
  // When the node cannot be opened the result is still 0 and the outputs keep their old values,
  // unlike with print_device_info, so callers need to set them beforehand.
  EXPECT_EQ(do_capture(maxX, maxY), 0);
  EXPECT_EQ(maxX, 7);
  EXPECT_EQ(maxY, 9);
  EXPECT_EQ(log.count(" cannot open " + node), 1);
}

// A virtual pen made through /dev/uinput, reached through a device node in a
// temporary folder; skipped where uinput or device nodes are not available.
class UinputPen {
 public:
  // Returns false at the first refused step and leaves fd_ as it is; the destructor closes it.
  bool create(const std::string& name, int maxX, int maxY) {
    fd_ = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK);
    if (fd_ < 0) return false;
    // Event types, keys and axes have to be declared before UI_DEV_CREATE, because the kernel
    // fixes them when it registers the device.
    if (ioctl(fd_, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(fd_, UI_SET_KEYBIT, BTN_TOOL_PEN) < 0 ||
        ioctl(fd_, UI_SET_EVBIT, EV_ABS) < 0 || ioctl(fd_, UI_SET_ABSBIT, ABS_X) < 0 ||
        ioctl(fd_, UI_SET_ABSBIT, ABS_Y) < 0) {
      return false;
    }
    uinput_abs_setup x{};
    x.code = ABS_X;
    x.absinfo.maximum = maxX;
    uinput_abs_setup y{};
    y.code = ABS_Y;
    y.absinfo.maximum = maxY;
    uinput_setup setup{};
    setup.id.bustype = BUS_I2C;
    std::snprintf(setup.name, sizeof setup.name, "%s", name.c_str());
    if (ioctl(fd_, UI_ABS_SETUP, &x) < 0 || ioctl(fd_, UI_ABS_SETUP, &y) < 0 ||
        ioctl(fd_, UI_DEV_SETUP, &setup) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0) {
      return false;
    }
    created_ = true;
    return true;
  }
  // Makes a node for the pen's event device in `dir`; false when it cannot.
  bool makeNode(const std::string& dir, const std::string& nodeName) {
    // The kernel answers with the device's folder name in sysfs, which exists only after create
    // has succeeded.
    char sysname[64] = {};
    if (ioctl(fd_, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return false;
    std::string sysDir = std::string("/sys/devices/virtual/input/") + sysname;
    // The event entry may appear a little after the device is created, so this looks up to 50
    // times, 20 ms apart, for about one second in all.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (DIR* d = opendir(sysDir.c_str())) {
        std::string event;
        while (const dirent* e = readdir(d)) {
          if (std::strncmp(e->d_name, "event", 5) == 0) event = e->d_name;
        }
        closedir(d);
        if (!event.empty()) {
          unsigned major = 0;
          unsigned minor = 0;
          // The dev file holds text such as 13:64, which is read as major 13, the colon and minor
          // 64.
          std::ifstream in(sysDir + "/" + event + "/dev");
          char colon = 0;
          if (!(in >> major >> colon >> minor)) return false;
          std::string node = dir + "/" + nodeName;
          // Making a device node usually needs elevated rights; a refusal returns false and the
          // test is skipped.
          return mknod(node.c_str(), S_IFCHR | 0600, makedev(major, minor)) == 0;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  ~UinputPen() {
    // Needs the descriptor, so it comes before the close, and only applies to a device that was
    // really created.
    if (created_) ioctl(fd_, UI_DEV_DESTROY);
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
  bool created_ = false;
};

TEST(GetEmrInfoUinputTest, FindsVirtualPenAndItsRange) {
  UinputPen pen;
  if (!pen.create("Wacom uinput test pen", 15819, 11864)) GTEST_SKIP() << "no usable /dev/uinput";
  TempDir tmp;
  if (!pen.makeNode(tmp.path(), "event0")) GTEST_SKIP() << "cannot make a node for the virtual pen";
  setInputDeviceDir(tmp.path());
  ASSERT_EQ(init_getevent(), 0);
  ASSERT_EQ(g_nfds, 1);
  int maxX = 0;
  int maxY = 0;
  // Queries the pen through the descriptor the scan kept; do_capture below opens the same node
  // afresh and must find the same range.
  EXPECT_EQ(print_device_info(g_ufds[0].fd, maxX, maxY), 0);
  EXPECT_EQ(maxX, 15819);
  EXPECT_EQ(maxY, 11864);
  setEmrDevicePath(tmp.file("event0"));
  int capX = 0;
  int capY = 0;
  EXPECT_EQ(do_capture(capX, capY), 0);
  EXPECT_EQ(capX, 15819);
  EXPECT_EQ(capY, 11864);
  uninit_getevent();
  EXPECT_EQ(g_nfds, 0);
}

}  // namespace
