// Stroke journal replay after a crash: the journal's new strokes of the page
// of its last stroke are applied and saved, the journal removed. A journal
// cut at any byte of an append replays exactly its whole entries; bad
// journals leave the note file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"

using namespace notetest;

namespace {

TrailContainer pen(int number, int x, int page = 1, int layer = 0) {
  TrailContainer t = testsupport::penStroke({{x, 100}, {x + 30, 130}}, 1404, 1872, 1, 0, 1, 300);
  t.m_trailNumInPage = number;
  t.pageNum = page;
  t.layer = layer;
  return t;
}

class JournalReplayTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    note_ = dir_.file("a.note");
    FixtureOptions options;
    options.pages = 2;
    options.firstPageStrokes = 0;
    options.strokes = 0;
    options.allLayers = false;
    noteBytes_ = buildFixtureNote(note_, options);
    journal_ = dir_.file("a.tmp");
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }
  void journalOf(const std::vector<TrailContainer>& trails) {
    QvCommon writer;
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, note_, 1, trails, journal_));
  }
  std::vector<int> pageNumbers(int page) {
    std::vector<TrailContainer> back;
    EXPECT_EQ(QvfileLoad().get_page_trails(back, note_, page), 0);
    std::vector<int> numbers;
    for (const TrailContainer& t : back) numbers.push_back(t.m_trailNumInPage);
    return numbers;
  }
  bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  bool replay() {
    QvCommon common;
    return QvfileChange().load_notedata_from_tmpfile(&common, note_, journal_);
  }

  std::string note_;
  std::string noteBytes_;
  std::string journal_;
};

TEST_F(JournalReplayTest, NewStrokesOfTheLastPageAreSaved) {
  journalOf({pen(1, 100, 2), pen(1, 100), pen(2, 200), pen(3, 300, 1, 1)});
  ASSERT_TRUE(replay());
  EXPECT_EQ(pageNumbers(1), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(pageNumbers(2).empty());  // another page: not applied
  EXPECT_FALSE(exists(journal_));
}

TEST_F(JournalReplayTest, StrokesThePageHoldsAreNotAppliedAgain) {
  std::vector<TrailContainer> held = {pen(1, 100), pen(2, 200)};
  DIRTYDATA dirty{};
  ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, held, dirty, false), 0);
  journalOf({pen(1, 100), pen(2, 200)});
  ASSERT_TRUE(replay());
  EXPECT_EQ(pageNumbers(1), (std::vector<int>{1, 2}));
  EXPECT_FALSE(exists(journal_));
}

TEST_F(JournalReplayTest, BackgroundLayerStrokeIsReadButNotApplied) {
  journalOf({pen(1, 100), pen(2, 200, 1, 4)});
  ASSERT_TRUE(replay());
  EXPECT_EQ(pageNumbers(1), (std::vector<int>{1}));
}

TEST_F(JournalReplayTest, LastStrokeWithoutPageKeepsFileAndJournal) {
  journalOf({pen(1, 100), pen(2, 200, 0)});
  const std::string journal = testsupport::readFile(journal_);
  EXPECT_TRUE(replay());
  EXPECT_EQ(testsupport::readFile(note_), noteBytes_);
  EXPECT_EQ(testsupport::readFile(journal_), journal);
}

TEST_F(JournalReplayTest, MissingJournalIsAnEmptyOne) {
  EXPECT_TRUE(replay());
  EXPECT_EQ(testsupport::readFile(note_), noteBytes_);
}

TEST_F(JournalReplayTest, RandomBytesLeaveTheNoteAlone) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(1 + rng() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    if (round % 2 == 0) bytes[2] = bytes[3] = 0;  // a small length: a record to decode
    writeBytes(journal_, bytes);
    EXPECT_TRUE(replay()) << round;
    EXPECT_EQ(testsupport::readFile(note_), noteBytes_) << round;
  }
}

TEST_F(JournalReplayTest, JournalFromADeviceOfAnotherPageSize) {
  // Written on a 1920-wide device ("T7") for this 1404-wide note.
  MACHINETYPE = 5;
  TrailContainer t = testsupport::penStroke({{192, 192}, {384, 384}}, 1920, 2560, 1, 0, 1, 300);
  t.m_trailNumInPage = 1;
  t.pageNum = 1;
  journalOf({t});
  MACHINETYPE = 4;
  ASSERT_TRUE(replay());
  std::vector<TrailContainer> back;
  ASSERT_EQ(QvfileLoad().get_page_trails(back, note_, 1), 0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].m_points.size(), 2u);
}

TEST_F(JournalReplayTest, MarkReplayTakesTheGivenPageAndMainLayer) {
  journalOf({pen(1, 100), pen(2, 200, 1, 1), pen(3, 300, 2)});
  QvCommon common;
  ASSERT_TRUE(QvfileChange().load_markdata_from_tmpfile(&common, note_, journal_, 1));
  EXPECT_EQ(pageNumbers(1), (std::vector<int>{1}));
  EXPECT_FALSE(exists(journal_));
}

// A crash in the middle of an append, at every byte: the process dies there,
// nothing after the cut happens (not even the cut back). The replay then
// brings back exactly the strokes whose entries were whole, in order.
TEST_F(JournalReplayTest, CrashCutAtEveryByteOfAnAppend) {
  journalOf({pen(1, 100)});
  const std::string firstBatch = testsupport::readFile(journal_);
  const std::vector<TrailContainer> batch = {pen(2, 200), pen(3, 300)};
  std::vector<size_t> ends = {firstBatch.size()};
  for (const TrailContainer& t : batch) ends.push_back(ends.back() + 4 + get_trail_size(t));
  const size_t total = ends.back() - firstBatch.size();

  struct Cut {
    size_t allowed = 0;
    size_t written = 0;
    bool tripped = false;
  };
  static Cut cut;
  size_t checked = 0;
  for (size_t b = 0; b < total; ++b) {
    writeBytes(note_, noteBytes_);
    writeBytes(journal_, firstBatch);
    cut = Cut{b, 0, false};
    qv_set_io_seam([](QvIoOp op, size_t bytes) -> size_t {
      if (cut.tripped) return 0;
      if (op != QvIoOp::Write) return bytes;
      if (cut.written + bytes <= cut.allowed) {
        cut.written += bytes;
        return bytes;
      }
      cut.tripped = true;
      return cut.allowed - cut.written;
    });
    QvCommon writer;
    EXPECT_FALSE(qv_trail_operate().save_trails_to_tmpfile(&writer, note_, 1, batch, journal_));
    qv_set_io_seam(nullptr);
    ASSERT_EQ(testsupport::readFile(journal_).size(), firstBatch.size() + b);

    ASSERT_TRUE(replay()) << "cut at byte " << b;
    std::vector<int> expected;
    for (size_t i = 0; i < ends.size(); ++i) {
      if (ends[i] <= firstBatch.size() + b) expected.push_back(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(pageNumbers(1), expected) << "cut at byte " << b;
    ++checked;
  }
  EXPECT_EQ(checked, total);
}

}  // namespace
