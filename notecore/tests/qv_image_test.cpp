// The image unit without Java: colour tables, bitmap pixels, composition,
// type conversions, PNG strings, colour and layer tests, rotation and the
// copies into layer images.
#include "qv_basic/qv_image.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>

#include "antialising/antialising.h"
#include "qv_basic/qv_utility.h"
#include "support/test_support.h"

namespace {

using Bgra = cv::Vec4b;

// Every gray value once, 16 x 16.
cv::Mat allGrays() {
  // Gray g sits at row g / 16, column g % 16, so 157 is at row 9, column 13. The reader below
  // relies on this layout.
  cv::Mat gray(16, 16, CV_8UC1);
  for (int g = 0; g < 256; ++g) gray.at<uint8_t>(g / 16, g % 16) = static_cast<uint8_t>(g);
  return gray;
}

// Finds the pixel that came from gray g. It fits only four-channel images converted from the 16 x
// 16 picture above, because the row and column are worked out from g alone.
Bgra at(const cv::Mat& bgra, int g) { return bgra.at<Bgra>(g / 16, g % 16); }

// One gray value and the pixel each conversion must give for it. The four numbers stand in
// OpenCV's order blue, green, red, alpha, so {255, 0, 0, 98} is blue ink and {0, 0, 255, 98} is
// red.
struct TableCase {
  int gray;
  Bgra note, blackMark, blueMark, redMark, style;
};

// The rows take both ends of the range and the values where a table changes its rule. Most note
// and mark grays become ink with alpha 255 - g: gray 100 gives alpha 155. Grays 157, 158, 201 and
// 202 stay opaque grays in the note table but turn into ink with alpha 98, 97, 54 and 53 in the
// mark tables. Gray 254 is opaque in each table, and 255 is fully transparent except in the style
// table.
TEST(GrayToColour, TablesGiveTheStatedColours) {
  const TableCase cases[] = {
      {0, {1, 1, 1, 255}, {1, 1, 1, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {1, 1, 1, 255}},
      {1, {1, 1, 1, 255}, {1, 1, 1, 255}, {255, 0, 0, 254}, {0, 0, 255, 254}, {1, 1, 1, 255}},
      {2, {0, 0, 0, 253}, {0, 0, 0, 253}, {255, 0, 0, 253}, {0, 0, 255, 253}, {2, 2, 2, 255}},
      {100, {0, 0, 0, 155}, {0, 0, 0, 155}, {255, 0, 0, 155}, {0, 0, 255, 155}, {100, 100, 100, 255}},
      {157, {157, 157, 157, 255}, {0, 0, 0, 98}, {255, 0, 0, 98}, {0, 0, 255, 98}, {157, 157, 157, 255}},
      {158, {158, 158, 158, 255}, {0, 0, 0, 97}, {255, 0, 0, 97}, {0, 0, 255, 97}, {158, 158, 158, 255}},
      {201, {201, 201, 201, 255}, {0, 0, 0, 54}, {255, 0, 0, 54}, {0, 0, 255, 54}, {201, 201, 201, 255}},
      {202, {202, 202, 202, 255}, {0, 0, 0, 53}, {255, 0, 0, 53}, {0, 0, 255, 53}, {202, 202, 202, 255}},
      {253, {0, 0, 0, 2}, {0, 0, 0, 2}, {255, 0, 0, 2}, {0, 0, 255, 2}, {253, 253, 253, 255}},
      {254, {254, 254, 254, 255}, {254, 254, 254, 255}, {254, 254, 254, 255}, {254, 254, 254, 255},
       {254, 254, 254, 255}},
      {255, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}},
  };
  const cv::Mat gray = allGrays();
  const cv::Mat note = gray_to_bgra_note(gray);
  // The second argument picks the ink of the mark: -1 is black, 0 is blue and 1 is red.
  const cv::Mat black = gray_to_bgra_mark(gray, -1);
  const cv::Mat blue = gray_to_bgra_mark(gray, 0);
  const cv::Mat red = gray_to_bgra_mark(gray, 1);
  const cv::Mat style = gray_to_bgra_style(gray);
  // The trace adds the gray value to a failure message, since the five comparisons look alike for
  // each row.
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.gray);
    EXPECT_EQ(c.note, at(note, c.gray));
    EXPECT_EQ(c.blackMark, at(black, c.gray));
    EXPECT_EQ(c.blueMark, at(blue, c.gray));
    EXPECT_EQ(c.redMark, at(red, c.gray));
    EXPECT_EQ(c.style, at(style, c.gray));
  }
}

TEST(GrayToColour, VectorFormEqualsTheTableForm) {
  // The width is chosen to be no multiple of a vector block. With 16 pixels a step, 62 steps cover
  // 992 pixels and leave 9, so the leftover pixels of a row are checked as well.
  cv::Mat gray(37, 1001, CV_8UC1);
  // The upper bound of randu is exclusive, so 256 is needed for 255 to occur.
  cv::randu(gray, 0, 256);
  const cv::Mat a = gray_to_bgra_note(gray);
  const cv::Mat b = gray_to_bgra_note_neon(gray);
  // The infinity norm is the largest difference of a single byte, so 0 means that the two results
  // are identical.
  EXPECT_EQ(0, cv::norm(a, b, cv::NORM_INF));
  // A view into a wider image (rows not contiguous) gives the same.
  cv::Mat wide(37, 1100, CV_8UC1, cv::Scalar(7));
  // Size and type of the view already match, so copyTo writes into the wide image and does not
  // allocate a new one. The view starts at column 50 and leaves 49 columns of gray 7 on its right;
  // code that walked on from row to row without the step would read those.
  gray.copyTo(wide(cv::Rect(50, 0, 1001, 37)));
  EXPECT_EQ(0, cv::norm(a, gray_to_bgra_note_neon(wide(cv::Rect(50, 0, 1001, 37))), cv::NORM_INF));
}

TEST(GrayToColour, RefusesImagesThatAreNotGray) {
  // The capture has to exist before the refused calls, as it counts the lines they write. Four
  // calls are refused below, one of them for an empty image, and each must log the same line once.
  testsupport::FileLogCapture log;
  const cv::Mat colour(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_TRUE(gray_to_bgra_note(colour).empty());
  EXPECT_TRUE(gray_to_bgra_note_neon(cv::Mat()).empty());
  EXPECT_TRUE(gray_to_bgra_style(colour).empty());
  // The filler value shows whether a refused call wrote to the caller's buffer before it gave up.
  std::vector<uint32_t> pixels(16, 0xDEADBEEF);
  EXPECT_FALSE(gray_to_pixels(colour, pixels.data(), 0));
  EXPECT_EQ(0xDEADBEEF, pixels[0]);
  EXPECT_EQ(4, log.count("Input image must be a non-empty grayscale image (CV_8UC1)"));
}

TEST(GrayToPixels, WritesRgbaBytesThroughTheTableOfTheFlag) {
  const cv::Mat gray = allGrays();
  for (int flag = 0; flag <= 4; ++flag) {
    SCOPED_TRACE(flag);
    std::vector<uint32_t> pixels(256);
    // No stride is passed, and the rows must then be packed: 16 pixels follow each other without a
    // gap. The loop below depends on it when it finds gray g at pixels[g].
    ASSERT_TRUE(gray_to_pixels(gray, pixels.data(), flag));
    const uint32_t* table = qv_gray_table(flag);
    for (int g = 0; g < 256; ++g) {
      // Copying into byte arrays compares the bytes as they lie in memory, which is what a bitmap
      // defines, and not the value of the 32-bit word. A table entry with the bytes 255, 0, 0, 254
      // must arrive as 0, 0, 255, 254.
      uint8_t bytes[4];
      std::memcpy(bytes, &pixels[g], 4);
      uint8_t want[4];
      std::memcpy(want, &table[g], 4);
      // Bitmap bytes red, green, blue, alpha of the table's blue, green, red, alpha.
      ASSERT_EQ(want[2], bytes[0]);
      ASSERT_EQ(want[1], bytes[1]);
      ASSERT_EQ(want[0], bytes[2]);
      ASSERT_EQ(want[3], bytes[3]);
    }
  }
}

TEST(GrayToPixels, UnknownFlagIsTheNoteTableWithAWarning) {
  testsupport::FileLogCapture log;
  const cv::Mat gray = allGrays();
  std::vector<uint32_t> a(256), b(256);
  ASSERT_TRUE(gray_to_pixels(gray, a.data(), 0));
  // An unknown flag is not an error: the call still succeeds and fills the buffer. The count of 1
  // also shows that flag 0 in the call before gives no warning.
  ASSERT_TRUE(gray_to_pixels(gray, b.data(), 9));
  EXPECT_EQ(a, b);
  EXPECT_EQ(1, log.count("Invalid convert_flag value, use NOTE"));
}

TEST(GrayToPixels, HonoursAPaddedStrideAndRefusesAShortOne) {
  testsupport::FileLogCapture log;
  cv::Mat gray(3, 5, CV_8UC1, cv::Scalar(0));
  // The stride is in bytes. A row has 5 pixels or 20 bytes, and the stride of 32 leaves 12 bytes,
  // three words, of padding after it.
  const size_t stride = 8 * 4;
  std::vector<uint32_t> pixels(3 * 8, 0x12345678);
  ASSERT_TRUE(gray_to_pixels(gray, pixels.data(), 0, stride));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Gray 0 becomes the note colour 1, 1, 1, 255, which reads as 0xFF010101 in a little-endian
      // word. The words in columns 5 to 7 belong to the padding and must keep their filler.
      EXPECT_EQ(c < 5 ? 0xFF010101u : 0x12345678u, pixels[r * 8 + c]) << r << "," << c;
    }
  }
  // 16 bytes are less than the 20 that a row needs.
  EXPECT_FALSE(gray_to_pixels(gray, pixels.data(), 0, 4 * 4));
  // 22 bytes would hold a row but are no whole number of 4-byte pixels, so the next row could not
  // start on a pixel.
  EXPECT_FALSE(gray_to_pixels(gray, pixels.data(), 0, 5 * 4 + 2));
  EXPECT_EQ(2, log.count("stride"));

  // The four-channel copy swaps blue and red too: 10, 20, 30, 40 comes out as 30, 20, 10, 40. With
  // a stride of 16 bytes for 3 pixels, out[3] is the padding word of the first row and stays 0.
  cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  std::vector<uint32_t> out(2 * 4, 0);
  ASSERT_TRUE(rgba_to_pixels(bgra, out.data(), 16));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.data());
  EXPECT_EQ(30, bytes[0]);
  EXPECT_EQ(20, bytes[1]);
  EXPECT_EQ(10, bytes[2]);
  EXPECT_EQ(40, bytes[3]);
  EXPECT_EQ(0u, out[3]);
  // A row needs 12 bytes here, so 8 is refused.
  EXPECT_FALSE(rgba_to_pixels(bgra, out.data(), 8));
}

TEST(Overlay, ComposesByAlphaOverTheCommonArea) {
  // The foreground is larger than the background on purpose: only the 50 x 50 pixels they share
  // may be composed, and a loop over the foreground's size would leave the background.
  cv::Mat fore(100, 100, CV_8UC4, cv::Scalar(200, 100, 0, 255));
  // Alpha 0 must leave the background pixel as it is, its own alpha of 10 included, even though
  // the foreground pixel has a colour.
  fore.at<Bgra>(1, 1) = Bgra(9, 9, 9, 0);
  fore.at<Bgra>(2, 2) = Bgra(100, 200, 50, 128);
  cv::Mat back(50, 50, CV_8UC4, cv::Scalar(0, 50, 250, 10));
  overlay_image_back(fore, back);
  EXPECT_EQ(Bgra(200, 100, 0, 255), back.at<Bgra>(0, 0));
  EXPECT_EQ(Bgra(0, 50, 250, 10), back.at<Bgra>(1, 1));
  // a = 128/255: 100a + 0 = 50.196 -> 50; 200a + 50(1-a) = 125.29 -> 125;
  // 50a + 250(1-a) = 149.6 -> 150; 255a + 10(1-a) = 132.98 -> 133.
  EXPECT_EQ(Bgra(50, 125, 150, 133), back.at<Bgra>(2, 2));

  // This form writes its result into the foreground. Row 60, column 60 lies outside the smaller
  // background and keeps its value. Row 10, column 10 lies inside, but an opaque foreground over a
  // fully transparent background gives the foreground again.
  cv::Mat fore2(100, 100, CV_8UC4, cv::Scalar(1, 2, 3, 255));
  cv::Mat back2(50, 50, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  overlay_image_fore(fore2, back2);
  EXPECT_EQ(Bgra(1, 2, 3, 255), fore2.at<Bgra>(60, 60));
  EXPECT_EQ(Bgra(1, 2, 3, 255), fore2.at<Bgra>(10, 10));
}

TEST(Overlay, RefusesEmptyAndOtherTypes) {
  testsupport::FileLogCapture log;
  cv::Mat fore(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat back(4, 4, CV_8UC4, cv::Scalar(5, 5, 5, 5));
  overlay_image_back(fore, back);
  overlay_image_fore(fore, back);
  // A default cv::Mat has the type CV_8UC1, so it would fail the type check too. The counts below
  // require the message about emptiness and no second one about the type, which fixes the order of
  // the two checks.
  cv::Mat empty;
  overlay_image_back(empty, back);
  EXPECT_EQ(Bgra(5, 5, 5, 5), back.at<Bgra>(0, 0));
  EXPECT_EQ(1, log.count("overlay_image_back only supports CV_8UC4 format"));
  EXPECT_EQ(1, log.count("overlay_image_fore only supports CV_8UC4 format"));
  EXPECT_EQ(1, log.count("foreground or background is empty"));
}

TEST(MatToGraymat, FourChannelsComposeOverWhiteAsOpenCvWeightsThem) {
  // Random bytes mix colours with all degrees of alpha. The expected gray is 0.299 red + 0.587
  // green + 0.114 blue, laid over white by alpha.
  cv::Mat bgra(8, 32, CV_8UC4);
  cv::randu(bgra, 0, 256);
  cv::Mat gray;
  mat_to_graymat(bgra, gray);
  // The same steps with OpenCV as the oracle.
  std::vector<cv::Mat> ch;
  // Channel 0 is blue, 1 green, 2 red and 3 alpha.
  cv::split(bgra, ch);
  cv::Mat t, y, a, yf, out;
  // Red and green are added first and blue in a second step. Both results are 8-bit images, so
  // each step rounds to a whole number; one sum in floating point could end a level away.
  cv::addWeighted(ch[2], 0.299, ch[1], 0.587, 0, t);
  cv::addWeighted(t, 1.0, ch[0], 0.114, 0, y);
  ch[3].convertTo(a, CV_32F, 1.0 / 255);
  y.convertTo(yf, CV_32F);
  // White shows through by the missing alpha. A gray of 100 at alpha 51 (0.2) gives 20 + 204 =
  // 224.
  cv::Mat composed = yf.mul(a) + 255.0f * (1.0f - a);
  composed.convertTo(out, CV_8U);
  ASSERT_EQ(CV_8UC1, gray.type());
  // One level of difference is allowed for rounding.
  EXPECT_LE(cv::norm(gray, out, cv::NORM_INF), 1);
  // Black with alpha 0 has no weight at all, so the result is plain white paper and not black.
  cv::Mat transparent(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  mat_to_graymat(transparent, gray);
  EXPECT_EQ(255, gray.at<uint8_t>(0, 0));
}

TEST(MatToGraymat, ConvertsEveryLayout) {
  // Each layout is reduced to 8 bits in its own way. 16-bit values are divided by 256, so 10240
  // gives 40. Floats run from 0 to 1 and are multiplied by 255, so 0.5 gives 127.5, rounded to
  // 128. Equal colour channels keep their value because the three weights add up to 1.
  struct Case {
    cv::Mat source;
    int gray;
  } cases[] = {
      {cv::Mat(2, 2, CV_8UC1, cv::Scalar(77)), 77},
      {cv::Mat(2, 2, CV_16UC1, cv::Scalar(256 * 40)), 40},
      {cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.5)), 128},
      {cv::Mat(2, 2, CV_8UC3, cv::Scalar(90, 90, 90)), 90},
      {cv::Mat(2, 2, CV_16UC3, cv::Scalar(256 * 60, 256 * 60, 256 * 60)), 60},
      {cv::Mat(2, 2, CV_32FC3, cv::Scalar(1, 1, 1)), 255},
  };
  for (const Case& c : cases) {
    cv::Mat gray;
    mat_to_graymat(c.source, gray);
    ASSERT_EQ(CV_8UC1, gray.type()) << c.source.type();
    EXPECT_EQ(c.gray, gray.at<uint8_t>(1, 1)) << c.source.type();
    // The same sources go through the four-channel conversion. None of them has an alpha channel,
    // so the alpha must be filled in as opaque.
    cv::Mat four;
    mat_to_argbmat(c.source, four);
    ASSERT_EQ(CV_8UC4, four.type()) << c.source.type();
    EXPECT_EQ(255, four.at<Bgra>(1, 1)[3]);
  }
  // The capture starts after the loop, so the counts below cover the two refused inputs alone.
  testsupport::FileLogCapture log;
  // An empty source leaves the caller's image alone: the 3 must survive.
  cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(3));
  mat_to_graymat(cv::Mat(), untouched);
  EXPECT_EQ(3, untouched.at<uint8_t>(0, 0));
  cv::Mat gray;
  // Signed 16-bit is a type the conversion has no case for, so it ends in the logged default
  // branch.
  mat_to_graymat(cv::Mat(2, 2, CV_16SC1, cv::Scalar(5)), gray);
  EXPECT_EQ(1, log.count("mat_to_graymat hit default branch, origin_image_mat.type(): "));
  EXPECT_EQ(1, log.count("origin_image_mat empty"));
}

TEST(GrayLevels, SixteenLevelsRetainAndSortedValues) {
  // Values go to the nearest multiple of 16, with halves going up: 7 gives 0, 8 gives 16, 23 gives
  // 16 and 24 gives 32. 248 would round to 256, which a byte can't hold, and becomes 255. The
  // image is changed in place.
  cv::Mat m = (cv::Mat_<uint8_t>(1, 8) << 7, 8, 23, 24, 247, 248, 0, 255);
  gray_to_16_level(m);
  EXPECT_EQ(std::vector<uint8_t>({0, 16, 16, 32, 240, 255, 0, 255}), std::vector<uint8_t>(m.begin<uint8_t>(), m.end<uint8_t>()));

  cv::Mat src = (cv::Mat_<uint8_t>(2, 2) << 5, 9, 5, 200);
  cv::Mat out(2, 2, CV_8UC1, cv::Scalar(1));
  // 255 is what the pixels that aren't kept are set to, so asking to keep 255 is refused, and the
  // output keeps its old 1.
  EXPECT_FALSE(retain_specific_color(src, out, 255));
  EXPECT_EQ(1, out.at<uint8_t>(0, 0));
  // The two fives stay where they are; 9 and 200 turn white.
  EXPECT_TRUE(retain_specific_color(src, out, 5));
  EXPECT_EQ(std::vector<uint8_t>({5, 255, 5, 255}), std::vector<uint8_t>(out.begin<uint8_t>(), out.end<uint8_t>()));
  // A value that does not occur in the source is reported as false.
  EXPECT_FALSE(retain_specific_color(src, out, 6));

  // The old 42 must be gone afterwards: the result replaces the vector's content. The 5 occurs
  // twice in the source but is listed once.
  std::vector<uint8_t> values = {42};
  extract_and_sort_single_channel(src, values);
  EXPECT_EQ(std::vector<uint8_t>({5, 9, 200}), values);
  testsupport::FileLogCapture log;
  // An image with three channels is refused before the vector is cleared, so the previous list
  // survives.
  extract_and_sort_single_channel(cv::Mat(2, 2, CV_8UC3), values);
  EXPECT_EQ(std::vector<uint8_t>({5, 9, 200}), values);
  EXPECT_EQ(1, log.count("gray_image_mat is empty or not single-channel"));
}

TEST(PngStrings, RoundTripGrayAndFiles) {
  testsupport::TempDir dir;
  cv::Mat gray(20, 30, CV_8UC1);
  // Random content makes the comparison strict. PNG is lossless, so each byte has to come back.
  cv::randu(gray, 0, 256);
  const std::string png = mat_to_pngstring(gray);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(0, cv::norm(gray, gray_pngstring_to_mat(png), cv::NORM_INF));
  // The general decoder must keep a one-channel PNG as one channel; norm could not compare the
  // images if their types differed.
  EXPECT_EQ(0, cv::norm(gray, pngstring_to_mat(png), cv::NORM_INF));

  const std::string file = dir.file("gray.png");
  ASSERT_TRUE(gray_pngstring_to_image_file(png, file));
  EXPECT_EQ(0, cv::norm(gray, cv::imread(file, cv::IMREAD_UNCHANGED), cv::NORM_INF));

  // A size of 0 x 0 asks for the file's own size.
  const std::string same = image_file_to_gray_pngstring(file, cv::Size(0, 0));
  EXPECT_EQ(gray.size(), gray_pngstring_to_mat(same).size());
  // cv::Size takes width first while the Mat constructor takes rows first: the 30 x 20 picture is
  // halved to 15 x 10.
  const std::string small = image_file_to_gray_pngstring(file, cv::Size(15, 10));
  EXPECT_EQ(cv::Size(15, 10), gray_pngstring_to_mat(small).size());
}

TEST(PngStrings, BadDataIsRefusedWithItsLine) {
  testsupport::TempDir dir;
  testsupport::FileLogCapture log;
  EXPECT_TRUE(gray_pngstring_to_mat("").empty());
  EXPECT_TRUE(gray_pngstring_to_mat("not a png").empty());
  EXPECT_TRUE(pngstring_to_mat("\x89PNG broken").empty());
  EXPECT_FALSE(gray_pngstring_to_image_file("", dir.file("a.png")));
  EXPECT_FALSE(gray_pngstring_to_image_file("x", ""));
  EXPECT_FALSE(gray_pngstring_to_image_file("garbage", dir.file("a.png")));
  // The PNG is valid here, so the refusal can come only from the file, whose folder does not
  // exist.
  EXPECT_FALSE(gray_pngstring_to_image_file(mat_to_pngstring(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1))),
                                            dir.file("missing/folder/a.png")));
  EXPECT_TRUE(image_file_to_gray_pngstring(dir.file("none.png"), cv::Size()).empty());
  EXPECT_TRUE(mat_to_pngstring(cv::Mat()).empty());
  // The nine calls above fail in nine ways, and these lines are in the order of the calls. Those
  // ending in a colon and a space are followed by a path in the log, so they are looked up as
  // parts of a line.
  for (const char* line : {"gray png data is empty", "Failed to decode gray image", "Failed to decode image",
                           "gray_png_data is empty", "out_image_path is empty", "Failed to decode gray_png_data",
                           "Failed to write png file: ", "Failed to read image file: ",
                           "Failed to encode image as PNG"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
}

// RGBA_8888 pixels of a w x h bitmap with padded rows.
struct Pixels {
  // The caller gives the stride in words, while AndroidBitmapInfo holds it in bytes. The buffer
  // includes the padding and starts as zeros, which is transparent black.
  Pixels(uint32_t w, uint32_t h, uint32_t strideWords) : data(h * strideWords, 0) {
    info.width = w;
    info.height = h;
    info.stride = strideWords * 4;
    info.format = ANDROID_BITMAP_FORMAT_RGBA_8888;
  }
  // The byte stride is turned back into words before x is added. With 5 words a row, pixel (2, 1)
  // is at word 1 * 20 / 4 + 2 = 7. An x from the width up to the stride reaches the padding, which
  // the test below uses.
  uint8_t* pixel(int x, int y) { return reinterpret_cast<uint8_t*>(data.data() + y * info.stride / 4 + x); }
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = pixel(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  std::vector<uint32_t> data;
  // The braces zero the fields that the constructor does not set.
  AndroidBitmapInfo info{};
};

TEST(BitmapColours, FindAndCleanTheFillColoursRowByRow) {
  // Three pixels a row in a stride of five, so words 3 and 4 of each row are padding.
  Pixels px(3, 2, 5);
  px.set(0, 0, 1, 1, 1, 255);
  px.set(1, 0, 254, 254, 254, 255);
  px.set(2, 0, 10, 20, 30, 255);
  // Black with alpha 98 is what the mark table gives for gray 157 (255 - 157). It counts for flag
  // 1 and not for flags 0 and 2.
  px.set(0, 1, 0, 0, 0, 98);
  // Padding that holds a fill colour is not a pixel.
  uint8_t* pad = px.pixel(4, 0);
  // An opaque 157 would be a hit for flag 0 if the search ran over the whole stride.
  pad[0] = pad[1] = pad[2] = 157, pad[3] = 255;
  EXPECT_FALSE(contains_specific_colors(px.data.data(), px.info, 0));
  EXPECT_TRUE(contains_specific_colors(px.data.data(), px.info, 1));
  EXPECT_FALSE(contains_specific_colors(px.data.data(), px.info, 2));
  // A real pixel with one of the note's fill colours turns the answer for flag 0 to true.
  px.set(2, 1, 201, 201, 201, 255);
  EXPECT_TRUE(contains_specific_colors(px.data.data(), px.info, 0));

  // Under flag 0 the near-black 1, the 254 and the fill gray 201 stay. Pixels of other colours are
  // set to 0 in all four bytes, and the padding is not touched.
  remove_bitmap_anti_fill_points(px.data.data(), px.info, 0);
  EXPECT_EQ(1, px.pixel(0, 0)[0]);
  EXPECT_EQ(254, px.pixel(1, 0)[0]);
  // Words 2 and 5 are pixel (2, 0) and pixel (0, 1): the second row starts at word 5 because of
  // the padding.
  EXPECT_EQ(0u, px.data[2]);
  EXPECT_EQ(0u, px.data[5]);  // the black-with-alpha pixel is no note colour
  EXPECT_EQ(201, px.pixel(2, 1)[0]);
  EXPECT_EQ(157, px.pixel(4, 0)[0]);

  testsupport::FileLogCapture log;
  // The same buffer with another format in its info must be refused, since its bytes could not be
  // read as four channels.
  px.info.format = ANDROID_BITMAP_FORMAT_RGB_565;
  EXPECT_FALSE(contains_specific_colors(px.data.data(), px.info, 0));
  EXPECT_EQ(1, log.count("not an RGBA_8888 bitmap"));
}

// The image is freed by the library's own function and not by delete, hence the custom deleter in
// the type.
std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> grayImage(int w, int h, int value) {
  return {kelvoCreateImage(w, h, 1, value), kelvoDestroyImage};
}

TEST(LayerTests, PaperInRectAndErasedCorners) {
  // The layer starts all black, so each white pixel set below decides the answer by itself. Pixels
  // are stored row by row, so (x, y) is at y * 40 + x.
  auto image = grayImage(40, 30, 0);
  const CIMAGESIZE size{40, 30, 1000};
  EXPECT_FALSE(is_point_in_rect(image.get(), size, cv::Rect(5, 5, 10, 10)));
  image->p[19 * 40 + 19] = 255;  // past the grown scan (x + w + 4 exclusive)
  EXPECT_FALSE(is_point_in_rect(image.get(), size, cv::Rect(5, 5, 10, 10)));
  // Column and row 18 are the last that the scan reads: 5 + 10 + 4 = 19 is excluded.
  image->p[18 * 40 + 18] = 255;
  EXPECT_TRUE(is_point_in_rect(image.get(), size, cv::Rect(5, 5, 10, 10)));
  // Both white pixels are cleared, or the next check would pass because of them.
  image->p[18 * 40 + 18] = 0;
  image->p[19 * 40 + 19] = 0;
  // 5 - 2 = 3 is the first column and row of the scan. The value 254 counts as paper just as 255
  // does.
  image->p[3 * 40 + 3] = 254;  // grown by 2 to the left and top
  EXPECT_TRUE(is_point_in_rect(image.get(), size, cv::Rect(5, 5, 10, 10)));
  // A page larger than the image: the scan leaves the image.
  EXPECT_TRUE(is_point_in_rect(image.get(), CIMAGESIZE{80, 30, 1000}, cv::Rect(30, 20, 20, 2)));

  auto corners = grayImage(40, 30, 0);
  // The far corners are at x + width and y + height, here 15, not at the last pixel inside the
  // rectangle, 14.
  for (auto [x, y] : {std::pair{5, 5}, {15, 5}, {5, 15}, {15, 15}}) corners->p[y * 40 + x] = 255;
  EXPECT_TRUE(is_rect_corners_erased(corners.get(), size, cv::Rect(5, 5, 10, 10)));
  // One corner that is too dark is enough to fail, and 253 is already too dark.
  corners->p[15 * 40 + 15] = 253;
  EXPECT_FALSE(is_rect_corners_erased(corners.get(), size, cv::Rect(5, 5, 10, 10)));
  // Corners outside the page are clamped onto its last row and column.
  auto white = grayImage(40, 30, 255);
  // The corners reach from -10 to 90 and are moved to columns 0 and 39 and rows 0 and 29. Reading
  // them unclamped would leave the buffer.
  EXPECT_TRUE(is_rect_corners_erased(white.get(), size, cv::Rect(-10, -10, 100, 100)));
}

TEST(LayerTests, BitmapSizeByRotation) {
  testsupport::FileLogCapture log;
  // An upright 1404 x 1872 bitmap fits rotation type 1000. Type 1090 expects the sides swapped, so
  // the same bitmap gives error 62.
  AndroidBitmapInfo info{1404, 1872, 1404 * 4, ANDROID_BITMAP_FORMAT_RGBA_8888, 0};
  EXPECT_EQ(0, check_bitmap_size_by_rotation(info, 1000, "R7Q"));
  EXPECT_EQ(62, check_bitmap_size_by_rotation(info, 1090, "R7Q"));
  // The two literals are joined by the compiler without a space, so the expected text reads
  // 1872cimagesize.
  EXPECT_EQ(1, log.count("bitmap size error. rotation type:1090 bitmap width:1404 bitmap height:1872"
                         "cimagesize width:1872 cimagesize height:1404"));
}

TEST(WarpAffine, QuarterTurnSwapsTheSides) {
  // 50 rows and 100 columns. After a quarter turn the size must be 50 wide and 100 high, large
  // enough for the whole picture and not cropped to the old size.
  cv::Mat in(50, 100, CV_8UC1, cv::Scalar(200));
  cv::Mat out;
  warp_affine(in, out, 90.0f);
  EXPECT_EQ(cv::Size(50, 100), out.size());
  // Row 50, column 25 is the middle of the turned picture, far from edges where interpolation
  // could change the value.
  EXPECT_EQ(200, out.at<uint8_t>(50, 25));
  warp_affine(in, out, 0.0f);
  EXPECT_EQ(cv::Size(100, 50), out.size());
  testsupport::FileLogCapture log;
  // The output still holds the picture of the call before. An empty input must empty it, so a
  // caller can't mistake the old picture for a result.
  warp_affine(cv::Mat(), out, 30.0f);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(1, log.count("!input_mat.empty()"));
}

TEST(LayerCopies, CopyCimageByKey) {
  auto src = grayImage(8, 4, 255);
  auto dst = grayImage(8, 4, 100);
  src->p[5] = 7;
  // The last argument is a key: source pixels of that value are skipped. The 7 is copied, while
  // the white around it leaves the 100 in place.
  ASSERT_TRUE(copy_cimage(src.get(), dst.get(), 255));
  EXPECT_EQ(7, dst->p[5]);
  EXPECT_EQ(100, dst->p[6]);
  // No byte equals -1, so nothing is skipped and white is copied as well.
  ASSERT_TRUE(copy_cimage(src.get(), dst.get(), -1));
  EXPECT_EQ(255, dst->p[6]);
  // Both images must agree in height and channel count, which the next two refusals check.
  auto other = grayImage(8, 5, 0);
  EXPECT_FALSE(copy_cimage(src.get(), other.get(), 0));
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> colour(kelvoCreateImage(8, 4, 3, 0), kelvoDestroyImage);
  EXPECT_FALSE(copy_cimage(src.get(), colour.get(), 0));

  cv::Mat gray(4, 8, CV_8UC1, cv::Scalar(9));
  EXPECT_TRUE(copy_mat_to_cimage(gray, dst.get(), 0));
  // Index 31 is the last of the 8 x 4 pixels, so the copy reached the end.
  EXPECT_EQ(9, dst->p[31]);
  // One column less than the layer is refused.
  EXPECT_FALSE(copy_mat_to_cimage(cv::Mat(4, 7, CV_8UC1), dst.get(), 0));
}

TEST(LayerCopies, TextCopies) {
  auto dst = grayImage(40, 40, 255);
  std::vector<uint8_t> coverage(40 * 40, 0);
  coverage[20 * 40 + 20] = 255;  // full coverage at (20, 20) gives ink 0
  coverage[2 * 40 + 2] = 255;    // outside the box grown by 10
  // The box from 15 to 25 grows by 10 on each side and starts at 5, so the text pixel at (2, 2)
  // stays out. Coverage is inverted on the way: 255 becomes ink 0.
  ASSERT_TRUE(copy_textpointer_to_cimage(coverage.data(), 40, 40, 15, 15, 25, 25, dst.get(), 255));
  EXPECT_EQ(0, dst->p[20 * 40 + 20]);
  EXPECT_EQ(255, dst->p[2 * 40 + 2]);
  // The coverage must be as wide as the layer; 39 against 40 is refused.
  EXPECT_FALSE(copy_textpointer_to_cimage(coverage.data(), 39, 40, 15, 15, 25, 25, dst.get(), 255));

  auto box = grayImage(40, 40, 200);
  cv::Mat text(10, 10, CV_8UC1, cv::Scalar(255));
  // Row 0, column 9 is the top right pixel of the text, the one that is still visible after the
  // shift below.
  text.at<uint8_t>(0, 9) = 3;
  // Hanging over the left edge: the source's right part lands at column 0.
  ASSERT_TRUE(copy_textbox_pointer_to_cimage(text, -9, 5, 1, 15, box.get(), 255));
  EXPECT_EQ(3, box->p[5 * 40 + 0]);
  // Columns -9 to 0 hold the ten columns of the text, so column 1 is already outside the box.
  EXPECT_EQ(200, box->p[5 * 40 + 1]);
  // A box wholly left of the layer copies nothing, yet counts as success.
  EXPECT_TRUE(copy_textbox_pointer_to_cimage(text, -20, 5, 1, 15, box.get(), 255));
}

TEST(LayerCopies, CopyMatGrayAndColourSources) {
  // A gray picture on white over inked paper: the ink shows around the
  // picture's dark pixels.
  cv::Mat layer(10, 10, CV_8UC1, cv::Scalar(0));
  cv::Mat picture(4, 4, CV_8UC1, cv::Scalar(255));
  picture.at<uint8_t>(1, 1) = 80;
  // Picture pixel (1, 1) lands at (3, 3) of the layer. The white pixel that falls on (2, 2) must
  // not cover the black below it.
  ASSERT_TRUE(copy_mat(picture, layer, cv::Rect(2, 2, 4, 4)));
  EXPECT_EQ(80, layer.at<uint8_t>(3, 3));
  EXPECT_EQ(0, layer.at<uint8_t>(2, 2));
  // Over the left edge: the right part of the source at column 0.
  cv::Mat blank(10, 10, CV_8UC1, cv::Scalar(255));
  // Shifted by -1, column 1 of the picture falls on column 0 of the layer, still in row 1.
  ASSERT_TRUE(copy_mat(picture, blank, cv::Rect(-1, 0, 4, 4)));
  EXPECT_EQ(80, blank.at<uint8_t>(1, 0));
  // A rectangle larger than the source reads only the source.
  ASSERT_TRUE(copy_mat(picture, blank, cv::Rect(5, 5, 40, 40)));
  // A rectangle wholly outside the layer is no error; there is just nothing to copy.
  EXPECT_TRUE(copy_mat(picture, blank, cv::Rect(50, 50, 4, 4)));

  // A gray source is spread over the three channels of a colour layer, so 80 becomes 80, 80, 80.
  cv::Mat colourDst(10, 10, CV_8UC3, cv::Scalar(10, 10, 10));
  ASSERT_TRUE(copy_mat(picture, colourDst, cv::Rect(0, 0, 4, 4)));
  EXPECT_EQ(cv::Vec3b(80, 80, 80), colourDst.at<cv::Vec3b>(1, 1));

  cv::Mat icon(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  icon.at<Bgra>(0, 0) = Bgra(5, 6, 7, 255);
  cv::Mat gray(10, 10, CV_8UC1, cv::Scalar(100));
  // A four-channel source turns the gray destination into a four-channel one, so callers must not
  // count on the old type after the call. The old gray 100 becomes opaque 100, 100, 100 where the
  // icon is transparent.
  ASSERT_TRUE(copy_mat(icon, gray, cv::Rect(3, 3, 4, 4)));
  ASSERT_EQ(CV_8UC4, gray.type());
  EXPECT_EQ(Bgra(5, 6, 7, 255), gray.at<Bgra>(3, 3));
  EXPECT_EQ(Bgra(100, 100, 100, 255), gray.at<Bgra>(4, 4));

  testsupport::FileLogCapture log;
  // An empty source and a rectangle of width 0 both give the line for invalid input, which is
  // counted twice below.
  EXPECT_FALSE(copy_mat(cv::Mat(), gray, cv::Rect(0, 0, 1, 1)));
  EXPECT_FALSE(copy_mat(picture, gray, cv::Rect(0, 0, 0, 1)));
  // The pixels are left uninitialised because the type alone must lead to the refusal.
  cv::Mat shorts(4, 4, CV_16UC1);
  EXPECT_FALSE(copy_mat(shorts, gray, cv::Rect(0, 0, 4, 4)));
  // Here the source is fine and the destination has the unsupported type.
  cv::Mat floats(10, 10, CV_32FC1);
  EXPECT_FALSE(copy_mat(picture, floats, cv::Rect(0, 0, 4, 4)));
  EXPECT_EQ(2, log.count("Invalid input."));
  EXPECT_EQ(1, log.count("unsupport mat type"));
  EXPECT_EQ(1, log.count("unexpected mat type"));
}

TEST(LayerCopies, FourChannelCopyByAlpha) {
  cv::Mat src(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 0));
  // Alpha 1 out of 255 already copies the whole pixel, its alpha included. This copy does not
  // blend, unlike the overlay functions.
  src.at<Bgra>(1, 1) = Bgra(4, 5, 6, 1);
  cv::Mat dst(2, 2, CV_8UC4, cv::Scalar(9, 9, 9, 9));
  ASSERT_TRUE(copy_four_channel_mat(src, dst));
  EXPECT_EQ(Bgra(9, 9, 9, 9), dst.at<Bgra>(0, 0));
  EXPECT_EQ(Bgra(4, 5, 6, 1), dst.at<Bgra>(1, 1));
  testsupport::FileLogCapture log;
  // Three rows against two: the copy needs equal sizes and logs those of the source when they
  // differ.
  cv::Mat other(3, 2, CV_8UC4);
  EXPECT_FALSE(copy_four_channel_mat(src, other));
  EXPECT_TRUE(log.contains("diff row or col"));
  EXPECT_TRUE(log.contains("src_mat row:2 col:2"));
}

}  // namespace

namespace {

// A black disc on white, in an image whose sides are not multiples of 16.
cv::Mat discOnWhite(int type) {
  // 13 rows and 21 columns. LINE_8 draws the disc without smoothing, so the picture holds nothing
  // but 0 and 255, and a value between them must come from the code under test.
  cv::Mat gray(13, 21, CV_8UC1, cv::Scalar(255));
  cv::circle(gray, cv::Point(10, 6), 5, cv::Scalar(0), -1, cv::LINE_8);
  if (type == CV_8UC1) return gray;
  cv::Mat bgra;
  // The conversion sets alpha to 255, so white is opaque in the four-channel input.
  cv::cvtColor(gray, bgra, cv::COLOR_GRAY2BGRA);
  return bgra;
}

TEST(SmallMatAntiAliasing, PassThroughSharesTheInput) {
  for (int type : {CV_8UC1, CV_8UC4}) {
    const cv::Mat in = discOnWhite(type);
    const cv::Rect rect(0, 0, in.cols, in.rows);
    const cv::Mat out = type == CV_8UC1 ? small_one_channel_mat_anti_aliasing(true, rect, in, 0)
                                        : small_four_channel_mat_anti_aliasing(true, rect, in, 0);
    // Equal data pointers mean that no copy was made: writing into the result would change the
    // input.
    EXPECT_EQ(in.data, out.data);
  }
}

// The rectangle's part comes back as four channels: the disc opaque and
// black inside, far white transparent unless the flag keeps it, its edge
// softened; the same as anti-aliasing the zero-padded canvas by hand.
TEST(SmallMatAntiAliasing, RectangleComesBackAntiAliasedWithItsAlpha) {
  for (int type : {CV_8UC1, CV_8UC4}) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + " flag " + std::to_string(flag));
      const cv::Mat in = discOnWhite(type);
      const cv::Rect rect(0, 0, in.cols, in.rows);
      const cv::Mat out = type == CV_8UC1 ? small_one_channel_mat_anti_aliasing(false, rect, in, flag)
                                          : small_four_channel_mat_anti_aliasing(false, rect, in, flag);
      ASSERT_EQ(CV_8UC4, out.type());
      ASSERT_EQ(in.size(), out.size());
      // at() takes the row first, so (6, 10) is the centre of the disc at x = 10, y = 6.
      EXPECT_EQ(cv::Vec4b(0, 0, 0, 255), out.at<cv::Vec4b>(6, 10));
      // Untouched white: transparent when white becomes transparent, else
      // alpha 255 - 255 = 0 as well; black opaque either way.
      EXPECT_EQ(0, out.at<cv::Vec4b>(0, 0)[3]);

      // The sides are rounded up to multiples of 16: 13 rows become 16 and 21 columns become 32.
      // The added part is zero, as in the function under test, so that both smooth the same
      // picture.
      cv::Mat canvas = cv::Mat::zeros(16, 32, type);
      in.copyTo(canvas(rect));
      const bool noStop = false;
      // Flag 0 asks for white to become transparent, and flag 1 does not.
      cv::Mat expected = rgbaGrayImageAntialisingOnlyChangeApha(canvas, false, flag == 0, &noStop);
      EXPECT_EQ(0, cv::norm(expected(rect), out, cv::NORM_INF));
      // Something on the disc's edge was softened.
      cv::Mat hard;
      // The unsmoothed disc is the reference. A sum of differences above 0 in the first channel
      // proves that smoothing took place, which comparing two equally smoothed pictures could not.
      cv::cvtColor(discOnWhite(CV_8UC1), hard, cv::COLOR_GRAY2BGRA);
      std::vector<cv::Mat> outChannels, hardChannels;
      cv::split(out, outChannels);
      cv::split(hard, hardChannels);
      EXPECT_GT(cv::norm(outChannels[0], hardChannels[0], cv::NORM_L1), 0);
    }
  }
}

TEST(SmallMatAntiAliasing, WrongTypesAndEmptyRectanglesGiveNoImage) {
  const cv::Mat gray = discOnWhite(CV_8UC1);
  const cv::Mat bgra = discOnWhite(CV_8UC4);
  // Each function accepts its own channel count alone, so the two images are swapped here.
  EXPECT_TRUE(small_one_channel_mat_anti_aliasing(false, cv::Rect(0, 0, 21, 13), bgra, 0).empty());
  EXPECT_TRUE(small_four_channel_mat_anti_aliasing(false, cv::Rect(0, 0, 21, 13), gray, 0).empty());
  // A width of 0 and a height of -1 are both refused with an empty image.
  EXPECT_TRUE(small_one_channel_mat_anti_aliasing(false, cv::Rect(0, 0, 0, 13), gray, 0).empty());
  EXPECT_TRUE(small_one_channel_mat_anti_aliasing(false, cv::Rect(0, 0, 21, -1), gray, 0).empty());
  EXPECT_TRUE(small_one_channel_mat_anti_aliasing(false, cv::Rect(0, 0, 21, 13), cv::Mat(), 0).empty());
  // A rectangle larger than the image: the rest of the canvas stays zero.
  const cv::Mat grown = small_one_channel_mat_anti_aliasing(false, cv::Rect(0, 0, 40, 20), gray, 0);
  // The result has the size of the rectangle and not of the picture, and the disc keeps its place
  // at the top left.
  ASSERT_EQ(cv::Size(40, 20), grown.size());
  EXPECT_EQ(cv::Vec4b(0, 0, 0, 255), grown.at<cv::Vec4b>(6, 10));
}

}  // namespace
