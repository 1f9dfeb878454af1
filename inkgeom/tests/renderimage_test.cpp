/*
 * Checks the mapping of a packed bit image, eight cells to a byte, onto an 8-bit image at a
 * quarter of the scale: a 4 x 4 block of bits becomes one pixel, so a source byte gives two pixels
 * side by side and four source rows give one row. The count of set bits, 0 to 16, is the coverage
 * that the colour rules turn into gray, ink or a blend. Expected pixels come from a slow count and
 * rule written here, from mapPerPixel, or from fixed numbers. The call can also zero the source
 * rectangle with a band of 128 around it, so expectations are taken before it runs. The fixture
 * covers the form driven by a context's dirty rectangles, and the last tests call the helpers
 * directly.
 */
#include "draw_line/renderimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "draw_line/drawpara.h"
#include "support/random_bytes.h"
#include "support/test_support.h"

namespace {

using namespace packedmap;
using testsupport::randomBytes;

// The free form's colour rules as the tables state them, per pixel.
int freeRule(int mode, bool block, int c, int old, int k) {
  // c is the coverage, k the ink value and old the pixel already there. The block flag picks the
  // rule for the leading whole groups of 16 source bytes; the remaining bytes follow the tail
  // rule.
  switch (mode) {
    case 0:
      return c >= (block ? 1 : 2) ? k : old;
    case 1:
      // A weighted mean in sixteenths, the same in both stretches: k 80, c 4 over old 200 gives
      // (320 + 2400) >> 4 = 170.
      return (k * c + old * (16 - c)) >> 4;
    case 2:
      // The block rule blends the ink with white and keeps the darker of that and old, while the
      // tail blends with old itself. Over white they differ by rounding at most, but over old 200
      // with k 100 and c 8 the block gives 178 and the tail 150.
      return block ? std::min(old, 255 - (((255 - k) * c) >> 4)) : std::min(old, (k * c + old * (16 - c)) / 16);
    default:
      return c >= (block ? 1 : 2) ? std::min(old, k) : old;
  }
}

// Coverage counted straight from the bits of the parent image.
int bitsOfBlock(const cv::Mat& parent, cv::Point origin, int x, int y) {
  int c = 0;
  for (int i = 0; i < 4; ++i) {
    const int row = origin.y + 4 * y + i;
    // Rows past the parent's end count as zeros. Rows below the view but still inside the parent
    // do count, which is why the parent is passed and not the view.
    if (row >= parent.rows) continue;
    const int col = origin.x + x / 2;
    const uint8_t b = parent.at<uint8_t>(row, col);
    // An even pixel takes the high nibble of its byte, an odd one the low nibble. Pixel 5 is the
    // low nibble of byte 2, counted over four rows.
    c += __builtin_popcount(x % 2 == 0 ? b >> 4 : b & 0x0F);
  }
  return c;
}

// The mapping clears the rectangle and the ink box's part of the band around
// it, and empties the box, whether the box lies inside the rectangle (the
// walk clears) or reaches beyond it (the band's clear does).
TEST(PackedMapping, ClearWithAnInkBoxInsideOrBeyondTheRectangle) {
  struct Case {
    cv::Rect inked;
    bool emptied;
  };
  const cv::Rect rect(40, 200, 24, 10);
  // The band spans rows 72 to 337 and, once clipped, all 100 columns. The first three boxes lie
  // within it and must end up empty; the last reaches past it above and below, so ink may remain
  // there and the box must survive.
  for (const Case& c : {Case{{44, 201, 10, 6}, true}, Case{rect, true}, Case{{30, 190, 30, 30}, true},
                        Case{{0, 0, 100, 600}, false}}) {
    SCOPED_TRACE(c.inked);
    cv::Mat image(600, 100, CV_8UC1, cv::Scalar(0));
    randomBytes(c.inked.height, c.inked.width, 5, 30).copyTo(image(c.inked));
    cv::Mat expected = image.clone();
    expected(biggerRect(rect, 128) & cv::Rect(0, 0, 100, 600) & c.inked).setTo(0);
    // Ten source rows need three destination rows, the last one from a partial group, and 24 bytes
    // give 48 pixels. Both images start at 200 because blending depends on the old value.
    cv::Mat want(3, 48, CV_8UC1, cv::Scalar(200)), got = want.clone();
    Job job;
    const cv::Mat view = image(rect);
    job.src = &view;
    job.targetCount = 1;
    job.targets[0] = {&want, makeRule(OP_BLEND, 0, 30), makeRule(OP_BLEND, 0, 30)};
    // Must run before the call under test, since job.src is a view into the same image that the
    // call then clears.
    mapPerPixel(job);
    cv::Rect r = rect, inked = c.inked;
    resizeAndClear4X4bitImage1_4("t", image, r, got, 30, 1, true, true, true, &inked);
    EXPECT_EQ(cv::countNonZero(got != want), 0);
    EXPECT_EQ(cv::countNonZero(image != expected), 0);
    EXPECT_EQ(inked.area() == 0, c.emptied);
  }
}

// The free form against the tables, pixel by pixel, on random images, for
// every mode, including views whose last group reads below the view and
// views at the bottom of the image (zeros beyond).
TEST(PackedMapping, FreeFormFollowsTheTablesInBothStretches) {
  struct Case {
    int penType, k;
    bool colorOn, blendOn;
    int mode;  // -1 gray
  };
  const Case cases[] = {
      {0, 0, false, false, -1},  {0, 0, true, false, 0},    {5, 100, true, false, 4},
      {11, 253, true, false, 4}, {11, 254, true, false, 0}, {0, 80, true, true, 1},
      {5, 100, true, true, 2},   {11, 1, true, true, 2},    {5, 0, true, true, 1},
  };
  std::mt19937 rng(3);
  for (const Case& cs : cases) {
    // The generator is not restarted between cases, so each mode meets different rectangles.
    for (int n = 0; n < 40; ++n) {
      cv::Mat image = randomBytes(50, 70, 1000 + n, 30);
      const cv::Mat original = image.clone();
      const int w = 1 + static_cast<int>(rng() % 40);
      const int h = 1 + static_cast<int>(rng() % 30);
      const int x = static_cast<int>(rng() % (image.cols - w + 1));
      // Every third run ends the view on the image's last row. With a height that is not a
      // multiple of 4, the last group then reaches past the image.
      const int y = n % 3 == 0 ? image.rows - h : static_cast<int>(rng() % (image.rows - h + 1));
      cv::Rect rect(x, y, w, h);
      cv::Mat dst = randomBytes((h + 3) / 4, 2 * w, 5000 + n, 60);
      const cv::Mat before = dst.clone();
      resizeAndClear4X4bitImage1_4("test", image, rect, dst, cs.k, cs.penType, cs.colorOn, cs.blendOn, false);
      for (int yy = 0; yy < dst.rows; ++yy)
        for (int xx = 0; xx < dst.cols; ++xx) {
          const int c = bitsOfBlock(original, cv::Point(x, y), xx, yy);
          // With w = 37, bytes 0 to 31 are the block stretch, pixels 0 to 63, and bytes 32 to 36
          // the tail, pixels 64 to 73. Below 16 bytes there is only a tail.
          const bool block = xx / 2 < 16 * (w / 16);
          const int old = before.at<uint8_t>(yy, xx);
          // Gray mapping ignores the old pixel and gives 15 per set bit, so its range is 0 to 240,
          // not 255.
          const int expect = cs.mode < 0 ? 15 * c : freeRule(cs.mode, block, c, old, cs.k);
          ASSERT_EQ(dst.at<uint8_t>(yy, xx), expect) << "mode " << cs.mode << " pixel " << xx << "," << yy;
        }
      EXPECT_EQ(cv::countNonZero(image != original), 0) << "no clear asked";
    }
  }
}

// Four rows of 0xF0 give every even pixel coverage 16, hence 240, and every odd pixel 0. The
// initial 7 must vanish, as gray mapping overwrites even where there is no ink.
TEST(PackedMapping, FullAndEmptyBlocksInGrayMapping) {
  cv::Mat image(8, 16, CV_8UC1, cv::Scalar(0));
  image(cv::Rect(0, 0, 16, 4)).setTo(0xF0);
  cv::Rect rect(0, 0, 16, 4);
  cv::Mat dst(1, 32, CV_8UC1, cv::Scalar(7));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 0, 0, false, false, false);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(dst.at<uint8_t>(0, x), x % 2 == 0 ? 240 : 0);
}

// Coverage 1 reaches the block threshold of 1 but not the tail threshold of 2, so the same bit
// inks pixel 0 and leaves pixel 32 alone.
TEST(PackedMapping, OneSetBitInkedInBlockStretchOnlyInModeZero) {
  // 17 bytes: bytes 0..15 block stretch, byte 16 tail stretch.
  cv::Mat image(4, 17, CV_8UC1, cv::Scalar(0));
  image.at<uint8_t>(0, 0) = 0x80;
  image.at<uint8_t>(0, 16) = 0x80;
  cv::Rect rect(0, 0, 17, 4);
  cv::Mat dst(1, 34, CV_8UC1, cv::Scalar(200));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 50, 0, true, false, false);
  EXPECT_EQ(dst.at<uint8_t>(0, 0), 50);
  EXPECT_EQ(dst.at<uint8_t>(0, 32), 200);
}

TEST(PackedMapping, MarkerBlendOverWhiteRoundsDifferentlyPerStretch) {
  cv::Mat image(4, 17, CV_8UC1, cv::Scalar(0));
  image.at<uint8_t>(0, 0) = 0xE0;   // c = 3 in the block stretch
  image.at<uint8_t>(0, 16) = 0xE0;  // c = 3 in the tail stretch
  cv::Rect rect(0, 0, 17, 4);
  cv::Mat dst(1, 34, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 100, 5, true, true, false);
  EXPECT_EQ(dst.at<uint8_t>(0, 0), 255 - (155 * 3 >> 4));        // 226
  EXPECT_EQ(dst.at<uint8_t>(0, 32), (100 * 3 + 255 * 13) / 16);  // 225
  // A pixel already darker than the marker keeps its value.
  cv::Mat dark(1, 34, CV_8UC1, cv::Scalar(20));
  // The call takes the rectangle by reference and may clip it, so it is set anew before being used
  // again.
  rect = cv::Rect(0, 0, 17, 4);
  resizeAndClear4X4bitImage1_4("t", image, rect, dark, 100, 5, true, true, false);
  EXPECT_EQ(dark.at<uint8_t>(0, 0), 20);
  // The tail's blend is (100 * 3 + 20 * 13) / 16 = 35, lighter than 20, so the minimum keeps the
  // old value.
  EXPECT_EQ(dark.at<uint8_t>(0, 32), 20);
}

// The rectangle grown by 128 on each side covers columns 22 to 297 and rows 72 to 335. The four
// single bytes checked lie just outside its four edges.
TEST(PackedMapping, ClearSwitchClearsTheRectangleAndBand) {
  cv::Mat image(600, 400, CV_8UC1, cv::Scalar(0xFF));
  cv::Rect rect(150, 200, 20, 8);
  cv::Mat dst(2, 40, CV_8UC1, cv::Scalar(0));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 0, 0, false, false, true);
  EXPECT_EQ(cv::countNonZero(image(cv::Rect(22, 72, 276, 264))), 0);
  EXPECT_EQ(image.at<uint8_t>(71, 100), 0xFF);
  EXPECT_EQ(image.at<uint8_t>(336, 100), 0xFF);
  EXPECT_EQ(image.at<uint8_t>(100, 21), 0xFF);
  EXPECT_EQ(image.at<uint8_t>(100, 298), 0xFF);
}

TEST(PackedMapping, DebugModeClearsStrayBitsAndLogs) {
  testsupport::FileLogCapture logs;
  set_DEBUG_ANTI_MODE(true);
  cv::Mat image(600, 600, CV_8UC1, cv::Scalar(0));
  // Far outside the band of the rectangle below, which ends at 141 in both directions, so the
  // ordinary clear cannot reach this bit.
  image.at<uint8_t>(590, 590) = 1;
  cv::Rect rect(10, 10, 4, 4);
  cv::Mat dst(1, 8, CV_8UC1, cv::Scalar(0));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 0, 0, false, false, true);
  // Switched off straight after the call, so that the mode does not carry over into later tests of
  // the same process.
  set_DEBUG_ANTI_MODE(false);
  EXPECT_EQ(cv::countNonZero(image), 0);
  EXPECT_TRUE(logs.contains("cv::countNonZero(image4x4bitForGetRenderArray) 1 and set 0"));
}

// Sixteen source bytes need 32 destination columns, and 31 are given. The mismatch must stop the
// call before it writes or clears, even though a clear is asked for.
TEST(PackedMapping, WrongGeometryWritesNothing) {
  testsupport::FileLogCapture logs;
  cv::Mat image(16, 16, CV_8UC1, cv::Scalar(0xFF));
  cv::Rect rect(0, 0, 16, 16);
  cv::Mat dst(4, 31, CV_8UC1, cv::Scalar(9));
  resizeAndClear4X4bitImage1_4("NAME", image, rect, dst, 0, 0, false, false, true);
  EXPECT_EQ(cv::countNonZero(dst != 9), 0);
  EXPECT_EQ(cv::countNonZero(image != 0xFF), 0);
  EXPECT_TRUE(logs.contains("NAMEimageDst.cols31imageSrcRoi.cols  16imageDst.rows4imageSrcRoi.rows  16"));
  EXPECT_TRUE(logs.contains("NAMEimageSrcRoi.size()[16 x 16]imageDst.size [31 x 4]roiSrc[16 x 16 from (0, 0)]"));
}

TEST(PackedMapping, RectangleIsClippedInPlace) {
  cv::Mat image(16, 16, CV_8UC1, cv::Scalar(0));
  cv::Rect rect(10, 12, 10, 10);
  // Sized for the clipped rectangle: 6 bytes give 12 pixels and 4 rows give one. The size check
  // must therefore follow the clipping.
  cv::Mat dst(1, 12, CV_8UC1, cv::Scalar(1));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 0, 0, false, false, false);
  EXPECT_EQ(rect, cv::Rect(10, 12, 6, 4));
  EXPECT_EQ(cv::countNonZero(dst), 0);
}

class ContextMapping : public ::testing::Test {
 protected:
  // A 64 x 40 destination: render image of 4 * 40 + 256 rows, 32 + 64 bytes.
  void SetUp() override {
    para_ = std::make_unique<DRAW_PARA>();
    // The margins take 128 rows above and below and 32 bytes left and right, so destination pixel
    // (0, 0) starts at byte 32, row 128.
    para_->image2drawUsingCon = cv::Mat(4 * 40 + 256, 64 / 2 + 64, CV_8UC1, cv::Scalar(0));
  }
  std::unique_ptr<DRAW_PARA> para_;
};

TEST_F(ContextMapping, UnionOfDirtyRectanglesIsMappedAndListEmptied) {
  // Ink at destination pixel (10, 5): byte 32 + 5, rows 128 + 20 .. 23, high nibble.
  para_->image2drawUsingCon(cv::Rect(37, 148, 1, 4)).setTo(0xF0);
  // Dirty rectangles count x in bits and y in rows, hence the factor 8 on the byte column. The two
  // with an area join to bits 296 to 307 and rows 148 to 153; the zero-width one covers nothing.
  para_->dirtyRects = {cv::Rect(8 * 37, 148, 4, 4), cv::Rect(0, 0, 0, 5), cv::Rect(8 * 37 + 8, 150, 4, 4)};
  cv::Mat dst(40, 64, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", *para_, dst, 0, 0, true, false, true);
  EXPECT_TRUE(para_->dirtyRects.empty());
  EXPECT_EQ(dst.at<uint8_t>(5, 10), 0);
  EXPECT_EQ(cv::countNonZero(dst != 255), 1);
  EXPECT_EQ(cv::countNonZero(para_->image2drawUsingCon), 0);
}

// When no entry has any width, the last one is still mapped after being widened, enough to reach
// the inked pixel that starts at bit 296, row 148.
TEST_F(ContextMapping, ZeroWidthRectanglesYieldTheLastOneWidened) {
  para_->image2drawUsingCon(cv::Rect(37, 148, 1, 4)).setTo(0xF0);
  para_->dirtyRects = {cv::Rect(0, 0, 0, 3), cv::Rect(8 * 37, 148, 0, 0)};
  cv::Mat dst(40, 64, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", *para_, dst, 0, 0, true, false, true);
  EXPECT_TRUE(para_->dirtyRects.empty());
  EXPECT_EQ(dst.at<uint8_t>(5, 10), 0);
}

TEST_F(ContextMapping, EmptyListOrDestinationLeavesTheListAndLogs) {
  testsupport::FileLogCapture logs;
  cv::Mat dst(40, 64, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", *para_, dst, 0, 0, true, false, true);
  EXPECT_TRUE(logs.contains("return, dirtyRectSize (should>0)0dst image size[64 x 40]"));
  para_->dirtyRects = {cv::Rect(300, 150, 4, 4)};
  cv::Mat none;
  resizeAndClear4X4bitImage1_4("t", *para_, none, 0, 0, true, false, true);
  // The list survives a call without a destination, so the pending area can still be mapped by a
  // later one.
  EXPECT_EQ(para_->dirtyRects.size(), 1u);
}

TEST_F(ContextMapping, UnionInTheMarginMapsNothing) {
  testsupport::FileLogCapture logs;
  para_->image2drawUsingCon(cv::Rect(0, 0, 8, 8)).setTo(0xFF);
  // Bits 0 to 15 are bytes 0 and 1, left of byte 32 where the destination begins, and the rows end
  // above row 128. The ink there has no destination pixel.
  para_->dirtyRects = {cv::Rect(0, 0, 16, 8)};
  cv::Mat dst(40, 64, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", *para_, dst, 0, 0, true, false, true);
  EXPECT_EQ(cv::countNonZero(dst != 255), 0);
  EXPECT_TRUE(logs.contains("imageSrcRoi.size()"));
}

// The start moves to a nearest multiple of 4, with 2 and -2 both going to 0. The size grows by 4
// either way, so the far edge stays covered when the start moves back: 2 to 12 becomes 0 to 14.
TEST(RenderHelpers, RectStartTo4Factor) {
  const int xs[][2] = {{3, 4}, {2, 0}, {-2, 0}, {-5, -4}};
  for (const auto& c : xs) {
    cv::Rect r(c[0], c[0], 10, 3);
    rectStartTo4Factor(r);
    EXPECT_EQ(r, cv::Rect(c[1], c[1], 14, 7));
  }
}

TEST(RenderHelpers, BlendModeAndBitCount) {
  EXPECT_EQ(getColorBlendMode(5, 1), 2);
  EXPECT_EQ(getColorBlendMode(11, 253), 2);
  EXPECT_EQ(getColorBlendMode(11, 254), 1);
  EXPECT_EQ(getColorBlendMode(5, 0), 1);
  EXPECT_EQ(getColorBlendMode(0, 100), 1);
  EXPECT_EQ(Numberof1(0), 0);
  EXPECT_EQ(Numberof1(0xF0F1), 9);
  // A negative argument must count all 32 bits of its two's complement form.
  EXPECT_EQ(Numberof1(-1), 32);
}

TEST(RenderHelpers, UpdateImageBySizeAppendsTheSentinelOnce) {
  // The list is global and may hold entries from earlier tests, so it is emptied to make the
  // counts below meaningful.
  preRecordingwriteVector.clear();
  cv::Mat image;
  updateImageBySize("t", image, 10, 20, 7);
  EXPECT_EQ(image.size(), cv::Size(20, 10));
  EXPECT_EQ(cv::countNonZero(image != 7), 0);
  ASSERT_EQ(preRecordingwriteVector.size(), 1u);
  EXPECT_EQ(preRecordingwriteVector[0].flag, 1);
  EXPECT_EQ(preRecordingwriteVector[0].width, 1);
  updateImageBySize("t", image, 10, 20, 7);
  // A changed size makes no second entry either, as the list already holds one.
  updateImageBySize("t", image, 11, 20, 7);
  EXPECT_EQ(preRecordingwriteVector.size(), 1u);
  DRAW_PARA para;
  updateImageBySizeAndUpdatePreWriteVector(para, "t", para.image2drawUsingCon, 4, 4, 0);
  // The context form appends to the context's own list and leaves the global one as it was.
  EXPECT_EQ(para.preWriteVector.size(), 1u);
  EXPECT_EQ(preRecordingwriteVector.size(), 1u);
}

// The clear of a stroke's band zeroes exactly the band within the ink box:
// rows of every width from none to past a few 16-byte stores, at every
// offset, bytes around them untouched.
TEST(RenderHelpers, ClearWithBandZeroesExactlyTheInkedBand) {
  std::mt19937 rng(3);
  for (int width = 0; width <= 70; ++width) {
    for (int x = 0; x < 5; ++x) {
      const cv::Mat before(300, 400, CV_8UC1, cv::Scalar(0x5A));
      cv::Mat image = before.clone(), expected = before.clone();
      const cv::Rect rect(150, 160, 8, 4);
      // The box always lies within the band: columns 100 to 173 at most against 22 to 285, and
      // rows 60 to 128 against 32 to 291. The box alone therefore decides which bytes are cleared.
      cv::Rect inked(100 + x, 60 + static_cast<int>(rng() % 40), width, 1 + static_cast<int>(rng() % 30));
      const cv::Rect part = biggerRect(rect, 128) & cv::Rect(0, 0, image.cols, image.rows) & inked;
      if (part.area() > 0) expected(part).setTo(0);
      clearWithBand(image, rect, &inked);
      ASSERT_EQ(cv::countNonZero(image != expected), 0) << "width " << width << " x " << x;
    }
  }
}

// Bands of every width the row stores take differently (below 16, up to 32,
// up to 64, wider, and across the image's edges), with an ink box or none:
// exactly the band's part of the box is zero, every other byte as it was,
// and the box is emptied when the band covers it.
TEST(RenderHelpers, ClearWithBandOfAnyWidthEqualsTheBandsPartSetToZero) {
  std::mt19937 rng(19);
  // Gives 0 to n - 1; n must be positive, since it is the divisor.
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 600; ++n) {
    SCOPED_TRACE(n);
    cv::Mat image(300 + draw(200), 300 + draw(400), CV_8UC1);
    // The upper bound is exclusive, so the bytes are 1 to 255 and never zero. Any byte cleared by
    // mistake therefore shows up as a difference.
    cv::randu(image, 1, 256);
    const cv::Mat before = image.clone();
    // The rectangle may start 40 outside the image, yet the band is never empty: a start of -40
    // with width 1 still leaves columns 0 to 88.
    const cv::Rect rect(draw(image.cols) - 40, draw(image.rows) - 40, 1 + draw(n < 200 ? 8 : 120), 1 + draw(60));
    const cv::Rect band = biggerRect(rect, 128) & cv::Rect(0, 0, image.cols, image.rows);
    cv::Rect box;
    const bool boxed = n % 4 != 0;
    if (boxed) {
      const int width = n < 300 ? n % 150 : draw(400);
      // The box may start up to 20 before the band or near its far edge, so it can lie inside,
      // overlap or miss it.
      box = cv::Rect(band.x + draw(band.width + 40) - 20, band.y + draw(band.height + 40) - 20, width,
                     1 + draw(200));
    }
    cv::Mat expected = before.clone();
    const cv::Rect part = boxed ? band & box : band;
    if (part.area() > 0) expected(part).setTo(0);
    cv::Rect inked = box;
    clearWithBand(image, rect, boxed ? &inked : nullptr);
    ASSERT_EQ(cv::countNonZero(image != expected), 0) << "part " << part.x << "," << part.y << " " << part.width
                                                      << "x" << part.height;
    if (boxed) {
      // A box with width 0 intersects to an all-zero rectangle, which differs from the box because
      // its height is at least 1. Such a box is expected back unchanged, not reset.
      EXPECT_EQ(inked, (box & band) == box ? cv::Rect() : box);
    }
  }
}

}  // namespace
