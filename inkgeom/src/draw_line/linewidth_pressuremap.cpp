// Width of the nib model at a pressure through the threshold tables, with
// hysteresis against the width returned last.
#include "draw_line/linewidth.h"

#include "linewidth_internal.h"
#include "tools/ulog.h"

uint16_t getPressureMapWidth(bool noHysteresis, WalcomEmrType emr, LineWidthType preset, uint16_t pressure,
                             uint8_t lineWidth) {
  if (pressure >= KELVO_PRESSURE_LEVEL) {
    LOG_FIRST_N(ERROR, 1000) << "pressure>KELVO_PRESSURE_LEVEL, return line_width " << static_cast<int>(lineWidth);
    return lineWidth;
  }
  return linewidth_detail::pressureMapWidthInRange(noHysteresis, emr, preset, pressure, lineWidth);
}
