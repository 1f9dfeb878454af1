/*
 * These tests check the ring tables of the pen tips against the geometric definition of a disc,
 * the pencil texture by its range and distribution, the defaults and swap of DRAW_PARA, and the
 * bit-packed circle masks. The ring tests rebuild what the tables should hold from inDisc, so they
 * need no second copy of the data. The mask tests first call initCircleMem to size the global
 * slots, then getPartCircle to fill them one index at a time. CircleCacheSlots expects those
 * globals to be empty when it starts.
 */
#include "draw_line/drawpara.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "draw_line/pentiptables.h"
#include "support/test_support.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Keeps the table's own order, so that callers can check the order of the pixels as well as their
// presence.
Pairs ringPairs(int k) {
  Pairs out;
  for (int i = 0; i < circleLens[k]; ++i) out.emplace_back(circles[k][i][0], circles[k][i][1]);
  return out;
}

// The disc of diameter k by its definition, in floating point.
bool inDisc(int k, int x, int y) {
  // An odd disc is centred on pixel (0, 0), an even one on the corner shared by four pixels. For k
  // = 2 the squared radius is 1 and the pixels (0, 0), (0, 1), (1, 0) and (1, 1) each lie at
  // squared distance 0.5, so all four belong.
  const double c = k % 2 ? 0.0 : 0.5;
  return (x - c) * (x - c) + (y - c) * (y - c) <= k * k / 4.0;
}

TEST(PenTipRings, TellingRows) {
  EXPECT_EQ(ringPairs(0), (Pairs{{0, 0}}));
  EXPECT_EQ(ringPairs(1), (Pairs{{0, 0}}));
  EXPECT_EQ(ringPairs(2), (Pairs{{0, 1}, {1, 0}, {1, 1}}));
  EXPECT_EQ(ringPairs(3), (Pairs{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}}));
  EXPECT_EQ(ringPairs(4), (Pairs{{0, 2}, {1, 2}, {2, 0}, {2, 1}}));
  EXPECT_EQ(ringPairs(5), (Pairs{{-2, -1}, {-2, 0}, {-2, 1}, {-1, -2}, {-1, -1}, {-1, 2}, {0, -2}, {1, -2}, {2, -1}}));
  EXPECT_EQ(ringPairs(6), (Pairs{{-2, 2}, {-1, 3}, {0, 3}, {1, 3}, {2, -2}, {2, 2}, {2, 3}, {3, -1}, {3, 0}, {3, 1},
                                 {3, 2}}));
  // These compare addresses, not contents: the named ring and the entry in the index must be the
  // same array.
  EXPECT_EQ(circle6, circles[6]);
  EXPECT_EQ(circle202, circles[202]);
  // Ring 100 lies on the lower-right rim from (-47, 16); both axes span -47 .. 50.
  Pairs r100 = ringPairs(100);
  EXPECT_EQ(r100.front(), std::make_pair(-47, 16));
  // The right end is k / 2 for an even ring. On the left, columns -49 and -48 of disc 100 are
  // already held by disc 99, so the ring only starts at -47.
  EXPECT_EQ(r100.back().first, 50);
  int lo = 0, hi = 0;
  for (auto& p : r100) {
    lo = std::min({lo, p.first, p.second});
    hi = std::max({hi, p.first, p.second});
  }
  EXPECT_EQ(lo, -47);
  EXPECT_EQ(hi, 50);
  EXPECT_EQ(ringPairs(202).back().first, 101);
}

TEST(PenTipRings, EveryRingIsTheDiscDifferenceAndRingsCoverTheDisc) {
  // Starts at 2 because ring 0 does not follow the definition: a disc of diameter 0 holds no
  // pixel, yet its row lists the origin.
  for (int k = 2; k < CIRCLE_RING_COUNT; ++k) {
    Pairs r = ringPairs(k);
    Pairs sorted = r;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(r, sorted) << k;
    std::set<std::pair<int, int>> expected, covered;
    // A disc reaches only about k / 2 from its centre, so scanning -k .. k on both axes cannot
    // miss a pixel.
    for (int x = -k; x <= k; ++x)
      for (int y = -k; y <= k; ++y)
        if (inDisc(k, x, y) && !inDisc(k - 1, x, y)) expected.insert({x, y});
    const std::set<std::pair<int, int>> got(r.begin(), r.end());
    ASSERT_EQ(got, expected) << k;
    // The union of rings 1 .. k is rebuilt for each k, which grows costly, so larger rings get
    // only the difference check above.
    if (k > 40) continue;
    for (int j = 1; j <= k; ++j)
      for (auto& p : ringPairs(j)) covered.insert(p);
    // Coverage is checked in one direction only, because the shifting centre keeps the discs from
    // nesting. Pixel (-1, -1) is in disc 3 (2 <= 2.25) but not in disc 4 (4.5 > 4), so the rings
    // may cover more than the disc.
    for (int x = -k; x <= k; ++x)
      for (int y = -k; y <= k; ++y)
        if (inDisc(k, x, y)) {
          ASSERT_TRUE(covered.count({x, y})) << k << " " << x << " " << y;
        }
  }
}

TEST(PencilTexture, OpeningBytesAndRange) {
  const int opening[16] = {26, 25, 29, 26, 26, 19, 25, 17, 26, 16, 18, 25, 29, 21, 27, 25};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pencilTexture[i], opening[i]) << i;
  int lo = 255, hi = 0;
  double sum = 0;
  int histogram[41] = {};
  for (int i = 0; i < PENCIL_TEXTURE_SIZE; ++i) {
    lo = std::min<int>(lo, pencilTexture[i]);
    hi = std::max<int>(hi, pencilTexture[i]);
    sum += pencilTexture[i];
    // The guard keeps a byte above 40 from writing past the 41 bins; such a byte then fails the
    // check on hi.
    if (pencilTexture[i] <= 40) histogram[pencilTexture[i]]++;
  }
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 40);
  EXPECT_NEAR(sum / PENCIL_TEXTURE_SIZE, 23.0, 1.0);
  // Bell-shaped: the middle is far more common than the tails.
  EXPECT_GT(histogram[23], 5 * histogram[14]);
  // Bins 14 and 32 both lie 9 away from 23, so the two checks test the fall-off evenly on either
  // side.
  EXPECT_GT(histogram[23], 5 * histogram[32]);
}

class DrawParaTest : public ::testing::Test {
 protected:
  // A new object for each test. The circle slots and the step settings are globals and not part of
  // it.
  std::unique_ptr<DRAW_PARA> para = std::make_unique<DRAW_PARA>();
};

TEST_F(DrawParaTest, ConstructedValues) {
  EXPECT_TRUE(para->image2drawUsingCon.empty() && para->maskALL.empty());
  EXPECT_EQ(para->pointsBetween2Points[0].x, 0);
  EXPECT_EQ(para->pointsBetween2Points[maxPointSizeBetween2Points - 1].y, 0);
  EXPECT_TRUE(para->mapEachTrailToDst);
  EXPECT_FALSE(para->recomputeContours);
  // Only a lower bound, since a vector may reserve more than it was asked for.
  EXPECT_GE(para->dotPoints.capacity(), 22528u);
  EXPECT_GE(para->dotWidths.capacity(), 22528u);
  EXPECT_EQ(para->maxDotWidth, 0);
  EXPECT_FALSE(para->isLastSegment);
  EXPECT_EQ(para->painter.m_marginRows, 128);
  // The one definition: the name resolves to the object the drivers read.
  const int* step = static_cast<const int*>(dlsym(RTLD_DEFAULT, "MIN_STEP_DRAW"));
  // dlsym finds a variable only by its exported linker name, so null means that the symbol is
  // hidden or renamed. Equal addresses then rule out a second copy.
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step, &MIN_STEP_DRAW);
  EXPECT_EQ(MIN_STEP_DRAW, 1);
  EXPECT_EQ(MAX_STEP_DRAW, 15);
  EXPECT_EQ(MY_CHOOSE_MODEL, 2);
  EXPECT_EQ(controlMinWidth, 4);
  EXPECT_FALSE(DEBUG_ANTI_MODE);
  set_DEBUG_ANTI_MODE(true);
  EXPECT_TRUE(DEBUG_ANTI_MODE);
}

TEST_F(DrawParaTest, SwapExchangesStateButNotPainterOrMutex) {
  auto fresh = std::make_unique<DRAW_PARA>();
  para->image2drawUsingCon = cv::Mat::ones(4, 4, CV_8UC1);
  para->maskALL = cv::Mat::ones(2, 2, CV_8UC1);
  para->pointsBetween2Points[7] = kelvoPoint{3, 4};
  para->findContourPara.imageContoursSet1 = cv::Mat::ones(3, 3, CV_8UC1);
  para->mapEachTrailToDst = false;
  para->recomputeContours = true;
  para->dirtyRects.push_back(cv::Rect(1, 2, 3, 4));
  para->preWriteVector.push_back(FlagRect{1, 2, 3, 4, 1, 0});
  para->dotPoints.push_back(kelvoPoint{5, 6});
  para->dotWidths.push_back(2.5f);
  para->segmentLinePoints.push_back(cv::Point(1, 1));
  para->sparseConDistance = 0.2f;
  para->sparseConFlag = true;
  para->maxDotWidth = 9;
  para->isLastSegment = true;
  para->painter.m_penType = 7;
  // Buffer addresses taken before the swap show afterwards that the storage itself changed hands
  // and was not copied.
  const uchar* pixels = para->image2drawUsingCon.data;
  const kelvoPoint* dots = para->dotPoints.data();
  swap(*para, *fresh);
  EXPECT_TRUE(para->image2drawUsingCon.empty());
  EXPECT_EQ(fresh->image2drawUsingCon.data, pixels);
  EXPECT_EQ(fresh->maskALL.rows, 2);
  EXPECT_EQ(fresh->pointsBetween2Points[7].y, 4);
  EXPECT_EQ(para->pointsBetween2Points[7].y, 0);
  EXPECT_EQ(fresh->findContourPara.imageContoursSet1.rows, 3);
  EXPECT_TRUE(para->findContourPara.imageContoursSet1.empty());
  EXPECT_FALSE(fresh->mapEachTrailToDst);
  EXPECT_TRUE(para->mapEachTrailToDst);
  EXPECT_TRUE(fresh->recomputeContours);
  EXPECT_EQ(fresh->dirtyRects.size(), 1u);
  EXPECT_TRUE(para->dirtyRects.empty());
  EXPECT_EQ(fresh->preWriteVector.size(), 1u);
  EXPECT_EQ(fresh->dotPoints.data(), dots);
  EXPECT_EQ(fresh->dotWidths.size(), 1u);
  EXPECT_EQ(fresh->segmentLinePoints.size(), 1u);
  EXPECT_FLOAT_EQ(fresh->sparseConDistance, 0.2f);
  EXPECT_TRUE(fresh->sparseConFlag);
  EXPECT_EQ(fresh->maxDotWidth, 9);
  EXPECT_TRUE(fresh->isLastSegment);
  // The painter stays behind: para keeps the 7 set above while the rest of its state has moved to
  // fresh.
  EXPECT_EQ(para->painter.m_penType, 7);
  EXPECT_EQ(fresh->painter.m_penType, 0);
  // Dropping the swapped-out state frees it.
  fresh.reset();
  EXPECT_TRUE(para->dotPoints.empty());
}

TEST_F(DrawParaTest, CircleCacheSlots) {
  getPartCircle(*para, 5);  // before the slots exist: nothing
  EXPECT_TRUE(g_circlesMatVector[0].empty());
  testsupport::FileLogCapture logs;
  EXPECT_TRUE(initCircleMem(*para));
  EXPECT_TRUE(logs.contains("init mem circle"));
  for (int p = 0; p < 8; ++p) {
    ASSERT_EQ(g_circlesMatVector[p].size(), 873u);
    ASSERT_EQ(g_circlesMatOffsetPointsVector[p].size(), 873u);
    // (9999, 9999) is the offset of a slot that has no mask yet.
    EXPECT_EQ(g_circlesMatOffsetPointsVector[p][100], cv::Point(9999, 9999));
  }
  // Index i stands for diameter i + 1, but diameters below 4 are raised to 4, so these four
  // indices all give 4 rows.
  for (int i : {0, 1, 2, 3}) {
    getPartCircle(*para, i);
    EXPECT_EQ(g_circlesMatVector[0][i].rows, 4) << i;
  }
  // Diameter 4, phase 0: 16 bytes a row, columns 6..9, centre bit 0 of byte 1.
  const cv::Mat& m0 = g_circlesMatVector[0][0];
  EXPECT_EQ(m0.cols, 16);
  // The offset is in bytes across and rows down: -1 byte is 8 pixels, which puts the centre at
  // column 8, row 2.
  EXPECT_EQ(g_circlesMatOffsetPointsVector[0][0], cv::Point(-1, -2));
  for (int r = 0; r < 4; ++r) {
    int bitsRow = 0;
    for (int c = 0; c < 128; ++c) {
      // Pixels are packed eight to a byte, leftmost in the highest bit: column 9 is byte 1 under
      // mask 64.
      bool set = m0.at<uchar>(r, c / 8) & (128 >> (c % 8));
      if (set) {
        EXPECT_GE(c, 6);
        EXPECT_LE(c, 9);
        ++bitsRow;
      }
    }
    EXPECT_GT(bitsRow, 0);
  }
  EXPECT_TRUE(m0.at<uchar>(2, 1) & 128);
  // Phase 7: columns 5..8, centre bit 7 of byte 0, offset (0, -2).
  const cv::Mat& m7 = g_circlesMatVector[7][0];
  EXPECT_EQ(g_circlesMatOffsetPointsVector[7][0], cv::Point(0, -2));
  EXPECT_TRUE(m7.at<uchar>(2, 0) & 1);
  // 0xF8 selects columns 0 .. 4 and, in the next byte, 0x7F selects columns 9 .. 15, which leaves
  // just 5 .. 8 free to be set.
  EXPECT_EQ(m7.at<uchar>(2, 0) & 0xF8, 0);
  EXPECT_EQ(m7.at<uchar>(2, 1) & 0x7F, 0);

  getPartCircle(*para, 872);
  // The last slot would be diameter 873 by the i + 1 rule, but the diameter stops at 872.
  EXPECT_EQ(g_circlesMatVector[3][872].rows, 872);
  EXPECT_EQ(g_circlesMatVector[3][872].cols % 16, 0);
  // This header shares the pixels and keeps them alive, so a rebuilt mask could not land at the
  // same address. An equal pointer therefore proves that the second call reused the slot.
  const cv::Mat before = g_circlesMatVector[0][872];
  getPartCircle(*para, 872);
  EXPECT_EQ(g_circlesMatVector[0][872].data, before.data);
  // One past the last slot and one below the first: both calls must simply return.
  getPartCircle(*para, 873);
  getPartCircle(*para, -1);
}

// Every built mask is the disc of its diameter, centred where its offset says.
TEST_F(DrawParaTest, MasksMatchTheirOffsets) {
  initCircleMem(*para);
  // Starts at index 3, the first for which the diameter really is i + 1.
  for (int i : {3, 4, 9, 10, 31, 100, 400}) {
    getPartCircle(*para, i);
    const int d = i + 1;
    for (int p = 0; p < 8; ++p) {
      const cv::Mat& m = g_circlesMatVector[p][i];
      const cv::Point o = g_circlesMatOffsetPointsVector[p][i];
      ASSERT_EQ(m.rows, d);
      ASSERT_EQ(m.cols % 16, 0);
      // Centre column, relative to the stamp centre at bit p of byte 0.
      const int centreCol = -o.x * 8 + p;
      // An offset of -1 with phase 0 gives column 8, and an offset of 0 with phase 7 gives column
      // 7, as in the test above.
      ASSERT_TRUE(m.at<uchar>(d / 2, centreCol / 8) & (128 >> (centreCol % 8))) << i << " " << p;
      int setInRow = 0;
      for (int c = 0; c < m.cols * 8; ++c) setInRow += (m.at<uchar>(d / 2, c / 8) >> (7 - c % 8)) & 1;
      // The middle row is as wide as the disc, give or take one pixel of rounding at the edge.
      EXPECT_NEAR(setInRow, d, 1) << i << " " << p;
    }
  }
}

TEST(InitMats, FilledDisc) {
  // One byte per pixel here, unlike the packed masks. The centre is (4, 4) with radius 4, so
  // column 0 of the middle row is just touched while the corner, at squared distance 32 against
  // 16, stays empty.
  cv::Mat m = initMats(9);
  EXPECT_EQ(m.at<uchar>(4, 4), 255);
  EXPECT_EQ(m.at<uchar>(4, 0), 255);
  EXPECT_EQ(m.at<uchar>(0, 0), 0);
}

}  // namespace
