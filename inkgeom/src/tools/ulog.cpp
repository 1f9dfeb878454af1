#include "tools/ulog.h"

#include <android/log.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/fileoperation.h"
#include "tools/verinfo.h"

std::mutex mut;

namespace {

std::string g_tag = "drawPath";
char g_buffer[ULOG_BUFFER_SIZE];
bool g_glogInitialised = false;
std::mutex g_initMutex;

// Builds folder + suffix into a buffer of the prefix size; refuses (false)
// when it does not fit rather than cutting the path.
bool buildPrefix(const std::string& folder, const char* suffix, char (&out)[ULOG_PREFIX_BUFFER_SIZE]) {
  int n = std::snprintf(out, sizeof out, "%s%s", folder.c_str(), suffix);
  return n >= 0 && n < static_cast<int>(sizeof out);
}

}  // namespace

void ulog(int level, const char* format, ...) {
  if (level < ULOG_INFO || level > ULOG_FATAL) return;
  std::lock_guard<std::mutex> lock(mut);
  // A line the log would drop is not formatted: the drawers write some for
  // every segment.
  if (!__android_log_is_loggable(level, g_tag.c_str(), ANDROID_LOG_VERBOSE)) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_buffer, sizeof g_buffer, format, args);
  va_end(args);
  // The formatted text is passed as data, never as a format again.
  __android_log_write(level, g_tag.c_str(), g_buffer);
}

void setUlogTag(const std::string& tag) {
  std::lock_guard<std::mutex> lock(mut);
  g_tag = tag;
}

std::string getUlogTag() {
  std::lock_guard<std::mutex> lock(mut);
  return g_tag;
}

void logInit(const std::string& folder, const std::string& tag) {
  // A higher priority for the thread that logs; refusal is harmless.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)),
              getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))) - 10);

  createDir(folder.c_str());

  {
    std::lock_guard<std::mutex> lock(g_initMutex);
    // glog aborts on a second initialisation, also one made by the host program.
    if (!g_glogInitialised && !google::IsGoogleLoggingInitialized()) {
      google::InitGoogleLogging("log");
    }
    g_glogInitialised = true;
  }

  setUlogTag(tag);

  FLAGS_logtostderr = false;
  FLAGS_alsologtostderr = false;
  FLAGS_colorlogtostderr = false;
  FLAGS_logbufsecs = 0;
  FLAGS_max_log_size = 1;
  FLAGS_stop_logging_if_full_disk = true;
  google::SetStderrLogging(google::GLOG_FATAL);

  char info[ULOG_PREFIX_BUFFER_SIZE];
  char warning[ULOG_PREFIX_BUFFER_SIZE];
  char error[ULOG_PREFIX_BUFFER_SIZE];
  char fatal[ULOG_PREFIX_BUFFER_SIZE];
  if (buildPrefix(folder, "/Info_", info) && buildPrefix(folder, "/Warning_", warning) &&
      buildPrefix(folder, "/Error_", error) && buildPrefix(folder, "/Fatal_", fatal)) {
    google::SetLogDestination(google::GLOG_INFO, info);
    google::SetLogDestination(google::GLOG_WARNING, warning);
    google::SetLogDestination(google::GLOG_ERROR, error);
    google::SetLogDestination(google::GLOG_FATAL, fatal);
  } else {
    ulog(ULOG_ERROR, "log folder too long, file log not moved, len is %zu", folder.size());
  }

  showLibRecgVersion();
}
