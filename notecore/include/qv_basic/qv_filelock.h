// Per-path file lock of the note engine. An object locks one path: inside the
// process the callers of one path are served strictly in arrival order, and
// across processes an open-file-description write lock on the whole file
// keeps other processes out while the file exists. The usual pattern is a
// scoped object: construct it for the path, call lock(), do the work, and let
// the destructor release it.
//
// The cross-process lock is an OFD lock (F_OFD_SETLKW) held on this object's
// descriptor. Unlike a classic POSIX record lock it is not dropped when some
// other descriptor of the same file is closed in the process, so the holder
// may open and close the file freely while it holds the lock. Two objects of
// the process on one file (two spellings of its path) still exclude each
// other: the second waits until the first lets go.
//
// Paths are compared as exact byte strings: "a.note" and "./a.note" are two
// locks.
//
// The range locks of the file unit (write_lock, read_lock and unlock of
// qv_file.h) meet the file lock here, because an OFD lock and a classic
// record lock conflict even inside one process. While this process holds a
// file through a FileLock, a range lock on that file is taken under it: the
// whole-file OFD lock already keeps every other process out, so the range is
// only recorded, and the OFD lock stays until the FileLock is released and
// every such range is unlocked. A range lock on a file this process does not
// hold is a classic record lock. A FileLock refuses (EDEADLK) a file on which
// its own thread still holds a classic range lock, instead of waiting for
// itself; one held by another thread is waited for.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the path (first come, first served), then takes the
  // cross-process write lock when the file exists. True when this object now
  // holds the path; false (logged) when the file exists but cannot be opened
  // read-write or locked, in which case the next waiter is served.
  bool lock();
  // Releases the path and wakes the next waiter. Logs a warning and changes
  // nothing when this object does not hold the path.
  void unlock();

  bool is_locked() const { return locked_; }

  // Shared per-path state, created on first use and kept for the life of the
  // process. Each look-up holds global_mutex only while it runs.
  static std::shared_ptr<std::mutex> get_mutex_for_file(const std::string& path);
  // Guarded by the path's mutex.
  static bool& get_lock_state_for_file(const std::string& path);
  // Guarded by the path's mutex.
  static std::deque<std::shared_ptr<std::condition_variable>>& get_waiting_queue_for_file(
      const std::string& path);

 private:
  std::string file_path_;
  int fd_ = -1;
  bool locked_ = false;

  static std::mutex global_mutex;
  static std::map<std::string, std::shared_ptr<std::mutex>> file_mutexes_;
  static std::map<std::string, bool> file_locked_;
  static std::map<std::string, std::deque<std::shared_ptr<std::condition_variable>>> file_waiting_;
};

// Range locks of the file unit; `type` is F_RDLCK or F_WRLCK, `len` 0 reaches
// the end of the file. Both wait for the lock and give false with errno set
// on failure.
bool filelock_range_lock(int fd, short type, long start, long len);
bool filelock_range_unlock(int fd, long start, long len);
