// The border-following scanner shared by the two packed-image contour finders.
// Included by their two sources only; everything here has internal linkage.
// The store policy (label byte per pixel, or flag bit plus hash map) is a
// template parameter so that the pixel reads inline.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>
#include <opencv2/imgproc/types_c.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "draw_line/findContoursByBit.h"
#include "tools/ulog.h"

namespace cv {
namespace {

#define INK_RAISE(code, msg, func) cv::error((code), (msg), (func), __FILE__, __LINE__)
#define INK_ASSERT(expr, func)                                           \
  do {                                                                   \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, (func), __FILE__, __LINE__); \
  } while (0)

constexpr const char* kStartName = "cvStartFindContours_ImplZX";
constexpr const char* kNextName = "cvFindNextContourZX";
constexpr const char* kImplName = "cvFindContours_ImplZX";

// Chain-code directions: 0 right, then counterclockwise (y grows downward).
constexpr int kCodeDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kCodeDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// A step in each direction as the change of a position packed as one word,
// y in the high half and x in the low (the coordinates are not negative).
struct PackedSteps {
  uint64_t d[8];
  constexpr PackedSteps() : d() {
    for (int k = 0; k < 8; ++k)
      d[k] = static_cast<uint64_t>(static_cast<int64_t>(kCodeDy[k]) * (int64_t{1} << 32) + kCodeDx[k]);
  }
};
constexpr PackedSteps kPackedSteps;

// A pixel as two linear addresses: its bit in the bordered image and its
// place in the label store (whose rows may be longer). The border walk gives
// the bit address only to a store keyed by it (kKeyedByBit), 0 else.
struct PixelPos {
  int64_t b;
  int64_t l;
};

// Chain-code bits (bit k: the neighbour in direction k is ink) of a 3 x 3
// neighbourhood given as three rows of three pixels (left pixel in bit 2):
// index up << 6 | middle << 3 | down.
struct NeighbourCodes {
  uint8_t code[512];
  constexpr NeighbourCodes() : code() {
    for (unsigned i = 0; i < 512; ++i) {
      const unsigned up = i >> 6, mid = (i >> 3) & 7, down = i & 7;
      code[i] = static_cast<uint8_t>((mid & 1) | (up << 1) | ((mid & 4) << 2) | ((down & 4) << 3) |
                                     ((down & 2) << 5) | ((down & 1) << 7));
    }
  }
};
constexpr NeighbourCodes kNeighbourCodes;

// The direction of the counterclockwise search around a pixel whose ink
// neighbours are `around`, starting after direction `from`: the first ink
// neighbour, or 7 when none is.
struct TurnTable {
  uint8_t dir[8][256];
  constexpr TurnTable() : dir() {
    for (int from = 0; from < 8; ++from) {
      for (unsigned around = 0; around < 256; ++around) {
        int d = 7;
        for (int k = 1; k <= 8; ++k) {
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
constexpr TurnTable kTurns;

// The first ink neighbour of a pixel whose ink neighbours are `around` in a
// clockwise search from direction 0 (a hole border's start) or 4 (an outer
// one's), the start itself not first: by [start == 4][around]; the start
// when none is.
struct FirstClockwise {
  uint8_t dir[2][256];
  constexpr FirstClockwise() : dir() {
    for (int outer = 0; outer < 2; ++outer) {
      const int start = outer ? 4 : 0;
      for (unsigned around = 0; around < 256; ++around) {
        int d = start;
        do {
          d = (d - 1) & 7;
        } while (((around >> d) & 1) == 0 && d != start);
        dir[outer][around] = static_cast<uint8_t>(d);
      }
    }
  }
};
constexpr FirstClockwise kFirstClockwise;

// kTurns applied to kNeighbourCodes: the direction of the search around a
// pixel from its three rows of three pixels (index as for kNeighbourCodes),
// so that a border step takes one lookup.
struct StepTable {
  uint8_t dir[8][512];
  constexpr StepTable() : dir() {
    for (int from = 0; from < 8; ++from)
      for (unsigned i = 0; i < 512; ++i) dir[from][i] = kTurns.dir[from][kNeighbourCodes.code[i]];
  }
};
constexpr StepTable kSteps;

// The walk keeps the three rows around its pixel interleaved (see
// InterleavedRows): its 3 x 3 neighbourhood is then one shift and mask, the
// bits of the left, middle and right pixel from bit 6, 3 and 0 down, each
// pixel's rows up, middle and down as bits 2, 1 and 0. This is the
// kNeighbourCodes index with the 3 x 3 bits transposed.
constexpr unsigned transposedWindow(unsigned j) {
  unsigned i = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) i |= ((j >> (3 * a + b)) & 1u) << (3 * b + a);
  return i;
}

// The walk's step by the direction it last moved in (the search starts
// after the opposite one, where it came from), in a table of 8 rows of 512
// steps (by interleaved window, see transposedWindow): the next direction
// and flags, the change of the walk's window shift (-3 dx) and the next
// step's table row, so that each is read from the table as it is.
// The step passes paper on the pixel's right (the direction lies in 1 .. the
// opposite one), so that the pixel is labelled as a right side.
constexpr unsigned kStepRight = 16;
// The direction changes: the pixel is a point of the contour. The flag is the
// size of a point, the advance of a point cursor that keeps it.
constexpr unsigned kStepTurn = sizeof(cv::Point);
static_assert(kStepTurn == 8, "the turn flag is bit 3, beside the direction");
struct WalkStep {
  uint16_t next;  // the table row of the next step: direction x 512
  uint8_t code;   // direction in bits 0-2, kStepTurn, kStepRight
  int8_t shift;   // the change of the window shift
};
struct WalkTable {
  WalkStep step[8 * 512];
  // kPackedSteps beside the steps, so that the walk reads both from one base,
  // by a step's whole code (its direction in bits 0-2), so that the direction
  // need not be taken out of it.
  uint64_t packed[32];
  constexpr WalkTable() : step(), packed() {
    for (int k = 0; k < 32; ++k) packed[k] = kPackedSteps.d[k & 7];
    for (int moved = 0; moved < 8; ++moved) {
      const int from = moved ^ 4;
      for (unsigned j = 0; j < 512; ++j) {
        const int d = kSteps.dir[from][transposedWindow(j)];
        unsigned v = static_cast<unsigned>(d);
        if (static_cast<unsigned>(d - 1) < static_cast<unsigned>(from)) v |= kStepRight;
        if (d != moved) v |= kStepTurn;
        WalkStep& e = step[moved * 512 + j];
        e.next = static_cast<uint16_t>(d * 512);
        e.code = static_cast<uint8_t>(v);
        e.shift = static_cast<int8_t>(-3 * kCodeDx[d]);
      }
    }
  }
};
constexpr WalkTable kWalk;

// The bordered packed image, rowPixels = 8 x its row step.
struct PackedBits {
  const uchar* data;
  int64_t rowPixels;
  int bit(int64_t b) const { return (data[b >> 3] >> (7 - (b & 7))) & 1; }
  // The 3 x 3 neighbourhood of pixel b as chain-code bits: bit k is set when
  // the neighbour in direction k is ink. b must not lie in the frame rows, and
  // the byte right of b's own byte must exist (the right border byte does).
  unsigned neighbours(int64_t b) const { return kNeighbourCodes.code[window(b)]; }
  // The same neighbourhood as the kNeighbourCodes index (up << 6 | middle <<
  // 3 | down, pixels b - 1, b, b + 1 of a row as bits 2, 1, 0), each row read
  // as one 16-bit word. rowPixels is 8 x the row step, so the three rows
  // share the bit offset.
  unsigned window(int64_t b) const {
    const int64_t s = b - 1;
    return windowOf(rowsWord(data + (s >> 3), rowPixels >> 3), 13 - static_cast<int>(s & 7));
  }
  // The 16 pixels from byte q of a row and those of the rows above and below
  // it (rowBytes apart) as one word: the row above in bits 48-63, q's row in
  // 32-47 and the row below in 16-31, each row's leftmost pixel highest.
  static uint64_t rowsWord(const uchar* q, int64_t rowBytes) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The three byte pairs in one word, swapped once.
    uint16_t up, mid, down;
    std::memcpy(&up, q - rowBytes, 2);
    std::memcpy(&mid, q, 2);
    std::memcpy(&down, q + rowBytes, 2);
    return __builtin_bswap64(uint64_t{up} | uint64_t{mid} << 16 | uint64_t{down} << 32);
#else
    return uint64_t{load16(q - rowBytes)} << 48 | uint64_t{load16(q)} << 32 | uint64_t{load16(q + rowBytes)} << 16;
#endif
  }
  // The kNeighbourCodes index of pixel 14 - shift (0 to 13) of a rowsWord.
  static unsigned windowOf(uint64_t rows, int shift) {
    // One multiply moves the three 3-bit fields next to each other at bit 55
    // (up << 13, middle << 26, down << 39); the other partial products fall
    // on bits below 48 or past the word, apart from each other, so nothing
    // carries into them.
    return static_cast<unsigned>((((rows >> shift) & 0x0007000700070000ull) * 0x0000008004002000ull) >> 55);
  }
  static unsigned load16(const uchar* q) {
    uint16_t v;
    std::memcpy(&v, q, 2);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap16(v);
#endif
    return v;
  }
  // Whether pixel x of the packed row starting at `row` is ink.
  static int bitAt(const uchar* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
};

// Bit i of a byte moved to bit 3 i, by byte.
struct SpreadBits {
  uint32_t of[256];
  constexpr SpreadBits() : of() {
    for (unsigned b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i) of[b] |= ((b >> i) & 1u) << (3 * i);
  }
};
constexpr SpreadBits kSpreadBits;

// The three rows around the walk's pixel, interleaved: the 16 pixels of a
// row from a byte, pixel k at bit 3 (15 - k), the row above shifted left by
// 2 and the pixel's own row by 1. The window of pixel 14 - s (s 0 to 13) is
// then bits 3 s to 3 s + 8 (see transposedWindow). A row is spread a byte at
// a time by kSpreadBits, off the walk's chain of dependent steps.
struct InterleavedRows {
  // Bit 0 of each of the 16 triples, and the masks of bits 0-1 and 1-2.
  static constexpr uint64_t kLow = 0x249249249249ull;
  static constexpr uint64_t kLowTwo = 3 * kLow, kHighTwo = 6 * kLow;

  // The 16 pixels of the row from byte q, pixel k at bit 3 (15 - k).
  static uint64_t spreadRow(const uchar* q) { return uint64_t{kSpreadBits.of[q[0]]} << 24 | kSpreadBits.of[q[1]]; }
  // The rows above and below q's row and q's own, from byte q.
  static uint64_t at(const uchar* q, int64_t rowBytes) {
    return spreadRow(q - rowBytes) << 2 | spreadRow(q) << 1 | spreadRow(q + rowBytes);
  }
  // The window of pixel 14 - shift / 3 (shift a multiple of 3, 0 to 39).
  static unsigned window(uint64_t rows, int shift) { return static_cast<unsigned>(rows >> shift) & 511u; }
  // The rows after a move up, given the spread row above the new top one,
  // and after a move down, given the spread row below the new bottom one.
  static uint64_t movedUp(uint64_t rows, uint64_t above) { return ((rows >> 1) & kLowTwo) | above << 2; }
  static uint64_t movedDown(uint64_t rows, uint64_t below) { return ((rows << 1) & kHighTwo) | below; }
};

// Up to 8 bytes as one word, the first byte in the most significant place;
// bytes past n (1 to 8) read as 0. The 8 bytes from p are read: the finder's
// rows lie in bordered copies, which hold 8 readable bytes past any byte.
inline uint64_t loadBigEndian(const uchar* p, int n) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return n >= 8 ? w : w & ~(~0ull >> (8 * n));
}

// Index in memory order of the first non-zero byte of a word loaded with
// memcpy; w must not be 0.
inline int firstNonzeroByte(uint64_t w) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(w) >> 3;
#else
  return __builtin_clzll(w) >> 3;
#endif
}

// First pixel from x below width (a multiple of 8) of the packed row whose bit
// is `ink`; width when there is none. Reads up to 7 bytes past width / 8
// (the bordered copy holds them) and ignores them.
inline int nextBitRun(const uchar* row, int x, int width, bool ink) {
  const int rowBytes = width >> 3;
  while (x < width) {
    const int byte = x >> 3;
    const int n = rowBytes - byte;
    if (ink && n >= 8 && (x & 7) == 0) {
      // Whole words of paper are passed over without reordering their bytes.
      uint64_t raw;
      std::memcpy(&raw, row + byte, 8);
      if (raw == 0) {
        x = (byte + 8) << 3;
        continue;
      }
    }
    uint64_t w = loadBigEndian(row + byte, n);
    if (!ink) {
      w = ~w;
      if (n < 8) w &= ~0ull << (64 - 8 * n);
    }
    w &= ~0ull >> (x & 7);
    if (w) return (byte << 3) + __builtin_clzll(w);
    x = (byte + 8) << 3;
  }
  return width;
}

// First index from x below end whose byte differs from c; end when none.
// Reads up to 7 bytes past end, which the caller's row must hold.
inline int firstByteNot(const uchar* bytes, int x, int end, uchar c) {
  const uint64_t pattern = 0x0101010101010101ull * c;
  for (; x < end; x += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + x, 8);
    w ^= pattern;
    if (w) {
      const int i = x + firstNonzeroByte(w);
      return i < end ? i : end;
    }
  }
  return end;
}

// Fast store: one signed label byte per pixel, 0 for none.
struct FastLabelStore {
  static constexpr bool kKeyedByBit = false;  // reads and writes labels by p.l only
  PackedBits bits;
  uchar* labels;
  int64_t labelRow;  // label bytes per row, at least rowPixels

  // Only ink pixels carry labels, so background is answered from the bits.
  int value(const PixelPos& p) const {
    if (!bits.bit(p.b)) return 0;
    const int lab = static_cast<schar>(labels[p.l]);
    return lab ? lab : 1;
  }
  void setLabel(const PixelPos& p, int v) { labels[p.l] = static_cast<uchar>(v); }
  // A border walk's label of ink pixel p: v as a right side (negative) when
  // `right`, else v unless p has a label already.
  void walkLabel(const PixelPos& p, bool right, int v) {
    const uchar old = labels[p.l];
    labels[p.l] = right ? static_cast<uchar>(v | 0x80) : old ? old : static_cast<uchar>(v);
  }
  // The border walk's handle of a label place: the label byte itself.
  using Place = uchar*;
  Place place(int64_t l) const { return labels + l; }
  // walkLabel at a place; b, the bit address, is not needed.
  static void walkLabelAt(Place q, int64_t, bool right, int v) {
    const uchar old = *q;
    const uchar kept = old ? old : static_cast<uchar>(v);
    *q = right ? static_cast<uchar>(v | 0x80) : kept;
  }
  // p is ink: true when it has no label yet (its value is 1).
  bool unlabelledInk(const PixelPos& p) const { return labels[p.l] == 0; }
  // p is ink: true when its value is negative (a border passed it with paper
  // on its right).
  bool rightSideLabel(const PixelPos& p) const { return (labels[p.l] & 0x80) != 0; }
  // p is the pixel after a change between paper and ink along its row: true
  // when a border may start there, as an outer one (p is ink without a
  // label) or a hole one (p is paper, the ink left of it not labelled as a
  // right side). The paper pixel of the two has no label, so the pair's
  // label bytes hold a set bit among the tested ones exactly when no border
  // starts.
  bool changeMayStart(const PixelPos& p) const {
    uint16_t pair;
    std::memcpy(&pair, labels + p.l - 1, 2);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (pair & 0xFF80) == 0;  // p's byte whole, its left one's top bit
#else
    return (pair & 0x80FF) == 0;
#endif
  }
  // A border walk reads and writes the label rows ahead of it; the address may
  // lie past the store (a prefetch never faults), so it is formed as an integer.
  void prefetchRows(const PixelPos& p, int rows) const {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(labels) + p.l + rows * labelRow), 1);
  }

  // First pixel from x below width, in the row starting at bit rowB and label
  // rowL, whose value differs from prev; width when none. Runs are passed a
  // word at a time: background by its bits, unlabelled ink by its bits and its
  // zero labels, a run of one label by its label bytes (labels sit on ink only,
  // so a label byte equal to prev means the value prev).
  int nextChange(int64_t rowB, int64_t rowL, int x, int width, int prev) const {
    const uchar* row = bits.data + (rowB >> 3);
    const uchar* lab = labels + rowL;
    if (prev == 0) return nextBitRun(row, x, width, true);
    if (prev == 1) return firstByteNot(lab, x, nextBitRun(row, x, width, false), 0);
    return firstByteNot(lab, x, width, static_cast<uchar>(prev));
  }
};

// Small store: a flag bit per pixel tells that the hash map holds its label.
struct SmallLabelStore {
  static constexpr bool kKeyedByBit = true;  // the map's keys are bit addresses
  PackedBits bits;
  uchar* flags;
  int64_t labelRow;  // flag bits per row
  std::unordered_map<uint64_t, int8_t>* map;

  int value(const PixelPos& p) const {
    if (!bits.bit(p.b)) return 0;
    if (flags[p.l >> 3] & (0x80 >> (p.l & 7))) {
      auto it = map->find(static_cast<uint64_t>(p.b));
      if (it != map->end()) return it->second;
    }
    return 1;
  }
  void setLabel(const PixelPos& p, int v) {
    flags[p.l >> 3] |= static_cast<uchar>(0x80 >> (p.l & 7));
    (*map)[static_cast<uint64_t>(p.b)] = static_cast<int8_t>(v);
  }
  // The border walk's handle of a label place: the place.
  using Place = int64_t;
  Place place(int64_t l) const { return l; }
  void walkLabelAt(Place q, int64_t b, bool right, int v) { walkLabel(PixelPos{b, q}, right, v); }
  bool unlabelledInk(const PixelPos& p) const { return value(p) == 1; }
  void walkLabel(const PixelPos& p, bool right, int v) {
    if (right)
      setLabel(p, v | 0x80);
    else if (unlabelledInk(p))
      setLabel(p, v);
  }
  bool rightSideLabel(const PixelPos& p) const { return value(p) < 0; }
  bool changeMayStart(const PixelPos& p) const {
    return bits.bit(p.b) ? unlabelledInk(p) : !rightSideLabel(PixelPos{p.b - 1, p.l - 1});
  }
  void prefetchRows(const PixelPos&, int) const {}
  bool byteUnlabelled(const PixelPos& p) const { return flags[p.l >> 3] == 0; }

  // As FastLabelStore::nextChange, pixel by pixel with 16-byte steps over
  // background and whole-byte steps over unflagged ink.
  int nextChange(int64_t rowB, int64_t rowL, int x, int width, int prev) const {
    PixelPos pos{rowB + x, rowL + x};
    for (;;) {
      if ((x & 7) == 0 && (prev == 0 || prev == 1)) {
        const uchar skipByte = prev ? 0xFF : 0x00;
        const uchar* row = bits.data + ((rowB + x) >> 3);
        int bx = 0;
        const int bytesLeft = (width - x) >> 3;
        if (prev == 0) {
          static const uchar zeros[16] = {0};
          while (bx + 16 <= bytesLeft && std::memcmp(row + bx, zeros, 16) == 0) bx += 16;
        }
        while (bx < bytesLeft && row[bx] == skipByte &&
               (prev == 0 || byteUnlabelled(PixelPos{pos.b + 8 * bx, pos.l + 8 * bx})))
          ++bx;
        if (bx) {
          x += 8 * bx;
          pos.b += 8 * bx;
          pos.l += 8 * bx;
        }
      }
      if (x >= width) return width;
      if (value(pos) != prev) return x;
      ++x;
      ++pos.b;
      ++pos.l;
    }
  }
};

// Whether a run of `in` holds no pixel of `touched` (a part of in), in a
// word of a packed row (pixel x0 + i in bit 63 - i): adding touched to in
// carries out of each run that holds one, into the pixel left of it, or out
// of the word from a run at its left end.
inline bool wordHasUntouchedRun(uint64_t in, uint64_t touched) {
  uint64_t sum;
  const bool out = __builtin_add_overflow(in, touched, &sum);
  // The pixel left of each run's leftmost one, where no carry came.
  return ((in << 1) & ~(in | sum)) != 0 || ((in >> 63) != 0 && !out);
}

// Whether a word of a packed row (pixel x0 + i in bit 63 - i) holds the
// first pixel, in scan order, of an ink region or of a hole, given the same
// word u of the row above. Where every border is followed (all modes but the
// external one), borders start only there: the first ink pixel of a region
// that the scan meets starts its outer border, the first paper pixel of a
// hole its hole border, and every other change between paper and ink lies
// on a border that the scan has followed before it reaches the change. Such a first pixel's run along the row touches nothing of its kind
// in the row above: an ink run no ink from one column left of it to one
// right (ink connects diagonally), a paper run no paper straight above. A
// run that goes on past the word is taken as ending there, so that the test
// errs only towards true.
inline bool wordMayOpenRegion(uint64_t w, uint64_t u) {
  if (w == u) return false;  // each run lies under one of its kind
  // Each kind's runs are tested only where a pixel of that kind is not
  // touched itself (ink by ink above or diagonally above, paper by paper
  // straight above): else every run of it is.
  const uint64_t near = u | u << 1 | u >> 1;
  if ((w & ~near) != 0 && wordHasUntouchedRun(w, w & near)) return true;
  // An untouched paper run ends in an untouched paper pixel whose right
  // neighbour is ink or lies past the word.
  return (u & ~w & (w << 1 | 1)) != 0 && wordHasUntouchedRun(~w, ~(w | u));
}

// markOpeningRows for the column of words from `column` down, each word
// masked with `valid` (in memory order) where kMasked; two rows a step.
template <bool kMasked>
inline void markOpeningRowsOfColumn(const uchar* column, int64_t rowBytes, int height, uint64_t valid,
                                    std::vector<uint64_t>& rows) {
  auto load = [valid](const uchar* q) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    return kMasked ? w & valid : w;
  };
  auto ordered = [](uint64_t w) { return loadBigEndian(reinterpret_cast<const uchar*>(&w), 8); };
  auto mark = [&rows](int y) { rows[static_cast<size_t>(y) >> 6] |= uint64_t{1} << (y & 63); };
  const uchar* p = column;
  uint64_t u = load(p);
  int y = 1;
  for (; y + 1 < height; y += 2) {
    const uint64_t w1 = load(p + rowBytes), w2 = load(p + 2 * rowBytes);
    p += 2 * rowBytes;
    if (w1 != u && wordMayOpenRegion(ordered(w1), ordered(u))) mark(y);
    if (w2 != w1 && wordMayOpenRegion(ordered(w2), ordered(w1))) mark(y + 1);
    u = w2;
  }
  if (y < height) {
    const uint64_t w = load(p + rowBytes);
    if (w != u && wordMayOpenRegion(ordered(w), ordered(u))) mark(y);
  }
}

// Marks the rows 1 to height - 1 of a packed image (rows rowBytes apart)
// that may open a region or a hole within their first `width` pixels: bit
// y & 63 of rows[y >> 6]. The pixels from width on read as paper in every
// row (the bordered copy holds 8 readable bytes past any pixel). The image
// is read a column of words at a time, each word once; a word that equals
// the one above is compared as loaded.
inline void markOpeningRowsByColumns(const uchar* data, int64_t rowBytes, int width, int height,
                                     std::vector<uint64_t>& rows) {
  rows.assign(static_cast<size_t>(height + 63) / 64, 0);
  const int bytes = width >> 3;
  int byte = 0;
  for (; byte + 8 <= bytes; byte += 8) markOpeningRowsOfColumn<false>(data + byte, rowBytes, height, 0, rows);
  if (byte < bytes) {
    // The word's bytes inside the width, as loaded from memory.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t valid = (uint64_t{1} << (8 * (bytes - byte))) - 1;
#else
    const uint64_t valid = ~0ull << (64 - 8 * (bytes - byte));
#endif
    markOpeningRowsOfColumn<true>(data + byte, rowBytes, height, valid, rows);
  }
}

#ifdef __SSE2__
// The bytes of each 64-bit lane in reverse order: a lane loaded from a packed
// row becomes the word loadBigEndian gives.
inline __m128i swapLaneBytes(__m128i x) {
  x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// wordMayOpenRegion of words, two to a register, without branches: add()
// takes each lane's word w under the lane's word u, and any() tells whether
// the test held for one of the words added. The two wordHasUntouchedRun
// tests are written out; they need no pre-tests, since where every pixel of
// a kind is touched no bit is left. A run at a word's left end holds none of
// `touched` where in & ~touched & sum has the top bit (no carry out): those
// bits are kept apart, and their top bits taken once in any().
struct LanesOpening {
  __m128i left = _mm_setzero_si128();  // pixels left of an untouched run (and bit 0, see add)
  __m128i top = _mm_setzero_si128();   // top bits: an untouched run at the word's left end

  void add(__m128i w, __m128i u) {
    const __m128i wLeft = _mm_slli_epi64(w, 1);  // each pixel's right neighbour
    // Ink runs, touched by ink above or diagonally above.
    const __m128i near = _mm_or_si128(u, _mm_or_si128(_mm_slli_epi64(u, 1), _mm_srli_epi64(u, 1)));
    const __m128i inkTouched = _mm_and_si128(w, near);
    const __m128i inkSum = _mm_add_epi64(w, inkTouched);
    const __m128i inkLeft = _mm_andnot_si128(_mm_or_si128(w, inkSum), wLeft);
    const __m128i inkTop = _mm_and_si128(_mm_andnot_si128(inkTouched, w), inkSum);
    // Paper runs ~w, touched by paper straight above, ~(w | u): their sum
    // ~w + ~(w | u) is ~q for q = w + (w | u) + 1. The ink pixels left of a
    // paper run are ~w << 1 & w, which is w & ~wLeft but for bit 0: any()
    // leaves bit 0 out (no ink run puts a bit there).
    const __m128i q = _mm_sub_epi64(_mm_add_epi64(w, _mm_or_si128(w, u)), _mm_set1_epi32(-1));
    const __m128i paperLeft = _mm_and_si128(_mm_andnot_si128(wLeft, w), q);
    const __m128i paperTop = _mm_andnot_si128(q, _mm_andnot_si128(w, u));
    left = _mm_or_si128(left, _mm_or_si128(inkLeft, paperLeft));
    top = _mm_or_si128(top, _mm_or_si128(inkTop, paperTop));
  }
  bool any() const {
    const __m128i found = _mm_or_si128(_mm_and_si128(left, _mm_set1_epi64x(-2)),
                                       _mm_and_si128(top, _mm_set1_epi64x(INT64_MIN)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(found, _mm_setzero_si128())) != 0xFFFF;
  }
};

// markOpeningRowsByColumns, the same marks, a row at a time: the row's words
// are tested two to a register without branches, and only the row's mark is
// taken from the results. Each row is loaded once and kept as the row above
// of the next; rows wider than the registers kept are done in strips. A
// strip's last register holds its bytes from the last multiple of 16 on,
// masked to the width (read as 8 bytes where they are 8 or fewer, so that no
// read goes further past the width than the words').
inline void markOpeningRows(const uchar* data, int64_t rowBytes, int width, int height,
                            std::vector<uint64_t>& rows) {
  rows.assign(static_cast<size_t>(height + 63) / 64, 0);
  constexpr int kKept = 8;  // registers of the row above kept
  const int bytes = width >> 3;
  for (int from = 0; from < bytes; from += 16 * kKept) {
    const int stripBytes = std::min(bytes - from, 16 * kKept);
    const int whole = stripBytes >> 4, tail = stripBytes & 15;
    const __m128i valid = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                         _mm_set1_epi8(static_cast<char>(tail)));
    // Registers as loaded; put in word order only where they differ from
    // the ones above, as words equal to those above open nothing (as
    // wordMayOpenRegion finds) and a stroke's box is mostly such paper.
    auto load = [](const uchar* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    auto loadTail = [tail, valid](const uchar* q) {
      const __m128i v = tail > 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))
                                 : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
      return _mm_and_si128(v, valid);
    };
    auto differ = [](__m128i a, __m128i b) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) != 0xFFFF; };
    __m128i above[kKept];
    const uchar* row = data + from;
    for (int k = 0; k < whole; ++k) above[k] = load(row + 16 * k);
    if (tail) above[whole] = loadTail(row + 16 * whole);
    uint64_t marks = 0;  // the strip's marks of rows 64 x (y >> 6) to y
    for (int y = 1; y < height; ++y) {
      row += rowBytes;
      LanesOpening opening;
      for (int k = 0; k < whole; ++k) {
        const __m128i w = load(row + 16 * k);
        if (differ(w, above[k])) opening.add(swapLaneBytes(w), swapLaneBytes(above[k]));
        above[k] = w;
      }
      if (tail) {
        const __m128i w = loadTail(row + 16 * whole);
        if (differ(w, above[whole])) opening.add(swapLaneBytes(w), swapLaneBytes(above[whole]));
        above[whole] = w;
      }
      marks |= uint64_t{opening.any()} << (y & 63);
      if ((y & 63) == 63 || y + 1 == height) {
        rows[static_cast<size_t>(y) >> 6] |= marks;
        marks = 0;
      }
    }
  }
}
#else
inline void markOpeningRows(const uchar* data, int64_t rowBytes, int width, int height,
                            std::vector<uint64_t>& rows) {
  markOpeningRowsByColumns(data, rowBytes, width, height, rows);
}
#endif

// The first row from y below height that markOpeningRows marked; height
// when none is.
inline int nextOpeningRow(const std::vector<uint64_t>& rows, int y, int height) {
  size_t k = static_cast<size_t>(y) >> 6;
  uint64_t w = rows[k] & (~0ull << (y & 63));
  while (w == 0) {
    if (++k >= rows.size()) return height;
    w = rows[k];
  }
  return std::min(height, static_cast<int>(64 * k) + __builtin_ctzll(w));
}

// Whether the scan of a row from its start can meet a border start: an ink
// run whose first pixel has no label (an outer border not followed yet), or
// one whose last pixel is not labelled as a right side (a hole border not
// followed yet) with the paper after it inside the scanned width. Where
// neither is found, scanning the row changes nothing but lnbd, which the next
// row sets anew, so the row can be passed over. Words of 64 pixels are read
// from the row's packed bits; the run ends are found by bit operations.
template <class Store>
bool rowMayStartBorder(const Store& st, int64_t rowB, int64_t rowL, int width) {
  const uchar* row = st.bits.data + (rowB >> 3);
  const int bytes = width >> 3;
  uint64_t carry = 0;  // the last pixel of the previous word, as the top bit
  // Whether the word of pixels from 8 x byte holds a start; `valid` marks
  // its pixels inside the scanned width (the others are masked from w).
  auto wordMayStart = [&](uint64_t w, int byte, uint64_t valid) [[gnu::always_inline]] {
    const uint64_t left = (w >> 1) | carry;  // each pixel's left neighbour
    carry = w << 63;
    if ((w | left) == 0) return false;
    // Pixel x0 + i is bit 63 - i; the order the set bits are taken in does
    // not matter. Each change is a run's first pixel or the paper after its
    // last; pixels past the scanned width are not scanned (they read as
    // paper here, and no change is taken there).
    const int64_t x0 = 8 * static_cast<int64_t>(byte) + 63;
    for (uint64_t changes = (w ^ left) & valid; changes != 0; changes &= changes - 1) {
      const int64_t x = x0 - __builtin_ctzll(changes);
      if (st.changeMayStart(PixelPos{rowB + x, rowL + x})) return true;
    }
    return false;
  };
  int byte = 0;
  for (; byte + 8 <= bytes; byte += 8)
    if (wordMayStart(loadBigEndian(row + byte, 8), byte, ~0ull)) return true;
  if (byte < bytes) {
    // The bordered copy holds 8 readable bytes past any pixel; those past
    // the scanned width are masked.
    const uint64_t valid = ~0ull << (64 - 8 * (bytes - byte));
    if (wordMayStart(loadBigEndian(row + byte, 8) & valid, byte, valid)) return true;
  }
  return false;
}

// The first pixel from `from` (1 or more) below width of the row starting at
// bit rowB and label rowL where the scan meets a border start: an ink run's
// first pixel that has no label (an outer border not followed yet), or the
// paper after a run whose last pixel is not labelled as a right side (a hole
// border not followed yet) inside the scanned width; width when there is
// none. Scanning the pixels before it changes nothing but lnbd (see
// lastLabelChange), so the scan may go there at once. Words of 64 pixels are
// read from the row's packed bits; the changes between paper and ink are
// found by bit operations, each checked by changeMayStart.
template <class Store>
int firstBorderStart(const Store& st, int64_t rowB, int64_t rowL, int width, int from) {
  const uchar* row = st.bits.data + (rowB >> 3);
  const int bytes = width >> 3;
  int byte = (from >> 6) << 3;  // the word holding pixel from
  // The last pixel of the previous word, as the top bit.
  uint64_t carry = byte > 0 ? static_cast<uint64_t>(PackedBits::bitAt(row, 8 * int64_t{byte} - 1)) << 63 : 0;
  // The first start in the word of pixels from 8 x byte among the changes
  // that `mask` keeps, or -1. Pixel x0 - i is bit i. Pixels past the scanned
  // width read as paper, and the mask takes no change there.
  auto wordStart = [&](uint64_t w, uint64_t mask) [[gnu::always_inline]] {
    const uint64_t left = (w >> 1) | carry;  // each pixel's left neighbour
    carry = w << 63;
    uint64_t changes = (w ^ left) & mask;
    const int64_t x0 = 8 * int64_t{byte} + 63;
    for (uint64_t c = changes; c != 0; c &= c - 1) {
      const int64_t any = x0 - __builtin_ctzll(c);
      if (!st.changeMayStart(PixelPos{rowB + any, rowL + any})) continue;
      // A start is there: the first one, taken from the word's top.
      for (;;) {
        const int i = __builtin_clzll(changes);
        const int64_t x = x0 - 63 + i;
        if (st.changeMayStart(PixelPos{rowB + x, rowL + x})) return static_cast<int>(x);
        changes &= ~(uint64_t{1} << (63 - i));
      }
    }
    return -1;
  };
  // The bordered copy holds 8 readable bytes past any pixel; those past the
  // scanned width are masked.
  auto inWidth = [bytes](int b) { return bytes - b >= 8 ? ~0ull : ~0ull << (64 - 8 * (bytes - b)); };
  if (byte < bytes) {
    const uint64_t valid = inWidth(byte);
    // Changes before pixel from are not taken.
    const int x = wordStart(loadBigEndian(row + byte, 8) & valid, valid & (~0ull >> (from & 63)));
    if (x >= 0) return x;
    byte += 8;
  }
  for (; byte + 8 <= bytes; byte += 8) {
    const int x = wordStart(loadBigEndian(row + byte, 8), ~0ull);
    if (x >= 0) return x;
  }
  if (byte < bytes) {
    const uint64_t valid = inWidth(byte);
    const int x = wordStart(loadBigEndian(row + byte, 8) & valid, valid);
    if (x >= 0) return x;
  }
  return width;
}

// What the scan of a row from `from` up to `to` (not included) leaves in
// lnbd.x, given its value before: the last pixel there whose value differs
// from its left neighbour's and is a label (the scan stops at each change of
// value, and notes lnbd at labelled ones), else lnbd.x unchanged. A label
// byte that differs from its left one's is such a change: the byte of paper
// and of unlabelled ink is 0.
template <class Store>
int lastLabelChange(const Store& st, int64_t rowB, int64_t rowL, int from, int to, int lnbdX) {
  if constexpr (Store::kKeyedByBit) {
    for (int x = to - 1; x >= from; --x) {
      const int v = st.value(PixelPos{rowB + x, rowL + x});
      if ((v & -2) && v != st.value(PixelPos{rowB + x - 1, rowL + x - 1})) return x;
    }
  } else {
    const uchar* lab = st.labels + rowL;
    int x = to - 1;
#ifdef __SSE2__
    // Sixteen bytes a step, each with its left one (from is 1 or more).
    const __m128i zero = _mm_setzero_si128();
    for (; x - 15 >= from; x -= 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + x - 15));
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + x - 16));
      const int changes =
          ~(_mm_movemask_epi8(_mm_cmpeq_epi8(here, left)) | _mm_movemask_epi8(_mm_cmpeq_epi8(here, zero))) & 0xFFFF;
      if (changes != 0) return x - 15 + (31 - __builtin_clz(static_cast<unsigned>(changes)));
    }
#endif
    while (x >= from) {
      if (x - 7 >= from) {
        // Eight bytes of no label passed at once.
        uint64_t w;
        std::memcpy(&w, lab + x - 7, 8);
        if (w == 0) {
          x -= 8;
          continue;
        }
      }
      if (lab[x] != 0 && lab[x] != lab[x - 1]) return x;
      --x;
    }
  }
  return lnbdX;
}

// A border found, with its place in the contour tree. Records live in one
// vector and name each other by index; the frame (the image's outside, a
// hole) is record 0, and kNone stands for no record. The links are kept as
// cvInsertNodeIntoTree keeps them: a new child goes first in its parent's
// list, and a child of the frame has no parent link.
constexpr int kNone = -1;

struct ContourInfoZX {
  int parent;  // the record the scan took as parent (the frame included)
  int hNext, hPrev, vNext, vPrev;
  CvPoint origin;
  int is_hole;
  int first, count;  // the contour's points in the scanner's buffer
  int index;         // place in the output order
};

// The bounding rectangle of n points.
inline CvRect boundingRect(const cv::Point* q, int n) {
  int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
  for (const cv::Point* e = q + n; q != e; ++q) {
    minX = std::min(minX, q->x);
    maxX = std::max(maxX, q->x);
    minY = std::min(minY, q->y);
    maxY = std::max(maxY, q->y);
  }
  return cvRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Records reserved a call: room for the borders of a busy stroke (a pencil's
// hundred or so) without growing the vectors.
constexpr size_t kReservedRecords = 256;

// The kept contour records filed by mark, oldest first, for the parent
// lookup. A record whose rectangle ends above the scan row can hold no later
// reference pixel (those lie on the scan row), so it is dropped from its list
// when a lookup meets it.
// A lookup's reference pixel carries the mark, so it lies on a border filed
// under it: a mark with one record answers with that record, and rectangles
// (bounding the border's points, which bound its pixels) are measured only
// for marks that several borders have taken.
class ParentIndex {
 public:
  // A record filed under a mark. The entries of all marks lie in one vector,
  // each mark's list linked through `next` from head_ to tail_, oldest first.
  struct Entry {
    int x, y, width, height;  // the record's rectangle once measured
    int info;
    int next;
    bool measured;
  };
  // entries: the caller's vector, emptied here, that holds the index's entries.
  ParentIndex(const std::vector<ContourInfoZX>* records, const std::vector<cv::Point>* points,
              std::vector<Entry>& entries)
      : records_(records), points_(points), entries_(entries) {
    std::fill(std::begin(head_), std::end(head_), kNone);
    std::fill(std::begin(tail_), std::end(tail_), kNone);
    entries_.clear();
    entries_.reserve(kReservedRecords);
  }
  void add(int mark, int info) {
    const int i = static_cast<int>(entries_.size());
    entries_.push_back(Entry{0, 0, 0, 0, info, kNone, false});
    if (tail_[mark] == kNone)
      head_[mark] = i;
    else
      entries_[tail_[mark]].next = i;
    tail_[mark] = i;
  }
  // The oldest record under mark whose rectangle holds pt, which carries
  // mark; kNone when none.
  int oldestHolding(int mark, CvPoint pt) {
    const int only = head_[mark];
    if (only != kNone && only == tail_[mark]) return entries_[only].info;
    int found = kNone;
    int last = kNone;
    int* link = &head_[mark];
    for (int i = *link; i != kNone; i = entries_[i].next) {
      Entry& e = entries_[i];
      if (!e.measured) measure(e);
      if (e.y + e.height <= pt.y) {
        *link = e.next;  // dropped
        continue;
      }
      if (found == kNone && static_cast<unsigned>(pt.x - e.x) < static_cast<unsigned>(e.width) &&
          static_cast<unsigned>(pt.y - e.y) < static_cast<unsigned>(e.height))
        found = e.info;
      link = &e.next;
      last = i;
    }
    tail_[mark] = last;
    return found;
  }

 private:
  void measure(Entry& e) const {
    const ContourInfoZX& r = (*records_)[e.info];
    const CvRect b = boundingRect(points_->data() + r.first, r.count);
    e.x = b.x;
    e.y = b.y;
    e.width = b.width;
    e.height = b.height;
    e.measured = true;
  }
  const std::vector<ContourInfoZX>* records_;
  const std::vector<cv::Point>* points_;
  std::vector<Entry>& entries_;
  int head_[128];
  int tail_[128];
};

template <class Store>
struct ContourScannerZX {
  Store store;
  int64_t rowPixels;
  int width;   // pixels scanned per row, from 1
  int height;  // rows scanned, from 1
  CvPoint pt;
  CvPoint lnbd;
  int nbd;
  int approx_method;
  int mode;
  ParentIndex* parents;  // owned by the caller
  // The frame and the borders found, in the order found (owned by the caller).
  std::vector<ContourInfoZX>* records;
  // The points of every contour, one after another (owned by the caller);
  // a record's first and count give its own.
  std::vector<cv::Point>* points;
  size_t pointCount;  // points of the buffer in use
  // The rows that may open a region or a hole (see markOpeningRows); not
  // marked in the external mode.
  std::vector<uint64_t> openingRows;
  // A step in each direction as the change of a pixel's label address, by a
  // walk step's code (direction in bits 0-2, flags above).
  int64_t labelSteps[32];

  PixelPos at(int x, int y) const {
    return PixelPos{y * rowPixels + x, y * store.labelRow + x};
  }
};

template <class Store>
void startFindContours(ContourScannerZX<Store>* s, const Store& store, int bytesWide, int rows, int step,
                       int type, int mode, int method, ParentIndex* parents,
                       std::vector<ContourInfoZX>* records, std::vector<cv::Point>* points) {
  if (CV_MAT_TYPE(type) == CV_32SC1 && mode == CV_RETR_CCOMP) mode = CV_RETR_FLOODFILL;
  // Every input is read as packed bits, so only 8-bit single-channel images
  // in the modes below flood fill are served.
  if (!((CV_MAT_TYPE(type) == CV_8UC1 || CV_MAT_TYPE(type) == CV_8SC1) && mode < CV_RETR_FLOODFILL))
    INK_RAISE(cv::Error::StsUnsupportedFormat,
              "[Start]FindContours supports only CV_8UC1 images when mode != CV_RETR_FLOODFILL "
              "otherwise supports CV_32SC1 images only",
              kStartName);
  if (method < 0 || method > CV_CHAIN_APPROX_TC89_KCOS) INK_RAISE(cv::Error::StsOutOfRange, "", kStartName);
  INK_ASSERT(step >= 0, kStartName);
  INK_ASSERT(rows >= 1, kStartName);  // size.height >= 1

  s->store = store;
  s->rowPixels = store.bits.rowPixels;
  s->width = 8 * (bytesWide - 1);
  s->height = rows - 1;
  s->pt = cvPoint(1, 1);
  s->lnbd = cvPoint(0, 1);
  s->nbd = 2;
  s->mode = mode;
  s->parents = parents;
  s->records = records;
  s->points = points;
  s->pointCount = 0;
  // The external mode follows outer borders only, so that rows opening
  // nothing may still hold a start; it scans every row.
  if (mode != CV_RETR_EXTERNAL)
    markOpeningRows(store.bits.data, store.bits.rowPixels >> 3, s->width, s->height, s->openingRows);
  for (int k = 0; k < 8; ++k) s->labelSteps[k] = kCodeDy[k] * store.labelRow + kCodeDx[k];
  for (int k = 8; k < 32; k += 8) std::memcpy(s->labelSteps + k, s->labelSteps, 8 * sizeof s->labelSteps[0]);
  ContourInfoZX frame{};
  frame.parent = frame.hNext = frame.hPrev = frame.vNext = frame.vPrev = kNone;
  frame.is_hole = 1;
  records->assign(1, frame);
  // Chain codes (0) and the chain approximations (3, 4) are returned as
  // every border pixel.
  s->approx_method = method == CV_CHAIN_APPROX_SIMPLE ? CV_CHAIN_APPROX_SIMPLE : CV_CHAIN_APPROX_NONE;
}

// Room for more points of the scanner's buffer, full from its start to
// `out`: the buffer grows, and the new place of out is returned.
[[gnu::noinline]] inline cv::Point* growPoints(std::vector<cv::Point>& buffer, cv::Point* out) {
  const size_t used = static_cast<size_t>(out - buffer.data());
  buffer.resize(std::max<size_t>(2 * buffer.size(), 1024));
  return buffer.data() + used;
}

// Follows the border from start (at pt, bordered-image coordinates),
// labelling it with nbd, appending its points to the scanner's point buffer
// and writing their range to the record.
// The neighbour searches read the bits only: a pixel's value is non-zero
// exactly when its bit is set.
constexpr int64_t kFarLabelRow = 2048;

template <class Store, bool kEveryPixel, bool kFarRows>
[[gnu::noinline]] void fetchContour(ContourScannerZX<Store>* s, PixelPos i0, CvPoint pt, bool isHole, int nbd,
                                   ContourInfoZX* record) {
  // The walk stores label bytes, which may alias anything reached through a
  // pointer: what it reads on every step is copied into locals first.
  Store st = s->store;
  const PackedBits bits = st.bits;
  const int64_t rowBytes = s->rowPixels >> 3;
  int64_t dl[32];
  std::memcpy(dl, s->labelSteps, sizeof dl);
  // Label rows kFarLabelRow or more apart are fetched ahead of a walk moving
  // up or down; nearer rows come with the cache lines the walk is reading.
  constexpr bool farRows = kFarRows;

  // Points go to the scanner's buffer through a local cursor, in
  // bordered-image coordinates (the offset is added when they are handed
  // out); the cursor always has a free place after it. The walk keeps its
  // position as one word, y in the high half: the coordinates of the image's
  // pixels are not negative, so a step's packed delta moves both at once.
  std::vector<cv::Point>& buffer = *s->points;
  const size_t first = s->pointCount;
  if (buffer.size() <= first) buffer.resize(std::max<size_t>(2 * buffer.size(), 1024));
  cv::Point* out = buffer.data() + first;
  const cv::Point* end = buffer.data() + buffer.size();
  auto point = [](uint64_t xy) { return cv::Point(static_cast<int>(static_cast<uint32_t>(xy)), static_cast<int>(xy >> 32)); };
  auto pack = [](int x, int y) { return static_cast<uint64_t>(y) << 32 | static_cast<uint32_t>(x); };

  const int s_end = isHole ? 0 : 4;
  // Clockwise search for the first ink neighbour.
  int dir = kFirstClockwise.dir[isHole ? 0 : 1][bits.neighbours(i0.b)];

  if (dir == s_end) {  // a single pixel
    st.setLabel(i0, nbd | 0x80);
    *out++ = point(pack(pt.x, pt.y));
  } else {
    const int64_t i0l = i0.l;
    const int64_t i1l = i0.l + dl[dir];
    // i3 in bordered-image coordinates, and its label place; its bit address
    // only where the store is keyed by it.
    uint64_t xy = pack(pt.x, pt.y);
    using Place = typename Store::Place;
    const Place p0 = st.place(i0l), p1 = st.place(i1l);
    Place l3 = p0;
    const int64_t rowPixels = s->rowPixels;
    // i3's bit address where the store is keyed by it, else 0.
    auto bitOf = [&] {
      return Store::kKeyedByBit
                 ? static_cast<int64_t>(xy >> 32) * rowPixels + static_cast<int64_t>(static_cast<uint32_t>(xy))
                 : 0;
    };
    // The walk table's row for the direction of the last move; the walk
    // starts as if it had come to i0 from i1.
    unsigned row = static_cast<unsigned>(dir ^ 4) * 512;
    // The three rows around i3 interleaved (InterleavedRows::at the byte
    // `at` of i3's row), i3 pixel 14 - shift / 3 of the 16. The walk moves
    // the shift along while i3 stays among those pixels, shifts a row in
    // when it moves up or down, and spreads the rows anew only when it
    // leaves them.
    const uchar* at;
    uint64_t rows;
    int shift;
    auto reload = [&] {
      const int64_t x = static_cast<int64_t>(static_cast<uint32_t>(xy)) - 1;
      at = bits.data + static_cast<int64_t>(xy >> 32) * rowBytes + (x >> 3);
      shift = 3 * (13 - static_cast<int>(x & 7));
      rows = InterleavedRows::at(at, rowBytes);
    };
    reload();
    for (;;) {
      // Counterclockwise search around i3, from the direction after the one
      // the walk came from. That neighbour (where the walk came from, or i1)
      // is ink, so the search ends within one turn.
      const WalkStep& step = kWalk.step[row + InterleavedRows::window(rows, shift)];
      const unsigned code = step.code;
      row = step.next;
      shift += step.shift;
      dir = static_cast<int>(code & 7);
      st.walkLabelAt(l3, bitOf(), (code & kStepRight) != 0, nbd);
      // The point is written in any case and kept where the direction
      // changes.
      *out = point(xy);
      out = reinterpret_cast<cv::Point*>(reinterpret_cast<char*>(out) + (kEveryPixel ? kStepTurn : code & kStepTurn));
      if (out == end) {
        out = growPoints(buffer, out);
        end = buffer.data() + buffer.size();
      }
      const Place l4 = l3 + dl[code];
      if (farRows && kCodeDy[dir]) st.prefetchRows(PixelPos{0, l4 - p0 + i0l}, 4 * kCodeDy[dir]);  // moving up or down
      xy += kWalk.packed[code];
      if (l3 == p1 && l4 == p0) break;
      l3 = l4;
      if (static_cast<unsigned>(shift) > 39) {
        reload();
      } else if (dir & 3) {  // up (1 to 3) or down (5 to 7)
        if (dir < 4) {
          at -= rowBytes;
          rows = InterleavedRows::movedUp(rows, InterleavedRows::spreadRow(at - rowBytes));
        } else {
          at += rowBytes;
          rows = InterleavedRows::movedDown(rows, InterleavedRows::spreadRow(at + rowBytes));
        }
      }
    }
  }
  const size_t n = static_cast<size_t>(out - buffer.data());
  s->pointCount = n;
  record->first = static_cast<int>(first);
  record->count = static_cast<int>(n - first);
}

// Puts record `node` first among the children of `parent`; a child of the
// frame gets no parent link.
inline void insertIntoTree(std::vector<ContourInfoZX>& records, int node, int parent) {
  ContourInfoZX& n = records[node];
  ContourInfoZX& p = records[parent];
  n.vPrev = parent != 0 ? parent : kNone;
  n.hNext = p.vNext;
  if (p.vNext != kNone) records[p.vNext].hPrev = node;
  p.vNext = node;
}

// Files the record of the border that starts at pixel pos (origin; the
// paper pixel right of it for a hole), finds its parent from lnbd, the last
// border met, and follows the border with mark nbd. Kept out of the row scan,
// which runs far more often.
template <class Store>
[[gnu::noinline]] void followBorder(ContourScannerZX<Store>* s, PixelPos pos, CvPoint origin, int is_hole,
                                    CvPoint lnbd, int nbd) {
  const Store& st = s->store;
  const int mode = s->mode;
  std::vector<ContourInfoZX>& records = *s->records;
  int parent = 0;  // the frame
  if (!(mode <= CV_RETR_LIST || (!is_hole && mode == CV_RETR_CCOMP) || lnbd.x <= 0)) {
    const int lval = st.value(s->at(lnbd.x, lnbd.y)) & 0x7f;
    parent = s->parents->oldestHolding(lval, lnbd);
    INK_ASSERT(parent != kNone, kNextName);
    const ContourInfoZX& found = records[parent];
    if (found.is_hole == is_hole) parent = found.parent != kNone ? found.parent : 0;
  }

  const int node = static_cast<int>(records.size());
  ContourInfoZX record{};
  record.parent = parent;
  record.hNext = record.hPrev = record.vNext = record.vPrev = kNone;
  record.origin = origin;
  record.is_hole = is_hole;
  records.push_back(record);
  PixelPos start = pos;
  start.b -= is_hole;
  start.l -= is_hole;
  const bool every = s->approx_method == CV_CHAIN_APPROX_NONE, far = st.labelRow >= kFarLabelRow;
  auto walk = every ? (far ? fetchContour<Store, true, true> : fetchContour<Store, true, false>)
                    : (far ? fetchContour<Store, false, true> : fetchContour<Store, false, false>);
  walk(s, start, origin, is_hole != 0, nbd, &records[node]);
  if (mode > CV_RETR_LIST) s->parents->add(nbd, node);
  insertIntoTree(records, node, parent);
}

// Scans on to the next border start, follows it and files its record; false
// at the end of the image.
template <class Store>
bool findNextContour(ContourScannerZX<Store>* s) {
  if (!s) INK_RAISE(cv::Error::StsNullPtr, "", kNextName);
  INK_ASSERT(s->rowPixels >= 0, kNextName);  // scanner->img_step >= 0

  Store& st = s->store;
  int x = s->pt.x;
  int y = s->pt.y;
  const int width = s->width;
  const int height = s->height;
  const int mode = s->mode;
  CvPoint lnbd = s->lnbd;
  int nbd = s->nbd;
  int prev = st.value(s->at(x - 1, y));

  for (; y < height; y++) {
    if (x == 1 && mode != CV_RETR_EXTERNAL) {
      // Rows that open no region or hole are passed over at once (every
      // border is followed, see markOpeningRows).
      y = nextOpeningRow(s->openingRows, y, height);
      if (y >= height) break;
      lnbd.y = y;
    }
    const int64_t rowB = y * s->rowPixels;
    const int64_t rowL = y * st.labelRow;
    // The scan goes on at the row's next border start, lnbd and prev as the
    // pixels before it leave them, or at the row's end when there is none.
    // Only outer borders outside every region count in the external mode,
    // which scans on change by change, passing over a row entered at its
    // start (x 1, prev and lnbd as a new row has them) when its labels show
    // that no border can start in it.
    if (mode == CV_RETR_EXTERNAL) {
      if (x == 1 && !rowMayStartBorder(st, rowB, rowL, width)) x = width;
    } else {
      const int start = firstBorderStart(st, rowB, rowL, width, x);
      if (start < width) {
        lnbd.x = lastLabelChange(st, rowB, rowL, x, start, lnbd.x);
        prev = st.value(PixelPos{rowB + start - 1, rowL + start - 1});
      }
      x = start;
    }
    int p = 0;
    for (; x < width; x++) {
      x = st.nextChange(rowB, rowL, x, width, prev);
      if (x >= width) break;
      const PixelPos pos{rowB + x, rowL + x};
      p = st.value(pos);

      {
        int is_hole = 0;
        CvPoint origin;

        if (!(prev == 0 && p == 1)) {  // not an outer border
          if (p != 0 || prev < 1) goto resume_scan;  // not a hole border either
          if (prev & -2) lnbd.x = x - 1;
          is_hole = 1;
        }
        // Outer borders only: skip holes and borders inside another region.
        if (mode == CV_RETR_EXTERNAL && (is_hole || st.value(s->at(lnbd.x, lnbd.y)) > 0)) goto resume_scan;

        origin.y = y;
        origin.x = x - is_hole;

        followBorder(s, pos, origin, is_hole, lnbd, nbd);
        lnbd.x = x - is_hole;
        nbd = (nbd + 1) & 127;
        nbd += nbd == 0 ? 3 : 0;
        s->pt.x = x + 1;
        s->pt.y = y;
        s->lnbd = lnbd;
        s->nbd = nbd;
        return true;

      resume_scan:
        prev = p;
        if (prev & -2) lnbd.x = x;
      }
    }
    lnbd.x = 0;
    lnbd.y = y + 1;
    x = 1;
    prev = 0;
  }
  return false;
}

// Points of the contour buffer kept from call to call (512 KiB).
constexpr size_t kRetainedPoints = size_t{1} << 16;

// The finder's records, parent index and output order, kept on each thread
// from call to call (a call runs to its end before the next begins). Made
// anew, they would ask the allocator for blocks of kilobytes every stroke,
// and after the many small frees of a page of strokes such a request makes
// it merge and sort its free lists first. Vectors grown past their
// reservation by a large image are not kept.
struct FinderScratch {
  std::vector<ContourInfoZX> records;
  std::vector<ParentIndex::Entry> entries;
  std::vector<int> order;
};

inline FinderScratch& finderScratch() {
  thread_local FinderScratch scratch;
  return scratch;
}

template <class T>
void dropIfGrown(std::vector<T>& v) {
  if (v.capacity() > 4 * kReservedRecords) std::vector<T>().swap(v);
}

// The finder's results handed out as OpenCV arrays: a vector of point
// vectors (CV_32SC2) and, when needed, the (next, previous, first child,
// parent) links as CV_32SC4.
struct ArrayOutput {
  cv::_OutputArray const& contours;
  cv::_OutputArray const& hierarchy;
  const char* entryName;

  void start() const {
    if (hierarchy.needed()) hierarchy.clear();
  }
  void none() const { contours.clear(); }
  void reserve(int total) const { contours.create(total, 1, 0, -1, true); }
  void add(int i, const cv::Point* from, int n, cv::Point offset) const {
    contours.create(n, 1, CV_32SC2, i, true);
    cv::Mat ci = contours.getMat(i);
    if (!ci.isContinuous()) cv::error(cv::Error::StsAssert, "ci.isContinuous()", entryName, __FILE__, __LINE__);
    cv::Point* to = ci.ptr<cv::Point>();
    for (int k = 0; k < n; ++k) to[k] = cv::Point(from[k].x + offset.x, from[k].y + offset.y);
  }
  bool wantsLinks() const { return hierarchy.needed(); }
  cv::Vec4i* links(int total) const {
    hierarchy.create(1, total, CV_32SC4, -1, true);
    return hierarchy.getMat().ptr<cv::Vec4i>();
  }
};

// The results appended to plain vectors as float points, each coordinate
// (p + offset) / divisor; the links replace the hierarchy's content. A
// failure while appending leaves the contours as they were.
struct FloatOutput {
  std::vector<std::vector<cv::Point2f>>& contours;
  std::vector<cv::Vec4i>& hierarchy;
  float divisor;
  size_t before;  // the contours' count when the call began

  void start() const { hierarchy.clear(); }
  void none() const {}
  void reserve(int total) const { contours.reserve(before + static_cast<size_t>(total)); }
  // The points are converted a part at a time into bytes on the stack and
  // appended to the new vector by copying (a point is trivially copied), so
  // that neither is filled with zeros first.
  void add(int, const cv::Point* from, int n, cv::Point offset) const {
    contours.emplace_back();
    std::vector<cv::Point2f>& to = contours.back();
    to.reserve(static_cast<size_t>(n));
    static_assert(std::is_trivially_copyable<cv::Point2f>::value, "points are copied as bytes");
    constexpr int kPart = 256;
    alignas(16) unsigned char bytes[kPart * sizeof(cv::Point2f)];
    cv::Point2f* part = reinterpret_cast<cv::Point2f*>(bytes);
    for (int first = 0; first < n; first += kPart) {
      const int m = std::min(kPart, n - first);
      convert(from + first, part, m, offset);
      to.insert(to.end(), part, part + m);
    }
  }
  void convert(const cv::Point* from, cv::Point2f* to, int n, cv::Point offset) const {
    int k = 0;
#ifdef __SSE2__
    // Two points a step: the same int sums, conversions and divisions, lane
    // by lane.
    const __m128i moved = _mm_setr_epi32(offset.x, offset.y, offset.x, offset.y);
    const __m128 by = _mm_set1_ps(divisor);
    for (; k + 2 <= n; k += 2) {
      const __m128i p = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)), moved);
      _mm_storeu_ps(reinterpret_cast<float*>(to + k), _mm_div_ps(_mm_cvtepi32_ps(p), by));
    }
#endif
    for (; k < n; ++k)
      to[k] = cv::Point2f(static_cast<float>(from[k].x + offset.x) / divisor,
                          static_cast<float>(from[k].y + offset.y) / divisor);
  }
  bool wantsLinks() const { return true; }
  cv::Vec4i* links(int total) const {
    hierarchy.resize(static_cast<size_t>(total));
    return hierarchy.data();
  }
  void undo() const { contours.resize(before); }
};

// The float entry of a finder around its body find(output, image): an empty
// image is refused with a log line before anything is touched; what a
// failing call appended is taken back.
template <class Find>
void findIntoFloats(const cv::Mat& image, std::vector<std::vector<cv::Point2f>>& contours,
                    std::vector<cv::Vec4i>& hierarchy, float divisor, Find find) {
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 1) << "empty image, return";
    return;
  }
  FloatOutput output{contours, hierarchy, divisor, contours.size()};
  try {
    find(output, image);
  } catch (...) {
    output.undo();
    throw;
  }
}

// Everything after the label store is ready: scan, then convert the tree.
template <class Store, class Output>
void runFinder(const Store& store, const cv::Mat& bordered, int inputType, cv::FIND_C_COMMEN_PARA& para,
               Output& output, int mode, int method, cv::Point offset) {
  FinderScratch& scratch = finderScratch();
  // A buffer grown by a large image is not kept.
  struct BufferBound {
    std::vector<cv::Point>& points;
    FinderScratch& scratch;
    ~BufferBound() {
      if (points.size() > kRetainedPoints) std::vector<cv::Point>().swap(points);
      dropIfGrown(scratch.records);
      dropIfGrown(scratch.entries);
      dropIfGrown(scratch.order);
    }
  } bound{para.contourPoints, scratch};
  output.start();

  std::vector<ContourInfoZX>& records = scratch.records;
  records.clear();
  if (method == CV_LINK_RUNS) {
    if (offset.x != 0 || offset.y != 0)
      INK_RAISE(cv::Error::StsOutOfRange, "Nonzero offset is not supported in CV_LINK_RUNS yet", kImplName);
    LOG_FIRST_N(ERROR, 1) << "TESTING BAD";
  } else {
    ContourScannerZX<Store> scanner;
    ParentIndex parents(&records, &para.contourPoints, scratch.entries);
    records.reserve(kReservedRecords);
    try {
      startFindContours(&scanner, store, bordered.cols, bordered.rows, static_cast<int>(bordered.step[0]), inputType,
                        mode, method, &parents, &records, &para.contourPoints);
      while (findNextContour(&scanner)) {
      }
    } catch (...) {
      if (!para.labelMap.empty()) para.labelMap.clear();
      throw;
    }
  }
  if (!para.labelMap.empty()) para.labelMap.clear();

  if (records.empty() || records[0].vNext == kNone) {
    output.none();
    return;
  }
  // The tree in pre-order, each list of children in its order, as
  // cvTreeToNodeSeq walks it: down to the first child, else on to the next
  // sibling of the nearest record up that has one.
  std::vector<int>& order = scratch.order;
  order.clear();
  order.reserve(records.size() - 1);
  for (int node = records[0].vNext, level = 0; node != kNone;) {
    records[node].index = static_cast<int>(order.size());
    order.push_back(node);
    if (records[node].vNext != kNone) {
      node = records[node].vNext;
      ++level;
      continue;
    }
    while (node != kNone && records[node].hNext == kNone) {
      node = records[node].vPrev;
      if (--level < 0) node = kNone;
    }
    if (node != kNone) node = records[node].hNext;
  }
  const int total = static_cast<int>(order.size());
  output.reserve(total);
  for (int i = 0; i < total; ++i) {
    const ContourInfoZX& r = records[order[i]];
    output.add(i, para.contourPoints.data() + r.first, r.count, offset);
  }
  if (output.wantsLinks()) {
    cv::Vec4i* h = output.links(total);
    auto idx = [&records](int q) { return q != kNone ? records[q].index : -1; };
    for (int i = 0; i < total; ++i) {
      const ContourInfoZX& r = records[order[i]];
      h[i] = cv::Vec4i(idx(r.hNext), idx(r.hPrev), idx(r.vNext), idx(r.vPrev));
    }
  }
}

// Output checks shared by both entry points.
inline void checkContoursOutput(cv::_OutputArray const& contours, const char* entryName) {
  if (!(contours.kind() == _InputArray::STD_VECTOR_VECTOR || contours.kind() == _InputArray::STD_VECTOR_MAT ||
        contours.kind() == _InputArray::STD_VECTOR_UMAT))
    cv::error(cv::Error::StsAssert,
              "(_contours.kind() == _InputArray::STD_VECTOR_VECTOR || _contours.kind() == "
              "_InputArray::STD_VECTOR_MAT || _contours.kind() == _InputArray::STD_VECTOR_UMAT)",
              entryName, __FILE__, __LINE__);
  if (!(contours.empty() || (contours.channels() == 2 && contours.depth() == CV_32S)))
    cv::error(cv::Error::StsAssert, "_contours.empty() || (_contours.channels() == 2 && _contours.depth() == CV_32S)",
              entryName, __FILE__, __LINE__);
}

// The array entry of a finder around its body: an empty image is refused as
// by the float entry, then the output is checked.
template <class Find>
void findIntoArrays(cv::_InputArray const& image, cv::_OutputArray const& contours,
                    cv::_OutputArray const& hierarchy, const char* entryName, Find find) {
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 1) << "empty image, return";
    return;
  }
  checkContoursOutput(contours, entryName);
  ArrayOutput output{contours, hierarchy, entryName};
  find(output, image.getMat());
}

// Refuses inputs whose bordered pixel width (8 x (cols + 2)) or pixel row
// step does not fit the int pixel coordinates of the scanner.
inline void checkPackedWidth(const cv::Mat& in, const char* entryName) {
  const int64_t limit = INT_MAX / 8 - 2;
  if (in.cols > limit || static_cast<int64_t>(in.step[0]) > limit)
    cv::error(cv::Error::StsOutOfRange, "packed image too wide", entryName, __FILE__, __LINE__);
}

// A rectangle (0, 0, width, height) as "[width x height from (0, 0)]".
inline std::string rectText(int width, int height) {
  return "[" + std::to_string(width) + " x " + std::to_string(height) + " from (0, 0)]";
}

// The input copied with one zero byte left and right and one zero row on top
// and at the bottom; nothing outside the input's own view is read.
// Both copies are followed by at least 8 readable bytes, so that a row scan
// may read a whole word from any byte of the copy.
inline cv::Mat borderedCopy(const cv::Mat& in) {
  const int rows = in.rows + 2, cols = in.cols + 2;
  cv::Mat padded(rows + (8 + cols - 1) / cols, cols, CV_8UC1, cv::Scalar(0));
  cv::Mat out = padded.rowRange(0, rows);
  for (int y = 0; y < in.rows; ++y) std::memcpy(out.ptr(y + 1) + 1, in.ptr(y), in.cols);
  return out;
}

// The same copy in kept memory (a continuous header over `bytes`, which
// grows as needed): only the frame is zeroed, the rest is overwritten.
inline cv::Mat borderedCopy(const cv::Mat& in, std::vector<uchar>& bytes) {
  const int rows = in.rows + 2, cols = in.cols + 2;
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(cols) + 8;
  if (bytes.size() < need) bytes.resize(need);
  cv::Mat out(rows, cols, CV_8UC1, bytes.data());
  std::memset(out.ptr(0), 0, cols);
  std::memset(out.ptr(rows - 1), 0, cols);
  // The rows by pointers stepped along (the copy is continuous), the sizes
  // in locals: the byte writes could alias the headers.
  const size_t inStep = in.step[0], n = static_cast<size_t>(in.cols);
  const uchar* from = in.data;
  uchar* row = out.data + cols;
  for (int y = 0; y < in.rows; ++y, from += inStep, row += cols) {
    row[0] = 0;
    std::memcpy(row + 1, from, n);
    row[n + 1] = 0;
  }
  return out;
}

#ifdef __SSE2__
// Copies the rows of `in` (n = in.cols bytes, 16 to 16 K) to those of a
// bordered copy from `out` on (cols = n + 2 bytes a row, the frame bytes
// zeroed), 16 bytes at a time, and folds every row by OR into K words: word
// k holds the bytes from at(k) = min(16 k, n - 16) on.
template <int K>
void copyFoldingRows(const cv::Mat& in, uchar* out, __m128i* fold) {
  const int rows = in.rows;
  const size_t n = static_cast<size_t>(in.cols), cols = n + 2, inStep = in.step[0];
  size_t at[K];
  __m128i acc[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    at[k] = std::min<size_t>(16 * k, n - 16);
    acc[k] = _mm_setzero_si128();
  }
  const uchar* from = in.data;
  for (int y = 0; y < rows; ++y, from += inStep, out += cols) {
    out[0] = 0;
    // Unrolled, so that the words stay in registers.
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at[k]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + at[k]), w);
      acc[k] = _mm_or_si128(acc[k], w);
    }
    out[n + 1] = 0;
  }
  for (int k = 0; k < K; ++k) fold[k] = acc[k];
}
#endif

// Copies the rows of `in` to those of a bordered copy from `out` on as
// copyFoldingRows does, for any width, and folds them by OR into `fold` (n
// bytes, zero on entry), a word at a time.
inline void copyFoldingRowsInto(const cv::Mat& in, uchar* out, uchar* fold) {
  const int rows = in.rows;
  const size_t n = static_cast<size_t>(in.cols), cols = n + 2, inStep = in.step[0];
  const uchar* from = in.data;
  for (int y = 0; y < rows; ++y, from += inStep, out += cols) {
    out[0] = 0;
    std::memcpy(out + 1, from, n);
    out[n + 1] = 0;
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
      uint64_t a, w;
      std::memcpy(&a, fold + x, 8);
      std::memcpy(&w, from + x, 8);
      a |= w;
      std::memcpy(fold + x, &a, 8);
    }
    for (; x < n; ++x) fold[x] |= from[x];
  }
}

// The kept bordered copy (see borderedCopy) cut to the input's columns that
// hold ink: a view of the copy over them and one byte either side, which is
// zero (a paper column of the input or the copy's frame), so that the view is
// the bordered copy of the input cut to those columns; `cut` gets the count
// of input columns left of them. Their ink is found while copying: in
// registers for rows of 16 to 128 bytes with SSE2, else in the copy's top
// frame row, cleared again after. An input without ink is copied whole
// (cut 0).
inline cv::Mat borderedInkCopy(const cv::Mat& in, std::vector<uchar>& bytes, int& cut) {
  cut = 0;
  const int n = in.cols;
  const int rows = in.rows + 2, cols = n + 2;
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(cols) + 8;
  if (bytes.size() < need) bytes.resize(need);
  cv::Mat out(rows, cols, CV_8UC1, bytes.data());
  std::memset(out.ptr(0), 0, cols);
  std::memset(out.ptr(rows - 1), 0, cols);
  uchar* first = out.ptr(1);
  int left = INT_MAX, right = -1;
#ifdef __SSE2__
  if (n >= 16 && n <= 128) {
    __m128i fold[8];
    switch ((n + 15) / 16) {
      case 1: copyFoldingRows<1>(in, first, fold); break;
      case 2: copyFoldingRows<2>(in, first, fold); break;
      case 3: copyFoldingRows<3>(in, first, fold); break;
      case 4: copyFoldingRows<4>(in, first, fold); break;
      case 5: copyFoldingRows<5>(in, first, fold); break;
      case 6: copyFoldingRows<6>(in, first, fold); break;
      case 7: copyFoldingRows<7>(in, first, fold); break;
      default: copyFoldingRows<8>(in, first, fold); break;
    }
    for (int k = 0; k < (n + 15) / 16; ++k) {
      const int at = std::min(16 * k, n - 16);
      const unsigned ink =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(fold[k], _mm_setzero_si128()))) & 0xFFFFu;
      if (ink == 0) continue;
      left = std::min(left, at + __builtin_ctz(ink));
      right = std::max(right, at + 31 - __builtin_clz(ink));
    }
  } else
#endif
  {
    uchar* fold = out.ptr(0) + 1;
    copyFoldingRowsInto(in, first, fold);
    for (int x = 0; x < n; ++x) {
      if (fold[x] == 0) continue;
      left = std::min(left, x);
      right = x;
    }
    std::memset(out.ptr(0), 0, cols);
  }
  if (right < 0) return out;
  cut = left;
  return out(cv::Rect(left, 0, right - left + 3, rows));
}

}  // namespace
}  // namespace cv
