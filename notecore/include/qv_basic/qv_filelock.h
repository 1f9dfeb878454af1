// Per-path file lock of the note engine. An object locks one path, either
// exclusively (a caller that changes the file) or shared (a caller that only
// reads it). Inside the process the callers of one path are served strictly
// in arrival order: an exclusive holder is alone on the path, shared holders
// of the path hold it together, and a reader that arrives after a waiting
// writer waits behind it, so a stream of readers never starves a writer.
// Across processes an open-file-description lock on the whole file keeps
// other processes out while the file exists: a write lock for an exclusive
// holder, a read lock for a shared one. The usual pattern is a scoped
// object: construct it for the path, call lock(), do the work, and let the
// destructor release it.
//
// The cross-process lock is an OFD lock (F_OFD_SETLKW) held on this object's
// descriptor. Unlike a classic POSIX record lock it is not dropped when some
// other descriptor of the same file is closed in the process, so the holder
// may open and close the file freely while it holds the lock. Two objects of
// the process on one file under two spellings of its path still meet in the
// kernel: a writer waits for the other spelling's holder, readers share.
// After the wait the path is looked at again: when a writer renamed another
// file into place meanwhile (a defragmentation does), the lock moves to the
// file now at the path, so the holder reads and writes what it locked.
//
// Paths are compared as exact byte strings: "a.note" and "./a.note" are two
// queues.
//
// A thread that already holds a path does not wait for itself: a shared
// lock nested in its own hold (shared or exclusive, a Java up-call that reads
// the note inside a native that writes it) is granted at once and shares
// that hold's kernel lock; an exclusive lock asked for while the thread
// reads the path is refused (EDEADLK). An exclusive lock asked for while the
// thread holds the path exclusively waits as before: a holder may hand its
// lock to another thread to release.
//
// The range locks of the file unit (write_lock, read_lock and unlock of
// qv_file.h) meet the file lock here, because an OFD lock and a classic
// record lock conflict even inside one process. While this process holds a
// file through an exclusive FileLock, a range lock on that file is taken
// under it: the whole-file OFD lock already keeps every other process out,
// so the range is only recorded, and the OFD lock stays until the FileLock
// is released and every such range is unlocked. A range lock on a file this
// process does not hold exclusively is a classic record lock: a read range
// goes along with shared holders, a write range waits for them, and is
// refused (EDEADLK) to a thread that itself holds the file shared. A
// FileLock refuses (EDEADLK) a file on which its own thread still holds a
// classic range lock, instead of waiting for itself; one held by another
// thread is waited for.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class FileLock {
 public:
  // Exclusive: the holder changes the file. Shared: the holder only reads it.
  enum class Mode { kExclusive, kShared };

  // Who holds one path inside the process; guarded by the path's mutex.
  struct Holders {
    int readers = 0;                                // shared holds, nested ones included
    std::multiset<std::thread::id> reader_threads;  // one entry per shared hold
    std::thread::id writer;                         // the exclusive holder's thread
  };

  explicit FileLock(const std::string& path, Mode mode = Mode::kExclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the path (first come, first served), then takes the
  // cross-process lock when the file exists. True when this object now holds
  // the path. An exclusive lock is false (logged) when the file exists but
  // cannot be opened read-write or locked, in which case the next waiter is
  // served. A shared lock opens the file read-only; a path that is not a
  // regular file, or a file it cannot open, is held inside the process only
  // (the read that follows reports its own failure); a failed kernel lock is
  // false (logged).
  bool lock();
  // Releases the path and wakes the next waiter. Logs a warning and changes
  // nothing when this object does not hold the path.
  void unlock();

  bool is_locked() const { return locked_; }
  Mode mode() const { return mode_; }

  // Shared per-path state, created on first use and kept for the life of the
  // process. Each look-up holds global_mutex only while it runs.
  static std::shared_ptr<std::mutex> get_mutex_for_file(const std::string& path);
  // Guarded by the path's mutex.
  static bool& get_lock_state_for_file(const std::string& path);
  // Guarded by the path's mutex.
  static std::deque<std::shared_ptr<std::condition_variable>>& get_waiting_queue_for_file(
      const std::string& path);
  // Guarded by the path's mutex.
  static Holders& get_holders_for_file(const std::string& path);

 private:
  // Gives the path back after a failed lock and serves the next waiter.
  void give_back(bool& path_locked, Holders& holders,
                 std::deque<std::shared_ptr<std::condition_variable>>& queue);

  std::string file_path_;
  Mode mode_ = Mode::kExclusive;
  int fd_ = -1;
  bool locked_ = false;
  // The thread that took the lock.
  std::thread::id owner_;

  static std::mutex global_mutex;
  static std::map<std::string, std::shared_ptr<std::mutex>> file_mutexes_;
  static std::map<std::string, bool> file_locked_;
  static std::map<std::string, std::deque<std::shared_ptr<std::condition_variable>>> file_waiting_;
  static std::map<std::string, Holders> file_holders_;
};

// Range locks of the file unit; `type` is F_RDLCK or F_WRLCK, `len` 0 reaches
// the end of the file. Both wait for the lock and give false with errno set
// on failure.
bool filelock_range_lock(int fd, short type, long start, long len);
bool filelock_range_unlock(int fd, long start, long len);
