// The packed contour finders. Input: byte 0 gives the row width in bytes
// (1..32), byte 1 the mode (tree or two levels), the method and a small
// offset; the rest are the packed rows (a set bit is ink, leftmost pixel in
// the top bit). Both finders must agree with each other and give the
// contours cv::findContours gives on the unpacked image. Up to 125 borders
// the hierarchy is OpenCV's too; beyond that the border marks repeat and the
// finders pick the oldest record under the mark whose rectangle holds the
// reference pixel without tracing it, so the tree may differ from OpenCV's:
// there the hierarchy must still be a well-formed tree (next, previous,
// first child and parent links agree with each other).
// The work records are kept from input to input, as callers keep them, so
// the label stores are reused across image sizes.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "draw_line/findContoursByBit.h"
#include "draw_line/findContoursByBit_smallMem.h"
#include "support/fuzz_support.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;

struct Found {
  Contours contours;
  std::vector<cv::Vec4i> hierarchy;
  bool operator==(const Found& o) const { return contours == o.contours && hierarchy == o.hierarchy; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const bool oneThread = (cv::setNumThreads(1), true);
  (void)oneThread;
  const int widthBytes = data[0] % 32 + 1;
  const int mode = data[1] & 1 ? cv::RETR_TREE : cv::RETR_CCOMP;
  const int method = data[1] & 2 ? cv::CHAIN_APPROX_SIMPLE : cv::CHAIN_APPROX_NONE;
  const cv::Point offset((data[1] >> 2) & 7, (data[1] >> 5) & 7);
  const size_t rows = std::min<size_t>((size - 2) / static_cast<size_t>(widthBytes), 256);
  if (rows == 0) return 0;

  cv::Mat packed(static_cast<int>(rows), widthBytes, CV_8UC1);
  for (int y = 0; y < packed.rows; ++y)
    for (int x = 0; x < widthBytes; ++x) packed.at<uchar>(y, x) = data[2 + static_cast<size_t>(y) * widthBytes + x];
  cv::Mat bytes(packed.rows, widthBytes * 8, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < bytes.rows; ++y)
    for (int x = 0; x < bytes.cols; ++x)
      if (packed.at<uchar>(y, x / 8) & (0x80 >> (x % 8))) bytes.at<uchar>(y, x) = 255;

  Found want;
  cv::findContours(bytes, want.contours, want.hierarchy, mode, method, offset);

  static cv::FIND_C_COMMEN_PARA fastPara;
  static cv::FIND_C_COMMEN_PARA smallPara;
  Found fast, small;
  cv::findContoursByBit(packed, fastPara, fast.contours, fast.hierarchy, mode, method, offset);
  cv::findContoursByBit_samllMem(packed, smallPara, small.contours, small.hierarchy, mode, method, offset);
  FUZZ_CHECK(small == fast);
  if (want.contours.size() <= 125) {
    FUZZ_CHECK(fast == want);
    return 0;
  }
  auto less = [](const std::vector<cv::Point>& a, const std::vector<cv::Point>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](cv::Point p, cv::Point q) {
      return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
  };
  Contours a = want.contours, b = fast.contours;
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  FUZZ_CHECK(a == b);
  const std::vector<cv::Vec4i>& h = fast.hierarchy;
  const int n = static_cast<int>(fast.contours.size());
  FUZZ_CHECK(static_cast<int>(h.size()) == n);
  auto valid = [n](int v) { return v >= -1 && v < n; };
  for (int i = 0; i < n; ++i) {
    const cv::Vec4i& e = h[static_cast<size_t>(i)];
    FUZZ_CHECK(valid(e[0]) && valid(e[1]) && valid(e[2]) && valid(e[3]));
    if (e[0] >= 0) FUZZ_CHECK(h[static_cast<size_t>(e[0])][1] == i && h[static_cast<size_t>(e[0])][3] == e[3]);
    if (e[1] >= 0) FUZZ_CHECK(h[static_cast<size_t>(e[1])][0] == i);
    if (e[2] >= 0) FUZZ_CHECK(h[static_cast<size_t>(e[2])][3] == i && h[static_cast<size_t>(e[2])][1] == -1);
    if (e[3] >= 0 && e[1] == -1) FUZZ_CHECK(h[static_cast<size_t>(e[3])][2] == i);
  }
  return 0;
}
