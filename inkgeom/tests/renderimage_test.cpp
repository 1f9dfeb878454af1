#include "draw_line/renderimage.h"
#include "tools/pagerange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include <memory>
#include <random>
#include <vector>

#include "draw_line/drawContoursByBit.h"
#include "draw_line/drawpara.h"
#include "support/test_support.h"

namespace {

using namespace packedmap;

cv::Mat randomBytes(int rows, int cols, unsigned seed, int density = 50) {
  std::mt19937 rng(seed);
  cv::Mat m(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      uint8_t v = 0;
      for (int b = 0; b < 8; ++b)
        if (static_cast<int>(rng() % 100) < density) v |= static_cast<uint8_t>(1 << b);
      m.at<uint8_t>(y, x) = v;
    }
  return m;
}

// The free form's colour rules as the tables state them, per pixel.
int freeRule(int mode, bool block, int c, int old, int k) {
  switch (mode) {
    case 0:
      return c >= (block ? 1 : 2) ? k : old;
    case 1:
      return (k * c + old * (16 - c)) >> 4;
    case 2:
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
    if (row >= parent.rows) continue;
    const int col = origin.x + x / 2;
    const uint8_t b = parent.at<uint8_t>(row, col);
    c += __builtin_popcount(x % 2 == 0 ? b >> 4 : b & 0x0F);
  }
  return c;
}

std::vector<Rule> allRules() {
  std::vector<Rule> rules;
  for (Op op : {OP_NONE, OP_GRAY, OP_SET, OP_MIN, OP_SET_PATTERN, OP_MIN_PATTERN, OP_BLEND, OP_MARKER, OP_MARKER_DIV})
    for (int t : {0, 1, 2, 9, 10, 17})
      for (int v : {0, 1, 100, 128, 253, 255}) rules.push_back(makeRule(op, t, v));
  return rules;
}

// A mapping of src into dst by the two rules, reading pattern.
Job oneTargetJob(const cv::Mat& src, const cv::Mat& pattern, cv::Mat& dst, const Rule& block, const Rule& tail) {
  Job job;
  job.src = &src;
  job.pattern = &pattern;
  job.targetCount = 1;
  job.targets[0] = {&dst, block, tail};
  return job;
}

// Random packed images and rectangles, with rectangles at every edge: the
// block walk and the per-pixel mapping give the same bytes.
TEST(PackedMapping, BlockWalkEqualsPerPixelOnRandomImagesAndRectangles) {
  std::mt19937 rng(7);
  const cv::Mat parent = randomBytes(61, 83, 11);
  const std::vector<Rule> rules = allRules();
  int cases = 0;
  for (int n = 0; n < 600; ++n) {
    const int w = 1 + static_cast<int>(rng() % 50);
    const int h = 1 + static_cast<int>(rng() % 23);
    if (w > parent.cols || h > parent.rows) continue;
    int x = static_cast<int>(rng() % (parent.cols - w + 1));
    int y = static_cast<int>(rng() % (parent.rows - h + 1));
    switch (n % 5) {  // every edge
      case 1:
        x = 0;
        break;
      case 2:
        x = parent.cols - w;
        break;
      case 3:
        y = 0;
        break;
      case 4:
        y = parent.rows - h;
        break;
      default:
        break;
    }
    const cv::Mat view = parent(cv::Rect(x, y, w, h));
    const cv::Mat oldA = randomBytes((h + 3) / 4, 2 * w, 100 + n, 50);
    const cv::Mat oldB = randomBytes((h + 3) / 4, 2 * w, 200 + n, 50);
    const cv::Mat pattern = randomBytes((h + 3) / 4, 2 * w, 300 + n, 50);
    const Rule& r1 = rules[rng() % rules.size()];
    const Rule& r2 = rules[rng() % rules.size()];
    const Rule& r3 = rules[rng() % rules.size()];
    const Rule& r4 = rules[rng() % rules.size()];
    cv::Mat a1 = oldA.clone(), b1 = oldB.clone(), a2 = oldA.clone(), b2 = oldB.clone();
    Job job;
    job.src = &view;
    job.pattern = &pattern;
    job.targetCount = 2;
    job.targets[0] = {&a1, r1, r2};
    job.targets[1] = {&b1, r3, r4};
    mapBlocks(job);
    job.targets[0].dst = &a2;
    job.targets[1].dst = &b2;
    mapPerPixel(job);
    ASSERT_EQ(cv::countNonZero(a1 != a2), 0) << "case " << n << " rect " << x << "," << y << " " << w << "x" << h;
    ASSERT_EQ(cv::countNonZero(b1 != b2), 0) << "case " << n;
    ++cases;
  }
  EXPECT_GT(cases, 500);
}

// Mostly paper, as a stroke's rectangle is: whole blocks and bytes without
// ink, which the block walk passes over where the rule allows, and ink
// bordering them. The walk still equals the per-pixel mapping for every rule.
TEST(PackedMapping, BlockWalkEqualsPerPixelOnMostlyEmptyImages) {
  std::mt19937 rng(11);
  const std::vector<Rule> rules = allRules();
  for (int n = 0; n < 300; ++n) {
    const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 30);
    cv::Mat src(h, w, CV_8UC1, cv::Scalar(0));
    const cv::Mat ink = randomBytes(h, w, 400 + n, 30);
    const int blots = static_cast<int>(rng() % 4);
    cv::Rect inkBox;
    for (int b = 0; b < blots; ++b) {
      const cv::Rect r(static_cast<int>(rng() % w), static_cast<int>(rng() % h), 1 + static_cast<int>(rng() % 12),
                       1 + static_cast<int>(rng() % 6));
      const cv::Rect in = r & cv::Rect(0, 0, w, h);
      ink(in).copyTo(src(in));
      inkBox = inkBox.area() > 0 ? (inkBox | in) : in;
    }
    const cv::Mat old = randomBytes((h + 3) / 4, 2 * w, 500 + n, 50);
    const cv::Mat pattern = randomBytes((h + 3) / 4, 2 * w, 600 + n, 50);
    const Rule& block = rules[rng() % rules.size()];
    const Rule& tail = rules[rng() % rules.size()];
    cv::Mat a = old.clone(), b = old.clone();
    Job job = oneTargetJob(src, pattern, a, block, tail);
    mapBlocks(job);
    job.targets[0].dst = &b;
    mapPerPixel(job);
    ASSERT_EQ(cv::countNonZero(a != b), 0) << "case " << n << " op " << block.op << "/" << tail.op << " threshold "
                                           << block.threshold << "/" << tail.threshold;
    // Told where the ink lies, the walk gives the same bytes.
    cv::Mat c = old.clone();
    job.targets[0].dst = &c;
    job.ink = inkBox;
    mapBlocks(job);
    ASSERT_EQ(cv::countNonZero(c != b), 0) << "case " << n << " with the ink box";
  }
}

// A walk told to clear its view maps as one that does not, for every rule,
// and leaves the view zero and every byte beside it (the rows below that a
// last group reads among them) as it was. Ink lies in blots of random size
// and place inside the view, so blocks hold ink in one of their halves, in
// both, in the tail or not at all.
TEST(PackedMapping, ClearingWalkMapsAsWithoutAndLeavesOnlyTheViewClear) {
  std::mt19937 rng(23);
  const std::vector<Rule> rules = allRules();
  for (int n = 0; n < 400; ++n) {
    SCOPED_TRACE(n);
    const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 30);
    // The parent holds ink all around the view, and the view ink in its blots.
    cv::Mat parent = randomBytes(h + 9, w + 8, 700 + n, 40);
    const cv::Rect at(4, 3, w, h);
    cv::Mat view = parent(at);
    view.setTo(0);
    const cv::Mat ink = randomBytes(h, w, 800 + n, 30);
    cv::Rect inkBox;
    for (int b = 0, blots = 1 + static_cast<int>(rng() % 4); b < blots; ++b) {
      const cv::Rect r(static_cast<int>(rng() % w), static_cast<int>(rng() % h), 1 + static_cast<int>(rng() % 20),
                       1 + static_cast<int>(rng() % 6));
      const cv::Rect in = r & cv::Rect(0, 0, w, h);
      ink(in).copyTo(view(in));
      inkBox = inkBox.area() > 0 ? (inkBox | in) : in;
    }
    // Rows below the view are paper where the box leaves them, or ink in it.
    const cv::Rect below(at.x, at.y + h, w, 3);
    parent(below).setTo(0);
    if (n % 3 == 0 && h % 4 != 0) {
      randomBytes(3, w, 1100 + n, 30).copyTo(parent(below));
      inkBox |= cv::Rect(0, h, w, 3);
    }
    const cv::Mat parentBefore = parent.clone();
    const cv::Mat old = randomBytes((h + 3) / 4, 2 * w, 900 + n, 50);
    const cv::Mat pattern = randomBytes((h + 3) / 4, 2 * w, 1000 + n, 50);
    const Rule& block = rules[rng() % rules.size()];
    const Rule& tail = n % 2 ? block : rules[rng() % rules.size()];
    cv::Mat want = old.clone(), got = old.clone();
    Job job = oneTargetJob(view, pattern, want, block, tail);
    mapPerPixel(job);
    job.targets[0].dst = &got;
    job.ink = inkBox;
    job.clear = &view;
    mapBlocks(job);
    ASSERT_EQ(cv::countNonZero(got != want), 0) << "op " << int{block.op} << "/" << int{tail.op};
    ASSERT_EQ(cv::countNonZero(view), 0);
    parentBefore(at).setTo(0);
    ASSERT_EQ(cv::countNonZero(parent != parentBefore), 0);
  }
}

// The blend of most pens over views of many groups of rows: every colour,
// ink from sparse to solid, tails that keep paper (the groups' own loop) or
// not, with and without an ink box and clearing, views that end inside a
// group (the rows below read from the parent). The walk equals the per-pixel
// mapping and clears only the view.
TEST(PackedMapping, BlendWalkEqualsPerPixelOverManyRowGroups) {
  struct Tail {
    Op op;
    int threshold;
  };
  const Tail tails[] = {{OP_BLEND, 0}, {OP_NONE, 0}, {OP_SET, 2}, {OP_MIN, 1}, {OP_MARKER_DIV, 0}, {OP_GRAY, 0}};
  const int values[] = {0, 1, 100, 128, 253, 255};
  std::mt19937 rng(31);
  for (int n = 0; n < 600; ++n) {
    SCOPED_TRACE(n);
    const int w = 1 + static_cast<int>(rng() % 120), h = 1 + static_cast<int>(rng() % 60);
    cv::Mat parent = randomBytes(h + 9, w + 8, 1200 + n, 40);
    const cv::Rect at(4, 3, w, h);
    cv::Mat view = parent(at);
    view.setTo(0);
    // Sparse to solid ink: every coverage from 0 to 16 turns up.
    const int densities[] = {5, 35, 70, 95, 100};
    const cv::Mat ink = randomBytes(h, w, 1300 + n, densities[n % 5]);
    cv::Rect inkBox;
    for (int b = 0, blots = static_cast<int>(rng() % 6); b < blots; ++b) {
      const cv::Rect r(static_cast<int>(rng() % w), static_cast<int>(rng() % h), 1 + static_cast<int>(rng() % 24),
                       1 + static_cast<int>(rng() % 12));
      const cv::Rect in = r & cv::Rect(0, 0, w, h);
      ink(in).copyTo(view(in));
      inkBox = inkBox.area() > 0 ? (inkBox | in) : in;
    }
    const cv::Rect below(at.x, at.y + h, w, 3);
    parent(below).setTo(0);
    if ((n % 4 == 1 || n % 4 == 2) && h % 4 != 0) {
      randomBytes(3, w, 1400 + n, 30).copyTo(parent(below));
      inkBox = inkBox.area() > 0 ? (inkBox | cv::Rect(0, h, w, 3)) : cv::Rect(0, h, w, 3);
    }
    const cv::Mat parentBefore = parent.clone();
    const Rule block = makeRule(OP_BLEND, 0, values[rng() % 6]);
    const Tail& t = tails[rng() % 6];
    const Rule tail = t.op == OP_BLEND ? block : makeRule(t.op, t.threshold, values[rng() % 6]);
    const cv::Mat old = randomBytes((h + 3) / 4, 2 * w, 1500 + n, 50);
    const cv::Mat pattern = randomBytes((h + 3) / 4, 2 * w, 1600 + n, 50);
    cv::Mat want = old.clone(), got = old.clone();
    Job job = oneTargetJob(view, pattern, want, block, tail);
    mapPerPixel(job);
    job.targets[0].dst = &got;
    const bool boxed = n % 3 != 0 && inkBox.area() > 0;
    if (boxed) job.ink = inkBox;
    const bool clearing = boxed && n % 2 == 0;
    if (clearing) job.clear = &view;
    mapBlocks(job);
    ASSERT_EQ(cv::countNonZero(got != want), 0) << "tail " << int{tail.op} << " boxed " << boxed;
    if (clearing) {
      ASSERT_EQ(cv::countNonZero(view), 0);
      parentBefore(at).setTo(0);
    }
    ASSERT_EQ(cv::countNonZero(parent != parentBefore), 0);
  }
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
  for (const Case& c : {Case{{44, 201, 10, 6}, true}, Case{rect, true}, Case{{30, 190, 30, 30}, true},
                        Case{{0, 0, 100, 600}, false}}) {
    SCOPED_TRACE(c.inked);
    cv::Mat image(600, 100, CV_8UC1, cv::Scalar(0));
    randomBytes(c.inked.height, c.inked.width, 5, 30).copyTo(image(c.inked));
    cv::Mat expected = image.clone();
    expected(biggerRect(rect, 128) & cv::Rect(0, 0, 100, 600) & c.inked).setTo(0);
    cv::Mat want(3, 48, CV_8UC1, cv::Scalar(200)), got = want.clone();
    Job job;
    const cv::Mat view = image(rect);
    job.src = &view;
    job.targetCount = 1;
    job.targets[0] = {&want, makeRule(OP_BLEND, 0, 30), makeRule(OP_BLEND, 0, 30)};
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
    for (int n = 0; n < 40; ++n) {
      cv::Mat image = randomBytes(50, 70, 1000 + n, 30);
      const cv::Mat original = image.clone();
      const int w = 1 + static_cast<int>(rng() % 40);
      const int h = 1 + static_cast<int>(rng() % 30);
      const int x = static_cast<int>(rng() % (image.cols - w + 1));
      const int y = n % 3 == 0 ? image.rows - h : static_cast<int>(rng() % (image.rows - h + 1));
      cv::Rect rect(x, y, w, h);
      cv::Mat dst = randomBytes((h + 3) / 4, 2 * w, 5000 + n, 60);
      const cv::Mat before = dst.clone();
      resizeAndClear4X4bitImage1_4("test", image, rect, dst, cs.k, cs.penType, cs.colorOn, cs.blendOn, false);
      for (int yy = 0; yy < dst.rows; ++yy)
        for (int xx = 0; xx < dst.cols; ++xx) {
          const int c = bitsOfBlock(original, cv::Point(x, y), xx, yy);
          const bool block = xx / 2 < 16 * (w / 16);
          const int old = before.at<uint8_t>(yy, xx);
          const int expect = cs.mode < 0 ? 15 * c : freeRule(cs.mode, block, c, old, cs.k);
          ASSERT_EQ(dst.at<uint8_t>(yy, xx), expect) << "mode " << cs.mode << " pixel " << xx << "," << yy;
        }
      EXPECT_EQ(cv::countNonZero(image != original), 0) << "no clear asked";
    }
  }
}

TEST(PackedMapping, FullAndEmptyBlocksInGrayMapping) {
  cv::Mat image(8, 16, CV_8UC1, cv::Scalar(0));
  image(cv::Rect(0, 0, 16, 4)).setTo(0xF0);
  cv::Rect rect(0, 0, 16, 4);
  cv::Mat dst(1, 32, CV_8UC1, cv::Scalar(7));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 0, 0, false, false, false);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(dst.at<uint8_t>(0, x), x % 2 == 0 ? 240 : 0);
}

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
  rect = cv::Rect(0, 0, 17, 4);
  resizeAndClear4X4bitImage1_4("t", image, rect, dark, 100, 5, true, true, false);
  EXPECT_EQ(dark.at<uint8_t>(0, 0), 20);
  EXPECT_EQ(dark.at<uint8_t>(0, 32), 20);
}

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
  image.at<uint8_t>(590, 590) = 1;
  cv::Rect rect(10, 10, 4, 4);
  cv::Mat dst(1, 8, CV_8UC1, cv::Scalar(0));
  resizeAndClear4X4bitImage1_4("t", image, rect, dst, 0, 0, false, false, true);
  set_DEBUG_ANTI_MODE(false);
  EXPECT_EQ(cv::countNonZero(image), 0);
  EXPECT_TRUE(logs.contains("cv::countNonZero(image4x4bitForGetRenderArray) 1 and set 0"));
}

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
    para_->image2drawUsingCon = cv::Mat(4 * 40 + 256, 64 / 2 + 64, CV_8UC1, cv::Scalar(0));
  }
  std::unique_ptr<DRAW_PARA> para_;
};

TEST_F(ContextMapping, UnionOfDirtyRectanglesIsMappedAndListEmptied) {
  // Ink at destination pixel (10, 5): byte 32 + 5, rows 128 + 20 .. 23, high nibble.
  para_->image2drawUsingCon(cv::Rect(37, 148, 1, 4)).setTo(0xF0);
  para_->dirtyRects = {cv::Rect(8 * 37, 148, 4, 4), cv::Rect(0, 0, 0, 5), cv::Rect(8 * 37 + 8, 150, 4, 4)};
  cv::Mat dst(40, 64, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", *para_, dst, 0, 0, true, false, true);
  EXPECT_TRUE(para_->dirtyRects.empty());
  EXPECT_EQ(dst.at<uint8_t>(5, 10), 0);
  EXPECT_EQ(cv::countNonZero(dst != 255), 1);
  EXPECT_EQ(cv::countNonZero(para_->image2drawUsingCon), 0);
}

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
  EXPECT_EQ(para_->dirtyRects.size(), 1u);
}

TEST_F(ContextMapping, UnionInTheMarginMapsNothing) {
  testsupport::FileLogCapture logs;
  para_->image2drawUsingCon(cv::Rect(0, 0, 8, 8)).setTo(0xFF);
  para_->dirtyRects = {cv::Rect(0, 0, 16, 8)};
  cv::Mat dst(40, 64, CV_8UC1, cv::Scalar(255));
  resizeAndClear4X4bitImage1_4("t", *para_, dst, 0, 0, true, false, true);
  EXPECT_EQ(cv::countNonZero(dst != 255), 0);
  EXPECT_TRUE(logs.contains("imageSrcRoi.size()"));
}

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
  EXPECT_EQ(Numberof1(-1), 32);
}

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
  const cv::Mat q = resizeImage1_4(gray);
  ASSERT_EQ(q.size(), cv::Size(2, 2));
  EXPECT_EQ(q.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(q.at<uint8_t>(1, 1), 16);
  EXPECT_EQ(q.at<uint8_t>(0, 1), 0);
  EXPECT_TRUE(resizeImage1_4(cv::Mat(3, 10, CV_8UC1)).empty());

  cv::Mat packed(1, 2, CV_8UC1, cv::Scalar(0));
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
  map2dstMat(src, dst, 0, 0, false);
  EXPECT_FALSE(logs.contains("imageSrcRoi.size()"));
  cv::Mat bad(3, 8, CV_8UC1, cv::Scalar(1));
  map2dstMat(src, bad, 0, 0, false);
  EXPECT_TRUE(logs.contains("imageSrcRoi.size()[4 x 8]imageDst.size [8 x 3]"));
  EXPECT_EQ(cv::countNonZero(bad != 1), 0);
}

TEST(RenderHelpers, GrayMinOneRectangle) {
  cv::Mat a(4, 16, CV_8UC1, cv::Scalar(10)), b(4, 16, CV_8UC1, cv::Scalar(50));
  EXPECT_EQ(get2GrayMatMinVal(a, b, cv::Rect(0, 0, 4, 4)), 1);
  EXPECT_EQ(cv::countNonZero(b != 50), 0) << "16 columns are left alone";

  cv::Mat a2(4, 64, CV_8UC1, cv::Scalar(10)), b2(4, 64, CV_8UC1, cv::Scalar(50));
  EXPECT_EQ(get2GrayMatMinVal(a2, b2, cv::Rect(20, 1, 10, 2)), 1);
  // One block, placed to end at 30: columns 14..29 of rows 1 and 2.
  EXPECT_EQ(b2.at<uint8_t>(1, 14), 10);
  EXPECT_EQ(b2.at<uint8_t>(1, 29), 10);
  EXPECT_EQ(b2.at<uint8_t>(1, 13), 50);
  EXPECT_EQ(b2.at<uint8_t>(1, 30), 50);
  EXPECT_EQ(b2.at<uint8_t>(0, 20), 50);
  EXPECT_EQ(b2.at<uint8_t>(3, 20), 50);
  EXPECT_EQ(get2GrayMatMinVal(a2, b2, cv::Rect(60, 0, 10, 1)), 0);
  cv::Mat c(4, 63, CV_8UC1);
  EXPECT_EQ(get2GrayMatMinVal(a2, c, cv::Rect(0, 0, 1, 1)), 0);
}

TEST(RenderHelpers, GrayMinTwoRectangles) {
  cv::Mat a(10, 40, CV_8UC1, cv::Scalar(10)), b(10, 40, CV_8UC1, cv::Scalar(50));
  EXPECT_EQ(get2GrayMatMinVal(a, cv::Rect(0, 0, 20, 3), b, cv::Rect(5, 5, 20, 3)), 1);
  EXPECT_EQ(cv::countNonZero(b(cv::Rect(5, 5, 20, 3)) != 10), 0);
  EXPECT_EQ(cv::countNonZero(b == 10), 60);
  EXPECT_EQ(get2GrayMatMinVal(a, cv::Rect(0, 0, 20, 3), b, cv::Rect(30, 5, 20, 3)), 0);
}

TEST(RenderHelpers, UpdateImageBySizeAppendsTheSentinelOnce) {
  preRecordingwriteVector.clear();
  cv::Mat image;
  updateImageBySize("t", image, 10, 20, 7);
  EXPECT_EQ(image.size(), cv::Size(20, 10));
  EXPECT_EQ(cv::countNonZero(image != 7), 0);
  ASSERT_EQ(preRecordingwriteVector.size(), 1u);
  EXPECT_EQ(preRecordingwriteVector[0].flag, 1);
  EXPECT_EQ(preRecordingwriteVector[0].width, 1);
  updateImageBySize("t", image, 10, 20, 7);
  updateImageBySize("t", image, 11, 20, 7);
  EXPECT_EQ(preRecordingwriteVector.size(), 1u);
  DRAW_PARA para;
  updateImageBySizeAndUpdatePreWriteVector(para, "t", para.image2drawUsingCon, 4, 4, 0);
  EXPECT_EQ(para.preWriteVector.size(), 1u);
  EXPECT_EQ(preRecordingwriteVector.size(), 1u);
}

}  // namespace

namespace {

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
        const uint8_t expect = x < 16 * (cols / 16) ? a.at<uint8_t>(y, x) | b.at<uint8_t>(y, x) : a.at<uint8_t>(y, x);
        ASSERT_EQ(t.at<uint8_t>(y, x), expect);
      }
    const cv::Rect ra(static_cast<int>(rng() % cols), 0, 0, rows);
    const int w = static_cast<int>(rng() % (cols - ra.x + 1));
    cv::Mat m = b.clone();
    ASSERT_EQ(get2GrayMatMinVal(a, cv::Rect(0, 0, w, rows), m, cv::Rect(ra.x, 0, w, rows)), w > 0 ? 1 : 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        uint8_t expect = b.at<uint8_t>(y, x);
        if (cols > 16 && w > 0 && x >= ra.x && x < ra.x + w) expect = std::min(expect, a.at<uint8_t>(y, x - ra.x));
        ASSERT_EQ(m.at<uint8_t>(y, x), expect) << cols << " " << ra.x << " " << w;
      }
  }
}

}  // namespace

// The run union sets exactly the bits that OR-ing every mask sets: discs of
// the circle caches and masks of two runs a row (stamped by OR), dropped in
// a wandering, back-turning and far-jumping order, at the image's edges too.
TEST(RenderHelpers, RunUnionEqualsOrOfTheMasks) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  cv::Mat twoRuns(5, 16, CV_8UC1, cv::Scalar(0));
  twoRuns.row(2).setTo(0xF0);
  twoRuns.at<uchar>(0, 3) = 0x3C;
  // One run a row with an empty row between: a hole in the ink.
  cv::Mat holed(12, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < holed.rows; ++y)
    if (y != 5) holed.at<uchar>(y, 1) = 0xFF;
  holed.at<uchar>(3, 2) = 0xC0;
  std::mt19937 rng(17);
  for (int round = 0; round < 6; ++round) {
    cv::Mat want(180, 48, CV_8UC1, cv::Scalar(0)), got;
    for (int y = 0; y < want.rows; y += 7) want.at<uchar>(y, (y * 5) % want.cols) = 0x81;  // old ink
    got = want.clone();
    PackedRunUnion joined;
    ASSERT_TRUE(joined.begin(got));
    int x = 40, y = 60;
    for (int k = 0; k < 400; ++k) {
      const int w = static_cast<int>(rng() % 60), phase = static_cast<int>(rng() % 8);
      if (rng() % 50 == 0) {
        x = static_cast<int>(rng() % 300);
        y = static_cast<int>(rng() % 150);
      } else {
        x += static_cast<int>(rng() % 5) - 1 - (round % 3);
        y += static_cast<int>(rng() % 3) - 1;
      }
      getPartCircle(*para, w);
      const cv::Mat& m = k % 97 == 0 ? twoRuns : k % 13 == 0 ? holed : g_circlesMatVector[phase][w];
      const int col = std::max(0, std::min(x, want.cols - m.cols)), row = std::max(0, std::min(y, want.rows - m.rows));
      const int bytes = 16 * (m.cols / 16);
      orPackedRows(want.ptr(row) + col, want.step[0], m.data, m.step[0], m.rows, bytes);
      const PackedMaskRuns runs = packedMaskRuns(m, bytes);
      if (runs.single) {
        joined.add(runs, 8 * col, row);
      } else {
        orPackedRows(got.ptr(row) + col, got.step[0], m.data, m.step[0], m.rows, bytes);
      }
    }
    joined.end();
    ASSERT_EQ(cv::countNonZero(want != got), 0) << "round " << round;
  }
  EXPECT_FALSE(packedMaskRuns(twoRuns, 16).single);
  EXPECT_TRUE(packedMaskRuns(g_circlesMatVector[3][20], 16).single);
  EXPECT_TRUE(packedMaskRuns(g_circlesMatVector[3][20], 16).gapless);
  EXPECT_TRUE(packedMaskRuns(holed, 16).single);
  EXPECT_FALSE(packedMaskRuns(holed, 16).gapless);
  // Rows too wide for 16-bit columns are refused.
  cv::Mat wide(2, 4100, CV_8UC1, cv::Scalar(0));
  PackedRunUnion refused;
  EXPECT_FALSE(refused.begin(wide));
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
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 600; ++n) {
    SCOPED_TRACE(n);
    cv::Mat image(300 + draw(200), 300 + draw(400), CV_8UC1);
    cv::randu(image, 1, 256);
    const cv::Mat before = image.clone();
    const cv::Rect rect(draw(image.cols) - 40, draw(image.rows) - 40, 1 + draw(n < 200 ? 8 : 120), 1 + draw(60));
    const cv::Rect band = biggerRect(rect, 128) & cv::Rect(0, 0, image.cols, image.rows);
    cv::Rect box;
    const bool boxed = n % 4 != 0;
    if (boxed) {
      const int width = n < 300 ? n % 150 : draw(400);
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
      EXPECT_EQ(inked, (box & band) == box ? cv::Rect() : box);
    }
  }
}

// Two masks that are not discs: a column with a hole in it, and rows whose
// runs do not touch.
std::vector<cv::Mat> holedAndApartMasks() {
  cv::Mat holed(12, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < holed.rows; ++y)
    if (y != 5) holed.at<uchar>(y, 1) = 0xFF;
  cv::Mat apart(6, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < apart.rows; ++y) apart.at<uchar>(y, y % 2 == 0 ? 0 : 3) = 0xF0;
  return {holed, apart};
}

// A path of one mask through the union sets exactly the bits of its runs at
// every place: discs of every size class (one to five groups of eight rows,
// over 64 rows), the holed mask, a mask of rows that do not touch and a
// slanted one whose rows touch only a bit apart, at bit columns of any
// phase, along paths that step a bit and a row, two bits, stand still, turn
// back, jump and run off to the image's left edge; given in batches of any
// length, in between old ink.
TEST(RenderHelpers, PathUnionEqualsTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  std::vector<cv::Mat> masks = holedAndApartMasks();
  const cv::Mat holed = masks[0], apart = masks[1];
  cv::Mat slant(7, 16, CV_8UC1, cv::Scalar(0));  // runs of two bits, a bit further right each row
  for (int y = 0; y < slant.rows; ++y) slant.at<uchar>(y, 0) = static_cast<uchar>(0xC0 >> y);
  masks.push_back(slant);
  for (int w : {3, 6, 11, 20, 30, 45, 70}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[w % 8][w]);
  }
  std::mt19937 rng(23);
  int linked = 0;
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.single);
    linked += runs.linked ? 1 : 0;
    for (int round = 0; round < 4; ++round) {
      cv::Mat want(260, 40, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 5) want.at<uchar>(y, (y * 7) % want.cols) = 0x42;  // old ink
      cv::Mat got = want.clone();
      PackedRunUnion joined;
      ASSERT_TRUE(joined.begin(got));
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows;
      int x = maxBit / 2, y = maxRow / 2, dy = 1;
      std::vector<RunPlace> places;
      for (int k = 0; k < 300; ++k) {
        const int pick = static_cast<int>(rng() % 40);
        if (pick == 0) {
          x = static_cast<int>(rng() % (maxBit + 1));
          y = static_cast<int>(rng() % (maxRow + 1));
        } else if (pick < 4) {
          dy = -dy;  // turns back
        } else if (pick < 6) {
          x = -static_cast<int>(rng() % 6);  // off the left edge: starts left of bit 0
        } else if (pick < 8) {
          x += dy < 0 ? 2 : -2;  // two bits at once, against the slant
          y += dy;
        } else {
          x += static_cast<int>(rng() % 3) - 1;
          y += pick % 3 == 0 ? 0 : dy;
        }
        x = std::min(x, maxBit);
        y = std::clamp(y, 0, maxRow);
        if (y == 0 || y == maxRow) dy = -dy;
        // Where the mask's runs stay inside the image.
        if (x + runs.begin.front() < 0) x = -runs.begin.front();
        for (size_t i = 0; i < runs.begin.size(); ++i)
          if (runs.begin[i] != runs.end[i]) x = std::max(x, -static_cast<int>(runs.begin[i]));
        places.push_back(RunPlace{x, y});
        for (size_t i = 0; i < runs.begin.size(); ++i)
          for (int b = x + runs.begin[i]; b < x + runs.end[i]; ++b)
            want.at<uchar>(y + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
      }
      for (size_t k = 0; k < places.size();) {
        const size_t count = std::min(places.size() - k, static_cast<size_t>(1 + rng() % 90));
        joined.addPath(runs, places.data() + k, static_cast<int>(count));
        k += count;
      }
      joined.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0) << "mask " << m.rows << " x " << m.cols << " round " << round;
    }
  }
  EXPECT_GE(linked, 7);  // the discs and the slant
  EXPECT_FALSE(packedMaskRuns(holed, 16).linked);
  EXPECT_FALSE(packedMaskRuns(apart, 16).linked);
}

// Places of a path that lie more than a bit or a row apart (stamps every
// few dots) set exactly the bits of their runs: discs of every size class,
// from fewer than eight rows on, the holed mask and a mask of rows that do
// not touch, stepped by a table of distances (with steps of a bit between
// them, and places standing still), at the image's edges and off its left
// edge, beside masks added to the open runs, in batches of any length.
TEST(RenderHelpers, PathOfPlacesApartEqualsTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  std::vector<cv::Mat> masks = holedAndApartMasks();
  for (int w : {1, 2, 4, 9, 14, 25, 38, 60}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[(w * 3) % 8][w]);
  }
  getPartCircle(*para, 20);
  const PackedMaskRuns opened = packedMaskRuns(g_circlesMatVector[5][20], 16 * (g_circlesMatVector[5][20].cols / 16));
  struct Walk {
    int step;     // the largest step, in bits and rows
    int ones;     // one step in `ones` is of a bit and a row at most (0: none)
    int stills;   // one place in `stills` stands where the last stood (0: none)
    int edge;     // 0: anywhere, 1: along the left edge, 2: the top rows, 3: the bottom rows
  };
  const Walk walks[] = {{2, 0, 0, 0}, {3, 4, 0, 0},  {5, 0, 6, 1},  {9, 3, 0, 2}, {15, 0, 0, 0},
                        {15, 2, 5, 3}, {7, 0, 0, 1}, {24, 0, 3, 0}, {4, 2, 2, 2}, {40, 0, 0, 3}};
  std::mt19937 rng(29);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int left = 0;
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.single);
    // The least bit column at which every run of the mask lies in the image
    // (left of bit 0 where every run starts right of the mask's first bit).
    int lead = INT_MIN;
    for (size_t i = 0; i < runs.begin.size(); ++i)
      if (runs.begin[i] != runs.end[i]) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (const Walk& walk : walks) {
      cv::Mat want(220, 48, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 3) want.at<uchar>(y, (y * 11) % want.cols) = 0x24;  // old ink
      cv::Mat got = want.clone();
      PackedRunUnion joined;
      ASSERT_TRUE(joined.begin(got));
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows;
      int x = maxBit / 2, y = maxRow / 2;
      std::vector<RunPlace> places;
      for (int k = 0; k < 240; ++k) {
        if (walk.stills == 0 || k == 0 || draw(walk.stills) != 0) {
          const int s = walk.ones != 0 && draw(walk.ones) == 0 ? 1 : walk.step;
          x += draw(2 * s + 1) - s;
          y += draw(2 * s + 1) - s;
        }
        if (walk.edge == 1) x = std::min(x, lead + 3);
        if (walk.edge == 2) y = std::min(y, 4);
        if (walk.edge == 3) y = std::max(y, maxRow - 4);
        x = std::clamp(x, lead, maxBit);
        y = std::clamp(y, 0, maxRow);
        left += x < 0 ? 1 : 0;
        places.push_back(RunPlace{x, y});
        for (size_t i = 0; i < runs.begin.size(); ++i)
          for (int b = x + runs.begin[i]; b < x + runs.end[i]; ++b)
            want.at<uchar>(y + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
      }
      for (size_t k = 0; k < places.size();) {
        const size_t count = std::min(places.size() - k, static_cast<size_t>(1 + draw(40)));
        joined.addPath(runs, places.data() + k, static_cast<int>(count));
        k += count;
        // A disc through the open runs now and then, on the path's last place.
        if (draw(3) == 0) {
          const RunPlace p = places[k - 1];
          const int bx = std::clamp(p.bitX, 0, 8 * (want.cols - g_circlesMatVector[5][20].cols));
          const int by = std::min(p.row, want.rows - g_circlesMatVector[5][20].rows);
          joined.add(opened, bx, by);
          for (size_t i = 0; i < opened.begin.size(); ++i)
            for (int b = bx + opened.begin[i]; b < bx + opened.end[i]; ++b)
              want.at<uchar>(by + opened.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
        }
      }
      joined.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0)
          << "mask " << m.rows << " x " << m.cols << " step " << walk.step << " edge " << walk.edge;
    }
  }
  EXPECT_GT(left, 0);  // places left of bit 0 were taken
}

// Four places of a path are gathered together by the shape of their three
// steps: every one of the 729 shapes (steps of a bit and a row either way,
// turning back too), each followed by a fifth place and given again after
// the union has met it, sets exactly the bits of the runs at every place, for
// discs of one to five groups of eight rows and a slanted mask, with the
// first place at bit columns of every phase, bit 0 included.
TEST(RenderHelpers, PathUnionOfEveryFourPlaceShapeEqualsTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  cv::Mat slant(7, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < slant.rows; ++y) slant.at<uchar>(y, 0) = static_cast<uchar>(0xC0 >> y);
  std::vector<cv::Mat> masks = {slant};
  for (int w : {6, 20, 30, 45, 70}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[0][w]);
  }
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.linked);
    int lead = 0;  // least begin over the rows: places start where bit 0 is reached
    for (size_t i = 0; i < runs.begin.size(); ++i) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (int pass = 0; pass < 2; ++pass) {
      for (int shape = 0; shape < 729; ++shape) {
        std::vector<RunPlace> places;
        int x = 3, y = 3, low = 0;
        places.push_back(RunPlace{x, y});
        for (int s = 0, digits = shape; s < 3; ++s, digits /= 9) {
          x += digits % 9 / 3 - 1;
          y += digits % 3 - 1;
          places.push_back(RunPlace{x, y});
        }
        places.push_back(RunPlace{x + 1, y + (shape % 2 == 0 ? 1 : 0)});
        for (const RunPlace& p : places) low = std::min(low, p.bitX);
        // Shifted so that the leftmost place of some shapes lands on bit 0 of
        // the first run, the others a phase further.
        const int shift = lead - low + shape % 8;
        for (RunPlace& p : places) p.bitX += shift;
        cv::Mat want(m.rows + 12, m.cols + 8, CV_8UC1, cv::Scalar(0)), got = want.clone();
        for (const RunPlace& p : places)
          for (size_t i = 0; i < runs.begin.size(); ++i)
            for (int b = p.bitX + runs.begin[i]; b < p.bitX + runs.end[i]; ++b)
              want.at<uchar>(p.row + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
        PackedRunUnion joined;
        ASSERT_TRUE(joined.begin(got));
        joined.addPath(runs, places.data(), static_cast<int>(places.size()));
        joined.end();
        ASSERT_EQ(cv::countNonZero(want != got), 0)
            << "mask " << m.rows << " x " << m.cols << " shape " << shape << " pass " << pass;
      }
    }
  }
}

// A mask's runs as a plain bit-by-bit scan finds them: one run a row or
// not single, over random rows of one or two runs, runs across byte borders,
// empty rows and bytes past the counted ones.
TEST(RenderHelpers, MaskRunsEqualABitByBitScan) {
  std::mt19937 rng(29);
  for (int round = 0; round < 3000; ++round) {
    const int cols = 1 + static_cast<int>(rng() % 5), bytes = static_cast<int>(rng() % (cols + 1));
    cv::Mat mask(1 + static_cast<int>(rng() % 4), cols, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < mask.rows; ++y) {
      const int runs = static_cast<int>(rng() % 3);
      for (int k = 0; k < runs; ++k) {
        const int b = static_cast<int>(rng() % (8 * cols)), e = std::min(8 * cols, b + 1 + static_cast<int>(rng() % 20));
        for (int x = b; x < e; ++x) mask.at<uchar>(y, x >> 3) |= static_cast<uchar>(0x80 >> (x & 7));
      }
    }
    bool single = true;
    int first = -1;
    std::vector<int> begins, ends;
    for (int y = 0; y < mask.rows && single; ++y) {
      int b = -1, e = -1;
      for (int x = 0; x < 8 * bytes; ++x) {
        if (!((mask.at<uchar>(y, x >> 3) >> (7 - (x & 7))) & 1)) continue;
        if (b < 0) {
          b = x;
        } else if (e != x) {
          single = false;
        }
        e = x + 1;
      }
      if (b < 0) {
        if (first >= 0) {
          begins.push_back(0);
          ends.push_back(0);
        }
        continue;
      }
      if (first < 0) first = y;
      begins.push_back(b);
      ends.push_back(e);
    }
    while (!begins.empty() && begins.back() == 0 && ends.back() == 0) {
      begins.pop_back();
      ends.pop_back();
    }
    const PackedMaskRuns r = packedMaskRuns(mask, bytes);
    ASSERT_EQ(r.single, single) << "round " << round;
    if (!single || first < 0) continue;
    ASSERT_EQ(r.first, first) << "round " << round;
    ASSERT_EQ(std::vector<int>(r.begin.begin(), r.begin.end()), begins) << "round " << round;
    ASSERT_EQ(std::vector<int>(r.end.begin(), r.end.end()), ends) << "round " << round;
  }
}

// The direct quadrilateral fill sets the bits the general contour filler
// sets: caps' parallelograms of every direction and size, thin slivers,
// random convex quadrilaterals either way round, corners on the image's
// edges, over old ink; quadrilaterals it does not take (concave, crossed,
// with three corners on a line or a corner outside) leave the image as it is.
TEST(RenderHelpers, QuadFillEqualsTheContourFiller) {
  std::mt19937 rng(31);
  const cv::Mat old = [] {
    cv::Mat m(90, 20, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < m.rows; y += 3) m.at<uchar>(y, (y * 7) % m.cols) = 0x24;
    return m;
  }();
  const int width = 8 * old.cols;
  auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int filled = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    cv::Point q[4];
    const int kind = round % 4;
    if (kind < 2) {
      // A parallelogram from a base a-b and an offset, as a cap is.
      const cv::Point a(any(width), any(old.rows));
      const int reach = kind == 0 ? 40 : 4;
      const cv::Point b = a + cv::Point(any(2 * reach + 1) - reach, any(2 * reach + 1) - reach);
      const cv::Point off(any(2 * reach + 1) - reach, any(2 * reach + 1) - reach);
      q[0] = a;
      q[1] = b;
      q[2] = b + off;
      q[3] = a + off;
    } else if (kind == 2) {
      // Four points round a centre in order of angle: convex or not.
      const cv::Point c(any(width), any(old.rows));
      double angle[4];
      for (double& t : angle) t = (rng() % 6283) / 1000.0;
      std::sort(angle, angle + 4);
      if (rng() % 2) std::reverse(angle, angle + 4);
      for (int i = 0; i < 4; ++i) {
        const double r = 1 + any(50);
        q[i] = c + cv::Point(static_cast<int>(r * std::cos(angle[i])), static_cast<int>(r * std::sin(angle[i])));
      }
    } else {
      for (cv::Point& p : q) p = cv::Point(any(width + 20) - 10, any(old.rows + 20) - 10);
      // Corners on the edges now and then.
      if (rng() % 4 == 0) q[any(4)].x = rng() % 2 ? 0 : width - 1;
      if (rng() % 4 == 0) q[any(4)].y = rng() % 2 ? 0 : old.rows - 1;
    }
    cv::Mat got = old.clone(), want = old.clone();
    if (!fillPackedQuad(got, q)) {
      ASSERT_EQ(cv::countNonZero(got != old), 0) << "round " << round;
      ++refused;
      continue;
    }
    ++filled;
    const std::vector<std::vector<cv::Point>> polygon{{q[0], q[1], q[2], q[3]}};
    cv::drawContoursByBit(want, polygon, 0, cv::Scalar(255), -1, 8);
    ASSERT_EQ(cv::countNonZero(got != want), 0)
        << "round " << round << " " << q[0] << q[1] << q[2] << q[3];
  }
  EXPECT_GT(filled, 6000);
  EXPECT_GT(refused, 2000);
}

// A path of dots with the move to their masks' places sets the bits the
// same path laid out as places sets: discs of a few sizes, moves that put
// places left of bit 0 and above row 0, paths that step, stand, turn back
// and jump, in batches of any length, over old ink.
TEST(RenderHelpers, PathOfDotsEqualsThePathOfItsPlaces) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  std::mt19937 rng(43);
  for (int w : {6, 20, 30, 45}) {
    getPartCircle(*para, w);
    const cv::Mat& m = g_circlesMatVector[0][w];
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.linked);
    // The least place keeping every run inside: left of bit 0 where no run
    // starts at the mask's first bit.
    int lead = INT_MIN;
    for (size_t i = 0; i < runs.begin.size(); ++i) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (int round = 0; round < 12; ++round) {
      cv::Mat want(300, 48, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 5) want.at<uchar>(y, (y * 7) % want.cols) = 0x42;  // old ink
      cv::Mat got = want.clone();
      const int shift = static_cast<int>(rng() % 41) - 20, offsetY = static_cast<int>(rng() % 21) - 10;
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows - runs.first;
      // Dots whose places keep every run inside the image.
      const int xLow = lead - shift, xHigh = maxBit - shift, yLow = -runs.first - offsetY, yHigh = maxRow - offsetY;
      std::vector<kelvoPoint> dots;
      int x = (xLow + xHigh) / 2, y = (yLow + yHigh) / 2, dy = 1;
      for (int k = 0; k < 400; ++k) {
        const int pick = static_cast<int>(rng() % 40);
        if (pick == 0) {
          x = xLow + static_cast<int>(rng() % (xHigh - xLow + 1));
          y = yLow + static_cast<int>(rng() % (yHigh - yLow + 1));
        } else if (pick < 4) {
          dy = -dy;
        } else if (pick < 6) {
          x = xLow + static_cast<int>(rng() % 3);  // at the left edge
        } else {
          x += static_cast<int>(rng() % 3) - 1;
          y += pick % 3 == 0 ? 0 : dy;
        }
        x = std::clamp(x, xLow, xHigh);
        y = std::clamp(y, yLow, yHigh);
        if (y == yLow || y == yHigh) dy = -dy;
        dots.push_back(kelvoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)});
      }
      std::vector<RunPlace> places;
      for (const kelvoPoint& d : dots) places.push_back(RunPlace{d.x + shift, d.y + offsetY});
      PackedRunUnion byPlaces, byDots;
      ASSERT_TRUE(byPlaces.begin(want));
      ASSERT_TRUE(byDots.begin(got));
      for (size_t k = 0; k < dots.size();) {
        const size_t count = std::min(dots.size() - k, static_cast<size_t>(1 + rng() % 90));
        byPlaces.addPath(runs, places.data() + k, static_cast<int>(count));
        byDots.addPath(runs, dots.data() + k, static_cast<int>(count), shift, offsetY);
        k += count;
      }
      byPlaces.end();
      byDots.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0) << "width " << w << " round " << round;
    }
  }
}

// Long pieces of a path are written row by row straight into the image: the
// bits are those of the runs at every place, for discs from a few rows (fewer
// than eight) to over a hundred bits wide, a full-width mask whose runs span
// more than a word, images whose right edge lies within a word of the runs,
// paths that drift sideways (runs longer than a word), go straight down or
// up, wander, turn and jump, with single masks added between the pieces (the
// union's open runs) and old ink around them.
TEST(RenderHelpers, LongPathPiecesEqualTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  cv::Mat wide(9, 16, CV_8UC1, cv::Scalar(0xFF));  // rows of 128 bits
  wide.row(0).setTo(0);
  wide.at<uchar>(0, 5) = 0x3F;
  std::vector<cv::Mat> masks = {wide};
  for (int w : {2, 4, 9, 20, 27, 45, 70, 120}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[w % 8][w]);
  }
  // How a path moves: bias of its column steps (-1, 0 or 1 added to a
  // random step), the chance in 100 a step keeps its row, turns back and
  // jumps, and how many bytes the image has beyond the mask.
  struct Kind {
    int drift, stay, turn, jump, spare;
  };
  const Kind kinds[] = {
      {0, 0, 0, 0, 30},  {0, 20, 0, 0, 2},   {1, 60, 0, 0, 40},  {-1, 80, 0, 0, 40},
      {1, 95, 1, 0, 60}, {0, 30, 3, 1, 12}, {0, 50, 10, 3, 1},  {-1, 10, 2, 2, 0},
  };
  std::mt19937 rng(61);
  int pieces = 0;
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.linked);
    int lead = 0;
    for (size_t i = 0; i < runs.begin.size(); ++i) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (const Kind& kind : kinds) {
      cv::Mat want(m.rows + 240, m.cols + kind.spare, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 3) want.at<uchar>(y, (y * 11) % want.cols) = 0x18;  // old ink
      cv::Mat got = want.clone();
      PackedRunUnion joined;
      ASSERT_TRUE(joined.begin(got));
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows;
      int x = std::max(lead, maxBit / 2), y = 0, dy = 1;
      auto stamp = [&](int px, int py) {
        for (size_t i = 0; i < runs.begin.size(); ++i)
          for (int b = px + runs.begin[i]; b < px + runs.end[i]; ++b)
            want.at<uchar>(py + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
      };
      std::vector<RunPlace> places;
      auto flush = [&] {
        joined.addPath(runs, places.data(), static_cast<int>(places.size()));
        pieces += places.size() >= 8 ? 1 : 0;
        places.clear();
      };
      for (int k = 0; k < 700; ++k) {
        const int pick = static_cast<int>(rng() % 100);
        if (pick < kind.jump) {
          x = lead + static_cast<int>(rng() % (maxBit - lead + 1));
          y = static_cast<int>(rng() % (maxRow + 1));
        } else {
          if (pick < kind.jump + kind.turn) dy = -dy;
          x += std::clamp(static_cast<int>(rng() % 3) - 1 + kind.drift, -1, 1);
          if (static_cast<int>(rng() % 100) >= kind.stay) y += dy;
        }
        if (x < lead || x > maxBit) x = std::clamp(x, lead, maxBit);
        if (y < 0 || y > maxRow) {
          y = std::clamp(y, 0, maxRow);
          dy = -dy;
        }
        stamp(x, y);
        if (rng() % 150 == 0) {
          flush();
          joined.add(runs, x, y);  // a mask on its own between pieces
          continue;
        }
        places.push_back(RunPlace{x, y});
        if (rng() % 400 == 0) flush();
      }
      flush();
      joined.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0)
          << "mask " << m.rows << " x " << m.cols << " kind " << (&kind - kinds);
    }
  }
  EXPECT_GT(pieces, 100);
}
