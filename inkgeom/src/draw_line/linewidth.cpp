#include "draw_line/linewidth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "linewidth_internal.h"
#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/segmentrecords.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

int offset = 0;
int factor_X1000[2] = {0, 0};
int width_min = 2;
unsigned char* memGrid = nullptr;

namespace {

// Pressure readings the nib model accepts (index pressure / 10 below 700).
constexpr unsigned kNibPressureLimit = 6991;
constexpr double kNibGain = 296.20255;

struct Preset {
  int offset;
  int f0;
  int f1;
};
constexpr Preset kPresets[3] = {{45, -615, 183}, {46, -532, 176}, {50, -690, 214}};

using linewidth_detail::PressureTable;
// Digitiser type 26, type 2, and every other type.
PressureTable g_tables[3];
// The table's index, for the unit's own calls: pressureTableFor goes
// through the library's symbol table.
int tableIndex(WalcomEmrType emr) { return emr == 26 ? 0 : (emr == 2 ? 1 : 2); }

using linewidth_detail::g_speed;
using linewidth_detail::SpeedState;

// For each listed row of each table, by pressure, what the lookup needs of
// the first reached width whose pressure interval holds the pressure (the
// lookup's search done once a row): its slot. Built with the list, so a
// reset table builds it again.
namespace slot = linewidth_detail::slot;
std::unique_ptr<uint32_t[]> g_slots[3][PRESSURE_TABLE_ROWS];

void buildSlots(const PressureTable& table, int lineWidth) {
  std::unique_ptr<uint32_t[]>& slots = g_slots[&table - g_tables][lineWidth];
  if (!slots) slots.reset(new uint32_t[KELVO_PRESSURE_LEVEL]);
  std::memset(slots.get(), 0, KELVO_PRESSURE_LEVEL * sizeof(uint32_t));
  const uint16_t* row = table.rows[lineWidth];
  const uint8_t* list = table.reached[lineWidth];
  const int count = table.reachedCount[lineWidth];
  for (int i = 0; i < count; ++i) {
    const int k = list[i];
    const int n = i + 1 < count ? list[i + 1] : PRESSURE_TABLE_ENTRIES - 1;
    const int before = i > 0 ? list[i - 1] : -1;
    const int g = std::min((row[n] - row[k]) / 3, 15);
    const int end = std::min<int>(row[n], KELVO_PRESSURE_LEVEL);
    for (int p = row[k]; p < end; ++p) {
      if (slots[p] != 0) continue;
      uint32_t e = slot::kFound | static_cast<uint32_t>(k) | static_cast<uint32_t>(n) << 8 |
                   static_cast<uint32_t>(before + 1) << 16;
      if (p - row[k] < g) e |= slot::kHoldRising;
      if (row[n] - p < g) e |= slot::kHoldFalling;
      slots[p] = e;
    }
  }
}

bool g_corvelWidthLogged = false;
bool g_corvelX1000Logged = false;
bool g_corvelX1000FloatLogged = false;

// Readings outside the model's range; each model form logs its first one.
bool badNibPressure(int pressure, bool& logged) {
  if (static_cast<unsigned>(pressure) < kNibPressureLimit) return false;
  if (!logged) {
    logged = true;
    LOG(ERROR) << "bad pressure bigger than 4096!!!!!!!!!" << pressure;
  }
  return true;
}

void storePreset(LineWidthType preset) {
  if (preset >= 0 && preset <= 2) {
    offset = kPresets[preset].offset;
    factor_X1000[0] = kPresets[preset].f0;
    factor_X1000[1] = kPresets[preset].f1;
  }
}

// The nib coefficient at pressure index i (0..699).
int64_t coefficient(int i) {
  i = std::min(std::max(i, 0), LOG_INDEX_SIZE - 1);
  return (static_cast<int64_t>(factor_X1000[1]) * logIndex_X1000[i] + static_cast<int64_t>(factor_X1000[0]) * 1000) /
         100;
}

int pressureIndex(WalcomEmrType emr, int pressure) { return emr == 2 ? pressure / 30 : pressure / 10; }


int clampToInt(int64_t v) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int>::min()),
                                            std::numeric_limits<int>::max()));
}

}  // namespace

int getCorvelWidth(WalcomEmrType emr, LineWidthType preset, int pressure, int lineWidth) {
  storePreset(preset);  // also for a pressure out of range
  if (badNibPressure(pressure, g_corvelWidthLogged)) {
    return 2;
  }
  const int64_t m = static_cast<int64_t>(lineWidth) * 187200 / 632;
  const int i = pressureIndex(emr, pressure);
  int64_t d, r;
  if (i < offset) {
    const int64_t v = coefficient(offset) * m / 1000 - 1;
    d = v / 1000;
    r = v % 1000;
  } else {
    const int64_t v = coefficient(i) * m;
    d = v / 1000000;
    r = (v / 1000) % 1000;
  }
  if (r > 500) d += 1;
  d = std::min<int64_t>(d, lineWidth);
  d = std::max<int64_t>(d, 0);
  d = std::max<int64_t>(d, width_min);
  return clampToInt(d);
}

int getCorvelX1000Width(WalcomEmrType emr, LineWidthType preset, int pressure, int width) {
  storePreset(preset);  // also for a pressure out of range
  if (badNibPressure(pressure, g_corvelX1000Logged)) {
    return 1500;
  }
  const int64_t m = static_cast<int64_t>(width * kNibGain);
  const int i = pressureIndex(emr, pressure);
  const int64_t v = i < offset ? coefficient(offset) * m / 1000 - 1 : coefficient(i) * m / 1000;
  return clampToInt(std::min<int64_t>(std::max<int64_t>(v, 1500), static_cast<int64_t>(width) * 1000));
}

int getCorvelX1000Width(LineWidthType preset, int pressure, float width) {
  storePreset(preset);  // also for a pressure out of range
  if (badNibPressure(pressure, g_corvelX1000FloatLogged)) {
    return 1500;
  }
  const int i = pressure / 10;
  const float gain = width * static_cast<float>(kNibGain);
  float v = i < offset ? gain * static_cast<float>(coefficient(offset)) / 1000.0f - 1.0f
                       : gain * static_cast<float>(coefficient(i)) / 1000.0f;
  const float top = width * 1000.0f;
  // Truncation toward zero, kept inside the int range.
  auto truncate = [](float f) {
    if (!(f == f)) return 0;
    return static_cast<int>(std::max(std::min(f, 2.0e9f), -2.0e9f));
  };
  return std::min(std::max(truncate(v), 1500), truncate(top));
}

int normalizePressure(WalcomEmrType emr, int pressure, int penType) {
  LOG_FIRST_N(WARNING, 10) << "normalizePressure should not use any more, pressure " << pressure;
  if (emr != 2) return pressure;
  return penType < 14 ? pressure / 3 : static_cast<int>(pressure * 0.65);
}

bool initArray(uint16_t (*table)[PRESSURE_TABLE_ENTRIES], WalcomEmrType& emr, LineWidthType& preset, int& lineWidth) {
  if (table == nullptr || lineWidth < 0 || lineWidth >= PRESSURE_TABLE_ROWS) return true;
  uint16_t* row = table[lineWidth];
  if (row[PRESSURE_TABLE_ENTRIES - 1] != 0) return true;
  int previous = -1;
  for (int p = 0; p < KELVO_PRESSURE_LEVEL; ++p) {
    const int w = getCorvelWidth(emr, preset, p, lineWidth);
    if (w != previous) {
      row[w] = static_cast<uint16_t>(p);
      row[w + 1] = KELVO_PRESSURE_LEVEL;
      previous = w;
    }
  }
  row[PRESSURE_TABLE_ENTRIES - 1] = KELVO_PRESSURE_LEVEL;
  LOG(INFO) << "init array end " << lineWidth << "  walcomEmrType " << emr;
  return true;
}

namespace linewidth_detail {

SpeedState g_speed;

void logSpeedWidths(int pressWidth, int speedWidth) {
  ulog(ULOG_INFO, "the pressWidth is %d, the speedWidth is %d \n", pressWidth, speedWidth);
}

PressureTable& pressureTableFor(WalcomEmrType emr) { return g_tables[tableIndex(emr)]; }

namespace {

// Builds a row at its first lookup and lists its reached widths and slots.
void listRow(PressureTable& table, WalcomEmrType emr, LineWidthType preset,
                                           uint8_t lineWidth) {
  const uint16_t* row = table.rows[lineWidth];
  // A built row ends in its flag; initArray would leave it as it is.
  if (table.rows[lineWidth][PRESSURE_TABLE_ENTRIES - 1] == 0) {
    int width = lineWidth;
    initArray(table.rows, emr, preset, width);
  }
  const ReachedWidths widths(row);
  int count = 0;
  for (int j = 0; j < PRESSURE_TABLE_ROWS; ++j)
    if (widths.reached(j)) table.reached[lineWidth][count++] = static_cast<uint8_t>(j);
  table.reachedCount[lineWidth] = static_cast<uint8_t>(count);
  table.listed[lineWidth] = 1;
  buildSlots(table, lineWidth);
}

// The lookup's ways out of its few registers, taken as its last step: a row
// looked up first, listed and looked up again, and a pressure no width holds.
[[gnu::noinline, gnu::cold]] uint16_t listedLookup(bool noHysteresis, WalcomEmrType emr, LineWidthType preset,
                                                   uint16_t pressure, uint8_t lineWidth) {
  listRow(g_tables[tableIndex(emr)], emr, preset, lineWidth);
  return pressureMapWidthInRange(noHysteresis, emr, preset, pressure, lineWidth);
}

[[gnu::noinline, gnu::cold]] uint16_t widthNotFound(uint16_t pressure, uint8_t lineWidth) {
  LOG(INFO) << " error, cannot find width/ something wrong. please check.  ";
  LOG(INFO) << "pressure " << pressure << " line width " << static_cast<int>(lineWidth);
  return 2;
}

}  // namespace

uint16_t pressureMapWidthInRange(bool noHysteresis, WalcomEmrType emr, LineWidthType preset, uint16_t pressure,
                                 uint8_t lineWidth) {
  if (lineWidth > 201) return 202;
  const int tableAt = tableIndex(emr);
  PressureTable& table = g_tables[tableAt];
  // A listed row is built: rows are listed here once built, and a reset
  // clears both.
  if (!table.listed[lineWidth]) return listedLookup(noHysteresis, emr, preset, pressure, lineWidth);
  // The first reached width whose pressure interval (up to the next reached
  // width, or the row's end) holds the pressure, by the slots.
  const uint32_t* slots = g_slots[tableAt][lineWidth].get();
  const uint32_t e = slots != nullptr && pressure < KELVO_PRESSURE_LEVEL ? slots[pressure] : 0;
  if (!(e & slot::kFound)) return widthNotFound(pressure, lineWidth);
  const int k = slot::width(e);
  const int last = table.lastWidth;
  // The hysteresis holds the last width against a rise from the width
  // before, or a fall from the next, that the pressure has not passed by
  // the interval's third (at most 15).
  if (!noHysteresis && ((last < k && last == slot::before(e) && (e & slot::kHoldRising)) ||
                        (last > k && last == slot::next(e) && (e & slot::kHoldFalling))))
    return static_cast<uint16_t>(last);
  table.lastWidth = static_cast<uint16_t>(k);
  return static_cast<uint16_t>(k);
}

PressureRow listedPressureRow(WalcomEmrType emr, uint8_t lineWidth) {
  if (lineWidth > 201) return PressureRow();
  const int tableAt = tableIndex(emr);
  PressureTable& table = g_tables[tableAt];
  if (!table.listed[lineWidth]) return PressureRow();
  return PressureRow{g_slots[tableAt][lineWidth].get(), &table.lastWidth};
}

}  // namespace linewidth_detail

int getPressureMapWidth(int width, int pressure, int maxPressure, int minPressure) {
  // An empty range has no slope; the base width stands.
  if (maxPressure <= minPressure) return width;
  const int c = pressure > maxPressure ? maxPressure : (pressure < minPressure ? minPressure : pressure);
  const double v = std::round(static_cast<double>(width) * c / (maxPressure - minPressure)) + 1;
  return clampToInt(static_cast<int64_t>(std::max(std::min(v, 2.0e9), -2.0e9)));
}

namespace {

// a / d rounded half away from zero.
template <int64_t d>
int64_t roundedQuotient(int64_t a) {
  return a >= 0 ? (2 * a + d) / (2 * d) : -((d - 2 * a) / (2 * d));
}

}  // namespace

int getSpeedMapWidth(bool first, int width, PointInfo2Draw* p1, PointInfo2Draw* p2, int) {
  if (p1 == nullptr || p2 == nullptr) return width;
  const int64_t s = static_cast<int64_t>(p1->pressure) + p2->pressure;
  const int top = p2->walcomEmrType == 26 ? 1600 : 3400;
  const int64_t c = s < 400 ? 200 : std::min<int64_t>(s / 2, top);
  // The double quotient width * c / (top - 200), rounded half away from
  // zero, in integers: the product is exact, a quotient that is a half is
  // held exactly, and any other lies at least 1 / 6400 from a half, far
  // beyond the double's error for quotients below 2^33. Each divisor a
  // constant, the division is a multiplication.
  const int64_t a = static_cast<int64_t>(width) * c;
  const int64_t rounded = top == 1600 ? roundedQuotient<1400>(a) : roundedQuotient<3200>(a);
  const int pressWidth = clampToInt(rounded + 1);
  if (first) {
    g_speed.lastWidth = pressWidth;
    return pressWidth;
  }
  const int64_t dist = std::llabs(static_cast<int64_t>(p1->x) - p2->x) + std::llabs(static_cast<int64_t>(p1->y) - p2->y);
  const int speedWidth = clampToInt((std::max<int64_t>(dist, 2) - 2) * (static_cast<int64_t>(width) - 1) / 4 + 1);
  return linewidth_detail::holdSpeedWidth(g_speed, width, pressWidth, speedWidth, p1);
}

int get_line_width(bool first, int width, PointInfo2Draw* p1, PointInfo2Draw* p2) {
  if (p1 == nullptr || p2 == nullptr) return width;
  switch (p2->penType) {
    case 1:
    case 2:
    case 6:
      return linewidth_detail::pressurePenWidth(first, width, p1, p2);
    case 7:
      return getSpeedMapWidth(first, width, p1, p2, 0);
    default:
      return width;
  }
}

float smoothstep(float edge0, float edge1, float x) {
  float t = (x - edge0) / (edge1 - edge0);
  t = std::min(std::max(t, 0.0f), 1.0f);
  return (3.0f - 2.0f * t) * t * t;
}

float procreateStyleWidth(float tiltAngle, float baseWidth, float directionAngle, float pressure, cv::Point2f moveDir) {
  const float t = std::min(std::max(std::sin(tiltAngle), 0.0f), 1.0f);
  const float s = (3.0f - 2.0f * t) * t * t;
  const float length = std::sqrt(moveDir.x * moveDir.x + moveDir.y * moveDir.y);
  const cv::Point2f u = length > 0 ? cv::Point2f(moveDir.x / length, moveDir.y / length) : cv::Point2f(0.0f, 1.0f);
  const float similarity = std::max(0.0f, std::cos(directionAngle) * u.x + std::sin(directionAngle) * u.y);
  (void)similarity;  // weighed by nothing yet; kept for the log below
  const int p = std::isfinite(pressure) ? static_cast<int>(std::max(std::min(pressure, 1.0e9f), -1.0e9f)) : -1;
  const float h = getCorvelX1000Width(0, p, baseWidth) * 0.001f / baseWidth;
  ulog(ULOG_ERROR, "pressure is %f,  width %f,  ", pressure, h);
  float f = 1.0f - 0.98f * s * (1.0f - h);
  ulog(ULOG_ERROR, "tiltEffect 1 %f,  tiltAngle %f, ", s, 1.0);
  ulog(ULOG_ERROR, "tiltEffect 2 %f,  directionalBoost %f, ", f, 1.0);
  f = std::min(std::max(f, 0.1f), 1.0f);
  return f * baseWidth;
}

int overRegionValueSet2MinOrMaxValue(int value, int max, int min) { return value < min ? min : std::min(value, max); }

float overRegionValueSet2MinOrMaxValue(float value, float max, float min) {
  return value < min ? min : std::min(value, max);
}

void drawGridLine(CIMAGE* image, int x0, int y0, int size, int colour, unsigned char* mask) {
  if (image == nullptr || image->p == nullptr) {
    ulog(ULOG_ERROR, "cimage  p is null ,return");
    return;
  }
  if (image->width <= 0 || image->height <= 0) {
    ulog(ULOG_ERROR, "cimage->width<=0|| cimage->height<=0,return");
    return;
  }
  if (mask == nullptr) {
    LOG(ERROR) << " fb_ptr_uchar ==NULL || pMask==NULL";
    return;
  }
  if (image->depth != 1) {
    LOG_FIRST_N(ERROR, 3) << "drawGridLine needs a one-byte image, depth " << static_cast<int>(image->depth);
    return;
  }
  // The stamp clipped to the image, whose last row is never written.
  const int64_t xEnd = std::min<int64_t>(static_cast<int64_t>(x0) + std::max(size, 0), image->width);
  const int64_t yEnd = std::min<int64_t>(static_cast<int64_t>(y0) + std::max(size, 0), image->height - 1);
  const int xBegin = std::max(x0, 0), yBegin = std::max(y0, 0);
  for (int y = yBegin; y < yEnd; ++y) {
    const int r = y % 11;
    unsigned char* out = image->p + static_cast<int64_t>(y) * image->widthStep;
    const unsigned char* keep = mask + static_cast<int64_t>(y) * image->width;
    for (int x = xBegin; x < xEnd; ++x) {
      if (keep[x]) continue;
      const int c = x % 11;
      out[x] = (c == r || c == r + 1 || c == 11 - r || c == 12 - r) ? 0 : 255;
    }
  }
}

bool getGridLineArray() {
  static unsigned char* buffer = nullptr;
  static bool tried = false;
  const int64_t columns = EPDC_WIDTH, rows = EPDC_HEIGHT;
  if (!tried) {
    tried = true;
    if (columns > 0 && rows > 0) buffer = new (std::nothrow) unsigned char[columns * rows];
  }
  if (buffer == nullptr) {
    LOG(ERROR) << "fail to malloc ";
    return false;
  }
  memGrid = buffer;
  LOG(INFO) << "grid element size " << sizeof(unsigned char);
  for (int64_t y = 0; y < rows; ++y) {
    const int n = static_cast<int>((y + 1) % 11);
    unsigned char* out = buffer + y * columns;
    for (int64_t x = 0; x < columns; ++x) {
      const int c = static_cast<int>(x % 11);
      out[x] = (c == n || c == n + 1 || c == 11 - n || c == 12 - n) ? 0 : 254;
    }
  }
  return true;
}

void resetLineWidthState() {
  std::memset(g_tables, 0, sizeof g_tables);
  g_speed = SpeedState();
  offset = 0;
  factor_X1000[0] = factor_X1000[1] = 0;
  g_corvelWidthLogged = g_corvelX1000Logged = g_corvelX1000FloatLogged = false;
}
