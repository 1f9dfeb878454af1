// Every native of the page, layer, mark-page, clipboard, page-id and file
// copy families with bad input: null, empty, missing and hostile paths,
// folders, files of random bytes, page numbers 0, negative and past the end,
// null lists and maps, lists holding null, hostile texts, a freed context,
// and a clipboard of random bytes. Each answers its failure result, leaves
// the good files as they were and leaves no Java exception or JNI warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>

#include "support/hostile_natives.h"
#include "support/page_natives_fixture.h"

namespace {

// A table drives the tests: natives() describes each native by signature, argument kinds and
// failure answer, cases() names the kinds of bad input, and run() carries out one pair of the two.
// run() turns the Arg kinds into JNI values, makes the call, has the answer judged, and then
// compares the good files with the bytes kept by SetUp() and writes them back. One test gives all
// int arguments of a call the same extreme value, the other moves a single one through sweep_. A
// new argument kind needs a branch in run(), and one in isInt() if it is an int.
enum Arg {
  kPath, kPath2, kPng, kDir, kPage, kInt0, kInt1, kInt2, kOrient, kLayer, kMain, kText, kPageId, kIntList,
  kStrList, kMap, kBool, kWidth, kHeight
};

// What a native answers when it fails.
enum Failure {
  // kInt is judged against the row's failInts. kNullOrNone, kNoOrientation, kEmptyMap and
  // kCoverFailed need a look into the returned object, which the custom check in run() takes.
  kFalse, kTrue, kInt, kNull, kNullOrNone, kNullOrEmptyList, kNoOrientation, kEmptyMap, kNoResult, kCoverFailed
};

// The rows are filled by position, so the order of the fields matters. The last two may be left
// out, but a row that sets mark has to give failInts first, if only as {}.
struct Native {
  const char* name;
  const char* signature;
  // True for a method called on an object that holds a context, false for a static one.
  bool instance;
  Failure failure;
  // One kind for each parameter, in the order of the signature, because the values are handed over
  // by position.
  std::vector<Arg> args;
  // The cases that apply (letters of code()), 'G' for the good input answering
  // something other than the failure.
  const char* cases;
  // More than one number may count as failure: fetchTotalPageNumOfMark may answer 0 or -1.
  std::vector<int> failInts = {};
  // Makes run() pass the mark file and not the note as the good path.
  bool mark = false;
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. For example, the letters "GNEMFRH0-C" of removePage ask for the good call, the six bad
// paths, pages 0 and -1 and a freed context; without a 'P', a page past the end is not tried. A
// '0' also demands failure at INT_MIN and INT_MAX.
const std::vector<Native>& natives() {
  static const std::vector<Native> all = {
      // Pages and layers of notes.
      {"createPageForNote", "(Ljava/lang/String;III)Z", true, kFalse, {kPath, kPage, kInt1, kOrient}, "GNEMFRH0-PC"},
      {"createNotePageWithoutClearCache", "(Ljava/lang/String;III)Z", true, kFalse, {kPath, kPage, kInt1, kOrient},
       "GNEMFRH0-PC"},
      {"createLayerForNote", "(Ljava/lang/String;ILjava/lang/String;)Z", true, kFalse, {kPath, kPage, kLayer},
       "GNEMFRH0-PCT"},
      {"removeLayer", "(Ljava/lang/String;ILjava/lang/String;)Z", true, kFalse, {kPath, kPage, kMain},
       "GNEMFRH0-PCT"},
      {"removePage", "(Ljava/lang/String;I)Z", true, kFalse, {kPath, kPage}, "GNEMFRH0-C"},
      {"removePages", "(Ljava/lang/String;Ljava/util/ArrayList;)Z", true, kFalse, {kPath, kIntList}, "GNEMFRHCLU"},
      {"fetchFinalOperatePage", "(Ljava/lang/String;)I", false, kInt, {kPath}, "NEMFRH", {1}},
      {"fetchFileDirtyPages", "(Ljava/lang/String;)I", false, kInt, {kPath}, "NEMFRH", {0}},
      {"resetFileDirtyPages", "(Ljava/lang/String;)V", true, kNoResult, {kPath}, "NEMFRHC"},
      {"fetchPageLayerinfo", "(Ljava/lang/String;I)Ljava/lang/String;", false, kNullOrNone, {kPath, kPage},
       "GNEMFRH0-P"},
      {"fetchSpecifyFileLayerinfo", "()Ljava/lang/String;", false, kNullOrNone, {}, "K"},
      {"setPageLayerinfo", "(Ljava/lang/String;ILjava/lang/String;)Z", false, kFalse, {kPath, kPage, kText},
       "GNEMFRH0-P"},
      {"setPageLayerinfoandseq", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z", false, kFalse,
       {kPath, kPage, kText, kMain}, "GNEMFRH0-P"},
      {"fetchTotalPageNumOfNote", "(Ljava/lang/String;)I", false, kInt, {kPath}, "GNEMFRH", {-1}},
      {"movePage", "(Ljava/lang/String;II)Z", false, kFalse, {kPath, kPage, kInt1}, "NEMFRH0-P"},
      {"moveQuickAccess", "(IILjava/util/ArrayList;)Ljava/util/ArrayList;", false, kNull, {kInt1, kInt2, kStrList},
       "GLU"},
      {"copyNotePage", "(Ljava/lang/String;II)Z", false, kFalse, {kPath, kPage, kInt2}, "GNEMFRH0-P"},
      {"setFinalOperPage", "(Ljava/lang/String;I)Z", false, kFalse, {kPath, kPage}, "GNEMFRH0-"},
      {"checkNotePageEmpty", "(Ljava/lang/String;I)Z", false, kFalse, {kPath, kPage}, "NE"},
      {"checkNotePageLayerEmpty", "(Ljava/lang/String;ILjava/lang/String;Z)Z", false, kFalse,
       {kPath, kPage, kMain, kBool}, "NE"},
      {"createMutiPagesForNote", "(Ljava/lang/String;IIII)I", true, kInt, {kPath, kPage, kInt2, kInt1, kOrient},
       "GNEMFRH0-PC", {-1}},
      {"stopCreateMutiPagesForNote", "()V", true, kNoResult, {}, "C"},
      {"mergeLayers", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
       true, kInt, {kPath, kPage, kLayer, kMain, kText, kMain}, "GNEMFRH0-PC", {-1}},
      // Mark pages and orientation.
      {"createPageForMark", "(Ljava/lang/String;II)Z", true, kFalse, {kPath, kPage, kOrient}, "GNEMFRH0-C", {}, true},
      {"fetchTotalPageNumOfMark", "(Ljava/lang/String;)I", false, kInt, {kPath}, "GNEMFRH", {0, -1}, true},
      {"fetchPagesOfMark", "(Ljava/lang/String;)Ljava/util/ArrayList;", false, kNullOrEmptyList, {kPath}, "GNEMFRH",
       {}, true},
      {"removeMarkPage", "(Ljava/lang/String;I)Z", true, kFalse, {kPath, kPage}, "GNEMFRH0-PC", {}, true},
      {"checkMarkPageEmpty", "(Ljava/lang/String;I)Z", false, kTrue, {kPath, kPage}, "GNEMFRH0-P", {}, true},
      {"countNonEmptyPages", "(Ljava/lang/String;)I", false, kInt, {kPath}, "GNEMFRH", {0}, true},
      {"fetchPageOrientation", "(Ljava/lang/String;I)I", false, kInt, {kPath, kPage}, "GNEMFRH0-P", {-1}, true},
      {"checkIfNeedGenerateHorizontalMarkPage", "(Ljava/lang/String;)Z", false, kFalse, {kPath}, "NEMFRH", {}, true},
      {"generateHorizontalMarkPage", "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;)Z", true, kFalse,
       {kPath, kPath2, kIntList}, "NEMFRHCU", {}, true},
      {"generateMarkPageOrientation", "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;)Z", true, kFalse,
       {kPath, kPath2, kIntList}, "NEMFRHCU", {}, true},
      {"fetchPagesOrientation", "(Ljava/lang/String;Ljava/util/ArrayList;)Ljava/util/ArrayList;", false,
       kNoOrientation, {kPath, kIntList}, "GNEMFRHU", {}, true},
      {"loadNotePageOrientationForPC", "(Ljava/lang/String;I)I", false, kInt, {kPath, kPage}, "NEMFRH0-P", {1000},
       true},
      // The page clipboard and cross-file pages.
      {"operateSpecifyPage", "(Ljava/lang/String;II)Z", true, kFalse, {kPath, kPage, kInt0}, "GNEMFRH0-PC"},
      {"pasteSpecifyPage", "(Ljava/lang/String;I)Z", false, kFalse, {kPath, kPage}, "GNEMFRH0-K"},
      {"operateNotePagesCrossFile", "(Ljava/lang/String;Ljava/util/ArrayList;Ljava/lang/String;II)Z", true, kFalse,
       {kPath, kIntList, kPath2, kInt1, kInt0}, "GNEMFRHCLU"},
      {"copyNotePagesBitmapCrossFile", "(Ljava/lang/String;Ljava/util/ArrayList;Ljava/lang/String;)Z", false, kFalse,
       {kPath, kIntList, kPath2}, "GNEMFRHLU"},
      // Page ids, id tables, covers and file copies.
      {"fetchPageId", "(Ljava/lang/String;IZ)Ljava/lang/String;", false, kNull, {kPath, kPage, kBool},
       "GNEMFRH0-P"},
      {"fetchFileId", "(Ljava/lang/String;)Ljava/lang/String;", false, kNull, {kPath}, "GNEMFRH"},
      {"getFilePageIdList", "(Ljava/lang/String;)Ljava/util/ArrayList;", false, kNull, {kPath}, "GNEMFRH"},
      {"stopSearchPageNumByPageid", "()V", true, kNoResult, {}, "C"},
      {"fetchPagenumByPageid", "(Ljava/lang/String;Ljava/lang/String;I)I", true, kInt, {kPath, kPageId, kPage},
       "GNEMFRHCT", {0}},
      {"saveIdTable", "(Ljava/lang/String;ILjava/util/HashMap;)Z", false, kFalse, {kPath, kPage, kMap},
       "GNEMFRH0-PL"},
      {"getIdTable", "(Ljava/lang/String;I)Ljava/util/HashMap;", false, kEmptyMap, {kPath, kPage}, "NEMFRH0-P"},
      {"setFileCover", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)Z", true, kFalse,
       {kPath, kPath2, kPng, kInt2, kInt1}, "GNEMFRHC"},
      {"fetchFileCover", "(Ljava/lang/String;ILjava/lang/String;IIIZ)Lcom/example/libpennibrix/JniBoolResult;", true,
       kCoverFailed, {kPath, kPage, kDir, kWidth, kHeight, kInt0, kBool}, "NEMFRHC"},
      {"checkIfUserSetCover", "(Ljava/lang/String;)Z", false, kFalse, {kPath}, "NEMFRH"},
      {"copyPartOfFile", "(Ljava/lang/String;Ljava/lang/String;I)Z", false, kFalse, {kPath, kPath2, kWidth},
       "GNEMFH"},
      {"syncFile", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kFalse, {kPath, kPath2}, "NEMFRH"},
      {"tarFolder", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kFalse, {kPath, kPath2}, "NEMRH"},
      {"untarFolder", "(Ljava/lang/String;Ljava/lang/String;)Z", false, kFalse, {kPath, kPath2}, "NEMFRH"},
  };
  return all;
}

using jvmtest::Bad;

// A clipboard of random bytes.
constexpr Bad kRandomClipboard = jvmtest::tableCase(0);

// The two int cases have no letter of their own and are chosen by takesInts(). The random
// clipboard leaves every argument good and changes only the clipboard file, so it is listed just
// for natives that read it.
const std::vector<jvmtest::BadCase>& cases() {
  static const std::vector<jvmtest::BadCase> all = {
      {"good input", Bad::kGood},     {"a null path", Bad::kNullPath},        {"an empty path", Bad::kEmptyPath},
      {"a missing file", Bad::kMissingPath}, {"a folder", Bad::kFolder},     {"random bytes", Bad::kRandomFile},
      {"a hostile path", Bad::kHostilePath}, {"page 0", Bad::kPage0},        {"page -1", Bad::kPageNegative},
      {"a page past the end", Bad::kPagePastEnd}, {"a freed context", Bad::kFreedContext},
      {"a null list or map", Bad::kNullList}, {"a list holding null", Bad::kNullElement},
      {"hostile text", Bad::kHostileText},  {"a clipboard of random bytes", kRandomClipboard},
      {"INT_MIN in every int", Bad::kIntMin}, {"INT_MAX in every int", Bad::kIntMax},
  };
  return all;
}

// The letter of a case in the natives' case lists.
char code(Bad kind) {
  // The letters have to agree with the strings in natives(): one that is changed here alone
  // silently drops its case from the rows that use it.
  switch (kind) {
    case Bad::kGood: return 'G';
    case Bad::kNullPath: return 'N';
    case Bad::kEmptyPath: return 'E';
    case Bad::kMissingPath: return 'M';
    case Bad::kFolder: return 'F';
    case Bad::kRandomFile: return 'R';
    case Bad::kHostilePath: return 'H';
    case Bad::kPage0: return '0';
    case Bad::kPageNegative: return '-';
    case Bad::kPagePastEnd: return 'P';
    case Bad::kFreedContext: return 'C';
    case Bad::kNullList: return 'L';
    case Bad::kNullElement: return 'U';
    case Bad::kHostileText: return 'T';
    // kRandomClipboard is made by tableCase() and has no enumerator here. '?' stands in no row, so
    // an unknown kind selects no native.
    default: return kind == kRandomClipboard ? 'K' : '?';
  }
}

// Translates this file's failure kinds into the shared ones. Those that end in the default branch
// work only once run() has set the check's custom function.
jvmtest::FailureCheck failureOf(const Native& n) {
  switch (n.failure) {
    case kFalse: return {jvmtest::Failure::kFalse};
    case kTrue: return {jvmtest::Failure::kTrue};
    case kInt: return {jvmtest::Failure::kInts, n.failInts};
    case kNull: return {jvmtest::Failure::kNull};
    case kNullOrEmptyList: return {jvmtest::Failure::kNullOrEmptyList};
    case kNoResult: return {jvmtest::Failure::kNone};
    default: return {jvmtest::Failure::kCustom};
  }
}

class PagesBadInputTest : public jvmtest::PageNativesTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the lines below already use what it prepares, such as the
    // test folder.
    jvmtest::PageNativesTest::SetUp();
    note_ = makeNote("good.note", 1);
    mark_ = inkedFile("good.mark", "mark", {1000}, {1});
    ASSERT_TRUE(create_directories(dir_.file("out/")));
    randomFile("random.note");
    // A clipboard holding page 1 of the good note.
    ASSERT_EQ(QvfileAdd().copy_pages_cross_file(note_, {1}, clip(qvjni::kCopyUsed), 1, false, ""), 0);
    // The bytes are taken last, when all three files are complete. The clipboard is among them
    // because pasting reads it and other natives may write it.
    saved_ = {{note_, testsupport::readFile(note_)}, {mark_, testsupport::readFile(mark_)},
              {clip(qvjni::kCopyUsed), testsupport::readFile(clip(qvjni::kCopyUsed))}};
  }

  // The text is built in UTF-16 and passed with its length, as NewStringUTF would stop at the NUL.
  // The 20000 letters of the tail take two bytes each in UTF-8, so a buffer sized by characters
  // would be too small.
  jstring hostileText() {
    // An unpaired surrogate, format directives, a NUL and a long tail.
    std::u16string units = u"%s%n%x\u0001../..";
    // A lone surrogate cannot be written as an escape in a literal, so it is appended as a number.
    // The NUL after it is no low surrogate, which leaves it unpaired.
    units.push_back(static_cast<char16_t>(0xD800));
    units.push_back(u'\0');
    units.append(20000, u'\u00e4');
    return env_->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
  }

  // Calls the native with the case's input; whether it answered its failure.
  bool run(const Native& n, Bad c) {
    // One frame for each call: the strings, lists and objects made below are released when run()
    // returns, and do not pile up over hundreds of runs.
    jvmtest::LocalFrame frame(env_, 128);
    std::string good = n.mark ? mark_ : note_;
    // These two natives take a folder and an archive, so neither the note nor the mark file would
    // do as their path. Their rows have no 'G', and the good answer is not asked of them.
    if (std::string(n.name) == "tarFolder") good = dir_.file("out");
    if (std::string(n.name) == "untarFolder") good = dir_.file("none.tar");
    const jvmtest::BadPaths paths = {dir_.file("missing.note"), dir_.path(), dir_.file("random.note"), ""};
    const std::string path = jvmtest::badPath(c, good, paths);
    // The good files are used with page 1, and 99 serves as the page past their end.
    const int page = jvmtest::badPage(c, 1, 99);
    if (c == kRandomClipboard) {
      std::ofstream out(clip(qvjni::kCopyUsed), std::ios::binary | std::ios::trunc);
      // The bytes follow a fixed rule, 7, 38, 69 and so on, so that a failure can be repeated. The
      // stream closes with this block, before the native reads the file.
      for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(i * 31 + 7));
    }
    if (std::string(n.name) == "untarFolder" && c == Bad::kGood) return true;
    std::vector<jvalue> values;
    for (Arg a : n.args) {
      // Starting from zero matters: the branches for a null list or map just break and leave the
      // reference null.
      jvalue v{};
      // The position of the argument being built, which sweptInt() takes along with sweep_ so that
      // a sweep can change one int and leave the others good.
      const size_t at = values.size();
      switch (a) {
        case kPath:
          // The hostile path needs hostileText(), which holds a NUL and a lone surrogate that a
          // std::string path could not hand over unchanged.
          v.l = c == Bad::kHostilePath ? hostileText() : jvmtest::badPathString(env_, c, path, paths);
          break;
        // Each native writes to a file named after itself, so the output of one is not taken for
        // that of another.
        case kPath2: v.l = js(dir_.file("out/" + std::string(n.name) + ".note")); break;
        case kPng: v.l = js(picture_); break;
        case kDir: v.l = js(dir_.file("out")); break;
        case kPage: v.i = jvmtest::sweptInt(sweep_, at, c, page); break;
        case kInt0: v.i = jvmtest::sweptInt(sweep_, at, c, 0); break;
        case kInt1: v.i = jvmtest::sweptInt(sweep_, at, c, 1); break;
        case kInt2: v.i = jvmtest::sweptInt(sweep_, at, c, 2); break;
        case kOrient: v.i = jvmtest::sweptInt(sweep_, at, c, 1000); break;
        case kWidth: v.i = jvmtest::sweptInt(sweep_, at, c, 351); break;
        case kHeight: v.i = jvmtest::sweptInt(sweep_, at, c, 468); break;
        case kBool: v.z = JNI_TRUE; break;
        case kLayer: v.l = c == Bad::kHostileText ? hostileText() : js("LAYER1"); break;
        case kMain: v.l = c == Bad::kHostileText ? hostileText() : js("MAINLAYER"); break;
        // This text stays the same in every case; hostile text goes only into layer names and page
        // ids.
        case kText: v.l = js("[{\"n\":1}]"); break;
        case kPageId: v.l = c == Bad::kHostileText ? hostileText() : js(pageId(note_, 1)); break;
        case kIntList: {
          if (c == Bad::kNullList) break;
          jobject list = intList({1});
          // The null comes after a good entry, so the native meets it when it has already begun on
          // the list.
          if (c == Bad::kNullElement) listAdd(list, nullptr);
          v.l = list;
          break;
        }
        case kStrList: {
          if (c == Bad::kNullList) break;
          v.l = stringList(c == Bad::kNullElement ? std::vector<const char*>{"1", nullptr} : std::vector<const char*>{"1"});
          break;
        }
        case kMap: {
          if (c == Bad::kNullList) break;
          jobject map = env_->NewObject(g_jni_hashmap_class, g_jni_hashmap_method_init);
          jobject key = env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, 1);
          jvmtest::expectNoException(env_, "Integer.valueOf");
          // The map holds the one entry 1 = "a". A null element has no branch here, and the row of
          // saveIdTable does not ask for it.
          env_->CallObjectMethod(map, g_jni_hashmap_method_put, key, js("a"));
          jvmtest::expectNoException(env_, "HashMap.put");
          v.l = map;
          break;
        }
      }
      values.push_back(v);
    }
    jobject receiver = nullptr;
    // Static natives keep a null receiver. For the others a new object is made for every call, so
    // no context carries over from one run to the next.
    if (n.instance) receiver = c == Bad::kFreedContext ? jvmtest::freedNote(env_) : jvmtest::noteWithContext(env_);
    jvmtest::FailureCheck check = failureOf(n);
    check.custom = [&](const jvalue& answer) {
      jobject r = answer.l;
      switch (n.failure) {
        // The text "none" counts as failure just as null does.
        case kNullOrNone: return r == nullptr || text(r) == "none";
        case kNoOrientation:
          // Pages that cannot be read are listed with orientation -1.
          return r == nullptr || listSize(r) == 0 ||
                 (listSize(r) == 1 && jvmtest::intField(env_, listGet(r, 0), "arg1") == -1);
        case kEmptyMap:
          // Null is not accepted here: getIdTable has to answer with a map even when it fails.
          return r != nullptr && env_->CallIntMethod(r, env_->GetMethodID(g_jni_hashmap_class, "size", "()I")) == 0;
        case kCoverFailed: {
          // Failure may show as no object at all or as one whose arg0 is false.
          if (r == nullptr) return true;
          jclass rc = env_->GetObjectClass(r);
          return env_->GetBooleanField(r, env_->GetFieldID(rc, "arg0", "Z")) == JNI_FALSE;
        }
        default: return false;
      }
    };
    const bool failed = jvmtest::answersFailure(env_, receiver, n.name, n.signature, values, check);
    jvmtest::expectNoException(env_, n.name);
    // The context made above is released again. In the freed case that has already happened, and a
    // second release would be one too many.
    if (receiver != nullptr && c != Bad::kFreedContext) jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    // Bad input changes no good file; after the good input they are put back.
    for (const auto& [file, bytes] : saved_) {
      // Good input may rightly change the files, as removePage does, and in the clipboard case
      // run() itself has overwritten one of them.
      if (c != Bad::kGood && c != kRandomClipboard) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files, which
        // EXPECT_EQ would do.
        EXPECT_TRUE(testsupport::readFile(file) == bytes) << file << " changed";
      }
      // Truncating matters when a call has made the file longer, since the old tail would
      // otherwise remain.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    return failed;
  }

  std::string note_;
  std::string mark_;
  // Path and original bytes of each good file, filled once by SetUp() and only read afterwards.
  std::vector<std::pair<std::string, std::string>> saved_;
  // Shared between sweepIntParameters() and run(): the first is given it, and the second reads it
  // for each int argument.
  jvmtest::IntSweep sweep_;
};

// This has to name exactly the kinds for which run() fills v.i; a kind left out would be missed by
// both the int cases and the sweep. kBool is not among them, as it fills v.z.
bool isInt(Arg a) {
  return a == kPage || a == kInt0 || a == kInt1 || a == kInt2 || a == kOrient || a == kWidth || a == kHeight;
}

bool takesInts(const Native& n) { return std::any_of(n.args.begin(), n.args.end(), isInt); }

// The int cases run for every native with an int parameter; those that
// refuse page 0 must fail on them too, the others may take the values (a
// flag, a size) and must only leave the files as they were.
TEST_F(PagesBadInputTest, EveryNativeAnswersBadInputWithItsFailure) {
  const int runs = jvmtest::runBadInputTable(
      natives(), cases(),
      [](const Native& n, Bad c) {
        // Int cases go by the parameters, the others by the letters. copyPartOfFile takes a size
        // and has no '0', so it runs at INT_MIN and INT_MAX without having to fail, while
        // removePage has one and must fail there.
        return jvmtest::isIntCase(c) ? takesInts(n) : strchr(n.cases, code(c)) != nullptr;
      },
      [&](const Native& n, const jvmtest::BadCase& c) { return run(n, c.kind); },
      [](const Native& n, Bad c) { return strchr(n.cases, jvmtest::isIntCase(c) ? '0' : code(c)) != nullptr; });
  // A lower bound on the runs, so that a filter that selects nothing cannot pass unnoticed.
  EXPECT_GT(runs, 350);
}

// Each int parameter alone at INT_MIN and at INT_MAX, every other argument
// good: any answer will do, but no call may overflow (the sanitizer build
// reports it), throw into Java or leave a good file changed for the next.
TEST_F(PagesBadInputTest, EveryIntParameterAloneTakesIntMinAndIntMax) {
  // The case is kGood, so the extreme value in sweep_ is the only bad input. The result of run()
  // is dropped because no particular answer is expected, and the good files are written back after
  // each call.
  const int calls = jvmtest::sweepIntParameters(natives(), isInt, sweep_, [&](const Native& n) {
    run(n, Bad::kGood);
  });
  // Every int parameter counts twice, once for each extreme, and the bound shows that the sweep
  // really reached them.
  EXPECT_GT(calls, 90);
}

}  // namespace
