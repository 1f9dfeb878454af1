// Morphological anti-aliasing of four-channel images.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "antialising/antialising.h"
#include "support/test_support.h"

namespace {

using testsupport::FileLogCapture;

// Passed by address as the last argument. False lets a call run to its end, while StopEndsTheCall
// passes true and makes it return early.
const bool kGo = false;

// The memcpy reads the four bytes without a cast to a wider type, so alignment does not matter. On
// a little-endian machine channel 0 lands in the low byte and alpha in the top one: w & 0xFF is
// the first colour, w >> 24 the alpha. Neither x nor y is checked against the image.
uint32_t word(const cv::Mat& m, int x, int y) {
  uint32_t w;
  std::memcpy(&w, m.ptr<uint8_t>(y) + 4 * x, 4);
  return w;
}

void setWord(cv::Mat& m, int x, int y, uint32_t w) { std::memcpy(m.ptr<uint8_t>(y) + 4 * x, &w, 4); }

// cv::Mat takes rows before columns, hence h ahead of w.
cv::Mat opaque(int w, int h, uint8_t grey) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(grey, grey, grey, 255)); }

// Ink on white: lines, a disc and a ring, drawn without anti-aliasing.
cv::Mat handwriting(int w, int h) {
  cv::Mat m = opaque(w, h, 255);
  const cv::Scalar black(0, 0, 0, 255);
  // cv::line and cv::circle default to LINE_8, which writes the plain colour with no intermediate
  // levels. The ring's 90 is therefore the only grey in the input.
  cv::line(m, {3, 5}, {w - 4, h / 2}, black, 2);
  cv::line(m, {w / 3, h - 3}, {w / 2, 2}, black, 3);
  cv::circle(m, {w / 2, h / 2}, std::min(w, h) / 5, black, cv::FILLED);
  cv::circle(m, {w / 4, h / 3}, std::min(w, h) / 6, cv::Scalar(90, 90, 90, 255), 2);
  return m;
}

// Equal data pointers show that the returned Mat shares the caller's buffer, and the norm shows
// that no pixel in it changed. The reference copy has to be a clone, because a plain cv::Mat copy
// would share the buffer and change with it.
TEST(Antialising, SkipReturnsTheInputAndLogsNothing) {
  cv::Mat fg = handwriting(64, 48);
  cv::Mat bg = fg.clone();
  const cv::Mat before = bg.clone();
  FileLogCapture logs;
  const cv::Mat out = rgbaImageAntialisingPart(fg, bg, true, &kGo);
  EXPECT_EQ(out.data, bg.data);
  EXPECT_EQ(cv::norm(bg, before, cv::NORM_INF), 0);
  const cv::Mat alpha = rgbaGrayImageAntialisingOnlyChangeApha(fg, true, true, &kGo);
  EXPECT_EQ(alpha.data, fg.data);
  EXPECT_TRUE(logs.lines().empty());
}

TEST(Antialising, UniformImageIsUnchanged) {
  cv::Mat fg = opaque(48, 32, 200);
  cv::Mat bg = fg.clone();
  const cv::Mat out = rgbaImageAntialisingPart(fg, bg, false, &kGo);
  EXPECT_EQ(out.data, bg.data);
  EXPECT_EQ(cv::norm(bg, opaque(48, 32, 200), cv::NORM_INF), 0);
  cv::Mat one = opaque(48, 32, 200);
  const cv::Mat a = rgbaGrayImageAntialisingOnlyChangeApha(one, false, false, &kGo);
  // The grey 200 stays as 0xC8, and 255 - 200 = 55 is stored as 0x37 in the top byte.
  EXPECT_EQ(word(a, 5, 5), 0x37C8C8C8u);  // alpha 255 - 200
}

// The expected values follow from blending each neighbouring pair as (7 * own + other) / 8,
// truncated, upper or left pixel first, with its new value fed into the second. Pixel (10, 9)
// becomes 7 * 255 / 8 = 223, then the black pixel becomes 223 / 8 = 27. Swapping the order within
// a pair would give other numbers.
TEST(Antialising, SinglePixelIsBlendedSevenToOneWithoutDamping) {
  cv::Mat m = opaque(32, 32, 255);
  setWord(m, 10, 10, 0xFF000000u);
  cv::Mat fg = m.clone();
  const cv::Mat out = rgbaImageAntialisingPart(fg, m, false, &kGo);
  auto grey = [&](int x, int y) { return static_cast<int>(word(out, x, y) & 0xFF); };
  // Row 9 over row 10, then row 10 over row 11; then column 9 and column 10.
  EXPECT_EQ(grey(10, 9), 223);
  // The black pixel is now the upper one and goes first: (7 * 27 + 255) / 8 = 55. The white pixel
  // below it then gets (1785 + 55) / 8 = 230.
  EXPECT_EQ(grey(10, 11), 230);
  EXPECT_EQ(grey(9, 10), 230);
  // The columns start from 55: (7 * 55 + 230) / 8 = 76 against column 9, then (7 * 76 + 255) / 8 =
  // 98 against column 11. That 98 in turn gives column 11 its (1785 + 98) / 8 = 235.
  EXPECT_EQ(grey(10, 10), 98);
  EXPECT_EQ(grey(11, 10), 235);
  EXPECT_EQ(word(out, 12, 12), 0xFFFFFFFFu);
  EXPECT_EQ(word(out, 10, 10) >> 24, 0xFFu);
}

TEST(Antialising, StaircaseEdgesGetRamps) {
  cv::Mat m = opaque(64, 48, 255);
  // The slanted side climbs 34 rows over 56 columns, so its steps are one or two pixels long.
  // Nothing is drawn above y = 6 or left of x = 4, which is why rows 0 to 3 and columns 0 and 1
  // must stay pure white.
  const std::vector<cv::Point> tri = {{4, 40}, {60, 40}, {60, 6}};
  cv::fillConvexPoly(m, tri, cv::Scalar(0, 0, 0, 255), cv::LINE_8);
  const cv::Mat before = m.clone();
  cv::Mat fg = m.clone();
  const cv::Mat out = rgbaImageAntialisingPart(fg, m, false, &kGo);
  // Grey levels appear along the slanted edge, nowhere far from it.
  int between = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int g = static_cast<int>(word(out, x, y) & 0xFF);
      if (g > 20 && g < 235) ++between;
      if (y < 4 || x < 2) {
        EXPECT_EQ(g, 255) << x << "," << y;
      }
    }
  }
  EXPECT_GT(between, 30);
  EXPECT_GT(cv::norm(out, before, cv::NORM_L1), 0);
}

TEST(Antialising, ResultDoesNotDependOnTheThreadCount) {
  // Only the first size has sides divisible by 16, and the last is narrower than 16.
  for (const cv::Size size : {cv::Size(208, 160), cv::Size(203, 150), cv::Size(37, 35), cv::Size(13, 70)}) {
    const cv::Mat page = handwriting(size.width, size.height);
    std::vector<cv::Mat> results;
    std::vector<cv::Mat> alphas;
    for (int threads : {1, 3, 8}) {
      setAntialisingThreads(threads);
      // Each run needs fresh clones, because the calls write into the images they are given.
      cv::Mat fg = page.clone();
      cv::Mat bg = page.clone();
      results.push_back(rgbaImageAntialising(fg, bg, false, &kGo).clone());
      cv::Mat one = page.clone();
      alphas.push_back(rgbaGrayImageAntialisingOnlyChangeApha(one, false, true, &kGo).clone());
    }
    // Zero brings back the default, reported as 3, so the 8 from the loop does not carry over to
    // later tests.
    setAntialisingThreads(0);
    EXPECT_EQ(getAntialisingThreads(), 3);
    for (size_t i = 1; i < results.size(); ++i) {
      EXPECT_EQ(cv::norm(results[0], results[i], cv::NORM_INF), 0) << size;
      EXPECT_EQ(cv::norm(alphas[0], alphas[i], cv::NORM_INF), 0) << size;
    }
  }
}

// A refused call still returns bg's buffer, so the pointer alone does not tell refusal from
// success. The log line and the unchanged pixels do.
TEST(Antialising, ForegroundOfAnotherSizeIsRefusedBeforeAnyPixelIsTouched) {
  cv::Mat fg = handwriting(32, 32);
  cv::Mat bg = handwriting(64, 48);
  const cv::Mat fgBefore = fg.clone();
  const cv::Mat bgBefore = bg.clone();
  FileLogCapture logs;
  const cv::Mat out = rgbaImageAntialisingPart(fg, bg, false, &kGo);
  EXPECT_EQ(out.data, bg.data);
  EXPECT_EQ(cv::norm(fg, fgBefore, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(bg, bgBefore, cv::NORM_INF), 0);
  EXPECT_TRUE(logs.contains("bad image size return"));
  rgbaImageAntialising(fg, bg, false, &kGo);
  EXPECT_EQ(cv::norm(bg, bgBefore, cv::NORM_INF), 0);
}

// The two rejections log different messages: four 16-bit channels give "bad channels", two 8-bit
// channels give "bad image". cvtMat2rgba answers two channels with an empty Mat instead of handing
// its input back.
TEST(Antialising, BadImagesComeBackUntouched) {
  FileLogCapture logs;
  cv::Mat deep(32, 32, CV_16UC4, cv::Scalar::all(1000));
  cv::Mat copy = deep.clone();
  EXPECT_EQ(rgbaGrayImageAntialisingOnlyChangeApha(deep, false, true, &kGo).data, deep.data);
  EXPECT_EQ(cv::norm(deep, copy, cv::NORM_INF), 0);
  EXPECT_TRUE(logs.contains("bad channels, return "));
  cv::Mat two(32, 32, CV_8UC2, cv::Scalar::all(0));
  EXPECT_EQ(rgbaGrayImageAntialisingOnlyChangeApha(two, false, true, &kGo).data, two.data);
  EXPECT_TRUE(logs.contains("bad image"));
  cv::Mat empty;
  cv::Mat fg = handwriting(32, 32);
  EXPECT_TRUE(rgbaImageAntialisingPart(fg, empty, false, &kGo).empty());
  EXPECT_TRUE(cvtMat2rgba(two).empty());
}

TEST(Antialising, GreyAndColourInputsAreConverted) {
  cv::Mat grey(32, 32, CV_8UC1, cv::Scalar(255));
  cv::line(grey, {2, 3}, {29, 20}, cv::Scalar(0), 2);
  cv::Mat bg = grey.clone();
  const cv::Mat out = rgbaImageAntialisingPart(grey, bg, false, &kGo);
  ASSERT_EQ(out.type(), CV_8UC4);
  EXPECT_EQ(out.size(), grey.size());
  const cv::Mat colour = cvtMat2rgba(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)));
  // The channels keep their order and alpha is filled with 255, so the bytes 1, 2, 3, 255 read
  // back as 0xFF030201.
  EXPECT_EQ(word(colour, 0, 0), 0xFF030201u);
}

TEST(Antialising, StopEndsTheCall) {
  const bool halt = true;
  cv::Mat fg = handwriting(64, 48);
  cv::Mat bg = handwriting(64, 48);
  const cv::Mat before = bg.clone();
  // A stopped call hands back fg's buffer, whereas skipped, refused and finished calls return
  // bg's.
  EXPECT_EQ(rgbaImageAntialisingPart(fg, bg, false, &halt).data, fg.data);
  EXPECT_EQ(cv::norm(bg, before, cv::NORM_INF), 0);
  cv::Mat one = handwriting(64, 48);
  EXPECT_EQ(rgbaGrayImageAntialisingOnlyChangeApha(one, false, true, &halt).data, one.data);
}

TEST(Antialising, AnyHeightRunsTheBottomBandOnItsOwn) {
  const cv::Mat page = handwriting(48, 40);
  cv::Mat fg = page.clone();
  cv::Mat bg = page.clone();
  const cv::Mat out = rgbaImageAntialising(fg, bg, false, &kGo);
  EXPECT_EQ(out.data, bg.data);
  // Rows 24 to 39 are the last 16 of the 40. The band is cut from the untouched page, so the
  // comparison holds only if the full call also works on original pixels there, not on rows it has
  // already blended.
  cv::Mat bandFg = page(cv::Rect(0, 24, 48, 16)).clone();
  cv::Mat bandBg = bandFg.clone();
  const cv::Mat band = rgbaImageAntialisingPart(bandFg, bandBg, false, &kGo);
  EXPECT_EQ(cv::norm(bg(cv::Rect(0, 24, 48, 16)), band, cv::NORM_INF), 0);
  // Capturing starts here, so only messages about the 20-row image are searched. The message
  // prints width before height.
  FileLogCapture logs;
  cv::Mat small = handwriting(48, 20);
  cv::Mat smallBg = small.clone();
  rgbaImageAntialising(small, smallBg, false, &kGo);
  EXPECT_TRUE(logs.contains("not good image[48 x 20]"));
}

TEST(Antialising, AlphaVariants) {
  // Black at alpha 128 comes back as grey 127 at alpha 128; white as alpha 0.
  cv::Mat m(32, 32, CV_8UC4, cv::Scalar(0, 0, 0, 128));
  for (int y = 16; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) setWord(m, x, y, 0xFFFFFFFFu);
  }
  const cv::Mat a = rgbaGrayImageAntialisingOnlyChangeApha(m, false, false, &kGo);
  // The numbers fit black at alpha 128 laid over white: the grey is 255 - 128 = 127, or 0x7F, and
  // the new alpha is 255 - 127 = 128, or 0x80.
  EXPECT_EQ(word(a, 4, 4), 0x807F7F7Fu);
  EXPECT_EQ(word(a, 4, 28) >> 24, 0u);
  cv::Mat t = opaque(32, 32, 255);
  cv::rectangle(t, cv::Rect(8, 8, 10, 10), cv::Scalar(0, 0, 0, 255), cv::FILLED);
  // With the third argument true, alpha no longer follows the grey level. The rectangle covers
  // rows 8 to 17, so (12, 7) is a white pixel touching its top edge and (2, 2) is far from it.
  const cv::Mat b = rgbaGrayImageAntialisingOnlyChangeApha(t, false, true, &kGo);
  EXPECT_EQ(word(b, 2, 2), 0u);             // untouched white: transparent
  EXPECT_EQ(word(b, 12, 7) >> 24, 0xFFu);   // white next to the edge: opaque
  EXPECT_EQ(word(b, 12, 12), 0xFF000000u);  // ink inside stays
}

TEST(Antialising, EverySmallSizeStaysInsideItsBuffers) {
  // Noise of two colours flags almost every pixel; run under the sanitizers.
  cv::RNG rng(5);
  for (int w : {1, 2, 3, 5, 16, 17, 33}) {
    for (int h : {1, 2, 15, 16, 17, 31, 32, 33, 47}) {
      cv::Mat page(h, w, CV_8UC4);
      for (int y = 0; y < h; ++y) {
        // The upper bound of uniform is exclusive, so it yields 0 or 1, and the fixed seed repeats
        // the same noise on each run.
        for (int x = 0; x < w; ++x) setWord(page, x, y, rng.uniform(0, 2) ? 0xFF000000u : 0xFFFFFFFFu);
      }
      cv::Mat fg = page.clone();
      cv::Mat bg = page.clone();
      const cv::Mat out = rgbaImageAntialising(fg, bg, false, &kGo);
      // The size is the only property checked, so a height that is refused passes as well.
      EXPECT_EQ(out.size(), page.size()) << w << "x" << h;
      cv::Mat one = page.clone();
      EXPECT_EQ(rgbaGrayImageAntialisingOnlyChangeApha(one, false, false, &kGo).size(), page.size());
    }
  }
}

TEST(Antialising, DebugViewSharesThePixels) {
  std::vector<uint32_t> pixels(8 * 4, 0xFF112233u);
  MLAAData d{pixels.data(), nullptr, 8, 4, 8};
  // The view wraps the vector's memory without a copy, so the vector must outlive it.
  const cv::Mat view = MLAAData2Mat(&d);
  EXPECT_EQ(view.size(), cv::Size(8, 4));
  EXPECT_EQ(view.data, reinterpret_cast<uint8_t*>(pixels.data()));
  EXPECT_TRUE(MLAAData2Mat(nullptr).empty());
}

}  // namespace
