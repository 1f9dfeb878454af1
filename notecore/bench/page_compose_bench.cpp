// Composing the last page of a note into a BGRA page image at 1404 x 1872,
// opening the file included (index, file module and page module, then the
// layer and template bitmaps), for notes of 10 and 500 pages of 300 strokes
// each. Baseline in the same run: OpenCV's gray-to-BGRA conversion of one
// page. The counter rss_mb is the resident size after the run: run the two
// page counts in separate processes (--benchmark_filter) to compare memory.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/imaging_fixture.h"

namespace {

constexpr int kStrokes = 300;
constexpr int kPoints = 20;

void noSync() {}

double residentMb() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A note of `count` pages written through the engine's writers: per page 300
// strokes drawn into MAINLAYER and stored, a few on LAYER1, and a lined
// system template.
struct Note {
  std::string dir;
  std::string path;
  explicit Note(int count) {
    char pattern[] = "/tmp/page-compose-bench-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/bench.note";
    MACHINETYPE = 3;
    qv_set_system_sync(noSync);
    FLAGS_minloglevel = 2;
    imagingtest::ImagingNote note(path, 3);
    const CIMAGESIZE size = note.pageSize(1000);
    cv::Mat style(size.height, size.width, CV_8UC1, cv::Scalar(255));
    for (int y = 100; y < size.height; y += 60) style.row(y).setTo(200);
    std::mt19937 random(7);
    for (int n = 1; n <= count; ++n) {
      imagingtest::FixturePage page;
      page.number = n;
      page.layerseq = "MAINLAYER,LAYER1,BGLAYER";
      page.style = "style_lines";
      page.systemTemplate = style;
      cv::Mat main(size.height, size.width, CV_8UC1, cv::Scalar(255));
      cv::Mat layer1 = main.clone();
      for (int s = 0; s < kStrokes; ++s) {
        TrailContainer t;
        t.m_trailNumInPage = s + 1;
        cv::Point p(static_cast<int>(random() % size.width), static_cast<int>(random() % size.height));
        for (int k = 0; k < kPoints; ++k) {
          const cv::Point q = p + cv::Point(static_cast<int>(random() % 21) - 10, static_cast<int>(random() % 21) - 10);
          cv::line(s % 30 == 0 ? layer1 : main, p, q, cv::Scalar(0), 2);
          t.m_points.push_back(q);
          t.pressures.push_back(static_cast<uint16_t>(1000 + k));
          p = q;
        }
        page.trails.push_back(t);
      }
      page.layers = {{"MAINLAYER", main}, {"LAYER1", layer1}};
      note.addPage(page);
    }
    note.finish();
  }
  ~Note() {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
};

Note& note(int pages) {
  static std::map<int, std::unique_ptr<Note>> notes;
  auto& n = notes[pages];
  if (n == nullptr) n = std::make_unique<Note>(pages);
  return *n;
}

void BM_ComposeLastPage(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  Note& n = note(pages);
  for (auto _ : state) {
    QvfileLoad loader;
    Fileindex index;
    Filefeature file;
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    flags.totalpath = flags.totalpath_header = flags.totalpath_trails = false;
    if (loader.load_fileindex_filefeature_pagefeature(n.path, index, file, page, pages, flags) != 0) {
      state.SkipWithError("page not read");
      break;
    }
    cv::Mat out;
    if (loader.get_page_mat(n.path, pages, page.LAYERSEQ, page, out, page.ORIENTATION, page.ORIENTATION, 0,
                            file.fetch_machine_type(), -1) != 0 ||
        out.empty()) {
      state.SkipWithError("page not composed");
      break;
    }
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["rss_mb"] = residentMb();
  state.counters["file_mb"] = get_file_content_size(n.path) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ComposeLastPage)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_BaselineGrayToBgra(benchmark::State& state) {
  const CIMAGESIZE size = get_cimagesize(1000, "R7Q");
  cv::Mat gray(size.height, size.width, CV_8UC1, cv::Scalar(255));
  cv::Mat out;
  for (auto _ : state) {
    cv::cvtColor(gray, out, cv::COLOR_GRAY2BGRA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_BaselineGrayToBgra)->Unit(benchmark::kMillisecond);

}  // namespace
