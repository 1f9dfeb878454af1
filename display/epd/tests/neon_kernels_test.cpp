#include "neon_kernels.h"

#include "support/guarded_buffer.h"
#include "support/kernel_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using u8 = unsigned char;

// One kernel under test: its source and destination byte sizes for a shape,
// the kernel call and its reference.
struct Shape {
  int w, h, ss, ds;  // strides in each buffer's own unit
};

struct KernelCase {
  std::string name;
  int srcBpp;     // bytes per source pixel
  int dstBpp;     // bytes per destination pixel
  bool packedDst; // destination rows of exactly w pixels
  bool sameStride;
  std::function<void(u8* dst, const u8* src, const Shape&)> run;
  std::function<void(u8* dst, const u8* src, const Shape&)> ref;
};

const u8 kTable[16] = {3, 14, 1, 15, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2};

std::vector<KernelCase> kernels() {
  auto mask = [](const Shape& s) { return epdref::tailMask(s.w); };
  std::vector<KernelCase> k;
  k.push_back({"rgba8888_to_gray8bit16", 4, 1, false, false,
               [=](u8* d, const u8* s, const Shape& p) {
                 auto m = mask(p);
                 neon_rgba8888_to_gray8bit16(d, s, p.h, p.w, p.ss, p.ds, m.data());
               },
               [](u8* d, const u8* s, const Shape& p) { epdref::rgbaToGray16(d, s, p.h, p.w, p.ss, p.ds, nullptr); }});
  k.push_back({"rgba_to_gray8bit16_tbl", 4, 1, false, false,
               [=](u8* d, const u8* s, const Shape& p) {
                 auto m = mask(p);
                 neon_rgba_to_gray8bit16_tbl(d, s, p.h, p.w, p.ss, p.ds, m.data(), kTable);
               },
               [](u8* d, const u8* s, const Shape& p) { epdref::rgbaToGray16(d, s, p.h, p.w, p.ss, p.ds, kTable); }});
  k.push_back({"gray256_to_gray8bit16", 1, 1, false, false,
               [=](u8* d, const u8* s, const Shape& p) {
                 auto m = mask(p);
                 neon_gray256_to_gray8bit16(d, s, p.h, p.w, p.ss, p.ds, m.data());
               },
               [](u8* d, const u8* s, const Shape& p) { epdref::gray256ToGray16(d, s, p.h, p.w, p.ss, p.ds, nullptr); }});
  k.push_back({"gray256_to_gray8bit16_tlb", 1, 1, false, false,
               [=](u8* d, const u8* s, const Shape& p) {
                 auto m = mask(p);
                 neon_gray256_to_gray8bit16_tlb(d, s, p.h, p.w, p.ss, p.ds, m.data(), kTable);
               },
               [](u8* d, const u8* s, const Shape& p) { epdref::gray256ToGray16(d, s, p.h, p.w, p.ss, p.ds, kTable); }});
  k.push_back({"gray8bit16_tlb_exchange", 1, 1, false, false,
               [=](u8* d, const u8* s, const Shape& p) {
                 auto m = mask(p);
                 neon_gray8bit16_tlb_exchange(d, s, p.h, p.w, p.ss, p.ds, m.data(), kTable);
               },
               [](u8* d, const u8* s, const Shape& p) { epdref::tableExchange(d, s, p.h, p.w, p.ss, p.ds, kTable); }});
  k.push_back({"gray8bit16_a2", 1, 1, false, true,
               [](u8* d, const u8* s, const Shape& p) {
                 u8* end = neon_gray8bit16_a2(s, d, p.w, p.h, p.ss, 7);
                 EXPECT_EQ(d + (p.h - 1) * p.ss + p.w, end);
               },
               [](u8* d, const u8* s, const Shape& p) { epdref::a2(s, d, p.w, p.h, p.ss, 7); }});
  k.push_back({"rgba8888_rect_copy", 4, 4, false, false,
               [](u8* d, const u8* s, const Shape& p) { neon_rgba8888_rect_copy(d, s, p.h, p.w, p.ss, p.ds); },
               [](u8* d, const u8* s, const Shape& p) {
                 for (int y = 0; y < p.h; ++y) std::memcpy(d + 4 * y * p.ds, s + 4 * y * p.ss, 4 * p.w);
               }});
  k.push_back({"copy_screen_rect", 1, 1, true, false,
               [](u8* d, const u8* s, const Shape& p) { neon_copy_screen_rect(d, s, p.h, p.w, p.ss); },
               [](u8* d, const u8* s, const Shape& p) {
                 for (int y = 0; y < p.h; ++y) std::memcpy(d + y * p.w, s + y * p.ss, p.w);
               }});
  k.push_back({"dither_8bit_gray16", 1, 1, false, true,
               [](u8* d, const u8* s, const Shape& p) {
                 std::memcpy(d, s, static_cast<size_t>(p.ss) * (p.h - 1) + p.w);
                 neon_dither_8bit_gray16(d, p.w, p.h, p.ss);
               },
               [](u8* d, const u8* s, const Shape& p) {
                 std::memcpy(d, s, static_cast<size_t>(p.ss) * (p.h - 1) + p.w);
                 epdref::dither16(d, p.w, p.h, p.ss);
               }});
  k.push_back({"dither_gray256", 1, 1, false, true,
               [](u8* d, const u8* s, const Shape& p) { neon_dither_gray256(s, d, p.w, p.h, p.ss); },
               [](u8* d, const u8* s, const Shape& p) { epdref::dither256(s, d, p.w, p.h, p.ss); }});
  return k;
}

// Bytes a buffer of h rows needs when its last row ends at the last byte.
size_t spanBytes(int rows, int width, int stride, int bpp) {
  return (static_cast<size_t>(rows - 1) * stride + width) * bpp;
}

void fillSource(std::vector<u8>& v, const std::string& name, std::mt19937& rng) {
  // 16-level inputs for the kernels that take levels (with some values >= 16
  // for the table exchange), any byte otherwise.
  const bool levels = name == "dither_8bit_gray16";
  const bool mostlyLevels = name == "gray8bit16_tlb_exchange" || name == "gray8bit16_a2";
  for (auto& b : v) {
    if (levels) b = static_cast<u8>(rng() % 16);
    else if (mostlyLevels) b = static_cast<u8>(rng() % 20);
    else b = static_cast<u8>(rng());
  }
}

Shape shapeFor(const KernelCase& k, int w, int h, int pad) {
  Shape s{w, h, w + pad, w + pad * 2 + 1};
  if (k.sameStride) s.ds = s.ss;
  if (k.packedDst) s.ds = w;
  return s;
}

TEST(NeonKernels, MatchTheScalarReferenceForEveryWidthAndStride) {
  std::mt19937 rng(7);
  for (const KernelCase& k : kernels()) {
    for (int pad : {0, 3, 17}) {
      for (int w = 1; w <= 64; ++w) {
        for (int h : {1, 2, 5}) {
          const Shape s = shapeFor(k, w, h, pad);
          std::vector<u8> src(static_cast<size_t>(s.ss) * h * k.srcBpp);
          fillSource(src, k.name, rng);
          std::vector<u8> got(static_cast<size_t>(s.ds) * h * k.dstBpp + 16);
          for (auto& b : got) b = static_cast<u8>(rng());
          std::vector<u8> want = got;
          k.run(got.data(), src.data(), s);
          k.ref(want.data(), src.data(), s);
          ASSERT_EQ(want, got) << k.name << " w=" << w << " h=" << h << " pad=" << pad;
        }
      }
    }
  }
}

TEST(NeonKernels, RowsAtTheEndOfAGuardedBufferStayInside) {
  std::mt19937 rng(11);
  for (const KernelCase& k : kernels()) {
    for (int w = 1; w <= 64; ++w) {
      for (int h : {1, 3}) {
        const Shape s = shapeFor(k, w, h, 5);
        epdtest::GuardedBuffer src(spanBytes(h, w, s.ss, k.srcBpp));
        epdtest::GuardedBuffer dst(spanBytes(h, w, s.ds, k.dstBpp));
        std::vector<u8> in(src.size());
        fillSource(in, k.name, rng);
        std::memcpy(src.data(), in.data(), in.size());
        std::memset(dst.data(), 0x77, dst.size());
        std::vector<u8> want(dst.data(), dst.data() + dst.size());
        k.run(dst.data(), src.data(), s);
        k.ref(want.data(), in.data(), s);
        ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), want.size())) << k.name << " w=" << w << " h=" << h;
      }
    }
  }
}

TEST(NeonKernels, ConversionEdgeCases) {
  // Pure colours: white 15, red 4, green 9, blue 1.
  const u8 px[5 * 4] = {255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  u8 out[5];
  auto m = epdref::tailMask(5);
  neon_rgba8888_to_gray8bit16(out, px, 1, 5, 5, 5, m.data());
  EXPECT_EQ(15, out[0]);
  EXPECT_EQ(4, out[1]);
  EXPECT_EQ(9, out[2]);
  EXPECT_EQ(1, out[3]);
  EXPECT_EQ(0, out[4]);
  // A row of 20 leaves the next 12 destination bytes as they were.
  std::vector<u8> src(20 * 4, 200), dst(32, 0xEE);
  auto m20 = epdref::tailMask(20);
  neon_rgba8888_to_gray8bit16(dst.data(), src.data(), 1, 20, 20, 32, m20.data());
  for (int x = 0; x < 20; ++x) EXPECT_EQ(12, dst[x]);
  for (int x = 20; x < 32; ++x) EXPECT_EQ(0xEE, dst[x]);
  // The table exchange maps 16 to 0 whatever the table holds.
  const u8 all15[16] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  const u8 in[2] = {16, 3};
  u8 ex[2];
  auto m2 = epdref::tailMask(2);
  neon_gray8bit16_tlb_exchange(ex, in, 1, 2, 2, 2, m2.data(), all15);
  EXPECT_EQ(0, ex[0]);
  EXPECT_EQ(15, ex[1]);
  // A2 with threshold 7: 7 -> 0, 8 -> 15.
  const u8 lv[2] = {7, 8};
  u8 a2[2];
  neon_gray8bit16_a2(lv, a2, 2, 1, 2, 7);
  EXPECT_EQ(0, a2[0]);
  EXPECT_EQ(15, a2[1]);
}

TEST(NeonKernels, DitherEdgeCases) {
  // One row only thresholds at 9.
  u8 row[4] = {8, 9, 15, 0};
  neon_dither_8bit_gray16(row, 4, 1, 4);
  EXPECT_EQ(0, row[0]);
  EXPECT_EQ(15, row[1]);
  EXPECT_EQ(15, row[2]);
  EXPECT_EQ(0, row[3]);
  // The 256-level dither thresholds its last row above 140, the others at 150.
  const u8 src[2 * 2] = {145, 145, 145, 141};
  u8 dst[4];
  neon_dither_gray256(src, dst, 2, 2, 2);
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(15, dst[2]);
  EXPECT_EQ(15, dst[3]);
}

}  // namespace
