// Per-path file lock of the note engine. An object locks one path: inside the
// process the callers of one path are served strictly in arrival order, and
// across processes an open-file-description write lock on the whole file
// keeps other processes out while the file exists. The usual pattern is a
// scoped object: construct it for the path, call lock(), do the work, and let
// the destructor release it.
//
// The cross-process lock is an OFD lock (F_OFD_SETLKW) held on this object's
// own descriptor. Unlike a classic POSIX record lock it is not dropped when
// some other descriptor of the same file is closed in the process, so the
// holder may open and close the file freely while it holds the lock.
//
// Paths are compared as exact byte strings: "a.note" and "./a.note" are two
// locks.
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
