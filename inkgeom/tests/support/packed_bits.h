// Test helpers for packed 1-bit images: packing byte images, unpacking, and
// synthetic scenes (blobs, rings, strokes, noise).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <utility>
#include <vector>

namespace packedtest {

// Two draws (from distributions a and b) for a call's two arguments, one
// draw a statement: b's first, as GCC evaluates a call's arguments (last
// first), which is how the scenes below were first made; a call's own order
// of evaluation differs between compilers.
template <class A, class B>
std::pair<int, int> drawTwo(A& a, B& b, std::mt19937& rng) {
  const int second = b(rng);
  const int first = a(rng);
  return {first, second};
}

// Byte image (non-zero = ink), width a multiple of 8 -> packed CV_8UC1 of width / 8 columns.
inline cv::Mat pack(const cv::Mat& bytes) {
  CV_Assert(bytes.type() == CV_8UC1 && bytes.cols % 8 == 0);
  cv::Mat out(bytes.rows, bytes.cols / 8, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < bytes.rows; ++y)
    for (int x = 0; x < bytes.cols; ++x)
      if (bytes.at<uchar>(y, x)) out.at<uchar>(y, x / 8) |= static_cast<uchar>(0x80 >> (x % 8));
  return out;
}

// Packed -> byte image of 0 and 255.
inline cv::Mat unpack(const cv::Mat& packed) {
  cv::Mat out(packed.rows, packed.cols * 8, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < packed.rows; ++y)
    for (int x = 0; x < out.cols; ++x)
      if (packed.at<uchar>(y, x / 8) & (0x80 >> (x % 8))) out.at<uchar>(y, x) = 255;
  return out;
}

// Random filled ellipses and rectangles, some with holes cut in them.
inline cv::Mat randomBlobs(int width, int height, int count, unsigned seed) {
  std::mt19937 rng(seed);
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(0));
  std::uniform_int_distribution<int> ux(-5, width + 5), uy(-5, height + 5), ur(1, std::max(2, width / 6));
  for (int i = 0; i < count; ++i) {
    const auto [cx, cy] = drawTwo(ux, uy, rng);
    const auto [aw, ah] = drawTwo(ur, ur, rng);
    const cv::Point c(cx, cy);
    const cv::Size axes(aw, ah);
    const int kind = static_cast<int>(rng() % 3);
    if (kind == 0)
      cv::ellipse(img, c, axes, static_cast<double>(rng() % 180), 0, 360, 255, -1, cv::LINE_8);
    else if (kind == 1)
      cv::rectangle(img, cv::Rect(c, axes), 255, -1);
    else
      cv::ellipse(img, c, axes, 0, 0, 360, 0, -1, cv::LINE_8);
  }
  return img;
}

// Concentric square rings around the centre: ring k has outer half-size 3 + 4k.
inline cv::Mat nestedRings(int width, int height, int rings) {
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(0));
  const cv::Point c(width / 2, height / 2);
  for (int k = rings - 1; k >= 0; --k) {
    const int r = 3 + 4 * k;
    cv::rectangle(img, cv::Rect(c.x - r, c.y - r, 2 * r + 1, 2 * r + 1), 255, -1);
    cv::rectangle(img, cv::Rect(c.x - r + 2, c.y - r + 2, 2 * r - 3, 2 * r - 3), 0, -1);
  }
  return img;
}

// Polyline strokes of a few pixels' width, like handwriting on a page.
// Segments move up to `reach` pixels each way.
inline cv::Mat strokePage(int width, int height, int strokes, unsigned seed, int reach = 25) {
  std::mt19937 rng(seed);
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(0));
  std::uniform_int_distribution<int> ux(0, width - 1), uy(0, height - 1), step(-reach, reach), thick(1, 4);
  for (int i = 0; i < strokes; ++i) {
    const auto [x0, y0] = drawTwo(ux, uy, rng);
    std::vector<cv::Point> pts{cv::Point(x0, y0)};
    for (int k = 0; k < 6; ++k) {
      const auto [dx, dy] = drawTwo(step, step, rng);
      pts.push_back(pts.back() + cv::Point(dx, dy));
    }
    cv::polylines(img, pts, false, 255, thick(rng), cv::LINE_8);
  }
  return img;
}

// Long horizontal borders, where the border walk passes whole runs at once:
// one-row lines across the whole width on the first and last rows and in
// between, two-row bars, wide filled ellipses with holes, and a staircase of
// long steps; the runs cross many 64-pixel words and end at the image edges.
inline cv::Mat horizontalEdges(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(0));
  cv::line(img, {0, 0}, {width - 1, 0}, 255);
  cv::line(img, {0, height - 1}, {width - 1, height - 1}, 255);
  cv::line(img, {width / 5, 3}, {width - 1, 3}, 255);
  cv::rectangle(img, cv::Rect(0, 6, width / 2, 2), 255, -1);
  cv::rectangle(img, cv::Rect(width / 3, 9, width - width / 3, 2), 255, -1);
  std::uniform_int_distribution<int> ux(0, width - 1), uy(14, height - 14), ua(width / 8, width / 2), ub(3, 9);
  for (int i = 0; i < 5; ++i) {
    const auto [cx, cy] = drawTwo(ux, uy, rng);
    const auto [aw, ah] = drawTwo(ua, ub, rng);
    const cv::Point c(cx, cy);
    const cv::Size axes(aw, ah);
    cv::ellipse(img, c, axes, 0, 0, 360, 255, -1);
    cv::ellipse(img, c, cv::Size(axes.width / 2, std::max(1, axes.height / 3)), 0, 0, 360, 0, -1);
  }
  for (int k = 0; k < 6; ++k) cv::rectangle(img, cv::Rect(k * width / 8, height - 12 + k, width / 4, 1), 255, -1);
  return img;
}

// Independent pixels set with probability percent / 100.
inline cv::Mat noise(int width, int height, int percent, unsigned seed) {
  std::mt19937 rng(seed);
  cv::Mat img(height, width, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (static_cast<int>(rng() % 100) < percent) img.at<uchar>(y, x) = 255;
  return img;
}

}  // namespace packedtest
