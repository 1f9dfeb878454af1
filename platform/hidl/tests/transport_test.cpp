#include <platform/hidl/Parcel.h>
#include <platform/hidl/Transport.h>

#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <filesystem>
#include <mutex>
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
    std::filesystem::remove_all(dir_);
  }
  // A child process serving "test@1.0::IEcho": code 1 echoes a string and the
  // caller's uid; code 2 sends a one-way frame to the descriptor it is given.
  void startServer() {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      close(ready[0]);
      platform::hidl::setFrameTimeout(300);
      platform::hidl::configureRpcThreadpool(1, true);
      Status s = platform::hidl::registerService(
          "test@1.0::IEcho", "default", [](uint32_t code, Parcel& in, Parcel* out) {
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
            return platform::hidl::UNKNOWN_TRANSACTION;
          });
      char c = s == platform::hidl::OK ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      platform::hidl::joinRpcThreadpool();
      _exit(1);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
  }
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
