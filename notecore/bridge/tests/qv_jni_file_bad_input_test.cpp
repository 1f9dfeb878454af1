// Every native of the file, version, PNG and compare families with bad
// input: null, empty and hostile strings, missing paths, folders, files of
// random bytes, page numbers 0, negative and past the end, and a freed note
// context. Each answers its failure result, leaves no Java exception, no JNI
// warning and never changes the good files it was not asked to change.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/note_natives_fixture.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

// What each argument is. Paths: a note or mark that exists, a path for a
// new file, a picture, a stroke journal, a backup path.
enum Arg { kNote, kMark, kNewNote, kNewMark, kPicture, kJournal, kBackup, kOut, kPage, kInt, kOne, kBool, kLayer,
           kRect, kBitmap, kLong, kList, kNoteList, kBytes, kNullString, kZero };

enum Result { kBoolean, kInteger, kString, kObject, kArea, kStatus, kBytesResult };

enum Kind { kGood, kNullPath, kEmptyPath, kHostilePath, kMissingPath, kFolder, kRandomFile, kPage0, kPageNegative,
            kPagePastEnd, kFreedContext };

struct Native {
  const char* name;
  const char* signature;
  bool instance;
  Result result;
  std::vector<Arg> args;
  // Integer results that mean failure.
  std::vector<int> failures = {};
  // Whether the good input succeeds (some natives answer false for a note
  // that needs nothing), and the cases that do not apply.
  bool goodSucceeds = true;
  std::vector<Kind> skip = {};
};

const std::vector<Native>& natives() {
  const std::vector<Kind> noPathRead = {kNullPath, kEmptyPath, kHostilePath, kMissingPath, kFolder, kRandomFile};
  static const std::vector<Native> all = {
      {"createNote", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z", true, kBoolean,
       {kNewNote, kPicture, kLayer, kZero, kInt}, {}, true, {kPage0, kPageNegative, kPagePastEnd}},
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
      {"updateFileModiTime", "(Ljava/lang/String;)Z", false, kBoolean, {kNote}, {}, true, {kFolder, kRandomFile}},
      {"autographGetNone0Area", "(Ljava/lang/String;I)Lcom/example/libpennibrix/JniRect;", false, kArea,
       {kNote, kPage}},
      {"autographTrimming", "(Ljava/lang/String;IIIIILandroid/graphics/Bitmap;)Z", false, kBoolean,
       {kNote, kPage, kInt, kInt, kOne, kOne, kBitmap}},
      {"pngTrimming", "(Ljava/lang/String;ILandroid/graphics/Rect;ILjava/lang/String;)I", true, kInteger,
       {kNote, kPage, kRect, kOne, kOut}, {0, 255}},
      {"pngRectCopy", "(Ljava/lang/String;IIIILjava/lang/String;)Z", false, kBoolean,
       {kPicture, kInt, kInt, kOne, kOne, kOut}, {}, true, {kPage0, kPageNegative, kPagePastEnd}},
      {"imageFileToGrayPngString", "(Ljava/lang/String;II)[B", false, kBytesResult, {kPicture, kInt, kInt}, {}, true,
       {kPage0, kPageNegative, kPagePastEnd}},
      {"grayPngStringToImageFile", "([BLjava/lang/String;)Z", false, kBoolean, {kBytes, kOut}, {}, true,
       {kMissingPath, kFolder, kRandomFile, kPage0, kPageNegative, kPagePastEnd}},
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

bool pageCase(Kind k) { return k == kPage0 || k == kPageNegative || k == kPagePastEnd; }
bool pathCase(Kind k) {
  return k == kNullPath || k == kEmptyPath || k == kHostilePath || k == kMissingPath || k == kFolder ||
         k == kRandomFile;
}

class FileBadInputTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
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
    std::mt19937 random(11);
    std::ofstream bytes(dir_.file("random.note"), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) bytes.put(static_cast<char>(random()));
    bytes.close();
    remove(dir_.file("out/backup.bak").c_str());
    remove(dir_.file("good.note").c_str());
    remove(dir_.file("good.mark").c_str());
    notePath_ = makeNote("good.note");
    markPath_ = dir_.file("good.mark");
    QvCommon common;
    ASSERT_EQ(QvFileCreate().create_mark(&common, markPath_, 3), 0);
    ASSERT_EQ(QvfileAdd().create_mark_page(&common, markPath_, 1, 1000), 0);
    pageId_ = PennibrixApi().fetch_pageid(notePath_, 1);
  }
  void makeJournal(const std::string& path) {
    TrailContainer t = testsupport::penStroke({{100, 100}, {160, 160}}, 1404, 1872);
    t.pageNum = 1;
    t.m_trailNumInPage = 2;
    QvCommon writer;
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, path, 1, {t}, journal_));
  }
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
  bool run(const Native& n, Kind c) {
    jvmtest::LocalFrame frame(env_, 256);
    makeGoodFiles();
    const std::string notePath = notePath_;
    std::string path;
    auto badPath = [&](const std::string& good) -> std::string {
      switch (c) {
        case kEmptyPath: return "";
        case kHostilePath: return "%s%n%x../../" + dir_.file("x") + "\n%s";
        case kMissingPath: return dir_.file("missing/none.note");
        case kFolder: return dir_.path();
        case kRandomFile: return dir_.file("random.note");
        default: return good;
      }
    };
    int page = 1;
    if (c == kPage0) page = 0;
    if (c == kPageNegative) page = -1;
    if (c == kPagePastEnd) page = 2;
    journal_ = dir_.file("good.tmp");
    remove(journal_.c_str());
    const std::string newNote = dir_.file("out/new.note");
    remove(newNote.c_str());
    remove(dir_.file("out/new.mark").c_str());
    std::vector<jvalue> values;
    bool firstPath = true;
    for (Arg a : n.args) {
      jvalue v{};
      auto pathArg = [&](const std::string& good) {
        const std::string p = firstPath ? badPath(good) : good;
        const bool null = firstPath && c == kNullPath;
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
        case kPage: v.i = page; break;
        case kInt: v.i = n.name == std::string("createNote") ? 1000 : 0; break;
        case kOne: v.i = 1; break;
        case kBool: v.z = JNI_FALSE; break;
        case kLayer: v.l = jvmtest::jstr(env_, n.name == std::string("createNote") ? "style_a" : "MAINLAYER"); break;
        case kRect: v.l = jvmtest::newRect(env_, 0, 0, 1404, 1872); break;
        case kBitmap: v.l = jvmtest::newBitmap(env_, 1, 1); break;
        case kLong: v.j = 0x1FF; break;
        case kList: v.l = pairList(markPath_, false); break;
        case kNoteList: v.l = pairList(notePath_, true); break;
        case kBytes: {
          std::vector<uchar> png;
          cv::imencode(".png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(7)), png);
          jbyteArray b = env_->NewByteArray(static_cast<jsize>(png.size()));
          env_->SetByteArrayRegion(b, 0, static_cast<jsize>(png.size()), reinterpret_cast<const jbyte*>(png.data()));
          if (c == kNullPath) {
            v.l = nullptr;
          } else if (c == kEmptyPath) {
            v.l = env_->NewByteArray(0);
          } else if (c == kHostilePath) {
            v.l = env_->NewByteArray(64);
          } else {
            v.l = b;
          }
          firstPath = false;
          break;
        }
        case kNullString: v.l = nullptr; break;
        case kZero: v.l = jvmtest::jstr(env_, "0"); break;
      }
      values.push_back(v);
    }
    jobject receiver = nullptr;
    jclass cls = jvmtest::noteClass(env_);
    if (n.instance) {
      receiver =
          jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
      EXPECT_TRUE(jvmtest::callBoolean(env_, receiver, "noteInitProcess", "(I)Z", 3));
      QvCommon* common = reinterpret_cast<QvCommon*>(jvmtest::notePointer(env_, receiver));
      common->SAVE_MAINLAYER = true;
      common->PAGETRAILS.push_back(testsupport::penStroke({{100, 100}, {160, 160}}, 1404, 1872));
      if (std::string(n.name).find("DataFromFile") != std::string::npos) {
        makeJournal(std::string(n.name).find("Mark") != std::string::npos ? markPath_ : notePath_);
      }
      if (c == kFreedContext) jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    }
    const std::string noteBytes = testsupport::readFile(notePath);
    jmethodID id = n.instance ? jvmtest::instanceNative(env_, n.name, n.signature)
                              : jvmtest::staticNative(env_, n.name, n.signature);
    if (id == nullptr) return false;
    const jvalue* a = values.data();
    auto object = [&]() {
      return n.instance ? env_->CallObjectMethodA(receiver, id, a) : env_->CallStaticObjectMethodA(cls, id, a);
    };
    bool failed = false;
    switch (n.result) {
      case kBoolean:
        failed = (n.instance ? env_->CallBooleanMethodA(receiver, id, a) : env_->CallStaticBooleanMethodA(cls, id, a)) ==
                 JNI_FALSE;
        break;
      case kInteger: {
        const int r = n.instance ? env_->CallIntMethodA(receiver, id, a) : env_->CallStaticIntMethodA(cls, id, a);
        failed = std::find(n.failures.begin(), n.failures.end(), r) != n.failures.end();
        break;
      }
      case kString: {
        jobject s = object();
        jvmtest::expectNoException(env_, n.name);
        failed = s == nullptr || env_->GetStringUTFLength(static_cast<jstring>(s)) == 0;
        break;
      }
      case kBytesResult: failed = object() == nullptr; break;
      case kObject: failed = object() == nullptr; break;
      case kArea: {
        jobject r = object();
        jvmtest::expectNoException(env_, n.name);
        failed = r != nullptr && jvmtest::intField(env_, r, "arg2") == 0 && jvmtest::intField(env_, r, "arg3") == 0;
        break;
      }
      case kStatus: {
        jobject r = object();
        jvmtest::expectNoException(env_, n.name);
        failed = r != nullptr && jvmtest::intField(env_, r, "arg0") == 2;
        break;
      }
    }
    jvmtest::expectNoException(env_, n.name);
    if (c != kGood && n.args.front() != kNote && n.args.front() != kMark) {
      EXPECT_EQ(testsupport::readFile(notePath), noteBytes) << "the good note was changed";
    }
    if (c != kGood && (n.args.front() == kNewNote || n.args.front() == kNewMark) && !pathCase(c)) {
      EXPECT_FALSE(std::ifstream(newNote).good());
      EXPECT_FALSE(std::ifstream(dir_.file("out/new.mark")).good());
    }
    if (receiver != nullptr && c != kFreedContext) jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    return failed;
  }

  bool applies(const Native& n, Kind c) {
    if (std::find(n.skip.begin(), n.skip.end(), c) != n.skip.end()) return false;
    const bool hasPage = std::find(n.args.begin(), n.args.end(), kPage) != n.args.end();
    if (c == kGood) return n.goodSucceeds;
    // A new file in a folder that does not exist yet is fine.
    if (c == kMissingPath && (n.args.front() == kNewNote || n.args.front() == kNewMark)) return false;
    if (pageCase(c)) return hasPage;
    if (c == kFreedContext) return n.instance;
    return true;
  }

  std::string notePath_;
  std::string markPath_;
  std::string journal_;
  std::string pageId_;
};

TEST_F(FileBadInputTest, EveryNativeAnswersBadInputWithItsFailure) {
  const std::vector<std::pair<std::string, Kind>> cases = {
      {"good input", kGood},        {"a null path", kNullPath},   {"an empty path", kEmptyPath},
      {"a hostile path", kHostilePath}, {"a missing file", kMissingPath}, {"a folder", kFolder},
      {"random bytes", kRandomFile}, {"page 0", kPage0},           {"page -1", kPageNegative},
      {"a page past the end", kPagePastEnd}, {"a freed context", kFreedContext},
  };
  int runs = 0;
  for (const Native& n : natives()) {
    for (const auto& [label, c] : cases) {
      if (!applies(n, c)) continue;
      SCOPED_TRACE(std::string(n.name) + " with " + label);
      const bool failed = run(n, c);
      EXPECT_EQ(c != kGood, failed) << n.name << " with " << label;
      ++runs;
    }
  }
  EXPECT_GT(runs, 300);
}

}  // namespace
