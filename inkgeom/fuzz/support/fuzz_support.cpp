/*
 * Sends both the libFuzzer start hook and the seed generators' argument check through one log
 * switch, and stores seeds as raw bytes.
 */
#include "support/fuzz_support.h"

#include <glog/logging.h>

#include <cstdlib>
#include <fstream>

#include <platform/log_capture.h>

namespace fuzzsupport {

void quietLogs() {
  // FUZZ_LOGS=1 keeps the log lines, for looking into a finding.
  const char* keep = std::getenv("FUZZ_LOGS");
  // The first character decides: 10 keeps the logs as 1 does, while an empty value or 0 quiets
  // them.
  if (keep != nullptr && keep[0] == '1') return;
  FLAGS_minloglevel = google::GLOG_FATAL;
  FLAGS_logtostderr = false;
  platform::logSetEcho(false);
}

bool seedFolder(int argc, char** argv, std::filesystem::path& out) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return false;
  }
  quietLogs();
  out = argv[1];
  return true;
}

void saveSeed(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  // Opening truncates, so an existing seed of the same name is replaced.
  std::ofstream out(dir / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

}  // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::quietLogs();
  return 0;
}
