// The note application's day from a real JVM: create a note, draw, save,
// close, reopen, recover after a crash and replay the journal, defragment,
// upgrade an old file; each step read back from the file. Then the save
// decision, the save and load rules one by one, and the backup copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/legacy_note.h"
#include "support/note_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

using namespace jvmtest;

constexpr const char* kCreateNote =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z";
constexpr const char* kLoadLayers = "(Ljava/lang/String;ILjava/lang/String;)Z";
// File, page, layer names, journal, and whether to defragment as part of the save.
constexpr const char* kSave = "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Z)Z";
constexpr const char* kTwoPaths = "(Ljava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kOnePathInt = "(Ljava/lang/String;)I";
constexpr const char* kOnePathBool = "(Ljava/lang/String;)Z";

bool exists(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself and not at its target, so a link counts as existing even when
  // it points nowhere.
  return lstat(path.c_str(), &st) == 0;
}

// The drawing helpers change the context in memory, while storedTrails() and storedInk() read the
// file, so a check with the latter two proves what was really written.
class FileNativesTest : public NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    ASSERT_EQ(env_->PushLocalFrame(4096), 0);
    journal_ = dir_.file("a.tmp");
  }
  void TearDown() override {
    // Contexts go before the local frame is popped, because contexts_ holds local references that
    // die with the frame. Those closed by closeContext() have left the list and are not released
    // twice.
    for (jobject n : contexts_) callVoid(env_, n, "freeCommon", "()V");
    env_->PopLocalFrame(nullptr);
    NoteNativesTest::TearDown();
  }

  // A note context with its canvas, as the application opens one.
  jobject openContext() {
    jobject n = callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
    EXPECT_TRUE(callBoolean(env_, n, "noteInitProcess", "(I)Z", 3));
    contexts_.push_back(n);
    return n;
  }
  void closeContext(jobject n) {
    callVoid(env_, n, "freeCommon", "()V");
    // The search compares reference handles, so n must be the very reference openContext()
    // returned; a global reference to the same object would not be found.
    contexts_.erase(std::find(contexts_.begin(), contexts_.end(), n));
  }
  // The reference points at the native state behind the Java object and ends with freeCommon.
  // After a reopen it has to be fetched again from the new object.
  QvCommon& context(jobject n) { return *reinterpret_cast<QvCommon*>(notePointer(env_, n)); }

  bool createNote(jobject n, const std::string& path, int orientation = 1000) {
    return callBoolean(env_, n, "createNote", kCreateNote, js(path), js(picture_), js("style_a"), js("0"), orientation);
  }
  bool load(jobject n, const std::string& path, int page = 1, const std::string& layers = "MAINLAYER,BGLAYER") {
    return callBoolean(env_, n, "loadCurrentLayers", kLoadLayers, js(path), page, js(layers));
  }
  bool save(jobject n, const std::string& path, int page = 1, bool defrag = false) {
    return callBoolean(env_, n, "saveCurrentLayers", kSave, js(path), page, js("MAINLAYER,BGLAYER"), js(journal_),
                       jboolean(defrag));
  }
  bool needSave(jobject n, const std::string& path, int caseFlag = 0) {
    return callBoolean(env_, n, "isNeedSaveFile", "(Ljava/lang/String;II)Z", js(path), 1, caseFlag);
  }

  // Draws one pen stroke as the intake does: ink on the main layer, the
  // stroke in the page list and in the journal, one unsaved step.
  void draw(jobject n, const std::string& path, int x, int y) { drawOn(context(n), path, x, y); }
  // Makes no JNI call, so the saver thread of the last test can use it: env_ belongs to the test's
  // main thread and may not be used from another.
  void drawOn(QvCommon& c, const std::string& path, int x, int y) {
    TrailContainer t = testsupport::penStroke({{x, y}, {x + 40, y + 40}}, 1404, 1872, 1, 0, 3, 300);
    t.pageNum = 1;
    t.layer = 0;
    // Strokes are numbered from 1 within the page: on an empty page the first gets 1, the next 2.
    t.m_trailNumInPage = static_cast<int>(c.PAGETRAILS.size()) + 1;
    CIMAGE* main = c.MAINLAYERCIMAGE;
    ASSERT_NE(main, nullptr);
    // Blackens a block of 40 by 40 pixels by writing the gray bytes directly. Rows are widthStep
    // bytes apart, which may exceed the width. Nothing clips here, so x and y must leave 40 pixels
    // to the page's edge.
    for (int row = y; row < y + 40; ++row) {
      for (int col = x; col < x + 40; ++col) main->p[row * main->widthStep + col] = 0;
    }
    c.PAGETRAILS.push_back(t);
    // Flag and step count are what the save decision and the save look at; ink alone, written
    // straight into the image, would not be noticed.
    c.SAVE_MAINLAYER = true;
    ++c.UNSAVED_STEPS;
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&c, path, 1, {t}, journal_));
  }

  std::vector<TrailContainer> storedTrails(const std::string& path, int page = 1) {
    std::vector<TrailContainer> trails;
    EXPECT_EQ(QvfileLoad().get_page_trails(trails, path, page), 0);
    return trails;
  }
  // The stored main layer's gray value at a point.
  int storedInk(const std::string& path, int x, int y) {
    // The buffer has the size of the full page, with one byte per pixel. The value is copied out
    // before the image is destroyed.
    CIMAGE* image = kelvoCreateImage(1404, 1872, 1);
    EXPECT_EQ(QvfileLoad().get_layer_cimage(path, 1, "MAINLAYER", image), 0);
    const int value = image->p[y * image->widthStep + x];
    kelvoDestroyImage(image);
    return value;
  }

  std::string journal_;
  std::vector<jobject> contexts_;
};

TEST_F(FileNativesTest, TheNoteApplicationsDay) {
  const std::string path = dir_.file("day.note");
  // Create.
  jobject n = openContext();
  ASSERT_TRUE(createNote(n, path));
  EXPECT_TRUE(callStaticBoolean(env_, "verifyFileUseful", kOnePathBool, js(path)));
  EXPECT_EQ(callStaticInt(env_, "isQseriesFormat", kOnePathInt, js(path)), 0);
  // Open page 1 and draw.
  ASSERT_TRUE(load(n, path));
  // Loading raises the save flag of the layers it was asked for, yet this alone is no reason to
  // save: no step is open and the stroke count matches the file.
  EXPECT_TRUE(context(n).SAVE_MAINLAYER);
  EXPECT_TRUE(context(n).SAVE_BGLAYER);
  EXPECT_FALSE(needSave(n, path));
  draw(n, path, 100, 200);
  EXPECT_TRUE(needSave(n, path));
  // Save: the stroke and the ink are in the file, the journal gone.
  ASSERT_TRUE(save(n, path));
  EXPECT_FALSE(exists(journal_));
  EXPECT_EQ(context(n).UNSAVED_STEPS, 0);
  ASSERT_EQ(storedTrails(path).size(), 1u);
  // The block drawn at 100, 200 covers 100 to 139 across and 200 to 239 down, so 110, 210 is ink,
  // while 600, 900 is untouched paper.
  EXPECT_EQ(storedInk(path, 110, 210), 0);
  EXPECT_EQ(storedInk(path, 600, 900), 255);
  EXPECT_FALSE(needSave(n, path));
  // Close and reopen.
  closeContext(n);
  // A new context has nothing in memory, so the stroke and the ink found below come from the file.
  n = openContext();
  ASSERT_TRUE(load(n, path));
  ASSERT_EQ(context(n).PAGETRAILS.size(), 1u);
  EXPECT_EQ(context(n).MAINLAYERCIMAGE->p[210 * context(n).MAINLAYERCIMAGE->widthStep + 110], 0);
  // Draw again; the process dies in the middle of the save's append: the
  // file ends in half of what the save appends, the journal holds the stroke.
  draw(n, path, 700, 800);
  const std::string whole = testsupport::readFile(path);
  const std::string copy = dir_.file("copy.note");
  {
    std::ofstream out(copy, std::ios::binary);
    out << whole;
  }
  // The save runs on a copy to learn the exact bytes it would append. It gets another journal path
  // because a successful save removes its journal, and a.tmp has to survive for the replay.
  ASSERT_TRUE(callBoolean(env_, n, "saveCurrentLayers", kSave, js(copy), 1, js("MAINLAYER"), js(dir_.file("x.tmp")),
                          jboolean(false)));
  const std::string saved = testsupport::readFile(copy);
  ASSERT_GT(saved.size(), whole.size());
  closeContext(n);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Keeps the old file and half of the appended part: with 1000 bytes before and 1400 after the
    // save, the note would end at byte 1200.
    out << saved.substr(0, whole.size() + (saved.size() - whole.size()) / 2);
  }
  EXPECT_FALSE(callStaticBoolean(env_, "verifyFileUseful", kOnePathBool, js(path)));
  ASSERT_TRUE(callStaticBoolean(env_, "recoveryQvFile", kOnePathBool, js(path)));
  EXPECT_TRUE(verify_file_useful(path, true));
  // Recovery goes back to the last complete save, so the first stroke is there and the second is
  // still in the journal alone.
  EXPECT_EQ(storedTrails(path).size(), 1u);
  n = openContext();
  // The replay writes stroke and ink into the file itself and then removes the journal, which the
  // next checks read back without any save.
  ASSERT_TRUE(callBoolean(env_, n, "loadNoteDataFromFile", kTwoPaths, js(path), js(journal_)));
  EXPECT_FALSE(exists(journal_));
  ASSERT_EQ(storedTrails(path).size(), 2u);
  EXPECT_EQ(storedInk(path, 710, 810), 0);
  // Defragment with a backup copy, which goes once the rewrite verified.
  const std::string backup = dir_.file("day.bak");
  const size_t before = testsupport::readFile(path).size();
  ASSERT_TRUE(callStaticBoolean(env_, "defragFile", kTwoPaths, js(path), js(backup)));
  EXPECT_FALSE(exists(backup));
  // Saves append, so the file still carries data that later saves replaced; the rewrite drops it
  // and keeps both strokes and their ink.
  EXPECT_LT(testsupport::readFile(path).size(), before);
  EXPECT_TRUE(verify_file_useful(path, true));
  EXPECT_EQ(storedTrails(path).size(), 2u);
  EXPECT_EQ(storedInk(path, 110, 210), 0);
  EXPECT_EQ(storedInk(path, 710, 810), 0);
  // An old file is told to upgrade, upgraded and then current.
  const std::string old = dir_.file("old.note");
  notetest::FixtureOptions o;
  o.pages = 2;
  o.strokes = 4;
  o.version = "QV_FILE_VER_20230014";
  o.oldPageBitmaps = true;
  notetest::buildFixtureNote(old, o);
  // updateCheck answers 1 for a file that needs the upgrade and 0 for a current one; the same pair
  // of calls brackets each upgrade below.
  EXPECT_EQ(callStaticInt(env_, "updateCheck", kOnePathInt, js(old)), 1);
  EXPECT_EQ(callStaticInt(env_, "isQseriesFormat", kOnePathInt, js(old)), 1);
  ASSERT_TRUE(callBoolean(env_, n, "updateNoteFile", kTwoPaths, js(old), js("none")));
  EXPECT_EQ(callStaticInt(env_, "updateCheck", kOnePathInt, js(old)), 0);
  EXPECT_EQ(text(callStaticObject(env_, "fetchFileVersion", "(Ljava/lang/String;)Ljava/lang/String;", js(old))),
            QVFILE_VERSION);
  EXPECT_TRUE(verify_file_useful(old, true));
  EXPECT_TRUE(load(n, old, 2));
  // A note of one of the first versions climbs the whole ladder.
  const std::string first = dir_.file("first.note");
  notetest::LegacyPage page;
  page.layers[0] = {testsupport::digitiserPenStroke({{100, 100}, {200, 150}, {300, 200}}, 1)};
  notetest::buildLegacyNote(first, "QV_FILE_VER_20200005", {page});
  EXPECT_EQ(callStaticInt(env_, "updateCheck", kOnePathInt, js(first)), 1);
  ASSERT_TRUE(callBoolean(env_, n, "updateNoteFile", kTwoPaths, js(first), js("none")));
  EXPECT_EQ(callStaticInt(env_, "updateCheck", kOnePathInt, js(first)), 0);
  EXPECT_TRUE(verify_file_useful(first, true));
  // The single stroke of the old layout must come through all the steps once, neither lost nor
  // doubled.
  EXPECT_EQ(storedTrails(first).size(), 1u);
}

TEST_F(FileNativesTest, SaveDecisionFollowsCountsStepsAndErasedStrokes) {
  const std::string path = makeNote("a.note");
  jobject n = openContext();
  ASSERT_TRUE(load(n, path));
  QvCommon& c = context(n);
  // Same count, no steps: no save, even with an erased stroke, unless case 1.
  draw(n, path, 100, 100);
  ASSERT_TRUE(save(n, path));
  // An erased stroke with status -1 counts for case 1 and for the defragmentation question, while
  // -4 counts for neither. The stroke stays in the list, so the count still equals the stored one.
  c.PAGETRAILS[0].m_trailStatus = -1;
  EXPECT_FALSE(needSave(n, path, 0));
  EXPECT_TRUE(needSave(n, path, 1));
  EXPECT_TRUE(callBoolean(env_, n, "isNeedDefragTrails", "(Ljava/lang/String;I)Z", js(path), 1));
  c.PAGETRAILS[0].m_trailStatus = -4;
  EXPECT_FALSE(needSave(n, path, 1));
  EXPECT_FALSE(callBoolean(env_, n, "isNeedDefragTrails", "(Ljava/lang/String;I)Z", js(path), 1));
  // Open steps are enough by themselves: the counts are equal and the erased stroke does not count
  // with -4. They go back to 0 so that the next check depends on the count alone.
  c.UNSAVED_STEPS = 2;
  EXPECT_TRUE(needSave(n, path, 0));
  c.UNSAVED_STEPS = 0;
  // A changed count with no drawing layer loaded: no save.
  c.PAGETRAILS.push_back(c.PAGETRAILS[0]);
  c.SAVE_MAINLAYER = c.SAVE_LAYER1 = c.SAVE_LAYER2 = c.SAVE_LAYER3 = false;
  // The list now holds two strokes against one in the file, but a flagged background does not
  // count as a drawing layer.
  c.SAVE_BGLAYER = true;
  EXPECT_FALSE(needSave(n, path));
}

TEST_F(FileNativesTest, SaveWithoutFlaggedLayersLeavesTheFile) {
  const std::string path = makeNote("a.note");
  jobject n = openContext();
  ASSERT_TRUE(load(n, path));
  draw(n, path, 100, 100);
  QvCommon& c = context(n);
  // The background flag raised by load() stays set, so this also shows that the background alone
  // does not cause a write. The save still succeeds, and it clears the steps and the journal.
  c.SAVE_MAINLAYER = c.SAVE_LAYER1 = c.SAVE_LAYER2 = c.SAVE_LAYER3 = false;
  const std::string bytes = testsupport::readFile(path);
  ASSERT_TRUE(save(n, path));
  EXPECT_EQ(testsupport::readFile(path), bytes);
  EXPECT_FALSE(exists(journal_));
  EXPECT_EQ(c.UNSAVED_STEPS, 0);
}

TEST_F(FileNativesTest, FailedSaveKeepsJournalAndSteps) {
  const std::string path = makeNote("a.note");
  jobject n = openContext();
  ASSERT_TRUE(load(n, path));
  draw(n, path, 100, 100);
  const std::string bytes = testsupport::readFile(path);
  // Page 5 does not exist.
  EXPECT_FALSE(save(n, path, 5));
  // Journal and steps are the only record of the unsaved stroke, so a failed save must keep both
  // for a second try.
  EXPECT_TRUE(exists(journal_));
  EXPECT_EQ(context(n).UNSAVED_STEPS, 1);
  EXPECT_EQ(testsupport::readFile(path), bytes);
  EXPECT_TRUE(needSave(n, path));
}

TEST_F(FileNativesTest, JournalNamingTheNoteIsNeverRemoved) {
  const std::string path = makeNote("a.note");
  jobject n = openContext();
  ASSERT_TRUE(load(n, path));
  // With no drawing layer flagged the save writes nothing but still removes its journal. Here the
  // journal path is the note's own, so that removal would delete the note.
  context(n).SAVE_MAINLAYER = false;
  ASSERT_TRUE(callBoolean(env_, n, "saveCurrentLayers", kSave, js(path), 1, js("MAINLAYER"), js(path), jboolean(false)));
  EXPECT_TRUE(verify_file_useful(path, true));
  ASSERT_TRUE(callStaticBoolean(env_, "defragFile", kTwoPaths, js(path), js("none")));
  EXPECT_TRUE(verify_file_useful(path, true));
}

TEST_F(FileNativesTest, CreateRefusesExistingPathsAndBadOrientations) {
  jobject n = openContext();
  const std::string path = makeNote("a.note");
  const std::string bytes = testsupport::readFile(path);
  EXPECT_FALSE(createNote(n, path));
  EXPECT_EQ(testsupport::readFile(path), bytes);
  const std::string fresh = dir_.file("b.note");
  // 1000 is accepted and 1001 is not. The refusal must come before a file is made, as must that
  // for the empty style name below.
  EXPECT_FALSE(createNote(n, fresh, 1001));
  EXPECT_FALSE(exists(fresh));
  EXPECT_FALSE(callBoolean(env_, n, "createNote", kCreateNote, js(fresh), js(picture_), js(""), js("0"), 1000));
  EXPECT_FALSE(exists(fresh));
  const std::string mark = dir_.file("m.mark");
  ASSERT_TRUE(callBoolean(env_, n, "createMark", "(Ljava/lang/String;)Z", js(mark)));
  EXPECT_TRUE(verify_file_useful(mark, true));
  EXPECT_FALSE(callBoolean(env_, n, "createMark", "(Ljava/lang/String;)Z", js(mark)));
}

TEST_F(FileNativesTest, MissingJournalReplaysNothing) {
  const std::string path = makeNote("a.note");
  jobject n = openContext();
  const std::string bytes = testsupport::readFile(path);
  EXPECT_TRUE(callBoolean(env_, n, "loadNoteDataFromFile", kTwoPaths, js(path), js(dir_.file("none.tmp"))));
  EXPECT_EQ(testsupport::readFile(path), bytes);
}

// A merge stopped before its rename leaves its work file beside the
// destination; opening a sound note or mark at that path removes it.
TEST_F(FileNativesTest, OpeningASoundFileRemovesAStaleMergeWorkFile) {
  const std::string note = makeNote("a.note");
  notetest::FixtureOptions o;
  o.tag = "mark";
  o.allLayers = false;
  const std::string mark = dir_.file("m.mark");
  notetest::buildFixtureNote(mark, o);
  jobject n = openContext();
  for (const std::string& path : {note, mark}) {
    SCOPED_TRACE(path);
    for (const char* type : {".merging.note", ".merging.mark", ".merged.note", ".merged.mark"}) {
      std::ofstream(path + type) << "a merge stopped here";
    }
    // A name of the same pattern but with another ending; it must survive, which shows that the
    // removal goes by exact names and not by prefix.
    std::ofstream(path + ".merging.other") << "not the engine's";
    const bool loaded =
        path == note ? load(n, path)
                     : callBoolean(env_, n, "loadMarkCurrentLayers", "(Ljava/lang/String;IZ)Z", js(path), 1, JNI_FALSE);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(exists(path + ".merging.note"));
    EXPECT_FALSE(exists(path + ".merging.mark"));
    EXPECT_FALSE(exists(path + ".merged.note"));
    EXPECT_FALSE(exists(path + ".merged.mark"));
    EXPECT_TRUE(exists(path + ".merging.other"));
  }
  // A path that holds no sound file keeps them.
  const std::string broken = dir_.file("broken.note");
  // Starts like a note header but has no note behind it, so the load fails and the work file
  // beside it must stay.
  std::ofstream(broken) << "noteQV_FILE_VER_20260016 not a note";
  std::ofstream(broken + ".merging.note") << "a merge stopped here";
  EXPECT_FALSE(load(n, broken));
  EXPECT_TRUE(exists(broken + ".merging.note"));
}

TEST_F(FileNativesTest, BackupCopiesOnlyToUsablePaths) {
  const std::string path = makeNote("a.note");
  const std::string backup = dir_.file("copy.note");
  ASSERT_TRUE(callStaticBoolean(env_, "generateBackupfileBySrcfile", kTwoPaths, js(path), js(backup)));
  EXPECT_EQ(testsupport::readFile(backup), testsupport::readFile(path));
  // A link, a side-file name and a folder are refused and left alone.
  const std::string other = makeNote("other.note");
  const std::string otherBytes = testsupport::readFile(other);
  const std::string link = dir_.file("link.note");
  // Writing through the link would overwrite other.note, whose bytes are compared at the end.
  ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
  // As a backup destination "none" is refused, whereas defragFile accepts it and runs.
  EXPECT_FALSE(callStaticBoolean(env_, "generateBackupfileBySrcfile", kTwoPaths, js(path), js("none")));
  // Both natives that write a backup must apply the same refusals. For defragFile this means
  // failing as a whole, not going on without a backup.
  for (const std::string& bad : {link, path + ".defrag", dir_.path()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(callStaticBoolean(env_, "generateBackupfileBySrcfile", kTwoPaths, js(path), js(bad)));
    EXPECT_FALSE(callStaticBoolean(env_, "defragFile", kTwoPaths, js(path), js(bad)));
  }
  EXPECT_EQ(testsupport::readFile(other), otherBytes);
  EXPECT_TRUE(exists(link));
  EXPECT_FALSE(exists(path + ".defrag"));
}

// A saver, a defragmenter and a reader on one note at once, each on its own
// thread and the writers and the reader with note contexts of their own, as
// the note application runs them: every read answers right, every save and
// defragmentation succeeds, and every saved stroke is in the note
// afterwards.
TEST_F(FileNativesTest, ASaverADefragmenterAndAReaderOfOneNote) {
  constexpr int kPages = 3;
  constexpr int kSaves = 30;
  constexpr int kDefrags = 10;
  const std::string path = makeNote("busy.note", kPages);
  const std::string backup = dir_.file("busy.bak");
  // Local references are valid only in the thread that made them, so the worker threads get global
  // ones. The local ones stay in contexts_, through which TearDown() frees the contexts.
  jobject saver = env_->NewGlobalRef(openContext());
  jobject reader = env_->NewGlobalRef(openContext());
  QvCommon& saving = context(saver);
  ASSERT_TRUE(load(saver, path));
  JavaVM* vm = nullptr;
  ASSERT_EQ(env_->GetJavaVM(&vm), JNI_OK);

  std::mutex failuresMutex;
  std::vector<std::string> failures;
  const auto fail = [&](const std::string& what) {
    std::lock_guard<std::mutex> guard(failuresMutex);
    failures.push_back(what);
  };
  // Counts the writers still at work; each lowers it when its loop ends, and the reader goes on
  // until it is 0.
  std::atomic<int> writers{2};
  // Starts a thread with a JNIEnv of its own. vm and body are copied into it, but the bodies refer
  // to the test's locals, so the threads must be joined before the test returns.
  const auto attached = [&](std::function<void(JNIEnv*)> body) {
    return std::thread([vm, body] {
      JNIEnv* env = nullptr;
      if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return;
      body(env);
      vm->DetachCurrentThread();
    });
  };
  std::thread savingThread = attached([&](JNIEnv* env) {
    for (int i = 0; i < kSaves; ++i) {
      // An attached thread keeps its local references until it detaches, so each pass gets a frame
      // to drop them.
      LocalFrame frame(env, 16);
      // Ten blocks to a row, 120 pixels apart, so the 40 pixel blocks never overlap. Stroke 13
      // lands at 40 + 3 * 120 = 400 and 100 + 1 * 120 = 220.
      drawOn(saving, path, 40 + (i % 10) * 120, 100 + (i / 10) * 120);
      if (!callBoolean(env, saver, "saveCurrentLayers", kSave, jstr(env, path.c_str()), 1,
                       jstr(env, "MAINLAYER,BGLAYER"), jstr(env, journal_.c_str()), jboolean(false))) {
        fail("save " + std::to_string(i));
      }
    }
    --writers;
  });
  std::thread defragThread = attached([&](JNIEnv* env) {
    for (int i = 0; i < kDefrags; ++i) {
      LocalFrame frame(env, 16);
      if (!callStaticBoolean(env, "defragFile", kTwoPaths, jstr(env, path.c_str()), jstr(env, backup.c_str()))) {
        fail("defragmentation " + std::to_string(i));
      }
    }
    --writers;
  });
  // A plain int will do: the reading thread alone changes it, and the test reads it after the
  // join.
  int rounds = 0;
  std::thread readingThread = attached([&](JNIEnv* env) {
    jobject bitmap = env->NewGlobalRef(newBitmap(env, 351, 468));
    // At least five rounds, even when both writers finish first; the page loaded goes 1, 2, 3, 1,
    // 2.
    while (writers > 0 || rounds < 5) {
      LocalFrame frame(env, 64);
      const jstring note = jstr(env, path.c_str());
      if (callStaticInt(env, "fetchTotalPageNumOfNote", kOnePathInt, note) != kPages) fail("page count");
      if (!callBoolean(env, reader, "loadCurrentLayers", kLoadLayers, note, 1 + rounds % kPages,
                       jstr(env, "MAINLAYER,BGLAYER"))) {
        fail("page load");
      }
      if (!callStaticBoolean(env, "verifyFileUseful", kOnePathBool, note)) fail("soundness check");
      if (!callStaticBoolean(env, "getPageBitmap", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", note, 1,
                             bitmap)) {
        fail("page bitmap");
      }
      if (callStaticObject(env, "getFilePageIdList", "(Ljava/lang/String;)Ljava/util/ArrayList;", note) == nullptr) {
        fail("page ids");
      }
      if (callStaticObject(env, "getFilePageTrails", "(Ljava/lang/String;I)Ljava/util/List;", note, 1) == nullptr) {
        fail("page strokes");
      }
      ++rounds;
    }
    env->DeleteGlobalRef(bitmap);
  });
  savingThread.join();
  defragThread.join();
  readingThread.join();
  // The message is built only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed calls, the first: " << failures.front();
  EXPECT_GE(rounds, 5);
  EXPECT_TRUE(verify_file_useful(path, true));
  EXPECT_FALSE(exists(backup));
  // Each save must add its stroke to what the defragmenter last wrote; a rewrite from an older
  // copy would lose strokes here.
  EXPECT_EQ(storedTrails(path).size(), static_cast<size_t>(kSaves));
  for (int i = 0; i < kSaves; ++i) {
    EXPECT_EQ(storedInk(path, 50 + (i % 10) * 120, 110 + (i / 10) * 120), 0) << "stroke " << i;
  }
  env_->DeleteGlobalRef(saver);
  env_->DeleteGlobalRef(reader);
}

}  // namespace
