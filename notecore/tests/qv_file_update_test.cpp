// Upgrades: the checks' answers by header, the version ladder, the frame of
// whole-file steps (success, cancellation, failed verification, failed
// writes, crash cuts, leftover side files, refused backup paths) and the
// in-place header steps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/durable_write_fixture.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"
#include "support/upgrade_step.h"

using namespace notetest;

namespace {

// The page size handed to readPage for the reference and for the upgraded file alike, so that
// their layers are comparable.
constexpr int W = 1404;
constexpr int H = 1872;

// The same bytes with another header.
std::string withHeader(std::string bytes, const std::string& header) {
  // A full header is 24 characters, a 4-character tag and a 20-character version. Replacing it
  // with one of the same length moves nothing, so the offsets stored in the file remain valid.
  bytes.replace(0, header.size(), header);
  return bytes;
}

// Holds one five-page note in two forms that differ just in the header: current_ with the version
// the builder gives it, and old_ as a 20230014 note, which is what path_ contains when a test
// starts. side_ is where a whole-file step keeps the old file while it works.
class UpdateTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    side_ = path_ + ".update";
    FixtureOptions o;
    o.pages = 5;
    o.strokes = 6;
    current_ = buildFixtureNote(path_, o);
    old_ = withHeader(current_, "noteQV_FILE_VER_20230014");
    writeBytes(path_, old_);
  }
  // A step as the first steps run it: keywords, titles and styles, then
  // the pages with their layers copied and strokes renumbered.
  WholeFileStep step() { return sampleWholeFileStep(); }
  int run(WholeFileStep s) { return QvfileUpdate().run_whole_file_step(&common_, path_, s); }
  // The state after a step that was refused or rolled back: the old bytes at the path and no side
  // file left behind.
  void expectOld() {
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_FALSE(pathExists(side_));
  }
  std::string path_;
  std::string side_;
  std::string current_;
  std::string old_;
  QvCommon common_;
};

}  // namespace

TEST_F(UpdateTest, ChecksAnswerFromTheHeader) {
  struct Case {
    std::string bytes;
    int check;
    int launcher;
  };
  const std::string body(40, 'x');
  // The plain check gives 0 for the current version, 49 for an older one, 50 for a newer one and
  // 48 for a header it does not take, stickers included. The launcher answers 53 in place of 49
  // for some old notes, such as 20200004 and 20200008, while 20210009 still gives 49. A header cut
  // to ten characters counts as old, not as foreign.
  const Case cases[] = {
      {"noteQV_FILE_VER_20260016" + body, 0, 0},
      {"markQV_FILE_VER_20260016" + body, 0, 0},
      {"noteQV_FILE_VER_20230015" + body, 49, 49},
      {"noteQV_FILE_VER_20200008" + body, 49, 53},
      {"noteQV_FILE_VER_20210009" + body, 49, 49},
      {"noteQV_FILE_VER_20200004" + body, 49, 53},
      {"markQV_FILE_VER_20270016" + body, 50, 50},
      {"stckQV_FILE_VER_20230015" + body, 48, 48},
      {"stckQV_FILE_VER_20260016" + body, 48, 48},
      {"QV_FILE_RSR_20190529" + body, 49, 49},
      {"noteQV_FILE_RSR_20190529" + body, 49, 53},
      {"noteQV_FIL", 49, 53},
      {"junkQV_FILE_VER_20260016" + body, 48, 48},
      {"", 48, 48},
  };
  for (const Case& c : cases) {
    writeBytes(path_, c.bytes);
    EXPECT_EQ(QvfileUpdate().update_check(path_), c.check) << c.bytes.substr(0, 24);
    EXPECT_EQ(QvfileUpdate().update_check_for_launcher(path_), c.launcher) << c.bytes.substr(0, 24);
    // The checks just read: whatever the answer, the file must be the same afterwards.
    EXPECT_EQ(fileBytes(path_), c.bytes);
  }
  EXPECT_EQ(QvfileUpdate().update_check(dir_.file("missing.note")), 55);
  EXPECT_EQ(QvfileUpdate().update_check_for_launcher(dir_.file("missing.note")), 55);
}

TEST_F(UpdateTest, LadderNamesTheStepOfEveryVersion) {
  struct Case {
    std::string kind;
    std::string version;
    int convert;
    std::string step;
    std::string target;
    bool inPlace;
  };
  // A step may skip versions: 20200001 goes straight to 20200007, and a note at 20220011 goes to
  // 20220013 and from there to 20230014. Kind matters too, since step 14 rewrites a note but
  // changes a mark in place. At 20230015 the convert value decides: a note with 1 gets a
  // conversion that keeps the version, with 2 it moves on to 20260016.
  const Case cases[] = {
      {"note", "QV_FILE_VER_20200001", 1, "update_file_v1", "QV_FILE_VER_20200007", false},
      {"mark", "QV_FILE_VER_20200002", 1, "update_markfile_v1", "QV_FILE_VER_20200007", false},
      {"note", "QV_FILE_VER_20200003", 1, "update_file_v2", "QV_FILE_VER_20200007", false},
      {"note", "QV_FILE_VER_20200005", 1, "update_file_v3", "QV_FILE_VER_20200007", false},
      {"mark", "QV_FILE_VER_20200006", 1, "update_markfile_v4", "QV_FILE_VER_20200007", false},
      {"note", "QV_FILE_VER_20200007", 1, "update_file_v5", "QV_FILE_VER_20200008", false},
      {"note", "QV_FILE_VER_20200008", 1, "update_file_v6", "QV_FILE_VER_20210009", false},
      {"mark", "QV_FILE_VER_20210009", 1, "update_markfile_v7", "QV_FILE_VER_20210010", false},
      {"note", "QV_FILE_VER_20210010", 1, "update_file_v8", "QV_FILE_VER_20220011", false},
      {"mark", "QV_FILE_VER_20210010", 1, "update_markfile_v8", "QV_FILE_VER_20220011", true},
      {"note", "QV_FILE_VER_20220011", 1, "update_file_v9", "QV_FILE_VER_20220013", false},
      {"note", "QV_FILE_VER_20220012", 1, "update_file_13", "QV_FILE_VER_20220013", true},
      {"mark", "QV_FILE_VER_20220012", 1, "update_file_13", "QV_FILE_VER_20220013", true},
      {"note", "QV_FILE_VER_20220013", 1, "update_notefile_v14", "QV_FILE_VER_20230014", false},
      {"mark", "QV_FILE_VER_20220013", 1, "update_markfile_v14", "QV_FILE_VER_20230014", true},
      {"mark", "QV_FILE_VER_20230014", 1, "update_markfile_v15", "QV_FILE_VER_20230015", false},
      {"note", "QV_FILE_VER_20230015", 1, "antialiasing_convert_note_15", "QV_FILE_VER_20230015", false},
      {"stck", "QV_FILE_VER_20230015", 0, "antialiasing_convert_sticker_15", "QV_FILE_VER_20230015", false},
      {"note", "QV_FILE_VER_20230015", 2, "update_file_v16", "QV_FILE_VER_20260016", true},
      {"stck", "QV_FILE_VER_20230015", 2, "update_file_v16", "QV_FILE_VER_20260016", true},
      {"", "QV_FILE_RSR_20190529", 1, "upgrade_non_q_format_file", "QV_FILE_VER_20230015", false},
  };
  for (const Case& c : cases) {
    const UpdateLadderStep s = QvfileUpdate::ladder_step(c.kind, c.version, c.convert);
    EXPECT_EQ(s.step, c.step) << c.kind << " " << c.version;
    EXPECT_EQ(s.target, c.target) << c.kind << " " << c.version;
    EXPECT_EQ(s.inPlace, c.inPlace) << c.kind << " " << c.version;
    EXPECT_TRUE(s.refusal.empty());
  }
  struct Refusal {
    std::string kind;
    std::string version;
    std::string text;
  };
  // A refusal has an empty step and a text instead. Note version 20200004 is refused although
  // 20200003 and 20200005 have steps, and a missing kind is refused for a version that needs one
  // to choose its step.
  const Refusal refusals[] = {
      {"note", "QV_FILE_VER_20200004", "not support update"},
      {"stck", "QV_FILE_VER_20220013", "unsupported file version for update: QV_FILE_VER_20220013"},
      {"", "QV_FILE_VER_20220013", "not support file version"},
      {"note", "QV_FILE_VER_20270016", "current file version is higher than app version"},
  };
  for (const Refusal& r : refusals) {
    const UpdateLadderStep s = QvfileUpdate::ladder_step(r.kind, r.version, 2);
    EXPECT_TRUE(s.step.empty()) << r.version;
    EXPECT_EQ(s.refusal, r.text);
  }
  // A file at the newest version is neither refused nor given a step; it is marked current.
  EXPECT_TRUE(QvfileUpdate::ladder_step("note", "QV_FILE_VER_20260016", 2).current);
}

TEST_F(UpdateTest, WholeFileStepWritesAVerifiedFileOfTheTargetVersion) {
  ASSERT_EQ(run(step()), 0);
  EXPECT_FALSE(pathExists(side_));
  EXPECT_EQ(get_file_version(path_), "QV_FILE_VER_20260016");
  EXPECT_TRUE(verify_file_useful(path_, false));
  // The reference is the same body under its current header, so both files can be read by the same
  // path and compared page by page.
  const std::string reference = dir_.file("reference.note");
  writeBytes(reference, current_);
  for (int page = 1; page <= 5; ++page) {
    const PageReadBack a = readPage(reference, page, W, H);
    const PageReadBack b = readPage(path_, page, W, H);
    ASSERT_EQ(b.code, 0) << page;
    EXPECT_EQ(a.layers, b.layers) << page;
    // Strokes are compared by number, not by content, because the step renumbers them; the layers
    // are copied and must be equal.
    EXPECT_EQ(a.strokes.size(), b.strokes.size()) << page;
  }
  EXPECT_EQ(common_.UPDATE_PAGE.load(), 5);
}

TEST_F(UpdateTest, CancelAtAPageLeavesTheOldFile) {
  WholeFileStep s = step();
  // Replaces the page loader with one that raises the stop flag at page 3 and then loads as usual.
  // The load itself succeeds, so the 52 can come just from the flag. Pages are read from c.side,
  // where the old file lies while the new one is written.
  s.loadPage = [this](UpdateStepContext& c, int page) {
    if (page == 3) common_.STOP_FILE_UPDATE.store(true);
    PagefeatureReadFlag flags;
    flags.set_all(true);
    return c.load.load_pagefeature(c.side, c.page, c.index, page, flags);
  };
  EXPECT_EQ(run(s), 52);
  expectOld();
  // The progress counter stands one past the page that was being loaded when the flag went up, and
  // below the 5 of a finished run.
  EXPECT_EQ(common_.UPDATE_PAGE.load(), 4);
}

TEST_F(UpdateTest, NewFileThatDoesNotVerifyIsRolledBack) {
  WholeFileStep s = step();
  // The original hook is copied first and captured by value, since the assignment below replaces
  // the member it came from.
  auto blocks = s.fileBlocks;
  s.fileBlocks = [blocks](UpdateStepContext& c) {
    // The extra entry names a position that the written file does not have. The writes themselves
    // succeed, so the 35 comes from the check of the finished file, and the old one is moved back.
    c.items.push_back({"BROKEN", "99999999"});
    return blocks(c);
  };
  EXPECT_EQ(run(s), 35);
  expectOld();
}

TEST_F(UpdateTest, FailedOperationsRollBack) {
  for (QvIoOp kind : {QvIoOp::Write, QvIoOp::Sync, QvIoOp::Rename}) {
    // The numbers reach from the first operation to late ones. A step may have fewer operations of
    // a kind than nth, in which case nothing fails and code 0 is a valid outcome.
    for (int nth : {0, 1, 5, 40}) {
      // Written anew in each round, because the round before may have upgraded the file or left it
      // at the side path. A side file left that way is stale beside this sound one and does not
      // disturb the next run.
      writeBytes(path_, old_);
      failOneOperation(kind, nth);
      const int code = run(step());
      // The fault is removed before the checks, so that they look at the files through ordinary
      // operations.
      qv_set_io_seam(nullptr);
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + "/" + std::to_string(nth));
      // Three outcomes are allowed: a new file that verifies, the old file back with no side file,
      // or the old file whole at the side path. What must not occur is a round in which the old
      // content is at neither place and the step reports an error.
      if (code == 0) {
        EXPECT_TRUE(verify_file_useful(path_, false));
        EXPECT_FALSE(pathExists(side_));
      } else if (pathExists(path_) && fileBytes(path_) == old_) {
        EXPECT_FALSE(pathExists(side_));
      } else {
        // The move back failed: the old file waits at the side path.
        EXPECT_EQ(fileBytes(side_), old_);
      }
    }
  }
}

TEST_F(UpdateTest, CrashCutsLeaveTheOldOrTheNewFileOrTheSideFile) {
  // The result of run is dropped, as a cut step has none to give; what counts is the state of the
  // disk at the cut.
  const size_t states = runCrashCuts(path_, old_, [this] { run(step()); }, [this](const CutPoint&) {
    // If the file at the path verifies, it must be wholly old or wholly new, and a file with the
    // old version must match byte for byte. If it is missing or does not verify, the side file has
    // to hold the old bytes, or the note would be lost.
    if (pathExists(path_) && verify_file_useful(path_, false)) {
      const std::string version = get_file_version(path_);
      EXPECT_TRUE(version == "QV_FILE_VER_20230014" || version == "QV_FILE_VER_20260016") << version;
      if (version == "QV_FILE_VER_20230014") EXPECT_EQ(fileBytes(path_), old_);
    } else {
      ASSERT_TRUE(pathExists(side_));
      EXPECT_EQ(fileBytes(side_), old_);
    }
  });
  // A lower bound on the states, so that the test cannot pass because hardly a cut was made.
  EXPECT_GT(states, 50u);
}

TEST_F(UpdateTest, LeftoverSideFilesAreSettledBeforeTheStep) {
  // Beside a sound file a side file is stale: the step replaces it.
  writeBytes(side_, "stale");
  EXPECT_EQ(run(step()), 0);
  EXPECT_FALSE(pathExists(side_));
  // A sound side file beside a missing file is put back, then upgraded.
  writeBytes(side_, old_);
  unlink(path_.c_str());
  EXPECT_EQ(run(step()), 0);
  EXPECT_EQ(get_file_version(path_), "QV_FILE_VER_20260016");
  EXPECT_FALSE(pathExists(side_));
  // Both unsound: nothing is touched.
  writeBytes(path_, "noteQV_FILE_VER_20230014 damaged");
  writeBytes(side_, "noteQV_FILE_VER_20230014 damaged too");
  // With neither file sound there is nothing to choose between, so the step stops with 35 before
  // it moves or removes one of them, and both stay available for a later repair.
  EXPECT_EQ(run(step()), 35);
  EXPECT_EQ(fileBytes(path_), "noteQV_FILE_VER_20230014 damaged");
  EXPECT_EQ(fileBytes(side_), "noteQV_FILE_VER_20230014 damaged too");
}

TEST_F(UpdateTest, BackupPathsMustBeRegularFilesOrNewOnes) {
  const std::string target = dir_.file("target.bak");
  writeBytes(target, "keep");
  const std::string link = dir_.file("link.bak");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string folder = dir_.file("folder.bak");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Refused are a symbolic link, a directory, a device, the names derived from the note's own path
  // and the note itself. A backup written to one of these could overwrite another file, a working
  // file or the source.
  for (const std::string& refused : {link, folder, std::string("/dev/null"), path_ + ".defrag", path_ + ".update",
                                     path_ + ".repair", path_}) {
    WholeFileStep s = step();
    s.sourceCheck = true;
    s.backupPath = refused;
    EXPECT_EQ(run(s), 24) << refused;
    expectOld();
    // The in-place step refuses the same paths with the same code, and does so before it writes
    // the header.
    EXPECT_EQ(QvfileUpdate().update_file_v16(path_, refused), 24) << refused;
    EXPECT_EQ(fileBytes(path_), old_);
  }
  // The file behind the link kept its content, so the refusal came before anything was written
  // through the link.
  EXPECT_EQ(fileBytes(target), "keep");
  // A new path and a regular file are used; the check removes the backup of
  // a sound file.
  WholeFileStep s = step();
  s.sourceCheck = true;
  s.backupPath = dir_.file("new.bak");
  EXPECT_EQ(run(s), 0);
  // The step before has left the file at the newest version, so it is given the header that the
  // mark step 14 starts from.
  writeBytes(path_, withHeader(current_, "markQV_FILE_VER_20220013"));
  EXPECT_EQ(QvfileUpdate().update_markfile_v14(path_, target), 0);
  EXPECT_FALSE(pathExists(target));
}

// ---- In-place steps --------------------------------------------------------------------------

namespace {

// A version-12 file: no tail record, the last 4 bytes are the index offset.
std::string version12(const std::string& tag, uint32_t& indexSite) {
  // Lays out the header, the file and page modules, the index, and then the index offset as the
  // last 4 bytes. The offset is also handed back in indexSite, so tests can aim at the index or
  // work out the expected tail.
  NoteFileBuilder b(tag, "QV_FILE_VER_20220012");
  const uint32_t file = b.module({{"MODULE_LABEL", "FILE_FEATURE"}, {"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", "T8"}});
  const uint32_t page = b.module({{"PAGESTYLE", "blank"}});
  indexSite = b.index({{"FILE_FEATURE", file}, {"PAGE1", page}});
  b.raw(le32(indexSite));
  return b.bytes();
}

}  // namespace

TEST_F(UpdateTest, Version12GetsItsTailBeforeItsHeader) {
  // The type chooses the tag that is written: 0 gives note and 1 gives mark, from the same source
  // file.
  for (int type : {0, 1}) {
    uint32_t site = 0;
    const std::string before = version12("note", site);
    writeBytes(path_, before);
    ASSERT_TRUE(verify_file_useful(path_, false));
    ASSERT_EQ(QvfileUpdate().update_file_13(path_, type), 0);
    const std::string after = fileBytes(path_);
    // The record is appended behind the old offset, which stays where it was: 4 bytes "tail" and 4
    // bytes of index offset make the 8. Between the header and the record nothing may change.
    ASSERT_EQ(after.size(), before.size() + 8);
    EXPECT_EQ(after.substr(0, 24), std::string(type == 1 ? "mark" : "note") + "QV_FILE_VER_20220013");
    EXPECT_EQ(after.substr(after.size() - 8), "tail" + le32(site));
    EXPECT_EQ(after.substr(24, before.size() - 24), before.substr(24));
    EXPECT_TRUE(verify_file_useful(path_, false));
  }
  uint32_t site = 0;
  const std::string before = version12("note", site);
  // Every stop leaves a file that reads, or the old one with part of the
  // record behind it.
  const size_t states = runCrashCuts(path_, before, [this] { QvfileUpdate().update_file_13(path_, 0); },
                                     [&](const CutPoint&) {
                                       const std::string now = fileBytes(path_);
                                       // While the record is partly written the last 4 bytes are
                                       // no longer the offset; after its first half they are
                                       // "tail" itself. Such a file does not verify, and the
                                       // checks below apply to it.
                                       if (verify_file_useful(path_, false)) return;
                                       ASSERT_GT(now.size(), before.size());
                                       EXPECT_EQ(now.substr(0, before.size()), before);
                                       // The part of the record is cut off again.
                                       EXPECT_TRUE(restore_torn_update_tail(path_));
                                       EXPECT_EQ(fileBytes(path_), before);
                                     });
  EXPECT_GT(states, 8u);
  EXPECT_EQ(QvfileUpdate().update_file_13(dir_.file("missing.note"), 0), 1);
}

// The step names a format that holds only for a sound file: a version-12
// file that does not verify is left byte for byte as it is.
TEST_F(UpdateTest, Version12StepLeavesAFileThatDoesNotVerify) {
  uint32_t site = 0;
  const std::string sound = version12("note", site);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The offset is set to the file size, so the index would begin exactly where the file ends.
  std::string badOffset = sound;
  badOffset.replace(badOffset.size() - 4, 4, le32(static_cast<uint32_t>(sound.size())));
  // An index starts with its 4-byte length. Here it claims 1 << 30 bytes, while the offset at the
  // end of the file is still right.
  std::string badIndex = sound;
  badIndex.replace(site, 4, le32(1u << 30));
  // The last case keeps the index length and two bytes of its content and then a correct offset,
  // so the damage shows when the length is compared with what is left.
  const Case cases[] = {
      {"index offset past the end", badOffset},
      {"index length past the end", badIndex},
      {"cut inside the index", sound.substr(0, site + 6) + le32(site)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path_, c.bytes);
    // Confirms that the damage is one the verification notices; otherwise the refusal below would
    // prove nothing.
    ASSERT_FALSE(verify_file_useful(path_, false));
    for (int type : {0, 1}) {
      EXPECT_EQ(QvfileUpdate().update_file_13(path_, type), QV_ERR_NOT_SOUND);
      EXPECT_EQ(fileBytes(path_), c.bytes);
    }
  }
}

TEST_F(UpdateTest, HeaderStepsChangeOnlyTheirBytes) {
  const std::string sticker = withHeader(current_, "stckQV_FILE_VER_20230015");
  writeBytes(path_, sticker);
  ASSERT_EQ(QvfileUpdate().update_file_v16(path_, "none"), 0);
  const std::string after = fileBytes(path_);
  EXPECT_EQ(after, withHeader(sticker, "stckQV_FILE_VER_20260016"));
  struct Case {
    std::string from;
    std::string to;
    // A std::function, since one of the steps needs common_ and its lambda captures this, which a
    // plain function pointer could not hold.
    std::function<int(const std::string&)> step;
  };
  // The second case starts from a note tag and ends with a mark tag: the mark step 14 writes the
  // tag together with the version.
  const Case cases[] = {
      {"markQV_FILE_VER_20210010", "markQV_FILE_VER_20220011",
       [this](const std::string& p) { return QvfileUpdate().update_markfile_v8(&common_, p, "none"); }},
      {"noteQV_FILE_VER_20220013", "markQV_FILE_VER_20230014",
       [](const std::string& p) { return QvfileUpdate().update_markfile_v14(p, "none"); }},
      {"markQV_FILE_VER_20230015", "markQV_FILE_VER_20260016",
       [](const std::string& p) { return QvfileUpdate().update_file_v16(p, "none"); }},
  };
  for (const Case& c : cases) {
    writeBytes(path_, withHeader(current_, c.from));
    ASSERT_EQ(c.step(path_), 0) << c.from;
    EXPECT_EQ(fileBytes(path_), withHeader(current_, c.to));
    // A file that does not verify and has no backup is not written.
    const std::string damaged = withHeader(current_, c.from).substr(0, current_.size() - 3);
    writeBytes(path_, damaged);
    EXPECT_EQ(c.step(path_), 35) << c.from;
    EXPECT_EQ(fileBytes(path_), damaged);
    // A failed write of the header is reported.
    writeBytes(path_, withHeader(current_, c.from));
    // Number 0 is the first write of the step. The file must then still carry its old header, and
    // the step must report 18 and not success.
    failOneOperation(QvIoOp::Write, 0);
    EXPECT_EQ(c.step(path_), 18);
    qv_set_io_seam(nullptr);
    EXPECT_EQ(fileBytes(path_), withHeader(current_, c.from));
  }
}

TEST_F(UpdateTest, DiskFullDuringAStepLeavesTheOldFile) {
  // Chooses the error that the injected write failures report. It is set back to EIO at the end so
  // that later tests do not run with a full disk.
  qv_set_io_seam_write_errno(ENOSPC);
  for (int nth : {3, 12, 30}) {
    writeBytes(path_, old_);
    failOneOperation(QvIoOp::Write, nth);
    // Unlike the general failure test, success is not accepted here: each of the three writes is
    // reached by the step, and its failure must come back as 18 with the old file restored.
    EXPECT_EQ(run(step()), 18) << nth;
    qv_set_io_seam(nullptr);
    expectOld();
  }
  qv_set_io_seam_write_errno(EIO);
}

TEST_F(UpdateTest, TornVersionWritesArePutBack) {
  const std::pair<std::string, std::string> steps[] = {{"QV_FILE_VER_20230015", "QV_FILE_VER_20260016"},
                                                       {"QV_FILE_VER_20220013", "QV_FILE_VER_20230014"}};
  int torn = 0;
  for (const auto& [from, to] : steps) {
    const std::string before = withHeader(current_, "note" + from);
    for (size_t k = 1; k < 20; ++k) {
      // Imitates a version write that stopped after k characters. From 20230015 to 20260016 the
      // first difference is at character 16, so for k up to 15 the text is still the old version
      // and nothing is torn. For k from 16 to 19 it reads 20260015, which must be put back to
      // 20230015.
      const std::string mixed = to.substr(0, k) + from.substr(k);
      writeBytes(path_, withHeader(current_, "note" + mixed));
      const bool known = mixed == from || mixed == to;
      EXPECT_EQ(restore_torn_update_header(path_), !known) << mixed;
      if (!known) {
        ++torn;
        EXPECT_EQ(fileBytes(path_), before) << mixed;
      }
    }
  }
  // Both pairs yield torn mixtures, four each; the count makes sure that the restoring branch was
  // entered.
  EXPECT_GT(torn, 0);
  // A version no step writes is left alone.
  writeBytes(path_, withHeader(current_, "noteQV_FILE_VER_20991299"));
  EXPECT_FALSE(restore_torn_update_header(path_));
}
