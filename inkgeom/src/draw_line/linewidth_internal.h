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
#include <cstdlib>

#include "draw_line/linewidth.h"
#include "draw_line/segmentrecords.h"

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

// getPressureMapWidth, whose every build looks a pressure below 4096 up the
// same way: such a pressure goes to the lookup directly, any other to the
// build's own log line.
[[gnu::always_inline]] inline uint16_t pressureMapWidth(bool noHysteresis, WalcomEmrType emr, LineWidthType preset,
                                                        uint16_t pressure, uint8_t lineWidth) {
  if (pressure < KELVO_PRESSURE_LEVEL) return pressureMapWidthInRange(noHysteresis, emr, preset, pressure, lineWidth);
  return getPressureMapWidth(noHysteresis, emr, preset, pressure, lineWidth);
}

// A listed row's slot of a pressure: the first reached width whose pressure
// interval holds it, the next reached width (or the row's end), the reached
// width before (or -1), and whether the hysteresis holds the last width
// there when the pressure rises from that one before or falls from that next
// one. 0: no width holds the pressure.
namespace slot {
constexpr uint32_t kFound = 1u << 26, kHoldRising = 1u << 24, kHoldFalling = 1u << 25;
inline int width(uint32_t e) { return static_cast<int>(e & 0xFF); }
inline int next(uint32_t e) { return static_cast<int>((e >> 8) & 0xFF); }
inline int before(uint32_t e) { return static_cast<int>((e >> 16) & 0xFF) - 1; }
}  // namespace slot

// A listed row of a table, for the lookups of one digitiser type and line
// width in a row (a stroke's segments): its slots and the table's last
// width, taken once. A row stays as it is until the tables are reset.
struct PressureRow {
  const uint32_t* slots = nullptr;  // null: not listed (yet)
  uint16_t* lastWidth = nullptr;
};

// The row of the lookups for a line width below 202 once listed; an empty
// row otherwise (the lookup lists it).
[[gnu::visibility("hidden")]] PressureRow listedPressureRow(WalcomEmrType emr, uint8_t lineWidth);

// pressureMapWidth(noHysteresis, emr, preset, pressure, lineWidth) through
// the row of emr and lineWidth, taken with listedPressureRow: a pressure
// that the row's slots hold is looked up here, any other (or an empty row)
// the whole way.
[[gnu::always_inline]] inline uint16_t rowWidth(const PressureRow& row, bool noHysteresis, WalcomEmrType emr,
                                                LineWidthType preset, uint16_t pressure, uint8_t lineWidth) {
  const uint32_t e = row.slots != nullptr && pressure < KELVO_PRESSURE_LEVEL ? row.slots[pressure] : 0;
  if (!(e & slot::kFound)) return pressureMapWidth(noHysteresis, emr, preset, pressure, lineWidth);
  const int k = slot::width(e);
  const int last = *row.lastWidth;
  if (!noHysteresis && ((last < k && last == slot::before(e) && (e & slot::kHoldRising)) ||
                        (last > k && last == slot::next(e) && (e & slot::kHoldFalling))))
    return static_cast<uint16_t>(last);
  *row.lastWidth = static_cast<uint16_t>(k);
  return static_cast<uint16_t>(k);
}

// The mean pressure of a segment as a 16-bit reading, a mean outside 16 bits
// held out of range, not wrapped.
inline uint16_t segmentPressure(const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  const int64_t mean = (static_cast<int64_t>(p1->pressure) + p2->pressure) / 2;
  return mean < 0 || mean > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(mean);
}

// The line width of the pressure pens' lookup for a tip width: the width
// plus 3 held to a byte.
inline uint8_t pressureLineWidth(int width) { return static_cast<uint8_t>(std::min(std::max(width + 3, 0), 255)); }

// get_line_width of the pressure pens (1, 2 and 6): the table lookup at the
// segment's mean pressure for the width's line width. Inline for the segment
// drawers, which know their pen.
inline int pressurePenWidth(bool first, int width, const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  return pressureMapWidth(first, p2->walcomEmrType, 0, segmentPressure(p1, p2), pressureLineWidth(width));
}

// The speed pen's width state: the width it holds, the point it last
// changed at, and the segments since.
struct SpeedState {
  int lastWidth = 1;
  cv::Point reference{0, 0};
  int counter = 0;
};
[[gnu::visibility("hidden")]] extern SpeedState g_speed;

// The speed pen's log line of a segment's two widths.
[[gnu::visibility("hidden"), gnu::noinline]] void logSpeedWidths(int pressWidth, int speedWidth);

// The speed pen's two widths of a segment, for a width of 1 .. 202, a
// pressure sum of any 64-bit value and ends within 16 bits, in int: the width
// times the held pressure stays below 2^20 and not negative, the distance term
// below 2^25. pressWidth: width * c / (top - 200) rounded half up, c the mean
// pressure held to 200 .. top (1600 for digitiser type 26, else 3400), as
// getSpeedMapWidth rounds it; speedWidth: (the city-block distance less 2, at
// least 0) * (width - 1) / 4 + 1.
inline void speedWidths(int width, int64_t pressureSum, bool type26, int dist, int& pressWidth, int& speedWidth) {
  const int c =
      pressureSum < 400 ? 200 : static_cast<int>(std::min<int64_t>(pressureSum / 2, type26 ? 1600 : 3400));
  const int a = width * c;
  pressWidth = (type26 ? (2 * a + 1400) / 2800 : (2 * a + 3200) / 6400) + 1;
  speedWidth = (std::max(dist, 2) - 2) * (width - 1) / 4 + 1;
}

// The speed pen's held width after a later segment from p1 whose two widths
// are given (getSpeedMapWidth's steps after them): every fifth segment logs
// them and steps the held width by 1 toward pressWidth - speedWidth + 1, if
// p1 lies more than 5 from where it last stepped.
inline int holdSpeedWidth(SpeedState& g, int width, int pressWidth, int speedWidth, const PointInfo2Draw* p1) {
  if (g.counter < 5) {
    ++g.counter;
  } else {
    logSpeedWidths(pressWidth, speedWidth);
    const int64_t fromReference = std::llabs(static_cast<int64_t>(p1->x) - g.reference.x) +
                                  std::llabs(static_cast<int64_t>(p1->y) - g.reference.y);
    const int64_t r = static_cast<int64_t>(pressWidth) - speedWidth - g.lastWidth + 1;
    if (fromReference > 5 && r != 0) {
      g.lastWidth += r > 0 ? 1 : -1;
      g.reference = cv::Point(p1->x, p1->y);
      g.counter = 0;
    }
  }
  const int result = g.lastWidth < 2 ? 2 : std::min(g.lastWidth, width);
  g.lastWidth = result;
  return result;
}

// getSpeedMapWidth(false, width, p1, p2, 0) for a width of 1 .. 202 and
// ends within 16 bits.
inline int speedSegmentWidth(int width, const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  int pressWidth, speedWidth;
  speedWidths(width, static_cast<int64_t>(p1->pressure) + p2->pressure, p2->walcomEmrType == 26,
              std::abs(p1->x - p2->x) + std::abs(p1->y - p2->y), pressWidth, speedWidth);
  return holdSpeedWidth(g_speed, width, pressWidth, speedWidth, p1);
}

}  // namespace linewidth_detail
