/*
 * Scans a directory of input devices, keeps the accepted ones open for polling, and reads the axis
 * maxima of one configured device. Device calls go through g_evdev, which can be replaced.
 * init_getevent runs scan_dir, which fills g_kept, and then publishes that list as g_ufds and
 * g_nfds; uninit_getevent closes the devices and empties all three. These shared variables carry
 * no lock, so calls that use them must not overlap.
 */
#include "tools/getemrinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "tools/devicefilter.h"
#include "tools/ulog.h"

// Points into the storage of g_kept and must not be freed by its users. A new scan or
// uninit_getevent ends its validity.
struct pollfd* g_ufds = nullptr;
int g_nfds = 0;

int EvdevInterface::openDevice(const char* path, int flags) { return ::open(path, flags); }

int EvdevInterface::closeDevice(int fd) { return ::close(fd); }

int EvdevInterface::ioctlDevice(int fd, unsigned long request, void* arg) {
  return ::ioctl(fd, request, arg);
}

namespace {

EvdevInterface g_systemEvdev;
// Borrowed, not owned: an interface set here must live as long as it is in use.
EvdevInterface* g_evdev = &g_systemEvdev;

// The probe's own list of kept devices; g_ufds and g_nfds are published from it.
std::vector<pollfd> g_kept;

// The function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
std::string& inputDeviceDir() {
  static std::string dir = "/dev/input";
  return dir;
}

std::string& emrDevicePath() {
  static std::string path = "/dev/input/emr_tp0";
  return path;
}

// Sizes of the bit sets read with EVIOCGBIT.
constexpr size_t kEventBitsSize = 31;
constexpr size_t kAbsBitsSize = 767;
// Size of each identification text (name, location, unique id).
constexpr size_t kIdTextSize = 80;

// Bit 10 is bit 2 of byte 1.
bool testBit(const uint8_t* bits, int n) { return (bits[n / 8] & (1u << (n % 8))) != 0; }

// Maximum of one absolute axis; 0 when the device does not answer.
int absMaximum(int fd, int axis) {
  input_absinfo info{};
  if (g_evdev->ioctlDevice(fd, EVIOCGABS(axis), &info) < 0) return 0;
  return info.maximum;
}

// Reads one identification text; a failed read gives an empty text.
void readIdText(int fd, unsigned long request, char (&text)[kIdTextSize]) {
  std::memset(text, 0, sizeof text);
  // These requests return the number of bytes copied, so the test covers an error and an empty
  // answer alike.
  if (g_evdev->ioctlDevice(fd, request, text) < 1) text[0] = '\0';
  text[kIdTextSize - 1] = '\0';
}

void publishKept() {
  g_ufds = g_kept.empty() ? nullptr : g_kept.data();
  g_nfds = static_cast<int>(g_kept.size());
}

}  // namespace

// Null restores the system interface. Kept descriptors are closed through whichever interface is
// set at that time, so switch while none is kept.
void setEvdevInterface(EvdevInterface* evdev) { g_evdev = evdev ? evdev : &g_systemEvdev; }

EvdevInterface& getEvdevInterface() { return *g_evdev; }

void setInputDeviceDir(const std::string& dir) { inputDeviceDir() = dir; }

const std::string& getInputDeviceDir() { return inputDeviceDir(); }

void setEmrDevicePath(const std::string& path) { emrDevicePath() = path; }

const std::string& getEmrDevicePath() { return emrDevicePath(); }

int init_getevent() {
  std::fputs("init_getevent\n", stderr);
  // The previous scan's devices are set aside and closed once the new scan
  // has run, so g_ufds never names a closed or freed descriptor.
  std::vector<pollfd> previous;
  previous.swap(g_kept);
  if (scan_dir(inputDeviceDir().c_str()) < 0) {
    // A failed scan has opened nothing. Swapping back returns the old list with its storage, so
    // g_ufds still points at the right entries.
    g_kept.swap(previous);
    return 1;
  }
  publishKept();
  for (const pollfd& p : previous) g_evdev->closeDevice(p.fd);
  return 0;
}

int scan_dir(const char* folder) {
  const char* shown = folder ? folder : "";
  DIR* dir = folder ? opendir(folder) : nullptr;
  if (dir == nullptr) {
    LOG(ERROR) << "error to opendir=" << shown;
    ulog(ULOG_ERROR, "error to opendir=%s ", shown);
    return -1;
  }
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = std::string(folder) + "/" + entry->d_name;
    // PATH_MAX counts the terminating zero, so the text itself must be shorter.
    if (path.size() >= PATH_MAX) {
      LOG(ERROR) << "fail to open device";
      continue;
    }
    // Opening for reading and writing fails on a subdirectory, so such entries are passed over
    // here.
    int fd = g_evdev->openDevice(path.c_str(), O_RDWR);
    if (fd < 0) {
      LOG(ERROR) << "fail to open device";
      continue;
    }
    int version = 0;
    if (g_evdev->ioctlDevice(fd, EVIOCGVERSION, &version) < 0) {
      LOG(ERROR) << "fail to EVIOCGVERSION";
      g_evdev->closeDevice(fd);
      continue;
    }
    input_id id{};
    if (g_evdev->ioctlDevice(fd, EVIOCGID, &id) < 0) {
      LOG(ERROR) << "fail to EVIOCGID";
      g_evdev->closeDevice(fd);
      continue;
    }
    char name[kIdTextSize];
    char location[kIdTextSize];
    char uniqueId[kIdTextSize];
    readIdText(fd, EVIOCGNAME(kIdTextSize - 1), name);
    readIdText(fd, EVIOCGPHYS(kIdTextSize - 1), location);
    readIdText(fd, EVIOCGUNIQ(kIdTextSize - 1), uniqueId);
    if (!isAcceptedInputDeviceName(name)) {
      g_evdev->closeDevice(fd);
      continue;
    }
    LOG(INFO) << "accept devices name is =" << name;
    // Noted before push_back, which may move the storage; the comparison below tells whether
    // g_ufds referred to this list.
    const pollfd* before = g_kept.data();
    try {
      g_kept.push_back(pollfd{fd, POLLIN, 0});
    } catch (const std::bad_alloc&) {
      // A failed push_back leaves the list unchanged, so the new descriptor would have no owner if
      // it were not closed here.
      LOG(ERROR) << "out of memory";
      g_evdev->closeDevice(fd);
      continue;
    }
    // A direct call after init_getevent may move the list: keep g_ufds valid.
    if (g_ufds != nullptr && g_ufds == before) g_ufds = g_kept.data();
    if (g_kept.size() >= 2) LOG(INFO) << "nfds is " << g_kept.size();
  }
  closedir(dir);
  return 0;
}

int print_device_info(int fd, int& maxX, int& maxY) {
  uint8_t eventBits[kEventBitsSize] = {};
  // The result needs no check: on failure the zeroed bits read as a device without absolute axes,
  // and both maxima become 0.
  g_evdev->ioctlDevice(fd, EVIOCGBIT(0, kEventBitsSize), eventBits);
  if (!testBit(eventBits, EV_ABS)) {
    maxX = 0;
    maxY = 0;
    return 0;
  }
  uint8_t absBits[kAbsBitsSize] = {};
  g_evdev->ioctlDevice(fd, EVIOCGBIT(EV_ABS, kAbsBitsSize), absBits);
  maxX = testBit(absBits, ABS_X) ? absMaximum(fd, ABS_X) : 0;
  maxY = testBit(absBits, ABS_Y) ? absMaximum(fd, ABS_Y) : 0;
  return 0;
}

int do_capture(int& maxX, int& maxY) {
  const std::string& path = emrDevicePath();
  int fd = g_evdev->openDevice(path.c_str(), O_RDONLY);
  // When the device cannot be opened, maxX and maxY keep the caller's values.
  if (fd < 0) {
    LOG(ERROR) << " cannot open " << path;
    return 0;
  }
  print_device_info(fd, maxX, maxY);
  g_evdev->closeDevice(fd);
  return 0;
}

void uninit_getevent() {
  LOG(INFO) << "uninit_getevent";
  for (const pollfd& p : g_kept) g_evdev->closeDevice(p.fd);
  // Swapping with an empty vector gives up the storage as well, which clear() need not do.
  std::vector<pollfd>().swap(g_kept);
  g_ufds = nullptr;
  g_nfds = 0;
}
