// Stroke intake against the handwriting client played by the Java fixture
// TestHandwritingService in the embedded JVM, and from Java stroke lists:
// the application filter, the pending count, the retry budget, long press
// and keyboard strokes, bad input, and a whole session cut off by a crash
// and replayed from the journal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/durable_write_fixture.h"
#include "support/handwriting_client.h"
#include "support/jvm_support.h"
#include "support/lock_waits.h"
#include "support/stroke_replies.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Drives stroke intake from a scripted Java client or a Java list and checks the strokes returned,
// the page in memory, the journal and the note file. Replies queued by a test carry a stroke and a
// pending count; intake asks until the count runs out, filters, applies the strokes to common_ and
// journals them. The note itself keeps its bytes in the pen tests, and replaying the journal
// through a fresh context shows what was kept. The client, its queue and its request log live in
// Java, so a test with several cases installs a new client for each.
constexpr const char* kLists = "com/example/libpennibrix/TrailContainerLists";
constexpr int W = 1404;
constexpr int H = 1872;

TrailContainer ink(std::vector<cv::Point> points, int penType = 1, int colour = 0,
                   const std::string& writer = "penniBrixNote") {
  TrailContainer t = testsupport::penStroke(std::move(points), W, H, penType, colour, 1, 300);
  t.pageNum = 1;
  // The default writer is the name most tests ask with. The client path drops a stroke whose
  // writer differs from the application asking.
  t.writeAppName = writer;
  return t;
}

// Gives each test a note without strokes on its first page, a journal path and an in-memory
// context. A test plays a restart by reading the journal with a second QvCommon, as common_ is all
// the session keeps in memory.
class IntakeTest : public jvmtest::HandwritingClientTest {
 protected:
  void SetUp() override {
    HandwritingClientTest::SetUp();
    MACHINETYPE = 4;
    // The hook is global state, so TearDown sets it back to null. Here it is a function that does
    // nothing, which spares the tests the cost of a real sync.
    qv_set_system_sync(&IntakeTest::noSync);
    note_ = dir_.file("a.note");
    // The journal lies in a folder that does not exist yet, so intake has to create it. The
    // journal failure test blocks exactly this step.
    journal_ = dir_.file("journal/a.tmp");
    FixtureOptions options;
    options.firstPageStrokes = 0;
    options.allLayers = false;
    // The same rectangle as the link stroke in the crash test, where an eraser has to meet this
    // link.
    options.linkRect = "200,300,120,60";
    // The bytes are kept as the reference for tests that require the note to stay unchanged.
    noteBytes_ = buildFixtureNote(note_, options);
    common_->ROTATION_TYPE = 1000;
  }
  void TearDown() override {
    qv_set_system_sync(nullptr);
    HandwritingClientTest::TearDown();
  }
  static void noSync() {}

  void queueReply(const std::string& script) { jvmtest::queueClientReply(env_, "queueStrokeReply", script); }
  // pending counts the stroke itself, so 1 marks the last one and a higher value makes intake ask
  // again. A stroke with more samples than partSize goes out as several replies, queued in order.
  void queue(const TrailContainer& t, int pending, size_t partSize = 1000) {
    for (const std::string& part : jvmtest::strokeReplies(t, pending, partSize)) queueReply(part);
  }
  int requestCount() { return static_cast<int>(jvmtest::clientRequests(env_).size()); }
  void setFail(bool fail) { jvmtest::setClientFailing(env_, fail); }

  std::vector<TrailContainer> intake(const std::string& app, std::vector<int>& codes, int longPress = 0) {
    // Result codes are appended to codes and earlier entries stay, so a caller who wants only the
    // new ones must clear the vector first.
    return qv_trail_operate().get_trailcontainer(env_, common_.get(), journal_, "MAINLAYER", codes, app, note_, 1,
                                                 longPress);
  }
  bool journalExists() {
    struct stat st {};
    return stat(journal_.c_str(), &st) == 0;
  }

  // A Java ArrayList of the given objects.
  jobject javaList(const std::vector<jobject>& items, const char* method = "list") {
    // method names the Java helper that builds the list. It must return an ArrayList, as the
    // return type is part of the signature looked up below; the LinkedList case therefore makes
    // its own call.
    jclass object = env_->FindClass("java/lang/Object");
    jobjectArray array = env_->NewObjectArray(static_cast<jsize>(items.size()), object, nullptr);
    for (size_t i = 0; i < items.size(); ++i) env_->SetObjectArrayElement(array, static_cast<jsize>(i), items[i]);
    jclass lists = env_->FindClass(kLists);
    jobject list = env_->CallStaticObjectMethod(
        lists, env_->GetStaticMethodID(lists, method, "([Ljava/lang/Object;)Ljava/util/ArrayList;"), array);
    EXPECT_FALSE(env_->ExceptionCheck());
    return list;
  }
  jobject javaStroke(const TrailContainer& t) {
    // x and y alternate in one int array, so two points become four ints. Pressures, angles and
    // stamps of the C++ stroke are not passed on; the Java helper decides what those hold.
    std::vector<jint> xy;
    for (const cv::Point& p : t.m_points) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    jintArray array = env_->NewIntArray(static_cast<jsize>(xy.size()));
    if (!xy.empty()) env_->SetIntArrayRegion(array, 0, static_cast<jsize>(xy.size()), xy.data());
    jclass lists = env_->FindClass(kLists);
    // The signature lists an int array, eight ints and a string. The arguments of the call are
    // variadic, so the compiler does not notice a wrong order or count.
    jmethodID make = env_->GetStaticMethodID(lists, "stroke",
                                             "([IIIIIIIIILjava/lang/String;)Lcom/example/libpennibrix/JniTrailContainer;");
    jobject stroke = env_->CallStaticObjectMethod(lists, make, array, t.penType, t.penColor, t.m_thickness, t.maxX,
                                                  t.maxY, t.pageNum, t.layer, t.m_drawVersion,
                                                  env_->NewStringUTF(t.writeAppName.c_str()));
    EXPECT_FALSE(env_->ExceptionCheck());
    return stroke;
  }
  template <typename... Args>
  void callSetter(jobject target, jmethodID setter, Args... args) {
    // The arguments pass through C varargs unchecked, so they must already have the Java
    // parameter's type, such as jint or jobject.
    env_->CallVoidMethod(target, setter, args...);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  jobject staticStroke(const char* method) {
    // Fetches a stroke made in Java, such as "full" with known values or "throwing", whose getter
    // raises an exception.
    jclass lists = env_->FindClass(kLists);
    jobject o = env_->CallStaticObjectMethod(
        lists, env_->GetStaticMethodID(lists, method, "()Lcom/example/libpennibrix/JniTrailContainer;"));
    EXPECT_FALSE(env_->ExceptionCheck());
    return o;
  }

  // Declared first and so destroyed last: the context goes before the folder that holds its files.
  testsupport::TempDir dir_;
  std::string note_;
  std::string journal_;
  std::string noteBytes_;
  std::unique_ptr<QvCommon> common_ = std::make_unique<QvCommon>();
};

// ---- Asking the client -----------------------------------------------------------

TEST_F(IntakeTest, ApplicationAndPointFilter) {
  struct Case {
    const char* asked;
    const char* writer;
    size_t points;
    bool kept;
    const char* logLine;
  };
  // Equal names alone are not enough: "PenniBrixNote" with a capital P is refused even when asked
  // for by itself. A writer that passes this first test must still equal the application asking,
  // and two points are the least a stroke may have.
  const Case cases[] = {
      {"penniBrixNote", "OtherApp", 3, false,
       "this is other app. trail.appname:OtherApp current appname:penniBrixNote"},
      {"PenniBrixNote", "PenniBrixNote", 3, false, "this is other app. trail.appname:PenniBrixNote"},
      {"penniBrixNote", "pennibrixCalendar", 3, false,
       "app and trail doesn't match. discarding trail. trail.appname:pennibrixCalendar current appname:penniBrixNote"},
      {"pennibrixCalendar", "pennibrixCalendar", 3, true, nullptr},
      {"Quillport", "Quillport", 3, true, nullptr},
      {"penniBrixNote", "penniBrixNote", 1, false, "points size less than 2, ignore"},
      {"penniBrixNote", "penniBrixNote", 0, false, "points size less than 2, ignore"},
      {"penniBrixNote", "penniBrixNote", 2, true, nullptr},
      {"penniBrixDocument", "penniBrixDocument", 3, true, nullptr},
  };
  common_->DRAWVERSION = 4;
  for (const Case& c : cases) {
    // A new client drops the reply queue and request log of the case before.
    jvmtest::installHandwritingClient(env_);
    std::vector<cv::Point> points;
    for (size_t i = 0; i < c.points; ++i) points.emplace_back(100 + 10 * static_cast<int>(i), 100);
    TrailContainer sent = ink(points, 1, 0, c.writer);
    sent.disableAreaList = {FlagRect{1, 2, 30, 40, 0, 0}, FlagRect{5, 6, 70, 80, 1, 0}};
    queue(sent, 1);
    testsupport::FileLogCapture log;
    std::vector<TrailContainer> got;
    // A filtered stroke is not a failure: the ask returns true with an empty list.
    ASSERT_TRUE(qv_trail_operate().ask_trail_process(env_, common_.get(), got, c.asked)) << c.writer;
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.writer << " " << c.points;
    if (c.logLine != nullptr) EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
    if (!c.kept) continue;
    EXPECT_EQ(got[0].m_points.size(), c.points);
    // Strokes from the client take the context's DRAWVERSION. Strokes from a Java list keep their
    // own, as the list test shows with 3 against 4.
    EXPECT_EQ(got[0].m_drawVersion, 4);
    // Areas are removed only for the document application; the other kept writers bring both areas
    // through.
    EXPECT_EQ(got[0].disableAreaList.size(), std::string(c.writer) == "penniBrixDocument" ? 0u : 2u) << c.writer;
  }
}

TEST_F(IntakeTest, PendingCountEndsTheQueue) {
  // Pending 3, 2, 1: three asks, three strokes in queue order; skipped
  // strokes do not end the queue.
  queue(ink({{100, 100}, {200, 100}}), 4);
  queue(ink({{100, 200}, {200, 200}}, 1, 0, "OtherApp"), 3);
  queue(ink({{100, 300}, {200, 300}}), 2);
  queue(ink({{100, 400}, {200, 400}}), 1);
  queue(ink({{100, 500}, {200, 500}}), 1);  // never asked for
  std::vector<TrailContainer> got;
  ASSERT_TRUE(qv_trail_operate().ask_trail_process(env_, common_.get(), got, "penniBrixNote"));
  ASSERT_EQ(got.size(), 3u);
  // The y value identifies the stroke. 200, the one from the other application, is missing, yet it
  // cost a request: four asks give three strokes.
  EXPECT_EQ(got[0].m_points[0].y, 100);
  EXPECT_EQ(got[1].m_points[0].y, 300);
  EXPECT_EQ(got[2].m_points[0].y, 400);
  EXPECT_EQ(requestCount(), 4);

  // A left value above 1 on the last stroke asks once more; 0 ends it.
  jvmtest::installHandwritingClient(env_);
  // The count promises 60, but the queue holds one stroke. The second ask finds nothing and ends
  // the intake without an error, hence two requests.
  queue(ink({{100, 100}, {200, 100}}), 60);
  // ask_trail_process adds to the vector it is given, so the strokes of the first half must go.
  got.clear();
  ASSERT_TRUE(qv_trail_operate().ask_trail_process(env_, common_.get(), got, "penniBrixNote"));
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(requestCount(), 2);
}

// A client whose pending count never falls: one intake stops after 1,000
// strokes; the rest is left for the next one.
TEST_F(IntakeTest, ANeverEndingQueueIsCut) {
  queue(ink({{100, 100}, {200, 100}}), 5);
  jvmtest::LocalFrame frame(env_);
  jclass cls = env_->FindClass(jvmtest::kHandwritingService);
  // The client now repeats its reply, so the pending count stays at 5 and only the limit inside
  // the intake can end the loop.
  env_->CallStaticVoidMethod(cls, env_->GetStaticMethodID(cls, "setRepeatStrokeReply", "(Z)V"), JNI_TRUE);
  ASSERT_FALSE(env_->ExceptionCheck());
  testsupport::FileLogCapture log;
  std::vector<TrailContainer> got;
  // Reaching the limit counts as success, so the strokes taken so far can be applied and the
  // others fetched later.
  EXPECT_TRUE(qv_trail_operate().ask_trail_process(env_, common_.get(), got, "penniBrixNote"));
  EXPECT_EQ(got.size(), 1000u);
  EXPECT_EQ(requestCount(), 1000);
  EXPECT_TRUE(log.contains("ask_trail_process: 1000 strokes taken, the rest waits, left:5"));
}

TEST_F(IntakeTest, NothingPendingTakesNothingIn) {
  queueReply("s:none i:0");
  testsupport::FileLogCapture log;
  std::vector<int> codes;
  EXPECT_TRUE(intake("penniBrixNote", codes).empty());
  EXPECT_TRUE(codes.empty());
  // One ask settles it: an answer with nothing pending is neither repeated nor counted as a failed
  // attempt. No journal is created for an empty intake.
  EXPECT_EQ(requestCount(), 1);
  EXPECT_TRUE(log.contains("accepted trails is 0"));
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  EXPECT_TRUE(common_->REFUNDLIST.empty());
  EXPECT_FALSE(journalExists());
}

TEST_F(IntakeTest, RetryBudgetOfThreeAttempts) {
  const std::string malformed = "n i:1 b:1 i:0";  // a null message fails the ask
  {
    // Two failures, then a stroke; after it the attempts start again at 1.
    queueReply(malformed);
    queueReply(malformed);
    queue(ink({{100, 100}, {200, 100}}), 2);
    queueReply(malformed);
    queueReply(malformed);
    queue(ink({{100, 200}, {200, 200}}), 1);
    testsupport::FileLogCapture log;
    std::vector<TrailContainer> got;
    EXPECT_TRUE(qv_trail_operate().ask_trail_process(env_, common_.get(), got, "penniBrixNote"));
    EXPECT_EQ(got.size(), 2u);
    // Four asks fail in all, but never three in a row. The stroke between them resets the counter,
    // so attempts 1 and 2 are each logged twice and attempt 3 is not reached.
    EXPECT_EQ(log.count("get trailcontainer failed,current call_times:1"), 2);
    EXPECT_EQ(log.count("get trailcontainer failed,current call_times:2"), 2);
    EXPECT_FALSE(log.contains("get trailcontainer failed,current call_times:3"));
    EXPECT_FALSE(log.contains("read trailcontainer failed three times, exit"));
  }
  {
    // Three failures in a row: false, the stroke fetched before stays.
    jvmtest::installHandwritingClient(env_);
    queue(ink({{100, 100}, {200, 100}}), 2);
    for (int i = 0; i < 3; ++i) queueReply(malformed);
    // This stroke must stay unfetched: one good ask and three failed ones make the four requests
    // counted below.
    queue(ink({{100, 200}, {200, 200}}), 1);
    testsupport::FileLogCapture log;
    std::vector<TrailContainer> got;
    // The result is false although got holds a stroke, so a caller must not read a filled list as
    // success.
    EXPECT_FALSE(qv_trail_operate().ask_trail_process(env_, common_.get(), got, "penniBrixNote"));
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(requestCount(), 4);
    EXPECT_TRUE(log.contains("get trailcontainer failed,current call_times:3"));
    EXPECT_EQ(log.count("read trailcontainer failed three times, exit"), 1);
  }
}

TEST_F(IntakeTest, FailedAsksApplyNothing) {
  queue(ink({{100, 100}, {200, 100}}), 2);
  jvmtest::installHandwritingClient(env_);
  setFail(true);
  testsupport::FileLogCapture log;
  std::vector<int> codes;
  EXPECT_TRUE(intake("penniBrixNote", codes).empty());
  EXPECT_TRUE(log.contains("ask_trail_process error"));
  // All three attempts were used before the intake gave up, and page, journal and note are as they
  // were.
  EXPECT_EQ(requestCount(), 3);
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  EXPECT_FALSE(journalExists());
  EXPECT_EQ(testsupport::readFile(note_), noteBytes_);
}

TEST_F(IntakeTest, UnreachableClientIsAnEmptyQueue) {
  jclass client = env_->FindClass("com/example/libpennibrix/JniHandWriteClient");
  jmethodID set = env_->GetStaticMethodID(client, "setInstance", "(Lcom/example/libpennibrix/JniHandWriteClient;)V");
  jmethodID get = env_->GetStaticMethodID(client, "getInstance", "()Lcom/example/libpennibrix/JniHandWriteClient;");
  // The instance is a static of the Java class and outlives this test, so it is saved here and put
  // back at the end for the tests that follow.
  jobject saved = env_->CallStaticObjectMethod(client, get);
  ASSERT_FALSE(env_->ExceptionCheck());
  env_->CallStaticVoidMethod(client, set, nullptr);
  ASSERT_FALSE(env_->ExceptionCheck());
  testsupport::FileLogCapture log;
  std::vector<int> codes;
  EXPECT_TRUE(intake("penniBrixNote", codes).empty());
  // Without a client the intake logs an empty queue, not the ask error that a failing client
  // causes.
  EXPECT_TRUE(log.contains("accepted trails is 0"));
  env_->CallStaticVoidMethod(client, set, saved);
  EXPECT_FALSE(env_->ExceptionCheck());
}

// ---- Taking the strokes in -----------------------------------------------------

TEST_F(IntakeTest, StrokesAreAppliedAndJournaled) {
  queue(ink({{100, 100}, {300, 120}}), 3);
  queue(ink({{100, 500}, {300, 520}}, 5, 48), 2);
  queue(ink({{100, 900}, {300, 920}}, 7), 1);
  // The 99 stands for a code from an earlier call and has to stay in front of the three new ones.
  std::vector<int> codes = {99};
  const auto out = intake("penniBrixNote", codes);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(codes, (std::vector<int>{99, 0, 0, 0}));
  // Strokes are numbered from 1 in the order they are taken in, so the third gets 3 on a page that
  // began empty.
  EXPECT_EQ(out[2].m_trailNumInPage, 3);
  EXPECT_EQ(common_->PAGETRAILS.size(), 3u);
  // The rectangle spans x 90 to 310 and y 90 to 130, just around the first stroke, so ink there
  // shows that the layer image was drawn.
  EXPECT_GT(testsupport::inkedPixels(common_->MAINLAYERCIMAGE, cv::Rect(90, 90, 220, 40)), 0);
  // Journaled in its own folder; the note waits for the save.
  std::vector<TrailContainer> journaled;
  ASSERT_TRUE(journalExists());
  // This comparison must come before the replay, because load_notedata_from_tmpfile writes the
  // journaled strokes into the note that is read next.
  EXPECT_EQ(testsupport::readFile(note_), noteBytes_);
  QvCommon fresh;
  ASSERT_TRUE(QvfileChange().load_notedata_from_tmpfile(&fresh, note_, journal_));
  ASSERT_EQ(QvfileLoad().get_page_trails(journaled, note_, 1), 0);
  EXPECT_EQ(strokeBytes(journaled), strokeBytes(common_->PAGETRAILS));
}

TEST_F(IntakeTest, LongPressAndKeyboard) {
  struct Case {
    const char* app;
    int strokes;
    int longPress;
    size_t returned;
    size_t onPage;
    bool journaled;
  };
  // A long press takes one stroke off the front, so two become one, and a single stroke leaves
  // nothing to journal. Keyboard strokes are handed back to the caller but never reach the page,
  // the codes or the journal.
  const Case cases[] = {
      {"penniBrixNote", 2, 1, 1, 1, true},
      {"penniBrixNote", 1, 1, 0, 0, false},
      {"keyboard", 2, 0, 2, 0, false},
      {"keyboard", 2, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    jvmtest::installHandwritingClient(env_);
    // Journal and context are renewed for each case, or strokes of an earlier case would count in
    // onPage and journaled.
    unlink(journal_.c_str());
    common_ = std::make_unique<QvCommon>();
    // Stroke i lies at y = 100 + 100 * i, with a pending count falling to 1. For two strokes that
    // gives y 100 and 200, so the survivor of a long press is the one at 200.
    for (int i = 0; i < c.strokes; ++i) queue(ink({{100, 100 + 100 * i}, {200, 100 + 100 * i}}, 1, 0, c.app), c.strokes - i);
    testsupport::FileLogCapture log;
    std::vector<int> codes;
    const auto out = intake(c.app, codes, c.longPress);
    ASSERT_EQ(out.size(), c.returned) << c.app << c.longPress;
    EXPECT_EQ(codes.size(), std::string(c.app) == "keyboard" ? 0u : c.returned);
    EXPECT_EQ(common_->PAGETRAILS.size(), c.onPage);
    EXPECT_EQ(journalExists(), c.journaled);
    EXPECT_EQ(log.contains("recogn as long press, discard the front one"), c.longPress == 1);
    // The stroke that began the long press is the one dropped.
    if (!out.empty()) EXPECT_EQ(out.back().m_points[0].y, 100 * c.strokes);
    // The transforms ran (on the empty list too): the layer image is there;
    // keyboard strokes come back as received, unnumbered.
    const bool keyboard = std::string(c.app) == "keyboard";
    EXPECT_EQ(common_->MAINLAYERCIMAGE != nullptr, !keyboard) << c.app << c.longPress;
    if (keyboard) {
      for (const TrailContainer& t : out) EXPECT_EQ(t.m_trailNumInPage, 0);
    }
  }
}

TEST_F(IntakeTest, JournalFailureKeepsTheStrokesOnThePage) {
  // The journal's folder is a file: the folder cannot be made.
  writeBytes(dir_.file("journal"), "x");
  queue(ink({{100, 100}, {300, 120}}), 1);
  testsupport::FileLogCapture log;
  std::vector<int> codes;
  const auto out = intake("penniBrixNote", codes);
  // A failed journal write does not undo the intake: the stroke is still returned and on the page,
  // and the log entry reports the failure.
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(common_->PAGETRAILS.size(), 1u);
  EXPECT_TRUE(log.contains("saveTrailData failed"));
}

// Strokes with no samples, 100,000 samples (40 parts of 2,500) and an unknown
// pen type: skipped or taken in without harm; only the journal changes.
TEST_F(IntakeTest, BadStrokesFromTheClient) {
  std::vector<cv::Point> many;
  // The samples run in 100 rows of 1,000, so all stay inside the page: sample 2,500 is at (600,
  // 120) and the last one at (1099, 1090).
  for (int i = 0; i < 100000; ++i) many.emplace_back(100 + i % 1000, 100 + (i / 1000) * 10);
  // The empty stroke comes first with a pending count of 3, so skipping it must not stop the two
  // behind it.
  queue(ink({}), 3);
  queue(ink(many), 2, 2500);
  queue(ink({{400, 400}, {450, 450}}, 99, 0), 1);
  testsupport::FileLogCapture log;
  std::vector<int> codes;
  const auto out = intake("penniBrixNote", codes);
  EXPECT_TRUE(log.contains("points size less than 2, ignore"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(out[0].m_points.size(), 100000u);
  // The unknown pen type is kept as sent, not replaced by a known one.
  EXPECT_EQ(out[1].penType, 99);
  EXPECT_EQ(testsupport::readFile(note_), noteBytes_);
  QvCommon fresh;
  ASSERT_TRUE(QvfileChange().load_notedata_from_tmpfile(&fresh, note_, journal_));
  std::vector<TrailContainer> back;
  ASSERT_EQ(QvfileLoad().get_page_trails(back, note_, 1), 0);
  ASSERT_EQ(back.size(), 2u);
  // The long stroke must also come through the journal and the replay with no sample lost.
  EXPECT_EQ(back[0].m_points.size(), 100000u);
}

// ---- Java stroke lists -----------------------------------------------------------

TEST_F(IntakeTest, JavaMirrorReadsEveryProperty) {
  jvmtest::LocalFrame frame(env_);
  TrailContainer t;
  // The stroke starts with contours and hierarchy of its own. Both must be replaced by the Java
  // values, while the pressures list grows: 77 stays in front.
  t.m_contoursSrc = {{{9, 9}}};
  t.m_hierarchy = {{9, 9, 9, 9}};
  t.pressures = {77};  // per-sample lists append
  generate_trail_by_jnitrail(env_, staticStroke("full"), t);
  EXPECT_EQ(t.flagPenUp, 1);
  EXPECT_EQ(t.flagSpecial, 2);
  EXPECT_EQ(t.preNum, 3);
  EXPECT_EQ(t.fontHeight, 4);
  EXPECT_EQ(t.fontWidth, 5);
  EXPECT_EQ(t.pageNum, 6);
  EXPECT_EQ(t.layer, 2);
  EXPECT_EQ(t.penColor, 8);
  EXPECT_EQ(t.penType, 7);
  EXPECT_EQ(t.recMod, 10);
  EXPECT_EQ(t.m_thickness, 11);
  EXPECT_EQ(t.trailNum, 12);
  EXPECT_EQ(t.walcomEmrType, 13);
  EXPECT_EQ(t.rrd.predictName, "circle");
  EXPECT_EQ(t.rrd.upLeftPointX, 14);
  EXPECT_EQ(t.rrd.downRightPointY, 19);
  EXPECT_EQ(t.maxX, 1404);
  EXPECT_EQ(t.maxY, 1872);
  EXPECT_EQ(t.m_emrPointAxis, 20);
  EXPECT_EQ(t.m_mupdfChapter, 21);
  EXPECT_EQ(t.m_mupdfPosition, 22);
  EXPECT_EQ(t.m_mupdfOffsetX, 23);
  EXPECT_EQ(t.m_mupdfOffsetY, 24);
  EXPECT_EQ(t.writeAppName, "penniBrixNote");
  ASSERT_EQ(t.disableAreaList.size(), 2u);
  EXPECT_EQ(t.disableAreaList[0].coorOrigin, 6);
  EXPECT_EQ(t.disableAreaList[1].flag, -1);
  // Coordinates are full signed ints: -5 must keep its sign, and 70000 would not fit into 16 bits.
  EXPECT_EQ(t.m_points, (std::vector<cv::Point>{{100, 200}, {-5, 70000}}));
  // 0xfffe is 65534, the bit pattern a signed 16-bit value shows as -2. It must not be widened
  // with its sign or clamped to 0.
  EXPECT_EQ(t.pressures, (std::vector<uint16_t>{77, 1, 0xfffe}));
  ASSERT_EQ(t.angles.size(), 2u);
  EXPECT_EQ(t.angles[0].x, 3);
  EXPECT_EQ(t.angles[1].x, -5);
  EXPECT_EQ(t.angles[1].y, 6);
  ASSERT_EQ(t.flagDraw.size(), 2u);
  EXPECT_TRUE(t.flagDraw[0]);
  EXPECT_FALSE(t.flagDraw[1]);
  EXPECT_EQ(t.m_trailStatus, -2);
  EXPECT_EQ(t.m_copy, 601);
  EXPECT_EQ(t.m_trailNumInPage, 25);
  EXPECT_EQ(t.m_beforeShiftAngle, 26);
  EXPECT_EQ(t.m_afterShiftAngle, 27);
  EXPECT_EQ(t.m_beforeShiftRect, cv::Rect(28, 29, 30, 31));
  EXPECT_EQ(t.m_afterShiftRect, cv::Rect(32, 33, 34, 35));
  EXPECT_EQ(t.m_controlNums, (std::vector<int>{36, 37}));
  EXPECT_EQ(t.m_groupNum, 38);
  EXPECT_EQ(t.m_groupNest, 39);
  EXPECT_TRUE(t.m_groupEnd);
  EXPECT_EQ(t.m_renderFlag, 0);
  ASSERT_EQ(t.m_contoursSrc.size(), 2u);
  EXPECT_EQ(t.m_contoursSrc[0], (std::vector<cv::Point2f>{{1.5f, 2.5f}, {3.5f, 4.5f}}));
  // The empty second contour keeps its place, so contour indexes stay the same on both sides.
  EXPECT_TRUE(t.m_contoursSrc[1].empty());
  EXPECT_EQ(t.m_hierarchy, (std::vector<cv::Vec4i>{{-1, 1, 2, 3}, {4, 5, 6, 7}}));
  EXPECT_EQ(t.m_trailFather, 40);
  EXPECT_DOUBLE_EQ(t.m_factorResize, 1.25);
  EXPECT_EQ(t.m_filterFlag, 1);
  EXPECT_EQ(t.m_flagDrawUseCont, 1);
  EXPECT_EQ(t.m_rotateAngle, 41);
  EXPECT_EQ(t.eraseLineTrailNum, (std::vector<int>{42, 43}));
  EXPECT_EQ(t.m_redrawWidth, 44);
  EXPECT_EQ(t.m_redrawHeight, 45);
  EXPECT_EQ(t.m_trailType, 46);
  EXPECT_EQ(t.m_recognFlag, 1);
  EXPECT_EQ(t.m_linkInfo, "link");
  EXPECT_EQ(t.m_linkImageString, "");
  EXPECT_EQ(t.m_customString, "custom");
  EXPECT_EQ(t.m_drawVersion, 4);
  EXPECT_EQ(t.m_MarkPenDFillDir, (std::vector<cv::Point2f>{{0.5f, -0.5f}, {0.25f, 1.0f}}));
  // 1 << 40 needs more than 32 bits and -3 is negative, so the stamps have to cross as signed
  // 64-bit values.
  EXPECT_EQ(t.timestamp, (std::vector<int64_t>{int64_t(1) << 40, -3}));
  EXPECT_EQ(t.m_userData, "user");
}

TEST_F(IntakeTest, JavaListIsTakenInWithoutFilters) {
  // The strokes, lists and strings below are all local references that stay alive until the end,
  // so the frame asks for more room.
  jvmtest::LocalFrame frame(env_, 128);
  TrailContainer document = ink({{100, 100}, {300, 120}}, 1, 0, "penniBrixDocument");
  TrailContainer other = ink({{100, 500}, {300, 520}}, 2, 0, "OtherApp");
  TrailContainer single = ink({{100, 900}});
  TrailContainer unknown = ink({{400, 1200}, {450, 1250}}, 99, 0);
  // It differs from the context's DRAWVERSION of 4 set below, so the check can tell a kept version
  // from a stamped one.
  document.m_drawVersion = 3;
  jobject area = env_->NewObject(g_jni_flagrect_class, g_jni_flagrect_method_init, 1, 2, 3, 4, 0, 0);
  jobject documentStroke = javaStroke(document);
  callSetter(documentStroke, g_jni_trailcontainer_method_set_disable_area_list, javaList({area}));
  jobject unknownStroke = javaStroke(unknown);
  callSetter(unknownStroke, g_jni_trailcontainer_method_set_m_trail_type, 77777777);
  // The string is the one element left out: five go in and four strokes come back. The foreign
  // writer and the single-point stroke, both refused on the client path, are kept here.
  jobject list = javaList({documentStroke, env_->NewStringUTF("not a stroke"), javaStroke(other), javaStroke(single),
                           unknownStroke});
  common_->DRAWVERSION = 4;
  std::vector<int> codes;
  const auto out = qv_trail_operate().get_jni_trailcontainer(env_, common_.get(), list, journal_, "MAINLAYER", codes,
                                                             note_, 1, 0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(out[0].disableAreaList.empty());
  EXPECT_EQ(out[0].m_drawVersion, 3);
  EXPECT_EQ(out[1].writeAppName, "OtherApp");
  EXPECT_EQ(out[2].m_points.size(), 1u);
  EXPECT_EQ(out[3].m_trailType, 77777777);
  EXPECT_TRUE(journalExists());

  // Long press drops the first; an empty or null list takes nothing in.
  codes.clear();
  const auto pressed = qv_trail_operate().get_jni_trailcontainer(
      env_, common_.get(), javaList({javaStroke(document), javaStroke(other)}), journal_, "MAINLAYER", codes, note_, 1, 1);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].writeAppName, "OtherApp");
  // jobject(nullptr) gives both entries of the braced list one type; a bare nullptr would keep the
  // loop from compiling.
  for (jobject empty : {javaList({}), jobject(nullptr)}) {
    testsupport::FileLogCapture log;
    EXPECT_TRUE(qv_trail_operate()
                    .get_jni_trailcontainer(env_, common_.get(), empty, journal_, "MAINLAYER", codes, note_, 1, 0)
                    .empty());
    EXPECT_TRUE(log.contains("accepted trails is 0"));
  }
}

TEST_F(IntakeTest, BrokenJavaListsAreRefused) {
  jvmtest::LocalFrame frame(env_, 128);
  // A list that is not an ArrayList, and point lists of the wrong class.
  jclass lists = env_->FindClass(kLists);
  jclass object = env_->FindClass("java/lang/Object");
  jobjectArray one = env_->NewObjectArray(1, object, javaStroke(ink({{100, 100}, {300, 120}})));
  jobject linked = env_->CallStaticObjectMethod(
      lists, env_->GetStaticMethodID(lists, "linkedList", "([Ljava/lang/Object;)Ljava/util/List;"), one);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_TRUE(generate_trails_by_jnitrails(env_, linked).empty());
  jobject wrongPoints = javaStroke(ink({{100, 100}, {300, 120}}));
  // Neither element is a point, so the list yields no points, but the stroke itself is still read.
  callSetter(wrongPoints, g_jni_trailcontainer_method_set_m_points,
                       javaList({env_->NewStringUTF("x"), staticStroke("full")}));
  callSetter(wrongPoints, g_jni_trailcontainer_method_set_pressures, linked);
  const auto read = generate_trails_by_jnitrails(env_, javaList({wrongPoints}));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].m_points.empty());
  EXPECT_TRUE(read[0].pressures.empty());
  // A bad list costs only its own property: points and pressures are empty, while the two angles
  // set by the Java helper arrive.
  EXPECT_EQ(read[0].angles.size(), 2u);

  // A getter that throws: nothing is applied, the exception goes back to Java.
  std::vector<int> codes;
  // The good stroke comes first on purpose. It is read before the getter of the second one throws,
  // and it must still not reach the page or the journal.
  const auto out = qv_trail_operate().get_jni_trailcontainer(
      env_, common_.get(), javaList({javaStroke(ink({{100, 100}, {300, 120}})), staticStroke("throwing")}), journal_,
      "MAINLAYER", codes, note_, 1, 0);
  EXPECT_TRUE(env_->ExceptionCheck());
  // The exception has to be cleared here, since JNI calls made later, as in the teardown, must not
  // run with one pending.
  env_->ExceptionClear();
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(common_->PAGETRAILS.empty());
  EXPECT_FALSE(journalExists());
}

// ---- The note's lock -----------------------------------------------------------------

// An eraser that meets a title rewrites the note's titles and saves the page
// only once a holder of the note (a save on another thread) has gone; pen
// strokes taken in meanwhile do not wait for it.
TEST_F(IntakeTest, AnEraserMeetingATitleWaitsForTheNotesHolder) {
  // The title's stroke is put on the page and saved first, so the note lists one title for the
  // eraser to remove.
  common_->PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, {10, 10, 64, 32}, {10, 10, 64, 32}));
  common_->PAGETRAILS[0].m_trailNumInPage = 1;
  common_->PAGETRAILS[0].pageNum = 1;
  DIRTYDATA dirty{};
  std::vector<TrailContainer> shadows = common_->PAGETRAILS;
  ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, shadows, dirty, false), 0);
  ASSERT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 1);
  const auto takeIn = [this](std::vector<TrailContainer> strokes) {
    // The task owns copies of its strokes and codes but shares common_. The pen task is therefore
    // finished with get before the eraser task starts. transform_trails takes no JNIEnv, so the
    // worker thread need not be attached to the JVM.
    return std::async(std::launch::async, [this, strokes]() mutable {
      std::vector<int> codes;
      return qv_trail_operate()
          .transform_trails(common_.get(), strokes, "MAINLAYER", codes, note_, 1, 4, 1000)
          .size();
    });
  };
  constexpr auto kDeadline = std::chrono::seconds(30);

  FileLock holder(note_);
  ASSERT_TRUE(holder.lock());
  std::future<size_t> pen = takeIn({ink({{100, 700}, {300, 720}})});
  // The lock is still held at this point, so a finished task proves that a pen stroke does not
  // need it.
  ASSERT_EQ(pen.wait_for(kDeadline), std::future_status::ready) << "a pen stroke waited for the holder";
  EXPECT_EQ(pen.get(), 1u);
  const std::string before = testsupport::readFile(note_);
  // The closed outline spans (0, 0) to (100, 60) and so encloses the title's rectangle, which ends
  // at x = 74 and y = 42.
  std::future<size_t> eraser = takeIn({ink({{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}, 3, 0)});
  EXPECT_TRUE(jvmtest::waitsForLock(note_, eraser, kDeadline)) << "the eraser did not wait for the holder";
  // The comparison stands inside EXPECT_TRUE so that a failure does not print two whole note
  // files.
  EXPECT_TRUE(testsupport::readFile(note_) == before) << "the note changed under its holder";
  // The lock must go before the next wait, because the eraser task cannot finish while it is held.
  holder.unlock();
  ASSERT_EQ(eraser.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(eraser.get(), 1u);
  EXPECT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 0);
}

// ---- A session cut off by a crash ------------------------------------------------

// Strokes of several pen types, a trail eraser over a title, an area eraser
// over a link and a five-star mark, all from the client; then the process is
// gone without a save and the journal is replayed. The page read back equals
// the page a save just before the crash would have written.
TEST_F(IntakeTest, ClientSessionReplayedAfterACrash) {
  common_->PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_TITLE_MIN, {10, 10, 64, 32}, {10, 10, 64, 32}));
  common_->PAGETRAILS.push_back(testsupport::shadowStroke(TRAIL_TYPE_LINK_MIN, {200, 300, 120, 60}, {200, 300, 120, 60}));
  common_->PAGETRAILS[0].m_trailNumInPage = 1;
  common_->PAGETRAILS[1].m_trailNumInPage = 2;
  for (TrailContainer& t : common_->PAGETRAILS) t.pageNum = 1;
  DIRTYDATA dirty{};
  // The save takes a list it may change, so it gets a copy and the context keeps its own strokes.
  std::vector<TrailContainer> shadows = common_->PAGETRAILS;
  ASSERT_EQ(QvfileChange().save_note_page_path(note_, 1, shadows, dirty, false), 0);
  ASSERT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 1);
  ASSERT_EQ(QvfileLoad().get_page_links_num(note_, 1, 0), 1);
  // The flag is set before the first intake; the star batch relies on the mark being recognised.
  common_->RECOGN_FIVESTAR_FLAG = true;

  TrailContainer star = ink({{500, 500}, {520, 520}, {540, 500}, {560, 520}, {580, 500}});
  star.rrd.predictName = "fiveStarsSignal";
  // The area, x and y from 400 to 700, surrounds the star. It has to be gone once the mark is on
  // the page.
  star.disableAreaList = {FlagRect{400, 400, 300, 300, 0, 0}};
  // Each inner list is one intake. The order matters: the last stroke crosses the pen stroke drawn
  // at y 700 to 720 in the first batch.
  const std::vector<std::vector<TrailContainer>> batches = {
      {ink({{100, 700}, {300, 720}}, 1), ink({{100, 800}, {300, 820}}, 5, 48), ink({{100, 900}, {300, 920}}, 7),
       ink({{100, 1000}, {300, 1020}}, 11, 80)},
      {ink({{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}, 3, 0)},
      {ink({{190, 330}, {260, 332}, {330, 330}}, 9, 255)},
      {star, ink({{100, 1100}, {300, 1120}}, 2)},
      {ink({{80, 700}, {200, 710}, {320, 720}}, 9, 0)},
  };
  // Pen type 3 over the title gives 5. Type 9 gives 13 with colour 255 over the link and 14 with
  // colour 0 over the pen stroke. Plain ink and the star give 0.
  const std::vector<std::vector<int>> wantCodes = {{0, 0, 0, 0}, {5}, {13}, {0, 0}, {14}};
  for (size_t b = 0; b < batches.size(); ++b) {
    // With parts of two samples, a five-point stroke arrives in three replies, so this session
    // also covers strokes joined from parts. The pending count falls to 1 within each batch.
    for (size_t i = 0; i < batches[b].size(); ++i) queue(batches[b][i], static_cast<int>(batches[b].size() - i), 2);
    std::vector<int> codes;
    const auto out = intake("penniBrixNote", codes);
    ASSERT_EQ(out.size(), batches[b].size()) << b;
    EXPECT_EQ(codes, wantCodes[b]) << b;
  }
  // The erasers took title and link out of the note file at once, before any save of the page.
  EXPECT_EQ(QvfileLoad().get_page_titles_num(note_, 1), 0);
  EXPECT_EQ(QvfileLoad().get_page_links_num(note_, 1, 0), 0);
  // This points into PAGETRAILS, so it holds only until that list changes or the context is reset
  // below.
  const TrailContainer* mark = nullptr;
  for (const TrailContainer& t : common_->PAGETRAILS) {
    if (t.rrd.predictName == "fiveStarsSignal") mark = &t;
  }
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->m_trailStatus, 0);
  EXPECT_TRUE(mark->disableAreaList.empty());

  // The page as a save just before the crash would have written it, in a copy.
  const std::string crashed = testsupport::readFile(note_);
  const std::string saved = dir_.file("saved.note");
  // The copy is taken first, so the save goes to it and the note stays exactly as the crash leaves
  // it.
  writeBytes(saved, crashed);
  common_->SAVE_MAINLAYER = true;
  std::vector<TrailContainer> sessionStrokes = common_->PAGETRAILS;
  ASSERT_TRUE(QvfileChange().save_note_page(common_.get(), saved, 1, "MAINLAYER", sessionStrokes, 4, 1000, true));

  // The crash: the context goes without a save; a fresh one replays.
  common_.reset();
  QvCommon fresh;
  ASSERT_TRUE(QvfileChange().load_notedata_from_tmpfile(&fresh, note_, journal_));
  // A replayed journal is removed, so a later start does not apply the same strokes twice.
  EXPECT_FALSE(journalExists());
  const PageReadBack replayed = readPage(note_, 1, W, H);
  const PageReadBack expected = readPage(saved, 1, W, H);
  ASSERT_EQ(replayed.code, 0);
  ASSERT_EQ(expected.code, 0);
  // Strokes and first layer image are both compared: a replay could restore the right strokes and
  // still draw them differently.
  EXPECT_EQ(replayed.strokes, expected.strokes);
  EXPECT_EQ(replayed.layers[0], expected.layers[0]);
}

}  // namespace
