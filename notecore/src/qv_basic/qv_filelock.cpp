#include "qv_basic/qv_filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_side_name.h"
#include "tools/ulog.h"

struct FileLock::State {
  std::mutex mutex;
  bool locked = false;  // held exclusively
  std::deque<std::shared_ptr<std::condition_variable>> queue;
  Holders holders;
  // The exclusive holder (set with `locked`), whose kernel lock a rewrite
  // hands over to the new file at the path.
  FileLock* writer_lock = nullptr;
  // Lock calls that wait for or hold the file, and the keys that lead to
  // this state; guarded by the table's mutex.
  int users = 0;
  std::vector<FileLock::Key> keys;
};

namespace {

// The in-process state of every file that is held or waited for, under each
// of its keys. Never destroyed: a thread may still wait on it while the
// process ends, and exit() must not wait for it.
struct StateTable {
  std::mutex mutex;
  std::map<FileLock::Key, std::shared_ptr<FileLock::State>> states;
};

StateTable& state_table() {
  static StateTable* table = new StateTable;
  return *table;
}

// Maps the key to the state unless it leads to one already.
void add_key(StateTable& table, const FileLock::Key& key, const std::shared_ptr<FileLock::State>& state) {
  auto [it, added] = table.states.emplace(key, state);
  if (added) state->keys.push_back(key);
}

// The keys by which a lock call finds its file's state: the name first (it
// survives a rewrite that renames a new file into place), then the
// resolved name of a link, then the file itself (every hard link of it).
std::vector<FileLock::Key> keys_of(const FileLock::Place& place) {
  std::vector<FileLock::Key> keys{place.name};
  if (place.linked) keys.push_back(place.resolved);
  if (place.exists) keys.push_back(place.file);
  return keys;
}

// The state that one of the keys leads to, made when none does, counting
// one more user; every key that leads nowhere yet then leads to it.
std::shared_ptr<FileLock::State> enter(const FileLock::Place& place) {
  const std::vector<FileLock::Key> keys = keys_of(place);
  StateTable& table = state_table();
  std::lock_guard<std::mutex> guard(table.mutex);
  std::shared_ptr<FileLock::State> state;
  for (const FileLock::Key& key : keys) {
    auto it = table.states.find(key);
    if (it != table.states.end()) {
      state = it->second;
      break;
    }
  }
  if (!state) state = std::make_shared<FileLock::State>();
  for (const FileLock::Key& key : keys) add_key(table, key, state);
  ++state->users;
  return state;
}

// Lets the key of a file the state's holder now holds lead to the state.
void adopt_file(const std::shared_ptr<FileLock::State>& state, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  StateTable& table = state_table();
  std::lock_guard<std::mutex> guard(table.mutex);
  add_key(table, FileLock::Key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), ""},
          state);
}

// One user less; the state and its keys go with its last user.
void leave(const std::shared_ptr<FileLock::State>& state) {
  StateTable& table = state_table();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (--state->users > 0) return;
  for (const FileLock::Key& key : state->keys) {
    auto it = table.states.find(key);
    if (it != table.states.end() && it->second == state) table.states.erase(it);
  }
  state->keys.clear();
}

std::shared_ptr<FileLock::State> find_state(const std::string& path) {
  const std::vector<FileLock::Key> keys = keys_of(FileLock::place_of(path));
  StateTable& table = state_table();
  std::lock_guard<std::mutex> guard(table.mutex);
  for (const FileLock::Key& key : keys) {
    auto it = table.states.find(key);
    if (it != table.states.end()) return it->second;
  }
  return nullptr;
}

// The cross-process lock covers the main range [0, kPendingByte) and, for a
// writer, the pending byte; the file unit's range locks lie far below.
static_assert(sizeof(off_t) >= 8, "the pending byte needs 64-bit file offsets");
constexpr off_t kPendingByte = off_t(1) << 62;

// The side names of the rewrites that move the note aside and write a new
// file at its path.
constexpr const char* kRewriteSides[] = {".defrag", ".update"};

// Some file systems (FUSE servers, network file systems) refuse locks that
// lie far out in the file: there the lock is one on the whole file, as it
// was before the pending byte (a stream of readers of another process can
// then keep a writer waiting).
bool far_refused(int err) { return err == EINVAL || err == EOVERFLOW || err == ENOLCK; }

void tell_whole_file_locks(int refused) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    LOG(WARNING) << "file_lock: far lock offsets refused (" << strerror(refused) << "), whole-file locks used";
  }
}

// The record-lock calls of this unit. A request on the main range that the
// file system refuses for its far end is made on the whole file instead.
int fcntl(int fd, int cmd, struct flock* fl) {
  const int rc = ::fcntl(fd, cmd, fl);
  if (rc == 0 || !far_refused(errno) || fl->l_start != 0 || fl->l_len != kPendingByte) return rc;
  tell_whole_file_locks(errno);
  struct flock whole = *fl;
  whole.l_len = 0;
  return ::fcntl(fd, cmd, &whole);
}

int fcntl(int fd, int cmd) { return ::fcntl(fd, cmd); }

// Lock request on [start, start + len) (len 0: to the end of the file);
// l_pid 0, as OFD locks need.
struct flock lock_request(short type, off_t start, off_t len) {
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

// A blocking OFD lock request, retried when a signal cut it short.
int wait_lock(int fd, struct flock fl) {
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLKW, &fl);
  } while (rc == -1 && errno == EINTR);
  return rc;
}

// Drops every OFD lock of the descriptor, keeping errno.
void drop_locks(int fd) {
  const int err = errno;
  struct flock fl = whole_file(F_UNLCK);
  fcntl(fd, F_OFD_SETLK, &fl);
  errno = err;
}

// A writer's kernel lock: the pending byte first (no new reader of another
// process gets in), then the main range (the readers already in are waited
// for). Where the pending byte is refused, the whole file.
int wait_write_lock(int fd) {
  if (wait_lock(fd, lock_request(F_WRLCK, kPendingByte, 1)) == -1) {
    if (!far_refused(errno)) return -1;
    tell_whole_file_locks(errno);
    return wait_lock(fd, whole_file(F_WRLCK));
  }
  if (wait_lock(fd, lock_request(F_WRLCK, 0, kPendingByte)) == -1) {
    drop_locks(fd);
    return -1;
  }
  return 0;
}

// A reader's kernel lock: through the pending byte (waits while a writer of
// another process holds or waits), then the main range; the pending byte
// goes again. Where the pending byte is refused, the whole file.
int wait_read_lock(int fd) {
  if (wait_lock(fd, lock_request(F_RDLCK, kPendingByte, 1)) == -1) {
    if (!far_refused(errno)) return -1;
    tell_whole_file_locks(errno);
    return wait_lock(fd, whole_file(F_RDLCK));
  }
  if (wait_lock(fd, lock_request(F_RDLCK, 0, kPendingByte)) == -1) {
    drop_locks(fd);
    return -1;
  }
  struct flock done = lock_request(F_UNLCK, kPendingByte, 1);
  if (fcntl(fd, F_OFD_SETLK, &done) == -1) LOG(ERROR) << "file_lock fcntl unlock failed: " << strerror(errno);
  return 0;
}

// A read lock on the main range taken at once, beside a read lock this
// process already holds on the file: no writer of another process holds
// the range then, and one waiting at the pending byte waits for this
// process's readers anyway.
int read_lock_now(int fd) {
  struct flock fl = lock_request(F_RDLCK, 0, kPendingByte);
  return fcntl(fd, F_OFD_SETLK, &fl);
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

// What this process holds on each file. Never destroyed, as the states
// above: exit() must not wait for a thread that waits on `changed`.
struct FileTable {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<FileKey, HeldFile> held;
  std::map<FileKey, std::vector<PlainRange>> plain;
  // The threads that hold a file through shared FileLocks, one entry per
  // OFD read lock.
  std::map<FileKey, std::multiset<std::thread::id>> shared;
};

FileTable& file_table() {
  static FileTable* table = new FileTable;
  return *table;
}

bool thread_holds_shared(const FileKey& key) {
  auto it = file_table().shared.find(key);
  return it != file_table().shared.end() && it->second.count(std::this_thread::get_id()) > 0;
}

bool thread_holds_plain(const FileKey& key) {
  auto it = file_table().plain.find(key);
  if (it == file_table().plain.end()) return false;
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
  file_table().held.erase(it);
  file_table().changed.notify_all();
}

// Whether the calling thread holds a classic range lock on the file: a
// FileLock would wait for itself.
bool own_thread_holds_range(const struct stat& st) {
  std::lock_guard<std::mutex> guard(file_table().mutex);
  return thread_holds_plain(FileKey{st.st_dev, st.st_ino});
}

// Takes the whole-file OFD write lock on `fd` for a FileLock, or adopts the
// one this process still keeps for borrowed ranges (then `fd` is closed and
// replaced by the kept descriptor). False with errno set.
bool hold_file(int& fd) {
  FileKey key;
  if (!key_of(fd, key)) return false;
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(file_table().mutex);
  for (;;) {
    auto it = file_table().held.find(key);
    if (it == file_table().held.end()) break;
    if (!it->second.by_filelock && !it->second.acquiring) {
      close(fd);
      fd = it->second.fd;
      it->second.by_filelock = true;
      it->second.holder = me;
      return true;
    }
    // Another FileLock of this process holds or takes the file (one whose
    // in-process state another name led to). This thread's own would be
    // waited for for good.
    if (it->second.holder == me) {
      errno = EDEADLK;
      return false;
    }
    file_table().changed.wait(guard);
  }
  // The write lock would wait for this thread's own range or read lock.
  if (thread_holds_plain(key) || thread_holds_shared(key)) {
    errno = EDEADLK;
    return false;
  }
  HeldFile& entry = file_table().held[key];
  entry.fd = fd;
  entry.acquiring = true;
  entry.holder = me;
  guard.unlock();
  const int rc = wait_write_lock(fd);
  const int err = errno;
  guard.lock();
  auto it = file_table().held.find(key);
  if (rc == -1) {
    file_table().held.erase(it);
  } else {
    it->second.acquiring = false;
    it->second.by_filelock = true;
  }
  file_table().changed.notify_all();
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
    std::lock_guard<std::mutex> guard(file_table().mutex);
    auto it = file_table().held.find(key);
    if (it != file_table().held.end() && it->second.by_filelock && it->second.holder == std::this_thread::get_id()) {
      return SharedHold::kUnderOwnWrite;
    }
    if (thread_holds_plain(key)) {
      errno = EDEADLK;
      return SharedHold::kFailed;
    }
    // The process reads the file already (another thread, maybe through
    // another name): this read goes along with that one and does not queue
    // at the pending byte behind a writer of another process that waits
    // for the process's own readers.
    auto reading = file_table().shared.find(key);
    if (reading != file_table().shared.end() && !reading->second.empty() && read_lock_now(fd) == 0) {
      reading->second.insert(std::this_thread::get_id());
      return SharedHold::kKernel;
    }
  }
  if (wait_read_lock(fd) == -1) return SharedHold::kFailed;
  std::lock_guard<std::mutex> guard(file_table().mutex);
  file_table().shared[key].insert(std::this_thread::get_id());
  return SharedHold::kKernel;
}

// Ends the OFD read lock that a shared FileLock took on `owner`'s thread and
// closes the descriptor.
void release_file_shared(int fd, std::thread::id owner) {
  FileKey key;
  if (key_of(fd, key)) {
    std::lock_guard<std::mutex> guard(file_table().mutex);
    auto it = file_table().shared.find(key);
    if (it != file_table().shared.end()) {
      auto mine = it->second.find(owner);
      if (mine != it->second.end()) it->second.erase(mine);
      if (it->second.empty()) file_table().shared.erase(it);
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
  std::lock_guard<std::mutex> guard(file_table().mutex);
  auto it = key_of(fd, key) ? file_table().held.find(key) : file_table().held.end();
  if (it == file_table().held.end() || it->second.fd != fd) {
    struct flock fl = whole_file(F_UNLCK);
    if (fcntl(fd, F_OFD_SETLK, &fl) == -1) LOG(ERROR) << "file_lock fcntl unlock failed: " << strerror(errno);
    close(fd);
    return;
  }
  it->second.by_filelock = false;
  release_if_unused(it);
  file_table().changed.notify_all();
}

// A descriptor of the regular file `judged` at `name` (a link at the name
// followed only with `follow`) whose main range another process holds; -1
// when it is free, gone or another file by now, or held by this process (a
// FileLock or ranges on it: closing a descriptor of it would drop this
// process's classic range locks).
int held_elsewhere(const std::string& name, const struct stat& judged, bool follow) {
  {
    std::lock_guard<std::mutex> guard(file_table().mutex);
    const FileKey key{judged.st_dev, judged.st_ino};
    if (file_table().held.count(key) > 0 || file_table().plain.count(key) > 0) return -1;
  }
  const int fd = qv_open(name, follow ? O_RDONLY : O_RDONLY | O_NOFOLLOW);
  if (fd == -1) return -1;
  struct stat opened;
  if (fstat(fd, &opened) == 0 && opened.st_dev == judged.st_dev && opened.st_ino == judged.st_ino) {
    struct flock probe = lock_request(F_RDLCK, 0, kPendingByte);
    if (fcntl(fd, F_OFD_SETLK, &probe) == -1 && (errno == EAGAIN || errno == EACCES)) return fd;
  }
  // Closing the only descriptor of the description drops the probe.
  close(fd);
  return -1;
}

// A descriptor of the side file of a rewrite of the file at `path` whose
// main range another process holds: that rewrite is at work. -1 when there
// is none; a side file that grants a read lock at once is a leftover of a
// stopped rewrite, and one this process holds is its own: both are let be.
// What is at a side name is judged by itself: only a regular file or the
// note's own link is a rewrite's, so a link planted there to another note
// never makes this lock wait for that note's holders.
int busy_side(const std::string& path) {
  for (const char* suffix : kRewriteSides) {
    const std::string side = path + suffix;
    struct stat st;
    if (qv_side_entry(path, side, &st) != QvSideEntry::kRewrite) continue;
    const int fd = held_elsewhere(side, st, qv_side_is_link(side));
    if (fd != -1) return fd;
  }
  return -1;
}

// Waits until the rewrite that holds the side file of `fd` lets go, and
// closes the descriptor.
void await_side(int fd) {
  if (wait_lock(fd, lock_request(F_RDLCK, 0, kPendingByte)) == -1) {
    LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(errno);
  }
  close(fd);
}

// Whether the descriptor was opened for what a lock of `type` needs.
bool access_fits(int fd, short type) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return false;
  const int mode = flags & O_ACCMODE;
  return type == F_WRLCK ? mode != O_RDONLY : mode != O_WRONLY;
}

// The exclusive holders of the process, by which a rewrite finds the hold
// to move.
struct Holds {
  std::mutex mutex;
  std::set<FileLock*> exclusive;
};

Holds& holds_table() {
  static Holds* holds = new Holds;
  return *holds;
}

void enroll(FileLock* lock) {
  std::lock_guard<std::mutex> guard(holds_table().mutex);
  holds_table().exclusive.insert(lock);
}

void unenroll(FileLock* lock) {
  std::lock_guard<std::mutex> guard(holds_table().mutex);
  holds_table().exclusive.erase(lock);
}

// Hand-overs still to fail (a test's seam).
std::atomic<int> fail_hand_overs{0};

}  // namespace

bool filelock_range_lock(int fd, short type, long start, long len) {
  FileKey key;
  const bool known = key_of(fd, key);
  const Range range = range_of(start, len);
  if (known) {
    std::unique_lock<std::mutex> guard(file_table().mutex);
    for (;;) {
      auto it = file_table().held.find(key);
      if (it != file_table().held.end() && !it->second.acquiring) {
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
      if (it == file_table().held.end() || thread_holds_plain(key)) break;
      file_table().changed.wait(guard);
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
    std::lock_guard<std::mutex> guard(file_table().mutex);
    file_table().plain[key].push_back({std::this_thread::get_id(), range});
  }
  return true;
}

bool filelock_range_unlock(int fd, long start, long len) {
  FileKey key;
  if (key_of(fd, key)) {
    const Range cut = range_of(start, len);
    std::lock_guard<std::mutex> guard(file_table().mutex);
    auto held = file_table().held.find(key);
    if (held != file_table().held.end()) {
      subtract(held->second.borrowed, cut, [](Range& r) -> Range& { return r; });
      release_if_unused(held);
    }
    auto plain = file_table().plain.find(key);
    if (plain != file_table().plain.end()) {
      subtract(plain->second, cut, [](PlainRange& p) -> Range& { return p.range; });
      if (plain->second.empty()) file_table().plain.erase(plain);
    }
  }
  // Releases the classic record locks of the range, if any.
  struct flock fl = lock_request(F_UNLCK, start, len);
  return fcntl(fd, F_SETLK, &fl) != -1;
}

namespace {

// The descriptor of the regular file at `path` while another process holds
// it, else -1.
int held_file_of_another_process(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return held_elsewhere(path, st, false);
}

}  // namespace

bool filelock_held_by_another_process(const std::string& path) {
  const int fd = held_file_of_another_process(path);
  if (fd == -1) return false;
  close(fd);
  return true;
}

bool filelock_await_other_process(const std::string& path) {
  const int fd = held_file_of_another_process(path);
  if (fd == -1) return false;
  await_side(fd);
  return true;
}

FileLock::FileLock(const std::string& path, Mode mode) : file_path_(path), mode_(mode) {}

FileLock::FileLock(const std::string& path, Mode mode, const Place& place)
    : file_path_(path), mode_(mode), place_(place), placed_(true) {}

FileLock::~FileLock() {
  if (locked_) unlock();
}

namespace {

// The key of a folder (stat resolves the links on the way) and a name in it;
// the spelling itself when the folder is not found.
FileLock::Key name_key(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (name.empty() || name == "." || name == ".." || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return FileLock::Key{0, 0, path};
  }
  return FileLock::Key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), name};
}

FileLock::Key file_key(const struct stat& st) {
  return FileLock::Key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), ""};
}

}  // namespace

FileLock::Place FileLock::place_of(const std::string& path) {
  Place place;
  place.name = name_key(path);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return place;
  if (!S_ISLNK(st.st_mode)) {
    place.exists = true;
    place.file = file_key(st);
    return place;
  }
  // A link: also the name it leads to, and the file there.
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) {
    place.linked = true;
    place.resolved = name_key(resolved);
  }
  if (stat(path.c_str(), &st) == 0) {
    place.exists = true;
    place.file = file_key(st);
  }
  return place;
}

FileLock::Key FileLock::key_of(const std::string& path) { return place_of(path).order(); }

FileLock::View FileLock::view_of(const std::string& path) {
  const std::shared_ptr<State> state = find_state(path);
  if (!state) return View{};
  std::lock_guard<std::mutex> guard(state->mutex);
  return View{state->locked, state->queue.size(), state->holders.readers};
}

size_t FileLock::kept_states() {
  StateTable& table = state_table();
  std::lock_guard<std::mutex> guard(table.mutex);
  std::set<const State*> kept;
  for (const auto& entry : table.states) kept.insert(entry.second.get());
  return kept.size();
}

std::shared_ptr<std::mutex> FileLock::get_mutex_for_file(const std::string& path) {
  std::shared_ptr<State> state = find_state(path);
  if (!state) return std::make_shared<std::mutex>();
  return std::shared_ptr<std::mutex>(state, &state->mutex);
}

bool& FileLock::get_lock_state_for_file(const std::string& path) {
  const std::shared_ptr<State> state = find_state(path);
  if (state) return state->locked;
  thread_local bool idle;
  idle = false;
  return idle;
}

std::deque<std::shared_ptr<std::condition_variable>>& FileLock::get_waiting_queue_for_file(
    const std::string& path) {
  const std::shared_ptr<State> state = find_state(path);
  if (state) return state->queue;
  thread_local std::deque<std::shared_ptr<std::condition_variable>> idle;
  idle.clear();
  return idle;
}

FileLock::Holders& FileLock::get_holders_for_file(const std::string& path) {
  const std::shared_ptr<State> state = find_state(path);
  if (state) return state->holders;
  thread_local Holders idle;
  idle = Holders();
  return idle;
}

void FileLock::drop_kernel_lock() {
  if (mode_ == Mode::kShared) {
    release_file_shared(fd_, owner_);
  } else {
    release_file(fd_);
  }
  fd_ = -1;
}

void FileLock::give_back(State& state) {
  if (mode_ == Mode::kShared) {
    --state.holders.readers;
    auto mine = state.holders.reader_threads.find(owner_);
    if (mine != state.holders.reader_threads.end()) state.holders.reader_threads.erase(mine);
  } else {
    state.locked = false;
    state.holders.writer = std::thread::id();
    state.writer_lock = nullptr;
  }
  wake_head(state.queue);
}

bool FileLock::lock() {
  // A place resolved by the caller serves the first lock only.
  const Place place = placed_ ? place_ : place_of(file_path_);
  placed_ = false;
  const std::shared_ptr<State> state = enter(place);
  std::unique_lock<std::mutex> guard(state->mutex);
  Holders& holders = state->holders;
  const std::thread::id me = std::this_thread::get_id();
  const bool shared = mode_ == Mode::kShared;

  // A read inside the thread's own hold of the file shares that hold:
  // queued, it could wait behind a writer that waits for the hold. A write
  // inside the thread's own hold would wait for that hold: refused.
  const bool reads = holders.reader_threads.count(me) > 0;
  const bool writes = state->locked && holders.writer == me;
  if (!shared && (reads || writes)) {
    guard.unlock();
    leave(state);
    LOG(ERROR) << "file_lock refused: this thread already holds the file: " << file_path_;
    errno = EDEADLK;
    return false;
  }
  owner_ = me;
  state_ = state;
  if (shared && (reads || writes)) {
    ++holders.readers;
    holders.reader_threads.insert(me);
    locked_ = true;
    return true;
  }

  // Each call sleeps on its own condition variable, so only the head of the
  // queue is ever woken and nobody overtakes an earlier arrival. A reader at
  // the head goes along with the readers that hold the file; a writer waits
  // until the last of them has gone.
  auto mine = std::make_shared<std::condition_variable>();
  state->queue.push_back(mine);
  mine->wait(guard, [&] {
    return state->queue.front() == mine && !state->locked && (shared || holders.readers == 0);
  });
  state->queue.pop_front();
  if (shared) {
    ++holders.readers;
    holders.reader_threads.insert(me);
    // The next in line may be a reader too.
    wake_head(state->queue);
  } else {
    state->locked = true;
    holders.writer = me;
    state->writer_lock = this;
  }
  // Counted among the holders now, the call takes its kernel lock without
  // the mutex: readers of one note lock it side by side, and a writer that
  // waits in the kernel keeps nobody from the other files' states.
  guard.unlock();
  const auto give_up = [&] {
    {
      std::lock_guard<std::mutex> again(state->mutex);
      give_back(*state);
    }
    leave(state);
    state_.reset();
  };
  const auto refuse = [&](const char* what) {
    give_up();
    LOG(ERROR) << "file_lock refused: this thread " << what << ": " << file_path_;
    errno = EDEADLK;
    return false;
  };

  // A failed kernel lock: the descriptor goes and the file is given back;
  // EDEADLK is this thread's own hold.
  const auto kernel_refused = [&](const char* own) {
    const int err = errno;
    close(fd_);
    fd_ = -1;
    if (err == EDEADLK) return refuse(own);
    give_up();
    LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(err);
    return false;
  };

  for (;;) {
    struct stat st;
    if (stat(file_path_.c_str(), &st) != 0 || (shared && !S_ISREG(st.st_mode))) {
      // Moved aside by a rewrite of another process: wait for its end.
      const int side = busy_side(file_path_);
      if (side != -1) {
        await_side(side);
        continue;
      }
      // No file yet (or, for a reader, nothing a read lock fits): held
      // inside the process only.
      locked_ = true;
      if (!shared) enroll(this);
      return true;
    }

    // Refused before a descriptor is opened: closing one would drop the
    // thread's classic range locks on the file.
    if (own_thread_holds_range(st)) return refuse("holds a range lock on the file");
    fd_ = qv_open(file_path_, shared ? O_RDONLY : O_RDWR);
    if (fd_ == -1) {
      // Gone since the look: look again.
      if (errno == ENOENT) continue;
      if (shared) {
        // The read that follows fails on its own.
        locked_ = true;
        return true;
      }
      give_up();
      LOG(ERROR) << "file_lock wrong fd_";
      return false;
    }
    if (shared) {
      const SharedHold hold = hold_file_shared(fd_);
      if (hold == SharedHold::kUnderOwnWrite) {
        close(fd_);
        fd_ = -1;
        locked_ = true;
        return true;
      }
      if (hold == SharedHold::kFailed) return kernel_refused("holds a range lock on the file");
    } else if (!hold_file(fd_)) {
      return kernel_refused("already holds the file");
    }
    // A rewrite of another process at work beside the file now at the path
    // is waited for; then, or when another file took the path while the
    // lock was awaited, the lock starts over on the file at the path.
    const int side = busy_side(file_path_);
    if (side == -1 && path_names(file_path_, fd_)) break;
    drop_kernel_lock();
    if (side != -1) await_side(side);
  }

  // Every name of the file now held leads to this state, also when the path
  // led to another file when the lock was asked for.
  adopt_file(state, fd_);
  locked_ = true;
  if (!shared) enroll(this);
  return true;
}

bool FileLock::hold_rewritten(const std::string& path) {
  // This thread's exclusive hold of the path: the one locked under this
  // spelling, else the one whose file the path's names lead to. Only the
  // holder's own thread finds it, outside lock() and unlock(): the object is
  // its own to change.
  FileLock* holder = nullptr;
  {
    Holds& holds = holds_table();
    std::lock_guard<std::mutex> guard(holds.mutex);
    const std::thread::id me = std::this_thread::get_id();
    for (FileLock* hold : holds.exclusive) {
      if (hold->owner_ == me && hold->file_path_ == path) holder = hold;
    }
    if (holder == nullptr) {
      const std::shared_ptr<State> state = find_state(path);
      for (FileLock* hold : holds.exclusive) {
        if (hold->owner_ == me && state && hold->state_ == state) holder = hold;
      }
    }
  }
  if (holder == nullptr) return true;
  if (fail_hand_overs.load() > 0) {
    --fail_hand_overs;
    LOG(ERROR) << "file_lock: the rewritten file cannot be locked: " << path << ", errmsg:" << strerror(EIO);
    errno = EIO;
    return false;
  }
  if (!holder->hold_file_at_path()) return false;
  adopt_file(holder->state_, holder->fd_);
  return true;
}

void FileLock::fail_next_hand_overs(int count) { fail_hand_overs = count; }

bool FileLock::hold_file_at_path() {
  if (fd_ != -1 && path_names(file_path_, fd_)) return true;
  struct stat st;
  if (stat(file_path_.c_str(), &st) != 0) {
    LOG(ERROR) << "file_lock: no rewritten file to hold: " << file_path_ << ", errmsg:" << strerror(errno);
    return false;
  }
  // Closing a descriptor of the file would drop the thread's classic range
  // locks on it, and the write lock would wait for them.
  if (own_thread_holds_range(st)) {
    LOG(ERROR) << "file_lock refused: this thread holds a range lock on the file: " << file_path_;
    errno = EDEADLK;
    return false;
  }
  int fd = qv_open(file_path_, O_RDWR);
  if (fd == -1) {
    LOG(ERROR) << "file_lock: the rewritten file cannot be opened: " << file_path_ << ", errmsg:" << strerror(errno);
    return false;
  }
  // A lock of another process that took the new file meanwhile finds the
  // side file held by this one (the old file) and lets go: this wait ends.
  if (!hold_file(fd)) {
    const int err = errno;
    close(fd);
    LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(err);
    errno = err;
    return false;
  }
  // Held on the new file now: the old one goes (kept while ranges borrowed
  // on it are held).
  if (fd_ != -1) release_file(fd_);
  fd_ = fd;
  return true;
}

void FileLock::unlock() {
  if (!locked_ || !state_) {
    LOG(WARNING) << "Attempt to unlock a file that is not locked: " << file_path_;
    return;
  }
  if (mode_ == Mode::kExclusive) unenroll(this);
  // The kernel lock goes before the in-process hold.
  if (fd_ != -1) drop_kernel_lock();
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    give_back(*state_);
  }
  leave(state_);
  state_.reset();
  locked_ = false;
}
