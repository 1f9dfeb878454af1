#include "draw_line/packedmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "../src/draw_line/packedmap_coverage.h"
#include "../src/draw_line/packedmap_rules.h"
#include "support/random_bytes.h"

namespace {

using namespace packedmap;
using testsupport::randomBytes;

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

// The counting and the rules of the mapping against plain arithmetic: a
// nibble's and a byte's pixels' coverage as their set bits add up, 32
// pixels from 16 bytes of four rows and 16 from 8 bytes as the byte-wise
// count, and every rule on 16 lanes as on one pixel, for every coverage, old
// value and pattern byte. A rule said to keep paper leaves every pixel of
// coverage 0 as it was.
TEST(PackedMapping, LaneFormsEqualTheirPixelTwins) {
  for (int v = 0; v < 16; ++v) ASSERT_EQ(nibbleBits(static_cast<uint8_t>(v)), __builtin_popcount(v)) << v;
  std::mt19937 rng(37);
  for (int n = 0; n < 400; ++n) {
    const cv::Mat block = randomBytes(4, 16, 2000 + n, static_cast<int>(rng() % 101));
    const uint8_t* rows[4] = {block.ptr<uint8_t>(0), block.ptr<uint8_t>(1), block.ptr<uint8_t>(2),
                              block.ptr<uint8_t>(3)};
    int want[32];
    bool empty = true;
    for (int j = 0; j < 16; ++j) {
      byteCoverage(rows, j, want[2 * j], want[2 * j + 1]);
      int hi = 0, lo = 0;
      for (int i = 0; i < 4; ++i) {
        hi += __builtin_popcount(rows[i][j] >> 4);
        lo += __builtin_popcount(rows[i][j] & 0x0F);
        empty = empty && rows[i][j] == 0;
      }
      ASSERT_EQ(want[2 * j], hi);
      ASSERT_EQ(want[2 * j + 1], lo);
    }
    ASSERT_EQ(emptyBlock16(rows, 0), empty);
#if defined(__SSE2__)
    __m128i cov[2];
    coverage32(rows, 0, cov);
    uint8_t got[32];
    std::memcpy(got, &cov[0], 16);
    std::memcpy(got + 16, &cov[1], 16);
    for (int p = 0; p < 32; ++p) ASSERT_EQ(got[p], want[p]) << "pixel " << p;
    auto half = [&](int i, int h) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i] + 8 * h)); };
    for (int h = 0; h < 2; ++h) {
      const __m128i c16 =
          coverage16(_mm_unpacklo_epi64(half(0, h), half(1, h)), _mm_unpacklo_epi64(half(2, h), half(3, h)));
      std::memcpy(got, &c16, 16);
      for (int p = 0; p < 16; ++p) ASSERT_EQ(got[p], want[16 * h + p]) << "half " << h << " pixel " << p;
    }
#endif
  }
  for (const Rule& rule : allRules()) {
    SCOPED_TRACE(testing::Message() << "op " << int{rule.op} << " threshold " << rule.threshold << " value "
                                    << rule.value);
    for (int n = 0; n < 40; ++n) {
      alignas(16) uint8_t c[16], old[16], pat[16];
      for (int i = 0; i < 16; ++i) {
        c[i] = static_cast<uint8_t>(n < 17 ? (n + i) % 17 : rng() % 17);
        old[i] = static_cast<uint8_t>(rng() % 256);
        pat[i] = static_cast<uint8_t>(rng() % 2 ? 0 : rng() % 256);
      }
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(ruleResult(rule, c[i], old[i], pat[i]), applyRule(rule, c[i], old[i], pat[i]));
        if (zeroCoverageKeeps(rule)) {
          ASSERT_EQ(ruleResult(rule, 0, old[i], pat[i]), old[i]);
        }
      }
#if defined(__SSE2__)
      auto load = [](const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
      const __m128i r = ruleResult16(rule, load(c), load(old), load(pat));
      uint8_t got[16];
      std::memcpy(got, &r, 16);
      for (int i = 0; i < 16; ++i)
        ASSERT_EQ(got[i], ruleResult(rule, c[i], old[i], pat[i])) << "c " << int{c[i]} << " old " << int{old[i]};
#endif
    }
  }
}

}  // namespace
