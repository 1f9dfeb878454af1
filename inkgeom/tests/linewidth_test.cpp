#include "draw_line/linewidth.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawline.h"
#include "support/test_support.h"
#include "../src/draw_line/linewidth_internal.h"

namespace {

class LineWidthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLineWidthState();
    platform::logSetEcho(false);
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
};

TEST_F(LineWidthTest, LogIndexTable) {
  EXPECT_EQ(logIndex_X1000[0], 0);
  EXPECT_EQ(logIndex_X1000[1], 693);
  EXPECT_EQ(logIndex_X1000[699], 6551);
  for (int i = 0; i < LOG_INDEX_SIZE; ++i) ASSERT_EQ(logIndex_X1000[i], std::lround(1000 * std::log(i + 1.0)));
}

TEST_F(LineWidthTest, CorvelWidthStatedValues) {
  struct Case {
    int base, p0, p450, p1000, full, fullFrom;
  } cases[] = {{10, 3, 3, 7, 10, 1660}, {50, 13, 13, 34, 50, 1790}, {200, 51, 51, 136, 200, 1810}};
  for (const Case& c : cases) {
    EXPECT_EQ(getCorvelWidth(26, 0, 0, c.base), c.p0) << c.base;
    EXPECT_EQ(getCorvelWidth(26, 0, 450, c.base), c.p450) << c.base;
    EXPECT_EQ(getCorvelWidth(26, 0, 1000, c.base), c.p1000) << c.base;
    EXPECT_EQ(getCorvelWidth(26, 0, c.fullFrom, c.base), c.full) << c.base;
    EXPECT_LT(getCorvelWidth(26, 0, c.fullFrom - 10, c.base), c.full) << c.base;
    EXPECT_EQ(getCorvelWidth(26, 0, 4095, c.base), c.full) << c.base;
  }
  EXPECT_EQ(offset, 45);
  EXPECT_EQ(factor_X1000[0], -615);
  getCorvelWidth(26, 2, 100, 10);
  EXPECT_EQ(offset, 50);
  EXPECT_EQ(factor_X1000[1], 214);
  // Another preset keeps the last stored values.
  const int a = getCorvelWidth(26, 2, 1000, 40), b = getCorvelWidth(26, 9, 1000, 40);
  EXPECT_EQ(a, b);
}

// Table: presets x digitiser types x base widths x pressures.
TEST_F(LineWidthTest, CorvelWidthStaysInItsRange) {
  for (int preset = 0; preset < 3; ++preset)
    for (int emr : {26, 2, 5})
      for (int base : {0, 1, 2, 3, 10, 51, 120, 201, 300})
        for (int p = 0; p < 6991; p += 7) {
          const int w = getCorvelWidth(emr, preset, p, base);
          ASSERT_GE(w, 2);
          ASSERT_LE(w, std::max(base, 2)) << preset << " " << emr << " " << base << " " << p;
          const int x = getCorvelX1000Width(emr, preset, p, base);
          ASSERT_GE(x, std::min(1500, base * 1000));
          ASSERT_LE(x, std::max(1500, base * 1000));
        }
}

TEST_F(LineWidthTest, BadPressuresGiveTheFloorAndLogOnce) {
  testsupport::FileLogCapture logs;
  EXPECT_EQ(getCorvelWidth(26, 0, 6991, 20), 2);
  EXPECT_EQ(getCorvelWidth(26, 0, -1, 20), 2);
  EXPECT_EQ(getCorvelX1000Width(26, 0, 7000, 20), 1500);
  EXPECT_EQ(getCorvelX1000Width(0, -5, 20.0f), 1500);
  EXPECT_EQ(getCorvelX1000Width(0, 9000, 20.0f), 1500);
  EXPECT_EQ(logs.count("bad pressure bigger than 4096!!!!!!!!!"), 3);
  EXPECT_TRUE(logs.contains("bad pressure bigger than 4096!!!!!!!!!6991"));
}

// A call with a bad pressure still stores its preset: a later call with a
// preset outside 0-2 uses those values, as if it had named that preset.
TEST_F(LineWidthTest, BadPressureStillStoresThePreset) {
  using Form = int (*)(LineWidthType preset, int pressure);
  const Form forms[] = {
      [](LineWidthType preset, int p) { return getCorvelWidth(26, preset, p, 10); },
      [](LineWidthType preset, int p) { return getCorvelX1000Width(26, preset, p, 10); },
      [](LineWidthType preset, int p) { return getCorvelX1000Width(preset, p, 10.0f); },
  };
  for (size_t f = 0; f < sizeof forms / sizeof forms[0]; ++f) {
    const int wantPreset1 = forms[f](1, 1000);
    forms[f](2, 1000);  // preset 2 in the globals
    forms[f](1, 7000);  // out of range, but preset 1 is stored
    EXPECT_EQ(offset, 46) << f;
    EXPECT_EQ(factor_X1000[0], -532) << f;
    EXPECT_EQ(factor_X1000[1], 176) << f;
    EXPECT_EQ(forms[f](-1, 1000), wantPreset1) << f;
  }
  resetLineWidthState();
  getCorvelWidth(26, 1, 7000, 10);
  EXPECT_EQ(getCorvelWidth(26, -1, 1000, 10), 8);
}

TEST_F(LineWidthTest, X1000FormsAgreeWithThePixelModel) {
  for (int p : {0, 300, 450, 800, 1200, 2000, 4000}) {
    const int x = getCorvelX1000Width(26, 0, p, 30);
    EXPECT_NEAR(x / 1000.0, getCorvelWidth(26, 0, p, 30), 1.0) << p;
    EXPECT_NEAR(getCorvelX1000Width(0, p, 30.0f), x, 2) << p;
  }
  // Type 2 reads a third of the index.
  EXPECT_EQ(getCorvelX1000Width(2, 0, 3000, 30), getCorvelX1000Width(26, 0, 1000, 30));
}

TEST_F(LineWidthTest, NormalizePressure) {
  testsupport::FileLogCapture logs;
  EXPECT_EQ(normalizePressure(26, 900, 1), 900);
  EXPECT_EQ(normalizePressure(2, 900, 13), 300);
  EXPECT_EQ(normalizePressure(2, 1000, 14), 650);
  for (int i = 0; i < 20; ++i) normalizePressure(26, i, 0);
  EXPECT_EQ(logs.count("normalizePressure should not use any more, pressure "), 10);
}

// The lookup as first specified: the first k with row[k] <= p < row[k + 1].
int firstIntervalLookup(int base, int p) {
  uint16_t table[PRESSURE_TABLE_ROWS][PRESSURE_TABLE_ENTRIES] = {};
  int emr = 26, preset = 0, width = base;
  initArray(table, emr, preset, width);
  for (int k = 0; k < 203; ++k)
    if (table[base][k] <= p && p < table[base][k + 1]) return k;
  return 2;
}

TEST_F(LineWidthTest, ThresholdRows) {
  static uint16_t table[PRESSURE_TABLE_ROWS][PRESSURE_TABLE_ENTRIES];
  int emr = 26, preset = 0, width = 10;
  testsupport::FileLogCapture logs;
  EXPECT_TRUE(initArray(table, emr, preset, width));
  EXPECT_TRUE(logs.contains("init array end 10  walcomEmrType 26"));
  EXPECT_EQ(table[10][203], 4096);
  EXPECT_EQ(table[10][3], 0);
  EXPECT_EQ(table[10][11], 4096);
  for (int k = 3; k < 10; ++k) EXPECT_LT(table[10][k], table[10][k + 1]);
  EXPECT_EQ(getCorvelWidth(26, 0, table[10][7], 10), 7);
  EXPECT_EQ(getCorvelWidth(26, 0, table[10][7] - 1, 10), 6);
  table[10][5] = 1;  // a built row is not built again
  EXPECT_TRUE(initArray(table, emr, preset, width));
  EXPECT_EQ(table[10][5], 1);
  int outside = 300;
  EXPECT_TRUE(initArray(table, emr, preset, outside));
}

TEST_F(LineWidthTest, PressureMapFollowsTheModelWithOrWithoutSkippedWidths) {
  // Base 10 reaches every width: the same as the first lookup.
  for (int p = 0; p < 4096; p += 5) {
    ASSERT_EQ(getPressureMapWidth(true, 26, 0, p, 10), firstIntervalLookup(10, p)) << p;
    ASSERT_EQ(getPressureMapWidth(true, 26, 0, p, 10), getCorvelWidth(26, 0, p, 10)) << p;
  }
  // Thick bases skip widths; the map still gives the model's width and grows.
  for (int base : {100, 150, 201}) {
    bool skipped = false;
    for (int p = 1; p < 4096; ++p)
      if (getCorvelWidth(26, 0, p, base) - getCorvelWidth(26, 0, p - 1, base) > 1) skipped = true;
    ASSERT_TRUE(skipped) << base;
    for (int p = 0; p < 4096; p += 3) {
      ASSERT_EQ(getPressureMapWidth(true, 26, 0, p, base), getCorvelWidth(26, 0, p, base)) << base << " " << p;
    }
    EXPECT_EQ(getPressureMapWidth(true, 26, 0, 4095, base), base);
    // The first lookup stops growing at the first skip.
    EXPECT_LT(firstIntervalLookup(base, 4095), base);
  }
  for (int emr : {2, 7})
    for (int p = 0; p < 4096; p += 11) ASSERT_EQ(getPressureMapWidth(true, emr, 1, p, 60), getCorvelWidth(emr, 1, p, 60));
}

TEST_F(LineWidthTest, PressureMapEdges) {
  testsupport::FileLogCapture logs;
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, 4096, 33), 33);
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, 65535, 33), 33);
  EXPECT_TRUE(logs.contains("pressure>KELVO_PRESSURE_LEVEL, return line_width 33"));
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, 100, 202), 202);
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, 100, 255), 202);
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, 100, 0), 2);
}

TEST_F(LineWidthTest, Hysteresis) {
  uint16_t table[PRESSURE_TABLE_ROWS][PRESSURE_TABLE_ENTRIES] = {};
  int emr = 26, preset = 0, width = 40;
  initArray(table, emr, preset, width);
  const uint16_t* row = table[40];
  int k = 20;
  while (row[k + 1] - row[k] < 9) ++k;  // an interval wide enough for a hold
  const int g = std::min((row[k + 1] - row[k]) / 3, 15);
  ASSERT_GT(g, 1);
  // Rising into k just above its threshold: held at k - 1.
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, row[k] - 1, 40), k - 1);
  EXPECT_EQ(getPressureMapWidth(false, 26, 0, row[k], 40), k - 1);
  EXPECT_EQ(getPressureMapWidth(false, 26, 0, row[k] + g, 40), k);
  // Falling back within g of the threshold: held at k.
  EXPECT_EQ(getPressureMapWidth(false, 26, 0, row[k] - 1, 40), k);
  EXPECT_EQ(getPressureMapWidth(false, 26, 0, row[k] - g - 1, 40), k - 1);
  // A jump of two widths is never held back.
  EXPECT_EQ(getPressureMapWidth(false, 26, 0, row[k + 1], 40), k + 1);
  // Without hysteresis the model's width at once.
  EXPECT_EQ(getPressureMapWidth(true, 26, 0, row[k], 40), k);
}

TEST_F(LineWidthTest, LinearMap) {
  EXPECT_EQ(getPressureMapWidth(10, 2000, 4000, 0), 6);
  EXPECT_EQ(getPressureMapWidth(10, 9000, 4000, 0), 11);
  EXPECT_EQ(getPressureMapWidth(10, -5, 4000, 100), 1);
  EXPECT_EQ(getPressureMapWidth(10, 5, 100, 100), 10);
}

TEST_F(LineWidthTest, SpeedModel) {
  PointInfo2Draw a, b;
  a.pressure = b.pressure = 1000;
  b.walcomEmrType = 26;
  b.x = 40;
  // Pressure width: round(10 * 1000 / 1400) + 1 = 8.
  EXPECT_EQ(getSpeedMapWidth(true, 10, &a, &b, 0), 8);
  // The next five calls keep the last width.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(getSpeedMapWidth(false, 10, &a, &b, 0), 8);
  EXPECT_EQ(testsupport::androidLogCount("the pressWidth is"), 0);
  // Then it moves one step toward pressWidth - speedWidth + 1 (here down), once p1 left the reference.
  a.x = 20;
  b.x = 60;
  EXPECT_EQ(getSpeedMapWidth(false, 10, &a, &b, 0), 7);
  EXPECT_EQ(testsupport::androidLogCount("the pressWidth is 8, the speedWidth is 86 "), 1);
  // Clamped to [2, w].
  resetLineWidthState();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(getSpeedMapWidth(false, 10, &a, &b, 0), 2);
  EXPECT_EQ(get_line_width(true, 10, &a, &(b.penType = 7, b)), 8);
}

// The speed pen's pressure width against the double formula it stands
// for, round(width * c / (top - 200)) + 1 held to the int range: widths over
// the whole int range and near its ends, small widths, pressure sums below
// 400, between and past the top of both digitiser types, and pressures
// whose quotient is exactly a half.
TEST_F(LineWidthTest, SpeedPressureWidthMatchesTheDoubleRounding) {
  std::mt19937 rng(97);
  std::vector<std::pair<int, int>> cases;  // width, pressure sum
  const int widths[] = {0, 1, -1, 2, 7, 10, 14, 101, 202, 7000, -7000, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
  for (int w : widths)
    for (int sum : {0, 399, 400, 401, 1399, 1400, 2800, 3199, 3200, 3201, 6400, 6800, 6801, 70000})
      cases.emplace_back(w, sum);
  for (int i = 0; i < 20000; ++i) {
    // The random values are drawn one statement at a time, so that every
    // compiler makes the same cases.
    const int kind = i % 4;
    int w;
    if (kind == 0) {
      w = static_cast<int>(rng());
    } else if (kind == 1) {
      w = static_cast<int>(rng() % 400) - 100;
    } else if (kind == 2) {
      // Within 1000 of either end of the int range.
      const bool top = rng() % 2 != 0;
      const int in = static_cast<int>(rng() % 1000);
      w = top ? INT_MAX - in : INT_MIN + in;
    } else {
      w = static_cast<int>(rng() % 60000) - 30000;
    }
    const int sum = static_cast<int>(rng() % 8000);
    cases.emplace_back(w, sum);
  }
  // Halves: width * c / 1400 = k + 1/2 where c = 700 * (2j + 1) / width, and
  // the same for 3200.
  for (int c = 200; c <= 3400; ++c)
    for (int w : {1, 2, 4, 5, 7, 8, 16, 25, 35, 64, 175, 200})
      cases.emplace_back(w, 2 * c);
  for (const auto& [width, sum] : cases)
    for (int emr : {26, 2}) {
      PointInfo2Draw a, b;
      a.pressure = sum / 2;
      b.pressure = sum - sum / 2;
      b.walcomEmrType = emr;
      const int top = emr == 26 ? 1600 : 3400;
      const int64_t s = static_cast<int64_t>(a.pressure) + b.pressure;
      const int64_t c = s < 400 ? 200 : std::min<int64_t>(s / 2, top);
      const double v = std::round(static_cast<double>(width) * c / (top - 200)) + 1;
      const int expected = v >= 2147483647.0 ? INT_MAX : (v <= -2147483648.0 ? INT_MIN : static_cast<int>(v));
      ASSERT_EQ(getSpeedMapWidth(true, width, &a, &b, 0), expected) << "width " << width << " sum " << sum << " emr "
                                                                    << emr;
    }
}

// The disc drawer's int form of the speed pen's two widths against the
// 64-bit form: every width the drawer takes (1 .. 202) with every held
// pressure of both digitiser types (odd and even sums, so every exact
// half), sums below 400, negative and past 32 bits; the distance term over
// a table of city-block distances of 16-bit ends.
TEST_F(LineWidthTest, SpeedSegmentWidthsMatchTheWideForm) {
  std::vector<int64_t> sums = {INT64_MIN / 4, -5000000000LL, -1, 0, 1, 398, 399, 5000000000LL, INT64_MAX / 4};
  for (int64_t sum = 400; sum <= 6802; ++sum) sums.push_back(sum);
  const int dists[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 13, 64, 255, 1000, 32767, 65535, 65536, 131069, 131070};
  int64_t checked = 0;
  for (int width = 1; width <= 202; ++width)
    for (const bool type26 : {true, false}) {
      PointInfo2Draw a, b;
      b.walcomEmrType = type26 ? 26 : 2;
      for (const int64_t sum : sums) {
        // getSpeedMapWidth's pressures are ints: a sum past them is held
        // apart as the int sums that bound it.
        const int64_t heldSum = std::clamp<int64_t>(sum, 2LL * INT_MIN, 2LL * INT_MAX);
        a.pressure = static_cast<int32_t>(heldSum / 2);
        b.pressure = static_cast<int32_t>(heldSum - heldSum / 2);
        int pressWidth = 0, speedWidth = 0;
        linewidth_detail::speedWidths(width, heldSum, type26, 0, pressWidth, speedWidth);
        ASSERT_EQ(pressWidth, getSpeedMapWidth(true, width, &a, &b, 0))
            << "width " << width << " sum " << heldSum << " type26 " << type26;
        ++checked;
      }
      for (const int dist : dists) {
        int pressWidth = 0, speedWidth = 0;
        linewidth_detail::speedWidths(width, 2000, type26, dist, pressWidth, speedWidth);
        const int64_t wide = (std::max<int64_t>(dist, 2) - 2) * (static_cast<int64_t>(width) - 1) / 4 + 1;
        ASSERT_EQ(speedWidth, wide) << "width " << width << " dist " << dist;
      }
    }
  EXPECT_GT(checked, 2000000);
}

TEST_F(LineWidthTest, LineWidthByPenType) {
  PointInfo2Draw a, b;
  a.pressure = 1000;
  b.pressure = 2000;
  b.walcomEmrType = 26;
  for (int pen : {1, 2, 6}) {
    b.penType = pen;
    EXPECT_EQ(get_line_width(true, 20, &a, &b), getCorvelWidth(26, 0, 1500, 23));
  }
  for (int pen : {0, 3, 4, 5, 8, 11, 12}) {
    b.penType = pen;
    EXPECT_EQ(get_line_width(true, 20, &a, &b), 20);
  }
  // Out-of-range pressures and widths do not wrap into the range.
  b.penType = 1;
  a.pressure = b.pressure = 70000 + 65536;
  EXPECT_EQ(get_line_width(true, 20, &a, &b), 23);
  a.pressure = b.pressure = -3;
  EXPECT_EQ(get_line_width(true, 20, &a, &b), 23);
  a.pressure = b.pressure = 2000;
  EXPECT_EQ(get_line_width(true, 256 + 7, &a, &b), 202);
}

TEST_F(LineWidthTest, SmallValueHelpers) {
  EXPECT_FLOAT_EQ(smoothstep(0, 1, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(smoothstep(0, 1, -3), 0.0f);
  EXPECT_FLOAT_EQ(smoothstep(0, 1, 7), 1.0f);
  EXPECT_EQ(overRegionValueSet2MinOrMaxValue(5, 10, 0), 5);
  EXPECT_EQ(overRegionValueSet2MinOrMaxValue(-5, 10, 0), 0);
  EXPECT_EQ(overRegionValueSet2MinOrMaxValue(50, 10, 0), 10);
  EXPECT_TRUE(std::isnan(overRegionValueSet2MinOrMaxValue(NAN, 10.0f, 0.0f)));
  // No tilt: the full width; full tilt at low pressure: thinner but at least 0.1.
  EXPECT_FLOAT_EQ(procreateStyleWidth(0, 20, 0, 2000, {1, 0}), 20.0f);
  const float tilted = procreateStyleWidth(CV_PI / 2, 20, 0, 0, {0, 0});
  EXPECT_LT(tilted, 20.0f);
  EXPECT_GE(tilted, 2.0f);
  EXPECT_GE(testsupport::androidLogCount("tiltEffect 1 "), 2);
}

CIMAGE* whiteImage(int w, int h) { return kelvoCreateImage(w, h, 1, 255); }

TEST_F(LineWidthTest, GridLinePatternMaskAndLastRow) {
  CIMAGE* image = whiteImage(24, 24);
  std::vector<unsigned char> mask(24 * 24, 0);
  mask[5 * 24 + 5] = 1;
  drawGridLine(image, 0, 0, 24, 17, mask.data());
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const int r = y % 11, c = x % 11;
      int expected = (c == r || c == r + 1 || c == 11 - r || c == 12 - r) ? 0 : 255;
      if (y == 23 || (x == 5 && y == 5)) expected = 255;
      ASSERT_EQ(image->p[y * 24 + x], expected) << x << " " << y;
    }
  kelvoDestroyImage(image);
}

TEST_F(LineWidthTest, GridLineClipsEveryStamp) {
  // The image sits inside a guarded buffer: nothing outside it changes.
  std::vector<unsigned char> buffer(3 * 16 * 16, 77);
  CIMAGE image{};
  setCimageData(&image, buffer.data() + 16 * 16, 16, 16, 16, 1);
  std::vector<unsigned char> mask(16 * 16, 0);
  drawGridLine(&image, -30, -30, 1000, 0, mask.data());
  drawGridLine(&image, 10, 10, 5000, 0, mask.data());
  for (int i = 0; i < 16 * 16; ++i) {
    ASSERT_EQ(buffer[i], 77);
    ASSERT_EQ(buffer[2 * 16 * 16 + i], 77);
  }
  for (int x = 0; x < 16; ++x) EXPECT_EQ(buffer[16 * 16 + 15 * 16 + x], 77);  // last row untouched
  EXPECT_NE(buffer[16 * 16], 77);
}

TEST_F(LineWidthTest, GridLineRefusals) {
  std::vector<unsigned char> mask(64, 0);
  drawGridLine(nullptr, 0, 0, 4, 0, mask.data());
  CIMAGE empty{};
  drawGridLine(&empty, 0, 0, 4, 0, mask.data());
  EXPECT_EQ(testsupport::androidLogCount("cimage  p is null ,return"), 2);
  CIMAGE* image = whiteImage(8, 8);
  testsupport::FileLogCapture logs;
  drawGridLine(image, 0, 0, 4, 0, nullptr);
  EXPECT_TRUE(logs.contains(" fb_ptr_uchar ==NULL || pMask==NULL"));
  image->depth = 0;
  drawGridLine(image, 0, 0, 8, 0, mask.data());
  for (int i = 0; i < 64; ++i) ASSERT_EQ(image->p[i], 255);
  image->depth = 1;
  image->width = 0;
  drawGridLine(image, 0, 0, 4, 0, mask.data());
  EXPECT_EQ(testsupport::androidLogCount("cimage->width<=0|| cimage->height<=0,return"), 1);
  image->width = 8;
  kelvoDestroyImage(image);
}

TEST_F(LineWidthTest, GridBuffer) {
  ASSERT_TRUE(getGridLineArray());
  ASSERT_NE(memGrid, nullptr);
  for (int y : {0, 1, 10, 500, 1403})
    for (int x : {0, 3, 11, 1871}) {
      const int n = (y + 1) % 11, c = x % 11;
      EXPECT_EQ(memGrid[y * EPDC_WIDTH + x], (c == n || c == n + 1 || c == 11 - n || c == 12 - n) ? 0 : 254);
    }
  unsigned char* first = memGrid;
  memGrid[0] = 9;
  ASSERT_TRUE(getGridLineArray());
  EXPECT_EQ(memGrid, first);
  EXPECT_NE(memGrid[0], 9);
}

}  // namespace
