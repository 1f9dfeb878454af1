#include <android-base/file.h>
#include <android-base/properties.h>
#include <platform/property_root.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
bool g_rootSet = false;
std::string g_root;

// Property names are dotted words; anything that could leave the root folder
// or name a hidden file is refused.
bool validKey(const std::string& key) {
  if (key.empty() || key.size() > 255 || key[0] == '.') return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-' || c == '@' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

namespace platform {

void setPropertyRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_root = folder;
  g_rootSet = true;
}

std::string propertyRoot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_rootSet) {
    const char* env = getenv("PLATFORM_PROPERTY_ROOT");
    g_root = (env != nullptr && env[0] != '\0') ? env : "/data/local/tmp/properties";
    g_rootSet = true;
  }
  return g_root;
}

}  // namespace platform

namespace android {
namespace base {

std::string GetProperty(const std::string& key, const std::string& default_value) {
  if (!validKey(key)) return default_value;
  std::string value;
  if (!ReadFileToString(platform::propertyRoot() + "/" + key, &value) || value.empty()) {
    return default_value;
  }
  return value;
}

bool SetProperty(const std::string& key, const std::string& value) {
  if (!validKey(key)) return false;
  std::string path = platform::propertyRoot() + "/" + key;
  // Written beside and renamed over, so that a reader in another process
  // never sees half a value.
  static std::atomic<unsigned> counter{0};
  std::string temp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
  if (!WriteStringToFile(value, temp)) {
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace base
}  // namespace android
