/*
 * Exercises the cutting of a contour forest into two-level pieces, each an outer contour with its
 * direct holes, and the tracing of an image into such strokes. Split drives the form of
 * SplitContours that fills a separate output list; the later list test drives the form that
 * inserts the pieces into an existing stroke list. Both take an initialised lock and consume the
 * contours they cut. The image tests check the same grouping from pixels, so they compare contour
 * counts rather than coordinates.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <iterator>
#include <list>
#include <vector>

#include "support/test_support.h"
#include "tools/getpointsrect.h"

namespace {

using testsupport::FileLogCapture;
using Contours = std::vector<std::vector<cv::Point2f>>;
using Hierarchy = std::vector<cv::Vec4i>;

std::vector<cv::Point2f> square(float x, float y, float side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// Runs the vector form with fresh records; the source has the given numbers.
struct Split {
  // The contours go into a member because the call takes them by reference and empties them, which
  // the tests check afterwards. The lock has to be initialised before the call and destroyed after
  // it.
  Split(Hierarchy h, Contours c, int father = -1, int number = 12) {
    source.m_trailFather = father;
    source.m_trailNumInPage = number;
    // A marker on the work record: finding 42 in a piece shows that it took over the work record's
    // pen colour.
    work.penColor = 42;
    omp_lock_t lock;
    omp_init_lock(&lock);
    contours = std::move(c);
    SplitContours(ignored, source, work, std::move(h), contours, lock, out);
    omp_destroy_lock(&lock);
  }
  // These are copies for indexing. Checks on m_linkedTrails must use the elements of out, since
  // that list holds their addresses.
  std::vector<TrailContainer> pieces() const { return {out.begin(), out.end()}; }
  TrailContainer ignored, source, work;
  Contours contours;
  std::list<TrailContainer> out;
};

TEST(SplitContours, TwoLevelPiecesOfAForest) {
  struct Case {
    const char* name;
    Hierarchy in;
    Contours contours;
    std::vector<Hierarchy> pieces;
  };
  // Each entry holds next sibling, previous sibling, first child and parent, with -1 for none.
  const Hierarchy single = {{-1, -1, -1, -1}};
  const Hierarchy ring = {{-1, -1, 1, -1}, {-1, -1, -1, 0}};
  const Hierarchy twoHoles = {{-1, -1, 1, -1}, {2, -1, -1, 0}, {-1, 1, -1, 0}};
  // Indices are renumbered within each piece. In the last case contours 0, 1 and 4 form the first
  // piece, so hole 4 becomes index 2 and the result equals twoHoles. Islands 2 and 3 are siblings
  // in the input, but each starts its own piece and loses its links.
  const std::vector<Case> cases = {
      {"single", single, {square(0, 0, 10)}, {single}},
      {"ring", ring, {square(0, 0, 10), square(2, 2, 6)}, {ring}},
      {"two holes", twoHoles, {square(0, 0, 30), square(2, 2, 6), square(20, 2, 6)}, {twoHoles}},
      {"island in a hole",
       {{-1, -1, 1, -1}, {-1, -1, 2, 0}, {-1, -1, -1, 1}},
       {square(0, 0, 30), square(2, 2, 20), square(5, 5, 5)},
       {ring, single}},
      {"two islands and a second hole",
       {{-1, -1, 1, -1}, {4, -1, 2, 0}, {3, -1, -1, 1}, {-1, 2, -1, 1}, {-1, 1, -1, 0}},
       {square(0, 0, 60), square(2, 2, 30), square(5, 5, 5), square(15, 5, 5), square(40, 40, 5)},
       {twoHoles, single, single}},
  };
  for (const auto& c : cases) {
    Split s(c.in, c.contours);
    const auto pieces = s.pieces();
    ASSERT_EQ(c.pieces.size(), pieces.size()) << c.name;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(c.pieces[i], pieces[i].m_hierarchy) << c.name << " " << i;
      EXPECT_EQ(pieces[i].m_hierarchy.size(), pieces[i].m_contoursSrc.size());
      EXPECT_EQ(0, pieces[i].m_trailStatus);
      EXPECT_EQ(42, pieces[i].penColor);
      EXPECT_EQ("others", pieces[i].rrd.predictName);
    }
    EXPECT_TRUE(s.contours.empty()) << c.name;
    // The sizes must match before the loop below, which advances the list iterator without an end
    // check.
    ASSERT_EQ(pieces.size(), s.source.m_linkedTrails.size());
    auto it = s.out.begin();
    for (TrailContainer* p : s.source.m_linkedTrails) EXPECT_EQ(&*it++, p);
  }
}

TEST(SplitContours, PiecesKeepTheirContoursAndRectangles) {
  Split s({{-1, -1, 1, -1}, {-1, -1, 2, 0}, {-1, -1, -1, 1}},
          {square(0, 0, 30), square(2, 2, 20), square(5.5f, 5.5f, 5)});
  const auto pieces = s.pieces();
  ASSERT_EQ(2u, pieces.size());
  EXPECT_EQ(square(2, 2, 20), pieces[0].m_contoursSrc[1]);
  // The far corner is inclusive: 0 + 30 = 30.
  EXPECT_EQ(30, pieces[0].rrd.downRightPointX);
  EXPECT_EQ(square(5.5f, 5.5f, 5), pieces[1].m_contoursSrc[0]);
  // The island spans 5.5 to 10.5, and the record holds 5 and 10, while its contour keeps the
  // fractions.
  EXPECT_EQ(5, pieces[1].rrd.upLeftPointX);
  EXPECT_EQ(10, pieces[1].rrd.downRightPointX);
  // The work record is left holding the contours of the last piece cut.
  EXPECT_EQ(pieces[1].m_contoursSrc, s.work.m_contoursSrc);
}

TEST(SplitContours, FatherIsTheFirstStroke) {
  // A source that has a father, 7, passes it on; with -1 the source's own number, 12, becomes the
  // father.
  EXPECT_EQ(7, Split({{-1, -1, -1, -1}}, {square(0, 0, 1)}, 7, 12).out.front().m_trailFather);
  EXPECT_EQ(12, Split({{-1, -1, -1, -1}}, {square(0, 0, 1)}, -1, 12).out.front().m_trailFather);
}

TEST(SplitContours, MismatchedOrBrokenInput) {
  FileLogCapture log;
  // One hierarchy entry against two contours: nothing is cut, the contours stay with the caller,
  // and the log gives both sizes.
  Split mismatch({{-1, -1, -1, -1}}, {square(0, 0, 1), square(0, 0, 2)});
  EXPECT_TRUE(mismatch.out.empty());
  EXPECT_EQ(2u, mismatch.contours.size());
  EXPECT_EQ(1, log.count("--1---2"));
  EXPECT_TRUE(Split({}, {}).out.empty());
  // Sibling links that point back or past the end still end the cutting.
  const std::vector<Hierarchy> broken = {
      {{-1, -1, 1, -1}, {1, -1, -1, 0}, {-1, -1, -1, 0}},
      {{-1, -1, 1, -1}, {0, -1, -1, 0}, {-1, -1, -1, 0}},
      {{-1, -1, 1, -1}, {99, -1, -1, 0}, {-1, -1, -1, 0}},
      {{-1, -1, 5, -1}},
  };
  for (const auto& h : broken) {
    Contours c(h.size(), square(0, 0, 3));
    Split s(h, c);
    size_t total = 0;
    for (const auto& p : s.out) total += p.m_contoursSrc.size();
    // The equal total shows that a bad link neither drops a contour nor cuts one twice.
    EXPECT_EQ(h.size(), total);
    EXPECT_TRUE(s.contours.empty());
  }
}

TEST(SplitContours, ListFormInsertsAfterTheElement) {
  std::list<TrailContainer> strokes(2);
  strokes.front().m_trailNumInPage = 1;
  strokes.back().m_trailNumInPage = 2;
  // Inserting into a std::list keeps these iterators valid, so they can serve all the calls below.
  std::vector<std::list<TrailContainer>::iterator> its = {strokes.begin(), std::next(strokes.begin())};
  TrailContainer ignored, source, work;
  source.m_trailNumInPage = 1;
  Contours contours = {square(0, 0, 1), square(10, 0, 1), square(20, 0, 1)};
  Hierarchy h = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
  omp_lock_t lock;
  omp_init_lock(&lock);
  SplitContours(strokes, its, 0, ignored, source, work, h, contours, lock);
  ASSERT_EQ(5u, strokes.size());
  std::vector<int> xs;
  for (const auto& s : strokes) {
    // Original strokes have no contours and appear as their negated number; pieces appear as the x
    // of their first corner.
    xs.push_back(s.m_contoursSrc.empty() ? -s.m_trailNumInPage : static_cast<int>(s.m_contoursSrc[0][0].x));
  }
  // Each piece goes directly after stroke 1, ahead of those inserted before it, so 0, 10, 20 end
  // up reversed.
  EXPECT_EQ((std::vector<int>{-1, 20, 10, 0, -2}), xs);
  for (auto it = std::next(strokes.begin()); it != std::prev(strokes.end()); ++it) {
    EXPECT_EQ(-12345632, it->m_trailNumInPage);
    EXPECT_EQ(1, it->m_trailFather);
  }
  // Unlike the other form, this one does not link the pieces to the source.
  EXPECT_TRUE(source.m_linkedTrails.empty());

  FileLogCapture log;
  Contours more = {square(0, 0, 1)};
  // The index is checked against the two iterators, not the five strokes now in the list. A
  // refused call leaves the contour in more, which the last call still needs.
  SplitContours(strokes, its, 2, ignored, source, work, {{-1, -1, -1, -1}}, more, lock);
  SplitContours(strokes, its, -1, ignored, source, work, {{-1, -1, -1, -1}}, more, lock);
  EXPECT_EQ(5u, strokes.size());
  EXPECT_EQ(2, log.count("SplitContours index"));
  // After the last element the pieces go to the end.
  SplitContours(strokes, its, 1, ignored, source, work, {{-1, -1, -1, -1}}, more, lock);
  EXPECT_EQ(6u, strokes.size());
  EXPECT_FALSE(strokes.back().m_contoursSrc.empty());
  omp_destroy_lock(&lock);
}

TEST(ImageToTrails, TracesShapesInOrder) {
  cv::Mat image = cv::Mat::zeros(100, 200, CV_8UC1);
  cv::circle(image, {40, 50}, 20, 255, cv::FILLED);
  cv::circle(image, {140, 50}, 30, 255, cv::FILLED);
  // Painting 0 over the disc makes a ring, and the dot inside it is an island. With the separate
  // disc that gives three strokes of 1, 2 and 1 contours; sorting keeps the check independent of
  // their order.
  cv::circle(image, {140, 50}, 15, 0, cv::FILLED);
  cv::circle(image, {140, 50}, 5, 255, cv::FILLED);
  std::list<TrailContainer> out;
  image2trails(image, out, 0);
  ASSERT_EQ(3u, out.size());
  std::vector<size_t> counts;
  for (const auto& t : out) {
    counts.push_back(t.m_contoursSrc.size());
    EXPECT_EQ(0, t.m_trailFather);
    EXPECT_EQ("others", t.rrd.predictName);
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ((std::vector<size_t>{1, 1, 2}), counts);
}

TEST(ImageToTrails, NothingFromEmptyOrBlankImages) {
  std::list<TrailContainer> out;
  cv::Mat blank = cv::Mat::zeros(10, 10, CV_8UC1);
  image2trails(blank, out, 0);
  EXPECT_TRUE(out.empty());
  FileLogCapture log;
  cv::Mat empty;
  image2trails(empty, out, 0);
  EXPECT_EQ(1, log.count("image is empty"));
  // The pixels are nonzero, so the empty result comes from the 16-bit type and not from a blank
  // image.
  cv::Mat wide(10, 10, CV_16UC1, cv::Scalar(1));
  image2trails(wide, out, 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
