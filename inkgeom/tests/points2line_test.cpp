#include "draw_line/points2line.h"
#include "draw_line/renderimage.h"
#include "tools/getpointsrect.h"
#include "support/frozen_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

DRAW_PARA& context() {
  static std::unique_ptr<DRAW_PARA> para = [] {
    auto p = std::make_unique<DRAW_PARA>();
    initCircleMem(*p);
    return p;
  }();
  return *para;
}

struct Page {
  cv::Mat img = cv::Mat(128, 128, CV_8UC1, cv::Scalar(255));
  CIMAGE c{};
  Page() { setCimageData(&c, img.data, 128, 128, 128, 1); }
};

// Samples in a 128 x 128 digitiser frame that maps one to one onto the page.
TrailContainer stroke(std::vector<cv::Point> pts, int penType = 1, int thickness = 300) {
  TrailContainer t;
  t.m_points = std::move(pts);
  t.pressures.assign(t.m_points.size(), 2000);
  t.maxX = 128;
  t.maxY = 128;
  t.m_emrPointAxis = 0;
  t.penType = penType;
  t.penColor = 0;
  t.m_thickness = thickness;
  t.walcomEmrType = 26;
  return t;
}

void draw(Page& p, TrailContainer& t, cv::Rect* clip = nullptr) {
  draw_line_with_write_list_20230608(context(), &p.c, t, {}, false, 1, clip, 3, cv::Point(0, 0));
}

// Each frozen picture has its switch: the environment variable named at its
// comparison set (=1) writes that file again after a deliberate change.
using testsupport::expectFrozenImage;

const std::vector<cv::Point> kFixture = {{20, 20}, {40, 30}, {60, 50}, {80, 60}, {100, 100}};

// Drawing t again gives p's picture within a few edge pixels and leaves its
// outline as it was.
template <typename Draw>
void expectDrawnFromOutline(Draw draw, TrailContainer& t, const Page& p) {
  const auto contours = t.m_contoursSrc;
  Page again;
  draw(again, t);
  EXPECT_EQ(t.m_contoursSrc, contours);
  EXPECT_LE(cv::countNonZero(again.img != p.img), 40);
}

// The fixture stroke was drawn where its samples are and keeps a valid outline.
void expectFixtureStrokeWithOutline(const Page& p, const TrailContainer& t) {
  EXPECT_GT(cv::countNonZero(p.img != 255), 200);
  EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 70, 50, 58)) != 255), 0);
  EXPECT_EQ(t.m_renderFlag, 0);
  ASSERT_FALSE(t.m_contoursSrc.empty());
  EXPECT_EQ(t.m_hierarchy.size(), t.m_contoursSrc.size());
  EXPECT_LE(t.rrd.upLeftPointX, 20);
  EXPECT_GE(t.rrd.downRightPointY, 99);
}

TEST(PackedBitGeneration, DrawsTheStrokeAndKeepsItsOutline) {
  Page p;
  TrailContainer t = stroke(kFixture);
  draw(p, t);
  EXPECT_GT(cv::countNonZero(p.img != 255), 200);
  // Nothing far from the samples.
  EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 70, 50, 58)) != 255), 0);
  EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 0, 128, 12)) != 255), 0);
  EXPECT_LT(p.img.at<uchar>(40, 50), 128);
  EXPECT_EQ(t.m_renderFlag, 0);
  ASSERT_FALSE(t.m_contoursSrc.empty());
  EXPECT_EQ(t.m_hierarchy.size(), t.m_contoursSrc.size());
  EXPECT_LE(t.rrd.upLeftPointX, 20);
  EXPECT_GE(t.rrd.downRightPointX, 99);
  EXPECT_LE(t.rrd.upLeftPointX, 20);
  EXPECT_GE(t.rrd.downRightPointY, 99);
  EXPECT_GE(t.rrd.upLeftPointX, 14);
}

TEST(PackedBitGeneration, FixtureMatchesTheFrozenImageAndRepeats) {
  const std::string path = std::string(INKGEOM_TEST_DATA) + "/packedbit_fixture_128.png";
  auto render = [] {
    Page p;
    std::vector<TrailContainer> list = {stroke(kFixture), stroke({{10, 110}, {60, 80}, {120, 110}}, 0, 200),
                                        stroke({{100, 10}, {110, 40}, {90, 70}}, 11, 800)};
    list[2].rrd.predictName = "others";
    for (auto& t : list) draw(p, t);
    return p.img.clone();
  };
  expectFrozenImage(path, "INKGEOM_FREEZE_PACKEDBIT_FIXTURE", render);
}

TEST(PackedBitGeneration, StrokeWithOutlineIsDrawnFromIt) {
  Page first;
  TrailContainer t = stroke(kFixture);
  draw(first, t);
  ASSERT_EQ(t.m_renderFlag, 0);
  // Samples and a valid outline, trace flag clear: only the shared image and
  // the touched list change.
  Page second;
  const auto contours = t.m_contoursSrc;
  context().dirtyRects.clear();
  draw(second, t);
  EXPECT_EQ(cv::countNonZero(second.img != 255), 0);
  EXPECT_EQ(context().dirtyRects.size(), 1u);
  EXPECT_EQ(t.m_contoursSrc, contours);
  // Mapping the shared image puts the stroke on the page.
  resizeAndClear4X4bitImage1_4("test", context(), second.img, t.penColor, t.penType, true, true, true);
  EXPECT_GT(cv::countNonZero(second.img != 255), 200);
  // Drawn from its contours alone when told to.
  Page third;
  t.m_flagDrawUseCont = 1;
  draw(third, t);
  EXPECT_GT(cv::countNonZero(third.img != 255), 200);
  EXPECT_LE(cv::countNonZero(third.img != first.img), 40);
}

TEST(PackedBitGeneration, InconsistentStoredOutlineIsDrawnFromTheSamples) {
  Page ref;
  TrailContainer good = stroke(kFixture);
  draw(ref, good);
  Page p;
  TrailContainer t = stroke(kFixture);
  t.m_contoursSrc = good.m_contoursSrc;
  t.m_hierarchy.assign(t.m_contoursSrc.size(), cv::Vec4i(5, 7, 0, 0));  // links past the list
  t.m_flagDrawUseCont = 1;
  draw(p, t);
  EXPECT_EQ(cv::countNonZero(p.img != ref.img), 0);
  EXPECT_EQ(t.m_renderFlag, 0);
  // Without samples the broken outline draws nothing.
  Page q;
  TrailContainer bare;
  bare.m_contoursSrc = good.m_contoursSrc;
  bare.m_hierarchy.assign(bare.m_contoursSrc.size(), cv::Vec4i(5, 7, 0, 0));
  draw(q, bare);
  EXPECT_EQ(cv::countNonZero(q.img != 255), 0);
}

TEST(PackedBitGeneration, BadInputDrawsNothing) {
  struct Case {
    const char* what;
    TrailContainer t;
  };
  std::vector<Case> cases;
  cases.push_back({"pen 3", stroke(kFixture, 3)});
  cases.push_back({"pen 4", stroke(kFixture, 4)});
  TrailContainer deleted = stroke(kFixture);
  deleted.m_trailStatus = -1;
  cases.push_back({"deleted", deleted});
  TrailContainer mismatch = stroke(kFixture);
  mismatch.pressures.pop_back();
  cases.push_back({"pressures", mismatch});
  cases.push_back({"no samples", stroke({})});
  cases.push_back({"one sample", stroke({{50, 50}})});
  cases.push_back({"far away", stroke({{5000, 5000}, {6000, 7000}})});
  cases.push_back({"far negative", stroke({{-5000, -5000}, {-4000, -4500}})});
  std::vector<cv::Point> many(61441);
  for (size_t i = 0; i < many.size(); ++i) many[i] = cv::Point(20 + static_cast<int>(i % 80), 60);
  TrailContainer big = stroke(many);
  // Both packed-bit generations, 2023-06 and 2025-03.
  for (auto* generation : {draw_line_with_write_list_20230608, draw_line_with_write_list_20250328}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Page p;
      TrailContainer t = c.t;
      generation(context(), &p.c, t, {}, false, 1, nullptr, 3, cv::Point(0, 0));
      EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
    }
    Page p;
    TrailContainer longStroke = big;
    generation(context(), &p.c, longStroke, {}, false, 1, nullptr, 3, cv::Point(0, 0));  // drawn, not refused
    EXPECT_GT(cv::countNonZero(p.img != 255), 0);
    generation(context(), nullptr, longStroke, {}, false, 1, nullptr, 3, cv::Point(0, 0));
  }
}

TEST(PackedBitGeneration, ClipThatMissesTheStrokeDrawsNothing) {
  Page p;
  TrailContainer t = stroke({{10, 10}, {20, 12}});
  cv::Rect clip(100, 100, 20, 20);
  draw(p, t, &clip);
  EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
}

// A clip over half a stroke: ink where the clip is, none beyond it, in both
// packed-bit generations; a writable band of the caller joins the clip.
TEST(PackedBitGeneration, ClipOverHalfTheStrokeDrawsThatHalf) {
  for (auto* generation : {draw_line_with_write_list_20230608, draw_line_with_write_list_20250328}) {
    for (const std::vector<FlagRect>& list : {std::vector<FlagRect>{}, {FlagRect{0, 0, 128, 20, 1, 0}}}) {
      SCOPED_TRACE(list.size());
      Page p;
      TrailContainer t = stroke({{20, 60}, {60, 60}, {108, 60}}, 1, 300);
      cv::Rect half(0, 0, 64, 128);
      generation(context(), &p.c, t, list, false, 1, &half, 3, cv::Point(0, 0));
      EXPECT_GT(cv::countNonZero(p.img(cv::Rect(0, 0, 60, 128)) != 255), 100);
      EXPECT_LT(p.img.at<uchar>(60, 40), 128);
      EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(64, 0, 64, 128)) != 255), 0);
    }
  }
}

TEST(PackedBitGeneration, StraightLineGetsItsMarkerDirections) {
  Page p;
  TrailContainer t = stroke({{20, 20}, {80, 40}}, 11, 800);
  t.rrd.predictName = "straightLine";
  draw(p, t);
  ASSERT_EQ(t.m_MarkPenDFillDir.size(), 2u);
  EXPECT_EQ(t.m_MarkPenDFillDir[0], t.m_MarkPenDFillDir[1]);
  EXPECT_LT(t.m_MarkPenDFillDir[0].x, 0);
}

TEST(PackedBitGeneration, StampingStepBounds) {
  // Marker strokes step by their resize factor times the multiplier within
  // [MIN_STEP_DRAW, MAX_STEP_DRAW] = [1, 15]; every other pen by MIN_STEP_DRAW.
  ASSERT_EQ(MIN_STEP_DRAW, 1);
  ASSERT_EQ(MAX_STEP_DRAW, 15);
  struct Row {
    int pen;
    double factor, multiplier;
    int step;
  };
  const Row rows[] = {{11, 2.0, 15.0, 15}, {11, 2.0, 5.0, 10}, {11, 0.5, 5.0, 2}, {11, 0.5, 15.0, 7},
                      {11, 0.1, 5.0, 1},   {1, 3.0, 5.0, 1},   {5, 0.5, 15.0, 1}};
  for (const Row& r : rows) EXPECT_EQ(stampStep4x4bit(r.pen, r.factor, r.multiplier), r.step) << r.pen << " " << r.factor;
}

// A stroke's bits as the packed-bit driver stamps them with a given smallest
// step.
cv::Mat stampedBits(int minStep, int pen, int thickness) {
  const int saved = MIN_STEP_DRAW;
  MIN_STEP_DRAW = minStep;
  cv::Mat bits(256, 96, CV_8UC1, cv::Scalar(0)), maskImg(256, 96, CV_8UC1, cv::Scalar(255));
  CIMAGE target{}, mask{};
  setCimageData(&target, bits.data, bits.cols, bits.rows, static_cast<int>(bits.step), 1);
  setCimageData(&mask, maskImg.data, maskImg.cols, maskImg.rows, static_cast<int>(maskImg.step), 1);
  TrailContainer t = stroke({{300, 128}, {450, 100}, {600, 140}}, pen, thickness);
  std::vector<cv::Point> pts = t.m_points;
  draw_on_cimage4x4bit(context(), target, mask, context().pointsBetween2Points, pts, t, 1, cv::Rect());
  MIN_STEP_DRAW = saved;
  return bits;
}

int setBits(const cv::Mat& m) {
  int n = 0;
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) n += Numberof1(m.at<uchar>(y, x));
  return n;
}

// Stepping by 1 stamps every collected dot: the stroke covers all that a step
// of 5 (the other value the step ever had) covers, and the scallops between
// those stamps besides.
TEST(PackedBitGeneration, StepOfOneStampsEveryDot) {
  for (int pen : {0, 1, 2, 8}) {
    SCOPED_TRACE(pen);
    const cv::Mat one = stampedBits(MIN_STEP_DRAW, pen, 300), five = stampedBits(5, pen, 300);
    EXPECT_EQ(cv::countNonZero(five & ~one), 0);
    EXPECT_GT(setBits(one), setBits(five));
  }
}

}  // namespace

namespace {

void drawBrush(Page& p, TrailContainer& t) {
  draw_line_with_write_list_20250528(context(), &p.c, t, {}, false, 1, nullptr, 4, cv::Point(0, 0));
}

TEST(BrushGeneration, ReplaysTheSamplesAndKeepsTheOutline) {
  for (int pen : {1, 12, 14}) {
    SCOPED_TRACE(pen);
    Page p;
    TrailContainer t = stroke(kFixture, pen, 300);
    drawBrush(p, t);
    EXPECT_GT(cv::countNonZero(p.img != 255), 100);
    EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 70, 50, 58)) != 255), 0);
    EXPECT_EQ(t.m_renderFlag, 0);
    EXPECT_FALSE(t.m_contoursSrc.empty());
    EXPECT_EQ(t.m_hierarchy.size(), t.m_contoursSrc.size());
    EXPECT_EQ(context().painter.m_sampleCount, 0);  // the painter is reset after the stroke
  }
}

TEST(BrushGeneration, HalftoneColourWidensTheMinimum) {
  Page p;
  TrailContainer t = stroke(kFixture, 12, 300);
  t.penColor = -101;
  drawBrush(p, t);
  EXPECT_EQ(context().painter.m_minWidth, 7);
  EXPECT_EQ(context().painter.m_coverThreshold, 3);
  TrailContainer plain = stroke(kFixture, 12, 300);
  drawBrush(p, plain);
  EXPECT_EQ(context().painter.m_minWidth, context().painter.m_scale);
}

TEST(BrushGeneration, FixtureMatchesTheFrozenImageAndRepeats) {
  const std::string path = std::string(INKGEOM_TEST_DATA) + "/brush_fixture_128.png";
  auto render = [] {
    Page p;
    std::vector<TrailContainer> list = {stroke(kFixture, 12, 300), stroke({{10, 110}, {60, 80}, {120, 110}}, 1, 200)};
    list[1].angles.assign(2, kelvoPoint{});  // shorter than the samples: no tilt
    for (auto& t : list) drawBrush(p, t);
    return p.img.clone();
  };
  expectFrozenImage(path, "INKGEOM_FREEZE_BRUSH_FIXTURE", render);
}

TEST(BrushGeneration, BadInputDrawsNothing) {
  std::vector<TrailContainer> cases = {stroke(kFixture, 3), stroke({}, 12), stroke({{50, 50}}, 12),
                                       stroke({{5000, 5000}, {6000, 7000}}, 12)};
  TrailContainer mismatch = stroke(kFixture, 12);
  mismatch.pressures.pop_back();
  cases.push_back(mismatch);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Page p;
    drawBrush(p, cases[i]);
    EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
  }
  // A later stroke draws normally after a stroke that left the painter dirty.
  Page p;
  TrailContainer t = stroke(kFixture, 12, 300);
  drawBrush(p, t);
  EXPECT_GT(cv::countNonZero(p.img != 255), 100);
}

}  // namespace

namespace {

enum class Gen { First, PackedBit, Brush };

Gen generationUsed(const DRAW_PARA& para) {
  if (!para.image2drawUsingCon.empty() && para.image2drawUsingCon.data == para.painter.imageForGetSingleTrailC.data)
    return Gen::Brush;
  if (!para.imageForGetSingleTrailC.empty()) return Gen::PackedBit;
  return Gen::First;
}

TEST(RendererEntry, DispatchTable) {
  struct Row {
    int trailType, version, pen;
    Gen expected;
  };
  const Row rows[] = {
      {1000000, 3, 1, Gen::First}, {1201000, 4, 12, Gen::First}, {22000000, 3, 1, Gen::First},
      {23004006, 4, 12, Gen::First}, {0, 1, 1, Gen::First},       {0, 1, 12, Gen::First},
      {0, 3, 0, Gen::PackedBit},   {0, 3, 11, Gen::PackedBit},    {0, 3, 12, Gen::Brush},
      {0, 3, 15, Gen::Brush},      {0, 4, 1, Gen::Brush},         {0, 4, 12, Gen::Brush},
      {0, 0, 1, Gen::First},       {0, 2, 1, Gen::First},         {0, 5, 1, Gen::First},
      {0, -7, 1, Gen::First},      {0, 3, 6, Gen::PackedBit},     {0, 3, 7, Gen::PackedBit},
      {0, 4, 6, Gen::PackedBit},   {0, 4, 7, Gen::PackedBit},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.trailType << " v" << r.version << " pen " << r.pen);
    auto para = std::make_unique<DRAW_PARA>();
    Page viaEntry;
    TrailContainer t = stroke(kFixture, r.pen, 300);
    t.m_trailType = r.trailType;
    draw_line_with_write_list(*para, &viaEntry.c, t, {}, false, 1, nullptr, r.version, cv::Point(0, 0));
    EXPECT_EQ(generationUsed(*para), r.expected);
    if (r.pen < 12 || r.expected == Gen::Brush) EXPECT_GT(cv::countNonZero(viaEntry.img != 255), 0);
    // The same picture as the generation called directly.
    auto direct = std::make_unique<DRAW_PARA>();
    initCircleMem(*direct);
    Page viaGen;
    TrailContainer u = stroke(kFixture, r.pen, 300);
    u.m_trailType = r.trailType;
    if (r.expected == Gen::First)
      draw_line_with_write_list_20220325(&viaGen.c, u, {}, false, 1, nullptr, r.version, cv::Point(0, 0));
    else if (r.expected == Gen::PackedBit)
      draw_line_with_write_list_20230608(*direct, &viaGen.c, u, {}, false, 1, nullptr, 3, cv::Point(0, 0));
    else
      draw_line_with_write_list_20250528(*direct, &viaGen.c, u, {}, false, 1, nullptr, r.version, cv::Point(0, 0));
    EXPECT_EQ(cv::countNonZero(viaEntry.img != viaGen.img), 0);
  }
}

void drawFirst(Page& p, TrailContainer& t, cv::Rect* clip = nullptr, std::vector<FlagRect> list = {}) {
  draw_line_with_write_list_20220325(&p.c, t, list, false, 1, clip, 1, cv::Point(0, 0));
}

TEST(FirstGeneration, DrawsKeepsTheOutlineAndRedrawsFromIt) {
  Page p;
  TrailContainer t = stroke(kFixture, 1, 300);
  drawFirst(p, t);
  expectFixtureStrokeWithOutline(p, t);
  // Valid outline and factor 1.0: drawn from the contours alone.
  expectDrawnFromOutline([](Page& pg, TrailContainer& u) { drawFirst(pg, u); }, t, p);
  // Factor 1.5: rasterised again.
  t.m_factorResize = 1.5;
  Page third;
  drawFirst(third, t);
  EXPECT_GT(cv::countNonZero(third.img != 255), 200);
  EXPECT_EQ(t.m_renderFlag, 0);
}

TEST(FirstGeneration, FixtureMatchesTheFrozenImageAndRepeats) {
  const std::string path = std::string(INKGEOM_TEST_DATA) + "/first_fixture_128.png";
  expectFrozenImage(path, "INKGEOM_FREEZE_FIRST_FIXTURE", [] {
    Page p;
    std::vector<TrailContainer> list = {stroke(kFixture, 1, 300), stroke({{10, 110}, {60, 80}, {120, 110}}, 0, 200),
                                        stroke({{100, 10}, {110, 40}, {90, 70}}, 7, 400)};
    for (auto& t : list) drawFirst(p, t);
    return p.img.clone();
  });
}

TEST(FirstGeneration, ClipLimitsDrawingAndLeavesTheCallersList) {
  Page p;
  TrailContainer t = stroke({{10, 10}, {20, 12}});
  cv::Rect far(100, 100, 20, 20);
  drawFirst(p, t, &far);
  EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
  const std::vector<FlagRect> list;
  Page q;
  TrailContainer u = stroke(kFixture, 1, 300);
  cv::Rect half(0, 0, 64, 128);
  drawFirst(q, u, &half, list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(cv::countNonZero(q.img(cv::Rect(70, 0, 58, 128)) != 255), 0);
}

// A clip over half a stroke: ink where the clip is, none beyond it. Also with
// a write list of the caller (writable areas add up: the clip joins them) and
// with an offset (the clip is in the stroke's pixels before the offset).
TEST(FirstGeneration, ClipOverHalfTheStrokeDrawsThatHalf) {
  struct Case {
    const char* what;
    std::vector<FlagRect> list;
    cv::Point offset;
  };
  const Case cases[] = {
      {"plain", {}, {0, 0}},
      {"writable band", {FlagRect{0, 0, 128, 20, 1, 0}}, {0, 0}},
      {"disabled corner", {FlagRect{0, 100, 10, 10, 0, 0}}, {0, 0}},
      {"offset", {}, {5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    TrailContainer t = stroke({{20, 60}, {60, 60}, {108, 60}}, 1, 300);
    cv::Rect half(0, 0, 64, 128);
    draw_line_with_write_list_20220325(&p.c, t, c.list, false, 1, &half, 1, c.offset);
    const int left = 64 + c.offset.x;
    EXPECT_GT(cv::countNonZero(p.img(cv::Rect(0, 0, left - 4, 128)) != 255), 100);
    EXPECT_LT(p.img.at<uchar>(60 + c.offset.y, 40 + c.offset.x), 128);
    EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(left, 0, 128 - left, 128)) != 255), 0);
  }
}

TEST(FirstGeneration, BadInputDrawsNothing) {
  std::vector<TrailContainer> cases = {stroke(kFixture, 3), stroke(kFixture, 4), stroke({}), stroke({{50, 50}}),
                                       stroke({{5000, 5000}, {6000, 7000}})};
  TrailContainer mismatch = stroke(kFixture);
  mismatch.pressures.pop_back();
  cases.push_back(mismatch);
  TrailContainer deleted = stroke(kFixture);
  deleted.m_trailStatus = -2;
  cases.push_back(deleted);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Page p;
    drawFirst(p, cases[i]);
    EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
  }
  TrailContainer t = stroke(kFixture);
  draw_line_with_write_list_20220325(nullptr, t, {}, false, 1, nullptr, 1, cv::Point(0, 0));
}

}  // namespace

namespace {

// Colours 0, 0, 255: the shared image is mapped before the white stroke (so
// the black ones keep their colour) and once after it (so the white one shows
// over the black one it crosses).
TEST(DrawTrails, MapsWhenTheColourChangesAndAtTheEnd) {
  Page p;
  std::vector<TrailContainer> trails = {stroke({{20, 40}, {108, 40}}), stroke({{20, 90}, {108, 90}}),
                                        stroke({{64, 20}, {64, 60}})};
  trails[2].penColor = 255;
  context().mapEachTrailToDst = true;
  drawTrails(context(), trails, &p.c, nullptr);
  EXPECT_TRUE(context().mapEachTrailToDst);  // restored
  EXPECT_LT(p.img.at<uchar>(90, 40), 64);    // black stroke, mapped black
  EXPECT_LT(p.img.at<uchar>(40, 30), 64);
  EXPECT_GT(p.img.at<uchar>(40, 64), 200);   // the white stroke over the black one
  EXPECT_GT(p.img.at<uchar>(30, 64), 200);
  EXPECT_TRUE(context().dirtyRects.empty());
  for (const TrailContainer& t : trails) EXPECT_FALSE(t.m_contoursSrc.empty());
  // A fresh copy of the batch gives the same bytes.
  Page q;
  std::vector<TrailContainer> again = {stroke({{20, 40}, {108, 40}}), stroke({{20, 90}, {108, 90}}),
                                       stroke({{64, 20}, {64, 60}})};
  again[2].penColor = 255;
  drawTrails(context(), again, &q.c, nullptr);
  EXPECT_EQ(cv::countNonZero(p.img != q.img), 0);
  // The drawn strokes again (they carry outlines now): the same picture.
  Page r;
  drawTrails(context(), trails, &r.c, nullptr);
  EXPECT_LE(cv::countNonZero(p.img != r.img), 40);
  // Nothing to draw: nothing happens.
  std::vector<TrailContainer> none;
  drawTrails(context(), none, &q.c, nullptr);
  drawTrails(context(), trails, nullptr, nullptr);
}

}  // namespace

namespace {

TEST(FirstGeneration, EdgeCases) {
  testsupport::FileLogCapture log;
  // Refusals and the count mismatch log their lines.
  Page p;
  TrailContainer pen3 = stroke(kFixture, 3);
  drawFirst(p, pen3);
  EXPECT_TRUE(log.contains("begin to draw line draw_line_with_write_list, null ptr. line type is 3 trailStatus0"));
  TrailContainer ten = stroke({{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}, {70, 10}, {80, 10},
                               {90, 10}, {100, 10}});
  ten.pressures.pop_back();
  drawFirst(p, ten);
  EXPECT_TRUE(log.contains("trailCotaner is not good, please check"));
  EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
  // A straight line gets two equal fill directions: first work point minus
  // last (the samples map onto 127 x 127 pixels here).
  TrailContainer line = stroke({{20, 20}, {80, 40}}, 1, 300);
  line.rrd.predictName = "straightLine";
  drawFirst(p, line);
  ASSERT_EQ(line.m_MarkPenDFillDir.size(), 2u);
  EXPECT_EQ(line.m_MarkPenDFillDir[0], cv::Point2f(-59, -20));
  EXPECT_EQ(line.m_MarkPenDFillDir[1], cv::Point2f(-59, -20));
  // Points within 6 pixels of the work image's left edge: the old outline
  // stays, m_renderFlag 1, and the box covers the old outline and the points.
  Page q;
  TrailContainer t = stroke(kFixture, 1, 300);
  drawFirst(q, t);
  const auto old = t.m_contoursSrc;
  t.m_points = {{-125, 50}, {20, 50}};
  t.pressures.assign(2, 2000);
  t.m_renderFlag = 1;
  drawFirst(q, t);
  EXPECT_EQ(t.m_contoursSrc, old);
  EXPECT_EQ(t.m_renderFlag, 1);
  EXPECT_LE(t.rrd.upLeftPointX, -124 - 100);
  EXPECT_GE(t.rrd.downRightPointY, 99);
}

}  // namespace

namespace {

// With the flush flag clear, a stroke with a valid outline leaves its bits
// in the shared image (the reset clears no pixels) and its area in the
// touched list; the batch mapping then draws it and clears the image.
TEST(BrushGeneration, DeferredStrokeStaysInTheSharedImageUntilMapped) {
  Page first;
  TrailContainer t = stroke(kFixture, 12, 300);
  drawBrush(first, t);
  ASSERT_EQ(t.m_renderFlag, 0);
  context().mapEachTrailToDst = false;
  context().dirtyRects.clear();
  Page p;
  drawBrush(p, t);
  EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
  EXPECT_GT(cv::countNonZero(context().image2drawUsingCon), 0);
  EXPECT_FALSE(context().dirtyRects.empty());
  resizeAndClear4X4bitImage1_4("test", context(), p.img, t.penColor, t.penType, true, true, true);
  context().mapEachTrailToDst = true;
  EXPECT_GT(cv::countNonZero(p.img != 255), 100);
  EXPECT_LE(cv::countNonZero(p.img != first.img), 60);
  EXPECT_EQ(cv::countNonZero(context().image2drawUsingCon), 0);
}

// Pens 14 and 15 take the calligraphy presets over the stroke's brush block;
// pen 12 keeps the block as stored.
TEST(BrushGeneration, PenTypesTakeTheirBrushSettings) {
  struct Row {
    int pen;
    float ratio, thin, angle;
    int moveDirMode;
  };
  const Row rows[] = {{12, 0.25f, 1.0f, 33.0f, 0}, {14, 1.0f, 0.17f, 0.0f, 2},
                      {15, 0.35f, 0.39f, -25.0f, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pen);
    Page p;
    TrailContainer t = stroke(kFixture, r.pen, 300);
    t.m_brushRatio = 0.25f;
    t.m_brushScale[1] = 33.0f;
    t.m_brushParamsB[0] = 0.0f;  // move-direction mode
    drawBrush(p, t);
    const wd::MY_BRUSH& b = context().painter.m_curBrush;
    EXPECT_FLOAT_EQ(b.ratio, r.ratio);
    EXPECT_FLOAT_EQ(b.thinStrokeRatio, r.thin);
    EXPECT_FLOAT_EQ(b.angle, r.angle);
    EXPECT_EQ(b.moveDirMode, r.moveDirMode);
    EXPECT_GT(cv::countNonZero(p.img != 255), 50);
  }
}

// Samples that paint nothing leave the painter unreset ("empty rect to
// draw"); the next stroke finds it so, says "NOT CLEAR BEFORE" (once in the
// process), resets it and draws normally.
TEST(BrushGeneration, EmptyStrokeThenNotClearBefore) {
  testsupport::FileLogCapture log;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Page p;
    TrailContainer blank = stroke(kFixture, 13);  // the painter has no width model for pen 13
    drawBrush(p, blank);
    EXPECT_EQ(log.count("empty rect to draw"), round + 1);
    EXPECT_NE(context().painter.m_sampleCount, 0);
    TrailContainer t = stroke(kFixture, 12, 300);
    drawBrush(p, t);
    EXPECT_EQ(log.count("NOT CLEAR BEFORE"), 1);
    EXPECT_EQ(context().painter.m_sampleCount, 0);
    Page ref;
    TrailContainer u = stroke(kFixture, 12, 300);
    drawBrush(ref, u);
    EXPECT_EQ(cv::countNonZero(p.img != ref.img), 0);
  }
}

}  // namespace

namespace {

void draw2025(Page& p, TrailContainer& t) {
  draw_line_with_write_list_20250328(context(), &p.c, t, {}, false, 1, nullptr, 3, cv::Point(0, 0));
}

struct Visited {
  std::vector<PointInfo2Draw> records;
  std::vector<int> nearEnd;
  std::vector<std::vector<cv::Point>> lines;
};

Visited layOut(const std::vector<cv::Point>& pts, const std::string& name, std::vector<uint16_t> pressures = {}) {
  TrailContainer t = stroke(pts);
  t.rrd.predictName = name;
  if (!pressures.empty()) t.pressures = pressures;
  Visited v;
  std::vector<cv::Point> line;
  EXPECT_TRUE(layOutSegments20250328(pts, t, line, [&](const PointInfo2Draw& r, int nearEnd) {
    v.records.push_back(r);
    v.nearEnd.push_back(nearEnd);
    v.lines.push_back(line);
  }));
  return v;
}

std::vector<cv::Point> row(int n, int y = 0) {
  std::vector<cv::Point> pts;
  for (int i = 0; i < n; ++i) pts.emplace_back(5 * i, y);
  return pts;
}

// Which path a stroke takes, the near-the-end values per segment and the
// index of the last record.
TEST(Generation20250328, SegmentPaths) {
  struct Row {
    int points;
    const char* name;
    std::vector<int> nearEnd;
    int lastIndex;
  };
  std::vector<int> twenty(19, 0);
  for (int k = 15; k < 19; ++k) twenty[k] = 1;
  const Row rows[] = {
      {3, "others", {-1, -1}, -2},           {10, "circle", std::vector<int>(9, -1), -2},
      {4, "others", {0, 0, 0}, -1},          {5, "others", {1, 1, 1, 1}, -1},
      {20, "others", twenty, -1},            {2, "straightLine", {-1}, -2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.points << " " << r.name);
    const Visited v = layOut(row(r.points), r.name);
    EXPECT_EQ(v.nearEnd, r.nearEnd);
    ASSERT_FALSE(v.records.empty());
    EXPECT_EQ(v.records.back().pointIndex, r.lastIndex);
    for (size_t i = 0; i + 1 < v.records.size(); ++i) EXPECT_EQ(v.records[i].pointIndex, static_cast<int>(i) + 1);
  }
}

TEST(Generation20250328, RecordPressures) {
  // Curve path: the weighted mean around the curve's start, the second
  // pressure for the first curve.
  const Visited curve = layOut(row(5), "others", {100, 200, 300, 400, 500});
  std::vector<int> p;
  for (const auto& r : curve.records) p.push_back(r.pressure);
  EXPECT_EQ(p, (std::vector<int>{200, 200, 300, 400}));
  EXPECT_EQ(curve.records[1].x, 5);  // the curve's start point
  // Straight path: the pressure of the segment's start sample.
  const Visited line = layOut(row(3), "others", {100, 200, 300});
  p.clear();
  for (const auto& r : line.records) p.push_back(r.pressure);
  EXPECT_EQ(p, (std::vector<int>{100, 200}));
  EXPECT_EQ(line.records[1].x, 10);  // the segment's end point
  EXPECT_EQ(line.lines[0], (std::vector<cv::Point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
}

TEST(Generation20250328, CurvePointsTwicePerPixelWithoutRepeats) {
  // First curve from (0, 0) through the midpoint (2, 0) to (5, 0): dt = 0.5 / 6.
  const Visited v = layOut(row(4), "others");
  EXPECT_EQ(v.lines[0], (std::vector<cv::Point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  // A bent curve: neighbouring points, no repeats, ending at the next sample.
  const Visited bent = layOut({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, "others");
  for (const auto& line : bent.lines) {
    for (size_t i = 1; i < line.size(); ++i) {
      EXPECT_NE(line[i], line[i - 1]);
      EXPECT_LE(std::abs(line[i].x - line[i - 1].x), 1);
      EXPECT_LE(std::abs(line[i].y - line[i - 1].y), 1);
    }
  }
  EXPECT_EQ(bent.lines[1].front(), cv::Point(40, 0));
}

TEST(Generation20250328, DrawsKeepsTheOutlineAndRepeats) {
  Page p;
  TrailContainer t = stroke(kFixture);
  draw2025(p, t);
  expectFixtureStrokeWithOutline(p, t);
  // The use-contours flag is not read: a stroke with samples is rasterised
  // again (into the destination at once), where the 2023 generation draws
  // it from its outline.
  t.m_flagDrawUseCont = 1;
  context().recomputeContours = true;
  Page again;
  draw2025(again, t);
  context().recomputeContours = false;
  EXPECT_EQ(cv::countNonZero(again.img != p.img), 0);
  // The straight path of a three-sample stroke and the curve path differ.
  Page straight, curved;
  TrailContainer a = stroke({{20, 20}, {60, 100}, {100, 20}}), b = stroke({{20, 20}, {40, 60}, {60, 100}, {100, 20}});
  draw2025(straight, a);
  draw2025(curved, b);
  EXPECT_GT(cv::countNonZero(curved.img != straight.img), 0);
}

TEST(Generation20250328, FixtureMatchesTheFrozenImageAndRepeats) {
  const std::string path = std::string(INKGEOM_TEST_DATA) + "/generation20250328_fixture_128.png";
  expectFrozenImage(path, "INKGEOM_FREEZE_GENERATION20250328_FIXTURE", [] {
    Page p;
    std::vector<TrailContainer> list = {stroke(kFixture), stroke({{10, 110}, {60, 80}, {120, 110}}, 0, 200),
                                        stroke({{100, 10}, {110, 40}, {90, 70}, {70, 60}}, 11, 800)};
    list[0].pressures = {500, 1500, 2500, 3500, 2000};
    for (auto& t : list) draw2025(p, t);
    return p.img.clone();
  });
}

}  // namespace

namespace {

void draw2022(Page& p, TrailContainer& t, cv::Rect* clip = nullptr, std::vector<FlagRect> list = {}) {
  draw_line_with_write_list_20221010(&p.c, t, list, false, 1, clip, 1);
}
void drawSamples(Page& p, TrailContainer& t, cv::Rect* clip = nullptr, std::vector<FlagRect> list = {},
                 int scale = 1) {
  draw_line_with_sample_points(&p.c, t, list, false, scale, clip);
}

TEST(Generation20221010, DrawsKeepsTheOutlineAndRedrawsFromIt) {
  Page p;
  TrailContainer t = stroke(kFixture, 1, 300);
  draw2022(p, t);
  expectFixtureStrokeWithOutline(p, t);
  // Valid outline: drawn from it, also with factor 1.5 and as a title.
  for (int trailType : {0, 1000000}) {
    SCOPED_TRACE(trailType);
    TrailContainer u = t;
    u.m_factorResize = 1.5;
    u.m_trailType = trailType;
    expectDrawnFromOutline([](Page& pg, TrailContainer& v) { draw2022(pg, v); }, u, p);
  }
  // m_renderFlag 1: rasterised again, outline rebuilt.
  t.m_renderFlag = 1;
  Page third;
  draw2022(third, t);
  EXPECT_EQ(t.m_renderFlag, 0);
  EXPECT_EQ(cv::countNonZero(third.img != p.img), 0);
}

TEST(Generation20221010, TitleWithoutOutlineGetsItsFrameOnly) {
  Page p;
  TrailContainer t = stroke({{10, 10}, {100, 60}});
  t.m_trailType = 1000000;
  t.m_renderFlag = 1;
  draw2022(p, t);
  EXPECT_GT(cv::countNonZero(p.img != 255), 0);
  EXPECT_EQ(t.m_renderFlag, 1);  // no outline pass
}

TEST(Generation20221010, EdgesOfTheWorkImage) {
  testsupport::FileLogCapture log;
  // All points at x >= width + 130: empty region, nothing drawn, flag 1.
  Page p;
  TrailContainer off = stroke({{300, 20}, {330, 40}}, 1, 200);
  draw2022(p, off);
  EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
  EXPECT_EQ(off.m_renderFlag, 1);
  EXPECT_EQ(log.count("empty  roi"), 1);
  TrailContainer off2 = off;
  draw2022(p, off2);
  EXPECT_EQ(log.count("empty  roi"), 1);  // first occurrence only
  // Old outline, points 100 left of the destination (work x below 6): the
  // old outline stays (flag 1, box over both), the destination still gets
  // the new fill.
  Page q;
  TrailContainer t = stroke(kFixture, 1, 300);
  draw2022(q, t);
  const auto old = t.m_contoursSrc;
  t.m_points = {{-100, 50}, {40, 50}};
  t.pressures.assign(2, 2000);
  t.m_renderFlag = 1;
  Page r;
  draw2022(r, t);
  EXPECT_EQ(t.m_contoursSrc, old);
  EXPECT_EQ(t.m_renderFlag, 1);
  EXPECT_LE(t.rrd.upLeftPointX, -99 - 100);
  EXPECT_GE(t.rrd.downRightPointY, 99);
  EXPECT_LT(r.img.at<uchar>(50, 20), 128);
}

TEST(Generation20221010, RefusalsAndBadCounts) {
  testsupport::FileLogCapture log;
  Page p;
  TrailContainer pen3 = stroke(kFixture, 3);
  draw2022(p, pen3);
  EXPECT_TRUE(log.contains("null ptr. line type is 3 trailStatus0"));
  TrailContainer deleted = stroke(kFixture, 1);
  deleted.m_trailStatus = -1;
  drawSamples(p, deleted);
  EXPECT_TRUE(log.contains("null ptr. line type is 1trailStatus -1"));
  std::vector<cv::Point> ten;
  for (int i = 0; i < 10; ++i) ten.emplace_back(10 + 10 * i, 30);
  for (auto* fn : {+[](Page& pg, TrailContainer& t) { draw2022(pg, t); },
                   +[](Page& pg, TrailContainer& t) { drawSamples(pg, t); }}) {
    TrailContainer bad = stroke(ten), one = stroke({{50, 50}}), pen4 = stroke(kFixture, 4);
    bad.pressures.pop_back();
    for (TrailContainer* t : {&bad, &one, &pen4}) fn(p, *t);
    draw_line_with_write_list_20221010(nullptr, bad, {}, false, 1, nullptr, 1);
    draw_line_with_sample_points(nullptr, bad, {}, false, 1, nullptr);
  }
  EXPECT_EQ(log.count("trailCotaner is not good, please check"), 2);
  EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
}

// Far-off strokes draw nothing; a stroke of 61,441 samples is drawn.
TEST(SamplePointDrawer, FarOffAndVeryLongStrokes) {
  std::vector<cv::Point> many(61441);
  for (size_t i = 0; i < many.size(); ++i) many[i] = cv::Point(20 + static_cast<int>(i % 80), 60);
  for (bool dated : {false, true}) {
    SCOPED_TRACE(dated);
    for (const std::vector<cv::Point>& pts :
         {std::vector<cv::Point>{{5000, 5000}, {6000, 7000}}, std::vector<cv::Point>{{-5000, -5000}, {-4000, -4500}},
          std::vector<cv::Point>{}}) {
      Page p;
      TrailContainer t = stroke(pts);
      dated ? draw2022(p, t) : drawSamples(p, t);
      EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
    }
    Page p;
    TrailContainer big = stroke(many);
    dated ? draw2022(p, big) : drawSamples(p, big);
    EXPECT_GT(cv::countNonZero(p.img != 255), 0);
  }
}

TEST(SamplePointDrawer, DrawsIntoTheDestinationAndKeepsNothing) {
  Page p;
  TrailContainer t = stroke(kFixture, 1, 300);
  const TrailContainer before = t;
  drawSamples(p, t);
  EXPECT_GT(cv::countNonZero(p.img != 255), 200);
  EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 70, 50, 58)) != 255), 0);
  EXPECT_TRUE(t.m_contoursSrc.empty());
  EXPECT_EQ(t.m_renderFlag, before.m_renderFlag);
  EXPECT_EQ(t.rrd.upLeftPointX, before.rrd.upLeftPointX);
}

// A white stroke on a gray page: the sample-point drawer inks white; the
// 2022-10 generation rasterises it black in its work image and fills the
// outline with white.
TEST(SamplePointDrawer, WhiteInk) {
  for (bool dated : {false, true}) {
    SCOPED_TRACE(dated);
    Page p;
    p.img.setTo(100);
    TrailContainer t = stroke(kFixture, 1, 300);
    t.penColor = 255;
    dated ? draw2022(p, t) : drawSamples(p, t);
    EXPECT_GT(cv::countNonZero(p.img == 255), 200);
  }
}

// shadowRect strokes: diagonal dashes over their rectangle, no line.
TEST(SamplePointDrawer, HatchesShadowRectangles) {
  struct Row {
    int thickness, scale, step, dash;
  };
  const Row rows[] = {{1000, 1, 10, 3}, {150, 1, 15, 3}, {1000, 2, 20, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.thickness << " x" << r.scale);
    Page p;
    TrailContainer t = stroke({{10, 20}, {110, 20}, {110, 90}, {10, 90}}, 1, r.thickness);
    t.rrd.predictName = "shadowRect";
    drawSamples(p, t, nullptr, {}, r.scale);
    // Row 40; the samples map onto 127 x 127 pixels.
    const int y = 40;
    std::vector<int> starts, lengths;
    for (int x = 0; x < 128; ++x) {
      if (p.img.at<uchar>(y, x) == 0 && (x == 0 || p.img.at<uchar>(y, x - 1) != 0)) starts.push_back(x);
      if (p.img.at<uchar>(y, x) == 0) {
        if (lengths.size() < starts.size()) lengths.push_back(0);
        ++lengths.back();
      }
    }
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], r.step);
    EXPECT_EQ(lengths[0], r.dash);
    EXPECT_EQ(starts[0], 10 + r.step - (y % r.step));  // the rectangle starts at x = 10
    // The next row's dashes start one pixel to the left.
    EXPECT_EQ(p.img.at<uchar>(y + 1, starts[1] - 1), 0);
    EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 0, 128, 19)) != 255), 0);
    EXPECT_TRUE(t.m_contoursSrc.empty());
  }
}

TEST(SamplePointDrawer, ClipAndWriteList) {
  for (bool dated : {false, true}) {
    SCOPED_TRACE(dated);
    Page p;
    TrailContainer t = stroke({{20, 60}, {60, 60}, {108, 60}}, 1, 300);
    cv::Rect half(0, 0, 64, 128);
    const std::vector<FlagRect> list = {FlagRect{0, 0, 128, 20, 1, 0}};
    dated ? draw2022(p, t, &half, list) : drawSamples(p, t, &half, list);
    EXPECT_EQ(list.size(), 1u);  // the caller's list is not changed
    EXPECT_GT(cv::countNonZero(p.img(cv::Rect(0, 0, 60, 128)) != 255), 100);
    EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(64, 0, 64, 128)) != 255), 0);
    // A disabled area keeps ink out.
    Page q;
    TrailContainer u = stroke({{20, 60}, {108, 60}}, 1, 300);
    const std::vector<FlagRect> blocked = {FlagRect{40, 0, 20, 128, 0, 0}};
    dated ? draw2022(q, u, nullptr, blocked) : drawSamples(q, u, nullptr, blocked);
    EXPECT_EQ(cv::countNonZero(q.img(cv::Rect(40, 0, 20, 128)) != 255), 0);
    EXPECT_GT(cv::countNonZero(q.img(cv::Rect(62, 0, 60, 128)) != 255), 100);
  }
}

// The same non-empty write list twice paints the mask once; after a change
// of the destination's size it is painted again.
TEST(SamplePointDrawer, MaskRepaintedOnlyWhenNeeded) {
  testsupport::FileLogCapture log;
  const std::vector<FlagRect> list = {FlagRect{41, 3, 19, 120, 0, 0}};  // a list no other test uses
  Page p;
  TrailContainer a = stroke(kFixture), b = stroke(kFixture);
  draw2022(p, a, nullptr, list);
  draw2022(p, b, nullptr, list);
  EXPECT_EQ(log.count("update writeVector. size "), 1);
  cv::Mat other(64, 64, CV_8UC1, cv::Scalar(255));
  CIMAGE small{};
  setCimageData(&small, other.data, 64, 64, 64, 1);
  TrailContainer c = stroke(kFixture);
  draw_line_with_write_list_20221010(&small, c, list, false, 1, nullptr, 1);
  EXPECT_EQ(log.count("update writeVector. size "), 2);
}

TEST(SamplePointDrawer, FixturesMatchTheFrozenImagesAndRepeat) {
  for (bool dated : {false, true}) {
    SCOPED_TRACE(dated);
    const std::string path = std::string(INKGEOM_TEST_DATA) +
                             (dated ? "/generation20221010_fixture_128.png" : "/samplepoints_fixture_128.png");
    const char* freeze = dated ? "INKGEOM_FREEZE_GENERATION20221010_FIXTURE" : "INKGEOM_FREEZE_SAMPLEPOINTS_FIXTURE";
    expectFrozenImage(path, freeze, [dated] {
      Page p;
      std::vector<TrailContainer> list = {stroke(kFixture, 1, 300), stroke({{10, 110}, {60, 80}, {120, 110}}, 0, 200),
                                          stroke({{100, 10}, {110, 40}, {90, 70}}, 7, 400)};
      for (auto& t : list) dated ? draw2022(p, t) : drawSamples(p, t);
      return p.img.clone();
    });
  }
}

}  // namespace
namespace {

// Pen types no pen model knows take the dispatch's default path (by draw
// version) and draw nothing, leaving no outline in the stroke.
// A line of handwriting along the fixture's path, a sample every 3 pixels,
// with the pressure rising and falling.
TrailContainer handwriting(int penType, int thickness) {
  std::vector<cv::Point> pts;
  for (size_t i = 1; i < kFixture.size(); ++i) {
    const cv::Point a = kFixture[i - 1], d = kFixture[i] - a;
    const int steps = std::max(std::abs(d.x), std::abs(d.y)) / 3;
    for (int k = 0; k < steps; ++k) pts.push_back(a + d * k / steps);
  }
  pts.push_back(kFixture.back());
  TrailContainer t = stroke(pts, penType, thickness);
  for (size_t i = 0; i < t.pressures.size(); ++i) t.pressures[i] = static_cast<uint16_t>(900 + (i * 170) % 2600);
  return t;
}

// The pencil and the speed pen draw in every draw version: where their samples
// are, anti-aliased in versions 3 and 4 (which draw alike), with their outline
// kept, and not inside a write-disabled band.
TEST(RendererEntry, PencilAndSpeedPenDrawInEveryVersion) {
  const FlagRect band{0, 40, 128, 12, 0, 0};
  for (int pen : {6, 7}) {
    cv::Mat antiAliased;
    for (int version : {1, 3, 4}) {
      for (bool disabled : {false, true}) {
        SCOPED_TRACE(testing::Message() << "pen " << pen << " v" << version << (disabled ? " band disabled" : ""));
        auto para = std::make_unique<DRAW_PARA>();
        Page p;
        TrailContainer t = handwriting(pen, 300);
        std::vector<FlagRect> list;
        if (disabled) list.push_back(band);
        draw_line_with_write_list(*para, &p.c, t, list, false, 1, nullptr, version, cv::Point(0, 0));
        EXPECT_GT(cv::countNonZero(p.img != 255), 200);
        EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 70, 50, 58)) != 255), 0);
        EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(0, 0, 128, 12)) != 255), 0);
        // Ink near every sample past the speed pen's first ones, which it
        // draws growing from nothing.
        for (size_t i = 6; i < t.m_points.size(); ++i) {
          const cv::Point q = t.m_points[i];
          if (disabled && q.y >= band.y - 4 && q.y < band.y + band.height + 4) continue;
          const cv::Rect around = cv::Rect(q.x - 4, q.y - 4, 9, 9) & cv::Rect(0, 0, 128, 128);
          EXPECT_GT(cv::countNonZero(p.img(around) != 255), 0) << q;
        }
        if (disabled) {
          EXPECT_EQ(cv::countNonZero(p.img(cv::Rect(band.x, band.y, band.width, band.height)) != 255), 0);
          continue;
        }
        EXPECT_EQ(t.m_renderFlag, 0);
        EXPECT_FALSE(t.m_contoursSrc.empty());
        if (version == 1) continue;
        EXPECT_GT(cv::countNonZero(p.img > 0 & p.img < 255), 20);
        if (antiAliased.empty()) {
          antiAliased = p.img.clone();
        } else {
          EXPECT_EQ(cv::countNonZero(p.img != antiAliased), 0);
        }
      }
    }
  }
}

// Thick pencil and speed pen strokes in draw versions 3 and 4 are as wide as
// their thickness makes them, up to the 202 pixels that segment drawing
// allows in every version: the tip diameter l = round(2 thickness / 100),
// halved and held to 1 .. 202, times the draw scale, at most 202 pixels.
// A long level stroke (the speed pen grows a pixel a segment from nothing)
// is measured across, late in its course, where its edge pixels may add one.
TEST(RendererEntry, ThickPencilAndSpeedPenReachTheWidthOfSegmentDrawing) {
  constexpr int W = 1000, H = 600;
  struct Case {
    int scale, thickness;
  };
  const Case cases[] = {{1, 3000}, {1, 5000}, {1, 5400}, {1, 8000}, {1, 20000}, {1, 30000},
                        {2, 2400}, {2, 2800}, {2, 6000}, {2, 10000}, {2, 30000}};
  for (int pen : {6, 7}) {
    for (int version : {3, 4}) {
      for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "pen " << pen << " v" << version << " scale " << k.scale << " thickness "
                                        << k.thickness);
        const int l = static_cast<int>(std::lround(2.0 * k.thickness / 100));
        const int expected = std::min(std::min(std::max(l / 2, 1), 202) * k.scale, 202);
        auto para = std::make_unique<DRAW_PARA>();
        cv::Mat page(H, W, CV_8UC1, cv::Scalar(255));
        CIMAGE c{};
        setCimageData(&c, page.data, W, H, W, 1);
        std::vector<cv::Point> pts;
        for (int i = 0; i < 400; ++i) pts.emplace_back(100 + 2 * i, H / 2);
        TrailContainer t = stroke(pts, pen, k.thickness);
        t.pressures.assign(pts.size(), 4095);
        t.maxX = W;
        t.maxY = H;
        t.m_drawVersion = version;
        draw_line_with_write_list(*para, &c, t, {}, false, k.scale, nullptr, version, cv::Point(0, 0));
        cv::Mat inkRows;
        cv::reduce(page(cv::Rect(840, 0, 20, H)), inkRows, 1, cv::REDUCE_MIN);
        int top = H, bottom = -1;
        for (int y = 0; y < H; ++y) {
          if (inkRows.at<uchar>(y) == 255) continue;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
        EXPECT_GE(bottom - top + 1, expected);
        EXPECT_LE(bottom - top + 1, expected + 1);
      }
    }
  }
}

TEST(RendererEntry, UnknownPenTypesDrawNothing) {
  for (int pen : {-1, 17, 99}) {
    for (int version : {1, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "pen " << pen << " v" << version);
      auto para = std::make_unique<DRAW_PARA>();
      Page p;
      TrailContainer t = stroke(kFixture, pen, 300);
      draw_line_with_write_list(*para, &p.c, t, {}, false, 1, nullptr, version, cv::Point(0, 0));
      EXPECT_EQ(cv::countNonZero(p.img != 255), 0);
      EXPECT_TRUE(t.m_contoursSrc.empty());
    }
  }
}

}  // namespace

namespace {

using Generation = void (*)(DRAW_PARA&, CIMAGE*, TrailContainer&, std::vector<FlagRect>, bool, int, cv::Rect*, int,
                            cv::Point);

struct OffsetCase {
  const char* name;
  Generation draw;
  int penType;
  int drawVersion;
};

// A stroke drawn moved by an offset lands at the same place whether it is
// mapped at once or left for the batch mapping.
TEST(PackedGenerations, OffsetStrokeLandsOnceWhenDeferred) {
  const OffsetCase cases[] = {
      {"2023-06", draw_line_with_write_list_20230608, 1, 3},
      {"2025-05", draw_line_with_write_list_20250528, 12, 4},
      {"2025-03", draw_line_with_write_list_20250328, 1, 3},
  };
  const cv::Point offset(14, 9);
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page plain;
    TrailContainer unshifted = stroke(kFixture, c.penType, 300);
    c.draw(context(), &plain.c, unshifted, {}, false, 1, nullptr, c.drawVersion, cv::Point(0, 0));
    ASSERT_EQ(unshifted.m_renderFlag, 0);

    Page now;
    TrailContainer a = stroke(kFixture, c.penType, 300);
    c.draw(context(), &now.c, a, {}, false, 1, nullptr, c.drawVersion, offset);
    ASSERT_GT(cv::countNonZero(now.img != 255), 100);
    const cv::Rect inkNow = cv::boundingRect(now.img != 255);
    EXPECT_LE(std::abs(inkNow.x - cv::boundingRect(plain.img != 255).x - offset.x), 1);
    // The fresh outline lies where the stroke was drawn.
    EXPECT_LE(std::abs(getContourRect(a).x - getContourRect(unshifted).x - offset.x), 1);
    EXPECT_LE(std::abs(getContourRect(a).y - getContourRect(unshifted).y - offset.y), 1);

    context().mapEachTrailToDst = false;
    context().dirtyRects.clear();
    Page later;
    TrailContainer b = stroke(kFixture, c.penType, 300);
    c.draw(context(), &later.c, b, {}, false, 1, nullptr, c.drawVersion, offset);
    resizeAndClear4X4bitImage1_4("test", context(), later.img, b.penColor, b.penType, true, true, true);
    context().mapEachTrailToDst = true;
    const cv::Rect inkLater = cv::boundingRect(later.img != 255);
    EXPECT_LE(std::abs(inkLater.x - inkNow.x), 1);
    EXPECT_LE(std::abs(inkLater.y - inkNow.y), 1);
    EXPECT_LE(cv::countNonZero(later.img != now.img), 80);
  }
}

// A stroke drawn at draw scale 2 or 4 into an image of that many times the
// page lands at that many times its page place, with that many times its
// page width, whether it is mapped at once or left in the shared image for
// the batch mapping.
TEST(PackedGenerations, EnlargedStrokeLandsAtItsScaledPagePlace) {
  const OffsetCase cases[] = {
      {"2023-06 pen 1", draw_line_with_write_list_20230608, 1, 3},
      {"2023-06 pen 5", draw_line_with_write_list_20230608, 5, 3},
      {"2023-06 pen 11", draw_line_with_write_list_20230608, 11, 3},
      {"2025-05 pen 12", draw_line_with_write_list_20250528, 12, 3},
      {"2025-05 pen 1", draw_line_with_write_list_20250528, 1, 4},
      {"2025-03 pen 1", draw_line_with_write_list_20250328, 1, 3},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    TrailContainer once = stroke(kFixture, c.penType, 300);
    c.draw(context(), &page.c, once, {}, false, 1, nullptr, c.drawVersion, cv::Point(0, 0));
    const cv::Rect ink = cv::boundingRect(page.img != 255);
    ASSERT_GT(ink.area(), 100);
    for (const int scale : {2, 4}) {
      for (const bool deferred : {false, true}) {
        SCOPED_TRACE(std::to_string(scale) + (deferred ? " deferred" : " mapped at once"));
        const int side = 128 * scale;
        cv::Mat big(side, side, CV_8UC1, cv::Scalar(255));
        CIMAGE bigC{};
        setCimageData(&bigC, big.data, side, side, side, 1);
        TrailContainer t = stroke(kFixture, c.penType, 300);
        context().mapEachTrailToDst = !deferred;
        context().dirtyRects.clear();
        c.draw(context(), &bigC, t, {}, false, scale, nullptr, c.drawVersion, cv::Point(0, 0));
        resizeAndClear4X4bitImage1_4("test", context(), big, t.penColor, t.penType, true, true, true);
        context().mapEachTrailToDst = true;
        ASSERT_EQ(t.m_renderFlag, 0);
        // Within a page pixel of the scaled page ink, and the stored outline
        // is the one of the enlarged image.
        const cv::Rect inkBig = cv::boundingRect(big != 255);
        const cv::Rect outline = getContourRect(t);
        const std::pair<cv::Point, cv::Point> corners[] = {{inkBig.tl(), ink.tl()}, {inkBig.br(), ink.br()}};
        for (const auto& [enlarged, onPage] : corners) {
          EXPECT_LE(std::abs(enlarged.x - scale * onPage.x), scale) << inkBig << " vs " << ink;
          EXPECT_LE(std::abs(enlarged.y - scale * onPage.y), scale) << inkBig << " vs " << ink;
        }
        EXPECT_LE(std::abs(outline.x - inkBig.x), 2) << outline << " vs " << inkBig;
        EXPECT_LE(std::abs(outline.br().y - inkBig.br().y), 2) << outline << " vs " << inkBig;
      }
    }
  }
}

}  // namespace
