// Gray model of the e-paper update library: the built-in gray curves, the
// gray table built from the driver's configuration, the RGBA-to-16-level
// conversions (with and without a curve), the rotated pixel operations of the
// posts, and packing and copy helpers. Levels are 0 (black) to 15 (white),
// one per byte; RGBA pixels are the bytes R, G, B, A in memory order.
#pragma once

#include <ebc_driver.h>

namespace android {

// Curve selection types of get_config_tbl and the conversion dispatch.
enum {
  EINK_SEL_THRESHOLD = 1,  // entry i = 15 when i >= curve_index >> 2, else 0
  EINK_SEL_A2 = 2,         // the A2 curve
  EINK_SEL_CONFIG = 3,     // what the driver's configuration selects
};

// Built-in curves (64 entries, input level 0..63 to 0..63), in the order A2,
// gamma 1..6, user 1..7; index 14 is the identity curve.
enum { EINK_CURVE_A2 = 0, EINK_CURVE_GAMMA1 = 1, EINK_CURVE_USER1 = 7, EINK_CURVE_IDENTITY = 14, EINK_CURVE_COUNT = 15 };
const unsigned char* eink_curve(int index);

// Fills the 64-entry gray table tbl by the selection rule; may clamp cfg's
// user and gamma indexes in place (to 7 and 6). The result carries no meaning.
int get_config_tbl(unsigned char* tbl, zqeink_config& cfg, int sel_type, int curve_index);

// Converts the w x h RGBA rectangle at src (rows of src_stride pixels) into
// dst at (x, y) (rows of dst_stride bytes) with the curve the selection rule
// picks (a non-null tbl is a 64-entry gray table to use); returns 1.
int rgba888_to_gray8bitx_functions(unsigned char* dst, unsigned char* src, int src_stride, int dst_stride, int x,
                                   int y, int w, int h, zqeink_config& cfg, int sel_type, int curve_index,
                                   bool quiet, unsigned char* tbl);

// Luminance >> 4 without a curve, through the vector kernel; logs a line.
void rgba888_to_gray8bit16ARM_new(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                  int src_stride, int dst_stride);
// The curve conversion: level = tbl64[luminance >> 2]. The 32-bit ARM build
// only logs.
int rgba888_to_gray8bit16ARM_tbl64x_user(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                         int src_stride, int dst_stride, const unsigned char* tbl64);

// Every pixel with a nonzero alpha sets its byte of the rectangle at (x, y) to 0.
void rgba888_to_gray8b16_fastmode(unsigned char* dst, int* src, int x, int y, int h, int w, int src_stride,
                                  int dst_stride);
// Pixels of [x0, x1) x [y0, y1) above 0xC0FFFFFF write tbl[(value >> 10) & 63]
// at their panel position; src points at (x0, y0).
void rgba888_to_gray8b16_fastmode_rotation(unsigned char* dst, int* src, int x0, int y0, int x1, int y1,
                                           int src_stride, int dst_stride, int rotation, int scr_w, int scr_h,
                                           const unsigned char* tbl);
// Pixels equal to key write key & 15 at their panel position.
void rgba888_to_gray8b16_HL_rotation(unsigned char* dst, int* src, int x0, int y0, int x1, int y1,
                                     int src_stride, int dst_stride, int rotation, int scr_w, int scr_h, int key);
// Rotated copy of 8-bit values: byte x of source row y to the panel position
// of (x, y); src points at (x0, y0).
void gray8b16_fastmode_rotation(unsigned char* dst, unsigned char* src, int x0, int y0, int x1, int y1,
                                int src_stride, int dst_stride, int rotation, int scr_w, int scr_h);
// Checkerboard highlight recorded in src (replay false), or replayed from it.
void grba_draw_for_pwhl(int* dst, int* src, int x0, int y0, int x1, int y1, int src_stride, int dst_stride,
                        int x_off, int y_off, int replay);

// Panel position (column, row) of screen pixel (x, y); any rotation other
// than 90, 180 and 270 counts as 0.
inline void eink_panel_position(int x, int y, int rotation, int scr_w, int scr_h, int& col, int& row) {
  switch (rotation) {
    case 90: col = scr_h - 1 - y; row = x; break;
    case 180: col = scr_w - 1 - x; row = scr_h - 1 - y; break;
    case 270: col = y; row = scr_w - 1 - x; break;
    default: col = x; row = y; break;
  }
}

void gray8bit16_to_gray4bit16(unsigned char* dst, unsigned char* src, int x, int y, int h, int n, int stride);
void gray256_to_gray16_8bit(unsigned char* src, unsigned char* dst, int x, int y, int h, int w, int stride);
void copy_gray256_to_16_buffer_rect(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                    int src_stride, int dst_stride);
// Copy the w x h rectangle at (x, y) from b to a (strides in pixels).
void copy_gray8bit16_buffer_rect(unsigned char* a, unsigned char* b, int x, int y, int h, int w, int stride_a,
                                 int stride_b);
void copy_rgba_buffer_rect(unsigned char* a, unsigned char* b, int x, int y, int h, int w, int stride_a,
                           int stride_b);

// Further conversions; in the 32-bit ARM build each only logs.
// Two levels (0 or 15) at luminance 128.
void rgba888_to_gray2ARM_new(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                             int dst_stride);
// 256-level luminance.
void rgba888_to_gray8bit256_new(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                int src_stride, int dst_stride);
// 16 levels to 256 (v x 17).
void gray8bit16_to_gray8bit256_x(unsigned char* dst, unsigned char* src, int x, int y, int h, int w,
                                 int src_stride, int dst_stride);
// 64 levels to 256 (v x 4 + v / 16).
void gray64_to_gray256(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                       int dst_stride);
// Pixels with a nonzero alpha write their level.
void gray16_alpha_draw(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                       int dst_stride);
// Clears the low four bits of the rectangle's bytes.
void gray256_clear_low4bit(unsigned char* buf, int x, int y, int h, int w, int stride);
// 1 when the w x h areas of a and b (rows of vir_w bytes) differ.
int gray_change_check(const unsigned char* a, const unsigned char* b, int w, int h, int vir_w);
// Turns the rectangle at (x, y) by 180 degrees in place.
void rotation180_gray_buffer_rect(unsigned char* buf, int x, int y, int h, int w, int stride);

}  // namespace android
