// The start of a segment shared by the segment drawers: the refusals of a
// segment's points and their log lines, and the points laid out or copied
// into the scratch buffer (the rest is inline in segmentstart.h).
#include "segmentstart.h"

#include "bresenham.h"

namespace drawline_detail {

int refusedPointCount(const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  if (!fits16(p1->x) || !fits16(p1->y) || !fits16(p2->x) || !fits16(p2->y)) {
    LOG_FIRST_N(ERROR, 3) << "segment end outside the 16-bit range " << p1->x << "," << p1->y << " " << p2->x << ","
                          << p2->y;
    return 0;
  }
  if (bresenham::pointCount(p1->x, p1->y, p2->x, p2->y) > maxPointSizeBetween2Points) {
    int n = 0;
    getLinePoints(p1->x, p1->y, p2->x, p2->y, nullptr, &n);  // logs the refusal
    return 0;
  }
  return static_cast<int>(bresenham::pointCount(p1->x, p1->y, p2->x, p2->y));
}

int layOutLine(const PointInfo2Draw* p1, const PointInfo2Draw* p2, kelvoPoint* scratch) {
  if (!fits16(p1->x) || !fits16(p1->y) || !fits16(p2->x) || !fits16(p2->y)) {
    segmentPointCount(p1, p2);  // logs the refusal
    return 0;
  }
  int n = 0;
  if (scratch == nullptr || bresenham::pointCount(p1->x, p1->y, p2->x, p2->y) > maxPointSizeBetween2Points) {
    getLinePoints(p1->x, p1->y, p2->x, p2->y, scratch, &n);  // logs the refusal
    return n;
  }
  // getLinePoints' walk, here without its checks made above.
  bresenham::layOut16(p1->x, p1->y, p2->x, p2->y, scratch);
  return static_cast<int>(bresenham::pointCount(p1->x, p1->y, p2->x, p2->y));
}

int copySegmentPoints(const DRAW_PARA& para, kelvoPoint* scratch) {
  int n = 0;
  for (const cv::Point& p : para.segmentLinePoints) {
    if (n >= maxPointSizeBetween2Points) break;
    if (!fits16(p.x) || !fits16(p.y)) {
      LOG_FIRST_N(ERROR, 3) << "segment point outside the 16-bit range " << p.x << "," << p.y;
      continue;
    }
    scratch[n].x = static_cast<int16_t>(p.x);
    scratch[n].y = static_cast<int16_t>(p.y);
    ++n;
  }
  return n;
}

}  // namespace drawline_detail
