// Every native of the page rendering, mark rendering, bitmap and note-context
// families with bad input: null, empty and missing paths, folders, files of
// random bytes, page numbers 0, negative and past the end, bitmaps of the
// wrong size or format and a freed context. Each answers its failure result,
// leaves its bitmap as it was and unlocked, and leaves no Java exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_utility.h"
#include "support/engine_test.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

// What each argument of a native is.
enum Arg { kPath, kPage, kBitmap, kBitmap2, kLayer, kInt, kRotation, kBool, kRect, kOut, kWidth, kHeight };

// Each kind of answer a native can give. failureOf turns it into the value that counts as failure.
// kPreload stands apart from kObject because its failure is a record whose return code is not
// zero, where kObject fails with null.
enum Result { kBoolean, kInteger, kObject, kVoid, kPreload };

// One row of the table. run looks the native up by name and signature and builds its arguments
// from args, so the three must agree. Rows are filled by position: to set checksSize to false, a
// row must also spell out readsPath and checksPage.
struct Native {
  const char* name;
  const char* signature;
  bool instance;
  Result result;
  // In the order of the Java parameters. An entry's index is also the position by which the sweep
  // picks out a single int.
  std::vector<Arg> args;
  // Whether the native reads its path, checks its page, and requires a
  // bitmap of the page's size.
  bool readsPath = true;
  // Decides two things: whether the page cases run at all (applies), and whether INT_MIN and
  // INT_MAX have to fail or may be accepted (mustFail).
  bool checksPage = true;
  // Gates the wrong-size case only. A wrong format and a null bitmap are tried on every native
  // that has a kBitmap argument.
  bool checksSize = true;
};

const std::vector<Native>& natives() {
  static const std::vector<Native> all = {
      {"getPageBitmap", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", false, kBoolean, {kPath, kPage, kBitmap},
       true, true, false},
      {"loadNoteRLEDataAnti", "(Ljava/lang/String;IILandroid/graphics/Bitmap;)I", false, kInteger,
       {kPath, kPage, kRotation, kBitmap}},
      {"loadNoteDataByLayer", "(Ljava/lang/String;ILjava/lang/String;Landroid/graphics/Bitmap;)Z", true, kBoolean,
       {kPath, kPage, kLayer, kBitmap}},
      {"loadBuffDataByLayer", "(Ljava/lang/String;ILjava/lang/String;Landroid/graphics/Bitmap;)Z", true, kBoolean,
       {kPath, kPage, kLayer, kBitmap}, false, false, true},
      {"preLoadNotePage", "(Ljava/lang/String;IILandroid/graphics/Rect;)Lcom/example/libpennibrix/JniPreLoadPageInfo;",
       false, kPreload, {kPath, kPage, kInt, kRect}, true, true, false},
      {"loadNotePageBitmapForPC", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", false, kBoolean,
       {kPath, kPage, kBitmap}},
      {"generateThumbnails", "(Ljava/lang/String;ILjava/lang/String;IIZ)Z", true, kBoolean,
       {kPath, kPage, kOut, kWidth, kHeight, kBool}, true, true, false},
      {"generateNoteThumbnailForPC", "(Ljava/lang/String;ILjava/lang/String;II)Z", true, kBoolean,
       {kPath, kPage, kOut, kWidth, kHeight}, true, true, false},
      {"compareDifferentDrawpathBitmap", "(Ljava/lang/String;)V", true, kVoid, {kPath}, true, false, false},
      {"loadMarkData", "(Ljava/lang/String;ILandroid/graphics/Bitmap;Z)Z", true, kBoolean,
       {kPath, kPage, kBitmap, kBool}},
      {"loadMarkDataTrimmingTest", "(Ljava/lang/String;ILandroid/graphics/Rect;Landroid/graphics/Bitmap;)Z", true,
       kBoolean, {kPath, kPage, kRect, kBitmap}},
      {"loadMarkBuffData", "(Ljava/lang/String;ILandroid/graphics/Bitmap;Z)Z", true, kBoolean,
       {kPath, kPage, kBitmap, kBool}, false, false, true},
      {"loadMarkDataWithColor", "(Ljava/lang/String;ILandroid/graphics/Bitmap;I)Z", false, kBoolean,
       {kPath, kPage, kBitmap, kInt}},
      {"generateMarkThumbnails", "(Ljava/lang/String;ILjava/lang/String;IIZ)Z", false, kBoolean,
       {kPath, kPage, kOut, kWidth, kHeight, kBool}, true, true, false},
      {"loadMarkPageBitmap", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", true, kBoolean,
       {kPath, kPage, kBitmap}},
      {"fetchMarkDataForThread", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", false, kBoolean,
       {kPath, kPage, kBitmap}},
      {"loadMarkPageBitmapForPC", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z", false, kBoolean,
       {kPath, kPage, kBitmap}},
      {"loadMarkPagePngForPC", "(Ljava/lang/String;IIILjava/lang/String;)Z", false, kBoolean,
       {kPath, kPage, kWidth, kHeight, kOut}, true, true, false},
      {"loadMarkPageWithColorPngForPC", "(Ljava/lang/String;IIIILjava/lang/String;)Z", false, kBoolean,
       {kPath, kPage, kInt, kWidth, kHeight, kOut}, true, true, false},
      {"combine2Bitmaps", "(Landroid/graphics/Bitmap;Landroid/graphics/Bitmap;)Z", false, kBoolean,
       {kBitmap, kBitmap2}, false, false, true},
      {"bitmapSaveAsPng", "(Landroid/graphics/Bitmap;Ljava/lang/String;)Z", false, kBoolean, {kBitmap, kOut}, false,
       false, false},
      {"bitmapAntiAliasing", "(Landroid/graphics/Bitmap;)Z", true, kBoolean, {kBitmap}, false, false, false},
      {"antiAliasingWith2Bitmaps", "(Landroid/graphics/Bitmap;Landroid/graphics/Bitmap;I)Z", true, kBoolean,
       {kBitmap, kBitmap2, kInt}, false, false, true},
      {"resizeBitmap", "(Landroid/graphics/Bitmap;Landroid/graphics/Bitmap;)Z", false, kBoolean, {kBitmap2, kBitmap},
       false, false, false},
      {"removeAntiAliasingFillPoints", "(Landroid/graphics/Bitmap;I)I", false, kInteger, {kBitmap, kInt}, false,
       false, false},
  };
  // Built on the first call and handed out by reference, so both table tests walk the same rows.
  return all;
}

// The bitmap cases of this table.
constexpr jvmtest::Bad kWrongSize = jvmtest::tableCase(0);
// The table's own cases are numbered 0, 1 and 2, each distinct, because applies and the bitmap
// lambda in run tell them apart by comparing values.
constexpr jvmtest::Bad kWrongFormat = jvmtest::tableCase(1);
constexpr jvmtest::Bad kNullBitmap = jvmtest::tableCase(2);

// Gives the check for one kind of answer. kPreload leaves the switch and gets kCustom, which needs
// a predicate; run supplies it before the check is used.
jvmtest::FailureCheck failureOf(Result result) {
  switch (result) {
    case kBoolean: return {jvmtest::Failure::kFalse};
    // Integer natives signal failure with -1, so 0 and 1 stay free as real answers, as
    // removeAntiAliasingFillPoints uses them.
    case kInteger: return {jvmtest::Failure::kInts, {-1}};
    case kObject: return {jvmtest::Failure::kNull};
    case kVoid: return {jvmtest::Failure::kNone};
    case kPreload: break;
  }
  return {jvmtest::Failure::kCustom};
}

// Holds one good note, one good mark and a set of bad paths. run swaps in a single kind of bad
// input and keeps the rest good, so a failure can be traced to that input.
class QvJniBadInputTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    MACHINETYPE = 3;
    // The two files get the same content and differ in path and tag. run picks one of them from
    // the native's name.
    note_ = dir_.file("good.note");
    mark_ = dir_.file("good.mark");
    for (const auto& [path, tag] : {std::make_pair(note_, "note"), std::make_pair(mark_, "mark")}) {
      imagingtest::ImagingNote file(path, 3, tag);
      imagingtest::FixturePage page;
      // This is the layer name run passes for kLayer. If the two differ, the by-layer natives no
      // longer find the layer in their good-input run.
      page.layerseq = "MAINLAYER";
      page.layers = {{"MAINLAYER", imagingtest::inkedPage(file.pageSize(1000), {{10, 10, 50, 50}})}};
      page.trails = {testsupport::penStroke({{10, 10}, {60, 60}}, 1404, 1872)};
      file.addPage(page);
      // A fatal failure here ends SetUp, and gtest then skips the test body, so no native runs
      // against a half-written file.
      ASSERT_TRUE(file.finish());
    }
    // The output folder has to exist, otherwise the natives that write a PNG could fail for that
    // reason in every case and hide what is being tested.
    ASSERT_TRUE(create_directories(dir_.file("out/")));
    // The missing path must never be created, and the folder entry is the temporary directory
    // itself. The random file is different: it has to exist, because that case is about unreadable
    // content, and so it is written on the next line.
    paths_ = {dir_.file("missing.note"), dir_.path(), dir_.file("random.note"), ""};
    jvmtest::writeRandomBytes(paths_.random, 7);
  }

  // Calls the native with the case's input; whether it answered its failure.
  bool run(const Native& n, jvmtest::Bad c) {
    // run is called well over a hundred times in one test and creates strings, bitmaps and notes
    // each time. The frame keeps those local references to a single call.
    jvmtest::LocalFrame frame(env_, 64);
    // A case-sensitive search: loadMarkData and generateMarkThumbnails get the mark file,
    // loadNoteDataByLayer gets the note. For natives without a path the choice has no effect.
    const bool mark = std::string(n.name).find("Mark") != std::string::npos;
    const std::string path = mark ? mark_ : note_;
    // SetUp adds one page to each file, so page 1 is the good one and page 2 is already past the
    // end.
    const int page = jvmtest::badPage(c, 1, 2);
    std::vector<jobject> bitmaps;
    // Makes one bitmap argument. Only the kBitmap argument can be bad; kBitmap2 is always a good
    // page-sized bitmap, so a native with two bitmaps never gets two faults at once.
    auto bitmap = [&](bool second) -> jobject {
      jobject b = nullptr;
      // The null is returned before anything is added to bitmaps, so the lock and content checks
      // after the call never touch a null reference.
      if (c == kNullBitmap && !second) return nullptr;
      if (c == kWrongFormat && !second) {
        // The size stays 1404 by 1872, which leaves the format as the only thing wrong.
        b = jvmtest::newBitmap(env_, 1404, 1872, "RGB_565");
      } else if (c == kWrongSize && !second) {
        b = jvmtest::newBitmap(env_, 300, 17);
      } else {
        b = jvmtest::newBitmap(env_, 1404, 1872);
      }
      // Every byte is set to 9 whatever the format, so one comparison after the call shows whether
      // anything was written.
      jvmtest::bitmapBytes(env_, b).setTo(9);
      bitmaps.push_back(b);
      return b;
    };
    std::vector<jvalue> values;
    for (Arg a : n.args) {
      jvalue v{};
      // One value is added per argument, so the size before adding is the argument's position. For
      // loadNoteRLEDataAnti the path is 0, the page 1 and the rotation 2.
      const size_t at = values.size();
      switch (a) {
        case kPath: v.l = jvmtest::badPathString(env_, c, path, paths_); break;
        // The last argument is the ordinary value, used when neither the sweep nor an int case
        // replaces it. Here that is the page chosen for the case, good or bad.
        case kPage: v.i = jvmtest::sweptInt(sweep_, at, c, page); break;
        case kBitmap: v.l = bitmap(false); break;
        case kBitmap2: v.l = bitmap(true); break;
        case kLayer: v.l = jvmtest::jstr(env_, "MAINLAYER"); break;
        case kInt: v.i = jvmtest::sweptInt(sweep_, at, c, 0); break;
        case kRotation: v.i = jvmtest::sweptInt(sweep_, at, c, 1000); break;
        case kBool: v.z = JNI_FALSE; break;
        case kRect:
          // The int cases: the widest rectangle Java can pass.
          v.l = jvmtest::isIntCase(c) ? jvmtest::newRect(env_, INT_MIN, INT_MIN, INT_MAX, INT_MAX)
                                      : jvmtest::newRect(env_, 0, 0, 0, 0);
          break;
        // Named after the native, so two natives never write to the same file.
        case kOut: v.l = jvmtest::jstr(env_, dir_.file("out/" + std::string(n.name) + ".png").c_str()); break;
        // A quarter of the page each way: 1404 / 4 = 351 and 1872 / 4 = 468.
        case kWidth: v.i = jvmtest::sweptInt(sweep_, at, c, 351); break;
        case kHeight: v.i = jvmtest::sweptInt(sweep_, at, c, 468); break;
      }
      values.push_back(v);
    }
    jobject receiver = nullptr;
    // Static natives keep a null receiver. Instance natives get a note with a live context in
    // every case but the freed one, so a missing context cannot be the cause of another case's
    // failure.
    if (n.instance) receiver = c == jvmtest::Bad::kFreedContext ? jvmtest::freedNote(env_) : jvmtest::noteWithContext(env_);
    jvmtest::FailureCheck check = failureOf(n.result);
    // The preload record carries the failure in its return code.
    check.custom = [&](const jvalue& answer) { return answer.l != nullptr && jvmtest::intField(env_, answer.l, "return_code") != 0; };
    const bool failed = jvmtest::answersFailure(env_, receiver, n.name, n.signature, values, check);
    for (jobject b : bitmaps) {
      // Holds for good input as well: each lock must be matched by an unlock on success and on
      // failure.
      EXPECT_EQ(0, jvmtest::bitmapLockCount(env_, b));
      // The content is compared only where the call has to fail, since good input and tolerated
      // ints may draw. Only the first bitmap is looked at, and resizeBitmap is left out because
      // its first bitmap is the source. With a null first bitmap, the list starts at the second
      // one.
      if (c != jvmtest::Bad::kGood && mustFail(n, c) && b == bitmaps.front() && n.args.front() != kBitmap2) {
        EXPECT_EQ(0, cv::countNonZero(jvmtest::bitmapBytes(env_, b) != 9)) << "the bitmap was written";
      }
    }
    // A live context made for this run is released here, after the checks. The freed note has
    // already been through that.
    if (receiver != nullptr && c != jvmtest::Bad::kFreedContext) {
      jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    }
    return failed;
  }

  // kRect counts as an int because run turns it into a rectangle from INT_MIN to INT_MAX in the
  // int cases. Booleans do not count.
  static bool isInt(Arg a) {
    return a == kPage || a == kInt || a == kRotation || a == kRect || a == kWidth || a == kHeight;
  }
  static bool takesInts(const Native& n) { return std::any_of(n.args.begin(), n.args.end(), isInt); }
  // The int cases run for every native with an int parameter; those that
  // check their page must fail on them, the others may take the values.
  static bool mustFail(const Native& n, jvmtest::Bad c) { return !jvmtest::isIntCase(c) || n.checksPage; }

  // Filters out pairs that prove nothing, such as a bad path for a native that takes none. The
  // kinds are tested in turn, and a case that matches none of them is not run.
  bool applies(const Native& n, jvmtest::Bad c) {
    const bool hasBitmap = std::find(n.args.begin(), n.args.end(), kBitmap) != n.args.end();
    if (c == jvmtest::Bad::kGood) {
      // Shows that the table's good input works; the buffer native needs a loaded page.
      return n.result != kVoid && std::string(n.name) != "loadMarkBuffData";
    }
    if (jvmtest::isPathCase(c)) {
      // loadMarkBuffData is marked as not reading its path, yet it must still answer failure for a
      // null or empty one, so these two cases are let through.
      return n.readsPath || ((c == jvmtest::Bad::kEmptyPath || c == jvmtest::Bad::kNullPath) &&
                             std::string(n.name) == "loadMarkBuffData");
    }
    if (jvmtest::isPageCase(c)) return n.checksPage;
    if (jvmtest::isIntCase(c)) return takesInts(n);
    if (c == kWrongSize) return hasBitmap && n.checksSize;
    if (c == kWrongFormat || c == kNullBitmap) return hasBitmap;
    if (c == jvmtest::Bad::kFreedContext) {
      // The search text starts at the n so that it matches both bitmapAntiAliasing and
      // antiAliasingWith2Bitmaps. These two take no path or page, only bitmaps and an int, and are
      // not expected to fail on a freed context.
      return n.instance && n.result != kVoid && std::string(n.name).find("ntiAliasing") == std::string::npos;
    }
    return false;
  }

  testsupport::TempDir dir_;
  std::string note_;
  std::string mark_;
  jvmtest::BadPaths paths_;
  // Shared state between sweepIntParameters, which is given it to choose the parameter and value,
  // and run, which reads it through sweptInt. The table test leaves it at its default.
  jvmtest::IntSweep sweep_;
};

TEST_F(QvJniBadInputTest, EveryNativeAnswersBadInputWithItsFailure) {
  using jvmtest::Bad;
  const std::vector<jvmtest::BadCase> cases = {
      {"good input", Bad::kGood},            {"a null path", Bad::kNullPath},       {"an empty path", Bad::kEmptyPath},
      {"a missing file", Bad::kMissingPath}, {"a folder", Bad::kFolder},
      {"random bytes", Bad::kRandomFile},    {"page 0", Bad::kPage0},
      {"page -1", Bad::kPageNegative},       {"a page past the end", Bad::kPagePastEnd},
      {"a bitmap of the wrong size", kWrongSize}, {"an RGB_565 bitmap", kWrongFormat},
      {"a null bitmap", kNullBitmap},        {"a freed context", Bad::kFreedContext},
      {"INT_MIN in every int", Bad::kIntMin}, {"INT_MAX in every int", Bad::kIntMax},
  };
  const int runs = jvmtest::runBadInputTable(
      natives(), cases, [&](const Native& n, Bad c) { return applies(n, c); },
      [&](const Native& n, const jvmtest::BadCase& c) { return run(n, c.kind); }, mustFail);
  // Guards against a filter that drops too much: with no runs at all, the table would pass without
  // testing anything.
  EXPECT_GT(runs, 150);
}

// Each int parameter alone at INT_MIN and at INT_MAX, every other argument
// good (a rectangle sweeps as the widest one Java can pass): any answer will
// do, but no call may overflow (the sanitizer build reports it) or throw into
// Java.
TEST_F(QvJniBadInputTest, EveryIntParameterAloneTakesIntMinAndIntMax) {
  // isInt also accepts kRect, but a rectangle is passed as an object and not as a jint, so it is
  // taken out here.
  const auto swept = [](Arg a) { return isInt(a) && a != kRect; };
  const int calls = jvmtest::sweepIntParameters(natives(), swept, sweep_, [&](const Native& n) {
    // The result is ignored because any answer will do. The case is kGood, so run skips the
    // content check but still requires every bitmap to be unlocked.
    run(n, jvmtest::Bad::kGood);
    jvmtest::expectNoException(env_, n.name);
  });
  // The table has 34 plain int parameters; at two values each that makes 68 calls.
  EXPECT_GT(calls, 50);
}

// Natives of the note context after freeCommon: failure results, no crash.
TEST_F(QvJniBadInputTest, ContextNativesAfterFreeCommon) {
  jvmtest::LocalFrame frame(env_);
  jobject note =
      jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  // The Java object outlives its native context, so every call below reaches a native that finds
  // no context.
  jvmtest::callVoid(env_, note, "freeCommon", "()V");
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, note, "noteInitProcess", "(I)Z", 3));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note, "markInitProcess", "(I)Z", 3));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note, "screenRotation", "(III)Z", 1090, 0, 0));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note, "changeRecognFiveStarFlag", "(Z)Z", jboolean(true)));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note, "checkIfUpgrading", "()Z"));
  EXPECT_EQ(nullptr, jvmtest::callObject(env_, note, "getUpdateInfo", "()Lcom/example/libpennibrix/JniUpdateInfo;"));
  // These return nothing, so the log line is the only sign that they noticed the missing context.
  for (const char* name : {"changeDirtyFlag", "changeRecognStatus", "changeSparseTrailFlag", "changeRefreshAreaStatus"}) {
    jvmtest::callVoid(env_, note, name, "(Z)V", jboolean(true));
  }
  jvmtest::callVoid(env_, note, "changeDrawVersion", "(I)V", 4);
  jvmtest::callVoid(env_, note, "setTrimmingRect", "(IIII)V", 1, 2, 3, 4);
  jvmtest::callVoid(env_, note, "setLayersSaveFlagFalse", "()V");
  jvmtest::callVoid(env_, note, "stopFileUpdate", "()V");
  jvmtest::callVoid(env_, note, "compareDifferentDrawpathBitmap", "(Ljava/lang/String;)V", jvmtest::jstr(env_, "/x"));
  // Freeing a second time must be harmless too.
  jvmtest::callVoid(env_, note, "freeCommon", "()V");
  // Sixteen calls are made after the capture starts, and at least 14 of them must log the message.
  EXPECT_GE(log.count(": no note context"), 14);
}

}  // namespace
