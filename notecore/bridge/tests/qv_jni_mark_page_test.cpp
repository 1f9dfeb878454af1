// The mark-page and orientation natives from the JVM: mark pages added,
// listed, counted, tested and removed, orientations read one by one, in
// lists and by file version, and the two orientation rewrites of a mark file
// (nothing to do, a stop before the first page, every page turned).
#include <gtest/gtest.h>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "support/page_natives_fixture.h"

namespace {

// JNI descriptors: parameter types inside the parentheses, return type after them. They must match
// the Java declarations exactly, since the JVM looks a method up by name and descriptor together.
// Natives of the same shape share one constant here, so changing one affects every call that uses
// it.
constexpr const char* kCreate = "(Ljava/lang/String;II)Z";
constexpr const char* kPathPage = "(Ljava/lang/String;I)Z";
constexpr const char* kPathPageInt = "(Ljava/lang/String;I)I";
constexpr const char* kPathInt = "(Ljava/lang/String;)I";
constexpr const char* kRewrite = "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;)Z";
constexpr const char* kOrientations = "(Ljava/lang/String;Ljava/util/ArrayList;)Ljava/util/ArrayList;";

// Builds the mark files and turns Java results into C++ values, so that the tests can compare
// whole lists at once.
class MarkPageNativesTest : public jvmtest::PageNativesTest {
 protected:
  // A mark of pages with the given orientations; page 2 holds a stroke.
  std::string markFile(const std::string& name, const std::vector<int>& orientations,
                       const std::string& version = QVFILE_VERSION) {
    // Orientations are given by position and pages count from 1, so {1000, 1090, 1000} makes page
    // 2 the 1090 one. The {2} names the inked page.
    return inkedFile(name, "mark", orientations, {2}, version);
  }
  // Flattens a Java list of two-int objects into (page, orientation) pairs, keeping the list's
  // order and its repeats.
  std::vector<std::pair<int, int>> pairs(jobject list) {
    std::vector<std::pair<int, int>> out;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject e = listGet(list, i);
      out.emplace_back(jvmtest::intField(env_, e, "arg0"), jvmtest::intField(env_, e, "arg1"));
      // Each element fetched is a new local reference. The long-list test reads 3000 of them
      // inside a frame sized for 128, so they are released one by one.
      env_->DeleteLocalRef(e);
    }
    return out;
  }
  // Reads one page through the native. The tests expect -1 when the page has no orientation to
  // give, so a failed lookup cannot pass for 1000 or 1090.
  int orientation(const std::string& path, int page) {
    return jvmtest::callStaticInt(env_, "fetchPageOrientation", kPathPageInt, js(path), page);
  }
};

TEST_F(MarkPageNativesTest, MarkPagesAddedListedAndRemoved) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = dir_.file("a.mark");
  QvCommon creator;
  ASSERT_EQ(QvFileCreate().create_mark(&creator, path, 3), 0);
  // The count is taken as a baseline, and the later check is relative to it, so the test does not
  // depend on how many pages a new mark starts with.
  const int start = jvmtest::callStaticInt(env_, "fetchTotalPageNumOfMark", kPathInt, js(path));

  // The bytes are kept so that the refused orientation 1001 can be shown to leave the file
  // untouched, not merely to return false.
  const std::string before = testsupport::readFile(path);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "createPageForMark", kCreate, js(path), 4, 1001));
  EXPECT_TRUE(log.contains("page_orientation error"));
  EXPECT_EQ(testsupport::readFile(path), before);
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "createPageForMark", kCreate, js(path), 4, 1180));
  // Page 9 follows page 4 directly. Mark page numbers may have gaps, and the total rises by two,
  // not up to 9.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "createPageForMark", kCreate, js(path), 9, 1000));
  EXPECT_EQ(orientation(path, 4), 1180);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchTotalPageNumOfMark", kPathInt, js(path)), start + 2);
  std::vector<int> listed =
      ints(jvmtest::callStaticObject(env_, "fetchPagesOfMark", "(Ljava/lang/String;)Ljava/util/ArrayList;", js(path)));
  EXPECT_NE(std::find(listed.begin(), listed.end(), 4), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), 9), listed.end());

  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "removeMarkPage", kPathPage, js(path), 4));
  listed =
      ints(jvmtest::callStaticObject(env_, "fetchPagesOfMark", "(Ljava/lang/String;)Ljava/util/ArrayList;", js(path)));
  EXPECT_EQ(std::find(listed.begin(), listed.end(), 4), listed.end()) << "mark pages are not renumbered";
  EXPECT_NE(std::find(listed.begin(), listed.end(), 9), listed.end());
  EXPECT_EQ(orientation(path, 4), -1);

  // An empty path and a missing file answer differently: the count gives 0 against -1, the list
  // null against an empty list. Java callers must be ready for both forms.
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchTotalPageNumOfMark", kPathInt, js("")), 0);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchTotalPageNumOfMark", kPathInt, js(dir_.file("none.mark"))), -1);
  EXPECT_EQ(jvmtest::callStaticObject(env_, "fetchPagesOfMark", "(Ljava/lang/String;)Ljava/util/ArrayList;", js("")),
            nullptr);
  EXPECT_EQ(listSize(jvmtest::callStaticObject(env_, "fetchPagesOfMark", "(Ljava/lang/String;)Ljava/util/ArrayList;",
                                               js(dir_.file("none.mark")))),
            0);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "createPageForMark", kCreate, js(""), 1, 1000));
}

TEST_F(MarkPageNativesTest, EmptyPagesAndOrientations) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = markFile("a.mark", {1000, 1090, 1000});
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "checkMarkPageEmpty", kPathPage, js(path), 1));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkMarkPageEmpty", kPathPage, js(path), 2));
  // With an empty path the two emptiness checks give opposite answers: a mark page counts as
  // empty, a note page does not.
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "checkMarkPageEmpty", kPathPage, js(""), 2));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkNotePageEmpty", kPathPage, js(""), 2));
  EXPECT_EQ(jvmtest::callStaticInt(env_, "countNonEmptyPages", kPathInt, js(path)), 1);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "countNonEmptyPages", kPathInt, js("")), 0);

  EXPECT_EQ(orientation(path, 2), 1090);
  EXPECT_EQ(orientation(path, 0), -1);
  EXPECT_EQ(orientation("", 1), -1);
  // A page that does not exist keeps its place in the result with -1, so the answer lines up with
  // the request entry by entry.
  EXPECT_EQ(pairs(jvmtest::callStaticObject(env_, "fetchPagesOrientation", kOrientations, js(path), intList({2, 5}))),
            (std::vector<std::pair<int, int>>{{2, 1090}, {5, -1}}));
  EXPECT_EQ(listSize(jvmtest::callStaticObject(env_, "fetchPagesOrientation", kOrientations, js(path), nullptr)), 0);
  EXPECT_EQ(listSize(jvmtest::callStaticObject(env_, "fetchPagesOrientation", kOrientations,
                                               js(dir_.file("none.mark")), intList({1}))),
            0);
  // One null element voids the whole answer: the result is null even though page 1 could be read.
  // A null list, by contrast, gives an empty list.
  jobject withNull = intList({1});
  listAdd(withNull, nullptr);
  EXPECT_EQ(jvmtest::callStaticObject(env_, "fetchPagesOrientation", kOrientations, js(path), withNull), nullptr);

  // By version: files before the orientation key answer 1000.
  const std::string old = markFile("old.mark", {1090}, "QV_FILE_VER_20220013");
  // The page was built with 1090, so the 1000 here comes from the file's version and not from the
  // page.
  EXPECT_EQ(jvmtest::callStaticInt(env_, "loadNotePageOrientationForPC", kPathPageInt, js(old), 1), 1000);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "loadNotePageOrientationForPC", kPathPageInt, js(path), 2), 1090);
  // This native falls back to 1000 for a missing page or an empty path, where fetchPageOrientation
  // answers -1.
  EXPECT_EQ(jvmtest::callStaticInt(env_, "loadNotePageOrientationForPC", kPathPageInt, js(path), 7), 1000);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "loadNotePageOrientationForPC", kPathPageInt, js(""), 1), 1000);
}

// A long list reads the index once, and answers exactly what one lookup per
// page answers: existing pages, repeats, pages that do not exist, 0 and
// negative numbers, and a page whose module cannot be read.
TEST_F(MarkPageNativesTest, LongOrientationListAnswersAsOneLookupPerPage) {
  jvmtest::LocalFrame frame(env_, 128);
  std::vector<int> orientations;
  // Indexes 0, 3, 6 and so on become pages 1, 4, 7 and so on with 1090. Page 7 is thus a 1090 page
  // before its entry is damaged.
  for (int i = 0; i < 40; ++i) orientations.push_back(i % 3 == 0 ? 1090 : 1000);
  const std::string path = markFile("long.mark", orientations);
  // Page 7's module site is made to point past the end of the file.
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  std::vector<ModuleQvIndexItem> entries = index.m_fileindex_modulesiis;
  // Only the site changes. The PAGE7 entry stays in the index, which makes this a listed page with
  // an unreadable module, unlike a page that is absent.
  for (ModuleQvIndexItem& e : entries) {
    if (e.key == "PAGE7") e.site = 0x7FFFFF00;
  }
  ASSERT_TRUE(generate_fileindex(path, entries));
  std::vector<int> pages;
  // The numbers run from -3 to 43 in scattered order: i = 0 gives -3, i = 1 gives 20. As 47 is
  // prime and does not divide 7919, any 47 consecutive steps hit every value once, so 3000 steps
  // repeat each page at least 63 times.
  for (int i = 0; i < 3000; ++i) pages.push_back((i * 7919) % 47 - 3);
  std::vector<std::pair<int, int>> expected;
  // The expected values must be read after the index is rewritten, so that both ways of reading
  // see the damaged entry.
  for (int page : pages) expected.emplace_back(page, QvfileLoad().get_page_orientation(path, page));
  // Confirms that the damage took effect; otherwise the comparison below would not cover the
  // unreadable page.
  EXPECT_EQ(expected[std::find(pages.begin(), pages.end(), 7) - pages.begin()].second, -1);
  EXPECT_EQ(pairs(jvmtest::callStaticObject(env_, "fetchPagesOrientation", kOrientations, js(path), intList(pages))),
            expected);
}

TEST_F(MarkPageNativesTest, OrientationRewrites) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = markFile("a.mark", {1000, 1000});
  const std::string bak = dir_.file("a.mark.bak");
  ASSERT_TRUE(copyPartOfFile(path, bak, 1 << 30));
  // The Java object holds the address of its native QvCommon. The reference views that same
  // object, so fields changed by the natives show up in the checks below.
  QvCommon& ctx = *reinterpret_cast<QvCommon*>(jvmtest::notePointer(env_, context_));

  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_filefeature(path, file), 0);
  // The steps below rely on a new mark having 0 here, so the test ends at once if that changes.
  ASSERT_EQ(file.HORIZONTAL_CHECK, 0);
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkIfNeedGenerateHorizontalMarkPage", "(Ljava/lang/String;)Z",
                                          js(path)));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkIfNeedGenerateHorizontalMarkPage", "(Ljava/lang/String;)Z",
                                          js(dir_.file("none.mark"))));

  // HORIZONTAL_CHECK 0: the one-time pass has nothing to do.
  const std::string before = testsupport::readFile(path);
  // True means the pass succeeded, not that it changed anything: the file stays identical byte for
  // byte.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "generateHorizontalMarkPage", kRewrite, js(path), js(bak),
                                   intList({0, 1, 2})));
  EXPECT_EQ(testsupport::readFile(path), before);
  EXPECT_TRUE(ctx.UPDATE_FILE_PATH.empty());
  EXPECT_EQ(ctx.UPDATE_PAGE, 1);

  // A stop left from before stops the repeatable pass at its first page.
  jvmtest::callVoid(env_, context_, "stopFileUpdate", "()V");
  // The stop is requested before the call, so no second thread is needed. It is used up by this
  // pass: the next identical call succeeds without any reset.
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "generateMarkPageOrientation", kRewrite, js(path), js(bak),
                                    intList({0, 1, 2})));
  EXPECT_EQ(orientation(path, 1), 1000);
  EXPECT_EQ(orientation(path, 2), 1000);
  // A stopped pass must still leave a file that verifies, with its old orientations.
  EXPECT_TRUE(verify_file_useful(path, true));

  // Every page listed (in either numbering) turns horizontal.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "generateMarkPageOrientation", kRewrite, js(path), js(bak),
                                   intList({0, 1, 2})));
  // The list {0, 1, 2} covers both pages whether they are counted from 0 or from 1.
  EXPECT_EQ(orientation(path, 1), 1090);
  EXPECT_EQ(orientation(path, 2), 1090);
  // None listed (a null list): back to portrait.
  ASSERT_TRUE(copyPartOfFile(path, bak, 1 << 30));
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "generateMarkPageOrientation", kRewrite, js(path), js(bak), nullptr));
  EXPECT_EQ(orientation(path, 1), 1000);

  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "generateMarkPageOrientation", kRewrite, js(""), js(bak), nullptr));
  // The same mark succeeded above with a backup path and a list; with both null the call reports
  // failure.
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "generateHorizontalMarkPage", kRewrite, js(path), nullptr, nullptr));
}

}  // namespace
