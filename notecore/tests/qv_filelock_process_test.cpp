// The file lock between two processes under load: a writer beside a stream
// of readers in another process, and readers beside a defragmentation in
// another process. Each test forks its helper processes before it starts
// any thread; they run single-threaded and end when the test closes its end
// of a pipe (or after a few seconds).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qv_backup/qv_file_defrag.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/note_fixture.h"
#include "support/test_support.h"
#include "support/upgrade_step.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Mode = FileLock::Mode;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether the other end of the pipe was closed.
bool told_to_stop(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// Reads `n` bytes within 10 s; false when they did not come.
bool await_bytes(int fd, int n) {
  for (int i = 0; i < n; ++i) {
    struct pollfd p = {fd, POLLIN, 0};
    char c;
    if (poll(&p, 1, 10000) != 1 || read(fd, &c, 1) != 1) return false;
  }
  return true;
}

// Counters shared with forked helpers (anonymous shared memory), for
// events the processes wait for.
struct SharedCounters {
  explicit SharedCounters(int n) : n_(n) {
    void* p = mmap(nullptr, sizeof(std::atomic<int>) * n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    counts_ = static_cast<std::atomic<int>*>(p);
    for (int i = 0; i < n; ++i) new (&counts_[i]) std::atomic<int>(0);
  }
  ~SharedCounters() { munmap(counts_, sizeof(std::atomic<int>) * n_); }
  std::atomic<int>& operator[](int i) { return counts_[i]; }
  // Waits (polling) until `done` holds or `deadline` passed; whether it held.
  static bool await(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
      if (Clock::now() - start > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

 private:
  int n_;
  std::atomic<int>* counts_;
};

// Whether the (single-threaded) process waits in the kernel for a lock.
bool waits_in_fcntl(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  return first == std::to_string(SYS_fcntl);
}

// Helper processes that run `body(stop_fd, ready_fd)` each and exit with its
// result; stop() closes their stop pipe and gives the worst exit code (-1
// for a helper that did not exit normally).
class Helpers {
 public:
  Helpers(int count, const std::function<int(int, int, int)>& body) {
    if (pipe(stop_) != 0 || pipe(ready_) != 0) return;
    for (int k = 0; k < count; ++k) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(stop_[1]);
        close(ready_[0]);
        _exit(body(k, stop_[0], ready_[1]));
      }
      if (pid > 0) pids_.push_back(pid);
    }
    close(stop_[0]);
    close(ready_[1]);
  }
  ~Helpers() { stop(); }
  int ready_fd() const { return ready_[0]; }
  const std::vector<pid_t>& pids() const { return pids_; }
  int stop() {
    if (stopped_) return worst_;
    stopped_ = true;
    close(stop_[1]);
    for (pid_t pid : pids_) {
      int status = 0;
      const int code = waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (code != 0 && worst_ == 0) worst_ = code;
    }
    close(ready_[0]);
    return worst_;
  }

 private:
  int stop_[2] = {-1, -1};
  int ready_[2] = {-1, -1};
  std::vector<pid_t> pids_;
  bool stopped_ = false;
  int worst_ = 0;
};

// The rewrites that move the note aside and write a new file at its path
// (a defragmentation: side file ".defrag"; a whole-file upgrade step:
// ".update").
struct Rewriter {
  const char* name;
  std::function<int(const std::string&)> rewrite;  // 0 on success
};

std::vector<Rewriter> rewriters() {
  return {
      {"defragmentation", [](const std::string& path) { return QvFileDefrag().defrag_note_file(path, "none", 0); }},
      {"upgrade step",
       [](const std::string& path) {
         WholeFileStep step = notetest::sampleWholeFileStep();
         QvCommon common;
         return QvfileUpdate().run_whole_file_step(&common, path, step);
       }},
  };
}

// A sound note of `pages` pages in the folder.
std::string fixture_note(testsupport::TempDir& dir, const char* name, int pages) {
  const std::string path = dir.file(name);
  notetest::FixtureOptions options;
  options.pages = pages;
  notetest::buildFixtureNote(path, options);
  return path;
}

}  // namespace

// Three reader processes hold the note in turns that overlap without a gap,
// for 8 s unless stopped: each lets go only once the next one holds it too
// (or after 300 ms, when the next one cannot get in). A writer here waits
// only for the readers that held the note when it asked, not for the stream.
TEST(FileLockProcessTest, WriterIsNotStarvedByReadersOfAnotherProcess) {
  const char* preload = getenv("LD_PRELOAD");
  if (preload != nullptr && std::string(preload).find("far_lock_shim") != std::string::npos) {
    GTEST_SKIP() << "where far lock offsets are refused the lock is a whole-file one, which readers can hold off";
  }
  testsupport::TempDir dir;
  const std::string path = dir.file("busy.note");
  ASSERT_TRUE(qv_write_file(path, "note", 4, false));
  // held[k]: how many times reader k has taken the note.
  SharedCounters held(3);
  Helpers readers(3, [&](int k, int stop, int ready) {
    const Clock::time_point start = Clock::now();
    bool told = false;
    const int next = (k + 1) % 3;
    while (seconds_since(start) < 8 && !told_to_stop(stop)) {
      // Each in its turn, after the one before.
      const int before = (k + 2) % 3;
      SharedCounters::await(
          [&] { return k == 0 ? held[before].load() == held[k].load() : held[before].load() > held[k].load(); }, 300ms);
      FileLock lock(path, Mode::kShared);
      if (!lock.lock()) return 3;
      const int mine = ++held[k];
      if (!told && write(ready, "R", 1) != 1) return 4;
      told = true;
      // The next one's turn after this one (reader 0's comes a round later).
      const int next_turn = next == 0 ? mine + 1 : mine;
      SharedCounters::await([&] { return held[next].load() >= next_turn; }, 300ms);
    }
    return 0;
  });
  ASSERT_TRUE(await_bytes(readers.ready_fd(), 3));
  double worst = 0;
  for (int round = 0; round < 3; ++round) {
    // The readers are back in turn: each took the note again.
    const int seen[3] = {held[0].load(), held[1].load(), held[2].load()};
    ASSERT_TRUE(SharedCounters::await(
        [&] { return held[0].load() > seen[0] && held[1].load() > seen[1] && held[2].load() > seen[2]; }, 10000ms));
    const Clock::time_point asked = Clock::now();
    FileLock writer(path);
    ASSERT_TRUE(writer.lock());
    worst = std::max(worst, seconds_since(asked));
  }
  EXPECT_LT(worst, 5.0) << "the writer waited for the stream of readers";
  std::printf("worst wait of a writer beside readers of another process: %.3f s\n", worst);
  EXPECT_EQ(readers.stop(), 0);
}

// A rewrite of the note in another process, in a loop, moves the note
// aside and writes the new file at the path: every read here, under a
// shared lock or a writer's, waits for it and reads the whole note.
TEST(FileLockProcessTest, ReadsBesideARewriteInAnotherProcessSucceed) {
  MACHINETYPE = 4;
  for (const Rewriter& rewriter : rewriters()) {
    SCOPED_TRACE(rewriter.name);
    testsupport::TempDir dir;
    const int pages = 12;
    const std::string path = fixture_note(dir, "rewritten.note", pages);
    ASSERT_EQ(QvfileLoad().get_file_pages_num(path), pages);
    // reads[0]: the reads done here.
    SharedCounters reads_done(1);
    Helpers other(1, [&](int, int stop, int ready) {
      qv_set_system_sync([] {});
      int runs = 0;
      const Clock::time_point start = Clock::now();
      while (seconds_since(start) < 8 && !told_to_stop(stop)) {
        {
          FileLock lock(path);
          if (!lock.lock()) return 3;
          if (rewriter.rewrite(path) != 0) return 4;
        }
        if (++runs == 1 && write(ready, "D", 1) != 1) return 5;
        // Between two rewrites, as between two calls, a read gets in.
        const int seen = reads_done[0].load();
        SharedCounters::await([&] { return reads_done[0].load() > seen || told_to_stop(stop); }, 5000ms);
      }
      return runs > 1 ? 0 : 6;
    });
    ASSERT_TRUE(await_bytes(other.ready_fd(), 1));
    int reads = 0;
    int failures = 0;
    double worst = 0;
    const Clock::time_point start = Clock::now();
    while (seconds_since(start) < 1.5) {
      const Clock::time_point asked = Clock::now();
      // Every fourth one locks as a writer does.
      FileLock lock(path, reads % 4 == 3 ? Mode::kExclusive : Mode::kShared);
      ASSERT_TRUE(lock.lock());
      worst = std::max(worst, seconds_since(asked));
      Pagefeature page;
      PagefeatureReadFlag flags;
      flags.set_all(true);
      const bool ok = QvfileLoad().get_file_pages_num(path) == pages &&
                      QvfileLoad().load_pagefeature(path, page, reads % pages + 1, flags) == 0;
      failures += ok ? 0 : 1;
      ++reads;
      ++reads_done[0];
    }
    EXPECT_EQ(other.stop(), 0);
    EXPECT_GT(reads, 5);
    EXPECT_EQ(failures, 0) << "of " << reads << " reads";
    std::printf("%d reads beside a %s of another process, worst wait %.3f s\n", reads, rewriter.name, worst);
  }
}

// One hold of the note here runs two rewrites in a row (two
// defragmentations; two whole-file upgrade steps), as an upgrade runs
// several steps under one lock, with a pause after each. After each rewrite
// a reader and a writer of another process start a lock of the note: they
// get it only when the hold ends, never between or after the rewrites.
TEST(FileLockProcessTest, NoLockOfAnotherProcessBetweenRewritesInOneHold) {
  MACHINETYPE = 4;
  qv_set_system_sync([] {});
  for (const Rewriter& rewriter : rewriters()) {
    SCOPED_TRACE(rewriter.name);
    testsupport::TempDir dir;
    const std::string path = fixture_note(dir, "held.note", 3);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Helper 0 reads, helper 1 writes. Each starts one lock per byte of
    // `go` and tells each lock it gets; the stop pipe ends them.
    Helpers other(2, [&](int k, int stop, int ready) {
      close(go[1]);
      const Clock::time_point start = Clock::now();
      while (seconds_since(start) < 10 && !told_to_stop(stop)) {
        struct pollfd p = {go[0], POLLIN, 0};
        char c;
        if (poll(&p, 1, 50) != 1) continue;
        if (read(go[0], &c, 1) != 1) return 0;
        FileLock lock(path, k == 0 ? Mode::kShared : Mode::kExclusive);
        if (!lock.lock()) return 3;
        if (write(ready, "L", 1) != 1) return 4;
      }
      return 0;
    });
    close(go[0]);
    {
      FileLock hold(path);
      ASSERT_TRUE(hold.lock());
      for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(rewriter.rewrite(path), 0);
        // One lock of each helper, one byte each: either may read either.
        ASSERT_EQ(write(go[1], "GG", 2), 2);
        // Both wait in the kernel for the note (a lock they got would have
        // been told and ended).
        ASSERT_TRUE(SharedCounters::await(
            [&] { return waits_in_fcntl(other.pids()[0]) && waits_in_fcntl(other.pids()[1]); }, 10000ms));
        struct pollfd p = {other.ready_fd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 0), 0) << "another process locked the note after rewrite " << run + 1 << " of the hold";
      }
    }
    // The hold has ended: the helpers get the note.
    EXPECT_TRUE(await_bytes(other.ready_fd(), 1));
    close(go[1]);
    EXPECT_EQ(other.stop(), 0);
  }
}

namespace {

// Whether a lock of another open of the file is refused (someone holds it).
bool held_by_someone(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace

// A rewrite whose hold cannot move onto the new file ends with a failure
// before its next step under the lock: the side file, which still keeps
// other processes waiting, is not removed.
TEST(FileLockProcessTest, FailedHandOverEndsTheRewrite) {
  MACHINETYPE = 4;
  qv_set_system_sync([] {});
  const std::map<std::string, std::string> sides = {{"defragmentation", ".defrag"}, {"upgrade step", ".update"}};
  for (const Rewriter& rewriter : rewriters()) {
    SCOPED_TRACE(rewriter.name);
    testsupport::TempDir dir;
    const std::string path = fixture_note(dir, "handed.note", 3);
    FileLock hold(path);
    ASSERT_TRUE(hold.lock());
    FileLock::fail_next_hand_overs(1);
    EXPECT_NE(rewriter.rewrite(path), 0);
    FileLock::fail_next_hand_overs(0);
    struct stat st;
    EXPECT_EQ(lstat((path + sides.at(rewriter.name)).c_str(), &st), 0);
  }
}

// The hold of a note whose path is a link follows the defragmentation that
// moves the link aside and writes the new file at the path: the new file is
// held until the hold ends.
TEST(FileLockProcessTest, HoldOfALinkedNoteMovesOntoItsRewrite) {
  MACHINETYPE = 4;
  qv_set_system_sync([] {});
  testsupport::TempDir dir;
  const std::string target = fixture_note(dir, "target.note", 3);
  const std::string path = dir.file("linked.note");
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  FileLock hold(path);
  ASSERT_TRUE(hold.lock());
  ASSERT_EQ(QvFileDefrag().defrag_note_file(path, "none", 0), 0);
  EXPECT_TRUE(held_by_someone(path));
  hold.unlock();
  EXPECT_FALSE(held_by_someone(path));
}
