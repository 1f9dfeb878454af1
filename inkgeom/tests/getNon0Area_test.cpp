/*
 * Checks getMatNone0Area, which returns the bounding rectangle of the pixels that differ from the
 * upper left one, or the whole image when none differs. Each test builds a small cv::Mat and
 * compares the rectangle, and some also count the log lines the call wrote. The fixture turns log
 * capture on before a test and off after it, which those counts depend on.
 */
#include "tools/getNon0Area.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include "support/test_support.h"

namespace {

using testsupport::androidLogCount;
using testsupport::FileLogCapture;

class GetMatNone0AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::logSetEcho(false);
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
};

TEST_F(GetMatNone0AreaTest, GrayImages) {
  struct Case {
    const char* name;
    std::vector<cv::Point> marks;
    cv::Rect expected;
  };
  // Width and height include both edge pixels: marks at (3, 9) and (15, 2) span columns 3 to 15
  // and rows 2 to 9, hence {3, 2, 13, 8}.
  const Case cases[] = {
      {"one pixel", {{4, 7}}, {4, 7, 1, 1}},
      {"uniform", {}, {0, 0, 20, 12}},
      {"two pixels", {{3, 9}, {15, 2}}, {3, 2, 13, 8}},
      {"corners", {{19, 11}, {1, 0}}, {1, 0, 19, 12}},
  };
  for (const auto& c : cases) {
    cv::Mat image(12, 20, CV_8UC1, cv::Scalar(255));
    for (const auto& m : c.marks) image.at<unsigned char>(m) = 0;
    EXPECT_EQ(getMatNone0Area(image), c.expected) << c.name;
  }
  EXPECT_EQ(androidLogCount("rect  is 4, 7 ,1, 1 "), 1);
  EXPECT_EQ(androidLogCount("rect  is 0, 0 ,20, 12 "), 1);
}

TEST_F(GetMatNone0AreaTest, BackgroundIsTheUpperLeftPixel) {
  cv::Mat image(10, 10, CV_8UC1, cv::Scalar(255));
  image.at<unsigned char>(0, 0) = 0;
  // Every other pixel differs from the black corner.
  EXPECT_EQ(getMatNone0Area(image), cv::Rect(0, 0, 10, 10));
  cv::Mat dark(10, 10, CV_8UC1, cv::Scalar(30));
  // With two integers at() takes the row first, so this mark is x 2, y 6.
  dark.at<unsigned char>(6, 2) = 31;
  EXPECT_EQ(getMatNone0Area(dark), cv::Rect(2, 6, 1, 1));
}

TEST_F(GetMatNone0AreaTest, FourChannelPixelsCompareAllBytes) {
  cv::Mat image(8, 9, CV_8UC4, cv::Scalar(255, 255, 255, 0));
  image.at<cv::Vec4b>(5, 6) = cv::Vec4b(255, 255, 255, 1);  // alpha only
  image.at<cv::Vec4b>(2, 3) = cv::Vec4b(254, 255, 255, 0);  // first byte only
  EXPECT_EQ(getMatNone0Area(image), cv::Rect(3, 2, 4, 4));
}

TEST_F(GetMatNone0AreaTest, ViewsOfLargerImagesAreScannedInTheirBounds) {
  cv::Mat big(40, 40, CV_8UC1, cv::Scalar(255));
  big.at<unsigned char>(0, 0) = 0;    // outside the view
  big.at<unsigned char>(15, 12) = 0;  // (2, 5) inside the view
  cv::Mat view = big(cv::Rect(10, 10, 20, 20));
  // Rows of such a view have gaps between them in memory, so a scan that ran straight through the
  // data would read pixels outside the view.
  ASSERT_FALSE(view.isContinuous());
  EXPECT_EQ(getMatNone0Area(view), cv::Rect(2, 5, 1, 1));
}

TEST_F(GetMatNone0AreaTest, EmptyImage) {
  EXPECT_EQ(getMatNone0Area(cv::Mat()), cv::Rect(0, 0, 10, 10));
  EXPECT_EQ(androidLogCount("empty src, please check. return cv::Rect(0,0,10,10);"), 1);
}

TEST_F(GetMatNone0AreaTest, OtherChannelCountsGiveTheWholeImage) {
  FileLogCapture capture;
  cv::Mat image(6, 7, CV_8UC3, cv::Scalar(255, 255, 255));
  image.at<cv::Vec3b>(3, 3) = cv::Vec3b(0, 0, 0);
  EXPECT_EQ(getMatNone0Area(image), cv::Rect(0, 0, 7, 6));
  EXPECT_EQ(androidLogCount("bad image channels "), 1);
  EXPECT_EQ(capture.count("bad image channels "), 1);
  EXPECT_EQ(androidLogCount("rect  is"), 0);
}

}  // namespace
