// Conversions for colour-filter e-paper panels: per pixel only the channel
// its filter passes, 2 x 2 ordered dithers to the panel's 16 levels, and the
// colour matrices of the filter pattern. RGBA pixels are bytes R, G, B, A.
#pragma once

namespace android {

// The three colour matrices, 9 rows of 16 bytes each.
extern const unsigned char wf_color_v0[144];
extern const unsigned char wf_color_v1[144];
extern const unsigned char wf_color_v2[144];

int image_to_cfa_grayscale(int w, int h, unsigned char* src, unsigned char* dst);
void color_eink_xchange_for_rgba(unsigned char* dst, unsigned char* src, int w, int h);
const unsigned char* get_wf_color_matrix(int x, int y);
int color_dither(int x, int y, unsigned char v);
int rgb_dither(unsigned char v, int x, int y);
void Rgb888_to_color_eink2x(char* buf, int* src, int fb_height, int unused, int vir_width);
// The filter's channel of each pixel, dithered to 16 levels into dst at
// (x, y); the 32-bit ARM build only logs.
void rgba888_to_wf_color_dither(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                                int dst_stride, int gammax);
// The filter's channel of each pixel >> 4 into dst at (x, y); the 32-bit ARM
// build only logs.
void rgba888_to_color_gray8bit16(unsigned char* dst, unsigned char* src, int x, int y, int h, int w, int src_stride,
                                 int dst_stride);
void zqva_eink_test_simd();

}  // namespace android
