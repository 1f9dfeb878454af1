// Pixel writes of the packed 1-bit images' polygon drawers (8 pixels a byte,
// leftmost pixel in the most significant bit): one pixel, or a span of one
// row. Drawing only ever sets bits.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>

namespace packedspan {

// Sets pixel x of the row (or bit x from any byte address).
inline void setBit(uchar* row, int64_t x) { row[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7)); }

// Sets pixels x1..x2 (already clipped, x1 <= x2) of one row.
inline void setSpan(uchar* row, int x1, int x2) {
  const int b1 = x1 >> 3, b2 = x2 >> 3;
  const uchar m1 = static_cast<uchar>(0xFF >> (x1 & 7));
  const uchar m2 = static_cast<uchar>(0xFF << (7 - (x2 & 7)));
  if (b1 == b2) {
    row[b1] |= static_cast<uchar>(m1 & m2);
    return;
  }
  row[b1] |= m1;
  if (b2 > b1 + 1) std::memset(row + b1 + 1, 0xFF, static_cast<size_t>(b2 - b1 - 1));
  row[b2] |= m2;
}

}  // namespace packedspan
