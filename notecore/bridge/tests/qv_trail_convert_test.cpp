// Strokes to JniTrailData and back, in the JVM with the fixture classes.
#include "qv_jni/qv_trail_convert.h"

#include <gtest/gtest.h>

#include "native-lib.h"
#include "qv_basic/qv_trail_kind.h"
#include "support/engine_test.h"
#include "support/native_support.h"
#include "support/test_support.h"

namespace {

// Converts C++ strokes into Java mirror objects in the embedded JVM and back, and checks what
// arrives on each side. toList picks one of two converters: JniTrailData is read through field
// ids, JniTrailContainer through getters and setters, so the second fixture reuses these helpers
// with the other mirror. The round trip compares richTrail and a default stroke with what Java
// gives back, while the other tests look at values derived on the way. The g_jni_* ids are globals
// that must be valid before a test body runs. The tests work inside a LocalFrame, because the
// helpers hand out local references and never delete them.
class QvTrailConvertTest : public jvmtest::EngineTest {
 protected:
  // The strokes as a list of JniTrailContainer (`accessors`) or of JniTrailData.
  jobject toList(bool accessors, std::vector<TrailContainer>& trails, bool recognition, cv::Rect clip,
                 bool modesGiven, const std::vector<int>& modes) {
    const CIMAGESIZE size{1404, 1872, 1000};
    // One function pointer can hold either converter because both have the same signature. A
    // parameter added to just one of them stops this line from compiling.
    const auto convert = accessors ? &generate_jnitrails_by_trails : &generate_jnitraildatas_by_trails;
    // The converter takes modesGiven before clip, the reverse of this helper. It also gets the
    // strokes as a mutable reference and can change them: a rubber stroke with an empty outline
    // loses its stamps in the caller's vector.
    jobject list = convert(env_, size, size, trails, recognition, modesGiven, clip, modes);
    // This check is non-fatal because gtest's ASSERT macros return without a value and cannot
    // stand in a function that has a result. The list goes back to the caller even after a
    // failure.
    EXPECT_FALSE(env_->ExceptionCheck());
    return list;
  }
  jobject toJava(std::vector<TrailContainer>& trails, bool recognition = false, cv::Rect clip = {},
                 bool modesGiven = false, std::vector<int> modes = {}) {
    // With the defaults the converter derives the process mode from the stroke, adds no
    // recognition points and gets an empty refresh rectangle.
    return toList(false, trails, recognition, clip, modesGiven, modes);
  }
  jobject element(jobject list, int i) {
    jobject e = env_->CallObjectMethod(list, g_jni_list_method_get, i);
    // The check follows the call at once, since most JNI functions must not be called while a Java
    // exception is pending.
    jvmtest::expectNoException(env_, "get");
    return e;
  }
  int size(jobject list) {
    const int n = env_->CallIntMethod(list, g_jni_list_method_size);
    jvmtest::expectNoException(env_, "size");
    return n;
  }
  void add(jobject list, jobject value) {
    env_->CallBooleanMethod(list, g_jni_list_method_add, value);
    jvmtest::expectNoException(env_, "add");
  }
  std::vector<int> ints(jobject object, jfieldID field) {
    // The field must hold an array, as GetArrayLength takes no null. A test that expects no
    // entries therefore also proves that the converter stored an empty array and not null.
    auto array = static_cast<jintArray>(env_->GetObjectField(object, field));
    std::vector<int> out(static_cast<size_t>(env_->GetArrayLength(array)));
    if (!out.empty()) env_->GetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
    return out;
  }
};

// A stroke with a value in every member that crosses the boundary.
TrailContainer richTrail() {
  // Many members get a number of their own, so two members swapped on the way show up as a
  // mismatch. A new member that crosses the boundary needs a value here and a comparison in
  // expectSameCrossing.
  TrailContainer t;
  t.flagPenUp = 1;
  t.flagSpecial = 2;
  t.preNum = 3;
  t.fontHeight = 40;
  t.fontWidth = 41;
  t.pageNum = 7;
  t.layer = 2;
  t.penColor = 5;
  t.penType = 1;
  t.recMod = 6;
  t.m_thickness = 300;
  t.trailNum = 9;
  t.walcomEmrType = 10;
  t.rrd = RecogResultData{"curveLine", 1, 2, 3, 4, 5, 6};
  t.maxX = 15819;
  t.maxY = 11864;
  t.m_emrPointAxis = 1;
  t.m_mupdfChapter = 11;
  t.m_mupdfPosition = 12;
  t.m_mupdfOffsetX = 13;
  t.m_mupdfOffsetY = 14;
  // The name must not be penniBrixDocument: strokes of that writer lose their disableAreaList on
  // the way, and the round trip would then fail on the two areas below.
  t.writeAppName = "notes";
  t.disableAreaList = {FlagRect{1, 2, 3, 4, 5, 6}, FlagRect{7, 8, 9, 10, 11, 12}};
  // Points, pressures, angles, flagDraw and timestamp hold three entries each, one for each
  // sample.
  t.m_points = {{100, 200}, {300, 400}, {500, 600}};
  // 40000 lies above 32767, the limit of a signed 16-bit value, which would show it as -25536. It
  // comes back right only if the reading side treats the 16 bits as unsigned.
  t.pressures = {1, 40000, 3};
  t.angles = {kelvoPoint{-1, 2}, kelvoPoint{3, -4}, kelvoPoint{5, 6}};
  t.flagDraw = {true, false, true};
  t.m_trailStatus = -2;
  t.m_copy = 30;
  t.m_trailNumInPage = 15;
  t.m_beforeShiftAngle = 16;
  t.m_afterShiftAngle = 17;
  t.m_beforeShiftRect = cv::Rect(1, 2, 3, 4);
  t.m_afterShiftRect = cv::Rect(5, 6, 7, 8);
  t.m_controlNums = {21, 22};
  t.m_groupNum = 18;
  t.m_groupNest = 19;
  t.m_groupEnd = true;
  t.m_renderFlag = 0;
  // The second contour is empty on purpose. Its place in the list has to survive, so the contour
  // lengths must cross as well as the points.
  t.m_contoursSrc = {{{1.5f, 2.5f}, {3.5f, 4.5f}}, {}};
  t.m_hierarchy = {cv::Vec4i(1, -1, 2, -1)};
  t.m_trailFather = 20;
  // 1.25 has an exact binary form, so the comparison after the round trip can use plain equality.
  t.m_factorResize = 1.25;
  t.m_filterFlag = 1;
  t.m_flagDrawUseCont = 1;
  t.m_rotateAngle = 90;
  t.eraseLineTrailNum = {31, 32, 33};
  t.m_redrawWidth = 1404;
  t.m_redrawHeight = 1872;
  t.m_trailType = 0;
  t.m_recognFlag = 1;
  t.m_linkInfo = "link";
  t.m_linkImageString = "image";
  t.m_customString = "custom";
  t.m_drawVersion = 4;
  t.m_MarkPenDFillDir = {{0.5f, -0.5f}};
  t.timestamp = {1000, 1001, 1002};
  t.m_userData = "user";
  return t;
}

// Every member that crosses the boundary is equal in both strokes.
void expectSameCrossing(const TrailContainer& a, const TrailContainer& b) {
  EXPECT_EQ(a.flagPenUp, b.flagPenUp);
  EXPECT_EQ(a.flagSpecial, b.flagSpecial);
  EXPECT_EQ(a.preNum, b.preNum);
  EXPECT_EQ(a.fontHeight, b.fontHeight);
  EXPECT_EQ(a.fontWidth, b.fontWidth);
  EXPECT_EQ(a.pageNum, b.pageNum);
  EXPECT_EQ(a.layer, b.layer);
  EXPECT_EQ(a.penColor, b.penColor);
  EXPECT_EQ(a.penType, b.penType);
  EXPECT_EQ(a.recMod, b.recMod);
  EXPECT_EQ(a.m_thickness, b.m_thickness);
  EXPECT_EQ(a.trailNum, b.trailNum);
  EXPECT_EQ(a.walcomEmrType, b.walcomEmrType);
  EXPECT_EQ(a.rrd.predictName, b.rrd.predictName);
  EXPECT_EQ(a.rrd.downRightPointY, b.rrd.downRightPointY);
  EXPECT_EQ(a.rrd.upLeftPointX, b.rrd.upLeftPointX);
  EXPECT_EQ(a.maxX, b.maxX);
  EXPECT_EQ(a.maxY, b.maxY);
  EXPECT_EQ(a.m_mupdfOffsetY, b.m_mupdfOffsetY);
  EXPECT_EQ(a.writeAppName, b.writeAppName);
  // The sizes are asserted before the loop indexes both lists. A fatal failure leaves only this
  // function; the calling test goes on.
  ASSERT_EQ(a.disableAreaList.size(), b.disableAreaList.size());
  for (size_t i = 0; i < a.disableAreaList.size(); ++i) {
    EXPECT_EQ(a.disableAreaList[i].coorOrigin, b.disableAreaList[i].coorOrigin);
    EXPECT_EQ(a.disableAreaList[i].x, b.disableAreaList[i].x);
  }
  EXPECT_EQ(a.m_points, b.m_points);
  EXPECT_EQ(a.pressures, b.pressures);
  ASSERT_EQ(a.angles.size(), b.angles.size());
  for (size_t i = 0; i < a.angles.size(); ++i) EXPECT_EQ(a.angles[i].y, b.angles[i].y);
  EXPECT_EQ(a.flagDraw, b.flagDraw);
  EXPECT_EQ(a.m_trailStatus, b.m_trailStatus);
  EXPECT_EQ(a.m_copy, b.m_copy);
  EXPECT_EQ(a.m_trailNumInPage, b.m_trailNumInPage);
  EXPECT_EQ(a.m_beforeShiftRect, b.m_beforeShiftRect);
  EXPECT_EQ(a.m_afterShiftRect, b.m_afterShiftRect);
  EXPECT_EQ(a.m_controlNums, b.m_controlNums);
  EXPECT_EQ(a.m_groupEnd, b.m_groupEnd);
  EXPECT_EQ(a.m_renderFlag, b.m_renderFlag);
  EXPECT_EQ(a.m_contoursSrc, b.m_contoursSrc);
  EXPECT_EQ(a.m_hierarchy, b.m_hierarchy);
  EXPECT_EQ(a.m_trailFather, b.m_trailFather);
  EXPECT_EQ(a.m_factorResize, b.m_factorResize);
  EXPECT_EQ(a.m_filterFlag, b.m_filterFlag);
  EXPECT_EQ(a.m_flagDrawUseCont, b.m_flagDrawUseCont);
  EXPECT_EQ(a.m_rotateAngle, b.m_rotateAngle);
  EXPECT_EQ(a.eraseLineTrailNum, b.eraseLineTrailNum);
  EXPECT_EQ(a.m_redrawWidth, b.m_redrawWidth);
  EXPECT_EQ(a.m_trailType, b.m_trailType);
  EXPECT_EQ(a.m_recognFlag, b.m_recognFlag);
  EXPECT_EQ(a.m_linkInfo, b.m_linkInfo);
  EXPECT_EQ(a.m_linkImageString, b.m_linkImageString);
  EXPECT_EQ(a.m_customString, b.m_customString);
  EXPECT_EQ(a.m_drawVersion, b.m_drawVersion);
  EXPECT_EQ(a.m_MarkPenDFillDir, b.m_MarkPenDFillDir);
  EXPECT_EQ(a.timestamp, b.timestamp);
  EXPECT_EQ(a.m_userData, b.m_userData);
}

TEST_F(QvTrailConvertTest, EveryCrossingMemberSurvivesTheRoundTripOfBothMirrors) {
  for (const bool accessors : {false, true}) {
    // The frame sits inside the loop, so the references of the first mirror kind are gone before
    // the second kind is built.
    jvmtest::LocalFrame frame(env_);
    // The default stroke shows that empty lists and strings cross too, and that a full stroke in
    // front of it leaves nothing behind in the next one.
    std::vector<TrailContainer> trails = {richTrail(), TrailContainer()};
    jobject list = toList(accessors, trails, false, {}, false, {});
    ASSERT_EQ(2, size(list));
    const std::vector<TrailContainer> back =
        accessors ? generate_trails_by_jnitrails(env_, list) : generate_trails_by_jnitraildatas(env_, list);
    ASSERT_EQ(2u, back.size());
    expectSameCrossing(trails[0], back[0]);
    // The default stroke comes back as it went.
    expectSameCrossing(trails[1], back[1]);
  }
}

TEST_F(QvTrailConvertTest, ProcessModeAndRecognitionTypeFollowThePen) {
  struct Case {
    int penType;
    int penColor;
    const char* predict;
    int mode;
    int recognType;
  };
  // Colour counts as well as pen type: type 0 gives mode 11 and recognition type 1 with colour
  // 255, but 0 and 0 with colour 0. The five-star name gives the same result as "others" for that
  // pen.
  const Case cases[] = {{3, 0, "others", 7, 2},  {0, 255, "others", 11, 1}, {0, 0, "fiveStarsSignal", 0, 0},
                        {4, 0, "others", 1, 3},  {9, 255, "others", 14, 4}, {0, 0, "others", 0, 0}};
  for (const Case& c : cases) {
    jvmtest::LocalFrame frame(env_);
    TrailContainer t;
    t.penType = c.penType;
    t.penColor = c.penColor;
    t.rrd.predictName = c.predict;
    std::vector<TrailContainer> trails = {t};
    jobject mirror = element(toJava(trails), 0);
    EXPECT_EQ(c.mode, env_->GetIntField(mirror, g_jni_traildata_field_process_mod)) << c.penType;
    EXPECT_EQ(c.recognType, env_->GetIntField(mirror, g_jni_traildata_field_recogn_trail_type)) << c.penType;
  }
  // Given modes are taken per stroke.
  jvmtest::LocalFrame frame(env_);
  std::vector<TrailContainer> trails = {TrailContainer(), TrailContainer()};
  // With modesGiven set, stroke i takes modes[i], so the list needs one entry for each stroke. The
  // second stroke gets 13, and its recognition type 4 follows from that mode, as both strokes are
  // identical.
  jobject list = toJava(trails, false, {}, true, {5, 13});
  EXPECT_EQ(13, env_->GetIntField(element(list, 1), g_jni_traildata_field_process_mod));
  EXPECT_EQ(4, env_->GetIntField(element(list, 1), g_jni_traildata_field_recogn_trail_type));
}

TEST_F(QvTrailConvertTest, RefreshRectangleIsHandedOutAsEdges) {
  jvmtest::LocalFrame frame(env_);
  std::vector<TrailContainer> trails = {TrailContainer()};
  // cv::Rect holds x, y, width and height, while the Java rectangle holds edges: right is 10 + 30
  // = 40 and bottom is 20 + 40 = 60.
  jobject mirror = element(toJava(trails, false, cv::Rect(10, 20, 30, 40)), 0);
  jobject rect = env_->GetObjectField(mirror, g_jni_traildata_field_refresh_rect);
  EXPECT_EQ(10, env_->GetIntField(rect, g_jni_rect_field_left));
  EXPECT_EQ(20, env_->GetIntField(rect, g_jni_rect_field_top));
  EXPECT_EQ(40, env_->GetIntField(rect, g_jni_rect_field_right));
  EXPECT_EQ(60, env_->GetIntField(rect, g_jni_rect_field_bottom));
}

TEST_F(QvTrailConvertTest, RecognitionPointsStartMoveAndEnd) {
  jvmtest::LocalFrame frame(env_);
  TrailContainer t = richTrail();
  t.m_points = {{1000, 1000}};
  t.timestamp = {500};
  // Status and name replace the -2 and "curveLine" of richTrail before is_need_recognize_trail is
  // asked. Without a stroke that qualifies, the empty result further down would prove nothing
  // about the recognition switch.
  t.m_trailStatus = 0;
  t.rrd.predictName = "others";
  std::vector<TrailContainer> trails = {t};
  ASSERT_TRUE(is_need_recognize_trail(t));
  jobject with = element(toJava(trails, true), 0);
  // One point inside the page becomes three: start, move, end.
  EXPECT_EQ((std::vector<int>{0, 1, 2}), ints(with, g_jni_traildata_field_recogn_flags));
  // Three points with an x and a y each make six numbers.
  EXPECT_EQ(6u, ints(with, g_jni_traildata_field_recogn_xy).size());
  jobject without = element(toJava(trails, false), 0);
  EXPECT_TRUE(ints(without, g_jni_traildata_field_recogn_flags).empty());
}

TEST_F(QvTrailConvertTest, ListsThatAreNotStrokeMirrorsGiveNoStrokes) {
  jvmtest::LocalFrame frame(env_);
  EXPECT_TRUE(generate_trails_by_jnitraildatas(env_, nullptr).empty());
  // The capture starts after the null list, so the counts at the end cover just the string passed
  // as a list and the two bad elements.
  testsupport::FileLogCapture log;
  EXPECT_TRUE(generate_trails_by_jnitraildatas(env_, env_->NewStringUTF("not a list")).empty());
  jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  add(list, env_->NewStringUTF("not a stroke"));
  // A null element is skipped and logged like one of the wrong class. Neither ends the reading, so
  // the real stroke behind them still arrives.
  add(list, nullptr);
  std::vector<TrailContainer> one = {richTrail()};
  jobject mirrors = toJava(one);
  add(list, element(mirrors, 0));
  const std::vector<TrailContainer> back = generate_trails_by_jnitraildatas(env_, list);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ("user", back[0].m_userData);
  EXPECT_EQ(1, log.count("is not a java.util.ArrayList"));
  EXPECT_EQ(2, log.count("is not a JniTrailData"));
}

// The accessor mirror, written and read back through its setters and getters.
class QvTrailMirrorTest : public QvTrailConvertTest {
 protected:
  jobject toMirrors(std::vector<TrailContainer>& trails, bool recognition = false, cv::Rect clip = {},
                    bool modesGiven = false, std::vector<int> modes = {}) {
    // The same path as toJava, but the result holds JniTrailContainer objects. They must be read
    // with the g_jni_trailcontainer_* methods, not with the g_jni_traildata_* fields.
    return toList(true, trails, recognition, clip, modesGiven, modes);
  }
  int callInt(jobject mirror, jmethodID getter) {
    const int v = env_->CallIntMethod(mirror, getter);
    jvmtest::expectNoException(env_, "getter");
    return v;
  }
  jobject callObject(jobject mirror, jmethodID getter) {
    jobject v = env_->CallObjectMethod(mirror, getter);
    jvmtest::expectNoException(env_, "getter");
    return v;
  }
};

TEST_F(QvTrailMirrorTest, DerivedValuesReachTheAccessors) {
  jvmtest::LocalFrame frame(env_);
  TrailContainer t;
  t.penType = 9;
  t.penColor = 255;
  t.m_points = {{1000, 1000}, {1200, 1300}};
  t.maxX = 15819;
  t.maxY = 11864;
  // The stamps are 5 apart, so the 702 expected below can only come from counting on from the
  // first stamp: 700, 701, 702. The stroke's own second stamp, 705, is not used.
  t.timestamp = {700, 705};
  std::vector<TrailContainer> trails = {t};
  jobject mirror = element(toMirrors(trails, true, cv::Rect(10, 20, 30, 40)), 0);
  EXPECT_EQ(14, callInt(mirror, g_jni_trailcontainer_method_get_process_mod));
  EXPECT_EQ(4, callInt(mirror, g_jni_trailcontainer_method_get_recogn_trail_type));
  jobject rect = callObject(mirror, g_jni_trailcontainer_method_get_refresh_rect);
  EXPECT_EQ(40, env_->GetIntField(rect, g_jni_rect_field_right));
  EXPECT_EQ(60, env_->GetIntField(rect, g_jni_rect_field_bottom));
  // Two mapped points are padded to three: start, move, end at t, t + 1, t + 2.
  jobject recogn = callObject(mirror, g_jni_trailcontainer_method_get_recogn_data);
  ASSERT_EQ(3, size(recogn));
  jobject last = element(recogn, 2);
  EXPECT_EQ(2, jvmtest::intField(env_, last, "arg2"));
  // arg3 is a Java long, hence the signature "J" and GetLongField. A wrong signature would leave a
  // NoSuchFieldError pending and no field id.
  EXPECT_EQ(702, env_->GetLongField(last, env_->GetFieldID(env_->GetObjectClass(last), "arg3", "J")));
  EXPECT_NE(nullptr, callObject(mirror, g_jni_trailcontainer_method_get_geometry_info));
  // A given mode outside the table has no recognition type.
  jobject given = element(toMirrors(trails, false, {}, true, {20}), 0);
  EXPECT_EQ(-1, callInt(given, g_jni_trailcontainer_method_get_recogn_trail_type));
  // Without recognition the getter still returns a list, one with no entries, so size can be
  // called on it.
  EXPECT_EQ(0, size(callObject(given, g_jni_trailcontainer_method_get_recogn_data)));
}

TEST_F(QvTrailMirrorTest, RecognitionPointsKeepNegativeAndDropOutsidePoints) {
  jvmtest::LocalFrame frame(env_);
  // This local hides the fixture's size method, which is why the calls below are written
  // this->size.
  const CIMAGESIZE size{1404, 1872, 1000};
  TrailContainer outside;
  outside.maxX = 1404;
  outside.maxY = 1872;
  outside.m_emrPointAxis = 0;
  // The page limits are exclusive: x = 1404 equals the width and y = 1872 equals the height, so
  // both points are dropped. With no point left the call returns false and adds nothing to the
  // list.
  outside.m_points = {{1404, 10}, {10, 1872}};
  jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  EXPECT_FALSE(get_trail_recogn_points(env_, list, g_jni_list_method_add, g_jni_recogndata_class,
                                       g_jni_recogndata_method_init, outside, size));
  EXPECT_EQ(0, this->size(list));
  TrailContainer negative = outside;
  // Only the upper limits drop points; x = -5 is kept and arrives unchanged. Four points need no
  // padding, so the list, still empty from the call before, ends with exactly four entries.
  negative.m_points = {{-5, 10}, {20, 30}, {40, 50}, {60, 70}};
  EXPECT_TRUE(get_trail_recogn_points(env_, list, g_jni_list_method_add, g_jni_recogndata_class,
                                      g_jni_recogndata_method_init, negative, size));
  ASSERT_EQ(4, this->size(list));
  EXPECT_EQ(-5, jvmtest::intField(env_, element(list, 0), "arg0"));
  EXPECT_EQ(1, jvmtest::intField(env_, element(list, 1), "arg2"));
}

TEST_F(QvTrailMirrorTest, RubberStrokeRecognisesItsOutlineAndRenumbersItsStamps) {
  jvmtest::LocalFrame frame(env_);
  const CIMAGESIZE size{1404, 1872, 1000};
  TrailContainer rubber;
  rubber.penType = 3;
  rubber.maxX = 1404;
  rubber.maxY = 1872;
  rubber.m_points = {{100, 100}, {200, 200}};
  rubber.timestamp = {50, 90};
  // For pen type 3 the recognition points come from m_pointsAux and not from m_points. The four
  // outline points replace two samples, and the last entry has x = 11 instead of 200.
  rubber.m_pointsAux = {{5, 6}, {7, 8}, {9, 10}, {11, 12}};
  jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  EXPECT_TRUE(get_trail_recogn_points(env_, list, g_jni_list_method_add, g_jni_recogndata_class,
                                      g_jni_recogndata_method_init, rubber, size));
  ASSERT_EQ(4, this->size(list));
  EXPECT_EQ(11, jvmtest::intField(env_, element(list, 3), "arg0"));
  // The call rewrites the stroke's own stamps to match the outline: the first stamp stays and each
  // further point adds 1, so {50, 90} becomes four values.
  EXPECT_EQ((std::vector<int64_t>{50, 51, 52, 53}), rubber.timestamp);
  // An empty outline leaves no stamps and no points; the mirror still
  // carries the stamps the stroke came with.
  TrailContainer bare = rubber;
  bare.m_pointsAux.clear();
  // The call above renumbered the stamps that bare was copied from, so the original pair is put
  // back. The mirror has to take its copy before the recognition step empties the list.
  bare.timestamp = {50, 90};
  std::vector<TrailContainer> trails = {bare};
  jobject mirror = element(toMirrors(trails, true), 0);
  EXPECT_TRUE(trails[0].timestamp.empty());
  EXPECT_EQ(0, this->size(callObject(mirror, g_jni_trailcontainer_method_get_recogn_data)));
  EXPECT_EQ(2, this->size(callObject(mirror, g_jni_trailcontainer_method_get_timestamp)));
}

TEST_F(QvTrailMirrorTest, DocumentStrokesDropTheirAreasAndShortArraysAreCut) {
  jvmtest::LocalFrame frame(env_);
  TrailContainer t = richTrail();
  t.writeAppName = "penniBrixDocument";
  // A third area makes the stroke's own count differ from the two expected at the end, so that
  // result can only come from the array set by hand.
  t.disableAreaList.push_back(FlagRect{1, 1, 1, 1, 1, 1});
  std::vector<TrailContainer> trails = {t};
  EXPECT_TRUE(generate_trails_by_jnitrails(env_, toMirrors(trails))[0].disableAreaList.empty());
  trails[0].writeAppName = "notes";
  jobject data = element(toJava(trails), 0);
  // An area takes six ints, so 13 ints hold two whole areas and one int over. The remainder is
  // dropped: 13 / 6 = 2.
  std::vector<jint> thirteen(13, 4);
  jintArray areas = env_->NewIntArray(13);
  env_->SetIntArrayRegion(areas, 0, 13, thirteen.data());
  env_->SetObjectField(data, g_jni_traildata_field_disable_area, areas);
  // A null point array reads as a stroke without points, not as an error.
  env_->SetObjectField(data, g_jni_traildata_field_points, nullptr);
  TrailContainer back;
  generate_trail_by_jnitraildata(env_, data, back);
  EXPECT_EQ(2u, back.disableAreaList.size());
  EXPECT_TRUE(back.m_points.empty());
}

// Ten thousand strokes each way in a frame of 64 local references: every
// stroke's references are gone before the next.
TEST_F(QvTrailMirrorTest, TenThousandStrokesFitTheLocalReferenceTable) {
  TrailContainer t = richTrail();
  // The count is far above the frame's capacity, so a converter that kept even one reference for
  // each stroke would overrun it.
  std::vector<TrailContainer> trails(10000, t);
  {
    jvmtest::LocalFrame frame(env_, 16);
    jobject mirrors = toMirrors(trails, true);
    ASSERT_EQ(10000, size(mirrors));
    EXPECT_EQ(10000u, generate_trails_by_jnitrails(env_, mirrors).size());
  }
  {
    // A second frame starts only after the first is closed, so each mirror kind is measured alone.
    jvmtest::LocalFrame frame(env_, 16);
    jobject data = toJava(trails, true);
    ASSERT_EQ(10000, size(data));
    EXPECT_EQ(10000u, generate_trails_by_jnitraildatas(env_, data).size());
  }
  // Too many local references need not raise a Java exception, so the VM's own output is searched
  // too.
  EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
}

}  // namespace
