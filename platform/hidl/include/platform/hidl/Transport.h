// The hardware-interface transport stand-in.
//
// A service registers a call handler under (descriptor, instance); the
// registration listens on the Unix-domain socket "<socket folder>/<descriptor>-
// <instance>". The socket folder is the environment variable
// PLATFORM_HIDL_SOCKET_DIR when set, else "/dev/socket/hwbinder", or what
// setSocketDirectory() chose.
//
// Wire: every message is a frame of a 16-byte little-endian header {magic
// "HWCL", code (call) or status (reply), flags, payload length} and the
// payload; descriptors travel with the header as SCM_RIGHTS. Two-way calls get
// one reply frame on the same connection; one-way frames get none.
//
// Serving: one thread serves every connection without blocking on any of
// them. A call is handed to its handler only once its frame is whole, one
// call at a time; a reply that the caller does not take up at once waits in
// the server while others are served. A caller that leaves a frame or a reply
// unfinished for the frame timeout is disconnected. Connections are bounded
// per uid and in all (a new one displaces the same uid's, else anyone's,
// longest-idle connection, or is closed; the reserved uids are never refused
// for the total); an idle connection is closed after
// the idle time unless its caller holds state in the service (see
// keepCallingConnection). The connections of the other uids hold together at
// most half of the process's descriptors (its open-file limit when serving
// begins), and each uid at most a sixteenth of that part: its sockets, the
// descriptors passed with its frames under way, those a service keeps of its
// calls and those of its waiting to be closed all count. A connection beyond
// that is refused like one beyond the total; a call whose descriptors do not
// fit gets the status NO_MEMORY without reaching its handler, its connection
// kept; a uid that holds its whole part is not read from until some of it is
// closed. So the reserved uids always find descriptors, and a few uids cannot
// take what the others need. Descriptors that came from callers are closed on
// threads of their own (the last close of a socket can block for its linger
// time), never on the serving thread; a close that still waits after a moment
// is interrupted with a signal (SIGRTMIN + 4, unless the process handles that
// signal itself), which ends only the wait. Running out of descriptors
// refuses new callers for a moment without busy-waiting.
#pragma once

#include <platform/hidl/Parcel.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace hidl {

enum Status : int32_t {
  OK = 0,
  UNKNOWN_ERROR = -1,
  BAD_VALUE = -22,            // the arguments could not be read
  UNKNOWN_TRANSACTION = -74,  // no method has this code
  DEAD_OBJECT = -32,          // the other side is gone
  NAME_NOT_FOUND = -2,        // no service under this name
  NO_MEMORY = -12,            // the server cannot hold the descriptors the call passed
};

constexpr uint32_t kFlagOneway = 1;
// The largest payload one frame may carry.
constexpr uint32_t kMaxPayload = 64u << 20;

void setSocketDirectory(const std::string& folder);
std::string socketDirectory();
std::string socketPath(const std::string& descriptor, const std::string& instance);

// Within a call: the caller's uid and pid as the kernel reported them when it
// connected. Outside a call: this process's own.
uid_t getCallingUid();
pid_t getCallingPid();
// Within a call: the id of the caller's connection, never reused in this
// process. Outside a call (or in-process): 0.
uint64_t getCallingConnection();
// Within a call: the caller's connection holds state in the service (a
// registered listener) and is not closed for being idle.
void keepCallingConnection();
// Closes a descriptor that the service took from a call (Parcel::readFd),
// on the transport's closing thread, so that a close that blocks (a lingering
// socket) never holds the caller; the descriptor counts in its caller's share
// until it is closed. A descriptor the service keeps counts there as long.
void closePassedDescriptor(int fd);

// Makes `uid`/`pid` the calling identity of this thread while it lives (the
// server sets it around each call; tests of service logic set it directly).
class ScopedCallingIdentity {
 public:
  ScopedCallingIdentity(uid_t uid, pid_t pid, uint64_t connection = 0);
  ~ScopedCallingIdentity();
  ScopedCallingIdentity(const ScopedCallingIdentity&) = delete;
  ScopedCallingIdentity& operator=(const ScopedCallingIdentity&) = delete;

 private:
  bool prevSet_;
  uid_t prevUid_;
  pid_t prevPid_;
  uint64_t prevConnection_;
};

// Answers one call: reads the arguments from `in`, writes the results to
// `out` and returns the transport status.
using CallHandler = std::function<Status(uint32_t code, Parcel& in, Parcel* out)>;
// Hears, on the serving thread, that a connection which reached the service
// has ended (closed by the caller or by the server).
using ClosedHandler = std::function<void(uint64_t connection)>;

struct ServerLimits {
  size_t maxConnections = 256;       // in all, for every registered service
  size_t maxConnectionsPerUid = 16;  // of one caller uid
  int idleTimeoutMs = 60000;         // a connection with no call under way
  // Callers that other callers filling the total or the descriptors cannot
  // keep out (root and system): their connections are bounded per uid only
  // and count apart from maxConnections and from the other uids' half of the
  // descriptors.
  std::vector<uid_t> reservedUids = {0, 1000};
};

// The thread pool of the serving process: at most `maxThreads`, the calling
// thread counted when `callerWillJoin`. The stand-in serves on the joining
// thread only, one call at a time.
void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);
// How long a caller may take to finish a frame it began, and to take up its
// reply (5 seconds unless set); a slower caller is disconnected.
void setFrameTimeout(int milliseconds);
// The bounds on connections, for servers set up after the call.
void setServerLimits(const ServerLimits& limits);
// Registers the handler; NAME_NOT_FOUND-like failures return UNKNOWN_ERROR
// (another live process holds the name, or the socket cannot be made).
Status registerService(const std::string& descriptor, const std::string& instance,
                       CallHandler handler, ClosedHandler closed = nullptr);
// Serves the registered services on this thread; returns only when serving
// has become impossible.
void joinRpcThreadpool();
// How often the serving loop of this process has woken from its wait so far;
// tests tell a server that waits from one that spins by it.
uint64_t servingWakeups();

// A client's connection to one registered service.
class Connection {
 public:
  static std::unique_ptr<Connection> connect(const std::string& descriptor,
                                             const std::string& instance);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Sends the call and waits for its reply; the reply's status is returned
  // (DEAD_OBJECT when the connection broke). A connection that the server
  // closed while it was idle is made again once, before the call is sent.
  Status transact(uint32_t code, const Parcel& in, Parcel* reply);
  // Sends raw bytes as a frame payload, for tests of malformed calls.
  Status transactRaw(uint32_t code, const std::vector<uint8_t>& payload, Parcel* reply);
  int fd() const { return fd_; }

 private:
  Connection(int fd, std::string descriptor, std::string instance)
      : fd_(fd), descriptor_(std::move(descriptor)), instance_(std::move(instance)) {}
  static int open(const std::string& descriptor, const std::string& instance);
  int fd_;
  std::string descriptor_;
  std::string instance_;
};

// Sends a one-way frame on a callback descriptor without waiting; a full or
// closed channel drops it (DEAD_OBJECT). A channel that took only part of the
// frame is shut down, since its framing is lost.
Status sendOneway(int fd, uint32_t code, const Parcel& in);

// The receiving end of a callback object: a socket pair whose remote end is
// passed to the service, and a thread that hands every one-way frame arriving
// on the local end to the handler.
class CallbackHost {
 public:
  using Handler = std::function<void(uint32_t code, Parcel& in)>;
  static std::unique_ptr<CallbackHost> create(Handler handler);
  ~CallbackHost();
  CallbackHost(const CallbackHost&) = delete;
  CallbackHost& operator=(const CallbackHost&) = delete;
  // The end to pass to the service (stays owned by the host).
  int remoteFd() const { return remote_; }

 private:
  CallbackHost(int local, int remote, Handler handler);
  void run();
  int local_;
  int remote_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace hidl
}  // namespace platform
