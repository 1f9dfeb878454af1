#include <cutils/properties.h>
#include <fcntl.h>
#include <platform/property_store.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex gMutex;
std::string gStore;

std::string storeLocked() {
  if (!gStore.empty()) return gStore;
  const char* env = std::getenv("INKNOTE_PROPERTY_FILE");
  return env != nullptr ? std::string(env) : std::string();
}

std::map<std::string, std::string> readStore(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Exclusive lock on "<store>.lock" for one read-modify-write of the store, so
// that processes setting properties at once (a test and a service program)
// neither lose an update nor share a temporary file.
class StoreLock {
 public:
  explicit StoreLock(const std::string& store) {
    fd_ = open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

namespace platform {

void propertySetStoreFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gStore = path;
}

std::string propertyStoreFile() {
  std::lock_guard<std::mutex> lock(gMutex);
  return storeLocked();
}

}  // namespace platform

extern "C" int property_get(const char* key, char* value, const char* default_value) {
  if (value == nullptr) return 0;
  std::string found;
  if (key != nullptr) {
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string path = storeLocked();
    if (!path.empty()) {
      auto values = readStore(path);
      auto it = values.find(key);
      if (it != values.end()) found = it->second;
    }
  }
  if (found.empty() && default_value != nullptr) found = default_value;
  if (found.size() > PROPERTY_VALUE_MAX - 1) found.resize(PROPERTY_VALUE_MAX - 1);
  std::memcpy(value, found.c_str(), found.size() + 1);
  return static_cast<int>(found.size());
}

extern "C" int property_set(const char* key, const char* value) {
  if (key == nullptr || key[0] == '\0' || std::strchr(key, '=') != nullptr || std::strchr(key, '\n') != nullptr)
    return -1;
  std::string v = value != nullptr ? value : "";
  if (v.find('\n') != std::string::npos || v.size() > PROPERTY_VALUE_MAX - 1) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string path = storeLocked();
  if (path.empty()) return -1;
  StoreLock storeLock(path);
  if (!storeLock.held()) return -1;
  auto values = readStore(path);
  values[key] = v;
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& kv : values) out << kv.first << '=' << kv.second << '\n';
    if (!out) return -1;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : -1;
}
