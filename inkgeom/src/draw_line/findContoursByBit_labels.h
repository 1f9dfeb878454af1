// The label stores of the contour finders, which the scan and the border
// walk read and write through one interface: the fast store (one signed
// label byte per pixel) and the small store (a flag bit per pixel and a hash
// map of the labels). Each takes the bordered packed image and its label
// memory and gives a pixel's value (paper, unlabelled ink or a label), the
// walk's label writes and the row scan's skips over runs of one value.
// Header only: the finders' scan and walk are templates over the store, so
// that every pixel read inlines.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "findContoursByBit_bits.h"

namespace cv {
namespace bitcontours {

// Everything here is inline or a template over the store and has hidden
// visibility: a copy the compiler keeps out of line is called directly
// rather than through the library's PLT, and each binary keeps its own.
#pragma GCC visibility push(hidden)

// A pixel's value during a call: kPaper, kUnlabelledInk, or the label a
// border walk gave it (a signed byte: a mark, negative with kRightSide).
constexpr int kPaper = 0;
constexpr int kUnlabelledInk = 1;
// A label is the mark of the border that passed the pixel (kFirstMark up to
// 127, see nextMark) in bits 0-6 (kMarkBits), with kRightSide set when the
// walk left the pixel with paper on its right (direction 0), which makes the
// label read negative; such a label starts no hole border.
constexpr int kMarkBits = 0x7F;
constexpr int kRightSide = 0x80;
// Whether a value is a label: neither kPaper nor kUnlabelledInk.
constexpr bool isLabel(int v) { return (v & -2) != 0; }

// Marks: the first border of a call gets kFirstMark, each next one the mark
// after its predecessor's, 127 followed by 3, so that marks lie below kMarks,
// 0 and 1 (paper, unlabelled ink) are never marks and 2 only the first's.
constexpr int kFirstMark = 2;
constexpr int kMarks = 128;
constexpr int nextMark(int nbd) {
  nbd = (nbd + 1) & (kMarks - 1);
  return nbd + (nbd == 0 ? 3 : 0);
}

// A pixel as two linear addresses: its bit in the bordered image and its
// place in the label store (whose rows may be longer). The border walk gives
// the bit address only to a store keyed by it (kKeyedByBit), 0 else.
struct PixelPos {
  int64_t b;
  int64_t l;
};

// Fast store: one signed label byte per pixel, 0 for none.
struct FastLabelStore {
  static constexpr bool kKeyedByBit = false;  // reads and writes labels by p.l only
  PackedBits bits;
  uchar* labels;
  int64_t labelRow;  // label bytes per row, at least rowPixels

  // Only ink pixels carry labels, so background is answered from the bits.
  int value(const PixelPos& p) const {
    if (!bits.bit(p.b)) return kPaper;
    const int lab = static_cast<schar>(labels[p.l]);
    return lab ? lab : kUnlabelledInk;
  }
  void setLabel(const PixelPos& p, int v) { labels[p.l] = static_cast<uchar>(v); }
  // A border walk's label of ink pixel p: v as a right side (negative) when
  // `right`, else v unless p has a label already.
  void walkLabel(const PixelPos& p, bool right, int v) {
    const uchar old = labels[p.l];
    labels[p.l] = right ? static_cast<uchar>(v | kRightSide) : old ? old : static_cast<uchar>(v);
  }
  // The border walk's handle of a label place: the label byte itself.
  using Place = uchar*;
  Place place(int64_t l) const { return labels + l; }
  // walkLabel at a place; b, the bit address, is not needed.
  static void walkLabelAt(Place q, int64_t, bool right, int v) {
    const uchar old = *q;
    const uchar kept = old ? old : static_cast<uchar>(v);
    *q = right ? static_cast<uchar>(v | kRightSide) : kept;
  }
  // p is ink: true when it has no label yet (its value is kUnlabelledInk).
  bool unlabelledInk(const PixelPos& p) const { return labels[p.l] == 0; }
  // p is ink: true when its value is negative (a border passed it with paper
  // on its right).
  bool rightSideLabel(const PixelPos& p) const { return (labels[p.l] & kRightSide) != 0; }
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
    return (pair & (0xFF00 | kRightSide)) == 0;  // p's byte whole, its left one's right-side bit
#else
    return (pair & (kRightSide << 8 | 0xFF)) == 0;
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
    if (prev == kPaper) return nextBitRun(row, x, width, true);
    if (prev == kUnlabelledInk) return firstByteNot(lab, x, nextBitRun(row, x, width, false), 0);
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
    if (!bits.bit(p.b)) return kPaper;
    if (flags[p.l >> 3] & (0x80 >> (p.l & 7))) {
      auto it = map->find(static_cast<uint64_t>(p.b));
      if (it != map->end()) return it->second;
    }
    return kUnlabelledInk;
  }
  void setLabel(const PixelPos& p, int v) {
    flags[p.l >> 3] |= static_cast<uchar>(0x80 >> (p.l & 7));
    (*map)[static_cast<uint64_t>(p.b)] = static_cast<int8_t>(v);
  }
  // The border walk's handle of a label place: the place.
  using Place = int64_t;
  Place place(int64_t l) const { return l; }
  void walkLabelAt(Place q, int64_t b, bool right, int v) { walkLabel(PixelPos{b, q}, right, v); }
  bool unlabelledInk(const PixelPos& p) const { return value(p) == kUnlabelledInk; }
  void walkLabel(const PixelPos& p, bool right, int v) {
    if (right)
      setLabel(p, v | kRightSide);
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
      if ((x & 7) == 0 && (prev == kPaper || prev == kUnlabelledInk)) {
        const uchar skipByte = prev ? 0xFF : 0x00;
        const uchar* row = bits.data + ((rowB + x) >> 3);
        int bx = 0;
        const int bytesLeft = (width - x) >> 3;
        if (prev == kPaper) {
          static const uchar zeros[16] = {0};
          while (bx + 16 <= bytesLeft && std::memcmp(row + bx, zeros, 16) == 0) bx += 16;
        }
        while (bx < bytesLeft && row[bx] == skipByte &&
               (prev == kPaper || byteUnlabelled(PixelPos{pos.b + 8 * bx, pos.l + 8 * bx})))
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

#pragma GCC visibility pop

}  // namespace bitcontours
}  // namespace cv
