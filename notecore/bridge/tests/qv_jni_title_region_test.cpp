// The title natives of the lasso selection and the PC export, and the note's
// highlight information, from the JVM: only title strokes of the selection
// are listed, title pictures come out at the title rectangle's size from
// current and whole-page bitmaps, highlight texts come back as written, and
// hostile input gets each native's failure.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>


#include "qv_basic/qv_trail_kind.h"
#include "qv_common/qv_common.h"
#include "support/hostile_natives.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/shadow_stroke.h"

namespace {

// JNI descriptors of the natives called below; each has to match the Java declaration exactly, or
// the method lookup fails.
constexpr const char* kRegion = "()Ljava/util/ArrayList;";
constexpr const char* kPcPng = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kLoad = "(Ljava/lang/String;)Ljava/lang/String;";
constexpr const char* kChange = "(Ljava/lang/String;Ljava/lang/String;)Z";

// A note of an older version whose one title over `rect` stores a whole
// 1404 x 1872 page: black inside `ink`, white elsewhere.
void writeWholePageTitleNote(const std::string& path, cv::Rect rect, cv::Rect ink) {
  notetest::NoteFileBuilder b("note", "QV_FILE_VER_20220013");
  std::vector<unsigned char> px(static_cast<size_t>(1404) * 1872, 255);
  // Clips the ink to the page so that the loops below stay inside the buffer. A rectangle at
  // (1380, 1860) of 40 x 20 shrinks to 24 x 12, and one at (-8, -4) of 20 x 10 becomes 12 x 6 at
  // the origin.
  ink &= cv::Rect(0, 0, 1404, 1872);
  for (int y = ink.y; y < ink.y + ink.height; ++y) {
    for (int x = ink.x; x < ink.x + ink.width; ++x) px[static_cast<size_t>(y) * 1404 + x] = 0;
  }
  // The bitmap goes in first because the title record has to name the position that block()
  // returns.
  const uint32_t bitmap = b.block(notetest::rle(px));
  // The title keeps the rectangle as given, unclipped, so a note can hold one that reaches past
  // the page.
  const std::string r = std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) +
                        "," + std::to_string(rect.height);
  const uint32_t title = b.module({{"TITLESEQNO", "1"}, {"TITLELEVEL", "1"}, {"TITLERECT", r}, {"TITLERECTORI", r},
                                   {"TITLEBITMAP", std::to_string(bitmap)}, {"TITLEPROTOCOL", "KELVO_RLE"},
                                   {"TITLESTYLE", "1000000"}});
  const uint32_t file = b.module({{"FILE_ID", "F"}, {"APPLY_EQUIPMENT", "T8"}});
  const uint32_t page = b.module({{"PAGESTYLE", "none"}, {"LAYERSEQ", "MAINLAYER"}, {"ORIENTATION", "1000"}});
  // The index comes last: it needs the positions of the feature, page and title records, and the
  // tail in turn needs the position of the index.
  b.tail(b.index({{"FILE_FEATURE", file}, {"PAGE1", page}, {"TITLE_00010010001000100010", title}}));
  b.writeTo(path);
}

// Adds a note context to the base fixture, which the region test fills with strokes directly, and
// a short call for the PC picture native.
class TitleRegionTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
    makeContext();
  }
  // The number counts the note's titles from 1; with a single title in the file, 0 and 2 are
  // refused.
  bool pcPng(const std::string& path, int number, const std::string& png) {
    return jvmtest::callBoolean(env_, note_, "generateNoteTitlePngForPC", kPcPng, js(path), number, js(png)) ==
           JNI_TRUE;
  }
};

TEST_F(TitleRegionTest, RegionListsOnlyTheTitleStrokesOfTheSelection) {
  jvmtest::LocalFrame frame(env_, 64);
  // With nothing selected the list is empty but not null. A null answer is kept for a context that
  // has been freed, as the last test shows.
  EXPECT_EQ(listSize(jvmtest::callObject(env_, contextNote_, "loadRegionTitleInfo", kRegion)), 0);
  // Two of the five strokes have a title type, placed between a link, a bitmap and a text box so
  // that neighbouring kinds would show up if the filter were too wide.
  contextCommon_->REGIONALTRAILS = {
      testsupport::shadowStroke(TRAIL_TYPE_LINK_MIN, {1, 2, 3, 4}, {1, 2, 3, 4}),
      testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN + 3, {10, 20, 30, 40}, {0, 0, 1, 1}),
      testsupport::shadowStroke(TRAIL_TYPE_BITMAP, {5, 5, 5, 5}, {5, 5, 5, 5}),
      testsupport::shadowStroke(TRAIL_TYPE_TEXTBOX_PLAIN, {6, 6, 6, 6}, {6, 6, 6, 6}),
      testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, {50, 60, 70, 80}, {0, 0, 1, 1}),
  };
  // The title's style travels in the serialized shadow information, not just in the stroke type.
  // Setting it to the type gives each title a style that can be told apart in arg8.
  for (TrailContainer& t : contextCommon_->REGIONALTRAILS) {
    SHADOW_INFO info = testsupport::shadowInfoOf(t);
    info.style = t.m_trailType;
    t.m_linkInfo = serialize_shadowinfo(info);
  }
  jobject list = jvmtest::callObject(env_, contextNote_, "loadRegionTitleInfo", kRegion);
  ASSERT_EQ(listSize(list), 2);
  std::vector<std::string> got;
  for (jint i = 0; i < 2; ++i) {
    jobject t = listGet(list, i);
    std::string row;
    // arg0 to arg3 hold the rectangle, arg4 is 0 for both strokes, and arg8 holds the style.
    for (const char* f : {"arg0", "arg1", "arg2", "arg3", "arg4", "arg8"}) {
      row += std::to_string(jvmtest::intField(env_, t, f)) + " ";
    }
    got.push_back(row);
  }
  // The rows carry the first rectangle given to each stroke, not the second, and keep the
  // selection's order. The type TRAIL_TYPE_TITLE_MIN + 3 comes back as 1000003.
  EXPECT_EQ(got, (std::vector<std::string>{"10 20 30 40 0 1000003 ", "50 60 70 80 0 1000000 "}));
}

TEST_F(TitleRegionTest, PcPictureOfACurrentTitleIsItsStoredBitmap) {
  const std::string path = dir_.file("t.note");
  notetest::FixtureOptions options;
  notetest::buildFixtureNote(path, options);
  // The test creates no out/sub folder itself, so a written picture also shows that the native
  // makes the folders it needs.
  const std::string png = dir_.file("out/sub/t.png");
  ASSERT_TRUE(pcPng(path, 1, png));
  const cv::Mat picture = cv::imread(png, cv::IMREAD_UNCHANGED);
  // The size is asserted before the pixels. The fixture's title bitmap is 64 x 32 with the grey
  // value 90 throughout, so one differing pixel is enough to fail the next check.
  ASSERT_EQ(picture.size(), cv::Size(64, 32));
  EXPECT_EQ(cv::countNonZero(picture != 90), 0);
  EXPECT_FALSE(pcPng(path, 0, dir_.file("zero.png")));
  EXPECT_FALSE(pcPng(path, 2, dir_.file("two.png")));
}

TEST_F(TitleRegionTest, PcPictureOfAWholePageBitmapIsCutToTheRectangle) {
  // Each row gives a title rectangle and the part of its picture that lies on the 1404 x 1872
  // page. For the second row that is 1404 - 1380 = 24 by 1872 - 1860 = 12 pixels; for the third,
  // 20 - 8 = 12 by 10 - 4 = 6.
  struct Row {
    cv::Rect rect;
    // Black part of the picture, in picture coordinates.
    cv::Rect black;
  };
  const std::vector<Row> rows = {
      {{10, 10, 64, 32}, {0, 0, 64, 32}},
      // Past the right and bottom edges: white beyond the page.
      {{1380, 1860, 40, 20}, {0, 0, 24, 12}},
      // Left of and above the page: the visible part at the top-left corner.
      {{-8, -4, 20, 10}, {0, 0, 12, 6}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.rect);
    const std::string path = dir_.file("old.note");
    std::remove(path.c_str());
    // The ink covers exactly the title rectangle, so a cut shifted by even one pixel would bring
    // white into the picture.
    writeWholePageTitleNote(path, r.rect, r.rect);
    const std::string png = dir_.file("old.png");
    // All rows write to the same picture path. Their sizes differ, so a picture left over from the
    // row before would fail the size check.
    ASSERT_TRUE(pcPng(path, 1, png));
    const cv::Mat picture = cv::imread(png, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(picture.size(), r.rect.size());
    // Builds the expected picture as white with the visible part black, then compares every pixel.
    cv::Mat expected(r.rect.height, r.rect.width, CV_8UC1, cv::Scalar(255));
    expected(r.black).setTo(0);
    EXPECT_EQ(cv::countNonZero(picture != expected), 0);
  }
}

TEST_F(TitleRegionTest, HighlightTextComesBackAsWritten) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("h.note");
  // A note without highlight information answers with the text "none", not with null or an empty
  // string.
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "loadHighlightinfo", kLoad, js(path))), "none");
  // The values hold separators, line ends, quotes and brackets that a text record could trip over.
  // The single letter comes last, after longer values, so remains of an earlier one would show.
  for (const std::string& value : {std::string("a,b|c\nd\r\n"), std::string("{\"k\":[1,2]}"), std::string("x")}) {
    ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "changeHighlightinfo", kChange, js(path), js(value)));
    EXPECT_EQ(text(jvmtest::callObject(env_, note_, "loadHighlightinfo", kLoad, js(path))), value);
  }
}

TEST_F(TitleRegionTest, HostileInputGetsEachNativesFailure) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string good = dir_.file("g.note");
  notetest::FixtureOptions options;
  notetest::buildFixtureNote(good, options);
  jvmtest::writeRandomBytes(dir_.file("random.note"), 9);
  // Keeps the file's bytes so that the refused calls on this note can be shown to have changed
  // nothing.
  const std::string before = testsupport::readFile(good);
  const std::vector<std::pair<const char*, jstring>> paths = {
      {"a null path", nullptr},
      {"an empty path", js("")},
      {"a missing file", js(dir_.file("missing.note"))},
      {"a folder", js(dir_.path())},
      {"random bytes", js(dir_.file("random.note"))},
  };
  for (const auto& [label, path] : paths) {
    SCOPED_TRACE(label);
    // The title number 1 is a valid one, so only the path can be the cause of the refusal.
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePngForPC", kPcPng, path, 1,
                                      js(dir_.file("out/p.png"))));
    EXPECT_EQ(text(jvmtest::callObject(env_, note_, "loadHighlightinfo", kLoad, path)), "none");
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changeHighlightinfo", kChange, path, js("x")));
  }
  // The fixture note has one title, so 2 is the first number past the end.
  for (int number : {0, -1, 2}) {
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePngForPC", kPcPng, js(good), number,
                                      js(dir_.file("out/n.png"))));
  }
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePngForPC", kPcPng, js(good), 1, nullptr));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changeHighlightinfo", kChange, js(good), nullptr));
  // Checked before the good call below, so it covers the refused numbers and the null arguments on
  // this note.
  EXPECT_EQ(testsupport::readFile(good), before);
  // A freed context lists nothing.
  jobject freed = jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  jvmtest::callVoid(env_, freed, "freeCommon", "()V");
  EXPECT_EQ(jvmtest::callObject(env_, freed, "loadRegionTitleInfo", kRegion), nullptr);
  // The good input works.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "generateNoteTitlePngForPC", kPcPng, js(good), 1,
                                   js(dir_.file("out/g.png"))));
}

}  // namespace
