// Every native of the file, version, PNG and compare families with bad
// input: null, empty and hostile strings, missing paths, folders, files of
// random bytes, page numbers 0, negative and past the end, and a freed note
// context. Each answers its failure result, leaves no Java exception, no JNI
// warning and never changes the good files it was not asked to change.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/hostile_natives.h"
#include "support/note_natives_fixture.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

// What each argument is. Paths: a note or mark that exists, a path for a
// new file, a picture, a stroke journal, a backup path.
enum Arg { kNote, kMark, kNewNote, kNewMark, kPicture, kJournal, kBackup, kOut, kPage, kInt, kOne, kBool, kLayer,
           // kRect is one Java argument that carries four ints, so isInt() counts it among the int
           // parameters.
           kRect, kBitmap, kLong, kList, kNoteList, kBytes, kNullString, kZero };

enum Result { kBoolean, kInteger, kString, kObject, kArea, kStatus, kBytesResult };

using jvmtest::Bad;

struct Native {
  const char* name;
  const char* signature;
  // True when the native is a method of the note object: run() then builds a receiver with a
  // context, and the freed-context case applies. False means a static call with a null receiver.
  bool instance;
  Result result;
  // In the order of the Java parameters, because run() turns entry i into argument i. The first
  // path entry receives the bad path, and args.front() decides which file checks run() makes, so
  // the list must not be empty.
  std::vector<Arg> args;
  // Integer results that mean failure.
  std::vector<int> failures = {};
  // Whether the good input succeeds (some natives answer false for a note
  // that needs nothing), and the cases that do not apply.
  bool goodSucceeds = true;
  std::vector<Bad> skip = {};
};

// Built on the first call and shared by both tests through the reference. Read a row as name,
// signature, instance, result, args, failures, goodSucceeds, skip; trailing fields that are left
// out keep their defaults.
const std::vector<Native>& natives() {
  // The six path cases, skipped for isNeedDefragTrails. Its good case is off as well, so it runs
  // with the bad pages, the freed context and the int extremes.
  const std::vector<Bad> noPathRead = {Bad::kNullPath, Bad::kEmptyPath, Bad::kHostilePath, Bad::kMissingPath, Bad::kFolder, Bad::kRandomFile};
  static const std::vector<Native> all = {
      {"createNote", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z", true, kBoolean,
       {kNewNote, kPicture, kLayer, kZero, kInt}, {}, true, {Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"createMark", "(Ljava/lang/String;)Z", true, kBoolean, {kNewMark}},
      {"isNeedSaveFile", "(Ljava/lang/String;II)Z", true, kBoolean, {kNote, kPage, kOne}, {}, false},
      {"isNeedDefragTrails", "(Ljava/lang/String;I)Z", true, kBoolean, {kNote, kPage}, {}, false, noPathRead},
      {"saveCurrentLayers", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Z)Z", true, kBoolean,
       {kNote, kPage, kLayer, kJournal, kBool}},
      {"saveMarkData", "(Ljava/lang/String;Ljava/lang/String;IZ)Z", true, kBoolean, {kMark, kJournal, kPage, kBool}},
      {"defragFile", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kBoolean, {kNote, kBackup}},
      {"defragFileForMark", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kBoolean, {kMark, kBackup}},
      {"loadCurrentLayers", "(Ljava/lang/String;ILjava/lang/String;)Z", true, kBoolean, {kNote, kPage, kLayer}},
      {"loadMarkCurrentLayers", "(Ljava/lang/String;IZ)Z", true, kBoolean, {kMark, kPage, kBool}},
      {"loadNoteDataFromFile", "(Ljava/lang/String;Ljava/lang/String;)Z", true, kBoolean, {kNote, kJournal}},
      {"loadMarkDataFromFile", "(Ljava/lang/String;Ljava/lang/String;I)Z", true, kBoolean, {kMark, kJournal, kPage}},
      {"generateBackupfileBySrcfile", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kBoolean, {kNote, kBackup}},
      {"updateCheck", "(Ljava/lang/String;)I", false, kInteger, {kNote}, {-1, -2, 1}},
      {"updateCheckForLauncher", "(Ljava/lang/String;)I", false, kInteger, {kNote}, {-1, -2, 1}},
      {"updateNoteFile", "(Ljava/lang/String;Ljava/lang/String;)Z", true, kBoolean, {kNote, kBackup}, {}, false},
      {"updateMarkFile", "(Ljava/lang/String;Ljava/lang/String;)Z", true, kBoolean, {kMark, kBackup}, {}, false},
      {"updateStickerFile", "(Ljava/lang/String;Ljava/lang/String;)Z", true, kBoolean, {kNote, kBackup}, {}, false},
      {"fetchFileVersion", "(Ljava/lang/String;)Ljava/lang/String;", false, kString, {kNote}},
      {"fetchAppFileVersion", "(Ljava/lang/String;)I", false, kInteger, {kNote}, {0}, false},
      {"setAppFileVersion", "(Ljava/lang/String;I)Z", false, kBoolean, {kNote, kOne}},
      {"isQseriesFormat", "(Ljava/lang/String;)I", false, kInteger, {kNote}, {1, 2, 3, 4}},
      {"nonQseriesFormatUpgrade", "(Ljava/lang/String;)Z", true, kBoolean, {kNote}, {}, false},
      {"verifyFileUseful", "(Ljava/lang/String;)Z", false, kBoolean, {kNote}},
      {"recoveryQvFile", "(Ljava/lang/String;)Z", false, kBoolean, {kNote}},
      {"getFileCreateDevice", "(Ljava/lang/String;)I", false, kInteger, {kNote}, {-1}},
      {"setFileCreateDevice", "(Ljava/lang/String;I)Z", false, kBoolean, {kNote, kOne}},
      {"isOldCreateDevice", "(Ljava/lang/String;)Z", false, kBoolean, {kNote}, {}, false},
      {"updateFileModiTime", "(Ljava/lang/String;)Z", false, kBoolean, {kNote}, {}, true, {Bad::kFolder, Bad::kRandomFile}},
      {"autographGetNone0Area", "(Ljava/lang/String;I)Lcom/example/libpennibrix/JniRect;", false, kArea,
       {kNote, kPage}},
      {"autographTrimming", "(Ljava/lang/String;IIIIILandroid/graphics/Bitmap;)Z", false, kBoolean,
       {kNote, kPage, kInt, kInt, kOne, kOne, kBitmap}},
      {"pngTrimming", "(Ljava/lang/String;ILandroid/graphics/Rect;ILjava/lang/String;)I", true, kInteger,
       {kNote, kPage, kRect, kOne, kOut}, {0, 255}},
      {"pngRectCopy", "(Ljava/lang/String;IIIILjava/lang/String;)Z", false, kBoolean,
       {kPicture, kInt, kInt, kOne, kOne, kOut}, {}, true, {Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"imageFileToGrayPngString", "(Ljava/lang/String;II)[B", false, kBytesResult, {kPicture, kInt, kInt}, {}, true,
       {Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"grayPngStringToImageFile", "([BLjava/lang/String;)Z", false, kBoolean, {kBytes, kOut}, {}, true,
       {Bad::kMissingPath, Bad::kFolder, Bad::kRandomFile, Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"collectFileDifferencesByPageId",
       "(Ljava/lang/String;Ljava/lang/String;J)Lcom/example/libpennibrix/PageIdCompareResult;", false, kStatus,
       {kNote, kNote, kLong}},
      {"collectFileDifferencesByPageNo",
       "(Ljava/lang/String;Ljava/lang/String;J)Lcom/example/libpennibrix/PageNoCompareResult;", false, kStatus,
       {kMark, kMark, kLong}},
      {"mergeFilesByPageIdList", "(Ljava/lang/String;Ljava/util/List;Ljava/lang/String;)Z", false, kBoolean,
       {kNewNote, kNoteList, kNullString}},
      {"mergeFilesByPageNoList", "(Ljava/lang/String;Ljava/util/List;Ljava/lang/String;)Z", false, kBoolean,
       {kNewMark, kList, kNullString}},
      {"compareFileCover", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kBoolean, {kNote, kNote}, {}, false},
      {"extractValidPagesFromCorruptFile", "(Ljava/lang/String;)Z", false, kBoolean, {kNote}},
  };
  return all;
}

// Gives the generic part of the check. An integer native fails with one of the codes in its row:
// updateCheck fails with -1, -2 or 1, so 0 is a success. Strings and compare results get kCustom,
// whose predicate run() assigns before the call.
jvmtest::FailureCheck failureOf(const Native& n) {
  switch (n.result) {
    case kBoolean: return {jvmtest::Failure::kFalse};
    case kInteger: return {jvmtest::Failure::kInts, n.failures};
    case kBytesResult:
    case kObject: return {jvmtest::Failure::kNull};
    case kArea: return {jvmtest::Failure::kZeroRect};
    case kString:
    case kStatus: break;
  }
  return {jvmtest::Failure::kCustom};
}

// Works on one pair of native and case at a time: applies() picks the pairs, run() builds files
// and arguments and reports whether the answer was a failure, and mustFail() says whether a
// failure is demanded.
class FileBadInputTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
    // The test body does not return to Java between calls, so nothing would release its local
    // references; this frame holds them until TearDown() pops it. A non-zero return means the
    // frame was not made.
    ASSERT_EQ(env_->PushLocalFrame(4096), 0);
    ASSERT_TRUE(create_directories(dir_.file("out/")));
  }
  void TearDown() override {
    env_->PopLocalFrame(nullptr);
    jvmtest::NoteNativesTest::TearDown();
  }

  // Fresh good files for every call: the native may change them.
  void makeGoodFiles() {
    // The random file too: a backup copy may have been put over it.
    jvmtest::writeRandomBytes(dir_.file("random.note"), 11);
    remove(dir_.file("out/backup.bak").c_str());
    remove(dir_.file("good.note").c_str());
    remove(dir_.file("good.mark").c_str());
    notePath_ = makeNote("good.note");
    markPath_ = dir_.file("good.mark");
    // The mark is built directly with the engine's classes, without going through the createMark
    // native, which is itself under test.
    QvCommon common;
    ASSERT_EQ(QvFileCreate().create_mark(&common, markPath_, 3), 0);
    ASSERT_EQ(QvfileAdd().create_mark_page(&common, markPath_, 1, 1000), 0);
    pageId_ = PennibrixApi().fetch_pageid(notePath_, 1);
  }
  // Writes one stroke for page 1 to journal_, recorded against the good file even when the case
  // then passes a bad path.
  void makeJournal(const std::string& path) {
    TrailContainer t = testsupport::penStroke({{100, 100}, {160, 160}}, 1404, 1872);
    t.pageNum = 1;
    t.m_trailNumInPage = 2;
    // A context of its own, so that writing the journal leaves the receiver's context as run() set
    // it up.
    QvCommon writer;
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, path, 1, {t}, journal_));
  }
  // Builds the one-entry list a merge takes: a pair of source path and page, the page being an id
  // string for notes and the boxed number 1 for marks.
  jobject pairList(const std::string& path, bool byId) {
    jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    jobject second = byId ? static_cast<jobject>(jvmtest::jstr(env_, pageId_.c_str()))
                          : env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, 1);
    jvmtest::expectNoException(env_, "valueOf");
    jobject pair = env_->NewObject(g_jni_pair_1_class, g_jni_pair_1_method_init, jvmtest::jstr(env_, path.c_str()),
                                   second);
    env_->CallBooleanMethod(list, g_jni_list_method_add, pair);
    jvmtest::expectNoException(env_, "list");
    return list;
  }

  // Calls the native with the case's input; whether it answered its failure.
  bool run(const Native& n, Bad c) {
    jvmtest::LocalFrame frame(env_, 256);
    makeGoodFiles();
    const std::string notePath = notePath_;
    std::string path;
    // The hostile string holds format directives, steps to the parent folder and a line break.
    // Used as a format string, it would make %s and %n go through arguments that nobody passed.
    const jvmtest::BadPaths paths = {dir_.file("missing/none.note"), dir_.path(), dir_.file("random.note"),
                                     "%s%n%x../../" + dir_.file("x") + "\n%s"};
    const int page = jvmtest::badPage(c, 1, 2);
    journal_ = dir_.file("good.tmp");
    remove(journal_.c_str());
    const std::string newNote = dir_.file("out/new.note");
    // The create natives refuse a path that exists, so a file left by an earlier run would make a
    // good call fail for the wrong reason.
    remove(newNote.c_str());
    remove(dir_.file("out/new.mark").c_str());
    std::vector<jvalue> values;
    // Bad input goes into one path argument per call. For createNote the null path case gives a
    // null note path and leaves the picture path good, so a failure has one cause.
    bool firstPath = true;
    for (Arg a : n.args) {
      jvalue v{};
      const size_t at = values.size();
      auto pathArg = [&](const std::string& good) {
        const std::string p = firstPath ? jvmtest::badPath(c, good, paths) : good;
        const bool null = firstPath && c == Bad::kNullPath;
        firstPath = false;
        path = p;
        v.l = null ? nullptr : jvmtest::jstr(env_, p.c_str());
      };
      switch (a) {
        case kNote: pathArg(notePath_); break;
        case kMark: pathArg(markPath_); break;
        case kNewNote: pathArg(newNote); break;
        case kNewMark: pathArg(dir_.file("out/new.mark")); break;
        case kPicture: pathArg(picture_); break;
        case kJournal: v.l = jvmtest::jstr(env_, journal_.c_str()); break;
        case kBackup: v.l = jvmtest::jstr(env_, dir_.file("out/backup.bak").c_str()); break;
        case kOut: v.l = jvmtest::jstr(env_, dir_.file("out/" + std::string(n.name) + ".png").c_str()); break;
        case kPage: v.i = jvmtest::sweptInt(sweep_, at, c, page); break;
        // For createNote this int is the orientation and must be one it accepts, such as 1000; for
        // the other natives 0 is good. Wrapping the literal in std::string compares the texts and
        // not two pointers.
        case kInt: v.i = jvmtest::sweptInt(sweep_, at, c, n.name == std::string("createNote") ? 1000 : 0); break;
        case kOne: v.i = jvmtest::sweptInt(sweep_, at, c, 1); break;
        case kBool: v.z = JNI_FALSE; break;
        case kLayer: v.l = jvmtest::jstr(env_, n.name == std::string("createNote") ? "style_a" : "MAINLAYER"); break;
        case kRect:
          // The int cases: the widest rectangle Java can pass.
          v.l = jvmtest::isIntCase(c) ? jvmtest::newRect(env_, INT_MIN, INT_MIN, INT_MAX, INT_MAX)
                                      : jvmtest::newRect(env_, 0, 0, 1404, 1872);
          break;
        case kBitmap: v.l = jvmtest::newBitmap(env_, 1, 1); break;
        case kLong: v.j = 0x1FF; break;
        case kList: v.l = pairList(markPath_, false); break;
        case kNoteList: v.l = pairList(notePath_, true); break;
        // The byte array takes the role of the first path, so three path cases get a meaning for
        // it: a null array, an empty one, and bytes that are no picture. The row skips the other
        // file cases and the page cases.
        case kBytes: {
          std::vector<uchar> png;
          cv::imencode(".png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(7)), png);
          jbyteArray b = env_->NewByteArray(static_cast<jsize>(png.size()));
          env_->SetByteArrayRegion(b, 0, static_cast<jsize>(png.size()), reinterpret_cast<const jbyte*>(png.data()));
          if (c == Bad::kNullPath) {
            v.l = nullptr;
          } else if (c == Bad::kEmptyPath) {
            v.l = env_->NewByteArray(0);
          } else if (c == Bad::kHostilePath) {
            // JNI fills a new array with zeros, and 64 zeros lack the signature a PNG starts with.
            v.l = env_->NewByteArray(64);
          } else {
            v.l = b;
          }
          firstPath = false;
          break;
        }
        // The good case of both merges passes null here and expects success, so null is a valid
        // value and not part of the bad input.
        case kNullString: v.l = nullptr; break;
        case kZero: v.l = jvmtest::jstr(env_, "0"); break;
      }
      values.push_back(v);
    }
    jobject receiver = nullptr;
    if (n.instance) {
      receiver = jvmtest::noteWithContext(env_);
      EXPECT_TRUE(jvmtest::callBoolean(env_, receiver, "noteInitProcess", "(I)Z", 3));
      QvCommon* common = reinterpret_cast<QvCommon*>(jvmtest::notePointer(env_, receiver));
      // Gives a save something to write. A save with no drawing layer flagged answers true and
      // leaves the file alone, so a bad path could go unnoticed.
      common->SAVE_MAINLAYER = true;
      common->PAGETRAILS.push_back(testsupport::penStroke({{100, 100}, {160, 160}}, 1404, 1872));
      // A missing journal counts as nothing to replay and answers true, so the two replaying
      // natives need a real one for a bad note or mark path to show.
      if (std::string(n.name).find("DataFromFile") != std::string::npos) {
        makeJournal(std::string(n.name).find("Mark") != std::string::npos ? markPath_ : notePath_);
      }
      // The Java object lives on while its native context is gone. The pointer in common must not
      // be used from here on, and the release at the end of run() is left out for this case.
      if (c == Bad::kFreedContext) jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    }
    const std::string noteBytes = testsupport::readFile(notePath);
    jvmtest::FailureCheck check = failureOf(n);
    // For a string, null and empty both count as failure. For a compare result, failure is an
    // object whose arg0 is 2; a null object does not pass as one.
    check.custom = [&](const jvalue& answer) {
      jobject r = answer.l;
      if (n.result == kString) return r == nullptr || env_->GetStringUTFLength(static_cast<jstring>(r)) == 0;
      return r != nullptr && jvmtest::intField(env_, r, "arg0") == 2;
    };
    const bool failed = jvmtest::answersFailure(env_, receiver, n.name, n.signature, values, check);
    jvmtest::expectNoException(env_, n.name);
    // Natives that take a note or mark first may rewrite it, so they are left out. The others,
    // merges included, may at most read the good note.
    if (c != Bad::kGood && n.args.front() != kNote && n.args.front() != kMark) {
      EXPECT_EQ(testsupport::readFile(notePath), noteBytes) << "the good note was changed";
    }
    // A create that must fail for a reason other than its path, such as a freed context, must
    // leave no new file. The int extremes of createNote drop out through mustFail(), since it has
    // no page.
    if (c != Bad::kGood && mustFail(n, c) && (n.args.front() == kNewNote || n.args.front() == kNewMark) &&
        !jvmtest::isPathCase(c)) {
      EXPECT_FALSE(std::ifstream(newNote).good());
      EXPECT_FALSE(std::ifstream(dir_.file("out/new.mark")).good());
    }
    if (receiver != nullptr && c != Bad::kFreedContext) jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    return failed;
  }

  static bool hasPage(const Native& n) { return std::find(n.args.begin(), n.args.end(), kPage) != n.args.end(); }
  static bool isInt(Arg a) { return a == kPage || a == kInt || a == kOne || a == kRect; }
  static bool takesInts(const Native& n) { return std::any_of(n.args.begin(), n.args.end(), isInt); }
  // The int cases run for every native with an int parameter; those with a
  // page must fail on them, the others may take the values.
  static bool mustFail(const Native& n, Bad c) { return !jvmtest::isIntCase(c) || hasPage(n); }

  // Order matters: a row's own skip list wins, and the int cases return before the good case and
  // the page cases are looked at. So pngRectCopy, which has ints but no page, runs with INT_MIN
  // and not with page 0.
  bool applies(const Native& n, Bad c) {
    if (std::find(n.skip.begin(), n.skip.end(), c) != n.skip.end()) return false;
    if (jvmtest::isIntCase(c)) return takesInts(n);
    const bool hasPage = FileBadInputTest::hasPage(n);
    // A row with goodSucceeds false, such as isNeedSaveFile, may rightly answer false to good
    // input, which would look like a failure.
    if (c == Bad::kGood) return n.goodSucceeds;
    // A new file in a folder that does not exist yet is fine.
    if (c == Bad::kMissingPath && (n.args.front() == kNewNote || n.args.front() == kNewMark)) return false;
    if (jvmtest::isPageCase(c)) return hasPage;
    if (c == Bad::kFreedContext) return n.instance;
    return true;
  }

  std::string notePath_;
  std::string markPath_;
  std::string journal_;
  std::string pageId_;
  // Carries the sweep's current parameter and value from sweepIntParameters() to run(), which
  // applies it through sweptInt().
  jvmtest::IntSweep sweep_;
};

TEST_F(FileBadInputTest, EveryNativeAnswersBadInputWithItsFailure) {
  const std::vector<jvmtest::BadCase> cases = {
      {"good input", Bad::kGood},        {"a null path", Bad::kNullPath},   {"an empty path", Bad::kEmptyPath},
      {"a hostile path", Bad::kHostilePath}, {"a missing file", Bad::kMissingPath}, {"a folder", Bad::kFolder},
      {"random bytes", Bad::kRandomFile}, {"page 0", Bad::kPage0},           {"page -1", Bad::kPageNegative},
      {"a page past the end", Bad::kPagePastEnd}, {"a freed context", Bad::kFreedContext},
      {"INT_MIN in every int", Bad::kIntMin}, {"INT_MAX in every int", Bad::kIntMax},
  };
  const int runs = jvmtest::runBadInputTable(
      natives(), cases, [&](const Native& n, Bad c) { return applies(n, c); },
      [&](const Native& n, const jvmtest::BadCase& c) { return run(n, c.kind); }, mustFail);
  // A floor on the count, so that a filter which drops rows by mistake fails the test instead of
  // passing with little run.
  EXPECT_GT(runs, 300);
}

// Each int parameter alone at INT_MIN and at INT_MAX, every other argument
// good: any answer will do, but no call may overflow (the sanitizer build
// reports it) or throw into Java.
TEST_F(FileBadInputTest, EveryIntParameterAloneTakesIntMinAndIntMax) {
  // kRect is left out since it is no single int; the int cases of the table cover it.
  const int calls = jvmtest::sweepIntParameters(natives(), [](Arg a) { return isInt(a) && a != kRect; }, sweep_, [&](const Native& n) {
    // kGood keeps the other arguments good and turns off the file checks in run(), which suits a
    // call whose answer is not judged.
    run(n, Bad::kGood);
  });
  EXPECT_GT(calls, 30);
}

}  // namespace
