// Crash cuts: every save, attribute change and rewrite is stopped at every
// durable operation and inside its writes (the file left as a power cut
// leaves it, nothing after the cut happens, not even the cut back), and each
// cut is looked at twice: as written, and with what came after the last
// completed sync dropped. Every time the old bytes must be untouched and the
// file must either read as a state that some complete step wrote, or the
// reader must report it as damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/rewrite_driver.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

void noSync() {}

class CrashCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 3;  // system-wide sync, replaced by a stand-in
    qv_set_system_sync(noSync);
    path_ = dir_.file("a.note");
    old_ = buildFixtureNote(path_, FixtureOptions());
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }

  // The old file is a byte prefix of what is there now.
  void expectOldBytesKept(const CutPoint& cut) {
    const std::string now = fileBytes(path_);
    ASSERT_GE(now.size(), old_.size()) << "cut at op " << cut.op << " byte " << cut.bytes;
    ASSERT_EQ(now.compare(0, old_.size(), old_), 0) << "cut at op " << cut.op << " byte " << cut.bytes;
  }
  // False when the reader refuses the file (then every page read fails too).
  bool readable() {
    Fileindex index;
    if (QvfileLoad().load_fileindex(path_, index) == 0) return true;
    EXPECT_NE(readPage(path_, 1, W, H).code, 0);
    return false;
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string old_;
};

TEST_F(CrashCutTest, PageSave) {
  const PageReadBack before = readPage(path_, 1, W, H);
  ASSERT_EQ(before.code, 0);
  std::vector<unsigned char> newMain = fixtureLayerPixels(3, W, H, 91);
  std::vector<unsigned char> newLayer2 = fixtureLayerPixels(2, W, H, 92);
  std::vector<TrailContainer> newStrokes = fixtureStrokes(1, 20);
  delete_trails(newStrokes, true);
  const std::vector<std::string> newRecords = strokeBytes(newStrokes);

  auto save = [&]() {
    QvCommon common;
    for (auto* px : {&newMain, &newLayer2}) {
      CIMAGE* image = common.determine_cimage(px == &newMain ? "MAINLAYER" : "LAYER2", 4, 1000);
      memcpy(image->p, px->data(), px->size());
    }
    common.SAVE_MAINLAYER = common.SAVE_LAYER2 = true;
    common.PAGETRAILS = fixtureStrokes(1, 20);
    underFileLock(path_, [&] {
      return QvfileChange().save_note_page(&common, path_, 1, "MAINLAYER,LAYER2", common.PAGETRAILS, 4, 1000, true);
    });
  };
  std::set<std::string> states;
  int damaged = 0;
  const size_t cuts = runCrashCuts(path_, old_, save, [&](const CutPoint& cut) {
    expectOldBytesKept(cut);
    if (!readable()) {
      ++damaged;
      return;
    }
    const PageReadBack back = readPage(path_, 1, W, H);
    ASSERT_EQ(back.code, 0) << "cut at op " << cut.op;
    const bool mainNew = back.layers[0] == newMain;
    const bool layer2New = back.layers[2] == newLayer2;
    const bool strokesNew = back.strokes == newRecords;
    EXPECT_TRUE(mainNew || back.layers[0] == before.layers[0]);
    EXPECT_TRUE(layer2New || back.layers[2] == before.layers[2]);
    EXPECT_TRUE(strokesNew || back.strokes == before.strokes);
    EXPECT_EQ(back.layers[1], before.layers[1]);
    EXPECT_EQ(back.layers[3], before.layers[3]);
    // Steps land in order: MAINLAYER, LAYER2, strokes.
    EXPECT_TRUE(!layer2New || mainNew);
    EXPECT_TRUE(!strokesNew || layer2New);
    states.insert(std::string(mainNew ? "M" : "-") + (layer2New ? "2" : "-") + (strokesNew ? "S" : "-"));
  });
  std::printf("page save: %zu cut file states checked, %d left the file damaged for repair, %zu readable states\n", cuts,
              damaged, states.size());
  EXPECT_GT(cuts, 100u);
  EXPECT_GT(damaged, 0);
  EXPECT_EQ(states.size(), 4u);  // old, after MAINLAYER, after LAYER2, new
  // Uncut, the save reaches the new state.
  save();
  const PageReadBack after = readPage(path_, 1, W, H);
  EXPECT_EQ(after.layers[0], newMain);
  EXPECT_EQ(after.strokes, newRecords);
}

}  // namespace

namespace {

TEST_F(CrashCutTest, AttributeChanges) {
  const PageReadBack before = readPage(path_, 1, W, H);
  std::set<std::string> states;
  int damaged = 0;
  size_t cuts = 0;
  // A page setter and a file setter.
  cuts += runCrashCuts(path_, old_, [&] { QvfileChange().set_page_recogn_language(path_, 1, "de"); },
                       [&](const CutPoint& cut) {
                         expectOldBytesKept(cut);
                         if (!readable()) {
                           ++damaged;
                           return;
                         }
                         const PageReadBack back = readPage(path_, 1, W, H);
                         ASSERT_EQ(back.code, 0);
                         EXPECT_EQ(back.layers, before.layers);
                         EXPECT_EQ(back.strokes, before.strokes);
                         states.insert(QvfileLoad().get_page_recogn_language(path_, 1));
                       });
  cuts += runCrashCuts(path_, old_, [&] { QvfileChange().set_final_operate_page(path_, 1 + 1); },
                       [&](const CutPoint& cut) {
                         expectOldBytesKept(cut);
                         if (!readable()) {
                           ++damaged;
                           return;
                         }
                         states.insert("page" + std::to_string(QvfileLoad().get_final_operate_pagenum(path_)));
                       });
  std::printf("attribute changes: %zu cut file states checked, %d left the file damaged for repair\n", cuts, damaged);
  EXPECT_EQ(states, (std::set<std::string>{"none", "de", "page1", "page2"}));
  EXPECT_GT(damaged, 0);
}

}  // namespace

namespace {

// A rewrite writes a new file and never touches the source; a cut leaves a
// destination that the reader refuses or that reads as the whole copy.
TEST_F(CrashCutTest, RewriteOfASmallNote) {
  const std::string dst = dir_.file("b.note");
  const PageReadBack source = readPage(path_, 1, W, H);
  int damaged = 0;
  int whole = 0;
  const size_t cuts = runCrashCuts(
      path_, old_,
      [&] {
        std::remove(dst.c_str());
        rewriteNote(path_, dst, RewriteOptions());
      },
      [&](const CutPoint&) {
        EXPECT_EQ(fileBytes(path_), old_);
        Fileindex index;
        if (QvfileLoad().load_fileindex(dst, index) != 0) {
          EXPECT_NE(readPage(dst, 1, W, H).code, 0);
          ++damaged;
          return;
        }
        const PageReadBack back = readPage(dst, 1, W, H);
        ASSERT_EQ(back.code, 0);
        EXPECT_EQ(back.layers, source.layers);
        EXPECT_EQ(back.strokes, source.strokes);
        ++whole;
      },
      dst);
  std::printf("rewrite: %zu cut file states checked, %d destinations refused by the reader, %d whole\n", cuts, damaged,
              whole);
  EXPECT_GT(damaged, 0);
  EXPECT_GT(cuts, 100u);
}

}  // namespace

namespace {

using IndexMap = std::map<std::string, uint32_t>;

IndexMap indexMap(const std::string& path) {
  Fileindex index;
  IndexMap out;
  if (QvfileLoad().load_fileindex(path, index) != 0) return out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out[e.key] = e.site;
  return out;
}

// Page removal and move, mark page deletion, keyword removal and the page
// and file blocks over a three-page note: a cut keeps every old byte and
// leaves either the old index or the one the whole change writes, or a file
// the reader refuses.
TEST_F(CrashCutTest, PageAndBlockChanges) {
  FixtureOptions o;
  o.pages = 3;
  o.strokes = 4;
  old_ = buildFixtureNote(path_, o);
  const std::string picture = dir_.file("cover.png");
  ASSERT_TRUE(cv::imwrite(picture, cv::Mat(6, 9, CV_8UC1, cv::Scalar(40))));
  struct Operation {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Operation> operations = {
      {"remove page 2", [&] { QvfileChange().remove_page_of_note(nullptr, path_, 2); }},
      {"remove pages 1 and 3", [&] { QvfileChange().remove_pages_of_note(nullptr, path_, {1, 3}); }},
      {"move 1 to 3", [&] { QvfileChange().move_page(path_, 1, 3); }},
      {"delete mark page 2", [&] { QvfileChange().delete_mark_page(nullptr, path_, 2); }},
      {"remove keyword 2", [&] { QvfileChange().remove_keyword_of_note(path_, 2); }},
      {"recognition text", [&] { QvfileChange().save_recogn_text(path_, 2, "recognised"); }},
      {"id table", [&] { QvfileChange().save_idtable(path_, 3, "ids"); }},
      {"highlight", [&] { QvfileChange().save_highlight_info(path_, "highlight"); }},
      {"pdf style list", [&] { QvfileChange().save_pdfstyle_list(path_, {"a_1", "b_2"}); }},
      {"external links", [&] {
         ExternalLinkInfo a;
         a.link_pagenum = 1;
         a.note_pagenum = 2;
         ExternalLinkInfo b = a;
         b.link_pagenum = 3;
         std::vector<ExternalLinkInfo> links = {a, b};
         QvfileChange().save_external_linkinfo(nullptr, path_, links);
       }},
      {"cover", [&] { QvfileChange().set_file_cover(nullptr, path_, "", picture, 2, 1); }},
      {"no cover", [&] { QvfileChange().set_file_cover(nullptr, path_, "", "", 0, 1); }},
      {"rendered cover", [&] {
         QvCommon common;
         QvfileChange().set_file_cover(&common, path_, dir_.file("work/w"), "", 1, 3);
       }},
      {"recognition file", [&] { QvfileChange().save_page_recogn_file(path_, 1, picture); }},
      {"recognition file removed", [&] { QvfileChange().remove_page_recogn_file(path_, 1); }},
      {"links of one page", [&] {
         ExternalLinkInfo a;
         a.link_pagenum = 2;
         a.note_pagenum = 1;
         std::vector<ExternalLinkInfo> links = {a};
         QvfileChange().save_external_linkinfo_by_page(path_, 2, links);
       }},
      {"keyword of a page", [&] { QvfileChange().remove_keyword_of_page(path_, 3, 1); }},
  };
  size_t cuts = 0;
  int damaged = 0;
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    writeBytes(path_, old_);
    const IndexMap before = indexMap(path_);
    op.run();
    const IndexMap after = indexMap(path_);
    ASSERT_NE(after, before);
    std::set<int> seen;
    cuts += runCrashCuts(path_, old_, op.run, [&](const CutPoint& cut) {
      expectOldBytesKept(cut);
      if (!readable()) {
        ++damaged;
        return;
      }
      const IndexMap now = indexMap(path_);
      ASSERT_TRUE(now == before || now == after) << "cut at op " << cut.op << " byte " << cut.bytes;
      seen.insert(now == before ? 0 : 1);
    });
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
  }
  // The only-page reset: one page left of a one-page note.
  o.pages = 1;
  old_ = buildFixtureNote(path_, o);
  cuts += runCrashCuts(path_, old_, [&] { QvfileChange().remove_page_of_note(nullptr, path_, 1); },
                       [&](const CutPoint& cut) {
                         expectOldBytesKept(cut);
                         if (!readable()) {
                           ++damaged;
                           return;
                         }
                         EXPECT_EQ(readPage(path_, 1, W, H).code, 0);
                       });
  std::printf("page and block changes: %zu cut file states checked, %d left the file damaged for repair\n", cuts,
              damaged);
  EXPECT_GT(damaged, 0);
}

}  // namespace
