// The stroke natives from Java as the note application drives them: strokes
// taken in, erased, selected with a lasso, lifted, shifted, undone, redone
// and cleared, and the page read back from the note file; the recognition
// input, the rectangles and the resets; and the failure results of every
// native on hostile arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qv_basic/qv_fileio.h"
#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/engine_test.h"
#include "support/handwriting_client.h"
#include "support/hostile_natives.h"
#include "support/native_support.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/stroke_replies.h"
#include "support/test_support.h"

namespace {

using jvmtest::callBoolean;
using jvmtest::callInt;
using jvmtest::callObject;
using jvmtest::callVoid;

// Slash-separated class name, the form JNI's FindClass takes; javaStroke looks up the static
// factory for Java strokes on this class.
constexpr const char* kLists = "com/example/libpennibrix/TrailContainerLists";
// Signature of getJniTrailContainer. The strings are the journal, the layer and the note path, the
// two ints the page and the long-press value; intake passes them in this order, and JNI does not
// check the arguments against the signature.
constexpr const char* kStrokeList =
    "(Ljava/util/List;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)Ljava/util/ArrayList;";
constexpr const char* kLassoInfo = "Lcom/example/libpennibrix/JniLassoInfo;";
// One signature for both refundNoteData and restoreNoteData: note path, page, layer and an int,
// answered by the same result class.
constexpr const char* kUndo = "(Ljava/lang/String;ILjava/lang/String;I)Lcom/example/libpennibrix/JniRefundRestoreResult;";
// Page size in pixels, 1404 by 1872. The strokes, the redraw size handed to Java and the area
// counted by inked all use it, so a change here has to suit the coordinates written out in the
// tests.
constexpr int W = 1404;
constexpr int H = 1872;

// Builds a native stroke for page 1. Pen type 1 is ordinary ink, 4 the lasso; colour 255 is white,
// which the tests use as an eraser. The writing application is set because getTrailContainer
// compares it with the name it is asked for and drops strokes of another one.
TrailContainer ink(std::vector<cv::Point> points, int penType = 1, int colour = 0) {
  TrailContainer t = testsupport::penStroke(std::move(points), W, H, penType, colour, 1, 300);
  t.pageNum = 1;
  t.writeAppName = "penniBrixNote";
  return t;
}

// Fixture that gives each test a Java note object, the native context behind it and a note without
// strokes on disk. The tests drive the natives through Java and then look straight into the
// context and the file, so a result is checked in the places it has to reach and not only by its
// return value.
class StrokeNativesTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    jvmtest::installHandwritingClient(env_);
    // A global reference, because the note has to stay valid from SetUp through the test to
    // TearDown, whatever happens to the local references made in between.
    note_ = env_->NewGlobalRef(
        jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;"));
    ASSERT_NE(note_, nullptr);
    // The Java note carries the address of its context as an integer. common_ is therefore the
    // very context the natives work on and not a copy: a field set here is seen by the next native
    // call.
    common_ = reinterpret_cast<QvCommon*>(static_cast<intptr_t>(jvmtest::notePointer(env_, note_)));
    ASSERT_TRUE(callBoolean(env_, note_, "noteInitProcess", "(I)Z", 4));
    MACHINETYPE = 4;
    // Replaces the system sync with a function that does nothing for the length of a test.
    // TearDown puts nullptr back so that the replacement does not outlast the fixture.
    qv_set_system_sync(&StrokeNativesTest::noSync);
    path_ = dir_.file("a.note");
    journal_ = dir_.file("journal/a.tmp");
    notetest::FixtureOptions options;
    // No strokes, titles or links, so that the sizes checked later count just what the test itself
    // took in.
    options.strokes = 0;
    options.titlesAndLinks = false;
    options.allLayers = false;
    notetest::buildFixtureNote(path_, options);
  }
  // The context is freed through the note, so that call comes before its reference is deleted. The
  // test with hostile arguments has already freed the context by then, which makes this a second
  // freeCommon on the same note.
  void TearDown() override {
    callVoid(env_, note_, "freeCommon", "()V");
    env_->DeleteGlobalRef(note_);
    deleteGlobalBinder(env_);
    qv_set_system_sync(nullptr);
    jvmtest::EngineTest::TearDown();
  }
  static void noSync() {}

  jstring js(const std::string& s) { return jvmtest::jstr(env_, s.c_str()); }
  // Mirrors a native stroke into Java. The points are flattened into x, y pairs: (100,100),
  // (300,120) becomes 100, 100, 300, 120. Only the fields passed below cross over; a status or
  // in-page number set on the native stroke is not handed to Java.
  jobject javaStroke(const TrailContainer& t) {
    std::vector<jint> xy;
    for (const cv::Point& p : t.m_points) xy.insert(xy.end(), {p.x, p.y});
    jintArray array = env_->NewIntArray(static_cast<jsize>(xy.size()));
    if (!xy.empty()) env_->SetIntArrayRegion(array, 0, static_cast<jsize>(xy.size()), xy.data());
    jclass lists = env_->FindClass(kLists);
    jmethodID make = env_->GetStaticMethodID(
        lists, "stroke", "([IIIIIIIIILjava/lang/String;)Lcom/example/libpennibrix/JniTrailContainer;");
    jobject stroke = env_->CallStaticObjectMethod(lists, make, array, t.penType, t.penColor, t.m_thickness, t.maxX,
                                                  t.maxY, t.pageNum, t.layer, t.m_drawVersion,
                                                  js(t.writeAppName));
    // Checked after each call, since JNI allows hardly any further call while an exception is
    // pending; without the check a failure would show up at some later, unrelated place.
    jvmtest::expectNoException(env_, "stroke");
    // The page the strokes are written on, as the application sets it.
    env_->CallVoidMethod(stroke, g_jni_trailcontainer_method_set_m_redraw_width, W);
    jvmtest::expectNoException(env_, "page width");
    env_->CallVoidMethod(stroke, g_jni_trailcontainer_method_set_m_redraw_height, H);
    jvmtest::expectNoException(env_, "page height");
    return stroke;
  }
  // Null items and objects of other classes are added as they are; the tests with hostile
  // arguments rely on this.
  jobject javaList(const std::vector<jobject>& items) {
    jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    for (jobject item : items) {
      env_->CallBooleanMethod(list, g_jni_list_method_add, item);
      jvmtest::expectNoException(env_, "add");
    }
    return list;
  }
  // The list must not be null, as JNI has no defined result for a call on a null object. Tests
  // that expect a null list compare the reference with nullptr instead.
  int size(jobject list) {
    const int n = env_->CallIntMethod(list, g_jni_list_method_size);
    jvmtest::expectNoException(env_, "size");
    return n;
  }
  // Strokes handed over by Java and taken in on MAINLAYER of page 1.
  jobject intake(const std::vector<TrailContainer>& strokes, int longPress = 0) {
    // Each stroke is turned into its Java object first and then handed over as one list. The tests
    // read the size of the returned list as the number of strokes taken: three for three strokes,
    // none after a failed load.
    std::vector<jobject> mirrors;
    for (const TrailContainer& t : strokes) mirrors.push_back(javaStroke(t));
    return callObject(env_, note_, "getJniTrailContainer", kStrokeList, javaList(mirrors), js(journal_),
                      js("MAINLAYER"), js(path_), 1, longPress);
  }
  // The lasso stroke around the rectangle, as Java hands it to the selection.
  jobject lassoAround(const cv::Rect& r, int layer = 0) {
    // A closed path of five points that ends where it starts. Rect(50, 50, 400, 600) gives
    // (50,50), (450,50), (450,650), (50,650), (50,50). Layer 0 goes with MAINLAYER; another number
    // makes the selection refuse with a layer mismatch.
    TrailContainer lasso = ink({r.tl(), {r.x + r.width, r.y}, r.br(), {r.x, r.y + r.height}, r.tl()}, 4);
    lasso.layer = layer;
    return javaStroke(lasso);
  }
  int lassoInfoInt(jobject info, const char* field) { return jvmtest::intField(env_, info, field); }
  // arg0 tells whether the lift worked. The info object also comes back for a refused lift, so a
  // non-null result alone proves nothing.
  bool lassoInfoSuccess(jobject info) {
    return env_->GetBooleanField(info, env_->GetFieldID(env_->GetObjectClass(info), "arg0", "Z")) == JNI_TRUE;
  }
  jobject lassoInfoList(jobject info) {
    return env_->GetObjectField(info, env_->GetFieldID(env_->GetObjectClass(info), "arg18", "Ljava/util/List;"));
  }
  // Lifts the current selection into the bitmap. The bitmap has to have the size of RECT_CV: one
  // that is a single pixel too narrow is refused. Convert type 0 is accepted, 2 is refused.
  jobject loadShift(jobject bitmap, int convertType) {
    return callObject(env_, note_, "loadShiftData", "(Landroid/graphics/Bitmap;I)Lcom/example/libpennibrix/JniLassoInfo;",
                      bitmap, convertType);
  }
  // Counts ink in the picture of the layer that the context holds in memory. It shows what is
  // drawn, which can differ from the stroke list in PAGETRAILS and from the file until those are
  // brought into line.
  int inked(const char* layer = "MAINLAYER") {
    return testsupport::inkedPixels(common_->determine_cimage(layer, 4, 1000), cv::Rect(0, 0, W, H));
  }
  // Marks the layer as changed, writes the context's page through QvfileChange instead of the Java
  // native, and reads it back from disk. EXPECT is used because ASSERT returns without a value and
  // so does not compile in a function that returns one.
  std::vector<TrailContainer> savedPage() {
    common_->change_layer_save_flag("MAINLAYER");
    EXPECT_TRUE(QvfileChange().save_note_page(common_, path_, 1, "MAINLAYER", common_->PAGETRAILS, 4, 1000, false));
    std::vector<TrailContainer> trails;
    EXPECT_EQ(QvfileLoad().get_page_trails(trails, path_, 1), 0);
    return trails;
  }
  bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  // Loads page 1 into the context, replacing the strokes held there. A false answer goes with
  // PAGE_LOAD_FAILED being set, and a later good load takes the flag away again.
  bool load() {
    return callBoolean(env_, note_, "loadCurrentLayers", "(Ljava/lang/String;ILjava/lang/String;)Z", js(path_), 1,
                       js("MAINLAYER"));
  }
  // Takes the journal as an argument because a successful save removes it, while a refused one has
  // to leave it: it may hold the only copy of the strokes on disk.
  bool save(const std::string& journal) {
    return callBoolean(env_, note_, "saveCurrentLayers", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Z)Z",
                       js(path_), 1, js("MAINLAYER"), js(journal), JNI_FALSE);
  }
  bool needSave() {
    return callBoolean(env_, note_, "isNeedSaveFile", "(Ljava/lang/String;II)Z", js(path_), 1, 0);
  }
  // A load of page 1 while the note ends in half of an append, as a reader
  // beside a writer of the note saw it: the load fails, the note is whole
  // again afterwards.
  void failedLoad() {
    // The whole note is kept in memory before the cut. Five bytes are taken off the end, so the
    // note must be longer than that, or the unsigned subtraction would wrap.
    const std::string whole = testsupport::readFile(path_);
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(whole.size() - 5)), 0);
    EXPECT_FALSE(load());
    // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
    // flushed and the file is closed before the next line reads it back.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << whole;
    ASSERT_TRUE(testsupport::readFile(path_) == whole);
  }
  // Reads the page from disk without saving first, unlike savedPage, so it shows what an earlier
  // save through the native left there.
  std::vector<TrailContainer> stored() {
    std::vector<TrailContainer> trails;
    EXPECT_EQ(QvfileLoad().get_page_trails(trails, path_, 1), 0);
    return trails;
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string journal_;
  jobject note_ = nullptr;
  // Belongs to the note and is released by freeCommon; the fixture never deletes it. Once the
  // context is freed this pointer must not be used.
  QvCommon* common_ = nullptr;
};

// The whole road of the note application, read back from the file at the end.
TEST_F(StrokeNativesTest, WritingErasingLassoShiftUndoRedoAndClearReachTheFile) {
  jvmtest::LocalFrame frame(env_, 256);
  // Three strokes written.
  jobject taken = intake({ink({{100, 100}, {300, 120}}), ink({{100, 500}, {300, 520}}), ink({{800, 1500}, {1000, 1520}})});
  ASSERT_EQ(3, size(taken));
  ASSERT_EQ(3u, common_->PAGETRAILS.size());
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), common_->REFRESH_RECT);
  // No save has run yet: the intake itself writes the strokes to the journal, so they are on disk
  // before they reach the note.
  EXPECT_TRUE(exists(journal_));
  EXPECT_FALSE(callBoolean(env_, note_, "checkPageTrailsEmpty", "()Z"));
  jobject last = callObject(env_, note_, "getLastTrailRect", "()Lcom/example/libpennibrix/JniRect;");
  ASSERT_NE(last, nullptr);
  // arg0 to arg3 are x, y, width and height. The third stroke runs from x 800 to 1000 and from y
  // 1500, so a width above 100 and a top above 1400 fit it and leave room for the pen's thickness.
  // The tops of the first two, near 100 and 500, would fail.
  EXPECT_GT(jvmtest::intField(env_, last, "arg2"), 100);
  EXPECT_GT(jvmtest::intField(env_, last, "arg1"), 1400);

  // The third erased by a line eraser across it.
  jobject erased = intake({ink({{900, 1400}, {900, 1650}}, 1, 255)});
  // The eraser is an ordinary pen stroke in white, drawn down x 900 from y 1400 to 1650, and so
  // crosses the third stroke near its middle. One stroke was handed in and one entry comes back.
  EXPECT_EQ(1, size(erased));
  // The eraser cut the third stroke: it is hidden and its pieces stay.
  EXPECT_LT(common_->PAGETRAILS[2].m_trailStatus, 0);
  // Three strokes and the eraser make four at most, so a size above four shows that at least one
  // cut piece was added.
  EXPECT_GT(common_->PAGETRAILS.size(), 4u);

  // The first two selected with a lasso, lifted into a bitmap and moved.
  ASSERT_TRUE(callBoolean(env_, note_, "lassoTrailsByTrail", "(Ljava/lang/String;Lcom/example/libpennibrix/JniTrailContainer;)Z",
                          js("MAINLAYER"), lassoAround(cv::Rect(50, 50, 400, 600))));
  // The lasso covers x 50 to 450 and y 50 to 650. Both short strokes lie inside it; what is left
  // of the third one, near y 1500, lies outside.
  EXPECT_EQ(2u, common_->REGIONALTRAILS.size());
  EXPECT_TRUE(common_->LASSO_TRAIL.m_controlNums.empty());
  jobject body = callObject(env_, note_, "getShiftBodyPosition", "()Lcom/example/libpennibrix/JniRect;");
  const int bw = jvmtest::intField(env_, body, "arg2");
  const int bh = jvmtest::intField(env_, body, "arg3");
  ASSERT_GT(bw, 0);
  // The bitmap is sized from RECT_CV and the move below from bw and bh, so the two have to agree
  // before either is used.
  ASSERT_EQ(common_->RECT_CV.width, bw);
  // Counted before the lift, because loadShift takes the selected strokes off the layer's picture.
  const int before = inked();
  jobject bitmap = jvmtest::newBitmap(env_, common_->RECT_CV.width, common_->RECT_CV.height);
  jobject info = loadShift(bitmap, 0);
  ASSERT_TRUE(lassoInfoSuccess(info));
  EXPECT_EQ(2, lassoInfoInt(info, "arg17"));
  EXPECT_EQ(2, size(lassoInfoList(info)));
  EXPECT_LT(inked(), before) << "the selection left its layer";
  EXPECT_EQ(0, jvmtest::bitmapLockCount(env_, bitmap));
  const cv::Mat lifted = jvmtest::bitmapRgba(env_, bitmap);
  // A first channel that is 255 throughout has a mean of exactly 255, so any lower mean shows that
  // at least one pixel is darker.
  EXPECT_LT(cv::mean(lifted)[0], 255.0) << "the lifted strokes are in the bitmap";
  jclass opClass = env_->FindClass("com/example/libpennibrix/JniOperateTrails");
  jobject op = env_->NewObject(opClass, env_->GetMethodID(opClass, "<init>", "()V"));
  // The field signature is fixed to I, so this helper suits int fields only; the two string fields
  // above are set by hand.
  auto setInt = [&](const char* name, int v) { env_->SetIntField(op, env_->GetFieldID(opClass, name, "I"), v); };
  env_->SetObjectField(op, env_->GetFieldID(opClass, "sFilePath", "Ljava/lang/String;"), js(path_));
  env_->SetObjectField(op, env_->GetFieldID(opClass, "slayer", "Ljava/lang/String;"), js("MAINLAYER"));
  setInt("ipage", 1);
  setInt("operation", 1);
  setInt("rectx", 600);
  setInt("recty", 700);
  // The target keeps the width and height of the lifted body and names a new corner at 600, 700,
  // which asks for a move without a change of size.
  setInt("rectwidth", bw);
  setInt("rectheight", bh);
  EXPECT_TRUE(callBoolean(env_, note_, "operateTrails", "(Lcom/example/libpennibrix/JniOperateTrails;)Z", op));
  // Ends the move and drops the selection, so it comes after operateTrails.
  EXPECT_TRUE(callBoolean(env_, note_, "endShift", "()Z"));
  EXPECT_TRUE(common_->REGIONALTRAILS.empty());
  // A copy and not a reference, since undo and redo change PAGETRAILS before the comparison
  // further down.
  const std::vector<TrailContainer> moved = common_->PAGETRAILS;

  // Undo and redo of the move, each counted.
  const int steps = common_->UNSAVED_STEPS;
  jobject undone = callObject(env_, note_, "refundNoteData", kUndo, js(path_), 1, js("MAINLAYER"), 1);
  ASSERT_NE(undone, nullptr);
  EXPECT_TRUE(env_->GetBooleanField(undone, env_->GetFieldID(env_->GetObjectClass(undone), "arg0", "Z")));
  // An arg1 of -1 is the answer of an undo that found nothing to take back, so any other value
  // shows that a step was undone. arg0 alone cannot tell, as it is true in both cases.
  EXPECT_NE(-1, jvmtest::intField(env_, undone, "arg1"));
  jobject redone = callObject(env_, note_, "restoreNoteData", kUndo, js(path_), 1, js("MAINLAYER"), 1);
  ASSERT_NE(redone, nullptr);
  // Undo does not count backwards: it is one more change to be saved, and so is redo. Starting
  // from steps, the two make steps + 2.
  EXPECT_EQ(steps + 2, common_->UNSAVED_STEPS);
  EXPECT_EQ(moved.size(), common_->PAGETRAILS.size());

  // The page as the file holds it after a save: the moved strokes live.
  std::vector<TrailContainer> stored = savedPage();
  int storedLive = 0;
  // Adds one for each stroke that is not deleted, is ordinary ink and is not white, which leaves
  // out the lasso and the eraser. Pieces of the cut stroke may count too, so the check below is a
  // lower bound of two and not an equality.
  for (const TrailContainer& t : stored) storedLive += t.m_trailStatus >= 0 && t.penType == 1 && t.penColor != 255;
  EXPECT_GE(storedLive, 2);

  // Cleared: nothing live is left, in the context and in the file.
  EXPECT_EQ(0, callInt(env_, note_, "cleanScreen", "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)I",
                       js(path_), js(journal_), 1, js("MAINLAYER")));
  EXPECT_EQ(0, inked());
  EXPECT_TRUE(callBoolean(env_, note_, "checkPageTrailsEmpty", "()Z"));
  // cleanScreen has three answers: 0 when it cleared something, 1 when the layer held nothing to
  // clear, and -1 on failure. Callers must not read every non-zero value as an error.
  EXPECT_EQ(1, callInt(env_, note_, "cleanScreen", "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)I",
                       js(path_), js(journal_), 1, js("MAINLAYER")))
      << "nothing left to clear";
  stored = savedPage();
  for (const TrailContainer& t : stored) {
    if (t.penType == 1 && t.penColor != 255) EXPECT_LT(t.m_trailStatus, 0);
  }
  EXPECT_TRUE(callBoolean(env_, note_, "clearUndoRedo", "()Z"));
  EXPECT_TRUE(common_->REFUNDLIST.empty());
  EXPECT_TRUE(common_->RESTORELIST.empty());
}

TEST_F(StrokeNativesTest, StrokesFromTheHandwritingClient) {
  jvmtest::LocalFrame frame(env_, 64);
  const char* sig = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)Ljava/util/ArrayList;";
  for (const std::string& part : jvmtest::strokeReplies(ink({{100, 100}, {300, 120}}), 1)) {
    jvmtest::queueClientReply(env_, "queueStrokeReply", part);
  }
  // The reply carries a stroke written by penniBrixNote, while the first string asks for those of
  // keyboard. The answer is an empty list and not null, as nothing has failed.
  jobject keyboard = callObject(env_, note_, "getTrailContainer", sig, js("keyboard"), js(journal_), js("MAINLAYER"),
                                js(path_), 1, 0);
  EXPECT_EQ(0, size(keyboard)) << "strokes of another application are dropped";
  // The same stroke is queued afresh for the second call, which differs from the first in the
  // application name alone and now gets the stroke.
  for (const std::string& part : jvmtest::strokeReplies(ink({{100, 100}, {300, 120}}), 1)) {
    jvmtest::queueClientReply(env_, "queueStrokeReply", part);
  }
  jobject list = callObject(env_, note_, "getTrailContainer", sig, js("penniBrixNote"), js(journal_),
                            js("MAINLAYER"), js(path_), 1, 0);
  ASSERT_EQ(1, size(list));
  EXPECT_EQ(1u, common_->PAGETRAILS.size());
  EXPECT_GT(inked(), 0);
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), common_->REFRESH_RECT);
}

// A context whose page load failed holds no page: the intake takes no
// stroke into it, and a save neither writes it nor takes it for a page
// without changes, so the journal of earlier strokes stays. The next good
// load makes the context usable again.
TEST_F(StrokeNativesTest, NothingIsTakenInOrSavedAfterAFailedLoad) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string earlier = dir_.file("journal/earlier.tmp");
  // The journal is written directly and not by an intake, so there is a file to lose although no
  // stroke has gone through the natives.
  ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(common_, path_, 1, {ink({{500, 500}, {700, 520}})}, earlier));
  const std::string sound = testsupport::readFile(path_);
  failedLoad();
  EXPECT_TRUE(common_->PAGE_LOAD_FAILED);
  EXPECT_EQ(0, size(intake({ink({{100, 100}, {300, 120}})})));
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  EXPECT_EQ(0, inked());
  EXPECT_FALSE(exists(journal_));
  // Nothing is counted as unsaved, so no save is asked for. The save below still answers false and
  // not true: a context without a page must not be mistaken for a page without changes, or the
  // journal would be removed.
  EXPECT_FALSE(needSave());
  EXPECT_FALSE(save(earlier));
  EXPECT_TRUE(exists(earlier));
  // A stroke that reached the context another way is not saved either.
  common_->PAGETRAILS.push_back(ink({{100, 900}, {300, 920}}));
  common_->change_layer_save_flag("MAINLAYER");
  // Together with the layer flag this is set by hand, so that the save has a change to write and
  // is turned away for the failed load and not for want of changes.
  common_->UNSAVED_STEPS = 1;
  EXPECT_TRUE(needSave());
  EXPECT_FALSE(save(earlier));
  EXPECT_TRUE(exists(earlier));
  // The step stays counted, so the change is still known to be unsaved after the refusal.
  EXPECT_EQ(1, common_->UNSAVED_STEPS);
  EXPECT_TRUE(testsupport::readFile(path_) == sound) << "the note changed";
  // A good load: strokes are taken in and saved again.
  ASSERT_TRUE(load());
  EXPECT_FALSE(common_->PAGE_LOAD_FAILED);
  ASSERT_EQ(1, size(intake({ink({{100, 100}, {300, 120}})})));
  ASSERT_TRUE(save(journal_));
  EXPECT_FALSE(exists(journal_));
  // One stroke only: the good load replaced the stroke pushed in by hand, and the strokes of the
  // earlier journal were not mixed into the page.
  EXPECT_EQ(stored().size(), 1u);
}

// A stroke saved, a failed load, a second stroke and a save: the page on
// disk keeps the first stroke, the second is refused rather than reported
// saved, and a good load takes it.
TEST_F(StrokeNativesTest, AFailedLoadBetweenTwoSavesKeepsTheSavedPage) {
  jvmtest::LocalFrame frame(env_, 128);
  ASSERT_TRUE(load());
  ASSERT_EQ(1, size(intake({ink({{100, 100}, {300, 120}})})));
  ASSERT_TRUE(needSave());
  ASSERT_TRUE(save(journal_));
  ASSERT_EQ(stored().size(), 1u);
  const std::string saved = testsupport::readFile(path_);
  failedLoad();
  EXPECT_EQ(0, size(intake({ink({{100, 500}, {300, 520}})})));
  EXPECT_FALSE(save(journal_));
  EXPECT_TRUE(testsupport::readFile(path_) == saved) << "the saved page was written over";
  ASSERT_TRUE(load());
  // The load brings back the saved stroke from disk; the refused second one is not there. Taking
  // it in again then makes the two strokes expected in the file.
  ASSERT_EQ(common_->PAGETRAILS.size(), 1u);
  ASSERT_EQ(1, size(intake({ink({{100, 500}, {300, 520}})})));
  ASSERT_TRUE(save(journal_));
  EXPECT_EQ(stored().size(), 2u);
}

// The one-thread road of a note whose load met it moved away (another
// process defragmenting it): the stroke drawn next is not taken in, and the
// save answers false and keeps the journal of the strokes before it.
TEST_F(StrokeNativesTest, ALoadThatMeetsTheNoteAwayKeepsTheJournal) {
  jvmtest::LocalFrame frame(env_, 128);
  // A good load comes first, so the context does hold a page when the next load fails. The
  // refusals below then rest on the failure and not on a context that never had a page.
  ASSERT_TRUE(load());
  const std::string earlier = dir_.file("journal/earlier.tmp");
  ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(common_, path_, 1, {ink({{500, 500}, {700, 520}})}, earlier));
  const std::string sound = testsupport::readFile(path_);
  const std::string away = path_ + ".away";
  ASSERT_EQ(std::rename(path_.c_str(), away.c_str()), 0);
  EXPECT_FALSE(load());
  // The note is put back before anything is tried, so the intake and the save are refused for the
  // failed load they remember and not because the file is absent.
  ASSERT_EQ(std::rename(away.c_str(), path_.c_str()), 0);
  EXPECT_TRUE(common_->PAGE_LOAD_FAILED);
  EXPECT_EQ(0, size(intake({ink({{100, 100}, {300, 120}})})));
  EXPECT_FALSE(save(earlier));
  EXPECT_TRUE(exists(earlier));
  EXPECT_TRUE(testsupport::readFile(path_) == sound) << "the note changed";
  ASSERT_TRUE(load());
  EXPECT_FALSE(common_->PAGE_LOAD_FAILED);
}

// A note of two pages (page 1 with 3 strokes, page 2 with 12) whose context
// holds page 1 when a load of another page fails: each way a load can fail
// against each native that writes the context's page, strokes or layers into
// the note. Every writer answers its failure and the note keeps its bytes.
struct FailedLoad {
  // Becomes the suffix of the test name, for which GoogleTest accepts letters, digits and
  // underscores only.
  const char* name;
  // Fails a load of the context, leaving the note as it was.
  std::function<void(class FailedLoadTest&)> fail;
};
// Found by GoogleTest through argument-dependent lookup; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const FailedLoad& load, std::ostream* out) { *out << load.name; }

// Adds a second note, two_, beside the empty one of the base fixture. loadTwo, restore and two_
// are public because the lambdas in the parameter list work on the fixture from outside the class.
class FailedLoadTest : public StrokeNativesTest, public ::testing::WithParamInterface<FailedLoad> {
 protected:
  void SetUp() override {
    // The base runs first, since it creates the Java note and the context that the tests of this
    // class load two_ into.
    StrokeNativesTest::SetUp();
    notetest::FixtureOptions options;
    options.pages = 2;
    options.firstPageStrokes = 3;
    options.titlesAndLinks = false;
    notetest::buildFixtureNote(two_, options);
  }

 public:
  // Both layers are asked for by default. The cases make it fail by an empty path, an empty layer
  // list, a missing or cut file, or a page the note does not have.
  bool loadTwo(const std::string& path, int page, const char* layers = "MAINLAYER,LAYER1") {
    return callBoolean(env_, note_, "loadCurrentLayers", "(Ljava/lang/String;ILjava/lang/String;)Z", js(path), page,
                       js(layers));
  }
  // The note put back byte for byte after a failure that changed it.
  void restore(const std::string& whole) {
    ASSERT_TRUE(qv_write_file(two_, whole.data(), whole.size(), false));
    ASSERT_TRUE(testsupport::readFile(two_) == whole);
  }
  jobject textBoxList() {
    TextboxInfo box;
    box.full_text = "box";
    box.text_rect = cv::Rect(100, 100, 200, 80);
    TrailContainer t;
    // The text box is generated against a copy of the page, so building the argument leaves the
    // context's strokes alone and cannot disturb what the writers are tested on.
    std::vector<TrailContainer> page = common_->PAGETRAILS;
    EXPECT_TRUE(qv_trail_operate().generate_textbox_trail(page, 4, 1000, 3, t, 2, "MAINLAYER", 30, box));
    t.m_trailNumInPage = 40;
    const CIMAGESIZE size{W, H};
    std::vector<TrailContainer> one = {t};
    return generate_jnitraildatas_by_trails(env_, size, size, one, false, false, cv::Rect(), {});
  }

  // Initialised from dir_, which is possible because the base class is fully constructed before
  // the members of this one.
  std::string two_ = dir_.file("two.note");
};

TEST_P(FailedLoadTest, NoWriterWritesTheContextAfterAFailedLoad) {
  jvmtest::LocalFrame frame(env_, 256);
  ASSERT_TRUE(loadTwo(two_, 1));
  ASSERT_EQ(common_->PAGETRAILS.size(), 3u);
  const std::string earlier = dir_.file("journal/earlier.tmp");
  ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(common_, two_, 2, {ink({{500, 500}, {700, 520}})}, earlier));
  const std::string sound = testsupport::readFile(two_);
  // An ASSERT inside the lambda leaves only the lambda and the test goes on, so the next line
  // checks again that the note has its bytes back.
  GetParam().fail(*this);
  ASSERT_TRUE(testsupport::readFile(two_) == sound);
  EXPECT_TRUE(common_->PAGE_LOAD_FAILED);

  const std::string cleanJournal = dir_.file("journal/clean.tmp");
  struct Writer {
    const char* name;
    // Brings the different answers down to one question: the boolean natives fail with false, the
    // int ones with -1. Any other int counts as a success, and a success is what this test must
    // not see.
    std::function<bool()> succeeded;
  };
  // Each writer is aimed at page 2, the page most of the failed loads asked for, while the context
  // was last filled from page 1. A writer that went ahead could put the wrong strokes there.
  const Writer writers[] = {
      {"saveCurrentLayers",
       [&] {
         return callBoolean(env_, note_, "saveCurrentLayers",
                            "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Z)Z", js(two_), 2,
                            js("MAINLAYER,LAYER1"), js(earlier), JNI_FALSE);
       }},
      {"modifyPageTrailsInCache",
       [&] {
         return callInt(env_, note_, "modifyPageTrailsInCache",
                        "(Ljava/lang/String;IILjava/util/List;Ljava/util/List;)I", js(two_), 2, 0, nullptr,
                        textBoxList()) != -1;
       }},
      {"setAsTitle",
       [&] {
         // The rectangle and the layer of a selection are set by hand, so that setAsTitle has
         // something to work with and its refusal comes from the failed load.
         common_->SHADOW_RECT_CV = cv::Rect(100, 100, 300, 200);
         common_->REGIONALLAYER = "MAINLAYER";
         return callBoolean(env_, note_, "setAsTitle", "(Ljava/lang/String;III)Z", js(two_), 2, 1, 0);
       }},
      {"removeLayer",
       [&] {
         return callBoolean(env_, note_, "removeLayer", "(Ljava/lang/String;ILjava/lang/String;)Z", js(two_), 2,
                            js("LAYER1"));
       }},
      {"cleanScreen",
       [&] {
         // Uses a journal of its own, so the check after the loop can tell that the refused
         // clearing wrote none.
         return callInt(env_, note_, "cleanScreen", "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)I",
                        js(two_), js(cleanJournal), 2, js("MAINLAYER")) != -1;
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    EXPECT_FALSE(writer.succeeded());
    EXPECT_FALSE(env_->ExceptionCheck());
    // Clears a pending exception after reporting it, so that one writer's failure does not spoil
    // the calls of the next.
    env_->ExceptionClear();
    EXPECT_TRUE(testsupport::readFile(two_) == sound) << "the note changed";
    // Puts the sound bytes back even if a writer changed them, so each writer is judged on its
    // own.
    restore(sound);
  }
  EXPECT_TRUE(exists(earlier)) << "the journal went";
  EXPECT_FALSE(exists(cleanJournal));
  // A good load of page 2 gives its own 12 strokes.
  ASSERT_TRUE(loadTwo(two_, 2));
  EXPECT_FALSE(common_->PAGE_LOAD_FAILED);
  // Page 1 has 3 strokes and page 2 has 12, so the count alone tells which page the context now
  // holds.
  EXPECT_EQ(common_->PAGETRAILS.size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, FailedLoadTest,
    ::testing::Values(
        FailedLoad{"NoPath", [](FailedLoadTest& t) { EXPECT_FALSE(t.loadTwo("", 2)); }},
        FailedLoad{"NoteMovedAway",
                   [](FailedLoadTest& t) {
                     const std::string away = t.two_ + ".away";
                     ASSERT_EQ(std::rename(t.two_.c_str(), away.c_str()), 0);
                     EXPECT_FALSE(t.loadTwo(t.two_, 2));
                     ASSERT_EQ(std::rename(away.c_str(), t.two_.c_str()), 0);
                   }},
        FailedLoad{"NoLayers", [](FailedLoadTest& t) { EXPECT_FALSE(t.loadTwo(t.two_, 2, "")); }},
        FailedLoad{"CutTail",
                   [](FailedLoadTest& t) {
                     const std::string whole = testsupport::readFile(t.two_);
                     // Cuts the last five bytes off, as failedLoad does for the other note;
                     // restore then writes the kept bytes back and compares them.
                     ASSERT_EQ(truncate(t.two_.c_str(), static_cast<off_t>(whole.size() - 5)), 0);
                     EXPECT_FALSE(t.loadTwo(t.two_, 2));
                     t.restore(whole);
                   }},
        FailedLoad{"MissingPage", [](FailedLoadTest& t) { EXPECT_FALSE(t.loadTwo(t.two_, 3)); }}),
    [](const ::testing::TestParamInfo<FailedLoad>& info) { return std::string(info.param.name); });

TEST_F(StrokeNativesTest, RecognitionInputOfContextListsAndFile) {
  jvmtest::LocalFrame frame(env_, 256);
  const char* fromTrails = "(Ljava/util/List;II)Ljava/util/ArrayList;";
  jobject given = javaList({javaStroke(ink({{100, 100}, {300, 120}, {500, 140}, {700, 160}}))});
  EXPECT_GE(size(callObject(env_, note_, "getRecognDataFromTrails", fromTrails, given, W, H)), 3);
  {
    testsupport::FileLogCapture log;
    // A null list gives an empty result and one log line, so the caller can go on without a null
    // check.
    EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataFromTrails", fromTrails, nullptr, W, H)));
    EXPECT_EQ(1, log.count("getRecognDataFromTrails jni_trails is null"));
  }
  intake({ink({{100, 100}, {300, 120}})});
  common_->REGIONALTRAILS = common_->PAGETRAILS;
  EXPECT_EQ(3, size(callObject(env_, note_, "getRecognDataPointerEvent", "()Ljava/util/ArrayList;")));
  EXPECT_EQ(1u, common_->PAGETRAILS.size()) << "the selection's points leave the page as it was";
  // Leaving out the newest of one stroke gives nothing and empties the page.
  EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataPointerEventWithoutFile", "(I)Ljava/util/ArrayList;", 1)));
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  {
    testsupport::FileLogCapture log;
    // The call before this one emptied the page, so this one meets no strokes at all, which is
    // logged as a case of its own.
    EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataPointerEventWithoutFile", "(I)Ljava/util/ArrayList;", 0)));
    EXPECT_EQ(1, log.count("not page trails"));
  }
  // A file page with every kind of stroke: only live MAINLAYER ink goes to recognition.
  const std::string full = dir_.file("full.note");
  notetest::FixtureOptions options;
  notetest::buildFixtureNote(full, options);
  std::vector<TrailContainer> page;
  ASSERT_EQ(QvfileLoad().get_page_trails(page, full, 1), 0);
  // Deleted strokes are dropped before counting, so the expected number covers live strokes only.
  delete_trails(page, true);
  int expected = 0;
  for (const TrailContainer& t : page) expected += t.layer == 0 && is_need_recognize_trail(t);
  jobject fromFile = callObject(env_, note_, "getRecognDataPointerEventWithFile", "(Ljava/lang/String;IZ)Ljava/util/ArrayList;",
                                js(full), 1, JNI_TRUE);
  EXPECT_EQ(expected, size(fromFile));
  // Keeps the comparison above from passing with zero on both sides.
  EXPECT_GT(expected, 0);
}

TEST_F(StrokeNativesTest, RectanglesAndResets) {
  jvmtest::LocalFrame frame(env_, 64);
  // Without any stroke the answer is null and not a zero rectangle, unlike getRegionTrailRect
  // below.
  EXPECT_EQ(nullptr, callObject(env_, note_, "getLastTrailRect", "()Lcom/example/libpennibrix/JniRect;"));
  // A lasso stroke without points: a zero rectangle at minus the offset.
  common_->OFFSET_X = 7;
  common_->OFFSET_Y = 9;
  jobject region = callObject(env_, note_, "getRegionTrailRect", "()Lcom/example/libpennibrix/JniRect;");
  // The offset is subtracted from the rectangle's corner: 0 - 7 gives -7 and 0 - 9 gives -9, while
  // the size stays 0.
  EXPECT_EQ(-7, jvmtest::intField(env_, region, "arg0"));
  EXPECT_EQ(-9, jvmtest::intField(env_, region, "arg1"));
  EXPECT_EQ(0, jvmtest::intField(env_, region, "arg2"));
  // Lasso strokes, deleted strokes and white strokes are no ink.
  TrailContainer lasso = ink({{10, 10}, {20, 20}}, 4);
  TrailContainer gone = ink({{10, 10}, {20, 20}});
  gone.m_trailStatus = -1;
  TrailContainer white = ink({{10, 10}, {20, 20}}, 1, 255);
  // Each of the three fails the check for ink for a different reason: pen type 4, a negative
  // status, colour 255. The plain stroke added next is enough to turn the answer round.
  common_->PAGETRAILS = {lasso, gone, white};
  EXPECT_TRUE(callBoolean(env_, note_, "checkPageTrailsEmpty", "()Z"));
  common_->PAGETRAILS.push_back(ink({{10, 10}, {20, 20}}));
  EXPECT_FALSE(callBoolean(env_, note_, "checkPageTrailsEmpty", "()Z"));
  EXPECT_TRUE(callBoolean(env_, note_, "clearPageTrails", "()Z"));
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  intake({ink({{100, 100}, {300, 120}})});
  ASSERT_GT(inked(), 0);
  // Takes neither a path nor a journal; it empties the stroke list and the layer's picture in the
  // context.
  callVoid(env_, note_, "cleanScreenForWord", "()V");
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  EXPECT_EQ(0, inked());
}

TEST_F(StrokeNativesTest, SelectionRefusalsAndLiftFailures) {
  jvmtest::LocalFrame frame(env_, 256);
  const char* byTrail = "(Ljava/lang/String;Lcom/example/libpennibrix/JniTrailContainer;)Z";
  intake({ink({{100, 100}, {300, 120}}), ink({{100, 500}, {300, 520}})});
  {
    testsupport::FileLogCapture log;
    EXPECT_FALSE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, js("MAINLAYER"),
                             lassoAround(cv::Rect(50, 50, 400, 600), 1)));
    EXPECT_EQ(1, log.count("layer mismatch"));
    EXPECT_FALSE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, js("MAINLAYER"), nullptr));
    EXPECT_EQ(1, log.count("jni_trail_container is null"));
  }
  // This lasso ends at y 250, so it holds the stroke at y 100 and leaves out the one at y 500: one
  // stroke is selected.
  ASSERT_TRUE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, js("MAINLAYER"),
                          lassoAround(cv::Rect(50, 50, 400, 200))));
  ASSERT_EQ(1u, common_->REGIONALTRAILS.size());
  {
    testsupport::FileLogCapture log;
    EXPECT_FALSE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, js("MAINLAYER"),
                             lassoAround(cv::Rect(900, 1500, 100, 100))));
    EXPECT_EQ(1, log.count("no trails selected"));
    EXPECT_EQ(1u, common_->REGIONALTRAILS.size()) << "the previous selection stays";
  }
  callObject(env_, note_, "getShiftBodyPosition", "()Lcom/example/libpennibrix/JniRect;");
  const int before = inked();
  const cv::Rect rect = common_->RECT_CV;
  // One pixel narrower than the selection, the smallest misfit. The layer must keep its ink here,
  // because strokes taken off it without reaching a bitmap would vanish from the screen.
  jobject narrow = jvmtest::newBitmap(env_, rect.width - 1, rect.height);
  EXPECT_FALSE(lassoInfoSuccess(loadShift(narrow, 0)));
  EXPECT_EQ(before, inked()) << "a failed lift leaves the layer";
  {
    testsupport::FileLogCapture log;
    // The bitmap has the right size, so the convert type is the only reason left for the refusal.
    EXPECT_FALSE(lassoInfoSuccess(loadShift(jvmtest::newBitmap(env_, rect.width, rect.height), 2)));
    EXPECT_EQ(1, log.count("convert_type error"));
  }
  jobject failed = loadShift(nullptr, 0);
  EXPECT_FALSE(lassoInfoSuccess(failed));
  EXPECT_EQ(0, size(lassoInfoList(failed)));
  EXPECT_EQ(before, inked());
  // Pasting numbers the copies after the page's highest in-page number.
  common_->COPYTRAILS = common_->REGIONALTRAILS;
  common_->COPYLAYER = "MAINLAYER";
  common_->COPY_RECT_CV = rect;
  for (TrailContainer& t : common_->PAGETRAILS) t.m_trailNumInPage = 7;
  jobject pasted = callObject(env_, note_, "loadSelectionData",
                              "(Landroid/graphics/Bitmap;Ljava/lang/String;I)Lcom/example/libpennibrix/JniLassoInfo;",
                              jvmtest::newBitmap(env_, rect.width, rect.height), js("MAINLAYER"), 0);
  ASSERT_TRUE(lassoInfoSuccess(pasted));
  EXPECT_EQ(8, common_->REGIONALTRAILS.front().m_trailNumInPage);
  EXPECT_EQ(before, inked()) << "pasting leaves the layer";
  callVoid(env_, note_, "redrawOutShiftData", "()V");
  EXPECT_TRUE(callBoolean(env_, note_, "endShift", "()Z"));
  // A second endShift finds no selection left and still answers true, so ending a shift twice is
  // no error.
  EXPECT_TRUE(callBoolean(env_, note_, "endShift", "()Z"));
}

TEST_F(StrokeNativesTest, UndoOfNothingAndBracketRemoval) {
  jvmtest::LocalFrame frame(env_, 64);
  const char* bracket = "(Ljava/lang/String;IILjava/lang/String;IILjava/lang/String;)Z";
  const int steps = common_->UNSAVED_STEPS;
  jobject none = callObject(env_, note_, "refundNoteData", kUndo, js(path_), 1, js("MAINLAYER"), 1);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(env_->GetBooleanField(none, env_->GetFieldID(env_->GetObjectClass(none), "arg0", "Z")));
  EXPECT_EQ(-1, jvmtest::intField(env_, none, "arg1"));
  // Even an undo that takes nothing back adds a step to the unsaved count.
  EXPECT_EQ(steps + 1, common_->UNSAVED_STEPS);
  {
    testsupport::FileLogCapture log;
    EXPECT_FALSE(callBoolean(env_, note_, "deleteFileTrails", bracket, js(""), 1, 1, js("MAINLAYER"), 1, 0,
                             js(journal_)));
    EXPECT_EQ(1, log.count("para is empty"));
  }
  // The newest stroke taken back out of the open page and the file; one
  // undo entry is kept.
  intake({ink({{100, 100}, {300, 120}})});
  ASSERT_EQ(1u, common_->REFUNDLIST.size());
  EXPECT_TRUE(callBoolean(env_, note_, "deleteFileTrails", bracket, js(path_), 1, 1, js("MAINLAYER"), 1, 0,
                          js(journal_)));
  EXPECT_EQ(1u, common_->REFUNDLIST.size());
  EXPECT_FALSE(exists(journal_));
  std::vector<TrailContainer> stored;
  ASSERT_EQ(QvfileLoad().get_page_trails(stored, path_, 1), 0);
  // Must hold before back() is used below, as that is undefined on an empty vector.
  ASSERT_FALSE(stored.empty());
  // The removed stroke is not cut out of the file; it stays there as a record whose status marks
  // it as deleted.
  EXPECT_EQ(-99, stored.back().m_trailStatus);
}

// Steps and pages at the ends of int are refused before any sum of them is
// formed: the open page, the file and the journal stay as they were.
TEST_F(StrokeNativesTest, BracketRemovalRefusesStepsAndPagesAtTheEndsOfInt) {
  jvmtest::LocalFrame frame(env_, 64);
  const char* bracket = "(Ljava/lang/String;IILjava/lang/String;IILjava/lang/String;)Z";
  intake({ink({{100, 100}, {300, 120}})});
  struct Case {
    int first;
    int second;
    int firstStep;
    int secondStep;
  };
  // A sum such as INT_MAX + 1 or INT_MIN + INT_MIN does not fit in an int, and signed overflow is
  // undefined in C++, so a check made after adding comes too late. The step -1 covers a plain
  // negative value.
  const std::vector<Case> cases = {
      {1, 1, INT_MAX, 1},       {1, 1, 1, INT_MAX},       {1, 1, INT_MIN, 0},      {1, 1, 0, INT_MIN},
      {1, 1, INT_MAX, INT_MAX}, {1, 1, INT_MIN, INT_MIN}, {1, 1, -1, 0},           {INT_MIN, 1, 1, 1},
      {INT_MAX, 1, 1, 1},       {1, INT_MAX, 1, 1},       {1, INT_MIN, 1, 1},      {INT_MAX, INT_MAX, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.firstStep << " " << c.secondStep);
    // Written anew for each case, so each one has a journal that it could wrongly remove.
    std::ofstream(journal_) << "journal";
    const std::string bytes = testsupport::readFile(path_);
    const std::vector<std::string> page = notetest::strokeBytes(common_->PAGETRAILS);
    EXPECT_FALSE(callBoolean(env_, note_, "deleteFileTrails", bracket, js(path_), c.first, c.second, js("MAINLAYER"),
                             c.firstStep, c.secondStep, js(journal_)));
    EXPECT_EQ(testsupport::readFile(path_), bytes);
    // Compares the strokes byte by byte, since a changed status would not show in their number.
    EXPECT_EQ(notetest::strokeBytes(common_->PAGETRAILS), page);
    EXPECT_TRUE(exists(journal_));
  }
}

// Every native with hostile arguments: a freed context, null strings, lists
// and objects, lists holding nulls or other objects, pages 0, negative and
// past the end, and a file of random bytes. Each gives its failure result
// and leaves no Java exception.
TEST_F(StrokeNativesTest, HostileArgumentsGiveTheFailureResults) {
  jvmtest::LocalFrame frame(env_, 512);
  const std::string noise = dir_.file("noise.note");
  jvmtest::writeRandomBytes(noise, 7);
  const std::string hostile = "../../x\n%s%n'\"; rm -rf /";
  jobject nullElements = javaList({nullptr, env_->NewStringUTF("not a stroke")});
  // A good stroke next to a null. The good one is not taken in either: one unusable entry turns
  // the whole list away.
  jobject oneNull = javaList({javaStroke(ink({{100, 100}, {300, 120}})), nullptr});
  jobject oneString = javaList({javaStroke(ink({{100, 100}, {300, 120}})), env_->NewStringUTF("not a stroke")});
  const char* strokeListSig = kStrokeList;
  const char* appSig = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)Ljava/util/ArrayList;";
  const char* undoSig = kUndo;
  const char* cleanSig = "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)I";
  const char* bracketSig = "(Ljava/lang/String;IILjava/lang/String;IILjava/lang/String;)Z";
  const char* byTrail = "(Ljava/lang/String;Lcom/example/libpennibrix/JniTrailContainer;)Z";
  const char* withFile = "(Ljava/lang/String;IZ)Ljava/util/ArrayList;";

  // Lists from Java that hold nothing usable take nothing in.
  for (jobject list : {jobject(nullptr), nullElements, oneNull, oneString, static_cast<jobject>(env_->NewStringUTF("x"))}) {
    jobject out = callObject(env_, note_, "getJniTrailContainer", strokeListSig, list, js(journal_), js("MAINLAYER"),
                             js(path_), 1, 0);
    // While the context lives, an unusable list is answered with an empty list; null is kept for
    // the freed context further down.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(0, size(out));
    EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataFromTrails", "(Ljava/util/List;II)Ljava/util/ArrayList;",
                                 list, W, H)));
  }
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  // Null strings.
  EXPECT_EQ(0, size(callObject(env_, note_, "getTrailContainer", appSig, nullptr, js(journal_), js("MAINLAYER"),
                               js(path_), 1, 0)));
  EXPECT_EQ(nullptr, callObject(env_, note_, "refundNoteData", undoSig, nullptr, 1, js("MAINLAYER"), 1));
  EXPECT_EQ(nullptr, callObject(env_, note_, "restoreNoteData", undoSig, js(path_), 1, nullptr, 1));
  EXPECT_EQ(-1, callInt(env_, note_, "cleanScreen", cleanSig, js(path_), nullptr, 1, js("MAINLAYER")));
  EXPECT_FALSE(callBoolean(env_, note_, "deleteFileTrails", bracketSig, nullptr, 1, 1, js("MAINLAYER"), 1, 0,
                           js(journal_)));
  EXPECT_FALSE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, nullptr, lassoAround(cv::Rect(0, 0, 9, 9))));
  EXPECT_FALSE(callBoolean(env_, note_, "begin2ShiftTrails", "(Ljava/lang/String;)Z", nullptr));
  EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataPointerEventWithFile", withFile, nullptr, 1, JNI_FALSE)));
  // A lasso of another class, a hostile layer name.
  EXPECT_FALSE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, js("MAINLAYER"),
                           static_cast<jobject>(env_->NewStringUTF("lasso"))));
  EXPECT_EQ(-1, callInt(env_, note_, "cleanScreen", cleanSig, js(path_), js(journal_), 1, js(hostile)));
  // Pages 0, negative and past the end; random bytes and hostile paths.
  for (const std::string& file : {path_, noise, hostile, std::string()}) {
    // The loop pairs each page with the one after it: 0 with 1, -1 with 0, 999 with 1000, so at
    // least one page of each pair is out of range.
    for (int page : {0, -1, 999}) {
      EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataPointerEventWithFile", withFile, js(file), page,
                                   JNI_FALSE)));
      EXPECT_FALSE(callBoolean(env_, note_, "deleteFileTrails", bracketSig, js(file), page, page + 1,
                               js("MAINLAYER"), 1, 1, js(journal_)));
    }
  }
  // Page 1 is a valid number, so here the random contents of the file are what leads to the empty
  // answer.
  EXPECT_EQ(0, size(callObject(env_, note_, "getRecognDataPointerEventWithFile", withFile, js(noise), 1, JNI_FALSE)));
  // A freed context: every instance native gives its failure result.
  callVoid(env_, note_, "freeCommon", "()V");
  // Cleared at once, because the memory it pointed to is gone; a null pointer makes a stray use in
  // the rest of the test easy to spot.
  common_ = nullptr;
  EXPECT_EQ(nullptr, callObject(env_, note_, "getTrailContainer", appSig, js("penniBrixNote"), js(journal_),
                                js("MAINLAYER"), js(path_), 1, 0));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getJniTrailContainer", strokeListSig, javaList({}), js(journal_),
                                js("MAINLAYER"), js(path_), 1, 0));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getRecognDataPointerEvent", "()Ljava/util/ArrayList;"));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getRecognDataPointerEventWithoutFile", "(I)Ljava/util/ArrayList;", 0));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getRegionTrailRect", "()Lcom/example/libpennibrix/JniRect;"));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getLastTrailRect", "()Lcom/example/libpennibrix/JniRect;"));
  EXPECT_FALSE(callBoolean(env_, note_, "checkPageTrailsEmpty", "()Z"));
  EXPECT_FALSE(callBoolean(env_, note_, "clearPageTrails", "()Z"));
  callVoid(env_, note_, "cleanScreenForWord", "()V");
  EXPECT_FALSE(callBoolean(env_, note_, "lassoTrailsByTrail", byTrail, js("MAINLAYER"), lassoAround(cv::Rect(0, 0, 9, 9))));
  EXPECT_FALSE(callBoolean(env_, note_, "begin2ShiftTrails", "(Ljava/lang/String;)Z", js("MAINLAYER")));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getShiftBodyPosition", "()Lcom/example/libpennibrix/JniRect;"));
  EXPECT_EQ(nullptr, callObject(env_, note_, "getShiftTrailsRealPosition", "()Lcom/example/libpennibrix/JniRect;"));
  EXPECT_FALSE(callBoolean(env_, note_, "endShift", "()Z"));
  jobject bitmap = jvmtest::newBitmap(env_, 10, 10);
  EXPECT_EQ(nullptr, loadShift(bitmap, 0));
  EXPECT_EQ(nullptr, callObject(env_, note_, "loadStickerData", "(Landroid/graphics/Bitmap;I)Lcom/example/libpennibrix/JniLassoInfo;",
                                bitmap, 0));
  EXPECT_EQ(nullptr, callObject(env_, note_, "loadSelectionData",
                                "(Landroid/graphics/Bitmap;Ljava/lang/String;I)Lcom/example/libpennibrix/JniLassoInfo;",
                                bitmap, js("MAINLAYER"), 0));
  callVoid(env_, note_, "redrawOutShiftData", "()V");
  EXPECT_EQ(nullptr, callObject(env_, note_, "refundNoteData", undoSig, js(path_), 1, js("MAINLAYER"), 1));
  EXPECT_EQ(nullptr, callObject(env_, note_, "restoreNoteData", undoSig, js(path_), 1, js("MAINLAYER"), 1));
  EXPECT_FALSE(callBoolean(env_, note_, "clearUndoRedo", "()Z"));
  EXPECT_EQ(-1, callInt(env_, note_, "cleanScreen", cleanSig, js(path_), js(journal_), 1, js("MAINLAYER")));
  EXPECT_FALSE(callBoolean(env_, note_, "deleteFileTrails", bracketSig, js(path_), 1, 1, js("MAINLAYER"), 1, 0,
                           js(journal_)));
  // The natives refused above were handed this bitmap too, and none of them may leave its pixels
  // locked.
  EXPECT_EQ(0, jvmtest::bitmapLockCount(env_, bitmap));
}

}  // namespace
