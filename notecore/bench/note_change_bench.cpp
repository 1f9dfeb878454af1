// Times a durable save of the last page of realistic notes of 10, 100 and
// 500 pages (300 handwritten words of 60 samples a page, a title and a link
// on each: sample::benchNote): the page's main layer and its 300 strokes
// appended by save_note_page with the engine's real syncs, an fsync of the
// file and of its folder (the sync of machine type 4, set here; no stand-in).
// The append writes the same blocks whatever the note holds, only the index
// grows with the pages, so the save should stay flat.
//
// Baseline in the same run: BM_RewriteWholeFile_Fsync, the same note
// copied whole into a new file and fsynced, the least a program that saves
// by writing its file anew pays. Both run on the file system of
// INKNOTE_BENCH_DIR (default /tmp/inknote-bench), where the notes are
// written once and kept; a save benchmark needs a copy of its note beside
// them (up to 1.4 GB for 500 pages), removed at its end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "sample_note.h"

namespace {

// Machine type 4 syncs a file and its folder with fsync; 3 would call the
// system-wide sync, which times every other writer of the machine.
constexpr int kFsyncMachine = 4;

long long fileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void BM_SavePage_Fsync(benchmark::State& state) {
  MACHINETYPE = kFsyncMachine;
  const int pages = static_cast<int>(state.range(0));
  const std::string master = sample::benchNote(pages);
  const std::string path = master + ".save" + std::to_string(getpid());
  if (master.empty() || !copyFile(master, path, false)) {
    state.SkipWithError("the note cannot be written");
    return;
  }
  // What the user has on the page: the written strokes and their layer.
  const std::vector<TrailContainer> strokes = sample::realisticPage(300);
  std::vector<TrailContainer> drawn = strokes;
  const cv::Mat main = sample::drawMainLayer(drawn);
  QvCommon common;
  CIMAGE* image = common.determine_cimage("MAINLAYER", kFsyncMachine, 1000);
  for (int y = 0; y < main.rows; ++y) std::memcpy(image->p + y * image->widthStep, main.ptr(y), main.cols);
  common.change_layer_save_flag("MAINLAYER");
  const long long start = fileBytes(path);
  for (auto _ : state) {
    state.PauseTiming();
    common.PAGETRAILS = drawn;
    state.ResumeTiming();
    if (!QvfileChange().save_note_page(&common, path, pages, "MAINLAYER,BGLAYER", common.PAGETRAILS, kFsyncMachine,
                                       1000, false)) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.counters["appended_MB"] =
      static_cast<double>(fileBytes(path) - start) / state.iterations() / (1024.0 * 1024.0);
  state.counters["note_MB"] = static_cast<double>(start) / (1024.0 * 1024.0);
  unlink(path.c_str());
}
BENCHMARK(BM_SavePage_Fsync)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the whole note written anew and fsynced (the engine's durable
// copy).
void BM_RewriteWholeFile_Fsync(benchmark::State& state) {
  MACHINETYPE = kFsyncMachine;
  const std::string master = sample::benchNote(static_cast<int>(state.range(0)));
  const std::string path = master + ".copy" + std::to_string(getpid());
  if (master.empty()) {
    state.SkipWithError("the note cannot be written");
    return;
  }
  for (auto _ : state) {
    if (!copyFile(master, path, false)) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  state.counters["note_MB"] = static_cast<double>(fileBytes(master)) / (1024.0 * 1024.0);
  unlink(path.c_str());
}
BENCHMARK(BM_RewriteWholeFile_Fsync)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
