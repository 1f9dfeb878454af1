// Crash cuts of a merge of chosen pages into a new file: the merge is stopped
// at every durable operation it makes (each write, also part way, sync,
// rename and removal; nothing after the cut happens), each cut is looked at
// as written and with what came after the last sync dropped, and then the
// application's crash recovery of the destination path runs. Afterwards the
// folder holds the sources, untouched byte for byte, and either the file the
// uncut merge writes at the destination or nothing else at all.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "support/durable_write_fixture.h"
#include "support/index_map.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

void noSync() {}

using Files = std::map<std::string, std::string>;

// Name and bytes of every entry of a folder (all of them regular files here).
Files folderFiles(const std::string& dir) {
  Files files;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    files[name] = fileBytes(dir + "/" + name);
  }
  closedir(d);
  return files;
}

// Makes the folder hold exactly `files`.
void putFiles(const std::string& dir, const Files& files) {
  for (const auto& old : folderFiles(dir)) std::remove((dir + "/" + old.first).c_str());
  for (const auto& file : files) writeBytes(dir + "/" + file.first, file.second);
}

// How many operations of `kind` `run` makes.
int countOperations(QvIoOp kind, const std::function<void()>& run) {
  static QvIoOp want;
  static int seen;
  want = kind;
  seen = 0;
  qv_set_io_seam([](QvIoOp op, size_t bytes) {
    if (op == want) ++seen;
    return bytes;
  });
  run();
  qv_set_io_seam(nullptr);
  return seen;
}

// The `nth` operation of `kind` (counted from 1) and every operation after
// it do not happen, as a kill there leaves things.
void killAtOperation(QvIoOp kind, int nth) {
  static QvIoOp want;
  static int target;
  static int seen;
  static bool killed;
  want = kind;
  target = nth;
  seen = 0;
  killed = false;
  qv_set_io_seam([](QvIoOp op, size_t bytes) -> size_t {
    if (!killed && op == want && ++seen == target) killed = true;
    return killed ? 0 : bytes;
  });
}

struct MergeCase {
  const char* name;
  std::string destination;  // name in the folder
  std::string type;
  std::string firstSource;  // name in the folder
  size_t pages;
  bool cover;
  std::function<int()> merge;
};

class MergeCrashCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 3;  // system-wide sync, replaced by a stand-in
    qv_set_system_sync(noSync);
    reset_merge_files_by_page_id_list_cancel();
    reset_merge_files_by_page_no_list_cancel();
    FixtureOptions o;
    o.pages = 2;
    o.strokes = 3;
    buildFixtureNote(dir_.file("a.note"), o);
    o.pages = 3;
    o.keywordPrefix = "other";
    buildFixtureNote(dir_.file("b.note"), o);
    buildFixtureNote(dir_.file("cover.note"), o);
    ASSERT_TRUE(appendCoverBlock(dir_.file("cover.note"), "COVER_1", 300, std::string(300, 'c')));
    FixtureOptions m;
    m.tag = "mark";
    m.allLayers = false;
    m.pages = 3;
    m.strokes = 3;
    buildFixtureNote(dir_.file("a.mark"), m);
    m.keywordPrefix = "other";
    buildFixtureNote(dir_.file("b.mark"), m);
    sources_ = folderFiles(dir_.path());
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }

  std::vector<MergeCase> cases() const {
    const std::string a = dir_.file("a.note"), b = dir_.file("b.note"), cover = dir_.file("cover.note");
    const std::string ma = dir_.file("a.mark"), mb = dir_.file("b.mark");
    const std::string note = dir_.file("merged.note"), mark = dir_.file("merged.mark");
    return {
        {"by page id into a note with a cover", "merged.note", "note", "a.note", 3, true,
         [=] { return merge_files_by_page_id_list_process(note, {{a, "P2"}, {b, "P1"}, {b, "P3"}}, cover); }},
        {"by page number into a mark", "merged.mark", "mark", "a.mark", 3, false,
         [=] { return merge_files_by_page_no_list_process(mark, {{mb, 1}, {ma, 2}, {mb, 3}}, ""); }},
    };
  }
  // Runs the merge from a folder holding only the sources.
  int runFromSources(const MergeCase& c) {
    for (const auto& left : folderFiles(dir_.path())) {
      if (sources_.count(left.first) == 0) std::remove(dir_.file(left.first).c_str());
    }
    return c.merge();
  }
  // The file the uncut merge leaves at the destination.
  std::string uncutResult(const MergeCase& c) {
    EXPECT_EQ(runFromSources(c), 0);
    const Files after = folderFiles(dir_.path());
    EXPECT_EQ(after.size(), sources_.size() + 1);
    EXPECT_TRUE(verify_file_useful(dir_.file(c.destination), true));
    EXPECT_EQ(pageIds(dir_.file(c.destination)).size(), c.pages);
    EXPECT_EQ(indexOf(dir_.file(c.destination)).count("COVER_1"), c.cover ? 1u : 0u);
    return fileBytes(dir_.file(c.destination));
  }
  // After recovery the folder holds the sources and, at the destination,
  // the uncut result or nothing. True for the merged file.
  bool expectMergedOrNoTrace(const Files& folder, const MergeCase& c, const std::string& whole,
                             const std::string& at) {
    Files rest = folder;
    const auto merged = rest.find(c.destination);
    const bool finished = merged != rest.end();
    if (finished) {
      EXPECT_TRUE(merged->second == whole) << at;
      rest.erase(merged);
    }
    EXPECT_EQ(rest.size(), sources_.size()) << at;
    for (const auto& file : rest) {
      const auto source = sources_.find(file.first);
      EXPECT_TRUE(source != sources_.end() && source->second == file.second) << at << ": " << file.first;
    }
    return finished;
  }

  testsupport::TempDir dir_;
  Files sources_;
};

// A merge killed at its last rename: recovery finishes it.
TEST_F(MergeCrashCutTest, KillAtTheFinalRenameIsFinishedByRecovery) {
  for (const MergeCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string whole = uncutResult(c);
    const int renames = countOperations(QvIoOp::Rename, [&] { ASSERT_EQ(runFromSources(c), 0); });
    ASSERT_GE(renames, 1);
    killAtOperation(QvIoOp::Rename, renames);
    EXPECT_NE(runFromSources(c), 0);
    qv_set_io_seam(nullptr);
    EXPECT_FALSE(pathExists(dir_.file(c.destination)));
    EXPECT_TRUE(PennibrixApi().qv_recovery_file(dir_.file(c.destination)));
    EXPECT_TRUE(expectMergedOrNoTrace(folderFiles(dir_.path()), c, whole, "after recovery"));
  }
}

// Every step of a merge cut, then recovery in a copy of the folder (the
// harness looks at each cut state a second time with its unsynced bytes
// dropped).
TEST_F(MergeCrashCutTest, EveryStepCutThenRecovered) {
  testsupport::TempDir scratch;
  for (const MergeCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string whole = uncutResult(c);
    const std::string work = dir_.file(c.destination + ".merging." + c.type);
    std::set<size_t> steps;
    int finished = 0;
    int rolledForward = 0;
    int noTrace = 0;
    const size_t states = runCrashCuts(
        dir_.file(c.firstSource), sources_.at(c.firstSource), [&] { runFromSources(c); },
        [&](const CutPoint& cut) {
          const std::string at = "cut at op " + std::to_string(cut.op) + " byte " + std::to_string(cut.bytes) +
                                 (cut.unsyncedDropped ? " unsynced dropped" : "");
          steps.insert(cut.op);
          const Files left = folderFiles(dir_.path());
          for (const auto& source : sources_) EXPECT_TRUE(left.at(source.first) == source.second) << at;
          putFiles(scratch.path(), left);
          const bool recovered = PennibrixApi().qv_recovery_file(scratch.file(c.destination));
          const bool merged = expectMergedOrNoTrace(folderFiles(scratch.path()), c, whole, at);
          EXPECT_EQ(recovered, merged) << at;
          if (!merged) {
            ++noTrace;
          } else {
            ++finished;
            if (left.count(c.destination) == 0) ++rolledForward;
          }
        },
        work);
    // The last cut lies past every step.
    const size_t cutSteps = steps.size() - 1;
    std::printf("merge %s: %zu steps cut, %zu states checked: %d merged (%d finished by recovery), %d no trace\n",
                c.name, cutSteps, states, finished, rolledForward, noTrace);
    EXPECT_GT(cutSteps, 20u);
    EXPECT_GT(rolledForward, 0);
    EXPECT_GT(finished, rolledForward);
    EXPECT_GT(noTrace, 0);
  }
}

}  // namespace
