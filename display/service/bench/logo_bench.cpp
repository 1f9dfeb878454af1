// The standby-picture conversion of a 1404 x 1872 RGBA PNG: the whole
// TransferPngToBmp (panel query, decode, gray layout, stored file), against
// libpng's decode of the same file alone and against the gray layout alone.
#include <benchmark/benchmark.h>
#include <platform/ebc_standin.h>
#include <platform/log_capture.h>
#include <platform/property_store.h>
#include <png.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Logo.h"

namespace {

using zq::hardware::zqeink::V1_0::implementation::GrayFrame;
using zq::hardware::zqeink::V1_0::implementation::layoutGray;
using zq::hardware::zqeink::V1_0::implementation::TransferPngToBmp;

constexpr int kW = 1404;
constexpr int kH = 1872;

struct Picture {
  std::string root;
  std::vector<uint8_t> pixels;
  Picture() {
    char name[] = "/tmp/zqeink_logo_bench.XXXXXX";
    root = mkdtemp(name);
    platform::logSetEcho(false);
    platform::propertySetStoreFile(root + "/properties");
    platform::ebcStandinCreate(root + "/ebc", platform::ebcStandinPanel(kW, kH, kW));
    pixels.resize(static_cast<size_t>(kW) * kH * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, (root + "/in.png").c_str(), 0, pixels.data(), 0, nullptr);
  }
  ~Picture() { std::filesystem::remove_all(root); }
};

void BM_TransferPngToBmp(benchmark::State& state) {
  Picture p;
  std::string in = p.root + "/in.png", out = p.root + "/standby.bmp", ebc = p.root + "/ebc";
  for (auto _ : state) {
    if (!TransferPngToBmp(in.c_str(), out.c_str(), ebc, {p.root})) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_TransferPngToBmp)->Unit(benchmark::kMillisecond);

void BM_PngDecodeOnly(benchmark::State& state) {
  Picture p;
  std::string in = p.root + "/in.png";
  std::vector<uint8_t> buffer(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&image, in.c_str());
    png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
    png_image_free(&image);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PngDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_LayoutGray(benchmark::State& state) {
  Picture p;
  GrayFrame frame;
  const int rotation = static_cast<int>(state.range(0));
  for (auto _ : state) {
    layoutGray(p.pixels.data(), kW, kH, 4, rotation == 0 ? kW : kH, rotation, &frame);
    benchmark::DoNotOptimize(frame.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_LayoutGray)->Arg(0)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace
