// The lasso selection and sticker natives from the JVM: the selection's
// position, text and picture attributes of a selection, the long-press
// selection, stickers made from pictures and from stroke lists and read
// back (strokes, rectangle, thumbnail), and hostile input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <fstream>
#include <set>

#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_javacaller/qv_javacaller.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"

namespace {

// JNI descriptors, which must match the Java declarations exactly, class names included. They do
// not say whether a method is static: that is chosen at the call, where the sticker rectangle,
// thumbnail and stroke list natives go through the callStatic helpers and the others need a note
// object.
constexpr const char* kPosition = "()Lcom/example/libpennibrix/JniRect;";
constexpr const char* kTextbox = "()Lcom/example/libpennibrix/JniOperateTrails;";
constexpr const char* kBitmap = "()Lcom/example/libpennibrix/JniBitmapTrailInfo;";
constexpr const char* kLongPress =
    "(Ljava/lang/String;ILjava/lang/String;Landroid/graphics/Point;Z)Lcom/example/libpennibrix/JniLassoInfo;";
constexpr const char* kByBitmap = "(Ljava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kByTrails = "(IILjava/util/List;Ljava/lang/String;)Z";
constexpr const char* kThumbnail = "(Ljava/lang/String;Ljava/lang/String;II)Z";
constexpr const char* kStickerRect = "(Ljava/lang/String;)Landroid/graphics/Rect;";
constexpr const char* kShadowRecogn = "(Ljava/lang/String;III)Ljava/util/ArrayList;";

// The class and the new point are local references that are not released here, so callers need a
// local frame around them.
jobject newPoint(JNIEnv* env, int x, int y) {
  jclass cls = env->FindClass("android/graphics/Point");
  return env->NewObject(cls, env->GetMethodID(cls, "<init>", "(II)V"), x, y);
}

// The object must not be null, and the name must be that of a boolean field, since the lookup uses
// the type "Z". The class reference is released at once, so calls in a loop do not pile references
// up.
bool boolField(JNIEnv* env, jobject object, const char* name) {
  jclass cls = env->GetObjectClass(object);
  const bool value = env->GetBooleanField(object, env->GetFieldID(cls, name, "Z")) == JNI_TRUE;
  env->DeleteLocalRef(cls);
  return value;
}

// Tests existence only, so a folder counts too.
bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// PNG is lossless, so size, channel count and pixel values survive. The string is used as a byte
// container and may hold zero bytes.
std::string png(const cv::Mat& image) {
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(".png", image, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Builds a text box stroke in two layers: the text attributes are serialized into show_text of the
// shadow info, and that is serialized into m_linkInfo. The inner one has to be done first. The
// numbers are distinct and not zero, so the test can tell a field that was carried over from one
// left at its default.
TrailContainer textBox(const cv::Rect& rect, const std::string& font) {
  TextboxInfo box;
  box.text_type = 2;
  box.text_color = 17;
  box.letter_spacing = 1.5f;
  box.text_editable = 1;
  SHADOW_INFO shadow;
  shadow.rect = rect;
  shadow.rect_ori = rect;
  shadow.font_size = 30;
  shadow.font_path = font;
  shadow.full_text = "words";
  shadow.show_text = serialize_textboxinfo(box);
  TrailContainer t;
  t.m_trailType = TRAIL_TYPE_TEXTBOX_PLAIN;
  t.m_linkInfo = serialize_shadowinfo(shadow);
  return t;
}

// Makes a picture stroke by unpacking the info of a plain shadow stroke, replacing fields and
// packing it again; without the last step the changes would stay in the local copy. The fields
// have other uses here than their names suggest: full_text holds the stored image, show_text the
// shown one, and font_size the angle.
TrailContainer picture(const cv::Rect& rect, const cv::Mat& stored, const cv::Mat& shown, float angle) {
  TrailContainer t = testsupport::shadowStroke(TRAIL_TYPE_BITMAP, rect, rect);
  SHADOW_INFO info = testsupport::shadowInfoOf(t);
  info.full_text = png(stored);
  info.show_text = png(shown);
  info.font_size = angle;
  t.m_linkInfo = serialize_shadowinfo(info);
  return t;
}

// The tests put strokes straight into contextCommon_ and then ask contextNote_ through the JVM, so
// no drawing or lasso step has to run first.
class StickerNativesTest : public jvmtest::NoteNativesTest {
 protected:
  // The base set-up comes first because it prepares what makeContext builds on. The 4 is the same
  // machine value that the stroke list test hands to its native.
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
    MACHINETYPE = 4;
    makeContext(4);
  }
  // The fonts folder is set through a static call and would outlast the test that points it at a
  // temporary folder. Restoring it here works even when an ASSERT has ended that test early.
  void TearDown() override {
    QvjavaCaller::setFontsFolder("/system/fonts/");
    jvmtest::NoteNativesTest::TearDown();
  }
  // Reads the sticker back with the C++ loader, so the result does not depend on the natives being
  // tested. A failure is recorded and whatever was read so far is returned.
  std::vector<TrailContainer> stickerStrokes(const std::string& path) {
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    std::vector<TrailContainer> trails;
    EXPECT_EQ(QvfileLoad().get_sticker_trails(path, index, trails), 0);
    return trails;
  }
  // Gives the four edges in the order left, top, right, bottom, not a width and height. The
  // rectangle must not be null.
  std::vector<int> rectOf(jobject rect) {
    return {jvmtest::intField(env_, rect, "left"), jvmtest::intField(env_, rect, "top"),
            jvmtest::intField(env_, rect, "right"), jvmtest::intField(env_, rect, "bottom")};
  }
  bool byBitmap(const std::string& picturePath, const std::string& sticker) {
    return jvmtest::callBoolean(env_, contextNote_, "generateStickerByBitmap", kByBitmap, js(picturePath), js(sticker)) ==
           JNI_TRUE;
  }
  // Turns strokes into the Java list the sticker native takes. Source and target size are the
  // same, and come from the 1000 that the tests also pass to that native. An empty vector gives a
  // list that entries can still be added to.
  jobject strokeList(std::vector<TrailContainer> trails) {
    const CIMAGESIZE size = get_cimagesize(1000, "T8");
    return generate_jnitraildatas_by_trails(env_, size, size, trails, false, false, cv::Rect(0, 0, 0, 0), {});
  }
};

TEST_F(StickerNativesTest, TextboxInfoOnlyForASingleSelectedTextBox) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string fonts = dir_.file("fonts");
  ASSERT_TRUE(create_directories(fonts + "/"));
  const std::string font = fonts + "/a.ttf";
  // The files hold the word "font" and no real font, yet the path is handed on below: what counts
  // is where the file lies. The unnamed streams close at the end of each statement, so the content
  // is on disk before a native looks.
  std::ofstream(font) << "font";
  std::ofstream(dir_.file("outside.ttf")) << "font";
  QvjavaCaller::setFontsFolder(fonts);

  contextCommon_->REGIONALTRAILS = {textBox({10, 20, 300, 40}, font)};
  EXPECT_TRUE(jvmtest::callBoolean(env_, contextNote_, "lassoContainsTextTrails", "()Z"));
  jobject op = jvmtest::callObject(env_, contextNote_, "getSelectionTextboxInfo", kTextbox);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(jvmtest::intField(env_, op, "text_type"), 2);
  EXPECT_EQ(jvmtest::intField(env_, op, "text_color"), 17);
  // The rectangle is given as x, y, width, height, so {10, 20, 300, 40} has to come back as x 10
  // and height 40.
  EXPECT_EQ(jvmtest::intField(env_, op, "rectx"), 10);
  EXPECT_EQ(jvmtest::intField(env_, op, "rectheight"), 40);
  EXPECT_EQ(jvmtest::intField(env_, op, "text_editable"), 1);
  EXPECT_EQ(stringField(op, "sFullText"), "words");
  EXPECT_EQ(stringField(op, "sFontPath"), font);

  // Font paths outside the fonts folder, also by "..", are not handed on.
  for (const std::string& other : {dir_.file("outside.ttf"), fonts + "/../outside.ttf", fonts + "/missing.ttf"}) {
    // Each path breaks one rule: a real file outside the folder, the same file reached by a path
    // that begins with the folder's own name, and a file inside it that does not exist. The second
    // would pass a plain comparison of prefixes.
    contextCommon_->REGIONALTRAILS = {textBox({10, 20, 300, 40}, other)};
    op = jvmtest::callObject(env_, contextNote_, "getSelectionTextboxInfo", kTextbox);
    EXPECT_EQ(stringField(op, "sFontPath"), QvjavaCaller::defaultFontPath()) << other;
  }

  // Adding a second stroke turns the single text box into a mixed selection, which gets an empty
  // record and not the data of its text box.
  contextCommon_->REGIONALTRAILS.push_back(testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872));
  testsupport::FileLogCapture log;
  op = jvmtest::callObject(env_, contextNote_, "getSelectionTextboxInfo", kTextbox);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(jvmtest::intField(env_, op, "text_type"), 0);
  // The fixture's stringField shows a Java null as "<null>", so this is an unset field and not an
  // empty text.
  EXPECT_EQ(stringField(op, "sFullText"), "<null>");
  EXPECT_EQ(log.count("not select textbox trail"), 1);
  contextCommon_->REGIONALTRAILS = {testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872)};
  EXPECT_FALSE(jvmtest::callBoolean(env_, contextNote_, "lassoContainsTextTrails", "()Z"));
}

TEST_F(StickerNativesTest, BitmapInfoOfTheFirstPictureAndRefusedChannels) {
  jvmtest::LocalFrame frame(env_, 64);
  // cv::Mat takes rows before columns: (8, 6) is 6 wide and 8 high, which is why cv::Size(6, 8) is
  // expected below. The second image has another size, so swapped bitmaps would be noticed.
  const cv::Mat gray(8, 6, CV_8UC1, cv::Scalar(40));
  cv::Mat bgra(4, 5, CV_8UC4, cv::Scalar(1, 2, 3, 255));
  // The pen stroke in front has to be passed over, and of the two pictures the first one counts:
  // 60 x 80 at 30 degrees, not 10 x 10 at 5.
  contextCommon_->REGIONALTRAILS = {testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872),
                             picture({100, 200, 60, 80}, gray, bgra, 30.0f),
                             picture({0, 0, 10, 10}, bgra, bgra, 5.0f)};
  jobject info = jvmtest::callObject(env_, contextNote_, "getSelectionBitmapInfo", kBitmap);
  ASSERT_NE(info, nullptr);
  // Used for the later records too, which are of the same class.
  jclass cls = env_->GetObjectClass(info);
  jobject origin = env_->GetObjectField(info, env_->GetFieldID(cls, "origin_bitmap", "Landroid/graphics/Bitmap;"));
  jobject shown = env_->GetObjectField(info, env_->GetFieldID(cls, "resize_bitmap", "Landroid/graphics/Bitmap;"));
  ASSERT_NE(origin, nullptr);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(jvmtest::bitmapRgba(env_, origin).size(), cv::Size(6, 8));
  EXPECT_EQ(jvmtest::bitmapRgba(env_, shown).size(), cv::Size(5, 4));
  jobject rect = env_->GetObjectField(info, env_->GetFieldID(cls, "rect", "Landroid/graphics/Rect;"));
  ASSERT_NE(rect, nullptr);
  const std::vector<int> r = rectOf(rect);
  // Width and height are worked out from the edges; the position is not checked.
  EXPECT_EQ(r[2] - r[0], 60);
  EXPECT_EQ(r[3] - r[1], 80);
  EXPECT_FLOAT_EQ(env_->GetFloatField(info, env_->GetFieldID(cls, "angle", "F")), 30.0f);

  // Three channels: no bitmaps.
  contextCommon_->REGIONALTRAILS = {picture({0, 0, 10, 10}, cv::Mat(3, 3, CV_8UC3, cv::Scalar(9, 9, 9)), bgra, 1.0f)};
  testsupport::FileLogCapture log;
  // The shown image has four channels, as in the accepted picture above, so it is the stored
  // three-channel one that is refused. The record itself still comes back.
  info = jvmtest::callObject(env_, contextNote_, "getSelectionBitmapInfo", kBitmap);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(env_->GetObjectField(info, env_->GetFieldID(cls, "origin_bitmap", "Landroid/graphics/Bitmap;")), nullptr);
  EXPECT_EQ(log.count("unsupport mat type"), 1);
  contextCommon_->REGIONALTRAILS.clear();
  // With nothing selected there is a record all the same, with a null rectangle in it.
  info = jvmtest::callObject(env_, contextNote_, "getSelectionBitmapInfo", kBitmap);
  EXPECT_EQ(env_->GetObjectField(info, env_->GetFieldID(cls, "rect", "Landroid/graphics/Rect;")), nullptr);
  EXPECT_EQ(log.count("not bitmap trail"), 1);
}

TEST_F(StickerNativesTest, SelectionPositionFollowsTheMovedStrokes) {
  jvmtest::LocalFrame frame(env_, 64);
  contextCommon_->COPYLAYER = "MAINLAYER";
  contextCommon_->COPYTRAILS = {testsupport::penStroke({{300, 400}, {500, 700}}, 1404, 1872)};
  // The strokes span 300 to 500 across and 400 to 700 down. This rectangle leaves 10 pixels on
  // each side: 290 + 220 = 510 and 390 + 320 = 710.
  contextCommon_->RECT_CV = cv::Rect(290, 390, 220, 320);
  jobject r = jvmtest::callObject(env_, contextNote_, "getSelectionPosition", kPosition);
  ASSERT_NE(r, nullptr);
  // The call also writes to the context: both rectangles have to be filled in afterwards, and the
  // Java answer has to agree with COPY_RECT_CV, with arg2 as its width and arg3 as its height.
  EXPECT_GT(contextCommon_->COPY_RECT_CV.width, 0);
  EXPECT_GT(contextCommon_->SHADOW_RECT_CV.width, 0);
  EXPECT_EQ(jvmtest::intField(env_, r, "arg2"), contextCommon_->COPY_RECT_CV.width);
  EXPECT_EQ(jvmtest::intField(env_, r, "arg3"), contextCommon_->COPY_RECT_CV.height);
  // Without strokes to move the answer is the zero rectangle.
  contextCommon_->COPYLAYER = "NOSUCHLAYER";
  // COPYTRAILS is still filled here. The layer name alone leaves nothing to move.
  r = jvmtest::callObject(env_, contextNote_, "getSelectionPosition", kPosition);
  EXPECT_EQ(jvmtest::intField(env_, r, "arg2"), 0);
}

TEST_F(StickerNativesTest, LongPressSelectsTheTitleUnderThePoint) {
  jvmtest::LocalFrame frame(env_, 64);
  // Covers 100 to 180 across and 200 to 260 down. The press at (130, 230) falls inside, the one at
  // (900, 900) outside.
  const cv::Rect title(100, 200, 80, 60);
  TrailContainer ink = testsupport::penStroke({{120, 220}, {160, 240}}, 1404, 1872);
  ink.m_trailNumInPage = 1;
  TrailContainer shadow = testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, title, title);
  shadow.m_trailNumInPage = 2;
  // The title governs stroke 1, the ink. The link between them is this number, so it has to equal
  // m_trailNumInPage of the ink; that is how one press ends up selecting two strokes.
  shadow.m_controlNums = {1};
  // The strokes go into the context's page and are not written to the note made below.
  contextCommon_->PAGETRAILS = {ink, shadow};
  const std::string path = makeNote("l.note");
  jobject info = jvmtest::callObject(env_, contextNote_, "lassoShadowTrailsByLongPress", kLongPress, js(path), 1,
                                     js("MAINLAYER"), newPoint(env_, 130, 230), JNI_FALSE);
  ASSERT_NE(info, nullptr);
  // arg0 tells whether something was selected, arg5 how many titles were.
  EXPECT_TRUE(boolField(env_, info, "arg0"));
  EXPECT_EQ(jvmtest::intField(env_, info, "arg5"), 1);  // one title
  EXPECT_EQ(contextCommon_->REGIONALTRAILS.size(), 2u);
  // A miss, an empty path and a null point answer the empty record.
  for (jobject miss : {jvmtest::callObject(env_, contextNote_, "lassoShadowTrailsByLongPress", kLongPress, js(path), 1,
                                           js("MAINLAYER"), newPoint(env_, 900, 900), JNI_FALSE),
                       jvmtest::callObject(env_, contextNote_, "lassoShadowTrailsByLongPress", kLongPress, js(""), 1,
                                           js("MAINLAYER"), newPoint(env_, 130, 230), JNI_FALSE),
                       jvmtest::callObject(env_, contextNote_, "lassoShadowTrailsByLongPress", kLongPress, js(path), 1,
                                           js("MAINLAYER"), nullptr, JNI_FALSE)}) {
    // All three calls have run before the first check, as the list is built before the loop
    // starts. Each differs from the successful press in one argument only.
    ASSERT_NE(miss, nullptr);
    EXPECT_FALSE(boolField(env_, miss, "arg0"));
    EXPECT_EQ(jvmtest::intField(env_, miss, "arg5"), 0);
  }
}

TEST_F(StickerNativesTest, StickerFromAPictureHasOneStrokeColourPerGrayLevel) {
  jvmtest::LocalFrame frame(env_, 64);
  // 200 rows by 300 columns, so the picture is 300 wide and 200 high. The white ground gives no
  // strokes; only the two rectangles, at levels 0 and 128, do.
  cv::Mat two(200, 300, CV_8UC1, cv::Scalar(255));
  two(cv::Rect(20, 20, 80, 60)).setTo(0);
  two(cv::Rect(150, 100, 100, 70)).setTo(128);
  const std::string picturePath = dir_.file("two.png");
  ASSERT_TRUE(cv::imwrite(picturePath, two));
  const std::string sticker = dir_.file("two.sticker");
  ASSERT_TRUE(byBitmap(picturePath, sticker));
  // A set, because only the colours matter here and not how many strokes each level is split into.
  std::set<int> colours;
  for (const TrailContainer& t : stickerStrokes(sticker)) colours.insert(t.penColor);
  EXPECT_EQ(colours, (std::set<int>{0, 128}));
  // The rectangle is that of the whole picture. The ink itself only spans 20 to 250 across and 20
  // to 170 down, so a rectangle cut to the strokes would be smaller.
  EXPECT_EQ(rectOf(jvmtest::callStaticObject(env_, "getStickerRect", kStickerRect, js(sticker))),
            (std::vector<int>{0, 0, 300, 200}));
  // The writer refuses a path that exists.
  EXPECT_FALSE(byBitmap(picturePath, sticker));

  // The folders thumbs/deep do not exist yet, so the native has to make them. 60 x 40 is the
  // sticker's 300 x 200 divided by five.
  const std::string thumb = dir_.file("thumbs/deep/t.png");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "generateStickerThumbnail", kThumbnail, js(sticker), js(thumb), 60, 40));
  EXPECT_EQ(cv::imread(thumb, cv::IMREAD_UNCHANGED).size(), cv::Size(60, 40));

  testsupport::FileLogCapture log;
  const std::string white = dir_.file("white.png");
  // Loads without trouble but has no ink, so there is nothing to make strokes from, and no sticker
  // file may be left behind.
  ASSERT_TRUE(cv::imwrite(white, cv::Mat(50, 50, CV_8UC1, cv::Scalar(255))));
  EXPECT_FALSE(byBitmap(white, dir_.file("white.sticker")));
  EXPECT_EQ(log.count("no trails generate"), 1);
  const std::string wide = dir_.file("wide.png");
  // 1500 wide, 1000 high and fully black: there would be ink enough, so the size alone is the
  // reason for the refusal.
  ASSERT_TRUE(cv::imwrite(wide, cv::Mat(1000, 1500, CV_8UC1, cv::Scalar(0))));
  EXPECT_FALSE(byBitmap(wide, dir_.file("wide.sticker")));
  EXPECT_EQ(log.count("unsupport image size"), 1);
  EXPECT_FALSE(byBitmap(dir_.file("missing.png"), dir_.file("m.sticker")));
  EXPECT_EQ(log.count("Could not load image"), 1);
  EXPECT_FALSE(fileExists(dir_.file("white.sticker")));
}

TEST_F(StickerNativesTest, StickerFromStrokeListAndRefusedLists) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string sticker = dir_.file("s.sticker");
  // This list is used for refused calls first and for the successful one at the end, so a refusal
  // must leave it usable.
  jobject good = strokeList({testsupport::penStroke({{100, 100}, {300, 250}}, 1404, 1872)});
  testsupport::FileLogCapture log;
  // Each of the three calls has one bad argument, a null path, a null list and an empty path, and
  // each has its own message, counted once.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerByTrails", kByTrails, 4, 1000, good, nullptr));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerByTrails", kByTrails, 4, 1000, nullptr, js(sticker)));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerByTrails", kByTrails, 4, 1000, good, js("")));
  EXPECT_EQ(log.count("generateStickerByTrails: Sticker path is null"), 1);
  EXPECT_EQ(log.count("generateStickerByTrails: Trails object is null"), 1);
  EXPECT_EQ(log.count("generateStickerByTrails: Sticker path is empty"), 1);
  // A valid stroke followed by a null entry. The whole list is refused; the native does not skip
  // the hole and write the rest.
  jobject holed = strokeList({testsupport::penStroke({{100, 100}, {300, 250}}, 1404, 1872)});
  listAdd(holed, nullptr);
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerByTrails", kByTrails, 4, 1000, holed, js(sticker)));
  // A Java list does not check its element types at run time, so a string can get in among the
  // strokes. The native has to notice it before reading stroke fields from it.
  jobject strange = strokeList({});
  listAdd(strange, js("x"));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerByTrails", kByTrails, 4, 1000, strange, js(sticker)));
  // None of the refused calls may have created the file, which the next call has to write at this
  // same path.
  EXPECT_FALSE(fileExists(sticker));

  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "generateStickerByTrails", kByTrails, 4, 1000, good, js(sticker)));
  EXPECT_EQ(stickerStrokes(sticker).size(), 1u);
  const std::vector<int> r = rectOf(jvmtest::callStaticObject(env_, "getStickerRect", kStickerRect, js(sticker)));
  // The strokes are cut to their rectangle and moved to the origin: the
  // 200 x 150 stroke plus its pen width, no longer at (100, 100).
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_GE(r[2], 200);
  EXPECT_GE(r[3], 150);
  // 300 and 250 are the far corner of the stroke before the move. Staying below them shows that
  // the rectangle was shifted by the (100, 100) offset, while leaving room for the pen width.
  EXPECT_LT(r[2], 300);
  EXPECT_LT(r[3], 250);
}

TEST_F(StickerNativesTest, HostileInputGetsEachNativesFailure) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string note = makeNote("n.note");
  jvmtest::writeRandomBytes(dir_.file("random.sticker"), 13);
  // The last entry is a valid note, but neither a sticker nor a picture, so being a readable file
  // of the program is not enough. The strings are local references and live as long as the frame
  // above.
  const std::vector<std::pair<const char*, jstring>> paths = {
      {"a null path", nullptr},
      {"an empty path", js("")},
      {"a missing file", js(dir_.file("missing.sticker"))},
      {"a folder", js(dir_.path())},
      {"random bytes", js(dir_.file("random.sticker"))},
      {"a note file", js(note)},
  };
  for (const auto& [label, path] : paths) {
    SCOPED_TRACE(label);
    // A failure gives a rectangle of zeros, not null; Java callers can read its fields without a
    // check.
    EXPECT_EQ(rectOf(jvmtest::callStaticObject(env_, "getStickerRect", kStickerRect, path)),
              (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerThumbnail", kThumbnail, path,
                                            js(dir_.file("out/t.png")), 10, 10));
    EXPECT_FALSE(jvmtest::callBoolean(env_, contextNote_, "generateStickerByBitmap", kByBitmap, path,
                                      js(dir_.file("out/b.sticker"))));
    // For the note file the path is good, but the test puts no strokes on the context's page, so
    // there is nothing under the point.
    jobject info = jvmtest::callObject(env_, contextNote_, "lassoShadowTrailsByLongPress", kLongPress, path, 1,
                                       js("MAINLAYER"), newPoint(env_, 1, 1), JNI_FALSE);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(boolField(env_, info, "arg0"));
  }
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "generateStickerThumbnail", kThumbnail, js(note), nullptr, 10, 10));
  // All the refused calls above shared this output path, so one check covers them.
  EXPECT_FALSE(fileExists(dir_.file("out/b.sticker")));

  // A freed context: neutral records, no crash.
  jobject freed = jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  // Frees the native context while the Java object lives on, so each later call meets an object
  // with nothing behind it. A separate note is used, which leaves the fixture's own context
  // intact.
  jvmtest::callVoid(env_, freed, "freeCommon", "()V");
  EXPECT_EQ(jvmtest::intField(env_, jvmtest::callObject(env_, freed, "getSelectionPosition", kPosition), "arg2"), 0);
  EXPECT_FALSE(jvmtest::callBoolean(env_, freed, "lassoContainsTextTrails", "()Z"));
  // Only a non-null record is required here; the fields are not checked.
  EXPECT_NE(jvmtest::callObject(env_, freed, "getSelectionTextboxInfo", kTextbox), nullptr);
  EXPECT_NE(jvmtest::callObject(env_, freed, "getSelectionBitmapInfo", kBitmap), nullptr);
  EXPECT_FALSE(boolField(env_, jvmtest::callObject(env_, freed, "lassoShadowTrailsByLongPress", kLongPress,
                                                             js(note), 1, js("MAINLAYER"),
                                                             newPoint(env_, 1, 1), JNI_FALSE),
                                  "arg0"));
  const std::string picturePath = dir_.file("p.png");
  // The picture exists and can be read, so the refusal is not the one for a missing file.
  ASSERT_TRUE(cv::imwrite(picturePath, cv::Mat(10, 10, CV_8UC1, cv::Scalar(0))));
  EXPECT_FALSE(jvmtest::callBoolean(env_, freed, "generateStickerByBitmap", kByBitmap, js(picturePath),
                                    js(dir_.file("f.sticker"))));
}

// A stored page with a title over one stroke and a link over another, and a
// third stroke neither governs; the title and the link are the first of
// their page.
struct ShadowNote {
  // Three points here and four in the other stroke, so a mix-up shows in the length alone. Each
  // stroke lies inside its rectangle: the title's covers 100 to 400 by 100 to 220, the link's 580
  // to 800 by 680 to 840.
  std::vector<cv::Point> titled{{120, 130}, {200, 180}, {260, 150}};
  std::vector<cv::Point> linked{{600, 700}, {700, 760}, {720, 800}, {760, 810}};
  cv::Rect titleRect{100, 100, 300, 120};
  cv::Rect linkRect{580, 680, 220, 160};

  bool write(const std::string& path) const {
    // Works on its own copy of the stroke and returns it with its number on the page and the
    // numbers of the strokes it governs.
    auto numbered = [](TrailContainer t, int number, std::vector<int32_t> governs = {}) {
      t.m_trailNumInPage = number;
      t.m_controlNums = std::move(governs);
      return t;
    };
    imagingtest::ImagingNote note(path, 3);
    imagingtest::FixturePage page;
    // Title 4 governs stroke 1 and link 5 governs stroke 3. Stroke 2 belongs to neither, so its
    // points must not turn up in an answer. The governed numbers have to match those given here.
    page.trails = {numbered(testsupport::penStroke(titled, 1404, 1872), 1),
                   numbered(testsupport::penStroke({{900, 1200}, {1000, 1300}}, 1404, 1872), 2),
                   numbered(testsupport::penStroke(linked, 1404, 1872), 3),
                   numbered(testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, titleRect, titleRect), 4, {1}),
                   numbered(testsupport::shadowStroke(TRAIL_TYPE_LINK_MIN, linkRect, linkRect), 5, {3})};
    note.addPage(page);
    // The title and the link are entered in the note as well as drawn on the page, with the same
    // rectangles as shadow strokes 4 and 5.
    note.addTitle(1, titleRect);
    note.addLink(1, linkRect);
    return note.finish();
  }
};

TEST_F(StickerNativesTest, RecognitionInputOfTheStrokesAStoredTitleOrLinkGoverns) {
  jvmtest::LocalFrame frame(env_, 256);
  const ShadowNote fixture;
  const std::string path = dir_.file("shadow.note");
  ASSERT_TRUE(fixture.write(path));
  // Asks the native and flattens its list into rows of x, y, action and time, which can be
  // compared as a whole. The rows are long long because the time, arg3, is a Java long.
  auto points = [&](int type, int number) {
    std::vector<std::vector<long long>> out;
    jobject list = jvmtest::callObject(env_, contextNote_, "getShadowRecognDataPointFromFile", kShadowRecogn,
                                       js(path), 1, type, number);
    EXPECT_NE(list, nullptr);
    // A fatal ASSERT can't be used in a lambda that returns a value, so a null list is recorded
    // above and answered with no rows.
    if (list == nullptr) return out;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject data = listGet(list, i);
      jclass cls = env_->GetObjectClass(data);
      out.push_back({jvmtest::intField(env_, data, "arg0"), jvmtest::intField(env_, data, "arg1"),
                     jvmtest::intField(env_, data, "arg2"),
                     static_cast<long long>(env_->GetLongField(data, env_->GetFieldID(cls, "arg3", "J")))});
      // Released on each turn, so the number of live references does not grow with the number of
      // points.
      env_->DeleteLocalRef(cls);
      env_->DeleteLocalRef(data);
    }
    return out;
  };
  // The points in page pixels, first action 0, last 2, 1 between, times
  // counting up.
  auto expected = [](const std::vector<cv::Point>& stroke) {
    std::vector<std::vector<long long>> out;
    for (size_t k = 0; k < stroke.size(); ++k) {
      // The three-point stroke gives actions 0, 1, 2 at times 0, 1, 2; the four-point one gives 0,
      // 1, 1, 2 at times 0 to 3.
      out.push_back({stroke[k].x, stroke[k].y, k == 0 ? 0 : (k + 1 == stroke.size() ? 2 : 1),
                     static_cast<long long>(k)});
    }
    return out;
  };
  // Type 0 asks for a title and type 1 for a link. Both are number 1, so each kind is counted on
  // its own, from 1.
  EXPECT_EQ(points(0, 1), expected(fixture.titled));
  EXPECT_EQ(points(1, 1), expected(fixture.linked));

  // Created after the successful calls, so the closing line counted below belongs to the refused
  // call alone: a refusal still reaches the end of the native.
  testsupport::FileLogCapture log;
  EXPECT_TRUE(points(2, 1).empty());
  EXPECT_EQ(log.count("not support shadow_type"), 1);
  EXPECT_EQ(log.count("getRecognDataPointerEvent End.////////// cost time:"), 1);
}

TEST_F(StickerNativesTest, RecognitionInputOfAStoredShadowRefusesHostileArguments) {
  jvmtest::LocalFrame frame(env_, 512);
  const std::string path = dir_.file("shadow.note");
  ASSERT_TRUE(ShadowNote().write(path));
  jvmtest::writeRandomBytes(dir_.file("random.note"), 29);
  const std::string fifo = dir_.file("pipe.note");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The native
  // has to turn it away without waiting, or the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* label;
    jstring path;
    int page;
    int type;
    int number;
  };
  // Each case breaks one argument and keeps the others valid. The note has one page with one title
  // and one link, so page 2 and title 2 are the first ones past the end. INT32_MAX would overflow
  // if one were added to it.
  const std::vector<Case> cases = {
      {"a null path", nullptr, 1, 0, 1},
      {"an empty path", js(""), 1, 0, 1},
      {"a missing file", js(dir_.file("missing.note")), 1, 0, 1},
      {"a folder", js(dir_.path()), 1, 0, 1},
      {"a FIFO", js(fifo), 1, 0, 1},
      {"random bytes", js(dir_.file("random.note")), 1, 0, 1},
      {"page 0", js(path), 0, 0, 1},
      {"a negative page", js(path), -1, 0, 1},
      {"a page past the last", js(path), 2, 0, 1},
      {"the largest page", js(path), INT32_MAX, 0, 1},
      {"shadow type 2", js(path), 1, 2, 1},
      {"a negative shadow type", js(path), 1, -1, 1},
      {"title 0", js(path), 1, 0, 0},
      {"a negative link", js(path), 1, 1, -1},
      {"a title past the last", js(path), 1, 0, 2},
      {"the largest link", js(path), 1, 1, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    jobject list = jvmtest::callObject(env_, contextNote_, "getShadowRecognDataPointFromFile", kShadowRecogn, c.path,
                                       c.page, c.type, c.number);
    // Refusal means an empty list, never null.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listSize(list), 0);
  }
  // The note is left as it was and still answers.
  jobject list = jvmtest::callObject(env_, contextNote_, "getShadowRecognDataPointFromFile", kShadowRecogn, js(path),
                                     1, 0, 1);
  ASSERT_NE(list, nullptr);
  // The three points of the stroke under the title.
  EXPECT_EQ(listSize(list), 3);
  // The native does not need the note context.
  jobject freed = jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  jvmtest::callVoid(env_, freed, "freeCommon", "()V");
  list = jvmtest::callObject(env_, freed, "getShadowRecognDataPointFromFile", kShadowRecogn, js(path), 1, 0, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(listSize(list), 3);
}

}  // namespace
