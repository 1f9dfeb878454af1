// Durable writes: the checked write, the stream finisher, syncs, renames and
// removes, and the stream holder.
#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "support/test_support.h"

using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

int g_systemSyncs = 0;
void countingSync() { ++g_systemSyncs; }

class DurableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    g_systemSyncs = 0;
    qv_set_system_sync(countingSync);
  }
  void TearDown() override { qv_set_system_sync(nullptr); }

  void writeFile(const std::string& path, const std::string& bytes) {
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
  }
  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  TempDir dir_;
};

}  // namespace

TEST_F(DurableTest, WriteModes) {
  const std::string path = dir_.file("a");
  FILE* fp = fopen(path.c_str(), "wb+");
  ASSERT_NE(fp, nullptr);
  FileLogCapture log;
  EXPECT_FALSE(qvfwrite("x", 1, 1, fp, QV_WRITE_APPEND));  // fresh empty file
  EXPECT_TRUE(log.contains("file handle position is less than or equal to 0"));
  EXPECT_TRUE(qvfwrite("hello", 5, 1, fp, QV_WRITE_AT_START));
  EXPECT_FALSE(qvfwrite("x", 1, 1, fp, QV_WRITE_AT_START));  // stands at 5
  EXPECT_TRUE(log.contains("file handle position is not equal to 0"));
  EXPECT_TRUE(qvfwrite("!", 1, 1, fp, QV_WRITE_APPEND));
  EXPECT_FALSE(qvfwrite("?", 1, 1, fp, 3));
  EXPECT_FALSE(qvfwrite(nullptr, 1, 1, fp, QV_WRITE_ANYWHERE));
  EXPECT_TRUE(log.contains("ptr is nullptr"));
  fseek(fp, 0, SEEK_SET);
  EXPECT_TRUE(qvfwrite("H", 1, 1, fp, QV_WRITE_ANYWHERE));
  fclose(fp);
  EXPECT_EQ(readFile(path), "Hello!");
  FILE* none = nullptr;
  EXPECT_FALSE(qvfwrite("x", 1, 1, none, QV_WRITE_ANYWHERE));
  EXPECT_TRUE(log.contains("stream is nullptr"));
}

TEST_F(DurableTest, TwoGibLimit) {
  const std::string path = dir_.file("big");
  FILE* fp = fopen(path.c_str(), "wb+");
  ASSERT_NE(fp, nullptr);
  FileLogCapture log;
  ASSERT_EQ(fseeko(fp, 0x7FFFFFFE, SEEK_SET), 0);
  EXPECT_FALSE(qvfwrite("ab", 2, 1, fp, QV_WRITE_APPEND));  // would end at 0x80000000
  EXPECT_TRUE(log.contains("file will larger than 2G"));
  EXPECT_FALSE(qvfwrite("a", 1, 2, fp, QV_WRITE_APPEND));   // size x count counts
  EXPECT_TRUE(qvfwrite("a", 1, 1, fp, QV_WRITE_APPEND));    // ends at 0x7FFFFFFF
  EXPECT_FALSE(qvfwrite("a", static_cast<size_t>(-1), 2, fp, QV_WRITE_ANYWHERE));  // no overflow
  fclose(fp);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0x7FFFFFFF);
}

TEST_F(DurableTest, FinishStream) {
  FILE* none = nullptr;
  EXPECT_TRUE(qvfff(none, true, true, true));
  const std::string path = dir_.file("f");
  FILE* fp = fopen(path.c_str(), "wb");
  fputs("abc", fp);
  EXPECT_TRUE(qvfff(fp, true, true, false));
  EXPECT_NE(fp, nullptr);  // kept open
  fputs("d", fp);
  EXPECT_TRUE(qvfff(fp, true, true, true));
  EXPECT_EQ(fp, nullptr);
  EXPECT_EQ(readFile(path), "abcd");
  EXPECT_EQ(g_systemSyncs, 0);
}

TEST_F(DurableTest, FailingFlushStillCloses) {
  // /dev/full accepts buffered bytes and fails the flush with ENOSPC.
  FILE* fp = fopen("/dev/full", "wb");
  ASSERT_NE(fp, nullptr);
  setvbuf(fp, nullptr, _IOFBF, 64);
  fputc('x', fp);
  FileLogCapture log;
  EXPECT_FALSE(qvfff(fp, true, true, false));
  EXPECT_EQ(fp, nullptr);
  EXPECT_TRUE(log.contains("fflush failed, errno=28, errmsg="));
  EXPECT_EQ(g_systemSyncs, 0);
}

TEST_F(DurableTest, SyncModes) {
  const std::string path = dir_.file("s");
  writeFile(path, "abc");
  FILE* fp = fopen(path.c_str(), "rb+");
  {
    FileLogCapture log;
    EXPECT_TRUE(qvsync(fileno(fp)));
    EXPECT_EQ(g_systemSyncs, 0);
    EXPECT_TRUE(log.contains("fsync cost time: file:"));
    EXPECT_TRUE(log.contains(" dir:"));
  }
  {
    MACHINETYPE = 3;
    FileLogCapture log;
    EXPECT_TRUE(qvsync(fileno(fp)));
    EXPECT_EQ(g_systemSyncs, 1);
    EXPECT_TRUE(log.contains("sync cost time: "));
    EXPECT_FALSE(log.contains("fsync cost time"));
    MACHINETYPE = 5;
    EXPECT_TRUE(qvsync(-1));  // no descriptor: system-wide sync
    EXPECT_EQ(g_systemSyncs, 2);
  }
  fclose(fp);
  MACHINETYPE = 4;
  EXPECT_TRUE(qvsync(path));
  EXPECT_EQ(g_systemSyncs, 2);
  EXPECT_TRUE(qvsync(dir_.file("missing")));  // a failed open falls back to the system sync
  EXPECT_EQ(g_systemSyncs, 3);
  MACHINETYPE = 2;
  EXPECT_TRUE(qvsync(path));
  EXPECT_EQ(g_systemSyncs, 4);
}

TEST_F(DurableTest, FailedFsyncFallsBackToSystemSync) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // fsync of a pipe fails with EINVAL
  FileLogCapture log;
  EXPECT_FALSE(qvsync(fds[1]));
  EXPECT_EQ(g_systemSyncs, 1);
  EXPECT_TRUE(log.contains("fsync file failed, errno=22, errmsg="));
  EXPECT_TRUE(log.contains("sync cost time: "));
  close(fds[0]);
  close(fds[1]);
}

TEST_F(DurableTest, SyncParentDir) {
  double ms = -1.0;
  EXPECT_TRUE(qvsync_parent_dir("", &ms));
  EXPECT_GE(ms, 0.0);
  EXPECT_TRUE(qvsync_parent_dir("bare-name", nullptr));  // the current folder
  EXPECT_TRUE(qvsync_parent_dir("/x", nullptr));         // the root folder
  EXPECT_TRUE(qvsync_parent_dir(dir_.file("x"), nullptr));
  FileLogCapture log;
  ms = -1.0;
  EXPECT_FALSE(qvsync_parent_dir(dir_.file("no/such/x"), &ms));
  EXPECT_GE(ms, 0.0);
  EXPECT_TRUE(log.contains("open parent dir failed, path=" + dir_.file("no/such")));
  EXPECT_FALSE(qvsync_parent_dir_by_fd(-1, nullptr));
}

TEST_F(DurableTest, SyncParentDirByFd) {
  const std::string path = dir_.file("p");
  writeFile(path, "x");
  FILE* fp = fopen(path.c_str(), "rb");
  double ms = -1.0;
  EXPECT_TRUE(qvsync_parent_dir_by_fd(fileno(fp), &ms));
  EXPECT_GE(ms, 0.0);
  fclose(fp);
}

TEST_F(DurableTest, RenameReplacesTarget) {
  const std::string from = dir_.file("from");
  const std::string to = dir_.file("to");
  writeFile(from, "new");
  writeFile(to, "old");
  EXPECT_TRUE(qvrename(from.c_str(), to.c_str()));
  EXPECT_FALSE(exists(from));
  EXPECT_EQ(readFile(to), "new");
  EXPECT_EQ(g_systemSyncs, 0);
}

TEST_F(DurableTest, RenameMissingSourceKeepsTarget) {
  const std::string to = dir_.file("to");
  writeFile(to, "old");
  FileLogCapture log;
  EXPECT_FALSE(qvrename(dir_.file("none").c_str(), to.c_str()));
  EXPECT_TRUE(log.contains("qvrename: old file not exist. path:" + dir_.file("none")));
  EXPECT_EQ(readFile(to), "old");
}

// How qvrename_noreplace finds the file system: a rename that refuses, no
// such rename but links, or neither (FUSE).
enum class NoReplaceWay { kInRename, kByLink, kNoLink };

const char* wayName(NoReplaceWay way) {
  return way == NoReplaceWay::kInRename ? "in one step" : way == NoReplaceWay::kByLink ? "by link" : "no link";
}

void setWay(NoReplaceWay way) {
  qv_set_rename_noreplace_refusals(way == NoReplaceWay::kInRename ? 0 : EINVAL,
                                   way == NoReplaceWay::kNoLink ? EPERM : 0);
}

// qvrename_noreplace on the file system of `way`; `err` is its errno.
bool renameNoReplaceOn(NoReplaceWay way, const std::string& from, const std::string& to, int& err) {
  setWay(way);
  errno = 0;
  const bool renamed = qvrename_noreplace(from.c_str(), to.c_str());
  err = errno;
  setWay(NoReplaceWay::kInRename);
  return renamed;
}

constexpr const char* kNoLinkLine = "qvrename_noreplace: no rename that refuses and no link here";

// The rename that never replaces, in one step, by a link and where neither
// is there: a target path with nothing at it gets the file (synced as
// qvrename syncs, and by a link only once its folder is synced); anything
// else there is kept as it was, with the source, and the call fails with
// EEXIST, also for what appears there just before the rename acts.
TEST_F(DurableTest, RenameWithoutReplacingKeepsWhatIsThere) {
  enum class At { kNothing, kFile, kDanglingLink, kFolder, kMadeJustBefore };
  for (NoReplaceWay way : {NoReplaceWay::kInRename, NoReplaceWay::kByLink, NoReplaceWay::kNoLink}) {
    for (At at : {At::kNothing, At::kFile, At::kDanglingLink, At::kFolder, At::kMadeJustBefore}) {
      const std::string tag = std::to_string(static_cast<int>(at)) + std::to_string(static_cast<int>(way));
      SCOPED_TRACE(tag + " " + wayName(way));
      const std::string from = dir_.file("from" + tag);
      const std::string to = dir_.file("to" + tag);
      writeFile(from, "new");
      if (at == At::kFile) writeFile(to, "old");
      if (at == At::kDanglingLink) {
        ASSERT_EQ(symlink(dir_.file("none").c_str(), to.c_str()), 0);
      }
      if (at == At::kFolder) {
        ASSERT_EQ(mkdir(to.c_str(), 0755), 0);
      }
      std::vector<QvIoOp> seen;
      qv_set_io_seam([&](QvIoOp op, size_t bytes) {
        seen.push_back(op);
        if (op == QvIoOp::Rename && at == At::kMadeJustBefore) writeFile(to, "old");
        return bytes;
      });
      FileLogCapture log;
      int err = 0;
      const bool renamed = renameNoReplaceOn(way, from, to, err);
      qv_set_io_seam(nullptr);
      // Said only of a rename that happened, after the check.
      EXPECT_EQ(log.contains(kNoLinkLine), way == NoReplaceWay::kNoLink && at == At::kNothing);
      if (at == At::kNothing) {
        EXPECT_TRUE(renamed);
        EXPECT_FALSE(exists(from));
        EXPECT_EQ(readFile(to), "new");
        // By a link, the folder sync between the link and the removal of
        // the old name comes first.
        std::vector<QvIoOp> want = {QvIoOp::Rename, QvIoOp::Sync};
        if (way == NoReplaceWay::kByLink) want.push_back(QvIoOp::Sync);
        EXPECT_EQ(seen, want);
        EXPECT_TRUE(log.contains("fsync cost time: file:"));
        continue;
      }
      EXPECT_FALSE(renamed);
      EXPECT_EQ(err, EEXIST);
      EXPECT_TRUE(log.contains("Failed to rename file.errno:17,errmsg:"));
      EXPECT_EQ(seen, std::vector<QvIoOp>{QvIoOp::Rename});
      EXPECT_EQ(readFile(from), "new");
      struct stat st {};
      ASSERT_EQ(lstat(to.c_str(), &st), 0);
      if (at == At::kDanglingLink) {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
      }
      if (at == At::kFolder) {
        EXPECT_TRUE(S_ISDIR(st.st_mode));
      }
      if (at == At::kFile || at == At::kMadeJustBefore) {
        EXPECT_EQ(readFile(to), "old");
      }
    }
  }
  EXPECT_EQ(g_systemSyncs, 0);
  // A missing source, and a rename the seam refuses, change nothing.
  const std::string to = dir_.file("kept");
  FileLogCapture log;
  errno = 0;
  EXPECT_FALSE(qvrename_noreplace(dir_.file("none").c_str(), to.c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(log.contains("qvrename_noreplace: old file not exist. path:" + dir_.file("none")));
  EXPECT_FALSE(log.contains("qvrename: old file not exist."));
  const std::string from = dir_.file("refused");
  writeFile(from, "x");
  qv_set_io_seam([](QvIoOp, size_t) -> size_t { return 0; });
  EXPECT_FALSE(qvrename_noreplace(from.c_str(), to.c_str()));
  qv_set_io_seam(nullptr);
  EXPECT_TRUE(log.contains("Failed to rename file.errno:5,errmsg:"));
  EXPECT_TRUE(exists(from));
  EXPECT_FALSE(exists(to));
}

// Where the file system has no links, whichever refusal it answers with,
// the file is renamed once the name is checked free, and one line says so.
TEST_F(DurableTest, RenameWithoutReplacingOnAFileSystemWithoutLinks) {
  for (int linkErrno : {EPERM, EOPNOTSUPP, EXDEV}) {
    SCOPED_TRACE(linkErrno);
    const std::string from = dir_.file("from" + std::to_string(linkErrno));
    const std::string to = dir_.file("to" + std::to_string(linkErrno));
    writeFile(from, "new");
    qv_set_rename_noreplace_refusals(EINVAL, linkErrno);
    FileLogCapture log;
    const bool renamed = qvrename_noreplace(from.c_str(), to.c_str());
    qv_set_rename_noreplace_refusals(0, 0);
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(readFile(to), "new");
    EXPECT_EQ(log.count(kNoLinkLine), 1);
    EXPECT_TRUE(log.contains(to));
  }
  // A link refused for another reason is no such file system: nothing moves.
  const std::string from = dir_.file("from");
  writeFile(from, "new");
  qv_set_rename_noreplace_refusals(EINVAL, EACCES);
  FileLogCapture log;
  errno = 0;
  EXPECT_FALSE(qvrename_noreplace(from.c_str(), dir_.file("to").c_str()));
  EXPECT_EQ(errno, EACCES);
  qv_set_rename_noreplace_refusals(0, 0);
  EXPECT_FALSE(log.contains(kNoLinkLine));
  EXPECT_EQ(readFile(from), "new");
  EXPECT_FALSE(exists(dir_.file("to")));
}

// By a link, the old name goes only once the new one is durable: the
// folder is synced while both names are there, and when that sync fails
// the new name goes again and the file stays where it was.
TEST_F(DurableTest, RenameByLinkSyncsTheFolderBeforeTheOldNameGoes) {
  const std::string from = dir_.file("from");
  const std::string to = dir_.file("to");
  for (bool syncFails : {false, true}) {
    SCOPED_TRACE(syncFails ? "sync fails" : "sync succeeds");
    writeFile(from, "new");
    int syncs = 0;
    bool bothAtFirstSync = false;
    qv_set_io_seam([&](QvIoOp op, size_t bytes) -> size_t {
      if (op != QvIoOp::Sync) return bytes;
      if (++syncs == 1) bothAtFirstSync = exists(from) && exists(to);
      return syncFails ? 0 : bytes;
    });
    qv_set_rename_noreplace_by_link(true);
    const bool renamed = qvrename_noreplace(from.c_str(), to.c_str());
    qv_set_rename_noreplace_by_link(false);
    qv_set_io_seam(nullptr);
    EXPECT_TRUE(bothAtFirstSync);
    EXPECT_EQ(renamed, !syncFails);
    EXPECT_EQ(exists(from), syncFails);
    EXPECT_EQ(exists(to), !syncFails);
    std::remove(to.c_str());
  }
  // On a machine that syncs the whole system, that sync stands there.
  MACHINETYPE = 3;
  writeFile(from, "new");
  qv_set_rename_noreplace_by_link(true);
  EXPECT_TRUE(qvrename_noreplace(from.c_str(), to.c_str()));
  qv_set_rename_noreplace_by_link(false);
  EXPECT_EQ(g_systemSyncs, 2);  // the folder, then the file
}

// Only a regular file is moved: anything else at the old name stays there,
// the new name is not made, and the refusal has its errno and a log line,
// at once (no retries of a reopen of the moved name).
TEST_F(DurableTest, RenameWithoutReplacingMovesOnlyARegularFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    int err;
  };
  const std::string file = dir_.file("a file");
  writeFile(file, "x");
  const std::vector<Case> cases = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, EINVAL},
      {"socket",
       [](const std::string& p) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(p.size(), sizeof addr.sun_path);
         std::strcpy(addr.sun_path, p.c_str());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         close(fd);
       },
       EINVAL},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, EISDIR},
      {"dangling link", [&](const std::string& p) { ASSERT_EQ(symlink(dir_.file("none").c_str(), p.c_str()), 0); },
       ELOOP},
      {"link to a file", [&](const std::string& p) { ASSERT_EQ(symlink(file.c_str(), p.c_str()), 0); }, ELOOP},
  };
  for (NoReplaceWay way : {NoReplaceWay::kInRename, NoReplaceWay::kByLink, NoReplaceWay::kNoLink}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + wayName(way));
      const std::string from = dir_.file("s" + std::to_string(static_cast<int>(way)));
      const std::string to = dir_.file("t" + std::to_string(static_cast<int>(way)));
      c.make(from);
      struct stat before {};
      ASSERT_EQ(lstat(from.c_str(), &before), 0);
      FileLogCapture log;
      int err = 0;
      const bool renamed = renameNoReplaceOn(way, from, to, err);
      EXPECT_FALSE(renamed);
      EXPECT_EQ(err, c.err);
      EXPECT_TRUE(log.contains("rename refused, "));
      EXPECT_TRUE(log.contains(" where a file is meant:" + from));
      EXPECT_FALSE(log.contains("open file after rename error"));
      struct stat after {};
      ASSERT_EQ(lstat(from.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_FALSE(exists(to));
      struct stat st {};
      EXPECT_NE(lstat(to.c_str(), &st), 0);
      if (S_ISDIR(after.st_mode)) {
        rmdir(from.c_str());
      } else {
        unlink(from.c_str());
      }
    }
  }
  EXPECT_EQ(g_systemSyncs, 0);
  EXPECT_EQ(readFile(file), "x");
}

TEST_F(DurableTest, RenameSyncFileRetries) {
  FileLogCapture log;
  EXPECT_FALSE(rename_sync_file(dir_.file("none").c_str()));
  EXPECT_EQ(g_systemSyncs, 5);
  EXPECT_EQ(log.count("open file after rename error, sync..."), 5);
  EXPECT_TRUE(log.contains("open file failed-----" + dir_.file("none") + " errno:2"));
  const std::string path = dir_.file("ok");
  writeFile(path, "x");
  EXPECT_TRUE(rename_sync_file(path.c_str()));
  EXPECT_EQ(g_systemSyncs, 5);
}

TEST_F(DurableTest, Remove) {
  EXPECT_TRUE(qvremove(dir_.file("none").c_str()));
  const std::string path = dir_.file("r");
  writeFile(path, "x");
  EXPECT_TRUE(qvremove(path.c_str()));
  EXPECT_FALSE(exists(path));
  MACHINETYPE = 3;
  writeFile(path, "x");
  EXPECT_TRUE(qvremove(path.c_str()));
  EXPECT_EQ(g_systemSyncs, 0);  // no sync at all on other machine types
}

TEST_F(DurableTest, QvFileHolder) {
  QVFILE empty;
  EXPECT_TRUE(empty.close(true, true, true));
  const std::string path = dir_.file("h");
  writeFile(path, "abc");
  QVFILE file;
  EXPECT_FALSE(file.open(dir_.file("none").c_str(), "rb+", true, true, true));
  EXPECT_EQ(file.stream(), nullptr);
  ASSERT_TRUE(file.open(path.c_str(), "rb+", false, true, true));
  EXPECT_FALSE(file.flushFlag());
  EXPECT_TRUE(file.syncFlag());
  EXPECT_TRUE(file.closeFlag());
  fseek(file.stream(), 0, SEEK_END);
  EXPECT_TRUE(qvfwrite("d", 1, 1, file.stream(), QV_WRITE_APPEND));
  EXPECT_TRUE(file.close(true, true, true));
  EXPECT_EQ(file.stream(), nullptr);
  EXPECT_FALSE(file.flushFlag());
  EXPECT_FALSE(file.syncFlag());
  EXPECT_TRUE(file.closeFlag());
  EXPECT_EQ(readFile(path), "abcd");
}

TEST_F(DurableTest, QvFileDestructionFinishesStream) {
  const std::string path = dir_.file("d");
  writeFile(path, "abc");
  {
    QVFILE file;
    ASSERT_TRUE(file.open(path.c_str(), "rb+", true, false, true));
    fseek(file.stream(), 0, SEEK_END);
    fputs("e", file.stream());
  }
  EXPECT_EQ(readFile(path), "abce");
}

TEST_F(DurableTest, SlowWriteWarning) {
  // A write is timed only around fwrite; a normal write logs no warning.
  const std::string path = dir_.file("w");
  FILE* fp = fopen(path.c_str(), "wb");
  FileLogCapture log;
  platform::logCaptureBegin();
  EXPECT_TRUE(qvfwrite("abc", 3, 1, fp, QV_WRITE_ANYWHERE));
  platform::logCaptureEnd();
  EXPECT_FALSE(log.contains("write speed is slow"));
  EXPECT_EQ(testsupport::androidLogCount("write speed is slow"), 0);
  fclose(fp);
}

// The test seam under the durable operations: a write lets through the bytes
// the seam allows (they reach the file) and fails; other kinds fail unseen.
TEST_F(DurableTest, IoSeamCutsWritesAndRefusesOperations) {
  const std::string path = dir_.file("seam");
  writeFile(path, "head");
  FILE* fp = fopen(path.c_str(), "rb+");
  ASSERT_NE(fp, nullptr);
  fseek(fp, 0, SEEK_END);
  std::vector<QvIoOp> seen;
  qv_set_io_seam([&seen](QvIoOp op, size_t bytes) -> size_t {
    seen.push_back(op);
    return op == QvIoOp::Write ? (bytes > 3 ? 3 : bytes) : 0;
  });
  EXPECT_TRUE(qvfwrite("ab", 2, 1, fp, QV_WRITE_APPEND));
  EXPECT_FALSE(qvfwrite("cdefg", 5, 1, fp, QV_WRITE_APPEND));
  EXPECT_FALSE(qvsync(fileno(fp)));
  fclose(fp);
  EXPECT_EQ(readFile(path), "headabcde");
  const std::string other = dir_.file("other");
  writeFile(other, "x");
  EXPECT_FALSE(qvrename(other.c_str(), path.c_str()));
  EXPECT_FALSE(qvremove(other.c_str()));
  EXPECT_FALSE(qvtruncate(path, 4));
  EXPECT_TRUE(exists(other));
  EXPECT_EQ(readFile(path), "headabcde");
  qv_set_io_seam(nullptr);
  const std::vector<QvIoOp> want = {QvIoOp::Write,  QvIoOp::Write,  QvIoOp::Sync,
                                    QvIoOp::Remove, QvIoOp::Remove, QvIoOp::Truncate};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(qvtruncate(path, 4));
  EXPECT_EQ(readFile(path), "head");
  EXPECT_FALSE(qvtruncate(path, -1));
  EXPECT_FALSE(qvtruncate(dir_.file("missing"), 0));
}
