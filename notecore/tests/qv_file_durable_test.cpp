// Durable writes: the checked write, the stream finisher, syncs, renames and
// removes, and the stream holder.
#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// The rename that never replaces, in one step and by a link: a target
// path with nothing at it gets the file (synced as qvrename syncs); anything
// else there is kept as it was, with the source, and the call fails with
// EEXIST, also for what appears there just before the rename acts.
TEST_F(DurableTest, RenameWithoutReplacingKeepsWhatIsThere) {
  enum class At { kNothing, kFile, kDanglingLink, kFolder, kMadeJustBefore };
  for (bool byLink : {false, true}) {
    for (At at : {At::kNothing, At::kFile, At::kDanglingLink, At::kFolder, At::kMadeJustBefore}) {
      const std::string tag = std::to_string(static_cast<int>(at)) + (byLink ? "l" : "r");
      SCOPED_TRACE(tag);
      const std::string from = dir_.file("from" + tag);
      const std::string to = dir_.file("to" + tag);
      writeFile(from, "new");
      if (at == At::kFile) writeFile(to, "old");
      if (at == At::kDanglingLink) ASSERT_EQ(symlink(dir_.file("none").c_str(), to.c_str()), 0);
      if (at == At::kFolder) ASSERT_EQ(mkdir(to.c_str(), 0755), 0);
      std::vector<QvIoOp> seen;
      qv_set_io_seam([&](QvIoOp op, size_t bytes) {
        seen.push_back(op);
        if (op == QvIoOp::Rename && at == At::kMadeJustBefore) writeFile(to, "old");
        return bytes;
      });
      qv_set_rename_noreplace_by_link(byLink);
      FileLogCapture log;
      errno = 0;
      const bool renamed = qvrename_noreplace(from.c_str(), to.c_str());
      const int err = errno;
      qv_set_rename_noreplace_by_link(false);
      qv_set_io_seam(nullptr);
      if (at == At::kNothing) {
        EXPECT_TRUE(renamed);
        EXPECT_FALSE(exists(from));
        EXPECT_EQ(readFile(to), "new");
        EXPECT_EQ(seen, (std::vector<QvIoOp>{QvIoOp::Rename, QvIoOp::Sync}));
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
      if (at == At::kDanglingLink) EXPECT_TRUE(S_ISLNK(st.st_mode));
      if (at == At::kFolder) EXPECT_TRUE(S_ISDIR(st.st_mode));
      if (at == At::kFile || at == At::kMadeJustBefore) EXPECT_EQ(readFile(to), "old");
    }
  }
  EXPECT_EQ(g_systemSyncs, 0);
  // A missing source, and a rename the seam refuses, change nothing.
  const std::string to = dir_.file("kept");
  FileLogCapture log;
  EXPECT_FALSE(qvrename_noreplace(dir_.file("none").c_str(), to.c_str()));
  EXPECT_TRUE(log.contains("qvrename: old file not exist. path:" + dir_.file("none")));
  const std::string from = dir_.file("refused");
  writeFile(from, "x");
  qv_set_io_seam([](QvIoOp, size_t) -> size_t { return 0; });
  EXPECT_FALSE(qvrename_noreplace(from.c_str(), to.c_str()));
  qv_set_io_seam(nullptr);
  EXPECT_TRUE(log.contains("Failed to rename file.errno:5,errmsg:"));
  EXPECT_TRUE(exists(from));
  EXPECT_FALSE(exists(to));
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
