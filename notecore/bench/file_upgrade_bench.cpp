// Repair of a 500-page note whose last save was cut off (the blocks of a
// page save without their tail), and the in-place upgrade step to the
// current version of a 500-page note. Baselines in the same run: copying
// the file whole (copyFile), which the repair does first, and verifying the
// file (verify_file_useful), which the in-place step does last. Machine
// type 3 with the system-wide sync stood in for: the figures are the
// engine's, not the disk's.
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <string>

#include "bench_notes.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_operation/qv_file_repair.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/note_fixture.h"

namespace {

constexpr int kPages = 500;

std::string master() {
  notetest::FixtureOptions o;
  o.pages = kPages;
  o.strokes = 40;
  return benchnotes::note("u500.note", o);
}

void setUp() {
  benchnotes::setUp();
  FLAGS_minloglevel = 2;
}

// The note with the blocks of one more save appended but no tail.
std::string cutOff(const std::string& from) {
  const std::string path = from + ".cut";
  copyFile(from, path, false);
  FILE* fp = fopen(path.c_str(), "ab");
  const std::string blocks(64 * 1024, 'z');
  fwrite(blocks.data(), 1, blocks.size(), fp);
  fwrite("ta", 1, 2, fp);
  fclose(fp);
  return path;
}

void BM_RepairCutOffSave(benchmark::State& state) {
  setUp();
  const std::string damaged = cutOff(master());
  const std::string path = damaged + ".work";
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(damaged, path, false);
    state.ResumeTiming();
    if (!QvFileRepair::repair_qv_file(path)) state.SkipWithError("repair failed");
  }
  state.counters["MB"] = static_cast<double>(get_file_content_size(damaged)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_RepairCutOffSave)->Unit(benchmark::kMillisecond);

void BM_CopyBaseline(benchmark::State& state) {
  setUp();
  const std::string from = master();
  const std::string path = from + ".copy";
  for (auto _ : state) copyFile(from, path, false);
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);

void BM_InPlaceUpgradeStep(benchmark::State& state) {
  setUp();
  const std::string from = master();
  const std::string path = from + ".v15";
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(from, path, false);
    FILE* fp = fopen(path.c_str(), "rb+");
    fseek(fp, 4, SEEK_SET);
    fwrite("QV_FILE_VER_20230015", 1, 20, fp);
    fclose(fp);
    state.ResumeTiming();
    if (QvfileUpdate().update_file_v16(path, "none") != 0) state.SkipWithError("upgrade step failed");
  }
}
BENCHMARK(BM_InPlaceUpgradeStep)->Unit(benchmark::kMillisecond);

void BM_VerifyBaseline(benchmark::State& state) {
  setUp();
  const std::string from = master();
  for (auto _ : state) benchmark::DoNotOptimize(verify_file_useful(from, false));
}
BENCHMARK(BM_VerifyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
