// Discs wider than the ring tables, set whole into a packed target by the
// rule the tables follow. Takes a disc's width (sub-pixels) and its centres;
// gives its rows as spans of bits, and sets them (with the pencil's grain,
// only where it passes), writing of a disc one pixel from the last only what
// it adds.
#pragma once

#include <utility>
#include <vector>

#include "pencilgrain.h"
#include "draw_line/cimage.h"

namespace drawline_detail {

// Discs wider than the ring tables (ring 202), row by row, cut by the rule
// the tables follow: disc k holds the bits whose centres lie within k / 2 of
// its centre, which is a bit's centre for an odd k and the corner to that
// bit's lower right for an even one. Each row is one span of bits.
struct WideDisc {
  int top = 0;                            // dy of rows[0]
  std::vector<std::pair<int, int>> rows;  // dx of each row's first and last bit
};

// The rows of disc k.
WideDisc wideDisc(int k);

// A wide disc around (cx, cy) set as bits of a packed target (the pencil's
// grain as stampPackedRings takes it; bits past the target left out). The
// stroke's discs are set whole, not as rims: a rim of a few bits leaves rows
// of so wide a disc that no later rim crosses. When `previous`, the disc
// around (px, py) is set already and only what this one adds is written.
void stampWideDisc(CIMAGE* packed, const WideDisc& d, int cx, int cy, bool previous, int px, int py,
                   const GrainRuns* grain);

}  // namespace drawline_detail
