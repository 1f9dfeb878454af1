// Crash cuts of the title, link and text-link writers: each is stopped at
// every durable operation and inside its writes. The old bytes stay, and the
// file reads as it was, as one of the steps the writer made durable left it
// (a title is followed by its page save), or the reader reports it damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/annotated_note.h"
#include "support/append_cut_check.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

using IndexState = std::map<std::string, uint32_t>;

AnnotatedPage page1() {
  AnnotatedPage p;
  p.titles = {cv::Rect(100, 300, 200, 60)};
  p.linksOut = {cv::Rect(500, 700, 240, 50)};
  return p;
}

// Page 1 open with ink strokes 1 and 2 lassoed.
void openPage(QvCommon& common) {
  common.PAGETRAILS = annotatedStrokes(1, page1());
  common.REGIONALTRAILS = {common.PAGETRAILS[0], common.PAGETRAILS[1]};
  common.REGIONALLAYER = "MAINLAYER";
  common.init_layer_cimage("MAINLAYER", 4, 1000, true);
  common.SHADOW_RECT_CV = qv_bigger_rect(get_points_rect(common.PAGETRAILS[0], 1000, "T8"), 4);
}

class CreateAnnotationCrashTest : public DurableWriteTest {};

TEST_F(CreateAnnotationCrashTest, EveryWriterKeepsTheOldBytesAndLandsWhole) {
  const std::string path = dir_.file("a.note");
  const std::string old = buildAnnotatedNote(path, {page1(), AnnotatedPage()});
  auto withPage = [&](const std::function<int(QvCommon&)>& run) {
    return [&, run] {
      QvCommon common;
      openPage(common);
      run(common);
    };
  };
  struct Operation {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Operation> operations = {
      {"title", withPage([&](QvCommon& c) { return QvfileAdd().create_title(&c, path, 1, 2, 1000000); })},
      {"link", withPage([&](QvCommon& c) {
         Linkfeature link;
         link.LINKTYPE = 3;
         link.LINKINOUT = 1;
         return QvfileAdd().create_link(&c, path, link, 1);
       })},
      {"text link", withPage([&](QvCommon& c) {
         return QvfileAdd().create_textlink(&c, path, 1, path, 2, 25000001, 0, 300, 1200, 40.0f, "/f.ttf", "full",
                                            "shown", 1, 1, 0, "none", "none");
       })},
  };
  size_t cuts = 0;
  int damaged = 0;
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    writeBytes(path, old);
    // The index after each step the writer made durable.
    std::set<IndexState> states = {indexOf(path)};
    qv_set_io_seam([&](QvIoOp kind, size_t bytes) {
      if (kind == QvIoOp::Sync) states.insert(indexOf(path));
      return bytes;
    });
    op.run();
    qv_set_io_seam(nullptr);
    const IndexState after = indexOf(path);
    writeBytes(path, old);
    const IndexState oldState = indexOf(path);
    states.insert(after);
    ASSERT_NE(after, oldState);
    std::set<int> seen;
    cuts += runCrashCuts(path, old, op.run, [&](const CutPoint& cut) {
      if (!appendCutReadable(path, old, cut, 1, W, H)) {
        ++damaged;
        return;
      }
      const IndexState state = indexOf(path);
      ASSERT_TRUE(states.count(state) == 1) << "cut at op " << cut.op << " byte " << cut.bytes;
      seen.insert(state == oldState ? 0 : state == after ? 2 : 1);
    });
    EXPECT_TRUE(seen.count(0) == 1 && seen.count(2) == 1);
  }
  qv_set_io_seam(nullptr);
  std::printf("title, link and text-link writers: %zu cut file states checked, %d left the file damaged\n", cuts,
              damaged);
  EXPECT_GT(damaged, 0);
}

}  // namespace
