// Crash cuts of the title and link writers: every removal, clean screen, link
// target change and the titles and links put back are stopped at every
// durable operation and inside their writes. The old bytes stay, and the file
// reads as it was or as the whole change wrote it, or the reader reports it
// damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/annotated_note.h"
#include "support/append_cut_check.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

void noSync() {}

AnnotatedPage page1() {
  AnnotatedPage p;
  p.titles = {cv::Rect(100, 300, 200, 60), cv::Rect(100, 600, 200, 60)};
  p.linksOut = {cv::Rect(500, 400, 240, 50), cv::Rect(500, 700, 240, 50)};
  p.pictureLinks = {false, true};
  p.linksIn = {cv::Rect(50, 1500, 100, 40)};
  p.fivestar = true;
  return p;
}

TEST(AnnotationCrashCutTest, EveryWriterKeepsTheOldBytesAndLandsWhole) {
  testsupport::TempDir dir;
  MACHINETYPE = 3;  // system-wide sync, replaced by a stand-in
  qv_set_system_sync(noSync);
  const std::string path = dir.file("a.note");
  const std::string old = buildAnnotatedNote(path, {page1(), AnnotatedPage()});
  auto withContext = [&](const std::function<void(QvCommon&)>& run) {
    return [&, run] {
      QvCommon common;
      common.PAGETRAILS = annotatedStrokes(1, page1());
      common.DIRTY_DATA.on = true;
      run(common);
    };
  };
  struct Operation {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Operation> operations = {
      {"title by note", withContext([&](QvCommon& c) { QvfileChange().remove_title_by_note(&c, path, 2, 1, 1); })},
      {"link by note", withContext([&](QvCommon& c) { QvfileChange().remove_link_by_note(&c, path, 1, 1, 1, 0); })},
      {"titles by page", withContext([&](QvCommon& c) { QvfileChange().remove_titles_by_page(&c, path, "1", 1); })},
      {"links by page",
       withContext([&](QvCommon& c) { QvfileChange().remove_links_by_page(&c, path, "1,2", 1, 0); })},
      {"titles and links by page", withContext([&](QvCommon& c) {
         QvfileChange().remove_titles_and_links_by_page(&c, path, "2", "1", 1, 1);
       })},
      {"clean screen", withContext([&](QvCommon& c) { QvfileChange().clean_screen_titles_and_linkos(&c, path, 1); })},
      {"link target", withContext([&](QvCommon& c) {
         QvfileChange().change_lasso_linkinfo(&c, path, 1, 1, 4, "http://x", -1);
       })},
      {"picture link target", withContext([&](QvCommon& c) {
         QvfileChange().change_png_linkinfo(&c, path, 1, 2, 3, "/y.pdf", -1);
       })},
      {"title put back", withContext([&](QvCommon& c) {
         QvfileAdd().restore_title(&c, path, 2, c.PAGETRAILS[3], 3, 1000);
       })},
      {"link put back", withContext([&](QvCommon& c) {
         QvfileAdd().restore_link(&c, path, 2, c.PAGETRAILS[5], 3, 1000);
       })},
  };
  size_t cuts = 0;
  int damaged = 0;
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    writeBytes(path, old);
    const auto before = indexOf(path);
    op.run();
    const auto after = indexOf(path);
    ASSERT_NE(after, before);
    std::set<int> seen;
    cuts += runCrashCuts(path, old, op.run, [&](const CutPoint& cut) {
      if (!appendCutReadable(path, old, cut, 1, W, H)) {
        ++damaged;
        return;
      }
      const auto state = indexOf(path);
      ASSERT_TRUE(state == before || state == after) << "cut at op " << cut.op << " byte " << cut.bytes;
      seen.insert(state == before ? 0 : 1);
    });
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
  }
  qv_set_io_seam(nullptr);
  qv_set_system_sync(nullptr);
  std::printf("title and link writers: %zu cut file states checked, %d left the file damaged for repair\n", cuts,
              damaged);
  EXPECT_GT(damaged, 0);
}

}  // namespace
