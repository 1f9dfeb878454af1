#include <platform/ebc_standin.h>

#include "ebc_standin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace ebcfile {

bool readHeader(int fd, Header& h) {
  if (::pread(fd, &h, sizeof(h), 0) != static_cast<ssize_t>(sizeof(h))) return false;
  return std::memcmp(h.magic, kMagic, sizeof(kMagic)) == 0;
}

bool writeHeader(int fd, const Header& h) {
  return ::pwrite(fd, &h, sizeof(h), 0) == static_cast<ssize_t>(sizeof(h));
}

}  // namespace ebcfile

namespace {

using ebcfile::Header;

Header toHeader(const EbcStandinSetup& s) {
  Header h{};
  std::memcpy(h.magic, ebcfile::kMagic, sizeof(h.magic));
  h.info = s.info;
  h.config = s.config;
  h.getinfo_errno = s.getinfo_errno;
  h.getcfg_errno = s.getcfg_errno;
  h.misc_errno = s.misc_errno;
  h.disparea_answer = s.disparea_answer;
  h.mmap_refused = s.mmap_refused ? 1 : 0;
  h.syncwin_state = s.syncwin_state;
  h.syncwin_reply = s.syncwin_reply;
  return h;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool bufferSpan(int fd, int index, off_t& at, size_t& size) {
  Header h{};
  if (index < 0 || index >= EBC_FRAME_BUFFERS || !ebcfile::readHeader(fd, h)) return false;
  size = h.info.fb_size;
  at = static_cast<off_t>(ebcfile::kHeaderBytes + static_cast<uint64_t>(index) * size);
  return true;
}

}  // namespace

EbcStandinSetup ebcStandinPanel(int width, int height, int vir_w, uint8_t fb_prop) {
  EbcStandinSetup s;
  s.info.width = static_cast<uint16_t>(width);
  s.info.height = static_cast<uint16_t>(height);
  s.info.vir_w = static_cast<uint32_t>(vir_w > 0 ? vir_w : width);
  s.info.fb_size = s.info.vir_w * static_cast<uint32_t>(height);
  s.info.fb_prop = fb_prop;
  return s;
}

std::string ebcStandinLogPath(const std::string& path) { return path + ".requests"; }

bool ebcStandinCreate(const std::string& path, const EbcStandinSetup& setup) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.ok()) return false;
  const off_t size = static_cast<off_t>(ebcfile::kHeaderBytes +
                                        uint64_t(EBC_FRAME_BUFFERS) * setup.info.fb_size);
  if (::ftruncate(fd.get(), size) != 0 || !ebcfile::writeHeader(fd.get(), toHeader(setup))) return false;
  ebcStandinClearRequests(path);
  return true;
}

bool ebcStandinUpdate(const std::string& path, const EbcStandinSetup& setup) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  Header old{};
  if (!fd.ok() || !ebcfile::readHeader(fd.get(), old)) return false;
  if (old.info.fb_size != setup.info.fb_size) return false;  // buffers keep their size
  return ebcfile::writeHeader(fd.get(), toHeader(setup));
}

bool ebcStandinReadSetup(const std::string& path, EbcStandinSetup& setup) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  Header h{};
  if (!fd.ok() || !ebcfile::readHeader(fd.get(), h)) return false;
  setup.info = h.info;
  setup.config = h.config;
  setup.getinfo_errno = h.getinfo_errno;
  setup.getcfg_errno = h.getcfg_errno;
  setup.misc_errno = h.misc_errno;
  setup.disparea_answer = h.disparea_answer;
  setup.mmap_refused = h.mmap_refused != 0;
  setup.syncwin_state = h.syncwin_state;
  setup.syncwin_reply = h.syncwin_reply;
  return true;
}

std::vector<EbcRequest> ebcStandinRequests(const std::string& path) {
  std::vector<EbcRequest> out;
  Fd fd(::open(ebcStandinLogPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return out;
  ebcfile::LogRecord rec;
  while (::read(fd.get(), &rec, sizeof(rec)) == static_cast<ssize_t>(sizeof(rec))) {
    EbcRequest r;
    r.request = rec.request;
    r.answer = rec.answer;
    r.error = rec.error;
    if (rec.request == ZQEINK_IOC_DISPAREA) std::memcpy(&r.area, rec.arg, sizeof(r.area));
    if (rec.request == ZQEINK_IOC_MISCCTL) std::memcpy(&r.misc, rec.arg, sizeof(r.misc));
    out.push_back(r);
  }
  return out;
}

std::vector<EbcRequest> ebcStandinRequests(const std::string& path, uint32_t request) {
  std::vector<EbcRequest> all = ebcStandinRequests(path);
  std::vector<EbcRequest> out;
  for (const EbcRequest& r : all) {
    if (r.request == request) out.push_back(r);
  }
  return out;
}

void ebcStandinClearRequests(const std::string& path) {
  Fd fd(::open(ebcStandinLogPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

bool ebcStandinReadBuffer(const std::string& path, int index, std::vector<uint8_t>& out) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  off_t at = 0;
  size_t size = 0;
  if (!fd.ok() || !bufferSpan(fd.get(), index, at, size)) return false;
  out.assign(size, 0);
  return ::pread(fd.get(), out.data(), size, at) == static_cast<ssize_t>(size);
}

bool ebcStandinWriteBuffer(const std::string& path, int index, const std::vector<uint8_t>& data) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  off_t at = 0;
  size_t size = 0;
  if (!fd.ok() || !bufferSpan(fd.get(), index, at, size) || data.size() != size) return false;
  return ::pwrite(fd.get(), data.data(), size, at) == static_cast<ssize_t>(size);
}

}  // namespace platform
