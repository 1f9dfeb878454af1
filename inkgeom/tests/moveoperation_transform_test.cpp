/*
 * Checks that moving, resizing, rotating and flipping change a stroke's two geometries together:
 * the outline in page pixels and the sample points in digitiser units. The stroke helper builds
 * both from the same page points, and expectInStep maps the samples back to the page and compares
 * them with the outline. A transform needs an earlier begin2ShiftTrails, and it works on the
 * strokes left by the transform before it. The caller's list therefore serves as the original in
 * the comparisons.
 */
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "support/test_support.h"
#include "tools/getpointsrect.h"
#include "tools/moveoperation.h"

namespace {

using testsupport::androidLogCount;
using testsupport::FileLogCapture;

constexpr int W = 1404;
constexpr int H = 1872;
// The digitiser's x range belongs to the page's height and its y range to the page's width, so the
// axes swap in every conversion.
constexpr int MX = 15819;
constexpr int MY = 11864;

struct Page {
  Page() : image(kelvoCreateImage(W, H, 1, 255)) {}
  ~Page() { kelvoDestroyImage(image); }
  CIMAGE* image;
};

// A page pixel in the digitiser frame with upper-right origin.
cv::Point toDigitiser(double px, double py) {
  // Page (0, 0) gives (0, 11864) and the upper-right pixel (1403, 0) gives (0, 0). Dividing by H -
  // 1 and W - 1 puts the last pixel exactly on the end of the range.
  return cv::Point(static_cast<int>(std::lround(py / (H - 1.0) * MX)),
                   static_cast<int>(std::lround(MY - px / (W - 1.0) * MY)));
}

// A stroke along the page points: the outline is the points themselves, the
// samples the same points in the digitiser frame.
TrailContainer stroke(const std::vector<cv::Point2f>& pagePoints, int angle = 0) {
  TrailContainer t;
  t.maxX = MX;
  t.maxY = MY;
  t.m_emrPointAxis = 1;
  t.m_contoursSrc = {pagePoints};
  for (const auto& p : pagePoints) {
    t.m_points.push_back(toDigitiser(p.x, p.y));
    t.flagDraw.push_back(true);
    // The angle pairs hold page coordinates just to have distinct nonzero values, so that a
    // changed sign can be recognised after a flip.
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)});
  }
  t.m_rotateAngle = angle;
  t.m_MarkPenDFillDir = {{1.0f, 2.0f}};
  return t;
}

std::vector<TrailContainer> selection() {
  return {stroke({{300, 400}, {360, 420}, {420, 500}, {380, 560}}), stroke({{500, 450}, {540, 470}, {600, 460}})};
}

// Every sample point, mapped back to the page, lies within tolerance of its
// outline point: the two geometries moved together.
void expectInStep(const std::vector<TrailContainer>& trails, double tolerance, const char* what) {
  // A size mismatch must stop the loop, since the outline is indexed by the mapped count.
  // ASSERT_EQ leaves this helper but not the test that called it.
  for (const auto& t : trails) {
    std::vector<cv::Point2f> mapped;
    mappingTrailPoints2imageSize(t, W, H, mapped, 1);
    ASSERT_EQ(t.m_contoursSrc[0].size(), mapped.size()) << what;
    for (size_t i = 0; i < mapped.size(); ++i) {
      EXPECT_NEAR(t.m_contoursSrc[0][i].x, mapped[i].x, tolerance) << what << " " << i;
      EXPECT_NEAR(t.m_contoursSrc[0][i].y, mapped[i].y, tolerance) << what << " " << i;
    }
  }
}

void expectRectFollows(const TrailContainer& t) {
  // The stored lower-right corner is inclusive: x = 105 with width 290 must give 394.
  const cv::Rect c = getContourRect(t);
  EXPECT_EQ(c.x, t.rrd.upLeftPointX);
  EXPECT_EQ(c.y, t.rrd.upLeftPointY);
  EXPECT_EQ(c.x + c.width - 1, t.rrd.downRightPointX);
  EXPECT_EQ(c.y + c.height - 1, t.rrd.downRightPointY);
}

// A move started on the selection.
class Started : public ::testing::Test {
 protected:
  // The move works on its own strokes, so trails still holds the originals afterwards. The page is
  // declared before move and thus outlives it.
  void SetUp() override { move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT); }
  Page page;
  std::vector<TrailContainer> trails = selection();
  MOVEOBJECT move;
};

TEST_F(Started, ResizeMovesAndScalesBothGeometries) {
  const AxisRect body = move.m_axisRectShiftBody;

  FileLogCapture log;
  AxisRect moved = body;
  moved.x += 100;
  moved.y += 50;
  auto out = move.resizeTrailsContainer(moved);
  EXPECT_EQ(1, log.count("move   ..."));
  EXPECT_FLOAT_EQ(400, out[0].m_contoursSrc[0][0].x);
  EXPECT_FLOAT_EQ(450, out[0].m_contoursSrc[0][0].y);
  expectInStep(out, 1.0, "move");

  // This destination is relative to the moved body, because the first call left the strokes and
  // the body there. Starting from the old body would shift them back.
  AxisRect scaled{moved.x, moved.y, moved.width / 2, moved.height / 2, W, H, 0};
  out = move.resizeTrailsContainer(scaled);
  EXPECT_EQ(1, log.count("resize ..."));
  expectInStep(out, 1.5, "resize");
  for (const auto& t : out) expectRectFollows(t);
  // The body takes the destination, even below 180 x 180.
  EXPECT_EQ(cv::Rect_<float>(scaled.x, scaled.y, scaled.width, scaled.height), move.getShiftTrailsPosition());
  const cv::Rect grown = biggerRectNotSafe(getContoursRect(out), 5);
  EXPECT_EQ(cv::Rect_<float>(grown), move.getShiftTrailsRealPosition());
  EXPECT_EQ(out.size(), move.m_trails.size());
  EXPECT_EQ(out[1].m_points, move.m_trails[1].m_points);
}

TEST_F(Started, ResizeToTheBodyOrToABadRectangleChangesNothing) {
  const AxisRect body = move.m_axisRectShiftBody;
  const AxisRect real = move.m_axisRectShiftBodyRealPosition;
  FileLogCapture log;
  auto out = move.resizeTrailsContainer(body);
  EXPECT_EQ(1, log.count("same rect, no need to reszie"));
  // Zero and negative sides, huge sizes and a far origin are refused one by one, and neither
  // strokes nor rectangles may change.
  const std::vector<AxisRect> bad = {
      {body.x, body.y, 0, 100, W, H, 0},        {body.x, body.y, -50, 100, W, H, 0},
      {body.x, body.y, 100, 0, W, H, 0},        {body.x, body.y, 2000000000, 100, W, H, 0},
      {-2000000000, body.y, 100, 100, W, H, 0}, {body.x, body.y, 100, 40000, W, H, 0},
  };
  for (const auto& d : bad) out = move.resizeTrailsContainer(d);
  EXPECT_EQ(static_cast<int>(bad.size()), log.count("MOVEOBJECT::resizeTrails refused"));
  EXPECT_EQ(trails[0].m_points, out[0].m_points);
  EXPECT_EQ(trails[0].m_contoursSrc, out[0].m_contoursSrc);
  EXPECT_EQ(body.width, move.m_axisRectShiftBody.width);
  EXPECT_EQ(real.x, move.m_axisRectShiftBodyRealPosition.x);
}

// An origin code past the known ones (a damaged note) is judged as the
// stroke resize judges it: the rectangles keep their frame, with the log line.
TEST_F(Started, ResizeWithAnUnknownOriginCodeKeepsTheRectangles) {
  for (int32_t code : {1929379841, -7, 2}) {
    MOVEOBJECT m;
    std::vector<TrailContainer> odd = selection();
    for (auto& t : odd) t.m_emrPointAxis = code;
    m.begin2ShiftTrails(odd, {}, page.image, nullptr, TITLE_AT_LEFT);
    AxisRect moved = m.m_axisRectShiftBody;
    moved.x += 100;
    platform::logSetEcho(false);
    platform::logCaptureBegin();
    auto out = m.resizeTrailsContainer(moved);
    // The two log lines match the two strokes of the selection. The outline still moves by 100,
    // and the code itself is kept.
    EXPECT_EQ(2, androidLogCount("cvtRectAxis  the fuction is not complete, error")) << code;
    platform::logCaptureEnd();
    EXPECT_FLOAT_EQ(400, out[0].m_contoursSrc[0][0].x) << code;
    EXPECT_EQ(code, out[0].m_emrPointAxis);
  }
}

TEST(MoveTransforms, RotateKeepsGeometriesInStepAndWidensTheBody) {
  Page page;
  std::vector<TrailContainer> trails = {stroke({{300, 400}, {340, 400}})};
  MOVEOBJECT move;
  move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
  auto out = move.rotateTrails(90);
  expectInStep(out, 1.5, "rotate 90");
  // A horizontal segment turned upright.
  EXPECT_NEAR(out[0].m_contoursSrc[0][0].x, out[0].m_contoursSrc[0][1].x, 1e-3);
  const auto body = move.getShiftTrailsPosition();
  EXPECT_GE(body.width, 180);
  EXPECT_GE(body.height, 180);
  EXPECT_EQ(cv::Rect_<float>(biggerRectNotSafe(getContoursRect(out), 5)), move.getShiftTrailsRealPosition());
  out = move.rotateTrails(90);
  EXPECT_EQ(cv::Rect_<float>(biggerRectNotSafe(getContoursRect(out), 5)), move.getShiftTrailsRealPosition());
}

TEST_F(Started, FourQuarterTurnsGiveTheOriginal) {
  std::vector<TrailContainer> out;
  for (int i = 0; i < 4; ++i) {
    out = move.rotateTrails(90);
    expectInStep(out, 2.0, "quarter turn");
  }
  for (size_t k = 0; k < trails.size(); ++k) {
    // The integer samples must return exactly, so rounding may not build up over the four turns.
    // The float outlines are allowed an error of 0.001.
    EXPECT_EQ(trails[k].m_points, out[k].m_points) << k;
    ASSERT_EQ(trails[k].m_contoursSrc[0].size(), out[k].m_contoursSrc[0].size());
    for (size_t i = 0; i < out[k].m_contoursSrc[0].size(); ++i) {
      EXPECT_NEAR(trails[k].m_contoursSrc[0][i].x, out[k].m_contoursSrc[0][i].x, 1e-3);
      EXPECT_NEAR(trails[k].m_contoursSrc[0][i].y, out[k].m_contoursSrc[0][i].y, 1e-3);
    }
  }
}

TEST(MoveTransforms, FlipTwiceGivesTheOriginal) {
  Page page;
  for (FlipType type : {FLIP_LEFT_RIGHT, FLIP_TOP_BOTTOM, FLIP_BOTH}) {
    std::vector<TrailContainer> trails = selection();
    MOVEOBJECT move;
    move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
    const auto real = move.getShiftTrailsRealPosition();
    auto once = move.flipTrailsInRect(type);
    expectInStep(once, 2.0, "flip");
    // Without this check a flip that did nothing would pass the comparison of two flips with the
    // original.
    EXPECT_NE(trails[0].m_contoursSrc, once[0].m_contoursSrc) << type;
    for (const auto& t : once) expectRectFollows(t);
    auto twice = move.flipTrailsInRect(type);
    for (size_t k = 0; k < trails.size(); ++k) {
      EXPECT_EQ(trails[k].m_points, twice[k].m_points) << type;
      EXPECT_EQ(trails[k].m_contoursSrc, twice[k].m_contoursSrc) << type;
      EXPECT_EQ(trails[k].m_MarkPenDFillDir, twice[k].m_MarkPenDFillDir) << type;
    }
    // The mirror axis comes from the real position. If that drifted, the second flip would use
    // another axis and miss the original.
    EXPECT_EQ(real, move.getShiftTrailsRealPosition());
  }
}

TEST(MoveTransforms, FlipMirrorsPageAndDigitiserAxes) {
  Page page;
  // Outline (105, 205, 290, 390): the real position is (100, 200, 300, 400).
  std::vector<TrailContainer> trails = {stroke({{105, 205}, {394, 594}})};
  trails[0].m_points = {{1000, 2000}, {3000, 4000}};
  MOVEOBJECT move;
  move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
  ASSERT_EQ(cv::Rect_<float>(100, 200, 300, 400), move.getShiftTrailsRealPosition());
  // hX 3381, hY 2536, X0 1690, Y0 8481: A = 6760, B = 19497.
  auto topBottom = move.flipTrailsInRect(FLIP_TOP_BOTTOM);
  // A = 2 * 1690 + 3381 - 1 and B = 2 * 8481 + 2536 - 1. Page height is digitiser x, so this flip
  // changes x alone: 6760 - 1000 = 5760. The outline mirrors in y: 2 * 200 + 400 - 1 - 205 = 594.
  EXPECT_EQ(cv::Point(5760, 2000), topBottom[0].m_points[0]);
  EXPECT_EQ(cv::Point2f(105, 594), topBottom[0].m_contoursSrc[0][0]);
  auto leftRight = move.flipTrailsInRect(FLIP_LEFT_RIGHT);
  // This flip adds to the first one: x stays 5760 and y becomes 19497 - 2000 = 17497.
  EXPECT_EQ(cv::Point(5760, 17497), leftRight[0].m_points[0]);
  EXPECT_EQ(cv::Point2f(394, 594), leftRight[0].m_contoursSrc[0][0]);
}

// Stored sample points at the ends of int mirror to the int range's edge
// instead of wrapping.
TEST(MoveTransforms, FlipHoldsStoredSamplePointsAtTheEndsOfInt) {
  Page page;
  std::vector<TrailContainer> trails = {stroke({{105, 205}, {394, 594}})};
  trails[0].m_points = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {1000, 2000}};
  MOVEOBJECT move;
  move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
  // A = 6760, B = 19497 as above.
  auto out = move.flipTrailsInRect(FLIP_BOTH);
  // 6760 - INT32_MIN is beyond the int range and is held at INT32_MAX. The next point needs no
  // limit, as 6760 - INT32_MAX still fits.
  EXPECT_EQ(cv::Point(INT32_MAX, INT32_MAX), out[0].m_points[0]);
  EXPECT_EQ(cv::Point(6760 - INT32_MAX, 19497 - INT32_MAX), out[0].m_points[1]);
  EXPECT_EQ(cv::Point(5760, 17497), out[0].m_points[2]);
}

TEST(MoveTransforms, FlipAnglesDirectionsAndTheFirstAnglePair) {
  Page page;
  struct Case {
    int type;
    int angle;
    int expected;
  };
  // Type 0 gives 360 - angle, type 1 gives 180 - angle and type 2 gives 180 + angle, so -30
  // becomes 150. Type 3 mirrors nothing but still brings the angle into one turn: 400 becomes 40
  // and -30 becomes 330.
  for (const Case c : {Case{1, 30, 150}, Case{0, 30, 330}, Case{2, 30, 210}, Case{2, -30, 150}, Case{3, 400, 40},
                       Case{3, -30, 330}}) {
    std::vector<TrailContainer> trails = {stroke({{300, 400}, {360, 420}, {420, 500}}, c.angle)};
    // A wrong corner is planted so that expectRectFollows shows the rectangle is computed anew,
    // even for type 3.
    trails[0].rrd.upLeftPointX = 7;
    MOVEOBJECT move;
    move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
    auto out = move.flipTrailsInRect(static_cast<FlipType>(c.type));
    EXPECT_EQ(c.expected, out[0].m_rotateAngle) << c.type << " " << c.angle;
    const bool x = c.type == 0 || c.type == 2;
    const bool y = c.type == 1 || c.type == 2;
    EXPECT_EQ(x ? -300 : 300, out[0].angles[0].x);
    EXPECT_EQ(y ? -400 : 400, out[0].angles[0].y);
    // The sign change applies to the first angle pair; the second keeps its value.
    EXPECT_EQ(360, out[0].angles[1].x);
    EXPECT_EQ(x ? -1.0f : 1.0f, out[0].m_MarkPenDFillDir[0].x);
    EXPECT_EQ(y ? -2.0f : 2.0f, out[0].m_MarkPenDFillDir[0].y);
    expectRectFollows(out[0]);
    if (c.type == 3) {
      EXPECT_EQ(trails[0].m_points, out[0].m_points);
      EXPECT_EQ(trails[0].m_contoursSrc, out[0].m_contoursSrc);
    }
  }
}

TEST(MoveTransforms, EmptyMovesAndMissingRanges) {
  FileLogCapture log;
  MOVEOBJECT empty;
  EXPECT_TRUE(empty.rotateTrails(90).empty());
  EXPECT_EQ(1, log.count("m_trails.size()<1"));
  EXPECT_TRUE(empty.flipTrailsInRect(FLIP_BOTH).empty());
  AxisRect d{0, 0, 10, 10, W, H, 0};
  EXPECT_TRUE(empty.resizeTrailsContainer(d).empty());

  Page page;
  std::vector<TrailContainer> trails = selection();
  // A missing range on the first stroke stops the whole rotation, so outlines stay as well as
  // samples.
  trails[0].maxX = 0;
  MOVEOBJECT move;
  move.begin2ShiftTrails(trails, {}, page.image, nullptr, TITLE_AT_LEFT);
  auto out = move.rotateTrails(90);
  EXPECT_EQ(1, log.count("m_trails.at(0).maxX<1 || m_trails.at(0).maxY<1"));
  EXPECT_EQ(trails[0].m_contoursSrc, out[0].m_contoursSrc);

  // Without a page image the outlines turn and the samples stay.
  std::vector<TrailContainer> noPage = selection();
  // With no page size the samples cannot be converted, yet the outlines still turn. The two
  // geometries are then no longer in step.
  MOVEOBJECT blind;
  blind.begin2ShiftTrails(noPage, {}, nullptr, nullptr, TITLE_AT_LEFT);
  out = blind.rotateTrails(90);
  EXPECT_EQ(noPage[0].m_points, out[0].m_points);
  EXPECT_NE(noPage[0].m_contoursSrc, out[0].m_contoursSrc);
  out = blind.flipTrailsInRect(FLIP_BOTH);
  EXPECT_EQ(1, log.count("height  0"));
}

}  // namespace
