/* Straight-line pixel kernels of the e-paper update library, exported under
 * plain names. They use the processor's 128-bit vector unit (NEON on ARM,
 * SSE2 on x86-64) and never read or write past a row's last pixel.
 *
 * Strides are in pixels of 4 bytes for RGBA rows and in bytes for 8-bit rows.
 * `mask` is the tail mask of a row of width w: byte k is 0xFF for
 * k < w mod 16, else 0. A 16-byte lookup table yields 0 for an index of 16 or
 * more. h must be at least 1. */
#ifndef EPD_NEON_KERNELS_H
#define EPD_NEON_KERNELS_H

#ifdef __cplusplus
extern "C" {
#endif

/* dst[x] = ((77 R + 150 G + 29 B) >> 8) >> 4 of the RGBA pixel src[x]. */
void neon_rgba8888_to_gray8bit16(unsigned char* dst, const unsigned char* src, int h, int w,
                                 int src_stride, int dst_stride, const unsigned char* mask);
/* dst[x] = tbl[level of src[x]]. */
void neon_rgba_to_gray8bit16_tbl(unsigned char* dst, const unsigned char* src, int h, int w,
                                 int src_stride, int dst_stride, const unsigned char* mask,
                                 const unsigned char* tbl);
/* dst[x] = src[x] >> 4. */
void neon_gray256_to_gray8bit16(unsigned char* dst, const unsigned char* src, int h, int w,
                                int src_stride, int dst_stride, const unsigned char* mask);
/* dst[x] = tbl[src[x] >> 4]. */
void neon_gray256_to_gray8bit16_tlb(unsigned char* dst, const unsigned char* src, int h, int w,
                                    int src_stride, int dst_stride, const unsigned char* mask,
                                    const unsigned char* tbl);
/* dst[x] = tbl[src[x]], 0 for src[x] >= 16. */
void neon_gray8bit16_tlb_exchange(unsigned char* dst, const unsigned char* src, int h, int w,
                                  int src_stride, int dst_stride, const unsigned char* mask,
                                  const unsigned char* tbl);
/* dst[x] = 15 when src[x] > threshold (unsigned), else 0; both buffers have
 * rows of `stride` bytes. Returns the address after the last byte written. */
unsigned char* neon_gray8bit16_a2(const unsigned char* src, unsigned char* dst, int w, int h, int stride,
                                  int threshold);
/* Copies w RGBA pixels per row. */
void neon_rgba8888_rect_copy(unsigned char* dst, const unsigned char* src, int h, int w, int src_stride,
                             int dst_stride);
/* Copies w bytes per row from a strided source into a packed destination. */
void neon_copy_screen_rect(unsigned char* dst, const unsigned char* src, int h, int w, int src_stride);
/* In place: 16 levels to 0 and 15 by error diffusion. */
void neon_dither_8bit_gray16(unsigned char* buf, int w, int h, int stride);
/* 256 levels to 0 and 15 by error diffusion along each row. */
void neon_dither_gray256(const unsigned char* src, unsigned char* dst, int w, int h, int stride);

#ifdef __cplusplus
}
#endif

#endif
