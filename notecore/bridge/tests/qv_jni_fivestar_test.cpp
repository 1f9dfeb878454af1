// The five-star natives from the JVM: finding five-star pages, marks inside
// title and link rectangles, clearing the free marks (read back from the
// file), the export list, and every native's failure result on hostile input.
#include <gtest/gtest.h>

#include <algorithm>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_file/qv_file_load.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/pen_stroke.h"

namespace {

// Builds small note files on disk, calls the five-star natives on them through JNI, and checks
// both the returned Java objects and what is left in the file. One fixture makes the notes and
// turns Java lists into C++ vectors that can be compared. A second fixture derives from it and
// runs a table of natives against a table of bad inputs, comparing the good note's bytes around
// each bad call. Page 1 matters most: strokes and the title go there, while star records can go on
// any page.
constexpr const char* kSearch = "(Ljava/lang/String;)Ljava/util/ArrayList;";
constexpr const char* kCheckShadow = "(Ljava/lang/String;Ljava/util/List;)Z";
constexpr const char* kClear = "(Ljava/lang/String;Ljava/util/List;I)Z";
constexpr const char* kCheckKinds = "(Ljava/lang/String;Ljava/util/List;I)Z";
constexpr const char* kCheckPages = "(Ljava/lang/String;Ljava/util/List;)Ljava/util/ArrayList;";
constexpr const char* kExport = "(Ljava/lang/String;Ljava/util/List;)Ljava/util/ArrayList;";

// Covers x 10 to 73 and y 10 to 41, so a star centred at (40, 25) lies wholly inside and one at
// (700, 1200) wholly outside.
const cv::Rect kTitle(10, 10, 64, 32);

// The three points reach 5 pixels to each side of the centre: (40, 25) gives x 35 to 45 and y 20
// to 30. The page number is fixed at 1, so the stroke belongs in the trails of page 1.
TrailContainer starAt(cv::Point centre, int number) {
  TrailContainer t = testsupport::penStroke(
      {{centre.x - 5, centre.y - 5}, {centre.x + 5, centre.y + 5}, {centre.x, centre.y - 5}}, 1404, 1872, 0, 0, 1);
  t.rrd.predictName = "fiveStarsSignal";
  t.m_trailNumInPage = number;
  t.pageNum = 1;
  return t;
}

// The page's record of a star, separate from any stroke: the search tests pass no strokes and
// still expect the page to be found. Its points run from (40, 25) to (44, 25), inside kTitle.
FivestarInfo starRecord() {
  FivestarInfo info;
  for (int i = 0; i < 5; ++i) info.points[i] = cv::Point(40 + i, 25);
  info.flag = 1;
  return info;
}

// Adds note building and list decoding to the shared JNI fixture. The machine type 4 set here
// matches the 4 that makeStarNote gives its files.
class FivestarNativesTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
    MACHINETYPE = 4;
    makeContext(4);
  }

  // A T8 note of `pages` pages. Page numbers in `starred` get a five-star
  // record; page 1 carries the strokes and, with `title`, a title over kTitle.
  std::string makeStarNote(const std::string& name, int pages, const std::vector<int>& starred,
                           const std::vector<TrailContainer>& strokes, bool title,
                           const std::string& version = QVFILE_VERSION) {
    const std::string path = dir_.file(name);
    imagingtest::ImagingNote file(path, 4, "note", version);
    for (int number = 1; number <= pages; ++number) {
      imagingtest::FixturePage page;
      page.number = number;
      page.layerseq = "MAINLAYER";
      // Page 2 gets a different orientation from the rest, so a search that reported one
      // orientation for the whole note would fail.
      page.orientation = number == 2 ? 1090 : 1000;
      page.layers = {{"MAINLAYER", imagingtest::inkedPage(file.pageSize(page.orientation), {})}};
      if (number == 1) page.trails = strokes;
      if (std::find(starred.begin(), starred.end(), number) != starred.end()) page.fivestars = {starRecord()};
      file.addPage(page);
    }
    if (title) file.addTitle(1, kTitle);
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void. A
    // failed build of the note is reported, but the test goes on with the path.
    EXPECT_TRUE(file.finish());
    return path;
  }
  // Reads the trails back through a fresh loader, so the result shows what was written to the file
  // and not what the context holds in memory.
  std::vector<int> statuses(const std::string& path, int page) {
    std::vector<TrailContainer> back;
    EXPECT_EQ(QvfileLoad().get_page_trails(back, path, page), 0);
    std::vector<int> out;
    for (const TrailContainer& t : back) out.push_back(t.m_trailStatus);
    return out;
  }
  // "a/b" per element of a list of two-int records.
  std::vector<std::string> pairs(jobject list) {
    std::vector<std::string> out;
    // A null list becomes a visible entry, so a test that expects an empty list cannot pass on
    // null.
    if (list == nullptr) return {"<null>"};
    for (jint i = 0; i < listSize(list); ++i) {
      jobject e = listGet(list, i);
      out.push_back(std::to_string(jvmtest::intField(env_, e, "arg0")) + "/" +
                    std::to_string(jvmtest::intField(env_, e, "arg1")));
    }
    return out;
  }
  // Has no null guard of its own, so the caller asserts the list first.
  std::vector<bool> booleans(jobject list) {
    std::vector<bool> out;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject e = listGet(list, i);
      out.push_back(env_->CallBooleanMethod(e, g_jni_boolean_method_booleanvalue) == JNI_TRUE);
      jvmtest::expectNoException(env_, "Boolean.booleanValue");
    }
    return out;
  }
};

TEST_F(FivestarNativesTest, SearchListsStarredPagesWithTheirOrientation) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeStarNote("s.note", 5, {2, 5}, {}, false);
  EXPECT_EQ(pairs(jvmtest::callObject(env_, note_, "searchFiveStars", kSearch, js(path))),
            (std::vector<std::string>{"2/1090", "5/1000"}));
  // No starred page gives a list that is empty but not null.
  const std::string none = makeStarNote("n.note", 2, {}, {}, false);
  EXPECT_TRUE(pairs(jvmtest::callObject(env_, note_, "searchFiveStars", kSearch, js(none))).empty());
}

TEST_F(FivestarNativesTest, PagesAnswersAndExportListInIndexOrder) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeStarNote("s.note", 5, {2, 5}, {}, false);
  jobject answers = jvmtest::callObject(env_, note_, "checkPagesContainFivestar", kCheckPages, js(path),
                                        intList({5, 1, 2}));
  ASSERT_NE(answers, nullptr);
  // The answers follow the order of the request: 5 is starred, 1 is not, 2 is.
  EXPECT_EQ(booleans(answers), (std::vector<bool>{true, false, true}));
  // The first number is the page, the second its zero-based position in the list passed in. For
  // {5, 2}, page 2 stands at position 1 and page 5 at 0, and the result runs in page order, not in
  // request order.
  EXPECT_EQ(pairs(jvmtest::callObject(env_, note_, "loadNoteFivestarListForExport", kExport, js(path),
                                      intList({5, 2}))),
            (std::vector<std::string>{"2/1", "5/0"}));
  // Older files are not listed.
  const std::string old = makeStarNote("o.note", 2, {2}, {}, false, "QV_FILE_VER_20230014");
  EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteFivestarListForExport", kExport, js(old), intList({2})),
            nullptr);
  EXPECT_EQ(jvmtest::callObject(env_, note_, "checkPagesContainFivestar", kCheckPages,
                                js(dir_.file("missing.note")), intList({1})),
            nullptr);
}

TEST_F(FivestarNativesTest, KindCheckByFlagType) {
  jvmtest::LocalFrame frame(env_, 128);
  // Page 1 has the title, page 3 the star and page 2 neither, so each row's answer depends on both
  // the pages and the flag.
  const std::string path = makeStarNote("s.note", 3, {3}, {}, true);
  struct Row {
    std::vector<int> pages;
    int flag;
    bool expected;
  };
  // Flag 0 finds the title and flag 2 the star; one matching page in the list is enough, as {2, 1}
  // with flag 0 shows. Flag 1 finds nothing on the titled page, and flag 3 is false even for pages
  // that hold a title and a star.
  const std::vector<Row> rows = {
      {{2, 1}, 0, true}, {{2, 3}, 0, false}, {{1}, 1, false}, {{3}, 2, true}, {{1, 2}, 2, false}, {{1, 3}, 3, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(jvmtest::callBoolean(env_, note_, "checkIfPagesContainFivestarKeywordTitle", kCheckKinds, js(path),
                                   intList(r.pages), r.flag) == JNI_TRUE,
              r.expected)
        << "flag " << r.flag << " first page " << r.pages[0];
  }
}

TEST_F(FivestarNativesTest, ClearKeepsStarsInsideTitlesAndReloadsThePage) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeStarNote("c.note", 2, {1}, {starAt({40, 25}, 1), starAt({700, 1200}, 2)}, true);
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "checkPageShadowRectContainFivestar", kCheckShadow, js(path),
                                   intList({2, 1})));
  ASSERT_TRUE(jvmtest::callBoolean(env_, contextNote_, "clearPageFiveStars", kClear, js(path), intList({1}), 1));
  // Status -7 marks a cleared stroke. Both strokes stay in the file; the one inside the title
  // keeps status 0.
  EXPECT_EQ(statuses(path, 1), (std::vector<int>{0, -7}));
  // The last argument of the clearing names the page to reload, so the context's trails must show
  // the new status too. The size is asserted first because the next line indexes the second trail.
  ASSERT_EQ(contextCommon_->PAGETRAILS.size(), 2u);
  EXPECT_EQ(contextCommon_->PAGETRAILS[1].m_trailStatus, -7);

  // Without titles or links every star goes.
  const std::string bare = makeStarNote("b.note", 1, {1}, {starAt({40, 25}, 1), starAt({700, 1200}, 2)}, false);
  // The same strokes without a title: the star at (40, 25) is no longer protected, which shows
  // that the rectangle kept it before and not its position.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "checkPageShadowRectContainFivestar", kCheckShadow, js(bare),
                                    intList({1})));
  ASSERT_TRUE(jvmtest::callBoolean(env_, contextNote_, "clearPageFiveStars", kClear, js(bare), intList({1}), 1));
  EXPECT_EQ(statuses(bare, 1), (std::vector<int>{-7, -7}));
}

TEST_F(FivestarNativesTest, ClearRefusesAnEmptyListAndReloadPageZeroWithoutWriting) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeStarNote("c.note", 1, {1}, {starAt({700, 1200}, 1)}, false);
  const std::string before = testsupport::readFile(path);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, contextNote_, "clearPageFiveStars", kClear, js(path), intList({}), 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, contextNote_, "clearPageFiveStars", kClear, js(path), intList({1}), 0));
  // A byte comparison also catches a rewrite that would leave the trail statuses unchanged.
  EXPECT_EQ(testsupport::readFile(path), before);
  EXPECT_GE(log.count("para check_pages is null"), 1);
  EXPECT_GE(log.count("para reload_page_num error"), 1);
}

// ---- Hostile input

enum class Answer { kFalse, kNull, kEmptyList };

// One row per native. The flags decide which bad inputs make sense for it and which object
// receives the call.
struct StarNative {
  const char* name;
  const char* signature;
  bool takesList;
  bool onContext;
  Answer failure;
  // Whether page numbers outside the file fail it (the export only filters).
  bool checksPages;
};

using jvmtest::Bad;

// A list of strings where page numbers belong.
constexpr Bad kNotIntegers = jvmtest::tableCase(0);

// The empty-list answer leaves the switch and becomes a custom check, which is incomplete until
// the caller sets its predicate.
jvmtest::FailureCheck failureOf(Answer answer) {
  switch (answer) {
    case Answer::kFalse: return {jvmtest::Failure::kFalse};
    case Answer::kNull: return {jvmtest::Failure::kNull};
    case Answer::kEmptyList: break;
  }
  return {jvmtest::Failure::kCustom};
}

// The good note has one page with a star record, a title and a star stroke inside it, so a valid
// call gives each native something to work on.
class FivestarHostileTest : public FivestarNativesTest {
 protected:
  void SetUp() override {
    FivestarNativesTest::SetUp();
    good_ = makeStarNote("g.note", 1, {1}, {starAt({40, 25}, 1)}, true);
    jvmtest::writeRandomBytes(dir_.file("random.note"), 11);
  }

  // Whether the native answered its failure result for the case.
  bool failed(const StarNative& n, Bad bad) {
    // Releases the local references of each case on return, so they don't pile up over the whole
    // table.
    jvmtest::LocalFrame frame(env_, 64);
    const jvmtest::BadPaths paths = {dir_.file("missing.note"), dir_.path(), dir_.file("random.note"), ""};
    // All three slots are filled for each native; a shorter signature uses just the leading ones.
    std::vector<jvalue> args(3);
    args[0].l = jvmtest::badPathString(env_, bad, good_, paths);
    // The note has a single page, so 2 is the first number past the end.
    jobject list = intList({jvmtest::badPage(bad, 1, 2)});
    if (bad == Bad::kNullList) list = nullptr;
    // The null follows a valid page number, so the list is neither empty nor wholly bad.
    if (bad == Bad::kNullElement) listAdd(list, nullptr);
    if (bad == Bad::kNotAList) list = js("1");
    if (bad == kNotIntegers) {
      list = intList({});
      listAdd(list, js("1"));
    }
    args[1].l = list;
    // The kind check asks for five-star pages; the clearing reloads page 1.
    args[2].i = std::string(n.name) == "checkIfPagesContainFivestarKeywordTitle" ? 2 : 1;
    jobject receiver = note_;
    if (n.onContext) receiver = contextNote_;
    // Must come after the choice of contextNote_, which it replaces.
    if (bad == Bad::kFreedContext) receiver = jvmtest::freedNote(env_);
    // Read anew for each case, because the clearing with good input may rewrite the note that
    // later cases share.
    const std::string before = testsupport::readFile(good_);
    jvmtest::FailureCheck check = failureOf(n.failure);
    // Requires a list that exists and is empty, so null doesn't count as the search's failure
    // result.
    check.custom = [&](const jvalue& r) { return r.l != nullptr && listSize(r.l) == 0; };
    const bool answer = jvmtest::answersFailure(env_, receiver, n.name, n.signature, args, check);
    if (bad != Bad::kGood) {
      EXPECT_EQ(testsupport::readFile(good_), before) << "the note was written";
    }
    return answer;
  }

  std::string good_;
};

TEST_F(FivestarHostileTest, EveryNativeAnswersHostileInputWithItsFailure) {
  const std::vector<StarNative> natives = {
      {"searchFiveStars", kSearch, false, false, Answer::kEmptyList, false},
      {"checkPageShadowRectContainFivestar", kCheckShadow, true, false, Answer::kFalse, true},
      {"clearPageFiveStars", kClear, true, true, Answer::kFalse, true},
      {"checkIfPagesContainFivestarKeywordTitle", kCheckKinds, true, false, Answer::kFalse, true},
      {"checkPagesContainFivestar", kCheckPages, true, false, Answer::kNull, true},
      {"loadNoteFivestarListForExport", kExport, true, false, Answer::kNull, false},
  };
  const std::vector<jvmtest::BadCase> cases = {
      {"good input", Bad::kGood},          {"a null path", Bad::kNullPath},
      {"an empty path", Bad::kEmptyPath},  {"a missing file", Bad::kMissingPath},
      {"a folder", Bad::kFolder},          {"random bytes", Bad::kRandomFile},
      {"a null list", Bad::kNullList},     {"a null element", Bad::kNullElement},
      {"a string for a list", Bad::kNotAList}, {"a list of strings", kNotIntegers},
      {"page 0", Bad::kPage0},             {"page -1", Bad::kPageNegative},
      {"a page past the end", Bad::kPagePastEnd}, {"a freed context", Bad::kFreedContext},
  };
  // Skips pairs that would prove nothing: list and page cases for a native without a list, page
  // cases for the export, and a freed context for natives called on the plain note.
  const auto applies = [](const StarNative& n, Bad bad) {
    const bool listCase = jvmtest::isListCase(bad) || bad == kNotIntegers || jvmtest::isPageCase(bad);
    if (listCase && !n.takesList) return false;
    if (jvmtest::isPageCase(bad) && !n.checksPages) return false;
    if (bad == Bad::kFreedContext && !n.onContext) return false;
    return true;
  };
  const int runs = jvmtest::runBadInputTable(natives, cases, applies, [&](const StarNative& n,
                                                                          const jvmtest::BadCase& c) {
    return failed(n, c.kind);
  });
  // Guards against a filter that skips too much and lets the test pass on few calls. With three
  // list rows, the list of strings and three page rows, the filter admits 6 + 13 + 14 + 13 + 13 +
  // 10 = 69 pairs.
  EXPECT_GT(runs, 60);
}

}  // namespace
