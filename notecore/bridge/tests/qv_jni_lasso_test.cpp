// The lasso native from Java: the JniOperateTrails record read into a
// LassoOperate, every step the dispatcher accepts run through operateTrails,
// and the requests it refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_common/qv_common.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/engine_test.h"
#include "support/native_support.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

using jvmtest::callBoolean;
using jvmtest::callVoid;

// Builds Java request records, hands them to the native operateTrails and checks its answer
// against the native context of the same note. Tests reach that context through a raw pointer, so
// they can prepare a selection directly in memory and read the strokes a step leaves there. A
// selection has to be in place before a step is run, because the steps act on the region fields.
// The note file holds no ink: the strokes exist only in the context, which lets a test compare the
// file with its first bytes.
constexpr const char* kRequestClass = "com/example/libpennibrix/JniOperateTrails";

class LassoJniTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    // A global reference stays valid whichever local frame a test opens or closes, until TearDown
    // deletes it.
    note_ = env_->NewGlobalRef(
        jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;"));
    ASSERT_NE(note_, nullptr);
    common_ = reinterpret_cast<QvCommon*>(static_cast<intptr_t>(jvmtest::notePointer(env_, note_)));
    ASSERT_TRUE(callBoolean(env_, note_, "noteInitProcess", "(I)Z", 4));
    MACHINETYPE = 4;
    path_ = dir_.file("a.note");
    notetest::FixtureOptions options;
    options.strokes = 0;
    bytes_ = notetest::buildFixtureNote(path_, options);
    // The three strokes start 50 apart in x and all end at (200, 600); i = 2 gives (200, 100),
    // (400, 400), (200, 600). Their numbers 1 to 3 are the ones select() lists in its control
    // trail, so the two places must change together.
    for (int i = 0; i < 3; ++i) {
      TrailContainer t = testsupport::penStroke({{100 + 50 * i, 100}, {300 + 50 * i, 400}, {200, 600}}, 1404, 1872);
      t.pageNum = 1;
      t.m_trailNumInPage = i + 1;
      common_->PAGETRAILS.push_back(t);
    }
  }
  // freeCommon is called on the Java note, so it comes before the reference is deleted, and
  // common_ must not be used after it. The base class goes last because both calls need env_.
  void TearDown() override {
    callVoid(env_, note_, "freeCommon", "()V");
    env_->DeleteGlobalRef(note_);
    jvmtest::EngineTest::TearDown();
  }
  // Selects the whole page by copying its strokes into the region. Loops call it again before a
  // step, since the step before may have replaced the region.
  void select() {
    common_->REGIONALTRAILS = common_->PAGETRAILS;
    common_->REGIONAL_LASSO_TRAIL = generate_control_trail(0, 0, 1, "MAINLAYER", {1, 2, 3});
    common_->REGIONALLAYER = "MAINLAYER";
    CIMAGE* image = common_->determine_cimage("MAINLAYER", 4, 1000);
    // Allocated only while there is none, so repeated selections in one test reuse the same image.
    if (common_->REFUNDCIMAGE == nullptr) common_->REFUNDCIMAGE = kelvoCreateImage(image->width, image->height, 1, 255);
    copy_cimage(image, common_->REFUNDCIMAGE, 0);
  }
  // The name must be that of an int field in the Java class: GetFieldID matches name and signature
  // together and returns null otherwise.
  void setInt(jobject object, const char* name, int value) {
    env_->SetIntField(object, env_->GetFieldID(env_->GetObjectClass(object), name, "I"), value);
  }
  void setObject(jobject object, const char* name, const char* signature, jobject value) {
    env_->SetObjectField(object, env_->GetFieldID(env_->GetObjectClass(object), name, signature), value);
  }
  // Fields not set here keep what the Java constructor gave them. The result is a local reference,
  // so the caller's local frame decides how long it lives.
  jobject request(int code, int x = 400, int y = 800, int width = 200, int height = 200) {
    jclass cls = env_->FindClass(kRequestClass);
    jobject op = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    setObject(op, "sFilePath", "Ljava/lang/String;", jvmtest::jstr(env_, path_.c_str()));
    setObject(op, "slayer", "Ljava/lang/String;", jvmtest::jstr(env_, "MAINLAYER"));
    setInt(op, "ipage", 1);
    setInt(op, "operation", code);
    setInt(op, "rectx", x);
    setInt(op, "recty", y);
    setInt(op, "rectwidth", width);
    setInt(op, "rectheight", height);
    return op;
  }
  bool operate(jobject op) {
    return callBoolean(env_, note_, "operateTrails", "(Lcom/example/libpennibrix/JniOperateTrails;)Z", op) == JNI_TRUE;
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string bytes_;
  jobject note_ = nullptr;
  // Points at the context inside the Java note and is not owned here; freeCommon releases it.
  QvCommon* common_ = nullptr;
};

TEST_F(LassoJniTest, RecordIsReadWithOffsetsRectanglesAndPoints) {
  jvmtest::LocalFrame frame(env_);
  common_->OFFSET_X = 5;
  common_->OFFSET_Y = 7;
  jobject op = request(9, 100, 200, 30, 40);
  setObject(op, "bitmap_rect", "Landroid/graphics/Rect;", jvmtest::newRect(env_, 10, 20, 110, 70));
  setObject(op, "linkRect", "Landroid/graphics/Rect;", jvmtest::newRect(env_, 10, 20, 110, 70));
  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  jmethodID add = env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  jclass pointClass = env_->FindClass("android/graphics/Point");
  jmethodID point = env_->GetMethodID(pointClass, "<init>", "(II)V");
  // The null between the two points checks that reading skips it and keeps the order of the rest.
  for (jobject item : {env_->NewObject(pointClass, point, 1, 2), jobject(nullptr), env_->NewObject(pointClass, point, 3, 4)}) {
    env_->CallBooleanMethod(list, add, item);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  setObject(op, "geometry_points", "Ljava/util/List;", list);

  LassoOperate record;
  QvlassoProcess().qv_parse_jni_operate_trails(env_, op, common_, record);
  EXPECT_EQ(record.sFilePath, path_);
  // The page offsets are added to the position only: 100 + 5 = 105 and 200 + 7 = 207, with the
  // size left at 30 by 40.
  EXPECT_EQ(record.rect, cv::Rect(105, 207, 30, 40));
  // Right and bottom become a size, 110 - 10 = 100 and 70 - 20 = 50, and no offset is added.
  EXPECT_EQ(record.bitmapRect, cv::Rect(10, 20, 100, 50));
  // The same Java Rect gives another result here: its last two numbers are taken as width and
  // height, 110 and 70, and the offsets are added, 10 + 5 and 20 + 7.
  EXPECT_EQ(record.linkRect, cv::Rect(15, 27, 110, 70));
  EXPECT_EQ(record.geometry_points, (std::vector<cv::Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(record.geometry_type, "") << "a null shape name reads as empty";
  EXPECT_TRUE(record.bitmap.empty());
  EXPECT_EQ(record.operation, 9);
}

TEST_F(LassoJniTest, EveryAcceptedStepRunsFromJava) {
  for (int code : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 25}) {
    jvmtest::LocalFrame frame(env_);
    select();
    // The copy is filled by hand, so a step that reads it does not depend on code 16 having run
    // earlier.
    common_->COPYTRAILS = common_->REGIONALTRAILS;
    common_->COPY_LASSO_TRAIL = common_->REGIONAL_LASSO_TRAIL;
    // Taken anew in each round, because the list keeps growing from one step to the next.
    const size_t before = common_->PAGETRAILS.size();
    EXPECT_TRUE(operate(request(code))) << "code " << code;
    if (code != 15 && code != 16) EXPECT_GT(common_->PAGETRAILS.size(), before) << "code " << code;
  }
  EXPECT_EQ(notetest::fileBytes(path_), bytes_) << "ink steps reach the file with the next page save";
}

// The steps of pictures, stickers, text boxes, digests and shapes, each
// given what it needs, in an order where each finds the state it reads.
TEST_F(LassoJniTest, EveryPictureTextAndShapeStepRunsFromJava) {
  const std::string sticker = dir_.file("s.sticker");
  auto run = [&](int code) {
    jvmtest::LocalFrame frame(env_, 128);
    jobject op = request(code);
    jobject bitmap = jvmtest::newBitmap(env_, 40, 30);
    setObject(op, "bitmap_value", "Landroid/graphics/Bitmap;", bitmap);
    // 140 - 100 by 130 - 100 is 40 by 30, the size of the bitmap above.
    setObject(op, "bitmap_rect", "Landroid/graphics/Rect;", jvmtest::newRect(env_, 100, 100, 140, 130));
    setObject(op, "linkDstPath", "Ljava/lang/String;", jvmtest::jstr(env_, sticker.c_str()));
    setObject(op, "sFullText", "Ljava/lang/String;", jvmtest::jstr(env_, "lasso text"));
    setObject(op, "sShowText", "Ljava/lang/String;", jvmtest::jstr(env_, "lasso text"));
    setObject(op, "sFontPath", "Ljava/lang/String;", jvmtest::jstr(env_, "/system/fonts/Roboto-Regular.ttf"));
    setObject(op, "geometry_type", "Ljava/lang/String;", jvmtest::jstr(env_, code == 43 ? "fiveStarsSignal" : "straightLine"));
    env_->SetFloatField(op, env_->GetFieldID(env_->GetObjectClass(op), "fontSize", "F"), 30.0f);
    jclass listClass = env_->FindClass("java/util/ArrayList");
    jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
    jclass pointClass = env_->FindClass("android/graphics/Point");
    std::vector<cv::Point> points = {cv::Point(100, 100), cv::Point(400, 300)};
    // Code 43 gets a closed outline, five corners with the first repeated at the end; the other
    // codes get two end points.
    if (code == 43) points = {{200, 100}, {260, 300}, {100, 180}, {300, 180}, {140, 300}, {200, 100}};
    for (cv::Point p : points) {
      env_->CallBooleanMethod(list, env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z"),
                              env_->NewObject(pointClass, env_->GetMethodID(pointClass, "<init>", "(II)V"), p.x, p.y));
      // An ASSERT would not compile here, as it returns nothing and this lambda returns bool.
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    setObject(op, "geometry_points", "Ljava/util/List;", list);
    setInt(op, "text_type", code == 50 || code == 51 ? 3 : code == 52 || code == 53 ? 4 : 0);
    return operate(op);
  };
  // Failures are collected so that one run names every refused code instead of stopping at the
  // first.
  std::vector<int> failed;
  for (int code : {20, 21, 17, 60, 61, 62, 63, 64, 66, 65, 23, 24, 30, 31, 40, 41, 42, 43, 50, 51, 52, 53}) {
    if (code != 53) {  // 53 unpacks the digest that 52 left as the region
      // For 53 this would overwrite the digest in the region with the page's strokes.
      select();
      common_->COPYTRAILS = common_->REGIONALTRAILS;
      common_->COPY_LASSO_TRAIL = common_->REGIONAL_LASSO_TRAIL;
    }
    if (!run(code)) failed.push_back(code);
  }
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

TEST_F(LassoJniTest, TextBoxResizedByTheLassoIsFittedAgain) {
  jvmtest::LocalFrame frame(env_, 128);
  jobject box = request(30, 300, 900, 400, 200);
  setObject(box, "sFullText", "Ljava/lang/String;", jvmtest::jstr(env_, "lasso text"));
  env_->SetFloatField(box, env_->GetFieldID(env_->GetObjectClass(box), "fontSize", "F"), 30.0f);
  ASSERT_TRUE(operate(box));
  ASSERT_EQ(common_->REGIONALTRAILS.size(), 1u);
  // Step 30 leaves the new box as the region; the control trail is pointed at that one trail so
  // the next step acts on it.
  common_->REGIONAL_LASSO_TRAIL.m_controlNums = {common_->REGIONALTRAILS[0].m_trailNumInPage};
  SHADOW_INFO before;
  parse_trail_shadowinfo(common_->REGIONALTRAILS[0], before);
  // The origin is unchanged and the size goes from 400 by 200 to 800 by 400, so this is a pure
  // resize.
  ASSERT_TRUE(operate(request(1, 300, 900, 800, 400)));
  ASSERT_EQ(common_->REGIONALTRAILS.size(), 1u);
  SHADOW_INFO after;
  parse_trail_shadowinfo(common_->REGIONALTRAILS[0], after);
  EXPECT_GT(after.rect.width, before.rect.width);
  EXPECT_NE(after.font_size, before.font_size);
  EXPECT_EQ(after.rect, after.rect_ori);
}

TEST_F(LassoJniTest, RefusedRequestsFromJava) {
  jvmtest::LocalFrame frame(env_);
  select();
  EXPECT_FALSE(operate(nullptr));
  // 8 is a gap among the accepted codes, while 0 and 67 lie just outside their range of 1 to 66.
  EXPECT_FALSE(operate(request(8)));
  EXPECT_FALSE(operate(request(0)));
  EXPECT_FALSE(operate(request(67)));
  // A Java note whose native pointer is 0 must be refused even with a good request.
  jobject orphan = jvmtest::newNote(env_, 0);
  EXPECT_FALSE(callBoolean(env_, orphan, "operateTrails", "(Lcom/example/libpennibrix/JniOperateTrails;)Z",
                           request(1)) == JNI_TRUE);
  EXPECT_TRUE(common_->REFUNDLIST.empty());
}

TEST_F(LassoJniTest, WritingStepsWaitForTheNoteLockAndCopyDoesNot) {
  jvmtest::LocalFrame frame(env_);
  select();
  jobject move = env_->NewGlobalRef(request(1));
  // Another thread holds the note (this thread's own hold would refuse the
  // move at once).
  std::mutex m;
  std::condition_variable cv;
  bool holding = false;
  bool letGo = false;
  std::atomic<bool> released{false};
  std::thread holder([&] {
    FileLock held(path_);
    EXPECT_TRUE(held.lock());
    std::unique_lock<std::mutex> g(m);
    holding = true;
    cv.notify_all();
    cv.wait(g, [&] { return letGo; });
    g.unlock();
    // Gives the main thread time to reach the move while the lock is still held; otherwise the
    // move might never have to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before the unlock, so a move that had to wait for the lock finds it true.
    released = true;
    held.unlock();
  });
  {
    std::unique_lock<std::mutex> g(m);
    // Past this point the lock is surely held, and it is let go only after the copy returns. A
    // copy that waited for the lock would therefore hang the test.
    cv.wait(g, [&] { return holding; });
  }
  // The copy takes no lock and finishes while another holder has the note.
  EXPECT_TRUE(operate(request(16)));
  {
    std::lock_guard<std::mutex> g(m);
    letGo = true;
    cv.notify_all();
  }
  EXPECT_TRUE(operate(move));
  EXPECT_TRUE(released.load()) << "the move ran only after the holder let go";
  // The thread uses locals of this test by reference, so it must end before they do. The checks
  // since its start are EXPECTs: an early return would destroy a joinable thread and end the
  // process.
  holder.join();
  env_->DeleteGlobalRef(move);
}

}  // namespace
