// Discs wider than the ring tables: their rows by the disc rule, and their
// bits set into a packed target.
#include "widedisc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw_line/pentip.h"

namespace drawline_detail {

namespace {

// ORs the bits a .. b of a packed row (`columns` bits); with the pencil's
// grain, only where it passes: `grain`'s window for the row's byte 0 is that
// of texture index grainBase (mod kGrainIndices).
void orBitSpan(unsigned char* row, int64_t a, int64_t b, int64_t columns, const GrainRuns* grain, int64_t grainBase) {
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, columns - 1);
  if (a > b) return;
  const int64_t first = a >> 3, last = b >> 3;
  const unsigned char* g = nullptr;
  if (grain != nullptr) {
    // The window of the span's first byte, whose left block has texture
    // index grainBase + 74 first; a span of a disc (102 bytes at most) fits.
    int64_t index = (grainBase + kGrainByteStep * first) % kGrainIndices;
    if (index < 0) index += kGrainIndices;
    g = grain->window(static_cast<int>(index));
  }
  for (int64_t byte = first; byte <= last; ++byte) {
    unsigned mask = 0xFF;
    if (byte == first) mask &= 0xFFu >> (a & 7);
    if (byte == last) mask &= 0xFFu << (7 - (b & 7));
    if (g != nullptr) mask &= g[byte - first];
    row[byte] |= static_cast<unsigned char>(mask);
  }
}

// The bits dx = left .. right of disc k in row dy (left > right when none).
void discRow(int k, int dy, int& left, int& right) {
  left = 1;
  right = 0;
  if (k <= 0) return;
  const bool even = k % 2 == 0;
  // Odd: (2 dx)^2 + (2 dy)^2 <= k^2; even: (2 dx - 1)^2 + (2 dy - 1)^2 <= k^2.
  const int64_t across = even ? 2LL * dy - 1 : 2LL * dy;
  const int64_t room = static_cast<int64_t>(k) * k - across * across;
  if (room < 0) return;
  int64_t u = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
  while (u * u > room) --u;
  while ((u + 1) * (u + 1) <= room) ++u;
  if (even) {
    const int64_t odd = u % 2 == 1 ? u : u - 1;  // |2 dx - 1| is odd
    if (odd < 0) return;
    left = static_cast<int>((1 - odd) / 2);
    right = static_cast<int>((1 + odd) / 2);
  } else {
    right = static_cast<int>(u / 2);
    left = -right;
  }
}

}  // namespace

WideDisc wideDisc(int k) {
  WideDisc d;
  d.top = -(k / 2) - 1;
  for (int dy = d.top; dy <= k / 2 + 1; ++dy) {
    int left = 0, right = 0;
    discRow(k, dy, left, right);
    d.rows.emplace_back(left, right);
  }
  return d;
}

void stampWideDisc(CIMAGE* packed, const WideDisc& d, int cx, int cy, bool previous, int px, int py,
                   const GrainRuns* grain) {
  if (packed->p == nullptr || packed->depth != 1) return;
  const int64_t columns = 8LL * packed->width, rows = packed->height, count = static_cast<int64_t>(d.rows.size());
  for (int64_t i = 0; i < count; ++i) {
    const std::pair<int, int>& s = d.rows[static_cast<size_t>(i)];
    const int64_t y = static_cast<int64_t>(cy) + d.top + i;
    if (s.first > s.second || y < 0 || y >= rows) continue;
    unsigned char* row = packed->p + y * packed->widthStep;
    const int64_t base = static_cast<int64_t>(g_pencilSeed) + (y >> 2);
    const int64_t a = static_cast<int64_t>(cx) + s.first, b = static_cast<int64_t>(cx) + s.second;
    const int64_t j = y - py - d.top;  // the previous disc's row here
    const std::pair<int, int>* before = previous && j >= 0 && j < count ? &d.rows[static_cast<size_t>(j)] : nullptr;
    if (before == nullptr || before->first > before->second) {
      orBitSpan(row, a, b, columns, grain, base);
      continue;
    }
    const int64_t oa = static_cast<int64_t>(px) + before->first, ob = static_cast<int64_t>(px) + before->second;
    orBitSpan(row, a, std::min(b, oa - 1), columns, grain, base);
    orBitSpan(row, std::max(a, ob + 1), b, columns, grain, base);
  }
}

}  // namespace drawline_detail
