// Merging chosen pages of diverged copies into a new file: the result reads
// back with exactly the picked pages (layers, strokes, ids, keywords), a
// failed, stopped or interrupted merge leaves nothing at the destination, and
// requests that break the rules are refused before anything is made.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>

#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "support/durable_write_fixture.h"
#include "support/index_map.h"
#include "support/note_fixture.h"
#include "support/stop_at_log.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool idle(const OperationProgress& p) { return p.file_path.empty() && p.current == 0 && p.total == 0; }

void resetControlRecords() {
  reset_merge_files_by_page_id_list_cancel();
  reset_merge_files_by_page_no_list_cancel();
  clear_merge_files_by_page_id_list_progress();
  clear_merge_files_by_page_no_list_progress();
}

class MergeTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    resetControlRecords();
    a_ = dir_.file("a.note");
    b_ = dir_.file("b.note");
    dst_ = dir_.file("merged.note");
    // Two copies of one note: A edited page 2, B moved P5 to the front and
    // gained a page after it.
    FixtureOptions o;
    o.pages = 5;
    o.strokes = 8;
    writeBytes(b_, buildFixtureNote(a_, o));
    std::vector<TrailContainer> edited = fixtureStrokes(2, 11);
    DIRTYDATA dirty;
    ASSERT_EQ(QvfileChange().save_note_page_path(a_, 2, edited, dirty, false), 0);
    ASSERT_EQ(QvfileChange().move_page(b_, 5, 1), 0);
    QvCommon common;
    ASSERT_EQ(QvfileAdd().create_note_page(&common, b_, 2, 0, 1000, true), 0);
    y_ = pageIds(b_)[1];
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    resetControlRecords();
    DurableWriteTest::TearDown();
  }
  // The picks of the tests: A's edited P2, B's P5, B's new page, A's P3.
  std::vector<std::pair<std::string, std::string>> picks() const {
    return {{a_, "P2"}, {b_, "P5"}, {b_, y_}, {a_, "P3"}};
  }
  void expectMerged(const std::string& path) {
    ASSERT_TRUE(verify_file_useful(path, true));
    EXPECT_EQ(pageIds(path), (std::vector<std::string>{"P2", "P5", y_, "P3"}));
    const std::vector<std::pair<std::string, int>> from = {{a_, 2}, {b_, 1}, {b_, 2}, {a_, 3}};
    for (size_t i = 0; i < from.size(); ++i) {
      SCOPED_TRACE(i);
      const PageReadBack got = readPage(path, static_cast<int>(i) + 1, W, H);
      const PageReadBack want = readPage(from[i].first, from[i].second, W, H);
      ASSERT_EQ(got.code, 0);
      EXPECT_TRUE(got.layers == want.layers);
      EXPECT_TRUE(got.strokes == want.strokes);
      QvfileLoad load;
      EXPECT_EQ(load.get_page_keywords_num(path, static_cast<int>(i) + 1),
                load.get_page_keywords_num(from[i].first, from[i].second));
    }
  }
  // Two copies of a four-page mark; the paths of A and B.
  std::pair<std::string, std::string> marks() {
    const std::string ma = dir_.file("a.mark");
    const std::string mb = dir_.file("b.mark");
    FixtureOptions o;
    o.pages = 4;
    o.tag = "mark";
    writeBytes(mb, buildFixtureNote(ma, o));
    return {ma, mb};
  }
  std::string a_, b_, dst_, y_;
};

TEST_F(MergeTest, ChosenPagesByIdReadBackExactly) {
  ASSERT_EQ(PennibrixApi().merge_files_by_page_id_list(dst_, picks(), ""), 0);
  expectMerged(dst_);
  EXPECT_FALSE(exists(merge_work_path(dst_, "note")));
  EXPECT_FALSE(exists(merge_finished_path(dst_, "note")));
  EXPECT_EQ(indexOf(dst_).count("COVER_0"), 0u);
  EXPECT_TRUE(idle(get_merge_files_by_page_id_list_progress()));
}

TEST_F(MergeTest, ThePageTwiceGetsANewIdTheSecondTime) {
  ASSERT_EQ(merge_files_by_page_id_list_process(dst_, {{a_, "P1"}, {b_, "P1"}}, ""), 0);
  const std::vector<std::string> ids = pageIds(dst_);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], "P1");
  EXPECT_NE(ids[1], "P1");
  EXPECT_TRUE(readPage(dst_, 2, W, H).strokes == readPage(b_, 3, W, H).strokes);  // P1 is B's page 3
}

TEST_F(MergeTest, ByPageNumberIntoANote) {
  ASSERT_EQ(PennibrixApi().merge_files_by_page_no_list(dst_, {{b_, 2}, {a_, 2}, {a_, 9}}, ""), 0);
  // Page 9 of A has neither a page nor keywords: skipped.
  EXPECT_EQ(pageIds(dst_), (std::vector<std::string>{y_, "P2"}));
  EXPECT_TRUE(readPage(dst_, 2, W, H).strokes == readPage(a_, 2, W, H).strokes);
}

TEST_F(MergeTest, MarkPagesKeepTheirNumbersAndKeywordOnlyPages) {
  const auto [ma, mb] = marks();
  ASSERT_EQ(QvfileChange().remove_page_of_mark(nullptr, ma, 3), 0);  // its keyword stays
  const std::string out = dir_.file("merged.mark");
  ASSERT_EQ(merge_files_by_page_no_list_process(out, {{mb, 1}, {ma, 3}, {ma, 4}}, b_), 0);
  const auto index = indexOf(out);
  EXPECT_EQ(index.count("PAGE1"), 1u);
  EXPECT_EQ(index.count("PAGE3"), 0u);
  EXPECT_EQ(index.count("PAGE4"), 1u);
  EXPECT_EQ(QvfileLoad().get_page_keywords_num(out, 3), 1);
  for (const auto& e : index) EXPECT_NE(e.first.rfind("COVER_", 0), 0u) << e.first;  // marks take no cover
  // A mark target needs rising page numbers.
  EXPECT_EQ(merge_files_by_page_no_list_process(dir_.file("x.mark"), {{mb, 2}, {ma, 2}}, ""), 24);
  EXPECT_EQ(merge_files_by_page_id_list_process(dir_.file("x.mark"), {{mb, "P2"}, {mb, "P1"}}, ""), 24);
  EXPECT_FALSE(exists(dir_.file("x.mark")));
}

TEST_F(MergeTest, RefusedRequestsMakeNothing) {
  const std::string mark = dir_.file("m.mark");
  FixtureOptions o;
  o.tag = "mark";
  buildFixtureNote(mark, o);
  writeBytes(dir_.file("taken.note"), "keep");
  struct Case {
    const char* name;
    std::string destination;
    std::vector<std::pair<std::string, std::string>> picks;
    int code;
  };
  const std::vector<Case> cases = {
      {"empty destination", "", {{a_, "P1"}}, 24},
      {"no picks", dst_, {}, 24},
      {"empty source", dst_, {{"", "P1"}}, 24},
      {"mixed kinds", dst_, {{a_, "P1"}, {mark, "P1"}}, 24},
      {"suffix of another kind", dir_.file("merged.mark"), {{a_, "P1"}}, 24},
      {"unknown page id", dst_, {{a_, "P9"}}, 24},
      {"empty page id", dst_, {{a_, ""}}, 24},
      {"destination exists", dir_.file("taken.note"), {{a_, "P1"}}, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_files_by_page_id_list_process(c.destination, c.picks, ""), c.code);
    EXPECT_FALSE(exists(dst_));
    EXPECT_FALSE(exists(dir_.file("merged.mark")));
    EXPECT_TRUE(idle(get_merge_files_by_page_id_list_progress()));
  }
  EXPECT_EQ(fileBytes(dir_.file("taken.note")), "keep");
  EXPECT_TRUE(exists(dir_.file("UPPER.NOTE")) == false);
  EXPECT_EQ(merge_files_by_page_id_list_process(dir_.file("UPPER.NOTE"), {{a_, "P1"}}, ""), 0);
  EXPECT_EQ(merge_files_by_page_no_list_process(dst_, {{a_, 0}}, ""), 24);
}

TEST_F(MergeTest, CoverOfTheNamedSource) {
  // A source whose cover is COVER_0: the entry is carried with site 0.
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(b_, index), 0);
  FILE* fp = fopen(b_.c_str(), "rb+");
  ASSERT_NE(fp, nullptr);
  fseek(fp, 0, SEEK_END);
  index.append_modulesii_tail("COVER_0", 0);
  const long at = ftell(fp);
  ASSERT_TRUE(write_modulesii_to_file(fp, index.m_fileindex_modulesiis, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(at)));
  fclose(fp);
  ASSERT_EQ(merge_files_by_page_id_list_process(dst_, picks(), b_), 0);
  expectMerged(dst_);
  const auto entries = indexOf(dst_);
  ASSERT_EQ(entries.count("COVER_0"), 1u);
  EXPECT_EQ(entries.at("COVER_0"), 0u);
  // A cover path that does not exist is only logged.
  const std::string other = dir_.file("other.note");
  EXPECT_EQ(merge_files_by_page_id_list_process(other, picks(), dir_.file("nothing.note")), 0);
  EXPECT_EQ(indexOf(other).count("COVER_0"), 0u);
}

TEST_F(MergeTest, StopHalfWayFromAnotherThread) {
  OperationProgress seen;
  StopAtLogLine stop("Copying page 3/4", 1, [&] {
    seen = get_merge_files_by_page_id_list_progress();
    request_cancel_merge_files_by_page_id_list();
  });
  EXPECT_EQ(merge_files_by_page_id_list_process(dst_, picks(), ""), 52);
  ASSERT_TRUE(stop.stopped());
  EXPECT_EQ(seen.file_path, b_);
  EXPECT_EQ(seen.current, 2);
  EXPECT_EQ(seen.total, 4);
  EXPECT_FALSE(exists(dst_));
  EXPECT_FALSE(exists(merge_work_path(dst_, "note")));
  EXPECT_TRUE(idle(get_merge_files_by_page_id_list_progress()));
  EXPECT_FALSE(is_merge_files_by_page_id_list_cancelled());
  // Not running any more: the same merge runs again.
  EXPECT_EQ(merge_files_by_page_id_list_process(dst_, picks(), ""), 0);
}

TEST_F(MergeTest, StopByPageNumberHalfWay) {
  StopAtLogLine stop("Merging item 2/3", 1, [] { request_cancel_merge_files_by_page_no_list(); });
  EXPECT_EQ(merge_files_by_page_no_list_process(dst_, {{a_, 1}, {b_, 2}, {a_, 3}}, ""), 52);
  ASSERT_TRUE(stop.stopped());
  EXPECT_FALSE(exists(dst_));
  EXPECT_FALSE(exists(merge_work_path(dst_, "note")));
  EXPECT_TRUE(idle(get_merge_files_by_page_no_list_progress()));
}

TEST_F(MergeTest, FailedWritesLeaveNothing) {
  for (QvIoOp kind : {QvIoOp::Write, QvIoOp::Sync, QvIoOp::Rename}) {
    for (int nth : {0, 3, 12}) {
      SCOPED_TRACE(static_cast<int>(kind) * 100 + nth);
      failOneOperation(kind, nth);
      const int code = merge_files_by_page_id_list_process(dst_, picks(), "");
      qv_set_io_seam(nullptr);
      if (code == 0) {
        expectMerged(dst_);  // the failed operation was not needed
        std::remove(dst_.c_str());
        continue;
      }
      EXPECT_FALSE(exists(dst_));
      EXPECT_FALSE(exists(merge_work_path(dst_, "note")));
      EXPECT_FALSE(exists(merge_finished_path(dst_, "note")));
    }
  }
}

// The last sync follows the rename into place: when it fails, the merge
// fails and the file it had put there goes again.
TEST_F(MergeTest, AFailedLastSyncLeavesNothing) {
  static int syncs = 0;
  syncs = 0;
  qv_set_io_seam([](QvIoOp op, size_t bytes) {
    if (op == QvIoOp::Sync) ++syncs;
    return bytes;
  });
  ASSERT_EQ(merge_files_by_page_id_list_process(dst_, picks(), ""), 0);
  std::remove(dst_.c_str());
  ASSERT_GT(syncs, 0);
  failOneOperation(QvIoOp::Sync, syncs - 1);
  EXPECT_NE(merge_files_by_page_id_list_process(dst_, picks(), ""), 0);
  qv_set_io_seam(nullptr);
  EXPECT_FALSE(exists(dst_));
  EXPECT_FALSE(exists(merge_work_path(dst_, "note")));
  EXPECT_EQ(merge_files_by_page_id_list_process(dst_, picks(), ""), 0);
  expectMerged(dst_);
}

// Shared storage is served through FUSE, which refuses any rename flag and
// has no links: there the merges put their file in place by a rename right
// after the check that the destination is free, say so in the log, and
// succeed as on any other file system; so does the recovery that finishes a
// merge stopped before its last rename.
TEST_F(MergeTest, MergesOnStorageWithoutRenameFlagsOrLinks) {
  // Named apart: a lambda may not capture a structured binding in C++17.
  const auto markPair = marks();
  const std::string ma = markPair.first;
  const std::string mb = markPair.second;
  const std::string mark = dir_.file("merged.mark");
  const std::string upper = dir_.file("UPPER.NOTE");
  struct Case {
    const char* name;
    std::string destination;
    std::function<int()> merge;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"by page id", dst_, [&] { return PennibrixApi().merge_files_by_page_id_list(dst_, picks(), ""); },
       [&] { expectMerged(dst_); }},
      {"by page id with a cover", dst_, [&] { return merge_files_by_page_id_list_process(dst_, picks(), b_); },
       [&] { expectMerged(dst_); }},
      {"the page twice", dst_, [&] { return merge_files_by_page_id_list_process(dst_, {{a_, "P1"}, {b_, "P1"}}, ""); },
       [&] { EXPECT_EQ(pageIds(dst_).size(), 2u); }},
      {"by page number", dst_,
       [&] { return PennibrixApi().merge_files_by_page_no_list(dst_, {{b_, 2}, {a_, 2}, {a_, 9}}, ""); },
       [&] { EXPECT_EQ(pageIds(dst_), (std::vector<std::string>{y_, "P2"})); }},
      {"marks by page number", mark,
       [&] { return merge_files_by_page_no_list_process(mark, {{mb, 1}, {ma, 3}, {ma, 4}}, b_); },
       [&] { EXPECT_EQ(indexOf(mark).count("PAGE4"), 1u); }},
      {"upper case suffix", upper, [&] { return merge_files_by_page_id_list_process(upper, {{a_, "P1"}}, ""); },
       [&] { EXPECT_EQ(pageIds(upper), std::vector<std::string>{"P1"}); }},
  };
  for (int linkErrno : {EPERM, EOPNOTSUPP, EXDEV}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", link errno " + std::to_string(linkErrno));
      std::remove(c.destination.c_str());
      qv_set_rename_noreplace_refusals(EINVAL, linkErrno);
      testsupport::FileLogCapture log;
      const int code = c.merge();
      qv_set_rename_noreplace_refusals(0, 0);
      ASSERT_EQ(code, 0);
      EXPECT_TRUE(verify_file_useful(c.destination, true));
      c.check();
      // Both renames that never replace: the new file to its work name, and
      // the finished file into place.
      EXPECT_EQ(log.count("qvrename_noreplace: no rename that refuses and no link here"), 2);
      for (const char* type : {"note", "mark"}) {
        EXPECT_FALSE(exists(merge_work_path(c.destination, type)));
        EXPECT_FALSE(exists(merge_finished_path(c.destination, type)));
      }
    }
  }
  // A merge killed at its last rename leaves its finished file: recovery
  // puts it in place there too.
  std::remove(dst_.c_str());
  ASSERT_EQ(merge_files_by_page_id_list_process(dst_, picks(), ""), 0);
  ASSERT_EQ(rename(dst_.c_str(), merge_finished_path(dst_, "note").c_str()), 0);
  qv_set_rename_noreplace_refusals(EINVAL, EPERM);
  const bool recovered = PennibrixApi().qv_recovery_file(dst_);
  qv_set_rename_noreplace_refusals(0, 0);
  EXPECT_TRUE(recovered);
  expectMerged(dst_);
  EXPECT_FALSE(exists(merge_finished_path(dst_, "note")));
}

// Names of the entries of a folder.
std::set<std::string> folderNames(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

// A failed rename of a merge is told apart in the log: the new file's
// rename to its work name, the work file's to its finished name, or the
// finished file's into place. None leaves a file of the merge behind.
TEST_F(MergeTest, EachRenameOfAMergeHasItsOwnLogLine) {
  const std::string lines[] = {
      "rename created merge file to its work name failed: " + merge_work_path(dst_, "note"),
      "rename merged work file to its finished name failed: " + merge_finished_path(dst_, "note"),
      "rename merged file into place failed: " + dst_,
  };
  const std::set<std::string> before = folderNames(dir_.path());
  for (int nth : {0, 1, 2}) {
    SCOPED_TRACE(nth);
    failOneOperation(QvIoOp::Rename, nth);
    testsupport::FileLogCapture log;
    EXPECT_EQ(merge_files_by_page_id_list_process(dst_, picks(), ""), 37);
    qv_set_io_seam(nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(log.contains(lines[i]), nth == i) << lines[i];
    EXPECT_FALSE(exists(dst_));
    EXPECT_EQ(folderNames(dir_.path()), before);
  }
}

// A file made at the destination after the merge's checks, just before its
// last rename acts, is kept byte for byte: the merge fails as for a
// destination that was there from the start and leaves nothing of its own,
// also where the file system cannot refuse in the rename itself, and where
// it has no links either (the file is there before the check).
TEST_F(MergeTest, AFileMadeAtTheDestinationBeforeTheLastRenameIsKept) {
  struct Case {
    const char* name;
    std::function<int()> merge;
  };
  const std::vector<Case> cases = {
      {"by page id", [&] { return merge_files_by_page_id_list_process(dst_, picks(), ""); }},
      {"by page number", [&] { return merge_files_by_page_no_list_process(dst_, {{b_, 2}, {a_, 2}}, a_); }},
  };
  const std::set<std::string> before = folderNames(dir_.path());
  const std::string planted = "made by another writer meanwhile";
  for (const Case& c : cases) {
    // The refusals of the file system: none, the rename flag, the flag and
    // links (FUSE).
    for (const std::pair<int, int>& refusals :
         {std::pair<int, int>{0, 0}, std::pair<int, int>{EINVAL, 0}, std::pair<int, int>{EINVAL, EPERM}}) {
      SCOPED_TRACE(std::string(c.name) + (refusals.first == 0   ? ", rename in one step"
                                          : refusals.second == 0 ? ", rename by link"
                                                                 : ", rename after a check"));
      int renames = 0;
      qv_set_io_seam([&](QvIoOp op, size_t bytes) {
        if (op == QvIoOp::Rename) ++renames;
        return bytes;
      });
      ASSERT_EQ(c.merge(), 0);
      qv_set_io_seam(nullptr);
      ASSERT_EQ(std::remove(dst_.c_str()), 0);
      ASSERT_GE(renames, 2);
      int seen = 0;
      qv_set_io_seam([&](QvIoOp op, size_t bytes) {
        if (op == QvIoOp::Rename && ++seen == renames) writeBytes(dst_, planted);
        return bytes;
      });
      qv_set_rename_noreplace_refusals(refusals.first, refusals.second);
      testsupport::FileLogCapture log;
      const int code = c.merge();
      qv_set_rename_noreplace_refusals(0, 0);
      qv_set_io_seam(nullptr);
      EXPECT_EQ(seen, renames);
      EXPECT_EQ(code, 19);
      EXPECT_TRUE(log.contains("dst_file_path already exists: " + dst_));
      EXPECT_EQ(fileBytes(dst_), planted);
      std::set<std::string> want = before;
      want.insert("merged.note");
      EXPECT_EQ(folderNames(dir_.path()), want);
      ASSERT_EQ(std::remove(dst_.c_str()), 0);
    }
  }
}

// After a stop at any durable operation the destination is missing, not a
// note, or the whole merge: never a note with fewer pages.
TEST_F(MergeTest, CrashCutsOfAMerge) {
  const std::string work = merge_work_path(dst_, "note");
  auto run = [&] {
    std::remove(dst_.c_str());
    std::remove(work.c_str());
    merge_files_by_page_id_list_process(dst_, picks(), "");
  };
  run();
  const std::string whole = fileBytes(dst_);
  std::set<int> seen;
  const size_t states = runCrashCuts(
      dir_.file("anchor"), "x", run,
      [&](const CutPoint& cut) {
        if (!exists(dst_) || !verify_file_useful(dst_, false)) {
          seen.insert(0);
          return;
        }
        seen.insert(1);
        ASSERT_EQ(fileBytes(dst_).size(), whole.size()) << "cut at op " << cut.op;
        expectMerged(dst_);
      },
      dst_);
  EXPECT_GT(states, 10u);
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

}  // namespace
