#include "draw_line/packedmaskruns.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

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

}  // namespace
