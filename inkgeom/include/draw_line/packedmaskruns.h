// The runs of a packed mask (a pen-tip disc in the packed render image's
// layout): takes a mask, gives the set bits of each of its rows as one run
// [begin, end) of bit columns, with what the stampers need beside them (the
// runs padded to groups of eight rows, each row as a word at every bit
// phase, the slots of four-place unions a path fills in). Also whether one
// mask's runs at a place are covered by two others' (stamping it adds
// nothing).
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// The set bits of a packed mask as runs of bit columns [begin, end) counted
// from the mask's first byte, at most one a row. Taken from a mask once and
// kept beside it: `source` is the mask's data it was taken from.
struct PackedMaskRuns {
  const uint8_t* source = nullptr;
  int maskRows = 0;
  int maskCols = 0;
  // False when a row of the mask holds more than one run; such a mask is
  // stamped row by row with orPackedRows.
  bool single = false;
  // Mask rows first .. first + begin.size() - 1 hold bits; an empty row has
  // begin == end.
  int first = 0;
  std::vector<int16_t> begin, end;
  // True when no row between the first and the last is empty.
  bool gapless = false;
  // Gapless, and the runs of any two neighbouring rows still touch when one
  // of them moves by a bit.
  bool linked = false;
  // begin and end padded to whole groups of eight rows with runs that can
  // widen nothing (begin INT16_MAX, end INT16_MIN).
  std::vector<int16_t> paddedBegin, paddedEnd;
  // The union of the runs at four consecutive places of a path, each a bit
  // and a row at most from the one before: one slot a shape of the three
  // steps, built when a path first takes it (see PackedRunUnion::addPath).
  // A slot holds quadGroups groups of eight begins, then as many ends, from
  // the row quadTop[shape] (0 or less) rows off the first place's row,
  // counted from its bit; rows past the union hold runs that widen nothing.
  // Built by the thread that stamps with the mask (a context's own masks).
  mutable std::vector<int16_t> quadSlot;  // slot of a shape, -1 while unbuilt
  mutable std::vector<int8_t> quadTop;
  mutable std::vector<int16_t> quadRuns;
  int quadGroups = 0;
  // The rows of a place as words, by the phase ph of its bit column (0..7),
  // at [ph * n + i] for row i of the n = begin.size() rows: the row's first
  // byte counted from the place's byte, rowByte (an empty row takes a row's
  // byte and sets nothing), and its run's eight bytes from there in memory
  // order, rowWord. rowReach[ph]: the bytes the words reach from the place's
  // byte, -1 when a run does not fit one word.
  std::vector<int16_t> rowByte;
  std::vector<uint64_t> rowWord;
  int rowReach[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
// The runs of the first `bytes` bytes of each row of a CV_8UC1 mask.
PackedMaskRuns packedMaskRuns(const cv::Mat& mask, int bytes);
// Whether every set bit of the runs `inner`, whose mask's first byte lands at
// bit column x of row y, is also set by the runs a or b landing at (ax, ay)
// and (bx, by): stamping inner after them adds nothing. Masks of one run a
// row (`single`) only; false for any other.
bool maskRunsCovered(const PackedMaskRuns& inner, int x, int y, const PackedMaskRuns& a, int ax, int ay,
                     const PackedMaskRuns& b, int bx, int by);
