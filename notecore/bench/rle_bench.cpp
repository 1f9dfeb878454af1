// The KELVO_RLE layer codec (compress_data_by_rle, uncompress_data_by_rle)
// on 1404 x 1872 main layers drawn by the stroke library's rasteriser from
// pen strokes (the sample note's page, and the sample generator's realistic
// page: 300 handwritten words of 60 points with pressure). Baselines on the
// same page in the same run: memcpy of the image, LZ4_compress_default and
// LZ4_decompress_safe (LZ4 at its default, not the engine's acceleration 9).
// Bytes processed are image bytes, so every rate reads as pixels per second.
// Arg: 0 the sample page, 1 the dense page.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "sample_note.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes draw(std::vector<TrailContainer> trails) {
  const cv::Mat gray = sample::drawMainLayer(trails);
  return Bytes(gray.data, gray.data + gray.total());
}

const Bytes& page(int which) {
  static const Bytes sparse = draw(sample::strokes());
  static const Bytes dense = draw(sample::realisticPage(300, 60, sample::Pen(), false));
  return which == 0 ? sparse : dense;
}

void setCounters(benchmark::State& state, const Bytes& image, size_t coded) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  state.counters["coded_bytes"] = static_cast<double>(coded);
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& src = page(static_cast<int>(state.range(0)));
  Bytes dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::ClobberMemory();
  }
  setCounters(state, src, src.size());
}

void BM_RleEncode(benchmark::State& state) {
  Bytes src = page(static_cast<int>(state.range(0)));
  int coded = 0;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    if (!compress_data_by_rle(src.data(), static_cast<int>(src.size()), out, coded)) state.SkipWithError("encode");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  setCounters(state, src, static_cast<size_t>(coded));
}

void BM_RleDecode(benchmark::State& state) {
  Bytes src = page(static_cast<int>(state.range(0)));
  unsigned char* stream = nullptr;
  int coded = 0;
  compress_data_by_rle(src.data(), static_cast<int>(src.size()), stream, coded);
  Bytes img(src.size());
  for (auto _ : state) {
    unsigned char* dst = img.data();
    if (!uncompress_data_by_rle(dst, static_cast<int>(img.size()), stream, coded)) state.SkipWithError("decode");
    benchmark::ClobberMemory();
  }
  std::free(stream);
  if (img != src) state.SkipWithError("decoded image differs");
  setCounters(state, src, static_cast<size_t>(coded));
}

void BM_Lz4Encode(benchmark::State& state) {
  const Bytes& src = page(static_cast<int>(state.range(0)));
  std::vector<char> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(src.size()))));
  int coded = 0;
  for (auto _ : state) {
    coded = LZ4_compress_default(reinterpret_cast<const char*>(src.data()), out.data(),
                                 static_cast<int>(src.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(coded);
    benchmark::ClobberMemory();
  }
  setCounters(state, src, static_cast<size_t>(coded));
}

void BM_Lz4Decode(benchmark::State& state) {
  const Bytes& src = page(static_cast<int>(state.range(0)));
  std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(src.size()))));
  const int coded = LZ4_compress_default(reinterpret_cast<const char*>(src.data()), packed.data(),
                                         static_cast<int>(src.size()), static_cast<int>(packed.size()));
  Bytes img(src.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(img.data()), coded,
                                                 static_cast<int>(img.size())));
    benchmark::ClobberMemory();
  }
  if (img != src) state.SkipWithError("decoded image differs");
  setCounters(state, src, static_cast<size_t>(coded));
}

BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_RleEncode)->Arg(0)->Arg(1);
BENCHMARK(BM_RleDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_Lz4Encode)->Arg(0)->Arg(1);
BENCHMARK(BM_Lz4Decode)->Arg(0)->Arg(1);

}  // namespace
