#include "draw_line/findContoursByBit.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "draw_line/findContoursByBit_smallMem.h"
#include "support/packed_bits.h"
#include "support/test_support.h"
#include "../src/draw_line/findContoursByBit_border.h"
#include "../src/draw_line/findContoursByBit_labels.h"
#include "../src/draw_line/findContoursByBit_output.h"
#include "../src/draw_line/findContoursByBit_rows.h"
#include "../src/draw_line/findContoursByBit_walk.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;
using packedtest::pack;
using testsupport::FileLogCapture;
namespace bc = cv::bitcontours;

struct Found {
  Contours contours;
  std::vector<cv::Vec4i> hierarchy;
};

Found oracle(const cv::Mat& bytes, int mode, int method, cv::Point offset = cv::Point()) {
  Found f;
  cv::findContours(bytes, f.contours, f.hierarchy, mode, method, offset);
  return f;
}

Found fast(const cv::Mat& packed, int mode, int method, cv::Point offset = cv::Point()) {
  cv::FIND_C_COMMEN_PARA para;
  Found f;
  cv::findContoursByBit(packed, para, f.contours, f.hierarchy, mode, method, offset);
  return f;
}

void expectSame(const Found& want, const Found& got, const std::string& what) {
  ASSERT_EQ(want.contours.size(), got.contours.size()) << what;
  for (size_t i = 0; i < want.contours.size(); ++i) ASSERT_EQ(want.contours[i], got.contours[i]) << what << " #" << i;
  ASSERT_EQ(want.hierarchy, got.hierarchy) << what;
}

struct Scene {
  const char* name;
  cv::Mat bytes;
};

std::vector<Scene> scenes() {
  cv::Mat corners(16, 24, CV_8UC1, cv::Scalar(0));
  corners.at<uchar>(0, 0) = corners.at<uchar>(0, 23) = corners.at<uchar>(15, 0) = corners.at<uchar>(15, 23) = 255;
  cv::Mat full(9, 16, CV_8UC1, cv::Scalar(255));
  cv::Mat frame(20, 32, CV_8UC1, cv::Scalar(255));
  cv::rectangle(frame, cv::Rect(3, 3, 26, 14), 0, -1);
  cv::Mat narrow(12, 8, CV_8UC1, cv::Scalar(0));
  cv::line(narrow, {0, 0}, {7, 11}, 255);
  narrow.at<uchar>(5, 7) = 255;
  cv::Mat single(5, 16, CV_8UC1, cv::Scalar(0));
  single.at<uchar>(2, 9) = 255;
  cv::Mat wideRow(3, 400, CV_8UC1, cv::Scalar(0));
  cv::line(wideRow, {0, 1}, {399, 1}, 255);
  wideRow.at<uchar>(0, 300) = 255;
  cv::Mat solidRun(6, 400, CV_8UC1, cv::Scalar(0));
  cv::rectangle(solidRun, cv::Rect(3, 1, 390, 4), 255, -1);
  solidRun.at<uchar>(3, 200) = 0;
  return {
      {"corners", corners},
      {"full", full},
      {"frameTouchingBorders", frame},
      {"oneByteWide", narrow},
      {"singlePixel", single},
      {"longRunsOfBackground", wideRow},
      {"longRunsOfInkWithHole", solidRun},
      {"nestedRings", packedtest::nestedRings(96, 80, 8)},
      {"blobs1", packedtest::randomBlobs(64, 48, 12, 1)},
      {"blobs2", packedtest::randomBlobs(128, 96, 20, 2)},
      {"blobs3", packedtest::randomBlobs(200, 150, 25, 3)},
      {"blobs4", packedtest::randomBlobs(40, 40, 8, 4)},
      {"strokes", packedtest::strokePage(256, 192, 12, 5)},
      {"horizontalEdges1", packedtest::horizontalEdges(320, 60, 8)},
      {"horizontalEdges2", packedtest::horizontalEdges(136, 40, 9)},
      {"sparseNoise", packedtest::noise(64, 40, 2, 6)},
      {"denseNoise", packedtest::noise(24, 16, 45, 7)},
  };
}

// Oracle: the same image unpacked to bytes through cv::findContours.
TEST(FindContoursByBit, MatchesOpenCvOnScenes) {
  const struct {
    int mode, method;
  } runs[] = {{cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE},
              {cv::RETR_TREE, cv::CHAIN_APPROX_NONE},
              {cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE}};
  for (const auto& s : scenes()) {
    for (const auto& r : runs) {
      const Found want = oracle(s.bytes, r.mode, r.method);
      ASSERT_LE(want.contours.size(), 125u) << s.name;
      expectSame(want, fast(pack(s.bytes), r.mode, r.method),
                 std::string(s.name) + " mode " + std::to_string(r.mode) + " method " + std::to_string(r.method));
    }
  }
}

TEST(FindContoursByBit, MatchesOpenCvWithOffset) {
  const cv::Mat bytes = packedtest::randomBlobs(96, 64, 10, 11);
  for (cv::Point off : {cv::Point(0, 0), cv::Point(5, -3), cv::Point(-100, 250)})
    expectSame(oracle(bytes, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, off),
               fast(pack(bytes), cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, off), "offset");
}

TEST(FindContoursByBit, ExternalAndListModes) {
  const cv::Mat bytes = packedtest::nestedRings(64, 64, 4);
  for (int mode : {cv::RETR_EXTERNAL, cv::RETR_LIST})
    expectSame(oracle(bytes, mode, cv::CHAIN_APPROX_SIMPLE), fast(pack(bytes), mode, cv::CHAIN_APPROX_SIMPLE),
               "mode " + std::to_string(mode));
}

// The external mode follows outer borders only, so that the labels it
// leaves differ from the other modes': on noise of every density and on
// rings its contours are OpenCV's.
TEST(FindContoursByBit, ExternalModeMatchesOpenCvOnNoiseAndRings) {
  unsigned seed = 900;
  std::vector<cv::Mat> images{packedtest::nestedRings(96, 80, 8), packedtest::nestedRings(40, 40, 3)};
  for (int percent : {5, 20, 40, 55, 70, 90})
    for (int k = 0; k < 4; ++k) images.push_back(packedtest::noise(40 + 24 * k, 30, percent, seed++));
  for (size_t i = 0; i < images.size(); ++i)
    for (int method : {cv::CHAIN_APPROX_NONE, cv::CHAIN_APPROX_SIMPLE})
      expectSame(oracle(images[i], cv::RETR_EXTERNAL, method), fast(pack(images[i]), cv::RETR_EXTERNAL, method),
                 "image " + std::to_string(i) + " method " + std::to_string(method));
}

TEST(FindContoursByBit, SinglePixelWithOffset) {
  cv::Mat bytes(4, 16, CV_8UC1, cv::Scalar(0));
  bytes.at<uchar>(2, 13) = 1;
  const Found f = fast(pack(bytes), 3, 2, cv::Point(10, 20));
  ASSERT_EQ(f.contours.size(), 1u);
  EXPECT_EQ(f.contours[0], std::vector<cv::Point>{cv::Point(23, 22)});
  EXPECT_EQ(f.hierarchy, std::vector<cv::Vec4i>{cv::Vec4i(-1, -1, -1, -1)});
}

TEST(FindContoursByBit, RingGivesOuterAndHole) {
  cv::Mat bytes(8, 8, CV_8UC1, cv::Scalar(0));
  cv::rectangle(bytes, cv::Rect(1, 1, 5, 5), 255, 1);
  const Found f = fast(pack(bytes), 3, 2);
  ASSERT_EQ(f.contours.size(), 2u);
  EXPECT_EQ(f.contours[0], (std::vector<cv::Point>{{1, 1}, {1, 5}, {5, 5}, {5, 1}}));
  EXPECT_EQ(f.contours[1], (std::vector<cv::Point>{{1, 2}, {2, 1}, {4, 1}, {5, 2}, {5, 4}, {4, 5}, {2, 5}, {1, 4}}));
  EXPECT_EQ(f.hierarchy, (std::vector<cv::Vec4i>{{-1, -1, 1, -1}, {-1, -1, -1, 0}}));
}

TEST(FindContoursByBit, NoInkGivesEmptyOutputs) {
  cv::Mat packed(10, 3, CV_8UC1, cv::Scalar(0));
  cv::FIND_C_COMMEN_PARA para;
  Contours c{{{1, 1}}};
  std::vector<cv::Vec4i> h{{1, 2, 3, 4}};
  cv::findContoursByBit(packed, para, c, h, 3, 2, cv::Point());
  EXPECT_TRUE(c.empty());
  EXPECT_TRUE(h.empty());
}

TEST(FindContoursByBit, EmptyInputLeavesOutputsAndLogsOnce) {
  FileLogCapture log;
  cv::FIND_C_COMMEN_PARA para;
  Contours c{{{7, 7}}};
  std::vector<cv::Vec4i> h{{1, 2, 3, 4}};
  cv::findContoursByBit(cv::Mat(), para, c, h, 3, 2, cv::Point());
  cv::findContoursByBit(cv::Mat(), para, c, h, 3, 2, cv::Point());
  EXPECT_EQ(c, (Contours{{{7, 7}}}));
  EXPECT_EQ(h, (std::vector<cv::Vec4i>{{1, 2, 3, 4}}));
  EXPECT_EQ(log.count("empty image, return"), 1);
}

// The store's growth shows in its buffer: a new one of the needed size, or
// the same one kept. The size line is logged once per process, so that an
// earlier test may have spent it: here only no call adds a second one.
TEST(FindContoursByBit, LabelStoreGrowsOnlyWhenTooSmall) {
  FileLogCapture log;
  cv::FIND_C_COMMEN_PARA para;
  Contours c;
  cv::Mat big(20, 4, CV_8UC1, cv::Scalar(0x3C));
  cv::findContoursByBit(big, para, c, cv::noArray(), 3, 2, cv::Point());
  EXPECT_EQ(para.imageContoursSet1.size(), cv::Size(48, 22));
  const uchar* kept = para.imageContoursSet1.data;
  ASSERT_NE(kept, nullptr);

  cv::Mat small(5, 2, CV_8UC1, cv::Scalar(0x18));
  cv::findContoursByBit(small, para, c, cv::noArray(), 3, 2, cv::Point());
  EXPECT_EQ(para.imageContoursSet1.data, kept);
  EXPECT_EQ(para.imageContoursSet1.size(), cv::Size(48, 22));
  EXPECT_EQ(para.labelView.size(), cv::Size(32, 7));
  EXPECT_EQ(para.labelStep, 48);
  EXPECT_EQ(para.labelData, kept);
  EXPECT_EQ(para.labelMapRowPixels, 32);
  EXPECT_EQ(c.size(), 2u);

  // Taller but narrower: replaced by exactly the needed size.
  cv::Mat tall(30, 1, CV_8UC1, cv::Scalar(0x80));
  cv::findContoursByBit(tall, para, c, cv::noArray(), 3, 2, cv::Point());
  EXPECT_EQ(para.imageContoursSet1.size(), cv::Size(24, 32));
  EXPECT_EQ(para.labelData, para.imageContoursSet1.data);
  EXPECT_LE(log.count(" imageContoursSet1 size is "), 1);
  EXPECT_EQ(c, (Contours{{{0, 0}, {0, 29}}}));
}

// The size line of the first growth in a process, counted in a process of
// its own (the test run again alone), whatever ran before in this one.
TEST(FindContoursByBit, FirstGrowthOfTheLabelStoreLogsItsSizeOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FileLogCapture log;
        cv::FIND_C_COMMEN_PARA para;
        Contours c;
        cv::findContoursByBit(cv::Mat(20, 4, CV_8UC1, cv::Scalar(0x3C)), para, c, cv::noArray(), 3, 2, {});
        cv::findContoursByBit(cv::Mat(5, 2, CV_8UC1, cv::Scalar(0x18)), para, c, cv::noArray(), 3, 2, {});
        cv::findContoursByBit(cv::Mat(30, 1, CV_8UC1, cv::Scalar(0x80)), para, c, cv::noArray(), 3, 2, {});
        std::fprintf(stderr, "first %d, all %d\n", log.count(" imageContoursSet1 size is [48 x 22]"),
                     log.count(" imageContoursSet1 size is "));
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "first 1, all 1\n");
}

TEST(FindContoursByBit, LinkRunsMethod) {
  FileLogCapture log;
  cv::FIND_C_COMMEN_PARA para;
  cv::Mat packed(4, 2, CV_8UC1, cv::Scalar(0xFF));
  Contours c{{{1, 1}}};
  cv::findContoursByBit(packed, para, c, cv::noArray(), 3, cv::CHAIN_APPROX_SIMPLE + 3, cv::Point());
  EXPECT_TRUE(c.empty());
  cv::findContoursByBit(packed, para, c, cv::noArray(), 3, 5, cv::Point());
  EXPECT_EQ(log.count("TESTING BAD"), 1);
  try {
    cv::findContoursByBit(packed, para, c, cv::noArray(), 3, 5, cv::Point(1, 0));
    FAIL() << "no exception";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, -211);
    EXPECT_EQ(e.err, "Nonzero offset is not supported in CV_LINK_RUNS yet");
    EXPECT_EQ(e.func, "cvFindContours_ImplZX");
  }
}

TEST(FindContoursByBit, RefusesBadArguments) {
  cv::Mat packed(4, 2, CV_8UC1, cv::Scalar(0x0F));
  cv::Mat packed16(4, 2, CV_16UC1, cv::Scalar(1));
  Contours c;
  std::vector<cv::Point> flat;
  std::vector<std::vector<cv::Point2f>> floats{{{1.f, 1.f}}};
  const struct {
    const char* name;
    std::function<void(cv::FIND_C_COMMEN_PARA&)> call;
    int code;
    std::string func;
    std::string text;
  } cases[] = {
      {"method 6", [&](auto& p) { cv::findContoursByBit(packed, p, c, cv::noArray(), 3, 6, {}); }, -211,
       "cvStartFindContours_ImplZX", ""},
      {"method -1", [&](auto& p) { cv::findContoursByBit(packed, p, c, cv::noArray(), 3, -1, {}); }, -211,
       "cvStartFindContours_ImplZX", ""},
      {"mode 4", [&](auto& p) { cv::findContoursByBit(packed, p, c, cv::noArray(), 4, 2, {}); }, -210,
       "cvStartFindContours_ImplZX",
       "[Start]FindContours supports only CV_8UC1 images when mode != CV_RETR_FLOODFILL otherwise supports CV_32SC1 "
       "images only"},
      {"16-bit input", [&](auto& p) { cv::findContoursByBit(packed16, p, c, cv::noArray(), 3, 2, {}); }, -210,
       "cvStartFindContours_ImplZX",
       "[Start]FindContours supports only CV_8UC1 images when mode != CV_RETR_FLOODFILL otherwise supports CV_32SC1 "
       "images only"},
      {"flat output", [&](auto& p) { cv::findContoursByBit(packed, p, flat, cv::noArray(), 3, 2, {}); }, -215,
       "findContoursByBit",
       "(_contours.kind() == _InputArray::STD_VECTOR_VECTOR || _contours.kind() == _InputArray::STD_VECTOR_MAT || "
       "_contours.kind() == _InputArray::STD_VECTOR_UMAT)"},
      {"float output", [&](auto& p) { cv::findContoursByBit(packed, p, floats, cv::noArray(), 3, 2, {}); }, -215,
       "findContoursByBit", "_contours.empty() || (_contours.channels() == 2 && _contours.depth() == CV_32S)"},
  };
  for (const auto& k : cases) {
    cv::FIND_C_COMMEN_PARA para;
    try {
      k.call(para);
      ADD_FAILURE() << k.name << ": no exception";
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, k.code) << k.name;
      EXPECT_EQ(e.func, k.func) << k.name;
      EXPECT_EQ(e.err, k.text) << k.name;
    }
  }
}

// With more than 126 borders the marks repeat; fast and small stores agree,
// and on this grid of separate squares the tree is OpenCV's.
TEST(FindContoursByBit, ManyBordersRepeatMarks) {
  cv::Mat bytes(160, 160, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) cv::rectangle(bytes, cv::Rect(x * 10 + 1, y * 10 + 1, 7, 7), 255, (x + y) % 2 ? -1 : 1);
  const Found want = oracle(bytes, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  ASSERT_EQ(want.contours.size(), 384u);
  const Found got = fast(pack(bytes), cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  expectSame(want, got, "grid");
  cv::FIND_C_COMMEN_PARA para;
  Found small;
  cv::findContoursByBit_samllMem(pack(bytes), para, small.contours, small.hierarchy, 3, 2, cv::Point());
  expectSame(got, small, "small");
}

TEST(FindContoursByBit, RecordCopySharesImagesAndMoveKeepsThem) {
  cv::FIND_C_COMMEN_PARA para;
  EXPECT_TRUE(para.imageContoursSet1.empty());
  EXPECT_GE(para.labelMap.bucket_count(), 8192u);
  EXPECT_FLOAT_EQ(para.labelMap.max_load_factor(), 1.0f);
  EXPECT_EQ(para.labelMapRowPixels, 0);
  Contours c;
  cv::findContoursByBit(cv::Mat(3, 1, CV_8UC1, cv::Scalar(1)), para, c, cv::noArray(), 3, 2, cv::Point());
  cv::FIND_C_COMMEN_PARA copy(para);
  EXPECT_EQ(copy.imageContoursSet1.data, para.imageContoursSet1.data);
  cv::FIND_C_COMMEN_PARA moved;
  const uchar* data = para.imageContoursSet1.data;
  moved = std::move(para);
  EXPECT_EQ(moved.imageContoursSet1.data, data);
  EXPECT_EQ(moved.labelMapRowPixels, 24);
  cv::FIND_C_COMMEN_PARA other;
  cv::swap(moved, other);
  EXPECT_EQ(other.imageContoursSet1.data, data);
  EXPECT_TRUE(moved.imageContoursSet1.empty());
}

}  // namespace

namespace {

// The fast finder passes background, ink and label runs a word at a time;
// the small-memory finder compares pixel by pixel. Rows of every length from
// one byte to past two words, runs that start and end anywhere in a word,
// long runs of one label (the tops of wide bars) and ink up to the last
// pixel column: both must give the same result, and OpenCV's where it has
// few enough borders for the parent lookup to be exact.
TEST(FindContoursByBit, WordScanAgreesWithPixelScanAtEveryWidth) {
  unsigned seed = 300;
  for (int bytesWide : {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 33, 40}) {
    const int w = 8 * bytesWide;
    cv::Mat bars(18, w, CV_8UC1, cv::Scalar(0));
    for (int k = 0; k < 5; ++k) {
      const int x0 = (k * 13) % w, x1 = std::min(w - 1, x0 + 3 + k * 29);
      cv::rectangle(bars, cv::Point(x0, 1 + 3 * k), cv::Point(x1, 2 + 3 * k + k % 2), 255, -1);
    }
    cv::line(bars, {0, 17}, {w - 1, 17}, 255);
    bars.col(w - 1).setTo(255);
    std::vector<cv::Mat> images{bars};
    for (int percent : {3, 30, 70, 97}) images.push_back(packedtest::noise(w, 20, percent, seed++));
    for (size_t i = 0; i < images.size(); ++i) {
      for (int mode : {2, 3}) {
        for (int method : {1, 2}) {
          const std::string what = "bytes " + std::to_string(bytesWide) + " image " + std::to_string(i) +
                                   " mode " + std::to_string(mode) + " method " + std::to_string(method);
          const Found got = fast(pack(images[i]), mode, method, cv::Point(2, 1));
          cv::FIND_C_COMMEN_PARA para;
          Found ref;
          cv::findContoursByBit_samllMem(pack(images[i]), para, ref.contours, ref.hierarchy, mode, method,
                                         cv::Point(2, 1));
          expectSame(ref, got, what);
          if (got.contours.size() <= 125) expectSame(oracle(images[i], mode, method, cv::Point(2, 1)), got, what);
        }
      }
    }
  }
}

// A full page of short strokes (thousands of borders, so the marks repeat):
// on this page the oldest record whose rectangle holds the reference pixel is
// the parent OpenCV finds, and both entry points give OpenCV's result.
TEST(FindContoursByBit, StrokePageMatchesOpenCv) {
  const cv::Mat bytes = packedtest::strokePage(1408, 1872, 3000, 7, 8);
  Found want;
  cv::findContours(bytes, want.contours, want.hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  ASSERT_GT(want.contours.size(), 1000u);
  expectSame(want, fast(pack(bytes), cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE), "fast");
  cv::FIND_C_COMMEN_PARA para;
  Found small;
  cv::findContoursByBit_samllMem(pack(bytes), para, small.contours, small.hierarchy, 3, 2, cv::Point());
  expectSame(want, small, "small");
}

}  // namespace

namespace {

bool pointsLess(const std::vector<cv::Point>& a, const std::vector<cv::Point>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](cv::Point p, cv::Point q) {
    return p.x != q.x ? p.x < q.x : p.y < q.y;
  });
}

// Beyond 126 borders the parent lookup keeps the oldest record whose
// rectangle holds the reference pixel, without tracing: the contours are
// OpenCV's, the tree may differ; both entry points agree and every parent's
// outline encloses its child's first point.
TEST(FindContoursByBit, NoisyPageHasOpenCvContoursAndConsistentTree) {
  cv::Mat bytes = packedtest::strokePage(704, 936, 800, 1, 8);
  bytes |= packedtest::noise(704, 936, 1, 51) & packedtest::noise(704, 936, 50, 61);
  Found want;
  cv::findContours(bytes, want.contours, want.hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  const Found got = fast(pack(bytes), cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  cv::FIND_C_COMMEN_PARA para;
  Found small;
  cv::findContoursByBit_samllMem(pack(bytes), para, small.contours, small.hierarchy, 3, 2, cv::Point());
  expectSame(got, small, "small");
  ASSERT_GT(got.contours.size(), 1000u);
  Contours a = want.contours, b = got.contours;
  std::sort(a.begin(), a.end(), pointsLess);
  std::sort(b.begin(), b.end(), pointsLess);
  EXPECT_TRUE(a == b);
  for (size_t i = 0; i < got.contours.size(); ++i) {
    const int parent = got.hierarchy[i][3];
    if (parent < 0) continue;
    const cv::Rect outer = cv::boundingRect(got.contours[parent]);
    EXPECT_TRUE(outer.contains(got.contours[i][0])) << i;
  }
}

}  // namespace

namespace {

// Only the input's own view is read: ink just outside a region of interest
// does not reach its contours.
TEST(FindContoursByBit, RegionOfInterestIsIsolated) {
  cv::Mat whole(12, 4, CV_8UC1, cv::Scalar(0xFF));
  cv::Mat roi = whole(cv::Rect(1, 2, 2, 7));
  roi.setTo(0);
  roi.at<uchar>(0, 0) = 0x80;  // pixel (0, 0) of the view
  roi.at<uchar>(6, 1) = 0x01;  // pixel (15, 6) of the view
  for (auto* finder : {&cv::findContoursByBit, &cv::findContoursByBit_samllMem}) {
    cv::FIND_C_COMMEN_PARA para;
    Found f;
    finder(roi, para, f.contours, f.hierarchy, 3, 2, cv::Point());
    EXPECT_EQ(f.contours, (Contours{{{15, 6}}, {{0, 0}}}));
    EXPECT_EQ(f.hierarchy, (std::vector<cv::Vec4i>{{1, -1, -1, -1}, {-1, 0, -1, -1}}));
  }
}

}  // namespace

namespace {

// Random blobs, rings and specks in a packed image of rows x bytes.
cv::Mat blobs(std::mt19937& rng, int rows, int bytes) {
  cv::Mat gray(rows, 8 * bytes, CV_8UC1, cv::Scalar(0));
  const int n = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < n; ++i) {
    const cv::Point c(static_cast<int>(rng() % gray.cols), static_cast<int>(rng() % gray.rows));
    const int r = 1 + static_cast<int>(rng() % 14);
    cv::circle(gray, c, r, cv::Scalar(255), rng() % 3 == 0 ? 2 : -1);
  }
  return pack(gray);
}

Found withRecord(cv::FIND_C_COMMEN_PARA& para, const cv::Mat& packed) {
  Found f;
  cv::findContoursByBit(packed, para, f.contours, f.hierarchy, 3, 2, cv::Point(3, -2));
  return f;
}

// A record that keeps its label store finds what a fresh record finds, image
// after image of changing size, and after the store was dirtied by the other
// finder, by a copy of the record or from outside.
TEST(FindContoursByBit, RetainedLabelStoreGivesTheSameContours) {
  std::mt19937 rng(140);
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const cv::Mat packed = blobs(rng, 4 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 12));
    cv::FIND_C_COMMEN_PARA fresh;
    const Found want = withRecord(fresh, packed);
    const Found got = withRecord(kept, packed);
    EXPECT_EQ(got.contours, want.contours);
    EXPECT_EQ(got.hierarchy, want.hierarchy);
    EXPECT_EQ(kept.cleanLabelStore, kept.imageContoursSet1.data);
    if (i % 10 == 3) {
      Found other;
      cv::findContoursByBit_samllMem(blobs(rng, 30, 4), kept, other.contours, other.hierarchy, 3, 2, cv::Point());
      EXPECT_EQ(kept.cleanLabelStore, nullptr);
    }
    if (i % 10 == 6) {
      cv::FIND_C_COMMEN_PARA copy(kept);
      copy.retainLabelStore = false;
      withRecord(copy, blobs(rng, 20, 3));  // leaves its labels in the shared store
    }
    if (i % 10 == 8) {
      kept.imageContoursSet1.setTo(0x7F);
      kept.cleanLabelStore = nullptr;
    }
  }
  // The store kept the largest width and height met.
  EXPECT_GE(kept.imageContoursSet1.rows, 60);
  EXPECT_GE(kept.imageContoursSet1.cols, 8 * 12);
}

// A record that keeps its label store has it all zero after each call,
// whatever the row's ink leaves open at its start, its end and between, for
// widths of whole groups of 8 bytes and with a shorter last group.
TEST(FindContoursByBit, RetainedLabelStoreIsLeftClean) {
  std::mt19937 rng(141);
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const int bytes = 1 + static_cast<int>(rng() % 30);
    cv::Mat packed = blobs(rng, 2 + static_cast<int>(rng() % 40), bytes);
    if (i % 4 == 1) packed.col(packed.cols - 1).setTo(0x01);  // ink in the last pixel of every row
    if (i % 4 == 2) packed.col(0).setTo(0x80);                 // and in the first
    withRecord(kept, packed);
    ASSERT_EQ(kept.cleanLabelStore, kept.imageContoursSet1.data);
    ASSERT_EQ(cv::countNonZero(kept.imageContoursSet1), 0);
  }
}

// The labels of a call are cleared inside the bordered image's frame: a
// retained store's bytes are laid out as rows of the image's length and
// cleared in fills of several rows, a store that is a view into a larger
// image keeps its rows and is cleared row by row. Sequences of images, each
// call's store checked all zero and its contours and tree checked against a
// fresh record's, in every mode and approximation: ink reaching the first
// and last rows and bytes, a store as wide as the image (first call, same
// width again, a wider image growing it) and wider (narrower images after a
// wide one), one row and one byte, fills of one row each, of whole blocks
// and a part one, rows longer than a block, and a store that is a view.
TEST(FindContoursByBit, RetainedLabelStoreIsClearedInsideTheFrame) {
  struct Shape {
    int rows, bytes;
  };
  const struct {
    const char* name;
    std::vector<Shape> shapes;
    bool view;  // the store starts as a view into a larger image
  } sequences[] = {
      {"sameWidth", {{20, 6}, {33, 6}, {7, 6}, {20, 6}}, false},
      {"growing", {{5, 1}, {9, 2}, {14, 5}, {30, 9}, {40, 16}}, false},
      {"narrowerAfterWide", {{12, 24}, {30, 3}, {8, 11}, {50, 1}, {12, 23}}, false},
      {"tallerThenShorter", {{64, 4}, {3, 4}, {65, 5}, {2, 2}}, false},
      {"oneRowOneByte", {{1, 1}, {1, 7}, {6, 1}, {1, 1}}, false},
      {"blocks", {{2, 125}, {23, 20}, {24, 20}, {100, 30}, {3, 124}, {5, 260}, {40, 2}}, false},
      {"storeIsAView", {{20, 6}, {70, 28}, {5, 3}, {69, 27}}, true},
  };
  const struct {
    int mode, method;
  } runs[] = {{cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE},
              {cv::RETR_TREE, cv::CHAIN_APPROX_NONE},
              {cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE},
              {cv::RETR_LIST, cv::CHAIN_APPROX_NONE},
              {cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE}};
  std::mt19937 rng(143);
  for (const auto& r : runs) {
    for (const auto& seq : sequences) {
      cv::FIND_C_COMMEN_PARA kept;
      kept.retainLabelStore = true;
      cv::Mat larger(80, 8 * 40, CV_8U, cv::Scalar(0x55));
      if (seq.view) kept.imageContoursSet1 = larger(cv::Rect(8, 4, 8 * 30, 72));
      for (size_t k = 0; k < seq.shapes.size(); ++k) {
        SCOPED_TRACE(std::string(seq.name) + " image " + std::to_string(k) + " mode " + std::to_string(r.mode) +
                     " method " + std::to_string(r.method));
        cv::Mat packed = blobs(rng, seq.shapes[k].rows, seq.shapes[k].bytes);
        switch (k % 4) {
          case 0:  // ink on the whole frame of the input
            packed.row(0).setTo(0xFF);
            packed.row(packed.rows - 1).setTo(0xFF);
            packed.col(0).setTo(0x80);
            packed.col(packed.cols - 1).setTo(0x01);
            break;
          case 1:  // the first and last rows alternating, the last byte full
            packed.row(0).setTo(0xAA);
            packed.row(packed.rows - 1).setTo(0x55);
            packed.col(packed.cols - 1).setTo(0xFF);
            break;
          case 2:  // dense noise
            for (int y = 0; y < packed.rows; ++y)
              for (int x = 0; x < packed.cols; ++x) packed.at<uchar>(y, x) |= static_cast<uchar>(rng() & rng());
            break;
          default:  // the blobs only
            break;
        }
        Found want, got;
        cv::FIND_C_COMMEN_PARA fresh;
        cv::findContoursByBit(packed, fresh, want.contours, want.hierarchy, r.mode, r.method, cv::Point(1, 2));
        cv::findContoursByBit(packed, kept, got.contours, got.hierarchy, r.mode, r.method, cv::Point(1, 2));
        expectSame(want, got, "retained store");
        ASSERT_EQ(kept.cleanLabelStore, kept.imageContoursSet1.data);
        ASSERT_EQ(cv::countNonZero(kept.imageContoursSet1), 0);
      }
    }
  }
}

// A retained store does not keep the product of a wide and a tall image
// beyond its bound: it is then replaced by one of the needed size.
TEST(FindContoursByBit, RetainedLabelStoreIsBounded) {
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  Found f;
  cv::Mat wide(10, 300, CV_8UC1, cv::Scalar(0));
  wide.at<uchar>(4, 200) = 0x10;
  cv::findContoursByBit(wide, kept, f.contours, f.hierarchy, 3, 2, cv::Point());
  EXPECT_EQ(kept.imageContoursSet1.size(), cv::Size(8 * 302, 12));
  cv::Mat tall(1000, 2, CV_8UC1, cv::Scalar(0));
  tall.at<uchar>(500, 1) = 0x01;
  cv::findContoursByBit(tall, kept, f.contours, f.hierarchy, 3, 2, cv::Point());
  EXPECT_EQ(kept.imageContoursSet1.size(), cv::Size(8 * 302, 1002));
  cv::Mat taller(4000, 2, CV_8UC1, cv::Scalar(0));
  taller.at<uchar>(3000, 0) = 0x80;
  cv::findContoursByBit(taller, kept, f.contours, f.hierarchy, 3, 2, cv::Point());
  EXPECT_EQ(kept.imageContoursSet1.size(), cv::Size(8 * 4, 4002));
  EXPECT_EQ(f.contours, (Contours{{{0, 3000}}}));
}

}  // namespace

namespace {

// Straight border stretches (rows and columns of one direction) are walked a
// run at once. Bars one to three pixels wide in every column of two bytes,
// from the first to the last row and shorter, single pixels beside them,
// frames whose hole has straight sides, and steps whose straight run ends
// next to the border's start: OpenCV's contours and tree, for both
// approximations and both finders.
TEST(FindContoursByBit, StraightRunsMatchOpenCv) {
  std::vector<cv::Mat> images;
  for (int width = 1; width <= 3; ++width) {
    for (int x = 0; x + width <= 16; ++x) {
      for (int top : {0, 1, 4}) {
        cv::Mat img(12, 16, CV_8UC1, cv::Scalar(0));
        cv::rectangle(img, cv::Rect(x, top, width, 12 - top - (top % 2)), 255, -1);
        images.push_back(img.clone());
        // A speck next to the bar's top or bottom breaks its run.
        img.at<uchar>(top, (x + width) % 16) = 255;
        img.at<uchar>(11 - (top % 2), (x + 15) % 16) = 255;
        images.push_back(img);
      }
    }
  }
  cv::Mat frames(20, 32, CV_8UC1, cv::Scalar(0));
  cv::rectangle(frames, cv::Rect(1, 1, 14, 18), 255, -1);
  cv::rectangle(frames, cv::Rect(3, 3, 10, 14), 0, -1);
  cv::rectangle(frames, cv::Rect(17, 0, 15, 20), 255, -1);
  cv::rectangle(frames, cv::Rect(18, 2, 1, 16), 0, -1);
  cv::rectangle(frames, cv::Rect(23, 5, 8, 9), 0, -1);
  images.push_back(frames);
  // Staircases: columns of falling height, rows of growing length.
  cv::Mat stairs(24, 40, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < 8; ++i) {
    cv::rectangle(stairs, cv::Rect(2 + 2 * i, 2 + i, 2, 20 - 2 * i), 255, -1);
    cv::rectangle(stairs, cv::Rect(22, 2 + 2 * i, 2 + 2 * i, 2), 255, -1);
  }
  images.push_back(stairs);
  for (unsigned seed = 900; seed < 906; ++seed) images.push_back(packedtest::strokePage(64, 48, 4 + seed % 3, seed, 12));
  for (size_t i = 0; i < images.size(); ++i) {
    for (int mode : {cv::RETR_TREE, cv::RETR_CCOMP}) {
      for (int method : {cv::CHAIN_APPROX_SIMPLE, cv::CHAIN_APPROX_NONE}) {
        const std::string what = "image " + std::to_string(i) + " mode " + std::to_string(mode) + " method " +
                                 std::to_string(method);
        const Found want = oracle(images[i], mode, method, cv::Point(4, -2));
        expectSame(want, fast(pack(images[i]), mode, method, cv::Point(4, -2)), what);
        cv::FIND_C_COMMEN_PARA para;
        Found small;
        cv::findContoursByBit_samllMem(pack(images[i]), para, small.contours, small.hierarchy, mode, method,
                                       cv::Point(4, -2));
        expectSame(want, small, what + " small");
      }
    }
  }
}

}  // namespace

namespace {

// The record keeps the points of a stroke-sized image from call to call,
// not those of a whole page: after a page it holds no more than a bounded
// buffer, and the next image's contours are still OpenCV's (the finder's
// records and order, kept on the thread, start afresh).
TEST(FindContoursByBit, PointBufferOfAPageIsNotKept) {
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  const cv::Mat page = packedtest::strokePage(1408, 1872, 3000, 7, 8);
  Found got;
  cv::findContoursByBit(pack(page), kept, got.contours, got.hierarchy, 3, 2, cv::Point());
  size_t points = 0;
  for (const auto& c : got.contours) points += c.size();
  ASSERT_GT(points, size_t{1} << 16);
  EXPECT_LE(kept.contourPoints.size(), size_t{1} << 16);
  const cv::Mat small = packedtest::randomBlobs(96, 64, 10, 12);
  Found again;
  cv::findContoursByBit(pack(small), kept, again.contours, again.hierarchy, 3, 2, cv::Point(1, 2));
  expectSame(oracle(small, 3, 2, cv::Point(1, 2)), again, "after the page");
  EXPECT_GT(kept.contourPoints.size(), 0u);
}

}  // namespace

// The float entries give the array entries' contours divided, appended after
// what the vector held, and the same links; both finders, kept and fresh
// label stores, points of both methods.
TEST(FindContoursByBit, ScaledEntriesAppendTheArrayEntriesContoursDivided) {
  const cv::Point offset(-37, 1203);
  for (const auto& s : scenes()) {
    for (int method : {cv::CHAIN_APPROX_SIMPLE, cv::CHAIN_APPROX_NONE}) {
      for (int small = 0; small < 2; ++small) {
        const cv::Mat packed = pack(s.bytes);
        const std::string what = std::string(s.name) + " method " + std::to_string(method) + (small ? " small" : "");
        cv::FIND_C_COMMEN_PARA arrayPara, floatPara;
        arrayPara.retainLabelStore = floatPara.retainLabelStore = !small;
        Found want;
        std::vector<std::vector<cv::Point2f>> got{{cv::Point2f(1.5f, 2.5f)}};
        std::vector<cv::Vec4i> links{cv::Vec4i(9, 9, 9, 9)};
        for (int call = 0; call < 2; ++call) {  // the second call on kept stores
          if (small) {
            cv::findContoursByBit_samllMem(packed, arrayPara, want.contours, want.hierarchy, cv::RETR_TREE, method,
                                           offset);
            cv::findContoursByBit_samllMemScaled(packed, floatPara, got, links, cv::RETR_TREE, method, offset, 4.0f);
          } else {
            cv::findContoursByBit(packed, arrayPara, want.contours, want.hierarchy, cv::RETR_TREE, method, offset);
            cv::findContoursByBitScaled(packed, floatPara, got, links, cv::RETR_TREE, method, offset, 4.0f);
          }
          ASSERT_EQ(links, want.hierarchy) << what;
          const size_t base = 1 + call * want.contours.size();
          ASSERT_EQ(got.size(), base + want.contours.size()) << what;
          ASSERT_EQ(got[0], std::vector<cv::Point2f>{cv::Point2f(1.5f, 2.5f)}) << what;
          for (size_t i = 0; i < want.contours.size(); ++i) {
            std::vector<cv::Point2f> divided;
            for (const cv::Point& p : want.contours[i])
              divided.emplace_back(static_cast<float>(p.x) / 4.0f, static_cast<float>(p.y) / 4.0f);
            ASSERT_EQ(got[base + i], divided) << what << " #" << i;
          }
        }
      }
    }
  }
}

// The scaled entry converts a contour's points a part at a time: contours of
// a few points to over a thousand, of odd and even counts, one of exactly a
// part's size, are the array entry's divided, for divisors that are powers
// of two and not, appended after a contour there before.
// The float conversion, two points a step, gives each point's coordinates
// divided one by one, bit for bit: divisors that are powers of two large and
// small, negative, subnormal, zero and infinite, and others; points near the
// int range's ends and near zero; runs of an odd and an even count.
TEST(FindContoursByBit, FloatConversionIsTheDivision) {
  const float divisors[] = {4.0f,     1.0f,     2.0f,      0.5f,      -8.0f,  0x1p100f, 0x1p-100f, 0x1p126f,
                            0x1p127f, 0x1p-126f, 0x1p-127f, 0x1p-140f, 3.0f,   -6.0f,   0.1f,      4.000001f,
                            1e30f,    7e-39f,   0.0f,      -0.0f,     INFINITY};
  std::mt19937 rng(518);
  std::vector<std::vector<cv::Point2f>> contours;
  std::vector<cv::Vec4i> hierarchy;
  for (float divisor : divisors) {
    for (int n : {1, 2, 7, 64, 255}) {
      SCOPED_TRACE("divisor " + std::to_string(divisor) + " points " + std::to_string(n));
      std::vector<cv::Point> from(static_cast<size_t>(n));
      for (cv::Point& p : from) {
        const int kind = static_cast<int>(rng() % 3);
        auto value = [&rng, kind]() {
          if (kind == 0) return static_cast<int>(rng() % 2001) - 1000;
          if (kind == 1) return static_cast<int>(rng());
          return static_cast<int>(rng() % 7) - 3;
        };
        // One draw a statement: the order of a call's arguments differs between compilers.
        const int x = value();
        p = cv::Point(x, value());
      }
      const int dx = static_cast<int>(rng() % 41) - 20;
      const cv::Point offset(dx, static_cast<int>(rng() % 41) - 20);
      for (cv::Point& p : from) {  // the sums stay inside the int range
        p.x = std::min(std::max(p.x, INT_MIN + 20), INT_MAX - 20);
        p.y = std::min(std::max(p.y, INT_MIN + 20), INT_MAX - 20);
      }
      const bc::FloatOutput output{contours, hierarchy, divisor, 0};
      std::vector<cv::Point2f> got(static_cast<size_t>(n) + 1, cv::Point2f(-1.0f, -1.0f));
      output.convert(from.data(), got.data(), n, offset);
      for (int k = 0; k < n; ++k) {
        const cv::Point2f want(static_cast<float>(from[k].x + offset.x) / divisor,
                               static_cast<float>(from[k].y + offset.y) / divisor);
        ASSERT_EQ(0, std::memcmp(&got[k], &want, sizeof want)) << "point " << k << ": " << got[k] << " for " << want;
      }
      ASSERT_EQ(got[n], cv::Point2f(-1.0f, -1.0f));
    }
  }
}

TEST(FindContoursByBit, ScaledEntryConvertsLongContoursInParts) {
  const struct {
    int rows, bytes;   // image size
    int minR, maxR;    // radii of its discs and rings
    int boxes;         // filled boxes: the first one's border holds 256 points
  } cases[] = {{40, 6, 1, 6, 0},    {140, 20, 20, 60, 1}, {260, 40, 40, 120, 2},
               {300, 45, 80, 140, 1}, {64, 64, 1, 3, 3},  {130, 34, 60, 64, 0}};
  const float divisors[] = {4.0f, 3.0f, 1.0f};
  std::mt19937 rng(517);
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  std::set<size_t> lengths;
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      cv::Mat gray(c.rows, 8 * c.bytes, CV_8UC1, cv::Scalar(0));
      for (int i = 0; i < 3; ++i) {
        const cv::Point at(static_cast<int>(rng() % gray.cols), static_cast<int>(rng() % gray.rows));
        const int r = c.minR + static_cast<int>(rng() % (c.maxR - c.minR + 1));
        cv::circle(gray, at, r, cv::Scalar(255), rng() % 2 ? 3 : -1);
      }
      for (int i = 0; i < c.boxes; ++i) {
        // A box's border holds 2 (w + h) - 4 pixels.
        const int w = i == 0 ? 64 : 120 + static_cast<int>(rng() % 40), h = i == 0 ? 66 : 7 + static_cast<int>(rng() % 3);
        cv::rectangle(gray, cv::Rect(static_cast<int>(rng() % 16), static_cast<int>(rng() % (c.rows - h)), w, h),
                      cv::Scalar(255), cv::FILLED);
      }
      const cv::Mat packed = pack(gray);
      for (int method : {cv::CHAIN_APPROX_NONE, cv::CHAIN_APPROX_SIMPLE}) {
        for (float divisor : divisors) {
          SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.bytes) + " round " + std::to_string(round) +
                       " method " + std::to_string(method) + " divisor " + std::to_string(divisor));
          const cv::Point offset(-13, 29);
          Found want;
          cv::FIND_C_COMMEN_PARA plain;
          cv::findContoursByBit(packed, plain, want.contours, want.hierarchy, cv::RETR_TREE, method, offset);
          std::vector<std::vector<cv::Point2f>> got{{cv::Point2f(0.5f, 0.25f)}};
          std::vector<cv::Vec4i> links;
          cv::findContoursByBitScaled(packed, kept, got, links, cv::RETR_TREE, method, offset, divisor);
          ASSERT_EQ(links, want.hierarchy);
          ASSERT_EQ(got.size(), want.contours.size() + 1);
          ASSERT_EQ(got[0], std::vector<cv::Point2f>{cv::Point2f(0.5f, 0.25f)});
          for (size_t i = 0; i < want.contours.size(); ++i) {
            std::vector<cv::Point2f> divided;
            for (const cv::Point& p : want.contours[i])
              divided.emplace_back(static_cast<float>(p.x) / divisor, static_cast<float>(p.y) / divisor);
            ASSERT_EQ(got[i + 1], divided) << "#" << i;
            lengths.insert(divided.size());
          }
        }
      }
    }
  }
  // The table reached short contours, odd counts, a part exactly and more than four parts.
  EXPECT_LT(*lengths.begin(), 8u);
  EXPECT_TRUE(std::any_of(lengths.begin(), lengths.end(), [](size_t n) { return n % 2 == 1; }));
  EXPECT_EQ(lengths.count(256), 1u);
  EXPECT_GT(*lengths.rbegin(), 1024u);
}

TEST(FindContoursByBit, ScaledEntriesOnEmptyOrBlankImagesAppendNothing) {
  cv::FIND_C_COMMEN_PARA para;
  std::vector<std::vector<cv::Point2f>> got{{cv::Point2f(1, 1)}};
  std::vector<cv::Vec4i> links{cv::Vec4i(1, 2, 3, 4)};
  cv::findContoursByBitScaled(cv::Mat(), para, got, links, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, {}, 4.0f);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(links.size(), 1u);  // an empty image is refused before anything is touched
  const cv::Mat blank(4, 3, CV_8UC1, cv::Scalar(0));
  cv::findContoursByBitScaled(blank, para, got, links, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, {}, 4.0f);
  cv::findContoursByBit_samllMemScaled(blank, para, got, links, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, {}, 4.0f);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(links.empty());
  // A refused mode raises as the array entry does and appends nothing.
  EXPECT_THROW(cv::findContoursByBitScaled(pack(packedtest::randomBlobs(40, 40, 8, 4)), para, got, links, 4,
                                           cv::CHAIN_APPROX_SIMPLE, {}, 4.0f),
               cv::Exception);
  EXPECT_EQ(got.size(), 1u);
}

namespace {

// One bordered row of packed bits (a frame byte left and right) with labels
// on its ink, for the row scan's parts.
struct LabelledRow {
  int width;  // pixels scanned, from 1
  std::vector<uchar> bits, labels;
  int ink(int x) const { return (bits[x >> 3] >> (7 - (x & 7))) & 1; }
  // The scan's value of a pixel: 0 paper, 1 unlabelled ink, else the label.
  int value(int x) const { return ink(x) ? (labels[x] ? static_cast<schar>(labels[x]) : 1) : 0; }
};

// Runs of ink of random lengths, their pixels labelled in runs: no label, a
// mark, or a mark as a right side (negative).
LabelledRow labelledRow(std::mt19937& rng, int bytesWide) {
  LabelledRow r;
  r.width = 8 * (bytesWide - 1);
  r.bits.assign(static_cast<size_t>(bytesWide) + 8, 0);
  r.labels.assign(8 * static_cast<size_t>(bytesWide) + 8, 0);
  for (int x = 8; x < r.width;) {
    const int n = 1 + static_cast<int>(rng() % 12);
    const bool ink = rng() % 2 != 0;
    for (int k = 0; k < n && x < r.width; ++k, ++x)
      if (ink) r.bits[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
  }
  uchar label = 0;
  for (int x = 8; x < r.width; ++x) {
    if (!r.ink(x)) continue;
    if (rng() % 3 == 0) {
      const uchar mark = static_cast<uchar>(2 + rng() % 4);
      const int kind = static_cast<int>(rng() % 3);
      label = kind == 0 ? 0 : kind == 1 ? mark : static_cast<uchar>(mark | 0x80);
    }
    r.labels[x] = label;
  }
  return r;
}

// From any pixel of rows of every width from one byte to past two words, the
// border start the row scan goes on at is the first pixel where a scan pixel
// by pixel meets one (an unlabelled run start, or the paper after a run end
// not labelled as a right side, inside the width), and the lnbd it sets is
// the one that scan leaves: the last change of value to a label.
TEST(FindContoursByBit, RowScanGoesOnAtTheStartAPixelScanMeets) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 4000; ++trial) {
    SCOPED_TRACE(trial);
    const LabelledRow r = labelledRow(rng, 2 + static_cast<int>(rng() % 24));
    const int from = 1 + static_cast<int>(rng() % static_cast<unsigned>(r.width));
    int want = r.width;
    for (int x = from; x < r.width && want == r.width; ++x) {
      const bool outer = r.ink(x) && !r.ink(x - 1) && r.labels[x] == 0;
      const bool hole = !r.ink(x) && r.ink(x - 1) && (r.labels[x - 1] & 0x80) == 0;
      if (outer || hole) want = x;
    }
    int lnbd = -7;  // as before the scan
    for (int x = from, prev = r.value(from - 1); x < want; ++x) {
      const int v = r.value(x);
      if (v == prev) continue;
      prev = v;
      if (v & -2) lnbd = x;
    }
    bc::FastLabelStore st;
    st.bits = bc::PackedBits{r.bits.data(), 8 * static_cast<int64_t>(r.bits.size() - 8)};
    st.labels = const_cast<uchar*>(r.labels.data());
    st.labelRow = st.bits.rowPixels;
    ASSERT_EQ(bc::firstBorderStart(st, 0, 0, r.width, from), want);
    ASSERT_EQ(bc::lastLabelChange(st, 0, 0, from, want, -7), lnbd);
  }
}

}  // namespace

namespace {

// Whether row y of a packed image (rows rowBytes apart, pixels from width on
// paper in every row) holds a run, pixel by pixel, that touches nothing of
// its kind in the row above: an ink run no ink one column either side of it,
// a paper run no paper straight above.
bool rowOpensPixelByPixel(const std::vector<uchar>& image, int rowBytes, int width, int y) {
  auto ink = [&](int row, int x) {
    return x >= 0 && x < width && ((image[static_cast<size_t>(row) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1) != 0;
  };
  for (int x = 0; x < width;) {
    const bool kind = ink(y, x);
    bool touched = false;
    int end = x;
    for (; end < width && ink(y, end) == kind; ++end) {
      if (kind)
        touched = touched || ink(y - 1, end - 1) || ink(y - 1, end) || ink(y - 1, end + 1);
      else
        touched = touched || !ink(y - 1, end);
    }
    if (!kind && end == width) touched = true;  // paper on past the width, over paper
    if (!touched) return true;
    x = end;
  }
  return false;
}

}  // namespace

// The rows the scan may start a border in hold every row with a run that
// touches nothing of its kind above, at every width from one byte to past
// three words; within one word exactly those rows.
TEST(FindContoursByBit, OpeningRowsHoldEveryRunUntouchedFromAbove) {
  std::mt19937 rng(512);
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    const int rowBytes = 1 + static_cast<int>(rng() % 26), height = 2 + static_cast<int>(rng() % 10);
    const int width = 8 * rowBytes - 8 * static_cast<int>(rng() % 2 == 0 && rowBytes > 1);
    std::vector<uchar> image(static_cast<size_t>(height) * rowBytes + 8, 0);
    const unsigned density = 1 + rng() % 7;
    for (size_t i = 0; i < image.size() - 8; ++i) {
      uchar b = 0;
      for (int k = 0; k < 8; ++k) b = static_cast<uchar>(b << 1 | (rng() % 8 < density));
      image[i] = b;
      if (rng() % 4 == 0 && i >= static_cast<size_t>(rowBytes)) image[i] = image[i - rowBytes];  // a row part repeated
    }
    std::vector<uint64_t> rows;
    bc::markOpeningRows(image.data(), rowBytes, width, height, rows);
    for (int y = 1; y < height; ++y) {
      const bool want = rowOpensPixelByPixel(image, rowBytes, width, y);
      const bool got = ((rows[static_cast<size_t>(y) >> 6] >> (y & 63)) & 1) != 0;
      if (width <= 64) {
        ASSERT_EQ(got, want) << "row " << y << " width " << width;
      } else if (want) {
        ASSERT_TRUE(got) << "row " << y << " width " << width;
      }
    }
  }
}

// The row-at-a-time marking is the column-at-a-time one, row for row: widths
// of one byte to past eight registers (every tail of a register, a word and
// none), the width a byte short of the row or all of it, heights across the
// 64-row words of the marks, and rows as strokes give them (the row above
// moved by a pixel or two, runs grown or shrunk, a byte changed, rows
// repeated), random rows of every density, blank and full rows.
TEST(FindContoursByBit, RowMarkingIsTheColumnMarking) {
  std::mt19937_64 rng(516);
  auto moved = [&rng](uint64_t u) {
    switch (rng() % 6) {
      case 0: return u >> 1;
      case 1: return u << 1;
      case 2: return u | u >> 1;
      case 3: return u & u << 2;
      case 4: return u ^ (uint64_t{0xFF} << (8 * (rng() % 8)));
      default: return u;
    }
  };
  const struct {
    int widthBytes, rowBytes, height;
    int kind;  // 0 random of a density, 1 rows moved from the row above, 2 blank or full rows among them
  } cases[] = {
      {1, 1, 2, 0},    {1, 2, 7, 1},     {2, 3, 65, 1},    {7, 7, 64, 0},    {8, 9, 63, 1},   {9, 9, 66, 2},
      {15, 16, 3, 1},  {16, 16, 128, 1}, {16, 17, 129, 0}, {17, 18, 40, 2},  {24, 24, 5, 0},  {25, 26, 200, 1},
      {31, 32, 90, 2}, {32, 32, 2, 1},   {33, 33, 130, 1}, {40, 41, 225, 1}, {45, 46, 225, 0}, {47, 47, 100, 2},
      {48, 49, 64, 1}, {63, 64, 20, 0},  {64, 64, 70, 1},  {100, 101, 50, 2}, {129, 130, 12, 1}, {140, 140, 33, 0},
      {128, 128, 9, 1}, {256, 257, 30, 1}, {300, 300, 8, 2},
  };
  for (int pass = 0; pass < 40; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.widthBytes) + " of " + std::to_string(c.rowBytes) + " x " +
                   std::to_string(c.height) + " kind " + std::to_string(c.kind) + " pass " + std::to_string(pass));
      const size_t rowBytes = static_cast<size_t>(c.rowBytes);
      std::vector<uchar> image(static_cast<size_t>(c.height) * rowBytes + 8, 0);
      const unsigned density = static_cast<unsigned>(rng() % 9);
      for (size_t i = 0; i < image.size() - 8; ++i) {
        uchar b = 0;
        for (int k = 0; k < 8; ++k) b = static_cast<uchar>(b << 1 | (rng() % 8 < density));
        image[i] = b;
      }
      for (int y = 1; y < c.height && c.kind > 0; ++y) {
        uchar* row = image.data() + static_cast<size_t>(y) * rowBytes;
        if (c.kind == 2 && rng() % 5 == 0) {
          std::memset(row, rng() % 2 ? 0xFF : 0, rowBytes);
          continue;
        }
        for (size_t x = 0; x < rowBytes; x += 8) {
          uint64_t u;
          std::memcpy(&u, row - rowBytes + x, 8);
          const uint64_t w = rng() % 4 ? moved(u) : u;
          std::memcpy(row + x, &w, std::min<size_t>(8, rowBytes - x));
        }
      }
      std::vector<uint64_t> want, got = {~uint64_t{0}};
      bc::markOpeningRowsByColumns(image.data(), c.rowBytes, 8 * c.widthBytes, c.height, want);
      bc::markOpeningRows(image.data(), c.rowBytes, 8 * c.widthBytes, c.height, got);
      ASSERT_EQ(got, want);
    }
  }
}

namespace {

// Whether word w (pixel i in bit 63 - i) holds a run touching nothing of its
// kind in the word u above it, pixel by pixel: an ink run no ink from one
// pixel left of it to one right, a paper run no paper straight above; runs
// end at the word's ends.
bool wordOpensPixelByPixel(uint64_t w, uint64_t u) {
  auto at = [](uint64_t word, int i) { return i >= 0 && i < 64 && ((word >> (63 - i)) & 1) != 0; };
  for (int i = 0; i < 64;) {
    const bool kind = at(w, i);
    bool touched = false;
    int end = i;
    for (; end < 64 && at(w, end) == kind; ++end)
      touched = touched || (kind ? at(u, end - 1) || at(u, end) || at(u, end + 1) : !at(u, end));
    if (!touched) return true;
    i = end;
  }
  return false;
}

}  // namespace

// A word's test for a run untouched from above is the pixel-by-pixel one, for
// rows as strokes give them (the row above shifted by up to three pixels,
// runs grown or shrunk at their ends, a pixel flipped), random and sparse
// rows, and runs at the word's ends.
TEST(FindContoursByBit, WordOpeningTestIsThePixelByPixelOne) {
  std::mt19937_64 rng(513);
  auto runs = [&rng](int count) {
    uint64_t w = 0;
    for (int k = 0; k < count; ++k) {
      const int from = static_cast<int>(rng() % 64), length = 1 + static_cast<int>(rng() % 20);
      for (int i = from; i < std::min(64, from + length); ++i) w |= uint64_t{1} << (63 - i);
    }
    return w;
  };
  const std::vector<std::function<uint64_t(uint64_t)>> below = {
      [](uint64_t u) { return u; },
      [](uint64_t u) { return u >> 1; },
      [](uint64_t u) { return u << 1; },
      [](uint64_t u) { return u >> 2; },
      [](uint64_t u) { return u << 3; },
      [](uint64_t u) { return u | u >> 1; },          // runs grown by one on the right
      [](uint64_t u) { return u | u << 2; },          // by two on the left
      [](uint64_t u) { return u & (u << 1); },        // shrunk by one
      [](uint64_t u) { return u & (u >> 1) & (u << 1); },
      [&rng](uint64_t u) { return u ^ (uint64_t{1} << (rng() % 64)); },
      [&rng](uint64_t u) { return (u >> 1) ^ (uint64_t{1} << (rng() % 64)); },
      [&rng](uint64_t) { return rng(); },
      [&rng](uint64_t) { return rng() & rng() & rng(); },
      [](uint64_t u) { return ~u; },
  };
  const std::vector<std::function<uint64_t()>> above = {
      [&] { return runs(1); },
      [&] { return runs(3); },
      [&] { return runs(8); },
      [&] { return ~runs(2); },
      [&] { return rng(); },
      [&] { return uint64_t{0}; },
      [&] { return ~uint64_t{0}; },
      [&] { return runs(2) | (uint64_t{1} << 63) | 1; },  // ink at both ends
  };
  for (size_t a = 0; a < above.size(); ++a) {
    for (size_t b = 0; b < below.size(); ++b) {
      for (int trial = 0; trial < 400; ++trial) {
        const uint64_t u = above[a]();
        const uint64_t w = below[b](u);
        ASSERT_EQ(bc::wordMayOpenRegion(w, u), wordOpensPixelByPixel(w, u))
            << "above " << a << " below " << b << std::hex << " w " << w << " u " << u;
      }
    }
  }
}

// The bordered copy in kept memory is the fresh one, byte for byte, for
// whole images and views into larger ones at every offset of a few, one byte
// and one row, wide and tall, the kept memory growing and shrinking from call
// to call.
TEST(FindContoursByBit, KeptBorderedCopyIsTheFreshOne) {
  struct Shape {
    int rows, cols, x, y;  // the view's size, and its place in a larger image (-1: the whole image)
  };
  const Shape shapes[] = {{1, 1, -1, -1}, {5, 3, -1, -1}, {40, 60, -1, -1}, {3, 200, -1, -1}, {300, 2, -1, -1},
                          {1, 1, 2, 3},   {7, 5, 1, 0},   {7, 5, 0, 4},   {30, 47, 3, 2},  {2, 90, 5, 1},
                          {64, 8, 9, 7},  {12, 33, 0, 0}, {1, 70, 4, 6},  {90, 1, 7, 3},   {40, 60, -1, -1}};
  std::mt19937 rng(514);
  std::vector<uchar> kept;
  for (int pass = 0; pass < 3; ++pass) {
    for (const Shape& sh : shapes) {
      SCOPED_TRACE(std::to_string(sh.rows) + " x " + std::to_string(sh.cols) + " at " + std::to_string(sh.x) + ", " +
                   std::to_string(sh.y) + " pass " + std::to_string(pass));
      cv::Mat whole = sh.x < 0 ? cv::Mat(sh.rows, sh.cols, CV_8UC1) : cv::Mat(sh.rows + 9, sh.cols + 11, CV_8UC1);
      for (int y = 0; y < whole.rows; ++y)
        for (int x = 0; x < whole.cols; ++x) whole.at<uchar>(y, x) = static_cast<uchar>(rng());
      const cv::Mat in = sh.x < 0 ? whole : whole(cv::Rect(sh.x, sh.y, sh.cols, sh.rows));
      if (pass == 2) std::fill(kept.begin(), kept.end(), 0xA5);  // memory full of stale bytes
      const cv::Mat want = bc::borderedCopy(in);
      const cv::Mat got = bc::borderedCopy(in, kept);
      ASSERT_EQ(got.size(), want.size());
      ASSERT_TRUE(got.isContinuous());
      ASSERT_GE(kept.size(), got.total() + 8);
      ASSERT_EQ(got.data, kept.data());
      for (int y = 0; y < want.rows; ++y)
        ASSERT_EQ(0, std::memcmp(got.ptr(y), want.ptr(y), static_cast<size_t>(want.cols))) << "row " << y;
    }
  }
}

// The kept copy cut to the ink's columns is the fresh bordered copy of the
// input cut to them, byte for byte, with only paper left and right of them:
// widths below, at and above the range whose ink is found in registers (and
// every count of 16-byte words in it), paper margins of none to most of
// the row on either side, ink in one column only, no ink, single rows, views
// into larger images and kept memory full of stale bytes.
TEST(FindContoursByBit, KeptInkCopyIsTheFreshCopyOfTheInkColumns) {
  struct Shape {
    int rows, cols, left, right;  // size; paper columns on the left and the right (-1: no ink at all)
    bool view;                    // a view into a larger image
  };
  const Shape shapes[] = {
      {3, 1, 0, 0, false},    {4, 3, 1, 0, true},    {5, 13, 4, 8, false},  {2, 250, 100, 3, true},
      {9, 8, 2, 1, false},    {9, 15, 0, 0, false},  {9, 16, 0, 0, false},  {9, 16, 5, 7, false},
      {1, 16, 15, 0, false},  {1, 17, 0, 16, false}, {30, 31, 3, 27, true}, {12, 32, 12, 12, false},
      {12, 33, 32, 0, false}, {5, 47, 6, 6, true},   {40, 48, 0, 47, false}, {7, 49, 20, 20, false},
      {20, 64, 9, 9, true},   {20, 65, 1, 63, false}, {3, 80, 40, 39, false}, {60, 96, 10, 20, true},
      {8, 100, 0, 0, false},  {8, 112, 50, 2, false}, {8, 113, 3, 50, true},  {25, 127, 60, 66, false},
      {25, 128, 0, 127, false}, {25, 128, 64, 0, true}, {6, 129, 2, 2, false}, {6, 200, 30, 30, false},
      {4, 40, -1, -1, false}, {4, 128, -1, -1, true}, {1, 20, -1, -1, false},
  };
  std::mt19937 rng(515);
  std::vector<uchar> kept;
  for (int pass = 0; pass < 3; ++pass) {
    for (const Shape& sh : shapes) {
      SCOPED_TRACE(std::to_string(sh.rows) + " x " + std::to_string(sh.cols) + " paper " + std::to_string(sh.left) +
                   ", " + std::to_string(sh.right) + " pass " + std::to_string(pass));
      cv::Mat whole(sh.rows + (sh.view ? 7 : 0), sh.cols + (sh.view ? 9 : 0), CV_8UC1);
      for (int y = 0; y < whole.rows; ++y)
        for (int x = 0; x < whole.cols; ++x) whole.at<uchar>(y, x) = static_cast<uchar>(rng() & rng());
      cv::Mat in = sh.view ? whole(cv::Rect(4, 3, sh.cols, sh.rows)) : whole;
      int first = -1, last = -1;  // the ink's columns
      if (sh.left < 0) {
        in.setTo(0);
      } else {
        first = sh.left;
        last = sh.cols - 1 - sh.right;
        in.colRange(0, first).setTo(0);
        in.colRange(last + 1, sh.cols).setTo(0);
        // Ink in the first and last of them, in some row.
        in.at<uchar>(static_cast<int>(rng() % sh.rows), first) |= 0x01;
        in.at<uchar>(static_cast<int>(rng() % sh.rows), last) |= 0x80;
      }
      if (pass == 2) std::fill(kept.begin(), kept.end(), 0xA5);
      int cut = -1;
      const cv::Mat got = bc::borderedInkCopy(in, kept, cut);
      const bool found = first >= 0;
      const cv::Rect part = found ? cv::Rect(first, 0, last - first + 1, sh.rows) : cv::Rect(0, 0, sh.cols, sh.rows);
      ASSERT_EQ(cut, part.x);
      const cv::Mat want = bc::borderedCopy(in(part));
      ASSERT_EQ(got.size(), want.size());
      for (int y = 0; y < want.rows; ++y)
        ASSERT_EQ(0, std::memcmp(got.ptr(y), want.ptr(y), static_cast<size_t>(want.cols))) << "row " << y;
      // The finder may read 8 bytes past any byte of the copy.
      ASSERT_LE(got.ptr(got.rows - 1) + got.cols + 8, kept.data() + kept.size());
    }
  }
}

// The scaled entry with a record that keeps its label store, whose copy
// leaves out the paper columns left and right of the ink, gives what it
// gives with a fresh record (which copies every column), the offset moved
// by the columns left out, and the store is left clean: blobs with paper
// margins of every width on either side, rows of fewer than 16 bytes and of
// more than 128, ink touching the first or last column, in both
// approximations and the tree modes.
TEST(FindContoursByBit, RetainedScaledEntryLeavesOutPaperColumns) {
  const struct {
    int rows, bytes, left, right;  // the blobs' size, and the paper columns beside them
  } cases[] = {{20, 2, 7, 7},   {20, 1, 15, 0},  {12, 6, 0, 10},   {30, 10, 3, 3},  {8, 14, 1, 0},
               {40, 4, 30, 60}, {5, 20, 20, 20}, {33, 16, 0, 0},   {16, 9, 55, 1},  {2, 3, 13, 0},
               {6, 1, 2, 3},    {9, 5, 0, 2},    {10, 40, 60, 40}, {25, 130, 0, 5}, {7, 3, 70, 70}};
  const struct {
    int mode, method;
  } runs[] = {{cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE},
              {cv::RETR_TREE, cv::CHAIN_APPROX_NONE},
              {cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE}};
  std::mt19937 rng(516);
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  for (int round = 0; round < 4; ++round) {
    for (const auto& c : cases) {
      const cv::Mat ink = blobs(rng, c.rows, c.bytes);
      cv::Mat packed(c.rows, c.left + c.bytes + c.right, CV_8UC1, cv::Scalar(0));
      ink.copyTo(packed.colRange(c.left, c.left + c.bytes));
      if (round % 2 == 1) {
        packed.at<uchar>(0, c.left) |= 0x80;
        packed.at<uchar>(c.rows - 1, c.left + c.bytes - 1) |= 0x01;
      }
      for (const auto& r : runs) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.bytes) + " paper " + std::to_string(c.left) +
                     ", " + std::to_string(c.right) + " round " + std::to_string(round) + " mode " +
                     std::to_string(r.mode) + " method " + std::to_string(r.method));
        const cv::Point offset(5, -3);
        std::vector<std::vector<cv::Point2f>> want{{{1.0f, 2.0f}}}, got{{{1.0f, 2.0f}}};
        std::vector<cv::Vec4i> wantH, gotH;
        cv::FIND_C_COMMEN_PARA fresh;
        cv::findContoursByBitScaled(packed, fresh, want, wantH, r.mode, r.method, offset, 4.0f);
        cv::findContoursByBitScaled(packed, kept, got, gotH, r.mode, r.method, offset, 4.0f);
        ASSERT_GT(want.size(), 1u);
        ASSERT_EQ(got, want);
        ASSERT_EQ(gotH, wantH);
        ASSERT_EQ(kept.cleanLabelStore, kept.imageContoursSet1.data);
        ASSERT_EQ(cv::countNonZero(kept.imageContoursSet1), 0);
      }
    }
  }
}

// The first-neighbour table of a border's start is the clockwise search it
// stands for, for every neighbourhood of both kinds of start.
TEST(FindContoursByBit, FirstClockwiseNeighbourTableIsTheSearch) {
  for (int isHole = 0; isHole < 2; ++isHole) {
    const int start = isHole ? 0 : 4;
    for (unsigned around = 0; around < 256; ++around) {
      int dir = start;
      do {
        dir = (dir - 1) & 7;
      } while (((around >> dir) & 1) == 0 && dir != start);
      ASSERT_EQ(bc::kFirstClockwise.dir[isHole ? 0 : 1][around], dir) << "hole " << isHole << " around " << around;
    }
  }
}

// The border walk's step table read by the interleaved window: the direction
// is the first ink neighbour of the counterclockwise search after the one
// the walk came from, each neighbour (dx, dy) read from the window's bit
// 3 (1 - dx) + (1 - dy); the flags and the shift follow the direction.
TEST(FindContoursByBit, WalkTableSearchesTheInterleavedWindow) {
  for (int moved = 0; moved < 8; ++moved) {
    const int from = moved ^ 4;
    for (unsigned j = 0; j < 512; ++j) {
      auto ink = [j](int k) { return ((j >> (3 * (1 - bc::kCodeDx[k]) + (1 - bc::kCodeDy[k]))) & 1) != 0; };
      int d = 7;
      for (int k = 1; k <= 8; ++k) {
        if (ink((from + k) & 7)) {
          d = (from + k) & 7;
          break;
        }
      }
      const bc::WalkStep& e = bc::kWalk.step[moved * 512 + j];
      ASSERT_EQ(e.code & 7u, static_cast<unsigned>(d)) << "moved " << moved << " window " << j;
      ASSERT_EQ(e.next, d * 512);
      ASSERT_EQ(e.shift, -3 * bc::kCodeDx[d]);
      ASSERT_EQ((e.code & bc::kStepTurn) != 0, d != moved);
      ASSERT_EQ((e.code & bc::kStepRight) != 0, d >= 1 && d <= from);
    }
  }
}

// The interleaved rows the border walk keeps give every pixel's window as
// read straight from the packed rows (PackedBits::window, transposed), when
// spread at a pixel and when carried along by a random walk that moves the
// shift, shifts rows in going up or down and spreads anew on leaving the 16
// pixels, as the walk does, over images of several kinds.
TEST(FindContoursByBit, InterleavedRowsFollowTheWalk) {
  std::mt19937 rng(1409);
  const int width = 96, height = 40;
  const std::vector<std::function<uchar(int, int)>> kinds = {
      [&rng](int, int) { return static_cast<uchar>(rng()); },
      [&rng](int, int) { return static_cast<uchar>(rng() & rng() & rng()); },
      [&rng](int, int) { return static_cast<uchar>(rng() | rng()); },
      [](int, int) { return uchar{0xFF}; },
      [](int, int) { return uchar{0}; },
      [](int, int y) { return static_cast<uchar>(y & 1 ? 0xFF : 0); },       // row stripes
      [](int x, int) { return static_cast<uchar>(x & 1 ? 0xAA : 0x55); },    // columns
      [](int x, int y) { return static_cast<uchar>((x + y) & 1 ? 0x81 : 0x18); },
  };
  for (size_t kind = 0; kind < kinds.size(); ++kind) {
    // A bordered image: zero frame bytes and rows, 8 readable bytes after.
    const int cols = width / 8 + 2, rows = height + 2;
    std::vector<uchar> bytes(static_cast<size_t>(cols) * rows + 8, 0);
    for (int y = 1; y + 1 < rows; ++y)
      for (int x = 1; x + 1 < cols; ++x) bytes[static_cast<size_t>(y) * cols + x] = kinds[kind](x, y);
    const bc::PackedBits bits{bytes.data(), 8 * int64_t{cols}};
    auto expected = [&](int x, int y) { return bits.window(int64_t{y} * 8 * cols + x); };
    for (int trial = 0; trial < 40; ++trial) {
      int x = 1 + static_cast<int>(rng() % width), y = 1 + static_cast<int>(rng() % height);
      const uchar* at = nullptr;
      uint64_t spread = 0;
      int shift = 0;
      auto reload = [&] {
        at = bytes.data() + static_cast<int64_t>(y) * cols + ((x - 1) >> 3);
        shift = 3 * (13 - ((x - 1) & 7));
        spread = bc::InterleavedRows::at(at, cols);
      };
      reload();
      for (int step = 0; step < 300; ++step) {
        ASSERT_EQ(bc::transposedWindow(bc::InterleavedRows::window(spread, shift)), expected(x, y))
            << "kind " << kind << " trial " << trial << " step " << step << " at (" << x << ", " << y << ")";
        // A move that stays off the frame, as a border walk's does.
        int d;
        do {
          d = static_cast<int>(rng() % 8);
        } while (x + bc::kCodeDx[d] < 1 || x + bc::kCodeDx[d] > width || y + bc::kCodeDy[d] < 1 ||
                 y + bc::kCodeDy[d] > height);
        x += bc::kCodeDx[d];
        y += bc::kCodeDy[d];
        shift -= 3 * bc::kCodeDx[d];
        if (static_cast<unsigned>(shift) > 39) {
          reload();
        } else if (bc::kCodeDy[d] < 0) {
          at -= cols;
          spread = bc::InterleavedRows::movedUp(spread, bc::InterleavedRows::spreadRow(at - cols));
        } else if (bc::kCodeDy[d] > 0) {
          at += cols;
          spread = bc::InterleavedRows::movedDown(spread, bc::InterleavedRows::spreadRow(at + cols));
        }
      }
    }
  }
}

// The chain-code directions are the unit steps at 45 degrees
// counterclockwise from the right (y down), and the packed steps and the
// walk's steps by code are those steps, whatever a code's flags.
TEST(FindContoursByBit, DirectionTablesAreTheUnitSteps) {
  for (int k = 0; k < bc::kDirections; ++k) {
    const double angle = k * M_PI / 4;
    ASSERT_EQ(bc::kCodeDx[k], std::lround(std::cos(angle))) << k;
    ASSERT_EQ(bc::kCodeDy[k], -std::lround(std::sin(angle))) << k;
    ASSERT_EQ(bc::kCodeDx[k ^ 4], -bc::kCodeDx[k]) << "opposite of " << k;
    ASSERT_EQ(bc::kCodeDy[k ^ 4], -bc::kCodeDy[k]) << "opposite of " << k;
    ASSERT_EQ(static_cast<int64_t>(bc::kPackedSteps.d[k]), bc::kCodeDy[k] * (int64_t{1} << 32) + bc::kCodeDx[k]);
  }
  for (unsigned code = 0; code < bc::kStepCodes; ++code)
    ASSERT_EQ(bc::kWalk.packed[code], bc::kPackedSteps.d[code & bc::kStepDirection]) << code;
  EXPECT_EQ(bc::kRight, 0);
  EXPECT_EQ(bc::kDownRight, 7);
  EXPECT_EQ(bc::clockwiseStart(bc::kOuterBorder), bc::kLeft);
  EXPECT_EQ(bc::clockwiseStart(bc::kHoleBorder), bc::kRight);
}

// The neighbour codes read each neighbour (dx, dy) from its bit of the
// window, the turns are the counterclockwise search they stand for, and the
// step table is that search made on the window's own bits, read here
// around the window's ring as laid out by PackedBits::window (up << 6 |
// middle << 3 | down, left pixel in bit 2 of each row); the spread bytes put
// bit i at bit 3 i.
TEST(FindContoursByBit, NeighbourAndTurnTablesFollowTheirRules) {
  for (unsigned i = 0; i < bc::kWindows; ++i) {
    for (int k = 0; k < bc::kDirections; ++k) {
      const unsigned bit = 3 * (1 - bc::kCodeDy[k]) + 1 - bc::kCodeDx[k];
      ASSERT_EQ((bc::kNeighbourCodes.code[i] >> k) & 1u, (i >> bit) & 1u) << "window " << i << " direction " << k;
    }
  }
  for (int from = 0; from < bc::kDirections; ++from) {
    for (unsigned around = 0; around < 256; ++around) {
      int want = bc::kSearchEnd;  // no ink neighbour
      for (int k = 8; k >= 1; --k)
        if ((around >> ((from + k) & 7)) & 1) want = (from + k) & 7;
      ASSERT_EQ(bc::kTurns.dir[from][around], want) << "from " << from << " around " << around;
    }
    // The window bits of the eight neighbours, counterclockwise from the right.
    constexpr unsigned ring[bc::kDirections] = {3, 6, 7, 8, 5, 2, 1, 0};
    for (unsigned i = 0; i < bc::kWindows; ++i) {
      int want = bc::kSearchEnd;
      for (int k = 1; k <= bc::kDirections; ++k) {
        const int d = (from + k) % bc::kDirections;
        if ((i >> ring[d]) & 1) {
          want = d;
          break;
        }
      }
      ASSERT_EQ(bc::kSteps.dir[from][i], want) << "from " << from << " window " << i;
    }
  }
  for (unsigned b = 0; b < 256; ++b) {
    uint32_t want = 0;
    for (int i = 0; i < 8; ++i) want |= ((b >> i) & 1u) << (3 * i);
    ASSERT_EQ(bc::kSpreadBits.of[b], want) << b;
  }
}

// Marks run 2, 3, ..., 127, then 3 on, as OpenCV's; only values other than
// paper and unlabelled ink are labels, a right side's reading negative.
TEST(FindContoursByBit, MarksAndLabelsFollowTheirRules) {
  std::vector<int> marks{bc::kFirstMark};
  for (int k = 0; k < 400; ++k) marks.push_back(bc::nextMark(marks.back()));
  EXPECT_EQ(marks[0], 2);
  for (size_t k = 1; k < marks.size(); ++k) {
    ASSERT_GE(marks[k], 3) << k;
    ASSERT_LT(marks[k], bc::kMarks) << k;
    ASSERT_EQ(marks[k], marks[k - 1] == 127 ? 3 : marks[k - 1] + 1) << k;
  }
  for (int v = -128; v < 128; ++v) EXPECT_EQ(bc::isLabel(v), v != bc::kPaper && v != bc::kUnlabelledInk) << v;
  for (int mark = 2; mark < bc::kMarks; ++mark) {
    EXPECT_LT(static_cast<schar>(mark | bc::kRightSide), 0);
    EXPECT_EQ((mark | bc::kRightSide) & bc::kMarkBits, mark);
  }
}
