/*
 * Finds the smallest rectangle holding the pixels that differ from the upper-left pixel, which
 * serves as the background whatever its value. The entry function picks a scan by pixel size, the
 * scan feeds a Bounds from top to bottom, and the inclusive bounds become a rectangle. An image of
 * one uniform value gives the whole image.
 */
#include "tools/getNon0Area.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "tools/ulog.h"

namespace {

struct Bounds {
  int minX, minY, maxX, maxY;
  bool found = false;

  // Row `y` differs from the background, leftmost at `first`, rightmost at `last`.
  void addRun(int y, int first, int last) {
    // Rows must arrive from top to bottom: the first call fixes minY and the latest one sets maxY.
    if (!found) minY = y;
    found = true;
    maxY = y;
    if (first < minX) minX = first;
    if (last > maxX) maxX = last;
  }
};

// Scans rows for pixels of type T that differ from the upper-left pixel.
template <typename T>
Bounds scanPixels(const cv::Mat& image) {
  Bounds b{image.cols, image.rows, -1, -1};
  T background;
  // Copying the bytes puts no demand on the row's alignment and makes the comparison bitwise,
  // whatever the channel type.
  std::memcpy(&background, image.ptr(0), sizeof(T));
  const int cols = image.cols;
  for (int y = 0; y < image.rows; ++y) {
    const unsigned char* row = image.ptr(y);
    auto at = [row](int x) {
      T v;
      std::memcpy(&v, row + static_cast<size_t>(x) * sizeof(T), sizeof(T));
      return v;
    };
    int first = 0;
    while (first < cols && at(first) == background) ++first;
    if (first == cols) continue;
    // The pixel at `first` differs, so the backward walk ends there at the latest. Pixels between
    // the two stops are not compared.
    int last = cols - 1;
    while (last > first && at(last) == background) --last;
    b.addRun(y, first, last);
  }
  return b;
}

// Pixels of any other size, compared byte for byte.
Bounds scanBytes(const cv::Mat& image) {
  Bounds b{image.cols, image.rows, -1, -1};
  const size_t size = image.elemSize();
  const unsigned char* background = image.ptr(0);
  for (int y = 0; y < image.rows; ++y) {
    const unsigned char* row = image.ptr(y);
    for (int x = 0; x < image.cols; ++x) {
      if (std::memcmp(row + x * size, background, size) != 0) b.addRun(y, x, x);
    }
  }
  return b;
}

}  // namespace

cv::Rect getMatNone0Area(const cv::Mat& image) {
  if (image.data == nullptr || image.empty()) {
    ulog(ULOG_ERROR, "empty src, please check. return cv::Rect(0,0,10,10);");
    return cv::Rect(0, 0, 10, 10);
  }
  const cv::Rect whole(0, 0, image.cols, image.rows);
  if (image.channels() != 1 && image.channels() != 4) {
    ulog(ULOG_ERROR, "bad image channels ");
    LOG(ERROR) << "bad image channels ";
    return whole;
  }
  try {
    Bounds b;
    switch (image.elemSize()) {
      case 1:
        b = scanPixels<uint8_t>(image);
        break;
      case 2:
        b = scanPixels<uint16_t>(image);
        break;
      case 4:
        b = scanPixels<uint32_t>(image);
        break;
      case 8:
        b = scanPixels<uint64_t>(image);
        break;
      default:
        // Four channels of 32 or 64 bits make pixels of 16 or 32 bytes, which no integer type
        // above covers.
        b = scanBytes(image);
        break;
    }
    // Both ends belong to the rectangle, so columns 2 to 5 give width 4.
    cv::Rect rect = b.found ? cv::Rect(b.minX, b.minY, b.maxX - b.minX + 1, b.maxY - b.minY + 1) : whole;
    ulog(ULOG_INFO, "rect  is %d, %d ,%d, %d ", rect.x, rect.y, rect.width, rect.height);
    return rect;
  } catch (...) {
    LOG(ERROR) << " a bug faced ";
    return whole;
  }
}
