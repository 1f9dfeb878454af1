// Writes the seed inputs of the stroke library's fuzz targets, one folder
// per target under the folder given as the only argument
// (<out>/inkgeom_<target>/): packed 1-bit scenes drawn with OpenCV and
// packed as the contour finders read them.
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Header bytes of the contour target, then the packed rows.
std::string contourInput(const cv::Mat& bytes, int modeBits) {
  CV_Assert(bytes.cols % 8 == 0 && bytes.cols / 8 <= 32);
  std::string out;
  out.push_back(static_cast<char>(bytes.cols / 8 - 1));
  out.push_back(static_cast<char>(modeBits));
  for (int y = 0; y < bytes.rows; ++y)
    for (int xb = 0; xb < bytes.cols / 8; ++xb) {
      unsigned char v = 0;
      for (int b = 0; b < 8; ++b)
        if (bytes.at<uchar>(y, xb * 8 + b)) v |= static_cast<unsigned char>(0x80 >> b);
      out.push_back(static_cast<char>(v));
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out;
  if (!fuzzsupport::seedFolder(argc, argv, out)) return 2;
  const fs::path dir = out / "inkgeom_contours";
  auto save = [&](const std::string& name, const std::string& bytes) { fuzzsupport::saveSeed(dir, name, bytes); };

  cv::Mat rings(48, 64, CV_8UC1, cv::Scalar(0));
  for (int r = 22; r > 2; r -= 5) cv::circle(rings, {32, 24}, r, r % 2 ? 255 : 0, -1);
  cv::Mat strokes(40, 96, CV_8UC1, cv::Scalar(0));
  cv::line(strokes, {0, 0}, {95, 39}, 255, 2);
  cv::line(strokes, {10, 35}, {80, 5}, 255, 1);
  cv::ellipse(strokes, {48, 20}, {20, 10}, 15, 0, 300, 255, 3);
  cv::Mat borders(16, 32, CV_8UC1, cv::Scalar(255));
  cv::rectangle(borders, cv::Rect(4, 4, 24, 8), 0, -1);
  borders.at<uchar>(8, 16) = 255;
  cv::Mat dots(12, 16, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < 12; ++i) dots.at<uchar>(i, (i * 5) % 16) = 255;

  save("rings-tree", contourInput(rings, 1));
  save("rings-ccomp-simple", contourInput(rings, 2));
  save("strokes-tree-simple-offset", contourInput(strokes, 3 | (2 << 2) | (1 << 5)));
  save("borders-ccomp", contourInput(borders, 0));
  save("dots-tree", contourInput(dots, 1));
  std::printf("seeds written to %s\n", argv[1]);
  return 0;
}
