// Handwriting-like pen strokes for sample notes and benchmarks: cursive
// words written along the rules of a 1404 x 1872 page, one stroke a word,
// with pressure that swells on down-strokes and fades in and out at the ends,
// and time stamps 4 ms apart. Strokes are in page pixels (the digitiser range
// equals the page, origin at the upper left). Everything is drawn from a
// seeded generator of its own, so the same arguments give the same strokes on
// every machine.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "basestruct.h"

namespace sample {

constexpr int kPageWidth = 1404;
constexpr int kPageHeight = 1872;
// The rules of the lined page: the first at this row, then every kRuleSpacing
// rows; words sit on them with kMargin pixels left free at either side.
constexpr int kFirstRule = 160;
constexpr int kRuleSpacing = 80;
constexpr int kMargin = 70;

// A pen as the rasteriser takes it from a stroke.
struct Pen {
  int type = 1;         // penType
  int drawVersion = 3;  // m_drawVersion
  int thickness = 300;  // m_thickness, hundredths of a pixel
  int colour = 0;       // penColor, a gray level
};

// Draws the shape of words; one per page or per sample so that its strokes
// do not depend on what was generated before. Its numbers come straight from
// a Mersenne twister (the standard distributions differ between C++
// libraries), so the strokes are the same with every compiler.
class Handwriting {
 public:
  explicit Handwriting(uint32_t seed) : random_(seed) {}

  // One cursive word of `letters` letters (at least 1) whose first letter
  // starts on `baseline` at column `x`, sampled `points` times (at least 2).
  // Its width in pixels is `advance` of the same letters.
  TrailContainer word(int x, int baseline, int letters, int points, const Pen& pen);
  // Letters of the next word (2 to 6) and the column span it takes.
  int nextLetters();
  int advance(int letters) const { return letters * kLetterWidth + kLeadOut; }
  // A number in [0, 1) and an integer in [lo, hi].
  double unit() { return static_cast<double>(random_()) / 4294967296.0; }
  int between(int lo, int hi) { return lo + static_cast<int>(random_() % static_cast<uint32_t>(hi - lo + 1)); }

 private:
  static constexpr int kLetterWidth = 17;
  // Room after the last letter for its slanted loop.
  static constexpr int kLeadOut = 8;
  std::mt19937 random_;
  int64_t clock_ms_ = 0;
};

// `count` words of `points` samples each, written line by line over the
// rules of the page from the top left, and over the page again from the top,
// a little lower, once the last rule is full; `trailNum` and
// `m_trailNumInPage` count from 0. A realistic page holds about 300 words of
// 60 samples.
std::vector<TrailContainer> handwrittenPage(int count, int points = 60, const Pen& pen = Pen(), uint32_t seed = 1);

// One line of words on rule `rule` (0 the first) from column `x` up to
// column `right`, numbered from `firstNumber`; as many words as fit.
std::vector<TrailContainer> handwrittenLine(Handwriting& hand, int rule, int x, int right, int points, const Pen& pen,
                                            int firstNumber);

}  // namespace sample
