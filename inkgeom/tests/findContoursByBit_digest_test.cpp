// Output identity of the packed contour finders: a spread of packed images
// (specks, noise of every density, ink against the image's borders, nested
// rings past the 127 marks, grids of holes, random blobs, synthetic stroke
// pages, pages drawn by the rasteriser, long horizontal edges, views into
// larger images) is traced by both finders in every retrieval mode and both
// approximations, with fresh records and with one record that keeps its label
// store from image to image, and through the float entries; each result
// (contours and hierarchy) is reduced to a digest and compared with the
// frozen file. Work on the finder must leave every one of them as it is.
// INKGEOM_FREEZE_CONTOUR_DIGESTS=1 writes the file again after a deliberate
// change of the output.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/findContoursByBit.h"
#include "draw_line/findContoursByBit_smallMem.h"
#include "draw_line/points2line.h"
#include "support/frozen_lines.h"
#include "support/packed_bits.h"

namespace {

const char* const kFixture = INKGEOM_TEST_DATA "/findContoursByBit_digests.txt";

// "count digest" of contours (int or float points) and their links.
template <typename P>
std::string resultText(const std::vector<std::vector<P>>& contours, const std::vector<cv::Vec4i>& hierarchy,
                       size_t from = 0) {
  testsupport::Fnv1a d;
  d.value(contours.size() - from);
  for (size_t i = from; i < contours.size(); ++i) {
    d.value(contours[i].size());
    for (const P& p : contours[i]) {
      d.value(p.x);
      d.value(p.y);
    }
  }
  d.value(hierarchy.size());
  for (const cv::Vec4i& l : hierarchy) d.value(l);
  return std::to_string(contours.size() - from) + " " + d.hex();
}

// Uniform integer in lo..hi from the generator's raw output (the library's
// distributions differ between standard libraries).
int pick(std::mt19937& rng, int lo, int hi) {
  return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
}

// A page of handwriting-like strokes of the pressure pen drawn by the
// rasteriser in a draw version, as byte ink (every pixel the strokes
// darkened, the blended fringe included).
cv::Mat rasterisedPage(int width, int height, int strokes, int version, unsigned seed) {
  std::mt19937 rng(seed);
  auto para = std::make_unique<DRAW_PARA>();
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(255));
  CIMAGE page{};
  setCimageData(&page, img.data, width, height, static_cast<int>(img.step), 1);
  for (int k = 0; k < strokes; ++k) {
    TrailContainer t;
    double x = pick(rng, 0, width - 1), y = pick(rng, 0, height - 1);
    double heading = pick(rng, 0, 628) / 100.0;
    const int n = pick(rng, 5, 60);
    for (int i = 0; i < n; ++i) {
      t.m_points.emplace_back(static_cast<int>(x), static_cast<int>(y));
      t.pressures.push_back(static_cast<uint16_t>(pick(rng, 300, 4000)));
      t.angles.push_back(kelvoPoint{0, 0});
      heading += pick(rng, -45, 45) / 100.0;
      const double speed = pick(rng, 5, 40) / 10.0;
      x += speed * std::cos(heading);
      y += speed * std::sin(heading);
    }
    t.maxX = width;
    t.maxY = height;
    t.m_emrPointAxis = 0;
    t.walcomEmrType = 26;
    t.penType = 1;
    t.penColor = 0;
    t.m_thickness = pick(rng, 150, 900);
    t.m_drawVersion = version;
    draw_line_with_write_list(*para, &page, t, {}, false, 1, nullptr, version, cv::Point(0, 0));
  }
  return img != 255;
}

struct Image {
  std::string name;
  cv::Mat packed;
};

Image packedImage(const std::string& name, const cv::Mat& bytes) { return {name, packedtest::pack(bytes)}; }

std::vector<Image> images() {
  std::vector<Image> out;
  cv::Mat speck(5, 16, CV_8UC1, cv::Scalar(0));
  speck.at<uchar>(2, 9) = 255;
  out.push_back(packedImage("speck", speck));
  cv::Mat corners(16, 24, CV_8UC1, cv::Scalar(0));
  corners.at<uchar>(0, 0) = corners.at<uchar>(0, 23) = corners.at<uchar>(15, 0) = corners.at<uchar>(15, 23) = 255;
  out.push_back(packedImage("cornerSpecks", corners));
  out.push_back(packedImage("full", cv::Mat(9, 16, CV_8UC1, cv::Scalar(255))));
  cv::Mat frame(20, 32, CV_8UC1, cv::Scalar(255));
  cv::rectangle(frame, cv::Rect(3, 3, 26, 14), 0, -1);
  frame.at<uchar>(9, 15) = 255;
  out.push_back(packedImage("frameOnTheBorders", frame));
  cv::Mat edges(30, 72, CV_8UC1, cv::Scalar(0));
  edges.col(71).setTo(255);
  edges.row(29).setTo(255);
  edges.col(0).rowRange(3, 20).setTo(255);
  cv::rectangle(edges, cv::Rect(20, 0, 30, 6), 255, -1);
  out.push_back(packedImage("inkOnTheLastColumnAndRow", edges));
  cv::Mat narrow(12, 8, CV_8UC1, cv::Scalar(0));
  cv::line(narrow, {0, 0}, {7, 11}, 255);
  narrow.at<uchar>(5, 7) = 255;
  out.push_back(packedImage("oneByteWide", narrow));
  cv::Mat bar(6, 400, CV_8UC1, cv::Scalar(0));
  cv::rectangle(bar, cv::Rect(3, 1, 390, 4), 255, -1);
  bar.at<uchar>(3, 200) = 0;
  out.push_back(packedImage("longBarWithHole", bar));
  out.push_back(packedImage("rings8", packedtest::nestedRings(96, 80, 8)));
  out.push_back(packedImage("rings75", packedtest::nestedRings(640, 624, 75)));
  cv::Mat grid(160, 160, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) cv::rectangle(grid, cv::Rect(x * 10 + 1, y * 10 + 1, 7, 7), 255, (x + y) % 2 ? -1 : 1);
  out.push_back(packedImage("gridOfHoles", grid));
  const struct {
    const char* name;
    cv::Mat bytes;
  } generated[] = {
      {"specks1", packedtest::noise(200, 120, 1, 31)},
      {"specks3", packedtest::noise(96, 64, 3, 32)},
      {"noise30", packedtest::noise(64, 48, 30, 33)},
      {"noise55", packedtest::noise(40, 40, 55, 34)},
      {"noise90", packedtest::noise(48, 32, 90, 35)},
      {"blobs1", packedtest::randomBlobs(64, 48, 12, 1)},
      {"blobs3", packedtest::randomBlobs(200, 150, 25, 3)},
      {"blobs41", packedtest::randomBlobs(1000, 704, 150, 41)},
      {"blobs42", packedtest::randomBlobs(72, 40, 9, 42)},
      {"strokes5", packedtest::strokePage(256, 192, 12, 5)},
      {"strokePage", packedtest::strokePage(1408, 1872, 3000, 7, 8)},
      {"horizontalEdges", packedtest::horizontalEdges(320, 60, 8)},
      {"rasterisedV1", rasterisedPage(480, 360, 60, 1, 61)},
      {"rasterisedV3", rasterisedPage(480, 360, 60, 3, 62)},
  };
  for (const auto& g : generated) out.push_back(packedImage(g.name, g.bytes));
  // Views into a larger packed image: rows not contiguous, bytes beside the
  // view that hold ink.
  cv::Mat big = packedtest::pack(packedtest::randomBlobs(400, 200, 40, 63));
  const uchar column[] = {0x3C, 0x24, 0x24, 0x3C, 0x00, 0x81, 0xFF, 0x81, 0x00, 0x10};
  for (int k = 0; k < 10; ++k) big.at<uchar>(50 + k, 20) = column[k];
  out.push_back({"viewOfBlobs", big(cv::Rect(3, 5, 30, 150))});
  out.push_back({"viewOneByte", big(cv::Rect(20, 40, 1, 60))});
  return out;
}

// Every line: "image mode method | fast | fastKept | small | fastScaledKept
// | smallScaled", each result as "count digest": the fast finder with a
// fresh record and with one that keeps its label store from image to image,
// the small finder with one record reused, and the float entries (the fast
// one keeping its store, so that it leaves out paper columns) appended after
// a contour already held.
std::vector<std::string> digests() {
  std::vector<std::string> lines;
  cv::FIND_C_COMMEN_PARA kept;
  kept.retainLabelStore = true;
  cv::FIND_C_COMMEN_PARA keptFloats;
  keptFloats.retainLabelStore = true;
  cv::FIND_C_COMMEN_PARA smallKept;
  const cv::Point offset(7, -3);
  for (const Image& im : images()) {
    for (int mode : {cv::RETR_EXTERNAL, cv::RETR_LIST, cv::RETR_CCOMP, cv::RETR_TREE}) {
      for (int method : {cv::CHAIN_APPROX_NONE, cv::CHAIN_APPROX_SIMPLE}) {
        std::string line = im.name + " " + std::to_string(mode) + " " + std::to_string(method);
        std::vector<std::vector<cv::Point>> c;
        std::vector<cv::Vec4i> h;
        cv::FIND_C_COMMEN_PARA fresh;
        cv::findContoursByBit(im.packed, fresh, c, h, mode, method, offset);
        line += " | " + resultText(c, h);
        cv::findContoursByBit(im.packed, kept, c, h, mode, method, offset);
        line += " | " + resultText(c, h);
        cv::findContoursByBit_samllMem(im.packed, smallKept, c, h, mode, method, offset);
        line += " | " + resultText(c, h);
        std::vector<std::vector<cv::Point2f>> f{{cv::Point2f(1.0f, 2.0f)}};
        cv::findContoursByBitScaled(im.packed, keptFloats, f, h, mode, method, offset, 4.0f);
        line += " | " + resultText(f, h, 1);
        f.resize(1);
        cv::FIND_C_COMMEN_PARA smallFresh;
        cv::findContoursByBit_samllMemScaled(im.packed, smallFresh, f, h, mode, method, offset, 3.0f);
        line += " | " + resultText(f, h, 1);
        lines.push_back(line);
      }
    }
  }
  // The chain-code and chain-approximation methods, traced as every border pixel.
  for (int method : {0, 3, 4}) {
    const cv::Mat packed = packedtest::pack(packedtest::randomBlobs(128, 96, 20, 2));
    std::vector<std::vector<cv::Point>> c;
    std::vector<cv::Vec4i> h;
    cv::FIND_C_COMMEN_PARA para;
    cv::findContoursByBit(packed, para, c, h, cv::RETR_TREE, method, cv::Point());
    std::string line = "blobs2 3 " + std::to_string(method) + " | " + resultText(c, h);
    cv::findContoursByBit_samllMem(packed, para, c, h, cv::RETR_TREE, method, cv::Point());
    lines.push_back(line + " | " + resultText(c, h));
  }
  return lines;
}

TEST(FindContoursByBitDigest, EveryFinderMatchesTheFrozenDigests) {
  testsupport::expectFrozenLines(
      digests(), kFixture, "INKGEOM_FREEZE_CONTOUR_DIGESTS",
      "# image mode method | fast | fastKept | small | fastScaledKept | smallScaled (count digest each)");
}

// The images hold what the digests are meant to stand for: many contours
// where marks repeat, holes, and results that differ between modes.
TEST(FindContoursByBitDigest, ImagesSpreadOverTheCases) {
  size_t most = 0, withHoles = 0;
  for (const Image& im : images()) {
    std::vector<std::vector<cv::Point>> c;
    std::vector<cv::Vec4i> h;
    cv::FIND_C_COMMEN_PARA para;
    cv::findContoursByBit(im.packed, para, c, h, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_FALSE(c.empty()) << im.name;
    most = std::max(most, c.size());
    for (const cv::Vec4i& l : h)
      if (l[3] >= 0) {
        ++withHoles;
        break;
      }
  }
  EXPECT_GT(most, 1000u);
  EXPECT_GT(withHoles, 12u);
}

}  // namespace
