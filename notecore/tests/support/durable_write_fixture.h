// Fixture of tests that write files durably: machine type 4 (file and folder
// fsync, no system-wide sync) with a counter in place of the system-wide sync,
// and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "qv_basic/qv_file.h"
#include "support/test_support.h"

namespace notetest {

// Whether anything (a file, a link, a folder) is at the path.
inline bool pathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Writes `bytes` as the whole content of `path`.
inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class DurableWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    systemSyncs() = 0;
    qv_set_system_sync(&DurableWriteTest::countSystemSync);
  }
  void TearDown() override { qv_set_system_sync(nullptr); }

  // System-wide syncs since the test began.
  static int& systemSyncs() {
    static int count = 0;
    return count;
  }
  static void countSystemSync() { ++systemSyncs(); }

  testsupport::TempDir dir_;
};

}  // namespace notetest
