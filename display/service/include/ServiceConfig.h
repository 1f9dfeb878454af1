// Configuration of the display service: the device and storage paths it
// uses, which callers may call each method and register each listener name,
// and the roots and size cap of debug-file reading.
//
// File format (one setting a line, '#' starts a comment, words split by blanks):
//   root <folder>              prefix put before every device and storage path
//   path <name> <path>         one path: vendor_storage, batt_protect,
//                              batt_maintain, mem_sleep, power_state, waveform,
//                              standby, poweroff, ebc
//   allow <Method> <uid|*>...  callers admitted to the method besides those
//                              of the shipped table ('*': anyone)
//   listener <name> <uid|*>... callers that may register that listener name
//                              besides those of the shipped table; a name the
//                              table leaves open becomes reserved for root,
//                              system and the callers named
//   listener_limits <bytes> <per caller> <in all>
//                              the longest listener name and the most listeners
//   debug_root <path>...       the folders debug files may be read from
//                              (the first such line replaces the defaults)
//   picture_root <path>...     the folders pictures may be read from
//                              (the first such line replaces the defaults)
//   debug_max_bytes <n>        the largest debug file handed back
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zq::hardware::zqeink::V1_0::implementation {

struct ServicePaths {
  std::string vendorStorage = "/dev/vendor_storage";
  std::string battProtect = "/sys/class/power_supply/battery/batt_protect";
  std::string battMaintain = "/sys/class/power_supply/battery/batt_maintain";
  std::string memSleep = "/sys/power/mem_sleep";
  std::string powerState = "/sys/power/state";
  std::string waveform = "/dev/block/by-name/waveform";
  std::string standbyPicture = "/data/vendor/eink/standby.bmp";
  std::string poweroffPicture = "/data/vendor/eink/poweroff.bmp";
  std::string ebc = "/dev/ebc";
};

// Puts `root` before every path (a root of "" leaves them).
void applyRoot(const std::string& root, ServicePaths* paths);

struct CallerRule {
  bool anyone = true;
  std::set<uid_t> uids;
  bool admits(uid_t uid) const { return anyone || uids.count(uid) != 0; }
};

struct ServiceConfig {
  ServicePaths paths;
  // By method name; a method without an entry admits anyone.
  std::map<std::string, CallerRule> methods;
  // By listener name; a name without an entry may be registered by anyone.
  std::map<std::string, CallerRule> listenerNames;
  std::vector<std::string> debugRoots;
  size_t debugMaxBytes = 256 * 1024;
  // The folders pictures for the standby and power-off frames may be read from.
  std::vector<std::string> pictureRoots;
  // Event listeners: the longest name in bytes, how many one caller (uid)
  // may hold and how many all callers together (root's and system's apart:
  // each of them is bounded by the per-caller count only).
  size_t listenerNameMax = 128;
  size_t listenersPerCaller = 8;
  size_t listenersTotal = 64;
  // Milliseconds since boot, time suspended included.
  std::function<int64_t()> clock;
};

// Where the service program looks for its configuration.
constexpr const char* kDefaultConfigPath = "/vendor/etc/zqeink/zqeink.conf";
// The largest configuration file read: far above any real one, so that a
// device or a runaway file at the path cannot take the service's memory.
constexpr size_t kConfigMaxBytes = 1u << 20;
// The system uids admitted by default to the methods that change the device.
constexpr uid_t kRootUid = 0;
constexpr uid_t kSystemUid = 1000;
// Root and system: admitted wherever the shipped table admits them, and
// never refused because other callers filled a total.
inline bool isSystemCaller(uid_t uid) { return uid == kRootUid || uid == kSystemUid; }

// The configuration as shipped: every method that reads the device's
// identity or changes its state (vendor storage, kernel nodes, properties,
// pictures, the waveform, suspend, debug files) admits root and system only;
// GetVersion and RegisterEventListener admit anyone, and ReadNVFlags admits
// anyone to the items the service names that identify no single device (see
// ZQEink::ReadNVFlags). "ZQDEVMANAGERSERVICE" may be registered by root and
// system only; debug files come from "/sys" and "/proc/sys"; pictures from
// "/storage", "/sdcard", "/data/media" and "/data/vendor/eink".
ServiceConfig defaultServiceConfig();

// Reads the file over `config`; false with `error` (the file, then why, or
// the line that is malformed) when the file is missing or unreadable, is no
// regular file (a FIFO, a folder, a device), holds more than kConfigMaxBytes,
// cannot be held in memory or has a malformed line; `config` is then left
// unchanged. What is at the path is looked at before it is opened, so only a
// regular file is ever opened, without blocking and never as a controlling
// terminal; a failure to reach or read it names the cause ("cannot be read
// (<errno text>)").
// `allow` and `listener` lines only add callers: whom `config` admits stays
// admitted, and a method open to anyone stays open.
bool loadServiceConfig(const std::string& path, ServiceConfig* config, std::string* error);

}  // namespace zq::hardware::zqeink::V1_0::implementation
