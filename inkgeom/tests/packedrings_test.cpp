#include "../src/draw_line/packedrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "draw_line/pentiptables.h"

using namespace drawline_detail;

namespace {

// Rows of one 8-byte word as a table holds them, set bit by bit: column 0
// is the most significant bit of the first byte. A bit outside the word
// marks the union as not fitting.
struct WordRows {
  explicit WordRows(int rows) : rows(rows), bytes(static_cast<size_t>(rows) * 8, 0) {}
  void set(int column, int row) {
    if (column < 0 || column >= 64 || row < 0 || row >= rows) {
      fits = false;
      return;
    }
    bytes[static_cast<size_t>(row) * 8 + column / 8] |= static_cast<unsigned char>(128 >> (column % 8));
  }
  int rows;
  std::vector<unsigned char> bytes;
  bool fits = true;
};

// The union of the discs of rings k0 .. k1 around the points, a point (x, y)
// counted in bits from a centre at the phase's column and in rows from the
// union's top, laid out as the phase's tables are: from its first byte and
// the rings' top row, `rows` rows.
WordRows discUnion(const PackedRings& r, int phase, const std::vector<std::pair<int, int>>& points, int rows) {
  WordRows out(rows);
  const int first = r.phase[phase].first;
  for (int k = r.k0; k <= r.k1; ++k)
    for (int i = 0; i < circleLens[k]; ++i)
      for (const auto& [x, y] : points) out.set(phase + x + circles[k][i][0] - 8 * first, circles[k][i][1] - r.dyMin + y);
  return out;
}

// The table a union gives: its rows where it fits in the word, else none.
std::vector<unsigned char> tableOf(const WordRows& u) { return u.fits ? u.bytes : std::vector<unsigned char>(); }

// Ring ranges of the packed stamps: rims and whole discs of every width up
// to 60 sub-pixels, whose rows take one word in every phase for the narrow
// ones, in some or none for the wider.
std::vector<std::pair<int, int>> ringRanges() {
  std::vector<std::pair<int, int>> out;
  for (int k1 = 0; k1 <= 60; ++k1)
    for (int k0 : {1, std::max(k1, 4) - 3, std::max(k1, 2) - 2, k1}) {
      const std::pair<int, int> range(k0, k1);
      if (std::find(out.begin(), out.end(), range) == out.end()) out.push_back(range);
    }
  return out;
}

bool sameRings(const PackedRings& a, const PackedRings& b) {
  if (a.k0 != b.k0 || a.k1 != b.k1 || a.dxMin != b.dxMin || a.dxMax != b.dxMax || a.dyMin != b.dyMin ||
      a.dyMax != b.dyMax || a.rows != b.rows || a.reach != b.reach)
    return false;
  for (int p = 0; p < kPhases; ++p) {
    const PackedRings::Phase &x = a.phase[p], &y = b.phase[p];
    if (x.first != y.first || x.bytes != y.bytes || x.stride != y.stride || x.data != y.data) return false;
    for (int k = 0; k <= kSweptRows; ++k)
      if (x.swept[k] != y.swept[k]) return false;
    for (int d = 0; d < kPairSteps; ++d)
      if (x.pair[d] != y.pair[d]) return false;
    for (int axis = 0; axis < kChainAxes; ++axis)
      for (int c = 0; c < kChainCodes; ++c)
        if (x.chain[axis][c] != y.chain[axis][c]) return false;
  }
  return true;
}

}  // namespace

// The chain code is the steps across the axis in base 3, each step plus 1
// a digit, the first step the lowest; four points with no step across are
// code 13.
TEST(PackedRingsCodes, ChainCodesAreTheStepsInBaseThree) {
  int expected = 0;
  for (int d3 = -1; d3 <= 1; ++d3)
    for (int d2 = -1; d2 <= 1; ++d2)
      for (int d1 = -1; d1 <= 1; ++d1, ++expected) {
        const int c = chainCode(d1, d2, d3);
        ASSERT_EQ(c, expected) << d1 << " " << d2 << " " << d3;
        EXPECT_EQ(chainStep(c, 1), d1);
        EXPECT_EQ(chainStep(c, 2), d2);
        EXPECT_EQ(chainStep(c, 3), d3);
      }
  EXPECT_EQ(expected, kChainCodes);
  EXPECT_EQ(kChainStraight, 13);
  for (int dy = -1; dy <= 1; ++dy) EXPECT_EQ(pairIndex(dy), dy == -1 ? kPairUp : dy == 0 ? kPairLevel : kPairDown);
}

// Every table of one-word rows holds the union its name gives, set disc by
// disc from the ring tables: a phase's disc, the swept discs of 2 .. 8
// points down one column, the pairs of a point and the next a column right
// and -1, 0 or 1 rows down, and the chains of four points of a line along
// either axis for every code whose steps keep one sign (none for the others
// and for four in one column); a union that leaves the word has no table.
TEST(PackedRingsTables, HoldTheUnionsTheirNamesGive) {
  int oneWord = 0, chains = 0, leaving = 0;
  for (const auto& [k0, k1] : ringRanges()) {
    const PackedRings r = buildPackedRings(k0, k1);
    SCOPED_TRACE(testing::Message() << "rings " << k0 << ".." << k1);
    if (r.rows == 0) continue;
    for (int phase = 0; phase < kPhases; ++phase) {
      const PackedRings::Phase& p = r.phase[phase];
      SCOPED_TRACE(testing::Message() << "phase " << phase);
      if (p.stride != 8) {
        for (int axis = 0; axis < kChainAxes; ++axis)
          for (int c = 0; c < kChainCodes; ++c) ASSERT_TRUE(p.chain[axis][c].empty());
        continue;
      }
      ++oneWord;
      ASSERT_EQ(p.data, tableOf(discUnion(r, phase, {{0, 0}}, r.rows)));
      for (int k = 2; k <= kSweptRows; ++k) {
        std::vector<std::pair<int, int>> column;
        for (int j = 0; j < k; ++j) column.emplace_back(0, j);
        ASSERT_EQ(p.swept[k], tableOf(discUnion(r, phase, column, r.rows + k - 1))) << "swept " << k;
      }
      for (int dy = -1; dy <= 1; ++dy) {
        // From the upper point's row, a zero row below for dy 0.
        const std::vector<std::pair<int, int>> pair{{0, std::max(-dy, 0)}, {1, std::max(dy, 0)}};
        ASSERT_EQ(p.pair[pairIndex(dy)], tableOf(discUnion(r, phase, pair, r.rows + 1))) << "pair " << dy;
      }
      for (int d3 = -1; d3 <= 1; ++d3)
        for (int d2 = -1; d2 <= 1; ++d2)
          for (int d1 = -1; d1 <= 1; ++d1) {
            const int c = chainCode(d1, d2, d3);
            const bool oneSign = std::min({d1, d2, d3}) >= 0 || std::max({d1, d2, d3}) <= 0;
            const int a[4] = {0, d1, d1 + d2, d1 + d2 + d3};
            const int low = std::min(a[0], a[3]);
            for (int axis = 0; axis < kChainAxes; ++axis) {
              SCOPED_TRACE(testing::Message() << "axis " << axis << " steps " << d1 << " " << d2 << " " << d3);
              const std::vector<unsigned char>& table = p.chain[axis][c];
              if (!oneSign || (axis == kChainAlongY && c == kChainStraight)) {
                ASSERT_TRUE(table.empty());
                continue;
              }
              std::vector<std::pair<int, int>> points;
              for (int j = 0; j < 4; ++j)
                points.push_back(axis == kChainAlongX ? std::make_pair(j, a[j] - low) : std::make_pair(a[j] - low, j));
              const WordRows u = discUnion(r, phase, points, r.rows + 3);
              ASSERT_EQ(table, tableOf(u));
              chains += u.fits;
              leaving += !u.fits;
            }
          }
    }
  }
  // Most unions fit in the word; those of the wider ranges leave it.
  EXPECT_GT(oneWord, 1500);
  EXPECT_GT(chains, 40000);
  EXPECT_GT(leaving, 1000);
}

// Asking for every ring range a thread may draw (every outer ring, rims and
// whole discs) keeps the cache within its bound; a range dropped and asked
// for again is built as it was, a range asked for since the last
// kPackedRingsBound - 1 others stays where it is.
TEST(PackedRingsCache, KeepsItsBoundAndGivesWhatItBuilds) {
  const PackedRings* kept = &packedRings(1, 12);
  int asked = 0;
  for (int k1 = 0; k1 < CIRCLE_RING_COUNT; ++k1)
    for (int k0 : {1, std::max(k1, 4) - 3}) {
      const PackedRings& r = packedRings(k0, k1);
      ++asked;
      ASSERT_LE(packedRingsCached(), kPackedRingsBound);
      ASSERT_EQ(r.k0, k0);
      ASSERT_EQ(r.k1, k1);
      // Asked for again now and then: never dropped.
      if (asked % 8 == 0) {
        ASSERT_EQ(&packedRings(1, 12), kept);
      }
    }
  EXPECT_EQ(packedRingsCached(), kPackedRingsBound);
  // The first ranges were dropped long ago: built again alike.
  for (int k1 : {0, 3, 7, 20, 40})
    for (int k0 : {1, std::max(k1, 4) - 3}) EXPECT_TRUE(sameRings(packedRings(k0, k1), buildPackedRings(k0, k1)));
  EXPECT_EQ(&packedRings(1, 12), kept);
  EXPECT_TRUE(sameRings(*kept, buildPackedRings(1, 12)));
  EXPECT_EQ(packedRingsCached(), kPackedRingsBound);
}
