#include <platform/hidl/Transport.h>

#include <android/log.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace hidl {
namespace {

constexpr char kTag[] = "hidl-standin";
constexpr uint32_t kMagic = 0x4c435748;  // "HWCL"
constexpr size_t kHeader = 16;
constexpr size_t kMaxFds = 8;
// A caller that stops in the middle of a frame or stops reading its reply
// holds the serving thread no longer than this.
constexpr int kIoTimeoutSeconds = 5;

std::mutex g_mutex;
std::atomic<int> g_frameTimeoutMs{kIoTimeoutSeconds * 1000};
bool g_dirSet = false;
std::string g_dir;

thread_local bool t_identitySet = false;
thread_local uid_t t_uid = 0;
thread_local pid_t t_pid = 0;

struct Registration {
  int listenFd;
  CallHandler handler;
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

// Sends header, payload and descriptors as one frame.
bool sendFrame(int fd, uint32_t word, uint32_t flags, const std::vector<uint8_t>& payload,
               const std::vector<int>& fds, int sendFlags) {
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
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  if (!fds.empty()) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  size_t total = kHeader + payload.size();
  size_t sent = 0;
  while (sent < total) {
    ssize_t n = sendmsg(fd, &msg, sendFlags | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && sent > 0) {
      // A frame once begun is finished, or the channel is given up.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kIoTimeoutSeconds * 1000) == 1) continue;
      return false;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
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

// Reads exactly `n` bytes, collecting any descriptors that arrive with them;
// with a deadline, gives up when the bytes have not all come by then.
bool recvExact(int fd, uint8_t* p, size_t n, std::vector<int>* fds, const Clock::time_point* deadline) {
  while (n > 0) {
    if (deadline != nullptr) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      pollfd in{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) != 1) return false;
    }
    iovec iov{p, n};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const unsigned char* data = CMSG_DATA(c);
        for (size_t i = 0; i < count; ++i) {
          int received;
          std::memcpy(&received, data + i * sizeof(int), sizeof(int));
          fds->push_back(received);
        }
      }
    }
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

// Reads one frame; false when the peer closed, broke the framing, sent more
// than one frame may hold or, with a deadline, did not finish it in time.
bool recvFrame(int fd, Frame* frame, const Clock::time_point* deadline = nullptr) {
  uint8_t header[kHeader];
  std::vector<int> fds;
  if (!recvExact(fd, header, kHeader, &fds, deadline)) {
    closeAll(&fds);
    return false;
  }
  uint32_t length = getU32(header + 12);
  if (getU32(header) != kMagic || length > kMaxPayload || fds.size() > kMaxFds) {
    closeAll(&fds);
    return false;
  }
  std::vector<uint8_t> payload(length);
  if (length > 0 && !recvExact(fd, payload.data(), length, &fds, deadline)) {
    closeAll(&fds);
    return false;
  }
  frame->word = getU32(header + 4);
  frame->flags = getU32(header + 8);
  frame->parcel = Parcel(std::move(payload));
  frame->parcel.adoptFds(std::move(fds));
  return true;
}

void setTimeouts(int fd) {
  timeval tv{kIoTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool makeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

struct Client {
  int fd;
  uid_t uid;
  pid_t pid;
};

// Serves one call of `client`; false when the connection is to be dropped.
bool serveOne(const Client& client, const CallHandler& handler) {
  // A caller holds the serving thread for one frame's time at the most.
  Frame frame;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_frameTimeoutMs.load());
  if (!recvFrame(client.fd, &frame, &deadline)) return false;
  Parcel reply;
  Status status;
  {
    ScopedCallingIdentity identity(client.uid, client.pid);
    status = handler(frame.word, frame.parcel, &reply);
  }
  if (frame.flags & kFlagOneway) return true;
  return sendFrame(client.fd, static_cast<uint32_t>(status), 0, reply.data(), reply.fds(), 0);
}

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

ScopedCallingIdentity::ScopedCallingIdentity(uid_t uid, pid_t pid)
    : prevSet_(t_identitySet), prevUid_(t_uid), prevPid_(t_pid) {
  t_identitySet = true;
  t_uid = uid;
  t_pid = pid;
}

ScopedCallingIdentity::~ScopedCallingIdentity() {
  t_identitySet = prevSet_;
  t_uid = prevUid_;
  t_pid = prevPid_;
}

void setFrameTimeout(int milliseconds) { g_frameTimeoutMs = milliseconds; }

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
  // Calls are served on the joining thread alone, whatever the pool size.
  (void)maxThreads;
  (void)callerWillJoin;
}

Status registerService(const std::string& descriptor, const std::string& instance,
                       CallHandler handler) {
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
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "cannot listen on %s: %s", path.c_str(),
                        strerror(errno));
    ::close(fd);
    return UNKNOWN_ERROR;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_services.push_back({fd, std::move(handler)});
  return OK;
}

void joinRpcThreadpool() {
  std::vector<Registration> services;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    services = g_services;
  }
  if (services.empty()) return;
  // Connected clients, each with the handler of the service it reached.
  std::map<int, std::pair<Client, size_t>> clients;
  for (;;) {
    std::vector<pollfd> fds;
    for (const Registration& s : services) fds.push_back({s.listenFd, POLLIN, 0});
    for (const auto& entry : clients) fds.push_back({entry.first, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (i < services.size()) {
        int c = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
          ::close(c);
          continue;
        }
        setTimeouts(c);
        clients[c] = {Client{c, cred.uid, cred.pid}, i};
        continue;
      }
      auto it = clients.find(fds[i].fd);
      if (it == clients.end()) continue;
      if (!serveOne(it->second.first, services[it->second.second].handler)) {
        ::close(it->first);
        clients.erase(it);
      }
    }
  }
}

std::unique_ptr<Connection> Connection::connect(const std::string& descriptor,
                                                const std::string& instance) {
  sockaddr_un addr;
  if (!makeAddress(socketPath(descriptor, instance), &addr)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(fd));
}

Connection::~Connection() { ::close(fd_); }

Status Connection::transact(uint32_t code, const Parcel& in, Parcel* reply) {
  if (!sendFrame(fd_, code, 0, in.data(), in.fds(), 0)) return DEAD_OBJECT;
  Frame frame;
  if (!recvFrame(fd_, &frame)) return DEAD_OBJECT;
  *reply = std::move(frame.parcel);
  return static_cast<Status>(static_cast<int32_t>(frame.word));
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
