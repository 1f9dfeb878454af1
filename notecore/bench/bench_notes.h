// Fixture notes of the note-change benchmarks: built once per process in a
// temporary folder with the tests' fixture writer, with the system-wide sync
// replaced by a no-op.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"

namespace benchnotes {

inline void noSync() {}

inline void setUp() {
  MACHINETYPE = 3;
  qv_set_system_sync(noSync);
}

// The note `name` of the benchmark folder, built with `options` when missing.
inline std::string note(const std::string& name, const notetest::FixtureOptions& options) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/note_change_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  const std::string path = dir + "/" + name;
  if (access(path.c_str(), F_OK) != 0) notetest::buildFixtureNote(path, options);
  return path;
}

// A written 60-sample ink stroke, 4 ms apart, somewhere on a 1404 x 1872
// page of page 1; the pen types cycle through 1, 2 and 7 (pen type 3 would
// be the trail eraser).
inline TrailContainer writtenStroke(int n, int drawVersion = 3) {
  static const int kPenTypes[] = {1, 2, 7};
  std::vector<cv::Point> points;
  const int x0 = 50 + (n * 37) % 1200;
  const int y0 = 50 + (n * 53) % 1700;
  for (int k = 0; k < 60; ++k) points.emplace_back(x0 + k * 2, y0 + (k % 7) * 3);
  TrailContainer t = testsupport::penStroke(points, 1404, 1872, kPenTypes[n % 3], 0, drawVersion, 300);
  t.pageNum = 1;
  t.writeAppName = "penniBrixNote";
  return t;
}

// Baseline: a copy of a 1404 x 1872 layer image.
inline void layerCopyBaseline(benchmark::State& state) {
  std::vector<unsigned char> a(1404 * 1872, 255), b(a.size());
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}

}  // namespace benchnotes
