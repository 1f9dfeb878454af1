/*
 * Turns the non-white pixels of a one-byte-per-pixel image into row runs, and paints such runs
 * back in a stroke's colour. A run list holds the row number and then pairs of inclusive start and
 * end columns, so its length is odd; compressData appends these lists to the trail and
 * unCompressData reads the same layout.
 */
#include "tools/compressData.h"

#include <algorithm>
#include <cstdint>

#include "draw_line/cimage.h"
#include "tools/ulog.h"

namespace {

constexpr unsigned char WHITE = 255;

// Colours painted only over lighter pixels (the marker colours).
bool paintsOnlyLighter(int colour) { return colour == 49 || colour == 81; }

}  // namespace

// Rows are added to m_compressRows without clearing it, so two calls on one trail store the rows
// twice. A region that misses the image adds nothing and still yields true.
bool compressData(const CIMAGE* image, TrailContainer& trail, const cv::Rect* region, COMPRESS_TYPE type) {
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "bad cimage";
    return false;
  }
  if (type != COMPRESS_TYPE_RUN_LIST) {
    LOG(ERROR) << "bad compress type " << static_cast<int>(type);
    return false;
  }
  // The region is clipped to the image so that no byte outside it is read.
  const cv::Rect whole(0, 0, std::max<int>(image->width, 0), std::max<int>(image->height, 0));
  const cv::Rect area = region != nullptr ? (*region & whole) : whole;
  if (area.width <= 0 || area.height <= 0) return true;

  const int x0 = area.x;
  const int x1 = area.x + area.width;  // exclusive
  std::vector<int16_t> runs;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const unsigned char* row = image->p + static_cast<ptrdiff_t>(y) * image->widthStep;
    runs.clear();
    runs.push_back(static_cast<int16_t>(y));
    int x = x0;
    while (x < x1) {
      while (x < x1 && row[x] == WHITE) ++x;
      if (x == x1) break;
      int start = x;
      while (x < x1 && row[x] != WHITE) ++x;
      // With columns 3 to 5 and column 9 non-white on row 7, the list becomes 7, 3, 5, 9, 9.
      runs.push_back(static_cast<int16_t>(start));
      runs.push_back(static_cast<int16_t>(x - 1));
    }
    if (runs.size() >= 3) trail.m_compressRows.push_back(runs);
  }
  return true;
}

int unCompressData(CIMAGE* image, const TrailContainer& trail, COMPRESS_TYPE type) {
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "bad cimage";
    return 0;
  }
  const int width = image->width;
  const int height = image->height;
  const int colour = trail.penColor;
  const unsigned char paint = static_cast<unsigned char>(colour);
  const bool onlyLighter = paintsOnlyLighter(colour);
  for (const auto& list : trail.m_compressRows) {
    // A row number plus whole pairs has an odd length; an even list is skipped and the others are
    // still painted.
    if (list.size() % 2 == 0) {
      // Each colour branch keeps its own count of the first ten lines.
      if (onlyLighter) {
        LOG_FIRST_N(ERROR, 10) << "bad size";
      } else {
        LOG_FIRST_N(ERROR, 10) << "bad size";
      }
      continue;
    }
    const int y = list[0];
    if (y < 0 || y >= height) continue;
    unsigned char* row = image->p + static_cast<ptrdiff_t>(y) * image->widthStep;
    for (size_t i = 1; i + 1 < list.size(); i += 2) {
      const int first = std::max<int>(list[i], 0);
      const int last = std::min<int>(list[i + 1], width - 1);
      for (int x = first; x <= last; ++x) {
        // With paint 49, a pixel of 200 becomes 49 while a pixel of 0 stays.
        if (!onlyLighter || row[x] > paint) row[x] = paint;
      }
    }
  }
  return 0;
}
