// Bringing the copy of a 16 MiB note up to date after one appended change:
// the partial sync (checks the front at a few places, copies only the bytes
// from the copy's index on) against the whole-file copy. Baseline in the same
// run: the same bytes read and written with plain stdio, with one fsync.
//
// The same for a 100 MiB note of 100 pages after one page is saved again,
// with the bytes the process read per call (/proc/self/io "rchar") beside the
// time: the partial sync reads about the change, the whole copy the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"

namespace {

constexpr int kMiB = 1 << 20;

void noSync() {}

std::string le32(uint32_t v) {
  unsigned char b[4];
  qv::encodeFixed32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

// Appends one block and returns its site.
uint32_t block(std::string& file, const std::string& payload) {
  const uint32_t site = static_cast<uint32_t>(file.size());
  file += le32(static_cast<uint32_t>(payload.size())) + payload;
  return site;
}

void indexAndTail(std::string& file, uint32_t fileModule, uint32_t page) {
  const uint32_t index = block(file, "<FILE_FEATURE:" + std::to_string(fileModule) + "><PAGE0001:" +
                                         std::to_string(page) + ">");
  file += "tail" + le32(index);
}

void writeAll(const std::string& path, const std::string& bytes) {
  FILE* fp = fopen(path.c_str(), "wb");
  if (fp == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), fp);
  fclose(fp);
}

// A temporary folder with the copy as it was ("base.note"), the note after
// one more page save ("main.note") and room for the copy ("copy.note").
struct BenchFiles {
  std::string dir;
  std::string base;
  std::string changed;
  std::string copy;
  explicit BenchFiles(const std::string& stem) {
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    dir = mkdtemp(&pattern[0]);
    base = dir + "/base.note";
    changed = dir + "/main.note";
    copy = dir + "/copy.note";
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
  }
  ~BenchFiles() {
    unlink(base.c_str());
    unlink(changed.c_str());
    unlink(copy.c_str());
    rmdir(dir.c_str());
  }
};

struct Fixture : BenchFiles {
  Fixture() : BenchFiles("file-copy-bench") {
    std::string file = "note" + QVFILE_VERSION;
    const uint32_t fileModule = block(file, "<FILE_TYPE:NOTE><FILE_ID:F1>");
    std::string bitmap(16 * kMiB, '\0');
    for (size_t i = 0; i < bitmap.size(); i += 97) bitmap[i] = static_cast<char>(i);
    const uint32_t layer = block(file, bitmap);
    const uint32_t page = block(file, "<MAINLAYER:" + std::to_string(layer) + ">");
    std::string changedFile = file;
    indexAndTail(file, fileModule, page);
    changedFile = file;
    const uint32_t layer2 = block(changedFile, std::string(256 * 1024, 'x'));
    const uint32_t page2 = block(changedFile, "<MAINLAYER:" + std::to_string(layer2) + ">");
    indexAndTail(changedFile, fileModule, page2);
    writeAll(base, file);
    writeAll(changed, changedFile);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PlainStdioCopy(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string dst = f.copy;
  std::string buffer(kMiB, '\0');
  for (auto _ : state) {
    FILE* in = fopen(f.changed.c_str(), "rb");
    FILE* out = fopen(dst.c_str(), "wb");
    size_t n = 0;
    while ((n = fread(&buffer[0], 1, buffer.size(), in)) > 0) fwrite(buffer.data(), 1, n, out);
    fflush(out);
    fsync(fileno(out));
    fclose(out);
    fclose(in);
  }
}
BENCHMARK(BM_PlainStdioCopy)->Unit(benchmark::kMillisecond);

void BM_CopyFileWhole(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string dst = f.copy;
  for (auto _ : state) {
    if (!copyFile(f.changed, dst, false)) state.SkipWithError("copyFile failed");
  }
}
BENCHMARK(BM_CopyFileWhole)->Unit(benchmark::kMillisecond);

void BM_SyncFileAfterOneChange(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string dst = f.copy;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(f.base, dst, false);
    state.ResumeTiming();
    if (syncFile(f.changed, dst) != 0) state.SkipWithError("syncFile failed");
  }
}
BENCHMARK(BM_SyncFileAfterOneChange)->Unit(benchmark::kMillisecond);


// ---- 100 MiB note, one page saved again ------------------------------------------

constexpr int kPages = 100;

// Bytes this process has read through read(2) and its kin so far.
double bytesReadSoFar() {
  FILE* io = fopen("/proc/self/io", "r");
  if (io == nullptr) return 0;
  char key[64];
  long long value = 0;
  double rchar = 0;
  while (fscanf(io, "%63s %lld", key, &value) == 2) {
    if (std::string(key) == "rchar:") rchar = static_cast<double>(value);
  }
  fclose(io);
  return rchar;
}

struct LargeFixture : BenchFiles {
  double changeBytes = 0;
  double fileBytes = 0;
  LargeFixture() : BenchFiles("file-sync-bench") {
    std::string file = "note" + QVFILE_VERSION;
    const uint32_t fileModule = block(file, "<FILE_TYPE:NOTE><FILE_ID:F1>");
    std::string pages;
    std::string bitmap(kMiB, '\0');
    for (int p = 0; p < kPages; ++p) {
      for (size_t i = 0; i < bitmap.size(); i += 97) bitmap[i] = static_cast<char>(i + p);
      const uint32_t layer = block(file, bitmap);
      const uint32_t page = block(file, "<MAINLAYER:" + std::to_string(layer) + ">");
      pages += "<PAGE" + std::to_string(1000 + p + 1).substr(1) + ":" + std::to_string(page) + ">";
    }
    const uint32_t index = block(file, "<FILE_FEATURE:" + std::to_string(fileModule) + ">" + pages);
    file += "tail" + le32(index);
    // One page saved again: its layer, its module, a new index and tail.
    std::string changedFile = file;
    const uint32_t layer2 = block(changedFile, std::string(256 * 1024, 'x'));
    const uint32_t page2 = block(changedFile, "<MAINLAYER:" + std::to_string(layer2) + ">");
    const std::string pages2 = "<PAGE001:" + std::to_string(page2) + ">" + pages.substr(pages.find('>') + 1);
    const uint32_t index2 = block(changedFile, "<FILE_FEATURE:" + std::to_string(fileModule) + ">" + pages2);
    changedFile += "tail" + le32(index2);
    changeBytes = static_cast<double>(changedFile.size()) - index;
    fileBytes = static_cast<double>(changedFile.size());
    writeAll(base, file);
    writeAll(changed, changedFile);
  }
};

LargeFixture& largeFixture() {
  static LargeFixture f;
  return f;
}

void reportBytesRead(benchmark::State& state, const LargeFixture& f, double bytesRead) {
  const double calls = static_cast<double>(state.iterations());
  state.counters["read_per_call"] = bytesRead / calls;
  state.counters["change_bytes"] = f.changeBytes;
  state.counters["file_bytes"] = f.fileBytes;
  state.counters["read_per_change"] = bytesRead / calls / f.changeBytes;
}

void BM_CopyFileWhole100MiB(benchmark::State& state) {
  LargeFixture& f = largeFixture();
  double read = 0;
  for (auto _ : state) {
    const double before = bytesReadSoFar();
    if (!copyFile(f.changed, f.copy, false)) state.SkipWithError("copyFile failed");
    read += bytesReadSoFar() - before;
  }
  reportBytesRead(state, f, read);
}
BENCHMARK(BM_CopyFileWhole100MiB)->Unit(benchmark::kMillisecond);

void BM_SyncFileOnePageChange100MiB(benchmark::State& state) {
  LargeFixture& f = largeFixture();
  double read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(f.base, f.copy, false);
    state.ResumeTiming();
    const double before = bytesReadSoFar();
    if (syncFile(f.changed, f.copy) != 0) state.SkipWithError("syncFile failed");
    read += bytesReadSoFar() - before;
  }
  reportBytesRead(state, f, read);
}
BENCHMARK(BM_SyncFileOnePageChange100MiB)->Unit(benchmark::kMillisecond);

}  // namespace
