// What is at a rewrite's side name, judged by the entry itself: the kinds of
// entry a rewrite leaves there and the ones it never does; and the file lock
// between two processes beside a link planted at a side name (never waited
// for) and beside the note's own link moved there by a rewrite (waited for).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qv_backup/qv_file_defrag.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_side_name.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

using Mode = FileLock::Mode;

// One byte from the pipe within `ms`; '\0' when none came.
char awaitByte(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  char byte = 0;
  return poll(&p, 1, ms) == 1 && read(fd, &byte, 1) == 1 ? byte : '\0';
}

// Whether the kernel lists a lock request that waits on the file `ino`
// (a line of /proc/locks marked "->").
bool someoneWaitsOn(ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string needle = ":" + std::to_string(static_cast<unsigned long long>(ino)) + " ";
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos) return true;
  }
  return false;
}

// A forked helper process that runs `body(in, out)`: it reads its orders from
// `in` and answers on `out`, and is ended by SIGALRM after `seconds`.
class Helper {
 public:
  Helper(const std::function<int(int, int)>& body, unsigned seconds) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      alarm(seconds);
      close(toChild_[1]);
      close(fromChild_[0]);
      _exit(body(toChild_[0], fromChild_[1]));
    }
    close(toChild_[0]);
    close(fromChild_[1]);
  }
  ~Helper() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      end();
    }
    close(toChild_[1]);
    close(fromChild_[0]);
  }
  bool tell(char byte) { return write(toChild_[1], &byte, 1) == 1; }
  char answer(int ms) { return awaitByte(fromChild_[0], ms); }
  // The exit code; -signal for a helper that was ended by one.
  int end() {
    ended_ = true;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1000;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  }

 private:
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ended_ = false;
};

class SideNameTest : public ::testing::Test {
 protected:
  std::string file(const char* name, const std::string& bytes = "note") {
    const std::string path = dir_.file(name);
    writeBytes(path, bytes);
    return path;
  }
  testsupport::TempDir dir_;
};

}  // namespace

TEST_F(SideNameTest, EntriesAtASideName) {
  ASSERT_EQ(mkdir(dir_.file("store").c_str(), 0755), 0);
  const std::string stored = file("store/b.note");
  const std::string other = file("z.note");
  const std::string note = dir_.file("b.note");
  const std::string side = note + ".defrag";
  struct Case {
    const char* name;
    bool noteThere;  // a regular file at the note's path
    std::function<void()> make;
    QvSideEntry expected;
  };
  const Case cases[] = {
      {"nothing", true, [] {}, QvSideEntry::kNone},
      {"regular file", true, [&] { writeBytes(side, "old"); }, QvSideEntry::kRewrite},
      {"folder", true, [&] { ASSERT_EQ(mkdir(side.c_str(), 0755), 0); }, QvSideEntry::kForeign},
      {"FIFO", false, [&] { ASSERT_EQ(mkfifo(side.c_str(), 0644), 0); }, QvSideEntry::kForeign},
      {"link to /dev/zero", false, [&] { ASSERT_EQ(symlink("/dev/zero", side.c_str()), 0); }, QvSideEntry::kForeign},
      {"link to nothing", false, [&] { ASSERT_EQ(symlink("none.note", side.c_str()), 0); }, QvSideEntry::kForeign},
      {"link to another note", false, [&] { ASSERT_EQ(symlink(other.c_str(), side.c_str()), 0); },
       QvSideEntry::kForeign},
      {"link to another note, the note there", true, [&] { ASSERT_EQ(symlink(other.c_str(), side.c_str()), 0); },
       QvSideEntry::kForeign},
      {"link to the note's own path", true, [&] { ASSERT_EQ(symlink("b.note", side.c_str()), 0); },
       QvSideEntry::kForeign},
      // A rewrite of a note whose path was a link to store/b.note moved the
      // link aside; the new file may be at the path already.
      {"the note's own link, the path empty", false, [&] { ASSERT_EQ(symlink(stored.c_str(), side.c_str()), 0); },
       QvSideEntry::kRewrite},
      {"the note's own link, the new file there", true,
       [&] { ASSERT_EQ(symlink("store/b.note", side.c_str()), 0); }, QvSideEntry::kRewrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(note.c_str());
    std::remove(side.c_str());
    rmdir(side.c_str());
    if (c.noteThere) writeBytes(note, "new");
    c.make();
    struct stat st {};
    EXPECT_EQ(qv_side_entry(note, side, &st), c.expected);
    if (c.expected == QvSideEntry::kRewrite) EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  // One link under both names (a rename by a link, half done).
  std::remove(note.c_str());
  std::remove(side.c_str());
  ASSERT_EQ(symlink(other.c_str(), note.c_str()), 0);
  ASSERT_EQ(linkat(AT_FDCWD, note.c_str(), AT_FDCWD, side.c_str(), 0), 0);
  EXPECT_EQ(qv_side_entry(note, side), QvSideEntry::kRewrite);
}

// A link planted at b.note's side name to an unrelated note z.note, whose
// holder in another process asks for a.note: a caller that holds a.note (as
// the cross-file copy from a.note into b.note holds its notes, in key order)
// and then locks b.note does not wait for that process, with b.note there or
// not.
TEST_F(SideNameTest, LinkPlantedAtASideNameIsNotWaitedFor) {
  const std::string a = file("a.note");
  const std::string z = file("z.note");
  const std::string b = dir_.file("b.note");
  for (bool bThere : {true, false}) {
    SCOPED_TRACE(bThere ? "b.note there" : "b.note missing");
    std::remove(b.c_str());
    std::remove((b + ".defrag").c_str());
    if (bThere) writeBytes(b, "note");
    ASSERT_EQ(symlink(z.c_str(), (b + ".defrag").c_str()), 0);
    // The helper holds z.note, then asks for a.note.
    Helper helper(
        [&](int in, int out) {
          FileLock zLock(z);
          if (!zLock.lock()) return 2;
          if (write(out, "Z", 1) != 1 || awaitByte(in, 30000) != 'G') return 3;
          FileLock aLock(a);
          return aLock.lock() ? 0 : 4;
        },
        25);
    ASSERT_EQ(helper.answer(10000), 'Z');
    FileLock aLock(a, Mode::kShared);
    ASSERT_TRUE(aLock.lock());
    ASSERT_TRUE(helper.tell('G'));
    std::future<bool> bLocked = std::async(std::launch::async, [&] {
      FileLock bLock(b);
      return bLock.lock();
    });
    // Generous: the lock takes microseconds; a wait for the helper ends only
    // when its alarm ends it.
    const bool done = bLocked.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    EXPECT_TRUE(done) << "the lock of b.note waits for the holder of z.note";
    EXPECT_TRUE(bLocked.get());
    aLock.unlock();
    // The helper then gets a.note.
    EXPECT_EQ(helper.end(), 0);
  }
}

// A rewrite of a note whose path is a link moves that link to its side name:
// a reader of another process waits for the rewrite's end, with the path
// empty, and then reads the new file.
TEST_F(SideNameTest, NotesOwnLinkAtASideNameIsWaitedFor) {
  ASSERT_EQ(mkdir(dir_.file("store").c_str(), 0755), 0);
  const std::string stored = file("store/b.note", "old");
  const std::string note = dir_.file("b.note");
  const std::string side = note + ".defrag";
  ASSERT_EQ(symlink(stored.c_str(), note.c_str()), 0);
  struct stat held {};
  ASSERT_EQ(stat(stored.c_str(), &held), 0);
  Helper rewriter(
      [&](int in, int out) {
        FileLock lock(note);
        if (!lock.lock()) return 2;
        if (rename(note.c_str(), side.c_str()) != 0) return 3;
        if (write(out, "M", 1) != 1 || awaitByte(in, 30000) != 'R') return 4;
        writeBytes(note, "new");
        return unlink(side.c_str()) == 0 ? 0 : 5;
      },
      25);
  ASSERT_EQ(rewriter.answer(10000), 'M');
  std::future<std::string> read = std::async(std::launch::async, [&] {
    FileLock lock(note, Mode::kShared);
    if (!lock.lock()) return std::string("no lock");
    return pathExists(note) ? fileBytes(note) : std::string("no file");
  });
  // Either the reader waits on the old file in the kernel or it is done.
  bool waits = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    if ((waits = someoneWaitsOn(held.st_ino))) break;
  }
  EXPECT_TRUE(waits) << "the reader did not wait for the rewrite";
  ASSERT_TRUE(rewriter.tell('R'));
  EXPECT_EQ(read.get(), "new");
  EXPECT_EQ(rewriter.end(), 0);
}

// A defragmentation of a missing note never takes a link to another note at
// its side name for its own stopped run: the link stays, the note stays
// missing, the other note is untouched.
TEST_F(SideNameTest, RewriteLeavesALinkToAnotherNoteAtItsSideName) {
  const std::string other = dir_.file("z.note");
  FixtureOptions options;
  options.pages = 2;
  const std::string bytes = buildFixtureNote(other, options);
  const std::string note = dir_.file("b.note");
  ASSERT_EQ(symlink(other.c_str(), (note + ".defrag").c_str()), 0);
  EXPECT_NE(QvFileDefrag().defrag_note_file(note, "none", 0), 0);
  EXPECT_FALSE(pathExists(note));
  EXPECT_TRUE(qv_side_is_link(note + ".defrag"));
  EXPECT_EQ(fileBytes(other), bytes);
}
