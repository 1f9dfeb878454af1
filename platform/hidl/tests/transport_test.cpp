#include <platform/hidl/Parcel.h>
#include <platform/hidl/Transport.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

using platform::hidl::Parcel;
using platform::hidl::Status;

TEST(ParcelTest, ValuesRoundTrip) {
  Parcel p;
  p.writeInt32(-5);
  p.writeInt64(1LL << 40);
  p.writeBool(true);
  p.writeString("text");
  p.writeBytes({1, 2, 3});
  Parcel q(p.data());
  int32_t i;
  int64_t l;
  bool b;
  std::string s;
  std::vector<uint8_t> v;
  ASSERT_TRUE(q.readInt32(&i));
  ASSERT_TRUE(q.readInt64(&l));
  ASSERT_TRUE(q.readBool(&b));
  ASSERT_TRUE(q.readString(&s));
  ASSERT_TRUE(q.readBytes(&v));
  EXPECT_EQ(i, -5);
  EXPECT_EQ(l, 1LL << 40);
  EXPECT_TRUE(b);
  EXPECT_EQ(s, "text");
  EXPECT_EQ(v, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(q.bytesLeft(), 0u);
}

TEST(ParcelTest, ShortOrBadBytesFailWithoutMoving) {
  enum Read { kInt64, kString, kBytes, kBool, kFd };
  struct Case {
    std::vector<uint8_t> bytes;
    Read read;
    const char* what;
  } cases[] = {
      {{1, 2, 3}, kInt64, "short number"},
      {{9, 0, 0, 0, 'a', 'b'}, kString, "string longer than the bytes"},
      {{0xff, 0xff, 0xff, 0xff}, kBytes, "huge length"},
      {{2, 0, 0, 0}, kBool, "bool other than 0 or 1"},
      {{0, 0, 0, 0}, kFd, "descriptor not attached"},
  };
  for (const Case& c : cases) {
    Parcel p(c.bytes);
    int64_t l;
    std::string s;
    std::vector<uint8_t> v;
    bool b;
    int fd;
    bool ok = true;
    switch (c.read) {
      case kInt64: ok = p.readInt64(&l); break;
      case kString: ok = p.readString(&s); break;
      case kBytes: ok = p.readBytes(&v); break;
      case kBool: ok = p.readBool(&b); break;
      case kFd: ok = p.readFd(&fd); break;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(p.bytesLeft(), c.bytes.size()) << c.what;
  }
}

// How long a test waits for something to happen before it calls it missing:
// far beyond what any load makes of a call that is served at once.
constexpr int kDeadlineMs = 30000;
// A frame timeout no test outlasts.
constexpr int kNeverMs = 4 * kDeadlineMs;

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/hidl_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    platform::hidl::setSocketDirectory(dir_);
    platform::logSetEcho(false);
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
    if (closed_[0] >= 0) close(closed_[0]);
    std::filesystem::remove_all(dir_);
  }
  // A child process serving "test@1.0::IEcho": code 1 echoes a string and the
  // caller's uid and pid; code 2 sends a one-way frame to the descriptor it is
  // given; code 3 keeps the caller's connection open while idle; code 4 hands
  // back the caller's connection id; code 5 hands back how often the serving
  // loop has woken. The ids of ended connections arrive on closed(). `setup`
  // runs in the child before it registers. The frame timeout is one no test
  // outlasts (a loaded machine may take long over a large frame) unless
  // `setup` sets another.
  void startServer(const std::function<void()>& setup = {}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(closed_), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      close(ready[0]);
      close(closed_[0]);
      platform::hidl::setFrameTimeout(kNeverMs);
      platform::hidl::configureRpcThreadpool(1, true);
      if (setup) setup();
      int closedFd = closed_[1];
      Status s = platform::hidl::registerService(
          "test@1.0::IEcho", "default",
          [](uint32_t code, Parcel& in, Parcel* out) {
            if (code == 1) {
              std::string text;
              if (!in.readString(&text)) return platform::hidl::BAD_VALUE;
              out->writeString(text);
              out->writeInt32(static_cast<int32_t>(platform::hidl::getCallingUid()));
              out->writeInt32(static_cast<int32_t>(platform::hidl::getCallingPid()));
              return platform::hidl::OK;
            }
            if (code == 2) {
              int fd;
              if (!in.readFd(&fd)) return platform::hidl::BAD_VALUE;
              Parcel event;
              event.writeString("event");
              platform::hidl::sendOneway(fd, 7, event);
              close(fd);
              return platform::hidl::OK;
            }
            if (code == 3) {
              platform::hidl::keepCallingConnection();
              return platform::hidl::OK;
            }
            if (code == 4) {
              out->writeInt64(static_cast<int64_t>(platform::hidl::getCallingConnection()));
              return platform::hidl::OK;
            }
            if (code == 5) {
              out->writeInt64(static_cast<int64_t>(platform::hidl::servingWakeups()));
              return platform::hidl::OK;
            }
            return platform::hidl::UNKNOWN_TRANSACTION;
          },
          [closedFd](uint64_t connection) { (void)!write(closedFd, &connection, sizeof connection); });
      char c = s == platform::hidl::OK ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      platform::hidl::joinRpcThreadpool();
      _exit(1);
    }
    close(ready[1]);
    close(closed_[1]);
    closed_[1] = -1;
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
  }
  // Lets callers of every uid reach the server's socket (the test runs as root).
  void openSocketToAll() {
    namespace fs = std::filesystem;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(platform::hidl::socketPath("test@1.0::IEcho", "default"), fs::perms::all);
  }
  // The id of the next connection the server reports ended, or 0 when none
  // is reported within `ms`.
  uint64_t nextClosed(int ms) {
    pollfd p{closed_[0], POLLIN, 0};
    uint64_t id = 0;
    if (poll(&p, 1, ms) != 1 || read(closed_[0], &id, sizeof id) != sizeof id) return 0;
    return id;
  }
  // How many connections the server has reported ended so far and not yet
  // counted. The server reports an end before it answers its next call.
  int closedSoFar() {
    int n = 0;
    while (nextClosed(0) != 0) ++n;
    return n;
  }
  // An echo call, answered within the deadline; the caller's uid as the
  // server saw it in `uid`.
  static bool echo(platform::hidl::Connection& c, int32_t* uid = nullptr) {
    timeval limit{kDeadlineMs / 1000, 0};
    setsockopt(c.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(c.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    Parcel in, reply;
    in.writeString("served");
    if (c.transact(1, in, &reply) != platform::hidl::OK) return false;
    std::string back;
    int32_t seen;
    if (!reply.readString(&back) || back != "served" || !reply.readInt32(&seen)) return false;
    if (uid != nullptr) *uid = seen;
    return true;
  }
  // A new caller's echo call is served within the deadline (tried again
  // while the server is still making room).
  static bool newCallerServed() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    do {
      auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
      if (c != nullptr && echo(*c)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  // How often the server's loop has woken, asked over `c`; -1 when the call failed.
  static int64_t wakeups(platform::hidl::Connection& c) {
    Parcel none, reply;
    int64_t n = -1;
    if (c.transact(5, none, &reply) != platform::hidl::OK || !reply.readInt64(&n)) return -1;
    return n;
  }
  // A raw connection that sent `bytes` and nothing more.
  std::unique_ptr<platform::hidl::Connection> sending(const std::vector<uint8_t>& bytes) {
    auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    if (c != nullptr && !bytes.empty()) {
      EXPECT_EQ(send(c->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    return c;
  }
  // A send of `size` bytes that returned `sent` to a server that may close
  // the connection at once: all sent, or refused for the server having
  // closed it already. Whether it did is for the caller to check.
  static void expectSentUnlessClosed(ssize_t sent, size_t size) {
    if (sent < 0) {
      EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
    } else {
      EXPECT_EQ(sent, static_cast<ssize_t>(size));
    }
  }
  // A raw connection that sent `bytes` to a server that closes it at once.
  static std::unique_ptr<platform::hidl::Connection> sendingToBeClosed(const std::vector<uint8_t>& bytes) {
    auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    EXPECT_NE(c, nullptr);
    if (c != nullptr) expectSentUnlessClosed(send(c->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    return c;
  }
  std::vector<std::unique_ptr<platform::hidl::Connection>> stalledCallers();
  // True once the server has closed the connection (waiting up to `ms`; 0:
  // whether it has by now). Reads nothing of what the server sent.
  static bool closedByServer(int fd, int ms) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  int closed_[2] = {-1, -1};
  std::string dir_;
  pid_t server_ = -1;
};

TEST_F(TransportTest, CallsCarryArgumentsResultsAndTheCallersIdentity) {
  startServer();
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  for (const std::string& text : {std::string("a"), std::string(""), std::string(1 << 20, 'x')}) {
    Parcel in, reply;
    in.writeString(text);
    ASSERT_EQ(conn->transact(1, in, &reply), platform::hidl::OK);
    std::string back;
    int32_t uid, pid;
    ASSERT_TRUE(reply.readString(&back));
    ASSERT_TRUE(reply.readInt32(&uid));
    ASSERT_TRUE(reply.readInt32(&pid));
    EXPECT_EQ(back, text);
    EXPECT_EQ(uid, static_cast<int32_t>(getuid()));
    EXPECT_EQ(pid, static_cast<int32_t>(getpid()));
  }
}

TEST_F(TransportTest, BadCallsGetAStatusAndTheServerStaysUp) {
  startServer();
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  Parcel reply;
  EXPECT_EQ(conn->transactRaw(99, {}, &reply), platform::hidl::UNKNOWN_TRANSACTION);
  EXPECT_EQ(conn->transactRaw(1, {5, 0, 0, 0, 'a'}, &reply), platform::hidl::BAD_VALUE);
  // A connection that breaks the framing is dropped; others are served.
  auto broken = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(broken, nullptr);
  const char junk[] = "not a frame header";
  ASSERT_GT(send(broken->fd(), junk, sizeof junk, 0), 0);
  Parcel in;
  in.writeString("still");
  ASSERT_EQ(conn->transact(1, in, &reply), platform::hidl::OK);
  std::string back;
  ASSERT_TRUE(reply.readString(&back));
  EXPECT_EQ(back, "still");
}

// A frame header promising 1000 bytes.
const std::vector<uint8_t> kHeaderOf1000 = {'H', 'W', 'C', 'L', 1, 0, 0, 0, 0, 0, 0, 0, 0xe8, 0x03, 0, 0};
// 7 of a header's 16 bytes.
const std::vector<uint8_t> kHeaderBegun = {'H', 'W', 'C', 'L', 1, 0, 0};

// Callers that stopped mid-frame: three within the header, one after 10 of
// the 1000 payload bytes it promised.
std::vector<std::unique_ptr<platform::hidl::Connection>> TransportTest::stalledCallers() {
  std::vector<std::unique_ptr<platform::hidl::Connection>> stalled;
  for (int i = 0; i < 3; ++i) stalled.push_back(sending(kHeaderBegun));
  std::vector<uint8_t> partial = kHeaderOf1000;
  partial.resize(partial.size() + 10);
  stalled.push_back(sending(partial));
  return stalled;
}

TEST_F(TransportTest, ACallerTricklingAFrameDoesNotHoldTheServer) {
  startServer();
  // The header, then a byte every 100 ms: the frame would take 100 s.
  auto slow = sending(kHeaderOf1000);
  ASSERT_NE(slow, nullptr);
  std::atomic<bool> answered{false};
  std::atomic<int> trickled{0};
  std::thread trickler([&] {
    while (!answered && trickled < 999) {
      uint8_t b = 0;
      send(slow->fd(), &b, 1, MSG_NOSIGNAL);
      ++trickled;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  EXPECT_TRUE(echo(*conn));
  answered = true;
  trickler.join();
  // The other call was answered while the trickled frame was unfinished.
  EXPECT_LT(trickled.load(), 999);
  EXPECT_FALSE(closedByServer(slow->fd(), 0));
}

TEST_F(TransportTest, CallersThatStallMidFrameDelayNoOtherCall) {
  startServer();
  auto stalled = stalledCallers();
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  EXPECT_TRUE(echo(*conn));
  // Answered while every stalled caller is still connected mid-frame.
  for (auto& c : stalled) EXPECT_FALSE(closedByServer(c->fd(), 0));
  EXPECT_TRUE(echo(*conn));
}

// Three calls whose 256 KiB replies are never read, as one byte string.
std::vector<uint8_t> unreadCalls() {
  Parcel big;
  big.writeString(std::string(256 * 1024, 'r'));
  std::vector<uint8_t> frames;
  for (int i = 0; i < 3; ++i) {
    const uint32_t n = static_cast<uint32_t>(big.data().size());
    const uint8_t header[16] = {'H', 'W', 'C', 'L', 1, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(n),
                                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 24)};
    frames.insert(frames.end(), header, header + 16);
    frames.insert(frames.end(), big.data().begin(), big.data().end());
  }
  return frames;
}

// Sends the calls on `fd` from a thread of its own: the server takes them
// only as fast as it hands the replies out. Ends once the connection breaks.
std::thread sendingUnread(int fd) {
  return std::thread([fd] {
    const std::vector<uint8_t> frames = unreadCalls();
    size_t at = 0;
    while (at < frames.size()) {
      ssize_t n = send(fd, frames.data() + at, frames.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
  });
}

// True once the first bytes of a reply wait on `fd` (within the deadline).
bool replyBegun(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kDeadlineMs) == 1 && (p.revents & POLLIN) != 0;
}

TEST_F(TransportTest, ACallerThatDoesNotReadItsRepliesDelaysNoOtherCall) {
  startServer();
  auto reader = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(reader, nullptr);
  std::thread writer = sendingUnread(reader->fd());
  // The server has begun a reply the caller does not take up.
  EXPECT_TRUE(replyBegun(reader->fd()));
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  EXPECT_TRUE(echo(*conn));
  EXPECT_FALSE(closedByServer(reader->fd(), 0));
  shutdown(reader->fd(), SHUT_RDWR);
  writer.join();
}

// With the frame timeout of 300 ms, callers that stop mid-frame or leave a
// reply untaken are let go; the others are served on.
TEST_F(TransportTest, CallersThatStallAreLetGoOnceTheirFrameIsOverdue) {
  startServer([] { platform::hidl::setFrameTimeout(300); });
  auto stalled = stalledCallers();
  auto reader = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(reader, nullptr);
  std::thread writer = sendingUnread(reader->fd());
  for (auto& c : stalled) EXPECT_TRUE(closedByServer(c->fd(), kDeadlineMs));
  EXPECT_TRUE(closedByServer(reader->fd(), kDeadlineMs));
  writer.join();
  EXPECT_TRUE(newCallerServed());
}

TEST_F(TransportTest, ConnectionsAreBoundedPerUid) {
  startServer([] {
    platform::hidl::ServerLimits limits;
    limits.maxConnectionsPerUid = 4;
    limits.maxConnections = 8;
    platform::hidl::setServerLimits(limits);
  });
  // Of ten idle connections and a caller, the server keeps four: each one
  // beyond displaces the longest-idle.
  std::vector<std::unique_ptr<platform::hidl::Connection>> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(sending({}));
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  EXPECT_TRUE(echo(*conn));
  EXPECT_EQ(closedSoFar(), 7);
  int closed = 0;
  for (auto& c : idle) closed += closedByServer(c->fd(), 0) ? 1 : 0;
  EXPECT_EQ(closed, 7);
  EXPECT_TRUE(echo(*conn));
}

TEST_F(TransportTest, IdleConnectionsAreClosedUnlessTheyHoldState) {
  startServer([] {
    platform::hidl::ServerLimits limits;
    limits.idleTimeoutMs = 300;
    platform::hidl::setServerLimits(limits);
  });
  // A connection whose caller holds state in the service, then one that holds none.
  auto holder = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(holder, nullptr);
  Parcel none, reply;
  ASSERT_EQ(holder->transact(3, none, &reply), platform::hidl::OK);
  const int holderFd = holder->fd();
  auto later = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(echo(*later));
  // The later one is closed for being idle; the holder, idle longer, stays.
  EXPECT_TRUE(closedByServer(later->fd(), kDeadlineMs));
  EXPECT_FALSE(closedByServer(holder->fd(), 0));
  EXPECT_TRUE(echo(*holder));
  EXPECT_EQ(holder->fd(), holderFd);
  // A proxy whose connection was closed while idle connects again for its next call.
  EXPECT_TRUE(echo(*later));
}

TEST_F(TransportTest, TheServiceHearsWhichConnectionEnded) {
  startServer();
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  Parcel none, reply;
  ASSERT_EQ(conn->transact(4, none, &reply), platform::hidl::OK);
  int64_t id = 0;
  ASSERT_TRUE(reply.readInt64(&id));
  EXPECT_NE(id, 0);
  EXPECT_EQ(nextClosed(0), 0u);
  conn.reset();
  EXPECT_EQ(nextClosed(kDeadlineMs), static_cast<uint64_t>(id));
}

// Out of descriptors, the server takes each caller it cannot serve and closes
// it, instead of waking again and again for callers it cannot take. Its
// wake-ups are counted: a waiting server wakes a few times for each caller,
// a spinning one without end.
TEST_F(TransportTest, RunningOutOfDescriptorsNeitherSpinsNorLocksCallersOut) {
  startServer([] {
    rlimit limit{24, 24};
    setrlimit(RLIMIT_NOFILE, &limit);
    platform::hidl::ServerLimits limits;
    limits.maxConnectionsPerUid = 1000;
    limits.maxConnections = 1000;
    platform::hidl::setServerLimits(limits);
  });
  auto probe = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(probe, nullptr);
  const int64_t before = wakeups(*probe);
  ASSERT_GE(before, 0);
  constexpr int kCallers = 40;
  std::vector<std::unique_ptr<platform::hidl::Connection>> idle;
  for (int i = 0; i < kCallers; ++i) idle.push_back(sending({}));
  // Time for a spinning server to show itself; nothing is judged by it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int64_t after = wakeups(*probe);
  ASSERT_GE(after, 0);
  EXPECT_LE(after - before, 2 * kCallers + 10) << "wake-ups of the server for " << kCallers << " callers";
  // Once the callers are gone, a new one is served.
  idle.clear();
  EXPECT_TRUE(newCallerServed());
}

TEST_F(TransportTest, OnewayFramesReachTheCallbackHost) {
  startServer();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> got;
  auto host = platform::hidl::CallbackHost::create([&](uint32_t code, Parcel& in) {
    std::string s;
    in.readString(&s);
    std::lock_guard<std::mutex> lock(m);
    got.push_back(std::to_string(code) + ":" + s);
    cv.notify_all();
  });
  ASSERT_NE(host, nullptr);
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  Parcel in, reply;
  ASSERT_TRUE(in.writeFd(host->remoteFd()));
  ASSERT_EQ(conn->transact(2, in, &reply), platform::hidl::OK);
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(kDeadlineMs), [&] { return !got.empty(); }));
  EXPECT_EQ(got, (std::vector<std::string>{"7:event"}));
}

// Sixteen uids with sixteen connections each that no one may displace (15
// stopped mid-frame, one holding state) fill the 256 of the total: a
// seventeenth uid is refused, root and system are served.
TEST_F(TransportTest, OtherUidsFillingTheConnectionTotalDoNotKeepOutRootOrSystem) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as other uids";
  startServer();
  openSocketToAll();
  std::vector<std::unique_ptr<platform::hidl::Connection>> held;
  int kept = 0;
  constexpr uid_t kSeventeenth = 20016;
  for (uid_t uid = 20000; uid <= kSeventeenth; ++uid) {
    ASSERT_EQ(seteuid(uid), 0);
    for (int i = 0; i < 15; ++i) {
      held.push_back(uid == kSeventeenth ? sendingToBeClosed(kHeaderBegun) : sending(kHeaderBegun));
    }
    // Answered only once the server has read those before it.
    auto holder = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    Parcel none, reply;
    if (holder != nullptr && holder->transact(3, none, &reply) == platform::hidl::OK) {
      ++kept;
      EXPECT_EQ(send(holder->fd(), kHeaderBegun.data(), kHeaderBegun.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(kHeaderBegun.size()));
    }
    held.push_back(std::move(holder));
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(kept, 16);
  // The seventeenth uid's connections were closed at once (its sends may
  // find them closed already).
  for (size_t i = held.size() - 16; i < held.size() - 1; ++i) {
    ASSERT_NE(held[i], nullptr) << i;
    EXPECT_TRUE(closedByServer(held[i]->fd(), kDeadlineMs)) << i;
  }
  for (uid_t uid : {1000u, 0u}) {
    SCOPED_TRACE(uid);
    ASSERT_EQ(seteuid(uid), 0);
    auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_NE(conn, nullptr);
    int32_t seen = -1;
    EXPECT_TRUE(echo(*conn, &seen));
    EXPECT_EQ(seen, static_cast<int32_t>(uid));
  }
  // Those of the sixteen are all still there.
  for (size_t i = 0; i < 256; ++i) EXPECT_FALSE(closedByServer(held[i]->fd(), 0)) << i;
}

// Other uids filling the server's descriptors, with calls stopped mid-frame
// that passed eight descriptors each and then with connections that hold
// state, until the server refuses them, do not keep out root or system.
TEST_F(TransportTest, OtherUidsFillingTheDescriptorsDoNotKeepOutRootOrSystem) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as other uids";
  startServer([] {
    rlimit limit{128, 128};
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  openSocketToAll();
  int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(passed, 0);
  std::vector<std::unique_ptr<platform::hidl::Connection>> held;
  // Sixteen callers of two uids, each with the first bytes of a frame and
  // eight descriptors: more than the server has. Those beyond what it
  // keeps for other uids it may close before their bytes are sent.
  for (uid_t uid : {20000u, 20001u}) {
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(seteuid(uid), 0);
      auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
      ASSERT_EQ(seteuid(0), 0);
      ASSERT_NE(c, nullptr);
      iovec iov{const_cast<uint8_t*>(kHeaderBegun.data()), kHeaderBegun.size()};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* cm = CMSG_FIRSTHDR(&msg);
      cm->cmsg_level = SOL_SOCKET;
      cm->cmsg_type = SCM_RIGHTS;
      cm->cmsg_len = CMSG_LEN(sizeof(int) * 8);
      for (int k = 0; k < 8; ++k) std::memcpy(CMSG_DATA(cm) + k * sizeof(int), &passed, sizeof(int));
      expectSentUnlessClosed(sendmsg(c->fd(), &msg, MSG_NOSIGNAL), kHeaderBegun.size());
      held.push_back(std::move(c));
    }
  }
  close(passed);
  // Then callers of further uids that hold state, until one is refused: the
  // descriptors left to other uids are spent.
  bool refused = false;
  for (uid_t uid = 20010; uid < 20020 && !refused; ++uid) {
    for (int i = 0; i < 16 && !refused; ++i) {
      // A refused call is made again on a new connection: as the same uid.
      ASSERT_EQ(seteuid(uid), 0);
      auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
      Parcel none, reply;
      refused = c == nullptr || c->transact(3, none, &reply) != platform::hidl::OK;
      ASSERT_EQ(seteuid(0), 0);
      held.push_back(std::move(c));
    }
  }
  ASSERT_TRUE(refused);
  for (uid_t uid : {1000u, 0u}) {
    SCOPED_TRACE(uid);
    ASSERT_EQ(seteuid(uid), 0);
    auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    int32_t seen = -1;
    const bool answered = conn != nullptr && echo(*conn, &seen);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(seen, static_cast<int32_t>(uid));
  }
}

TEST_F(TransportTest, ASecondLiveRegistrationIsRefused) {
  startServer();
  EXPECT_NE(platform::hidl::registerService("test@1.0::IEcho", "default",
                                            [](uint32_t, Parcel&, Parcel*) {
                                              return platform::hidl::OK;
                                            }),
            platform::hidl::OK);
}

TEST_F(TransportTest, NoServiceNoConnection) {
  EXPECT_EQ(platform::hidl::Connection::connect("none@1.0::INone", "default"), nullptr);
}

}  // namespace

namespace {

// While other uids' connections hold every descriptor the server leaves to
// them, a call that passes one more gets NO_MEMORY without reaching its
// handler; its connection stays open and is served again.
TEST_F(TransportTest, ACallWhoseDescriptorsGoBeyondTheShareIsRefusedAndItsConnectionKept) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as other uids";
  startServer([] {
    rlimit limit{128, 128};
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  openSocketToAll();
  auto keptAs = [](uid_t uid) {
    EXPECT_EQ(seteuid(uid), 0);
    auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    Parcel none, reply;
    if (c != nullptr && c->transact(3, none, &reply) != platform::hidl::OK) c.reset();
    EXPECT_EQ(seteuid(0), 0);
    return c;
  };
  auto victim = keptAs(20100);
  ASSERT_NE(victim, nullptr);
  const int victimFd = victim->fd();
  // Connections that hold state, a few of each uid, until a new uid is
  // refused: the other uids' descriptors are all taken.
  std::vector<std::unique_ptr<platform::hidl::Connection>> held;
  bool full = false;
  for (uid_t uid = 20000; uid < 20064 && !full; ++uid) {
    for (int i = 0; i < 4; ++i) {
      auto c = keptAs(uid);
      if (c == nullptr) {
        full = i == 0;
        break;
      }
      held.push_back(std::move(c));
    }
  }
  ASSERT_TRUE(full);
  int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(passed, 0);
  Parcel in, reply;
  in.writeString("served");
  ASSERT_TRUE(in.writeFd(passed));
  close(passed);
  ASSERT_EQ(seteuid(20100), 0);
  const Status status = victim->transact(1, in, &reply);
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(status, platform::hidl::NO_MEMORY);
  EXPECT_FALSE(closedByServer(victim->fd(), 0));
  ASSERT_EQ(seteuid(20100), 0);
  int32_t seen = -1;
  const bool answered = echo(*victim, &seen);
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_TRUE(answered);
  EXPECT_EQ(seen, 20100);
  EXPECT_EQ(victim->fd(), victimFd) << "the call was made again on a new connection";
}

}  // namespace
