#include <platform/hidl/Parcel.h>
#include <platform/hidl/Transport.h>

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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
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
  // back the caller's connection id. The ids of ended connections arrive on
  // closed(). `setup` runs in the child before it registers.
  void startServer(const std::function<void()>& setup = {}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(closed_), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      close(ready[0]);
      close(closed_[0]);
      platform::hidl::setFrameTimeout(300);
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
  // The id of the next connection the server reports ended, or 0 after `ms`.
  uint64_t nextClosed(int ms) {
    pollfd p{closed_[0], POLLIN, 0};
    uint64_t id = 0;
    if (poll(&p, 1, ms) != 1 || read(closed_[0], &id, sizeof id) != sizeof id) return 0;
    return id;
  }
  // An echo call's round trip in milliseconds; -1 when it failed.
  static double echoMs(platform::hidl::Connection& c) {
    auto start = std::chrono::steady_clock::now();
    Parcel in, reply;
    in.writeString("served");
    if (c.transact(1, in, &reply) != platform::hidl::OK) return -1;
    std::string back;
    if (!reply.readString(&back) || back != "served") return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // An echo call is answered well within the frame timeout.
  static void expectServedAtOnce(platform::hidl::Connection& c) {
    double ms = echoMs(c);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
  }
  // A raw connection that sent `bytes` and nothing more.
  std::unique_ptr<platform::hidl::Connection> sending(const std::vector<uint8_t>& bytes) {
    auto c = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
    if (c != nullptr && !bytes.empty()) {
      EXPECT_EQ(send(c->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    return c;
  }
  // True once the server has closed the connection (within `ms`).
  static bool closedByServer(int fd, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      until - std::chrono::steady_clock::now()).count());
      if (poll(&p, 1, std::max(left, 0)) != 1) return false;
      char buffer[65536];
      ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
  }
  // The server's processor time so far, in clock ticks.
  long serverTicks() {
    std::ifstream in("/proc/" + std::to_string(server_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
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

TEST_F(TransportTest, ACallerTricklingAFrameDoesNotHoldTheServer) {
  startServer();
  auto slow = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(slow, nullptr);
  // A frame header promising 1000 bytes, then a byte every 100 ms for 3 s.
  std::atomic<bool> trickling{true};
  std::thread trickler([&] {
    uint8_t header[16] = {'H', 'W', 'C', 'L', 1, 0, 0, 0, 0, 0, 0, 0, 0xe8, 0x03, 0, 0};
    send(slow->fd(), header, sizeof header, MSG_NOSIGNAL);
    for (int i = 0; i < 30; ++i) {
      uint8_t b = 0;
      send(slow->fd(), &b, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    trickling = false;
  });
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  Parcel in, reply;
  in.writeString("served");
  EXPECT_EQ(conn->transact(1, in, &reply), platform::hidl::OK);
  EXPECT_TRUE(trickling.load());
  trickler.join();
}

// 7 of a header's 16 bytes.
const std::vector<uint8_t> kHeaderBegun = {'H', 'W', 'C', 'L', 1, 0, 0};

TEST_F(TransportTest, CallersThatStallMidFrameDelayNoOtherCall) {
  startServer([] { platform::hidl::setFrameTimeout(3000); });
  std::vector<std::unique_ptr<platform::hidl::Connection>> stalled;
  for (int i = 0; i < 3; ++i) stalled.push_back(sending(kHeaderBegun));
  // A frame header promising 1000 bytes, of which 10 come.
  std::vector<uint8_t> partial = {'H', 'W', 'C', 'L', 1, 0, 0, 0, 0, 0, 0, 0, 0xe8, 0x03, 0, 0};
  partial.resize(partial.size() + 10);
  stalled.push_back(sending(partial));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  expectServedAtOnce(*conn);
  // Each stalled caller is let go once its frame is overdue.
  for (auto& c : stalled) EXPECT_TRUE(closedByServer(c->fd(), 6000));
  EXPECT_GE(echoMs(*conn), 0);
}

TEST_F(TransportTest, ACallerThatDoesNotReadItsRepliesDelaysNoOtherCall) {
  startServer([] { platform::hidl::setFrameTimeout(3000); });
  // Three calls whose 256 KiB replies are never read.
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
  auto reader = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(reader, nullptr);
  std::thread writer([&] {
    // The server takes the calls only as fast as it hands the replies out.
    size_t at = 0;
    while (at < frames.size()) {
      ssize_t n = send(reader->fd(), frames.data() + at, frames.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  expectServedAtOnce(*conn);
  // The reply not taken up in the frame time, the caller is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  EXPECT_TRUE(closedByServer(reader->fd(), 2000));
  writer.join();
}

TEST_F(TransportTest, ConnectionsAreBoundedPerUidAndIdleOnesClosed) {
  startServer([] {
    platform::hidl::ServerLimits limits;
    limits.maxConnectionsPerUid = 4;
    limits.maxConnections = 8;
    limits.idleTimeoutMs = 500;
    platform::hidl::setServerLimits(limits);
  });
  // Of ten idle connections, the server keeps four; a new caller is served.
  std::vector<std::unique_ptr<platform::hidl::Connection>> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(sending({}));
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  EXPECT_GE(echoMs(*conn), 0);
  int closedSoon = 0;
  for (auto& c : idle) closedSoon += closedByServer(c->fd(), 100) ? 1 : 0;
  EXPECT_GE(closedSoon, 7);
  // Idle ones are closed after the idle time; a proxy whose connection was
  // closed while idle connects again for its next call.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  for (auto& c : idle) EXPECT_TRUE(closedByServer(c->fd(), 100));
  EXPECT_GE(echoMs(*conn), 0);
  // A connection whose caller holds state in the service stays while idle.
  auto holder = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(holder, nullptr);
  Parcel none, reply;
  ASSERT_EQ(holder->transact(3, none, &reply), platform::hidl::OK);
  EXPECT_FALSE(closedByServer(holder->fd(), 1500));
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
  EXPECT_EQ(nextClosed(100), 0u);
  conn.reset();
  EXPECT_EQ(nextClosed(5000), static_cast<uint64_t>(id));
}

TEST_F(TransportTest, RunningOutOfDescriptorsNeitherSpinsNorLocksCallersOut) {
  startServer([] {
    rlimit limit{24, 24};
    setrlimit(RLIMIT_NOFILE, &limit);
    platform::hidl::ServerLimits limits;
    limits.maxConnectionsPerUid = 1000;
    limits.maxConnections = 1000;
    platform::hidl::setServerLimits(limits);
  });
  std::vector<std::unique_ptr<platform::hidl::Connection>> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(sending({}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long before = serverTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  long spent = serverTicks() - before;
  EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 4) << "ticks spent by the server in one second";
  idle.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto conn = platform::hidl::Connection::connect("test@1.0::IEcho", "default");
  ASSERT_NE(conn, nullptr);
  EXPECT_GE(echoMs(*conn), 0);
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
  cv.wait(lock, [&] { return !got.empty(); });
  EXPECT_EQ(got, (std::vector<std::string>{"7:event"}));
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
