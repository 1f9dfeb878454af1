/*
 * Checks the pen's pixel-level drawing: ring stamps, rectangles, pencil grain, dashes, halftones,
 * flat caps and line points. The stamp tests draw into a Canvas, whose image sits between guard
 * bytes, and compare each pixel with a prediction made from the ring tables or plain arithmetic.
 * In byte images 0 is ink and 255 is paper, while in packed images a set bit is ink. Pencil tests
 * reset the shared pencil state before they use it, and tests that count platform log lines must
 * start the capture before the call and end it afterwards.
 */
#include "draw_line/pentip.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <memory>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/drawline.h"
#include "draw_line/drawpara.h"
#include "draw_line/pentiptables.h"
#include "support/test_support.h"

namespace {

// A one-byte image inside a guard band, and its mask.
class Canvas {
 public:
  // The buffer holds three blocks of w * h bytes: guard, image, guard. The image starts at w * h,
  // so a write just before or after it lands on a 77. Both CIMAGE structs refer to memory owned by
  // the vectors, so the vectors must not be resized after this.
  Canvas(int w, int h, int value = 255) : w_(w), h_(h), buffer_(3 * w * h, 77), mask_(w * h, 0) {
    std::fill(buffer_.begin() + w * h, buffer_.begin() + 2 * w * h, value);
    setCimageData(&image_, buffer_.data() + w * h, w, h, w, 1);
    setCimageData(&maskImage_, mask_.data(), w, h, w, 1);
  }
  CIMAGE* image() { return &image_; }
  CIMAGE* mask() { return &maskImage_; }
  unsigned char& at(int x, int y) { return buffer_[w_ * h_ + y * w_ + x]; }
  void maskPixel(int x, int y) { mask_[y * w_ + x] = 1; }
  bool guardIntact() const {
    for (int i = 0; i < w_ * h_; ++i)
      if (buffer_[i] != 77 || buffer_[2 * w_ * h_ + i] != 77) return false;
    return true;
  }
  int count(int value) {
    int n = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) n += at(x, y) == value;
    return n;
  }
  // These Mats are headers over the same bytes, not copies: they show later drawing and must not
  // outlive the Canvas.
  cv::Mat mat() { return cv::Mat(h_, w_, CV_8UC1, buffer_.data() + w_ * h_); }
  cv::Mat maskMat() { return cv::Mat(h_, w_, CV_8UC1, mask_.data()); }

 private:
  int w_, h_;
  std::vector<unsigned char> buffer_, mask_;
  CIMAGE image_{}, maskImage_{};
};

// Union of rings 1 .. w: the disc of diameter w and a few pixels of smaller discs.
bool inStamp(int w, int dx, int dy) {
  for (int k = 1; k <= w; ++k)
    for (int i = 0; i < circleLens[k]; ++i)
      if (circles[k][i][0] == dx && circles[k][i][1] == dy) return true;
  return false;
}

bool inDisc(int k, int dx, int dy) {
  // An even diameter has its centre between pixels. For k = 2 the centre is 0.5 and the limit 1,
  // so offsets 0 and 1 are in (0.25 + 0.25) and -1 is out (2.25 alone). For k = 1 only the centre
  // pixel is in.
  const double c = k % 2 ? 0.0 : 0.5;
  return (dx - c) * (dx - c) + (dy - c) * (dy - c) <= k * k / 4.0;
}

void stampDisc(Canvas& c, int cx, int cy, int w, int colour, bool keepDarker = false) {
  // One call draws a single ring, so a filled disc needs every ring from 1 up to w.
  for (int k = 1; k <= w; ++k) draw_dot_circle(c.image(), cx, cy, k, colour, c.mask(), keepDarker);
}

TEST(PenTip, RingsStampAFilledDisc) {
  for (int w : {1, 2, 5, 10, 17, 40}) {
    Canvas c(64, 64);
    stampDisc(c, 32, 32, w, 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The ideal disc is only a lower bound: its pixels must be inked, but the stamp may have a
        // few more. The exact comparison is the one with the union of rings below.
        if (inDisc(w, x - 32, y - 32)) {
          ASSERT_EQ(c.at(x, y), 0) << w << " " << x << " " << y;
        }
        ASSERT_EQ(c.at(x, y) == 0, inStamp(w, x - 32, y - 32)) << w << " " << x << " " << y;
      }
    EXPECT_TRUE(c.guardIntact());
  }
}

TEST(PenTip, RingIndexCappedAt202) {
  Canvas a(260, 260), b(260, 260);
  draw_dot_circle(a.image(), 130, 130, 250, 0, a.mask(), false);
  draw_dot_circle(b.image(), 130, 130, 202, 0, b.mask(), false);
  EXPECT_EQ(cv::countNonZero(a.mat() != b.mat()), 0);
  // The count equals the table length only if the ring's offsets are all distinct and none is
  // clipped, which is why the canvas is 260 wide.
  EXPECT_EQ(a.count(0), circleLens[202]);
  draw_dot_circle(a.image(), 130, 130, -3, 0, a.mask(), false);
  EXPECT_EQ(a.count(0), circleLens[202]);
}

TEST(PenTip, HalftonesMaskAndKeepDarker) {
  Canvas c(64, 64);
  // Twenty rings overlap here, and all must use the same x + y parity; a pattern that shifted from
  // ring to ring would fill the gaps.
  stampDisc(c, 32, 32, 20, HALFTONE_CHECKERBOARD);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool in = inStamp(20, x - 32, y - 32);
      ASSERT_EQ(c.at(x, y), in && (x + y) % 2 == 0 ? 0 : 255) << x << " " << y;
    }
  Canvas d(32, 32);
  stampDisc(d, 16, 16, 12, HALFTONE_SPARSE_DOTS);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(d.at(x, y) == 0, inStamp(12, x - 16, y - 16) && x % 2 == 1 && y % 2 == 1);
  Canvas e(32, 32, 100);
  e.maskPixel(16, 16);
  // This stamp has to leave the 100s alone, because the masked pixel is compared with 100 after
  // the next one.
  stampDisc(e, 16, 16, 8, 180, true);
  EXPECT_EQ(e.count(180), 0);  // darker kept
  stampDisc(e, 16, 16, 8, 40, false);
  EXPECT_EQ(e.at(16, 16), 100);  // masked
  EXPECT_EQ(e.at(17, 16), 40);
  // Colours outside 0..255 other than the halftone codes draw nothing.
  Canvas f(16, 16);
  stampDisc(f, 8, 8, 6, 300);
  stampDisc(f, 8, 8, 6, -7);
  EXPECT_EQ(f.count(255), 256);
}

TEST(PenTip, StampsAreClippedAtTheBorder) {
  Canvas c(20, 20);
  for (int x : {-50, 0, 3, 19, 70})
    for (int y : {-50, 0, 19, 70}) {
      stampDisc(c, x, y, 60, 0);
    }
  // This rectangle covers the whole 20 x 20 canvas, so it alone ensures the 400 black pixels
  // counted at the end. The calls around it are judged by the guard bytes.
  draw_dot_rectangle(c.image(), nullptr, -10, -10, 100, 100, 0, c.mask(), false, false, false);
  PointInfo2Draw s;
  s.x = 15;
  s.y = 15;
  draw_pencil_rectangle(c.image(), &s, nullptr, 300, 300, 0, c.mask(), false, false);
  for (int x : {-5, 5, 25}) draw_pencil_circle(c.image(), x, x, 4000, 26, 150, 0, c.mask(), false);
  EXPECT_TRUE(c.guardIntact());
  EXPECT_EQ(c.count(0), 400);
}

TEST(PenTip, WrongImagesDrawNothing) {
  Canvas c(16, 16);
  // The struct copy still refers to the canvas pixels, so anything drawn through it would show in
  // the count below.
  CIMAGE packed = *c.image();
  packed.depth = 0;
  draw_dot_circle(&packed, 8, 8, 5, 0, c.mask(), false);
  draw_dot_circle(nullptr, 8, 8, 5, 0, c.mask(), false);
  draw_dot_circle(c.image(), 8, 8, 5, 0, nullptr, false);
  CIMAGE smallMask = *c.mask();
  smallMask.width = 8;
  draw_dot_circle(c.image(), 8, 8, 5, 0, &smallMask, false);
  EXPECT_EQ(c.count(255), 256);
}

TEST(PenTip, SquareFillEdgesAndNoDraw) {
  Canvas c(16, 16);
  PointStateInfo s{};
  // With the last flag set nothing is painted, but the position is still stored in s. The
  // edge-only call further down depends on that stored position to know which sides are new.
  draw_dot_rectangle(c.image(), &s, 2, 3, 4, 5, 0, c.mask(), false, false, true);
  EXPECT_EQ(c.count(0), 0);
  EXPECT_EQ(s.preStateX, 2);
  EXPECT_EQ(s.preStateY, 3);
  draw_dot_rectangle(c.image(), &s, 2, 3, 4, 5, 0, c.mask(), false, false, false);
  EXPECT_EQ(c.count(0), 20);
  // Move down and right by one: only the bottom row and the right column.
  draw_dot_rectangle(c.image(), &s, 3, 4, 4, 5, 50, c.mask(), false, true, false);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The size arguments 4, 5 act as height, then width: at (3, 4) the rectangle spans x 3..7
      // and y 4..7. Moving from (2, 3) uncovers only y = 7 and x = 7.
      const bool edge = (y == 7 && x >= 3 && x <= 7) || (x == 7 && y >= 4 && y <= 7);
      ASSERT_EQ(c.at(x, y) == 50, edge) << x << " " << y;
    }
  // Colours out of range draw nothing.
  draw_dot_rectangle(c.image(), &s, 10, 10, 3, 3, 300, c.mask(), false, false, false);
  EXPECT_EQ(c.at(11, 11), 255);
  // Halftone fill.
  draw_dot_rectangle(c.image(), &s, 10, 10, 4, 4, HALFTONE_CHECKERBOARD, c.mask(), false, false, false);
  EXPECT_EQ(c.at(10, 10), 0);
  EXPECT_EQ(c.at(11, 10), 255);
}

TEST(PenTip, PencilThreshold) {
  platform::logSetEcho(false);
  platform::logCaptureBegin();
  // The pencil state outlives a test, so it is reset inside the capture and before the first
  // threshold, which keeps the count of the range message independent of earlier tests.
  resetPencilState();
  const int floorValue = getThre(500, 26);
  EXPECT_EQ(testsupport::androidLogCount("min val is 10, max val is 40, max pressure is 2600. walcom type is 26"), 1);
  EXPECT_EQ(getThre(0, 26), floorValue);
  EXPECT_EQ(getThre(-400, 26), floorValue);
  // c = truncate(2600 / 20.00001) = 129; (2600 - 500) / 129 + 15 = 31.
  EXPECT_EQ(floorValue, 31);
  // Pressures are held to 500..2600. At the top the quotient is 0, leaving the base of 15; 9000
  // gives the same, just as 0 and -400 gave the value for 500.
  EXPECT_EQ(getThre(2600, 26), 15);
  EXPECT_EQ(getThre(9000, 26), 15);
  int previous = 100;
  for (int p = 500; p <= 2600; p += 100) {
    EXPECT_LE(getThre(p, 26), previous);
    previous = getThre(p, 26);
  }
  EXPECT_EQ(getThre(800, 2), getThre(900, 2));
  platform::logCaptureEnd();
}

TEST(PenTip, PencilRingFollowsTheGrain) {
  resetPencilState();
  // The seed is set after the reset so that the reset cannot replace it; the expected texture
  // indices below are computed from this number.
  g_pencilSeed = 12345;
  Canvas c(64, 64);
  const int threshold = getThre(1500, 26);
  for (int k = 1; k <= 30; ++k) draw_pencil_circle(c.image(), 32, 32, 1500, 26, k, 0, c.mask(), false);
  int inked = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The grain depends on the pixel's place in the image, not on the ring, so overlapping rings
      // agree. At (32, 32): 12345 + 32 + 1184 = 13561, which is 793 modulo 1824. Pressure 1500
      // gives threshold 1100 / 129 + 15 = 23, and the pixel is inked if the texture there is above
      // it.
      const int index = ((12345 + y + 37 * x) % 1824 + 1824) % 1824;
      const bool expected = inStamp(30, x - 32, y - 32) && threshold < pencilTexture[index];
      ASSERT_EQ(c.at(x, y) == 0, expected) << x << " " << y;
      inked += expected;
    }
  EXPECT_GT(inked, 0);
  EXPECT_LT(inked, c.count(0) + 1);
}

TEST(PenTip, JudgePointNotInImageAxis) {
  Canvas c(40, 30);
  // Points inside are pulled in from the border: on the 40 x 30 canvas y = 28 with r = 2 becomes
  // 30 - 1 - 2 = 27, x = 39 with r = 3 becomes 36, and 0 with r = 4 becomes r + 1 = 5. Points
  // outside keep their coordinates. The last row, y = 29, counts as outside, while the last
  // column, x = 39, does not.
  struct Case {
    short x, y;
    int r;
    bool outside;
    short ex, ey;
  } cases[] = {{10, 28, 2, false, 10, 27}, {10, 29, 2, true, 10, 29}, {39, 10, 3, false, 36, 10},
               {40, 10, 3, true, 40, 10},  {-1, 5, 1, true, -1, 5},   {0, 0, 4, false, 5, 5},
               {20, 15, 2, false, 20, 15}};
  for (const Case& k : cases) {
    short x = k.x, y = k.y;
    // Starts true so that the check can tell that the call clears it for a point outside.
    bool drawn = true;
    EXPECT_EQ(judgePointNotInImageAxis(x, y, k.r, c.image(), drawn), k.outside) << k.x << " " << k.y;
    EXPECT_EQ(drawn, !k.outside);
    EXPECT_EQ(x, k.ex);
    EXPECT_EQ(y, k.ey);
  }
}

TEST(PenTip, Dash) {
  Canvas c(64, 64);
  int x1 = 10, y1 = 32, x2 = 40, y2 = 32, half = 6, colour = 0;
  draw_line_ellipse(c.image(), x1, y1, x2, y2, half, colour, c.mask());
  // The dash is centred on the midpoint, x = 25, and reaches half = 6 to each side, so 19 and 31
  // are its ends. It is thin, leaving y = 35 white, and does not reach back to x = 15.
  EXPECT_EQ(c.at(25, 32), 0);
  EXPECT_EQ(c.at(19, 32), 0);
  EXPECT_EQ(c.at(31, 32), 0);
  EXPECT_EQ(c.at(25, 35), 255);
  EXPECT_EQ(c.at(15, 32), 255);
  Canvas m(64, 64);
  // The masked pixel is the line's end point, well past the dash's end at x = 31, yet it
  // suppresses the whole dash.
  m.maskPixel(40, 32);
  draw_line_ellipse(m.image(), x1, y1, x2, y2, half, colour, m.mask());
  EXPECT_EQ(m.count(0), 0);
  platform::logSetEcho(false);
  platform::logCaptureBegin();
  draw_line_ellipse(nullptr, x1, y1, x2, y2, half, colour, m.mask());
  EXPECT_EQ(testsupport::androidLogCount("cimage ==NULL ."), 1);
  platform::logCaptureEnd();
}

TEST(PenTip, TwoByTwoHalftonePixels) {
  Canvas c(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Each helper is given one row of its own, y + 1, so row 0 stays white and only one row of
      // each 2 x 2 pattern is checked.
      if (y == 0) draw_dot_4pix_fill_3white(c.image(), c.mask(), x, y + 1);
      if (y == 1) draw_dot_4pix_fill_2white(c.image(), c.mask(), x, y + 1);
      if (y == 2) draw_dot_4pix_fill_1white(c.image(), c.mask(), x, y + 1);
    }
  // Row 1: black at odd x; row 2: black where x + y even; row 3: black except even x.
  const int expected[4][4] = {{255, 255, 255, 255}, {255, 0, 255, 0}, {0, 255, 0, 255}, {255, 0, 255, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, y), expected[y][x]) << x << " " << y;
  draw_dot_4pix_fill_2white(c.image(), c.mask(), 9, 9);
}

TEST(PenTip, MatPixelsAndBits) {
  cv::Mat image(8, 8, CV_8UC1, cv::Scalar(255)), mask = cv::Mat::zeros(8, 8, CV_8UC1);
  setPixValue(image, mask, 1, 1, 30);
  setPixValue(image, mask, 2, 2, HALFTONE_CHECKERBOARD);
  setPixValue(image, mask, 3, 2, HALFTONE_CHECKERBOARD);
  setPixValue(image, mask, 20, 2, 0);
  mask.at<uchar>(4, 4) = 1;
  setPixValue(image, mask, 4, 4, 0);
  EXPECT_EQ(image.at<uchar>(1, 1), 30);
  EXPECT_EQ(image.at<uchar>(2, 2), 0);
  // Mat access takes row, then column, so this is x = 3, y = 2, where the odd sum leaves the
  // checkerboard white.
  EXPECT_EQ(image.at<uchar>(2, 3), 255);
  EXPECT_EQ(image.at<uchar>(4, 4), 255);
  testsupport::FileLogCapture logs;
  // Pixel (0, 0) lies inside both Mats; the call is refused because the mask's size differs from
  // the image's.
  setPixValue(image, cv::Mat::zeros(4, 4, CV_8UC1), 0, 0, 0);
  EXPECT_TRUE(logs.contains("[8 x 8] size [4 x 4]"));
  EXPECT_EQ(image.at<uchar>(0, 0), 255);
  // Two bytes per row make 16 pixels. Pixel (9, 1) is byte 1, bit 128 >> 1 = 64; x = 16 is one
  // past the row and y = -1 is above the image, so a single byte may change.
  cv::Mat packed = cv::Mat::zeros(2, 2, CV_8UC1);
  set4x4BitValue(packed, 9, 1, 0);
  set4x4BitValue(packed, 16, 1, 0);
  set4x4BitValue(packed, 3, -1, 0);
  EXPECT_EQ(packed.at<uchar>(1, 1), 64);
  EXPECT_EQ(cv::countNonZero(packed), 1);
  set4x4BitValue(cv::Mat(), 0, 0, 0);
}

// Inked pixels of a cap all lie on the far side of p1 from p2 (within a pixel).
void expectCapBehind(cv::Mat& image, cv::Point p1, cv::Point p2) {
  // The dot product is the distance along dir times dir's length, so the bound allows 1.5 pixels
  // towards p2. With p1 = (32, 32) and p2 = (32, 50), dir is (0, -18): y = 33 gives -18 against
  // -27 and passes, y = 34 gives -36 and fails.
  const cv::Point2d dir(p1.x - p2.x, p1.y - p2.y);
  int inked = 0;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x)
      if (image.at<uchar>(y, x) == 0) {
        ++inked;
        EXPECT_GE((x - p1.x) * dir.x + (y - p1.y) * dir.y, -1.5 * std::hypot(dir.x, dir.y)) << x << " " << y;
      }
  // Without a minimum of ink, a cap that drew nothing would pass the loop above.
  EXPECT_GT(inked, 10);
}

TEST(PenTip, FlatCaps) {
  for (int version : {1, 2}) {
    for (cv::Point p2 : {cv::Point(32, 50), cv::Point(10, 32), cv::Point(45, 45)}) {
      cv::Mat image(64, 64, CV_8UC1, cv::Scalar(255)), mask = cv::Mat::zeros(64, 64, CV_8UC1);
      drawTangentRectangle(image, mask, cv::Point(32, 32), p2, 12, 0, false, version);
      expectCapBehind(image, cv::Point(32, 32), p2);
    }
    // Coinciding points fill the square around the rim.
    cv::Mat image(64, 64, CV_8UC1, cv::Scalar(255)), mask = cv::Mat::zeros(64, 64, CV_8UC1);
    drawTangentRectangle(image, mask, cv::Point(20, 20), cv::Point(20, 20), 6, 0, false, version);
    // Rings 4..6 around (20, 20) span -2 .. 3 on both axes.
    EXPECT_EQ(cv::countNonZero(image == 0), 6 * 6) << version;
    // Opposite corners of the square: (-2, -2) and (3, 3) from the centre lie outside the disc of
    // diameter 6 (12.5 against 9), so a round stamp would leave them white.
    EXPECT_EQ(image.at<uchar>(18, 18), 0);
    EXPECT_EQ(image.at<uchar>(23, 23), 0);
  }
  testsupport::FileLogCapture logs;
  cv::Mat image(8, 8, CV_8UC1, cv::Scalar(255));
  // An empty mask is refused with a log line here, whereas the packed caps below accept one.
  drawTangentRectangleVer1(image, cv::Mat(), cv::Point(2, 2), cv::Point(4, 4), 3, 0, false);
  EXPECT_TRUE(logs.contains("image empty0-1"));
  // Caps at the border stay inside the image.
  cv::Mat mask = cv::Mat::zeros(8, 8, CV_8UC1);
  drawTangentRectangleVer2(image, mask, cv::Point(0, 0), cv::Point(5, 5), 300, 0, false);
  EXPECT_GT(cv::countNonZero(image == 0), 0);
}

TEST(PenTip, PackedFlatCap) {
  auto para = std::make_unique<DRAW_PARA>();
  // 64 rows of 8 bytes make 64 x 64 pixels, leftmost pixel in the top bit.
  cv::Mat packed = cv::Mat::zeros(64, 8, CV_8UC1), mask;
  drawTangentRectangle4x4bit(*para, packed, mask, cv::Point(32, 32), cv::Point(32, 50), 10, 0, false, false);
  int bits = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (packed.at<uchar>(y, x / 8) & (128 >> (x % 8))) {
        ++bits;
        // p2 lies below p1, so the cap belongs at y = 32 and above, with one row of slack.
        EXPECT_LE(y, 33) << x << " " << y;
      }
  EXPECT_GT(bits, 50);
  cv::Mat square = cv::Mat::zeros(32, 4, CV_8UC1);
  drawTangentRectangle4x4bit(*para, square, mask, cv::Point(10, 10), cv::Point(10, 10), 4, 0, false, true);
  int set = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) set += (square.at<uchar>(y, x / 8) >> (7 - x % 8)) & 1;
  // Size 4 fills 8 x 8 pixels here, while size 6 filled 6 x 6 in the byte image.
  EXPECT_EQ(set, 8 * 8);
  EXPECT_TRUE(square.at<uchar>(6, 1) & 128);
}

TEST(PenTip, CircleEdgePoints) {
  auto points = getCircleEdgePoints(cv::Point(5, 7), 10);
  ASSERT_FALSE(points.empty());
  // Rounding a point to whole pixels moves it by at most about 0.71, which the tolerance of 0.75
  // covers.
  for (auto& p : points) EXPECT_NEAR(std::hypot(p.x - 5, p.y - 7), 10.0, 0.75);
  EXPECT_TRUE(getCircleEdgePoints(cv::Point(0, 0), -1).empty());
}

TEST(PenTip, LinePoints) {
  std::vector<kelvoPoint> out(64);
  // Starts at -1 so that a call that never writes the count is noticed.
  int n = -1;
  getLinePoints(0, 0, 3, 1, out.data(), &n);
  ASSERT_EQ(n, 4);
  // The longer axis sets the count, 3 + 1 = 4, and y is rounded at each step: 1/3 gives 0 and 2/3
  // gives 1.
  const int expected[4][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].x, expected[i][0]);
    EXPECT_EQ(out[i].y, expected[i][1]);
  }
  getLinePoints(2, 2, 0, 0, out.data(), &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[1].x, 1);
  EXPECT_EQ(out[2].y, 0);
  platform::logSetEcho(false);
  platform::logCaptureBegin();
  std::vector<kelvoPoint> big(maxPointSizeBetween2Points);
  // The caller supplies the buffer, so the count must not exceed its size. This line needs 61439 +
  // 1 = 61440 points and just fits; one more gives 0 points and a log line.
  getLinePoints(-30000, 0, 31439, 5, big.data(), &n);
  EXPECT_EQ(n, maxPointSizeBetween2Points);
  EXPECT_EQ(big.back().x, 31439);
  getLinePoints(-30000, 0, 31440, 5, big.data(), &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(testsupport::androidLogCount(" if num >maxPointSizeBetween2Points error num   -30000, 0 , 31440 ,5"), 1);
  // These ends need only two points, so it is the size of the coordinates, not the count, that
  // makes the result 0.
  getLinePoints(40000, 0, 40001, 0, big.data(), &n);
  EXPECT_EQ(n, 0);
  platform::logCaptureEnd();
}

}  // namespace
