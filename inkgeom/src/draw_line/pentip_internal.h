// Helpers of the pen-tip primitives shared with the segment drawers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/pentip.h"
#include "draw_line/pentiptables.h"
#include "tools/ulog.h"

// A byte image and its mask, checked once per call: one byte per pixel, the
// mask of the same size. Pixels outside the image are never touched.
struct ByteCanvas {
  unsigned char* p = nullptr;
  const unsigned char* m = nullptr;
  int width = 0, height = 0, step = 0, maskStep = 0;

  ByteCanvas(CIMAGE* image, CIMAGE* mask) {
    if (image == nullptr || image->p == nullptr || image->depth != 1 || image->width <= 0 || image->height <= 0)
      return;
    if (mask == nullptr || mask->p == nullptr || mask->depth != 1 || mask->width != image->width ||
        mask->height != image->height) {
      maskRefused();
      return;
    }
    p = image->p;
    m = mask->p;
    width = image->width;
    height = image->height;
    step = image->widthStep;
    maskStep = mask->widthStep;
  }
  bool ok() const { return p != nullptr; }
  bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Whether a box around a centre lies wholly inside (no per-pixel tests then).
  bool holds(int64_t cx, int64_t cy, int reach) const {
    return cx - reach >= 0 && cy - reach >= 0 && cx + reach < width && cy + reach < height;
  }
  bool writable(int x, int y) const { return m[static_cast<int64_t>(y) * maskStep + x] == 0; }
  unsigned char& at(int x, int y) const { return p[static_cast<int64_t>(y) * step + x]; }

 private:
  // Logs the refusal (out of line: the check is made for every segment).
  [[gnu::noinline, gnu::cold]] static void maskRefused() {
    LOG_FIRST_N(ERROR, 3) << "pen tip: write mask missing or of another size";
  }
};

inline bool isHalftone(int colour) { return colour == HALFTONE_CHECKERBOARD || colour == HALFTONE_SPARSE_DOTS; }

inline bool halftoneBlack(int colour, int x, int y) {
  if (colour == HALFTONE_CHECKERBOARD) return ((x + y) & 1) == 0;
  return (x & 1) && (y & 1);
}

// One pixel of a stamp; the caller has checked that it is inside.
inline void putPixel(const ByteCanvas& c, int x, int y, int colour, bool keepDarker) {
  if (!c.writable(x, y)) return;
  if (isHalftone(colour)) {
    if (halftoneBlack(colour, x, y)) c.at(x, y) = 0;
    return;
  }
  if (colour < 0 || colour > 255) return;
  unsigned char& px = c.at(x, y);
  px = keepDarker ? std::min<unsigned char>(px, static_cast<unsigned char>(colour)) : static_cast<unsigned char>(colour);
}

inline int ringIndex(int k) { return std::min(std::max(k, 0), CIRCLE_RING_COUNT - 1); }

// Stamps rings k0 .. k1 (each capped at 202) around (cx, cy): one canvas check
// for the whole disc, and a plain loop when the disc lies inside the image.
void stampDiscRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, int colour, bool keepDarker);

// draw_pencil_circle(image, cx, cy, pressure, emrType, k, colour, mask,
// keepDarker) for rings k = k0 .. k1 of one canvas, the pressure's threshold
// given: each pixel of the rings once, as their writes are all of one value.
void stampPencilRings(const ByteCanvas& c, int cx, int cy, int k0, int k1, int threshold, int colour,
                      bool keepDarker);

// What rings k0 .. k1 around a centre add to the same rings around a centre
// one pixel away: for each of the eight moves (index (dy + 1) * 3 + dx + 1,
// the previous centre being the centre less the move), the offsets o of the
// rings for which o + move is not one of them.
struct DiscSteps {
  int k0 = 0, k1 = 0;
  std::vector<int16_t> added[9];  // x, y pairs
  // The same as byte offsets in an image and its mask of the given row steps.
  int step = -1, maskStep = -1;
  std::vector<int32_t> image[9], mask[9];
};

// The ring ranges seen so far and their steps, built on first use.
class DiscStepCache {
 public:
  DiscSteps& steps(int k0, int k1);

 private:
  std::vector<std::unique_ptr<DiscSteps>> byOuterRing_[CIRCLE_RING_COUNT];
};

// The discs of one stroke, stamped one after another into one image with
// one mask: a disc of the same rings one pixel away from the last needs only
// what it adds, as the union of the stamps (each writes the stroke's colour,
// or keeps the darker of it) does not depend on their order.
class DiscTrail {
 public:
  explicit DiscTrail(DiscStepCache& cache) : cache_(&cache) {}
  // Before a segment's discs: a canvas, colour or rule other than the last
  // segment's starts the trail again.
  void begin(const ByteCanvas& c, int colour, bool keepDarker) {
    if (c.p != image_ || c.m != mask_ || c.step != step_ || c.maskStep != maskStep_ || colour != colour_ ||
        keepDarker != keepDarker_)
      last_ = nullptr;
    image_ = c.p;
    mask_ = c.m;
    step_ = c.step;
    maskStep_ = c.maskStep;
    colour_ = colour;
    keepDarker_ = keepDarker;
    plain_ = c.ok() && colour >= 0 && colour <= 255;
  }
  // A mask the caller keeps 0 (writable) throughout: where a canvas has it
  // the discs' added pixels are written without reading it.
  void openMask(const unsigned char* mask) { openMask_ = mask; }
  // stampDiscRings(c, cx, cy, k0, k1, colour, keepDarker) for the canvas,
  // colour and rule of begin; inside: the disc is known to lie in the image.
  [[gnu::always_inline]] void stamp(const ByteCanvas& c, int cx, int cy, int k0, int k1, bool inside) {
    if (!c.ok() || k1 < 0) return;
    const int64_t mx = static_cast<int64_t>(cx) - cx_ + 1, my = static_cast<int64_t>(cy) - cy_ + 1;
    if (last_ == nullptr || last_->k1 != ringIndex(k1) || last_->k0 != ringIndex(k0) ||
        static_cast<uint64_t>(mx) > 2 || static_cast<uint64_t>(my) > 2) {
      restart(c, cx, cy, k0, k1);
      return;
    }
    cx_ = cx;
    cy_ = cy;
    const int move = static_cast<int>(my * 3 + mx);
    if (move == 4) return;
    // The pixels the last disc covered are ink already (or masked, or outside
    // the image, as they are for this one).
    if (!plain_ || !(inside || c.holds(cx, cy, last_->k1 / 2 + 1))) {
      addedClipped(c, move, cx, cy);
      return;
    }
    addedAt(last_, c.p + static_cast<int64_t>(cy) * c.step + cx, c.m + static_cast<int64_t>(cy) * c.maskStep + cx,
            move, static_cast<unsigned char>(colour_), keepDarker_, c.step == c.maskStep, c.m == openMask_);
  }
  // stamp(c, x, y, k0, k1, true) for the centres of pts one after another
  // while each lies one pixel from the last and well inside the image (its
  // margin half within width x height, as the point test wants it), with the
  // last disc's rings; returns how many it stamped.
  int run(const ByteCanvas& c, const kelvoPoint* pts, int n, int k0, int k1, int half, int width, int height) {
    if (!plain_ || last_ == nullptr || last_->k1 != ringIndex(k1) || last_->k0 != ringIndex(k0)) return 0;
    // Held in locals: the pixel writes would make the compiler read the
    // members again after every pixel.
    const DiscSteps& s = *last_;
    unsigned char* const p = c.p;
    const unsigned char* const m = c.m;
    const int64_t step = c.step, maskStep = c.maskStep;
    const auto value = static_cast<unsigned char>(colour_);
    const bool darker = keepDarker_, sameStep = step == maskStep, open = m == openMask_;
    // Well inside: half + 1 < x < width - 1 - half, and the same for y.
    const int low = half + 2, spanX = width - 2 - half - low, spanY = height - 2 - half - low;
    if (spanX < 0 || spanY < 0) return 0;
    int x0 = cx_, y0 = cy_, i = 0;
    for (; i < n; ++i) {
      const int x = pts[i].x, y = pts[i].y;
      if (static_cast<unsigned>(x - low) > static_cast<unsigned>(spanX) ||
          static_cast<unsigned>(y - low) > static_cast<unsigned>(spanY))
        break;
      const unsigned mx = static_cast<unsigned>(x - x0 + 1), my = static_cast<unsigned>(y - y0 + 1);
      if (mx > 2 || my > 2) break;
      x0 = x;
      y0 = y;
      const int move = static_cast<int>(my * 3 + mx);
      if (move != 4) addedAt(&s, p + y * step + x, m + y * maskStep + x, move, value, darker, sameStep, open);
    }
    cx_ = x0;
    cy_ = y0;
    return i;
  }

 private:
  // What a disc of s's rings at centre (its mask byte at maskCentre) adds to
  // the one a move away, inside the image, in a plain colour; open: the
  // mask is 0 throughout.
  [[gnu::always_inline]] static void addedAt(const DiscSteps* s, unsigned char* centre,
                                             const unsigned char* maskCentre, int move, unsigned char value,
                                             bool darker, bool sameStep, bool open) {
    const int32_t* image = s->image[move].data();
    const int32_t* end = image + s->image[move].size();
    if (open && !darker) {
#pragma GCC unroll 4
      for (; image != end; ++image) centre[*image] = value;
      return;
    }
    if (!darker && sameStep) {
#pragma GCC unroll 2
      for (; image != end; ++image)
        if (!maskCentre[*image]) centre[*image] = value;
      return;
    }
    const int32_t* mask = s->mask[move].data();
    for (; image != end; ++image, ++mask)
      if (!maskCentre[*mask]) centre[*image] = darker ? std::min(centre[*image], value) : value;
  }

  // A whole disc, which the next may follow.
  void restart(const ByteCanvas& c, int cx, int cy, int k0, int k1);
  // What the disc adds, pixel by pixel, where it may leave the image.
  void addedClipped(const ByteCanvas& c, int move, int cx, int cy) const;

  DiscStepCache* cache_;
  DiscSteps* last_ = nullptr;  // null: no disc to follow
  int cx_ = 0, cy_ = 0, colour_ = 0;
  bool keepDarker_ = false, plain_ = false;
  const unsigned char* image_ = nullptr;
  const unsigned char* mask_ = nullptr;
  const unsigned char* openMask_ = nullptr;
  int step_ = 0, maskStep_ = 0;
};
