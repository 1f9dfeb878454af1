/*
 * Checks both ways of logging: short formatted messages to the Android log through ulog, and
 * glog's severity files, which logInit points at a folder. The Android side is read back from a
 * capture that the fixture starts before each of its tests, the glog side from the files in a
 * temporary folder. The tag, the glog setup and the minimum priority belong to the whole process,
 * so tests that expect their initial state need a process in which no other test has changed it.
 */
#include "tools/ulog.h"

#include <gtest/gtest.h>
#include <android/log.h>
#include <platform/log_capture.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Paths of the files in `dir` whose names start with `prefix`.
std::vector<std::string> filesWithPrefix(const std::string& dir, const std::string& prefix) {
  // With an error code the iterator does not throw for a missing folder, and the result is then
  // empty. The order of the paths is whatever the directory gives.
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.compare(0, prefix.size(), prefix) == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Everything written to the files of `dir` that start with `prefix`.
std::string contentsWithPrefix(const std::string& dir, const std::string& prefix) {
  // No matching file gives an empty string, in which no search finds anything. A check that a text
  // is absent therefore needs another one showing that the file was written.
  std::string all;
  for (const auto& path : filesWithPrefix(dir, prefix)) all += testsupport::readFile(path);
  return all;
}

// A path under `base` of exactly `length` characters.
std::string pathOfLength(const std::string& base, size_t length) {
  // For a base of 20 characters and a length of 241, the path grows from 21 to 121, 122, 222 and
  // 223, and a last component of 18 completes it. The base must be shorter than the length asked
  // for, or the final cut would shorten the base itself.
  std::string path = base + "/";
  // Components of at most 100 characters stay below the file-name limit.
  while (path.size() < length) {
    size_t component = std::min<size_t>(100, length - path.size());
    path += std::string(component, 'd');
    // With a single character left no slash is added, since the path would then end in one. The
    // last letter lengthens the current component instead.
    if (path.size() < length - 1) path += "/";
  }
  return path.substr(0, length);
}

class UlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Echo is turned off so that only the capture receives the lines.
    platform::logSetEcho(false);
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
};

TEST_F(UlogTest, OnlyLevelsFourToSevenAreWritten) {
  struct Case {
    int level;
    bool written;
  } cases[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, false}, {4, true},
               {5, true},   {6, true},  {7, true},  {8, false}, {9, false}};
  for (const Case& c : cases) {
    // Starting the capture again empties it, so the count below covers this level alone.
    platform::logCaptureBegin();
    // Level 7 is the fatal one, yet ulog only writes the line and the process goes on.
    ulog(c.level, "level %d", c.level);
    auto lines = platform::logCapturedLines();
    if (!c.written) {
      EXPECT_TRUE(lines.empty()) << "level " << c.level;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << "level " << c.level;
    EXPECT_EQ(lines[0].priority, c.level);
    EXPECT_EQ(lines[0].tag, "drawPath");
    EXPECT_EQ(lines[0].text, "level " + std::to_string(c.level));
  }
}

// A device's log setting drops the lines below its priority; back at the
// default every level from 4 to 7 is written again.
TEST_F(UlogTest, LinesBelowTheLogsMinimumPriorityAreDropped) {
  struct Case {
    int minimum;
    int lowestWritten;
  } cases[] = {{ANDROID_LOG_DEFAULT, ULOG_INFO}, {ANDROID_LOG_WARN, ULOG_WARN}, {ANDROID_LOG_ERROR, ULOG_ERROR},
               {ANDROID_LOG_FATAL, ULOG_FATAL}, {ANDROID_LOG_SILENT, ULOG_FATAL + 1}};
  for (const Case& c : cases) {
    platform::logSetMinPriority(c.minimum);
    for (int level = ULOG_INFO; level <= ULOG_FATAL; ++level) {
      platform::logCaptureBegin();
      ulog(level, "the pressWidth is %d, the speedWidth is %d \n", level, c.minimum);
      const bool written = level >= c.lowestWritten;
      // The platform's own query must agree with what ulog does, so a caller may ask it first and
      // save the work of building a message.
      EXPECT_EQ(__android_log_is_loggable(level, "drawPath", ANDROID_LOG_VERBOSE) != 0, written)
          << "minimum " << c.minimum << " level " << level;
      EXPECT_EQ(platform::logCapturedLines().size(), written ? 1u : 0u) << "minimum " << c.minimum << " level " << level;
    }
  }
  // The minimum priority outlives the test, so it has to go back to the default here for later
  // tests as well.
  platform::logSetMinPriority(ANDROID_LOG_DEFAULT);
  platform::logCaptureBegin();
  ulog(ULOG_INFO, "back %d", 1);
  ASSERT_EQ(platform::logCapturedLines().size(), 1u);
  EXPECT_EQ(platform::logCapturedLines()[0].text, "back 1");
}

TEST_F(UlogTest, DefaultTagIsDrawPathAndSetUlogTagReplacesIt) {
  // The default shows only while neither setUlogTag nor logInit has run in this process.
  EXPECT_EQ(getUlogTag(), "drawPath");
  setUlogTag("PenTag");
  EXPECT_EQ(getUlogTag(), "PenTag");
  ulog(ULOG_WARN, "warned %s", "here");
  auto lines = platform::logCapturedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 5);
  EXPECT_EQ(lines[0].tag, "PenTag");
  EXPECT_EQ(lines[0].text, "warned here");
}

TEST_F(UlogTest, FormattedTextIsNotUsedAsFormatAgain) {
  // The argument itself contains percent signs. If the finished text were passed on as a format,
  // %d and %s would read arguments that do not exist and %n would write to memory.
  ulog(ULOG_ERROR, "path is %s", "/sdcard/100%d%s%n/x");
  auto lines = platform::logCapturedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "path is /sdcard/100%d%s%n/x");
}

TEST_F(UlogTest, MessagesLongerThan1023BytesAreCut) {
  struct Case {
    size_t length;
    size_t written;
  } cases[] = {{0, 0}, {1022, 1022}, {1023, 1023}, {1024, 1023}, {2000, 1023}};
  for (const Case& c : cases) {
    std::string message;
    // The running alphabet makes every stretch distinct from its neighbours, so a shifted or
    // repeated part would show, not just a wrong length.
    for (size_t i = 0; i < c.length; ++i) message += static_cast<char>('a' + i % 26);
    platform::logCaptureBegin();
    ulog(ULOG_INFO, "%s", message.c_str());
    auto lines = platform::logCapturedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, message.substr(0, c.written)) << "length " << c.length;
  }
}

class LogInitTest : public UlogTest {
 protected:
  // As a member it is created before SetUp and destroyed after TearDown, so each test gets a
  // folder of its own.
  TempDir tmp_;
};

TEST_F(LogInitTest, CreatesFolderAndWritesSeverityFilesThere) {
  // Neither "logs" nor "nested" exists yet, so logInit has to create both levels.
  std::string folder = tmp_.file("logs/nested");
  logInit(folder, "App");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(getUlogTag(), "App");

  LOG(INFO) << "info marker 1234";
  LOG(WARNING) << "warning marker 5678";
  LOG(ERROR) << "error marker 9012";

  ASSERT_EQ(filesWithPrefix(folder, "Info_").size(), 1u);
  ASSERT_EQ(filesWithPrefix(folder, "Warning_").size(), 1u);
  ASSERT_EQ(filesWithPrefix(folder, "Error_").size(), 1u);
  EXPECT_TRUE(filesWithPrefix(folder, "Fatal_").empty());

  // glog writes a message to the file of its own severity and to those of the lower ones. The info
  // file thus holds the warning too, while the warning file does not hold the info line.
  std::string info = contentsWithPrefix(folder, "Info_");
  EXPECT_NE(info.find("lib compile data is "), std::string::npos);
  EXPECT_NE(info.find("info marker 1234"), std::string::npos);
  EXPECT_NE(info.find("warning marker 5678"), std::string::npos);
  std::string warning = contentsWithPrefix(folder, "Warning_");
  EXPECT_EQ(warning.find("info marker 1234"), std::string::npos);
  EXPECT_NE(warning.find("warning marker 5678"), std::string::npos);
  std::string error = contentsWithPrefix(folder, "Error_");
  EXPECT_EQ(error.find("warning marker 5678"), std::string::npos);
  EXPECT_NE(error.find("error marker 9012"), std::string::npos);

  // The Android log carries the folder creation under the new tag.
  bool sawMkdir = false;
  for (const auto& line : platform::logCapturedLines()) {
    if (line.text == "mkdir name is " + folder) sawMkdir = true;
  }
  EXPECT_TRUE(sawMkdir);
}

TEST_F(LogInitTest, SetsGlogFlags) {
  // Each of these flags starts at a value other than the expected one, so the checks prove that
  // logInit sets them and does not just find them that way.
  FLAGS_logtostderr = true;
  FLAGS_alsologtostderr = true;
  FLAGS_colorlogtostderr = true;
  FLAGS_logbufsecs = 30;
  FLAGS_max_log_size = 1800;
  FLAGS_stop_logging_if_full_disk = false;
  logInit(tmp_.path(), "Flags");
  EXPECT_TRUE(google::IsGoogleLoggingInitialized());
  EXPECT_FALSE(FLAGS_logtostderr);
  EXPECT_FALSE(FLAGS_alsologtostderr);
  EXPECT_FALSE(FLAGS_colorlogtostderr);
  // With 0 seconds of buffering a line reaches its file at once, which is why the other tests can
  // read the files right after logging.
  EXPECT_EQ(FLAGS_logbufsecs, 0);
  EXPECT_EQ(FLAGS_max_log_size, 1);
  EXPECT_TRUE(FLAGS_stop_logging_if_full_disk);
  EXPECT_EQ(FLAGS_stderrthreshold, google::GLOG_FATAL);
}

TEST_F(LogInitTest, SecondCallMovesFileLogAndTag) {
  std::string first = tmp_.file("first");
  std::string second = tmp_.file("second");
  logInit(first, "One");
  LOG(INFO) << "line for the first folder";
  // A second glog initialisation would abort the process.
  logInit(second, "Two");
  LOG(INFO) << "line for the second folder";
  EXPECT_EQ(getUlogTag(), "Two");

  // Each folder is searched for both lines, so this catches a line written to both places as well
  // as one written to the wrong one.
  std::string a = contentsWithPrefix(first, "Info_");
  std::string b = contentsWithPrefix(second, "Info_");
  EXPECT_NE(a.find("line for the first folder"), std::string::npos);
  EXPECT_EQ(a.find("line for the second folder"), std::string::npos);
  EXPECT_NE(b.find("line for the second folder"), std::string::npos);
  EXPECT_EQ(b.find("line for the first folder"), std::string::npos);
  EXPECT_NE(b.find("lib compile data is "), std::string::npos);
}

TEST_F(LogInitTest, FolderTooLongForPrefixBuffersIsRefused) {
  std::string first = tmp_.file("first");
  logInit(first, "One");

  // folder + "/Warning_" must fit 249 characters and the terminating zero.
  std::string tooLong = pathOfLength(tmp_.path(), 241);
  ASSERT_EQ(tooLong.size(), 241u);
  platform::logCaptureBegin();
  logInit(tooLong, "Long");
  LOG(INFO) << "after the refused folder";
  // The refusal concerns only the file log. The folder is still created and the tag still changes,
  // while glog goes on writing to the first folder.
  EXPECT_TRUE(fs::is_directory(tooLong));
  EXPECT_TRUE(filesWithPrefix(tooLong, "Info_").empty());
  EXPECT_NE(contentsWithPrefix(first, "Info_").find("after the refused folder"), std::string::npos);
  EXPECT_EQ(getUlogTag(), "Long");
  int refusals = 0;
  for (const auto& line : platform::logCapturedLines()) {
    if (line.priority == ULOG_ERROR && line.text.find("log folder too long") != std::string::npos) {
      ++refusals;
    }
  }
  // One error line per refused call, not one for each severity.
  EXPECT_EQ(refusals, 1);

  std::string longest = pathOfLength(tmp_.path(), 240);
  ASSERT_EQ(longest.size(), 240u);
  logInit(longest, "Fits");
  LOG(WARNING) << "in the longest folder";
  EXPECT_NE(contentsWithPrefix(longest, "Warning_").find("in the longest folder"), std::string::npos);
}

TEST_F(LogInitTest, GlogInitialisedByHostIsNotInitialisedAgain) {
  // InitGoogleLogging may run only once in a process, so this test needs one in which logInit has
  // not been called yet. logInit has to notice the host's setup and only redirect the files.
  google::InitGoogleLogging("host");
  logInit(tmp_.path(), "Host");
  LOG(INFO) << "after the host set glog up";
  EXPECT_NE(contentsWithPrefix(tmp_.path(), "Info_").find("after the host set glog up"), std::string::npos);
}

// Linux keeps a nice value for each thread, and getpriority accepts a thread id here, so this
// reads the calling thread alone.
int threadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST_F(LogInitTest, LowersNiceValueOfCallingThreadByTen) {
  // Whether this process may lower a nice value at all, tried on a thread of its own.
  bool allowed = false;
  std::thread([&] {
    // Lowering a nice value needs a privilege that test machines often lack. The probing thread
    // ends right away, so its changed value affects nothing else.
    allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), threadNice() - 1) == 0;
  }).join();
  int before = 0;
  int after = 0;
  int mainBefore = threadNice();
  std::thread([&] {
    before = threadNice();
    logInit(tmp_.path(), "Nice");
    after = threadNice();
  }).join();
  // A thread at 0 ends at -10, and one at -15 stops at -20, the lowest value there is. Without the
  // privilege the value stays as it was and logInit still returns normally.
  EXPECT_EQ(after, allowed ? std::max(before - 10, -20) : before);
  // The caller was a separate thread, so the main thread must be untouched.
  EXPECT_EQ(threadNice(), mainBefore);
}

}  // namespace

namespace {

int builtMessages = 0;
// The count serves as a witness: it goes up only when the streamed expression is really evaluated.
int buildMessage() { return ++builtMessages; }

// A drawing path's per-stroke information line is written as LOG(INFO)
// writes it while the file log keeps information lines, and not even built
// when it drops them.
TEST(LogInfoKept, WrittenWhenKeptNotBuiltWhenDropped) {
  testsupport::FileLogCapture log;
  // The level is a global glog flag, so it is saved and put back for later tests.
  const int saved = FLAGS_minloglevel;
  FLAGS_minloglevel = google::GLOG_INFO;
  LOG_INFO_KEPT << "kept line " << buildMessage();
  EXPECT_EQ(log.count("kept line 1"), 1);
  FLAGS_minloglevel = google::GLOG_WARNING;
  // If the argument were evaluated, the count would rise to 2 and the check below would fail, even
  // with nothing in the log.
  LOG_INFO_KEPT << "dropped line " << buildMessage();
  // The count is 1, so this writes nothing. The line is here to show that the macro compiles as
  // the body of an if without braces.
  if (builtMessages > 1) LOG_INFO_KEPT << "no dangling else";
  FLAGS_minloglevel = saved;
  EXPECT_EQ(builtMessages, 1);
  EXPECT_EQ(log.count("dropped line"), 0);
}

}  // namespace
