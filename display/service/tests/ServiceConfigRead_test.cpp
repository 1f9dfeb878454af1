// How the configuration file is opened and read: what is at the path is
// looked at first, a terminal there never becomes the service's controlling
// terminal, a failure names its cause, and the read takes memory by the
// file's size.
#include "ServiceConfig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "support/service_fixture.h"

namespace {

// The largest single allocation made while `g_watching` is set.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

}  // namespace

// Every allocation of the program passes here, those of the service
// library too. (The compiler cannot see that this new and delete match.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  if (g_watching.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::kConfigMaxBytes;
using zq::hardware::zqeink::V1_0::implementation::loadServiceConfig;
using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;
using zqtest::ServiceFixture;

class ConfigReadTest : public ServiceFixture {};

TEST_F(ConfigReadTest, AFileThatCannotBeOpenedIsReportedWithTheCause) {
  ServiceConfig c = defaultServiceConfig();
  std::string error;
  EXPECT_FALSE(loadServiceConfig(path("/none.conf"), &c, &error));
  EXPECT_EQ(error, path("/none.conf") + ": cannot be read (No such file or directory)");
  writeText(path("/file"), "");
  EXPECT_FALSE(loadServiceConfig(path("/file/zqeink.conf"), &c, &error));
  EXPECT_EQ(error, path("/file/zqeink.conf") + ": cannot be read (Not a directory)");
}

// A service started without a controlling terminal (a session leader, as
// a daemon is) and pointed at a terminal keeps having none.
TEST_F(ConfigReadTest, ATerminalAtThePathNeverBecomesTheControllingTerminal) {
  pid_t child = fork();
  if (child == 0) {
    if (setsid() < 0) _exit(2);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(3);
    const char* terminal = ptsname(master);
    if (terminal == nullptr) _exit(4);
    ServiceConfig c = defaultServiceConfig();
    std::string error;
    const bool loaded = loadServiceConfig(terminal, &c, &error);
    if (loaded || error != std::string(terminal) + ": not a regular file") _exit(5);
    // Opening "/dev/tty" fails for a process without a controlling terminal.
    _exit(open("/dev/tty", O_RDWR | O_NOCTTY) < 0 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2-4: no terminal to test with, 5: not refused, "
                                       "6: the terminal became the controlling terminal";
}

// A file of a few lines takes memory by its size, not by the cap; a file at
// the cap is read whole.
TEST_F(ConfigReadTest, TheReadTakesMemoryByTheFilesSize) {
  writeText(path("/small.conf"), "allow Init 10050\nlistener_limits 64 2 4\n");
  ServiceConfig c = defaultServiceConfig();
  std::string error;
  g_largest = 0;
  g_watching = true;
  const bool loaded = loadServiceConfig(path("/small.conf"), &c, &error);
  g_watching = false;
  EXPECT_TRUE(loaded) << error;
  EXPECT_EQ(c.listenersTotal, 4u);
  EXPECT_LT(g_largest.load(), 4096u);
  std::string big = "allow Init 10050\n";
  big += std::string(kConfigMaxBytes - big.size() - 1, '#') + "\n";
  writeText(path("/big.conf"), big);
  c = defaultServiceConfig();
  EXPECT_TRUE(loadServiceConfig(path("/big.conf"), &c, &error)) << error;
  EXPECT_TRUE(c.methods.at("Init").admits(10050));
}

}  // namespace
