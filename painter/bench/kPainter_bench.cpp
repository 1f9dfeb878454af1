// drawPoint per sample, the live-path painter library against the stroke
// library's painter in the same run, pen types 0, 5 and 11, on a 1404 x 1872
// page with the handwriting-like strokes of the stroke library's painter
// benchmark. The stroke library is linked; libwPainter is loaded with dlopen
// and driven through its exported names.
// Report: time per sample ("sample" counter; "widths" shows which painter
// ran: the variant counts its stamp widths); arguments (pen, 0 stroke
// library / 1 variant).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <glog/logging.h>

#include <cstdio>
#include <vector>

#include "draw_line/wpainter.h"
#include "painter_strokes.h"

namespace {

using wd::wPainter;
using painter_bench::kHeight;
using painter_bench::kWidth;
using painter_bench::strokes;

// The painter functions the benchmark calls, from one library.
struct Calls {
  void (*ctor)(wPainter*);
  void (*dtor)(wPainter*);
  void (*setImage2paint)(wPainter*, cv::Mat&);
  void (*drawPoint)(wPainter*, cv::Mat&, const cv::Point2f&, int, int, int, bool, bool, bool, long, bool);
  void (*map)(wPainter*, const char*, cv::Mat&, cv::Rect, bool, bool);
  void (*clear)(wPainter*);
};

template <typename F>
void bind(void* h, F& f, const char* name) {
  f = reinterpret_cast<F>(dlsym(h, name));
  if (f == nullptr) std::fprintf(stderr, "missing %s\n", name);
}

Calls callsOf(void* h) {
  Calls c{};
  bind(h, c.ctor, "_ZN2wd8wPainterC1Ev");
  bind(h, c.dtor, "_ZN2wd8wPainterD1Ev");
  bind(h, c.setImage2paint, "_ZN2wd8wPainter14setImage2paintERN2cv3MatE");
  bind(h, c.drawPoint, "_ZN2wd8wPainter9drawPointERN2cv3MatERKNS1_6Point_IfEEiiibbblb");
  bind(h, c.map, "_ZN2wd8wPainter16dirtyRectMap2dstEPKcRN2cv3MatENS3_5Rect_IiEEbb");
  bind(h, c.clear, "_ZN2wd8wPainter17clearNotImageParaEv");
  return c;
}

void BM_DrawPoint(benchmark::State& state) {
  FLAGS_minloglevel = google::GLOG_ERROR;
  const int pen = static_cast<int>(state.range(0));
  const bool variant = state.range(1) != 0;
  void* h = variant ? dlopen(WPAINTER_LIBRARY, RTLD_NOW | RTLD_LOCAL) : dlopen(nullptr, RTLD_NOW);
  if (h == nullptr) {
    state.SkipWithError(dlerror());
    return;
  }
  const Calls c = callsOf(h);
  cv::Mat page(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  void* storage = ::operator new(sizeof(wPainter));
  wPainter* p = static_cast<wPainter*>(storage);
  c.ctor(p);
  c.setImage2paint(p, page);
  p->m_penType = pen;
  p->m_thickness = 400;
  p->m_penColor = pen == 0 ? 0 : 100;
  const auto all = strokes();
  long samples = 0, t = 0, widths = 0;
  for (auto _ : state) {
    for (const auto& s : all) {
      for (size_t i = 0; i < s.size(); ++i) {
        c.drawPoint(p, page, s[i], 2000, 0, 0, true, i + 1 == s.size(), false, ++t, false);
      }
      state.PauseTiming();
      widths += p->m_widthCount;
      c.map(p, "bench", page, p->m_strokeDirtyRect, false, false);
      wd::setImageRectColor(p->imageForGetSingleTrailC, p->m_strokeDirtyRect, cv::Scalar(0));
      c.clear(p);
      state.ResumeTiming();
      samples += static_cast<long>(s.size());
    }
  }
  state.counters["sample"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
  // Stamp widths counted per sample: 0 for the stroke library's painter.
  state.counters["widths"] = samples > 0 ? static_cast<double>(widths) / samples : 0.0;
  c.dtor(p);
  ::operator delete(storage);
}
BENCHMARK(BM_DrawPoint)->ArgsProduct({{0, 5, 11}, {0, 1}})->ArgNames({"pen", "variant"})->Unit(benchmark::kMillisecond);

}  // namespace
