/*
 * Tests contour drawing into images that hold eight pixels to a byte, the leftmost in the highest
 * bit, mostly against cv::drawContours. oracleDraw draws into a byte image and packs the result,
 * bitDraw draws with the same arguments straight into a packed image, and differingBytes must then
 * count 0. drawCases supplies the shapes for the broad comparisons, both found contours with a
 * hierarchy and polygons made by hand without one. The remaining tests pin exact bytes, pixel
 * counts, the line iterator's positions and the text of failed assertions.
 */
#include "draw_line/drawContoursByBit.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/packed_bits.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;
using packedtest::pack;
using packedtest::unpack;

// cv::drawContours on a byte image of the same pixel size, then packed.
cv::Mat oracleDraw(int width, int height, const Contours& c, int idx, int thickness, int lineType,
                   const std::vector<cv::Vec4i>& h = {}, int maxLevel = INT_MAX, cv::Point off = cv::Point()) {
  cv::Mat bytes(height, width, CV_8UC1, cv::Scalar(0));
  if (h.empty())
    cv::drawContours(bytes, c, idx, 255, thickness, lineType, cv::noArray(), maxLevel, off);
  else
    cv::drawContours(bytes, c, idx, 255, thickness, lineType, h, maxLevel, off);
  return pack(bytes);
}

cv::Mat bitDraw(int width, int height, const Contours& c, int idx, int thickness, int lineType,
                const std::vector<cv::Vec4i>& h = {}, int maxLevel = INT_MAX, cv::Point off = cv::Point()) {
  // The width must be a multiple of 8: 20 would give 2 bytes and leave out the last 4 pixels.
  cv::Mat packed(height, width / 8, CV_8UC1, cv::Scalar(0));
  if (h.empty())
    cv::drawContoursByBit(packed, c, idx, cv::Scalar::all(255), thickness, lineType, cv::noArray(), maxLevel, off);
  else
    cv::drawContoursByBit(packed, c, idx, cv::Scalar::all(255), thickness, lineType, h, maxLevel, off);
  return packed;
}

// Counts bytes, not pixels: eight wrong pixels in one byte count as 1. Both images must have the
// same size and type, or the comparison throws.
int differingBytes(const cv::Mat& a, const cv::Mat& b) { return cv::countNonZero(a != b); }

Contours randomPolygons(int width, int height, int count, int spread, unsigned seed) {
  // The fixed seed repeats the polygons from run to run, but uniform_int_distribution may map the
  // same random numbers differently in another standard library, so a failing polygon need not be
  // the same one everywhere.
  std::mt19937 rng(seed);
  // First points lie up to 20 pixels beyond the image, so that many shapes are clipped, and n
  // starts at 1, so single points and two-point lines occur too.
  std::uniform_int_distribution<int> ux(-20, width + 20), uy(-20, height + 20), d(-spread, spread), n(1, 9);
  Contours out;
  for (int i = 0; i < count; ++i) {
    std::vector<cv::Point> p{cv::Point(ux(rng), uy(rng))};
    const int k = n(rng);
    // Each offset is taken from the first point, not the previous one, which keeps a polygon
    // within spread of its start on both axes.
    for (int j = 1; j < k; ++j) p.push_back(p[0] + cv::Point(d(rng), d(rng)));
    out.push_back(p);
  }
  return out;
}

struct DrawCase {
  const char* name;
  int width, height;
  Contours contours;
  // Left empty for the shapes made by hand; the helpers then pass cv::noArray().
  std::vector<cv::Vec4i> hierarchy;
};

std::vector<DrawCase> drawCases() {
  std::vector<DrawCase> out;
  // Stroke outlines and nested rings, with their hierarchy, from the byte finder.
  for (auto [name, bytes] : {std::pair<const char*, cv::Mat>{"strokes", packedtest::strokePage(320, 240, 30, 31)},
                             {"rings", packedtest::nestedRings(96, 96, 6)},
                             {"blobs", packedtest::randomBlobs(160, 128, 20, 32)}}) {
    DrawCase c{name, bytes.cols, bytes.rows, {}, {}};
    // RETR_TREE fills in the child and parent links that the level tests follow.
    // CHAIN_APPROX_SIMPLE keeps only the ends of straight stretches, so the drawing has to join
    // them again.
    cv::findContours(bytes, c.contours, c.hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    out.push_back(c);
  }
  out.push_back({"randomPolygonsClipped", 64, 48, randomPolygons(64, 48, 25, 30, 33), {}});
  out.push_back({"bigPolygonsClipped", 96, 40, randomPolygons(96, 40, 6, 200, 34), {}});
  // The first contour runs one pixel outside the 16 x 8 image on every side: its outline sets
  // nothing, and only a fill can show it.
  out.push_back({"justOutside", 16, 8, Contours{{{-1, -1}, {16, -1}, {16, 8}, {-1, 8}}, {{-1, 3}, {5, 8}, {20, 2}}}, {}});
  out.push_back({"thinSlivers", 32, 32, Contours{{{0, 0}, {31, 1}, {0, 2}}, {{3, 3}, {4, 30}, {3, 31}, {5, 2}}}, {}});
  // Column 15 is the lowest bit of a row's last byte; one bit further would be the first pixel of
  // the next row.
  out.push_back({"lastColumn", 16, 6, Contours{{{15, 0}, {15, 5}}, {{8, 1}, {15, 1}, {15, 4}}}, {}});
  return out;
}

TEST(DrawContoursByBit, FilledMatchesOpenCv) {
  for (const auto& c : drawCases()) {
    for (int lineType : {8, 4}) {
      EXPECT_EQ(differingBytes(oracleDraw(c.width, c.height, c.contours, -1, -1, lineType),
                               bitDraw(c.width, c.height, c.contours, -1, -1, lineType)),
                0)
          << c.name << " line type " << lineType;
      // The level limit has a meaning only with a hierarchy, so the shapes made by hand are not
      // drawn a second time.
      if (!c.hierarchy.empty()) {
        EXPECT_EQ(differingBytes(oracleDraw(c.width, c.height, c.contours, -1, cv::FILLED, lineType, c.hierarchy, 1),
                                 bitDraw(c.width, c.height, c.contours, -1, -1, lineType, c.hierarchy, 1)),
                  0)
            << c.name << " level 1";
      }
    }
  }
}

TEST(DrawContoursByBit, OutlinesMatchOpenCv) {
  for (const auto& c : drawCases()) {
    for (int thickness : {0, 1}) {
      for (int lineType : {8, 4}) {
        EXPECT_EQ(differingBytes(oracleDraw(c.width, c.height, c.contours, -1, thickness, lineType),
                                 bitDraw(c.width, c.height, c.contours, -1, thickness, lineType)),
                  0)
            << c.name << " thickness " << thickness << " line type " << lineType;
      }
    }
  }
}

TEST(DrawContoursByBit, SelectedContourWithChildrenAndOffsetMatchesOpenCv) {
  // Picked by position: a case put in front of the rings in drawCases would change what is tested
  // here. The indices below go up to 5, so the shape needs at least six contours.
  const DrawCase c = drawCases()[1];  // rings
  for (int idx : {0, 1, 2, 5}) {
    for (int level : {0, 1, 2, 100}) {
      for (int thickness : {-1, 1}) {
        const cv::Point off(3, -4);
        EXPECT_EQ(differingBytes(oracleDraw(c.width, c.height, c.contours, idx, thickness, 8, c.hierarchy, level, off),
                                 bitDraw(c.width, c.height, c.contours, idx, thickness, 8, c.hierarchy, level, off)),
                  0)
            << "idx " << idx << " level " << level << " thickness " << thickness;
      }
    }
  }
}

TEST(DrawContoursByBit, FilledSquareSetsSixteenPixels) {
  // One byte a row makes an image 8 pixels wide. Both ends of a side are drawn, so columns 1..4
  // are set in rows 1..4: 01111000, or 0x78, with row 0 left clear.
  cv::Mat packed(5, 1, CV_8UC1, cv::Scalar(0));
  cv::drawContoursByBit(packed, Contours{{{1, 1}, {4, 1}, {4, 4}, {1, 4}}}, -1, cv::Scalar::all(255), -1, 8,
                        cv::noArray(), INT_MAX, cv::Point());
  const std::vector<uchar> want{0x00, 0x78, 0x78, 0x78, 0x78};
  EXPECT_EQ(std::vector<uchar>(packed.datastart, packed.dataend), want);
}

TEST(DrawContoursByBit, SmallContoursAndKeptBits) {
  // Pixel (9, 2) is in byte 9 / 8 = 1 of row 2, at bit 0x80 >> 1 = 0x40, which is entry 2 * 2 + 1
  // = 5 of the list.
  const struct {
    const char* name;
    Contours contours;
    std::vector<uchar> want;  // 4 rows of 2 bytes
  } cases[] = {
      {"one point", {{{9, 2}}}, {0, 0, 0, 0, 0, 0x40, 0, 0}},
      {"two points", {{{0, 0}, {3, 3}}}, {0x80, 0, 0x40, 0, 0x20, 0, 0x10, 0}},
      {"last pixel of a row", {{{15, 1}}}, {0, 0, 0, 0x01, 0, 0, 0, 0}},
      {"entirely outside", {{{-5, -5}, {-1, -9}, {-3, -1}}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"no contours", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    cv::Mat packed(4, 2, CV_8UC1, cv::Scalar(0));
    // The colour is 0, yet the expected bytes have bits set: drawing sets bits and does not write
    // the colour's value.
    cv::drawContoursByBit(packed, k.contours, -1, cv::Scalar::all(0), -1, 8, cv::noArray(), INT_MAX, cv::Point());
    EXPECT_EQ(std::vector<uchar>(packed.datastart, packed.dataend), k.want) << k.name;
  }
  // Set bits stay set whatever the colour.
  cv::Mat packed(4, 2, CV_8UC1, cv::Scalar(0xFF));
  cv::drawContoursByBit(packed, Contours{{{0, 0}, {15, 3}}}, -1, cv::Scalar::all(0), 1, 8, cv::noArray(), INT_MAX,
                        cv::Point());
  EXPECT_EQ(cv::countNonZero(packed != 0xFF), 0);
}

TEST(DrawContoursByBit, NarrowPairsSetNothingBetweenOutlines) {
  // Two edges less than a pixel apart: only the outline lines are set.
  cv::Mat packed(6, 1, CV_8UC1, cv::Scalar(0));
  cv::drawContoursByBit(packed, Contours{{{2, 0}, {3, 5}, {2, 5}}}, -1, cv::Scalar::all(255), -1, 8, cv::noArray(),
                        INT_MAX, cv::Point());
  EXPECT_EQ(differingBytes(packed, oracleDraw(8, 6, Contours{{{2, 0}, {3, 5}, {2, 5}}}, -1, -1, 8)), 0);
  EXPECT_EQ(differingBytes(packed, bitDraw(8, 6, Contours{{{2, 0}, {3, 5}, {2, 5}}}, -1, 1, 8)), 0);
  // The upright side sets 6 pixels in column 2. The slanted one shares rows 0..2 with it and adds
  // column 3 in rows 3..5, so 6 + 3 = 9.
  EXPECT_EQ(cv::countNonZero(unpack(packed)), 9);
}

TEST(DrawContoursByBit, HoleStaysClearExceptItsOutline) {
  Contours c{{{0, 0}, {0, 9}, {15, 9}, {15, 0}}, {{4, 3}, {11, 3}, {11, 6}, {4, 6}}};
  cv::Mat packed = bitDraw(16, 10, c, -1, -1, 8);
  const cv::Mat bytes = unpack(packed);
  // The arguments are row, then column: this is a pixel inside the hole, while (3, 6) below lies
  // on the hole's outline and (2, 6) in the filled part around it.
  EXPECT_EQ(bytes.at<uchar>(4, 6), 0);
  EXPECT_EQ(bytes.at<uchar>(5, 9), 0);
  EXPECT_EQ(bytes.at<uchar>(3, 6), 255);
  EXPECT_EQ(bytes.at<uchar>(2, 6), 255);
  // The inner contour spans columns 4..11 and rows 3..6. Its outline is inked, so only columns
  // 5..10 of rows 4..5 stay clear: 6 * 2 = 12 of the 160 pixels.
  EXPECT_EQ(cv::countNonZero(bytes), 160 - 12);
}

TEST(DrawContoursByBit, HugeCoordinatesAreClipped) {
  // Still fits an int after the offset of 10, but the distance between two such ends, 4000000000,
  // does not, so clipping has to work in a wider type.
  const int big = 2000000000;
  Contours c{{{-big, -5}, {big, 3}, {5, big}}, {{big, big}, {-big, big}}, {{3, -big}, {3, big}}};
  cv::Mat packed(8, 2, CV_8UC1, cv::Scalar(0));
  cv::drawContoursByBit(packed, c, -1, cv::Scalar::all(255), 1, 8, cv::noArray(), INT_MAX, cv::Point(10, 10));
  EXPECT_EQ(differingBytes(packed, oracleDraw(16, 8, c, -1, 1, 8, {}, INT_MAX, cv::Point(10, 10))), 0);
  cv::Mat filled(8, 2, CV_8UC1, cv::Scalar(0));
  Contours tri{{{-100000, -3}, {100000, -3}, {0, 100000}}};
  cv::drawContoursByBit(filled, tri, -1, cv::Scalar::all(255), -1, 8, cv::noArray(), INT_MAX, cv::Point());
  EXPECT_EQ(differingBytes(filled, oracleDraw(16, 8, tri, -1, -1, 8)), 0);
}

TEST(DrawContoursByBit, ThickOutlineCoversTheSegmentAndStaysNearIt) {
  cv::Mat packed(40, 6, CV_8UC1, cv::Scalar(0));
  cv::drawContoursByBit(packed, Contours{{{5, 20}, {40, 20}}}, -1, cv::Scalar::all(255), 5, 8, cv::noArray(),
                        INT_MAX, cv::Point());
  const cv::Mat bytes = unpack(packed);
  for (int x = 5; x <= 40; ++x)
    for (int y = 18; y <= 22; ++y) EXPECT_EQ(bytes.at<uchar>(y, x), 255) << x << "," << y;
  // A thick outline is held to bounds instead of OpenCV's exact pixels. Rows 18..22 must be full
  // and rows 0..15 and 25..39 empty; the rows between are left open, since the range ends are
  // exclusive and nothing checks them.
  EXPECT_EQ(cv::countNonZero(bytes.rowRange(0, 16)), 0);
  EXPECT_EQ(cv::countNonZero(bytes.rowRange(25, 40)), 0);
  EXPECT_EQ(cv::countNonZero(bytes.colRange(44, 48)), 0);
}

TEST(DrawContoursByBit, LineIteratorWalksBitAddresses) {
  cv::Mat packed(10, 3, CV_8UC1, cv::Scalar(0));
  // The last argument asks for left to right, so the walk starts at (2, 1) although (20, 7) is
  // given first. It has max(18, 6) + 1 = 19 points, and the row step counts bits: 3 bytes * 8 =
  // 24.
  cv::LineIteratorZX it(packed, cv::Point(20, 7), cv::Point(2, 1), 8, true);
  EXPECT_EQ(it.count, 19);
  EXPECT_EQ(it.step, 24);
  EXPECT_EQ(it.pos(), cv::Point(2, 1));
  for (int i = 0; i < 18; ++i) ++it;
  EXPECT_EQ(it.pos(), cv::Point(20, 7));
  cv::LineIteratorZX four(packed, cv::Point(0, 0), cv::Point(3, 2), 4, false);
  // With 4-connectivity each step moves along one axis only: 3 + 2 steps and the start make 6
  // points.
  EXPECT_EQ(four.count, 6);
  cv::LineIteratorZX outside(packed, cv::Point(-5, -1), cv::Point(-1, -9), 8, true);
  EXPECT_EQ(outside.count, 0);
  cv::LineIteratorZX clipped(packed, cv::Point(-1, 0), cv::Point(24, 0), 8, true);
  // Columns -1 and 24 are cut off, which leaves 0..23.
  EXPECT_EQ(clipped.count, 24);
}

TEST(DrawContoursByBit, RefusesBadArguments) {
  cv::Mat packed(4, 2, CV_8UC1, cv::Scalar(0));
  Contours two{{{1, 1}, {3, 3}}, {{2, 2}}};
  // Three valid points, but as floats: they are refused by the point count check, not by a message
  // about their type.
  std::vector<cv::Mat> wrongType{cv::Mat(3, 1, CV_32FC2, cv::Scalar(1))};
  std::vector<cv::Vec4i> shortHierarchy{{-1, -1, -1, -1}};
  const struct {
    const char* name;
    std::function<void()> call;
    std::string text, func;
  } cases[] = {
      {"index = count", [&] { cv::drawContoursByBit(packed, two, 2, cv::Scalar::all(255), 1, 8, cv::noArray(), 1, {}); },
       "0 <= contourIdx && contourIdx < (int)last", "drawContoursByBit"},
      {"float points", [&] { cv::drawContoursByBit(packed, wrongType, -1, cv::Scalar::all(255), 1, 8, cv::noArray(), 1, {}); },
       "npoints > 0", "drawContoursByBit"},
      {"hierarchy length", [&] { cv::drawContoursByBit(packed, two, -1, cv::Scalar::all(255), 1, 8, shortHierarchy, 1, {}); },
       "hierarchy.total() == ncontours && hierarchy.type() == CV_32SC4", "drawContoursByBit"},
      {"thickness", [&] { cv::drawContoursByBit(packed, two, -1, cv::Scalar::all(255), 32768, 8, cv::noArray(), 1, {}); },
       "thickness <= MAX_THICKNESS", "cvDrawContoursZX"},
      {"line type 5", [&] { cv::drawContoursByBit(packed, two, -1, cv::Scalar::all(255), 1, 5, cv::noArray(), 1, {}); },
       "connectivity == 8 || connectivity == 4", "LineIteratorZX"},
      {"empty contour in list", [&] { cv::drawContoursByBit(packed, Contours{{}, {{1, 1}}}, -1, cv::Scalar::all(255), 1, 8, cv::noArray(), 1, {}); },
       "reader.ptr != NULL", "cvDrawContoursZX"},
  };
  for (const auto& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.name << ": no exception";
    } catch (const cv::Exception& e) {
      // -215 is OpenCV's code for a failed assertion. The two checks below compare the asserted
      // expression and the function name as text, so renaming a variable or function in the
      // drawing code breaks this test.
      EXPECT_EQ(e.code, -215) << k.name;
      EXPECT_EQ(e.err, k.text) << k.name;
      EXPECT_EQ(e.func, k.func) << k.name;
    }
  }
}

TEST(DrawContoursByBit, LineTypesZeroAndOneActAsEightAndFour) {
  const Contours c{{{0, 0}, {13, 5}, {2, 7}}};
  EXPECT_EQ(differingBytes(bitDraw(16, 8, c, -1, 1, 0), bitDraw(16, 8, c, -1, 1, 8)), 0);
  EXPECT_EQ(differingBytes(bitDraw(16, 8, c, -1, 1, 1), bitDraw(16, 8, c, -1, 1, 4)), 0);
  // Shows that the two connectivities differ for this triangle; without that the equalities above
  // would prove nothing.
  EXPECT_NE(differingBytes(bitDraw(16, 8, c, -1, 1, 4), bitDraw(16, 8, c, -1, 1, 8)), 0);
}

TEST(DrawContoursByBit, CyclicChildLinksAreNotFollowedForever) {
  cv::Mat packed(8, 2, CV_8UC1, cv::Scalar(0));
  Contours c{{{1, 1}}, {{3, 3}}, {{5, 5}}};
  // Each entry is next, previous, first child, parent. Contour 0 has child 1, and 1 and 2 name
  // each other as next, which would loop forever; child 99 lies beyond the three contours.
  std::vector<cv::Vec4i> h{{-1, -1, 1, -1}, {2, -1, -1, 0}, {1, -1, 99, 0}};
  cv::drawContoursByBit(packed, c, 0, cv::Scalar::all(255), 1, 8, h, 5, cv::Point());
  // Each contour is a single point, so 3 pixels mean that all three were reached in spite of the
  // loop.
  EXPECT_EQ(cv::countNonZero(unpack(packed)), 3);
}

}  // namespace

namespace {

TEST(DrawContoursByBit, EmptyImageIsLeftAlone) {
  // Has no pixel data at all, so both the fill and the outline must return without writing.
  cv::Mat empty;
  cv::drawContoursByBit(empty, Contours{{{0, 0}, {5, 5}, {0, 5}}}, -1, cv::Scalar::all(255), -1, 8, cv::noArray(),
                        INT_MAX, cv::Point());
  cv::drawContoursByBit(empty, Contours{{{0, 0}, {5, 5}}}, -1, cv::Scalar::all(255), 1, 8, cv::noArray(), INT_MAX,
                        cv::Point());
  EXPECT_TRUE(empty.empty());
}

}  // namespace

namespace {

// Rows far above the image are not walked one by one; the result is the one
// OpenCV gives (checked where OpenCV's row walk is still short).
TEST(DrawContoursByBit, FillFarAboveTheImageMatchesOpenCv) {
  const Contours cases[] = {
      {{{-5, -1000000}, {20, -1000000}, {8, 40}}},
      {{{-30, -700000}, {50, -3}, {3, 30}, {-9, 12}}, {{2, -400000}, {14, 6}, {1, 9}}},
      {{{0, -5}, {15, -5}, {15, -1}, {0, -1}}},
  };
  // The third shape ends at row -1, just above the image, and must set nothing; the others reach
  // down into it.
  for (const auto& c : cases) {
    EXPECT_EQ(differingBytes(bitDraw(16, 24, c, -1, -1, 8), oracleDraw(16, 24, c, -1, -1, 8)), 0);
    EXPECT_EQ(differingBytes(bitDraw(16, 24, c, -1, -1, 4), oracleDraw(16, 24, c, -1, -1, 4)), 0);
  }
  // Two billion rows above: finishes at once and fills the visible wedge.
  cv::Mat packed = bitDraw(16, 8, Contours{{{-2000000000, -2000000000}, {2000000000, -2000000000}, {8, 2000000000}}},
                           -1, -1, 8);
  // Near row 0 the wedge is about two billion pixels wide, so all 16 * 8 = 128 pixels are inside.
  EXPECT_EQ(cv::countNonZero(unpack(packed)), 128);
}

}  // namespace
