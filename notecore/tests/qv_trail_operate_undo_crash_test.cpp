// Crash cuts of the note-file writes of undo, redo and clean screen: each is
// stopped at every durable operation and inside its writes. Every time the
// old bytes must be untouched and the file must read as a state that some
// complete write left (titles, links, strokes and layer texts each old or
// new), or the reader must report it damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"

using namespace notetest;

namespace {

// The title spans x 100 to 300 and y 300 to 360. The eraser loop of the first test, from (80,280)
// to (320,380), encloses it with 20 pixels to spare, while the link at y 600 stays outside the
// loop.
const cv::Rect kTitle(100, 300, 200, 60);
const cv::Rect kLink(120, 600, 240, 50);

// Copies the bytes of each entry into a new malloc block, in list order, so no two lists share a
// buffer and a call that uses up its list leaves the source's bytes alone.
std::list<RefundEntry> cloneEntries(const std::list<RefundEntry>& entries) {
  std::list<RefundEntry> out;
  for (const RefundEntry& e : entries) {
    unsigned char* data = static_cast<unsigned char*>(malloc(static_cast<size_t>(e.length)));
    std::memcpy(data, e.data, static_cast<size_t>(e.length));
    out.emplace_back(data, e.length);
  }
  return out;
}

// What the file says of page 1.
struct FileState {
  std::vector<cv::Rect> titles;
  std::vector<cv::Rect> links;
  std::vector<std::string> strokes;
  std::string layerSeq;
  bool operator==(const FileState& o) const {
    // Order counts here: the same rectangles or strokes read back in another order make the states
    // unequal.
    return titles == o.titles && links == o.links && strokes == o.strokes && layerSeq == o.layerSeq;
  }
};

class UndoCrashTest : public OpenPageTest {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    MACHINETYPE = 4;
    AnnotatedPage page;
    page.titles = {kTitle};
    page.linksOut = {kLink};
    open(page);
    // Gives the merge test a stroke on layer 1. It is added in memory after open(), so the file
    // does not hold it yet. With n strokes on the page it gets number n + 1.
    TrailContainer layer1 = pageInk({{200, 1600}, {400, 1650}});
    layer1.layer = 1;
    layer1.m_trailNumInPage = static_cast<int>(common_.PAGETRAILS.size()) + 1;
    common_.PAGETRAILS.push_back(layer1);
  }
  void TearDown() override {
    // The seam is cleared here as well, so a test that stops early on a failed ASSERT does not
    // leave its cuts active for the next test.
    qv_set_io_seam(nullptr);
    OpenPageTest::TearDown();
  }

  // The context as it stands, to run the same call again on a fresh one.
  struct Snapshot {
    std::vector<TrailContainer> trails;
    std::vector<unsigned char> mainLayer;
    std::list<RefundEntry> refunds;
    std::list<RefundEntry> restores;
  };
  // Take it before the call under test, because undo, redo and clean screen change the strokes,
  // the image and the lists of common_ in place.
  Snapshot snapshot() {
    return Snapshot{common_.PAGETRAILS, imagePixels(main()), cloneEntries(common_.REFUNDLIST),
                    cloneEntries(common_.RESTORELIST)};
  }
  static void restore(const Snapshot& s, QvCommon& common) {
    common.ROTATION_TYPE = 1000;
    common.PAGETRAILS = s.trails;
    CIMAGE* image = common.determine_cimage("MAINLAYER", 4, 1000);
    std::memcpy(image->p, s.mainLayer.data(), s.mainLayer.size());
    common.SAVE_MAINLAYER = true;
    // Cloned again on each restore, since one snapshot serves every cut and the final uncut run.
    common.REFUNDLIST = cloneEntries(s.refunds);
    common.RESTORELIST = cloneEntries(s.restores);
  }

  // Reads from path_ only and never from common_, so the result is what the disk holds, whatever
  // the context in memory says.
  FileState fileState() {
    FileState s;
    QvfileLoad loader;
    s.titles = loader.get_page_titles_rect(path_, 1);
    s.links = loader.get_page_links_rect(path_, 1, 0);
    const PageReadBack page = readPage(path_, 1, kPageW, kPageH);
    s.strokes = page.strokes;
    for (const auto& item : page.pageItems)
      if (item.first == "LAYERSEQ") s.layerSeq = item.second;
    return s;
  }
  bool readable() {
    Fileindex index;
    return QvfileLoad().load_fileindex(path_, index) == 0;
  }

  // Runs `call` on a fresh context made from `from` at every cut of its
  // writes into the file whose bytes are `old`; each readable cut must show
  // every part of the page either as in `before` or as in `after`.
  void cutEverywhere(const std::string& old, const Snapshot& from, const FileState& before, const FileState& after,
                     const std::function<void(QvCommon&)>& call, const char* what) {
    std::set<std::string> seen;
    int damaged = 0;
    const size_t cuts = runCrashCuts(path_, old, [&] {
      // A new context for each cut: the call changes the strokes and uses up list entries, so a
      // reused one would start the next cut from a half-undone page.
      QvCommon common;
      restore(from, common);
      underFileLock(path_, [&] {
        call(common);
        return 0;
      });
    }, [&](const CutPoint& cut) {
      const std::string now = fileBytes(path_);
      // The size is checked first because a write may only add bytes behind the old ones. A failed
      // ASSERT leaves this lambda alone.
      ASSERT_GE(now.size(), old.size()) << what << " cut at op " << cut.op;
      ASSERT_EQ(now.compare(0, old.size(), old), 0) << what << " cut at op " << cut.op;
      if (!readable()) {
        ++damaged;
        return;
      }
      const FileState s = fileState();
      // The four parts are judged one by one, so new titles beside old strokes pass, but a title
      // list that matches neither state fails.
      EXPECT_TRUE(s.titles == before.titles || s.titles == after.titles) << what << " op " << cut.op;
      EXPECT_TRUE(s.links == before.links || s.links == after.links) << what << " op " << cut.op;
      EXPECT_TRUE(s.strokes == before.strokes || s.strokes == after.strokes) << what << " op " << cut.op;
      EXPECT_TRUE(s.layerSeq == before.layerSeq || s.layerSeq == after.layerSeq) << what << " op " << cut.op;
      // Four places in the order titles, strokes, layer sequence, links. "T--K" means new titles,
      // old strokes, old layer sequence, new links. A part that the call does not change shows its
      // letter too, as its old and new values are equal.
      seen.insert(std::string(s.titles == after.titles ? "T" : "-") + (s.strokes == after.strokes ? "S" : "-") +
                  (s.layerSeq == after.layerSeq ? "L" : "-") + (s.links == after.links ? "K" : "-"));
    });
    std::printf("%s: %zu cut file states checked, %d damaged, %zu readable states\n", what, cuts, damaged,
                seen.size());
    // Guards against an empty pass: a call that wrote nothing would give no cuts and so no failed
    // check.
    EXPECT_GT(cuts, 20u) << what;
    // Uncut, the call reaches the new state.
    writeBytes(path_, old);
    QvCommon common;
    restore(from, common);
    call(common);
    // Unlike at the cuts, all four parts must be new at the same time.
    EXPECT_TRUE(fileState() == after) << what;
  }
};

void undoCall(QvCommon& c, const std::string& path) {
  qv_trail_operate().refund_note_data_process(&c, path, 1, "MAINLAYER", 1, 4, 1000);
}
void redoCall(QvCommon& c, const std::string& path) {
  qv_trail_operate().restore_note_data_process(&c, path, 1, "MAINLAYER", 1, 4, 1000);
}

TEST_F(UndoCrashTest, UndoAndRedoOfAnEraserThatDeletedTheTitle) {
  take({pageInk({{80, 280}, {320, 280}, {320, 380}, {80, 380}, {80, 280}}, 3)});
  ASSERT_EQ(titles(), 0);
  const std::string erased = fileBytes(path_);
  const FileState erasedState = fileState();
  // Bytes, file state and context are all taken before undo(), which changes all three; together
  // they are the starting point that each cut goes back to.
  const Snapshot beforeUndo = snapshot();
  ASSERT_TRUE(undo().success);
  const std::string undoneBytes = fileBytes(path_);
  const FileState undone = fileState();
  ASSERT_EQ(undone.titles, std::vector<cv::Rect>{kTitle});
  const Snapshot beforeRedo = snapshot();
  cutEverywhere(erased, beforeUndo, erasedState, undone, [&](QvCommon& c) { undoCall(c, path_); }, "undo");

  // The cuts above end with other bytes in the file, so the undone file is put back before the
  // redo that gives the reference state.
  writeBytes(path_, undoneBytes);
  {
    QvCommon c;
    restore(beforeRedo, c);
    ASSERT_TRUE(qv_trail_operate().restore_note_data_process(&c, path_, 1, "MAINLAYER", 1, 4, 1000).success);
  }
  const FileState redone = fileState();
  ASSERT_TRUE(redone.titles.empty());
  cutEverywhere(undoneBytes, beforeRedo, undone, redone, [&](QvCommon& c) { redoCall(c, path_); }, "redo");
}

TEST_F(UndoCrashTest, UndoOfAMerge) {
  ASSERT_EQ(QvfileChange().merge_layers(&common_, path_, 1, "LAYER1", "MAINLAYER", "[{\"merged\":1}]", "MAINLAYER"),
            0);
  const std::string merged = fileBytes(path_);
  const FileState mergedState = fileState();
  const Snapshot from = snapshot();
  ASSERT_TRUE(undo().success);
  const FileState undone = fileState();
  // Makes sure that the undo really brought the old layer texts back, so the cuts are compared
  // with the right target.
  ASSERT_EQ(undone.layerSeq, "MAINLAYER,BGLAYER");
  cutEverywhere(merged, from, mergedState, undone,
                [&](QvCommon& c) { undoCall(c, path_); }, "merge undo");
}

TEST_F(UndoCrashTest, CleanScreenOfTheMainLayer) {
  const std::string journal = dir_.file("journal.tmp");
  const FileState before = fileState();
  const Snapshot from = snapshot();
  ASSERT_EQ(qv_trail_operate().clean_screen(&common_, path_, journal, 1, "MAINLAYER"), 0);
  const FileState cleared = fileState();
  ASSERT_TRUE(cleared.titles.empty() && cleared.links.empty());
  cutEverywhere(bytes_, from, before, cleared,
                [&](QvCommon& c) { qv_trail_operate().clean_screen(&c, path_, journal, 1, "MAINLAYER"); },
                "clean screen");
}

}  // namespace
