// Lasso move and lasso copy (copy, then paste beside it) of 2,000 selected
// strokes on a page of 3,000, each followed by the page save that brings the
// step to the file. Baseline in the same run: the page save alone of the same
// page, without a lasso step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "open_page_bench.h"
#include "qv_basic/qv_image.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/durable_write_fixture.h"

namespace {

constexpr int kSelected = 2000;

// A fresh copy of the empty one-page note for each run of the step.
std::string freshNote() {
  const std::string path = benchpage::benchDir() + "/lasso.note";
  const std::string master = benchpage::emptyNote();
  notetest::writeBytes(path, notetest::fileBytes(master));
  return path;
}

// The open page with its first 2,000 strokes as the lasso region.
void openWithRegion(QvCommon& common) {
  common.PAGETRAILS.clear();
  benchpage::openPage(common);
  std::vector<int32_t> numbers;
  common.REGIONALTRAILS.assign(common.PAGETRAILS.begin(), common.PAGETRAILS.begin() + kSelected);
  for (const TrailContainer& t : common.REGIONALTRAILS) numbers.push_back(t.m_trailNumInPage);
  common.REGIONAL_LASSO_TRAIL = generate_control_trail(0, 0, 1, "MAINLAYER", numbers);
  common.REGIONALLAYER = "MAINLAYER";
  CIMAGE* image = common.determine_cimage("MAINLAYER", 4, 1000);
  if (common.REFUNDCIMAGE == nullptr) common.REFUNDCIMAGE = kelvoCreateImage(image->width, image->height, 1, 255);
  copy_cimage(image, common.REFUNDCIMAGE, 0);
}

LassoOperate request(const std::string& path, int code) {
  LassoOperate op;
  op.sFilePath = path;
  op.ipage = 1;
  op.slayer = "MAINLAYER";
  op.operation = code;
  op.rect = cv::Rect(200, 300, 600, 500);
  return op;
}

bool save(QvCommon& common, const std::string& path) {
  common.SAVE_MAINLAYER = true;
  return QvfileChange().save_note_page(&common, path, 1, "MAINLAYER", common.PAGETRAILS, 4, 1000, false);
}

template <typename Step>
void runStep(benchmark::State& state, Step step) {
  benchpage::setUp();
  QvCommon common;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = freshNote();
    openWithRegion(common);
    state.ResumeTiming();
    if (!step(common, path) || !save(common, path)) state.SkipWithError("lasso step or save failed");
  }
}

void BM_PageSaveBaseline(benchmark::State& state) {
  runStep(state, [](QvCommon&, const std::string&) { return true; });
}

void BM_LassoMoveAndSave(benchmark::State& state) {
  runStep(state, [](QvCommon& common, const std::string& path) {
    LassoOperate op = request(path, 1);
    return QvlassoProcess().qv_lasso_process(&common, op);
  });
}

void BM_LassoCopyPasteAndSave(benchmark::State& state) {
  runStep(state, [](QvCommon& common, const std::string& path) {
    LassoOperate copy = request(path, 16);
    LassoOperate paste = request(path, 2);
    return QvlassoProcess().qv_lasso_process(&common, copy) && QvlassoProcess().qv_lasso_process(&common, paste);
  });
}

}  // namespace

BENCHMARK(BM_PageSaveBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LassoMoveAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LassoCopyPasteAndSave)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
