/*
 * Exercises the folder, existence, deletion and suffix helpers on a real file system and checks
 * what they log. Fixture tests build paths in a temporary folder, call a helper, then check its
 * result, the disk and the captured output. The suffix test needs no folder and reads the file log
 * through its own capture. Except for the too-long message, expected log texts are compared whole,
 * so rewording one in a helper fails a test.
 */
#include "tools/fileoperation.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/ulog.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A path under `base` of exactly `length` characters, in components short
// enough for the file system.
std::string pathOfLength(const std::string& base, size_t length) {
  std::string path = base + "/";
  while (path.size() < length) {
    size_t component = std::min<size_t>(100, length - path.size());
    path += std::string(component, 'c');
    // The slash is added only if at least one more character follows, so the loop never ends on
    // one. With a 20-character base and length 254 the size grows 21, 121, 122, 222, 223, 254.
    if (path.size() < length - 1) path += "/";
  }
  return path.substr(0, length);
}

std::vector<platform::LogLine> androidLines() { return platform::logCapturedLines(); }

bool hasLine(int priority, const std::string& text) {
  for (const auto& line : androidLines()) {
    if (line.priority == priority && line.text == text) return true;
  }
  return false;
}

class FileOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::logSetEcho(false);
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
  TempDir tmp_;
};

TEST_F(FileOperationTest, CreateDirMakesEveryMissingParent) {
  struct Case {
    std::string relative;
    std::vector<std::string> made;
  } cases[] = {
      {"x/y", {"x", "x/y"}},
      {"a/b/c/", {"a", "a/b", "a/b/c"}},
      {"single", {"single"}},
  };
  // The cases share one folder, so their names must not overlap: each folder is expected to be
  // missing before its case runs.
  for (const Case& c : cases) {
    platform::logCaptureBegin();
    std::string path = tmp_.file(c.relative);
    for (const auto& d : c.made) EXPECT_FALSE(fs::exists(tmp_.file(d)));
    EXPECT_EQ(createDir(path.c_str()), 0) << path;
    for (const auto& d : c.made) EXPECT_TRUE(fs::is_directory(tmp_.file(d))) << d;
    // The logged name is the path as passed, but the logged length counts the slash that createDir
    // appends: "x/y" adds one, "a/b/c/" adds nothing.
    size_t withSlash = path.size() + (path.back() == '/' ? 0 : 1);
    EXPECT_TRUE(hasLine(ULOG_INFO, "mkdir name is " + path)) << path;
    EXPECT_TRUE(hasLine(ULOG_INFO, "len is " + std::to_string(withSlash))) << path;
    // A second call finds everything in place.
    platform::logCaptureBegin();
    EXPECT_EQ(createDir(path.c_str()), 0);
    for (const auto& line : androidLines()) EXPECT_NE(line.priority, ULOG_ERROR) << line.text;
  }
}

TEST_F(FileOperationTest, CreateDirRefusesEmptyPath) {
  EXPECT_EQ(createDir(""), -1);
  EXPECT_TRUE(hasLine(ULOG_ERROR, "length <1, mkdir name is "));
  EXPECT_TRUE(hasLine(ULOG_ERROR, "len is 0"));
  // The first call has already logged "len is 0", so without a new capture that line would satisfy
  // the null check too.
  platform::logCaptureBegin();
  EXPECT_EQ(createDir(nullptr), -1);
  EXPECT_TRUE(hasLine(ULOG_ERROR, "len is 0"));
}

TEST_F(FileOperationTest, CreateDirReportsPartThatCannotBeMade) {
  std::string blocker = tmp_.file("plainfile");
  std::ofstream(blocker) << "x";
  std::string path = blocker + "/sub/deeper";
  EXPECT_EQ(createDir(path.c_str()), -1);
  // The name logged is the first part that failed, not the whole path asked for.
  EXPECT_TRUE(hasLine(ULOG_ERROR, "mkdir name is " + blocker + "/sub"));
  EXPECT_TRUE(hasLine(ULOG_ERROR, "error num is Not a directory"));
  EXPECT_FALSE(fs::exists(blocker + "/sub"));
}

TEST_F(FileOperationTest, CreateDirRefusesPathsThatDoNotFitItsBuffer) {
  // 255 characters with the appended "/" plus the terminating zero fill the
  // 256-byte buffer exactly; one more is refused without creating anything.
  struct Case {
    // Size of the whole path, any trailing slash included. 254 without a slash needs 254 + 1 + 1 =
    // 256 bytes and fits; 255 without one needs 257 and is refused, while 255 ending in a slash
    // needs 256.
    size_t length;
    bool trailingSlash;
    int result;
  } cases[] = {
      {254, false, 0}, {255, true, 0}, {255, false, -1}, {256, true, -1}, {400, false, -1},
  };
  for (const Case& c : cases) {
    // A folder for each case keeps the emptiness check below from seeing what an earlier case
    // made.
    TempDir tmp;
    std::string path = pathOfLength(tmp.path(), c.trailingSlash ? c.length - 1 : c.length);
    if (c.trailingSlash) path += "/";
    ASSERT_EQ(path.size(), c.length);
    platform::logCaptureBegin();
    EXPECT_EQ(createDir(path.c_str()), c.result) << "length " << c.length;
    EXPECT_EQ(fs::is_directory(path), c.result == 0) << "length " << c.length;
    if (c.result != 0) {
      // Nothing below the temporary folder was made.
      EXPECT_TRUE(fs::is_empty(tmp.path())) << "length " << c.length;
      bool refused = false;
      for (const auto& line : androidLines()) {
        refused |= line.priority == ULOG_ERROR && line.text.find("mkdir name too long") != std::string::npos;
      }
      EXPECT_TRUE(refused) << "length " << c.length;
    }
  }
}

TEST_F(FileOperationTest, IsFileExistOpensForReading) {
  std::string present = tmp_.file("present.note");
  std::ofstream(present) << "data";
  EXPECT_TRUE(isFileExist(present.c_str()));
  EXPECT_FALSE(isFileExist(tmp_.file("absent.note").c_str()));
  EXPECT_FALSE(isFileExist(nullptr));
}

TEST_F(FileOperationTest, IsDirExistCreatesAndAlwaysAnswersTrue) {
  std::string dir = tmp_.file("p/q");
  EXPECT_TRUE(isDirExist(dir.c_str()));
  EXPECT_TRUE(fs::is_directory(dir));
  std::string blocker = tmp_.file("file");
  std::ofstream(blocker) << "x";
  // The parent is a plain file, so nothing can be created, yet the answer stays true.
  EXPECT_TRUE(isDirExist((blocker + "/sub").c_str()));
  EXPECT_FALSE(fs::exists(blocker + "/sub"));
}

TEST_F(FileOperationTest, DeleteFilesInDirDeletesNothing) {
  std::string kept = tmp_.file("kept.txt");
  std::ofstream(kept) << "x";
  // The message ends with the text of errno, so a known value is set beforehand.
  errno = ENOENT;
  testing::internal::CaptureStderr();
  int result = deleteFilesInDir(tmp_.path().c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(err, "error to delete files in dir, no operration.   error: No such file or directory\n");
}

// A suffix includes its point. The empty and three-character names log one message; longer names
// whose last point is absent, first or last log the other.
TEST(FileNameSuffixTest, SuffixFromLastPoint) {
  testsupport::FileLogCapture capture;
  struct Case {
    std::string name;
    std::string suffix;
    std::string logged;  // file-log line, empty when none
  } cases[] = {
      {"page.note", ".note", ""},
      {"a.b.c.png", ".png", ""},
      {"a.png", ".png", ""},
      {"/sdcard/x.y/file.tar", ".tar", ""},
      {"abc", "error", "bad fileNameabc"},
      {"", "error", "bad fileName"},
      {".png", "error", "bad filename .png"},
      {"abcd", "error", "bad filename abcd"},
      {"abcd.", "error", "bad filename abcd."},
  };
  for (const Case& c : cases) {
    for (int overload = 0; overload < 2; ++overload) {
      // The capture keeps its lines through all cases, so each call is judged by how many it adds:
      // none or exactly one.
      int before = static_cast<int>(capture.lines().size());
      std::string got = overload == 0 ? getFileNameSuffix(c.name) : getFileNameSuffix(c.name.c_str());
      EXPECT_EQ(got, c.suffix) << "'" << c.name << "'";
      auto lines = capture.lines();
      if (c.logged.empty()) {
        EXPECT_EQ(static_cast<int>(lines.size()), before) << "'" << c.name << "'";
      } else {
        ASSERT_EQ(static_cast<int>(lines.size()), before + 1) << "'" << c.name << "'";
        EXPECT_EQ(lines.back().severity, google::GLOG_ERROR);
        EXPECT_EQ(lines.back().text, c.logged);
      }
    }
  }
}

}  // namespace
