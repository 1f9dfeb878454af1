// Crash cuts of a defragmentation: the run is stopped at every durable
// operation (each write, sync, rename and removal) and inside the writes,
// and each cut is looked at as written and with what came after the last
// sync dropped. After every cut the path or its ".defrag" side file must
// hold a sound file that reads back as the note (the old and the compacted
// file hold the same pages, strokes and modules), and the one crash
// recovery would keep (the path when it is sound, else the side file) is
// that file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "qv_backup/qv_file_defrag.h"
#include "qv_basic/qv_file.h"
#include "support/note_digest.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

void noSync() {}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class DefragCrashCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 3;  // system-wide sync, replaced by a stand-in
    qv_set_system_sync(noSync);
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }

  // Cuts every step of `run` over the file at `path` holding `old`.
  size_t cutEveryStep(const std::string& path, const std::string& old, const std::function<int()>& run,
                      int pages) {
    const std::string side = path + ".defrag";
    const std::vector<std::string> digest = noteDigest(path);
    EXPECT_FALSE(digest.empty());
    std::vector<PageReadBack> before;
    for (int p = 1; p <= pages; ++p) before.push_back(readPage(path, p, W, H));
    int fromSide = 0;
    int fromPath = 0;
    // Kept files already read back whole; the same bytes read the same.
    std::set<std::string> checked;
    const size_t cuts = runCrashCuts(
        path, old,
        [&] {
          std::remove(side.c_str());
          run();
        },
        [&](const CutPoint& cut) {
          const bool pathSound = exists(path) && verify_file_useful(path, false);
          const bool sideSound = exists(side) && verify_file_useful(side, false);
          ASSERT_TRUE(pathSound || sideSound) << "cut at op " << cut.op << " byte " << cut.bytes
                                              << (cut.unsyncedDropped ? " unsynced dropped" : "");
          const std::string kept = pathSound ? path : side;
          ++(pathSound ? fromPath : fromSide);
          if (pathSound && sideSound) {
            EXPECT_EQ(noteDigest(side), digest) << "cut at op " << cut.op;
          }
          if (!checked.insert(fileBytes(kept)).second) return;
          EXPECT_EQ(noteDigest(kept), digest) << "cut at op " << cut.op << " byte " << cut.bytes;
          for (int p = 1; p <= pages; ++p) {
            const PageReadBack back = readPage(kept, p, W, H);
            ASSERT_EQ(back.code, 0) << "cut at op " << cut.op;
            EXPECT_EQ(back.layers, before[p - 1].layers) << "cut at op " << cut.op;
            EXPECT_EQ(back.strokes, before[p - 1].strokes) << "cut at op " << cut.op;
          }
        });
    EXPECT_GT(fromSide, 0);
    EXPECT_GT(fromPath, 0);
    // The old file, the compacted one, and nothing else.
    EXPECT_EQ(checked.size(), 2u);
    // Uncut, the run compacts the file in place.
    writeBytes(path, old);
    std::remove(side.c_str());
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(noteDigest(path), digest);
    EXPECT_FALSE(exists(side));
    return cuts;
  }
  static void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  testsupport::TempDir dir_;
};

TEST_F(DefragCrashCutTest, SmallNoteWithABackup) {
  const std::string path = dir_.file("a.note");
  const std::string backup = dir_.file("bak/a.note");
  FixtureOptions o;
  o.pages = 1;
  o.strokes = 6;
  const std::string old = buildFixtureNote(path, o);
  const size_t cuts = cutEveryStep(
      path, old,
      [&] {
        std::remove(backup.c_str());
        return QvFileDefrag().defrag_note_file(path, backup, 0);
      },
      1);
  std::printf("defragmentation of a small note: %zu cut points tried\n", cuts);
  EXPECT_GT(cuts, 300u);
}

TEST_F(DefragCrashCutTest, MarkFile) {
  const std::string path = dir_.file("a.mark");
  FixtureOptions o;
  o.pages = 2;
  o.strokes = 6;
  o.tag = "mark";
  o.allLayers = false;
  const std::string old = buildFixtureNote(path, o);
  const size_t cuts =
      cutEveryStep(path, old, [&] { return QvFileDefrag().defrag_mark_file(path, "none", 0); }, 2);
  std::printf("defragmentation of a mark file: %zu cut points tried\n", cuts);
  EXPECT_GT(cuts, 100u);
}

}  // namespace
