// The version, upgrade, recovery and file-fact natives from a real JVM:
// the update verdicts of every kind of header, the Q-series codes, the
// application version and creating machine written and read back, the
// upgrades of notes and marks with their backup rule, and the file time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/note_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/oldest_note.h"
#include "support/test_support.h"

namespace {

using namespace jvmtest;

// Most natives here are static and take just a path, so these descriptors are shared between them.
constexpr const char* kPathInt = "(Ljava/lang/String;)I";
constexpr const char* kPathBool = "(Ljava/lang/String;)Z";
constexpr const char* kTwoPaths = "(Ljava/lang/String;Ljava/lang/String;)Z";

// Builds small files of a chosen kind and version and asks the static natives about them. The
// upgrades go through context_, an object with a native context of its own that each test creates
// and frees.
class VersionNativesTest : public NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    // One large frame holds the local references of a whole test, so the tests open none of their
    // own. It is pushed after the base SetUp and popped before the base TearDown, which keeps the
    // two nested.
    ASSERT_EQ(env_->PushLocalFrame(4096), 0);
    context_ = callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  }
  void TearDown() override {
    // The context has to be freed before the frame is popped, because context_ is a local
    // reference inside that frame and is invalid afterwards.
    callVoid(env_, context_, "freeCommon", "()V");
    env_->PopLocalFrame(nullptr);
    NoteNativesTest::TearDown();
  }
  // A fixture file of the kind and version.
  std::string fixture(const std::string& name, const std::string& tag, const std::string& version,
                      const std::string& machine = "T8") {
    notetest::FixtureOptions o;
    o.tag = tag;
    o.pages = 2;
    o.strokes = 4;
    o.allLayers = tag == "note";
    o.machine = machine;
    o.version = version;
    // Plain text comparison works because the versions differ only in digits of equal length:
    // "QV_FILE_VER_20220013" sorts before the limit, while 20230014 itself does not. An empty
    // version asks for the current one and would sort before everything, so it is excluded first.
    o.oldPageBitmaps = !version.empty() && version < std::string("QV_FILE_VER_20230014");
    const std::string path = dir_.file(name);
    notetest::buildFixtureNote(path, o);
    return path;
  }
  // A file whose first 24 bytes are the tag and version, then zeros.
  std::string header(const std::string& name, const std::string& head) {
    const std::string path = dir_.file(name);
    std::ofstream out(path, std::ios::binary);
    // The zeros make the file longer than its header but give it no usable content, so a verdict
    // on such a file rests on the header.
    out << head << std::string(200, '\0');
    return path;
  }
  int verdict(const char* native, const std::string& path) { return callStaticInt(env_, native, kPathInt, js(path)); }

  jobject context_ = nullptr;
};

TEST_F(VersionNativesTest, UpdateVerdictsOfEveryHeader) {
  // Holds the expected answers of two natives for the same file: check for updateCheck and
  // launcher for updateCheckForLauncher.
  struct Case {
    std::string label;
    std::string path;
    int check;
    int launcher;
  };
  // In these rows 0 means nothing to do, 1 an upgrade is due, -1 no readable file of a known type
  // and -2 a version newer than the engine. The two natives differ only for version 20200005,
  // which the launcher does not offer to upgrade.
  const std::vector<Case> cases = {
      {"current", fixture("a.note", "note", ""), 0, 0},
      {"one step old", fixture("b.note", "note", "QV_FILE_VER_20230014"), 1, 1},
      {"version 13", header("c.note", "noteQV_FILE_VER_20220013"), 1, 1},
      {"before the launcher's first", header("d.note", "noteQV_FILE_VER_20200005"), 1, 0},
      {"newer than this engine", header("e.note", "noteQV_FILE_VER_20990099"), -2, -2},
      {"oldest format", header("f.note", "QV_FILE_RSR_20190529"), 1, 1},
      {"another type", header("g.note", "abcdQV_FILE_VER_20260016"), -1, -1},
      {"missing", dir_.file("missing.note"), -1, -1},
      {"empty path", "", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verdict("updateCheck", c.path), c.check);
    EXPECT_EQ(verdict("updateCheckForLauncher", c.path), c.launcher);
  }
}

TEST_F(VersionNativesTest, QseriesCodes) {
  // The extension is in capitals, so the first row also shows that its case does not matter.
  const std::string upper = fixture("u.NOTE", "note", "");
  struct Case {
    std::string path;
    int code;
  };
  // Current files give 0 and older tagged ones 1. Code 2 covers both the oldest format and a
  // version that is too new, 3 stands for the sticker and 4 for a file that does not exist.
  const std::vector<Case> cases = {
      {upper, 0},
      {fixture("old.mark", "mark", "QV_FILE_VER_20230014"), 1},
      {header("s.sticker", "stckQV_FILE_VER_20260016"), 3},
      {header("oldest.note", "QV_FILE_RSR_20190529"), 2},
      {header("bad.note", "noteQV_FILE_VER_20990099"), 2},
      {dir_.file("missing.note"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(verdict("isQseriesFormat", c.path), c.code);
  }
  // fetchFileVersion has three kinds of answer: the version, an empty text for a file that has
  // none, such as the picture, and null for an empty path.
  jobject version = callStaticObject(env_, "fetchFileVersion", "(Ljava/lang/String;)Ljava/lang/String;", js(upper));
  EXPECT_EQ(text(version), QVFILE_VERSION);
  jobject none = callStaticObject(env_, "fetchFileVersion", "(Ljava/lang/String;)Ljava/lang/String;", js(picture_));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(text(none), "");
  EXPECT_EQ(callStaticObject(env_, "fetchFileVersion", "(Ljava/lang/String;)Ljava/lang/String;", js("")), nullptr);
}

TEST_F(VersionNativesTest, AppVersionAndMachineAreWrittenAndReadBack) {
  const std::string path = fixture("a.note", "note", "");
  // Makes sure the value is not there already, so that reading 4711 back later proves the write.
  EXPECT_NE(verdict("fetchAppFileVersion", path), 4711);
  ASSERT_TRUE(callStaticBoolean(env_, "setAppFileVersion", "(Ljava/lang/String;I)Z", js(path), 4711));
  EXPECT_EQ(verdict("fetchAppFileVersion", path), 4711);
  // A negative version is refused, and the next read shows that the earlier value was kept.
  EXPECT_FALSE(callStaticBoolean(env_, "setAppFileVersion", "(Ljava/lang/String;I)Z", js(path), -3));
  EXPECT_EQ(verdict("fetchAppFileVersion", path), 4711);
  // The file was rewritten in place, so it must still pass the soundness check.
  EXPECT_TRUE(verify_file_useful(path, true));

  EXPECT_EQ(verdict("getFileCreateDevice", path), 4);
  // Each pair is the number set and the number read back. 5 and 2 survive, while the unknown 9 is
  // accepted but stored as T8 and so reads as 4.
  for (const auto& [set, got] : {std::make_pair(5, 5), std::make_pair(2, 2), std::make_pair(9, 4)}) {
    SCOPED_TRACE(set);
    ASSERT_TRUE(callStaticBoolean(env_, "setFileCreateDevice", "(Ljava/lang/String;I)Z", js(path), set));
    EXPECT_EQ(verdict("getFileCreateDevice", path), got);
    Filefeature f;
    // Reads the name from the file record itself, since the native's number alone could not tell
    // which machine name was stored.
    ASSERT_EQ(QvfileLoad().load_filefeature(path, f), 0);
    EXPECT_EQ(f.APPLY_EQUIPMENT, got == 5 ? "T7" : got == 2 ? "R8Q" : "T8");
  }
  // The last round of the loop left the machine at T8, and that is what this answer is about.
  EXPECT_TRUE(callStaticBoolean(env_, "isOldCreateDevice", kPathBool, js(path)));
  // A file that names an unknown machine is read as 4 too, whereas a file that does not exist
  // gives -1.
  EXPECT_EQ(verdict("getFileCreateDevice", fixture("x.note", "note", "", "Q99")), 4);
  EXPECT_EQ(verdict("getFileCreateDevice", dir_.file("missing.note")), -1);
  EXPECT_FALSE(callStaticBoolean(env_, "isOldCreateDevice", kPathBool, js(dir_.file("missing.note"))));
}

TEST_F(VersionNativesTest, UpgradesRaiseNotesAndMarksAndKeepTheBackupRule) {
  const std::string note = fixture("old.note", "note", "QV_FILE_VER_20230014");
  const std::string mark = fixture("old.mark", "mark", "QV_FILE_VER_20230014");
  const std::string other = fixture("other.note", "note", "");
  const std::string otherBytes = testsupport::readFile(other);
  const std::string link = dir_.file("link.bak");
  // The link leads to another note. A backup written through it would overwrite that note, which
  // is why its bytes were kept above.
  ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
  const std::string noteBytes = testsupport::readFile(note);
  // Three backup paths are refused: a symbolic link, the note's own name with ".update" added, and
  // a folder. After each one the note must be unchanged, so a refused backup also stops the
  // upgrade.
  for (const std::string& bad : {link, note + ".update", dir_.path()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(callBoolean(env_, context_, "updateNoteFile", kTwoPaths, js(note), js(bad)));
    EXPECT_EQ(testsupport::readFile(note), noteBytes);
  }
  EXPECT_EQ(testsupport::readFile(other), otherBytes);
  // The note is upgraded with an ordinary backup path and the mark with the text "none" in its
  // place; both have to succeed.
  ASSERT_TRUE(callBoolean(env_, context_, "updateNoteFile", kTwoPaths, js(note), js(dir_.file("note.bak"))));
  ASSERT_TRUE(callBoolean(env_, context_, "updateMarkFile", kTwoPaths, js(mark), js("none")));
  for (const std::string& path : {note, mark}) {
    EXPECT_EQ(verdict("updateCheck", path), 0);
    EXPECT_EQ(verdict("isQseriesFormat", path), 0);
    EXPECT_TRUE(callStaticBoolean(env_, "verifyFileUseful", kPathBool, js(path)));
  }
  // A sticker path that is no sticker, and the oldest-format conversion of
  // a file that is not of that format, change nothing.
  const std::string current = testsupport::readFile(note);
  EXPECT_FALSE(callBoolean(env_, context_, "updateStickerFile", kTwoPaths, js(note), js("none")));
  EXPECT_FALSE(callBoolean(env_, context_, "nonQseriesFormatUpgrade", kPathBool, js(note)));
  EXPECT_EQ(testsupport::readFile(note), current);
}

TEST_F(VersionNativesTest, OldestFormatBecomesATaggedNote) {
  const std::string path = dir_.file("oldest.note");
  notetest::OldestPage page;
  page.frame = notetest::oldestWhiteFrame();
  // Puts a black area on the white frame, so that the page to be converted is not blank.
  notetest::oldestFillRect(page.frame, 200, 300, 120, 40, notetest::kOldBlack);
  notetest::buildOldestNote(path, {page});
  EXPECT_EQ(verdict("updateCheck", path), 1);
  EXPECT_EQ(verdict("isQseriesFormat", path), 2);
  // The oldest format reaches the current version in two steps. The conversion gives a tagged note
  // of version 20230015, for which updateCheck still answers 1, and updateNoteFile then does the
  // rest.
  ASSERT_TRUE(callBoolean(env_, context_, "nonQseriesFormatUpgrade", kPathBool, js(path)));
  EXPECT_EQ(get_file_type(path), "note");
  EXPECT_EQ(get_file_version(path), "QV_FILE_VER_20230015");
  EXPECT_TRUE(callStaticBoolean(env_, "verifyFileUseful", kPathBool, js(path)));
  EXPECT_EQ(verdict("updateCheck", path), 1);
  ASSERT_TRUE(callBoolean(env_, context_, "updateNoteFile", kTwoPaths, js(path), js("none")));
  EXPECT_EQ(verdict("isQseriesFormat", path), 0);
  // A file of the oldest format named as neither kind is left alone.
  const std::string other = dir_.file("oldest.bin");
  // The builder returns the bytes it wrote, which serve as the reference for the unchanged file.
  const std::string bytes = notetest::buildOldestNote(other, {page});
  // The content is the same as that of the note converted above, so the refusal comes from the
  // .bin name alone.
  EXPECT_FALSE(callBoolean(env_, context_, "nonQseriesFormatUpgrade", kPathBool, js(other)));
  EXPECT_EQ(testsupport::readFile(other), bytes);
}

TEST_F(VersionNativesTest, SoundnessRecoveryAndFileTime) {
  const std::string path = fixture("a.note", "note", "");
  EXPECT_TRUE(callStaticBoolean(env_, "verifyFileUseful", kPathBool, js(path)));
  // Recovery of a file that is already sound succeeds as well; a false answer is left for a file
  // that cannot be opened, as below.
  EXPECT_TRUE(callStaticBoolean(env_, "recoveryQvFile", kPathBool, js(path)));
  EXPECT_FALSE(callStaticBoolean(env_, "verifyFileUseful", kPathBool, js(picture_)));
  EXPECT_FALSE(callStaticBoolean(env_, "recoveryQvFile", kPathBool, js(dir_.file("missing.note"))));

  struct utimbuf old {};
  // One million seconds after the epoch lies in January 1970, so the old times cannot be taken for
  // the new ones.
  old.actime = old.modtime = 1000000;
  ASSERT_EQ(utime(path.c_str(), &old), 0);
  // Taken just before the call, in whole seconds. The new times may fall into the same second,
  // hence "not earlier than" in the checks below.
  const time_t before = time(nullptr);
  ASSERT_TRUE(callStaticBoolean(env_, "updateFileModiTime", kPathBool, js(path)));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before);
  EXPECT_GE(st.st_atime, before);
  EXPECT_FALSE(callStaticBoolean(env_, "updateFileModiTime", kPathBool, js("")));
  // The native does not create a file in order to set its time; a path without a file gives false.
  EXPECT_FALSE(callStaticBoolean(env_, "updateFileModiTime", kPathBool, js(dir_.file("missing.note"))));
}

}  // namespace
