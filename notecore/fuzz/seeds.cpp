// Writes the seed inputs of the note engine's fuzz targets, one folder per
// target under the folder given as the only argument
// (<out>/notecore_<target>/). Every seed is made by the engine's own
// writers: the container and module writers, the stroke record and trail
// list writers, the run-length, LZ4 and zlib coders and the tar packer.
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_microtar.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_format/qv_parse_trailsbuffer.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/altered_sample.h"
#include "support/fuzz_support.h"
#include "support/imaging_fixture.h"
#include "support/journal_input.h"
#include "support/lasso_input.h"
#include "support/legacy_note.h"
#include "support/note_fixture.h"
#include "support/oldest_note.h"
#include "support/pen_stroke.h"
#include "../tests/support/legacy_trail_records.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Builds seed files in memory or in a scratch folder and stores each one through save(), which is
// the only reader of g_out. main sets g_out before the first seed function runs. Container seeds
// are written bottom-up: NoteWriter returns the offset of each block, later blocks name those
// offsets, and the index and tail come last. Targets that choose a mode, decoder or route by their
// first byte get that byte put in front of the engine's bytes.
fs::path g_out;

// The target name becomes the folder, so "rle" lands in notecore_rle; a misspelt name would fill a
// folder that belongs to no target.
void save(const std::string& target, const std::string& name, const Bytes& bytes) {
  fuzzsupport::saveSeed(g_out / ("notecore_" + target), name, bytes);
}

// A file that cannot be opened gives an empty string and no error, so callers depend on the checks
// made while the file was written.
Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Used for lengths, counts and form marks alike. A negative mark is cast first, so -1 is passed as
// 0xFFFFFFFF.
Bytes le32(uint32_t v) {
  Bytes b(4, '\0');
  qv::encodeFixed32(reinterpret_cast<unsigned char*>(&b[0]), v);
  return b;
}

// A stroke with every per-point list filled, `n` points long.
TrailContainer makeTrail(int seed, int n) {
  // All per-point lists get exactly n entries, one for each point. The seed varies the shape: seed
  // 1 puts point 2 at x = 100 + 7 + 6 = 113 and y = 200 + 2 = 202, while a seed divisible by 3
  // gives a level line.
  TrailContainer t;
  for (int i = 0; i < n; ++i) {
    t.m_points.emplace_back(100 + seed * 7 + i * 3, 200 + i * (seed % 3));
    t.pressures.push_back(static_cast<uint16_t>(500 + i * 11));
    // One angle rises and the other falls below zero, so the signed fields hold negative values
    // too.
    t.angles.push_back({static_cast<int16_t>(i), static_cast<int16_t>(-i)});
    // Every fourth point is not drawn: points 3, 7, 11 and so on. A stroke of fewer than four
    // points has no such gap.
    t.flagDraw.push_back(i % 4 != 3);
    t.timestamp.push_back(1700000000000LL + i * 5);
  }
  t.penType = seed % 8;
  t.penColor = seed % 2 ? 0 : 0x30;
  t.m_thickness = 3 + seed;
  t.pageNum = 1;
  t.trailNum = seed;
  t.layer = 0;
  t.maxX = 21632;
  t.maxY = 16224;
  t.writeAppName = "seed";
  // Only seed 2 fills the disable areas and the user data, so the samples hold records both with
  // and without these parts.
  if (seed == 2) {
    t.disableAreaList.push_back(FlagRect{});
    t.m_userData = "user data";
  }
  return t;
}

// Strokes of 5, 12 and 1 points. The single-point one has seed 2, so the shortest point lists meet
// the filled optional parts. strokeSeeds picks from this list by position, so the order matters.
std::vector<TrailContainer> sampleTrails() { return {makeTrail(0, 5), makeTrail(1, 12), makeTrail(2, 1)}; }

Bytes record(const TrailContainer& t) {
  // get_trail_size has to cover all that trail_to_data writes, since the buffer is sized from it
  // before the record is written.
  Bytes b(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&b[0]));
  return b;
}

// count, then each record behind its u32 length.
Bytes strokeRecords(const std::vector<TrailContainer>& trails) {
  // Only the lengths and records are joined here. The count is left to the callers, because
  // rawBlock and packedBlock put it in different places.
  Bytes out;
  for (const TrailContainer& t : trails) {
    const Bytes r = record(t);
    out += le32(static_cast<uint32_t>(r.size())) + r;
  }
  return out;
}

// The three stroke block forms, from the length field on.
Bytes rawBlock(const std::vector<TrailContainer>& trails) {
  // The length counts the count field but not itself. An empty list gives a body of 4 bytes, so
  // the block is 8 bytes: length 4, then count 0.
  const Bytes body = le32(static_cast<uint32_t>(trails.size())) + strokeRecords(trails);
  return le32(static_cast<uint32_t>(body.size())) + body;
}

Bytes packedBlock(const std::vector<TrailContainer>& trails, bool lz4) {
  Bytes raw = strokeRecords(trails);
  Bytes packed;
  if (lz4) {
    // Leaves room for data that LZ4 cannot shrink, which grows by about one byte in 255. For 1000
    // raw bytes the buffer holds 1000 + 3 + 64 = 1067.
    packed.resize(static_cast<size_t>(raw.size() + raw.size() / 255 + 64));
    const int n = compress_data_by_lz4(raw.data(), &packed[0], static_cast<int>(raw.size()),
                                       static_cast<int>(packed.size()));
    FUZZ_CHECK(n > 0);
    // The buffer was sized for the worst case; without this cut its unused end would go into the
    // block and into the stored packed size.
    packed.resize(static_cast<size_t>(n));
  } else {
    unsigned char* out = nullptr;
    unsigned long outLen = 0;
    FUZZ_CHECK(compress_data_by_zlib(reinterpret_cast<unsigned char*>(&raw[0]), raw.size(), out, outLen));
    packed.assign(reinterpret_cast<char*>(out), outLen);
    // This coder's buffer is released with delete[], while the run-length coder's in rle() goes to
    // std::free. The two must not be swapped.
    delete[] out;
  }
  // Five u32 fields come before the packed bytes, and the length counts all of them, itself
  // included: 100 packed bytes give 120. The form mark, -1 for LZ4 and -2 for zlib, stands where
  // rawBlock has its count, so a negative value there tells the forms apart. The raw size follows
  // the count.
  return le32(static_cast<uint32_t>(packed.size() + 20)) + le32(static_cast<uint32_t>(lz4 ? -1 : -2)) +
         le32(static_cast<uint32_t>(trails.size())) + le32(static_cast<uint32_t>(raw.size())) +
         le32(static_cast<uint32_t>(packed.size())) + packed;
}

// A small gray image: white with a dark frame and a gray diagonal.
std::vector<unsigned char> grayImage(int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w * h), 0xFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The frame is set before the diagonal, so where they meet the diagonal wins: pixel (0,0)
      // ends as 0x30 and not 0x00. The three values give the coder long white runs broken by
      // single pixels.
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) px[static_cast<size_t>(y * w + x)] = 0x00;
      if (x == y) px[static_cast<size_t>(y * w + x)] = 0x30;
    }
  return px;
}

// Takes the pixels by value because the coder is given a non-const pointer to them. The coded
// bytes are copied into the result before the coder's buffer is freed.
Bytes rle(std::vector<unsigned char> px) {
  unsigned char* out = nullptr;
  int len = 0;
  FUZZ_CHECK(compress_data_by_rle(px.data(), static_cast<int>(px.size()), out, len));
  Bytes b(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  std::free(out);
  return b;
}

// Pads to four digits for the index keys, so 20 becomes "0020". A value above 9999 is written in
// full and would make the key longer.
std::string four(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// A note file written through the engine's container writers into a
// scratch file, then read back.
class NoteWriter {
 public:
  NoteWriter(const fs::path& path, const std::string& tag, const std::string& version) : path_(path) {
    // "wb+" empties a file left under the same name and also allows reading through the same
    // handle.
    fp_ = std::fopen(path.c_str(), "wb+");
    FUZZ_CHECK(fp_ != nullptr);
    // The header goes first, so no block lies at offset 0. That leaves 0 free to mean "no block"
    // in the modules.
    FUZZ_CHECK(write_headerstr_to_file(fp_, tag + version));
  }
  // Taken before each write, the position is the offset of the block about to be written. A block
  // must therefore be written before the one that names it.
  uint32_t site() const { return static_cast<uint32_t>(std::ftell(fp_)); }
  uint32_t module(std::vector<ModuleItem> items) {
    const uint32_t s = site();
    FUZZ_CHECK(write_moduleitem_to_file(fp_, items, false));
    return s;
  }
  uint32_t data(const Bytes& bytes) {
    const uint32_t s = site();
    FUZZ_CHECK(write_data_to_file(fp_, bytes.data(), static_cast<int>(bytes.size())));
    return s;
  }
  // Writes the bytes exactly as given. Stroke blocks come here and not to data(), because rawBlock
  // and packedBlock have already built their length field.
  uint32_t raw(const Bytes& bytes) {
    const uint32_t s = site();
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), fp_) == bytes.size());
    return s;
  }
  // The id "Fseed" is the same text that linkItems stores as LINKFILEID, so the links name the
  // file they are in.
  uint32_t fileModule(int kind) {
    const uint32_t s = site();
    FUZZ_CHECK(generate_filefeature(fp_, 4, kind, 0, "none", 0, "Fseed", 0));
    return s;
  }
  // `bitmap` is the offset of a bitmap written earlier, or 0 for a layer without one. The kind
  // passed on is the note kind for marks and stickers too.
  uint32_t layer(const std::string& name, uint32_t bitmap) {
    const uint32_t s = site();
    FUZZ_CHECK(generate_layerfeature(fp_, static_cast<int>(bitmap), name, QV_KIND_NOTE));
    return s;
  }
  // Index and tail; `tagged` writes the "tail" tag of current files.
  Bytes finish(std::vector<ModuleQvIndexItem> entries, bool tagged) {
    // The index offset is taken before the index is written, since the tail behind it has to point
    // back to its start.
    const uint32_t s = site();
    FUZZ_CHECK(write_modulesii_to_file(fp_, entries, true));
    if (tagged) {
      FUZZ_CHECK(write_tailstr_to_file(fp_, s));
    } else {
      raw(le32(s));
    }
    // Closing flushes what stdio still buffers, so readAll sees the whole file. The writer is
    // finished after this; no further block can be added.
    std::fclose(fp_);
    fp_ = nullptr;
    return readAll(path_);
  }

 private:
  fs::path path_;
  FILE* fp_ = nullptr;
};

// A page module naming the given blocks.
std::vector<ModuleItem> pageItems(int n, uint32_t main, uint32_t bg, uint32_t strokes, uint32_t text,
                                  uint32_t idtable, uint32_t external) {
  // Values are text, so offsets are stored as decimal digits, and 0 stands for a block that is not
  // there. "seedstyle" has to match the index key STYLE_seedstyle that fullNote writes, or the
  // page would name a template the file lacks.
  return {{"PAGESTYLE", "seedstyle"},
          {"PAGESTYLEMD5", "0"},
          {"LAYERINFO", "[{\"name\":\"MAINLAYER\"}]"},
          {"LAYERSEQ", "MAINLAYER,BGLAYER"},
          {"MAINLAYER", std::to_string(main)},
          {"LAYER1", "0"},
          {"LAYER2", "0"},
          {"LAYER3", "0"},
          {"BGLAYER", std::to_string(bg)},
          {"TOTALPATH", std::to_string(strokes)},
          {"THUMBNAILTYPE", "0"},
          {"RECOGNSTATUS", "1"},
          {"RECOGNTEXT", std::to_string(text)},
          {"RECOGNFILE", "0"},
          {"PAGEID", "Pseed" + std::to_string(n)},
          {"RECOGNTYPE", "0"},
          {"RECOGNFILESTATUS", "0"},
          {"RECOGNLANGUAGE", "en_US"},
          {"EXTERNALLINKINFO", std::to_string(external)},
          {"IDTABLE", std::to_string(idtable)},
          {"ORIENTATION", "1000"},
          {"PAGETEXTBOX", "0"},
          {"DISABLE", "none"},
          {"FIVESTAR", "1,2,3,4,5,6,7,8,9,10,0"}};
}

// The rectangle reads x 10, y 20, width 20, height 10. fullNote gives it a 20 by 10 bitmap and
// builds the index key from the same numbers, so the three must change together.
std::vector<ModuleItem> titleItems(uint32_t bitmap) {
  return {{"TITLESEQNO", "0"},
          {"TITLELEVEL", "1"},
          {"TITLERECT", "10,20,20,10"},
          {"TITLERECTORI", "10,20,20,10"},
          {"TITLEBITMAP", std::to_string(bitmap)},
          {"TITLEPROTOCOL", "KELVO_RLE"},
          {"TITLESTYLE", "1000005"}};
}

// The text lies in a block of its own, written before this module; KEYWORDSITE holds its offset as
// decimal text.
std::vector<ModuleItem> keywordItems(uint32_t text) {
  return {{"KEYWORDPAGE", "0"},
          {"KEYWORDSEQNO", "0"},
          {"KEYWORDRECT", "10,50,50,20"},
          {"KEYWORDRECTORI", "10,50,50,20"},
          {"KEYWORDSITE", std::to_string(text)}};
}

// The target is page 2 of the same file: PAGEID "Pseed2" is the id that pageItems(2, ...) writes,
// and OBJPAGE agrees with it. The direction is stored here and again in the key prefix, LINKO_ for
// 0 and LINKI_ for 1.
std::vector<ModuleItem> linkItems(int inout, uint32_t bitmap) {
  return {{"LINKTYPE", "0"},
          {"LINKINOUT", std::to_string(inout)},
          {"LINKBITMAP", std::to_string(bitmap)},
          {"LINKSTYLE", "20000060"},
          {"LINKTIMESTAMP", "20260101120000000001"},
          {"LINKRECT", "61,60,30,20"},
          {"LINKRECTORI", "61,60,30,20"},
          {"LINKPROTOCAL", "KELVO_RLE"},
          {"LINKFILE", "none"},
          {"LINKFILEID", "Fseed"},
          {"PAGEID", "Pseed2"},
          {"OBJPAGE", "2"},
          {"FONTSIZE", "12.500000"},
          {"FONTPATH", "none"},
          {"FULLTEXT", "none"},
          {"SHOWTEXT", "none"},
          {"ANTI", "0"},
          {"BOLD", "1"},
          {"ITALIC", "1"}};
}

// A note with one page per stroke block form and one of each annotation.
Bytes fullNote(const fs::path& scratch, const std::string& tag) {
  NoteWriter w(scratch, tag, QVFILE_VERSION);
  // The file module has to come first in the file and in the index. Any tag other than "mark" gets
  // the note kind.
  std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", w.fileModule(tag == "mark" ? QV_KIND_MARK : QV_KIND_NOTE)}};
  const std::vector<TrailContainer> trails = sampleTrails();
  // Page p takes blocks[p - 1], so page 1 is raw, page 2 LZ4 and page 3 zlib. All three hold the
  // same strokes and differ only in how these are packed.
  const Bytes blocks[3] = {rawBlock(trails), packedBlock(trails, true), packedBlock(trails, false)};
  const uint32_t style = w.data(rle(grayImage(40, 30)));
  entries.push_back({"STYLE_seedstyle", style});
  for (int p = 1; p <= 3; ++p) {
    // The width changes with the page, 25, 26 and 27 pixels, so no two pages carry the same
    // bitmap.
    const uint32_t bitmap = w.data(rle(grayImage(24 + p, 16)));
    const uint32_t main = w.layer("MAINLAYER", bitmap);
    const uint32_t bg = w.layer("BGLAYER", 0);
    const uint32_t strokes = w.raw(blocks[p - 1]);
    const uint32_t text = w.data("recognised text");
    const uint32_t idtable = w.data("id table");
    const uint32_t external = w.data("[{\"link\":1}]");
    // The page module comes after everything it names, because the offsets in it must already be
    // known.
    entries.push_back({"PAGE" + std::to_string(p), w.module(pageItems(p, main, bg, strokes, text, idtable, external))});
  }
  const uint32_t titleBitmap = w.data(rle(grayImage(20, 10)));
  // The key holds page, y, x, height and width, four digits each: TITLE_00010020001000100020 for
  // page 1 and the rectangle 10,20,20,10.
  entries.push_back({"TITLE_" + four(1) + four(20) + four(10) + four(10) + four(20),
                     w.module(titleItems(titleBitmap))});
  const uint32_t keywordText = w.data("keyword");
  entries.push_back({"KEYWORD_" + four(2) + four(50), w.module(keywordItems(keywordText))});
  const uint32_t linkBitmap = w.data(rle(grayImage(30, 20)));
  // One link for each direction. Both name the same bitmap block, so two modules share one offset.
  for (int inout : {0, 1}) {
    entries.push_back({std::string(inout == 0 ? "LINKO_" : "LINKI_") + four(1) + four(60) + four(61) + four(20) +
                           four(30),
                       w.module(linkItems(inout, linkBitmap))});
  }
  entries.push_back({"PDFSTYLELIST", w.data("style1,style2")});
  // The 3 is a plain value kept in the offset field; unlike the entries before it, it points to no
  // block.
  entries.push_back({"DIRTY", 3});
  return w.finish(entries, true);
}

// A sticker: its own first module and one page.
Bytes sticker(const fs::path& scratch) {
  NoteWriter w(scratch, "stck", QVFILE_VERSION);
  std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", w.fileModule(QV_KIND_STICKER)}};
  const uint32_t bitmap = w.data(rle(grayImage(16, 16)));
  const uint32_t main = w.layer("MAINLAYER", bitmap);
  // A single six-point stroke in the raw form. The zeros in the page module below leave out the
  // background layer, the text, the id table and the external links.
  const uint32_t strokes = w.raw(rawBlock({makeTrail(4, 6)}));
  entries.push_back({"PAGE1", w.module(pageItems(1, main, 0, strokes, 0, 0, 0))});
  return w.finish(entries, true);
}

// A file of the first format version: no "tail" tag.
Bytes oldNote(const fs::path& scratch) {
  // The version is the first in the engine's history list, which must not be empty.
  NoteWriter w(scratch, "note", QVFILE_HISTORY_VERSIONS.front());
  std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", w.fileModule(QV_KIND_NOTE)}};
  const uint32_t bitmap = w.data(rle(grayImage(16, 8)));
  const uint32_t main = w.layer("MAINLAYER", bitmap);
  // Only five items are written, far fewer than pageItems gives, so the page loader meets a module
  // that lacks the later keys.
  entries.push_back({"PAGE1", w.module({{"PAGESTYLE", "none"},
                                        {"LAYERINFO", "none"},
                                        {"LAYERSEQ", "MAINLAYER"},
                                        {"MAINLAYER", std::to_string(main)},
                                        {"TOTALPATH", "0"}})});
  // Without the tag the tail is just the four bytes of the index offset.
  return w.finish(entries, false);
}

void noteFileSeeds(const fs::path& scratch) {
  save("note_file", "note", fullNote(scratch / "a.note", "note"));
  save("note_file", "mark", fullNote(scratch / "b.mark", "mark"));
  save("note_file", "sticker", sticker(scratch / "c.stck"));
  save("note_file", "old-version", oldNote(scratch / "d.note"));
}

// Module and index blocks as the engine writes them, without their length
// field (the module target puts it back).
void moduleSeeds(const fs::path& scratch) {
  // Writes one block into a scratch file of its own and saves it without what stands in front. The
  // block must be the only one, since everything from its start to the end of the file becomes the
  // seed.
  auto written = [&](const std::string& name, auto write) {
    const fs::path path = scratch / ("module-" + name);
    FILE* fp = std::fopen(path.c_str(), "wb+");
    // Blocks follow a header; the writers refuse offset 0.
    FUZZ_CHECK(fp != nullptr && write_headerstr_to_file(fp, "note" + QVFILE_VERSION) && write(fp));
    std::fclose(fp);
    // Drops the file header and the four bytes of the block's length field, so the seed begins
    // with the block's content.
    save("module", name, readAll(path).substr(QV_FILE_HEADER_SIZE + 4));
  };
  auto module = [&](const std::string& name, std::vector<ModuleItem> items) {
    written(name, [&](FILE*& fp) { return write_moduleitem_to_file(fp, items, false); });
  };
  // These offsets are made-up, distinct numbers. The blocks they name do not exist here, because a
  // module seed holds the module alone.
  module("page", pageItems(1, 100, 200, 300, 400, 500, 600));
  module("title", titleItems(700));
  module("keyword", keywordItems(800));
  module("link", linkItems(0, 900));
  written("file", [](FILE*& fp) { return generate_filefeature(fp, 4, QV_KIND_NOTE, 0, "none", 0, "Fseed", 0); });
  written("sticker", [](FILE*& fp) { return generate_filefeature(fp, 4, QV_KIND_STICKER, 0, "none", 0, "Fseed", 0); });
  written("layer", [](FILE*& fp) { return generate_layerfeature(fp, 1000, "MAINLAYER", QV_KIND_NOTE); });
  written("index", [](FILE*& fp) {
    // The keys cover a file module, two pages, a style, a title and a list. DIRTY again has a
    // plain number in place of an offset.
    std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", 24},  {"PAGE1", 100},   {"PAGE2", 200},
                                              {"STYLE_seed", 300},   {"DIRTY", 3},     {"PDFSTYLELIST", 400},
                                              {"TITLE_00010020001000100020", 500}};
    return write_modulesii_to_file(fp, entries, true);
  });
}

void strokeSeeds() {
  const std::vector<TrailContainer> trails = sampleTrails();
  for (size_t i = 0; i < trails.size(); ++i) {
    // The same record is saved seven times, each behind a different decoder byte. Records in the
    // current layout therefore also reach the decoders of earlier layouts, as input that does not
    // fit them.
    const Bytes r = record(trails[i]);
    // Decoder 0 is the current layout; 1..6 the earlier ones.
    for (int decoder = 0; decoder < 7; ++decoder)
      save("trail_record", "trail" + std::to_string(i) + "-decoder" + std::to_string(decoder),
           Bytes(1, static_cast<char>(decoder)) + r);
  }
  save("stroke_block", "raw", rawBlock(trails));
  save("stroke_block", "lz4", packedBlock(trails, true));
  save("stroke_block", "zlib", packedBlock(trails, false));
  // Eight bytes with a count of zero: the smallest well-formed block.
  save("stroke_block", "raw-empty", rawBlock({}));
  // The earlier layouts' blocks, whole and cut off, for their readers.
  std::vector<TrailContainer> legacy = trails;
  // The three copies carry pen type 3, colour 255 and preNum -3, the values that the area eraser,
  // the line eraser and the clean-screen stroke have in journalReplaySeeds.
  TrailContainer eraser = trails[1];
  eraser.penType = 3;
  TrailContainer white = trails[0];
  white.penColor = 255;
  TrailContainer marker = trails[2];
  marker.preNum = -3;
  // The list now has seven strokes. The first sample appears twice, so the readers also meet a
  // repeated record.
  legacy.insert(legacy.end(), {eraser, white, marker, trails[0]});
  // The reader byte counts from 0 while the layouts count from 1, so layout 4 goes behind byte 3.
  // The cut copy keeps the first half of the block, whose length and count then promise more than
  // is there.
  for (int layout = 1; layout <= 4; ++layout) {
    const Bytes block = notetest::legacyStrokeBlock(legacy, layout);
    const Bytes reader(1, static_cast<char>(layout - 1));
    save("legacy_stroke_block", "layout" + std::to_string(layout), reader + block);
    save("legacy_stroke_block", "layout" + std::to_string(layout) + "-cut", reader + block.substr(0, block.size() / 2));
  }
  // Versions 7 to 11: the version-6 layout and the current one, with the
  // block length in front.
  const Bytes later = notetest::legacyStrokeBlock(legacy, 4);
  const Bytes currentBlock = rawBlock(legacy);
  // Every reader from 4 to 7 gets both blocks, so each one meets the layout it expects and one it
  // may not.
  for (int reader = 4; reader < 8; ++reader) {
    save("legacy_stroke_block", "later" + std::to_string(reader), Bytes(1, static_cast<char>(reader)) + later);
    save("legacy_stroke_block", "current" + std::to_string(reader), Bytes(1, static_cast<char>(reader)) + currentBlock);
  }
  // Oldest-format files (their bytes behind the version text): a drawn
  // page, a page without a bitmap and five-star items, and a cut copy.
  {
    notetest::OldestPage drawn;
    drawn.frame = notetest::oldestWhiteFrame();
    notetest::oldestFillRect(drawn.frame, 100, 100, 60, 30, notetest::kOldBlack);
    notetest::oldestFillRect(drawn.frame, 300, 400, 40, 20, notetest::kOldLightGray);
    notetest::OldestPage empty;
    empty.number = 2;
    empty.fivestars = {"10,20,30,40", "1,2"};
    // strokeSeeds gets no scratch folder from main, so it makes its own path; the process id keeps
    // parallel runs apart.
    const fs::path scratch = fs::temp_directory_path() / ("inknote-oldest-seed-" + std::to_string(getpid()));
    const Bytes file = notetest::buildOldestNote(scratch.string(), {drawn, empty});
    std::error_code ec;
    fs::remove(scratch, ec);
    // The 20-byte version text is cut off because the fuzz target writes it in front of every
    // input itself.
    save("oldest_note", "two-pages", file.substr(20));
    // The half is measured on the whole file but starts behind the version text: of a 1000-byte
    // file, bytes 20 to 519 are kept.
    save("oldest_note", "cut", file.substr(20, file.size() / 2));
  }
  std::vector<TrailContainer> list = trails;
  const std::string prefix = "TEXTBOX_TRAILS";
  // The prefix is removed by its length, so it has to be the same string that was given to the
  // writer.
  save("trails_buffer", "three", generate_trails_buffer(list, prefix, 7, -3).substr(prefix.size()));
  std::vector<TrailContainer> none;
  save("trails_buffer", "empty", generate_trails_buffer(none, prefix, 0, 0).substr(prefix.size()));
}

void rleSeeds() {
  // Byte 0 is even and selects the coded-stream mode; the "pixels" seed below starts with 1, the
  // mode in which the rest is raw pixels.
  save("rle", "stream-frame", Bytes(1, '\0') + rle(grayImage(64, 48)));
  // Three long runs: 100 white, 19900 black and 20000 white pixels. The 40000 in total stay under
  // the target's limit of 131072, so the stream is decoded and not skipped.
  std::vector<unsigned char> runs(40000, 0xFF);
  for (size_t i = 100; i < 20000; ++i) runs[i] = 0x00;
  save("rle", "stream-long-runs", Bytes(1, '\0') + rle(runs));
  std::vector<unsigned char> px = grayImage(32, 8);
  save("rle", "pixels", Bytes(1, '\1') + Bytes(px.begin(), px.end()));
}

void tarSeeds(const fs::path& scratch) {
  const fs::path folder = scratch / "notes";
  // Makes both levels at once, so the archive has to carry nested paths.
  fs::create_directories(folder / "sub" / "deeper");
  std::ofstream(folder / "a.note", std::ios::binary) << "note bytes";
  // 700 bytes do not fit one 512-byte tar block, so this file needs a second, padded one. The
  // files beside it hold 10 bytes and none, which covers the other sizes.
  std::ofstream(folder / "sub" / "b.txt", std::ios::binary) << std::string(700, 'b');
  std::ofstream(folder / "sub" / "deeper" / "empty", std::ios::binary);
  const fs::path archive = scratch / "notes.tar";
  // Each file above was written through a temporary stream that closed at the end of its
  // statement, so the packer finds complete files.
  FUZZ_CHECK(tar_folder(folder.c_str(), archive.c_str()) == MTAR_OK);
  save("untar", "folder", readAll(archive));
}

}  // namespace

// Files of every earlier version for the upgrade chain, written by the
// project's writers of those layouts: the first six versions' own layouts,
// the version-6 layout under the version texts 7 to 9, the fixture note
// (current records) from version 10 on, and the oldest tag-less format. Two
// carry the stored values that damaged notes were found with: a thickness
// whose doubled painter width overflows, and a sample point at INT_MAX.
void upgradeChainSeeds(const fs::path& scratch) {
  // Eight points in a straight line, 12 right and 5 down per step: from (100,100) the last one is
  // (184,135).
  auto pen = [](int x, int y, int layer) {
    std::vector<cv::Point> points;
    for (int i = 0; i < 8; ++i) points.emplace_back(x + 12 * i, y + 5 * i);
    TrailContainer t = testsupport::digitiserPenStroke(points, 1);
    t.penColor = 30;
    t.m_thickness = 600;
    t.layer = layer;
    return t;
  };
  std::vector<notetest::LegacyPage> pages(1);
  // The position in `layers` and the layer number stored in the stroke have to agree.
  pages[0].layers[0] = {pen(100, 100, 0), pen(400, 400, 0)};
  pages[0].layers[1] = {pen(300, 700, 1)};
  const fs::path file = scratch / "legacy";
  for (const std::string tag : {"note", "mark"}) {
    for (int v = 1; v <= 6; ++v) {
      const std::string version = "QV_FILE_VER_2020000" + std::to_string(v);
      // Version 2 gets a mark seed only; the other five versions get one for each tag.
      if (tag == "note" && v == 2) continue;
      save("upgrade_chain", tag + "-v" + std::to_string(v), notetest::buildLegacyNote(file.string(), version, pages, tag));
    }
    for (const std::string version : {"QV_FILE_VER_20200007", "QV_FILE_VER_20200008", "QV_FILE_VER_20210009"}) {
      Bytes bytes = notetest::buildLegacyNote(file.string(), "QV_FILE_VER_20200006", pages, tag);
      // The version text follows the four-character tag. The new text has the same 20 characters,
      // so no byte behind it moves and the stored offsets stay right.
      bytes.replace(4, 20, version);
      save("upgrade_chain", tag + "-" + version.substr(12), bytes);
    }
  }
  auto fixture = [&](const std::string& tag, const std::string& version, int convert) {
    notetest::FixtureOptions o;
    o.tag = tag;
    o.pages = 1;
    o.strokes = 7;
    o.allLayers = false;
    o.titlesAndLinks = tag == "note";
    // Comparing the texts orders the versions, as they have equal length and differ only in their
    // digits. 20220013 gives true; 20230014 and 20230015 give false.
    o.oldPageBitmaps = version < std::string("QV_FILE_VER_20230014");
    o.version = version;
    o.antialiasingConvert = convert;
    return notetest::buildFixtureNote(file.string(), o);
  };
  for (const std::string tag : {"note", "mark"}) {
    for (const std::string version : {"QV_FILE_VER_20210010", "QV_FILE_VER_20220011", "QV_FILE_VER_20220012",
                                      "QV_FILE_VER_20220013", "QV_FILE_VER_20230014", "QV_FILE_VER_20230015"}) {
      // Only the 20230015 notes are built with a conversion value of 0; the earlier ones pass -1.
      save("upgrade_chain", tag + "-" + version.substr(12), fixture(tag, version, version == "QV_FILE_VER_20230015" ? 0 : -1));
    }
  }
  // Damaged stroke values in a version-15 note before its anti-aliasing
  // conversion: stored through the engine's page saver.
  auto damaged = [&](const std::string& name, const std::function<void(TrailContainer&)>& change) {
    // Every damaged seed reuses this path. The scope below ends before the load, and the temporary
    // stream has closed by then, so the loader sees the finished note.
    const std::string path = (scratch / "damaged.note").string();
    {
      const Bytes old = fixture("note", "QV_FILE_VER_20230015", 0);
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    std::vector<TrailContainer> trails;
    // The check for an empty list is needed because front() is called on it next.
    FUZZ_CHECK(QvfileLoad().get_page_trails(trails, path, 1) == 0 && !trails.empty());
    change(trails.front());
    DIRTYDATA dirty{};
    // Saving through the engine keeps lengths, offsets and index consistent, so the changed value
    // is the only thing wrong in the note.
    FUZZ_CHECK(QvfileChange().save_note_page_path(path, 1, trails, dirty, false) == 0);
    save("upgrade_chain", name, readAll(path));
  };
  // Twice 1163288389 is 2326576778, above the int limit of 2147483647, so doubling it overflows.
  damaged("note-20230015-thickness", [](TrailContainer& t) { t.m_thickness = 1163288389; });
  damaged("note-20230015-int-max", [](TrailContainer& t) {
    if (!t.m_points.empty()) t.m_points.front().x = INT32_MAX;
  });
  notetest::OldestPage drawn;
  drawn.frame = notetest::oldestWhiteFrame();
  notetest::oldestFillRect(drawn.frame, 100, 100, 60, 30, notetest::kOldBlack);
  // This seed keeps its version text, unlike those for the oldest_note target, whose first 20
  // bytes are cut off.
  save("upgrade_chain", "oldest", notetest::buildOldestNote((scratch / "oldest").string(), {drawn}));
}

// The exports: two of the README's sample strokes (with the outlines the renderer
// gives them) on a page without stored layer bitmaps or template, so that
// every route draws them and the file stays small, as they are and with one
// value of the first stroke damaged through the engine's page saver (a
// sample point at an int32 limit, outline points not a number, infinite or
// far past the page); and a mark page of the same strokes. Each behind the
// route bytes that read it.
void exportSeeds(const fs::path& scratch) {
  // The first stroke and the last one keep the seeds under the fuzzers' input
  // bound (the outlines take most of the bytes).
  std::vector<TrailContainer> strokes = {sample::strokes().front(), sample::strokes().back()};
  // Must run before page() copies the strokes: the outline changes below need outlines to be
  // there.
  sample::drawMainLayer(strokes);
  auto page = [&](const std::string& layerseq) {
    imagingtest::FixturePage p;
    p.layerseq = layerseq;
    // The empty matrix names the layer without giving it a bitmap.
    p.layers = {{"MAINLAYER", cv::Mat()}};
    p.trails = strokes;
    return p;
  };
  std::vector<std::pair<std::string, Bytes>> notes;
  auto altered = [&](const std::string& name, const std::function<void(TrailContainer&)>& change) {
    const std::string path = (scratch / (name + ".note")).string();
    {
      // The scope destroys the note writer before the file is opened again to change its stroke.
      imagingtest::ImagingNote note(path, sample::kMachineType);
      note.addPage(page("MAINLAYER,BGLAYER"));
      FUZZ_CHECK(note.finish());
    }
    FUZZ_CHECK(notetest::alterFirstStroke(path, change));
    notes.emplace_back(name, readAll(path));
  };
  // Returns a change that sets only the x of the middle point of the first outline; with 100
  // points that is number 50. x is captured by value, because the lambda outlives this call. A
  // stroke without an outline is left as it is.
  auto outline = [](float x) {
    return [x](TrailContainer& t) {
      if (!t.m_contoursSrc.empty() && !t.m_contoursSrc.front().empty()) {
        std::vector<cv::Point2f>& c = t.m_contoursSrc.front();
        c[c.size() / 2].x = x;
      }
    };
  };
  // The empty change still sends the note through the page saver, so it is written the same way as
  // the damaged ones.
  altered("sample", [](TrailContainer&) {});
  // front() relies on the first sample stroke having points; there is no test for an empty list
  // here.
  altered("int-max", [](TrailContainer& t) { t.m_points.front().x = INT32_MAX; });
  altered("int-min", [](TrailContainer& t) { t.m_points.front().x = INT32_MIN; });
  altered("nan", outline(std::nanf("")));
  altered("inf", outline(INFINITY));
  // Still a finite float, but twice this value, 3.7e38, is above the float maximum of about 3.4e38
  // and becomes infinite.
  altered("huge", outline(1.85e38f));
  {
    const std::string path = (scratch / "sample.mark").string();
    imagingtest::ImagingNote mark(path, sample::kMachineType, "mark");
    mark.addPage(page("MAINLAYER"));
    FUZZ_CHECK(mark.finish());
    notes.emplace_back("mark", readAll(path));
  }
  // The undamaged note goes every route; the damaged ones the stroke route,
  // the EPS bitmap route (redrawn), the PNG and InkML; the mark its own two.
  for (const auto& [name, bytes] : notes) {
    // That makes 28 seeds: six for "sample", four for each of the five damaged notes and two for
    // the mark.
    const std::vector<int> routes = name == "sample" ? std::vector<int>{0, 1, 2, 3, 6, 7}
                                    : name == "mark" ? std::vector<int>{4, 5}
                                                     : std::vector<int>{0, 1, 6, 7};
    for (int route : routes) {
      // The route goes in as one raw byte, not as a digit, with the whole note file behind it.
      save("export", name + "-route" + std::to_string(route), Bytes(1, static_cast<char>(route)) + bytes);
    }
  }
}

// The imaging readers: a note with pages over a template and a stored
// cover, and a sticker with its rectangle, picture, strokes and orientation.
void imagingSeeds(const fs::path& scratch) {
  save("imaging", "note", fullNote(scratch / "i.note", "note"));
  {
    NoteWriter w(scratch / "c.note", "note", QVFILE_VERSION);
    std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", w.fileModule(QV_KIND_NOTE)}};
    // The inner call runs first, so the bitmap is in the file before the layer module that holds
    // its offset.
    const uint32_t main = w.layer("MAINLAYER", w.data(rle(grayImage(16, 16))));
    const uint32_t bg = w.layer("BGLAYER", w.data(rle(grayImage(16, 16))));
    entries.push_back({"PAGE1", w.module(pageItems(1, main, bg, 0, 0, 0, 0))});
    std::vector<uchar> encoded;
    // cv::Mat takes rows before columns, so the picture is 4 pixels wide and 6 high.
    FUZZ_CHECK(cv::imencode(".png", cv::Mat(6, 4, CV_8UC1, cv::Scalar(90)), encoded));
    const Bytes png(encoded.begin(), encoded.end());
    // The PNG bytes go in as a data block, with no run-length coding.
    entries.push_back({"COVER_2", w.data(png)});
    save("imaging", "cover", w.finish(entries, true));
  }
  NoteWriter w(scratch / "s.stck", "stck", QVFILE_VERSION);
  std::vector<ModuleQvIndexItem> entries = {{"FILE_FEATURE", w.fileModule(QV_KIND_STICKER)}};
  // The rectangle's 16 by 16 size equals that of the bitmap stored next; change both together.
  entries.push_back({"STICKERRECT", w.data("2,3,16,16")});
  entries.push_back({"STICKERBITMAP", w.data(rle(grayImage(16, 16)))});
  entries.push_back({"STICKERTRAILS", w.raw(rawBlock({makeTrail(4, 6)}))});
  // 1090 is a value and not an offset, as with DIRTY in the note seeds.
  entries.push_back({"STICKERROTATION", 1090});
  save("imaging", "sticker", w.finish(entries, true));
}

// ---- Lasso operation records

// A pen stroke of page 1 from `from` to `to` (page pixels of machine 4 in
// portrait) with its outline drawn by the engine.
TrailContainer lassoStroke(int seed, cv::Point from, cv::Point to) {
  TrailContainer t = makeTrail(seed, 9);
  t.penType = 1;
  t.penColor = 0;
  t.m_thickness = 3;
  // The limits must be set before the loop, which scales every point by them.
  t.maxX = get_real_maxx_by_rotation(4, 1000);
  t.maxY = get_real_maxy_by_rotation(4, 1000);
  // Sample points in the digitiser frame: x runs down the page, y leftwards.
  for (size_t i = 0; i < t.m_points.size(); ++i) {
    // f runs from 0 at the first point to 1 at the last. The division needs at least two points;
    // makeTrail gave nine.
    const double f = static_cast<double>(i) / (t.m_points.size() - 1);
    const double px = from.x + (to.x - from.x) * f, py = from.y + (to.y - from.y) * f;
    // Swaps the axes and reverses one: page y becomes x, and page x becomes y counted from the far
    // side. The page centre (702,936) lands at half of maxX and half of maxY, and page x 0 gives y
    // = maxY.
    t.m_points[i] = cv::Point(static_cast<int>(py / 1872 * t.maxX), static_cast<int>((1 - px / 1404) * t.maxY));
  }
  // The outline is drawn last, since it has to follow the new points, thickness and limits and not
  // those from makeTrail.
  generate_trail_contours_on_page(t, 1404, 1872);
  return t;
}

// Without a rectangle the request carries an empty one of size 0 by 0. All requests act on page 1,
// the page of the strokes.
fuzzsupport::LassoRequest lassoRequest(int code, cv::Rect rect = cv::Rect(0, 0, 0, 0)) {
  fuzzsupport::LassoRequest r;
  r.op.operation = code;
  r.op.rect = rect;
  r.op.ipage = 1;
  return r;
}

void lassoOperationSeeds() {
  // Two crossing-free strokes in page pixels, used as the selected region by all seeds except
  // "shapes" and "sticker-far-outline".
  const std::vector<TrailContainer> region = {lassoStroke(0, {300, 400}, {700, 600}),
                                              lassoStroke(1, {350, 700}, {800, 650})};
  const auto seed = [&](const std::string& name, std::vector<fuzzsupport::LassoRequest> requests,
                        std::vector<TrailContainer> strokes) {
    fuzzsupport::LassoInput input;
    input.requests = std::move(requests);
    input.region = std::move(strokes);
    save("lasso_operation", name, fuzzsupport::encodeLassoInput(input));
  };
  // Turning and flipping share code 1 with the plain move; the angle or flip type set here is what
  // makes them differ.
  fuzzsupport::LassoRequest rotate = lassoRequest(1);
  rotate.op.angle = 90;
  fuzzsupport::LassoRequest flip = lassoRequest(1, {300, 400, 500, 300});
  flip.op.flipType = 1;
  fuzzsupport::LassoRequest picture = lassoRequest(20);
  picture.withPicture = true;
  picture.op.bitmapRect = cv::Rect(300, 400, 160, 120);
  picture.op.bitmapAngle = 15.0f;
  fuzzsupport::LassoRequest polygon = lassoRequest(40);
  polygon.shape = 3;
  polygon.op.geometry_penwidth = 3;
  // The first point is repeated at the end, which closes the triangle.
  polygon.op.geometry_points = {{100, 100}, {400, 120}, {250, 380}, {100, 100}};
  fuzzsupport::LassoRequest ellipse = lassoRequest(42);
  ellipse.shape = 2;
  ellipse.op.geometry_penwidth = 4;
  ellipse.op.ellipseCenter = cv::Point(600, 800);
  ellipse.op.ellipseMajorRadius = 200;
  ellipse.op.ellipseMinorRadius = 90;
  ellipse.op.ellipseAngle = 30.0;
  fuzzsupport::LassoRequest box = lassoRequest(30, {200, 300, 400, 200});
  box.op.fontSize = 30.0f;
  box.op.line_spacing_multiplier = 1.0f;
  seed("move", {lassoRequest(1, {200, 300, 500, 300})}, region);
  // The requests of one seed are kept in order, so a resize, a quarter turn and a flip follow one
  // another on the same region.
  seed("resize-rotate-flip", {lassoRequest(1, {100, 100, 900, 700}), rotate, flip}, region);
  seed("copy-paste", {lassoRequest(16), lassoRequest(66, {100, 100, 400, 300}), lassoRequest(2, {50, 60, 400, 300})},
       region);
  seed("cut-paste", {lassoRequest(65), lassoRequest(66, {600, 900, 400, 300}), lassoRequest(4)}, region);
  seed("sticker", {lassoRequest(23), lassoRequest(24)}, region);
  seed("picture", {picture, lassoRequest(1, {500, 500, 320, 240}), lassoRequest(63)}, region);
  // No strokes are selected, as the shapes are given by the requests themselves.
  seed("shapes", {polygon, ellipse}, {});
  seed("delete-unhide", {lassoRequest(14), lassoRequest(17), lassoRequest(62)}, region);
  seed("text-box", {box}, region);
  // A region whose outline reaches far past the page: no sticker picture can
  // be made of it (300000 squared is 90 GB).
  std::vector<TrailContainer> far = region;
  // Calling front() on an empty list would be undefined, so the stroke must have got its outline
  // in lassoStroke.
  FUZZ_CHECK(!far[0].m_contoursSrc.empty());
  far[0].m_contoursSrc.front().push_back(cv::Point2f(300000, 300000));
  seed("sticker-far-outline", {lassoRequest(23)}, far);
}

// ---- Journal replay: pages and journals written by the fixture, the stroke
// transforms, the lasso and the journal writer.

// A pen stroke in page pixels of page 1, numbered `number` on `layer`.
TrailContainer journalPen(int number, std::vector<cv::Point> points, int penType = 1, int colour = 0,
                          int thickness = 300, int layer = 0) {
  TrailContainer t = testsupport::penStroke(std::move(points), 1404, 1872, penType, colour, 1, thickness);
  // The number by which other strokes refer to this one is m_trailNumInPage; the journal erasers
  // list these numbers. It is set apart from trailNum.
  t.m_trailNumInPage = number;
  t.pageNum = 1;
  t.layer = layer;
  return t;
}

// An eraser as intake journals it: it lists what it erased.
TrailContainer journalEraser(TrailContainer t, std::vector<int32_t> erased) {
  // Replaces the whole list. The numbers are taken as given and not checked against the page, so a
  // seed may name a stroke that is not there.
  t.m_controlNums = std::move(erased);
  return t;
}

// A note and a mark as the fuzz target makes them, for the journal writer.
struct JournalFiles {
  std::string note;
  std::string mark;
  std::string journal;
};

JournalFiles journalFiles(const fs::path& scratch) {
  JournalFiles f{(scratch / "journal.note").string(), (scratch / "journal.mark").string(),
                 (scratch / "journal.tmp").string()};
  notetest::FixtureOptions options;
  options.pages = 2;
  // Page 1 starts without strokes, so the numbers on it come only from the seeds.
  options.firstPageStrokes = 0;
  options.strokes = 3;
  notetest::buildFixtureNote(f.note, options);
  // The mark reuses the options object, so two pages and the empty first page carry over from the
  // note.
  options.tag = "mark";
  options.allLayers = false;
  options.titlesAndLinks = false;
  notetest::buildFixtureNote(f.mark, options);
  return f;
}

// What the journal writer appends for the batches, one after the other.
Bytes journalOf(const JournalFiles& f, bool mark, const std::vector<std::vector<TrailContainer>>& batches) {
  std::error_code ec;
  // The writer appends, so a journal left by an earlier seed would end up in front of this one.
  // The error code keeps a missing file from throwing.
  fs::remove(f.journal, ec);
  // One object serves all batches, so whatever state the writer keeps in it carries on from batch
  // to batch, as in a running session.
  QvCommon writer;
  for (const std::vector<TrailContainer>& batch : batches) {
    FUZZ_CHECK(qv_trail_operate().save_trails_to_tmpfile(&writer, mark ? f.mark : f.note, 1, batch, f.journal));
  }
  const Bytes bytes = readAll(f.journal);
  fs::remove(f.journal, ec);
  return bytes;
}

// A short session on page 1: ink taken in and journaled, a lasso move of it
// (which numbers copies and a control stroke the journal does not carry),
// then a region selection, more ink and an eraser over the moved ink.
Bytes sessionJournal(const JournalFiles& f) {
  std::error_code ec;
  fs::remove(f.journal, ec);
  QvCommon common;
  common.ROTATION_TYPE = 1000;
  // The page has to be loaded before any ink is taken in, because the later steps work on the
  // strokes and images held in `common`.
  FUZZ_CHECK(QvfileLoad().load_note_page(&common, f.note, 1, "MAINLAYER,LAYER1,LAYER2,LAYER3,BGLAYER", 1000, 4,
                                         false) == 0);
  qv_trail_operate operate;
  // Journals what transform_trails returns and not the stroke that went in, so the record holds
  // the numbers and values given at intake.
  const auto take = [&](TrailContainer t) {
    std::vector<TrailContainer> batch = {std::move(t)};
    std::vector<int> codes;
    const std::vector<TrailContainer> done =
        operate.transform_trails(&common, batch, "MAINLAYER", codes, f.note, 1, 4, 1000);
    FUZZ_CHECK(operate.save_trails_to_tmpfile(&common, f.note, 1, done, f.journal));
  };
  take(journalPen(0, {{300, 400}, {500, 450}, {700, 420}}));
  take(journalPen(0, {{320, 600}, {600, 640}}));
  // The selection is a copy of all strokes on the page, here the two just drawn.
  common.REGIONALTRAILS = common.PAGETRAILS;
  std::vector<int32_t> numbers;
  for (const TrailContainer& t : common.PAGETRAILS) numbers.push_back(t.m_trailNumInPage);
  // The control stroke lists the selected strokes by their number in the page, collected just
  // above from the same list.
  common.REGIONAL_LASSO_TRAIL = generate_control_trail(0, 0, 1, "MAINLAYER", numbers);
  common.REGIONALLAYER = "MAINLAYER";
  common.REGIONALROTATIONTYPE = 1000;
  CIMAGE* image = common.determine_cimage("MAINLAYER", 4, 1000);
  // The backup of the layer image is made before the move starts; taken later, it would hold the
  // already changed layer.
  FUZZ_CHECK(image != nullptr && keep_lasso_backup_image(&common, image));
  LassoOperate move;
  move.sFilePath = f.note;
  move.ipage = 1;
  move.slayer = "MAINLAYER";
  move.operation = 1;
  // The target spans x 600 to 1000 and y 900 to 1100. The loop drawn after the move lies 20 pixels
  // outside it on every side, and the eraser at x 800 crosses its middle.
  move.rect = cv::Rect(600, 900, 400, 200);
  FUZZ_CHECK(QvlassoProcess().qv_lasso_process(&common, move));
  take(journalPen(0, {{580, 880}, {1020, 880}, {1020, 1120}, {580, 1120}, {580, 880}}, 4));
  take(journalPen(0, {{200, 1400}, {900, 1450}}));
  take(journalPen(0, {{800, 850}, {800, 1150}}, 1, 255, 3000));
  const Bytes bytes = readAll(f.journal);
  fs::remove(f.journal, ec);
  return bytes;
}

void journalReplaySeeds(const fs::path& scratch) {
  const JournalFiles f = journalFiles(scratch);
  const auto seed = [&](const std::string& name, bool mark, bool outlined, std::vector<TrailContainer> page,
                        const Bytes& journal) {
    fuzzsupport::JournalInput input;
    input.mark = mark;
    input.outlined = outlined;
    input.page = std::move(page);
    input.journal = journal;
    save("journal_replay", name, fuzzsupport::encodeJournalInput(input));
  };
  // Three short strokes numbered 1 to 3, far enough apart that each eraser below passes over just
  // one of them.
  const std::vector<TrailContainer> page = {journalPen(1, {{100, 100}, {130, 130}}),
                                            journalPen(2, {{300, 100}, {330, 130}}),
                                            journalPen(3, {{700, 100}, {730, 130}})};
  // The loop runs from (260,60) to (380,180) and so encloses stroke 2, which spans (300,100) to
  // (330,130). The list {2} has to match that geometry.
  const TrailContainer area = journalEraser(
      journalPen(6, {{260, 60}, {380, 60}, {380, 180}, {260, 180}, {260, 60}}, 3), {2});
  // Stroke 3 lies on the eraser's own line: both have y = x - 600.
  const TrailContainer line = journalEraser(journalPen(7, {{660, 60}, {770, 170}}, 1, 255, 6000), {3});
  const TrailContainer rubber = journalEraser(journalPen(8, {{80, 80}, {150, 150}}, 9, 0, 6000), {1});
  // Pen type 0 with -3 in both number fields marks the clean-screen stroke. It still carries its
  // own page number, 9.
  TrailContainer clean = journalEraser(journalPen(9, {{0, 0}, {10, 10}}, 0, 255), {1});
  clean.trailNum = -3;
  clean.preNum = -3;
  // Three batches in journal order: ink 4 and 5, the area eraser 6, then erasers 7 and 8 together.
  // The numbers go on from the page's 1 to 3.
  const Bytes erasers = journalOf(f, false, {{journalPen(4, {{100, 500}, {400, 560}}),
                                              journalPen(5, {{100, 700}, {400, 760}}, 1, 0, 300, 1)},
                                             {area},
                                             {line, rubber}});
  seed("ink-and-erasers", false, false, page, erasers);
  // The same journal again over a page whose strokes have outlines, so the two seeds differ only
  // in that flag.
  seed("ink-and-erasers-outlined", false, true, page, erasers);
  seed("mark-eraser-meets-strokes-without-outlines", true, false, page,
       journalOf(f, true, {{journalPen(1000, {{1000, 100}, {1030, 130}})},
                           {journalEraser(journalPen(1001, {{660, 60}, {770, 170}}, 1, 255, 6000), {3})}}));
  // Ink comes before and after the clean-screen stroke, so the replay has to drop the first and
  // keep the second.
  seed("clean-screen", false, false, page,
       journalOf(f, false, {{journalPen(4, {{100, 500}, {400, 560}})}, {clean}, {journalPen(10, {{50, 50}, {90, 90}})}}));
  // Starts from an empty page with the numbers 0, -5 and INT_MIN. After INT_MAX no higher number
  // exists, and the last stroke, number 3, steps back below it.
  seed("numbers-at-the-edges", false, false, {},
       journalOf(f, false, {{journalPen(0, {{100, 100}, {130, 130}}), journalPen(-5, {{200, 100}, {230, 130}}),
                             journalPen(INT_MIN, {{300, 100}, {330, 130}})},
                            {journalPen(INT_MAX - 1, {{400, 100}, {430, 130}}),
                             journalPen(INT_MAX, {{500, 100}, {530, 130}}), journalPen(3, {{600, 100}, {630, 130}})}}));
  std::vector<TrailContainer> atLimit = page;
  // The page now holds 1, 2 and INT_MAX. The eraser `line` still lists stroke 3, so it names a
  // stroke that is no longer there.
  atLimit.back().m_trailNumInPage = INT_MAX;
  seed("page-at-the-limit", true, false, atLimit,
       journalOf(f, true, {{journalPen(5, {{100, 500}, {400, 560}}), line}}));
  const Bytes session = sessionJournal(f);
  seed("lasso-session", false, false, {}, session);
  // Loses its last seven bytes, so the journal ends inside what was written last.
  seed("lasso-session-torn", false, false, {}, session.substr(0, session.size() - 7));
}

int main(int argc, char** argv) {
  // Sets g_out, which save() needs, so it comes before every seed function.
  if (!fuzzsupport::seedFolder(argc, argv, g_out)) return 2;
  std::error_code ec;
  // The process id keeps two runs at the same time from sharing a scratch folder.
  const fs::path scratch = fs::temp_directory_path() / ("inknote-seeds-" + std::to_string(getpid()));
  fs::remove_all(scratch, ec);
  // Called without an error code, so a folder that cannot be made stops the run by an exception
  // before any seed is written.
  fs::create_directories(scratch);
  // The seed functions do not depend on one another's files: each writes the scratch files it
  // reads.
  noteFileSeeds(scratch);
  imagingSeeds(scratch);
  moduleSeeds(scratch);
  strokeSeeds();
  rleSeeds();
  tarSeeds(scratch);
  upgradeChainSeeds(scratch);
  exportSeeds(scratch);
  lassoOperationSeeds();
  journalReplaySeeds(scratch);
  // Only the scratch folder goes. The error code keeps a failed clean-up from spoiling a run whose
  // seeds are already saved.
  fs::remove_all(scratch, ec);
  std::printf("seeds written to %s\n", argv[1]);
  return 0;
}
