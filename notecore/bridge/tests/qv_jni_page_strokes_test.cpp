// The page-stroke natives from the JVM: strokes, text boxes and geometry of
// the open page and of file pages, the fill pen, the partial eraser's
// bookkeeping, page shifts and the changes of one layer of a file page, each
// checked by reading the file or the note context back; and every native with
// hostile input (null, empty, missing and hostile paths and names, folders,
// random-byte files, pages 0, negative and past the end, null lists and
// lists with null elements, a freed context).
#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <utility>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/engine_note_writer.h"
#include "support/hostile_natives.h"
#include "support/note_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/page_strokes.h"
#include "support/pen_stroke.h"

namespace {

using jvmtest::drawnInk;
using jvmtest::fileInk;
using jvmtest::inkSquare;
using jvmtest::pageInk;

// Drives the stroke natives against a one-page note file and an open page, then reads the result
// back through fileInk or straight from common_. The Java object context_ carries the address of
// common_, so a test can prepare the open page in C++ and see at once what a native changed. The
// second half is a table: natives() describes each native, kCases each kind of bad input,
// applies() pairs them and failed() builds the arguments and makes the call. After every pair the
// note and a random-byte file must be unchanged.
constexpr int kMachine = jvmtest::kStrokePageMachine;
const CIMAGESIZE kPage = jvmtest::strokePage();

class PageStrokeNativesTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    // Set before the first note is written, and to the same type that the file, the layer image
    // and the conversions use, so that all of them work with one page size.
    MACHINETYPE = kMachine;
    // Stroke 1 covers 300 to 400 and stroke 2 covers 900 to 1000 both ways, far enough apart for a
    // lasso to take one without the other. The last argument of pageInk is the stroke's number in
    // the page, by which the natives delete and control strokes.
    path_ = writeNote(drawnInk({pageInk({{300, 300}, {400, 400}}, 0, 1), pageInk({{900, 900}, {1000, 1000}}, 0, 2)}));
    // Gives the open page a main layer image; the fill pen test draws its outline into it.
    common_.init_layer_cimage("MAINLAYER", kMachine, 1000, true);
    // The Java object only borrows common_, a plain member of the fixture. It must not be released
    // through Java, which is why the freed-context case uses an object of its own.
    context_ = jvmtest::newNote(env_, static_cast<jlong>(reinterpret_cast<intptr_t>(&common_)));
  }

  std::string writeNote(const std::vector<TrailContainer>& strokes) {
    // The counter gives each note of a test its own name, so a second writeNote does not overwrite
    // path_.
    const std::string path = dir_.file("p" + std::to_string(count_++) + ".note");
    testsupport::EngineNotePage page;
    page.machineType = kMachine;
    page.strokes = strokes;
    EXPECT_TRUE(testsupport::writeEngineNote(path, page));
    return path;
  }
  jobject traildataList(std::vector<TrailContainer> trails) {
    // The page size is passed twice, so strokes go to Java in the same page pixels in which the
    // tests write them.
    return generate_jnitraildatas_by_trails(env_, kPage, kPage, trails, false, false, cv::Rect(), {});
  }
  jobject lasso(std::vector<cv::Point> outline) {
    std::vector<TrailContainer> one = {pageInk(std::move(outline))};
    // The converter works on lists, so a single outline is wrapped in one and taken out again.
    // This gives a JniTrailContainer, which the lasso natives take, where traildataList gives the
    // JniTrailData elements of the modifying natives.
    jobject list = generate_jnitrails_by_trails(env_, kPage, kPage, one, false, false, cv::Rect(), {});
    return listGet(list, 0);
  }
  jobject point(int x, int y) {
    jobject p = env_->NewObject(g_jni_point_class, g_jni_point_method_init, x, y);
    jvmtest::expectNoException(env_, "Point");
    return p;
  }
  jobject objectField(jobject o, const char* name, const char* signature) {
    jclass cls = env_->GetObjectClass(o);
    // The signature has to match the Java field exactly; otherwise GetFieldID returns null and
    // leaves an exception pending.
    jobject v = env_->GetObjectField(o, env_->GetFieldID(cls, name, signature));
    env_->DeleteLocalRef(cls);
    return v;
  }

  std::string path_;
  // gtest builds a new fixture object for each test, so strokes and images left in here do not
  // reach the next one.
  QvCommon common_;
  jobject context_ = nullptr;
  int count_ = 0;
};

// ---- Main paths --------------------------------------------------------------------

TEST_F(PageStrokeNativesTest, FilePageStrokesAreReadAndRewritten) {
  jobject all = jvmtest::callStaticObject(env_, "getFilePageTrails", "(Ljava/lang/String;I)Ljava/util/List;",
                                          js(path_), 1);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(2, listSize(all));

  // Replace the page's strokes by one new stroke.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "modifyPageTrailsFromFile", "(Ljava/lang/String;ILjava/util/List;)Z",
                                         js(path_), 1, traildataList({pageInk({{100, 100}, {200, 200}}, 0, 7)})));
  std::vector<TrailContainer> back = fileInk(path_);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(7, back[0].m_trailNumInPage);

  // Delete it and insert another on the main layer.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "modifyPageTrailsInFile",
                                         "(Ljava/lang/String;IILjava/util/List;Ljava/util/List;)Z", js(path_), 1, 0,
                                         intList({7}), traildataList({pageInk({{500, 500}, {600, 600}}, 0, 8)})));
  back = fileInk(path_);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(8, back[0].m_trailNumInPage);

  // Clean the main layer.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "cleanPageLayerFromFile", "(Ljava/lang/String;ILjava/lang/String;)Z",
                                         js(path_), 1, js("MAINLAYER")));
  EXPECT_TRUE(fileInk(path_).empty());
}

TEST_F(PageStrokeNativesTest, FilePageQueries) {
  // A null list is no error for this native, so false here is a real answer: the page has no
  // bitmap stroke. The table below skips the null list case for it for that reason.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "isFileContainBitmapTrail", "(Ljava/lang/String;Ljava/util/List;)Z",
                                          js(path_), nullptr));
  jobject rects = jvmtest::callStaticObject(env_, "fetchPageDisableRects", "(Ljava/lang/String;II)Ljava/util/List;",
                                            js(path_), 1, 1000);
  ASSERT_NE(nullptr, rects);
  EXPECT_EQ(0, listSize(rects));
  jobject boxes = jvmtest::callStaticObject(env_, "getFileTextboxInfo", "(Ljava/lang/String;)Ljava/util/List;",
                                            js(path_));
  ASSERT_NE(nullptr, boxes);
  EXPECT_EQ(0, listSize(boxes));
  // The outline is a closed square from 200 to 600. Stroke 1, from 300 to 400, lies inside; stroke
  // 2, from 900 to 1000, lies outside.
  jobject picked = jvmtest::callStaticObject(
      env_, "getSpecifyTrailsFromFile",
      "(Ljava/lang/String;ILjava/lang/String;Lcom/example/libpennibrix/JniTrailContainer;)Ljava/util/List;",
      js(path_), 1, js("MAINLAYER"), lasso({{200, 200}, {600, 200}, {600, 600}, {200, 600}, {200, 200}}));
  ASSERT_NE(nullptr, picked);
  const std::vector<TrailContainer> inside = generate_trails_by_jnitrails(env_, picked);
  ASSERT_EQ(1u, inside.size());
  EXPECT_EQ(1, inside[0].m_trailNumInPage);

  jobject rect = jvmtest::callStaticObject(env_, "getTrailsRealRect",
                                           "(IILjava/util/List;)Lcom/example/libpennibrix/JniRect;", kMachine, 1000,
                                           traildataList(drawnInk({pageInk({{300, 300}, {400, 400}})})));
  // The stroke spans 100 pixels both ways; the bound of 90 leaves room for rounding but catches an
  // empty rectangle.
  EXPECT_GT(jvmtest::intField(env_, rect, "arg2"), 90);
  // The plain ints here are 1000, then the machine type, then the page, while getTrailsRealRect
  // takes the machine type before 1000. Swapped values would still compile.
  jobject rendered = jvmtest::callStaticObject(env_, "renderPageTrails", "(Ljava/util/List;III)Ljava/util/List;",
                                               traildataList({pageInk({{300, 300}, {400, 400}})}), 1000, kMachine, 1);
  ASSERT_NE(nullptr, rendered);
  EXPECT_EQ(1, listSize(rendered));
}

TEST_F(PageStrokeNativesTest, DigestResizeSavesTheFileUnderItsLock) {
  // With a factor of 1 both strokes have to survive the rewrite; only their number is checked.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "digestPagesResize", "(Ljava/lang/String;F)Z", js(path_), 1.0f));
  EXPECT_EQ(2u, fileInk(path_).size());
}

TEST_F(PageStrokeNativesTest, GeometryStrokeFromADescription) {
  jobject points = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  listAdd(points, point(100, 100));
  listAdd(points, point(400, 100));
  jclass cls = env_->FindClass("com/example/libpennibrix/JniGeometryInfo");
  // NewObject passes its arguments through C varargs without conversion, so each literal needs the
  // type the Java constructor declares: 0.0 for a double, 0 for an int.
  jobject info = env_->NewObject(cls, g_jni_geometryinfo_method_init, 1, 0, 300, js("straightLine"), points,
                                 nullptr, 0, 0, 0.0);
  jvmtest::expectNoException(env_, "JniGeometryInfo");
  const char* sig = "(IIIILjava/lang/String;ILcom/example/libpennibrix/JniGeometryInfo;)"
                    "Lcom/example/libpennibrix/JniTrailData;";
  jobject trail = jvmtest::callStaticObject(env_, "generateGeometryTrail", sig, kMachine, 1000, 3, 1,
                                            js("MAINLAYER"), 12, info);
  ASSERT_NE(nullptr, trail);
  // The stroke number and the page number come back from the arguments 12 and 1, which shows that
  // neighbouring ints were not mixed up.
  EXPECT_EQ(12, jvmtest::intField(env_, trail, "m_trail_num_in_page"));
  EXPECT_EQ(1, jvmtest::intField(env_, trail, "page_num"));
  EXPECT_EQ(nullptr, jvmtest::callStaticObject(env_, "generateGeometryTrail", sig, kMachine, 1000, 3, 1,
                                               js("MAINLAYER"), 12, nullptr));
  env_->DeleteLocalRef(cls);
}

TEST_F(PageStrokeNativesTest, OpenPageQueriesAndTheLastStroke) {
  // On a page without strokes the object itself is still returned, with a null control stroke and
  // an empty list.
  jobject info = jvmtest::callObject(env_, context_, "getLastTrailInfo", "()Lcom/example/libpennibrix/JniLastTrailInfo;");
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(nullptr, objectField(info, "control_trail", "Lcom/example/libpennibrix/JniTrailContainer;"));
  EXPECT_EQ(0, listSize(objectField(info, "controlled_trails", "Ljava/util/List;")));

  common_.PAGETRAILS = {pageInk({{10, 10}, {20, 20}}, 0, 1), pageInk({{30, 30}, {40, 40}}, 0, 2)};
  // Status -1 takes stroke 2 out of the controlled strokes although the control stroke names it.
  common_.PAGETRAILS[1].m_trailStatus = -1;
  TrailContainer control = pageInk({}, 0, 3);
  control.penType = 4;
  // Of the three numbers only 1 is answered: 2 has status -1 and 9 has no stroke on the page. The
  // control stroke has to be pushed last, since the native looks at the last stroke.
  control.m_controlNums = {1, 2, 9};
  common_.PAGETRAILS.push_back(control);
  info = jvmtest::callObject(env_, context_, "getLastTrailInfo", "()Lcom/example/libpennibrix/JniLastTrailInfo;");
  ASSERT_NE(nullptr, objectField(info, "control_trail", "Lcom/example/libpennibrix/JniTrailContainer;"));
  const std::vector<TrailContainer> controlled =
      generate_trails_by_jnitrails(env_, objectField(info, "controlled_trails", "Ljava/util/List;"));
  ASSERT_EQ(1u, controlled.size());
  EXPECT_EQ(1, controlled[0].m_trailNumInPage);

  jobject page = jvmtest::callObject(env_, context_, "getCurPageTrails", "(Ljava/lang/String;)Ljava/util/List;",
                                     js(path_));
  // This list is not filtered: it counts both ink strokes, the one with status -1 included, and
  // the control stroke.
  EXPECT_EQ(3, listSize(page));
  jobject shapes = jvmtest::callObject(env_, context_, "getCurrentPageGeometryTrails",
                                       "(Ljava/lang/String;)Ljava/util/List;", js("MAINLAYER,BGLAYER"));
  EXPECT_EQ(0, listSize(shapes));
}

TEST_F(PageStrokeNativesTest, PartialEraserBookkeeping) {
  const char* sig = "(Ljava/lang/String;II)Z";
  // The calls share one context and differ in the layer number and the last argument. On layer 0
  // only the value 2 is answered with true; 1 and 7 are not.
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "askDeletedTrail", sig, js("app"), 0, 1));
  EXPECT_TRUE(jvmtest::callBoolean(env_, context_, "askDeletedTrail", sig, js("app"), 0, 2));
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "askDeletedTrail", sig, js("app"), 4, 0));
  // Still null after the refused layer 4, so none of the calls so far left an eraser image behind
  // in the context.
  EXPECT_EQ(nullptr, common_.TRAILERASERCIMAGE);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "askDeletedTrail", sig, js("app"), 0, 7));
}

TEST_F(PageStrokeNativesTest, FillPenOnTheOpenPage) {
  common_.PAGETRAILS = inkSquare(300, 300, 400, 1);
  // The outline is drawn into the layer image as well, so that image and stroke list agree before
  // the fill. The square runs from 300 to 700, and the point (500, 500) is its centre.
  redrawTrails(common_.MAINLAYERCIMAGE, common_.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  const char* sig = "(ILjava/lang/String;Landroid/graphics/Point;I)Z";
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "generateFillTrail", sig, 1, js("MAINLAYER"), point(500, 500), 90));
  // The fill is appended to the open page as a stroke of pen type 13 with the colour that was
  // passed in.
  EXPECT_EQ(13, common_.PAGETRAILS.back().penType);
  EXPECT_EQ(90, common_.PAGETRAILS.back().penColor);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "generateFillTrail", sig, 1, js("MAINLAYER"), nullptr, 90));
}

TEST_F(PageStrokeNativesTest, ModifyingTheOpenPageWritesOnlyForGeneratedStrokes) {
  // The open page starts as a copy of the file's strokes, so a difference between the two later
  // comes from the native alone.
  common_.PAGETRAILS = fileInk(path_);
  const std::string before = notetest::fileBytes(path_);
  const char* sig = "(Ljava/lang/String;IILjava/util/List;Ljava/util/List;)I";
  // The answer 0 means that only the strokes in memory changed: stroke 1 is gone there, while the
  // file keeps its bytes.
  EXPECT_EQ(0, jvmtest::callInt(env_, context_, "modifyPageTrailsInCache", sig, js(path_), 1, 0, intList({1}),
                                nullptr));
  EXPECT_EQ(1u, common_.PAGETRAILS.size());
  EXPECT_EQ(before, notetest::fileBytes(path_));
  // Layer number 4 is refused with -1, the value the table below expects as this native's failure.
  EXPECT_EQ(-1, jvmtest::callInt(env_, context_, "modifyPageTrailsInCache", sig, js(path_), 1, 4, intList({2}),
                                 nullptr));

  // A text box goes to the file at once.
  TextboxInfo box;
  box.full_text = "box";
  box.text_rect = cv::Rect(100, 100, 200, 80);
  TrailContainer t;
  ASSERT_TRUE(qv_trail_operate().generate_textbox_trail(common_.PAGETRAILS, kMachine, 1000, 3, t, 1, "MAINLAYER", 30,
                                                        box));
  // Set after the stroke is generated, so 20 is the number that has to come back from the file.
  t.m_trailNumInPage = 20;
  EXPECT_EQ(1, jvmtest::callInt(env_, context_, "modifyPageTrailsInCache", sig, js(path_), 1, 0, nullptr,
                                traildataList({t})));
  const std::vector<TrailContainer> written = fileInk(path_);
  // The file receives the open page, not just the new stroke: stroke 1 was removed in memory
  // earlier, so stroke 2 and the text box remain. Appending to the old file would have given
  // three.
  ASSERT_EQ(2u, written.size());
  EXPECT_TRUE(is_textboxtrail(written[1]));
  EXPECT_EQ(20, written[1].m_trailNumInPage);
}

TEST_F(PageStrokeNativesTest, MovingAPageShiftsItsStrokesUp) {
  const char* sig = "(Ljava/lang/String;III)Z";
  // get_shift_trails_rect needs an image of the page's size to measure the strokes. The image is
  // released by hand once both rectangles are taken, so no ASSERT_TRUE that may return early
  // should be added in between lightly.
  CIMAGE* scratch = kelvoCreateImage(kPage.width, kPage.height, 1, 255);
  std::vector<TrailContainer> before = fileInk(path_);
  const cv::Rect was = get_shift_trails_rect(before, scratch);
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "movePageTrails", sig, js(path_), 1, 10, 0));
  std::vector<TrailContainer> after = fileInk(path_);
  const cv::Rect now = get_shift_trails_rect(after, scratch);
  kelvoDestroyImage(scratch);
  // A positive first shift moves strokes up, so y falls by 10; one pixel of slack allows for
  // rounding between file and page coordinates.
  EXPECT_NEAR(was.y - 10, now.y, 1);
  EXPECT_NEAR(was.x, now.x, 1);

  // A page without strokes has nothing to move, and that counts as success.
  const std::string empty = writeNote({});
  EXPECT_TRUE(jvmtest::callBoolean(env_, context_, "movePageTrails", sig, js(empty), 1, 10, 0));
}

// A shift that would carry the strokes past the 16-bit page coordinates (or
// past int) is refused before it is applied, and the file stays as it was.
TEST_F(PageStrokeNativesTest, MovingAPagePastThePageCoordinatesIsRefused) {
  const char* sig = "(Ljava/lang/String;III)Z";
  const std::string bytes = notetest::fileBytes(path_);
  // INT_MAX and INT_MIN would overflow an int once added to a coordinate. 40000 fits an int, but
  // moving y = 300 up by it gives -39700, below the 16-bit minimum of -32768.
  for (const auto& [upDown, leftRight] : std::vector<std::pair<int, int>>{
           {INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {0, INT_MIN}, {40000, 0}, {0, -40000}}) {
    SCOPED_TRACE(testing::Message() << upDown << " " << leftRight);
    // A new capture for each pair, so a line logged for an earlier shift cannot satisfy the check
    // of a later one.
    testsupport::FileLogCapture log;
    EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "movePageTrails", sig, js(path_), 1, upDown, leftRight));
    EXPECT_TRUE(log.contains("page move out of range"));
    EXPECT_EQ(notetest::fileBytes(path_), bytes);
  }
}

// ---- Hostile input --------------------------------------------------------------------

enum Arg { kPath, kPageNo, kLayerName, kLayerNo, kTrailList, kIntList, kPoint, kLasso, kGeometry, kFloat, kInt, kText };
// The ways in which natives report failure; failureOf turns each into the check that is made on
// the answer.
enum Result { kBoolean, kInteger, kNullOrEmpty, kZeroRect };
using jvmtest::Bad;
const std::vector<jvmtest::BadCase> kCases = {
    {"null path", Bad::kNullPath},         {"empty path", Bad::kEmptyPath},     {"missing path", Bad::kMissingPath},
    {"hostile path", Bad::kHostilePath},   {"folder", Bad::kFolder},            {"random file", Bad::kRandomFile},
    {"page 0", Bad::kPage0},               {"page -1", Bad::kPageNegative},     {"page past end", Bad::kPagePastEnd},
    {"hostile name", Bad::kHostileText},   {"null list", Bad::kNullList},       {"null element", Bad::kNullElement},
    {"freed context", Bad::kFreedContext}, {"INT_MIN in every int", Bad::kIntMin},
    {"INT_MAX in every int", Bad::kIntMax},
};

// One row of the table. The entries of `args` have to follow the signature in order and number:
// failed() builds the jvalues from them alone, and JNI does not check them against the signature.
struct Native {
  const char* name;
  const char* signature;
  // Chooses between a call on the context and a static call, and decides whether the freed-context
  // case applies.
  bool instance;
  Result result;
  std::vector<Arg> args;
  // Cases the native does not treat as bad input (no such argument, or one
  // it has no reason to refuse).
  std::vector<Bad> skip;
};

const std::vector<Native>& natives() {
  // Built on the first call and kept, so the returned reference stays valid for the whole run.
  static const std::vector<Native> all = {
      {"movePageTrails", "(Ljava/lang/String;III)Z", true, kBoolean, {kPath, kPageNo, kInt, kInt}, {Bad::kHostileText}},
      {"getFilePageTrails", "(Ljava/lang/String;I)Ljava/util/List;", false, kNullOrEmpty, {kPath, kPageNo},
       {Bad::kHostileText}},
      {"getFilePageTextboxInfo", "(Ljava/lang/String;I)Ljava/util/List;", false, kNullOrEmpty, {kPath, kPageNo},
       {Bad::kHostileText}},
      {"fetchPageDisableRects", "(Ljava/lang/String;II)Ljava/util/List;", false, kNullOrEmpty,
       {kPath, kPageNo, kInt}, {Bad::kHostileText}},
      {"digestPagesResize", "(Ljava/lang/String;F)Z", false, kBoolean, {kPath, kFloat}, {Bad::kHostileText}},
      {"cleanPageLayerFromFile", "(Ljava/lang/String;ILjava/lang/String;)Z", false, kBoolean,
       {kPath, kPageNo, kLayerName}, {}},
      {"modifyPageTrailsFromFile", "(Ljava/lang/String;ILjava/util/List;)Z", false, kBoolean,
       {kPath, kPageNo, kTrailList}, {Bad::kHostileText}},
      {"modifyPageTrailsInFile", "(Ljava/lang/String;IILjava/util/List;Ljava/util/List;)Z", false, kBoolean,
       {kPath, kPageNo, kLayerNo, kIntList, kTrailList}, {Bad::kHostileText, Bad::kNullList}},
      {"modifyPageTrailsInCache", "(Ljava/lang/String;IILjava/util/List;Ljava/util/List;)I", true, kInteger,
       {kPath, kPageNo, kLayerNo, kIntList, kTrailList},
       // The open page's strokes change before the file is touched; only
       // generated strokes reach the file.
       {Bad::kHostileText, Bad::kNullList, Bad::kMissingPath, Bad::kHostilePath, Bad::kFolder, Bad::kRandomFile, Bad::kPage0, Bad::kPageNegative,
        Bad::kPagePastEnd}},
      {"getSpecifyTrailsFromFile",
       "(Ljava/lang/String;ILjava/lang/String;Lcom/example/libpennibrix/JniTrailContainer;)Ljava/util/List;", false,
       kNullOrEmpty, {kPath, kPageNo, kLayerName, kLasso}, {Bad::kHostileText}},
      {"isFileContainBitmapTrail", "(Ljava/lang/String;Ljava/util/List;)Z", false, kBoolean, {kPath, kIntList},
       {Bad::kHostileText, Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd, Bad::kNullList}},
      {"getTrailsRealRect", "(IILjava/util/List;)Lcom/example/libpennibrix/JniRect;", false, kZeroRect,
       {kInt, kInt, kTrailList}, {}},
      {"renderPageTrails", "(Ljava/util/List;III)Ljava/util/List;", false, kNullOrEmpty,
       {kTrailList, kInt, kInt, kPageNo}, {Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"generateGeometryTrail",
       "(IIIILjava/lang/String;ILcom/example/libpennibrix/JniGeometryInfo;)Lcom/example/libpennibrix/JniTrailData;",
       false, kNullOrEmpty, {kInt, kInt, kInt, kPageNo, kLayerName, kInt, kGeometry},
       {Bad::kHostileText, Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"getCurPageTrails", "(Ljava/lang/String;)Ljava/util/List;", true, kNullOrEmpty, {kPath}, {Bad::kHostileText}},
      {"getRegionTrails", "(Ljava/lang/String;)Ljava/util/List;", true, kNullOrEmpty, {kPath}, {Bad::kHostileText}},
      {"getCurrentPageGeometryTrails", "(Ljava/lang/String;)Ljava/util/List;", true, kNullOrEmpty, {kLayerName}, {}},
      {"loadRegionTextboxInfo", "()Ljava/util/List;", true, kNullOrEmpty, {}, {}},
      {"getCurPageTextboxInfo", "()Ljava/util/List;", true, kNullOrEmpty, {}, {}},
      {"loadRegionGeometryInfo", "()Ljava/util/List;", true, kNullOrEmpty, {}, {}},
      {"getLastTrailInfo", "()Lcom/example/libpennibrix/JniLastTrailInfo;", true, kNullOrEmpty, {}, {}},
      {"getSpecifyTrails", "(Ljava/lang/String;Lcom/example/libpennibrix/JniTrailContainer;)Ljava/util/List;", true,
       kNullOrEmpty, {kText, kLasso}, {}},
      {"getTextboxInfoByPoint", "(Ljava/lang/String;Landroid/graphics/Point;)Lcom/example/libpennibrix/JniTextboxInfo;",
       true, kNullOrEmpty, {kLayerName, kPoint}, {}},
      {"generateFillTrail", "(ILjava/lang/String;Landroid/graphics/Point;I)Z", true, kBoolean,
       {kPageNo, kLayerName, kPoint, kInt}, {Bad::kPage0, Bad::kPageNegative, Bad::kPagePastEnd}},
      {"askDeletedTrail", "(Ljava/lang/String;II)Z", true, kBoolean, {kText, kLayerNo, kInt}, {}},
  };
  return all;
}

jvmtest::FailureCheck failureOf(Result result) {
  // The zero rectangle leaves the switch by break, so its return below also gives the function a
  // result on every path.
  switch (result) {
    case kBoolean: return {jvmtest::Failure::kFalse};
    case kInteger: return {jvmtest::Failure::kInts, {-1}};
    case kNullOrEmpty: return {jvmtest::Failure::kNullOrEmptyList};
    case kZeroRect: break;
  }
  return {jvmtest::Failure::kZeroRect};
}

class PageStrokeBadInputTest : public PageStrokeNativesTest {
 protected:
  void SetUp() override {
    // The base creates the note and the context first; the random file comes on top as a path that
    // exists but holds no note.
    PageStrokeNativesTest::SetUp();
    random_ = dir_.file("random.note");
    jvmtest::writeRandomBytes(random_, 11);
  }

  // The int cases run for every native with an int parameter; those that
  // refuse page 0 must fail on them too, the others may take the values.
  bool mustFail(const Native& n, Bad c) { return !jvmtest::isIntCase(c) || applies(n, Bad::kPage0); }

  bool applies(const Native& n, Bad c) {
    // A skip entry wins over the arguments: isFileContainBitmapTrail has an int list but is not
    // tried with a null one.
    for (Bad s : n.skip) {
      if (s == c) return false;
    }
    auto has = [&](Arg a) { return std::find(n.args.begin(), n.args.end(), a) != n.args.end(); };
    if (jvmtest::isPathCase(c)) return has(kPath);
    if (jvmtest::isPageCase(c)) return has(kPageNo);
    // An int case touches every int argument at once, so one page, layer or plain int is enough to
    // run it.
    if (jvmtest::isIntCase(c)) return has(kPageNo) || has(kLayerNo) || has(kInt);
    if (c == Bad::kHostileText) return has(kLayerName) || has(kText);
    // These two cases also stand for the single objects: a lasso, point or geometry argument
    // becomes null in both.
    if (c == Bad::kNullList || c == Bad::kNullElement) {
      return has(kTrailList) || has(kIntList) || has(kLasso) || has(kGeometry) || has(kPoint);
    }
    if (c == Bad::kFreedContext) return n.instance;
    return false;
  }

  // Calls the native with the case's input; whether it answered its failure.
  bool failed(const Native& n, Bad c) {
    // Frees the local references of each call; without it those of all the pairs in the table
    // would pile up until the test returns.
    jvmtest::LocalFrame frame(env_, 128);
    // The hostile path mixes a parent folder, printf conversions and a line break, which would
    // show if a native used the path as a format string.
    const jvmtest::BadPaths paths = {dir_.file("missing.note"), dir_.path(), random_, dir_.file("../%s%n\n%x.note")};
    // The note has a single page, so 1 is the good number and 2 the first one past the end.
    const int page = jvmtest::badPage(c, 1, 2);
    const bool nullList = c == Bad::kNullList;
    std::vector<jvalue> values;
    for (Arg a : n.args) {
      // Zeroes the whole union, so no stray bytes are left beside a member narrower than the rest.
      jvalue v{};
      switch (a) {
        case kPath: v.l = jvmtest::badPathString(env_, c, path_, paths); break;
        case kPageNo: v.i = page; break;
        case kLayerName: v.l = c == Bad::kHostileText ? js("%s%n/../LAYER9") : js("MAINLAYER"); break;
        case kText: v.l = c == Bad::kHostileText ? js("%s%n%x") : js("app"); break;
        case kLayerNo: v.i = jvmtest::badInt(c, 0); break;
        // Outside the int cases every plain int is 1000, whatever its place in the signature.
        case kInt: v.i = jvmtest::badInt(c, 1000); break;
        case kFloat: v.f = 1.0f; break;
        case kTrailList:
          v.l = jvmtest::badList(env_, c, [&] { return traildataList({pageInk({{100, 100}, {200, 200}}, 0, 30)}); });
          break;
        case kIntList: v.l = jvmtest::badList(env_, c, [&] { return intList({1}); }); break;
        // A point has no elements, so the null-element case passes a null point too, just as for
        // the lasso below.
        case kPoint: v.l = nullList || c == Bad::kNullElement ? nullptr : point(500, 500); break;
        case kLasso:
          v.l = nullList || c == Bad::kNullElement ? nullptr : lasso({{200, 200}, {600, 200}, {600, 600}, {200, 200}});
          break;
        // Null in every case, so generateGeometryTrail is expected to return nothing whatever its
        // other arguments are.
        case kGeometry: v.l = nullptr; break;
      }
      values.push_back(v);
    }
    jobject receiver = context_;
    // Only the receiver changes in this case; all arguments stay good, so a failure can only come
    // from the freed context.
    if (n.instance && c == Bad::kFreedContext) receiver = jvmtest::freedNote(env_);
    // A null receiver selects the static call.
    return jvmtest::answersFailure(env_, n.instance ? receiver : nullptr, n.name, n.signature, values,
                                   failureOf(n.result));
  }

  std::string random_;
};

TEST_F(PageStrokeBadInputTest, EveryNativeAnswersItsFailureAndLeavesTheFilesAlone) {
  const std::string note = notetest::fileBytes(path_);
  const std::string random = notetest::fileBytes(random_);
  const int checked = jvmtest::runBadInputTable(
      natives(), kCases, [&](const Native& n, Bad c) { return applies(n, c); },
      [&](const Native& n, const jvmtest::BadCase& c) {
        // All pairs share common_, and modifyPageTrailsInCache or generateFillTrail may leave
        // strokes in it, so each pair starts with an empty open page.
        common_.PAGETRAILS.clear();
        const bool answer = failed(n, c.kind);
        // Compared after every single pair, so a file changed by one native is reported with that
        // native's name and case.
        EXPECT_EQ(note, notetest::fileBytes(path_)) << n.name << " with " << c.label;
        EXPECT_EQ(random, notetest::fileBytes(random_)) << n.name << " with " << c.label;
        return answer;
      },
      [&](const Native& n, Bad c) { return mustFail(n, c); });
  // Guards the table itself: if applies() came to reject nearly everything, the test would
  // otherwise pass with hardly a native called.
  EXPECT_GT(checked, 100);
}

}  // namespace
