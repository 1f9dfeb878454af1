// The border walk of the contour finders: from a border's first pixel, the
// walk goes around the border as Suzuki and Abe's border following does
// (counterclockwise searches of each pixel's 3 x 3 neighbourhood), labels
// every pixel it passes in the label store and appends the border's points
// to the caller's point buffer. Takes the bordered packed image, a label
// store and the start; gives the labels and the range of the border's
// points. Here: the chain-code directions and the tables of the searches,
// each generated from its rule at compile time, and the interleaved rows the
// walk reads its windows from; the walk itself is compiled once per store in
// findContoursByBit_walk.cpp.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/types_c.h>

#include <cstdint>
#include <vector>

#include "findContoursByBit_bits.h"
#include "findContoursByBit_labels.h"

namespace cv {
namespace bitcontours {

// Everything here is inline or a template over the store and has hidden
// visibility: a copy the compiler keeps out of line is called directly
// rather than through the library's PLT, and each binary keeps its own.
#pragma GCC visibility push(hidden)

// The tables are inline constants: one copy in each binary, which the code
// reads at a fixed offset from itself (hidden, they are not read through the
// global offset table).

// Chain-code directions, in steps of 45 degrees counterclockwise from the
// right (y grows downward); the opposite of d is d ^ 4.
enum Direction : int { kRight, kUpRight, kUp, kUpLeft, kLeft, kDownLeft, kDown, kDownRight };
constexpr int kDirections = 8;
// The unit step of direction k: (cos 45k, -sin 45k) rounded.
inline constexpr int kCodeDx[kDirections] = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr int kCodeDy[kDirections] = {0, -1, -1, -1, 0, 1, 1, 1};

// A step in each direction as the change of a position packed as one word,
// y in the high half and x in the low (the coordinates are not negative):
// dy x 2^32 + dx.
struct PackedSteps {
  uint64_t d[kDirections];
  constexpr PackedSteps() : d() {
    for (int k = 0; k < kDirections; ++k)
      d[k] = static_cast<uint64_t>(static_cast<int64_t>(kCodeDy[k]) * (int64_t{1} << 32) + kCodeDx[k]);
  }
};
inline constexpr PackedSteps kPackedSteps;

// 3 x 3 windows: nine bits, 2^9 of them (PackedBits::window gives one).
constexpr unsigned kWindows = 512;

// Chain-code bits of a window (PackedBits::window: up << 6 | middle << 3 |
// down, left pixel in bit 2 of each row): bit k is set when the neighbour in
// direction k is ink, the neighbour (dx, dy) being window bit
// 3 (1 - dy) + 1 - dx.
struct NeighbourCodes {
  uint8_t code[kWindows];
  constexpr NeighbourCodes() : code() {
    for (unsigned i = 0; i < kWindows; ++i) {
      const unsigned up = i >> 6, mid = (i >> 3) & 7, down = i & 7;
      code[i] = static_cast<uint8_t>((mid & 1) | (up << 1) | ((mid & 4) << 2) | ((down & 4) << 3) |
                                     ((down & 2) << 5) | ((down & 1) << 7));
    }
  }
};
inline constexpr NeighbourCodes kNeighbourCodes;

// The chain-code bits of pixel b's neighbours (b as for PackedBits::window).
inline unsigned neighbourCodes(const PackedBits& bits, int64_t b) { return kNeighbourCodes.code[bits.window(b)]; }

// What the counterclockwise search around a pixel gives when no neighbour
// is ink: the search ends at direction index 15 of the doubled table of
// directions, that is kDownRight.
constexpr int kSearchEnd = kDownRight;

// The direction of the counterclockwise search around a pixel whose ink
// neighbours are `around` (chain-code bits), starting after direction
// `from`: the first ink neighbour, or kSearchEnd when none is.
struct TurnTable {
  uint8_t dir[kDirections][256];
  constexpr TurnTable() : dir() {
    for (int from = 0; from < kDirections; ++from) {
      for (unsigned around = 0; around < 256; ++around) {
        int d = kSearchEnd;
        for (int k = 1; k <= kDirections; ++k) {
          const int c = (from + k) & 7;
          if ((around >> c) & 1) {
            d = c;
            break;
          }
        }
        dir[from][around] = static_cast<uint8_t>(d);
      }
    }
  }
};
inline constexpr TurnTable kTurns;

// The kinds of border start, which index kFirstClockwise: a hole border
// starts at the ink pixel left of the paper the scan met, an outer border at
// the ink pixel the scan met after paper.
constexpr int kHoleBorder = 0;
constexpr int kOuterBorder = 1;
// Where the clockwise search of a start begins: at the paper the scan came
// from, left of an outer border's start and right of a hole border's.
constexpr int clockwiseStart(int kind) { return kind == kOuterBorder ? kLeft : kRight; }

// The first ink neighbour of a border's start pixel whose ink neighbours are
// `around`, in a clockwise search from clockwiseStart(kind), the start
// itself not first: by [kind][around]; the start when none is (a single
// pixel).
struct FirstClockwise {
  uint8_t dir[2][256];
  constexpr FirstClockwise() : dir() {
    for (int kind = kHoleBorder; kind <= kOuterBorder; ++kind) {
      const int start = clockwiseStart(kind);
      for (unsigned around = 0; around < 256; ++around) {
        int d = start;
        do {
          d = (d - 1) & 7;
        } while (((around >> d) & 1) == 0 && d != start);
        dir[kind][around] = static_cast<uint8_t>(d);
      }
    }
  }
};
inline constexpr FirstClockwise kFirstClockwise;

// kTurns applied to kNeighbourCodes: the direction of the search around a
// pixel from its window, so that a border step takes one lookup.
struct StepTable {
  uint8_t dir[kDirections][kWindows];
  constexpr StepTable() : dir() {
    for (int from = 0; from < kDirections; ++from)
      for (unsigned i = 0; i < kWindows; ++i) dir[from][i] = kTurns.dir[from][kNeighbourCodes.code[i]];
  }
};
inline constexpr StepTable kSteps;

// The walk keeps the three rows around its pixel interleaved (see
// InterleavedRows): its 3 x 3 neighbourhood is then one shift and mask, the
// bits of the left, middle and right pixel from bit 6, 3 and 0 down, each
// pixel's rows up, middle and down as bits 2, 1 and 0. This is the window
// of PackedBits::window with the 3 x 3 bits transposed.
constexpr unsigned transposedWindow(unsigned j) {
  unsigned i = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) i |= ((j >> (3 * a + b)) & 1u) << (3 * b + a);
  return i;
}

// A walk step's code: the direction of the step in bits 0-2 (kStepDirection)
// and two flags.
constexpr unsigned kStepDirection = 7;
// The step passes paper on the pixel's right (the direction lies in 1 .. the
// opposite of where the walk came from), so that the pixel is labelled as a
// right side.
constexpr unsigned kStepRight = 16;
// The direction changes: the pixel is a point of the contour. The flag is the
// size of a point, the advance of a point cursor that keeps it.
constexpr unsigned kStepTurn = sizeof(cv::Point);
static_assert(kStepTurn == 8, "the turn flag is bit 3, beside the direction");
// Every value of a step's code (5 bits), by which the walk reads a step's
// deltas without taking the direction out of the code.
constexpr unsigned kStepCodes = 32;

// The walk's step by the direction it last moved in (the search starts
// after the opposite one, where it came from), in a table of kDirections
// rows of kWindows steps (by interleaved window, see transposedWindow): the
// next direction and flags, the change of the walk's window shift (-3 dx)
// and the next step's table row, so that each is read from the table as it
// is.
struct WalkStep {
  uint16_t next;  // the table row of the next step: direction x kWindows
  uint8_t code;   // direction in bits 0-2, kStepTurn, kStepRight
  int8_t shift;   // the change of the window shift
};
struct WalkTable {
  WalkStep step[kDirections * kWindows];
  // kPackedSteps beside the steps, so that the walk reads both from one base,
  // by a step's whole code.
  uint64_t packed[kStepCodes];
  constexpr WalkTable() : step(), packed() {
    for (unsigned k = 0; k < kStepCodes; ++k) packed[k] = kPackedSteps.d[k & kStepDirection];
    for (int moved = 0; moved < kDirections; ++moved) {
      const int from = moved ^ 4;
      for (unsigned j = 0; j < kWindows; ++j) {
        const int d = kSteps.dir[from][transposedWindow(j)];
        unsigned v = static_cast<unsigned>(d);
        if (static_cast<unsigned>(d - 1) < static_cast<unsigned>(from)) v |= kStepRight;
        if (d != moved) v |= kStepTurn;
        WalkStep& e = step[moved * kWindows + j];
        e.next = static_cast<uint16_t>(d * kWindows);
        e.code = static_cast<uint8_t>(v);
        e.shift = static_cast<int8_t>(-3 * kCodeDx[d]);
      }
    }
  }
};
inline constexpr WalkTable kWalk;

// Bit i of a byte moved to bit 3 i, by byte.
struct SpreadBits {
  uint32_t of[256];
  constexpr SpreadBits() : of() {
    for (unsigned b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i) of[b] |= ((b >> i) & 1u) << (3 * i);
  }
};
inline constexpr SpreadBits kSpreadBits;

// The three rows around the walk's pixel, interleaved: the 16 pixels of a
// row from a byte, pixel k at bit 3 (15 - k), the row above shifted left by
// 2 and the pixel's own row by 1. The window of pixel 14 - s (s 0 to 13) is
// then bits 3 s to 3 s + 8 (see transposedWindow). A row is spread a byte at
// a time by kSpreadBits, off the walk's chain of dependent steps.
struct InterleavedRows {
  // Bit 0 of each of the 16 triples, and the masks of bits 0-1 and 1-2.
  static constexpr uint64_t kLow = 0x249249249249ull;
  static constexpr uint64_t kLowTwo = 3 * kLow, kHighTwo = 6 * kLow;
  // The largest shift: the window of pixel 1 of the 16; a shift past it
  // (or below 0) leaves the pixels kept.
  static constexpr int kLastShift = 3 * 13;

  // The 16 pixels of the row from byte q, pixel k at bit 3 (15 - k).
  static uint64_t spreadRow(const uchar* q) { return uint64_t{kSpreadBits.of[q[0]]} << 24 | kSpreadBits.of[q[1]]; }
  // The rows above and below q's row and q's own, from byte q.
  static uint64_t at(const uchar* q, int64_t rowBytes) {
    return spreadRow(q - rowBytes) << 2 | spreadRow(q) << 1 | spreadRow(q + rowBytes);
  }
  // The window of pixel 14 - shift / 3 (shift a multiple of 3, 0 to kLastShift).
  static unsigned window(uint64_t rows, int shift) { return static_cast<unsigned>(rows >> shift) & (kWindows - 1); }
  // The rows after a move up, given the spread row above the new top one,
  // and after a move down, given the spread row below the new bottom one.
  static uint64_t movedUp(uint64_t rows, uint64_t above) { return ((rows >> 1) & kLowTwo) | above << 2; }
  static uint64_t movedDown(uint64_t rows, uint64_t below) { return ((rows << 1) & kHighTwo) | below; }
};

// What a border walk reads and where it puts its points; the scanner holds
// it.
template <class Store>
struct BorderWalkState {
  Store store;
  int64_t rowPixels;  // 8 x the bordered image's row step
  // A step in each direction as the change of a pixel's label address, by a
  // walk step's whole code.
  int64_t labelSteps[kStepCodes];
  // The points of every contour, one after another (owned by the caller).
  std::vector<cv::Point>* points;
  size_t pointCount;  // points of the buffer in use
};

// The points of one border in the point buffer.
struct PointRange {
  int first, count;
};

// Label rows this far apart or more are fetched ahead of a walk moving up
// or down; nearer rows come with the cache lines the walk is reading.
constexpr int64_t kFarLabelRow = 2048;

// Follows the border from i0 (at pt, bordered-image coordinates; a hole
// border when isHole), labelling it with mark nbd and appending its points
// (every pixel with kEveryPixel, else where the direction changes) to the
// point buffer; gives their range. kFarRows: the store's label rows lie
// kFarLabelRow or more apart. The neighbour searches read the bits only: a
// pixel's value is non-zero exactly when its bit is set.
template <class Store, bool kEveryPixel, bool kFarRows>
PointRange fetchContour(BorderWalkState<Store>* s, PixelPos i0, CvPoint pt, bool isHole, int nbd);

#pragma GCC visibility pop

}  // namespace bitcontours
}  // namespace cv
