// Path writers, contour fitting, edge points and filters, and the bitmap
// vectoriser checked through real readers (xmllint, rsvg-convert, Ghostscript).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <opencv2/imgproc.hpp>

#include <clocale>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/planted_link.h"
#include "support/test_support.h"
#include "support/vector_render.h"
#include "trace/tracing.h"

namespace {

using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

// Captures what a writer puts into a file.
std::string written(const std::function<void(FILE*)>& write) {
  // tmpfile gives an unnamed file that vanishes on close. The same stream is written and then
  // read, so it must be flushed and rewound in between. A writer that puts out nothing yields an
  // empty string.
  FILE* f = std::tmpfile();
  write(f);
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Holds the size files may grow to while it lives; a write past it fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal is ignored before the limit drops, so no write can meet the new limit while
    // SIGXFSZ would still end the process.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowering just the soft limit leaves the hard one in place, which lets the destructor raise
    // it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back up before the old signal handling returns, the reverse of the
    // constructor's order.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

// Writes `text` as the whole content of `path`.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Width comes first here, while cv::Mat takes rows first; swapping them in a call changes the
// page's shape.
cv::Mat whitePage(int w, int h) { return cv::Mat(h, w, CV_8UC1, cv::Scalar(255)); }

// The name becomes part of the output's file name and of the generated test's name, so it keeps to
// letters and underscores.
struct Fixture {
  const char* name;
  std::function<cv::Mat()> make;
};

// The position in this list matters: the format tests run over indices 0 to 3, and the SVG
// grouping test takes index 1 as the ring. A new shape goes at the end, with the range of the
// parameterised suite extended to match.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      {"disc", [] {
         cv::Mat m = whitePage(80, 70);
         cv::circle(m, {40, 35}, 20, cv::Scalar(0), cv::FILLED);
         return m;
       }},
      {"ring", [] {
         cv::Mat m = whitePage(90, 80);
         cv::circle(m, {45, 40}, 28, cv::Scalar(0), cv::FILLED);
         // The white disc is drawn after the black one and cuts the hole; in the other order it
         // would be painted over.
         cv::circle(m, {45, 40}, 14, cv::Scalar(255), cv::FILLED);
         return m;
       }},
      {"touching_squares", [] {
         cv::Mat m = whitePage(60, 50);
         // The first square covers 5..24 in x and y and the second starts at 25, so they meet at a
         // corner alone, between (24, 24) and (25, 25). The third stands apart from both.
         cv::rectangle(m, cv::Rect(5, 5, 20, 20), cv::Scalar(0), cv::FILLED);
         cv::rectangle(m, cv::Rect(25, 25, 20, 20), cv::Scalar(0), cv::FILLED);
         cv::rectangle(m, cv::Rect(45, 5, 10, 10), cv::Scalar(0), cv::FILLED);
         return m;
       }},
      {"one_pixel_line", [] {
         cv::Mat m = whitePage(64, 40);
         cv::line(m, {5, 10}, {58, 10}, cv::Scalar(0), 1);
         cv::line(m, {5, 20}, {40, 36}, cv::Scalar(0), 1);
         // Element access takes the row first, so this lone pixel is at x 55, y 30, clear of both
         // lines.
         m.at<uint8_t>(30, 55) = 0;
         return m;
       }},
  };
  return all;
}

// ---- Texts ------------------------------------------------------------------------

TEST(VectorTexts, ColourTextsOfTheThreeFormats) {
  // Colour parts are divided by 255, but the alpha stays a whole number inside the state's name.
  // The PDF wrapper of the render helper reads it back from there.
  EXPECT_EQ(pdfColourText(255, 0, 0, 80), "1.000000 0.000000 0.000000 rg\n/QVK80  gs\n");
  EXPECT_EQ(pdfColourText(0, 0, 0, 255), "0.000000 0.000000 0.000000 rg\n/QVK255  gs\n");
  // The four values are complements, not an ink separation: red gives 0, 1, 1 and black gives 1,
  // 1, 1, with a fourth value of 0 for red and 1 for black.
  EXPECT_EQ(epsColourText(255, 0, 0), "0.000000 1.000000 1.000000 0.000000 k\n");
  EXPECT_EQ(epsColourText(0, 0, 0), "1.000000 1.000000 1.000000 1.000000 k\n");
  EXPECT_EQ(svgColourText(255, 0, 0), "ff0000");
  // A colour part below 16 keeps its leading zero: 0, 0x0a and 0xbc make 00, 0a and bc.
  EXPECT_EQ(svgColourText(0, 0x0a, 0xbc), "000abc");
}

TEST(VectorTexts, ChainWriterDropsIncompleteSegments) {
  const std::vector<cv::Point2f> five = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  // A chain is a start point and three points for every segment, so the fifth point begins a
  // segment that isn't complete and is left out. The y axis is turned over before scaling: (1, 2)
  // on a height of 100 at scale 2 gives x 2 and y (100 - 2) * 2 = 196.
  EXPECT_EQ(written([&](FILE* f) { writeBezierChain(f, 100, five, 2.0); }),
            "2.000000 196.000000 m\n6.000000 192.000000 10.000000 188.000000 14.000000 184.000000 c\n");
  // Three points hold the start and two thirds of a segment, so the move is written and no curve
  // follows.
  EXPECT_EQ(written([&](FILE* f) { writeBezierChain(f, 10, {{1, 2}, {3, 4}, {5, 6}}, 1.0); }),
            "1.000000 8.000000 m\n");
  FileLogCapture logs;
  // A single point is below the minimum of two, so not even the move is written.
  EXPECT_EQ(written([&](FILE* f) { writeBezierChain(f, 10, {{1, 2}}, 1.0); }), "");
  writeBezierChain(nullptr, 10, five, 1.0);
  EXPECT_TRUE(logs.contains("bezielCurvePoints.size() <2"));
  EXPECT_TRUE(logs.contains("file is null"));
}

TEST(VectorTexts, SvgChainBreaksAfterEverySecondSegment) {
  // The chain is one start point and three segments of three points, ten in all.
  std::vector<cv::Point2f> chain = {{0, 0}};
  for (int s = 1; s <= 3; ++s) {
    chain.push_back({static_cast<float>(s), 0});
    chain.push_back({static_cast<float>(s), 1});
    chain.push_back({static_cast<float>(s), 2});
  }
  int counter = 0;
  const std::string text = written([&](FILE* f) { writeSvgChain(f, chain, 1.0, counter); });
  // Points after the move are relative to their segment's start: the second segment starts at (1,
  // 2), so its control point (2, 0) is written as 1, -2.
  EXPECT_EQ(text,
            "M0.000000,0.000000 c1.000000,0.000000 1.000000,1.000000 1.000000,2.000000 "
            "c1.000000,-2.000000 1.000000,-1.000000 1.000000,0.000000 \n"
            "c1.000000,-2.000000 1.000000,-1.000000 1.000000,0.000000 ");
  // The counter belongs to the caller and goes up by one for a written segment; the line break
  // after the second segment follows from it.
  EXPECT_EQ(counter, 3);
}

TEST(VectorTexts, FlaggedWriter) {
  const std::vector<cv::Point2f> pts = {{0, 0}, {10, 0}, {10, 10}};
  // With the value 3 in all records no point is drawn, and the writer leaves out the opening move
  // as well.
  std::vector<IndexAndFlag> allSkipped(3, IndexAndFlag{0, 3});
  EXPECT_EQ(written([&](FILE* f) { writeFlaggedPath(f, 20, pts, allSkipped); }), "");
  const std::vector<IndexAndFlag> flags = {{0, 0}, {1, 1}, {2, 2}};
  const std::string text = written([&](FILE* f) { writeFlaggedPath(f, 20, pts, flags); });
  // The first 43 characters are the move (21 with its newline) and the line (22). On a height of
  // 20 the point (10, 0) comes out as 10, 20.
  EXPECT_EQ(text.substr(0, 43), "0.000000 20.000000 m\n10.000000 20.000000 l\n");
  // The last point is reached by a curve. Its end is checked, while the control points before it
  // are left open.
  EXPECT_NE(text.find(" 10.000000 10.000000 c\n"), std::string::npos);
  FileLogCapture logs;
  // One record for three points is a mismatch, which must be logged instead of reading past the
  // shorter list.
  writeFlaggedPath(stdout, 20, pts, {{0, 0}});
  EXPECT_TRUE(logs.contains("bezielCurvePoints.size()!=indexAndFlags.size()"));
}

TEST(VectorTexts, NumbersUseThePointWhateverTheLocale) {
  // A locale with a decimal comma, built into a temporary folder.
  TempDir dir;
  if (!testsupport::runCommand("localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8"))) {
    GTEST_SKIP() << "localedef cannot build de_DE";
  }
  // The C library looks in LOCPATH when setlocale runs, so the variable has to be set first.
  setenv("LOCPATH", dir.path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", 0.5);
  // This proves that the comma is in force. Without it the checks below would pass in a plain C
  // locale and show nothing.
  ASSERT_STREQ(probe, "0,500000");
  EXPECT_EQ(formatFixed(0.5), "0.500000");
  EXPECT_EQ(pdfColourText(128, 0, 0, 1), "0.501961 0.000000 0.000000 rg\n/QVK1  gs\n");
  cv::Mat m = whitePage(20, 20);
  cv::circle(m, {10, 10}, 5, cv::Scalar(0), cv::FILLED);
  const std::string path = dir.file("a.pdfStream");
  ASSERT_EQ(bitmapVectorization(path.c_str(), m, cv::Rect(0, 0, 20, 20), 0, 0, 0, 255, false, true, 1.0), 1);
  // A PDF content stream separates numbers by spaces, so a comma anywhere would be a number
  // printed in the locale's way.
  EXPECT_EQ(readFile(path).find(','), std::string::npos);
  // The locale belongs to the whole process, and later tests in it compare number texts too.
  std::setlocale(LC_ALL, "C");
}

// ---- Fitting ----------------------------------------------------------------------

TEST(BezierFit, AngleGuards) {
  // The angle is taken at the middle argument, in degrees. Its conversion uses 3.1415 for pi, so a
  // right angle is about 90.0027, and the tolerance of 1e-4 is fine enough to tell that from 90.
  EXPECT_NEAR(getAngle({0, 1}, {0, 0}, {1, 0}), 90 * M_PI / 3.1415, 1e-4);
  // A straight line and two coinciding arms stop about 0.0057 degrees short of the extremes. With
  // the rounded pi, 180 becomes 180.0053, and less 0.0057 that is 179.9996.
  EXPECT_NEAR(getAngle({0, 0}, {1, 0}, {2, 0}), 179.9996, 1e-3);
  EXPECT_NEAR(getAngle({1, 0}, {0, 0}, {1, 0}), 0.0057, 1e-3);
}

TEST(BezierFit, PointsBetweenIndicesNeverReadPastTheEnd) {
  std::vector<cv::Point2f> c;
  for (int i = 0; i < 7; ++i) c.emplace_back(static_cast<float>(i), 0.0f);
  // An end index below the start wraps round the closed contour, both ends included: 5, 6, 0, 1,
  // 2.
  const auto wrap = getContourPointsBetween2Points(c, 5, 2);
  ASSERT_EQ(wrap.size(), 5u);
  EXPECT_EQ(wrap[0].x, 5);
  EXPECT_EQ(wrap[2].x, 0);
  EXPECT_EQ(wrap[4].x, 2);
  FileLogCapture logs;
  // Index 7 is one past the last of seven points. It and a negative start are refused with an
  // empty list.
  EXPECT_TRUE(getContourPointsBetween2Points(c, 0, 7).empty());
  EXPECT_TRUE(getContourPointsBetween2Points(c, -1, 3).empty());
  EXPECT_TRUE(logs.contains("bad size and index 7  start index 0 endindex 7"));
}

TEST(BezierFit, KeyPointFlagsNeverIndexPastTheFoundKeys) {
  // Key points that are not on the contour give a short index list.
  const std::vector<cv::Point2f> contour = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<cv::Point2f> keys = {{0, 0}, {5, 5}, {10, 10}, {7, 7}};
  std::vector<int> index;
  std::vector<int> flags;
  getKeyPointIndexAndFlag(keys, contour, index, flags);
  // The index list holds found keys alone and is shorter than the key list, while the flags keep
  // one entry per key, with -1 for a missing one. A position in one list can't be used in the
  // other.
  EXPECT_EQ(index, (std::vector<int>{0, 2}));
  EXPECT_EQ(flags, (std::vector<int>{1, -1, 1, -1}));
}

TEST(BezierFit, SinglePixelIsACircleClampedAtTheCorner) {
  cv::Mat m = whitePage(10, 10);
  const auto chain = contour2bezeirPoints(m, m, {{4, 4}});
  // Thirteen points are a start and four cubic segments of three points, one for a quarter of the
  // circle.
  ASSERT_EQ(chain.size(), 13u);
  // The radius is half a pixel: the start lies above the centre at y 3.5, and the first quarter
  // ends to its left at x 3.5.
  EXPECT_EQ(chain[0], cv::Point2f(4, 3.5f));
  EXPECT_EQ(chain[3], cv::Point2f(3.5f, 4));
  EXPECT_EQ(chain[12], chain[0]);
  // A half-pixel circle about (0, 0) would reach -0.5 on both axes, so its points have to be held
  // at zero.
  const auto corner = contour2bezeirPoints(m, m, {{0, 0}});
  for (const auto& p : corner) {
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
  }
}

TEST(BezierFit, TwoPointContourGainsAThirdPoint) {
  std::vector<cv::Point2f> c = {{2, 2}, {4, 2}};
  FileLogCapture logs;
  const auto keys = getContourKeyPoints(c, 0.8, true, whitePage(10, 10));
  ASSERT_EQ(keys.size(), 3u);
  // The added point lies one pixel from the second, at right angles to the segment, so the three
  // no longer share a line.
  EXPECT_EQ(keys[2], cv::Point2f(4, 1));
  // The contour is passed by reference and grows too, so the caller's copy still matches the key
  // points.
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(logs.count("contourPoints.size() == 2, add new point"), 1);
}

TEST(BezierFit, StraightCrossingStretchGetsThirdsOfTheChord) {
  // The inner points lie on both sides of the chord from (0, 0) to (3, 0), by 0.2 at most, which
  // makes it a nearly straight stretch.
  const std::vector<cv::Point2f> stretch = {{0, 0}, {1, 0.2f}, {2, -0.2f}, {3, 0}};
  cv::Point2f c1(1, 3);
  cv::Point2f c2(2, -3);
  // The control points lie on opposite sides of the chord, at y 3 and -3. They are replaced by its
  // thirds, (1, 0) and (2, 0), which takes the false wave out of the curve.
  adjust2ControlPoints(stretch, c1, c2);
  EXPECT_NEAR(c1.x, 1, 1e-5);
  EXPECT_NEAR(c1.y, 0, 1e-5);
  EXPECT_NEAR(c2.x, 2, 1e-5);
  cv::Point2f same1(1, 3);
  cv::Point2f same2(2, 3);
  // With both control points on one side the curve is a plain bend, and they stay exactly as
  // given.
  adjust2ControlPoints(stretch, same1, same2);
  EXPECT_EQ(same1, cv::Point2f(1, 3));
  EXPECT_EQ(same2, cv::Point2f(2, 3));
}

TEST(BezierFit, OffsetBelowAHundredthReturnsTheContour) {
  const std::vector<cv::Point> c = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  // The offset of 0.005 is under the 0.01 threshold, so the integer points come back converted to
  // float and otherwise unchanged.
  const auto out = adjustContourPoints(c, whitePage(5, 5), 0.005);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2], cv::Point2f(2, 2));
}

// The outline of a stroke 8 pixels wide on a page, one point of it set to a
// damaged note's value.
std::vector<cv::Point2f> damagedOutline(size_t index, float x) {
  // The matrix takes rows first, so this page is 1404 wide and 1872 high, the same as the clamp
  // size the callers set with the width first.
  cv::Mat page(1872, 1404, CV_8UC1, cv::Scalar(255));
  cv::polylines(page, std::vector<cv::Point>{{200, 250}, {600, 260}, {1200, 250}}, false, cv::Scalar(0), 8);
  std::vector<std::vector<cv::Point>> contours;
  // CHAIN_APPROX_NONE keeps all boundary pixels, so the outline is long enough for the indices up
  // to 1000 that the tests damage.
  cv::findContours(page == 0, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  std::vector<cv::Point2f> c;
  for (const cv::Point& p : contours.at(0)) c.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  // The checked access throws if the outline is shorter than the index, so a test can't go on with
  // an undamaged contour.
  c.at(index).x = x;
  return c;
}

TEST(BezierFit, OutlineValuesNoPageHoldsAreNotFitted) {
  BezierFitOptions options;
  options.clamp = cv::Size(1404, 1872);
  options.keepCorners = true;
  // Two huge finite values stand beside infinity and not-a-number, because a test for finite
  // values alone would let the first two through.
  for (float x : {1.85e38f, 4.1587e29f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(x);
    // The offset step runs through such a contour without undefined
    // arithmetic (its chords become not-a-number); the fit gives no chain.
    for (size_t index : {size_t{5}, size_t{100}, size_t{1000}}) adjustContourPoints(damagedOutline(index, x), 0.43, options);
    testsupport::FileLogCapture logs;
    EXPECT_TRUE(fitContourBezier(damagedOutline(100, x), options).empty());
    EXPECT_TRUE(logs.contains("contour values out of range"));
  }
  // The same point set to 700, a value within the page, does get a chain. The refusals above
  // therefore come from the value and not from the outline or the options.
  EXPECT_FALSE(fitContourBezier(damagedOutline(100, 700.f), options).empty());
}

// An outline the page holds can still turn by a cross product of a few
// denormals at a corner: the corner's shift then divides past float. The
// offset and the fit give finite points only.
TEST(BezierFit, NearlyStraightCornersOfTinyValuesStayFinite) {
  BezierFitOptions options;
  options.clamp = cv::Size(1404, 1872);
  options.keepCorners = true;
  // The y values are far below the smallest normal float, about 1.2e-38, so the three points are
  // almost on one line.
  const std::vector<cv::Point2f> contour = {
      {-0.400817156f, 2.40406765e-41f}, {-2.00408554f, -2.40406765e-41f}, {0.400817156f, -2.40420778e-41f}};
  const auto finite = [](const std::vector<cv::Point2f>& points) {
    for (const auto& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
  };
  const std::vector<cv::Point2f> shifted = adjustContourPoints(contour, 0.5, options);
  EXPECT_TRUE(finite(shifted));
  // An empty list would satisfy the finite check without a single point being looked at.
  EXPECT_FALSE(shifted.empty());
  EXPECT_TRUE(finite(fitContourBezier(contour, options)));
}

// Samples a chain densely.
std::vector<cv::Point2f> sampleChain(const std::vector<cv::Point2f>& chain) {
  std::vector<cv::Point2f> out;
  // The index k is the end point of a segment and k - 3 its start, which the previous segment
  // shares. A chain of fewer than four points gives no samples.
  for (size_t k = 3; k < chain.size(); k += 3) {
    for (int i = 0; i <= 20; ++i) {
      // Twenty-one values of t from 0 to 1 include both ends, so inner joints appear twice in the
      // result, which does no harm to a bounds check.
      const float t = i / 20.0f;
      const float u = 1 - t;
      out.push_back(chain[k - 3] * (u * u * u) + chain[k - 2] * (3 * u * u * t) + chain[k - 1] * (3 * u * t * t) +
                    chain[k] * (t * t * t));
    }
  }
  return out;
}

TEST(BezierFit, CircleKeepsItsRadius) {
  // The outline of a disc of radius 30 lies on the pixel edges, half a pixel
  // outside the centres of its boundary pixels.
  cv::Mat m = whitePage(100, 100);
  cv::circle(m, {50, 50}, 30, cv::Scalar(0), cv::FILLED);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m == 0, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  ASSERT_EQ(contours.size(), 1u);
  const auto chain = contour2bezeirPoints(m, m, contours[0]);
  ASSERT_GE(chain.size(), 13u);
  // A whole number of cubic segments leaves a multiple of three once the start point is taken off.
  EXPECT_EQ((chain.size() - 1) % 3, 0u);
  // The closing point must equal the first exactly, or the filled outline would have a small extra
  // edge.
  EXPECT_EQ(chain.front(), chain.back());
  for (const auto& p : sampleChain(chain)) {
    const double r = std::hypot(p.x - 50, p.y - 50);
    // The curve itself is checked, not just its control points, which may lie off the circle.
    // Radii from 29.5 to 31.5 pass.
    EXPECT_NEAR(r, 30.5, 1.0) << p;
  }
}

// ---- Edge points and filters -------------------------------------------------------

std::vector<cv::Point2f> pts(std::initializer_list<std::pair<float, float>> list) {
  std::vector<cv::Point2f> out;
  for (const auto& p : list) out.emplace_back(p.first, p.second);
  return out;
}

TEST(EdgePoints, TwoByTwoBlockInBothOrders) {
  // An empty image is passed because the expected points follow from the contour alone.
  const cv::Mat none;
  // The contour runs down the left side first, the order findContours gives for an outer border.
  // Eight distinct points surround the block, and the first three come again at the end to close
  // the ring with some overlap.
  EXPECT_EQ(getContour2EdgePoints({{5, 5}, {5, 6}, {6, 6}, {6, 5}}, none),
            pts({{4.5, 4}, {4, 4.5}, {4, 5.5}, {4.5, 6}, {5.5, 6}, {6, 5.5}, {6, 4.5}, {5.5, 4}, {4.5, 4}, {4, 4.5},
                 {4, 5.5}}));
  FileLogCapture logs;
  // The opposite direction isn't supported as an outline: six points come back and a direction
  // error is logged. Callers must keep the findContours order.
  EXPECT_EQ(getContour2EdgePoints({{5, 5}, {6, 5}, {6, 6}, {5, 6}}, none),
            pts({{4.5, 4}, {4, 4.5}, {4, 5.5}, {3.5, 6}, {3, 5.5}, {3.5, 5}}));
  EXPECT_TRUE(logs.contains("---------------error dir[0.5, 0]"));
  // A repeated point has no direction from one to the next, which is logged as 0, 0.
  getContour2EdgePoints({{5, 5}, {5, 5}, {5, 6}}, none);
  EXPECT_TRUE(logs.contains("---------------error dir[0, 0]"));
}

TEST(EdgePoints, TightenTowardsInk) {
  cv::Mat m = whitePage(6, 6);
  // The ink covers 1..3 on both axes. The corner (1, 1) has white to its left and above and moves
  // by 0.3 in x and y, while (1, 2) has white at its left alone and moves just in x.
  m(cv::Rect(1, 1, 3, 3)).setTo(0);
  EXPECT_EQ(tightenContourPoints(m, {{1, 1}, {1, 2}, {2, 2}}, 0.3),
            pts({{1.3f, 1.3f}, {1.3f, 2.0f}, {2.3f, 2.0f}}));
}

TEST(EdgePoints, Filters) {
  // Points within a pixel of the kept one go, and so does the last point that is left: (0, 0) and
  // (5, 5) stay but (10, 10) is dropped. By the same rule a lone cluster ends up empty.
  EXPECT_EQ(eroseSamePoints(pts({{0, 0}, {0.5, 0.2}, {0.7, 0.4}, {5, 5}, {10, 10}})), pts({{0, 0}, {5, 5}}));
  EXPECT_TRUE(eroseSamePoints(pts({{0, 0}, {0.5, 0.2}, {0.7, 0.4}})).empty());
  std::vector<cv::Point> c = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 2}};
  // The list is changed in place. The stair corners (1, 0) and (2, 1) go, leaving the diagonal,
  // while the straight run from (2, 2) to (4, 2) keeps its middle point.
  filterContourPoints(c);
  EXPECT_EQ(c, (std::vector<cv::Point>{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}}));
  // Points nearer than the given distance to the last kept one are skipped: with steps of 0.5 and
  // a distance of 1, every second point stays.
  EXPECT_EQ(dilutePointsSimple(pts({{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}, {2, 0}}), 1), pts({{0, 0}, {1, 0}, {2, 0}}));
  // The distance runs forward round a closed contour of seven points: from 5 to 2 it is 2 - 5 + 7
  // = 4, and from 2 to 5 simply 3.
  EXPECT_EQ(getIndexDistance(5, 2, 7), 4);
  EXPECT_EQ(getIndexDistance(2, 5, 7), 3);
}

TEST(EdgePoints, ControlPointCorrection) {
  // The four points are one cubic whose control points lie on opposite sides of the chord, and the
  // correction pulls the first of them closer to its end point.
  const auto out = adjustControlPoints(pts({{0, 0}, {1, 1}, {2, -1}, {3, 0}}), 0.5, 0.5);
  EXPECT_NEAR(out[1].x, 0.7, 1e-4);
  EXPECT_NEAR(out[1].y, 0.4, 1e-4);
  FileLogCapture logs;
  // Two points can't make a cubic segment, so they come back without correction and the size is
  // logged.
  EXPECT_EQ(adjustControlPoints(pts({{0, 0}, {1, 1}}), 0.5, 0.5).size(), 2u);
  EXPECT_TRUE(logs.contains("bad size return 2"));
}

TEST(EdgePoints, SmoothedBoundaryOfABlock) {
  cv::Mat m = whitePage(20, 20);
  m(cv::Rect(5, 5, 6, 6)).setTo(0);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m == 0, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  const auto out = adjustContour2EdgePoints(contours[0], m, 0.3);
  ASSERT_GE(out.size(), 6u);
  // The block covers pixels 5 to 10, so the bounds 3.5 and 11.5 leave the smoothed outline 1.5
  // pixels of room on either side.
  for (const auto& p : out) {
    EXPECT_GE(p.x, 3.5);
    EXPECT_LE(p.x, 11.5);
  }
  FileLogCapture logs;
  // A contour of one point has no neighbours to smooth over; it is logged and still gives one
  // point.
  EXPECT_EQ(adjustContour2EdgePoints({{1, 1}}, m, 0.3).size(), 1u);
  EXPECT_TRUE(logs.contains("contourPointsSrc.size() 1"));
}

// ---- Bitmap vectorisation through real readers ---------------------------------------

class BitmapThroughReaders : public ::testing::TestWithParam<std::tuple<int, std::string>> {};

TEST_P(BitmapThroughReaders, OutlinesCoverTheInk) {
  const Fixture& fixture = fixtures()[std::get<0>(GetParam())];
  const std::string suffix = std::get<1>(GetParam());
  const cv::Mat image = fixture.make();
  TempDir dir;
  const std::string path = dir.file(std::string(fixture.name) + suffix);
  // After the rectangle come the three colour parts, the alpha, the append flag, the header flag
  // and the scale. A result of 1 means success and -1 a refusal or failure.
  ASSERT_EQ(bitmapVectorization(path.c_str(), image, cv::Rect(0, 0, image.cols, image.rows), 0, 0, 0, 255, false,
                                true, 1.0),
            1);
  if (suffix == ".svg") {
    EXPECT_TRUE(testsupport::xmlWellFormed(path)) << readFile(path);
  }
  const auto ink = testsupport::compareRenderedInk(path, image, dir.path());
  ASSERT_TRUE(ink.rendered) << readFile(path);
  // The comparison runs at its default zoom of 4, so the distance is resolved in quarters of a
  // reference pixel.
  EXPECT_LE(ink.distance, 2.0) << fixture.name << suffix;
  EXPECT_GE(ink.covered, 0.8) << fixture.name << suffix;
  // The reader's own page size gives the same picture.
  const cv::Mat rendered = testsupport::renderVectorFile(path, image.cols, image.rows, dir.path());
  // A failed rendering is an empty image, so comparing the sizes catches that as well.
  ASSERT_EQ(rendered.size(), image.size());
}

// Four shapes and three suffixes give twelve tests. The upper end of the range is excluded, so it
// must equal the number of fixtures.
INSTANTIATE_TEST_SUITE_P(AllFormats, BitmapThroughReaders,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(".svg", ".eps", ".pdfStream")),
                         [](const auto& info) {
                           // Test names can't hold a dot, so the suffix loses its first character:
                           // disc with .svg becomes disc_svg.
                           std::string s = std::get<1>(info.param).substr(1);
                           return std::string(fixtures()[std::get<0>(info.param)].name) + "_" + s;
                         });

TEST(BitmapVectorization, SvgGroupsAnOuterContourWithItsHoles) {
  TempDir dir;
  const std::string ring = dir.file("ring.svg");
  ASSERT_EQ(bitmapVectorization(ring.c_str(), fixtures()[1].make(), cv::Rect(0, 0, 90, 80), 0, 0, 0, 255, false,
                                true, 1.0),
            1);
  const std::string text = readFile(ring);
  // local-name() finds the elements whatever their namespace, and grep -x wants the whole line, so
  // a count of 11 doesn't pass for 1. The outer edge and the hole must share a path, since the
  // even-odd rule leaves the hole open just within one path.
  EXPECT_EQ(testsupport::runCommand("xmllint --xpath 'count(//*[local-name()=\"path\"])' " + ring +
                                    " | grep -qx 1"),
            true);
  EXPECT_NE(text.find("fill-rule:evenodd;fill:#000000 \"  />\n"), std::string::npos);
  // The last nine characters are the closing tag with its leading newline and space and the final
  // newline.
  EXPECT_EQ(text.substr(text.size() - 9), "\n </svg>\n");
  const std::string squares = dir.file("squares.svg");
  cv::Mat two = whitePage(40, 20);
  two(cv::Rect(2, 2, 8, 8)).setTo(0);
  two(cv::Rect(20, 2, 8, 8)).setTo(0);
  ASSERT_EQ(bitmapVectorization(squares.c_str(), two, cv::Rect(0, 0, 40, 20), 0, 0, 0, 255, false, true, 1.0), 1);
  // Two blocks that don't touch are separate outer contours and get a path each.
  EXPECT_TRUE(testsupport::runCommand("xmllint --xpath 'count(//*[local-name()=\"path\"])' " + squares +
                                      " | grep -qx 2"));
}

// Two grey levels of one 40 x 30 page: a black square and a grey one.
cv::Mat blackLevel() {
  // The black square covers 2..11 and the grey one 20..29 by 10..19. They don't overlap, so a
  // rendered page can be probed for either one.
  cv::Mat a = whitePage(40, 30);
  a(cv::Rect(2, 2, 10, 10)).setTo(0);
  return a;
}
cv::Mat greyLevel() {
  cv::Mat b = whitePage(40, 30);
  b(cv::Rect(20, 10, 10, 10)).setTo(100);
  return b;
}

TEST(BitmapVectorization, AppendAddsOneGroupPerGreyLevel) {
  TempDir dir;
  const std::string path = dir.file("page.eps");
  ASSERT_EQ(bitmapVectorization(path.c_str(), blackLevel(), cv::Rect(0, 0, 40, 30), 0, 0, 0, 255, false, true, 1.0),
            1);
  // The length before the second call marks where the appended text starts.
  const size_t first = readFile(path).size();
  ASSERT_EQ(bitmapVectorization(path.c_str(), greyLevel(), cv::Rect(0, 0, 40, 30), 100, 100, 100, 255, true, false, 1.0),
            1);
  const std::string text = readFile(path);
  // rfind with position 0 looks at the beginning alone, so a result of 0 means that the text
  // starts with this header.
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 1 39 29\n", 0), 0u);
  const std::string added = text.substr(first);
  // Grey 100 becomes 1 - 100 / 255 = 0.607843 in all four values.
  EXPECT_EQ(added.rfind("q\n*u\n0.607843 0.607843 0.607843 0.607843 k\n", 0), 0u);
  EXPECT_EQ(added.substr(added.size() - 6), "f\n *U\n");
  // Lines with two percent signs are the document's structure comments; the second group must not
  // bring a header of its own.
  EXPECT_EQ(added.find("%%"), std::string::npos);
  const cv::Mat rendered = testsupport::renderVectorFile(path, 40, 30, dir.path());
  ASSERT_FALSE(rendered.empty());
  // Black stays black; the grey square is painted, lighter than black.
  EXPECT_LT(rendered.at<uint8_t>(7, 7), 30);
  // The range is wide because the reader turns the four colour values into a grey by its own
  // conversion.
  EXPECT_GT(rendered.at<uint8_t>(15, 25), 30);
  EXPECT_LT(rendered.at<uint8_t>(15, 25), 200);
  EXPECT_EQ(rendered.at<uint8_t>(25, 5), 255);
}

// A page's grey levels appended one by one into an SVG file make one
// document: each call ends it, and the next call takes that end off first.
TEST(BitmapVectorization, SvgAppendKeepsOneDocument) {
  TempDir dir;
  const std::string path = dir.file("page.svg");
  ASSERT_EQ(bitmapVectorization(path.c_str(), blackLevel(), cv::Rect(0, 0, 40, 30), 0, 0, 0, 255, false, true, 1.0),
            1);
  ASSERT_EQ(bitmapVectorization(path.c_str(), greyLevel(), cv::Rect(0, 0, 40, 30), 100, 100, 100, 255, true, false, 1.0),
            1);
  // A white level adds no path, but the call still has to take off the document's end and put it
  // back, so the path count below stays at 2.
  ASSERT_EQ(bitmapVectorization(path.c_str(), whitePage(40, 30), cv::Rect(0, 0, 40, 30), 0, 0, 0, 255, true, false,
                                1.0),
            1);
  const std::string text = readFile(path);
  EXPECT_TRUE(testsupport::xmlWellFormed(path)) << text;
  // find gives the first closing tag. If that one is 7 characters from the end, tag and newline,
  // there is no earlier one left from a previous call.
  EXPECT_EQ(text.find("</svg>"), text.size() - 7);
  EXPECT_TRUE(testsupport::runCommand("xmllint --xpath 'count(//*[local-name()=\"path\"])' " + path +
                                      " | grep -qx 2"));
  const cv::Mat rendered = testsupport::renderVectorFile(path, 40, 30, dir.path());
  ASSERT_FALSE(rendered.empty());
  EXPECT_LT(rendered.at<uint8_t>(7, 7), 30);
  EXPECT_GT(rendered.at<uint8_t>(15, 25), 30);
  EXPECT_LT(rendered.at<uint8_t>(15, 25), 200);
}

TEST(BitmapVectorization, AllWhitePageWritesTheFrameOnly) {
  TempDir dir;
  const std::string path = dir.file("white.pdfStream");
  ASSERT_EQ(bitmapVectorization(path.c_str(), whitePage(30, 30), cv::Rect(0, 0, 30, 30), 0, 0, 0, 255, false, true,
                                1.0),
            1);
  // With no contour to write, the colour, the graphics state and the closing fill remain, and the
  // fill has no path to paint.
  EXPECT_EQ(readFile(path), "q\n0.000000 0.000000 0.000000 rg\n/QVK255  gs\nf\n");
}

TEST(BitmapVectorization, AllBlackPageIsOneFilledRectangle) {
  TempDir dir;
  const std::string path = dir.file("black.svg");
  // The matrix takes 30 rows and 40 columns, matching the rectangle of 40 by 30. The ink reaches
  // all four edges, so there is no white border for the outline to follow.
  cv::Mat black(30, 40, CV_8UC1, cv::Scalar(0));
  ASSERT_EQ(bitmapVectorization(path.c_str(), black, cv::Rect(0, 0, 40, 30), 0, 0, 0, 255, false, true, 1.0), 1);
  const auto ink = testsupport::compareRenderedInk(path, black, dir.path());
  ASSERT_TRUE(ink.rendered);
  EXPECT_LE(ink.distance, 2.0);
  EXPECT_GE(ink.covered, 0.9);
}

// A call that must be refused, with a piece of the text it has to log; that text shows which check
// stopped it.
struct BadCall {
  const char* name;
  std::string file;
  cv::Mat image;
  cv::Rect rect;
  const char* log;
};

TEST(BitmapVectorization, RefusalsLeaveNoFile) {
  TempDir dir;
  cv::Mat ink = whitePage(20, 20);
  ink(cv::Rect(5, 5, 5, 5)).setTo(0);
  const cv::Rect whole(0, 0, 20, 20);
  // A row breaks one rule and is otherwise a good call, so its log text can come from the intended
  // check. Suffixes are matched by case, a bare .svg counts as having no name before it, and the
  // outside rectangle runs to 45 on a page of 20.
  const std::vector<BadCall> cases = {
      {"empty image", dir.file("a.svg"), cv::Mat(), whole, " fileName==NULL || imageSrc.empty()"},
      {"colour image", dir.file("b.svg"), cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(0)), whole, "bad image type"},
      {"16-bit image", dir.file("c.svg"), cv::Mat(20, 20, CV_16UC1, cv::Scalar(0)), whole, "bad image type"},
      {"unknown suffix", dir.file("d.png"), ink, whole, "bad suffix "},
      {"suffix case", dir.file("e.PDFSTREAM"), ink, whole, "bad suffix "},
      {"no stem", dir.file(".svg").substr(0, 0) + ".svg", ink, whole, "bad filename .svg"},
      {"no dot", dir.file("plain"), ink, whole, "bad filename "},
      {"empty rectangle", dir.file("f.svg"), ink, cv::Rect(0, 0, 0, 20), " empty image"},
      {"rectangle outside", dir.file("g.svg"), ink, cv::Rect(5, 5, 40, 40), " empty image"},
      {"missing folder", dir.file("missing/h.svg"), ink, whole, "fail to open file"},
  };
  for (const auto& c : cases) {
    FileLogCapture logs;
    EXPECT_EQ(bitmapVectorization(c.file.c_str(), c.image, c.rect, 0, 0, 0, 255, false, true, 1.0), -1) << c.name;
    EXPECT_TRUE(logs.contains(c.log)) << c.name;
    // Checks made before the file is opened must not leave an empty output behind.
    EXPECT_FALSE(std::filesystem::exists(c.file)) << c.name;
  }
  FileLogCapture logs;
  // The null name stands outside the table because a std::string can't give a null pointer.
  EXPECT_EQ(bitmapVectorization(nullptr, ink, whole, 0, 0, 0, 255, false, true, 1.0), -1);
  EXPECT_EQ(bitmapVectorization("a.b", ink, whole, 0, 0, 0, 255, false, true, 1.0), -1);
  EXPECT_TRUE(logs.contains("bad fileNamea.b"));
}

TEST(BitmapVectorization, NoisyPageOfOddShapes) {
  // Salt noise makes one- and two-pixel regions, diagonal touches and holes.
  cv::RNG rng(3);
  cv::Mat m = whitePage(64, 48);
  for (int y = 0; y < m.rows; ++y) {
    for (int x = 0; x < m.cols; ++x) {
      // About 30 percent of the pixels turn black; the fixed seed gives the same page on every
      // run.
      if (rng.uniform(0, 100) < 30) m.at<uint8_t>(y, x) = 0;
    }
  }
  TempDir dir;
  for (const std::string suffix : {".svg", ".pdfStream"}) {
    const std::string path = dir.file("noise" + suffix);
    ASSERT_EQ(bitmapVectorization(path.c_str(), m, cv::Rect(0, 0, 64, 48), 0, 0, 0, 255, false, true, 1.0), 1);
    // The readers take the file; regions of a few pixels are only roughly
    // covered (their outlines are smoothed over three neighbours), so only
    // the reading is checked here.
    const auto ink = testsupport::compareRenderedInk(path, m, dir.path());
    ASSERT_TRUE(ink.rendered) << suffix;
    EXPECT_LE(ink.distance, 3.0) << suffix;
    EXPECT_GE(ink.covered, 0.3) << suffix;
  }
}

TEST(BitmapVectorization, TwoPixelRegionsBecomeCapsules) {
  cv::Mat m = whitePage(30, 20);
  // This pair lies side by side at x 5 and 6 on row 5, and the next stands upright at x 20 on rows
  // 10 and 11, so both directions are covered.
  m.at<uint8_t>(5, 5) = 0;
  m.at<uint8_t>(5, 6) = 0;
  m.at<uint8_t>(10, 20) = 0;
  m.at<uint8_t>(11, 20) = 0;
  TempDir dir;
  const std::string path = dir.file("pairs.svg");
  ASSERT_EQ(bitmapVectorization(path.c_str(), m, cv::Rect(0, 0, 30, 20), 0, 0, 0, 255, false, true, 1.0), 1);
  const auto ink = testsupport::compareRenderedInk(path, m, dir.path());
  ASSERT_TRUE(ink.rendered);
  EXPECT_LE(ink.distance, 1.0);
  EXPECT_GE(ink.covered, 0.7);
  const auto chain = contour2bezeirPoints(m, m, {{5, 5}, {6, 5}});
  // Nineteen points are a start and six cubic segments.
  ASSERT_EQ(chain.size(), 19u);
  EXPECT_EQ(chain.front(), chain.back());
  for (const auto& p : chain) {
    // The capsule stays half a pixel round the two centres: y from 4.5 to 5.5 and x from 4.5 to
    // 6.5, with a little room for float rounding.
    EXPECT_NEAR(p.y, 5, 0.5 + 1e-5);
    EXPECT_GE(p.x, 4.5 - 1e-5);
    EXPECT_LE(p.x, 6.5 + 1e-5);
  }
}

TEST(BitmapVectorization, AFailedWriteIsReported) {
  TempDir dir;
  const std::string path = dir.file("full.svg");
  cv::Mat m = whitePage(30, 20);
  m(cv::Rect(4, 4, 10, 8)).setTo(0);
  {
    // Files may not grow past 64 bytes: the write fails (EFBIG) as on a full disk.
    FileSizeLimit limit(64);
    FileLogCapture logs;
    // The limit holds for the whole process, so the inner block ends it before the rest of the
    // test runs.
    EXPECT_EQ(bitmapVectorization(path.c_str(), m, cv::Rect(0, 0, 30, 20), 0, 0, 0, 255, false, true, 1.0), -1);
    EXPECT_TRUE(logs.contains("fail to write file"));
  }
  // The file written anew is not left half written.
  EXPECT_FALSE(std::filesystem::exists(path));
  // A stream that cannot take the text reports it too.
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  FileLogCapture logs;
  // The device /dev/full opens normally and fails writes with a no-space error. The path given
  // beside it serves to choose the format.
  EXPECT_EQ(bitmapVectorizationTo(full, path.c_str(), m, cv::Rect(0, 0, 30, 20), 0, 0, 0, 255, false, true, 1.0), -1);
  EXPECT_TRUE(logs.contains("fail to write file"));
  // The stream stays the caller's after a failure too, and is closed here.
  std::fclose(full);
}

// A link at the output's name is never followed: the call is refused as a
// file it cannot open, and what the link leads to stays as it was (or
// missing).
TEST(BitmapVectorization, ALinkAtTheOutputIsNotFollowed) {
  TempDir dir;
  cv::Mat m = whitePage(30, 20);
  m(cv::Rect(4, 4, 10, 8)).setTo(0);
  // The running number gives the twelve combinations their own names, as creating a link fails
  // where one already exists.
  int n = 0;
  for (bool dangling : {false, true}) {
    for (const char* suffix : {".svg", ".eps", ".pdfStream"}) {
      for (bool append : {false, true}) {
        const std::string tag = std::to_string(n++);
        const testsupport::PlantedLink link(dir.file("link" + tag + suffix), dir.file("outside" + tag), dangling);
        SCOPED_TRACE(link.path() + (append ? " appended, " : " written, ") + link.kind());
        FileLogCapture logs;
        // Append mode matters as well as writing anew, since each could open the link's target in
        // its own way.
        EXPECT_EQ(bitmapVectorization(link.path().c_str(), m, cv::Rect(0, 0, 30, 20), 0, 0, 0, 255, append, true, 1.0),
                  -1);
        EXPECT_TRUE(logs.contains("fail to open file"));
        EXPECT_TRUE(link.untouched());
      }
    }
  }
}

// The stream form writes into the stream it is given, whatever is at the
// name it is told (a link to a file outside here): the name only chooses the
// format. It writes what the path form writes, grey level after grey level,
// and writing anew cuts what the stream's file held, as the path form's "w"
// does.
TEST(BitmapVectorization, TheStreamFormWritesIntoTheGivenStreamOnly) {
  TempDir dir;
  const std::string outside = dir.file("outside");
  writeText(outside, "outside");
  const cv::Rect whole(0, 0, 40, 30);
  int n = 0;
  for (const char* suffix : {".svg", ".eps", ".pdfStream"}) {
    SCOPED_TRACE(suffix);
    const std::string byPath = dir.file("p" + std::to_string(n) + suffix);
    // This file has no suffix, so the format can come from the name argument alone.
    const std::string held = dir.file("s" + std::to_string(n));
    const std::string name = dir.file("n" + std::to_string(n++) + suffix);
    // The name passed to the stream form is a link to the outside file; if that name were opened
    // for writing, the file's text would change.
    std::filesystem::create_symlink(outside, name);
    writeText(byPath, "stale text of an earlier export");
    writeText(held, "stale text of an earlier export");
    // The mode r+ leaves the old text in place, so cutting it is up to the call under test. The
    // stale text is there to show up if that doesn't happen.
    FILE* stream = std::fopen(held.c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(bitmapVectorization(byPath.c_str(), blackLevel(), whole, 0, 0, 0, 255, false, true, 1.0), 1);
    ASSERT_EQ(bitmapVectorizationTo(stream, name.c_str(), blackLevel(), whole, 0, 0, 0, 255, false, true, 1.0), 1);
    // The second level is appended through the same open stream, so the first call must leave it
    // open and usable.
    ASSERT_EQ(bitmapVectorization(byPath.c_str(), greyLevel(), whole, 100, 100, 100, 255, true, false, 1.0), 1);
    ASSERT_EQ(bitmapVectorizationTo(stream, name.c_str(), greyLevel(), whole, 100, 100, 100, 255, true, false, 1.0),
              1);
    // Closing writes out what the stream still buffers, which has to happen before the file is
    // read back.
    std::fclose(stream);
    EXPECT_EQ(readFile(held), readFile(byPath));
    EXPECT_EQ(readFile(outside), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(name));
  }
  FileLogCapture logs;
  // Without a stream there is nothing to fall back on, even though the name is usable; the refusal
  // is logged like a file that can't be opened.
  EXPECT_EQ(bitmapVectorizationTo(nullptr, "a.svg", blackLevel(), whole, 0, 0, 0, 255, false, true, 1.0), -1);
  EXPECT_TRUE(logs.contains("fail to open file"));
}

TEST(BitmapVectorization, ScaleMultipliesEveryCoordinate) {
  TempDir dir;
  cv::Mat m = whitePage(30, 20);
  m(cv::Rect(4, 4, 10, 8)).setTo(0);
  const std::string path = dir.file("scaled.svg");
  ASSERT_EQ(bitmapVectorization(path.c_str(), m, cv::Rect(0, 0, 30, 20), 0, 0, 0, 255, false, false, 2.0), 1);
  const std::string body = readFile(path);
  // No header: the path element and the document end only.
  EXPECT_EQ(body.rfind("<path d=\"M", 0), 0u);
  // The prefix up to and including M is 10 characters, so the first x coordinate starts at
  // position 10.
  const float x = std::stof(body.substr(10));
  // The block spans pixels 4 to 13, so doubled values run from about 7 to 27. A left edge near 4
  // that wasn't scaled would fail the lower bound.
  EXPECT_GT(x, 7.0);
  EXPECT_LT(x, 30.0);
}

}  // namespace
