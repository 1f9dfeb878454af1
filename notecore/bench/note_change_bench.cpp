// Saving one page (four drawn layers and 5,000 strokes) of a 1-page and of a
// 500-page note: the append writes the same blocks whatever the note holds
// (only the index, which names every module, grows with the note). Baselines:
// the whole 500-page file copied anew, and rewritten through the block
// writers, as a program that saves by writing its file anew does. Also the
// block-writer rewrite of a 100-page note.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "bench_notes.h"
#include "support/note_fixture.h"
#include "support/rewrite_driver.h"

namespace {

// A note of `pages` pages whose first page holds 5,000 strokes.
std::string note(int pages) {
  notetest::FixtureOptions o;
  o.pages = pages;
  o.strokes = 40;
  o.firstPageStrokes = 5000;
  return benchnotes::fixtureNote("note_change_bench", "n" + std::to_string(pages) + ".note", o);
}

void setUp() { benchnotes::noSystemSync(); }

void BM_SavePage(benchmark::State& state) {
  setUp();
  const std::string master = note(static_cast<int>(state.range(0)));
  const std::string path = master + ".work";
  copyFile(master, path, false);
  QvCommon common;
  for (const char* name : {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"}) {
    CIMAGE* image = common.determine_cimage(name, 4, 1000);
    const std::vector<unsigned char> px = notetest::fixtureLayerPixels(name[0] == 'M' ? 0 : name[5] - '0', 1404, 1872, 7);
    memcpy(image->p, px.data(), px.size());
    common.change_layer_save_flag(name);
  }
  const std::vector<TrailContainer> strokes = notetest::fixtureStrokes(1, 5000);
  for (auto _ : state) {
    common.PAGETRAILS = strokes;
    if (!QvfileChange().save_note_page(&common, path, 1, "MAINLAYER,LAYER1,LAYER2,LAYER3,BGLAYER",
                                       common.PAGETRAILS, 4, 1000, false)) {
      state.SkipWithError("save failed");
      break;
    }
  }
  unlink(path.c_str());
}
BENCHMARK(BM_SavePage)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

// The whole 500-page file written anew (durably), the cost a save by
// rewriting pays.
void BM_RewriteWholeFileBaseline(benchmark::State& state) {
  setUp();
  const std::string master = note(500);
  const std::string path = master + ".copy";
  for (auto _ : state) {
    if (!copyFile(master, path, false)) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  unlink(path.c_str());
}
BENCHMARK(BM_RewriteWholeFileBaseline)->Unit(benchmark::kMillisecond);

// A whole-file rewrite through the block writers: 100 pages, and 500 pages as
// the work of a save that rewrites the file.
void BM_BlockWriterRewrite(benchmark::State& state) {
  setUp();
  const std::string master = note(static_cast<int>(state.range(0)));
  const std::string path = master + ".rewrite";
  for (auto _ : state) {
    if (notetest::rewriteNote(master, path, notetest::RewriteOptions()) != 0) {
      state.SkipWithError("rewrite failed");
      break;
    }
  }
  unlink(path.c_str());
}
BENCHMARK(BM_BlockWriterRewrite)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
