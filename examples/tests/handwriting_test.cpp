// Realistic pages of handwriting for benchmarks: the asked number of word
// strokes of the asked number of samples, on the page, with pressure, the
// same for the same arguments.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "handwriting.h"
#include "sample_note.h"

namespace {

// Counts of 1, 300 and 3000 words cover a nearly empty page, a full one and one far denser, where
// the generator must still keep each word inside the page.
TEST(HandwrittenPage, HoldsTheAskedWordsOnThePage) {
  const sample::Pen brush{12, 4, 400, 0};
  for (const int count : {1, 300, 3000}) {
    const std::vector<TrailContainer> page = sample::handwrittenPage(count, 60, brush);
    // Stops the test on a wrong count, before the loop below relies on an index being a stroke
    // number.
    ASSERT_EQ(static_cast<size_t>(count), page.size());
    int top = sample::kPageHeight;
    int bottom = 0;
    for (size_t i = 0; i < page.size(); ++i) {
      const TrailContainer& t = page[i];
      ASSERT_EQ(60u, t.m_points.size());
      ASSERT_EQ(60u, t.pressures.size());
      // Strokes are numbered from 0 in page order, so the 300th word carries number 299.
      EXPECT_EQ(static_cast<int>(i), t.m_trailNumInPage);
      EXPECT_EQ(12, t.penType);
      EXPECT_EQ(4, t.m_drawVersion);
      const cv::Rect box = cv::boundingRect(t.m_points);
      // The intersection equals the box only when the box lies wholly inside the page; a sample in
      // the last column, x = kPageWidth - 1, still passes.
      EXPECT_TRUE((cv::Rect(0, 0, sample::kPageWidth, sample::kPageHeight) & box) == box) << i;
      top = std::min(top, box.y);
      bottom = std::max(bottom, box.y + box.height);
    }
    // A full page runs down to the last rules.
    if (count >= 300) EXPECT_GT(bottom, sample::kPageHeight - 120);
    EXPECT_LT(top, sample::kFirstRule);
  }
}

// The last argument is the seed: a and b share the default one, while other takes seed 2. One
// stroke with other points is enough to set differs.
TEST(HandwrittenPage, IsTheSameForTheSameArguments) {
  const std::vector<TrailContainer> a = sample::handwrittenPage(300, 60);
  const std::vector<TrailContainer> b = sample::handwrittenPage(300, 60);
  const std::vector<TrailContainer> other = sample::handwrittenPage(300, 60, sample::Pen(), 2);
  ASSERT_EQ(a.size(), b.size());
  bool differs = false;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].m_points, b[i].m_points);
    EXPECT_EQ(a[i].pressures, b[i].pressures);
    differs = differs || a[i].m_points != other[i].m_points;
  }
  EXPECT_TRUE(differs) << "another seed writes other words";
}

// The 300 words take indexes 0 to 299, so the title's shadow stroke stands at 300 and the link's
// at 301. Without titleAndLink just the words remain.
TEST(RealisticPage, EndsWithItsTitleAndLink) {
  const std::vector<TrailContainer> page = sample::realisticPage(300);
  ASSERT_EQ(302u, page.size());
  EXPECT_TRUE(isTitleTrail(page[300]));
  EXPECT_TRUE(isLinkTrail(page[301]));
  EXPECT_EQ(300u, sample::realisticPage(300, 60, sample::Pen(), false).size());
}

}  // namespace
