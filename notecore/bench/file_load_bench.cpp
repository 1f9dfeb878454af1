// Reader costs on notes of 50 and 500 pages: the index alone; the index, the
// file module and one page's modules (page module with its strokes, five
// layer modules with their bitmaps) per module and through the one-open
// loader. Baseline in the same run: the same blocks read raw with stdio.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"

namespace {

// Bytes of bitmap written for each layer. A page gets three layers, so its bitmaps take 3 x 16384
// = 49152 bytes before any headers.
constexpr int kBitmapBytes = 16384;
// Written into the stroke block and compared with the loaded count by both page benchmarks, so a
// load that loses strokes is reported as an error.
constexpr int kStrokes = 30;
constexpr int kPointsPerStroke = 50;

// Handed to qv_set_system_sync in place of the system-wide sync, which keeps the disk's flush time
// out of the run.
void noSync() {}

// One note of `pages` pages written through the engine's container writers.
struct Note {
  std::string dir;
  std::string path;
  int pages = 0;
  std::vector<long> rawSites;  // blocks the measured page reads, for the baseline

  // mkdtemp fills in the X characters in place, so the pattern is a writable array. The machine
  // type, the sync hook and the log level are process-wide settings, made before build() writes
  // the note.
  explicit Note(int pageCount) : pages(pageCount) {
    char pattern[] = "/tmp/file-load-bench-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/bench.note";
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
    FLAGS_minloglevel = 2;
    build();
  }
  // rmdir removes only an empty folder, so the note goes first.
  ~Note() {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  // Page numbers count from 1: 50 pages give page 26, 500 give page 251.
  int middle() const { return pages / 2 + 1; }

  // Builds the stroke payload shared by all pages: a 4-byte little-endian stroke count, then for
  // each stroke a 4-byte little-endian record length and the record itself.
  static std::string strokeBlock() {
    std::string payload(4, '\0');
    const uint32_t count = kStrokes;
    // Low byte first: a count of 30 becomes 1E 00 00 00.
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>(count >> (8 * i));
    for (int s = 0; s < kStrokes; ++s) {
      TrailContainer t;
      t.m_trailNumInPage = s + 1;
      for (int p = 0; p < kPointsPerStroke; ++p) {
        // The first stroke runs from (100, 200) to (443, 200) in steps of 7; each later stroke
        // lies 11 lower.
        t.m_points.emplace_back(100 + 7 * p, 200 + 11 * s);
        // One pressure per point keeps both lists the same length; the values run from 1000 to
        // 1049.
        t.pressures.push_back(static_cast<uint16_t>(1000 + p));
      }
      // trail_to_data gets a bare pointer without a size, so the record must already have the
      // length get_trail_size reports for this finished stroke.
      std::string record(static_cast<size_t>(get_trail_size(t)), '\0');
      trail_to_data(t, reinterpret_cast<unsigned char*>(&record[0]));
      const uint32_t n = static_cast<uint32_t>(record.size());
      for (int i = 0; i < 4; ++i) payload.push_back(static_cast<char>(n >> (8 * i)));
      payload += record;
    }
    return payload;
  }

  // Writes the note front to back. A block is referred to by its file offset, so each one is
  // written before the block that names it: bitmap, layer module, page module, index, tail.
  void build() {
    std::vector<unsigned char> bitmap(kBitmapBytes, 0xFF);
    // Varies every fifth byte and leaves the others at 0xFF; the cast wraps, so byte 260 holds 4.
    for (int i = 0; i < kBitmapBytes; i += 5) bitmap[i] = static_cast<unsigned char>(i);
    const std::string strokes = strokeBlock();
    FILE* fp = fopen(path.c_str(), "wb+");
    write_headerstr_to_file(fp, QVNOTEFILE + QVFILE_VERSION);
    std::vector<ModuleQvIndexItem> index;
    // The offset is taken before the module is written, as ftell moves on with the write. This
    // entry must stay first, because index.front() is read below as the file module's site.
    index.push_back({"FILE_FEATURE", static_cast<uint32_t>(ftell(fp))});
    generate_filefeature(fp, 4, 0, 0, "none", 0, "BENCH", 0);
    for (int p = 1; p <= pages; ++p) {
      std::vector<long> sites;
      std::vector<std::string> layerSites;
      // Three layers get blocks; the page module gives LAYER2 and LAYER3 the site "0". The order
      // here fixes the meaning of layerSites[0] to [2] below.
      for (const char* name : {"MAINLAYER", "LAYER1", "BGLAYER"}) {
        const long bitmapSite = ftell(fp);
        write_data_to_file(fp, bitmap.data(), kBitmapBytes);
        const long layerSite = ftell(fp);
        std::vector<ModuleItem> layer = {{"LAYERTYPE", "NOTE"},     {"LAYERPROTOCOL", "KELVO_RLE"},
                                         {"LAYERNAME", name},       {"LAYERPATH", "0"},
                                         {"LAYERBITMAP", std::to_string(bitmapSite)}, {"LAYERVECTORGRAPH", "0"},
                                         {"LAYERRECOGN", "0"}};
        write_moduleitem_to_file(fp, layer, false);
        layerSites.push_back(std::to_string(layerSite));
        sites.push_back(bitmapSite);
        sites.push_back(layerSite);
      }
      const long strokeSite = ftell(fp);
      write_data_to_file(fp, strokes.data(), static_cast<int>(strokes.size()));
      sites.push_back(strokeSite);
      const long pageSite = ftell(fp);
      std::vector<ModuleItem> page = {{"PAGESTYLE", "style_grid"},
                                      {"PAGESTYLEMD5", "d41d8cd98f00b204e9800998ecf8427e"},
                                      {"LAYERINFO", DEFAULT_LAYERINFO},
                                      {"LAYERSEQ", "MAINLAYER,LAYER1,BGLAYER"},
                                      {"MAINLAYER", layerSites[0]},
                                      {"LAYER1", layerSites[1]},
                                      {"LAYER2", "0"},
                                      {"LAYER3", "0"},
                                      {"BGLAYER", layerSites[2]},
                                      {"TOTALPATH", std::to_string(strokeSite)},
                                      {"PAGEID", "P" + std::to_string(p)},
                                      {"ORIENTATION", "1000"}};
      write_moduleitem_to_file(fp, page, false);
      sites.push_back(pageSite);
      index.push_back({"PAGE" + std::to_string(p), static_cast<uint32_t>(pageSite)});
      // Keeps the sites of the page that the load benchmarks ask for: three bitmap and layer
      // module pairs, the stroke block and the page module, 8 in all. The index and the file
      // module added after the loop make 10.
      if (p == middle()) rawSites = sites;
    }
    const long indexSite = ftell(fp);
    write_modulesii_to_file(fp, index, true);
    write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite));
    rawSites.push_back(indexSite);
    rawSites.push_back(index.front().site);
    qvfff(fp, true, false, true);
  }
};

// Builds the note on the first request for a page count and keeps it until the process ends, so
// the benchmarks share one file per count. They call this before their timed loop, which leaves
// the build out of the figures.
Note& note(int pages) {
  static std::map<int, std::unique_ptr<Note>> notes;
  std::unique_ptr<Note>& n = notes[pages];
  if (!n) n = std::make_unique<Note>(pages);
  return *n;
}

void BM_LoadIndex(benchmark::State& state) {
  Note& n = note(static_cast<int>(state.range(0)));
  QvfileLoad loader;
  for (auto _ : state) {
    // A new object per pass means no load starts from the previous one's entries; its construction
    // and destruction are timed too.
    Fileindex index;
    if (loader.load_fileindex(n.path, index) != 0) state.SkipWithError("load_fileindex");
    benchmark::DoNotOptimize(index.m_fileindex_modulesiis.data());
  }
}
BENCHMARK(BM_LoadIndex)->Arg(50)->Arg(500);

// Index, file module, page module with strokes and the five layers, each
// through its own loader.
void BM_LoadPagePerModule(benchmark::State& state) {
  Note& n = note(static_cast<int>(state.range(0)));
  QvfileLoad loader;
  for (auto _ : state) {
    Fileindex index;
    Filefeature file;
    Pagefeature page;
    PagefeatureReadFlag flags;
    // Asks for all parts of the page module, as the stroke count is checked below.
    flags.set_all(true);
    Layerfeature main, l1, l2, l3, bg;
    // The order matters: the file and page loaders take the index filled by the first call, and
    // the layer loader takes the page. The || stops at the first failure, so no later loader runs
    // on unfilled input.
    if (loader.load_fileindex(n.path, index) != 0 || loader.load_filefeature(n.path, index, file) != 0 ||
        loader.load_pagefeature(n.path, page, index, n.middle(), flags) != 0 ||
        loader.load_layersfeature(n.path, main, l1, l2, l3, bg, page) != 0 || page.trails.size() != kStrokes) {
      state.SkipWithError("load");
    }
    benchmark::DoNotOptimize(bg.m_compress_layer_data);
  }
}
BENCHMARK(BM_LoadPagePerModule)->Arg(50)->Arg(500);

// The same through the one-open loader.
void BM_LoadPageOneOpen(benchmark::State& state) {
  Note& n = note(static_cast<int>(state.range(0)));
  QvfileLoad loader;
  for (auto _ : state) {
    Fileindex index;
    Filefeature file;
    Pagefeature page;
    Layerfeature main, l1, l2, l3, bg;
    // One call replaces the three separate loads of index, file module and page module. The layers
    // are loaded as in the per-module benchmark, so the difference between the two lies in those
    // first three.
    if (loader.load_fileindex_filefeature_pagefeature(n.path, index, file, page, n.middle()) != 0 ||
        loader.load_layersfeature(n.path, main, l1, l2, l3, bg, page) != 0 || page.trails.size() != kStrokes) {
      state.SkipWithError("load");
    }
    benchmark::DoNotOptimize(bg.m_compress_layer_data);
  }
}
BENCHMARK(BM_LoadPageOneOpen)->Arg(50)->Arg(500);

// Baseline: the blocks the page load reads (index, file module, page module,
// layer modules, bitmaps, stroke block), read raw through one stream.
void BM_BaselineRawBlocks(benchmark::State& state) {
  Note& n = note(static_cast<int>(state.range(0)));
  // Allocated once outside the loop, so the baseline times file access and not allocation.
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    FILE* fp = fopen(n.path.c_str(), "rb");
    size_t total = 0;
    for (long site : n.rawSites) {
      unsigned char len[4];
      fseek(fp, site, SEEK_SET);
      if (fread(len, 1, 4, fp) != 4) break;
      // Little-endian length: 00 40 00 00 gives 0x40 << 8 = 16384. The top byte is widened before
      // its shift, because as an int a value of 128 or more would shift into the sign bit.
      const size_t l = static_cast<size_t>(len[0] | (len[1] << 8) | (len[2] << 16)) | (static_cast<size_t>(len[3]) << 24);
      // The cap keeps a block longer than the 1 MiB buffer from overrunning it; such a block would
      // be read in part.
      total += fread(buffer.data(), 1, std::min(l, buffer.size()), fp);
    }
    fclose(fp);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BaselineRawBlocks)->Arg(50)->Arg(500);

}  // namespace
