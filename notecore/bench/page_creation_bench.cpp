// Building a 500-page note: page by page (each insertion rewrites the whole
// index) against the many-pages call (one index at the end), and one template
// set on all 500 pages in one batch. Baseline: creating the one-page note
// every case starts from.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_create.h"

namespace {

// Each case starts from freshNote(), a one-page note in a folder that benchDir() prepares on first
// use, and three of them grow it to or restyle it at this page count. The two ways of adding pages
// are timed with the creation of that first note included, while the template case times the batch
// alone.
constexpr int kPages = 500;

void noSync() {}

std::string benchDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/page_creation_bench_XXXXXX";
    std::string d = mkdtemp(tmpl);
    MACHINETYPE = 3;
    qv_set_system_sync(noSync);
    set_system_style_dir(d);
    cv::imwrite(d + "/t.png", cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(200)));
    generate_styledata_file(d + "/t.png", d + "/style_a", false);
    cv::imwrite(d + "/t2.png", cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(100)));
    generate_styledata_file(d + "/t2.png", d + "/style_b", false);
    return d;
  }();
  return dir;
}

std::string freshNote() {
  const std::string path = benchDir() + "/n.note";
  // Clears the note left by the previous call; when there is none, the failure is harmless.
  remove(path.c_str());
  QvCommon common;
  QvFileCreate().create_note(&common, path, "", 3, "style_a", "0", 1000);
  return path;
}

void BM_CreateOnePageNote(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(freshNote());
}
BENCHMARK(BM_CreateOnePageNote)->Unit(benchmark::kMillisecond);

void BM_500PagesOneByOne(benchmark::State& state) {
  QvCommon common;
  for (auto _ : state) {
    const std::string path = freshNote();
    // Pages 2 to 500 are 499 insertions, which with the first page make 500.
    for (int p = 2; p <= kPages; ++p) QvfileAdd().create_note_page(&common, path, p, 0, 1000, false);
  }
}
BENCHMARK(BM_500PagesOneByOne)->Unit(benchmark::kMillisecond);

void BM_500PagesInOneCall(benchmark::State& state) {
  QvCommon common;
  for (auto _ : state) {
    const std::string path = freshNote();
    // Adds the same 499 pages, starting at page 2, so both cases end at the same length.
    QvfileAdd().create_note_muti_pages(&common, path, 2, kPages - 1, 1, 1000);
  }
}
BENCHMARK(BM_500PagesInOneCall)->Unit(benchmark::kMillisecond);

void BM_TemplateOn500Pages(benchmark::State& state) {
  QvCommon common;
  std::vector<int> pages;
  for (int p = 1; p <= kPages; ++p) pages.push_back(p);
  for (auto _ : state) {
    state.PauseTiming();
    // A new note each time, since the previous one already carries style_b and setting it again
    // would not be the same change.
    const std::string path = freshNote();
    QvfileAdd().create_note_muti_pages(&common, path, 2, kPages - 1, 1, 1000);
    state.ResumeTiming();
    QvfileAdd().generate_style_by_batch(&common, path, pages, 0, "", "style_b", "0");
  }
}
BENCHMARK(BM_TemplateOn500Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
