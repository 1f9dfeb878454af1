// Writes the sample note of the README command:
//   make_sample_note OUT.note [PAGES [STROKES [POINTS]]]
// With STROKES, every page holds that many handwritten words (one stroke
// each) of POINTS samples (60 unless given) instead of the sample page; 300
// words of 60 samples is a realistic page. Every page has a title and a link.
#include <cstdio>
#include <cstdlib>

#include "sample_note.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: make_sample_note OUT.note [PAGES [STROKES [POINTS]]]\n");
    return 2;
  }
  const int pages = argc > 2 ? std::atoi(argv[2]) : 1;
  const int strokes = argc > 3 ? std::atoi(argv[3]) : 0;
  const int points = argc > 4 ? std::atoi(argv[4]) : 60;
  if (pages < 1 || strokes < 0 || points < 2) {
    std::fprintf(stderr, "make_sample_note: PAGES at least 1, STROKES not negative, POINTS at least 2\n");
    return 2;
  }
  sample::NoteOptions options;
  options.pages = pages;
  options.words = strokes;
  options.points = points;
  if (!sample::writeSampleNote(argv[1], options)) {
    std::fprintf(stderr, "make_sample_note: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
