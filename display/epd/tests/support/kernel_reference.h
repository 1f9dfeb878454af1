// Scalar references of the row kernels, written straight from their
// definitions; the kernel tests compare the vector kernels with them byte by
// byte. The dithers follow the literal steps, error terms past a row's end
// included, on a padded copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace epdref {

using u8 = unsigned char;

inline int level(const u8* p) {
  uint16_t y = static_cast<uint16_t>(77 * p[0] + 150 * p[1] + 29 * p[2]);
  return (y >> 8) >> 4;
}

inline void rgbaToGray16(u8* dst, const u8* src, int h, int w, int ss, int ds, const u8* tbl) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int l = level(src + 4L * (y * ss + x));
      dst[y * ds + x] = tbl ? tbl[l] : static_cast<u8>(l);
    }
}

inline void gray256ToGray16(u8* dst, const u8* src, int h, int w, int ss, int ds, const u8* tbl) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int l = src[y * ss + x] >> 4;
      dst[y * ds + x] = tbl ? tbl[l] : static_cast<u8>(l);
    }
}

inline void tableExchange(u8* dst, const u8* src, int h, int w, int ss, int ds, const u8* tbl) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = src[y * ss + x];
      dst[y * ds + x] = v < 16 ? tbl[v] : 0;
    }
}

inline void a2(const u8* src, u8* dst, int w, int h, int stride, int thr) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dst[y * stride + x] = src[y * stride + x] > static_cast<u8>(thr) ? 15 : 0;
}

inline int floorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// 16 levels to 0/15, in place, on rows of w pixels.
inline void dither16(u8* buf, int w, int h, int stride) {
  const int pw = w + 1;  // one column of room for the below-right term
  std::vector<int> img(static_cast<size_t>(pw) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img[y * pw + x] = static_cast<signed char>(buf[y * stride + x]);
  for (int y = 0; y + 1 < h; ++y) {
    int carry = 0;
    for (int x = 0; x < w; ++x) {
      int v = img[y * pw + x] + carry;
      int out = v >= 9 ? 15 : 0;
      img[y * pw + x] = out;
      int q = floorDiv(v - out, 4);
      carry = q;
      img[(y + 1) * pw + x] += q;
      img[(y + 1) * pw + x + 1] += q;
    }
    for (int x = 0; x < pw; ++x) {
      int& b = img[(y + 1) * pw + x];
      b = b < 0 ? 0 : (b > 15 ? 15 : b);
    }
  }
  for (int x = 0; x < w; ++x) {
    int& v = img[(h - 1) * pw + x];
    v = v >= 9 ? 15 : 0;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) buf[y * stride + x] = static_cast<u8>(img[y * pw + x]);
}

// 256 levels to 0/15; each row passes its error down and then is replaced by
// the next row's own result read again from the source.
inline void dither256(const u8* src, u8* dst, int w, int h, int stride) {
  auto sat = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  const int pw = w + 1;
  std::vector<int> out(static_cast<size_t>(pw) * h, 0);
  for (int y = 0; y + 1 < h; ++y) {
    std::vector<int> row(src + y * stride, src + y * stride + w);
    std::vector<int> below(pw, 0);
    for (int x = 0; x < w; ++x) below[x] = src[(y + 1) * stride + x];
    int carry = 0;
    for (int x = 0; x < w; ++x) {
      int v = sat(row[x] + carry);
      int o = v >= 150 ? 255 : 0;
      int e = floorDiv(v - o, 16);
      carry = 4 * e;
      below[x] = sat(below[x] + 6 * e);
      below[x + 1] = sat(below[x + 1] + 3 * e);
      out[y * pw + x] = o >> 4;
    }
    for (int x = 0; x < pw; ++x) out[(y + 1) * pw + x] = below[x] >> 4;
  }
  for (int x = 0; x < w; ++x) out[(h - 1) * pw + x] = src[(h - 1) * stride + x] > 140 ? 15 : 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dst[y * stride + x] = static_cast<u8>(out[y * pw + x]);
}

// The tail mask of a row of width w.
inline std::vector<u8> tailMask(int w) {
  std::vector<u8> m(16, 0);
  for (int k = 0; k < w % 16; ++k) m[k] = 0xFF;
  return m;
}

}  // namespace epdref
