// Helpers shared by the selection, fill and eraser sources of the stroke
// editing unit.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

namespace pointsrect {

// Inside a selection or eraser area, and the value of positions outside the image.
constexpr unsigned char kSelectedValue = 254;
constexpr unsigned char kOutsideValue = 255;
// A percentage above kMaxPercent is taken as kDefaultPercent.
constexpr double kMaxPercent = 0.99;
constexpr double kDefaultPercent = 0.95;

inline double checkedPercent(double percent) {
  if (!(percent <= kMaxPercent)) {
    LOG(ERROR) << "percent>0.99 fix to 0.95";
    return kDefaultPercent;
  }
  return percent;
}

// Processor time since start, in milliseconds.
inline double elapsedMs(std::clock_t start) {
  return static_cast<double>(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

inline bool isFiveStar(const TrailContainer& t) { return t.rrd.predictName == "fiveStarsSignal"; }

// The rectangle clipped to 0..width by 0..height; (0, 0, 0, 0) when empty.
inline cv::Rect clipRect(const cv::Rect& r, int width, int height) {
  const int64_t x0 = std::max<int64_t>(r.x, 0);
  const int64_t y0 = std::max<int64_t>(r.y, 0);
  const int64_t w = std::min<int64_t>(static_cast<int64_t>(r.x) + r.width, width) - x0;
  const int64_t h = std::min<int64_t>(static_cast<int64_t>(r.y) + r.height, height) - y0;
  if (w < 1 || h < 1) return cv::Rect(0, 0, 0, 0);
  return cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h));
}

// The stroke's inclusive rectangle as (x, y, width, height), in 64 bits so
// that extreme corners cannot overflow.
struct WideRect {
  int64_t x0, y0, x1, y1;  // x1, y1 exclusive
};
inline WideRect trailRect(const TrailContainer& t) {
  return {t.rrd.upLeftPointX, t.rrd.upLeftPointY, static_cast<int64_t>(t.rrd.downRightPointX) + 1,
          static_cast<int64_t>(t.rrd.downRightPointY) + 1};
}

// Whether the stroke's inclusive rectangle overlaps r.
inline bool rectangleOverlaps(const TrailContainer& t, const cv::Rect& r) {
  const WideRect s = trailRect(t);
  const int64_t x0 = std::max<int64_t>(s.x0, r.x);
  const int64_t y0 = std::max<int64_t>(s.y0, r.y);
  const int64_t x1 = std::min<int64_t>(s.x1, static_cast<int64_t>(r.x) + r.width);
  const int64_t y1 = std::min<int64_t>(s.y1, static_cast<int64_t>(r.y) + r.height);
  return x1 - x0 >= 1 && y1 - y0 >= 1;
}

struct CImageDeleter {
  void operator()(CIMAGE* image) const { kelvoDestroyImage(image); }
};

// Whether work images may be made at the page size a stroke record carries
// (m_redrawWidth x m_redrawHeight, read from a file or a peer): no side
// longer than any page image's. Else it is logged, naming the record's role
// and what the call then leaves undone. Sizes without pixels are refused
// where the images are made.
inline bool recordPageSizeHeld(const TrailContainer& record, const char* role, const char* outcome) {
  if (pageSidesHeld(record.m_redrawWidth, record.m_redrawHeight)) return true;
  LOG(ERROR) << role << " page size " << record.m_redrawWidth << " x " << record.m_redrawHeight
             << " is larger than any page, " << outcome;
  return false;
}

// The erasers' form: an eraser refused so erases nothing.
inline bool eraserPageSizeHeld(const TrailContainer& eraser) {
  return recordPageSizeHeld(eraser, "eraser", "nothing erased");
}

// Titles, links, pictures and text that cannot be erased.
inline bool isProtectedKind(const TrailContainer& t) {
  return isTitleTrail(t) || isLinkTrail(t) || t.m_trailType == 2000000 || isTextTrailCannotErased(t);
}

}  // namespace pointsrect
