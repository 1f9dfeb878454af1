#include "qv_basic/qv_filelock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

void touch(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "note";
}

size_t waiting(const std::string& path) { return FileLock::view_of(path).waiting; }

// Waits until `n` lock calls are queued on the path.
bool wait_for_waiters(const std::string& path, size_t n) {
  for (int i = 0; i < 5000; ++i) {
    if (waiting(path) == n) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Reads one byte from fd within `ms` milliseconds; 0 when none came.
char read_byte(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return 0;
  char c = 0;
  if (read(fd, &c, 1) != 1) return 0;
  return c;
}

// The number of the system call the thread is in (-1 when running).
long syscall_of(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  in >> first;
  return first == "running" || first.empty() ? -1 : std::stol(first);
}

// Waits (10 s at most) until the thread whose id `tid` will hold waits in
// the kernel for a lock.
bool waits_in_kernel(const std::atomic<pid_t>& tid) {
  for (int i = 0; i < 10000; ++i) {
    if (tid.load() != 0 && syscall_of(tid.load()) == SYS_fcntl) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

int open_descriptors() {
  int n = 0;
  for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
  return n;
}

// A lock call of `mode` on the path from another thread waits until
// `holder` unlocks, and then gets it.
void expect_waits_for(FileLock& holder, const std::string& path,
                      FileLock::Mode mode = FileLock::Mode::kExclusive) {
  std::atomic<bool> got{false};
  std::thread t([&] {
    FileLock second(path, mode);
    EXPECT_TRUE(second.lock());
    got = true;
  });
  ASSERT_TRUE(wait_for_waiters(path, 1));
  EXPECT_FALSE(got.load());
  holder.unlock();
  t.join();
  EXPECT_TRUE(got.load());
}

// A child process that holds the path's lock in `mode` from its start until
// release(); then it runs `before_unlock` (a non-zero result is its exit
// code) and lets go.
class ChildHolder {
 public:
  ChildHolder(const std::string& path, FileLock::Mode mode, std::function<int()> before_unlock = {}) {
    if (pipe(go_) != 0 || pipe(report_) != 0) return;
    child_ = fork();
    if (child_ != 0) {
      close(go_[0]);
      close(report_[1]);
      return;
    }
    close(go_[1]);
    close(report_[0]);
    FileLock lock(path, mode);
    if (!lock.lock()) _exit(4);
    if (write(report_[1], "H", 1) != 1) _exit(5);
    char c;
    if (read(go_[0], &c, 1) != 1) _exit(2);
    const int rc = before_unlock ? before_unlock() : 0;
    lock.unlock();
    _exit(rc);
  }
  ~ChildHolder() {
    release();
    close(go_[1]);
    close(report_[0]);
  }
  // Whether the child got the lock.
  bool holds() { return child_ > 0 && read_byte(report_[0], 5000) == 'H'; }
  void release() {
    if (child_ <= 0 || released_) return;
    released_ = true;
    if (write(go_[1], "r", 1) != 1) ADD_FAILURE() << "the child is gone";
    int status = -1;
    if (waitpid(child_, &status, 0) != child_ || !WIFEXITED(status)) {
      exit_code_ = -1;
    } else {
      exit_code_ = WEXITSTATUS(status);
    }
  }
  // After release().
  int exit_code() const { return exit_code_; }

 private:
  int go_[2] = {-1, -1};
  int report_[2] = {-1, -1};
  pid_t child_ = -1;
  bool released_ = false;
  int exit_code_ = -1;
};

class FileLockTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(FileLockTest, SecondObjectWaitsUntilFirstUnlocks) {
  const std::string path = dir_.file("a.note");
  touch(path);
  FileLock first(path);
  ASSERT_TRUE(first.lock());
  EXPECT_TRUE(first.is_locked());

  std::atomic<bool> got{false};
  std::thread t([&] {
    FileLock second(path);
    EXPECT_TRUE(second.lock());
    got = true;
  });
  ASSERT_TRUE(wait_for_waiters(path, 1));
  EXPECT_FALSE(got.load());
  first.unlock();
  t.join();
  EXPECT_TRUE(got.load());
  EXPECT_FALSE(first.is_locked());
}

TEST_F(FileLockTest, DestroyingHolderReleasesPath) {
  const std::string path = dir_.file("b.note");
  touch(path);
  std::atomic<bool> got{false};
  std::thread t;
  {
    FileLock first(path);
    ASSERT_TRUE(first.lock());
    t = std::thread([&] {
      FileLock second(path);
      EXPECT_TRUE(second.lock());
      got = true;
    });
    ASSERT_TRUE(wait_for_waiters(path, 1));
    EXPECT_FALSE(got.load());
  }
  t.join();
  EXPECT_TRUE(got.load());
}

TEST_F(FileLockTest, DestroyingIdleObjectDoesNothing) {
  testsupport::FileLogCapture log;
  const std::string path = dir_.file("c.note");
  touch(path);
  { FileLock idle(path); }
  FileLock other(path);
  EXPECT_TRUE(other.lock());
  EXPECT_FALSE(log.contains("Attempt to unlock"));
}

// Threads that arrive one after another get the path in arrival order.
TEST_F(FileLockTest, ThreadsAreServedInArrivalOrder) {
  for (const bool exists : {true, false}) {
    const std::string path = dir_.file(exists ? "order.note" : "missing.note");
    if (exists) touch(path);
    constexpr int kThreads = 6;
    for (int round = 0; round < 3; ++round) {
      FileLock holder(path);
      ASSERT_TRUE(holder.lock());
      std::mutex order_mutex;
      std::vector<int> order;
      std::vector<std::thread> threads;
      for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
          FileLock lock(path);
          ASSERT_TRUE(lock.lock());
          std::lock_guard<std::mutex> g(order_mutex);
          order.push_back(i);
        });
        ASSERT_TRUE(wait_for_waiters(path, static_cast<size_t>(i + 1)));
      }
      holder.unlock();
      for (auto& t : threads) t.join();
      EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "exists=" << exists;
    }
  }
}

TEST_F(FileLockTest, MissingFileLocksAtOnceAndOpensNothing) {
  const std::string path = dir_.file("none.note");
  const int before = open_descriptors();
  FileLock first(path);
  ASSERT_TRUE(first.lock());
  EXPECT_EQ(open_descriptors(), before);
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
  expect_waits_for(first, path);
}

TEST_F(FileLockTest, HolderKeepsOneDescriptorWhileFileExists) {
  const std::string path = dir_.file("fd.note");
  touch(path);
  const int before = open_descriptors();
  {
    FileLock lock(path);
    ASSERT_TRUE(lock.lock());
    EXPECT_EQ(open_descriptors(), before + 1);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// A path that exists but cannot be opened read-write (here a folder) fails,
// and the waiters behind it are served instead of hanging.
TEST_F(FileLockTest, UnopenableFileFailsAndHandsOnThePath) {
  testsupport::FileLogCapture log;
  const std::string path = dir_.file("late");
  FileLock holder(path);
  ASSERT_TRUE(holder.lock());  // not there yet: held inside the process only
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);

  std::atomic<int> done{0};
  std::atomic<bool> first_result{true};
  std::atomic<bool> second_result{true};
  std::thread first([&] {
    FileLock l(path);
    first_result = l.lock();
    EXPECT_FALSE(l.is_locked());
    ++done;
  });
  ASSERT_TRUE(wait_for_waiters(path, 1));
  std::thread second([&] {
    FileLock l(path);
    second_result = l.lock();
    ++done;
  });
  ASSERT_TRUE(wait_for_waiters(path, 2));
  holder.unlock();
  first.join();
  second.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_FALSE(first_result.load());
  EXPECT_FALSE(second_result.load());
  EXPECT_EQ(log.count("file_lock wrong fd_"), 2);

  // Once the path is a file again it locks normally.
  ASSERT_EQ(rmdir(path.c_str()), 0);
  touch(path);
  FileLock after(path);
  EXPECT_TRUE(after.lock());
}

TEST_F(FileLockTest, UnlockWithoutLockOnlyWarns) {
  testsupport::FileLogCapture log;
  const std::string path = dir_.file("w.note");
  touch(path);
  FileLock holder(path);
  ASSERT_TRUE(holder.lock());
  FileLock stranger(path);
  stranger.unlock();
  EXPECT_EQ(log.count("Attempt to unlock a file that is not locked: " + path), 1);
  // The holder still holds the path.
  EXPECT_TRUE(holder.is_locked());
  EXPECT_TRUE(FileLock::get_lock_state_for_file(path));
  holder.unlock();
  EXPECT_FALSE(FileLock::get_lock_state_for_file(path));
  holder.unlock();
  EXPECT_EQ(log.count("Attempt to unlock a file that is not locked: " + path), 2);
}

// Two spellings of one file are one lock, whether the file exists or not: a
// leading dot-slash, a folder link, an absolute path, a link to the file.
// The second waits in the queue of the first (not in the kernel, where it
// would keep what others of its path need).
TEST_F(FileLockTest, SpellingsOfOneFileShareOneQueue) {
  ASSERT_EQ(mkdir(dir_.file("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", dir_.file("link").c_str()), 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  struct Case {
    std::string first;
    std::string second;
    bool exists;
  };
  touch("real/u.note");
  ASSERT_EQ(symlink("real/u.note", "u-link.note"), 0);
  const std::vector<Case> cases = {
      {"x.note", "./x.note", false},
      {"y.note", "./y.note", true},
      {"real/z.note", "link/z.note", false},
      {"real/w.note", "link/w.note", true},
      {"real/v.note", dir_.file("link/v.note"), true},
      {"real/u.note", "u-link.note", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " and " + c.second);
    if (c.exists) touch(c.first);
    EXPECT_TRUE(FileLock::key_of(c.first) == FileLock::key_of(c.second));
    FileLock first(c.first);
    ASSERT_TRUE(first.lock());
    EXPECT_TRUE(FileLock::view_of(c.second).locked);
    expect_waits_for(first, c.second);
  }
  // Two files of one folder are two locks.
  EXPECT_FALSE(FileLock::key_of("real/w.note") == FileLock::key_of("real/v.note"));
}

// A second process blocks until the holder releases, also while the holder
// opens and closes other descriptors of the same file.
TEST_F(FileLockTest, SecondProcessWaitsForHolder) {
  const std::string path = dir_.file("shared.note");
  touch(path);
  int go[2], report[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(report), 0);
  // Fork before this process touches the lock tables, so the child starts clean.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    close(report[0]);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(2);
    if (write(report[1], "T", 1) != 1) _exit(3);
    FileLock lock(path);
    if (!lock.lock()) _exit(4);
    if (write(report[1], "L", 1) != 1) _exit(5);
    lock.unlock();
    _exit(0);
  }
  close(go[0]);
  close(report[1]);

  FileLock holder(path);
  ASSERT_TRUE(holder.lock());
  ASSERT_EQ(write(go[1], "g", 1), 1);
  ASSERT_EQ(read_byte(report[0], 5000), 'T');

  // Open and close the file through other descriptors and streams; with a
  // classic record lock the first close would already let the child in.
  for (int i = 0; i < 5; ++i) {
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(read_byte(report[0], 60), 0) << "child got the lock while it was held";
  }

  // The kernel reports the holder's write lock to any other description.
  const int probe_fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(probe_fd, 0);
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(probe_fd, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK);
  close(probe_fd);

  holder.unlock();
  EXPECT_EQ(read_byte(report[0], 5000), 'L');
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(go[1]);
  close(report[0]);
}

// While the child holds the file, this process's lock call waits.
TEST_F(FileLockTest, HolderInOtherProcessBlocksThisOne) {
  const std::string path = dir_.file("other.note");
  touch(path);
  ChildHolder child(path, FileLock::Mode::kExclusive);
  ASSERT_TRUE(child.holds());

  std::atomic<bool> got{false};
  std::atomic<pid_t> tid{0};
  std::thread t([&] {
    tid = gettid();
    FileLock mine(path);
    EXPECT_TRUE(mine.lock());
    got = true;
  });
  EXPECT_TRUE(waits_in_kernel(tid));
  EXPECT_FALSE(got.load());
  child.release();
  t.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(child.exit_code(), 0);
}

}  // namespace

#include <signal.h>

#include <functional>

#include "qv_basic/qv_file.h"
#include "support/child_process.h"
#include "support/note_file_builder.h"

namespace {

using notetest::runInChild;

// 0 when another process could take a write lock on the whole file, 1 when
// it is kept out (both for a classic record lock and an OFD lock).
int other_process_excluded(const std::string& path) {
  return runInChild([&] {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return 10;
    // Asks without locking: a classic and an OFD lock of the child would
    // conflict with each other.
    bool free[2] = {false, false};
    const int commands[2] = {F_GETLK, F_OFD_GETLK};
    for (int i = 0; i < 2; ++i) {
      struct flock fl;
      std::memset(&fl, 0, sizeof fl);
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (fcntl(fd, commands[i], &fl) != 0) return 12;
      free[i] = fl.l_type == F_UNLCK;
    }
    if (free[0] != free[1]) return 11;
    return free[0] ? 0 : 1;
  });
}

// A small sound note, and the same note after one more page save.
void write_notes(const std::string& older, const std::string& newer) {
  notetest::NoteFileBuilder b;
  notetest::buildSimpleNote(b);
  b.writeTo(older);
  notetest::NoteFileBuilder more("", "");
  more.raw(b.bytes());
  const uint32_t page = more.module({{"PAGESTYLE", "style_white"}, {"R", "2"}});
  more.tail(more.index({{"FILE_FEATURE", 24}, {"PAGE1", page}}));
  more.writeTo(newer);
}

}  // namespace

// The holder of a file's lock copies and syncs into that file and takes range
// locks on it without waiting for itself.
TEST_F(FileLockTest, HolderCopiesAndSyncsIntoItsOwnFile) {
  const std::string path = dir_.file("held.note");
  write_notes(dir_.file("older.note"), dir_.file("newer.note"));
  write_notes(path, dir_.file("unused.note"));
  const int rc = runInChild([&] {
    FileLock lock(path);
    if (!lock.lock()) return 2;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || !write_lock(fd, 0, 0)) return 3;
    if (!copyFile(dir_.file("older.note"), path, false)) return 4;
    if (syncFile(dir_.file("newer.note"), path) != 0) return 5;
    if (!unlock(fd, 0, 0) || !read_lock(fd, 10, 20) || !unlock(fd, 10, 20)) return 6;
    close(fd);
    lock.unlock();
    // Free again: a fresh lock takes the file at once.
    FileLock again(path);
    return again.lock() ? 0 : 7;
  });
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the process waited for its own file lock" : "a step failed");
  EXPECT_EQ(testsupport::readFile(path), testsupport::readFile(dir_.file("newer.note")));
}

// Other processes stay out while the file lock is held, whatever descriptors
// of the file the holder opens, locks and closes, and also while a range
// taken under the lock outlives it.
TEST_F(FileLockTest, OtherProcessesStayOutOfTheHeldFileAndItsRanges) {
  const std::string path = dir_.file("shared.note");
  touch(path);
  const int rc = runInChild([&] {
    FileLock lock(path);
    if (!lock.lock()) return 2;
    if (other_process_excluded(path) != 1) return 3;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || !write_lock(fd, 0, 2)) return 4;
    for (int i = 0; i < 3; ++i) {
      const int other = open(path.c_str(), O_RDWR);
      if (other < 0 || !write_lock(other, 5, 1) || !unlock(other, 5, 1)) return 5;
      close(other);
    }
    if (other_process_excluded(path) != 1) return 6;
    lock.unlock();
    if (other_process_excluded(path) != 1) return 7;  // the range [0, 2) is still held
    if (!unlock(fd, 0, 2)) return 8;
    if (other_process_excluded(path) != 0) return 9;
    close(fd);
    return 0;
  });
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the process waited for its own file lock" : "a step failed");
}

// A rewrite under the lock (the note moved to its side name, a new file
// written at the path) hands the hold over to the new file before its side
// file goes: other processes stay out of it, range locks on it are taken
// under the hold and keep it as long as they last, and a range taken on the
// old file before the rewrite still unlocks. Without a hold, nothing is
// taken.
TEST_F(FileLockTest, RewriteUnderTheLockHandsTheHoldToTheNewFile) {
  const std::string path = dir_.file("rewritten.note");
  const std::string side = path + ".defrag";
  touch(path);
  const int rc = runInChild([&] {
    const int before = open_descriptors();
    if (!FileLock::hold_rewritten(path) || open_descriptors() != before) return 2;
    if (other_process_excluded(path) != 0) return 3;
    FileLock lock(path);
    if (!lock.lock()) return 4;
    const int old_fd = open(path.c_str(), O_RDWR);
    if (old_fd < 0 || !write_lock(old_fd, 0, 2)) return 5;
    if (rename(path.c_str(), side.c_str()) != 0) return 6;
    touch(path);
    if (!FileLock::hold_rewritten(path)) return 7;
    if (unlink(side.c_str()) != 0) return 8;
    if (other_process_excluded(path) != 1) return 9;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || !write_lock(fd, 5, 1)) return 10;
    if (!unlock(old_fd, 0, 2)) return 11;
    close(old_fd);
    lock.unlock();
    if (other_process_excluded(path) != 1) return 12;  // the range [5, 6) still holds it
    if (!unlock(fd, 5, 1)) return 13;
    if (other_process_excluded(path) != 0) return 14;
    close(fd);
    return open_descriptors() == before ? 0 : 15;
  });
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the process waited for its own file lock" : "a step failed");
}

// A thread that holds a classic range lock on the file is refused the file
// lock instead of waiting for itself; another thread's range is waited for.
TEST_F(FileLockTest, OwnRangeLockRefusesTheFileLockAndAnotherThreadsIsAwaited) {
  const std::string path = dir_.file("ranged.note");
  touch(path);
  const int rc = runInChild([&] {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || !write_lock(fd, 0, 10)) return 2;
    {
      testsupport::FileLogCapture log;
      FileLock lock(path);
      if (lock.lock()) return 3;
      if (!log.contains("file_lock refused: this thread holds a range lock on the file")) return 4;
    }
    std::atomic<bool> released{false};
    std::atomic<pid_t> tid{0};
    std::thread other([&] {
      tid = gettid();
      // Takes over: this thread waits until the main thread lets its range go.
      FileLock lock(path);
      const bool ok = lock.lock();
      if (!ok || !released.load()) _exit(5);
    });
    if (!waits_in_kernel(tid)) return 7;
    released = true;
    if (!unlock(fd, 0, 10)) return 6;
    other.join();
    close(fd);
    return 0;
  });
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the process waited for its own file lock" : "a step failed");
}

// ---- Shared (reader) mode --------------------------------------------------------

namespace {

using Mode = FileLock::Mode;

int readers_of(const std::string& path) { return FileLock::view_of(path).readers; }

// The kind of lock another open file description is told of when it asks
// for `wanted` on the whole file: F_UNLCK when it could take it.
short kernel_lock_seen(const std::string& path, short wanted) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = wanted;
  fl.l_whence = SEEK_SET;
  const short seen = fcntl(fd, F_OFD_GETLK, &fl) == 0 ? fl.l_type : -1;
  close(fd);
  return seen;
}

// Records the order in which lock calls on one path got it; each holds the
// path until released by the test.
class Admissions {
 public:
  explicit Admissions(std::string path) : path_(std::move(path)) {}
  ~Admissions() { release_all(); }

  // Starts a thread that locks in `mode` under `name` and waits until the
  // call is queued or holds.
  void arrive(const std::string& name, Mode mode) {
    const size_t queued = waiting(path_);
    const int held = readers_of(path_);
    auto slot = std::make_shared<Slot>();
    slots_.push_back(slot);
    threads_.emplace_back([this, name, mode, slot] {
      FileLock lock(path_, mode);
      const bool ok = lock.lock();
      {
        std::lock_guard<std::mutex> g(m_);
        order_.push_back(ok ? name : name + " refused");
      }
      std::unique_lock<std::mutex> g(slot->m);
      slot->cv.wait(g, [&] { return slot->go; });
    });
    // Queued behind someone, or holding.
    for (int i = 0; i < 5000; ++i) {
      if (waiting(path_) > queued || readers_of(path_) > held || got(name)) return;
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << name << " neither waits nor holds";
  }
  bool got(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    return std::find(order_.begin(), order_.end(), name) != order_.end();
  }
  std::vector<std::string> order() {
    std::lock_guard<std::mutex> g(m_);
    return order_;
  }
  // Waits until `n` calls hold or held the path.
  bool admitted(size_t n) {
    for (int i = 0; i < 5000; ++i) {
      if (order().size() >= n) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Waits until each of the `arrivals` calls is in the queue or admitted.
  bool settled(size_t arrivals) {
    for (int i = 0; i < 5000; ++i) {
      if (waiting(path_) + order().size() == arrivals) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Lets the i-th arrival (from 0) release the path.
  void release(size_t i) {
    std::lock_guard<std::mutex> g(slots_[i]->m);
    slots_[i]->go = true;
    slots_[i]->cv.notify_one();
  }
  void release_all() {
    for (size_t i = 0; i < slots_.size(); ++i) release(i);
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
  };
  std::string path_;
  std::mutex m_;
  std::vector<std::string> order_;
  std::vector<std::shared_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
};

}  // namespace

// Readers of one path hold it together, each with a kernel read lock, which
// lets other readers in and keeps writers out.
TEST_F(FileLockTest, ReadersOfOnePathHoldItTogether) {
  const std::string path = dir_.file("read.note");
  touch(path);
  Admissions a(path);
  a.arrive("r1", Mode::kShared);
  a.arrive("r2", Mode::kShared);
  a.arrive("r3", Mode::kShared);
  ASSERT_TRUE(a.admitted(3));
  EXPECT_EQ(readers_of(path), 3);
  EXPECT_EQ(waiting(path), 0u);
  EXPECT_FALSE(FileLock::get_lock_state_for_file(path));
  EXPECT_EQ(kernel_lock_seen(path, F_RDLCK), F_UNLCK);
  EXPECT_EQ(kernel_lock_seen(path, F_WRLCK), F_RDLCK);
  a.release_all();
  EXPECT_EQ(readers_of(path), 0);
  EXPECT_EQ(kernel_lock_seen(path, F_WRLCK), F_UNLCK);
}

// Arrival order decides, whatever the modes: readers that arrive together
// hold together, a writer waits for the readers before it and keeps the
// readers after it waiting, so a stream of readers does not starve it.
TEST_F(FileLockTest, ModesAreServedInArrivalOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Mode>> arrivals;  // the first holds, the rest queue or join
    // After each release of the earliest holder: who holds or held by then
    // (readers let in together return from their calls in any order).
    std::vector<std::set<std::string>> after_release;
  };
  const Mode R = Mode::kShared;
  const Mode W = Mode::kExclusive;
  const std::vector<Case> cases = {
      {"a writer keeps later readers out",
       {{"w1", W}, {"r1", R}, {"r2", R}},
       {{"w1", "r1", "r2"}}},
      {"readers before a writer hold, the reader after it waits",
       {{"r1", R}, {"r2", R}, {"w1", W}, {"r3", R}},
       {{"r1", "r2"}, {"r1", "r2", "w1"}, {"r1", "r2", "w1", "r3"}}},
      {"a batch of readers between two writers",
       {{"w1", W}, {"r1", R}, {"r2", R}, {"w2", W}, {"r3", R}},
       {{"w1", "r1", "r2"}, {"w1", "r1", "r2"}, {"w1", "r1", "r2", "w2"}, {"w1", "r1", "r2", "w2", "r3"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("order" + std::to_string(n++) + ".note");
    touch(path);
    Admissions a(path);
    for (const auto& [name, mode] : c.arrivals) a.arrive(name, mode);
    // Until the first release only the first arrival (and readers beside it) holds.
    size_t initially = 1;
    while (initially < c.arrivals.size() && c.arrivals[0].second == R && c.arrivals[initially].second == R) {
      ++initially;
    }
    ASSERT_TRUE(a.admitted(initially));
    // Every other arrival is back in the queue or admitted.
    ASSERT_TRUE(a.settled(c.arrivals.size()));
    EXPECT_EQ(a.order().size(), initially);
    for (size_t i = 0; i < c.after_release.size(); ++i) {
      a.release(i);
      ASSERT_TRUE(a.admitted(c.after_release[i].size()));
      ASSERT_TRUE(a.settled(c.arrivals.size()));
      const std::vector<std::string> order = a.order();
      EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), c.after_release[i]) << "after release " << i;
      EXPECT_EQ(order.size(), c.after_release[i].size()) << "after release " << i;
    }
  }
}

// A writer of one path and the readers of another never wait for each other.
TEST_F(FileLockTest, DifferentPathsDoNotWaitForEachOther) {
  const std::string a = dir_.file("a.note");
  const std::string b = dir_.file("b.note");
  touch(a);
  touch(b);
  FileLock writer(a);
  ASSERT_TRUE(writer.lock());
  FileLock reader(b, Mode::kShared);
  EXPECT_TRUE(reader.lock());
  FileLock other_writer(dir_.file("c.note"));
  EXPECT_TRUE(other_writer.lock());
  expect_waits_for(writer, a, Mode::kShared);
}

// A thread never waits for its own hold: a read nested in its write or in
// its read is granted at once, also while a writer waits; a write nested in
// its read is refused.
TEST_F(FileLockTest, OwnHoldIsNeverWaitedFor) {
  testsupport::FileLogCapture log;
  const std::string path = dir_.file("own.note");
  touch(path);
  {
    FileLock write(path);
    ASSERT_TRUE(write.lock());
    FileLock nested(path, Mode::kShared);
    EXPECT_TRUE(nested.lock());
    nested.unlock();
    EXPECT_TRUE(FileLock::get_lock_state_for_file(path));
  }
  FileLock read(path, Mode::kShared);
  ASSERT_TRUE(read.lock());
  std::atomic<bool> writer_got{false};
  std::thread writer([&] {
    FileLock w(path);
    EXPECT_TRUE(w.lock());
    writer_got = true;
  });
  ASSERT_TRUE(wait_for_waiters(path, 1));
  {
    FileLock again(path, Mode::kShared);
    EXPECT_TRUE(again.lock());
    EXPECT_EQ(readers_of(path), 2);
    FileLock upgrade(path);
    EXPECT_FALSE(upgrade.lock());
    EXPECT_TRUE(log.contains("file_lock refused: this thread already holds the file"));
    EXPECT_FALSE(log.contains("file_lock fcntl lock failed"));
  }
  EXPECT_FALSE(writer_got.load());
  read.unlock();
  writer.join();
  EXPECT_TRUE(writer_got.load());
}

// A missing file or a folder is read under the in-process lock alone; the
// queue still orders the readers and writers of the path.
TEST_F(FileLockTest, ReaderOfAPathWithoutAFileHoldsInsideTheProcess) {
  const int before = open_descriptors();
  const std::string missing = dir_.file("missing.note");
  FileLock reader(missing, Mode::kShared);
  ASSERT_TRUE(reader.lock());
  FileLock folder(dir_.path(), Mode::kShared);
  ASSERT_TRUE(folder.lock());
  EXPECT_EQ(open_descriptors(), before);
  expect_waits_for(reader, missing);
}

// Across processes: a reader here goes along with a reader there and waits
// for a writer there; a reader here keeps a writer there out.
TEST_F(FileLockTest, ReadersAndWritersOfTwoProcesses) {
  const std::string path = dir_.file("two.note");
  touch(path);
  for (const Mode child_mode : {Mode::kShared, Mode::kExclusive}) {
    SCOPED_TRACE(child_mode == Mode::kShared ? "child reads" : "child writes");
    ChildHolder child(path, child_mode);
    ASSERT_TRUE(child.holds());
    std::atomic<bool> got{false};
    std::atomic<pid_t> tid{0};
    std::thread t([&] {
      tid = gettid();
      FileLock mine(path, Mode::kShared);
      EXPECT_TRUE(mine.lock());
      got = true;
    });
    if (child_mode == Mode::kExclusive) {
      EXPECT_TRUE(waits_in_kernel(tid));
      EXPECT_FALSE(got.load());
      child.release();
      t.join();
    } else {
      t.join();
      child.release();
    }
    EXPECT_TRUE(got.load());
    EXPECT_EQ(child.exit_code(), 0);
  }
  FileLock reader(path, Mode::kShared);
  ASSERT_TRUE(reader.lock());
  EXPECT_EQ(other_process_excluded(path), 1);
  reader.unlock();
  EXPECT_EQ(other_process_excluded(path), 0);
}

// A writer in another process that renames a new file over the path while
// a reader or a writer here waits: the waiter then holds the file now at
// the path.
TEST_F(FileLockTest, LockThatWaitedForARenameHoldsTheNewFile) {
  for (const Mode mode : {Mode::kShared, Mode::kExclusive}) {
    SCOPED_TRACE(mode == Mode::kShared ? "reader" : "writer");
    const std::string path = dir_.file(mode == Mode::kShared ? "renamed-r.note" : "renamed-w.note");
    const std::string fresh = path + ".new";
    touch(path);
    ChildHolder child(path, Mode::kExclusive, [&] {
      touch(fresh);
      return rename(fresh.c_str(), path.c_str()) == 0 ? 0 : 6;
    });
    ASSERT_TRUE(child.holds());
    struct stat old_file;
    ASSERT_EQ(stat(path.c_str(), &old_file), 0);
    FileLock lock(path, mode);
    std::atomic<bool> got{false};
    std::atomic<pid_t> tid{0};
    std::thread t([&] {
      tid = gettid();
      EXPECT_TRUE(lock.lock());
      got = true;
    });
    EXPECT_TRUE(waits_in_kernel(tid));
    EXPECT_FALSE(got.load());
    child.release();
    t.join();
    EXPECT_EQ(child.exit_code(), 0);
    struct stat new_file;
    ASSERT_EQ(stat(path.c_str(), &new_file), 0);
    ASSERT_NE(new_file.st_ino, old_file.st_ino);
    // The kernel lock is on the file at the path.
    EXPECT_EQ(kernel_lock_seen(path, F_WRLCK), mode == Mode::kShared ? F_RDLCK : F_WRLCK);
    lock.unlock();
    EXPECT_EQ(kernel_lock_seen(path, F_WRLCK), F_UNLCK);
  }
}

// A range lock beside shared holders: a read range goes along; a write
// range is refused to a thread that reads the file itself and awaited from
// another thread's readers.
TEST_F(FileLockTest, RangeLocksBesideReaders) {
  const std::string path = dir_.file("ranges.note");
  touch(path);
  const int rc = runInChild([&] {
    FileLock reader(path, Mode::kShared);
    if (!reader.lock()) return 2;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return 3;
    if (!read_lock(fd, 0, 4) || !unlock(fd, 0, 4)) return 4;
    if (write_lock(fd, 0, 4)) return 5;
    if (errno != EDEADLK) return 6;
    std::atomic<bool> locked{false};
    std::atomic<pid_t> tid{0};
    std::thread other([&] {
      tid = gettid();
      if (write_lock(fd, 0, 4)) locked = true;
      unlock(fd, 0, 4);
    });
    if (!waits_in_kernel(tid) || locked.load()) return 7;
    reader.unlock();
    other.join();
    close(fd);
    return locked.load() ? 0 : 8;
  });
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the process waited for its own file lock" : "a step failed");
}

// An exclusive lock asked for by the thread that holds the file exclusively
// (a native called from a writer's Java up-call) is refused at once, under
// any spelling, with its own log line; another thread gets the file once the
// holder lets go.
TEST_F(FileLockTest, NestedExclusiveInOwnHoldIsRefusedAtOnce) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "file" : "no file");
    const std::string name = exists ? "nested.note" : "nested-missing.note";
    const std::string path = dir_.file(name);
    if (exists) touch(path);
    const int rc = runInChild([&] {
      testsupport::FileLogCapture log;
      FileLock outer(path);
      if (!outer.lock()) return 2;
      for (const std::string& spelling : {path, dir_.path() + "/./" + name}) {
        FileLock inner(spelling);
        if (inner.lock()) return 3;
        if (errno != EDEADLK) return 4;
      }
      if (log.count("file_lock refused: this thread already holds the file") != 2) return 5;
      if (log.contains("file_lock fcntl lock failed")) return 6;
      std::atomic<bool> got{false};
      std::thread other([&] {
        FileLock lock(path);
        got = lock.lock();
      });
      if (!wait_for_waiters(path, 1) || got.load()) return 7;
      outer.unlock();
      other.join();
      return got.load() ? 0 : 8;
    }, 10);
    EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the thread waited for its own hold" : "a step failed");
  }
}

namespace {

// Steps of the crossed compares below, in order.
class Steps {
 public:
  void reach(int step) {
    std::lock_guard<std::mutex> g(m_);
    step_ = std::max(step_, step);
    cv_.notify_all();
  }
  void await(int step) {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return step_ >= step; });
  }
  // Counts one more thread at `step` and waits until `n` are.
  bool gather(int n, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> g(m_);
    ++gathered_;
    cv_.notify_all();
    return cv_.wait_for(g, deadline, [&] { return gathered_ >= n; });
  }
  bool gathered(int n, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, deadline, [&] { return gathered_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int step_ = 0;
  int gathered_ = 0;
};

// One round of two compares of the notes a and b in opposite orders, the
// second naming b through `b_other`, beside a saver of each: each compare
// takes its two shared locks in the order of the files' keys (as NoteLocks
// does), holds the first until the savers have arrived, then takes the
// second. False when a lock was refused.
bool crossed_compares(const std::string& a, const std::string& b, const std::string& b_other) {
  Steps steps;
  std::atomic<int> refused{0};
  const auto compare = [&](std::string first, std::string second) {
    if (FileLock::key_of(second) < FileLock::key_of(first)) std::swap(first, second);
    FileLock one(first, FileLock::Mode::kShared);
    if (!one.lock()) ++refused;
    steps.gather(2, 5000ms);
    steps.await(1);
    FileLock two(second, FileLock::Mode::kShared);
    if (!two.lock()) ++refused;
  };
  std::atomic<int> saved{0};
  const auto save = [&](const std::string& path) {
    FileLock lock(path);
    if (!lock.lock()) ++refused;
    lock.unlock();
    ++saved;
  };
  std::thread compare_ab(compare, a, b);
  std::thread compare_ba(compare, b_other, a);
  if (!steps.gathered(2, 5000ms)) ++refused;
  std::thread save_b(save, b);
  std::thread save_a(save, a);
  // Each saver is done, holds its note or waits in its queue.
  const auto arrived = [](const std::string& path) {
    const FileLock::View v = FileLock::view_of(path);
    return v.locked || v.waiting > 0;
  };
  for (int i = 0; i < 10000 && saved.load() + arrived(a) + arrived(b) < 2; ++i) std::this_thread::sleep_for(1ms);
  steps.reach(1);
  for (std::thread* t : {&compare_ab, &compare_ba, &save_b, &save_a}) t->join();
  return refused.load() == 0;
}

}  // namespace

// The crossed compares beside their savers finish, round after round; a
// lock keyed by the spelling let them wait for each other in a circle.
TEST_F(FileLockTest, CrossedComparesBesideSaversFinish) {
  ASSERT_EQ(mkdir(dir_.file("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", dir_.file("link").c_str()), 0);
  const std::string a = dir_.file("real/a.note");
  const std::string b = dir_.file("real/b.note");
  touch(a);
  touch(b);
  const int rc = runInChild([&] {
    for (int round = 0; round < 4; ++round) {
      if (!crossed_compares(a, b, dir_.file("link/b.note"))) return 2;
    }
    return 0;
  }, 20);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the four threads waited for each other for good" : "a lock was refused");
}

// The in-process state of a file goes when nobody holds or waits for it:
// after many notes were locked and unlocked in every way, nothing is kept.
TEST_F(FileLockTest, StateOfUnusedFilesIsDropped) {
  testsupport::FileLogCapture log;
  const size_t before = FileLock::kept_states();
  for (int i = 0; i < 40; ++i) {
    const std::string path = dir_.file("n" + std::to_string(i) + ".note");
    if (i % 2 == 0) touch(path);
    {
      FileLock write(path);
      ASSERT_TRUE(write.lock());
      FileLock nested(path, Mode::kShared);
      EXPECT_TRUE(nested.lock());
    }
    {
      FileLock read(path, Mode::kShared);
      ASSERT_TRUE(read.lock());
      FileLock again(path, Mode::kShared);
      EXPECT_TRUE(again.lock());
      FileLock upgrade(path);
      EXPECT_FALSE(upgrade.lock());
    }
    FileLock holder(path);
    ASSERT_TRUE(holder.lock());
    std::thread waiter([&] {
      FileLock lock(path, Mode::kShared);
      EXPECT_TRUE(lock.lock());
    });
    ASSERT_TRUE(wait_for_waiters(path, 1));
    holder.unlock();
    waiter.join();
    FileLock stranger(path);
    stranger.unlock();
  }
  const std::string folder = dir_.file("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  FileLock unopenable(folder);
  EXPECT_FALSE(unopenable.lock());
  EXPECT_EQ(FileLock::kept_states(), before);
}

namespace {

// Waits (polling, 10 s at most) until `done` holds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Whether a writer of the path is queued or holds it in this process.
bool writer_arrived(const std::string& path) {
  const FileLock::View v = FileLock::view_of(path);
  return v.locked || v.waiting > 0;
}

// Whether the (single-threaded) process waits in the kernel for a lock.
bool waits_in_fcntl(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  return first == std::to_string(SYS_fcntl);
}

}  // namespace

// Every name of a file is one lock: a hard link meets the lock held through
// the other name, in one process or two, and a nested write through it is
// refused at once.
class HardLinkTest : public FileLockTest {
 protected:
  void SetUp() override {
    touch(note_);
    ASSERT_EQ(link(note_.c_str(), link_.c_str()), 0);
  }
  std::string note_ = dir_.file("hs.note");
  std::string link_ = dir_.file("a-hs.note");
};

TEST_F(HardLinkTest, NamesOfOneFileAreOneLock) {
  ASSERT_TRUE(FileLock::key_of(note_) == FileLock::key_of(link_));
  FileLock first(note_);
  ASSERT_TRUE(first.lock());
  EXPECT_TRUE(FileLock::view_of(link_).locked);
  expect_waits_for(first, link_, Mode::kShared);
}

// A write nested in the thread's own hold through the other name is
// refused at once (it waited for its own thread for good); a read nested
// so shares the hold.
TEST_F(HardLinkTest, NestedWriteThroughTheOtherNameIsRefusedAtOnce) {
  const int rc = runInChild([&] {
    testsupport::FileLogCapture log;
    for (Mode outer_mode : {Mode::kExclusive, Mode::kShared}) {
      FileLock outer(note_, outer_mode);
      if (!outer.lock()) return 2;
      FileLock nested(link_);
      errno = 0;
      if (nested.lock() || errno != EDEADLK) return 3;
      FileLock read(link_, Mode::kShared);
      if (!read.lock()) return 4;
    }
    return log.count("file_lock refused: this thread already holds the file") == 2 ? 0 : 5;
  }, 20);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the nested write waited for its own thread" : "a step failed");
}

// A compare holds the note shared and then asks for its hard link while a
// writer of the link is already in line: it gets it (it waited behind the
// writer, the writer in the kernel for the compare's read lock).
TEST_F(HardLinkTest, CompareOfANoteAndItsLinkBesideAWriterFinishes) {
  const int rc = runInChild([&] {
    FileLock first(note_, Mode::kShared);
    if (!first.lock()) return 2;
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
      FileLock w(link_);
      wrote = w.lock();
    });
    if (!eventually([&] { return writer_arrived(link_); })) return 3;
    FileLock second(link_, Mode::kShared);
    if (!second.lock()) return 4;
    second.unlock();
    first.unlock();
    writer.join();
    return wrote.load() ? 0 : 5;
  }, 20);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the compare and the writer waited for each other" : "a step failed");
}

// A reader here holds the note; a writer of another process takes the
// pending byte and waits in the kernel for that reader. A second read of the file here,
// through the hard link, by the same thread or another, does not queue at
// the pending byte behind that writer (which waits for this process).
TEST_F(HardLinkTest, ReadThroughTheLinkBesideAWriterOfAnotherProcessFinishes) {
  for (bool same_thread : {true, false}) {
    SCOPED_TRACE(same_thread ? "same thread" : "another thread");
    const int rc = runInChild([&] {
      // The writer is forked before this process holds anything.
      int go[2];
      if (pipe(go) != 0) return 6;
      const pid_t writer = fork();
      if (writer == 0) {
        char c;
        if (read(go[0], &c, 1) != 1) _exit(2);
        FileLock w(note_);
        _exit(w.lock() ? 0 : 1);
      }
      FileLock first(note_, Mode::kShared);
      if (!first.lock() || write(go[1], "g", 1) != 1) return 2;
      if (!eventually([&] { return waits_in_fcntl(writer); })) return 3;
      bool read = false;
      const auto second_read = [&] {
        FileLock second(link_, Mode::kShared);
        read = second.lock();
      };
      if (same_thread) {
        second_read();
      } else {
        std::thread(second_read).join();
      }
      first.unlock();
      int status = 0;
      if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 4;
      return read ? 0 : 5;
    }, 20);
    EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the reader and the writer of the other process waited for each other"
                                        : "a step failed");
  }
}

// The crossed compares beside their savers finish with the hard link in
// place of the folder link.
TEST_F(HardLinkTest, CrossedComparesBesideSaversFinish) {
  const std::string a = dir_.file("b.note");
  touch(a);
  // Named to sort before the other notes by name.
  const std::string other_name = dir_.file("0-hs.note");
  ASSERT_EQ(link(note_.c_str(), other_name.c_str()), 0);
  const int rc = runInChild([&] {
    for (int round = 0; round < 4; ++round) {
      if (!crossed_compares(a, note_, other_name)) return 2;
    }
    return 0;
  }, 20);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the four threads waited for each other for good" : "a lock was refused");
}

// The process ends while threads of it wait for a lock: exit() does not
// wait for them (it waited in the destructor of a condition variable they
// slept on).
TEST_F(FileLockTest, ProcessEndsWhileThreadsWaitForALock) {
  const std::string path = dir_.file("held.note");
  touch(path);
  const int rc = runInChild([&] {
    // An OFD lock of another open of the file keeps the FileLock waiting in
    // the kernel.
    const int blocker = open(path.c_str(), O_RDWR);
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    if (blocker < 0 || fcntl(blocker, F_OFD_SETLK, &fl) != 0) return 2;
    std::atomic<pid_t> locker{0};
    std::atomic<pid_t> ranger{0};
    std::thread([&] {
      locker = gettid();
      FileLock lock(path);
      lock.lock();
    }).detach();
    if (!eventually([&] { return locker != 0 && syscall_of(locker) == SYS_fcntl; })) return 3;
    // A range lock waits for the FileLock that is taking the file.
    std::thread([&] {
      ranger = gettid();
      const int fd = open(path.c_str(), O_RDWR);
      filelock_range_lock(fd, F_RDLCK, 0, 10);
    }).detach();
    if (!eventually([&] { return ranger != 0 && syscall_of(ranger) == SYS_futex; })) return 4;
    exit(0);
  }, 20);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "exit() waited for the threads" : "a step failed");
}

// Where the file system refuses far lock offsets (the preloaded stand-in
// refuses every lock past 2^31), the lock takes the whole file instead,
// says so once, and still keeps other processes out. The test runs itself
// under the stand-in.
TEST_F(FileLockTest, WholeFileLocksWhereFarOffsetsAreRefused) {
  // Run afresh, so that the fallback is told in this run.
  if (getenv("NOTECORE_FAR_LOCK_RUN") == nullptr) {
    const pid_t child = fork();
    if (child == 0) {
      setenv("LD_PRELOAD", NOTECORE_FAR_LOCK_SHIM, 1);
      setenv("NOTECORE_FAR_LOCK_RUN", "1", 1);
      // An earlier test may have left the process in a folder now gone.
      if (chdir("/") != 0) _exit(126);
      execl("/proc/self/exe", "far-locks", "--gtest_filter=FileLockTest.WholeFileLocksWhereFarOffsetsAreRefused",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed under the stand-in";
    return;
  }
  testsupport::FileLogCapture log;
  const std::string path = dir_.file("far.note");
  touch(path);
  for (Mode mode : {Mode::kExclusive, Mode::kShared, Mode::kExclusive}) {
    FileLock lock(path, mode);
    ASSERT_TRUE(lock.lock());
    if (mode == Mode::kExclusive) EXPECT_EQ(other_process_excluded(path), 1);
  }
  EXPECT_EQ(log.count("far lock offsets refused"), 1);
}
