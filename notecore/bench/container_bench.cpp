// Container costs on a note of a few hundred pages: one page save appended
// (bitmap block, layer module, page module, sorted index, tail), reading the
// index, reading every page module, verifying the file. Baselines in the same
// run: writing and reading the same bytes with plain stdio.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"

namespace {

constexpr int kPages = 300;
constexpr int kBitmapBytes = 4096;

void noSync() {}

// Owns a temporary folder with two notes of identical layout. Saves go to one and reads to the
// other, so the read timings don't depend on how many saves ran before them.
struct Fixture {
  std::string dir;
  std::string path;      // grows with every timed save
  std::string readPath;  // stays as built, for the read benchmarks
  // Each build() clears and refills this, so after the constructor it describes `path`, the note
  // built last. BM_AppendPageSave keeps it in step with that file.
  std::vector<ModuleQvIndexItem> index;
  std::vector<unsigned char> bitmap;

  Fixture() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/container-bench-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/bench.note";
    readPath = dir + "/read.note";
    bitmap.assign(kBitmapBytes, 0xFF);
    // Every seventh byte takes the low 8 bits of its position, for example 3 at 259, which breaks
    // up the long run of 0xFF.
    for (int i = 0; i < kBitmapBytes; i += 7) bitmap[i] = static_cast<unsigned char>(i);
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
    FLAGS_minloglevel = 2;  // keep the timed loops free of info lines
    build(readPath);
    build(path);
  }
  // rmdir succeeds only on an empty folder, so both notes go first and a benchmark that adds a
  // file there must remove it itself.
  ~Fixture() {
    unlink(path.c_str());
    unlink(readPath.c_str());
    rmdir(dir.c_str());
  }

  static std::vector<ModuleItem> pageModule(int mainSite) {
    return {{"PAGESTYLE", "grid_01"},  {"PAGESTYLEMD5", "d41d8cd98f00b204e9800998ecf8427e"},
            {"LAYERSEQ", "MAINLAYER,BGLAYER"}, {"PAGEID", "P20261221120000000000abcdefABCDEF"},
            {"MAINLAYER", std::to_string(mainSite)}, {"LAYER1", "0"}, {"LAYER2", "0"}, {"LAYER3", "0"},
            {"BGLAYER", "0"}, {"TOTALPATH", "0"}, {"LAYERINFO", DEFAULT_LAYERINFO},
            {"ORIENTATION", "1000"}, {"DISABLE", "none"}};
  }

  // Appends one page (bitmap, layer module, page module) and returns the page module's site.
  uint32_t appendPage(FILE*& fp) {
    // Blocks refer to each other by file offset, so the order is fixed: the layer module stores
    // the bitmap's site and the page module stores the layer's. Each site is read with ftell just
    // before its block is written.
    const long bitmapSite = ftell(fp);
    write_data_to_file(fp, bitmap.data(), kBitmapBytes);
    const long layerSite = ftell(fp);
    std::vector<ModuleItem> layer = {{"LAYERTYPE", "NOTE"}, {"LAYERPROTOCOL", "KELVO_RLE"},
                                     {"LAYERBITMAP", std::to_string(bitmapSite)}};
    write_moduleitem_to_file(fp, layer, false);
    const long pageSite = ftell(fp);
    std::vector<ModuleItem> page = pageModule(static_cast<int>(layerSite));
    write_moduleitem_to_file(fp, page, false);
    return static_cast<uint32_t>(pageSite);
  }

  void build(const std::string& target) {
    FILE* fp = fopen(target.c_str(), "wb+");
    write_headerstr_to_file(fp, QVNOTEFILE + QVFILE_VERSION);
    const long fileSite = ftell(fp);
    generate_filefeature(fp, 4, 0, 0, "none", 0, "BENCH", 0);
    index.clear();
    index.push_back({"FILE_FEATURE", static_cast<uint32_t>(fileSite)});
    for (int p = 1; p <= kPages; ++p) index.push_back({"PAGE" + std::to_string(p), appendPage(fp)});
    // The tail stores this offset, so it must be taken before the index is written. Readers start
    // from the tail and reach the pages through the index.
    const long indexSite = ftell(fp);
    write_modulesii_to_file(fp, index, true);
    write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite));
    qvfff(fp, true, false, true);
  }
};

Fixture& fixture() {
  // Built by the first benchmark that asks for it and destroyed at normal process exit, which
  // removes the files.
  static Fixture f;
  return f;
}

uint32_t indexSiteOf(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "rb");
  // The file's last four bytes hold the index offset. A short read yields 0 instead of an
  // undefined value.
  fseek(fp, -4, SEEK_END);
  unsigned char b[4];
  if (fread(b, 1, 4, fp) != 4) b[0] = b[1] = b[2] = b[3] = 0;
  fclose(fp);
  return qv::decodeFixed32(b);
}

void BM_AppendPageSave(benchmark::State& state) {
  Fixture& f = fixture();
  int64_t bytes = 0;
  for (auto _ : state) {
    // Mode rb+ keeps the existing contents, which the saved index still points into; wb+ would
    // empty the file.
    FILE* fp = fopen(f.path.c_str(), "rb+");
    if (!seek_to_filetail(fp)) state.SkipWithError("seek_to_filetail");
    const long start = ftell(fp);
    const uint32_t page = f.appendPage(fp);
    // Entry 0 is FILE_FEATURE, so entry 1 is PAGE1. Each save redirects it to the new module, and
    // the earlier page blocks stay in the file, which therefore keeps growing.
    f.index[1].site = page;
    const long indexSite = ftell(fp);
    write_modulesii_to_file(fp, f.index, true);
    write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite));
    // Counted before qvfff, the last use of fp, and covers the page, the full index and the tail.
    bytes += ftell(fp) - start;
    qvfff(fp, true, false, true);
  }
  state.SetBytesProcessed(bytes);
  state.counters["bytes_per_save"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AppendPageSave);

// The same number of bytes appended with plain fwrite.
void BM_BaselineAppendFwrite(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string other = f.dir + "/plain.bin";
  // Comes to 4096 + 1200 + 8000 = 13,296 bytes. The bytes_per_save counter above shows the size of
  // a real save, so check this sum against it when the page or index layout changes.
  std::string payload(kBitmapBytes + 1200 + 8000, 'x');
  int64_t bytes = 0;
  for (auto _ : state) {
    FILE* fp = fopen(other.c_str(), "ab");
    fwrite(payload.data(), 1, payload.size(), fp);
    fflush(fp);
    fclose(fp);
    bytes += static_cast<int64_t>(payload.size());
  }
  state.SetBytesProcessed(bytes);
  unlink(other.c_str());
}
BENCHMARK(BM_BaselineAppendFwrite);

void BM_ReadIndex(benchmark::State& state) {
  Fixture& f = fixture();
  // Looked up once outside the loop, so the timing covers opening, parsing and closing but not the
  // search for the index.
  const uint32_t site = indexSiteOf(f.readPath);
  size_t n = 0;
  for (auto _ : state) {
    FILE* fp = fopen(f.readPath.c_str(), "rb");
    std::vector<ModuleItem> items;
    if (!read_moduleitem_from_file(fp, items, static_cast<int>(site))) state.SkipWithError("read index");
    n = items.size();
    fclose(fp);
  }
  state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_ReadIndex);

void BM_ReadAllPageModules(benchmark::State& state) {
  Fixture& f = fixture();
  const uint32_t site = indexSiteOf(f.readPath);
  for (auto _ : state) {
    FILE* fp = fopen(f.readPath.c_str(), "rb");
    std::vector<ModuleItem> index;
    read_moduleitem_from_file(fp, index, static_cast<int>(site));
    size_t items = 0;
    for (const ModuleItem& entry : index) {
      // Passes over FILE_FEATURE, leaving the 300 page entries, whose values are offsets in
      // decimal text.
      if (entry.key.compare(0, 4, "PAGE") != 0) continue;
      std::vector<ModuleItem> page;
      if (!read_moduleitem_from_file(fp, page, atoi(entry.value.c_str()))) {
        state.SkipWithError("read page");
        // Leaves only the inner loop, so the file is still closed below.
        break;
      }
      items += page.size();
    }
    benchmark::DoNotOptimize(items);
    if (fp != nullptr) fclose(fp);
  }
}
BENCHMARK(BM_ReadAllPageModules);

void BM_VerifyFile(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (!verify_file_useful(f.readPath, true)) state.SkipWithError("verify");
  }
}
BENCHMARK(BM_VerifyFile);

// The index block's bytes and every page module's bytes read raw, unparsed.
void BM_BaselineRawBlockReads(benchmark::State& state) {
  Fixture& f = fixture();
  const uint32_t indexSite = indexSiteOf(f.readPath);
  // Offsets are gathered before timing starts, so the measured loop parses no module.
  std::vector<long> sites;
  {
    FILE* fp = fopen(f.readPath.c_str(), "rb");
    std::vector<ModuleItem> index;
    read_moduleitem_from_file(fp, index, static_cast<int>(indexSite));
    for (const ModuleItem& e : index) {
      if (e.key.compare(0, 4, "PAGE") == 0) sites.push_back(atol(e.value.c_str()));
    }
    fclose(fp);
  }
  std::vector<char> buffer(1 << 16);
  int64_t bytes = 0;
  for (auto _ : state) {
    FILE* fp = fopen(f.readPath.c_str(), "rb");
    // Reads the 4-byte length in front of a block, then that many bytes, capped at the 64 KiB
    // buffer. The length field isn't added to the byte count, and a block whose length can't be
    // read adds nothing.
    auto readBlock = [&](long site) {
      unsigned char len[4];
      fseek(fp, site, SEEK_SET);
      if (fread(len, 1, 4, fp) != 4) return;
      const size_t n = std::min<size_t>(qv::decodeFixed32(len), buffer.size());
      bytes += static_cast<int64_t>(fread(buffer.data(), 1, n, fp));
    };
    readBlock(static_cast<long>(indexSite));
    for (long site : sites) readBlock(site);
    fclose(fp);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BaselineRawBlockReads);

}  // namespace
