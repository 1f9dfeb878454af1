#include <platform/ebc_device.h>
#include <platform/ebc_standin.h>

#include "ebc_standin_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex gMutex;
std::string gPath = EBC_DEVICE_PATH;
// Descriptors opened on a stand-in device file, with the file's path.
struct StandinFd {
  int fd;
  std::string path;
  bool operator<(const StandinFd& o) const { return fd < o.fd; }
};
std::set<StandinFd> gStandins;

bool standinPath(int fd, std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gStandins.find(StandinFd{fd, {}});
  if (it == gStandins.end()) return false;
  path = it->path;
  return true;
}

using platform::ebcfile::Header;

void appendRecord(const std::string& devicePath, uint32_t request, int answer, int error,
                  const void* arg, size_t argLen) {
  platform::ebcfile::LogRecord rec{};
  rec.request = request;
  rec.answer = answer;
  rec.error = error;
  if (arg != nullptr) std::memcpy(rec.arg, arg, argLen < sizeof(rec.arg) ? argLen : sizeof(rec.arg));
  int fd = ::open(platform::ebcStandinLogPath(devicePath).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per record keeps records whole when processes share the log.
  ssize_t n = ::write(fd, &rec, sizeof(rec));
  (void)n;
  ::close(fd);
}

int fail(int error) {
  errno = error;
  return -1;
}

// Copies a record the driver fills unless the device refuses with an errno.
int fillAnswer(void* arg, const void* record, size_t size, int refusal) {
  if (refusal == 0) std::memcpy(arg, record, size);
  return refusal;
}

int standinIoctl(int fd, const std::string& path, unsigned long request, void* arg) {
  Header h{};
  if (!platform::ebcfile::readHeader(fd, h)) return fail(EIO);
  if (arg == nullptr) return fail(EFAULT);
  int answer = 0;
  int error = 0;
  switch (request) {
    case EINK_IOC_GETINFO:
      error = fillAnswer(arg, &h.info, sizeof(h.info), h.getinfo_errno);
      appendRecord(path, request, error ? -1 : 0, error, nullptr, 0);
      break;
    case ZQEINK_IOC_GETCFG:
      error = fillAnswer(arg, &h.config, sizeof(h.config), h.getcfg_errno);
      appendRecord(path, request, error ? -1 : 0, error, nullptr, 0);
      break;
    case ZQEINK_IOC_DISPAREA:
      if (h.disparea_answer < 0) {
        error = -h.disparea_answer;
      } else {
        answer = h.disparea_answer;
      }
      appendRecord(path, request, error ? -1 : answer, error, arg, sizeof(eink_disparea));
      break;
    case ZQEINK_IOC_MISCCTL: {
      eink_miscctl sent;
      std::memcpy(&sent, arg, sizeof(sent));
      if (h.misc_errno != 0) {
        error = h.misc_errno;
      } else if (sent.cmd == ZQEINK_MISC_SYNCWIN) {
        h.syncwin_state = sent.ipar;
        platform::ebcfile::writeHeader(fd, h);
        eink_miscctl back = sent;
        back.ipar = h.syncwin_reply >= 0 ? static_cast<uint32_t>(h.syncwin_reply) : h.syncwin_state;
        std::memcpy(arg, &back, sizeof(back));
      }
      appendRecord(path, request, error ? -1 : 0, error, &sent, sizeof(sent));
      break;
    }
    default:
      error = ENOTTY;
      appendRecord(path, static_cast<uint32_t>(request), -1, error, nullptr, 0);
      break;
  }
  return error ? fail(error) : answer;
}

}  // namespace

extern "C" const char* ebc_device_path(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  return gPath.c_str();
}

extern "C" void ebc_set_device_path(const char* path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gPath = (path != nullptr && path[0] != '\0') ? path : EBC_DEVICE_PATH;
}

extern "C" int ebc_device_open(const char* path, int flags) {
  std::string p = path != nullptr ? std::string(path) : std::string(ebc_device_path());
  int fd = ::open(p.c_str(), flags);
  if (fd < 0) return fd;
  struct stat st;
  Header h{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && platform::ebcfile::readHeader(fd, h)) {
    std::lock_guard<std::mutex> lock(gMutex);
    gStandins.insert(StandinFd{fd, p});
  }
  return fd;
}

extern "C" int ebc_device_ioctl(int fd, unsigned long request, void* arg) {
  std::string path;
  if (standinPath(fd, path)) return standinIoctl(fd, path, request, arg);
  return ::ioctl(fd, request, arg);
}

extern "C" void* ebc_device_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  std::string path;
  if (!standinPath(fd, path)) return ::mmap(addr, length, prot, flags, fd, offset);
  Header h{};
  if (!platform::ebcfile::readHeader(fd, h)) {
    errno = EIO;
    return MAP_FAILED;
  }
  if (h.mmap_refused) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  const uint64_t buffers = uint64_t(EBC_FRAME_BUFFERS) * h.info.fb_size;
  if (offset < 0 || uint64_t(offset) + length > buffers) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return ::mmap(addr, length, prot, flags, fd, offset + platform::ebcfile::kHeaderBytes);
}

extern "C" int ebc_device_munmap(void* addr, size_t length) { return ::munmap(addr, length); }

extern "C" int ebc_device_close(int fd) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gStandins.erase(StandinFd{fd, {}});
  }
  return ::close(fd);
}
