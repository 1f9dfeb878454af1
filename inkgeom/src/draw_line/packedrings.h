// The pen rings as packed rows: rings k0 .. k1 of the pen-tip tables laid out
// as rows of bytes of a packed target (one bit a sub-pixel), for each of the
// eight bit columns a disc's centre can take, with the unions of the discs
// that the packed stamps OR at once: a run of points down one column, two
// points a column apart, four points of a digital line. Takes a ring range;
// gives its tables, built on first use and kept per thread (a bounded
// cache), and how far rings reach from their centre.
#pragma once

#include <cstddef>
#include <vector>

namespace drawline_detail {

// The bit columns of a packed byte: the phases (cx & 7) a disc's centre takes.
constexpr int kPhases = 8;

// The longest run of points a row apart in one column stamped as one swept disc.
constexpr int kSweptRows = 8;

// The pair unions: a point and the next one a column to its right and dy
// rows from it (-1, 0 or 1), indexed by dy + 1.
enum PairStep : int { kPairUp = 0, kPairLevel = 1, kPairDown = 2, kPairSteps = 3 };
constexpr int pairIndex(int dy) { return dy + 1; }

// The chain unions: four points of a digital line, each a step along its
// major axis from the last, taken in the rising order along it.
// The axis: kChainAlongX, point j (0 .. 3) at column j and row a_j, the
// points a column apart; kChainAlongY, at column a_j and row j, a row apart.
enum ChainAxis : int { kChainAlongX = 0, kChainAlongY = 1, kChainAxes = 2 };
// The steps across the axis, d_j = a_j - a_(j-1) for j = 1 .. 3, each -1, 0
// or 1, code the chain: c = (d_1 + 1) + 3 (d_2 + 1) + 9 (d_3 + 1), 27 codes.
constexpr int kChainCodes = 27;
constexpr int chainCode(int d1, int d2, int d3) { return (d1 + 1) + 3 * (d2 + 1) + 9 * (d3 + 1); }
// The step d_j (j = 1 .. 3) of code c.
constexpr int chainStep(int c, int j) { return (j == 1 ? c : j == 2 ? c / 3 : c / 9) % 3 - 1; }
// No step across the axis: four points on one row or, along y, in one
// column, which the swept unions take instead (no chain table).
constexpr int kChainStraight = chainCode(0, 0, 0);
static_assert(chainStep(kChainStraight, 1) == 0 && chainStep(kChainStraight, 2) == 0 &&
                  chainStep(kChainStraight, 3) == 0 && chainStep(chainCode(-1, 0, 1), 3) == 1,
              "the chain code and its steps");

// Rings k0 .. k1 (ring indices) as rows of bytes of a packed target, for
// each of the eight sub-byte columns (cx & 7) a centre can take: a stamp is
// then one OR of a few bytes a row instead of a write a bit.
struct PackedRings {
  int k0 = 0, k1 = 0;
  int dxMin = 0, dxMax = 0, dyMin = 0, dyMax = 0;  // the rings' extent around the centre
  int rows = 0;
  int reach = 0;  // the largest |dx| or |dy|
  struct Phase {
    int first = 0;   // first byte, counted from the centre's byte
    int bytes = 0;   // bytes of a row that hold ink
    int stride = 0;  // bytes kept a row: `bytes` rounded up to whole 8-byte words
    std::vector<unsigned char> data;  // rows x stride
    // One-word rows only: swept[k] the union of the rows and the rows moved
    // down by 1 .. k - 1 (rows + k - 1 rows), the discs of k points a row
    // apart in one column; k from 2 to kSweptRows.
    std::vector<unsigned char> swept[kSweptRows + 1];
    // One-word rows only: pair[pairIndex(dy)] the union of the disc and the
    // disc of the point at (+1, dy), from the upper point's row (rows + |dy|
    // rows, and a zero row for dy 0); empty where that union leaves the
    // word.
    std::vector<unsigned char> pair[kPairSteps];
    // One-word rows only: chain[axis][c] the union of the discs of the four
    // points of the chain of code c along the axis, from this phase's
    // column. Counted from the points' top row and left column (rows + 3
    // rows, zero past the rows they span); empty where the union leaves the
    // word or the steps change sign, and for four points in one column
    // (chain[kChainAlongY][kChainStraight]), which the swept unions take.
    std::vector<unsigned char> chain[kChainAxes][kChainCodes];
  } phase[kPhases];
};

// The tables of rings k0 .. k1, built from the ring tables.
PackedRings buildPackedRings(int k0, int k1);

// The most ring ranges a thread keeps built. A stroke keeps to one or two
// ranges per outer ring and a page to a few widths (a speed-pen stroke
// widens through one range a width: about 50 at the widest), so the cache
// holds what a page draws; past the bound the range used least recently is
// dropped. A range's tables take at most about 160 KiB (the one-word rows of
// rings up to about 54 sub-pixels wide), some 10 MiB at the bound.
constexpr size_t kPackedRingsBound = 64;

// buildPackedRings(k0, k1) of ring indices, from this thread's cache; the
// reference holds until kPackedRingsBound other ranges have been built
// since it was last asked for.
const PackedRings& packedRings(int k0, int k1);

// The ring ranges this thread's cache holds (at most kPackedRingsBound).
size_t packedRingsCached();

// The largest |dx| or |dy| of rings 0 .. k.
int ringReach(int k);

}  // namespace drawline_detail
