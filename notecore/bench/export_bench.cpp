// Page exports: a dense page (3,000 pen strokes with their outlines) as EPS
// by bitmap (gray levels traced) and as a PDF content stream by strokes,
// against an SVG of the same strokes written stroke by stroke through the
// stroke library's SVG writer (the baseline); and the InkML export of a
// 100-page note (30 strokes a page). The notes are built once per process in
// a temporary folder; information lines are silenced.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_file/qv_file_operation/qv_file_export.h"
#include "support/imaging_fixture.h"
#include "support/pen_stroke.h"
#include "trace/trailVectorization.h"

namespace {

const int kSilenced = [] {
  FLAGS_minloglevel = google::GLOG_WARNING;
  return 0;
}();

constexpr int kW = 1404, kH = 1872;

const std::string& folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/export_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

// Strokes of 20 to 60 samples over the page in three grays, with outlines.
std::vector<TrailContainer> strokes(int count, unsigned seed) {
  std::mt19937 rng(seed);
  const int colours[] = {0, 157, 201};
  std::vector<TrailContainer> out;
  out.reserve(count);
  for (int s = 0; s < count; ++s) {
    std::vector<cv::Point> pts;
    int x = 40 + static_cast<int>(rng() % (kW - 80)), y = 40 + static_cast<int>(rng() % (kH - 80));
    const int n = 20 + static_cast<int>(rng() % 41);
    for (int k = 0; k < n; ++k) {
      x = std::clamp(x + static_cast<int>(rng() % 9) - 4, 5, kW - 5);
      y = std::clamp(y + static_cast<int>(rng() % 9) - 4, 5, kH - 5);
      pts.emplace_back(x, y);
    }
    TrailContainer t = testsupport::digitiserPenStroke(pts, 3, 3);
    t.penColor = colours[s % 3];
    t.m_trailNumInPage = s + 1;
    generate_trail_contours_on_page(t, kW, kH);
    out.push_back(std::move(t));
  }
  return out;
}

std::string buildNote(const std::string& name, int pages, int perPage) {
  MACHINETYPE = 3;
  const std::string path = folder() + "/" + name;
  if (access(path.c_str(), F_OK) == 0) return path;
  imagingtest::ImagingNote note(path, 3);
  for (int p = 1; p <= pages; ++p) {
    imagingtest::FixturePage page;
    page.number = p;
    page.layerseq = "MAINLAYER,BGLAYER";
    page.layers = {{"MAINLAYER", cv::Mat()}};
    page.trails = strokes(perPage, static_cast<unsigned>(p));
    note.addPage(page);
  }
  note.finish();
  return path;
}

const std::string& densePage() {
  static const std::string path = buildNote("dense.note", 1, 3000);
  return path;
}

void BM_EpsByBitmap(benchmark::State& state) {
  const std::string& path = densePage();
  const std::string out = folder() + "/dense.eps";
  for (auto _ : state) {
    if (!QvfileExport().export_note_epsfile_by_bitmap(path, 1, 2, true, out, false)) state.SkipWithError("export");
  }
}
BENCHMARK(BM_EpsByBitmap)->Unit(benchmark::kMillisecond);

void BM_PdfStreamByStrokes(benchmark::State& state) {
  const std::string& path = densePage();
  const std::string out = folder() + "/dense.pdfStream";
  for (auto _ : state) {
    if (!QvfileExport().export_note_epsfile_by_trails(path, 1, 2, true, out, 1.0)) state.SkipWithError("export");
  }
}
BENCHMARK(BM_PdfStreamByStrokes)->Unit(benchmark::kMillisecond);

// Baseline: the same strokes as one SVG, stroke by stroke.
void BM_SvgOfTheSameStrokes(benchmark::State& state) {
  const std::vector<TrailContainer> trails = strokes(3000, 1);
  const std::string out = folder() + "/dense.svg";
  for (auto _ : state) {
    bool append = false;
    for (size_t i = 0; i < trails.size(); ++i) {
      const HEADER_OPERATION op = i == 0 ? WRITE_HEADER : WRITE_BODY;
      trail2svgStream(out.c_str(), trails[i], kH, kW, 0, 0, 0, 255, append, op, 1.0, nullptr, "png");
      append = true;
    }
    trail2svgStream(out.c_str(), trails.back(), kH, kW, 0, 0, 0, 255, true, WRITE_FOOTER, 1.0, nullptr, "png");
  }
}
BENCHMARK(BM_SvgOfTheSameStrokes)->Unit(benchmark::kMillisecond);

void BM_Inkml100Pages(benchmark::State& state) {
  static const std::string path = buildNote("hundred.note", 100, 30);
  const std::string save = folder() + "/ink/";
  for (auto _ : state) {
    if (!QvfileExport().export_note_inkml_by_trails(path, save)) state.SkipWithError("export");
  }
}
BENCHMARK(BM_Inkml100Pages)->Unit(benchmark::kMillisecond);

}  // namespace
