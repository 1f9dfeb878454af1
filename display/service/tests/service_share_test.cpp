// Starts the service program and lets callers of other uids pass it
// descriptors and fill the descriptors it keeps for them: root's and
// system's calls, and those of an app that holds nothing, are answered
// all the while.
//
// Each test prints how often each caller was answered. ZQEINK_SHARE_CALLS
// sets how many calls each caller makes (3 unless set), and
// ZQEINK_SERVICE_UNDER_TEST names another build of the program to measure.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <platform/hidl/Transport.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zq/hardware/zqeink/1.0/IZQEink.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/service_fixture.h"

namespace {

using platform::hidl::Connection;
using platform::hidl::Parcel;
using platform::hidl::Status;
using zq::hardware::zqeink::V1_0::IZQEink;
using zqtest::ServiceFixture;

constexpr uid_t kApp = 10050;
// How long a caller waits for one answer: the transport's frame timeout, far
// beyond what a call of the service takes.
constexpr int kCallDeadlineSeconds = 5;
// The header of a GetVersion call.
const uint8_t kGetVersionFrame[16] = {'H', 'W', 'C', 'L', IZQEink::kGetVersion, 0, 0, 0,
                                      0,   0,   0,   0,   0,                    0, 0, 0};
// The first bytes of a call that says 100 payload bytes follow.
const uint8_t kFrameBegun[16] = {'H', 'W', 'C', 'L', IZQEink::kGetVersion, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0};

int callsPerCaller() {
  const char* env = getenv("ZQEINK_SHARE_CALLS");
  int n = env != nullptr ? atoi(env) : 0;
  return n > 0 ? n : 3;
}

// Sends `bytes` with the descriptors attached as one message.
bool sendWithFds(int socket, const uint8_t* bytes, size_t n, const std::vector<int>& fds) {
  iovec iov{const_cast<uint8_t*>(bytes), n};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
  if (!fds.empty()) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  return sendmsg(socket, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

// Limits each send and receive on the connection to the call deadline.
void limitWaits(int fd) {
  timeval limit{kCallDeadlineSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A GetVersion call answered with the version.
bool versionAnswered(Connection& c) {
  Parcel none, reply;
  std::string version;
  return c.transact(IZQEink::kGetVersion, none, &reply) == platform::hidl::OK &&
         reply.readString(&version) && version == "v_1.0.0";
}

// Registers a listener under `name` that passes one end of a new socket
// pair; the transport status, the method's result in `*registered`.
Status registerListener(Connection& c, const std::string& name, bool* registered) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return platform::hidl::UNKNOWN_ERROR;
  Parcel in, reply;
  in.writeString(name);
  in.writeBool(true);
  in.writeFd(pair[1]);
  close(pair[0]);
  close(pair[1]);
  Status status = c.transact(IZQEink::kRegisterEventListener, in, &reply);
  *registered = false;
  if (status == platform::hidl::OK && !reply.readBool(registered)) status = platform::hidl::BAD_VALUE;
  return status;
}

// Makes `uid` the effective uid while it lives: the transport knows a caller
// by the credentials it connected with, and a call refused before it was
// taken is made again on a new connection, as the same uid.
struct AsUid {
  explicit AsUid(uid_t uid) { EXPECT_EQ(seteuid(uid), 0); }
  ~AsUid() { EXPECT_EQ(seteuid(0), 0); }
  AsUid(const AsUid&) = delete;
  AsUid& operator=(const AsUid&) = delete;
};

// How many of its calls each caller got answered.
struct Tally {
  std::map<uid_t, int> answered;
  int calls = 0;
  std::string text() const {
    std::string out;
    for (const auto& entry : answered) {
      out += (out.empty() ? "" : ", ") + std::string(entry.first == 0 ? "root" : entry.first == 1000 ? "system" : "app") +
             " " + std::to_string(entry.second) + " of " + std::to_string(calls);
    }
    return out;
  }
};

class ServiceShareTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    if (getuid() != 0) GTEST_SKIP() << "needs root to call as other uids";
    std::filesystem::create_directories(path("/sock"));
    platform::hidl::setSocketDirectory(path("/sock"));
  }
  void TearDown() override {
    held_.clear();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    ServiceFixture::TearDown();
  }

  // Starts the program with the open-file limit and the configuration
  // lines; true once it answers.
  bool start(rlim_t openFiles, const std::string& conf) {
    writeText(path("/zqeink.conf"), "root " + root() + "\n" + conf);
    const char* other = getenv("ZQEINK_SERVICE_UNDER_TEST");
    const std::string program = other != nullptr && other[0] != '\0' ? other : ZQEINK_SERVICE_PROGRAM;
    const std::string log = path("/service.log");
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      rlimit limit{openFiles, openFiles};
      setrlimit(RLIMIT_NOFILE, &limit);
      setenv("PLATFORM_HIDL_SOCKET_DIR", path("/sock").c_str(), 1);
      setenv("INKNOTE_PROPERTY_FILE", path("/properties/store").c_str(), 1);
      setenv("ZQEINK_CONFIG", path("/zqeink.conf").c_str(), 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 2000; ++i) {
      auto c = Connection::connect(IZQEink::descriptor, "default");
      if (c != nullptr && versionAnswered(*c)) {
        namespace fs = std::filesystem;
        const fs::perms reach = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
        fs::permissions(root(), reach);
        fs::permissions(path("/sock"), reach);
        fs::permissions(platform::hidl::socketPath(IZQEink::descriptor, "default"), fs::perms::all);
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the service did not start:\n" << readText(log);
    return false;
  }

  // A connection of the effective uid, its waits bounded; null when
  // refused.
  static std::unique_ptr<Connection> connectHere() {
    auto c = Connection::connect(IZQEink::descriptor, "default");
    if (c != nullptr) limitWaits(c->fd());
    return c;
  }

  // Root, system and the app each make their calls, each on a new
  // connection, in turns; `before` runs before each turn.
  static Tally callersAnswered(const std::vector<uid_t>& callers = {0, 1000, kApp},
                               const std::function<void()>& before = {}) {
    Tally t;
    t.calls = callsPerCaller();
    for (int i = 0; i < t.calls; ++i) {
      if (before) before();
      for (uid_t uid : callers) {
        AsUid as(uid);
        auto c = connectHere();
        t.answered[uid] += c != nullptr && versionAnswered(*c) ? 1 : 0;
      }
    }
    return t;
  }

  // Callers of `uid` that hold what the service keeps for them: one
  // connection with listeners up to the first refused, then `frames`
  // connections stopped in a frame, the first `withFds` of them with eight
  // descriptors passed each.
  void holdAsUid(uid_t uid, size_t frames, size_t withFds) {
    listenAsUid(uid);
    stopFramesAsUid(uid, frames, withFds);
  }
  void listenAsUid(uid_t uid) {
    AsUid as(uid);
    auto owner = connectHere();
    if (owner == nullptr) return;
    for (int k = 0; k < 1024; ++k) {
      bool registered = false;
      if (registerListener(*owner, "u" + std::to_string(uid) + "-" + std::to_string(k), &registered) !=
              platform::hidl::OK ||
          !registered) {
        break;
      }
    }
    held_.push_back(std::move(owner));
  }
  void stopFramesAsUid(uid_t uid, size_t frames, size_t withFds) {
    AsUid as(uid);
    int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (size_t i = 0; i < frames; ++i) {
      auto c = connectHere();
      if (c == nullptr) break;
      sendWithFds(c->fd(), kFrameBegun, sizeof kFrameBegun, std::vector<int>(i < withFds ? 8 : 0, passed));
      held_.push_back(std::move(c));
    }
    close(passed);
  }

  // Idle connections of `uid` until one is refused or `n` are open.
  void idleAsUid(uid_t uid, size_t n) {
    AsUid as(uid);
    for (size_t i = 0; i < n; ++i) {
      auto c = connectHere();
      if (c == nullptr || !versionAnswered(*c)) break;
      held_.push_back(std::move(c));
    }
  }

  std::vector<std::unique_ptr<Connection>> held_;
  pid_t pid_ = -1;
};

// In a child of `uid`: passes, with one GetVersion call after another,
// loopback TCP sockets whose peer never reads, with unsent data and a linger
// time of `lingerSeconds`, eight with each call, closing its own copies at
// once (so the service's close is the last). The first call waits for its
// answer, then one byte goes on `ready`; the others follow without waiting,
// 256 calls in all, then the number of calls sent after the first goes on
// `ready` (an int). It ends when `stop` ends.
[[noreturn]] void passLingeringSockets(uid_t uid, int lingerSeconds, int ready, int stop) {
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  setsockopt(server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(server, 64) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || setuid(uid) != 0) {
    _exit(101);
  }
  std::vector<int> peers;  // never read
  std::vector<std::unique_ptr<Connection>> calls;
  int sent = 0;
  for (int round = 0; round < 256; ++round) {
    pollfd p{stop, POLLIN, 0};
    if (poll(&p, 1, 0) == 1) break;
    std::vector<int> lingering;
    for (int k = 0; k < 8; ++k) {
      int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      setsockopt(s, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(102);
      peers.push_back(accept4(server, nullptr, nullptr, SOCK_CLOEXEC));
      fcntl(s, F_SETFL, O_NONBLOCK);
      std::vector<char> junk(65536, 'x');
      while (send(s, junk.data(), junk.size(), MSG_NOSIGNAL) > 0) {
      }
      linger l{1, lingerSeconds};
      setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      lingering.push_back(s);
    }
    auto c = Connection::connect(IZQEink::descriptor, "default");
    if (c != nullptr) {
      limitWaits(c->fd());
      const bool went = sendWithFds(c->fd(), kGetVersionFrame, sizeof kGetVersionFrame, lingering);
      // Its own close is the last if the service closed first: it may wait
      // the linger time, on a thread of its own.
      std::thread([lingering] {
        for (int s : lingering) close(s);
      }).detach();
      lingering.clear();
      if (round == 0) {
        uint8_t header[16];
        if (!went || recv(c->fd(), header, sizeof header, MSG_WAITALL) != sizeof header) _exit(103);
        if (write(ready, "y", 1) != 1) _exit(104);
      } else {
        sent += went ? 1 : 0;
      }
      calls.push_back(std::move(c));
    }
  }
  if (write(ready, &sent, sizeof sent) != sizeof sent) _exit(105);
  // Waits to be told to stop, the peers still unread.
  char c;
  (void)read(stop, &c, 1);
  _exit(0);
}

// A caller that passes lingering sockets holds no one else up: the service
// never closes them on the thread that answers.
TEST_F(ServiceShareTest, LingeringSocketsPassedByAnotherUidDelayNoCaller) {
  ASSERT_TRUE(start(1024, ""));
  int ready[2], stop[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
  pid_t attacker = fork();
  if (attacker == 0) {
    close(stop[1]);
    passLingeringSockets(10051, 30, ready[1], stop[0]);
  }
  close(ready[1]);
  close(stop[0]);
  // Its first sockets have gone to the service, which answered the call.
  pollfd p{ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 60000), 1);
  char first;
  ASSERT_EQ(read(ready[0], &first, 1), 1);
  // The callers are counted once all its calls went, or while they still go
  // (-1: a service that stalls holds the attacker up too).
  int sent = -1;
  if (poll(&p, 1, 20000) != 1 || read(ready[0], &sent, sizeof sent) != sizeof sent) sent = -1;
  Tally t = callersAnswered();
  close(stop[1]);
  int status = 0;
  waitpid(attacker, &status, 0);
  close(ready[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  printf("lingering sockets passed by uid 10051 (%d calls of eight after the first): %s\n", sent,
         t.text().c_str());
  for (uid_t uid : {0u, 1000u, kApp}) EXPECT_EQ(t.answered[uid], t.calls) << uid << ": " << t.text();
}

// Listeners of many uids, then their frames stopped with descriptors, fill
// what the service may keep for other uids at every open-file limit and
// listener limit: root and system are answered every time.
TEST_F(ServiceShareTest, ListenersOfOtherUidsNeverKeepOutRootOrSystem) {
  struct Case {
    rlim_t openFiles;
    const char* conf;
  } cases[] = {{128, ""}, {1024, "listener_limits 128 16 1024\n"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.openFiles);
    ASSERT_TRUE(start(k.openFiles, k.conf));
    for (uid_t uid = 20000; uid < 20064; ++uid) listenAsUid(uid);
    // Stopped frames are let go after the frame timeout: made again before
    // each turn.
    Tally t = callersAnswered({0, 1000, kApp}, [&] {
      for (uid_t uid = 20000; uid < 20064; ++uid) stopFramesAsUid(uid, 15, 15);
    });
    printf("listeners of 64 uids, open-file limit %d: %s\n", static_cast<int>(k.openFiles), t.text().c_str());
    EXPECT_EQ(t.answered[0], t.calls) << t.text();
    EXPECT_EQ(t.answered[1000], t.calls) << t.text();
    held_.clear();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// While other uids hold all the service keeps for them (listeners, then
// frames stopped with descriptors), a caller whose call passes a descriptor
// that does not fit gets an error, and keeps its connection and its listener.
TEST_F(ServiceShareTest, ACallWhoseDescriptorsDoNotFitIsRefusedAndTheCallerKept) {
  ASSERT_TRUE(start(128, ""));
  constexpr uid_t kVictim = 10060;
  std::unique_ptr<Connection> victim;
  bool registered = false;
  {
    AsUid as(kVictim);
    victim = connectHere();
    ASSERT_NE(victim, nullptr);
    ASSERT_EQ(registerListener(*victim, "victim-L", &registered), platform::hidl::OK);
  }
  ASSERT_TRUE(registered);
  const int connection = victim->fd();
  for (uid_t uid = 20000; uid < 20032; ++uid) listenAsUid(uid);
  for (uid_t uid = 20032; uid < 20064; ++uid) stopFramesAsUid(uid, 15, 15);
  // Each call with a descriptor is answered with an error on the same
  // connection, which then serves a call without one.
  const int calls = callsPerCaller();
  int refused = 0;
  for (int i = 0; i < calls; ++i) {
    AsUid as(kVictim);
    const Status status = registerListener(*victim, "victim-M", &registered);
    EXPECT_EQ(status, platform::hidl::NO_MEMORY);
    EXPECT_EQ(victim->fd(), connection) << "the call was made again on a new connection";
    refused += status == platform::hidl::NO_MEMORY && victim->fd() == connection ? 1 : 0;
  }
  {
    AsUid as(kVictim);
    EXPECT_TRUE(versionAnswered(*victim));
  }
  EXPECT_EQ(victim->fd(), connection) << "the call was made again on a new connection";
  printf("victim: %d of %d calls with a descriptor answered on its connection\n", refused, calls);
  // Its listener is still registered (the name is taken), the refused one is not.
  auto root = connectHere();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(registerListener(*root, "victim-L", &registered), platform::hidl::OK);
  EXPECT_FALSE(registered) << "victim-L was dropped with its connection";
  EXPECT_EQ(registerListener(*root, "victim-M", &registered), platform::hidl::OK);
  EXPECT_TRUE(registered) << "victim-M was registered beyond the share";
  Tally t = callersAnswered({0, 1000});
  printf("share held by 64 uids: %s\n", t.text().c_str());
  EXPECT_EQ(t.answered[0], t.calls) << t.text();
  EXPECT_EQ(t.answered[1000], t.calls) << t.text();
}

// Eight uids with listeners and frames stopped with descriptors cannot
// take all the service keeps for other uids: an app that comes later is
// answered every time, as are root and system.
TEST_F(ServiceShareTest, AFewUidsCannotKeepOutANewcomer) {
  ASSERT_TRUE(start(1024, ""));
  for (uid_t uid = 20000; uid < 20008; ++uid) holdAsUid(uid, 15, 12);
  Tally t = callersAnswered();
  printf("share held by 8 uids: %s\n", t.text().c_str());
  for (uid_t uid : {0u, 1000u, kApp}) EXPECT_EQ(t.answered[uid], t.calls) << uid << ": " << t.text();
}

}  // namespace
