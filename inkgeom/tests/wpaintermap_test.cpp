// The painter's mapping of its bit image into one or two destinations.
#include <gtest/gtest.h>

#include <random>

#include "draw_line/wpainter.h"
#include "support/test_support.h"

namespace {

// The fixture holds a white page of 64 by 40 pixels and a painter whose bit image is mapped onto
// it. A destination pixel stands for 4 by 4 bits, so one byte of the bit image covers two pixels
// side by side. The page begins 32 bytes and 128 rows into the bit image, and the helpers add this
// margin.
class PainterMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    dst_ = cv::Mat(40, 64, CV_8UC1, cv::Scalar(255));
    painter_.setImage2paint(dst_);
    painter_.m_liveMode = false;
  }
  cv::Mat& bits() { return painter_.imageForGetSingleTrailC; }
  // Sets c bits of the block of destination pixel (x, y).
  void setCoverage(int x, int y, int c) {
    // Bits are filled row by row, four to a row. For pixel (3, 5) and c = 16 these are rows 148 to
    // 151 of byte 33, lower half, since x is odd. The count must not exceed 16, or the bits would
    // run into the pixel below.
    for (int i = 0; i < c; ++i) {
      const int row = 128 + 4 * y + i / 4;
      const int bit = (x % 2) * 4 + i % 4;
      bits().at<uint8_t>(row, 32 + x / 2) |= static_cast<uint8_t>(0x80 >> bit);
    }
  }
  // Maps w bytes (2w pixels) by h rows of destination pixels from (2 * bx, y).
  void map(int bx, int y, int w, int h, int colour, int penType, bool colorOn = true) {
    // The source rectangle counts bytes across and bit rows down, the destination counts pixels,
    // hence the factors 2 and 4 between them. The final false keeps the bits, so a test can map
    // them again.
    cv::Rect src(32 + bx, 128 + 4 * y, w, 4 * h);
    painter_.resizeAndClear4X4bitImage1_4("t", bits(), src, dst_, cv::Rect(2 * bx, y, 2 * w, h), colour, penType,
                                          colorOn, false);
  }
  int at(int x, int y) const { return dst_.at<uint8_t>(y, x); }

  wd::wPainter painter_;
  cv::Mat dst_;
};

TEST_F(PainterMapping, ThresholdIsInclusiveInBlockStretchOnly) {
  setCoverage(0, 0, 9);   // block stretch (bytes 0..15 of a 17-byte view)
  setCoverage(32, 0, 9);  // tail stretch
  setCoverage(34, 0, 10);
  painter_.m_liveMode = true;
  // Of 18 bytes the first 16 form a block, pixels 0 to 31, and the other two the tail, pixels 32
  // to 35. A coverage of 9 inks in the block but not in the tail, where 10 is needed.
  map(0, 0, 18, 1, 40, 0);
  EXPECT_EQ(at(0, 0), 40);
  EXPECT_EQ(at(32, 0), 255);
  EXPECT_EQ(at(34, 0), 40);
}

TEST_F(PainterMapping, MarkerModeThreeOverWhite) {
  for (int c = 0; c <= 16; ++c) setCoverage(c, 0, c);
  for (int c = 0; c <= 16; ++c) setCoverage(32 + c % 2, 1 + c / 2, c);
  map(0, 0, 16, 1, 100, 11);
  // In the block the ink darkens with the coverage: for c = 8, 155 * 8 >> 4 is 77, which gives
  // 178, and a full 16 gives the colour 100 itself.
  for (int c = 0; c <= 16; ++c) EXPECT_EQ(at(c, 0), 255 - (155 * c >> 4)) << c;
  // A view one byte wide has no block at all, so the tail rule applies to each pixel: flat colour
  // above the threshold and nothing below it.
  map(16, 1, 1, 9, 100, 11);
  for (int c = 0; c <= 16; ++c) EXPECT_EQ(at(32 + c % 2, 1 + c / 2), c > 9 ? 100 : 255) << c;
}

TEST_F(PainterMapping, HalftoneCodesFollowTheParityRules) {
  struct Case {
    int colour, penType, x, y, expect;
  };
  // Colour -102 is black where x and y are both odd, and -101 where their sum is even. On the
  // other pixels pens 5 and 11 keep the old value, here 77, while pen 0 writes white.
  const Case cases[] = {
      {-102, 0, 3, 5, 0}, {-102, 0, 3, 4, 255}, {-102, 0, 2, 5, 255}, {-102, 5, 3, 4, 77}, {-102, 11, 2, 5, 77},
      {-101, 0, 2, 4, 0}, {-101, 0, 2, 5, 255}, {-101, 11, 2, 5, 77}, {-101, 11, 3, 5, 0},
  };
  for (bool tail : {false, true}) {
    for (const Case& c : cases) {
      dst_.setTo(77);
      bits().setTo(0);
      // Moving by 32 keeps the parity of x, so the same expectations hold in the tail.
      const int x = tail ? c.x + 32 : c.x;  // 18-byte views put pixels 32..35 in the tail stretch
      setCoverage(x, c.y, 16);
      map(0, 0, 18, 8, c.colour, c.penType);
      EXPECT_EQ(at(x, c.y), c.expect) << c.colour << " pen " << c.penType << " at " << x << "," << c.y;
    }
  }
}

// Reference of the one-destination colour tables, pixel by pixel.
int oneDestRule(int mode, int k, int pen, bool block, int c, int old, int x, int y, int t) {
  const bool marker = pen == 5 || pen == 11;
  const bool inked = block ? c >= t : c > t;
  switch (mode) {
    case 0:
      if (!inked) return old;
      if (k >= 0) return k;
      {
        const bool black = k == -101 ? (x + y) % 2 == 0 : x % 2 == 1 && y % 2 == 1;
        return black ? 0 : (marker ? old : 255);
      }
    case 1:
      // Sixteenths of ink and of the old value are added: colour 0 with c = 8 over white gives 255
      // * 8 >> 4 = 127.
      return (k * c + old * (16 - c)) >> 4;
    default:
      // The block takes the darker of the old value and the blended ink, so drawing over darker
      // content does not lighten it. The tail line below keeps this rule by writing k only where
      // the old value is greater.
      if (block) return std::min(old, 255 - (((255 - k) * c) >> 4));
      return c > t && old > k ? k : old;
  }
}

TEST_F(PainterMapping, OneDestinationFollowsTheTablesOnRandomImages) {
  std::mt19937 rng(5);
  const int colours[] = {0, 40, 100, 253, 254, -101, -102};
  const int pens[] = {0, 5, 11, 12};
  for (int n = 0; n < 200; ++n) {
    const int k = colours[rng() % 7], pen = pens[rng() % 4];
    painter_.m_liveMode = rng() % 2 == 0;
    painter_.m_coverThreshold = 1 + static_cast<int>(rng() % 12);
    for (int y = 128; y < bits().rows - 128; ++y)
      for (int x = 32; x < bits().cols - 32; ++x) bits().at<uint8_t>(y, x) = static_cast<uint8_t>(rng() & rng());
    for (int y = 0; y < dst_.rows; ++y)
      for (int x = 0; x < dst_.cols; ++x) dst_.at<uint8_t>(y, x) = static_cast<uint8_t>(rng());
    // The expectation needs the page and the bits as they were before the mapping, so both are
    // copied first.
    const cv::Mat before = dst_.clone(), bitsBefore = bits().clone();
    const int w = 1 + static_cast<int>(rng() % 32), h = 1 + static_cast<int>(rng() % 40);
    // The ranges keep the rectangle inside the page: at most 32 bytes, which is 64 pixels, and 40
    // rows.
    const int bx = static_cast<int>(rng() % (33 - w)), y0 = static_cast<int>(rng() % (41 - h));
    map(bx, y0, w, h, k, pen);
    // The mode is asked from the painter itself. The test thus checks what each mode writes, not
    // which mode is chosen.
    const int mode = painter_.getColorBlendMode(pen, k);
    for (int y = 0; y < dst_.rows; ++y)
      for (int x = 0; x < dst_.cols; ++x) {
        const bool inside = x >= 2 * bx && x < 2 * (bx + w) && y >= y0 && y < y0 + h;
        int expect = before.at<uint8_t>(y, x);
        if (inside) {
          int c = 0;
          for (int i = 0; i < 4; ++i) {
            const uint8_t b = bitsBefore.at<uint8_t>(128 + 4 * y + i, 32 + x / 2);
            c += __builtin_popcount(x % 2 == 0 ? b >> 4 : b & 0x0F);
          }
          // Only whole groups of 16 bytes count as block. For w = 20 these are the first 32 pixels
          // of the view, and the remaining 8 belong to the tail.
          const bool block = x - 2 * bx < 2 * 16 * (w / 16);
          expect = oneDestRule(mode, k, pen, block, c, expect, x, y, painter_.m_coverThreshold);
        }
        ASSERT_EQ(at(x, y), expect) << "case " << n << " mode " << mode << " colour " << k << " at " << x << "," << y;
      }
  }
}

TEST_F(PainterMapping, TwoDestinationsShowTheHalftoneAndKeepAFlatGray) {
  cv::Mat page(40, 64, CV_8UC1, cv::Scalar(255));
  setCoverage(3, 5, 16);
  setCoverage(2, 5, 16);
  cv::Rect src(32, 128, 16, 160);
  // The first destination gets the pattern of -102, black at (3, 5) and white at (2, 5), while the
  // second gets the flat value 192 at both pixels.
  painter_.resize2AndClear4X4bitImage1_4("t", bits(), src, dst_, page, cv::Rect(0, 0, 32, 40), -102, 192, 0, true,
                                         false);
  EXPECT_EQ(at(3, 5), 0);
  EXPECT_EQ(at(2, 5), 255);
  EXPECT_EQ(page.at<uint8_t>(5, 3), 192);
  EXPECT_EQ(page.at<uint8_t>(5, 2), 192);
  // Gray mapping writes only the first destination.
  page.setTo(255);
  src = cv::Rect(32, 128, 16, 160);
  painter_.resize2AndClear4X4bitImage1_4("t", bits(), src, dst_, page, cv::Rect(0, 0, 32, 40), 0, 0, 0, false, false);
  // A full coverage of 16 is written as 240, whatever the pixel held before.
  EXPECT_EQ(at(3, 5), 240);
  EXPECT_EQ(cv::countNonZero(page != 255), 0);
  // Mode 1: the tail stretch writes only the first destination.
  dst_.setTo(255);
  bits().setTo(0);
  setCoverage(0, 0, 8);
  setCoverage(32, 0, 8);
  // 17 bytes leave a single byte, pixels 32 and 33, to the tail.
  src = cv::Rect(32, 128, 17, 4);
  painter_.resize2AndClear4X4bitImage1_4("t", bits(), src, dst_, page, cv::Rect(0, 0, 34, 1), 0, 0, 0, true, false);
  EXPECT_EQ(at(0, 0), 127);
  EXPECT_EQ(at(32, 0), 127);
  EXPECT_EQ(page.at<uint8_t>(0, 0), 127);
  EXPECT_EQ(page.at<uint8_t>(0, 32), 255);
}

TEST_F(PainterMapping, BadGeometryAndRectanglesLogAndWriteNothing) {
  testsupport::FileLogCapture logs;
  setCoverage(0, 0, 16);
  const cv::Mat before = dst_.clone();
  cv::Rect src(32, 128, 4, 4);
  // Each of the three calls fails for its own reason: a rectangle that starts outside the page, 4
  // source bytes that need 8 pixels but get 7, and a second destination of 3 by 3 that cannot hold
  // the rectangle.
  painter_.resizeAndClear4X4bitImage1_4("N", bits(), src, dst_, cv::Rect(100, 100, 8, 1), 0, 0, true, true);
  EXPECT_TRUE(logs.contains("NimageDst.cols64imageDst.cols  64imageDst.rows40rectDstTmp [8 x 1 from (100, 100)]"));
  src = cv::Rect(32, 128, 4, 4);
  painter_.resizeAndClear4X4bitImage1_4("N", bits(), src, dst_, cv::Rect(0, 0, 7, 1), 0, 0, true, true);
  EXPECT_TRUE(logs.contains("NimageSrcRoi.size()[4 x 4]imageDst.size [7 x 1]"));
  cv::Mat other(40, 64, CV_8UC1, cv::Scalar(255)), small(3, 3, CV_8UC1);
  src = cv::Rect(32, 128, 4, 4);
  painter_.resize2AndClear4X4bitImage1_4("N", bits(), src, dst_, small, cv::Rect(0, 0, 8, 1), 0, 0, 0, true, true);
  EXPECT_TRUE(logs.contains("NimageCastRoi [0 x 0]imageDst.cols8"));
  EXPECT_EQ(cv::countNonZero(dst_ != before), 0);
  // All three calls asked for clearing, but a refused mapping must leave the bits in place as well
  // as the page.
  EXPECT_NE(bits().at<uint8_t>(128, 32), 0) << "nothing cleared";
}

TEST_F(PainterMapping, ClearSwitchEmptiesTheMappedBand) {
  setCoverage(10, 10, 16);
  setCoverage(63, 39, 16);
  cv::Rect src(32 + 5, 128 + 40, 1, 4);
  painter_.resizeAndClear4X4bitImage1_4("t", bits(), src, dst_, cv::Rect(10, 10, 2, 1), 0, 0, true, true);
  EXPECT_EQ(at(10, 10), 0);
  // Clearing reaches beyond the single mapped byte: rows 40 to 172 are empty over 96 bytes,
  // although only rows 168 to 171 were mapped. The second block, at rows 284 to 287, lies outside
  // the part checked here.
  EXPECT_EQ(cv::countNonZero(bits()(cv::Rect(0, 40, 96, 133))), 0);
}

}  // namespace
