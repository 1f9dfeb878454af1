/*
 * Exercises ZQEink's suspend call and its debug file read against node files laid out under the
 * fixture's directory. The suspend tests preset the nodes, make the call and read the nodes back,
 * so both a write and its absence show. The debug tests build files, links and a FIFO inside and
 * outside the allowed roots, then compare the text handed back and the log. Where the log tells
 * outcomes apart it is cleared just before the call, which keeps lines from construction or an
 * earlier case out.
 */
#include "SysNodes.h"

#include <android/log.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ZQEink.h"
#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::SuspendType;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

class SysNodesTest : public ServiceFixture {
 protected:
  // Turns the callback style of ReadSysDebugFile into a plain return value that a case can
  // compare.
  std::string debug(ZQEink& s, const std::string& p) {
    return zqtest::handedBack([&](auto cb) { s.ReadSysDebugFile(p, cb); });
  }
};

// On Linux, writing "mem" to state starts the suspend at the depth selected in mem_sleep, so the
// depth has to be in place first.
TEST_F(SysNodesTest, ForceSystemSuspendWritesDepthThenState) {
  struct Case {
    // The cast further down lets the rows 0 and 4 through, which have no depth word and must be
    // refused.
    int type;
    const char* word;  // null: nothing written
    bool result;
  } cases[] = {
      {1, "lite", true}, {2, "deep", true}, {3, "ultra", true}, {0, nullptr, false}, {4, nullptr, false},
  };
  for (const Case& c : cases) {
    // Both nodes are reset for each case; otherwise "ultra" left by type 3 would still be there
    // when type 4 is checked for writing nothing.
    writeText(path("/sys/power/mem_sleep"), "untouched");
    writeText(path("/sys/power/state"), "untouched");
    ZQEink s(config());
    clearLog();
    EXPECT_EQ(s.ForceSystemSuspend(static_cast<SuspendType>(c.type)), c.result) << c.type;
    EXPECT_EQ(readText(path("/sys/power/mem_sleep")), c.word != nullptr ? c.word : "untouched");
    EXPECT_EQ(readText(path("/sys/power/state")), c.word != nullptr ? "mem" : "untouched");
    // The line is expected for refused types as well: type 4 gives "Set system force suspend: 4
    // ret: 0".
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Set system force suspend: " + std::to_string(c.type) +
                                              " ret: " + (c.result ? "1" : "0")));
  }
}

TEST_F(SysNodesTest, ARefusedDepthStopsBeforeTheState) {
  // A node that cannot be written: a symbolic link at the path's end.
  std::filesystem::remove(path("/sys/power/mem_sleep"));
  // The link's target starts empty, so a write that followed the link would show there.
  writeText(path("/elsewhere"), "");
  std::filesystem::create_symlink(path("/elsewhere"), path("/sys/power/mem_sleep"));
  writeText(path("/sys/power/state"), "untouched");
  ZQEink s(config());
  EXPECT_FALSE(s.ForceSystemSuspend(SuspendType::ULTRA));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Could not write sys node ultra"));
  // Going on to the state after a refused depth would suspend the system at whatever depth was set
  // before.
  EXPECT_EQ(readText(path("/sys/power/state")), "untouched");
  EXPECT_EQ(readText(path("/elsewhere")), "");
  // A refused state write gives false after the depth was written.
  std::filesystem::remove(path("/sys/power/mem_sleep"));
  writeText(path("/sys/power/mem_sleep"), "");
  std::filesystem::remove(path("/sys/power/state"));
  // A folder cannot be opened for writing, even by root, so only the second of the two writes
  // fails.
  std::filesystem::create_directory(path("/sys/power/state"));
  clearLog();
  EXPECT_FALSE(s.ForceSystemSuspend(SuspendType::DEEP));
  // The depth already written stays; a failed state write does not roll it back.
  EXPECT_EQ(readText(path("/sys/power/mem_sleep")), "deep");
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Could not write sys node mem"));
}

// A refusal and an empty file both hand back "", so the log is what separates them.
TEST_F(SysNodesTest, DebugFilesAreReadOnlyInsideTheAllowedRoots) {
  std::filesystem::create_directories(path("/sys/kernel/debug"));
  writeText(path("/sys/kernel/debug/status"), "ok\n");
  writeText(path("/sys/empty"), "");
  writeText(path("/secret"), "keep out");
  std::filesystem::create_symlink(path("/secret"), path("/sys/link_out"));
  // This target lies inside the roots and is refused all the same: a link as the last component is
  // not followed, wherever it leads.
  std::filesystem::create_symlink(path("/sys/kernel/debug/status"), path("/sys/link_in"));
  // Points at the top of the tree, so "/sys/kernel/dir_out/secret" has no '..' and starts under a
  // root, yet resolves to "/secret".
  std::filesystem::create_symlink(path("/"), path("/sys/kernel/dir_out"));
  // 300 * 1024 is 307200 bytes, above the cap of 262144 in force here; the request gives nothing
  // rather than the first part.
  writeText(path("/sys/huge"), std::string(300 * 1024, 'h'));
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test.
  mkfifo(path("/sys/fifo").c_str(), 0600);
  // A hard link has no target path to resolve; only the file's link count, 2 here, shows that it
  // has another name.
  ASSERT_EQ(link(path("/secret").c_str(), path("/sys/hard_out").c_str()), 0);
  writeText(path("/sys/kernel/debug/twice"), "twice");
  // Both names are inside the roots, but the rule goes by the link count and not by where the
  // other name is.
  ASSERT_EQ(link(path("/sys/kernel/debug/twice").c_str(), path("/sys/hard_in").c_str()), 0);
  struct Case {
    const char* what;
    std::string request;
    std::string content;
    const char* log;  // null: nothing logged
  } cases[] = {
      {"allowed file", path("/sys/kernel/debug/status"), "ok\n", nullptr},
      {"empty file", path("/sys/empty"), "", nullptr},
      {"missing file", path("/sys/none"), "", "Could not get sys content!"},
      {"'..' out of the root", path("/sys/../secret"), "", "not an absolute path without '..'"},
      {"'..' inside the root", path("/sys/kernel/../empty"), "", "not an absolute path without '..'"},
      {"link at the end, out", path("/sys/link_out"), "", "Could not get sys content!"},
      {"link at the end, in", path("/sys/link_in"), "", "Could not get sys content!"},
      {"link in the middle, out", path("/sys/kernel/dir_out/secret"), "", "outside the allowed roots"},
      {"outside every root", path("/secret"), "", "outside the allowed roots"},
      {"relative path", "sys/empty", "", "not an absolute path without '..'"},
      {"huge file", path("/sys/huge"), "", "larger than 262144 bytes"},
      {"not a regular file", path("/sys/fifo"), "", "not a regular file under the allowed roots"},
      {"a folder", path("/sys/kernel"), "", "not a regular file under the allowed roots"},
      {"hard link to a file outside", path("/sys/hard_out"), "", "a file with more than one link"},
      {"hard link to a file inside", path("/sys/hard_in"), "", "a file with more than one link"},
  };
  ZQEink s(config());
  for (const Case& c : cases) {
    clearLog();
    EXPECT_EQ(debug(s, c.request), c.content) << c.what;
    if (c.log != nullptr) {
      EXPECT_GE(logCount(c.log), 1) << c.what;
    } else {
      // A successful read leaves no log line at all, the empty file included.
      EXPECT_TRUE(logTexts().empty()) << c.what;
    }
  }
}

// The cap is inclusive: 100 bytes are refused at a cap of 99 and read whole at 100.
TEST_F(SysNodesTest, TheSizeCapIsConfigurable) {
  writeText(path("/sys/small"), std::string(100, 's'));
  auto c = config();
  c.debugMaxBytes = 99;
  ZQEink s(c);
  EXPECT_EQ(debug(s, path("/sys/small")), "");
  c.debugMaxBytes = 100;
  ZQEink t(c);
  EXPECT_EQ(debug(t, path("/sys/small")), std::string(100, 's'));
}

}  // namespace
