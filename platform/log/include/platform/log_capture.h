// Test access to the Android log stand-in.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

// Starts keeping every line written from now on (and drops earlier ones).
void logCaptureBegin();
// Stops keeping lines; what was kept stays readable.
void logCaptureEnd();
// The lines kept so far.
std::vector<LogLine> logCapturedLines();
// Whether lines are echoed to standard error (on by default).
void logSetEcho(bool echo);
// The lowest priority written, as a device's log tag setting gives it;
// ANDROID_LOG_DEFAULT (the default) leaves it to the caller's default.
void logSetMinPriority(int priority);

}  // namespace platform
