#include "qv_basic/qv_filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "qv_basic/qv_fileio.h"
#include "tools/ulog.h"

std::mutex FileLock::global_mutex;
std::map<std::string, std::shared_ptr<std::mutex>> FileLock::file_mutexes_;
std::map<std::string, bool> FileLock::file_locked_;
std::map<std::string, std::deque<std::shared_ptr<std::condition_variable>>> FileLock::file_waiting_;
std::map<std::string, FileLock::Holders> FileLock::file_holders_;

namespace {

// Lock request on [start, start + len) (len 0: to the end of the file);
// l_pid 0, as OFD locks need.
struct flock lock_request(short type, long start, long len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  return fl;
}

struct flock whole_file(short type) { return lock_request(type, 0, 0); }

void wake_head(std::deque<std::shared_ptr<std::condition_variable>>& queue) {
  if (!queue.empty()) queue.front()->notify_one();
}

// ---- The locks this process holds on each file ------------------------------

struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

bool key_of(int fd, FileKey& key) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  key = {st.st_dev, st.st_ino};
  return true;
}

// A byte range [begin, end) of a record lock; `end` INT64_MAX reaches the end
// of the file.
struct Range {
  int64_t begin;
  int64_t end;
};

Range range_of(long start, long len) {
  if (len == 0) return {start, INT64_MAX};
  if (len < 0) return {static_cast<int64_t>(start) + len, start};
  return {start, static_cast<int64_t>(start) + len};
}

// Removes `cut` from every range of the list, as unlocking a part of a record
// lock keeps the rest.
template <typename T, typename RangeOf>
void subtract(std::vector<T>& list, const Range& cut, RangeOf range) {
  std::vector<T> kept;
  for (T& item : list) {
    const Range r = range(item);
    if (r.end <= cut.begin || r.begin >= cut.end) {
      kept.push_back(item);
      continue;
    }
    if (r.begin < cut.begin) {
      T left = item;
      range(left) = {r.begin, cut.begin};
      kept.push_back(left);
    }
    if (r.end > cut.end) {
      T right = item;
      range(right) = {cut.end, r.end};
      kept.push_back(right);
    }
  }
  list.swap(kept);
}

// A file this process write-locks whole through an OFD lock on `fd`: held by
// a FileLock, or kept for range locks taken while it was.
struct HeldFile {
  int fd = -1;
  bool by_filelock = false;
  bool acquiring = false;  // a FileLock waits in the kernel for the OFD lock
  std::thread::id holder;  // the thread of the FileLock, while by_filelock
  std::vector<Range> borrowed;
};

// A classic record lock taken by a thread of this process.
struct PlainRange {
  std::thread::id thread;
  Range range;
};

std::mutex g_files_mutex;
std::condition_variable g_files_changed;
std::map<FileKey, HeldFile> g_held;
std::map<FileKey, std::vector<PlainRange>> g_plain;
// The threads that hold a file through shared FileLocks, one entry per OFD
// read lock.
std::map<FileKey, std::multiset<std::thread::id>> g_shared;

bool thread_holds_shared(const FileKey& key) {
  auto it = g_shared.find(key);
  return it != g_shared.end() && it->second.count(std::this_thread::get_id()) > 0;
}

bool thread_holds_plain(const FileKey& key) {
  auto it = g_plain.find(key);
  if (it == g_plain.end()) return false;
  for (const PlainRange& p : it->second) {
    if (p.thread == std::this_thread::get_id()) return true;
  }
  return false;
}

// Drops the OFD lock of a file no FileLock and no range holds any more.
void release_if_unused(std::map<FileKey, HeldFile>::iterator it) {
  HeldFile& held = it->second;
  if (held.by_filelock || held.acquiring || !held.borrowed.empty()) return;
  struct flock fl = whole_file(F_UNLCK);
  if (fcntl(held.fd, F_OFD_SETLK, &fl) == -1) {
    LOG(ERROR) << "file_lock fcntl unlock failed: " << strerror(errno);
  }
  // Closing the last descriptor of the description drops the lock anyway.
  close(held.fd);
  g_held.erase(it);
  g_files_changed.notify_all();
}

// Whether the calling thread holds a classic range lock on the file: a
// FileLock would wait for itself.
bool own_thread_holds_range(const struct stat& st) {
  std::lock_guard<std::mutex> guard(g_files_mutex);
  return thread_holds_plain(FileKey{st.st_dev, st.st_ino});
}

// Takes the whole-file OFD write lock on `fd` for a FileLock, or adopts the
// one this process still keeps for borrowed ranges (then `fd` is closed and
// replaced by the kept descriptor). False with errno set.
bool hold_file(int& fd) {
  FileKey key;
  if (!key_of(fd, key)) return false;
  std::unique_lock<std::mutex> guard(g_files_mutex);
  for (;;) {
    auto it = g_held.find(key);
    if (it == g_held.end()) break;
    if (!it->second.by_filelock && !it->second.acquiring) {
      close(fd);
      fd = it->second.fd;
      it->second.by_filelock = true;
      it->second.holder = std::this_thread::get_id();
      return true;
    }
    // Another FileLock of this process (another spelling of the path).
    g_files_changed.wait(guard);
  }
  // The write lock would wait for this thread's own range or read lock.
  if (thread_holds_plain(key) || thread_holds_shared(key)) {
    errno = EDEADLK;
    return false;
  }
  HeldFile& entry = g_held[key];
  entry.fd = fd;
  entry.acquiring = true;
  guard.unlock();
  struct flock fl = whole_file(F_WRLCK);
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLKW, &fl);
  } while (rc == -1 && errno == EINTR);
  const int err = errno;
  guard.lock();
  auto it = g_held.find(key);
  if (rc == -1) {
    g_held.erase(it);
  } else {
    it->second.acquiring = false;
    it->second.by_filelock = true;
    it->second.holder = std::this_thread::get_id();
  }
  g_files_changed.notify_all();
  errno = err;
  return rc != -1;
}

// How a shared FileLock holds the file of `fd`.
enum class SharedHold { kKernel, kUnderOwnWrite, kFailed };

// Takes the whole-file OFD read lock on `fd` for a shared FileLock. Inside
// this thread's own exclusive hold of the file (another spelling of its
// path) the read is nested in it and no lock is taken. kFailed with errno
// set.
SharedHold hold_file_shared(int fd) {
  FileKey key;
  if (!key_of(fd, key)) return SharedHold::kFailed;
  {
    std::lock_guard<std::mutex> guard(g_files_mutex);
    auto it = g_held.find(key);
    if (it != g_held.end() && it->second.by_filelock && it->second.holder == std::this_thread::get_id()) {
      return SharedHold::kUnderOwnWrite;
    }
    if (thread_holds_plain(key)) {
      errno = EDEADLK;
      return SharedHold::kFailed;
    }
  }
  struct flock fl = whole_file(F_RDLCK);
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLKW, &fl);
  } while (rc == -1 && errno == EINTR);
  if (rc == -1) return SharedHold::kFailed;
  std::lock_guard<std::mutex> guard(g_files_mutex);
  g_shared[key].insert(std::this_thread::get_id());
  return SharedHold::kKernel;
}

// Ends the OFD read lock that a shared FileLock took on `owner`'s thread and
// closes the descriptor.
void release_file_shared(int fd, std::thread::id owner) {
  FileKey key;
  if (key_of(fd, key)) {
    std::lock_guard<std::mutex> guard(g_files_mutex);
    auto it = g_shared.find(key);
    if (it != g_shared.end()) {
      auto mine = it->second.find(owner);
      if (mine != it->second.end()) it->second.erase(mine);
      if (it->second.empty()) g_shared.erase(it);
    }
  }
  struct flock fl = whole_file(F_UNLCK);
  if (fcntl(fd, F_OFD_SETLK, &fl) == -1) LOG(ERROR) << "file_lock fcntl unlock failed: " << strerror(errno);
  close(fd);
}

// Whether the path still names the file of `fd`: a rename may have put
// another file there while the lock was awaited.
bool path_names(const std::string& path, int fd) {
  struct stat at_path;
  struct stat held;
  return stat(path.c_str(), &at_path) == 0 && fstat(fd, &held) == 0 && at_path.st_dev == held.st_dev &&
         at_path.st_ino == held.st_ino;
}

// Ends a FileLock's hold of the file of `fd`; the descriptor is closed, or
// kept while ranges taken under the lock are still held.
void release_file(int fd) {
  FileKey key;
  std::lock_guard<std::mutex> guard(g_files_mutex);
  auto it = key_of(fd, key) ? g_held.find(key) : g_held.end();
  if (it == g_held.end() || it->second.fd != fd) {
    struct flock fl = whole_file(F_UNLCK);
    if (fcntl(fd, F_OFD_SETLK, &fl) == -1) LOG(ERROR) << "file_lock fcntl unlock failed: " << strerror(errno);
    close(fd);
    return;
  }
  it->second.by_filelock = false;
  release_if_unused(it);
  g_files_changed.notify_all();
}

// Whether the descriptor was opened for what a lock of `type` needs.
bool access_fits(int fd, short type) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return false;
  const int mode = flags & O_ACCMODE;
  return type == F_WRLCK ? mode != O_RDONLY : mode != O_WRONLY;
}

}  // namespace

bool filelock_range_lock(int fd, short type, long start, long len) {
  FileKey key;
  const bool known = key_of(fd, key);
  const Range range = range_of(start, len);
  if (known) {
    std::unique_lock<std::mutex> guard(g_files_mutex);
    for (;;) {
      auto it = g_held.find(key);
      if (it != g_held.end() && !it->second.acquiring) {
        // This process write-locks the whole file: the range is taken under it.
        if (!access_fits(fd, type)) {
          errno = EBADF;
          return false;
        }
        it->second.borrowed.push_back(range);
        return true;
      }
      // A FileLock of this process is about to hold the file: wait for it and
      // take the range under it, unless this thread holds ranges the
      // FileLock itself waits for.
      if (it == g_held.end() || thread_holds_plain(key)) break;
      g_files_changed.wait(guard);
    }
    // A classic write range would wait for this thread's own read lock.
    if (type == F_WRLCK && thread_holds_shared(key)) {
      errno = EDEADLK;
      return false;
    }
  }
  struct flock fl = lock_request(type, start, len);
  if (fcntl(fd, F_SETLKW, &fl) == -1) return false;
  if (known) {
    std::lock_guard<std::mutex> guard(g_files_mutex);
    g_plain[key].push_back({std::this_thread::get_id(), range});
  }
  return true;
}

bool filelock_range_unlock(int fd, long start, long len) {
  FileKey key;
  if (key_of(fd, key)) {
    const Range cut = range_of(start, len);
    std::lock_guard<std::mutex> guard(g_files_mutex);
    auto held = g_held.find(key);
    if (held != g_held.end()) {
      subtract(held->second.borrowed, cut, [](Range& r) -> Range& { return r; });
      release_if_unused(held);
    }
    auto plain = g_plain.find(key);
    if (plain != g_plain.end()) {
      subtract(plain->second, cut, [](PlainRange& p) -> Range& { return p.range; });
      if (plain->second.empty()) g_plain.erase(plain);
    }
  }
  // Releases the classic record locks of the range, if any.
  struct flock fl = lock_request(F_UNLCK, start, len);
  return fcntl(fd, F_SETLK, &fl) != -1;
}

FileLock::FileLock(const std::string& path, Mode mode) : file_path_(path), mode_(mode) {}

FileLock::~FileLock() {
  if (locked_) unlock();
}

std::shared_ptr<std::mutex> FileLock::get_mutex_for_file(const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  auto& slot = file_mutexes_[path];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

bool& FileLock::get_lock_state_for_file(const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  return file_locked_[path];
}

std::deque<std::shared_ptr<std::condition_variable>>& FileLock::get_waiting_queue_for_file(
    const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  return file_waiting_[path];
}

FileLock::Holders& FileLock::get_holders_for_file(const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  return file_holders_[path];
}

void FileLock::give_back(bool& path_locked, Holders& holders,
                         std::deque<std::shared_ptr<std::condition_variable>>& queue) {
  if (mode_ == Mode::kShared) {
    --holders.readers;
    auto mine = holders.reader_threads.find(owner_);
    if (mine != holders.reader_threads.end()) holders.reader_threads.erase(mine);
  } else {
    path_locked = false;
    holders.writer = std::thread::id();
  }
  wake_head(queue);
}

bool FileLock::lock() {
  std::shared_ptr<std::mutex> path_mutex = get_mutex_for_file(file_path_);
  std::unique_lock<std::mutex> guard(*path_mutex);
  bool& path_locked = get_lock_state_for_file(file_path_);
  auto& queue = get_waiting_queue_for_file(file_path_);
  Holders& holders = get_holders_for_file(file_path_);
  const std::thread::id me = std::this_thread::get_id();
  const bool shared = mode_ == Mode::kShared;

  // A read inside the thread's own hold of the path shares that hold: queued,
  // it could wait behind a writer that waits for the hold. A write inside
  // the thread's own read would wait for that read: refused. A write after
  // the thread's own write waits as any other, since the holder may hand its
  // lock to another thread to release.
  const bool reads = holders.reader_threads.count(me) > 0;
  if (!shared && reads) {
    LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(EDEADLK);
    return false;
  }
  if (shared && (reads || (path_locked && holders.writer == me))) {
    ++holders.readers;
    holders.reader_threads.insert(me);
    owner_ = me;
    locked_ = true;
    return true;
  }

  // Each call sleeps on its own condition variable, so only the head of the
  // queue is ever woken and nobody overtakes an earlier arrival. A reader at
  // the head goes along with the readers that hold the path; a writer waits
  // until the last of them has gone.
  auto mine = std::make_shared<std::condition_variable>();
  queue.push_back(mine);
  mine->wait(guard, [&] { return queue.front() == mine && !path_locked && (shared || holders.readers == 0); });
  queue.pop_front();
  owner_ = me;
  if (shared) {
    ++holders.readers;
    holders.reader_threads.insert(me);
    // The next in line may be a reader too.
    wake_head(queue);
  } else {
    path_locked = true;
    holders.writer = me;
  }
  // A reader, counted among the holders now, takes its kernel lock without
  // the path's mutex, so that the readers of one note open and lock it side
  // by side. A writer keeps the mutex: the readers after it wait anyway.
  if (shared) guard.unlock();
  const auto give_up = [&] {
    if (!guard.owns_lock()) guard.lock();
    give_back(path_locked, holders, queue);
  };

  for (;;) {
    struct stat st;
    if (stat(file_path_.c_str(), &st) != 0 || (shared && !S_ISREG(st.st_mode))) {
      // No file yet (or, for a reader, nothing a read lock fits): held
      // inside the process only.
      locked_ = true;
      return true;
    }

    // Refused before a descriptor is opened: closing one would drop the
    // thread's classic range locks on the file.
    if (own_thread_holds_range(st)) {
      give_up();
      LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(EDEADLK);
      return false;
    }
    if (shared) {
      fd_ = qv_open(file_path_, O_RDONLY);
      if (fd_ == -1) {
        // The read that follows fails on its own.
        locked_ = true;
        return true;
      }
      const SharedHold hold = hold_file_shared(fd_);
      if (hold == SharedHold::kFailed) {
        LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(errno);
        close(fd_);
        fd_ = -1;
        give_up();
        return false;
      }
      if (hold == SharedHold::kUnderOwnWrite) {
        close(fd_);
        fd_ = -1;
        locked_ = true;
        return true;
      }
    } else {
      if (fd_ == -1) {
        fd_ = qv_open(file_path_, O_RDWR);
        if (fd_ == -1) {
          give_up();
          LOG(ERROR) << "file_lock wrong fd_";
          return false;
        }
      }
      if (!hold_file(fd_)) {
        LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(errno);
        close(fd_);
        fd_ = -1;
        give_up();
        return false;
      }
    }
    if (path_names(file_path_, fd_)) break;
    // Another file took the path while the lock was awaited: lock that one.
    if (shared) {
      release_file_shared(fd_, owner_);
    } else {
      release_file(fd_);
    }
    fd_ = -1;
  }

  locked_ = true;
  return true;
}

void FileLock::unlock() {
  // A reader drops its kernel lock before it takes the path's mutex.
  if (locked_ && mode_ == Mode::kShared && fd_ != -1) {
    release_file_shared(fd_, owner_);
    fd_ = -1;
  }
  std::shared_ptr<std::mutex> path_mutex = get_mutex_for_file(file_path_);
  std::lock_guard<std::mutex> guard(*path_mutex);
  bool& path_locked = get_lock_state_for_file(file_path_);
  Holders& holders = get_holders_for_file(file_path_);
  const bool held = mode_ == Mode::kShared ? holders.readers > 0 : path_locked;
  if (!held || !locked_) {
    LOG(WARNING) << "Attempt to unlock a file that is not locked: " << file_path_;
    return;
  }
  if (fd_ != -1) {
    if (mode_ == Mode::kShared) {
      release_file_shared(fd_, owner_);
    } else {
      release_file(fd_);
    }
    fd_ = -1;
  }
  give_back(path_locked, holders, get_waiting_queue_for_file(file_path_));
  locked_ = false;
}
