// The stroke record: defaults, copies, moves, clean() and the kind tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "support/test_support.h"

namespace {

// A long text, so that moves cannot hide behind the small-string buffer.
const std::string kLongText(200, 'q');

// A stroke in which every vector and string holds something and the plain
// members differ from their defaults.
TrailContainer makeFullStroke() {
  // m_linkedTrails is left empty here. It holds raw pointers to other strokes, so a test that
  // needs it fills it with strokes it owns itself.
  TrailContainer t;
  t.m_points = {{1, 2}, {3, 4}, {5, 6}};
  t.m_pointsAux = {{7, 8}};
  t.pressures = {100, 200, 300};
  t.angles = {{1, -1}, {2, -2}, {3, -3}};
  t.flagDraw = {true, false, true};
  t.timestamp = {10, 20, 30};
  t.m_contoursSrc = {{{1.5f, 2.5f}, {3.5f, 4.5f}}, {{9.f, 9.f}}};
  // One record per contour, in OpenCV's order next, previous, first child, parent: contour 0 has
  // contour 1 as its child, and contour 1 names contour 0 as its parent.
  t.m_hierarchy = {{-1, -1, 1, -1}, {-1, -1, -1, 0}};
  t.m_contourPairs = {{4, 5}};
  t.m_compressRows = {{1, 2, 3}, {4}};
  t.epaPoints = {{11, 12}};
  t.epaGrays = {13, 14};
  t.m_pointsAux2 = {{15, 16}};
  t.eraseLineTrailNum = {17, 18};
  t.m_MarkPenDFillDir = {{0.5f, -0.5f}};
  t.rrd.predictName = "circle";
  t.rrd.upLeftPointX = 3;
  t.disableAreaList = {FlagRect{1, 2, 3, 4, 1, 0}};
  t.m_controlNums = {21, 22};
  t.writeAppName = kLongText;
  t.m_userData = "user";
  t.m_linkInfo = kLongText + "link";
  t.m_linkImageString = "image";
  t.m_customString = kLongText + "custom";
  t.m_brushName = "brush";
  t.m_brushText = "text";
  // expectMovedFrom() repeats several of these values as literals (pageNum 9, m_trailType 5000001,
  // penColor 30, m_trailNumInPage 44, rrd.upLeftPointX 3), and so do the copy and clean() tests.
  // Change them together.
  t.pageNum = 9;
  t.m_trailType = 5000001;
  t.penType = 10;
  t.penColor = 30;
  t.m_thickness = 120;
  t.layer = 2;
  t.flagSpecial = 1;
  t.m_brushState = 4;
  t.m_brushFactor = 2.5f;
  t.m_groupNum = 6;
  t.m_trailNumInPage = 44;
  // The eight bytes all differ, so a copy narrowed to 32 bits would give 0x55667788 and fail the
  // comparison.
  t.m_reserved64 = 0x1122334455667788ULL;
  return t;
}

}  // namespace

TEST(TrailContainerTest, DefaultConstructorGivesTheDocumentedDefaults) {
  const TrailContainer t;
  EXPECT_TRUE(t.m_points.empty());
  // Reserving leaves the size at 0 and may allocate more than asked for, hence a lower bound on
  // the capacity next to the check for emptiness.
  EXPECT_GE(t.m_points.capacity(), 5000u);
  EXPECT_GE(t.pressures.capacity(), 5000u);
  EXPECT_GE(t.angles.capacity(), 5000u);
  EXPECT_GE(t.flagDraw.capacity(), 5000u);
  EXPECT_GE(t.timestamp.capacity(), 5000u);
  EXPECT_EQ(t.preNum, 5000);
  EXPECT_EQ(t.m_drawVersion, 1);
  EXPECT_EQ(t.m_renderFlag, 1);
  EXPECT_EQ(t.m_filterFlag, 0);
  EXPECT_EQ(t.m_flagDrawUseCont, 0);
  EXPECT_EQ(t.walcomEmrType, -1);
  EXPECT_EQ(t.m_trailFather, -1);
  EXPECT_EQ(t.m_emrPointAxis, 1);
  // A default cv::Rect is 0 x 0, so this fails if the constructor leaves the member to its own
  // default.
  EXPECT_EQ(t.m_beforeShiftRect, cv::Rect(0, 0, 1, 1));
  EXPECT_EQ(t.m_afterShiftRect, cv::Rect(0, 0, 1, 1));
  EXPECT_EQ(t.fontWidth, 32);
  EXPECT_EQ(t.fontHeight, 32);
  EXPECT_EQ(t.rrd.predictName, "others");
  EXPECT_EQ(t.rrd.upLeftPointX, 0);
  EXPECT_EQ(t.rrd.downRightPointY, 0);
  EXPECT_EQ(t.writeAppName, "name is not set");
  EXPECT_EQ(t.m_linkInfo, "none");
  EXPECT_EQ(t.m_linkImageString, "none");
  EXPECT_TRUE(t.m_customString.empty());
  EXPECT_TRUE(t.m_userData.empty());
  EXPECT_DOUBLE_EQ(t.m_factorRedraw, 1.0);
  EXPECT_DOUBLE_EQ(t.m_factorResize, 1.0);
  // These two numbers come from the globals SCREEN_WIDTH and SCREEN_HEIGHT, so they hold only
  // while those have their usual values. A test that changes the globals has to put them back.
  EXPECT_EQ(t.m_redrawWidth, 1404);
  EXPECT_EQ(t.m_redrawHeight, 1872);
  EXPECT_EQ(t.m_gridHitPoint, cv::Point(0, 0));
  EXPECT_EQ(t.m_rotateAngle, 0);
  EXPECT_EQ(t.penType, 0);
  EXPECT_EQ(t.m_trailStatus, 0);
  EXPECT_EQ(t.m_trailType, 0);
  EXPECT_FALSE(t.m_groupEnd);
  EXPECT_EQ(t.m_recognFlag, 0);
  EXPECT_EQ(t.m_reserved64, 0u);
  EXPECT_EQ(t.m_brushCapStyle, 0);
  EXPECT_FLOAT_EQ(t.m_brushScale[0], 1.0f);
  EXPECT_FLOAT_EQ(t.m_brushScale[1], 0.0f);
  EXPECT_FLOAT_EQ(t.m_brushRatio, 1.0f);
  EXPECT_FLOAT_EQ(t.m_brushCornerRadius, 0.0f);
  EXPECT_FLOAT_EQ(t.m_brushFactor, 1.0f);
  for (float v : t.m_brushParamsA) EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(t.m_brushParamsB[0], 0.0f);
  EXPECT_FLOAT_EQ(t.m_brushParamsB[1], 1.0f);
  EXPECT_FLOAT_EQ(t.m_brushParamsB[2], 0.7f);
  EXPECT_FLOAT_EQ(t.m_brushParamsB[3], 0.2f);
  EXPECT_FLOAT_EQ(t.m_brushWeight, 1.0f);
  EXPECT_TRUE(t.m_linkedTrails.empty());
}

TEST(TrailContainerTest, RedrawSizeIsTakenFromTheScreenConstantsAtConstruction) {
  const int w = SCREEN_WIDTH;
  const int h = SCREEN_HEIGHT;
  SCREEN_WIDTH = 1920;
  SCREEN_HEIGHT = 2560;
  const TrailContainer t;
  // Restored before the first expectation, so a failing check cannot leave the changed size behind
  // for other tests. It also shows that t keeps 1920 x 2560 after the globals have changed back.
  SCREEN_WIDTH = w;
  SCREEN_HEIGHT = h;
  EXPECT_EQ(t.m_redrawWidth, 1920);
  EXPECT_EQ(t.m_redrawHeight, 2560);
  // A second stroke built after the restore shows that the globals are read at each construction
  // and not remembered from an earlier one.
  const TrailContainer later;
  EXPECT_EQ(later.m_redrawWidth, 1404);
}

TEST(TrailContainerTest, CopyIsDeepExceptForLinkedTrails) {
  // Declared before the strokes that point to it, so it is destroyed after them and the pointers
  // stay valid throughout.
  TrailContainer linked;
  TrailContainer src = makeFullStroke();
  // The null entry checks that the list is copied entry by entry, without dropping nulls.
  src.m_linkedTrails = {&linked, nullptr};

  const TrailContainer copy(src);
  EXPECT_NE(copy.m_points.data(), src.m_points.data());
  EXPECT_NE(copy.m_contoursSrc[0].data(), src.m_contoursSrc[0].data());
  EXPECT_NE(copy.m_customString.data(), src.m_customString.data());
  // An ASSERT, because the next two lines index the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(copy.m_linkedTrails.size(), 2u);
  EXPECT_EQ(copy.m_linkedTrails[0], &linked);
  EXPECT_EQ(copy.m_linkedTrails[1], nullptr);

  // Writing to the source after the copy would show any shared storage: source point 0 becomes
  // (-1, -1) while the copy must still hold (1, 2), and pressures grows to 4 entries against the
  // copy's 3.
  src.m_points[0] = cv::Point(-1, -1);
  src.m_contoursSrc[0][0] = cv::Point2f(-1.f, -1.f);
  src.m_customString[0] = '!';
  src.pressures.push_back(1);
  EXPECT_EQ(copy.m_points[0], cv::Point(1, 2));
  EXPECT_EQ(copy.m_contoursSrc[0][0], cv::Point2f(1.5f, 2.5f));
  EXPECT_EQ(copy.m_customString, kLongText + "custom");
  EXPECT_EQ(copy.pressures.size(), 3u);
  // The outer parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ(copy.m_compressRows, (std::vector<std::vector<int16_t>>{{1, 2, 3}, {4}}));
  EXPECT_EQ(copy.pageNum, 9);
  EXPECT_EQ(copy.m_reserved64, 0x1122334455667788ULL);
  EXPECT_FLOAT_EQ(copy.m_brushFactor, 2.5f);
}

TEST(TrailContainerTest, CopyAssignmentReplacesEveryMemberAndSelfAssignmentChangesNothing) {
  const TrailContainer src = makeFullStroke();
  TrailContainer dst;
  // The target starts with other contents, so a pass means they were replaced: one point (100,
  // 100) gives way to the source's three points instead of being joined by them.
  dst.m_points = {{100, 100}};
  dst.penType = 1;
  dst = src;
  EXPECT_EQ(dst.m_points, src.m_points);
  EXPECT_EQ(dst.penType, 10);
  EXPECT_EQ(dst.writeAppName, kLongText);
  EXPECT_EQ(dst.disableAreaList.size(), 1u);

  TrailContainer self = makeFullStroke();
  // The reference makes the next line a self-assignment without spelling out self = self, which
  // compilers may warn about. An assignment that cleared its target before reading the source
  // would leave self empty, and the comparisons with the separately built src would fail.
  TrailContainer& alias = self;
  self = alias;
  EXPECT_EQ(self.m_points, src.m_points);
  EXPECT_EQ(self.m_linkInfo, kLongText + "link");
  EXPECT_EQ(self.m_contoursSrc.size(), 2u);
  EXPECT_EQ(self.m_trailNumInPage, 44);
}

namespace {

// Every vector and string of a moved-from stroke is empty; the plain members stay.
void expectMovedFrom(const TrailContainer& t) {
  EXPECT_TRUE(t.m_points.empty());
  EXPECT_TRUE(t.m_pointsAux.empty());
  EXPECT_TRUE(t.pressures.empty());
  EXPECT_TRUE(t.angles.empty());
  EXPECT_TRUE(t.flagDraw.empty());
  EXPECT_TRUE(t.timestamp.empty());
  EXPECT_TRUE(t.m_contoursSrc.empty());
  EXPECT_TRUE(t.m_hierarchy.empty());
  EXPECT_TRUE(t.m_contourPairs.empty());
  EXPECT_TRUE(t.m_compressRows.empty());
  EXPECT_TRUE(t.epaPoints.empty());
  EXPECT_TRUE(t.epaGrays.empty());
  EXPECT_TRUE(t.m_pointsAux2.empty());
  EXPECT_TRUE(t.eraseLineTrailNum.empty());
  // This tells something only where the source had linked strokes before the move, as in the move
  // constructor test. In the move assignment test the list is empty from the start.
  EXPECT_TRUE(t.m_linkedTrails.empty());
  EXPECT_TRUE(t.m_MarkPenDFillDir.empty());
  EXPECT_TRUE(t.disableAreaList.empty());
  EXPECT_TRUE(t.m_controlNums.empty());
  EXPECT_TRUE(t.rrd.predictName.empty());
  // Stricter than the standard library, which leaves a moved-from std::string valid but with
  // unspecified contents. The stroke's moves have to guarantee the empty strings.
  EXPECT_TRUE(t.writeAppName.empty());
  EXPECT_TRUE(t.m_userData.empty());
  EXPECT_TRUE(t.m_linkInfo.empty());
  EXPECT_TRUE(t.m_linkImageString.empty());
  EXPECT_TRUE(t.m_customString.empty());
  EXPECT_TRUE(t.m_brushName.empty());
  EXPECT_TRUE(t.m_brushText.empty());
  EXPECT_EQ(t.pageNum, 9);
  EXPECT_EQ(t.m_trailType, 5000001);
  EXPECT_EQ(t.penColor, 30);
  EXPECT_EQ(t.m_trailNumInPage, 44);
  // rrd is split by a move: its predictName is emptied while its numbers stay.
  EXPECT_EQ(t.rrd.upLeftPointX, 3);
  EXPECT_EQ(t.m_reserved64, 0x1122334455667788ULL);
}

}  // namespace

TEST(TrailContainerTest, MoveConstructorTakesOverStorageAndEmptiesTheSource) {
  TrailContainer linked;
  TrailContainer src = makeFullStroke();
  src.m_linkedTrails = {&linked};
  // Addresses are noted before the move. Finding the same ones in dst afterwards proves that the
  // buffers were handed over, which equal contents alone would not show.
  const cv::Point* points = src.m_points.data();
  const std::vector<cv::Point2f>* contours = src.m_contoursSrc.data();
  const char* custom = src.m_customString.data();

  const TrailContainer dst(std::move(src));
  EXPECT_EQ(dst.m_points.data(), points);
  EXPECT_EQ(dst.m_contoursSrc.data(), contours);
  EXPECT_EQ(dst.m_customString.data(), custom);
  EXPECT_EQ(dst.m_linkedTrails, std::vector<TrailContainer*>{&linked});
  EXPECT_EQ(dst.pressures, (std::vector<uint16_t>{100, 200, 300}));
  // Compared by value only: a text this short usually lies inside the string object itself, so its
  // address changes even in a proper move.
  EXPECT_EQ(dst.m_linkImageString, "image");
  EXPECT_EQ(dst.pageNum, 9);
  expectMovedFrom(src);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
}

TEST(TrailContainerTest, MoveAssignmentTakesOverStorageAndEmptiesTheSource) {
  TrailContainer src = makeFullStroke();
  const cv::Point* points = src.m_points.data();
  TrailContainer dst;
  // With this old text in the target, a move assignment that merely swapped the two strokes would
  // leave "old" in src and fail the check for empty strings.
  dst.m_userData = "old";
  dst = std::move(src);
  EXPECT_EQ(dst.m_points.data(), points);
  EXPECT_EQ(dst.m_userData, "user");
  EXPECT_EQ(dst.rrd.predictName, "circle");
  EXPECT_EQ(dst.m_brushName, "brush");
  EXPECT_EQ(dst.m_trailType, 5000001);
  expectMovedFrom(src);  // NOLINT(bugprone-use-after-move)
}

TEST(TrailContainerTest, CleanReleasesSampleStorageAndKeepsIdentity) {
  TrailContainer linked;
  TrailContainer t = makeFullStroke();
  t.m_linkedTrails = {&linked};
  // Has to be set before clean(), which sizes the new room from it. The vectors still have the
  // constructor's room for at least 5000, so a capacity of 300 appears only if the old storage is
  // really given up; clearing and reserving would keep the larger block.
  t.preNum = 300;
  t.clean();

  // Released and reserved again for preNum samples.
  EXPECT_TRUE(t.m_points.empty());
  // Exact equality relies on the library allocating just what reserve() asks of an empty vector;
  // the standard promises only at least that much. flagDraw is held to the lower bound alone.
  EXPECT_EQ(t.m_points.capacity(), 300u);
  EXPECT_TRUE(t.pressures.empty());
  EXPECT_EQ(t.pressures.capacity(), 300u);
  EXPECT_TRUE(t.angles.empty());
  EXPECT_EQ(t.angles.capacity(), 300u);
  EXPECT_TRUE(t.flagDraw.empty());
  EXPECT_GE(t.flagDraw.capacity(), 300u);
  EXPECT_TRUE(t.timestamp.empty());
  EXPECT_EQ(t.timestamp.capacity(), 300u);
  // Released without new room.
  EXPECT_EQ(t.epaPoints.capacity(), 0u);
  // Capacity 0 asks for more than emptiness, since clear() on a vector keeps its memory.
  EXPECT_EQ(t.epaGrays.capacity(), 0u);
  EXPECT_EQ(t.disableAreaList.capacity(), 0u);
  EXPECT_EQ(t.m_controlNums.capacity(), 0u);
  EXPECT_EQ(t.m_compressRows.capacity(), 0u);
  EXPECT_EQ(t.m_contoursSrc.capacity(), 0u);
  EXPECT_EQ(t.m_hierarchy.capacity(), 0u);
  EXPECT_EQ(t.m_pointsAux2.capacity(), 0u);
  EXPECT_EQ(t.m_MarkPenDFillDir.capacity(), 0u);
  // Reset.
  EXPECT_EQ(t.flagSpecial, 0);
  EXPECT_EQ(t.m_brushState, 0);
  EXPECT_EQ(t.m_linkInfo, "none");
  EXPECT_EQ(t.m_linkImageString, "none");
  EXPECT_FLOAT_EQ(t.m_brushFactor, 1.0f);
  // Kept.
  EXPECT_EQ(t.preNum, 300);
  EXPECT_EQ(t.m_customString, kLongText + "custom");
  EXPECT_EQ(t.rrd.predictName, "circle");
  EXPECT_EQ(t.rrd.upLeftPointX, 3);
  EXPECT_EQ(t.eraseLineTrailNum, (std::vector<int32_t>{17, 18}));
  EXPECT_EQ(t.m_pointsAux, (std::vector<cv::Point>{{7, 8}}));
  // The pairs survive although the contours and hierarchy are released.
  EXPECT_EQ(t.m_contourPairs.size(), 1u);
  EXPECT_EQ(t.m_linkedTrails, std::vector<TrailContainer*>{&linked});
  EXPECT_EQ(t.writeAppName, kLongText);
  EXPECT_EQ(t.m_userData, "user");
  EXPECT_EQ(t.m_brushName, "brush");
  EXPECT_EQ(t.penType, 10);
  EXPECT_EQ(t.penColor, 30);
  EXPECT_EQ(t.m_thickness, 120);
  EXPECT_EQ(t.pageNum, 9);
  EXPECT_EQ(t.layer, 2);
  EXPECT_EQ(t.m_groupNum, 6);
  EXPECT_EQ(t.m_trailNumInPage, 44);
}

TEST(TrailContainerTest, CleanReservesTheDefaultForOutOfRangePreNum) {
  struct Case {
    int preNum;
    size_t room;
  };
  // The accepted range is 0 to 1000000, both ends included. Zero is a valid request and reserves
  // nothing, whereas -1 and 1000001 fall back to 5000.
  const Case cases[] = {{-1, 5000}, {-3, 5000}, {-5, 5000}, {0, 0}, {7, 7},
                        {1000000, 1000000}, {1000001, 5000}, {INT32_MAX, 5000}, {INT32_MIN, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preNum);
    TrailContainer t = makeFullStroke();
    t.preNum = c.preNum;
    // Passed on unchecked, a negative count would turn into a huge size_t and make reserve() throw
    // std::length_error.
    EXPECT_NO_THROW(t.clean());
    EXPECT_TRUE(t.m_points.empty());
    EXPECT_EQ(t.m_points.capacity(), c.room);
    EXPECT_EQ(t.pressures.capacity(), c.room);
    EXPECT_EQ(t.timestamp.capacity(), c.room);
    // The fallback affects the reserved room only: a preNum of -3 is still -3 afterwards.
    EXPECT_EQ(t.preNum, c.preNum);
    EXPECT_EQ(t.m_linkInfo, "none");
  }
}

TEST(TrailContainerTest, KindTestsFollowTheTypeRanges) {
  struct Case {
    int type;
    bool title, text, textCannotErase, link;
  };
  // Rows sit on both sides of the range ends: titles run from 1000000 to 1255255, texts from
  // 5000000 to 5002000, links from 20000000 to 36000000. Texts up to 5001000 also count as not
  // erasable, so 5001000 sets both text flags and 5001001 just one. The negative row catches a
  // lost sign.
  const Case cases[] = {
      {0, false, false, false, false},
      {999999, false, false, false, false},
      {1000000, true, false, false, false},
      {1255255, true, false, false, false},
      {1255256, false, false, false, false},
      {2000000, false, false, false, false},
      {4999999, false, false, false, false},
      {5000000, false, true, true, false},
      {5001000, false, true, true, false},
      {5001001, false, true, false, false},
      {5002000, false, true, false, false},
      {5002001, false, false, false, false},
      {19999999, false, false, false, false},
      {20000000, false, false, false, true},
      {36000000, false, false, false, true},
      {36000001, false, false, false, false},
      {-5000000, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TrailContainer t;
    t.m_trailType = c.type;
    EXPECT_EQ(isTitleTrail(t), c.title);
    EXPECT_EQ(isTextTrail(t), c.text);
    EXPECT_EQ(isTextTrailCannotErased(t), c.textCannotErase);
    EXPECT_EQ(isLinkTrail(t), c.link);
  }
}

TEST(TrailContainerTest, ShowTrailContourPointsLogsEveryPointAndTheRect) {
  TrailContainer t;
  // Two contours with two points and one point give three log lines, with nothing marking where a
  // contour ends; the rectangle adds the fourth.
  t.m_contoursSrc = {{{1.5f, 2.f}, {3.25f, -4.f}}, {{10.f, 20.f}}};
  t.rrd.upLeftPointX = 5;
  t.rrd.upLeftPointY = 6;
  t.rrd.downRightPointX = 14;
  // The corners are inclusive, so the logged size is 14 - 5 + 1 = 10 by 25 - 6 + 1 = 20.
  t.rrd.downRightPointY = 25;
  testsupport::FileLogCapture capture;
  t.showTrailContourPoints();
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "[1.5, 2]");
  EXPECT_EQ(lines[1].text, "[3.25, -4]");
  EXPECT_EQ(lines[2].text, "[10, 20]");
  EXPECT_EQ(lines[3].text, "trail rect is [10 x 20 from (5, 6)]");
  for (const auto& l : lines) EXPECT_EQ(l.severity, google::GLOG_INFO);
}

TEST(TrailContainerTest, DestroyingAStrokeLeavesItsLinkedStrokesAlone) {
  TrailContainer linked = makeFullStroke();
  {
    // The inner block destroys copy and then holder, both pointing to the same stroke. A
    // destructor that deleted its linked strokes would free a local object, and do so twice.
    TrailContainer holder;
    holder.m_linkedTrails.push_back(&linked);
    TrailContainer copy(holder);
    EXPECT_EQ(copy.m_linkedTrails[0], &linked);
  }
  // Read after both holders are gone, to show that linked still has its three points and its long
  // text.
  EXPECT_EQ(linked.m_points.size(), 3u);
  EXPECT_EQ(linked.m_customString, kLongText + "custom");
}
