// The path gathering of the run union (PackedRunUnion::addPath): takes a
// mask's runs and the places of a path (a stroke's dots, each mostly a bit
// and a row from the one before), cuts the path into pieces whose places
// follow one another without their rows turning back, and gives each
// piece's rows one run each: from the leftmost start to the rightmost end of
// the runs of its places there. Four places at a time are taken by the shape
// of their three steps, whose union of runs the mask keeps a slot of.
// Templates over the view of the places, inlined into the union's loop.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "draw_line/packedmaskruns.h"
#include "draw_line/packedrununion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Internal to the library: bound within it, not exported.
#pragma GCC visibility push(hidden)

// The step from one place of a path to the next, dx and dy each -1, 0 or 1,
// as one code 0..8: (dx + 1) * 3 + dy + 1.
constexpr int kStepCodes = 9;
constexpr int stepCode(int dx, int dy) { return (dx + 1) * 3 + dy + 1; }
constexpr int stepDx(int code) { return code / 3 - 1; }
constexpr int stepDy(int code) { return code % 3 - 1; }

// The shape of four consecutive places: their three step codes as base-9
// digits, the first step the most significant. A mask keeps a quad slot per
// shape it meets (PackedMaskRuns::quadSlot).
constexpr int kQuadShapes = kStepCodes * kStepCodes * kStepCodes;
constexpr int quadShapeOf(int first, int second, int third) {
  return (first * kStepCodes + second) * kStepCodes + third;
}
// Step i (0..2) of a shape.
constexpr int quadStep(int shape, int i) {
  return (shape / (i == 0 ? kStepCodes * kStepCodes : i == 1 ? kStepCodes : 1)) % kStepCodes;
}

// A path's places as the union reads them: a list of places, or of dots
// with the move from a dot to its mask's place. `at(i)` is place i,
// `from(i)` the view from place i on; `four(e, steps, places)` gives the
// steps into places e .. e + 3 and the places as 16-bit lanes x, y, x, y
// (saturated: large steps stay large, negative places negative).
struct PlaceList {
  // Lists of places come from stamps every few dots as well.
  static constexpr bool kApart = true;
  const RunPlace* p;
  RunPlace at(int i) const { return p[i]; }
  PlaceList from(int i) const { return PlaceList{p + i}; }
#if defined(__SSE2__)
  void four(int e, __m128i& steps, __m128i& places) const {
    static_assert(sizeof(RunPlace) == 8, "places are read as pairs of words");
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e + 2));
    const __m128i da = _mm_sub_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e - 1)));
    const __m128i db = _mm_sub_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e + 1)));
    steps = _mm_packs_epi32(da, db);
    places = _mm_packs_epi32(a, b);
  }
#endif
};

struct DotList {
  // Dots follow one another.
  static constexpr bool kApart = false;
  const kelvoPoint* d;
  int shift, offsetY;
#if defined(__SSE2__)
  // The move in 16-bit lanes x, y, x, y, held to 16 bits: the sums saturate
  // as the places' packing does.
  __m128i move;
#endif
  DotList(const kelvoPoint* dots, int x, int y) : d(dots), shift(x), offsetY(y) {
#if defined(__SSE2__)
    const int16_t x16 = static_cast<int16_t>(std::clamp(x, INT16_MIN, INT16_MAX));
    const int16_t y16 = static_cast<int16_t>(std::clamp(y, INT16_MIN, INT16_MAX));
    move = _mm_setr_epi16(x16, y16, x16, y16, x16, y16, x16, y16);
#endif
  }
  RunPlace at(int i) const { return RunPlace{d[i].x + shift, d[i].y + offsetY}; }
  DotList from(int i) const {
    DotList v = *this;
    v.d += i;
    return v;
  }
#if defined(__SSE2__)
  void four(int e, __m128i& steps, __m128i& places) const {
    static_assert(sizeof(kelvoPoint) == 4, "dots are read as words");
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + e));
    steps = _mm_subs_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + e - 1)));
    places = _mm_adds_epi16(a, move);
  }
#endif
};

#if defined(__SSE2__)
// Byte masks of the row lanes of steps and places held as x, y pairs: the odd
// 16-bit lanes in a _mm_movemask_epi8 of a comparison, and the odd bytes of
// two such comparisons packed to 8 bits.
constexpr int kRowLanes = 0xCCCC;
constexpr int kRowBytes = 0xAAAA;
#endif

// The end of the piece of a path that starts at place k: places k .. end - 1
// each a bit and a row at most from the one before, at bit column 0 or more,
// their rows never turning back (all steps down, or all up, besides steps
// along a row). Only a linked mask makes pieces of more than one place; of
// places that often lie apart (View::kApart) one followed by a place farther
// away stands alone. stepCodes[i] gets the step into place i for the
// piece's places after its first (and the places looked at past its end).
template <typename View>
[[gnu::always_inline]] inline int pathPieceEnd(const PackedMaskRuns& runs, const View places, int k, int count,
                                               int32_t* __restrict stepCodes) {
  int e = k + 1, turn = 0;
  auto follows = [](const RunPlace& a, const RunPlace& b) {
    return static_cast<unsigned>(b.bitX - a.bitX + 1) <= 2u && static_cast<unsigned>(b.row - a.row + 1) <= 2u &&
           b.bitX >= 0;
  };
  if (!runs.linked || places.at(k).bitX < 0 || (View::kApart && !(e < count && follows(places.at(k), places.at(e)))))
    return e;
#if defined(__SSE2__)
  // Four places at a time while all four go on the piece, eight at a time
  // after four did (a piece of one place, as a dash's, tries four only); the
  // place that ends it is found one at a time.
  const __m128i two = _mm_set1_epi16(2), one = _mm_set1_epi16(1), minusOne = _mm_set1_epi16(-1);
  // The step codes of four steps: dx * 3 + dy + 4.
  const __m128i codeWeights = _mm_setr_epi16(3, 1, 3, 1, 3, 1, 3, 1), codeOffset = _mm_set1_epi32(4);
  while (e + 4 <= count) {
    // Steps of a bit and a row at most (step + 1 is 0, 1 or 2), columns
    // 0 or more (and rows 0 or more: four places with a row above the
    // image are only taken one at a time).
    __m128i steps, at;
    places.four(e, steps, at);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stepCodes + e),
                     _mm_add_epi32(_mm_madd_epi16(steps, codeWeights), codeOffset));
    const __m128i far = _mm_or_si128(_mm_subs_epu16(_mm_add_epi16(steps, one), two), _mm_srai_epi16(at, 15));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(far, _mm_setzero_si128())) != 0xFFFF) break;
    // The rows' steps down and up.
    const int downs = _mm_movemask_epi8(_mm_cmpeq_epi16(steps, one)) & kRowLanes;
    const int ups = _mm_movemask_epi8(_mm_cmpeq_epi16(steps, minusOne)) & kRowLanes;
    if ((downs != 0 && (ups != 0 || turn < 0)) || (ups != 0 && turn > 0)) break;
    turn = downs != 0 ? 1 : ups != 0 ? -1 : turn;
    e += 4;
    // The same eight at a time; the rows' steps are odd bytes once packed.
    while (e + 8 <= count) {
      __m128i steps2, at2;
      places.four(e, steps, at);
      places.four(e + 4, steps2, at2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(stepCodes + e),
                       _mm_add_epi32(_mm_madd_epi16(steps, codeWeights), codeOffset));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(stepCodes + e + 4),
                       _mm_add_epi32(_mm_madd_epi16(steps2, codeWeights), codeOffset));
      const __m128i far8 =
          _mm_or_si128(_mm_or_si128(_mm_subs_epu16(_mm_add_epi16(steps, one), two), _mm_srai_epi16(at, 15)),
                       _mm_or_si128(_mm_subs_epu16(_mm_add_epi16(steps2, one), two), _mm_srai_epi16(at2, 15)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(far8, _mm_setzero_si128())) != 0xFFFF) break;
      const int downs8 =
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(steps, one), _mm_cmpeq_epi16(steps2, one))) & kRowBytes;
      const int ups8 =
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(steps, minusOne), _mm_cmpeq_epi16(steps2, minusOne))) &
          kRowBytes;
      if ((downs8 != 0 && (ups8 != 0 || turn < 0)) || (ups8 != 0 && turn > 0)) break;
      turn = downs8 != 0 ? 1 : ups8 != 0 ? -1 : turn;
      e += 8;
    }
  }
#endif
  for (RunPlace last = places.at(e - 1); e < count; ++e) {
    const RunPlace next = places.at(e);
    const int dy = next.row - last.row;
    stepCodes[e] = stepCode(next.bitX - last.bitX, dy);
    if (static_cast<unsigned>(next.bitX - last.bitX + 1) > 2u || static_cast<unsigned>(dy + 1) > 2u ||
        (dy != 0 && dy == -turn) || next.bitX < 0)
      break;
    turn = dy != 0 ? dy : turn;
    last = next;
  }
  return e;
}

#if defined(__SSE2__)

// The shape of the four places from p.
inline int quadShape(const RunPlace* p) {
  auto step = [](const RunPlace& a, const RunPlace& b) { return stepCode(b.bitX - a.bitX, b.row - a.row); };
  return quadShapeOf(step(p[0], p[1]), step(p[1], p[2]), step(p[2], p[3]));
}

// Builds the mask's quad slot of `shape` from its runs and returns it.
int buildQuad(const PackedMaskRuns& runs, int shape);

// rowBegin, rowEnd <- min(rowBegin, runBegin + x), max(rowEnd, runEnd + x)
// over `groups` groups of eight rows (saturating: runs that widen nothing
// stay so for an x of 0 or more).
[[gnu::always_inline]] inline void widenRows(const int16_t* __restrict runBegin, const int16_t* __restrict runEnd,
                                             int groups, __m128i x, int16_t* __restrict rowBegin,
                                             int16_t* __restrict rowEnd) {
#pragma GCC unroll 5
  for (int g = 0; g < groups; ++g) {
    __m128i* pb = reinterpret_cast<__m128i*>(rowBegin + 8 * g);
    __m128i* pe = reinterpret_cast<__m128i*>(rowEnd + 8 * g);
    const __m128i a = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(runBegin + 8 * g)), x);
    const __m128i z = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(runEnd + 8 * g)), x);
    _mm_storeu_si128(pb, _mm_min_epi16(_mm_loadu_si128(pb), a));
    _mm_storeu_si128(pe, _mm_max_epi16(_mm_loadu_si128(pe), z));
  }
}

// Widens the runs of a piece's rows (pieceBegin, pieceEnd from row minRow)
// by the runs at each of its `count` places: four places at a time by the
// quad slot of their shape (kQuadGroups: the mask's quadGroups when it is
// known here, else 0 and read from the mask), a last place alone by the
// mask's padded runs. stepCodes[i]: the step into place i (i from 1).
template <int kQuadGroups, typename View>
void gatherPath(const PackedMaskRuns& runs, const View places, const int32_t* stepCodes, int count, int minRow,
                int16_t* __restrict pieceBegin, int16_t* __restrict pieceEnd) {
  const int quadGroups = kQuadGroups > 0 ? kQuadGroups : runs.quadGroups;
  const int16_t* quadRuns = runs.quadRuns.data();
  const int16_t* quadSlot = runs.quadSlot.empty() ? nullptr : runs.quadSlot.data();
  // The four places from p, of the shape given.
  auto gatherFour = [&](const RunPlace p, int shape) {
    int slot = quadSlot != nullptr ? quadSlot[shape] : -1;
    if (slot < 0) {
      slot = buildQuad(runs, shape);
      quadRuns = runs.quadRuns.data();
      quadSlot = runs.quadSlot.data();
    }
    const int16_t* __restrict quadBegin = quadRuns + static_cast<size_t>(slot) * 16 * quadGroups;
    const int16_t* __restrict quadEnd = quadBegin + 8 * quadGroups;
    const __m128i x = _mm_set1_epi16(static_cast<int16_t>(p.bitX));
    const int at = p.row + runs.quadTop[shape] - minRow;
    widenRows(quadBegin, quadEnd, quadGroups, x, pieceBegin + at, pieceEnd + at);
  };
  int j = 0;
  for (; j + 4 <= count; j += 4)
    gatherFour(places.at(j), quadShapeOf(stepCodes[j + 1], stepCodes[j + 2], stepCodes[j + 3]));
  if (count - j >= 2) {
    // Two or three places left: as four, the last repeated (a place taken
    // twice adds nothing).
    const RunPlace last = places.at(count - 1);
    const RunPlace quad[4] = {places.at(j), places.at(j + 1), j + 2 < count ? places.at(j + 2) : last, last};
    gatherFour(quad[0], quadShape(quad));
  } else if (j < count) {
    const RunPlace p = places.at(j);
    const __m128i x = _mm_set1_epi16(static_cast<int16_t>(p.bitX));
    const int groups = static_cast<int>(runs.paddedBegin.size() / 8);
    widenRows(runs.paddedBegin.data(), runs.paddedEnd.data(), groups, x, pieceBegin + (p.row - minRow),
              pieceEnd + (p.row - minRow));
  }
}

// The loops of gatherPath by the mask's quadGroups: the common disc sizes
// take a loop unrolled for their count of groups, any other count the loop
// that reads it. Groups hold the mask's rows and three more, (rows + 10) / 8.
enum GatherLoop : int {
  kGatherAnyGroups = 0,  // read at run time: masks of more than 37 rows
  kGatherOneGroup,       // masks of up to 5 rows
  kGatherTwoGroups,      // up to 13
  kGatherThreeGroups,    // up to 21
  kGatherFourGroups,     // up to 29
  kGatherFiveGroups,     // up to 37
  kGatherLoops
};
inline GatherLoop gatherLoopFor(int quadGroups) {
  return quadGroups <= kGatherFiveGroups ? static_cast<GatherLoop>(quadGroups) : kGatherAnyGroups;
}

#endif

// The runs of the `rows` rows of a piece of `count` places (from minRow;
// each a bit and a row at most from the one before, stepCodes[i] the step
// into place i) into pieceBegin and pieceEnd, which hold room for 16 rows
// more: rows without a run get begin INT16_MAX and end INT16_MIN.
template <typename View>
[[gnu::always_inline]] inline void gatherPiece(const PackedMaskRuns& runs, const View places,
                                               const int32_t* stepCodes, int count, int minRow, int rows,
                                               int16_t* __restrict pieceBegin, int16_t* __restrict pieceEnd) {
#if defined(__SSE2__)
  const __m128i none = _mm_set1_epi16(INT16_MAX), noEnd = _mm_set1_epi16(INT16_MIN);
  for (int i = 0; i < rows; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pieceBegin + i), none);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pieceEnd + i), noEnd);
  }
  // Whole groups of eight rows: the padding rows' runs (moved by a bitX of
  // 0 or more, saturating) change no row's start or end.
  using Gather = void (*)(const PackedMaskRuns&, View, const int32_t*, int, int, int16_t*, int16_t*);
  static constexpr Gather kGather[kGatherLoops] = {
      gatherPath<kGatherAnyGroups, View>,   gatherPath<kGatherOneGroup, View>,  gatherPath<kGatherTwoGroups, View>,
      gatherPath<kGatherThreeGroups, View>, gatherPath<kGatherFourGroups, View>, gatherPath<kGatherFiveGroups, View>};
  kGather[gatherLoopFor(runs.quadGroups)](runs, places, stepCodes, count, minRow, pieceBegin, pieceEnd);
#else
  (void)stepCodes;
  const int n = static_cast<int>(runs.begin.size());
  const int16_t* runBegin = runs.paddedBegin.data();
  const int16_t* runEnd = runs.paddedEnd.data();
  std::fill(pieceBegin, pieceBegin + rows, INT16_MAX);
  std::fill(pieceEnd, pieceEnd + rows, INT16_MIN);
  for (int j = 0; j < count; ++j) {
    const RunPlace p = places.at(j);
    const int bitX = p.bitX;
    int16_t* b = pieceBegin + (p.row - minRow);
    int16_t* f = pieceEnd + (p.row - minRow);
    for (int i = 0; i < n; ++i) {
      b[i] = static_cast<int16_t>(std::min<int>(b[i], bitX + runBegin[i]));
      f[i] = static_cast<int16_t>(std::max<int>(f[i], bitX + runEnd[i]));
    }
  }
#endif
}

#pragma GCC visibility pop
