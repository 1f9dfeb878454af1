/*
 * The code gives the tests a scratch folder, a record of glog lines with counts by substring, and
 * small file and clock readers. A capture registers itself as a glog sink, so lines sent during
 * its lifetime land in a list that a mutex guards for both the sink call and the readers.
 */
#include "support/test_support.h"

#include <platform/log_capture.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X characters, so it gets a writable copy that ends
  // in a zero byte.
  std::string pattern = (std::filesystem::temp_directory_path() / "inknote-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::filesystem::remove_all(path_, ec);
}

FileLogCapture::FileLogCapture() { google::AddLogSink(this); }

FileLogCapture::~FileLogCapture() { google::RemoveLogSink(this); }

void FileLogCapture::send(google::LogSeverity severity, const char*, const char*, int,
                          const struct ::tm*, const char* message, size_t message_len) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The message comes with its length, so the copy doesn't look for a terminating zero.
  lines_.push_back({severity, std::string(message, message_len)});
}

std::vector<FileLogCapture::Line> FileLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

int FileLogCapture::count(const std::string& needle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& l : lines_) n += l.text.find(needle) != std::string::npos;
  return n;
}

int androidLogCount(const std::string& needle) {
  int n = 0;
  for (const auto& l : platform::logCapturedLines()) n += l.text.find(needle) != std::string::npos;
  return n;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

time_t realtimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace testsupport
