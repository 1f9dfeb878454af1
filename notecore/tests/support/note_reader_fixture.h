// Fixture of the reader tests: a temporary folder, files written from
// builder bytes, and the MD5 check that reading leaves a file unchanged.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "qv_basic/qv_md5.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

namespace notetest {

class ReaderTest : public ::testing::Test {
 protected:
  // Writes `bytes` to the named file of the folder and records its digest.
  std::string make(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp != nullptr) {
      fwrite(bytes.data(), 1, bytes.size(), fp);
      fclose(fp);
    }
    digests_[path] = calculateFileMD5(path);
    return path;
  }
  std::string make(const std::string& name, const NoteFileBuilder& b) { return make(name, b.bytes()); }

  // Every file made by the test still has the digest it was written with.
  void TearDown() override {
    for (const auto& [path, digest] : digests_) EXPECT_EQ(calculateFileMD5(path), digest) << path;
  }

  testsupport::TempDir dir_;
  std::map<std::string, std::string> digests_;
};

// Number of captured lines at error level.
inline int errorLines(const testsupport::FileLogCapture& log) {
  int n = 0;
  for (const auto& line : log.lines()) n += line.severity >= google::GLOG_ERROR ? 1 : 0;
  return n;
}

// A tail without the "tail" tag, as files before "QV_FILE_VER_20230015" end.
inline void oldTail(NoteFileBuilder& b, uint32_t indexSite) { b.raw(le32(indexSite)); }

}  // namespace notetest
