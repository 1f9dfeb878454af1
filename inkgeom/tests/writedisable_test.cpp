/*
 * Paints lists of flagged rectangles into small 8-bit masks and counts pixels, 0 standing for
 * writable and 255 for disabled. The early tests call updateMask directly, the next compares and
 * joins lists, and the last goes through getDisableAreaMask. That one carries its lists and mask
 * from call to call, so its steps depend on their order. Masks filled with 7 or 9 beforehand show
 * which pixels a call left untouched.
 */
#include "draw_line/writedisable.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include "support/test_support.h"

namespace {

FlagRect fr(int x, int y, int w, int h, int flag, int origin = 0) { return FlagRect{x, y, w, h, flag, origin}; }

int at(const cv::Mat& m, int x, int y) { return m.at<uint8_t>(y, x); }

TEST(WriteDisable, WritableAreaIsZeroInsideAndDisabledWins) {
  cv::Mat mask(100, 100, CV_8UC1, cv::Scalar(7));
  updateMask(mask, {fr(0, 0, 10, 10, 1)}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 0, 10, 10))), 0);
  EXPECT_EQ(cv::countNonZero(mask == 255), 100 * 100 - 100);
  // The squares overlap at x and y 5 to 9, so 25 of the 100 writable pixels go back to 255.
  updateMask(mask, {fr(0, 0, 10, 10, 1), fr(5, 5, 10, 10, 0)}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask == 0), 100 - 25);
  EXPECT_EQ(at(mask, 6, 6), 255);
  EXPECT_EQ(at(mask, 2, 8), 0);
}

TEST(WriteDisable, OnlyDisabledAreasAndEmptyList) {
  testsupport::FileLogCapture logs;
  platform::logCaptureBegin();
  cv::Mat mask(50, 50, CV_8UC1, cv::Scalar(7));
  // With no writable rectangle the background is 0, not 255. The second rectangle is cut at the 50
  // x 50 edge to 10 x 5 pixels, and its flag -3 disables as 0 does.
  updateMask(mask, {fr(10, 10, 5, 5, 0), fr(40, 45, 20, 20, -3)}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask == 255), 25 + 10 * 5);
  EXPECT_EQ(cv::countNonZero(mask == 0), 2500 - 75);
  EXPECT_GE(testsupport::androidLogCount("testing, no  need to cvt WriteVerctor. flagRect width is 5, height is 5."),
            1);
  platform::logCaptureEnd();
  updateMask(mask, {}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask), 0);
  EXPECT_TRUE(logs.contains("update maskMat writeVector.size() ==  0"));
}

TEST(WriteDisable, ScaleAndOffsetAndClipping) {
  cv::Mat mask(200, 100, CV_8UC1);
  // Scale applies before offset: x = 1 * 4 + 32 = 36, y = 1 * 4 + 128 = 132, side 2 * 4 = 8. The
  // other rectangle ends at x = -40 * 4 + 32 = -128, outside the mask.
  updateMask(mask, {fr(1, 1, 2, 2, 0), fr(-50, 0, 10, 10, 0)}, 32, 128, 4);
  EXPECT_EQ(cv::countNonZero(mask), 64);
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(36, 132, 8, 8))), 64);
  updateMask(mask, {fr(90, 0, 50, 3, 0)}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask), 30);
}

TEST(WriteDisable, ListComparisonAndUnions) {
  const FlagRect r = fr(1, 2, 3, 4, 0), s = fr(5, 6, 7, 8, 1);
  EXPECT_EQ(checkListSame({}, {}), 1);
  EXPECT_EQ(checkListSame({r}, {fr(1, 2, 3, 4, 0, 1)}), 0);
  EXPECT_EQ(checkListSame({r, s}, {r, s}), 1);
  EXPECT_EQ(checkListSame({r, s}, {s, r}), 0);
  std::vector<FlagRect> b = {s};
  // r is added once behind s, whereas unionDisableAreas below keeps both copies of r.
  unionDisableArea2secondArea({r, r, s}, b);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(checkListSame(b, {s, r}), 1);
  EXPECT_EQ(checkListSame(unionDisableAreas({r, r, s}, {s}), {s, r, r}), 1);
  unionDisableArea2secondArea(b, b);
  EXPECT_EQ(b.size(), 2u);
}

TEST(WriteDisable, MaskIsReusedUntilTheListOrOffsetChanges) {
  TrailContainer t;
  std::vector<FlagRect> list, pre;
  cv::Mat mask(40, 40, CV_8UC1, cv::Scalar(0)), all(40, 40, CV_8UC1, cv::Scalar(0));
  EXPECT_EQ(getDisableAreaMask(t, list, pre, mask, all, {0, 0}, 0, 0, 1).data, all.data);
  t.disableAreaList = {fr(0, 0, 4, 4, 0)};
  cv::Mat m = getDisableAreaMask(t, list, pre, mask, all, {0, 0}, 0, 0, 1);
  // The returned header shares its pixels with mask, so no copy is made.
  EXPECT_EQ(m.data, mask.data);
  EXPECT_EQ(cv::countNonZero(mask), 16);
  mask.setTo(9);  // a rebuild would repaint it
  getDisableAreaMask(t, list, pre, mask, all, {0, 0}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask != 9), 0);
  getDisableAreaMask(t, list, pre, mask, all, {0, 3}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 3, 4, 4)) != 255), 0);
  mask.setTo(9);
  getDisableAreaMask(t, list, pre, mask, all, {0, 3}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask == 9), 0) << "rebuilt every time with an offset";
  // A size-change sentinel in the pre-write list forces a rebuild.
  pre.push_back(fr(0, 0, 1, 1, 1));
  mask.setTo(9);
  getDisableAreaMask(t, list, pre, mask, all, {0, 0}, 0, 0, 1);
  EXPECT_EQ(cv::countNonZero(mask == 9), 0);
}

}  // namespace
