/*
 * Tests the two directions between an image of one byte a pixel and a trail's row lists:
 * compressData appends one list for each row with ink, and unCompressData paints such lists back
 * in the trail's pen colour. A list holds the row number, then the first and last column of each
 * run, both included, so its length is odd. Results are compared as whole lists or pixel blocks,
 * and refusals are read from the captured log.
 */
#include "tools/compressData.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <vector>

#include "draw_line/cimage.h"
#include "support/test_support.h"

namespace {

using testsupport::FileLogCapture;

struct ImageDeleter {
  void operator()(CIMAGE* image) const { kelvoDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<CIMAGE, ImageDeleter>;

using RunList = std::vector<int16_t>;

// A white gray image with the given rows of bytes from its top.
ImagePtr imageOf(int width, int height, const std::vector<std::vector<unsigned char>>& rows) {
  ImagePtr image(kelvoCreateImage(width, height, 1, 255));
  for (size_t y = 0; y < rows.size(); ++y) {
    // Indexes by width, so it relies on the created image having no padding between rows. Pixels
    // that are not listed stay 255.
    for (size_t x = 0; x < rows[y].size(); ++x) image->p[y * width + x] = rows[y][x];
  }
  return image;
}

TEST(CompressDataTest, RunsOfEveryRow) {
  struct Case {
    const char* name;
    std::vector<unsigned char> row;
    RunList expected;  // without the row number
  };
  // Bytes below 255 count as ink, not only 0: the row ending in 254 is one run, 0 to 5.
  const Case cases[] = {
      {"two runs", {255, 255, 0, 0, 255, 0}, {2, 3, 5, 5}},
      {"first column", {0, 255, 255, 255, 255, 255}, {0, 0}},
      {"whole row", {1, 2, 3, 4, 5, 254}, {0, 5}},
      {"alternating", {0, 255, 0, 255, 0, 255}, {0, 0, 2, 2, 4, 4}},
  };
  for (const auto& c : cases) {
    // Row 0 is blank and row 2 stays white, so only row 1 gives a list; "two runs" becomes {1, 2,
    // 3, 5, 5}.
    ImagePtr image = imageOf(6, 3, {{255, 255, 255, 255, 255, 255}, c.row});
    TrailContainer trail;
    ASSERT_TRUE(compressData(image.get(), trail));
    RunList expected{1};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    ASSERT_EQ(trail.m_compressRows.size(), 1u) << c.name;
    EXPECT_EQ(trail.m_compressRows[0], expected) << c.name;
  }
}

TEST(CompressDataTest, RegionLimitsTheScan) {
  ImagePtr image = imageOf(8, 4, {{0, 0, 0, 255, 255, 255, 255, 255},
                                  {255, 255, 255, 255, 255, 255, 255, 255},
                                  {255, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 0, 0, 0, 0, 0, 0, 0}});
  TrailContainer trail;
  // Row 3 is all ink but lies below the region, row 1 is blank, and row 2's run 1..7 is cut to
  // 2..5.
  cv::Rect region(2, 0, 4, 3);  // columns 2..5, rows 0..2
  ASSERT_TRUE(compressData(image.get(), trail, &region));
  // A run cut by the region's left edge starts there.
  EXPECT_EQ(trail.m_compressRows, (std::vector<RunList>{{0, 2, 2}, {2, 2, 5}}));
}

TEST(CompressDataTest, RegionOutsideTheImageIsClipped) {
  ImagePtr image = imageOf(4, 2, {{255, 0, 0, 0}, {0, 255, 255, 255}});
  TrailContainer trail;
  cv::Rect region(-3, -3, 100, 100);
  ASSERT_TRUE(compressData(image.get(), trail, &region));
  EXPECT_EQ(trail.m_compressRows, (std::vector<RunList>{{0, 1, 3}, {1, 0, 0}}));
  cv::Rect away(10, 10, 5, 5);
  ASSERT_TRUE(compressData(image.get(), trail, &away));
  EXPECT_EQ(trail.m_compressRows.size(), 2u);
}

TEST(CompressDataTest, RowsFollowTheRowStep) {
  // A 4 x 2 view over a buffer with 6 bytes a row.
  std::vector<unsigned char> pixels{255, 0, 255, 255, 9, 9, 0, 255, 255, 0, 9, 9};
  // The 9s fill columns 4 and 5, past the width, and would show up as ink if they were scanned.
  // Row 1 starts at byte 6, so its 0s at bytes 6 and 9 are columns 0 and 3.
  CIMAGE image{4, 2, 6, pixels.data(), 1};
  TrailContainer trail;
  ASSERT_TRUE(compressData(&image, trail));
  EXPECT_EQ(trail.m_compressRows, (std::vector<RunList>{{0, 1, 1}, {1, 0, 0, 3, 3}}));
}

TEST(CompressDataTest, AppendsAfterEarlierLists) {
  ImagePtr image = imageOf(4, 1, {{0, 255, 255, 255}});
  TrailContainer trail;
  trail.m_compressRows.push_back({7, 1, 2});
  ASSERT_TRUE(compressData(image.get(), trail));
  EXPECT_EQ(trail.m_compressRows, (std::vector<RunList>{{7, 1, 2}, {0, 0, 0}}));
}

TEST(CompressDataTest, RefusesMissingImageAndUnknownType) {
  FileLogCapture capture;
  TrailContainer trail;
  EXPECT_FALSE(compressData(nullptr, trail));
  // An image without a pixel pointer is refused like a null one, which makes the two "bad cimage"
  // lines.
  CIMAGE noPixels{4, 4, 4, nullptr, 1};
  EXPECT_FALSE(compressData(&noPixels, trail));
  ImagePtr image = imageOf(4, 1, {{0, 0, 0, 0}});
  EXPECT_FALSE(compressData(image.get(), trail, nullptr, static_cast<COMPRESS_TYPE>(1)));
  EXPECT_TRUE(trail.m_compressRows.empty());
  EXPECT_EQ(capture.count("bad cimage"), 2);
  EXPECT_EQ(capture.count("bad compress type "), 1);
}

TEST(UnCompressDataTest, RoundTripRestoresTheInk) {
  ImagePtr source(kelvoCreateImage(40, 30, 1, 255));
  // The Mat only wraps source->p, so the drawing below writes into the source image itself.
  cv::Mat view(30, 40, CV_8UC1, source->p);
  cv::circle(view, cv::Point(20, 15), 9, cv::Scalar(0), 3);
  cv::line(view, cv::Point(0, 0), cv::Point(39, 29), cv::Scalar(0), 1);
  TrailContainer trail;
  ASSERT_TRUE(compressData(source.get(), trail));
  // The lists keep no pixel values, so the copy matches only because the ink was drawn as 0, the
  // pen colour set here.
  trail.penColor = 0;

  ImagePtr target(kelvoCreateImage(40, 30, 1, 255));
  EXPECT_EQ(unCompressData(target.get(), trail), 0);
  EXPECT_EQ(std::vector<unsigned char>(target->p, target->p + 1200),
            std::vector<unsigned char>(source->p, source->p + 1200));
}

TEST(UnCompressDataTest, MarkerColoursPaintOnlyLighterPixels) {
  struct Case {
    int colour;
    std::vector<unsigned char> expected;
  };
  const std::vector<unsigned char> row{20, 200, 81, 49, 255};
  const Case cases[] = {
      {81, {20, 81, 81, 49, 81}},
      {49, {20, 49, 49, 49, 49}},
      {100, {100, 100, 100, 100, 100}},
      {0, {0, 0, 0, 0, 0}},
  };
  // Colours 81 and 49 leave darker pixels alone, so 20 stays 20, while 100 overwrites it and makes
  // it lighter.
  for (const auto& c : cases) {
    ImagePtr image = imageOf(5, 1, {row});
    TrailContainer trail;
    trail.penColor = c.colour;
    trail.m_compressRows.push_back({0, 0, 4});
    EXPECT_EQ(unCompressData(image.get(), trail), 0);
    EXPECT_EQ(std::vector<unsigned char>(image->p, image->p + 5), c.expected) << c.colour;
  }
}

TEST(UnCompressDataTest, PixelsOutsideTheImageAreSkipped) {
  ImagePtr image(kelvoCreateImage(6, 3, 1, 255));
  TrailContainer trail;
  trail.penColor = 0;
  // Row 1's runs are cut to columns 0..1 and 4..5; rows 3 and -1 do not exist, and {2} has no run
  // to paint.
  trail.m_compressRows = {{1, -4, 1, 4, 40}, {3, 0, 5}, {-1, 0, 5}, {2}};
  EXPECT_EQ(unCompressData(image.get(), trail), 0);
  std::vector<unsigned char> expected(18, 255);
  for (int x : {0, 1, 4, 5}) expected[6 + x] = 0;
  EXPECT_EQ(std::vector<unsigned char>(image->p, image->p + 18), expected);
}

TEST(UnCompressDataTest, EvenListsAreSkippedAndLoggedTenTimesPerColourBranch) {
  FileLogCapture capture;
  ImagePtr image(kelvoCreateImage(6, 2, 1, 255));
  TrailContainer trail;
  // The first list has four entries, a row and three columns, so its last run has no end and the
  // whole list is skipped.
  trail.m_compressRows = {{0, 1, 2, 3}, {1, 0, 5}};
  trail.penColor = 81;
  for (int i = 0; i < 12; ++i) unCompressData(image.get(), trail);
  EXPECT_EQ(capture.count("bad size"), 10);
  trail.penColor = 0;
  for (int i = 0; i < 12; ++i) unCompressData(image.get(), trail);
  EXPECT_EQ(capture.count("bad size"), 20);
  // Row 0 untouched, row 1 painted.
  std::vector<unsigned char> expected{255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(image->p, image->p + 12), expected);
}

TEST(UnCompressDataTest, MissingImageIsLogged) {
  FileLogCapture capture;
  TrailContainer trail;
  trail.m_compressRows = {{0, 0, 0}};
  // The return value is 0 here as well, so only the log line tells of the failure.
  EXPECT_EQ(unCompressData(nullptr, trail), 0);
  EXPECT_EQ(capture.count("bad cimage"), 1);
}

}  // namespace
