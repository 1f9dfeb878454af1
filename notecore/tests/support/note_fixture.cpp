/*
 * Builds complete note and mark files with repeatable content, reads pages back through the
 * engine's loader, and runs an operation again and again with its file access cut off at a
 * different point each time. The builder works from the leaves up: bitmaps and strokes, then
 * layers, pages, index and tail. The cut-off runs share one static state with the hook given to
 * qv_set_io_seam, so they must not overlap, and a hook stays in force until it is replaced or
 * cleared with nullptr.
 */
#include "support/note_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/note_file_builder.h"

namespace notetest {

namespace {

// The position in this array is the layer number: it indexes the builder's sites, and readPage
// returns its layers in this order.
const char* const kLayers[4] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

// Gives the uncompressed payload without the block length, which NoteFileBuilder::block() adds.
std::string strokeBlock(const std::vector<TrailContainer>& trails) {
  std::vector<std::string> records;
  for (const std::string& r : strokeBytes(trails)) records.push_back(r);
  return rawStrokePayload(static_cast<int32_t>(records.size()), records);
}

std::string four(int n) { return padding_zero_page(n, false); }

}  // namespace

// Returns an empty string when the compression fails. The compressor allocates the output, which
// is released here with free() once it has been copied.
std::string rle(const std::vector<unsigned char>& pixels) {
  unsigned char* out = nullptr;
  int len = 0;
  std::vector<unsigned char> copy = pixels;
  if (!compress_data_by_rle(copy.data(), static_cast<int>(copy.size()), out, len)) return std::string();
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  free(out);
  return bytes;
}

// Everything is computed from the page and the stroke's index, so the same arguments give the same
// strokes and a test can rebuild what it expects to read. The special kinds repeat every seven
// strokes, so it takes a count of at least 7 to get all of them, the deleted one included.
std::vector<TrailContainer> fixtureStrokes(int page, int count) {
  std::vector<TrailContainer> out;
  for (int i = 0; i < count; ++i) {
    TrailContainer t;
    t.pageNum = page;
    t.m_trailNumInPage = i + 1;
    t.maxX = 15819;
    t.maxY = 11864;
    // A default: the title, link, text box and star cases below move their stroke back to layer 0.
    t.layer = i % 4;
    t.penType = 1 + i % 3;
    t.penColor = (i * 37) % 200;
    t.m_thickness = 2000 + i;
    // Gives 4 to 12 points. On page 1 stroke 0 gets 4 + 1 % 9 = 5 and stroke 3 gets 4 + 22 % 9 =
    // 8. The four per-point lists grow together and stay equally long.
    const int n = 4 + (i * 7 + page) % 9;
    for (int k = 0; k < n; ++k) {
      t.m_points.emplace_back(1000 + 40 * k + 13 * i + page, 2000 + 30 * k + 7 * i);
      t.pressures.push_back(static_cast<uint16_t>(100 + k));
      t.angles.push_back(kelvoPoint{static_cast<int16_t>(k), static_cast<int16_t>(-k)});
      t.flagDraw.push_back(true);
    }
    SHADOW_INFO info;
    info.rect = cv::Rect(100 + i, 200, 300, 120);
    info.rect_ori = info.rect;
    // Changes the current stroke through the captured reference. It has to run after the defaults
    // above, since it replaces the pen type and the layer they set.
    auto shadow = [&](int type) {
      t.m_trailType = type;
      t.penType = 0;
      t.layer = 0;
      t.m_linkInfo = serialize_shadowinfo(info);
    };
    switch (i % 7) {
      case 1:
        t.penType = 5;  // marker
        break;
      case 2:
        shadow(TRAIL_TYPE_TITLE_MIN);
        break;
      case 3:
        shadow(TRAIL_TYPE_LINK_MIN);
        break;
      case 4:
        t.rrd.predictName = "fiveStarsSignal";
        t.penType = 0;
        t.layer = 0;
        break;
      case 5:
        shadow(TRAIL_TYPE_TEXTBOX_PLAIN);
        break;
      case 6:
        t.m_trailStatus = -99;  // deleted: dropped by a save with the delete flag
        break;
      default:
        break;
    }
    out.push_back(t);
  }
  return out;
}

// Row by row, one byte per pixel, 255 as background. The seed moves the bands and the square, so
// pages differ: for layer 0 and seed 1 the bands are at rows 40, 138, 236 and so on.
std::vector<unsigned char> fixtureLayerPixels(int layer, int width, int height, int seed) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * height, 255);
  // A few dark bands and a gray square: runs of several lengths.
  for (int y = 40 + 10 * layer; y < height; y += 97 + seed % 13) {
    for (int x = 20 * (layer + 1); x < width && x < 700 + 50 * layer; ++x) px[static_cast<size_t>(y) * width + x] = 0;
  }
  // The square is not clipped to the bitmap. It needs 360 rows and, for layer 3 with the largest
  // seed shift, 160 + 300 + 49 = 509 columns.
  for (int y = 300; y < 360; ++y) {
    for (int x = 100 + 100 * layer + seed % 50; x < 160 + 100 * layer + seed % 50; ++x) {
      px[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(80 + 40 * layer);
    }
  }
  return px;
}

// Each block is appended before the module that stores its site, and index entries are collected
// on the way because the index can be written once all sites are known. A site of 0 stands for
// something the note does not have.
std::string buildFixtureNote(const std::string& path, const FixtureOptions& o) {
  NoteFileBuilder b(o.tag, o.version.empty() ? QVFILE_VERSION : o.version);
  const bool mark = o.tag == "mark";
  const CIMAGESIZE size = get_cimagesize(o.orientation, o.machine);
  std::vector<std::pair<std::string, int64_t>> index;
  const uint32_t highlight = o.sideBlocks ? b.block("highlight-block") : 0;
  std::vector<std::pair<std::string, std::string>> fileItems = {{"MODULE_LABEL", "FILE_FEATURE"},
                                  {"FILE_TYPE", mark ? "MARK" : "NOTE"},
                                  {"APPLY_EQUIPMENT", o.machine},
                                  {"FINALOPERATION_PAGE", "1"},
                                  {"APP_VERSION", "3"},
                                  {"FILE_ID", "FTEST"},
                                  {"FILE_RECOGN_TYPE", "0"},
                                  {"FILE_RECOGN_LANGUAGE", "none"},
                                  {"PDFSTYLE", "none"},
                                  {"PDFSTYLEMD5", "0"},
                                  {"STYLEUSAGETYPE", "0"},
                                  {"HIGHLIGHTINFO", o.sideBlocks ? std::to_string(highlight) : "0"}};
  // A negative option leaves the key out of the module, which is different from writing it with
  // the value 0.
  if (o.antialiasingConvert >= 0) fileItems.emplace_back("ANTIALIASING_CONVERT", std::to_string(o.antialiasingConvert));
  if (o.horizontalCheck >= 0) fileItems.emplace_back("HORIZONTAL_CHECK", std::to_string(o.horizontalCheck));
  const uint32_t file = b.module(fileItems);
  index.emplace_back("FILE_FEATURE", file);
  const std::string white = rle(std::vector<unsigned char>(static_cast<size_t>(size.width) * size.height, 255));
  const uint32_t styleWhite = b.block(white);
  index.emplace_back("STYLE_" + determine_white_style_name(o.machine), styleWhite);
  std::vector<unsigned char> tpl(static_cast<size_t>(size.width) * size.height, 255);
  // Sets one gray pixel every 84240 bytes. On a page 1404 wide that is column 0 of every 60th row;
  // at other widths the pixels fall in other columns.
  for (size_t i = 0; i < tpl.size(); i += 1404 * 60) tpl[i] = 128;
  const uint32_t styleA = b.block(rle(tpl));
  // An MD5 of "0" or an empty one adds nothing to the key, which is then "STYLE_" and the style
  // name alone.
  const std::string styleKey =
      "STYLE_" + o.pageStyle + (o.pageStyleMd5 == "0" || o.pageStyleMd5.empty() ? "" : o.pageStyleMd5);
  index.emplace_back(styleKey, styleA);
  // Reached from the index alone: no module built here stores this site.
  const uint32_t unused = b.block(rle(std::vector<unsigned char>(1000, 7)));
  index.emplace_back("STYLE_unused_style", unused);
  index.emplace_back("PDFSTYLELIST", b.block("pdf_a,pdf_b"));
  for (int page = 1; page <= o.pages; ++page) {
    int sites[4] = {0, 0, 0, 0};
    // Without allLayers the loop stops after MAINLAYER, and the other three layers keep site 0 in
    // the page module.
    for (int l = 0; l < (o.allLayers ? 4 : 1); ++l) {
      const uint32_t bitmap = b.block(rle(fixtureLayerPixels(l, size.width, size.height, page)));
      sites[l] = static_cast<int>(b.module({{"LAYERTYPE", mark ? "MARK" : "NOTE"},
                                            {"LAYERPROTOCOL", "KELVO_RLE"},
                                            {"LAYERNAME", kLayers[l]},
                                            {"LAYERPATH", "0"},
                                            {"LAYERBITMAP", std::to_string(bitmap)},
                                            {"LAYERVECTORGRAPH", "0"},
                                            {"LAYERRECOGN", "0"}}));
    }
    // Every page gets its own background module, but they all name the one bitmap styleA. In a
    // mark file the module is written too, while the page stores 0 for BGLAYER and so does not
    // refer to it.
    const uint32_t bg = b.module({{"LAYERTYPE", "NOTE"},
                                  {"LAYERPROTOCOL", "KELVO_RLE"},
                                  {"LAYERNAME", "BGLAYER"},
                                  {"LAYERPATH", "0"},
                                  {"LAYERBITMAP", std::to_string(styleA)},
                                  {"LAYERVECTORGRAPH", "0"},
                                  {"LAYERRECOGN", "0"}});
    // A firstPageStrokes of 0 or more replaces the stroke count on page 1 alone; a negative value
    // leaves that page like the others.
    const int count = page == 1 && o.firstPageStrokes >= 0 ? o.firstPageStrokes : o.strokes;
    const std::vector<TrailContainer> strokes = fixtureStrokes(page, count);
    // A page without strokes stores TOTALPATH 0 and gets no block, rather than a block with a
    // count of 0.
    const uint32_t totalpath = strokes.empty() ? 0 : b.block(strokeBlock(strokes));
    const uint32_t idtable = o.sideBlocks ? b.block("idtable-" + std::to_string(page)) : 0;
    const uint32_t recogn = o.sideBlocks ? b.block("recognised text " + std::to_string(page)) : 0;
    const uint32_t pageSite = b.module({{"PAGESTYLE", o.pageStyle},
                                        {"PAGESTYLEMD5", o.pageStyleMd5},
                                        {"LAYERINFO", "[{\"layerId\"#0}]"},
                                        {"LAYERSEQ", o.allLayers ? "MAINLAYER,LAYER1,LAYER2,LAYER3,BGLAYER"
                                                                 : "MAINLAYER,BGLAYER"},
                                        {"MAINLAYER", std::to_string(sites[0])},
                                        {"LAYER1", std::to_string(sites[1])},
                                        {"LAYER2", std::to_string(sites[2])},
                                        {"LAYER3", std::to_string(sites[3])},
                                        {"BGLAYER", mark ? "0" : std::to_string(bg)},
                                        {"TOTALPATH", std::to_string(totalpath)},
                                        {"THUMBNAILTYPE", std::to_string(o.thumbnailType)},
                                        {"RECOGNSTATUS", "0"},
                                        {"RECOGNTEXT", std::to_string(recogn)},
                                        {"RECOGNFILE", "0"},
                                        {"PAGEID", "P" + std::to_string(page)},
                                        {"RECOGNTYPE", "0"},
                                        {"RECOGNFILESTATUS", "0"},
                                        {"RECOGNLANGUAGE", "none"},
                                        {"EXTERNALLINKINFO", "0"},
                                        {"IDTABLE", std::to_string(idtable)},
                                        {"ORIENTATION", std::to_string(o.orientation)},
                                        {"PAGETEXTBOX", "0"},
                                        {"DISABLE", "none"}});
    index.emplace_back("PAGE" + std::to_string(page), pageSite);
    if (!mark && o.titlesAndLinks) {
      // Draws the rectangle in black on a white bitmap of a whole 1404 x 1872 page, where the
      // other form of a title bitmap has just the 64 x 32 pixels of the title. The rectangle must
      // lie inside the page, as nothing clips it.
      auto oldPage = [](const cv::Rect& r) {
        std::vector<unsigned char> px(static_cast<size_t>(1404) * 1872, 255);
        for (int y = r.y; y < r.y + r.height; ++y) {
          for (int x = r.x; x < r.x + r.width; ++x) px[static_cast<size_t>(y) * 1404 + x] = 0;
        }
        return rle(px);
      };
      const uint32_t titleBitmap = b.block(o.oldPageBitmaps ? oldPage(cv::Rect(10, 10, 64, 32))
                                                            : rle(std::vector<unsigned char>(64 * 32, 90)));
      index.emplace_back("TITLE_" + four(page) + "0010001000100010",
                         b.module({{"TITLESEQNO", "1"},
                                   {"TITLELEVEL", "1"},
                                   {"TITLERECT", "10,10,64,32"},
                                   {"TITLERECTORI", "10,10,64,32"},
                                   {"TITLEBITMAP", std::to_string(titleBitmap)},
                                   {"TITLEPROTOCOL", "KELVO_RLE"},
                                   {"TITLESTYLE", "1000000"}}));
      std::vector<std::pair<std::string, std::string>> link = {
          {"LINKTYPE", "0"},
          {"LINKINOUT", "0"},
          {"LINKBITMAP", o.oldPageBitmaps ? std::to_string(b.block(oldPage(string_to_rect(o.linkRect)))) : "0"},
          {"OBJPAGE", "1"}};
      // An empty linkRect makes a link module that lacks the LINKRECT key altogether.
      if (!o.linkRect.empty()) link.emplace_back("LINKRECT", o.linkRect);
      index.emplace_back("LINKO_" + four(page) + "0020002000200020", b.module(link));
    }
    const std::string word = o.keywordPrefix + std::to_string(page);
    // The word is stored twice, as a block of its own and as text in the module. KEYWORDLEN is its
    // length in bytes, so it is larger than the number of characters for a prefix outside ASCII.
    const uint32_t text = b.block(word);
    index.emplace_back("KEYWORD_" + four(page) + "0001",
                       b.module({{"KEYWORDPAGE", std::to_string(page)},
                                 {"KEYWORDSEQNO", "1"},
                                 {"KEYWORDRECT", "1,2,3,4"},
                                 {"KEYWORDRECTORI", "1,2,3,4"},
                                 {"KEYWORDSITE", std::to_string(text)},
                                 {"KEYWORDLEN", std::to_string(word.size())},
                                 {"KEYWORD", word}}));
  }
  const uint32_t indexSite = b.index(index);
  b.tail(indexSite);
  b.writeTo(path);
  // The returned bytes are those handed to the file, so a test can put them back or compare
  // against them without reading the file first.
  return b.bytes();
}

// Serialises each stroke on its own, so that strokes written and strokes read back can be compared
// as plain strings. The size is asked for first because trail_to_data writes into a buffer the
// caller provides.
std::vector<std::string> strokeBytes(const std::vector<TrailContainer>& trails) {
  std::vector<std::string> out;
  for (const TrailContainer& t : trails) {
    std::string r(static_cast<size_t>(get_trail_size(t)), '\0');
    trail_to_data(t, reinterpret_cast<unsigned char*>(&r[0]));
    out.push_back(r);
  }
  return out;
}

// Adds to the end of an existing file without touching its earlier bytes: the block, then a
// complete new index, then a tail naming that index. The old index stays where it was. `length` is
// written as given and need not match `data`, which allows a block with a wrong length field.
bool appendCoverBlock(const std::string& path, const std::string& key, uint32_t length, const std::string& data) {
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) return false;
  FILE* fp = fopen(path.c_str(), "rb+");
  if (fp == nullptr) return false;
  bool ok = fseek(fp, 0, SEEK_END) == 0;
  // Must be read before the block is written, since it becomes the value of the new index entry.
  const long site = ftell(fp);
  const std::string block = le32(length) + data;
  ok = ok && fwrite(block.data(), 1, block.size(), fp) == block.size();
  index.append_modulesii_tail(key, static_cast<int>(site));
  // The position behind the block is where the new index starts; the tail needs it after the index
  // has moved the file position on.
  const long indexSite = ftell(fp);
  ok = ok && write_modulesii_to_file(fp, index.m_fileindex_modulesiis, true) &&
       write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite));
  // fclose comes first in the condition so that the file is closed even after an earlier failure.
  // Its own result counts as well, because buffered bytes may reach the disk no sooner than here.
  return fclose(fp) == 0 && ok;
}

std::vector<std::string> pageIds(const std::string& path) {
  Fileindex index;
  std::vector<std::string> ids;
  // An unreadable index gives an empty list, the same as a note without pages.
  if (QvfileLoad().load_fileindex(path, index) != 0) return ids;
  for (int page : index.get_all_page_nums()) ids.push_back(QvfileLoad().get_pageid_by_pagenum(path, index, page));
  return ids;
}

// Stops at the first step that fails, leaving its code in `code` and what had been read until then
// in the other fields. `width` and `height` must be those of the page, because they set the size
// of the buffer the layers are unpacked into.
PageReadBack readPage(const std::string& path, int page, int width, int height) {
  PageReadBack out;
  QvfileLoad loader;
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  out.code = loader.load_pagefeature(path, pf, page, flags);
  if (out.code != 0) return out;
  std::vector<ModuleItem> items;
  pf.get_pagefeature(items);
  for (const ModuleItem& item : items) out.pageItems.emplace_back(item.key, item.value);
  out.strokes = strokeBytes(pf.trails);
  for (const char* name : kLayers) {
    Layerfeature layer;
    out.code = loader.load_layerfeature(path, layer, pf, name);
    if (out.code != 0) return out;
    std::vector<unsigned char> px;
    // A layer without a bitmap is returned as an empty vector, which keeps it apart from a layer
    // that is entirely white.
    if (layer.m_compress_layer_len > 0) {
      px.assign(static_cast<size_t>(width) * height, 255);
      unsigned char* p = px.data();
      out.code = layer.get_uncompress_layer_data(p, static_cast<int>(px.size()), 0);
      if (out.code != 0) return out;
    }
    out.layers.push_back(px);
  }
  return out;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// What the I/O hooks share with runCrashCuts. The hooks are lambdas without captures, so they
// reach it through seamState().
struct SeamState {
  bool recording = false;
  std::string watched;
  // The length of the watched file that is taken to survive a power loss.
  int64_t synced = 0;
  // Inode of the watched file at the last sync: a file made after it (a
  // rewrite that renamed the old one aside) has nothing synced.
  ino_t syncedIno = 0;
  // Kind and size of every operation in the recording run, in order; a cut point refers to an
  // operation by its position here.
  std::vector<std::pair<QvIoOp, size_t>> ops;
  // Operations met so far in the current replay, which is also the position of the next one.
  size_t seen = 0;
  CutPoint cut;
  // Set at the cut. From then on every operation is refused, as if the process had ended there.
  bool tripped = false;
};

SeamState& seamState() {
  static SeamState s;
  return s;
}

// A missing file gives -1, which keeps it apart from an empty one.
int64_t sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Puts `bytes` at `path` as its whole content, trying again for a second
// when the file system refuses (a disk that is full for a moment). False,
// errno set, when they never landed: a state the test could not make must
// not be checked as one the operation left.
bool putBytes(const std::string& path, const std::string& bytes) {
  int err = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Twenty attempts with 19 pauses of 50 ms make up the second of retrying.
    if (attempt > 0) usleep(50 * 1000);
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A stream can fail without setting errno; EIO then stands in, so that the caller's message
    // still has a reason to print.
    err = errno != 0 ? errno : EIO;
    // The size on disk is compared as well, so a short file does not pass as written.
    if (out && sizeOf(path) == static_cast<int64_t>(bytes.size())) return true;
  }
  errno = err;
  return false;
}

// Thrown out of the driver (the tests' framework reports it as the test's
// failure, with this text).
[[noreturn]] void reportUnwritable(const std::string& path) {
  // Reads the errno that putBytes left, so it has to be called directly after the failure.
  throw std::runtime_error("the old bytes could not be put at " + path + " (" + std::strerror(errno) +
                           "): the file system refused the test's own write, no state of the operation was checked");
}

// Returns 0 for a missing file, the same value that stands for nothing synced yet.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// Works in three steps: one full run records the operations, a list of cut points is made from
// them, and each cut is replayed from the old bytes. The operation must make the same calls in the
// same order every time, as cuts are found by position, and it has to return when its I/O is
// refused. The result is the number of states passed to `check`.
size_t runCrashCuts(const std::string& path, const std::string& oldBytes, const std::function<void()>& operation,
                    const std::function<void(const CutPoint&)>& check, const std::string& written) {
  SeamState& s = seamState();
  // The state is static, so whatever an earlier call recorded has to be cleared first.
  s = SeamState();
  s.watched = written.empty() ? path : written;
  // When the operation changes `path` itself, all its old bytes count as durable. A separate
  // output file starts with nothing durable.
  const int64_t base = written.empty() ? static_cast<int64_t>(oldBytes.size()) : 0;
  s.recording = true;
  if (!putBytes(path, oldBytes)) reportUnwritable(path);
  qv_set_io_seam([](QvIoOp op, size_t bytes) {
    seamState().ops.emplace_back(op, bytes);
    // Returning the size unchanged lets the operation go ahead in full, so this run shows the
    // complete sequence.
    return bytes;
  });
  operation();
  qv_set_io_seam(nullptr);
  const std::vector<std::pair<QvIoOp, size_t>> ops = s.ops;

  std::vector<CutPoint> cuts;
  for (size_t i = 0; i < ops.size(); ++i) {
    // The cut before the operation: nothing of it happens.
    cuts.push_back({i, ops[i].first, 0});
    if (ops[i].first != QvIoOp::Write) continue;
    const size_t n = ops[i].second;
    // A short write is cut behind every byte, so 4 bytes give cuts at 1, 2 and 3 besides the one
    // at 0. A longer one gets 16 evenly spread cuts: for 1000 bytes they run from 59 to 941, never
    // reaching the full size.
    if (n <= 64) {
      for (size_t b = 1; b < n; ++b) cuts.push_back({i, QvIoOp::Write, b});
    } else {
      for (size_t k = 1; k <= 16; ++k) cuts.push_back({i, QvIoOp::Write, k * (n - 1) / 17 + 1});
    }
  }
  // Past the last operation: everything happened, and what was not synced
  // can still be lost.
  cuts.push_back({ops.size(), QvIoOp::Sync, 0});
  size_t states = 0;
  for (const CutPoint& cut : cuts) {
    s.seen = 0;
    s.tripped = false;
    s.cut = cut;
    s.synced = base;
    // Each replay starts from the old content, since the one before may have changed, replaced or
    // removed the file.
    if (!putBytes(path, oldBytes)) reportUnwritable(path);
    // Has to follow the write above, which creates a new file with a new inode if the last replay
    // moved the old one away.
    s.syncedIno = written.empty() ? inodeOf(path) : 0;
    qv_set_io_seam([](QvIoOp op, size_t bytes) -> size_t {
      SeamState& st = seamState();
      // Counts every call, including refused ones, so that the position matches the recorded list.
      const size_t at = st.seen++;
      if (st.tripped) return 0;
      if (at < st.cut.op) {
        // A sync that happens makes the flushed length durable.
        if (op == QvIoOp::Sync) {
          const ino_t ino = inodeOf(st.watched);
          // On the same file the durable length can grow but not shrink here: 1000 old bytes and a
          // sync at 1200 give 1200. A different inode means another file, whose durable length
          // starts from its own size.
          st.synced = ino == st.syncedIno ? std::max<int64_t>(st.synced, sizeOf(st.watched)) : sizeOf(st.watched);
          st.syncedIno = ino;
        }
        return bytes;
      }
      st.tripped = true;
      // A cut write lets its first bytes through, which leaves a torn write behind; any other kind
      // of operation is refused whole.
      return st.cut.kind == QvIoOp::Write ? st.cut.bytes : 0;
    });
    operation();
    // The hook is removed before the check, so that reads and writes done there are not counted or
    // refused.
    qv_set_io_seam(nullptr);
    check(cut);
    ++states;
    const int64_t now = sizeOf(s.watched);
    // If the file now at the watched path is not the one last synced, none of its bytes count as
    // durable and the second state below is an empty file.
    const int64_t synced = inodeOf(s.watched) == s.syncedIno ? std::max<int64_t>(s.synced, 0) : 0;
    // A second state, in which the bytes behind the last sync are lost: with 1000 synced and 1300
    // present, the file is cut to 1000 and checked again. A missing file has size -1 and gets no
    // second check.
    if (now > synced) {
      if (truncate(s.watched.c_str(), static_cast<off_t>(synced)) != 0) continue;
      CutPoint dropped = cut;
      dropped.unsyncedDropped = true;
      check(dropped);
      ++states;
    }
  }
  return states;
}

// Makes the operation number `nth` of the given kind fail, counted from 0, and lets all others
// through, so the caller's handling after the failure runs with working I/O. The hook stays
// installed when this returns. The values are static because the lambda captures nothing, and they
// are reset on each call.
void failOneOperation(QvIoOp kind, int nth) {
  static int seen = 0;
  static QvIoOp want = QvIoOp::Write;
  static int target = 0;
  seen = 0;
  want = kind;
  target = nth;
  qv_set_io_seam([](QvIoOp op, size_t bytes) -> size_t {
    if (op != want) return bytes;
    // The counter moves on with every operation of the kind, so a retry after the failure
    // succeeds.
    return seen++ == target ? 0 : bytes;
  });
}

}  // namespace notetest
