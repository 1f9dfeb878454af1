// The packed disc stamps of pens 6 and 7 in the collectors: a segment's
// width hold and its discs set as bits of the packed target. Discs inside the
// target are ORed a row at a time from the rings' packed tables (runs down a
// column, pairs and chains of a line at once); the pencil's discs go into a
// held box that is grained once at the end of the segment; discs that leave
// the target go bit by bit, and discs past the ring tables whole.
#include "packedstamps.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dotlists.h"
#include "packedrings.h"
#include "pencilgrain.h"
#include "pentip_internal.h"
#include "widedisc.h"
#include "draw_line/pentip.h"
#include "draw_line/pentiptables.h"

namespace drawline_detail {

namespace {

// The collectors' packed target as the point test sees it: one column per
// sub-pixel bit.
CIMAGE bitColumns(const CIMAGE* packed) {
  CIMAGE view = *packed;
  view.width = static_cast<int>(std::min<int64_t>(8LL * packed->width, INT16_MAX));
  return view;
}

// One 8-byte OR of `add` into `at`.
[[gnu::always_inline]] inline void orWord(unsigned char* at, const unsigned char* add) {
  uint64_t v, a;
  std::memcpy(&v, at, 8);
  std::memcpy(&a, add, 8);
  v |= a;
  std::memcpy(at, &v, 8);
}

// ORs rows of one word each (m: 8 bytes a row) into rows of `step` bytes from `at`.
[[gnu::always_inline]] inline void orWordRows(unsigned char* at, int64_t step, const unsigned char* m, int rows) {
  int r = 0;
  for (; r + 2 <= rows; r += 2, at += 2 * step, m += 16) {
    orWord(at, m);
    orWord(at + step, m + 8);
  }
  if (r < rows) orWord(at, m);
}

// ORs a phase's rows into rows of `step` bytes from `at` (the first row's
// first byte); whole words while `room` (the bytes the target has from `at`
// to the end of its row) holds them, else byte by byte.
[[gnu::always_inline]] inline void orRows(unsigned char* at, int64_t step, const PackedRings::Phase& p, int rows,
                                          int64_t room) {
  const unsigned char* m = p.data.data();
  if (p.stride == 8 && room >= 8) {
    orWordRows(at, step, m, rows);
    return;
  }
  if (room >= p.stride) {
    for (int r = 0; r < rows; ++r, at += step, m += p.stride)
      for (int b = 0; b < p.stride; b += 8) orWord(at + b, m + b);
    return;
  }
  for (int r = 0; r < rows; ++r, at += step, m += p.stride)
    for (int b = 0; b < p.bytes; ++b) at[b] |= m[b];
}

// Rings k0 .. k1 around (cx, cy) set as bits of a packed target: a set bit is
// ink, the colour is given when the image is mapped, and the generation masks
// the stroke as a whole. The pencil sets a bit only where its threshold lies
// below the grain, taken per pixel (each block of 4 x 4 bits) as drawLine
// takes it, so that the stroke keeps its grain and only its edges are
// anti-aliased; the halftone colours take no grain, as on byte images.
// Bit by bit: the way of discs that leave the target (PackedStamps takes the
// others).
void stampPackedRings(CIMAGE* packed, int cx, int cy, int k0, int k1, bool grain, int threshold) {
  k0 = ringIndex(k0);
  k1 = ringIndex(k1);
  const int64_t columns = 8LL * packed->width, rows = packed->height;
  for (int k = k0; k <= k1; ++k) {
    const int16_t (*offsets)[2] = circles[k];
    for (int i = 0, n = circleLens[k]; i < n; ++i) {
      const int64_t x = static_cast<int64_t>(cx) + offsets[i][0], y = static_cast<int64_t>(cy) + offsets[i][1];
      if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
      if (grain) {
        int64_t index = (g_pencilSeed + (y >> 2) + kGrainColumnStep * (x >> 2)) % kGrainIndices;
        if (index < 0) index += kGrainIndices;
        if (!(threshold < pencilTexture[index])) continue;
      }
      packed->p[y * packed->widthStep + (x >> 3)] |= static_cast<unsigned char>(128 >> (x & 7));
    }
  }
}

// The disc stamps of one segment into a packed target. Every stamp ORs bits
// and the pencil's grain depends on the bit's place alone (and the segment's
// threshold), so the segment's ink is the union of its discs, grained once:
// discs inside the target are ORed a row at a time, straight into it or,
// for the grain, into a scratch box that is grained and ORed in at the end.
class PackedStamps {
 public:
  // The held box's rows past its foot, which the pairs and chains may OR
  // zero rows into.
  static constexpr int kSlackRows = 3;
  // The block rows whose grain words finish holds at once.
  static constexpr int kGrainWords = 64;

  PackedStamps(CIMAGE* packed, const PointInfo2Draw* p1, int colour, bool pencil)
      : packed_(packed),
        p1_(p1),
        grain_(pencil && !isHalftone(colour)),
        usable_(packed->p != nullptr && packed->depth == 1),
        columns_(grain_ ? 0 : 8LL * packed->width),
        rows_(grain_ ? 0 : packed->height),
        step_(packed->widthStep),
        boxWidth_(packed->width),
        boxRows_(packed->height) {}
  // The held box's buffer stays for the next segment's box up to
  // kStampScratchKept bytes; a larger one is let go with its segment.
  ~PackedStamps() {
    if (boxPastKept_) std::vector<unsigned char>().swap(scratch());
  }
  PackedStamps(const PackedStamps&) = delete;
  PackedStamps& operator=(const PackedStamps&) = delete;

  bool grained() const { return usable_ && grain_; }
  // The bytes the held box's buffer keeps on this thread.
  static size_t scratchCapacity() { return scratch().capacity(); }

  // For the grain: the box (bit columns x0 .. x1, rows y0 .. y1 inclusive)
  // that every disc stamped a row at a time will lie in. The discs are ORed
  // into a cleared copy of the box, which finish grains and ORs into the
  // target; discs that leave the box go bit by bit, grained as they go.
  void holdBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (!usable_ || !grain_) return;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, 8LL * packed_->width - 1);
    y1 = std::min<int64_t>(y1, static_cast<int64_t>(packed_->height) - 1);
    if (x1 < x0 || y1 < y0) {
      columns_ = rows_ = 0;  // every disc bit by bit
      return;
    }
    boxX_ = x0 >> 3;
    boxY_ = y0;
    boxWidth_ = (x1 >> 3) - boxX_ + 1;
    boxRows_ = y1 - y0 + 1;
    columns_ = 8 * boxWidth_;
    rows_ = boxRows_;
    boxWords_ = (boxWidth_ + 7) / 8;
    // A word past the box's words: room for a disc's last word.
    destStep_ = 8 * boxWords_ + 8;
    destRoom_ = destStep_;
    std::vector<unsigned char>& box = scratch();
    box.assign(static_cast<size_t>(destStep_ * (boxRows_ + kSlackRows)), 0);
    dest_ = box.data();
    boxPastKept_ = box.capacity() > kStampScratchKept;
  }

  // The rings of the stamps that follow (ring indices capped as the
  // stamps cap them).
  void rings(int k0, int k1) {
    k0_ = k0;
    k1_ = k1;
    if (!usable_ || k1 < 0) return;
    rings_ = &packedRings(ringIndex(k0), ringIndex(k1));
    // A disc lies inside the target (or the held box) when
    // 0 <= cx - 8 boxX + dxMin <= spanX_ and the same for y: one unsigned
    // compare an axis.
    spanX_ = columns_ - 1 - (rings_->dxMax - rings_->dxMin);
    spanY_ = rows_ - 1 - (rings_->dyMax - rings_->dyMin);
  }

  [[gnu::always_inline]] void stamp(int cx, int cy) {
    if (!usable_ || k1_ < 0) return;
    if (grain_ && !thresholdKnown_) {
      // Taken at the segment's first stamp, where each stamp took it before.
      threshold_ = getThre(p1_->pressure, p1_->walcomEmrType);
      thresholdKnown_ = true;
    }
    const PackedRings& r = *rings_;
    if (r.rows == 0) return;
    const int64_t x = cx - 8 * boxX_, y = cy - boxY_;
    if (spanX_ < 0 || spanY_ < 0 || static_cast<uint64_t>(x + r.dxMin) > static_cast<uint64_t>(spanX_) ||
        static_cast<uint64_t>(y + r.dyMin) > static_cast<uint64_t>(spanY_)) {
      stampPackedRings(packed_, cx, cy, k0_, k1_, grain_, threshold_);
      return;
    }
    stamped_ = true;
    const PackedRings::Phase& p = r.phase[cx & 7];
    const int64_t firstByte = (x >> 3) + p.first;
    orRows(dest_ + (y + r.dyMin) * destStep_ + firstByte, destStep_, p, r.rows, destRoom_ - firstByte);
  }

  // stamp(x, y) for pts[i], pts[i + 1], ... while each lies well inside
  // (low <= x <= low + spanX, the same for y), widening the box of their
  // centres; returns the index of the first point not taken. With the
  // grain, the points lie in the held box (their rings no wider than it
  // was made for).
  // Line: the points are one digital line (each step moves one along the
  // major axis), so four in a row take a chain's union, and the centres'
  // box is that of the run's ends.
  template <bool Line>
  [[gnu::always_inline]] int run(const kelvoPoint* pts, int i, int n, int low, int spanX, int spanY, int& xMin,
                                 int& xMax, int& yMin, int& yMax) {
    if (usable_ && k1_ >= 0 && rings_->rows > 0 && rings_->reach < low && (!grain_ || rows_ > 0)) {
      // Rings reaching no further than the margin: a point well inside has
      // its disc inside the target, and its rows go straight in.
      const PackedRings& r = *rings_;
      // A disc's first byte (x >> 3) + first, row y + dyMin of the target
      // lies at dest_ + origin + y step + that byte; its row has room to the
      // byte `room`.
      const int64_t step = destStep_, room = destRoom_ + boxX_, origin = (r.dyMin - boxY_) * step - boxX_;
      unsigned char* const dest = dest_;
      const int rows = r.rows;
      // The held box has rows to spare below: the pairs and chains OR a
      // fixed count of rows, zero past their own, and the loops' ends are
      // foreseen.
      const bool padded = grain_;
      auto wellInside = [&](int x, int y) {
        return static_cast<unsigned>(x - low) <= static_cast<unsigned>(spanX) &&
               static_cast<unsigned>(y - low) <= static_cast<unsigned>(spanY);
      };
      const int start = i;
      for (; i < n; ++i) {
        const int x = pts[i].x, y = pts[i].y;
        if (!wellInside(x, y)) break;
        if (Line && i + 3 < n && wellInside(pts[i + 3].x, pts[i + 3].y)) {
          // Four points between two well inside: all are. Three apart along
          // an axis, each step moves one along it; their steps across it,
          // taken in the rising order along it, code the chain.
          const kelvoPoint a = pts[i], b = pts[i + 1], c = pts[i + 2], d = pts[i + 3];
          const bool alongX = std::abs(d.x - a.x) == 3;
          int code = kChainStraight;
          if (alongX) {
            code = b.x > a.x ? chainCode(b.y - a.y, c.y - b.y, d.y - c.y) : chainCode(c.y - d.y, b.y - c.y, a.y - b.y);
          } else if (std::abs(d.y - a.y) == 3) {
            code = b.y > a.y ? chainCode(b.x - a.x, c.x - b.x, d.x - c.x) : chainCode(c.x - d.x, b.x - c.x, a.x - b.x);
          }
          // A column's run goes the swept way, which takes up to eight.
          if (alongX || code != kChainStraight) {
            const int left = std::min<int>(a.x, d.x), upper = std::min<int>(a.y, d.y);
            const PackedRings::Phase& q = r.phase[left & 7];
            const std::vector<unsigned char>& u = q.chain[alongX ? kChainAlongX : kChainAlongY][code];
            const int64_t first = (left >> 3) + q.first;
            if (!u.empty() && room - first >= 8) {
              orWordRows(dest + (origin + upper * step + first), step, u.data(),
                         rows + (padded || !alongX ? 3 : std::abs(d.y - a.y)));
              i += 3;
              continue;
            }
          }
        }
        const PackedRings::Phase& p = r.phase[x & 7];
        const int64_t firstByte = (x >> 3) + p.first;
        unsigned char* const at = dest + (origin + y * step + firstByte);
        if (p.stride == 8 && room - firstByte >= 8) {
          // A run of points a row apart in one column: their discs' union
          // is one swept disc.
          if (i + 1 < n && pts[i + 1].x == x && (pts[i + 1].y == y + 1 || pts[i + 1].y == y - 1)) {
            const int dy = pts[i + 1].y - y;
            int j = i + 2;
            while (j < n && j - i < kSweptRows && pts[j].x == x && pts[j].y == pts[j - 1].y + dy) ++j;
            const int k = j - i, upper = dy > 0 ? y : y - (k - 1);
            if (wellInside(x, pts[j - 1].y)) {
              orWordRows(dest + (origin + upper * step + firstByte), step, p.swept[k].data(), rows + k - 1);
              if (!Line) {
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
                yMin = std::min(yMin, upper);
                yMax = std::max(yMax, upper + k - 1);
              }
              i = j - 1;
              continue;
            }
          }
          // A point a column from the next: the two discs' union at once.
          if (i + 1 < n) {
            const int nx = pts[i + 1].x, ny = pts[i + 1].y;
            if ((nx == x + 1 || nx == x - 1) && static_cast<unsigned>(ny - y + 1) <= 2 && wellInside(nx, ny)) {
              const int left = std::min(x, nx), dy = nx > x ? ny - y : y - ny, upper = std::min(y, ny);
              const PackedRings::Phase& q = r.phase[left & 7];
              const std::vector<unsigned char>& both = q.pair[pairIndex(dy)];
              const int64_t first = (left >> 3) + q.first;
              if (!both.empty() && room - first >= 8) {
                orWordRows(dest + (origin + upper * step + first), step, both.data(), rows + (padded ? 1 : std::abs(dy)));
                if (!Line) {
                  xMin = std::min(xMin, left);
                  xMax = std::max(xMax, left + 1);
                  yMin = std::min(yMin, upper);
                  yMax = std::max(yMax, upper + std::abs(dy));
                }
                ++i;
                continue;
              }
            }
          }
          orWordRows(at, step, p.data.data(), rows);
        } else {
          orRows(at, step, p, rows, room - firstByte);
        }
        if (!Line) {
          xMin = std::min(xMin, x);
          xMax = std::max(xMax, x);
          yMin = std::min(yMin, y);
          yMax = std::max(yMax, y);
        }
      }
      if (i > start) {
        if (Line) {
          // A line's points lie in the box of its ends.
          xMin = std::min({xMin, static_cast<int>(pts[start].x), static_cast<int>(pts[i - 1].x)});
          xMax = std::max({xMax, static_cast<int>(pts[start].x), static_cast<int>(pts[i - 1].x)});
          yMin = std::min({yMin, static_cast<int>(pts[start].y), static_cast<int>(pts[i - 1].y)});
          yMax = std::max({yMax, static_cast<int>(pts[start].y), static_cast<int>(pts[i - 1].y)});
        }
        stamped_ = true;
        if (grain_ && !thresholdKnown_) {
          // Taken after the run's first stamp, as stamp takes it.
          threshold_ = getThre(p1_->pressure, p1_->walcomEmrType);
          thresholdKnown_ = true;
        }
      }
      return i;
    }
    for (; i < n; ++i) {
      const int x = pts[i].x, y = pts[i].y;
      if (static_cast<unsigned>(x - low) > static_cast<unsigned>(spanX) ||
          static_cast<unsigned>(y - low) > static_cast<unsigned>(spanY))
        break;
      stamp(x, y);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    return i;
  }

  // With the grain: ORs the box's discs into the target where they pass the grain.
  void finish() {
    if (!grain_ || !stamped_) return;
    const int64_t width = boxWidth_, stride = 8 * boxWords_;
    const GrainRuns& runs = grainRuns(threshold_);
    // The target's rows take whole words where they have the room (the
    // box's bytes past its width are clear, whatever grain they meet).
    const bool wholeWords = boxX_ + stride <= packed_->width;
    const int64_t bytes = wholeWords ? stride : width;
    // The grain is the same for the four bit rows of a block row; its
    // texture index, t mod 1824, steps by 1 a block row.
    int64_t t = g_pencilSeed + (boxY_ >> 2) + kGrainByteStep * boxX_;
    int index = static_cast<int>(t % kGrainIndices);
    unsigned char* out = packed_->p + boxY_ * step_ + boxX_;
    const unsigned char* in = dest_;
    const int64_t lead = boxY_ & 3, blockRows = (lead + boxRows_ + 3) >> 2;
    if (bytes == 8 && wholeWords && blockRows <= kGrainWords) {
      // Boxes of one word a row (the most): each block row's grain word,
      // then the rows in one loop.
      uint64_t g[kGrainWords];
      for (int64_t b = 0; b < blockRows; ++b) {
        std::memcpy(&g[b], runs.window(index), 8);
        ++t;
        index = t >= 0 && index + 1 < kGrainIndices ? index + 1 : static_cast<int>(t % kGrainIndices);
      }
      for (int64_t y = 0; y < boxRows_; ++y, out += step_, in += destStep_) {
        uint64_t v, ink;
        std::memcpy(&v, out, 8);
        std::memcpy(&ink, in, 8);
        v |= ink & g[(y + lead) >> 2];
        std::memcpy(out, &v, 8);
      }
      return;
    }
    for (int64_t y = 0; y < boxRows_;) {
      const unsigned char* const grain = runs.window(index);
      // The box's rows in this block row end at `end`.
      const int64_t end = std::min(boxRows_, ((boxY_ + y) | 3) + 1 - boxY_);
      if (bytes == 8 && wholeWords) {
        // Boxes of one word a row (the most): the block row's grain word once.
        uint64_t g;
        std::memcpy(&g, grain, 8);
        for (; y < end; ++y, out += step_, in += destStep_) {
          uint64_t v, ink;
          std::memcpy(&v, out, 8);
          std::memcpy(&ink, in, 8);
          v |= ink & g;
          std::memcpy(out, &v, 8);
        }
      } else {
        for (; y < end; ++y, out += step_, in += destStep_) {
          if (stride > GrainRuns::kPeriod) {
            wideRow(out, in, grain, bytes, wholeWords);
          } else {
            orGrained(out, in, grain, bytes, wholeWords);
          }
        }
      }
      ++t;
      index = t >= 0 && index + 1 < kGrainIndices ? index + 1 : static_cast<int>(t % kGrainIndices);
    }
  }

 private:
  // out |= in & grain over `bytes` bytes, a word at a time when the rows are
  // of whole words.
  [[gnu::always_inline]] static void orGrained(unsigned char* out, const unsigned char* in,
                                               const unsigned char* grain, int64_t bytes, bool wholeWords) {
    if (wholeWords) {
      for (int64_t b = 0; b < bytes; b += 8) {
        uint64_t v, ink, g;
        std::memcpy(&v, out + b, 8);
        std::memcpy(&ink, in + b, 8);
        std::memcpy(&g, grain + b, 8);
        v |= ink & g;
        std::memcpy(out + b, &v, 8);
      }
    } else {
      for (int64_t b = 0; b < bytes; ++b) out[b] |= in[b] & grain[b];
    }
  }

  // finish's row of `bytes` bytes for a box wider than a grain window: the
  // grain repeats every 912 bytes (74 * 912 = 0 mod 1824), so each 912 bytes
  // take the row's window again.
  static void wideRow(unsigned char* out, const unsigned char* in, const unsigned char* window, int64_t bytes,
                      bool wholeWords) {
    for (int64_t b0 = 0; b0 < bytes; b0 += GrainRuns::kPeriod)
      orGrained(out + b0, in + b0, window, std::min<int64_t>(bytes - b0, GrainRuns::kPeriod), wholeWords);
  }

  static std::vector<unsigned char>& scratch() {
    thread_local std::vector<unsigned char> s;
    return s;
  }

  CIMAGE* packed_;
  const PointInfo2Draw* p1_;
  bool grain_, usable_;
  // Where discs go a row at a time: the target, or the held box.
  int64_t columns_, rows_, step_;
  int64_t boxX_ = 0, boxY_ = 0, boxWidth_ = 0, boxRows_ = 0, boxWords_ = 0;
  // Where the box's first byte is ORed: the target itself, or the grain's
  // cleared copy; its row step and the bytes a row has from the box's left.
  unsigned char* dest_ = packed_->p;
  int64_t destStep_ = step_, destRoom_ = packed_->width;
  const PackedRings* rings_ = nullptr;
  int k0_ = 0, k1_ = -1;
  int64_t spanX_ = -1, spanY_ = -1;
  bool thresholdKnown_ = false, stamped_ = false;
  int threshold_ = 0;
  // The held box's buffer is past what is kept between segments.
  bool boxPastKept_ = false;
};

// The widest disc of pens 6 and 7 in a packed target: the 202 pixels of
// segment drawing, four bits to a pixel.
constexpr int kMaxPackedDisc = 4 * kMaxRing;

}  // namespace

// Pens 6 and 7 of the collectors: the thickness alone sets the width, which
// follows the previous width one unit per `hold` + 1 points (pen 7 both ways).
// The width is in pixels, as drawLine's, and reaches its 202; the packed
// target has four bits to a pixel, so the discs are four times as wide: the
// ring tables' up to ring 202 (about 50 pixels), WideDisc's past it.
void holdDiscPoints(DRAW_PARA& para, CIMAGE* target, kelvoPoint* pts, int n, const PointInfo2Draw* p1,
                    const PointInfo2Draw* p2, PointStateInfo* state, const Segment& s, int scale, int hold,
                    bool outside) {
  if (target == nullptr) return;
  const bool pencil = p2->penType == 6;
  CIMAGE bits = bitColumns(target);
  PackedStamps stamps(target, p1, p2->penColor, pencil);
  // Held in locals: the stamps' writes would make the compiler read them
  // again after every row.
  int preWidth = state->preWidth, sameWidthCount = state->sameWidthCount;
  int xMin = INT_MAX, xMax = INT_MIN, yMin = INT_MAX, yMax = INT_MIN;
  int boundsWidth = -1, low = 0, spanX = -1, spanY = -1;
  // The furthest the rings of the width reach from their centre, and the
  // furthest of every width stamped.
  int widthReach = 0, reach = 0;
  // The disc of a width past the ring tables, the grain for it and the last
  // point it was set at.
  WideDisc wide;
  const bool grain = pencil && !isHalftone(p2->penColor);
  const GrainRuns* wideGrain = nullptr;
  bool wideSet = false;
  int wideX = 0, wideY = 0;
  int T = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(s.A) * scale, kMaxRing));
  if (stamps.grained() && !outside && n > 0) {
    // The pencil's width only narrows from the larger of its target and the
    // width before: no disc reaches further from its point than that width's rings.
    const int widest = static_cast<int>(std::min<int64_t>(4LL * std::max(T, preWidth), kMaxRing));
    if (widest > 0) {
      int x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
      // A line lies in the box of its ends.
      for (int i = s.line ? n - 1 : 1; i < n; ++i) {
        x0 = std::min<int>(x0, pts[i].x);
        x1 = std::max<int>(x1, pts[i].x);
        y0 = std::min<int>(y0, pts[i].y);
        y1 = std::max<int>(y1, pts[i].y);
      }
      const int boxReach = ringReach(ringIndex(widest));
      stamps.holdBox(x0 - boxReach, y0 - boxReach, x1 + boxReach, y1 + boxReach);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (preWidth > T || (!pencil && preWidth < T)) {
      const int step = preWidth > T ? -1 : 1;
      T = preWidth;
      if (sameWidthCount > hold) {
        T = preWidth + step;
        preWidth = T;
        sameWidthCount = 0;
      }
    }
    const int w = static_cast<int>(std::min<int64_t>(4LL * T, kMaxPackedDisc));
    if (w != boundsWidth) {
      // wellInside's margins for this width: low <= x <= low + spanX, the
      // same for y; and the rings of its stamps.
      boundsWidth = w;
      if (w > kMaxRing) {
        wide = wideDisc(w);
        wideSet = false;
        widthReach = w / 2;
      } else if (w > 0) {
        stamps.rings(firstRing(p2, w, pencil), w);
        widthReach = ringReach(ringIndex(w));
      }
      const int half = std::min(std::max(w, 0), 32000);
      low = half + 2;
      spanX = bits.width - 2 - half - low;
      spanY = bits.height - 2 - half - low;
    }
    if (preWidth == T && !outside && w > 0 && w <= kMaxRing && spanX >= 0 && spanY >= 0) {
      // The width holds for the rest of the segment: the points well inside
      // go as one run, each counted at the width; the first that is not
      // goes the way below.
      const int end = s.line ? stamps.run<true>(pts, i, n, low, spanX, spanY, xMin, xMax, yMin, yMax)
                             : stamps.run<false>(pts, i, n, low, spanX, spanY, xMin, xMax, yMin, yMax);
      if (end > i) reach = std::max(reach, widthReach);
      sameWidthCount += end - i;
      i = end;
      if (i == n) break;
    }
    // Kept in place by the point test, the point lies well inside.
    const bool inside = spanX >= 0 && spanY >= 0 &&
                        static_cast<unsigned>(pts[i].x - low) <= static_cast<unsigned>(spanX) &&
                        static_cast<unsigned>(pts[i].y - low) <= static_cast<unsigned>(spanY);
    if (!inside && !testPoint(pts[i], w, &bits)) continue;
    if (!outside && w > 0) {
      const int x = pts[i].x, y = pts[i].y;
      if (w > kMaxRing) {
        if (grain && wideGrain == nullptr) wideGrain = &grainRuns(getThre(p1->pressure, p1->walcomEmrType));
        stampWideDisc(target, wide, x, y, wideSet, wideX, wideY, wideGrain);
        wideSet = true;
        wideX = x;
        wideY = y;
      } else {
        stamps.stamp(x, y);
      }
      reach = std::max(reach, widthReach);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    countWidth(preWidth, sameWidthCount, T);
  }
  stamps.finish();
  state->preWidth = preWidth;
  state->sameWidthCount = sameWidthCount;
  // The box of every stamp's square, each of which meets the target. The
  // rings of a pen a few pixels wide reach about a dozen sub-pixels from
  // their centre (the widest 404), and the stroke's image is searched and
  // cleared within this box.
  const int m = reach + 1;
  if (xMin <= xMax) noteInk(para, target, (xMin - m) >> 3, yMin - m, (xMax + m) >> 3, yMax + m);
}

size_t packedStampsScratchKept() { return PackedStamps::scratchCapacity(); }

}  // namespace drawline_detail
