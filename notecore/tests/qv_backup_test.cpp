// Backup copies: kept, refreshed, made anew or restored, and the failures.
#include "qv_backup/qv_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "qv_basic/qv_file.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"

using namespace notetest;

namespace {

class BackupTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    src_ = dir_.file("a.note");
    backup_ = dir_.file("bak/a.note");
    good_ = buildFixtureNote(src_, FixtureOptions());
    FixtureOptions two;
    two.pages = 2;
    other_ = buildFixtureNote(dir_.file("other.note"), two);
  }
  int run() { return qvbackup().generate_backupfile_by_srcfile(src_, backup_); }
  void put(const std::string& path, const std::string& bytes) {
    mkdir(dir_.file("bak").c_str(), 0755);
    writeBytes(path, bytes);
  }
  bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  std::string src_, backup_, good_, other_;
};

// What lies at the source and at the backup before, and what must lie
// there after.
struct BackupCase {
  const char* name;
  enum Content { Missing, Good, Other, SameSizeOther, Damaged } src, backup;
  int code;
  Content srcAfter, backupAfter;
  const char* log;
};

TEST_F(BackupTest, CasesOfSourceAndBackup) {
  const BackupCase cases[] = {
      {"no backup: made, its folder too", BackupCase::Good, BackupCase::Missing, 0, BackupCase::Good,
       BackupCase::Good, "create back file success and useful"},
      {"backup of another size: refreshed", BackupCase::Good, BackupCase::Other, 0, BackupCase::Good,
       BackupCase::Good, " src_file_size:"},
      {"backup of the same size: kept unread", BackupCase::Good, BackupCase::SameSizeOther, 0, BackupCase::Good,
       BackupCase::SameSizeOther, "src file exists and useful"},
      {"damaged source: restored from the backup", BackupCase::Damaged, BackupCase::Other, 0, BackupCase::Other,
       BackupCase::Other, "backup file copy to src file success"},
      {"missing source with a backup: nothing restored", BackupCase::Missing, BackupCase::Other, 4,
       BackupCase::Missing, BackupCase::Other, " remove file failed.errno:"},
      {"unusable backup: replaced", BackupCase::Good, BackupCase::Damaged, 0, BackupCase::Good, BackupCase::Good,
       "create back file success and useful"},
      {"neither", BackupCase::Missing, BackupCase::Missing, 5, BackupCase::Missing, BackupCase::Missing,
       "src file not exist"},
      {"damaged source, no backup", BackupCase::Damaged, BackupCase::Missing, 5, BackupCase::Damaged,
       BackupCase::Missing, "src file not useful"},
  };
  // Same size as the source, other bytes, still sound: the keywords differ.
  FixtureOptions same;
  same.keywordPrefix = "wxyz";
  const std::string sameSize = buildFixtureNote(dir_.file("same.note"), same);
  ASSERT_EQ(sameSize.size(), good_.size());
  ASSERT_NE(sameSize, good_);
  const std::string damaged = good_.substr(0, good_.size() - 3);
  auto bytesOf = [&](BackupCase::Content c) {
    switch (c) {
      case BackupCase::Good: return good_;
      case BackupCase::Other: return other_;
      case BackupCase::SameSizeOther: return sameSize;
      case BackupCase::Damaged: return damaged;
      default: return std::string();
    }
  };
  for (const BackupCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(src_.c_str());
    std::remove(backup_.c_str());
    rmdir(dir_.file("bak").c_str());
    if (c.src != BackupCase::Missing) writeBytes(src_, bytesOf(c.src));
    if (c.backup != BackupCase::Missing) put(backup_, bytesOf(c.backup));
    testsupport::FileLogCapture log;
    EXPECT_EQ(run(), c.code);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(exists(src_), c.srcAfter != BackupCase::Missing);
    EXPECT_EQ(exists(backup_), c.backupAfter != BackupCase::Missing);
    if (c.srcAfter != BackupCase::Missing) {
      EXPECT_EQ(fileBytes(src_), bytesOf(c.srcAfter));
    }
    if (c.backupAfter != BackupCase::Missing) {
      EXPECT_EQ(fileBytes(backup_), bytesOf(c.backupAfter));
    }
  }
}

TEST_F(BackupTest, BackupFolderThatCannotBeMade) {
  writeBytes(dir_.file("bak"), "a file where the folder should be");
  testsupport::FileLogCapture log;
  EXPECT_EQ(run(), 26);
  EXPECT_TRUE(log.contains("create_directories error"));
  EXPECT_EQ(fileBytes(src_), good_);
}

// A full disk during the copy: the copy failure is told, the source stays.
TEST_F(BackupTest, FullDiskDuringTheCopy) {
  qv_set_io_seam_write_errno(ENOSPC);
  failOneOperation(QvIoOp::Write, 0);
  testsupport::FileLogCapture log;
  const int code = run();
  qv_set_io_seam(nullptr);
  qv_set_io_seam_write_errno(EIO);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(log.contains("file copy error.errno:"));
  EXPECT_TRUE(log.contains("No space left on device"));
  EXPECT_EQ(fileBytes(src_), good_);
  EXPECT_TRUE(verify_file_useful(src_, false));
}

// A source that is a folder is not a usable source.
TEST_F(BackupTest, SourceThatIsAFolder) {
  src_ = dir_.file("folder.note");
  mkdir(src_.c_str(), 0755);
  EXPECT_EQ(run(), 5);
}

}  // namespace
