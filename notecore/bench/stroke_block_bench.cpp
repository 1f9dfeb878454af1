// Reading a page stroke block of 1,000 strokes of 300 samples each in its raw,
// LZ4 and zlib forms from a file, against reading the same raw block's bytes
// with one fread (the I/O baseline).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_trail.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"

namespace {

constexpr int kStrokes = 1000;

// Returns the word as a four-byte string so that headers can be put together with +. Negative
// markers come in cast to unsigned: -1 becomes 0xFFFFFFFF.
std::string le32(uint32_t v) {
  std::string out(4, '\0');
  qv::encodeFixed32(reinterpret_cast<unsigned char*>(&out[0]), v);
  return out;
}

// Size-prefixed stroke records of one page.
std::string pageRecords() {
  std::string out;
  // The strokes differ only in their number, so the packed forms are measured on very regular
  // data. Within a stroke x climbs from 1000 to 3093, while y wraps inside 2000 to 2499: i = 39
  // gives 507 % 500, so 2007.
  for (int n = 0; n < kStrokes; ++n) {
    TrailContainer t;
    t.m_trailNumInPage = n;
    t.maxX = 16224;
    t.maxY = 21632;
    for (int i = 0; i < 300; ++i) {
      t.m_points.emplace_back(1000 + i * 7, 2000 + (i * 13) % 500);
      t.pressures.push_back(static_cast<uint16_t>(500 + i));
      t.angles.push_back(kelvoPoint{static_cast<int16_t>(i % 60), static_cast<int16_t>(-i % 60)});
      t.flagDraw.push_back(true);
    }
    // The buffer is sized before the record is written into it, so get_trail_size has to agree
    // with what trail_to_data writes.
    std::string record(static_cast<size_t>(get_trail_size(t)), '\0');
    trail_to_data(t, reinterpret_cast<unsigned char*>(&record[0]));
    // The prefix counts the record alone, not its own four bytes.
    out += le32(static_cast<uint32_t>(record.size())) + record;
  }
  return out;
}

// The three block files, written once into a temporary folder.
struct Fixtures {
  std::string dir;
  std::string raw;
  std::string lz4;
  std::string zlib;
  size_t rawBytes = 0;

  Fixtures() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/stroke_block_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    const std::string records = pageRecords();
    rawBytes = records.size();
    // The raw header is two words, length and stroke count, so the records start at byte 8. The
    // length covers the count and the records but not itself.
    raw = write("raw", le32(static_cast<uint32_t>(records.size() + 4)) + le32(kStrokes) + records);

    // LZ4 can enlarge data it cannot compress, by at most size / 255 + 16 bytes; 64 leaves room
    // above that. The string is cut to the real length afterwards.
    std::string packed(records.size() + records.size() / 255 + 64, '\0');
    const int n = compress_data_by_lz4(records.data(), &packed[0], static_cast<int>(records.size()),
                                       static_cast<int>(packed.size()));
    packed.resize(static_cast<size_t>(n));
    lz4 = write("lz4", block(-1, records.size(), packed));

    unsigned char* z = nullptr;
    unsigned long zlen = 0;
    compress_data_by_zlib(reinterpret_cast<unsigned char*>(const_cast<char*>(records.data())), records.size(), z,
                          zlen);
    // The compressor hands back a buffer that the caller owns. block gets a copy of it, so it can
    // be freed once the file is written.
    zlib = write("zlib", block(-2, records.size(), std::string(reinterpret_cast<char*>(z), zlen)));
    delete[] z;
  }
  ~Fixtures() {
    // The files go first because rmdir removes only an empty folder.
    for (const std::string& p : {raw, lz4, zlib}) unlink(p.c_str());
    rmdir(dir.c_str());
  }

  static std::string block(int32_t marker, size_t rawLen, const std::string& packed) {
    // Five words precede the data: length, marker, count, raw size and packed size. The 20 added
    // to the length is all five, itself included. Byte 12 is therefore the raw size, where the
    // packed benchmarks start reading.
    return le32(static_cast<uint32_t>(packed.size() + 20)) + le32(static_cast<uint32_t>(marker)) + le32(kStrokes) +
           le32(static_cast<uint32_t>(rawLen)) + le32(static_cast<uint32_t>(packed.size())) + packed;
  }
  std::string write(const char* name, const std::string& bytes) const {
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
};

const Fixtures& fixtures() {
  // Built on the first call, which each benchmark makes before its loop, so making the files is
  // not timed. It lasts until the process exits, when the destructor deletes them.
  static const Fixtures f;
  return f;
}

// Opens a block file and stands after the words the caller of each parser
// has read (length and marker; plus the count for the packed forms).
FILE* openAt(const std::string& path, long skip) {
  FILE* f = fopen(path.c_str(), "rb");
  fseek(f, skip, SEEK_SET);
  return f;
}

void BM_ReadRawBytes(benchmark::State& state) {
  const Fixtures& fx = fixtures();
  // Allocated once and reused, so the baseline has no allocation of its own per iteration, while
  // the parsers fill a new list each time.
  std::vector<unsigned char> buffer(fx.rawBytes);
  for (auto _ : state) {
    FILE* f = openAt(fx.raw, 8);
    benchmark::DoNotOptimize(fread(buffer.data(), 1, buffer.size(), f));
    fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fx.rawBytes));
}

void BM_ParseRaw(benchmark::State& state) {
  const Fixtures& fx = fixtures();
  qv_trail_operate op;
  for (auto _ : state) {
    FILE* f = openAt(fx.raw, 8);
    // Declared inside the loop, so building and freeing the strokes both count in the time.
    std::vector<TrailContainer> trails;
    if (op.parse_trails_directly(f, kStrokes, trails) != 0) state.SkipWithError("parse failed");
    fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fx.rawBytes));
}

void BM_ParseLz4(benchmark::State& state) {
  const Fixtures& fx = fixtures();
  qv_trail_operate op;
  for (auto _ : state) {
    FILE* f = openAt(fx.lz4, 12);
    std::vector<TrailContainer> trails;
    int rawLen = 0;
    if (op.parse_trails_lz4(f, kStrokes, trails, rawLen, 0) != 0) state.SkipWithError("parse failed");
    fclose(f);
  }
  // Counts the raw size and not the packed one, so the rates of all four benchmarks compare
  // directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fx.rawBytes));
}

void BM_ParseZlib(benchmark::State& state) {
  const Fixtures& fx = fixtures();
  qv_trail_operate op;
  for (auto _ : state) {
    // Same offset as for LZ4, since the two packed files differ only in marker and payload, not in
    // header layout.
    FILE* f = openAt(fx.zlib, 12);
    std::vector<TrailContainer> trails;
    int rawLen = 0;
    if (op.parse_trails_zlib(f, kStrokes, trails, rawLen, 0) != 0) state.SkipWithError("parse failed");
    fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fx.rawBytes));
}

}  // namespace

BENCHMARK(BM_ReadRawBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseZlib)->Unit(benchmark::kMillisecond);
