// Repair from an earlier tail and valid-page extraction: cut-off saves and
// torn indexes brought back to the previous state, the backward search of
// tail tags, refusals, restores byte for byte, leftover copies; page modules
// found by their marker and listed in a new index.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_repair.h"
#include "support/durable_write_fixture.h"
#include "support/note_digest.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"

using namespace notetest;

namespace {

class RepairTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    side_ = path_ + ".repair";
    FixtureOptions o;
    o.pages = 2;
    o.strokes = 4;
    old_ = buildFixtureNote(path_, o);
    digest_ = noteDigest(path_);
    // A second save: a page setter appends a module, an index and a tail.
    ASSERT_TRUE(QvfileChange().set_page_recogn_language(path_, 1, "de"));
    saved_ = fileBytes(path_);
  }
  std::string path_;
  std::string side_;
  std::string old_;
  std::string saved_;
  std::vector<std::string> digest_;
};

}  // namespace

TEST_F(RepairTest, SaveCutOffBeforeItsTailGoesBackToThePreviousSave) {
  // The blocks of a third save, without its tail: the file ends in them.
  std::string cut = saved_ + le32(40) + std::string(40, 'z') + "tai";
  writeBytes(path_, cut);
  ASSERT_FALSE(verify_file_useful(path_, false));
  ASSERT_TRUE(QvFileRepair::repair_qv_file(path_));
  const std::string repaired = fileBytes(path_);
  EXPECT_EQ(repaired.size(), cut.size());
  EXPECT_EQ(repaired.substr(repaired.size() - 8), saved_.substr(saved_.size() - 8));
  EXPECT_EQ(QvfileLoad().get_page_recogn_language(path_, 1), "de");
  EXPECT_FALSE(pathExists(side_));
}

TEST_F(RepairTest, TornLastIndexFallsBackToTheTailBeforeIt) {
  // The last tail is intact but its index is damaged.
  std::string torn = saved_;
  const uint32_t indexSite = static_cast<uint8_t>(torn[torn.size() - 4]) |
                             (static_cast<uint8_t>(torn[torn.size() - 3]) << 8) |
                             (static_cast<uint8_t>(torn[torn.size() - 2]) << 16);
  torn[indexSite + 4] = '#';
  torn[indexSite] = '\xff';
  writeBytes(path_, torn);
  ASSERT_FALSE(verify_file_useful(path_, false));
  ASSERT_TRUE(QvFileRepair::repair_qv_file(path_));
  EXPECT_EQ(noteDigest(path_), digest_);
  EXPECT_EQ(fileBytes(path_).size(), torn.size());
}

TEST_F(RepairTest, TailTagsAcrossChunksAndTooNearTheEndAreHandled) {
  // The previous tail straddles a 4096-byte chunk boundary counted from the
  // end, and a "tail" in the last 7 bytes has no room for its offset.
  const size_t size = old_.size();
  for (size_t pad = 0; pad < 4; ++pad) {
    SCOPED_TRACE(pad);
    // Bytes after the old tail so that its tag starts 4096 - k before the end.
    const size_t after = 4096 - 2 + pad - 8;
    std::string file = old_ + std::string(after, 'q') + "qqqtail";
    writeBytes(path_, file);
    ASSERT_TRUE(QvFileRepair::repair_qv_file(path_));
    EXPECT_EQ(noteDigest(path_), digest_);
    const std::string now = fileBytes(path_);
    EXPECT_EQ(now.substr(now.size() - 8), old_.substr(size - 8));
  }
}

TEST_F(RepairTest, NoVerifyingTailRestoresTheFileByteForByte) {
  std::string hopeless = saved_;
  // Every tail tag broken.
  for (size_t at = hopeless.find("tail"); at != std::string::npos; at = hopeless.find("tail", at + 1)) {
    hopeless[at] = 'T';
  }
  hopeless += "tail" + le32(999999);
  writeBytes(path_, hopeless);
  EXPECT_FALSE(QvFileRepair::repair_qv_file(path_));
  EXPECT_EQ(fileBytes(path_), hopeless);
  EXPECT_FALSE(pathExists(side_));
}

TEST_F(RepairTest, RefusedFilesAreNotTouched) {
  const std::string cases[] = {"stck" + saved_.substr(4), "noteQV_FILE_VER_20220012" + saved_.substr(24), "x"};
  for (const std::string& bytes : cases) {
    writeBytes(path_, bytes);
    EXPECT_FALSE(QvFileRepair::repair_qv_file(path_));
    EXPECT_EQ(fileBytes(path_), bytes);
    EXPECT_FALSE(pathExists(side_));
  }
  EXPECT_FALSE(QvFileRepair::repair_qv_file(""));
}

TEST_F(RepairTest, LeftoverCopiesAreSettledFirst) {
  // Beside a sound file the copy is stale.
  writeBytes(side_, "stale");
  writeBytes(path_, saved_ + "junk");
  ASSERT_TRUE(QvFileRepair::repair_qv_file(path_));
  EXPECT_FALSE(pathExists(side_));
  // Beside a file an interrupted repair left torn, the copy is put back and
  // repaired.
  std::string torn = saved_ + le32(40) + std::string(40, 'z');
  writeBytes(side_, torn);
  torn.replace(torn.size() - 8, 8, "tailxxxx");
  writeBytes(path_, torn);
  ASSERT_TRUE(QvFileRepair::repair_qv_file(path_));
  EXPECT_EQ(QvfileLoad().get_page_recogn_language(path_, 1), "de");
  EXPECT_FALSE(pathExists(side_));
}

TEST_F(RepairTest, FailedWritesRestoreTheFile) {
  const std::string cut = saved_ + le32(40) + std::string(40, 'z');
  for (QvIoOp kind : {QvIoOp::Write, QvIoOp::Sync, QvIoOp::Remove}) {
    for (int nth : {0, 1, 2, 3}) {
      writeBytes(path_, cut);
      std::remove(side_.c_str());
      failOneOperation(kind, nth);
      const bool ok = QvFileRepair::repair_qv_file(path_);
      qv_set_io_seam(nullptr);
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + "/" + std::to_string(nth));
      if (ok) {
        EXPECT_TRUE(verify_file_useful(path_, false));
        EXPECT_FALSE(pathExists(side_));
      } else if (!pathExists(side_)) {
        EXPECT_EQ(fileBytes(path_), cut);
      } else {
        // The restore itself was cut: the copy holds the file.
        EXPECT_EQ(fileBytes(side_), cut);
      }
    }
  }
}

// ---- Valid-page extraction -------------------------------------------------------------------

TEST_F(RepairTest, ExtractionListsEveryPageModuleInFileOrder) {
  // Header, a file module at 24, then page modules at known places, and
  // junk with no index.
  NoteFileBuilder b("note", "QV_FILE_VER_20230015");
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", "T8"}});
  ASSERT_EQ(file, 24u);
  const uint32_t p1 = b.module({{"PAGESTYLE", "blank"}, {"PAGEID", "A"}});
  b.raw(std::string(5000, 'j'));
  const uint32_t p2 = b.module({{"PAGESTYLE", "blank"}, {"PAGEID", "B"}});
  const uint32_t p3 = b.module({{"PAGESTYLE", "blank"}, {"PAGEID", "C"}});
  b.raw(std::string(20, 'j'));
  const std::string before = b.bytes();
  writeBytes(path_, before);
  std::vector<int64_t> sites;
  ASSERT_TRUE(QvFileRepair::scan_page_offsets_from_file_for_fileversion_15(path_, sites));
  EXPECT_EQ(sites, (std::vector<int64_t>{p1, p2, p3}));
  ASSERT_TRUE(QvFileRepair::extract_valid_pages_from_corrupt_file_for_fileversion_15(path_));
  const std::string after = fileBytes(path_);
  const std::string text = "<PAGE1:" + std::to_string(p1) + "><PAGE2:" + std::to_string(p2) + "><PAGE3:" +
                           std::to_string(p3) + "><FILE_FEATURE:24>";
  EXPECT_EQ(after, before + le32(static_cast<uint32_t>(text.size())) + text + "tail" +
                       le32(static_cast<uint32_t>(before.size())));
  EXPECT_TRUE(verify_file_useful(path_, false));
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  EXPECT_EQ(index.get_total_pages_count(), 3);
}

TEST_F(RepairTest, ExtractionMarkersAtTheEdges) {
  // A marker in the first 4 bytes gives no site; one within the last 14
  // bytes is not searched; a marker across the 4 MiB read boundary is found
  // once.
  std::string bytes = "<PAGESTYLE:x>" + std::string(30, 'a');
  const size_t boundary = 4194304;
  bytes += std::string(boundary - 5 - bytes.size(), 'b');
  const size_t across = bytes.size();
  bytes += "<PAGESTYLE:y>" + std::string(40, 'c') + "<PAGESTYLE:z>";
  writeBytes(path_, bytes);
  std::vector<int64_t> sites;
  ASSERT_TRUE(QvFileRepair::scan_page_offsets_from_file_for_fileversion_15(path_, sites));
  EXPECT_EQ(sites, (std::vector<int64_t>{static_cast<int64_t>(across) - 4}));
  writeBytes(path_, std::string(100, 'n'));
  EXPECT_FALSE(QvFileRepair::extract_valid_pages_from_corrupt_file_for_fileversion_15(path_));
  EXPECT_EQ(fileBytes(path_), std::string(100, 'n'));
  EXPECT_FALSE(QvFileRepair::extract_valid_pages_from_corrupt_file_for_fileversion_15(dir_.file("missing")));
}

TEST_F(RepairTest, ExtractionWriteFailuresAreReportedAndCutBack) {
  NoteFileBuilder b("note", "QV_FILE_VER_20230015");
  b.module({{"FILE_TYPE", "NOTE"}});
  b.module({{"PAGESTYLE", "blank"}});
  b.raw(std::string(20, 'j'));
  for (QvIoOp kind : {QvIoOp::Write, QvIoOp::Sync}) {
    for (int nth : {0, 1, 2, 3}) {
      writeBytes(path_, b.bytes());
      failOneOperation(kind, nth);
      const bool ok = QvFileRepair::extract_valid_pages_from_corrupt_file_for_fileversion_15(path_);
      qv_set_io_seam(nullptr);
      if (kind == QvIoOp::Sync && nth > 0) continue;
      EXPECT_FALSE(ok) << nth;
      EXPECT_EQ(fileBytes(path_), b.bytes()) << nth;
    }
  }
}
