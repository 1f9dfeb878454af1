/*
 * Exercises MOVEOBJECT's lasso path and its preview drawing on synthetic images. A Cache owns an
 * image and gives views on its pixels, so a test plants ink, hands the image to the move object
 * and reads results from the same memory. Page points and controller pixels differ by a quarter
 * turn: page (x, y) is column y, row 1403 - x. A shift runs in a fixed order: begin2ShiftPoints
 * lifts ink, shiftPoints drags it in the frame buffer, and endShift or shiftPointsCopy puts it
 * into the cache.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <vector>

#include "draw_line/cimage.h"
#include "support/test_support.h"
#include "tools/moveoperation.h"

namespace {

using testsupport::FileLogCapture;

// Caches are in the controller frame: 1872 columns, 1404 rows.
struct Cache {
  explicit Cache(int value = 255, int w = 1872, int h = 1404, int depth = 1)
      : image(kelvoCreateImage(w, h, depth, value)) {}
  ~Cache() { kelvoDestroyImage(image); }
  // A view on the image's own bytes, not a copy: a write through it is seen by a move object that
  // has loaded the same image.
  cv::Mat mat() const { return cimage2Mat(image); }
  // The pixel of a page point.
  unsigned char& at(cv::Point page) const {
    // Page (10, 20) becomes column 20, row 1393. The point must lie on the page, and the image
    // must have one byte per pixel and no row padding.
    const cv::Point q = cvtPointAxes(page);
    return image->p[static_cast<size_t>(q.y) * image->width + q.x];
  }
  CIMAGE* image;
};

// A closed lasso over page pixels x0..x1, y0..y1 (its range maps points onto
// the cache's pixels).
TrailContainer lassoOver(int x0, int y0, int x1, int y1) {
  TrailContainer t;
  t.m_points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  t.flagDraw.assign(4, true);
  t.maxX = 1872;
  t.maxY = 1404;
  return t;
}

// A portrait file is turned on loading. A file that already has the controller's size is refused,
// and the refusal also drops the background loaded before.
TEST(MovePreview, BackgroundFromAFileIsTurnedIntoTheControllerFrame) {
  testsupport::TempDir dir;
  cv::Mat portrait(1872, 1404, CV_8UC1, cv::Scalar(200));
  portrait.at<uchar>(0, 1403) = 7;  // upper-right corner of the page
  portrait.at<uchar>(1871, 0) = 9;  // lower-left corner
  ASSERT_TRUE(cv::imwrite(dir.file("portrait.png"), portrait));
  ASSERT_TRUE(cv::imwrite(dir.file("landscape.png"), cv::Mat(1404, 1872, CV_8UC1, cv::Scalar(1))));
  MOVEOBJECT move;
  ASSERT_TRUE(move.loadBackGroundImageFromLocal(dir.file("portrait.png")));
  ASSERT_EQ(cv::Size(1872, 1404), move.m_backGroundMat.size());
  ASSERT_EQ(CV_8UC1, move.m_backGroundMat.type());
  // A quarter turn counter-clockwise: the page's right edge becomes row 0.
  EXPECT_EQ(7, move.m_backGroundMat.at<uchar>(0, 0));
  EXPECT_EQ(9, move.m_backGroundMat.at<uchar>(1403, 1871));
  FileLogCapture log;
  EXPECT_FALSE(move.loadBackGroundImageFromLocal(dir.file("landscape.png")));
  EXPECT_TRUE(move.m_backGroundMat.empty());
  EXPECT_EQ(1, log.count("MOVEOBJECT:: try to update fail not good size"));
  EXPECT_FALSE(move.loadBackGroundImageFromLocal(dir.file("missing.png")));
  EXPECT_TRUE(move.cleanBackGroundImage());
}

TEST(MovePreview, CacheQueries) {
  Cache cache;
  MOVEOBJECT move;
  EXPECT_EQ(-1, move.getCacheTop0y());
  move.loadNoteCacheImageFromCimage(cache.image);
  EXPECT_EQ(cv::Size(1872, 1404), move.getCacheMatSize());
  EXPECT_EQ(cache.image->p, move.getCacheMatPointer());
  EXPECT_EQ(-1, move.getCacheTop0y());
  EXPECT_FALSE(move.judgeCacheHaveWrite(0));
  cache.mat().at<uchar>(700, 5) = 0;
  cache.mat().at<uchar>(3, 9) = 0;
  // The answer is the smallest column that holds a 0, which is the topmost page row with black:
  // columns 5 and 9 give 5.
  EXPECT_EQ(5, move.getCacheTop0y());
  EXPECT_TRUE(move.judgeCacheHaveWrite(0));
  cache.at({10, 20}) = 3;
  EXPECT_TRUE(move.judgeCachePointValueEqual({10, 20}, 3));
  EXPECT_FALSE(move.judgeCachePointValueEqual({10, 21}, 3));
  EXPECT_FALSE(move.judgeCachePointValueEqual({-10, 21}, 255));
  EXPECT_TRUE(move.judgeCachePointsALLValue({}, 3));
  EXPECT_TRUE(move.judgeCachePointsALLValue({{11, 20}, {12, 20}}, 255));
  EXPECT_FALSE(move.judgeCachePointsALLValue({{10, 20}, {12, 20}}, 255));

  cv::Rect_<float> r(-10, 100, 2000, 50);
  move.rectCheck_rUp0(r);
  EXPECT_EQ(cv::Rect_<float>(0, 100, 1872, 50), r);
  // The limit in this frame is the page width 1404. A rectangle starting at 1800 is wholly outside
  // and collapses to zeros, y and height included.
  cv::Rect_<float> l(1800, 100, 200, 50);
  move.rectCheck_lUp0(l);
  EXPECT_EQ(cv::Rect_<float>(0, 0, 0, 0), l);
}

TEST(MovePreview, SetMatValByRectangleAndPoints) {
  Cache cache;
  MOVEOBJECT move;
  move.loadNoteCacheImageFromCimage(cache.image);
  cv::Mat m = cache.mat();
  move.setMatVal(m, cv::Rect_<float>(10, 20, 5, 3), 4);
  // Page (10..14, 20..22) is controller columns 20..22, rows 1389..1393.
  EXPECT_EQ(15, cv::countNonZero(m == 4));
  EXPECT_EQ(4, m.at<uchar>(1389, 20));
  EXPECT_EQ(4, m.at<uchar>(1393, 22));
  // The value is cut to its low byte, 0x105 = 261 to 5, and the points off the page must not keep
  // the valid one from being written.
  move.setMatVal(m, std::vector<cv::Point>{{0, 0}, {5000, 0}, {-1, -1}}, 0x105);
  EXPECT_EQ(5, cache.at({0, 0}));
}

// A move object in point-shift state over a cache with ink inside the lasso.
struct Lifted {
  Lifted() {
    cache.at({150, 150}) = 0;
    cache.at({160, 170}) = 40;
    cache.at({400, 400}) = 0;  // outside the lasso
    lasso = lassoOver(100, 100, 200, 200);
    lifted = move.begin2ShiftPoints(lasso, {}, cache.image, nullptr, TITLE_AT_LEFT);
  }
  // Members are destroyed in reverse order, so move, which holds a pointer to the cache's image,
  // goes before that image does. Keep cache declared first.
  Cache cache;
  TrailContainer lasso;
  MOVEOBJECT move;
  bool lifted = false;
};

// Success rewrites the caller's lasso: its four corners give way to the two lifted points, which
// it also carries in epaPoints. The move object keeps the caller's image as its page and drags in
// a separate frame buffer.
TEST(PointShift, LiftsTheInkInsideTheLasso) {
  Lifted l;
  ASSERT_TRUE(l.lifted);
  EXPECT_EQ(2u, l.move.m_shiftPoints.size());
  EXPECT_EQ(2u, l.lasso.m_points.size());
  EXPECT_EQ(l.move.m_shiftPoints, l.lasso.epaPoints);
  EXPECT_TRUE(l.move.m_shiftBegun);
  ASSERT_NE(nullptr, l.move.m_framBuffCimgae);
  EXPECT_EQ(l.cache.image, l.move.m_pageCimage);
  // The body: the grown lasso area.
  // The enclosed area grown inside the pixel rectangle 99..201.
  EXPECT_EQ(cv::Rect_<float>(99, 99, 103, 103), l.move.rectShiftBody_lUp0);
}

// Offsets add up: 10 and then 5 carry (150, 150) to (165, 150). The vacated cache pixels turn 254,
// not the paper's 255.
TEST(PointShift, DragsMoveThePointsAndTheBody) {
  Lifted l;
  const cv::Rect_<float> body = l.move.rectShiftBody_lUp0;
  ASSERT_TRUE(l.move.shiftPoints(10, 0));
  EXPECT_EQ(254, l.cache.at({150, 150}));
  EXPECT_EQ(0, l.move.m_framBuffMat.at<uchar>(cvtPointAxes({160, 150})));
  ASSERT_TRUE(l.move.shiftPoints(5, 0));
  // Lifted pixels are written back as black.
  EXPECT_EQ(0, l.move.m_framBuffMat.at<uchar>(cvtPointAxes({175, 170})));
  EXPECT_EQ(body.x + 15, l.move.rectShiftBody_lUp0.x);
  EXPECT_EQ(body.y, l.move.rectShiftBody_lUp0.y);
  EXPECT_TRUE(l.move.endShift());
  EXPECT_EQ(0, l.cache.at({165, 150}));
  EXPECT_EQ(0, l.cache.at({175, 170}));
  EXPECT_EQ(254, l.cache.at({160, 170}));
  EXPECT_EQ(0, l.cache.at({400, 400}));
  EXPECT_TRUE(l.move.shiftPoints(0, 0));
}

// Without an argument shiftPointsCopy writes the points at their present offset into the cache,
// 150 + 20 = 170, ends the shift and returns them as a stroke with a set flag and a zero angle
// pair for each point.
TEST(PointShift, CopyHandleStampsAndReturnsTheStroke) {
  Lifted l;
  l.move.shiftPoints(20, 0);
  const TrailContainer copy = l.move.shiftPointsCopy();
  ASSERT_EQ(2u, copy.m_points.size());
  for (size_t i = 0; i < copy.m_points.size(); ++i) {
    EXPECT_TRUE(copy.flagDraw[i]);
    EXPECT_EQ(0, copy.angles[i].x);
    EXPECT_EQ(0, copy.angles[i].y);
  }
  EXPECT_EQ(0, l.cache.at({170, 150}));
  EXPECT_FALSE(l.move.m_shiftBegun);
}

TEST(PointShift, TheControllerFramesLastColumnAndRowAreNotWritten) {
  Lifted l;
  MOVEOBJECT& move = l.move;
  // Page y 1871 is the controller's last column, page x 0 its last row.
  move.m_shiftPoints = {{5, 1871}, {0, 10}, {5, 5}};
  move.m_shiftPointValues = {1, 2, 3};
  move.m_shiftOffset = cv::Point(0, 0);
  cv::Mat dst(1404, 1872, CV_8UC1, cv::Scalar(255));
  move.shiftPointsCopy(dst);
  EXPECT_EQ(1, cv::countNonZero(dst != 255));
  EXPECT_EQ(3, dst.at<uchar>(cvtPointAxes({5, 5})));
}

// These starts all return false, so the log counts show which check answered. The first three
// share one message: no image, no pixels, three channels.
TEST(PointShift, RefusedStarts) {
  FileLogCapture log;
  MOVEOBJECT move;
  TrailContainer lasso = lassoOver(100, 100, 200, 200);
  EXPECT_FALSE(move.begin2ShiftPoints(lasso, {}, nullptr, nullptr, TITLE_AT_LEFT));
  CIMAGE noPixels{1872, 1404, 1872, nullptr, 1};
  EXPECT_FALSE(move.begin2ShiftPoints(lasso, {}, &noPixels, nullptr, TITLE_AT_LEFT));
  Cache colour(255, 64, 64, 3);
  EXPECT_FALSE(move.begin2ShiftPoints(lasso, {}, colour.image, nullptr, TITLE_AT_LEFT));
  EXPECT_EQ(3, log.count("m_noteCacheMat is empty, please load it before. return"));
  EXPECT_EQ(nullptr, move.m_framBuffCimgae);

  Cache cache;
  Cache smallBackground(255, 100, 100);
  EXPECT_FALSE(move.begin2ShiftPoints(lasso, {}, cache.image, smallBackground.image, TITLE_AT_LEFT));
  EXPECT_EQ(1, log.count("m_noteCacheMat.size()!=m_backGroundMat.size() return"));
  TrailContainer empty;
  EXPECT_FALSE(move.begin2ShiftPoints(empty, {}, cache.image, nullptr, TITLE_AT_LEFT));
  EXPECT_EQ(1, log.count("begin2ShiftPoints  getLinePoints size is 0 return false"));
  // A white cache lifts nothing.
  EXPECT_FALSE(move.begin2ShiftPoints(lasso, {}, cache.image, nullptr, TITLE_AT_LEFT));
  EXPECT_TRUE(lasso.m_points.empty());
}

// A start with an image of the same size reuses the frame buffer and leaves m_pageCimage on the
// first image. Another size replaces both and is logged.
TEST(PointShift, TheFrameBufferCopyFollowsTheCacheSize) {
  Lifted l;
  CIMAGE* first = l.move.m_framBuffCimgae;
  Cache same(255);
  TrailContainer lasso = lassoOver(100, 100, 200, 200);
  l.move.begin2ShiftPoints(lasso, {}, same.image, nullptr, TITLE_AT_LEFT);
  EXPECT_EQ(first, l.move.m_framBuffCimgae);
  EXPECT_EQ(l.cache.image, l.move.m_pageCimage);
  Cache other(255, 1000, 800);
  FileLogCapture log;
  l.move.begin2ShiftPoints(lasso, {}, other.image, nullptr, TITLE_AT_LEFT);
  EXPECT_EQ(1000, l.move.m_framBuffCimgae->width);
  EXPECT_EQ(other.image, l.move.m_pageCimage);
  EXPECT_EQ(1, log.count("change new image size in begin2shift"));
}

// Points and m_shiftPointValues must be equally long. Two points against one value clear the
// target stroke, including the point it held.
TEST(PointShift, StrokeOfMismatchedValuesIsEmpty) {
  MOVEOBJECT move;
  move.m_shiftPointValues = {0};
  TrailContainer t;
  t.m_points = {{1, 1}};
  FileLogCapture log;
  move.trailContainerChange({{1, 2}, {3, 4}}, t);
  EXPECT_TRUE(t.m_points.empty());
  EXPECT_EQ(1, log.count("wrong size "));
}

TEST(MovePreview, FrameBufferRecomposition) {
  Lifted l;
  MOVEOBJECT& move = l.move;
  cv::Mat cache = l.cache.mat();
  cv::Mat& copy = move.m_framBuffMat;
  // Neither the cache nor the background contains 100, so a remaining 100 marks a pixel that was
  // not written.
  copy.setTo(100);
  cache.at<uchar>(10, 10) = 5;
  cache.at<uchar>(10, 11) = 254;
  cache.at<uchar>(20, 20) = 6;  // inside a write rectangle
  move.cacheUpdate2framebuff_rUp0(cv::Rect_<float>(0, 0, 50, 50), {FlagRect{15, 15, 10, 10, 0, 0}}, true);
  EXPECT_EQ(5, copy.at<uchar>(10, 10));
  EXPECT_EQ(100, copy.at<uchar>(10, 11));
  EXPECT_EQ(100, copy.at<uchar>(20, 20));
  EXPECT_EQ(100, copy.at<uchar>(0, 0));

  // With a background: min of background and cache outside the mask.
  Cache background(30);
  TrailContainer lasso = lassoOver(100, 100, 200, 200);
  // With a background, blank paper is written too: min(30, 5) = 5 and min(30, 255) = 30. The
  // rectangle passed here protects (2, 2), although the update below gets an empty list.
  move.begin2ShiftPoints(lasso, {FlagRect{0, 0, 5, 5, 0, 0}}, l.cache.image, background.image, TITLE_AT_LEFT);
  copy.setTo(100);
  move.cacheUpdate2framebuff_rUp0(cv::Rect_<float>(0, 0, 50, 50), {}, true);
  EXPECT_EQ(100, copy.at<uchar>(2, 2));
  EXPECT_EQ(5, copy.at<uchar>(10, 10));
  EXPECT_EQ(30, copy.at<uchar>(30, 30));
  EXPECT_EQ(100, copy.at<uchar>(60, 60));
}

TEST(MovePreview, TitleHandlePlacesAndFills) {
  Cache cache;
  MOVEOBJECT move;
  move.loadNoteCacheImageFromCimage(cache.image);
  struct Case {
    cv::Rect_<float> body;
    SHIFT_TITLE_RELATION_TO_BODY_RECT relation;
    cv::Rect_<float> handle;
  };
  // The body's sides are fitted to a multiple of 17 plus 1: 17 becomes (17 / 17 + 1) * 17 + 1 =
  // 35. The 40 x 40 handle is then centred on the middle of the chosen side. In the first case the
  // right side is at 100 + 35 = 135, so x = 135 - 20 = 115, and y = 100 + 9 - 20 = 89. The unknown
  // relation 7 is handled as the top side.
  const std::vector<Case> cases = {
      {{100, 100, 17, 18}, TITLE_AT_RIGHT, {115, 89, 40, 40}},   // 17 -> 35, 18 stays
      {{100, 100, 1, 1}, TITLE_AT_BOTTOM, {80, 81, 40, 40}},     // 1 stays
      {{0, 0, 35, 35}, TITLE_AT_LEFT, {0, 0, 40, 40}},           // centre held at (20, 20)
      {{100, 100, 35, 35}, static_cast<SHIFT_TITLE_RELATION_TO_BODY_RECT>(7), {97, 80, 40, 40}},
  };
  for (const auto& c : cases) {
    move.rectShiftBody_lUp0 = c.body;
    EXPECT_EQ(c.handle, move.getShiftTitlePosition(c.relation)) << c.body;
    EXPECT_EQ(c.handle, move.m_rectShiftTitle);
  }
  move.m_framBuffMat = cv::Mat(1404, 1872, CV_8UC1, cv::Scalar(255));
  move.rectShiftBody_lUp0 = cv::Rect_<float>(100, 100, 35, 35);
  move.drawShiftTitleRect(nullptr, {}, true, TITLE_AT_LEFT);
  EXPECT_EQ(1600, cv::countNonZero(move.m_framBuffMat == 0));
  move.drawShiftTitleRect(nullptr, {FlagRect{80, 97, 10, 40, 0, 0}}, false, TITLE_AT_LEFT);
  // The disabled rectangle includes its far edge: 80..90 is 11 columns over the handle's 40 rows.
  // Those 440 pixels keep the earlier 0, and 1160 turn 254.
  EXPECT_EQ(1600 - 11 * 40, cv::countNonZero(move.m_framBuffMat == 254));
}

TEST(MovePreview, ErasingAClosedAreaPaintsThePageAndRefreshes) {
  Lifted l;
  TrailContainer area = lassoOver(300, 300, 320, 320);
  area.penColor = 254;
  // With the cache blackened after lifting, a 254 comes from the erase, which paints in penColor.
  // The pixel checked is controller row 310, column 310, with no page conversion.
  l.cache.mat().setTo(0);
  ASSERT_TRUE(l.move.eraseClosedArea(area, {}, 0));
  EXPECT_EQ(254, l.cache.mat().at<uchar>(310, 310));
}


// Ink (below 254) in the image inside r.
int inkIn(const CIMAGE* image, const cv::Rect& r) {
  return cv::countNonZero(cimage2Mat(image)(r) < 254);
}

TEST(MovePreview, BodyFrameIsDashedAndKeepsOutOfDisabledAreas) {
  Cache image;
  MOVEOBJECT move;
  // The bottom side is therefore at y = 100 + 69 - 1 = 168 and the right side at x = 100 + 103 - 1
  // = 202. The 11 pixel strips below are laid around these lines.
  move.rectShiftBody_lUp0 = cv::Rect_<float>(100, 100, 103, 60);  // 103 = 6 * 17 + 1 stays, 60 -> 69
  move.drawShiftBodyRect(image.image, {});
  const int top = inkIn(image.image, cv::Rect(95, 95, 114, 11));
  const int bottom = inkIn(image.image, cv::Rect(95, 164, 114, 11));
  const int left = inkIn(image.image, cv::Rect(95, 95, 11, 80));
  const int right = inkIn(image.image, cv::Rect(198, 95, 11, 80));
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_EQ(0, inkIn(image.image, cv::Rect(110, 110, 83, 49)));
  EXPECT_EQ(0, inkIn(image.image, cv::Rect(220, 0, 1000, 1000)));
  // Dashes, not a solid line: the row of the top side has gaps.
  const cv::Mat row = cimage2Mat(image.image)(cv::Rect(100, 100, 103, 1));
  EXPECT_GT(cv::countNonZero(row < 254), 20);
  EXPECT_GT(cv::countNonZero(row == 255), 5);

  // A disabled area over the top side keeps it white; the rest is drawn.
  Cache masked;
  move.drawShiftBodyRect(masked.image, {FlagRect{0, 0, 1872, 130, 0, 0}});
  EXPECT_EQ(0, inkIn(masked.image, cv::Rect(0, 0, 1872, 130)));
  EXPECT_GT(inkIn(masked.image, cv::Rect(95, 164, 114, 11)), 0);
}

TEST(MovePreview, TitleHandleOutlineAndPlusAreDrawn) {
  Cache cache;
  Cache image;
  MOVEOBJECT move;
  move.loadNoteCacheImageFromCimage(cache.image);
  move.m_framBuffMat = cv::Mat(1404, 1872, CV_8UC1, cv::Scalar(255));
  move.rectShiftBody_lUp0 = cv::Rect_<float>(100, 100, 35, 35);
  // The handle's centre is (100, 117), so the bars of the plus are sought around y = 117 and x =
  // 100, and the outline around x = 80 and x = 120.
  move.drawShiftTitleRect(image.image, {}, false, TITLE_AT_LEFT);  // handle (80, 97, 40, 40)
  EXPECT_GT(inkIn(image.image, cv::Rect(76, 93, 8, 48)), 0);     // left side of the outline
  EXPECT_GT(inkIn(image.image, cv::Rect(116, 93, 8, 48)), 0);    // right side
  EXPECT_GT(inkIn(image.image, cv::Rect(90, 115, 20, 5)), 0);    // horizontal bar of the plus
  EXPECT_GT(inkIn(image.image, cv::Rect(98, 107, 5, 20)), 0);    // vertical bar
  EXPECT_EQ(0, inkIn(image.image, cv::Rect(84, 101, 6, 6)));     // inside, off the plus
  EXPECT_EQ(0, inkIn(image.image, cv::Rect(200, 200, 500, 500)));

  // Inverted: no outline, a white plus sign.
  Cache dark(0);
  move.drawShiftTitleRect(dark.image, {}, true, TITLE_AT_LEFT);
  const cv::Mat d = dark.mat();
  EXPECT_GT(cv::countNonZero(d(cv::Rect(90, 115, 20, 5)) == 255), 0);
  EXPECT_GT(cv::countNonZero(d(cv::Rect(98, 107, 5, 20)) == 255), 0);
  EXPECT_EQ(0, cv::countNonZero(d(cv::Rect(76, 93, 8, 48))));
}

}  // namespace
