// The sample note of the README command, and the realistic notes of the
// benchmarks: portrait pages of machine type 3 on lined paper, written with
// the engine's own writers. The sample page holds lines of handwriting in
// every pen the rasteriser has (the pressure pens in each draw version, the
// pencil, the speed pen, the brush and calligraphy pens, the marker pens),
// a title over its first line and a link around two words, drawn into the
// main layer by the engine's page redraw. Ink strokes are given in page
// pixels, so the renders can be checked against them.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"
#include "handwriting.h"

namespace sample {

constexpr int kMachineType = 3;
constexpr int kWidth = kPageWidth;
constexpr int kHeight = kPageHeight;

// The pens of the sample page's lines, top to bottom after the title line.
std::vector<Pen> samplePens();

// The strokes of the sample page in page order: the handwriting (page
// pixels), then the title's and the link's shadow strokes.
std::vector<TrailContainer> strokes();
// The rectangles (page pixels) of the sample page's title and link.
cv::Rect titleRect();
cv::Rect linkRect();

// A realistic page: `words` handwritten words of `points` samples in `pen`,
// and, with `titleAndLink`, a title over the first three words and a link
// around the 21st and 22nd, as their shadow strokes at the end.
std::vector<TrailContainer> realisticPage(int words, int points = 60, const Pen& pen = Pen(),
                                          bool titleAndLink = true);

// The main layer: the strokes drawn by the engine's page redraw (white
// paper, then every stroke of "MAINLAYER"); the strokes keep the outlines
// the drawing stored in them.
cv::Mat drawMainLayer(std::vector<TrailContainer>& trails);
// The lined template (8-bit gray at the page size): a gray rule under each
// line of writing.
cv::Mat ruledPaper();

struct NoteOptions {
  int pages = 1;
  // 0: every page is the sample page. Otherwise every page is a realistic
  // page of that many words of `points` samples in `pen`.
  int words = 0;
  int points = 60;
  Pen pen;
  // The title and link of each page, as strokes and as the note's title and
  // link modules (written with their pictures by the engine's title and
  // link writers).
  bool titlesAndLinks = true;
  // FILE_FEATURE's machine type: 3, or 4 for a note whose writes fsync.
  int machineType = kMachineType;
};

// Writes the note: `pages` pages of the same content. False when the file
// cannot be written.
bool writeSampleNote(const std::string& path, const NoteOptions& options = NoteOptions());

// The benchmarks' realistic note of `pages` pages (realisticPage(300) on
// every page, its title and link modules included) in INKNOTE_BENCH_DIR
// (default /tmp/inknote-bench), written on first use and kept for later
// runs; about 2.7 MB a page. Empty when it cannot be written.
std::string benchNote(int pages);

}  // namespace sample
