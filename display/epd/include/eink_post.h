// Fast partial updates: one rectangle of an application bitmap (RGBA, bytes
// R, G, B, A) converted to 16 levels, written into a mapped frame buffer at
// its panel position and refreshed with ZQEINK_IOC_DISPAREA.
//
// Every post clips the rectangle, once moved by (x_off, y_off), to the screen
// frame scr_w x scr_h and to the part of it that lands on the panel, before
// any pixel is read or written; callers clip to their bitmap. Results: 0 on
// success (driver answer 0 or 17, or an empty host rectangle), -22 for a bad
// handle, a missing source or an empty pen-write, erase or float rectangle,
// otherwise the driver's answer.
#pragma once

#include "eink_rect.h"

namespace android {

int postEinkHostBmpRect(void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
                        int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h);
int postEinkHostBmpRectFast(void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
                            int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h);
int postEinkHostBmpRectRotationed(void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
                                  int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h);
int postEinkPWRectFast(void* ebi, hwc_rect& rect, int unused, void* data, int stride, int rotation, int x_off,
                       int y_off, int scr_w, int scr_h, int pw_flags);
int postEinkPWRectFastHL(void* ebi, hwc_rect& rect, int unused, void* data, int stride, int rotation, int x_off,
                         int y_off, int scr_w, int scr_h, int type, int unused2);
int postEinkRectFastErase(void* ebi, hwc_rect& rect, int unused, void* data, int stride, int rotation, int x_off,
                          int y_off, int scr_w, int scr_h);
int postEinkRectFastFloatX(void* ebi, hwc_rect& rect, int unused, void* data, void* data2, int stride, int rotation,
                           int x_off, int y_off, int scr_w, int scr_h);
// The same with the second source's own row length (stride2 pixels).
int postEinkRectFastFloatX2(void* ebi, hwc_rect& rect, int unused, void* data, void* data2, int stride, int stride2,
                            int rotation, int x_off, int y_off, int scr_w, int scr_h);

// Waveform mode byte of a host post's update kind.
int eink_host_mode(int type);

}  // namespace android
