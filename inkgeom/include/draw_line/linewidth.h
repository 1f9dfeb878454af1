// Pen width models: what the digitiser reports about a sample (pressure,
// position, movement) becomes a stroke width in pixels. The Corvel nib model
// grows the width with the logarithm of the pressure above a preset's
// threshold; the pressure tables cache its thresholds per base width with a
// little hysteresis; the speed model narrows fast strokes. Also the small
// value helpers and the cross-hatch of the grid-line pen (pen type 3).
//
// Process-wide state (threshold tables and their last widths, the speed
// model, the preset globals, the grid buffer) is unlocked: drawing is
// serialised by the callers.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

struct CIMAGE;
struct PointInfo2Draw;

// Digitiser type (26 default; 2 reports about three times the range) and nib preset (0..2).
typedef int WalcomEmrType;
typedef int LineWidthType;

constexpr int LOG_INDEX_SIZE = 700;
// Pressure levels of the tables: readings 0 .. 4095.
constexpr int KELVO_PRESSURE_LEVEL = 4096;
// Rows (base widths 0..201) and entries per row of a pressure threshold table.
constexpr int PRESSURE_TABLE_ROWS = 202;
constexpr int PRESSURE_TABLE_ENTRIES = 204;

// round(1000 * ln(i + 1)).
extern const int32_t logIndex_X1000[LOG_INDEX_SIZE];
// The preset used last: threshold index and the two coefficients.
extern int offset;
extern int factor_X1000[2];
// Smallest width of the pixel form of the nib model.
extern int width_min;
// Cross-hatch buffer of EPDC_WIDTH x EPDC_HEIGHT bytes (null until getGridLineArray).
extern unsigned char* memGrid;

// Nib model in whole pixels: 2 .. lineWidth.
int getCorvelWidth(WalcomEmrType emr, LineWidthType preset, int pressure, int lineWidth);
// Nib model in thousandths of a pixel: 1500 .. width * 1000.
int getCorvelX1000Width(WalcomEmrType emr, LineWidthType preset, int pressure, int width);
int getCorvelX1000Width(LineWidthType preset, int pressure, float width);
int normalizePressure(WalcomEmrType emr, int pressure, int penType);

// Builds row lineWidth of a threshold table once: entry k is the lowest
// pressure giving width k, the entry after the highest width is 4096, entry
// 203 is 4096 once built. Rows outside 0..201 are left alone. Always true.
bool initArray(uint16_t (*table)[PRESSURE_TABLE_ENTRIES], WalcomEmrType& emr, LineWidthType& preset, int& lineWidth);
// Width of the nib model at the pressure through the tables, with hysteresis
// against the width returned last (unless noHysteresis).
uint16_t getPressureMapWidth(bool noHysteresis, WalcomEmrType emr, LineWidthType preset, uint16_t pressure,
                             uint8_t lineWidth);
// Linear map of the pressure clamped to [minPressure, maxPressure].
int getPressureMapWidth(int width, int pressure, int maxPressure, int minPressure);
int getSpeedMapWidth(bool first, int width, PointInfo2Draw* p1, PointInfo2Draw* p2, int unused);
// Width of a segment from p1 to p2 for p2's pen type.
int get_line_width(bool first, int width, PointInfo2Draw* p1, PointInfo2Draw* p2);

float smoothstep(float edge0, float edge1, float x);
float procreateStyleWidth(float tiltAngle, float baseWidth, float directionAngle, float pressure, cv::Point2f moveDir);
int overRegionValueSet2MinOrMaxValue(int value, int max, int min);
float overRegionValueSet2MinOrMaxValue(float value, float max, float min);

// Cross-hatch stamp of size x size pixels at (x0, y0), clipped to the image
// (its last row excluded); masked pixels (mask byte at y * width + x non-zero)
// are kept. The colour is not used.
void drawGridLine(CIMAGE* image, int x0, int y0, int size, int colour, unsigned char* mask);
bool getGridLineArray();

// Back to the state at load: tables, last widths, speed model, preset globals.
void resetLineWidthState();
