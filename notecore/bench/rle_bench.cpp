// KELVO_RLE on a 1404 x 1872 layer with strokes, against memcpy and LZ4 of
// the same image measured in the same run.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "qv_basic/qv_compression.h"

namespace {

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

const std::vector<unsigned char>& layer() {
  static const std::vector<unsigned char> img = [] {
    std::vector<unsigned char> v(static_cast<size_t>(kWidth) * kHeight, 0xFF);
    std::mt19937 rng(42);
    const unsigned char inks[] = {0x00, 0x30, 0x50, 0x01, 0x31, 0x51};
    for (int s = 0; s < 300; ++s) {
      int x = static_cast<int>(rng() % kWidth), y = static_cast<int>(rng() % kHeight);
      const unsigned char ink = inks[rng() % 6];
      for (int k = 0; k < 600; ++k) {
        x = std::min(kWidth - 4, std::max(0, x + static_cast<int>(rng() % 5) - 2));
        y = std::min(kHeight - 4, std::max(0, y + static_cast<int>(rng() % 5) - 2));
        for (int dy = 0; dy < 4; ++dy) std::memset(&v[static_cast<size_t>(y + dy) * kWidth + x], ink, 4);
      }
    }
    return v;
  }();
  return img;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(layer().size()));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<unsigned char> dst(layer().size());
  for (auto _ : state) {
    std::memcpy(dst.data(), layer().data(), dst.size());
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_RleEncode(benchmark::State& state) {
  std::vector<unsigned char> src = layer();
  int coded = 0;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    int n = 0;
    compress_data_by_rle(src.data(), static_cast<int>(src.size()), out, n);
    coded = n;
    std::free(out);
  }
  state.counters["coded_bytes"] = coded;
  set_bytes(state);
}

void BM_RleDecode(benchmark::State& state) {
  std::vector<unsigned char> src = layer();
  unsigned char* stream = nullptr;
  int n = 0;
  compress_data_by_rle(src.data(), static_cast<int>(src.size()), stream, n);
  std::vector<unsigned char> img(src.size());
  for (auto _ : state) {
    unsigned char* dst = img.data();
    uncompress_data_by_rle(dst, static_cast<int>(img.size()), stream, n);
    benchmark::ClobberMemory();
  }
  std::free(stream);
  set_bytes(state);
}

void BM_Lz4Encode(benchmark::State& state) {
  const auto& src = layer();
  std::vector<char> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(src.size()))));
  int coded = 0;
  for (auto _ : state) {
    coded = LZ4_compress_fast(reinterpret_cast<const char*>(src.data()), out.data(),
                              static_cast<int>(src.size()), static_cast<int>(out.size()), 9);
    benchmark::DoNotOptimize(coded);
  }
  state.counters["coded_bytes"] = coded;
  set_bytes(state);
}

void BM_Lz4Decode(benchmark::State& state) {
  const auto& src = layer();
  std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(src.size()))));
  const int coded = LZ4_compress_fast(reinterpret_cast<const char*>(src.data()), packed.data(),
                                      static_cast<int>(src.size()), static_cast<int>(packed.size()), 9);
  std::vector<char> img(src.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), img.data(), coded, static_cast<int>(img.size())));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_RleEncode);
BENCHMARK(BM_RleDecode);
BENCHMARK(BM_Lz4Encode);
BENCHMARK(BM_Lz4Decode);

}  // namespace
