// Update rectangles of the e-paper update library: three rectangle shapes, a
// point, their rotations, and the display-mode merge of update rectangles.
#pragma once

#include <cstdint>

namespace android {

struct hwc_rect {  // right and bottom exclusive
  int32_t left, top, right, bottom;
};

struct eink_rect_t {
  uint8_t flag0, flag1, disp_mode, flag3;
  int16_t left, top, right, bottom;
};

struct disp_rect {
  int32_t x, y, w, h;
};

struct eink_point {
  int32_t x, y;
};

static_assert(sizeof(eink_rect_t) == 12, "eink_rect_t is 12 bytes");

int hwrect_rotation(hwc_rect& in, hwc_rect& out, int angle, int W, int H);
int einkrect_rotation(eink_rect_t& in, eink_rect_t& out, int angle, int W, int H);
void rotation_point(eink_point& p, int angle, int W, int H);
void rotation_point(int& x, int& y, int angle, int W, int H);
int rotationBmpGray8(char* src, int w, int h, char* dst, int transform, disp_rect& out);

void hwrect_clear(hwc_rect& a);
void hwrect_reset(hwc_rect& a);
int hwrect_empty(hwc_rect& a);
void hwrect_ext(hwc_rect& a, int n);
int hwrect_reduce(hwc_rect& a, hwc_rect& b);
int hwrect_equal(hwc_rect& a, hwc_rect& b);
int hwrect_intersect(hwc_rect& a, hwc_rect& b);
int hwrect_include(hwc_rect& a, hwc_rect& b);
int check_hwrect_include(hwc_rect& a, hwc_rect& b);
void hwrect_get_intersect_rect(hwc_rect& out, hwc_rect& a, hwc_rect& b);
int hwrect_Intersect(hwc_rect& out, hwc_rect& a, hwc_rect& b);
int hwrect_include_disprect(const hwc_rect& a, const disp_rect& d);
int hwrect_insec_disprect(hwc_rect& a, disp_rect& d);
void hwrect_union_disprect(hwc_rect& a, disp_rect& d);
int hwrect_substract(hwc_rect& a, const hwc_rect& b, int angle);
void hwrect_union(hwc_rect& a, hwc_rect& b);
void einkrect_to_hwrect(hwc_rect& out, eink_rect_t& e);
void hwrect_to_einkrect(eink_rect_t& out, hwc_rect& a);
void hwrect_union_eink(hwc_rect& a, eink_rect_t& e);
void hwrect_constrain_eink(hwc_rect& a, eink_rect_t& e);
int hwrect_include_einkrect(const hwc_rect& a, eink_rect_t& e);
int hwrect_include_einkrect(hwc_rect& a, eink_rect_t& e);
int hwrect_intersect_einkrect(hwc_rect& a, eink_rect_t& e);
int hwrect_overlay_einkrect(hwc_rect& a, eink_rect_t& e);
int hwrect_equal_einkrect(hwc_rect& a, eink_rect_t& e);
int einkrect_equal(eink_rect_t& e, eink_rect_t& f);
int einkrect_equal_all(eink_rect_t& e, eink_rect_t& f);
int einkrect_include(eink_rect_t& e, eink_rect_t& f);
void einkrect_union_only(eink_rect_t& e, eink_rect_t& f);
int einkrect_union(eink_rect_t& e, eink_rect_t& f, bool ignored);
int einkrect_adjust_mode(eink_rect_t& e, eink_rect_t& f);
int getBestDisplayMode(int a, int b);
void einkrect_union_hwc(hwc_rect& out, eink_rect_t& e, eink_rect_t& f);
int einkrect_intersect(eink_rect_t& e, eink_rect_t& f);
int einkrect_connect(eink_rect_t& e, eink_rect_t& f);
void einkrect_intersect_hwrect(eink_rect_t& e, hwc_rect& a);
int einkrect_include_hwrect(eink_rect_t& e, hwc_rect& a);
void disp_rect_copy(disp_rect& d, hwc_rect& a);
void disp_rect_union(disp_rect& d, disp_rect& g);
void disprect_to_hwcrect(disp_rect& d, hwc_rect& a);
int disprect_include(disp_rect& d, disp_rect& g);
int getEinkDataModeByDispMode(int m);
int getBestDataMode(int a, int b);

}  // namespace android
