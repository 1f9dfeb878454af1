// Stroke journal replay after a crash: the journal's new strokes of the page
// of its last stroke are applied and saved, the journal removed. A journal
// cut at any byte of an append replays exactly its whole entries; bad
// journals leave the note file as it was. A replay of a long journal cut at
// any durable step and run again at the next open gives the page one uncut
// replay gives, on notes and on marks.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_trail.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/durable_write_fixture.h"
#include "support/journal_entries.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

TrailContainer pen(int number, int x, int page = 1, int layer = 0) {
  TrailContainer t = testsupport::penStroke({{x, 100}, {x + 30, 130}}, 1404, 1872, 1, 0, 1, 300);
  t.m_trailNumInPage = number;
  t.pageNum = page;
  t.layer = layer;
  return t;
}

// A note or mark of two pages whose page 1 holds no strokes.
void buildEmptyFirstPage(const std::string& path, bool mark, bool allLayers) {
  FixtureOptions options;
  options.tag = mark ? "mark" : "note";
  options.pages = 2;
  options.firstPageStrokes = 0;
  options.strokes = 0;
  options.titlesAndLinks = false;
  options.allLayers = allLayers;
  buildFixtureNote(path, options);
}

// The replay the natives run: the mark replay on page 1, or the note replay.
bool replayJournal(bool mark, const std::string& note, const std::string& journal) {
  QvCommon common;
  return mark ? QvfileChange().load_markdata_from_tmpfile(&common, note, journal, 1)
              : QvfileChange().load_notedata_from_tmpfile(&common, note, journal);
}

class JournalReplayTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    note_ = dir_.file("a.note");
    noteBytes_ = buildNote();
    journal_ = dir_.file("a.tmp");
  }
  // A note of two pages without strokes, of `version` (empty: the current
  // one); its bytes.
  std::string buildNote(const std::string& version = "") {
    FixtureOptions options;
    options.pages = 2;
    options.firstPageStrokes = 0;
    options.strokes = 0;
    options.allLayers = false;
    options.version = version;
    return buildFixtureNote(note_, options);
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

// ---- Journaled numbers and pages at the int limit: each case is replayed,
// journaled again as the crash left it and replayed again; both replays leave
// the same page.

TEST_F(JournalReplayTest, JournaledNumbersReplayTwiceToTheSamePage) {
  struct Case {
    const char* name;
    std::vector<int> held;  // numbers of the strokes the saved page holds
    std::vector<int> journal;
    std::vector<int> expected;
    const char* log;  // a line the first replay writes, or null
  };
  const int kMax = INT_MAX;
  const std::vector<Case> cases = {
      {"the int limit is a number intake gives", {}, {1, kMax}, {1, kMax}, nullptr},
      {"nothing is added past the limit", {}, {kMax, 3}, {kMax}, "no free stroke number above 2147483647"},
      {"a page at the limit holds the journal", {1, kMax}, {5, 9}, {1, kMax}, nullptr},
      {"0 and below are numbered from 1", {}, {0, -5, INT_MIN}, {1, 2, 3}, nullptr},
      {"above a page of negative numbers", {-7}, {-3, 4}, {-7, 1, 4}, nullptr},
      {"an ordinary journal keeps its numbers", {1, 2}, {2, 5, 9}, {1, 2, 5, 9}, nullptr},
  };
  for (const Case& c : cases) {
    writeBytes(note_, noteBytes_);
    std::vector<TrailContainer> held;
    for (size_t i = 0; i < c.held.size(); ++i) held.push_back(pen(c.held[i], 100 + 60 * static_cast<int>(i)));
    if (!held.empty()) {
      DIRTYDATA dirty{};
      ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, held, dirty, false), 0) << c.name;
    }
    std::vector<TrailContainer> entries;
    for (size_t i = 0; i < c.journal.size(); ++i) {
      entries.push_back(pen(c.journal[i], 100 + 60 * static_cast<int>(i), 1));
    }
    std::remove(journal_.c_str());
    journalOf(entries);
    const std::string journal = testsupport::readFile(journal_);
    for (int round = 1; round <= 2; ++round) {
      testsupport::FileLogCapture log;
      ASSERT_TRUE(replay()) << c.name << " replay " << round;
      EXPECT_EQ(pageNumbers(1), c.expected) << c.name << " replay " << round;
      if (c.log != nullptr && round == 1) {
        EXPECT_TRUE(log.contains(c.log)) << c.name;
      }
      writeBytes(journal_, journal);
    }
  }
}

// A note older than the palette change keeps its layers in the old palette,
// and its page loader decodes them so: a replay writes the redrawn layer as
// that loader reads it, each pixel as the nearest level the old palette
// shows, so a second replay of the same journal (which draws nothing new)
// and a plain page save leave the main layer's pixels as the first replay
// left them. A note of the current version shows the same strokes in every
// gray.
TEST_F(JournalReplayTest, ReplaysIntoANoteOfTheOldPaletteKeepItsLayer) {
  const auto mainLayer = [&]() {
    QvCommon c;
    c.init_layer_cimage("MAINLAYER", 4, 1000, false);
    EXPECT_EQ(QvfileLoad().load_note_page(&c, note_, 1, "MAINLAYER", 1000, 4, false), 0);
    const CIMAGE* image = c.MAINLAYERCIMAGE;
    return std::vector<unsigned char>(image->p, image->p + static_cast<size_t>(image->widthStep) * image->height);
  };
  // Two flat gray strokes beside an anti-aliased black one, whose edges hold
  // many grays.
  std::vector<TrailContainer> strokes;
  const int colours[] = {0x30, 0x50, 0};
  for (int n = 1; n <= 3; ++n) {
    TrailContainer t = testsupport::penStroke({{200 * n, 100}, {200 * n + 60, 300}, {200 * n + 10, 500}}, 1404, 1872, 1,
                                              colours[n - 1], n == 3 ? 3 : 1, 600);
    t.m_trailNumInPage = n;
    t.pageNum = 1;
    strokes.push_back(t);
  }
  std::vector<unsigned char> current;
  for (const std::string version : {"", "QV_FILE_VER_20230014"}) {
    SCOPED_TRACE(version.empty() ? "current version" : version);
    buildNote(version);
    std::remove(journal_.c_str());
    journalOf(strokes);
    const std::string journal = testsupport::readFile(journal_);
    ASSERT_TRUE(replay());
    const std::vector<unsigned char> first = mainLayer();
    writeBytes(journal_, journal);
    ASSERT_TRUE(replay());
    EXPECT_EQ(pageNumbers(1), (std::vector<int>{1, 2, 3}));
    const std::vector<unsigned char> second = mainLayer();
    ASSERT_EQ(second.size(), first.size());
    size_t changed = 0;
    for (size_t i = 0; i < first.size(); ++i) changed += first[i] != second[i];
    EXPECT_EQ(changed, 0u) << "pixels the second replay changed";
    // A plain save of the loaded page.
    QvCommon c;
    c.init_layer_cimage("MAINLAYER", 4, 1000, false);
    ASSERT_EQ(QvfileLoad().load_note_page(&c, note_, 1, "MAINLAYER", 1000, 4, false), 0);
    ASSERT_TRUE(QvfileChange().save_note_page(&c, note_, 1, "MAINLAYER", c.PAGETRAILS, 4, 1000, true));
    EXPECT_TRUE(mainLayer() == first);
    if (version.empty()) {
      current = first;
      EXPECT_GT(std::count_if(current.begin(), current.end(), [](unsigned char v) { return v != 0 && v != 255; }), 1000);
      continue;
    }
    // Each pixel is a level of the old palette nearest to the current
    // note's pixel.
    const std::vector<int> levels = {0x00, 0x01, 0x9D, 0x9E, 0xC9, 0xCA, 0xFE, 0xFF};
    ASSERT_EQ(first.size(), current.size());
    size_t far = 0;
    for (size_t i = 0; i < first.size(); ++i) {
      int nearest = 256;
      for (int level : levels) nearest = std::min(nearest, std::abs(level - current[i]));
      const bool isLevel = std::find(levels.begin(), levels.end(), first[i]) != levels.end();
      far += !isLevel || std::abs(first[i] - current[i]) != nearest;
    }
    EXPECT_EQ(far, 0u) << "pixels not the nearest old level";
  }
}

// Page strokes without stored outlines meet a journaled eraser: it takes the
// stroke it took when it was written, on the first replay and on a second
// one of the same journal (the first one's save stores the outlines).
class JournalEraserReplayTest : public DurableWriteTest {
 protected:
  void TearDown() override {
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }
  void build(bool mark) {
    mark_ = mark;
    note_ = dir_.file(mark ? "a.mark" : "a.note");
    journal_ = dir_.file("a.tmp");
    buildEmptyFirstPage(note_, mark, false);
    // Strokes 1, 2 and 3 as a page save without a drawing stores them.
    std::vector<TrailContainer> held = {pen(1, 100), pen(2, 300), pen(3, 700)};
    for (const TrailContainer& t : held) ASSERT_TRUE(t.m_contoursSrc.empty());
    DIRTYDATA dirty{};
    ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, held, dirty, false), 0);
    noteBytes_ = testsupport::readFile(note_);
  }
  bool replay() { return replayJournal(mark_, note_, journal_); }
  std::vector<int> pageNumbers() {
    std::vector<TrailContainer> back;
    EXPECT_EQ(QvfileLoad().get_page_trails(back, note_, 1), 0);
    std::vector<int> numbers;
    for (const TrailContainer& t : back) numbers.push_back(t.m_trailNumInPage);
    return numbers;
  }

  bool mark_ = false;
  std::string note_;
  std::string noteBytes_;
  std::string journal_;
};

TEST_F(JournalEraserReplayTest, EraserTakesTheSameStrokesOnEveryReplay) {
  // The erasers as intake journals them: each over stroke 3 (at (700, 100)),
  // listing what it erased.
  auto onPage = [](TrailContainer t, int number) {
    t.m_trailNumInPage = number;
    t.pageNum = 1;
    t.layer = 0;
    t.m_controlNums = {3};
    return t;
  };
  const cv::Point a(700, 100);
  const std::vector<std::pair<const char*, TrailContainer>> erasers = {
      {"area eraser",
       onPage(testsupport::penStroke({a + cv::Point(-60, -60), a + cv::Point(100, -60), a + cv::Point(100, 100),
                                      a + cv::Point(-60, 100), a + cv::Point(-60, -60)},
                                     1404, 1872, 3, 0, 1, 300),
              1001)},
      {"line eraser", onPage(testsupport::penStroke({a + cv::Point(-40, -40), a + cv::Point(70, 70)}, 1404, 1872, 1,
                                                    255, 1, 6000),
                             1001)},
  };
  for (bool mark : {true, false}) {
    build(mark);
    for (const auto& e : erasers) {
      const char* what = mark ? "mark" : "note";
      writeBytes(note_, noteBytes_);
      std::remove(journal_.c_str());
      QvCommon writer;
      ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, note_, 1, {pen(1000, 1000, 1), e.second},
                                                            journal_));
      const std::string journal = testsupport::readFile(journal_);
      ASSERT_TRUE(replay()) << what << " " << e.first;
      const std::vector<int> first = pageNumbers();
      EXPECT_EQ(first, (std::vector<int>{1, 2, 1000})) << what << " " << e.first;
      writeBytes(journal_, journal);
      ASSERT_TRUE(replay()) << what << " " << e.first;
      EXPECT_EQ(pageNumbers(), first) << what << " " << e.first << " replayed again";
    }
  }
}

// A journaled eraser's page size is outside input: one with a side longer
// than any page image's makes no eraser image (counted from the image log)
// and erases nothing, so the replay gives the page the journal gives without
// it, on every replay; an INT_MIN stroke under a line eraser stays as it was.
TEST_F(JournalEraserReplayTest, ErasersOfPageSizesLongerThanAnyPageEraseNothing) {
  const cv::Point a(700, 100);
  struct Case {
    const char* name;
    TrailContainer eraser;
    cv::Size size;
  };
  const std::vector<Case> cases = {
      {"byte line eraser",
       testsupport::penStroke({a + cv::Point(-40, -40), a + cv::Point(70, 70)}, 1404, 1872, 1, 255, 1, 6000),
       {12000, 12000}},
      {"packed line eraser",
       testsupport::penStroke({a + cv::Point(-40, -40), a + cv::Point(70, 70)}, 1404, 1872, 1, 255, 3, 6000),
       {12000, 8000}},
      {"area eraser",
       testsupport::penStroke({a + cv::Point(-60, -60), a + cv::Point(100, -60), a + cv::Point(100, 100),
                               a + cv::Point(-60, 100), a + cv::Point(-60, -60)},
                              1404, 1872, 3, 0, 1, 300),
       {12000, 12000}},
      {"rubber", testsupport::penStroke({a + cv::Point(-40, -40), a, a + cv::Point(70, 70)}, 1404, 1872, 9, 0, 1, 300),
       {12000, 12000}},
  };
  const uint8_t logFlag = g_logCimageOpFlag;
  g_logCimageOpFlag = 1;
  for (bool mark : {true, false}) {
    build(mark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mark ? "mark " : "note ") + c.name);
      writeBytes(note_, noteBytes_);
      std::remove(journal_.c_str());
      TrailContainer eraser = c.eraser;
      eraser.m_trailNumInPage = 1001;
      eraser.pageNum = 1;
      eraser.m_controlNums = {3};
      eraser.m_redrawWidth = c.size.width;
      eraser.m_redrawHeight = c.size.height;
      QvCommon writer;
      ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, note_, 1, {pen(1000, 1000, 1), eraser}, journal_));
      std::vector<JournalEntry> entries;
      ASSERT_TRUE(journalEntries(testsupport::readFile(journal_), entries));
      ASSERT_EQ(entries.size(), 2u);
      ASSERT_EQ(cv::Size(entries[1].trail.m_redrawWidth, entries[1].trail.m_redrawHeight), c.size);
      const std::string journal = testsupport::readFile(journal_);
      for (int run = 0; run < 2; ++run) {
        writeBytes(journal_, journal);
        testsupport::FileLogCapture log;
        platform::logCaptureBegin();
        ASSERT_TRUE(replay()) << run;
        const int images = testsupport::androidLogCount("func eraseTrail") +
                           testsupport::androidLogCount("func rubberEraseTrailsAndSetTrailStatus") +
                           testsupport::androidLogCount("func gridLineEraseTrailsAndSetTrailStatus");
        platform::logCaptureEnd();
        EXPECT_EQ(images, 0) << run;
        EXPECT_TRUE(log.contains("is larger than any page, nothing erased")) << run;
        EXPECT_EQ(pageNumbers(), (std::vector<int>{1, 2, 3, 1000})) << run;
      }
    }
  }
  g_logCimageOpFlag = logFlag;
}

TEST_F(JournalEraserReplayTest, ALineEraserLeavesAStrokeNumberedIntMinAsItWas) {
  for (bool mark : {true, false}) {
    SCOPED_TRACE(mark ? "mark" : "note");
    build(mark);
    std::vector<TrailContainer> held = {pen(INT_MIN, 700), pen(2, 300)};
    DIRTYDATA dirty{};
    ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, held, dirty, false), 0);
    std::remove(journal_.c_str());
    const cv::Point a(700, 100);
    TrailContainer eraser =
        testsupport::penStroke({a + cv::Point(-40, -40), a + cv::Point(70, 70)}, 1404, 1872, 1, 255, 3, 6000);
    eraser.m_trailNumInPage = 1001;
    eraser.pageNum = 1;
    eraser.m_controlNums = {3};
    QvCommon writer;
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, note_, 1, {eraser}, journal_));
    testsupport::FileLogCapture log;
    ASSERT_TRUE(replay());
    EXPECT_EQ(pageNumbers(), (std::vector<int>{INT_MIN, 2}));
    EXPECT_TRUE(log.contains("cannot be listed as cut"));
  }
}

}  // namespace

// ---- A replay cut at every step, then run again at the next open

namespace {

const char* const kLayerNames[4] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};
constexpr int kW = 1404;
constexpr int kH = 1872;

// A day of writing on page 1, as the note application drives the engine:
// ink on the layers, the three erasers and lasso moves. Every batch goes
// through the stroke transforms and is journaled as stroke intake does; the
// lasso moves change the page in memory only. The page is saved once
// early on (which removes the journal) and never again.
class WritingSession {
 public:
  WritingSession(const std::string& note, const std::string& journal, bool mark)
      : note_(note), journal_(journal), mark_(mark), rng_(mark ? 11 : 5) {
    common_.ROTATION_TYPE = 1000;
    layers_ = mark ? 1 : 4;
    EXPECT_EQ(QvfileLoad().load_note_page(&common_, note_, 1, layerSeq(), 1000, 4, false), 0);
  }

  std::string layerSeq() const { return mark_ ? "MAINLAYER" : "MAINLAYER,LAYER1,LAYER2,LAYER3,BGLAYER"; }

  // `saved` strokes saved into the note, then `actions` batches journaled.
  void write(int saved, int actions) {
    for (int i = 0; i < saved; ++i) take(ink(layer()), false);
    EXPECT_TRUE(QvfileChange().save_note_page(&common_, note_, 1, layerSeq(), common_.PAGETRAILS, 4, 1000, true));
    for (int i = 0; i < actions; ++i) {
      const int l = layer();
      switch (i % 16) {
        case 5:
          take(areaEraser(l), true);
          break;
        case 9:
          take(rubber(l), true);
          break;
        case 13:
          take(lineEraser(l), true);
          break;
        case 15:
          moveSome(l);
          break;
        default:
          take(ink(l), true);
      }
    }
    // The journal ends in entries the save drops: a stroke and the area
    // eraser that takes it, after a line eraser through another stroke.
    const cv::Point p = spot();
    const cv::Point q = spot();
    take(onPage(testsupport::penStroke({p, p + cv::Point(40, 30)}, kW, kH, 1, 0, 1, 300), 0), true);
    take(onPage(testsupport::penStroke({q, q + cv::Point(200, 0)}, kW, kH, 1, 0, 1, 300), 0), true);
    take(onPage(testsupport::penStroke({q + cv::Point(100, -60), q + cv::Point(100, 60)}, kW, kH, 1, 255, 1, 800), 0),
         true);
    take(areaEraserAt(p - cv::Point(60, 60), 0), true);
  }
  int lassoMoves() const { return moves_; }

 private:
  int layer() { return layers_ == 1 ? 0 : static_cast<int>(rng_() % 4); }
  cv::Point spot() { return cv::Point(100 + static_cast<int>(rng_() % 1100), 100 + static_cast<int>(rng_() % 1600)); }
  TrailContainer onPage(TrailContainer t, int l) {
    t.pageNum = 1;
    t.layer = l;
    return t;
  }
  TrailContainer ink(int l) {
    cv::Point p = spot();
    std::vector<cv::Point> points;
    for (int k = 0; k < 4; ++k) {
      points.push_back(p);
      p += cv::Point(static_cast<int>(rng_() % 60) - 10, static_cast<int>(rng_() % 60) - 10);
    }
    return onPage(testsupport::penStroke(points, kW, kH, 1, 0, 1, 300), l);
  }
  TrailContainer areaEraser(int l) { return areaEraserAt(spot(), l); }
  TrailContainer areaEraserAt(cv::Point p, int l) {
    return onPage(testsupport::penStroke({p, p + cv::Point(220, 0), p + cv::Point(220, 220), p + cv::Point(0, 220), p},
                                         kW, kH, 3, 0, 1, 300),
                  l);
  }
  TrailContainer rubber(int l) {
    const cv::Point p = spot();
    return onPage(testsupport::penStroke({p, p + cv::Point(120, 90), p + cv::Point(240, 40)}, kW, kH, 9, 0, 1, 3000),
                  l);
  }
  TrailContainer lineEraser(int l) {
    const cv::Point p = spot();
    return onPage(testsupport::penStroke({p, p + cv::Point(150, 150), p + cv::Point(300, 60)}, kW, kH, 1, 255, 1, 800),
                  l);
  }
  void take(TrailContainer t, bool journal) {
    std::vector<TrailContainer> batch = {std::move(t)};
    std::vector<int> codes;
    qv_trail_operate operate;
    const int l = batch[0].layer;
    std::vector<TrailContainer> result =
        operate.transform_trails(&common_, batch, kLayerNames[l], codes, note_, 1, 4, 1000);
    if (journal) {
      EXPECT_TRUE(operate.save_trails_to_tmpfile(&common_, note_, 1, result, journal_));
    }
  }
  // A lasso move of up to five live ink strokes of the layer.
  void moveSome(int l) {
    std::vector<int32_t> numbers;
    common_.REGIONALTRAILS.clear();
    for (auto it = common_.PAGETRAILS.rbegin(); it != common_.PAGETRAILS.rend() && numbers.size() < 5; ++it) {
      if (it->layer != l || it->m_trailStatus != 0 || it->penType != 1 || it->penColor == 255) continue;
      numbers.push_back(it->m_trailNumInPage);
      common_.REGIONALTRAILS.push_back(*it);
    }
    if (numbers.empty()) return;
    common_.REGIONAL_LASSO_TRAIL = generate_control_trail(0, 0, 1, kLayerNames[l], numbers);
    common_.REGIONALLAYER = kLayerNames[l];
    common_.REGIONALROTATIONTYPE = 1000;
    CIMAGE* image = common_.determine_cimage(kLayerNames[l], 4, 1000);
    if (common_.REFUNDCIMAGE == nullptr) common_.REFUNDCIMAGE = kelvoCreateImage(image->width, image->height, 1, 255);
    copy_cimage(image, common_.REFUNDCIMAGE, 0);
    LassoOperate op;
    op.sFilePath = note_;
    op.ipage = 1;
    op.slayer = kLayerNames[l];
    op.operation = 1;
    const cv::Point p = spot();
    op.rect = cv::Rect(p.x, p.y, 160, 120);
    EXPECT_TRUE(QvlassoProcess().qv_lasso_process(&common_, op));
    ++moves_;
  }

  std::string note_;
  std::string journal_;
  bool mark_;
  std::mt19937 rng_;
  int layers_ = 4;
  int moves_ = 0;
  QvCommon common_;
};

// What the file holds of page 1: its stroke records and its layers.
struct PageState {
  std::vector<std::string> strokes;
  std::vector<std::vector<unsigned char>> layers;
};

class JournalReplayCutTest : public DurableWriteTest {
 protected:
  void TearDown() override {
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }

  // Writes the note, runs the session and keeps the crash state: the note
  // and the journal as the killed application left them.
  void crashAfterSession(bool mark, int saved, int actions) {
    mark_ = mark;
    note_ = dir_.file(mark ? "a.mark" : "a.note");
    journal_ = dir_.file("a.tmp");
    buildEmptyFirstPage(note_, mark, !mark);
    WritingSession session(note_, journal_, mark);
    session.write(saved, actions);
    moves_ = session.lassoMoves();
    noteBytes_ = testsupport::readFile(note_);
    journalBytes_ = testsupport::readFile(journal_);
  }
  bool replay() { return replayJournal(mark_, note_, journal_); }
  // The next open after a crash: the recovery native, then the replay when
  // a journal is there.
  void nextOpen() {
    EXPECT_TRUE(PennibrixApi().qv_recovery_file(note_));
    struct stat st {};
    if (stat(journal_.c_str(), &st) == 0) {
      EXPECT_TRUE(replay());
    }
  }
  // The line eraser lists the strokes it cut in the order its worker
  // threads met them: the list is compared as a set.
  PageState page() {
    const PageReadBack back = readPage(note_, 1, kW, kH);
    EXPECT_EQ(back.code, 0);
    std::vector<TrailContainer> strokes;
    for (std::string record : back.strokes) {
      strokes.emplace_back();
      EXPECT_EQ(data_to_trail(reinterpret_cast<unsigned char*>(&record[0]), static_cast<int>(record.size()),
                              strokes.back()),
                0);
      std::sort(strokes.back().m_controlNums.begin(), strokes.back().m_controlNums.end());
    }
    return PageState{strokeBytes(strokes), back.layers};
  }
  void restoreCrashState() {
    writeBytes(note_, noteBytes_);
    writeBytes(journal_, journalBytes_);
  }

  // Replays once uncut, then cuts the replay at every durable operation
  // (a block write also in its middle), opens again and compares with the
  // uncut page.
  void cutEverywhere(const char* what) {
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(journalEntries(journalBytes_, entries));
    ASSERT_EQ(entries.back().trail.penType, 3) << "the journal ends in an area eraser";
    static std::vector<std::pair<QvIoOp, size_t>> ops;
    ops.clear();
    restoreCrashState();
    qv_set_io_seam([](QvIoOp op, size_t bytes) {
      ops.emplace_back(op, bytes);
      return bytes;
    });
    ASSERT_TRUE(replay());
    qv_set_io_seam(nullptr);
    const PageState uncut = page();
    ASSERT_FALSE(uncut.strokes.empty());

    struct Cut {
      size_t op;
      size_t bytes;
    };
    std::vector<Cut> cuts;
    for (size_t i = 0; i < ops.size(); ++i) {
      cuts.push_back({i, 0});
      if (ops[i].first == QvIoOp::Write && ops[i].second > 64) cuts.push_back({i, ops[i].second / 2});
    }
    static Cut cut;
    static size_t seen;
    static bool tripped;
    size_t runs = 1;
    size_t compared = 0;
    for (const Cut& c : cuts) {
      restoreCrashState();
      cut = c;
      seen = 0;
      tripped = false;
      qv_set_io_seam([](QvIoOp, size_t bytes) -> size_t {
        if (tripped) return 0;
        if (seen++ < cut.op) return bytes;
        tripped = true;
        return cut.bytes;
      });
      replay();
      qv_set_io_seam(nullptr);
      nextOpen();
      runs += 2;
      const PageState again = page();
      EXPECT_EQ(again.strokes.size(), uncut.strokes.size()) << what << " cut at op " << c.op << " byte " << c.bytes;
      EXPECT_TRUE(again.strokes == uncut.strokes) << what << " cut at op " << c.op << " byte " << c.bytes;
      EXPECT_TRUE(again.layers == uncut.layers) << what << " cut at op " << c.op << " byte " << c.bytes;
      compared += again.strokes.size();
      struct stat st {};
      EXPECT_NE(stat(journal_.c_str(), &st), 0) << what << " cut at op " << c.op;
    }
    std::printf("%s: %zu journal entries (%d lasso moves between them), %zu cuts, %zu replays, %zu strokes compared\n",
                what, entries.size(), moves_, cuts.size(), runs, compared);
  }

  bool mark_ = false;
  std::string note_;
  std::string journal_;
  std::string noteBytes_;
  std::string journalBytes_;
  int moves_ = 0;
};

TEST_F(JournalReplayCutTest, NoteReplayCutAtEveryStepGivesTheUncutPage) {
  crashAfterSession(false, 30, 400);
  cutEverywhere("note replay");
}

TEST_F(JournalReplayCutTest, MarkReplayCutAtEveryStepGivesTheUncutPage) {
  crashAfterSession(true, 20, 300);
  cutEverywhere("mark replay");
}

}  // namespace
