// Posts through the EBC device stand-in: a 64 x 64 pen-write post and a
// full-screen host post (conversion, copy and the request).
#include "ebc_session.h"
#include "eink_post.h"

#include <platform/ebc_device.h>
#include <platform/ebc_standin.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 1404, kH = 1872;

struct Device {
  std::string dir;
  void* ebi = nullptr;
  std::vector<uint32_t> px;
  Device() : px(static_cast<size_t>(kW) * kH) {
    char pattern[] = "/tmp/epd-bench-XXXXXX";
    dir = mkdtemp(pattern);
    const std::string path = dir + "/ebc";
    platform::ebcStandinCreate(path, platform::ebcStandinPanel(kW, kH));
    ebc_set_device_path(path.c_str());
    ebi = android::initEbc(nullptr, nullptr, nullptr, nullptr);
    std::mt19937 rng(2);
    for (auto& p : px) p = (rng() & 1) ? 0xFF000000u : 0xFFFFFFFFu;
  }
  ~Device() {
    android::deinitEbc(ebi);
    const std::string path = dir + "/ebc";
    unlink(path.c_str());
    unlink(platform::ebcStandinLogPath(path).c_str());
    rmdir(dir.c_str());
  }
};

Device& device() {
  static Device d;
  return d;
}

void BM_PenWritePost64(benchmark::State& state) {
  Device& d = device();
  for (auto _ : state) {
    android::hwc_rect r{100, 100, 164, 164};
    benchmark::DoNotOptimize(android::postEinkPWRectFastHL(d.ebi, r, 0, d.px.data(), kW, 0, 0, 0, kW, kH, 9, 0));
  }
  platform::ebcStandinClearRequests(d.dir + "/ebc");
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}

void BM_HostPostFullScreen(benchmark::State& state) {
  Device& d = device();
  const bool fast = state.range(0) != 0;
  for (auto _ : state) {
    android::hwc_rect r{0, 0, kW, kH};
    benchmark::DoNotOptimize(fast ? android::postEinkHostBmpRectFast(d.ebi, r, 0, 3, 0, d.px.data(), kW, 0, 0, 0, kW, kH)
                                  : android::postEinkHostBmpRect(d.ebi, r, 0, 3, 0, d.px.data(), kW, 0, 0, 0, kW, kH));
  }
  platform::ebcStandinClearRequests(d.dir + "/ebc");
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

BENCHMARK(BM_PenWritePost64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPostFullScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
