// Bresenham's walk over the integer points of a segment, shared by the point
// helpers and the segment drawers.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace bresenham {

// max(|dx|, |dy|) + 1, in 64 bits.
inline int64_t pointCount(int x0, int y0, int x1, int y1) {
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
  return (dx > dy ? dx : dy) + 1;
}

// Calls emit(x, y) for every point from (x0, y0) to (x1, y1), both ends
// included. The major axis is x unless |dy| > |dx|; the error term starts at
// 2 min - max, and the minor coordinate moves when it is 0 or more before a step.
template <typename Emit>
void walk(int x0, int y0, int x1, int y1, Emit&& emit) {
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  const bool alongX = !(dy > dx);
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  int64_t err = 2 * minor - major;
  int64_t x = x0, y = y0;
  emit(static_cast<int>(x), static_cast<int>(y));
  for (int64_t i = 0; i < major; ++i) {
    if (err >= 0) {
      if (alongX) {
        y += sy;
      } else {
        x += sx;
      }
      err += 2 * minor - 2 * major;
    } else {
      err += 2 * minor;
    }
    if (alongX) {
      x += sx;
    } else {
      y += sy;
    }
    emit(static_cast<int>(x), static_cast<int>(y));
  }
}

// walk for ends within the 16-bit range: the same points in 32-bit
// arithmetic (no term can overflow), with one loop per major axis.
template <typename Emit>
void walk16(int x0, int y0, int x1, int y1, Emit&& emit) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int x = x0, y = y0;
  emit(x, y);
  // major: the coordinate that moves every step, by sMajor over dMajor steps.
  auto steps = [&](int& major, int sMajor, int dMajor, int& minor, int sMinor, int dMinor) {
    for (int i = 0, err = 2 * dMinor - dMajor; i < dMajor; ++i) {
      if (err >= 0) {
        minor += sMinor;
        err += 2 * dMinor - 2 * dMajor;
      } else {
        err += 2 * dMinor;
      }
      major += sMajor;
      emit(x, y);
    }
  };
  if (!(dy > dx)) {
    steps(x, sx, dx, y, sy, dy);
  } else {
    steps(y, sy, dy, x, sx, dx);
  }
}

}  // namespace bresenham
