// Bringing the copy of a 16 MiB note up to date after one appended change:
// the partial sync (compares the front, copies only the bytes from the copy's
// index on) against the whole-file copy. Baseline in the same run: the same
// bytes read and written with plain stdio, with one fsync.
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

struct Fixture {
  std::string dir;
  std::string base;     // the copy as it was
  std::string changed;  // the note after one more page save
  Fixture() {
    char pattern[] = "/tmp/file-copy-bench-XXXXXX";
    dir = mkdtemp(pattern);
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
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
    base = dir + "/base.note";
    changed = dir + "/main.note";
    writeAll(base, file);
    writeAll(changed, changedFile);
  }
  ~Fixture() {
    unlink(base.c_str());
    unlink(changed.c_str());
    unlink((dir + "/copy.note").c_str());
    rmdir(dir.c_str());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PlainStdioCopy(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string dst = f.dir + "/copy.note";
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
  const std::string dst = f.dir + "/copy.note";
  for (auto _ : state) {
    if (!copyFile(f.changed, dst, false)) state.SkipWithError("copyFile failed");
  }
}
BENCHMARK(BM_CopyFileWhole)->Unit(benchmark::kMillisecond);

void BM_SyncFileAfterOneChange(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string dst = f.dir + "/copy.note";
  for (auto _ : state) {
    state.PauseTiming();
    copyFile(f.base, dst, false);
    state.ResumeTiming();
    if (syncFile(f.changed, dst) != 0) state.SkipWithError("syncFile failed");
  }
}
BENCHMARK(BM_SyncFileAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
