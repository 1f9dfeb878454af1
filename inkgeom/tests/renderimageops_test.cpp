/*
 * Checks the pixel helpers on small matrices whose results can be worked out by hand, then runs
 * the OR and the two-rectangle minimum against plain loops on random bytes. Both of these change a
 * matrix in place, so the random test clones its inputs and computes expected pixels from the
 * originals. Much of the checking concerns columns a 16-wide block does not cover, and sizes or
 * rectangles that do not fit.
 */
#include "draw_line/renderimageops.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "support/random_bytes.h"
#include "support/test_support.h"
#include "tools/pagerange.h"

namespace {

using testsupport::randomBytes;

// The OR covers whole blocks of 16 columns only: 15 columns hold none, and 40 hold two, so columns
// 32 to 39 keep their zeros.
TEST(RenderHelpers, BitwiseOrLeavesTheLastPartialBlock) {
  cv::Mat t15(2, 15, CV_8UC1, cv::Scalar(0)), s15(2, 15, CV_8UC1, cv::Scalar(3));
  bitwiseOr(t15, s15);
  EXPECT_EQ(cv::countNonZero(t15), 0);
  cv::Mat t40(2, 40, CV_8UC1, cv::Scalar(0)), s40(2, 40, CV_8UC1, cv::Scalar(3));
  bitwiseOr(t40, s40);
  EXPECT_EQ(cv::countNonZero(t40(cv::Rect(0, 0, 32, 2)) != 3), 0);
  EXPECT_EQ(cv::countNonZero(t40(cv::Rect(32, 0, 8, 2))), 0);
  cv::Mat other(2, 41, CV_8UC1, cv::Scalar(3));
  bitwiseOr(t15, other);
  EXPECT_EQ(cv::countNonZero(t15), 0);
}

// Columns are halved and rows multiplied by 4: x 3 becomes 1, width 5 becomes 2, y 2 becomes 8 and
// height 1 becomes 4. Flag 1 turns into -1 and flag 0 into 1, while coorOrigin passes through.
TEST(RenderHelpers, MapRectTo4bit) {
  FlagRect a{3, 2, 5, 1, 1, 7}, b{3, 2, 5, 1, 0, 0};
  const auto out = mapRectTo4bit({a, b});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 1);
  EXPECT_EQ(out[0].y, 8);
  EXPECT_EQ(out[0].width, 2);
  EXPECT_EQ(out[0].height, 4);
  EXPECT_EQ(out[0].flag, -1);
  EXPECT_EQ(out[0].coorOrigin, 7);
  EXPECT_EQ(out[1].flag, 1);
}

// Stored write-disable areas of a damaged note: their rows in the bit image
// are held to the page range.
TEST(RenderHelpers, MapRectTo4bitHoldsStoredAreasToThePageRange) {
  // Halving cannot overflow, so x and width stay INT_MAX / 2, but four times these rows would not
  // fit an int.
  const auto out = mapRectTo4bit({FlagRect{INT_MAX, INT_MIN, INT_MAX, INT_MAX, 0, 0}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, INT_MAX / 2);
  EXPECT_EQ(out[0].y, -kPageCoordinateLimit);
  EXPECT_EQ(out[0].width, INT_MAX / 2);
  EXPECT_EQ(out[0].height, kPageCoordinateLimit);
}

TEST(RenderHelpers, ResizeImage1_4AndBitImage2ByteImage) {
  cv::Mat gray(9, 10, CV_8UC1, cv::Scalar(0));
  gray(cv::Rect(0, 0, 4, 4)).setTo(200);
  gray.at<uint8_t>(4, 4) = 126;
  gray.at<uint8_t>(4, 5) = 125;
  // Nine rows and ten columns give 2 by 2, the remainder being dropped. The result is not the
  // block mean, since sixteen pixels of 200 give 255.
  const cv::Mat q = resizeImage1_4(gray);
  ASSERT_EQ(q.size(), cv::Size(2, 2));
  EXPECT_EQ(q.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(q.at<uint8_t>(1, 1), 16);
  EXPECT_EQ(q.at<uint8_t>(0, 1), 0);
  // Three rows do not fill one 4 by 4 block, so the result is empty.
  EXPECT_TRUE(resizeImage1_4(cv::Mat(3, 10, CV_8UC1)).empty());

  cv::Mat packed(1, 2, CV_8UC1, cv::Scalar(0));
  // Set bits become 0 and clear bits nonzero: two set bits among 16 leave 14 nonzero bytes.
  packed.at<uint8_t>(0, 0) = 0x81;
  const cv::Mat bytes = bitImage2ByteImage(packed);
  ASSERT_EQ(bytes.size(), cv::Size(16, 1));
  EXPECT_EQ(bytes.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(bytes.at<uint8_t>(0, 7), 0);
  EXPECT_EQ(cv::countNonZero(bytes), 14);
  EXPECT_TRUE(bitImage2ByteImage(cv::Mat()).empty());
}

TEST(RenderHelpers, Map2dstMatOnlyLogs) {
  testsupport::FileLogCapture logs;
  cv::Mat src(8, 4, CV_8UC1), dst(2, 8, CV_8UC1, cv::Scalar(1));
  // The sizes fit when the destination has a quarter of the source rows and twice its columns: 8
  // by 4 goes into 2 by 8. Three rows do not fit, so that call logs both sizes, width first, and
  // writes nothing.
  map2dstMat(src, dst, 0, 0, false);
  EXPECT_FALSE(logs.contains("imageSrcRoi.size()"));
  cv::Mat bad(3, 8, CV_8UC1, cv::Scalar(1));
  map2dstMat(src, bad, 0, 0, false);
  EXPECT_TRUE(logs.contains("imageSrcRoi.size()[4 x 8]imageDst.size [8 x 3]"));
  EXPECT_EQ(cv::countNonZero(bad != 1), 0);
}

TEST(RenderHelpers, GrayMinOneRectangle) {
  cv::Mat a(4, 16, CV_8UC1, cv::Scalar(10)), b(4, 16, CV_8UC1, cv::Scalar(50));
  // The return value 1 does not mean that pixels changed.
  EXPECT_EQ(get2GrayMatMinVal(a, b, cv::Rect(0, 0, 4, 4)), 1);
  EXPECT_EQ(cv::countNonZero(b != 50), 0) << "16 columns are left alone";

  cv::Mat a2(4, 64, CV_8UC1, cv::Scalar(10)), b2(4, 64, CV_8UC1, cv::Scalar(50));
  // The rectangle covers columns 20 to 29, but the whole block is written, so columns 14 to 19
  // outside it change too.
  EXPECT_EQ(get2GrayMatMinVal(a2, b2, cv::Rect(20, 1, 10, 2)), 1);
  // One block, placed to end at 30: columns 14..29 of rows 1 and 2.
  EXPECT_EQ(b2.at<uint8_t>(1, 14), 10);
  EXPECT_EQ(b2.at<uint8_t>(1, 29), 10);
  EXPECT_EQ(b2.at<uint8_t>(1, 13), 50);
  EXPECT_EQ(b2.at<uint8_t>(1, 30), 50);
  EXPECT_EQ(b2.at<uint8_t>(0, 20), 50);
  EXPECT_EQ(b2.at<uint8_t>(3, 20), 50);
  // Columns 60 to 69 run past the 64 available, and below the matrices differ in width; both calls
  // return 0.
  EXPECT_EQ(get2GrayMatMinVal(a2, b2, cv::Rect(60, 0, 10, 1)), 0);
  cv::Mat c(4, 63, CV_8UC1);
  EXPECT_EQ(get2GrayMatMinVal(a2, c, cv::Rect(0, 0, 1, 1)), 0);
}

TEST(RenderHelpers, GrayMinTwoRectangles) {
  cv::Mat a(10, 40, CV_8UC1, cv::Scalar(10)), b(10, 40, CV_8UC1, cv::Scalar(50));
  // This form writes exactly the rectangle, 20 * 3 = 60 pixels, including the 4 columns beyond the
  // first block.
  EXPECT_EQ(get2GrayMatMinVal(a, cv::Rect(0, 0, 20, 3), b, cv::Rect(5, 5, 20, 3)), 1);
  EXPECT_EQ(cv::countNonZero(b(cv::Rect(5, 5, 20, 3)) != 10), 0);
  EXPECT_EQ(cv::countNonZero(b == 10), 60);
  EXPECT_EQ(get2GrayMatMinVal(a, cv::Rect(0, 0, 20, 3), b, cv::Rect(30, 5, 20, 3)), 0);
}

// The vector helpers against plain loops on random bytes.
TEST(RenderHelpers, VectorHelpersEqualTheirScalarTwins) {
  std::mt19937 rng(9);
  for (int n = 0; n < 50; ++n) {
    const int cols = 1 + static_cast<int>(rng() % 70), rows = 1 + static_cast<int>(rng() % 5);
    const cv::Mat a = randomBytes(rows, cols, 40 + n), b = randomBytes(rows, cols, 90 + n);
    cv::Mat t = a.clone();
    bitwiseOr(t, b);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        // With 70 columns the OR reaches column 63, as 16 * (70 / 16) is 64.
        const uint8_t expect = x < 16 * (cols / 16) ? a.at<uint8_t>(y, x) | b.at<uint8_t>(y, x) : a.at<uint8_t>(y, x);
        ASSERT_EQ(t.at<uint8_t>(y, x), expect);
      }
    const cv::Rect ra(static_cast<int>(rng() % cols), 0, 0, rows);
    // The width stops at the right edge, so both rectangles stay inside their matrices. It can be
    // 0, for which the helper must return 0.
    const int w = static_cast<int>(rng() % (cols - ra.x + 1));
    cv::Mat m = b.clone();
    ASSERT_EQ(get2GrayMatMinVal(a, cv::Rect(0, 0, w, rows), m, cv::Rect(ra.x, 0, w, rows)), w > 0 ? 1 : 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        uint8_t expect = b.at<uint8_t>(y, x);
        // Matrices of 16 columns or fewer stay unchanged even though the call returns 1. Otherwise
        // column x is paired with column x - ra.x of the first matrix, whose rectangle starts at
        // 0.
        if (cols > 16 && w > 0 && x >= ra.x && x < ra.x + w) expect = std::min(expect, a.at<uint8_t>(y, x - ra.x));
        ASSERT_EQ(m.at<uint8_t>(y, x), expect) << cols << " " << ra.x << " " << w;
      }
  }
}

}  // namespace
