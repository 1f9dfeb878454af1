// Shared inside the width-model unit: the pressure threshold tables and the
// walk over the widths a table row reaches. The table lookup with hysteresis
// (getPressureMapWidth) is defined alone in linewidth_pressuremap.cpp, so that
// a library building these sources can bring its own variant of it.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "draw_line/drawline.h"
#include "draw_line/linewidth.h"

namespace linewidth_detail {

// out[0 .. count) = value, four at a time: a run of points drawn at one width.
inline void fillWidths(float* out, size_t count, float value) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 four = _mm_set1_ps(value);
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(out + i, four);
#endif
  for (; i < count; ++i) out[i] = value;
}

struct PressureTable {
  uint16_t rows[PRESSURE_TABLE_ROWS][PRESSURE_TABLE_ENTRIES];
  uint16_t lastWidth;
  // The reached widths of each built row in increasing order (ReachedWidths
  // below), listed at the row's first lookup: a built row never changes, so
  // a lookup walks the few widths instead of the whole row. Zeroed with the
  // table (nothing listed).
  uint8_t listed[PRESSURE_TABLE_ROWS];
  uint8_t reachedCount[PRESSURE_TABLE_ROWS];
  uint8_t reached[PRESSURE_TABLE_ROWS][PRESSURE_TABLE_ROWS];
};

// The table of a digitiser type: 26, 2, and every other type.
PressureTable& pressureTableFor(WalcomEmrType emr);

// Widths of a built row that the model reaches: the width at pressure 0 (the
// first entry followed by a set entry) and every later width whose entry holds
// a pressure below 4096. A width the model jumps over holds 4096, or 0 when the
// jump was wider than two. Widths stay below 202, so the row's end flag in
// entry 203 never counts as a width's entry.
class ReachedWidths {
 public:
  explicit ReachedWidths(const uint16_t* row) : row_(row) {
    while (first_ < kLastWidth && row_[first_ + 1] == 0) ++first_;
  }
  bool reached(int k) const {
    return k >= first_ && k <= kLastWidth && row_[k] < KELVO_PRESSURE_LEVEL && (row_[k] > 0 || k == first_);
  }

 private:
  static constexpr int kLastWidth = PRESSURE_TABLE_ROWS - 1;
  const uint16_t* row_;
  int first_ = 0;
};

// The lookup of getPressureMapWidth for a pressure below 4096, shared by
// the builds of it: 202 for a line width above 201, else the reached width
// whose pressure interval holds the pressure, with hysteresis against the
// table's last width unless noHysteresis.
// Local to the library that builds it: its lookups call it directly.
[[gnu::visibility("hidden")]] uint16_t pressureMapWidthInRange(bool noHysteresis, WalcomEmrType emr,
                                                               LineWidthType preset, uint16_t pressure,
                                                               uint8_t lineWidth);

// get_line_width of the pressure pens (1, 2 and 6): the table lookup at the
// segment's mean pressure (a mean outside 16 bits held out of range, not
// wrapped) for the width plus 3 held to a byte. Inline for the segment
// drawers, which know their pen.
inline int pressurePenWidth(bool first, int width, const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  const int64_t mean = (static_cast<int64_t>(p1->pressure) + p2->pressure) / 2;
  const uint16_t pressure = mean < 0 || mean > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(mean);
  const int base = std::min(std::max(width + 3, 0), 255);
  return getPressureMapWidth(first, p2->walcomEmrType, 0, pressure, static_cast<uint8_t>(base));
}

}  // namespace linewidth_detail
