#include "ServiceConfig.h"

#include <zq/hardware/zqeink/1.0/IZQEink.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utils/SystemClock.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

namespace zq::hardware::zqeink::V1_0::implementation {

namespace {

// The methods anyone may call: neither reads the device's identity nor
// changes its state (listener names are reserved apart).
const char* const kOpenMethods[] = {"GetVersion", "RegisterEventListener"};

CallerRule systemOnly() {
  CallerRule rule;
  rule.anyone = false;
  rule.uids = {kRootUid, kSystemUid};
  return rule;
}

std::string* pathNamed(ServicePaths* p, const std::string& name) {
  if (name == "vendor_storage") return &p->vendorStorage;
  if (name == "batt_protect") return &p->battProtect;
  if (name == "batt_maintain") return &p->battMaintain;
  if (name == "mem_sleep") return &p->memSleep;
  if (name == "power_state") return &p->powerState;
  if (name == "waveform") return &p->waveform;
  if (name == "standby") return &p->standbyPicture;
  if (name == "poweroff") return &p->poweroffPicture;
  if (name == "ebc") return &p->ebc;
  return nullptr;
}

bool parseNumber(const std::string& word, unsigned long long max, unsigned long long* value) {
  if (word.empty() || word.size() > 20) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  errno = 0;
  unsigned long long v = std::strtoull(word.c_str(), nullptr, 10);
  if (errno != 0 || v > max) return false;
  *value = v;
  return true;
}

// Adds the callers named from the third word on ('*': anyone) to `rule`;
// the callers it admitted before keep their place.
bool widenCallers(const std::vector<std::string>& words, CallerRule* rule) {
  if (words.size() < 3) return false;
  CallerRule added;
  added.anyone = false;
  for (size_t i = 2; i < words.size(); ++i) {
    unsigned long long uid;
    if (words[i] == "*") {
      added.anyone = true;
    } else if (parseNumber(words[i], 0xffffffffull, &uid)) {
      added.uids.insert(static_cast<uid_t>(uid));
    } else {
      return false;
    }
  }
  rule->anyone = rule->anyone || added.anyone;
  rule->uids.insert(added.uids.begin(), added.uids.end());
  return true;
}

// Closes the descriptor when it goes.
struct ScopedFd {
  explicit ScopedFd(int d) : fd(d) {}
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int fd;
};

// Reads the configuration file whole into `text`, or says in `why` why not.
// Only a regular file of at most kConfigMaxBytes is read: what is at the
// path is looked at before it is opened, so that no device, FIFO or folder
// is ever opened, and again once open (the path may have changed between).
// It is opened without blocking and without becoming the controlling
// terminal; the buffer follows the file's size, and a file that grows past
// the cap while it is read is refused too.
bool readConfigText(const std::string& path, std::string* text, std::string* why) {
  const std::string tooLarge = "larger than " + std::to_string(kConfigMaxBytes) + " bytes";
  auto failed = [why](const char* what) {
    *why = std::string(what) + " (" + std::strerror(errno) + ")";
    return false;
  };
  auto usable = [&](const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
      *why = "not a regular file";
      return false;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kConfigMaxBytes) {
      *why = tooLarge;
      return false;
    }
    return true;
  };
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return failed("cannot be read");
  if (!usable(before)) return false;
  ScopedFd file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) return failed("cannot be read");
  struct stat st;
  if (fstat(file.fd, &st) != 0) return failed("cannot be read");
  if (!usable(st)) return false;
  if (st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
    *why = "changed while it was opened";
    return false;
  }
  // One byte more than the file holds tells a file that grew; the buffer
  // grows (up to one byte past the cap) only for such a file.
  std::string read(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    if (got == read.size()) {
      if (read.size() > kConfigMaxBytes) break;
      read.resize(std::min<size_t>(read.size() * 2, kConfigMaxBytes + 1), '\0');
    }
    ssize_t n = ::read(file.fd, &read[got], read.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed("cannot be read");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > kConfigMaxBytes) {
    *why = tooLarge;
    return false;
  }
  read.resize(got);
  *text = std::move(read);
  return true;
}

bool knownMethod(const std::string& name) {
  for (uint32_t code = IZQEink::kFirstCode; code <= IZQEink::kLastCode; ++code) {
    if (name == IZQEink::methodName(code)) return true;
  }
  return false;
}

}  // namespace

void applyRoot(const std::string& root, ServicePaths* p) {
  if (root.empty()) return;
  for (std::string* path : {&p->vendorStorage, &p->battProtect, &p->battMaintain, &p->memSleep,
                            &p->powerState, &p->waveform, &p->standbyPicture, &p->poweroffPicture,
                            &p->ebc}) {
    *path = root + *path;
  }
}

ServiceConfig defaultServiceConfig() {
  ServiceConfig config;
  for (uint32_t code = IZQEink::kFirstCode; code <= IZQEink::kLastCode; ++code) {
    const char* method = IZQEink::methodName(code);
    bool open = false;
    for (const char* name : kOpenMethods) open = open || std::strcmp(name, method) == 0;
    if (!open) config.methods[method] = systemOnly();
  }
  config.listenerNames["ZQDEVMANAGERSERVICE"] = systemOnly();
  config.debugRoots = {"/sys", "/proc/sys"};
  config.pictureRoots = {"/storage", "/sdcard", "/data/media", "/data/vendor/eink"};
  config.clock = [] { return android::elapsedRealtime(); };
  return config;
}

namespace {

bool parseServiceConfig(const std::string& path, const std::string& text, ServiceConfig* config,
                        std::string* error) {
  std::istringstream in(text);
  ServiceConfig next = *config;
  std::string root;
  bool rootsReplaced = false;
  bool pictureRootsReplaced = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    bool ok = false;
    unsigned long long n;
    if (w[0] == "root" && w.size() == 2) {
      root = w[1];
      ok = true;
    } else if (w[0] == "path" && w.size() == 3) {
      std::string* target = pathNamed(&next.paths, w[1]);
      if (target != nullptr) {
        *target = w[2];
        ok = true;
      }
    } else if (w[0] == "allow" && w.size() > 1 && knownMethod(w[1])) {
      // A method without a rule is open to anyone and stays so.
      CallerRule open;
      auto rule = next.methods.find(w[1]);
      ok = widenCallers(w, rule != next.methods.end() ? &rule->second : &open);
    } else if (w[0] == "listener" && w.size() > 1) {
      // A name the table does not reserve yet is reserved for root, system
      // and the callers named.
      auto rule = next.listenerNames.emplace(w[1], systemOnly()).first;
      ok = widenCallers(w, &rule->second);
    } else if (w[0] == "debug_root" && w.size() >= 2) {
      if (!rootsReplaced) next.debugRoots.clear();
      rootsReplaced = true;
      next.debugRoots.insert(next.debugRoots.end(), w.begin() + 1, w.end());
      ok = true;
    } else if (w[0] == "picture_root" && w.size() >= 2) {
      if (!pictureRootsReplaced) next.pictureRoots.clear();
      pictureRootsReplaced = true;
      next.pictureRoots.insert(next.pictureRoots.end(), w.begin() + 1, w.end());
      ok = true;
    } else if (w[0] == "listener_limits" && w.size() == 4) {
      unsigned long long bytes, perCaller, total;
      ok = parseNumber(w[1], 1ull << 20, &bytes) && parseNumber(w[2], 1ull << 16, &perCaller) &&
           parseNumber(w[3], 1ull << 16, &total) && bytes > 0 && perCaller > 0 && total > 0;
      if (ok) {
        next.listenerNameMax = static_cast<size_t>(bytes);
        next.listenersPerCaller = static_cast<size_t>(perCaller);
        next.listenersTotal = static_cast<size_t>(total);
      }
    } else if (w[0] == "debug_max_bytes" && w.size() == 2 && parseNumber(w[1], 64ull << 20, &n)) {
      next.debugMaxBytes = static_cast<size_t>(n);
      ok = true;
    }
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": malformed setting";
      return false;
    }
  }
  applyRoot(root, &next.paths);
  *config = std::move(next);
  return true;
}

}  // namespace

bool loadServiceConfig(const std::string& path, ServiceConfig* config, std::string* error) {
  try {
    std::string text, why;
    if (!readConfigText(path, &text, &why)) {
      *error = path + ": " + why;
      return false;
    }
    return parseServiceConfig(path, text, config, error);
  } catch (const std::bad_alloc&) {
    // `config` is replaced only at the end of a whole parse: it is unchanged.
    *error = path + ": out of memory";
    return false;
  }
}

}  // namespace zq::hardware::zqeink::V1_0::implementation
