#include <platform/hidl/Transport.h>

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace hidl {
namespace {

constexpr char kTag[] = "hidl-standin";
constexpr uint32_t kMagic = 0x4c435748;  // "HWCL"
constexpr size_t kHeader = 16;
constexpr size_t kMaxFds = 8;
// The most descriptors the kernel passes with one message. A frame may carry
// kMaxFds, but a read takes room for all a message can bring: those that do
// not fit would be released by the kernel on the reading thread, where the
// last close of a lingering socket blocks.
constexpr size_t kMaxReceivedFds = 253;
// A caller that stops in the middle of a frame or stops reading its reply is
// disconnected after this long.
constexpr int kIoTimeoutSeconds = 5;
// Out of descriptors with none to spare: new callers wait this long.
constexpr int kAcceptPauseMs = 100;
// The most a server reads from one connection at a time.
constexpr size_t kReadChunk = 64 * 1024;
// The connections of the uids not reserved hold together at most this part
// (1/n) of the process's descriptors: the rest stays for the reserved uids'
// connections and the services' own files.
constexpr rlim_t kOtherUidsDescriptorDivisor = 2;
// Each uid not reserved holds at most this part (1/n) of the other uids'
// descriptors, so that a few uids cannot take them all.
constexpr size_t kPerUidDescriptorDivisor = 16;
constexpr size_t kPerUidDescriptorMin = 2;

std::mutex g_mutex;
std::atomic<int> g_frameTimeoutMs{kIoTimeoutSeconds * 1000};
std::atomic<uint64_t> g_wakeups{0};
ServerLimits g_limits;
bool g_dirSet = false;
std::string g_dir;

thread_local bool t_identitySet = false;
thread_local uid_t t_uid = 0;
thread_local pid_t t_pid = 0;
thread_local uint64_t t_connection = 0;
thread_local bool* t_keep = nullptr;

struct Registration {
  int listenFd;
  CallHandler handler;
  ClosedHandler closed;
};
std::vector<Registration> g_services;

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void closeAll(std::vector<int>* fds) {
  for (int fd : *fds) ::close(fd);
  fds->clear();
}

// The descriptors that came from callers and are still open in this
// process outside the connections' frames: those a service took from a call
// and keeps, and those waiting to be closed. They are closed on threads of
// their own, since the last close of a socket can block (a TCP socket with
// SO_LINGER and unsent data waits up to its linger time) and the serving
// thread must never wait for a caller. A close still waiting after
// kCloseWaitMs is interrupted with a signal: the descriptor is gone already,
// only the wait for the socket's data to leave ends (the kernel goes on
// sending it, as after any close without a linger time), so that callers
// cannot hold the closing threads either. Each counts for the uid whose call
// brought it until it is closed.
class PassedDescriptors {
 public:
  static PassedDescriptors& get() {
    // Never destroyed: the closing thread may outlive every other object.
    static PassedDescriptors* ledger = new PassedDescriptors;
    return *ledger;
  }

  // A service took `fd` from a call of `uid` and keeps it. A number kept
  // already was closed by other means and is in use again: it counts anew.
  void kept(int fd, uid_t uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kept_.find(fd);
    if (it != kept_.end()) uncount(it->second);
    kept_[fd] = uid;
    ++counts_[uid];
  }

  // Closes `fd`, which came from a call of `uid`, on the closing thread;
  // `counted`: it counts for `uid` until then.
  void close(int fd, uid_t uid, bool counted) {
    if (fd < 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (counted) ++counts_[uid];
    queue_.push_back({fd, uid, counted});
    if (!startThread(&lock)) return;
    wake_.notify_one();
  }
  void closeAll(std::vector<int>* fds, uid_t uid) {
    for (int fd : *fds) close(fd, uid, true);
    fds->clear();
  }

  // Closes a descriptor a service kept: it counts for its uid until closed.
  void closeKept(int fd) {
    if (fd < 0) return;
    uid_t uid = 0;
    bool counted = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = kept_.find(fd);
      if (it != kept_.end()) {
        uid = it->second;
        counted = true;
        kept_.erase(it);
        // The count moves from the kept descriptor to the one being closed.
        uncount(uid);
      }
    }
    close(fd, uid, counted);
  }

  // The descriptors each uid holds here.
  std::map<uid_t, size_t> counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

  // How many wait to be closed (each still takes a descriptor).
  size_t waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

  // Readable whenever descriptors were closed since it was last drained;
  // -1 when it could not be made.
  int closedEvent() const { return event_; }

 private:
  struct Pending {
    int fd;
    uid_t uid;
    bool counted;
  };

  PassedDescriptors() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void uncount(uid_t uid) {
    auto it = counts_.find(uid);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }

  // Starts a closing thread when every one is busy (one close that blocks
  // holds up only its own thread), up to kClosers, and with the first the
  // thread that interrupts closes that wait; without any, the queue is
  // closed here.
  bool startThread(std::unique_lock<std::mutex>* lock) {
    if (threads_ > 0 && (busy_ < threads_ || threads_ >= kClosers)) return true;
    try {
      if (threads_ == 0 && interruptSignal() != 0) std::thread([this] { watch(); }).detach();
      const size_t slot = threads_;
      std::thread([this, slot] { run(slot); }).detach();
      ++threads_;
      return true;
    } catch (const std::system_error&) {
      if (threads_ > 0) return true;
      std::deque<Pending> now;
      now.swap(queue_);
      lock->unlock();
      for (const Pending& p : now) finish(p);
      return false;
    }
  }

  void run(size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    Closer& me = closers_[slot];
    me.thread = pthread_self();
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      Pending p = queue_.front();
      queue_.pop_front();
      ++busy_;
      me.busy = true;
      me.since = std::chrono::steady_clock::now();
      watchWake_.notify_one();
      lock.unlock();
      finish(p);
      lock.lock();
      me.busy = false;
      --busy_;
    }
  }

  // Interrupts every close that has waited kCloseWaitMs, again each
  // kCloseWaitMs until it ends (a signal that came just before the wait
  // began does not end it).
  void watch() {
    const int signal = interruptSignal();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      watchWake_.wait(lock, [this] { return busy_ > 0; });
      const auto now = std::chrono::steady_clock::now();
      for (size_t i = 0; i < threads_; ++i) {
        if (closers_[i].busy && now - closers_[i].since >= std::chrono::milliseconds(kCloseWaitMs)) {
          pthread_kill(closers_[i].thread, signal);
        }
      }
      watchWake_.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs));
    }
  }

  // The signal that interrupts a waiting close, with a handler that does
  // nothing; 0 when the process uses that signal itself.
  static int interruptSignal() {
    static const int chosen = [] {
      const int signal = SIGRTMIN + 4;
      struct sigaction old {};
      if (signal > SIGRTMAX || sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return 0;
      struct sigaction quiet {};
      quiet.sa_handler = [](int) {};
      sigemptyset(&quiet.sa_mask);
      return sigaction(signal, &quiet, nullptr) == 0 ? signal : 0;
    }();
    return chosen;
  }

  struct Closer {
    pthread_t thread{};
    bool busy = false;
    std::chrono::steady_clock::time_point since;
  };
  static constexpr size_t kClosers = 16;
  static constexpr int kCloseWaitMs = 100;

  // A close that blocks gives up the descriptor at once; only the thread
  // waits.
  void finish(const Pending& p) {
    ::close(p.fd);
    if (p.counted) {
      std::lock_guard<std::mutex> lock(mutex_);
      uncount(p.uid);
    }
    if (event_ >= 0) {
      uint64_t one = 1;
      ssize_t n = write(event_, &one, sizeof one);
      (void)n;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Pending> queue_;
  std::map<int, uid_t> kept_;
  std::map<uid_t, size_t> counts_;
  std::condition_variable watchWake_;
  std::array<Closer, kClosers> closers_{};
  size_t threads_ = 0;
  size_t busy_ = 0;
  const int event_;
};

// Room for the descriptors of one frame.
struct Control {
  alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int) * kMaxFds)];
};

// Puts the descriptors (at most kMaxFds) into `msg` as one SCM_RIGHTS message.
void attachFds(msghdr* msg, Control* control, const std::vector<int>& fds) {
  msg->msg_control = control->bytes;
  msg->msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
  cmsghdr* c = CMSG_FIRSTHDR(msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
  std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
}

// Sends header, payload and descriptors as one frame, blocking unless
// `sendFlags` holds MSG_DONTWAIT; `*sent` (when given) counts the bytes that
// went. A frame that went only in part cannot be taken back: without waiting
// the channel is then shut down, else it gets the I/O timeout to finish.
bool sendFrame(int fd, uint32_t word, uint32_t flags, const std::vector<uint8_t>& payload,
               const std::vector<int>& fds, int sendFlags, size_t* sentOut = nullptr) {
  if (sentOut != nullptr) *sentOut = 0;
  if (payload.size() > kMaxPayload || fds.size() > kMaxFds) return false;
  uint8_t header[kHeader];
  putU32(header, kMagic);
  putU32(header + 4, word);
  putU32(header + 8, flags);
  putU32(header + 12, static_cast<uint32_t>(payload.size()));
  iovec iov[2] = {{header, kHeader},
                  {const_cast<uint8_t*>(payload.data()), payload.size()}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = payload.empty() ? 1 : 2;
  Control control;
  if (!fds.empty()) attachFds(&msg, &control, fds);
  const bool wait = (sendFlags & MSG_DONTWAIT) == 0;
  size_t total = kHeader + payload.size();
  size_t sent = 0;
  while (sent < total) {
    ssize_t n = sendmsg(fd, &msg, sendFlags | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && sent > 0) {
      pollfd p{fd, POLLOUT, 0};
      if (wait && poll(&p, 1, kIoTimeoutSeconds * 1000) == 1) continue;
      shutdown(fd, SHUT_RDWR);
      return false;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
    if (sentOut != nullptr) *sentOut = sent;
    // Descriptors go with the first bytes only; the rest is plain data.
    msg.msg_control = nullptr;
    msg.msg_controllen = 0;
    size_t skip = static_cast<size_t>(n);
    while (msg.msg_iovlen > 0 && skip >= msg.msg_iov[0].iov_len) {
      skip -= msg.msg_iov[0].iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    if (msg.msg_iovlen > 0) {
      msg.msg_iov[0].iov_base = static_cast<uint8_t*>(msg.msg_iov[0].iov_base) + skip;
      msg.msg_iov[0].iov_len -= skip;
    }
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Takes the descriptors of the SCM_RIGHTS messages in `msg`; false when
// there are too many or some were cut off (the frame is then unusable).
bool takeFds(msghdr* msg, std::vector<int>* fds) {
  bool ok = (msg->msg_flags & MSG_CTRUNC) == 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(msg); c != nullptr; c = CMSG_NXTHDR(msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const unsigned char* data = CMSG_DATA(c);
    for (size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, data + i * sizeof(int), sizeof(int));
      fds->push_back(received);
    }
  }
  return ok && fds->size() <= kMaxFds;
}

// Closes the server's end of a connection of `uid`: shut down first, so the
// caller hears at once and can send nothing more; closed here when nothing
// it sent is left unread, else on the closing thread, since unread bytes may
// carry descriptors whose release can block.
void closeConnection(int fd, uid_t uid, bool counted) {
  shutdown(fd, SHUT_RDWR);
  int unread = 0;
  if (ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) {
    ::close(fd);
    return;
  }
  PassedDescriptors::get().close(fd, uid, counted);
}

// Reads up to `n` bytes into `p` with the descriptors that come with them:
// the count read, 0 at the end of the stream, -1 on an error (errno set; EAGAIN
// when `flags` hold MSG_DONTWAIT and nothing is there) or a bad descriptor
// message (EBADMSG).
ssize_t recvSome(int fd, uint8_t* p, size_t n, std::vector<int>* fds, int flags) {
  iovec iov{p, n};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxReceivedFds)];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(fd, &msg, flags | MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got > 0 && !takeFds(&msg, fds)) {
    errno = EBADMSG;
    return -1;
  }
  return got;
}

// Reads exactly `n` bytes, blocking, collecting any descriptors that arrive
// with them. With `reset`, tells an end of stream apart from an error: it is
// set when the peer reset the connection before a byte came.
bool recvExact(int fd, uint8_t* p, size_t n, std::vector<int>* fds, bool* reset = nullptr) {
  bool first = true;
  while (n > 0) {
    ssize_t got = recvSome(fd, p, n, fds, 0);
    if (got <= 0) {
      if (reset != nullptr) *reset = first && got < 0 && errno == ECONNRESET;
      return false;
    }
    first = false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

struct Frame {
  uint32_t word = 0;
  uint32_t flags = 0;
  Parcel parcel;
};

// Reads one frame, blocking; false when the peer closed, broke the framing
// or sent more than one frame may hold.
bool recvFrame(int fd, Frame* frame, bool* reset = nullptr) {
  uint8_t header[kHeader];
  std::vector<int> fds;
  if (!recvExact(fd, header, kHeader, &fds, reset)) {
    closeAll(&fds);
    return false;
  }
  uint32_t length = getU32(header + 12);
  if (getU32(header) != kMagic || length > kMaxPayload) {
    closeAll(&fds);
    return false;
  }
  std::vector<uint8_t> payload(length);
  if (length > 0 && !recvExact(fd, payload.data(), length, &fds)) {
    closeAll(&fds);
    return false;
  }
  frame->word = getU32(header + 4);
  frame->flags = getU32(header + 8);
  frame->parcel = Parcel(std::move(payload));
  frame->parcel.adoptFds(std::move(fds));
  return true;
}

bool makeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int msUntil(Clock::time_point t, Clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
  return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms + 1, 60 * 60 * 1000));
}

// How many descriptors the connections of the uids not reserved may hold
// together, from the process's limit on open files.
size_t otherUidsDescriptorBudget() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(limit.rlim_cur / kOtherUidsDescriptorDivisor);
}

// One caller's connection as the server holds it.
struct Peer {
  int fd = -1;
  uid_t uid = 0;
  pid_t pid = 0;
  uint64_t id = 0;
  size_t service = 0;
  bool kept = false;
  Clock::time_point lastActive;
  // The frame being read: header, then payload, and the descriptors so far.
  uint8_t header[kHeader];
  size_t headerGot = 0;
  std::vector<uint8_t> payload;
  std::vector<int> fds;
  // The frame's descriptors did not fit in the caller's share: they were
  // let go, and the frame gets NO_MEMORY instead of reaching its handler.
  bool fdsRefused = false;
  Clock::time_point frameDeadline;
  // The reply being written: frame bytes, how many went, its descriptors
  // (owned by the parcel, sent with the first bytes).
  std::vector<uint8_t> out;
  size_t outSent = 0;
  Parcel outParcel;
  Clock::time_point writeDeadline;

  bool reading() const { return headerGot > 0; }
  bool writing() const { return outSent < out.size(); }
  bool idle() const { return !reading() && !writing(); }
  uint32_t length() const { return getU32(header + 12); }
  bool frameWhole() const { return headerGot == kHeader && payload.size() == length(); }
};

// The serving loop of joinRpcThreadpool.
class Server {
 public:
  Server(std::vector<Registration> services, ServerLimits limits)
      : services_(std::move(services)),
        limits_(limits),
        othersBudget_(otherUidsDescriptorBudget()),
        perUidBudget_(othersBudget_ == SIZE_MAX
                          ? SIZE_MAX
                          : std::max(othersBudget_ / kPerUidDescriptorDivisor, kPerUidDescriptorMin)),
        closingBound_(std::min<size_t>(std::max<size_t>(othersBudget_ / 4, 8), 256)) {
    reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  ~Server() {
    for (Peer& p : peers_) {
      ::close(p.fd);
      closeAll(&p.fds);
    }
    if (reserve_ >= 0) ::close(reserve_);
  }

  // Returns only when poll fails for good.
  void run() {
    std::vector<pollfd> fds;
    std::vector<Peer*> polled;
    for (;;) {
      Clock::time_point now = Clock::now();
      expire(now);
      fds.clear();
      polled.clear();
      // New callers wait while many descriptors wait to be closed, so that
      // those never fill the process's descriptors.
      const bool accepting =
          now >= acceptPausedUntil_ && PassedDescriptors::get().waiting() < closingBound_;
      for (const Registration& s : services_) fds.push_back({s.listenFd, static_cast<short>(accepting ? POLLIN : 0), 0});
      // A caller's frames under way hold at most one largest frame's worth
      // of memory; its connections wait while they hold that much.
      std::map<uid_t, size_t> buffered;
      for (const Peer& p : peers_) buffered[p.uid] += p.payload.size();
      // A uid beyond its part of the descriptors is not read from until
      // some are closed: what it passes could not be kept anyway.
      const std::map<uid_t, size_t> held = heldPerUid();
      for (Peer& p : peers_) {
        if (p.fd < 0) continue;
        short events = p.writing() ? POLLOUT : POLLIN;
        if (!p.writing() && p.headerGot == kHeader && buffered[p.uid] >= kMaxPayload) events = 0;
        if (!p.writing() && mustWait(p.uid, held)) events = 0;
        fds.push_back({p.fd, events, 0});
        polled.push_back(&p);
      }
      const int closedEvent = PassedDescriptors::get().closedEvent();
      if (closedEvent >= 0) fds.push_back({closedEvent, POLLIN, 0});
      int ready = poll(fds.data(), fds.size(), nextTimeout(now));
      g_wakeups.fetch_add(1, std::memory_order_relaxed);
      if (ready < 0) {
        if (errno == EINTR) continue;
        __android_log_print(ANDROID_LOG_ERROR, kTag, "poll failed: %s", strerror(errno));
        return;
      }
      // Each ready connection gets one turn: at most one call, then the next.
      for (size_t i = 0; i < services_.size(); ++i) {
        if (fds[i].revents != 0) acceptFrom(i);
      }
      for (size_t i = 0; i < polled.size(); ++i) {
        const pollfd& f = fds[services_.size() + i];
        if (f.revents == 0) continue;
        // A connection left waiting is only let go when it ended.
        if (f.events == 0) {
          if ((f.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) drop(polled[i]);
          continue;
        }
        turn(polled[i]);
      }
      if (closedEvent >= 0 && (fds.back().revents & POLLIN) != 0) {
        uint64_t n;
        while (read(closedEvent, &n, sizeof n) > 0) {
        }
      }
      sweep();
    }
  }

 private:
  void acceptFrom(size_t service) {
    // Bounded, so that a flood of connections cannot starve the callers.
    for (int n = 0; n < 16; ++n) {
      int c = accept4(services_[service].listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) {
        if (errno == EMFILE || errno == ENFILE) outOfDescriptors(service);
        return;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        closeConnection(c, 0, false);
        continue;
      }
      if (const char* refusal = makeRoom(cred.uid)) {
        if (mayLogRefusal()) {
          __android_log_print(ANDROID_LOG_ERROR, kTag, "connection of uid %d refused: %s",
                              static_cast<int>(cred.uid), refusal);
        }
        closeConnection(c, cred.uid, !reserved(cred.uid));
        continue;
      }
      Peer p;
      p.fd = c;
      p.uid = cred.uid;
      p.pid = cred.pid;
      p.id = ++lastId_;
      p.service = service;
      p.lastActive = Clock::now();
      peers_.push_back(std::move(p));
    }
  }

  // With no descriptor to spare the pending caller cannot even be told no:
  // the spare one is given up to take the connection and close it, so the
  // caller hears at once. Without a spare, accepting pauses for a moment.
  void outOfDescriptors(size_t service) {
    if (mayLogRefusal()) {
      __android_log_print(ANDROID_LOG_ERROR, kTag, "connection refused: %s", strerror(errno));
    }
    if (reserve_ >= 0) {
      ::close(reserve_);
      int c = accept4(services_[service].listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) ::close(c);
      reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (c >= 0 && reserve_ >= 0) return;
    }
    acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
  }

  // Makes room for one more connection of `uid`: within the bounds, or by
  // closing the longest-idle connection that holds no state (of the same uid
  // first). Null when there is room, else why not. The reserved uids count
  // apart from the total and from the other uids' descriptors, so that the
  // others filling either cannot keep them out.
  const char* makeRoom(uid_t uid) {
    size_t ofUid = 0;
    for (const Peer& p : peers_) ofUid += p.fd >= 0 && p.uid == uid ? 1 : 0;
    if (ofUid >= limits_.maxConnectionsPerUid && !displace(&uid)) return kLimitsReached;
    if (reserved(uid)) return nullptr;
    if (heldBy(uid, heldPerUid()) >= perUidBudget_ && !displace(&uid)) return kDescriptorsTaken;
    if (countedInTotal() >= limits_.maxConnections && !displace(nullptr)) return kLimitsReached;
    if (heldByOthers() >= othersBudget_ && !displace(nullptr)) return kDescriptorsTaken;
    return nullptr;
  }

  // Closes the longest-idle stateless connection of `uid`, or (null) of any
  // uid the total counts.
  bool displace(const uid_t* uid) {
    Peer* oldest = nullptr;
    for (Peer& p : peers_) {
      if (p.fd < 0 || !p.idle() || p.kept) continue;
      if (uid != nullptr ? p.uid != *uid : reserved(p.uid)) continue;
      if (oldest == nullptr || p.lastActive < oldest->lastActive) oldest = &p;
    }
    if (oldest == nullptr) return false;
    drop(oldest);
    return true;
  }

  bool reserved(uid_t uid) const {
    return std::find(limits_.reservedUids.begin(), limits_.reservedUids.end(), uid) !=
           limits_.reservedUids.end();
  }

  size_t countedInTotal() const {
    size_t n = 0;
    for (const Peer& p : peers_) n += p.fd >= 0 && !reserved(p.uid) ? 1 : 0;
    return n;
  }

  // The descriptors each uid holds in the process: its connections'
  // sockets, those passed with their frames under way, those its calls
  // passed that a service keeps (a listener's) and those waiting to be closed.
  std::map<uid_t, size_t> heldPerUid() const {
    std::map<uid_t, size_t> held = PassedDescriptors::get().counts();
    for (const Peer& p : peers_) {
      if (p.fd >= 0) held[p.uid] += 1 + p.fds.size();
    }
    return held;
  }
  static size_t heldBy(uid_t uid, const std::map<uid_t, size_t>& held) {
    auto it = held.find(uid);
    return it == held.end() ? 0 : it->second;
  }
  // Those of the uids not reserved together.
  size_t heldByOthers() const {
    size_t n = 0;
    for (const auto& entry : heldPerUid()) n += reserved(entry.first) ? 0 : entry.second;
    return n;
  }
  // A uid beyond its part (descriptors it passed wait to be closed) is not
  // read from until they are.
  bool mustWait(uid_t uid, const std::map<uid_t, size_t>& held) const {
    return !reserved(uid) && heldBy(uid, held) > perUidBudget_;
  }

  void turn(Peer* p) {
    if (p->fd < 0) return;
    if (p->writing()) {
      flush(p);
      return;
    }
    // Another of its connections may have filled the uid's part this round.
    if (mustWait(p->uid, heldPerUid())) return;
    if (!readSome(p)) {
      drop(p);
      return;
    }
    if (p->frameWhole()) dispatch(p);
  }

  // Reads what has come of the current frame, never past its end; false when
  // the connection is to be dropped.
  bool readSome(Peer* p) {
    uint8_t* into;
    size_t want;
    if (p->headerGot < kHeader) {
      into = p->header + p->headerGot;
      want = kHeader - p->headerGot;
    } else {
      size_t have = p->payload.size();
      want = std::min(kReadChunk, p->length() - have);
      p->payload.resize(have + want);
      into = p->payload.data() + have;
    }
    const size_t fdsBefore = p->fds.size();
    ssize_t got = recvSome(p->fd, into, want, &p->fds, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) got = 0;
    else if (got <= 0) return false;
    // Descriptors beyond the caller's share are let go: the frame is read to
    // its end and answered NO_MEMORY, the connection and its state kept.
    if (p->fds.size() > fdsBefore && !reserved(p->uid) &&
        (p->fdsRefused || heldBy(p->uid, heldPerUid()) > perUidBudget_ || heldByOthers() > othersBudget_)) {
      if (mayLogRefusal()) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "descriptors passed by uid %d refused: %s",
                            static_cast<int>(p->uid), kDescriptorsTaken);
      }
      p->fdsRefused = true;
      PassedDescriptors::get().closeAll(&p->fds, p->uid);
    }
    if (p->headerGot == kHeader) p->payload.resize(p->payload.size() - want + static_cast<size_t>(got));
    if (got == 0) return true;
    Clock::time_point now = Clock::now();
    p->lastActive = now;
    if (p->headerGot == 0) p->frameDeadline = now + std::chrono::milliseconds(g_frameTimeoutMs.load());
    if (p->headerGot < kHeader) {
      p->headerGot += static_cast<size_t>(got);
      if (p->headerGot == kHeader && (getU32(p->header) != kMagic || p->length() > kMaxPayload)) return false;
      if (p->headerGot == kHeader) p->payload.reserve(std::min<size_t>(p->length(), kReadChunk));
    }
    return true;
  }

  void dispatch(Peer* p) {
    Parcel in(std::move(p->payload));
    // What the call passed counts for the caller while the service keeps
    // it; what the handler leaves is closed apart.
    PassedDescriptors& ledger = PassedDescriptors::get();
    for (int fd : p->fds) ledger.kept(fd, p->uid);
    in.adoptFds(std::move(p->fds));
    p->payload = std::vector<uint8_t>();
    p->fds.clear();
    p->headerGot = 0;
    const bool refused = p->fdsRefused;
    p->fdsRefused = false;
    const uint32_t word = getU32(p->header + 4);
    const bool oneway = (getU32(p->header + 8) & kFlagOneway) != 0;
    Parcel reply;
    Status status = NO_MEMORY;
    bool keep = false;
    if (!refused) {
      ScopedCallingIdentity identity(p->uid, p->pid, p->id);
      t_keep = &keep;
      status = services_[p->service].handler(word, in, &reply);
      t_keep = nullptr;
    }
    for (int fd : in.releaseFds()) ledger.closeKept(fd);
    if (keep) p->kept = true;
    p->lastActive = Clock::now();
    if (oneway) return;
    if (reply.data().size() > kMaxPayload || reply.fds().size() > kMaxFds) {
      drop(p);
      return;
    }
    p->out.resize(kHeader + reply.data().size());
    putU32(p->out.data(), kMagic);
    putU32(p->out.data() + 4, static_cast<uint32_t>(status));
    putU32(p->out.data() + 8, 0);
    putU32(p->out.data() + 12, static_cast<uint32_t>(reply.data().size()));
    std::copy(reply.data().begin(), reply.data().end(), p->out.begin() + kHeader);
    p->outSent = 0;
    p->outParcel = std::move(reply);
    p->writeDeadline = p->lastActive + std::chrono::milliseconds(g_frameTimeoutMs.load());
    flush(p);
  }

  // Writes what the caller's socket takes of the reply.
  void flush(Peer* p) {
    while (p->writing()) {
      iovec iov{p->out.data() + p->outSent, p->out.size() - p->outSent};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      Control control;
      if (p->outSent == 0 && !p->outParcel.fds().empty()) attachFds(&msg, &control, p->outParcel.fds());
      ssize_t n = sendmsg(p->fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        drop(p);
        return;
      }
      if (p->outSent == 0) p->outParcel = Parcel();
      p->outSent += static_cast<size_t>(n);
    }
    p->out = std::vector<uint8_t>();
    p->outSent = 0;
    p->lastActive = Clock::now();
  }

  // Drops the connections whose frame, reply or idle time ran out.
  void expire(Clock::time_point now) {
    for (Peer& p : peers_) {
      if (p.fd < 0) continue;
      if ((p.reading() && now >= p.frameDeadline) || (p.writing() && now >= p.writeDeadline) ||
          (p.idle() && !p.kept && now - p.lastActive >= std::chrono::milliseconds(limits_.idleTimeoutMs))) {
        drop(&p);
      }
    }
  }

  int nextTimeout(Clock::time_point now) const {
    Clock::time_point next = Clock::time_point::max();
    if (now < acceptPausedUntil_) next = acceptPausedUntil_;
    for (const Peer& p : peers_) {
      if (p.fd < 0) continue;
      if (p.reading()) next = std::min(next, p.frameDeadline);
      else if (p.writing()) next = std::min(next, p.writeDeadline);
      else if (!p.kept) next = std::min(next, p.lastActive + std::chrono::milliseconds(limits_.idleTimeoutMs));
    }
    return next == Clock::time_point::max() ? -1 : msUntil(next, now);
  }

  // Closes the connection now and tells its service; the entry goes in sweep().
  // The caller hears at once; the descriptors of its frame are closed apart.
  void drop(Peer* p) {
    if (p->fd < 0) return;
    PassedDescriptors& ledger = PassedDescriptors::get();
    closeConnection(p->fd, p->uid, true);
    p->fd = -1;
    ledger.closeAll(&p->fds, p->uid);
    p->fdsRefused = false;
    p->headerGot = 0;
    p->payload = std::vector<uint8_t>();
    p->out = std::vector<uint8_t>();
    p->outSent = 0;
    for (int fd : p->outParcel.releaseFds()) ledger.close(fd, p->uid, false);
    const ClosedHandler& closed = services_[p->service].closed;
    if (closed) closed(p->id);
  }

  void sweep() {
    peers_.remove_if([](const Peer& p) { return p.fd < 0; });
  }

  // Refused callers are logged at most once a second.
  bool mayLogRefusal() {
    Clock::time_point now = Clock::now();
    if (now - lastRefusalLog_ < std::chrono::seconds(1)) return false;
    lastRefusalLog_ = now;
    return true;
  }

  static constexpr const char* kLimitsReached = "the connection limits are reached";
  static constexpr const char* kDescriptorsTaken = "the descriptors other callers may hold are taken";

  std::vector<Registration> services_;
  ServerLimits limits_;
  const size_t othersBudget_;
  const size_t perUidBudget_;
  // Accepting pauses while this many descriptors wait to be closed.
  const size_t closingBound_;
  std::list<Peer> peers_;
  uint64_t lastId_ = 0;
  int reserve_ = -1;
  Clock::time_point acceptPausedUntil_;
  Clock::time_point lastRefusalLog_;
};

}  // namespace

void setSocketDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dir = folder;
  g_dirSet = true;
}

std::string socketDirectory() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_dirSet) {
    const char* env = getenv("PLATFORM_HIDL_SOCKET_DIR");
    g_dir = (env != nullptr && env[0] != '\0') ? env : "/dev/socket/hwbinder";
    g_dirSet = true;
  }
  return g_dir;
}

std::string socketPath(const std::string& descriptor, const std::string& instance) {
  return socketDirectory() + "/" + descriptor + "-" + instance;
}

uid_t getCallingUid() { return t_identitySet ? t_uid : getuid(); }
pid_t getCallingPid() { return t_identitySet ? t_pid : getpid(); }
uint64_t getCallingConnection() { return t_identitySet ? t_connection : 0; }

void keepCallingConnection() {
  if (t_keep != nullptr) *t_keep = true;
}

void closePassedDescriptor(int fd) { PassedDescriptors::get().closeKept(fd); }

ScopedCallingIdentity::ScopedCallingIdentity(uid_t uid, pid_t pid, uint64_t connection)
    : prevSet_(t_identitySet), prevUid_(t_uid), prevPid_(t_pid), prevConnection_(t_connection) {
  t_identitySet = true;
  t_uid = uid;
  t_pid = pid;
  t_connection = connection;
}

ScopedCallingIdentity::~ScopedCallingIdentity() {
  t_identitySet = prevSet_;
  t_uid = prevUid_;
  t_pid = prevPid_;
  t_connection = prevConnection_;
}

void setFrameTimeout(int milliseconds) { g_frameTimeoutMs = milliseconds; }

void setServerLimits(const ServerLimits& limits) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_limits = limits;
}

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
  // Calls are served on the joining thread alone, whatever the pool size.
  (void)maxThreads;
  (void)callerWillJoin;
}

Status registerService(const std::string& descriptor, const std::string& instance,
                       CallHandler handler, ClosedHandler closed) {
  std::string path = socketPath(descriptor, instance);
  sockaddr_un addr;
  if (!makeAddress(path, &addr)) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "socket path too long: %s", path.c_str());
    return UNKNOWN_ERROR;
  }
  // A live server under the name keeps it; a socket left by a dead one is replaced.
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(probe);
    if (live) {
      __android_log_print(ANDROID_LOG_ERROR, kTag, "%s/%s is already registered",
                          descriptor.c_str(), instance.c_str());
      return UNKNOWN_ERROR;
    }
  }
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return UNKNOWN_ERROR;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "cannot listen on %s: %s", path.c_str(),
                        strerror(errno));
    ::close(fd);
    return UNKNOWN_ERROR;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_services.push_back({fd, std::move(handler), std::move(closed)});
  return OK;
}

void joinRpcThreadpool() {
  std::vector<Registration> services;
  ServerLimits limits;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    services = g_services;
    limits = g_limits;
  }
  if (services.empty()) return;
  Server(std::move(services), limits).run();
}

uint64_t servingWakeups() { return g_wakeups.load(std::memory_order_relaxed); }

int Connection::open(const std::string& descriptor, const std::string& instance) {
  sockaddr_un addr;
  if (!makeAddress(socketPath(descriptor, instance), &addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<Connection> Connection::connect(const std::string& descriptor,
                                                const std::string& instance) {
  int fd = open(descriptor, instance);
  if (fd < 0) return nullptr;
  return std::unique_ptr<Connection>(new Connection(fd, descriptor, instance));
}

Connection::~Connection() { ::close(fd_); }

Status Connection::transact(uint32_t code, const Parcel& in, Parcel* reply) {
  // The server closes a connection only while no call of it is under way:
  // a call it never took (refused at once, or its bytes left unread) is sent
  // again once on a new connection. A call that was taken is never repeated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t sent = 0;
    bool reset = false;
    Frame frame;
    if (sendFrame(fd_, code, 0, in.data(), in.fds(), 0, &sent) && recvFrame(fd_, &frame, &reset)) {
      *reply = std::move(frame.parcel);
      return static_cast<Status>(static_cast<int32_t>(frame.word));
    }
    const bool untaken = (sent == 0 && (errno == EPIPE || errno == ECONNRESET)) || reset;
    if (attempt > 0 || !untaken) break;
    int fd = open(descriptor_, instance_);
    if (fd < 0) break;
    ::close(fd_);
    fd_ = fd;
  }
  return DEAD_OBJECT;
}

Status Connection::transactRaw(uint32_t code, const std::vector<uint8_t>& payload,
                               Parcel* reply) {
  return transact(code, Parcel(payload), reply);
}

Status sendOneway(int fd, uint32_t code, const Parcel& in) {
  return sendFrame(fd, code, kFlagOneway, in.data(), in.fds(), MSG_DONTWAIT) ? OK : DEAD_OBJECT;
}

std::unique_ptr<CallbackHost> CallbackHost::create(Handler handler) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  return std::unique_ptr<CallbackHost>(new CallbackHost(pair[0], pair[1], std::move(handler)));
}

CallbackHost::CallbackHost(int local, int remote, Handler handler)
    : local_(local), remote_(remote), handler_(std::move(handler)) {
  thread_ = std::thread([this] { run(); });
}

CallbackHost::~CallbackHost() {
  shutdown(local_, SHUT_RDWR);
  thread_.join();
  ::close(local_);
  ::close(remote_);
}

void CallbackHost::run() {
  for (;;) {
    Frame frame;
    if (!recvFrame(local_, &frame)) return;
    handler_(frame.word, frame.parcel);
  }
}

}  // namespace hidl
}  // namespace platform
