// File lock of the note engine. An object locks one file, either
// exclusively (a caller that changes the file) or shared (a caller that only
// reads it). Inside the process the callers of one file are served strictly
// in arrival order: an exclusive holder is alone on the file, shared holders
// hold it together, and a reader that arrives after a waiting writer waits
// behind it, so a stream of readers never starves a writer. Across
// processes an open-file-description lock keeps other processes out while
// the file exists: a write lock for an exclusive holder, a read lock for a
// shared one. The usual pattern is a scoped object: construct it for the
// path, call lock(), do the work, and let the destructor release it.
//
// One file, one lock, whatever name leads to it. The in-process state of a
// file is found by each of its keys (place_of(path)): the file's device and
// inode when something is at the path, so every spelling, link and hard
// link of the file meets one lock; the device and inode of the folder of
// the path's spelling and its last name, so a caller that arrives while a
// rewrite has the file moved aside or a new file half-written at the path
// (a defragmentation, where the file's inode changes) meets the rewriter's
// hold; and, for a link, the folder and name it leads to. A lock call takes
// the state that the first of its keys leads to and lets the others lead
// there too while the state lives. A path whose folder does not exist is
// keyed by its spelling. Callers that lock several files take them in the
// order of Place::order() (the file's device and inode; the name when
// nothing is there), as NoteLocks of the bridge does, so that two of them
// never wait for each other in a circle. A file's state goes when nobody
// holds or waits for it (kept_states() counts the kept ones). The tables
// are never destroyed: ending the process never waits on a lock.
//
// Nothing waits in the kernel while holding what another file's holder
// needs: the in-process state of a file is guarded by its own mutex, which
// is let go before any kernel wait; the waiters behind are held off by the
// state (the file marked held), not by the mutex.
//
// The cross-process lock is an OFD lock (F_OFD_SETLKW) held on this object's
// descriptor. Unlike a classic POSIX record lock it is not dropped when some
// other descriptor of the same file is closed in the process, so the holder
// may open and close the file freely while it holds the lock. It covers the
// main range [0, 2^62) and, for a writer, the pending byte at 2^62 (SQLite's
// pending lock): a writer first takes the pending byte for writing, which
// stops new readers of other processes, then waits for the main range, that
// is only for the readers that held the file when it asked, and keeps both
// until it lets go; a reader takes the pending byte for reading (it waits
// while a writer holds it), then its read lock on the main range, then lets
// the pending byte go. A stream of overlapping readers in another process
// thus cannot keep a writer out. A reader of a file this process already
// reads (another thread, maybe through another name) takes its read lock
// beside that one at once, not through the pending byte: a writer of
// another process waiting there waits for this process's readers, which
// must not wait for it in turn. Where the file system refuses such far
// offsets (EINVAL, EOVERFLOW, ENOLCK: some FUSE servers and network file
// systems) the lock is one on the whole file instead, logged once; readers
// of another process can then keep a writer waiting. The range locks of the file unit lie far
// below 2^62; one to the end of the file (length 0) covers the pending byte
// too and meets the file lock as a whole-file lock did.
//
// After the kernel lock the path is looked at again: when a writer renamed
// another file into place meanwhile (a defragmentation does), the lock moves
// to the file now at the path, so the holder reads and writes what it
// locked.
//
// A rewrite of another process never shows its half-file. A defragmentation
// (side name path + ".defrag") or an upgrade (path + ".update") moves the
// note to its side name under its lock, writes the new file at the path,
// verifies it, moves its hold onto it (below) and removes the side file;
// until then its lock stays on the file it moved aside. So after the lock above, or on finding the path absent, lock()
// looks for those side files: one whose main range another process holds
// (a non-blocking read lock is refused) means a rewrite at work; lock() lets
// go of what it holds, waits for a read lock on the side file (the rewrite's
// end), drops it, and starts over. A side file that grants the read lock at
// once is a leftover of a stopped rewrite (recovery's business) and is let
// be; so is one this process itself holds (its own rewrite). The
// interleavings, for a reader or a writer of another process:
// - the rewrite has not moved the file yet: the kernel lock waits for the
//   rewriter, then the path names another file (or none) and lock() starts
//   over, as below;
// - the path is absent (moved aside, new file not created yet): the side
//   file is held, lock() waits for it;
// - the path holds the new file, not yet complete and locked by nobody: the
//   kernel lock is granted, then the side file is found held, lock() lets go
//   and waits for it;
// - the rewriter has moved its hold onto the new file (complete and
//   verified, see below): the kernel lock waits for the hold's end and is
//   then taken on it; a lock that was waiting for the old file gets it when
//   the hold moves, finds another file at the path and starts over;
// - the side file is removed while lock() opens or probes it: there is no
//   rewrite left to wait for, and the look at the path (after the side
//   check) starts over when a failed rewrite put the old file back;
// - the rewriter put the old file back and let go: the side file is gone,
//   the path names the old file, locked as usual.
// The repair's side copy (".repair") is no such rewrite: the repair changes
// the file at the path in place, under its lock.
//
// The rewriter's own hold moves with the file: once the new file is
// complete and verified, and before the side file goes, the rewriter calls
// hold_rewritten(path). When its thread holds the path exclusively (the hold
// is found through this thread's holders, not through the path's keys now,
// which a rewrite of a path that is a link changes), the
// holder takes the writer's kernel lock (pending byte, then main range) on
// the file now at the path and lets go of the old one, so the new file is
// never unlocked while the hold lasts: between two rewrites inside one hold
// (an upgrade that runs several whole-file steps), and after a
// defragmentation while its native still holds the note, other processes
// keep waiting. A lock of another process that took the new file before
// the hand-over finds the side file still held and lets go, so the
// hand-over's wait ends. Crash recovery, under its own hold of the path,
// calls it right after each file it renames there (a side file, a finished
// merge file, the copy a failed repair puts back), so that file stays the
// holder's until the walk ends; no side file is held there, and a lock of
// another process that took the file in the instant after the rename is
// waited for (it needs nothing the recovery holds). Ranges borrowed under the hold on the old file keep
// its lock until they are unlocked; range locks taken afterwards meet the
// hold on the new file.
//
// A thread that already holds a file does not wait for itself, through any
// name of it: a shared lock nested in its own hold (shared or exclusive, a Java up-call that reads
// the note inside a native that writes it) is granted at once and shares
// that hold's kernel lock; an exclusive lock asked for while the thread
// holds the file, shared or exclusive (a native called from a writer's Java
// up-call), is refused at once (EDEADLK, "file_lock refused: this thread
// already holds the file"). A holder may still be released by another
// thread than the one that locked it.
//
// The range locks of the file unit (write_lock, read_lock and unlock of
// qv_file.h) meet the file lock here, because an OFD lock and a classic
// record lock conflict even inside one process. While this process holds a
// file through an exclusive FileLock, a range lock on that file is taken
// under it: the OFD lock already keeps every other process out, so the range
// is only recorded, and the OFD lock stays until the FileLock is released
// and every such range is unlocked. A range lock on a file this process does
// not hold exclusively is a classic record lock: a read range goes along
// with shared holders, a write range waits for them, and is refused
// (EDEADLK) to a thread that itself holds the file shared. A FileLock
// refuses (EDEADLK, "file_lock refused: this thread holds a range lock on
// the file") a file on which its own thread still holds a classic range
// lock, instead of waiting for itself; one held by another thread is waited
// for.
#pragma once

#include <condition_variable>
#include <cstddef>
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

  // Who holds one file inside the process; guarded by the file's mutex.
  struct Holders {
    int readers = 0;                                // shared holds, nested ones included
    std::multiset<std::thread::id> reader_threads;  // one entry per shared hold
    std::thread::id writer;                         // the exclusive holder's thread
  };

  // A key of the in-process state: a file's device and inode (name empty),
  // or the device and inode of a folder and a name in it (dev and ino 0 and
  // the spelling when the folder is not found). Ordered, for callers that
  // lock several files.
  struct Key {
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    std::string name;
    bool operator<(const Key& o) const {
      if (dev != o.dev) return dev < o.dev;
      if (ino != o.ino) return ino < o.ino;
      return name < o.name;
    }
    bool operator==(const Key& o) const { return dev == o.dev && ino == o.ino && name == o.name; }
  };
  // Where a path leads: the folder and last name of its spelling, the
  // name a link there leads to, and the file found there.
  struct Place {
    Key name;
    bool linked = false;  // the last name is a link that leads somewhere
    Key resolved;         // the folder and name the link leads to
    bool exists = false;  // a file is there
    Key file;             // its device and inode
    // The key that orders and tells apart the files of a call over several:
    // the file when there is one (every name of it gives the same key),
    // else the name (the resolved one for a link).
    const Key& order() const { return exists ? file : linked ? resolved : name; }
  };
  static Place place_of(const std::string& path);
  static Key key_of(const std::string& path);

  // The in-process state of one file (defined with the lock).
  struct State;

  explicit FileLock(const std::string& path, Mode mode = Mode::kExclusive);
  // With the place of the path already resolved by the caller (place_of),
  // which the first lock() uses instead of resolving it again.
  FileLock(const std::string& path, Mode mode, const Place& place);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the file (first come, first served), then takes the
  // cross-process lock when the file exists. True when this object now holds
  // the file. An exclusive lock is false (logged) when the file exists but
  // cannot be opened read-write or locked, in which case the next waiter is
  // served. A shared lock opens the file read-only; a path that is not a
  // regular file, or a file it cannot open, is held inside the process only
  // (the read that follows reports its own failure); a failed kernel lock is
  // false (logged). Refusals to the holder's own thread are false with errno
  // EDEADLK.
  bool lock();
  // Releases the file and wakes the next waiter. Logs a warning and changes
  // nothing when this object does not hold the file.
  void unlock();

  // Called by a rewrite (defragmentation, whole-file upgrade step) once the
  // new file at the path is complete and verified, before it removes its
  // side file: when this thread holds the path exclusively (a FileLock of
  // this thread locked under this spelling, or one whose file the path's
  // names lead to), the holding object's kernel lock moves onto the file
  // now at the path. True when it did, or when this thread holds no such
  // lock (nothing to move); false (logged, errno set) when the new file
  // cannot be opened or locked, the hold then staying on the old file: the
  // caller ends there, before any further step that needs the lock.
  [[nodiscard]] static bool hold_rewritten(const std::string& path);
  // Test seam: the next `count` hand-overs fail (EIO) as a refused lock does.
  static void fail_next_hand_overs(int count);

  bool is_locked() const { return locked_; }
  Mode mode() const { return mode_; }

  // A snapshot of the in-process state of the file at the path.
  struct View {
    bool locked = false;  // held exclusively
    size_t waiting = 0;   // lock calls in the queue
    int readers = 0;      // shared holds
  };
  static View view_of(const std::string& path);
  // The files whose in-process state is kept (held or waited for).
  static size_t kept_states();

  // Views into the in-process state of the file at the path, while it is
  // held or waited for; a file nobody holds gives a fresh idle value. The
  // mutex guards the other three; each look-up holds the table's mutex only
  // while it runs.
  static std::shared_ptr<std::mutex> get_mutex_for_file(const std::string& path);
  static bool& get_lock_state_for_file(const std::string& path);
  static std::deque<std::shared_ptr<std::condition_variable>>& get_waiting_queue_for_file(
      const std::string& path);
  static Holders& get_holders_for_file(const std::string& path);

 private:
  // Gives the file back in the in-process state (its mutex held) and serves
  // the next waiter.
  void give_back(State& state);
  // Ends the kernel lock this object holds on fd_ and closes it.
  void drop_kernel_lock();
  // Moves this exclusive holder's kernel lock onto the file at the path.
  bool hold_file_at_path();

  std::string file_path_;
  Mode mode_ = Mode::kExclusive;
  int fd_ = -1;
  bool locked_ = false;
  // The thread that took the lock.
  std::thread::id owner_;
  // The caller's resolution of the path, for the first lock().
  Place place_;
  bool placed_ = false;
  // The file's state while this object holds it.
  std::shared_ptr<State> state_;
};

// Range locks of the file unit; `type` is F_RDLCK or F_WRLCK, `len` 0 reaches
// the end of the file. Both wait for the lock and give false with errno set
// on failure.
bool filelock_range_lock(int fd, short type, long start, long len);
bool filelock_range_unlock(int fd, long start, long len);

// Files that another process's work holds while it lasts (a merge's work
// file beside its destination): whether another process holds the regular
// file at `path` through its kernel lock, looked at without following a link
// at the last name. False for nothing there, anything but a regular file, a
// file this process holds, and a free file.
bool filelock_held_by_another_process(const std::string& path);
// Waits until no other process holds the regular file at `path` (as above);
// true when there was such a holder to wait for.
bool filelock_await_other_process(const std::string& path);
