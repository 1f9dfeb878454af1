// Encoding and decoding a page of 2,000 strokes of 300 samples each, against
// memcpy of the same bytes. Peak memory of the decoded page is reported as
// the counter "page_bytes" (the vectors' capacities).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qv_basic/qv_trail.h"

namespace {

// Builds a page of strokes that differ only in m_trailNumInPage, counted from 0, so each record
// costs about the same and no random input makes runs differ.
std::vector<TrailContainer> makePage() {
  std::vector<TrailContainer> page(2000);
  int n = 0;
  for (auto& t : page) {
    t.m_trailNumInPage = n++;
    t.maxX = 16224;
    t.maxY = 21632;
    for (int i = 0; i < 300; ++i) {
      // x rises evenly to 1000 + 299 * 7 = 3093, while y is a sawtooth: i = 38 gives 2494 and i =
      // 39 gives 507 % 500, so 2007.
      t.m_points.emplace_back(1000 + i * 7, 2000 + (i * 13) % 500);
      t.pressures.push_back(static_cast<uint16_t>(500 + i));
      // The minus binds before %, and C++ keeps the sign of the dividend, so y runs from 0 to -59:
      // i = 61 gives -1.
      t.angles.push_back(kelvoPoint{static_cast<int16_t>(i % 60), static_cast<int16_t>(-i % 60)});
      t.flagDraw.push_back(true);
    }
    // One contour goes with one hierarchy entry; in OpenCV's convention -1 means no next,
    // previous, child or parent contour.
    t.m_contoursSrc = {std::vector<cv::Point2f>(120, cv::Point2f(10.5f, 20.25f))};
    t.m_hierarchy = {cv::Vec4i(-1, -1, -1, -1)};
  }
  return page;
}

// Each buffer gets its length from get_trail_size before trail_to_data fills it. The writer
// receives a bare pointer without a length, so the two functions must agree on the size.
std::vector<std::vector<unsigned char>> encodePage(const std::vector<TrailContainer>& page) {
  std::vector<std::vector<unsigned char>> records;
  records.reserve(page.size());
  for (const auto& t : page) {
    records.emplace_back(static_cast<size_t>(get_trail_size(t)));
    trail_to_data(t, records.back().data());
  }
  return records;
}

size_t recordBytes(const std::vector<std::vector<unsigned char>>& records) {
  size_t bytes = 0;
  for (const auto& r : records) bytes += r.size();
  return bytes;
}

// Counts capacity, not size, so the slack left by growing vectors is included. The flags are
// divided by 8 because they are packed as bits: a capacity of 320 adds 40 bytes.
size_t capacityBytes(const TrailContainer& t) {
  return t.m_points.capacity() * sizeof(cv::Point) + t.pressures.capacity() * 2 + t.angles.capacity() * 4 +
         t.flagDraw.capacity() / 8 + t.timestamp.capacity() * 8 + t.m_contoursSrc.capacity() * 24;
}

void BM_EncodePage(benchmark::State& state) {
  const auto page = makePage();
  for (auto _ : state) {
    auto records = encodePage(page);
    benchmark::DoNotOptimize(records.data());
  }
  // The page is encoded once more after the timed loop, just to learn its byte count.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(recordBytes(encodePage(page))));
}

void BM_DecodePage(benchmark::State& state) {
  auto records = encodePage(makePage());
  size_t pageBytes = 0;
  for (auto _ : state) {
    // Fresh containers in each iteration put the vectors' allocations into the measured time.
    std::vector<TrailContainer> page(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      data_to_trail(records[i].data(), static_cast<int>(records[i].size()), page[i]);
    }
    // Starts again from 0 so that the counter describes one page, not the sum over the iterations.
    pageBytes = 0;
    for (const auto& t : page) pageBytes += capacityBytes(t);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(recordBytes(records)));
  state.counters["page_bytes"] = static_cast<double>(pageBytes);
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const auto records = encodePage(makePage());
  // Allocated once before the loop, so the baseline times the copying without an allocation.
  std::vector<unsigned char> out(recordBytes(records));
  for (auto _ : state) {
    size_t at = 0;
    for (const auto& r : records) {
      std::memcpy(out.data() + at, r.data(), r.size());
      at += r.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

}  // namespace

BENCHMARK(BM_EncodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
