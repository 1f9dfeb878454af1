// The collectors' output in the drawing context: a dot added point by point
// and the stroke's ink box (the segment's dots are placed inline, in
// dotlists.h).
#include "dotlists.h"

#include "draw_line/cimage.h"
#include "draw_line/renderimage.h"

namespace drawline_detail {

void addDot(DRAW_PARA& para, const kelvoPoint& p, int width, bool overwrite) {
  if (!para.dotPoints.empty() && para.dotPoints.back().x == p.x && para.dotPoints.back().y == p.y) {
    if (overwrite) para.dotWidths.back() = static_cast<float>(width);
  } else {
    para.dotPoints.push_back(p);
    para.dotWidths.push_back(static_cast<float>(width));
  }
  para.maxDotWidth = std::max(para.maxDotWidth, width);
}

void noteInk(DRAW_PARA& para, const CIMAGE* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (target == nullptr) return;
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, static_cast<int64_t>(target->width) - 1);
  y1 = std::min<int64_t>(y1, static_cast<int64_t>(target->height) - 1);
  if (x1 < x0 || y1 < y0) return;
  para.strokeInk = uniteRects(para.strokeInk, cv::Rect(static_cast<int>(x0), static_cast<int>(y0),
                                                       static_cast<int>(x1 - x0 + 1), static_cast<int>(y1 - y0 + 1)));
}

void noteSubpixelInk(DRAW_PARA& para, const CIMAGE* target, cv::Point c, int r) {
  const int64_t x = c.x, y = c.y;
  noteInk(para, target, (x - r) >> 3, y - r, (x + r) >> 3, y + r);
}

}  // namespace drawline_detail
