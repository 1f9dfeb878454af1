#include <android/log.h>
#include <platform/log_capture.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
bool g_capturing = false;
bool g_echo = true;
// Read without the lock: loggers check it before they format a line.
std::atomic<int> g_minPriority{ANDROID_LOG_DEFAULT};
std::vector<platform::LogLine> g_lines;

char priorityLetter(int prio) {
  switch (prio) {
    case ANDROID_LOG_VERBOSE: return 'V';
    case ANDROID_LOG_DEBUG: return 'D';
    case ANDROID_LOG_INFO: return 'I';
    case ANDROID_LOG_WARN: return 'W';
    case ANDROID_LOG_ERROR: return 'E';
    case ANDROID_LOG_FATAL: return 'F';
    default: return '?';
  }
}

}  // namespace

namespace {

bool loggable(int prio, int defaultPrio) {
  const int minimum = g_minPriority.load(std::memory_order_relaxed);
  return prio >= (minimum != ANDROID_LOG_DEFAULT ? minimum : defaultPrio);
}

}  // namespace

extern "C" int __android_log_is_loggable(int prio, const char*, int default_prio) {
  return loggable(prio, default_prio) ? 1 : 0;
}

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  if (tag == nullptr) tag = "";
  if (text == nullptr) text = "";
  if (!loggable(prio, ANDROID_LOG_VERBOSE)) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_echo) std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(prio), tag, text);
  if (g_capturing) g_lines.push_back({prio, tag, text});
  return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, fmt ? fmt : "", ap);
  return __android_log_write(prio, tag, buffer);
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return r;
}

namespace platform {

void logCaptureBegin() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
  g_capturing = true;
}

void logCaptureEnd() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_capturing = false;
}

std::vector<LogLine> logCapturedLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

void logSetEcho(bool echo) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_echo = echo;
}

void logSetMinPriority(int priority) { g_minPriority.store(priority, std::memory_order_relaxed); }

}  // namespace platform
