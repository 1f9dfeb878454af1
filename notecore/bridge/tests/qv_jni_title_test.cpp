// The title natives from the JVM: a session that makes titles from a lasso
// selection held in the note context, reads them back through counts,
// records, rectangles, lists and pictures, and removes them; and bad input
// (no context, pages and numbers out of range, rectangles of 0 or 100,000
// pixels, stored rectangles too large for a picture, null arguments).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

#include <fstream>
#include <functional>

#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/annotated_note.h"
#include "support/note_natives_fixture.h"

namespace {

// The three integers are the page, the title level and the style, in that order.
constexpr const char* kSetAsTitle = "(Ljava/lang/String;III)Z";
constexpr const char* kPageCount = "(Ljava/lang/String;I)I";
constexpr const char* kNoteCount = "(Ljava/lang/String;)I";
// This form names a title by page and by its number on that page; the note form below takes one
// number that runs through the whole note.
constexpr const char* kPagePng = "(Ljava/lang/String;IILjava/lang/String;)Z";
constexpr const char* kNotePng = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kQuery = "(Ljava/lang/String;I)Lcom/example/libpennibrix/JniTitleInfo;";
constexpr const char* kRect = "(Ljava/lang/String;III)Lcom/example/libpennibrix/JniRect;";
constexpr const char* kRemove = "(Ljava/lang/String;III)Z";
// Here the title numbers come as text in the second string, followed by the page.
constexpr const char* kRemoveByPage = "(Ljava/lang/String;Ljava/lang/String;I)Z";
constexpr const char* kShadow = "(Ljava/lang/String;I)Z";
constexpr const char* kList = "(Ljava/lang/String;)Ljava/util/ArrayList;";
constexpr const char* kExportList = "(Ljava/lang/String;Ljava/util/ArrayList;)Ljava/util/ArrayList;";

// The tests work on a two-page note and on a QvCommon that stands for the open page. Titles are
// made and removed through withContext_, which carries the address of common_, while note_ has no
// context and serves for reading and for the refusals.
class TitleNativesTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    // MACHINETYPE is a global that the session test switches to 5 for a moment. Setting it here
    // gives each test the same start, whatever ran before.
    MACHINETYPE = 4;
    path_ = dir_.file("t.note");
    // Page 1 gets three ink strokes, enough for one title of two strokes and a second of one.
    notetest::AnnotatedPage first;
    first.inkStrokes = 3;
    notetest::buildAnnotatedNote(path_, {first, notetest::AnnotatedPage()});
    // The context's strokes come from the same page description as the file, so the selection in
    // memory matches what is stored.
    common_.PAGETRAILS = notetest::annotatedStrokes(1, first);
    common_.REGIONALLAYER = "MAINLAYER";
    common_.init_layer_cimage("MAINLAYER", 4, 1000, true);
    // The Java object holds only the raw address of common_. It must not be used once this fixture
    // is gone.
    withContext_ = jvmtest::newNote(env_, static_cast<jlong>(reinterpret_cast<intptr_t>(&common_)));
  }

  // Lassoes ink strokes [from, to) of page 1.
  void select(size_t from, size_t to) {
    // The range is half open: select(0, 2) takes the first two strokes and select(2, 3) the third.
    common_.REGIONALTRAILS.assign(common_.PAGETRAILS.begin() + from, common_.PAGETRAILS.begin() + to);
    // The union starts from the first selected stroke, so the selection must not be empty.
    cv::Rect r = get_points_rect(common_.REGIONALTRAILS[0], 1000, "T8");
    for (TrailContainer& t : common_.REGIONALTRAILS) r |= get_points_rect(t, 1000, "T8");
    common_.SHADOW_RECT_CV = qv_bigger_rect(r, 4);
  }
  // The level defaults to 2. The fixed style 1000000 is the value that the title's record later
  // returns in arg8.
  bool setAsTitle(jobject note, int page, int level = 2) {
    return jvmtest::callBoolean(env_, note, "setAsTitle", kSetAsTitle, js(path_), page, level, 1000000);
  }
  jint pageCount(int page) { return jvmtest::callInt(env_, note_, "fetchPageTitleNum", kPageCount, js(path_), page); }
  jint noteCount() { return jvmtest::callInt(env_, note_, "fetchNoteTitleNum", kNoteCount, js(path_)); }
  // Reads the fields arg0 up to arg(n - 1) into a vector, so that whole records compare in one
  // step: nine fields for a title, four for a rectangle.
  std::vector<int> ints(jobject o, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(jvmtest::intField(env_, o, ("arg" + std::to_string(i)).c_str()));
    return out;
  }
  // Reads the rectangle through the file loader and not through a native, which gives the natives'
  // answers something independent to be compared with. A failed load is recorded as a test
  // failure, but the function still returns.
  cv::Rect stored(int page, int n) {
    Titlefeature title;
    EXPECT_EQ(QvfileLoad().load_page_titlefeature(title, path_, page, n, false), 0);
    return string_to_rect(title.TITLERECT);
  }

  QvCommon common_;
  std::string path_;
  jobject withContext_ = nullptr;
};

// The picture natives with a link planted at their output path, leading to a
// file elsewhere: the write is refused, the file elsewhere stays as it was
// and the native answers false.
TEST_F(TitleNativesTest, PictureNativesRefusingTheirOutputAnswerFalse) {
  jvmtest::LocalFrame frame(env_, 256);
  select(0, 2);
  // The picture natives for titles need a stored title; without one they would answer false for
  // another reason than the link.
  ASSERT_TRUE(setAsTitle(withContext_, 1));
  const std::string outside = dir_.file("outside.png");
  const std::string link = dir_.file("link.png");
  struct PictureNative {
    const char* name;
    std::function<bool(jstring)> call;
  };
  // Each entry hides its native's own arguments behind a call that takes just the output path. The
  // lambdas capture by reference and so are valid only inside this test.
  const PictureNative natives[] = {
      {"generatePageTitlePng",
       [&](jstring png) {
         return jvmtest::callBoolean(env_, note_, "generatePageTitlePng", kPagePng, js(path_), 1, 1, png);
       }},
      {"generateNoteTitlePng",
       [&](jstring png) { return jvmtest::callBoolean(env_, note_, "generateNoteTitlePng", kNotePng, js(path_), 1, png); }},
      {"generateNoteTitlePngForPC",
       [&](jstring png) {
         return jvmtest::callBoolean(env_, note_, "generateNoteTitlePngForPC", kNotePng, js(path_), 1, png);
       }},
      {"exportNoteBgStylePng",
       [&](jstring png) {
         return jvmtest::callBoolean(env_, note_, "exportNoteBgStylePng", "(Ljava/lang/String;ILjava/lang/String;)Z",
                                     js(path_), 1, png);
       }},
  };
  for (const PictureNative& native : natives) {
    SCOPED_TRACE(native.name);
    // A plain path first: the native makes its picture there.
    const std::string plain = dir_.file(std::string(native.name) + ".png");
    // The native first has to succeed on a plain path. That leaves the link as the only cause when
    // the second call answers false.
    ASSERT_TRUE(native.call(js(plain)));
    ASSERT_FALSE(cv::imread(plain).empty());
    // The target is written anew for each native, so damage done by one cannot be mistaken for
    // damage done by the next.
    ASSERT_TRUE(qv_write_file(outside, "kept", 4, false));
    // symlink fails if the name exists, so the link of the round before is removed first. The
    // result is ignored because there is none in the first round.
    unlink(link.c_str());
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_FALSE(native.call(js(link)));
    // A false answer alone would not be enough: the bytes show that nothing was written through
    // the link.
    EXPECT_EQ(testsupport::readFile(outside), "kept");
  }
}

TEST_F(TitleNativesTest, SessionMakesReadsListsDrawsAndRemovesTitles) {
  jvmtest::LocalFrame frame(env_, 256);
  select(0, 2);
  ASSERT_TRUE(setAsTitle(withContext_, 1));
  // A title made successfully counts as one unsaved step; the refused calls in the next test leave
  // the counter at 0.
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
  select(2, 3);
  // The second title has level 3 instead of the default 2 and is made from the one stroke left
  // over.
  ASSERT_TRUE(setAsTitle(withContext_, 1, 3));
  EXPECT_EQ(pageCount(1), 2);
  EXPECT_EQ(pageCount(2), 0);
  EXPECT_EQ(noteCount(), 2);

  // The record, the rectangle (the page's own orientation) and the pictures.
  const cv::Rect r1 = stored(1, 1);
  const std::vector<int> info = ints(jvmtest::callObject(env_, note_, "queryNoteTitleInfo", kQuery, js(path_), 1), 9);
  // After the rectangle come the page (arg4) and the title's number on that page (arg5); the style
  // is in arg8.
  EXPECT_EQ(info, (std::vector<int>{r1.x, r1.y, r1.width, r1.height, 1, 1, 0, 0, 1000000}));
  EXPECT_EQ(ints(jvmtest::callObject(env_, note_, "fetchPageTitleRect", kRect, js(path_), 1, 1, 0), 4),
            (std::vector<int>{r1.x, r1.y, r1.width, r1.height}));
  // On a device of another page width the rectangle is scaled.
  MACHINETYPE = 5;
  const std::vector<int> scaled = ints(jvmtest::callObject(env_, note_, "fetchPageTitleRect", kRect, js(path_), 1, 1, 0), 4);
  // Widths scale by 1920 / 1404 and are rounded to the nearest whole pixel: a width of 140 would
  // give 191.45 and so 191.
  EXPECT_EQ(scaled[2], static_cast<int>(std::lround(r1.width * 1920.0 / 1404.0)));
  // The old machine has to be back before the pictures are drawn, as their sizes are compared with
  // the unscaled stored rectangles.
  MACHINETYPE = 4;
  const std::string png = dir_.file("png/deep/t.png");
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "generatePageTitlePng", kPagePng, js(path_), 1, 1, js(png)));
  cv::Mat picture = cv::imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(picture.size(), r1.size());
  // Fewer non-white pixels than pixels in total means that at least one is white; the next check
  // asks for at least one that is not.
  EXPECT_LT(cv::countNonZero(picture != 255), picture.total());  // a white field
  EXPECT_GT(cv::countNonZero(picture != 255), 0);                // with ink
  const std::string png2 = dir_.file("png/n.png");
  // Number 2 counts through the note. Page 1 holds both titles, so it is the same title as number
  // 2 on page 1.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePng", kNotePng, js(path_), 2, js(png2)));
  EXPECT_EQ(cv::imread(png2, cv::IMREAD_UNCHANGED).size(), stored(1, 2).size());

  // Lists: the title pane's and the export's (pages [2, 1]).
  jobject list = jvmtest::callObject(env_, note_, "loadNoteTitleList", kList, js(path_));
  ASSERT_EQ(listSize(list), 2);
  EXPECT_EQ(ints(listGet(list, 1), 9)[5], 2);
  // Page 2 comes first in the export but has no titles, so both entries belong to page 1.
  jobject exported =
      jvmtest::callObject(env_, note_, "loadNoteTitleListForExport", kExportList, js(path_), intList({2, 1}));
  ASSERT_EQ(listSize(exported), 2);
  const std::vector<int> second = ints(listGet(exported, 1), 9);
  EXPECT_EQ(second[4], 1);
  EXPECT_EQ(second[5], 2);
  // arg6 is the page's position in the list passed in, counted from 0: in [2, 1] page 1 stands at
  // position 1.
  EXPECT_EQ(second[6], 1);  // page 1 is the list's second page
  EXPECT_EQ(second[7], 2);
  // Exporting only the page without titles gives an empty list, not null.
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "loadNoteTitleListForExport", kExportList, js(path_),
                                         intList({2}))),
            0);
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "IsNeedDrawTitleShadow", kShadow, js(path_), 1));

  // Remove the page's second title, then the note's first.
  const cv::Rect r2 = stored(1, 2);
  EXPECT_TRUE(jvmtest::callBoolean(env_, withContext_, "removeTitlesByPage", kRemoveByPage, js(path_), js("2"), 1));
  EXPECT_EQ(pageCount(1), 1);
  // The title that remains must be the first one, which a comparison of the counts alone could not
  // tell.
  EXPECT_EQ(stored(1, 1), r1);
  EXPECT_NE(stored(1, 1), r2);
  EXPECT_TRUE(jvmtest::callBoolean(env_, withContext_, "removeTitle", kRemove, js(path_), 1, 1, 1));
  EXPECT_EQ(noteCount(), 0);
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "loadNoteTitleList", kList, js(path_))), 0);
}

TEST_F(TitleNativesTest, BadInputGivesTheFailureResult) {
  jvmtest::LocalFrame frame(env_, 256);
  // Two things have to stay as they are through the refusals: the file's bytes, compared twice
  // below, and the context's count of unsaved steps.
  const std::string before = testsupport::readFile(path_);
  select(0, 2);
  // No context; pages out of range; a null path.
  EXPECT_FALSE(setAsTitle(note_, 1));
  // The note has two pages, so 3 is the first page past the end. The selection itself is valid,
  // which leaves the page as the only cause.
  for (int page : {0, -1, 3, 10000}) EXPECT_FALSE(setAsTitle(withContext_, page)) << page;
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "setAsTitle", kSetAsTitle, nullptr, 1, 2, 1000000));
  // Selections of 100,000 pixels and of none.
  for (const cv::Rect& r : {cv::Rect(0, 0, 100000, 100000), cv::Rect(10, 10, 100000, 20), cv::Rect(0, 0, 0, 0),
                            cv::Rect(-100000, -100000, 10, 10)}) {
    // Replaces only the rectangle. The two selected strokes stay, so the refusal comes from the
    // rectangle and not from an empty selection.
    common_.SHADOW_RECT_CV = r;
    EXPECT_FALSE(setAsTitle(withContext_, 1)) << r;
  }
  // Compared with == inside EXPECT_TRUE, so a failure prints the short message instead of the
  // bytes of both files.
  EXPECT_TRUE(testsupport::readFile(path_) == before) << "the file changed";
  EXPECT_EQ(common_.UNSAVED_STEPS, 0);

  // Readers and removers with nothing to find.
  const std::string png = dir_.file("t.png");
  // Number 1 fails too, since every setAsTitle above was refused and the note still has no title.
  for (int n : {0, -1, 1}) {
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generatePageTitlePng", kPagePng, js(path_), 1, n, js(png)));
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePng", kNotePng, js(path_), n, js(png)));
    // A title that is not found gives a record of nine zeros rather than null, so Java callers
    // have to look at the values.
    EXPECT_EQ(ints(jvmtest::callObject(env_, note_, "queryNoteTitleInfo", kQuery, js(path_), n), 9),
              std::vector<int>(9, 0));
    EXPECT_EQ(ints(jvmtest::callObject(env_, note_, "fetchPageTitleRect", kRect, js(path_), 1, n, 0), 4),
              std::vector<int>(4, 0));
    EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "removeTitle", kRemove, js(path_), n, 1, 1));
  }
  for (int page : {0, -1, 3, 10000}) {
    EXPECT_EQ(pageCount(page), 0);
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generatePageTitlePng", kPagePng, js(path_), page, 1, js(png)));
    EXPECT_EQ(ints(jvmtest::callObject(env_, note_, "fetchPageTitleRect", kRect, js(path_), page, 1, 0), 4),
              std::vector<int>(4, 0));
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "IsNeedDrawTitleShadow", kShadow, js(path_), page));
  }
  // All the refused picture calls share this one path, so a single picture written by any of them
  // would show here.
  EXPECT_FALSE(testsupport::readFile(png).size() > 0);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteTitleNum", kNoteCount, nullptr), 0);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageTitleNum", kPageCount, nullptr, 1), 0);
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "IsNeedDrawTitleShadow", kShadow, nullptr, 1));
  // The picture natives refuse a null output path as well; the remover on the next line fails
  // because note_ has no context.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generatePageTitlePng", kPagePng, js(path_), 1, 1, nullptr));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeTitle", kRemove, js(path_), 1, 1, 1));  // no context
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "removeTitlesByPage", kRemoveByPage, js(path_), nullptr, 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "removeTitlesByPage", kRemoveByPage, nullptr, js("1"), 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeTitlesByPage", kRemoveByPage, js(path_), js("1"), 1));
  // Even a null page list gives a list object, which is empty.
  jobject list = jvmtest::callObject(env_, note_, "loadNoteTitleListForExport", kExportList, js(path_), nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(listSize(list), 0);
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "loadNoteTitleList", kList, nullptr)), 0);
  // The second comparison covers the removers and the null arguments, which ran after the first
  // one.
  EXPECT_TRUE(testsupport::readFile(path_) == before) << "the file changed";
}

TEST_F(TitleNativesTest, StoredRectanglesTooLargeForAPictureAreRefused) {
  jvmtest::LocalFrame frame(env_, 64);
  notetest::AnnotatedPage page;
  // At 40000 x 2 the picture would have only 80,000 pixels, so it is the length of one side and
  // not the area that makes it too large.
  page.titles = {cv::Rect(10, 10, 40000, 2)};
  const std::string path = dir_.file("wide.note");
  notetest::buildAnnotatedNote(path, {page});
  const std::string png = dir_.file("wide.png");
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generatePageTitlePng", kPagePng, js(path), 1, 1, js(png)));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePng", kNotePng, js(path), 1, js(png)));
  // Both natives got the same path, so one check shows that neither left any bytes there.
  EXPECT_TRUE(testsupport::readFile(png).empty());
  // Its record and rectangle are still read.
  EXPECT_EQ(ints(jvmtest::callObject(env_, note_, "queryNoteTitleInfo", kQuery, js(path), 1), 9)[2], 40000);
}

}  // namespace
