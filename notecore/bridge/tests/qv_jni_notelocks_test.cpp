// The note locks of the natives: one lock per note whatever the spelling of
// its path, taken in one order by natives over several notes, and a writer
// refused at once inside its own thread's hold.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_jni/qv_jni_native.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using qvjni::NoteAccess;
using qvjni::NoteLock;
using qvjni::NoteLocks;

void touch(const std::string& path) { ASSERT_TRUE(qv_write_file(path, "note", 4, false)); }

using notetest::runInChild;

class NoteLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir_.file("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real", dir_.file("link").c_str()), 0);
    a_ = dir_.file("real/a.note");
    b_ = dir_.file("real/b.note");
    bOther_ = dir_.file("link/b.note");
    touch(a_);
    touch(b_);
    // A hard link of b, named to sort before a by name.
    bHard_ = dir_.file("real/0-b.note");
    ASSERT_EQ(link(b_.c_str(), bHard_.c_str()), 0);
  }
  testsupport::TempDir dir_;
  std::string a_, b_, bOther_, bHard_;
};

// A note named twice under two spellings is locked once, for writing when
// either naming writes.
TEST_F(NoteLocksTest, TwoSpellingsOfOneNoteAreLockedOnce) {
  for (const std::string& other : {bOther_, bHard_}) {
    SCOPED_TRACE(other);
    NoteLocks locks({{b_, NoteAccess::kRead}, {a_, NoteAccess::kRead}, {other, NoteAccess::kWrite}});
    ASSERT_TRUE(locks.held());
    EXPECT_TRUE(FileLock::view_of(b_).locked);
    EXPECT_EQ(FileLock::view_of(b_).readers, 0);
    EXPECT_EQ(FileLock::view_of(a_).readers, 1);
    EXPECT_FALSE(FileLock::view_of(a_).locked);
  }
}

// Two compares of a and b in opposite orders, one naming b through the
// folder link or a hard link, beside a saver of each, each in a loop: all
// finish (with locks ordered by the spelling they soon waited for each
// other for good).
TEST_F(NoteLocksTest, CrossedComparesBesideSaversFinish) {
  for (const std::string& other : {bOther_, bHard_}) {
  SCOPED_TRACE(other);
  const int rc = runInChild([&] {
    constexpr int kRounds = 400;
    std::atomic<int> refused{0};
    const auto compare = [&](const std::string& first, const std::string& second) {
      for (int i = 0; i < kRounds; ++i) {
        NoteLocks locks({{first, NoteAccess::kRead}, {second, NoteAccess::kRead}});
        if (!locks.held()) ++refused;
        std::this_thread::yield();
      }
    };
    const auto save = [&](const std::string& path) {
      for (int i = 0; i < kRounds; ++i) {
        NoteLock lock(path);
        if (!lock.held()) ++refused;
        std::this_thread::yield();
      }
    };
    std::thread compareAb(compare, a_, b_);
    std::thread compareBa(compare, other, a_);
    std::thread saveB(save, b_);
    std::thread saveA(save, a_);
    for (std::thread* t : {&compareAb, &compareBa, &saveB, &saveA}) t->join();
    return refused.load() == 0 ? 0 : 2;
  }, 20);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the natives waited for each other for good" : "a lock was refused");
  }
}

// A writer asked for inside its own thread's hold of the note (a native
// called from a writer's Java up-call) is refused at once, with
// "file_lock error"; another thread gets the note after the holder.
TEST_F(NoteLocksTest, WriterInsideItsOwnThreadsHoldIsRefusedAtOnce) {
  const int rc = runInChild([&] {
    testsupport::FileLogCapture log;
    std::atomic<bool> got{false};
    std::thread other;
    {
      NoteLock outer(a_);
      if (!outer.held()) return 2;
      NoteLock nested(a_);
      if (nested.held()) return 3;
      NoteLocks both({{b_, NoteAccess::kRead}, {a_, NoteAccess::kWrite}});
      if (both.held()) return 4;
      if (!log.contains("file_lock refused: this thread already holds the file") ||
          log.count("file_lock error") != 2) {
        return 5;
      }
      // The refused NoteLocks let b go again.
      if (FileLock::view_of(b_).readers != 0) return 6;
      other = std::thread([&] {
        NoteLock lock(a_);
        got = lock.held();
      });
      // The other thread waits in the note's queue until the hold ends.
      bool queued = false;
      for (int i = 0; i < 10000 && !queued; ++i) {
        queued = FileLock::view_of(a_).waiting == 1;
        if (!queued) std::this_thread::sleep_for(1ms);
      }
      if (!queued || got.load()) return 7;
    }
    other.join();
    return got.load() ? 0 : 8;
  }, 10);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the thread waited for its own hold" : "a step failed");
}

// A save nested in a writer's up-call that names the note through a hard
// link is refused at once, as one by the plain name is.
TEST_F(NoteLocksTest, NestedSaveThroughAHardLinkIsRefusedAtOnce) {
  const int rc = runInChild([&] {
    testsupport::FileLogCapture log;
    NoteLock outer(b_);
    if (!outer.held()) return 2;
    NoteLock nested(bHard_);
    if (nested.held()) return 3;
    NoteLocks both({{a_, NoteAccess::kRead}, {bHard_, NoteAccess::kWrite}});
    if (both.held()) return 4;
    return log.count("file_lock refused: this thread already holds the file") == 2 ? 0 : 5;
  }, 10);
  EXPECT_EQ(rc, 0) << (rc == -SIGALRM ? "the save waited for its own thread" : "a step failed");
}

}  // namespace
