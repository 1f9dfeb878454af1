/*
 * These tests check the painter's state handling: its bounded queue, what construction leaves
 * behind, the draw offset, the reset, the live-mode restore and the dirty margin. Most of them
 * build a wPainter on the heap, write its public members directly, call one method and read the
 * members back. Where a method reports through the log, a FileLogCapture is created before the
 * call under test, so that messages from earlier steps are not counted. The painters are separate
 * objects, yet they share the default brush's stamps.
 */
#include "draw_line/wpainter.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "support/test_support.h"

namespace {

using wd::FixedSizeQueue;
using wd::wPainter;

// Capacity 3 and four pushes leave 2, 3, 4, because the oldest element gives way. Assignment takes
// over the capacity as well as the elements: other was built for 5 but now holds 3, so pushing 5
// drops 2. The copy is independent, which is why q stays unchanged, and self-assignment must not
// lose the elements.
TEST(FixedSizeQueue, KeepsTheLastElementsInPushOrder) {
  FixedSizeQueue<int> q(3);
  for (int i = 1; i <= 4; ++i) q.push(i);
  EXPECT_EQ(q.elements(), (std::vector<int>{2, 3, 4}));
  FixedSizeQueue<int> other(5);
  other = q;
  EXPECT_EQ(other.capacity(), 3);
  other.push(5);
  EXPECT_EQ(other.elements(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(q.elements(), (std::vector<int>{2, 3, 4}));
  other = other;
  EXPECT_EQ(other.size(), 3u);
  q.clear();
  EXPECT_TRUE(q.empty());
}

TEST(WPainter, ConstructionState) {
  testsupport::FileLogCapture logs;
  auto p = std::make_unique<wPainter>();
  EXPECT_TRUE(logs.contains("init painter"));
  EXPECT_TRUE(logs.contains("end init"));
  EXPECT_EQ(p->m_circleWorkMat.rows, 952);
  EXPECT_EQ(cv::countNonZero(p->m_circleWorkMat), 0);
  EXPECT_GE(p->m_linePoints.capacity(), 22528u);
  EXPECT_GE(p->m_lineWidths.capacity(), 22528u);
  EXPECT_EQ(p->m_bitOrigin, cv::Point(256, 128));
  EXPECT_EQ(p->m_pointStateInfo.preWidth, -1);
  EXPECT_EQ(p->m_pointStateInfo.difStartPointX, -1);
  EXPECT_EQ(p->m_lastRotateAngle, -1);
  EXPECT_EQ(p->m_dirQueue.capacity(), 3);
  EXPECT_FALSE(p->m_brushMat.empty());
  ASSERT_NE(p->m_brushMats[0], nullptr);
  EXPECT_EQ(p->m_brushMats[0]->size(), 873u);
  EXPECT_EQ(p->m_curBrush.name, "toy");
  // A second painter shares the default brush's slot.
  auto q = std::make_unique<wPainter>();
  EXPECT_EQ(q->m_brushMats[5], p->m_brushMats[5]);
  EXPECT_EQ(q->m_brushMat.data, p->m_brushMat.data);
}

TEST(WPainter, DrawOffset) {
  auto p = std::make_unique<wPainter>();
  testsupport::FileLogCapture logs;
  p->setDrawOffset(cv::Point(10, 5));
  // The bit image has four bits per pixel in each direction, so the origin moves by four times the
  // offset: 256 + 4 * 10 = 296 and 128 + 4 * 5 = 148.
  EXPECT_EQ(p->m_bitOrigin, cv::Point(296, 148));
  EXPECT_TRUE(logs.contains("not same, set offset [0, 0]"));
  p->setDrawOffset(cv::Point(10, 5));
  // Setting the same offset again must return before the log line, so the count stays at one.
  EXPECT_EQ(logs.count("not same, set offset"), 1);
}

TEST(WPainter, ResetKeepsImagesBrushListsAndOffset) {
  auto p = std::make_unique<wPainter>();
  p->setDrawOffset(cv::Point(3, 4));
  p->imageForGetSingleTrailC = cv::Mat::ones(4, 4, CV_8UC1);
  p->m_writeDisableList.push_back(FlagRect{});
  p->m_newWriteDisableList.push_back(FlagRect{});
  p->m_curBrush.name = "kept";
  p->m_samplePoints.push_back({1, 2});
  p->m_rawSamples.push_back({1, 2});
  p->m_antiPoints.push_back({1, 2});
  p->m_dirQueue.push({1, 1});
  // Thirteen different values make it visible which fields the reset touches: preStateX, dashCount
  // and difEndPointX keep 1, 5 and 8, while the width, the start point and the direction counters
  // go back to their initial values.
  p->m_pointStateInfo = PointStateInfo{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  p->m_dirFlipped = true;
  p->m_nearStart = false;
  p->m_rotateAngle = 90;
  p->m_sampleCount = 7;
  p->m_widthSum = 3;
  p->m_widthCount = 2;
  p->m_strokeDirtyRect = cv::Rect(1, 1, 2, 2);
  p->m_strokeDirtyBitRect = cv::Rect(1, 1, 2, 2);
  p->clearNotImagePara();
  EXPECT_TRUE(p->m_nearStart);
  EXPECT_TRUE(p->m_samplePoints.empty() && p->m_rawSamples.empty() && p->m_antiPoints.empty());
  EXPECT_TRUE(p->m_dirQueue.empty());
  const PointStateInfo& s = p->m_pointStateInfo;
  EXPECT_EQ(s.preStateX, 1);
  EXPECT_EQ(s.preWidth, -1);
  EXPECT_EQ(s.sameWidthCount, 0);
  EXPECT_EQ(s.dashCount, 5);
  EXPECT_EQ(s.difStartPointX, -1);
  EXPECT_EQ(s.difStartPointY, -1);
  EXPECT_EQ(s.difEndPointX, 8);
  EXPECT_EQ(s.dirAgainstCount, 0);
  EXPECT_EQ(s.dirWithCount, 0);
  EXPECT_FALSE(p->m_dirFlipped);
  EXPECT_EQ(p->m_rotateAngle, 0);
  EXPECT_EQ(p->m_sampleCount, 0);
  EXPECT_EQ(p->m_widthCount, 0);
  EXPECT_EQ(p->m_strokeDirtyRect, cv::Rect());
  EXPECT_EQ(p->m_strokeDirtyBitRect, cv::Rect());
  EXPECT_EQ(cv::countNonZero(p->imageForGetSingleTrailC), 16);
  EXPECT_EQ(p->m_writeDisableList.size(), 1u);
  EXPECT_EQ(p->m_newWriteDisableList.size(), 1u);
  EXPECT_EQ(p->m_curBrush.name, "kept");
  EXPECT_EQ(p->m_drawOffset, cv::Point(3, 4));
}

TEST(WPainter, RestoreOnlyInLiveMode) {
  auto p = std::make_unique<wPainter>();
  p->m_lastSampleBackup.pressure = 77;
  p->m_pointStateInfoBackup.dashCount = 4;
  p->m_dirQueueBackup.push({2, 3});
  // Outside live mode the restore must leave the current sample alone, even though a backup is
  // waiting.
  p->m_liveMode = false;
  p->realTimeDrawRestoreSamePointDraw2ParaToOriginal();
  EXPECT_EQ(p->m_lastSample.pressure, 0);
  testsupport::FileLogCapture logs;
  p->m_liveMode = true;
  p->realTimeDrawRestoreSamePointDraw2ParaToOriginal();
  p->realTimeDrawRestoreSamePointDraw2ParaToOriginal();
  EXPECT_EQ(p->m_lastSample.pressure, 77);
  EXPECT_EQ(p->m_pointStateInfo.dashCount, 4);
  EXPECT_EQ(p->m_dirQueue.elements(), (std::vector<cv::Point2f>{{2, 3}}));
  // Two live restores leave one log entry. The call made outside live mode came before the capture
  // existed and is not part of this count.
  EXPECT_EQ(logs.count("realTimeDrawRestoreSamePointDraw2ParaToOriginal"), 1);
}

TEST(WPainter, DebugSwitch) {
  EXPECT_FALSE(wd::DEBUG_PAINTER_ANTI_MODE);
  wd::set_DEBUG_PAINTER_ANTI_MODE(true);
  EXPECT_TRUE(wd::DEBUG_PAINTER_ANTI_MODE);
}

}  // namespace

namespace {

// The dirty margin of a run drawn with the stored thickness of a damaged note
// stays within the widest stamp (872) and is never negative.
TEST(WPainter, DirtyMarginOfAnyStoredThicknessIsWithinTheWidestStamp) {
  auto p = std::make_unique<wPainter>();
  p->m_lineWidths.clear();
  struct Case {
    int scale;
    int thickness;
    int margin;
  };
  // The unclamped rows fit scale * thickness / 50: 4 * 300 / 50 = 24 and 1 * 1000 / 50 = 20. The
  // products with 1163288389 and INT_MAX exceed 32 bits, so they must be formed in a wider type
  // before the clamp to 0 and 872, or a wrapped value would come out as the margin.
  const Case cases[] = {
      {4, 300, 24},           {4, 1163288389, 872}, {4, 300000000, 872}, {4, INT_MAX, 872},
      {1, 1000, 20},          {4, -300, 0},         {4, INT_MIN, 0},     {INT_MAX, INT_MAX, 872},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " x " << c.thickness);
    p->m_scale = c.scale;
    p->m_thickness = c.thickness;
    EXPECT_EQ(p->stampDirtyMargin(), c.margin);
  }
}

}  // namespace
