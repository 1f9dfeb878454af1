// The direct quadrilateral fill (draw_line/packedquadfill.h).
#include "draw_line/packedquadfill.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "packedrunwriter.h"

bool fillPackedQuad(cv::Mat& image, const cv::Point q[4]) {
  if (image.type() != CV_8UC1 || image.empty() || image.step[0] > static_cast<size_t>(INT_MAX / 8)) return false;
  const int width = 8 * image.cols;
  int turn = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point a = q[i], b = q[(i + 1) & 3], c = q[(i + 2) & 3];
    if (static_cast<unsigned>(a.x) >= static_cast<unsigned>(width) ||
        static_cast<unsigned>(a.y) >= static_cast<unsigned>(image.rows))
      return false;
    const int64_t cross = int64_t{b.x - a.x} * (c.y - b.y) - int64_t{b.y - a.y} * (c.x - b.x);
    const int sign = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    // Four turns the same way: a convex quadrilateral, two sides on a row.
    if (sign == 0 || (turn != 0 && sign != turn)) return false;
    turn = sign;
  }
  uint8_t* const data = image.data;
  const size_t step = image.step[0];
  const int cols = image.cols;
  // The sides, each from its end before: 8-connected lines walked from the
  // left end as the contour filler's line iterator walks them (the error
  // starts at major - 2 minor; a step moves the minor axis too while it is
  // below 0), in bit addresses.
  const int64_t rowBits = 8 * static_cast<int64_t>(step);
  for (int i = 0; i < 4; ++i) {
    cv::Point a = q[(i + 3) & 3], b = q[i];
    if (b.x < a.x) std::swap(a, b);
    int major = b.x - a.x, minor = b.y - a.y;
    int64_t alongMajor = 1, alongMinor = rowBits;
    if (minor < 0) {
      minor = -minor;
      alongMinor = -rowBits;
    }
    if (minor > major) {
      std::swap(major, minor);
      std::swap(alongMajor, alongMinor);
    }
    int64_t bit = a.y * rowBits + a.x;
    for (int k = 0, err = major - 2 * minor; k <= major; ++k) {
      data[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
      if (err < 0) {
        err += 2 * major - 2 * minor;
        bit += alongMajor + alongMinor;
      } else {
        err -= 2 * minor;
        bit += alongMajor;
      }
    }
  }
  // The corners from the top one round either way: the left and the right
  // chain of sides down to the bottom corner.
  int top = 0, bottom = 0;
  for (int i = 1; i < 4; ++i) {
    if (q[i].y < q[top].y) top = i;
    if (q[i].y >= q[bottom].y) bottom = i;
  }
  if (q[top].y == q[bottom].y) return true;
  // A side from corner `from` down to the next corner of its chain (dir):
  // x in 16.16 at its top row, its step a row, and the row it ends above.
  struct Side {
    int corner, dir, endRow = 0;
    int64_t x = 0, dx = 0;
  };
  auto next = [&](Side& s, int row) {
    // The chain's next side that reaches below `row` (flat sides fill no row).
    int from = s.corner, to = (from + s.dir) & 3;
    while (q[to].y <= row) {
      from = to;
      to = (from + s.dir) & 3;
    }
    s.corner = to;
    s.endRow = q[to].y;
    s.x = int64_t{q[from].x} * 65536;
    s.dx = (int64_t{q[to].x - q[from].x} * 65536) / (q[to].y - q[from].y);
    // Started at its own top row: advanced to `row` where it starts above it.
    s.x += (row - q[from].y) * s.dx;
  };
  Side a{top, 1}, b{top, 3};
  const int y0 = q[top].y, y1 = q[bottom].y;
  next(a, y0);
  next(b, y0);
  for (int y = y0; y < y1; ++y) {
    if (y == a.endRow) next(a, y);
    if (y == b.endRow) next(b, y);
    const int64_t lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    const int x1 = static_cast<int>((lo + 65535) >> 16), x2 = static_cast<int>(hi >> 16);
    if (x1 <= x2) orRun(data + static_cast<size_t>(y) * step, cols, x1, x2 + 1);
    a.x += a.dx;
    b.x += b.dx;
  }
  return true;
}
