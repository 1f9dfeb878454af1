// Stroke outlines into the shared packed bit image: the fill for traced
// outlines is held to cv::drawContoursByBit bit for bit (traced outlines with
// holes and nested outlines, smoothed ones, any polygons, clipped ones), a
// freshly traced outline filled unsmoothed gives back the bits it was traced
// from, the outline's rectangle is the outline drawer's, and the stroke's
// bits are ORed into the shared image and cleared as asked.
#include "../src/draw_line/packedoutlinefill.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "draw_line/drawContoursByBit.h"
#include "draw_line/findContoursByBit.h"
#include "draw_line/trailcontours.h"
#include "support/packed_bits.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;
using packedtest::pack;

struct Scene {
  std::string name;
  cv::Mat bytes;  // non-zero ink, width a multiple of 8
};

// Hand-made corners of the border walk: diagonal pinches, a one-pixel X, a
// hole that closes at a diagonal, lines one pixel wide, single pixels, a
// checkerboard and pixels on every edge of the image.
cv::Mat corners(int width, int height) {
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(0));
  const int xs[] = {10, 11, 12, 11, 10, 12, 10};
  const int ys[] = {10, 11, 10, 9, 12, 12, 8};
  for (int i = 0; i < 7; ++i) img.at<uchar>(ys[i], xs[i]) = 255;
  for (const cv::Point p : {cv::Point(30, 10), cv::Point(29, 11), cv::Point(31, 11), cv::Point(30, 12)})
    img.at<uchar>(p) = 255;  // a diamond round a one-pixel hole
  cv::rectangle(img, cv::Rect(40, 5, 12, 12), 255, -1);
  cv::rectangle(img, cv::Rect(45, 10, 3, 3), 0, -1);
  img.at<uchar>(16, 52) = 255;  // touches the square at its corner only
  cv::line(img, {60, 3}, {90, 30}, 255);
  cv::line(img, {60, 30}, {90, 3}, 255);
  cv::line(img, {95, 5}, {95, 35}, 255);
  cv::line(img, {100, 20}, {140, 20}, 255);
  for (int y = 40; y < 56; ++y)
    for (int x = 10; x < 40; ++x)
      if ((x + y) % 2 == 0) img.at<uchar>(y, x) = 255;
  img.at<uchar>(0, 0) = img.at<uchar>(0, width - 1) = img.at<uchar>(height - 1, 0) = 255;
  img.at<uchar>(height - 1, width - 1) = 255;
  cv::line(img, {0, height / 2}, {20, height / 2}, 255);
  // Rings in rings in a hole.
  cv::rectangle(img, cv::Rect(150, 40, 60, 60), 255, -1);
  cv::rectangle(img, cv::Rect(155, 45, 50, 50), 0, -1);
  cv::rectangle(img, cv::Rect(160, 50, 40, 40), 255, -1);
  cv::rectangle(img, cv::Rect(165, 55, 30, 30), 0, -1);
  cv::circle(img, {180, 70}, 6, 255, -1);
  return img;
}

std::vector<Scene> scenes() {
  const int W = 256, H = 160;
  std::vector<Scene> out;
  for (unsigned seed = 1; seed <= 6; ++seed)
    out.push_back({"blobs" + std::to_string(seed), packedtest::randomBlobs(W, H, 14, seed)});
  out.push_back({"rings", packedtest::nestedRings(W, H, 12)});
  out.push_back({"strokes", packedtest::strokePage(W, H, 40, 3)});
  out.push_back({"edges", packedtest::horizontalEdges(W, H, 5)});
  for (int percent : {3, 20, 45, 60, 85})
    out.push_back({"noise" + std::to_string(percent), packedtest::noise(W, H, percent, 100 + percent)});
  out.push_back({"corners", corners(W, H)});
  return out;
}

// Contours of a packed image as the engine traces them (tree, simple chains
// unless asked otherwise).
Contours traced(const cv::Mat& packed, int method = cv::CHAIN_APPROX_SIMPLE) {
  cv::FIND_C_COMMEN_PARA para;
  Contours contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContoursByBit(packed, para, contours, hierarchy, cv::RETR_TREE, method, cv::Point());
  return contours;
}

cv::Mat randomBits(int rows, int cols, unsigned seed, int percentSet) {
  std::mt19937 rng(seed);
  cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if (static_cast<int>(rng() % 100) < percentSet) m.at<uchar>(y, x) = static_cast<uchar>(rng());
  return m;
}

// Both fills of `contours` at `offset` onto copies of `under`; the number of
// bytes in which they differ.
int fillsDiffer(const cv::Mat& under, const Contours& contours, cv::Point offset) {
  cv::Mat a = under.clone(), b = under.clone();
  cv::drawContoursByBit(a, contours, -1, cv::Scalar(255), -1, 8, cv::noArray(), INT_MAX, offset);
  packedfill::fillOutlines(b, contours, offset);
  return cv::countNonZero(a != b);
}

TEST(PackedOutlineFill, TracedOutlinesFillAsDrawContoursByBit) {
  for (const Scene& s : scenes()) {
    const cv::Mat packed = pack(s.bytes);
    for (int method : {cv::CHAIN_APPROX_SIMPLE, cv::CHAIN_APPROX_NONE}) {
      const Contours c = traced(packed, method);
      ASSERT_FALSE(c.empty()) << s.name;
      const cv::Mat empty(packed.size(), CV_8UC1, cv::Scalar(0));
      const cv::Mat inked = randomBits(packed.rows, packed.cols, 7, 10);
      for (const cv::Point offset : {cv::Point(0, 0), cv::Point(13, -7), cv::Point(-40, 25), cv::Point(900, 0)}) {
        EXPECT_EQ(fillsDiffer(empty, c, offset), 0) << s.name << " method " << method << " at " << offset;
        EXPECT_EQ(fillsDiffer(inked, c, offset), 0) << s.name << " method " << method << " at " << offset;
      }
    }
  }
}

// Polygons of any shape: random points (crossing edges, far outside the
// image, repeated points), smoothed traced outlines, and the degenerate ones.
TEST(PackedOutlineFill, AnyPolygonsFillAsDrawContoursByBit) {
  const cv::Mat empty(120, 24, CV_8UC1, cv::Scalar(0));
  std::vector<std::pair<std::string, Contours>> cases;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int spread = 4 + static_cast<int>(rng() % 120);
    Contours c;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      std::vector<cv::Point> p;
      const int n = 1 + static_cast<int>(rng() % 12);
      const cv::Point at(static_cast<int>(rng() % 260) - 40, static_cast<int>(rng() % 200) - 40);
      for (int j = 0; j < n; ++j)
        p.push_back(at + cv::Point(static_cast<int>(rng() % (2 * spread + 1)) - spread,
                                   static_cast<int>(rng() % (2 * spread + 1)) - spread));
      c.push_back(p);
    }
    cases.push_back({"random" + std::to_string(seed), c});
  }
  for (const Scene& s : scenes()) {
    std::vector<std::vector<cv::Point2f>> smooth;
    for (const std::vector<cv::Point>& c : traced(pack(s.bytes))) {
      std::vector<cv::Point2f> f(c.begin(), c.end());
      filterContourPoints(f, 9.0, 1.0);
      if (!f.empty()) smooth.push_back(f);
    }
    cases.push_back({"smoothed " + s.name, cvContours2f2Int(smooth)});
  }
  cases.push_back({"point", {{{5, 5}}}});
  cases.push_back({"points", {{{5, 5}}, {{190, 119}}, {{-3, 7}}}});
  cases.push_back({"segment", {{{2, 3}, {150, 90}}}});
  cases.push_back({"flat", {{{2, 30}, {100, 30}, {60, 30}}}});
  cases.push_back({"above", {{{10, -50}, {100, -20}, {50, -5}}}});
  cases.push_back({"across the top", {{{10, -5000}, {150, 60}, {-30, 40}}}});
  cases.push_back({"below", {{{10, 500}, {100, 520}, {50, 130}}}});
  cases.push_back({"huge", {{{-2000000000, 10}, {2000000000, 50}, {3, 2100000000}}}});
  cases.push_back({"left", {{{-100, 10}, {-5, 50}, {-60, 80}}}});
  cases.push_back({"right", {{{300, 10}, {192, 50}, {260, 80}}}});
  cases.push_back({"bow tie", {{{10, 10}, {100, 100}, {100, 10}, {10, 100}}}});
  cases.push_back({"twice over", {{{20, 20}, {80, 30}, {40, 90}}, {{20, 20}, {80, 30}, {40, 90}}}});
  for (const auto& [name, contours] : cases) {
    for (const cv::Point offset : {cv::Point(0, 0), cv::Point(7, -3), cv::Point(-300, 200)})
      EXPECT_EQ(fillsDiffer(empty, contours, offset), 0) << name << " at " << offset;
  }
}

// A list with an empty contour: drawContoursByBit draws the contours before
// it and throws; so does the fill, with the same pixels.
TEST(PackedOutlineFill, EmptyContourEndsTheDrawingAsDrawContoursByBit) {
  const Contours c = {{{4, 4}, {40, 4}, {40, 30}}, {}, {{60, 10}, {90, 40}, {60, 40}}};
  cv::Mat a(64, 16, CV_8UC1, cv::Scalar(0)), b = a.clone();
  EXPECT_THROW(cv::drawContoursByBit(a, c, -1, cv::Scalar(255), -1, 8, cv::noArray(), INT_MAX, cv::Point()),
               cv::Exception);
  EXPECT_THROW(packedfill::fillOutlines(b, c, cv::Point()), cv::Exception);
  EXPECT_GT(cv::countNonZero(a), 0);
  EXPECT_EQ(cv::countNonZero(a != b), 0);
}

// The scene in a render image of the generations' layout, traced as they
// trace a stroke's region and filled back by the outline drawer: the bits
// come back as they were, and the outline's rectangle is the drawer's.
TEST(PackedOutlineFill, FreshOutlineFilledUnsmoothedGivesBackItsBits) {
  const int W = 300, H = 100;  // destination pixels
  for (const Scene& s : scenes()) {
    const cv::Mat packed = pack(s.bytes);
    for (bool fast : {true, false}) {
      cv::Mat bits(4 * H + 256, W / 2 + 64, CV_8UC1, cv::Scalar(0));
      const cv::Rect region(41, 150, packed.cols, packed.rows);
      packed.copyTo(bits(region));
      TrailContainer t;
      cv::FIND_C_COMMEN_PARA para;
      getTrailContoursByBit(bits, para, region, t, false, cv::Point(-256, -128), fast);
      ASSERT_FALSE(t.m_contoursSrc.empty()) << s.name;
      const cv::Point offset(64, 32);
      cv::Mat drawn(bits.size(), CV_8UC1, cv::Scalar(0));
      cv::Rect touched;
      draw4x4bitContoursOnCimage(drawn, t, touched, false, 1.0, offset);
      EXPECT_EQ(cv::countNonZero(drawn != bits), 0) << s.name << (fast ? " fast" : " small");
      EXPECT_EQ(packedfill::outlineBitRect(t, offset), touched) << s.name;
      // The same by drawContoursByBit itself.
      Contours quarter;
      for (const auto& c : t.m_contoursSrc) {
        quarter.emplace_back();
        for (const cv::Point2f& p : c) quarter.back().push_back(cv::Point(cvRound(4 * p.x), cvRound(4 * p.y)));
      }
      cv::Mat byOpenCvForm(bits.size(), CV_8UC1, cv::Scalar(0));
      cv::drawContoursByBit(byOpenCvForm, quarter, -1, cv::Scalar(255), -1, 8, cv::noArray(), INT_MAX,
                            cv::Point(256, 128));
      EXPECT_EQ(cv::countNonZero(byOpenCvForm != bits), 0) << s.name;
    }
  }
}

// The rectangle of any unsmoothed outline (points off the quarter grid,
// negative ones, empty contours among them) at any offset.
TEST(PackedOutlineFill, OutlineBitRectIsTheOutlineDrawersRect) {
  std::mt19937 rng(9);
  for (int k = 0; k < 60; ++k) {
    TrailContainer t;
    const int n = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) {
      std::vector<cv::Point2f> c;
      const int m = 1 + static_cast<int>(rng() % 8);
      for (int j = 0; j < m; ++j)
        c.emplace_back(static_cast<float>(static_cast<int>(rng() % 4000) - 500) / 37.0f,
                       static_cast<float>(static_cast<int>(rng() % 3000) - 300) / 29.0f);
      t.m_contoursSrc.push_back(c);
      t.m_hierarchy.push_back(cv::Vec4i(i + 1 < n ? i + 1 : -1, i - 1, -1, -1));
    }
    if (k % 10 == 0) t.m_contoursSrc.front().clear();
    const cv::Point offset(static_cast<int>(rng() % 200) - 100, static_cast<int>(rng() % 200) - 100);
    cv::Mat image(500, 80, CV_8UC1, cv::Scalar(0));
    cv::Rect touched;
    draw4x4bitContoursOnCimage(image, t, touched, false, 1.0, offset);
    EXPECT_EQ(packedfill::outlineBitRect(t, offset), touched) << k;
  }
}

TEST(PackedOutlineFill, StrokeBitsAreOredAndClearedInTheirRectangle) {
  const cv::Rect rects[] = {{0, 0, 1, 1},    {3, 2, 7, 5},     {5, 1, 8, 3},    {9, 4, 17, 6},
                            {20, 10, 40, 9}, {60, 30, 30, 40}, {-5, -3, 20, 8}, {50, 60, 100, 100}};
  for (const cv::Rect& r : rects) {
    for (bool clear : {false, true}) {
      const cv::Mat stroke0 = randomBits(70, 64, 3, 40), shared0 = randomBits(70, 64, 4, 30);
      cv::Mat stroke = stroke0.clone(), shared = shared0.clone();
      packedfill::putStrokeBits(shared, stroke, r, clear);
      const cv::Rect in = r & cv::Rect(0, 0, 64, 70);
      cv::Mat wantShared = shared0.clone(), wantStroke = stroke0.clone();
      cv::bitwise_or(wantShared(in), stroke0(in), wantShared(in));
      if (clear) wantStroke(in).setTo(0);
      EXPECT_EQ(cv::countNonZero(shared != wantShared), 0) << r << " clear " << clear;
      EXPECT_EQ(cv::countNonZero(stroke != wantStroke), 0) << r << " clear " << clear;
    }
  }
}

}  // namespace
