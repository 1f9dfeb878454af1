// The note-context and settings natives, called from Java.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <sys/stat.h>

#include <fstream>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "support/engine_test.h"
#include "support/native_support.h"
#include "support/test_support.h"

namespace {

using jvmtest::callBoolean;
using jvmtest::callVoid;

// Opens a note context through Java and lets tests call setters on the Java object while reading
// the native QvCommon behind it. Both sides see the same memory, so a change made by a native
// shows at once in the reference.
class QvJniContextTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    platform::logCaptureBegin();
  }
  void TearDown() override {
    // Runs while env_ is still usable. A test may have freed the context already: the pointer in
    // the Java object is then 0 and this call does nothing more.
    if (note_ != nullptr) callVoid(env_, note_, "freeCommon", "()V");
    jvmtest::EngineTest::TearDown();
  }
  // A new note context through the native, kept for the test.
  QvCommon& open() {
    // A global reference keeps the Java object usable in TearDown, whatever happens to the local
    // reference the call returned.
    note_ = env_->NewGlobalRef(
        jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;"));
    // ASSERT macros work only in functions that return void, so this one uses EXPECT.
    EXPECT_NE(note_, nullptr);
    // The Java object stores the context's address as a long. The returned reference is valid
    // until freeCommon, which deletes the context and sets that field to 0.
    return *reinterpret_cast<QvCommon*>(static_cast<intptr_t>(jvmtest::notePointer(env_, note_)));
  }
  void setInt(const char* name, int value) { callVoid(env_, note_, name, "(I)V", value); }
  // The cast matters because the argument goes through a variadic call and has to arrive as the Z
  // in the descriptor.
  void setFlag(const char* name, bool on) { callVoid(env_, note_, name, "(Z)V", jboolean(on)); }
  jobject note_ = nullptr;
};

TEST_F(QvJniContextTest, ContextIsMadeInTheJavaObjectAndFreedOnce) {
  // Capturing starts before open so that the whole life of the context is covered. The call
  // TearDown makes later falls outside the counts below.
  testsupport::FileLogCapture log;
  QvCommon& common = open();
  // A new context starts with rotation 1000 and draw version 3. Other tests build on these values.
  EXPECT_EQ(1000, common.ROTATION_TYPE);
  EXPECT_EQ(3, common.DRAWVERSION);
  EXPECT_EQ(1, testsupport::androidLogCount("createPenniBrixNote Begin.//////////"));
  EXPECT_EQ(1, testsupport::androidLogCount("createPenniBrixNote End.////////// cost time:"));
  callVoid(env_, note_, "freeCommon", "()V");
  EXPECT_EQ(0, jvmtest::notePointer(env_, note_));
  // A second call finds no context and frees nothing.
  callVoid(env_, note_, "freeCommon", "()V");
  // Both calls log a begin and an end, so the one without a context also runs through to its last
  // line.
  EXPECT_EQ(2, log.count("freeCommon Begin.//////////"));
  EXPECT_EQ(2, log.count("freeCommon End.//////////"));
}

TEST_F(QvJniContextTest, DrawVersionAcceptsOnlyOneThreeAndFour) {
  QvCommon& common = open();
  testsupport::FileLogCapture log;
  // A refused value logs a line and leaves the default 3 in place.
  for (int v : {0, 2, 5, -1}) {
    setInt("changeDrawVersion", v);
    EXPECT_EQ(3, common.DRAWVERSION);
    EXPECT_EQ(1, log.count("wrong DRAWVERSION:" + std::to_string(v)));
  }
  // 3 comes last on purpose: the context starts at 3, so setting it first would not show any
  // change.
  for (int v : {1, 4, 3}) {
    setInt("changeDrawVersion", v);
    EXPECT_EQ(v, common.DRAWVERSION);
  }
  EXPECT_EQ(1, log.count("current DRAWVERSION:4"));
}

TEST_F(QvJniContextTest, FlagsAndTrimmingRectangleLandInTheContext) {
  QvCommon& common = open();
  testsupport::FileLogCapture log;
  setFlag("changeDirtyFlag", true);
  EXPECT_TRUE(common.DIRTY_DATA.on);
  setFlag("changeSparseTrailFlag", true);
  EXPECT_TRUE(common.G_SPARSE_TRAIL);
  setFlag("changeRecognStatus", true);
  EXPECT_TRUE(common.REALTIMERECOGN);
  // Given a non-zero value first, so that the reset to an empty rectangle can be seen when the
  // refresh area is switched on.
  common.REFRESH_RECT = cv::Rect(1, 2, 3, 4);
  setFlag("changeRefreshAreaStatus", true);
  EXPECT_TRUE(common.REFRESH_INFO);
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), common.REFRESH_RECT);
  // The returned true reports that the call worked, not the flag's new value, which is false.
  EXPECT_TRUE(callBoolean(env_, note_, "changeRecognFiveStarFlag", "(Z)Z", jboolean(false)));
  EXPECT_FALSE(common.RECOGN_FIVESTAR_FLAG);
  // All three are set to true first; otherwise flags that were already false would pass without
  // the native doing anything.
  common.SAVE_MAINLAYER = common.SAVE_LAYER2 = common.SAVE_BGLAYER = true;
  callVoid(env_, note_, "setLayersSaveFlagFalse", "()V");
  EXPECT_FALSE(common.SAVE_MAINLAYER || common.SAVE_LAYER2 || common.SAVE_BGLAYER);
  // The order is x, y, width, height, so 10, 20, 300, 400 is logged by OpenCV as a 300 x 400
  // rectangle at (10, 20).
  callVoid(env_, note_, "setTrimmingRect", "(IIII)V", 10, 20, 300, 400);
  EXPECT_EQ(cv::Rect(10, 20, 300, 400), common.TRIMMING_RECT_CV);
  EXPECT_EQ(1, log.count("[300 x 400 from (10, 20)]"));
  EXPECT_EQ(1, log.count("turn on DIRTYFLAG"));
  EXPECT_EQ(1, log.count("Change Recogn Fivestar Flag:0"));
  EXPECT_EQ(1, log.count("REALTIMERECOGN changed:1"));
  callVoid(env_, note_, "stopFileUpdate", "()V");
  EXPECT_TRUE(common.STOP_FILE_UPDATE.load());
}

TEST_F(QvJniContextTest, UpgradeProgressIsReadFromTheContext) {
  QvCommon& common = open();
  EXPECT_FALSE(callBoolean(env_, note_, "checkIfUpgrading", "()Z"));
  // With no upgrade running, the native still returns an object, holding an empty path and page 1,
  // so null is no sign of idleness.
  jobject info = jvmtest::callObject(env_, note_, "getUpdateInfo", "()Lcom/example/libpennibrix/JniUpdateInfo;");
  ASSERT_NE(info, nullptr);
  jclass cls = env_->GetObjectClass(info);
  auto path = static_cast<jstring>(env_->GetObjectField(info, env_->GetFieldID(cls, "arg0", "Ljava/lang/String;")));
  EXPECT_EQ("", jstring2str(env_, path));
  EXPECT_EQ(1, jvmtest::intField(env_, info, "arg1"));
  // The test plays the part of a running upgrade by filling the shared fields itself. Once they
  // are set, the first native answers true and the second returns the path and page 7.
  common.UPDATE_FILE_PATH.set("/notes/a.note");
  common.UPDATE_PAGE = 7;
  EXPECT_TRUE(callBoolean(env_, note_, "checkIfUpgrading", "()Z"));
  info = jvmtest::callObject(env_, note_, "getUpdateInfo", "()Lcom/example/libpennibrix/JniUpdateInfo;");
  path = static_cast<jstring>(env_->GetObjectField(info, env_->GetFieldID(cls, "arg0", "Ljava/lang/String;")));
  EXPECT_EQ("/notes/a.note", jstring2str(env_, path));
  EXPECT_EQ(7, jvmtest::intField(env_, info, "arg1"));
}

TEST_F(QvJniContextTest, RotationRebuildsImagesOnlyWhenTheCodeChanges) {
  QvCommon& common = open();
  // Comes before the image is requested, because the MACHINETYPE it sets is an argument of that
  // request.
  jvmtest::callStaticVoidNative(env_, "setMachineType", "(I)V", 3);
  CIMAGE* main = common.determine_cimage("MAINLAYER", MACHINETYPE, 1000);
  ASSERT_NE(main, nullptr);
  // A marker in the first byte: it survives if the image is kept and disappears if it is made
  // again.
  main->p[0] = 7;
  common.TRIMMING_RECT_CV = cv::Rect(1, 1, 5, 5);
  // The context is already at 1000, so only the offsets change. The image pointer, its marker and
  // the trimming rectangle stay.
  EXPECT_TRUE(callBoolean(env_, note_, "screenRotation", "(III)Z", 1000, 12, 34));
  EXPECT_EQ(12, common.OFFSET_X);
  EXPECT_EQ(34, common.OFFSET_Y);
  EXPECT_EQ(main, common.MAINLAYERCIMAGE);
  EXPECT_EQ(7, common.MAINLAYERCIMAGE->p[0]);
  EXPECT_EQ(cv::Rect(1, 1, 5, 5), common.TRIMMING_RECT_CV);

  // A different code replaces the image with one of the new size. The marker 7 gives way to 255
  // and the trimming rectangle is emptied. From here the image is read through the context, since
  // the old pointer may no longer be valid.
  EXPECT_TRUE(callBoolean(env_, note_, "screenRotation", "(III)Z", 1090, 12, 34));
  EXPECT_EQ(1090, common.ROTATION_TYPE);
  const CIMAGESIZE landscape = get_cimagesize(1090, convert_machine_type(3));
  ASSERT_NE(common.MAINLAYERCIMAGE, nullptr);
  EXPECT_EQ(landscape.width, common.MAINLAYERCIMAGE->width);
  EXPECT_EQ(landscape.height, common.MAINLAYERCIMAGE->height);
  EXPECT_EQ(255, common.MAINLAYERCIMAGE->p[0]);
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), common.TRIMMING_RECT_CV);
}

TEST_F(QvJniContextTest, CanvasSetUpReadsTheDigitizerAndSwapsItForMachineFive) {
  QvCommon& common = open();
  int maxX = 0;
  int maxY = 0;
  // The expected limits are read from the device and not written into the test, so it holds for
  // whatever digitizer is found.
  get_max_xy(maxX, maxY);
  EXPECT_TRUE(callBoolean(env_, note_, "noteInitProcess", "(I)Z", 3));
  EXPECT_EQ(maxX, common.TRAILMAXX);
  EXPECT_EQ(maxY, common.TRAILMAXY);
  EXPECT_EQ(3, MACHINETYPE);
  EXPECT_NE(common.SAVEVERTCIMAGE, nullptr);
  EXPECT_TRUE(callBoolean(env_, note_, "markInitProcess", "(I)Z", 5));
  // For machine 5 the axes trade places: the digitizer's largest y becomes TRAILMAXX and its
  // largest x becomes TRAILMAXY. With machine 3 above they were taken as read.
  EXPECT_EQ(maxY, common.TRAILMAXX);
  EXPECT_EQ(maxX, common.TRAILMAXY);
  EXPECT_NE(common.MAINLAYERCIMAGE, nullptr);
  // The upright rectangle starts at the origin and has the page size for rotation 1000, so it must
  // be worked out again when the machine type changes.
  const CIMAGESIZE page = get_cimagesize(1000, convert_machine_type(5));
  EXPECT_EQ(cv::Rect(0, 0, page.width, page.height), ROTATION_VERT_RECT_CV);
}

TEST_F(QvJniContextTest, ProcessWideSettings) {
  testsupport::FileLogCapture log;
  jvmtest::callStaticVoidNative(env_, "setMachineType", "(I)V", 4);
  EXPECT_EQ(4, MACHINETYPE);
  const CIMAGESIZE side = get_cimagesize(1090, convert_machine_type(4));
  // The sideways rectangle follows the machine type too, using the size for rotation 1090.
  EXPECT_EQ(cv::Rect(0, 0, side.width, side.height), ROTATION_HORI_RECT_CV);
  EXPECT_EQ(1, log.count("set machine type:4"));

  // 1, 0 and -3 are each refused with a log line and leave the interval at 0, while 2 is accepted
  // below.
  for (int v : {1, 0, -3}) jvmtest::callStaticVoidNative(env_, "setPointsInterval", "(I)V", v);
  EXPECT_EQ(0, INTERVAL_LENGTH);
  EXPECT_EQ(3, log.count("Invalid interval length"));
  jvmtest::callStaticVoidNative(env_, "setPointsInterval", "(I)V", 2);
  EXPECT_EQ(2, INTERVAL_LENGTH);

  jvmtest::callStaticVoidNative(env_, "DEBUGMODE", "(Z)V", jboolean(true));
  EXPECT_TRUE(G_DEBUGMODE);
  EXPECT_EQ(1, g_logCimageOpFlag);
  // Switched off again at the end, as the setting belongs to the process and would otherwise carry
  // over into later tests.
  jvmtest::callStaticVoidNative(env_, "DEBUGMODE", "(Z)V", jboolean(false));
  EXPECT_EQ(0, g_logCimageOpFlag);
  EXPECT_EQ(1, log.count("G_DEBUGMODE is off"));

  // Zero and negative durations are not treated as errors: both natives answer true.
  for (int s : {0, -1}) {
    EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "sleepByJniLib", "(I)Z", s));
    EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "usleepByJniLib", "(I)Z", s));
  }
  EXPECT_EQ(1, log.count("usleepByJniLib.////////// 0"));

  jvmtest::callStaticVoidNative(env_, "freeDrawCache", "()V");
  EXPECT_EQ(1, log.count("freeDrawCache success"));
  jvmtest::callStaticVoidNative(env_, "freeZxEraserCimage", "()V");
  EXPECT_EQ(1, log.count("free_zx_eraser_cimage success"));
}

TEST_F(QvJniContextTest, FileSizeAndInode) {
  testsupport::TempDir dir;
  { std::ofstream(dir.file("a.note")) << "12345"; }
  struct stat st {};
  // The stream was closed at the end of its block, so the five bytes are in the file before it is
  // measured.
  ASSERT_EQ(0, stat(dir.file("a.note").c_str(), &st));
  jstring path = jvmtest::jstr(env_, dir.file("a.note").c_str());
  jstring missing = jvmtest::jstr(env_, dir.file("none").c_str());
  EXPECT_EQ(5, jvmtest::callStaticLong(env_, "getFileContentSize", "(Ljava/lang/String;)J", path));
  EXPECT_EQ(static_cast<jlong>(st.st_ino), jvmtest::callStaticLong(env_, "getFileInode", "(Ljava/lang/String;)J", path));
  EXPECT_EQ(-1, jvmtest::callStaticLong(env_, "getFileContentSize", "(Ljava/lang/String;)J", missing));
  EXPECT_EQ(-1, jvmtest::callStaticLong(env_, "getFileInode", "(Ljava/lang/String;)J", missing));
  // A null path gives the same -1 as a missing file, and so does a directory below, although stat
  // would report a size for it.
  EXPECT_EQ(-1, jvmtest::callStaticLong(env_, "getFileContentSize", "(Ljava/lang/String;)J", nullptr));
  EXPECT_EQ(-1, jvmtest::callStaticLong(env_, "getFileContentSize", "(Ljava/lang/String;)J",
                                        jvmtest::jstr(env_, dir.path().c_str())));
}

TEST_F(QvJniContextTest, JavaLinesGoToBothLogs) {
  testsupport::FileLogCapture log;
  const char* natives[] = {"LOGINFO", "LOGWARN", "LOGERROR"};
  // Paired with the names above by index, so the two arrays must keep the same order.
  const google::LogSeverity levels[] = {google::GLOG_INFO, google::GLOG_WARNING, google::GLOG_ERROR};
  for (int i = 0; i < 3; ++i) {
    const std::string text = std::string("line of ") + natives[i];
    jvmtest::callStaticVoidNative(env_, natives[i], "(Ljava/lang/String;Ljava/lang/String;)V",
                                  jvmtest::jstr(env_, "app"), jvmtest::jstr(env_, text.c_str()));
    bool found = false;
    // Text and severity must match on the same line. For i = 0 that is "app: line of LOGINFO" at
    // INFO; the Android log is checked for its text alone.
    for (const auto& line : log.lines()) found |= line.text == "app: " + text && line.severity == levels[i];
    EXPECT_TRUE(found) << natives[i];
    EXPECT_EQ(1, testsupport::androidLogCount("app: " + text));
  }
}

TEST_F(QvJniContextTest, LogSetUpWritesTheBannerEachTime) {
  testsupport::TempDir dir;
  // The second round shows that setting up the log again in the same process works and writes the
  // banner once more.
  for (int i = 0; i < 2; ++i) {
    jvmtest::callStaticVoidNative(env_, "logInit", "(Ljava/lang/String;Ljava/lang/String;)V",
                                  jvmtest::jstr(env_, dir.path().c_str()), jvmtest::jstr(env_, "noteTag"));
  }
  EXPECT_EQ(2, testsupport::androidLogCount("noteTag:file-based | branch: plugin | version: 1.190.45"));
  EXPECT_EQ(2, testsupport::androidLogCount("logInit End.////////// cost time:"));
}

TEST_F(QvJniContextTest, NullApplicationContextKeepsTheOneBefore) {
  jclass cls = env_->FindClass("android/content/Context");
  jobject context = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), env_->NewStringUTF("app"));
  jvmtest::expectNoException(env_, "new Context");
  jvmtest::callStaticVoidNative(env_, "getApplicationContext", "(Landroid/content/Context;)V", context);
  // Stops the test here if no context was stored, since the comparison below would then mean
  // nothing.
  ASSERT_NE(globalAppContext, nullptr);
  testsupport::FileLogCapture log;
  jvmtest::callStaticVoidNative(env_, "getApplicationContext", "(Landroid/content/Context;)V", nullptr);
  // Two JNI references to one object can have different values, so they are compared with
  // IsSameObject and not with ==.
  EXPECT_TRUE(env_->IsSameObject(globalAppContext, context));
  EXPECT_EQ(1, log.count("Received null context, cannot proceed"));
}

}  // namespace
