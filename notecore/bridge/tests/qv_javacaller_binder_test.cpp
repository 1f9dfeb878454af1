// The Binder exchanges with the handwriting client, played by the Java
// fixture TestHandwritingService in the embedded JVM.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_jni.h"
#include "qv_javacaller/qv_javacaller.h"
#include "support/handwriting_client.h"
#include "support/jvm_support.h"
#include "support/stroke_fixtures.h"
#include "support/test_support.h"

namespace {

constexpr const char* kService = "com/example/libpennibrix/TestHandwritingService";

class BinderExchangeTest : public jvmtest::HandwritingClientTest {
 protected:
  jclass service() { return env_->FindClass(kService); }

  void queueStrokeReply(const std::string& script) { jvmtest::queueClientReply(env_, "queueStrokeReply", script); }
  void queueEraserReply(const std::string& script) { jvmtest::queueClientReply(env_, "queueEraserReply", script); }

  void queueStroke(int count, int partSize, int penType, int penColor, float factor, const char* writer) {
    jvmtest::LocalFrame frame(env_);
    jclass cls = service();
    jmethodID m = env_->GetStaticMethodID(cls, "queueStroke", "(IIIIIIFLjava/lang/String;)V");
    env_->CallStaticVoidMethod(cls, m, count, partSize, 10, 20, penType, penColor, factor,
                               writer ? env_->NewStringUTF(writer) : nullptr);
    ASSERT_FALSE(env_->ExceptionCheck());
  }

  std::vector<std::string> requests() { return jvmtest::clientRequests(env_); }
  void setFail(bool fail) { jvmtest::setClientFailing(env_, fail); }

};

TEST_F(BinderExchangeTest, StrokeInPartsIsAssembledWithItsTrailer) {
  queueStroke(100, 30, 2, 7, 1.0f, "writer");
  QvjavaCaller caller;
  TrailContainer trail;
  int left = -5;
  ASSERT_TRUE(caller.askContainerByJava(nullptr, nullptr, "app", trail, left));
  EXPECT_EQ(left, 10);
  ASSERT_EQ(trail.m_points.size(), 100u);
  ASSERT_EQ(trail.timestamp.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(trail.m_points[i], cv::Point(10 + i, 20 + 2 * i));
    EXPECT_EQ(trail.pressures[i], 100 + i);
    EXPECT_EQ(trail.angles[i].x, i % 100);
    EXPECT_EQ(trail.angles[i].y, -(i % 100));
    EXPECT_TRUE(trail.flagDraw[i]);
    EXPECT_EQ(trail.timestamp[i], 1000 + 4 * i);
  }
  EXPECT_EQ(trail.penType, 2);
  EXPECT_EQ(trail.penColor, 7);
  EXPECT_EQ(trail.m_thickness, 3);
  EXPECT_EQ(trail.pageNum, 2);
  EXPECT_EQ(trail.writeAppName, "writer");
  EXPECT_EQ(trail.rrd.predictName, "circle");
  EXPECT_EQ(trail.rrd.downRightPointY, 6);
  ASSERT_EQ(trail.disableAreaList.size(), 1u);
  EXPECT_EQ(trail.disableAreaList[0].width, 30);
  EXPECT_EQ(trail.disableAreaList[0].coorOrigin, 0);
  EXPECT_EQ(trail.maxX, 1404);
  EXPECT_EQ(trail.m_redrawHeight, 1872);
  ASSERT_EQ(trail.m_MarkPenDFillDir.size(), 2u);
  EXPECT_EQ(trail.m_MarkPenDFillDir[1], cv::Point2f(-0.5f, 1.0f));
  // One request parcel for the exchange, never cleared: the n-th holds the head n times.
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i], "4 values:" + std::to_string(2 * (i + 1)) + " android.demo.IMyService app");
}

TEST_F(BinderExchangeTest, TrailerValuesAreMapped) {
  struct Case {
    int color;
    float factor;
    const char* writer;
    int wantColor;
    double wantFactor;
    const char* wantWriter;
    bool warned;
  };
  const Case cases[] = {
      {-102, 1.0f, "name is not set", 80, 1.0, "app", false},
      {-101, 1.36f, "other", 48, 1.36, "other", false},
      {5, 1.5f, "name is not set ", 5, 1.0, "name is not set ", true},
      {5, 0.97f, "x", 5, 0.97, "x", false},
  };
  for (const Case& c : cases) {
    jvmtest::callStaticVoid(env_, kService, "install");
    queueStroke(3, 10, 1, c.color, c.factor, c.writer);
    testsupport::FileLogCapture log;
    QvjavaCaller caller;
    TrailContainer trail;
    int left = 0;
    ASSERT_TRUE(caller.askContainerByJava(nullptr, nullptr, "app", trail, left));
    EXPECT_EQ(trail.penColor, c.wantColor);
    EXPECT_NEAR(trail.m_factorResize, c.wantFactor, 1e-5);
    EXPECT_EQ(trail.writeAppName, c.wantWriter);
    EXPECT_EQ(log.contains("m_factorResize value is illegal,force change value:"), c.warned) << c.color;
  }
}

TEST_F(BinderExchangeTest, NothingToSendGivesAnEmptyStroke) {
  queueStrokeReply("s:none i:0");
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  TrailContainer trail;
  trail.m_points = {{1, 1}};
  int left = 9;
  EXPECT_TRUE(caller.askContainerByJava(nullptr, nullptr, "app", trail, left));
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(trail.m_points.empty());
  EXPECT_TRUE(log.contains("trailContainer.m_points.size()>0 clean"));
  EXPECT_TRUE(log.contains("after transaction,trailToBeSendSize is  0 ,return"));
}

TEST_F(BinderExchangeTest, FortyPartsAreTheMost) {
  for (int parts : {40, 41}) {
    jvmtest::callStaticVoid(env_, kService, "install");
    queueStroke(parts, 1, 1, 0, 1.0f, "w");
    testsupport::FileLogCapture log;
    QvjavaCaller caller;
    TrailContainer trail;
    int left = 0;
    EXPECT_EQ(caller.askContainerByJava(nullptr, nullptr, "app", trail, left), parts == 40) << parts;
    EXPECT_EQ(log.contains("max ask time is bigger than -1"), parts == 41);
    EXPECT_EQ(requests().size(), static_cast<size_t>(parts));
  }
}

TEST_F(BinderExchangeTest, MalformedRepliesFailWithoutReadingPastThem) {
  const std::string point = " i:1 i:2 i:3 i:4 i:5 i:1 l:6";
  const std::string trailerHead = " i:0 ";
  struct Case {
    const char* name;
    std::string script;
    const char* logLine;
  };
  const std::vector<Case> cases = {
      {"null message", "n i:1 b:1 i:1" + point, "jMsg nullptr ,return"},
      {"count beyond the parcel", "s:m i:5 b:0 i:5" + point, "point count out of range:5"},
      {"negative count", "s:m i:5 b:0 i:-1", "point count out of range:-1"},
      {"count beyond the cap", "s:m i:5 b:0 i:2000000", "point count out of range:2000000"},
      {"areas beyond the parcel", "s:m i:1 b:1 i:1" + point + " i:100000 i:1", "disable area count out of range"},
      {"null predict name", "s:m i:1 b:1 i:1" + point + trailerHead + "n", "predict_name nullptr ,return"},
      {"null writer",
       "s:m i:1 b:1 i:1" + point + trailerHead +
           "s:p i:0 i:0 i:0 i:0 i:0 i:0 i:0 i:1 i:0 i:3 i:0 i:32 i:32 i:1 i:2 i:0 i:5000 n",
       "write_app_name nullptr ,return"},
  };
  for (const Case& c : cases) {
    jvmtest::callStaticVoid(env_, kService, "install");
    queueStrokeReply(c.script);
    testsupport::FileLogCapture log;
    QvjavaCaller caller;
    TrailContainer trail;
    int left = -7;
    EXPECT_FALSE(caller.askContainerByJava(nullptr, nullptr, "app", trail, left)) << c.name;
    EXPECT_NE(left, -7) << c.name;
    EXPECT_TRUE(log.contains(c.logLine)) << c.name;
  }
}

TEST_F(BinderExchangeTest, FailedTransactionDropsTheBinder) {
  setFail(true);
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  TrailContainer trail;
  int left = 3;
  EXPECT_FALSE(caller.askContainerByJava(nullptr, nullptr, "app", trail, left));
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(log.contains("transact error"));
  EXPECT_EQ(globalBinder, nullptr);
}

// ---- Eraser exchange -------------------------------------------------------------

// Eraser points travel in the controller frame, over its range.
std::string eraserPart(const std::vector<cv::Point>& pagePoints, bool last, int left) {
  std::string s = "s:e i:" + std::to_string(left) + " b:" + (last ? "1" : "0") + " i:" +
                  std::to_string(pagePoints.size());
  for (const cv::Point& p : pagePoints) {
    const cv::Point q = cvtPointAxes_lUp0_2_rUp0(p);
    s += " i:" + std::to_string(q.x) + " i:" + std::to_string(q.y);
  }
  if (last) s += " i:9 i:0 i:300 i:" + std::to_string(EPDC_WIDTH) + " i:" + std::to_string(EPDC_HEIGHT);
  return s;
}

class EraserExchangeTest : public BinderExchangeTest {
 protected:
  void SetUp() override {
    BinderExchangeTest::SetUp();
    appName_ = env_->NewStringUTF("app");
    reset();
  }
  // A fresh client, eraser image and page: three bars, the second a picture
  // (erased, never reported).
  void reset() {
    jvmtest::callStaticVoid(env_, kService, "install");
    image_.reset(kelvoCreateImage(SCREEN_WIDTH, SCREEN_HEIGHT, 1, 0));
    trails_ = {testsupport::bar(1, 200, 300, 600, 340, SCREEN_WIDTH, SCREEN_HEIGHT),
               testsupport::bar(2, 200, 600, 600, 640, SCREEN_WIDTH, SCREEN_HEIGHT),
               testsupport::bar(3, 900, 300, 1000, 340, SCREEN_WIDTH, SCREEN_HEIGHT)};
    trails_[1].m_trailType = 2000000;
  }
  void TearDown() override {
    env_->DeleteLocalRef(appName_);
    BinderExchangeTest::TearDown();
  }
  bool step(int command, int& left) {
    QvjavaCaller caller;
    TrailContainer unused;
    return caller.askDeletedTrailByJava(nullptr, image_.get(), appName_, trails_, unused, 0, command, left);
  }

  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image_{nullptr, kelvoDestroyImage};
  std::vector<TrailContainer> trails_;
  jstring appName_ = nullptr;
};

TEST_F(EraserExchangeTest, ErasedStrokesAreReportedOneEachPicturesNever) {
  // Down across strokes 1 and 2, then on over nothing, then across stroke 3.
  queueEraserReply(eraserPart({{400, 250}, {400, 450}, {400, 700}}, true, 3));
  queueEraserReply(eraserPart({{700, 700}, {700, 800}}, false, 4));  // answers the report of stroke 1
  queueEraserReply(eraserPart({{950, 250}, {950, 400}}, true, 2));  // answers the command-0 ask
  queueEraserReply(eraserPart({{960, 400}}, true, 1));  // answers the report of stroke 3
  int left = -1;
  ASSERT_TRUE(step(0, left));
  EXPECT_EQ(trails_[0].m_trailStatus, -10);
  EXPECT_EQ(trails_[1].m_trailStatus, -10);
  EXPECT_EQ(trails_[2].m_trailStatus, 0);
  EXPECT_EQ(left, 4);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "16 android.demo.IMyService app 0");
  EXPECT_EQ(sent[1], "16 android.demo.IMyService app 1 c1 m4 h1");

  // Going on with the points held: the kept last point and the two fetched
  // cross nothing, so the client is asked for more.
  ASSERT_TRUE(step(1, left));
  EXPECT_EQ(trails_[2].m_trailStatus, 0);
  sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], "16 android.demo.IMyService app 0");

  ASSERT_TRUE(step(1, left));
  EXPECT_EQ(trails_[2].m_trailStatus, -10);
  sent = requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3], "16 android.demo.IMyService app 1 c1 m4 h1");
}

TEST_F(EraserExchangeTest, OnlyAStrokeOverThePayloadCapIsLeftUnreported) {
  // 4 + 4 + 8 * points + 16: 125437 points give 1003520 bytes exactly, one more is over.
  for (int points : {125437, 125438}) {
    reset();
    std::vector<cv::Point2f> outline(points, cv::Point2f(400.0f, 320.0f));
    outline[0] = {200, 300};
    outline[1] = {200, 340};
    outline[2] = {600, 340};
    outline[3] = {600, 300};
    trails_[0].m_contoursSrc = {outline};
    trails_[2] = testsupport::bar(3, 380, 300, 420, 340, SCREEN_WIDTH, SCREEN_HEIGHT);  // also under the path
    queueEraserReply(eraserPart({{400, 250}, {400, 450}}, true, 3));
    queueEraserReply(eraserPart({{400, 460}}, true, 1));
    queueEraserReply(eraserPart({{400, 470}}, true, 1));
    testsupport::FileLogCapture log;
    int left = 0;
    ASSERT_TRUE(step(0, left));
    const auto sent = requests();
    const bool over = points > 125437;
    EXPECT_EQ(log.contains("single erased trail data large than MAX_BINDER_BUFFER_LEN, continue"), over);
    ASSERT_EQ(sent.size(), over ? 2u : 3u) << points;
    if (!over) EXPECT_EQ(sent[1], "16 android.demo.IMyService app 1 c1 m" + std::to_string(points) + " h1");
    EXPECT_EQ(sent.back(), "16 android.demo.IMyService app 1 c1 m4 h1");
  }
}

TEST_F(EraserExchangeTest, EarlyStopsAndBadReplies) {
  int left = -1;
  {
    testsupport::FileLogCapture log;
    std::vector<TrailContainer> none;
    QvjavaCaller caller;
    TrailContainer unused;
    EXPECT_FALSE(caller.askDeletedTrailByJava(nullptr, image_.get(), appName_, none, unused, 0, 0, left));
    EXPECT_TRUE(log.contains("trails size 0 return "));
    EXPECT_EQ(left, 0);
  }
  {
    testsupport::FileLogCapture log;
    EXPECT_TRUE(step(5, left));
    EXPECT_TRUE(log.contains("no operateName5"));
  }
  {
    testsupport::FileLogCapture log;
    queueEraserReply("s:e i:3 b:1 i:40 i:1 i:2");
    left = -1;
    EXPECT_FALSE(step(0, left));
    EXPECT_TRUE(log.contains("eraser point count out of range:40"));
    EXPECT_EQ(left, 3);
  }
  {
    testsupport::FileLogCapture log;
    queueEraserReply("n i:3 b:1 i:0");
    EXPECT_FALSE(step(0, left));
    EXPECT_TRUE(log.contains("jMsg nullptr ,return"));
  }
  {
    testsupport::FileLogCapture log;
    setFail(true);
    EXPECT_FALSE(step(0, left));
    EXPECT_TRUE(log.contains("transact error"));
    EXPECT_EQ(globalBinder, nullptr);
  }
}

TEST_F(EraserExchangeTest, ReadPartSetsFixedPressureAndTilt) {
  queueEraserReply(eraserPart({{10, 10}, {20, 20}}, false, 5));
  jvmtest::LocalFrame frame(env_);
  jclass parcel = env_->FindClass("android/os/Parcel");
  // Fill a reply through the service, as a transaction would.
  jmethodID obtain = env_->GetStaticMethodID(parcel, "obtain", "()Landroid/os/Parcel;");
  jobject request = env_->CallStaticObjectMethod(parcel, obtain);
  ASSERT_FALSE(env_->ExceptionCheck());
  jobject reply = env_->CallStaticObjectMethod(parcel, obtain);
  ASSERT_FALSE(env_->ExceptionCheck());
  jclass cls = service();
  jobject svc = env_->GetStaticObjectField(cls, env_->GetStaticFieldID(cls, "service", "Lcom/example/libpennibrix/TestHandwritingService;"));
  jmethodID transact = env_->GetMethodID(cls, "transact", "(ILandroid/os/Parcel;Landroid/os/Parcel;I)Z");
  const jboolean answered = env_->CallBooleanMethod(svc, transact, 16, request, reply, 0);
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_TRUE(answered);
  QvjavaCaller caller;
  TrailContainer trail;
  bool done = true;
  int left = 0;
  EXPECT_TRUE(caller.readPartTrailPoints(parcel, reply, trail, done, left));
  EXPECT_FALSE(done);
  EXPECT_EQ(left, 5);
  ASSERT_EQ(trail.m_points.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(trail.pressures[i], 1000);
    EXPECT_EQ(trail.angles[i].x, 100);
    EXPECT_EQ(trail.angles[i].y, 100);
    EXPECT_TRUE(trail.flagDraw[i]);
  }
  EXPECT_TRUE(trail.timestamp.empty());
}

TEST_F(EraserExchangeTest, RedrawFromAnotherThreadWaitsForTheExchange) {
  queueEraserReply(eraserPart({{700, 700}, {700, 800}}, true, 2));
  queueEraserReply(eraserPart({{700, 900}}, true, 1));
  jvmtest::callStaticVoid(env_, kService, "holdEraser");
  std::atomic<int> order{0};
  int exchangeEnded = 0;
  int redrawEnded = 0;
  bool result = false;
  std::thread exchange([&] {
    int left = 0;
    result = step(0, left);
    exchangeEnded = ++order;
  });
  jvmtest::callStaticVoid(env_, kService, "awaitEraserEntered");
  // The client is answering: the engine holds the redraw lock meanwhile.
  const bool free = REDRAW_MUTEX.try_lock();
  if (free) REDRAW_MUTEX.unlock();
  EXPECT_FALSE(free);
  std::atomic<bool> redrawStarted{false};
  std::thread redraw([&] {
    std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> layer(kelvoCreateImage(300, 200, 1, 255), kelvoDestroyImage);
    std::vector<TrailContainer> strokes = {testsupport::bar(1, 20, 40, 180, 60)};
    redrawStarted = true;
    redrawTrails(layer.get(), strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, false);
    redrawEnded = ++order;
  });
  while (!redrawStarted) std::this_thread::yield();
  // Time for the redraw to reach the lock: while the client is still
  // answering it must not end. (Which thread ends first once the lock is
  // released is the scheduler's choice, so only this wait is asserted.)
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(order.load(), 0);
  jvmtest::callStaticVoid(env_, kService, "release");
  exchange.join();
  redraw.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(order.load(), 2);
  EXPECT_NE(exchangeEnded, redrawEnded);
}

}  // namespace
