// The stroke journal writer: [u32 length][record] entries appended in batch
// order, erasers that erased nothing left out, the file frame of the page,
// every tenth append synced, and a failed append cut back to its last whole
// entry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/durable_write_fixture.h"
#include "support/journal_entries.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"

using namespace notetest;

namespace {

// Three points whose x values start at x and step by 40, so strokes given different x values do
// not lie on each other. The number and page 1 are set by hand because the journal tests recognise
// their entries by them.
TrailContainer pen(int number, int x) {
  TrailContainer t = testsupport::penStroke({{x, 100}, {x + 40, 140}, {x + 80, 120}}, 1404, 1872, 1, 0, 3, 300);
  t.m_trailNumInPage = number;
  t.pageNum = 1;
  return t;
}

class JournalWriterTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    note_ = dir_.file("a.note");
    FixtureOptions options;
    options.firstPageStrokes = 0;
    buildFixtureNote(note_, options);
    journal_ = dir_.file("journal/a.tmp");
    common_.ROTATION_TYPE = 1000;
  }
  void TearDown() override {
    // One test installs a seam that captures a local counter by reference. It has to be gone
    // before anything else does I/O, or it would write to a variable that no longer exists.
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }
  // Each call uses a fresh qv_trail_operate, so whatever must last from one append to the next,
  // such as the sync counter, has to live in common_.
  bool append(const std::vector<TrailContainer>& trails, const std::string& journal) {
    return qv_trail_operate().save_trails_to_tmpfile(&common_, note_, 1, trails, journal);
  }
  bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  std::string note_;
  std::string journal_;
  QvCommon common_;
};

TEST_F(JournalWriterTest, PathsThatKeepNoJournal) {
  for (const std::string path : {std::string(), std::string("NULL"), std::string("nullptr")}) {
    EXPECT_TRUE(append({pen(1, 100)}, path)) << path;
  }
  // The skipped calls report success but are not counted as appends, so they do not bring the next
  // sync closer.
  EXPECT_EQ(common_.TMPFILE_SYNC_COUNT, 0);
  // "null" is an ordinary relative name.
  const std::string lower = dir_.file("null");
  EXPECT_TRUE(append({pen(1, 100)}, lower));
  EXPECT_TRUE(exists(lower));
}

TEST_F(JournalWriterTest, EraserThatErasedNothingIsNotWritten) {
  TrailContainer eraser = pen(1, 100);
  // The pen type makes this an eraser, and without erased numbers in m_controlNums it is dropped.
  // With nothing left to write the append still succeeds, and the journal file is not even
  // created.
  eraser.penType = 3;
  EXPECT_TRUE(append({eraser}, journal_));
  EXPECT_FALSE(exists(journal_));
}

TEST_F(JournalWriterTest, EntriesInBatchOrderWithTheirLengths) {
  TrailContainer eraser = pen(3, 300);
  // Colour 255 turns an ordinary pen into an eraser. This one names stroke 1 as erased, so unlike
  // the idle one below it must be written.
  eraser.penColor = 255;
  eraser.m_controlNums = {1};
  TrailContainer idle = pen(6, 600);
  idle.penType = 9;  // area eraser that erased nothing
  ASSERT_TRUE(append({eraser, pen(4, 400), idle, pen(5, 500)}, journal_));
  ASSERT_TRUE(append({pen(7, 700)}, journal_));
  std::vector<JournalEntry> got;
  ASSERT_TRUE(journalEntries(testsupport::readFile(journal_), got));
  ASSERT_EQ(got.size(), 4u);
  const int numbers[] = {3, 4, 5, 7};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].trail.m_trailNumInPage, numbers[i]);
    EXPECT_EQ(got[i].trail.pageNum, 1);
    // The stored length is that of the record alone and does not count its own four bytes.
    EXPECT_EQ(static_cast<int>(got[i].length), get_trail_size(got[i].trail));
  }
  EXPECT_EQ(got[0].trail.m_controlNums, std::vector<int>{1});
}

TEST_F(JournalWriterTest, StrokesAreScaledToTheFilePage) {
  // The device is a 1404-wide page, the file's pages are 1920 wide ("T7").
  FixtureOptions options;
  options.firstPageStrokes = 0;
  options.machine = "T7";
  buildFixtureNote(note_, options);
  MACHINETYPE = 4;
  TrailContainer t = pen(1, 100);
  t.m_contoursSrc = {{cv::Point2f(140.4f, 14.04f)}};
  ASSERT_TRUE(append({t}, journal_));
  std::vector<JournalEntry> got;
  ASSERT_TRUE(journalEntries(testsupport::readFile(journal_), got));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_FALSE(got[0].trail.m_contoursSrc.empty());
  // The file page is wider by 1920 / 1404, so x = 140.4 becomes 192.
  EXPECT_NEAR(got[0].trail.m_contoursSrc[0][0].x, 140.4f * 1920 / 1404, 0.01);
}

TEST_F(JournalWriterTest, EveryTenthAppendIsSynced) {
  int syncs = 0;
  // The seam only counts. Handing back the byte count it was given lets the operation go through
  // unchanged.
  qv_set_io_seam([&](QvIoOp op, size_t bytes) -> size_t {
    if (op == QvIoOp::Sync) ++syncs;
    return bytes;
  });
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(append({pen(i, 10 * i)}, journal_));
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(common_.TMPFILE_SYNC_COUNT, 9);
  ASSERT_TRUE(append({pen(10, 100)}, journal_));
  EXPECT_GT(syncs, 0);
  // The tenth append syncs and sets the counter back to 0, so the next nine go without a sync
  // again.
  EXPECT_EQ(common_.TMPFILE_SYNC_COUNT, 0);
}

TEST_F(JournalWriterTest, FailedAppendIsCutBackToTheLastWholeEntry) {
  ASSERT_TRUE(append({pen(1, 100)}, journal_));
  const std::string before = testsupport::readFile(journal_);
  // Each write of the second batch fails in turn: the first two entries
  // would stay whole when the third fails, but nothing torn is left.
  for (int nth = 0; nth < 6; ++nth) {
    // Every pass starts from the same one-entry journal, otherwise entries kept by the pass before
    // would add to the count below.
    writeBytes(journal_, before);
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_FALSE(append({pen(2, 200), pen(3, 300), pen(4, 400)}, journal_)) << nth;
    qv_set_io_seam(nullptr);
    std::vector<JournalEntry> got;
    EXPECT_TRUE(journalEntries(testsupport::readFile(journal_), got)) << "torn journal after failing write " << nth;
    // An entry takes two writes, its length and its record. With nth = 3 the record of the second
    // new entry fails: the first new entry stays, the second is cut off, and 1 + 3 / 2 = 2 entries
    // remain.
    EXPECT_EQ(got.size(), 1u + nth / 2) << nth;
  }
}

TEST_F(JournalWriterTest, UnreadableNoteFails) {
  EXPECT_FALSE(qv_trail_operate().save_trails_to_tmpfile(&common_, dir_.file("none.note"), 1, {pen(1, 1)}, journal_));
  // A note that cannot be read must fail the call without leaving an empty or partial journal
  // behind.
  EXPECT_FALSE(exists(journal_));
}

}  // namespace
