// Fixture notes of the change tests: pages with the five layers (four
// run-length bitmaps and a background that points at a template), strokes of
// several kinds in a raw stroke block, templates, titles and links. Built with
// the test builder, so the files do not depend on the writers under test.
// Also the read-back of a page through the engine's reader and the crash-cut
// driver of the durable writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_filelock.h"

namespace notetest {

struct FixtureOptions {
  int pages = 1;
  // Strokes per page (kinds cycle: pen, marker, title, link, five-star,
  // text box, a deleted stroke).
  int strokes = 12;
  // Strokes of page 1; -1: as the other pages.
  int firstPageStrokes = -1;
  std::string machine = "T8";
  int orientation = 1000;
  // Also LAYER1..LAYER3; else only MAINLAYER and BGLAYER.
  bool allLayers = true;
  std::string pageStyle = "style_a";
  std::string pageStyleMd5 = "0";
  std::string keywordPrefix = "word";
  // LINKRECT of each page's outgoing link; empty: the link has none.
  std::string linkRect;
  // "mark": a mark file (no background layer, titles or links).
  std::string tag = "note";
  // Version after the tag (empty: the current one).
  std::string version;
  // Each note page with one title and one outgoing link.
  bool titlesAndLinks = true;
  // A HIGHLIGHTINFO block, and per page an IDTABLE and a RECOGNTEXT block.
  bool sideBlocks = false;
  // Title and link bitmaps as the formats before version 14 stored them: a
  // whole 1404 x 1872 page, black inside the rectangle (only the codes both
  // palettes share).
  bool oldPageBitmaps = false;
  // THUMBNAILTYPE of every page.
  int thumbnailType = 0;
  // ANTIALIASING_CONVERT of the file module (-1: the key left out).
  int antialiasingConvert = -1;
  // HORIZONTAL_CHECK of the file module (-1: left out).
  int horizontalCheck = -1;
};

// The strokes the fixture puts on a page.
std::vector<TrailContainer> fixtureStrokes(int page, int count);
// Gray pixels of a fixture layer (layer number 0..3) of a page size.
std::vector<unsigned char> fixtureLayerPixels(int layer, int width, int height, int seed);
// Run-length coded pixels (the layer bitmap codec).
std::string rle(const std::vector<unsigned char>& pixels);
// Writes the note and returns its bytes.
std::string buildFixtureNote(const std::string& path, const FixtureOptions& options);

// What the reader gives back of one page.
struct PageReadBack {
  int code = -1;  // 0 when everything below was read
  std::vector<std::vector<unsigned char>> layers;  // MAINLAYER, LAYER1..3 pixels (empty: no layer)
  std::vector<std::string> strokes;                // stroke records in page order
  std::vector<std::pair<std::string, std::string>> pageItems;
};
PageReadBack readPage(const std::string& path, int page, int width, int height);
// Appends a stored cover block (the u32 `length`, then `data`, so the two may
// disagree) to a note, with an index whose entry `key` names its site and a
// tail. False when the note cannot be read or written.
bool appendCoverBlock(const std::string& path, const std::string& key, uint32_t length, const std::string& data);
// The PAGEID of every page in page order; empty when the index cannot be read.
std::vector<std::string> pageIds(const std::string& path);
// The records of a stroke list, for comparing lists.
std::vector<std::string> strokeBytes(const std::vector<TrailContainer>& trails);

// ---- Crash cuts
// One stop of a durable write sequence: operation `op` (counted from 0) is
// cut; a write lets `bytes` of its bytes reach the file, any other kind does
// not happen. Every operation after it fails.
struct CutPoint {
  size_t op = 0;
  QvIoOp kind = QvIoOp::Write;
  size_t bytes = 0;
  // The second look at the same cut: what was written after the last sync
  // that happened is dropped too, as the cache of a disk may lose it.
  bool unsyncedDropped = false;
};
// Runs `operation` once uncut to learn its durable operations, then once per
// cut point on a fresh copy of `oldBytes` at `path`, and calls `check` after
// each (the seam is removed before `check`); the last cut point lies past
// every operation. Byte cuts are tried at every byte
// of writes up to 64 bytes and at 16 places spread over larger ones. Where the
// file the operation writes (`written`; empty: `path`) holds bytes written
// after its last completed sync, it is then cut to that length (to the old
// length, or to nothing for a new file, before any sync) and checked again.
// A file that replaced the one at that path after its last sync (a rewrite
// that moved the old file aside) counts as never synced. Old bytes that
// cannot be put at `path` (the file system refuses them, a full disk) end
// the run with a std::runtime_error that says so: no state is checked that
// the test could not make. Returns the number of file states checked.
size_t runCrashCuts(const std::string& path, const std::string& oldBytes, const std::function<void()>& operation,
                    const std::function<void(const CutPoint&)>& check, const std::string& written = "");

// A seam that fails exactly one operation (as a write error or a full disk
// would) and lets all others happen.
void failOneOperation(QvIoOp kind, int nth);

std::string fileBytes(const std::string& path);

// Runs `call` holding the file's FileLock, as the natives that call the
// writers hold it (the writers take none themselves).
template <typename Call>
auto underFileLock(const std::string& path, Call call) {
  FileLock lock(path);
  lock.lock();
  return call();
}

}  // namespace notetest
