#include "handwriting.h"

#include <algorithm>
#include <cmath>

namespace sample {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Height of a small letter above the rule, in pixels.
constexpr double kXHeight = 20.0;
constexpr int kSampleMs = 4;
constexpr int kPenUpMs = 300;

// One letter of a cursive word: the pen rises `height` pixels above the
// rule (or dips below it for a descender) and comes back over `width`
// columns, circling back by `loop` pixels on the way (a loop like e, l or g
// when that outruns the forward motion, an arch like n or m when not).
struct Letter {
  double height = kXHeight;
  double width = 17.0;
  double loop = 6.0;
  bool descender = false;
};

}  // namespace

int Handwriting::nextLetters() { return between(2, 6); }

TrailContainer Handwriting::word(int x, int baseline, int letters, int points, const Pen& pen) {
  letters = std::max(letters, 1);
  points = std::max(points, 2);
  std::vector<Letter> shape(static_cast<size_t>(letters));
  for (Letter& l : shape) {
    const double kind = unit();
    const double size = 0.85 + 0.3 * unit();
    l.width = kLetterWidth * (0.85 + 0.3 * unit());
    if (kind < 0.2) {
      l.height = 2.3 * kXHeight * size;  // an ascender: l, h, k, b
      l.loop = 0.3 * l.height;
    } else if (kind < 0.35) {
      l.height = 1.6 * kXHeight * size;  // a descender: g, y, p
      l.loop = 0.3 * l.height;
      l.descender = true;
    } else if (kind < 0.65) {
      l.height = kXHeight * size;  // e, c
      l.loop = 0.35 * l.height;
    } else {
      l.height = kXHeight * size;  // n, m, u
      l.loop = 1.5;
    }
  }
  const double slant = 0.2 + 0.15 * unit();
  const double firm = 1100.0 + 800.0 * unit();

  // The pen runs along the rule while it circles once per letter: a
  // trochoid, whose loops close where the circle outruns the forward motion.
  std::vector<cv::Point2d> path(static_cast<size_t>(points));
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(letters) * i / (points - 1);
    const int k = std::min(static_cast<int>(t), letters - 1);
    const double phase = t - k;
    double along = 0.0;
    for (int j = 0; j < k; ++j) along += shape[static_cast<size_t>(j)].width;
    const Letter& l = shape[static_cast<size_t>(k)];
    along += phase * l.width;
    const double lift = l.height * (1.0 - std::cos(2.0 * kPi * phase)) / 2.0;
    const double y = l.descender ? baseline + lift : baseline - lift;
    const double loop = l.loop * std::sin(2.0 * kPi * phase);
    path[static_cast<size_t>(i)] = {x + along - loop + slant * (baseline - y), y};
  }

  TrailContainer t;
  for (int i = 0; i < points; ++i) {
    const cv::Point2d& p = path[static_cast<size_t>(i)];
    t.m_points.emplace_back(std::clamp(static_cast<int>(std::lround(p.x)), 0, kPageWidth - 1),
                            std::clamp(static_cast<int>(std::lround(p.y)), 0, kPageHeight - 1));
    // Down-strokes press harder; the pen lands and lifts lightly.
    const cv::Point2d d = path[static_cast<size_t>(std::min(i + 1, points - 1))] - path[static_cast<size_t>(std::max(i - 1, 0))];
    const double down = d.y / (std::abs(d.x) + std::abs(d.y) + 1.0);
    const double landing = std::min(1.0, 0.35 + 0.65 * i / 4.0);
    const double lifting = std::min(1.0, 0.3 + 0.7 * (points - 1 - i) / 6.0);
    const double pressure = firm * landing * lifting * (1.0 + 0.3 * down) + 40.0 * (unit() + unit() + unit() - 1.5);
    t.pressures.push_back(static_cast<uint16_t>(std::clamp(std::lround(pressure), 1L, 4095L)));
    t.timestamp.push_back(clock_ms_);
    clock_ms_ += kSampleMs;
  }
  clock_ms_ += kPenUpMs;
  t.angles.assign(t.m_points.size(), kelvoPoint{0, 0});
  t.flagDraw.assign(t.m_points.size(), true);
  t.maxX = kPageWidth;
  t.maxY = kPageHeight;
  t.m_emrPointAxis = 0;
  t.walcomEmrType = 26;
  t.penType = pen.type;
  t.penColor = pen.colour;
  t.m_thickness = pen.thickness;
  t.m_drawVersion = pen.drawVersion;
  t.pageNum = 1;
  t.writeAppName = "penniBrixNote";
  return t;
}

std::vector<TrailContainer> handwrittenLine(Handwriting& hand, int rule, int x, int right, int points, const Pen& pen,
                                            int firstNumber) {
  std::vector<TrailContainer> line;
  const int baseline = kFirstRule + rule * kRuleSpacing;
  for (;;) {
    const int letters = hand.nextLetters();
    if (x + hand.advance(letters) > right) break;
    line.push_back(hand.word(x, baseline, letters, points, pen));
    line.back().trailNum = firstNumber;
    line.back().m_trailNumInPage = firstNumber++;
    x += hand.advance(letters) + hand.between(10, 22);
  }
  return line;
}

std::vector<TrailContainer> handwrittenPage(int count, int points, const Pen& pen, uint32_t seed) {
  Handwriting hand(seed);
  std::vector<TrailContainer> page;
  page.reserve(static_cast<size_t>(std::max(count, 0)));
  const int rules = (kPageHeight - kFirstRule) / kRuleSpacing;
  int pass = 0;
  int rule = 0;
  int x = kMargin;
  while (static_cast<int>(page.size()) < count) {
    const int letters = hand.nextLetters();
    if (x + hand.advance(letters) > kPageWidth - kMargin) {
      x = kMargin + hand.between(0, 24);
      if (++rule == rules) {
        rule = 0;
        ++pass;
      }
    }
    // Later passes write between the rules of the earlier ones.
    const int baseline = kFirstRule + rule * kRuleSpacing + (pass * 29) % kRuleSpacing;
    page.push_back(hand.word(x, std::min(baseline, kPageHeight - 40), letters, points, pen));
    page.back().trailNum = static_cast<int>(page.size()) - 1;
    page.back().m_trailNumInPage = static_cast<int>(page.size()) - 1;
    x += hand.advance(letters) + hand.between(10, 22);
  }
  return page;
}

}  // namespace sample
