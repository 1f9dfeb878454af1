// Crash recovery: the walk over the file and its ".defrag", ".update" and
// ".repair" side files for every state an interrupted rewrite can leave; the
// defragmentation crash cuts followed by a recovery; and the end-to-end
// proof that a page save, an attribute change, a page removal and upgrade
// steps cut at every byte and every durable operation come back, after crash
// recovery and repair, as the state before or after a complete step.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qv_backup/qv_file_defrag.h"
#include "qv_backup/qv_recovery.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/child_process.h"
#include "support/durable_write_fixture.h"
#include "support/legacy_note.h"
#include "support/note_digest.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"
#include "support/oldest_note.h"
#include "support/test_support.h"
#include "support/upgrade_step.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

void noSync() {}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 3;  // system-wide sync, replaced by a stand-in
    qv_set_system_sync(noSync);
    path_ = dir_.file("a.note");
    FixtureOptions o;
    o.pages = 2;
    o.strokes = 4;
    sound_ = buildFixtureNote(path_, o);
    digest_ = noteDigest(path_);
    // A second save whose tail was cut off: repair goes back to the first.
    repairable_ = sound_ + le32(30) + std::string(30, 'z') + "ta";
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }
  std::string side(const char* suffix) const { return path_ + suffix; }
  bool noSideFiles() const {
    return !pathExists(side(".defrag")) && !pathExists(side(".update")) && !pathExists(side(".repair"));
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string sound_;
  std::string repairable_;
  std::vector<std::string> digest_;
};

// Damaged beyond repair: no tail at all.
const std::string kHopeless = "noteQV_FILE_VER_20260016" + std::string(200, 'h');

}  // namespace

TEST_F(RecoveryTest, SideFileStatesTable) {
  const std::string none = "\x01";  // the file is absent
  struct Case {
    const char* name;
    std::string file;
    std::string defrag;
    std::string update;
    std::string repair;
    bool result;
    // What the path reads as afterwards: "sound" (the note), or the bytes
    // it must still hold.
    std::string after;
    bool sidesGone;
  };
  const Case cases[] = {
      {"sound, no side files", sound_, none, none, none, true, "sound", true},
      {"sound, stale side files", sound_, "stale", "stale", "stale", true, "sound", true},
      {"repairable", repairable_, none, "x", none, true, "sound", true},
      {"hopeless, sound defrag", kHopeless, sound_, "x", "x", true, "sound", true},
      {"hopeless, repairable defrag", kHopeless, repairable_, none, none, true, "sound", true},
      {"hopeless, hopeless defrag, sound update", kHopeless, kHopeless, sound_, none, true, "sound", true},
      {"hopeless, no side files", kHopeless, none, none, none, false, kHopeless, true},
      {"missing, no side files", none, none, none, none, false, none, true},
      {"missing, sound update", none, none, sound_, none, true, "sound", true},
      {"missing, repairable defrag", none, repairable_, none, none, true, "sound", true},
      {"missing, hopeless defrag", none, kHopeless, none, "x", false, kHopeless, false},
      {"missing, hopeless defrag, sound update", none, kHopeless, sound_, none, true, "sound", true},
      {"oldest format", "QV_FILE_RSR_20190529" + std::string(30, 'o'), sound_, none, none, true,
       "QV_FILE_RSR_20190529" + std::string(30, 'o'), false},
      {"unknown tag", "abcdQV_FILE_VER_20260016" + std::string(30, 'o'), none, none, "x", false,
       "abcdQV_FILE_VER_20260016" + std::string(30, 'o'), false},
      // A rewrite stopped inside its new header: the side file holds the note.
      {"torn header, sound defrag", "no", sound_, none, none, true, "sound", true},
      {"empty file, sound update", "", none, sound_, none, true, "sound", true},
      {"torn header, hopeless defrag", "no", kHopeless, none, none, false, "no", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [suffix, bytes] : {std::pair<std::string, std::string>{"", c.file}, {".defrag", c.defrag},
                                        {".update", c.update}, {".repair", c.repair}}) {
      std::remove((path_ + suffix).c_str());
      if (bytes != none) writeBytes(path_ + suffix, bytes);
    }
    EXPECT_EQ(PennibrixApi().qv_recovery_file(path_), c.result);
    if (c.after == "sound") {
      EXPECT_TRUE(verify_file_useful(path_, false));
      EXPECT_EQ(noteDigest(path_), digest_);
    } else if (c.after == none) {
      EXPECT_FALSE(pathExists(path_));
    } else {
      EXPECT_EQ(fileBytes(path_), c.after);
    }
    if (c.sidesGone) {
      EXPECT_TRUE(noSideFiles());
    }
  }
}

// A merge stopped before it renamed its work file into place leaves the
// work file beside the destination. Recovery of a sound file at that path
// removes the work files of the engine's own naming, and nothing else.
TEST_F(RecoveryTest, SoundFileLosesAStaleMergeWorkFile) {
  struct Case {
    const char* name;
    std::string file;
    bool result;
    bool workGone;
  };
  const Case cases[] = {
      {"sound", sound_, true, true},
      {"repairable", repairable_, true, true},
      {"hopeless", kHopeless, false, false},
  };
  const std::string other = dir_.file("b.note.merging.note");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path_, c.file);
    for (const char* type : {".merging.note", ".merging.mark", ".merged.note", ".merged.mark"}) {
      writeBytes(side(type), sound_.substr(0, 100));
    }
    writeBytes(other, "other");
    ASSERT_EQ(mkdir((path_ + ".merging.folder").c_str(), 0755) == 0 || errno == EEXIST, true);
    EXPECT_EQ(PennibrixApi().qv_recovery_file(path_), c.result);
    EXPECT_EQ(pathExists(side(".merging.note")), !c.workGone);
    EXPECT_EQ(pathExists(side(".merging.mark")), !c.workGone);
    EXPECT_EQ(pathExists(side(".merged.note")), !c.workGone);
    EXPECT_EQ(pathExists(side(".merged.mark")), !c.workGone);
    EXPECT_TRUE(pathExists(other));
    EXPECT_TRUE(pathExists(path_ + ".merging.folder"));
  }
  // A folder at a work file's name is never removed.
  std::remove(side(".merging.note").c_str());
  ASSERT_EQ(mkdir(side(".merging.note").c_str(), 0755), 0);
  writeBytes(path_, sound_);
  EXPECT_TRUE(PennibrixApi().qv_recovery_file(path_));
  EXPECT_TRUE(pathExists(side(".merging.note")));
}

// A merge into a missing path stopped before its last rename. Its finished
// file is put in place when it verifies; its work file never is (that file
// verifies from its first sync on, as an empty note, long before the merge
// is done); whatever is not put in place goes, and only the engine's names.
TEST_F(RecoveryTest, MissingPathAndAStoppedMerge) {
  const std::string none = "\x01";  // the file is absent
  const std::string torn = sound_.substr(0, sound_.size() - 3);
  const char* names[] = {".merging.note", ".merging.mark", ".merged.note", ".merged.mark"};
  struct Case {
    const char* name;
    std::string bytes[4];  // at the four names above
    bool result;
  };
  const Case cases[] = {
      {"finished", {none, none, sound_, none}, true},
      {"finished, work files of both kinds too", {"x", "x", sound_, none}, true},
      {"finished but torn", {none, none, torn, none}, false},
      {"a sound work file only", {sound_, none, none, none}, false},
      {"a torn work file only", {torn, none, none, none}, false},
      {"finished of the kind the path does not name", {none, none, none, sound_}, false},
  };
  const std::string other = dir_.file("b.note.merged.note");
  writeBytes(other, sound_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    for (int i = 0; i < 4; ++i) {
      std::remove(side(names[i]).c_str());
      if (c.bytes[i] != none) writeBytes(side(names[i]), c.bytes[i]);
    }
    EXPECT_EQ(PennibrixApi().qv_recovery_file(path_), c.result);
    if (c.result) {
      EXPECT_EQ(noteDigest(path_), digest_);
    } else {
      EXPECT_FALSE(pathExists(path_));
    }
    for (const char* name : names) EXPECT_FALSE(pathExists(side(name))) << name;
    EXPECT_EQ(fileBytes(other), sound_);
  }
  // A link at the finished name is not followed: it goes, what it leads to
  // stays.
  std::remove(path_.c_str());
  ASSERT_EQ(symlink(other.c_str(), side(".merged.note").c_str()), 0);
  EXPECT_FALSE(PennibrixApi().qv_recovery_file(path_));
  EXPECT_FALSE(pathExists(path_));
  EXPECT_FALSE(pathExists(side(".merged.note")));
  EXPECT_EQ(fileBytes(other), sound_);
  // A folder there is left alone.
  ASSERT_EQ(mkdir(side(".merged.note").c_str(), 0755), 0);
  EXPECT_FALSE(PennibrixApi().qv_recovery_file(path_));
  EXPECT_TRUE(pathExists(side(".merged.note")));
}

namespace {

// Set on the thread whose durable writes the test holds up.
thread_local bool t_heldUp = false;

// Whether another process holds a lock on the file at the path that a
// writer's lock would meet.
bool heldByAnotherProcess(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace

// A merge into a missing path runs in the process, under the path's lock as
// its native holds it, and has made its work file: a recovery of that path
// waits for the merge instead of removing the work file under it, then
// finds the merged file there.
TEST_F(RecoveryTest, RecoveryWaitsForAMergeIntoThePathInTheProcess) {
  const std::string merged = dir_.file("merged.note");
  const std::string work = merge_work_path(merged, "note");
  std::promise<void> reached;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool held = false;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) {
    if (t_heldUp && !held && op == QvIoOp::Write && pathExists(work)) {
      held = true;
      reached.set_value();
      released.wait();
    }
    return bytes;
  });
  std::future<int> merge = std::async(std::launch::async, [&] {
    t_heldUp = true;
    return underFileLock(merged,
                         [&] { return merge_files_by_page_no_list_process(merged, {{path_, 1}, {path_, 2}}, ""); });
  });
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  std::future<bool> recovery = std::async(std::launch::async, [&] { return PennibrixApi().qv_recovery_file(merged); });
  // The recovery waits in the path's queue behind the merge (or, wrongly,
  // is done first): the work file is still there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool queued = false;
  while (!queued && recovery.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    queued = FileLock::view_of(merged).waiting > 0;
  }
  EXPECT_TRUE(queued) << "the recovery did not wait for the merge";
  EXPECT_TRUE(pathExists(work));
  release.set_value();
  EXPECT_EQ(merge.get(), 0);
  EXPECT_TRUE(recovery.get());
  qv_set_io_seam(nullptr);
  EXPECT_TRUE(verify_file_useful(merged, true));
  EXPECT_EQ(pageIds(merged).size(), 2u);
  EXPECT_FALSE(pathExists(work));
  EXPECT_FALSE(pathExists(merge_finished_path(merged, "note")));
}

// The side files go from the folder that was checked: a folder on the way
// swapped for a link to another folder between the check and the removal
// does not lead the removal into that other folder.
TEST_F(RecoveryTest, SideFilesGoFromTheFolderThatWasChecked) {
  const std::string box = dir_.file("box");
  const std::string checked = dir_.file("checked");
  const std::string elsewhere = dir_.file("elsewhere");
  ASSERT_EQ(mkdir(box.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  writeBytes(box + "/a.note.defrag", "stale");
  writeBytes(elsewhere + "/a.note.defrag", "not a side file of this note");
  bool swapped = false;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) {
    if (op == QvIoOp::Remove && !swapped) {
      swapped = true;
      EXPECT_EQ(rename(box.c_str(), checked.c_str()), 0);
      EXPECT_EQ(symlink(elsewhere.c_str(), box.c_str()), 0);
    }
    return bytes;
  });
  EXPECT_TRUE(
      remove_defrag_update_repair_files(box + "/a.note.defrag", box + "/a.note.update", box + "/a.note.repair"));
  qv_set_io_seam(nullptr);
  EXPECT_TRUE(swapped);
  EXPECT_FALSE(pathExists(checked + "/a.note.defrag"));
  EXPECT_EQ(fileBytes(elsewhere + "/a.note.defrag"), "not a side file of this note");
}

TEST_F(RecoveryTest, FailedRemovalTurnsSuccessIntoFailure) {
  writeBytes(side(".update"), "stale");
  failOneOperation(QvIoOp::Remove, 0);
  EXPECT_FALSE(PennibrixApi().qv_recovery_file(path_));
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), sound_);
  EXPECT_TRUE(remove_defrag_update_repair_files(side(".defrag"), side(".update"), side(".repair")));
  EXPECT_TRUE(noSideFiles());
}

// A side file recovery puts in place at the path stays locked by recovery's
// hold until the walk ends: a lock of another process, asked for once the
// side file is in place (at the removal of the stale side file), waits for
// the walk's end instead of taking the new file at once.
TEST_F(RecoveryTest, AnotherProcessWaitsForTheHoldOverTheFilePutInPlace) {
  const std::string none = "\x01";  // the file is absent
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"missing file, sound defrag", none},
      {"hopeless file, sound defrag", kHopeless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    if (c.file != none) writeBytes(path_, c.file);
    writeBytes(side(".defrag"), sound_);
    writeBytes(side(".update"), "stale");
    int go[2];
    int ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    // The child is forked before this process holds any lock: it says so
    // ("S"), waits for the go byte, tells whether another process holds the
    // file now at the path ("H") or not ("F"), then locks the note and tells
    // it ("L").
    std::future<int> child = std::async(std::launch::async, [&] {
      return runInChild(
          [&] {
            close(go[1]);
            close(ready[0]);
            char byte;
            if (write(ready[1], "S", 1) != 1 || read(go[0], &byte, 1) != 1) return 2;
            if (write(ready[1], heldByAnotherProcess(path_) ? "H" : "F", 1) != 1) return 5;
            FileLock lock(path_);
            if (!lock.lock()) return 3;
            return write(ready[1], "L", 1) == 1 ? 0 : 4;
          },
          20);
    });
    const auto awaitByte = [&](int ms) {
      struct pollfd p = {ready[0], POLLIN, 0};
      char byte = 0;
      return poll(&p, 1, ms) == 1 && read(ready[0], &byte, 1) == 1 ? byte : '\0';
    };
    ASSERT_EQ(awaitByte(10000), 'S');
    bool asked = false;
    bool lockedMeanwhile = false;
    qv_set_io_seam([&](QvIoOp op, size_t bytes) {
      if (op == QvIoOp::Remove && !asked && !pathExists(side(".defrag")) && pathExists(path_)) {
        asked = true;
        EXPECT_EQ(write(go[1], "G", 1), 1);
        lockedMeanwhile = awaitByte(10000) != 'H';
      }
      return bytes;
    });
    EXPECT_TRUE(PennibrixApi().qv_recovery_file(path_));
    qv_set_io_seam(nullptr);
    EXPECT_TRUE(asked);
    if (!asked) {
      EXPECT_EQ(write(go[1], "G", 1), 1);
      awaitByte(10000);
    }
    EXPECT_FALSE(lockedMeanwhile) << "the file put in place was free for another process during recovery";
    // The walk has ended: the other process gets the note.
    EXPECT_EQ(awaitByte(10000), 'L');
    EXPECT_EQ(child.get(), 0);
    for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
    EXPECT_EQ(noteDigest(path_), digest_);
    EXPECT_TRUE(noSideFiles());
  }
}

// Recovery of a missing note puts back only what a rewrite leaves at a side
// name: a regular file, or the note's own link (a rewrite of a note whose
// path is a link moves that link aside). Anything else there is left in
// place with a log line, never made the note.
TEST_F(RecoveryTest, OnlyWhatARewriteLeavesIsPutBack) {
  ASSERT_EQ(mkdir(dir_.file("store").c_str(), 0755), 0);
  const std::string stored = dir_.file("store/a.note");
  writeBytes(stored, sound_);
  const std::string other = dir_.file("z.note");
  writeBytes(other, sound_);
  enum class Kind { kFifo, kFolder, kLinkToZero, kLinkToOther, kRegular, kOwnLink };
  struct Case {
    const char* name;
    Kind kind;
    bool putBack;
  };
  const Case cases[] = {
      {"FIFO", Kind::kFifo, false},
      {"folder", Kind::kFolder, false},
      {"link to /dev/zero", Kind::kLinkToZero, false},
      {"link to another note", Kind::kLinkToOther, false},
      {"regular file", Kind::kRegular, true},
      {"the note's own link", Kind::kOwnLink, true},
  };
  const auto clear = [&](const std::string& p) {
    std::remove(p.c_str());
    rmdir(p.c_str());
  };
  for (const char* suffix : {".defrag", ".update"}) {
    for (const Case& c : cases) {
      // Alone, and beside a sound file at the other side name.
      for (bool soundBeside : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " at " + suffix + (soundBeside ? ", sound file beside" : ""));
        const std::string at = side(suffix);
        const std::string beside = side(std::string(suffix) == ".defrag" ? ".update" : ".defrag");
        for (const std::string& p : {path_, side(".defrag"), side(".update"), side(".repair")}) clear(p);
        switch (c.kind) {
          case Kind::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); break;
          case Kind::kFolder: ASSERT_EQ(mkdir(at.c_str(), 0755), 0); break;
          case Kind::kLinkToZero: ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); break;
          case Kind::kLinkToOther: ASSERT_EQ(symlink(other.c_str(), at.c_str()), 0); break;
          case Kind::kRegular: writeBytes(at, sound_); break;
          case Kind::kOwnLink: ASSERT_EQ(symlink(stored.c_str(), at.c_str()), 0); break;
        }
        if (soundBeside) writeBytes(beside, sound_);
        struct stat before {};
        ASSERT_EQ(lstat(at.c_str(), &before), 0);
        testsupport::FileLogCapture log;
        const bool ok = PennibrixApi().qv_recovery_file(path_);
        EXPECT_EQ(ok, c.putBack || soundBeside);
        if (c.putBack) {
          EXPECT_FALSE(pathExists(at));
          EXPECT_EQ(noteDigest(path_), digest_);
          struct stat now {};
          ASSERT_EQ(lstat(path_.c_str(), &now), 0);
          // The defrag side file is tried first.
          const bool fromAt = !soundBeside || std::string(suffix) == ".defrag";
          EXPECT_EQ(S_ISLNK(now.st_mode), fromAt && c.kind == Kind::kOwnLink);
          EXPECT_FALSE(pathExists(beside));
          EXPECT_FALSE(log.contains("left in place"));
        } else {
          // Left as it was, and the path never became it.
          struct stat after {};
          const bool still = lstat(at.c_str(), &after) == 0;
          EXPECT_TRUE(still) << "moved away from the side name";
          if (still) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ((after.st_mode & S_IFMT), (before.st_mode & S_IFMT));
          }
          EXPECT_TRUE(log.contains("side file left in place, not a rewrite's: " + at));
          if (soundBeside) {
            EXPECT_EQ(noteDigest(path_), digest_);
            struct stat now {};
            EXPECT_TRUE(lstat(path_.c_str(), &now) == 0 && S_ISREG(now.st_mode));
            EXPECT_FALSE(pathExists(beside));
          } else {
            EXPECT_FALSE(pathExists(path_));
            EXPECT_TRUE(log.contains("recovery failed"));
          }
        }
        EXPECT_EQ(fileBytes(other), sound_);
        EXPECT_EQ(fileBytes(stored), sound_);
      }
    }
  }
}

namespace {

// Sets a flag at the first log line that contains a text.
class FlagAtLogLine : public google::LogSink {
 public:
  explicit FlagAtLogLine(std::string needle) : needle_(std::move(needle)) { google::AddLogSink(this); }
  ~FlagAtLogLine() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
            size_t length) override {
    if (std::string(message, length).find(needle_) != std::string::npos) seen = true;
  }
  std::atomic<bool> seen{false};

 private:
  std::string needle_;
};

// A merge of pages 1 and 2 of `source` into `merged` in a child process,
// under the lock of `merged` as its native holds it. Before the merge the
// child runs `arm`, given the hold to call where it is to stop: the hold
// tells the parent (awaitHeld) and waits for its release(). The child
// exits 0 when the merge succeeded.
class MergeChild {
 public:
  MergeChild(const std::string& merged, const std::string& source,
             const std::function<void(const std::function<void()>&)>& arm) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(toChild_[0]);
      close(fromChild_[1]);
      return;
    }
    alarm(30);
    close(toChild_[1]);
    close(fromChild_[0]);
    arm([this] {
      char byte = 0;
      if (write(fromChild_[1], "H", 1) != 1 || read(toChild_[0], &byte, 1) != 1) _exit(3);
    });
    const int rc = underFileLock(
        merged, [&] { return merge_files_by_page_no_list_process(merged, {{source, 1}, {source, 2}}, ""); });
    _exit(rc == 0 ? 0 : 4);
  }
  ~MergeChild() {
    if (pid_ > 0) {
      close(toChild_[1]);
      close(fromChild_[0]);
    }
  }
  MergeChild(const MergeChild&) = delete;
  MergeChild& operator=(const MergeChild&) = delete;

  pid_t pid() const { return pid_; }
  // True once the child stopped at its hold (20 s at most).
  bool awaitHeld() {
    struct pollfd p = {fromChild_[0], POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, 20000) == 1 && read(fromChild_[0], &byte, 1) == 1 && byte == 'H';
  }
  bool release() { return write(toChild_[1], "R", 1) == 1; }
  // The child's status once it ended.
  int wait() {
    int status = 0;
    return waitpid(pid_, &status, 0) == pid_ ? status : -1;
  }

 private:
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace

// A merge into a missing path runs in another process, under the path's
// lock as its native holds it, and has made its work file: recovery of that
// path here leaves the work file alone and waits for the merge instead of
// failing. When the merge ends, recovery finds the merged file; when its
// process dies, recovery does what it does for a stopped merge.
TEST_F(RecoveryTest, RecoveryLeavesAMergeOfAnotherProcessAlone) {
  const std::string merged = dir_.file("merged.note");
  const std::string work = merge_work_path(merged, "note");
  for (bool mergeEnds : {true, false}) {
    SCOPED_TRACE(mergeEnds ? "the merge ends" : "the merge's process dies");
    std::remove(merged.c_str());
    std::remove(work.c_str());
    MergeChild child(merged, path_, [](const std::function<void()>& hold) {
      // Held at its first write of a page, long after the work file was made.
      auto copying = std::make_shared<FlagAtLogLine>("Merging item 1/");
      qv_set_io_seam([hold, copying, held = false](QvIoOp op, size_t bytes) mutable {
        if (copying->seen && !held && op == QvIoOp::Write) {
          held = true;
          hold();
        }
        return bytes;
      });
    });
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.awaitHeld());
    ASSERT_TRUE(pathExists(work));
    testsupport::FileLogCapture log;
    std::future<bool> recovery = std::async(std::launch::async, [&] { return PennibrixApi().qv_recovery_file(merged); });
    // The recovery says it waits for the merge (or, wrongly, is done first).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waits = false;
    while (!waits && recovery.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
      waits = log.contains("merge work file in use by another process, waiting for it: " + work);
    }
    EXPECT_TRUE(waits);
    EXPECT_FALSE(log.contains("recovery failed"));
    EXPECT_TRUE(pathExists(work)) << "the live work file was removed";
    if (mergeEnds) {
      EXPECT_TRUE(child.release());
    } else {
      kill(child.pid(), SIGKILL);
    }
    const int status = child.wait();
    ASSERT_NE(status, -1);
    ASSERT_EQ(recovery.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    if (mergeEnds) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_TRUE(recovery.get());
      EXPECT_TRUE(verify_file_useful(merged, true));
      EXPECT_EQ(pageIds(merged).size(), 2u);
    } else {
      EXPECT_FALSE(recovery.get());
      EXPECT_TRUE(log.contains("recovery failed"));
      EXPECT_FALSE(pathExists(merged));
    }
    EXPECT_FALSE(pathExists(work));
    EXPECT_FALSE(pathExists(merge_finished_path(merged, "note")));
  }
}

// A merge in another process has just created the file it builds the
// destination in and not yet locked it: recovery of the destination here,
// run exactly then, finds no unlocked work file to remove, and the merge
// completes. No file of the merge is left beside the destination.
TEST_F(RecoveryTest, RecoveryBetweenAMergesCreationAndItsLockLeavesTheMergeAlone) {
  const std::string merged = dir_.file("merged.note");
  MergeChild child(merged, path_, [](const std::function<void()>& hold) { merge_set_created_seam(hold); });
  ASSERT_GT(child.pid(), 0);
  ASSERT_TRUE(child.awaitHeld());
  // Nothing is at the destination yet: the recovery has nothing to bring
  // back, and must take nothing from the merge either.
  PennibrixApi().qv_recovery_file(merged);
  EXPECT_TRUE(child.release());
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the merge failed, status " << status;
  EXPECT_TRUE(verify_file_useful(merged, true));
  EXPECT_EQ(pageIds(merged).size(), 2u);
  std::vector<std::string> left;
  DIR* folder = opendir(dir_.path().c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.rfind("merged.note", 0) == 0 && name != "merged.note") left.push_back(name);
  }
  closedir(folder);
  EXPECT_TRUE(left.empty()) << "left beside the destination: " << left.front();
}

// The file a merge creates before it renames it to its work name is named
// after the merge's process: recovery of the destination removes those of
// processes that ended (and of this process, which runs no merge) and
// leaves those of live processes alone.
TEST_F(RecoveryTest, RecoveryRemovesCreatedMergeFilesOfEndedProcessesOnly) {
  const std::string merged = dir_.file("merged.note");
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  int status = 0;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  struct Case {
    const char* what;
    pid_t pid;
    const char* type;
    bool removed;
  };
  const Case cases[] = {
      {"an ended process", ended, "note", true},
      {"an ended process, mark", ended, "mark", true},
      {"this process", getpid(), "note", true},
      {"a live process", getppid(), "note", false},
  };
  for (const Case& c : cases) writeBytes(merge_work_path(merged, c.type) + "." + std::to_string(c.pid) + ".new", "x");
  const std::string unrelated = merge_work_path(merged, "note") + ".new";
  writeBytes(unrelated, "not a merge's");
  EXPECT_FALSE(PennibrixApi().qv_recovery_file(merged));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pathExists(merge_work_path(merged, c.type) + "." + std::to_string(c.pid) + ".new"), !c.removed);
  }
  EXPECT_TRUE(pathExists(unrelated));
  EXPECT_FALSE(pathExists(merged));
}

// ---- Crash cuts followed by a recovery ----------------------------------------------------------

namespace {

// The durable states an uncut run passes through: the file as it stands at
// every sync, when it verifies, and at the end.
std::set<std::vector<std::string>> durableStates(const std::string& path, const std::string& oldBytes,
                                                 const std::function<void()>& operation) {
  static std::set<std::vector<std::string>>* states = nullptr;
  static const std::string* watched = nullptr;
  std::set<std::vector<std::string>> out;
  states = &out;
  watched = &path;
  writeBytes(path, oldBytes);
  out.insert(noteDigest(path));
  qv_set_io_seam([](QvIoOp op, size_t bytes) {
    if (op == QvIoOp::Sync && verify_file_useful(*watched, false)) states->insert(noteDigest(*watched));
    return bytes;
  });
  operation();
  qv_set_io_seam(nullptr);
  if (verify_file_useful(path, false)) out.insert(noteDigest(path));
  out.erase(std::vector<std::string>());
  return out;
}

}  // namespace

// Every cut, then crash recovery as the application runs it after a
// restart: the path holds one of the durable states and no side file.
size_t cutAndRecover(const std::string& path, const std::string& oldBytes, const std::function<void()>& operation,
                     const char* name) {
  const std::set<std::vector<std::string>> allowed = durableStates(path, oldBytes, operation);
  EXPECT_GE(allowed.size(), 1u) << name;
  int recovered = 0;
  testsupport::TempDir scratch;
  const size_t cuts = runCrashCuts(path, oldBytes, operation, [&](const CutPoint& cut) {
    // Recovered in a copy of the folder's state: the harness looks at the
    // cut state again with the unsynced bytes dropped.
    const std::string copy = scratch.file("copy.note");
    for (const char* suffix : {"", ".defrag", ".update", ".repair"}) {
      std::remove((copy + suffix).c_str());
      if (pathExists(path + suffix)) writeBytes(copy + suffix, fileBytes(path + suffix));
    }
    const bool ok = PennibrixApi().qv_recovery_file(copy);
    EXPECT_TRUE(ok) << name << " cut at op " << cut.op << " byte " << cut.bytes
                    << (cut.unsyncedDropped ? " unsynced dropped" : "");
    if (!ok) return;
    ++recovered;
    EXPECT_EQ(allowed.count(noteDigest(copy)), 1u) << name << " cut at op " << cut.op << " byte " << cut.bytes;
    for (const char* suffix : {".defrag", ".update", ".repair"}) EXPECT_FALSE(pathExists(copy + suffix)) << suffix;
  });
  std::printf("%s: %zu cut points tried, %d recovered, %zu durable states\n", name, cuts, recovered, allowed.size());
  return cuts;
}

TEST_F(RecoveryTest, DefragmentationCutsAreRecovered) {
  for (const char* tag : {"note", "mark"}) {
    SCOPED_TRACE(tag);
    const std::string path = dir_.file(std::string("d.") + tag);
    FixtureOptions o;
    o.pages = tag == std::string("note") ? 1 : 2;
    o.strokes = 6;
    o.tag = tag;
    o.allLayers = tag == std::string("note");
    const std::string old = buildFixtureNote(path, o);
    const std::vector<std::string> digest = noteDigest(path);
    const size_t cuts = cutAndRecover(
        path, old,
        [&] {
          std::remove((path + ".defrag").c_str());
          tag == std::string("note") ? QvFileDefrag().defrag_note_file(path, "none", 0)
                                     : QvFileDefrag().defrag_mark_file(path, "none", 0);
        },
        tag == std::string("note") ? "defragmentation of a note" : "defragmentation of a mark file");
    EXPECT_GT(cuts, 100u);
    EXPECT_EQ(noteDigest(path), digest);
  }
}

TEST_F(RecoveryTest, PageSaveCutsAreRecovered) {
  std::vector<unsigned char> newMain = fixtureLayerPixels(3, W, H, 91);
  auto save = [&]() {
    QvCommon common;
    CIMAGE* image = common.determine_cimage("MAINLAYER", 4, 1000);
    memcpy(image->p, newMain.data(), newMain.size());
    common.SAVE_MAINLAYER = true;
    common.PAGETRAILS = fixtureStrokes(1, 9);
    underFileLock(path_, [&] {
      return QvfileChange().save_note_page(&common, path_, 1, "MAINLAYER", common.PAGETRAILS, 4, 1000, true);
    });
  };
  EXPECT_GT(cutAndRecover(path_, sound_, save, "page save"), 100u);
}

TEST_F(RecoveryTest, AttributeChangeCutsAreRecovered) {
  EXPECT_GT(cutAndRecover(path_, sound_, [&] { QvfileChange().set_page_recogn_language(path_, 1, "de"); },
                          "attribute change"),
            20u);
}

TEST_F(RecoveryTest, PageRemovalCutsAreRecovered) {
  EXPECT_GT(cutAndRecover(path_, sound_,
                          [&] {
                            QvCommon common;
                            underFileLock(path_, [&] { return QvfileChange().remove_page_of_note(&common, path_, 2); });
                          },
                          "page removal"),
            20u);
}

TEST_F(RecoveryTest, UpgradeStepCutsAreRecovered) {
  std::string old = sound_;
  old.replace(4, 20, "QV_FILE_VER_20230014");
  const WholeFileStep step = notetest::sampleWholeFileStep();
  QvCommon common;
  EXPECT_GT(cutAndRecover(path_, old,
                          [&] {
                            WholeFileStep s = step;
                            QvfileUpdate().run_whole_file_step(&common, path_, s);
                          },
                          "whole-file upgrade step"),
            100u);
  // Version 12 ends with the index offset alone; the step appends a tail.
  std::string v12 = sound_.substr(0, sound_.size() - 8) + sound_.substr(sound_.size() - 4);
  v12.replace(4, 20, "QV_FILE_VER_20220012");
  writeBytes(path_, v12);
  ASSERT_TRUE(verify_file_useful(path_, false));
  EXPECT_GT(cutAndRecover(path_, v12, [&] { QvfileUpdate().update_file_13(path_, 0); }, "version 12 tail step"), 5u);
  old.replace(4, 20, "QV_FILE_VER_20230015");
  EXPECT_GT(cutAndRecover(path_, old, [&] { QvfileUpdate().update_file_v16(path_, "none"); }, "in-place upgrade step"),
            5u);
}

// Steps 14 and 15, the anti-aliasing conversions and the mark orientation
// pass, each from a fixture of the version it takes.
TEST_F(RecoveryTest, LaterUpgradeStepCutsAreRecovered) {
  struct Case {
    const char* name;
    std::string tag;
    std::string version;
    std::function<int(QvCommon*, const std::string&)> step;
  };
  const std::vector<Case> cases = {
      {"step 14", "note", "QV_FILE_VER_20220013",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_notefile_v14(c, p, "none"); }},
      {"note step 15", "note", "QV_FILE_VER_20230014",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_notefile_v15(c, p, "none"); }},
      {"mark step 15", "mark", "QV_FILE_VER_20230014",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_markfile_v15(c, p, "none"); }},
      {"note anti-aliasing conversion", "note", "QV_FILE_VER_20230015",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().antialiasing_convert_note_15(c, p, "none"); }},
      {"mark anti-aliasing conversion", "mark", "QV_FILE_VER_20230015",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().antialiasing_convert_mark_15(c, p, "none"); }},
      {"mark page orientation", "mark", "QV_FILE_VER_20260016",
       [](QvCommon* c, const std::string& p) {
         std::vector<int> pages = {0};
         return QvfileUpdate().generate_mark_page_orientation(c, p, "none", pages);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("later." + c.tag);
    FixtureOptions o;
    o.pages = 1;
    o.strokes = 4;
    o.tag = c.tag;
    o.allLayers = c.tag == "note";
    o.version = c.version;
    o.linkRect = "20,20,40,40";
    o.oldPageBitmaps = c.version < std::string("QV_FILE_VER_20230014");
    o.sideBlocks = true;
    const std::string old = buildFixtureNote(path, o);
    QvCommon common;
    EXPECT_GT(cutAndRecover(path, old, [&] { c.step(&common, path); }, c.name), 20u);
  }
}
TEST_F(RecoveryTest, EarlyVersionUpgradeCutsAreRecovered) {
  const char* versions[] = {"QV_FILE_VER_20200001", "QV_FILE_VER_20200003", "QV_FILE_VER_20200005",
                            "QV_FILE_VER_20200006"};
  LegacyPage page;
  page.layers[0] = fixtureStrokes(1, 3);
  page.layers[1] = fixtureStrokes(1, 2);
  for (TrailContainer& t : page.layers[1]) t.layer = 1;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(versions[n - 1]);
    const std::string old = buildLegacyNote(path_, versions[n - 1], {page});
    QvCommon common;
    EXPECT_GT(cutAndRecover(path_, old,
                            [&] {
                              QvfileUpdate u;
                              n == 1   ? u.update_file_v1(&common, path_)
                              : n == 2 ? u.update_file_v2(&common, path_)
                              : n == 3 ? u.update_file_v3(&common, path_)
                                       : u.update_file_v4(&common, path_);
                            },
                            "early-version upgrade step"),
              50u);
  }
}

TEST_F(RecoveryTest, LaterVersionUpgradeCutsAreRecovered) {
  QvCommon common;
  const struct {
    const char* version;
    int step;
  } cases[] = {{"QV_FILE_VER_20200007", 5}, {"QV_FILE_VER_20200008", 6}, {"QV_FILE_VER_20220011", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string old = sound_;
    old.replace(4, 20, c.version);
    if (c.step != 9) {
      // The records of these versions end after the group fields.
      LegacyPage page;
      page.layers[0] = fixtureStrokes(1, 3);
      old = buildLegacyNote(path_, "QV_FILE_VER_20200006", {page});
      old.replace(4, 20, c.version);
    }
    EXPECT_GT(cutAndRecover(path_, old,
                            [&] {
                              QvfileUpdate u;
                              c.step == 5   ? u.update_file_v5(&common, path_)
                              : c.step == 6 ? u.update_file_v6(&common, path_, "none")
                                            : u.update_file_v9(&common, path_, "none");
                            },
                            "later-version upgrade step"),
              50u);
  }
}

TEST_F(RecoveryTest, LineEraserUpgradeCutsAreRecovered) {
  LegacyPage page;
  page.layers[0] = fixtureStrokes(1, 4);
  std::string old = buildLegacyNote(path_, "QV_FILE_VER_20200006", {page});
  old.replace(4, 20, "QV_FILE_VER_20210009");
  QvCommon common;
  EXPECT_GT(cutAndRecover(path_, old, [&] { QvfileUpdate().update_file_v7(&common, path_, "none"); },
                          "line-eraser upgrade step"),
            50u);
}

TEST_F(RecoveryTest, TitleStrokeUpgradeCutsAreRecovered) {
  for (bool titles : {true, false}) {
    SCOPED_TRACE(titles ? "titles" : "no title");
    FixtureOptions o;
    o.pages = 2;
    o.strokes = 3;
    o.titlesAndLinks = titles;
    o.oldPageBitmaps = true;
    o.version = "QV_FILE_VER_20210010";
    const std::string old = buildFixtureNote(path_, o);
    QvCommon common;
    EXPECT_GT(cutAndRecover(path_, old, [&] { QvfileUpdate().update_file_v8(&common, path_, "none"); },
                            "title-stroke upgrade step"),
              titles ? 50u : 3u);
  }
}

TEST_F(RecoveryTest, MarkUpgradeStepCutsAreRecovered) {
  LegacyPage first;
  first.layers[0] = fixtureStrokes(1, 3);
  for (TrailContainer& t : first.layers[0]) t.layer = 0;
  LegacyPage fifth = first;
  fifth.number = 5;
  const struct {
    const char* version;
    int step;
  } cases[] = {{"QV_FILE_VER_20200002", 1}, {"QV_FILE_VER_20200003", 2}, {"QV_FILE_VER_20200005", 3},
               {"QV_FILE_VER_20200006", 4}, {"QV_FILE_VER_20200007", 5}, {"QV_FILE_VER_20200008", 6},
               {"QV_FILE_VER_20210009", 7}, {"QV_FILE_VER_20220011", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string old;
    if (c.step <= 4) {
      old = buildLegacyNote(path_, c.version, {first, fifth}, "mark");
    } else if (c.step <= 7) {
      old = buildLegacyNote(path_, "QV_FILE_VER_20200006", {first, fifth}, "mark");
      old.replace(4, 20, c.version);
    } else {
      FixtureOptions o;
      o.tag = "mark";
      o.pages = 2;
      o.strokes = 3;
      o.allLayers = false;
      o.version = c.version;
      old = buildFixtureNote(path_, o);
    }
    QvCommon common;
    EXPECT_GT(cutAndRecover(path_, old,
                            [&] {
                              QvfileUpdate u;
                              switch (c.step) {
                                case 1: u.update_markfile_v1(&common, path_); break;
                                case 2: u.update_markfile_v2(&common, path_); break;
                                case 3: u.update_markfile_v3(&common, path_); break;
                                case 4: u.update_markfile_v4(&common, path_); break;
                                case 5: u.update_markfile_v5(&common, path_); break;
                                case 6: u.update_markfile_v6(&common, path_, "none"); break;
                                case 7: u.update_markfile_v7(&common, path_, "none"); break;
                                default: u.update_markfile_v9(&common, path_, "none"); break;
                              }
                            },
                            "mark upgrade step"),
              30u);
  }
}

TEST_F(RecoveryTest, OldestFormatUpgradeCutsAreRecovered) {
  OldestPage page;
  page.number = 3;
  page.frame = oldestWhiteFrame();
  oldestFillRect(page.frame, 100, 200, 80, 40, kOldBlack);
  OldestPage empty;
  empty.number = 4;
  const std::string old = buildOldestNote(path_, {page, empty});
  QvCommon common;
  MACHINETYPE = 4;  // file and folder syncs the cuts can see
  // This upgrade refuses to start beside a side file: every run starts from
  // the old file alone, as after a recovery, not beside the last run's.
  auto upgrade = [&] {
    std::remove((path_ + ".update").c_str());
    QvfileUpdate().upgrade_non_q_format_file(&common, path_);
  };
  // The finished upgrade's file; the old format has no digest of its own, so
  // it is compared byte for byte.
  writeBytes(path_, old);
  upgrade();
  ASSERT_TRUE(verify_file_useful(path_, false));
  const std::vector<std::string> upgraded = noteDigest(path_);
  // Each run gives the new file a fresh file id.
  auto withoutFileModule = [](std::vector<std::string> digest) {
    digest.erase(std::remove_if(digest.begin(), digest.end(),
                                [](const std::string& d) { return d.rfind("FILE_FEATURE:", 0) == 0; }),
                 digest.end());
    return digest;
  };
  testsupport::TempDir scratch;
  int asOld = 0;
  int asNew = 0;
  const size_t cuts = runCrashCuts(path_, old, upgrade, [&](const CutPoint& cut) {
    const std::string copy = scratch.file("copy.note");
    for (const char* suffix : {"", ".defrag", ".update", ".repair"}) {
      std::remove((copy + suffix).c_str());
      if (pathExists(path_ + suffix)) writeBytes(copy + suffix, fileBytes(path_ + suffix));
    }
    ASSERT_TRUE(PennibrixApi().qv_recovery_file(copy)) << "cut at op " << cut.op << " byte " << cut.bytes;
    for (const char* suffix : {".defrag", ".update", ".repair"}) EXPECT_FALSE(pathExists(copy + suffix)) << suffix;
    if (fileBytes(copy) == old) {
      ++asOld;
      return;
    }
    ++asNew;
    EXPECT_TRUE(verify_file_useful(copy, false)) << "cut at op " << cut.op << " byte " << cut.bytes;
    EXPECT_EQ(withoutFileModule(upgraded), withoutFileModule(noteDigest(copy)))
        << "cut at op " << cut.op << " byte " << cut.bytes;
  });
  std::printf("oldest-format upgrade: %zu cut points, %d as the old file, %d as the new one\n", cuts, asOld, asNew);
  EXPECT_GT(cuts, 20u);
  EXPECT_GT(asOld, 0);
}
