// Width of the nib model at a pressure through the threshold tables, with
// hysteresis against the width returned last.
#include "draw_line/linewidth.h"

#include <algorithm>

#include "linewidth_internal.h"
#include "tools/ulog.h"

using linewidth_detail::PressureTable;
using linewidth_detail::ReachedWidths;

uint16_t getPressureMapWidth(bool noHysteresis, WalcomEmrType emr, LineWidthType preset, uint16_t pressure,
                             uint8_t lineWidth) {
  if (pressure >= KELVO_PRESSURE_LEVEL) {
    LOG_FIRST_N(ERROR, 1000) << "pressure>KELVO_PRESSURE_LEVEL, return line_width " << static_cast<int>(lineWidth);
    return lineWidth;
  }
  if (lineWidth > 201) return 202;
  PressureTable& table = linewidth_detail::pressureTableFor(emr);
  int width = lineWidth;
  initArray(table.rows, emr, preset, width);
  const uint16_t* row = table.rows[lineWidth];

  // The reached width whose pressure interval holds the pressure.
  const ReachedWidths widths(row);
  int k = -1, next = -1;
  for (int j = 0; j < PRESSURE_TABLE_ROWS; ++j) {
    if (!widths.reached(j)) continue;
    const int n = widths.next(j);
    if (row[j] <= pressure && pressure < row[n]) {
      k = j;
      next = n;
      break;
    }
    j = n - 1;
  }
  if (k < 0) {
    LOG(INFO) << " error, cannot find width/ something wrong. please check.  ";
    LOG(INFO) << "pressure " << pressure << " line width " << static_cast<int>(lineWidth);
    return 2;
  }
  const int last = table.lastWidth;
  const bool rising = last < k && last == widths.previous(k);
  const bool falling = last > k && last == next;
  if (noHysteresis || !(rising || falling)) {
    table.lastWidth = static_cast<uint16_t>(k);
    return static_cast<uint16_t>(k);
  }
  const int g = std::min((row[next] - row[k]) / 3, 15);
  if ((rising && pressure - row[k] < g) || (falling && row[next] - pressure < g)) {
    return static_cast<uint16_t>(last);
  }
  table.lastWidth = static_cast<uint16_t>(k);
  return static_cast<uint16_t>(k);
}
