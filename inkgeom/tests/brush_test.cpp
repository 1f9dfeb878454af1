/*
 * Checks how a brush turns into a cache key and how that key picks a mask slot in
 * BRUSH_MEM_CHOOSE. The first tests cover the brush alone: defaults, angle rounding, the key
 * string and the values taken from a stroke block. The cache tests go through one shared instance,
 * so slots, keys and counters left by one test are still there for the next in the same process.
 * They therefore read curIndex right after a request, before another one moves it.
 */
#include "draw_line/brush.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "basestruct.h"
#include "support/test_support.h"

namespace {

using wd::BRUSH_MEM_CHOOSE;
using wd::MY_BRUSH;

// The key is built from discretizeAngle, which stays 0 until getDiscretizeAngle has run, so angle
// and ratio are set first and the call comes last.
MY_BRUSH brushWith(float angle, float ratio) {
  MY_BRUSH b;
  b.angle = angle;
  b.ratio = ratio;
  b.getDiscretizeAngle(false);
  return b;
}

TEST(Brush, DefaultsAndKey) {
  MY_BRUSH b;
  EXPECT_EQ(b.name, "toy");
  EXPECT_EQ(b.version, 0x78B447E1u);
  EXPECT_EQ(b.capStyle, wd::CAP_ROUND);
  EXPECT_FLOAT_EQ(b.cornerRadius, 5.0f);
  EXPECT_FLOAT_EQ(b.speedSmoothOn, 1.0f);
  EXPECT_FLOAT_EQ(b.auxParam3, 0.2f);
  EXPECT_EQ(b.getBrushInfoString(),
            "cap_CAP_ROUND_discretizeAngle_0.000000_ratio_1.000000_cornerRadius_5.000000");
}

// Results are multiples of ten, and angles half a turn apart count as one: 185 acts as 5 and
// rounds up to 10, -25 acts as 155 and rounds up to 160. The rounded value is not folded again, so
// 175 ends at 180 and not at 0.
TEST(Brush, DiscretisedAngleTable) {
  struct Case {
    float angle, ratio, expected;
  } cases[] = {{-25, 0.5f, 160}, {94, 0.5f, 90}, {91, 0.5f, 90}, {96, 0.5f, 100}, {185, 0.5f, 10},
               {359.6f, 0.5f, 0}, {123, 1.0f, 0}, {-720, 0.5f, 0}, {175, 0.5f, 180}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(brushWith(c.angle, c.ratio).discretizeAngle, c.expected) << c.angle << " " << c.ratio;
  }
}

TEST(Brush, KeyIgnoresNameAndExactAngle) {
  MY_BRUSH a = brushWith(91, 0.5f), b = brushWith(94, 0.5f), c = brushWith(96, 0.5f);
  b.name = "other";
  EXPECT_EQ(a.getBrushInfoString(), b.getBrushInfoString());
  EXPECT_NE(b.getBrushInfoString(), c.getBrushInfoString());
  MY_BRUSH odd;
  odd.capStyle = 7;
  EXPECT_NE(odd.getBrushInfoString().find("cap_UNKNOWN_"), std::string::npos);
}

TEST(Brush, FromStrokeBlockAndPresets) {
  TrailContainer t;
  t.m_brushCode = 7;
  t.m_brushName = "ink";
  t.m_brushText = "second";
  t.m_brushCapStyle = 1;
  t.m_brushScale[0] = 0.5f;
  t.m_brushScale[1] = 33.0f;
  t.m_brushRatio = 0.25f;
  t.m_brushCornerRadius = 2.0f;
  t.m_brushParamsA[0] = 1.0f;
  t.m_brushParamsA[1] = 0.3f;
  t.m_brushParamsA[2] = 0.4f;
  t.m_brushParamsA[3] = 1.0f;
  t.m_brushParamsB[0] = 2.0f;
  t.m_brushParamsB[1] = 0.6f;
  t.m_brushParamsB[2] = 0.0f;
  t.m_brushParamsB[3] = 0.9f;
  t.m_brushWeight = 0.8f;
  t.penType = 12;
  MY_BRUSH b(t);
  EXPECT_EQ(b.version, 7u);
  EXPECT_EQ(b.name, "ink");
  EXPECT_EQ(b.extraName, "second");
  EXPECT_EQ(b.capStyle, wd::CAP_ROUNDED_RECTANGLE);
  EXPECT_FLOAT_EQ(b.auxParam1, 0.5f);
  EXPECT_FLOAT_EQ(b.angle, 33.0f);
  EXPECT_FLOAT_EQ(b.ratio, 0.25f);
  EXPECT_FLOAT_EQ(b.cornerRadius, 2.0f);
  EXPECT_FLOAT_EQ(b.nibModelOn, 1.0f);
  EXPECT_FLOAT_EQ(b.tiltFactor, 0.3f);
  EXPECT_FLOAT_EQ(b.moveDirFactor, 0.4f);
  EXPECT_FLOAT_EQ(b.speedAdjustOn, 1.0f);
  EXPECT_EQ(b.moveDirMode, 2);
  EXPECT_FLOAT_EQ(b.auxParam2, 0.6f);
  EXPECT_FLOAT_EQ(b.speedSmoothOn, 0.0f);
  EXPECT_FLOAT_EQ(b.auxParam3, 0.9f);
  EXPECT_FLOAT_EQ(b.auxParam4, 0.8f);
  // Not computed by the stroke constructor.
  EXPECT_FLOAT_EQ(b.discretizeAngle, 0.0f);
  EXPECT_FLOAT_EQ(b.thinStrokeRatio, 1.0f);

  t.m_brushCapStyle = 3;
  t.penType = 15;
  t.m_brushCornerRadius = 5.0f;
  // Pen type 15 overrides the block: t still holds ratio 0.25, yet the key below shows 0.350000.
  // It also fills discretizeAngle, which pen type 12 left at 0.
  MY_BRUSH pen15(t);
  EXPECT_EQ(pen15.capStyle, wd::CAP_ROUND);
  EXPECT_FLOAT_EQ(pen15.nibAngleOffset, 0.4363323f);
  EXPECT_FLOAT_EQ(pen15.thinStrokeRatio, 0.39f);
  EXPECT_EQ(pen15.getBrushInfoString(),
            "cap_CAP_ROUND_discretizeAngle_160.000000_ratio_0.350000_cornerRadius_5.000000");
  t.penType = 14;
  MY_BRUSH pen14(t);
  EXPECT_FLOAT_EQ(pen14.ratio, 1.0f);
  EXPECT_FLOAT_EQ(pen14.angle, 0.0f);
  EXPECT_FLOAT_EQ(pen14.thinStrokeRatio, 0.17f);
  EXPECT_EQ(pen14.moveDirMode, 2);
}

TEST(Brush, CopySharesMaskPixels) {
  MY_BRUSH a;
  a.mat = cv::Mat::zeros(3, 3, CV_8UC1);
  // Copying a cv::Mat copies the header and shares the pixels, so a write through b.mat would show
  // in a.mat as well.
  MY_BRUSH b = a;
  EXPECT_EQ(a.mat.data, b.mat.data);
  EXPECT_EQ(b.name, "toy");
}

TEST(RoundedRect, ContourPointsAndRadius) {
  // The twelve points are four arcs of three, clockwise on screen: 0..2 top left, 3..5 top right,
  // 6..8 bottom right, 9..11 bottom left. The straight sides are the gaps between arcs, such as
  // (2, 0) to (8, 0), and the last point repeats the first.
  auto c = wd::roundedRectContour(cv::Rect(0, 0, 10, 4), 5, 2);
  ASSERT_EQ(c.size(), 12u);
  // R = 2: the top-left arc starts at the left edge, height of its centre.
  EXPECT_EQ(c.front(), cv::Point(0, 2));
  EXPECT_EQ(c[2], cv::Point(2, 0));
  EXPECT_EQ(c[3], cv::Point(8, 0));
  EXPECT_EQ(c[5], cv::Point(10, 2));
  EXPECT_EQ(c[9], cv::Point(2, 4));
  EXPECT_EQ(c[11], cv::Point(0, 2));
  EXPECT_TRUE(wd::roundedRectContour(cv::Rect(0, 0, 10, 4), 5, -1).empty());
  cv::Mat empty;
  wd::drawRoundedRect(empty, cv::Rect(0, 0, 4, 4), cv::Scalar(255), -1, 1, 2, 8, 0);
  EXPECT_TRUE(empty.empty());
}

TEST(BrushCache, RoundedRectangleMaskFillsUpperHalf) {
  MY_BRUSH b;
  b.capStyle = wd::CAP_ROUNDED_RECTANGLE;
  b.ratio = 0.5f;
  cv::Mat m = BRUSH_MEM_CHOOSE::getInstance()->getBrushMat(b, 873);
  ASSERT_EQ(m.rows, 873);
  // Column 436 is the middle of 873. Half the height is 436.5, so the edge falls at row 436, which
  // neither this loop nor the zero check below covers.
  for (int r = 0; r <= 435; ++r) EXPECT_EQ(m.at<uchar>(r, 436), 255) << r;
  EXPECT_EQ(cv::countNonZero(m.rowRange(437, 873)), 0);
  // Corners are cut by the radius 55.
  EXPECT_EQ(m.at<uchar>(0, 0), 0);
  EXPECT_EQ(m.at<uchar>(0, 436), 255);
}

TEST(BrushCache, RoundAndEllipseMasks) {
  auto* cache = BRUSH_MEM_CHOOSE::getInstance();
  MY_BRUSH round;
  cv::Mat c = cache->getBrushMat(round, 873);
  EXPECT_EQ(c.at<uchar>(436, 436), 255);
  EXPECT_EQ(c.at<uchar>(436, 0), 255);
  EXPECT_EQ(c.at<uchar>(0, 0), 0);
  MY_BRUSH flat = brushWith(0, 0.5f);
  cv::Mat e = cache->getBrushMat(flat, 873);
  // Turned by 180 degrees: still wide along x, 0.5 high.
  EXPECT_EQ(e.at<uchar>(436, 10), 255);
  // With ratio 0.5 the half height is about 218, so the middle column is set from about row 218 to
  // 654: row 100 lies outside, row 250 inside.
  EXPECT_EQ(e.at<uchar>(100, 436), 0);
  EXPECT_EQ(e.at<uchar>(250, 436), 255);
  MY_BRUSH odd;
  odd.capStyle = 9;
  testsupport::FileLogCapture logs;
  // getBrushMat writes to the brush it is given: the unknown style 9 comes back as 0, and the mask
  // equals the round one pixel for pixel.
  cv::Mat o = cache->getBrushMat(odd, 873);
  EXPECT_EQ(odd.capStyle, 0);
  EXPECT_EQ(cv::countNonZero(o != c), 0);
  EXPECT_TRUE(logs.contains("m_curBrush.capStyle  0 force to circle"));
}

TEST(BrushCache, SlotsByKeyAndForcedReuse) {
  auto* cache = BRUSH_MEM_CHOOSE::getInstance();
  std::vector<cv::Mat>* masks[8];
  std::vector<cv::Point>* offsets[8];
  cv::Mat origin;
  testsupport::FileLogCapture logs;
  MY_BRUSH a = brushWith(91, 0.5f);
  // The call fills both arrays with pointers to vectors that the cache owns. They belong to the
  // slot, not to the brush, so a later reuse of that slot changes what they point to.
  cache->chooseBrushMem(a, masks, offsets, origin);
  const int slotA = cache->curIndex;
  ASSERT_FALSE(origin.empty());
  ASSERT_EQ(masks[0]->size(), 873u);
  EXPECT_EQ((*offsets[7])[872], cv::Point(9999, 9999));
  EXPECT_EQ(masks[3], &cache->shiftedMasks[slotA][3]);
  EXPECT_TRUE(logs.contains("set origin brush"));

  MY_BRUSH b = brushWith(94, 0.5f);
  b.name = "different";
  cv::Mat originB;
  cache->chooseBrushMem(b, masks, offsets, originB);
  EXPECT_EQ(cache->curIndex, slotA);
  EXPECT_EQ(originB.data, origin.data);
  EXPECT_EQ(cache->curBrush.name, "different");

  // Fill the cache up to 20 keys, then two more reuse slots 0 and 1.
  for (int i = 0; static_cast<int>(cache->indexByKey.size()) < 20; ++i) {
    MY_BRUSH k = brushWith(0, 0.1f + 0.01f * i);
    cv::Mat m;
    cache->chooseBrushMem(k, masks, offsets, m);
  }
  for (int i = 0; i < 2; ++i) {
    MY_BRUSH k = brushWith(0, 0.9f + 0.01f * i);
    cv::Mat untouched;
    cache->chooseBrushMem(k, masks, offsets, untouched);
    // A forced reuse leaves the origin argument as it was, so a caller cannot count on getting a
    // mask back.
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(cache->curIndex, i);
    EXPECT_EQ(masks[0], &cache->shiftedMasks[i][0]);
  }
  // The count is absolute: it comes out as 2 when nothing earlier in the process has forced a
  // reuse. The number of keys stays at 20 because each reuse replaces one.
  EXPECT_EQ(cache->forcedCount, 2);
  EXPECT_EQ(cache->indexByKey.size(), 20u);
  EXPECT_EQ(logs.count("insert this brush buffer map  "), 2);
  EXPECT_FALSE(cache->allocCurBrushMem(20));
  EXPECT_TRUE(logs.contains("init error mem 20brush index 20"));
}

TEST(BrushCache, EachKeyFieldSelectsItsOwnSlotWhenAskedForInTurn) {
  auto* cache = BRUSH_MEM_CHOOSE::getInstance();
  std::vector<cv::Mat>* masks[8];
  std::vector<cv::Point>* offsets[8];
  MY_BRUSH base = brushWith(30, 0.5f);
  // A brush differing from the base in one key field each; the name is no
  // part of the key.
  std::vector<MY_BRUSH> brushes(6, base);
  brushes[1].capStyle = wd::CAP_ROUNDED_RECTANGLE;
  // Set directly, past the rounding, so that this brush differs from the base in the angle part of
  // the key alone.
  brushes[2].discretizeAngle = 40.0f;
  brushes[3].ratio = 0.25f;
  brushes[4].cornerRadius = 7.0f;
  brushes[5].name = "renamed";
  std::vector<int> slots;
  for (MY_BRUSH& b : brushes) {
    cv::Mat origin;
    cache->chooseBrushMem(b, masks, offsets, origin);
    slots.push_back(cache->curIndex);
  }
  EXPECT_EQ(slots[5], slots[0]);
  // Slot 0 of the list is left out because the renamed brush shares it, which makes its count 2.
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(std::count(slots.begin(), slots.end(), slots[i]), 1) << i;
  }
  // Asked for again in another order, each brush finds the slot of its key.
  for (int round = 0; round < 2; ++round) {
    for (int i = 4; i >= 0; --i) {
      cv::Mat origin;
      cache->chooseBrushMem(brushes[i], masks, offsets, origin);
      EXPECT_EQ(cache->curIndex, slots[i]) << i;
      EXPECT_EQ(cache->indexByKey.at(brushes[i].getBrushInfoString()), slots[i]) << i;
      EXPECT_EQ(masks[0], &cache->shiftedMasks[slots[i]][0]) << i;
    }
  }
}

}  // namespace
