#include <platform/vendor_storage.h>
#include <platform/vendor_storage_standin.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr char kMagic[4] = {'V', 'S', 'S', 'I'};
constexpr uint32_t kRequestTag = 0x56524551;
constexpr size_t kHeader = 8;
constexpr size_t kData = 120;
constexpr size_t kSlot = 4 + kData;
constexpr size_t kRecord = 128;

uint16_t getU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t getU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void putU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool readAll(int fd, std::vector<unsigned char>* bytes) {
  bytes->clear();
  unsigned char buffer[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->insert(bytes->end(), buffer, buffer + n);
    at += n;
  }
}

bool writeAt(int fd, const unsigned char* p, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

// The store's bytes, checked: a header and whole slots.
bool loadStore(int fd, std::vector<unsigned char>* store) {
  if (!readAll(fd, store)) return false;
  if (store->size() < kHeader || std::memcmp(store->data(), kMagic, 4) != 0 ||
      (store->size() - kHeader) % kSlot != 0) {
    errno = EIO;
    return false;
  }
  return true;
}

// Offset of the slot of `id`, or 0 when there is none.
size_t findSlot(const std::vector<unsigned char>& store, uint16_t id) {
  for (size_t at = kHeader; at + kSlot <= store.size(); at += kSlot) {
    if (getU16(&store[at]) == id) return at;
  }
  return 0;
}

// Replaces the slot of `id` with `len` bytes of `data`, or appends one.
bool putSlot(int fd, const std::vector<unsigned char>& store, uint16_t id,
             const unsigned char* data, uint16_t len) {
  unsigned char slot[kSlot] = {};
  putU16(slot, id);
  putU16(slot + 2, len);
  std::memcpy(slot + 4, data, len);
  size_t at = findSlot(store, id);
  if (at == 0) at = store.size();
  return writeAt(fd, slot, kSlot, static_cast<off_t>(at));
}

int serve(int fd, unsigned long request, unsigned char* record) {
  if (getU32(record) != kRequestTag) {
    errno = EINVAL;
    return -1;
  }
  std::vector<unsigned char> store;
  if (!loadStore(fd, &store)) return -1;
  uint32_t flags = getU32(&store[4]);
  uint16_t id = getU16(record + 4);
  uint16_t len = getU16(record + 6);
  if (request == kVendorStorageReadItem) {
    if (flags & kVendorStorageRefuseReads) {
      errno = EIO;
      return -1;
    }
    size_t at = findSlot(store, id);
    if (at == 0) {
      errno = ENOENT;
      return -1;
    }
    uint16_t stored = getU16(&store[at + 2]);
    if (stored > len) stored = len;
    std::memcpy(record + 8, &store[at + 4], stored);
    putU16(record + 6, stored);
    return 0;
  }
  if (request == kVendorStorageWriteItem) {
    if (flags & kVendorStorageRefuseWrites) {
      errno = EIO;
      return -1;
    }
    if (len > kData) {
      errno = EINVAL;
      return -1;
    }
    return putSlot(fd, store, id, record + 8, len) ? 0 : -1;
  }
  errno = ENOTTY;
  return -1;
}

// Opens the store and runs `fn` on it under an exclusive lock.
template <typename Fn>
bool withStore(const std::string& path, Fn fn) {
  int fd = vendorStorageOpen(path.c_str());
  if (fd < 0) return false;
  bool ok = fn(fd);
  vendorStorageClose(fd);
  return ok;
}

}  // namespace

int vendorStorageOpen(const char* path) {
  return ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
}

int vendorStorageIoctl(int fd, unsigned long request, void* record) {
  if (record == nullptr) {
    errno = EFAULT;
    return -1;
  }
  unsigned char copy[kRecord];
  std::memcpy(copy, record, kRecord);
  if (flock(fd, LOCK_EX) != 0) return -1;
  int result = serve(fd, request, copy);
  int saved = errno;
  flock(fd, LOCK_UN);
  if (result == 0) std::memcpy(record, copy, kRecord);
  errno = saved;
  return result;
}

void vendorStorageClose(int fd) {
  if (fd >= 0) ::close(fd);
}

bool vendorStorageStandinCreate(const std::string& path, uint32_t flags) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  unsigned char header[kHeader];
  std::memcpy(header, kMagic, 4);
  putU32(header + 4, flags);
  bool ok = writeAt(fd, header, kHeader, 0);
  ::close(fd);
  return ok;
}

bool vendorStorageStandinSetFlags(const std::string& path, uint32_t flags) {
  return withStore(path, [&](int fd) {
    unsigned char bytes[4];
    putU32(bytes, flags);
    return writeAt(fd, bytes, 4, 4);
  });
}

bool vendorStorageStandinPut(const std::string& path, uint16_t id, const std::string& bytes) {
  if (bytes.size() > kData) return false;
  return withStore(path, [&](int fd) {
    std::vector<unsigned char> store;
    if (!loadStore(fd, &store)) return false;
    return putSlot(fd, store, id, reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<uint16_t>(bytes.size()));
  });
}

bool vendorStorageStandinGet(const std::string& path, uint16_t id, std::string* bytes) {
  return withStore(path, [&](int fd) {
    std::vector<unsigned char> store;
    if (!loadStore(fd, &store)) return false;
    size_t at = findSlot(store, id);
    if (at == 0) return false;
    uint16_t len = getU16(&store[at + 2]);
    bytes->assign(reinterpret_cast<const char*>(&store[at + 4]), len > kData ? kData : len);
    return true;
  });
}

}  // namespace platform
