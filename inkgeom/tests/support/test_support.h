// Shared helpers of the stroke library's tests.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Captures file-log (glog) lines while it lives.
class FileLogCapture : public google::LogSink {
 public:
  FileLogCapture();
  ~FileLogCapture() override;
  void send(google::LogSeverity severity, const char* full_filename, const char* base_filename,
            int line, const struct ::tm* tm_time, const char* message, size_t message_len) override;

  struct Line {
    google::LogSeverity severity;
    std::string text;
  };
  std::vector<Line> lines() const;
  // Number of captured lines whose text contains `needle`.
  int count(const std::string& needle) const;
  bool contains(const std::string& needle) const { return count(needle) > 0; }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

// Number of Android-log lines captured by the platform stand-in whose text contains `needle`.
int androidLogCount(const std::string& needle);

std::string readFile(const std::string& path);

// Seconds of CLOCK_REALTIME. time() reads a coarse clock that can lag it by a
// tick, so it cannot bracket a stamp taken from the precise clock.
time_t realtimeSeconds();

}  // namespace testsupport
