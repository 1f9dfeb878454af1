/*
 * Checks the small-memory contour finder by its results and by the state it leaves in the record
 * passed to it. Byte images are packed to one bit per pixel, traced through one helper, and
 * compared with the fast finder and OpenCV. Further tests reuse a record from call to call to pin
 * down its flag store, its label map, and what it logs and raises.
 */
#include "draw_line/findContoursByBit_smallMem.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw_line/findContoursByBit.h"
#include "support/packed_bits.h"
#include "support/test_support.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;
using packedtest::pack;
using testsupport::FileLogCapture;

struct Found {
  Contours contours;
  std::vector<cv::Vec4i> hierarchy;
  bool operator==(const Found& o) const { return contours == o.contours && hierarchy == o.hierarchy; }
};

// The default mode 3 and method 2 are OpenCV's RETR_TREE and CHAIN_APPROX_SIMPLE. The caller owns
// the record, so a test can inspect or reuse it afterwards.
Found small(const cv::Mat& packed, cv::FIND_C_COMMEN_PARA& para, int mode = 3, int method = 2,
            cv::Point offset = cv::Point()) {
  Found f;
  cv::findContoursByBit_samllMem(packed, para, f.contours, f.hierarchy, mode, method, offset);
  return f;
}

TEST(FindContoursByBitSmallMem, AgreesWithFastFinderAndOpenCv) {
  const struct {
    const char* name;
    cv::Mat bytes;
  } scenes[] = {
      {"rings", packedtest::nestedRings(80, 80, 7)},
      {"blobs", packedtest::randomBlobs(160, 120, 20, 21)},
      {"strokes", packedtest::strokePage(320, 240, 40, 22)},
      {"noise", packedtest::noise(96, 64, 30, 23)},
      {"horizontalEdges", packedtest::horizontalEdges(320, 60, 24)},
      {"full", cv::Mat(6, 8, CV_8UC1, cv::Scalar(255))},
  };
  for (const auto& s : scenes) {
    for (int method : {1, 2}) {
      for (int mode : {2, 3}) {
        // A record for each finder, so neither works on stores the other has filled.
        cv::FIND_C_COMMEN_PARA a, b;
        const cv::Point off(3, -2);
        Found f;
        cv::findContoursByBit(pack(s.bytes), a, f.contours, f.hierarchy, mode, method, off);
        const Found g = small(pack(s.bytes), b, mode, method, off);
        EXPECT_TRUE(f == g) << s.name << " mode " << mode << " method " << method;
        // Border marks repeat beyond 126 borders and the tree may then differ from OpenCV's, so
        // larger results are compared with the fast finder only.
        if (f.contours.size() <= 125) {
          Found o;
          cv::findContours(s.bytes, o.contours, o.hierarchy, mode, method, off);
          EXPECT_TRUE(o == g) << s.name << " oracle, mode " << mode << " method " << method;
        }
      }
    }
  }
}

// The size line is logged once per process, so that an earlier test may have
// spent it: here only no call adds a second one (see the test after).
TEST(FindContoursByBitSmallMem, FlagStoreIsOneBitPerPixelAndMapIsEmptied) {
  FileLogCapture log;
  cv::FIND_C_COMMEN_PARA para;
  // Puts entries in the row maps beforehand, so that finding them empty below shows the call
  // cleared them.
  para.rowLabelMaps.resize(2);
  cv::Mat bytes = packedtest::nestedRings(40, 30, 3);
  const Found first = small(pack(bytes), para);
  ASSERT_EQ(first.contours.size(), 6u);
  // 40 pixels are 5 bytes, plus a frame byte on either side: 7. The 30 rows plus two frame rows
  // give 32, and 7 bytes hold the 56 pixels checked below.
  EXPECT_EQ(para.imageContoursSet1.size(), cv::Size(7, 32));
  EXPECT_EQ(para.labelView.size(), cv::Size(7, 32));
  EXPECT_EQ(para.labelMapRowPixels, 56);
  EXPECT_TRUE(para.labelMap.empty());
  EXPECT_TRUE(para.rowLabelMaps.empty());

  // A smaller image reuses the store: only the used part is cleared.
  const uchar* kept = para.imageContoursSet1.data;
  // This byte lies in the store's last row and column, outside the 3 x 6 part the next image uses,
  // so a clear of the whole store would wipe it.
  para.imageContoursSet1.at<uchar>(31, 6) = 0xAB;
  // 0x42 sets pixels 1 and 6 of each row, giving two vertical lines four pixels high. The view
  // shrinks to 3 x 6 while the row step stays at the store's 7.
  cv::Mat tiny(4, 1, CV_8UC1, cv::Scalar(0x42));
  const Found second = small(tiny, para);
  EXPECT_EQ(para.imageContoursSet1.data, kept);
  EXPECT_EQ(para.labelView.size(), cv::Size(3, 6));
  EXPECT_EQ(para.labelStep, 7);
  EXPECT_EQ(para.imageContoursSet1.at<uchar>(31, 6), 0xAB);
  // The newer of two siblings comes first, as in OpenCV.
  EXPECT_EQ(second.contours, (Contours{{{6, 0}, {6, 3}}, {{1, 0}, {1, 3}}}));
  EXPECT_LE(log.count(" imageContoursSet1 size is "), 1);
}

// The size line of the first growth in a process, counted in a process of
// its own (the test run again alone), whatever ran before in this one.
TEST(FindContoursByBitSmallMem, FirstGrowthOfTheFlagStoreLogsItsSizeOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child prints its own counts because its log capture is out of the parent's reach; the
  // parent matches that text and the exit code 0.
  EXPECT_EXIT(
      {
        FileLogCapture log;
        cv::FIND_C_COMMEN_PARA para;
        small(pack(packedtest::nestedRings(40, 30, 3)), para);
        small(cv::Mat(4, 1, CV_8UC1, cv::Scalar(0x42)), para);
        std::fprintf(stderr, "first %d, all %d\n", log.count(" imageContoursSet1 size is [7 x 32]"),
                     log.count(" imageContoursSet1 size is "));
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "first 1, all 1\n");
}

// A map entry left behind by an aborted call is hidden by the cleared flag bits.
TEST(FindContoursByBitSmallMem, StaleMapEntriesAreIgnored) {
  cv::FIND_C_COMMEN_PARA para;
  cv::Mat bytes(6, 16, CV_8UC1, cv::Scalar(0));
  cv::rectangle(bytes, cv::Rect(2, 1, 6, 4), 255, -1);
  Found want;
  cv::findContours(bytes, want.contours, want.hierarchy, 3, 2);
  small(pack(bytes), para);
  // Plants labels the second call did not write; its result must still equal OpenCV's, and the map
  // must end up empty.
  for (uint64_t k = 0; k < 200; ++k) para.labelMap[k] = static_cast<int8_t>(-100);
  const Found again = small(pack(bytes), para);
  EXPECT_TRUE(want == again);
  EXPECT_TRUE(para.labelMap.empty());
}

TEST(FindContoursByBitSmallMem, EmptyInputAndErrorsUseItsName) {
  FileLogCapture log;
  cv::FIND_C_COMMEN_PARA para;
  // The contour already held must survive both calls with an empty image.
  Contours c{{{5, 5}}};
  cv::findContoursByBit_samllMem(cv::Mat(), para, c, cv::noArray(), 3, 2, cv::Point());
  cv::findContoursByBit_samllMem(cv::Mat(), para, c, cv::noArray(), 3, 2, cv::Point());
  EXPECT_EQ(c, (Contours{{{5, 5}}}));
  EXPECT_EQ(log.count("empty image, return"), 1);
  // A flat point vector cannot hold a list of contours, so the call raises OpenCV's assertion code
  // -215 under this finder's own name.
  std::vector<cv::Point> flat;
  try {
    cv::findContoursByBit_samllMem(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), para, flat, cv::noArray(), 3, 2,
                                   cv::Point());
    FAIL() << "no exception";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, -215);
    EXPECT_EQ(e.func, "findContoursByBit_samllMem");
  }
}

}  // namespace
